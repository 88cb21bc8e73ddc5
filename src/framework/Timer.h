#pragma once

// A repeating main-thread timer. On Linux the host drives it: the owner attaches it to the host's run
// loop (IHostRunLoop, which the CLAP binding implements on the host's timer-support). A timer the run
// loop cannot start (a host without timer support) stays idle; its owner then ticks it by hand (Tick)
// from the host's main-thread callback. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

namespace dovemarch {

class IHostRunLoop;

class Timer {
 public:
  using ITimerFunction = std::function<void(Timer&)>;

  static std::unique_ptr<Timer> Create(ITimerFunction func, uint32_t milliseconds);

  Timer(ITimerFunction func, uint32_t milliseconds);
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer();

  // Leaves the run loop and ignores all later ticks; a second Stop does nothing.
  void Stop();
  // Moves the timer onto a run loop (null detaches). Returns true when the run loop now ticks it.
  bool Attach(IHostRunLoop* loop);
  // Runs the callback unless stopped; for owners whose host offers no timer.
  void Tick();

  bool IsStopped() const { return mStopped; }
  bool IsDriven() const { return mLoop != nullptr; }
  uint32_t PeriodMs() const { return mPeriodMs; }

 private:
  ITimerFunction mFunc;
  uint32_t mPeriodMs;
  IHostRunLoop* mLoop = nullptr;
  uint32_t mTimerId = 0;
  bool mStopped = false;
};

}  // namespace dovemarch
