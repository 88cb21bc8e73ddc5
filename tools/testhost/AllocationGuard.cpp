#include "AllocationGuard.h"

#include <cstdlib>
#include <new>

namespace {
thread_local int tArmed = 0;
thread_local long tCount = 0;

void* Allocate(std::size_t size)
{
   if (tArmed)
      ++tCount;
   return std::malloc(size ? size : 1);
}
} // namespace

namespace testhost {

AllocationGuard::AllocationGuard()
   : mStart(tCount)
{
   ++tArmed;
}

AllocationGuard::~AllocationGuard() { --tArmed; }

long AllocationGuard::Count() const { return tCount - mStart; }

} // namespace testhost

// Replacement allocation functions for the whole test program. They only count; memory comes from
// malloc as usual, so sanitizers still see every block.
void* operator new(std::size_t size)
{
   if (void* p = Allocate(size))
      return p;
   throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
