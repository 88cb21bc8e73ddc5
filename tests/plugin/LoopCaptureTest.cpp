/*
 * Tests LoopCapture, which turns stereo blocks into one int16 stream tagged with host positions. A
 * block stays pending until the next block starts within eight samples of its end; it is then
 * committed, and Collect hands it out. Feeder encodes each frame's position in its sample value,
 * so ExpectPositions can check that the collected samples are contiguous and end where Collect
 * says.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "plugin/LoopCapture.h"

namespace dovemarch {
namespace {

constexpr int kRing = LoopCapture::kRingSize;

// Feeds blocks whose left channel carries a ramp that encodes each frame's host position, so the
// captured values tell exactly which frames arrived: captured = (pos % 100) · 2.
struct Feeder {
  LoopCapture capture;
  std::vector<double> left, right;

  void Block(int position, int n) {
    left.assign(static_cast<size_t>(n), 0.0);
    right.assign(static_cast<size_t>(n), 0.0);
    // The int64 sum keeps position + i from overflowing near INT32_MAX. Dividing by 256 makes the
    // captured value exact: position 1234 gives 34·2/256, which is read back as 68.
    for (int i = 0; i < n; ++i) left[static_cast<size_t>(i)] = ((int64_t{position} + i) % 100) * 2.0 / 256.0;
    capture.CaptureBlock(left.data(), right.data(), position, n);
  }

  std::vector<int16_t> Pull(int& end) {
    // The buffer is sized to the whole ring, the most Collect can return, and the resize drops the
    // unused tail.
    std::vector<int16_t> out(kRing, -1);
    const int count = capture.Collect(out.data(), &end);
    out.resize(static_cast<size_t>(count));
    return out;
  }
};

void ExpectPositions(const std::vector<int16_t>& samples, int endPosition) {
  // Sample i stands for position first + i; with 1024 samples ending at 1024, first is 0.
  const int first = endPosition - static_cast<int>(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    ASSERT_EQ(samples[i], ((first + static_cast<int>(i)) % 100) * 2) << "sample " << i;
  }
}

TEST(LoopCapture, ContinuousBlocksAreReleasedWhenTheNextBlockStarts) {
  Feeder f;
  f.Block(0, 512);
  f.Block(512, 512);
  // The second block commits the first, and stays pending itself until the third arrives.
  EXPECT_EQ(f.capture.GetCounters().committedCount, 512);
  f.Block(1024, 512);
  const auto c = f.capture.GetCounters();
  EXPECT_EQ(c.committedCount, 1024);
  EXPECT_EQ(c.pendingCount, 512);
  EXPECT_EQ(c.committedEndPosition, 1024);
  int end = 0;
  const auto samples = f.Pull(end);
  EXPECT_EQ(samples.size(), 1024u);
  EXPECT_EQ(end, 1024);
  ExpectPositions(samples, end);
  // Collect hands each committed sample over once; an empty pull reports end 0.
  EXPECT_EQ(f.Pull(end).size(), 0u);
  EXPECT_EQ(end, 0);
}

TEST(LoopCapture, ContinuityToleranceIsEightSamples) {
  struct Case {
    int gap;
    bool continuous;
  };
  for (const Case& tc : {Case{0, true}, Case{8, true}, Case{-8, true}, Case{9, false}, Case{-9, false},
                         Case{10000, false}}) {
    Feeder f;
    f.Block(0, 512);
    f.Block(512, 512);
    f.Block(1024 + tc.gap, 512);
    const auto c = f.capture.GetCounters();
    EXPECT_EQ(c.committedCount, tc.continuous ? 1024 : 0) << "gap " << tc.gap;
    EXPECT_EQ(c.pendingCount, 512) << "gap " << tc.gap;
    if (!tc.continuous) {
      // A jump drops all committed audio and resets the read index, leaving only the new block
      // pending.
      EXPECT_EQ(c.readIndex, 0);
    }
  }
}

TEST(LoopCapture, NewAudioFlagIsRaisedOncePerCommit) {
  Feeder f;
  f.Block(0, 64);
  EXPECT_FALSE(f.capture.TakeNewAudio());
  f.Block(64, 64);
  EXPECT_TRUE(f.capture.TakeNewAudio());
  EXPECT_FALSE(f.capture.TakeNewAudio());
  f.Block(5000, 64);  // a jump commits nothing
  EXPECT_FALSE(f.capture.TakeNewAudio());
}

TEST(LoopCapture, CapturedValuesAreTruncatedAndSaturated) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double left, right;
    int16_t expected;
  };
  // The captured value is (left + right)·256, truncated towards zero and saturated to int16. For
  // example, 0.75·256 = 192, -1.024 gives -1, 128·256 = 32768 saturates to 32767, and NaN gives 0.
  const Case cases[] = {
      {0.5, 0.25, 192},      {-0.5, -0.25, -192}, {0.001, 0.0, 0},     {-0.004, 0.0, -1},
      {1.0, 1.0, 512},       {127.0, 0.99, 32765}, {127.5, 0.5, 32767}, {100.0, 100.0, 32767}, {-100.0, -100.0, -32768},
      {nan, 0.0, 0},         {inf, 0.0, 32767},   {-inf, 0.0, -32768},
  };
  // Repeated in one long block, so both the eight-frame and the single-frame conversions see each case.
  std::vector<double> left, right;
  std::vector<int16_t> expected;
  for (int repeat = 0; repeat < 3; ++repeat) {
    for (const Case& tc : cases) {
      left.push_back(tc.left);
      right.push_back(tc.right);
      expected.push_back(tc.expected);
    }
  }
  const int n = static_cast<int>(left.size());
  LoopCapture capture;
  const double zero = 0.0;
  capture.CaptureBlock(left.data(), right.data(), 0, n);
  // A one-frame block starting at n commits the long block, so Collect returns all n frames.
  capture.CaptureBlock(&zero, &zero, n, 1);
  std::vector<int16_t> out(kRing);
  int end = 0;
  ASSERT_EQ(capture.Collect(out.data(), &end), n);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(out[static_cast<size_t>(i)], expected[static_cast<size_t>(i)]) << left[static_cast<size_t>(i)] << " + "
                                                                           << right[static_cast<size_t>(i)] << " at " << i;
  }
}

TEST(LoopCapture, EditorFallingBehindGetsTheNewestIntactSamples) {
  Feeder f;
  for (int pos = 0; pos < 20000; pos += 500) f.Block(pos, 500);
  f.Block(20000, 500);  // commits the block ending at 20000; this one stays pending in the ring
  int end = 0;
  const auto samples = f.Pull(end);
  EXPECT_EQ(end, 20000);
  // The pending block occupies 500 slots of the ring; everything else is the newest committed audio.
  EXPECT_EQ(samples.size(), static_cast<size_t>(kRing - 500));
  ExpectPositions(samples, end);
}

TEST(LoopCapture, BlockLongerThanTheRingKeepsItsNewestFrames) {
  Feeder f;
  f.Block(0, 20000);
  f.Block(20000, 16);
  int end = 0;
  const auto samples = f.Pull(end);
  EXPECT_EQ(end, 20000);
  // The pending 16-frame block takes 16 ring slots, so kRing − 16 of the long block's newest
  // frames remain, ending at 20000.
  EXPECT_EQ(samples.size(), static_cast<size_t>(kRing - 16));
  ExpectPositions(samples, end);
}

TEST(LoopCapture, PositionsNearTheEndOfTheTimelineSaturate) {
  Feeder f;
  f.Block(INT32_MAX - 100, 512);
  // 512 frames from INT32_MAX − 100 would end past INT32_MAX, so both end positions stop at
  // INT32_MAX instead of wrapping.
  EXPECT_EQ(f.capture.GetCounters().expectedPosition, INT32_MAX);
  EXPECT_EQ(f.capture.GetCounters().pendingEndPosition, INT32_MAX);
}

}  // namespace
}  // namespace dovemarch
