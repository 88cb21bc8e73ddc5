#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "AllocationGuard.h"
#include "plugin/KelvorMods.h"
#include "plugin/ModsFixture.h"

using namespace dovemarch;
using dovemarch::test::Fill;
using dovemarch::test::MakeMod;
using dovemarch::test::ModSpec;

namespace {

// The processing written out the plain way, with the textbook root formula, for comparison.
struct Reference {
  std::vector<ModPoints> mods;
  double sampleRate = 44100, envelope = 1, gain = 1, attack = 0, release = 0;
  int active = -1;

  static double Solve(double s, double k, double e, double p) {
    const double a = s - 2 * k + e, b = 2 * (k - s);
    if (a == 0) return (p - s) / b;
    return (std::sqrt(b * b - 4 * a * (s - p)) - b) / (2 * a);
  }
  static double Curve(double t, double v0, double v1, double v2) {
    return (1 - t) * (1 - t) * v0 + 2 * (1 - t) * t * v1 + t * t * v2;
  }
  static double Contour(const ModPoints& m, double p) {
    return Curve(Solve(m.start.pos, m.control.pos, m.end.pos, p), m.start.gain, m.control.gain, m.end.gain);
  }
  static double L(double v, double h, double c) { return Curve(Solve(h, c, 2 * c, v), h, c, c); }

  void Ramp(double* l, double* r, int n) {
    if (n > 0 && gain != 1.0) {
      for (int i = 0; i < n; ++i) {
        gain = (gain - 1) * release + 1;
        if (std::fabs(gain - 1) < 1e-8) {
          gain = 1;
          break;
        }
        l[i] *= gain;
        r[i] *= gain;
      }
    }
    active = -1;
  }

  void Run(double* l, double* r, int pos, int count) {
    while (count > 0) {
      const int n = static_cast<int>(mods.size());
      int idx = 0;
      while (idx < n && mods[static_cast<size_t>(idx)].start.pos < pos + count) ++idx;
      int m = idx - 1;
      while (m >= 0 && mods[static_cast<size_t>(m)].bypass) --m;
      if (m < 0 || mods[static_cast<size_t>(m)].end.pos <= pos) return Ramp(l, r, count);
      const ModPoints& mod = mods[static_cast<size_t>(m)];
      if (mod.start.pos > pos) {
        const int gap = mod.start.pos - pos;
        Ramp(l, r, gap);
        l += gap, r += gap, pos += gap, count -= gap;
      }
      if (active != m) {
        envelope = Contour(mod, pos);
        active = m;
      }
      const int len = std::min(pos + count, mod.end.pos) - pos;
      for (int i = 0; i < len; ++i) {
        if (mod.mute) {
          l[i] = r[i] = 0;
          continue;
        }
        const double sp = 1 - mod.speed;
        attack = std::exp(-1 / (sampleRate * (2 + 18 * sp) / 1000));
        release = std::exp(-1 / (sampleRate * (20 + 180 * sp) / 1000));
        const double x = std::max(std::fabs(l[i]), std::fabs(r[i]));
        envelope = (envelope - x) * (x > envelope ? attack : release) + x;
        const double c = Contour(mod, pos + i);
        gain = mod.mix + (1 - mod.mix) * c / envelope;
        const double h = (1 - 0.75 * mod.knee) * c;
        for (double* v : {&l[i], &r[i]}) {
          *v *= gain;
          if (*v > h) {
            *v = mod.mix * L(*v, h, c) + (1 - mod.mix) * *v;
          } else if (*v < -h) {
            *v = mod.mix * -L(-*v, h, c) + (1 - mod.mix) * *v;
          }
        }
      }
      l += len, r += len, pos += len, count -= len;
    }
  }
};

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
  for (int i = 0; i < list.Count(); ++i) ref.mods.push_back(list.ModAt(i));
  int total = 0;
  for (int b : blocks) total += b;
  Signal got(total), want(total);
  int offset = 0;
  for (int b : blocks) {
    list.Process(got.left.data() + offset, got.right.data() + offset, position + offset, b);
    ref.Run(want.left.data() + offset, want.right.data() + offset, position + offset, b);
    offset += b;
  }
  for (int i = 0; i < total; ++i) {
    const size_t u = static_cast<size_t>(i);
    ASSERT_NEAR(got.left[u], want.left[u], 1e-9) << name << " sample " << i;
    ASSERT_NEAR(got.right[u], want.right[u], 1e-9) << name << " sample " << i;
  }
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
  for (const Case& c : cases) ExpectMatchesReference(c.mods, c.position, c.blocks, c.name);
}

