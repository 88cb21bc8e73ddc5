#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "editor/KelvorControlConstants.h"
#include "editor/KelvorControlLogic.h"
#include "graphics/IControl.h"
#include "plugin/CaptionGrid.h"
#include "plugin/CaptureStore.h"
#include "plugin/ClusteredContainer.h"
#include "plugin/KelvorMods.h"
#include "plugin/KelvorSampleWindow.h"

namespace dovemarch {

class ControlPanel;
class IGContext;
class Kelvor;

// The main editor view: the zoomed picture of the captured audio (GRAPH_RECT) with its time ruler and
// dB column, the overview (TIMELINE_RECT) with the locator box, and the editor's own copy of the mods.
// The captured audio and the detected loop live in the instance's capture store (CaptureStore), which
// outlives the editor: opened, the view draws the whole store; each frame it has the plug-in pull the
// newest audio into the store, then follows the play position and updates the pictures from the
// store's change log. Pointer gestures edit the mods over the main view and pan and zoom elsewhere.
// Every mod edit is pushed to the plug-in as a whole-list copy (SyncMods).
//
// Main (editor) thread only. It never receives calls from the audio thread: new audio is noticed by
// polling the plug-in's atomic "new audio" flag and the store's change count (IsDirty), and display
// parameters reach it from the main-thread drain of the parameter queue. Owned by the graphics context;
// the plug-in holds a plain pointer that it drops when the editor closes. plugin and controlPanel may be
// null (headless use: the view then keeps a store of its own).
class KelvorControl : public IControl {
public:
  KelvorControl(Kelvor* plugin, IGContext* graphics);
  ~KelvorControl() override;

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  // Keys while the pointer is anywhere over the editor (KelvorControlKeys.cpp), from the context's
  // key handler. True when the view uses the key, down and up alike.
  bool HandleKey(const IKeyPress& key, bool isUp);
  void Draw(IGContext& g) override;
  // Also dirty while the plug-in has committed audio the view has not pulled yet.
  bool IsDirty() override;
  void AddDirtyRects(IRECTList& rects) override;

  // --- called by the control panel ---
  void FollowHost(bool on) { followHost = on; }
  void FitWindowToLoop();
  bool CopyLoopMods();
  bool SelectPrevMod(bool& bypass, bool& mute, double& speed, double& knee, double& mix);
  bool SelectNextMod(bool& bypass, bool& mute, double& speed, double& knee, double& mix);
  bool SetSelectedModParams(bool bypass, bool mute, double speed, double knee, double mix);
  bool GetSelectedModRide(RideOptions& options) const { return mods.GetSelectedModRide(options); }
  bool SetSelectedModRide(const RideOptions& options);
  bool CopySelectedMod();
  bool DeleteSelectedMod();
  void ClearData();

  // Snapping to the host's beats on or off; remembered in the user's preferences.
  void SetSnap(bool on);
  // The snapping a press or drag at the current zoom gets: the finest subdivision at least
  // kSnapMinUnits wide; inactive while snapping is off or the host reports no tempo.
  TimeSnap CurrentSnap() const;

  // --- called by the plug-in and the layout (main thread) ---
  void SetDisplayParams(double brightness, int colorMap);
  void SyncMods(KelvorMods* source);
  void SetControlPanel(ControlPanel* panel);
  // Drops the plug-in pointer (the plug-in is going away before the context).
  void DetachPlugin() { plugin = nullptr; }

  // --- the collection half of Draw, exposed for headless drivers and benchmarks ---
  // Has the plug-in pull its committed samples into the store, then shows what the store gained.
  void CollectAudio();
  // Files n samples ending just before endPosition into the store and shows them.
  void FileSamples(const int16_t* samples, int n, int endPosition, double samplesPerBeat);

  // --- the gain line (KelvorGainLine.cpp) ---
  // Inside each mod, the gain the mods applied to the audio under it, over the picture at the height
  // where the dB column reads that gain. Shown until hidden; a key or control may toggle it.
  void ShowGainLine(bool on);
  void ToggleGainLine() { ShowGainLine(!showGainLine); }
  bool GainLineShown() const { return showGainLine; }

  // --- state, for the panel, tests and tools ---
  KelvorMods& Mods() { return mods; }
  const KelvorSampleWindow& MainWindow() const { return mainWindow; }
  const KelvorSampleWindow& OverviewWindow() const { return overviewWindow; }
  const ClusteredContainer<int16_t>& SampleStore() const { return store->Samples(); }
  const CaptureStore& Store() const { return *store; }
  const IRECT& LocatorBox() const { return locatorBox; }
  const CaptionGrid& DBGrid() const { return dbGrid; }
  bool IsFollowing() const { return followHost; }
  bool SnapOn() const { return snapOn; }
  int LastPos() const { return store->LastPos(); }
  int LoopStart() const { return store->Loop().loopStart; }
  int LoopEnd() const { return store->Loop().loopEnd; }
  int DragMode() const { return dragMode; }
  int HoverMode() const { return hoverMode; }
  double Brightness() const { return brightness; }
  int ColorMap() const { return colorMap; }

private:
  // Shows the store's changes since the last call: filed runs (following the play position) and
  // freed clusters; the whole store again when the log lost track or the store was cleared.
  void ApplyStoreChanges();
  void ApplyFiled(int blockStart, int pos);
  void ApplyDropped(int first, int last);
  // Recomputes both pictures over their current ranges from the store.
  void RecomputePictures();
  // The opened view: the overview covers everything played, the main view the play position.
  void ShowStore();
  void SyncLoopIndicator();
  void SetLocatorBox();
  void DragTime(int x, int dX);
  void DragGain(int y, int dY);
  void MoveLocatorBox(int dX, int dY);
  void FocusSample(int s);
  void Recentre();
  void ResetAmplitude();
  void SetMainAmpRange(int16_t low, int16_t high);
  bool SetMainView(int first, int last);
  void ComputePendingPicture();
  void DropPendingPicture();
  bool SelectStep(bool next, bool& bypass, bool& mute, double& speed, double& knee, double& mix);
  void PushMods();
  // One press-to-release gesture of the view is one step of the plug-in's edit history.
  void BeginGesture();
  void EndGesture();
  // The panel shows the selection the view's list now holds.
  void ShowSelectionInPanel();
  void PasteClipboard();
  void SelectByKey(bool next);

