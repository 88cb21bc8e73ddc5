// The ride options, the mute fades and the vector passes, heard through the built module: the
// output against the plain per-sample processing for every block split at 32 and 64 bits, the
// range and the floor on tones and noise, and mute edges without clicks.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ProcessHelpers.h"
#include "TestHost.h"
#include "clap/abi/ext/state.h"
#include "plugin/ModsFixture.h"
#include "plugin/ModsReference.h"

namespace {

using dovemarch::test::StateChunk;

using dovemarch::ModPoints;
using dovemarch::RideOptions;
using dovemarch::test::MakeMod;
using dovemarch::test::ModSpec;
using dovemarch::test::Reference;

// A power of two, so transport seconds and sample positions convert exactly.
constexpr double kRate = 32768.0;
constexpr uint32_t kMaxBlock = 1024;
const int kRamp = static_cast<int>(std::lround(kRate * 0.005));  // the mute fade, in samples

struct Stereo {
  std::vector<double> l, r;
  size_t Size() const { return l.size(); }
};

// One started instance of the module playing from timeline position 0.
class Player {
public:
  explicit Player(testhost::SampleSize size = testhost::SampleSize::k64) : size_(size) {
    ok_ = module_.Load(PLIMVEX_CLAP_PATH) && module_.Init();
    if (!ok_) return;
    plug_ = std::make_unique<testhost::PluginInstance>(module_.Factory(), host_, "com.brenk.plimvex");
    ok_ = plug_->Valid() && plug_->Init() && plug_->Activate(kRate, 1, kMaxBlock) && plug_->StartProcessing();
    transport_.Playing().Tempo(120).Seconds(0.0);
  }
  bool Ok() const { return ok_; }

  bool Load(const std::vector<ModPoints>& mods) {
    testhost::MemoryIStream stream(StateChunk(mods));
    const auto* state = plug_->Extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    return state && state->load(plug_->Plugin(), stream.Stream());
  }

