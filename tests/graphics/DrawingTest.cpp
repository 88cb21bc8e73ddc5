#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

namespace dovemarch::test {
namespace {

// A context whose single control runs the given drawing on a transparent frame.
struct Canvas
{
  explicit Canvas(std::function<void(IGContext&)> draw, float scale = 1.f, int w = 100, int h = 100)
    : g(dlg, w, h, 18, scale)
  {
    auto* c = new ProbeControl(IRECT(0, 0, static_cast<float>(w), static_cast<float>(h)), -1, COLOR_TRANSPARENT);
    c->drawHook = std::move(draw);
    g.AttachControl(c);
    g.RunFrame();
  }
  int Alpha(int x, int y) { return PixelAt(g, x, y).a; }
  RecordingDelegate dlg;
  IGContext g;
};

TEST(Drawing, PointPaintsExactlyItsUnitSquare)
{
  for (float scale : {1.f, 2.f})
  {
    Canvas c([](IGContext& g) { g.DrawPoint(COLOR_BLACK, 3, 4); }, scale);
    const int s = static_cast<int>(scale);
    int painted = 0;
    for (int y = 0; y < 20 * s; ++y)
      for (int x = 0; x < 20 * s; ++x)
      {
        const bool inside = x >= 3 * s && x < 4 * s && y >= 4 * s && y < 5 * s;
        EXPECT_EQ(c.Alpha(x, y), inside ? 255 : 0) << x << "," << y << " at scale " << scale;
        painted += c.Alpha(x, y) > 0;
      }
    EXPECT_EQ(painted, s * s);
  }
}

} // namespace
} // namespace dovemarch::test

namespace dovemarch::test {
namespace {

TEST(Text, CenteredMiddleBaselineFollowsFontMetrics)
{
  RecordingDelegate dlg;
  IGContext g(dlg, 100, 100);
  ASSERT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
  IRECT bounds(0, 0, 100, 20);
  const float w = g.MeasureText(IText(14.f), "Hg", bounds);
  EXPECT_GT(w, 5.f);
  // Roboto's hhea: ascender 1900, descender -500, so descent = 14 * 500 / 2400 and the baseline sits at
  // 10 - descent + 7; the occupied box spans ascent to descent around it: 3 .. 17.
  EXPECT_NEAR(bounds.T, 3.f, 1e-3f);
  EXPECT_NEAR(bounds.B, 17.f, 1e-3f);
  EXPECT_NEAR(bounds.CenterX(), 50.f, 1e-3f);
}

TEST(Bitmaps, BundledBackgroundLoads)
{
  RecordingDelegate dlg;
  IGContext g(dlg, 640, 540);
  const IBitmap bg = g.LoadBitmap("bg.png");
  ASSERT_TRUE(bg.IsValid());
  EXPECT_EQ(bg.W(), 640);
  EXPECT_EQ(bg.H(), 540);
}

} // namespace
} // namespace dovemarch::test
