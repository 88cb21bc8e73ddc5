/*
 * Implements the base control's default behaviour: a list of (parameter index, normalized value)
 * pairs, the route a changed value takes to the delegate and to peer controls, geometry changes,
 * and time-based animation. SetValue only stores a value. SetDirty clamps it to [0,1] and marks
 * the control dirty. When triggerAction is true, SetDirty also sends each linked value to the
 * delegate, asks the graphics context to update peers, and then runs the action function. For
 * animation, SetAnimation records a start time, Animate runs the function once per call, and
 * OnEndAnimation clears it. IsDirty stays true for as long as an animation function is set.
 */
#include "graphics/IControl.h"

#include "framework/IParam.h"
#include "graphics/IGContext.h"
#include "graphics/IGEditorDelegate.h"
#include "graphics/IPopupMenu.h"

#include <algorithm>
#include <chrono>

namespace dovemarch {

namespace {

// Reads the steady clock in milliseconds, so animation progress does not jump when the wall clock
// is changed.
double NowMs()
{
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double Clamp01(double v)
{
  // Any comparison with NaN is false, so NaN falls here. Examples: -0.2 gives 0, 1.5 gives 1, 0.4
  // is returned unchanged.
  if (!(v >= 0.0)) // NaN lands on 0
    return 0.0;
  return v > 1.0 ? 1.0 : v;
}

} // namespace

// Runs on each Animate call and ends the animation on the first call after progress passes 1. With
// a 100 ms duration, that is the first frame more than 100 ms after the start.
void DefaultAnimationFunc(IControl* control)
{
  if (control->GetAnimationProgress() > 1.0)
    control->OnEndAnimation();
}

void DefaultClickActionFunc(IControl* control)
{
  // Starts DefaultAnimationFunc with DEFAULT_ANIMATION_DURATION (100 ms) as the duration.
  control->SetAnimation(DefaultAnimationFunc, DEFAULT_ANIMATION_DURATION);
}

void EmptyClickActionFunc(IControl*) {}

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction actionFunc)
  : mRECT(bounds), mTargetRECT(bounds), mActionFunc(std::move(actionFunc))
{
  // Single-value form. A paramIdx of -1 leaves the value unlinked, and every value starts at 0.
  mVals.push_back(ParamTuple{paramIdx, 0.0});
}

IControl::IControl(const IRECT& bounds, std::initializer_list<int> params, IActionFunction actionFunc)
  : mRECT(bounds), mTargetRECT(bounds), mActionFunc(std::move(actionFunc))
{
  // Adds one value slot per listed index, in list order. An empty list gives NVals() == 0:
  // GetValue then returns 0 and SetValue ignores every index.
  for (int p : params)
    mVals.push_back(ParamTuple{p, 0.0});
}

IControl::IControl(const IRECT& bounds, IActionFunction actionFunc)
  : mRECT(bounds), mTargetRECT(bounds), mActionFunc(std::move(actionFunc))
{
  // An action-only control still has one value slot, left unlinked.
  mVals.push_back(ParamTuple{-1, 0.0});
}

void IControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // Right-click asks for text entry on the value under the pointer. On multi-value controls the
  // default GetValIdxForPos returns -1, so PromptUserInput does nothing.
  if (mod.R)
    PromptUserInput(GetValIdxForPos(x, y));
}

void IControl::OnMouseUp(float, float, const IMouseMod&) {}
void IControl::OnMouseDrag(float, float, float, float, const IMouseMod&) {}

void IControl::OnMouseDblClick(float x, float y, const IMouseMod&)
{
  // When GetValIdxForPos returns -1 (multi-value default), SetValueToDefault resets every value.
  SetValueToDefault(GetValIdxForPos(x, y));
}

void IControl::OnMouseWheel(float, float, const IMouseMod&, float) {}
bool IControl::OnKeyDown(float, float, const IKeyPress&) { return false; }
bool IControl::OnKeyUp(float, float, const IKeyPress&) { return false; }

void IControl::OnMouseOver(float, float, const IMouseMod&)
{
  const bool was = mMouseIsOver;
  mMouseIsOver = true;
  // Redraws only on the transition into hover, so repeated move events do not keep re-marking the
  // control.
  if (!was)
    SetDirty(false);
}

void IControl::OnMouseOut()
{
  const bool was = mMouseIsOver;
  mMouseIsOver = false;
  // Redraws only when hover actually ends.
  if (was)
    SetDirty(false);
}

void IControl::OnTouchCancelled(float, float, const IMouseMod&) {}
void IControl::OnDrop(const char*) {}

void IControl::OnDropMultiple(const std::vector<const char*>& paths)
{
  // Only the first dropped path is forwarded; the others are ignored.
  if (!paths.empty())
    OnDrop(paths.front());
}

void IControl::OnMsgFromDelegate(int, int, const void*) {}
void IControl::OnMidi(const IMidiMsg&) {}

void IControl::OnGesture(const IGestureInfo& info)
{
  (void)info; // gestures are never produced on this platform
}

