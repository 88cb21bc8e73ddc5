// The editor's CLAP extensions (clap.gui, clap.posix-fd-support) on IClapPlugin.
#include "clap/IClapPlugin.h"

namespace dovemarch {

const void* IClapPlugin::GuiExtension(const char*) noexcept { return nullptr; }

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
