#pragma once

#include <string>

#include "plugin/ModPoints.h"

namespace dovemarch {

// The control panel's knobs for a mod's ride options, as knob positions 0..1. Boost and cut run from
// 0 dB up to the top of their range, and the top end of the knob turns the limit off; the floor runs
// from the bottom of its range up, and the bottom end turns it off. "Off" sits at the end a user
// turns toward for "more": the most boost, the most cut, the lowest floor.
enum class RideKnob { Boost, Cut, Floor };

double RideKnobPosition(const RideOptions& ride, RideKnob knob);
// Sets the knob's option from a position (clamped to 0..1).
void SetRideKnob(RideOptions& ride, RideKnob knob, double position);
// The option of a new mod, restored by a double click.
void ResetRideKnob(RideOptions& ride, RideKnob knob);
// The value as the knob shows it while it turns: "+12.0 dB", "24.0 dB", "-60.0 dB" or "off".
std::string RideKnobText(const RideOptions& ride, RideKnob knob);

}  // namespace dovemarch
