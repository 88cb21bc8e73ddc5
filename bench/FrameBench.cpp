// Full-frame redraw of an editor-sized scene (640 x 540, 30 controls of lines and text over a
// 546 x 313 prepared picture) through IGContext, at draw scale 1 and 2. The same scene drawn with
// plain cairo calls is measured in the same run; "ratio" is framework time / plain-cairo time and
// "budget_pct" the share of one 55 ms frame (18 frames per second). Times are the thread's CPU time,
// so a machine busy with other work does not inflate them.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "graphics/IControl.h"
#include "graphics/IGContext.h"
#include "graphics/IGEditorDelegate.h"

using namespace dovemarch;

namespace {

// The editor's logical size; PlainCairoFrameMs multiplies both by the draw scale for its target,
// so scale 2 renders 1280 x 1080 pixels.
constexpr int kWidth = 640;
constexpr int kHeight = 540;
constexpr int kPicW = 546;
constexpr int kPicH = 313;
constexpr int kControls = 30;
// One frame at 18 frames per second, 1000 / 18 = 55.56 ms, and the divisor of budget_pct.
constexpr double kBudgetMs = 1000.0 / 18.0;

// Only differences between two readings are used, so the clock's starting point does not matter; 2
// s plus 500000 ns reads as 2000.5 ms.
double ThreadCpuMs()
{
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

std::vector<uint32_t> MakePicture()
{
  // Row-major, one pixel per element, 546 * 313 = 170898 elements; the size_t cast keeps the
  // product and the indices out of int arithmetic.
  std::vector<uint32_t> px(static_cast<size_t>(kPicW) * kPicH);
  for (int y = 0; y < kPicH; ++y)
    for (int x = 0; x < kPicW; ++x)
    {
      // A diagonal ramp that wraps every 256 steps: at x = 10, y = 4, v = 70 + 12 = 82.
      const uint32_t v = static_cast<uint32_t>((x * 7 + y * 3) & 255);
      // Alpha is always 0xFF, so the pixels read the same whether colour is taken as premultiplied
      // or not; v = 82 gives 0xFF52AD29.
      px[static_cast<size_t>(y) * kPicW + x] = 0xFF000000u | (v << 16) | ((255 - v) << 8) | (v / 2);
    }
  return px;
}

IRECT CellRect(int i)
{
  // Six cells per row on a 104-unit pitch (100 wide plus a 4-unit gap), rows 38 apart from y =
  // 340, below the picture's bottom edge at 323; cell 13 is column 1, row 2: (114, 416) to (214,
  // 450), and cell 28 ends at y = 526, inside the 540-unit height.
  const float x = 10.f + static_cast<float>(i % 6) * 104.f;
  const float y = 340.f + static_cast<float>(i / 6) * 38.f;
  return IRECT(x, y, x + 100.f, y + 34.f);
}

class PictureControl : public IControl
{
public:
  // mImage takes the vector's data pointer with a row stride of kPicW * 4 bytes, 4 bytes per
  // pixel; BM_FullFrame keeps that vector alive for the whole run.
  explicit PictureControl(const std::vector<uint32_t>& px)
    : IControl(IRECT(47, 10, 47 + kPicW, 10 + kPicH)), mImage{px.data(), kPicW, kPicH, kPicW * 4}
  {
  }
  void Draw(IGContext& g) override
  {
    g.DrawImage(mImage, mRECT);
    // i / 8.f runs from 0.125 to 0.875; the plain cairo loop draws the matching lines at x = 47 +
    // int(546 * i / 8), 115 for i = 1.
    for (int i = 1; i < 8; ++i)
      g.DrawVerticalLine(IColor(80, 255, 255, 255), mRECT, i / 8.f);
  }

private:
  PixelImageRef mImage;
};

class CellControl : public IControl
{
public:
  // The label is built once here, so Draw does no string formatting per frame, whereas the plain
  // cairo loop formats it with snprintf on every frame.
  CellControl(int i) : IControl(CellRect(i)), mLabel("cell " + std::to_string(i) + " -3.5 dB") {}
  void Draw(IGContext& g) override
  {
    g.FillRect(IColor(255, 40, 42, 46), mRECT);
    g.DrawRect(COLOR_DARK_GRAY, mRECT);
    // Lines start 2 units apart and end 1 unit apart; for cell 0, k = 3 runs from (14, 350) to
    // (106, 367).
    for (int k = 0; k < 4; ++k)
      g.DrawLine(COLOR_ORANGE, mRECT.L + 4.f, mRECT.T + 4.f + k * 2.f, mRECT.R - 4.f, mRECT.B - 10.f + k, nullptr, 1.f);
    g.DrawText(IText(12.f, COLOR_LIGHT_GRAY), mLabel.c_str(), mRECT);
  }

private:
  std::string mLabel;
};

void BuildScene(IGContext& g, const std::vector<uint32_t>& picture)
{
  g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  // One picture plus kControls - 1 = 29 cells makes the 30 controls of the scene.
  g.AttachControl(new PictureControl(picture));
  for (int i = 0; i < kControls - 1; ++i)
    g.AttachControl(new CellControl(i));
}

// The same content with plain cairo calls into one surface.
double PlainCairoFrameMs(float scale, const std::vector<uint32_t>& picture, int frames)
{
  // Device pixels: 640 x 540 at scale 1, 1280 x 1080 at scale 2.
  const int w = static_cast<int>(kWidth * scale), h = static_cast<int>(kHeight * scale);
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // The const_cast only satisfies the function's signature; this surface serves solely as a source
  // below.
  cairo_surface_t* pic = cairo_image_surface_create_for_data(
    reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(picture.data())), CAIRO_FORMAT_ARGB32, kPicW, kPicH,
    kPicW * 4);
  cairo_t* cr = cairo_create(target);
  cairo_select_font_face(cr, "Roboto", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // Surface, context and font set-up stay outside the timed span.
  const double start = ThreadCpuMs();
  for (int f = 0; f < frames; ++f)
  {
    // Resetting the matrix each frame keeps cairo_scale from compounding across frames.
    cairo_identity_matrix(cr);
    cairo_scale(cr, scale, scale);
    // save and restore confine the translation and the picture source to the picture fill.
    cairo_save(cr);
    cairo_translate(cr, 47, 10);
    cairo_set_source_surface(cr, pic, 0, 0);
    // Nearest filtering: at scale 2 each picture pixel becomes a 2 x 2 block, with no smoothing
    // cost.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, kPicW, kPicH);
    cairo_fill(cr);
    cairo_restore(cr);
    for (int i = 1; i < 8; ++i)
    {
      // The int cast truncates: i = 4 gives 47 + 273 = 320.
      const double x = 47 + static_cast<int>(kPicW * i / 8.0);
      cairo_move_to(cr, x, 10);
      cairo_line_to(cr, x, 10 + kPicH);
      cairo_set_source_rgba(cr, 1, 1, 1, 80 / 255.0);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    }
    for (int i = 0; i < kControls - 1; ++i)
    {
      const IRECT r = CellRect(i);
      cairo_rectangle(cr, r.L, r.T, r.W(), r.H());
      cairo_set_source_rgb(cr, 40 / 255.0, 42 / 255.0, 46 / 255.0);
      cairo_fill(cr);
      cairo_rectangle(cr, r.L, r.T, r.W(), r.H());
      cairo_set_source_rgb(cr, 70 / 255.0, 70 / 255.0, 70 / 255.0);
      cairo_stroke(cr);
      for (int k = 0; k < 4; ++k)
      {
        cairo_move_to(cr, r.L + 4, r.T + 4 + k * 2);
        cairo_line_to(cr, r.R - 4, r.B - 10 + k);
        cairo_set_source_rgb(cr, 1, 127 / 255.0, 0);
        cairo_stroke(cr);
      }
      // 32 bytes hold the longest label, "cell 28 -3.5 dB", 15 characters plus the terminator.
      char label[32];
      std::snprintf(label, sizeof(label), "cell %d -3.5 dB", i);
      cairo_set_font_size(cr, 10);
      cairo_text_extents_t te;
      cairo_text_extents(cr, label, &te);
      // Centred horizontally by half the text's advance, baseline 4 units below the cell's centre.
      cairo_move_to(cr, r.CenterX() - te.x_advance / 2, r.CenterY() + 4);
      cairo_set_source_rgb(cr, 240 / 255.0, 240 / 255.0, 240 / 255.0);
      cairo_show_text(cr, label);
    }
    // Completes pending drawing inside the timed span, so each frame ends with its pixels ready.
    cairo_surface_flush(target);
  }
  const double ms = ThreadCpuMs() - start;
  cairo_destroy(cr);
  cairo_surface_destroy(pic);
  cairo_surface_destroy(target);
  // Mean per frame; frames must be positive, 100 as BM_FullFrame passes.
  return ms / frames;
}

void BM_FullFrame(benchmark::State& state)
{
  // 1 or 2, from the registrations below.
  const float scale = static_cast<float>(state.range(0));
  const std::vector<uint32_t> picture = MakePicture();
  // The baseline is measured once per invocation, before the framework context exists.
  const double baselineMs = PlainCairoFrameMs(scale, picture, 100);

  IGEditorDelegate dlg(3);
  IGContext g(dlg, kWidth, kHeight, 18, scale);
  BuildScene(g, picture);
  // One untimed frame first, so one-off first-frame work stays out of the measurement.
  g.RunFrame();

  double totalMs = 0.0;
  for (auto _ : state)
  {
    // Timed by hand with the same thread CPU clock as the baseline, so ratio compares like with
    // like.
    const double start = ThreadCpuMs();
    // Every control dirty makes each iteration a full redraw, not only the changed parts.
    g.SetAllControlsDirty();
    g.RunFrame();
    benchmark::DoNotOptimize(g.GetFramePixels().data);
    totalMs += ThreadCpuMs() - start;
  }
  const double ms = totalMs / static_cast<double>(state.iterations());
  state.counters["ms_per_frame"] = ms;
  state.counters["plain_cairo_ms"] = baselineMs;
  // 4 ms against a 2 ms baseline gives ratio 2.0 and budget_pct 100 * 4 / 55.56 = 7.2.
  state.counters["ratio"] = ms / baselineMs;
  state.counters["budget_pct"] = 100.0 * ms / kBudgetMs;
}

} // namespace

// Two runs, draw scale 1 and draw scale 2, reported in milliseconds.
BENCHMARK(BM_FullFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
