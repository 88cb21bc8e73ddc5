#pragma once

// Root of the plug-in class chain: the interface through which one plug-in object talks to its editor.
// Owns the parameter list and the editor size limits. Its own implementations know nothing about
// graphics, so an instance works fully without an editor; the graphics delegate overrides the
// editor-facing operations and the host-messaging base the ones that carry edits to the host.
// Main thread, except OnParamChange, which runs on whichever thread applied the change.

#include <memory>
#include <vector>

#include "framework/IMidiMsg.h"
#include "framework/IParam.h"

namespace dovemarch {

struct IKeyPress;

enum EParamSource : int {
  kReset = 0,
  kHost = 1,
  kPresetRecall = 2,
  kUI = 3,
  kDelegate = 4,
};

class IEditorDelegate {
 public:
  static constexpr int kDefaultMinSize = 10;
  static constexpr int kDefaultMaxSize = 100000;

  explicit IEditorDelegate(int nParams);
  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;
  virtual ~IEditorDelegate();

  virtual void* OpenWindow(void* parent);
  virtual void CloseWindow() {}
  virtual void OnParentWindowResize(int width, int height);
  virtual void OnUIOpen();
  virtual void OnUIClose() {}
  virtual void OnParamChange(int paramIdx);
  // The framework's form; the default forwards to the one-argument hook.
  virtual void OnParamChange(int paramIdx, EParamSource source, int sampleOffset = -1);
  virtual void OnParamChangeUI(int paramIdx, EParamSource source);
  virtual void OnParamReset(EParamSource source);
  virtual void OnRestoreState();
  virtual bool OnKeyDown(const IKeyPress& key);
  virtual bool OnKeyUp(const IKeyPress& key);
  virtual void SendControlValueFromDelegate(int ctrlTag, double normalizedValue);
  virtual void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize = 0, const void* data = nullptr);
  virtual void SendArbitraryMsgFromDelegate(int msgTag, int dataSize = 0, const void* data = nullptr);
  virtual void SendMidiMsgFromDelegate(const IMidiMsg& msg);
  virtual void SendSysexMsgFromDelegate(const ISysEx& msg);
  virtual void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized);
  virtual void BeginInformHostOfParamChangeFromUI(int) {}
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue);
  virtual void EndInformHostOfParamChangeFromUI(int) {}
  virtual bool EditorResizeFromUI(int, int, bool) { return false; }
  virtual bool ConstrainEditorResize(int& width, int& height) const;
  virtual void SetScreenScale(float) {}

  int NParams() const { return static_cast<int>(mParams.size()); }
  IParam* GetParam(int paramIdx) const;

  void SetEditorSizeLimits(int minWidth, int maxWidth, int minHeight, int maxHeight);
  int GetMinWidth() const { return mMinWidth; }
  int GetMaxWidth() const { return mMaxWidth; }
  int GetMinHeight() const { return mMinHeight; }
  int GetMaxHeight() const { return mMaxHeight; }

 private:
  std::vector<std::unique_ptr<IParam>> mParams;
  int mMinWidth = kDefaultMinSize;
  int mMaxWidth = kDefaultMaxSize;
  int mMinHeight = kDefaultMinSize;
  int mMaxHeight = kDefaultMaxSize;
};

}  // namespace dovemarch
