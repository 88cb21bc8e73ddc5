/*
 * Declares the audio-ports and audio-ports-config extensions. The plug-in reports its input and
 * output buses through count and get, and may offer named bus configurations that the host picks
 * with select. The host tables let the plug-in ask for a rescan after something changes. The flag
 * enums are single bits meant to be OR-ed together, and static checks lock every struct to its
 * x86-64 layout.
 */
#pragma once
// "clap.audio-ports" and "clap.audio-ports-config": the plug-in's audio buses and their configurations.
#include "clap/abi/host.h"
#include "clap/abi/plugin.h"

inline constexpr char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
inline constexpr char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";
inline constexpr char CLAP_PORT_MONO[] = "mono";
inline constexpr char CLAP_PORT_STEREO[] = "stereo";

extern "C" {

// Port flags are OR-ed into clap_audio_port_info.flags; each is a distinct bit, so a port can be
// main and support 64-bit samples at once (value 3).
enum {
   CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
   CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
   CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
   CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
};

// The host passes this in and get fills it for one bus, so the plug-in writes into caller-owned
// memory.
typedef struct clap_audio_port_info {
   clap_id id;
   // The name is copied into this fixed 256-byte array in place, not pointed to, so it must fit
   // with its terminator.
   char name[CLAP_NAME_SIZE];
   uint32_t flags;
   uint32_t channel_count;
   const char* port_type; // CLAP_PORT_MONO, CLAP_PORT_STEREO or null
   clap_id in_place_pair;
} clap_audio_port_info_t;

typedef struct clap_plugin_audio_ports {
   // is_input selects which direction both calls refer to; get's index is meant to stay below
   // count for the same direction.
   uint32_t (*count)(const clap_plugin_t* plugin, bool is_input);
   bool (*get)(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
} clap_plugin_audio_ports_t;

// Rescan flags are OR-ed into the flags argument of clap_host_audio_ports.rescan;
// is_rescan_flag_supported lets the plug-in test one bit before it relies on it.
enum {
   CLAP_AUDIO_PORTS_RESCAN_NAMES = 1 << 0,
   CLAP_AUDIO_PORTS_RESCAN_FLAGS = 1 << 1,
   CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT = 1 << 2,
   CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE = 1 << 3,
   CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR = 1 << 4,
   CLAP_AUDIO_PORTS_RESCAN_LIST = 1 << 5,
};

typedef struct clap_host_audio_ports {
   bool (*is_rescan_flag_supported)(const clap_host_t* host, uint32_t flag);
   void (*rescan)(const clap_host_t* host, uint32_t flags);
} clap_host_audio_ports_t;

// Summarises one selectable configuration: bus counts plus, when the matching has_main flag is
// set, the main bus's channel count and port type.
typedef struct clap_audio_ports_config {
   clap_id id;
   char name[CLAP_NAME_SIZE];
   uint32_t input_port_count;
   uint32_t output_port_count;
   bool has_main_input;
   uint32_t main_input_channel_count;
   const char* main_input_port_type;
   bool has_main_output;
   uint32_t main_output_channel_count;
   const char* main_output_port_type;
} clap_audio_ports_config_t;

typedef struct clap_plugin_audio_ports_config {
   uint32_t (*count)(const clap_plugin_t* plugin);
   bool (*get)(const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config);
   bool (*select)(const clap_plugin_t* plugin, clap_id config_id);
} clap_plugin_audio_ports_config_t;

typedef struct clap_host_audio_ports_config {
   void (*rescan)(const clap_host_t* host);
} clap_host_audio_ports_config_t;

} // extern "C"

// The id (4) plus the name (256) end at 260, flags sits at 260 and channel_count at 264. The next
// pointer needs 8-byte alignment, so bytes 268 to 271 are padding and port_type sits at 272.
// in_place_pair is at 280, and the size rounds up to 288.
static_assert(sizeof(clap_audio_port_info_t) == 288);
static_assert(offsetof(clap_audio_port_info_t, id) == 0 && offsetof(clap_audio_port_info_t, name) == 4 &&
              offsetof(clap_audio_port_info_t, flags) == 260 && offsetof(clap_audio_port_info_t, channel_count) == 264 &&
              offsetof(clap_audio_port_info_t, port_type) == 272 &&
              offsetof(clap_audio_port_info_t, in_place_pair) == 280);
static_assert(sizeof(clap_plugin_audio_ports_t) == 16 && offsetof(clap_plugin_audio_ports_t, get) == 8);
static_assert(sizeof(clap_host_audio_ports_t) == 16 && offsetof(clap_host_audio_ports_t, rescan) == 8);

// Each bool is followed by padding: has_main_input at 268 pushes the channel count to 272, and the
// pointer goes to 280. has_main_output at 288 pushes its count to 292 and its pointer to 296,
// which gives 304 in total.
static_assert(sizeof(clap_audio_ports_config_t) == 304);
static_assert(offsetof(clap_audio_ports_config_t, id) == 0 && offsetof(clap_audio_ports_config_t, name) == 4 &&
              offsetof(clap_audio_ports_config_t, input_port_count) == 260 &&
              offsetof(clap_audio_ports_config_t, output_port_count) == 264 &&
              offsetof(clap_audio_ports_config_t, has_main_input) == 268 &&
              offsetof(clap_audio_ports_config_t, main_input_channel_count) == 272 &&
              offsetof(clap_audio_ports_config_t, main_input_port_type) == 280 &&
              offsetof(clap_audio_ports_config_t, has_main_output) == 288 &&
              offsetof(clap_audio_ports_config_t, main_output_channel_count) == 292 &&
              offsetof(clap_audio_ports_config_t, main_output_port_type) == 296);
static_assert(sizeof(clap_plugin_audio_ports_config_t) == 24 && offsetof(clap_plugin_audio_ports_config_t, get) == 8 &&
              offsetof(clap_plugin_audio_ports_config_t, select) == 16);
static_assert(sizeof(clap_host_audio_ports_config_t) == 8);
