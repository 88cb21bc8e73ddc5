#pragma once

// Geometry, colours and numbers of the main editor view (KelvorControl), in UI units of the 640 x 540
// editor unless stated otherwise.

#include <cstdint>

#include "graphics/IGraphicsStructs.h"

namespace dovemarch {

// The view's own rectangle (its hit area); the band above GRAPH_RECT is the time ruler, the column to
// its right the dB scale.
inline constexpr IRECT SCREEN_RECT(24.f, 24.f, 616.f, 445.f);
// The zoomed main view (546 wide).
inline constexpr IRECT GRAPH_RECT(30.f, 40.f, 576.f, 353.f);
// The overview of the whole timeline (575 wide).
inline constexpr IRECT TIMELINE_RECT(30.f, 362.f, 605.f, 429.f);
// Everything drawn for the main view lies above this line (handles and the gain line's miters reach
// a few units below GRAPH_RECT), everything drawn for the overview below it but for the upper half of
// the loop brackets' top row.
inline constexpr float kAreaSplitY = 358.f;

// DARK_GRAY (grid lines, the overview's centre line) is shared with the sample windows.
// The locator box's rounded corners.
inline constexpr IColor BOX_CORNER_OUTER(255, 191, 191, 191);
inline constexpr IColor BOX_CORNER_INNER(255, 223, 223, 223);
// The beat grid over the main view: bar lines, beat lines, finer subdivisions; the snapping label.
inline constexpr IColor BEAT_GRID_BAR(255, 150, 150, 150);
inline constexpr IColor BEAT_GRID_BEAT(255, 100, 100, 100);
inline constexpr IColor BEAT_GRID_SUB(255, 70, 70, 70);
// The gain line: amber, apart from every colour map's hues and the white contours.
inline constexpr IColor GAIN_LINE(255, 255, 190, 40);

namespace view {

// What a press does (dragMode) or would do (hoverMode).
enum EMode : int32_t {
  ModeNone = 0,
  ModeMoveBox = 1,
  ModeBoxTopLeft = 2,
  ModeBoxBottomRight = 3,
  ModeRulerPress = 4,
  ModeTimeDrag = 5,
  ModeGainDrag = 6,
  ModeModEdit = 7,
};

// The pictures are laid out for this rate whatever the host runs at.
inline constexpr int kWindowSampleRate = 44100;
// Main view: 5 s, amplitude -512..512 (full scale). Overview: 30 s, amplitude -768..768.
inline constexpr int kMainSpan = 220500;
inline constexpr int kMainHalfSpan = kMainSpan / 2;
inline constexpr double kMainAmpRange = 1.0;
inline constexpr int kOverviewSpan = 1323000;
inline constexpr double kOverviewAmpRange = 1.5;
// Capture units per full scale.
inline constexpr int kFullScale = 512;
// The amplitude a drag or the box can reach, in capture units.
inline constexpr int kAmpLimit = 768;
// A gain drag never leaves the main view less than this many capture units high.
inline constexpr int kMinAmpSpan = 4;

// Locator box: handles are hit within this distance (exclusive) of a corner; the box never gets
// narrower or lower than kBoxMinSize.
inline constexpr float kHandleReach = 8.f;
inline constexpr float kBoxMinSize = 4.f;
inline constexpr int kHandleSize = 7;

// A time drag never shows fewer samples than this.
inline constexpr int kMinTimeSpan = 1024;
// Snapping uses the finest of bars, beats, eighths and sixteenths at least this wide; the beat grid
// draws only lines this far apart.
inline constexpr double kSnapMinUnits = 8.0;
// FitWindowToLoop leaves this fraction of the loop's length as a margin on each side.
inline constexpr double kLoopFitMargin = 0.05;

}  // namespace view
}  // namespace dovemarch
