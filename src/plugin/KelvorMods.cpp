#include "plugin/KelvorMods.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "framework/IByteChunk.h"
#include "plugin/KelvorModsConstants.h"

namespace dovemarch {

namespace {

// --- little-endian record fields ----------------------------------------------------------------

void PutU32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU64(uint8_t* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* in) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[i]) << (8 * i);
  return v;
}
uint64_t GetU64(const uint8_t* in) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(in[i]) << (8 * i);
  return v;
}
void PutI32(uint8_t* out, int32_t v) { PutU32(out, static_cast<uint32_t>(v)); }
int32_t GetI32(const uint8_t* in) { return static_cast<int32_t>(GetU32(in)); }
void PutF64(uint8_t* out, double v) { PutU64(out, std::bit_cast<uint64_t>(v)); }
double GetF64(const uint8_t* in) { return std::bit_cast<double>(GetU64(in)); }

void PutPoint(uint8_t* out, const CurvePoint& p) {
  PutI32(out + 0, p.pos);
  std::memcpy(out + 4, p.reserved0, 4);
  PutF64(out + 8, p.gain);
  PutI32(out + 16, p.x);
  PutI32(out + 20, p.yLower);
  PutI32(out + 24, p.yUpper);
  out[28] = p.hover;
  out[29] = p.lowerShown;
  out[30] = p.upperShown;
  out[31] = p.reserved1;
}

CurvePoint GetPoint(const uint8_t* in) {
  CurvePoint p;
  p.pos = GetI32(in + 0);
  std::memcpy(p.reserved0, in + 4, 4);
  p.gain = GetF64(in + 8);
  p.x = GetI32(in + 16);
  p.yLower = GetI32(in + 20);
  p.yUpper = GetI32(in + 24);
  p.hover = in[28];
  p.lowerShown = in[29];
  p.upperShown = in[30];
  p.reserved1 = in[31];
  return p;
}

// --- curve arithmetic ---------------------------------------------------------------------------

// Parameter t of a quadratic Bézier with horizontal control values (s, k, e) at which it reaches p.
// Uses the cancellation-free form of the root (p − s)·2 / (√D + B), equal to (√D − B) / 2A, which
// also covers A = 0. A negative discriminant (p outside a corrupt curve's reach) counts as 0, and a
// degenerate curve (s = k = e) gives 0 instead of dividing by zero.
double SolveBezier(double s, double k, double e, double p) {
  const double a = s - 2.0 * k + e;
  const double b = 2.0 * (k - s);
  double d = b * b - 4.0 * a * (s - p);
  if (!(d > 0.0)) d = 0.0;
  const double root = std::sqrt(d);
  const double den = root + b;
  if (den != 0.0) return 2.0 * (p - s) / den;
  if (a != 0.0) return (root - b) / (2.0 * a);
  return 0.0;
}

double Bezier(double t, double v0, double v1, double v2) {
  const double u = 1.0 - t;
  return u * u * v0 + 2.0 * u * t * v1 + t * t * v2;
}

// A stored option in 0 … 1; anything else from a corrupt state is clamped, non-finite takes the
// default.
double UnitOption(double v, double fallback) {
  if (!std::isfinite(v)) return fallback;
  return std::clamp(v, 0.0, 1.0);
}

double ContourGain(double g) {
  if (!std::isfinite(g)) return 0.0;
  return std::min(std::fabs(g), mods::kMaxContourGain);
}

// The mod's numbers as the processing uses them, made safe once per segment.
struct ModShape {
  double s, k, e;
  double g0, g1, g2;
  double knee, mix;

  explicit ModShape(const ModPoints& mod)
      : s(mod.start.pos),
        k(mod.control.pos),
        e(mod.end.pos),
        g0(ContourGain(mod.start.gain)),
        g1(ContourGain(mod.control.gain)),
        g2(ContourGain(mod.end.gain)),
        knee(UnitOption(mod.knee, 1.0)),
        mix(UnitOption(mod.mix, 0.5)) {}

