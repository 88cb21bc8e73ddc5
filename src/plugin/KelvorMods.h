#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "plugin/BeatGrid.h"
#include "plugin/ModListHandover.h"
#include "plugin/ModPoints.h"
#include "plugin/RideKernels.h"

namespace dovemarch {

class IByteChunk;
class IGContext;
class KelvorSampleWindow;
struct IMouseMod;
struct IRECT;

// The ordered list of mods (sorted by start position) with the running state that applies them to
// audio. Each plug-in instance has two: the plug-in's, processed on the audio thread, and the
// editor's, edited by the user on the main thread. The lists own their records and are only ever
// replaced whole (CopyTo, Clear, state load) on the main thread; every change is published to the
// audio thread through a wait-free handover, so `Process` never takes a lock and never allocates.
class KelvorMods {
public:
  KelvorMods();
  ~KelvorMods();
  KelvorMods(const KelvorMods&) = delete;
  KelvorMods& operator=(const KelvorMods&) = delete;

  // --- list access (main thread) -------------------------------------------------------------
  int Count() const { return static_cast<int>(modList.size()); }
  const ModPoints& ModAt(int index) const { return modList[static_cast<size_t>(index)]; }
  const std::vector<ModPoints>& Records() const { return modList; }
  // Appends a copy at the end, as the state reader does; the caller keeps the list sorted.
  void AppendMod(const ModPoints& mod);
  // Replaces the whole list (an undo or redo step), under the list's mutex, and publishes it.
  void Replace(const std::vector<ModPoints>& records);
  // Forgets the mod marked for pasting.
  void CancelCopy() { copiedMod = -1; }
  int CopiedMod() const { return copiedMod; }
  // Guards whole-list replacement (CopyTo, Clear, state load); never taken by the audio thread.
  std::recursive_mutex& ModMutex() { return modMutex; }

  // --- editing operations (main thread) ------------------------------------------------------
  // Marks the selected mod for the next press to paste. The mark follows its record through edits;
  // deleting that record or replacing the list (CopyTo into this list, Clear) removes it.
  bool CopySelectedMod();
  bool DeleteSelectedMod();
  void DeselectMod();
  // Selects the mod at index alone; nothing for an index outside the list.
  void SelectOnly(int index);
  void SelectPrevMod();
  void SelectNextMod();
  bool GetSelectedModParams(int& position, bool& bypass, bool& mute, double& speed, double& knee,
                            double& mix) const;
  bool SetSelectedModParams(bool bypass, bool mute, double speed, double knee, double mix);
  bool GetSelectedModRide(RideOptions& options) const;
  bool SetSelectedModRide(const RideOptions& options);
  // Copies the mods inside [regionStart, regionEnd) into the next repetition of that stretch that no
  // mod overlaps, even partly. False, with nothing copied, for an empty or reversed stretch or when
  // the copies would leave the 32-bit timeline.
  bool CopyRegion(int regionStart, int regionEnd);
  void CopyTo(KelvorMods& destination);
  void Clear();

  // --- pointer interaction (main thread, KelvorModsEditing.cpp) ------------------------------
  bool OnMouseOver(int x, int y, const IMouseMod& modifiers);
  // With an active snap the new mod's start and end lie on the grid's nearest lines.
  bool AddMod(const KelvorSampleWindow& window, int x, int y, const TimeSnap& snap = {});
  bool OnMouseDown(const KelvorSampleWindow& window, int x, int y, const IMouseMod& modifiers,
                   bool pressedBelowCentre, const TimeSnap& snap = {});
  // timeMove, when given, replaces the pointer's horizontal motion (a snapped drag); bounds apply as
  // to any motion, and the C modifier still holds the time.
  bool OnMouseDrag(const KelvorSampleWindow& window, int x, int y, int dx, int dy, const IMouseMod& modifiers,
                   std::optional<int64_t> timeMove = std::nullopt);
  // The position of the first hot point (start, control, end of the first hot mod); false when none.
  bool FirstHotPosition(int& position) const;
  bool DragLower() const { return dragLower; }
  // Pastes a copy of source, selected, in the first gap at or after the sample under x that is long
  // enough, as a press with a marked copy does; false when it would leave the timeline.
  bool PasteAt(const KelvorSampleWindow& window, int x, const ModPoints& source, const TimeSnap& snap = {});

