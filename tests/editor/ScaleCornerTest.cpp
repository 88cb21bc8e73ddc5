// The scale corner in an off-screen 640 x 540 editor: geometry at two scales, snapping on release,
// the snap label, double click and cursor handling.

#include "editor/IRasterScaleCornerDragControl.h"
#include "graphics/IControls.h"

#include "../graphics/EditorTestFixture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace dovemarch;
using plimvex::test::MakeEditorContext;
using plimvex::test::Mod;
using plimvex::test::RecordingDelegate;

namespace {

void ExpectRect(const IRECT& r, float l, float t, float rr, float b)
{
  EXPECT_FLOAT_EQ(r.L, l);
  EXPECT_FLOAT_EQ(r.T, t);
  EXPECT_FLOAT_EQ(r.R, rr);
  EXPECT_FLOAT_EQ(r.B, b);
}

class ScaleCornerTest : public ::testing::Test {
protected:
  void Open(float scale = 1.f)
  {
    g = MakeEditorContext(d, scale);
    auto* filler = new IBSwitchControlStub(); // a control under the corner, like the panel
    g->AttachControl(filler);
    corner = new IRasterScaleCornerDragControl(IRECT(0, 0, 640, 540), 20.f, {2.0f, 1.0f, 1.5f, 1.25f, 1.75f},
                                               COLOR_TRANSLUCENT, COLOR_BLACK, COLOR_BLACK,
                                               IText(12.f, COLOR_WHITE, "Roboto-Regular"));
    g->AttachControl(corner);
  }
  // Press in the hit area, drag the pointer to the given position (UI units at press time), release.
  void DragTo(float x, float y, bool shift = false)
  {
    g->OnMouseDown({IMouseInfo{630, 530, 0, 0, Mod()}});
    g->OnMouseDrag({IMouseInfo{x, y, x - 630, y - 530, Mod(shift)}});
    g->OnMouseUp({IMouseInfo{x, y, 0, 0, Mod(shift)}});
  }

  struct IBSwitchControlStub : IControl {
    IBSwitchControlStub() : IControl(IRECT(273, 455, 640, 540)) {}
    void Draw(IGContext&) override {}
  };

  RecordingDelegate d;
  std::unique_ptr<plimvex::test::TestContext> g;
  IRasterScaleCornerDragControl* corner = nullptr;
};

TEST_F(ScaleCornerTest, GeometryKeepsItsScreenSize)
{
  Open(1.f);
  ExpectRect(corner->GetTriangleRect(), 621, 521, 639, 539);
  ExpectRect(corner->GetHitRect(), 601, 501, 639, 539);
  ExpectRect(corner->GetRECT(), 529, 429, 639, 539);
  g->Resize(640, 540, 2.f, true);
  ExpectRect(corner->GetTriangleRect(), 631, 531, 639, 539);
  ExpectRect(corner->GetHitRect(), 621, 521, 639, 539);
  // Topmost: it receives the pointer before the control under it.
  EXPECT_EQ(g->GetMouseControlIdx(630, 530), 1);
  EXPECT_EQ(g->GetMouseControlIdx(600, 500), 0);
}

TEST_F(ScaleCornerTest, NearestScaleTable)
{
  Open();
  const std::pair<float, float> cases[] = {{1.6f, 1.5f},  {1.63f, 1.75f}, {1.625f, 1.5f},
                                           {3.0f, 2.0f},  {0.7f, 1.0f},   {1.125f, 1.0f}};
  for (auto [s, n] : cases)
    EXPECT_FLOAT_EQ(corner->NearestScale(s), n) << s;
  IRasterScaleCornerDragControl empty(IRECT(0, 0, 640, 540), 20.f, {}, COLOR_TRANSLUCENT, COLOR_BLACK, COLOR_BLACK,
                                      IText());
  EXPECT_FLOAT_EQ(empty.NearestScale(1.37f), 1.37f);
}

TEST_F(ScaleCornerTest, ReleaseSnapsToTheNearestScaleUnlessShiftIsHeld)
{
  struct Case {
    float x;
    bool shift;
    float expected;
  };
  // Dragging the corner from (630, 530) to x scales by x / 630 (height follows proportionally).
  const Case cases[] = {{630.f * 1.6f, false, 1.5f}, {630.f * 1.63f, false, 1.75f}, {630.f * 3.0f, false, 2.0f},
                        {630.f * 0.7f, false, 1.0f}, {630.f * 1.6f, true, 1.6f}};
  for (const Case& c : cases) {
    Open(1.f);
    DragTo(c.x, 530.f * c.x / 630.f, c.shift);
    EXPECT_NEAR(g->GetDrawScale(), c.expected, 1e-4) << c.x << (c.shift ? " shift" : "");
    EXPECT_FALSE(g->IsInDragResize());
  }
}

TEST_F(ScaleCornerTest, LabelShowsTheSnapTargetWhileDragging)
{
  Open(1.f);
  g->OnMouseDown({IMouseInfo{630, 530, 0, 0, Mod()}});
  char text[16] = {0};
  EXPECT_FALSE(corner->LabelShown(text, sizeof text)); // no change yet
  // Pointer positions are UI units of the scale in force, so the same screen spot shrinks as it grows.
  auto dragToScale = [&](float target, bool shift) {
    const float k = target / g->GetDrawScale();
    g->OnMouseDrag({IMouseInfo{630 * k, 530 * k, 1, 1, Mod(shift)}});
    EXPECT_NEAR(g->GetDrawScale(), target, 1e-4);
  };
  dragToScale(1.3f, false);
  ASSERT_TRUE(corner->LabelShown(text, sizeof text));
  EXPECT_STREQ(text, "125%");
  dragToScale(1.37f, false);
  ASSERT_TRUE(corner->LabelShown(text, sizeof text));
  EXPECT_STREQ(text, "125%");
  dragToScale(1.38f, false);
  ASSERT_TRUE(corner->LabelShown(text, sizeof text));
  EXPECT_STREQ(text, "150%");
  g->SetAllControlsDirty();
  EXPECT_TRUE(g->RunFrame()); // draws the label without trouble
  dragToScale(1.4f, true);
  EXPECT_FALSE(corner->LabelShown(text, sizeof text));
  g->OnMouseUp({IMouseInfo{630, 530, 0, 0, Mod(true)}});
  EXPECT_FALSE(corner->LabelShown(text, sizeof text));
}

TEST_F(ScaleCornerTest, DoubleClickReturnsTo100AndSecondaryPressDoesNothing)
{
  Open(1.75f);
  g->OnMouseDblClick(635, 535, Mod());
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.f);
  g->Resize(640, 540, 1.5f, true);
  g->OnMouseDown({IMouseInfo{635, 535, 0, 0, Mod(false, false, true)}});
  EXPECT_FALSE(g->IsInDragResize());
  g->OnMouseUp({IMouseInfo{635, 535, 0, 0, Mod(false, false, true)}});
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.5f);
}

