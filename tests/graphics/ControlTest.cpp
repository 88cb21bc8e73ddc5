/*
 * Tests IControl behaviour inside an IGContext whose RecordingDelegate has its parameters set to
 * defaults of 0.25 * (index + 1). The tests cover value clamping and sending to the delegate,
 * peers sharing a parameter, mouse holds, defaults, disabled blending, animation, hit testing and
 * geometry.
 */
#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace dovemarch::test {
namespace {

struct ControlFixture : ::testing::Test
{
  ControlFixture() : g(dlg, 200, 100)
  {
    for (int i = 0; i < dlg.NParams(); ++i)
      dlg.GetParam(i)->InitDouble("p", 0.25 * (i + 1), 0.0, 1.0, 0.01);
  }
  RecordingDelegate dlg;
  IGContext g;
};

TEST_F(ControlFixture, SingleValueSetDirtyTreatsAnyIndexAsZeroAndSendsItsParameter)
{
  int actions = 0;
  auto* c = new ProbeControl(IRECT(0, 0, 10, 10), 2);
  c->SetActionFunction([&](IControl*) { ++actions; });
  g.AttachControl(c);
  // 1.5 is clamped to 1.0. SetDirty(true, 5) then treats index 5 as 0, sends the value as
  // parameter 2's, and runs the action once.
  c->SetValue(1.5);
  c->SetDirty(true, 5);
  EXPECT_EQ(c->GetValue(), 1.0); // clamped
  ASSERT_EQ(dlg.log.size(), 1u);
  EXPECT_EQ(dlg.log[0], "value 2 1.000000");
  EXPECT_EQ(actions, 1);
  // SetDirty(false) marks the control dirty without sending a value or running the action.
  c->SetDirty(false);
  EXPECT_EQ(actions, 1);
  EXPECT_TRUE(c->IsDirty());
}

TEST_F(ControlFixture, PeersLinkedToTheSameParameterFollow)
{
  auto* a = new ProbeControl(IRECT(0, 0, 10, 10), 1);
  auto* b = new ProbeControl(IRECT(20, 0, 30, 10), 1);
  g.AttachControl(a);
  g.AttachControl(b);
  a->SetValueFromUserInput(0.7);
  // Both controls are linked to parameter 1, so b takes a's value, and a lookup by parameter
  // returns the first one attached.
  EXPECT_DOUBLE_EQ(b->GetValue(), 0.7);
  EXPECT_EQ(g.GetControlWithParamIdx(1), a);
}

TEST_F(ControlFixture, ValueFromDelegateIsIgnoredWhileTheUserHoldsTheControl)
{
  auto* c = new ProbeControl(IRECT(0, 0, 10, 10), 0);
  g.AttachControl(c);
  g.OnMouseDown({Mouse(5, 5)});
  // The mouse is down on c, so the delegate's value is dropped until release.
  c->SetValueFromDelegate(0.9);
  EXPECT_EQ(c->GetValue(), 0.0);
  g.OnMouseUp({Mouse(5, 5)});
  c->SetValueFromDelegate(0.9);
  EXPECT_EQ(c->GetValue(), 0.9);
}

TEST_F(ControlFixture, UserInputEqualToTheValueRunsNoAction)
{
  int actions = 0;
  auto* c = new ProbeControl(IRECT(0, 0, 10, 10), 0);
  c->SetActionFunction([&](IControl*) { ++actions; });
  g.AttachControl(c);
  // 0.0 equals the current value, so no action runs.
  c->SetValueFromUserInput(0.0);
  EXPECT_EQ(actions, 0);
  c->SetValueFromUserInput(0.3);
  EXPECT_EQ(actions, 1);
}

TEST_F(ControlFixture, DefaultValueComesFromTheParameter)
{
  auto* c = new ProbeControl(IRECT(0, 0, 10, 10), 1);
  g.AttachControl(c);
  // Index 3 still yields parameter 1's default of 0.5, which is also sent to the delegate.
  c->SetValueToDefault(3);
  EXPECT_NEAR(c->GetValue(), 0.5, 1e-9);
  EXPECT_EQ(dlg.log.back(), "value 1 0.500000");
}

TEST_F(ControlFixture, DisablingSetsExactWeights)
{
  auto* c = new ProbeControl(IRECT(0, 0, 10, 10));
  g.AttachControl(c);
  c->SetBlend(IBlend(EBlend::SrcOver, 0.6f));
  // Disabling sets the weight to 0.25 whatever it was, and enabling sets 1.0 instead of restoring
  // 0.6.
  c->SetDisabled(true);
  EXPECT_EQ(c->GetBlend().weight, 0.25f);
  c->SetDisabled(false);
  EXPECT_EQ(c->GetBlend().weight, 1.0f);
}

TEST_F(ControlFixture, AnimatingControlIsDirtyEveryFrameUntilItEnds)
{
  auto* c = new ProbeControl(IRECT(0, 0, 10, 10));
  g.AttachControl(c);
  int ended = 0;
  c->SetAnimationEndActionFunction([&](IControl*) { ++ended; });
  DefaultClickActionFunc(c); // 100 ms
  int frames = 0;
  // Polls every 5 ms, capped at 1000 frames, until the end action fires.
  while (ended == 0 && frames < 1000)
  {
    ASSERT_TRUE(g.RunFrame()) << "frame " << frames; // every tick redraws while the animation runs
    ++frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(ended, 1);
  EXPECT_GT(frames, 1);
  // After the animation ends, nothing is dirty.
  EXPECT_FALSE(g.RunFrame());
}

TEST_F(ControlFixture, HitUsesTheTargetRect)
{
  auto* c = new ProbeControl(IRECT(0, 0, 50, 50));
  c->SetTargetRECT(IRECT(40, 40, 50, 50));
  g.AttachControl(c);
  EXPECT_FALSE(c->IsHit(10, 10));
  EXPECT_TRUE(c->IsHit(45, 45));
  // (10,10) lies in the control's rect but not in its target rect, so the press reaches nothing.
  g.OnMouseDown({Mouse(10, 10)});
  EXPECT_TRUE(c->events.empty());
}

TEST_F(ControlFixture, PositionAndSize)
{
  auto* c = new ProbeControl(IRECT(10, 10, 30, 20));
  c->SetTargetRECT(IRECT(12, 12, 28, 18));
  g.AttachControl(c);
  const int resizesBefore = c->resizes;
  // x = -5 is clamped to 0. The 20x10 rect moves to (0,40), and the target rect keeps its offset
  // of 2.
  c->SetPosition(-5, 40);
  EXPECT_EQ(c->GetRECT(), IRECT(0, 40, 20, 50));
  EXPECT_EQ(c->GetTargetRECT(), IRECT(2, 42, 18, 48));
  // A negative width becomes 0, and resizing resets the target rect to the new rect.
  c->SetSize(-1, 5);
  EXPECT_EQ(c->GetRECT(), IRECT(0, 40, 0, 45));
  EXPECT_EQ(c->GetTargetRECT(), c->GetRECT());
  // Each of the two calls counts one resize.
  EXPECT_EQ(c->resizes, resizesBefore + 2);
}

} // namespace
} // namespace dovemarch::test
