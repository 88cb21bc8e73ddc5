/*
 * Moves pictures between PNG files and memory with the libpng simplified API, and compares a
 * rendered picture with a stored golden one. Memory holds premultiplied ARGB pixels while the
 * files hold straight alpha, so WritePng unpremultiplies a copy and ReadPng premultiplies in place
 * after decoding. MatchesGolden either rewrites the golden file or reads it and compares every
 * channel within a tolerance. On any mismatch it writes the actual picture and a difference
 * picture to the test output folder.
 */
#include "GoldenImage.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <filesystem>

namespace dovemarch::testing {
namespace {

// The simplified libpng API names formats by byte order in memory.
constexpr auto kMemoryFormat = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;

// Each colour channel is divided by alpha, rounded half up and capped at 255: with alpha 128,
// channel 64 becomes (64 * 255 + 64) / 128 = 128. Alpha 0 gives all zero bits, and opaque pixels
// pass unchanged.
uint32_t Unpremultiply(uint32_t p) {
  const uint32_t a = p >> 24;
  if (a == 0 || a == 255) return a == 0 ? 0u : p;
  const auto channel = [&](int shift) { return std::min<uint32_t>(255, (((p >> shift) & 0xff) * 255 + a / 2) / a); };
  return a << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
}

// Each channel is scaled by alpha / 255 with rounding: channel 128 at alpha 128 gives (16384 +
// 127) / 255 = 64, undoing the example above. Alpha 0 zeroes every channel without a special case.
uint32_t Premultiply(uint32_t p) {
  const uint32_t a = p >> 24;
  if (a == 255) return p;
  const auto channel = [&](int shift) { return (((p >> shift) & 0xff) * a + 127) / 255; };
  return a << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
}

// The largest absolute difference over all four bytes, alpha included.
int ChannelDifference(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
  }
  return worst;
}

}  // namespace

bool WritePng(const std::string& path, const ArgbImage& image) {
  std::vector<uint32_t> straight(image.pixels.size());
  std::transform(image.pixels.begin(), image.pixels.end(), straight.begin(), Unpremultiply);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = kMemoryFormat;
  // The row stride is width * 4 bytes; the simplified API reports success as nonzero.
  const bool ok = png_image_write_to_file(&png, path.c_str(), 0, straight.data(), image.width * 4, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

bool ReadPng(const std::string& path, ArgbImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  // Beginning the read fills in width and height; the format is set afterwards so the decoder
  // delivers the native in-memory layout.
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = kMemoryFormat;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height), 0u);
  // By this point the picture has already been resized and zero-filled, so a failed finish leaves
  // it that way.
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), image.width * 4, nullptr)) {
    png_image_free(&png);
    return false;
  }
  std::transform(image.pixels.begin(), image.pixels.end(), image.pixels.begin(), Premultiply);
  return true;
}

bool MatchesGolden(const std::string& folder, const std::string& name, const ArgbImage& image, int tolerance,
                   std::string& message) {
  const std::filesystem::path golden =
      std::filesystem::path(PLIMVEX_SOURCE_DIR) / "tests" / folder / "golden" / (name + ".png");
  // In update mode the golden file is written and the check passes without comparing.
  if (std::getenv("PLIMVEX_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(golden.parent_path());
    if (WritePng(golden.string(), image)) return true;
    message = "cannot write " + golden.string();
    return false;
  }

  ArgbImage expected;
  // After a read failure or a size mismatch, match is false and the pixel comparison is skipped.
  bool match = ReadPng(golden.string(), expected);
  if (!match) {
    message = "cannot read " + golden.string();
  } else if (expected.width != image.width || expected.height != image.height) {
    match = false;
    message = "size " + std::to_string(image.width) + "x" + std::to_string(image.height) + " differs from golden " +
              std::to_string(expected.width) + "x" + std::to_string(expected.height);
  }
  // The difference picture starts opaque black; red marks pixels beyond the tolerance and dark
  // grey those that differ within it.
  ArgbImage diff{image.width, image.height, std::vector<uint32_t>(image.pixels.size(), 0xff000000u)};
  if (match) {
    int differing = 0;
    int worst = 0;
    for (size_t i = 0; i < image.pixels.size(); ++i) {
      const int d = ChannelDifference(image.pixels[i], expected.pixels[i]);
      worst = std::max(worst, d);
      if (d > tolerance) {
        ++differing;
        diff.pixels[i] = 0xffff0000u;
      } else if (d > 0) {
        diff.pixels[i] = 0xff404040u;
      }
    }
    if (differing > 0) {
      match = false;
      message = std::to_string(differing) + " pixels differ by more than " + std::to_string(tolerance) +
                " (worst " + std::to_string(worst) + ")";
    }
  }
  // On a size mismatch the difference picture has the actual picture's size and stays all black.
  if (!match) {
    const std::filesystem::path out(PLIMVEX_TEST_OUTPUT_DIR);
    std::filesystem::create_directories(out);
    WritePng((out / (name + "-actual.png")).string(), image);
    WritePng((out / (name + "-diff.png")).string(), diff);
    message += "; actual and diff written to " + out.string();
  }
  return match;
}

}  // namespace dovemarch::testing
