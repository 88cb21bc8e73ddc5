/*
 * Lays out the captions of a graph axis as positions z from 0 to 1 across it: SetTimeGrid for a
 * sample-range time axis, SetDBGrid for an amplitude axis labelled in decibels. Each clears the
 * list, writes the two end labels into captionLo and captionHi, then adds lines that lie more than
 * margin away from both edges. GetGridZ and GetCaption give 0 and "" for an index outside the
 * list.
 */
#include "plugin/CaptionGrid.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace dovemarch {
namespace {

// Longest time TimeStr formats; beyond it the minutes would no longer fit an int.
constexpr double kMaxSeconds = 1e9;
// Decibel lines per half axis; the run stops long before this, it only bounds odd input.
constexpr int kMaxDBLines = 64;
constexpr int kMaxTimeLines = 64;
constexpr double kDBPerNeper = 8.6858896380650368;  // 20 / ln 10
constexpr double kNeperPerDB = 0.1151292546497;     // ln 10 / 20

// Values below −144 dB, including −inf from the log of zero, print as "-oo".
void DecibelText(double db, bool withUnit, char* out) {
  if (db >= 0.0) {
    std::snprintf(out, CaptionGrid::kTextSize, withUnit ? "+%.1f dB" : "+%.1f", db);
  } else if (db < -144.0) {
    std::snprintf(out, CaptionGrid::kTextSize, "%s", withUnit ? "-oo dB" : "-oo");
  } else {
    std::snprintf(out, CaptionGrid::kTextSize, withUnit ? "%.1f dB" : "%.1f", db);
  }
}

}  // namespace

CaptionGrid::CaptionGrid(const IFFTUtils& utils) : fftUtils(utils) {}

float CaptionGrid::GetGridZ(int i) const {
  return (i >= 0 && i < NCaptions()) ? captions[static_cast<size_t>(i)].z : 0.0f;
}

const char* CaptionGrid::GetCaption(int i) const {
  return (i >= 0 && i < NCaptions()) ? captions[static_cast<size_t>(i)].text : "";
}

void CaptionGrid::Add(double z, const char* text) {
  Caption c{static_cast<float>(z), {}};
  std::snprintf(c.text, kTextSize, "%s", text);
  captions.push_back(c);
}

// Rounds to hundredths before splitting, so 59.996 s becomes 1:00.00, not 0:59.100. E.g. 75.678 →
// c 7568, s 75, m 1 → "1:15.68". The sign is dropped when the value rounds to zero, avoiding
// "-0:00". The count returned is capped at kTextSize − 1, the length snprintf actually wrote when
// it truncated.
int CaptionGrid::TimeStr(double x, bool hundredths, char* out, bool /*flag*/) {
  if (!std::isfinite(x)) x = 0.0;
  const bool negative = x < 0.0;
  x = std::fmin(std::fabs(x), kMaxSeconds);
  const double c = std::floor(x * 100.0 + 0.5);
  const double s = std::floor(c / 100.0);
  const double m = std::floor(s / 60.0);
  const int sec = static_cast<int>(s - 60.0 * m);
  const int cc = static_cast<int>(c - 100.0 * s);
  const char* sign = negative && c > 0.0 ? "-" : "";
  const int n = hundredths
                    ? std::snprintf(out, kTextSize, "%s%d:%02d.%02d", sign, static_cast<int>(m), sec, cc)
                    : std::snprintf(out, kTextSize, "%s%d:%02d", sign, static_cast<int>(m), sec);
  return n < kTextSize ? n : kTextSize - 1;
}

