// Debian's Ardour 7, headless through its Lua session tool (ardour7-lua) on the "None (Dummy)" audio
// backend: a session with a stereo track and Plimvex's LV2 build holding the demo's mods (loaded as an
// LV2 preset, the way a user picks one), saved and closed; a file imported into it; the session
// reopened and exported. The export must equal the plug-in's own render of the file (the mods came
// back with the session), and the state Ardour saved must restore the same mods into a fresh instance.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AudioFile.h"
#include "DemoLoop.h"
#include "Lv2Host.h"
#include "Lv2TestSupport.h"

namespace {

using namespace lv2test;
namespace fs = std::filesystem;

constexpr char kPresetLabel[] = "Plimvex demo mods";
// Ardour's 32-bit float BWAV format, shipped in /usr/share/ardour7/export, in a preset of our own.
constexpr char kExportPreset[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="6d1a2a4e-8f0b-4c1e-9d3a-5b7c2e4f1a90" name="Plimvex test float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
)";

// Lua run by ardour7-lua. A failed assert ends the script with an error line; the last line printed
// tells the test the script went through.
constexpr char kEngine[] = R"lua(
ARDOUR.config():set_hide_dummy_backend(false)
ARDOUR.config():set_export_preroll(0)
assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
)lua";

constexpr char kCreate[] = R"lua(
assert(create_session(DIR, "plimvex", 44100), "cannot create the session")
local track = Session:new_audio_track(2, 2, nil, 1, "Plimvex", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
local proc = ARDOUR.LuaAPI.new_plugin(Session, URI, ARDOUR.PluginType.LV2, "")
assert(not proc:isnil(), "Plimvex not found")
assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "cannot add Plimvex to the track")
local plugin = proc:to_insert():plugin(0)
local preset = plugin:preset_by_label(LABEL)
assert(preset, "no preset " .. LABEL)
assert(plugin:load_preset(preset), "the preset did not load")
-- The track reaches the master bus through Ardour's auto-connect thread, which may not have run yet.
local out = track:output()
local master = Session:master_out():input()
for c = 0, 1 do
  local port = out:audio(c)
  if not port:connected_to(master:audio(c):name()) then
    assert(port:connect(master:audio(c):name()) == 0, "cannot connect the track to the master bus")
  end
end
Session:save_state("", false, false, false, false, false)
close_session()
print("PLIMVEX-DONE")
)lua";

constexpr char kExport[] = R"lua(
assert(load_session(DIR, "plimvex"), "cannot load the session")
local range = Session:locations():session_range_location()
assert(range, "no session range")
local ok, sx = pcall(function() return Session:simple_export() end)
assert(ok and sx, "no exporter")
sx:set_range(range:start():samples(), range:_end():samples())
assert(sx:set_preset(PRESET), "no export preset")
sx:set_folder(OUT)
sx:set_name("export")
assert(sx:run_export(), "the export failed")
-- Closing a session after a Lua export can crash Ardour 7.3 (below): the script leaves without it.
print("PLIMVEX-DONE")
io.stdout:flush()
os.exit(0, false)
)lua";

bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

std::string LuaString(const std::string& s) { return "\"" + s + "\""; }

class ArdourSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kSanitizerBuild) GTEST_SKIP() << "a sanitizer build's module cannot load into Ardour";
    if (!HaveProgram("ardour7-lua")) GTEST_SKIP() << "ardour7-lua is not installed (Debian: ardour)";
    if (!HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
    dir = fs::path(PLIMVEX_TEST_OUTPUT_DIR) / "ardour";
    fs::remove_all(dir);
    fs::create_directories(dir / "lv2");
    fs::create_directories(dir / "config" / "ardour7" / "export");
    fs::create_directories(dir / "out");
    // Only this build and the test's preset on Ardour's LV2 path: an installed Plimvex must not answer.
    fs::create_directory_symlink(PLIMVEX_LV2_BUNDLE, dir / "lv2" / "Plimvex.lv2");
    ASSERT_TRUE(WriteText(dir / "config" / "ardour7" / "export" / "plimvex-float.preset", kExportPreset));
  }

  // Runs a Lua script in ardour7-lua with the test's paths defined; its output.
  std::string RunArdour(const std::string& name, const std::string& body) {
    const std::string script = "DIR = " + LuaString((dir / "plimvex").string()) + "\nURI = " + LuaString(kStereo) +
                               "\nLABEL = " + LuaString(kPresetLabel) +
                               "\nPRESET = \"6d1a2a4e-8f0b-4c1e-9d3a-5b7c2e4f1a90\"\nOUT = " +
                               LuaString((dir / "out").string()) + "\n" + kEngine + body;
    const fs::path path = dir / (name + ".lua");
    EXPECT_TRUE(WriteText(path, script));
    // Its own HOME and configuration, so neither the user's settings nor ~/.lv2 take part.
    const std::string env = "HOME=" + dir.string() + " XDG_CONFIG_HOME=" + (dir / "config").string() +
                            " XDG_CACHE_HOME=" + (dir / "cache").string() + " XDG_DATA_HOME=" + (dir / "data").string() +
                            " LV2_PATH=" + (dir / "lv2").string() + " ";
    return Shell("cd " + dir.string() + " && " + env + "timeout 300 ardour7-lua " + path.string() + " </dev/null");
  }

  fs::path dir;
};

}  // namespace

