/*
 * Plays a host's main loop for tests: the registry's Host* overrides record repeating timers and
 * file descriptors, and RunFor polls those descriptors, passing ready ones to OnFd and due timers
 * to OnTimer, until time runs out or stop() says so. Setting refuseTimers or refuseFds makes
 * registration fail, and the counters count only successful registrations.
 */
#pragma once
// The host's main loop in miniature: repeating timers and descriptor watches served by poll(), run
// for a while by the test.

#include "framework/IHostRunLoop.h"

#include <poll.h>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

namespace plimvex::test {

class PollRunLoop : public dovemarch::HostRunLoopRegistry {
public:
  using Clock = std::chrono::steady_clock;

  ~PollRunLoop() override { RemoveAll(); }

  bool refuseTimers = false;
  bool refuseFds = false;
  int registeredTimers = 0, registeredFds = 0;

  // Serves timers and descriptors until the time is up or until stop() returns true.
  void RunFor(int ms, const std::function<bool()>& stop = {})
  {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      if (stop && stop())
        return;
      auto next = end;
      for (auto& [id, t] : mHostTimers)
        next = std::min(next, t.due);
      // Waits until the earliest timer or the end, never below zero, and poll is capped at 10 ms
      // so stop() is checked often: with a timer due in 55 ms, poll still returns after 10 ms.
      const int wait = static_cast<int>(
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count()));
      std::vector<pollfd> fds;
      for (int fd : mHostFds)
        fds.push_back({fd, POLLIN, 0});
      poll(fds.data(), fds.size(), std::min(wait, 10));
      for (auto& p : fds)
        if (p.revents != 0)
          OnFd(p.fd);
      const auto now = Clock::now();
      // Due ids are gathered first because OnTimer may unregister timers mid-loop; find then skips
      // any already removed.
      std::vector<uint32_t> due;
      for (auto& [id, t] : mHostTimers)
        if (t.due <= now)
          due.push_back(id);
      for (uint32_t id : due) {
        auto it = mHostTimers.find(id);
        if (it == mHostTimers.end())
          continue;
        // The next due time counts from now, so a late timer fires once rather than catching up.
        it->second.due = now + std::chrono::milliseconds(it->second.period);
        OnTimer(id);
      }
    }
  }

protected:
  bool HostRegisterTimer(uint32_t periodMs, uint32_t& id) override
  {
    if (refuseTimers)
      return false;
    // Ids start at 1 and are never reused.
    id = ++mNextId;
    mHostTimers[id] = {periodMs, Clock::now() + std::chrono::milliseconds(periodMs)};
    ++registeredTimers;
    return true;
  }
  void HostUnregisterTimer(uint32_t id) override { mHostTimers.erase(id); }
  bool HostRegisterFd(int fd) override
  {
    if (refuseFds)
      return false;
    mHostFds.push_back(fd);
    ++registeredFds;
    return true;
  }
  void HostUnregisterFd(int fd) override { std::erase(mHostFds, fd); }

private:
  struct HostTimer {
    uint32_t period;
    Clock::time_point due;
  };
  uint32_t mNextId = 0;
  std::map<uint32_t, HostTimer> mHostTimers;
  std::vector<int> mHostFds;
};

} // namespace plimvex::test
