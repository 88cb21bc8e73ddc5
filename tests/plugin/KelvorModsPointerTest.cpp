/*
 * Drives the mod list's pointer handling (adding, pasting, hovering and dragging) against one
 * sample window whose pixel, sample and gain conversions are exact. Hover tests set each record's
 * pixel fields directly with WithPixels instead of drawing, while press and drag tests pass the
 * window so pixels convert to positions and gains. OnMouseOver sets hover flags. OnMouseDown uses
 * them to select; otherwise it deselects, pastes the copied mod or adds one, and it records the
 * side for later drags. OnMouseDrag moves only hot points, within limits set by the other points,
 * the neighbours and the view.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "graphics/IGraphicsStructs.h"
#include "plugin/KelvorMods.h"
#include "plugin/KelvorSampleWindow.h"
#include "plugin/ModsFixture.h"

using namespace dovemarch;
using dovemarch::test::Fill;
using dovemarch::test::MakeMod;
using dovemarch::test::ModSpec;
using dovemarch::test::SelectedFlags;
using dovemarch::test::Starts;

namespace {

// 560 × 256 pixels over samples 0 … 1120 and amplitudes ±1: two samples per pixel, four capture
// units (4/512 of full scale) per pixel, centre line at y 228. All conversions are exact.
struct PointerWindow {
  KelvorSampleWindow window{0, 1120, 1.0, IRECT(20, 100, 580, 356), 44100};
  // Pixel column of a sample, inverting two samples per pixel: X(1000) = 520. Odd samples round
  // down, so the tests press on even ones.
  static int X(int sample) { return 20 + sample / 2; }
};

// Writes the pixel fields a Draw would set: each point's x, and the same lower and upper rows for
// all three points.
ModPoints WithPixels(ModPoints m, int x0, int x1, int x2, int yLower, int yUpper) {
  for (auto [p, x] : {std::pair{&m.start, x0}, std::pair{&m.control, x1}, std::pair{&m.end, x2}}) {
    p->x = x;
    p->yLower = yLower;
    p->yUpper = yUpper;
  }
  return m;
}

// The start, control and end hover flags of record i, in that order.
std::vector<int> Hovers(const KelvorMods& list, int i) {
  const ModPoints& m = list.ModAt(i);
  return {m.start.hover, m.control.hover, m.end.hover};
}

const IMouseMod kNoMod;

}  // namespace

// Pixel 300 is 280 pixels into the rect, sample 560, and 10 rows above the centre is 10 × 4 = 40
// of 512 capture units.
TEST(KelvorModsPointer, WindowConversionsAreAsAssumed) {
  PointerWindow w;
  EXPECT_EQ(w.window.centreY, 228);
  EXPECT_EQ(w.window.GetSample(300), 560);
  int pos = 0;
  double gain = 0;
  w.window.GetPos(300, 218, pos, gain);
  EXPECT_EQ(pos, 560);
  EXPECT_EQ(gain, 40.0 / 512);
}

TEST(KelvorModsPointer, AddAboveAndBelowTheCentreLine) {
  struct Case {
    int y;
    bool added;
    double sideGain, controlGain;
  };
  // A press at x 300 puts the control at sample 560 and the ends 64 samples, 32 pixels, to either
  // side. The sides take the press height's gain and the control sits 16 rows further out. At y
  // 102, 126 rows above the centre, the sides get 504/512 and the control's 142 rows clamp to the
  // half height's 128.
  const Case cases[] = {
      {218, true, 40.0 / 512, 104.0 / 512},  // 10 above: control 16 higher
      {238, true, 40.0 / 512, 104.0 / 512},  // 10 below: mirrored, stored as magnitudes
      {228, false, 0, 0},                    // on the centre line
      {102, true, 504.0 / 512, 512.0 / 512}, // control clamped to the window's top edge
  };
  for (const Case& c : cases) {
    PointerWindow w;
    KelvorMods list;
    EXPECT_EQ(list.AddMod(w.window, 300, c.y), c.added) << c.y;
    if (!c.added) {
      EXPECT_EQ(list.Count(), 0);
      continue;
    }
    ASSERT_EQ(list.Count(), 1);
    const ModPoints& m = list.ModAt(0);
    EXPECT_EQ(m.start.pos, 496);
    EXPECT_EQ(m.control.pos, 560);
    EXPECT_EQ(m.end.pos, 624);
    EXPECT_EQ(m.start.gain, c.sideGain) << c.y;
    EXPECT_EQ(m.end.gain, c.sideGain) << c.y;
    EXPECT_EQ(m.control.gain, c.controlGain) << c.y;
    // A new mod comes in selected, with the default speed.
    EXPECT_EQ(m.selected, 1);
    EXPECT_EQ(m.speed, 0.5);
  }
}

// Only the point beyond the edge moves: a press at sample 20 clamps the start from −44 to 0 while
// the end stays at 84, and one at 1110 clamps the end from 1174 to 1120 while the start stays at
// 1046.
TEST(KelvorModsPointer, AddClampsToTheWindowEdges) {
  PointerWindow w;
  KelvorMods list;
  ASSERT_TRUE(list.AddMod(w.window, 30, 218));
  EXPECT_EQ(list.ModAt(0).start.pos, 0);
  EXPECT_EQ(list.ModAt(0).end.pos, 84);
  ASSERT_TRUE(list.AddMod(w.window, 575, 218));
  EXPECT_EQ(list.ModAt(1).start.pos, 1046);
  EXPECT_EQ(list.ModAt(1).end.pos, 1120);
}

TEST(KelvorModsPointer, AddIsRefusedOnOrNextToAMod) {
  struct Case {
    int neighbourEnd, pressSample;
    bool added;
  };
  // A press needs at least two samples after a neighbour's end: ends at 999 or 1000 against a
  // press at 1000 are refused, 998 is accepted.
  const Case cases[] = {
      {999, 1000, false},  // one past the end
      {1000, 1000, false}, // on the end
      {998, 1000, true},   // two past
  };
  for (const Case& c : cases) {
    PointerWindow w;
    KelvorMods list;
    list.AppendMod(MakeMod({900, 950, c.neighbourEnd, 0.1, 0.1, 0.1}));
    EXPECT_EQ(list.AddMod(w.window, PointerWindow::X(c.pressSample), 218), c.added) << c.neighbourEnd;
  }
  PointerWindow w;
  KelvorMods list;
  // The same holds before a start: a press at 500 against a start at 501 is refused, 498 is
  // accepted.
  list.AppendMod(MakeMod({501, 550, 600, 0.1, 0.1, 0.1}));
  EXPECT_FALSE(list.AddMod(w.window, PointerWindow::X(500), 218)) << "one before a start";
  EXPECT_TRUE(list.AddMod(w.window, PointerWindow::X(498), 218));
}

// In a gap narrower than a new mod, the mod spans it exactly, from the left neighbour's end to the
// right one's start, with its control at the press. It takes speed, knee and mix from the left
// neighbour, but not its bypass and mute flags.
TEST(KelvorModsPointer, AddInANarrowGapFitsBetweenTheNeighbours) {
  PointerWindow w;
  KelvorMods list;
  list.AppendMod(MakeMod({0, 100, 200, 0.1, 0.1, 0.1, 0.1, 0.2, 0.3, true, true}));
  list.AppendMod(MakeMod({260, 300, 400, 0.1, 0.1, 0.1}));
  ASSERT_TRUE(list.AddMod(w.window, PointerWindow::X(230), 218));
  ASSERT_EQ(Starts(list), (std::vector<int>{0, 200, 260}));
  const ModPoints& m = list.ModAt(1);
  EXPECT_EQ(m.end.pos, 260);
  EXPECT_EQ(m.control.pos, 230);
  EXPECT_EQ(m.speed, 0.1);
  EXPECT_EQ(m.knee, 0.2);
  EXPECT_EQ(m.mix, 0.3);
  EXPECT_EQ(m.bypass, 0);
  EXPECT_EQ(m.mute, 0);
}

// The ride comes from the nearest mod left of the press, even one set to RideOptions::Off; with
// none on the left, even if one lies to the right, it is RideOptions::Defaults().
TEST(KelvorModsPointer, NewModTakesTheRideOfTheModToItsLeftElseTheDefaults) {
  const RideOptions custom{6.0, 12.0, -50.0};
  struct Case {
    const char* name;
    std::vector<std::pair<int, RideOptions>> neighbours;  // start, ride; each 100 samples long
    int pressSample;
    RideOptions expected;
  };
  const Case cases[] = {
      {"empty list", {}, 500, RideOptions::Defaults()},
      {"left neighbour", {{0, custom}}, 500, custom},
      {"left neighbour of an earlier version (off)", {{0, RideOptions::Off()}}, 500, RideOptions::Off()},
      {"nearest of two on the left", {{0, RideOptions::Off()}, {200, custom}}, 500, custom},
      {"only a neighbour on the right", {{800, custom}}, 500, RideOptions::Defaults()},
  };
  for (const Case& c : cases) {
    PointerWindow w;
    KelvorMods list;
    for (const auto& [start, ride] : c.neighbours) {
      ModPoints m = MakeMod({start, start + 50, start + 100, 0.1, 0.1, 0.1});
      m.SetRide(ride);
      list.AppendMod(m);
    }
    ASSERT_TRUE(list.AddMod(w.window, PointerWindow::X(c.pressSample), 218)) << c.name;
    // The press at 500 starts the new mod at 436, the only start from 400 up to 800 here, so the
    // first start of at least 400 finds it.
    int added = 0;
    while (list.ModAt(added).start.pos < 400) ++added;
    EXPECT_EQ(list.ModAt(added).GetRide(), c.expected) << c.name;
  }
}

TEST(KelvorModsPointer, PressSelectsDeselectsOrAdds) {
  struct Case {
    const char* name;
    bool hoverSecond, selectedBefore;
    bool result;
    int count;
    std::vector<int> selected;
  };
  // A press with a hot mod selects it and returns true; with none hot, an existing selection is
  // cleared and false returned; with nothing selected either, a mod is added at the press and
  // selected.
  const Case cases[] = {
      {"press on a hot mod selects it", true, false, true, 2, {0, 1}},
      {"press elsewhere deselects", false, true, false, 2, {0, 0}},
      {"press elsewhere with nothing selected adds", false, false, true, 3, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    PointerWindow w;
    KelvorMods list;
    ModPoints a = MakeMod({0, 50, 100, 0.1, 0.1, 0.1});
    a.selected = c.selectedBefore;
    ModPoints b = MakeMod({200, 250, 300, 0.1, 0.1, 0.1});
    b.control.hover = c.hoverSecond;
    list.AppendMod(a);
    list.AppendMod(b);
    EXPECT_EQ(list.OnMouseDown(w.window, PointerWindow::X(700), 218, kNoMod, false), c.result) << c.name;
    EXPECT_EQ(list.Count(), c.count) << c.name;
    EXPECT_EQ(SelectedFlags(list), c.selected) << c.name;
  }
  PointerWindow w;
  KelvorMods list;
  // Pressing below the centre line, y 240 under 228, with the lower flag adds a mod and records
  // the lower side for the drag.
  EXPECT_TRUE(list.OnMouseDown(w.window, 300, 240, kNoMod, true));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(list.DragLower());
}

// With a mod copied, a press pastes instead of adding. The copy goes at the press when the gap
// there has room for it, otherwise at the start of the first later gap longer than it. Pressing
// inside A, 200 long, skips 300…350 (only 50) and lands at 450. For B, 100 long, pressed at 0, the
// 100 samples before A are not longer than B, so it also lands at 450.
TEST(KelvorModsPointer, PastePlacement) {
  struct Case {
    const char* name;
    int copied, pressSample;
    std::vector<int> starts;
    int pastedIndex;
  };
  // A 100…300, B 350…450, C 700…800; A is 200 samples long.
  const Case cases[] = {
      {"press inside the copied mod: first gap longer than it", 0, 200, {100, 350, 450, 700}, 2},
      {"press in a wide gap", 1, 500, {100, 350, 500, 700}, 2},
      {"press past every mod", 0, 900, {100, 350, 700, 900}, 3},
      {"gaps before the press point too short", 1, 0, {100, 350, 450, 700}, 2},
  };
  for (const Case& c : cases) {
    PointerWindow w;
    KelvorMods list;
    Fill(list, {{100, 200, 300, 0.1, 0.2, 0.1, 0.9, 0.8, 0.7, false, false, true}});
    ModPoints b = MakeMod({350, 400, 450, 0.1, 0.2, 0.1});
    b.SetRide({3.0, 9.0, -40.0});
    list.AppendMod(b);
    Fill(list, {{700, 750, 800, 0.1, 0.2, 0.1}});
    list.SelectNextMod();
    list.SelectPrevMod();  // A selected
    const int srcIndex = c.copied;
    // For B, one more step moves the selection from A to B before copying.
    if (srcIndex == 1) list.SelectNextMod();
    ASSERT_TRUE(list.CopySelectedMod());
    const ModPoints src = list.ModAt(srcIndex);
    EXPECT_TRUE(list.OnMouseDown(w.window, PointerWindow::X(c.pressSample), 218, kNoMod, false)) << c.name;
    EXPECT_EQ(Starts(list), c.starts) << c.name;
    // A paste uses up the copy mark, and only the pasted record is selected afterwards.
    EXPECT_EQ(list.CopiedMod(), -1);
    std::vector<int> selected(4, 0);
    selected[static_cast<size_t>(c.pastedIndex)] = 1;
    EXPECT_EQ(SelectedFlags(list), selected) << c.name;
    const ModPoints& pasted = list.ModAt(c.pastedIndex);
    // The copy moves as one piece: all three points shift by the same amount as its start.
    const int shift = pasted.start.pos - src.start.pos;
    EXPECT_EQ(pasted.control.pos, src.control.pos + shift);
    EXPECT_EQ(pasted.end.pos, src.end.pos + shift);
    EXPECT_EQ(pasted.mix, src.mix);
    EXPECT_EQ(pasted.GetRide(), src.GetRide()) << c.name;  // the copy keeps its source's ride, not a neighbour's
  }
}

// Mods whose points are out of order (earlier writers' states) give add and paste neighbours whose
// end lies before their start; the list still comes out sorted by start.
TEST(KelvorModsPointer, AddAndPasteBesideOutOfOrderModsKeepTheListSorted) {
  {
    PointerWindow w;
    KelvorMods list;
    // One mod whose start 560 lies after its end 500; the new mod's start comes out at 500, listed
    // ahead of it.
    Fill(list, {{560, 540, 500, 0.1, 0.2, 0.1}});
    ASSERT_TRUE(list.AddMod(w.window, PointerWindow::X(560), 218));
    EXPECT_EQ(Starts(list), (std::vector<int>{500, 560}));
  }
  {
    PointerWindow w;
    KelvorMods list;
    // The third mod, 10 samples long, is the selected one that gets copied; pasting at 94 puts it
    // ahead of the mod starting at 100, at index 0, and the selection moves to it.
    Fill(list, {{100, 90, 60, 0.1, 0.2, 0.1},
                {200, 250, 300, 0.1, 0.2, 0.1},
                {1000, 1005, 1010, 0.1, 0.2, 0.1, 0.5, 1.0, 0.5, false, false, true}});
    ASSERT_TRUE(list.CopySelectedMod());
    ASSERT_TRUE(list.OnMouseDown(w.window, PointerWindow::X(94), 218, kNoMod, false));
    EXPECT_EQ(Starts(list), (std::vector<int>{94, 100, 200, 1000}));
    EXPECT_EQ(SelectedFlags(list), (std::vector<int>{1, 0, 0, 0}));
  }
}

// A paste made by pressing on the hot source mod: the copy starts with no hover flags, so the drag
// that follows the press moves the source alone. A loop copy of a hot mod is not hot either.
TEST(KelvorModsPointer, CopiesStartWithoutHoverFlags) {
  PointerWindow w;
  KelvorMods list;
  ModPoints a = MakeMod({100, 150, 200, 0.2, 0.2, 0.2, 0.5, 1.0, 0.5, false, false, true});
  a.start.hover = a.control.hover = a.end.hover = 1;  // the pointer is over its body
  list.AppendMod(a);
  ASSERT_TRUE(list.CopySelectedMod());
  // Pressing on the hot source with the copy armed pastes, here at index 1, rather than selecting.
  ASSERT_TRUE(list.OnMouseDown(w.window, PointerWindow::X(150), 218, kNoMod, false));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(Hovers(list, 0), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(Hovers(list, 1), (std::vector<int>{0, 0, 0}));
  const ModPoints copy = list.ModAt(1);
  // A 5-pixel drag is 10 samples: the hot source's start goes from 100 to 90, while the copy stays
  // byte-for-byte as it was.
  EXPECT_TRUE(list.OnMouseDrag(w.window, PointerWindow::X(150) - 5, 218, -5, 0, kNoMod));
  EXPECT_EQ(list.ModAt(0).start.pos, 90);
  EXPECT_EQ(list.ModAt(1).ToBytes(), copy.ToBytes());

  // The region copy of the still-hot source, at index 2, also comes in without hover flags.
  ASSERT_TRUE(list.CopyRegion(0, 400));
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(Hovers(list, 2), (std::vector<int>{0, 0, 0}));
}

TEST(KelvorModsPointer, DeletingTheCopiedModDisarmsThePaste) {
  // The press after the delete adds a fresh mod; it does not paste the mod now at the old index.
  PointerWindow w;
  KelvorMods list;
  Fill(list, {{350, 400, 450, 0.1, 0.2, 0.1, 0.5, 1, 0.5, false, false, true}, {500, 550, 700, 0.1, 0.2, 0.1}});
  ASSERT_TRUE(list.CopySelectedMod());
  ASSERT_TRUE(list.DeleteSelectedMod());
  EXPECT_EQ(list.CopiedMod(), -1);
  // Press at sample 900, past the remaining mod, which ends at 700.
  EXPECT_TRUE(list.OnMouseDown(w.window, PointerWindow::X(900), 218, kNoMod, false));
  ASSERT_EQ(list.Count(), 2);
  const ModPoints& added = list.ModAt(1);
  EXPECT_EQ(added.end.pos - added.start.pos, 128) << "a new mod, 64 pixels wide";
  EXPECT_EQ(list.CopiedMod(), -1);
}

// A handle hovers within 6 pixels to either side and from 6 above to 6 below its lower row, but
// only up to 5 below its upper row. The body, from start x to end x, hovers all three points
// within 12 rows beyond either handle row, but not midway between the halves or past the end. The
// result is true exactly when some flag is set.
TEST(KelvorModsPointer, HoverTolerances) {
  struct Case {
    int x, y;
    std::vector<int> hover;
    bool result;
  };
  // Points at x 100, 140, 180; lower handles at y 300, upper at y 200.
  const Case cases[] = {
      {94, 294, {1, 0, 0}, true},   // 6 left of start, 6 above its lower handle
      {106, 306, {1, 0, 0}, true},
      {93, 300, {0, 0, 0}, false},  // 7 to the side
      {100, 313, {0, 0, 0}, false}, // 13 below the lower handle: not even the body
      {94, 205, {1, 0, 0}, true},   // 5 from the upper handle
      {94, 206, {0, 0, 0}, false},  // 6 from the upper handle
      {140, 195, {0, 1, 0}, true},
      {120, 312, {1, 1, 1}, true},  // between the handles, 12 below the lower ones: the body
      {120, 313, {0, 0, 0}, false},
      {120, 188, {1, 1, 1}, true},  // 12 above the upper ones
      {120, 250, {0, 0, 0}, false}, // between the halves, beyond 12 of both
      {181, 300, {0, 0, 1}, true},
      {187, 300, {0, 0, 0}, false}, // past the end: no body either
  };
  for (const Case& c : cases) {
    KelvorMods list;
    list.AppendMod(WithPixels(MakeMod({0, 50, 100, 0.1, 0.1, 0.1}), 100, 140, 180, 300, 200));
    EXPECT_EQ(list.OnMouseOver(c.x, c.y, kNoMod), c.result) << c.x << "," << c.y;
    EXPECT_EQ(Hovers(list, 0), c.hover) << c.x << "," << c.y;
  }
}

// A handle whose shown flag is clear cannot hover, so (100, 300) falls to the body test. A record
// with visible 0 is skipped entirely, although it lies at the same pixels, and its stale end flag
// stays as it was.
TEST(KelvorModsPointer, HoverSkipsHandlesNotShownAndHiddenMods) {
  KelvorMods list;
  ModPoints m = WithPixels(MakeMod({0, 50, 100, 0.1, 0.1, 0.1}), 100, 140, 180, 300, 200);
  m.start.lowerShown = 0;
  list.AppendMod(m);
  ModPoints hidden = WithPixels(MakeMod({200, 250, 300, 0.1, 0.1, 0.1}), 100, 140, 180, 300, 200);
  hidden.visible = 0;
  hidden.end.hover = 1;
  list.AppendMod(hidden);
  EXPECT_TRUE(list.OnMouseOver(100, 300, kNoMod));  // only the body hovers now
  EXPECT_EQ(Hovers(list, 0), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(Hovers(list, 1), (std::vector<int>{0, 0, 1}));  // hidden: untouched
}

// An end and the next mod's start at one position, both hot, move together: 5 pixels is 10
// samples, 500 to 510. The 200-pixel drag would add 400 samples but stops at 699, one before B's
// control at 700.
TEST(KelvorModsPointer, DragMovesSharedBoundaryTogether) {
  PointerWindow w;
  KelvorMods list;
  ModPoints a = MakeMod({100, 300, 500, 0.2, 0.2, 0.2});
  ModPoints b = MakeMod({500, 700, 900, 0.2, 0.2, 0.2});
  a.end.hover = 1;
  b.start.hover = 1;
  list.AppendMod(a);
  list.AppendMod(b);
  EXPECT_TRUE(list.OnMouseDrag(w.window, 300, 200, 5, 0, kNoMod));
  EXPECT_EQ(list.ModAt(0).end.pos, 510);
  EXPECT_EQ(list.ModAt(1).start.pos, 510);
  // A long drag stops both one sample before B's control point.
  EXPECT_TRUE(list.OnMouseDrag(w.window, 500, 200, 200, 0, kNoMod));
  EXPECT_EQ(list.ModAt(0).end.pos, 699);
  EXPECT_EQ(list.ModAt(1).start.pos, 699);
}

TEST(KelvorModsPointer, DragBounds) {
  struct Case {
    const char* name;
    ModSpec mod;
    std::vector<int> hover;
    int dx, dy;
    IMouseMod modifiers;
    bool lower;
    int startPos, controlPos, endPos;
    double controlGain;
  };
  // A drag moves hot points by 2 samples per pixel of dx and changes a hot control's gain by 4/512
  // per row of dy. A lone start or end may reach its control, but a control stays one sample
  // inside its ends. Points dragged together keep their spacing and stop as a group, so 125 pixels
  // become a 99-sample shift. Gain stays between 0 and 0.99, and the shift and control rows each
  // keep one kind of change back. A whole hot mod is pulled into the view even without movement.
  const Case cases[] = {
      {"start stops at its control", {100, 200, 300, .2, .2, .2}, {1, 0, 0}, 100, 0, {}, false, 200, 200, 300, .2},
      {"end stops at its control", {100, 200, 300, .2, .2, .2}, {0, 0, 1}, -100, 0, {}, false, 100, 200, 200, .2},
      {"control keeps a sample from the start", {100, 200, 300, .2, .2, .2}, {0, 1, 0}, -100, 0, {}, false, 100,
       101, 300, .2},
      {"control keeps a sample from the end", {100, 200, 300, .2, .2, .2}, {0, 1, 0}, 100, 0, {}, false, 100, 299,
       300, .2},
      {"gain stops at 99 % of the top", {100, 200, 300, .2, .2, .2}, {0, 1, 0}, 0, -200, {}, false, 100, 200, 300,
       .99},
      {"gain stops at zero", {100, 200, 300, .2, .2, .2}, {0, 1, 0}, 0, 200, {}, false, 100, 200, 300, 0.0},
      {"below the centre, down raises the gain", {100, 200, 300, .2, .2, .2}, {0, 1, 0}, 0, 8, {}, true, 100, 200,
       300, .2 + 32.0 / 512},
      {"shift keeps gains", {100, 200, 300, .2, .2, .2}, {0, 1, 0}, 10, -8, IMouseMod(true, false, true), false,
       100, 220, 300, .2},
      {"control keeps positions", {100, 200, 300, .2, .2, .2}, {0, 1, 0}, 10, -8,
       IMouseMod(true, false, false, true), false, 100, 200, 300, .2 + 32.0 / 512},
      {"start and control stop before the end", {100, 200, 300, .2, .2, .2}, {1, 1, 0}, 125, 0, {}, false, 199,
       299, 300, .2},
      {"control and end stop after the start", {100, 200, 300, .2, .2, .2}, {0, 1, 1}, -125, 0, {}, false, 100,
       101, 201, .2},
      {"whole mod past the right edge moves back in", {1000, 1100, 1200, .2, .2, .2}, {1, 1, 1}, 0, 0, {}, false,
       919, 1019, 1119, .2},
      {"whole mod left of the view moves in", {-50, 20, 60, .2, .2, .2}, {1, 1, 1}, 0, 0, {}, false, 0, 70, 110,
       .2},
  };
  for (const Case& c : cases) {
    PointerWindow w;
    KelvorMods list;
    ModPoints m = MakeMod(c.mod);
    m.start.hover = static_cast<uint8_t>(c.hover[0]);
    m.control.hover = static_cast<uint8_t>(c.hover[1]);
    m.end.hover = static_cast<uint8_t>(c.hover[2]);
    list.AppendMod(m);
    // The press only records the side; nothing is hot-tested here since the flags are preset.
    list.OnMouseDown(w.window, 0, 0, kNoMod, c.lower);
    // Only the deltas and modifiers matter here; the pointer position passed is not one of the
    // mod's pixels.
    EXPECT_TRUE(list.OnMouseDrag(w.window, 300, 150, c.dx, c.dy, c.modifiers)) << c.name;
    const ModPoints& r = list.ModAt(0);
    EXPECT_EQ(r.start.pos, c.startPos) << c.name;
    EXPECT_EQ(r.control.pos, c.controlPos) << c.name;
    EXPECT_EQ(r.end.pos, c.endPos) << c.name;
    EXPECT_NEAR(r.control.gain, c.controlGain, 1e-12) << c.name;
  }
}

// With control held, which keeps positions in DragBounds, an end lying on the next mod's start
// still steps one sample left, to 499, and stays there on a second drag; the next start does not
// move.
TEST(KelvorModsPointer, EndOnTheNextStartStepsLeftOnceWithControlHeld) {
  PointerWindow w;
  KelvorMods list;
  ModPoints a = MakeMod({100, 300, 500, 0.2, 0.2, 0.2});
  a.end.hover = 1;
  list.AppendMod(a);
  list.AppendMod(MakeMod({500, 700, 900, 0.2, 0.2, 0.2}));
  const IMouseMod control(true, false, false, true);
  EXPECT_TRUE(list.OnMouseDrag(w.window, 300, 200, 7, 3, control));
  EXPECT_EQ(list.ModAt(0).end.pos, 499);
  EXPECT_TRUE(list.OnMouseDrag(w.window, 300, 200, 7, 3, control));
  EXPECT_EQ(list.ModAt(0).end.pos, 499);
  EXPECT_EQ(list.ModAt(1).start.pos, 500);
}

// With no hot point the drag returns false, and the record compares equal to its copy from before.
TEST(KelvorModsPointer, DragWithoutHotModsChangesNothing) {
  PointerWindow w;
  KelvorMods list;
  list.AppendMod(MakeMod({100, 300, 500, 0.2, 0.2, 0.2}));
  const ModPoints before = list.ModAt(0);
  EXPECT_FALSE(list.OnMouseDrag(w.window, 300, 200, 7, 3, kNoMod));
  EXPECT_EQ(list.ModAt(0), before);
}
