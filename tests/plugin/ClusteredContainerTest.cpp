/*
 * Tests ClusteredContainer<int16_t>, a sparse store along a sample timeline that is cut into
 * fixed-size clusters, each allocated on demand. NSlots counts entries in the slot table, which
 * grows up to the highest touched slot; NClusters counts the clusters actually allocated.
 * GetCluster returns a pointer to a position together with the count left to its cluster's end,
 * creating the cluster only when asked. Write splits a run across clusters, and Clear empties both
 * the table and the clusters.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "plugin/ClusteredContainer.h"

namespace dovemarch {
namespace {

// Position 200000 falls in slot 3, since 3 * 65536 = 196608.
constexpr int kCluster = 65536;

TEST(ClusteredContainer, WritingOneSampleCreatesOnlyItsCluster) {
  ClusteredContainer<int16_t> store(kCluster);
  int remaining = 0;
  // Creating slot 3 grows the slot table to four entries but allocates only that one cluster;
  // remaining is 262144 - 200000 = 62144.
  int16_t* p = store.GetCluster(200000, remaining, true);
  ASSERT_NE(p, nullptr);
  *p = 1234;
  EXPECT_EQ(remaining, 4 * kCluster - 200000);
  EXPECT_EQ(store.NSlots(), 4);
  EXPECT_EQ(store.NClusters(), 1);
  for (int slot = 0; slot < 3; ++slot) EXPECT_FALSE(store.HasCluster(slot));
  EXPECT_TRUE(store.HasCluster(3));
  EXPECT_EQ(store.NextCluster(0), 3);
  EXPECT_EQ(store.NextCluster(4), -1);

  // A read of an absent cluster gives null and a remaining of -1.
  EXPECT_EQ(store.GetCluster(0, remaining, false), nullptr);
  EXPECT_EQ(remaining, -1);
  EXPECT_EQ(store.NSlots(), 4);  // a read never creates
}

TEST(ClusteredContainer, RemainingCountsToTheEndOfTheCluster) {
  ClusteredContainer<int16_t> store(kCluster);
  struct Case {
    int position;
    int remaining;
  };
  // 131072 is the first sample of slot 2, so the whole cluster remains; 65535 is the last sample
  // of slot 0, so 1 remains.
  for (const Case c : {Case{0, 65536}, Case{1, 65535}, Case{131071, 1}, Case{131072, 65536}, Case{65535, 1}}) {
    int remaining = 0;
    ASSERT_NE(store.GetCluster(c.position, remaining, true), nullptr);
    EXPECT_EQ(remaining, c.remaining) << c.position;
    // Through a const reference the read-only overload is used, which takes no create flag.
    const ClusteredContainer<int16_t>& reader = store;
    ASSERT_NE(reader.GetCluster(c.position, remaining), nullptr);
    EXPECT_EQ(remaining, c.remaining) << c.position;
  }
}

TEST(ClusteredContainer, NewClusterReadsZeroExceptWhereWritten) {
  ClusteredContainer<int16_t> store(kCluster);
  const std::vector<int16_t> run = {5, -6, 7};
  ASSERT_TRUE(store.Write(kCluster + 100, run.data(), 3));
  int remaining = 0;
  const int16_t* cluster = store.GetCluster(kCluster, remaining, false);
  ASSERT_NE(cluster, nullptr);
  ASSERT_EQ(remaining, kCluster);
  for (int i = 0; i < kCluster; ++i) {
    const int16_t expected = (i >= 100 && i < 103) ? run[static_cast<size_t>(i - 100)] : 0;
    ASSERT_EQ(cluster[i], expected) << i;
  }
}

TEST(ClusteredContainer, RunsAreSplitAcrossClusters) {
  // With clusters of 8, positions 5..24 touch clusters 0 to 3 (24 / 8 = 3).
  ClusteredContainer<int16_t> store(8);
  std::vector<int16_t> run(20);
  for (size_t i = 0; i < run.size(); ++i) run[i] = static_cast<int16_t>(i + 1);
  ASSERT_TRUE(store.Write(5, run.data(), 20));  // positions 5..24: clusters 0..3
  EXPECT_EQ(store.NClusters(), 4);
  for (int pos = 0; pos < 32; ++pos) {
    int remaining = 0;
    const int16_t* p = store.GetCluster(pos, remaining, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(remaining, 8 - pos % 8);
    // run[i] = i + 1 lands at position 5 + i, so position pos holds pos - 4.
    EXPECT_EQ(*p, (pos >= 5 && pos < 25) ? pos - 4 : 0) << pos;
  }
}

TEST(ClusteredContainer, CostIsTwoBytesPerSampleWithinOneClusterOfSlack) {
  ClusteredContainer<int16_t> store(kCluster);
  std::vector<int16_t> block(512, 1);
  // Slots before the start are never allocated, so they cost nothing.
  const int start = 10 * kCluster + 1000;  // a loop far into the timeline
  const int samples = 3 * kCluster;
  for (int pos = start; pos < start + samples; pos += 512) ASSERT_TRUE(store.Write(pos, block.data(), 512));
  // Starting mid-cluster, 3 * kCluster samples touch clusters 10 to 13: four clusters, which is
  // exactly the upper bound of the samples plus one cluster.
  const int64_t bytes = int64_t{store.NClusters()} * kCluster * static_cast<int64_t>(sizeof(int16_t));
  EXPECT_GE(bytes, int64_t{samples} * 2);
  EXPECT_LE(bytes, int64_t{samples} * 2 + kCluster * 2);
}

TEST(ClusteredContainer, ClearFreesEverything) {
  ClusteredContainer<int16_t> store(kCluster);
  int remaining = 0;
  store.GetCluster(300000, remaining, true);
  // Clear drops the slot table as well, not just the clusters.
  store.Clear();
  EXPECT_EQ(store.NSlots(), 0);
  EXPECT_EQ(store.NClusters(), 0);
  EXPECT_EQ(store.GetCluster(300000, remaining, false), nullptr);
}

TEST(ClusteredContainer, NegativeAndExtremePositionsAreRefusedOrBounded) {
  ClusteredContainer<int16_t> store(kCluster);
  int remaining = 0;
  EXPECT_EQ(store.GetCluster(-1, remaining, true), nullptr);
  EXPECT_EQ(remaining, -1);
  EXPECT_EQ(store.GetCluster(INT_MIN, remaining, true), nullptr);
  EXPECT_EQ(store.NSlots(), 0);
  const int16_t v[4] = {1, 2, 3, 4};
  // The whole run is refused, including positions 0 and 1, and no cluster is allocated.
  EXPECT_FALSE(store.Write(-2, v, 4));
  EXPECT_EQ(store.NClusters(), 0);

  // The last positions an int can name: the run stops at the end of the timeline instead of wrapping.
  EXPECT_FALSE(store.Write(INT_MAX - 1, v, 4));
  ASSERT_NE(store.GetCluster(INT_MAX, remaining, false), nullptr);
  // INT_MAX % 65536 is 65535, so one sample remains.
  EXPECT_EQ(remaining, kCluster - (INT_MAX % kCluster));
  EXPECT_EQ(store.NClusters(), 1);

  ClusteredContainer<int16_t> tiny(0);  // a cluster size below 1 becomes 1
  EXPECT_EQ(tiny.ClusterSize(), 1);
}

}  // namespace
}  // namespace dovemarch
