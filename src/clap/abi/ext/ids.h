#pragma once
// Ids of the extensions a host proxy asks the host for, including those the project declares no
// structures for (it only records whether the host offers them). Extensions with structures declare
// their id next to them and are re-exported here.
#include "clap/abi/ext/audio-ports.h"
#include "clap/abi/ext/gui.h"
#include "clap/abi/ext/latency.h"
#include "clap/abi/ext/log.h"
#include "clap/abi/ext/params.h"
#include "clap/abi/ext/render.h"
#include "clap/abi/ext/state.h"
#include "clap/abi/ext/timer-support.h"
#include "clap/abi/ext/track-info.h"

inline constexpr char CLAP_EXT_NOTE_PORTS[] = "clap.note-ports";
inline constexpr char CLAP_EXT_THREAD_POOL[] = "clap.thread-pool";
inline constexpr char CLAP_EXT_RESOURCE_DIRECTORY[] = "clap.resource-directory/1";
inline constexpr char CLAP_EXT_PARAM_HOVERED[] = "clap.param-hovered/1";
inline constexpr char CLAP_EXT_PARAMS_ORIGIN[] = "clap.params-origin/1";
inline constexpr char CLAP_EXT_STATE_CONTEXT[] = "clap.state-context/2";
inline constexpr char CLAP_EXT_NOTE_NAME[] = "clap.note-name";
inline constexpr char CLAP_EXT_REMOTE_CONTROLS[] = "clap.remote-controls/2";
inline constexpr char CLAP_EXT_REMOTE_CONTROLS_COMPAT[] = "clap.remote-controls.draft/2";
inline constexpr char CLAP_EXT_VOICE_INFO[] = "clap.voice-info";
inline constexpr char CLAP_EXT_CONTEXT_MENU[] = "clap.context-menu/1";
inline constexpr char CLAP_EXT_CONTEXT_MENU_COMPAT[] = "clap.context-menu.draft/0";
inline constexpr char CLAP_EXT_PRESET_LOAD[] = "clap.preset-load/2";
inline constexpr char CLAP_EXT_PRESET_LOAD_COMPAT[] = "clap.preset-load.draft/2";
inline constexpr char CLAP_EXT_UNDO[] = "clap.undo/4";
inline constexpr char CLAP_EXT_SCRATCH_MEMORY[] = "clap.scratch-memory/1";
inline constexpr char CLAP_EXT_MINI_CURVE_DISPLAY[] = "clap.mini-curve-display/3";
inline constexpr char CLAP_EXT_WEBVIEW[] = "clap.webview/3";
inline constexpr char CLAP_EXT_FLUSH_EVENTS[] = "clap.flush-events/1";
inline constexpr char CLAP_EXT_BACKGROUND_PROGRESS[] = "clap.background-progress/1";
inline constexpr char CLAP_EXT_TRANSPORT_CONTROL[] = "clap.transport-control/2";
