#pragma once
// Upper layer of the CLAP binding: one plug-in instance as the host sees it. Holds the format-neutral
// plug-in object and implements the lower layer's virtuals (lifecycle, process, audio ports, params,
// state, latency, tail, render, host timers) by calling it; the object reaches the host back through
// this class's IPluginHost side. The GUI extension (clap.gui, clap.posix-fd-support) is bound in
// IClapPluginGui.cpp on the same class.
//
// Threads: process/reset/start/stop on the audio thread, everything else on the main thread. The only
// cross-thread state added here is the parameter-to-host queue (paramToHost_).

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "clap/ClapHostRunLoop.h"
#include "clap/InstanceInfo.h"
#include "clap/Plugin.h"
#include "framework/IPlugin.h"
#include "framework/IPluginHost.h"
#include "framework/SpscRing.h"

namespace dovemarch {


// One parameter gesture or value on its way to the host.
struct ParamToHostEntry {
  int32_t kind = 0;  // 0 gesture begin, 1 value, 2 gesture end
  int32_t paramIdx = 0;
  double value = 0.0;
};

class IClapPlugin : public clap::helpers::Plugin, public IPluginHost {
public:
  // Largest max_frames_count an activation accepts (about 22 s at 48 kHz).
  static constexpr uint32_t kMaxBlockFrames = 1u << 20;

  IClapPlugin(const InstanceInfo& info, std::unique_ptr<IPlugin> plug);
  ~IClapPlugin() override;

  IPlugin& Plug() noexcept { return *plug_; }

  // IPluginHost (main thread, except RequestMainThreadCallback).
  void BeginParamGesture(int idx) override;
  void ParamValueToHost(int idx, double normalizedValue) override;
  void EndParamGesture(int idx) override;
  // Editor-initiated resize: asks the host when the size changes, and always remembers the new size.
  bool ResizeEditor(int width, int height) override;
  // Any thread: asks the host for an on_main_thread call (hosts without timer support).
  void RequestMainThreadCallback() override;
  // Applied at the next activation, for which the host is asked to restart the plug-in.
  void LatencyChanged(int samples) override;
  // clap.state mark_dirty; a host without it gets a gesture pair on parameter 0, which earlier
  // versions sent after every edit.
  void StateChanged() override;

  int CurrentIOConfigIndex() const noexcept { return ioConfigIdx_; }

  // The host's timers and descriptor watches (main thread), for the framework's timer and the editor.
  dovemarch::IHostRunLoop& HostRunLoop() noexcept { return runLoop_; }

protected:
  // clap::helpers::Plugin
  bool init() noexcept override;
  bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames) noexcept override;
  void deactivate() noexcept override;
  bool startProcessing() noexcept override;
  void stopProcessing() noexcept override;
  void reset() noexcept override;
  clap_process_status process(const clap_process* process) noexcept override;
  const void* extension(const char* id) noexcept override;
  void onMainThread() noexcept override;

  uint32_t audioPortsCount(bool isInput) const noexcept override;
  bool audioPortsInfo(uint32_t index, bool isInput, clap_audio_port_info* info) const noexcept override;
  uint32_t audioPortsConfigCount() const noexcept override;
  bool audioPortsConfigGet(uint32_t index, clap_audio_ports_config* config) const noexcept override;
  bool audioPortsConfigSelect(clap_id configId) noexcept override;
  uint32_t latencyGet() const noexcept override;
  uint32_t tailGet() const noexcept override;
  bool renderHasHardRealtimeRequirement() noexcept override;
  bool renderSetMode(clap_plugin_render_mode mode) noexcept override;

  uint32_t paramsCount() const noexcept override;
  bool paramsInfo(uint32_t paramIndex, clap_param_info* info) const noexcept override;
  bool paramsValue(clap_id paramId, double* value) noexcept override;
  bool paramsValueToText(clap_id paramId, double value, char* display, uint32_t size) noexcept override;
  bool paramsTextToValue(clap_id paramId, const char* display, double* value) noexcept override;
  void paramsFlush(const clap_input_events* in, const clap_output_events* out) noexcept override;

