// Mods loaded through the built module's clap.state shape the audio of its clap process: a muted
// mod silences its samples between its fades, a hard-knee limiting mod clips to its contour, and everything
// outside the mods passes untouched.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ProcessHelpers.h"
#include "TestHost.h"
#include "clap/abi/ext/state.h"
#include "plugin/ModsFixture.h"
#include "plugin/ModsReference.h"

namespace {

using dovemarch::test::StateChunk;

using dovemarch::test::MakeMod;

constexpr uint32_t kBlock = 250;  // not a divisor of the mod edges, so they fall inside blocks
// A power of two, so transport seconds and sample positions convert exactly.
constexpr double kRate = 32768.0;
constexpr int kLength = 5000;
constexpr int kFade = 164;  // a mute fades over 5 ms

double Input(uint32_t channel, int position) { return (channel ? 0.4 : 0.6) * std::sin(0.013 * position + channel); }

}  // namespace

TEST(ModsThroughModule, LoadedModsShapeTheProcessedAudio) {
  testhost::ClapModule module;
  ASSERT_TRUE(module.Load(PLIMVEX_CLAP_PATH) && module.Init()) << module.Error();
  testhost::TestHost host;
  testhost::PluginInstance plug(module.Factory(), host, "com.brenk.plimvex");
  ASSERT_TRUE(plug.Valid() && plug.Init() && plug.Activate(kRate, 1, kBlock) && plug.StartProcessing());

  dovemarch::ModPoints muted = MakeMod({1000, 1500, 2000, 0.5, 0.5, 0.5});
  muted.mute = 1;
  const dovemarch::ModPoints clip = MakeMod({3000, 3500, 4000, 0.1, 0.1, 0.1, 0.5, 0.0, 1.0});
  testhost::MemoryIStream stream(StateChunk({muted, clip}));
  const auto* state = plug.Extension<clap_plugin_state_t>(CLAP_EXT_STATE);
  ASSERT_NE(state, nullptr);
  ASSERT_TRUE(state->load(plug.Plugin(), stream.Stream()));

  testhost::AudioBuffers buffers(2, 2, kBlock);
  testhost::TransportBuilder transport;
  transport.Playing().Tempo(120).Seconds(0.0);
  std::vector<double> out[2];
  for (int pos = 0; pos < kLength; pos += static_cast<int>(kBlock)) {
    buffers.FillIn([&](uint32_t c, uint32_t i) { return Input(c, pos + static_cast<int>(i)); });
    testhost::ProcessCall call(kBlock, &buffers, transport.Ptr());
    ASSERT_NE(plug.Process(call.Get()), CLAP_PROCESS_ERROR);
    for (uint32_t c = 0; c < 2; ++c) {
      for (uint32_t i = 0; i < kBlock; ++i) out[c].push_back(buffers.Out(c, i));
    }
    transport.Advance(kBlock, kRate);
  }

  for (uint32_t c = 0; c < 2; ++c) {
    for (int p = 0; p < kLength; ++p) {
      const double in = Input(c, p);
      const double got = out[c][static_cast<size_t>(p)];
      if (p >= 1000 + kFade && p < 2000 - kFade) {
        ASSERT_EQ(got, 0.0) << "muted, channel " << c << " position " << p;
      } else if (p >= 1000 && p < 2000) {
        ASSERT_LE(std::fabs(got), std::fabs(in)) << "fading, channel " << c << " position " << p;
      } else if (p >= 3000 && p < 4000) {
        ASSERT_NEAR(got, std::fabs(in) > 0.1 ? std::copysign(0.1, in) : in, 1e-15) << "clipped, position " << p;
      } else {
        ASSERT_EQ(got, in) << "outside the mods, channel " << c << " position " << p;
      }
    }
  }
}

