/*
 * Tests IGContext, which holds attached controls, tracks dirty regions, redraws them into a pixel
 * frame, and handles scaling and mouse-driven resizing. Most tests attach ProbeControls from the
 * test support header, run frames with RunFrame, and read results back through PixelAt or
 * GetFramePixels. Later tests run two editors at once on separate threads that use the shared font
 * and bitmap caches. They also check that repainting a region gives the same pixels as repainting
 * the whole control, and that a frame drawn in steps ends identical to one drawn at once.
 */
#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace dovemarch::test {
namespace {

TEST(Context, TagClashReturnsNullAndAttachesNothing)
{
  RecordingDelegate dlg;
  IGContext g(dlg, 100, 100);
  EXPECT_NE(g.AttachControl(new ProbeControl(IRECT(0, 0, 1, 1)), 4), nullptr);
  // Kept in a unique_ptr because a rejected control is not taken by the context and must be freed
  // here.
  std::unique_ptr<ProbeControl> second(new ProbeControl(IRECT(0, 0, 1, 1)));
  EXPECT_EQ(g.AttachControl(second.get(), 4), nullptr);
  EXPECT_EQ(g.NControls(), 1);
  // The tag still maps to the first control.
  EXPECT_NE(g.GetControlWithTag(4), second.get());
}

TEST(Context, BackgroundGoesFirstAndIsDrawnEvenWhenHidden)
{
  RecordingDelegate dlg;
  IGContext g(dlg, 640, 540);
  auto* c = new ProbeControl(IRECT(600, 500, 610, 510));
  g.AttachControl(c);
  // The background is inserted at index 0 even though it is attached after c, which pushes c to
  // index 1.
  g.AttachBackground("bg.png");
  ASSERT_EQ(g.NControls(), 2);
  EXPECT_EQ(g.ControlAt(1), c);
  // A background whose file cannot be found adds no control.
  g.AttachBackground("missing.png");
  EXPECT_EQ(g.NControls(), 2);
  // Hides the background; the frame still paints it, while the hidden probe is not drawn.
  g.ControlAt(0)->Hide(true);
  c->Hide(true);
  g.RunFrame();
  EXPECT_EQ(c->draws, 0);
  EXPECT_EQ(PixelAt(g, 5, 5).a, 255); // the background picture is opaque
}

TEST(Context, ResizeClampsTheScaleAndNotifiesTheDelegate)
{
  RecordingDelegate dlg;
  IGContext g(dlg, 640, 540);
  auto* c = new ProbeControl(IRECT(0, 0, 10, 10));
  g.AttachControl(c);
  // The scale is clamped to the range 0.5 to 4. Here 10 becomes 4, so the delegate is told a width
  // of 640 * 4 = 2560; later 0.1 becomes 0.5, giving a 320-pixel frame.
  g.Resize(640, 540, 10.f);
  EXPECT_EQ(g.GetDrawScale(), 4.f);
  EXPECT_EQ(dlg.lastWidth, 2560);
  g.Resize(640, 540, 0.1f);
  EXPECT_EQ(g.GetDrawScale(), 0.5f);
  EXPECT_EQ(g.GetFramePixels().width, 320);
  const int resizes = dlg.resizes;
  g.Resize(640, 540, 0.5f);
  EXPECT_EQ(dlg.resizes, resizes); // nothing changes, nothing happens
  // A NaN scale is ignored, and the previous 0.5 stays.
  g.Resize(640, 540, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(g.GetDrawScale(), 0.5f);
  // The screen scale multiplies into the frame: 640 * 0.5 * 2 = 640 pixels wide, and the backing
  // pixel scale is 0.5 * 2 = 1.
  g.SetScreenScale(2.f);
  EXPECT_EQ(g.GetFramePixels().width, 640);
  EXPECT_EQ(g.GetBackingPixelScale(), 1.f);
}

TEST(Context, OnlyTheDirtyControlsPaddedRegionIsRedrawn)
{
  RecordingDelegate dlg;
  IGContext g(dlg, 100, 100);
  auto* under = new ProbeControl(IRECT(0, 0, 100, 100), -1, COLOR_BLUE);
  auto* small = new ProbeControl(IRECT(10.2f, 10.2f, 20.f, 20.f), -1, COLOR_RED);
  g.AttachControl(under);
  g.AttachControl(small);
  ASSERT_TRUE(g.RunFrame());
  under->color = COLOR_GREEN; // not dirty: only repainted where the small control's region asks
  small->SetDirty(false);
  ASSERT_TRUE(g.RunFrame());
  // under was drawn in the first frame and once more for the small control's region.
  EXPECT_EQ(under->draws, 2);
  // Region: (10.2 - 0.75, 20 + 0.75) snapped outward = 9 .. 21.
  EXPECT_EQ(PixelAt(g, 9, 9).g, 255);
  EXPECT_EQ(PixelAt(g, 20, 20).g, 255);
  // Pixels just outside the snapped region keep the first frame's blue.
  EXPECT_EQ(PixelAt(g, 8, 8).b, 255);
  EXPECT_EQ(PixelAt(g, 21, 21).b, 255);
  // The small control paints after under, so its own area is red.
  EXPECT_EQ(PixelAt(g, 15, 15).r, 255);
  // Nothing is dirty any more, so RunFrame reports that it drew nothing.
  EXPECT_FALSE(g.RunFrame());
}

TEST(Context, ControlDirtiedDuringDrawIsDrawnNextTick)
{
  RecordingDelegate dlg;
  IGContext g(dlg, 100, 100);
  auto* c = new ProbeControl(IRECT(0, 0, 10, 10));
  int remaining = 2;
  // The hook re-dirties c during its first two draws. Each re-dirtying is drawn on the following
  // tick, which gives three drawing frames and a fourth that draws nothing.
  c->drawHook = [&](IGContext&) {
    if (remaining-- > 0)
      c->SetDirty(false);
  };
  g.AttachControl(c);
  EXPECT_TRUE(g.RunFrame());
  EXPECT_TRUE(g.RunFrame());
  EXPECT_TRUE(g.RunFrame());
  EXPECT_FALSE(g.RunFrame());
  EXPECT_EQ(c->draws, 3);
}

TEST(Context, StrictDrawingRedrawsOneUnion)
{
  RecordingDelegate dlg;
  IGContext g(dlg, 100, 100);
  auto* a = new ProbeControl(IRECT(0, 0, 10, 10));
  auto* b = new ProbeControl(IRECT(50, 50, 60, 60));
  auto* between = new ProbeControl(IRECT(30, 30, 35, 35));
  g.AttachControl(a);
  g.AttachControl(b);
  g.AttachControl(between);
  g.RunFrame();
  // In strict mode the dirty regions are merged into one rectangle, here (0,0)-(60,60) before
  // padding. That is why between, at (30,30)-(35,35), is redrawn although it is not dirty.
  g.SetStrictDrawing(true);
  between->draws = 0;
  a->SetDirty(false);
  b->SetDirty(false);
  // Clearing the first round of dirty flags means only the second pair of SetDirty calls feeds the
  // frame.
  g.SetAllControlsClean();
  a->SetDirty(false);
  b->SetDirty(false);
  g.RunFrame();
  EXPECT_EQ(between->draws, 1); // inside the union of the two dirty regions
}

TEST(Context, UnwritableTargetsAndDegenerateSizesFailCleanly)
{
  RecordingDelegate dlg;
  // A zero-size context has no valid pixel frame, so RunFrame still succeeds but WritePNG has
  // nothing to write.
  IGContext g(dlg, 0, 0);
  g.AttachControl(new ProbeControl(IRECT(0, 0, 10, 10)));
  EXPECT_TRUE(g.RunFrame()); // draws into nothing, without crashing
  EXPECT_FALSE(g.GetFramePixels().IsValid());
  EXPECT_FALSE(g.WritePNG((OutputDir() + "/empty.png").c_str()));
}

TEST(Context, LayoutOnResizeAsksTheDelegateToLayOutAgain)
{
  RecordingDelegate dlg;
  int layouts = 0;
  dlg.SetLayoutFunc([&](IGContext*) { ++layouts; });
  IGContext g(dlg, 640, 540);
  g.Resize(640, 540, 2.f);
  // Layout runs on resize only after SetLayoutOnResize(true).
  EXPECT_EQ(layouts, 0);
  g.SetLayoutOnResize(true);
  g.Resize(640, 540, 1.5f);
  EXPECT_EQ(layouts, 1);
}

TEST(Context, DragResizeScalesFromThePressPosition)
{
  RecordingDelegate dlg;
  IGContext g(dlg, 640, 540);
  auto* corner = new ProbeControl(IRECT(600, 500, 640, 540));
  g.AttachControl(corner);
  g.OnMouseDown({Mouse(620, 520)});
  g.BeginDragResize();
  // Pressed at (620,520) and dragged to (930,780): 930 / 620 = 1.5 and 780 / 520 = 1.5, so the
  // scale becomes 1.5.
  g.OnMouseDrag({Mouse(930, 780, 310, 260)});
  EXPECT_NEAR(g.GetDrawScale(), 1.5f, 1e-5f);
  // While the context is drag-resizing, the control under the press receives no drag events.
  EXPECT_EQ(std::count(corner->events.begin(), corner->events.end(), "drag"), 0);
  g.OnMouseUp({Mouse(930, 780)});
  EXPECT_FALSE(g.IsInDragResize());
  // A pending scale is applied when the press ends.
  g.OnMouseDown({Mouse(620, 520)});
  g.SetPendingResizeScale(2.f);
  g.OnMouseUp({Mouse(620, 520)});
  EXPECT_EQ(g.GetDrawScale(), 2.f);
  // The pending scale is reset to 0 once it has been used.
  EXPECT_EQ(g.GetPendingResizeScale(), 0.f);
}

} // namespace
} // namespace dovemarch::test

