// The main view's gain line: inside each mod, the gain the mods applied to the audio drawn there, at
// the height where the dB column reads that gain (unity at full scale, -6 dB at half of it), mirrored
// in the lower half like the picture. Boosts beyond the view's range run along its edge, a mute along
// the centre line; where the input was silent there is no line.
#include <algorithm>
#include <cmath>

#include "editor/KelvorControl.h"
#include "framework/Preferences.h"
#include "plugin/KelvorConfig.h"
#include "graphics/IGContext.h"

namespace dovemarch {

namespace {

// The largest gain a window's amplitude conversion holds (32767 capture units).
constexpr double kMaxLinearGain = 32767.0 / 512.0;

}  // namespace

void KelvorControl::ShowGainLine(bool on) {
  if (on == showGainLine) return;
  showGainLine = on;
  prefs::SaveSwitch(kKelvorProductName, prefs::kGainLine, on);
  SetDirty(false);
}

int KelvorControl::GainLineY(int16_t centiDb, bool upper) const {
  const double gain = std::min(std::pow(10.0, centiDb / 2000.0), kMaxLinearGain);
  int x = 0, y = 0;
  mainWindow.GetLoc(mainWindow.viewStart, upper ? gain : -gain, x, y);
  return std::clamp(y, static_cast<int>(mainWindow.rect.T), static_cast<int>(mainWindow.rect.B) - 1);
}

void KelvorControl::DrawGainLine(IGContext& g) {
  if (!showGainLine) return;
  const KelvorSampleWindow& w = mainWindow;
  const int left = static_cast<int>(w.rect.L);
  const int right = static_cast<int>(w.rect.R);
  // The runs of columns with a known gain, each column's gain in gainRunColumns.
  gainRuns.clear();
  gainRunColumns.clear();
  for (int i = 0; i < mods.Count(); ++i) {
    const ModPoints& m = mods.ModAt(i);
    const int first = std::max(m.start.pos, w.viewStart);
    const int last = std::min(m.end.pos, w.viewEnd);
    if (first >= last) continue;
    const int x0 = std::max(w.GetX(first), left);
    const int x1 = std::min(w.GetX(last - 1), right - 1);
    bool inRun = false;
    for (int x = x0; x <= x1; ++x) {
      // A column shows the lowest gain of its spans, so a brief catch by the limiter is never hidden
      // by the zoom.
      const int a = std::max(w.GetSample(x), first);
      const int b = std::min(std::max(w.GetSample(x + 1), a + 1), last);
      const int16_t gain = store->LowestGain(a, b);
      if (gain == GainSpan::kNone) {
        inRun = false;
        continue;
      }
      if (!inRun) gainRuns.push_back(GainRun{x, x, gainRunColumns.size()});
      gainRuns.back().last = x;
      gainRunColumns.push_back(gain);
      inRun = true;
    }
  }
  if (gainRuns.empty()) return;

  // The line is stroked a chunk of columns at a time, clipped to the chunk, from a path that runs on
  // past it far enough for every join that reaches in. Cairo's rasteriser lets each vertex of a path
  // shade the whole of it; chunked, a vertex that changes during playback repaints its chunks alone.
  const IRECT clip = g.GetClipRegion();
  const int firstChunk = (gainRuns.front().first - left) / kGainLineChunk;
  int lastChunk = firstChunk;
  for (const GainRun& run : gainRuns) lastChunk = std::max(lastChunk, (run.last - left) / kGainLineChunk);
  for (int chunk = firstChunk; chunk <= lastChunk; ++chunk) {
    const int chunkL = left + chunk * kGainLineChunk;
    const int from = chunkL - kGainLineChunkOverlap;
    const int to = chunkL + kGainLineChunk - 1 + kGainLineChunkOverlap;
    const IRECT chunkRect(static_cast<float>(chunkL), w.rect.T, static_cast<float>(chunkL + kGainLineChunk), w.rect.B);
    if (!clip.IsEmpty() && !chunkRect.Intersects(clip)) continue;
    // The chunk alone, not cut by the region, so that it comes out as when drawn whole.
    g.SetClipRegion(chunkRect);
    for (const bool upper : {true, false}) {
      // Rows are pixel centres; a run begins and ends half a column out from its first and last.
      g.PathClear();
      bool any = false;
      for (const GainRun& run : gainRuns) {
        const int a = std::max(run.first, from), b = std::min(run.last, to);
        if (a > b) continue;
        for (int x = a; x <= b; ++x) {
          const float cx = static_cast<float>(x) + 0.5f;
          const float cy = static_cast<float>(GainLineY(gainRunColumns[run.at + static_cast<size_t>(x - run.first)], upper)) + 0.5f;
          if (x == a) {
            g.PathMoveTo(x == run.first ? cx - 0.5f : cx, cy);
            if (x == run.first) g.PathLineTo(cx, cy);
          } else {
            g.PathLineTo(cx, cy);
          }
          if (x == b && x == run.last) g.PathLineTo(cx + 0.5f, cy);
        }
        any = true;
      }
      if (any) g.PathStroke(IPattern(GAIN_LINE), 1.f);
    }
  }
  g.SetClipRegion(clip);
}

}  // namespace dovemarch
