// The X11 view for real: a private Xvfb, a parent window as a host would give, pointer input from
// xdotool, and the host's run loop served by poll().

#include "platform/X11View.h"

#include "PollRunLoop.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using dovemarch::ViewPointerMod;
using dovemarch::X11View;
using plimvex::test::PollRunLoop;
using plimvex::testhost::XvfbServer;

namespace {

struct Event {
  std::string kind;
  float x = 0, y = 0, dX = 0, dY = 0;
  ViewPointerMod mod;
};

class RecordingClient : public dovemarch::IX11ViewClient {
public:
  float scale = 1.f;
  bool captured = false;
  std::vector<Event> events;
  int frames = 0, exposes = 0, closed = 0;
  std::unique_ptr<X11View>* owner = nullptr;
  std::vector<uint32_t> image;
  int w = 0, h = 0;

  void Fill(int width, int height, uint32_t (*f)(int, int))
  {
    w = width;
    h = height;
    image.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        image[static_cast<size_t>(y) * w + x] = f(x, y);
  }

  float ViewBackingScale() const override { return scale; }
  bool ViewHasCapture() const override { return captured; }
  void ViewMouseDown(float x, float y, const ViewPointerMod& m) override
  {
    captured = true;
    events.push_back({"down", x, y, 0, 0, m});
  }
  void ViewMouseUp(float x, float y, const ViewPointerMod& m) override
  {
    captured = false;
    events.push_back({"up", x, y, 0, 0, m});
  }
  void ViewMouseDrag(float x, float y, float dX, float dY, const ViewPointerMod& m) override
  {
    events.push_back({"drag", x, y, dX, dY, m});
  }
  void ViewMouseDblClick(float x, float y, const ViewPointerMod& m) override
  {
    events.push_back({"dbl", x, y, 0, 0, m});
  }
  void ViewMouseOver(float x, float y, const ViewPointerMod& m) override { events.push_back({"over", x, y, 0, 0, m}); }
  void ViewMouseOut() override { events.push_back({"out", 0, 0, 0, 0, {}}); }
  void ViewMouseEnter(float x, float y) override { events.push_back({"enter", x, y, 0, 0, {}}); }
  bool ViewWantsKeyFocus(float, float) override { return wantsKeys; }
  bool wantsKeys = false;
  void ViewMouseWheel(float x, float y, const ViewPointerMod& m, float d) override
  {
    events.push_back({"wheel", x, y, d, 0, m});
  }
  bool ViewKey(bool isUp, int vk, const char*, bool, bool, bool, float, float) override
  {
    events.push_back({isUp ? "keyup" : "keydown", static_cast<float>(vk), 0, 0, 0, {}});
    return vk == 65; // only "a" is the editor's
  }
  // A frame of `stepsLeft` steps in progress: each call is one step and asks for the next.
  int stepsLeft = 0, steps = 0, eventsAtLastStep = -1;
  bool ViewFramePending() const override { return stepsLeft > 0; }
  void ViewFrame(std::chrono::steady_clock::time_point) override
  {
    if (stepsLeft > 0) {
      ++steps;
      eventsAtLastStep = static_cast<int>(events.size());
      if (--stepsLeft > 0 && owner && *owner)
        (*owner)->Wake();
      return;
    }
    ++frames;
    if (owner && *owner && !image.empty())
      (*owner)->Present(reinterpret_cast<const uint8_t*>(image.data()), w, h, w * 4);
  }
  void ViewExposed() override { ++exposes; }
  void ViewClosedByHost() override
  {
    ++closed;
    if (owner)
      owner->reset();
  }

