/*
 * Implements the concrete editor controls: a vector knob, a bitmap switch, a bitmap display, a
 * text label and a clickable link. It also implements two helpers: IVectorBase, which lays out
 * label, widget and value rects from a style and draws pressable shapes, and IBitmapBase, which
 * picks a bitmap frame from a value. Each helper draws through mControl, which derived
 * constructors set with AttachIControl(this). For the knob, mouse-down records a drag start, each
 * drag adds a gearing-scaled move to an unsnapped accumulator, the result is snapped to the
 * parameter step, and SetDirty(true) sends it. Switches advance by one state per press and wrap
 * back to 0.
 */
#include "graphics/IControls.h"

#include "framework/IParam.h"
#include "graphics/IGContext.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace dovemarch {
namespace {

// Adds offset to each RGB channel, clamped to 0..255, and leaves alpha unchanged. Example: R=250
// with offset 10 gives 255.
IColor WithOffset(const IColor& c, int offset)
{
  return IColor(c.A, std::clamp(c.R + offset, 0, 255), std::clamp(c.G + offset, 0, 255),
                std::clamp(c.B + offset, 0, 255));
}

// Returns a w by h rectangle centred on (cx, cy).
IRECT CenteredRect(float cx, float cy, float w, float h)
{
  return IRECT(cx - w / 2.f, cy - h / 2.f, cx + w / 2.f, cy + h / 2.f);
}

// A frame-sized rectangle centred on r.
IRECT FrameRect(const IRECT& r, const IBitmap& b)
{
  // Uses one frame's size, not the whole bitmap strip.
  return CenteredRect(r.CenterX(), r.CenterY(), static_cast<float>(b.FrameWidth()),
                      static_cast<float>(b.FrameHeight()));
}

} // namespace

// ---- IVectorBase ----

IVectorBase::IVectorBase(const IVStyle& style, bool labelInWidget, bool valueInWidget)
  : mStyle(style), mLabelInWidget(labelInWidget), mValueInWidget(valueInWidget)
{
}

void IVectorBase::AttachIControl(IControl* control, const char* label)
{
  mControl = control;
  // A null label is stored as an empty string.
  mLabelStr = label ? label : "";
}

void IVectorBase::SetStyle(const IVStyle& style)
{
  mStyle = style;
  // OnStyleChanged runs after the new style is stored, so overrides see it.
  OnStyleChanged();
}

void IVectorBase::DrawBackground(IGContext& g, const IRECT& rect)
{
  // Fills with the style's background colour, drawn with the control's blend.
  g.FillRect(GetColor(EVColor::kBG), rect, &mControl->GetBlend());
}

void IVectorBase::DrawLabel(IGContext& g)
{
  // The label is drawn only when MakeRects gave it a height and the style shows labels.
  if (mLabelBounds.H() != 0.f && mStyle.showLabel)
    g.DrawText(mStyle.labelText, mLabelStr.c_str(), mLabelBounds, &mControl->GetBlend());
}

void IVectorBase::DrawValue(IGContext& g, bool mouseOver)
{
  // Hovering the value area adds a translucent fill behind the text.
  if (mouseOver)
    g.FillRect(COLOR_TRANSLUCENT, mValueBounds);
  if (mStyle.showValue)
    g.DrawText(mStyle.valueText, mValueStr.c_str(), mValueBounds, &mControl->GetBlend());
}

void IVectorBase::DrawPressableShape(IGContext& g, EVShape shape, const IRECT& bounds, bool pressed, bool mouseOver,
                                     bool disabled)
{
  // The knob is the only vector control here, and it is round.
  if (shape == EVShape::Ellipse)
    DrawPressableEllipse(g, bounds, pressed, mouseOver, disabled);
}

