// Cost of turning captured audio into the amplitude pictures, against a plain min/max pass over the
// same samples measured in the same run. Targets: whole main window <= 1 ms, whole overview <= 5 ms,
// one 512-sample block (both windows) <= 20 us.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "plugin/ClusteredContainer.h"
#include "RatioReporter.h"
#include "plugin/KelvorSampleWindow.h"

namespace dovemarch {
namespace {

constexpr int kMainSamples = 220500;
constexpr int kOverviewSamples = 1323000;
constexpr int kBlock = 512;
const IRECT kMainRect(30, 40, 576, 353);
const IRECT kOverviewRect(30, 362, 605, 429);

// 30 s of a swept sine with a slow level change, as the capture would file it.
const ClusteredContainer<int16_t>& Store() {
  static ClusteredContainer<int16_t>* store = [] {
    auto* s = new ClusteredContainer<int16_t>(65536);
    std::vector<int16_t> samples(kOverviewSamples);
    double phase = 0.0;
    for (int i = 0; i < kOverviewSamples; ++i) {
      const double t = i / 44100.0;
      phase += 2.0 * M_PI * (50.0 + 150.0 * t) / 44100.0;
      samples[static_cast<size_t>(i)] = static_cast<int16_t>(400.0 * (0.5 + 0.5 * std::sin(t)) * std::sin(phase));
    }
    s->Write(0, samples.data(), kOverviewSamples);
    return s;
  }();
  return *store;
}

// The baseline: min and max of every sample in from .. to - 1, read cluster by cluster.
void MinMaxPass(const ClusteredContainer<int16_t>& store, int from, int to) {
  int lo = INT16_MAX;
  int hi = INT16_MIN;
  for (int pos = from; pos < to;) {
    int remaining = 0;
    const int16_t* p = store.GetCluster(pos, remaining);
    const int n = std::min(remaining, to - pos);
    for (int i = 0; i < n; ++i) {
      lo = std::min<int>(lo, p[i]);
      hi = std::max<int>(hi, p[i]);
    }
    pos += n;
  }
  benchmark::DoNotOptimize(lo);
  benchmark::DoNotOptimize(hi);
}

void BM_MainWindowWhole(benchmark::State& state) {
  KelvorSampleWindow w(0, kMainSamples, 1.0, kMainRect, 44100);
  for (auto _ : state) {
    w.SetPxStats(Store(), 0, kMainSamples, 1.0, kColorMapBrrr, false);
    benchmark::DoNotOptimize(w.Pixels());
  }
}
void BM_MainWindowWhole_Baseline(benchmark::State& state) {
  for (auto _ : state) MinMaxPass(Store(), 0, kMainSamples);
}

// Repainting alone, as a brightness or colour-map change does.
void BM_MainWindowRepaint(benchmark::State& state) {
  KelvorSampleWindow w(0, kMainSamples, 1.0, kMainRect, 44100);
  w.SetPxStats(Store(), 0, kMainSamples, 1.0, kColorMapBrrr, false);
  for (auto _ : state) {
    w.SetPxDisplay(0, w.Width(), 1.0, kColorMapBrrr);
    benchmark::DoNotOptimize(w.Pixels());
  }
}

void BM_OverviewWhole(benchmark::State& state) {
  KelvorSampleWindow w(0, kOverviewSamples, 1.5, kOverviewRect, 44100);
  for (auto _ : state) {
    w.SetPxStats(Store(), 0, kOverviewSamples, 1.0, kColorMapBrrr, false);
    benchmark::DoNotOptimize(w.Pixels());
  }
}
void BM_OverviewWhole_Baseline(benchmark::State& state) {
  for (auto _ : state) MinMaxPass(Store(), 0, kOverviewSamples);
}

// One frame's worth of new audio: both windows recompute the columns a 512-sample block touches.
void BM_OneBlock(benchmark::State& state) {
  KelvorSampleWindow main(0, kMainSamples, 1.0, kMainRect, 44100);
  KelvorSampleWindow overview(0, kOverviewSamples, 1.5, kOverviewRect, 44100);
  main.SetPxStats(Store(), 0, kMainSamples, 1.0, kColorMapBrrr, false);
  overview.SetPxStats(Store(), 0, kOverviewSamples, 1.0, kColorMapBrrr, false);
  int from = 0;
  for (auto _ : state) {
    main.SetPxStats(Store(), from, from + kBlock, 1.0, kColorMapBrrr, false);
    overview.SetPxStats(Store(), from, from + kBlock, 1.0, kColorMapBrrr, false);
    benchmark::DoNotOptimize(main.Pixels());
    from = (from + kBlock) % (kMainSamples - kBlock);
  }
}
void BM_OneBlock_Baseline(benchmark::State& state) {
  int from = 0;
  for (auto _ : state) {
    MinMaxPass(Store(), from, from + kBlock);
    from = (from + kBlock) % (kMainSamples - kBlock);
  }
}

BENCHMARK(BM_MainWindowWhole)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainWindowWhole_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainWindowRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverviewWhole)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverviewWhole_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneBlock_Baseline)->Unit(benchmark::kMicrosecond);


}  // namespace
}  // namespace dovemarch

int main(int argc, char** argv) {
  return dovemarch::bench::RunWithRatios(argc, argv, "a plain min/max pass");
}
