#include "plugin/RideKernels.h"

#include "plugin/BezierMath.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PLIMVEX_X86 1
#endif

namespace dovemarch {

namespace {

#if PLIMVEX_X86

namespace sse2 {

struct V {
  __m128d v;
};
constexpr int kWidth = 2;

inline V Set(double x) { return {_mm_set1_pd(x)}; }
inline V Ramp(double first) { return {_mm_add_pd(_mm_set1_pd(first), _mm_set_pd(1.0, 0.0))}; }
inline V Load(const double* p) { return {_mm_loadu_pd(p)}; }
inline void Store(double* p, V a) { _mm_storeu_pd(p, a.v); }
inline V operator+(V a, V b) { return {_mm_add_pd(a.v, b.v)}; }
inline V operator-(V a, V b) { return {_mm_sub_pd(a.v, b.v)}; }
inline V operator*(V a, V b) { return {_mm_mul_pd(a.v, b.v)}; }
inline V operator/(V a, V b) { return {_mm_div_pd(a.v, b.v)}; }
inline V Sqrt(V a) { return {_mm_sqrt_pd(a.v)}; }
inline V Min(V a, V b) { return {_mm_min_pd(a.v, b.v)}; }
inline V Max(V a, V b) { return {_mm_max_pd(a.v, b.v)}; }
inline V SignOf(V a) { return {_mm_and_pd(a.v, _mm_set1_pd(-0.0))}; }
inline V Abs(V a) { return {_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)}; }
inline V Gt(V a, V b) { return {_mm_cmpgt_pd(a.v, b.v)}; }
inline V Lt(V a, V b) { return {_mm_cmplt_pd(a.v, b.v)}; }
inline V Le(V a, V b) { return {_mm_cmple_pd(a.v, b.v)}; }
inline V Eq(V a, V b) { return {_mm_cmpeq_pd(a.v, b.v)}; }
inline V And(V mask, V a) { return {_mm_and_pd(mask.v, a.v)}; }
inline V Xor(V a, V b) { return {_mm_xor_pd(a.v, b.v)}; }
inline V Select(V mask, V a, V b) { return {_mm_or_pd(_mm_and_pd(mask.v, a.v), _mm_andnot_pd(mask.v, b.v))}; }
inline bool Any(V mask) { return _mm_movemask_pd(mask.v) != 0; }
inline unsigned Lanes(V mask) { return static_cast<unsigned>(_mm_movemask_pd(mask.v)); }
using M = V;

// The envelope recursion in plain scalar code: its attack or release choice by comparison.
using S = double;
inline S SSet(double x) { return x; }
inline double SGet(S x) { return x; }
inline S SLoad(const double* p) { return *p; }
inline V Pack(const S* s) { return {_mm_set_pd(s[1], s[0])}; }
// A branch rather than a select: the choice of coefficient is then predicted, not waited for, and
// the recursion's dependency chain is just the subtraction, the product and the sum. (The empty
// statement keeps the compiler from turning the branch back into a select.)
inline S Step(S e, S x, S attack, S release) {
  if (x > e) {
    asm volatile("");
    return (e - x) * attack + x;
  }
  return (e - x) * release + x;
}
inline S FlooredStep(S e, S x, S attack, S release, S floor) {
  const S y = Step(e, x, attack, release);
  return y < floor ? floor : y;
}

#include "plugin/RideKernels.inc"

}  // namespace sse2

// The envelope recursion of the wider builds, kept in a vector register's low lane so it never leaves
// the vector unit; its coefficient chosen by a branch as in the SSE2 build.
namespace lane {
struct S {
  __m128d v;
};
inline S SSet(double x) { return {_mm_set_sd(x)}; }
inline double SGet(S x) { return _mm_cvtsd_f64(x.v); }
inline S SLoad(const double* p) { return {_mm_load_sd(p)}; }
inline S Step(S e, S x, S attack, S release) {
  const __m128d d = _mm_sub_sd(e.v, x.v);
  if (_mm_comilt_sd(e.v, x.v)) {
    asm volatile("");
    return {_mm_add_sd(_mm_mul_sd(d, attack.v), x.v)};
  }
  return {_mm_add_sd(_mm_mul_sd(d, release.v), x.v)};
}
inline S FlooredStep(S e, S x, S attack, S release, S floor) {
  return {_mm_max_sd(Step(e, x, attack, release).v, floor.v)};
}
}  // namespace lane

#pragma GCC push_options
#pragma GCC target("avx2")

namespace avx2 {

struct V {
  __m256d v;
};
constexpr int kWidth = 4;

inline V Set(double x) { return {_mm256_set1_pd(x)}; }
inline V Ramp(double first) { return {_mm256_add_pd(_mm256_set1_pd(first), _mm256_set_pd(3.0, 2.0, 1.0, 0.0))}; }
inline V Load(const double* p) { return {_mm256_loadu_pd(p)}; }
inline void Store(double* p, V a) { _mm256_storeu_pd(p, a.v); }
inline V operator+(V a, V b) { return {_mm256_add_pd(a.v, b.v)}; }
inline V operator-(V a, V b) { return {_mm256_sub_pd(a.v, b.v)}; }
inline V operator*(V a, V b) { return {_mm256_mul_pd(a.v, b.v)}; }
inline V operator/(V a, V b) { return {_mm256_div_pd(a.v, b.v)}; }
inline V Sqrt(V a) { return {_mm256_sqrt_pd(a.v)}; }
inline V Min(V a, V b) { return {_mm256_min_pd(a.v, b.v)}; }
inline V Max(V a, V b) { return {_mm256_max_pd(a.v, b.v)}; }
inline V SignOf(V a) { return {_mm256_and_pd(a.v, _mm256_set1_pd(-0.0))}; }
inline V Abs(V a) { return {_mm256_andnot_pd(_mm256_set1_pd(-0.0), a.v)}; }
inline V Gt(V a, V b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ)}; }
inline V Lt(V a, V b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ)}; }
inline V Le(V a, V b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LE_OQ)}; }
inline V Eq(V a, V b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ)}; }
inline V And(V mask, V a) { return {_mm256_and_pd(mask.v, a.v)}; }
inline V Xor(V a, V b) { return {_mm256_xor_pd(a.v, b.v)}; }
inline V Select(V mask, V a, V b) { return {_mm256_blendv_pd(b.v, a.v, mask.v)}; }
inline bool Any(V mask) { return _mm256_movemask_pd(mask.v) != 0; }
inline unsigned Lanes(V mask) { return static_cast<unsigned>(_mm256_movemask_pd(mask.v)); }
using M = V;

