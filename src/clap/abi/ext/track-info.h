/*
 * Declares track-info. The host fills a caller-owned clap_track_info_t in get, and the plug-in's
 * changed callback is its cue to ask again. The flags bits say which of the name, colour and
 * channel fields are filled, and what kind of track it is.
 */
#pragma once
// "clap.track-info/1": what the host knows about the track the plug-in sits on.
#include "clap/abi/host.h"
#include "clap/abi/plugin.h"

inline constexpr char CLAP_EXT_TRACK_INFO[] = "clap.track-info/1";
// Hosts built against the draft answer to this id with the same layout.
inline constexpr char CLAP_EXT_TRACK_INFO_COMPAT[] = "clap.track-info.draft/1";

extern "C" {

enum {
   CLAP_TRACK_INFO_HAS_TRACK_NAME = 1 << 0,
   CLAP_TRACK_INFO_HAS_TRACK_COLOR = 1 << 1,
   CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL = 1 << 2,
   CLAP_TRACK_INFO_IS_FOR_RETURN_TRACK = 1 << 3,
   CLAP_TRACK_INFO_IS_FOR_BUS = 1 << 4,
   CLAP_TRACK_INFO_IS_FOR_MASTER = 1 << 5,
};

// flags is 64-bit, so name starts at 8. The 4-byte colour sits at 264, the channel count at 268
// and the port-type pointer at 272, for 280 bytes in total.
typedef struct clap_track_info {
   uint64_t flags;
   char name[CLAP_NAME_SIZE];
   clap_color_t color;
   int32_t audio_channel_count;
   const char* audio_port_type;
} clap_track_info_t;

typedef struct clap_plugin_track_info {
   void (*changed)(const clap_plugin_t* plugin);
} clap_plugin_track_info_t;

typedef struct clap_host_track_info {
   bool (*get)(const clap_host_t* host, clap_track_info_t* info);
} clap_host_track_info_t;

} // extern "C"

static_assert(sizeof(clap_track_info_t) == 280);
static_assert(offsetof(clap_track_info_t, flags) == 0 && offsetof(clap_track_info_t, name) == 8 &&
              offsetof(clap_track_info_t, color) == 264 && offsetof(clap_track_info_t, audio_channel_count) == 268 &&
              offsetof(clap_track_info_t, audio_port_type) == 272);
static_assert(sizeof(clap_plugin_track_info_t) == 8 && sizeof(clap_host_track_info_t) == 8);
