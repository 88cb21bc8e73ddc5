/*
 * Tests CaptionGrid, which turns a visible stretch of a time axis (samples at a rate) or of a
 * linear amplitude axis shown in decibels into caption lines, each with a position z from 0 to 1
 * and a text, plus texts for the low and high ends. The fixture keeps one grid built on identity
 * bin conversions. Each test calls SetTimeGrid or SetDBGrid and then reads the results through
 * NCaptions, GetGridZ, GetCaption, CaptionLo and CaptionHi. The static TimeStr formatter is tested
 * on its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plugin/CaptionGrid.h"

namespace dovemarch {
namespace {

// One expected caption line: its z and its exact text, compared in index order.
struct ExpectedCaption {
  double z;
  std::string text;
};

// Time and decibel axes never consult the owner's bin conversions; identity bins stand in for them.
struct IdentityBins : IFFTUtils {
  int FFTFreqToIdx(double frequency, double, int) const override { return static_cast<int>(frequency); }
  int FFTIdxToFreq(int index, double, int) const override { return index; }
};

class CaptionGridTest : public ::testing::Test {
 protected:
  IdentityBins owner;
  // Members are initialised in declaration order, so owner exists before grid is built from it.
  CaptionGrid grid{owner};

  // The count is asserted first, which stops the loop on a mismatch before it indexes past
  // expected; z is compared within tolerance, the text exactly, and each failure names its index.
  void ExpectCaptions(const std::vector<ExpectedCaption>& expected, double tolerance) {
    ASSERT_EQ(grid.NCaptions(), static_cast<int>(expected.size()));
    for (int i = 0; i < grid.NCaptions(); ++i) {
      EXPECT_NEAR(grid.GetGridZ(i), expected[static_cast<size_t>(i)].z, tolerance) << "caption " << i;
      EXPECT_STREQ(grid.GetCaption(i), expected[static_cast<size_t>(i)].text.c_str()) << "caption " << i;
    }
  }
};

// Rounding carries into the seconds and minutes: 59.996 becomes "1:00.00". Minutes never roll over
// into hours, so 3600 s prints "60:00". NaN and infinity print as zero, and a negative time gets a
// leading minus. The returned count must equal the text's length.
TEST(TimeStr, FormatsMinutesSecondsAndRoundedHundredths) {
  struct Case {
    double seconds;
    bool hundredths;
    const char* text;
  };
  const Case cases[] = {
      {75.456, true, "1:15.46"}, {75.456, false, "1:15"},  {0.0, true, "0:00.00"},    {0.5, true, "0:00.50"},
      {59.996, true, "1:00.00"}, {599.4, false, "9:59"},   {3600.0, false, "60:00"},  {0.004, true, "0:00.00"},
      {-1.5, true, "-0:01.50"},  {NAN, true, "0:00.00"},   {INFINITY, false, "0:00"},
  };
  for (const Case& c : cases) {
    char text[CaptionGrid::kTextSize];
    const int n = CaptionGrid::TimeStr(c.seconds, c.hundredths, text, false);
    EXPECT_STREQ(text, c.text) << c.seconds;
    EXPECT_EQ(n, static_cast<int>(std::string(c.text).size()));
  }
  char text[CaptionGrid::kTextSize];
  // 1e300 seconds is clamped, so only the length is checked: the text must fit the buffer with its
  // terminator.
  CaptionGrid::TimeStr(1e300, true, text, false);  // clamped, still fits
  EXPECT_LT(std::string(text).size(), static_cast<size_t>(CaptionGrid::kTextSize));
}

// 441000 samples at 44100 Hz are 10 s. The step gives a single line at 5 s, halfway along (z 0.5),
// and whole-second texts without hundredths.
TEST_F(CaptionGridTest, TimeGridOverTenSecondsHasOneLineInTheMiddle) {
  grid.SetTimeGrid(0, 441000, 44100, false);
  EXPECT_STREQ(grid.CaptionLo(), "0:00");
  EXPECT_STREQ(grid.CaptionHi(), "0:10");
  ExpectCaptions({{0.5, "0:05"}}, 1e-6);
}

// At half a second the end texts gain hundredths, and no step fits a line strictly inside the
// range.
TEST_F(CaptionGridTest, TimeGridOverHalfASecondHasNoLineInside) {
  grid.SetTimeGrid(0, 22050, 44100, false);
  EXPECT_STREQ(grid.CaptionLo(), "0:00.00");
  EXPECT_STREQ(grid.CaptionHi(), "0:00.50");
  EXPECT_EQ(grid.NCaptions(), 0);
}

// Over 3 s the step is 0.5 s, so line t lies at z = t / 3: 0.5 s gives 1/6, and 2.5 s gives 5/6.
TEST_F(CaptionGridTest, TimeGridOverThreeSecondsHasHalfSecondLines) {
  grid.SetTimeGrid(0, 132300, 44100, false);
  ExpectCaptions({{1 / 6.0, "0:00.50"}, {2 / 6.0, "0:01.00"}, {3 / 6.0, "0:01.50"}, {4 / 6.0, "0:02.00"},
                  {5 / 6.0, "0:02.50"}},
                 1e-6);
}

TEST_F(CaptionGridTest, TimeGridLinesNearTheEdgesAreUnlabelledOrLeftOut) {
  // 0.85 s .. 3.05 s, step 0.5: 1.0 s lies at z = 0.068 (inside, unlabelled), 3.0 s at 0.977 (left out).
  grid.SetTimeGrid(0.85 * 44100, 3.05 * 44100, 44100, false);
  // z = (t - 0.85) / 2.2, so 1.5 s lies at 0.65 / 2.2 ≈ 0.295.
  ExpectCaptions({{0.15 / 2.2, ""}, {0.65 / 2.2, "0:01.50"}, {1.15 / 2.2, "0:02.00"}, {1.65 / 2.2, "0:02.50"}}, 1e-6);
}

TEST_F(CaptionGridTest, DecibelGridOverFullScale) {
  grid.SetDBGrid(-1.0, 1.0, false);
  EXPECT_STREQ(grid.CaptionLo(), "+0.0");
  EXPECT_STREQ(grid.CaptionHi(), "+0.0");
  const auto z = [](double db) { return std::pow(10.0, db / 20.0) / 2.0; };
  ExpectCaptions({{0.5, "-oo"},
                  {0.5 - z(-3), "-3.0"},
                  {0.5 - z(-6), "-6.0"},
                  {0.5 - z(-9), "-9.0"},
                  {0.5 + z(-3), "-3.0"},
                  {0.5 + z(-6), "-6.0"},
                  {0.5 + z(-9), "-9.0"}},
                 1e-5);
  // These literals are the same positions worked out by hand, e.g. -6 dB gives 0.5 - 0.2506 =
  // 0.249.
  EXPECT_NEAR(grid.GetGridZ(1), 0.146, 0.0005);
  EXPECT_NEAR(grid.GetGridZ(2), 0.249, 0.0005);
  EXPECT_NEAR(grid.GetGridZ(3), 0.323, 0.0005);
  EXPECT_NEAR(grid.GetGridZ(6), 0.677, 0.0005);
}

// Passing true here gives end texts with a " dB" unit. With the range 0..1, z is the amplitude
// itself, so -3 dB lies at 0.708.
TEST_F(CaptionGridTest, DecibelGridFromZeroHasNoZeroLineAndNoLowerHalf) {
  grid.SetDBGrid(0.0, 1.0, true);
  EXPECT_STREQ(grid.CaptionLo(), "-oo dB");
  EXPECT_STREQ(grid.CaptionHi(), "+0.0 dB");
  ASSERT_GT(grid.NCaptions(), 0);
  for (int i = 0; i < grid.NCaptions(); ++i) EXPECT_STRNE(grid.GetCaption(i), "-oo");
  EXPECT_NEAR(grid.GetGridZ(0), std::pow(10.0, -3.0 / 20.0), 1e-5);
  EXPECT_STREQ(grid.GetCaption(0), "-3.0");
}

// |-0.25| is -12.04 dB and 0.5 is -6.02 dB, which are shown rounded to one decimal.
TEST_F(CaptionGridTest, DecibelTextsOfZoomedRange) {
  grid.SetDBGrid(-0.25, 0.5, true);
  EXPECT_STREQ(grid.CaptionLo(), "-12.0 dB");
  EXPECT_STREQ(grid.CaptionHi(), "-6.0 dB");
  // First lower line at least half a dB below -12.04: -15 dB.
  EXPECT_STREQ(grid.GetCaption(1), "-15.0");
}

// 0.95 s .. 3.05 s: 1.0 s lies at z 0.024 and 3.0 s at 0.976, both too near an edge to be kept,
// leaving three lines. Indexes outside 0..2 give an empty text and 0.
TEST_F(CaptionGridTest, OutOfRangeIndexGivesEmptyTextAndZero) {
  grid.SetTimeGrid(0.95 * 44100, 3.05 * 44100, 44100, false);  // lines at 1.5, 2 and 2.5 s
  ASSERT_EQ(grid.NCaptions(), 3);
  for (int i : {-1, 3, 5}) {
    EXPECT_STREQ(grid.GetCaption(i), "");
    EXPECT_EQ(grid.GetGridZ(i), 0.0f);
  }
}

// Equal, reversed or zero-rate ranges draw no lines, but the end texts are still formatted: 44100
// samples at 44100 Hz is "0:01.00". Far or tiny ranges, on either axis, only have to keep the line
// count bounded.
TEST_F(CaptionGridTest, DegenerateAxesKeepLabelsAndDrawNoLines) {
  grid.SetTimeGrid(44100, 44100, 44100, false);
  EXPECT_EQ(grid.NCaptions(), 0);
  EXPECT_STREQ(grid.CaptionLo(), "0:01.00");
  grid.SetTimeGrid(88200, 44100, 44100, false);
  EXPECT_EQ(grid.NCaptions(), 0);
  grid.SetTimeGrid(0, 44100, 0, false);
  EXPECT_EQ(grid.NCaptions(), 0);
  grid.SetTimeGrid(1e12, 1e12 + 1, 44100, false);  // far away, tiny: still bounded
  EXPECT_LE(grid.NCaptions(), 64);
  grid.SetDBGrid(-0.5, -0.5, false);
  EXPECT_EQ(grid.NCaptions(), 0);
  grid.SetDBGrid(0.5, -0.5, false);
  EXPECT_EQ(grid.NCaptions(), 0);
  grid.SetDBGrid(NAN, 1.0, false);
  EXPECT_EQ(grid.NCaptions(), 0);
  grid.SetDBGrid(-1e-300, 1e-300, false);
  EXPECT_LE(grid.NCaptions(), 129);
}

}  // namespace
}  // namespace dovemarch