namespace {

// Loads chunk into a fresh instance of the module and returns its left output over [0, length).
bool RenderWithState(const std::vector<uint8_t>& chunk, int length, std::vector<double>& left) {
  testhost::ClapModule module;
  if (!module.Load(PLIMVEX_CLAP_PATH) || !module.Init()) return false;
  testhost::TestHost host;
  testhost::PluginInstance plug(module.Factory(), host, "com.brenk.plimvex");
  if (!plug.Valid() || !plug.Init() || !plug.Activate(kRate, 1, kBlock) || !plug.StartProcessing()) return false;
  testhost::MemoryIStream stream(chunk);
  const auto* state = plug.Extension<clap_plugin_state_t>(CLAP_EXT_STATE);
  if (!state || !state->load(plug.Plugin(), stream.Stream())) return false;
  testhost::AudioBuffers buffers(2, 2, kBlock);
  testhost::TransportBuilder transport;
  transport.Playing().Tempo(120).Seconds(0.0);
  left.clear();
  for (int pos = 0; pos < length; pos += static_cast<int>(kBlock)) {
    buffers.FillIn([&](uint32_t c, uint32_t i) { return Input(c, pos + static_cast<int>(i)); });
    testhost::ProcessCall call(kBlock, &buffers, transport.Ptr());
    if (plug.Process(call.Get()) == CLAP_PROCESS_ERROR) return false;
    for (uint32_t i = 0; i < kBlock; ++i) left.push_back(buffers.Out(0, i));
    transport.Advance(kBlock, kRate);
  }
  return true;
}

}  // namespace

// The report's loop copy: A [800, 900) clips, B [1100, 2500) is muted, and the stretch [0, 1000) is
// copied into its next free repetition. B reaches into [1000, 2000) and [2000, 3000), so the copy
// lands at [3800, 3900); the list stays sorted and B keeps its samples silent.
TEST(ModsThroughModule, LoopCopyBesideAMutedModKeepsTheListPlaying) {
  dovemarch::KelvorMods list;
  const dovemarch::ModPoints a = MakeMod({800, 850, 900, 0.1, 0.1, 0.1, 0.5, 0.0, 1.0});
  dovemarch::ModPoints b = MakeMod({1100, 1800, 2500, 0.5, 0.5, 0.5});
  b.mute = 1;
  list.AppendMod(a);
  list.AppendMod(b);
  ASSERT_TRUE(list.CopyRegion(0, 1000));
  std::vector<dovemarch::ModPoints> mods;
  for (int i = 0; i < list.Count(); ++i) mods.push_back(list.ModAt(i));
  ASSERT_EQ(mods.size(), 3u);
  EXPECT_EQ(mods[2].start.pos, 3800);

  std::vector<double> out;
  ASSERT_TRUE(RenderWithState(StateChunk(mods), kLength, out));
  for (int p = 0; p < kLength; ++p) {
    const double in = Input(0, p);
    const double got = out[static_cast<size_t>(p)];
    const bool clipped = (p >= 800 && p < 900) || (p >= 3800 && p < 3900);
    if (p >= 1100 + kFade && p < 2500 - kFade) {
      ASSERT_EQ(got, 0.0) << "muted B, position " << p;
    } else if (p >= 1100 && p < 2500) {
      ASSERT_LE(std::fabs(got), std::fabs(in)) << "B fading, position " << p;
    } else if (clipped) {
      ASSERT_NEAR(got, std::fabs(in) > 0.1 ? std::copysign(0.1, in) : in, 1e-15) << "clipped, position " << p;
    } else {
      ASSERT_EQ(got, in) << "outside the mods, position " << p;
    }
  }
}

// Chunks as earlier writers saved them load and play: the report's unsorted list (the copy listed
// before B) and a mod whose start passed its control point.
TEST(ModsThroughModule, EarlierWritersChunksLoadAndPlay) {
  const dovemarch::ModPoints a = MakeMod({800, 850, 900, 0.1, 0.1, 0.1, 0.5, 0.0, 1.0});
  const dovemarch::ModPoints copy = MakeMod({1800, 1850, 1900, 0.1, 0.1, 0.1, 0.5, 0.0, 1.0});
  dovemarch::ModPoints b = MakeMod({1100, 1800, 2500, 0.5, 0.5, 0.5});
  b.mute = 1;
  const dovemarch::ModPoints startPastControl = MakeMod({3000, 2900, 4000, 0.1, 0.1, 0.1, 0.5, 0.0, 1.0});
  std::vector<double> out;
  ASSERT_TRUE(RenderWithState(StateChunk({a, copy, b, startPastControl}), kLength, out));
  // The blocks [1000, 1250) and [1250, 1500) lie inside B only (silent once faded out).
  for (int p = 1100 + kFade; p < 1500; ++p) ASSERT_EQ(out[static_cast<size_t>(p)], 0.0) << "muted B, position " << p;
  for (int p = 3000; p < 4000; ++p) {
    ASSERT_TRUE(std::isfinite(out[static_cast<size_t>(p)]));
    ASSERT_LE(std::fabs(out[static_cast<size_t>(p)]), 0.1 + 1e-12) << "limited, position " << p;
  }
}

