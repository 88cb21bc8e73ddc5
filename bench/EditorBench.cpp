// Cost of one editor frame at scale 1: the view pulls a 512-sample block from the plug-in, files it,
// updates both pictures incrementally and the dirty view is redrawn; and the frame after a follow jump,
// where the whole main picture is recomputed. Each is reported against a baseline measured in the same
// run: a frame that redraws a plain control covering the same rectangle (the frame cycle's own cost).
// Targets: <= 1.5 ms per frame, <= 3 ms after a follow jump. Also with mods over the picture: a steady
// frame and a whole redraw with 24 back-to-back curved mods, and one strip of a 400-mod repaint; and
// the whole redraw with 24 mods and the 400-mod strip drawn in steps as a window draws them, a piece
// per step (counters: steps, and the dearest step's CPU).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

#include "RatioReporter.h"
#include "ProcessHelpers.h"
#include "TestHost.h"
#include "clap/IClapPlugin.h"
#include "clap/InstanceInfo.h"
#include "editor/ControlPanel.h"
#include "editor/KelvorControl.h"
#include "editor/KelvorControlConstants.h"
#include "editor/KelvorLayout.h"
#include "graphics/IGContext.h"
#include "plugin/Kelvor.h"
#include "plugin/KelvorMods.h"

namespace dovemarch {
namespace {

constexpr int kBlock = 512;
constexpr double kRate = 44100.0;

const char* const kFeatures[] = {"audio-effect", nullptr};
const clap_plugin_descriptor kDescriptor = {
    CLAP_VERSION, "com.brenk.plimvex", "Plimvex", "Brenk", "", "", "", "4.1.0", "", kFeatures};

// A plain control that only fills its rectangle.
class Backdrop : public IControl {
 public:
  explicit Backdrop(const IRECT& r) : IControl(r) {}
  void Draw(IGContext& g) override { g.FillRect(IColor(255, 24, 24, 28), Rect()); }
};

// A plug-in with an open off-screen editor, processing a tone through the host transport.
class Editor {
 public:
  Editor() {
    IClapPlugin* instance = MakeClapInstance(InstanceInfo{&kDescriptor, host.Host()});
    kelvor = static_cast<Kelvor*>(&instance->Plug());
    record = instance->clapPlugin();
    record->init(record);
    record->activate(record, kRate, 1, kBlock);
    record->start_processing(record);
    g = std::make_unique<IGContext>(*kelvor, 640, 540, 18, 1.f);
    g->SetBundleID(kKelvorBundleID);
    LayoutKelvorEditor(*g, *kelvor);
    view = kelvor->GetEditorView();
    buffers = std::make_unique<testhost::AudioBuffers>(2, 2, kBlock);
    g->RunFrame();
  }
  ~Editor() {
    record->stop_processing(record);
    record->deactivate(record);
    kelvor->OnUIClose();
    g.reset();
    record->destroy(record);
  }

  // Files audio over [0, end) straight into the view, as earlier frames would have, so pictures that
  // jump there have real columns to recompute.
  void Prefill(int end) {
    std::vector<int16_t> samples(16384);
    view->FollowHost(false);
    for (int at = 0; at < end; at += 16384) {
      for (int i = 0; i < 16384; ++i) {
        const double t = (at + i) / kRate;
        samples[static_cast<size_t>(i)] =
            static_cast<int16_t>(200.0 * (0.5 + 0.5 * std::sin(t)) * std::sin(2.0 * M_PI * 220.0 * t));
      }
      view->FileSamples(samples.data(), 16384, at + 16384, 22050.0);
    }
    view->FollowHost(true);
    g->RunFrame();
  }

  // One block at position, a tone with a slow level change.
  void Process(int position) {
    buffers->FillIn([position](uint32_t, uint32_t i) {
      const double t = (position + static_cast<int>(i)) / kRate;
      return 0.4 * (0.5 + 0.5 * std::sin(t)) * std::sin(2.0 * M_PI * 220.0 * t);
    });
    testhost::TransportBuilder transport;
    transport.Seconds(position / kRate).Tempo(120.0).Playing();
    testhost::ProcessCall call(kBlock, buffers.get(), transport.Ptr());
    record->process(record, &call.Get());
  }