#include <thread>

namespace dovemarch::test {
namespace {

// Editors of several plug-in instances share the process-wide caches; each one loads, draws and
// goes away on its own thread here, so the sanitizer builds see every cache access.
TEST(Context, EditorsOnSeveralThreadsShareTheCaches)
{
  // Each round uses its own context and delegate but loads the same font and bitmaps. The draw
  // scale alternates between 1 and 2 through (seed + round) % 2.
  auto editor = [](int seed) {
    for (int round = 0; round < 6; ++round)
    {
      RecordingDelegate dlg;
      IGContext g(dlg, 320, 240, 18, (seed + round) % 2 ? 2.f : 1.f);
      ASSERT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
      const IBitmap bg = g.LoadBitmap("bg.png");
      const IBitmap button = g.LoadBitmap("sm_button.png", 2);
      ASSERT_TRUE(bg.IsValid());
      ASSERT_TRUE(button.IsValid());
      auto* c = new ProbeControl(IRECT(0, 0, 320, 240), -1, COLOR_TRANSPARENT);
      c->drawHook = [&](IGContext& gr) {
        gr.DrawBitmap(bg, IRECT(0, 0, 320, 240));
        gr.DrawBitmap(button, IRECT(10, 10, 42, 42), 1 + round % 2);
        gr.DrawText(IText(14.f, COLOR_WHITE), "shared caches", IRECT(0, 100, 320, 140));
      };
      g.AttachControl(c);
      ASSERT_TRUE(g.RunFrame());
      // The opaque background bitmap covers pixel (2,2), so alpha 255 shows the bitmap taken from
      // the cache was drawn.
      EXPECT_EQ(PixelAt(g, 2, 2).a, 255);
    }
  };
  // Two threads run the same editor loop at once with different seeds, so their scales differ in
  // every round.
  std::thread a(editor, 0);
  std::thread b(editor, 1);
  a.join();
  b.join();
}


namespace regions {

// A scene of everything cairo rasterises differently when a clip cuts it: long diagonal lines,
// polylines with miters, curves, fractional boxes and outlines, some under a clip of the control's own.
void Scene(IGContext& g, uint32_t seed)
{
  // A seeded linear congruential step makes each seed replay the same scene exactly, which the
  // region test relies on.
  uint32_t s = seed;
  const auto next = [&s](float lo, float hi) {
    s = s * 1664525u + 1013904223u;
    // The top 24 bits of the state map to a fraction in [0,1), which is then spread over lo..hi.
    return lo + (hi - lo) * static_cast<float>(s >> 8) / static_cast<float>(1u << 24);
  };
  const auto color = [&] {
    return IColor(static_cast<int>(next(60.f, 255.f)), static_cast<int>(next(0.f, 255.f)),
                  static_cast<int>(next(0.f, 255.f)), static_cast<int>(next(0.f, 255.f)));
  };
  // Forty shapes cycle through six kinds by i % 6. Some ranges reach past the 320x240 control, so
  // lines cross its edges.
  for (int i = 0; i < 40; ++i)
  {
    switch (i % 6)
    {
      case 0: g.DrawLine(color(), next(-20.f, 340.f), next(-20.f, 260.f), next(-20.f, 340.f), next(-20.f, 260.f), nullptr, next(0.5f, 3.f)); break;
      case 1: g.DrawCircle(color(), next(0.f, 320.f), next(0.f, 240.f), next(1.f, 40.f), nullptr, next(0.5f, 2.f)); break;
      case 2: g.FillRect(color(), IRECT(next(0.f, 200.f), next(0.f, 150.f), next(200.f, 330.f), next(150.f, 250.f))); break;
      case 3: g.DrawRect(color(), IRECT(next(0.f, 200.f), next(0.f, 150.f), next(200.f, 330.f), next(150.f, 250.f)), nullptr, next(0.5f, 3.f)); break;
      case 4:
      {
        g.PathClear();
        g.PathMoveTo(next(0.f, 20.f), next(0.f, 240.f));
        for (float x = 20.f; x < 320.f; x += next(1.f, 12.f))
          g.PathLineTo(x, next(100.f, 140.f));
        g.PathStroke(IPattern(color()), next(0.5f, 2.f));
        break;
      }
      default:
      {
        // The previous clip is saved and restored, so later shapes are not cut by this one.
        const IRECT clip = g.GetClipRegion();
        g.SetClipRegion(IRECT(next(0.f, 150.f), 0.f, next(150.f, 320.f), 240.f));
        g.FillCircle(color(), next(0.f, 320.f), next(0.f, 240.f), next(5.f, 60.f));
        g.DrawLine(color(), next(0.f, 320.f), next(0.f, 240.f), next(0.f, 320.f), next(0.f, 240.f));
        g.SetClipRegion(clip);
      }
    }
  }
}

} // namespace regions

// A region is repainted exactly as the whole control would be, and nothing outside it changes,
// though paths cross its edges (cairo shades an edge cut by a clip a little differently).
TEST(Context, ARegionRepaintsExactlyAsTheWholeAndLeavesTheRestAlone)
{
  // For each scale and seed, the test draws the whole scene, then a different scene (seed + 100)
  // as the baseline, then redraws the first scene in four regions only.
  for (const float scale : {1.f, 1.5f, 2.f})
    for (uint32_t seed = 1; seed <= 6; ++seed)
    {
      RecordingDelegate dlg;
      IGContext g(dlg, 320, 240);
      g.Resize(320, 240, scale);
      auto* c = new ProbeControl(IRECT(0, 0, 320, 240), -1, COLOR_BLACK);
      g.AttachControl(c);
      c->drawHook = [seed](IGContext& gc) { regions::Scene(gc, seed); };
      ASSERT_TRUE(g.RunFrame());
      const PixelImageRef px = g.GetFramePixels();
      // stride is in bytes, so stride / 4 is the row length in 32-bit pixels.
      const size_t n = static_cast<size_t>(px.stride / 4) * static_cast<size_t>(px.height);
      const std::vector<uint32_t> whole(px.data, px.data + n);

      c->drawHook = [seed](IGContext& gc) { regions::Scene(gc, seed + 100); };
      c->SetDirty(false);
      ASSERT_TRUE(g.RunFrame());
      const std::vector<uint32_t> before(px.data, px.data + n);

      c->drawHook = [seed](IGContext& gc) { regions::Scene(gc, seed); };
      const IRECT regionsToDraw[] = {IRECT(101, 0, 117, 240), IRECT(0, 77, 320, 91), IRECT(40, 30, 200, 190),
                                     IRECT(299, 200, 320, 240)};
      std::vector<IRECT> drawn; // aligned to the pixel grid by the context
      for (const IRECT& r : regionsToDraw)
      {
        IRECTList rects;
        rects.Add(r);
        g.Draw(rects);
        // Collects what each Draw call actually covered after alignment, because that, not r, is
        // the area that may change.
        drawn.insert(drawn.end(), g.DrawnRegions().begin(), g.DrawnRegions().end());
      }
      const PixelImageRef after = g.GetFramePixels();
      int inside = 0, outside = 0;
      for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x)
        {
          // Each pixel's centre is mapped back to unscaled coordinates by dividing by the scale,
          // then tested against the drawn regions.
          const float ux = (static_cast<float>(x) + 0.5f) / scale, uy = (static_cast<float>(y) + 0.5f) / scale;
          bool in = false;
          for (const IRECT& r : drawn)
            in = in || (r.L <= ux && ux < r.R && r.T <= uy && uy < r.B);
          const size_t i = static_cast<size_t>(y) * static_cast<size_t>(px.stride / 4) + static_cast<size_t>(x);
          // Pixels inside must match the whole-scene frame; pixels outside must match the baseline
          // frame.
          if (in)
            inside += after.data[i] != whole[i];
          else
            outside += after.data[i] != before[i];
        }
      EXPECT_EQ(inside, 0) << "scale " << scale << " seed " << seed;
      EXPECT_EQ(outside, 0) << "scale " << scale << " seed " << seed;
    }
}


// A frame drawn in steps, a piece per step as a window draws a long one, ends with the pixels of the
// frame drawn at once, reports Partial until then, and lists what it drew only when complete. A
// control attached halfway gives the frame up: the next one draws everything again.
TEST(Context, AFrameDrawnInStepsEndsAsTheFrameDrawnAtOnce)
{
  // Three overlapping controls, each drawing a scene seeded from seed plus its index.
  const auto scene = [](IGContext& g, uint32_t seed) {
    for (int i = 0; i < 3; ++i)
    {
      auto* c = new ProbeControl(IRECT(40.f * static_cast<float>(i), 20.f * static_cast<float>(i), 320, 240), -1,
                                 IColor(255, 20 * i, 40, 60));
      c->drawHook = [seed, i](IGContext& gc) { regions::Scene(gc, seed + static_cast<uint32_t>(i)); };
      g.AttachControl(c);
    }
  };
  const auto same = [](IGContext& a, IGContext& b) {
    const PixelImageRef pa = a.GetFramePixels(), pb = b.GetFramePixels();
    const size_t n = static_cast<size_t>(pa.stride / 4) * static_cast<size_t>(pa.height);
    // The frames must match in height, stride and every 32-bit word, row padding included.
    return pa.height == pb.height && pa.stride == pb.stride && std::equal(pa.data, pa.data + n, pb.data);
  };
  for (const float scale : {1.f, 1.5f, 2.f})
  {
    RecordingDelegate dlg;
    IGContext atOnce(dlg, 320, 240);
    atOnce.Resize(320, 240, scale);
    scene(atOnce, 7);
    ASSERT_TRUE(atOnce.RunFrame());

    IGContext stepped(dlg, 320, 240);
    stepped.Resize(320, 240, scale);
    scene(stepped, 7);
    int partial = 0;
    IGContext::EFrameStep step;
    while ((step = stepped.StepFrame(IGContext::FrameClock::now())) == IGContext::EFrameStep::Partial)
    {
      ++partial;
      EXPECT_TRUE(stepped.FramePending());
      // Guards against a StepFrame that never completes.
      ASSERT_LT(partial, 10000);
    }
    EXPECT_EQ(step, IGContext::EFrameStep::Complete);
    // More than three Partial steps shows that the frame really was split.
    EXPECT_GT(partial, 3) << "scale " << scale;
    EXPECT_FALSE(stepped.FramePending());
    IRECT drawn;
    for (const IRECT& r : stepped.DrawnRegions())
      drawn.UnionWith(r);
    // Once the frame is complete, the DrawnRegions together cover the whole 320x240 area.
    EXPECT_TRUE(drawn.Contains(IRECT(0, 0, 320, 240))) << "scale " << scale;
    EXPECT_TRUE(same(stepped, atOnce)) << "scale " << scale;
    // With nothing dirty, a step reports Clean.
    EXPECT_EQ(stepped.StepFrame(IGContext::FrameClock::now()), IGContext::EFrameStep::Clean);

    // Halfway through a repaint a control comes: the frame is given up and all is drawn again.
    stepped.SetAllControlsDirty();
    EXPECT_EQ(stepped.StepFrame(IGContext::FrameClock::now()), IGContext::EFrameStep::Partial);
    stepped.AttachControl(new ProbeControl(IRECT(100, 100, 140, 140), -1, COLOR_GREEN));
    atOnce.AttachControl(new ProbeControl(IRECT(100, 100, 140, 140), -1, COLOR_GREEN));
    ASSERT_TRUE(atOnce.RunFrame());
    // Steps until nothing is left to draw, so the given-up frame's redraw has fully finished
    // before the comparison.
    while (stepped.StepFrame(IGContext::FrameClock::now()) != IGContext::EFrameStep::Clean)
    {
    }
    EXPECT_TRUE(same(stepped, atOnce)) << "scale " << scale;
  }
}

} // namespace
} // namespace dovemarch::test
