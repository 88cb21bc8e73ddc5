/*
 * Moves processed audio from the audio thread to the main thread through a 16-bit mono ring, with
 * the mods' gain spans in a parallel ring. CaptureBlock takes the mutex and runs three steps in
 * order: Continue commits or discards what earlier blocks left, Write converts the new block into
 * the ring as pending, and WriteGains does the same for the spans. Write must follow Continue,
 * because its free space and write index depend on the counts Continue has just set. Collect
 * copies out only the committed part under the same mutex; an atomic hint lets it skip the lock
 * when nothing is committed.
 */
#include "plugin/LoopCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dovemarch {

namespace {

// Positions are 32-bit host sample positions; a block near the end of that range saturates.
int EndOf(int position, int nFrames) {
  // The sum is taken in 64 bits so it cannot overflow: position 2147483000 with 1024 frames yields
  // INT32_MAX instead of wrapping to a negative value.
  return static_cast<int>(std::min<int64_t>(int64_t{position} + nFrames, INT32_MAX));
}

// (left + right)·256 per frame into 16 bits: NaN to 0, saturated, truncated toward zero.
void ToCaptured(const double* left, const double* right, int16_t* out, int n) {
  // i is shared so that the scalar loop finishes the last n mod 8 frames after the SIMD loop, or
  // handles every frame when SSE2 is absent.
  int i = 0;
#if defined(__SSE2__)
  // Eight frames at a time; the int32-to-int16 pack saturates by itself.
  const __m128d scale = _mm_set1_pd(256.0);
  const __m128d lo = _mm_set1_pd(-32768.0);
  const __m128d hi = _mm_set1_pd(32767.0);
  auto four = [&](int at) {
    __m128i half[2];
    for (int h = 0; h < 2; ++h) {
      __m128d a = _mm_mul_pd(_mm_add_pd(_mm_loadu_pd(left + at + 4 * h), _mm_loadu_pd(right + at + 4 * h)), scale);
      __m128d b =
          _mm_mul_pd(_mm_add_pd(_mm_loadu_pd(left + at + 4 * h + 2), _mm_loadu_pd(right + at + 4 * h + 2)), scale);
      // cmpord gives all ones for an ordered lane and zero for NaN, so the AND turns NaN into 0.0
      // before clamping, the same as the scalar path.
      a = _mm_max_pd(_mm_min_pd(_mm_and_pd(a, _mm_cmpord_pd(a, a)), hi), lo);
      b = _mm_max_pd(_mm_min_pd(_mm_and_pd(b, _mm_cmpord_pd(b, b)), hi), lo);
      // cvttpd truncates toward zero into the two low int32 lanes; unpacking a and b joins them
      // into four int32 values.
      half[h] = _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_packs_epi32(half[0], half[1]));
  };
  for (; i + 8 <= n; i += 8) four(i);
#endif
  for (; i < n; ++i) {
    double v = (left[i] + right[i]) * 256.0;
    // Only NaN compares unequal to itself.
    v = v == v ? v : 0.0;
    v = v < -32768.0 ? -32768.0 : v;
    v = v > 32767.0 ? 32767.0 : v;
    // For example, left 0.5 and right 0.25 store 192; left 100 and right 100 give 51200, which is
    // clamped to 32767.
    out[i] = static_cast<int16_t>(static_cast<int32_t>(v));
  }
}

}  // namespace

void LoopCapture::CaptureBlock(const double* left, const double* right, int position, int nFrames,
                               const GainSpan* gains, int nGains) noexcept {
  // An empty block returns before locking, so it neither commits, discards nor moves
  // expectedPosition_.
  if (nFrames <= 0) return;
  std::lock_guard lock(captureMutex_);
  Continue(position, nFrames);
  Write(left, right, position, nFrames);
  if (gains && nGains > 0) WriteGains(gains, nGains);
}

void LoopCapture::Continue(int position, int nFrames) noexcept {
  // expectedPosition_ is where the last block ended. If a block at 1000 with 512 frames gives
  // 1512, a next block at 1515 (jump 3) commits the earlier block, while one at 2048 (jump 536)
  // discards everything.
  const int64_t jump = int64_t{position} - expectedPosition_;
  if (std::llabs(jump) > kContinuityTolerance) {
    readIndex_ = 0;
    committedCount_ = 0;
    pendingCount_ = 0;
    committedEndPosition_ = 0;
    pendingEndPosition_ = 0;
    gainRead_ = 0;
    gainCommitted_ = 0;
    gainPending_ = 0;
    committedHint_.store(0, std::memory_order_release);
  } else if (pendingCount_ > 0) {
    committedCount_ += pendingCount_;
    pendingCount_ = 0;
    gainCommitted_ += gainPending_;
    gainPending_ = 0;
    committedEndPosition_ = pendingEndPosition_;
    pendingEndPosition_ = 0;
    committedHint_.store(committedCount_, std::memory_order_release);
    newAudio_.store(true, std::memory_order_release);
  }
  // This is set after a jump as well, so the next block is measured against the end of this one.
  expectedPosition_ = EndOf(position, nFrames);
}

