#pragma once
// The host's side of one plug-in instance: the clap_host pointer and the host extensions, queried once
// at init. Main thread except where a method says otherwise.

#include "clap/abi/clap.h"
#include "clap/abi/ext/audio-ports.h"
#include "clap/abi/ext/gui.h"
#include "clap/abi/ext/latency.h"
#include "clap/abi/ext/log.h"
#include "clap/abi/ext/params.h"
#include "clap/abi/ext/render.h"
#include "clap/abi/ext/state.h"
#include "clap/abi/ext/timer-support.h"
#include "clap/abi/ext/track-info.h"

namespace clap::helpers {

class HostProxy {
public:
  explicit HostProxy(const clap_host* host) noexcept;

  // Queries every host extension once; must run on the main thread from the plug-in's init.
  void init() noexcept;

  const clap_host* clapHost() const noexcept { return host_; }

  // To the host's log when it has one, else to stderr.
  void log(clap_log_severity severity, const char* message) const noexcept;

  // True only when the host offers thread-check with both functions and says so.
  bool canUseThreadCheck() const noexcept;
  bool isMainThread() const noexcept;

  void requestCallback() const noexcept;
  void requestRestart() const noexcept;
  // clap.state mark_dirty; false when the host does not offer it.
  bool stateMarkDirty() const noexcept;

  bool canUseTimerSupport() const noexcept;
  bool timerSupportRegister(uint32_t periodMs, clap_id* timerId) const noexcept;
  bool timerSupportUnregister(clap_id timerId) const noexcept;

  bool canUsePosixFdSupport() const noexcept;
  bool posixFdSupportRegister(int fd, clap_posix_fd_flags_t flags) const noexcept;
  bool posixFdSupportModify(int fd, clap_posix_fd_flags_t flags) const noexcept;
  bool posixFdSupportUnregister(int fd) const noexcept;

  // The extension records themselves (null when the host lacks them).
  const clap_host_log* hostLog = nullptr;
  const clap_host_thread_check* hostThreadCheck = nullptr;
  const void* hostThreadPool = nullptr;
  const clap_host_audio_ports* hostAudioPorts = nullptr;
  const clap_host_audio_ports_config* hostAudioPortsConfig = nullptr;
  const void* hostNotePorts = nullptr;
  const clap_host_timer_support* hostTimerSupport = nullptr;
  const clap_host_posix_fd_support* hostPosixFdSupport = nullptr;
  const void* hostResourceDirectory = nullptr;
  const clap_host_latency* hostLatency = nullptr;
  const clap_host_gui* hostGui = nullptr;
  const void* hostParamHovered = nullptr;
  const clap_host_params* hostParams = nullptr;
  const void* hostParamsOrigin = nullptr;
  const clap_host_track_info* hostTrackInfo = nullptr;
  const clap_host_state* hostState = nullptr;
  const void* hostNoteName = nullptr;
  const void* hostRemoteControls = nullptr;
  const void* hostVoiceInfo = nullptr;
  const void* hostContextMenu = nullptr;
  const void* hostPresetLoad = nullptr;
  const void* hostUndo = nullptr;
  const void* hostScratchMemory = nullptr;
  const void* hostMiniCurveDisplay = nullptr;
  const void* hostWebview = nullptr;
  const void* hostFlushEvents = nullptr;
  const void* hostBackgroundProgress = nullptr;
  const void* hostTransportControl = nullptr;

private:
  const void* query(const char* id) const noexcept;

  const clap_host* host_;
};

}  // namespace clap::helpers
