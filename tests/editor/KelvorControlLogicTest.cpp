// The main view's arithmetic on its own: loops, following, re-centring and the locator box moves.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "editor/KelvorControlConstants.h"
#include "editor/KelvorControlLogic.h"

namespace dovemarch::view {
namespace {

TEST(KelvorControlLogic, JumpBackSnapsLoopToWholeBeats) {
  // 400000 -> 176400 at 22050 samples per beat: 223600 samples = 10.14 beats, snapped to 10.
  LoopState loop;
  EXPECT_EQ(DetectLoop(loop, 176400, 176400 + 512, 400000, 22050.0), ELoopChange::Detected);
  EXPECT_EQ(loop.loopStart, 177950);
  EXPECT_EQ(loop.loopEnd, 398450);
}

TEST(KelvorControlLogic, LoopSnapping) {
  struct Case {
    double beats;
    bool snapped;
  };
  const Case cases[] = {{3.7, false}, {3.76, true}, {4.24, true}, {4.26, false}, {1.0, true}, {0.1, false}};
  constexpr double spb = 22050.0;
  for (const Case& c : cases) {
    const int len = static_cast<int>(c.beats * spb);
    const int start = 1000000;
    LoopState loop;
    ASSERT_EQ(DetectLoop(loop, start, start + 512, start + len, spb), ELoopChange::Detected) << c.beats;
    const int snappedLen = loop.loopEnd - loop.loopStart;
    if (c.snapped) {
      const double whole = static_cast<double>(static_cast<int>(c.beats + 0.5)) * spb;
      EXPECT_NEAR(snappedLen, whole, 1.0) << c.beats;
    } else {
      EXPECT_EQ(loop.loopStart, start) << c.beats;
      EXPECT_EQ(loop.loopEnd, start + len) << c.beats;
    }
  }
}

TEST(KelvorControlLogic, LoopWithoutTempoIsNotSnapped) {
  for (const double spb : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), 1e-300}) {
    LoopState loop;
    EXPECT_EQ(DetectLoop(loop, 1000, 1512, 300000, spb), ELoopChange::Detected);
    EXPECT_EQ(loop.loopStart, 1000);
    EXPECT_EQ(loop.loopEnd, 300000);
  }
}

TEST(KelvorControlLogic, LoopClearsMoreThan1024PastItsEnd) {
  LoopState loop{5000, 100000};
  EXPECT_EQ(DetectLoop(loop, 100000, 100000 + 1024, 100000, 22050.0), ELoopChange::None);
  EXPECT_EQ(loop.loopEnd, 100000);
  EXPECT_EQ(DetectLoop(loop, 100001, 100000 + 1025, 100000 + 1024, 22050.0), ELoopChange::Cleared);
  EXPECT_EQ(loop.loopStart, 0);
  EXPECT_EQ(loop.loopEnd, 0);
}

TEST(KelvorControlLogic, FollowJumpsToAQuarterOfTheView) {
  Span out;
  EXPECT_TRUE(FollowSpan({0, 220500}, 300000, 302450, out));
  EXPECT_EQ(out.first, 244875);
  EXPECT_EQ(out.last, 465375);
  // Inside the view: no jump.
  EXPECT_FALSE(FollowSpan({0, 220500}, 1000, 1512, out));
  EXPECT_EQ(out.first, 0);
  EXPECT_EQ(out.last, 220500);
  // A block ending exactly at the view's end counts as outside; the jump never goes below 0.
  EXPECT_TRUE(FollowSpan({0, 220500}, 219988, 220500, out));
  EXPECT_EQ(out.first, 219988 - 55125);
  EXPECT_TRUE(FollowSpan({100000, 320500}, 1000, 1512, out));
  EXPECT_EQ(out.first, 0);
  EXPECT_EQ(out.last, 220500);
}

TEST(KelvorControlLogic, FollowNearTheEndOfTheTimelineStaysInRange) {
  Span out;
  const int end = std::numeric_limits<int>::max();
  EXPECT_TRUE(FollowSpan({0, 220500}, end - 512, end, out));
  EXPECT_LE(out.first, out.last);
  EXPECT_EQ(out.last, end);
}

TEST(KelvorControlLogic, Recentre) {
  // 0..44100: the centre is raised to 110250, giving the 5-second window from 0.
  Span s = RecentreSpan({0, 44100}, kOverviewSpan);
  EXPECT_EQ(s.first, 0);
  EXPECT_EQ(s.last, 220500);
  s = RecentreSpan({400000, 500000}, kOverviewSpan);
  EXPECT_EQ(s.first, 450000 - 110250);
  EXPECT_EQ(s.last, 450000 + 110250);
  // Near the end of the overview the window moves back to end at its last sample.
  s = RecentreSpan({1300000, 1320000}, kOverviewSpan);
  EXPECT_EQ(s.last, kOverviewSpan);
  EXPECT_EQ(s.first, kOverviewSpan - 220500);
}

TEST(KelvorControlLogic, FocusFitAndTimeDrag) {
  Span s = FocusSpan({0, 100000}, 300000, kOverviewSpan);
  EXPECT_EQ(s.first, 250000);
  EXPECT_EQ(s.last, 350000);
  s = FocusSpan({0, 100000}, 10000, kOverviewSpan);
  EXPECT_EQ(s.first, 0);
  EXPECT_EQ(s.last, 100000);

  s = FitLoopSpan({100000, 300000}, kOverviewSpan);
  EXPECT_EQ(s.first, 90000);
  EXPECT_EQ(s.last, 310000);
  s = FitLoopSpan({1000, 1300000}, kOverviewSpan);
  EXPECT_EQ(s.first, 0);
  EXPECT_EQ(s.last, kOverviewSpan);

  s = DragTimeSpan({10000, 20000}, 5000);
  EXPECT_EQ(s.first, 5000);
  EXPECT_EQ(s.last, 15000);
  // At the timeline start the range shrinks instead of sliding below 0, never under 1024 samples.
  s = DragTimeSpan({10000, 20000}, 19500);
  EXPECT_EQ(s.first, 0);
  EXPECT_EQ(s.last, 1024);
}

