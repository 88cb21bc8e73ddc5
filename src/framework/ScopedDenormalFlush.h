#pragma once

// Flush-to-zero and denormals-are-zero for the enclosing scope, on the thread that creates it; the
// caller's floating-point control state is restored when it ends. Subnormal samples otherwise cost the
// processor a slow path on every arithmetic step and every float/double conversion that meets them.

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace dovemarch {

class ScopedDenormalFlush {
 public:
#if defined(__x86_64__) || defined(__i386__)
  ScopedDenormalFlush() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFtz | kDaz); }
  ~ScopedDenormalFlush() { _mm_setcsr(saved_); }
#else
  ScopedDenormalFlush() noexcept = default;
#endif
  ScopedDenormalFlush(const ScopedDenormalFlush&) = delete;
  ScopedDenormalFlush& operator=(const ScopedDenormalFlush&) = delete;

#if defined(__x86_64__) || defined(__i386__)
 private:
  static constexpr unsigned kFtz = 0x8000;
  static constexpr unsigned kDaz = 0x0040;
  unsigned saved_;
#endif
};

}  // namespace dovemarch
