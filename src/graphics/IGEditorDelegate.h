#pragma once

// The graphics-owning editor delegate: sits between the editor interface and the plug-in base so one
// plug-in object owns its editor. Main thread only. The header stays free of graphics headers so the
// audio path can include the plug-in class without them.

#include "framework/IEditorDelegate.h"

namespace dovemarch {

class IGContext;

class IGEditorDelegate : public IEditorDelegate {
 public:
  explicit IGEditorDelegate(int nParams);
  ~IGEditorDelegate() override;

  // The open editor's graphics context, null while no editor is open.
  IGContext* GetUI() const { return mGraphics; }

 private:
  IGContext* mGraphics = nullptr;
};

}  // namespace dovemarch
