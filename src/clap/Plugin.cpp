/*
 * Implements the lower CLAP layer. The constructor fills the clap_plugin record with static
 * trampolines and stores the instance in plugin_data, so each host call is turned back into the
 * object by self() and sent to a virtual method. The lifecycle trampolines also keep the
 * initialized, active, processing and being-destroyed flags and the sample rate in step with what
 * those virtuals return. The extension tables are constant structs of lambdas that route calls the
 * same way; an upper layer hands out their addresses from extension(). Work meant for the main
 * thread is queued under a mutex and drained in on_main_thread and during destroy.
 */
#include "clap/Plugin.h"

#include <new>

namespace clap::helpers {

// The record is a member, so its address and plugin_data stay valid for the object's whole life,
// until clapDestroy deletes it.
Plugin::Plugin(const clap_plugin_descriptor* desc, const clap_host* host) noexcept : host_(host) {
  plugin_.desc = desc;
  plugin_.plugin_data = this;
  plugin_.init = clapInit;
  plugin_.destroy = clapDestroy;
  plugin_.activate = clapActivate;
  plugin_.deactivate = clapDeactivate;
  plugin_.start_processing = clapStartProcessing;
  plugin_.stop_processing = clapStopProcessing;
  plugin_.reset = clapReset;
  plugin_.process = clapProcess;
  plugin_.get_extension = clapExtension;
  plugin_.on_main_thread = clapOnMainThread;
}

Plugin::~Plugin() = default;

// Only a null record is answered with null; any other record is read through its plugin_data.
Plugin* Plugin::from(const clap_plugin* plugin) noexcept {
  return plugin ? static_cast<Plugin*>(plugin->plugin_data) : nullptr;
}

// Unlike from(), self() does not test for null; every trampoline passes it the record the host
// called with.
Plugin& Plugin::self(const clap_plugin* plugin) noexcept { return *static_cast<Plugin*>(plugin->plugin_data); }

bool Plugin::runOnMainThread(std::function<void()> callable) noexcept {
  // An empty std::function would throw bad_function_call when invoked, and this function is
  // noexcept, so an empty callable is refused up front.
  if (!callable) return false;
  // On the main thread the callable runs before this returns, so the caller sees its effect at
  // once; no host callback is requested.
  if (host_.isMainThread()) {
    callable();
    return true;
  }
  // push_back on a deque may throw bad_alloc, which must be caught here because an exception
  // escaping a noexcept function calls std::terminate.
  try {
    std::lock_guard lock(callbackMutex_);
    callbacks_.push_back(std::move(callable));
  } catch (...) {
    host_.log(CLAP_LOG_ERROR, "main-thread callback dropped: out of memory");
    return false;
  }
  // The request is made after the lock is released; several queued callables may share one
  // request, because the drain runs until the queue is empty.
  host_.requestCallback();
  return true;
}

// Each callable is moved out and the lock is released before it runs, so a callable may itself
// call runOnMainThread without deadlocking on the non-recursive mutex. Example: with A queued, A
// queues B; the loop runs A, finds B, runs it, then sees an empty queue and returns.
void Plugin::runCallbacksOnMainThread() noexcept {
  for (;;) {
    std::function<void()> callable;
    {
      std::lock_guard lock(callbackMutex_);
      if (callbacks_.empty()) return;
      callable = std::move(callbacks_.front());
      callbacks_.pop_front();
    }
    callable();
  }
}

// Defaults for a plug-in that offers nothing; IClapPlugin overrides what it offers.
bool Plugin::activate(double, uint32_t, uint32_t) noexcept { return true; }
// A layer that does not override process reports an error for every block.
clap_process_status Plugin::process(const clap_process*) noexcept { return CLAP_PROCESS_ERROR; }
const void* Plugin::extension(const char*) noexcept { return nullptr; }
uint32_t Plugin::audioPortsCount(bool) const noexcept { return 0; }
bool Plugin::audioPortsInfo(uint32_t, bool, clap_audio_port_info*) const noexcept { return false; }
bool Plugin::audioPortsConfigGet(uint32_t, clap_audio_ports_config*) const noexcept { return false; }
bool Plugin::audioPortsConfigSelect(clap_id) noexcept { return false; }
bool Plugin::renderSetMode(clap_plugin_render_mode) noexcept { return false; }
bool Plugin::paramsInfo(uint32_t, clap_param_info*) const noexcept { return false; }
bool Plugin::paramsValue(clap_id, double*) noexcept { return false; }
bool Plugin::paramsValueToText(clap_id, double, char*, uint32_t) noexcept { return false; }
bool Plugin::paramsTextToValue(clap_id, const char*, double*) noexcept { return false; }
void Plugin::paramsFlush(const clap_input_events*, const clap_output_events*) noexcept {}
bool Plugin::stateSave(const clap_ostream*) noexcept { return false; }
bool Plugin::stateLoad(const clap_istream*) noexcept { return false; }
void Plugin::onTimer(clap_id) noexcept {}
void Plugin::onPosixFd(int, clap_posix_fd_flags_t) noexcept {}
bool Plugin::guiIsApiSupported(const char*, bool) noexcept { return false; }
bool Plugin::guiGetPreferredApi(const char**, bool*) noexcept { return false; }
bool Plugin::guiCreate(const char*, bool) noexcept { return false; }
bool Plugin::guiSetScale(double) noexcept { return false; }
bool Plugin::guiGetSize(uint32_t*, uint32_t*) noexcept { return false; }
bool Plugin::guiGetResizeHints(clap_gui_resize_hints*) noexcept { return false; }
bool Plugin::guiAdjustSize(uint32_t*, uint32_t*) noexcept { return false; }
bool Plugin::guiSetSize(uint32_t, uint32_t) noexcept { return false; }
bool Plugin::guiSetParent(const clap_window*) noexcept { return false; }
bool Plugin::guiSetTransient(const clap_window*) noexcept { return false; }
void Plugin::guiSuggestTitle(const char*) noexcept {}

// ---- clap_plugin trampolines -------------------------------------------------------------------

bool Plugin::clapInit(const clap_plugin* plugin) noexcept {
  // initialized_ is set even when the virtual init fails, and host_.init() runs first so an
  // override can already use host_.
  Plugin& p = self(plugin);
  p.initialized_ = true;
  p.host_.init();
  return p.init();
}

void Plugin::clapDestroy(const clap_plugin* plugin) noexcept {
  Plugin& p = self(plugin);
  // The flag is raised first so the teardown below, and any callable it runs, can see that the
  // instance is going away.
  p.beingDestroyed_.store(true, std::memory_order_release);
  // The editor is torn down before deactivation; the flags are cleared here too, for an override
  // of guiDestroy that does not clear them itself.
  if (p.guiCreated_) {
    p.guiDestroy();
    p.guiCreated_ = false;
    p.guiParentSet_ = false;
    p.guiFloating_ = false;
  }
  // Deactivation runs only for an instance that is still active.
  if (p.active_.load(std::memory_order_acquire)) {
    p.deactivate();
    p.active_.store(false, std::memory_order_release);
    p.sampleRate_ = 0.0;
  }
  // Callables still queued run now, while the object exists; any queued after this point would
  // refer to a deleted instance.
  p.runCallbacksOnMainThread();
  // The instance must have been created with new, as this deletes it through the base class's
  // virtual destructor.
  delete &p;
}

bool Plugin::clapActivate(const clap_plugin* plugin, double sampleRate, uint32_t minFrames,
                          uint32_t maxFrames) noexcept {
  Plugin& p = self(plugin);
  // activating_ stays true only for the duration of the virtual activate, so isActivating() can
  // tell code called from inside it apart.
  p.activating_ = true;
  const bool ok = p.activate(sampleRate, minFrames, maxFrames);
  // State changes only on success: if activate(48000, 32, 1024) returns false, active_ stays false
  // and sampleRate_ keeps its old value.
  if (ok) {
    p.sampleRate_ = sampleRate;
    p.active_.store(true, std::memory_order_release);
  }
  p.activating_ = false;
  return ok;
}

void Plugin::clapDeactivate(const clap_plugin* plugin) noexcept {
  Plugin& p = self(plugin);
  // Deactivation clears the active flag and sample rate unconditionally, whether or not an
  // activation succeeded.
  p.deactivate();
  p.active_.store(false, std::memory_order_release);
  p.sampleRate_ = 0.0;
}

bool Plugin::clapStartProcessing(const clap_plugin* plugin) noexcept {
  Plugin& p = self(plugin);
  // processing_ mirrors the result, so a failed start leaves the instance marked as not
  // processing.
  const bool ok = p.startProcessing();
  p.processing_.store(ok, std::memory_order_release);
  return ok;
}

void Plugin::clapStopProcessing(const clap_plugin* plugin) noexcept {
  Plugin& p = self(plugin);
  p.stopProcessing();
  p.processing_.store(false, std::memory_order_release);
}

void Plugin::clapReset(const clap_plugin* plugin) noexcept { self(plugin).reset(); }

clap_process_status Plugin::clapProcess(const clap_plugin* plugin, const clap_process* process) noexcept {
  return self(plugin).process(process);
}

const void* Plugin::clapExtension(const clap_plugin* plugin, const char* id) noexcept {
  // A null id is answered here, so overrides of extension() may compare it without a null check.
  if (!id) return nullptr;
  return self(plugin).extension(id);
}

void Plugin::clapOnMainThread(const clap_plugin* plugin) noexcept {
  Plugin& p = self(plugin);
  // Queued callables run before the override's own main-thread pass, so work queued from other
  // threads is done first.
  p.runCallbacksOnMainThread();
  p.onMainThread();
}

// ---- extension tables ------------------------------------------------------------------------

const clap_plugin_audio_ports Plugin::sAudioPorts = {
    [](const clap_plugin* plugin, bool isInput) noexcept { return self(plugin).audioPortsCount(isInput); },
    [](const clap_plugin* plugin, uint32_t index, bool isInput, clap_audio_port_info* info) noexcept {
      return self(plugin).audioPortsInfo(index, isInput, info);
    },
};

// Each table is initialized positionally, so its lambdas must stay in the field order of the
// matching CLAP struct; capture-free lambdas convert to the plain function pointers those fields
// hold.
const clap_plugin_audio_ports_config Plugin::sAudioPortsConfig = {
    [](const clap_plugin* plugin) noexcept { return self(plugin).audioPortsConfigCount(); },
    [](const clap_plugin* plugin, uint32_t index, clap_audio_ports_config* config) noexcept {
      return self(plugin).audioPortsConfigGet(index, config);
    },
    [](const clap_plugin* plugin, clap_id configId) noexcept {
      return self(plugin).audioPortsConfigSelect(configId);
    },
};

const clap_plugin_latency Plugin::sLatency = {
    [](const clap_plugin* plugin) noexcept { return self(plugin).latencyGet(); },
};

const clap_plugin_tail Plugin::sTail = {
    [](const clap_plugin* plugin) noexcept { return self(plugin).tailGet(); },
};

const clap_plugin_render Plugin::sRender = {
    [](const clap_plugin* plugin) noexcept { return self(plugin).renderHasHardRealtimeRequirement(); },
    [](const clap_plugin* plugin, clap_plugin_render_mode mode) noexcept {
      return self(plugin).renderSetMode(mode);
    },
};

// The entries here map to count, get_info, get_value, value_to_text, text_to_value and flush, in
// that order.
const clap_plugin_params Plugin::sParams = {
    [](const clap_plugin* plugin) noexcept { return self(plugin).paramsCount(); },
    [](const clap_plugin* plugin, uint32_t index, clap_param_info* info) noexcept {
      return self(plugin).paramsInfo(index, info);
    },
    [](const clap_plugin* plugin, clap_id id, double* value) noexcept { return self(plugin).paramsValue(id, value); },
    [](const clap_plugin* plugin, clap_id id, double value, char* display, uint32_t size) noexcept {
      return self(plugin).paramsValueToText(id, value, display, size);
    },
    [](const clap_plugin* plugin, clap_id id, const char* display, double* value) noexcept {
      return self(plugin).paramsTextToValue(id, display, value);
    },
    [](const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out) noexcept {
      self(plugin).paramsFlush(in, out);
    },
};

const clap_plugin_state Plugin::sState = {
    [](const clap_plugin* plugin, const clap_ostream* stream) noexcept { return self(plugin).stateSave(stream); },
    [](const clap_plugin* plugin, const clap_istream* stream) noexcept { return self(plugin).stateLoad(stream); },
};

const clap_plugin_timer_support Plugin::sTimerSupport = {
    [](const clap_plugin* plugin, clap_id timerId) noexcept { self(plugin).onTimer(timerId); },
};

const clap_plugin_posix_fd_support Plugin::sPosixFdSupport = {
    [](const clap_plugin* plugin, int fd, clap_posix_fd_flags_t flags) noexcept { self(plugin).onPosixFd(fd, flags); },
};

// The entries follow the CLAP gui struct's field order, from is_api_supported to hide; each one
// forwards to the matching gui virtual.
const clap_plugin_gui Plugin::sGui = {
    [](const clap_plugin* plugin, const char* api, bool isFloating) noexcept {
      return self(plugin).guiIsApiSupported(api, isFloating);
    },
    [](const clap_plugin* plugin, const char** api, bool* isFloating) noexcept {
      return self(plugin).guiGetPreferredApi(api, isFloating);
    },
    [](const clap_plugin* plugin, const char* api, bool isFloating) noexcept {
      return self(plugin).guiCreate(api, isFloating);
    },
    [](const clap_plugin* plugin) noexcept { self(plugin).guiDestroy(); },
    [](const clap_plugin* plugin, double scale) noexcept { return self(plugin).guiSetScale(scale); },
    [](const clap_plugin* plugin, uint32_t* width, uint32_t* height) noexcept {
      return self(plugin).guiGetSize(width, height);
    },
    [](const clap_plugin* plugin) noexcept { return self(plugin).guiCanResize(); },
    [](const clap_plugin* plugin, clap_gui_resize_hints* hints) noexcept {
      return self(plugin).guiGetResizeHints(hints);
    },
    [](const clap_plugin* plugin, uint32_t* width, uint32_t* height) noexcept {
      return self(plugin).guiAdjustSize(width, height);
    },
    [](const clap_plugin* plugin, uint32_t width, uint32_t height) noexcept {
      return self(plugin).guiSetSize(width, height);
    },
    [](const clap_plugin* plugin, const clap_window* window) noexcept { return self(plugin).guiSetParent(window); },
    [](const clap_plugin* plugin, const clap_window* window) noexcept {
      return self(plugin).guiSetTransient(window);
    },
    [](const clap_plugin* plugin, const char* title) noexcept { self(plugin).guiSuggestTitle(title); },
    [](const clap_plugin* plugin) noexcept { return self(plugin).guiShow(); },
    [](const clap_plugin* plugin) noexcept { return self(plugin).guiHide(); },
};

}  // namespace clap::helpers
