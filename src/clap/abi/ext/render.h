/*
 * Declares the render extension: set takes CLAP_RENDER_REALTIME or CLAP_RENDER_OFFLINE, passed as
 * a fixed 32-bit int so the enum's width stays out of the ABI.
 */
#pragma once
// "clap.render": realtime or offline rendering.
#include "clap/abi/plugin.h"

inline constexpr char CLAP_EXT_RENDER[] = "clap.render";

extern "C" {

enum {
   CLAP_RENDER_REALTIME = 0,
   CLAP_RENDER_OFFLINE = 1,
};
typedef int32_t clap_plugin_render_mode;

typedef struct clap_plugin_render {
   bool (*has_hard_realtime_requirement)(const clap_plugin_t* plugin);
   bool (*set)(const clap_plugin_t* plugin, clap_plugin_render_mode mode);
} clap_plugin_render_t;

} // extern "C"

static_assert(sizeof(clap_plugin_render_t) == 16 && offsetof(clap_plugin_render_t, set) == 8);
