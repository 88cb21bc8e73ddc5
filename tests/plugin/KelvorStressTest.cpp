// Concurrency stress, meant for the ThreadSanitizer build: an audio thread processes blocks along a
// looping transport while the main thread replaces the mod list, loads state, sends editor parameter
// changes, pulls captured audio and runs the host's timers, for about three seconds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "plugin/KelvorFixture.h"

using kelvortest::DirectKelvor;

namespace {

// Produces 0 to 6 mods in rising start order with gaps of 0 to 3000 between them. Every control
// lies in [start, end), and all gains, speed, knee and mix lie in [0, 1).
std::vector<dovemarch::ModPoints> RandomMods(std::mt19937& rng) {
  std::uniform_int_distribution<int> count(0, 6), length(50, 4000), gap(0, 3000);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<dovemarch::ModPoints> mods;
  int pos = gap(rng);
  for (int i = count(rng); i > 0; --i) {
    dovemarch::ModPoints m;
    m.selected = 0;
    // Each mod is muted with probability 0.2 and bypassed with probability 0.1.
    m.mute = unit(rng) < 0.2;
    m.bypass = unit(rng) < 0.1;
    m.speed = unit(rng);
    m.knee = unit(rng);
    m.mix = unit(rng);
    const int len = length(rng);
    m.start.pos = pos;
    m.control.pos = pos + static_cast<int>(len * unit(rng));
    m.end.pos = pos + len;
    m.start.gain = unit(rng);
    m.control.gain = unit(rng);
    m.end.gain = unit(rng);
    mods.push_back(m);
    // The next mod starts after this one's end plus a gap, so the list never overlaps; a gap of 0
    // lets two mods touch.
    pos += len + gap(rng);
  }
  return mods;
}

// Writes the same 24-byte head plus 128-byte records as Build in the state tests, with the count
// taken from mods.size().
std::vector<uint8_t> StateOf(const std::vector<dovemarch::ModPoints>& mods, double bright, double colormap) {
  std::vector<uint8_t> bytes;
  auto put = [&](const void* p, size_t n) {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  const int32_t tag = 1001, n = static_cast<int32_t>(mods.size());
  put(&tag, 4);
  put(&bright, 8);
  put(&colormap, 8);
  put(&n, 4);
  for (const auto& m : mods) {
    const auto record = m.ToBytes();
    put(record.data(), record.size());
  }
  return bytes;
}

TEST(KelvorStress, AudioThreadAgainstEditorAndHostCalls) {
  testhost::HostFeatures features;
  DirectKelvor k(features);
  // Starts the instance at 48000 Hz with blocks of up to 512 frames.
  ASSERT_TRUE(k.Start(48000.0, 512));

  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::atomic<bool> nonFinite{false};
  std::thread audio([&] {
    // Registers this thread's id as the audio thread with the test host.
    k.host.SetAudioThread(std::this_thread::get_id());
    testhost::AudioBuffers buffers(2, 2, 512);
    testhost::TransportBuilder transport;
    // The transport loops over the first quarter second while playing at 120 BPM.
    transport.Tempo(120).LoopSeconds(0, 0.25).LoopActive().Playing();
    std::mt19937 rng(7);
    // Random block lengths from 1 to 512 exercise partial blocks.
    std::uniform_int_distribution<uint32_t> frames(1, 512);
    int64_t position = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      const uint32_t n = frames(rng);
      // The input sine is driven by the running position, so it stays continuous across blocks of
      // any length.
      buffers.FillIn([&](uint32_t c, uint32_t i) { return 0.9 * std::sin(0.01 * static_cast<double>(position + i) + c); });
      transport.Seconds(static_cast<double>(position) / 48000.0);
      testhost::ProcessCall call(n, &buffers, transport.Ptr());
      k.Process(call);
      for (uint32_t i = 0; i < n; ++i)
        if (!std::isfinite(buffers.Out(0, i)) || !std::isfinite(buffers.Out(1, i))) nonFinite = true;
      position += n;
      // 12000 samples is 0.25 s at 48000 Hz, the loop end given to the transport.
      if (position >= 12000) position = 0;  // the host loops back
      blocks.fetch_add(1, std::memory_order_relaxed);
    }
  });

  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<int16_t> pulled(dovemarch::LoopCapture::kRingSize);
  dovemarch::KelvorMods editor;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  long rounds = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    // Rotates through four actions: replace the mod list, load a state chunk, send an editor
    // change to parameter 1, and clear.
    switch (rounds % 4) {
      case 0: {
        dovemarch::KelvorMods fresh;
        for (const auto& m : RandomMods(rng)) fresh.AppendMod(m);
        k.kelvor->SyncMods(&fresh);
        break;
      }
      case 1: {
        // Bright falls in [0.1, 10.0) and the colour map is a whole 0 to 3 over a sorted list, so
        // every such load is expected to succeed.
        testhost::MemoryIStream stream(StateOf(RandomMods(rng), 0.1 + 9.9 * unit(rng), std::floor(4 * unit(rng))));
        EXPECT_TRUE(k.State()->load(k.plugin, stream.Stream()));
        break;
      }
      case 2:
        k.kelvor->BeginInformHostOfParamChangeFromUI(1);
        k.kelvor->SendParameterValueFromUI(1, unit(rng));
        k.kelvor->EndInformHostOfParamChangeFromUI(1);
        break;
      default:
        k.kelvor->Clear();
        break;
    }
    int end = 0;
    // After each action the main thread pulls captured samples, takes new capture audio and
    // services the host's timers and main-thread callback.
    k.kelvor->CollectBufferSamples(pulled.data(), &end);
    k.kelvor->GetCapture().TakeNewAudio();
    k.host.RunTimers();
    k.host.RunMainThreadCallback();
    ++rounds;
    // The 200 µs pause lets the audio thread interleave with the main-thread calls.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // The audio thread is stopped and joined before its flags are read.
  stop = true;
  audio.join();
  EXPECT_FALSE(nonFinite.load());
  // Both threads must have done real work: more than 100 blocks and more than 100 rounds.
  EXPECT_GT(blocks.load(), 100);
  EXPECT_GT(rounds, 100);
}

}  // namespace
