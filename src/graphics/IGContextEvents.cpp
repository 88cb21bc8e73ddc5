// Event dispatch of IGContext: hit order, pointer capture for the length of a press, gesture
// notifications toward the host, hover tracking, wheel, double clicks, keys, drops and the
// drag-resize takeover.
#include "graphics/IGContext.h"

#include "graphics/IGEditorDelegate.h"

#include <algorithm>

namespace dovemarch {

// Walks the list from the last control down, so a later control wins over an earlier one at the
// same point; returns -1 when none qualifies or, for hover, while hover tracking is off.
int IGContext::GetMouseControlIdx(float x, float y, bool mouseOver)
{
  if (mouseOver && !mEnableMouseOver)
    return -1;
  const int lowest = mouseOver ? 1 : 0; // hovering never finds the background
  for (int i = NControls() - 1; i >= lowest; --i)
  {
    const IControl* c = mControls[static_cast<size_t>(i)].get();
    if (c->IsHidden() || c->GetIgnoreMouse())
      continue;
    // A disabled control still qualifies when its flag for this kind of query allows it.
    const bool allowedWhenDisabled = mouseOver ? c->GetMouseOverWhenDisabled() : c->GetMouseEventsWhenDisabled();
    if (c->IsDisabled() && !allowedWhenDisabled)
      continue;
    if (c->IsHit(x, y))
      return i;
  }
  return -1;
}

IControl* IGContext::GetMouseControl(float x, float y, bool capture, bool mouseOver, uint64_t touchID)
{
  // A touch that holds a control keeps getting it wherever the point moves, and the hover index is
  // then left as it was.
  if (const auto it = mCapturedMap.find(touchID); it != mCapturedMap.end())
    return it->second;

  const int idx = GetMouseControlIdx(x, y, mouseOver);
  IControl* control = idx >= 0 ? ControlAt(idx) : nullptr;

  if (capture && control)
  {
    // With multi-touch on, a control that refuses several touches and is already held by another
    // touch yields null.
    if (mEnableMultiTouch && !control->GetWantsMultiTouch() && ControlIsCaptured(control))
      control = nullptr;
    else
      mCapturedMap[touchID] = control;
  }
  if (mouseOver)
    mMouseOverIdx = idx;
  return control;
}

bool IGContext::ControlIsCaptured(const IControl* control) const
{
  for (const auto& [id, c] : mCapturedMap)
    if (c == control)
      return true;
  return false;
}

IControl* IGContext::GetCapturedControl(uint64_t touchID) const
{
  const auto it = mCapturedMap.find(touchID);
  return it == mCapturedMap.end() ? nullptr : it->second;
}

// Releases every touch at once, not only one.
void IGContext::ReleaseMouseCapture()
{
  mCapturedMap.clear();
  if (mCursorHidden)
    HideMouseCursor(false, true);
}

void IGContext::OnMouseDown(const std::vector<IMouseInfo>& points)
{
  // The press origin is kept only for single-point presses.
  if (points.size() == 1)
  {
    mMouseDownX = points[0].x;
    mMouseDownY = points[0].y;
  }
  for (const IMouseInfo& p : points)
  {
    mMouseX = p.x;
    mMouseY = p.y;
    IControl* control = GetMouseControl(p.x, p.y, true, false, p.ms.touchID);
    if (!control)
      continue;

    // A negative value index counts as value 0 for the right-click test.
    const int valIdx = std::max(0, control->GetValIdxForPos(p.x, p.y));
    const int paramIdx = control->GetParamIdx(valIdx);

    // A right click on a parameter-bound control ends all captures, shows its menu if it has items
    // and returns, so there is no press, no gesture start, and later points are dropped.
    if (paramIdx >= 0 && p.ms.R)
    {
      ReleaseMouseCapture();
      mPromptPopupMenu.Clear();
      control->CreateContextMenu(mPromptPopupMenu);
      if (mPromptPopupMenu.NItems() > 0)
        CreatePopupMenu(*control, mPromptPopupMenu, p.x, p.y);
      return;
    }

    // Gestures begin for every bound value, and OnMouseUp ends the same set, so begins and ends
    // stay paired.
    for (int v = 0; v < control->NVals(); ++v)
    {
      const int idx = control->GetParamIdx(v);
      if (idx >= 0)
        mDelegate.BeginInformHostOfParamChangeFromUI(idx);
    }
    control->OnMouseDown(p.x, p.y, p.ms);
  }
}

void IGContext::OnMouseUp(const std::vector<IMouseInfo>& points)
{
  if (!mCapturedMap.empty())
  {
    for (const IMouseInfo& p : points)
    {
      mMouseX = p.x;
      mMouseY = p.y;
      IControl* control = GetCapturedControl(p.ms.touchID);
      if (!control)
        continue;
      control->OnMouseUp(p.x, p.y, p.ms);
      // The handler may have rebuilt the control list; only a control still listed is touched.
      if (GetControlIdx(control) >= 0)
      {
        for (int v = 0; v < control->NVals(); ++v)
        {
          const int idx = control->GetParamIdx(v);
          if (idx >= 0)
            mDelegate.EndInformHostOfParamChangeFromUI(idx);
        }
      }
      // Erased even when the control has left the list, so no stale pointer stays in the map.
      mCapturedMap.erase(p.ms.touchID);
    }
  }

  if (mResizingInProcess)
  {
    EndDragResize();
    mShiftAtResize = false;
  }

  // A positive scale is a resize held back until release; it is cleared before use so it applies
  // once, then run as a one-step drag resize.
  if (mPendingResizeScale > 0.f)
  {
    const float scale = mPendingResizeScale;
    mPendingResizeScale = 0.f;
    mResizingInProcess = true;
    Resize(mWidth, mHeight, scale, true);
    EndDragResize();
  }

  // Only a lone mouse release (touch id 0) refreshes hover, since what lies under the pointer may
  // have changed during the capture.
  if (points.size() == 1 && points[0].ms.touchID == 0)
    OnMouseOver(points[0].x, points[0].y, points[0].ms);
}

void IGContext::OnMouseDrag(const std::vector<IMouseInfo>& points)
{
  if (!points.empty())
  {
    mMouseX = points.back().x;
    mMouseY = points.back().y;
  }
  // A single-point drag during a resize goes only to the resizer.
  if (mResizingInProcess && points.size() == 1)
  {
    mShiftAtResize = points[0].ms.S;
    OnDragResize(points[0].x, points[0].y);
    return;
  }
  if (mCapturedMap.empty())
    return;
  for (const IMouseInfo& p : points)
  {
    IControl* control = GetCapturedControl(p.ms.touchID);
    if (control && (p.dX != 0.f || p.dY != 0.f))
      control->OnMouseDrag(p.x, p.y, p.dX, p.dY, p.ms);
  }
}

bool IGContext::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  mMouseX = x;
  mMouseY = y;
  // Captures under touch 0, so the replayed press finds this control in the capture map.
  IControl* control = GetMouseControl(x, y, true, false, 0);
  if (!control)
    return false;
  if (control->GetMouseDblAsSingleClick())
  {
    IMouseInfo info;
    info.x = x;
    info.y = y;
    info.ms = mod;
    OnMouseDown({info});
  }
  else
  {
    control->OnMouseDblClick(x, y, mod);
    // Here the capture lasts only for the handler call.
    ReleaseMouseCapture();
  }
  return true;
}