TEST(KelvorControlLogic, GainDragKeepsTheRangeOpen) {
  int16_t lo = -512, hi = 512;
  DragGainRange(lo, hi, 100);
  EXPECT_EQ(lo, -612);
  EXPECT_EQ(hi, 412);
  // Held at the bottom limit, further dragging narrows the range but never below 4 units.
  for (int i = 0; i < 50; ++i) DragGainRange(lo, hi, 100);
  EXPECT_EQ(lo, -768);
  EXPECT_EQ(hi, -768 + kMinAmpSpan);
  lo = -512;
  hi = 512;
  for (int i = 0; i < 50; ++i) DragGainRange(lo, hi, -100);
  EXPECT_EQ(hi, 768);
  EXPECT_EQ(lo, 768 - kMinAmpSpan);
  lo = -512;
  hi = 512;
  DragGainRange(lo, hi, 32767);
  EXPECT_EQ(hi - lo, kMinAmpSpan);
  DragGainRange(lo, hi, -32768);
  EXPECT_EQ(hi - lo, kMinAmpSpan);
}

TEST(KelvorControlLogic, HandlesStopFourUnitsShort) {
  const IRECT o = TIMELINE_RECT;
  IRECT box(100.f, 370.f, 200.f, 420.f);
  // Top-left dragged past the bottom-right corner: stops 4 above and left of it.
  MoveBox(box, 500.f, 500.f, ModeBoxTopLeft, o);
  EXPECT_FLOAT_EQ(box.L, 196.f);
  EXPECT_FLOAT_EQ(box.T, 416.f);
  EXPECT_FLOAT_EQ(box.R, 200.f);
  EXPECT_FLOAT_EQ(box.B, 420.f);
  // ... and out past the overview's top-left: stops at its edges.
  MoveBox(box, -1000.f, -1000.f, ModeBoxTopLeft, o);
  EXPECT_FLOAT_EQ(box.L, o.L);
  EXPECT_FLOAT_EQ(box.T, o.T);
  // Bottom-right: stops at the overview's own right and bottom edges, and 4 past the top-left.
  MoveBox(box, 1000.f, 1000.f, ModeBoxBottomRight, o);
  EXPECT_FLOAT_EQ(box.R, o.R);
  EXPECT_FLOAT_EQ(box.B, o.B);
  MoveBox(box, -1000.f, -1000.f, ModeBoxBottomRight, o);
  EXPECT_FLOAT_EQ(box.R, box.L + 4.f);
  EXPECT_FLOAT_EQ(box.B, box.T + 4.f);
}

TEST(KelvorControlLogic, MovedBoxStopsOneUnitInsideAndKeepsItsSize) {
  const IRECT o = TIMELINE_RECT;
  IRECT box(100.f, 370.f, 200.f, 420.f);
  for (int i = 0; i < 100; ++i) MoveBox(box, 10.f, 10.f, ModeMoveBox, o);
  EXPECT_FLOAT_EQ(box.R, o.R - 1.f);
  EXPECT_FLOAT_EQ(box.B, o.B - 1.f);
  EXPECT_FLOAT_EQ(box.R - box.L, 100.f);
  EXPECT_FLOAT_EQ(box.B - box.T, 50.f);
  for (int i = 0; i < 100; ++i) MoveBox(box, -10.f, -10.f, ModeMoveBox, o);
  EXPECT_FLOAT_EQ(box.L, o.L);
  EXPECT_FLOAT_EQ(box.T, o.T);
  EXPECT_FLOAT_EQ(box.R - box.L, 100.f);
  // Not-finite motion changes nothing.
  const IRECT before = box;
  MoveBox(box, std::numeric_limits<float>::quiet_NaN(), 1.f, ModeMoveBox, o);
  EXPECT_FLOAT_EQ(box.L, before.L);
  EXPECT_FLOAT_EQ(box.T, before.T);
}

TEST(KelvorControlLogic, WheelZoomMovesEdgesInward) {
  const IRECT o = TIMELINE_RECT;
  IRECT box(100.f, 370.f, 200.f, 420.f);
  ZoomBoxTime(box, 3.f, o);
  EXPECT_FLOAT_EQ(box.L, 103.f);
  EXPECT_FLOAT_EQ(box.R, 197.f);
  ZoomBoxAmp(box, 3.f, o);
  EXPECT_FLOAT_EQ(box.T, 373.f);
  EXPECT_FLOAT_EQ(box.B, 417.f);
  // Zooming far in stops at 4 units; zooming far out stops inside the overview.
  ZoomBoxTime(box, 1000.f, o);
  EXPECT_FLOAT_EQ(box.R - box.L, 4.f);
  ZoomBoxAmp(box, 1000.f, o);
  EXPECT_FLOAT_EQ(box.B - box.T, 4.f);
  ZoomBoxTime(box, -1000.f, o);
  EXPECT_FLOAT_EQ(box.L, o.L);
  EXPECT_FLOAT_EQ(box.R, o.R - 1.f);
  ZoomBoxAmp(box, -1000.f, o);
  EXPECT_FLOAT_EQ(box.T, o.T);
  EXPECT_FLOAT_EQ(box.B, o.B - 1.f);
}

}  // namespace
}  // namespace dovemarch::view
