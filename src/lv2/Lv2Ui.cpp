/*
 * Runs the plug-in's editor for an LV2 host. Open attaches this UI to the instance, gives the
 * editor the idle run loop and opens its window inside the host's parent; Idle pumps that loop;
 * PortEvent turns host control values into parameter changes; WriteControl, Touch and RequestSize
 * forward to the host features passed at construction. Close undoes Open only while this UI is the
 * attached one, and PluginGone drops the instance so later calls return early.
 */
#include "lv2/Lv2Ui.h"

#include <cmath>
#include <cstdint>

#include "framework/IParam.h"
#include "graphics/IGContext.h"
#include "lv2/Lv2Plugin.h"

namespace dovemarch::lv2 {

Lv2Ui::Lv2Ui(Lv2Plugin& plugin, LV2UI_Write_Function write, LV2UI_Controller controller,
             const LV2UI_Resize* resize, const LV2UI_Touch* touch)
    : plugin_(&plugin), write_(write), controller_(controller), resize_(resize), touch_(touch) {}

Lv2Ui::~Lv2Ui() { Close(); }

unsigned long Lv2Ui::Open(unsigned long parent) {
  // A zero parent, or an instance another UI already shows, gets no editor.
  if (!plugin_ || parent == 0 || plugin_->AttachedUi()) return 0;
  IPlugin& plug = plugin_->Plug();
  if (!plug.HasUI()) return 0;
  // Attached before opening, so the Close below can undo a failed open.
  plugin_->AttachUi(this);
  plug.SetHostRunLoop(&loop_);
  plug.AttachHostRunLoop(&loop_);
  void* view = plug.OpenWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)));
  if (!view) {
    // open_ is still false here, so Close detaches without calling CloseWindow.
    Close();
    return 0;
  }
  open_ = true;
  if (IGContext* ui = plug.GetUI()) {
    const float scale = ui->GetPlatformWindowScale();
    // The host gets physical pixels: a 400-wide editor at scale 2 asks for 800.
    RequestSize(static_cast<int>(scale * static_cast<float>(ui->WindowWidth())),
                static_cast<int>(scale * static_cast<float>(ui->WindowHeight())));
  }
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(view));
}

void Lv2Ui::Close() {
  if (!plugin_) return;
  IPlugin& plug = plugin_->Plug();
  if (plugin_->AttachedUi() == this) {
    if (open_) plug.CloseWindow();
    plug.SetHostRunLoop(nullptr);
    plug.AttachHostRunLoop(nullptr);
    plugin_->AttachUi(nullptr);
  }
  open_ = false;
}

void Lv2Ui::PluginGone() {
  Close();
  plugin_ = nullptr;
}

int Lv2Ui::Idle() {
  // Non-zero tells the host the editor is gone, which also covers a UI never opened.
  if (!plugin_ || !open_) return 1;
  loop_.Idle();
  // The host may have destroyed the parent window under the editor.
  const IGContext* ui = plugin_->Plug().GetUI();
  return ui && ui->WindowIsOpen() ? 0 : 1;
}

void Lv2Ui::PortEvent(uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer) {
  if (!plugin_ || format != 0 || bufferSize != sizeof(float) || !buffer) return;
  if (!plugin_->Layout().IsParam(port)) return;
  const float value = *static_cast<const float*>(buffer);
  if (!std::isfinite(value)) return;
  IPlugin& plug = plugin_->Plug();
  const int idx = static_cast<int>(port);
  IParam* param = plug.GetParam(idx);
  // The echo of the editor's own write changes nothing.
  if (param->CurrentValue() == param->SnapAndClamp(value)) return;
  param->SetValue(value);
  plug.SendParameterValueFromDelegate(idx, value, false);
}

void Lv2Ui::WriteControl(uint32_t port, float value) {
  if (write_) write_(controller_, port, sizeof(float), 0, &value);
}

void Lv2Ui::Touch(uint32_t port, bool grabbed) {
  if (touch_ && touch_->touch) touch_->touch(touch_->handle, port, grabbed);
}

bool Lv2Ui::RequestSize(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  // The host's resize returns 0 on success; without the feature the request counts as granted.
  if (resize_ && resize_->ui_resize) return resize_->ui_resize(resize_->handle, width, height) == 0;
  return true;
}

}  // namespace dovemarch::lv2
