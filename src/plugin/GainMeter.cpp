#include "plugin/GainMeter.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif


namespace dovemarch {

namespace {

// Calls f(chunk, offset, length, span) for the block's pieces that lie in one timeline span each.
template <typename F>
void ForEachSpan(int position, int nFrames, F f) {
  int offset = 0;
  for (int chunk = 0; offset < nFrames; ++chunk) {
    const int64_t pos = int64_t{position} + offset;
    const int64_t span = pos / GainSpan::kSpan;
    const int length = static_cast<int>(std::min<int64_t>(nFrames - offset, (span + 1) * GainSpan::kSpan - pos));
    f(chunk, offset, length, static_cast<int>(span));
    offset += length;
  }
}

// The larger magnitude of both channels; a NaN sample is passed over (maxpd keeps its second operand
// when the first is NaN, as the scalar comparison keeps the running peak). Runs twice per block inside
// mods, so it is kept near a cycle per frame: four independent accumulators, so the loop waits on
// loads rather than on maxpd's latency, and AVX2 where the processor has it.
double PeakTail(const double* left, const double* right, int i, int n, double p) {
  for (; i < n; ++i) {
    const double a = std::fabs(left[i]);
    const double b = std::fabs(right[i]);
    p = a > p ? a : p;
    p = b > p ? b : p;
  }
  return p;
}

#if defined(__x86_64__)
float PeakSse2(const double* left, const double* right, int n) {
  const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
  __m128d a0 = _mm_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    a0 = _mm_max_pd(_mm_and_pd(_mm_loadu_pd(left + i), absMask), a0);
    a1 = _mm_max_pd(_mm_and_pd(_mm_loadu_pd(left + i + 2), absMask), a1);
    a2 = _mm_max_pd(_mm_and_pd(_mm_loadu_pd(right + i), absMask), a2);
    a3 = _mm_max_pd(_mm_and_pd(_mm_loadu_pd(right + i + 2), absMask), a3);
  }
  const __m128d m = _mm_max_pd(_mm_max_pd(a0, a1), _mm_max_pd(a2, a3));
  const double p = std::max(_mm_cvtsd_f64(m), _mm_cvtsd_f64(_mm_unpackhi_pd(m, m)));
  return static_cast<float>(PeakTail(left, right, i, n, p));
}

__attribute__((target("avx2"))) float PeakAvx2(const double* left, const double* right, int n) {
  const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
  __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    a0 = _mm256_max_pd(_mm256_and_pd(_mm256_loadu_pd(left + i), absMask), a0);
    a1 = _mm256_max_pd(_mm256_and_pd(_mm256_loadu_pd(left + i + 4), absMask), a1);
    a2 = _mm256_max_pd(_mm256_and_pd(_mm256_loadu_pd(right + i), absMask), a2);
    a3 = _mm256_max_pd(_mm256_and_pd(_mm256_loadu_pd(right + i + 4), absMask), a3);
  }
  const __m256d m4 = _mm256_max_pd(_mm256_max_pd(a0, a1), _mm256_max_pd(a2, a3));
  const __m128d m = _mm_max_pd(_mm256_castpd256_pd128(m4), _mm256_extractf128_pd(m4, 1));
  const double p = std::max(_mm_cvtsd_f64(m), _mm_cvtsd_f64(_mm_unpackhi_pd(m, m)));
  return static_cast<float>(PeakTail(left, right, i, n, p));
}

using PeakFn = float (*)(const double*, const double*, int);
// Chosen while the module loads: the processor's features must be read before the first query.
const PeakFn Peak = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? PeakAvx2 : PeakSse2;
}();
#else
float Peak(const double* left, const double* right, int n) {
  return static_cast<float>(PeakTail(left, right, 0, n, 0.0));
}
#endif

int16_t CentiDb(float in, float out) {
  if (!(in >= GainMeter::kSilence)) return GainSpan::kNone;
  if (!(out > 0.f)) return GainSpan::kFloor;
  const double db = 2000.0 * std::log10(static_cast<double>(out) / static_cast<double>(in));
  return static_cast<int16_t>(std::lround(std::clamp<double>(db, GainSpan::kFloor, GainSpan::kCeiling)));
}

}  // namespace

void GainMeter::Prepare(int maxFrames) {
  // A block of n frames meets at most n / kSpan + 2 spans.
  const size_t chunks = static_cast<size_t>(std::max(maxFrames, 0) / kSpan + 2);
  inPeaks_.assign(chunks, 0.f);
  spans_.assign(chunks, GainSpan{});
  measured_ = 0;
  carrySpan_ = -1;
}

bool GainMeter::Input(const double* left, const double* right, int position, int nFrames) noexcept {
  measured_ = 0;
  if (nFrames <= 0 || static_cast<size_t>(nFrames / kSpan + 2) > inPeaks_.size()) return false;
  ForEachSpan(position, nFrames, [&](int chunk, int offset, int length, int) {
    inPeaks_[static_cast<size_t>(chunk)] = Peak(left + offset, right + offset, length);
    measured_ = chunk + 1;
  });
  return true;
}

int GainMeter::Output(const double* left, const double* right, int position, int nFrames) noexcept {
  const bool continues = carrySpan_ >= 0 && position == carryEnd_;
  const int carried = carrySpan_;
  carrySpan_ = -1;
  if (measured_ == 0) return 0;
  int count = 0;
  const int64_t end = int64_t{position} + nFrames;
  ForEachSpan(position, nFrames, [&](int chunk, int offset, int length, int span) {
    float in = inPeaks_[static_cast<size_t>(chunk)];
    float out = Peak(left + offset, right + offset, length);
    if (chunk == 0 && continues && span == carried) {
      in = std::max(in, carryIn_);
      out = std::max(out, carryOut_);
    }
    if ((int64_t{position} + offset + length) % kSpan == 0) {
      spans_[static_cast<size_t>(count++)] = GainSpan{span, CentiDb(in, out)};
    } else if (end < INT32_MAX) {
      // Only the block's last piece can stop inside its span: it waits for the next block.
      carrySpan_ = span;
      carryEnd_ = static_cast<int>(end);
      carryIn_ = in;
      carryOut_ = out;
    }
  });
  return count;
}

}  // namespace dovemarch