  std::vector<std::string> Kinds(bool withOver = false) const
  {
    std::vector<std::string> k;
    for (auto& e : events)
      if ((withOver || e.kind != "over") && e.kind != "enter")
        k.push_back(e.kind);
    return k;
  }
};

XvfbServer* gX = nullptr;

class XvfbEnvironment : public ::testing::Environment {
public:
  void SetUp() override { gX = new XvfbServer(); }
  void TearDown() override
  {
    delete gX;
    gX = nullptr;
  }
};
const auto* gEnv = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

class X11ViewTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(gX && gX->Running()) << "Xvfb did not start";
    parent = gX->CreateParent(800, 700);
    ASSERT_NE(parent, 0u);
    client.owner = &view;
  }
  void TearDown() override
  {
    view.reset();
    if (parent)
      gX->DestroyWindow(parent);
  }
  void Open(int w = 640, int h = 540)
  {
    view = X11View::Create(parent, w, h, 18, client, loop);
    ASSERT_TRUE(view);
  }
  // Runs the loop at least ms and then until the recorded events stop changing for a while
  // (the X server delivers xdotool's input asynchronously; a loaded machine may be slow).
  void Settle(int ms = 100)
  {
    loop.RunFor(ms);
    size_t seen = client.events.size();
    for (int quiet = 0, i = 0; quiet < 3 && i < 60; ++i) {
      loop.RunFor(40);
      quiet = client.events.size() == seen ? quiet + 1 : 0;
      seen = client.events.size();
    }
  }

  PollRunLoop loop;
  RecordingClient client;
  std::unique_ptr<X11View> view;
  unsigned long parent = 0;
};

TEST_F(X11ViewTest, ChildWindowIsMappedAtOnceAndEverythingIsReleasedOnClose)
{
  Open(640, 540);
  auto kids = gX->Children(parent);
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_EQ(kids[0], view->WindowId());
  EXPECT_TRUE(gX->Viewable(view->WindowId()));
  int w = 0, h = 0;
  ASSERT_TRUE(gX->WindowSize(view->WindowId(), w, h));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 540);
  EXPECT_EQ(loop.TimerCount(), 1u);
  EXPECT_EQ(loop.FdCount(), 2u); // the connection and the wake-up for frames drawn in steps
  Settle(200);
  EXPECT_GE(client.frames, 2);

  view.reset();
  gX->Sync();
  EXPECT_TRUE(gX->Children(parent).empty());
  EXPECT_EQ(loop.TimerCount(), 0u);
  EXPECT_EQ(loop.FdCount(), 0u);
}

TEST_F(X11ViewTest, HostWithoutTimersOrFdsGetsNoView)
{
  loop.refuseTimers = true;
  EXPECT_FALSE(X11View::Create(parent, 100, 100, 18, client, loop));
  loop.refuseTimers = false;
  loop.refuseFds = true;
  EXPECT_FALSE(X11View::Create(parent, 100, 100, 18, client, loop));
  EXPECT_FALSE(X11View::Create(0, 100, 100, 18, client, loop));
  EXPECT_EQ(loop.TimerCount(), 0u);
  EXPECT_EQ(loop.FdCount(), 0u);
  gX->Sync();
  EXPECT_TRUE(gX->Children(parent).empty());
}

TEST_F(X11ViewTest, PresentedPixelsReachTheScreen)
{
  Open(200, 100);
  client.Fill(200, 100, [](int x, int y) -> uint32_t {
    return 0xff000000u | (static_cast<uint32_t>(x) << 16) | (static_cast<uint32_t>(y * 2) << 8) | 0x40u;
  });
  Settle(200);
  int w = 0, h = 0;
  auto shot = gX->Capture(parent, w, h);
  ASSERT_EQ(w, 800);
  int wrong = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      if (shot[static_cast<size_t>(y) * w + x] != (client.image[static_cast<size_t>(y) * 200 + x] & 0xffffff))
        ++wrong;
  EXPECT_EQ(wrong, 0);
  // Outside the view the parent's own white shows.
  EXPECT_EQ(shot[static_cast<size_t>(50) * w + 300], 0xffffffu);
}

