/*
 * Turns captured int16 audio into a coloured amplitude picture and converts between pixels and
 * (position, amplitude). SetPxStats or UpdatePxStats clip a position range to the view and map it
 * to pixel columns. Compute then picks an integer or double square sum, and ComputeColumns walks
 * the store's clusters to fill each column's depth, height and spread in pixels. Paint turns those
 * statistics into ARGB pixels and widens the repainted range that TakeRepainted hands out once.
 * coherentFirst/coherentEnd mark the columns last computed and painted together; SetView,
 * SetAmpRange, Clear and SetPxDisplay empty that range, so the next UpdatePxStats falls back to a
 * full SetPxStats.
 */
#include "plugin/KelvorSampleWindow.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace dovemarch {
namespace {

// Larger pictures are cut to this many pixels a side. It also keeps every amplitude in pixels below
// 2^29 (32768 capture units times at most this many pixels per unit), so column sums cannot overflow.
constexpr int kMaxPictureSide = 16384;
// Range limits in full-scale units: multiplied by kFullScale they give 1 .. 32767 capture units,
// so ampLo and ampHi fit int16.
constexpr double kMinAmpRange = 1.0 / 512.0;
constexpr double kMaxAmpRange = 32767.0 / 512.0;
// Brightness 16 becomes d = 8192 in Paint; Opaque caps the resulting channels at 255.
constexpr double kMaxBrightness = 16.0;
// Capture units per full-scale gain unit, and the fixed-point denominator of Paint's colour
// arithmetic.
constexpr int kFullScale = 512;

// Truncates toward zero like a plain conversion, but saturates instead of overflowing; NaN gives 0.
int ToInt(double v) {
  // Only NaN compares unequal to itself.
  if (!(v == v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

int16_t ToInt16(double v) {
  return static_cast<int16_t>(std::clamp(ToInt(v), static_cast<int>(INT16_MIN), static_cast<int>(INT16_MAX)));
}

// A side of the rectangle in units (not truncated to whole pixels), cut to 0 .. kMaxPictureSide.
double Extent(float lo, float hi) {
  const double e = static_cast<double>(hi) - lo;
  return e > 0.0 ? std::min(e, static_cast<double>(kMaxPictureSide)) : 0.0;
}

int ToIntClamped(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// Packs alpha 0xff with each channel capped at 255 from above, e.g. Opaque(300, 10, 0) =
// 0xffff0a00.
constexpr uint32_t Opaque(int64_t r, int64_t g, int64_t b) {
  return 0xff000000u | (static_cast<uint32_t>(std::min<int64_t>(r, 255)) << 16) |
         (static_cast<uint32_t>(std::min<int64_t>(g, 255)) << 8) | static_cast<uint32_t>(std::min<int64_t>(b, 255));
}

// Per-column accumulation. Integers throughout, as long as the square sum of a column fits 64 bits;
// wider columns at extreme zoom fall back to a double square sum (the picture cannot tell).
template <typename SquareSum>
struct Accumulator {
  int64_t count = 0;
  int minimum;
  int maximum;
  int64_t sum = 0;
  SquareSum sumSquares = 0;

  // Any sample within ±h pixels replaces these starting bounds, so depth and height come out at
  // least -h.
  explicit Accumulator(int h) : minimum(h), maximum(-h) {}

  // Sums in locals and merges once per call; each sample is truncated toward zero to whole pixels,
  // e.g. 1000 units at pxPerAmp 0.05 gives t = 50 and a square of 2500.
  void Add(const int16_t* v, int n, double pxPerAmp) {
    int lo = minimum;
    int hi = maximum;
    int64_t s = 0;
    SquareSum sq = 0;
    for (int i = 0; i < n; ++i) {
      const int t = static_cast<int>(v[i] * pxPerAmp);
      lo = std::min(lo, t);
      hi = std::max(hi, t);
      s += t;
      // The square is formed in int64 first, so a large t cannot overflow int before a double
      // SquareSum takes it.
      sq += static_cast<SquareSum>(static_cast<int64_t>(t) * t);
    }
    minimum = lo;
    maximum = hi;
    sum += s;
    sumSquares += sq;
    count += n;
  }
};

}  // namespace

KelvorSampleWindow::KelvorSampleWindow(int start, int end, double amplitudeRange, const IRECT& r, int rate)
    : rect(r), sampleRate(rate), timeGrid(*this),
      captionText(SAMPLE_WINDOW_CAPTION_SIZE, COLOR_GRAY, "Roboto-Regular", ETextAlign::Center, ETextVAlign::Middle,
                  0.f, DEFAULT_TEXTENTRY_BGCOLOR, DEFAULT_TEXTENTRY_FGCOLOR) {
  // NaN fails the comparison and so also gets the minimum.
  if (!(amplitudeRange >= kMinAmpRange)) amplitudeRange = kMinAmpRange;  // also NaN
  amplitudeRange = std::min(amplitudeRange, kMaxAmpRange);
  if (end <= start) {
    // Lets end = start + 1 be formed without overflowing.
    if (start == INT_MAX) --start;
    end = start + 1;
  }
  // With amplitudeRange 1.0 this gives ampLo = -512 and ampHi = 512.
  ampLo = ToInt16(-kFullScale * amplitudeRange);
  ampHi = ToInt16(kFullScale * amplitudeRange);
  width = std::clamp(ToInt(static_cast<double>(r.R) - r.L), 0, kMaxPictureSide);
  height = std::clamp(ToInt(static_cast<double>(r.B) - r.T), 0, kMaxPictureSide);
  centreY = ToInt((static_cast<double>(r.T) + r.B) * 0.5);
  // The unrounded picture height over the whole amplitude span, e.g. 200 px over range 1.0 gives
  // 200 / 1024 ≈ 0.195 px per capture unit.
  pxPerAmp = Extent(r.T, r.B) / (2.0 * amplitudeRange * kFullScale);
  SetView(start, end);
  columnStats.assign(static_cast<size_t>(width), ColumnStats{});
  pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
}

// Empties the coherent range, because columns now stand for other positions. pxPerSample is width
// over view length, e.g. 400 px over 0 .. 48000 gives 1/120; to must exceed from or it is not
// positive.
void KelvorSampleWindow::SetView(int from, int to) {
  coherentEnd = coherentFirst = 0;
  viewStart = from;
  viewEnd = to;
  pxPerSample = Extent(rect.L, rect.R) / (static_cast<double>(to) - from);
  timeGrid.SetTimeGrid(from, to, sampleRate, false);
}

// Marks every column repainted so the next TakeRepainted presents the blank picture.
void KelvorSampleWindow::Clear() {
  coherentEnd = coherentFirst = 0;
  repaintedFirst = 0;
  repaintedEnd = width;
  std::fill(columnStats.begin(), columnStats.end(), ColumnStats{});
  std::fill(pixels.begin(), pixels.end(), 0u);
}

// Does not repaint; a following SetPxStats redraws with the new mapping.
bool KelvorSampleWindow::SetAmpRange(int16_t lo, int16_t hi) {
  if (hi <= lo) return false;
  coherentEnd = coherentFirst = 0;
  ampLo = lo;
  ampHi = hi;
  pxPerAmp = Extent(rect.T, rect.B) / (hi - lo);
  // Amplitude zero sits hi * pxPerAmp below the top: T = 10, 200 px, -512 .. 512 gives pxPerAmp ≈
  // 0.195 and centreY = 110.
  centreY = ToInt(rect.T + static_cast<float>(ToInt(pxPerAmp * hi)));
  return true;
}

bool KelvorSampleWindow::SetPxStats(const ClusteredContainer<int16_t>& store, int a, int b, double brightness,
                                    int cmap, bool resetView) {
  // A reset to the current view is treated as no reset, keeping the old mapping.
  const bool newView = resetView && (a != viewStart || b != viewEnd);
  if (newView) {
    if (b <= a) return false;
    SetView(a, b);
  } else {
    // A range lying wholly outside the view changes nothing.
    if (!resetView && (viewEnd < a || viewStart >= b)) return false;
    a = std::clamp(a, viewStart, viewEnd);
    b = std::clamp(b, viewStart, viewEnd);
  }
  // A position maps to the truncated product of its offset from viewStart and pxPerSample.
  const int firstColumn = std::clamp(ToInt((static_cast<double>(a) - viewStart) * pxPerSample), 0, width);
  // The view's last position ends the last column, whatever the rounding of the product.
  const int endColumn =
      b == viewEnd ? width : std::clamp(ToInt((static_cast<double>(b) - viewStart) * pxPerSample), 0, width);
  if (firstColumn >= endColumn) return false;

  // The last column of this range gets no fade, so the recorded coherent range matches what a
  // later partial repaint reproduces.
  Compute(store, firstColumn, endColumn);
  Paint(firstColumn, endColumn, endColumn, brightness, cmap);
  coherentFirst = firstColumn;
  coherentEnd = endColumn;
  coherentBrightness = brightness;
  return true;
}

// maxT bounds one sample's pixel magnitude (plus a pixel of rounding), maxCount the samples in one
// column. At pxPerAmp 0.2, maxT² ≈ 4.3e7, so int64 serves up to about 1.07e11 samples per column.
void KelvorSampleWindow::Compute(const ClusteredContainer<int16_t>& store, int firstColumn, int endColumn) {
  // Largest square sum one column can reach, to decide whether 64-bit integers hold it.
  const double maxT = 32768.0 * pxPerAmp + 1.0;
  const double maxCount = 1.0 / pxPerSample + 2.0;
  if (maxT * maxT * maxCount < 0x1p62) {
    ComputeColumns<int64_t>(store, firstColumn, endColumn);
  } else {
    ComputeColumns<double>(store, firstColumn, endColumn);
  }
}

// Hands the accumulated range out once and resets it.
bool KelvorSampleWindow::TakeRepainted(int& first, int& end) {
  first = repaintedFirst;
  end = repaintedEnd;
  repaintedFirst = repaintedEnd = 0;
  return first < end;
}

bool KelvorSampleWindow::UpdatePxStats(const ClusteredContainer<int16_t>& store, int a, int b, int changedFrom,
                                       int changedTo, double brightness, int cmap) {
  if (viewEnd < a || viewStart >= b) return false;
  a = std::clamp(a, viewStart, viewEnd);
  b = std::clamp(b, viewStart, viewEnd);
  const auto column = [this](int position) {
    return std::clamp(ToInt((static_cast<double>(position) - viewStart) * pxPerSample), 0, width);
  };
  const int firstColumn = column(a);
  const int endColumn = b == viewEnd ? width : column(b);
  if (firstColumn >= endColumn) return false;
  // A NaN brightness never equals the stored one, so it always takes the full path.
  if (firstColumn != coherentFirst || endColumn != coherentEnd || !(brightness == coherentBrightness) ||
      cmap != colorMap) {
    return SetPxStats(store, a, b, brightness, cmap, false);
  }
  // One column of margin on each side absorbs the rounding between positions and columns.
  const int first = std::clamp(column(std::clamp(changedFrom, a, b)) - 1, firstColumn, endColumn);
  const int end = std::clamp(column(std::clamp(changedTo, a, b)) + 2, firstColumn, endColumn);
  if (first < end) {
    Compute(store, first, end);
    // A column's fades follow its neighbours' peaks.
    Paint(std::max(first - 1, firstColumn), std::min(end + 1, endColumn), endColumn, brightness, cmap);
  }
  return true;
}

// Column c reads positions viewStart + trunc(c / pxPerSample) through viewStart + trunc((c + 1) /
// pxPerSample) - 1. At 0.01 px/sample column 3 reads 300 .. 399; at 4 px/sample columns 0 .. 2
// read nothing and column 3 reads position 0.
template <typename SquareSum>
void KelvorSampleWindow::ComputeColumns(const ClusteredContainer<int16_t>& store, int firstColumn, int endColumn) {
  const int64_t clusterSize = store.ClusterSize();
  const int64_t storeEnd = static_cast<int64_t>(store.NSlots()) * clusterSize;
  for (int c = firstColumn; c < endColumn; ++c) {
    int64_t pos = viewStart + static_cast<int64_t>(c / pxPerSample);
    const int64_t last = std::min<int64_t>(viewStart + static_cast<int64_t>((c + 1) / pxPerSample) - 1, INT_MAX);
    Accumulator<SquareSum> acc(height);
    // Negative positions and positions past the store's last slot are never read.
    while (pos <= last && pos >= 0 && pos < storeEnd) {
      int remaining = 0;
      // remaining is used as the number of samples readable from src onward.
      const int16_t* src = store.GetCluster(static_cast<int>(pos), remaining);
      if (!src) {
        // A gap: resume at the next cluster the store holds, if any.
        const int next = store.NextCluster(static_cast<int>(pos / clusterSize) + 1);
        // No later cluster holds data, so the column ends here.
        if (next < 0) break;
        pos = next * clusterSize;
        continue;
      }
      const int n = static_cast<int>(std::min<int64_t>(remaining, last - pos + 1));
      acc.Add(src, n, pxPerAmp);
      pos += n;
    }
    ColumnStats& stats = columnStats[static_cast<size_t>(c)];
    // A column without samples gets all-zero statistics.
    if (acc.count == 0) {
      stats = ColumnStats{};
      continue;
    }
    const double count = static_cast<double>(acc.count);
    const double mean = static_cast<double>(acc.sum) / count;
    // E[t²] - mean² can fall slightly below zero by rounding, hence the floor at 0 below.
    const double variance = static_cast<double>(acc.sumSquares) / count - mean * mean;
    stats.depth = -acc.minimum;
    stats.height = acc.maximum;
    stats.spread = ToInt(std::sqrt(std::max(variance, 0.0)));
  }
}

// Repaints from the existing statistics, e.g. for a new brightness or colour map; the caller's
// range need not end at the old fade cut, so the coherent range is emptied.
void KelvorSampleWindow::SetPxDisplay(int firstColumn, int endColumn, double brightness, int cmap) {
  coherentEnd = coherentFirst = 0;
  Paint(firstColumn, endColumn, endColumn, brightness, cmap);
}

// For each column, outward from centre row r0: two bands of spread s rows each side shade centre
// to middle to outer stop, the outer colour runs on to the peaks, a fade may run past a peak
// toward a taller neighbour's, and the rest is cleared.
void KelvorSampleWindow::Paint(int firstColumn, int endColumn, int fadeEnd, double brightness, int cmap) {
  if (cmap != colorMap) {
    // An out-of-range map keeps the previous stops but is still recorded as current.
    if (cmap >= 0 && cmap < kNumColorMaps) {
      const ColorMapStops& stops = COLOR_MAP_STOPS[cmap];
      std::copy(std::begin(stops.outer), std::end(stops.outer), outerStop);
      std::copy(std::begin(stops.middle), std::end(stops.middle), middleStop);
      std::copy(std::begin(stops.centre), std::end(stops.centre), centreStop);
    }
    colorMap = cmap;
  }
  if (!(brightness > 0.0)) brightness = 0.0;  // also NaN
  // Brightness in 1/512 steps: 0.5 gives d = 256, turning an outer stop of 255 into 127.
  const int64_t d = ToInt(std::min(brightness, kMaxBrightness) * kFullScale);
  const uint32_t outer = Opaque(outerStop[0] * d / kFullScale, outerStop[1] * d / kFullScale,
                                outerStop[2] * d / kFullScale);

  firstColumn = std::clamp(firstColumn, 0, width);
  endColumn = std::clamp(endColumn, 0, width);
  // With no rows nothing is painted or recorded as repainted.
  if (height == 0) return;
  if (firstColumn < endColumn) {
    // Unites with columns not yet taken by TakeRepainted.
    if (repaintedFirst < repaintedEnd) {
      repaintedFirst = std::min(repaintedFirst, firstColumn);
      repaintedEnd = std::max(repaintedEnd, endColumn);
    } else {
      repaintedFirst = firstColumn;
      repaintedEnd = endColumn;
    }
  }
  const int64_t H = height;
  // Row of amplitude zero in the picture, e.g. ampHi 512 at pxPerAmp 0.195 gives 101.
  const int64_t r0 = ToInt(ampHi * pxPerAmp + 1.0);
  uint32_t* const px = pixels.data();
  const auto put = [&](int c, int64_t row, uint32_t colour) { px[row * width + c] = colour; };
  // Rows lo .. hi of column c, cut to the picture.
  const auto fill = [&](int c, int64_t lo, int64_t hi, uint32_t colour) {
    for (int64_t row = std::max<int64_t>(lo, 0), end = std::min(hi, H - 1); row <= end; ++row) put(c, row, colour);
  };
  // The colours of the two kinds of band for a spread s, k = 0 .. s - 1: outer to middle, then middle
  // to centre. Columns share spreads, so each is worked out once per repaint.
  const auto bandColour = [&](int64_t s, int64_t k, const int* from, const int* to) {
    const int64_t denominator = s * kFullScale;
    return Opaque(d * (from[0] * (s - k) + to[0] * k) / denominator, d * (from[1] * (s - k) + to[1] * k) / denominator,
                  d * (from[2] * (s - k) + to[2] * k) / denominator);
  };
  bandOffsets.assign(static_cast<size_t>(height) + 1, -1);
  bandColours.clear();
  // Caches 2s colours per spread at bandOffsets[s] (-1 until built); spreads taller than the
  // picture get none and band computes each row. push_back may move the storage, so a returned
  // pointer is used only for the column that asked.
  const auto bandsFor = [&](int64_t s) -> const uint32_t* {
    if (s > height) return nullptr;
    int& offset = bandOffsets[static_cast<size_t>(s)];
    if (offset < 0) {
      offset = static_cast<int>(bandColours.size());
      for (int64_t k = 0; k < s; ++k) bandColours.push_back(bandColour(s, k, outerStop, middleStop));
      for (int64_t k = 0; k < s; ++k) bandColours.push_back(bandColour(s, k, middleStop, centreStop));
    }
    return bandColours.data() + offset;
  };
  // A band of s rows starting at row `start` and running in direction dir, shading from one stop to
  // another; rows outside the picture are skipped without changing the shading of the others.
  const auto band = [&](int c, int64_t start, int64_t dir, int64_t s, const uint32_t* colours, const int* from,
                        const int* to) {
    // Limits k so start + dir * k stays within rows 0 .. H - 1.
    int64_t kLo = 0;
    int64_t kHi = s - 1;
    if (dir > 0) {
      kLo = std::max(kLo, -start);
      kHi = std::min(kHi, H - 1 - start);
    } else {
      kLo = std::max(kLo, start - (H - 1));
      kHi = std::min(kHi, start);
    }
    for (int64_t k = kLo; k <= kHi; ++k) {
      put(c, start + dir * k, colours ? colours[k] : bandColour(s, k, from, to));
    }
  };
  // w is a weight out of 512; the shift by 18 divides by 512 twice, once for w and once for d.
  const auto faded = [&](int64_t w) {
    return Opaque(w * d * outerStop[0] >> 18, w * d * outerStop[1] >> 18, w * d * outerStop[2] >> 18);
  };

  for (int c = firstColumn; c < endColumn; ++c) {
    const ColumnStats& stats = columnStats[static_cast<size_t>(c)];
    const int64_t s = stats.spread;
    const int64_t dn = stats.depth;
    const int64_t up = stats.height;
    const int64_t lowPeak = std::clamp(r0 + dn, int64_t{0}, H - 1);
    const int64_t highPeak = std::clamp(r0 - up, int64_t{0}, H - 1);

    fill(c, std::max(r0 + 2 * s, int64_t{0}) + 1, lowPeak, outer);
    fill(c, highPeak, std::min(r0 - 2 * s, H - 1) - 1, outer);

    const uint32_t* outerBand = bandsFor(s);
    const uint32_t* innerBand = outerBand ? outerBand + s : nullptr;
    band(c, r0 + 2 * s, -1, s, outerBand, outerStop, middleStop);
    band(c, r0 + s, -1, s, innerBand, middleStop, centreStop);
    band(c, r0 - s, +1, s, innerBand, middleStop, centreStop);
    band(c, r0 - 2 * s, +1, s, outerBand, outerStop, middleStop);

    // A fade needs both neighbours, and the repaint's last column has none so that partial
    // repaints match full ones.
    const bool canFade = c > 0 && c < width - 1 && c != fadeEnd - 1;
    int64_t clearBelow = lowPeak;
    int64_t clearAbove = highPeak;
    if (canFade && lowPeak != 0) {
      clearBelow = lowPeak + 1;
      const int64_t pd = columnStats[static_cast<size_t>(c - 1)].depth;
      const int64_t nd = columnStats[static_cast<size_t>(c + 1)].depth;
      int64_t q = dn;
      // The column fades only toward a neighbour strictly deeper than both this column and the
      // other neighbour.
      if (nd < pd && pd > dn) {
        q = pd;
      } else if (pd < nd && nd > dn) {
        q = nd;
      }
      if (q != dn) {
        // Weights fall toward the neighbour's peak: dn 10, q 13 gives step 128 and rows r0 + 11 ..
        // r0 + 13 get 384, 256, 128.
        const int64_t step = kFullScale / (q - dn + 1);
        const int64_t deepest = std::min(r0 + q, H - 1);
        for (int64_t row = lowPeak + 1; row <= deepest; ++row) put(c, row, faded((r0 + q - row + 1) * step));
        clearBelow = std::max(deepest + 1, lowPeak + 1);
      }
    }
    if (canFade && highPeak != H - 1) {
      clearAbove = highPeak - 1;
      const int64_t pu = columnStats[static_cast<size_t>(c - 1)].height;
      const int64_t nu = columnStats[static_cast<size_t>(c + 1)].height;
      int64_t q = up;
      if (nu < pu && pu > up) {
        q = pu;
      } else if (pu < nu && nu > up) {
        q = nu;
      }
      if (q != up) {
        const int64_t step = kFullScale / (q - up + 1);
        const int64_t outermost = std::max(r0 - q, int64_t{0});
        for (int64_t row = outermost; row <= highPeak - 1; ++row) put(c, row, faded((row - (r0 - q) + 1) * step));
        clearAbove = std::min(outermost - 1, highPeak - 1);
      }
    }
    // Whatever lies beyond the peaks and fades is cleared to zero.
    fill(c, clearBelow, H - 1, 0u);
    fill(c, 0, clearAbove, 0u);
  }
}

uint32_t KelvorSampleWindow::Pixel(int column, int row) const {
  if (column < 0 || column >= width || row < 0 || row >= height) return 0u;
  return pixels[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)];
}

KelvorSampleWindow::ColumnStats KelvorSampleWindow::GetColumnStats(int column) const {
  if (column < 0 || column >= width) return ColumnStats{};
  return columnStats[static_cast<size_t>(column)];
}

// Inverse of the column mapping, measured from rect.L and truncated.
int KelvorSampleWindow::GetSample(int x) const {
  if (!(pxPerSample > 0.0)) return viewStart;
  return ToIntClamped(viewStart + static_cast<int64_t>(ToInt((x - static_cast<double>(rect.L)) / pxPerSample)));
}

// Rows above centreY give positive amplitudes: 50 px above at pxPerAmp 0.195 gives 256.
int16_t KelvorSampleWindow::GetAmp(int y) const {
  if (!(pxPerAmp > 0.0)) return 0;
  return ToInt16(ToInt((static_cast<double>(centreY) - y) / pxPerAmp));
}

int KelvorSampleWindow::GetX(int position) const {
  const double offset = static_cast<float>(ToInt((static_cast<double>(position) - viewStart) * pxPerSample));
  return ToInt(offset + rect.L);
}

void KelvorSampleWindow::GetPos(int x, int y, int& position, int16_t& amplitude) const {
  position = GetSample(x);
  amplitude = GetAmp(y);
}

void KelvorSampleWindow::GetPos(int x, int y, int& position, double& gain) const {
  position = GetSample(x);
  // Gain in full-scale units, 512 capture units being 1.0.
  gain = GetAmp(y) / static_cast<double>(kFullScale);
}

void KelvorSampleWindow::GetLoc(int position, int16_t amplitude, int& x, int& y) const {
  x = GetX(position);
  y = ToIntClamped(static_cast<int64_t>(centreY) - ToInt(amplitude * pxPerAmp));
}

void KelvorSampleWindow::GetLoc(int position, double gain, int& x, int& y) const {
  GetLoc(position, ToInt16(ToInt(gain * kFullScale)), x, y);
}

// A log-scaled index: k = round(fftSize * f / rate), then h + 0.5 - h^(1 - k / (h - 1)). With
// fftSize 1024, bin 0 maps to index 0 and bin 511 to index 511.
int KelvorSampleWindow::FFTFreqToIdx(double frequency, double rate, int fftSize) const {
  const int h = fftSize / 2;
  if (h <= 1 || !(rate > 0.0)) return 0;
  const double lnH = std::log(static_cast<double>(h));
  const int k = ToInt(fftSize * (frequency / rate) + 0.5);
  return ToInt(h + 0.5 - std::exp(lnH - k * lnH / (h - 1)));
}

int KelvorSampleWindow::FFTIdxToFreq(int index, double rate, int fftSize) const {
  const int h = fftSize / 2;
  if (h <= 1) return 0;
  // ln(h - index) needs index below h; the last bin is the highest one there is.
  index = std::clamp(index, 0, h - 1);
  const double lnH = std::log(static_cast<double>(h));
  // Inverts FFTFreqToIdx: k = (1 - ln(h - index) / ln h) * (h - 1), frequency = rate * k /
  // fftSize, so index 511 of 1024 gives rate * 511 / 1024.
  return ToInt(rate * ((1.0 - std::log(static_cast<double>(h - index)) / lnH) * (h - 1)) / fftSize);
}

}  // namespace dovemarch
