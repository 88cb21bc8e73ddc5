#pragma once
// "clap.latency" and "clap.tail": delay and tail length in samples.
#include "clap/abi/host.h"
#include "clap/abi/plugin.h"

inline constexpr char CLAP_EXT_LATENCY[] = "clap.latency";
inline constexpr char CLAP_EXT_TAIL[] = "clap.tail";

extern "C" {

typedef struct clap_plugin_latency {
   uint32_t (*get)(const clap_plugin_t* plugin);
} clap_plugin_latency_t;

typedef struct clap_host_latency {
   // Only while the plug-in is inactive; an active plug-in asks for a restart instead.
   void (*changed)(const clap_host_t* host);
} clap_host_latency_t;

typedef struct clap_plugin_tail {
   uint32_t (*get)(const clap_plugin_t* plugin); // UINT32_MAX = infinite
} clap_plugin_tail_t;

typedef struct clap_host_tail {
   void (*changed)(const clap_host_t* host);
} clap_host_tail_t;

} // extern "C"

static_assert(sizeof(clap_plugin_latency_t) == 8 && sizeof(clap_host_latency_t) == 8);
static_assert(sizeof(clap_plugin_tail_t) == 8 && sizeof(clap_host_tail_t) == 8);