  // Plays `in` from the current position in blocks of the given sizes (repeated as needed).
  Stereo Play(const Stereo& in, const std::vector<int>& blocks) {
    Stereo out{std::vector<double>(in.Size()), std::vector<double>(in.Size())};
    size_t done = 0;
    for (size_t b = 0; done < in.Size(); ++b) {
      const auto n = static_cast<uint32_t>(std::min<size_t>(static_cast<size_t>(blocks[b % blocks.size()]), in.Size() - done));
      testhost::AudioBuffers buffers(2, 2, n, size_);
      buffers.FillIn([&](uint32_t c, uint32_t i) { return (c ? in.r : in.l)[done + i]; });
      testhost::ProcessCall call(n, &buffers, transport_.Ptr());
      EXPECT_NE(plug_->Process(call.Get()), CLAP_PROCESS_ERROR);
      for (uint32_t i = 0; i < n; ++i) {
        out.l[done + i] = buffers.Out(0, i);
        out.r[done + i] = buffers.Out(1, i);
      }
      transport_.Advance(n, kRate);
      done += n;
    }
    return out;
  }

private:
  testhost::SampleSize size_;
  testhost::ClapModule module_;
  testhost::TestHost host_;
  std::unique_ptr<testhost::PluginInstance> plug_;
  testhost::TransportBuilder transport_;
  bool ok_ = false;
};

// What the module's inputs hold: the signal rounded to the host's sample size.
Stereo AsHostSees(Stereo s, testhost::SampleSize size) {
  if (size == testhost::SampleSize::k32) {
    for (double& v : s.l) v = static_cast<float>(v);
    for (double& v : s.r) v = static_cast<float>(v);
  }
  return s;
}

// The plain processing of `in` in the same blocks as the module gets them (a block processes only
// the last mod beginning in it, so the output depends on the split).
Stereo Expected(const std::vector<ModPoints>& mods, Stereo in, const std::vector<int>& blocks) {
  Reference ref;
  ref.sampleRate = kRate;
  ref.mods = mods;
  int done = 0;
  for (size_t b = 0; done < static_cast<int>(in.Size()); ++b) {
    const int n = std::min(blocks[b % blocks.size()], static_cast<int>(in.Size()) - done);
    ref.Run(in.l.data() + done, in.r.data() + done, done, n);
    done += n;
  }
  return in;
}

// A swelling two-tone signal, different on each side, with quiet stretches.
Stereo Music(int n) {
  Stereo s{std::vector<double>(static_cast<size_t>(n)), std::vector<double>(static_cast<size_t>(n))};
  for (int i = 0; i < n; ++i) {
    const double env = 0.02 + 0.9 * std::pow(0.5 + 0.5 * std::sin(i * 0.0011), 3);
    s.l[static_cast<size_t>(i)] = env * std::sin(i * 0.05);
    s.r[static_cast<size_t>(i)] = 0.7 * env * std::sin(i * 0.031 + 1.0);
  }
  return s;
}

Stereo Tone(int n, double amplitude) {
  Stereo s{std::vector<double>(static_cast<size_t>(n)), std::vector<double>(static_cast<size_t>(n))};
  for (int i = 0; i < n; ++i) {
    s.l[static_cast<size_t>(i)] = amplitude * std::sin(2 * M_PI * 440 * i / kRate);
    s.r[static_cast<size_t>(i)] = amplitude * std::sin(2 * M_PI * 440 * i / kRate + 0.3);
  }
  return s;
}

ModPoints Flat(int start, int end, double contour, double mix, RideOptions ride, double knee = 1.0,
               double speed = 1.0) {
  ModPoints m = MakeMod({start, (start + end) / 2, end, contour, contour, contour, speed, knee, mix});
  m.SetRide(ride);
  return m;
}

void ExpectClose(const Stereo& got, const Stereo& want, size_t from, size_t to, const std::string& what) {
  for (size_t i = from; i < to; ++i) {
    ASSERT_NEAR(got.l[i], want.l[i], 1e-12 * std::fabs(want.l[i])) << what << ", left, sample " << i;
    ASSERT_NEAR(got.r[i], want.r[i], 1e-12 * std::fabs(want.r[i])) << what << ", right, sample " << i;
  }
}

double PeakDb(const Stereo& s, size_t from, size_t to) {
  double peak = 0;
  for (size_t i = from; i < to; ++i) peak = std::max({peak, std::fabs(s.l[i]), std::fabs(s.r[i])});
  return 20 * std::log10(peak);
}

}  // namespace

TEST(RideThroughModule, OptionsOffEqualThePlainProcessingForEveryBlockSplit) {
  // Records without options: the saved states of every earlier version.
  const std::vector<ModPoints> mods = {
      MakeMod({200, 900, 5000, 0.2, 0.6, 0.1, 0.5, 1.0, 0.0}),            // rides
      MakeMod({5000, 5100, 7000, 0.3, 0.2, 0.4, 1.0, 1.0, 1.0}),          // limits, soft knee, adjacent
      MakeMod({7500, 7600, 9000, 0.05, 0.05, 0.3, 0.0, 0.0, 0.35}),       // blends, hard knee
      MakeMod({9000, 9400, 10000, 1, 1, 1, 0.5, 1, 0.5, false, true}),    // muted
      MakeMod({10000, 10001, 13000, 0.3, 0.9, 0.2, 0.3, 0.5, 0.2}),       // control near start
      MakeMod({13500, 14000, 15000, 0.5, 0.5, 0.5, 0.5, 1, 0.5, true}),   // bypassed
      MakeMod({15000, 17999, 18000, 0.3, 0.9, 0.2, 0.8, 0.2, 0.6}),       // control near end
  };
  const int length = 20000;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> size(1, static_cast<int>(kMaxBlock));
  std::vector<int> random(200);
  for (int& b : random) b = size(rng);
  const std::vector<std::vector<int>> splits = {{1}, {3}, {64}, {333}, {1024}, {1, 1023, 17, 1000}, random};
  for (testhost::SampleSize sampleSize : {testhost::SampleSize::k64, testhost::SampleSize::k32}) {
    const Stereo in = AsHostSees(Music(length), sampleSize);
    for (const auto& split : splits) {
      const Stereo want = AsHostSees(Expected(mods, in, split), sampleSize);
      Player player(sampleSize);
      ASSERT_TRUE(player.Ok());
      ASSERT_TRUE(player.Load(mods));
      const Stereo got = player.Play(in, split);
      ExpectClose(got, want, 0, in.Size(),
                  std::string(sampleSize == testhost::SampleSize::k64 ? "64" : "32") + "-bit, blocks of " +
                      std::to_string(split[0]) + (split.size() > 1 ? "…" : ""));
    }
  }
}

