#pragma once
// Basic CLAP 1.2 ABI types: version triple, ids, string sizes, fixed-point time and colour.
// Written from the public ABI documentation; layouts are checked for x86-64 LP64.
#include <cstddef>
#include <cstdint>

// Marks the one symbol the module exports; everything else is built with hidden visibility.
#define CLAP_EXPORT __attribute__((visibility("default")))

extern "C" {

typedef struct clap_version {
   uint32_t major;
   uint32_t minor;
   uint32_t revision;
} clap_version_t;

typedef uint32_t clap_id;

typedef int64_t clap_beattime;
typedef int64_t clap_sectime;

typedef struct clap_color {
   uint8_t alpha;
   uint8_t red;
   uint8_t green;
   uint8_t blue;
} clap_color_t;

} // extern "C"

inline constexpr uint32_t CLAP_VERSION_MAJOR = 1;
inline constexpr uint32_t CLAP_VERSION_MINOR = 2;
inline constexpr uint32_t CLAP_VERSION_REVISION = 10;
inline constexpr clap_version_t CLAP_VERSION = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION};

// Every 1.x is binary compatible; 0.x was a pre-release series.
constexpr bool clap_version_is_compatible(clap_version_t v) { return v.major >= 1; }

inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

inline constexpr std::size_t CLAP_NAME_SIZE = 256;
inline constexpr std::size_t CLAP_PATH_SIZE = 1024;

// Timeline positions are fixed point with 31 fractional bits.
inline constexpr int64_t CLAP_BEATTIME_FACTOR = int64_t{1} << 31;
inline constexpr int64_t CLAP_SECTIME_FACTOR = int64_t{1} << 31;

static_assert(sizeof(clap_version_t) == 12 && alignof(clap_version_t) == 4);
static_assert(offsetof(clap_version_t, minor) == 4 && offsetof(clap_version_t, revision) == 8);
static_assert(sizeof(clap_id) == 4);
static_assert(sizeof(clap_color_t) == 4 && offsetof(clap_color_t, alpha) == 0 && offsetof(clap_color_t, red) == 1 &&
              offsetof(clap_color_t, green) == 2 && offsetof(clap_color_t, blue) == 3);
static_assert(sizeof(bool) == 1, "CLAP passes C99 _Bool, one byte");
static_assert(sizeof(void*) == 8, "the layout checks below are for LP64");
