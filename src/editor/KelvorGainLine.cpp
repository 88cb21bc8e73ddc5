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
  for (const bool upper : {true, false}) {
    // One path of all runs, stroked once, so the joins of a run are clean; rows are pixel centres.
    g.PathClear();
    bool any = false;
    for (int i = 0; i < mods.Count(); ++i) {
      const ModPoints& m = mods.ModAt(i);
      const int first = std::max(m.start.pos, w.viewStart);
      const int last = std::min(m.end.pos, w.viewEnd);
      if (first >= last) continue;
      const int x0 = std::max(w.GetX(first), left);
      const int x1 = std::min(w.GetX(last - 1), right - 1);
      bool inRun = false;
      float runX = 0.f, runY = 0.f;
      for (int x = x0; x <= x1; ++x) {
        // A column shows the lowest gain of its spans, so a brief catch by the limiter is never hidden
        // by the zoom.
        const int a = std::max(w.GetSample(x), first);
        const int b = std::min(std::max(w.GetSample(x + 1), a + 1), last);
        const int16_t gain = store->LowestGain(a, b);
        const float cx = static_cast<float>(x) + 0.5f;
        if (gain == GainSpan::kNone) {
          if (inRun) g.PathLineTo(runX + 0.5f, runY);
          inRun = false;
          continue;
        }
        const float cy = static_cast<float>(GainLineY(gain, upper)) + 0.5f;
        if (inRun) {
          g.PathLineTo(cx, cy);
        } else {
          g.PathMoveTo(cx - 0.5f, cy);
          g.PathLineTo(cx, cy);
        }
        inRun = true;
        runX = cx;
        runY = cy;
        any = true;
      }
      if (inRun) g.PathLineTo(runX + 0.5f, runY);
    }
    if (any) g.PathStroke(IPattern(GAIN_LINE), 1.f);
  }
}

}  // namespace dovemarch
