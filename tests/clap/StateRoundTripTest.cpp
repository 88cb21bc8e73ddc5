// What one instance saves through clap.state, a fresh instance of the module loads: the fresh one
// saves the same bytes and processes the same audio, sample for sample.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "clap/PlimvexInstance.h"

using namespace plimvextest;

namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 256;
constexpr int kBlocks = 24;

// The output of kBlocks blocks of a fixed stereo signal from timeline position 0.
std::vector<double> Render(Instance& inst) {
  std::vector<double> out;
  testhost::AudioBuffers buffers(2, 2, kBlock);
  testhost::TransportBuilder transport;
  transport.Seconds(0).Tempo(120).Playing();
  for (int block = 0; block < kBlocks; ++block) {
    buffers.FillIn([&](uint32_t c, uint32_t i) {
      const double t = static_cast<double>(block * static_cast<int>(kBlock) + static_cast<int>(i));
      return (0.3 + 0.6 * std::fabs(std::sin(t * 0.0007))) * std::sin(0.02 * t + c);
    });
    testhost::ProcessCall call(kBlock, &buffers, transport.Ptr());
    if (inst.plugin->Process(call.Get()) == CLAP_PROCESS_ERROR) return {};
    for (uint32_t c = 0; c < 2; ++c)
      for (uint32_t i = 0; i < kBlock; ++i) out.push_back(buffers.Out(c, i));
    transport.Advance(kBlock, kRate);
  }
  return out;
}

TEST(StateRoundTrip, AFreshInstanceLoadsTheSavedStateByteForByteAndSoundsTheSame) {
  // The first instance gets its mods from a state and its display values from the host, plays a
  // while, and is saved.
  Instance first;
  ASSERT_TRUE(first.Ready() && first.Start(kRate, kBlock));
  dovemarch::ModPoints ride = FlatMod(500, 2500, 0.2);
  ride.mix = 0.0;
  ride.speed = 0.9;
  dovemarch::ModPoints limit = FlatMod(2600, 3400, 0.15);
  limit.mix = 1.0;
  limit.knee = 0.3;
  limit.control.gain = 0.05;
  dovemarch::ModPoints bypassed = FlatMod(3500, 3600, 0.01);
  bypassed.bypass = 1;
  const dovemarch::ModPoints muted = FlatMod(3800, 4500, 0.5, true);
  // Starts in a later block than the muted mod ends in: processing takes one mod per block stretch.
  dovemarch::ModPoints curve = FlatMod(4700, 5800, 0.4);
  curve.control.pos = 4800;
  curve.end.gain = 0.9;
  ASSERT_TRUE(first.LoadState(StateChunk({ride, limit, bypassed, muted, curve})));
  testhost::InputEvents in;
  in.Add(testhost::ParamValueEvent(1, 0.6));  // "bright", normalized
  in.Add(testhost::ParamValueEvent(2, 0.0));  // "colormap" pompeii
  testhost::AudioBuffers buffers(2, 2, kBlock);
  testhost::ProcessCall call(kBlock, &buffers, nullptr, &in);
  ASSERT_NE(first.plugin->Process(call.Get()), CLAP_PROCESS_ERROR);
  ASSERT_FALSE(Render(first).empty());
  const std::vector<uint8_t> saved = first.SaveState();
  ASSERT_EQ(saved.size(), 24u + 5 * 128u);

  Instance fresh;
  ASSERT_TRUE(fresh.Ready() && fresh.Start(kRate, kBlock));
  ASSERT_TRUE(fresh.LoadState(saved));
  EXPECT_EQ(fresh.SaveState(), saved);
  const auto* params = fresh.Ext<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  double bright = 0.0, colormap = -1.0;
  ASSERT_TRUE(params->get_value(fresh.P(), 1, &bright) && params->get_value(fresh.P(), 2, &colormap));
  EXPECT_EQ(bright, 0.6);
  EXPECT_EQ(colormap, 0.0);

  // From a new activation both play the same signal identically.
  first.plugin->Deactivate();
  ASSERT_TRUE(first.plugin->Activate(kRate, 1, kBlock) && first.plugin->StartProcessing());
  const std::vector<double> a = Render(first);
  const std::vector<double> b = Render(fresh);
  ASSERT_EQ(a.size(), static_cast<size_t>(2 * kBlocks) * kBlock);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "sample " << i;
  // The mods really shape the signal: the muted stretch is silent in both between its 5 ms fades.
  for (uint32_t c = 0; c < 2; ++c) {
    for (int p = 3800 + 240; p < 4500 - 240; ++p) {
      const size_t block = static_cast<size_t>(p) / kBlock, i = static_cast<size_t>(p) % kBlock;
      ASSERT_EQ(b[(block * 2 + c) * kBlock + i], 0.0) << p;
    }
  }
}

}  // namespace
