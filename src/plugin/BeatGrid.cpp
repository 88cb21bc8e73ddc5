/*
 * Turns one block's transport values into a BeatGrid, picks a snapping spacing for a zoom, snaps
 * samples to the grid's lines and names spacings for the label. FromTransport returns the default
 * grid, whose samplesPerQuarter is 0, whenever the result would fail Valid. Step, Snap and
 * StepName all check Valid first and then fall back to 0, the clamped sample and the empty string.
 */
#include "plugin/BeatGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dovemarch {

namespace {

bool Positive(double v) { return std::isfinite(v) && v > 0.0; }

}  // namespace

int32_t TimeSnap::ClampToTimeline(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool BeatGrid::Valid() const {
  return Positive(samplesPerQuarter) && std::isfinite(barOrigin) && Positive(quartersPerBar) &&
         Positive(quartersPerBeat);
}

BeatGrid BeatGrid::FromTransport(bool hasTempo, double tempo, double sampleRate, double samplePos, double ppqPos,
                                 double barStartPpq, int numerator, int denominator) {
  BeatGrid g;
  if (!hasTempo || !Positive(tempo) || !Positive(sampleRate)) return g;
  // Samples per quarter note, e.g. 48000 Hz at 120 BPM gives 48000·60/120 = 24000.
  g.samplesPerQuarter = sampleRate * 60.0 / tempo;
  if (numerator >= 1 && denominator >= 1) {
    // The beat is the time signature's note value in quarters: 6/8 gives 0.5 per beat and 3 per
    // bar. Invalid signatures keep the 4/4 defaults.
    g.quartersPerBeat = 4.0 / denominator;
    g.quartersPerBar = numerator * g.quartersPerBeat;
  }
  // The beat timeline and the sample timeline of one block: the bar that holds the block starts
  // (position − bar start) quarters before it.
  if (std::isfinite(samplePos) && samplePos >= 0.0 && std::isfinite(ppqPos) && ppqPos >= 0.0 &&
      std::isfinite(barStartPpq) && barStartPpq >= 0.0) {
    // E.g. samplePos 100000, ppqPos 5.5, barStartPpq 4 at 24000 samples per quarter: origin =
    // 100000 − 1.5·24000 = 64000.
    const double origin = samplePos - (ppqPos - barStartPpq) * g.samplesPerQuarter;
    if (std::isfinite(origin)) g.barOrigin = origin;
  }
  if (!g.Valid()) return BeatGrid{};
  return g;
}

double BeatGrid::Step(double minSpacing) const {
  if (!Valid()) return 0.0;
  double chosen = quartersPerBar;
  // Tries ever finer spacings and stops at the first one narrower than minSpacing. E.g. 4/4, 24000
  // samples per quarter, minSpacing 10000: beat 24000, eighth 12000, then the sixteenth's 6000
  // breaks, giving 12000.
  for (const double q : {quartersPerBeat, 0.5, 0.25}) {
    if (q >= chosen) continue;  // not finer (a beat of an eighth in 6/8)
    if (q * samplesPerQuarter < minSpacing) break;
    chosen = q;
  }
  return chosen * samplesPerQuarter;
}

int32_t BeatGrid::Snap(double step, int64_t sample) const {
  if (!Valid() || !Positive(step)) return TimeSnap::ClampToTimeline(sample);
  // Lines are counted from barOrigin, so they fall on bar starts rather than on multiples of step
  // from sample 0.
  const double k = std::round((static_cast<double>(sample) - barOrigin) / step);
  const double snapped = std::round(barOrigin + k * step);
  if (!std::isfinite(snapped)) return TimeSnap::ClampToTimeline(sample);
  const double lo = std::numeric_limits<int32_t>::min();
  const double hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(snapped, lo, hi));
}

const char* BeatGrid::StepName(double step) const {
  if (!Valid() || !Positive(step)) return "";
  const double q = step / samplesPerQuarter;
  // Relative tolerance, since step was derived by multiplying by samplesPerQuarter.
  const auto near = [q](double v) { return std::fabs(q - v) < 1e-9 * std::max(1.0, v); };
  if (near(quartersPerBar)) return "bar";
  if (near(quartersPerBeat)) return "beat";
  if (near(0.5)) return "1/8";
  // Any spacing that is neither bar, beat nor eighth is labelled a sixteenth.
  return "1/16";
}

}  // namespace dovemarch