// The envelope recursion in the low lane, as in the SSE2 build.
using namespace lane;
inline V Pack(const S* s) {
  return {_mm256_set_m128d(_mm_unpacklo_pd(s[2].v, s[3].v), _mm_unpacklo_pd(s[0].v, s[1].v))};
}

#include "plugin/RideKernels.inc"

}  // namespace avx2

#pragma GCC pop_options

// Eight lanes where the processor has AVX-512: half the vector instructions per sample, and twice
// the registers, for the same numbers. (GCC 12's AVX-512 headers trip its own maybe-uninitialized
// warning on the undefined pass-through operand of their intrinsics.)
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512vl,avx2")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace avx512 {

struct V {
  __m512d v;
};
constexpr int kWidth = 8;

inline V Set(double x) { return {_mm512_set1_pd(x)}; }
inline V Ramp(double first) {
  return {_mm512_add_pd(_mm512_set1_pd(first), _mm512_set_pd(7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 0.0))};
}
inline V Load(const double* p) { return {_mm512_loadu_pd(p)}; }
inline void Store(double* p, V a) { _mm512_storeu_pd(p, a.v); }
inline V operator+(V a, V b) { return {_mm512_add_pd(a.v, b.v)}; }
inline V operator-(V a, V b) { return {_mm512_sub_pd(a.v, b.v)}; }
inline V operator*(V a, V b) { return {_mm512_mul_pd(a.v, b.v)}; }
inline V operator/(V a, V b) { return {_mm512_div_pd(a.v, b.v)}; }
inline V Sqrt(V a) { return {_mm512_sqrt_pd(a.v)}; }
inline V Min(V a, V b) { return {_mm512_min_pd(a.v, b.v)}; }
inline V Max(V a, V b) { return {_mm512_max_pd(a.v, b.v)}; }
inline V SignOf(V a) { return {_mm512_and_pd(a.v, _mm512_set1_pd(-0.0))}; }
inline V Abs(V a) { return {_mm512_andnot_pd(_mm512_set1_pd(-0.0), a.v)}; }
inline V Xor(V a, V b) { return {_mm512_xor_pd(a.v, b.v)}; }
struct M {
  __mmask8 k;
};
inline M Gt(V a, V b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_GT_OQ)}; }
inline M Lt(V a, V b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_LT_OQ)}; }
inline M Le(V a, V b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_LE_OQ)}; }
inline M Eq(V a, V b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_EQ_OQ)}; }
inline V And(M mask, V a) { return {_mm512_maskz_mov_pd(mask.k, a.v)}; }
inline V Select(M mask, V a, V b) { return {_mm512_mask_blend_pd(mask.k, b.v, a.v)}; }
inline bool Any(M mask) { return mask.k != 0; }
inline unsigned Lanes(M mask) { return mask.k; }

