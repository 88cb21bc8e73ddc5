/*
 * Reference keeps the mods and the state the processing carries from one Run call to the next: the
 * envelope, the gain, the active mod and the mute level. Run walks a block mod by mod, handing
 * muted stretches to Mute, other mods to Ride and the gaps to Release. StateChunk builds the bytes
 * the plugin's state load reads, so both sides get the same mods.
 */
#pragma once
// The mod processing written out the plain way, one sample at a time, with the textbook root
// formula: what the vectorised processing is compared with.

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <vector>

#include "plugin/ModPoints.h"

namespace dovemarch::test {

struct Reference {
  std::vector<ModPoints> mods;
  double sampleRate = 44100, envelope = 1, gain = 1, attack = 0, release = 0;
  int active = -1;
  int level = -1;  // the mute level, 0 … Ramp(); -1 until first used

  // 5 ms in samples, at least one: 32768 Hz gives lround(163.84) = 164.
  int Ramp() const { return std::max(1, static_cast<int>(std::lround(sampleRate * 5.0 / 1000))); }

  // Finds t on the quadratic Bézier through s, k and e where the position equals p, by solving
  // a·t² + b·t + (s − p) = 0. With k midway, a is 0 and the linear case applies: s 1000, k 1500, e
  // 2000 and p 1250 give t = 0.25.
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
  // The limiter curve above threshold h. With knee 0, h equals c, so a becomes c and b becomes 0,
  // and the curve gives c for every v: a hard clip at the contour.
  static double L(double v, double h, double c) { return Curve(Solve(h, c, 2 * c, v), h, c, c); }
  static double Db(double db) { return std::pow(10.0, db / 20); }

  // One sample's step of the mute level back up outside muted mods.
  void Open(double& l, double& r) {
    if (level < Ramp()) {
      ++level;
      l *= static_cast<double>(level) / Ramp();
      r *= static_cast<double>(level) / Ramp();
    }
  }

  void Release(double* l, double* r, int n) {
    bool ramping = gain != 1.0;
    for (int i = 0; i < n; ++i) {
      if (ramping) {
        // The gain decays geometrically back to 1 by the release coefficient and snaps to 1 within
        // 1e-8. Setting active to -1 below makes the next mod reseed the envelope.
        gain = (gain - 1) * release + 1;
        if (std::fabs(gain - 1) < 1e-8) {
          gain = 1;
          ramping = false;
        } else {
          l[i] *= gain;
          r[i] *= gain;
        }
      }
      Open(l[i], r[i]);
    }
    active = -1;
  }

  // Silence with a fade out from the mod's start and a fade in over its last Ramp() samples,
  // unless a muted mod takes over at its end.
  void Mute(double& l, double& r, int m, int p) {
    const ModPoints& mod = mods[static_cast<size_t>(m)];
    size_t next = static_cast<size_t>(m) + 1;
    while (next < mods.size() && mods[next].bypass) ++next;
    const bool goesOn = next < mods.size() && mods[next].mute && mods[next].start.pos <= mod.end.pos;
    // The target stays 0 while a following muted mod starts by this one's end. Otherwise it rises
    // over the last Ramp() positions: end 2000 and Ramp 164 give a target of 64 at p 1900.
    const int target = !goesOn && p > mod.end.pos - Ramp() ? p - (mod.end.pos - Ramp()) : 0;
    level += target > level ? 1 : (target < level ? -1 : 0);
    l = level == 0 ? 0.0 : l * gain * level / Ramp();
    r = level == 0 ? 0.0 : r * gain * level / Ramp();
  }

  void Ride(double& l, double& r, const ModPoints& mod, int p) {
    const double sp = 1 - mod.speed;
    attack = std::exp(-1 / (sampleRate * (2 + 18 * sp) / 1000));
    release = std::exp(-1 / (sampleRate * (20 + 180 * sp) / 1000));
    const double x = std::max(std::fabs(l), std::fabs(r));
    envelope = std::max((envelope - x) * (x > envelope ? attack : release) + x, 1e-6);
    const double c = Contour(mod, p);
    const RideOptions o = mod.GetRide();
    const double floor = o.FloorOff() ? 0.0 : Db(o.floorDb);
    // The contour is divided by the envelope, floored at floorDb when set. A mix of 1 gives a gain
    // of 1, as in the hard-knee clipping mods.
    gain = mod.mix + (1 - mod.mix) * c / std::max(envelope, floor);
    if (!o.CutOff()) gain = std::max(gain, Db(-o.maxCutDb));
    if (!o.BoostOff()) gain = std::min(gain, Db(o.maxBoostDb));
    if (envelope < floor) gain = std::max(std::min(gain, 1.0), gain * envelope / floor);
    const double h = (1 - 0.75 * mod.knee) * c;
    for (double* v : {&l, &r}) {
      *v *= gain;
      if (*v > h) {
        *v = mod.mix * L(*v, h, c) + (1 - mod.mix) * *v;
      } else if (*v < -h) {
        *v = mod.mix * -L(-*v, h, c) + (1 - mod.mix) * *v;
      }
    }
    Open(l, r);
  }

  void Run(double* l, double* r, int pos, int count) {
    if (level < 0) level = Ramp();
    while (count > 0) {
      const int n = static_cast<int>(mods.size());
      int idx = 0;
      while (idx < n && mods[static_cast<size_t>(idx)].start.pos < pos + count) ++idx;
      int m = idx - 1;
      while (m >= 0 && mods[static_cast<size_t>(m)].bypass) --m;
      if (m < 0 || mods[static_cast<size_t>(m)].end.pos <= pos) return Release(l, r, count);
      const ModPoints& mod = mods[static_cast<size_t>(m)];
      if (mod.start.pos > pos) {
        const int gap = mod.start.pos - pos;
        Release(l, r, gap);
        l += gap, r += gap, pos += gap, count -= gap;
      }
      if (active != m) {
        // Seeding with the contour at the entry position makes c/envelope 1, so the first gain is
        // about 1.
        envelope = Contour(mod, pos);
        active = m;
      }
      const int len = std::min(pos + count, mod.end.pos) - pos;
      for (int i = 0; i < len; ++i) {
        if (mod.mute) {
          Mute(l[i], r[i], m, pos + i);
        } else {
          Ride(l[i], r[i], mod, pos + i);
        }
      }
      l += len, r += len, pos += len, count -= len;
    }
  }
};

// A Kelvor state chunk: tag 1001, bright 1, colour map 0 and the mods' records.
inline std::vector<uint8_t> StateChunk(const std::vector<ModPoints>& mods) {
  std::vector<uint8_t> out;
  auto put = [&](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  // Values are written in native byte order.
  const int32_t tag = 1001;
  const double bright = 1.0, colormap = 0.0;
  const int32_t count = static_cast<int32_t>(mods.size());
  put(&tag, 4);
  put(&bright, 8);
  put(&colormap, 8);
  put(&count, 4);
  for (const auto& m : mods) {
    const auto bytes = m.ToBytes();
    put(bytes.data(), bytes.size());
  }
  return out;
}

}  // namespace dovemarch::test
