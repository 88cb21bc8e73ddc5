#include "plugin/GainMeter.h"

#include <algorithm>
#include <cmath>

namespace dovemarch {

namespace {

// Calls f(chunk, offset, length, span) for the block's pieces that lie in one timeline span each.
template <typename F>
void ForEachSpan(int position, int nFrames, F f) {
  int offset = 0;
  for (int chunk = 0; offset < nFrames; ++chunk) {
    const int64_t pos = int64_t{position} + offset;
    const int64_t span = pos / GainSpan::kSpan;
    const int length = static_cast<int>(std::min<int64_t>(nFrames - offset, (span + 1) * GainSpan::kSpan - pos));
    f(chunk, offset, length, static_cast<int>(span));
    offset += length;
  }
}

// The larger magnitude of both channels; a NaN sample is passed over.
float Peak(const double* left, const double* right, int n) {
  double p = 0.0;
  for (int i = 0; i < n; ++i) {
    const double a = std::fabs(left[i]);
    const double b = std::fabs(right[i]);
    p = a > p ? a : p;
    p = b > p ? b : p;
  }
  return static_cast<float>(p);
}

int16_t CentiDb(float in, float out) {
  if (!(in >= GainMeter::kSilence)) return GainSpan::kNone;
  if (!(out > 0.f)) return GainSpan::kFloor;
  const double db = 2000.0 * std::log10(static_cast<double>(out) / static_cast<double>(in));
  return static_cast<int16_t>(std::lround(std::clamp<double>(db, GainSpan::kFloor, GainSpan::kCeiling)));
}

}  // namespace

void GainMeter::Prepare(int maxFrames) {
  // A block of n frames meets at most n / kSpan + 2 spans.
  const size_t chunks = static_cast<size_t>(std::max(maxFrames, 0) / kSpan + 2);
  inPeaks_.assign(chunks, 0.f);
  spans_.assign(chunks, GainSpan{});
  measured_ = 0;
  carrySpan_ = -1;
}

bool GainMeter::Input(const double* left, const double* right, int position, int nFrames) noexcept {
  measured_ = 0;
  if (nFrames <= 0 || static_cast<size_t>(nFrames / kSpan + 2) > inPeaks_.size()) return false;
  ForEachSpan(position, nFrames, [&](int chunk, int offset, int length, int) {
    inPeaks_[static_cast<size_t>(chunk)] = Peak(left + offset, right + offset, length);
    measured_ = chunk + 1;
  });
  return true;
}

int GainMeter::Output(const double* left, const double* right, int position, int nFrames) noexcept {
  const bool continues = carrySpan_ >= 0 && position == carryEnd_;
  const int carried = carrySpan_;
  carrySpan_ = -1;
  if (measured_ == 0) return 0;
  int count = 0;
  const int64_t end = int64_t{position} + nFrames;
  ForEachSpan(position, nFrames, [&](int chunk, int offset, int length, int span) {
    float in = inPeaks_[static_cast<size_t>(chunk)];
    float out = Peak(left + offset, right + offset, length);
    if (chunk == 0 && continues && span == carried) {
      in = std::max(in, carryIn_);
      out = std::max(out, carryOut_);
    }
    if ((int64_t{position} + offset + length) % kSpan == 0) {
      spans_[static_cast<size_t>(count++)] = GainSpan{span, CentiDb(in, out)};
    } else if (end < INT32_MAX) {
      // Only the block's last piece can stop inside its span: it waits for the next block.
      carrySpan_ = span;
      carryEnd_ = static_cast<int>(end);
      carryIn_ = in;
      carryOut_ = out;
    }
  });
  return count;
}

}  // namespace dovemarch
