#pragma once

#include <vector>

#include "plugin/IFFTUtils.h"

namespace dovemarch {

// Where the grid lines of one axis go and what they say: positions as fractions 0..1 of the axis and
// short texts, plus the labels of the two ends. Computes only; the owner draws. Editor thread only.
class CaptionGrid {
 public:
  static constexpr int kTextSize = 32;  // bytes of every caption text, terminator included

  explicit CaptionGrid(const IFFTUtils& fftUtils);

  int NCaptions() const { return static_cast<int>(captions.size()); }
  float GetGridZ(int i) const;
  const char* GetCaption(int i) const;
  const char* CaptionLo() const { return captionLo; }
  const char* CaptionHi() const { return captionHi; }

  // Time axis over host sample positions start..end. A view without a positive, finite duration (or a
  // non-positive rate) gets its edge labels and no lines.
  void SetTimeGrid(double start, double end, double sampleRate, bool flag);
  // Decibel axis over the linear amplitudes lo (position 0) .. hi (position 1). An axis whose span is
  // not positive and finite gets its edge labels and no lines.
  void SetDBGrid(double lo, double hi, bool withUnit);

  // Writes m:ss or m:ss.hh (hundredths rounded) into out (at least kTextSize bytes); returns the length.
  // Negative times carry a leading minus; non-finite times read as 0.
  static int TimeStr(double seconds, bool hundredths, char* out, bool flag);

  const IFFTUtils& FFTUtils() const { return fftUtils; }

 private:
  struct Caption {
    float z;
    char text[kTextSize];
  };

  void Add(double z, const char* text);

  const IFFTUtils& fftUtils;
  std::vector<Caption> captions;
  char captionLo[kTextSize] = {};
  char captionHi[kTextSize] = {};
  double margin = 0.06;
};

}  // namespace dovemarch