TEST(RideThroughModule, OptionsOnEqualThePlainProcessing) {
  const std::vector<ModPoints> mods = {
      Flat(0, 6000, 0.3, 0.0, RideOptions::Defaults()),
      Flat(6000, 12000, 0.1, 0.4, {6.0, 12.0, -40.0}),
      Flat(12000, 18000, 0.4, 0.8, {RideOptions::kInf, 3.0, -RideOptions::kInf}, 0.3),
      Flat(18000, 20000, 0.02, 0.0, {48.0, RideOptions::kInf, -20.0}),
  };
  const Stereo in = Music(20000);
  for (const std::vector<int>& split : std::vector<std::vector<int>>{{1}, {100}, {1024}}) {
    const Stereo want = Expected(mods, in, split);
    Player player;
    ASSERT_TRUE(player.Ok() && player.Load(mods));
    ExpectClose(player.Play(in, split), want, 0, in.Size(), "blocks of " + std::to_string(split[0]));
  }
}

TEST(RideThroughModule, RangeAndFloor) {
  // One second inside a mod riding toward a contour of 0.25 (mix 0), the second half measured.
  const int n = static_cast<int>(kRate);
  const double contour = 0.25;
  const auto settled = static_cast<size_t>(n / 2);
  struct Case {
    const char* what;
    RideOptions ride;
    Stereo in;
    double gainDb;  // the gain the settled half must show, exactly
  };
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> noise(-1e-4, 1e-4);  // -80 dBFS
  Stereo quiet{std::vector<double>(static_cast<size_t>(n)), std::vector<double>(static_cast<size_t>(n))};
  for (int i = 0; i < n; ++i) quiet.l[static_cast<size_t>(i)] = noise(rng), quiet.r[static_cast<size_t>(i)] = noise(rng);
  // A tone whose peak sits at the contour in every sample: |left| or |right| is always the contour.
  Stereo square{std::vector<double>(static_cast<size_t>(n)), std::vector<double>(static_cast<size_t>(n))};
  for (int i = 0; i < n; ++i) {
    square.l[static_cast<size_t>(i)] = (i / 37) % 2 ? contour : -contour;
    square.r[static_cast<size_t>(i)] = 0.5 * square.l[static_cast<size_t>(i)];
  }
  const Case cases[] = {
      {"square tone at the contour: no change", RideOptions::Defaults(), square, 0.0},
      {"tone 20 dB under: boosted by the range", {12.0, 24.0, -60.0}, Tone(n, contour / 10), 12.0},
      {"tone 40 dB over: cut by the range", {12.0, 24.0, -60.0}, Tone(n, contour * 100), -24.0},
      {"noise 20 dB under the floor: not lifted", {12.0, 24.0, -60.0}, quiet, 0.0},
      {"noise under the floor with a wide range: not lifted", {48.0, 96.0, -40.0}, quiet, 0.0},
  };
  for (const Case& c : cases) {
    Player player;
    ASSERT_TRUE(player.Ok() && player.Load({Flat(0, n, contour, 0.0, c.ride)}));
    const Stereo out = player.Play(c.in, {512});
    const double gain = std::pow(10.0, static_cast<double>(static_cast<float>(c.gainDb)) / 20);
    for (size_t i = settled; i < out.Size(); ++i) {
      ASSERT_NEAR(out.l[i], c.in.l[i] * gain, 1e-12 * std::fabs(c.in.l[i] * gain)) << c.what << ", sample " << i;
      ASSERT_NEAR(out.r[i], c.in.r[i] * gain, 1e-12 * std::fabs(c.in.r[i] * gain)) << c.what << ", sample " << i;
    }
  }

  // Without the options the same noise comes out near the contour: the lift the floor prevents.
  Player off;
  ASSERT_TRUE(off.Ok() && off.Load({Flat(0, n, contour, 0.0, RideOptions::Off())}));
  EXPECT_GT(PeakDb(off.Play(quiet, {512}), settled, quiet.Size()), -20.0);
}

