#pragma once
// Counts heap allocations made through operator new on the calling thread while a guard is alive,
// including those the loaded module makes (the program's replacement operators serve the module too).
// Used to show that processing on the audio thread allocates nothing:
//
//   { AllocationGuard guard; plug.Process(call.Get()); EXPECT_EQ(guard.Count(), 0); }
//
// Guards nest; other threads are not counted. Direct malloc calls are not seen.
namespace testhost {

class AllocationGuard
{
public:
   AllocationGuard();
   ~AllocationGuard();
   AllocationGuard(const AllocationGuard&) = delete;
   AllocationGuard& operator=(const AllocationGuard&) = delete;

   // Allocations on this thread since the guard was made.
   long Count() const;

private:
   long mStart;
};

} // namespace testhost
