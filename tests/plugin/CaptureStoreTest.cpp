// The instance's capture store: filing runs, loop detection, the change log the view reads, and the
// memory bound with its drop order.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "plugin/CaptureStore.h"

namespace dovemarch {
namespace {

// Slot arithmetic follows the store's own cluster size.
constexpr int kCluster = CaptureStore::kClusterSize;

// n copies of v, used as a run of constant samples.
std::vector<int16_t> Samples(int n, int16_t v) { return std::vector<int16_t>(static_cast<size_t>(n), v); }

// Fills cluster slot with a short run ending inside it.
void Touch(CaptureStore& s, int slot, int16_t v = 7) {
  const auto r = Samples(512, v);
  // The third argument is the position just past the run's end, so this run covers slot * kCluster
  // + 512 up to slot * kCluster + 1024.
  s.File(r.data(), 512, slot * kCluster + 1024, 0.0);
}

// Ascending list of held cluster slots, walked with NextCluster until it returns -1.
std::vector<int> Slots(const CaptureStore& s) {
  std::vector<int> out;
  for (int i = s.Samples().NextCluster(0); i >= 0; i = s.Samples().NextCluster(i + 1)) out.push_back(i);
  return out;
}

TEST(CaptureStore, FilesRunsAtTheirPositionsAndLogsThem) {
  CaptureStore s;
  const auto r = Samples(2450, 200);
  // A run of 2450 samples ending at 302450 starts at 300000, the start that LastRunStart and the
  // logged change report.
  s.File(r.data(), 2450, 302450, 22050.0);
  int remaining = 0;
  const int16_t* p = s.Samples().GetCluster(300000, remaining);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 200);
  EXPECT_EQ(p[2449], 200);
  // The sample just past the run reads 0 because a new cluster starts out zeroed.
  EXPECT_EQ(p[2450], 0);
  EXPECT_EQ(s.LastPos(), 302450);
  EXPECT_EQ(s.LastRunStart(), 300000);
  EXPECT_EQ(s.MaxEnd(), 302450);
  ASSERT_EQ(s.ChangeCount(), 1u);
  EXPECT_EQ(s.ChangeAt(0).kind, CaptureStore::Change::Kind::Filed);
  EXPECT_EQ(s.ChangeAt(0).first, 300000);
  EXPECT_EQ(s.ChangeAt(0).last, 302450);
  // A run reaching back past 0 keeps its newest samples.
  std::vector<int16_t> ramp(100);
  for (int i = 0; i < 100; ++i) ramp[static_cast<size_t>(i)] = static_cast<int16_t>(i);
  // This run would start at -60. The 60 oldest samples are dropped, so position 0 holds ramp value
  // 60 and position 39 holds 99.
  s.File(ramp.data(), 100, 40, 0.0);
  p = s.Samples().GetCluster(0, remaining);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 60);
  EXPECT_EQ(p[39], 99);
}

TEST(CaptureStore, DetectsTheLoopAndKeepsItThroughAClear) {
  CaptureStore s;
  const auto r = Samples(512, 100);
  s.File(r.data(), 512, 400000, 22050.0);
  // The second run ends far before the first one did; the store reads this jump back as a loop,
  // with the bounds asserted below.
  s.File(r.data(), 512, 176400 + 512, 22050.0);
  EXPECT_EQ(s.Loop().loopStart, 177950);
  EXPECT_EQ(s.Loop().loopEnd, 398450);
  const uint64_t epoch = s.Epoch();
  // Clear drops the audio and memory and moves the epoch on, but the loop and LastPos (the second
  // run's end, 176400 + 512 = 176912) survive it.
  s.Clear();
  EXPECT_FALSE(s.HasAudio());
  EXPECT_EQ(s.MemoryBytes(), 0);
  EXPECT_NE(s.Epoch(), epoch);
  EXPECT_EQ(s.Loop().loopEnd, 398450);
  EXPECT_EQ(s.LastPos(), 176912);
  // A run ending beyond the loop's end clears the loop.
  s.File(r.data(), 512, 398450 + 1025, 22050.0);
  EXPECT_EQ(s.Loop().loopEnd, 0);
}

