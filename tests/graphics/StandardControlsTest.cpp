// The standard controls in an off-screen editor: geometry, pointer arithmetic and what reaches the
// plug-in's parameters.

#include "graphics/IControls.h"

#include "EditorTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dovemarch;
using plimvex::test::MakeEditorContext;
using plimvex::test::Mod;
using plimvex::test::RecordingDelegate;

namespace {

class KnobTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    g = MakeEditorContext(d);
    // Gearing is 4.0, the value the drag cases below are computed with.
    knob = new IVKnobControl(IRECT(176, 467, 221, 512), 1, "bright", DEFAULT_STYLE.WithShowValue(false), false, false,
                             -135.f, 135.f, -135.f, EDirection::Vertical, 4.0, 2.0f);
    // AttachControl returns the control it was given, so knob stays usable for the test.
    ASSERT_EQ(g->AttachControl(knob), knob);
  }
  // Only Press takes a position; Drag and Release always act at the knob's centre (198, 499) and
  // pass only deltas.
  void Press(float x, float y, IMouseMod m = Mod()) { g->OnMouseDown({IMouseInfo{x, y, 0, 0, m}}); }
  void Drag(float dx, float dy, IMouseMod m = Mod()) { g->OnMouseDrag({IMouseInfo{198, 499, dx, dy, m}}); }
  void Release(IMouseMod m = Mod()) { g->OnMouseUp({IMouseInfo{198, 499, 0, 0, m}}); }

  RecordingDelegate d;
  std::unique_ptr<plimvex::test::TestContext> g;
  IVKnobControl* knob = nullptr;
};

// The label takes the top 19 units (467 to 486), leaving a 45 by 26 widget. The handle centre is
// its middle: (176 + 221) / 2 = 198.5 and (486 + 512) / 2 = 499.
TEST_F(KnobTest, GeometryOfTheBrightnessKnob)
{
  EXPECT_FLOAT_EQ(knob->GetLabelBounds().T, 467.f);
  EXPECT_FLOAT_EQ(knob->GetLabelBounds().B, 486.f);
  const IRECT w = knob->GetWidgetBounds();
  EXPECT_FLOAT_EQ(w.L, 176.f);
  EXPECT_FLOAT_EQ(w.T, 486.f);
  EXPECT_FLOAT_EQ(w.R, 221.f);
  EXPECT_FLOAT_EQ(w.B, 512.f);
  EXPECT_FLOAT_EQ(knob->GetRadius(), 12.f);
  const IRECT h = knob->GetHandleBounds();
  EXPECT_FLOAT_EQ(h.W(), 16.f);
  EXPECT_FLOAT_EQ(h.H(), 16.f);
  EXPECT_FLOAT_EQ(h.CenterX(), 198.5f);
  EXPECT_FLOAT_EQ(h.CenterY(), 499.f);
  const IRECT b = knob->GetKnobDragBounds();
  EXPECT_FLOAT_EQ(b.W(), 13.f);
  EXPECT_FLOAT_EQ(b.H(), 26.f);
  // The label is not hit, the widget is.
  EXPECT_FALSE(knob->IsHit(198, 470));
  EXPECT_TRUE(knob->IsHit(198, 499));
  EXPECT_EQ(knob->GetLabelStr(), "bright");
}

// The drag bounds are 26 high, and gearing 4 makes the full range 26 * 4 = 104 units, so 52 up
// gives 0.5 and fine mode needs 1040. In the fifth case the value clamps at 1 after 500 up, and 26
// down then gives 1 - 26 / 104 = 0.75, so the overshoot is not kept.
TEST_F(KnobTest, DragArithmeticWithGearingFineControlAndClamping)
{
  struct Case {
    double start;
    std::vector<float> dys;
    bool fine;
    double expected;
  };
  const Case cases[] = {
    {0.0, {-104.f}, false, 1.0},          // 104 units up: 0 to 1 at gearing 4
    {0.0, {-52.f}, false, 0.5},
    {0.0, {-1040.f}, true, 1.0},          // ten times finer with shift
    {0.0, {-104.f}, true, 0.1},
    {0.5, {-500.f, 26.f}, false, 0.75},   // past the end, then straight back: no dead zone
    {0.5, {500.f}, false, 0.0},
  };
  for (const Case& c : cases) {
    // Each case starts from its own value with a fresh press, so no case depends on the one
    // before.
    knob->SetValue(c.start, 0);
    Press(198, 499);
    for (float dy : c.dys)
      Drag(0, dy, Mod(c.fine));
    EXPECT_NEAR(knob->GetValue(0), c.expected, 1e-9) << "start " << c.start << " first dy " << c.dys[0];
    Release();
    // The parameter followed.
    EXPECT_NEAR(d.GetParam(1)->CurrentNormalized(), c.expected, 0.006);
  }
}

