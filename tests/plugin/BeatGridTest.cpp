// The host's beat grid on the timeline: from a transport, the subdivision for a zoom, snapping; and
// the SeqLock that carries it from the audio thread.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "framework/SeqLock.h"
#include "plugin/BeatGrid.h"

namespace {

using dovemarch::BeatGrid;
using dovemarch::TimeSnap;

TEST(BeatGrid, FromTheTransport) {
  // 120 BPM at 48 kHz: 24000 samples a quarter. At sample 96000 the host is at beat 5.5 of a 4/4 bar
  // that began at beat 4, so that bar began 36000 samples earlier.
  const BeatGrid g = BeatGrid::FromTransport(true, 120.0, 48000.0, 96000.0, 5.5, 4.0, 4, 4);
  ASSERT_TRUE(g.Valid());
  EXPECT_DOUBLE_EQ(g.samplesPerQuarter, 24000.0);
  EXPECT_DOUBLE_EQ(g.barOrigin, 60000.0);
  EXPECT_DOUBLE_EQ(g.quartersPerBar, 4.0);
  EXPECT_DOUBLE_EQ(g.quartersPerBeat, 1.0);
  // 6/8: bars of three quarters, beats of an eighth.
  const BeatGrid s = BeatGrid::FromTransport(true, 90.0, 44100.0, 0.0, 0.0, 0.0, 6, 8);
  EXPECT_DOUBLE_EQ(s.quartersPerBar, 3.0);
  EXPECT_DOUBLE_EQ(s.quartersPerBeat, 0.5);
  // Without the beat timeline bars count from sample 0; without a tempo nothing is valid.
  EXPECT_DOUBLE_EQ(BeatGrid::FromTransport(true, 120.0, 48000.0, 96000.0, -1.0, -1.0, 4, 4).barOrigin, 0.0);
  EXPECT_FALSE(BeatGrid::FromTransport(false, 120.0, 48000.0, 0.0, 0.0, 0.0, 4, 4).Valid());
  EXPECT_FALSE(BeatGrid::FromTransport(true, 0.0, 48000.0, 0.0, 0.0, 0.0, 4, 4).Valid());
  EXPECT_FALSE(BeatGrid::FromTransport(true, NAN, 48000.0, 0.0, 0.0, 0.0, 4, 4).Valid());
  EXPECT_FALSE(BeatGrid::FromTransport(true, 120.0, 0.0, 0.0, 0.0, 0.0, 4, 4).Valid());
  // A nonsense meter keeps 4/4.
  EXPECT_DOUBLE_EQ(BeatGrid::FromTransport(true, 120.0, 48000.0, 0.0, 0.0, 0.0, 0, 4).quartersPerBar, 4.0);
}

TEST(BeatGrid, TheFinestSubdivisionWideEnough) {
  const BeatGrid g = BeatGrid::FromTransport(true, 120.0, 48000.0, 0.0, 0.0, 0.0, 4, 4);
  struct Case {
    double minSpacing;
    double quarters;
    const char* name;
  };
  for (const Case& c : {Case{1000.0, 0.25, "1/16"}, Case{6000.0, 0.25, "1/16"}, Case{6001.0, 0.5, "1/8"},
                        Case{20000.0, 1.0, "beat"}, Case{50000.0, 4.0, "bar"}, Case{1e9, 4.0, "bar"}}) {
    const double step = g.Step(c.minSpacing);
    EXPECT_DOUBLE_EQ(step, c.quarters * 24000.0) << c.minSpacing;
    EXPECT_STREQ(g.StepName(step), c.name) << c.minSpacing;
  }
  // 6/8: the beat is the eighth, so after it comes the sixteenth.
  const BeatGrid s = BeatGrid::FromTransport(true, 120.0, 48000.0, 0.0, 0.0, 0.0, 6, 8);
  EXPECT_DOUBLE_EQ(s.Step(20000.0), 3.0 * 24000.0);
  EXPECT_DOUBLE_EQ(s.Step(12000.0), 0.5 * 24000.0);
  EXPECT_STREQ(s.StepName(s.Step(12000.0)), "beat");
  EXPECT_DOUBLE_EQ(BeatGrid{}.Step(1.0), 0.0);
}

TEST(BeatGrid, SnapsToTheNearestLine) {
  const BeatGrid g = BeatGrid::FromTransport(true, 120.0, 48000.0, 96000.0, 5.5, 4.0, 4, 4);  // origin 60000
  EXPECT_EQ(g.Snap(6000.0, 60000 + 2999), 60000);
  EXPECT_EQ(g.Snap(6000.0, 60000 + 3001), 66000);
  EXPECT_EQ(g.Snap(6000.0, 60000 - 3001), 54000);
  EXPECT_EQ(g.Snap(24000.0, 1000), 12000);  // lines before the origin too
  EXPECT_EQ(g.Snap(24000.0, INT64_C(5000000000)), INT32_MAX);
  EXPECT_EQ(g.Snap(0.0, 12345), 12345);
  const TimeSnap off;
  EXPECT_FALSE(off.Active());
  EXPECT_EQ(off.Snap(12345), 12345);
  const TimeSnap on{g, 6000.0};
  EXPECT_EQ(on.Snap(64000), 66000);
}

TEST(SeqLock, TheReaderSeesWholeValuesOnly) {
  struct Four {
    double a, b, c, d;
  };
  dovemarch::SeqLock<Four> lock;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 1; i <= 200000; ++i) {
      const double v = i;
      lock.Store({v, v, v, v});
    }
    done = true;
  });
  int reads = 0;
  double last = 0.0;
  while (!done || reads == 0) {
    const Four f = lock.Load();
    ASSERT_EQ(f.a, f.b);
    ASSERT_EQ(f.a, f.c);
    ASSERT_EQ(f.a, f.d);
    ASSERT_GE(f.a, last);
    last = f.a;
    ++reads;
  }
  writer.join();
  EXPECT_EQ(lock.Load().a, 200000.0);
}

}  // namespace
