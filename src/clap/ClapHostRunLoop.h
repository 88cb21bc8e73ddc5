#pragma once
// The host's main-thread run loop as the framework and the editor see it: timers on the host's
// clap.timer-support, descriptor watches on its clap.posix-fd-support. The plug-in forwards the host's
// on_timer and on_fd here. Main thread only.

#include "clap/HostProxy.h"
#include "framework/IHostRunLoop.h"

namespace clap::helpers {

class ClapHostRunLoop : public dovemarch::HostRunLoopRegistry {
public:
  explicit ClapHostRunLoop(const HostProxy& host) noexcept : host_(host) {}
  ~ClapHostRunLoop() override { RemoveAll(); }

protected:
  bool HostRegisterTimer(uint32_t periodMs, uint32_t& id) override;
  void HostUnregisterTimer(uint32_t id) override;
  bool HostRegisterFd(int fd) override;
  void HostUnregisterFd(int fd) override;

private:
  const HostProxy& host_;
};

}  // namespace clap::helpers