bool IGContext::OnMouseWheel(float x, float y, const IMouseMod& mod, float delta)
{
  // No capture is taken, and a control held by touch 0 gets the wheel wherever the pointer is.
  IControl* control = GetMouseControl(x, y, false, false, 0);
  if (!control)
    return false;
  control->OnMouseWheel(x, y, mod, delta);
  return true;
}

bool IGContext::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  mMouseX = x;
  mMouseY = y;
  IControl* control = GetMouseControl(x, y, false, true, mod.touchID);
  // Out is sent only when the hovered control changes and Over on every call; the hover hit test
  // skips the background.
  if (control != mMouseOver)
  {
    if (mMouseOver)
      mMouseOver->OnMouseOut();
    mMouseOver = control;
  }
  if (mMouseOver)
    mMouseOver->OnMouseOver(x, y, mod);
  return control != nullptr;
}

void IGContext::OnMouseOut()
{
  // Saves the shape and the hovered index for OnMouseEnter; every control is told, not only the
  // hovered one.
  mCursorBeforeOut = SetMouseCursor(ECursor::ARROW);
  mMouseOverIdxBeforeOut = mMouseOverIdx;
  mPointerOut = true;
  ForAllControlsFunc([](IControl* c) { c->OnMouseOut(); });
  mMouseOver = nullptr;
  mMouseOverIdx = -1;
}

