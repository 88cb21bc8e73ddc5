// Cost of KelvorMods::Process per frame. BM_ModsOutside (no mod in force: the non-finite scan and
// the finished release ramp) is the baseline the other cases are read against.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "plugin/KelvorMods.h"

using namespace dovemarch;

namespace {

constexpr int kBlock = 512;
constexpr int kSpan = 1 << 20;

ModPoints Mod(int s, int k, int e, double knee, double mix) {
  ModPoints m;
  m.start.pos = s;
  m.control.pos = k;
  m.end.pos = e;
  m.start.gain = 0.2;
  m.control.gain = 0.5;
  m.end.gain = 0.3;
  m.knee = knee;
  m.mix = mix;
  return m;
}

void Run(benchmark::State& state, KelvorMods& list) {
  std::vector<double> in(kBlock), l(kBlock), r(kBlock);
  for (int i = 0; i < kBlock; ++i) in[static_cast<size_t>(i)] = 0.8 * std::sin(i * 0.05);
  int pos = 0;
  for (auto _ : state) {
    l = in;
    r = in;
    list.Process(l.data(), r.data(), pos, kBlock);
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
    pos = (pos + kBlock) % kSpan;
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_ModsOutside(benchmark::State& state) {
  KelvorMods list;
  Run(state, list);
}

void BM_ModsOneModSoftKnee(benchmark::State& state) {
  KelvorMods list;
  list.AppendMod(Mod(0, kSpan / 2, kSpan, 1.0, 0.5));
  Run(state, list);
}

void BM_ModsOneModHardKneeLimitOnly(benchmark::State& state) {
  KelvorMods list;
  list.AppendMod(Mod(0, kSpan / 3, kSpan, 0.0, 1.0));
  Run(state, list);
}

// Many short mods: every block crosses mod boundaries and searches the list.
void BM_ModsManyShortMods(benchmark::State& state) {
  KelvorMods list;
  const int n = static_cast<int>(state.range(0));
  const int len = kSpan / n;
  for (int i = 0; i < n; ++i) list.AppendMod(Mod(i * len, i * len + len / 2, i * len + len - len / 8, 1.0, 0.5));
  Run(state, list);
}

}  // namespace

BENCHMARK(BM_ModsOutside);
BENCHMARK(BM_ModsOneModSoftKnee);
BENCHMARK(BM_ModsOneModHardKneeLimitOnly);
BENCHMARK(BM_ModsManyShortMods)->Arg(64)->Arg(1024);

BENCHMARK_MAIN();