TEST_F(KnobTest, PressHidesAndLocksTheCursorAndGesturesBracketTheChange)
{
  knob->SetValue(0.5, 0);
  Press(198, 499);
  EXPECT_TRUE(g->IsCursorHidden());
  // From 0.5, 13 units up adds 13 / 104 = 0.125, giving the 0.625 checked below.
  Drag(0, -13);
  Release();
  EXPECT_FALSE(g->IsCursorHidden());
  ASSERT_GE(d.log.size(), 2u);
  EXPECT_EQ(d.log.front(), "begin 1");
  EXPECT_EQ(d.log.back(), "end 1");
  ASSERT_GE(d.sent.size(), 2u); // the drag, and the final value again on release
  // The last value sent is the one resent on release.
  EXPECT_NEAR(d.sent.back().value, 0.625, 1e-9);
}

TEST_F(KnobTest, WheelAndDoubleClick)
{
  knob->SetValue(0.5, 0);
  // One wheel unit moves 0.01, or 0.001 with IMouseMod(false, false, true): 0.5, then 0.51, then
  // 0.511, then minus 0.02 gives 0.491. From 0.999, one more unit clamps at 1.0.
  g->OnMouseWheel(198, 499, IMouseMod(false), 1.f);
  EXPECT_NEAR(knob->GetValue(0), 0.51, 1e-12);
  g->OnMouseWheel(198, 499, IMouseMod(false, false, true), 1.f);
  EXPECT_NEAR(knob->GetValue(0), 0.511, 1e-12);
  g->OnMouseWheel(198, 499, IMouseMod(false), -2.f);
  EXPECT_NEAR(knob->GetValue(0), 0.491, 1e-12);
  knob->SetValue(0.999, 0);
  g->OnMouseWheel(198, 499, IMouseMod(false), 1.f);
  EXPECT_DOUBLE_EQ(knob->GetValue(0), 1.0);

  d.GetParam(1)->SetNormalized(0.9);
  // A double-click resets the knob to the parameter default: 1.0 in 0 to 2, which is 0.5
  // normalised.
  g->OnMouseDblClick(198, 499, Mod());
  EXPECT_NEAR(knob->GetValue(0), 0.5, 1e-12); // "bright" defaults to 1.0 of 0..2
  EXPECT_NEAR(d.GetParam(1)->CurrentValue(), 1.0, 1e-12);
}

TEST_F(KnobTest, SecondaryPressDoesNothing)
{
  knob->SetValue(0.3, 0);
  // The press uses Mod(false, false, true) and the drag and release use IMouseMod(false, true);
  // together they must leave the value, the gesture log and the cursor untouched.
  Press(198, 499, Mod(false, false, true));
  Drag(0, -50, IMouseMod(false, true));
  g->OnMouseUp({IMouseInfo{198, 499, 0, 0, IMouseMod(false, true)}});
  EXPECT_DOUBLE_EQ(knob->GetValue(0), 0.3);
  EXPECT_TRUE(d.log.empty());
  EXPECT_FALSE(g->IsCursorHidden());
}

// Parameter 2 moves in thirds (0, 1/3, 2/3, 1). The drag height of 22.5 at gearing 4 gives a
// 90-unit range, or 30 units a step. A move of 10 is 1/9, below half a step, so it stays at 0; at
// 20 units (2/9) it snaps to 1/3.
TEST_F(KnobTest, SteppedParameterMovesInWholeSteps)
{
  auto* stepped = new IVKnobControl(IRECT(0, 0, 45, 45), 2, "", DEFAULT_STYLE.WithShowValue(false).WithShowLabel(false));
  g->AttachControl(stepped);
  g->OnMouseDown({IMouseInfo{22, 22, 0, 0, Mod()}});
  // Drag bounds are 45 x 22.5: a third of the range is 30 units at gearing 4.
  g->OnMouseDrag({IMouseInfo{22, 22, 0, -10, Mod()}});
  EXPECT_DOUBLE_EQ(stepped->GetValue(0), 0.0); // less than half a step
  g->OnMouseDrag({IMouseInfo{22, 22, 0, -10, Mod()}});
  EXPECT_NEAR(stepped->GetValue(0), 1.0 / 3.0, 1e-12);
  g->OnMouseUp({IMouseInfo{22, 22, 0, 0, Mod()}});
  // The wheel moves one whole step each unit, and three steps down from 2/3 stop at 0.
  g->OnMouseWheel(22, 22, IMouseMod(false), 1.f);
  EXPECT_NEAR(stepped->GetValue(0), 2.0 / 3.0, 1e-12);
  g->OnMouseWheel(22, 22, IMouseMod(false), -1.f);
  g->OnMouseWheel(22, 22, IMouseMod(false), -1.f);
  g->OnMouseWheel(22, 22, IMouseMod(false), -1.f);
  EXPECT_DOUBLE_EQ(stepped->GetValue(0), 0.0);
}

