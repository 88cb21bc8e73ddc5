/*
 * Declares the gui extension. The plug-in's table negotiates a windowing API, creates the editor,
 * sizes it, and either embeds it in a host window or floats it. The host's table lets the editor
 * ask for a resize, show or hide, and report that it closed. clap_window_t carries one platform
 * handle, tagged by an api string, and static checks pin every layout for LP64.
 */
#pragma once
// "clap.gui": embedding the editor in a host window, and the host's resize/show callbacks.
#include "clap/abi/host.h"
#include "clap/abi/plugin.h"

inline constexpr char CLAP_EXT_GUI[] = "clap.gui";

// These strings are what is_api_supported, get_preferred_api and create exchange, and what
// clap_window_t.api holds.
inline constexpr char CLAP_WINDOW_API_WIN32[] = "win32";
inline constexpr char CLAP_WINDOW_API_COCOA[] = "cocoa";
inline constexpr char CLAP_WINDOW_API_X11[] = "x11";
inline constexpr char CLAP_WINDOW_API_WAYLAND[] = "wayland";

extern "C" {

typedef void* clap_hwnd;
typedef void* clap_nsview;
// On LP64 unsigned long is 8 bytes, which a check below asserts, so the union stays pointer-sized
// whichever member is used.
typedef unsigned long clap_xwnd; // an X11 Window id

// api says which union member to read; every member starts at offset 8, so reading the wrong one
// gives the same bits with the wrong meaning.
typedef struct clap_window {
   const char* api;
   union {
      clap_nsview cocoa;
      clap_xwnd x11;
      clap_hwnd win32;
      void* ptr;
   };
} clap_window_t;

// The three bools take bytes 0 to 2, one padding byte follows, and the two ratio terms sit at 4
// and 8, for 12 bytes in all.
typedef struct clap_gui_resize_hints {
   bool can_resize_horizontally;
   bool can_resize_vertically;
   bool preserve_aspect_ratio;
   uint32_t aspect_ratio_width;
   uint32_t aspect_ratio_height;
} clap_gui_resize_hints_t;

typedef struct clap_plugin_gui {
   bool (*is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);
   // Both arguments are out-parameters: the plug-in writes its preferred api name and whether it
   // wants a floating window.
   bool (*get_preferred_api)(const clap_plugin_t* plugin, const char** api, bool* is_floating);
   bool (*create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
   void (*destroy)(const clap_plugin_t* plugin);
   bool (*set_scale)(const clap_plugin_t* plugin, double scale);
   // get_size writes through the pointers; adjust_size takes the same pointer pair, so it can read
   // a proposed size and write back one the editor accepts.
   bool (*get_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
   bool (*can_resize)(const clap_plugin_t* plugin);
   bool (*get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
   bool (*adjust_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
   bool (*set_size)(const clap_plugin_t* plugin, uint32_t width, uint32_t height);
   bool (*set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
   bool (*set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
   void (*suggest_title)(const clap_plugin_t* plugin, const char* title);
   bool (*show)(const clap_plugin_t* plugin);
   bool (*hide)(const clap_plugin_t* plugin);
} clap_plugin_gui_t;

// These are callbacks the editor calls on the host; the request_* ones return bool so that the
// host can decline.
typedef struct clap_host_gui {
   void (*resize_hints_changed)(const clap_host_t* host);
   bool (*request_resize)(const clap_host_t* host, uint32_t width, uint32_t height);
   bool (*request_show)(const clap_host_t* host);
   bool (*request_hide)(const clap_host_t* host);
   void (*closed)(const clap_host_t* host, bool was_destroyed);
} clap_host_gui_t;

} // extern "C"

// The api pointer sits at 0 and the handle union at 8, 16 bytes in all.
static_assert(sizeof(clap_window_t) == 16 && offsetof(clap_window_t, api) == 0 && offsetof(clap_window_t, x11) == 8 &&
              offsetof(clap_window_t, ptr) == 8 && sizeof(clap_xwnd) == 8);
static_assert(sizeof(clap_gui_resize_hints_t) == 12 &&
              offsetof(clap_gui_resize_hints_t, can_resize_vertically) == 1 &&
              offsetof(clap_gui_resize_hints_t, preserve_aspect_ratio) == 2 &&
              offsetof(clap_gui_resize_hints_t, aspect_ratio_width) == 4 &&
              offsetof(clap_gui_resize_hints_t, aspect_ratio_height) == 8);
// Fifteen function pointers at 8 bytes each give 120, in declaration order.
static_assert(sizeof(clap_plugin_gui_t) == 120);
static_assert(offsetof(clap_plugin_gui_t, is_api_supported) == 0 && offsetof(clap_plugin_gui_t, get_preferred_api) == 8 &&
              offsetof(clap_plugin_gui_t, create) == 16 && offsetof(clap_plugin_gui_t, destroy) == 24 &&
              offsetof(clap_plugin_gui_t, set_scale) == 32 && offsetof(clap_plugin_gui_t, get_size) == 40 &&
              offsetof(clap_plugin_gui_t, can_resize) == 48 && offsetof(clap_plugin_gui_t, get_resize_hints) == 56 &&
              offsetof(clap_plugin_gui_t, adjust_size) == 64 && offsetof(clap_plugin_gui_t, set_size) == 72 &&
              offsetof(clap_plugin_gui_t, set_parent) == 80 && offsetof(clap_plugin_gui_t, set_transient) == 88 &&
              offsetof(clap_plugin_gui_t, suggest_title) == 96 && offsetof(clap_plugin_gui_t, show) == 104 &&
              offsetof(clap_plugin_gui_t, hide) == 112);
static_assert(sizeof(clap_host_gui_t) == 40);
static_assert(offsetof(clap_host_gui_t, resize_hints_changed) == 0 && offsetof(clap_host_gui_t, request_resize) == 8 &&
              offsetof(clap_host_gui_t, request_show) == 16 && offsetof(clap_host_gui_t, request_hide) == 24 &&
              offsetof(clap_host_gui_t, closed) == 32);
