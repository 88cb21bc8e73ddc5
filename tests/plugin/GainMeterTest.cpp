// The gain meter: per timeline span, the output's peak over the input's, with spans cut by block edges
// completed from the next block when it continues exactly.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plugin/GainMeter.h"

namespace dovemarch {
namespace {

// Blocks of a constant input level (sign alternating per frame) whose output is scaled by a gain, the
// mods' work stood in for.
struct Metered {
  GainMeter meter;
  std::vector<GainSpan> published;

  Metered() { meter.Prepare(512); }

  int Block(int position, int n, double in, double gain) {
    std::vector<double> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) left[static_cast<size_t>(i)] = right[static_cast<size_t>(i)] = i % 2 ? -in : in;
    if (!meter.Input(left.data(), right.data(), position, n)) return -1;
    for (double& v : left) v *= gain;
    for (double& v : right) v *= gain;
    const int count = meter.Output(left.data(), right.data(), position, n);
    published.insert(published.end(), meter.Spans(), meter.Spans() + count);
    return count;
  }
};

TEST(GainMeter, PeakRatioInHundredthsOfADecibel) {
  struct Case {
    const char* what;
    double in, gain;
    int16_t centiDb;
  };
  const Case cases[] = {
      {"unity", 0.5, 1.0, 0},
      {"a 6 dB cut", 0.5, 0.5, -602},
      {"a 12 dB boost", 0.1, 4.0, 1204},
      {"a mute reads as the floor", 0.5, 0.0, GainSpan::kFloor},
      {"silent input has no gain", 0.0, 0.5, GainSpan::kNone},
      {"a boost beyond the range is held at the ceiling", 1e-4, 1e7, GainSpan::kCeiling},
  };
  for (const Case& c : cases) {
    Metered m;
    ASSERT_EQ(m.Block(0, 128, c.in, c.gain), 2) << c.what;
    EXPECT_EQ(m.published[0].span, 0) << c.what;
    EXPECT_EQ(m.published[1].span, 1) << c.what;
    EXPECT_EQ(m.published[1].centiDb, c.centiDb) << c.what;
  }
}

TEST(GainMeter, ASpanCutByABlockEdgeIsCompletedByTheNextBlock) {
  // 30 .. 129, then 130 .. 229: spans 0 and 1 complete in the first block, span 2 in the second one
  // with the peaks of both: in 0.8 -> 0.2 then 0.4 -> 0.4 make 0.8 -> 0.4, -6 dB.
  Metered m;
  EXPECT_EQ(m.Block(30, 100, 0.8, 0.25), 2);
  EXPECT_EQ(m.Block(130, 100, 0.4, 1.0), 1);
  ASSERT_EQ(m.published.size(), 3u);
  EXPECT_EQ(m.published[0].span, 0);
  EXPECT_EQ(m.published[0].centiDb, -1204);
  EXPECT_EQ(m.published[2].span, 2);
  EXPECT_EQ(m.published[2].centiDb, -602);
  // A block that does not start where the last one ended measures its first span alone.
  Metered jump;
  jump.Block(30, 100, 0.8, 0.25);
  jump.Block(131, 100, 0.4, 1.0);
  EXPECT_EQ(jump.published[2].span, 2);
  EXPECT_EQ(jump.published[2].centiDb, 0);
}

TEST(GainMeter, ThePeakIsFoundAnywhereInASpanAndNaNsArePassedOver) {
  // One loud sample at each index of a span, on either channel, among quiet ones and a NaN: the
  // span's input peak is that sample's magnitude whatever lane of the vector loop holds it.
  for (int channel = 0; channel < 2; ++channel) {
    for (int at = 0; at < GainSpan::kSpan; ++at) {
      GainMeter meter;
      meter.Prepare(64);
      std::vector<double> in[2] = {std::vector<double>(64, 0.01), std::vector<double>(64, -0.01)};
      in[channel][static_cast<size_t>(at)] = -0.8;
      in[1 - channel][static_cast<size_t>((at + 5) % 64)] = std::nan("");
      ASSERT_TRUE(meter.Input(in[0].data(), in[1].data(), 0, 64));
      const std::vector<double> out(64, 0.4);
      ASSERT_EQ(meter.Output(out.data(), out.data(), 0, 64), 1);
      EXPECT_EQ(meter.Spans()[0].centiDb, -602) << "channel " << channel << " index " << at;
    }
  }
}

TEST(GainMeter, ABlockLongerThanPreparedPublishesNothing) {
  Metered m;
  EXPECT_EQ(m.Block(0, 4096, 0.5, 0.5), -1);
  EXPECT_EQ(m.Block(4096, 512, 0.5, 0.5), 8);
}

}  // namespace
}  // namespace dovemarch
