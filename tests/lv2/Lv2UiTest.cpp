// The built bundle's editor as an LV2 host shows it, under a private Xvfb: the plug-in instantiated
// through lilv, the UI through the module's lv2ui_descriptor with ui:parent, instance access, ui:resize
// and ui:touch, driven only by the host's idle calls. Changes made in the editor reach the host as
// port writes; control values from the host reach the plug-in.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Lv2Host.h"
#include "Lv2TestSupport.h"
#include "ModsJson.h"
#include "XvfbServer.h"
#include "editor/ControlPanelConstants.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>

namespace {

using namespace lv2test;
using plimvex::testhost::XvfbServer;

struct Write {
  uint32_t port;
  float value;
};

// What the UI asked of the host.
struct HostSide {
  std::vector<Write> writes;
  std::vector<std::pair<int, int>> sizes;
  std::vector<std::pair<uint32_t, bool>> touches;

  static void WriteFn(LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (size == sizeof(float) && format == 0) static_cast<HostSide*>(c)->writes.push_back({port, *static_cast<const float*>(buffer)});
  }
  static int ResizeFn(LV2UI_Feature_Handle h, int w, int hgt) {
    static_cast<HostSide*>(h)->sizes.emplace_back(w, hgt);
    return 0;
  }
  static void TouchFn(LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
    static_cast<HostSide*>(h)->touches.emplace_back(port, grabbed);
  }
};

class Lv2UiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { x = new XvfbServer(); }
  static void TearDownTestSuite() {
    delete x;
    x = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(x && x->Running()) << "Xvfb did not start";
    std::string error;
    inst = host.Instantiate(kStereo, 44100.0, 512, error);
    ASSERT_TRUE(inst) << error;
    inst->Activate();
    module = dlopen(PLIMVEX_LV2_BUNDLE "/Plimvex.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    const auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(module, "lv2ui_descriptor"));
    ASSERT_NE(entry, nullptr);
    ui = entry(0);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(entry(1), nullptr);
    parent = x->CreateParent(800, 700);
    ASSERT_NE(parent, 0u);
  }

  void TearDown() override {
    Close();
    if (parent) x->DestroyWindow(parent);
    inst.reset();
    if (module) dlclose(module);
  }

  bool Open() {
    resize = {&side, HostSide::ResizeFn};
    touch = {&side, HostSide::TouchFn};
    parentF = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))};
    instanceF = {LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(inst->Instance())};
    resizeF = {LV2_UI__resize, &resize};
    touchF = {LV2_UI__touch, &touch};
    mapF = {LV2_URID__map, host.MapFeature()};
    const LV2_Feature* features[] = {&parentF, &instanceF, &resizeF, &touchF, &mapF, nullptr};
    LV2UI_Widget widget = nullptr;
    handle = ui->instantiate(ui, kStereo, PLIMVEX_LV2_BUNDLE "/", HostSide::WriteFn, &side, &widget, features);
    view = reinterpret_cast<uintptr_t>(widget);
    idle = handle ? static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface)) : nullptr;
    return handle && view && idle;
  }

  void Close() {
    if (handle) ui->cleanup(handle);
    handle = nullptr;
  }

  // The host's idle calls, every 20 ms for a while; the last call's answer.
  int Idle(int ms) {
    int answer = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      answer = idle->idle(handle);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return answer;
  }

  nlohmann::json State() {
    std::vector<uint8_t> chunk;
    EXPECT_TRUE(inst->SaveChunk(chunk));
    std::string json;
    EXPECT_TRUE(plimvexhost::StateToJson(chunk, 44100.0, json, "state").ok());
    return nlohmann::json::parse(json);
  }

  void Run(uint32_t frames = 512) {
    std::vector<float> buf(512, 0.0f);
    const float* in[] = {buf.data(), buf.data()};
    float* out[] = {buf.data(), buf.data()};
    inst->Run(in, out, frames);
  }

  // A wheel step on the brightness knob.
  void WheelOnBright() {
    const dovemarch::IRECT knob(176.f, 467.f, 221.f, 512.f);
    ASSERT_TRUE(x->XDoTool("mousemove --window " + std::to_string(parent) + " " +
                           std::to_string(static_cast<int>(knob.CenterX())) + " " +
                           std::to_string(static_cast<int>(knob.CenterY())) + " click 4"));
  }

  static inline XvfbServer* x = nullptr;
  lv2host::Lv2Host host{PLIMVEX_LV2_BUNDLE};
  std::unique_ptr<lv2host::Lv2Instance> inst;
  void* module = nullptr;
  const LV2UI_Descriptor* ui = nullptr;
  unsigned long parent = 0;
  HostSide side;
  LV2UI_Resize resize{};
  LV2UI_Touch touch{};
  LV2_Feature parentF{}, instanceF{}, resizeF{}, touchF{}, mapF{};
  LV2UI_Handle handle = nullptr;
  unsigned long view = 0;
  const LV2UI_Idle_Interface* idle = nullptr;
};

}  // namespace