  // The parts of the view above and below the line between the main picture and the overview's
  // loop brackets; each holds everything drawn for its picture.
  IRECT MainArea() const;
  bool ModsReachColumns(int first, int end) const;
  IRECT OverviewArea() const;

  void DrawDBGrid(IGContext& g);
  // The host's bars, beats and subdivisions over the main view, and the snapping label.
  void DrawBeatGrid(IGContext& g);
  void DrawGainLine(IGContext& g);
  // Pixel row of a gain (hundredths of a dB) in the upper or lower half, held inside the main view.
  int GainLineY(int16_t centiDb, bool upper) const;
  // Calls line(x, kind) for each beat grid line in the main view (kind 0 bar, 1 beat, 2 finer);
  // returns the step's name, null without an active snap.
  template <typename Line>
  const char* ForEachBeatLine(const TimeSnap& snap, Line&& line) const;
  void BeatGridShown(std::vector<intptr_t>& out) const;
  void DrawLocatorBox(IGContext& g);
  void DrawLoopBrackets(IGContext& g);
  void DrawPositionCursor(IGContext& g, const KelvorSampleWindow& window, const IRECT& r);

  KelvorMods mods;
  std::unique_ptr<CaptureStore> ownStore;  // only without a plug-in
  CaptureStore* store;
  uint64_t seenChanges = 0;
  uint64_t seenEpoch = 0;
  bool loopShown = false;
  bool followHost = true;
  bool showGainLine = true;
  double brightness = 1.0;
  int colorMap = 3;
  KelvorSampleWindow mainWindow;
  KelvorSampleWindow overviewWindow;
  CaptionGrid dbGrid;
  IRECT locatorBox;
  IText captionText;
  IGContext* graphics;
  Kelvor* plugin;
  ControlPanel* controlPanel = nullptr;
  int dragMode = view::ModeNone;
  int hoverMode = view::ModeNone;
  bool gestureOpen = false;
  // Frame damage: what the last Draw showed, and what changed since beyond the repainted columns.
  bool collectedForFrame = false;
  bool mainPicturePending = false;  // the main view moved or rescaled; its picture is not worked out yet
  bool displayPending = false;      // brightness or colour map changed; the pictures are not repainted yet
  bool mainAreaChanged = false;
  bool overviewAreaChanged = false;
  int drawnMainCursor = INT32_MIN;
  int drawnOverviewCursor = INT32_MIN;
  IRECT drawnLocatorBox;
  std::pair<bool, LoopState> drawnLoop;
  // Rows of a picture's area still to be repainted (each strip's columns l .. r), taken in turn from
  // next.
  struct StripQueue {
    static constexpr int kStrips = 16;
    float left[kStrips] = {};
    float right[kStrips] = {};
    int next = 0;
    void Mark(float l, float r);
    bool Waiting() const {
      for (int i = 0; i < kStrips; ++i)
        if (left[i] < right[i]) return true;
      return false;
    }
    // Adds up to count waiting strips to rects; whether there were any.
    bool Emit(const IRECT& area, int count, IRECTList& rects);
  };
  // Mods a picture draws in one frame's whole repaint within a few milliseconds.
  static constexpr int kModsPerFrame = 48;
  // Columns of the main view whose gain line is stroked as one (see DrawGainLine), and how far its
  // path runs on each side: a miter reaches five units past its vertex.
  static constexpr int kGainLineChunk = 16;
  static constexpr int kGainLineChunkOverlap = 7;
  struct GainRun {
    int first = 0;  // columns
    int last = 0;
    size_t at = 0;  // first column's gain in gainRunColumns
  };
  std::vector<GainRun> gainRuns;
  std::vector<int16_t> gainRunColumns;
  StripQueue mainStrips;
  StripQueue overviewStrips;
  std::vector<intptr_t> beatGrid;
  std::vector<intptr_t> drawnBeatGrid;
  // Where the pointer was last seen over the view (for pasting with a key); negative when outside.
  float pointerX = -1.f;
  float pointerY = -1.f;
  // The mod last copied (panel or key), pasted by Ctrl+V; kept when its source is deleted.
  std::optional<ModPoints> clipboard;
  bool snapOn = false;
  // A mod drag with snapping: where its first hot point and the pointer were at the press.
  bool dragAnchored = false;
  int dragAnchorPos = 0;
  int dragPointerSample = 0;
};

// The locator box's corner handle with its top-left at (x, y).
void DrawLocatorBoxHandle(IGContext& g, int x, int y, bool hovered, bool dragged);

}  // namespace dovemarch
