/*
 * Checks how KelvorSampleWindow maps a rectangle and an amplitude range onto pixel and sample
 * scales, and converts between picture coordinates and positions or amplitudes. Samples are read
 * from a ClusteredContainer into per-column statistics (depth, height, spread), which are painted
 * as colour bands through a colour map and brightness. Later display changes repaint from those
 * stored statistics alone, without the store. Partial recomputes and column-by-column updates must
 * paint exactly what a whole recompute paints. Empty, inverted, non-finite and extreme inputs must
 * leave finite scales and the picture untouched.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "plugin/ClusteredContainer.h"
#include "plugin/KelvorSampleWindow.h"

namespace dovemarch {
namespace {

using Window = KelvorSampleWindow;
using Store = ClusteredContainer<int16_t>;

// Packs an opaque pixel with alpha 0xff in the top byte, then red, green and blue.
constexpr uint32_t Rgb(int r, int g, int b) {
  return 0xff000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// Fills positions 0 .. columns * perColumn - 1 with the same pattern in every column.
void FillColumns(Store& store, int columns, const std::vector<int16_t>& pattern) {
  // Column c's copy of the pattern starts at c × pattern size. For example, a 10-sample pattern
  // over 5 columns fills positions 0 to 49.
  for (int c = 0; c < columns; ++c) {
    ASSERT_TRUE(store.Write(c * static_cast<int>(pattern.size()), pattern.data(), static_cast<int>(pattern.size())));
  }
}

// Copies all Width × Height pixels so two pictures can be compared in full.
std::vector<uint32_t> Snapshot(const Window& w) {
  return std::vector<uint32_t>(w.Pixels(), w.Pixels() + static_cast<size_t>(w.Width()) * w.Height());
}

TEST(KelvorSampleWindow, ConstructionFollowsRectAndRange) {
  // Rectangle 546 × 313 units. Range 1.0 gives ±512 capture units. centreY is the rectangle's
  // middle in editor units: 40 + 313 / 2 = 196.5, truncated to 196.
  Window w(0, 220500, 1.0, IRECT(30, 40, 576, 353), 44100);
  EXPECT_EQ(w.Width(), 546);
  EXPECT_EQ(w.Height(), 313);
  EXPECT_EQ(w.ampLo, -512);
  EXPECT_EQ(w.ampHi, 512);
  EXPECT_EQ(w.centreY, 196);
  EXPECT_DOUBLE_EQ(w.PxPerSample(), 546.0 / 220500.0);
  EXPECT_DOUBLE_EQ(w.PxPerAmp(), 313.0 / 1024.0);
  EXPECT_EQ(w.ColorMap(), -1);
  // 220500 samples at 44100 Hz is 5 s, the upper caption.
  EXPECT_STREQ(w.TimeGrid().CaptionHi(), "0:05.00");
  EXPECT_EQ(w.CaptionText().mSize, 11.f);
  EXPECT_STREQ(w.CaptionText().mFont, "Roboto-Regular");
  EXPECT_EQ(w.CaptionText().mFGColor, COLOR_GRAY);
  // A new window starts fully transparent.
  for (int i = 0; i < w.Width() * w.Height(); ++i) ASSERT_EQ(w.Pixels()[i], 0u);

  // Range 1.5 gives ±1.5 × 512 = ±768 units, and 605 - 30 = 575 columns.
  Window overview(0, 1323000, 1.5, IRECT(30, 362, 605, 429), 44100);
  EXPECT_EQ(overview.ampLo, -768);
  EXPECT_EQ(overview.ampHi, 768);
  EXPECT_EQ(overview.Width(), 575);
}

TEST(KelvorSampleWindow, ScalesFollowTheRectangleUnitsNotTheWholePixels) {
  // A 99.75 × 50.5 rectangle gives 99 × 50 whole pixels, while both scales keep the fractional
  // units.
  Window w(0, 1000, 1.0, IRECT(0.5f, 0.25f, 100.25f, 50.75f), 44100);
  EXPECT_EQ(w.Width(), 99);
  EXPECT_EQ(w.Height(), 50);
  EXPECT_DOUBLE_EQ(w.PxPerSample(), 99.75 / 1000.0);
  EXPECT_DOUBLE_EQ(w.PxPerAmp(), 50.5 / 1024.0);
  EXPECT_EQ(w.centreY, 25);
}

TEST(KelvorSampleWindow, ConversionsBetweenPixelsAndPositions) {
  // 512 rows over -512..512: half a pixel per capture unit; 100 columns over 1000 samples.
  Window w(1000, 2000, 1.0, IRECT(10, 20, 110, 532), 44100);
  ASSERT_DOUBLE_EQ(w.PxPerAmp(), 0.5);
  ASSERT_EQ(w.centreY, 276);
  int pos = 0;
  int16_t amp = 0;
  double gain = 0;
  // x 15 is 5 columns into the window at 10 samples per column, so position 1000 + 50. Three
  // pixels above centre at 0.5 px per unit is 6 units.
  w.GetPos(15, w.centreY - 3, pos, amp);
  EXPECT_EQ(pos, 1050);
  EXPECT_EQ(amp, 6);
  w.GetPos(15, w.centreY - 3, pos, gain);
  // Gain is the amplitude in units divided by 512: 6 / 512.
  EXPECT_DOUBLE_EQ(gain, 6.0 / 512.0);
  w.GetPos(15, w.centreY + 3, pos, gain);
  EXPECT_DOUBLE_EQ(gain, -6.0 / 512.0);

  EXPECT_EQ(w.GetSample(10), 1000);
  // One column left of the window: 1000 - 10 = 990.
  EXPECT_EQ(w.GetSample(9), 990);  // left of the window: before the view, truncated toward zero
  EXPECT_EQ(w.GetX(1000), 10);
  // 59 samples × 0.1 px = 5.9, truncated to column 15.
  EXPECT_EQ(w.GetX(1059), 15);
  EXPECT_EQ(w.GetX(2000), 110);
  int x = 0;
  int y = 0;
  // Position 1500 lands at column 10 + 50. Amplitude 100 at 0.5 px per unit sits 50 px above
  // centre.
  w.GetLoc(1500, int16_t{100}, x, y);
  EXPECT_EQ(x, 60);
  EXPECT_EQ(y, w.centreY - 50);
  w.GetLoc(1500, -0.5, x, y);  // gain -0.5 = -256 units = 128 px below the line
  EXPECT_EQ(y, w.centreY + 128);

  // Range -100 to 300 gives 512 / 400 = 1.28 px per unit. Amplitude 0 sits 300 × 1.28 = 384 px
  // below the top at 20.
  EXPECT_TRUE(w.SetAmpRange(-100, 300));
  EXPECT_DOUBLE_EQ(w.PxPerAmp(), 512.0 / 400.0);
  EXPECT_EQ(w.centreY, 20 + 384);
  // The top row reads the range's upper end and the bottom row its lower end.
  EXPECT_EQ(w.GetAmp(20), 300);
  EXPECT_EQ(w.GetAmp(20 + 512), -100);
}

TEST(KelvorSampleWindow, FrequencyIndexConversionsRoundTrip) {
  Window w(0, 44100, 1.0, IRECT(0, 0, 100, 100), 44100);
  // For a 1024-point transform, 0 Hz maps to index 0 and Nyquist (22050 Hz) to the last index,
  // 511.
  EXPECT_EQ(w.FFTFreqToIdx(0.0, 44100, 1024), 0);
  EXPECT_EQ(w.FFTFreqToIdx(22050.0, 44100, 1024), 511);
  for (int index : {0, 100, 300, 500}) {
    const int f = w.FFTIdxToFreq(index, 44100, 1024);
    // Index to frequency and back may drift by rounding, but by no more than two bins.
    EXPECT_NEAR(w.FFTFreqToIdx(f, 44100, 1024), index, 2) << index;
  }
  EXPECT_EQ(w.FFTFreqToIdx(1000, 44100, 2), 0);  // a single bin has no logarithmic scale
  // A zero transform size gives frequency 0.
  EXPECT_EQ(w.FFTIdxToFreq(5, 44100, 0), 0);
  EXPECT_GE(w.FFTIdxToFreq(100000, 44100, 1024), 0);  // past the last bin: the last bin
}

// A column of ten samples -10, 10 and eight zeros at one pixel per unit: depth 10, height 10, spread 4.
class PompeiiColumn : public ::testing::Test {
 protected:
  // Each 10-sample column holds -10 at offset 3, 10 at offset 6 and zeros elsewhere.
  void SetUp() override {
    std::vector<int16_t> pattern(10, 0);
    pattern[3] = -10;
    pattern[6] = 10;
    FillColumns(store, 5, pattern);
  }
  Store store{65536};
  // 5 columns over 50 samples, 10 per column. Range 0.25 is ±128 units over 256 rows, one pixel
  // per unit.
  Window w{0, 50, 0.25, IRECT(0, 0, 5, 256), 44100};
};

TEST_F(PompeiiColumn, StatisticsAndRows) {
  ASSERT_DOUBLE_EQ(w.PxPerAmp(), 1.0);
  ASSERT_TRUE(w.SetPxStats(store, 0, 50, 1.0, kColorMapPompeii, false));
  const Window::ColumnStats stats = w.GetColumnStats(2);
  EXPECT_EQ(stats.depth, 10);
  EXPECT_EQ(stats.height, 10);
  EXPECT_EQ(stats.spread, 4);
  const int r0 = 129;  // int(128 * 1 + 1)
  // Colours from the outermost shaded row inward to the row next to centre. Rows r0 ± 9 and r0 ±
  // 10 take the outermost colour, the centre row stays transparent, and rows more than 10 away are
  // transparent.
  const uint32_t expected[] = {Rgb(255, 94, 0),   Rgb(255, 128, 2),  Rgb(255, 162, 5),  Rgb(255, 196, 7),
                               Rgb(255, 231, 10), Rgb(255, 237, 67), Rgb(255, 243, 125), Rgb(255, 249, 182)};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(w.Pixel(2, r0 + 8 - i), expected[i]) << "row r0 + " << 8 - i;
    EXPECT_EQ(w.Pixel(2, r0 - 8 + i), expected[i]) << "row r0 - " << 8 - i;
  }
  for (int k : {9, 10}) {
    EXPECT_EQ(w.Pixel(2, r0 + k), Rgb(255, 94, 0));
    EXPECT_EQ(w.Pixel(2, r0 - k), Rgb(255, 94, 0));
  }
  EXPECT_EQ(w.Pixel(2, r0), 0u);
  for (int row = 0; row < w.Height(); ++row) {
    if (std::abs(row - r0) > 10) {
      ASSERT_EQ(w.Pixel(2, row), 0u) << row;
    }
  }
  // The window's first column takes no fade and clears from its peak rows on.
  EXPECT_EQ(w.Pixel(0, r0 + 10), 0u);
  EXPECT_EQ(w.Pixel(0, r0 + 9), Rgb(255, 94, 0));
}

TEST_F(PompeiiColumn, BrightnessScalesAndCapsTheColours) {
  struct Case {
    double brightness;
    int colorMap;
    uint32_t outer;
  };
  // Thermal's outer blue doubled to 255 (capped) or halved to 127. Pompeii at half brightness
  // halves (255, 94, 0) to (127, 47, 0).
  for (const Case c : {Case{2.0, kColorMapThermal, Rgb(0, 0, 255)}, Case{0.5, kColorMapThermal, Rgb(0, 0, 127)},
                       Case{1.0, kColorMapChlorine, Rgb(0, 0, 128)}, Case{1.0, kColorMapBrrr, Rgb(95, 0, 255)},
                       Case{0.5, kColorMapPompeii, Rgb(127, 47, 0)}}) {
    w.SetPxStats(store, 0, 50, c.brightness, c.colorMap, false);
    EXPECT_EQ(w.Pixel(2, 129 + 10), c.outer) << c.brightness << " " << c.colorMap;
    // ColorMap reports the map of the last paint.
    EXPECT_EQ(w.ColorMap(), c.colorMap);
  }
  // brightness 2 doubles the middle of a band and caps it.
  w.SetPxStats(store, 0, 50, 2.0, kColorMapThermal, false);
  EXPECT_EQ(w.Pixel(2, 129 + 4), Rgb(255, 0, 0));
  EXPECT_EQ(w.Pixel(2, 129 + 1), Rgb(255, 255, 0));  // (255, 191, 0) doubled and capped
}

TEST_F(PompeiiColumn, DisplayChangesRepaintFromStoredStatistics) {
  // fresh is painted straight from the store with brightness 3 and chlorine, the settings w
  // switches to afterwards.
  Window fresh(0, 50, 0.25, IRECT(0, 0, 5, 256), 44100);
  ASSERT_TRUE(w.SetPxStats(store, 0, 50, 1.0, kColorMapPompeii, false));
  ASSERT_TRUE(fresh.SetPxStats(store, 0, 50, 3.0, kColorMapChlorine, false));
  store.Clear();  // the statistics alone must be enough
  // Repainting every column from the kept statistics must match the direct paint pixel for pixel.
  w.SetPxDisplay(0, w.Width(), 3.0, kColorMapChlorine);
  EXPECT_EQ(Snapshot(w), Snapshot(fresh));
}

TEST_F(PompeiiColumn, UnknownColourMapKeepsTheLoadedStops) {
  w.SetPxStats(store, 0, 50, 1.0, kColorMapThermal, false);
  const auto thermal = Snapshot(w);
  // Map 7 is not a known map. It is recorded, but the thermal colours already loaded stay in use.
  w.SetPxDisplay(0, 5, 1.0, 7);
  EXPECT_EQ(w.ColorMap(), 7);
  EXPECT_EQ(Snapshot(w), thermal);
}

TEST(KelvorSampleWindow, SymmetricColumnPaintsMiddleToCentreBands) {
  // Two samples, 100 and -100, per column at 0.1 px per unit: depth, height and spread 10.
  Store store(65536);
  FillColumns(store, 5, {100, -100});
  Window w(0, 10, 1.0, IRECT(0, 0, 5, 100), 44100);
  ASSERT_TRUE(w.SetAmpRange(-500, 500));
  // Range ±500 over 100 rows is 0.1 px per unit, so ±100 becomes ±10 px.
  ASSERT_DOUBLE_EQ(w.PxPerAmp(), 0.1);
  ASSERT_TRUE(w.SetPxStats(store, 0, 10, 1.0, kColorMapPompeii, false));
  const Window::ColumnStats stats = w.GetColumnStats(2);
  EXPECT_EQ(stats.depth, 10);
  EXPECT_EQ(stats.height, 10);
  EXPECT_EQ(stats.spread, 10);
  // int(500 × 0.1 + 1) = 51.
  const int r0 = 51;
  for (int row = 0; row < w.Height(); ++row) {
    const int k = std::abs(row - r0);
    if (k == 0 || k > 10) {
      EXPECT_EQ(w.Pixel(2, row), 0u) << row;
    } else {
      // middle (255, 231, 10) at r0 +- 10 shading toward the centre (255, 255, 240) next to r0.
      const int j = 10 - k;
      // Worked rows: k = 10 gives j = 0 and (255, 231, 10). k = 1 gives j = 9 and (255, 2526 / 10
      // = 252, 2170 / 10 = 217).
      EXPECT_EQ(w.Pixel(2, row), Rgb(255, (231 * (10 - j) + 255 * j) / 10, (10 * (10 - j) + 240 * j) / 10)) << row;
    }
  }
}

TEST(KelvorSampleWindow, EmptyColumnBecomesTransparentExceptTheCentreRow) {
  Store store(65536);
  FillColumns(store, 8, {300, -300, 100, -50});
  Window w(0, 32, 1.0, IRECT(0, 0, 8, 64), 44100);
  ASSERT_TRUE(w.SetPxStats(store, 0, 32, 1.0, kColorMapBrrr, false));
  // Here 512 × 64 / 1024 + 1 = 33, the row of amplitude 0.
  const int r0 = static_cast<int>(w.ampHi * w.PxPerAmp() + 1);
  ASSERT_NE(w.Pixel(4, r0 + 1), 0u);
  const uint32_t centre = w.Pixel(4, r0);
  store.Clear();
  // Once the store is cleared, a recompute leaves only the centre row painted, in the colour it
  // had before.
  ASSERT_TRUE(w.SetPxStats(store, 0, 32, 1.0, kColorMapBrrr, false));
  for (int row = 0; row < w.Height(); ++row) {
    if (row != r0) {
      ASSERT_EQ(w.Pixel(4, row), 0u) << row;
    }
  }
  EXPECT_EQ(w.Pixel(4, r0), centre);
}

TEST(KelvorSampleWindow, FadeRunsTowardTheDeeperNeighbour) {
  // Column depths 5, 20, 5 ... at one pixel per unit: columns beside the deep one fade down to it.
  Store store(65536);
  const int16_t shallow[4] = {5, -5, 5, -5};
  const int16_t deep[4] = {20, -20, 20, -20};
  // Columns of 4 samples at ±5, except column 3 at ±20.
  for (int c = 0; c < 6; ++c) ASSERT_TRUE(store.Write(c * 4, c == 3 ? deep : shallow, 4));
  Window w(0, 24, 0.25, IRECT(0, 0, 6, 256), 44100);
  ASSERT_TRUE(w.SetPxStats(store, 0, 24, 1.0, kColorMapThermal, false));
  const int r0 = 129;
  // Column 2: dn = 5, q = 20, step = int(512 / 16) = 32; row r0 + 20 weighs 32, row r0 + 6 weighs 15 * 32.
  const auto fade = [](int w) { return Rgb(0, 0, std::min(255, w * 512 * 255 >> 18)); };
  EXPECT_EQ(w.Pixel(2, r0 + 5), Rgb(255, 0, 0));  // the peak row: middle stop of a spread-5 band
  EXPECT_EQ(w.Pixel(2, r0 + 6), fade(15 * 32));
  EXPECT_EQ(w.Pixel(2, r0 + 20), fade(32));
  // The fade ends at the deeper neighbour's depth of 20 rows.
  EXPECT_EQ(w.Pixel(2, r0 + 21), 0u);
  EXPECT_EQ(w.Pixel(2, r0 - 6), fade(15 * 32));
  EXPECT_EQ(w.Pixel(2, r0 - 20), fade(32));
  EXPECT_EQ(w.Pixel(2, r0 - 21), 0u);
  // Column 1 has equal neighbours: no fade, the peak row stays.
  EXPECT_EQ(w.Pixel(1, r0 + 5), Rgb(255, 0, 0));
  EXPECT_EQ(w.Pixel(1, r0 + 6), 0u);
}

TEST(KelvorSampleWindow, RangeOutsideTheViewChangesNothing) {
  Store store(65536);
  // 40 columns of 5 samples, stored at positions 0 to 199.
  FillColumns(store, 40, {100, -100, 50, -50, 0});
  Window w(100, 200, 1.0, IRECT(0, 0, 20, 40), 44100);
  ASSERT_TRUE(w.SetPxStats(store, 100, 200, 1.0, kColorMapPompeii, false));
  const auto before = Snapshot(w);
  const auto stats = w.GetColumnStats(5);
  store.Clear();
  // Both ranges lie outside the view 100 to 200. They are rejected, and neither picture,
  // statistics nor view change.
  EXPECT_FALSE(w.SetPxStats(store, 0, 50, 1.0, kColorMapPompeii, false));
  EXPECT_FALSE(w.SetPxStats(store, 201, 300, 1.0, kColorMapPompeii, false));
  EXPECT_EQ(Snapshot(w), before);
  EXPECT_EQ(w.GetColumnStats(5).spread, stats.spread);
  EXPECT_EQ(w.viewStart, 100);
}

TEST(KelvorSampleWindow, PartialUpdateRecomputesOnlyTheCoveredColumns) {
  Store store(65536);
  FillColumns(store, 10, {200, -200, 200, -200});
  Window w(0, 40, 1.0, IRECT(0, 0, 10, 64), 44100);
  ASSERT_TRUE(w.SetPxStats(store, 0, 40, 1.0, kColorMapPompeii, true));
  const int16_t quiet[4] = {0, 0, 0, 0};
  for (int c = 0; c < 10; ++c) store.Write(c * 4, quiet, 4);
  // At 4 samples per column, positions 12 to 19 are columns 3 and 4.
  ASSERT_TRUE(w.SetPxStats(store, 12, 20, 1.0, kColorMapPompeii, false));  // columns 3 and 4
  // 200 × 64 / 1024 = 12.5, truncated to 12.
  for (int c = 0; c < 10; ++c) EXPECT_EQ(w.GetColumnStats(c).height, (c == 3 || c == 4) ? 0 : 12) << c;  // 200 / 16
}

TEST(KelvorSampleWindow, ResetViewMovesTheViewAndReadsAcrossGaps) {
  // 16 samples per slot, so positions 60 to 63 fall in slot 3.
  Store store(16);
  const int16_t loud[4] = {400, -400, 400, -400};
  ASSERT_TRUE(store.Write(0, loud, 4));
  ASSERT_TRUE(store.Write(60, loud, 4));  // slots 1 and 2 stay empty
  Window w(0, 1000, 1.0, IRECT(0, 0, 4, 64), 44100);
  // The last argument true moves the view from 0–1000 to 0–80, the range given.
  ASSERT_TRUE(w.SetPxStats(store, 0, 80, 1.0, kColorMapPompeii, true));
  EXPECT_EQ(w.viewStart, 0);
  EXPECT_EQ(w.viewEnd, 80);
  EXPECT_DOUBLE_EQ(w.PxPerSample(), 4.0 / 80.0);
  // 80 samples is under 0.01 s, so the caption reads 0:00.00.
  EXPECT_STREQ(w.TimeGrid().CaptionHi(), "0:00.00");
  EXPECT_EQ(w.GetColumnStats(0).height, 25);  // 400 * 64 / 1024
  EXPECT_EQ(w.GetColumnStats(1).height, 0);  // nothing stored
  EXPECT_EQ(w.GetColumnStats(1).spread, 0);
  EXPECT_EQ(w.GetColumnStats(2).spread, 0);
  EXPECT_EQ(w.GetColumnStats(3).height, 25);  // 60..79 is found past the gap
}

TEST(KelvorSampleWindow, LastColumnIsRecomputedWhateverTheRoundingOfTheScale) {
  // Some view lengths n give n * (546 / n) just below 546; the last column must still be refreshed.
  int n = 1000;
  while (static_cast<int>(n * (546.0 / n)) == 546) ++n;
  Store store(65536);
  std::vector<int16_t> loud(static_cast<size_t>(n), 0);
  for (size_t i = 0; i < loud.size(); i += 2) loud[i] = 500;
  ASSERT_TRUE(store.Write(0, loud.data(), n));
  // Only positions 0 to n - 1 were written, so the view n to 2n finds nothing to paint.
  Window w(n, 2 * n, 1.0, IRECT(30, 40, 576, 353), 44100);  // first a view of nothing
  ASSERT_TRUE(w.SetPxStats(store, n, 2 * n, 1.0, 0, false));
  ASSERT_EQ(w.GetColumnStats(545).height, 0);
  // The last argument true moves the view back to 0 to n.
  ASSERT_TRUE(w.SetPxStats(store, 0, n, 1.0, 0, true));
  EXPECT_EQ(w.GetColumnStats(545).height, 152);  // int(500 * 313 / 1024)
  EXPECT_EQ(w.GetColumnStats(0).height, 152);
}

TEST(KelvorSampleWindow, DegenerateViewsAndRangesNeverDivideByZero) {
  Store store(65536);
  FillColumns(store, 10, {1000, -1000});
  {
    // An empty view widens to 500 to 501, and a zero range still gives a positive ampHi.
    Window w(500, 500, 0.0, IRECT(0, 0, 50, 40), 44100);  // empty view, zero range
    EXPECT_EQ(w.viewEnd, 501);
    EXPECT_GT(w.ampHi, 0);
    EXPECT_TRUE(std::isfinite(w.PxPerAmp()));
    EXPECT_TRUE(std::isfinite(w.PxPerSample()));
    EXPECT_EQ(w.GetSample(0), 500);
    const auto before = Snapshot(w);
    // Empty and inverted sample ranges are rejected without moving the view.
    EXPECT_FALSE(w.SetPxStats(store, 7, 7, 1.0, 0, true));
    EXPECT_FALSE(w.SetPxStats(store, 9, 3, 1.0, 0, true));
    EXPECT_EQ(w.viewStart, 500);
    // Equal or inverted amplitude bounds are rejected.
    EXPECT_FALSE(w.SetAmpRange(10, 10));
    EXPECT_FALSE(w.SetAmpRange(10, -10));
    EXPECT_EQ(Snapshot(w), before);
  }
  {
    Window w(0, 100, -3.0, IRECT(0, 0, 10, 40), 44100);
    // A negative or NaN range gives ampHi 1. 1e9 is clamped to 32767.
    EXPECT_EQ(w.ampHi, 1);
    Window huge(0, 100, 1e9, IRECT(0, 0, 10, 40), 44100);
    EXPECT_EQ(huge.ampHi, 32767);
    Window nan(0, 100, NAN, IRECT(0, 0, 10, 40), 44100);
    EXPECT_EQ(nan.ampHi, 1);
    // A rectangle with no area gives no columns, so GetSample returns 0 and SetPxStats has nothing
    // to paint.
    Window empty(0, 100, 1.0, IRECT(), 44100);
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_EQ(empty.GetSample(50), 0);
    EXPECT_FALSE(empty.SetPxStats(store, 0, 100, 1.0, 0, false));
    empty.SetPxDisplay(0, 10, 1.0, 0);
    // A rectangle with right and bottom before left and top gives a 0 × 0 picture.
    Window inverted(0, 100, 1.0, IRECT(10, 10, 0, 0), 44100);
    EXPECT_EQ(inverted.Width(), 0);
    EXPECT_EQ(inverted.Height(), 0);
  }
}

TEST(KelvorSampleWindow, NegativeAndExtremePositionsStayInsideStoreAndPicture) {
  Store store(65536);
  FillColumns(store, 10, {1000, -1000});
  Window w(0, 20, 1.0, IRECT(0, 0, 20, 30), 44100);
  // A view starting left of position 0: the columns before 0 read nothing.
  ASSERT_TRUE(w.SetPxStats(store, -10, 10, 1.0, 0, true));
  EXPECT_EQ(w.GetColumnStats(5).depth, 0);
  // Column 15 covers position 5. 1000 × 30 / 1024 = 29.3, truncated to 29.
  EXPECT_EQ(w.GetColumnStats(15).depth, 29);  // position 5 holds -1000
  // The whole int range in one view: each column spans 2^32 / 20 positions, the reads stay bounded.
  ASSERT_TRUE(w.SetPxStats(store, INT_MIN, INT_MAX, 1.0, 0, true));
  for (int c = 0; c < w.Width(); ++c) EXPECT_EQ(w.GetColumnStats(c).depth, 0) << c;
  int x = 0;
  int y = 0;
  // Extreme positions, amplitudes and gains go in. Only their return is exercised, so x and y are
  // not checked.
  w.GetLoc(INT_MIN, int16_t{INT16_MIN}, x, y);
  w.GetLoc(INT_MAX, 1e300, x, y);
  w.GetLoc(0, NAN, x, y);
  int16_t amp = 0;
  int pos = 0;
  // Far above the top row, the amplitude is clamped to INT16_MAX.
  w.GetPos(INT_MAX, INT_MIN, pos, amp);
  EXPECT_EQ(amp, INT16_MAX);
  // Columns and brightness out of range are clamped.
  w.SetPxDisplay(-100, 1000, NAN, 2);
  w.SetPxDisplay(-100, 1000, 1e12, 2);
  w.SetPxDisplay(5, -5, 1.0, 2);
  // An amplitude range that puts the centre row off the picture.
  ASSERT_TRUE(w.SetAmpRange(100, 30000));
  ASSERT_TRUE(w.SetPxStats(store, 0, 20, 1.0, 3, true));
  ASSERT_TRUE(w.SetAmpRange(-30000, -29999));
  ASSERT_TRUE(w.SetPxStats(store, 0, 20, 1.0, 3, true));
  // Reads outside the picture return 0.
  EXPECT_EQ(w.Pixel(-1, 0), 0u);
  EXPECT_EQ(w.Pixel(0, 1000), 0u);
}

TEST(KelvorSampleWindow, ClearEmptiesStatisticsAndPicture) {
  Store store(65536);
  FillColumns(store, 10, {1000, -1000});
  Window w(0, 20, 1.0, IRECT(0, 0, 10, 30), 44100);
  ASSERT_TRUE(w.SetPxStats(store, 0, 20, 1.0, 0, true));
  // Clear empties pixels and statistics but keeps the view.
  w.Clear();
  for (uint32_t p : Snapshot(w)) ASSERT_EQ(p, 0u);
  EXPECT_EQ(w.GetColumnStats(3).spread, 0);
  EXPECT_EQ(w.viewEnd, 20);
}

}  // namespace
}  // namespace dovemarch

namespace dovemarch {
namespace {

// A block filed into the store: recomputing only its columns paints the same picture as
// recomputing the whole range.
TEST(KelvorSampleWindow, UpdateOfChangedColumnsPaintsAsAWholeRecompute) {
  struct Case { int from, to, changedFrom, changedTo; };
  // Changed blocks inside the view, at its start, at its end and wholly outside it (150000 to
  // 160000 in view 0 to 100000).
  for (const Case c : {Case{0, 220500, 100000, 102560}, Case{0, 220500, 0, 512}, Case{50000, 220500, 219000, 220500},
                       Case{0, 100000, 150000, 160000}}) {
    Store store(65536);
    std::vector<int16_t> samples(230000);
    // A fixed pattern in -300 to 300 gives every column non-trivial statistics.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(((i * 7919) % 601) - 300);
    store.Write(0, samples.data(), static_cast<int>(samples.size()));
    KelvorSampleWindow whole(0, 220500, 1.0, IRECT(30, 40, 576, 353), 44100);
    KelvorSampleWindow update(0, 220500, 1.0, IRECT(30, 40, 576, 353), 44100);
    whole.SetPxStats(store, 0, 220500, 1.0, 3, false);
    update.SetPxStats(store, 0, 220500, 1.0, 3, false);
    std::vector<int16_t> block(static_cast<size_t>(c.changedTo - c.changedFrom), 250);
    store.Write(c.changedFrom, block.data(), static_cast<int>(block.size()));
    // Both calls must also return the same result.
    EXPECT_EQ(whole.SetPxStats(store, c.from, c.to, 1.0, 3, false),
              update.UpdatePxStats(store, c.from, c.to, c.changedFrom, c.changedTo, 1.0, 3));
    int differ = 0;
    for (int col = 0; col < whole.Width(); ++col)
      for (int row = 0; row < whole.Height(); ++row) differ += whole.Pixel(col, row) != update.Pixel(col, row);
    EXPECT_EQ(differ, 0) << c.from << " " << c.to << " " << c.changedFrom;
  }
}

// Frame after frame of filed blocks, with a brightness change, a new amplitude range and a sub-range
// recompute in between: the window updated column by column always equals one recomputed whole.
TEST(KelvorSampleWindow, UpdatesFrameAfterFrameStayEqualToWholeRecomputes) {
  Store store(65536);
  KelvorSampleWindow whole(0, 220500, 1.0, IRECT(30, 40, 576, 353), 44100);
  KelvorSampleWindow update(0, 220500, 1.0, IRECT(30, 40, 576, 353), 44100);
  double brightness = 1.0;
  std::vector<int16_t> block(1024);
  for (int frame = 0; frame < 200; ++frame) {
    const int at = frame * 1024;
    for (size_t i = 0; i < block.size(); ++i)
      block[i] = static_cast<int16_t>(((i * 7919 + frame * 31) % 601) - 300 + (frame % 7) * 40);
    store.Write(at, block.data(), static_cast<int>(block.size()));
    if (frame == 60) {
      brightness = 2.5;
      // A brightness change goes through SetPxDisplay on both windows, ahead of that frame's
      // updates.
      whole.SetPxDisplay(0, whole.Width(), brightness, 3);
      update.SetPxDisplay(0, update.Width(), brightness, 3);
    }
    if (frame == 120) {
      // The range change at frame 120 rescales every column of both windows.
      ASSERT_TRUE(whole.SetAmpRange(-300, 300));
      ASSERT_TRUE(update.SetAmpRange(-300, 300));
    }
    if (frame == 150) {
      // At frame 150, a recompute of only part of the range comes between the usual updates.
      whole.SetPxStats(store, 40000, 60000, brightness, 3, false);
      update.SetPxStats(store, 40000, 60000, brightness, 3, false);
    }
    whole.SetPxStats(store, 0, 220500, brightness, 3, false);
    update.UpdatePxStats(store, 0, 220500, at, at + 1024, brightness, 3);
    int first = 0, end = 0;
    // TakeRepainted reports the span of columns repainted by the latest paint.
    ASSERT_TRUE(update.TakeRepainted(first, end));
    if (frame % 30 != 0) {  // 0, 60, 120 and 150 recompute the whole range
      // A 1024-sample block covers about 2.5 columns at 546 columns per 220500 samples, so with
      // neighbours the span stays under 12.
      EXPECT_LT(end - first, 12) << frame;  // the block's columns and their neighbours
    }
    int differ = 0;
    for (int col = 0; col < whole.Width(); ++col)
      for (int row = 0; row < whole.Height(); ++row) differ += whole.Pixel(col, row) != update.Pixel(col, row);
    ASSERT_EQ(differ, 0) << "frame " << frame;
  }
}

}  // namespace
}  // namespace dovemarch