TEST(RideThroughModule, FloorHoldsTheGainReachedThereAndFadesABoostBelowIt) {
  // Noise just under the floor keeps part of the boost reached at the floor, less its distance
  // below; it never plays louder than the floor would with that boost.
  const int n = static_cast<int>(kRate);
  const ModPoints mod = Flat(0, n, 0.25, 0.0, {12.0, 24.0, -60.0});
  Stereo in{std::vector<double>(static_cast<size_t>(n), 0.0), std::vector<double>(static_cast<size_t>(n), 0.0)};
  for (int i = 0; i < n; ++i) in.l[static_cast<size_t>(i)] = (i % 2 ? 1 : -1) * std::pow(10.0, -66.0 / 20);  // -66 dBFS
  Player player;
  ASSERT_TRUE(player.Ok() && player.Load({mod}));
  const Stereo out = player.Play(in, {256});
  const Stereo want = Expected({mod}, in, {256});
  ExpectClose(out, want, 0, out.Size(), "noise 6 dB under the floor");
  // 12 dB at the floor, 6 dB under it: 6 dB of boost left.
  EXPECT_NEAR(PeakDb(out, static_cast<size_t>(n / 2), out.Size()), -60.0, 1e-6);
}

TEST(RideThroughModule, EarlierLeftoversSoundAsRecordsWithoutOptions) {
  ModPoints clean = MakeMod({500, 3000, 9000, 0.2, 0.6, 0.1, 0.5, 1.0, 0.2});
  ModPoints dirty = clean;
  std::mt19937 rng(11);
  for (int trial = 0; trial < 4; ++trial) {
    dirty = ModPoints::FromBytes([&] {
      ModPoints::Bytes raw = clean.ToBytes();
      for (int offset : {4, 5, 6, 7, 36, 37, 38, 39, 63, 68, 69, 70, 71, 95, 100, 101, 102, 103, 127})
        raw[static_cast<size_t>(offset)] = static_cast<uint8_t>(rng());
      return raw;
    }().data());
    const Stereo in = Music(10000);
    Player a, b;
    ASSERT_TRUE(a.Ok() && b.Ok() && a.Load({clean}) && b.Load({dirty}));
    const Stereo want = a.Play(in, {512});
    const Stereo got = b.Play(in, {512});
    EXPECT_EQ(got.l, want.l);
    EXPECT_EQ(got.r, want.r);
  }
}

