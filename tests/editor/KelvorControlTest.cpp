// The main view driven headless: deliveries of captured samples, pointer events sent into the
// graphics context, frames rendered off-screen.

#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "editor/KelvorControlConstants.h"

namespace editortest {
namespace {

using namespace dovemarch::view;

// Passed to every FileSamples call as samples per beat; loop detection uses it to snap a loop's
// length to whole beats.
constexpr double kSpb = 22050.0;  // 120 bpm at 44.1 kHz

// Edges are given in the order left, top, right, bottom, and each is compared with float equality.
void ExpectBox(const IRECT& b, float l, float t, float r, float bottom) {
  EXPECT_FLOAT_EQ(b.L, l);
  EXPECT_FLOAT_EQ(b.T, t);
  EXPECT_FLOAT_EQ(b.R, r);
  EXPECT_FLOAT_EQ(b.B, bottom);
}

// The main view opens on 0..220500 at -512..512, and the overview on 0..1323000 at -768..768. The
// overview is six main-view spans long and half again as tall.
TEST(KelvorControl, FreshEditor) {
  EditorHarness h;
  ASSERT_NE(h.view, nullptr);
  const auto& m = h.view->MainWindow();
  const auto& o = h.view->OverviewWindow();
  EXPECT_EQ(m.viewStart, 0);
  EXPECT_EQ(m.viewEnd, 220500);
  EXPECT_EQ(m.ampLo, -512);
  EXPECT_EQ(m.ampHi, 512);
  EXPECT_EQ(o.viewStart, 0);
  EXPECT_EQ(o.viewEnd, 1323000);
  EXPECT_EQ(o.ampLo, -768);
  EXPECT_EQ(o.ampHi, 768);
  EXPECT_TRUE(h.view->IsFollowing());
  EXPECT_EQ(h.view->LoopEnd(), 0);
  // The box covers the main view's stretch and +-1.0 inside the overview.
  ExpectBox(h.view->LocatorBox(), 30.f, 373.f, 125.f, 417.f);
  EXPECT_TRUE(h.panel->HostFollow());
  EXPECT_FALSE(h.panel->LoopDetected());
}

// The position passed to FileSamples is where the block ends, so this block covers 300000..302450.
// Follow puts that start a quarter of the way in: 300000 - 220500/4 = 244875, and 244875 + 220500
// = 465375.
TEST(KelvorControl, FollowJumpsSoNewAudioStartsAQuarterIn) {
  EditorHarness h;
  const auto block = Block(2450, 200);
  h.view->FileSamples(block.data(), 2450, 302450, kSpb);
  EXPECT_EQ(h.view->MainWindow().viewStart, 244875);
  EXPECT_EQ(h.view->MainWindow().viewEnd, 465375);
  int x = 0, y = 0;
  // The box's left edge is the overview pixel of the new view start at the top amplitude, 512.
  h.view->OverviewWindow().GetLoc(244875, static_cast<int16_t>(512), x, y);
  EXPECT_FLOAT_EQ(h.view->LocatorBox().L, static_cast<float>(x));
  // The samples are filed at their positions.
  int remaining = 0;
  const int16_t* s = h.view->SampleStore().GetCluster(300000, remaining);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(*s, 200);
  // With follow off nothing moves.
  h.view->FollowHost(false);
  // This block lies far outside the shown span, so only following could have moved the view.
  h.view->FileSamples(block.data(), 2450, 802450, kSpb);
  EXPECT_EQ(h.view->MainWindow().viewStart, 244875);
}

// Follow is off, so only the overview's own growth is tested. A block ending at 1322999 fits
// inside it. A block ending exactly at 1323000 counts as past the end, and the overview grows by
// one main-view span, 220500.
TEST(KelvorControl, OverviewGrowsPastItsEnd) {
  EditorHarness h;
  h.view->FollowHost(false);
  const auto block = Block(512, 100);
  h.view->FileSamples(block.data(), 512, 1322999, kSpb);
  EXPECT_EQ(h.view->OverviewWindow().viewEnd, 1323000);
  h.view->FileSamples(block.data(), 512, 1323000, kSpb);
  EXPECT_EQ(h.view->OverviewWindow().viewStart, 0);
  EXPECT_EQ(h.view->OverviewWindow().viewEnd, 1323000 + 220500);
}

// A block ending at 400000 followed by one ending at 176912 is a jump back in time. The
// 223600-sample gap is about 10.14 beats at kSpb, so it snaps to 10 beats, 220500 samples:
// 177950..398450.
TEST(KelvorControl, LoopDetectedSnappedAndCleared) {
  EditorHarness h;
  const auto block = Block(512, 100);
  h.view->FileSamples(block.data(), 512, 400000, kSpb);
  h.view->FileSamples(block.data(), 512, 176400 + 512, kSpb);
  EXPECT_EQ(h.view->LoopStart(), 177950);
  EXPECT_EQ(h.view->LoopEnd(), 398450);
  EXPECT_TRUE(h.panel->LoopDetected());
  // Fit shows the loop with a 5 % margin each side.
  h.view->FitWindowToLoop();
  EXPECT_EQ(h.view->MainWindow().viewStart, 177950 - 11025);
  EXPECT_EQ(h.view->MainWindow().viewEnd, 398450 + 11025);
  // A block ending 1024 past the loop end keeps the loop. The next test, 1025 past, clears it, and
  // the panel drops its flag with it.
  h.view->FileSamples(block.data(), 512, 398450 + 1024, kSpb);
  EXPECT_EQ(h.view->LoopEnd(), 398450);
  EXPECT_TRUE(h.panel->LoopDetected());
  h.view->FileSamples(block.data(), 512, 398450 + 1025, kSpb);
  EXPECT_EQ(h.view->LoopEnd(), 0);
  EXPECT_FALSE(h.panel->LoopDetected());
}

// (31, 374) lies within the top-left handle of the box (30, 373, 125, 417). Fifty steps of 10
// carry the pointer far past the other corner. The handle stops 4 units short of it, at (121,
// 413).
TEST(KelvorControl, TopLeftHandleStopsFourUnitsShortOfTheOtherCorner) {
  EditorHarness h;
  h.Over(31.f, 374.f);
  EXPECT_EQ(h.view->HoverMode(), ModeBoxTopLeft);
  h.Down(31.f, 374.f);
  EXPECT_EQ(h.view->DragMode(), ModeBoxTopLeft);
  for (int i = 1; i <= 50; ++i) h.Drag(31.f + 10.f * static_cast<float>(i), 374.f + 10.f * static_cast<float>(i), 10.f, 10.f);
  ExpectBox(h.view->LocatorBox(), 121.f, 413.f, 125.f, 417.f);
  h.Up(531.f, 874.f);
  EXPECT_EQ(h.view->DragMode(), ModeNone);
  // The main view shows what the box covers.
  int first = 0;
  int16_t high = 0;
  // GetPos maps the box's new top-left pixel back to a sample and an amplitude. The main view must
  // show exactly those.
  h.view->OverviewWindow().GetPos(121, 413, first, high);
  EXPECT_EQ(h.view->MainWindow().viewStart, first);
  EXPECT_EQ(h.view->MainWindow().ampHi, high);
  EXPECT_FALSE(h.view->IsFollowing());
}

// The handle zones are exclusive at 8 units. 37.9 - 30 is a handle, 38 - 30 is the box body. At
// the other corner 125 - 118 = 7 is a handle and 125 - 117 = 8 is not.
TEST(KelvorControl, HoverZonesOfTheBox) {
  EditorHarness h;
  struct Case {
    float x, y;
    int mode;
  };
  // Box (30, 373, 125, 417); handles within 8 units (exclusive) of the top-left and bottom-right.
  const Case cases[] = {{37.9f, 380.9f, ModeBoxTopLeft}, {38.f, 374.f, ModeMoveBox},    {118.f, 410.f, ModeBoxBottomRight},
                        {117.f, 410.f, ModeMoveBox},     {200.f, 400.f, ModeNone},      {300.f, 200.f, ModeModEdit}};
  for (const Case& c : cases) {
    h.Over(c.x, c.y);
    EXPECT_EQ(h.view->HoverMode(), c.mode) << c.x << "," << c.y;
  }
  // Leaving the editor clears the hover mode whatever it was.
  h.g->OnMouseOut();
  EXPECT_EQ(h.view->HoverMode(), ModeNone);
}

// Each wheel step of 2 moves the affected box edges 2 units inward and narrows the matching
// main-view range. Follow stops only where the wheel changed time or amplitude.
TEST(KelvorControl, WheelOverEachZone) {
  struct Case {
    const char* zone;
    float x, y;
    bool time, amp;
  };
  const Case cases[] = {
      {"main view", 300.f, 200.f, true, true},  {"ruler", 300.f, 30.f, true, false},
      {"overview", 300.f, 400.f, true, false},  {"dB column", 590.f, 200.f, false, true},
      {"overview right of the dB column", 590.f, 400.f, false, false},
  };
  for (const Case& c : cases) {
    EditorHarness h;
    const IRECT before = h.view->LocatorBox();
    const auto& m = h.view->MainWindow();
    const int first = m.viewStart, last = m.viewEnd;
    const int16_t lo = m.ampLo, hi = m.ampHi;
    h.Wheel(c.x, c.y, 2.f);
    const IRECT& b = h.view->LocatorBox();
    if (c.time) {
      EXPECT_FLOAT_EQ(b.L, before.L + 2.f) << c.zone;
      EXPECT_FLOAT_EQ(b.R, before.R - 2.f) << c.zone;
      // The view start is read from the box's new left pixel through the overview.
      EXPECT_EQ(m.viewStart, h.view->OverviewWindow().GetSample(static_cast<int>(b.L))) << c.zone;
      EXPECT_LT(m.viewEnd - m.viewStart, last - first) << c.zone;
    } else {
      EXPECT_FLOAT_EQ(b.L, before.L) << c.zone;
      EXPECT_EQ(m.viewStart, first) << c.zone;
      EXPECT_EQ(m.viewEnd, last) << c.zone;
    }
    if (c.amp) {
      EXPECT_FLOAT_EQ(b.T, before.T + 2.f) << c.zone;
      EXPECT_FLOAT_EQ(b.B, before.B - 2.f) << c.zone;
      EXPECT_LT(m.ampHi - m.ampLo, hi - lo) << c.zone;
    } else {
      EXPECT_FLOAT_EQ(b.T, before.T) << c.zone;
      EXPECT_EQ(m.ampLo, lo) << c.zone;
      EXPECT_EQ(m.ampHi, hi) << c.zone;
    }
    EXPECT_EQ(h.view->IsFollowing(), !c.time && !c.amp) << c.zone;
  }
}

// The view drops follow at the press itself. The panel shows the change only after it syncs during
// the next frame.
TEST(KelvorControl, PressSwitchesFollowOffAndThePanelShowsItNextFrame) {
  EditorHarness h;
  h.g->RunFrame();
  h.Over(300.f, 30.f);
  h.Down(300.f, 30.f);
  h.Up(300.f, 30.f);
  EXPECT_FALSE(h.view->IsFollowing());
  EXPECT_TRUE(h.panel->HostFollow());
  h.g->RunFrame();
  EXPECT_FALSE(h.panel->HostFollow());
  // A double click on the overview turns it back on, re-centred at full amplitude.
  h.DblClick(300.f, 400.f);
  EXPECT_TRUE(h.view->IsFollowing());
  EXPECT_EQ(h.view->MainWindow().viewEnd - h.view->MainWindow().viewStart, 220500);
}

// A wheel over the ruler zooms time only, so the amplitude range it leaves is the one the double
// click must keep.
TEST(KelvorControl, DoubleClickOnTheRulerRecentresTheZoomedView) {
  EditorHarness h;
  h.Wheel(300.f, 30.f, 20.f);
  const auto& m = h.view->MainWindow();
  ASSERT_LT(m.viewEnd - m.viewStart, 220500);
  const int16_t lo = m.ampLo;
  h.DblClick(300.f, 30.f);
  EXPECT_EQ(m.viewStart, 0);
  EXPECT_EQ(m.viewEnd, 220500);
  EXPECT_EQ(m.ampLo, lo);
  // In the dB column only the amplitude resets.
  h.Wheel(590.f, 200.f, 5.f);
  // The earlier wheel over the ruler left the amplitude alone, so this check proves the dB-column
  // wheel changed it.
  ASSERT_NE(m.ampLo, -512);
  h.DblClick(590.f, 200.f);
  EXPECT_EQ(m.ampLo, -512);
  EXPECT_EQ(m.ampHi, 512);
}

// The ruler press starts ModeRulerPress, and the double click swallows its release. The next press
// must then start its own mode rather than carry the old one. At (400, 400) it lies in the
// overview but outside the box, which ends at x = 125, so it starts none.
TEST(KelvorControl, PressMatchingNoGestureStartsNone) {
  EditorHarness h;
  // A press on the ruler whose release never reaches the view (a double click took the pointer).
  h.Over(300.f, 30.f);
  h.Down(300.f, 30.f);
  EXPECT_EQ(h.view->DragMode(), ModeRulerPress);
  h.DblClick(300.f, 30.f);
  const int first = h.view->MainWindow().viewStart, last = h.view->MainWindow().viewEnd;
  // A press in the overview outside the box, then a drag: nothing pans.
  h.Over(400.f, 400.f);
  h.Down(400.f, 400.f);
  EXPECT_EQ(h.view->DragMode(), ModeNone);
  h.Drag(300.f, 400.f, -100.f, 0.f);
  EXPECT_EQ(h.view->MainWindow().viewStart, first);
  EXPECT_EQ(h.view->MainWindow().viewEnd, last);
}

// Moving the pointer left on the ruler moves the view later in time. The span keeps its
// 220500-sample width.
TEST(KelvorControl, TimeDragPansWithThePointer) {
  EditorHarness h;
  h.view->FileSamples(Block(512, 50).data(), 512, 600000, kSpb);
  const int first = h.view->MainWindow().viewStart;
  h.Gesture(300.f, 30.f, -10.f, 0.f, 5);
  EXPECT_GT(h.view->MainWindow().viewStart, first);
  EXPECT_EQ(h.view->MainWindow().viewEnd - h.view->MainWindow().viewStart, 220500);
  EXPECT_FALSE(h.view->IsFollowing());
}

TEST(KelvorControl, GainDragKeepsTheAmplitudeRangeOpen) {
  for (const float dy : {20.f, -20.f}) {
    EditorHarness h;
    h.Gesture(590.f, 200.f, 0.f, dy, 200);
    const auto& m = h.view->MainWindow();
    EXPECT_GE(m.ampHi - m.ampLo, kMinAmpSpan) << dy;
    EXPECT_GE(m.ampLo, -768);
    EXPECT_LE(m.ampHi, 768);
    EXPECT_LT(h.view->DBGrid().GetGridZ(0), 1.f);
    // The view still draws.
    h.g->RunFrame();
  }
}

// LastPos stays at 100000, the end of the filed block, even though the audio and mods are gone.
TEST(KelvorControl, ClearDataForgetsAudioAndMods) {
  EditorHarness h;
  h.view->FileSamples(Block(4096, 300).data(), 4096, 100000, kSpb);
  EXPECT_GT(h.view->SampleStore().NClusters(), 0);
  h.view->ClearData();
  EXPECT_EQ(h.view->SampleStore().NClusters(), 0);
  EXPECT_EQ(h.view->Mods().Count(), 0);
  EXPECT_EQ(h.view->LastPos(), 100000);
}

}  // namespace
}  // namespace editortest
