#pragma once
// The project's CLAP test host: loads a built module through dlopen and drives it through the ABI,
// the way a real host would, while recording every call the plug-in makes back into the host.
//
// ClapModule   the loaded module and its clap_entry (init/deinit/factory).
// TestHost     one clap_host with switchable extensions and a call record.
// PluginInstance  one created plug-in, destroyed with the object.
// The processing helpers (buffers, transport, event lists, streams) live in ProcessHelpers.h.
//
// Threads: a TestHost may be called back from any thread (the plug-in's audio thread included);
// its record is guarded by a mutex. Timers, fds and on_main_thread are run by the test on the thread
// it treats as main.
#include "clap/abi/clap.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testhost {

class ClapModule
{
public:
   ClapModule() = default;
   ~ClapModule();
   ClapModule(const ClapModule&) = delete;
   ClapModule& operator=(const ClapModule&) = delete;

   // dlopen the module and find clap_entry. False (with Error() set) when either fails.
   bool Load(const std::string& path);
   // Calls entry->init(path); remembers the successful calls so the destructor can balance them.
   bool Init(const char* pluginPath);
   // Calls entry->init with the path the module was loaded from.
   bool Init() { return Init(mPath.c_str()); }
   void Deinit();
   void Unload();

   const clap_plugin_entry_t* Entry() const { return mEntry; }
   const clap_plugin_factory_t* Factory() const;
   const std::string& Path() const { return mPath; }
   const std::string& Error() const { return mError; }

private:
   void* mHandle = nullptr;
   const clap_plugin_entry_t* mEntry = nullptr;
   std::string mPath;
   std::string mError;
   int mInitCount = 0;
};

// One recorded call from the plug-in into the host.
struct HostCall
{
   std::string what; // e.g. "log", "params.rescan", "gui.request_resize", "request_callback"
   int64_t a = 0;
   int64_t b = 0;
   std::string text;
   std::thread::id thread;
};

// Which extensions the host answers to. A disabled extension makes get_extension return null;
// single function pointers can be nulled through TestHost's public extension tables.
struct HostFeatures
{
   bool log = true;
   bool threadCheck = true;
   bool params = true;
   bool latency = true;
   bool gui = true;
   bool trackInfo = true;       // answers "clap.track-info/1"
   bool trackInfoDraft = true;  // answers "clap.track-info.draft/1"
   bool timerSupport = true;
   bool posixFdSupport = true;
   bool state = true;
   bool audioPorts = true;
   bool tail = true;
};

class TestHost
{
public:
   using Features = HostFeatures;

   explicit TestHost(Features features = {});
   ~TestHost() = default;
   TestHost(const TestHost&) = delete;
   TestHost& operator=(const TestHost&) = delete;

   const clap_host_t* Host() const { return &host; }

   // The plug-in that timers, fds and main-thread callbacks are delivered to.
   void Attach(const clap_plugin_t* plugin) { mPlugin.store(plugin); }
   void Detach(const clap_plugin_t* plugin)
   {
      const clap_plugin_t* expected = plugin;
      mPlugin.compare_exchange_strong(expected, nullptr);
   }

   // Thread identity. The main thread is the creating thread unless set; the audio thread is unset
   // (so no thread is the audio thread) until set. Force overrides both answers for odd-host tests.
   void SetMainThread(std::thread::id id);
   void SetAudioThread(std::thread::id id);
   void ForceIsMainThread(std::optional<bool> answer);
   void ForceIsAudioThread(std::optional<bool> answer);

   // Track info: channel count of the track, or nullopt for a host whose get fails.
   void SetTrackChannels(std::optional<int32_t> channels) { mTrackChannels = channels; }

   // Main-thread pump: on_main_thread if a callback was requested (true if it ran).
   bool RunMainThreadCallback();
   // Calls on_timer for every registered timer once; returns how many ran.
   int RunTimers();
   // Polls the registered fds without waiting and calls on_fd for the ready ones; returns how many.
   int RunFds();
   // Calls on_fd directly with the given flags.
   void FireFd(int fd, clap_posix_fd_flags_t flags);
   std::map<clap_id, uint32_t> Timers() const;
   std::map<int, clap_posix_fd_flags_t> Fds() const;

   // Call record.
   std::vector<HostCall> Calls() const;
   std::vector<HostCall> Calls(const std::string& what) const;
   int Count(const std::string& what) const;
   std::vector<std::string> LogMessages() const;
   std::vector<std::string> QueriedExtensions() const;
   void ClearCalls();
   bool CallbackRequested() const { return mCallbackRequested.load(); }

   // Called (after recording) on the thread of every params.rescan, to act as a particular host does.
   std::function<void(clap_param_rescan_flags)> onParamsRescan;

   // Answers the host gives; tests may change them.
   bool resizeAnswer = true;
   bool registerTimerAnswer = true;
   bool registerFdAnswer = true;

   // The host record and its extension tables. Public so a test can null single functions
   // (e.g. paramsExt.request_flush = nullptr) or change the host's version.
   clap_host_t host{};
   clap_host_log_t logExt{};
   clap_host_thread_check_t threadCheckExt{};
   clap_host_params_t paramsExt{};
   clap_host_latency_t latencyExt{};
   clap_host_gui_t guiExt{};
   clap_host_track_info_t trackInfoExt{};
   clap_host_timer_support_t timerExt{};
   clap_host_posix_fd_support_t fdExt{};
   clap_host_state_t stateExt{};
   clap_host_audio_ports_t audioPortsExt{};
   clap_host_tail_t tailExt{};
   Features features;

private:
   static TestHost& From(const clap_host_t* host);
   void Record(std::string what, int64_t a = 0, int64_t b = 0, std::string text = {});
   const void* GetExtension(const char* id);
   bool IsMainThread() const;
   bool IsAudioThread() const;

   mutable std::mutex mMutex; // guards everything below except the atomics
   std::vector<HostCall> mCalls;
   std::map<clap_id, uint32_t> mTimers;
   std::map<int, clap_posix_fd_flags_t> mFds;
   clap_id mNextTimerId = 1;
   std::thread::id mMainThread;
   std::thread::id mAudioThread;
   std::optional<bool> mForceMain;
   std::optional<bool> mForceAudio;
   std::optional<int32_t> mTrackChannels = 2;
   std::atomic<const clap_plugin_t*> mPlugin{nullptr};
   std::atomic<bool> mCallbackRequested{false};
};

// One plug-in instance created through a factory; destroyed (after deactivation) with the object.
class PluginInstance
{
public:
   PluginInstance(const clap_plugin_factory_t* factory, TestHost& host, const char* pluginId);
   ~PluginInstance();
   PluginInstance(const PluginInstance&) = delete;
   PluginInstance& operator=(const PluginInstance&) = delete;

   bool Valid() const { return mPlugin != nullptr; }
   const clap_plugin_t* Plugin() const { return mPlugin; }
   const clap_plugin_t* operator->() const { return mPlugin; }

   template <class T>
   const T* Extension(const char* id) const
   {
      return mPlugin ? static_cast<const T*>(mPlugin->get_extension(mPlugin, id)) : nullptr;
   }

   // Lifecycle shortcuts that keep track of what the destructor must undo.
   bool Init();
   bool Activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
   void Deactivate();
   bool StartProcessing();
   void StopProcessing();
   clap_process_status Process(const clap_process_t& process);
   // Destroys now (also done by the destructor).
   void Destroy();

private:
   TestHost& mHost;
   const clap_plugin_t* mPlugin = nullptr;
   bool mActive = false;
   bool mProcessing = false;
};

} // namespace testhost
