#pragma once

namespace dovemarch {

// Conversions between linear FFT bins and a logarithmic display index. Sample windows implement it;
// caption grids keep a reference to their owner's conversions for frequency axes.
class IFFTUtils {
 public:
  virtual ~IFFTUtils() = default;
  virtual int FFTFreqToIdx(double frequency, double sampleRate, int fftSize) const = 0;
  virtual int FFTIdxToFreq(int index, double sampleRate, int fftSize) const = 0;
};

}  // namespace dovemarch