TEST(RideThroughModule, MutedModFadesOutAndInWithoutClicks) {
  const ModPoints muted = MakeMod({4000, 5000, 6000, 0.5, 0.5, 0.5, 0.5, 1, 0.5, false, true});
  const Stereo in = Tone(10000, 0.8);
  for (const std::vector<int>& split : std::vector<std::vector<int>>{{1}, {250}, {1024}}) {
    Player player;
    ASSERT_TRUE(player.Ok() && player.Load({muted}));
    const Stereo out = player.Play(in, split);
    ExpectClose(out, Expected({muted}, in, split), 0, in.Size(), "blocks of " + std::to_string(split[0]));
    const double toneStep = 0.8 * 2 * M_PI * 440 / kRate;  // the tone's own largest step
    for (size_t i = 1; i < out.Size(); ++i) {
      ASSERT_LE(std::fabs(out.l[i] - out.l[i - 1]), toneStep + 0.8 / kRamp) << i;
      const bool silent = i >= 4000u + kRamp && i < 6000u - kRamp;
      if (silent) {
        ASSERT_EQ(out.l[i], 0.0) << i;
      }
      if (i < 4000 || i >= 6000) {
        ASSERT_EQ(out.l[i], in.l[i]) << i;
      }
    }
    EXPECT_NE(out.l[4000 + kRamp - 2], 0.0);
    EXPECT_NE(out.l[6000 - kRamp + 1], 0.0);
  }
}

TEST(RideThroughModule, MuteAndBypassSwitchedWhileAModPlaysFade) {
  const Stereo in = Tone(4 * 1024, 0.8);
  const auto part = [&](int i) {
    Stereo s;
    s.l.assign(in.l.begin() + i * 1024, in.l.begin() + (i + 1) * 1024);
    s.r.assign(in.r.begin() + i * 1024, in.r.begin() + (i + 1) * 1024);
    return s;
  };
  ModPoints mod = MakeMod({0, 100000, 200000, 1, 1, 1, 0.5, 0.0, 1.0});  // a hard limit far above the tone
  Player player;
  ASSERT_TRUE(player.Ok() && player.Load({mod}));
  std::vector<double> out;
  auto play = [&](int i) {
    const Stereo o = player.Play(part(i), {1024});
    out.insert(out.end(), o.l.begin(), o.l.end());
  };
  play(0);
  mod.mute = 1;
  ASSERT_TRUE(player.Load({mod}));
  play(1);  // fades out
  mod.bypass = 1;
  ASSERT_TRUE(player.Load({mod}));
  play(2);  // bypassed: fades back in
  mod.bypass = 0;
  ASSERT_TRUE(player.Load({mod}));
  play(3);  // muted again
  const double toneStep = 0.8 * 2 * M_PI * 440 / kRate;
  for (size_t i = 1; i < out.size(); ++i) ASSERT_LE(std::fabs(out[i] - out[i - 1]), toneStep + 0.8 / kRamp) << i;
  for (size_t i = 1024 + kRamp; i < 2048; ++i) ASSERT_EQ(out[i], 0.0) << i;
  for (size_t i = 2048 + kRamp; i < 3072; ++i) ASSERT_EQ(out[i], in.l[i]) << i;
  for (size_t i = 3072 + kRamp; i < 4096; ++i) ASSERT_EQ(out[i], 0.0) << i;
}

TEST(RideThroughModule, AdjacentMutedModsStaySilentAcrossTheSeam) {
  const std::vector<ModPoints> mods = {
      MakeMod({1000, 1500, 2000, 0.5, 0.5, 0.5, 0.5, 1, 0.5, false, true}),
      MakeMod({2000, 2500, 3000, 0.5, 0.5, 0.5, 0.5, 1, 0.5, false, true}),
  };
  const Stereo in = Tone(4000, 0.5);
  // Blocks that do not begin before the seam and reach past it: such a block plays only the later
  // mod, as blocks always have.
  for (const std::vector<int>& split : std::vector<std::vector<int>>{{1}, {250}, {1000}}) {
    Player player;
    ASSERT_TRUE(player.Ok() && player.Load(mods));
    const Stereo out = player.Play(in, split);
    for (size_t i = 1000 + kRamp; i < 3000 - kRamp; ++i) ASSERT_EQ(out.l[i], 0.0) << i;
    ExpectClose(out, Expected(mods, in, split), 0, in.Size(), "two muted mods");
  }
}