TEST(SwitchTest, PressesCycleAndFramesFollowTheValue)
{
  // Frames are numbered from 1: two frames split at 0.5, four frames put 1/3 on frame 2 and 1.0 on
  // frame 4, and a count of 1 or 0 still gives frame 1.
  EXPECT_EQ(IBitmapBase::FrameForValue(2, 0.49), 1);
  EXPECT_EQ(IBitmapBase::FrameForValue(2, 0.5), 2);
  EXPECT_EQ(IBitmapBase::FrameForValue(4, 1.0 / 3.0), 2);
  EXPECT_EQ(IBitmapBase::FrameForValue(4, 1.0), 4);
  EXPECT_EQ(IBitmapBase::FrameForValue(1, 0.7), 1);
  EXPECT_EQ(IBitmapBase::FrameForValue(0, 0.7), 1);

  RecordingDelegate d;
  auto g = MakeEditorContext(d);
  const IBitmap bmp = g->LoadBitmap("sm_button.png", 2);
  ASSERT_TRUE(bmp.IsValid());
  // Placed by its top-left point alone, the switch takes its size from one frame: the frame width
  // by half the height of the two-frame bitmap.
  auto* sw = new IBSwitchControl(227, 481, bmp, 0);
  g->AttachControl(sw);
  EXPECT_FLOAT_EQ(sw->GetRECT().L, 227.f);
  EXPECT_FLOAT_EQ(sw->GetRECT().W(), static_cast<float>(bmp.FrameWidth()));
  EXPECT_FLOAT_EQ(sw->GetRECT().H(), static_cast<float>(bmp.H() / 2));
  const float cx = sw->GetRECT().CenterX(), cy = sw->GetRECT().CenterY();
  std::vector<double> seen;
  // Each press and release toggles the two-state parameter from 0, giving 1, 0, 1.
  for (int i = 0; i < 3; ++i) {
    g->OnMouseDown({IMouseInfo{cx, cy, 0, 0, Mod()}});
    g->OnMouseUp({IMouseInfo{cx, cy, 0, 0, Mod()}});
    seen.push_back(d.GetParam(0)->CurrentValue());
  }
  EXPECT_EQ(seen, (std::vector<double>{1.0, 0.0, 1.0}));
  // Both clicks of a double click are presses.
  g->OnMouseDblClick(cx, cy, Mod());
  g->OnMouseUp({IMouseInfo{cx, cy, 0, 0, Mod()}});
  EXPECT_EQ(d.GetParam(0)->CurrentValue(), 0.0);

  // A four-frame picture: 0, 1/3, 2/3, 1, 0.
  auto* four = new IBSwitchControl(IRECT(0, 0, 40, 40), g->LoadBitmap("sm_button.png", 4), -1);
  g->AttachControl(four);
  std::vector<int> frames;
  for (int i = 0; i < 5; ++i) {
    // Calling the control directly skips the context; each press adds 1/3 and wraps from 1 to 0,
    // so the frames run 2, 3, 4, 1, 2.
    four->OnMouseDown(20, 20, Mod());
    frames.push_back(IBitmapBase::FrameForValue(4, four->GetValue(0)));
  }
  EXPECT_EQ(frames, (std::vector<int>{2, 3, 4, 1, 2}));

  // An invalid picture gives an empty switch that draws nothing and does not fail.
  auto* broken = new IBSwitchControl(IRECT(10, 10, 20, 20), IBitmap(), -1);
  g->AttachControl(broken);
  broken->OnMouseDown(15, 15, Mod());
  // Every control is dirtied so the empty switch is drawn too, and the frame must still finish.
  g->SetAllControlsDirty();
  EXPECT_TRUE(g->RunFrame());
}