void IVectorBase::DrawPressableEllipse(IGContext& g, const IRECT& bounds, bool pressed, bool mouseOver,
                                       bool disabled)
{
  // A disabled shape shifts its colour channels by DISABLED_SHAPE_OFFSET.
  const int offset = disabled ? DISABLED_SHAPE_OFFSET : 0;
  const IBlend* blend = &mControl->GetBlend();
  // The shadow is drawn first, under the shape and shifted down-right by shadowOffset, and only
  // when the shape is resting and enabled.
  if (!disabled && !pressed && mStyle.drawShadows) {
    const float o = mStyle.shadowOffset;
    g.FillEllipse(GetColor(EVColor::kSH), IRECT(bounds.L + o, bounds.T + o, bounds.R + o, bounds.B + o));
  }
  if (!pressed) {
    g.FillEllipse(WithOffset(GetColor(EVColor::kFG), offset), bounds);
    if (mouseOver)
      g.FillEllipse(GetColor(EVColor::kHL), bounds, blend);
  } else {
    g.FillEllipse(WithOffset(GetColor(EVColor::kPR), offset), bounds);
    // While an animation runs, a highlight circle centred on the splash point is drawn clipped to
    // the shape. The earlier clip is then restored.
    if (mControl->GetAnimationFunction()) {
      const IRECT clip = g.GetClipRegion();
      g.SetClipRegion(bounds);
      g.FillCircle(GetColor(EVColor::kHL), mSplashX, mSplashY, mSplashRadius);
      g.SetClipRegion(clip);
    }
  }
  // The outline is drawn last, on top of fill, highlight and splash.
  if (mStyle.drawFrame)
    g.DrawEllipse(GetColor(EVColor::kFR), bounds, blend, mStyle.frameThickness);
}

// Places an outside label on one edge of parent, cuts that strip off, and centres the widget in
// the rest. Example: a 12-high label on top of a 0..100 parent leaves an area from 12 to 100.
IRECT IVectorBase::MakeRects(const IRECT& parent, bool)
{
  mLabelBounds = IRECT();
  // An outside label needs a non-empty string, a visible label style and an attached graphics
  // context for measuring.
  if (!mLabelInWidget && mStyle.showLabel && !mLabelStr.empty() && mControl && mControl->GetUI()) {
    IRECT measured;
    const float w = mControl->GetUI()->MeasureText(mStyle.labelText, mLabelStr.c_str(), measured);
    const float h = measured.H();
    const float lw = std::max(1.f, w);
    // Measured width is at least 1; if the measured height is zero, the width is used as the
    // height.
    const float lh = h > 0.f ? h : lw;
    switch (mStyle.labelPosition) {
    case EVLabelPosition::Top:
      mLabelBounds = IRECT(parent.CenterX() - lw / 2.f, parent.T, parent.CenterX() + lw / 2.f, parent.T + lh);
      break;
    case EVLabelPosition::Right:
      mLabelBounds = IRECT(parent.R - lw, parent.CenterY() - lh / 2.f, parent.R, parent.CenterY() + lh / 2.f);
      break;
    case EVLabelPosition::Bottom:
      mLabelBounds = IRECT(parent.CenterX() - lw / 2.f, parent.B - lh, parent.CenterX() + lw / 2.f, parent.B);
      break;
    case EVLabelPosition::Left:
      mLabelBounds = IRECT(parent.L, parent.CenterY() - lh / 2.f, parent.L + lw, parent.CenterY() + lh / 2.f);
      break;
    }
  }

  IRECT area = parent;
  if (!mLabelBounds.IsEmpty()) {
    switch (mStyle.labelPosition) {
    case EVLabelPosition::Top: area.T += mLabelBounds.H(); break;
    case EVLabelPosition::Right: area.R -= mLabelBounds.W(); break;
    case EVLabelPosition::Bottom: area.B -= mLabelBounds.H(); break;
    case EVLabelPosition::Left: area.L += mLabelBounds.W(); break;
    }
  }

  // The editor never shows a value outside the widget, so the widget takes the whole area.
  const float f = mStyle.widgetFrac;
  // Example: an 80x80 area with widgetFrac 0.8 gives a centred 64x64 widget.
  mWidgetBounds = CenteredRect(area.CenterX(), area.CenterY(), area.W() * f, area.H() * f);
  mValueBounds = IRECT();
  if (mValueInWidget)
    mValueBounds = mWidgetBounds;
  if (mLabelInWidget)
    mLabelBounds = mWidgetBounds;
  // Returns the area without the label; the knob uses it as its hit rect.
  return area;
}

// ---- IBitmapBase ----

