#pragma once
// The LV2 UI binding: the plug-in's editor as a ui:X11UI child of the host's ui:parent window. It
// reaches the plug-in object through instance access (the editor works on the object directly, as
// under CLAP), runs the editor's timers and X connection from the host's idle calls, and sends the
// editor's control changes to the host as port writes, so the host's automation records them.
// Main thread only.

#include <lv2/ui/ui.h>

#include <cstdint>

#include "lv2/IdleRunLoop.h"

namespace dovemarch::lv2 {

class Lv2Plugin;

class Lv2Ui {
 public:
  Lv2Ui(Lv2Plugin& plugin, LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Resize* resize,
        const LV2UI_Touch* touch);
  ~Lv2Ui();
  Lv2Ui(const Lv2Ui&) = delete;
  Lv2Ui& operator=(const Lv2Ui&) = delete;

  // Opens the editor in parent; the X window id of the editor's view, 0 when it cannot be shown.
  unsigned long Open(unsigned long parent);
  // The host's idle call; non-zero once the editor is gone.
  int Idle();
  // A control port's value from the host (automation, a generic UI, a restored session).
  void PortEvent(uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer);

  // From the plug-in's side.
  void WriteControl(uint32_t port, float value);
  void Touch(uint32_t port, bool grabbed);
  bool RequestSize(int width, int height);
  // The plug-in instance is being destroyed before this UI.
  void PluginGone();

 private:
  void Close();

  Lv2Plugin* plugin_ = nullptr;
  LV2UI_Write_Function write_ = nullptr;
  LV2UI_Controller controller_ = nullptr;
  const LV2UI_Resize* resize_ = nullptr;
  const LV2UI_Touch* touch_ = nullptr;
  IdleRunLoop loop_;
  bool open_ = false;
};

}  // namespace dovemarch::lv2
