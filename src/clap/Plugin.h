#pragma once
// Lower layer of the CLAP binding: owns the clap_plugin record handed to the host, records the lifecycle
// flags, routes every CLAP function pointer (plug-in and extensions) to a virtual method, and keeps the
// queue of work that must run on the main thread. It checks nothing beyond what the methods say; the
// upper layer (IClapPlugin) gives the virtuals their meaning.

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "clap/HostProxy.h"

namespace clap::helpers {

class Plugin {
public:
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const clap_plugin* clapPlugin() const noexcept { return &plugin_; }

  // Recovers the instance behind a record created by this class (null for foreign or null records).
  static Plugin* from(const clap_plugin* plugin) noexcept;

  // Runs callable now when the host confirms this is the main thread, else queues it and asks the host
  // for an on_main_thread call. Main thread or any non-audio thread; it may allocate. False when the
  // callable was dropped (no memory to queue it).
  bool runOnMainThread(std::function<void()> callable) noexcept;

  bool isInitialized() const noexcept { return initialized_; }
  bool isActive() const noexcept { return active_.load(std::memory_order_acquire); }
  bool isActivating() const noexcept { return activating_; }
  bool isProcessing() const noexcept { return processing_.load(std::memory_order_acquire); }
  bool isBeingDestroyed() const noexcept { return beingDestroyed_.load(std::memory_order_acquire); }
  double activeSampleRate() const noexcept { return sampleRate_; }

protected:
  Plugin(const clap_plugin_descriptor* desc, const clap_host* host) noexcept;
  virtual ~Plugin();

  // Runs the queued main-thread callables, including any queued while they run.
  void runCallbacksOnMainThread() noexcept;

  // Lifecycle.
  virtual bool init() noexcept { return true; }
  virtual bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames) noexcept;
  virtual void deactivate() noexcept {}
  virtual bool startProcessing() noexcept { return true; }
  virtual void stopProcessing() noexcept {}
  virtual void reset() noexcept {}
  virtual clap_process_status process(const clap_process* process) noexcept;
  virtual const void* extension(const char* id) noexcept;
  virtual void onMainThread() noexcept {}

  // clap.audio-ports
  virtual uint32_t audioPortsCount(bool isInput) const noexcept;
  virtual bool audioPortsInfo(uint32_t index, bool isInput, clap_audio_port_info* info) const noexcept;
  // clap.audio-ports-config
  virtual uint32_t audioPortsConfigCount() const noexcept { return 0; }
  virtual bool audioPortsConfigGet(uint32_t index, clap_audio_ports_config* config) const noexcept;
  virtual bool audioPortsConfigSelect(clap_id configId) noexcept;
  // clap.latency / clap.tail / clap.render
  virtual uint32_t latencyGet() const noexcept { return 0; }
  virtual uint32_t tailGet() const noexcept { return 0; }
  virtual bool renderHasHardRealtimeRequirement() noexcept { return false; }
  virtual bool renderSetMode(clap_plugin_render_mode mode) noexcept;
  // clap.params
  virtual uint32_t paramsCount() const noexcept { return 0; }
  virtual bool paramsInfo(uint32_t paramIndex, clap_param_info* info) const noexcept;
  virtual bool paramsValue(clap_id paramId, double* value) noexcept;
  virtual bool paramsValueToText(clap_id paramId, double value, char* display, uint32_t size) noexcept;
  virtual bool paramsTextToValue(clap_id paramId, const char* display, double* value) noexcept;
  virtual void paramsFlush(const clap_input_events* in, const clap_output_events* out) noexcept;
  // clap.state
  virtual bool stateSave(const clap_ostream* stream) noexcept;
  virtual bool stateLoad(const clap_istream* stream) noexcept;
  // clap.timer-support / clap.posix-fd-support
  virtual void onTimer(clap_id timerId) noexcept;
  virtual void onPosixFd(int fd, clap_posix_fd_flags_t flags) noexcept;
  // clap.gui (the editor binding overrides these)
  virtual bool guiIsApiSupported(const char* api, bool isFloating) noexcept;
  virtual bool guiGetPreferredApi(const char** api, bool* isFloating) noexcept;
  virtual bool guiCreate(const char* api, bool isFloating) noexcept;
  virtual void guiDestroy() noexcept {}
  virtual bool guiSetScale(double scale) noexcept;
  virtual bool guiGetSize(uint32_t* width, uint32_t* height) noexcept;
  virtual bool guiCanResize() noexcept { return false; }
  virtual bool guiGetResizeHints(clap_gui_resize_hints* hints) noexcept;
  virtual bool guiAdjustSize(uint32_t* width, uint32_t* height) noexcept;
  virtual bool guiSetSize(uint32_t width, uint32_t height) noexcept;
  virtual bool guiSetParent(const clap_window* window) noexcept;
  virtual bool guiSetTransient(const clap_window* window) noexcept;
  virtual void guiSuggestTitle(const char* title) noexcept;
  virtual bool guiShow() noexcept { return false; }
  virtual bool guiHide() noexcept { return false; }

  // The extension tables an upper layer hands out from extension().
  static const clap_plugin_audio_ports sAudioPorts;
  static const clap_plugin_audio_ports_config sAudioPortsConfig;
  static const clap_plugin_latency sLatency;
  static const clap_plugin_tail sTail;
  static const clap_plugin_render sRender;
  static const clap_plugin_params sParams;
  static const clap_plugin_state sState;
  static const clap_plugin_timer_support sTimerSupport;
  static const clap_plugin_posix_fd_support sPosixFdSupport;
  static const clap_plugin_gui sGui;

  HostProxy host_;

  // GUI bookkeeping shared with the editor binding: the api and floating flag of the last create.
  std::string guiApi_;
  bool guiCreated_ = false;
  bool guiFloating_ = false;
  bool guiParentSet_ = false;

private:
  static Plugin& self(const clap_plugin* plugin) noexcept;

  static bool clapInit(const clap_plugin* plugin) noexcept;
  static void clapDestroy(const clap_plugin* plugin) noexcept;
  static bool clapActivate(const clap_plugin* plugin, double sampleRate, uint32_t minFrames,
                           uint32_t maxFrames) noexcept;
  static void clapDeactivate(const clap_plugin* plugin) noexcept;
  static bool clapStartProcessing(const clap_plugin* plugin) noexcept;
  static void clapStopProcessing(const clap_plugin* plugin) noexcept;
  static void clapReset(const clap_plugin* plugin) noexcept;
  static clap_process_status clapProcess(const clap_plugin* plugin, const clap_process* process) noexcept;
  static const void* clapExtension(const clap_plugin* plugin, const char* id) noexcept;
  static void clapOnMainThread(const clap_plugin* plugin) noexcept;

  clap_plugin plugin_;

  bool initialized_ = false;
  std::atomic<bool> active_{false};
  bool activating_ = false;
  std::atomic<bool> processing_{false};
  std::atomic<bool> beingDestroyed_{false};
  double sampleRate_ = 0.0;

  // Main-thread work queue: written by any non-audio thread, drained on the main thread. The mutex is
  // held only to push or pop, never while a callable runs.
  std::mutex callbackMutex_;
  std::deque<std::function<void()>> callbacks_;
};

}  // namespace clap::helpers
