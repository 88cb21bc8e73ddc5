// Pointer interaction of the editor's mod list: hover, press (select, add, paste) and drag. Main
// thread only; every change is published to the audio side like any other edit.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "graphics/IGraphicsStructs.h"
#include "plugin/KelvorMods.h"
#include "plugin/KelvorModsConstants.h"
#include "plugin/KelvorSampleWindow.h"

namespace dovemarch {

namespace {

// A mod counts as hot when any of its three points is hovered: a press selects every hot mod, and
// a drag moves every hot point.
bool AnyHover(const ModPoints& m) { return m.start.hover || m.control.hover || m.end.hover; }

// Positions are stored as 32-bit values, but moved positions are computed in 64 bits so they can
// be checked before they are stored.
bool FitsTimeline(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

}  // namespace

// Handle pass first, body pass second. Both read the pixel fields that Draw last refreshed, and
// both skip hidden mods, whose flags Draw has already cleared. Returns true when anything is hot.
bool KelvorMods::OnMouseOver(int x, int y, const IMouseMod& /*modifiers*/) {
  bool any = false;
  for (ModPoints& m : modList) {
    if (!m.visible) continue;
    for (CurvePoint* p : {&m.start, &m.control, &m.end}) {
      // A handle is near when it is within kHoverX columns and within the vertical reach of a
      // handle that is actually shown. The upper handle's reach is one pixel shorter than the
      // lower one's.
      const bool near = std::abs(p->x - x) <= mods::kHoverX &&
                        ((p->lowerShown && std::abs(p->yLower - y) <= mods::kHoverLowerY) ||
                         (p->upperShown && std::abs(p->yUpper - y) <= mods::kHoverUpperY));
      p->hover = near ? 1 : 0;
      any = any || near;
    }
  }
  if (any) return true;

  // The body pass is reached only when no handle is near. By then the handle pass has cleared
  // every visible point, and the first mod whose span and either band (widened by kHoverBody)
  // contain the pointer becomes wholly hot, so a drag moves the whole mod.
  for (ModPoints& m : modList) {
    if (!m.visible || x < m.start.x || x > m.end.x) continue;
    const int lowerTop = std::min({m.start.yLower, m.control.yLower, m.end.yLower}) - mods::kHoverBody;
    const int lowerBottom = std::max({m.start.yLower, m.control.yLower, m.end.yLower}) + mods::kHoverBody;
    const int upperTop = std::min({m.start.yUpper, m.control.yUpper, m.end.yUpper}) - mods::kHoverBody;
    const int upperBottom = std::max({m.start.yUpper, m.control.yUpper, m.end.yUpper}) + mods::kHoverBody;
    if ((y >= lowerTop && y <= lowerBottom) || (y >= upperTop && y <= upperBottom)) {
      m.start.hover = m.control.hover = m.end.hover = 1;
      return true;
    }
  }
  return false;
}

// f ends at the first mod starting after s + 1, so only modList[f - 1] can cover the press. For
// example, with a mod [100, 200], a press at sample 201 is refused because 200 >= 200. A press at
// 202 adds a mod.
bool KelvorMods::AddMod(const KelvorSampleWindow& window, int x, int y, const TimeSnap& snap) {
  const int64_t s = window.GetSample(x);
  size_t f = 0;
  while (f < modList.size() && modList[f].start.pos <= s + 1) ++f;
  if (f > 0 && modList[f - 1].end.pos >= s - 1) return false;  // on or next to a mod

  int dy = 0;
  // Above the centre line the control point is raised by kAddRise pixels. Below it, the control
  // point is lowered.
  if (y < window.centreY) {
    dy = -mods::kAddRise;
  } else if (y > window.centreY) {
    dy = mods::kAddRise;
  } else {
    return false;  // on the centre line the side is undecided
  }

  const int left = static_cast<int>(window.rect.L);
  const int top = static_cast<int>(window.rect.T);
  const int right = static_cast<int>(window.rect.R);
  ModPoints m;
  m.SetRide(RideOptions::Defaults());
  // The ends reach kAddHalfWidth pixels either side of the press, clamped to the window's left and
  // right edges. The control point sits at the press column.
  window.GetPos(std::max(x - mods::kAddHalfWidth, left), y, m.start.pos, m.start.gain);
  window.GetPos(x, std::max(y + dy, top), m.control.pos, m.control.gain);
  window.GetPos(std::min(x + mods::kAddHalfWidth, right), y, m.end.pos, m.end.gain);
  if (y > window.centreY) {
    m.start.gain = -m.start.gain;
    m.control.gain = -m.control.gain;
    m.end.gain = -m.end.gain;
  }
  // This unsnapped copy is the fallback used when the snapped ends leave no room between the
  // neighbours.
  const ModPoints unsnapped = m;
  if (snap.Active()) {
    m.start.pos = snap.Snap(m.start.pos);
    m.end.pos = snap.Snap(m.end.pos);
    // When both ends snap to the same line, the end moves one grid step past the start, clamped to
    // the timeline.
    if (m.end.pos <= m.start.pos) m.end.pos = TimeSnap::ClampToTimeline(m.start.pos + std::llround(snap.step));
  }
  // The new mod starts no earlier than the preceding mod's end and inherits its speed, knee, mix
  // and ride options. Without a preceding mod, it keeps the defaults.
  if (f > 0) {
    const ModPoints& prev = modList[f - 1];
    m.start.pos = std::max(m.start.pos, prev.end.pos);
    m.speed = prev.speed;
    m.knee = prev.knee;
    m.mix = prev.mix;
    m.SetRide(prev.GetRide());
  }
  // The end is clipped to the following mod's start, so the new mod fits between its neighbours.
  if (f < modList.size()) m.end.pos = std::min(m.end.pos, modList[f].start.pos);
  if (snap.Active()) {
    if (m.start.pos < m.end.pos) {
      m.control.pos = std::clamp(m.control.pos, m.start.pos, m.end.pos);
    } else {
      // The neighbours leave no room between grid lines: the mod goes where the pointer put it.
      m.start.pos = f > 0 ? std::max(unsnapped.start.pos, modList[f - 1].end.pos) : unsnapped.start.pos;
      m.end.pos = f < modList.size() ? std::min(unsnapped.end.pos, modList[f].start.pos) : unsnapped.end.pos;
      m.control.pos = unsnapped.control.pos;
    }
  }
  // Inserting at or before the marked copy shifts that copy's record up by one, so the mark moves
  // with it.
  if (copiedMod >= static_cast<int>(f)) ++copiedMod;
  modList.insert(modList.begin() + static_cast<std::ptrdiff_t>(f), m);
  // A neighbour whose points are out of order (an earlier writer's) can put the new start before it.
  KeepSorted();
  Publish();
  return true;
}

// OnMouseDown calls this only with a mark set. The mark is cleared before pasting, so each mark
// pastes at most once. A mark past the end of the list is dropped, and true is returned with
// nothing pasted.
bool KelvorMods::Paste(const KelvorSampleWindow& window, int x, const TimeSnap& snap) {
  const size_t count = modList.size();
  if (copiedMod >= static_cast<int>(count)) {
    copiedMod = -1;
    return true;
  }
  // The source is copied by value because the insert in PasteCopy can reallocate the list.
  const ModPoints source = modList[static_cast<size_t>(copiedMod)];
  copiedMod = -1;
  return PasteCopy(source, snap.Snap(window.GetSample(x)));
}

bool KelvorMods::PasteAt(const KelvorSampleWindow& window, int x, const ModPoints& source,
                         const TimeSnap& snap) {
  return PasteCopy(source, snap.Snap(window.GetSample(x)));
}

// The search starts after the last mod beginning at or before s. It looks for the first gap longer
// than the copy by more than one sample. For example, with a length of 50 and a candidate of 300,
// a next start at 352 fits (52 > 51) but a next start at 351 does not.
bool KelvorMods::PasteCopy(const ModPoints& source, int64_t s) {
  ModPoints copy = source;
  const size_t count = modList.size();
  const int64_t len = static_cast<int64_t>(copy.end.pos) - copy.start.pos;

  size_t c = 0;
  while (c < count && modList[c].start.pos <= s) ++c;
  // With no earlier mod, the end of the previous mod counts as 0, so a paste ahead of every mod
  // starts at 0 or later.
  int64_t prevEnd = c > 0 ? modList[c - 1].end.pos : 0;
  int64_t candidate = s;
  size_t at = count;
  int64_t newStart = 0;
  for (size_t i = c; i < count; ++i) {
    candidate = std::max(candidate, prevEnd);
    if (modList[i].start.pos - candidate > len + 1) {
      at = i;
      newStart = candidate;
      break;
    }
    prevEnd = modList[i].end.pos;
  }
  // When no gap fits, the copy goes after the last mod's end. Into an empty list, it goes at s.
  if (at == count) newStart = count > 0 ? std::max(candidate, static_cast<int64_t>(modList[count - 1].end.pos)) : s;

  // One shift moves all three points, which keeps the copy's shape. A point that would leave the
  // timeline returns before the insert, so the list is unchanged.
  const int64_t shift = newStart - copy.start.pos;
  for (CurvePoint* p : {&copy.start, &copy.control, &copy.end}) {
    const int64_t moved = p->pos + shift;
    if (!FitsTimeline(moved)) return false;  // no room left on the timeline: nothing pasted
    p->pos = static_cast<int32_t>(moved);
    p->hover = 0;  // the copy is not under the pointer until a hover test says so
  }
  // The previously selected mod is deselected, leaving the pasted copy selected.
  const int selected = SelectedIndex();
  if (selected >= 0) modList[static_cast<size_t>(selected)].selected = 0;
  copy.selected = 1;
  // The source may be hot under the press; the copy must not move with it in the drag that follows.
  copy.start.hover = copy.control.hover = copy.end.hover = 0;
  modList.insert(modList.begin() + static_cast<std::ptrdiff_t>(at), copy);
  KeepSorted();
  Publish();
  return true;
}

bool KelvorMods::OnMouseDown(const KelvorSampleWindow& window, int x, int y, const IMouseMod& /*modifiers*/,
                             bool pressedBelowCentre, const TimeSnap& snap) {
  // Stored for the drag that follows, which mirrors gain motion and range for lower handles.
  dragLower = pressedBelowCentre;
  if (copiedMod >= 0) return Paste(window, x, snap);
  if (modList.empty()) return AddMod(window, x, y, snap);

  // If a press on empty space clears an existing selection, it returns false without adding. Only
  // a press with nothing selected adds a mod.
  const bool wasSelected = SelectedIndex() >= 0;
  bool nowSelected = false;
  for (ModPoints& m : modList) {
    m.selected = AnyHover(m) ? 1 : 0;
    nowSelected = nowSelected || m.selected;
  }
  Publish();
  if (nowSelected) return true;
  if (wasSelected) return false;
  return AddMod(window, x, y, snap);
}

// Points are searched in list order, and within each mod in the order start, control, end.
bool KelvorMods::FirstHotPosition(int& position) const {
  for (const ModPoints& m : modList) {
    for (const CurvePoint* p : {&m.start, &m.control, &m.end}) {
      if (p->hover) {
        position = p->pos;
        return true;
      }
    }
  }
  return false;
}

bool KelvorMods::OnMouseDrag(const KelvorSampleWindow& window, int x, int y, int dx, int dy,
                             const IMouseMod& modifiers, std::optional<int64_t> timeMove) {
  // Holding S keeps the gains; holding C keeps the times.
  if (modifiers.S) dy = 0;
  if (modifiers.C) dx = 0;
  int prevPos = 0, curPos = 0;
  double prevGain = 0.0, curGain = 0.0;
  window.GetPos(x - dx, y - dy, prevPos, prevGain);
  window.GetPos(x, y, curPos, curGain);
  int64_t dPos = static_cast<int64_t>(curPos) - prevPos;
  if (timeMove && !modifiers.C) dPos = *timeMove;
  double dGain = curGain - prevGain;

  // Ranges come from the window's amplitude in 512ths. Lower handles show -gain, so their range is
  // mirrored. For example, lo -1 and hi 2 become lo -2 and hi 1.
  double lo = window.ampLo / 512.0;
  double hi = window.ampHi / 512.0;
  if (dragLower) {
    dGain = -dGain;
    const double oldLo = lo;
    lo = -hi;
    hi = -oldLo;
  }
  // Gains never go below zero and stay kDragHeadroom of the range under the top. For example, with
  // gMin 0 and hi 2, gMax is 1.98.
  const double gMin = std::max(lo, 0.0);
  const double gMax = hi - mods::kDragHeadroom * (hi - gMin);

  bool anyHot = false;
  const size_t count = modList.size();
  // dPos and dGain carry over from one hot mod to the next, and each hot point narrows them
  // further.
  for (size_t i = 0; i < count; ++i) {
    ModPoints& m = modList[i];
    if (!AnyHover(m)) continue;
    anyHot = true;

    // A neighbour whose facing end is also hot bounds the drag at its control point instead, so
    // adjacent hot mods can move together.
    int64_t leftBound = window.viewStart;
    if (i > 0) {
      const ModPoints& prev = modList[i - 1];
      leftBound = std::max<int64_t>(window.viewStart, prev.end.hover ? prev.control.pos : prev.end.pos);
    }
    int64_t rightBound = window.viewEnd;
    if (i + 1 < count) {
      const ModPoints& next = modList[i + 1];
      rightBound = std::min<int64_t>(window.viewEnd, next.start.hover ? next.control.pos : next.start.pos);
    }
    // A control point dragged together with only one end must not carry that end past the other
    // one: it stops a sample inside the end that stays put, as it would if dragged alone.
    int64_t controlRight = rightBound;
    int64_t controlLeft = leftBound;
    if (m.control.hover && m.start.hover && !m.end.hover) controlRight = std::min<int64_t>(rightBound, m.end.pos);
    if (m.control.hover && m.end.hover && !m.start.hover) {
      controlLeft = std::max<int64_t>(leftBound, static_cast<int64_t>(m.start.pos) + 1);
    }
    for (const CurvePoint* p : {&m.start, &m.control, &m.end}) {
      if (!p->hover) continue;
      const bool isControl = p == &m.control;
      // The new position is kept within [bound, rightBound - 1]. For example, with the next start
      // at 500 and the point at 480, a dPos of 40 becomes 19.
      dPos = std::min(dPos, (isControl ? controlRight : rightBound) - p->pos - 1);
      dPos = std::max(dPos, (isControl ? controlLeft : leftBound) - p->pos);
      dGain = std::min(dGain, gMax - p->gain);
      dGain = std::max(dGain, gMin - p->gain);
    }

    // Positions stay within the 32-bit timeline even for a corrupt record far outside the view.
    auto moved = [](int64_t v) {
      return static_cast<int32_t>(
          std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
    if (m.start.hover) {
      m.start.pos = moved(m.start.pos + dPos);
      // A start or end moving without its control point cannot cross it.
      if (!m.control.hover) m.start.pos = std::min(m.start.pos, m.control.pos);
      m.start.gain += dGain;
    }
    if (m.end.hover) {
      m.end.pos = moved(m.end.pos + dPos);
      if (!m.control.hover) m.end.pos = std::max(m.end.pos, m.control.pos);
      m.end.gain += dGain;
    }
    if (m.control.hover) {
      int64_t c = m.control.pos + dPos;
      // A control point moving without an end stays at least one sample inside that end.
      if (!m.start.hover) c = std::max<int64_t>(c, static_cast<int64_t>(m.start.pos) + 1);
      if (!m.end.hover) c = std::min<int64_t>(c, static_cast<int64_t>(m.end.pos) - 1);
      m.control.pos = moved(c);
      m.control.gain += dGain;
    }
  }
  // Publishing happens whenever anything was hot, even when the clamps reduced the motion to zero.
  if (anyHot) {
    // Points out of order (an earlier writer's) give bounds that can carry a start past a neighbour's.
    KeepSorted();
    Publish();
  }
  return anyHot;
}

}  // namespace dovemarch
