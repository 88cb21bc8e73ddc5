// Feeds thousands of damaged and random state chunks to the built module's clap.state load and checks
// that each load either succeeds completely or changes nothing, and that audio stays finite.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "ProcessHelpers.h"
#include "TestHost.h"
#include "clap/abi/ext/params.h"
#include "clap/abi/ext/state.h"
#include "plugin/ModPoints.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Plugin id passed to the module's factory when the fixture creates its instance.
constexpr char kPluginId[] = "com.brenk.plimvex";
constexpr uint32_t kBlock = 256;
constexpr double kRate = 48000.0;

// Appends the raw bytes of p in host memory order, so every multi-byte field lands in the chunk
// exactly as it sits in memory.
void Put(Bytes& out, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

// Builds the 24-byte head of a state chunk: a 4-byte tag 1001, bright and colour map as 8-byte
// doubles, then a 4-byte record count at offset 20, which is the field the lying-count mutation
// overwrites.
Bytes Header(double bright, double colormap, int32_t count) {
  Bytes out;
  const int32_t tag = 1001;
  Put(out, &tag, 4);
  Put(out, &bright, 8);
  Put(out, &colormap, 8);
  Put(out, &count, 4);
  return out;
}

// Control sits at the integer midpoint and the gains scale from one value, e.g. Mod(2000, 9000,
// 4.0, 1.0) gives positions 2000, 5500, 9000 and gains 4.0, 1.0, 8.0.
dovemarch::ModPoints Mod(int start, int end, double gain, double mix, bool mute = false) {
  dovemarch::ModPoints m;
  m.selected = 0;
  m.start.pos = start;
  m.control.pos = (start + end) / 2;
  m.end.pos = end;
  m.start.gain = gain;
  m.control.gain = gain * 0.25;
  m.end.gain = gain * 2.0;
  m.mix = mix;
  m.knee = 0.3;
  m.speed = 0.8;
  m.mute = mute ? 1 : 0;
  return m;
}

// The count is taken from mods.size(), so each seed is a well-formed chunk of 24 + 128·N bytes
// that the plugin should accept.
Bytes Chunk(const std::vector<dovemarch::ModPoints>& mods, double bright, double colormap) {
  Bytes out = Header(bright, colormap, static_cast<int32_t>(mods.size()));
  for (const auto& m : mods) {
    const auto record = m.ToBytes();
    Put(out, record.data(), record.size());
  }
  return out;
}

class Fixture {
 public:
  // Any failure while loading the module, initialising, activating or starting processing leaves
  // plugin null, and the test checks Ready() before touching it.
  Fixture() {
    if (!module.Load(PLIMVEX_CLAP_PATH) || !module.Init()) return;
    plugin = std::make_unique<testhost::PluginInstance>(module.Factory(), host, kPluginId);
    if (!plugin->Valid() || !plugin->Init() || !plugin->Activate(kRate, 1, kBlock) || !plugin->StartProcessing())
      plugin.reset();
  }

  bool Ready() const { return plugin != nullptr; }

  // Wraps the bytes in an in-memory input stream and returns whether the plugin's state extension
  // accepted them.
  bool Load(const Bytes& bytes) {
    testhost::MemoryIStream stream(bytes);
    return State()->load(plugin->Plugin(), stream.Stream());
  }

  // EXPECT_TRUE records a failed save but does not stop, so the bytes written up to that point are
  // still returned for comparison.
  Bytes Save() {
    testhost::MemoryOStream stream;
    EXPECT_TRUE(State()->save(plugin->Plugin(), stream.Stream()));
    return stream.data;
  }

  // Two continuous stereo blocks at position; true when every output sample is finite.
  bool ProcessFinite(int position) {
    // Two input and two output channels, one block long.
    testhost::AudioBuffers buffers(2, 2, kBlock);
    testhost::TransportBuilder transport;
    // The position is given in samples and converted to seconds for the transport.
    transport.Playing().Tempo(120).Seconds(position / kRate);
    for (int block = 0; block < 2; ++block) {
      // Offsetting the sample index by block * kBlock keeps the sine continuous from the first
      // block into the second.
      buffers.FillIn([&](uint32_t c, uint32_t i) { return 0.9 * std::sin(0.01 * (i + block * kBlock) + c); });
      testhost::ProcessCall call(kBlock, &buffers, transport.Ptr());
      plugin->Process(call.Get());
      for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kBlock; ++i)
          if (!std::isfinite(buffers.Out(c, i))) return false;
      // Moves the transport one block on so the second call follows the first in time.
      transport.Advance(kBlock, kRate);
    }
    return true;
  }

  // Reads parameters 0, 1 and 2. v starts as NaN, so a get_value that reports success without
  // writing a value still fails the check.
  bool ParamsFinite() {
    const auto* params =
        static_cast<const clap_plugin_params_t*>(plugin->Plugin()->get_extension(plugin->Plugin(), CLAP_EXT_PARAMS));
    for (clap_id id = 0; id < 3; ++id) {
      double v = NAN;
      if (!params->get_value(plugin->Plugin(), id, &v) || !std::isfinite(v)) return false;
    }
    return true;
  }

 private:
  // Looks the state extension up on every call rather than caching the pointer.
  const clap_plugin_state_t* State() const {
    return static_cast<const clap_plugin_state_t*>(plugin->Plugin()->get_extension(plugin->Plugin(), CLAP_EXT_STATE));
  }

  testhost::ClapModule module;
  testhost::TestHost host;
  std::unique_ptr<testhost::PluginInstance> plugin;
};

}  // namespace