TEST(TextControlTest, SetStrMarksDirtyOnlyOnChangeAndIsNeverHit)
{
  RecordingDelegate d;
  auto g = MakeEditorContext(d);
  auto* t = new ITextControl(IRECT(120, 461, 207, 474), "4.1.0", IText(11.f, IColor(255, 81, 81, 81)));
  g->AttachControl(t);
  t->SetClean();
  t->SetStr("4.1.0");
  // Setting the same string leaves the control clean; only a changed string marks it dirty.
  EXPECT_FALSE(t->IsDirty());
  t->SetStr("4.1.1");
  EXPECT_TRUE(t->IsDirty());
  // -1 means no control was found at that point, because the text control ignores the mouse.
  EXPECT_EQ(g->GetMouseControlIdx(150, 467), -1);
  // The length limit keeps only the first three characters of "123456".
  t->SetStrFmt(3, "%d", 123456);
  EXPECT_EQ(t->GetStr(), "123");

  // The final true fits the rectangle to the text, narrowing it but keeping its centre at x 100.
  auto* fitted = new ITextControl(IRECT(0, 0, 200, 100), "wide text", IText(20.f), DEFAULT_BGCOLOR, true);
  g->AttachControl(fitted);
  EXPECT_LT(fitted->GetRECT().W(), 200.f);
  EXPECT_GT(fitted->GetRECT().W(), 20.f);
  EXPECT_FLOAT_EQ(fitted->GetRECT().CenterX(), 100.f);
}

TEST(URLControlTest, HoverShowsTheHandAndAPressOpensThePageOnce)
{
  RecordingDelegate d;
  auto g = MakeEditorContext(d);
  g->SetMouseOverEnabled(true);
  auto* bg = new ITextControl(IRECT(0, 0, 640, 540));
  // A full-size background that accepts the mouse, so hovering off the link lands on another
  // control and the arrow cursor returns.
  bg->SetIgnoreMouse(false);
  g->AttachControl(bg);
  auto* link = new IURLControl(IRECT(20, 465, 170, 510), "", "https://brenk.audio/plimvex",
                               IText(11.f, IColor(255, 81, 81, 81)), DEFAULT_BGCOLOR, COLOR_WHITE, COLOR_BLUE);
  g->AttachControl(link);
  g->OnMouseOver(50, 480, IMouseMod());
  EXPECT_EQ(g->GetCursor(), ECursor::HAND);
  g->OnMouseOver(300, 200, IMouseMod());
  EXPECT_EQ(g->GetCursor(), ECursor::ARROW);

  g->OnMouseDown({IMouseInfo{50, 480, 0, 0, Mod()}});
  // The press does not capture the link; the page opens on release, and only one address is
  // recorded.
  EXPECT_FALSE(g->ControlIsCaptured());
  g->OnMouseUp({IMouseInfo{50, 480, 0, 0, Mod()}});
  EXPECT_EQ(g->urls, (std::vector<std::string>{"https://brenk.audio/plimvex"}));
  EXPECT_TRUE(link->GetClicked());
  // The second click of a double click opens nothing.
  g->OnMouseDblClick(50, 480, Mod());
  EXPECT_EQ(g->urls.size(), 1u);
}

TEST(EditorControlsDrawTest, KnobSwitchAndLabelsPaintTheirPixels)
{
  RecordingDelegate d;
  auto g = MakeEditorContext(d);
  g->AttachBackground("bg.png");
  auto* knob = new IVKnobControl(IRECT(176, 467, 221, 512), 1, "bright", DEFAULT_STYLE.WithShowValue(false));
  g->AttachControl(knob);
  g->AttachControl(new IBSwitchControl(227, 481, g->LoadBitmap("sm_button.png", 2), 0));
  // At 0.5 the pointer stands in the middle of the sweep, above the centre.
  knob->SetValue(0.5, 0);
  ASSERT_TRUE(g->RunFrame());
  const PixelImageRef px = g->GetFramePixels();
  ASSERT_TRUE(px.IsValid());
  // Uses the same indexing as PixelAt, with stride / 4 words per row.
  auto at = [&](int x, int y) { return px.data[static_cast<size_t>(y) * (px.stride / 4) + x]; };
  // Handle fill (200, 200, 200) at the knob's centre; the pointer is dark above it at value 0.5.
  EXPECT_EQ(at(198, 503) & 0xffffff, 0xc8c8c8u);
  // The low byte is the blue channel in this word layout.
  const uint32_t pointer = at(198, 494) & 0xff;
  EXPECT_LT(pointer, 0x80u);
  if (::testing::Test::HasFailure())
    g->WritePNG(PLIMVEX_TEST_OUTPUT_DIR "/knob-failure.png");
}

} // namespace