  double ContourAt(double p) const {
    const double t = std::clamp(SolveBezier(s, k, e, p), 0.0, 1.0);
    return Bezier(t, g0, g1, g2);
  }
};

// The limiting curve: leaves the identity at h with slope 1 and reaches c with slope 0 at 2c.
// Written as h + (c − h)·u·(2 − u), which is exactly c for a hard knee (h = c). Without a positive
// threshold (contour 0) the curve has no solution and the limit is the contour itself.
double LimitCurve(double v, double h, double c) {
  if (!(h > 0.0)) return c;
  const double u = SolveBezier(h, c, 2.0 * c, v);
  return h + (c - h) * u * (2.0 - u);
}

double Limit(double v, double h, double c, double mix) {
  if (v > h) return mix * LimitCurve(v, h, c) + (1.0 - mix) * v;
  if (v < -h) return mix * -LimitCurve(-v, h, c) + (1.0 - mix) * v;
  return v;
}

double FiniteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

// --- ModPoints ------------------------------------------------------------------------------------

ModPoints::Bytes ModPoints::ToBytes() const {
  Bytes out{};
  out[0] = visible;
  out[1] = selected;
  out[2] = bypass;
  out[3] = mute;
  std::memcpy(out.data() + 4, reserved, 4);
  PutF64(out.data() + 8, speed);
  PutF64(out.data() + 16, knee);
  PutF64(out.data() + 24, mix);
  PutPoint(out.data() + 32, start);
  PutPoint(out.data() + 64, control);
  PutPoint(out.data() + 96, end);
  return out;
}

ModPoints ModPoints::FromBytes(const uint8_t* in) {
  ModPoints m;
  m.visible = in[0];
  m.selected = in[1];
  m.bypass = in[2];
  m.mute = in[3];
  std::memcpy(m.reserved, in + 4, 4);
  m.speed = GetF64(in + 8);
  m.knee = GetF64(in + 16);
  m.mix = GetF64(in + 24);
  m.start = GetPoint(in + 32);
  m.control = GetPoint(in + 64);
  m.end = GetPoint(in + 96);
  return m;
}

// --- KelvorMods: list and editing -----------------------------------------------------------------

KelvorMods::KelvorMods() : sampleRate(mods::kDefaultSampleRate) {}

KelvorMods::~KelvorMods() = default;

void KelvorMods::Publish() { handover.Publish(modList); }

void KelvorMods::AppendMod(const ModPoints& mod) {
  modList.push_back(mod);
  Publish();
}

void KelvorMods::KeepSorted() {
  auto byStart = [](const ModPoints& a, const ModPoints& b) { return a.start.pos < b.start.pos; };
  if (std::is_sorted(modList.begin(), modList.end(), byStart)) return;
  std::vector<size_t> order(modList.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return byStart(modList[a], modList[b]); });
  std::vector<ModPoints> sorted;
  sorted.reserve(modList.size());
  int copied = -1;
  for (size_t i = 0; i < order.size(); ++i) {
    if (static_cast<int>(order[i]) == copiedMod) copied = static_cast<int>(i);
    sorted.push_back(modList[order[i]]);
  }
  modList.swap(sorted);
  copiedMod = copied;
}

int KelvorMods::SelectedIndex() const {
  for (size_t i = 0; i < modList.size(); ++i) {
    if (modList[i].selected) return static_cast<int>(i);
  }
  return -1;
}

bool KelvorMods::CopySelectedMod() {
  const int i = SelectedIndex();
  if (i < 0) return false;
  copiedMod = i;
  return true;
}

bool KelvorMods::DeleteSelectedMod() {
  const int i = SelectedIndex();
  if (i < 0) return false;
  modList.erase(modList.begin() + i);
  Publish();
  return true;
}

void KelvorMods::DeselectMod() {
  const int i = SelectedIndex();
  if (i < 0) return;
  modList[static_cast<size_t>(i)].selected = 0;
  Publish();
}

