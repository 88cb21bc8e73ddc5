/*
 * Timer holds its callback and period and hands a tick lambda capturing this to the run loop it is
 * attached to. Stop detaches it and sets a flag that blocks later attaches and ticks. The
 * destructor calls Stop, so the run loop is asked to stop the timer before the timer goes away.
 */
#include "framework/Timer.h"

#include "framework/IHostRunLoop.h"

namespace dovemarch {

std::unique_ptr<Timer> Timer::Create(ITimerFunction func, uint32_t milliseconds) {
  return std::make_unique<Timer>(std::move(func), milliseconds);
}

Timer::Timer(ITimerFunction func, uint32_t milliseconds) : mFunc(std::move(func)), mPeriodMs(milliseconds) {}

Timer::~Timer() { Stop(); }

void Timer::Stop() {
  Attach(nullptr);
  mStopped = true;
}

// Any earlier run-loop timer is stopped first, so the timer holds at most one run-loop timer id.
bool Timer::Attach(IHostRunLoop* loop) {
  if (mLoop) {
    mLoop->StopTimer(mTimerId);
    mLoop = nullptr;
    mTimerId = 0;
  }
  if (!loop || mStopped) return false;
  uint32_t id = 0;
  // On failure mLoop stays null, and the timer is left for its owner to tick by hand.
  if (!loop->StartTimer(mPeriodMs, [this] { Tick(); }, id)) return false;
  mLoop = loop;
  mTimerId = id;
  return true;
}

void Timer::Tick() {
  if (!mStopped && mFunc) mFunc(*this);
}

}  // namespace dovemarch