void IControl::AttachGestureRecognizer(int type, IGestureFunc func)
{
  // Keeps one handler per gesture type, so a later call replaces the earlier one. Any entry makes
  // GetWantsGestures true while no animation runs.
  mGestureFuncs[type] = std::move(func);
}

void IControl::CreateContextMenu(IPopupMenu&) {}

void IControl::OnPopupMenuSelection(IPopupMenu*, int) {}
void IControl::OnDeleteFromPopupMenu(IPopupMenu*, int) {}
void IControl::OnTextEntryCompletion(const char*, int) {}
void IControl::OnContextSelection(int) {}
void IControl::DrawPTHighlight(IGContext&) {}

void IControl::SetParamIdx(int paramIdx, int valIdx)
{
  // An out-of-range slot is ignored silently.
  if (valIdx < 0 || valIdx >= NVals())
    return;
  mVals[static_cast<size_t>(valIdx)].idx = paramIdx;
  SetDirty(false);
}

int IControl::GetValIdxForPos(float, float) const
{
  // The default hit-to-slot mapping resolves only single-value controls; others get -1, which
  // callers treat as "all" or "none".
  return NVals() == 1 ? 0 : -1;
}

int IControl::GetParamIdx(int valIdx) const
{
  if (valIdx < 0 || valIdx >= NVals())
    return -1;
  return mVals[static_cast<size_t>(valIdx)].idx;
}

double IControl::GetValue(int valIdx) const
{
  if (valIdx < 0 || valIdx >= NVals())
    return 0.0;
  return mVals[static_cast<size_t>(valIdx)].value;
}

void IControl::SetValue(double value, int valIdx)
{
  if (valIdx < 0 || valIdx >= NVals())
    return;
  mVals[static_cast<size_t>(valIdx)].value = value;
}

// Returns the first slot linked to paramIdx, or -1. Passing -1 therefore finds the first unlinked
// slot.
int IControl::LinkedToParam(int paramIdx) const
{
  for (int i = 0; i < NVals(); ++i)
    if (mVals[static_cast<size_t>(i)].idx == paramIdx)
      return i;
  return -1;
}

const IParam* IControl::GetParam(int valIdx) const
{
  const int p = GetParamIdx(valIdx);
  // Returns null for unlinked slots and for controls that have no delegate yet.
  if (p < 0 || !mDelegate)
    return nullptr;
  return mDelegate->GetParam(p);
}

void IControl::SetValueFromDelegate(double value, int valIdx)
{
  if (mGraphics && mGraphics->ControlIsCaptured(this))
    return; // the user holds this control; automation must not fight the drag
  // Exact equality skips redundant redraws when automation repeats a value.
  if (value == GetValue(valIdx))
    return;
  SetValue(value, valIdx);
  // Marks the control for redraw without sending, so a value that came from the delegate is not
  // echoed back to it.
  SetDirty(false);
}

void IControl::SetValueFromUserInput(double value, int valIdx)
{
  if (value == GetValue(valIdx))
    return;
  SetValue(value, valIdx);
  // Unlike the delegate path, this sends the value to the delegate, updates peers and runs the
  // action.
  SetDirty(true, valIdx);
}

void IControl::SetValueToDefault(int valIdx)
{
  // Single-value controls treat any index, including -1, as slot 0.
  if (NVals() == 1)
    valIdx = 0;
  auto toDefault = [this](int i) {
    // Resets a slot to its parameter's default: the real value is snapped and clamped, then
    // normalized and clamped to [0,1]. Unlinked slots keep their value.
    if (const IParam* p = GetParam(i))
      SetValue(Clamp01(p->NormalizedFromReal(p->SnapAndClamp(p->DefaultValue()))), i);
  };
  if (valIdx < 0)
  {
    for (int i = 0; i < NVals(); ++i)
      toDefault(i);
  }
  else
    toDefault(valIdx);
  // Sends only what was reset; -1 sends every slot.
  SetDirty(true, valIdx);
}

void IControl::SetDirty(bool triggerAction, int valIdx)
{
  // On single-value controls the index is forced to 0, so the out-of-range branch below never runs
  // for them.
  if (NVals() == 1)
    valIdx = 0;

  auto send = [this](int i) {
    // Unlinked slots are clamped and redrawn but never sent. The delegate hears the value before
    // peers are updated.
    const int p = GetParamIdx(i);
    if (p < 0)
      return;
    if (mDelegate)
      mDelegate->SendParameterValueFromUI(p, GetValue(i));
    if (mGraphics)
      mGraphics->UpdatePeers(this, i);
  };

  // An index of -1 or an out-of-range index means every slot.
  if (valIdx < 0 || valIdx >= NVals())
  {
    for (int i = 0; i < NVals(); ++i)
      SetValue(Clamp01(GetValue(i)), i);
    mDirty = true;
    // Without triggerAction, nothing leaves the control and the action function does not run.
    if (!triggerAction)
      return;
    for (int i = 0; i < NVals(); ++i)
      send(i);
  }
  else
  {
    SetValue(Clamp01(GetValue(valIdx)), valIdx);
    mDirty = true;
    if (!triggerAction)
      return;
    send(valIdx);
  }

  // Runs once per call, after every send, even when several slots were sent.
  if (mActionFunc)
    mActionFunc(this);
}

