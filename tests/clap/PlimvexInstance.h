#pragma once
// Test fixture: the built Plimvex.clap loaded through the test host, with one plug-in instance, and a
// few helpers for what most binding tests do (state chunks with mods, stereo processing runs).

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "ProcessHelpers.h"
#include "TestHost.h"
#include "clap/abi/ext/audio-ports.h"
#include "clap/abi/ext/latency.h"
#include "clap/abi/ext/params.h"
#include "clap/abi/ext/render.h"
#include "clap/abi/ext/state.h"
#include "clap/abi/ext/timer-support.h"
#include "plugin/ModPoints.h"

namespace plimvextest {

inline constexpr char kPluginId[] = "com.brenk.plimvex";

struct Instance {
  explicit Instance(testhost::HostFeatures features = {}, std::optional<int32_t> trackChannels = 2)
      : host(features) {
    host.SetTrackChannels(trackChannels);
    if (module.Load(PLIMVEX_CLAP_PATH) && module.Init())
      plugin = std::make_unique<testhost::PluginInstance>(module.Factory(), host, kPluginId);
  }

  bool Ready() const { return plugin && plugin->Valid(); }
  const clap_plugin_t* P() const { return plugin->Plugin(); }
  template <class T>
  const T* Ext(const char* id) const {
    return plugin->Extension<T>(id);
  }

  // init + activate + start_processing.
  bool Start(double sampleRate = 48000.0, uint32_t maxFrames = 512) {
    return plugin->Init() && plugin->Activate(sampleRate, 1, maxFrames) && plugin->StartProcessing();
  }

  bool LoadState(const std::vector<uint8_t>& bytes) {
    testhost::MemoryIStream stream(bytes);
    return Ext<clap_plugin_state_t>(CLAP_EXT_STATE)->load(P(), stream.Stream());
  }

  std::vector<uint8_t> SaveState() {
    testhost::MemoryOStream stream;
    if (!Ext<clap_plugin_state_t>(CLAP_EXT_STATE)->save(P(), stream.Stream())) return {};
    return stream.data;
  }

  testhost::ClapModule module;
  testhost::TestHost host;
  std::unique_ptr<testhost::PluginInstance> plugin;
};

// A mod over [start, end) with a flat contour at gain.
inline dovemarch::ModPoints FlatMod(int start, int end, double gain, bool mute = false) {
  dovemarch::ModPoints mod;
  mod.selected = 0;
  mod.mute = mute ? 1 : 0;
  mod.start.pos = start;
  mod.control.pos = start + (end - start) / 2;
  mod.end.pos = end;
  mod.start.gain = mod.control.gain = mod.end.gain = gain;
  return mod;
}

// A state chunk as the plug-in writes it: tag, "bright", "colormap", N and the records.
inline std::vector<uint8_t> StateChunk(const std::vector<dovemarch::ModPoints>& mods, double bright = 1.0,
                                       double colormap = 3.0) {
  std::vector<uint8_t> bytes;
  auto put = [&](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  };
  const int32_t tag = 1001;
  const int32_t count = static_cast<int32_t>(mods.size());
  put(&tag, 4);
  put(&bright, 8);
  put(&colormap, 8);
  put(&count, 4);
  for (const auto& mod : mods) {
    const auto record = mod.ToBytes();
    put(record.data(), record.size());
  }
  return bytes;
}

}  // namespace plimvextest
