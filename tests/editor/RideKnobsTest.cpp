// The ride knobs' positions, ends and texts.

#include <gtest/gtest.h>

#include <cmath>

#include "editor/RideKnobs.h"

namespace {

using dovemarch::RideKnob;
using dovemarch::RideOptions;

TEST(RideKnobs, PositionsEndsAndTexts) {
  struct Case {
    RideKnob knob;
    double RideOptions::*field;
    double position, value;
    const char* text;
  };
  const double inf = RideOptions::kInf;
  const Case cases[] = {
      {RideKnob::Boost, &RideOptions::maxBoostDb, 0.0, 0.0, "+0.0 dB"},
      {RideKnob::Boost, &RideOptions::maxBoostDb, 0.25, 12.0, "+12.0 dB"},
      {RideKnob::Boost, &RideOptions::maxBoostDb, 1.0, inf, "off"},
      {RideKnob::Cut, &RideOptions::maxCutDb, 0.25, 24.0, "-24.0 dB"},
      {RideKnob::Cut, &RideOptions::maxCutDb, 1.0, inf, "off"},
      {RideKnob::Floor, &RideOptions::floorDb, 0.0, -inf, "off"},
      {RideKnob::Floor, &RideOptions::floorDb, 0.5, -60.0, "-60.0 dB"},
      {RideKnob::Floor, &RideOptions::floorDb, 1.0, 0.0, "0.0 dB"},
  };
  for (const Case& c : cases) {
    RideOptions r = RideOptions::Defaults();
    dovemarch::SetRideKnob(r, c.knob, c.position);
    EXPECT_EQ(r.*c.field, c.value) << c.text;
    EXPECT_EQ(dovemarch::RideKnobPosition(r, c.knob), c.position) << c.text;
    EXPECT_EQ(dovemarch::RideKnobText(r, c.knob), c.text);
    dovemarch::ResetRideKnob(r, c.knob);
    EXPECT_EQ(r, RideOptions::Defaults());
  }
  // Past the ends and non-finite positions stay on the knob.
  RideOptions r;
  dovemarch::SetRideKnob(r, RideKnob::Boost, 7.0);
  EXPECT_TRUE(r.BoostOff());
  dovemarch::SetRideKnob(r, RideKnob::Floor, -1.0);
  EXPECT_TRUE(r.FloorOff());
  dovemarch::SetRideKnob(r, RideKnob::Cut, std::nan(""));
  EXPECT_EQ(r.maxCutDb, 0.0);
}

}  // namespace