void KelvorMods::SelectOnly(int index) {
  if (index < 0 || index >= Count()) return;
  for (size_t i = 0; i < modList.size(); ++i) modList[i].selected = static_cast<int>(i) == index ? 1 : 0;
  Publish();
}

void KelvorMods::SelectPrevMod() {
  const int i = SelectedIndex();
  const int n = Count();
  if (i < 0 || n < 2) return;
  modList[static_cast<size_t>(i)].selected = 0;
  modList[static_cast<size_t>(i == 0 ? n - 1 : i - 1)].selected = 1;
  Publish();
}

void KelvorMods::SelectNextMod() {
  const int i = SelectedIndex();
  const int n = Count();
  if (i < 0 || n < 2) return;
  modList[static_cast<size_t>(i)].selected = 0;
  modList[static_cast<size_t>(i == n - 1 ? 0 : i + 1)].selected = 1;
  Publish();
}

bool KelvorMods::GetSelectedModParams(int& position, bool& bypass, bool& mute, double& speed,
                                      double& knee, double& mix) const {
  const int i = SelectedIndex();
  if (i < 0) return false;
  const ModPoints& m = modList[static_cast<size_t>(i)];
  position = m.control.pos;
  bypass = m.bypass != 0;
  mute = m.mute != 0;
  speed = m.speed;
  knee = m.knee;
  mix = m.mix;
  return true;
}

bool KelvorMods::SetSelectedModParams(bool bypass, bool mute, double speed, double knee, double mix) {
  const int i = SelectedIndex();
  if (i < 0) return false;
  ModPoints& m = modList[static_cast<size_t>(i)];
  m.bypass = bypass ? 1 : 0;
  m.mute = mute ? 1 : 0;
  m.speed = speed;
  m.knee = knee;
  m.mix = mix;
  Publish();
  return true;
}

bool KelvorMods::CopyRegion(int regionStart, int regionEnd) {
  // A zero-length loop would make the search for a free repetition stand still.
  if (regionEnd <= regionStart) return false;
  const int64_t a = regionStart;
  const int64_t b = regionEnd;
  const int64_t len = b - a;
  const size_t n = modList.size();

  // The source run: from the first mod starting at or after a, up to the last mod (among those
  // starting at or before b) that ends before b.
  size_t first = 0;
  while (first < n && modList[first].start.pos < a) ++first;
  size_t endRun = first;  // one past the last source mod
  for (size_t i = first; i < n && modList[i].start.pos <= b; ++i) {
    if (modList[i].end.pos < b) endRun = i + 1;
  }

  // First repetition [b + (k − 1)·len, b + k·len) that no mod overlaps, even partly: a copy placed
  // beside a mod that reaches into its stretch would start after that mod but be listed before it.
  // A mod covers [lowest point, highest point), or just its position when it has no length. A mod
  // blocks a contiguous range of k, so jumping past each blocker finds the answer in at most n steps.
  int64_t k = 1;
  for (;;) {
    const int64_t stretchStart = b + (k - 1) * len;
    const int64_t stretchEnd = stretchStart + len;
    int64_t blockedUntil = -1;
    for (const ModPoints& m : modList) {
      const int64_t lo = std::min({m.start.pos, m.control.pos, m.end.pos});
      const int64_t hi = std::max({m.start.pos, m.control.pos, m.end.pos});
      const bool overlaps = lo < stretchEnd && (hi > stretchStart || (lo == hi && lo >= stretchStart));
      if (overlaps) {
        blockedUntil = hi;
        break;
      }
    }
    if (blockedUntil < 0) break;
    // The next k, or the first whose stretch starts at or after the blocker's end.
    k = std::max(k + 1, (blockedUntil - b + len - 1) / len + 1);
  }
  const int64_t offset = k * len;
  const int64_t destStart = b + (k - 1) * len;

  std::vector<ModPoints> copies(modList.begin() + static_cast<std::ptrdiff_t>(first),
                                modList.begin() + static_cast<std::ptrdiff_t>(std::max(first, endRun)));
  constexpr int64_t kMaxPos = std::numeric_limits<int32_t>::max();
  for (ModPoints& c : copies) {
    for (CurvePoint* p : {&c.start, &c.control, &c.end}) {
      const int64_t moved = p->pos + offset;
      if (moved > kMaxPos) return false;
      p->pos = static_cast<int32_t>(moved);
    }
    c.selected = 0;
  }

  size_t at = 0;
  while (at < n && modList[at].start.pos <= destStart) ++at;
  if (copiedMod >= static_cast<int>(at)) copiedMod += static_cast<int>(copies.size());
  modList.insert(modList.begin() + static_cast<std::ptrdiff_t>(at), copies.begin(), copies.end());
  KeepSorted();
  Publish();
  return true;
}

