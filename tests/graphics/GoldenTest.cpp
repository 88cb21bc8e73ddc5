// Composite scenes rendered off-screen and compared with committed pictures. Set
// PLIMVEX_UPDATE_GOLDEN=1 to rewrite the pictures after an intended change. A failing comparison
// leaves NAME-actual.png and NAME-diff.png in the test output folder.
#include "GraphicsTestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace dovemarch::test {
namespace {

namespace fs = std::filesystem;

// Draws one fixed scene of shapes, lines, blends, points, text and both bitmap frames at absolute
// coordinates. It only lines up with the committed pictures when it fills a 320 x 240 context.
class SceneControl : public IControl
{
public:
  SceneControl(const IRECT& r, IBitmap button) : IControl(r), mButton(std::move(button)) {}

  void Draw(IGContext& g) override
  {
    g.FillRect(IColor(255, 30, 32, 36), mRECT);
    // Lines and outlines at integer and fractional positions.
    for (int i = 0; i < 6; ++i)
      g.DrawLine(COLOR_ORANGE, 10.f + i * 7.5f, 10.f, 30.f + i * 7.5f, 60.f, nullptr, 0.5f + i * 0.5f);
    // A 1-unit outline on half-unit edges covers whole pixels at scale 1.
    g.DrawRect(COLOR_WHITE, IRECT(70.5f, 10.5f, 120.5f, 40.5f));
    g.DrawRoundRect(COLOR_GREEN, IRECT(130, 10, 190, 40), 8.f, nullptr, 2.f);
    g.FillRoundRect(IColor(180, 75, 0, 130), IRECT(200, 10, 250, 40), 12.f);
    g.FillCircle(COLOR_YELLOW, 280, 30, 18);
    g.DrawCircle(COLOR_BLACK, 280, 30, 18, nullptr, 1.5f);
    g.DrawArc(COLOR_RED, 100, 90, 30, -135, 135, nullptr, 3.f);
    // From 45 round to 0 this arc runs the long way, clockwise.
    g.DrawArc(COLOR_LIGHT_GRAY, 100, 90, 22, 45, 0, nullptr, 1.f);
    g.FillEllipse(COLOR_BLUE, IRECT(150, 60, 230, 100));
    g.DrawEllipse(COLOR_WHITE, IRECT(150, 60, 230, 100), nullptr, 2.f);
    g.FillTriangle(COLOR_VIOLET, 250, 110, 300, 60, 310, 110);
    g.DrawTriangle(COLOR_WHITE, 250, 110, 300, 60, 310, 110);
    // Blends over a stripe pattern.
    for (int i = 0; i < 8; ++i)
      g.FillRect(i % 2 ? COLOR_WHITE : COLOR_BLACK, IRECT(10.f + i * 10.f, 130.f, 20.f + i * 10.f, 170.f));
    g.FillRect(COLOR_RED, IRECT(10, 140, 90, 150), &BLEND_50);
    g.FillRect(COLOR_GREEN, IRECT(10, 155, 90, 165), &BLEND_DST_OVER);
    const IBlend add(EBlend::Add, 0.6f);
    g.FillCircle(COLOR_BLUE, 50, 150, 12, &add);
    for (int x = 0; x < 40; ++x)
      g.DrawPoint(IColor(255, x * 6, 255 - x * 6, 128), 100.f + x, 140.f + (x % 7));
    g.DrawVerticalLine(COLOR_WHITE, IRECT(150, 120, 200, 170), 0.37f);
    g.DrawHorizontalLine(COLOR_WHITE, IRECT(150, 120, 200, 170), 0.37f);
    // Text in every alignment.
    const IText left = IText(14.f, COLOR_WHITE).WithAlign(ETextAlign::Left).WithVAlign(ETextVAlign::Top);
    const IText center = IText(19.f, COLOR_LIGHT_GRAY);
    const IText right = IText(11.f, COLOR_ORANGE).WithAlign(ETextAlign::Right).WithVAlign(ETextVAlign::Bottom);
    g.DrawRect(COLOR_DARK_GRAY, IRECT(10, 180, 310, 230));
    g.DrawText(left, "Plimvex 4.1 - left/top", IRECT(10, 180, 310, 230));
    g.DrawText(center, "Centre 0.75 dB", IRECT(10, 180, 310, 230));
    g.DrawText(right, "right / bottom -12.5", IRECT(10, 180, 310, 230), &BLEND_75);
    // Both frames of the two-frame button.
    g.DrawBitmap(mButton, IRECT(220, 125, 252, 157), 1);
    g.DrawBitmap(mButton, IRECT(260, 125, 292, 157), 2);
  }

private:
  IBitmap mButton;
};

// Loads the golden PNG for the scene and compares every byte of every pixel with the current
// frame. On failure it writes a diff picture and the actual frame, and it returns true only when
// every pixel is within tolerance. If PLIMVEX_UPDATE_GOLDEN starts with '1', it instead overwrites
// the golden and returns the write result without comparing.
bool ComparePictures(const std::string& name, IGContext& g)
{
  const fs::path golden = fs::path(PLIMVEX_SOURCE_DIR) / "tests/graphics/golden" / (name + ".png");
  const fs::path outDir = OutputDir();
  fs::create_directories(outDir);
  if (const char* update = std::getenv("PLIMVEX_UPDATE_GOLDEN"); update && *update == '1')
    return g.WritePNG(golden.c_str());

  cairo_surface_t* expected = cairo_image_surface_create_from_png(golden.c_str());
  const PixelImageRef actual = g.GetFramePixels();
  // A missing or unreadable golden, or one of another size, skips the pixel loop and fails in the
  // else branch.
  bool ok = cairo_surface_status(expected) == CAIRO_STATUS_SUCCESS && actual.IsValid() &&
            cairo_image_surface_get_width(expected) == actual.width &&
            cairo_image_surface_get_height(expected) == actual.height;
  if (ok)
  {
    cairo_surface_t* diff = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, actual.width, actual.height);
    const auto* e = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(expected));
    // Cairo strides are in bytes; dividing by 4 gives 32-bit pixels per row.
    const int eStride = cairo_image_surface_get_stride(expected) / 4;
    auto* d = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(diff));
    const int dStride = cairo_image_surface_get_stride(diff) / 4;
    constexpr int kTolerance = 8; // per channel, premultiplied
    int bad = 0;
    for (int y = 0; y < actual.height; ++y)
      for (int x = 0; x < actual.width; ++x)
      {
        const uint32_t a = actual.data[y * (actual.stride / 4) + x];
        const uint32_t b = e[y * eStride + x];
        int worst = 0;
        // All four bytes are compared, alpha included, and the largest difference decides the
        // pixel.
        for (int shift = 0; shift < 32; shift += 8)
          worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
        const bool off = worst > kTolerance;
        bad += off;
        // In the diff, out-of-tolerance pixels are opaque red; the others are opaque with green
        // set to worst * 16, so a difference of 8 shows as 128.
        d[y * dStride + x] = off ? 0xFFFF0000u : (0xFF000000u | (static_cast<uint32_t>(worst * 16) << 8));
      }
    // Cairo must be told that the data was written directly before it writes the surface out.
    cairo_surface_mark_dirty(diff);
    ok = bad == 0;
    if (!ok)
    {
      cairo_surface_write_to_png(diff, (outDir / (name + "-diff.png")).c_str());
      ADD_FAILURE() << name << ": " << bad << " pixels differ by more than " << kTolerance;
    }
    cairo_surface_destroy(diff);
  }
  else
    ADD_FAILURE() << name << ": golden picture missing or of another size: " << golden;
  // The golden surface is destroyed on both paths, even when loading it failed.
  cairo_surface_destroy(expected);
  if (!ok)
    g.WritePNG((outDir / (name + "-actual.png")).c_str());
  return ok;
}

