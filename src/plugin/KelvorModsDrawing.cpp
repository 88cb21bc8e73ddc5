// Drawing of the editor's mod list over the main and overview sample windows. Main thread only.
// Drawing also refreshes the editor-only fields of each record that hover tests read.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "graphics/IGContext.h"
#include "plugin/KelvorMods.h"
#include "plugin/KelvorModsColors.h"
#include "plugin/KelvorModsConstants.h"
#include "plugin/KelvorSampleWindow.h"

namespace dovemarch {

namespace {

const IColor& GuideColor(bool selected) { return selected ? MED_GREEN : COLOR_GRAY; }

int CurveAt(int k, int n, int v0, int v1, int v2) {
  const double t = static_cast<double>(k) / n;
  const double u = 1.0 - t;
  return static_cast<int>(u * u * v0 + 2.0 * u * t * v1 + t * t * v2);
}

bool Inside(const IRECT& r, int x, int y) { return r.L <= x && x < r.R && r.T <= y && y < r.B; }

void DrawHandle(IGContext& g, int x, int y, const IColor& fill) {
  g.DrawCircle(COLOR_WHITE, static_cast<float>(x), static_cast<float>(y), mods::kHandleRadius);
  g.FillRect(fill, IRECT(static_cast<float>(x - mods::kHandleBefore), static_cast<float>(y - mods::kHandleBefore),
                         static_cast<float>(x + mods::kHandleAfter), static_cast<float>(y + mods::kHandleAfter)));
}

// Overview band between two consecutive points: one vertical line per pixel column from the upper
// to the lower polyline. Two points in one column get that column alone (no slope to interpolate).
// Columns are walked only where the editor can show them.
void FillBand(IGContext& g, const IColor& color, int x0, int x1, int upper0, int upper1, int lower0, int lower1) {
  if (x1 == x0) {
    g.DrawVerticalLine(color, static_cast<float>(x0), static_cast<float>(upper0), static_cast<float>(lower0));
    return;
  }
  const int first = std::max(x0, -1);
  const int last = std::min(x1, g.Width() + 1);
  for (int i = first; i <= last; ++i) {
    const double k = static_cast<double>(i - x0) / (x1 - x0);
    const int yUpper = upper0 + static_cast<int>((upper1 - upper0) * k);
    const int yLower = lower0 + static_cast<int>((lower1 - lower0) * k);
    g.DrawVerticalLine(color, static_cast<float>(i), static_cast<float>(yUpper), static_cast<float>(yLower));
  }
}

}  // namespace

bool KelvorMods::ClipLine(int& x1, int& y1, int& x2, int& y2, int left, int top, int right, int bottom) {
  enum : int { kBottom = 1, kTop = 2, kRight = 4, kLeft = 8 };
  const int64_t width = static_cast<int64_t>(right) - left;
  const int64_t height = static_cast<int64_t>(bottom) - top;
  int64_t ax = static_cast<int64_t>(x1) - left, ay = static_cast<int64_t>(y1) - top;
  int64_t bx = static_cast<int64_t>(x2) - left, by = static_cast<int64_t>(y2) - top;
  auto code = [&](int64_t x, int64_t y) {
    int c = 0;
    if (y >= height) c |= kBottom;
    if (y < 0) c |= kTop;
    if (x >= width) c |= kRight;
    if (x < 0) c |= kLeft;
    return c;
  };
  // Each pass settles one edge of one endpoint; a handful of passes always suffices.
  for (int pass = 0; pass < 16; ++pass) {
    const int c1 = code(ax, ay);
    const int c2 = code(bx, by);
    if ((c1 | c2) == 0) {
      x1 = static_cast<int>(ax + left);
      y1 = static_cast<int>(ay + top);
      x2 = static_cast<int>(bx + left);
      y2 = static_cast<int>(by + top);
      return true;
    }
    if (c1 & c2) return false;
    const int c = c1 ? c1 : c2;
    const double dx = static_cast<double>(bx - ax);
    const double dy = static_cast<double>(by - ay);
    int64_t x = 0, y = 0;
    if (c & kBottom) {
      y = height - 1;
      x = ax + static_cast<int64_t>((height - ay) * dx / dy);
    } else if (c & kTop) {
      y = 0;
      x = ax + static_cast<int64_t>(-ay * dx / dy);
    } else if (c & kRight) {
      x = width - 1;
      y = ay + static_cast<int64_t>((width - ax) * dy / dx);
    } else {
      x = 0;
      y = ay + static_cast<int64_t>(-ax * dy / dx);
    }
    if (c1) {
      ax = x;
      ay = y;
    } else {
      bx = x;
      by = y;
    }
  }
  return false;
}

void KelvorMods::DrawConnectingLines(IGContext& g, const IRECT& rect, bool selected, int x0, int x1, int x2, int y0,
                                     int y1, int y2) {
  const IColor& guide = GuideColor(selected);
  const int left = static_cast<int>(rect.L), top = static_cast<int>(rect.T);
  const int right = static_cast<int>(rect.R), bottom = static_cast<int>(rect.B);
  for (auto [ax, ay, bx, by] : {std::array<int, 4>{x0, y0, x1, y1}, std::array<int, 4>{x1, y1, x2, y2}}) {
    if (ClipLine(ax, ay, bx, by, left, top, right, bottom)) {
      g.DrawLine(guide, static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(bx),
                 static_cast<float>(by));
    }
  }

  const int64_t span = static_cast<int64_t>(x2) - x0;
  if (span <= 1 || span > INT32_MAX) return;
  const int n = static_cast<int>(span);

  // Only steps whose x lies inside the rectangle can draw. The chain's x is monotonic on each side
  // of the curve's turning step, so the inside steps of each side form one run found by bisection;
  // the work is bounded by the rectangle's width, not by the mod's length in pixels.
  auto xAt = [&](int k) { return CurveAt(k, n, x0, x1, x2); };
  auto firstWhere = [&](int a, int b, auto pred) {  // pred goes false → true over [a, b]
    int lo = a, hi = b + 1;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (pred(xAt(mid))) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    return lo;
  };
  auto insideRun = [&](int a, int b, bool rising) -> std::array<int, 2> {
    if (a > b) return {1, 0};
    if (rising) {
      return {firstWhere(a, b, [&](int x) { return x >= rect.L; }),
              firstWhere(a, b, [&](int x) { return x >= rect.R; }) - 1};
    }
    return {firstWhere(a, b, [&](int x) { return x < rect.R; }), firstWhere(a, b, [&](int x) { return x < rect.L; }) - 1};
  };
  std::array<int, 2> runs[2] = {{1, 0}, {1, 0}};
  const int64_t turn = static_cast<int64_t>(x0) - 2 * static_cast<int64_t>(x1) + x2;
  const double tTurn = turn != 0 ? static_cast<double>(static_cast<int64_t>(x0) - x1) / static_cast<double>(turn) : -1.0;
  if (tTurn > 0.0 && tTurn < 1.0) {
    const int kTurn = std::clamp(static_cast<int>(tTurn * n), 0, n - 1);
    runs[0] = insideRun(1, kTurn, x1 >= x0);
    runs[1] = insideRun(kTurn + 1, n - 1, x2 >= x1);
  } else {
    runs[0] = insideRun(1, n - 1, x2 >= x0);
  }

  // Steps along one row are boxes side by side, ending on whole pixels at whole-number pixel scales:
  // there a row's steps drawn as one line come out exactly as drawn one by one, in far fewer calls.
  const float scale = g.GetBackingPixelScale();
  const bool joinRows = scale == std::round(scale);
  bool pending = false;
  int rowFrom = 0, rowTo = 0, rowY = 0;
  const auto flush = [&] {
    if (pending) {
      g.DrawLine(COLOR_WHITE, static_cast<float>(rowFrom), static_cast<float>(rowY), static_cast<float>(rowTo),
                 static_cast<float>(rowY));
    }
    pending = false;
  };
  int prevX = x0, prevY = y0;
  int lastK = 0;
  for (const auto& run : runs) {
    if (run[0] > run[1]) continue;
    if (run[0] > lastK + 1) {
      // The step before the run lies outside the rectangle, as does whichever step was the last
      // one kept: either way no segment reaches the run's first step.
      prevX = xAt(run[0] - 1);
      prevY = CurveAt(run[0] - 1, n, y0, y1, y2);
    }
    for (int k = run[0]; k <= run[1]; ++k) {
      const int x = xAt(k);
      if (x == prevX) continue;
      const int y = CurveAt(k, n, y0, y1, y2);
      if (Inside(rect, prevX, prevY) && Inside(rect, x, y)) {
        if (joinRows && y == prevY) {
          // Boxes that touch end to end, all one way; overlapping ones would blend twice.
          if (pending && rowY == y && rowTo == prevX && (x > prevX) == (rowTo > rowFrom)) {
            rowTo = x;
          } else {
            flush();
            pending = true;
            rowFrom = prevX;
            rowTo = x;
            rowY = y;
          }
        } else {
          flush();
          g.DrawLine(COLOR_WHITE, static_cast<float>(prevX), static_cast<float>(prevY), static_cast<float>(x),
                     static_cast<float>(y));
        }
      }
      prevX = x;
      prevY = y;
    }
    lastK = run[1];
  }
  flush();
}

void KelvorMods::DrawMirrorLines(IGContext& g, const IRECT& rect, const ModPoints& mod) {
  const IColor& guide = GuideColor(mod.selected != 0);
  for (const CurvePoint* p : {&mod.start, &mod.end}) {
    int ax = p->x, ay = p->yLower, bx = p->x, by = p->yUpper;
    if (ClipLine(ax, ay, bx, by, static_cast<int>(rect.L), static_cast<int>(rect.T), static_cast<int>(rect.R),
                 static_cast<int>(rect.B))) {
      g.DrawVerticalLine(guide, static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(by));
    }
  }
}

namespace {

// Whether a mod spanning columns x0 .. x1 of a window can show in the region being redrawn (a frame
// that repaints only a few columns skips the drawing of every other mod).
bool InRegion(const IGContext& g, const IRECT& window, int x0, int x1) {
  constexpr float kReach = 8.f;  // handles and line ends beyond a mod's points
  const IRECT& region = g.GetClipRegion();
  if (region.IsEmpty()) return true;
  return region.Intersects(IRECT(static_cast<float>(std::min(x0, x1)) - kReach, window.T - kReach,
                                 static_cast<float>(std::max(x0, x1)) + kReach, window.B + kReach));
}

}  // namespace

void KelvorMods::Draw(IGContext& g, const KelvorSampleWindow& mainWindow, const KelvorSampleWindow& overviewWindow) {
  const double lo = mainWindow.ampLo / 512.0;
  const double hi = mainWindow.ampHi / 512.0;
  for (ModPoints& m : modList) {
    bool visible = false;
    for (CurvePoint* p : {&m.start, &m.control, &m.end}) {
      const bool inView = mainWindow.viewStart <= p->pos && p->pos < mainWindow.viewEnd;
      p->lowerShown = inView && lo <= -p->gain && -p->gain < hi;
      p->upperShown = inView && lo <= p->gain && p->gain < hi;
      visible = visible || inView;
    }
    m.visible = visible ? 1 : 0;

    if (visible) {
      for (CurvePoint* p : {&m.start, &m.control, &m.end}) {
        mainWindow.GetLoc(p->pos, -p->gain, p->x, p->yLower);
        int upperX = 0;
        mainWindow.GetLoc(p->pos, p->gain, upperX, p->yUpper);
      }
    }
    if (visible && InRegion(g, mainWindow.rect, std::min({m.start.x, m.control.x, m.end.x}),
                            std::max({m.start.x, m.control.x, m.end.x}))) {
      const IRECT& r = mainWindow.rect;
      DrawConnectingLines(g, r, m.selected, m.start.x, m.control.x, m.end.x, m.start.yLower, m.control.yLower,
                          m.end.yLower);
      DrawConnectingLines(g, r, m.selected, m.start.x, m.control.x, m.end.x, m.start.yUpper, m.control.yUpper,
                          m.end.yUpper);
      DrawMirrorLines(g, r, m);
      for (const CurvePoint* p : {&m.start, &m.control, &m.end}) {
        const IColor& fill = p->hover ? COLOR_RED : m.selected ? COLOR_GREEN : COLOR_BLACK;
        if (p->lowerShown) DrawHandle(g, p->x, p->yLower, fill);
        if (p->upperShown) DrawHandle(g, p->x, p->yUpper, fill);
      }
    }
    if (!visible) {
      // Hover tests pass over hidden mods, so stale flags would make a mod that is not shown hot
      // for the next press and drag.
      m.start.hover = m.control.hover = m.end.hover = 0;
    }

    const IColor& band = m.selected ? COLOR_WHITE : COLOR_GRAY;
    int ox[3], lower[3], upper[3];
    const CurvePoint* pts[3] = {&m.start, &m.control, &m.end};
    for (int i = 0; i < 3; ++i) {
      overviewWindow.GetLoc(pts[i]->pos, -pts[i]->gain, ox[i], lower[i]);
      int upperX = 0;
      overviewWindow.GetLoc(pts[i]->pos, pts[i]->gain, upperX, upper[i]);
    }
    if (!InRegion(g, overviewWindow.rect, std::min({ox[0], ox[1], ox[2]}), std::max({ox[0], ox[1], ox[2]}))) continue;
    for (int i = 0; i < 2; ++i) {
      g.DrawLine(band, static_cast<float>(ox[i]), static_cast<float>(lower[i]), static_cast<float>(ox[i + 1]),
                 static_cast<float>(lower[i + 1]));
    }
    for (int i = 0; i < 2; ++i) {
      g.DrawLine(band, static_cast<float>(ox[i]), static_cast<float>(upper[i]), static_cast<float>(ox[i + 1]),
                 static_cast<float>(upper[i + 1]));
    }
    FillBand(g, band, ox[0], ox[1], upper[0], upper[1], lower[0], lower[1]);
    FillBand(g, band, ox[1], ox[2], upper[1], upper[2], lower[1], lower[2]);
  }
}

}  // namespace dovemarch
