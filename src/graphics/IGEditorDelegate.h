#pragma once

// The graphics-owning editor delegate: sits between the editor interface and the plug-in base so one
// plug-in object owns its editor. Creates the graphics context through a factory when the host opens
// the editor, has the controls built by a layout function, routes parameter values to the controls
// and forwards size, scale and key events to the context. Owns the context, which owns the controls.
// Main thread only. The header stays free of graphics headers so the audio path can include the
// plug-in class without them.

#include "framework/IEditorDelegate.h"

#include <functional>
#include <memory>

namespace dovemarch {

class IGContext;
class IHostRunLoop;

class IGEditorDelegate : public IEditorDelegate {
 public:
  using MakeGraphicsFunc = std::function<std::unique_ptr<IGContext>(IGEditorDelegate& delegate)>;
  using LayoutFunc = std::function<void(IGContext* graphics)>;

  explicit IGEditorDelegate(int nParams);
  ~IGEditorDelegate() override;

  void* OpenWindow(void* parent) override;
  void CloseWindow() override;
  void OnParentWindowResize(int width, int height) override;
  bool OnKeyDown(const IKeyPress& key) override;
  bool OnKeyUp(const IKeyPress& key) override;
  void SendControlValueFromDelegate(int ctrlTag, double normalizedValue) override;
  void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize = 0, const void* data = nullptr) override;
  void SendMidiMsgFromDelegate(const IMidiMsg& msg) override;
  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;
  // Remembered for editors opened later (hosts usually set the scale before the parent).
  void SetScreenScale(float scale) override;

  // Runs the make-graphics function; null when none is set or it fails. The caller owns the result.
  std::unique_ptr<IGContext> CreateGraphics();
  void LayoutUI(IGContext* graphics);
  // Puts every parameter's current value on the controls of graphics, as opening the editor does for
  // the delegate's own context: for an editor laid out apart from it (off-screen pictures).
  void ShowParameterValues(IGContext& graphics);

  void SetMakeGraphicsFunc(MakeGraphicsFunc func) { mMakeGraphicsFunc = std::move(func); }
  void SetLayoutFunc(LayoutFunc func) { mLayoutFunc = std::move(func); }

  // The open editor's graphics context, null while no editor is open.
  IGContext* GetUI() const { return mGraphics.get(); }
  // The backing scale the host gave (device pixels per logical point), 1 until told otherwise.
  float GetHostScreenScale() const { return mScreenScale; }

  // Where the editor's view runs its frame timer and watches its X connection (the host binding).
  void SetHostRunLoop(IHostRunLoop* loop) { mHostRunLoop = loop; }
  IHostRunLoop* GetHostRunLoop() const { return mHostRunLoop; }

 private:
  void ShowParameterValue(IGContext& graphics, int paramIdx, double normalizedValue);

  MakeGraphicsFunc mMakeGraphicsFunc;
  LayoutFunc mLayoutFunc;
  std::unique_ptr<IGContext> mGraphics;
  int mRememberedWidth = 0;
  int mRememberedHeight = 0;
  float mRememberedScale = 0.f;
  float mScreenScale = 1.f;
  bool mClosing = false;
  IHostRunLoop* mHostRunLoop = nullptr;
};

}  // namespace dovemarch
