/*
 * Checks Kelvor from the outside: its three parameters and fixed configuration, colour map
 * cycling, which changes reach the editor at once and which wait for the main thread, and how
 * parent window resizes set and save the draw scale. KelvorSpy logs each one-argument
 * OnParamChange so tests can see when the editor would be told. The KelvorEditor fixture opens a
 * windowless editor whose preferences go to a private XDG_CONFIG_HOME, which it puts back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <string>
#include <vector>

#include "framework/Preferences.h"
#include "graphics/EditorTestFixture.h"
#include "plugin/Kelvor.h"

using namespace dovemarch;

namespace {

// Records the calls that would reach the editor.
class KelvorSpy : public Kelvor {
 public:
  KelvorSpy() : Kelvor() {}
  using Kelvor::OnParamChange;
  void OnParamChange(int paramIdx) override {
    editorUpdates.push_back(paramIdx);
    Kelvor::OnParamChange(paramIdx);
  }
  std::vector<int> editorUpdates;
};

std::string DisplayWithLabel(const IParam& p) {
  std::string out;
  p.GetDisplayWithLabel(out);
  return out;
}

}  // namespace

TEST(Kelvor, FreshInstanceParameters) {
  Kelvor plug;
  ASSERT_EQ(plug.NParams(), 3);
  const struct {
    int idx;
    const char* name;
    double value;
    const char* display;
    IParam::EParamType type;
  } cases[] = {
      {kParamReset, "reset", 0.0, "off", IParam::kTypeBool},
      {kParamBright, "bright", 1.0, "1.0 x", IParam::kTypeDouble},
      {kParamColorMap, "colormap", 3.0, "brrr", IParam::kTypeEnum},
  };
  for (const auto& c : cases) {
    const IParam& p = *plug.GetParam(c.idx);
    EXPECT_STREQ(p.GetName(), c.name);
    EXPECT_EQ(p.CurrentValue(), c.value) << c.name;
    EXPECT_EQ(DisplayWithLabel(p), c.display) << c.name;
    EXPECT_EQ(p.Type(), c.type) << c.name;
    EXPECT_TRUE(p.GetCanAutomate()) << c.name;
    EXPECT_STREQ(p.GetGroup(), "");
  }
  const IParam& bright = *plug.GetParam(kParamBright);
  EXPECT_FALSE(bright.GetStepped());
  EXPECT_NEAR(bright.DefaultValue(true), 0.3015, 1e-4);
  const IParam& colorMap = *plug.GetParam(kParamColorMap);
  ASSERT_EQ(colorMap.NDisplayTexts(), 4);
  double v = -1;
  // Display index and value differ: entry 0 of the list is "thermal" with value 1, while the text
  // for value 0 is "pompeii".
  EXPECT_STREQ(colorMap.GetDisplayTextAtIdx(0, &v), "thermal");
  EXPECT_EQ(v, 1.0);
  EXPECT_STREQ(colorMap.GetDisplayText(0), "pompeii");
  EXPECT_STREQ(colorMap.GetDisplayText(2), "chlorine");
}

TEST(Kelvor, Configuration) {
  Kelvor plug;
  EXPECT_EQ(plug.GetPluginName(), "Plimvex");
  EXPECT_EQ(plug.GetMfrName(), "Brenk");
  // Each ID packs four characters into one int, the first character in the top byte.
  EXPECT_EQ(plug.GetUniqueID(), ('P' << 24) | ('l' << 16) | ('v' << 8) | 'x');
  EXPECT_EQ(plug.GetMfrID(), ('B' << 24) | ('r' << 16) | ('n' << 8) | 'k');
  EXPECT_EQ(plug.GetPluginVersion(false), 0x00040100);
  EXPECT_EQ(plug.GetBundleID(), "com.Brenk.clap.Plimvex");
  EXPECT_EQ(plug.GetAppGroupID(), "group.com.Brenk.Plimvex");
  EXPECT_EQ(plug.GetEditorWidth(), 640);
  EXPECT_EQ(plug.GetEditorHeight(), 540);
  EXPECT_EQ(plug.GetLatency(), 0);
  EXPECT_EQ(plug.NIOConfigs(), 2);
  EXPECT_TRUE(plug.HasUI());
  EXPECT_TRUE(plug.DoesStateChunks());
  int w = 100, h = 5000;
  // Each side is clamped on its own: width 100 rises to 213 and height 5000 falls to 1620. The
  // bounds equal one third and three times the 640 by 540 editor size, with the width rounded
  // down.
  EXPECT_FALSE(plug.ConstrainEditorResize(w, h));
  EXPECT_EQ(w, 213);
  EXPECT_EQ(h, 1620);
  w = 3000;
  h = 10;
  plug.ConstrainEditorResize(w, h);
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 180);
}

TEST(Kelvor, CycleColorMapWrapsAndTouchesNothingElse) {
  KelvorSpy plug;
  plug.GetParam(kParamBright)->SetValue(2.5);
  // A fresh instance starts at colour map 3, so the first cycle wraps to 0.
  const int expected[] = {0, 1, 2, 3, 0};
  for (int next : expected) {
    plug.CycleColorMap();
    EXPECT_EQ(plug.GetColorMap(), next);
  }
  EXPECT_EQ(plug.GetBright(), 2.5);
  EXPECT_EQ(plug.GetParam(kParamReset)->CurrentValue(), 0.0);
  EXPECT_EQ(plug.editorUpdates, (std::vector<int>{2, 2, 2, 2, 2}));
}

TEST(Kelvor, HostChangesReachTheEditorOnlyThroughTheQueue) {
  KelvorSpy plug;
  // What the binding does for a host event, possibly on the audio thread.
  plug.GetParam(kParamColorMap)->SetValue(1);
  plug.SendParameterValueFromAPI(kParamColorMap, 1, false);
  // A host-sourced change only queues the editor update, so editorUpdates stays empty until the
  // main-thread callback drains the queue.
  plug.OnParamChange(kParamColorMap, kHost, 0);
  EXPECT_TRUE(plug.editorUpdates.empty());

  // The main thread drains the queue (host timer, or on_main_thread without one).
  plug.OnMainThreadCallback();
  EXPECT_EQ(plug.editorUpdates, std::vector<int>{kParamColorMap});

  // Editor edits, resets and preset recalls happen on the main thread and apply at once.
  plug.editorUpdates.clear();
  plug.OnParamChange(kParamBright, kUI, -1);
  plug.OnParamReset(kReset);
  // The UI edit reports its index at once, and the reset then reports every parameter in index
  // order.
  EXPECT_EQ(plug.editorUpdates, (std::vector<int>{kParamBright, 0, 1, 2}));
}

namespace {

// An editor without a window: the context is made by the delegate and "opened" at once.
class HeadlessContext : public plimvex::test::TestContext {
 public:
  using TestContext::TestContext;
  // Returning a non-null pointer lets OpenWindow report an opened editor without a native window.
  void* OpenWindow(void*) override { return this; }
};

// Points the preferences at a fresh folder of the test's own for the fixture's lifetime.
class KelvorEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::path(PLIMVEX_TEST_OUTPUT_DIR) / "kelvor-prefs";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old) oldConfig = old;
    hadConfig = old != nullptr;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    // This must be set before OpenWindow, which makes its graphics context through this function.
    plug.SetMakeGraphicsFunc([](IGEditorDelegate& dlg) -> std::unique_ptr<IGContext> {
      return std::make_unique<HeadlessContext>(dlg, 640, 540, 18, 1.f);
    });
  }
  void TearDown() override {
    // Closing first lets the scale saved on close land in the test folder before XDG_CONFIG_HOME
    // is restored.
    plug.CloseWindow();
    if (hadConfig)
      setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
  std::string SavedScale() {
    std::ifstream file(prefs::GetDisplayScalePath("Plimvex"));
    std::string line;
    std::getline(file, line);
    return line;
  }

  std::filesystem::path dir;
  std::string oldConfig;
  bool hadConfig = false;
  Kelvor plug;
};

}  // namespace

TEST_F(KelvorEditor, ParentResizeScalesToTheLargerRatioAndRemembersIt) {
  ASSERT_NE(plug.OpenWindow(nullptr), nullptr);
  ASSERT_NE(plug.GetUI(), nullptr);
  // Width 0 gives ratios 0 and 1, so the larger one, 1, keeps the scale and nothing is written
  // yet.
  plug.OnParentWindowResize(0, 540);
  EXPECT_FLOAT_EQ(plug.GetUI()->GetDrawScale(), 1.f);
  EXPECT_EQ(SavedScale(), "");
  // 1280/640 = 2 against 540/540 = 1, so the scale becomes 2 and is saved with four decimals.
  plug.OnParentWindowResize(1280, 540);
  EXPECT_FLOAT_EQ(plug.GetUI()->GetDrawScale(), 2.f);
  EXPECT_EQ(SavedScale(), "2.0000");
  plug.OnParentWindowResize(700, 810);
  EXPECT_FLOAT_EQ(plug.GetUI()->GetDrawScale(), 1.5f);
  plug.GetUI()->Resize(640, 540, 1.25f, false);
  plug.CloseWindow();
  // Closing saves the scale last set through the UI, 1.25, not the last parent resize.
  EXPECT_EQ(SavedScale(), "1.2500");
}

TEST(Kelvor, EditorPointersAreClearedOnClose) {
  Kelvor plug;
  auto* fakeView = reinterpret_cast<KelvorControl*>(&plug);
  plug.SetEditorView(fakeView);
  EXPECT_EQ(plug.GetEditorView(), fakeView);
  plug.OnUIClose();
  EXPECT_EQ(plug.GetEditorView(), nullptr);
  EXPECT_EQ(plug.GetControlPanel(), nullptr);
  plug.OnParentWindowResize(0, 540);  // no editor: nothing to do
}
