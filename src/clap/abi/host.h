#pragma once
// The host's side of the ABI as a plug-in sees it.
#include "clap/abi/core.h"

extern "C" {

typedef struct clap_host {
   clap_version_t clap_version;
   void* host_data;
   const char* name;
   const char* vendor;
   const char* url;
   const char* version;
   const void* (*get_extension)(const struct clap_host* host, const char* extension_id);
   // Deactivate and reactivate the plug-in (for example after a latency change). [thread-safe]
   void (*request_restart)(const struct clap_host* host);
   // Activate and start processing the plug-in. [thread-safe]
   void (*request_process)(const struct clap_host* host);
   // Ask for a call of clap_plugin.on_main_thread. [thread-safe]
   void (*request_callback)(const struct clap_host* host);
} clap_host_t;

} // extern "C"

static_assert(sizeof(clap_host_t) == 88);
static_assert(offsetof(clap_host_t, clap_version) == 0 && offsetof(clap_host_t, host_data) == 16 &&
              offsetof(clap_host_t, name) == 24 && offsetof(clap_host_t, vendor) == 32 &&
              offsetof(clap_host_t, url) == 40 && offsetof(clap_host_t, version) == 48 &&
              offsetof(clap_host_t, get_extension) == 56 && offsetof(clap_host_t, request_restart) == 64 &&
              offsetof(clap_host_t, request_process) == 72 && offsetof(clap_host_t, request_callback) == 80);