TEST_F(ArdourSession, ExportEqualsThePluginsRenderAndTheSavedSessionKeepsTheMods) {
  const std::vector<uint8_t> chunk = DemoModsChunk();
  ASSERT_FALSE(chunk.empty());

  // The demo loop as a 32-bit float file, so the track plays exactly the samples the render gets.
  plimvexhost::DemoLoopSettings settings;
  plimvexhost::AudioData loop = plimvexhost::MakeDemoLoop(settings);
  loop.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  std::vector<float> input(loop.samples.size());
  for (size_t i = 0; i < input.size(); ++i) loop.samples[i] = input[i] = static_cast<float>(loop.samples[i]);
  ASSERT_TRUE(plimvexhost::WriteAudio((dir / "loop.wav").string(), loop).ok());

  // The mods as an LV2 preset, written by lilv from an instance that loaded them.
  lv2host::Lv2Host host(PLIMVEX_LV2_BUNDLE);
  std::string error;
  {
    auto inst = host.Instantiate(kStereo, settings.sampleRate, 512, error);
    ASSERT_TRUE(inst) << error;
    ASSERT_EQ(inst->RestoreChunk(chunk), 0);
    ASSERT_TRUE(inst->SavePreset((dir / "lv2" / "plimvex-test-preset.lv2").string() + "/",
                                 std::string(kStereo) + "/preset/test-demo-mods", kPresetLabel, error))
        << error;
  }

  std::string out = RunArdour("create", kCreate);
  ASSERT_NE(out.find("PLIMVEX-DONE"), std::string::npos) << out;
  int status = 0;
  out = Shell("python3 " PLIMVEX_SOURCE_DIR "/tools/ardour_session.py " + (dir / "plimvex").string() + " plimvex " +
                  (dir / "loop.wav").string(),
              &status);
  ASSERT_EQ(status, 0) << out;
  // Ardour 7.3's exporter, driven from Lua, corrupts Ardour's heap now and then (with no plug-in on
  // the track: 10 of 50 exports crashed here, inside Ardour), so a crashed export runs again
  // from the session as it was saved.
  const fs::path session = dir / "plimvex", saved = dir / "plimvex-saved";
  fs::copy(session, saved, fs::copy_options::recursive);
  bool done = false;
  for (int attempt = 0; attempt < 5 && !done; ++attempt) {
    fs::remove_all(session);
    fs::copy(saved, session, fs::copy_options::recursive);
    out = RunArdour("export", kExport);
    done = out.find("PLIMVEX-DONE") != std::string::npos;
  }
  ASSERT_TRUE(done) << out;

  plimvexhost::AudioData exported;
  const plimvexhost::Status read = plimvexhost::ReadAudio((dir / "out" / "export.wav").string(), exported);
  ASSERT_TRUE(read.ok()) << read.message() << "\n" << out;
  ASSERT_EQ(exported.channels, 2);
  ASSERT_EQ(exported.sampleRate, settings.sampleRate);
  ASSERT_EQ(exported.samples.size(), input.size());

  // Ardour runs its plug-ins while the transport stands at the session start, so the mod there has
  // ridden silence before the export plays: the render does the same first.
  auto inst = host.Instantiate(kStereo, settings.sampleRate, 1024, error);
  ASSERT_TRUE(inst) << error;
  ASSERT_EQ(inst->RestoreChunk(chunk), 0);
  inst->Activate();
  const std::vector<float> rendered =
      RenderLv2(*inst, input, 2, 1024, static_cast<float>(settings.tempo), 10 * static_cast<size_t>(settings.sampleRate));
  size_t differing = 0, firstDiffering = rendered.size(), changed = 0;
  for (size_t i = 0; i < rendered.size(); ++i) {
    if (static_cast<float>(exported.samples[i]) != rendered[i] && differing++ == 0) firstDiffering = i / 2;
    if (rendered[i] != input[i]) ++changed;
  }
  EXPECT_EQ(differing, 0u) << "first differing frame " << firstDiffering << "\n" << out;
  EXPECT_GT(changed, rendered.size() / 10) << "the mods shape the audio";

  // Every state Ardour saved for the plug-in with the session holds the mods.
  int states = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir / "plimvex" / "plugins")) {
    if (entry.path().filename() != "state.ttl") continue;
    ++states;
    SCOPED_TRACE(entry.path().string());
    auto fresh = host.Instantiate(kStereo, settings.sampleRate, 512, error);
    ASSERT_TRUE(fresh) << error;
    ASSERT_TRUE(fresh->RestoreStateFile(entry.path().string()));
    std::vector<uint8_t> saved;
    ASSERT_TRUE(fresh->SaveChunk(saved));
    EXPECT_EQ(saved, chunk);
  }
  EXPECT_GE(states, 1);
}
