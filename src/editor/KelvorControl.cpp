/*
 * Shows captured audio as two pictures, a zoomable main view and an overview, taken from a capture
 * store: the plug-in's, or the view's own when there is no plug-in. Over them it draws the locator
 * box, the loop brackets, the beat and dB grids, the gain line and the mods the pointer edits.
 * Each frame runs IsDirty, then AddDirtyRects, then Draw. IsDirty reports pending work.
 * AddDirtyRects collects the audio, replays the store's changes and turns what changed into
 * rectangles; strip queues spread costly repaints over frames. Draw paints and records what it
 * drew, for the next comparison. Mod edits reach the plug-in through PushMods inside
 * BeginModEdit/EndModEdit steps, and SyncMods brings the plug-in's list back.
 */
#include "editor/KelvorControl.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "editor/ControlPanel.h"
#include "framework/Preferences.h"
#include "graphics/IGContext.h"
#include "plugin/GainSpan.h"
#include "plugin/Kelvor.h"
#include "plugin/KelvorSampleWindowConstants.h"

namespace dovemarch {

using namespace view;

namespace {

// Clamps to the int16_t range before narrowing, so a value past it saturates instead of wrapping.
int16_t ToAmp(int v) { return static_cast<int16_t>(std::clamp<int>(v, INT16_MIN, INT16_MAX)); }

// The sum is taken in 64 bits and clamped, so a sample position near INT_MAX plus kMainSpan
// saturates at INT_MAX instead of going negative.
int AddClamped(int a, int b) {
  const int64_t s = static_cast<int64_t>(a) + b;
  return static_cast<int>(std::clamp<int64_t>(s, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

// With no plug-in the view makes and reads a store of its own. Otherwise it reads the plug-in's
// capture store, and every path that talks to the plug-in checks plugin first.
KelvorControl::KelvorControl(Kelvor* plugin_, IGContext* graphics_)
    : IControl(SCREEN_RECT, -1, nullptr),
      ownStore(plugin_ ? nullptr : std::make_unique<CaptureStore>()),
      store(plugin_ ? &plugin_->GetCaptureStore() : ownStore.get()),
      mainWindow(0, kMainSpan, kMainAmpRange, GRAPH_RECT, kWindowSampleRate),
      overviewWindow(0, kOverviewSpan, kOverviewAmpRange, TIMELINE_RECT, kWindowSampleRate),
      dbGrid(mainWindow),
      captionText(11.f, COLOR_GRAY, "Roboto-Regular", ETextAlign::Center, ETextVAlign::Middle, 0.f),
      graphics(graphics_),
      plugin(plugin_) {
  // The dB grid starts at the full range -1..1, matching the main window's initial amplitude
  // range.
  dbGrid.SetDBGrid(-1.0, 1.0, false);
  // Paints both pictures from whatever the store already holds, then loads the saved snap and
  // gain-line switches.
  ShowStore();
  prefs::LoadSwitch(kKelvorProductName, prefs::kSnapToBeats, snapOn);
  prefs::LoadSwitch(kKelvorProductName, prefs::kGainLine, showGainLine);
}

void KelvorControl::SetSnap(bool on) {
  snapOn = on;
  // Stored in the preferences, so the next editor opened starts with the same switch.
  prefs::SaveSwitch(kKelvorProductName, prefs::kSnapToBeats, on);
  SetDirty(false);
}

TimeSnap KelvorControl::CurrentSnap() const {
  TimeSnap snap;
  // With snapping off or no plug-in, this returns the default TimeSnap, the same one Alt forces in
  // the mouse handlers.
  if (!snapOn || !plugin) return snap;
  snap.grid = plugin->CurrentBeatGrid();
  // samplesPerUnit is the main view's samples per UI unit. For example, 48000 samples over 400
  // units gives 120, and the grid step is then picked for at least kSnapMinUnits * 120 samples.
  const double samplesPerUnit = static_cast<double>(mainWindow.viewEnd - mainWindow.viewStart) / GRAPH_RECT.W();
  snap.step = snap.grid.Step(kSnapMinUnits * samplesPerUnit);
  return snap;
}

// Closes a gesture still open, so the plug-in is not left inside a begun edit.
KelvorControl::~KelvorControl() { EndGesture(); }

// ---------------------------------------------------------------------------------------------
// Plug-in link

void KelvorControl::PushMods() {
  if (!plugin) return;
  // Within a press, a key or a panel gesture this is one of its steps; alone, a gesture of its own.
  plugin->BeginModEdit();
  plugin->SyncMods(&mods);
  plugin->EndModEdit();
}

// Any earlier gesture is closed first, so this view never nests BeginModEdit calls. Without a
// plug-in no gesture opens, and EndGesture then does nothing.
void KelvorControl::BeginGesture() {
  EndGesture();
  if (!plugin) return;
  plugin->BeginModEdit();
  gestureOpen = true;
}

void KelvorControl::EndGesture() {
  // Safe to call repeatedly: only the first call after BeginGesture reaches the plug-in.
  if (!gestureOpen) return;
  gestureOpen = false;
  if (plugin) plugin->EndModEdit();
}

void KelvorControl::ShowSelectionInPanel() {
  if (!controlPanel) return;
  int position = 0;
  bool bypass = false, mute = false;
  double speed = 0.0, knee = 0.0, mix = 0.0;
  RideOptions ride;
  // Both the options and the ride must be read for the panel to show the mod. If either fails, the
  // panel deselects and stops the copy blink. The position is not used here.
  if (mods.GetSelectedModParams(position, bypass, mute, speed, knee, mix) && mods.GetSelectedModRide(ride)) {
    controlPanel->SetSelectedModParams(bypass, mute, speed, knee, mix);
    controlPanel->SetSelectedModRide(ride);
  } else {
    controlPanel->DeselectMod();
    controlPanel->DisarmCopy();
  }
}

void KelvorControl::SyncMods(KelvorMods* source) {
  // A null source, or the view's own list, would make Replace read the list it overwrites, so both
  // are ignored.
  if (!source || source == &mods) return;
  // The source is locked only while it is read and the view's list is replaced afterwards, so this
  // direction never holds both lists' mutexes: edits pushed to the plug-in lock the view's list first.
  std::vector<ModPoints> records;
  {
    std::lock_guard<std::recursive_mutex> lock(source->ModMutex());
    records.reserve(static_cast<size_t>(source->Count()));
    for (int i = 0; i < source->Count(); ++i) records.push_back(source->ModAt(i));
  }
  // Hover flags and a marked copy belong to the list that was replaced (an undo, a load).
  for (ModPoints& m : records) m.start.hover = m.control.hover = m.end.hover = 0;
  // After the replace, any marked copy is cancelled and the panel is refreshed from the new
  // selection.
  mods.Replace(records);
  mods.CancelCopy();
  ShowSelectionInPanel();
  SetDirty(false);
}

void KelvorControl::SetDisplayParams(double b, int c) {
  // A non-finite brightness drops the whole call: the colour map is left unchanged as well.
  if (!std::isfinite(b)) return;
  brightness = b;
  colorMap = c;
  // Repainted once, when the frame collects: a knob drag or automation sends many values a frame.
  displayPending = true;
  SetDirty(false);
}

bool KelvorControl::IsDirty() {
  // A new frame cycle: the next Draw outside it collects for itself.
  collectedForFrame = false;
  // Any of these counts as work: a pending picture or display change, store changes or an epoch
  // not yet seen, new audio in the plug-in's capture, or strips still queued.
  return IControl::IsDirty() || mainPicturePending || displayPending || store->ChangeCount() != seenChanges ||
         store->Epoch() != seenEpoch || (plugin && plugin->GetCapture().HasNewAudio()) || mainStrips.Waiting() ||
         overviewStrips.Waiting();
}

// The frame collects the audio here, before its regions are fixed, and repaints what that changed:
// the recomputed columns of each picture and the play position lines where they were and are now;
// the whole area of a picture whose view, locator box or loop brackets moved. Anything else (pointer
// gestures, a state load, display settings) marks the whole view dirty.
void KelvorControl::AddDirtyRects(IRECTList& rects) {
  // Read before CollectAudio, this tells a whole-view mark (gestures, loads) from the changes the
  // collection itself brings.
  const bool whole = IControl::IsDirty();
  CollectAudio();
  // Marks the collection as done, so Draw does not collect again this frame.
  collectedForFrame = true;
  int mainFirst = 0, mainEnd = 0, overviewFirst = 0, overviewEnd = 0;
  const bool mainColumns = mainWindow.TakeRepainted(mainFirst, mainEnd);
  const bool overviewColumns = overviewWindow.TakeRepainted(overviewFirst, overviewEnd);
  const int mainCursor = mainWindow.GetX(store->LastPos());
  const int overviewCursor = overviewWindow.GetX(store->LastPos());
  // A loop exists whenever loopEnd is nonzero. The same test is used in Draw and DrawLoopBrackets.
  const bool loop = store->Loop().loopEnd != 0;
  // The beat grid follows the host's tempo and bars, which the audio thread publishes.
  BeatGridShown(beatGrid);
  // The beat grid is compared line by line with what Draw last showed. Any difference repaints the
  // whole main area.
  if (beatGrid != drawnBeatGrid) mainAreaChanged = true;
  // The overview is repainted whole when the locator box moved, a loop appeared or vanished, or
  // its bounds changed.
  if (locatorBox != drawnLocatorBox || loop != drawnLoop.first ||
      (loop && (store->Loop().loopStart != drawnLoop.second.loopStart ||
                store->Loop().loopEnd != drawnLoop.second.loopEnd))) {
    overviewAreaChanged = true;
  }
  const IRECT mainArea = MainArea();
  const IRECT overviewArea = OverviewArea();
  // Columns of a picture (UI units from its left edge) and the x of its play position line, old and
  // new, as one band over the picture's area.
  const auto band = [](const KelvorSampleWindow& w, bool columns, int first, int end, int drawnX, int x,
                       bool gainChunks, float& l, float& r) {
    // The range starts empty (max, lowest), so the first add sets it, and a call that adds nothing
    // fails the l < r test below.
    l = std::numeric_limits<float>::max();
    r = std::numeric_limits<float>::lowest();
    const auto add = [&](float a, float b) {
      l = std::min(l, a);
      r = std::max(r, b);
    };
    if (columns) {
      if (gainChunks) {
        // The gain line's chunks whose paths run through these columns.
        first = (std::max(first - kGainLineChunkOverlap, 0) / kGainLineChunk) * kGainLineChunk;
        end = ((end - 1 + kGainLineChunkOverlap) / kGainLineChunk + 1) * kGainLineChunk;
      }
      add(w.rect.L + static_cast<float>(first), w.rect.L + static_cast<float>(end));
    }
    // The play position line is repainted only when it moved, at both its old and new x, and only
    // where each lies inside the picture.
    if (drawnX != x) {
      for (const int cx : {drawnX, x}) {
        if (w.rect.L <= static_cast<float>(cx) && static_cast<float>(cx) < w.rect.R) {
          add(static_cast<float>(cx), static_cast<float>(cx) + 1.f);
        }
      }
    }
    if (!(l < r)) return;
    // One unit of margin on each side covers lines drawn at a column's edge.
    l -= 1.f;
    r += 1.f;
  };
  float mainL = 0.f, mainR = 0.f, overviewL = 0.f, overviewR = 0.f;
  if (whole || mainAreaChanged) {
    mainL = mainArea.L;
    mainR = mainArea.R;
  } else {
    // Gain-line chunks are added only while the gain line is shown and some visible mod reaches
    // the recomputed columns.
    band(mainWindow, mainColumns, mainFirst, mainEnd, drawnMainCursor, mainCursor,
         showGainLine && mainColumns && ModsReachColumns(mainFirst, mainEnd), mainL, mainR);
  }
  if (whole || overviewAreaChanged) {
    overviewL = overviewArea.L;
    overviewR = overviewArea.R;
  } else {
    band(overviewWindow, overviewColumns, overviewFirst, overviewEnd, drawnOverviewCursor, overviewCursor, false,
         overviewL, overviewR);
  }
  // The area flags are cleared once they have been used for this frame.
  mainAreaChanged = overviewAreaChanged = false;

  // With many mods in a picture, repainting all of its area costs tens of milliseconds: the area is
  // then repainted a strip of rows per frame, until every strip has caught up.
  int inMain = 0;
  // Only mods overlapping the main view's sample range count toward the main picture's cost. The
  // overview shows every mod.
  for (int i = 0; i < mods.Count(); ++i) {
    const ModPoints& m = mods.ModAt(i);
    if (m.end.pos >= mainWindow.viewStart && m.start.pos < mainWindow.viewEnd) ++inMain;
  }
  const int inOverview = mods.Count();
  if (mainL < mainR) mainStrips.Mark(mainL, mainR);
  if (overviewL < overviewR) overviewStrips.Mark(overviewL, overviewR);
  // With at most kModsPerFrame mods, every queued strip goes out this frame. With more, only one
  // strip per frame does.
  const int mainCount = inMain <= kModsPerFrame ? StripQueue::kStrips : 1;
  const int overviewCount = inOverview <= kModsPerFrame ? StripQueue::kStrips : 1;
  const bool mainDrawn = mainStrips.Emit(mainArea, mainCount, rects);
  // Two expensive areas take turns: with many mods, and when playback moves both views at once (a
  // follow or loop jump), where the overview catching up a frame later goes unnoticed.
  const bool bothWhole = !whole && mainL == mainArea.L && mainR == mainArea.R && overviewL == overviewArea.L &&
                         overviewR == overviewArea.R;
  // The overview waits a frame only when the main picture emitted strips and either both pictures
  // are in one-strip mode or both were repainted whole by playback. Its marks stay queued for the
  // next frame.
  if (!(mainDrawn && ((mainCount == 1 && overviewCount == 1) || bothWhole))) {
    overviewStrips.Emit(overviewArea, overviewCount, rects);
  }
}

// Every strip's pending range widens to take in l..r. A strip with nothing pending (left not below
// right) takes l..r as it is.
void KelvorControl::StripQueue::Mark(float l, float r) {
  for (int i = 0; i < kStrips; ++i) {
    if (left[i] < right[i]) {
      left[i] = std::min(left[i], l);
      right[i] = std::max(right[i], r);
    } else {
      left[i] = l;
      right[i] = r;
    }
  }
}

// Emits up to count strips, starting at the round-robin cursor next, clearing each one it emits.
// Neighbouring strips with equal ranges merge into one rectangle. Returns whether anything was
// emitted.
bool KelvorControl::StripQueue::Emit(const IRECT& area, int count, IRECTList& rects) {
  const float h = area.H() / static_cast<float>(kStrips);
  // top(kStrips) is area.B exactly, so the last strip ends at the area's bottom despite rounding
  // in h.
  const auto top = [&](int i) { return i == kStrips ? area.B : area.T + h * static_cast<float>(i); };
  bool any = false;
  // Neighbouring strips with the same columns go as one rectangle.
  int runFirst = -1;
  float runL = 0.f, runR = 0.f;
  const auto flush = [&](int end) {
    if (runFirst >= 0) rects.Add(IRECT(runL, top(runFirst), runR, top(end)));
    runFirst = -1;
  };
  for (int n = 0; n < kStrips && count > 0; ++n) {
    const int i = next;
    next = (next + 1) % kStrips;
    // Wrapping from the last strip to strip 0 ends the current run, since those two strips are not
    // neighbours.
    if (i == 0) flush(kStrips);
    if (!(left[i] < right[i])) {
      flush(i);
      continue;
    }
    if (runFirst >= 0 && (left[i] != runL || right[i] != runR)) flush(i);
    if (runFirst < 0) {
      runFirst = i;
      runL = left[i];
      runR = right[i];
    }
    left[i] = right[i] = 0.f;
    any = true;
    --count;
  }
  // The open run ends at the cursor's strip, or at the area's bottom when the cursor wrapped to 0.
  flush(next == 0 ? kStrips : next);
  return any;
}

// Whether a mod shown in the main view spans any of its columns first .. end (from its left edge),
// or the column beside them whose spans they share.
bool KelvorControl::ModsReachColumns(int first, int end) const {
  // The column range widens by 2 units on each side, so a mod touching a neighbouring column still
  // counts.
  const float l = mainWindow.rect.L + static_cast<float>(first) - 2.f;
  const float r = mainWindow.rect.L + static_cast<float>(end) + 2.f;
  for (int i = 0; i < mods.Count(); ++i) {
    const ModPoints& m = mods.ModAt(i);
    if (!m.visible) continue;
    // A mod spans from the smallest to the largest x of its three points, plus one. Hidden mods
    // are skipped.
    const float a = static_cast<float>(std::min({m.start.x, m.control.x, m.end.x}));
    const float b = static_cast<float>(std::max({m.start.x, m.control.x, m.end.x})) + 1.f;
    if (a < r && l < b) return true;
  }
  return false;
}

IRECT KelvorControl::MainArea() const {
  // The main area is the padded control rectangle down to kAreaSplitY, where the overview area
  // starts.
  const IRECT r = GetRECT().GetPadded(0.75f);
  return IRECT(r.L, r.T, r.R, kAreaSplitY);
}

IRECT KelvorControl::OverviewArea() const {
  const IRECT r = GetRECT().GetPadded(0.75f);
  // The loop brackets' lines are a unit thick about their row.
  return IRECT(r.L, kAreaSplitY - 1.f, r.R, r.B);
}

void KelvorControl::SetControlPanel(ControlPanel* panel) {
  controlPanel = panel;
  // The panel gets the current loop state at once, because SyncLoopIndicator reports only changes.
  loopShown = store->Loop().loopEnd != 0;
  if (controlPanel) controlPanel->SetLoopDetect(loopShown);
}

// ---------------------------------------------------------------------------------------------
// The captured audio, from the instance's store

void KelvorControl::CollectAudio() {
  // The plug-in first moves its captured audio into the store, then the view replays the store's
  // changes.
  if (plugin) plugin->CollectCapture();
  ApplyStoreChanges();
}

void KelvorControl::FileSamples(const int16_t* samples, int n, int endPosition, double samplesPerBeat) {
  // Samples filed here go through the same change replay as captured ones.
  store->File(samples, n, endPosition, samplesPerBeat);
  ApplyStoreChanges();
}

void KelvorControl::ApplyStoreChanges() {
  // Pictures are painted in the order of the changes, as the fades at a repaint's edge depend on it.
  ComputePendingPicture();
  const uint64_t count = store->ChangeCount();
  // A new epoch, or changes since seenChanges that the store no longer keeps, cannot be replayed.
  // Both pictures are then worked out again whole. Otherwise each change is applied in order.
  if (store->Epoch() != seenEpoch || (count != seenChanges && !store->ChangeKept(seenChanges))) {
    seenEpoch = store->Epoch();
    RecomputePictures();
  } else {
    for (uint64_t i = seenChanges; i < count; ++i) {
      const CaptureStore::Change& c = store->ChangeAt(i);
      if (c.kind == CaptureStore::Change::Kind::Filed) {
        ApplyFiled(c.first, c.last);
      } else {
        ApplyDropped(c.first, c.last);
      }
    }
  }
  seenChanges = count;
  // The panel's loop indicator is updated after every batch, since a change can create or clear a
  // loop.
  SyncLoopIndicator();
}

void KelvorControl::ApplyFiled(int blockStart, int pos) {
  Span span{blockStart, pos};
  bool shifted = false;
  // While following the host, FollowSpan may move the main view to keep the filed run in sight. A
  // moved view is then worked out whole.
  if (followHost) shifted = FollowSpan({mainWindow.viewStart, mainWindow.viewEnd}, blockStart, pos, span);
  const auto& samples = store->Samples();
  // Unless the view moved, only the columns of the filed run are worked out again.
  if (shifted) {
    mainWindow.SetPxStats(samples, span.first, span.last, brightness, colorMap, true);
    mainAreaChanged = true;
  } else {
    // The gain line reads whole spans, and a block filed off their grid (after a loop) changes the
    // span it starts in, columns before its first sample when zoomed in.
    const int64_t spanStart = blockStart - ((blockStart % GainSpan::kSpan) + GainSpan::kSpan) % GainSpan::kSpan;
    const int64_t spanEnd = static_cast<int64_t>(pos) + GainSpan::kSpan - 1;
    // The 64-bit span bounds are clamped back into the int range before the call.
    mainWindow.UpdatePxStats(samples, span.first, span.last, static_cast<int>(std::max<int64_t>(spanStart, INT_MIN)),
                             static_cast<int>(std::min<int64_t>(spanEnd, INT_MAX)), brightness, colorMap);
  }

  bool grew = false;
  // When the newest sample falls outside the overview, the overview is rebuilt from 0 to kMainSpan
  // past it and repainted whole. The locator box follows any view that moved.
  if (overviewWindow.viewStart <= span.last && span.last < overviewWindow.viewEnd) {
    if (shifted) {
      overviewWindow.SetPxStats(samples, span.first, span.last, brightness, colorMap, false);
    } else {
      overviewWindow.UpdatePxStats(samples, span.first, span.last, blockStart, pos, brightness, colorMap);
    }
  } else {
    overviewWindow.SetPxStats(samples, 0, AddClamped(span.last, kMainSpan), brightness, colorMap, true);
    grew = true;
  }
  if (grew) overviewAreaChanged = true;
  if (shifted || grew) SetLocatorBox();
}

void KelvorControl::ApplyDropped(int first, int last) {
  // Dropped samples change the columns of that range in both pictures. Neither view moves.
  mainWindow.SetPxStats(store->Samples(), first, last, brightness, colorMap, false);
  overviewWindow.SetPxStats(store->Samples(), first, last, brightness, colorMap, false);
}

void KelvorControl::RecomputePictures() {
  // Anything pending is dropped, because both pictures are about to be worked out whole from the
  // current settings.
  DropPendingPicture();
  mainAreaChanged = overviewAreaChanged = true;
  mainWindow.SetPxStats(store->Samples(), mainWindow.viewStart, mainWindow.viewEnd, brightness, colorMap, true);
  overviewWindow.SetPxStats(store->Samples(), overviewWindow.viewStart, overviewWindow.viewEnd, brightness, colorMap,
                            true);
}

void KelvorControl::ShowStore() {
  DropPendingPicture();
  mainAreaChanged = overviewAreaChanged = true;
  // All current changes count as seen, so the next ApplyStoreChanges replays only newer ones.
  seenChanges = store->ChangeCount();
  seenEpoch = store->Epoch();
  const auto& samples = store->Samples();
  int overviewEnd = overviewWindow.viewEnd;
  // The overview reaches kMainSpan past the store's furthest sample whenever that lies at or
  // beyond its current end.
  if (store->MaxEnd() >= overviewEnd) overviewEnd = AddClamped(store->MaxEnd(), kMainSpan);
  overviewWindow.SetPxStats(samples, overviewWindow.viewStart, overviewEnd, brightness, colorMap, true);
  Span span{mainWindow.viewStart, mainWindow.viewEnd};
  // Following applies only once the store has changes, so an empty store leaves the main view
  // where it is.
  if (followHost && store->ChangeCount() > 0) {
    FollowSpan({mainWindow.viewStart, mainWindow.viewEnd}, store->LastRunStart(), store->LastPos(), span);
  }
  mainWindow.SetPxStats(samples, span.first, span.last, brightness, colorMap, true);
  SetLocatorBox();
}

void KelvorControl::SyncLoopIndicator() {
  const bool detected = store->Loop().loopEnd != 0;
  if (detected == loopShown) return;
  loopShown = detected;
  if (controlPanel) controlPanel->SetLoopDetect(detected);
}

// ---------------------------------------------------------------------------------------------
// View changes

void KelvorControl::SetLocatorBox() {
  int l = 0, t = 0, r = 0, b = 0;
  // The main view's top-left (start, ampHi) and bottom-right (end, ampLo) corners, mapped into
  // overview coordinates, give the locator box.
  overviewWindow.GetLoc(mainWindow.viewStart, mainWindow.ampHi, l, t);
  overviewWindow.GetLoc(mainWindow.viewEnd, mainWindow.ampLo, r, b);
  locatorBox = IRECT(static_cast<float>(l), static_cast<float>(t), static_cast<float>(r), static_cast<float>(b));
}

bool KelvorControl::SetMainView(int first, int last) {
  // A drag or the wheel may move the view several times a frame: the picture is worked out once,
  // when the frame collects the audio.
  if (last <= first) return false;
  // The picture is marked pending even when the span is unchanged, so an amplitude change alone
  // still repaints: DragGain relies on this.
  if (first != mainWindow.viewStart || last != mainWindow.viewEnd) mainWindow.SetView(first, last);
  mainPicturePending = true;
  return true;
}

void KelvorControl::DropPendingPicture() {
  // Both pictures are worked out whole next, with the current view and display settings.
  mainPicturePending = displayPending = false;
}

void KelvorControl::ComputePendingPicture() {
  if (displayPending) {
    displayPending = false;
    // A display-only repaint of the main picture is skipped when a full recompute is pending,
    // since that recompute uses the new brightness and map anyway.
    if (!mainPicturePending) mainWindow.SetPxDisplay(0, static_cast<int>(GRAPH_RECT.W()), brightness, colorMap);
    overviewWindow.SetPxDisplay(0, static_cast<int>(TIMELINE_RECT.W()), brightness, colorMap);
  }
  if (mainPicturePending) {
    mainPicturePending = false;
    mainWindow.SetPxStats(store->Samples(), mainWindow.viewStart, mainWindow.viewEnd, brightness, colorMap, true);
  }
}

void KelvorControl::SetMainAmpRange(int16_t low, int16_t high) {
  // The dB grid moves only when the window accepted the range. The grid uses fractions of
  // kFullScale.
  if (!mainWindow.SetAmpRange(low, high)) return;
  dbGrid.SetDBGrid(static_cast<double>(low) / kFullScale, static_cast<double>(high) / kFullScale, false);
}

void KelvorControl::DragTime(int x, int dX) {
  // delta is the number of samples between the pointer's previous and current x. Any drag in time
  // stops following the host.
  const int delta = mainWindow.GetSample(x) - mainWindow.GetSample(x - dX);
  const Span s = DragTimeSpan({mainWindow.viewStart, mainWindow.viewEnd}, delta);
  SetMainView(s.first, s.last);
  SetLocatorBox();
  followHost = false;
}

void KelvorControl::DragGain(int y, int dY) {
  // The amplitude moved since the last drag event, narrowed to int16_t.
  const int16_t delta = static_cast<int16_t>(mainWindow.GetAmp(y) - mainWindow.GetAmp(y - dY));
  int16_t low = mainWindow.ampLo;
  int16_t high = mainWindow.ampHi;
  DragGainRange(low, high, delta);
  SetMainAmpRange(low, high);
  SetMainView(mainWindow.viewStart, mainWindow.viewEnd);
  SetLocatorBox();
  followHost = false;
}

void KelvorControl::MoveLocatorBox(int dX, int dY) {
  // MoveBox moves or resizes the box by dragMode inside the overview. The box's corners are then
  // read back as the main view's span and amplitude range (the top gives the high end).
  MoveBox(locatorBox, static_cast<float>(dX), static_cast<float>(dY), dragMode, TIMELINE_RECT);
  int first = 0, last = 0;
  int16_t high = 0, low = 0;
  overviewWindow.GetPos(static_cast<int>(locatorBox.L), static_cast<int>(locatorBox.T), first, high);
  overviewWindow.GetPos(static_cast<int>(locatorBox.R), static_cast<int>(locatorBox.B), last, low);
  SetMainAmpRange(low, high);
  SetMainView(first, last);
}

void KelvorControl::FocusSample(int s) {
  // The new span focuses the sample s and is bounded by the overview's end.
  const Span span = FocusSpan({mainWindow.viewStart, mainWindow.viewEnd}, s, overviewWindow.viewEnd);
  SetMainView(span.first, span.last);
  SetLocatorBox();
  SetDirty(false);
}

void KelvorControl::Recentre() {
  const Span span = RecentreSpan({mainWindow.viewStart, mainWindow.viewEnd}, overviewWindow.viewEnd);
  SetMainView(span.first, span.last);
}

// Both ends are clamped to int16_t before the range is set.
void KelvorControl::ResetAmplitude() { SetMainAmpRange(ToAmp(-kFullScale), ToAmp(kFullScale)); }

// ---------------------------------------------------------------------------------------------
// Pointer

void KelvorControl::OnMouseOver(float x, float y, const IMouseMod& mod) {
  pointerX = x;
  pointerY = y;
  // Over the graph the mods take hover, and presses go to mod editing. Elsewhere the locator box's
  // handles are tested within kHandleReach on both axes, top-left first, then the box's inside.
  if (GRAPH_RECT.Contains(x, y)) {
    mods.OnMouseOver(static_cast<int>(x), static_cast<int>(y), mod);
    hoverMode = ModeModEdit;
  } else {
    const IRECT& b = locatorBox;
    if (std::fabs(b.L - x) < kHandleReach && std::fabs(b.T - y) < kHandleReach) {
      hoverMode = ModeBoxTopLeft;
    } else if (std::fabs(b.R - x) < kHandleReach && std::fabs(b.B - y) < kHandleReach) {
      hoverMode = ModeBoxBottomRight;
    } else if (b.Contains(x, y)) {
      hoverMode = ModeMoveBox;
    } else {
      hoverMode = ModeNone;
    }
  }
  IControl::OnMouseOver(x, y, mod);
  SetDirty(false);
}

void KelvorControl::OnMouseOut() {
  // Leaving the view ends any gesture and drag, so a release outside it cannot leave the plug-in
  // inside an edit.
  EndGesture();
  pointerX = pointerY = -1.f;
  dragMode = ModeNone;
  hoverMode = ModeNone;
  IControl::OnMouseOut();
  SetDirty(false);
}

void KelvorControl::OnMouseDown(float x, float y, const IMouseMod& mod) {
  // Every press opens one edit step, closed on release or on leaving the view, so all PushMods
  // calls of a drag become one history step.
  BeginGesture();
  pointerX = x;
  pointerY = y;
  switch (hoverMode) {
    case ModeMoveBox:
    case ModeBoxTopLeft:
    case ModeBoxBottomRight:
      dragMode = hoverMode;
      hoverMode = ModeNone;
      break;
    case ModeModEdit:
      // A press exactly on the centre line deselects and starts no drag.
      if (y == static_cast<float>(mainWindow.centreY)) {
        if (controlPanel) controlPanel->DeselectMod();
        dragMode = ModeNone;
      } else if (mods.OnMouseDown(mainWindow, static_cast<int>(x), static_cast<int>(y), mod,
                                  y > static_cast<float>(mainWindow.centreY), mod.A ? TimeSnap{} : CurrentSnap())) {
        // The first hot point's position, and the sample under the pointer at the press, anchor
        // snapped dragging in OnMouseDrag.
        dragAnchored = mods.FirstHotPosition(dragAnchorPos);
        dragPointerSample = mainWindow.GetSample(static_cast<int>(x));
        int position = 0;
        bool bypass = false, mute = false;
        double speed = 0.0, knee = 0.0, mix = 0.0;
        RideOptions ride;
        if (mods.GetSelectedModParams(position, bypass, mute, speed, knee, mix) &&
            mods.GetSelectedModRide(ride) && controlPanel) {
          controlPanel->SetSelectedModParams(bypass, mute, speed, knee, mix);
          controlPanel->SetSelectedModRide(ride);
        }
        PushMods();
        dragMode = ModeModEdit;
      } else {
        if (controlPanel) controlPanel->DeselectMod();
        dragMode = ModeNone;
      }
      break;
    default:
      // A press that matches no gesture starts none: after a double click no release reached the
      // view, and the mode of its first press must not survive into this one.
      if (y < GRAPH_RECT.T) {
        // Above the graph a press may become a time drag; to the right of the graph it drags the
        // gain range.
        dragMode = ModeRulerPress;
      } else if (x > GRAPH_RECT.R) {
        dragMode = ModeGainDrag;
      } else {
        dragMode = ModeNone;
      }
      break;
  }
  // Any press stops following the host.
  followHost = false;
  SetDirty(false);
}

void KelvorControl::OnMouseUp(float, float, const IMouseMod&) {
  dragMode = ModeNone;
  EndGesture();
}

void KelvorControl::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) {
  pointerX = x;
  pointerY = y;
  switch (dragMode) {
    case ModeMoveBox:
    case ModeBoxTopLeft:
    case ModeBoxBottomRight:
      MoveLocatorBox(static_cast<int>(dX), static_cast<int>(dY));
      break;
    case ModeRulerPress:
      // A ruler press becomes a time drag at its first motion and stays one until release.
      dragMode = ModeTimeDrag;
      [[fallthrough]];
    case ModeTimeDrag:
      DragTime(static_cast<int>(x), static_cast<int>(dX));
      break;
    case ModeGainDrag:
      DragGain(static_cast<int>(y), static_cast<int>(dY));
      break;
    case ModeModEdit: {
      // Snapped, the first hot point goes to the grid line nearest to where the pointer has taken it
      // since the press; Alt suspends snapping, and a drag with no motion in time stays put in time.
      std::optional<int64_t> timeMove;
      const TimeSnap snap = mod.A ? TimeSnap{} : CurrentSnap();
      int current = 0;
      if (snap.Active() && dragAnchored && mods.FirstHotPosition(current)) {
        const int64_t moved = int64_t{mainWindow.GetSample(static_cast<int>(x))} - dragPointerSample;
        const int64_t wanted = int64_t{dragAnchorPos} + moved;
        // Example: anchor at 1000, pointer moved 130 samples, so wanted is 1130. If the grid snaps
        // that to 1152 and the hot point is at 1100, it moves 52. With no motion it returns to the
        // anchor, unsnapped.
        timeMove = (moved == 0 ? wanted : int64_t{snap.Snap(wanted)}) - current;
      }
      mods.OnMouseDrag(mainWindow, static_cast<int>(x), static_cast<int>(y), static_cast<int>(dX),
                       static_cast<int>(dY), mod, timeMove);
      PushMods();
      break;
    }
    default:
      break;
  }
  SetDirty(false);
}

void KelvorControl::OnMouseDblClick(float x, float y, const IMouseMod&) {
  // A double click on the overview turns following back on, recentres and resets the amplitude. On
  // the ruler it recentres, and in the top-right corner it also resets the amplitude. Right of the
  // graph it resets the amplitude only. Anywhere else it does nothing.
  if (TIMELINE_RECT.Contains(x, y)) {
    followHost = true;
    Recentre();
    ResetAmplitude();
  } else if (y < GRAPH_RECT.T) {
    Recentre();
    if (x > GRAPH_RECT.R) ResetAmplitude();
  } else if (x > GRAPH_RECT.R) {
    ResetAmplitude();
  } else {
    return;
  }
  SetLocatorBox();
  SetDirty(false);
}

void KelvorControl::OnMouseWheel(float x, float y, const IMouseMod&, float d) {
  // Non-finite wheel amounts are ignored.
  if (!std::isfinite(d)) return;
  const IRECT& o = TIMELINE_RECT;
  const bool rulerOrOverview = y < GRAPH_RECT.T || o.Contains(x, y);
  int first = mainWindow.viewStart;
  int last = mainWindow.viewEnd;
  bool ampZoom = false;
  // Left of the graph's right edge the wheel zooms the box in time; over the graph it zooms
  // amplitude too. Right of the graph it zooms amplitude only, and not over the ruler.
  if (x <= GRAPH_RECT.R) {
    ZoomBoxTime(locatorBox, d, o);
    first = overviewWindow.GetSample(static_cast<int>(locatorBox.L));
    last = overviewWindow.GetSample(static_cast<int>(locatorBox.R));
    ampZoom = !rulerOrOverview;
  } else {
    if (rulerOrOverview) return;
    ampZoom = true;
  }
  if (ampZoom) {
    ZoomBoxAmp(locatorBox, d, o);
    SetMainAmpRange(overviewWindow.GetAmp(static_cast<int>(locatorBox.B)),
                    overviewWindow.GetAmp(static_cast<int>(locatorBox.T)));
  }
  SetMainView(first, last);
  followHost = false;
  SetDirty(false);
}

// ---------------------------------------------------------------------------------------------
// Panel operations

void KelvorControl::FitWindowToLoop() {
  const LoopState& loop = store->Loop();
  // Nothing happens without a loop: loopEnd must be at least 1.
  if (loop.loopEnd < 1) return;
  const Span span = FitLoopSpan(loop, overviewWindow.viewEnd);
  SetMainView(span.first, span.last);
  SetLocatorBox();
  SetDirty(false);
}

bool KelvorControl::CopyLoopMods() {
  const LoopState& loop = store->Loop();
  if (loop.loopEnd <= 0) return false;
  // Copies the mods in the loop's range. The plug-in hears of it only when something was copied.
  if (!mods.CopyRegion(loop.loopStart, loop.loopEnd)) return false;
  PushMods();
  return true;
}

bool KelvorControl::SelectStep(bool next, bool& bypass, bool& mute, double& speed, double& knee, double& mix) {
  if (next) {
    mods.SelectNextMod();
  } else {
    mods.SelectPrevMod();
  }
  int position = 0;
  // Returns false when no mod ends up selected. Otherwise the main view focuses on the selected
  // mod's position.
  if (!mods.GetSelectedModParams(position, bypass, mute, speed, knee, mix)) return false;
  FocusSample(position);
  return true;
}

bool KelvorControl::SelectPrevMod(bool& bypass, bool& mute, double& speed, double& knee, double& mix) {
  return SelectStep(false, bypass, mute, speed, knee, mix);
}

bool KelvorControl::SelectNextMod(bool& bypass, bool& mute, double& speed, double& knee, double& mix) {
  return SelectStep(true, bypass, mute, speed, knee, mix);
}

bool KelvorControl::SetSelectedModParams(bool bypass, bool mute, double speed, double knee, double mix) {
  const bool done = mods.SetSelectedModParams(bypass, mute, speed, knee, mix);
  if (done) PushMods();
  return done;
}

bool KelvorControl::SetSelectedModRide(const RideOptions& options) {
  const bool done = mods.SetSelectedModRide(options);
  if (done) PushMods();
  return done;
}

bool KelvorControl::CopySelectedMod() {
  const bool done = mods.CopySelectedMod();
  if (done) {
    // The clipboard keeps its own copy of the marked mod, taken when it was marked.
    clipboard = mods.ModAt(mods.CopiedMod());
    PushMods();
    SetDirty(false);
  }
  return done;
}

bool KelvorControl::DeleteSelectedMod() {
  const bool done = mods.DeleteSelectedMod();
  if (done) {
    PushMods();
    SetDirty(false);
  }
  return done;
}

void KelvorControl::ClearData() {
  // Clears both pictures, the store and the mod list. The plug-in's clear is one edit step of its
  // own.
  mainWindow.Clear();
  overviewWindow.Clear();
  store->Clear();
  seenEpoch = store->Epoch();
  mods.Clear();
  mods.CancelCopy();
  if (plugin) {
    plugin->BeginModEdit();
    plugin->Clear();
    plugin->EndModEdit();
  }
  ShowSelectionInPanel();
  SetDirty(false);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void KelvorControl::Draw(IGContext& g) {
  // Collects the audio itself when AddDirtyRects did not run this frame.
  if (!collectedForFrame) CollectAudio();
  ComputePendingPicture();
  // Records what this frame shows (cursor x's, box, loop, beat grid) for the next AddDirtyRects to
  // compare against.
  drawnMainCursor = mainWindow.GetX(store->LastPos());
  drawnOverviewCursor = overviewWindow.GetX(store->LastPos());
  drawnLocatorBox = locatorBox;
  drawnLoop = {store->Loop().loopEnd != 0, store->Loop()};
  BeatGridShown(drawnBeatGrid);

  mainWindow.DrawPixels(g);
  mainWindow.DrawTimeGrid(g, true);
  DrawDBGrid(g);
  DrawBeatGrid(g);
  overviewWindow.DrawPixels(g);
  overviewWindow.DrawTimeGrid(g, false);
  const IRECT& o = TIMELINE_RECT;
  // The overview's centre line is drawn one unit below the whole-unit midpoint of its rectangle.
  g.DrawHorizontalLine(DARK_GRAY, static_cast<float>(static_cast<int>((o.T + o.B) * 0.5f) + 1), o.L, o.R);
  DrawLocatorBox(g);
  if (store->Loop().loopEnd != 0) DrawLoopBrackets(g);
  DrawGainLine(g);
  mods.Draw(g, mainWindow, overviewWindow);
  DrawPositionCursor(g, mainWindow, GRAPH_RECT);
  DrawPositionCursor(g, overviewWindow, TIMELINE_RECT);
  // The panel's follow toggle tracks followHost at every paint, since presses, drags and the wheel
  // clear it.
  if (controlPanel) controlPanel->SetHostFollow(followHost);
}

void KelvorControl::DrawPositionCursor(IGContext& g, const KelvorSampleWindow& window, const IRECT& r) {
  const int x = window.GetX(store->LastPos());
  // The line is drawn only when the play position falls inside the picture.
  if (r.L <= static_cast<float>(x) && static_cast<float>(x) < r.R) {
    g.DrawVerticalLine(COLOR_RED, static_cast<float>(x), r.T, r.B);
  }
}

void KelvorControl::DrawDBGrid(IGContext& g) {
  const IRECT& r = GRAPH_RECT;
  captionText.mAlign = ETextAlign::Right;
  captionText.mFGColor = COLOR_GRAY;
  g.DrawText(captionText, dbGrid.CaptionHi(), IRECT(r.R + 2.f, r.T, r.R + 38.f, r.T + 10.f));
  g.DrawText(captionText, dbGrid.CaptionLo(), IRECT(r.R + 2.f, r.B - 10.f, r.R + 38.f, r.B));
  for (int i = 0; i < dbGrid.NCaptions(); ++i) {
    const float z = dbGrid.GetGridZ(i);
    g.DrawHorizontalLine(DARK_GRAY, r, z);
    // yc is the caption's centre, z of the way up from the bottom, in whole units. With T 20, B
    // 420 and z 0.25, yc is 320.
    const float yc = static_cast<float>(static_cast<int>(r.B - static_cast<float>(static_cast<int>((r.B - r.T) * z))));
    g.DrawText(captionText, dbGrid.GetCaption(i), IRECT(r.R + 2.f, yc - 5.f, r.R + 38.f, yc + 5.f));
  }
}

// Calls line(x, kind) for every multiple of the step from barOrigin in view: kind 0 on bars, 1 on
// beats, 2 otherwise. Returns the step's name, even when the lines are too dense to draw, or
// nullptr without an active snap.
template <typename Line>
const char* KelvorControl::ForEachBeatLine(const TimeSnap& snap, Line&& line) const {
  if (!snap.Active()) return nullptr;
  const IRECT& r = GRAPH_RECT;
  const BeatGrid& grid = snap.grid;
  const double bar = grid.quartersPerBar * grid.samplesPerQuarter;
  const double beat = grid.quartersPerBeat * grid.samplesPerQuarter;
  const double first = std::ceil((mainWindow.viewStart - grid.barOrigin) / snap.step);
  const double last = std::floor((mainWindow.viewEnd - grid.barOrigin) / snap.step);
  // Lines closer than kSnapMinUnits (bars at a far zoom) would only grey the picture.
  if (last - first < r.W() / kSnapMinUnits + 2.0) {
    for (double k = first; k <= last; k += 1.0) {
      const double pos = grid.barOrigin + k * snap.step;
      const int x = mainWindow.GetX(static_cast<int>(std::llround(pos)));
      if (static_cast<float>(x) < r.L || static_cast<float>(x) >= r.R) continue;
      const auto on = [pos, &grid](double spacing) {
        const double n = (pos - grid.barOrigin) / spacing;
        // A position counts as on a bar or beat when it lies within 1e-6 spacings of a whole
        // multiple.
        return std::fabs(n - std::round(n)) < 1e-6;
      };
      line(x, on(bar) ? 0 : (on(beat) ? 1 : 2));
    }
  }
  return grid.StepName(snap.step);
}

void KelvorControl::DrawBeatGrid(IGContext& g) {
  if (!snapOn) return;
  const IRECT& r = GRAPH_RECT;
  captionText.mAlign = ETextAlign::Left;
  const IRECT label(r.L + 4.f, r.T + 2.f, r.L + 120.f, r.T + 12.f);
  const char* step = ForEachBeatLine(CurrentSnap(), [&g, &r](int x, int kind) {
    const IColor& c = kind == 0 ? BEAT_GRID_BAR : (kind == 1 ? BEAT_GRID_BEAT : BEAT_GRID_SUB);
    g.DrawVerticalLine(c, static_cast<float>(x), r.T, r.B);
  });
  // nullptr means no active snap, and the label then reads "snap: no tempo".
  if (!step) {
    captionText.mFGColor = COLOR_GRAY;
    g.DrawText(captionText, "snap: no tempo", label);
    return;
  }
  captionText.mFGColor = COLOR_WHITE;
  const std::string text = std::string("snap: ") + step;
  g.DrawText(captionText, text.c_str(), label);
}

// What DrawBeatGrid shows, as x * 4 + kind per line and the label last, into out (its storage kept).
void KelvorControl::BeatGridShown(std::vector<intptr_t>& out) const {
  out.clear();
  if (!snapOn) return;
  const char* step = ForEachBeatLine(CurrentSnap(), [&out](int x, int kind) { out.push_back(intptr_t{x} * 4 + kind); });
  // The label's pointer goes last, so a change of step name also makes the comparison in
  // AddDirtyRects differ.
  out.push_back(reinterpret_cast<intptr_t>(step));
}

void KelvorControl::DrawLocatorBox(IGContext& g) {
  const float l = locatorBox.L, t = locatorBox.T, r = locatorBox.R, b = locatorBox.B;
  // The sides are shortened and the corner points drawn, which round off the top-right and
  // bottom-left corners. Hovering or dragging the whole box lights both handles.
  g.DrawHorizontalLine(COLOR_WHITE, t, l + 6.f, r - 2.f);
  g.DrawHorizontalLine(COLOR_WHITE, b, l + 2.f, r - 5.f);
  g.DrawVerticalLine(COLOR_WHITE, l, t + 6.f, b - 2.f);
  g.DrawVerticalLine(COLOR_WHITE, r, t + 2.f, b - 5.f);
  g.DrawPoint(BOX_CORNER_OUTER, r - 1.f, t);
  g.DrawPoint(BOX_CORNER_OUTER, r, t + 1.f);
  g.DrawPoint(BOX_CORNER_INNER, r - 1.f, t + 1.f);
  g.DrawPoint(BOX_CORNER_OUTER, l + 1.f, b);
  g.DrawPoint(BOX_CORNER_OUTER, l, b - 1.f);
  g.DrawPoint(BOX_CORNER_INNER, l + 1.f, b - 1.f);
  const bool hoverTL = hoverMode == ModeMoveBox || hoverMode == ModeBoxTopLeft;
  const bool dragTL = dragMode == ModeMoveBox || dragMode == ModeBoxTopLeft;
  const bool hoverBR = hoverMode == ModeMoveBox || hoverMode == ModeBoxBottomRight;
  const bool dragBR = dragMode == ModeMoveBox || dragMode == ModeBoxBottomRight;
  DrawLocatorBoxHandle(g, static_cast<int>(l - 2.f), static_cast<int>(t - 2.f), hoverTL, dragTL);
  DrawLocatorBoxHandle(g, static_cast<int>(r - 4.f), static_cast<int>(b - 4.f), hoverBR, dragBR);
}

void DrawLocatorBoxHandle(IGContext& g, int x, int y, bool hovered, bool dragged) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y), s = static_cast<float>(kHandleSize);
  g.DrawRect(COLOR_WHITE, IRECT(fx, fy, fx + s, fy + s));
  // Hover wins over drag: a hovered handle fills green, a dragged one red, and an idle one shows a
  // black frame around a smaller green fill.
  if (hovered) {
    g.FillRect(COLOR_GREEN, IRECT(fx + 1.f, fy + 1.f, fx + s, fy + s));
  } else if (dragged) {
    g.FillRect(COLOR_RED, IRECT(fx + 1.f, fy + 1.f, fx + s, fy + s));
  } else {
    g.DrawRect(COLOR_BLACK, IRECT(fx + 2.f, fy + 2.f, fx + s - 1.f, fy + s - 1.f));
    g.FillRect(COLOR_GREEN, IRECT(fx + 2.f, fy + 2.f, fx + s - 1.f, fy + s - 1.f));
  }
}

void KelvorControl::DrawLoopBrackets(IGContext& g) {
  const LoopState& loop = store->Loop();
  const float xs = static_cast<float>(overviewWindow.GetX(loop.loopStart));
  const float xe = static_cast<float>(overviewWindow.GetX(loop.loopEnd));
  const IRECT& o = overviewWindow.rect;
  // The brackets run 4 units above and below the overview, with points at each end bending them
  // inward.
  const float yt = static_cast<float>(static_cast<int>(o.T - 4.f));
  const float yb = static_cast<float>(static_cast<int>(o.B + 4.f));
  g.DrawHorizontalLine(COLOR_WHITE, yt, xs + 2.f, xe - 2.f);
  g.DrawHorizontalLine(COLOR_WHITE, yb, xs + 2.f, xe - 2.f);
  for (const float y : {yt, yb}) {
    const float inward = y == yt ? 1.f : -1.f;
    g.DrawPoint(COLOR_GRAY, xs + 1.f, y);
    g.DrawPoint(COLOR_GRAY, xs, y + inward);
    g.DrawPoint(COLOR_WHITE, xs + 1.f, y + inward);
    g.DrawPoint(COLOR_GRAY, xe - 1.f, y);
    g.DrawPoint(COLOR_GRAY, xe, y + inward);
    g.DrawPoint(COLOR_WHITE, xe - 1.f, y + inward);
  }
}

}  // namespace dovemarch