void RenderScene(float scale, const std::string& name)
{
  RecordingDelegate dlg;
  // 320 x 240 matches the scene's absolute coordinates.
  IGContext g(dlg, 320, 240, 18, scale);
  ASSERT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
  const IBitmap button = g.LoadBitmap("sm_button.png", 2);
  ASSERT_TRUE(button.IsValid());
  g.AttachControl(new SceneControl(IRECT(0, 0, 320, 240), button));
  ASSERT_TRUE(g.RunFrame());
  EXPECT_TRUE(ComparePictures(name, g));
}

TEST(Golden, CompositeSceneAtScale1)
{
  RenderScene(1.f, "scene-1x");
}

TEST(Golden, CompositeSceneAtScale2)
{
  RenderScene(2.f, "scene-2x");
}

// The background picture with a partly dirty frame: only the pixel-snapped region of the
// changed control is repainted over the retained image.
TEST(Golden, BackgroundWithPartialRedraw)
{
  RecordingDelegate dlg;
  IGContext g(dlg, 640, 540, 18, 1.f);
  ASSERT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
  g.AttachBackground("bg.png");
  // Fractional bounds exercise the snapping of the redraw region outward to whole pixels.
  auto* a = new ProbeControl(IRECT(40.3f, 60.6f, 140.2f, 90.1f), -1, IColor(200, 0, 120, 255));
  auto* b = new ProbeControl(IRECT(100, 80, 220, 130), -1, IColor(128, 255, 127, 0));
  b->drawHook = [](IGContext& gr) { gr.DrawText(IText(14.f, COLOR_WHITE), "partial", IRECT(100, 80, 220, 130)); };
  g.AttachControl(a);
  g.AttachControl(b);
  ASSERT_TRUE(g.RunFrame());
  a->color = IColor(255, 0, 200, 60);
  b->color = COLOR_TRANSLUCENT; // not dirty: repainted only where a's region overlaps it
  // Only a is marked dirty, so the second frame repaints just a's snapped region over the image
  // retained from the first frame.
  a->SetDirty(false);
  ASSERT_TRUE(g.RunFrame());
  EXPECT_TRUE(ComparePictures("background-partial", g));
}

} // namespace
} // namespace dovemarch::test
