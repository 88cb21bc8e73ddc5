#pragma once
// Measures the gain the mods applied, for the editor's gain line: per span of kSpan timeline samples,
// the output's peak over the input's peak (both channels), in hundredths of a dB. A peak ratio counts
// the rider's gain and the limiter together, as the change of level a listener hears, and needs nothing
// from inside the mod processing.
//
// Audio thread only (Input before the mods, Output after them), except Prepare at activation. Spans
// are aligned to the timeline (span k covers positions 64k .. 64k + 63), so a span cut by a block edge
// is carried into the next block when that one continues exactly where this one ended. Allocates
// nothing after Prepare.

#include <cstdint>
#include <vector>

#include "plugin/GainSpan.h"

namespace dovemarch {

class GainMeter {
public:
  static constexpr int kSpan = GainSpan::kSpan;
  // Input peaks below this (about -100 dB) carry no gain worth showing.
  static constexpr double kSilence = 1e-5;

  // Main thread, processing stopped: room for blocks of up to maxFrames.
  void Prepare(int maxFrames);
  // The peaks of the block's input, before the mods. False (and Output publishes nothing) when the
  // block is longer than prepared.
  bool Input(const double* left, const double* right, int position, int nFrames) noexcept;
  // A block not measured: nothing is published for it and no span carries over it. Returns false.
  bool Skip() noexcept {
    measured_ = 0;
    carrySpan_ = -1;
    return false;
  }
  // The peaks of the same block's output: writes the spans completed in this block to spans (in
  // timeline order) and returns how many.
  int Output(const double* left, const double* right, int position, int nFrames) noexcept;
  const GainSpan* Spans() const noexcept { return spans_.data(); }

private:
  std::vector<float> inPeaks_;
  std::vector<GainSpan> spans_;
  int measured_ = 0;  // chunks measured by Input, 0 when it refused the block
  // A span cut by the end of the previous block: its peaks so far, and where the block ended.
  int carrySpan_ = -1;
  int carryEnd_ = 0;
  float carryIn_ = 0.f;
  float carryOut_ = 0.f;
};

}  // namespace dovemarch
