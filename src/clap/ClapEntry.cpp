// The exported clap_entry, the single plug-in factory and the descriptor it publishes.
//
// All entry and factory functions may be called from any host thread; gClapEntryMutex serialises
// them and is held across a whole instance construction. Lock order: gClapEntryMutex, then the
// plug-in's construction mutex in MakePlug.


#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "clap/IClapPlugin.h"
#include "clap/InstanceInfo.h"
#include "clap/abi/clap.h"
#include "framework/PlimvexVersion.h"

namespace {

// Also the id clap_create_plugin accepts, compared against through gPluginDesc->id.
constexpr char kPluginId[] = "com.brenk.plimvex";
constexpr char kVendorUrl[] = "https://brenk.audio/plimvex";

std::mutex gClapEntryMutex;
int32_t gClapEntryInitCount = 0;                        // successful inits not yet matched by deinit
std::string gPluginPath;                                // the path of the first successful init
// Created on the first successful init and freed by the last deinit, so pointers handed out by
// clap_get_plugin_descriptor hold only between them.
std::unique_ptr<clap_plugin_descriptor_t> gPluginDesc;  // present exactly while initialised

// Null-terminated, as the descriptor's feature list must be.
const char* const clap_features[] = {"audio-effect", "compressor", "stereo", nullptr};

void FillDescriptor(clap_plugin_descriptor_t& d)
{
  d.clap_version = CLAP_VERSION;
  d.id = kPluginId;
  d.name = "Plimvex";
  d.vendor = "Brenk";
  d.url = kVendorUrl;
  d.manual_url = "";
  d.support_url = kVendorUrl;
  d.version = dovemarch::kPlimvexVersionString;
  d.description = "Plimvex audio plug-in";
  d.features = clap_features;
}

bool clap_init(const char* plugin_path)
{
  // A null or empty path fails without touching any state.
  if (!plugin_path || !*plugin_path)
    return false;
  std::lock_guard lock(gClapEntryMutex);
  // Re-init with the same path only raises the count; init("a"), init("a"), init("b") returns
  // true, true, false and leaves the count at 2.
  if (gClapEntryInitCount != 0) {
    if (gPluginPath != std::string_view(plugin_path))
      return false;
    ++gClapEntryInitCount;
    return true;
  }
  // Assigning the string can throw bad_alloc; it is caught so no exception crosses the C entry.
  try {
    gPluginPath = plugin_path;
  } catch (...) {
    return false;
  }
  gPluginDesc.reset(new (std::nothrow) clap_plugin_descriptor_t{});
  if (!gPluginDesc) {
    // Clearing the path keeps the count-zero state the same as before the call.
    gPluginPath.clear();
    return false;
  }
  FillDescriptor(*gPluginDesc);
  // The count is set only after every step has succeeded.
  gClapEntryInitCount = 1;
  return true;
}

void clap_deinit()
{
  std::lock_guard lock(gClapEntryMutex);
  // A deinit without a matching init is ignored, so the count never goes negative.
  if (gClapEntryInitCount <= 0)
    return;
  if (--gClapEntryInitCount == 0) {
    gPluginPath.clear();
    gPluginDesc.reset();
  }
}

uint32_t clap_get_plugin_count(const clap_plugin_factory_t*) { return 1; }

const clap_plugin_descriptor_t* clap_get_plugin_descriptor(const clap_plugin_factory_t*, uint32_t index)
{
  const clap_plugin_descriptor_t* desc = nullptr;
  {
    std::lock_guard lock(gClapEntryMutex);
    // Read under the lock; any index other than 0 yields null.
    desc = gClapEntryInitCount > 0 ? gPluginDesc.get() : nullptr;
  }
  return index == 0 ? desc : nullptr;
}

const clap_plugin_t* clap_create_plugin(const clap_plugin_factory_t*, const clap_host_t* host, const char* plugin_id)
{
  std::lock_guard lock(gClapEntryMutex);
  // Refuses a null host or id, a host reporting major version 0, an unknown id, or a call outside
  // init and deinit.
  if (!host || !plugin_id || !gPluginDesc || gClapEntryInitCount <= 0 || host->clap_version.major == 0 ||
      std::strcmp(plugin_id, gPluginDesc->id) != 0)
    return nullptr;
  // The lock stays held through construction, so instances are built one at a time.
  const dovemarch::InstanceInfo info{gPluginDesc.get(), host};
  dovemarch::IClapPlugin* instance = dovemarch::MakeClapInstance(info);
  return instance ? instance->clapPlugin() : nullptr;
}

const clap_plugin_factory_t clap_factory = {
  clap_get_plugin_count,
  clap_get_plugin_descriptor,
  clap_create_plugin,
};

const void* clap_get_factory(const char* factory_id)
{
  std::lock_guard lock(gClapEntryMutex);
  // Only the plug-in factory id is served.
  if (!factory_id || gClapEntryInitCount <= 0 || std::strcmp(factory_id, CLAP_PLUGIN_FACTORY_ID) != 0)
    return nullptr;
  return &clap_factory;
}

}  // namespace

// C linkage keeps the symbol name unmangled, so the host can find clap_entry by name.
extern "C" const clap_plugin_entry_t clap_entry = {
  CLAP_VERSION,
  clap_init,
  clap_deinit,
  clap_get_factory,
};
