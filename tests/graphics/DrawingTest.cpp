/*
 * Renders small scenes through IGContext into an off-screen frame and reads device pixels back to
 * pin down geometry, blending, clipping, text placement, bitmap loading and the shared bitmap and
 * font caches. Most tests build a Canvas, whose constructor runs one frame with a single full-size
 * transparent probe whose draw hook holds the scene. They then sample alpha or colour with PixelAt
 * in device pixels. At scale s one UI unit covers s device pixels, which is why expected positions
 * are multiplied by the scale. Some tests first write PNG or font files into OutputDir and then
 * load them back.
 */
#include "GraphicsTestSupport.h"

#include "framework/ResourcePaths.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace dovemarch::test {
namespace {

// A context whose single control runs the given drawing on a transparent frame.
struct Canvas
{
  // scale is device pixels per UI unit, so every expected device coordinate in a scaled Canvas is
  // the UI coordinate times the scale.
  explicit Canvas(std::function<void(IGContext&)> draw, float scale = 1.f, int w = 100, int h = 100)
    : g(dlg, w, h, 18, scale)
  {
    // The probe covers the whole view with a transparent colour, so only what the hook draws shows
    // in the frame.
    auto* c = new ProbeControl(IRECT(0, 0, static_cast<float>(w), static_cast<float>(h)), -1, COLOR_TRANSPARENT);
    c->drawHook = std::move(draw);
    g.AttachControl(c);
    // Drawing happens inside RunFrame, so pixels can be read once construction finishes.
    g.RunFrame();
  }
  // x and y are device pixels, not UI units.
  int Alpha(int x, int y) { return PixelAt(g, x, y).a; }
  RecordingDelegate dlg;
  IGContext g;
};

TEST(Drawing, PointPaintsExactlyItsUnitSquare)
{
  for (float scale : {1.f, 2.f})
  {
    // A point at (3, 4) must cover UI square 3..4 x 4..5; at scale 2 that is device pixels 6..7 x
    // 8..9, four pixels in all.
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

// At fractional scales a point paints whole device pixels: a row of points covers its stretch of
// pixels edge to edge, each pixel in one point's colour, with no blended seam between neighbours.
TEST(Drawing, PointsTileWholeDevicePixelsAtFractionalScales)
{
  for (float scale : {1.25f, 1.5f, 1.75f})
  {
    Canvas c(
      [](IGContext& g) {
        for (int x = 0; x < 10; ++x)
          g.DrawPoint(x % 2 ? COLOR_WHITE : COLOR_BLACK, 2.f + static_cast<float>(x), 3.f);
      },
      scale);
    // first is the first device pixel whose centre lies strictly right of 2 * scale. For example,
    // scale 1.5 gives floor(3 - 0.5) + 1 = 3, whose centre 3.5 is past 3.0.
    const int first = static_cast<int>(std::floor(2.f * scale - 0.5f)) + 1;
    // end is one past the last pixel whose centre is at or left of 12 * scale. At 1.5 that is
    // floor(17.5) + 1 = 18, and pixel 17 has centre 17.5, which is at most 18.
    const int end = static_cast<int>(std::floor(12.f * scale - 0.5f)) + 1;
    // This is the device row containing the centre of UI row 3; at 1.75, 6.125 truncates to row 6.
    const int row = static_cast<int>(3.5f * scale);
    // Ten runs of one colour each, every run as wide as the scale rounded down or up.
    std::vector<int> runs;
    // previous starts at -1, which no channel value equals, so the first pixel always opens a run.
    for (int x = first, previous = -1; x < end; ++x)
    {
      const Pixel p = PixelAt(c.g, x, row);
      EXPECT_EQ(p.a, 255) << x << " at scale " << scale;
      EXPECT_TRUE(p.r == 0 || p.r == 255) << x << " at scale " << scale << ": " << p.r;
      if (p.r != previous)
        runs.push_back(0);
      ++runs.back();
      previous = p.r;
    }
    EXPECT_EQ(runs.size(), 10u) << "at scale " << scale;
    for (int run : runs)
      EXPECT_TRUE(run == static_cast<int>(std::floor(scale)) || run == static_cast<int>(std::ceil(scale)))
        << run << " at scale " << scale;
    // The pixels just outside the stretch must stay untouched, so the points do not bleed past the
    // ten units.
    EXPECT_EQ(PixelAt(c.g, first - 1, row).a, 0) << "at scale " << scale;
    EXPECT_EQ(PixelAt(c.g, end, row).a, 0) << "at scale " << scale;
  }
}

TEST(Drawing, VerticalLineFractionTruncatesTheOffsetHorizontalDoesNot)
{
  // The line sits at L plus the fraction of the width. Here 0.55 * 10 = 5.5 lands on x = 5, while
  // the horizontal case below keeps 5.5, measured up from B.
  Canvas v([](IGContext& g) { g.DrawVerticalLine(COLOR_BLACK, IRECT(0, 0, 10, 10), 0.55f); });
  // x = 5: a 1-unit line centred on 5 covers half of columns 4 and 5.
  EXPECT_NEAR(v.Alpha(4, 5), 128, 2);
  EXPECT_NEAR(v.Alpha(5, 5), 128, 2);
  EXPECT_EQ(v.Alpha(3, 5), 0);
  EXPECT_EQ(v.Alpha(6, 5), 0);

  Canvas h([](IGContext& g) { g.DrawHorizontalLine(COLOR_BLACK, IRECT(0, 0, 10, 10), 0.55f); });
  // y = 10 - 5.5 = 4.5: the line covers row 4 exactly.
  EXPECT_EQ(h.Alpha(5, 4), 255);
  EXPECT_EQ(h.Alpha(5, 3), 0);
  EXPECT_EQ(h.Alpha(5, 5), 0);
}

TEST(Drawing, ArcsSweepClockwiseFromTwelveOClock)
{
  // Maps degrees, measured clockwise from twelve o'clock, to the pixel on a radius-40 ring around
  // (50, 50). For example, 0 gives (50, 10) and 90 gives (90, 50), since y grows downwards.
  auto at = [](Canvas& c, double deg) {
    const double rad = deg * M_PI / 180.0;
    return c.Alpha(static_cast<int>(50 + 40 * std::sin(rad)), static_cast<int>(50 - 40 * std::cos(rad)));
  };
  // The threshold of 100 rather than 255 leaves room for anti-aliasing across the 3-unit stroke.
  Canvas quarter([](IGContext& g) { g.DrawArc(COLOR_BLACK, 50, 50, 40, 0, 90, nullptr, 3.f); });
  EXPECT_GT(at(quarter, 10), 100);
  EXPECT_GT(at(quarter, 45), 100);
  EXPECT_GT(at(quarter, 80), 100);
  EXPECT_EQ(at(quarter, 135), 0);
  EXPECT_EQ(at(quarter, 270), 0);
  EXPECT_EQ(at(quarter, 315), 0);

  // Swapped angles do not give the same quarter: the arc runs clockwise from 90 all the way round
  // to 0, so 45 stays empty and the other three quarters are painted.
  Canvas longWay([](IGContext& g) { g.DrawArc(COLOR_BLACK, 50, 50, 40, 90, 0, nullptr, 3.f); });
  EXPECT_EQ(at(longWay, 45), 0);
  EXPECT_GT(at(longWay, 135), 100);
  EXPECT_GT(at(longWay, 225), 100);
  EXPECT_GT(at(longWay, 315), 100);

  Canvas circle([](IGContext& g) { g.DrawCircle(COLOR_BLACK, 50, 50, 40, nullptr, 3.f); });
  for (double deg = 0; deg < 360; deg += 30)
    EXPECT_GT(at(circle, deg), 100) << deg;
}

TEST(Drawing, RoundRectWithZeroRadiusIsThePlainRectangle)
{
  // A zero radius must match FillRect pixel for pixel, including the anti-aliasing on every edge.
  Canvas round([](IGContext& g) { g.FillRoundRect(COLOR_BLACK, IRECT(10, 10, 30, 30), 0.f); });
  Canvas plain([](IGContext& g) { g.FillRect(COLOR_BLACK, IRECT(10, 10, 30, 30)); });
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(round.Alpha(x, y), plain.Alpha(x, y)) << x << "," << y;
  EXPECT_EQ(plain.Alpha(10, 10), 255);
  // Radius 8 cuts the corner, so the corner pixel is empty while the centre stays solid.
  Canvas rounded([](IGContext& g) { g.FillRoundRect(COLOR_BLACK, IRECT(10, 10, 30, 30), 8.f); });
  EXPECT_EQ(rounded.Alpha(10, 10), 0);
  EXPECT_EQ(rounded.Alpha(20, 20), 255);
}

TEST(Drawing, BlendWeightAndMethod)
{
  // Weight 0.5 halves the source alpha: 200 * 0.5 = 100. Because stored pixels are premultiplied,
  // red 255 also reads 255 * 100 / 255 = 100.
  const IBlend half(EBlend::SrcOver, 0.5f);
  Canvas c([&](IGContext& g) {
    g.FillRect(IColor(200, 255, 0, 0), IRECT(0, 0, 10, 10), &half);
    g.FillRect(IColor(200, 255, 0, 0), IRECT(10, 0, 20, 10), nullptr);
    g.FillRect(COLOR_BLACK, IRECT(20, 0, 30, 10));
    g.FillRect(COLOR_WHITE, IRECT(20, 0, 30, 10), &BLEND_DST_OVER); // goes under: black stays
    g.FillRect(COLOR_BLACK, IRECT(30, 0, 40, 10));
    const IBlend clear(42, 1.f);
    g.FillRect(COLOR_WHITE, IRECT(30, 0, 40, 10), &clear);
  });
  EXPECT_EQ(c.Alpha(5, 5), 100);
  EXPECT_EQ(PixelAt(c.g, 5, 5).r, 100); // premultiplied
  // With no blend, the colour's own alpha of 200 is stored as is.
  EXPECT_EQ(c.Alpha(15, 5), 200);
  EXPECT_EQ(PixelAt(c.g, 25, 5).r, 0);
  EXPECT_EQ(c.Alpha(25, 5), 255);
  EXPECT_EQ(c.Alpha(35, 5), 0);
}

TEST(Drawing, ControlDrawingIsClippedToItsPaddedRegion)
{
  RecordingDelegate dlg;
  IGContext g(dlg, 100, 100);
  // The hook fills the whole view, far beyond the 10 x 10 control, so that any drawing outside its
  // region would show.
  auto* c = new ProbeControl(IRECT(20, 20, 30, 30), -1, COLOR_TRANSPARENT);
  c->drawHook = [](IGContext& gr) { gr.FillRect(COLOR_BLACK, IRECT(0, 0, 100, 100)); };
  g.AttachControl(c);
  g.RunFrame();
  // Region: 20 - 0.75 .. 30 + 0.75 snapped outward = 19 .. 31, with hard edges.
  EXPECT_EQ(PixelAt(g, 19, 19).a, 255);
  EXPECT_EQ(PixelAt(g, 30, 30).a, 255);
  EXPECT_EQ(PixelAt(g, 18, 25).a, 0);
  EXPECT_EQ(PixelAt(g, 31, 25).a, 0);
}

TEST(Drawing, ExplicitClipStaysInsideTheRegionBeingRedrawn)
{
  RecordingDelegate dlg;
  IGContext g(dlg, 100, 100);
  auto* c = new ProbeControl(IRECT(20, 20, 30, 30), -1, COLOR_TRANSPARENT);
  c->drawHook = [](IGContext& gr) {
    const IRECT saved = gr.GetClipRegion();
    // Asking for the whole view still yields only the control's region 19..31: the requested clip
    // is intersected with the region being redrawn.
    gr.SetClipRegion(IRECT(0, 0, 100, 100));
    gr.FillRect(COLOR_BLACK, IRECT(0, 0, 100, 100));
    // Clipping from x = 25 paints white over the right part only, so (30, 30) turns white while
    // (19, 19) keeps black.
    gr.SetClipRegion(IRECT(25, 0, 100, 100));
    gr.FillRect(COLOR_WHITE, IRECT(0, 0, 100, 100));
    gr.SetClipRegion(IRECT(60, 60, 70, 70)); // wholly outside: nothing
    gr.FillRect(COLOR_RED, IRECT(0, 0, 100, 100));
    // Restoring the saved clip leaves the context as the frame set it for any later drawing.
    gr.SetClipRegion(saved);
  };
  g.AttachControl(c);
  g.RunFrame();
  EXPECT_EQ(PixelAt(g, 19, 19).a, 255);
  EXPECT_EQ(PixelAt(g, 19, 19).r, 0);
  EXPECT_EQ(PixelAt(g, 30, 30).r, 255);
  EXPECT_EQ(PixelAt(g, 30, 30).g, 255);
  EXPECT_EQ(PixelAt(g, 18, 25).a, 0);
  EXPECT_EQ(PixelAt(g, 31, 25).a, 0);
  EXPECT_EQ(PixelAt(g, 65, 65).a, 0);
}

TEST(Drawing, BadInputDrawsNothingAndNeverBreaksLaterDrawing)
{
  // Each call in the hook below is invalid on its own; the all-transparent check afterwards shows
  // that none of them drew anything.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Canvas c([&](IGContext& g) {
    g.FillRect(COLOR_BLACK, IRECT(30, 10, 10, 30));      // R < L
    g.FillRect(COLOR_BLACK, IRECT(10, 30, 30, 10));      // B < T
    g.DrawRect(COLOR_BLACK, IRECT(10, 10, 30, 30), nullptr, 0.f);
    g.DrawRect(COLOR_BLACK, IRECT(10, 10, 30, 30), nullptr, -3.f);
    g.FillCircle(COLOR_BLACK, 50, 50, -5.f);
    g.FillCircle(COLOR_BLACK, 50, 50, 0.f);
    g.FillEllipse(COLOR_BLACK, IRECT(10, 10, 10, 40));
    g.DrawLine(COLOR_BLACK, nan, 0, 50, 50);
    g.FillTriangle(COLOR_BLACK, 0, 0, inf, 0, 0, 50);
    g.DrawArc(COLOR_BLACK, 50, 50, 20, nan, 90);
    g.PathTransformScale(0.f, 0.f); // singular: later points are dropped until it is replaced
    // The full-canvas fill must paint nothing, because the singular transform is still in effect
    // when it is drawn.
    g.FillRect(COLOR_BLACK, IRECT(0, 0, 100, 100));
    g.PathTransformReset();
    IText noFont(14.f);
    noFont.SetFont("NoSuchFont");
    g.DrawText(noFont, "hello", IRECT(0, 0, 100, 100));
    // Null text, empty text and a negative size must each draw nothing.
    g.DrawText(DEFAULT_TEXT, nullptr, IRECT(0, 0, 100, 100));
    g.DrawText(DEFAULT_TEXT, "", IRECT(0, 0, 100, 100));
    g.DrawText(DEFAULT_TEXT.WithSize(-4.f), "x", IRECT(0, 0, 100, 100));
    g.DrawBitmap(IBitmap(), IRECT(0, 0, 100, 100));
    g.DrawImage(PixelImageRef{}, IRECT(0, 0, 100, 100));
  });
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      ASSERT_EQ(c.Alpha(x, y), 0) << x << "," << y;

  IRECT bounds(0, 0, 100, 20);
  IText noFont(14.f);
  noFont.SetFont("NoSuchFont");
  // With an unknown font, measuring returns 0 and empties the bounds.
  EXPECT_EQ(c.g.MeasureText(noFont, "hello", bounds), 0.f);
  EXPECT_TRUE(bounds.IsEmpty());
  // Invalid UTF-8 measures nothing and leaves the context usable.
  bounds = IRECT(0, 0, 100, 20);
  // Loads a real font so that the failures that follow come from the text itself, not from a
  // missing font.
  ASSERT_TRUE(c.g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
  EXPECT_EQ(c.g.MeasureText(DEFAULT_TEXT, "\xff\xfe", bounds), 0.f);
  bounds = IRECT(0, 0, 100, 20);
  // A valid string measured afterwards has width again, so the bad bytes left no broken state
  // behind.
  EXPECT_GT(c.g.MeasureText(DEFAULT_TEXT, "ok", bounds), 0.f);
}

TEST(Drawing, PreparedImageBlitIsPixelExactAtWholeRatios)
{
  // The test expects these four values to read back, in order, as red, green, blue and an alpha of
  // 128.
  uint32_t pixels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x80000000u};
  // A 2 x 2 image with a stride of 8 bytes, that is two 32-bit pixels per row.
  const PixelImageRef img{pixels, 2, 2, 8};
  // The 2 x 2-unit destination at (10, 10) covers device pixels 20..23 at scale 2.
  Canvas c([&](IGContext& g) { g.DrawImage(img, IRECT(10, 10, 12, 12)); }, 2.f);
  // Each image pixel covers 2 x 2 device pixels at scale 2.
  EXPECT_EQ(PixelAt(c.g, 20, 20).r, 255);
  EXPECT_EQ(PixelAt(c.g, 21, 21).r, 255);
  EXPECT_EQ(PixelAt(c.g, 22, 20).g, 255);
  EXPECT_EQ(PixelAt(c.g, 20, 22).b, 255);
  EXPECT_EQ(PixelAt(c.g, 23, 23).a, 128);
  EXPECT_EQ(PixelAt(c.g, 24, 24).a, 0);
  EXPECT_EQ(PixelAt(c.g, 19, 19).a, 0);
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
  // MeasureText returns the width and rewrites bounds in place to the box the text would occupy.
  const float w = g.MeasureText(IText(14.f), "Hg", bounds);
  EXPECT_GT(w, 5.f);
  // Roboto's hhea: ascender 1900, descender -500, so descent = 14 * 500 / 2400 and the baseline sits at
  // 10 - descent + 7; the occupied box spans ascent to descent around it: 3 .. 17.
  EXPECT_NEAR(bounds.T, 3.f, 1e-3f);
  EXPECT_NEAR(bounds.B, 17.f, 1e-3f);
  EXPECT_NEAR(bounds.CenterX(), 50.f, 1e-3f);
}

TEST(Text, GlyphsStayBetweenAscentAndDescent)
{
  RecordingDelegate dlg;
  IGContext g(dlg, 100, 40);
  ASSERT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
  // The control covers only the top 20 rows of a 40-row view, so ink below row 20 would show as a
  // wrong bottom.
  auto* c = new ProbeControl(IRECT(0, 0, 100, 20), -1, COLOR_TRANSPARENT);
  c->drawHook = [](IGContext& gr) { gr.DrawText(IText(14.f), "Hg", IRECT(0, 0, 100, 20)); };
  g.AttachControl(c);
  g.RunFrame();
  // The start values lie outside any real hit, so the first inked pixel replaces all four.
  int top = 100, bottom = -1, left = 100, right = -1;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x)
      if (PixelAt(g, x, y).a > 40)
      {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
  // Baseline 14.08; cap height of Roboto is ~0.71 em (em = 11.95): H starts near row 5.6, g ends near 17.
  EXPECT_GE(top, 4);
  EXPECT_LE(top, 6);
  EXPECT_GE(bottom, 15);
  EXPECT_LE(bottom, 17);
  // Centred text: the midpoint of the inked columns must be within 2 of the box centre at 50.
  EXPECT_NEAR((left + right) / 2.0, 50.0, 2.0);
}

// Writes a test picture: n frames stacked vertically, frame i filled with colours[i].
std::string WriteFramesPNG(const std::string& name, int w, int frameH, const std::vector<uint32_t>& colours)
{
  std::filesystem::create_directories(OutputDir());
  const std::string path = OutputDir() + "/" + name;
  // One ARGB surface holds frameH * n rows, and frame i fills rows frameH * i up to frameH * (i +
  // 1).
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, frameH * static_cast<int>(colours.size()));
  cairo_t* cr = cairo_create(s);
  for (size_t i = 0; i < colours.size(); ++i)
  {
    const uint32_t c = colours[i];
    // Each colour is read as 0xRRGGBB by shifting, and is drawn opaque whatever the top byte
    // holds.
    cairo_set_source_rgba(cr, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0, 1.0);
    cairo_rectangle(cr, 0, frameH * static_cast<double>(i), w, frameH);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
  return path;
}

TEST(Bitmaps, FrameTwoOfThreeShowsTheMiddleRows)
{
  const std::string path = WriteFramesPNG("frames3.png", 20, 30, {0xFF0000, 0x00FF00, 0x0000FF});
  RecordingDelegate dlg;
  IGContext g(dlg, 100, 100);
  // Three frames at scale 1: H reports the full 90-pixel height, and FrameHeight is 90 / 3 = 30.
  const IBitmap bmp = g.LoadBitmap(path.c_str(), 3, false, 1);
  ASSERT_TRUE(bmp.IsValid());
  EXPECT_EQ(bmp.H(), 90);
  EXPECT_EQ(bmp.FrameHeight(), 30);
  auto* c = new ProbeControl(IRECT(10, 10, 30, 40), -1, COLOR_TRANSPARENT);
  // Frame 2 of 3 selects the middle stripe, which the checks below expect to read as pure green.
  c->drawHook = [&](IGContext& gr) { gr.DrawBitmap(bmp, IRECT(10, 10, 30, 40), 2); };
  g.AttachControl(c);
  g.RunFrame();
  EXPECT_EQ(PixelAt(g, 15, 10).g, 255);
  EXPECT_EQ(PixelAt(g, 15, 39).g, 255);
  EXPECT_EQ(PixelAt(g, 15, 10).r, 0);
  EXPECT_EQ(PixelAt(g, 15, 40).a, 0); // bounds only select what is shown
  EXPECT_EQ(PixelAt(g, 15, 9).a, 0);
}

TEST(Bitmaps, ScaleSearchPrefersTheTargetVariantAndCachesScaledCopies)
{
  const std::string plain = WriteFramesPNG("pic.png", 10, 10, {0xFF0000});
  // The @2x sibling at twice the size lets the loader choose a file by target scale.
  const std::string twice = WriteFramesPNG("pic@2x.png", 20, 20, {0x0000FF});
  RecordingDelegate dlg;
  IGContext g(dlg, 100, 100);
  const IBitmap at1 = g.LoadBitmap(plain.c_str(), 1, false, 1);
  // Target scale 2 picks the @2x file: 20 device pixels wide but 10 UI units.
  const IBitmap at2 = g.LoadBitmap(plain.c_str(), 1, false, 2);
  ASSERT_TRUE(at1.IsValid());
  ASSERT_TRUE(at2.IsValid());
  EXPECT_EQ(at1.GetScale(), 1);
  EXPECT_EQ(at2.GetScale(), 2);
  EXPECT_EQ(at2.W(), 10); // UI units
  EXPECT_EQ(at2.GetAPIBitmap()->GetWidth(), 20);
  // Target 3: no @3x file, so the @3x search falls through to the next found variant and is scaled.
  const IBitmap at3 = g.LoadBitmap(plain.c_str(), 1, false, 3);
  ASSERT_TRUE(at3.IsValid());
  EXPECT_EQ(at3.GetAPIBitmap()->GetWidth(), 30);
  // Loading the same path at the same scale again returns the cached API bitmap rather than
  // scaling a new copy.
  EXPECT_EQ(g.LoadBitmap(plain.c_str(), 1, false, 3).GetAPIBitmap(), at3.GetAPIBitmap());
  EXPECT_FALSE(g.LoadBitmap("nothing-here.png").IsValid());
  EXPECT_FALSE(g.LoadBitmap((OutputDir() + "/frames3.txt").c_str()).IsValid());
  // The extension check ignores case and accepts jpeg but not gif.
  EXPECT_TRUE(IGContext::BitmapExtSupported("PNG"));
  EXPECT_TRUE(IGContext::BitmapExtSupported("jpeg"));
  EXPECT_FALSE(IGContext::BitmapExtSupported("gif"));
}

TEST(Bitmaps, PlainFileScaledForADoubleDensityDisplayIsSharedByLaterEditors)
{
  RecordingDelegate dlg;
  IGContext first(dlg, 640, 540);
  // At screen scale 2 with no explicit target, the plain file is scaled up to 1280 device pixels,
  // still 640 UI units wide.
  first.SetScreenScale(2.f);
  const IBitmap bg = first.LoadBitmap("bg.png");
  ASSERT_TRUE(bg.IsValid());
  EXPECT_EQ(bg.GetScale(), 2);
  EXPECT_EQ(bg.W(), 640);
  EXPECT_EQ(bg.GetAPIBitmap()->GetWidth(), 1280);
  IGContext second(dlg, 640, 540);
  // A second context asking for the same name at scale 2 gets the very same API bitmap, so the
  // cache is shared across contexts.
  EXPECT_EQ(second.LoadBitmap("bg.png", 1, false, 2).GetAPIBitmap(), bg.GetAPIBitmap());
}

TEST(Bitmaps, CorruptFilesGiveInvalidBitmaps)
{
  std::filesystem::create_directories(OutputDir());
  const std::string path = OutputDir() + "/corrupt.png";
  FILE* f = std::fopen(path.c_str(), "wb");
  // The file has a .png name, but its content is not a decodable picture.
  std::fputs("\x89PNG\r\n\x1a\nnot really", f);
  std::fclose(f);
  RecordingDelegate dlg;
  IGContext g(dlg, 100, 100);
  const IBitmap b = g.LoadBitmap(path.c_str());
  EXPECT_FALSE(b.IsValid());
  // An invalid bitmap reports a zero frame width, not stale dimensions.
  EXPECT_EQ(b.FrameWidth(), 0);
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

#include "graphics/IGContextCaches.h"

namespace dovemarch::test {
namespace {

TEST(Fonts, FilesWithoutTheRequiredTablesAreRefused)
{
  std::filesystem::create_directories(OutputDir());
  const std::string garbage = OutputDir() + "/garbage.ttf";
  {
    FILE* f = std::fopen(garbage.c_str(), "wb");
    std::fputs("OTTO this is not a font at all", f);
    std::fclose(f);
  }
  // The first 4 kB of a real font: the table directory survives, the tables do not.
  std::vector<uint8_t> roboto;
  std::string located;
  ASSERT_TRUE(LocateResource("Roboto-Regular.ttf", "ttf", located, kPlugBundleID, nullptr, nullptr));
  ASSERT_TRUE(ReadResource(located, roboto));
  const std::string truncated = OutputDir() + "/truncated.ttf";
  {
    FILE* f = std::fopen(truncated.c_str(), "wb");
    // This copies a fixed 4096 bytes of the real font file.
    std::fwrite(roboto.data(), 1, 4096, f);
    std::fclose(f);
  }
  RecordingDelegate dlg;
  IGContext g(dlg, 10, 10);
  EXPECT_FALSE(g.LoadFont("Garbage", garbage.c_str()));
  EXPECT_FALSE(g.LoadFont("Truncated", truncated.c_str()));
  EXPECT_FALSE(g.LoadFont("Missing", "NoSuchFont.ttf"));
  // An empty name is refused even when the file is a valid font.
  EXPECT_FALSE(g.LoadFont("", "Roboto-Regular.ttf"));
  EXPECT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
  EXPECT_TRUE(g.LoadFont("Roboto-Regular", "NoSuchFont.ttf")); // already registered: not loaded again
  IRECT bounds(0, 0, 10, 10);
  IText truncatedText(12.f);
  truncatedText.SetFont("Truncated");
  // A font whose registration failed measures as zero width.
  EXPECT_EQ(g.MeasureText(truncatedText, "x", bounds), 0.f);
}

TEST(Caches, LastContextToGoEmptiesTheSharedCaches)
{
  RecordingDelegate dlg;
  auto first = std::make_unique<IGContext>(dlg, 640, 540);
  auto second = std::make_unique<IGContext>(dlg, 640, 540);
  ASSERT_TRUE(first->LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
  ASSERT_TRUE(first->LoadBitmap("sm_button.png", 2).IsValid());
  // Destroying the first context keeps the cached entries while another context lives; the second
  // can still measure with the font the first loaded.
  first.reset();
  EXPECT_GE(StaticStorage<APIBitmap>::Accessor(BitmapCache()).Size(), 1u);
  EXPECT_GE(StaticStorage<APIFont>::Accessor(FontCache()).Size(), 1u);
  IRECT bounds(0, 0, 100, 20);
  EXPECT_GT(second->MeasureText(DEFAULT_TEXT, "still here", bounds), 0.f);
  // When the last context goes, the bitmap, font and font descriptor caches are all emptied.
  second.reset();
  EXPECT_EQ(StaticStorage<APIBitmap>::Accessor(BitmapCache()).Size(), 0u);
  EXPECT_EQ(StaticStorage<APIFont>::Accessor(FontCache()).Size(), 0u);
  EXPECT_EQ(StaticStorage<PlatformFont>::Accessor(FontDescriptorCache()).Size(), 0u);
  EXPECT_EQ(StaticStorage<APIBitmap>::Accessor(BitmapCache()).Count(), 0);
}

TEST(Caches, KeysCarryTheScale)
{
  // A key is the path, a dash, the scale with one decimal and "x", so one file has a separate
  // entry per scale.
  EXPECT_EQ(StaticStorage<APIBitmap>::MakeKey("bg.png", 2.0), "bg.png-2.0x");
  EXPECT_EQ(StaticStorage<APIBitmap>::MakeKey("bg.png", 1.0), "bg.png-1.0x");
}

} // namespace
} // namespace dovemarch::test

namespace dovemarch::test {
namespace {

// Glyph edges are anti-aliased per colour channel (sub-pixel), so white text on black shows
// coloured fringes rather than only greys.
TEST(Text, GlyphEdgesAreSubPixelAntiAliased)
{
  RecordingDelegate dlg;
  IGContext g(dlg, 200, 40);
  ASSERT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
  // An opaque black fill gives the white glyphs a dark edge to blend against.
  auto* c = new ProbeControl(IRECT(0, 0, 200, 40), -1, COLOR_BLACK);
  c->drawHook = [](IGContext& gr) { gr.DrawText(IText(16.f, COLOR_WHITE), "Sub-pixel edges", IRECT(0, 0, 200, 40)); };
  g.AttachControl(c);
  g.RunFrame();
  int fringes = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x)
    {
      const Pixel p = PixelAt(g, x, y);
      // A pixel counts as a fringe when red and blue differ by more than 40; greyscale
      // anti-aliasing would keep them equal.
      fringes += std::abs(p.r - p.b) > 40;
    }
  EXPECT_GT(fringes, 20);
}

} // namespace
} // namespace dovemarch::test

namespace dovemarch::test {
namespace {

// Placement of every alignment pair in (10, 20, 110, 60), size 24: Roboto's hhea ascender 1900 and
// descender -500 give ascent -24 * 1900 / 2400 = -19 and descent 5.
TEST(Text, PlacementFollowsTheAlignmentRules)
{
  RecordingDelegate dlg;
  IGContext g(dlg, 200, 100);
  ASSERT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
  const IRECT box(10, 20, 110, 60);
  IRECT probe = box;
  const float w = g.MeasureText(IText(24.f), "Tg", probe);
  ASSERT_GT(w, 0.f);
  const float ascent = -19.f, descent = 5.f;
  struct Case
  {
    ETextAlign h;
    ETextVAlign v;
    float x, baseline;
  };
  // Top puts the baseline at T - ascent (20 + 19 = 39), Bottom at B - descent (60 - 5 = 55), and
  // Middle at the centre 40 minus descent plus half the size (47). Center x is 60 minus half the
  // width.
  const Case cases[] = {
    {ETextAlign::Left, ETextVAlign::Top, 10.f, 20.f - ascent},
    {ETextAlign::Center, ETextVAlign::Middle, 60.f - w / 2, 40.f - descent + 12.f},
    {ETextAlign::Right, ETextVAlign::Bottom, 110.f - w, 60.f - descent},
    {ETextAlign::Left, ETextVAlign::Bottom, 10.f, 60.f - descent},
    {ETextAlign::Right, ETextVAlign::Top, 110.f - w, 20.f - ascent},
  };
  for (const Case& c : cases)
  {
    IRECT r = box;
    EXPECT_FLOAT_EQ(g.MeasureText(IText(24.f).WithAlign(c.h).WithVAlign(c.v), "Tg", r), w);
    EXPECT_NEAR(r.L, c.x, 1e-3f);
    EXPECT_NEAR(r.R, c.x + w, 1e-3f);
    // The returned box spans the full size of 24 down from baseline + ascent, so its top and
    // bottom follow the baseline.
    EXPECT_NEAR(r.T, c.baseline + ascent, 1e-3f);
    EXPECT_NEAR(r.B, c.baseline + ascent + 24.f, 1e-3f);
  }
  // A point anchor: left/top puts the text's top-left corner on it.
  IRECT at(30, 30, 30, 30);
  g.MeasureText(IText(24.f).WithAlign(ETextAlign::Left).WithVAlign(ETextVAlign::Top), "Tg", at);
  EXPECT_NEAR(at.L, 30.f, 1e-3f);
  EXPECT_NEAR(at.T, 30.f, 1e-3f);
}

} // namespace
} // namespace dovemarch::test