TEST_F(Lv2UiTest, EmbedsInTheParentAsksForItsSizeAndSendsEditsAsPortWrites) {
  ASSERT_TRUE(Open());
  const std::vector<unsigned long> kids = x->Children(parent);
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_EQ(kids[0], view);
  EXPECT_TRUE(x->Viewable(view));
  int w = 0, h = 0;
  ASSERT_TRUE(x->WindowSize(view, w, h));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 540);
  ASSERT_FALSE(side.sizes.empty());
  EXPECT_EQ(side.sizes.back(), std::make_pair(640, 540));
  EXPECT_EQ(Idle(300), 0);

  // A wheel step on the brightness knob: the plug-in has the new value at once (the editor works on
  // it through instance access) and the host gets it as a port write, so its automation records it.
  EXPECT_DOUBLE_EQ(State()["bright"].get<double>(), 1.0);
  side.writes.clear();
  WheelOnBright();
  Idle(300);
  ASSERT_FALSE(side.writes.empty());
  EXPECT_EQ(side.writes.back().port, 1u);
  const double bright = State()["bright"].get<double>();
  EXPECT_GT(bright, 1.0);
  EXPECT_FLOAT_EQ(side.writes.back().value, static_cast<float>(bright));
  // The host echoes the write into the control port: the next run keeps the value the plug-in holds.
  inst->SetControl("bright", side.writes.back().value);
  Run();
  EXPECT_FLOAT_EQ(static_cast<float>(State()["bright"].get<double>()), static_cast<float>(bright));

  // The panel's colour-map name steps to the next map in the plug-in; as in the CLAP build, the host
  // hears that the saved state changed (state:StateChanged on the notify port), not a value.
  side.writes.clear();
  Run();
  EXPECT_TRUE(inst->OutputEvents().empty());
  ASSERT_TRUE(x->XDoTool("mousemove --window " + std::to_string(parent) + " " +
                         std::to_string(static_cast<int>(dovemarch::COLORMAP_R.CenterX())) + " " +
                         std::to_string(static_cast<int>(dovemarch::COLORMAP_R.CenterY())) + " click 1"));
  Idle(300);
  EXPECT_EQ(State()["colormap"], "pompeii");
  EXPECT_TRUE(side.writes.empty());
  Run();
  EXPECT_EQ(inst->OutputEvents(), std::vector<LV2_URID>{host.Map(LV2_STATE__StateChanged)});

  // The host moves a control (automation, a generic slider): port_event carries it to the plug-in.
  const float brighter = 2.5f;
  ui->port_event(handle, 1, sizeof(float), 0, &brighter);
  Idle(60);
  EXPECT_DOUBLE_EQ(State()["bright"].get<double>(), 2.5);
  // Nonsense from the host changes nothing.
  const float nan = NAN;
  ui->port_event(handle, 1, sizeof(float), 0, &nan);
  ui->port_event(handle, 99, sizeof(float), 0, &brighter);
  ui->port_event(handle, 1, 2, 0, &brighter);
  EXPECT_DOUBLE_EQ(State()["bright"].get<double>(), 2.5);

  Close();
  x->Sync();
  EXPECT_TRUE(x->Children(parent).empty());
  // A second editor for the same instance opens as the first did.
  ASSERT_TRUE(Open());
  EXPECT_EQ(Idle(100), 0);
}

TEST_F(Lv2UiTest, RefusesWithoutParentOrInstanceAccessAndOutlivesItsPlugin) {
  LV2UI_Widget widget = nullptr;
  const LV2_Feature map = {LV2_URID__map, host.MapFeature()};
  const LV2_Feature* none[] = {&map, nullptr};
  EXPECT_EQ(ui->instantiate(ui, kStereo, PLIMVEX_LV2_BUNDLE "/", HostSide::WriteFn, &side, &widget, none), nullptr);
  // Instance access to something that is not one of our instances.
  std::array<uint64_t, 16> notOurs{};
  const LV2_Feature parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))};
  const LV2_Feature wrong = {LV2_INSTANCE_ACCESS_URI, notOurs.data()};
  const LV2_Feature* bad[] = {&parentFeature, &wrong, &map, nullptr};
  EXPECT_EQ(ui->instantiate(ui, kStereo, PLIMVEX_LV2_BUNDLE "/", HostSide::WriteFn, &side, &widget, bad), nullptr);
  x->Sync();
  EXPECT_TRUE(x->Children(parent).empty());

  // A host that destroys the plug-in before its UI: the UI reports it is done and cleans up safely.
  ASSERT_TRUE(Open());
  EXPECT_EQ(Idle(60), 0);
  inst.reset();
  EXPECT_NE(idle->idle(handle), 0);
  Close();
  x->Sync();
  EXPECT_TRUE(x->Children(parent).empty());
}

TEST_F(Lv2UiTest, AnEditorOpenedAfterTheHostMovedAControlStartsFromItsCurrentValue) {
  // Far more control changes than the queue towards an editor holds, with no editor open.
  for (int i = 0; i < 3000; ++i) {
    inst->SetControl("bright", 1.0f + static_cast<float>(i % 100) * 0.05f);
    Run(16);
  }
  inst->SetControl("bright", 2.0f);
  Run(16);
  ASSERT_TRUE(Open());
  Idle(300);
  // A wheel step moves the knob on from what it shows: the current value, not a stale one.
  side.writes.clear();
  WheelOnBright();
  Idle(300);
  ASSERT_FALSE(side.writes.empty());
  EXPECT_EQ(side.writes.back().port, 1u);
  EXPECT_GT(side.writes.back().value, 2.0f);
  EXPECT_LT(side.writes.back().value, 2.5f);
}