void KelvorMods::CopyTo(KelvorMods& destination) {
  if (&destination == this) return;
  std::lock_guard<std::recursive_mutex> own(modMutex);
  std::lock_guard<std::recursive_mutex> other(destination.modMutex);
  destination.modList = modList;  // reuses the destination's records where it has them
  destination.Publish();
}

void KelvorMods::Replace(const std::vector<ModPoints>& records) {
  std::lock_guard<std::recursive_mutex> lock(modMutex);
  modList = records;
  Publish();
}

void KelvorMods::Clear() {
  std::lock_guard<std::recursive_mutex> lock(modMutex);
  modList.clear();
  Publish();
}

// --- state records --------------------------------------------------------------------------------

void KelvorMods::SerializeState(std::vector<uint8_t>& out) const {
  uint8_t count[4];
  PutI32(count, static_cast<int32_t>(modList.size()));
  out.insert(out.end(), count, count + 4);
  for (const ModPoints& m : modList) {
    const ModPoints::Bytes bytes = m.ToBytes();
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
}

bool KelvorMods::SerializeState(IByteChunk& chunk) const {
  std::vector<uint8_t> bytes;
  bytes.reserve(4 + modList.size() * ModPoints::kRecordSize);
  SerializeState(bytes);
  chunk.AppendBytes(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}

int KelvorMods::UnserializeState(const IByteChunk& chunk, int position) {
  return UnserializeState(chunk.Bytes(), chunk.ByteCount(), position);
}

int KelvorMods::UnserializeState(const uint8_t* bytes, int size, int position) {
  std::lock_guard<std::recursive_mutex> lock(modMutex);
  if (!bytes || position < 0 || size < 0 || position > size || size - position < 4) return -1;
  const int32_t count = GetI32(bytes + position);
  int pos = position + 4;
  if (count <= 0) return pos;
  // The count is not trusted: records are taken while the bytes last, and a cut record is
  // appended in its default form (as saved states of this format have always loaded).
  for (int32_t i = 0; i < count; ++i) {
    ModPoints m;
    if (size - pos < ModPoints::kRecordSize) {
      pos = -1;
    } else {
      m = ModPoints::FromBytes(bytes + pos);
      pos += ModPoints::kRecordSize;
    }
    m.selected = 0;
    modList.push_back(m);
    if (pos < 0) break;
  }
  // A failed read keeps what it appended where it stands, for the caller to see.
  if (pos >= 0) KeepSorted();
  Publish();
  return pos;
}

// --- audio processing -----------------------------------------------------------------------------

void KelvorMods::Reset(double newSampleRate) {
  envelope = 1.0;
  currentGain = 1.0;
  activeMod = -1;
  // A rate that is not a finite positive number keeps the previous one.
  if (std::isfinite(newSampleRate) && newSampleRate > 0.0) sampleRate = newSampleRate;
  attackCoef = 0.0;
  releaseCoef = 0.0;
}

void KelvorMods::UpdateEnv(double leftSample, double rightSample) {
  // A non-finite sample counts as silence, so it cannot poison the envelope.
  const double x = std::max(std::fabs(FiniteOrZero(leftSample)), std::fabs(FiniteOrZero(rightSample)));
  const double coef = x > envelope ? attackCoef : releaseCoef;
  envelope = std::max((envelope - x) * coef + x, mods::kEnvelopeFloor);
}

void KelvorMods::Release(double* left, double* right, int count) {
  if (count > 0 && currentGain != 1.0) {
    for (int i = 0; i < count; ++i) {
      currentGain = (currentGain - 1.0) * releaseCoef + 1.0;
      if (std::fabs(currentGain - 1.0) < mods::kReleaseSnap) {
        currentGain = 1.0;
        break;
      }
      left[i] *= currentGain;
      right[i] *= currentGain;
    }
  }
  activeMod = -1;
}

void KelvorMods::ProcessMod(double* left, double* right, int64_t from, int64_t to, const ModPoints& mod) {
  const double speed = 1.0 - UnitOption(mod.speed, 0.5);
  const double attackSeconds = (mods::kAttackFastMs + mods::kAttackSlowExtraMs * speed) / 1000.0;
  const double releaseSeconds = (mods::kReleaseFastMs + mods::kReleaseSlowExtraMs * speed) / 1000.0;
  attackCoef = std::exp(-1.0 / (sampleRate * attackSeconds));
  releaseCoef = std::exp(-1.0 / (sampleRate * releaseSeconds));
  if (to - from <= 0) return;

  const ModShape shape(mod);
  const double threshold = 1.0 - mods::kKneeDepth * shape.knee;
  const int64_t n = to - from;
  for (int64_t i = 0; i < n; ++i) {
    UpdateEnv(left[i], right[i]);
    const double c = shape.ContourAt(static_cast<double>(from + i));
    currentGain = shape.mix + (1.0 - shape.mix) * c / envelope;
    const double h = threshold * c;
    left[i] = FiniteOrZero(Limit(left[i] * currentGain, h, c, shape.mix));
    right[i] = FiniteOrZero(Limit(right[i] * currentGain, h, c, shape.mix));
  }
}

void KelvorMods::Process(double* left, double* right, int position, int count) {
  if (!left || !right || count <= 0) return;
  // A non-finite input sample leaves as silence and is seen as silence by the envelope.
  for (int i = 0; i < count; ++i) {
    left[i] = std::isfinite(left[i]) ? left[i] : 0.0;
    right[i] = std::isfinite(right[i]) ? right[i] : 0.0;
  }

  const ModListHandover::List& mods = handover.Acquire();
  const int64_t modCount = static_cast<int64_t>(mods.size());
  int64_t pos = position;
  int64_t remaining = count;
  while (remaining > 0) {
    const int rest = static_cast<int>(remaining);
    if (modCount == 0) {
      Release(left, right, rest);
      return;
    }
    int64_t idx = 0;
    while (idx < modCount && mods[static_cast<size_t>(idx)].start.pos < pos + remaining) ++idx;
    int64_t m = idx - 1;
    while (m >= 0 && mods[static_cast<size_t>(m)].bypass) --m;
    if (m < 0) {
      Release(left, right, rest);
      return;
    }
    const ModPoints& mod = mods[static_cast<size_t>(m)];
    if (mod.end.pos <= pos) {
      Release(left, right, rest);
      return;
    }
    if (mod.start.pos > pos) {
      const int64_t gap = mod.start.pos - pos;
      Release(left, right, static_cast<int>(gap));
      activeMod = -1;
      left += gap;
      right += gap;
      pos += gap;
      remaining -= gap;
    }
    if (activeMod != m) {
      envelope = std::max(ModShape(mod).ContourAt(static_cast<double>(pos)), mods::kEnvelopeFloor);
      activeMod = static_cast<int>(m);
    }
    // A corrupt mod ending before it starts yields an empty segment, never a step backwards.
    const int64_t segmentEnd = std::min<int64_t>(pos + remaining, mod.end.pos);
    const int64_t length = std::max<int64_t>(segmentEnd - pos, 0);
    if (mod.mute) {
      std::fill(left, left + length, 0.0);
      std::fill(right, right + length, 0.0);
    } else {
      ProcessMod(left, right, pos, pos + length, mod);
    }
    left += length;
    right += length;
    pos += length;
    remaining -= length;
  }
}

}  // namespace dovemarch
