// The built LV2 bundle through lilv, as a host loads it: both plug-ins, their ports against the
// plug-in's own parameter table, audio through them, their state, and Debian's LV2 checkers.

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "AudioFile.h"
#include "DemoLoop.h"
#include "ElfSymbols.h"
#include "HostSession.h"
#include "Lv2Host.h"
#include "Lv2TestSupport.h"
#include "ModsJson.h"
#include "Render.h"
#include "framework/IParam.h"
#include "framework/IPlugin.h"

namespace {

using namespace lv2test;

// Uniform samples in [-0.9, 0.9) from a seeded generator, so the same seed always gives the same
// signal and no sample reaches full scale.
std::vector<float> Noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-0.9f, 0.9f);
  std::vector<float> v(n);
  for (auto& x : v) x = d(rng);
  return v;
}

// Each test gets its own host over the built bundle, so mapped URIDs and the log do not carry over
// between tests.
class Lv2Bundle : public ::testing::Test {
 protected:
  lv2host::Lv2Host host{PLIMVEX_LV2_BUNDLE};
  // A failed instantiation is recorded with lilv's error text but not fatal here; callers get a
  // null pointer and stop on their own ASSERT.
  std::unique_ptr<lv2host::Lv2Instance> Make(const char* uri, double rate = 48000.0, uint32_t block = 512) {
    std::string error;
    auto inst = host.Instantiate(uri, rate, block, error);
    EXPECT_TRUE(inst) << error;
    return inst;
  }
};

}  // namespace

// The module's exported symbol list must equal exactly these two names, so any other symbol left
// visible in the shared object fails the comparison.
TEST(Lv2Module, ExportsOnlyTheTwoDescriptors) {
  EXPECT_EQ(testhost::ExportedSymbols(PLIMVEX_LV2_BUNDLE "/Plimvex.so"),
            (std::vector<std::string>{"lv2_descriptor", "lv2ui_descriptor"}));
}

TEST_F(Lv2Bundle, PortsFollowTheParameterTable) {
  std::unique_ptr<dovemarch::IPlugin> plug = dovemarch::MakePlug(dovemarch::kAPILV2);
  for (const auto& [uri, channels] : {std::pair{kStereo, 2}, std::pair{kMono, 1}}) {
    SCOPED_TRACE(uri);
    const LilvPlugin* p = host.Find(uri);
    ASSERT_TRUE(p);
    const uint32_t n = lilv_plugin_get_num_ports(p);
    // Ports are the parameters, three more ports, then one input and one output per channel:
    // stereo has NParams + 3 + 4 ports, mono NParams + 3 + 2.
    ASSERT_EQ(n, static_cast<uint32_t>(plug->NParams() + 3 + 2 * channels));
    std::vector<float> mins(n), maxs(n), defs(n);
    lilv_plugin_get_port_ranges_float(p, mins.data(), maxs.data(), defs.data());
    // The first NParams port indices follow the parameter table in order, with the parameter's
    // name as the port symbol.
    for (int i = 0; i < plug->NParams(); ++i) {
      const dovemarch::IParam& param = *plug->GetParam(i);
      const LilvPort* port = lilv_plugin_get_port_by_index(p, static_cast<uint32_t>(i));
      EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(p, port)), param.GetName());
      EXPECT_FLOAT_EQ(mins[i], static_cast<float>(param.GetMin()));
      EXPECT_FLOAT_EQ(maxs[i], static_cast<float>(param.GetMax()));
      EXPECT_FLOAT_EQ(defs[i], static_cast<float>(param.DefaultValue(false)));
      // Scale points carry the display texts (the colour-map names).
      LilvScalePoints* points = lilv_port_get_scale_points(p, port);
      // A port without scale points counts as zero, so a parameter with display texts but no
      // points still fails.
      EXPECT_EQ(points ? static_cast<int>(lilv_scale_points_size(points)) : 0, param.NDisplayTexts());
      if (points) {
        LILV_FOREACH(scale_points, it, points) {
          const LilvScalePoint* sp = lilv_scale_points_get(points, it);
          const double v = lilv_node_as_float(lilv_scale_point_get_value(sp));
          // Each point's label must be the display text the parameter gives for that point's
          // value.
          EXPECT_STREQ(lilv_node_as_string(lilv_scale_point_get_label(sp)), param.GetDisplayText(v));
        }
        lilv_scale_points_free(points);
      }
    }
    LilvNode* name = lilv_plugin_get_name(p);
    EXPECT_STREQ(lilv_node_as_string(name), channels == 1 ? "Plimvex (mono)" : "Plimvex");
    lilv_node_free(name);
    // The latency output reports 0 from the first run.
    auto inst = Make(uri);
    ASSERT_TRUE(inst);
    inst->Activate();
    // Every channel's input and output point at the same zeroed buffer, so the plug-in runs in
    // place on silence.
    std::vector<float> buf(64 * channels, 0.0f);
    std::vector<const float*> in(channels, buf.data());
    std::vector<float*> out(channels, buf.data());
    // Preset to -1 so that reading 0 afterwards shows the run wrote the port.
    inst->SetControl("latency", -1.0f);
    inst->Run(in.data(), out.data(), 64);
    EXPECT_EQ(inst->Control("latency"), 0.0f);
  }
}

