#pragma once
// The ring through which processed audio travels from the audio thread to the editor, summed to one
// channel and reduced to 16 bits (512 = full scale), keyed by host timeline position.
//
// Writer: the audio thread (CaptureBlock). Reader: the editor on the main thread (Collect,
// TakeNewAudio). The counters and the ring are guarded by captureMutex, held on the audio thread once
// per block for the bounded work of one commit and one block's copy (at most kRingSize samples), and
// on the main thread for one copy of at most kRingSize samples; nothing allocates under it. "New audio" is an
// atomic flag instead of a call into the editor, so the audio thread never touches a view the main
// thread may be destroying.
//
// A block's samples stay pending until the next block starts within kContinuityTolerance samples of
// where it ended; only then are they committed and visible to Collect. A jump discards what the editor
// has not pulled. The gain the mods applied (GainSpan values, from GainMeter) rides along in a second
// ring under the same mutex and the same pending/commit/discard rule, so it always arrives with the
// samples it belongs to.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "plugin/GainSpan.h"

namespace dovemarch {

class LoopCapture {
public:
  static constexpr int kRingSize = 16384;
  static constexpr int kContinuityTolerance = 8;
  // Twice the spans of a full sample ring: room for blocks that end inside a span.
  static constexpr int kGainRingSize = 2 * kRingSize / GainSpan::kSpan;

  // Counters, for the editor's bookkeeping and for tests; read under the mutex.
  struct Counters {
    int readIndex = 0;
    int committedCount = 0;
    int pendingCount = 0;
    int expectedPosition = 0;
    int committedEndPosition = 0;
    int pendingEndPosition = 0;
  };

  LoopCapture() = default;
  LoopCapture(const LoopCapture&) = delete;
  LoopCapture& operator=(const LoopCapture&) = delete;

  // Audio thread, once per block after its audio is final. First commits the previous block when this
  // one continues it, or discards everything unpulled after a jump (position is 0 or above); then
  // stores (left + right)·256 of each frame, saturated to 16 bits (a NaN sum stores 0), as pending.
  // Of a block longer than the ring only its newest kRingSize frames are kept. gains are the block's
  // nGains measured spans (the newest kGainRingSize kept).
  void CaptureBlock(const double* left, const double* right, int position, int nFrames,
                    const GainSpan* gains = nullptr, int nGains = 0) noexcept;

  // Main thread: moves the committed samples (at most kRingSize, the newest ones, oldest first) into
  // destination, which has room for kRingSize samples. endPosition receives the host position just
  // after the last one (0 when nothing was ready). Returns the count. With gains (room for
  // kGainRingSize), also moves the committed gain spans there and their count to nGains.
  int Collect(int16_t* destination, int* endPosition, GainSpan* gains = nullptr, int* nGains = nullptr) noexcept;

  // Main thread: true once after each commit of new samples; the view polls it every frame.
  bool TakeNewAudio() noexcept { return newAudio_.exchange(false, std::memory_order_acq_rel); }
  bool HasNewAudio() const noexcept { return newAudio_.load(std::memory_order_acquire); }

  Counters GetCounters() const noexcept;

  std::recursive_mutex& CaptureMutex() noexcept { return captureMutex_; }

private:
  void Continue(int position, int nFrames) noexcept;
  void Write(const double* left, const double* right, int position, int nFrames) noexcept;
  void WriteGains(const GainSpan* gains, int nGains) noexcept;

  // Guarded by captureMutex_. Invariant: committedCount + pendingCount <= kRingSize, and the next
  // sample is written at (readIndex + committedCount + pendingCount) mod kRingSize.
  int readIndex_ = 0;
  int committedCount_ = 0;
  int pendingCount_ = 0;
  int committedEndPosition_ = 0;
  int pendingEndPosition_ = 0;
  std::array<int16_t, kRingSize> ring_{};
  // The same for the gain spans, guarded by captureMutex_; committed and discarded with the samples.
  int gainRead_ = 0;
  int gainCommitted_ = 0;
  int gainPending_ = 0;
  std::array<GainSpan, kGainRingSize> gainRing_{};
  int expectedPosition_ = 0;
  // Lock-free count of committed samples for Collect's early return; a stale zero only delays a pull.
  std::atomic<int> committedHint_{0};
  std::atomic<bool> newAudio_{false};
  mutable std::recursive_mutex captureMutex_;
};

}  // namespace dovemarch