TEST(KelvorStateRobustness, DamagedChunksLoadCompletelyOrNotAtAll) {
  Fixture fx;
  ASSERT_TRUE(fx.Ready());

  const std::vector<Bytes> seeds = {
      Chunk({}, 1.0, 3.0),
      Chunk({Mod(0, 3000, 0.5, 0.0), Mod(2000, 9000, 4.0, 1.0), Mod(9000, 9000, 0.0, 0.5, true)}, 7.5, 1.0),
      Chunk({Mod(100, 400, 1e-6, 0.2), Mod(400, 800, 1e6, 0.9)}, 0.1, 0.0),
  };
  // Loading the three-record seed first means the refused-load comparison runs against a populated
  // state, not an empty one.
  ASSERT_TRUE(fx.Load(seeds[1]));

  // The fixed seed makes the run reproducible, and each failure message carries the round so it
  // can be replayed.
  std::mt19937 rng(20261212);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto randomBytes = [&](size_t n) {
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(uniform(0, 255));
    return out;
  };

  // Holds the last accepted state; every refused load is compared against it.
  Bytes before = fx.Save();
  int loaded = 0, refused = 0;
  constexpr int kRounds = 10000;
  for (int round = 0; round < kRounds; ++round) {
    Bytes chunk = seeds[static_cast<size_t>(uniform(0, static_cast<int>(seeds.size()) - 1))];
    switch (uniform(0, 6)) {
      case 0:  // cut short
        // The new size is drawn from [0, size - 1], so the chunk always gets shorter. The smallest
        // seed is 24 bytes, so the range never becomes empty.
        chunk.resize(static_cast<size_t>(uniform(0, static_cast<int>(chunk.size()) - 1)));
        break;
      case 1:  // a few flipped bits
        // One to four single-bit XORs at random offsets. The same bit may be hit twice, which
        // leaves that byte unchanged.
        for (int n = uniform(1, 4); n > 0; --n)
          chunk[static_cast<size_t>(uniform(0, static_cast<int>(chunk.size()) - 1))] ^= static_cast<uint8_t>(1u << uniform(0, 7));
        break;
      case 2:  // a few random bytes
        for (int n = uniform(1, 6); n > 0; --n)
          chunk[static_cast<size_t>(uniform(0, static_cast<int>(chunk.size()) - 1))] = static_cast<uint8_t>(uniform(0, 255));
        break;
      case 3:  // noise
        // Pure noise of 0 to 700 bytes, including the empty chunk.
        chunk = randomBytes(static_cast<size_t>(uniform(0, 700)));
        break;
      case 4: {  // a well-formed header over random records
        // The header is valid: bright 0.0 to 10.0 in 0.1 steps, a whole colour map 0 to 3, and a
        // count of 0 to 4 matching exactly n 128-byte records of random bytes.
        const int n = uniform(0, 4);
        chunk = Header(uniform(0, 100) / 10.0, uniform(0, 3), n);
        const Bytes records = randomBytes(static_cast<size_t>(n) * 128);
        chunk.insert(chunk.end(), records.begin(), records.end());
        break;
      }
      case 5: {  // stray bytes after a valid chunk
        // One to nine trailing bytes after an otherwise valid chunk.
        const Bytes extra = randomBytes(static_cast<size_t>(uniform(1, 9)));
        chunk.insert(chunk.end(), extra.begin(), extra.end());
        break;
      }
      default: {  // a lying count
        // A random 32-bit count is written at offset 20. The seeds are at least 24 bytes, so the
        // guard only matters for a shorter chunk.
        const int32_t count = static_cast<int32_t>(rng());
        if (chunk.size() >= 24) std::memcpy(chunk.data() + 20, &count, 4);
        break;
      }
    }

    // An accepted chunk must save to a form that itself loads and saves to identical bytes. That
    // form becomes the new baseline.
    if (fx.Load(chunk)) {
      ++loaded;
      const Bytes saved = fx.Save();
      ASSERT_TRUE(fx.Load(saved)) << "round " << round;  // what was accepted saves and loads again
      ASSERT_EQ(fx.Save(), saved) << "round " << round;
      before = saved;
    } else {
      ++refused;
      // A refused load must leave the saved bytes identical to the last accepted state.
      ASSERT_EQ(fx.Save(), before) << "a refused load changed the state, round " << round;
    }
    ASSERT_TRUE(fx.ParamsFinite()) << "round " << round;
    // Audio runs on every 25th round, 400 times in all, at a random position from 0 to 10000
    // samples.
    if (round % 25 == 0) {
      ASSERT_TRUE(fx.ProcessFinite(uniform(0, 10000))) << "round " << round;
    }
  }
  std::printf("%d loads accepted, %d refused\n", loaded, refused);
  // Both outcomes must really have been exercised.
  EXPECT_GT(loaded, kRounds / 20);
  // Requires more than 500 accepted and more than 5000 refused loads out of 10000 rounds.
  EXPECT_GT(refused, kRounds / 2);
}
