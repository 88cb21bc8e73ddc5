#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "editor/ControlPanelConstants.h"
#include "editor/RideKnobs.h"
#include "graphics/IControl.h"
#include "plugin/ModPoints.h"

namespace dovemarch {

class IGContext;
class Kelvor;
class KelvorControl;

// The strip of small controls below the overview, drawn with lines, circles, points and text: the
// selected mod's knobs (speed, knee, mix; the ride's boost, cut and floor) and switches (mute,
// bypass), selection arrows, mod copy and
// delete, the loop's fit and copy, the follow toggle, the colour-map name and the reset countdown. One
// control with many hit rectangles; every change goes to the main view or the plug-in.
//
// Main (editor) thread only, Reset included: the plug-in brings changes of "reset" onto the main
// thread before calling it. Owned by the graphics context; view and plugin may be null.
class ControlPanel : public IControl {
public:
  // Wall-clock time in whole seconds; replaceable so tests can step the countdown.
  using Clock = std::function<int64_t()>;

  ControlPanel(Kelvor* plugin, const IRECT& bounds);
  ~ControlPanel() override;

  void SetControl(KelvorControl* control) { view = control; }
  void SetClock(Clock clock);

  void SetHostFollow(bool on);
  void SetLoopDetect(bool on);
  void SetSelectedModParams(bool bypass, bool mute, double speed, double knee, double mix);
  // The selected mod's ride options; the view sends them with every SetSelectedModParams.
  void SetSelectedModRide(const RideOptions& options);
  void DeselectMod();
  // "copy" blinks (a key copied the selected mod) or stops blinking (the mark is gone).
  void ArmCopy();
  void DisarmCopy();
  void Reset(bool on);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
  void Draw(IGContext& g) override;

  void DetachPlugin() { plugin = nullptr; }

  // State, for tests and tools.
  bool HostFollow() const { return hostFollow; }
  bool LoopDetected() const { return loopDetected; }
  bool ResetPending() const { return resetPending; }
  bool ModSelected() const { return modSelected; }
  bool Bypass() const { return bypass; }
  bool Mute() const { return mute; }
  bool CopyArmed() const { return copyArmed; }
  double Speed() const { return speed; }
  double Knee() const { return knee; }
  double Mix() const { return mix; }
  const RideOptions& Ride() const { return ride; }
  int BlinkCounter() const { return blinkCounter; }
  int PressedItem() const { return pressedItem; }

private:
  void SendModParams();
  void SendModRide();
  // A press-to-release gesture (or one wheel notch, one double click) is one step of the plug-in's
  // edit history.
  void BeginGesture(uint64_t mergeKey = 0);
  void EndGesture();
  // Wheel notches in a row on one knob of one mod merge into one step: the knob and the mod's
  // control position make the key.
  uint64_t WheelMergeKey(int item) const;
  double* KnobValue(int item);
  // The knob item under (x, y) when a mod is selected, else ItemNone.
  int KnobAt(float x, float y) const;
  // Moves a knob by delta (in 0..1 knob units) and sends the mod's new options.
  void TurnKnob(int item, double delta);
  void ReadSelectedRide();
  void DrawKnobItem(IGContext& g, int item, const IRECT& r, const char* label, const IColor& base);
  std::string KnobText(int item) const;
  void DrawModSection(IGContext& g);
  void DrawCountdown(IGContext& g, int64_t elapsed);
  void DrawLoopAndFollow(IGContext& g);
  IColor ItemColor(int item, const IColor& base) const;

  Kelvor* plugin;
  KelvorControl* view = nullptr;
  bool hostFollow = true;
  bool loopDetected = false;
  IText labelText;
  bool resetPending = false;
  bool modSelected = false;
  bool bypass = false;
  bool mute = false;
  bool copyArmed = false;
  double speed = 0.5;
  double knee = 1.0;
  double mix = 0.5;
  RideOptions ride = RideOptions::Defaults();
  int blinkCounter = 0;
  int64_t resetStartTime = 0;
  int pressedItem = panel::ItemNone;
  bool gestureOpen = false;
  Clock clock;
};

// The panel's knob: a circle of radius 5 at (x, y) with a pointer sweeping 270 degrees clockwise from
// the lower left (v = 0) to the lower right (v = 1).
void DrawKnob(IGContext& g, const IColor& c, float x, float y, double v);
// A one-unit box with rounded corners.
void DrawRadiusedBox(IGContext& g, const IColor& c, const IRECT& r);
// COLOR_GRAY when not active, COLOR_RED when active and pressed, else COLOR_WHITE.
IColor ActionColor(bool active, bool pressed);

}  // namespace dovemarch
