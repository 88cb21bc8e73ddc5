#pragma once
// Byte streams the host hands to state save and load.
#include "clap/abi/core.h"

extern "C" {

typedef struct clap_istream {
   void* ctx;
   // Returns the number of bytes read, 0 at the end of the stream, a negative value on error.
   int64_t (*read)(const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

typedef struct clap_ostream {
   void* ctx;
   // Returns the number of bytes written (may be fewer than asked), a negative value on error.
   int64_t (*write)(const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

} // extern "C"

static_assert(sizeof(clap_istream_t) == 16 && offsetof(clap_istream_t, read) == 8);
static_assert(sizeof(clap_ostream_t) == 16 && offsetof(clap_ostream_t, write) == 8);
