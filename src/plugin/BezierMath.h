#pragma once

#include <cmath>

// The quadratic Bézier arithmetic of the mod contour and of the limiting curve, shared by the
// scalar processing and the rare lanes the vector passes hand back to it.
namespace dovemarch::bezier {

// Parameter t of a quadratic Bézier with horizontal control values (s, k, e) at which it reaches p.
// Uses the cancellation-free form of the root (p − s)·2 / (√D + B), equal to (√D − B) / 2A, which
// also covers A = 0. A negative discriminant (p outside a corrupt curve's reach) counts as 0, and a
// degenerate curve (s = k = e) gives 0 instead of dividing by zero.
inline double Solve(double s, double k, double e, double p) {
  const double a = s - 2.0 * k + e;
  const double b = 2.0 * (k - s);
  double d = b * b - 4.0 * a * (s - p);
  if (!(d > 0.0)) d = 0.0;
  const double root = std::sqrt(d);
  const double den = root + b;
  if (den != 0.0) return 2.0 * (p - s) / den;
  if (a != 0.0) return (root - b) / (2.0 * a);
  return 0.0;
}

inline double Curve(double t, double v0, double v1, double v2) {
  const double u = 1.0 - t;
  return u * u * v0 + 2.0 * u * t * v1 + t * t * v2;
}

// The limiting curve: leaves the identity at h with slope 1 and reaches c with slope 0 at 2c.
// Written as h + (c − h)·u·(2 − u), which is exactly c for a hard knee (h = c). Without a positive
// threshold (contour 0) the curve has no solution and the limit is the contour itself.
inline double LimitCurve(double v, double h, double c) {
  if (!(h > 0.0)) return c;
  const double u = Solve(h, c, 2.0 * c, v);
  return h + (c - h) * u * (2.0 - u);
}

}  // namespace dovemarch::bezier
