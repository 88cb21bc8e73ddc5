// Every user gesture that changes what the saved state holds tells the host once (clap.state
// mark_dirty), counted by the test host; gestures that change nothing saved tell it nothing.

#include <gtest/gtest.h>

#include <functional>

#include "EditorFixture.h"
#include "editor/ControlPanelConstants.h"

namespace editortest {
namespace {

using namespace dovemarch::panel;

constexpr float kAbove = 150.f;  // above the main view's centre line (196)
constexpr char kMarkDirty[] = "state.mark_dirty";

ModPoints MakeMod(int start, int end, double gain, double speed) {
  ModPoints m;
  m.start.pos = start;
  m.control.pos = (start + end) / 2;
  m.end.pos = end;
  m.start.gain = m.control.gain = m.end.gain = gain;
  m.speed = speed;
  m.selected = 0;
  return m;
}

// Two mods in the plug-in and the view, the first selected through the panel, handles placed by a
// frame; the host's record starts empty.
struct StateHarness : EditorHarness {
  StateHarness() {
    ModPoints a = MakeMod(10000, 30000, 0.5, 0.2);
    a.selected = 1;
    kelvor->GetMods().AppendMod(a);
    kelvor->GetMods().AppendMod(MakeMod(200000, 215000, 0.25, 0.5));
    view->SyncMods(&kelvor->GetMods());
    Click(PREV_R);
    Click(NEXT_R);
    g->RunFrame();
    host.ClearCalls();
  }
  float EmptyX() const { return static_cast<float>(view->MainWindow().GetX(120000)); }
  const ModPoints& ViewMod(int i) const { return view->Mods().ModAt(i); }
  int Marks() const { return host.Count(kMarkDirty); }
};

// What the saved state means: the display settings and each mod's options and points, without
// the selection and the editor's pixel and hover fields.
std::vector<double> SavedMeaning(const StateHarness& h) {
  std::vector<double> out{h.kelvor->GetBright(), static_cast<double>(h.kelvor->GetColorMap())};
  for (const ModPoints& m : h.SavedMods()) {
    out.insert(out.end(), {static_cast<double>(m.bypass), static_cast<double>(m.mute), m.speed, m.knee, m.mix});
    const RideOptions ride = m.GetRide();
    out.insert(out.end(), {ride.maxBoostDb, ride.maxCutDb, ride.floorDb});
    for (const CurvePoint* p : {&m.start, &m.control, &m.end}) out.insert(out.end(), {double(p->pos), p->gain});
  }
  return out;
}

TEST(EditorStateChange, EachSavedEditIsOneMarkAndNothingElseMarks) {
  struct Case {
    const char* what;
    std::function<void(StateHarness&)> gesture;
    int marks;
  };
  const Case cases[] = {
      {"press on empty view with a selection only deselects",
       [](StateHarness& h) {
         h.Over(h.EmptyX(), kAbove);
         h.Down(h.EmptyX(), kAbove);
         h.Up(h.EmptyX(), kAbove);
       },
       0},
      {"second press adds a mod",
       [](StateHarness& h) {
         for (int i = 0; i < 2; ++i) {
           h.Over(h.EmptyX(), kAbove);
           h.Down(h.EmptyX(), kAbove);
           h.Up(h.EmptyX(), kAbove);
         }
       },
       1},
      {"press on a handle only selects",
       [](StateHarness& h) {
         const CurvePoint& p = h.ViewMod(1).control;
         h.Over(static_cast<float>(p.x), static_cast<float>(p.yUpper));
         h.Down(static_cast<float>(p.x), static_cast<float>(p.yUpper));
         h.Up(static_cast<float>(p.x), static_cast<float>(p.yUpper));
       },
       0},
      {"drag of a handle",
       [](StateHarness& h) {
         const CurvePoint& p = h.ViewMod(0).control;
         h.Gesture(static_cast<float>(p.x), static_cast<float>(p.yUpper), 2.f, -2.f, 6);
       },
       1},
      {"copy arms without a mark, the paste press adds",
       [](StateHarness& h) {
         h.Click(COPY_R);
         EXPECT_EQ(h.Marks(), 0);
         h.Over(h.EmptyX(), kAbove);
         h.Down(h.EmptyX(), kAbove);
         h.Up(h.EmptyX(), kAbove);
       },
       1},
      {"delete", [](StateHarness& h) { h.Click(DELETE_R); }, 1},
      {"mute", [](StateHarness& h) { h.Click(MUTE_R); }, 1},
      {"bypass", [](StateHarness& h) { h.Click(BYPASS_R); }, 1},
      {"knob drag",
       [](StateHarness& h) {
         h.Down(SPEED_R.CenterX(), SPEED_R.CenterY());
         for (int i = 1; i <= 8; ++i) h.Drag(SPEED_R.CenterX(), SPEED_R.CenterY() - static_cast<float>(i), 0.f, -1.f);
         h.Up(SPEED_R.CenterX(), SPEED_R.CenterY() - 8.f);
       },
       1},
      {"knob wheel step", [](StateHarness& h) { h.Wheel(MIX_R.CenterX(), MIX_R.CenterY(), 1.f); }, 1},
      {"knob double click away from the default",
       [](StateHarness& h) { h.DblClick(SPEED_R.CenterX(), SPEED_R.CenterY()); }, 1},
      {"knob double click on the default already set",
       [](StateHarness& h) { h.DblClick(KNEE_R.CenterX(), KNEE_R.CenterY()); }, 0},
      {"ride knob drag",
       [](StateHarness& h) {
         h.Down(BOOST_R.CenterX(), BOOST_R.CenterY());
         for (int i = 1; i <= 8; ++i) h.Drag(BOOST_R.CenterX(), BOOST_R.CenterY() + static_cast<float>(i), 0.f, 1.f);
         h.Up(BOOST_R.CenterX(), BOOST_R.CenterY() + 8.f);
       },
       1},
      {"ride knob wheel step", [](StateHarness& h) { h.Wheel(FLOOR_R.CenterX(), FLOOR_R.CenterY(), 1.f); }, 1},
      {"ride knob double click, then again on the default it set",
       [](StateHarness& h) {
         h.DblClick(CUT_R.CenterX(), CUT_R.CenterY());
         h.DblClick(CUT_R.CenterX(), CUT_R.CenterY());
       },
       1},
      {"ride knob wheel at its end",  // the mod's boost is off, the knob's top end
       [](StateHarness& h) { h.Wheel(BOOST_R.CenterX(), BOOST_R.CenterY(), 1.f); }, 0},
      {"arrows", [](StateHarness& h) { h.Click(NEXT_R); h.Click(PREV_R); }, 0},
      {"loop copy",
       [](StateHarness& h) {
         const auto block = Block(512, 100);  // a loop detected over [177950, 398450)
         h.view->FileSamples(block.data(), 512, 400000, 22050.0);
         h.view->FileSamples(block.data(), 512, 176912, 22050.0);
         h.Click(IRECT(400.f, 458.f, 405.f, 466.f));
       },
       1},
      {"follow toggle", [](StateHarness& h) { h.Click(FOLLOW_HOST_R); }, 0},
      {"colour map press and wheel",
       [](StateHarness& h) {
         h.Click(COLORMAP_R);
         h.Wheel(COLORMAP_R.CenterX(), COLORMAP_R.CenterY(), 1.f);
       },
       2},
      {"pan and zoom", [](StateHarness& h) {
         h.Gesture(300.f, 30.f, 5.f, 0.f, 4);
         h.Wheel(300.f, kAbove, 1.f);
       }, 0},
  };
  for (const Case& c : cases) {
    StateHarness h;
    const std::vector<double> before = SavedMeaning(h);
    c.gesture(h);
    h.g->RunFrame();
    EXPECT_EQ(h.Marks(), c.marks) << c.what;
    // Every mark stands for a real change of what the state means, and every such change was marked.
    EXPECT_EQ(SavedMeaning(h) != before, c.marks > 0) << c.what;
    // Marks come on the main thread, and nothing is said through parameter gestures.
    for (const auto& call : h.host.Calls(kMarkDirty)) EXPECT_EQ(call.thread, std::this_thread::get_id()) << c.what;
    EXPECT_EQ(h.host.Count("params.request_flush"), 0) << c.what;
    EXPECT_FALSE(h.host.CallbackRequested()) << c.what;
  }
}

TEST(EditorStateChange, DragsAreReportedOnceAtTheirEnd) {
  // A mod drag and a knob drag each mark once, at the release; a release that never comes (after a
  // double click) is made up for by the next press.
  StateHarness h;
  const CurvePoint p = h.ViewMod(0).control;
  const float x = static_cast<float>(p.x), y = static_cast<float>(p.yUpper);
  h.Over(x, y);
  h.Down(x, y);
  for (int i = 1; i <= 10; ++i) h.Drag(x + 2.f * static_cast<float>(i), y, 2.f, 0.f);
  EXPECT_EQ(h.Marks(), 0);
  EXPECT_NE(h.SavedMods().at(0).control.pos, p.pos);  // the audio side follows every step
  h.Up(x + 20.f, y);
  EXPECT_EQ(h.Marks(), 1);

  h.Down(SPEED_R.CenterX(), SPEED_R.CenterY());
  for (int i = 1; i <= 5; ++i) h.Drag(SPEED_R.CenterX(), SPEED_R.CenterY() - static_cast<float>(i), 0.f, -1.f);
  EXPECT_EQ(h.Marks(), 1);
  h.Up(SPEED_R.CenterX(), SPEED_R.CenterY() - 5.f);
  EXPECT_EQ(h.Marks(), 2);

  // A knob drag whose release is lost: the next press, anywhere, closes that gesture.
  h.Down(KNEE_R.CenterX(), KNEE_R.CenterY());
  for (int i = 1; i <= 5; ++i) h.Drag(KNEE_R.CenterX(), KNEE_R.CenterY() + static_cast<float>(i), 0.f, 1.f);
  EXPECT_EQ(h.Marks(), 2);
  h.Over(h.EmptyX(), kAbove);
  h.Down(h.EmptyX(), kAbove);
  EXPECT_EQ(h.Marks(), 3);
  h.Up(h.EmptyX(), kAbove);
  EXPECT_EQ(h.Marks(), 3);
}

TEST(EditorStateChange, ResetClearingMarksOnlyWhenModsWereCleared) {
  for (const bool withMods : {true, false}) {
    EditorHarness h;
    int64_t now = 100;
    h.panel->SetClock([&now] { return now; });
    if (withMods) {
      h.kelvor->GetMods().AppendMod(MakeMod(10000, 30000, 0.5, 0.5));
      h.view->SyncMods(&h.kelvor->GetMods());
    }
    h.view->FileSamples(Block(4096, 300).data(), 4096, 50000, 22050.0);
    h.panel->Reset(true);
    h.g->RunFrame();
    EXPECT_EQ(h.host.Count(kMarkDirty), 0);
    now = 105;
    h.g->RunFrame();
    EXPECT_EQ(h.SavedModCount(), 0);
    EXPECT_EQ(h.host.Count(kMarkDirty), withMods ? 1 : 0) << withMods;
  }
}

TEST(EditorStateChange, AHostWithoutStateGetsTheGesturePairOnReset) {
  // Earlier versions told every host through a gesture on parameter 0; a host without clap.state
  // still hears that, once per edit.
  testhost::HostFeatures features;
  features.state = false;
  EditorHarness h(true, features);
  h.host.ClearCalls();
  for (int i = 0; i < 2; ++i) {
    h.Over(300.f, kAbove);
    h.Down(300.f, kAbove);
    h.Up(300.f, kAbove);
  }
  ASSERT_EQ(h.SavedModCount(), 1);
  EXPECT_EQ(h.host.Count(kMarkDirty), 0);
  h.host.RunMainThreadCallback();
  EXPECT_GE(h.host.Count("params.request_flush"), 1);
  const auto* params = static_cast<const clap_plugin_params_t*>(h.record->get_extension(h.record, CLAP_EXT_PARAMS));
  testhost::OutputEvents out;
  params->flush(h.record, nullptr, out.List());
  ASSERT_EQ(out.Size(), 2u);
  EXPECT_EQ(out.Header(0)->type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(out.Header(1)->type, CLAP_EVENT_PARAM_GESTURE_END);
  EXPECT_EQ(out.As<clap_event_param_gesture_t>(0)->param_id, 0u);
}

}  // namespace
}  // namespace editortest
