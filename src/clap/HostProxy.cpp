/*
 * Wraps the host pointer so the plug-in can call host extensions without checking each one itself.
 * init asks the host for every extension once and caches the pointers, taking a compat id where
 * the stable one is missing. Each call method then checks the cached struct and the function
 * pointers it needs, and returns false or does nothing when they are absent. log falls back to
 * stderr when the host has no log.
 */
#include "clap/HostProxy.h"

#include <cstdio>

namespace clap::helpers {

HostProxy::HostProxy(const clap_host* host) noexcept : host_(host) {}

const void* HostProxy::query(const char* id) const noexcept {
  // A null host, or one without get_extension, yields null instead of a crash.
  if (!host_ || !host_->get_extension) return nullptr;
  return host_->get_extension(host_, id);
}

void HostProxy::init() noexcept {
  if (!host_ || !host_->get_extension) return;
  // Tries the stable id first, then the compat id, so a host that knows only the compat track-info
  // id still fills hostTrackInfo.
  auto first = [this](const char* id, const char* fallback) {
    const void* ext = query(id);
    return ext ? ext : query(fallback);
  };
  // Each extension is asked for only here; the other methods read these cached pointers, so what
  // the host supports is fixed when init runs.
  hostLog = static_cast<const clap_host_log*>(query(CLAP_EXT_LOG));
  hostThreadCheck = static_cast<const clap_host_thread_check*>(query(CLAP_EXT_THREAD_CHECK));
  hostThreadPool = query(CLAP_EXT_THREAD_POOL);
  hostAudioPorts = static_cast<const clap_host_audio_ports*>(query(CLAP_EXT_AUDIO_PORTS));
  hostAudioPortsConfig = static_cast<const clap_host_audio_ports_config*>(query(CLAP_EXT_AUDIO_PORTS_CONFIG));
  hostNotePorts = query(CLAP_EXT_NOTE_PORTS);
  hostTimerSupport = static_cast<const clap_host_timer_support*>(query(CLAP_EXT_TIMER_SUPPORT));
  hostPosixFdSupport = static_cast<const clap_host_posix_fd_support*>(query(CLAP_EXT_POSIX_FD_SUPPORT));
  hostResourceDirectory = query(CLAP_EXT_RESOURCE_DIRECTORY);
  hostLatency = static_cast<const clap_host_latency*>(query(CLAP_EXT_LATENCY));
  hostGui = static_cast<const clap_host_gui*>(query(CLAP_EXT_GUI));
  hostParamHovered = query(CLAP_EXT_PARAM_HOVERED);
  hostParams = static_cast<const clap_host_params*>(query(CLAP_EXT_PARAMS));
  hostParamsOrigin = query(CLAP_EXT_PARAMS_ORIGIN);
  hostTrackInfo = static_cast<const clap_host_track_info*>(first(CLAP_EXT_TRACK_INFO, CLAP_EXT_TRACK_INFO_COMPAT));
  hostState = static_cast<const clap_host_state*>(query(CLAP_EXT_STATE));
  hostNoteName = query(CLAP_EXT_NOTE_NAME);
  hostRemoteControls = first(CLAP_EXT_REMOTE_CONTROLS, CLAP_EXT_REMOTE_CONTROLS_COMPAT);
  hostVoiceInfo = query(CLAP_EXT_VOICE_INFO);
  hostContextMenu = first(CLAP_EXT_CONTEXT_MENU, CLAP_EXT_CONTEXT_MENU_COMPAT);
  hostPresetLoad = first(CLAP_EXT_PRESET_LOAD, CLAP_EXT_PRESET_LOAD_COMPAT);
  hostUndo = query(CLAP_EXT_UNDO);
  hostScratchMemory = query(CLAP_EXT_SCRATCH_MEMORY);
  hostMiniCurveDisplay = query(CLAP_EXT_MINI_CURVE_DISPLAY);
  hostWebview = query(CLAP_EXT_WEBVIEW);
  hostFlushEvents = query(CLAP_EXT_FLUSH_EVENTS);
  hostBackgroundProgress = query(CLAP_EXT_BACKGROUND_PROGRESS);
  hostTransportControl = query(CLAP_EXT_TRANSPORT_CONTROL);
}

void HostProxy::log(clap_log_severity severity, const char* message) const noexcept {
  if (!message) return;
  // The host's log is used only when both the extension and its function are present.
  if (hostLog && hostLog->log) {
    hostLog->log(host_, severity, message);
    return;
  }
  // Errors and the log stream both end up on stderr; flushed so a crash right after keeps the line.
  (void)severity;
  std::fprintf(stderr, "%s\n", message);
  std::fflush(stderr);
}

bool HostProxy::canUseThreadCheck() const noexcept {
  // Both functions are required, so isMainThread never calls through a half-filled struct.
  return hostThreadCheck && hostThreadCheck->is_main_thread && hostThreadCheck->is_audio_thread;
}

bool HostProxy::isMainThread() const noexcept {
  // Returns false, not true, when the host offers no thread check, so "not main" and "unknown"
  // look alike to callers.
  return canUseThreadCheck() && hostThreadCheck->is_main_thread(host_);
}

void HostProxy::requestCallback() const noexcept {
  // Does nothing when the host lacks the function.
  if (host_ && host_->request_callback) host_->request_callback(host_);
}

void HostProxy::requestRestart() const noexcept {
  if (host_ && host_->request_restart) host_->request_restart(host_);
}

bool HostProxy::stateMarkDirty() const noexcept {
  // The result says whether the host was told, not whether the state changed.
  if (!hostState || !hostState->mark_dirty) return false;
  hostState->mark_dirty(host_);
  return true;
}

bool HostProxy::canUseTimerSupport() const noexcept {
  // Register and unregister are both required, so any timer that can be registered can also be
  // removed.
  return hostTimerSupport && hostTimerSupport->register_timer && hostTimerSupport->unregister_timer;
}

bool HostProxy::timerSupportRegister(uint32_t periodMs, clap_id* timerId) const noexcept {
  // A null timerId is refused before the host is called.
  return canUseTimerSupport() && timerId && hostTimerSupport->register_timer(host_, periodMs, timerId);
}

bool HostProxy::timerSupportUnregister(clap_id timerId) const noexcept {
  return canUseTimerSupport() && hostTimerSupport->unregister_timer(host_, timerId);
}

bool HostProxy::canUsePosixFdSupport() const noexcept {
  // All three functions are required, even by callers that use only one of them.
  return hostPosixFdSupport && hostPosixFdSupport->register_fd && hostPosixFdSupport->modify_fd &&
         hostPosixFdSupport->unregister_fd;
}

bool HostProxy::posixFdSupportRegister(int fd, clap_posix_fd_flags_t flags) const noexcept {
  return canUsePosixFdSupport() && hostPosixFdSupport->register_fd(host_, fd, flags);
}

bool HostProxy::posixFdSupportModify(int fd, clap_posix_fd_flags_t flags) const noexcept {
  return canUsePosixFdSupport() && hostPosixFdSupport->modify_fd(host_, fd, flags);
}

bool HostProxy::posixFdSupportUnregister(int fd) const noexcept {
  // False both when the host lacks the extension and when it refuses the call.
  return canUsePosixFdSupport() && hostPosixFdSupport->unregister_fd(host_, fd);
}

}  // namespace clap::helpers
