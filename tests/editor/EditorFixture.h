#pragma once
// A headless editor on a real plug-in: a Kelvor made in-process on the project's test host and
// driven through its CLAP record, and an off-screen graphics context (no window) laid out by the
// editor's own layout function. Pointer helpers send events into the context,
// the way the window layer does.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <string>
#include <vector>

#include "ProcessHelpers.h"
#include "TestHost.h"
#include "clap/IClapPlugin.h"
#include "clap/InstanceInfo.h"
#include "clap/abi/clap.h"
#include "clap/abi/ext/params.h"
#include "editor/ControlPanel.h"
#include "editor/KelvorControl.h"
#include "editor/KelvorLayout.h"
#include "framework/IByteChunk.h"
#include "graphics/IGContext.h"
#include "plugin/GoldenImage.h"
#include "plugin/Kelvor.h"

namespace editortest {

using namespace dovemarch;

inline const char* const kFeatures[] = {"audio-effect", nullptr};
inline const clap_plugin_descriptor kDescriptor = {
    CLAP_VERSION, "com.brenk.plimvex", "Plimvex", "Brenk", "", "", "", "4.1.0", "", kFeatures};

class EditorHarness {
public:
  explicit EditorHarness(bool layout = true, testhost::HostFeatures features = {}) : host(features) {
    IClapPlugin* instance = MakeClapInstance(InstanceInfo{&kDescriptor, host.Host()});
    kelvor = static_cast<Kelvor*>(&instance->Plug());
    record = instance->clapPlugin();
    host.Attach(record);
    initialized = record->init(record);
    g = std::make_unique<IGContext>(*kelvor, 640, 540, 18, 1.f);
    g->SetBundleID(kKelvorBundleID);
    if (layout) Layout();
  }

  ~EditorHarness() {
    if (processing) record->stop_processing(record);
    if (active) record->deactivate(record);
    CloseEditor();
    host.Detach(record);
    record->destroy(record);
  }

  // The host closes the editor (the instance stays) and opens a new one.
  void CloseEditor() {
    kelvor->OnUIClose();
    g.reset();
    view = nullptr;
    panel = nullptr;
  }
  void OpenEditor(float scale = 1.f) {
    if (g) CloseEditor();
    g = std::make_unique<IGContext>(*kelvor, 640, 540, 18, scale);
    g->SetBundleID(kKelvorBundleID);
    Layout();
  }
  void Layout() {
    LayoutKelvorEditor(*g, *kelvor);
    view = kelvor->GetEditorView();
    panel = kelvor->GetControlPanel();
  }

  EditorHarness(const EditorHarness&) = delete;
  EditorHarness& operator=(const EditorHarness&) = delete;

  bool Start(double sampleRate = 44100.0, uint32_t maxFrames = 512) {
    active = record->activate(record, sampleRate, 1, maxFrames);
    processing = active && record->start_processing(record);
    return processing;
  }

  // One stereo block at the transport position, of constant level, with optional parameter events.
  void Process(double seconds, uint32_t frames, double level, const testhost::InputEvents* events = nullptr,
               double tempo = 120.0) {
    ProcessFilled(seconds, frames, [level](uint32_t, uint32_t) { return level; }, events, tempo);
  }
  // The same with the sign flipping every frame: a full-band picture of the level.
  void ProcessSquare(double seconds, uint32_t frames, double level) {
    ProcessFilled(seconds, frames, [level](uint32_t, uint32_t frame) { return frame % 2 ? -level : level; });
  }
  template <typename Fill>
  void ProcessFilled(double seconds, uint32_t frames, Fill fill, const testhost::InputEvents* events = nullptr,
                     double tempo = 120.0) {
    testhost::AudioBuffers buffers(2, 2, frames);
    buffers.FillIn(fill);
    testhost::TransportBuilder transport;
    transport.Seconds(seconds).Tempo(tempo).Playing();
    testhost::ProcessCall call(frames, &buffers, transport.Ptr(), events);
    record->process(record, &call.Get());
  }

