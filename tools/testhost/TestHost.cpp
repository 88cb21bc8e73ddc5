/*
 * Implements the module loader, the recording host and the plug-in instance wrapper. A ClapModule
 * opens a module with dlopen and hands out its factory. A PluginInstance created from that factory
 * attaches its plug-in to a TestHost, which then delivers timer, fd and main-thread callbacks to
 * it until the instance detaches on destroy. Each function in the host tables is a captureless
 * lambda that finds the TestHost through host_data and appends a HostCall to the mutex-guarded
 * record. Teardown keeps a fixed order: stop processing, deactivate, detach, destroy; the module
 * balances successful inits with deinit before dlclose.
 */
#include "TestHost.h"

#include <dlfcn.h>
#include <poll.h>

#include <cstring>

namespace testhost {

// ---------------------------------------------------------------------------------------------- module

ClapModule::~ClapModule() { Unload(); }

bool ClapModule::Load(const std::string& path)
{
   // Unloading first lets one ClapModule be reused for a new path, balancing any inits counted for
   // the previous module before its handle closes.
   Unload();
   mPath = path;
   // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than
   // mid-test; RTLD_LOCAL keeps the module's symbols out of the global namespace.
   mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
   if (!mHandle)
   {
      // dlerror can return null, so the fallback text keeps Error() non-empty on failure.
      const char* err = dlerror();
      mError = err ? err : "dlopen failed";
      return false;
   }
   mEntry = static_cast<const clap_plugin_entry_t*>(dlsym(mHandle, "clap_entry"));
   if (!mEntry)
   {
      mError = "no clap_entry symbol";
      // Closes the handle so a failed Load leaves no open module, while mPath and mError stay set
      // for the caller.
      Unload();
      return false;
   }
   return true;
}

bool ClapModule::Init(const char* pluginPath)
{
   if (!mEntry || !mEntry->init)
      return false;
   // Only successful inits are counted; e.g. two successes and one failure leave mInitCount at 2,
   // so Unload issues two deinit calls.
   const bool ok = mEntry->init(pluginPath);
   if (ok)
      ++mInitCount;
   return ok;
}

void ClapModule::Deinit()
{
   if (!mEntry || !mEntry->deinit)
      return;
   mEntry->deinit();
   // The guard keeps the count from going below zero when a test calls Deinit more often than init
   // succeeded; the module's deinit is still called.
   if (mInitCount > 0)
      --mInitCount;
}

void ClapModule::Unload()
{
   // Pairs each counted init with a deinit before the module's code is unmapped.
   while (mInitCount > 0)
      Deinit();
   if (mHandle)
      dlclose(mHandle);
   // Clearing both makes a second Unload, such as the destructor's, do nothing.
   mHandle = nullptr;
   mEntry = nullptr;
}

const clap_plugin_factory_t* ClapModule::Factory() const
{
   if (!mEntry || !mEntry->get_factory)
      return nullptr;
   // The factory is looked up on every call; null when the entry has no get_factory or the module
   // returns null for this id.
   return static_cast<const clap_plugin_factory_t*>(mEntry->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

// ------------------------------------------------------------------------------------------------ host

TestHost& TestHost::From(const clap_host_t* host) { return *static_cast<TestHost*>(host->host_data); }

// The constructing thread is the main thread until SetMainThread changes it.
TestHost::TestHost(Features f)
   : features(f)
   , mMainThread(std::this_thread::get_id())
{
   host.clap_version = CLAP_VERSION;
   // host_data is how every lambda below finds this object, which is why TestHost cannot be
   // copied.
   host.host_data = this;
   host.name = "Plimvex test host";
   host.vendor = "Brenk";
   host.url = "https://brenk.audio/plimvex";
   host.version = "1.0.0";
   // Captureless lambdas convert to the plain function pointers the C ABI needs; all state is
   // reached through From(h).
   host.get_extension = [](const clap_host_t* h, const char* id) { return From(h).GetExtension(id); };
   host.request_restart = [](const clap_host_t* h) { From(h).Record("request_restart"); };
   host.request_process = [](const clap_host_t* h) { From(h).Record("request_process"); };
   host.request_callback = [](const clap_host_t* h) {
      // The request is latched in an atomic, so several requests before the next pump lead to a
      // single on_main_thread call.
      From(h).mCallbackRequested.store(true);
      From(h).Record("request_callback");
   };

   logExt.log = [](const clap_host_t* h, clap_log_severity severity, const char* msg) {
      // Severity is stored in field a; a null message is stored as empty text.
      From(h).Record("log", severity, 0, msg ? msg : "");
   };
   threadCheckExt.is_main_thread = [](const clap_host_t* h) { return From(h).IsMainThread(); };
   threadCheckExt.is_audio_thread = [](const clap_host_t* h) { return From(h).IsAudioThread(); };

   paramsExt.rescan = [](const clap_host_t* h, clap_param_rescan_flags flags) {
      From(h).Record("params.rescan", flags);
      // The hook runs after recording, on the thread that called rescan, so a test can react as a
      // particular host would.
      if (From(h).onParamsRescan)
         From(h).onParamsRescan(flags);
   };
   paramsExt.clear = [](const clap_host_t* h, clap_id id, clap_param_clear_flags flags) {
      From(h).Record("params.clear", id, flags);
   };
   paramsExt.request_flush = [](const clap_host_t* h) { From(h).Record("params.request_flush"); };

   latencyExt.changed = [](const clap_host_t* h) { From(h).Record("latency.changed"); };
   tailExt.changed = [](const clap_host_t* h) { From(h).Record("tail.changed"); };
   stateExt.mark_dirty = [](const clap_host_t* h) { From(h).Record("state.mark_dirty"); };
   // Every rescan flag is reported as supported.
   audioPortsExt.is_rescan_flag_supported = [](const clap_host_t*, uint32_t) { return true; };
   audioPortsExt.rescan = [](const clap_host_t* h, uint32_t flags) { From(h).Record("audio_ports.rescan", flags); };

   guiExt.resize_hints_changed = [](const clap_host_t* h) { From(h).Record("gui.resize_hints_changed"); };
   guiExt.request_resize = [](const clap_host_t* h, uint32_t w, uint32_t hh) {
      From(h).Record("gui.request_resize", w, hh);
      // resizeAnswer is read on each request, so a test can change it between requests.
      return From(h).resizeAnswer;
   };
   guiExt.request_show = [](const clap_host_t* h) {
      From(h).Record("gui.request_show");
      return true;
   };
   guiExt.request_hide = [](const clap_host_t* h) {
      From(h).Record("gui.request_hide");
      return true;
   };
   guiExt.closed = [](const clap_host_t* h, bool destroyed) { From(h).Record("gui.closed", destroyed); };

   trackInfoExt.get = [](const clap_host_t* h, clap_track_info_t* info) {
      TestHost& self = From(h);
      self.Record("track_info.get");
      std::optional<int32_t> channels;
      {
         // The channel count is copied under the mutex and the lock released before info is
         // filled.
         std::lock_guard lock(self.mMutex);
         channels = self.mTrackChannels;
      }
      // nullopt makes get fail, acting as a host without track info.
      if (!info || !channels)
         return false;
      // Zeroing first, plus copying at most size - 1 bytes, keeps name terminated and leaves unset
      // fields at zero.
      std::memset(info, 0, sizeof(*info));
      info->flags = CLAP_TRACK_INFO_HAS_TRACK_NAME | CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL;
      std::strncpy(info->name, "Track 1", sizeof(info->name) - 1);
      info->audio_channel_count = *channels;
      // Only 1 and 2 channels get a port type; e.g. 6 channels report a count of 6 with a null
      // port type.
      info->audio_port_type = *channels == 2 ? CLAP_PORT_STEREO : *channels == 1 ? CLAP_PORT_MONO : nullptr;
      return true;
   };

   timerExt.register_timer = [](const clap_host_t* h, uint32_t period, clap_id* id) {
      TestHost& self = From(h);
      self.Record("timer.register", period);
      // A refused or null-id registration is still recorded, and *id is left untouched.
      if (!id || !self.registerTimerAnswer)
         return false;
      std::lock_guard lock(self.mMutex);
      *id = self.mNextTimerId++;
      self.mTimers[*id] = period;
      return true;
   };
   timerExt.unregister_timer = [](const clap_host_t* h, clap_id id) {
      TestHost& self = From(h);
      self.Record("timer.unregister", id);
      std::lock_guard lock(self.mMutex);
      // False for an id never registered or already removed.
      return self.mTimers.erase(id) > 0;
   };

   fdExt.register_fd = [](const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
      TestHost& self = From(h);
      self.Record("fd.register", fd, flags);
      if (!self.registerFdAnswer)
         return false;
      std::lock_guard lock(self.mMutex);
      // emplace refuses an fd that is already registered, so a second register_fd returns false
      // and keeps the first flags.
      return self.mFds.emplace(fd, flags).second;
   };
   fdExt.modify_fd = [](const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
      TestHost& self = From(h);
      self.Record("fd.modify", fd, flags);
      std::lock_guard lock(self.mMutex);
      auto it = self.mFds.find(fd);
      // Only registered fds can be modified.
      if (it == self.mFds.end())
         return false;
      it->second = flags;
      return true;
   };
   fdExt.unregister_fd = [](const clap_host_t* h, int fd) {
      TestHost& self = From(h);
      self.Record("fd.unregister", fd);
      std::lock_guard lock(self.mMutex);
      return self.mFds.erase(fd) > 0;
   };
}

const void* TestHost::GetExtension(const char* id)
{
   // Every query is recorded, including those answered with null, so QueriedExtensions lists what
   // the plug-in asked for, in order.
   Record("get_extension", 0, 0, id ? id : "(null)");
   if (!id)
      return nullptr;
   const std::string_view s(id);
   if (s == CLAP_EXT_LOG)
      return features.log ? &logExt : nullptr;
   if (s == CLAP_EXT_THREAD_CHECK)
      return features.threadCheck ? &threadCheckExt : nullptr;
   if (s == CLAP_EXT_PARAMS)
      return features.params ? &paramsExt : nullptr;
   if (s == CLAP_EXT_LATENCY)
      return features.latency ? &latencyExt : nullptr;
   if (s == CLAP_EXT_GUI)
      return features.gui ? &guiExt : nullptr;
   if (s == CLAP_EXT_TRACK_INFO)
      return features.trackInfo ? &trackInfoExt : nullptr;
   // Both track-info ids hand out the same table; the two feature flags switch them independently.
   if (s == CLAP_EXT_TRACK_INFO_COMPAT)
      return features.trackInfoDraft ? &trackInfoExt : nullptr;
   if (s == CLAP_EXT_TIMER_SUPPORT)
      return features.timerSupport ? &timerExt : nullptr;
   if (s == CLAP_EXT_POSIX_FD_SUPPORT)
      return features.posixFdSupport ? &fdExt : nullptr;
   if (s == CLAP_EXT_STATE)
      return features.state ? &stateExt : nullptr;
   if (s == CLAP_EXT_AUDIO_PORTS)
      return features.audioPorts ? &audioPortsExt : nullptr;
   if (s == CLAP_EXT_TAIL)
      return features.tail ? &tailExt : nullptr;
   return nullptr;
}

void TestHost::Record(std::string what, int64_t a, int64_t b, std::string text)
{
   std::lock_guard lock(mMutex);
   // Each entry is stamped with the calling thread so tests can check which thread the plug-in
   // used.
   mCalls.push_back({std::move(what), a, b, std::move(text), std::this_thread::get_id()});
}

void TestHost::SetMainThread(std::thread::id id)
{
   std::lock_guard lock(mMutex);
   mMainThread = id;
}

void TestHost::SetAudioThread(std::thread::id id)
{
   std::lock_guard lock(mMutex);
   mAudioThread = id;
}

void TestHost::ForceIsMainThread(std::optional<bool> answer)
{
   std::lock_guard lock(mMutex);
   mForceMain = answer;
}

void TestHost::ForceIsAudioThread(std::optional<bool> answer)
{
   std::lock_guard lock(mMutex);
   mForceAudio = answer;
}

bool TestHost::IsMainThread() const
{
   std::lock_guard lock(mMutex);
   // A forced answer wins over the thread comparison.
   return mForceMain ? *mForceMain : std::this_thread::get_id() == mMainThread;
}

bool TestHost::IsAudioThread() const
{
   std::lock_guard lock(mMutex);
   // Until SetAudioThread runs, mAudioThread holds a default id that matches no running thread, so
   // the answer is false.
   return mForceAudio ? *mForceAudio : std::this_thread::get_id() == mAudioThread;
}

bool TestHost::RunMainThreadCallback()
{
   const clap_plugin_t* plugin = mPlugin.load();
   // When no plug-in is attached the exchange is skipped and the request stays pending; otherwise
   // it is cleared before the call, so a request made inside on_main_thread waits for the next
   // pump.
   if (!plugin || !mCallbackRequested.exchange(false))
      return false;
   plugin->on_main_thread(plugin);
   return true;
}

int TestHost::RunTimers()
{
   const clap_plugin_t* plugin = mPlugin.load();
   if (!plugin)
      return 0;
   // The extension is looked up on each run, not cached.
   auto* ext = static_cast<const clap_plugin_timer_support_t*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
   if (!ext || !ext->on_timer)
      return 0;
   int ran = 0;
   // A callback may register or unregister timers; run each id that is still registered.
   for (const auto& [id, period] : Timers())
   {
      (void)period;
      {
         // Iteration runs over a copy; the lock is held only for this check and released before
         // on_timer, so the callback can register or unregister timers without deadlocking on
         // mMutex. Timers added during the loop wait for the next run.
         std::lock_guard lock(mMutex);
         if (!mTimers.count(id))
            continue;
      }
      ext->on_timer(plugin, id);
      ++ran;
   }
   return ran;
}

int TestHost::RunFds()
{
   // Works on a copy so the lock is not held across poll or on_fd.
   const auto fds = Fds();
   std::vector<pollfd> polls;
   for (const auto& [fd, flags] : fds)
   {
      short events = 0;
      if (flags & CLAP_POSIX_FD_READ)
         events |= POLLIN;
      if (flags & CLAP_POSIX_FD_WRITE)
         events |= POLLOUT;
      polls.push_back({fd, events, 0});
   }
   // A zero timeout makes poll return at once; no fds, nothing ready or a poll error all give 0.
   if (polls.empty() || poll(polls.data(), polls.size(), 0) <= 0)
      return 0;
   int ran = 0;
   for (const pollfd& p : polls)
   {
      clap_posix_fd_flags_t flags = 0;
      if (p.revents & POLLIN)
         flags |= CLAP_POSIX_FD_READ;
      if (p.revents & POLLOUT)
         flags |= CLAP_POSIX_FD_WRITE;
      // Error conditions add the error flag and can combine with read or write.
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
         flags |= CLAP_POSIX_FD_ERROR;
      if (flags)
      {
         // Counted even when no plug-in is attached, since FireFd then does nothing.
         FireFd(p.fd, flags);
         ++ran;
      }
   }
   return ran;
}

void TestHost::FireFd(int fd, clap_posix_fd_flags_t flags)
{
   const clap_plugin_t* plugin = mPlugin.load();
   if (!plugin)
      return;
   auto* ext =
      static_cast<const clap_plugin_posix_fd_support_t*>(plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT));
   if (ext && ext->on_fd)
      ext->on_fd(plugin, fd, flags);
}

std::map<clap_id, uint32_t> TestHost::Timers() const
{
   std::lock_guard lock(mMutex);
   // Returns a copy so callers can iterate without holding the lock.
   return mTimers;
}

std::map<int, clap_posix_fd_flags_t> TestHost::Fds() const
{
   std::lock_guard lock(mMutex);
   return mFds;
}

std::vector<HostCall> TestHost::Calls() const
{
   std::lock_guard lock(mMutex);
   return mCalls;
}

std::vector<HostCall> TestHost::Calls(const std::string& what) const
{
   std::lock_guard lock(mMutex);
   std::vector<HostCall> out;
   for (const HostCall& c : mCalls)
      if (c.what == what)
         out.push_back(c);
   return out;
}

// Builds the filtered copy and counts it.
int TestHost::Count(const std::string& what) const { return static_cast<int>(Calls(what).size()); }

std::vector<std::string> TestHost::LogMessages() const
{
   std::vector<std::string> out;
   for (const HostCall& c : Calls("log"))
      out.push_back(c.text);
   return out;
}

std::vector<std::string> TestHost::QueriedExtensions() const
{
   std::vector<std::string> out;
   for (const HostCall& c : Calls("get_extension"))
      out.push_back(c.text);
   return out;
}

void TestHost::ClearCalls()
{
   std::lock_guard lock(mMutex);
   mCalls.clear();
}

// -------------------------------------------------------------------------------------------- instance

PluginInstance::PluginInstance(const clap_plugin_factory_t* factory, TestHost& host, const char* pluginId)
   : mHost(host)
{
   // A missing factory or failed creation leaves mPlugin null, which Valid() reports.
   if (factory && factory->create_plugin)
      mPlugin = factory->create_plugin(factory, host.Host(), pluginId);
   // Attach replaces any plug-in already attached, so the newest instance receives timers, fds and
   // main-thread callbacks.
   if (mPlugin)
      host.Attach(mPlugin);
}

PluginInstance::~PluginInstance() { Destroy(); }

// No state is kept for init, so the destructor does not undo it.
bool PluginInstance::Init() { return mPlugin && mPlugin->init(mPlugin); }

bool PluginInstance::Activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
   if (!mPlugin)
      return false;
   // The result is kept so Deactivate calls deactivate only after a successful activate.
   mActive = mPlugin->activate(mPlugin, sampleRate, minFrames, maxFrames);
   return mActive;
}

void PluginInstance::Deactivate()
{
   // Processing is stopped first, since a plug-in must not be processing when it is deactivated.
   StopProcessing();
   if (mPlugin && mActive)
      mPlugin->deactivate(mPlugin);
   mActive = false;
}

bool PluginInstance::StartProcessing()
{
   if (!mPlugin)
      return false;
   mProcessing = mPlugin->start_processing(mPlugin);
   return mProcessing;
}

void PluginInstance::StopProcessing()
{
   if (mPlugin && mProcessing)
      mPlugin->stop_processing(mPlugin);
   mProcessing = false;
}

clap_process_status PluginInstance::Process(const clap_process_t& process)
{
   // Without a plug-in the process status is an error rather than a call through null.
   return mPlugin ? mPlugin->process(mPlugin, &process) : CLAP_PROCESS_ERROR;
}

void PluginInstance::Destroy()
{
   if (!mPlugin)
      return;
   Deactivate();
   // Detach clears the host's pointer only if this plug-in is still the attached one, so
   // destroying an older instance leaves a newer one attached; it runs before destroy so no
   // callback reaches a destroyed plug-in.
   mHost.Detach(mPlugin);
   mPlugin->destroy(mPlugin);
   mPlugin = nullptr;
}

} // namespace testhost
