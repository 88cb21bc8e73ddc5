#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace dovemarch {

// How far a mod rides the signal: the most its gain may boost and cut (dB), and the noise floor
// (dBFS) under which a falling envelope is no longer ridden up. Each option has an "off" value
// (boost and cut +infinity, floor −infinity) that takes its guard away; with all three off the
// mod processes exactly as mods without these options always have.
//
// The gain rule: g = mix + (1 − mix)·c / max(envelope, floor), then clamped to [−cut, +boost] dB;
// where the envelope is under the floor, a boost fades dB for dB as the envelope falls further (a
// cut is held), so the signal under the floor is never lifted by more than the boost reached at the
// floor minus its distance below it, and never cut further.
struct RideOptions {
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  // Valid values: boost 0 … kBoostMaxDb, cut 0 … kCutMaxDb, floor kFloorMinDb … kFloorMaxDb, or off.
  // Clamped() takes a boost or cut above its range, or a floor below its range, as off.
  static constexpr double kBoostMaxDb = 48.0;
  static constexpr double kCutMaxDb = 96.0;
  static constexpr double kFloorMinDb = -120.0;
  static constexpr double kFloorMaxDb = 0.0;

  double maxBoostDb = kInf;
  double maxCutDb = kInf;
  double floorDb = -kInf;

  // No limit and no floor: processing as without the options.
  static constexpr RideOptions Off() { return {}; }
  // For newly drawn mods: what riding a voice wants with no further setting.
  static constexpr RideOptions Defaults() { return {12.0, 24.0, -60.0}; }

  bool BoostOff() const { return maxBoostDb == kInf; }
  bool CutOff() const { return maxCutDb == kInf; }
  bool FloorOff() const { return floorDb == -kInf; }
  bool IsOff() const { return BoostOff() && CutOff() && FloorOff(); }
  // Every option in its range or exactly off.
  bool IsValid() const;
  // Brings any values into valid form: below a range's closed end to that end, beyond its open end
  // to off; NaN is off.
  RideOptions Clamped() const;

  bool operator==(const RideOptions&) const = default;
};

// One point of a mod's gain contour. The in-memory layout is the saved layout; the pixel fields and
// flags after `gain` belong to the editor (written by drawing, read by hover tests).
struct CurvePoint {
  int32_t pos = 0;  // host timeline position in samples
  uint8_t reserved0[4] = {};
  double gain = 0.0;  // linear contour amplitude, a non-negative magnitude
  int32_t x = 0;
  int32_t yLower = 0;
  int32_t yUpper = 0;
  uint8_t hover = 0;
  uint8_t lowerShown = 1;
  uint8_t upperShown = 1;
  uint8_t reserved1 = 0;

  bool operator==(const CurvePoint&) const = default;
};

static_assert(sizeof(CurvePoint) == 32);
static_assert(offsetof(CurvePoint, pos) == 0);
static_assert(offsetof(CurvePoint, gain) == 8);
static_assert(offsetof(CurvePoint, x) == 16);
static_assert(offsetof(CurvePoint, yLower) == 20);
static_assert(offsetof(CurvePoint, yUpper) == 24);
static_assert(offsetof(CurvePoint, hover) == 28);
static_assert(offsetof(CurvePoint, lowerShown) == 29);
static_assert(offsetof(CurvePoint, upperShown) == 30);

// One mod: a stretch of the timeline with a quadratic gain contour and its processing options.
// Flags are bytes holding 0 or 1; any non-zero byte from a loaded state counts as set.
// Every member has an initialiser, so a record never carries indeterminate bytes.
struct ModPoints {
  static constexpr int kRecordSize = 128;
  using Bytes = std::array<uint8_t, kRecordSize>;

  uint8_t visible = 1;
  uint8_t selected = 1;
  uint8_t bypass = 0;
  uint8_t mute = 0;
  uint8_t reserved[4] = {};
  double speed = 0.5;  // 0 slow … 1 fast envelope
  double knee = 1.0;   // 0 hard … 1 soft limiting knee
  double mix = 0.5;    // 0 gain rides toward the contour … 1 only limits to it
  CurvePoint start;
  CurvePoint control;
  CurvePoint end;

  // The ride options live in the reserved bytes, the only bytes readers of earlier versions ignore
  // (they zero them on load, so there the mod plays with the options off). A record carries them
  // only when its reserved bytes hold the tag, a matching check byte and valid values; anything
  // else (the leftover memory earlier writers saved there, zeros) reads as RideOptions::Off().
  RideOptions GetRide() const;
  // Stores the options Clamped(), each as a 32-bit float; Off() clears the reserved bytes.
  void SetRide(const RideOptions& options);

  // The saved form: every field written little-endian at its offset, reserved bytes as held.
  Bytes ToBytes() const;
  static ModPoints FromBytes(const uint8_t* bytes);  // reads kRecordSize bytes

  bool operator==(const ModPoints&) const = default;
};

static_assert(sizeof(ModPoints) == ModPoints::kRecordSize);
static_assert(offsetof(ModPoints, selected) == 1);
static_assert(offsetof(ModPoints, bypass) == 2);
static_assert(offsetof(ModPoints, mute) == 3);
static_assert(offsetof(ModPoints, speed) == 8);
static_assert(offsetof(ModPoints, knee) == 16);
static_assert(offsetof(ModPoints, mix) == 24);
static_assert(offsetof(ModPoints, start) == 32);
static_assert(offsetof(ModPoints, control) == 64);
static_assert(offsetof(ModPoints, end) == 96);

}  // namespace dovemarch
