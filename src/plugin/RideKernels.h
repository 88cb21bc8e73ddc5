#pragma once

// The vector passes of a mod's processing, compiled for SSE2 (always there on x86-64) and for AVX2,
// which is chosen at run time when the processor has it. Each pass works on at most kChunk samples
// that the caller holds in small arrays on its stack; only the envelope recursion between the two
// passes stays sequential (KelvorMods::ProcessMod).
//
// The passes compute, lane by lane, exactly the operations of the scalar formulas in the same
// order (no fused multiply-add), so their results do not depend on the instruction set.

namespace dovemarch {

// One mod's numbers for one segment, made safe and precomputed once.
struct RideSegment {
  // Contour: positions s, k, e of the quadratic curve, and the gains at its three points.
  double s, k, e, g0, g1, g2;
  // Gain: mix, the limiting threshold as a fraction of the contour, and the ride options as linear
  // gains (cut 0, boost +inf and floor 0 when off) with the floor's reciprocal (+inf when off).
  double mix, threshold;
  double cutGain, boostGain, floorLevel, floorInverse;
};

struct RideKernels {
  static constexpr int kChunk = 64;
  const char* name;  // the instruction set: "avx2" or "sse2"
  // contour[i] for the positions first … first + n − 1; n ≤ kChunk, contour has room for kChunk.
  void (*contour)(const RideSegment& seg, double first, int n, double* contour);
  // Applies the gain and the limiting curve to n ≤ kChunk samples in place, from the contour and the
  // envelope after each sample's step. Returns the gain of the last sample.
  double (*apply)(const RideSegment& seg, const double* contour, const double* envelope, double* left,
                  double* right, int n);
};

// The kernels the processor runs best; SSE2 on any x86-64 without AVX2.
const RideKernels& BestRideKernels();
// The SSE2 kernels, for comparing the two builds of the passes.
const RideKernels& BaselineRideKernels();

}  // namespace dovemarch
