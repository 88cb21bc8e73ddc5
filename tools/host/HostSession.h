#pragma once
// One Plimvex instance loaded through the CLAP ABI by plimvex-host: the module, a host record from the
// test host, the created plug-in, and the state and port calls the commands need. Everything runs on
// the calling thread, which the host treats as its main thread; processing happens on it too, as an
// offline bounce in a host does.
#include "HostStatus.h"
#include "ProcessHelpers.h"
#include "TestHost.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plimvexhost {

// The module plimvex-host loads when none is named: $PLIMVEX_CLAP, then the module built with this
// tool (when it still exists), then ~/.clap/Plimvex.clap.
std::string DefaultModulePath();

class HostSession
{
public:
   HostSession() = default;
   ~HostSession();
   HostSession(const HostSession&) = delete;
   HostSession& operator=(const HostSession&) = delete;

   // Loads the module, creates and inits the plug-in for a track of trackChannels (1 or 2) channels,
   // and selects the matching audio configuration.
   Status Open(const std::string& modulePath, int trackChannels = 2);

   const std::string& ModulePath() const { return mPath; }
   const clap_plugin_descriptor_t& Descriptor() const { return *mDescriptor; }
   testhost::PluginInstance& Plugin() { return *mPlugin; }
   testhost::TestHost& Host() { return *mHost; }

   // State through clap.state; Load reports a refusal as kExitStateRefused.
   Status LoadState(const std::vector<uint8_t>& bytes, const std::string& what);
   Status SaveState(std::vector<uint8_t>& bytes);

   // Runs the main-thread work the plug-in asked for (callbacks and timers), as a host's idle loop does.
   void Idle();

private:
   std::string mPath;
   testhost::ClapModule mModule;
   std::unique_ptr<testhost::TestHost> mHost;
   std::unique_ptr<testhost::PluginInstance> mPlugin;
   const clap_plugin_descriptor_t* mDescriptor = nullptr;
};

} // namespace plimvexhost
