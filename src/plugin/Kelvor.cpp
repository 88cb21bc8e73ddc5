#include "plugin/Kelvor.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "editor/ControlPanel.h"
#include "editor/KelvorControl.h"
#include "editor/KelvorLayout.h"
#include "framework/Preferences.h"
#include "graphics/IGContext.h"

namespace dovemarch {

std::unique_ptr<IPlugin> MakePlug(EAPI plugAPI) {
  static std::mutex constructionMutex;
  std::lock_guard lock(constructionMutex);
  // A construction that runs out of memory must not unwind into the host's C code.
  try {
    return std::make_unique<Kelvor>(plugAPI);
  } catch (...) {
    return nullptr;
  }
}

Kelvor::Kelvor(EAPI plugAPI) : IPlugin(MakeKelvorConfig(), plugAPI) {
  GetParam(kParamReset)->InitBool("reset", false, "", 0, "", "off", "on");
  GetParam(kParamBright)
      ->InitDouble("bright", kBrightDefault, kBrightMin, kBrightMax, kBrightStep, "x", 0, "",
                   ShapePowCurve(kBrightCurvePower), kUnitCustom);
  IParam* colorMap = GetParam(kParamColorMap);
  colorMap->InitEnum("colormap", kDefaultColorMap, kNumColorMaps, "", 0, "");
  colorMap->SetDisplayText(1, "thermal");
  colorMap->SetDisplayText(2, "chlorine");
  colorMap->SetDisplayText(0, "pompeii");
  colorMap->SetDisplayText(3, "brrr");
  InstallKelvorEditor(*this);
}

Kelvor::~Kelvor() {
  // An editor still open is closed by a base destructor, after this object's members are gone: its
  // controls must not reach back into them.
  if (mEditorView) mEditorView->DetachPlugin();
  if (mControlPanel) mControlPanel->DetachPlugin();
}

void Kelvor::OnParamChange(int paramIdx) {
  // Main thread only (see the header): the view and the panel are editor-thread objects.
  switch (paramIdx) {
    case kParamBright:
    case kParamColorMap:
      if (mEditorView) mEditorView->SetDisplayParams(GetBright(), GetColorMap());
      break;
    case kParamReset:
      if (mControlPanel) mControlPanel->Reset(GetParam(kParamReset)->CurrentValue() >= 0.5);
      break;
    default:
      break;
  }
}

void Kelvor::OnParamChange(int paramIdx, EParamSource source, int) {
  if (source == kHost) return;
  OnParamChange(paramIdx);
}

void Kelvor::OnParamChangeUI(int paramIdx, EParamSource source) {
  if (source == kDelegate) OnParamChange(paramIdx);
}

void Kelvor::CycleColorMap() {
  const int current = static_cast<int>(GetParam(kParamColorMap)->CurrentValue());
  GetParam(kParamColorMap)->SetValue((current + 1) % kNumColorMaps);
  OnParamChange(kParamColorMap);
  // The colour map is saved with the project; the host learns it changed, not its new value.
  InformHostOfStateChange();
}

void Kelvor::RefreshEditorMods() {
  // A loaded state replaces the mods and the display settings the open view shows.
  if (!mEditorView) return;
  mEditorView->SyncMods(&mMods);
  mEditorView->SetDisplayParams(GetBright(), GetColorMap());
}

void Kelvor::ShowModsInEditor() {
  if (mEditorView) mEditorView->SyncMods(&mMods);
}

void Kelvor::OnUIClose() {
  // A gesture the closing editor never finished (no release came) is complete as it stands.
  if (mEditDepth > 0) {
    mEditDepth = 1;
    EndModEdit();
  }
  if (IGContext* ui = GetUI()) prefs::SaveDisplayScale(kKelvorProductName, ui->GetDrawScale());
  mEditorView = nullptr;
  mControlPanel = nullptr;
}

void Kelvor::OnParentWindowResize(int width, int height) {
  IGContext* ui = GetUI();
  if (!ui || width < 1 || height < 1) return;
  const float scale = std::max(static_cast<float>(width) / kKelvorEditorWidth,
                               static_cast<float>(height) / kKelvorEditorHeight);
  ui->Resize(kKelvorEditorWidth, kKelvorEditorHeight, scale, false);
  prefs::SaveDisplayScale(kKelvorProductName, ui->GetDrawScale());
}

}  // namespace dovemarch
