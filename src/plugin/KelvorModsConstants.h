#pragma once

// Numbers of the mod list: envelope timing, limiter and release ramp, and the guards that keep
// the processing finite.
namespace dovemarch::mods {

inline constexpr double kDefaultSampleRate = 44100.0;

// Envelope times in milliseconds at speed 1 (fast) plus the extra time at speed 0 (slow).
inline constexpr double kAttackFastMs = 2.0;
inline constexpr double kAttackSlowExtraMs = 18.0;
inline constexpr double kReleaseFastMs = 20.0;
inline constexpr double kReleaseSlowExtraMs = 180.0;

// Limiting threshold h = (1 - kKneeDepth * knee) * contour.
inline constexpr double kKneeDepth = 0.75;

// The release ramp snaps to unity once this close.
inline constexpr double kReleaseSnap = 1e-8;

// A mute fades the signal out and in over this time, so its edges do not click.
inline constexpr double kMuteRampMs = 5.0;

// Lowest envelope the gain divides by (-120 dB): silence inside a mod must not divide by zero.
inline constexpr double kEnvelopeFloor = 1e-6;

// Largest contour gain processed: the largest amplitude a view can show (32767 / 512). Gains
// from a corrupt state beyond it, negative or not finite, are brought into 0 … this range.
inline constexpr double kMaxContourGain = 32767.0 / 512.0;

// Pointer editing, in editor pixels: a new mod spans this far either side of the press, its
// control point raised (or lowered) by kAddRise.
inline constexpr int kAddHalfWidth = 32;
inline constexpr int kAddRise = 16;
// Hover reach of a handle: horizontally, to the lower handle, to the upper handle, and of a mod's
// body around the span of its handles.
inline constexpr int kHoverX = 6;
inline constexpr int kHoverLowerY = 6;
inline constexpr int kHoverUpperY = 5;
inline constexpr int kHoverBody = 12;
// Dragged gains stay this fraction of the range below the window's top.
inline constexpr double kDragHeadroom = 0.01;

// Handles: a ring of this radius around the point, then a filled square from one pixel left/up
// to two right/down of it.
inline constexpr float kHandleRadius = 2.f;
inline constexpr int kHandleBefore = 1;
inline constexpr int kHandleAfter = 2;

}  // namespace dovemarch::mods