int IBitmapBase::FrameForValue(int nFrames, double value)
{
  // Frames are numbered from 1, and a strip of one frame or fewer always gives frame 1.
  if (nFrames <= 1)
    return 1;
  // Rounds to the nearest frame. Example: 5 frames at 0.6 gives 4*0.6+0.5=2.9, so k=2 and frame 3;
  // 1.0 gives frame 5. Values below 0 give frame 1, and values above 1 are capped at nFrames.
  const int k = std::max(0, static_cast<int>(static_cast<double>(nFrames - 1) * value + 0.5));
  return std::min(k + 1, nFrames);
}

void IBitmapBase::DrawBitmap(IGContext& g)
{
  if (!mControl || !mBitmap.IsValid())
    return;
  // Only slot 0 selects the frame.
  const int frame = FrameForValue(mBitmap.N(), mControl->GetValue());
  // Draws the frame centred in the control's rect at the frame's own size.
  g.DrawBitmap(mBitmap, FrameRect(mControl->GetRECT(), mBitmap), frame, &mControl->GetBlend());
}

// ---- IKnobControlBase ----

IKnobControlBase::IKnobControlBase(const IRECT& bounds, int paramIdx, EDirection direction, double gearing)
  : IControl(bounds, paramIdx), mDirection(direction), mGearing(gearing)
{
}

bool IKnobControlBase::IsFineControl(const IMouseMod& mod, bool)
{
  // Shift or Ctrl makes changes finer.
  return mod.S || mod.C;
}

double IKnobControlBase::SnapToParamStep(double v) const
{
  const IParam* p = GetParam(0);
  // A stepped parameter is rounded through real units and back to [0,1]; non-stepped values pass
  // through unchanged.
  if (p && p->GetStepped() && p->GetStep() > 0.0)
    return std::clamp(p->NormalizedFromReal(p->SnapAndClamp(p->RealFromNormalized(v))), 0.0, 1.0);
  return v;
}

void IKnobControlBase::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  mMouseDown = true;
  // mDragValue is an unsnapped accumulator, so small drags add up across step boundaries.
  mDragValue = GetValue(0);
  if (mHideCursorOnDrag && GetUI())
    GetUI()->HideMouseCursor(true, true);
  if (mod.R)
    PromptUserInput(0);
  (void)x;
  (void)y;
}

void IKnobControlBase::OnMouseUp(float, float, const IMouseMod&)
{
  if (mHideCursorOnDrag && GetUI())
    GetUI()->HideMouseCursor(false, true);
  mMouseDown = false;
  // Redraws the released state without sending again.
  SetDirty(false);
}

void IKnobControlBase::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod)
{
  double gearing = mGearing;
  // Fine control multiplies gearing by 10, so the same drag moves the value a tenth as far.
  if (IsFineControl(mod, false))
    gearing *= 10.0;
  const IRECT b = GetKnobDragBounds();
  if (mDirection == EDirection::Vertical)
    mDragValue += (static_cast<double>(dY) / static_cast<double>(b.T - b.B)) / gearing;
  else
    mDragValue += (static_cast<double>(dX) / static_cast<double>(b.R - b.L)) / gearing;
  // Clamped before snapping so the accumulator cannot run past either end.
  mDragValue = std::clamp(mDragValue, 0.0, 1.0);
  SetValue(SnapToParamStep(mDragValue), 0);
  // The value is sent and the action runs on every drag event.
  SetDirty(true);
}

void IKnobControlBase::OnMouseWheel(float, float, const IMouseMod& mod, float d)
{
  const IParam* p = GetParam(0);
  double v = GetValue(0);
  // On stepped parameters each wheel event moves exactly one step, whatever the size of d.
  if (p && p->GetStepped() && p->GetStep() > 0.0) {
    if (d != 0.f) {
      const double real = p->RealFromNormalized(v) + (d > 0.f ? p->GetStep() : -p->GetStep());
      v = std::clamp(p->NormalizedFromReal(real), 0.0, 1.0);
    }
  } else {
    // Continuous parameters move 0.01 per unit of d, or 0.001 when fine. The result is not clamped
    // here; SetDirty clamps it.
    v += (IsFineControl(mod, true) ? 0.001 : 0.01) * static_cast<double>(d);
  }
  SetValue(v, 0);
  SetDirty(true);
}

// ---- ISwitchControlBase ----

ISwitchControlBase::ISwitchControlBase(const IRECT& bounds, int paramIdx, IActionFunction action, int numStates)
  : IControl(bounds, paramIdx, std::move(action)), mNumStates(numStates),
    mDisabledState(static_cast<size_t>(std::max(0, numStates)), false)
{
  // A double click counts as another press, so fast clicks keep cycling.
  SetDoubleClickAsPress(true);
}