void IGContext::OnMouseEnter(float x, float y)
{
  if (!mPointerOut)
    return;
  mPointerOut = false;
  // Anywhere else the shape left behind would be wrong (a resize arrow over the picture); there the
  // arrow stays until a hovered control sets its own.
  const int idx = GetMouseControlIdx(x, y, true);
  // Example: leaving over control 3 and coming back over control 3 restores the shape; over
  // control 5 or the background (-1 here) the arrow stays.
  if (idx >= 0 && idx == mMouseOverIdxBeforeOut)
    SetMouseCursor(mCursorBeforeOut);
}

bool IGContext::WantsKeyFocus(float x, float y)
{
  // With a key handler installed, focus is always wanted.
  if (mKeyHandlerFunc)
    return true;
  const int idx = GetMouseControlIdx(x, y, false);
  const IControl* control = idx > 0 ? ControlAt(idx) : nullptr; // the background never gets keys
  return control && control->WantsKeys();
}

bool IGContext::OnKeyDown(float x, float y, const IKeyPress& key)
{
  IControl* control = GetMouseControl(x, y, false, false, 0);
  bool handled = false;
  // A non-background control tries first, and the key handler gets the key only if that failed,
  // with false for key down.
  if (control && !IsBackground(control))
    handled = control->OnKeyDown(x, y, key);
  if (!handled && mKeyHandlerFunc)
    handled = mKeyHandlerFunc(key, false);
  return handled;
}

bool IGContext::OnKeyUp(float x, float y, const IKeyPress& key)
{
  IControl* control = GetMouseControl(x, y, false, false, 0);
  bool handled = false;
  if (control && !IsBackground(control))
    handled = control->OnKeyUp(x, y, key);
  if (!handled && mKeyHandlerFunc)
    handled = mKeyHandlerFunc(key, true);
  return handled;
}

void IGContext::OnDrop(const char* path, float x, float y)
{
  // The topmost visible drop target under the point wins even if it is disabled or ignores the
  // mouse; otherwise the ordinary hit test chooses.
  for (int i = NControls() - 1; i >= 0; --i)
  {
    IControl* c = mControls[static_cast<size_t>(i)].get();
    if (!c->IsHidden() && c->IsDropTarget() && c->IsHit(x, y))
    {
      c->OnDrop(path);
      return;
    }
  }
  if (IControl* c = GetMouseControl(x, y, false))
    c->OnDrop(path);
}

void IGContext::OnDropMultiple(const std::vector<const char*>& paths, float x, float y)
{
  for (int i = NControls() - 1; i >= 0; --i)
  {
    IControl* c = mControls[static_cast<size_t>(i)].get();
    if (!c->IsHidden() && c->IsDropTarget() && c->IsHit(x, y))
    {
      c->OnDropMultiple(paths);
      return;
    }
  }
  if (IControl* c = GetMouseControl(x, y, false))
    c->OnDropMultiple(paths);
}

} // namespace dovemarch
