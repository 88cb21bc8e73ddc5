/*
 * Ties the editor window's life to a graphics context made by a factory, and routes host calls
 * into it. OpenWindow closes any open editor, makes a context and restores the size and scale the
 * last CloseWindow saved; CloseWindow saves them, calls OnUIClose and destroys the context. Real
 * parameter values are snapped, clamped and normalized before they reach every control value bound
 * to them. Key and resize calls do nothing without a context.
 */
#include "graphics/IGEditorDelegate.h"

#include "graphics/IControl.h"
#include "graphics/IGContext.h"

#include <algorithm>
#include <cmath>

namespace dovemarch {

IGEditorDelegate::IGEditorDelegate(int nParams) : IEditorDelegate(nParams) {}

// The owner (the host binding) closes the editor before it goes; this only frees what is left.
IGEditorDelegate::~IGEditorDelegate() = default;

void* IGEditorDelegate::OpenWindow(void* parent)
{
  CloseWindow();
  if (!mGraphics) {
    mGraphics = CreateGraphics();
    // The remembered values stay 0 until the first close, so a first open keeps the factory's
    // size.
    if (mGraphics && mRememberedWidth != 0 && mRememberedHeight != 0 && mRememberedScale != 0.f)
      mGraphics->Resize(mRememberedWidth, mRememberedHeight, mRememberedScale, true);
  }
  if (!mGraphics)
    return nullptr;
  void* view = mGraphics->OpenWindow(parent);
  if (!view) {
    // No view could be made: drop the context rather than keep an editor nobody sees.
    mGraphics->CloseWindow();
    mGraphics.reset();
  }
  return view;
}

void IGEditorDelegate::CloseWindow()
{
  // A nested call made while closing, such as one from OnUIClose, returns at once.
  if (mClosing)
    return;
  mClosing = true;
  OnUIClose();
  if (mGraphics) {
    mRememberedWidth = mGraphics->Width();
    mRememberedHeight = mGraphics->Height();
    mRememberedScale = mGraphics->GetDrawScale();
    mGraphics->CloseWindow();
    mGraphics.reset();
  }
  mClosing = false;
}

void IGEditorDelegate::OnParentWindowResize(int width, int height)
{
  if (!mGraphics)
    return;
  // Parent sizes come in platform pixels, and dividing by the window scale gives UI units: 1600 by
  // 1200 at scale 2 becomes 800 by 600 at draw scale 1. The floor avoids division by zero.
  const float ws = std::max(0.0001f, mGraphics->GetPlatformWindowScale());
  mGraphics->Resize(static_cast<int>(static_cast<float>(width) / ws), static_cast<int>(static_cast<float>(height) / ws),
                    1.f, false);
}

bool IGEditorDelegate::OnKeyDown(const IKeyPress& key)
{
  if (!mGraphics)
    return false;
  float x = 0.f, y = 0.f;
  // Keys go to whatever lies under the current mouse location.
  mGraphics->GetMouseLocation(x, y);
  return mGraphics->OnKeyDown(x, y, key);
}

bool IGEditorDelegate::OnKeyUp(const IKeyPress& key)
{
  if (!mGraphics)
    return false;
  float x = 0.f, y = 0.f;
  mGraphics->GetMouseLocation(x, y);
  return mGraphics->OnKeyUp(x, y, key);
}

void IGEditorDelegate::SendControlValueFromDelegate(int ctrlTag, double normalizedValue)
{
  if (!mGraphics)
    return;
  if (IControl* c = mGraphics->GetControlWithTag(ctrlTag))
    c->SetValueFromDelegate(normalizedValue, 0);
}

void IGEditorDelegate::SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize, const void* data)
{
  if (!mGraphics)
    return;
  if (IControl* c = mGraphics->GetControlWithTag(ctrlTag))
    c->OnMsgFromDelegate(msgTag, dataSize, data);
}

void IGEditorDelegate::SendMidiMsgFromDelegate(const IMidiMsg&)
{
  // No control of this editor takes MIDI.
}

void IGEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized)
{
  if (mGraphics) {
    if (!normalized) {
      const IParam* p = GetParam(paramIdx);
      if (p) {
        const double step = p->GetStep();
        // Example: step 0.5 turns 1.3 into 1.5 (1.3 / 0.5 = 2.6, rounded to 3), and a range of 0
        // to 1 then clamps it to 1 before normalizing.
        if (p->GetStepped() && step > 0.0)
          value = std::round(value / step) * step; // halves away from zero
        value = std::clamp(value, p->GetMin(), p->GetMax());
        value = std::clamp(p->NormalizedFromReal(value), 0.0, 1.0);
      }
    }
    ShowParameterValue(*mGraphics, paramIdx, value);
  }
  IEditorDelegate::SendParameterValueFromDelegate(paramIdx, value, normalized);
}

void IGEditorDelegate::ShowParameterValue(IGContext& graphics, int paramIdx, double normalizedValue)
{
  graphics.ForAllControlsFunc([&](IControl* c) {
    // A control bound to this parameter in several value slots gets the value in each.
    for (int i = 0; i < c->NVals(); ++i)
      if (c->GetParamIdx(i) == paramIdx)
        c->SetValueFromDelegate(normalizedValue, i);
  });
}

void IGEditorDelegate::ShowParameterValues(IGContext& graphics)
{
  for (int i = 0; i < NParams(); ++i)
    ShowParameterValue(graphics, i, GetParam(i)->CurrentNormalized());
}

void IGEditorDelegate::SetScreenScale(float scale)
{
  // Non-finite or non-positive scales are ignored, keeping the last good one.
  if (!std::isfinite(scale) || scale <= 0.f)
    return;
  mScreenScale = scale;
  if (mGraphics)
    mGraphics->SetScreenScale(scale);
}

std::unique_ptr<IGContext> IGEditorDelegate::CreateGraphics()
{
  if (!mMakeGraphicsFunc)
    return nullptr;
  return mMakeGraphicsFunc(*this);
}

void IGEditorDelegate::LayoutUI(IGContext* graphics)
{
  if (mLayoutFunc && graphics)
    mLayoutFunc(graphics);
}

}  // namespace dovemarch