TEST_F(Lv2Bundle, PassesAudioThroughBitExactWithoutMods) {
  // The 333-frame case leaves a short last block: 44100 frames are 132 full blocks (43956 frames)
  // and one of 144.
  for (const auto& [uri, channels, block] : {std::tuple{kStereo, 2, 512u}, std::tuple{kMono, 1, 512u},
                                             std::tuple{kStereo, 2, 333u}}) {
    SCOPED_TRACE(uri);
    auto inst = Make(uri, 44100.0, block);
    ASSERT_TRUE(inst);
    inst->Activate();
    const std::vector<float> input = Noise(44100u * channels, 7);
    // Without mods the output must equal the input bit for bit, not merely within a tolerance.
    EXPECT_EQ(RenderLv2(*inst, input, channels, block), input);
  }
}

TEST_F(Lv2Bundle, ModsFromTheStateShapeAudioAsTheClapBuildDoes) {
  const std::vector<uint8_t> chunk = DemoModsChunk();
  ASSERT_FALSE(chunk.empty());
  plimvexhost::DemoLoopSettings settings;
  plimvexhost::AudioData loop = plimvexhost::MakeDemoLoop(settings);
  // The LV2 port is 32-bit: both builds get the same float-exact input.
  std::vector<float> input(loop.samples.size());
  // The loop is rounded to float and written back, so the CLAP render and the 32-bit LV2 port get
  // identical sample values.
  for (size_t i = 0; i < input.size(); ++i) loop.samples[i] = input[i] = static_cast<float>(loop.samples[i]);

  plimvexhost::HostSession session;
  ASSERT_TRUE(session.Open(PLIMVEX_CLAP_PATH, 2).ok());
  ASSERT_TRUE(session.LoadState(chunk, "chunk").ok());
  plimvexhost::RenderSettings rs;
  rs.tempo = settings.tempo;
  rs.blockFrames = 512;
  plimvexhost::AudioData clapOut;
  ASSERT_TRUE(plimvexhost::RenderAudio(session, loop, rs, clapOut).ok());

  auto inst = Make(kStereo, settings.sampleRate, 512);
  ASSERT_TRUE(inst);
  // The state is restored before Activate, in the same order as the CLAP session loads it before
  // rendering.
  ASSERT_EQ(inst->RestoreChunk(chunk), 0);
  inst->Activate();
  // The LV2 render gets the demo's tempo, as the CLAP render does through rs.tempo, so
  // tempo-driven mods line up.
  const std::vector<float> lv2Out = RenderLv2(*inst, input, 2, 512, static_cast<float>(settings.tempo));
  ASSERT_EQ(lv2Out.size(), clapOut.samples.size());
  size_t differing = 0, changed = 0;
  for (size_t i = 0; i < lv2Out.size(); ++i) {
    if (lv2Out[i] != static_cast<float>(clapOut.samples[i])) ++differing;
    if (lv2Out[i] != input[i]) ++changed;
  }
  // Zero differing samples: the two builds must agree exactly after the CLAP output is rounded to
  // float.
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(changed, lv2Out.size() / 10);  // the mods did shape the audio
  // Neither the restore nor the render may log anything through the host.
  EXPECT_TRUE(host.Log().empty());
}

TEST_F(Lv2Bundle, StateTravelsBetweenInstancesThroughLilv) {
  const std::vector<uint8_t> chunk = DemoModsChunk();
  auto a = Make(kStereo, 44100.0);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->RestoreChunk(chunk), 0);
  std::vector<uint8_t> savedA;
  uint32_t type = 0;
  ASSERT_TRUE(a->SaveChunk(savedA, &type));
  // The saved chunk must carry the atom:Chunk type as mapped by this host.
  EXPECT_EQ(type, host.Map(LV2_ATOM__Chunk));
  const std::string ttl = a->SaveStateString();
  ASSERT_NE(ttl.find("brenk.audio/plimvex#chunk"), std::string::npos) << ttl;

  auto b = Make(kStereo, 44100.0);
  ASSERT_TRUE(b);
  // b gets its state only through the Turtle text a wrote, so matching bytes prove the round trip
  // through lilv.
  ASSERT_TRUE(b->RestoreStateString(ttl));
  std::vector<uint8_t> savedB;
  ASSERT_TRUE(b->SaveChunk(savedB));
  EXPECT_EQ(savedB, savedA);
  // The same chunk the CLAP build writes for these mods.
  plimvexhost::HostSession session;
  ASSERT_TRUE(session.Open(PLIMVEX_CLAP_PATH, 2).ok());
  ASSERT_TRUE(session.LoadState(chunk, "chunk").ok());
  std::vector<uint8_t> clapSaved;
  ASSERT_TRUE(session.SaveState(clapSaved).ok());
  // The LV2 chunk must be byte-identical to what the CLAP build saves from the same input.
  EXPECT_EQ(savedB, clapSaved);
}