// Only the presented rectangles change on screen, through shared memory and through the plain
// image requests a remote display gets (PLIMVEX_X11_NO_SHM).
TEST_F(X11ViewTest, PresentedRectanglesAloneReachTheScreenWithAndWithoutSharedMemory)
{
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared memory" : "plain requests");
    if (shared)
      unsetenv("PLIMVEX_X11_NO_SHM");
    else
      setenv("PLIMVEX_X11_NO_SHM", "1", 1);
    view.reset();
    client.image.clear();
    Open(200, 100);
    EXPECT_EQ(view->UsesSharedMemory(), shared);  // made as the view opens, before the first frame
    Settle(100);  // the first exposure joins the next presentation
    std::vector<uint32_t> first(200 * 100, 0xff204060u);
    view->Present(reinterpret_cast<const uint8_t*>(first.data()), 200, 100, 800);
    Settle(100);
    EXPECT_EQ(view->UsesSharedMemory(), shared);
    const uint64_t before = view->PresentStats().pixels;
    std::vector<uint32_t> second(200 * 100, 0xffa0c0e0u);
    const dovemarch::ViewPixelRect rects[] = {{10, 20, 30, 25}, {150, 0, 151, 100}};
    view->Present(reinterpret_cast<const uint8_t*>(second.data()), 200, 100, 800, rects, 2);
    Settle(100);
    EXPECT_EQ(view->PresentStats().pixels - before, 20u * 5u + 100u);
    int w = 0, h = 0;
    const auto shot = gX->Capture(parent, w, h);
    int wrong = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) {
        const bool inside = (x >= 10 && x < 30 && y >= 20 && y < 25) || x == 150;
        if (shot[static_cast<size_t>(y) * w + x] != (inside ? 0xa0c0e0u : 0x204060u))
          ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
  unsetenv("PLIMVEX_X11_NO_SHM");
}

TEST_F(X11ViewTest, PressesDoubleAndTripleClicksInUiUnits)
{
  client.scale = 2.f;
  Open(400, 400);
  Settle(100);
  ASSERT_TRUE(gX->XDoTool("mousemove --window " + std::to_string(parent) + " 100 60 click 1"));
  Settle();
  auto k = client.Kinds();
  ASSERT_EQ(k, (std::vector<std::string>{"down", "up"}));
  EXPECT_FLOAT_EQ(client.events.back().x, 50.f);
  EXPECT_FLOAT_EQ(client.events.back().y, 30.f);
  EXPECT_TRUE(client.events.back().mod.L);
  EXPECT_FALSE(client.events.back().mod.R);

  client.events.clear();
  loop.RunFor(500); // past the double-click time
  ASSERT_TRUE(gX->XDoTool("click --repeat 3 --delay 60 1"));
  Settle();
  EXPECT_EQ(client.Kinds(), (std::vector<std::string>{"down", "up", "dbl", "up", "down", "up"}));

  client.events.clear();
  loop.RunFor(500);
  ASSERT_TRUE(gX->XDoTool("click 3"));
  Settle();
  ASSERT_EQ(client.Kinds(), (std::vector<std::string>{"down", "up"}));
  EXPECT_FALSE(client.events[0].mod.L);
  EXPECT_TRUE(client.events[0].mod.R);

  client.events.clear();
  ASSERT_TRUE(gX->XDoTool("keydown shift click 4 keyup shift"));
  ASSERT_TRUE(gX->XDoTool("click 5"));
  Settle();
  std::vector<Event> wheels;
  for (auto& e : client.events)
    if (e.kind == "wheel")
      wheels.push_back(e);
  ASSERT_EQ(wheels.size(), 2u);
  EXPECT_FLOAT_EQ(wheels[0].dX, 1.f);
  EXPECT_TRUE(wheels[0].mod.S);
  EXPECT_FLOAT_EQ(wheels[1].dX, -1.f);
  EXPECT_FALSE(wheels[1].mod.S);
}

