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

// Lowest envelope the gain divides by (-120 dB): silence inside a mod must not divide by zero.
inline constexpr double kEnvelopeFloor = 1e-6;

// Largest contour gain processed: the largest amplitude a view can show (32767 / 512). Gains
// from a corrupt state beyond it, negative or not finite, are brought into 0 … this range.
inline constexpr double kMaxContourGain = 32767.0 / 512.0;

}  // namespace dovemarch::mods