void ISwitchControlBase::OnInit()
{
  if (const IParam* p = GetParam(0)) {
    // The state count comes from the parameter range. Example: min 0, max 3 gives 4 states. A
    // fractional span is truncated.
    mNumStates = static_cast<int>(p->GetMax() - p->GetMin()) + 1;
    mDisabledState.assign(static_cast<size_t>(std::max(0, mNumStates)), false);
  }
}

void ISwitchControlBase::OnMouseDown(float, float, const IMouseMod&)
{
  // Two states toggle between 0 and 1.
  if (mNumStates == 2) {
    SetValue(GetValue(0) == 0.0 ? 1.0 : 0.0, 0);
  } else {
    // Example with 4 states: step 1/3 gives 0, 1/3, 2/3, 1, then 0. The threshold just above 1
    // allows for rounding in the repeated additions.
    const double step = mNumStates > 1 ? 1.0 / static_cast<double>(mNumStates - 1) : 1.0;
    double v = GetValue(0) + step;
    if (v > 1.0000000000000002)
      v = 0.0;
    SetValue(v, 0);
  }
  mPressed = true;
  // Each press sends the new value and runs the action.
  SetDirty(true);
}

void ISwitchControlBase::OnMouseUp(float, float, const IMouseMod&)
{
  mPressed = false;
  // Release only redraws; nothing is sent.
  SetDirty(false);
}

void ISwitchControlBase::SetStateDisabled(int state, bool disabled)
{
  // An out-of-range state is ignored.
  if (state < 0 || state >= static_cast<int>(mDisabledState.size()))
    return;
  mDisabledState[static_cast<size_t>(state)] = disabled;
  SetDirty(false);
}

void ISwitchControlBase::SetAllStatesDisabled(bool disabled)
{
  std::fill(mDisabledState.begin(), mDisabledState.end(), disabled);
  SetDirty(false);
}

bool ISwitchControlBase::GetStateDisabled(int state) const
{
  // Unknown states are reported as enabled.
  if (state < 0 || state >= static_cast<int>(mDisabledState.size()))
    return false;
  return mDisabledState[static_cast<size_t>(state)];
}

// ---- IVKnobControl ----

IVKnobControl::IVKnobControl(const IRECT& bounds, int paramIdx, const char* label, const IVStyle& style,
                             bool valueIsEditable, bool valueInWidget, float a1, float a2, float aAnchor,
                             EDirection direction, double gearing, float trackSize)
  : IKnobControlBase(bounds, paramIdx, direction, gearing), IVectorBase(style, false, valueInWidget), mAngle1(a1),
    mAngle2(a2), mAnchorAngle(aAnchor)
{
  // The value text uses the style's value font, and prompting is enabled only when valueIsEditable
  // is true.
  mHideCursorOnDrag = style.hideCursor;
  mText = style.valueText;
  DisablePrompt(!valueIsEditable);
  mTrackSize = trackSize;
  mShape = EVShape::Ellipse;
  AttachIControl(this, label);
}

void IVKnobControl::OnInit()
{
  if (const IParam* p = GetParam(0)) {
    // Fills the value string from the parameter. The parameter name is used as the label only when
    // no label was given.
    p->GetDisplayWithLabel(mValueStr);
    if (mLabelStr.empty())
      mLabelStr = p->GetName();
  }
}

void IVKnobControl::OnResize()
{
  // Recomputes the layout; the area without the label becomes the hit rect.
  SetTargetRECT(MakeRects(mRECT));
  ClearMouseIsOver();
  SetDirty(false);
}

float IVKnobControl::GetRadius() const
{
  // Half the widget's smaller side minus half the track width, so the arc stroke stays inside.
  // Example: 60x80 with track 4 gives 28.
  const float s = std::min(mWidgetBounds.W(), mWidgetBounds.H());
  return s / 2.f - mTrackSize / 2.f;
}

float IVKnobControl::GetAngle() const
{
  // Linear from mAngle1 at value 0 to mAngle2 at value 1. Example: -135 to 135 at 0.5 gives 0.
  return mAngle1 + (mAngle2 - mAngle1) * static_cast<float>(GetValue(0));
}

