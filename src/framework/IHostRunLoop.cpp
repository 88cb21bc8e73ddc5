/*
 * Keeps host registrations and stored callbacks paired: an entry is stored only after its Host*
 * hook accepts it, and an unregister hook runs only when an entry was actually erased. Dispatch
 * looks the id or descriptor up and runs a copy of its callback.
 */
#include "framework/IHostRunLoop.h"

#include <utility>

namespace dovemarch {

bool HostRunLoopRegistry::StartTimer(uint32_t periodMs, std::function<void()> onTick, uint32_t& id)
{
  if (!onTick)
    return false;
  uint32_t hostId = 0;
  // The host hook chooses the id; if it returns one still in use, the new callback replaces the
  // stored one.
  if (!HostRegisterTimer(periodMs, hostId))
    return false;
  mTimers[hostId] = std::move(onTick);
  id = hostId;
  return true;
}

void HostRunLoopRegistry::StopTimer(uint32_t id)
{
  if (mTimers.erase(id) > 0)
    HostUnregisterTimer(id);
}

bool HostRunLoopRegistry::WatchFd(int fd, std::function<void()> onReadable)
{
  if (fd < 0 || !onReadable || mFds.count(fd) > 0)
    return false;
  if (!HostRegisterFd(fd))
    return false;
  mFds[fd] = std::move(onReadable);
  return true;
}

void HostRunLoopRegistry::UnwatchFd(int fd)
{
  if (mFds.erase(fd) > 0)
    HostUnregisterFd(fd);
}

void HostRunLoopRegistry::OnTimer(uint32_t id)
{
  auto it = mTimers.find(id);
  if (it == mTimers.end())
    return;
  // A copy, because the callback may stop its own timer.
  std::function<void()> f = it->second;
  f();
}

void HostRunLoopRegistry::OnFd(int fd)
{
  auto it = mFds.find(fd);
  if (it == mFds.end())
    return;
  std::function<void()> f = it->second;
  f();
}

void HostRunLoopRegistry::RemoveAll()
{
  while (!mTimers.empty())
    StopTimer(mTimers.begin()->first);
  while (!mFds.empty())
    UnwatchFd(mFds.begin()->first);
}

} // namespace dovemarch
