// The control panel's items driven through the graphics context, with their effect checked on the
// plug-in's own mod list and parameters.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "EditorFixture.h"
#include "editor/ControlPanelConstants.h"
#include "graphics/GraphicsTestSupport.h"

namespace editortest {
namespace {

using namespace dovemarch::panel;
using dovemarch::test::PixelAt;

ModPoints MakeMod(int start, int end, double gain, double speed = 0.5, double knee = 1.0, double mix = 0.5) {
  ModPoints m;
  m.start.pos = start;
  m.control.pos = (start + end) / 2;
  m.end.pos = end;
  m.start.gain = m.control.gain = m.end.gain = gain;
  m.speed = speed;
  m.knee = knee;
  m.mix = mix;
  m.selected = 0;
  return m;
}

void Click(EditorHarness& h, const IRECT& r) { h.Click(r); }

const RideOptions kSecondRide{3.0, RideOptions::kInf, -40.0};

// A harness whose plug-in and view hold two mods, the first selected through the panel's arrow.
struct TwoMods : EditorHarness {
  TwoMods() {
    ModPoints a = MakeMod(10000, 30000, 0.5, 0.2, 0.5, 0.5);
    a.selected = 1;
    a.SetRide(RideOptions::Defaults());
    kelvor->GetMods().AppendMod(a);
    ModPoints b = MakeMod(50000, 70000, 0.25);
    b.SetRide(kSecondRide);
    kelvor->GetMods().AppendMod(b);
    view->SyncMods(&kelvor->GetMods());
    this->Click(PREV_R);  // with the first selected, steps to the last ...
    this->Click(NEXT_R);  // ... and back
  }
  const ModPoints& PluginMod(int i) const { return kelvor->GetMods().ModAt(i); }
};

TEST(ControlPanel, WithoutSelectionTheModSectionIgnoresPresses) {
  EditorHarness h;
  EXPECT_FALSE(h.panel->ModSelected());
  h.Down(MUTE_R.CenterX(), MUTE_R.CenterY());
  EXPECT_EQ(h.panel->PressedItem(), ItemNone);
  EXPECT_FALSE(h.panel->Mute());
  h.Up(MUTE_R.CenterX(), MUTE_R.CenterY());
  // Every item of the section is gray; the same label turns white once a mod is selected.
  auto brightest = [&h] {
    int v = 0;
    h.g->RunFrame();
    for (int y = static_cast<int>(MUTE_R.T); y < static_cast<int>(MUTE_R.B); ++y)
      for (int x = static_cast<int>(MUTE_R.L); x < static_cast<int>(MUTE_R.R); ++x)
        v = std::max(v, std::min({PixelAt(*h.g, x, y).r, PixelAt(*h.g, x, y).g, PixelAt(*h.g, x, y).b}));
    return v;
  };
  const int gray = brightest();
  h.panel->SetSelectedModParams(false, false, 0.5, 1.0, 0.5);
  const int white = brightest();
  EXPECT_GE(white, 230);
  EXPECT_LT(gray, 200);
}

TEST(ControlPanel, ArrowsSelectAndSwitchesReachThePlugin) {
  TwoMods h;
  ASSERT_TRUE(h.panel->ModSelected());
  EXPECT_DOUBLE_EQ(h.panel->Speed(), 0.2);
  Click(h, MUTE_R);
  EXPECT_TRUE(h.panel->Mute());
  EXPECT_EQ(h.PluginMod(0).mute, 1);
  Click(h, BYPASS_R);
  EXPECT_EQ(h.PluginMod(0).bypass, 1);
  // The next arrow selects the second mod and brings its control point into view.
  Click(h, NEXT_R);
  EXPECT_DOUBLE_EQ(h.panel->Speed(), 0.5);
  EXPECT_EQ(h.panel->Ride(), kSecondRide);
  EXPECT_FALSE(h.panel->Mute());
  const auto& m = h.view->MainWindow();
  EXPECT_LE(m.viewStart, 60000);
  EXPECT_GT(m.viewEnd, 60000);
  // A wheel step with d = 0 over the arrows selects the next mod (the first again).
  h.Wheel(PREV_R.CenterX(), PREV_R.CenterY(), 0.f);
  EXPECT_TRUE(h.panel->Mute());
  // Delete removes it from the plug-in's list.
  Click(h, DELETE_R);
  EXPECT_FALSE(h.panel->ModSelected());
  EXPECT_EQ(h.SavedModCount(), 1);
  EXPECT_EQ(h.PluginMod(0).start.pos, 50000);
}

TEST(ControlPanel, KnobDragWheelAndDoubleClick) {
  struct Case {
    const char* what;
    IMouseMod mod;
    double expected;
  };
  const Case cases[] = {{"plain", IMouseMod(true), 0.9}, {"shift", IMouseMod(true, false, true), 0.27},
                        {"control", IMouseMod(true, false, false, true), 0.27}};
  for (const Case& c : cases) {
    TwoMods h;
    // 100 units upward in ten moves.
    const float x = SPEED_R.CenterX(), y = SPEED_R.CenterY();
    h.Down(x, y, c.mod);
    for (int i = 1; i <= 10; ++i) h.Drag(x, y - 10.f * static_cast<float>(i), 0.f, -10.f, c.mod);
    h.Up(x, y - 100.f, c.mod);
    EXPECT_NEAR(h.panel->Speed(), c.expected, 1e-12) << c.what;
    EXPECT_NEAR(h.PluginMod(0).speed, c.expected, 1e-12) << c.what;
  }
  TwoMods h;
  // Stops at 1.0.
  h.Down(MIX_R.CenterX(), MIX_R.CenterY());
  h.Drag(MIX_R.CenterX(), MIX_R.CenterY() - 300.f, 0.f, -300.f);
  h.Up(MIX_R.CenterX(), MIX_R.CenterY() - 300.f);
  EXPECT_DOUBLE_EQ(h.PluginMod(0).mix, 1.0);
  // A wheel step of +1 moves a knob by 0.02.
  h.Wheel(KNEE_R.CenterX(), KNEE_R.CenterY(), 1.f);
  EXPECT_NEAR(h.PluginMod(0).knee, 0.52, 1e-12);
  // A double click restores the default and sends the five values.
  h.DblClick(KNEE_R.CenterX(), KNEE_R.CenterY());
  EXPECT_DOUBLE_EQ(h.panel->Knee(), 1.0);
  EXPECT_DOUBLE_EQ(h.PluginMod(0).knee, 1.0);
  EXPECT_DOUBLE_EQ(h.PluginMod(0).mix, 1.0);
  EXPECT_DOUBLE_EQ(h.PluginMod(0).speed, 0.2);
}

TEST(ControlPanel, RideKnobsDragWheelDoubleClickAndOff) {
  // From the defaults (+12 dB boost, 24 dB cut, -60 dBFS floor): 50 units up, one wheel step down, a
  // double click, then all the way to the end that turns the option off.
  struct Case {
    const char* what;
    IRECT r;
    double RideOptions::*field;
    double dragged, wheeled, offDrag, off;
  };
  const Case cases[] = {
      {"boost", BOOST_R, &RideOptions::maxBoostDb, 0.60 * 48.0, 0.58 * 48.0, -300.f, RideOptions::kInf},
      {"cut", CUT_R, &RideOptions::maxCutDb, 0.60 * 96.0, 0.58 * 96.0, -300.f, RideOptions::kInf},
      {"floor", FLOOR_R, &RideOptions::floorDb, -120.0 + 0.85 * 120.0, -120.0 + 0.83 * 120.0, 300.f,
       -RideOptions::kInf},
  };
  for (const Case& c : cases) {
    TwoMods h;
    const double def = RideOptions::Defaults().*c.field;
    auto stored = [&h, &c] { return h.PluginMod(0).GetRide().*c.field; };
    const float x = c.r.CenterX(), y = c.r.CenterY();
    h.Down(x, y);
    for (int i = 1; i <= 5; ++i) h.Drag(x, y - 10.f * static_cast<float>(i), 0.f, -10.f);
    h.Up(x, y - 50.f);
    EXPECT_NEAR(stored(), c.dragged, 1e-4) << c.what;
    EXPECT_EQ(h.panel->Ride().*c.field, stored()) << c.what << ": the panel shows what the mod holds";
    h.Wheel(x, y, -1.f);
    EXPECT_NEAR(stored(), c.wheeled, 1e-4) << c.what;
    h.DblClick(x, y);
    EXPECT_EQ(stored(), def) << c.what;
    h.Down(x, y);
    h.Drag(x, y + c.offDrag, 0.f, c.offDrag);
    h.Up(x, y + c.offDrag);
    EXPECT_EQ(stored(), c.off) << c.what;
    h.Wheel(x, y, c.offDrag < 0.f ? -1.f : 1.f);  // one step back from "off"
    EXPECT_NEAR(stored(), c.off > 0 ? 0.98 * (c.what[0] == 'b' ? 48.0 : 96.0) : -120.0 + 0.02 * 120.0, 1e-4)
        << c.what;
    // The other options and the envelope's knobs are untouched.
    EXPECT_DOUBLE_EQ(h.PluginMod(0).speed, 0.2) << c.what;
    RideOptions others = h.PluginMod(0).GetRide();
    others.*c.field = def;
    EXPECT_EQ(others, RideOptions::Defaults()) << c.what;
  }
}

TEST(ControlPanel, AHeldKnobShowsItsValueInPlaceOfItsLabel) {
  TwoMods h;
  auto reddish = [&h](const IRECT& knob) {
    h.g->RunFrame();
    int n = 0;
    for (int y = static_cast<int>(knob.T) - 9; y < static_cast<int>(knob.T); ++y)
      for (int x = static_cast<int>(knob.L) - 22; x < static_cast<int>(knob.R) + 22; ++x) {
        const auto p = PixelAt(*h.g, x, y);
        n += p.r > 180 && p.g < 90 && p.b < 90;
      }
    return n;
  };
  for (const IRECT& r : {SPEED_R, BOOST_R, FLOOR_R}) {
    EXPECT_EQ(reddish(r), 0);
    h.Down(r.CenterX(), r.CenterY());
    const int held = reddish(r);
    EXPECT_GT(held, 20);
    h.Up(r.CenterX(), r.CenterY());
    EXPECT_EQ(reddish(r), 0);
  }
}

TEST(ControlPanel, CopyBlinksWithATwelveFramePeriod) {
  TwoMods h;
  Click(h, COPY_R);
  ASSERT_TRUE(h.panel->CopyArmed());
  EXPECT_EQ(h.view->Mods().CopiedMod(), 0);
  auto copyColour = [&] {
    int red = 0, green = 0;
    for (int y = static_cast<int>(COPY_R.T); y < static_cast<int>(COPY_R.B); ++y)
      for (int x = static_cast<int>(COPY_R.L); x < static_cast<int>(COPY_R.R); ++x) {
        const auto p = PixelAt(*h.g, x, y);
        red = std::max(red, p.r - p.g);
        green = std::max(green, p.g - p.r);
      }
    return red > green ? 'r' : 'g';
  };
  std::string seen;
  for (int frame = 0; frame < 24; ++frame) {
    EXPECT_TRUE(h.g->RunFrame()) << frame;  // the panel keeps itself dirty while armed
    seen += copyColour();
  }
  EXPECT_EQ(seen, "rrrrrrggggggrrrrrrgggggg");
  // Selecting a mod (as a placed copy does) disarms it.
  h.panel->SetSelectedModParams(false, false, 0.5, 1.0, 0.5);
  EXPECT_FALSE(h.panel->CopyArmed());
}

// "copy" marks a mod, not a place in the list: when that mod goes (deleted, the list replaced by a
// state load or a reset) the mark goes too, "copy" stops blinking and the next press pastes nothing.
TEST(ControlPanel, CopyIsDisarmedWhenItsModGoes) {
  struct Case {
    const char* what;
    std::function<void(TwoMods&)> drop;
  };
  const Case cases[] = {
      {"delete", [](TwoMods& h) { h.Click(DELETE_R); }},
      {"state load", [](TwoMods& h) {
         IByteChunk chunk;
         KelvorMods other;
         other.AppendMod(MakeMod(50000, 70000, 0.25));
         const int32_t tag = 1001;
         const double bright = 1.0, colormap = 3.0;
         chunk.Append(&tag);
         chunk.Append(&bright);
         chunk.Append(&colormap);
         other.SerializeState(chunk);
         ASSERT_EQ(h.kelvor->UnserializeState(chunk, 0), chunk.ByteCount());
       }},
      {"empty state load", [](TwoMods& h) {
         IByteChunk chunk;
         const int32_t tag = 1001, none = 0;
         const double bright = 1.0, colormap = 3.0;
         chunk.Append(&tag);
         chunk.Append(&bright);
         chunk.Append(&colormap);
         chunk.Append(&none);
         ASSERT_EQ(h.kelvor->UnserializeState(chunk, 0), chunk.ByteCount());
       }},
      {"reset", [](TwoMods& h) {
         int64_t now = 10;
         h.panel->SetClock([&now] { return now; });
         h.panel->Reset(true);
         h.g->RunFrame();
         now = 15;
         h.g->RunFrame();
         ASSERT_EQ(h.SavedModCount(), 0);
         h.panel->SetClock({});
       }},
  };
  for (const Case& c : cases) {
    TwoMods h;
    h.g->RunFrame();
    Click(h, COPY_R);
    ASSERT_TRUE(h.panel->CopyArmed()) << c.what;
    c.drop(h);
    h.g->RunFrame();
    EXPECT_FALSE(h.panel->CopyArmed()) << c.what;
    EXPECT_EQ(h.view->Mods().CopiedMod(), -1) << c.what;
    const int blink = h.panel->BlinkCounter();
    h.g->RunFrame();
    EXPECT_EQ(h.panel->BlinkCounter(), blink) << c.what << ": no longer blinking";
    // A press on whatever mod is left selects it; nothing is pasted.
    const int count = h.view->Mods().Count();
    if (count > 0) {
      const CurvePoint& p = h.view->Mods().ModAt(count - 1).control;
      h.Over(static_cast<float>(p.x), static_cast<float>(p.yUpper));
      h.Down(static_cast<float>(p.x), static_cast<float>(p.yUpper));
      h.Up(static_cast<float>(p.x), static_cast<float>(p.yUpper));
      EXPECT_EQ(h.SavedModCount(), count) << c.what;
    }
  }
}

TEST(ControlPanel, ResetCountdownShowsTheDigitsAndClearsAfterFiveSeconds) {
  EditorHarness h;
  int64_t now = 1000;
  h.panel->SetClock([&now] { return now; });
  h.kelvor->GetMods().AppendMod(MakeMod(10000, 30000, 0.5));
  h.view->SyncMods(&h.kelvor->GetMods());
  h.view->FileSamples(Block(4096, 300).data(), 4096, 50000, 22050.0);

  const IRECT& r = RESET_R;
  // The box's top edge runs over the digit of the current second.
  auto boxAt = [&](int s) {
    const int x = static_cast<int>(r.L) + 44 + 16 * s + 5;
    return PixelAt(*h.g, x, static_cast<int>(r.T)).r > 60;
  };
  h.panel->Reset(true);
  for (int s = 0; s < 5; ++s) {
    now = 1000 + s;
    h.g->RunFrame();
    EXPECT_TRUE(h.panel->ResetPending()) << s;
    for (int k = 0; k < 5; ++k) EXPECT_EQ(boxAt(k), k == s) << "second " << s << " box " << k;
  }
  EXPECT_EQ(h.SavedModCount(), 1);
  now = 1005;
  h.g->RunFrame();
  EXPECT_FALSE(h.panel->ResetPending());
  EXPECT_EQ(h.SavedModCount(), 0);
  EXPECT_EQ(h.view->Mods().Count(), 0);
  EXPECT_EQ(h.view->SampleStore().NClusters(), 0);
  // The mod section comes back on the next frame.
  EXPECT_TRUE(h.g->RunFrame());
}

TEST(ControlPanel, ResetSwitchedOffInTimeCancels) {
  EditorHarness h;
  int64_t now = 50;
  h.panel->SetClock([&now] { return now; });
  h.kelvor->GetMods().AppendMod(MakeMod(10000, 30000, 0.5));
  // Through the parameter, as the switch or the host sets it (delivered on the main thread).
  h.kelvor->GetParam(0)->SetValue(1.0);
  h.kelvor->OnParamChange(0);
  EXPECT_TRUE(h.panel->ResetPending());
  now = 54;
  h.g->RunFrame();
  h.kelvor->GetParam(0)->SetValue(0.0);
  h.kelvor->OnParamChange(0);
  EXPECT_FALSE(h.panel->ResetPending());
  now = 60;
  h.g->RunFrame();
  EXPECT_EQ(h.SavedModCount(), 1);
}

TEST(ControlPanel, FollowColourMapAndLoopItems) {
  EditorHarness h;
  h.g->RunFrame();
  // Follow toggle.
  Click(h, FOLLOW_HOST_R);
  EXPECT_FALSE(h.panel->HostFollow());
  EXPECT_FALSE(h.view->IsFollowing());
  // Colour map: a press and any wheel movement step to the next map.
  EXPECT_EQ(h.kelvor->GetColorMap(), 3);
  Click(h, COLORMAP_R);
  EXPECT_EQ(h.kelvor->GetColorMap(), 0);
  EXPECT_EQ(h.view->ColorMap(), 0);
  h.Wheel(COLORMAP_R.CenterX(), COLORMAP_R.CenterY(), -1.f);
  EXPECT_EQ(h.kelvor->GetColorMap(), 1);
  EXPECT_EQ(h.view->ColorMap(), 1);
  // Without a loop a press on the loop label does nothing; with one, "fit" shows it and clears the label.
  Click(h, IRECT(300.f, 458.f, 310.f, 466.f));
  EXPECT_EQ(h.view->MainWindow().viewEnd - h.view->MainWindow().viewStart, 220500);
  const auto block = Block(512, 100);
  h.view->FileSamples(block.data(), 512, 400000, 22050.0);
  h.view->FileSamples(block.data(), 512, 176912, 22050.0);
  ASSERT_TRUE(h.panel->LoopDetected());
  Click(h, IRECT(300.f, 458.f, 310.f, 466.f));
  EXPECT_FALSE(h.panel->LoopDetected());
  EXPECT_EQ(h.view->MainWindow().viewStart, 177950 - 11025);
}

TEST(ControlPanel, LoopCopyPutsTheLoopsModsIntoTheNextPass) {
  EditorHarness h;
  h.kelvor->GetMods().AppendMod(MakeMod(200000, 220000, 0.5));
  h.view->SyncMods(&h.kelvor->GetMods());
  const auto block = Block(512, 100);
  h.view->FileSamples(block.data(), 512, 400000, 22050.0);
  h.view->FileSamples(block.data(), 512, 176912, 22050.0);
  ASSERT_TRUE(h.panel->LoopDetected());
  Click(h, IRECT(400.f, 458.f, 405.f, 466.f));
  ASSERT_EQ(h.SavedModCount(), 2);
  EXPECT_EQ(h.kelvor->GetMods().ModAt(1).start.pos, 200000 + (398450 - 177950));
}

}  // namespace
}  // namespace editortest
