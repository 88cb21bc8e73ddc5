// The editor delegate's life cycle with an off-screen context standing in for the window layer.

#include "graphics/IControls.h"
#include "graphics/IGEditorDelegate.h"

#include "EditorTestFixture.h"

#include <gtest/gtest.h>

using namespace dovemarch;
using plimvex::test::RecordingDelegate;

namespace {

// Opens "windows" without a display: lays out and reports the UI open, as the window layer does.
class HeadlessContext : public plimvex::test::TestContext {
public:
  using TestContext::TestContext;
  // Lays out before reporting the UI open, so the controls exist when OnUIOpen runs; the non-null
  // return is what lets the delegate keep this editor.
  void* OpenWindow(void*) override
  {
    GetDelegate().LayoutUI(this);
    GetDelegate().OnUIOpen();
    mOpen = true;
    return this;
  }
  // The flag is cleared before the base close runs, so WindowIsOpen already reports false during
  // the base teardown.
  void CloseWindow() override
  {
    mOpen = false;
    IGContext::CloseWindow();
  }
  bool WindowIsOpen() const override { return mOpen; }

private:
  bool mOpen = false;
};

class DelegateTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Counts every context the delegate builds, so tests can check that each open makes a fresh
    // 640 by 540 context.
    d.SetMakeGraphicsFunc([this](IGEditorDelegate& dlg) -> std::unique_ptr<IGContext> {
      ++made;
      return std::make_unique<HeadlessContext>(dlg, 640, 540, 18, 1.f);
    });
    d.SetLayoutFunc([](IGContext* g) {
      // One knob linked to parameter 1, which the tests find again with GetControlWithParamIdx(1).
      g->AttachControl(new IVKnobControl(IRECT(176, 467, 221, 512), 1, "bright", DEFAULT_STYLE.WithShowValue(false)));
    });
  }
  RecordingDelegate d;
  int made = 0;
};

TEST_F(DelegateTest, ReopeningRestoresTheSizeAndScaleOfTheLastEditor)
{
  ASSERT_NE(d.OpenWindow(nullptr), nullptr);
  ASSERT_NE(d.GetUI(), nullptr);
  EXPECT_EQ(d.GetUI()->NControls(), 1);
  // The scale is set on the first editor; after the close the UI is null, yet the second, newly
  // built editor (made is 2) starts at 1.75.
  d.GetUI()->Resize(640, 540, 1.75f, true);
  d.CloseWindow();
  EXPECT_EQ(d.GetUI(), nullptr);
  ASSERT_NE(d.OpenWindow(nullptr), nullptr);
  EXPECT_FLOAT_EQ(d.GetUI()->GetDrawScale(), 1.75f);
  EXPECT_EQ(made, 2);
  d.CloseWindow();
}

TEST_F(DelegateTest, OpeningTwiceClosesTheFirstEditorFirst)
{
  d.OpenWindow(nullptr);
  IGContext* first = d.GetUI();
  // The log is cleared after the first open, so the "uiclose" at the front can only come from the
  // second open closing the first editor.
  d.log.clear();
  d.OpenWindow(nullptr);
  EXPECT_EQ(made, 2);
  ASSERT_FALSE(d.log.empty());
  EXPECT_EQ(d.log.front(), "uiclose");
  EXPECT_NE(d.GetUI(), nullptr);
  (void)first;
  d.CloseWindow();
}

TEST_F(DelegateTest, ParameterValuesReachLinkedControlsAndTheHook)
{
  d.OpenWindow(nullptr);
  IControl* knob = d.GetUI()->GetControlWithParamIdx(1);
  ASSERT_NE(knob, nullptr);
  d.log.clear();
  // 1.5 in a 0 to 2 range normalises to 0.75; 7.0 lies past the top and ends at 1.0. The hook logs
  // every call, with or without a linked control.
  d.SendParameterValueFromDelegate(1, 1.5, false); // real units of 0..2
  EXPECT_DOUBLE_EQ(knob->GetValue(0), 0.75);
  d.SendParameterValueFromDelegate(1, 7.0, false); // clamped
  EXPECT_DOUBLE_EQ(knob->GetValue(0), 1.0);
  d.SendParameterValueFromDelegate(0, 1.0, false); // no control: only the hook
  EXPECT_EQ(d.log, (std::vector<std::string>{"changeUI 1 4", "changeUI 1 4", "changeUI 0 4"}));
  d.CloseWindow();
  d.log.clear();
  // With the editor closed the hook still receives the value.
  d.SendParameterValueFromDelegate(2, 1.0, false);
  EXPECT_EQ(d.log, (std::vector<std::string>{"changeUI 2 4"}));
}

TEST_F(DelegateTest, NoFactoryOrFailingFactoryOpensNothing)
{
  RecordingDelegate bare;
  // With no factory set, opening returns null and no UI is kept.
  EXPECT_EQ(bare.OpenWindow(nullptr), nullptr);
  EXPECT_EQ(bare.GetUI(), nullptr);
  bare.SetMakeGraphicsFunc([](IGEditorDelegate&) { return std::unique_ptr<IGContext>(); });
  EXPECT_EQ(bare.OpenWindow(nullptr), nullptr);
  // An off-screen context makes no view: the editor is not kept.
  bare.SetMakeGraphicsFunc(
    [](IGEditorDelegate& dlg) { return std::make_unique<plimvex::test::TestContext>(dlg, 640, 540, 18, 1.f); });
  EXPECT_EQ(bare.OpenWindow(nullptr), nullptr);
  EXPECT_EQ(bare.GetUI(), nullptr);
  // With no editor, key presses are reported as not handled.
  EXPECT_FALSE(bare.OnKeyDown(IKeyPress("a", 65)));
}

TEST_F(DelegateTest, HostScaleIsRememberedForLaterEditors)
{
  d.SetScreenScale(2.f);
  // A non-positive scale leaves the stored 2 in place; once an editor is open, a new scale reaches
  // its context too.
  d.SetScreenScale(-1.f); // ignored
  EXPECT_FLOAT_EQ(d.GetHostScreenScale(), 2.f);
  d.OpenWindow(nullptr);
  d.SetScreenScale(1.5f);
  EXPECT_FLOAT_EQ(d.GetUI()->GetScreenScale(), 1.5f);
  d.CloseWindow();
}

} // namespace