  // Pointer input, as the window layer delivers it.
  void Over(float x, float y, IMouseMod mod = {}) { g->OnMouseOver(x, y, mod); }
  void Down(float x, float y, IMouseMod mod = IMouseMod(true)) { g->OnMouseDown({IMouseInfo{x, y, 0.f, 0.f, mod}}); }
  void Drag(float x, float y, float dX, float dY, IMouseMod mod = IMouseMod(true)) {
    g->OnMouseDrag({IMouseInfo{x, y, dX, dY, mod}});
  }
  void Up(float x, float y, IMouseMod mod = IMouseMod(true)) { g->OnMouseUp({IMouseInfo{x, y, 0.f, 0.f, mod}}); }
  // Press, drag in steps of (sx, sy), release.
  void Gesture(float x, float y, float dx, float dy, int steps, IMouseMod mod = IMouseMod(true)) {
    Over(x, y);
    Down(x, y, mod);
    for (int i = 1; i <= steps; ++i) Drag(x + dx * static_cast<float>(i), y + dy * static_cast<float>(i), dx, dy, mod);
    Up(x + dx * static_cast<float>(steps), y + dy * static_cast<float>(steps), mod);
  }
  // Press and release at the centre of r.
  void Click(const IRECT& r, IMouseMod mod = IMouseMod(true)) {
    Down(r.CenterX(), r.CenterY(), mod);
    Up(r.CenterX(), r.CenterY(), mod);
  }
  void Wheel(float x, float y, float d) { g->OnMouseWheel(x, y, IMouseMod(), d); }
  void DblClick(float x, float y) { g->OnMouseDblClick(x, y, IMouseMod(true)); }

  // The plug-in's mod list as its state chunk carries it: tag, "bright", "colormap", N, N records.
  std::vector<ModPoints> SavedMods() const {
    IByteChunk chunk;
    std::vector<ModPoints> mods;
    if (!kelvor->SerializeState(chunk)) return mods;
    int32_t count = 0;
    int pos = chunk.ReadAt(&count, 4 + 8 + 8);
    for (int32_t i = 0; pos >= 0 && i < count; ++i, pos += ModPoints::kRecordSize)
      mods.push_back(ModPoints::FromBytes(chunk.Bytes() + pos));
    return mods;
  }
  int SavedModCount() const { return static_cast<int>(SavedMods().size()); }

  testhost::TestHost host;
  Kelvor* kelvor = nullptr;  // owned by its CLAP record, destroyed through it
  const clap_plugin* record = nullptr;
  std::unique_ptr<IGContext> g;
  KelvorControl* view = nullptr;
  ControlPanel* panel = nullptr;
  bool initialized = false;
  bool active = false;
  bool processing = false;
};

// The user's preferences folder moved into the test output for the test's lifetime.
class ScopedConfigHome {
public:
  ScopedConfigHome() {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old) saved = old;
    had = old != nullptr;
    // One folder per process: the test runner runs test programs side by side.
    dir = std::filesystem::path(PLIMVEX_TEST_OUTPUT_DIR) / ("config-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  ~ScopedConfigHome() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    if (had) {
      setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }

private:
  std::filesystem::path dir;
  std::string saved;
  bool had = false;
};
// The pixels of r in the context's last frame, for golden comparisons.
inline dovemarch::testing::ArgbImage CaptureArea(IGContext& g, const IRECT& r) {
  dovemarch::testing::ArgbImage img;
  const PixelImageRef frame = g.GetFramePixels();
  img.width = static_cast<int>(r.W());
  img.height = static_cast<int>(r.H());
  for (int y = static_cast<int>(r.T); y < static_cast<int>(r.B); ++y)
    for (int x = static_cast<int>(r.L); x < static_cast<int>(r.R); ++x)
      img.pixels.push_back(frame.data[static_cast<size_t>(y) * static_cast<size_t>(frame.stride / 4) + static_cast<size_t>(x)]);
  return img;
}

// A synthetic block of n samples at constant amplitude (capture units).
inline std::vector<int16_t> Block(int n, int16_t amplitude) {
  return std::vector<int16_t>(static_cast<size_t>(n), amplitude);
}

}  // namespace editortest
