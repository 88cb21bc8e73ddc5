#pragma once

#include <cstdint>
#include <vector>

#include "graphics/IGraphicsStructs.h"
#include "plugin/CaptionGrid.h"
#include "plugin/ClusteredContainer.h"
#include "plugin/IFFTUtils.h"
#include "plugin/KelvorSampleWindowConstants.h"

namespace dovemarch {

class IGContext;

// The amplitude picture of a stretch of captured audio: a first and a last host sample position across
// the width, a symmetric amplitude range across the height. Keeps three statistics per pixel column and
// paints from them a picture in one of the colour maps; converts between pixels and (position,
// amplitude) for the mod editor. Owned by the main editor view and used on the editor thread only.
//
// The picture is kept as 32-bit premultiplied ARGB in native byte order, row by row from the top-left
// (stride = width * 4 bytes), so it reaches the screen as one image blit without conversion. Painted
// pixels are opaque and cleared ones are all zero, so premultiplied and straight alpha coincide.
class KelvorSampleWindow : public IFFTUtils {
 public:
  struct ColumnStats {
    int depth = 0;   // pixels below the centre row reached by the column's lowest sample
    int height = 0;  // pixels above it reached by the highest sample
    int spread = 0;  // standard deviation of the samples, in pixels
  };

  // amplitudeRange is in full-scale units. Views without a positive length are widened to one sample;
  // amplitude ranges outside 1/512 .. 32767/512 (or not finite) are clamped into it.
  KelvorSampleWindow(int viewStart, int viewEnd, double amplitudeRange, const IRECT& rect, int sampleRate);
  ~KelvorSampleWindow() override = default;
  KelvorSampleWindow(const KelvorSampleWindow&) = delete;
  KelvorSampleWindow& operator=(const KelvorSampleWindow&) = delete;

  void Clear();
  // False and no change when hi is not above lo.
  bool SetAmpRange(int16_t lo, int16_t hi);
  // Recomputes (and repaints) the columns showing positions from .. to - 1; with resetView the view
  // becomes from .. to first. False when nothing was recomputed (a range outside the view, or a new
  // view without positive length).
  bool SetPxStats(const ClusteredContainer<int16_t>& store, int from, int to, double brightness, int colorMap,
                  bool resetView);
  // The view becomes from .. to (to above from) and positions map to its columns at once; the picture
  // keeps its old pixels until the next SetPxStats works it out.
  void SetView(int from, int to);
  // SetPxStats without resetView after the store changed only at positions changedFrom ..
  // changedTo - 1: the picture comes out the same, but when the last recompute covered the same range
  // with the same display settings, only the columns showing those positions get their statistics
  // again and only they and their neighbours (whose fades they shape) are repainted.
  bool UpdatePxStats(const ClusteredContainer<int16_t>& store, int from, int to, int changedFrom, int changedTo,
                     double brightness, int colorMap);
  void SetPxDisplay(int firstColumn, int endColumn, double brightness, int colorMap);
  // The columns repainted since the last call (first .. end - 1), for presenting only what changed;
  // false when none were.
  bool TakeRepainted(int& first, int& end);

  // Drawing half (KelvorSampleWindowDrawing.cpp).
  void DrawPixels(IGContext& g) const;
  void DrawTimeGrid(IGContext& g, bool captionsAbove);

  int GetSample(int x) const;
  int16_t GetAmp(int y) const;
  int GetX(int position) const;
  void GetPos(int x, int y, int& position, int16_t& amplitude) const;
  void GetPos(int x, int y, int& position, double& gain) const;
  void GetLoc(int position, int16_t amplitude, int& x, int& y) const;
  void GetLoc(int position, double gain, int& x, int& y) const;

  int FFTFreqToIdx(double frequency, double sampleRate, int fftSize) const override;
  int FFTIdxToFreq(int index, double sampleRate, int fftSize) const override;

  int Width() const { return width; }
  int Height() const { return height; }
  const uint32_t* Pixels() const { return pixels.data(); }
  // 0 outside the picture.
  uint32_t Pixel(int column, int row) const;
  ColumnStats GetColumnStats(int column) const;
  double PxPerSample() const { return pxPerSample; }
  double PxPerAmp() const { return pxPerAmp; }
  int ColorMap() const { return colorMap; }
  int SampleRate() const { return sampleRate; }
  const CaptionGrid& TimeGrid() const { return timeGrid; }
  const IText& CaptionText() const { return captionText; }

  // Read directly by the main view; they change only through the operations above.
  int viewStart = 0;
  int viewEnd = 0;
  int16_t ampLo = 0;
  int16_t ampHi = 0;
  int centreY = 0;
  IRECT rect;

 private:
  template <typename SquareSum>
  void ComputeColumns(const ClusteredContainer<int16_t>& store, int firstColumn, int endColumn);
  void Compute(const ClusteredContainer<int16_t>& store, int firstColumn, int endColumn);
  // Paints columns first .. end - 1 as a repaint of first .. fadeEnd - 1 would (the last column of a
  // repaint gets no fade).
  void Paint(int firstColumn, int endColumn, int fadeEnd, double brightness, int colorMap);

  int sampleRate = 0;
  int outerStop[3] = {};
  int middleStop[3] = {};
  int centreStop[3] = {};
  int colorMap = -1;
  std::vector<ColumnStats> columnStats;
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
  double pxPerSample = 0.0;
  double pxPerAmp = 0.0;
  CaptionGrid timeGrid;
  IText captionText;
  // Columns coherentFirst .. coherentEnd - 1 were last recomputed and repainted together (fades cut
  // at coherentEnd) from the statistics the store gives now, at coherentBrightness and the current
  // colour map and ranges; empty when anything since may have made them differ.
  int coherentFirst = 0;
  int coherentEnd = 0;
  double coherentBrightness = 0.0;
  int repaintedFirst = 0;
  int repaintedEnd = 0;
  // Scratch of SetPxDisplay: band colours per spread, kept to reuse their storage.
  std::vector<int> bandOffsets;
  std::vector<uint32_t> bandColours;
};

}  // namespace dovemarch
