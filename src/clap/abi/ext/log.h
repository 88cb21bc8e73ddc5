/*
 * Declares the host's log and thread-check tables, which a plug-in gets from
 * clap_host.get_extension with CLAP_EXT_LOG or CLAP_EXT_THREAD_CHECK. Severities travel as a fixed
 * 32-bit clap_log_severity rather than the enum type, so the enum's width never changes the ABI.
 */
#pragma once
// "clap.log" and "clap.thread-check": host services for diagnostics and thread identity.
#include "clap/abi/host.h"

inline constexpr char CLAP_EXT_LOG[] = "clap.log";
inline constexpr char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";

extern "C" {

enum {
   CLAP_LOG_DEBUG = 0,
   CLAP_LOG_INFO = 1,
   CLAP_LOG_WARNING = 2,
   CLAP_LOG_ERROR = 3,
   CLAP_LOG_FATAL = 4,
   CLAP_LOG_HOST_MISBEHAVING = 5,
   CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};
typedef int32_t clap_log_severity;

typedef struct clap_host_log {
   void (*log)(const clap_host_t* host, clap_log_severity severity, const char* msg); // [thread-safe]
} clap_host_log_t;

typedef struct clap_host_thread_check {
   bool (*is_main_thread)(const clap_host_t* host);
   bool (*is_audio_thread)(const clap_host_t* host);
} clap_host_thread_check_t;

} // extern "C"

static_assert(sizeof(clap_host_log_t) == 8);
static_assert(sizeof(clap_host_thread_check_t) == 16 && offsetof(clap_host_thread_check_t, is_audio_thread) == 8);
