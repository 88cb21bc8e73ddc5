#pragma once

// Hit and drawing rectangles of the control panel (ControlPanel), in UI units of the 640 x 540 editor.

#include <cstdint>

#include "graphics/IGraphicsStructs.h"

namespace dovemarch {

inline constexpr IRECT CONTROL_PANEL_RECT(273.f, 455.f, 612.f, 512.f);
// Loop label and "fit  | copy"; presses right of LOOP_COPY_X mean copy, others fit.
inline constexpr IRECT LOOP_R(276.f, 457.f, 410.f, 468.f);
inline constexpr int LOOP_COPY_X = 382;
// Follow toggle: "Y" in the left half, "N " in the right half.
inline constexpr IRECT FOLLOW_HOST_R(374.f, 478.f, 413.f, 489.f);
inline constexpr IRECT COLORMAP_R(361.f, 499.f, 413.f, 510.f);
// Cleared and used by the reset countdown.
inline constexpr IRECT RESET_R(445.f, 460.f, 605.f, 495.f);
inline constexpr IRECT PREV_R(444.f, 469.f, 458.f, 485.f);
inline constexpr IRECT NEXT_R(461.f, 469.f, 476.f, 485.f);
inline constexpr IRECT SPEED_R(500.f, 468.f, 516.f, 484.f);
inline constexpr IRECT MIX_R(538.f, 457.f, 554.f, 473.f);
inline constexpr IRECT KNEE_R(576.f, 468.f, 592.f, 484.f);
inline constexpr IRECT COPY_R(442.f, 498.f, 478.f, 508.f);
inline constexpr IRECT MUTE_R(484.f, 498.f, 520.f, 508.f);
inline constexpr IRECT BYPASS_R(528.f, 498.f, 564.f, 508.f);
inline constexpr IRECT DELETE_R(570.f, 498.f, 606.f, 508.f);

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
