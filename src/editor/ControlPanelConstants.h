#pragma once

// Hit and drawing rectangles of the control panel (ControlPanel), in UI units of the 640 x 540 editor.

#include <cstdint>

#include "graphics/IGraphicsStructs.h"

namespace dovemarch {

inline constexpr IRECT CONTROL_PANEL_RECT(273.f, 455.f, 620.f, 518.f);
// Loop label and "fit  | copy"; presses right of LOOP_COPY_X mean copy, others fit.
inline constexpr IRECT LOOP_R(276.f, 457.f, 410.f, 468.f);
inline constexpr int LOOP_COPY_X = 382;
// Follow toggle: "Y" in the left half, "N " in the right half.
inline constexpr IRECT FOLLOW_HOST_R(374.f, 478.f, 413.f, 489.f);
inline constexpr IRECT COLORMAP_R(361.f, 499.f, 413.f, 510.f);
// Cleared and used by the reset countdown.
inline constexpr IRECT RESET_R(430.f, 468.f, 590.f, 503.f);
// The mod section: the selection arrows beside two rows of knobs, the envelope's (follow, blend,
// clip) above the ride's range and floor (boost, cut, floor), each labelled above; the switches
// below. Nothing of it reaches into the bottom-right 40 x 40 units the scale corner takes.
inline constexpr IRECT PREV_R(420.f, 479.f, 432.f, 493.f);
inline constexpr IRECT NEXT_R(435.f, 479.f, 447.f, 493.f);
inline constexpr IRECT SPEED_R(476.f, 466.f, 492.f, 482.f);
inline constexpr IRECT MIX_R(527.f, 466.f, 543.f, 482.f);
inline constexpr IRECT KNEE_R(578.f, 466.f, 594.f, 482.f);
inline constexpr IRECT BOOST_R(476.f, 489.f, 492.f, 505.f);
inline constexpr IRECT CUT_R(527.f, 489.f, 543.f, 505.f);
inline constexpr IRECT FLOOR_R(578.f, 489.f, 594.f, 505.f);
inline constexpr IRECT COPY_R(420.f, 507.f, 456.f, 517.f);
inline constexpr IRECT MUTE_R(466.f, 507.f, 502.f, 517.f);
inline constexpr IRECT BYPASS_R(517.f, 507.f, 553.f, 517.f);
inline constexpr IRECT DELETE_R(570.f, 507.f, 600.f, 517.f);

namespace panel {

// The item a press holds until its release (pressedItem).
enum EItem : int32_t {
  ItemNone = 0,
  ItemFollow = 1,
  ItemFit = 2,
  ItemLoopCopy = 3,
  ItemColorMap = 4,
  ItemPrev = 5,
  ItemNext = 6,
  ItemSpeed = 7,
  ItemKnee = 8,
  ItemMix = 9,
  ItemModCopy = 10,
  ItemMute = 11,
  ItemBypass = 12,
  ItemDelete = 13,
  ItemBoost = 14,
  ItemCut = 15,
  ItemFloor = 16,
};

// Knob change per UI unit of vertical drag, and with shift or control held.
inline constexpr double kKnobDragStep = 0.007;
inline constexpr double kKnobFineStep = 0.0007;
// Knob change per wheel unit.
inline constexpr double kKnobWheelStep = 0.02;
// Defaults restored by a double click (those of a new mod).
inline constexpr double kDefaultSpeed = 0.5;
inline constexpr double kDefaultMix = 0.5;
inline constexpr double kDefaultKnee = 1.0;

// "copy" blinks red for kBlinkHalf frames, then green for as many.
inline constexpr int kBlinkPeriod = 12;
inline constexpr int kBlinkHalf = 6;
// Whole seconds of the reset countdown.
inline constexpr int kResetSeconds = 5;

inline constexpr float kKnobRadius = 5.f;

}  // namespace panel
}  // namespace dovemarch