  testhost::TestHost host;
  Kelvor* kelvor = nullptr;
  const clap_plugin* record = nullptr;
  std::unique_ptr<IGContext> g;
  KelvorControl* view = nullptr;
  std::unique_ptr<testhost::AudioBuffers> buffers;
};

// The steady state: each frame brings one block that lies inside the main view.
void BM_EditorFrame(benchmark::State& state) {
  Editor e;
  e.Prefill(view::kMainSpan);
  int position = 0;
  e.Process(position);
  for (auto _ : state) {
    state.PauseTiming();
    position += kBlock;
    if (position + kBlock >= view::kMainSpan) position = kBlock;  // jump back: the next block starts a new run
    e.Process(position);  // commits the previous block
    state.ResumeTiming();
    benchmark::DoNotOptimize(e.g->RunFrame());
  }
}

// Every frame's block lies past the main view, so following moves it and the whole picture is recomputed.
void BM_EditorFrameFollowJump(benchmark::State& state) {
  Editor e;
  e.Prefill(5 * view::kMainSpan);
  int position = 0;
  e.Process(position);
  for (auto _ : state) {
    state.PauseTiming();
    // Within the overview's first 30 s, so only the main picture is recomputed as a whole.
    position = (position + view::kMainSpan) % (4 * view::kMainSpan);
    e.Process(position);  // a jump: discards, then starts a new run
    e.Process(position + kBlock);  // commits it
    state.ResumeTiming();
    benchmark::DoNotOptimize(e.g->RunFrame());
  }
}

// count mods back to back over [0, span), each with its contour bent by the control point.
void AddMods(Editor& e, int count, int span) {
  KelvorMods source;
  std::vector<ModPoints> list;
  const int length = span / count;
  for (int i = 0; i < count; ++i) {
    ModPoints m;
    m.start.pos = i * length;
    m.control.pos = i * length + length / 3;
    m.end.pos = (i + 1) * length - 8;
    m.start.gain = 0.3 + 0.1 * (i % 5);
    m.control.gain = 0.15;
    m.end.gain = 0.5;
    list.push_back(m);
  }
  source.Replace(list);
  e.view->SyncMods(&source);
  while (e.g->RunFrame()) {
  }
}

// The steady state with 24 mods under the blocks.
void BM_EditorFrameMods(benchmark::State& state) {
  Editor e;
  e.Prefill(view::kMainSpan);
  AddMods(e, 24, view::kMainSpan);
  int position = 0;
  e.Process(position);
  for (auto _ : state) {
    state.PauseTiming();
    position += kBlock;
    if (position + kBlock >= view::kMainSpan) position = kBlock;
    e.Process(position);
    state.ResumeTiming();
    benchmark::DoNotOptimize(e.g->RunFrame());
  }
}

// The view repainted at once with count mods over it.
void RedrawAtOnce(benchmark::State& state, int mods) {
  Editor e;
  e.Prefill(view::kMainSpan);
  AddMods(e, mods, view::kMainSpan);
  for (auto _ : state) {
    e.view->SetDirty(false);
    benchmark::DoNotOptimize(e.g->RunFrame());
  }
}

// Both pictures redrawn whole (a zoom, a scroll) with 24 mods in view.
void BM_EditorWholeRedrawMods(benchmark::State& state) { RedrawAtOnce(state, 24); }

double ThreadCpuMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// Whole redraws drawn in steps as a window does it, one piece per step: the total, the steps and
// the dearest step.
void RedrawInSteps(benchmark::State& state, int mods) {
  Editor e;
  e.Prefill(view::kMainSpan);
  AddMods(e, mods, view::kMainSpan);
  int steps = 0, frames = 0;
  double longest = 0.0;
  for (auto _ : state) {
    e.view->SetDirty(false);
    for (;;) {
      const double start = ThreadCpuMicroseconds();
      const IGContext::EFrameStep step = e.g->StepFrame(IGContext::FrameClock::now());
      longest = std::max(longest, ThreadCpuMicroseconds() - start);
      ++steps;
      if (step != IGContext::EFrameStep::Partial) break;
    }
    ++frames;
  }
  state.counters["steps"] = frames ? static_cast<double>(steps) / frames : 0.0;
  state.counters["longest_us"] = longest;
}
void BM_EditorWholeRedrawModsInSteps(benchmark::State& state) { RedrawInSteps(state, 24); }
// With 400 mods a repaint goes a strip of rows per frame: one strip, in steps.
void BM_EditorStripManyModsInSteps(benchmark::State& state) { RedrawInSteps(state, 400); }

// One frame of a 400-mod repaint, which goes a strip of rows per frame.
void BM_EditorStripManyMods(benchmark::State& state) { RedrawAtOnce(state, 400); }
void BM_EditorFrameMods_Baseline(benchmark::State& state);
void BM_EditorWholeRedrawMods_Baseline(benchmark::State& state);
void BM_EditorStripManyMods_Baseline(benchmark::State& state);
void BM_EditorWholeRedrawModsInSteps_Baseline(benchmark::State& state);
void BM_EditorStripManyModsInSteps_Baseline(benchmark::State& state);

// Baseline: a frame redrawing a plain control over the view's rectangle.
void BM_EditorFrame_Baseline(benchmark::State& state) {
  Editor e;
  auto* plain = new Backdrop(SCREEN_RECT);
  e.g->AttachControl(plain);
  e.g->RunFrame();
  for (auto _ : state) {
    plain->SetDirty(false);
    benchmark::DoNotOptimize(e.g->RunFrame());
  }
}
void BM_EditorFrameFollowJump_Baseline(benchmark::State& state) { BM_EditorFrame_Baseline(state); }
void BM_EditorFrameMods_Baseline(benchmark::State& state) { BM_EditorFrame_Baseline(state); }
void BM_EditorWholeRedrawMods_Baseline(benchmark::State& state) { BM_EditorFrame_Baseline(state); }
void BM_EditorStripManyMods_Baseline(benchmark::State& state) { BM_EditorFrame_Baseline(state); }
void BM_EditorWholeRedrawModsInSteps_Baseline(benchmark::State& state) { BM_EditorFrame_Baseline(state); }
void BM_EditorStripManyModsInSteps_Baseline(benchmark::State& state) { BM_EditorFrame_Baseline(state); }

BENCHMARK(BM_EditorFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorFrame_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorFrameFollowJump)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorFrameFollowJump_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorFrameMods)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorFrameMods_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorWholeRedrawMods)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorWholeRedrawMods_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorWholeRedrawModsInSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorWholeRedrawModsInSteps_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorStripManyModsInSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorStripManyModsInSteps_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorStripManyMods)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorStripManyMods_Baseline)->Unit(benchmark::kMicrosecond);


}  // namespace
}  // namespace dovemarch

int main(int argc, char** argv) {
  return dovemarch::bench::RunWithRatios(argc, argv, "a plain frame over the view");
}