IRECT IVKnobControl::GetHandleBounds() const
{
  // The handle diameter is never below 1.
  const float d = std::max(1.f, 2.f * (GetRadius() - mTrackToHandleDistance));
  return CenteredRect(mWidgetBounds.CenterX(), mWidgetBounds.CenterY(), d, d);
}

IRECT IVKnobControl::GetKnobDragBounds()
{
  const float w = mWidgetBounds.W();
  const float h = mWidgetBounds.H();
  // Wide widget: half its height wide and its full height tall. Otherwise: its full width wide and
  // half its width tall. Example: 100x60 gives 30x60.
  float dw = w > h ? h / 2.f : w;
  float dh = w > h ? h : w / 2.f;
  dw = std::max(1.f, dw);
  if (dh <= 0.f)
    dh = dw;
  return CenteredRect(mWidgetBounds.CenterX(), mWidgetBounds.CenterY(), dw, dh);
}

bool IVKnobControl::IsHit(float x, float y) const
{
  // The value area counts as a hit only when prompting is enabled.
  if (!GetPromptDisabled() && mValueBounds.Contains(x, y))
    return true;
  return mWidgetBounds.Contains(x, y);
}

void IVKnobControl::Draw(IGContext& g)
{
  // Draw order: background, label, widget, then value on top.
  DrawBackground(g, mRECT);
  DrawLabel(g);
  DrawWidget(g);
  DrawValue(g, mValueMouseOver);
}

void IVKnobControl::DrawWidget(IGContext& g)
{
  const float angle = GetAngle();
  const float cx = mWidgetBounds.CenterX();
  const float cy = mWidgetBounds.CenterY();
  const IRECT handle = GetHandleBounds();
  // The track is drawn first, then the handle over it, then the pointer over the handle.
  DrawIndicatorTrack(g, angle, cx, cy, GetRadius());
  DrawHandle(g, handle);
  DrawPointer(g, angle, cx, cy, handle.W() / 2.f);
}

void IVKnobControl::DrawHandle(IGContext& g, const IRECT& bounds)
{
  DrawPressableShape(g, mShape, bounds, mMouseDown, GetMouseIsOver(), IsDisabled());
}

void IVKnobControl::DrawIndicatorTrack(IGContext& g, float angle, float cx, float cy, float radius)
{
  if (mTrackSize > 0.f)
    g.DrawArc(GetColor(EVColor::kX1), cx, cy, radius, std::min(angle, mAnchorAngle), std::max(angle, mAnchorAngle),
              &mBlend, mTrackSize);
}

void IVKnobControl::DrawPointer(IGContext& g, float angle, float cx, float cy, float radius)
{
  constexpr float kPi = 3.1415927f;
  // Subtracting 90 makes angle 0 point straight up in y-down coordinates: cos gives 0 and sin
  // gives -1.
  const float rad = (angle - 90.f) * kPi / 180.f;
  const float c = std::cos(rad);
  const float s = std::sin(rad);
  // The pointer runs from mInnerPointerFrac to mOuterPointerFrac of the handle radius.
  g.DrawLine(GetColor(EVColor::kFR), cx + mInnerPointerFrac * radius * c, cy + mInnerPointerFrac * radius * s,
             cx + mOuterPointerFrac * radius * c, cy + mOuterPointerFrac * radius * s, &mBlend, mPointerThickness);
}

void IVKnobControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // A click on the shown value prompts instead of dragging, and mMouseDown is left unchanged.
  if (mStyle.showValue && mValueBounds.Contains(x, y))
    PromptUserInput(0);
  else
    IKnobControlBase::OnMouseDown(x, y, mod);
  // Redraws in either case so the pressed look updates.
  SetDirty(false);
}

void IVKnobControl::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  IKnobControlBase::OnMouseUp(x, y, mod);
  // Sends the final value once more before the gesture ends.
  SetDirty(true);
}

void IVKnobControl::OnMouseDblClick(float x, float y, const IMouseMod&)
{
  SetValueToDefault(GetValIdxForPos(x, y));
}

void IVKnobControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  // Value hover is tracked only when the value is shown and prompting is enabled.
  if (mStyle.showValue && !GetPromptDisabled())
    mValueMouseOver = mValueBounds.Contains(x, y);
  IControl::OnMouseOver(x, y, mod);
  SetDirty(false);
}

