#include "plugin/CaptureStore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "plugin/LoopCapture.h"

namespace dovemarch {

namespace {

constexpr int64_t kIntMax = std::numeric_limits<int>::max();
constexpr int64_t kIntMin = std::numeric_limits<int>::min();

int ClampToInt(int64_t v) { return static_cast<int>(std::clamp(v, kIntMin, kIntMax)); }

}  // namespace

ELoopChange DetectLoop(LoopState& loop, int blockStart, int pos, int lastPos, double samplesPerBeat) {
  if (pos < lastPos) {
    int64_t start = blockStart;
    int64_t end = lastPos;
    const int64_t len = end - start;
    if (std::isfinite(samplesPerBeat) && samplesPerBeat > 0.0) {
      const double beats = static_cast<double>(len) / samplesPerBeat;
      if (beats < 1e9) {
        const double nb = static_cast<double>(static_cast<int>(beats + 0.5));
        // A loop shorter than a quarter beat is not snapped to nothing.
        if (nb >= 1.0 && std::fabs(beats - nb) < CaptureStore::kBeatSnap) {
          const int64_t adj = static_cast<int64_t>(samplesPerBeat * nb - static_cast<double>(len)) / 2;
          start -= adj;
          end += adj;
        }
      }
    }
    loop.loopStart = ClampToInt(std::max<int64_t>(start, 0));
    loop.loopEnd = ClampToInt(end);
    return ELoopChange::Detected;
  }
  if (static_cast<int64_t>(pos) > static_cast<int64_t>(loop.loopEnd) + CaptureStore::kLoopClearMargin) {
    loop.loopStart = 0;
    loop.loopEnd = 0;
    return ELoopChange::Cleared;
  }
  return ELoopChange::None;
}

CaptureStore::CaptureStore(int maxClusters)
    : samples_(kClusterSize),
      maxClusters_(std::max(maxClusters, kMinClusters)),
      scratch_(static_cast<size_t>(LoopCapture::kRingSize), 0) {}

int64_t CaptureStore::MemoryBytes() const {
  return int64_t{samples_.NClusters()} * kClusterSize * static_cast<int64_t>(sizeof(int16_t));
}

bool CaptureStore::Collect(LoopCapture& capture, double samplesPerBeat) {
  capture.TakeNewAudio();
  int endPosition = 0;
  const int n = capture.Collect(scratch_.data(), &endPosition);
  if (n <= 0) return false;
  File(scratch_.data(), n, endPosition, samplesPerBeat);
  return true;
}

void CaptureStore::File(const int16_t* samples, int n, int endPosition, double samplesPerBeat) {
  if (!samples || n <= 0) return;
  const int pos = std::max(endPosition, 0);
  const int m = std::min(n, pos);
  const int blockStart = pos - m;
  if (m > 0) {
    MakeRoom(blockStart / kClusterSize, (pos - 1) / kClusterSize, pos);
    // The newest m samples end at pos; older ones of a delivery that reaches back past 0 are dropped.
    samples_.Write(blockStart, samples + (n - m), m);
  }
  DetectLoop(loop_, blockStart, pos, lastPos_, samplesPerBeat);
  lastPos_ = pos;
  lastRunStart_ = blockStart;
  maxEnd_ = std::max(maxEnd_, pos);
  Record(Change::Kind::Filed, blockStart, pos);
}

void CaptureStore::MakeRoom(int firstSlot, int lastSlot, int pos) {
  int missing = 0;
  for (int slot = firstSlot; slot <= lastSlot; ++slot) missing += samples_.HasCluster(slot) ? 0 : 1;
  const int posSlot = pos / kClusterSize;
  while (missing > 0 && samples_.NClusters() + missing > maxClusters_) {
    // The furthest cluster from the play position is the first or the last one held, never one the
    // run itself is about to use; on a tie the earlier part of the timeline goes.
    auto usable = [&](int slot) { return slot >= 0 && (slot < firstSlot || slot > lastSlot); };
    const int first = samples_.NextCluster(0);
    const int last = samples_.LastCluster();
    int victim = -1;
    if (usable(first) && usable(last)) {
      victim = std::abs(last - posSlot) > std::abs(posSlot - first) ? last : first;
    } else if (usable(first)) {
      victim = first;
    } else if (usable(last)) {
      victim = last;
    } else {
      return;
    }
    samples_.Drop(victim);
    const int64_t start = int64_t{victim} * kClusterSize;
    Record(Change::Kind::Dropped, ClampToInt(start), ClampToInt(start + kClusterSize));
  }
}

void CaptureStore::Clear() {
  samples_.Clear();
  ++epoch_;
}

void CaptureStore::Record(Change::Kind kind, int first, int last) {
  changes_[changeCount_ % kChangeLogSize] = Change{kind, first, last};
  ++changeCount_;
}

}  // namespace dovemarch
