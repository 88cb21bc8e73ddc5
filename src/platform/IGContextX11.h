#pragma once
// The graphics context with a window: an X11 child view inside the host's parent window that
// presents the context's frames, feeds it pointer and key input and runs its frame timer on the
// host's run loop. Main thread only.

#include "graphics/IGContext.h"
#include "platform/X11View.h"

#include <memory>

namespace dovemarch {

class IGContextX11 : public IGContext, private IX11ViewClient {
public:
  IGContextX11(IGEditorDelegate& dlg, int w, int h, int fps = 18, float scale = 1.f);
  ~IGContextX11() override;

  // parent is the host's X11 window id; returns the view's window id (as a pointer) or null.
  void* OpenWindow(void* parent) override;
  void CloseWindow() override;
  bool WindowIsOpen() const override { return mView != nullptr; }
  void PlatformResize(bool parentHasResized) override;
  // X11 sizes are device pixels: the host's scale is the window scale.
  float GetPlatformWindowScale() const override { return GetScreenScale(); }
  ECursor SetMouseCursor(ECursor cursor) override;
  void HideMouseCursor(bool hide = true, bool lock = true) override;
  void GetMouseLocation(float& x, float& y) const override;
  bool OpenURL(const char* url) override;

  X11View* View() const { return mView.get(); }

private:
  float ViewBackingScale() const override { return GetBackingPixelScale(); }
  bool ViewHasCapture() const override { return ControlIsCaptured(); }
  void ViewMouseDown(float x, float y, const ViewPointerMod& mod) override;
  void ViewMouseUp(float x, float y, const ViewPointerMod& mod) override;
  void ViewMouseDrag(float x, float y, float dX, float dY, const ViewPointerMod& mod) override;
  void ViewMouseDblClick(float x, float y, const ViewPointerMod& mod) override;
  void ViewMouseOver(float x, float y, const ViewPointerMod& mod) override;
  void ViewMouseOut() override;
  void ViewMouseEnter(float x, float y) override;
  bool ViewWantsKeyFocus(float x, float y) override { return WantsKeyFocus(x, y); }
  void ViewMouseWheel(float x, float y, const ViewPointerMod& mod, float delta) override;
  bool ViewKey(bool isUp, int vk, const char* utf8, bool S, bool C, bool A, float x, float y) override;
  void ViewFrame(std::chrono::steady_clock::time_point since) override;
  bool ViewFramePending() const override { return FramePending(); }
  void ViewExposed() override;
  void ViewClosedByHost() override;

  // Sends the regions the last frame drew (all of the image when wholeFrame), and pending damage.
  void PresentFrame(bool drawnRegions);
  void Track(float x, float y);

  std::unique_ptr<X11View> mView;
  std::vector<ViewPixelRect> mPresentRects;
};

} // namespace dovemarch
