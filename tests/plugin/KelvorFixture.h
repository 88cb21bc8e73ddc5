/*
 * The constructor sets the host's track channels, fills the descriptor, makes an instance, reaches
 * its plug as a Kelvor and attaches the plugin record to the host. The destructor detaches before
 * destroying. Start runs init, activate and start_processing in that order, stopping at the first
 * failure. Params and State return the plugin's own extensions, or null when it does not offer
 * them.
 */
#pragma once
// A Kelvor built directly (not through the module) on the test host, driven through its own
// clap_plugin record, so tests can also look at its capture ring, mod list and transport snapshot.

#include <optional>

#include "ProcessHelpers.h"
#include "TestHost.h"
#include "clap/IClapPlugin.h"
#include "clap/InstanceInfo.h"
#include "clap/abi/ext/latency.h"
#include "clap/abi/ext/params.h"
#include "clap/abi/ext/state.h"
#include "plugin/Kelvor.h"

namespace kelvortest {

struct DirectKelvor {
  explicit DirectKelvor(testhost::HostFeatures features = {}, std::optional<int32_t> trackChannels = 2)
      : host(features) {
    host.SetTrackChannels(trackChannels);
    desc.clap_version = CLAP_VERSION;
    desc.id = "com.brenk.plimvex";
    desc.name = "Plimvex";
    dovemarch::IClapPlugin* instance = dovemarch::MakeClapInstance(dovemarch::InstanceInfo{&desc, host.Host()});
    // The instance's plug is reached as a Kelvor so tests can read its internals.
    kelvor = static_cast<dovemarch::Kelvor*>(&instance->Plug());
    plugin = instance->clapPlugin();
    host.Attach(plugin);
  }
  ~DirectKelvor() {
    host.Detach(plugin);
    plugin->destroy(plugin);
  }
  // Copies are deleted because the destructor destroys the plugin, and each fixture owns exactly
  // one.
  DirectKelvor(const DirectKelvor&) = delete;
  DirectKelvor& operator=(const DirectKelvor&) = delete;

  bool Start(double rate = 48000.0, uint32_t maxFrames = 512) {
    return plugin->init(plugin) && plugin->activate(plugin, rate, 1, maxFrames) && plugin->start_processing(plugin);
  }
  clap_process_status Process(const testhost::ProcessCall& call) { return plugin->process(plugin, &call.Get()); }
  const clap_plugin_params_t* Params() const {
    return static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
  }
  const clap_plugin_state_t* State() const {
    return static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
  }

  testhost::TestHost host;
  // The instance is handed the descriptor by address, and it lives as long as the fixture.
  clap_plugin_descriptor_t desc{};
  dovemarch::Kelvor* kelvor = nullptr;
  const clap_plugin_t* plugin = nullptr;
};

}  // namespace kelvortest
