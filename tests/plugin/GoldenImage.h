#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dovemarch::testing {

// A picture of 32-bit premultiplied ARGB pixels in native byte order, row by row.
struct ArgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

bool WritePng(const std::string& path, const ArgbImage& image);
bool ReadPng(const std::string& path, ArgbImage& image);

// Compares image with the golden PNG tests/<folder>/golden/<name>.png. Channels may differ by at most
// tolerance. On a mismatch the actual picture and a difference picture (red where pixels differ) go to
// PLIMVEX_TEST_OUTPUT_DIR and the message says why. With PLIMVEX_UPDATE_GOLDEN set in the environment
// the golden file is (re)written from image instead.
bool MatchesGolden(const std::string& folder, const std::string& name, const ArgbImage& image, int tolerance,
                   std::string& message);

}  // namespace dovemarch::testing
