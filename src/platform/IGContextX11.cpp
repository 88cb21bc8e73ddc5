#include "platform/IGContextX11.h"

#include "graphics/IGEditorDelegate.h"

#include <cmath>
#include <cstdint>

namespace dovemarch {
namespace {

// What one step of a frame may take: a callback that also handled input or collected audio stays
// near this.
constexpr std::chrono::microseconds kFrameStep{700};

IMouseMod ToMod(const ViewPointerMod& m)
{
  return IMouseMod(m.L, m.R, m.S, m.C, m.A, 0);
}

} // namespace

IGContextX11::IGContextX11(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
  : IGContext(dlg, w, h, fps, scale)
{
}

IGContextX11::~IGContextX11()
{
  CloseWindow();
}

void* IGContextX11::OpenWindow(void* parent)
{
  if (mView)
    CloseWindow();
  IGEditorDelegate& dlg = GetDelegate();
  IHostRunLoop* loop = dlg.GetHostRunLoop();
  const auto parentId = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent));
  if (!loop || parentId == 0)
    return nullptr;
  // The surface follows the host's scale before the view is sized from it.
  SetScreenScale(dlg.GetHostScreenScale());
  mView = X11View::Create(parentId, PixelWidth(), PixelHeight(), FPS(), *this, *loop);
  if (!mView)
    return nullptr;
  dlg.LayoutUI(this);
  UpdateTooltips();
  dlg.OnUIOpen();
  return reinterpret_cast<void*>(static_cast<uintptr_t>(mView->WindowId()));
}

void IGContextX11::CloseWindow()
{
  if (mView) {
    // Controls first: releasing a held pointer still talks to the view.
    RemoveAllControls();
    mView.reset();
  }
  RemoveAllControls();
}

void IGContextX11::PlatformResize(bool parentHasResized)
{
  if (mView)
    mView->Resize(PixelWidth(), PixelHeight());
  IGContext::PlatformResize(parentHasResized);
}

ECursor IGContextX11::SetMouseCursor(ECursor cursor)
{
  const ECursor previous = IGContext::SetMouseCursor(cursor);
  if (mView)
    mView->SetCursor(static_cast<int>(cursor));
  return previous;
}

void IGContextX11::HideMouseCursor(bool hide, bool lock)
{
  if (hide == IsCursorHidden())
    return;
  IGContext::HideMouseCursor(hide, lock);
  if (mView)
    mView->HideCursor(hide, lock);
}

void IGContextX11::GetMouseLocation(float& x, float& y) const
{
  if (mView) {
    mView->GetMouseLocation(x, y);
    return;
  }
  IGContext::GetMouseLocation(x, y);
}

bool IGContextX11::OpenURL(const char* url)
{
  return url && X11View::OpenURL(url);
}

void IGContextX11::Track(float x, float y)
{
  mMouseX = x;
  mMouseY = y;
}

void IGContextX11::ViewMouseDown(float x, float y, const ViewPointerMod& mod)
{
  Track(x, y);
  OnMouseDown({IMouseInfo{x, y, 0.f, 0.f, ToMod(mod)}});
}

void IGContextX11::ViewMouseUp(float x, float y, const ViewPointerMod& mod)
{
  Track(x, y);
  OnMouseUp({IMouseInfo{x, y, 0.f, 0.f, ToMod(mod)}});
}

void IGContextX11::ViewMouseDrag(float x, float y, float dX, float dY, const ViewPointerMod& mod)
{
  Track(x, y);
  OnMouseDrag({IMouseInfo{x, y, dX, dY, ToMod(mod)}});
}

void IGContextX11::ViewMouseDblClick(float x, float y, const ViewPointerMod& mod)
{
  Track(x, y);
  OnMouseDblClick(x, y, ToMod(mod));
}

void IGContextX11::ViewMouseOver(float x, float y, const ViewPointerMod& mod)
{
  Track(x, y);
  OnMouseOver(x, y, ToMod(mod));
}

void IGContextX11::ViewMouseOut()
{
  OnMouseOut();
}

void IGContextX11::ViewMouseEnter(float x, float y)
{
  Track(x, y);
  OnMouseEnter(x, y);
}

void IGContextX11::ViewMouseWheel(float x, float y, const ViewPointerMod& mod, float delta)
{
  Track(x, y);
  OnMouseWheel(x, y, ToMod(mod), delta);
}

bool IGContextX11::ViewKey(bool isUp, int vk, const char* utf8, bool S, bool C, bool A, float x, float y)
{
  const IKeyPress key(utf8, vk, S, C, A);
  return isUp ? OnKeyUp(x, y, key) : OnKeyDown(x, y, key);
}

void IGContextX11::PresentFrame(bool drawnRegions)
{
  if (!mView)
    return;
  const PixelImageRef px = GetFramePixels();
  if (!px.IsValid())
    return;
  mPresentRects.clear();
  if (drawnRegions) {
    // The regions are aligned to the pixel grid already; rounding outward only guards the edges.
    const float s = GetBackingPixelScale();
    for (const IRECT& r : DrawnRegions()) {
      mPresentRects.push_back({static_cast<int>(std::floor(r.L * s)), static_cast<int>(std::floor(r.T * s)),
                               static_cast<int>(std::ceil(r.R * s)), static_cast<int>(std::ceil(r.B * s))});
    }
  }
  mView->Present(reinterpret_cast<const uint8_t*>(px.data), px.width, px.height, px.stride, mPresentRects.data(),
                 static_cast<int>(mPresentRects.size()));
}

void IGContextX11::ViewFrame(std::chrono::steady_clock::time_point since)
{
  // Where the host comes back promptly, a long frame is drawn over several turns of its loop and
  // presented whole when done; otherwise (an idle-driven host) at once.
  const bool steps = mView && mView->TakesSteps();
  switch (StepFrame(steps ? since + kFrameStep : FrameClock::time_point::max())) {
  case EFrameStep::Complete:
    PresentFrame(true);
    break;
  case EFrameStep::Partial:
    mView->Wake();
    break;
  case EFrameStep::Clean:
    break;
  }
}

void IGContextX11::ViewExposed()
{
  // Half a frame is never shown: the damage goes out with the frame when it is done.
  if (FramePending())
    return;
  PresentFrame(false);
}

void IGContextX11::ViewClosedByHost()
{
  // The delegate deletes this context; nothing of it is used afterwards.
  GetDelegate().CloseWindow();
}

} // namespace dovemarch
