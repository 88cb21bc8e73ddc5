#pragma once
// Everything an instance has captured, filed by host timeline position: the 16-bit samples the
// pictures are made from, the gain the mods applied per span (GainSpan), the play position of the
// latest delivery and the detected host loop. It
// belongs to the plug-in instance, so closing the editor loses nothing and a reopened editor shows the
// whole capture again.
//
// Main thread only, no lock: the framework's 20 ms timer pulls the capture ring into it whether or not
// an editor is open (the audio thread only ever sees the ring), and the open view pulls once more
// before each frame and reads it. The view learns what changed through a short change log (Change)
// instead of callbacks, so the store never holds a pointer to a view that may be closing.
//
// Bounded: at most maxClusters clusters of kClusterSize samples (128 KiB each, with 2 KiB of gains
// beside). When a run needs a new cluster and the store is full, the cluster furthest from the run's
// end (the play position) is freed first, so the audio around where the host plays stays and the far
// past goes.

#include <array>
#include <cstdint>
#include <vector>

#include "plugin/ClusteredContainer.h"
#include "plugin/GainSpan.h"

namespace dovemarch {

class LoopCapture;

// The detected host loop in host samples; loopEnd 0 means no loop.
struct LoopState {
  int loopStart = 0;
  int loopEnd = 0;
};

enum class ELoopChange { None, Detected, Cleared };

// Applies one delivery ending at pos (its first sample at blockStart) after the previous delivery
// ended at lastPos. A jump back detects a loop from blockStart to lastPos, snapped to a whole number
// of beats (at least one) when within kBeatSnap beats of it; playback more than kLoopClearMargin
// samples past the loop clears it. samplesPerBeat that is not positive and finite disables snapping.
ELoopChange DetectLoop(LoopState& loop, int blockStart, int pos, int lastPos, double samplesPerBeat);

class CaptureStore {
public:
  static constexpr int kClusterSize = 65536;
  static constexpr int kGainsPerCluster = kClusterSize / GainSpan::kSpan;
  // 20 minutes of timeline at 48 kHz: 879 clusters, about 115 MB.
  static constexpr int kDefaultMaxClusters = 879;
  // A run spans at most two clusters; a smaller bound could not hold one.
  static constexpr int kMinClusters = 2;
  static constexpr int kChangeLogSize = 64;
  static constexpr int kLoopClearMargin = 1024;
  static constexpr double kBeatSnap = 0.25;

  // A stretch [first, last) of the timeline whose samples changed: a filed run (its last is the play
  // position) or a cluster freed to keep the bound (now empty).
  struct Change {
    enum class Kind { Filed, Dropped };
    Kind kind = Kind::Filed;
    int first = 0;
    int last = 0;
  };

  explicit CaptureStore(int maxClusters = kDefaultMaxClusters);
  CaptureStore(const CaptureStore&) = delete;
  CaptureStore& operator=(const CaptureStore&) = delete;

  // Pulls the capture's committed samples and files them. True when anything arrived.
  bool Collect(LoopCapture& capture, double samplesPerBeat);
  // Files n samples ending just before endPosition (the newest ones when the run would reach back
  // past 0) and the run's nGains gain spans, then detects loops and records the run in the change log.
  void File(const int16_t* samples, int n, int endPosition, double samplesPerBeat, const GainSpan* gains = nullptr,
            int nGains = 0);
  // Frees every sample (the reset's clear-all). The play position and the loop stay.
  void Clear();

  const ClusteredContainer<int16_t>& Samples() const { return samples_; }
  // The gain applied over the span holding position, in hundredths of a dB, or GainSpan::kNone.
  int16_t GainAt(int position) const;
  // The lowest gain known over positions [first, last), or GainSpan::kNone.
  int16_t LowestGain(int first, int last) const;
  int MaxClusters() const { return maxClusters_; }
  // Bytes held by sample and gain clusters.
  int64_t MemoryBytes() const;

  // The end of the latest run (the play position) and its start.
  int LastPos() const { return lastPos_; }
  int LastRunStart() const { return lastRunStart_; }
  // The furthest end of any run so far.
  int MaxEnd() const { return maxEnd_; }
  const LoopState& Loop() const { return loop_; }
  bool HasAudio() const { return samples_.NClusters() > 0; }

  // Change log. Changes are numbered from 0; the newest kChangeLogSize are kept. Epoch changes on
  // Clear: a reader that saw another epoch, or fell more than kChangeLogSize behind, starts over from
  // the whole store.
  uint64_t ChangeCount() const { return changeCount_; }
  uint64_t Epoch() const { return epoch_; }
  const Change& ChangeAt(uint64_t index) const { return changes_[index % kChangeLogSize]; }
  bool ChangeKept(uint64_t index) const { return index < changeCount_ && changeCount_ - index <= kChangeLogSize; }

private:
  // Frees the furthest clusters until a run ending at pos, touching clusters firstSlot .. lastSlot,
  // finds room for those it still lacks.
  void MakeRoom(int firstSlot, int lastSlot, int pos);
  void Record(Change::Kind kind, int first, int last);

  ClusteredContainer<int16_t> samples_;
  // One value per GainSpan::kSpan samples, in clusters beside the sample clusters of the same slot.
  ClusteredContainer<int16_t> gains_;
  const int maxClusters_;
  int lastPos_ = 0;
  int lastRunStart_ = 0;
  int maxEnd_ = 0;
  LoopState loop_;
  std::array<Change, kChangeLogSize> changes_{};
  uint64_t changeCount_ = 0;
  uint64_t epoch_ = 0;
  std::vector<int16_t> scratch_;
  std::vector<GainSpan> gainScratch_;
};

}  // namespace dovemarch
