/*
 * Implements the pure arithmetic of the main view: spans of the timeline in host samples and moves
 * of the locator box in UI units. Each span function widens to int64_t before adding or
 * subtracting and narrows back through ClampToInt, so sums near the int limits saturate instead of
 * wrapping. The box functions edit the IRECT in place, and the whole-box move and both zooms end
 * with PushBoxInside, after the minimum size has been kept. Nothing is shared between calls.
 */
#include "editor/KelvorControlLogic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "editor/KelvorControlConstants.h"

namespace dovemarch::view {

namespace {

constexpr int64_t kIntMax = std::numeric_limits<int>::max();
constexpr int64_t kIntMin = std::numeric_limits<int>::min();

// Saturates: a span end past INT_MAX comes back as INT_MAX, not as a negative number.
int ClampToInt(int64_t v) { return static_cast<int>(std::clamp(v, kIntMin, kIntMax)); }

}  // namespace

bool FollowSpan(const Span& view, int blockStart, int pos, Span& out) {
  // pos must lie strictly before view.last too, so with view [0, 220500) a block [200000, 220500)
  // jumps: out = [200000 - 55125, +220500) = [144875, 365375).
  const bool inside = view.first <= blockStart && blockStart < view.last && view.first <= pos && pos < view.last;
  if (inside) {
    out = view;
    return false;
  }
  const int64_t w = static_cast<int64_t>(view.last) - view.first;
  int64_t from = blockStart - w / 4;
  // Moving first up to 0 keeps the width; the end is not cut at the overview's end here.
  if (from <= 0) from = 0;
  out.first = ClampToInt(from);
  out.last = ClampToInt(from + w);
  return true;
}

Span RecentreSpan(const Span& view, int overviewLast) {
  int64_t c = (static_cast<int64_t>(view.first) + view.last) / 2;
  // With the centre at least kMainHalfSpan, first is never negative before the end check.
  c = std::max<int64_t>(c, kMainHalfSpan);
  int64_t first = c - kMainHalfSpan;
  int64_t last = c + kMainHalfSpan;
  const int64_t e = overviewLast;
  // Example: centre 1300000, overviewLast 1323000 gives last 1410250, so both ends shift back
  // 87250 to [1102750, 1323000). An overview shorter than kMainSpan yields [0, overviewLast).
  if (last >= e) {
    first = std::max<int64_t>(0, first - (last - e));
    last = e;
  }
  return {ClampToInt(first), ClampToInt(last)};
}

Span FocusSpan(const Span& view, int s, int overviewLast) {
  const int64_t w = static_cast<int64_t>(view.last) - view.first;
  int64_t first = s - w / 2;
  if (first <= 0) first = 0;
  // first is pushed up to 0 keeping the width, but cutting at overviewLast can narrow the span.
  const int64_t last = std::min<int64_t>(first + w, overviewLast);
  return {ClampToInt(first), ClampToInt(last)};
}

Span FitLoopSpan(const LoopState& loop, int overviewLast) {
  const int64_t len = static_cast<int64_t>(loop.loopEnd) - loop.loopStart;
  // The margin is truncated: a loop of 100000 samples gets 5000 each side, one of 19 samples gets
  // none.
  const int64_t m = static_cast<int64_t>(static_cast<double>(len) * kLoopFitMargin);
  int64_t first = loop.loopStart - m;
  if (first <= 0) first = 0;
  const int64_t last = std::min<int64_t>(loop.loopEnd + m, overviewLast);
  return {ClampToInt(first), ClampToInt(last)};
}

Span DragTimeSpan(const Span& view, int delta) {
  int64_t first = static_cast<int64_t>(view.first) - delta;
  if (first <= 0) first = 0;
  int64_t last = static_cast<int64_t>(view.last) - delta;
  // Only first is held at 0, so panning past the start narrows the view: [500, 221000) with delta
  // 1000 becomes [0, 220000), down to kMinTimeSpan.
  if (last < first + kMinTimeSpan) last = first + kMinTimeSpan;
  return {ClampToInt(first), ClampToInt(last)};
}

void DragGainRange(int16_t& low, int16_t& high, int delta) {
  // Example: low -700, high -696, delta 100 gives lo -768 and hi -796; the span is below
  // kMinAmpSpan with lo at its limit, so hi becomes -764.
  int lo = std::max(-kAmpLimit, low - delta);
  int hi = std::min(kAmpLimit, high - delta);
  if (hi - lo < kMinAmpSpan) {
    // One end is held at its limit: the other stops kMinAmpSpan away instead of closing the range.
    if (lo == -kAmpLimit) {
      hi = lo + kMinAmpSpan;
    } else {
      // Also taken when neither end reached a limit but the range was already under kMinAmpSpan.
      lo = hi - kMinAmpSpan;
    }
  }
  low = static_cast<int16_t>(lo);
  high = static_cast<int16_t>(hi);
}

void PushBoxInside(IRECT& box, const IRECT& o) {
  if (box.L < o.L) {
    // Each edge check shifts the opposite edge by the same amount, so a box smaller than o keeps
    // its size: with o.L 30, [20, 120] becomes [30, 130].
    box.R = std::min(box.R + (o.L - box.L), o.R - 1.f);
    box.L = o.L;
  }
  if (box.T < o.T) {
    box.B = std::min(box.B + (o.T - box.T), o.B - 1.f);
    box.T = o.T;
  }
  // o.R itself counts as outside: [550, 610] in o ending at 605 becomes [544, 604].
  if (box.R >= o.R) {
    box.L = std::max(box.L - (box.R - o.R + 1.f), o.L);
    box.R = o.R - 1.f;
  }
  if (box.B >= o.B) {
    box.T = std::max(box.T - (box.B - o.B + 1.f), o.T);
    box.B = o.B - 1.f;
  }
}

void MoveBox(IRECT& box, float dX, float dY, int mode, const IRECT& o) {
  // A non-finite delta leaves the box untouched.
  if (!std::isfinite(dX) || !std::isfinite(dY)) return;
  switch (mode) {
    case ModeBoxBottomRight:
      // The minimum size outranks o: the handle stops at o.R or o.B, not one unit inside, and no
      // push follows.
      box.R = std::max(box.L + kBoxMinSize, std::min(box.R + dX, o.R));
      box.B = std::max(box.T + kBoxMinSize, std::min(box.B + dY, o.B));
      break;
    case ModeBoxTopLeft:
      // Here o outranks the minimum size, since the outer max is taken last.
      box.L = std::max(o.L, std::min(box.L + dX, box.R - kBoxMinSize));
      box.T = std::max(o.T, std::min(box.T + dY, box.B - kBoxMinSize));
      break;
    case ModeMoveBox:
      box.L = std::min(box.L + dX, box.R - kBoxMinSize);
      box.T = std::min(box.T + dY, box.B - kBoxMinSize);
      // R uses the already moved L, so an ordinary move keeps the box's size.
      box.R = std::max(box.R + dX, box.L + kBoxMinSize);
      box.B = std::max(box.B + dY, box.T + kBoxMinSize);
      PushBoxInside(box, o);
      break;
    // Every other mode leaves the box as it is.
    default:
      break;
  }
}

void ZoomBoxTime(IRECT& box, float d, const IRECT& o) {
  if (!std::isfinite(d)) return;
  box.L = box.L + d;
  box.R = std::max(box.R - d, box.L + kBoxMinSize);
  // Example: [100, 200] with d 60 gives L 160, R max(140, 164) = 164, then L min(160, 160), a box
  // 4 wide. A negative d widens it.
  box.L = std::min(box.L, box.R - kBoxMinSize);
  PushBoxInside(box, o);
}

void ZoomBoxAmp(IRECT& box, float d, const IRECT& o) {
  if (!std::isfinite(d)) return;
  // T is computed against the moved bottom B - d, so both edges agree: T 100, B 200, d 60 gives T
  // min(160, 136) = 136 and B 140.
  box.T = std::min(box.T + d, (box.B - d) - kBoxMinSize);
  box.B = std::max(box.B - d, box.T + kBoxMinSize);
  PushBoxInside(box, o);
}

}  // namespace dovemarch::view