TEST(KelvorModsProcess, EmptyListPassesExactly) {
  KelvorMods list;
  Signal s(1000), in(1000);
  list.Process(s.left.data(), s.right.data(), 0, 1000);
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
  const double a = std::exp(-1.0 / 88.2);  // attack at speed 1 and 44100 Hz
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
  list.Reset(0.0);
  list.Reset(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(list.SampleRate(), 44100.0);
}

TEST(KelvorModsProcess, MutedModGivesExactZerosAndKeepsUnity) {
  KelvorMods list;
  list.AppendMod(MakeMod({300, 400, 600, 0.5, 0.5, 0.5, 0.5, 1, 0.5, false, true}));
  Signal s(1000), in(1000);
  list.Process(s.left.data(), s.right.data(), 0, 1000);
  for (size_t i = 0; i < 1000; ++i) {
    const bool inside = i >= 300 && i < 600;
    EXPECT_EQ(s.left[i], inside ? 0.0 : in.left[i]) << i;
    EXPECT_EQ(s.right[i], inside ? 0.0 : in.right[i]) << i;
  }
}

TEST(KelvorModsProcess, EarlierModIsNotAppliedWhenALaterOneBeginsInTheBlock) {
  KelvorMods list;
  list.AppendMod(MakeMod({0, 20, 40, 0.5, 0.5, 0.5, 0.5, 1, 0.5, false, true}));  // muted A
  list.AppendMod(MakeMod({60, 80, 200, 0.01, 0.01, 0.01, 0.5, 0.0, 1.0}));        // hard clip B
  std::vector<double> l(100, 0.5), r(100, 0.5);
  list.Process(l.data(), r.data(), 20, 100);
  for (size_t i = 0; i < 40; ++i) EXPECT_EQ(l[i], 0.5) << i;
  for (size_t i = 40; i < 100; ++i) EXPECT_NEAR(l[i], 0.01, 1e-15) << i;
}

TEST(KelvorModsProcess, LimitingCurve) {
  // mix 1 keeps the gain at unity, so the output is the limiting curve of the input.
  struct Case {
    double knee, in, out;
  };
  const double c = 0.3;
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
    for (double sign : {1.0, -1.0}) {
      KelvorMods list;
      list.AppendMod(MakeMod({0, 5, 10, c, c, c, 0.5, k.knee, 1.0}));
      std::vector<double> l(10, sign * k.in), r(10, 0.0);
      list.Process(l.data(), r.data(), 0, 10);
      EXPECT_NEAR(l[9], sign * k.out, 1e-8) << "knee " << k.knee << " in " << sign * k.in;
      if (k.knee == 0.0) {
        EXPECT_LE(std::fabs(l[9]), c);
      }
    }
  }
}

TEST(KelvorModsProcess, HardKneeNeverExceedsTheContour) {
  KelvorMods list;
  list.AppendMod(MakeMod({0, 3000, 6000, 0.2, 0.05, 0.4, 0.9, 0.0, 1.0}));
  Signal s(6000);
  for (double& v : s.left) v *= 3;
  list.Process(s.left.data(), s.right.data(), 0, 6000);
  const ModPoints& m = list.ModAt(0);
  for (size_t i = 0; i < 6000; ++i) {
    const double c = Reference::Contour(m, static_cast<double>(i));
    ASSERT_LE(std::fabs(s.left[i]), c + 1e-15) << i;
    ASSERT_LE(std::fabs(s.right[i]), c + 1e-15) << i;
  }
}

TEST(KelvorModsProcess, ReleaseReachesExactlyUnity) {
  KelvorMods list;
  list.AppendMod(MakeMod({0, 50, 100, 0.9, 0.9, 0.9, 1.0, 1.0, 0.0}));
  std::vector<double> l(20000, 0.1), r(20000, 0.1);
  list.Process(l.data(), r.data(), 0, 100);
  ASSERT_NE(list.CurrentGain(), 1.0);
  const double coef = list.ReleaseCoef();
  double expected = list.CurrentGain();
  list.Process(l.data() + 100, r.data() + 100, 100, 1);
  expected = (expected - 1) * coef + 1;
  EXPECT_EQ(l[100], 0.1 * expected);
  list.Process(l.data() + 101, r.data() + 101, 101, 19899);
  EXPECT_EQ(list.CurrentGain(), 1.0);
  EXPECT_EQ(l[19999], 0.1);
  EXPECT_EQ(list.ActiveMod(), -1);
}

TEST(KelvorModsProcess, DegenerateModsStayFinite) {
  struct Case {
    const char* name;
    ModSpec mod;
  };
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
    for (size_t i = 150; i < 400; ++i) s.left[i] = s.right[i] = 0.0;  // silence inside the mod
    list.Process(s.left.data(), s.right.data(), 0, 500);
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
    EXPECT_NEAR(l[50], (1 - mix) * mix * 0.4, 1e-15) << mix;
    EXPECT_NEAR(r[50], -(1 - mix) * mix * 0.4, 1e-15) << mix;
  }
}