void LoopCapture::Write(const double* left, const double* right, int position, int nFrames) noexcept {
  // Frames that would be overwritten within this same block are never stored.
  const int kept = std::min(nFrames, kRingSize);
  const int skipped = nFrames - kept;
  // Make room: the oldest unpulled samples give way to the new block.
  const int overflow = committedCount_ + pendingCount_ + kept - kRingSize;
  if (overflow > 0) {
    const int dropCommitted = std::min(overflow, committedCount_);
    readIndex_ = (readIndex_ + dropCommitted) % kRingSize;
    committedCount_ -= dropCommitted;
    const int dropPending = overflow - dropCommitted;
    readIndex_ = (readIndex_ + dropPending) % kRingSize;
    pendingCount_ -= dropPending;
    committedHint_.store(committedCount_, std::memory_order_release);
  }
  const int w = (readIndex_ + committedCount_ + pendingCount_) % kRingSize;
  // The block is split at the ring's end: with w = 16000 and kept 512, 384 samples go to the tail
  // and 128 to index 0.
  const int first = std::min(kept, kRingSize - w);
  ToCaptured(left + skipped, right + skipped, ring_.data() + w, first);
  ToCaptured(left + skipped + first, right + skipped + first, ring_.data(), kept - first);
  pendingCount_ += kept;
  // The end comes from the full nFrames. The kept frames are the newest ones, so it still marks
  // the position just after the last stored sample.
  pendingEndPosition_ = EndOf(position, nFrames);
}

void LoopCapture::WriteGains(const GainSpan* gains, int nGains) noexcept {
  const int kept = std::min(nGains, kGainRingSize);
  gains += nGains - kept;
  // The oldest spans give way, as the oldest samples do.
  const int overflow = gainCommitted_ + gainPending_ + kept - kGainRingSize;
  if (overflow > 0) {
    const int dropCommitted = std::min(overflow, gainCommitted_);
    gainCommitted_ -= dropCommitted;
    gainPending_ -= overflow - dropCommitted;
    // Committed and pending spans lie next to each other from gainRead_, so one advance by the
    // whole overflow drops both.
    gainRead_ = (gainRead_ + overflow) % kGainRingSize;
  }
  const int w = (gainRead_ + gainCommitted_ + gainPending_) % kGainRingSize;
  for (int i = 0; i < kept; ++i) gainRing_[static_cast<size_t>((w + i) % kGainRingSize)] = gains[i];
  gainPending_ += kept;
}

int LoopCapture::Collect(int16_t* destination, int* endPosition, GainSpan* gains, int* nGains) noexcept {
  if (nGains) *nGains = 0;
  // A zero hint skips the lock entirely; the audio thread publishes the hint with release after
  // changing the counts.
  if (committedHint_.load(std::memory_order_acquire) == 0) {
    if (endPosition) *endPosition = 0;
    return 0;
  }
  std::lock_guard lock(captureMutex_);
  const int count = committedCount_;
  const int first = std::min(count, kRingSize - readIndex_);
  std::copy_n(ring_.begin() + readIndex_, first, destination);
  std::copy_n(ring_.begin(), count - first, destination + first);
  if (endPosition) *endPosition = committedEndPosition_;
  committedCount_ = 0;
  committedHint_.store(0, std::memory_order_release);
  readIndex_ = (readIndex_ + count) % kRingSize;
  if (gains && nGains) {
    for (int i = 0; i < gainCommitted_; ++i) gains[i] = gainRing_[static_cast<size_t>((gainRead_ + i) % kGainRingSize)];
    *nGains = gainCommitted_;
  }
  // Committed spans are dropped even when the caller asked for none, so the gain ring stays in
  // step with the samples just taken.
  gainRead_ = (gainRead_ + gainCommitted_) % kGainRingSize;
  gainCommitted_ = 0;
  return count;
}

LoopCapture::Counters LoopCapture::GetCounters() const noexcept {
  // captureMutex_ is mutable, so this const method can lock it.
  std::lock_guard lock(captureMutex_);
  return {readIndex_, committedCount_, pendingCount_, expectedPosition_, committedEndPosition_, pendingEndPosition_};
}

}  // namespace dovemarch
