#pragma once

#include <cstdint>

namespace dovemarch {

// The host's bars and beats laid on the sample timeline, as the audio thread last saw them: the
// editor snaps new and dragged mods to them and draws them. Trivially copyable, so it crosses from
// the audio thread in a SeqLock.
struct BeatGrid {
  double samplesPerQuarter = 0.0;  // 0: the host reports no tempo, and nothing snaps
  double barOrigin = 0.0;          // a timeline sample where a bar starts
  double quartersPerBar = 4.0;
  double quartersPerBeat = 1.0;

  bool Valid() const;

  // From one block's transport. Without a known tempo (or rate) the grid is not valid; without the
  // beat timeline, bars are counted from sample 0.
  static BeatGrid FromTransport(bool hasTempo, double tempo, double sampleRate, double samplePos,
                                double ppqPos, double barStartPpq, int numerator, int denominator);

  // The spacing in samples of the finest subdivision (bar, beat, eighth, sixteenth) that is at least
  // minSpacing samples wide; the bar when none is; 0 when the grid is not valid.
  double Step(double minSpacing) const;
  // The grid line of the given spacing nearest to sample, within the 32-bit timeline; sample itself
  // when the grid is not valid or step is not positive.
  int32_t Snap(double step, int64_t sample) const;
  // The subdivision a spacing is, for the editor's label: "bar", "beat", "1/8" or "1/16".
  const char* StepName(double step) const;
};

// Snapping as one gesture uses it: a grid and the spacing chosen for the current zoom. Inactive (the
// default) leaves positions as they are.
struct TimeSnap {
  BeatGrid grid;
  double step = 0.0;

  bool Active() const { return step > 0.0 && grid.Valid(); }
  int32_t Snap(int64_t sample) const { return Active() ? grid.Snap(step, sample) : ClampToTimeline(sample); }
  static int32_t ClampToTimeline(int64_t v);
};

}  // namespace dovemarch