  bool stateSave(const clap_ostream* stream) noexcept override;
  bool stateLoad(const clap_istream* stream) noexcept override;

  void onTimer(clap_id timerId) noexcept override;
  void onPosixFd(int fd, clap_posix_fd_flags_t flags) noexcept override;

  // ---- clap.gui and clap.posix-fd-support: bound in IClapPluginGui.cpp ------------------------------
  // Answers get_extension for the editor's extensions; null for any other id.
  const void* GuiExtension(const char* id) noexcept;
  bool guiIsApiSupported(const char* api, bool isFloating) noexcept override;
  bool guiGetPreferredApi(const char** api, bool* isFloating) noexcept override;
  bool guiCreate(const char* api, bool isFloating) noexcept override;
  void guiDestroy() noexcept override;
  bool guiSetScale(double scale) noexcept override;
  bool guiGetSize(uint32_t* width, uint32_t* height) noexcept override;
  bool guiCanResize() noexcept override;
  bool guiGetResizeHints(clap_gui_resize_hints* hints) noexcept override;
  bool guiAdjustSize(uint32_t* width, uint32_t* height) noexcept override;
  bool guiSetSize(uint32_t width, uint32_t height) noexcept override;
  bool guiSetParent(const clap_window* window) noexcept override;
  bool guiSetTransient(const clap_window* window) noexcept override;
  void guiSuggestTitle(const char* title) noexcept override;
  bool guiShow() noexcept override;
  bool guiHide() noexcept override;
  // Opens the editor in parent; false when no view could be made (the parent is then forgotten).
  bool GUIWindowAttach(clap_xwnd parent) noexcept;
  // Closes any open editor and unhooks it from the run loop; safe to call more than once.
  void GuiTeardown() noexcept;
  // The editor is open and its view still exists (the host may have destroyed the parent window).
  bool GuiWindowIsOpen() const noexcept;

  clap_xwnd guiParent_ = 0;
  bool guiWindowOpen_ = false;

  // Current editor size as the host knows it (starts at the configured 640 x 540).
  int editorWidth_ = 0;
  int editorHeight_ = 0;

private:
  void SelectDefaultIOConfig() noexcept;
  void ProcessInputEvents(const clap_input_events* in) noexcept;
  void ProcessOutputEvents(const clap_output_events* out) noexcept;
  void RequestParamFlush() noexcept;
  // The host-visible value of every parameter, as get_value reports it.
  std::vector<double> HostVisibleValues() noexcept;
  // Main thread, from a timer or on_main_thread after a state load: the deferred params rescan.
  void SendPendingParamsRescan() noexcept;
  void CopyTransport(const clap_event_transport* transport) noexcept;

  std::unique_ptr<IPlugin> plug_;
  clap::helpers::ClapHostRunLoop runLoop_{host_};
  int ioConfigIdx_ = 0;
  // Host buffer pointers handed to the processor, sized at construction (no allocation in process).
  std::vector<float*> channels32_;
  std::vector<double*> channels64_;
  int silentSamples_ = 0;
  // max_frames of the last activation; 0 while inactive, when process refuses every block.
  uint32_t maxFrames_ = 0;

  int pendingLatency_ = 0;
  bool latencyChangePending_ = false;
  bool restartRequested_ = false;

  // Parameter gestures and values travelling to the host. Written only on the main thread (editor
  // edits, SyncMods), read by process on the audio thread or by flush; the host never runs process and
  // flush at once, so there is one reader at a time. Lock-free both ways (SpscRing).
  SpscRing<ParamToHostEntry, 512> paramToHost_;
  // A state load changed values the host sees. The rescan waits for the next main-thread callback or
  // timer: a host restoring a project sets its own copies of the values right after the load, and a
  // rescan inside the load would find them still stale and count the project as modified. Main thread.
  bool paramsRescanPending_ = false;
  // Coalesces flush requests: set by the main thread when a request is queued, cleared when it runs.
  std::atomic<bool> flushRequested_{false};
};

// A new instance around a new plug-in object (MakePlug); null when either cannot be built.
IClapPlugin* MakeClapInstance(const InstanceInfo& info);

}  // namespace dovemarch
