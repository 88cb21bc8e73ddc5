/*
 * Converts between a mod's ride options and the panel's 0..1 knob positions and display text. The
 * unnamed helpers pick, for each knob, which RideOptions field it drives, the dB span it sweeps
 * and its off test. Position and text check the off state before reading the field. Setting writes
 * either a value inside the span or the field's value from RideOptions::Off().
 */
#include "editor/RideKnobs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dovemarch {

namespace {

// Returns a reference, so SetRideKnob and ResetRideKnob can write the selected field through it.
double& Field(RideOptions& r, RideKnob k) {
  return k == RideKnob::Boost ? r.maxBoostDb : (k == RideKnob::Cut ? r.maxCutDb : r.floorDb);
}
double Field(const RideOptions& r, RideKnob k) {
  return k == RideKnob::Boost ? r.maxBoostDb : (k == RideKnob::Cut ? r.maxCutDb : r.floorDb);
}

// The dB span a knob sweeps before its "off" end.
double Lo(RideKnob k) { return k == RideKnob::Floor ? RideOptions::kFloorMinDb : 0.0; }
// Top of the sweep; with Lo, Floor spans kFloorMinDb..kFloorMaxDb, while Boost and Cut start at 0
// dB.
double Hi(RideKnob k) {
  return k == RideKnob::Boost ? RideOptions::kBoostMaxDb
                              : (k == RideKnob::Cut ? RideOptions::kCutMaxDb : RideOptions::kFloorMaxDb);
}

bool IsOff(const RideOptions& r, RideKnob k) {
  return k == RideKnob::Boost ? r.BoostOff() : (k == RideKnob::Cut ? r.CutOff() : r.FloorOff());
}

}  // namespace

// Linear inside the span: a boost of half kBoostMaxDb gives (0.5·max − 0) / (max − 0) = 0.5. A
// non-finite stored value shows as 0, and values outside the span are clamped to 0..1.
double RideKnobPosition(const RideOptions& ride, RideKnob knob) {
  if (IsOff(ride, knob)) return knob == RideKnob::Floor ? 0.0 : 1.0;
  const double v = Field(ride, knob);
  if (!std::isfinite(v)) return 0.0;
  return std::clamp((v - Lo(knob)) / (Hi(knob) - Lo(knob)), 0.0, 1.0);
}

// A non-finite position becomes 0, which turns Floor off but sets Boost or Cut to 0 dB.
void SetRideKnob(RideOptions& ride, RideKnob knob, double position) {
  const double p = std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 0.0;
  const bool off = knob == RideKnob::Floor ? p <= 0.0 : p >= 1.0;
  Field(ride, knob) = off ? Field(RideOptions::Off(), knob) : Lo(knob) + p * (Hi(knob) - Lo(knob));
}

void ResetRideKnob(RideOptions& ride, RideKnob knob) { Field(ride, knob) = Field(RideOptions::Defaults(), knob); }

// Cut prints its stored value after a minus sign, so a stored 6 shows as "-6.0 dB".
std::string RideKnobText(const RideOptions& ride, RideKnob knob) {
  if (IsOff(ride, knob)) return "off";
  const double v = Field(ride, knob);
  char text[32];
  switch (knob) {
    case RideKnob::Boost:
      std::snprintf(text, sizeof text, "+%.1f dB", v);
      break;
    case RideKnob::Cut:
      std::snprintf(text, sizeof text, "-%.1f dB", v);
      break;
    case RideKnob::Floor:
      std::snprintf(text, sizeof text, "%.1f dB", v);
      break;
  }
  return text;
}

}  // namespace dovemarch