TEST(CaptureStore, TheChangeLogKeepsTheNewestEntries) {
  CaptureStore s;
  const auto r = Samples(64, 1);
  // kChangeLogSize + 10 filings push the first ten entries out; entry 10 is the eleventh run,
  // which ends at 64 * 11.
  for (int i = 0; i < CaptureStore::kChangeLogSize + 10; ++i) s.File(r.data(), 64, 64 * (i + 1), 0.0);
  EXPECT_FALSE(s.ChangeKept(9));
  EXPECT_TRUE(s.ChangeKept(10));
  EXPECT_EQ(s.ChangeAt(10).last, 64 * 11);
  // ChangeCount is one past the newest entry, so it is never kept.
  EXPECT_FALSE(s.ChangeKept(s.ChangeCount()));
}

TEST(CaptureStore, TheDefaultBoundIsTwentyMinutesAt48kHz) {
  CaptureStore s;
  // 20 minutes at 48 kHz is 57,600,000 samples; the two bounds below check that 879 is the fewest
  // clusters that hold them.
  EXPECT_EQ(s.MaxClusters(), 879);
  EXPECT_GE(int64_t{s.MaxClusters()} * kCluster, int64_t{20} * 60 * 48000);
  EXPECT_LT(int64_t{s.MaxClusters() - 1} * kCluster, int64_t{20} * 60 * 48000);
  // A bound of 0 is raised to kMinClusters.
  EXPECT_EQ(CaptureStore(0).MaxClusters(), CaptureStore::kMinClusters);
}

TEST(CaptureStore, ClustersFurthestFromThePlayPositionGoFirst) {
  struct Case {
    const char* what;
    std::vector<int> held;  // filled in this order, the last one is where the play position was
    int next;               // the slot the new run lands in
    std::vector<int> after;
  };
  // Distance is measured from the slot the new run lands in. In the tie case, slots 2 and 6 both
  // lie two away from 4, so the lower slot, 2, goes.
  const Case cases[] = {
      {"playing on past the end drops the start", {0, 1, 2, 3}, 4, {1, 2, 3, 4}},
      {"a jump back to the start drops the end", {2, 3, 4, 5}, 0, {0, 2, 3, 4}},
      {"playing in the middle drops the far end", {0, 1, 2, 20}, 3, {0, 1, 2, 3}},
      {"a jump near the end drops the start", {0, 1, 2, 20}, 19, {1, 2, 19, 20}},
      {"on a tie the earlier part goes", {2, 3, 5, 6}, 4, {3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    // A bound of four clusters, so the fifth slot forces exactly one drop.
    CaptureStore s(4);
    for (const int slot : c.held) Touch(s, slot);
    ASSERT_EQ(Slots(s), c.held) << c.what;
    const uint64_t before = s.ChangeCount();
    Touch(s, c.next);
    EXPECT_EQ(Slots(s), c.after) << c.what;
    EXPECT_EQ(s.Samples().NClusters(), 4) << c.what;
    // Two bytes per int16 sample for each held cluster.
    EXPECT_EQ(s.MemoryBytes(), 4 * kCluster * 2) << c.what;
    // The freed cluster is logged before the run, as a stretch now empty.
    ASSERT_EQ(s.ChangeCount(), before + 2) << c.what;
    const CaptureStore::Change& dropped = s.ChangeAt(before);
    EXPECT_EQ(dropped.kind, CaptureStore::Change::Kind::Dropped) << c.what;
    // The dropped entry spans exactly one cluster.
    EXPECT_EQ(dropped.last - dropped.first, kCluster) << c.what;
    EXPECT_FALSE(s.Samples().HasCluster(dropped.first / kCluster)) << c.what;
  }
}

TEST(CaptureStore, ARunAcrossTwoNewClustersMakesRoomForBoth) {
  CaptureStore s(2);
  Touch(s, 0);
  Touch(s, 1);
  // 1024 samples across the boundary of slots 4 and 5.
  const auto r = Samples(1024, 9);
  // This run starts at 5 * kCluster - 512, so it needs slots 4 and 5, and both held slots 0 and 1
  // are dropped to make room.
  s.File(r.data(), 1024, 5 * kCluster + 512, 0.0);
  EXPECT_EQ(Slots(s), (std::vector<int>{4, 5}));
  int remaining = 0;
  // The first and last samples of the run both land.
  EXPECT_EQ(*s.Samples().GetCluster(5 * kCluster - 512, remaining), 9);
  EXPECT_EQ(*s.Samples().GetCluster(5 * kCluster + 511, remaining), 9);
}

}  // namespace
}  // namespace dovemarch
