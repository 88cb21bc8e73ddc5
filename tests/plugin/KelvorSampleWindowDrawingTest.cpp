#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "GoldenImage.h"
#include "graphics/GraphicsTestSupport.h"
#include "plugin/ClusteredContainer.h"
#include "plugin/KelvorSampleWindow.h"

namespace dovemarch {
namespace {

constexpr int kRate = 44100;
const IRECT kWindowRect(10, 30, 170, 110);

// An off-screen editor of 180 x 130 units whose one control paints black and then runs `draw`.
struct Canvas {
  Canvas(std::function<void(IGContext&)> draw, float scale) : g(dlg, 180, 130, 18, scale) {
    g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    auto* control = new test::ProbeControl(IRECT(0, 0, 180, 130), -1, COLOR_BLACK);
    control->drawHook = std::move(draw);
    g.AttachControl(control);
    g.RunFrame();
  }
  std::vector<uint32_t> Frame() {
    const PixelImageRef img = g.GetFramePixels();
    std::vector<uint32_t> rows;
    for (int y = 0; y < img.height; ++y) {
      const uint32_t* row = img.data + static_cast<size_t>(y) * static_cast<size_t>(img.stride / 4);
      rows.insert(rows.end(), row, row + img.width);
    }
    return rows;
  }
  test::RecordingDelegate dlg;
  IGContext g;
};

// Two seconds of a 3 Hz beat on a 200 Hz tone with a silent stretch in the middle.
void FillBeat(ClusteredContainer<int16_t>& store) {
  std::vector<int16_t> samples(2 * kRate);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const bool silent = t > 0.9 && t < 1.1;
    samples[i] = silent ? 0 : static_cast<int16_t>(450.0 * std::fabs(std::sin(3 * M_PI * t)) * std::sin(400 * M_PI * t));
  }
  ASSERT_TRUE(store.Write(0, samples.data(), static_cast<int>(samples.size())));
}

TEST(KelvorSampleWindowDrawing, BlitLeavesTheScreenAsOnePointPerPixelWould) {
  ClusteredContainer<int16_t> store(65536);
  FillBeat(store);
  KelvorSampleWindow window(0, 2 * kRate, 1.0, kWindowRect, kRate);
  ASSERT_TRUE(window.SetPxStats(store, 0, 2 * kRate, 1.0, kColorMapThermal, false));

  const auto pointByPoint = [&](IGContext& g) {
    for (int row = 0; row < window.Height(); ++row) {
      for (int column = 0; column < window.Width(); ++column) {
        const uint32_t p = window.Pixel(column, row);
        if (p >> 24 == 0) continue;
        g.DrawPoint(IColor(static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 255),
                           static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)),
                    kWindowRect.L + static_cast<float>(column), kWindowRect.T + static_cast<float>(row));
      }
    }
  };
  // Every scale the editor allows, the scale corner's fractional ones included.
  for (float scale : {1.f, 1.25f, 1.5f, 1.75f, 2.f}) {
    Canvas blit([&](IGContext& g) { window.DrawPixels(g); }, scale);
    Canvas points(pointByPoint, scale);
    const auto a = blit.Frame();
    const auto b = points.Frame();
    ASSERT_EQ(a.size(), b.size());
    int differing = 0;
    for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
    EXPECT_EQ(differing, 0) << "at scale " << scale;
  }
}

TEST(KelvorSampleWindowDrawing, TimeGridLinesAndCaptions) {
  // 3 s: lines every half second, all labelled.
  KelvorSampleWindow window(0, 3 * kRate, 1.0, kWindowRect, kRate);
  ASSERT_EQ(window.TimeGrid().NCaptions(), 5);
  const auto inkInRows = [](Canvas& c, int top, int bottom) {
    int ink = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < 180; ++x) ink += test::PixelAt(c.g, x, y).g > 0;
    }
    return ink;
  };
  for (bool above : {true, false}) {
    Canvas c([&](IGContext& g) { window.DrawTimeGrid(g, above); }, 1.f);
    // A grid line at x = L + int(160 * z), centred on the unit edge: it shades columns x - 1 and x.
    const int y = 70;
    for (int i = 0; i < 5; ++i) {
      const int x = static_cast<int>(kWindowRect.L) + static_cast<int>(160.f * window.TimeGrid().GetGridZ(i));
      const test::Pixel line = test::PixelAt(c.g, x, y);
      EXPECT_GT(line.g, 0) << "line " << i;
      EXPECT_EQ(line.r, line.b);
      EXPECT_EQ(test::PixelAt(c.g, x + 3, y).g, 0) << "line " << i;
    }
    // The outline in COLOR_GRAY, half a unit on each side of the left edge.
    EXPECT_GT(test::PixelAt(c.g, 10, 70).g, test::PixelAt(c.g, 30, 70).g);
    // Captions sit in a 10-unit row 15 above the window or 5 below it, and only there.
    const int captionTop = above ? 15 : 115;
    EXPECT_GT(inkInRows(c, captionTop - 2, captionTop + 12), 50);
    EXPECT_EQ(inkInRows(c, above ? 115 : 15, above ? 127 : 27), 0);
    EXPECT_EQ(window.CaptionText().mAlign, ETextAlign::Center);
  }
}

TEST(KelvorSampleWindowDrawing, GoldenWindowWithGridAndCaptions) {
  ClusteredContainer<int16_t> store(65536);
  FillBeat(store);
  KelvorSampleWindow window(0, 2 * kRate, 1.0, kWindowRect, kRate);
  ASSERT_TRUE(window.SetPxStats(store, 0, 2 * kRate, 1.0, kColorMapPompeii, false));
  Canvas c(
      [&](IGContext& g) {
        window.DrawPixels(g);
        window.DrawTimeGrid(g, true);
      },
      1.f);
  const PixelImageRef img = c.g.GetFramePixels();
  ASSERT_TRUE(img.IsValid());
  testing::ArgbImage image{img.width, img.height, c.Frame()};
  std::string message;
  // Text edges may shift a little with the font rasteriser; the picture and lines may not.
  EXPECT_TRUE(testing::MatchesGolden("plugin", "sample-window-drawn", image, 24, message)) << message;
}

}  // namespace
}  // namespace dovemarch
