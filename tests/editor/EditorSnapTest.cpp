// Snapping to the host's beats through the editor on a real plug-in: new mods and dragged points land
// on the grid's lines at the subdivision the zoom allows, Alt suspends it, without a tempo nothing
// snaps, and the setting is the user's preference.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "EditorFixture.h"
#include "framework/Preferences.h"

namespace editortest {
namespace {

constexpr float kAbove = 150.f;  // above the main view's centre line (196)

// One block of the host's transport at 1 s, where the host counts beat 2.25 of a bar that began at
// beat 0: its bars start 2.25 quarters before sample 44100.
void Transport(EditorHarness& h, double tempo, bool withTempo = true) {
  testhost::AudioBuffers buffers(2, 2, 256);
  testhost::TransportBuilder transport;
  transport.Seconds(1.0).Beats(2.25).BarStart(0.0).Playing();
  if (withTempo) transport.Tempo(tempo);
  testhost::ProcessCall call(256, &buffers, transport.Ptr(), nullptr);
  h.record->process(h.record, &call.Get());
}

void Press(EditorHarness& h, float x, float y = kAbove, IMouseMod mod = IMouseMod(true)) {
  h.Over(x, y, mod);
  h.Down(x, y, mod);
  h.Up(x, y, mod);
}

bool OnGrid(const TimeSnap& snap, int pos) { return snap.Snap(pos) == pos; }

struct SnapCase {
  double tempo;
  bool zoomedOut;  // the whole 30 s overview instead of the first 5 s
  double quarters;  // the subdivision expected at that zoom
  const char* name;
};

// Snapping on, after one block of the case's tempo, at the case's zoom.
void SnapAt(EditorHarness& h, const SnapCase& c) {
  ASSERT_TRUE(h.Start());
  h.view->FollowHost(false);
  Transport(h, c.tempo);
  h.view->SetSnap(true);
  if (c.zoomedOut) h.Wheel(300.f, kAbove, -400.f);
}

class EditorSnap : public ::testing::TestWithParam<SnapCase> {};

TEST_P(EditorSnap, NewModsAndDraggedPointsLandOnTheGrid) {
  const SnapCase c = GetParam();
  ScopedConfigHome home;
  EditorHarness h;
  SnapAt(h, c);
  const TimeSnap snap = h.view->CurrentSnap();
  ASSERT_TRUE(snap.Active());
  const double quarter = 44100.0 * 60.0 / c.tempo;
  EXPECT_DOUBLE_EQ(snap.grid.barOrigin, 44100.0 - 2.25 * quarter);
  EXPECT_DOUBLE_EQ(snap.step, c.quarters * quarter);
  EXPECT_STREQ(snap.grid.StepName(snap.step), c.name);

  Press(h, 300.f);
  ModPoints m = h.SavedMods().at(0);
  EXPECT_TRUE(OnGrid(snap, m.start.pos)) << m.start.pos;
  EXPECT_TRUE(OnGrid(snap, m.end.pos)) << m.end.pos;
  EXPECT_LT(m.start.pos, m.end.pos);
  EXPECT_LE(m.start.pos, m.control.pos);
  EXPECT_LE(m.control.pos, m.end.pos);

  // Dragging the end handle 37 units to the right lands it on a line...
  h.g->RunFrame();
  const ModPoints& drawn = h.view->Mods().ModAt(0);
  const float ex = static_cast<float>(drawn.end.x), ey = static_cast<float>(drawn.end.yUpper);
  const int pointerMoved = h.view->MainWindow().GetSample(static_cast<int>(ex) + 37) -
                           h.view->MainWindow().GetSample(static_cast<int>(ex));
  const int end0 = m.end.pos;
  h.Gesture(ex, ey, 1.f, 0.f, 37);
  m = h.SavedMods().at(0);
  // ...the one nearest to where the pointer took it.
  EXPECT_EQ(m.end.pos, snap.Snap(int64_t{end0} + pointerMoved));
  EXPECT_TRUE(OnGrid(snap, m.end.pos)) << m.end.pos;
  const int before = m.end.pos;
  // With Alt held it follows the pointer exactly.
  h.g->RunFrame();
  const ModPoints& again = h.view->Mods().ModAt(0);
  const IMouseMod alt(true, false, false, false, true);
  h.Gesture(static_cast<float>(again.end.x), static_cast<float>(again.end.yUpper), 1.f, 0.f, 37, alt);
  const int moved = h.SavedMods().at(0).end.pos - before;
  const int expected = h.view->MainWindow().GetSample(again.end.x + 37) - h.view->MainWindow().GetSample(again.end.x);
  EXPECT_EQ(moved, expected);
}

TEST_P(EditorSnap, ADragSnapsWhereThePointerWent) {
  const SnapCase c = GetParam();
  ScopedConfigHome home;
  EditorHarness h;
  SnapAt(h, c);
  const TimeSnap snap = h.view->CurrentSnap();
  Press(h, 300.f);
  h.g->RunFrame();
  const ModPoints m0 = h.view->Mods().ModAt(0);
  // The whole mod by its body: its start goes to the line nearest its start plus the pointer's way.
  const float bx = static_cast<float>(m0.control.x), by = static_cast<float>(m0.start.yUpper) - 4.f;
  const int way = h.view->MainWindow().GetSample(static_cast<int>(bx) + 60) -
                  h.view->MainWindow().GetSample(static_cast<int>(bx));
  h.Gesture(bx, by, 2.f, 0.f, 30);
  const ModPoints m1 = h.SavedMods().at(0);
  EXPECT_EQ(m1.start.pos, snap.Snap(int64_t{m0.start.pos} + way));
  EXPECT_EQ(m1.end.pos - m1.start.pos, m0.end.pos - m0.start.pos);  // moved whole
  EXPECT_EQ(h.kelvor->History().UndoSteps(), 2u);
}

INSTANTIATE_TEST_SUITE_P(TwoTemposTwoZooms, EditorSnap,
                         ::testing::Values(SnapCase{120.0, false, 0.25, "1/16"}, SnapCase{120.0, true, 1.0, "beat"},
                                           SnapCase{90.0, false, 0.25, "1/16"}, SnapCase{90.0, true, 1.0, "beat"}),
                         [](const ::testing::TestParamInfo<SnapCase>& info) {
                           return std::to_string(static_cast<int>(info.param.tempo)) + "bpm_" +
                                  (info.param.zoomedOut ? "30s" : "5s");
                         });

TEST(EditorSnapping, WithoutATempoNothingSnaps) {
  ScopedConfigHome home;
  EditorHarness h;
  ASSERT_TRUE(h.Start());
  h.view->FollowHost(false);
  Transport(h, 120.0, false);
  h.view->SetSnap(true);
  EXPECT_FALSE(h.view->CurrentSnap().Active());
  Press(h, 300.f);
  const ModPoints m = h.SavedMods().at(0);
  EXPECT_EQ(m.control.pos, h.view->MainWindow().GetSample(300));
  EXPECT_EQ(m.start.pos, h.view->MainWindow().GetSample(300 - 32));
  EXPECT_EQ(m.end.pos, h.view->MainWindow().GetSample(300 + 32));
}

TEST(EditorSwitches, AKeyTogglesEachAndThePreferenceRemembersIt) {
  struct Case {
    const char* what;
    char key;
    const char* setting;
    bool byDefault;
    bool (KelvorControl::*isOn)() const;
  };
  const Case cases[] = {{"snapping", 'S', prefs::kSnapToBeats, false, &KelvorControl::SnapOn},
                        {"gain line", 'G', prefs::kGainLine, true, &KelvorControl::GainLineShown}};
  for (const Case& c : cases) {
    ScopedConfigHome home;
    const char lower[] = {static_cast<char>(c.key - 'A' + 'a'), 0};
    const char upper[] = {c.key, 0};
    {
      EditorHarness h;
      EXPECT_EQ((h.view->*c.isOn)(), c.byDefault) << c.what;
      const IKeyPress key(lower, c.key);
      EXPECT_TRUE(h.g->OnKeyDown(300.f, kAbove, key)) << c.what;
      EXPECT_TRUE(h.g->OnKeyUp(300.f, kAbove, key)) << c.what;
      EXPECT_EQ((h.view->*c.isOn)(), !c.byDefault) << c.what;
      EXPECT_FALSE(h.g->OnKeyDown(300.f, kAbove, IKeyPress(upper, c.key, true))) << c.what << ": Shift is the host's";
    }
    std::ifstream file(prefs::GetPreferencesDirectory() + "Plimvex-" + c.setting + ".txt");
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(line, c.byDefault ? "off" : "on") << c.what;
    {
      EditorHarness h;  // the next editor starts as the last one was left
      EXPECT_EQ((h.view->*c.isOn)(), !c.byDefault) << c.what;
      EXPECT_TRUE(h.g->OnKeyDown(500.f, 500.f, IKeyPress(lower, c.key))) << c.what << ": over the panel too";
      EXPECT_EQ((h.view->*c.isOn)(), c.byDefault) << c.what;
    }
    bool on = !c.byDefault;
    EXPECT_TRUE(prefs::LoadSwitch("Plimvex", c.setting, on)) << c.what;
    EXPECT_EQ(on, c.byDefault) << c.what;
  }
}

}  // namespace
}  // namespace editortest