TEST_F(Lv2Bundle, RefusedChunkChangesNothingAndIsLogged) {
  const std::vector<uint8_t> good = DemoModsChunk();
  // Rejects are the first half of a valid chunk, a same-length run of one byte, a valid chunk plus
  // one extra byte, an empty chunk, and valid bytes under the atom:String type.
  std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<uint8_t> garbage(good.size(), 0xA5);
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    LV2_URID type;
  };
  const Case cases[] = {{"truncated", truncated, 0},
                        {"garbage", garbage, 0},
                        {"trailing byte", trailing, 0},
                        {"empty", {}, 0},
                        {"wrong type", good, host.Map(LV2_ATOM__String)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto inst = Make(kStereo, 44100.0);
    ASSERT_TRUE(inst);
    // Every case starts from the same valid state, so an unchanged save afterwards shows the
    // refused restore touched nothing.
    ASSERT_EQ(inst->RestoreChunk(good), 0);
    std::vector<uint8_t> before, after;
    ASSERT_TRUE(inst->SaveChunk(before));
    // The log is cleared after the good restore so the single line checked below comes from the
    // refused one.
    host.ClearLog();
    EXPECT_NE(inst->RestoreChunk(c.bytes, c.type), 0);
    ASSERT_TRUE(inst->SaveChunk(after));
    EXPECT_EQ(after, before);
    const std::vector<std::string> log = host.Log();
    ASSERT_EQ(log.size(), 1u);
    // rfind from position 0 tests that the line starts with this prefix.
    EXPECT_EQ(log[0].rfind("Error: Plimvex:", 0), 0u) << log[0];
  }
}

TEST_F(Lv2Bundle, StateWithoutTheChunkLeavesThePluginAsItIs) {
  auto inst = Make(kStereo, 44100.0);
  ASSERT_TRUE(inst);
  ASSERT_EQ(inst->RestoreChunk(DemoModsChunk()), 0);
  std::vector<uint8_t> before, after;
  ASSERT_TRUE(inst->SaveChunk(before));
  host.ClearLog();
  // A restore that offers no properties still reports success and must neither change the state
  // nor log.
  EXPECT_EQ(inst->RestoreNoProperties(), 0);
  ASSERT_TRUE(inst->SaveChunk(after));
  EXPECT_EQ(after, before);
  EXPECT_TRUE(host.Log().empty());
}

TEST_F(Lv2Bundle, Lv2infoAndTheValidatorFindNothingToReport) {
  if (!HaveProgram("lv2info")) GTEST_SKIP() << "lv2info is not installed (Debian: lilv-utils)";
  // A search folder holding this bundle and LV2's vocabulary bundles, but no installed Plimvex.
  namespace fs = std::filesystem;
  // A fixed folder under the test output, wiped first so links from an earlier run do not make
  // create_directory_symlink fail.
  const fs::path parent = fs::path(PLIMVEX_TEST_OUTPUT_DIR) / "lv2path";
  fs::remove_all(parent);
  fs::create_directories(parent);
  fs::create_directory_symlink(PLIMVEX_LV2_BUNDLE, parent / "Plimvex.lv2");
  std::error_code ec;
  // With an error code a missing /usr/lib/lv2 yields no entries instead of throwing; an installed
  // Plimvex.lv2 is skipped so only the built bundle is found.
  for (const auto& entry : fs::directory_iterator("/usr/lib/lv2", ec))
    if (entry.path().filename() != "Plimvex.lv2") fs::create_directory_symlink(entry.path(), parent / entry.path().filename());
  for (const char* uri : {kStereo, kMono}) {
    const std::string info = Shell("LV2_PATH=" + parent.string() + " lv2info " + uri);
    EXPECT_NE(info.find("Plimvex"), std::string::npos) << info;
    EXPECT_NE(info.find("Compressor Plugin"), std::string::npos) << info;
    // The search is case-sensitive, hence both spellings of each word.
    for (const char* bad : {"warning", "Warning", "error", "Error"}) EXPECT_EQ(info.find(bad), std::string::npos) << info;
  }
  // sordi's validator checks the files against LV2's installed vocabularies.
  if (!HaveProgram("sord_validate")) GTEST_SKIP() << "sord_validate is not installed (Debian: sordi)";
  const std::string validate = Shell("sord_validate " + parent.string() + "/*/*.ttl");
  // Success is judged from the validator's summary text, not from its exit status.
  EXPECT_NE(validate.find("Found 0 errors"), std::string::npos) << validate;
}
