/*
 * Forwards the registry's timer and descriptor hooks to the host through HostProxy, watching each
 * descriptor for reading and errors.
 */
#include "clap/ClapHostRunLoop.h"

namespace clap::helpers {

bool ClapHostRunLoop::HostRegisterTimer(uint32_t periodMs, uint32_t& id) {
  clap_id hostId = CLAP_INVALID_ID;
  if (!host_.timerSupportRegister(periodMs, &hostId)) return false;
  // id changes only when the host accepts the timer.
  id = hostId;
  return true;
}

void ClapHostRunLoop::HostUnregisterTimer(uint32_t id) { host_.timerSupportUnregister(id); }

bool ClapHostRunLoop::HostRegisterFd(int fd) {
  return host_.posixFdSupportRegister(fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR);
}

void ClapHostRunLoop::HostUnregisterFd(int fd) { host_.posixFdSupportUnregister(fd); }

}  // namespace clap::helpers
