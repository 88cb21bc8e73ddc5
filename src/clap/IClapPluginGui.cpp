// The editor's CLAP extension (clap.gui with the "x11" window api) on IClapPlugin. The editor's view
// runs its frame timer and watches its X connection through the host's timer-support and
// posix-fd-support (the run loop), so a host without them gets no editor. Main thread only.
#include "clap/IClapPlugin.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "graphics/IGContext.h"

namespace dovemarch {

const void* IClapPlugin::GuiExtension(const char* id) noexcept {
  if (HasUI() && !std::strcmp(id, CLAP_EXT_GUI)) return &sGui;
  return nullptr;
}

bool IClapPlugin::guiIsApiSupported(const char* api, bool isFloating) noexcept {
  return !isFloating && api && !std::strcmp(api, CLAP_WINDOW_API_X11);
}

bool IClapPlugin::guiGetPreferredApi(const char**, bool*) noexcept { return false; }

bool IClapPlugin::guiCreate(const char* api, bool isFloating) noexcept {
  guiApi_ = api ? api : "";
  guiFloating_ = isFloating;
  guiParentSet_ = false;
  // Without host timers and descriptor watches the editor could never redraw or see input.
  const bool ok = HasUI() && guiIsApiSupported(api, isFloating) && host_.canUseTimerSupport() &&
                  host_.canUsePosixFdSupport();
  if (ok) {
    SetHostRunLoop(&HostRunLoop());
    guiCreated_ = true;
  }
  return ok;
}

void IClapPlugin::guiDestroy() noexcept {
  GuiTeardown();
  guiCreated_ = false;
  guiParentSet_ = false;
}

void IClapPlugin::GuiTeardown() noexcept {
  CloseWindow();
  guiWindowOpen_ = false;
  guiParent_ = 0;
  SetHostRunLoop(nullptr);
}

bool IClapPlugin::GuiWindowIsOpen() const noexcept {
  return guiWindowOpen_ && GetUI() && GetUI()->WindowIsOpen();
}

bool IClapPlugin::guiSetScale(double scale) noexcept {
  if (!HasUI() || !std::isfinite(scale) || scale <= 0.0) return false;
  SetScreenScale(static_cast<float>(scale));
  // The window's pixel size follows the scale.
  if (IGContext* ui = GetUI()) {
    editorWidth_ = static_cast<int>(ui->GetPlatformWindowScale() * static_cast<float>(ui->WindowWidth()));
    editorHeight_ = static_cast<int>(ui->GetPlatformWindowScale() * static_cast<float>(ui->WindowHeight()));
  }
  return true;
}

bool IClapPlugin::guiGetSize(uint32_t* width, uint32_t* height) noexcept {
  if (!HasUI() || !width || !height) return false;
  *width = static_cast<uint32_t>(editorWidth_);
  *height = static_cast<uint32_t>(editorHeight_);
  return true;
}

bool IClapPlugin::guiCanResize() noexcept { return HasUI() && GetHostResizeEnabled(); }

bool IClapPlugin::guiGetResizeHints(clap_gui_resize_hints*) noexcept { return false; }

bool IClapPlugin::guiAdjustSize(uint32_t* width, uint32_t* height) noexcept {
  if (!HasUI() || !width || !height) return false;
  int w = static_cast<int>(std::min<uint32_t>(*width, INT32_MAX));
  int h = static_cast<int>(std::min<uint32_t>(*height, INT32_MAX));
  ConstrainEditorResize(w, h);
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  return true;
}

bool IClapPlugin::guiSetSize(uint32_t width, uint32_t height) noexcept {
  if (!HasUI()) return false;
  // X11 sizes are device pixels; the editor scales its layout in logical points.
  const float ss = GetHostScreenScale();
  const int w = static_cast<int>(static_cast<float>(std::min<uint32_t>(width, INT32_MAX)) / ss);
  const int h = static_cast<int>(static_cast<float>(std::min<uint32_t>(height, INT32_MAX)) / ss);
  OnParentWindowResize(w, h);
  if (IGContext* ui = GetUI()) {
    editorWidth_ = static_cast<int>(ui->GetPlatformWindowScale() * static_cast<float>(ui->WindowWidth()));
    editorHeight_ = static_cast<int>(ui->GetPlatformWindowScale() * static_cast<float>(ui->WindowHeight()));
  }
  return true;
}

bool IClapPlugin::GUIWindowAttach(clap_xwnd parent) noexcept {
  if (parent == 0 || !HasUI()) return false;
  guiParent_ = parent;
  void* view = OpenWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)));
  guiWindowOpen_ = view != nullptr;
  if (!view) {
    guiParent_ = 0;
    return false;
  }
  return true;
}

bool IClapPlugin::guiSetParent(const clap_window* window) noexcept {
  // The view needs the run loop that create hooked up.
  if (!window || !guiCreated_ || !guiIsApiSupported(window->api, false)) return false;
  const bool ok = GUIWindowAttach(window->x11);
  if (ok) guiParentSet_ = true;
  return ok;
}

bool IClapPlugin::guiSetTransient(const clap_window*) noexcept { return false; }

void IClapPlugin::guiSuggestTitle(const char*) noexcept {}

bool IClapPlugin::guiShow() noexcept {
  if (!HasUI() || guiParent_ == 0 || !guiCreated_) return false;
  if (GuiWindowIsOpen()) return true;
  guiWindowOpen_ = OpenWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(guiParent_))) != nullptr;
  return guiWindowOpen_;
}

bool IClapPlugin::guiHide() noexcept {
  if (!HasUI()) return false;
  CloseWindow();
  guiWindowOpen_ = false;
  return true;
}

bool IClapPlugin::EditorResize(int width, int height) {
  if (HasUI()) {
    if ((width != editorWidth_ || height != editorHeight_) && width > 0 && height > 0 && host_.hostGui &&
        host_.hostGui->request_resize)
      host_.hostGui->request_resize(host_.clapHost(), static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    editorWidth_ = width;
    editorHeight_ = height;
  }
  return true;
}

}  // namespace dovemarch
