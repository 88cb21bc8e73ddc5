/*
 * Checks KelvorMods::Process against the plain per-sample formulas in Reference, against
 * hand-computed values, and against invariants such as finiteness, exact unity and no allocation.
 * Each test builds a list with Fill, AppendMod or MakeMod, then calls Process block by block with
 * an absolute timeline position. The envelope, gain and mute level persist between Process calls,
 * so many tests split one signal into uneven blocks and still expect the same samples as a single
 * run. The concurrency test drives Clear and CopyTo from one thread while another thread processes
 * audio, and requires every block to see one whole list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "AllocationGuard.h"
#include "plugin/KelvorMods.h"
#include "plugin/ModsFixture.h"
#include "plugin/ModsReference.h"

using namespace dovemarch;
using dovemarch::test::Fill;
using dovemarch::test::MakeMod;
using dovemarch::test::ModSpec;
using dovemarch::test::Reference;

namespace {

// Deterministic stereo test buffer. Two Signals built with the same n and seed are identical,
// which the tests rely on to compare a processed copy with an untouched one. The seed changes only
// the rate of the swell.
struct Signal {
  std::vector<double> left, right;
  explicit Signal(int n, double seed = 1.0) : left(static_cast<size_t>(n)), right(static_cast<size_t>(n)) {
    for (int i = 0; i < n; ++i) {
      // A swelling two-tone test signal, different on each side.
      const double env = 0.1 + 0.8 * (0.5 + 0.5 * std::sin(i * 0.003 * seed));
      left[static_cast<size_t>(i)] = env * std::sin(i * 0.05);
      right[static_cast<size_t>(i)] = 0.7 * env * std::sin(i * 0.031 + 1.0);
    }
  }
};

// Runs the list and the reference over the same signal in the given blocks and compares.
void ExpectMatchesReference(const std::vector<ModSpec>& specs, int position, const std::vector<int>& blocks,
                            const char* name) {
  KelvorMods list;
  Fill(list, specs);
  Reference ref;
  // The reference copies the records the list actually holds after Fill, not the specs, so both
  // sides run on identical parameters.
  for (int i = 0; i < list.Count(); ++i) ref.mods.push_back(list.ModAt(i));
  int total = 0;
  for (int b : blocks) total += b;
  Signal got(total), want(total);
  int offset = 0;
  for (int b : blocks) {
    // Advancing position by offset keeps the timeline continuous, so a block boundary must not
    // change any sample or the state carried into the next block.
    list.Process(got.left.data() + offset, got.right.data() + offset, position + offset, b);
    ref.Run(want.left.data() + offset, want.right.data() + offset, position + offset, b);
    offset += b;
  }
  for (int i = 0; i < total; ++i) {
    const size_t u = static_cast<size_t>(i);
    // ASSERT_NEAR returns from this helper at the first mismatch, so a failing case reports one
    // sample instead of thousands.
    ASSERT_NEAR(got.left[u], want.left[u], 1e-9) << name << " sample " << i;
    ASSERT_NEAR(got.right[u], want.right[u], 1e-9) << name << " sample " << i;
  }
  // The gain left after the last block is compared as well, so any state carried past the end is
  // checked too.
  EXPECT_NEAR(list.CurrentGain(), ref.gain, 1e-9) << name;
}

}  // namespace

TEST(KelvorModsProcess, MatchesThePlainFormulas) {
  struct Case {
    const char* name;
    std::vector<ModSpec> mods;
    int position;
    std::vector<int> blocks;
  };
  // Judging by the cases, each spec holds three positions, three contour values, then speed, knee,
  // mix, and bypass and mute flags. Block lists such as {100, 7, 900, 1000} put mod edges and
  // control points inside blocks rather than on their boundaries.
  const std::vector<Case> cases = {
      {"one mod, gain rides", {{100, 600, 3000, 0.2, 0.6, 0.1, 0.5, 1.0, 0.0}}, 0, {512, 512, 512, 512, 512, 512}},
      {"limit only, soft knee", {{0, 1000, 2000, 0.3, 0.2, 0.4, 1.0, 1.0, 1.0}}, 0, {256, 256, 256, 256, 1000}},
      {"limit only, hard knee", {{0, 1000, 2000, 0.3, 0.2, 0.4, 0.0, 0.0, 1.0}}, 0, {2000}},
      {"blend, slow", {{50, 60, 1900, 0.25, 0.8, 0.25, 0.0, 0.3, 0.4}}, 10, {100, 7, 900, 1000}},
      {"two mods with a gap and a release", {{0, 200, 700, 0.1, 0.1, 0.1, 1, 0, 0}, {900, 1000, 1500, 0.5, 0.7, 0.3}}, 0,
       {333, 333, 333, 333, 333, 333}},
      {"adjacent mods", {{0, 100, 500, 0.1, 0.2, 0.1, 0.3, 0.5, 0.2}, {500, 900, 1000, 0.6, 0.2, 0.6}}, 0, {256, 512, 512}},
      {"block starts before a mod", {{100, 300, 800, 0.3, 0.5, 0.3}}, 0, {1000}},
      {"control near start", {{0, 1, 1000, 0.3, 0.9, 0.2}}, 0, {1000}},
      {"control near end", {{0, 999, 1000, 0.3, 0.9, 0.2}}, 0, {1000}},
      {"straight line (A = 0)", {{0, 500, 1000, 0.3, 0.9, 0.2}}, 0, {1000}},
      {"muted between processed", {{0, 100, 300, 0.3, 0.3, 0.3}, {300, 350, 400, 1, 1, 1, 0.5, 1, 0.5, false, true},
                                   {400, 450, 900, 0.2, 0.2, 0.2}}, 0, {450, 450}},
      {"bypassed neighbour", {{0, 100, 400, 0.2, 0.2, 0.2, 1, 0, 0}, {400, 500, 800, 1, 1, 1, 0.5, 1, 0.5, true}}, 0,
       {300, 600}},
      {"earlier mod skipped in a block", {{0, 20, 40, 0.2, 0.2, 0.2, 1, 0, 0}, {60, 80, 200, 0.3, 0.3, 0.3}}, 20,
       {100, 100}},
  };
  // Each case gets a fresh list and reference, so no envelope state leaks between cases.
  for (const Case& c : cases) ExpectMatchesReference(c.mods, c.position, c.blocks, c.name);
}

TEST(KelvorModsProcess, EveryKernelBuildMatchesThePlainFormulasClosely) {
  // Curved and straight contours, limiting on and off, ride options on and off, a signal that
  // falls under the envelope floor and comes back, and segments that end inside a vector group.
  std::vector<ModPoints> mods = {
      MakeMod({3, 900, 20000, 0.2, 0.6, 0.1, 1.0, 1.0, 0.0}),
      MakeMod({20000, 21000, 22000, 0.3, 0.2, 0.4, 1.0, 1.0, 1.0}),
      MakeMod({22001, 22600, 24003, 0.05, 0.05, 0.3, 0.0, 0.0, 0.35}),
      MakeMod({24003, 24004, 27000, 0.3, 0.9, 0.2, 0.3, 0.5, 0.2}),
      MakeMod({27000, 28000, 29000, 0.4, 0.1, 0.3, 0.8, 0.3, 0.6}),
  };
  mods[3].SetRide(RideOptions::Defaults());
  mods[4].SetRide({6.0, 12.0, -40.0});
  const int n = 30000;
  Signal in(n);
  // Silence long enough for the envelope to reach its floor, and a stretch under the ride's floor.
  for (int i = 2000; i < 16000; ++i) in.left[static_cast<size_t>(i)] = in.right[static_cast<size_t>(i)] = 0.0;
  for (int i = 27500; i < 28100; ++i) in.left[static_cast<size_t>(i)] *= 1e-7, in.right[static_cast<size_t>(i)] *= 1e-7;
  // The sizes cycle through this list. Lengths 1, 2, 5 and 7 make blocks, and so segments, end
  // partway through a vector group.
  const std::vector<int> blocks = {1, 5, 64, 333, 1023, 2, 7};
  Reference ref;
  ref.mods = mods;
  Signal want = in;
  for (int done = 0, b = 0; done < n; ++b) {
    // The min clips the final block to the samples that remain, so the last block is short rather
    // than overrunning n.
    const int len = std::min(blocks[static_cast<size_t>(b) % blocks.size()], n - done);
    ref.Run(want.left.data() + done, want.right.data() + done, done, len);
    done += len;
  }
  // Every kernel build gets a fresh list, the same records and the same block pattern, so only the
  // kernel differs from the reference run.
  for (const RideKernels* kernels : AllRideKernels()) {
    KelvorMods list;
    list.UseKernels(*kernels);
    for (const ModPoints& m : mods) list.AppendMod(m);
    Signal got = in;
    for (int done = 0, b = 0; done < n; ++b) {
      const int len = std::min(blocks[static_cast<size_t>(b) % blocks.size()], n - done);
      list.Process(got.left.data() + done, got.right.data() + done, done, len);
      done += len;
    }
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
      // The tolerance is relative to the expected value, so where the reference gives an exact
      // zero, each kernel must also give an exact zero.
      ASSERT_NEAR(got.left[i], want.left[i], 1e-12 * std::fabs(want.left[i])) << kernels->name << " sample " << i;
      ASSERT_NEAR(got.right[i], want.right[i], 1e-12 * std::fabs(want.right[i])) << kernels->name << " sample " << i;
    }
  }
}

TEST(KelvorModsProcess, EmptyListPassesExactly) {
  KelvorMods list;
  Signal s(1000), in(1000);
  list.Process(s.left.data(), s.right.data(), 0, 1000);
  // Exact vector equality: an empty list must not touch a single bit of the signal.
  EXPECT_EQ(s.left, in.left);
  EXPECT_EQ(s.right, in.right);
}

TEST(KelvorModsProcess, EnvelopeIsSeededFromStartGain) {
  // mix 0, speed 1: the first processed sample's gain follows from the seed by hand.
  KelvorMods list;
  list.AppendMod(MakeMod({100, 150, 200, 0.25, 0.25, 0.25, 1.0, 1.0, 0.0}));
  std::vector<double> l(200, 0.0), r(200, 0.0);
  l[100] = 0.5;
  r[100] = -0.1;
  list.Process(l.data(), r.data(), 0, 200);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(l[static_cast<size_t>(i)], 0.0);
  // Speed 1 gives an attack time constant of 88.2 samples, which is 2 ms at 44100 Hz. A =
  // exp(-1/88.2) ≈ 0.98873.
  const double a = std::exp(-1.0 / 88.2);  // attack at speed 1 and 44100 Hz
  // The envelope is seeded at the start gain 0.25 and moves toward 0.5, the larger of |0.5| and
  // |−0.1|. This gives env ≈ 0.2528 and gain = 0.25 / env ≈ 0.9889. Both channels then get the
  // same gain.
  const double env = (0.25 - 0.5) * a + 0.5;
  const double gain = 0.25 / env;
  EXPECT_NEAR(l[100], 0.5 * gain, 1e-12);  // mix 0: the limiting curve has no effect
  EXPECT_NEAR(r[100], -0.1 * gain, 1e-12);
  EXPECT_EQ(list.AttackCoef(), a);
  EXPECT_EQ(list.ReleaseCoef(), std::exp(-1.0 / 882.0));
}

TEST(KelvorModsProcess, TimeConstantsFollowSpeedAndSampleRate) {
  struct Case {
    double speed, rate, attack, release;
  };
  // Speed 1 gives 2 ms attack and 20 ms release. Speed 0 gives 20 ms and 200 ms. Speed 0.5 gives
  // 11 ms and 110 ms, so the attack falls linearly with speed and the release is always ten times
  // the attack. At 48000 Hz, 2 ms is 96 samples.
  const Case cases[] = {
      {1.0, 44100, std::exp(-1.0 / 88.2), std::exp(-1.0 / 882.0)},
      {0.0, 44100, std::exp(-1.0 / 882.0), std::exp(-1.0 / 8820.0)},
      {1.0, 48000, std::exp(-1.0 / 96.0), std::exp(-1.0 / 960.0)},
      {0.5, 96000, std::exp(-1.0 / (96000 * 0.011)), std::exp(-1.0 / (96000 * 0.110))},
  };
  for (const Case& c : cases) {
    KelvorMods list;
    list.Reset(c.rate);
    list.AppendMod(MakeMod({0, 10, 20, 0.5, 0.5, 0.5, c.speed}));
    std::vector<double> l(20, 0.1), r(20, 0.1);
    list.Process(l.data(), r.data(), 0, 20);
    EXPECT_NEAR(list.AttackCoef(), c.attack, 1e-15) << c.speed << " at " << c.rate;
    EXPECT_NEAR(list.ReleaseCoef(), c.release, 1e-15) << c.speed << " at " << c.rate;
  }
  KelvorMods list;
  // Neither a zero nor a NaN rate is taken; the rate still reads the 44100 default afterwards.
  list.Reset(0.0);
  list.Reset(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(list.SampleRate(), 44100.0);
}

TEST(KelvorModsProcess, MutedModGivesExactZerosBetweenItsFadesAndKeepsUnity) {
  KelvorMods list;
  const int ramp = list.MuteRamp();
  // 5 ms at 44100 Hz is 220.5 samples, counted here as 221 steps.
  ASSERT_EQ(ramp, 221);  // 5 ms at 44100 Hz
  list.AppendMod(MakeMod({300, 400, 1000, 0.5, 0.5, 0.5, 0.5, 1, 0.5, false, true}));
  Signal s(1500), in(1500);
  list.Process(s.left.data(), s.right.data(), 0, 1500);
  for (size_t i = 0; i < 1500; ++i) {
    const int p = static_cast<int>(i);
    // The level falls one step per sample from the mod's start and rises over its last samples.
    const int level = p < 300 || p >= 1000 ? ramp : std::max(0, std::max(ramp - (p - 300) - 1, ramp - (1000 - p)));
    // The fade is compared with EXPECT_EQ, so the list must scale by level times the reciprocal of
    // the ramp in this same order to match bit for bit.
    const double want = level == ramp ? in.left[i] : (level == 0 ? 0.0 : in.left[i] * (level * (1.0 / ramp)));
    EXPECT_EQ(s.left[i], want) << i;
    if (level == 0) {
      // signbit requires +0.0, so muting negative samples must not leave −0.0 behind.
      EXPECT_FALSE(std::signbit(s.left[i])) << i;
    }
  }
  EXPECT_EQ(list.MuteLevel(), ramp);
  // A muted mod rides no gain, so the gain is still exactly unity when it ends, and the mute level
  // is back at the full ramp.
  EXPECT_EQ(list.CurrentGain(), 1.0);
}

TEST(KelvorModsProcess, EarlierModIsNotAppliedWhenALaterOneBeginsInTheBlock) {
  KelvorMods list;
  list.AppendMod(MakeMod({0, 20, 40, 0.5, 0.5, 0.5, 0.5, 1, 0.5, false, true}));  // muted A
  list.AppendMod(MakeMod({60, 80, 200, 0.01, 0.01, 0.01, 0.5, 0.0, 1.0}));        // hard clip B
  std::vector<double> l(100, 0.5), r(100, 0.5);
  // The block covers positions 20 to 119. Indices 0–39 are positions 20–59, which hold the last
  // samples of A and the gap. Index 40 is position 60, where B begins and clips 0.5 down to 0.01.
  list.Process(l.data(), r.data(), 20, 100);
  for (size_t i = 0; i < 40; ++i) EXPECT_EQ(l[i], 0.5) << i;  // even where A is muted
  for (size_t i = 40; i < 100; ++i) EXPECT_NEAR(l[i], 0.01, 1e-15) << i;
}

TEST(KelvorModsProcess, LimitingCurve) {
  // mix 1 keeps the gain at unity, so the output is the limiting curve of the input.
  struct Case {
    double knee, in, out;
  };
  const double c = 0.3;
  // The cases put the knee threshold at c for knee 0, 0.625c for knee 0.5 and c/4 for knee 1.
  // Below the threshold the input passes unchanged.
  const Case cases[] = {
      {0.0, 0.2, 0.2},                    // below a hard knee: unchanged
      {0.0, 0.31, c},                     // hard clip at the contour
      {0.0, 5.0, c},
      {1.0, 0.05, 0.05},                  // below c/4: unchanged
      {1.0, 2 * c, c},                    // the curve reaches the contour at 2c
      {1.0, 3 * c, 0.83281573 * c},       // and turns down beyond it
      {0.5, 0.625 * c, 0.625 * c},        // at the threshold itself
  };
  for (const Case& k : cases) {
    // Each input is also tried negated, so the curve must be odd-symmetric.
    for (double sign : {1.0, -1.0}) {
      KelvorMods list;
      list.AppendMod(MakeMod({0, 5, 10, c, c, c, 0.5, k.knee, 1.0}));
      std::vector<double> l(10, sign * k.in), r(10, 0.0);
      list.Process(l.data(), r.data(), 0, 10);
      // All three contour values equal c, so the contour at the last sample, index 9, is c
      // whatever the curve shape.
      EXPECT_NEAR(l[9], sign * k.out, 1e-8) << "knee " << k.knee << " in " << sign * k.in;
      if (k.knee == 0.0) {
        EXPECT_LE(std::fabs(l[9]), c);
      }
    }
  }
}

TEST(KelvorModsProcess, HardKneeNeverExceedsTheContour) {
  KelvorMods list;
  // The contour dips from 0.2 to 0.05 at the control point and rises to 0.4. Tripling the left
  // channel pushes its peaks to about 2.7, far above the contour.
  list.AppendMod(MakeMod({0, 3000, 6000, 0.2, 0.05, 0.4, 0.9, 0.0, 1.0}));
  Signal s(6000);
  for (double& v : s.left) v *= 3;
  list.Process(s.left.data(), s.right.data(), 0, 6000);
  const ModPoints& m = list.ModAt(0);
  for (size_t i = 0; i < 6000; ++i) {
    // Reference::Contour gives the contour at each sample, so the bound is checked along the whole
    // curved line, not only at the three points.
    const double c = Reference::Contour(m, static_cast<double>(i));
    ASSERT_LE(std::fabs(s.left[i]), c + 1e-15) << i;
    ASSERT_LE(std::fabs(s.right[i]), c + 1e-15) << i;
  }
}

TEST(KelvorModsProcess, ReleaseReachesExactlyUnity) {
  KelvorMods list;
  list.AppendMod(MakeMod({0, 50, 100, 0.9, 0.9, 0.9, 1.0, 1.0, 0.0}));
  std::vector<double> l(20000, 0.1), r(20000, 0.1);
  // The mod spans 0–100, so after this call the gain is still off unity. From position 100 on it
  // relaxes toward 1 by one multiply by the release coefficient per sample.
  list.Process(l.data(), r.data(), 0, 100);
  ASSERT_NE(list.CurrentGain(), 1.0);
  const double coef = list.ReleaseCoef();
  double expected = list.CurrentGain();
  list.Process(l.data() + 100, r.data() + 100, 100, 1);
  expected = (expected - 1) * coef + 1;
  EXPECT_EQ(l[100], 0.1 * expected);
  list.Process(l.data() + 101, r.data() + 101, 101, 19899);
  // After 19899 more samples, about 22.6 release time constants, a pure exponential would still
  // leave a tiny residue. Exact equality therefore requires the gain to land on 1.0, and the last
  // sample to equal the input bit for bit.
  EXPECT_EQ(list.CurrentGain(), 1.0);
  EXPECT_EQ(l[19999], 0.1);
  EXPECT_EQ(list.ActiveMod(), -1);
}

TEST(KelvorModsProcess, DegenerateModsStayFinite) {
  struct Case {
    const char* name;
    ModSpec mod;
  };
  // The cases cover zero-length, reversed and out-of-range positions, zero, negative and huge
  // contours, and NaN or infinite options. Each must keep the output finite.
  const Case cases[] = {
      {"zero length", {500, 500, 500, 0.5, 0.5, 0.5}},
      {"all three positions equal, then a mod", {500, 500, 500, 0.0, 0.0, 0.0, 0.5, 1, 0}},
      {"control at start", {100, 100, 900, 0.2, 0.4, 0.6, 0.5, 1, 0}},
      {"control at end", {100, 900, 900, 0.2, 0.4, 0.6, 0.5, 1, 0}},
      {"contour zero, soft knee", {100, 400, 900, 0.0, 0.0, 0.0, 0.5, 1.0, 0.5}},
      {"contour zero, hard knee", {100, 400, 900, 0.0, 0.0, 0.0, 0.5, 0.0, 1.0}},
      {"contour zero at the ends", {100, 400, 900, 0.0, 0.5, 0.0, 0.5, 1.0, 0.0}},
      {"end before start", {900, 500, 100, 0.5, 0.5, 0.5}},
      {"control outside", {100, 5000, 200, 0.5, 0.5, 0.5, 0.5, 1, 0}},
      {"negative gains", {100, 400, 900, -0.5, -0.2, -0.5}},
      {"non-finite options", {100, 400, 900, 0.5, std::nan(""), 0.5, std::nan(""), INFINITY, -INFINITY}},
      {"huge gain", {100, 400, 900, 1e300, 1e308, 1e300, 0.5, 1, 0}},
  };
  for (const Case& c : cases) {
    KelvorMods list;
    list.AppendMod(MakeMod(c.mod));
    Signal s(1000);
    // The stretch from 150 to 400 lets the envelope fall while the gain still divides a contour by
    // it. The envelope must stay above zero for that to remain finite.
    for (size_t i = 150; i < 400; ++i) s.left[i] = s.right[i] = 0.0;  // silence inside the mod
    list.Process(s.left.data(), s.right.data(), 0, 500);
    // The split at 500 also runs the degenerate mod across a block boundary, with its state
    // carried over.
    list.Process(s.left.data() + 500, s.right.data() + 500, 500, 500);
    for (size_t i = 0; i < 1000; ++i) {
      ASSERT_TRUE(std::isfinite(s.left[i]) && std::isfinite(s.right[i])) << c.name << " sample " << i;
    }
    EXPECT_TRUE(std::isfinite(list.Envelope()) && std::isfinite(list.CurrentGain())) << c.name;
    EXPECT_GT(list.Envelope(), 0.0) << c.name;
  }
}

TEST(KelvorModsProcess, ZeroContourLimitsToSilence) {
  // With contour 0 the limit is the contour itself: mix 1 silences, mix 0.5 halves.
  for (double mix : {1.0, 0.5}) {
    KelvorMods list;
    list.AppendMod(MakeMod({0, 50, 100, 0.0, 0.0, 0.0, 0.5, 1.0, mix}));
    std::vector<double> l(100, 0.4), r(100, -0.4);
    list.Process(l.data(), r.data(), 0, 100);
    // Traced: mix 1 gives (1 − 1)·1·0.4 = 0, which is silence. Mix 0.5 gives 0.5·0.5·0.4 = 0.1.
    // Sample 50 is the control point.
    EXPECT_NEAR(l[50], (1 - mix) * mix * 0.4, 1e-15) << mix;
    EXPECT_NEAR(r[50], -(1 - mix) * mix * 0.4, 1e-15) << mix;
  }
}

TEST(KelvorModsProcess, LongSilenceInsideAModStaysFinite) {
  KelvorMods list;
  list.AppendMod(MakeMod({0, 100000, 200000, 0.5, 0.5, 0.5, 1.0, 1.0, 0.0}));
  // 150000 silent samples of release decay would underflow a bare multiply. The envelope must stay
  // positive, so that the later 1e-3 sample still comes out finite and positive.
  std::vector<double> l(200000, 0.0), r(200000, 0.0);
  l[150000] = 1e-3;
  list.Process(l.data(), r.data(), 0, 200000);
  EXPECT_GT(list.Envelope(), 0.0);
  for (size_t i = 0; i < l.size(); ++i) ASSERT_TRUE(std::isfinite(l[i])) << i;
  EXPECT_GT(l[150000], 0.0);
}

TEST(KelvorModsProcess, NonFiniteInputPoisonsNothingButItself) {
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY};
  for (double b : bad) {
    for (bool insideMod : {true, false}) {
      KelvorMods clean, dirty;
      // The first spec covers the bad sample at 200. The second ends at 40, so the bad sample
      // arrives while the gain is releasing outside any mod.
      const ModSpec spec = insideMod ? ModSpec{0, 500, 1000, 0.3, 0.5, 0.3, 0.8, 0.5, 0.3}
                                     : ModSpec{0, 20, 40, 0.9, 0.9, 0.9, 1.0, 1.0, 0.0};
      clean.AppendMod(MakeMod(spec));
      dirty.AppendMod(MakeMod(spec));
      Signal a(1000), d(1000);
      a.left[200] = 0.0;  // the clean run sees silence where the dirty one sees the bad sample
      d.left[200] = b;
      clean.Process(a.left.data(), a.right.data(), 0, 1000);
      dirty.Process(d.left.data(), d.right.data(), 0, 1000);
      // The bad sample comes out as exact 0 and otherwise acts as silence, so every sample and the
      // final envelope and gain match the clean run.
      EXPECT_EQ(d.left[200], 0.0);
      EXPECT_EQ(a.left, d.left) << b << (insideMod ? " inside" : " outside");
      EXPECT_EQ(a.right, d.right);
      EXPECT_EQ(clean.Envelope(), dirty.Envelope());
      EXPECT_EQ(clean.CurrentGain(), dirty.CurrentGain());
    }
  }
}

TEST(KelvorModsProcess, RandomRecordsNeverCrashOrLeakNonFinite) {
  // The fixed seed makes every round repeatable. Round r uses 1 + r % 5 mods built from raw record
  // bytes.
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> smallPos(-100, 3000);
  for (int round = 0; round < 200; ++round) {
    KelvorMods list;
    const int n = 1 + round % 5;
    for (int i = 0; i < n; ++i) {
      uint8_t raw[ModPoints::kRecordSize];
      for (uint8_t& x : raw) x = static_cast<uint8_t>(byte(rng));
      ModPoints m = ModPoints::FromBytes(raw);
      // Positions drawn from −100 to 3000 make the random mods overlap, reverse and straddle the
      // 3000 processed samples. Unconstrained positions would mostly miss them.
      if (round % 2 == 0) {  // half of the rounds keep positions near the processed stretch
        m.start.pos = smallPos(rng);
        m.control.pos = smallPos(rng);
        m.end.pos = smallPos(rng);
      }
      list.AppendMod(m);
    }
    Signal s(3000, 1.0 + round);
    int pos = 0;
    // The blocks sum to 3000, the signal length, with a single-sample block first.
    for (int block : {1, 64, 500, 935, 1500}) {
      list.Process(s.left.data() + pos, s.right.data() + pos, pos, block);
      pos += block;
    }
    for (size_t i = 0; i < 3000; ++i) {
      ASSERT_TRUE(std::isfinite(s.left[i]) && std::isfinite(s.right[i])) << "round " << round << " sample " << i;
    }
  }
}

TEST(KelvorModsProcess, PositionsNearTheEndOfTheTimeline) {
  const int top = std::numeric_limits<int>::max();
  KelvorMods list;
  list.AppendMod(MakeMod({top - 1000, top - 500, top, 0.2, 0.2, 0.2, 0.5, 1.0, 1.0, false, true}));
  std::vector<double> l(1500, 0.5), r(1500, 0.5);
  // The block starts at top − 1200. Index 200 is the mod start top − 1000, and index 1200 is its
  // end, top. The last 299 samples lie beyond the largest int position.
  list.Process(l.data(), r.data(), top - 1200, 1500);
  EXPECT_EQ(l[199], 0.5);
  EXPECT_LT(l[200], 0.5);
  // The fade has fully reached zero one ramp length after the start and stays there until one ramp
  // length before the end.
  EXPECT_EQ(l[200 + list.MuteRamp()], 0.0);
  EXPECT_EQ(l[1199 - list.MuteRamp()], 0.0);
  EXPECT_GT(l[1199], 0.0);
  EXPECT_EQ(l[1200], 0.5);
}

TEST(KelvorModsProcess, AudioSeesWholeListsWhileTheEditorReplacesThem) {
  // The audio list alternates between "one hard clip at 0.1 over everything" and "empty": every
  // block must come out either all clipped or all unchanged, never a mixture, and processing never
  // waits.
  KelvorMods audio, clip, empty;
  // The clip mod runs from 0 to 2^30, while the audio position wraps at 2^20. Every block
  // therefore lies inside the mod whenever the clip list is installed.
  clip.AppendMod(MakeMod({0, 1000, 1 << 30, 0.1, 0.1, 0.1, 0.5, 0.0, 1.0}));
  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0}, blocks{0};
  std::atomic<long> allocations{0};
  std::thread audioThread([&] {
    std::vector<double> l(256), r(256);
    int pos = 0;
    // The guard counts allocations made while it is alive, here only on the audio thread for the
    // whole loop.
    testhost::AllocationGuard guard;
    while (!stop.load()) {
      std::fill(l.begin(), l.end(), 0.25);
      std::fill(r.begin(), r.end(), 0.25);
      audio.Process(l.data(), r.data(), pos, 256);
      pos = (pos + 256) % (1 << 20);
      int clipped = 0;
      for (double v : l) clipped += std::fabs(v - 0.1) < 1e-9;
      for (double v : r) clipped += std::fabs(v - 0.1) < 1e-9;
      // A count strictly between 0 and 512 means the block saw part of one list and part of
      // another.
      if (clipped != 0 && clipped != 512) mixed.fetch_add(1);
      blocks.fetch_add(1);
    }
    allocations.store(guard.Count());
  });
  // The editor keeps swapping until it has made at least 20000 swaps and the audio thread has
  // finished 200 blocks. On i % 3 == 0 it clears the list; otherwise it copies in the clip list on
  // odd i and the empty list on even i.
  for (int i = 0; i < 20000 || blocks.load() < 200; ++i) {
    if (i % 3 == 0) {
      audio.Clear();
    } else {
      (i % 2 ? clip : empty).CopyTo(audio);
    }
  }
  stop.store(true);
  audioThread.join();
  EXPECT_EQ(mixed.load(), 0);
  EXPECT_EQ(allocations.load(), 0);
}

TEST(KelvorModsProcess, ProcessAllocatesNothing) {
  KelvorMods list;
  // Three mods, one of them muted and one a hard clip, so the ride, mute and limit paths all run
  // during the counted loop.
  Fill(list, {{0, 100, 400, 0.2, 0.5, 0.2}, {500, 600, 900, 0.2, 0.5, 0.2, 0.5, 1, 0.5, false, true},
              {900, 1000, 1500, 0.3, 0.1, 0.3, 0.2, 0.0, 1.0}});
  Signal s(2048);
  testhost::AllocationGuard guard;
  // Eight 256-sample blocks cover all 2048 samples and cross every mod boundary while the guard is
  // counting.
  for (int pos = 0; pos < 2048; pos += 256) list.Process(s.left.data() + pos, s.right.data() + pos, pos, 256);
  EXPECT_EQ(guard.Count(), 0);
}
