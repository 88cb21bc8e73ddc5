#pragma once
// The run loop an LV2 UI gets: the host's idle calls (ui:idleInterface) drive the framework's and the
// editor's timers and read the watched descriptors (the editor's X connection), in place of CLAP's
// host timers and descriptor watches. Nothing runs between idle calls and no thread is started.
// Main thread only.

#include <chrono>
#include <cstdint>
#include <map>
#include <set>

#include "framework/IHostRunLoop.h"

namespace dovemarch::lv2 {

class IdleRunLoop : public HostRunLoopRegistry {
 public:
  using Clock = std::chrono::steady_clock;

  ~IdleRunLoop() override { RemoveAll(); }

  // One idle call: every readable descriptor, then every timer that is due at now, at most once each.
  void Idle(Clock::time_point now = Clock::now());
  // Descriptors are looked at once per idle call.
  bool PromptFdCallbacks() const override { return false; }

 protected:
  bool HostRegisterTimer(uint32_t periodMs, uint32_t& id) override;
  void HostUnregisterTimer(uint32_t id) override;
  bool HostRegisterFd(int fd) override;
  void HostUnregisterFd(int fd) override { fds_.erase(fd); }

 private:
  struct Due {
    std::chrono::milliseconds period;
    Clock::time_point next;
  };
  std::map<uint32_t, Due> timers_;
  std::set<int> fds_;
  uint32_t nextId_ = 1;
};

}  // namespace dovemarch::lv2
