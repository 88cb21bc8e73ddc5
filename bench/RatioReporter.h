#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace dovemarch::bench {

// Prints each benchmark's CPU time as a multiple of its "<name>_Baseline" run after the usual
// table. CPU time, since the wall clock of a shared build machine says more about its load than
// about this code.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(const char* baselineWhat) : baselineWhat(baselineWhat) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
  }

  void PrintRatios() const {
    for (const auto& [name, time] : times) {
      const auto base = times.find(name + "_Baseline");
      if (base == times.end() || base->second <= 0.0) continue;
      std::printf("%-26s %8.1f us CPU = %6.1f x %s (%.1f us)\n", name.c_str(), time, time / base->second,
                  baselineWhat, base->second);
    }
  }

 private:
  const char* baselineWhat;
  std::map<std::string, double> times;
};

// The whole main() of a benchmark program that reports ratios against its baselines.
inline int RunWithRatios(int argc, char** argv, const char* baselineWhat) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(baselineWhat);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}

}  // namespace dovemarch::bench
