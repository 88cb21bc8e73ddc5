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

namespace {

// The host gives sizes in device pixels; the editor's size limits are in its own units at the host's
// scale. set_size and adjust_size read a length the same way: truncated, and never beyond int.
int ToEditorUnits(uint32_t pixels, float hostScale) {
  const double units = static_cast<double>(pixels) / static_cast<double>(hostScale);
  return static_cast<int>(std::min(units, static_cast<double>(INT32_MAX)));
}

// The device-pixel length that reads as `units` (the smallest, or with `largest` the largest, when
// several do), or the nearest one that reads on the right side of it when none does.
uint32_t ToDevicePixels(int units, float hostScale, bool largest) {
  const double guess = std::clamp(std::floor(static_cast<double>(units) * hostScale), 0.0, double{UINT32_MAX});
  uint32_t px = static_cast<uint32_t>(guess);
  if (largest) {
    while (px < UINT32_MAX && ToEditorUnits(px + 1, hostScale) <= units) ++px;
    while (px > 0 && ToEditorUnits(px, hostScale) > units) --px;
  } else {
    while (px > 0 && ToEditorUnits(px - 1, hostScale) >= units) --px;
    while (px < UINT32_MAX && ToEditorUnits(px, hostScale) < units) ++px;
  }
  return px;
}

}  // namespace

const void* IClapPlugin::GuiExtension(const char* id) noexcept {
  if (plug_->HasUI() && !std::strcmp(id, CLAP_EXT_GUI)) return &sGui;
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
  const bool ok = plug_->HasUI() && guiIsApiSupported(api, isFloating) && host_.canUseTimerSupport() &&
                  host_.canUsePosixFdSupport();
  if (ok) {
    plug_->SetHostRunLoop(&HostRunLoop());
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
  plug_->CloseWindow();
  guiWindowOpen_ = false;
  guiParent_ = 0;
  plug_->SetHostRunLoop(nullptr);
}

bool IClapPlugin::GuiWindowIsOpen() const noexcept {
  return guiWindowOpen_ && plug_->GetUI() && plug_->GetUI()->WindowIsOpen();
}

bool IClapPlugin::guiSetScale(double scale) noexcept {
  if (!plug_->HasUI() || !std::isfinite(scale) || scale <= 0.0) return false;
  plug_->SetScreenScale(static_cast<float>(scale));
  // The window's pixel size follows the scale.
  if (IGContext* ui = plug_->GetUI()) {
    editorWidth_ = static_cast<int>(ui->GetPlatformWindowScale() * static_cast<float>(ui->WindowWidth()));
    editorHeight_ = static_cast<int>(ui->GetPlatformWindowScale() * static_cast<float>(ui->WindowHeight()));
  }
  return true;
}

bool IClapPlugin::guiGetSize(uint32_t* width, uint32_t* height) noexcept {
  if (!plug_->HasUI() || !width || !height) return false;
  *width = static_cast<uint32_t>(editorWidth_);
  *height = static_cast<uint32_t>(editorHeight_);
  return true;
}

bool IClapPlugin::guiCanResize() noexcept { return plug_->HasUI() && plug_->GetHostResizeEnabled(); }

bool IClapPlugin::guiGetResizeHints(clap_gui_resize_hints*) noexcept { return false; }

// Judges the rectangle as set_size will read it: in the editor's units at the host's scale. A length
// within the limits comes back as given; one outside comes back as the device pixels of the limit.
bool IClapPlugin::guiAdjustSize(uint32_t* width, uint32_t* height) noexcept {
  if (!plug_->HasUI() || !width || !height) return false;
  const float ss = plug_->GetHostScreenScale();
  const int givenW = ToEditorUnits(*width, ss);
  const int givenH = ToEditorUnits(*height, ss);
  int w = givenW, h = givenH;
  plug_->ConstrainEditorResize(w, h);
  if (w != givenW) *width = ToDevicePixels(w, ss, w < givenW);
  if (h != givenH) *height = ToDevicePixels(h, ss, h < givenH);
  return true;
}

bool IClapPlugin::guiSetSize(uint32_t width, uint32_t height) noexcept {
  if (!plug_->HasUI()) return false;
  // X11 sizes are device pixels; the editor scales its layout in logical points.
  const float ss = plug_->GetHostScreenScale();
  plug_->OnParentWindowResize(ToEditorUnits(width, ss), ToEditorUnits(height, ss));
  if (IGContext* ui = plug_->GetUI()) {
    editorWidth_ = static_cast<int>(ui->GetPlatformWindowScale() * static_cast<float>(ui->WindowWidth()));
    editorHeight_ = static_cast<int>(ui->GetPlatformWindowScale() * static_cast<float>(ui->WindowHeight()));
  }
  return true;
}

bool IClapPlugin::GUIWindowAttach(clap_xwnd parent) noexcept {
  if (parent == 0 || !plug_->HasUI()) return false;
  guiParent_ = parent;
  void* view = plug_->OpenWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)));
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
  if (!plug_->HasUI() || guiParent_ == 0 || !guiCreated_) return false;
  if (GuiWindowIsOpen()) return true;
  guiWindowOpen_ = plug_->OpenWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(guiParent_))) != nullptr;
  return guiWindowOpen_;
}

bool IClapPlugin::guiHide() noexcept {
  if (!plug_->HasUI()) return false;
  plug_->CloseWindow();
  guiWindowOpen_ = false;
  return true;
}

bool IClapPlugin::ResizeEditor(int width, int height) {
  if (plug_->HasUI()) {
    if ((width != editorWidth_ || height != editorHeight_) && width > 0 && height > 0 && host_.hostGui &&
        host_.hostGui->request_resize)
      host_.hostGui->request_resize(host_.clapHost(), static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    editorWidth_ = width;
    editorHeight_ = height;
  }
  return true;
}

}  // namespace dovemarch
