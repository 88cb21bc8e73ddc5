/*
 * Renders a fixed set of mods through a test control into an off-screen frame, then checks the
 * pixels and the editor fields that drawing writes back into each record. Scene builds the list
 * and attaches a HookControl whose hook calls KelvorMods::Draw with the main and overview windows.
 * It runs one frame in its constructor, so every test reads results that already exist. The line
 * clipper and the contour chain are checked against a table and a step-by-step reference walk. The
 * whole frame is compared with a golden PNG under a small per-channel tolerance, and random
 * damaged records are drawn and edited repeatedly.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "graphics/IControl.h"
#include "graphics/IGContext.h"
#include "graphics/IGEditorDelegate.h"
#include "plugin/KelvorMods.h"
#include "plugin/KelvorSampleWindow.h"
#include "plugin/ModsFixture.h"

using namespace dovemarch;
using dovemarch::test::MakeMod;

namespace {

// Four coordinates handed to ClipLine by reference; the defaulted comparison lets EXPECT_EQ check
// a whole clipped result against the table's expected segment in one step.
struct Segment {
  int x1, y1, x2, y2;
  bool operator==(const Segment&) const = default;
};

class HookControl : public IControl {
public:
  // The hook is moved in once and then called on every Draw, after the background fill.
  HookControl(const IRECT& r, std::function<void(IGContext&)> hook) : IControl(r), drawHook(std::move(hook)) {}
  void Draw(IGContext& g) override {
    // Fills the whole control first, so every pixel the hook leaves alone has one known colour;
    // the colour values 24, 24 and 32 are all below 0x40, which OverviewColumnOfTwoPointsIsFilled
    // relies on.
    g.FillRect(IColor(255, 24, 24, 32), GetRECT());
    drawHook(g);
  }

private:
  std::function<void(IGContext&)> drawHook;
};

// Main window: samples 0 … 1120 over 560 pixels, ±1 over 256 rows, centre at y 228. Overview:
// samples -1000 … 10200 over the same width, below it.
struct Scene {
  // Two samples per pixel (1120 / 560), so sample positions in this window convert to pixels
  // exactly.
  KelvorSampleWindow main{0, 1120, 1.0, IRECT(20, 100, 580, 356), 44100};
  // Twenty samples per pixel ((10200 + 1000) / 560), so a mod only a few samples wide falls into a
  // single overview column.
  KelvorSampleWindow overview{-1000, 10200, 1.0, IRECT(20, 400, 580, 460), 44100};
  KelvorMods mods;
  IGEditorDelegate dlg{3};
  IGContext g{dlg, 600, 480};

  // The mods are appended in start order (−500, 100, 400, 800, 1080), so the tests address them as
  // ModAt(0) for d through ModAt(4) for e.
  Scene() {
    ModPoints a = MakeMod({100, 200, 300, 0.3, 0.6, 0.3});  // selected
    a.selected = 1;
    ModPoints b = MakeMod({400, 500, 700, 0.2, 0.1, 0.4});  // control hovered
    b.control.hover = 1;
    ModPoints c = MakeMod({800, 1000, 1300, 0.5, 1.2, 0.5});  // above the range and past the view
    ModPoints d = MakeMod({-500, -400, -300, 0.5, 0.5, 0.5});  // left of the view, stale hover
    d.start.hover = d.control.hover = d.end.hover = 1;
    ModPoints e = MakeMod({1080, 1081, 1082, 0.5, 0.7, 0.5});  // one pixel wide
    for (const ModPoints& m : {d, a, b, c, e}) mods.AppendMod(m);
    // The hook captures this, so it draws this Scene's own mods and windows; each test keeps its
    // Scene in place. The RunFrame below fills every record's pixel and visibility fields before
    // any test reads them.
    g.AttachControl(new HookControl(IRECT(0, 0, 600, 480), [this](IGContext& gc) { mods.Draw(gc, main, overview); }));
    g.RunFrame();
  }

  uint32_t Pixel(int x, int y) {
    const PixelImageRef img = g.GetFramePixels();
    // stride is in bytes and each pixel is one uint32_t, so a row holds stride / 4 entries; the
    // size_t casts keep the index product out of int arithmetic.
    return img.data[static_cast<size_t>(y) * static_cast<size_t>(img.stride / 4) + static_cast<size_t>(x)];
  }
};

// Whole packed pixels as Pixel returns them, compared exactly.
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlack = 0xFF000000;

// Decodes a PNG file into one uint32_t per pixel with libpng's simplified API; returns false if
// the file cannot be opened or decoded, with the outputs left as far as they got.
bool ReadPng(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height) {
  png_image image{};
  // The simplified API needs the version set before begin_read.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Setting BGRA after the header is read makes finish_read convert whatever the file stores into
  // four bytes per pixel, one uint32_t each.
  image.format = PNG_FORMAT_BGRA;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  // A row stride of 0 means rows are packed back to back, matching the width × height entries
  // assigned above.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace

// ClipLine clips the segment in place to a rectangle given as left, top, right, bottom and returns
// whether any part is left. Right and bottom are exclusive, so segments leaving through them end
// at 109 or 69. Entering through the top-left corner, the slope 50/60 meets y 20 at x 24. The
// huge-coordinate row must clip without overflowing int.
TEST(KelvorModsDrawing, ClipLineTable) {
  struct Case {
    const char* name;
    Segment in;
    bool kept;
    Segment out;
  };
  // Rectangle 10 ≤ x < 110, 20 ≤ y < 70.
  const Case cases[] = {
      {"inside", {20, 30, 50, 60}, true, {20, 30, 50, 60}},
      {"left of it", {0, 0, 5, 100}, false, {0, 0, 5, 100}},
      {"below it", {0, 70, 200, 90}, false, {0, 70, 200, 90}},
      {"through the right edge", {50, 30, 150, 30}, true, {50, 30, 109, 30}},
      {"through the bottom edge", {20, 30, 20, 100}, true, {20, 30, 20, 69}},
      {"in through the top-left corner", {0, 0, 60, 50}, true, {24, 20, 60, 50}},
      {"across both sides", {0, 45, 200, 45}, true, {10, 45, 109, 45}},
      {"vertical, across top and bottom", {50, 0, 50, 100}, true, {50, 20, 50, 69}},
      {"diagonal out through the bottom", {10, 20, 110, 120}, true, {10, 20, 60, 69}},
      {"far outside, huge coordinates", {-2000000000, 45, 2000000000, 45}, true, {10, 45, 109, 45}},
  };
  // The segment is checked only when kept; a rejected one's coordinates are not compared.
  for (const Case& c : cases) {
    Segment s = c.in;
    // Arguments are the segment, then left 10, top 20, right 110, bottom 70.
    EXPECT_EQ(KelvorMods::ClipLine(s.x1, s.y1, s.x2, s.y2, 10, 20, 110, 70), c.kept) << c.name;
    if (c.kept) {
      EXPECT_EQ(s, c.out) << c.name;
    }
  }
}

// Draw writes back visibility, shown flags and handle pixels for the main window: d lies left of
// the view, a is fully inside, c has its control above full scale and its end past sample 1120.
TEST(KelvorModsDrawing, DrawRefreshesTheEditorFields) {
  Scene s;
  const ModPoints& d = s.mods.ModAt(0);
  const ModPoints& a = s.mods.ModAt(1);
  const ModPoints& c = s.mods.ModAt(3);
  EXPECT_EQ(d.visible, 0);
  // A hidden mod loses its hover flags, so it cannot be dragged unseen.
  EXPECT_EQ(d.start.hover + d.control.hover + d.end.hover, 0);
  EXPECT_EQ(d.start.lowerShown + d.start.upperShown, 0);

  EXPECT_EQ(a.visible, 1);
  int x = 0, y = 0;
  // The stored pixels must match GetLoc: the upper handle at +gain, the lower at the mirrored
  // −gain, both at the same x.
  s.main.GetLoc(a.control.pos, a.control.gain, x, y);
  EXPECT_EQ(a.control.x, x);
  EXPECT_EQ(a.control.yUpper, y);
  s.main.GetLoc(a.control.pos, -a.control.gain, x, y);
  EXPECT_EQ(a.control.yLower, y);

  EXPECT_EQ(c.visible, 1);
  EXPECT_EQ(c.start.upperShown, 1);
  EXPECT_EQ(c.control.upperShown, 0);  // 1.2 lies above the range
  EXPECT_EQ(c.control.lowerShown, 0);
  EXPECT_EQ(c.end.upperShown, 0);  // past the view
  EXPECT_EQ(s.mods.ModAt(2).control.hover, 1);  // visible mods keep theirs
}

// Handles of the selected mod a are green, the hovered control of b is red on both sides, and b's
// other handles are black.
TEST(KelvorModsDrawing, HandleColours) {
  Scene s;
  const ModPoints& a = s.mods.ModAt(1);
  const ModPoints& b = s.mods.ModAt(2);
  EXPECT_EQ(s.Pixel(a.start.x, a.start.yUpper), kGreen);
  EXPECT_EQ(s.Pixel(a.control.x, a.control.yLower), kGreen);
  EXPECT_EQ(s.Pixel(b.control.x, b.control.yUpper), kRed);
  EXPECT_EQ(s.Pixel(b.control.x, b.control.yLower), kRed);
  EXPECT_EQ(s.Pixel(b.start.x, b.start.yUpper), kBlack);
  EXPECT_EQ(s.Pixel(b.end.x + 1, b.end.yLower + 1), kBlack);
}

TEST(KelvorModsDrawing, OverviewColumnOfTwoPointsIsFilled) {
  // The one-pixel-wide mod has all three points in one overview column: that column is drawn from
  // the upper to the lower point instead of dividing by zero.
  Scene s;
  const ModPoints& e = s.mods.ModAt(4);
  int x = 0, upper = 0, lower = 0;
  // The control's upper and lower rows in the overview; both calls give the same x.
  s.overview.GetLoc(e.control.pos, e.control.gain, x, upper);
  s.overview.GetLoc(e.control.pos, -e.control.gain, x, lower);
  // More than four rows apart, so the midpoint lies strictly between the two handles.
  ASSERT_GT(lower - upper, 4);
  const uint32_t mid = s.Pixel(x, (upper + lower) / 2);
  // A non-zero top byte and a low byte above 0x40, above every colour value of the background
  // fill, show the band was drawn.
  EXPECT_GT((mid >> 24) & 0xFF, 0u);
  EXPECT_GT(mid & 0xFF, 0x40u) << "gray band over the dark background";
}

// Writes this Scene's frame to the output directory and compares it with the checked-in golden
// PNG. With PLIMVEX_UPDATE_GOLDEN set, the new frame first replaces the golden, so the compare
// then matches it.
TEST(KelvorModsDrawing, MatchesTheGoldenPicture) {
  Scene s;
  const std::string actual = std::string(PLIMVEX_TEST_OUTPUT_DIR) + "/mods_drawing.png";
  std::filesystem::create_directories(PLIMVEX_TEST_OUTPUT_DIR);
  ASSERT_TRUE(s.g.WritePNG(actual.c_str()));
  const std::string golden = std::string(PLIMVEX_SOURCE_DIR) + "/tests/plugin/golden/mods_drawing.png";
  if (std::getenv("PLIMVEX_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
    std::filesystem::copy_file(actual, golden, std::filesystem::copy_options::overwrite_existing);
  }
  std::vector<uint32_t> want, got;
  int ww = 0, wh = 0, gw = 0, gh = 0;
  // A missing golden fails here with a hint, rather than passing.
  ASSERT_TRUE(ReadPng(golden, want, ww, wh)) << golden << " (set PLIMVEX_UPDATE_GOLDEN=1 to create it)";
  ASSERT_TRUE(ReadPng(actual, got, gw, gh));
  // Sizes must match before the loop indexes both vectors by the golden's size.
  ASSERT_EQ(gw, ww);
  ASSERT_EQ(gh, wh);
  // Anti-aliased edges may differ by a step or two between rasteriser builds; shapes may not.
  int differing = 0;
  // Counts pixels with any channel more than 2 apart; the break keeps one pixel from counting up
  // to four times.
  for (size_t i = 0; i < want.size(); ++i) {
    for (int shift : {0, 8, 16, 24}) {
      const int a = static_cast<int>((want[i] >> shift) & 0xFF);
      const int b = static_cast<int>((got[i] >> shift) & 0xFF);
      if (std::abs(a - b) > 2) {
        ++differing;
        break;
      }
    }
  }
  EXPECT_EQ(differing, 0) << "see " << actual;
}

TEST(KelvorModsDrawing, WildRecordsDrawAndEditSafely) {
  // Records as a damaged or hand-made state can hold them: positions anywhere on the timeline,
  // gains from zero to absurd, points in or out of order. Drawing and pointer editing must stay
  // bounded and leave every position on the 32-bit timeline.
  std::mt19937 rng(77);
  // Returns one of the listed values, each with equal chance.
  auto pick = [&](std::initializer_list<double> values) {
    std::vector<double> v(values);
    return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)];
  };
  std::uniform_int_distribution<int> anyPos(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  std::uniform_int_distribution<int> nearPos(-2000, 3000);
  for (int round = 0; round < 20; ++round) {
    Scene s;
    s.mods.Clear();
    for (int i = 0; i < 40; ++i) {
      ModPoints m = MakeMod({0, 0, 0, 0, 0, 0});
      for (CurvePoint* p : {&m.start, &m.control, &m.end}) {
        // (i + round) % 3 picks every third record, shifting with the round, for positions over
        // the whole int range; the rest stay near the view.
        p->pos = (i + round) % 3 == 0 ? anyPos(rng) : nearPos(rng);
        // Gains cover zero, a negative, NaN and 1e300 as well as ordinary values.
        p->gain = pick({0.0, 0.3, 1.0, 5.0, 1e300, std::numeric_limits<double>::quiet_NaN(), -1.0});
      }
      // Every seventh record is selected, so several can be selected at once.
      m.selected = static_cast<uint8_t>(i % 7 == 0);
      s.mods.AppendMod(m);
    }
    // Marks the control dirty so the next frame redraws with the new records and refreshes their
    // pixel fields before the pointer calls.
    s.g.SetAllControlsDirty();
    s.g.RunFrame();
    const IMouseMod none;
    for (int step = 0; step < 30; ++step) {
      const int x = std::uniform_int_distribution<int>(0, 600)(rng);
      const int y = std::uniform_int_distribution<int>(0, 480)(rng);
      s.mods.OnMouseOver(x, y, none);
      // The side flag follows the press height: below the centre line counts as the lower side.
      s.mods.OnMouseDown(s.main, x, y, none, y > s.main.centreY);
      s.mods.OnMouseDrag(s.main, x, y, std::uniform_int_distribution<int>(-400, 400)(rng),
                         std::uniform_int_distribution<int>(-400, 400)(rng), none);
      // Every tenth step copies the selected mod, if there is one, and presses again, which can
      // paste it and grow the list.
      if (step % 10 == 0 && s.mods.CopySelectedMod()) s.mods.OnMouseDown(s.main, x, y, none, false);
    }
    s.g.SetAllControlsDirty();
    s.g.RunFrame();
    // The only assertion is a non-empty list; beyond it, the test passes by getting here after
    // every draw and edit.
    EXPECT_GT(s.mods.Count(), 0);
  }
}

TEST(KelvorModsDrawing, ContourChainMatchesTheStepByStepWalk) {
  // The chain walks only the steps inside the rectangle; it must draw exactly what walking every
  // step draws, for curves in order, turning back, and reaching far outside.
  const IRECT rect(20, 100, 580, 356);
  // Reference drawing: the two control-polygon segments clipped and drawn in gray, then the curve
  // sampled at each k from 1 to n − 1, with n = x2 − x0, joining consecutive samples in white.
  auto reference = [&](IGContext& g, int x0, int x1, int x2, int y0, int y1, int y2) {
    int a[4] = {x0, y0, x1, y1}, b[4] = {x1, y1, x2, y2};
    for (int* s : {a, b}) {
      if (KelvorMods::ClipLine(s[0], s[1], s[2], s[3], 20, 100, 580, 356)) {
        g.DrawLine(COLOR_GRAY, static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2]),
                   static_cast<float>(s[3]));
      }
    }
    const int n = x2 - x0;
    // A curve whose end is less than two pixels right of its start gets only the gray lines, no
    // white walk.
    if (n <= 1) return;
    auto at = [&](int k, int v0, int v1, int v2) {
      const double t = static_cast<double>(k) / n, u = 1.0 - t;
      // Quadratic Bézier at t = k / n, truncated toward zero; for the first curve, k = 150 gives t
      // 0.5 and x = 25 + 100 + 100 = 225.
      return static_cast<int>(u * u * v0 + 2.0 * u * t * v1 + t * t * v2);
    };
    auto inside = [&](int x, int y) { return rect.L <= x && x < rect.R && rect.T <= y && y < rect.B; };
    int px = x0, py = y0;
    for (int k = 1; k <= n - 1; ++k) {
      const int x = at(k, x0, x1, x2);
      // A step on the same column as the last kept point is skipped and px is left as it was, so
      // each white segment advances at least one column.
      if (x == px) continue;
      const int y = at(k, y0, y1, y2);
      // A segment with either end outside the rectangle is dropped whole, not clipped; the chain
      // must reproduce exactly this.
      if (inside(px, py) && inside(x, y)) {
        g.DrawLine(COLOR_WHITE, static_cast<float>(px), static_cast<float>(py), static_cast<float>(x),
                   static_cast<float>(y));
      }
      px = x;
      py = y;
    }
  };
  struct Curve {
    int x0, x1, x2, y0, y1, y2;
  };
  // The curves lie inside, reach far out on either side, turn back through a far control point,
  // leave vertically, or are only ten pixels wide.
  const Curve curves[] = {
      {100, 200, 400, 300, 120, 300},   {-3000, 100, 9000, 340, 110, 200}, {-50000, -40000, 700, 200, 300, 150},
      {100, 5000, 300, 150, 350, 200},  {500, -4000, 9000, 120, 340, 200}, {0, 30, 60, 50, 400, 200},
      {300, 300, 310, 110, 340, 110},   {-800, 2000, 2500, 90, 300, 400},
  };
  for (const Curve& c : curves) {
    // Fresh contexts for each curve keep earlier frames out of the compare.
    IGEditorDelegate dlg(3);
    IGContext fast(dlg, 600, 480), slow(dlg, 600, 480);
    fast.AttachControl(new HookControl(IRECT(0, 0, 600, 480), [&](IGContext& g) {
      KelvorMods::DrawConnectingLines(g, rect, false, c.x0, c.x1, c.x2, c.y0, c.y1, c.y2);
    }));
    slow.AttachControl(new HookControl(IRECT(0, 0, 600, 480),
                                       [&](IGContext& g) { reference(g, c.x0, c.x1, c.x2, c.y0, c.y1, c.y2); }));
    fast.RunFrame();
    slow.RunFrame();
    const PixelImageRef a = fast.GetFramePixels(), b = slow.GetFramePixels();
    // Same frame size, then a byte-for-byte compare: the chain must give exactly the reference
    // pixels, with no anti-aliasing tolerance.
    ASSERT_EQ(a.height * a.stride, b.height * b.stride);
    EXPECT_EQ(std::memcmp(a.data, b.data, static_cast<size_t>(a.height * a.stride)), 0)
        << c.x0 << " " << c.x1 << " " << c.x2;
  }
}
