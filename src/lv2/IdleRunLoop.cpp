#include "lv2/IdleRunLoop.h"

#include <poll.h>

#include <vector>

namespace dovemarch::lv2 {

bool IdleRunLoop::HostRegisterTimer(uint32_t periodMs, uint32_t& id) {
  id = nextId_++;
  const std::chrono::milliseconds period{periodMs > 0 ? periodMs : 1};
  timers_[id] = Due{period, Clock::now() + period};
  return true;
}

void IdleRunLoop::HostUnregisterTimer(uint32_t id) { timers_.erase(id); }

bool IdleRunLoop::HostRegisterFd(int fd) {
  if (fd < 0) return false;
  fds_.insert(fd);
  return true;
}

void IdleRunLoop::Idle(Clock::time_point now) {
  // Callbacks may add or remove timers and watches: work from copies and look each one up again.
  std::vector<pollfd> polls;
  for (int fd : fds_) polls.push_back(pollfd{fd, POLLIN, 0});
  if (!polls.empty() && ::poll(polls.data(), polls.size(), 0) > 0) {
    for (const pollfd& p : polls)
      if (p.revents != 0 && fds_.count(p.fd)) OnFd(p.fd);
  }
  std::vector<uint32_t> due;
  for (auto& [id, timer] : timers_) {
    if (now < timer.next) continue;
    due.push_back(id);
    // A late idle call does not make up for missed ticks.
    timer.next += timer.period;
    if (timer.next <= now) timer.next = now + timer.period;
  }
  for (uint32_t id : due)
    if (timers_.count(id)) OnTimer(id);
}

}  // namespace dovemarch::lv2
