// The editor's construction: the controls in drawing order and connected, the plug-in's state shown,
// the standard controls reaching the view and panel through the parameters, and the factory's scale.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "EditorFixture.h"
#include "editor/IRasterScaleCornerDragControl.h"
#include "framework/Preferences.h"
#include "graphics/IControls.h"

namespace editortest {
namespace {

// Controls in drawing order: background, knob on parameter 1, switch on parameter 0, view, panel,
// version text, link, and scale corner.
TEST(KelvorLayout, ControlsInDrawingOrderAndConnected) {
  EditorHarness h;
  ASSERT_EQ(h.g->NControls(), 8);
  // The background picture covers the whole editor.
  EXPECT_FLOAT_EQ(h.g->GetControl(0)->Rect().R, 640.f);
  EXPECT_FLOAT_EQ(h.g->GetControl(0)->Rect().B, 540.f);
  EXPECT_NE(dynamic_cast<IVKnobControl*>(h.g->GetControl(1)), nullptr);
  EXPECT_NE(dynamic_cast<IBSwitchControl*>(h.g->GetControl(2)), nullptr);
  EXPECT_EQ(h.g->GetControl(3), h.view);
  EXPECT_EQ(h.g->GetControl(4), h.panel);
  auto* version = dynamic_cast<ITextControl*>(h.g->GetControl(5));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->GetStr(), "4.1.0");
  EXPECT_NE(dynamic_cast<IURLControl*>(h.g->GetControl(6)), nullptr);
  auto* corner = dynamic_cast<IRasterScaleCornerDragControl*>(h.g->GetControl(7));
  ASSERT_NE(corner, nullptr);
  // The corner is topmost: it gets the pointer in the bottom-right corner.
  EXPECT_EQ(h.g->GetMouseControl(636.f, 536.f, false), corner);
  EXPECT_EQ(h.g->GetControl(1)->GetParamIdx(), 1);
  EXPECT_EQ(h.g->GetControl(2)->GetParamIdx(), 0);
  // Hover modes in the view depend on mouse-over being enabled.
  EXPECT_TRUE(h.g->MouseOverEnabled());
  EXPECT_TRUE(h.panel->HostFollow());
}

// The mods and parameters are set before LayoutKelvorEditor runs, so the view must pick them up as
// it is built. Parameter 1 is the brightness and parameter 2 the colour map.
TEST(KelvorLayout, TheViewShowsThePluginsModsAndDisplaySettings) {
  EditorHarness pre(false);
  ModPoints m;
  m.start.pos = 1000;
  m.control.pos = 2000;
  m.end.pos = 3000;
  pre.kelvor->GetMods().AppendMod(m);
  pre.kelvor->GetParam(1)->SetValue(2.5);
  pre.kelvor->GetParam(2)->SetValue(1.0);
  LayoutKelvorEditor(*pre.g, *pre.kelvor);
  KelvorControl* view = pre.kelvor->GetEditorView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Mods().Count(), 1);
  EXPECT_DOUBLE_EQ(view->Brightness(), 2.5);
  EXPECT_EQ(view->ColorMap(), 1);
}

// Dragging the knob upward raises parameter 1, and the view's brightness must follow it. The
// switch click sets parameter 0 to at least 0.5, which the panel takes as a pending reset.
TEST(KelvorLayout, KnobAndSwitchReachTheViewAndPanelThroughTheParameters) {
  EditorHarness h;
  const IRECT knob = h.g->GetControl(1)->Rect();
  h.Gesture(knob.CenterX(), knob.CenterY(), 0.f, -5.f, 10);
  EXPECT_GT(h.kelvor->GetBright(), 1.0);
  EXPECT_DOUBLE_EQ(h.view->Brightness(), h.kelvor->GetBright());
  const IRECT sw = h.g->GetControl(2)->Rect();
  h.Click(sw);
  EXPECT_GE(h.kelvor->GetParam(0)->CurrentValue(), 0.5);
  EXPECT_TRUE(h.panel->ResetPending());
}


TEST(KelvorLayout, FactoryOpensAtTheRememberedScaleWithinLimits) {
  ScopedConfigHome config;
  EditorHarness h(false);
  auto g = MakeKelvorGraphics(*h.kelvor);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Width(), 640);
  EXPECT_EQ(g->Height(), 540);
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.f);
  EXPECT_EQ(g->FPS(), 18);
  const struct {
    float stored, expected;
  } cases[] = {{6.f, 4.f}, {0.25f, 0.5f}, {1.5f, 1.5f}};
  for (const auto& c : cases) {
    ASSERT_TRUE(prefs::SaveDisplayScale("Plimvex", c.stored));
    EXPECT_FLOAT_EQ(MakeKelvorGraphics(*h.kelvor)->GetDrawScale(), c.expected) << c.stored;
  }
}

}  // namespace
}  // namespace editortest