  // --- drawing (main thread, KelvorModsDrawing.cpp) ----------------------------------------------
  // Also refreshes the editor-only fields (visibility, pixel positions, shown flags) hover tests use.
  void Draw(IGContext& g, const KelvorSampleWindow& mainWindow, const KelvorSampleWindow& overviewWindow);
  static void DrawConnectingLines(IGContext& g, const IRECT& rect, bool selected, int x0, int x1, int x2, int y0,
                                  int y1, int y2);
  static void DrawMirrorLines(IGContext& g, const IRECT& rect, const ModPoints& mod);
  // Clips the segment in place to the half-open rectangle; false when nothing of it is inside.
  static bool ClipLine(int& x1, int& y1, int& x2, int& y2, int left, int top, int right, int bottom);

  // --- state records ------------------------------------------------------------------------
  // Appends N (32-bit little-endian) and the N 128-byte records. Main thread, no lock: the main
  // thread is the only one that changes lists.
  bool SerializeState(IByteChunk& chunk) const;
  void SerializeState(std::vector<uint8_t>& out) const;
  // Reads N and N records from bytes[position …] and appends them (with `selected` cleared); a
  // record cut short is appended as a default record. Returns the position after the last record,
  // or -1.
  int UnserializeState(const IByteChunk& chunk, int position);
  int UnserializeState(const uint8_t* bytes, int size, int position);

  // --- audio processing (audio thread, except Reset) -----------------------------------------
  // Main thread while processing is stopped (activation).
  void Reset(double newSampleRate);
  void Process(double* left, double* right, int position, int count);
  void ProcessMod(double* left, double* right, int64_t from, int64_t to, const ModPoints& mod);
  // True when Process would play a mod (not bypassed) in [from, to) of the list the audio plays.
  bool Rides(int64_t from, int64_t to);
  void UpdateEnv(double leftSample, double rightSample);
  // The ramp back to unity gain, and the mute level's ramp back up.
  void Release(double* left, double* right, int count);
  // Which build of the vector passes runs (main thread while processing is stopped; for tests).
  void UseKernels(const RideKernels& k) { kernels = &k; }
  const RideKernels& Kernels() const { return *kernels; }

  static constexpr int kRideKeySize = 19;

  double SampleRate() const { return sampleRate; }
  double Envelope() const { return envelope; }
  double CurrentGain() const { return currentGain; }
  double AttackCoef() const { return attackCoef; }
  double ReleaseCoef() const { return releaseCoef; }
  int ActiveMod() const { return activeMod; }
  // Mute fades move a level between 0 (silence) and MuteRamp() (open) one step per sample.
  int MuteLevel() const { return muteLevel; }
  int MuteRamp() const { return muteRamp; }

private:
  int SelectedIndex() const;
  // Samples of a muted mod ending at `end`: silence, faded in and out by the mute level.
  void Mute(double* left, double* right, int64_t from, int64_t count, int64_t end, bool silenceGoesOn);
  void RaiseMute(double* left, double* right, int64_t count);
  RideSegment Segment(const ModPoints& mod);
  // Restores start order after an edit (stable, so equal starts keep their order); the copied mod's
  // index follows its record.
  void KeepSorted();
  void Publish();  // hands the current list to the audio side
  bool Paste(const KelvorSampleWindow& window, int x, const TimeSnap& snap);
  bool PasteCopy(const ModPoints& source, int64_t sample);

  bool dragLower = false;

  int activeMod = -1;
  int copiedMod = -1;
  double sampleRate;
  double envelope = 1.0;
  double currentGain = 1.0;
  double attackCoef = 0.0;
  double releaseCoef = 0.0;
  double coefSpeed = 0.0;  // the speed the coefficients were computed for; NaN after Reset
  int muteRamp = 1;
  int muteLevel = 1;
  const RideKernels* kernels;
  // The ride options of the last segment processed, as gains (audio thread).
  std::array<uint8_t, kRideKeySize> rideKey{};
  double rideCutGain = 0.0;
  double rideBoostGain = RideOptions::kInf;
  double rideFloorLevel = 0.0;
  std::vector<ModPoints> modList;
  std::recursive_mutex modMutex;
  ModListHandover handover;
};

}  // namespace dovemarch
