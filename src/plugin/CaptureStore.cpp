/*
 * Files captured audio by host timeline position into two sparse containers, one for samples and
 * one for per-span gains, whose slots share an index. It also tracks the play position and the
 * host loop. Collect pulls a delivery and hands it to File, which calls MakeRoom to stay under
 * maxClusters_, writes the samples, keeps only gains beside held sample clusters, runs DetectLoop
 * and logs the run. Filed runs and dropped clusters go into a ring of Change entries that readers
 * poll by count; Clear bumps the epoch instead of emptying it.
 */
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

// Saturates 64-bit timeline arithmetic into int range, so an end near INT_MAX, such as a cluster's
// end or a snapped loop end, clamps instead of wrapping.
int ClampToInt(int64_t v) { return static_cast<int>(std::clamp(v, kIntMin, kIntMax)); }

}  // namespace

ELoopChange DetectLoop(LoopState& loop, int blockStart, int pos, int lastPos, double samplesPerBeat) {
  if (pos < lastPos) {
    int64_t start = blockStart;
    int64_t end = lastPos;
    const int64_t len = end - start;
    if (std::isfinite(samplesPerBeat) && samplesPerBeat > 0.0) {
      const double beats = static_cast<double>(len) / samplesPerBeat;
      // Guards the cast to int below: a huge beat count from a tiny samplesPerBeat skips snapping.
      if (beats < 1e9) {
        const double nb = static_cast<double>(static_cast<int>(beats + 0.5));
        // A loop shorter than a quarter beat is not snapped to nothing.
        if (nb >= 1.0 && std::fabs(beats - nb) < CaptureStore::kBeatSnap) {
          // The difference is split over both ends. With samplesPerBeat 24000 and len 47000, beats
          // is 1.958, nb is 2 and adj is 500, so the loop grows by 500 at each end to 48000
          // samples.
          const int64_t adj = static_cast<int64_t>(samplesPerBeat * nb - static_cast<double>(len)) / 2;
          start -= adj;
          end += adj;
        }
      }
    }
    // Snapping can push start below 0; it is held at 0, which can leave the loop short of the
    // whole beats.
    loop.loopStart = ClampToInt(std::max<int64_t>(start, 0));
    loop.loopEnd = ClampToInt(end);
    return ELoopChange::Detected;
  }
  // Widened so a loopEnd near INT_MAX plus the margin cannot overflow. With no loop set (loopEnd
  // 0), any pos past the margin also returns Cleared.
  if (static_cast<int64_t>(pos) > static_cast<int64_t>(loop.loopEnd) + CaptureStore::kLoopClearMargin) {
    loop.loopStart = 0;
    loop.loopEnd = 0;
    return ELoopChange::Cleared;
  }
  return ELoopChange::None;
}

CaptureStore::CaptureStore(int maxClusters)
    : samples_(kClusterSize),
      gains_(kGainsPerCluster, GainSpan::kNone),
      maxClusters_(std::max(maxClusters, kMinClusters)),
      scratch_(static_cast<size_t>(LoopCapture::kRingSize), 0),
      gainScratch_(static_cast<size_t>(LoopCapture::kGainRingSize)) {}

int64_t CaptureStore::MemoryBytes() const {
  return (int64_t{samples_.NClusters()} * kClusterSize + int64_t{gains_.NClusters()} * kGainsPerCluster) *
         static_cast<int64_t>(sizeof(int16_t));
}

int16_t CaptureStore::GainAt(int position) const {
  int remaining = 0;
  // Gains are stored one per span, so the span index is the position inside the gains container.
  const int16_t* g = gains_.GetCluster(position / GainSpan::kSpan, remaining);
  return g ? *g : GainSpan::kNone;
}