TEST_F(X11ViewTest, DragsCarryDeltasAndLeavingDuringAPressIsReportedAtRelease)
{
  Open(300, 300);
  Settle(100);
  const std::string win = std::to_string(parent);
  ASSERT_TRUE(gX->XDoTool("mousemove --window " + win + " 100 100 mousedown 1"));
  Settle();
  ASSERT_TRUE(gX->XDoTool("mousemove --window " + win + " 110 95"));
  Settle();
  ASSERT_TRUE(gX->XDoTool("mousemove --window " + win + " 500 100")); // outside the 300 x 300 view
  Settle();
  ASSERT_TRUE(gX->XDoTool("mouseup 1"));
  Settle();
  // Zero-length drags may come and are dropped by the dispatcher; the moving ones add up.
  std::vector<std::string> kinds;
  float sumX = 0, sumY = 0;
  for (auto& e : client.events) {
    if (e.kind == "drag") {
      sumX += e.dX;
      sumY += e.dY;
      if (kinds.empty() || kinds.back() != "drag")
        kinds.push_back("drag");
      if (std::abs(e.x - 110.f) < 0.01f) {
        EXPECT_FLOAT_EQ(e.y, 95.f);
      }
    } else if (e.kind != "over") {
      kinds.push_back(e.kind);
    }
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"down", "drag", "up", "out"}));
  EXPECT_FLOAT_EQ(sumX, 400.f);
  EXPECT_FLOAT_EQ(sumY, 0.f);

  // Without a press, leaving reports at once; moving reports hover.
  client.events.clear();
  ASSERT_TRUE(gX->XDoTool("mousemove --window " + win + " 50 50"));
  Settle();
  ASSERT_TRUE(gX->XDoTool("mousemove --window " + win + " 600 50"));
  Settle();
  auto k = client.Kinds(true);
  ASSERT_FALSE(k.empty());
  EXPECT_EQ(k.front(), "over");
  EXPECT_EQ(k.back(), "out");
}

// Moves queued before the view reads any of them come as one drag (each may recompute a picture),
// carrying all of their movement.
TEST_F(X11ViewTest, QueuedMovesComeAsOneDragWithTheirWholeDelta)
{
  Open(300, 300);
  Settle(100);
  const std::string win = std::to_string(parent);
  ASSERT_TRUE(gX->XDoTool("mousemove --window " + win + " 100 100 mousedown 1"));
  Settle();
  client.events.clear();
  std::string moves;
  for (int i = 1; i <= 12; ++i)
    moves += "mousemove --window " + win + " " + std::to_string(100 + 5 * i) + " " + std::to_string(100 - 2 * i) + " ";
  ASSERT_TRUE(gX->XDoTool(moves)); // all reach the server while the loop is not running
  Settle();
  int drags = 0;
  float sumX = 0, sumY = 0, lastX = 0, lastY = 0;
  for (auto& e : client.events) {
    if (e.kind != "drag")
      continue;
    ++drags;
    sumX += e.dX;
    sumY += e.dY;
    lastX = e.x;
    lastY = e.y;
  }
  EXPECT_GE(drags, 1);
  EXPECT_LT(drags, 12);
  EXPECT_FLOAT_EQ(sumX, 60.f);
  EXPECT_FLOAT_EQ(sumY, -24.f);
  EXPECT_FLOAT_EQ(lastX, 160.f);
  EXPECT_FLOAT_EQ(lastY, 76.f);
  ASSERT_TRUE(gX->XDoTool("mouseup 1"));
  Settle();
  EXPECT_EQ(client.Kinds().back(), "up");
}