void IVKnobControl::OnMouseOut()
{
  mValueMouseOver = false;
  IControl::OnMouseOut();
}

// Ignores valIdx and always processes every slot. The value string is refreshed after clamping, so
// it matches the stored value.
void IVKnobControl::SetDirty(bool triggerAction, int)
{
  IControl::SetDirty(triggerAction, -1);
  if (const IParam* p = GetParam(0))
    p->GetDisplayWithLabel(mValueStr);
}

// ---- IBSwitchControl ----

IBSwitchControl::IBSwitchControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx)
  : ISwitchControlBase(FrameRect(bounds, bitmap), paramIdx, nullptr, 2), IBitmapBase(bitmap)
{
  AttachIControl(this);
}

// Top-left at (x, y), sized to one bitmap frame.
IBSwitchControl::IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx)
  : ISwitchControlBase(IRECT(x, y, x + static_cast<float>(bitmap.FrameWidth()),
                             y + static_cast<float>(bitmap.FrameHeight())),
                       paramIdx, nullptr, 2),
    IBitmapBase(bitmap)
{
  AttachIControl(this);
}

void IBSwitchControl::OnMouseDown(float, float, const IMouseMod&)
{
  const int n = mBitmap.N();
  // Steps through the bitmap's frames rather than mNumStates. Example: 3 frames gives 0, 0.5, 1,
  // then back to 0; the 1.001 threshold allows for rounding.
  const double step = n < 2 ? 1.0 : 1.0 / static_cast<double>(n - 1);
  SetValue(GetValue(0) + step, 0);
  if (GetValue(0) > 1.001)
    SetValue(0.0, 0);
  SetDirty(true);
}

void IBSwitchControl::OnRescale()
{
  // Swaps in the graphics context's scaled copy of the bitmap.
  if (GetUI() && mBitmap.IsValid())
    mBitmap = GetUI()->GetScaledBitmap(mBitmap);
}

void IBSwitchControl::Draw(IGContext& g)
{
  DrawBitmap(g);
}

// ---- IBitmapControl ----

IBitmapControl::IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx, EBlend blend)
  : IControl(IRECT(x, y, x + static_cast<float>(bitmap.FrameWidth()), y + static_cast<float>(bitmap.FrameHeight())),
             paramIdx),
    IBitmapBase(bitmap)
{
  // The given blend mode at full weight.
  mBlend = IBlend(blend, 1.f);
  AttachIControl(this);
}

IBitmapControl::IBitmapControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx, EBlend blend)
  : IControl(bounds, paramIdx), IBitmapBase(bitmap)
{
  mBlend = IBlend(blend, 1.f);
  AttachIControl(this);
}

void IBitmapControl::OnRescale()
{
  IGContext* g = GetUI();
  if (!g || mBitmapName.empty())
    return;
  // The target scale is the draw scale times the screen scale, rounded up. Example: 1.5 x 1 gives
  // 2.
  const int target = static_cast<int>(std::ceil(g->GetDrawScale() * g->GetScreenScale()));
  const IBitmap b = g->LoadBitmap(mBitmapName.c_str(), mBitmap.N(), mBitmap.GetFramesAreHorizontal(), target);
  // If the reload fails, the current bitmap is kept.
  if (b.IsValid())
    mBitmap = b;
}

void IBitmapControl::Draw(IGContext& g)
{
  DrawBitmap(g);
}

// ---- ITextControl ----

ITextControl::ITextControl(const IRECT& bounds, const char* str, const IText& text, const IColor& bgColor,
                           bool setBoundsBasedOnStr)
  : IControl(bounds, -1), mStr(str ? str : ""), mBGColor(bgColor), mSetBoundsBasedOnStr(setBoundsBasedOnStr)
{
  // A plain label ignores the mouse by default.
  mIgnoreMouse = true;
  mText = text;
}

void ITextControl::FitToStr()
{
  if (!GetUI())
    return;
  IRECT measured;
  GetUI()->MeasureText(mText, mStr.c_str(), measured);
  // Fits the rect to the measured text while keeping its centre.
  const IRECT r = CenteredRect(mRECT.CenterX(), mRECT.CenterY(), measured.W(), measured.H());
  SetTargetAndDrawRECTs(r);
  ClearMouseIsOver();
  OnResize();
}

