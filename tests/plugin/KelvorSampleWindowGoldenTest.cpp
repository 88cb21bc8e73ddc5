#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "GoldenImage.h"
#include "plugin/ClusteredContainer.h"
#include "plugin/KelvorSampleWindow.h"

namespace dovemarch {
namespace {

constexpr int kRate = 44100;

// 3.6 s of a logarithmic sine sweep (30 Hz .. 3 kHz) swelling from quiet to near full scale, with two
// stretches of silence, filed into a store as the main view files captured audio. Nothing is stored
// after 3.6 s.
void FillSweep(ClusteredContainer<int16_t>& store) {
  const int n = static_cast<int>(3.6 * kRate);
  std::vector<int16_t> samples(static_cast<size_t>(n));
  double phase = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    phase += 2.0 * M_PI * 30.0 * std::pow(100.0, t / 3.6) / kRate;
    const bool silent = (t >= 1.2 && t < 1.5) || (t >= 2.4 && t < 2.5);
    const double level = 40.0 + 440.0 * t / 3.6;
    samples[static_cast<size_t>(i)] = silent ? 0 : static_cast<int16_t>(level * std::sin(phase));
  }
  ASSERT_TRUE(store.Write(0, samples.data(), n));
}

class SampleWindowGolden : public ::testing::TestWithParam<int> {};

TEST_P(SampleWindowGolden, SweepWithSilenceGaps) {
  static const char* const kNames[] = {"pompeii", "thermal", "chlorine", "brrr"};
  const int colorMap = GetParam();
  ClusteredContainer<int16_t> store(65536);
  FillSweep(store);
  KelvorSampleWindow window(0, 4 * kRate, 1.0, IRECT(10, 10, 250, 130), kRate);
  ASSERT_TRUE(window.SetPxStats(store, 0, 4 * kRate, 1.0, colorMap, false));

  testing::ArgbImage image{window.Width(), window.Height(),
                           std::vector<uint32_t>(window.Pixels(), window.Pixels() + window.Width() * window.Height())};
  std::string message;
  EXPECT_TRUE(testing::MatchesGolden("plugin", std::string("sample-window-") + kNames[colorMap], image, 2, message))
      << message;
}

INSTANTIATE_TEST_SUITE_P(ColourMaps, SampleWindowGolden,
                         ::testing::Values(kColorMapPompeii, kColorMapThermal, kColorMapChlorine, kColorMapBrrr));

}  // namespace
}  // namespace dovemarch