// A frame drawn in steps goes on at the loop's next turns, not at the next frame tick, and the input
// that came meanwhile is handled once it is done.
TEST_F(X11ViewTest, AFrameInStepsGoesOnAtOnceAndInputWaitsForIt)
{
  Open(300, 300);
  Settle(100);
  ASSERT_TRUE(view->TakesSteps());
  const std::string win = std::to_string(parent);
  ASSERT_TRUE(gX->XDoTool("mousemove --window " + win + " 100 100"));
  Settle();
  client.events.clear();
  client.stepsLeft = 40;
  ASSERT_TRUE(gX->XDoTool("mousemove --window " + win + " 120 110 click 1")); // queued before the steps
  view->Wake();
  const auto start = std::chrono::steady_clock::now();
  loop.RunFor(2000, [&] { return client.stepsLeft == 0; });
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(client.steps, 40);
  // 40 steps one frame period (55 ms) apart would take over two seconds.
  EXPECT_LT(took, std::chrono::milliseconds(1500));
  EXPECT_EQ(client.eventsAtLastStep, 0); // nothing was handled while the frame was drawn
  Settle();
  const auto kinds = client.Kinds();
  EXPECT_EQ(kinds, (std::vector<std::string>{"down", "up"}));
}

TEST_F(X11ViewTest, LockedCursorReportsRelativeMovementAndStaysPut)
{
  client.scale = 2.f;
  Open(400, 400);
  Settle(100);
  ASSERT_TRUE(gX->XDoTool("mousemove --window " + std::to_string(parent) + " 200 300 mousedown 1"));
  Settle();
  view->HideCursor(true, true);
  int rx0 = 0, ry0 = 0;
  ASSERT_TRUE(gX->PointerOnRoot(rx0, ry0));
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(gX->XDoTool("mousemove_relative -- 0 -60"));
    // The next move starts once the view has put the pointer back.
    int rx = -1, ry = -1;
    for (int k = 0; k < 200 && !(gX->PointerOnRoot(rx, ry) && rx == rx0 && ry == ry0); ++k)
      loop.RunFor(20);
  }
  Settle();
  float sum = 0;
  for (auto& e : client.events)
    if (e.kind == "drag")
      sum += e.dY;
  EXPECT_NEAR(sum, -300.f / 2.f, 0.01f);
  int rx = 0, ry = 0;
  ASSERT_TRUE(gX->PointerOnRoot(rx, ry));
  EXPECT_EQ(rx, rx0);
  EXPECT_EQ(ry, ry0);
  view->HideCursor(false, true);
  ASSERT_TRUE(gX->XDoTool("mouseup 1"));
  Settle();
  EXPECT_EQ(client.Kinds().back(), "up");
}

// Moves that reach the server before the view has read any of them (nor warped the pointer back):
// each event is measured against where the server had the pointer when it made it, so a burst adds
// up to the movement, not to a multiple of it.
TEST_F(X11ViewTest, LockedCursorBurstsOfMovesAddUpToTheMovement)
{
  for (float scale : {1.f, 2.f}) {
    client.scale = scale;
    client.events.clear();
    Open(400, 400);
    Settle(100);
    ASSERT_TRUE(gX->XDoTool("mousemove --window " + std::to_string(parent) + " 200 300 mousedown 1"));
    Settle();
    view->HideCursor(true, true);
    int rx0 = 0, ry0 = 0;
    ASSERT_TRUE(gX->PointerOnRoot(rx0, ry0));
    const struct {
      int dx, dy, count;
    } bursts[] = {{0, -20, 3}, {7, 0, 5}, {-3, 11, 4}};
    float expectX = 0, expectY = 0;
    for (const auto& b : bursts) {
      std::string moves;
      for (int i = 0; i < b.count; ++i)
        moves += "mousemove_relative -- " + std::to_string(b.dx) + " " + std::to_string(b.dy) + " ";
      ASSERT_TRUE(gX->XDoTool(moves));
      Settle();
      expectX += static_cast<float>(b.dx * b.count) / scale;
      expectY += static_cast<float>(b.dy * b.count) / scale;
      float sumX = 0, sumY = 0;
      for (auto& e : client.events)
        if (e.kind == "drag") {
          sumX += e.dX;
          sumY += e.dY;
        }
      EXPECT_NEAR(sumX, expectX, 0.01f) << "scale " << scale << ", after the burst of " << b.dx << "," << b.dy;
      EXPECT_NEAR(sumY, expectY, 0.01f) << "scale " << scale << ", after the burst of " << b.dx << "," << b.dy;
      int rx = 0, ry = 0;
      ASSERT_TRUE(gX->PointerOnRoot(rx, ry));
      EXPECT_EQ(rx, rx0);
      EXPECT_EQ(ry, ry0);
    }
    view->HideCursor(false, true);
    ASSERT_TRUE(gX->XDoTool("mouseup 1"));
    Settle();
    view.reset();
  }
}

