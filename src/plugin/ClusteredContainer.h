#pragma once

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace dovemarch {

// Sparse array of samples indexed by host sample position. Storage exists only for clusters that were
// written, so a long timeline with a short loop costs only the clusters the loop touches: two bytes per
// stored 16-bit sample plus at most one cluster of slack at each end of a run. The plug-in instance's
// capture store owns them and uses them on the main thread only; they take no lock.
template <typename T>
class ClusteredContainer {
 public:
  // A new cluster reads as fill everywhere until written.
  explicit ClusteredContainer(int clusterSize, T fillValue = T())
      : clusterSize(std::max(clusterSize, 1)), fill(fillValue) {}

  ClusteredContainer(const ClusteredContainer&) = delete;
  ClusteredContainer& operator=(const ClusteredContainer&) = delete;

  int ClusterSize() const { return clusterSize; }

  // The sample at position, with remaining = how many samples can be read or written from there up to
  // the end of its cluster. Without create a position whose cluster does not exist gives null and
  // remaining -1; with create the cluster is made (zeroed). Negative positions have no storage, and a
  // failed allocation leaves the store as it was: both give null and -1.
  T* GetCluster(int position, int& remaining, bool create) {
    remaining = -1;
    if (position < 0) return nullptr;
    const int slot = position / clusterSize;
    const int offset = position - slot * clusterSize;
    if (slot >= NSlots() || !clusters[static_cast<size_t>(slot)]) {
      if (!create || !Create(slot)) return nullptr;
    }
    remaining = clusterSize - offset;
    return clusters[static_cast<size_t>(slot)].get() + offset;
  }

  const T* GetCluster(int position, int& remaining) const {
    remaining = -1;
    if (position < 0) return nullptr;
    const int slot = position / clusterSize;
    if (slot >= NSlots() || !clusters[static_cast<size_t>(slot)]) return nullptr;
    const int offset = position - slot * clusterSize;
    remaining = clusterSize - offset;
    return clusters[static_cast<size_t>(slot)].get() + offset;
  }

  // Copies n samples to positions position .. position + n - 1, cluster by cluster. False (with the
  // samples written so far kept) when a position is negative or storage cannot be made.
  bool Write(int position, const T* samples, int n) {
    while (n > 0) {
      int remaining = 0;
      T* dst = GetCluster(position, remaining, true);
      if (!dst) return false;
      const int count = std::min(remaining, n);
      std::copy(samples, samples + count, dst);
      samples += count;
      n -= count;
      if (n > 0 && position > kMaxPosition - count) return false;
      position += count;
    }
    return true;
  }

  int NSlots() const { return static_cast<int>(clusters.size()); }
  bool HasCluster(int slot) const {
    return slot >= 0 && slot < NSlots() && clusters[static_cast<size_t>(slot)] != nullptr;
  }
  // The first slot from slot on that holds a cluster, or -1.
  int NextCluster(int slot) const {
    for (int i = std::max(slot, 0); i < NSlots(); ++i) {
      if (clusters[static_cast<size_t>(i)]) return i;
    }
    return -1;
  }
  // The last slot that holds a cluster, or -1.
  int LastCluster() const {
    for (int i = NSlots() - 1; i >= 0; --i) {
      if (clusters[static_cast<size_t>(i)]) return i;
    }
    return -1;
  }
  int NClusters() const { return nClusters; }

  // Frees the cluster of one slot; the slot stays (empty). False when it held none.
  bool Drop(int slot) {
    if (!HasCluster(slot)) return false;
    clusters[static_cast<size_t>(slot)].reset();
    --nClusters;
    return true;
  }

  // Frees every cluster and removes every slot.
  void Clear() {
    clusters.clear();
    clusters.shrink_to_fit();
    nClusters = 0;
  }

 private:
  static constexpr int kMaxPosition = 0x7fffffff;

  bool Create(int slot) {
    std::unique_ptr<T[]> cluster(new (std::nothrow) T[static_cast<size_t>(clusterSize)]());
    if (!cluster) return false;
    if (fill != T()) std::fill(cluster.get(), cluster.get() + clusterSize, fill);
    if (slot >= NSlots()) {
      try {
        clusters.resize(static_cast<size_t>(slot) + 1);
      } catch (...) {
        return false;
      }
    }
    clusters[static_cast<size_t>(slot)] = std::move(cluster);
    ++nClusters;
    return true;
  }

  const int clusterSize;
  const T fill;
  int nClusters = 0;
  std::vector<std::unique_ptr<T[]>> clusters;
};

}  // namespace dovemarch
