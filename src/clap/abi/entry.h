/*
 * Declares the module's exported entry table and the plug-in factory it hands out, with static
 * checks that pin their LP64 layouts. A host reads clap_entry, calls init with the module path and
 * asks get_factory for CLAP_PLUGIN_FACTORY_ID. It then lists descriptors by index through the
 * factory and creates instances by id, passing its own clap_host_t.
 */
#pragma once
// The module's exported entry and the plug-in factory behind it.
#include "clap/abi/host.h"
#include "clap/abi/plugin.h"

inline constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

extern "C" {

typedef struct clap_plugin_entry {
   clap_version_t clap_version;
   bool (*init)(const char* plugin_path);
   void (*deinit)(void);
   const void* (*get_factory)(const char* factory_id);
} clap_plugin_entry_t;

typedef struct clap_plugin_factory {
   uint32_t (*get_plugin_count)(const struct clap_plugin_factory* factory);
   const clap_plugin_descriptor_t* (*get_plugin_descriptor)(const struct clap_plugin_factory* factory,
                                                            uint32_t index);
   const clap_plugin_t* (*create_plugin)(const struct clap_plugin_factory* factory, const clap_host_t* host,
                                         const char* plugin_id);
} clap_plugin_factory_t;

// The symbol hosts look up with dlsym.
CLAP_EXPORT extern const clap_plugin_entry_t clap_entry;

} // extern "C"

// The 12-byte version is padded to 16 so that init lands on an 8-byte boundary; three 8-byte
// function pointers then bring the total to 40.
static_assert(sizeof(clap_plugin_entry_t) == 40);
static_assert(offsetof(clap_plugin_entry_t, clap_version) == 0 && offsetof(clap_plugin_entry_t, init) == 16 &&
              offsetof(clap_plugin_entry_t, deinit) == 24 && offsetof(clap_plugin_entry_t, get_factory) == 32);

static_assert(sizeof(clap_plugin_factory_t) == 24);
static_assert(offsetof(clap_plugin_factory_t, get_plugin_count) == 0 &&
              offsetof(clap_plugin_factory_t, get_plugin_descriptor) == 8 &&
              offsetof(clap_plugin_factory_t, create_plugin) == 16);