TEST(KelvorModsProcess, LongSilenceInsideAModStaysFinite) {
  KelvorMods list;
  list.AppendMod(MakeMod({0, 100000, 200000, 0.5, 0.5, 0.5, 1.0, 1.0, 0.0}));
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
      const ModSpec spec = insideMod ? ModSpec{0, 500, 1000, 0.3, 0.5, 0.3, 0.8, 0.5, 0.3}
                                     : ModSpec{0, 20, 40, 0.9, 0.9, 0.9, 1.0, 1.0, 0.0};
      clean.AppendMod(MakeMod(spec));
      dirty.AppendMod(MakeMod(spec));
      Signal a(1000), d(1000);
      a.left[200] = 0.0;  // the clean run sees silence where the dirty one sees the bad sample
      d.left[200] = b;
      clean.Process(a.left.data(), a.right.data(), 0, 1000);
      dirty.Process(d.left.data(), d.right.data(), 0, 1000);
      EXPECT_EQ(d.left[200], 0.0);
      EXPECT_EQ(a.left, d.left) << b << (insideMod ? " inside" : " outside");
      EXPECT_EQ(a.right, d.right);
      EXPECT_EQ(clean.Envelope(), dirty.Envelope());
      EXPECT_EQ(clean.CurrentGain(), dirty.CurrentGain());
    }
  }
}

TEST(KelvorModsProcess, RandomRecordsNeverCrashOrLeakNonFinite) {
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
      if (round % 2 == 0) {  // half of the rounds keep positions near the processed stretch
        m.start.pos = smallPos(rng);
        m.control.pos = smallPos(rng);
        m.end.pos = smallPos(rng);
      }
      list.AppendMod(m);
    }
    Signal s(3000, 1.0 + round);
    int pos = 0;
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
  list.AppendMod(MakeMod({top - 100, top - 50, top, 0.2, 0.2, 0.2, 0.5, 1.0, 1.0, false, true}));
  std::vector<double> l(512, 0.5), r(512, 0.5);
  list.Process(l.data(), r.data(), top - 200, 512);
  EXPECT_EQ(l[99], 0.5);
  EXPECT_EQ(l[100], 0.0);
  EXPECT_EQ(l[199], 0.0);
  EXPECT_EQ(l[200], 0.5);
}

TEST(KelvorModsProcess, AudioSeesWholeListsWhileTheEditorReplacesThem) {
  // The audio list alternates between "one muted mod over everything" and "empty": every block
  // must come out either all silent or all unchanged, never a mixture, and processing never waits.
  KelvorMods audio, muted, empty;
  muted.AppendMod(MakeMod({0, 1000, 1 << 30, 0.5, 0.5, 0.5, 0.5, 1, 0.5, false, true}));
  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0}, blocks{0};
  std::atomic<long> allocations{0};
  std::thread audioThread([&] {
    std::vector<double> l(256), r(256);
    int pos = 0;
    testhost::AllocationGuard guard;
    while (!stop.load()) {
      std::fill(l.begin(), l.end(), 0.25);
      std::fill(r.begin(), r.end(), 0.25);
      audio.Process(l.data(), r.data(), pos, 256);
      pos = (pos + 256) % (1 << 20);
      int zeros = 0;
      for (double v : l) zeros += v == 0.0;
      for (double v : r) zeros += v == 0.0;
      if (zeros != 0 && zeros != 512) mixed.fetch_add(1);
      blocks.fetch_add(1);
    }
    allocations.store(guard.Count());
  });
  for (int i = 0; i < 20000 || blocks.load() < 200; ++i) {
    if (i % 3 == 0) {
      audio.Clear();
    } else {
      (i % 2 ? muted : empty).CopyTo(audio);
    }
  }
  stop.store(true);
  audioThread.join();
  EXPECT_EQ(mixed.load(), 0);
  EXPECT_EQ(allocations.load(), 0);
}

TEST(KelvorModsProcess, ProcessAllocatesNothing) {
  KelvorMods list;
  Fill(list, {{0, 100, 400, 0.2, 0.5, 0.2}, {500, 600, 900, 0.2, 0.5, 0.2, 0.5, 1, 0.5, false, true},
              {900, 1000, 1500, 0.3, 0.1, 0.3, 0.2, 0.0, 1.0}});
  Signal s(2048);
  testhost::AllocationGuard guard;
  for (int pos = 0; pos < 2048; pos += 256) list.Process(s.left.data() + pos, s.right.data() + pos, pos, 256);
  EXPECT_EQ(guard.Count(), 0);
}
