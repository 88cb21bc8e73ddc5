/*
 * Drives an IGContext's input entry points (press, drag, release, hover, double click, wheel, keys
 * and drops) against three overlapping probe controls. It checks which control each event reaches
 * and what the recording delegate logs. The fixture attaches a full-size background first, then a
 * lower probe given 0 and an upper probe given 1 as second argument. Attach order therefore sets
 * both hit priority and index. The "begin 1" log from a press on upper shows that this argument is
 * the parameter the press brackets. Each test calls the context directly, in the order a view
 * would, then reads each probe's events and the delegate's log.
 */
#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

namespace dovemarch::test {
namespace {

struct Dispatch : ::testing::Test
{
  // The 200 x 200 context matches the background; lower and upper overlap on 50..100 in both axes,
  // so a point such as (60, 60) lies in both.
  Dispatch() : g(dlg, 200, 200)
  {
    bg = new ProbeControl(IRECT(0, 0, 200, 200));
    lower = new ProbeControl(IRECT(10, 10, 100, 100), 0);
    upper = new ProbeControl(IRECT(50, 50, 150, 150), 1);
    g.AttachControl(bg);
    g.AttachControl(lower);
    g.AttachControl(upper);
  }
  RecordingDelegate dlg;
  IGContext g;
  ProbeControl* bg;
  ProbeControl* lower;
  ProbeControl* upper;
};

TEST_F(Dispatch, LaterControlGetsThePressAndBracketsItsParameter)
{
  // (60, 60) hits both probes; the later-attached upper wins, and because it carries 1 the press
  // and release are bracketed by begin/end for that index.
  g.OnMouseDown({Mouse(60, 60)});
  g.OnMouseUp({Mouse(60, 60)});
  EXPECT_EQ(upper->events, (std::vector<std::string>{"down", "up"}));
  EXPECT_TRUE(lower->events.empty());
  EXPECT_EQ(dlg.log, (std::vector<std::string>{"begin 1", "end 1"}));
}

TEST_F(Dispatch, DragStaysWithThePressedControlAndNeedsMovement)
{
  g.OnMouseDown({Mouse(20, 20)});
  // The first drag moves by a nonzero delta and the second by zero; only one drag is expected, so
  // a motionless drag is not delivered. (180, 190) lies outside lower, yet it still receives the
  // drag because the press captured it.
  g.OnMouseDrag({Mouse(180, 190, 160, 170)});
  g.OnMouseDrag({Mouse(180, 190, 0, 0)});
  g.OnMouseUp({Mouse(180, 190)});
  EXPECT_EQ(lower->events, (std::vector<std::string>{"down", "drag", "up"}));
  // lastX records the drag's position, not the press position, so the captured control sees where
  // the pointer went.
  EXPECT_EQ(lower->lastX, 180.f);
  EXPECT_TRUE(upper->events.empty());
  // A drag without a press reaches nobody.
  g.OnMouseDrag({Mouse(60, 60, 1, 1)});
  EXPECT_TRUE(upper->events.empty());
}

TEST_F(Dispatch, DisabledControlIsSkippedUnlessItAsksForPresses)
{
  // A disabled control drops out of hit testing, so the press falls through to lower beneath it.
  upper->SetDisabled(true);
  g.OnMouseDown({Mouse(60, 60)});
  g.OnMouseUp({Mouse(60, 60)});
  EXPECT_TRUE(upper->events.empty());
  EXPECT_EQ(lower->events.front(), "down");
  // With press-when-disabled set, the disabled upper is hit again and takes the next press.
  upper->SetPressWhenDisabled(true);
  g.OnMouseDown({Mouse(60, 60)});
  EXPECT_EQ(upper->events.front(), "down");
}

TEST_F(Dispatch, SecondaryPressOnALinkedControlDoesNothing)
{
  // IMouseMod(false, true) is a non-left press: Mod in the editor fixture passes !right and right
  // as the first two arguments.
  IMouseMod right(false, true);
  // A secondary press on a probe with a parameter reaches nothing, starts no begin/end gesture and
  // leaves nothing captured.
  g.OnMouseDown({Mouse(60, 60, 0, 0, right)});
  g.OnMouseUp({Mouse(60, 60, 0, 0, right)});
  EXPECT_TRUE(upper->events.empty());
  EXPECT_TRUE(dlg.log.empty());
  EXPECT_FALSE(g.ControlIsCaptured());
}

TEST_F(Dispatch, HoverNeedsTrackingAndNeverFindsTheBackground)
{
  // Hover tracking is off by default, so OnMouseOver reports false and sends no over event.
  EXPECT_FALSE(g.OnMouseOver(60, 60, IMouseMod()));
  EXPECT_TRUE(upper->events.empty());
  g.OnMouseOut();
  EXPECT_EQ(upper->events, std::vector<std::string>{"out"}); // the view's leave still reaches everyone
  upper->events.clear();

  // With tracking on, (190, 190) hits only the background at index 0, which hover skips, so
  // nothing is found and false is returned.
  g.SetMouseOverEnabled(true);
  EXPECT_FALSE(g.OnMouseOver(190, 190, IMouseMod()));
  EXPECT_EQ(std::count(bg->events.begin(), bg->events.end(), "over"), 0);
  EXPECT_TRUE(g.OnMouseOver(60, 60, IMouseMod()));
  // A second move inside the same control still sends it an over event; it is not collapsed into
  // the first.
  EXPECT_TRUE(g.OnMouseOver(61, 61, IMouseMod()));
  EXPECT_EQ(upper->events, (std::vector<std::string>{"over", "over"}));
  // Moving from upper onto lower sends out to the old control and over to the new one; the hover
  // index is lower's attach index, 1.
  EXPECT_TRUE(g.OnMouseOver(20, 20, IMouseMod()));
  EXPECT_EQ(upper->events.back(), "out");
  EXPECT_EQ(lower->events.back(), "over");
  EXPECT_EQ(g.GetMouseOver(), lower);
  EXPECT_EQ(g.GetMouseOverIdx(), 1);
}

TEST_F(Dispatch, ReleaseRefreshesHover)
{
  g.SetMouseOverEnabled(true);
  // Pressed on lower and released over upper: the release re-runs the hover test at the release
  // point, so upper gets an over without any OnMouseOver call.
  g.OnMouseDown({Mouse(20, 20)});
  g.OnMouseUp({Mouse(60, 60)});
  EXPECT_EQ(upper->events, std::vector<std::string>{"over"});
}

TEST_F(Dispatch, DoubleClickReleasesCaptureOrActsAsPress)
{
  // IMouseMod(true) is a left press. Without double-click-as-press the hit control gets a dbl
  // event and nothing stays captured, so the following release reaches nobody.
  EXPECT_TRUE(g.OnMouseDblClick(60, 60, IMouseMod(true)));
  EXPECT_FALSE(g.ControlIsCaptured());
  g.OnMouseUp({Mouse(60, 60)});
  EXPECT_EQ(upper->events, std::vector<std::string>{"dbl"});

  // With the flag set, the double click is handled as a press: lower is captured, and the later
  // release arrives as up.
  lower->SetDoubleClickAsPress(true);
  EXPECT_TRUE(g.OnMouseDblClick(20, 20, IMouseMod(true)));
  g.OnMouseUp({Mouse(20, 20)});
  EXPECT_EQ(lower->events, (std::vector<std::string>{"down", "up"}));
}

TEST_F(Dispatch, WheelKeysAndDrops)
{
  EXPECT_TRUE(g.OnMouseWheel(60, 60, IMouseMod(), 1.f));
  EXPECT_EQ(upper->events.back(), "wheel");

  bool handlerSaw = false;
  // The handler gets the key only when the control under the point does not handle it; it returns
  // true, so OnKeyDown reports the key as handled.
  g.SetKeyHandlerFunc([&](const IKeyPress&, bool isUp) {
    handlerSaw = !isUp;
    return true;
  });
  EXPECT_TRUE(g.OnKeyDown(60, 60, IKeyPress("a", 65)));
  EXPECT_TRUE(handlerSaw);
  // Once upper handles keys itself, the context-wide handler is not called.
  upper->handlesKeys = true;
  handlerSaw = false;
  EXPECT_TRUE(g.OnKeyDown(60, 60, IKeyPress("a", 65)));
  EXPECT_FALSE(handlerSaw);
  // The background at index 0 never gets keys.
  bg->handlesKeys = true;
  g.SetKeyHandlerFunc(nullptr);
  // With the handler cleared and only the background under (190, 190), nothing takes the key and
  // false is returned.
  EXPECT_FALSE(g.OnKeyDown(190, 190, IKeyPress("a", 65)));
  EXPECT_TRUE(std::find(bg->events.begin(), bg->events.end(), "key") == bg->events.end());

  // A drop goes to the control under the point and carries the path text.
  g.OnDrop("/tmp/x.wav", 60, 60);
  EXPECT_EQ(upper->events.back(), "drop /tmp/x.wav");
}

TEST_F(Dispatch, KeyFocusIsWantedOverAControlThatTakesKeysOrWithAKeyHandler)
{
  // By default no probe wants keys and no handler is set, so focus is not wanted.
  EXPECT_FALSE(g.WantsKeyFocus(60, 60));
  upper->wantsKeys = true;
  EXPECT_TRUE(g.WantsKeyFocus(60, 60));
  EXPECT_FALSE(g.WantsKeyFocus(20, 20)) << "over the lower control";
  bg->wantsKeys = true;
  EXPECT_FALSE(g.WantsKeyFocus(190, 190)) << "the background never gets keys";
  upper->wantsKeys = false;
  g.SetKeyHandlerFunc([](const IKeyPress&, bool) { return true; });
  // Any key handler makes focus wanted wherever the point is, even over the background.
  EXPECT_TRUE(g.WantsKeyFocus(20, 20));
  EXPECT_TRUE(g.WantsKeyFocus(190, 190));
}

TEST_F(Dispatch, RemovingAllControlsForgetsCaptureAndHover)
{
  g.SetMouseOverEnabled(true);
  g.OnMouseOver(60, 60, IMouseMod());
  g.OnMouseDown({Mouse(60, 60)});
  // Removing controls while one is captured and hovered clears both references, so the later
  // release and drag find nothing to reach.
  g.RemoveAllControls();
  EXPECT_FALSE(g.ControlIsCaptured());
  EXPECT_EQ(g.GetMouseOver(), nullptr);
  g.OnMouseUp({Mouse(60, 60)});
  g.OnMouseDrag({Mouse(61, 61, 1, 1)});
  EXPECT_EQ(g.NControls(), 0);
}

} // namespace
} // namespace dovemarch::test