void CaptionGrid::SetTimeGrid(double start, double end, double sampleRate, bool flag) {
  captions.clear();
  const bool rateOk = sampleRate > 0.0 && std::isfinite(sampleRate);
  const double t0 = rateOk ? start / sampleRate : 0.0;
  const double t1 = rateOk ? end / sampleRate : 0.0;
  const double range = t1 - t0;
  // Ranges under ten seconds show hundredths, both at the ends and on the lines.
  const bool hundredths = range < 10.0;
  TimeStr(t0, hundredths, captionLo, flag);
  TimeStr(t1, hundredths, captionHi, flag);
  if (!(range > 0.0) || !std::isfinite(range)) return;

  // A power of ten near the range, then halved when that gives fewer than four lines. E.g. range 7
  // s: step 1. Range 2.5 s: step 1 rounds to 3 lines, so the step becomes 0.5.
  double step = std::pow(10.0, std::trunc(std::log10(range)));
  if (static_cast<int>(range / step + 0.5) <= 0) step *= 0.1;
  if (static_cast<int>(range / step + 0.5) < 4) step *= 0.5;

  // A step is at least a twentieth of the range, so a few dozen ticks cover it; the cap only guards
  // against steps lost in the rounding of far-away times.
  char text[kTextSize];
  int ticks = 0;
  // Starts at the first multiple of step strictly after t0.
  for (double tick = (std::floor(t0 / step) + 1.0) * step; tick < t1 && ticks < kMaxTimeLines;
       tick += step, ++ticks) {
    const double z = (tick - t0) / range;
    if (z > margin && z < 1.0 - margin) {
      // Only lines in the middle 80 % get text; lines nearer the ends are drawn unlabelled.
      if (z > 0.1 && z < 0.9) {
        TimeStr(tick, hundredths, text, flag);
        Add(z, text);
      } else {
        Add(z, "");
      }
    }
  }
}

void CaptionGrid::SetDBGrid(double lo, double hi, bool withUnit) {
  captions.clear();
  // lo and hi are amplitudes and may be negative. The end labels use their magnitudes in dB, and
  // z0 is where amplitude 0 sits on the axis.
  const double dbLo = kDBPerNeper * std::log(std::fabs(lo));
  const double dbHi = kDBPerNeper * std::log(std::fabs(hi));
  DecibelText(dbLo, withUnit, captionLo);
  DecibelText(dbHi, withUnit, captionHi);
  const double span = hi - lo;
  if (!(span > 0.0) || !std::isfinite(span)) return;

  const double z0 = -lo / span;
  char text[kTextSize];
  // The zero line shows "-oo" only when the axis crosses zero.
  if (lo < 0.0 && hi > 0.0) Add(z0, "-oo");

  if (lo < 0.0) {
    // The first line is the multiple of 3 dB at least half a decibel below the edge, e.g. 0 dB at
    // the edge gives −3 dB.
    double d = std::floor((dbLo - 0.5) / 3.0) * 3.0;
    double z = z0 - std::exp(kNeperPerDB * d) / span;
    if (z > margin && z < 1.0 - margin) {
      DecibelText(d, false, text);
      Add(z, text);
    }
    for (int n = 0; n < kMaxDBLines; ++n) {
      d -= 3.0;
      const double next = z0 - std::exp(kNeperPerDB * d) / span;
      // Each 3 dB step down moves the line toward z0. The run stops when a line would come within
      // margin of the previous one or leave the axis.
      if (!(next - z > margin && next < 1.0 - margin)) break;
      DecibelText(d, false, text);
      Add(next, text);
      z = next;
    }
  }

  if (hi > 0.0) {
    double d = std::floor((dbHi - 0.5) / 3.0) * 3.0;
    double z = z0 + std::exp(kNeperPerDB * d) / span;
    if (z > margin && z < 1.0 - margin) {
      DecibelText(d, false, text);
      Add(z, text);
    }
    for (int n = 0; n < kMaxDBLines; ++n) {
      d -= 3.0;
      const double next = z0 + std::exp(kNeperPerDB * d) / span;
      // Mirror of the negative half: lines move down toward z0, so the gap is z − next.
      if (!(next > margin && z - next > margin)) break;
      DecibelText(d, false, text);
      Add(next, text);
      z = next;
    }
  }
}

}  // namespace dovemarch
