/*
 * Draws the editor's control strip and handles pointer input on it: mod stepping, six knobs,
 * copy/mute/bypass/delete, loop fit/copy, a host-follow toggle, colour-map cycling and a reset
 * countdown. It keeps local copies of the selected mod's values, changes them on input and pushes
 * them to the view through SendModParams or SendModRide. The view and plug-in push state back
 * through the Set* calls. Pointer edits sit between BeginGesture and EndGesture, which bracket the
 * plug-in's BeginModEdit and EndModEdit. Each change marks the control dirty, and the countdown
 * and copy blink keep re-marking it every frame.
 */
#include "editor/ControlPanel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "editor/KelvorControl.h"
#include "graphics/IGContext.h"
#include "plugin/Kelvor.h"

namespace dovemarch {

using namespace panel;

namespace {

// This is the parameter index whose display text DrawLoopAndFollow shows as the colour-map name.
constexpr int kColorMapParam = 2;

// Whole seconds of a monotonic clock: a wall-clock step (NTP, DST) must neither skip nor stall the
// countdown.
int64_t MonotonicSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// The three ride items go through the RideOptions helpers; speed, knee and mix are plain doubles
// reached through KnobValue.
bool IsRideItem(int item) { return item == ItemBoost || item == ItemCut || item == ItemFloor; }

// Any item other than boost or cut maps to Floor, so callers test IsRideItem first.
RideKnob RideKnobOf(int item) {
  return item == ItemBoost ? RideKnob::Boost : (item == ItemCut ? RideKnob::Cut : RideKnob::Floor);
}

}  // namespace

// With no mod selected every item is gray, even when pressed; otherwise it is red while pressed or
// toggled on, and white otherwise.
IColor ActionColor(bool active, bool pressed) {
  if (!active) return COLOR_GRAY;
  return pressed ? COLOR_RED : COLOR_WHITE;
}

// v from 0 to 1 sweeps the pointer through 1.5π (270°). v=0 gives a≈-0.281π and an offset of
// (sin,cos)≈(-0.77,0.63). v=0.5 gives ≈(0.10,-0.995), almost straight along -y. v=1 gives
// ≈(0.63,0.77), the mirror of v=0.
void DrawKnob(IGContext& g, const IColor& c, float x, float y, double v) {
  g.DrawCircle(c, x, y, kKnobRadius);
  const double a = (v + 0.1875) * -1.5 * std::numbers::pi;
  g.DrawLine(c, x, y, x + kKnobRadius * static_cast<float>(std::sin(a)), y + kKnobRadius * static_cast<float>(std::cos(a)));
}

// Draws an outline whose edges stop 2 px short of each corner, then fills the corner pixels with
// darkened copies of c at 3/4 and 7/8. For white (255), integer division gives 191 and 223; alpha
// is always 255.
void DrawRadiusedBox(IGContext& g, const IColor& c, const IRECT& r) {
  const IColor c1(255, 3 * c.R / 4, 3 * c.G / 4, 3 * c.B / 4);
  const IColor c2(255, 7 * c.R / 8, 7 * c.G / 8, 7 * c.B / 8);
  g.DrawHorizontalLine(c, r.T, r.L + 2.f, r.R - 2.f);
  g.DrawHorizontalLine(c, r.B, r.L + 2.f, r.R - 2.f);
  g.DrawVerticalLine(c, r.L, r.T + 2.f, r.B - 2.f);
  g.DrawVerticalLine(c, r.R, r.T + 2.f, r.B - 2.f);
  // Top-right, bottom-left, top-left, bottom-right.
  g.DrawPoint(c1, r.R - 1.f, r.T);
  g.DrawPoint(c1, r.R, r.T + 1.f);
  g.DrawPoint(c2, r.R - 1.f, r.T + 1.f);
  g.DrawPoint(c1, r.L + 1.f, r.B);
  g.DrawPoint(c1, r.L, r.B - 1.f);
  g.DrawPoint(c2, r.L + 1.f, r.B - 1.f);
  g.DrawPoint(c1, r.L + 1.f, r.T);
  g.DrawPoint(c1, r.L, r.T + 1.f);
  g.DrawPoint(c2, r.L + 1.f, r.T + 1.f);
  g.DrawPoint(c1, r.R - 1.f, r.B);
  g.DrawPoint(c1, r.R, r.B - 1.f);
  g.DrawPoint(c2, r.R - 1.f, r.B - 1.f);
}

// Starts on the monotonic clock; SetClock can replace it, for example with a controllable time
// source.
ControlPanel::ControlPanel(Kelvor* plugin_, const IRECT& bounds)
    : IControl(bounds, -1, nullptr),
      plugin(plugin_),
      labelText(11.f, COLOR_WHITE, "Roboto-Regular", ETextAlign::Center, ETextVAlign::Middle, 0.f),
      clock(MonotonicSeconds) {}

// An edit opened by a press is still closed if the panel is destroyed before the release arrives.
ControlPanel::~ControlPanel() { EndGesture(); }

// An empty Clock falls back to MonotonicSeconds, so the clock() calls in Reset and Draw always
// have a target.
void ControlPanel::SetClock(Clock c) { clock = c ? std::move(c) : Clock(MonotonicSeconds); }

// ---------------------------------------------------------------------------------------------
// Calls from the view and the plug-in

void ControlPanel::SetHostFollow(bool on) {
  // Returns early on an unchanged value so that repeated pushes from the view cause no redraw;
  // SetLoopDetect does the same.
  if (on == hostFollow) return;
  hostFollow = on;
  SetDirty(false);
}

void ControlPanel::SetLoopDetect(bool on) {
  if (on == loopDetected) return;
  loopDetected = on;
  SetDirty(false);
}

// A newly pushed selection clears any pending copy mark and takes over all five values at once.
void ControlPanel::SetSelectedModParams(bool bypass_, bool mute_, double speed_, double knee_, double mix_) {
  copyArmed = false;
  modSelected = true;
  bypass = bypass_;
  mute = mute_;
  speed = speed_;
  knee = knee_;
  mix = mix_;
  SetDirty(false);
}

// Only stores the options; modSelected and copyArmed stay as they are.
void ControlPanel::SetSelectedModRide(const RideOptions& options) {
  ride = options;
  SetDirty(false);
}

void ControlPanel::DeselectMod() {
  modSelected = false;
  SetDirty(false);
}

void ControlPanel::ArmCopy() {
  copyArmed = true;
  SetDirty(false);
}

void ControlPanel::DisarmCopy() {
  if (!copyArmed) return;
  copyArmed = false;
  SetDirty(false);
}

// Switching on stamps resetStartTime from the injected clock, which Draw measures against.
// Switching off before the end stops the countdown without clearing any data.
void ControlPanel::Reset(bool on) {
  if (on == resetPending) return;
  resetPending = on;
  if (on) resetStartTime = clock();
  SetDirty(false);
}

// ---------------------------------------------------------------------------------------------
// Pointer

void ControlPanel::BeginGesture(uint64_t mergeKey) {
  // Closes any earlier gesture first so that BeginModEdit calls never nest; without a plug-in no
  // gesture opens, and EndGesture then does nothing.
  EndGesture();
  if (!plugin) return;
  plugin->BeginModEdit(mergeKey);
  gestureOpen = true;
}

void ControlPanel::EndGesture() {
  if (!gestureOpen) return;
  gestureOpen = false;
  if (plugin) plugin->EndModEdit();
}

// Puts the item in the high 32 bits and the selected mod's position in the low 32: item 5 on the
// mod at position 3 gives 0x0000000500000003. Repeated wheel turns on one knob of one mod
// therefore pass BeginModEdit the same key, and 0 is returned when nothing is selected.
uint64_t ControlPanel::WheelMergeKey(int item) const {
  int position = 0;
  bool b = false, m = false;
  double s = 0.0, k = 0.0, x = 0.0;
  if (!view || !view->Mods().GetSelectedModParams(position, b, m, s, k, x)) return 0;
  return (static_cast<uint64_t>(item) << 32) | static_cast<uint32_t>(position);
}

void ControlPanel::SendModParams() {
  if (view) view->SetSelectedModParams(bypass, mute, speed, knee, mix);
}

// The record keeps the options as 32-bit floats: reading them back keeps the knobs on what the mod
// holds, so the next step starts from the stored value.
void ControlPanel::SendModRide() {
  // If the view refuses the options, ride keeps the local value.
  if (view && view->SetSelectedModRide(ride)) view->GetSelectedModRide(ride);
}

// Runs after prev/next so that the ride knobs show the newly selected mod; when the selection
// failed the old ride values stay but are not drawn as active.
void ControlPanel::ReadSelectedRide() {
  if (modSelected && view) view->GetSelectedModRide(ride);
}

// Returns ItemNone when no mod is selected, so knobs cannot be hit while they are gray; the first
// rectangle containing the point wins, in table order.
int ControlPanel::KnobAt(float x, float y) const {
  if (!modSelected) return ItemNone;
  const struct {
    const IRECT& r;
    int item;
  } knobs[] = {{SPEED_R, ItemSpeed}, {MIX_R, ItemMix},  {KNEE_R, ItemKnee},
               {BOOST_R, ItemBoost}, {CUT_R, ItemCut}, {FLOOR_R, ItemFloor}};
  for (const auto& k : knobs)
    if (k.r.Contains(x, y)) return k.item;
  return ItemNone;
}

// Ride knobs move through RideKnobPosition and SetRideKnob. Envelope knobs are clamped to [0,1],
// so mix 0.95 + 0.1 becomes 1.0. Any other item returns without a redraw, so a drag that began on
// a button does nothing.
void ControlPanel::TurnKnob(int item, double delta) {
  if (IsRideItem(item)) {
    const RideKnob knob = RideKnobOf(item);
    SetRideKnob(ride, knob, RideKnobPosition(ride, knob) + delta);
    SendModRide();
  } else if (double* value = KnobValue(item)) {
    *value = Clamp01(*value + delta);
    SendModParams();
  } else {
    return;
  }
  SetDirty(false);
}

// Returns a pointer into the panel's own fields so TurnKnob can edit in place; it is null for ride
// and non-knob items.
double* ControlPanel::KnobValue(int item) {
  switch (item) {
    case ItemSpeed:
      return &speed;
    case ItemKnee:
      return &knee;
    case ItemMix:
      return &mix;
    default:
      return nullptr;
  }
}

// Every press opens a gesture that OnMouseUp closes, so the press and its drag form one edit. Hit
// tests run in order: the loop strip (only while a loop is shown), follow, colour map, prev, next,
// then mod items only when a mod is selected.
void ControlPanel::OnMouseDown(float x, float y, const IMouseMod&) {
  BeginGesture();
  pressedItem = ItemNone;
  if (loopDetected && LOOP_R.Contains(x, y)) {
    // The loop strip splits at LOOP_COPY_X. The right part copies the loop's mods; the left part
    // fits the window to the loop and hides the notice at once.
    if (x > static_cast<float>(LOOP_COPY_X)) {
      pressedItem = ItemLoopCopy;
      if (view) view->CopyLoopMods();
    } else {
      pressedItem = ItemFit;
      if (view) view->FitWindowToLoop();
      loopDetected = false;
    }
  } else if (FOLLOW_HOST_R.Contains(x, y)) {
    pressedItem = ItemFollow;
    hostFollow = !hostFollow;
    if (view) view->FollowHost(hostFollow);
  } else if (COLORMAP_R.Contains(x, y)) {
    pressedItem = ItemColorMap;
    if (plugin) plugin->CycleColorMap();
  } else if (PREV_R.Contains(x, y)) {
    pressedItem = ItemPrev;
    // The view's answer decides modSelected and fills the five values through references; a failed
    // step leaves the panel deselected.
    modSelected = view && view->SelectPrevMod(bypass, mute, speed, knee, mix);
    ReadSelectedRide();
  } else if (NEXT_R.Contains(x, y)) {
    pressedItem = ItemNext;
    modSelected = view && view->SelectNextMod(bypass, mute, speed, knee, mix);
    ReadSelectedRide();
  } else if (modSelected) {
    // A press on a knob only records it; the value changes in OnMouseDrag.
    if (const int knob = KnobAt(x, y); knob != ItemNone) {
      pressedItem = knob;
    } else if (COPY_R.Contains(x, y)) {
      pressedItem = ItemModCopy;
      // Arming starts the blink in DrawModSection, which lasts until Draw finds no copied mod
      // left.
      copyArmed = true;
      if (view) view->CopySelectedMod();
    } else if (MUTE_R.Contains(x, y)) {
      pressedItem = ItemMute;
      mute = !mute;
      SendModParams();
    } else if (BYPASS_R.Contains(x, y)) {
      pressedItem = ItemBypass;
      bypass = !bypass;
      SendModParams();
    } else if (DELETE_R.Contains(x, y)) {
      pressedItem = ItemDelete;
      if (view) view->DeleteSelectedMod();
      modSelected = false;
    }
  }
  SetDirty(false);
}

// The release closes the gesture and clears the pressed highlight, whatever the pointer ended on.
void ControlPanel::OnMouseUp(float, float, const IMouseMod&) {
  EndGesture();
  pressedItem = ItemNone;
  SetDirty(false);
}

// Dragging up (negative dY) raises the value, and Ctrl or Shift switch to the finer step. A
// non-finite dY is dropped so it cannot reach the stored values.
void ControlPanel::OnMouseDrag(float, float, float, float dY, const IMouseMod& mod) {
  if (!modSelected || !std::isfinite(dY)) return;
  const double step = (mod.C || mod.S) ? kKnobFineStep : kKnobDragStep;
  TurnKnob(pressedItem, -step * dY);
}

// Over the arrows, d ≥ 0 selects the next mod and a negative d the previous, so zero counts as
// next. Over a knob, each wheel event is its own gesture keyed by WheelMergeKey. The colour-map
// test runs after these branches and independently of them.
void ControlPanel::OnMouseWheel(float x, float y, const IMouseMod&, float d) {
  if (!std::isfinite(d)) return;
  if (PREV_R.Contains(x, y) || NEXT_R.Contains(x, y)) {
    if (d >= 0.f) {
      modSelected = view && view->SelectNextMod(bypass, mute, speed, knee, mix);
    } else {
      modSelected = view && view->SelectPrevMod(bypass, mute, speed, knee, mix);
    }
    ReadSelectedRide();
    SetDirty(false);
  } else if (const int knob = KnobAt(x, y); knob != ItemNone) {
    BeginGesture(WheelMergeKey(knob));
    TurnKnob(knob, kKnobWheelStep * d);
    EndGesture();
  }
  if (COLORMAP_R.Contains(x, y)) {
    if (plugin) plugin->CycleColorMap();
    SetDirty(false);
  }
}

// Envelope knobs return to their defaults and go out through SendModParams; ride knobs reset
// through ResetRideKnob and go out through SendModRide. Anything else is ignored, with no redraw.
void ControlPanel::OnMouseDblClick(float x, float y, const IMouseMod&) {
  const int knob = KnobAt(x, y);
  switch (knob) {
    case ItemSpeed:
      speed = kDefaultSpeed;
      break;
    case ItemMix:
      mix = kDefaultMix;
      break;
    case ItemKnee:
      knee = kDefaultKnee;
      break;
    case ItemBoost:
    case ItemCut:
    case ItemFloor:
      ResetRideKnob(ride, RideKnobOf(knob));
      SendModRide();
      SetDirty(false);
      return;
    default:
      return;
  }
  SendModParams();
  SetDirty(false);
}

// ---------------------------------------------------------------------------------------------
// Drawing

IColor ControlPanel::ItemColor(int item, const IColor&) const {
  // Mute and bypass also show as pressed while they are on, not only while they are held.
  bool pressed = pressedItem == item;
  if (item == ItemMute) pressed = pressed || mute;
  if (item == ItemBypass) pressed = pressed || bypass;
  return ActionColor(modSelected, pressed);
}

void ControlPanel::Draw(IGContext& g) {
  // The mark can go without a placed copy (its mod deleted, the list replaced, a paste with nothing
  // left to copy): "copy" then stops blinking.
  if (copyArmed && (!view || view->Mods().CopiedMod() < 0)) copyArmed = false;
  if (resetPending) {
    // labelText is shared and changed by every drawing routine, so each one sets colour and
    // alignment before drawing.
    labelText.mFGColor = COLOR_WHITE;
    labelText.mAlign = ETextAlign::Center;
    // elapsed is in whole seconds. At kResetSeconds or later, ClearData runs once and resetPending
    // drops; a negative value (clock behind the stamp) is drawn as 0.
    const int64_t elapsed = clock() - resetStartTime;
    if (elapsed >= kResetSeconds) {
      resetPending = false;
      if (view) view->ClearData();
      SetDirty(false);  // the mod section returns on the next frame
    } else {
      DrawCountdown(g, std::max<int64_t>(elapsed, 0));
      SetDirty(false);  // keep redrawing until the countdown ends
    }
  } else {
    DrawModSection(g);
  }
  DrawLoopAndFollow(g);
}

// Draws the digits kResetSeconds down to 1, 16 px apart, starting 48 px in, and a box 44 +
// 16·elapsed px in that frames the current digit. With elapsed 1, the digit at k=1 is drawn from
// L+64, inside the box from L+60 to L+71.
void ControlPanel::DrawCountdown(IGContext& g, int64_t elapsed) {
  const IRECT& r = RESET_R;
  g.FillRect(COLOR_BLACK, r);
  char digit[8];
  for (int k = 0; k < kResetSeconds; ++k) {
    std::snprintf(digit, sizeof digit, "%d", kResetSeconds - k);
    const float x = r.L + 48.f + 16.f * static_cast<float>(k);
    g.DrawText(labelText, digit, IRECT(x, r.T + 1.f, x + 5.f, r.T + 20.f));
  }
  const float bx = r.L + 44.f + 16.f * static_cast<float>(elapsed);
  DrawRadiusedBox(g, COLOR_WHITE, IRECT(bx, r.T, bx + 11.f, r.T + 14.f));
  g.DrawText(labelText, "all data will be deleted!", IRECT(r.L, r.B - 15.f, r.R, r.B));
}

void ControlPanel::DrawModSection(IGContext& g) {
  // Everything in the mod section is drawn gray when no mod is selected.
  const IColor base = modSelected ? COLOR_WHITE : COLOR_GRAY;

  {
    const IRECT& r = PREV_R;
    const IColor c = ItemColor(ItemPrev, base);
    // The prev arrow runs two lines from the left midpoint to the right corners and closes with a
    // bar on the right; the next arrow mirrors it.
    const float m = (r.T + r.B) / 2.f;
    g.DrawLine(c, r.L, m, r.R, r.T);
    g.DrawLine(c, r.L, m, r.R, r.B);
    g.DrawVerticalLine(c, r.R, r.T, r.B);
  }
  {
    const IRECT& r = NEXT_R;
    const IColor c = ItemColor(ItemNext, base);
    const float m = (r.T + r.B) / 2.f;
    g.DrawLine(c, r.L, r.T, r.R, m);
    g.DrawLine(c, r.L, r.B, r.R, m);
    g.DrawVerticalLine(c, r.L, r.T, r.B);
  }
  DrawKnobItem(g, ItemSpeed, SPEED_R, "follow", base);
  DrawKnobItem(g, ItemMix, MIX_R, "blend", base);
  DrawKnobItem(g, ItemKnee, KNEE_R, "clip", base);
  DrawKnobItem(g, ItemBoost, BOOST_R, "boost", base);
  DrawKnobItem(g, ItemCut, CUT_R, "cut", base);
  DrawKnobItem(g, ItemFloor, FLOOR_R, "floor", base);

  // The ends of the envelope's knobs, either side of the knob.
  const IRECT& s = SPEED_R;
  const IRECT& k = KNEE_R;
  labelText.mFGColor = COLOR_GRAY;
  labelText.mAlign = ETextAlign::Right;
  g.DrawText(labelText, "slow", IRECT(s.L - 26.f, s.T, s.L - 2.f, s.B));
  g.DrawText(labelText, "hard", IRECT(k.L - 26.f, k.T, k.L - 2.f, k.B));
  labelText.mAlign = ETextAlign::Left;
  g.DrawText(labelText, "fast", IRECT(s.R + 2.f, s.T, s.R + 26.f, s.B));
  g.DrawText(labelText, "soft", IRECT(k.R + 2.f, k.T, k.R + 26.f, k.B));

  labelText.mAlign = ETextAlign::Center;
  if (copyArmed) {
    // blinkCounter cycles from 0 to kBlinkPeriod-1: the first kBlinkHalf frames are red and the
    // rest green. It moves once per drawn frame, so the blink rate follows the redraw rate.
    labelText.mFGColor = blinkCounter < kBlinkHalf ? COLOR_RED : COLOR_GREEN;
    blinkCounter = (blinkCounter + 1) % kBlinkPeriod;
    SetDirty(false);  // the next frame shows the next blink step
  } else {
    labelText.mFGColor = ItemColor(ItemModCopy, base);
  }
  g.DrawText(labelText, "copy", COPY_R);
  labelText.mFGColor = ItemColor(ItemMute, base);
  g.DrawText(labelText, "mute", MUTE_R);
  labelText.mFGColor = ItemColor(ItemBypass, base);
  g.DrawText(labelText, "bypass", BYPASS_R);
  labelText.mFGColor = ItemColor(ItemDelete, base);
  g.DrawText(labelText, "delete", DELETE_R);
}

// Ride items are formatted by RideKnobText; the others use two decimals, so 0.456 shows as "0.46".
// Any item that is neither speed nor knee reads mix.
std::string ControlPanel::KnobText(int item) const {
  if (IsRideItem(item)) return RideKnobText(ride, RideKnobOf(item));
  const double v = item == ItemSpeed ? speed : (item == ItemKnee ? knee : mix);
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

// A knob with its label above it; while the knob is held the label gives way to its value.
void ControlPanel::DrawKnobItem(IGContext& g, int item, const IRECT& r, const char* label, const IColor& base) {
  // Callers pass only the six knob items, for which either the ride helper or KnobValue gives a
  // position.
  const double position = IsRideItem(item) ? RideKnobPosition(ride, RideKnobOf(item)) : *KnobValue(item);
  DrawKnob(g, ItemColor(item, base), r.CenterX(), r.CenterY(), position);
  const bool held = modSelected && pressedItem == item;
  labelText.mAlign = ETextAlign::Center;
  labelText.mFGColor = held ? COLOR_RED : base;
  const std::string text = held ? KnobText(item) : label;
  g.DrawText(labelText, text.c_str(), IRECT(r.L - 22.f, r.T - 9.f, r.R + 22.f, r.T));
}

void ControlPanel::DrawLoopAndFollow(IGContext& g) {
  labelText.mFGColor = COLOR_GRAY;
  labelText.mAlign = ETextAlign::Left;
  IColor loopColor = COLOR_GRAY;
  if (loopDetected) {
    g.DrawText(labelText, "loop detected : ", LOOP_R);
    loopColor = (pressedItem == ItemFit || pressedItem == ItemLoopCopy) ? COLOR_RED : COLOR_WHITE;
  } else {
    g.DrawText(labelText, "no loop detected : ", LOOP_R);
  }
  labelText.mAlign = ETextAlign::Right;
  labelText.mFGColor = loopColor;
  // The right-aligned "fit | copy" shares LOOP_R with the left-aligned notice, and turns red while
  // either part is held.
  g.DrawText(labelText, "fit  | copy", LOOP_R);

  const IRECT& f = FOLLOW_HOST_R;
  // mid is cut to a whole pixel: L=100 and R=125 give 112.5, then 112. The current choice (Y on
  // the left, N on the right) is white, red while held, and the other is gray.
  const float mid = static_cast<float>(static_cast<int>((f.L + f.R) / 2.f));
  const IColor on = pressedItem == ItemFollow ? COLOR_RED : COLOR_WHITE;
  labelText.mFGColor = hostFollow ? on : COLOR_GRAY;
  g.DrawText(labelText, "Y", IRECT(f.L, f.T, mid, f.B));
  labelText.mFGColor = hostFollow ? COLOR_GRAY : on;
  g.DrawText(labelText, "N ", IRECT(mid, f.T, f.R, f.B));

  if (plugin) {
    // The name shown is the parameter's display text; nothing is drawn if the plug-in has no such
    // parameter.
    if (const IParam* p = plugin->GetParam(kColorMapParam)) {
      std::string name;
      p->GetDisplay(name);
      labelText.mAlign = ETextAlign::Center;
      labelText.mFGColor = pressedItem == ItemColorMap ? COLOR_RED : COLOR_WHITE;
      g.DrawText(labelText, name.c_str(), COLORMAP_R);
    }
  }
}

}  // namespace dovemarch