TEST_F(ScaleCornerTest, HoverSetsTheResizeCursorOnceAndLeavingRestoresIt)
{
  Open(1.f);
  g->SetMouseCursor(ECursor::CROSS);
  g->cursors.clear();
  g->OnMouseOver(630, 530, IMouseMod());
  g->OnMouseOver(631, 531, IMouseMod());
  EXPECT_EQ(g->cursors, (std::vector<int>{static_cast<int>(ECursor::SIZENWSE)}));
  g->OnMouseOver(300, 300, IMouseMod());
  EXPECT_EQ(g->GetCursor(), ECursor::CROSS);
}

// The pointer leaves the editor and comes back: over the control it left from, the shape it had
// goes back on without waiting for a move; anywhere else the arrow stays, and the corner never keeps
// its resize arrow once the pointer is off it.
TEST_F(ScaleCornerTest, ComingBackPutsTheShapeBackOnlyOverTheControlItLeftFrom)
{
  Open(1.f);
  auto* link = new IURLControl(IRECT(10, 10, 110, 30), "site", "https://brenk.audio");
  g->AttachControl(link);
  struct Case {
    float leaveX, leaveY, enterX, enterY;
    ECursor leftWith, onEnter;
  };
  const Case cases[] = {
    {630, 530, 631, 531, ECursor::SIZENWSE, ECursor::SIZENWSE}, // back over the corner
    {630, 530, 300, 300, ECursor::SIZENWSE, ECursor::ARROW},    // back elsewhere
    {50, 20, 60, 22, ECursor::HAND, ECursor::HAND},             // back over the link
    {50, 20, 630, 530, ECursor::HAND, ECursor::ARROW},          // back over another control
  };
  for (const Case& c : cases) {
    g->OnMouseOver(c.leaveX, c.leaveY, IMouseMod());
    ASSERT_EQ(g->GetCursor(), c.leftWith);
    g->OnMouseOut();
    EXPECT_EQ(g->GetCursor(), ECursor::ARROW);
    g->OnMouseEnter(c.enterX, c.enterY);
    EXPECT_EQ(g->GetCursor(), c.onEnter) << c.leaveX << "," << c.leaveY << " -> " << c.enterX << "," << c.enterY;
    // Moving on inside the editor, away from both controls, shows the arrow.
    g->OnMouseOver(c.enterX, c.enterY, IMouseMod());
    g->OnMouseOver(300, 300, IMouseMod());
    EXPECT_EQ(g->GetCursor(), ECursor::ARROW) << c.leaveX << "," << c.leaveY << " -> " << c.enterX << "," << c.enterY;
  }
}

} // namespace
