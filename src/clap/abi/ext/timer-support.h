/*
 * Couples each host registration call with a plug-in callback. register_timer writes an id that
 * on_timer later receives and unregister_timer takes back. A file descriptor registered with a
 * flag mask comes back to on_fd together with the flags that fired.
 */
#pragma once
// "clap.timer-support" and "clap.posix-fd-support": main-thread timers and file-descriptor watches
// that Linux hosts run from their event loop on behalf of the plug-in.
#include "clap/abi/host.h"
#include "clap/abi/plugin.h"

inline constexpr char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";
inline constexpr char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

extern "C" {

typedef struct clap_plugin_timer_support {
   void (*on_timer)(const clap_plugin_t* plugin, clap_id timer_id);
} clap_plugin_timer_support_t;

typedef struct clap_host_timer_support {
   // timer_id is an out-parameter; the caller keeps it to match on_timer calls and to pass to
   // unregister_timer.
   bool (*register_timer)(const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
   bool (*unregister_timer)(const clap_host_t* host, clap_id timer_id);
} clap_host_timer_support_t;

// These are bit flags that can be combined, for example READ|WRITE gives 3, for register_fd and
// modify_fd; on_fd receives a mask of the same kind.
enum {
   CLAP_POSIX_FD_READ = 1 << 0,
   CLAP_POSIX_FD_WRITE = 1 << 1,
   CLAP_POSIX_FD_ERROR = 1 << 2,
};
typedef uint32_t clap_posix_fd_flags_t;

typedef struct clap_plugin_posix_fd_support {
   void (*on_fd)(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;

typedef struct clap_host_posix_fd_support {
   bool (*register_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
   bool (*modify_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
   bool (*unregister_fd)(const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;

} // extern "C"

static_assert(sizeof(clap_plugin_timer_support_t) == 8);
static_assert(sizeof(clap_host_timer_support_t) == 16 && offsetof(clap_host_timer_support_t, unregister_timer) == 8);
static_assert(sizeof(clap_plugin_posix_fd_support_t) == 8);
static_assert(sizeof(clap_host_posix_fd_support_t) == 24 && offsetof(clap_host_posix_fd_support_t, modify_fd) == 8 &&
              offsetof(clap_host_posix_fd_support_t, unregister_fd) == 16);
