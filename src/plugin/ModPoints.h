#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace dovemarch {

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
