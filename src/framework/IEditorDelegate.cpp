/*
 * Default implementations for the editor interface, so the plug-in works with no editor attached.
 * The parameter list is built once, in the constructor. UI-facing operations mostly come down to
 * OnParamChangeUI, tagged with where the change came from. Opening the UI and restoring state both
 * push every parameter through SendParameterValueFromDelegate. The size limits are kept ordered so
 * ConstrainEditorResize can clamp against them.
 */
#include "framework/IEditorDelegate.h"

#include <algorithm>

namespace dovemarch {

// Each parameter is default-constructed; in this class the count does not change after
// construction.
IEditorDelegate::IEditorDelegate(int nParams) {
  for (int i = 0; i < nParams; ++i) mParams.push_back(std::make_unique<IParam>());
}

IEditorDelegate::~IEditorDelegate() = default;

void* IEditorDelegate::OpenWindow(void*) { return nullptr; }

void IEditorDelegate::OnParentWindowResize(int, int) {}

void IEditorDelegate::OnUIOpen() {
  // Every index is in range, so GetParam never returns null here.
  for (int i = 0; i < NParams(); ++i) SendParameterValueFromDelegate(i, GetParam(i)->CurrentNormalized(), true);
}

void IEditorDelegate::OnParamChange(int) {}

void IEditorDelegate::OnParamChange(int paramIdx, EParamSource, int) { OnParamChange(paramIdx); }

void IEditorDelegate::OnParamChangeUI(int, EParamSource) {}

// Each parameter gets both the framework hook and the UI hook, with sampleOffset -1.
void IEditorDelegate::OnParamReset(EParamSource source) {
  for (int i = 0; i < NParams(); ++i) {
    OnParamChange(i, source, -1);
    OnParamChangeUI(i, source);
  }
}

// A restored state is shown by the same full push the editor gets when it opens.
void IEditorDelegate::OnRestoreState() { OnUIOpen(); }

bool IEditorDelegate::OnKeyDown(const IKeyPress&) { return false; }

bool IEditorDelegate::OnKeyUp(const IKeyPress&) { return false; }

void IEditorDelegate::SendControlValueFromDelegate(int, double) {}

void IEditorDelegate::SendControlMsgFromDelegate(int, int, int, const void*) {}

// Tag -1 addresses no particular control.
void IEditorDelegate::SendArbitraryMsgFromDelegate(int msgTag, int dataSize, const void* data) {
  SendControlMsgFromDelegate(-1, msgTag, dataSize, data);
}

void IEditorDelegate::SendMidiMsgFromDelegate(const IMidiMsg&) {}

void IEditorDelegate::SendSysexMsgFromDelegate(const ISysEx&) {}

// Only the UI hook runs, tagged kDelegate; the value itself is not stored here.
void IEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double, bool) {
  OnParamChangeUI(paramIdx, kDelegate);
}

void IEditorDelegate::SendParameterValueFromUI(int paramIdx, double) { OnParamChangeUI(paramIdx, kUI); }

// A size inside the limits is accepted unchanged and returns true. Otherwise both sides are
// clamped and false is returned: with the default limits, a width of 5 becomes 10.
bool IEditorDelegate::ConstrainEditorResize(int& width, int& height) const {
  if (width >= mMinWidth && width <= mMaxWidth && height >= mMinHeight && height <= mMaxHeight) return true;
  width = std::clamp(width, mMinWidth, mMaxWidth);
  height = std::clamp(height, mMinHeight, mMaxHeight);
  return false;
}

// Out-of-range indices, including negative ones, give null.
IParam* IEditorDelegate::GetParam(int paramIdx) const {
  if (paramIdx < 0 || paramIdx >= NParams()) return nullptr;
  return mParams[static_cast<size_t>(paramIdx)].get();
}

void IEditorDelegate::SetEditorSizeLimits(int minWidth, int maxWidth, int minHeight, int maxHeight) {
  // Kept ordered so the clamps above are always well-formed.
  mMinWidth = std::min(minWidth, maxWidth);
  // Arguments given in either order work: (800, 400) stores min 400, max 800.
  mMaxWidth = std::max(minWidth, maxWidth);
  mMinHeight = std::min(minHeight, maxHeight);
  mMaxHeight = std::max(minHeight, maxHeight);
}

}  // namespace dovemarch