// The envelope recursion in the low lane, as in the SSE2 build.
using namespace lane;
inline V Pack(const S* s) {
  const __m256d low = _mm256_set_m128d(_mm_unpacklo_pd(s[2].v, s[3].v), _mm_unpacklo_pd(s[0].v, s[1].v));
  const __m256d high = _mm256_set_m128d(_mm_unpacklo_pd(s[6].v, s[7].v), _mm_unpacklo_pd(s[4].v, s[5].v));
  return {_mm512_insertf64x4(_mm512_castpd256_pd512(low), high, 1)};
}

#include "plugin/RideKernels.inc"

}  // namespace avx512

#pragma GCC diagnostic pop
#pragma GCC pop_options

const RideKernels kBaseline{"sse2", &sse2::Ride};
const RideKernels kAvx2{"avx2", &avx2::Ride};
// Without limiting the vector work is light and the recursion's chain sets the pace; there the
// 512-bit build measures slower than the AVX2 one (a fifth on the Xeon it was tuned on), so such
// segments take the AVX2 build, whose numbers are the same.
void RideAvx512(const RideSegment& seg, double first, double* left, double* right, int n, RideState& state) {
  seg.mix != 0.0 ? avx512::Ride(seg, first, left, right, n, state) : avx2::Ride(seg, first, left, right, n, state);
}
const RideKernels kAvx512{"avx512", &RideAvx512};

#else  // one lane of plain doubles elsewhere

namespace scalar {

struct V {
  double v;
};
constexpr int kWidth = 1;

inline V Set(double x) { return {x}; }
inline V Ramp(double first) { return {first}; }
inline V Load(const double* p) { return {*p}; }
inline void Store(double* p, V a) { *p = a.v; }
inline V operator+(V a, V b) { return {a.v + b.v}; }
inline V operator-(V a, V b) { return {a.v - b.v}; }
inline V operator*(V a, V b) { return {a.v * b.v}; }
inline V operator/(V a, V b) { return {a.v / b.v}; }
inline V Sqrt(V a) { return {std::sqrt(a.v)}; }
inline V Min(V a, V b) { return {a.v < b.v ? a.v : b.v}; }
inline V Max(V a, V b) { return {a.v > b.v ? a.v : b.v}; }
inline V SignOf(V a) { return {std::signbit(a.v) ? -0.0 : 0.0}; }
inline V Abs(V a) { return {std::fabs(a.v)}; }
inline V Gt(V a, V b) { return {a.v > b.v ? 1.0 : 0.0}; }
inline V Lt(V a, V b) { return {a.v < b.v ? 1.0 : 0.0}; }
inline V Le(V a, V b) { return {a.v <= b.v ? 1.0 : 0.0}; }
inline V Eq(V a, V b) { return {a.v == b.v ? 1.0 : 0.0}; }
inline V And(V mask, V a) { return {mask.v != 0.0 ? a.v : 0.0}; }
inline V Xor(V a, V sign) { return {std::signbit(sign.v) ? -a.v : a.v}; }
inline V Select(V mask, V a, V b) { return {mask.v != 0.0 ? a.v : b.v}; }
inline bool Any(V mask) { return mask.v != 0.0; }
inline unsigned Lanes(V mask) { return mask.v != 0.0 ? 1u : 0u; }
using M = V;

using S = double;
inline S SSet(double x) { return x; }
inline double SGet(S x) { return x; }
inline S SLoad(const double* p) { return *p; }
inline V Pack(const S* s) { return {s[0]}; }
inline S Step(S e, S x, S attack, S release) { return (e - x) * (x > e ? attack : release) + x; }
inline S FlooredStep(S e, S x, S attack, S release, S floor) {
  const S y = Step(e, x, attack, release);
  return y < floor ? floor : y;
}

#include "plugin/RideKernels.inc"

}  // namespace scalar

const RideKernels kBaseline{"scalar", &scalar::Ride};

#endif

}  // namespace

const RideKernels& BaselineRideKernels() { return kBaseline; }

std::vector<const RideKernels*> AllRideKernels() {
  std::vector<const RideKernels*> all;
#if PLIMVEX_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
    all.push_back(&kAvx512);
  if (__builtin_cpu_supports("avx2")) all.push_back(&kAvx2);
#endif
  all.push_back(&kBaseline);
  return all;
}

const RideKernels& BestRideKernels() {
  static const RideKernels& best = *AllRideKernels().front();
  return best;
}

}  // namespace dovemarch