int16_t CaptureStore::LowestGain(int first, int last) const {
  int16_t lowest = GainSpan::kNone;
  if (first < 0 || last <= first) return lowest;
  bool known = false;
  int span = first / GainSpan::kSpan;
  // Spans touched by [first, last): for example, first 0 and last 200 give spans 0..3, so end is
  // 4.
  const int end = (last - 1) / GainSpan::kSpan + 1;
  while (span < end) {
    int remaining = 0;
    const int16_t* g = gains_.GetCluster(span, remaining);
    if (!g) {
      // span / kGainsPerCluster is the gains slot; the scan jumps to the first span of the next
      // slot that holds a cluster.
      const int next = gains_.NextCluster(span / kGainsPerCluster + 1);
      if (next < 0) break;
      span = next * kGainsPerCluster;
      continue;
    }
    const int n = std::min(remaining, end - span);
    for (int i = 0; i < n; ++i) {
      if (g[i] != GainSpan::kNone && (!known || g[i] < lowest)) {
        lowest = g[i];
        known = true;
      }
    }
    span += n;
  }
  return lowest;
}

bool CaptureStore::Collect(LoopCapture& capture, double samplesPerBeat) {
  capture.TakeNewAudio();
  int endPosition = 0;
  int nGains = 0;
  const int n = capture.Collect(scratch_.data(), &endPosition, gainScratch_.data(), &nGains);
  if (n <= 0) return false;
  File(scratch_.data(), n, endPosition, samplesPerBeat, gainScratch_.data(), nGains);
  return true;
}

void CaptureStore::File(const int16_t* samples, int n, int endPosition, double samplesPerBeat, const GainSpan* gains,
                        int nGains) {
  if (!samples || n <= 0) return;
  const int pos = std::max(endPosition, 0);
  // For example, n 512 ending at 300 keeps m = 300, so blockStart is 0 and the last 300 samples
  // are written.
  const int m = std::min(n, pos);
  const int blockStart = pos - m;
  if (m > 0) {
    MakeRoom(blockStart / kClusterSize, (pos - 1) / kClusterSize, pos);
    // The newest m samples end at pos; older ones of a delivery that reaches back past 0 are dropped.
    samples_.Write(blockStart, samples + (n - m), m);
  }
  // A gain is kept only beside samples the store holds.
  for (int i = 0; gains && i < nGains; ++i) {
    // A gain's slot is found this way because the sample and gain clusters of one slot cover the
    // same timeline; gains for clusters that were dropped or never written are discarded.
    if (gains[i].span < 0 || !samples_.HasCluster(gains[i].span / kGainsPerCluster)) continue;
    int remaining = 0;
    if (int16_t* g = gains_.GetCluster(gains[i].span, remaining, true)) *g = gains[i].centiDb;
  }
  // Runs even when nothing was written: pos 0 after a later lastPos still counts as a jump back.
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
  // Drop lowers NClusters on each pass, so the loop ends once the run's missing clusters fit;
  // missing itself stays fixed.
  while (missing > 0 && samples_.NClusters() + missing > maxClusters_) {
    // The furthest cluster from the play position is the first or the last one held, never one the
    // run itself is about to use; on a tie the earlier part of the timeline goes.
    auto usable = [&](int slot) { return slot >= 0 && (slot < firstSlot || slot > lastSlot); };
    const int first = samples_.NextCluster(0);
    const int last = samples_.LastCluster();
    int victim = -1;
    if (usable(first) && usable(last)) {
      // On equal distances the first held cluster is dropped.
      victim = std::abs(last - posSlot) > std::abs(posSlot - first) ? last : first;
    } else if (usable(first)) {
      victim = first;
    } else if (usable(last)) {
      victim = last;
    } else {
      // Every held cluster lies inside this run, so none can be freed.
      return;
    }
    samples_.Drop(victim);
    gains_.Drop(victim);
    const int64_t start = int64_t{victim} * kClusterSize;
    Record(Change::Kind::Dropped, ClampToInt(start), ClampToInt(start + kClusterSize));
  }
}

void CaptureStore::Clear() {
  samples_.Clear();
  gains_.Clear();
  // The change log is left as it is; readers see the new epoch and reload the whole store.
  ++epoch_;
}

void CaptureStore::Record(Change::Kind kind, int first, int last) {
  // Index count modulo kChangeLogSize overwrites the oldest entry once 64 are logged; ChangeKept
  // tells readers which indices survive.
  changes_[changeCount_ % kChangeLogSize] = Change{kind, first, last};
  ++changeCount_;
}

}  // namespace dovemarch
