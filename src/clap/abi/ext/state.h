/*
 * Declares the state extension. save writes the plug-in's state to a host output stream and load
 * reads it back from an input stream. The host's mark_dirty lets the plug-in flag unsaved changes.
 */
#pragma once
// "clap.state": save and load the plug-in's state through host streams.
#include "clap/abi/host.h"
#include "clap/abi/plugin.h"
#include "clap/abi/stream.h"

inline constexpr char CLAP_EXT_STATE[] = "clap.state";

extern "C" {

typedef struct clap_plugin_state {
   bool (*save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
   bool (*load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

typedef struct clap_host_state {
   void (*mark_dirty)(const clap_host_t* host);
} clap_host_state_t;

} // extern "C"

static_assert(sizeof(clap_plugin_state_t) == 16 && offsetof(clap_plugin_state_t, save) == 0 &&
              offsetof(clap_plugin_state_t, load) == 8);
static_assert(sizeof(clap_host_state_t) == 8);
