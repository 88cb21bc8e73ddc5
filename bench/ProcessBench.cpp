// Cost of one process call per stereo frame, through the built module and the test host, against a
// baseline measured in the same run: copying input to output and summing the two channels into
// 16-bit values (the least a pass-through that captures its audio must do). tools/bench-process.sh
// prints each case as a ratio to that baseline, and each "subnormal_" case (the same signal scaled
// into the subnormal range of the port's sample size) as a ratio to its normal-input twin.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "ProcessHelpers.h"
#include "TestHost.h"
#include "clap/abi/ext/state.h"
#include "plugin/ModPoints.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kLoopFrames = 1 << 20;  // the transport loops over this stretch, all inside the mod

// kMix and kRide: a mod whose control point lies halfway (as a newly drawn mod's does), its contour
// running straight in time; kCurvedRide: its control point moved, the contour solved per sample.
enum class ModCase { kNone, kMix, kRide, kCurvedRide, kMuted };

std::vector<uint8_t> StateWith(ModCase mod) {
  std::vector<uint8_t> bytes;
  auto put = [&](const void* p, size_t n) {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  const int32_t tag = 1001;
  const double bright = 1.0, colormap = 3.0;
  const int32_t count = mod == ModCase::kNone ? 0 : 1;
  put(&tag, 4);
  put(&bright, 8);
  put(&colormap, 8);
  put(&count, 4);
  if (count) {
    dovemarch::ModPoints m;
    m.selected = 0;
    m.mute = mod == ModCase::kMuted;
    m.mix = 0.5;
    m.knee = 1.0;
    m.start.pos = 0;
    m.control.pos = mod == ModCase::kCurvedRide ? kLoopFrames / 2 : kLoopFrames;
    m.end.pos = 2 * kLoopFrames;
    m.start.gain = 0.2;
    m.control.gain = 0.5;
    m.end.gain = 0.3;
    if (mod == ModCase::kRide || mod == ModCase::kCurvedRide) m.SetRide(dovemarch::RideOptions::Defaults());
    const auto record = m.ToBytes();
    put(record.data(), record.size());
  }
  return bytes;
}

// One loaded module and one started instance, kept for the whole benchmark.
struct Rig {
  testhost::ClapModule module;
  testhost::TestHost host;
  std::unique_ptr<testhost::PluginInstance> plugin;

  Rig(ModCase mod, uint32_t maxFrames) {
    if (!module.Load(PLIMVEX_CLAP_PATH) || !module.Init()) return;
    plugin = std::make_unique<testhost::PluginInstance>(module.Factory(), host, "com.brenk.plimvex");
    if (!plugin->Valid() || !plugin->Init()) return;
    const auto bytes = StateWith(mod);
    testhost::MemoryIStream stream(bytes);
    const auto* state =
        static_cast<const clap_plugin_state_t*>(plugin->Plugin()->get_extension(plugin->Plugin(), CLAP_EXT_STATE));
    if (!state || !state->load(plugin->Plugin(), stream.Stream())) return;
    if (!plugin->Activate(kRate, 1, maxFrames) || !plugin->StartProcessing()) return;
    ready = true;
  }
  bool ready = false;
};

enum class Level { kNormal, kSubnormal };

// The subnormal signal stays below the smallest normal number of the port's sample size.
void FillSignal(testhost::AudioBuffers& buffers, Level level) {
  const double peak = level == Level::kNormal                       ? 0.7
                      : buffers.Size() == testhost::SampleSize::k32 ? 0.7 * std::numeric_limits<float>::min()
                                                                    : 0.7 * std::numeric_limits<double>::min();
  buffers.FillIn([peak](uint32_t c, uint32_t i) { return peak * std::sin(0.013 * i + c); });
}

void BM_Process(benchmark::State& state, ModCase mod, testhost::SampleSize size, Level level = Level::kNormal) {
  const auto frames = static_cast<uint32_t>(state.range(0));
  Rig rig(mod, frames);
  if (!rig.ready) {
    state.SkipWithError("could not load and start the plug-in");
    return;
  }
  testhost::AudioBuffers buffers(2, 2, frames, size);
  FillSignal(buffers, level);
  testhost::TransportBuilder transport;
  transport.Seconds(0).Playing();
  int64_t position = 0;
  for (auto _ : state) {
    testhost::ProcessCall call(frames, &buffers, transport.Ptr());
    benchmark::DoNotOptimize(rig.plugin->Process(call.Get()));
    position += frames;
    if (position + frames > kLoopFrames) {
      position = 0;
      transport.Seconds(0);
    } else {
      transport.Advance(frames, kRate);
    }
  }
  state.SetItemsProcessed(state.iterations() * frames);
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations() * frames), benchmark::Counter::kIsRate |
                                                                            benchmark::Counter::kInvert);
}

// Baseline: copy both channels through and sum them into the 16-bit capture, in plain code.
void BM_Baseline(benchmark::State& state) {
  const auto frames = static_cast<size_t>(state.range(0));
  std::vector<double> inL(frames), inR(frames), outL(frames), outR(frames);
  std::vector<int16_t> ring(16384);
  for (size_t i = 0; i < frames; ++i) {
    inL[i] = 0.7 * std::sin(0.013 * static_cast<double>(i));
    inR[i] = 0.7 * std::sin(0.013 * static_cast<double>(i) + 1);
  }
  size_t w = 0;
  for (auto _ : state) {
    std::memcpy(outL.data(), inL.data(), frames * sizeof(double));
    std::memcpy(outR.data(), inR.data(), frames * sizeof(double));
    for (size_t i = 0; i < frames; ++i) {
      ring[w] = static_cast<int16_t>((outL[i] + outR[i]) * 256.0);
      w = (w + 1) & 16383;
    }
    benchmark::DoNotOptimize(ring.data());
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames));
  state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * frames),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_Baseline)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_Process, no_mod_64bit, ModCase::kNone, testhost::SampleSize::k64)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_Process, no_mod_32bit, ModCase::kNone, testhost::SampleSize::k32)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_Process, mod_mix_64bit, ModCase::kMix, testhost::SampleSize::k64)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_Process, mod_mix_32bit, ModCase::kMix, testhost::SampleSize::k32)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_Process, mod_ride_64bit, ModCase::kRide, testhost::SampleSize::k64)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_Process, mod_ride_32bit, ModCase::kRide, testhost::SampleSize::k32)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_Process, mod_curved_ride_64bit, ModCase::kCurvedRide, testhost::SampleSize::k64)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_Process, muted_mod_64bit, ModCase::kMuted, testhost::SampleSize::k64)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_Process, muted_mod_32bit, ModCase::kMuted, testhost::SampleSize::k32)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_Process, subnormal_no_mod_64bit, ModCase::kNone, testhost::SampleSize::k64, Level::kSubnormal)
    ->Arg(512);
BENCHMARK_CAPTURE(BM_Process, subnormal_no_mod_32bit, ModCase::kNone, testhost::SampleSize::k32, Level::kSubnormal)
    ->Arg(512);
BENCHMARK_CAPTURE(BM_Process, subnormal_mod_mix_64bit, ModCase::kMix, testhost::SampleSize::k64, Level::kSubnormal)
    ->Arg(512);
BENCHMARK_CAPTURE(BM_Process, subnormal_mod_mix_32bit, ModCase::kMix, testhost::SampleSize::k32, Level::kSubnormal)
    ->Arg(512);

BENCHMARK_MAIN();
