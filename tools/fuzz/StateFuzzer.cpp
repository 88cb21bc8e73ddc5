// libFuzzer target: every input is a state chunk handed to clap.state load of one Kelvor instance,
// driven through its own clap_plugin record on the test host. A load must succeed completely or
// change nothing, an accepted state must save and load again unchanged, and the audio that follows
// must stay finite. Any violation aborts, which libFuzzer reports with the input.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ProcessHelpers.h"
#include "TestHost.h"
#include "clap/IClapPlugin.h"
#include "clap/InstanceInfo.h"
#include "clap/abi/ext/state.h"
#include "plugin/Kelvor.h"

namespace {

constexpr uint32_t kBlock = 128;
constexpr double kRate = 48000.0;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "state fuzzer: %s\n", what);
  std::abort();
}

struct Harness {
  Harness() {
    desc.clap_version = CLAP_VERSION;
    desc.id = "com.brenk.plimvex";
    desc.name = "Plimvex";
    dovemarch::IClapPlugin* instance = dovemarch::MakeClapInstance(dovemarch::InstanceInfo{&desc, host.Host()});
    kelvor = static_cast<dovemarch::Kelvor*>(&instance->Plug());
    plugin = instance->clapPlugin();
    host.Attach(plugin);
    Check(plugin->init(plugin) && plugin->activate(plugin, kRate, 1, kBlock) && plugin->start_processing(plugin),
          "instance did not start");
    state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
    Check(state != nullptr, "no state extension");
  }

  ~Harness() {
    host.Detach(plugin);
    plugin->destroy(plugin);
  }

  std::vector<uint8_t> Save() {
    testhost::MemoryOStream stream;
    Check(state->save(plugin, stream.Stream()), "save failed");
    return stream.data;
  }

  bool Load(std::vector<uint8_t> bytes) {
    testhost::MemoryIStream stream(std::move(bytes));
    return state->load(plugin, stream.Stream());
  }

  void ProcessFinite() {
    testhost::AudioBuffers buffers(2, 2, kBlock);
    buffers.FillIn([](uint32_t c, uint32_t i) { return 0.9 * std::sin(0.05 * i + c); });
    testhost::TransportBuilder transport;
    transport.Playing().Seconds((position % 20000) / kRate);
    position += 997;
    testhost::ProcessCall call(kBlock, &buffers, transport.Ptr());
    plugin->process(plugin, &call.Get());
    for (uint32_t c = 0; c < 2; ++c)
      for (uint32_t i = 0; i < kBlock; ++i) Check(std::isfinite(buffers.Out(c, i)), "non-finite output");
  }

  testhost::TestHost host;
  clap_plugin_descriptor_t desc{};
  dovemarch::Kelvor* kelvor = nullptr;
  const clap_plugin_t* plugin = nullptr;
  const clap_plugin_state_t* state = nullptr;
  uint32_t position = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness harness;
  const std::vector<uint8_t> before = harness.Save();
  if (harness.Load(std::vector<uint8_t>(data, data + size))) {
    const std::vector<uint8_t> saved = harness.Save();
    Check(harness.Load(saved), "an accepted state did not load again");
    Check(harness.Save() == saved, "an accepted state changed on reload");
  } else {
    Check(harness.Save() == before, "a refused load changed the state");
  }
  harness.ProcessFinite();
  return 0;
}
