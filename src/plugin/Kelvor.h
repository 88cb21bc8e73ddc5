#pragma once

// The Plimvex plug-in: configuration, the three host-visible parameters ("reset", "bright",
// "colormap"), the plug-in's mod list and the loop capture, and the hooks that keep an open editor in
// step with the parameters. Constructed by MakePlug on the host's main thread for a format binding,
// which it knows only through the framework (IPlugin): the same class runs under every format.
//
// Threads: host automation may change parameters on the audio thread. The editor is only ever touched
// on the main thread: host changes reach it through the framework's parameter-to-editor queue and its
// timer (OnParamChangeUI with the delegate source), never from OnParamChange on the audio thread.

#include <atomic>

#include "framework/IPlugin.h"
#include "framework/SeqLock.h"
#include "plugin/BeatGrid.h"
#include "plugin/CaptureStore.h"
#include "plugin/GainMeter.h"
#include "plugin/KelvorConfig.h"
#include "plugin/KelvorMods.h"
#include "plugin/LoopCapture.h"
#include "plugin/ModHistory.h"

namespace dovemarch {

class KelvorControl;
class ControlPanel;

class Kelvor : public IPlugin {
 public:
  explicit Kelvor(EAPI plugAPI = kAPICLAP);
  ~Kelvor() override;

  // Applies a parameter's value to the open editor. Main thread only.
  void OnParamChange(int paramIdx) override;
  // Changes from the host may arrive on the audio thread: those are left to the editor queue.
  void OnParamChange(int paramIdx, EParamSource source, int sampleOffset) override;
  // The timer's delivery of queued host changes, on the main thread.
  void OnParamChangeUI(int paramIdx, EParamSource source) override;

  // The control panel's click or wheel step on the colour map: next map. The host is told that the
  // state changed, but gets no parameter gesture or value.
  void CycleColorMap();

  void OnUIClose() override;
  void OnParentWindowResize(int width, int height) override;
  void OnReset() override {}
  void OnHostIdentified() override {}
  // The framework's main-thread timer, editor open or not: files the captured audio into the store.
  void OnIdle() override;

  // ---- audio block processing and capture hand-over (KelvorProcess.cpp) ----
  // Audio thread: passes input to output, applies the mod list at the block's timeline position and
  // captures the result for the editor. Allocates nothing.
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
  // Main thread, at activation: sizes the stand-in buffers and hands the host's rate to the mod list.
  void OnActivate(bool active) override;
  // Editor: moves the committed captured samples (room for LoopCapture::kRingSize) into destination.
  int CollectBufferSamples(int16_t* destination, int* endPosition);
  // Editor: makes the plug-in's mod list a copy of editorMods; only copies (the gesture around it,
  // BeginModEdit, makes the undo step and tells the host).
  void SyncMods(KelvorMods* editorMods);
  // Editor: empties the plug-in's mod list, likewise.
  void Clear();
  // Samples per beat at the latest processed block (0 without a tempo), for the editor's loop
  // snapping: written by the audio thread, read by the editor, one relaxed atomic.
  double CurrentSamplesPerBeat() const { return mSamplesPerBeat.load(std::memory_order_relaxed); }
  // The host's bars and beats at the latest processed block (not valid without a tempo from the
  // host), for the editor's snapping: written by the audio thread without waiting, read whole.
  BeatGrid CurrentBeatGrid() const { return mBeatGrid.Load(); }

  // ---- edit history (main thread, KelvorHistory.cpp) ----
  // Brackets one user gesture: a press to its release, one key, one panel action. What SyncMods and
  // Clear change inside it is one undo step, recorded and told to the host once, at the outermost
  // EndModEdit, and only when the edits changed (a press that only selects records nothing). Calls
  // nest. Steps with the same non-zero mergeKey in a row make one step (wheel notches on one knob).
  void BeginModEdit(uint64_t mergeKey = 0);
  void EndModEdit();
  bool ModEditOpen() const { return mEditDepth > 0; }
  // Bring back the mods before the newest step, or after the newest undone one, to the audio and the
  // open editor; false when there is none or while a gesture is open.
  bool UndoModEdit();
  bool RedoModEdit();
  const ModHistory& History() const { return mHistory; }

  bool SerializeState(IByteChunk& chunk) const override;
  // All or nothing: returns the position after the state, or -1 with nothing changed.
  int UnserializeState(const IByteChunk& chunk, int startPos) override;

  double GetBright() const { return GetParam(kParamBright)->CurrentValue(); }
  int GetColorMap() const { return static_cast<int>(GetParam(kParamColorMap)->CurrentValue()); }

  KelvorMods& GetMods() { return mMods; }
  const KelvorMods& GetMods() const { return mMods; }
  LoopCapture& GetCapture() { return mCapture; }
  // Everything captured so far, kept with the instance (main thread).
  CaptureStore& GetCaptureStore() { return mCaptureStore; }
  const CaptureStore& GetCaptureStore() const { return mCaptureStore; }
  // Main thread: moves what the capture ring committed into the store. True when anything arrived.
  bool CollectCapture();

  // Set by the editor layout while an editor is open; cleared by OnUIClose. Main thread.
  void SetEditorView(KelvorControl* view) { mEditorView = view; }
  void SetControlPanel(ControlPanel* panel) { mControlPanel = panel; }
  KelvorControl* GetEditorView() const { return mEditorView; }
  ControlPanel* GetControlPanel() const { return mControlPanel; }

 private:
  // After a state load: the open editor's own mod list becomes a copy of the plug-in's. Main thread.
  void RefreshEditorMods();
  // The open editor's own mod list becomes a copy of the plug-in's.
  void ShowModsInEditor();
  bool StepHistory(bool redo);

  LoopCapture mCapture;
  GainMeter mGainMeter;
  CaptureStore mCaptureStore;
  // Stands in for a missing right output (mono layouts); sized at activation.
  std::vector<double> mScratchRightOut;
  std::atomic<double> mSamplesPerBeat{0.0};
  SeqLock<BeatGrid> mBeatGrid;
  KelvorMods mMods;
  ModHistory mHistory;
  int mEditDepth = 0;
  uint64_t mEditMergeKey = 0;
  std::vector<ModPoints> mEditBefore;  // the plug-in's list when the open gesture began
  KelvorControl* mEditorView = nullptr;
  ControlPanel* mControlPanel = nullptr;
};

}  // namespace dovemarch