void IControl::AddDirtyRects(IRECTList& rects)
{
  // With 0.75 of padding, anti-aliased edges outside the rect are repainted too.
  rects.Add(mRECT.GetPadded(0.75f));
}

bool IControl::IsDirty()
{
  // An animated control counts as dirty on every frame until OnEndAnimation clears the function.
  if (mAnimationFunc)
    return true;
  return mDirty;
}

void IControl::SetPosition(float x, float y)
{
  // The origin is clamped to be non-negative. Example: SetPosition(-5, 10) on a rect whose
  // top-left is (20,20) moves it by dx=-20, dy=-10.
  x = std::max(x, 0.f);
  y = std::max(y, 0.f);
  const float dx = x - mRECT.L;
  const float dy = y - mRECT.T;
  mRECT = mRECT.GetTranslated(dx, dy);
  // The pointer may no longer be over the moved control, so hover state is dropped.
  mMouseIsOver = false;
  OnResize();
  // OnResize has already run at this point and saw the old target rect; the target is shifted by
  // the same offset only afterwards.
  mTargetRECT = mTargetRECT.GetTranslated(dx, dy);
}

void IControl::SetSize(float w, float h)
{
  w = std::max(w, 0.f);
  h = std::max(h, 0.f);
  // Keeps the top-left corner. The hit rect is reset to the drawing rect, which discards any
  // separate target area.
  mRECT = IRECT(mRECT.L, mRECT.T, mRECT.L + w, mRECT.T + h);
  mTargetRECT = mRECT;
  mMouseIsOver = false;
  OnResize();
}

void IControl::Hide(bool hide)
{
  mHide = hide;
  SetDirty(false);
}

void IControl::SetDisabled(bool disable)
{
  // Disabled controls draw at a quarter of their weight.
  mBlend.weight = disable ? 0.25f : 1.f;
  mDisabled = disable;
  SetDirty(false);
}

void IControl::SnapToMouse(float x, float y, int direction, const IRECT& bounds, int valIdx, double scalar,
                           double minClip, double maxClip)
{
  // Zero or negative extents would divide by zero below, so such calls are ignored.
  if (bounds.W() <= 0.f || bounds.H() <= 0.f)
    return;
  const float cx = std::clamp(x, bounds.L, bounds.R);
  const float cy = std::clamp(y, bounds.T, bounds.B);
  // Direction 0 measures upward from the bottom edge; any other direction measures rightward from
  // the left edge. Example: T=0, B=100, y=25 gives (100-25)/100 = 0.75.
  double v = direction == 0 ? (bounds.B - cy) / bounds.H() : (cx - bounds.L) / bounds.W();
  // The value is scaled first and then clipped. Example: 0.75 with scalar 2 and the default clip
  // range becomes 1.
  v = std::clamp(v * scalar, minClip, maxClip);
  auto apply = [&](int i) { SetValue(v, i); };
  if (valIdx < 0)
    for (int i = 0; i < NVals(); ++i)
      apply(i);
  else
    apply(valIdx);
  // Treated as user input: the value is sent and the action runs.
  SetDirty(true, valIdx);
}

void IControl::OnEndAnimation()
{
  // The function is cleared before SetDirty, so IsDirty falls back to mDirty and the end action
  // sees no running animation.
  mAnimationFunc = nullptr;
  SetDirty(false);
  if (mAnimationEndActionFunc)
    mAnimationEndActionFunc(this);
}

void IControl::PromptUserInput(int valIdx)
{
  // mDisablePrompt starts as true, so prompting only happens once DisablePrompt(false) has been
  // called.
  if (valIdx < 0 || mDisablePrompt)
    return;
  const IParam* p = GetParam(valIdx);
  if (!p || !mGraphics)
    return;
  // No in-place text entry exists on this platform; only the control is marked for redraw.
  SetDirty(false);
}

void IControl::StartAnimation(double durationMs)
{
  // Only restarts the clock; the animation function is left as it is.
  mAnimationStartMs = NowMs();
  mAnimationDurationMs = durationMs;
}

void IControl::SetAnimation(IAnimationFunction func, double durationMs)
{
  mAnimationFunc = std::move(func);
  StartAnimation(durationMs);
}

double IControl::GetAnimationProgress() const
{
  if (!mAnimationFunc)
    return 0.0;
  // A zero, negative or NaN duration reports progress just above 1, so DefaultAnimationFunc ends
  // the animation on its first call.
  if (!(mAnimationDurationMs > 0.0))
    return 1.0 + 1e-9; // a zero-length animation is over at once
  // Example: 50 ms into a 100 ms animation gives 0.5. The value keeps growing past 1 until the
  // function stops the animation.
  return (NowMs() - mAnimationStartMs) / mAnimationDurationMs;
}

void IControl::Animate()
{
  if (mAnimationFunc)
  {
    // Calls a copy, because the function may reach OnEndAnimation and reset mAnimationFunc while
    // it is still running.
    IAnimationFunction f = mAnimationFunc; // the function may clear itself
    f(this);
  }
}

} // namespace dovemarch
