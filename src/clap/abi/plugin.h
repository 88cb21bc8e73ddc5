/*
 * Declares the descriptor that a factory lists for each plug-in, and the instance table a host
 * drives. The host calls init, then activate with the sample rate and block-size bounds, then
 * start_processing. It then makes repeated process calls, and later calls stop_processing,
 * deactivate and destroy. get_extension returns an extension table for an id string such as those
 * in ext/, and on_main_thread answers the host's request_callback.
 */
#pragma once
// The plug-in descriptor and the per-instance function table.
#include "clap/abi/process.h"

extern "C" {

typedef struct clap_plugin_descriptor {
   clap_version_t clap_version;
   const char* id;
   const char* name;
   const char* vendor;
   const char* url;
   const char* manual_url;
   const char* support_url;
   const char* version;
   const char* description;
   const char* const* features; // null-terminated
} clap_plugin_descriptor_t;

typedef struct clap_plugin {
   const clap_plugin_descriptor_t* desc;
   void* plugin_data;
   bool (*init)(const struct clap_plugin* plugin);
   void (*destroy)(const struct clap_plugin* plugin);
   // min_frames_count and max_frames_count bound the frames_count of the process blocks that
   // follow while the plug-in is active.
   bool (*activate)(const struct clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                    uint32_t max_frames_count);
   void (*deactivate)(const struct clap_plugin* plugin);
   bool (*start_processing)(const struct clap_plugin* plugin);
   void (*stop_processing)(const struct clap_plugin* plugin);
   void (*reset)(const struct clap_plugin* plugin);
   // Returns one of the CLAP_PROCESS_* values, for example CLAP_PROCESS_ERROR (0) or
   // CLAP_PROCESS_CONTINUE (1).
   clap_process_status (*process)(const struct clap_plugin* plugin, const clap_process_t* process);
   const void* (*get_extension)(const struct clap_plugin* plugin, const char* id);
   void (*on_main_thread)(const struct clap_plugin* plugin);
} clap_plugin_t;

} // extern "C"

// The version is padded to 16 bytes, and nine pointers follow at 16 through 80, for 88 bytes in
// total.
static_assert(sizeof(clap_plugin_descriptor_t) == 88);
static_assert(offsetof(clap_plugin_descriptor_t, clap_version) == 0 && offsetof(clap_plugin_descriptor_t, id) == 16 &&
              offsetof(clap_plugin_descriptor_t, name) == 24 && offsetof(clap_plugin_descriptor_t, vendor) == 32 &&
              offsetof(clap_plugin_descriptor_t, url) == 40 && offsetof(clap_plugin_descriptor_t, manual_url) == 48 &&
              offsetof(clap_plugin_descriptor_t, support_url) == 56 &&
              offsetof(clap_plugin_descriptor_t, version) == 64 &&
              offsetof(clap_plugin_descriptor_t, description) == 72 &&
              offsetof(clap_plugin_descriptor_t, features) == 80);

// Two data pointers and ten function pointers, 12 × 8 = 96 bytes, in declaration order.
static_assert(sizeof(clap_plugin_t) == 96);
static_assert(offsetof(clap_plugin_t, desc) == 0 && offsetof(clap_plugin_t, plugin_data) == 8 &&
              offsetof(clap_plugin_t, init) == 16 && offsetof(clap_plugin_t, destroy) == 24 &&
              offsetof(clap_plugin_t, activate) == 32 && offsetof(clap_plugin_t, deactivate) == 40 &&
              offsetof(clap_plugin_t, start_processing) == 48 && offsetof(clap_plugin_t, stop_processing) == 56 &&
              offsetof(clap_plugin_t, reset) == 64 && offsetof(clap_plugin_t, process) == 72 &&
              offsetof(clap_plugin_t, get_extension) == 80 && offsetof(clap_plugin_t, on_main_thread) == 88);