void ITextControl::OnInit()
{
  if (mSetBoundsBasedOnStr)
    FitToStr();
}

void ITextControl::SetStr(const char* str)
{
  // Null counts as empty, and an unchanged string causes no refit and no redraw.
  const std::string next = str ? str : "";
  if (next == mStr)
    return;
  mStr = next;
  if (mSetBoundsBasedOnStr)
    FitToStr();
  SetDirty(false);
}

void ITextControl::SetStrFmt(int maxLength, const char* format, ...)
{
  if (maxLength < 0 || !format)
    return;
  // The buffer holds maxLength characters plus a terminator, so longer output is cut at maxLength.
  std::vector<char> buf(static_cast<size_t>(maxLength) + 1, '\0');
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf.data(), buf.size(), format, args);
  va_end(args);
  // Unlike SetStr, this does not refit the bounds.
  mStr = buf.data();
  SetDirty(false);
}

void ITextControl::Draw(IGContext& g)
{
  g.FillRect(mBGColor, mRECT, &mBlend);
  // The background is always filled; text is drawn only when there is some.
  if (!mStr.empty())
    g.DrawText(mText, mStr.c_str(), mRECT, &mBlend);
}

// ---- IURLControl ----

IURLControl::IURLControl(const IRECT& bounds, const char* str, const char* url, const IText& text,
                         const IColor& bgColor, const IColor& mouseOverColor, const IColor& clickedColor)
  : ITextControl(bounds, str, text, bgColor, false), mURL(url ? url : ""), mOriginalColor(text.mFGColor),
    mMOColor(mouseOverColor), mCLColor(clickedColor)
{
  // A link takes mouse input even though ITextControl ignores it.
  mIgnoreMouse = false;
}

void IURLControl::OnMouseDown(float, float, const IMouseMod&)
{
  if (IGContext* g = GetUI()) {
    g->OpenURL(mURL.c_str());
    // The release that follows reaches no control.
    g->ReleaseMouseCapture();
  }
  // Stays set once clicked, so the link keeps the clicked colour whenever it is not hovered.
  mClicked = true;
}

void IURLControl::OnMouseOver(float, float, const IMouseMod&)
{
  if (GetUI())
    GetUI()->SetMouseCursor(ECursor::HAND);
  // Redraws only on entering hover; the cursor is set on every move.
  if (!mMouseIsOver) {
    mMouseIsOver = true;
    SetDirty(false);
  }
}

void IURLControl::OnMouseOut()
{
  if (GetUI())
    GetUI()->SetMouseCursor(ECursor::ARROW);
  if (mMouseIsOver) {
    mMouseIsOver = false;
    SetDirty(false);
  }
}

void IURLControl::SetText(const IText& text)
{
  mText = text;
  // The new colour becomes the colour the link falls back to when neither hovered nor clicked.
  mOriginalColor = text.mFGColor;
}

void IURLControl::Draw(IGContext& g)
{
  g.FillRect(mBGColor, mRECT, &mBlend);
  // Hover colour takes priority over clicked colour, which takes priority over the original.
  mText.mFGColor = mMouseIsOver ? mMOColor : (mClicked ? mCLColor : mOriginalColor);
  if (mStr.empty())
    return;
  IRECT m;
  const float w = g.MeasureText(mText, mStr.c_str(), m);
  // For left alignment the underline spans the measured width from the left edge; right and centre
  // alignment are handled below.
  float x1 = mRECT.L, x2 = mRECT.L + w;
  if (mText.mAlign == ETextAlign::Right) {
    x1 = mRECT.R - w;
    x2 = mRECT.R;
  } else if (mText.mAlign == ETextAlign::Center) {
    x1 = mRECT.CenterX() + m.L;
    x2 = mRECT.CenterX() + m.R;
  }
  // The underline sits at the text's measured bottom below centre for middle alignment; otherwise
  // it sits on the rect's bottom edge.
  const float y = mText.mVAlign == ETextVAlign::Middle ? mRECT.CenterY() + m.B : mRECT.B;
  // The underline is drawn before the text, so the text is painted over it.
  g.DrawLine(mText.mFGColor, x1, y, x2, y, &mBlend, 1.f);
  g.DrawText(mText, mStr.c_str(), mRECT, &mBlend);
}

} // namespace dovemarch
