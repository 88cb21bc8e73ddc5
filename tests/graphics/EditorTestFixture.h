#pragma once
// A plug-in-less editor for control tests: an editor delegate with the plug-in's three parameters
// ("reset", "bright", "colormap") and an off-screen graphics context with the editor's font, that
// records what the controls send towards the plug-in and the host.

#include "framework/ResourcePaths.h"
#include "graphics/IGContext.h"
#include "graphics/IGEditorDelegate.h"

#include <memory>
#include <string>
#include <vector>

namespace plimvex::test {

class RecordingDelegate : public dovemarch::IGEditorDelegate {
public:
  RecordingDelegate() : IGEditorDelegate(3)
  {
    GetParam(0)->InitBool("reset", false);
    GetParam(1)->InitDouble("bright", 1.0, 0.0, 2.0, 0.01);
    GetParam(2)->InitEnum("colormap", 0, {"pompeii", "thermal", "chlorine", "brrr"});
  }

  void BeginInformHostOfParamChangeFromUI(int idx) override { log.push_back("begin " + std::to_string(idx)); }
  void EndInformHostOfParamChangeFromUI(int idx) override { log.push_back("end " + std::to_string(idx)); }
  void SendParameterValueFromUI(int idx, double normalized) override
  {
    GetParam(idx)->SetNormalized(normalized);
    sent.push_back({idx, normalized});
    IGEditorDelegate::SendParameterValueFromUI(idx, normalized);
  }
  void OnParamChangeUI(int idx, dovemarch::EParamSource source) override
  {
    log.push_back("changeUI " + std::to_string(idx) + " " + std::to_string(static_cast<int>(source)));
  }
  void OnUIClose() override { log.push_back("uiclose"); }
  bool EditorResizeFromUI(int w, int h, bool) override
  {
    log.push_back("resize " + std::to_string(w) + "x" + std::to_string(h));
    return true;
  }

  struct Sent {
    int idx;
    double value;
  };
  std::vector<Sent> sent;
  std::vector<std::string> log;
};

// Off-screen context that remembers cursor changes and opened addresses.
class TestContext : public dovemarch::IGContext {
public:
  using IGContext::IGContext;

  dovemarch::ECursor SetMouseCursor(dovemarch::ECursor cursor) override
  {
    cursors.push_back(static_cast<int>(cursor));
    return IGContext::SetMouseCursor(cursor);
  }
  bool OpenURL(const char* url) override
  {
    urls.push_back(url ? url : "");
    return true;
  }

  std::vector<int> cursors;
  std::vector<std::string> urls;
};

inline std::unique_ptr<TestContext> MakeEditorContext(RecordingDelegate& d, float scale = 1.f)
{
  auto g = std::make_unique<TestContext>(d, 640, 540, 18, scale);
  g->SetBundleID(dovemarch::kPlugBundleID);
  g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  return g;
}

inline dovemarch::IMouseMod Mod(bool shift = false, bool ctrl = false, bool right = false)
{
  return dovemarch::IMouseMod(!right, right, shift, ctrl);
}

} // namespace plimvex::test
