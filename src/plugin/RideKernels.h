#pragma once

#include <vector>

// A mod's processing of one segment, compiled for SSE2 (always there on x86-64), AVX2 and AVX-512,
// the best the processor has chosen at run time. One loop walks the segment in groups of one
// vector's width: the group's contour and the gain and limiting of its samples are vector work, and
// only the envelope recursion goes sample by sample. The loop is software-pipelined (see
// RideKernels.inc), so the vector work of earlier groups overlaps the recursion of later ones.
//
// The recursion repeats the scalar formula operation for operation. The contour, gain and limiting
// follow their scalar formulas, with reciprocals taken once where the formula divides by a quantity
// shared by several lanes or samples; the results agree with plain per-sample processing to a few
// units in the last place, and they do not depend on the instruction set (no fused multiply-add).

namespace dovemarch {

// One mod's numbers for one segment, made safe and precomputed once.
struct RideSegment {
  // Contour: positions s, k, e of the quadratic curve, and the gains at its three points. When the
  // control point lies halfway (the curve's parameter runs linearly in time), t = (p − s) · linearSlope.
  double s, k, e, g0, g1, g2;
  bool linear;
  double linearSlope;
  // Envelope: the attack and release coefficients and the lowest envelope.
  double attack, release, envelopeFloor;
  // Gain: mix, the limiting threshold as a fraction of the contour, and the ride options as linear
  // gains (cut 0, boost +inf and floor 0 when off) with the floor's reciprocal (+inf when off).
  double mix, threshold;
  double cutGain, boostGain, floorLevel, floorInverse;
};

// What the recursion carries from one segment or block to the next.
struct RideState {
  double envelope;
  double gain;  // the gain of the last sample processed
};

struct RideKernels {
  const char* name;  // the instruction set: "avx512", "avx2" or "sse2"
  // Processes n samples of both channels in place, the first at timeline position `first`.
  void (*ride)(const RideSegment& seg, double first, double* left, double* right, int n, RideState& state);
};

// The kernels the processor runs best: AVX-512, else AVX2, else SSE2 (on any x86-64).
const RideKernels& BestRideKernels();
// The SSE2 kernels.
const RideKernels& BaselineRideKernels();
// Every build the processor runs, best first (main thread: allocates).
std::vector<const RideKernels*> AllRideKernels();

}  // namespace dovemarch
