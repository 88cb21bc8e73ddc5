#pragma once
// Main-thread services the host lends the editor on Linux: repeating timers and watches on file
// descriptors. The CLAP binding implements them with the host's timer-support and posix-fd-support;
// tests implement them with their own poll loop. Every callback runs on the host's main thread.

#include <cstdint>
#include <functional>
#include <map>

namespace dovemarch {

class IHostRunLoop {
public:
  virtual ~IHostRunLoop() = default;

  // False when the host cannot run timers; id receives a handle for StopTimer.
  virtual bool StartTimer(uint32_t periodMs, std::function<void()> onTick, uint32_t& id) = 0;
  virtual void StopTimer(uint32_t id) = 0;
  // onReadable runs whenever fd has data (or an error) to read.
  virtual bool WatchFd(int fd, std::function<void()> onReadable) = 0;
  virtual void UnwatchFd(int fd) = 0;
  // Whether a watched descriptor's callback runs soon after it becomes readable (the host polls it)
  // rather than at the host's next idle tick: only then is long work worth cutting into steps.
  virtual bool PromptFdCallbacks() const { return true; }
};

// Book-keeping shared by the implementations: keeps the callbacks and dispatches the host's
// notifications to them. A callback may stop or unwatch anything, itself included, while it runs.
// Subclasses only talk to the host in the four Host* hooks.
class HostRunLoopRegistry : public IHostRunLoop {
public:
  ~HostRunLoopRegistry() override = default;

  bool StartTimer(uint32_t periodMs, std::function<void()> onTick, uint32_t& id) override;
  void StopTimer(uint32_t id) override;
  bool WatchFd(int fd, std::function<void()> onReadable) override;
  void UnwatchFd(int fd) override;

  // Host notifications; unknown ids and descriptors are ignored.
  void OnTimer(uint32_t id);
  void OnFd(int fd);

  size_t TimerCount() const { return mTimers.size(); }
  size_t FdCount() const { return mFds.size(); }

  // Stops every timer and watch (used when the owner goes away).
  void RemoveAll();

protected:
  virtual bool HostRegisterTimer(uint32_t periodMs, uint32_t& id) = 0;
  virtual void HostUnregisterTimer(uint32_t id) = 0;
  virtual bool HostRegisterFd(int fd) = 0;
  virtual void HostUnregisterFd(int fd) = 0;

private:
  std::map<uint32_t, std::function<void()>> mTimers;
  std::map<int, std::function<void()>> mFds;
};

} // namespace dovemarch