TEST_F(X11ViewTest, UnhandledKeysGoBackToTheHostWindow)
{
  Open(300, 300);
  Settle(100);
  ASSERT_TRUE(gX->XDoTool("mousemove --window " + std::to_string(parent) + " 10 10 click 1"));
  Settle();
  ASSERT_TRUE(gX->XDoTool("key a key b"));
  Settle();
  std::vector<std::string> keys;
  for (auto& e : client.events)
    if (e.kind.rfind("key", 0) == 0)
      keys.push_back(e.kind + std::to_string(static_cast<int>(e.x)));
  EXPECT_EQ(keys, (std::vector<std::string>{"keydown65", "keyup65", "keydown66", "keyup66"}));
  // The parent saw only "b" (sent on by the view).
  Display* d = gX->Display();
  XSync(d, False);
  int forwarded = 0;
  XEvent ev;
  while (XCheckWindowEvent(d, parent, KeyPressMask | KeyReleaseMask, &ev))
    if (ev.xkey.send_event)
      ++forwarded;
  EXPECT_EQ(forwarded, 2);
}

// A press takes the keyboard focus only when the editor wants keys there. Without the focus, keys
// typed with the pointer over the view still reach it (the host's window has the focus) and the ones
// it does not handle go back to the host's window.
TEST_F(X11ViewTest, APressTakesTheKeyFocusOnlyWhenTheEditorWantsKeys)
{
  Open(300, 300);
  Settle(100);
  Display* d = gX->Display();
  XSetInputFocus(d, parent, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
  auto focus = [&] {
    XSync(d, False);
    ::Window w = 0;
    int revert = 0;
    XGetInputFocus(d, &w, &revert);
    return w;
  };
  ASSERT_EQ(focus(), parent);
  ASSERT_TRUE(gX->XDoTool("mousemove --window " + std::to_string(parent) + " 10 10 click 1"));
  Settle();
  EXPECT_EQ(focus(), parent) << "no control wants keys: the host keeps the focus";
  XEvent ev;
  while (XCheckWindowEvent(d, parent, KeyPressMask | KeyReleaseMask, &ev)) {
  }
  ASSERT_TRUE(gX->XDoTool("key a key b"));
  Settle();
  std::vector<std::string> keys;
  for (auto& e : client.events)
    if (e.kind.rfind("key", 0) == 0)
      keys.push_back(e.kind + std::to_string(static_cast<int>(e.x)));
  EXPECT_EQ(keys, (std::vector<std::string>{"keydown65", "keyup65", "keydown66", "keyup66"}));
  int forwarded = 0;
  while (XCheckWindowEvent(d, parent, KeyPressMask | KeyReleaseMask, &ev))
    forwarded += ev.xkey.send_event ? 1 : 0;
  EXPECT_EQ(forwarded, 2);

  client.wantsKeys = true;
  loop.RunFor(500); // a fresh press, not a double click
  ASSERT_TRUE(gX->XDoTool("click 1"));
  Settle();
  EXPECT_EQ(focus(), view->WindowId());
}

// Leaving and coming back without a button held: the view says so, so the editor can put back the
// pointer shape it had.
TEST_F(X11ViewTest, ComingBackIntoTheViewIsReported)
{
  client.scale = 2.f;
  Open(300, 300);
  Settle(100);
  const std::string win = std::to_string(parent);
  ASSERT_TRUE(gX->XDoTool("mousemove --window " + win + " 40 60"));
  Settle();
  ASSERT_TRUE(gX->XDoTool("mousemove --window " + win + " 500 60"));
  Settle();
  client.events.clear();
  ASSERT_TRUE(gX->XDoTool("mousemove --window " + win + " 100 80"));
  Settle();
  ASSERT_FALSE(client.events.empty());
  EXPECT_EQ(client.events.front().kind, "enter");
  EXPECT_FLOAT_EQ(client.events.front().x, 50.f);
  EXPECT_FLOAT_EQ(client.events.front().y, 40.f);
}

TEST_F(X11ViewTest, ParentDestroyedByHostClosesTheViewSafely)
{
  Open(300, 300);
  Settle(100);
  gX->DestroyWindow(parent);
  parent = 0;
  Settle(200);
  EXPECT_EQ(client.closed, 1);
  EXPECT_FALSE(view);
  EXPECT_EQ(loop.TimerCount(), 0u);
  EXPECT_EQ(loop.FdCount(), 0u);
}

TEST_F(X11ViewTest, ResizeAndCursorsWork)
{
  Open(300, 300);
  view->Resize(600, 450);
  gX->Sync();
  Settle(100);
  int w = 0, h = 0;
  ASSERT_TRUE(gX->WindowSize(view->WindowId(), w, h));
  EXPECT_EQ(w, 600);
  EXPECT_EQ(h, 450);
  for (int c : {0, 5, 11, 99, -1})
    view->SetCursor(c);
  view->HideCursor(true, false);
  EXPECT_TRUE(view->CursorHidden());
  view->HideCursor(false, false);
  EXPECT_FALSE(view->CursorHidden());
}

TEST_F(X11ViewTest, OpeningAndClosingManyTimesLeavesNothingBehind)
{
  for (int i = 0; i < 100; ++i) {
    Open(64, 64);
    loop.RunFor(1);
    view.reset();
  }
  gX->Sync();
  EXPECT_TRUE(gX->Children(parent).empty());
  EXPECT_EQ(loop.TimerCount(), 0u);
  EXPECT_EQ(loop.FdCount(), 0u);
}

TEST(X11ViewOpenURL, OpensWebAddressesAndExistingFilesWithTheDesktopHandler)
{
  // A stand-in xdg-open on PATH records what it was asked to open.
  const std::string dir = std::string(PLIMVEX_TEST_OUTPUT_DIR) + "/fake-opener";
  std::system(("mkdir -p " + dir).c_str());
  const std::string log = dir + "/opened.txt";
  std::remove(log.c_str());
  {
    std::ofstream s(dir + "/xdg-open");
    s << "#!/bin/sh\necho \"$1\" >> " << log << "\n";
  }
  std::system(("chmod +x " + dir + "/xdg-open").c_str());
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir + ":" + oldPath).c_str(), 1);

  EXPECT_TRUE(X11View::OpenURL("https://brenk.audio/plimvex"));
  EXPECT_TRUE(X11View::OpenURL(dir + "/xdg-open"));
  EXPECT_FALSE(X11View::OpenURL("ftp-http-nonsense"));
  EXPECT_FALSE(X11View::OpenURL("/no/such/file"));
  EXPECT_FALSE(X11View::OpenURL(""));
  setenv("PATH", oldPath.c_str(), 1);

  std::string lines;
  for (int i = 0; i < 100 && lines.find('\n', lines.find('\n') + 1) == std::string::npos; ++i) {
    usleep(20000);
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    lines = ss.str();
  }
  EXPECT_NE(lines.find("https://brenk.audio/plimvex\n"), std::string::npos);
  EXPECT_NE(lines.find(dir + "/xdg-open\n"), std::string::npos);
}

} // namespace
