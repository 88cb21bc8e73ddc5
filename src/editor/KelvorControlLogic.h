#pragma once

// The arithmetic of the main editor view, apart from any window or picture: following, and the zoom
// and pan moves of the locator box. Pure functions, so each rule can
// be checked on its own; KelvorControl applies their results to its sample windows.

#include <cstdint>

#include "graphics/IGraphicsStructs.h"
#include "plugin/CaptureStore.h"

namespace dovemarch::view {

// A stretch of the timeline [first, last) in host samples.
struct Span {
  int first = 0;
  int last = 0;
};

// Loop detection belongs to the instance's capture store; the view only shows its result.
using dovemarch::DetectLoop;
using dovemarch::ELoopChange;
using dovemarch::LoopState;

// Where the main view goes for a new block [blockStart, pos) while following: unchanged (false) when
// the block lies inside view, else a jump that puts blockStart a quarter of the way in (true).
bool FollowSpan(const Span& view, int blockStart, int pos, Span& out);

// The 5-second window around the centre of view, moved back to end at overviewLast when it would reach
// past it.
Span RecentreSpan(const Span& view, int overviewLast);

// view's width centred on s (not before 0), cut at overviewLast.
Span FocusSpan(const Span& view, int s, int overviewLast);

// The loop with a 5 % margin on each side, within 0 .. overviewLast.
Span FitLoopSpan(const LoopState& loop, int overviewLast);

// Pans view by delta samples back in time; never below 0, never fewer than 1024 samples.
Span DragTimeSpan(const Span& view, int delta);

// Pans the amplitude range by delta capture units (delta > 0 moves the range down), each end within
// -768 .. 768, and keeps the range at least kMinAmpSpan high once an end is held at its limit.
void DragGainRange(int16_t& low, int16_t& high, int delta);

// Moves the locator box by (dX, dY) in one of the box modes (1 whole box, 2 top-left handle, 3
// bottom-right handle) inside the overview rectangle o.
void MoveBox(IRECT& box, float dX, float dY, int mode, const IRECT& o);

// Pushes a box that left o back inside it, keeping its size where possible; it stops one unit inside
// o's right and bottom edges.
void PushBoxInside(IRECT& box, const IRECT& o);

// Wheel zoom: moves the box's left and right (time) or top and bottom (amplitude) edges d units
// inward, never closer than kBoxMinSize, then pushes the box inside o.
void ZoomBoxTime(IRECT& box, float d, const IRECT& o);
void ZoomBoxAmp(IRECT& box, float d, const IRECT& o);

}  // namespace dovemarch::view
