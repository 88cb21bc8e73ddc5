#pragma once
// One published value of the gain the mods applied: a span of GainSpan::kSpan timeline samples and the
// gain over it in hundredths of a dB. Travels from the audio thread with the captured samples
// (LoopCapture) and is filed beside them (CaptureStore).

#include <cstdint>

namespace dovemarch {

struct GainSpan {
  // 64 samples: finer than a pixel column of the main view at any zoom but the closest (1.3 ms at
  // 48 kHz, so a limiter's catch of a transient is not averaged away), a 1/64 cost beside the samples,
  // and a whole number of spans in every power-of-two block of 64 frames or more.
  static constexpr int kSpan = 64;
  // No gain known: silent input, or nothing measured there.
  static constexpr int16_t kNone = INT16_MIN;
  // Gains are kept within +-120 dB; a mute reads as the floor.
  static constexpr int16_t kFloor = -12000;
  static constexpr int16_t kCeiling = 12000;

  int32_t span = 0;  // timeline position / kSpan
  int16_t centiDb = kNone;
};

}  // namespace dovemarch
