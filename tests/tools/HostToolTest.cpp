// plimvex-host as a user runs it: the real binary on the built module, checked against the mod DSP
// computed directly, the JSON form of states, and the messages and exit codes of bad input.
#include <algorithm>
#include "AudioFile.h"
#include "DemoLoop.h"
#include "ModsJson.h"
#include "Render.h"
#include "XvfbServer.h"
#include "clap/InstanceInfo.h"
#include "graphics/IGContext.h"
#include "plugin/GoldenImage.h"
#include "plugin/Kelvor.h"
#include "plugin/KelvorConfig.h"
#include "plugin/KelvorMods.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace plimvexhost;
namespace fs = std::filesystem;

namespace {

// The outcome of one run of the tool. code stays -1 unless the process exited normally, so a crash
// or a signal never matches an expected exit code.
struct RunResult
{
   int code = -1;
   std::string out;
   std::string err;
};

// Reads a whole file in binary mode, so state files and PNGs compare byte for byte and text keeps
// its exact newlines.
std::string Slurp(const fs::path& p)
{
   std::ifstream in(p, std::ios::binary);
   std::stringstream ss;
   ss << in.rdbuf();
   return ss.str();
}

// A scratch folder per test, emptied first.
fs::path Scratch(const std::string& name)
{
   // Each test gets its own folder under the test output directory. It is removed first, so
   // outputs from an earlier run cannot satisfy the existence checks.
   const fs::path dir = fs::path(PLIMVEX_TEST_OUTPUT_DIR) / "hosttool" / name;
   fs::remove_all(dir);
   fs::create_directories(dir);
   return dir;
}

// Runs plimvex-host with the built module and the given arguments (shell-quoted by the caller).
RunResult Host(const fs::path& dir, const std::string& args, bool withPlugin = true)
{
   // The shell changes into the scratch folder, so every relative path in the arguments resolves
   // there. stdout and stderr go to files the test reads back, and stdin comes from /dev/null so
   // the tool can never wait for input. The arguments are pasted in unquoted, so quoting is the
   // caller's job.
   const std::string cmd = std::string("cd '") + dir.string() + "' && '" + PLIMVEX_HOST_PATH + "' " +
                           (withPlugin ? std::string("--plugin '") + PLIMVEX_CLAP_PATH + "' " : std::string()) + args +
                           " >stdout.txt 2>stderr.txt </dev/null";
   RunResult r;
   const int status = std::system(cmd.c_str());
   // Any status that is not a normal exit, such as death by a signal, is reported as -1.
   r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
   r.out = Slurp(dir / "stdout.txt");
   r.err = Slurp(dir / "stderr.txt");
   return r;
}

// Binary mode keeps the text exactly as given. The temporary stream closes at the end of the
// statement, so the file is complete before the tool is started.
void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Ride, hard limit, mute and a bypassed mod, in seconds at 44100 (positions scale with the file rate
// only through "sample", so the tests give samples).
std::string ModsJson(int rate)
{
   // Converts seconds to a rounded sample position at the file rate. For example, 0.05 s at 44100
   // gives "2205".
   auto s = [&](double seconds) { return std::to_string(std::llround(seconds * rate)); };
   // Four mods in time order. The first rides with a 12 dB boost limit, no cut limit and a -60 dB
   // floor. The second is a hard limit (knee 0, mix 1). The third is muted from 0.7 to 0.8 s. The
   // fourth is both muted and bypassed.
   return R"({ "sampleRate": )" + std::to_string(rate) + R"(, "bright": 2.0, "colormap": "thermal", "mods": [
     { "start": {"sample": )" + s(0.05) + R"(, "gain": 0.1}, "control": {"sample": )" + s(0.15) + R"(, "gain": 0.02},
       "end": {"sample": )" + s(0.3) + R"(, "gain": 0.3}, "speed": 0.9, "knee": 0.4, "mix": 0.0,
       "maxBoostDb": 12, "maxCutDb": "off", "floorDb": -60 },
     { "start": {"sample": )" + s(0.4) + R"(, "gain": 0.2}, "control": {"sample": )" + s(0.5) + R"(, "gain": 0.1},
       "end": {"sample": )" + s(0.6) + R"(, "gain": 0.2}, "knee": 0.0, "mix": 1.0 },
     { "start": {"sample": )" + s(0.7) + R"(, "gain": 0.5}, "control": {"sample": )" + s(0.75) + R"(, "gain": 0.5},
       "end": {"sample": )" + s(0.8) + R"(, "gain": 0.5}, "mute": true },
     { "start": {"sample": )" + s(0.85) + R"(, "gain": 0.0}, "control": {"sample": )" + s(0.9) + R"(, "gain": 0.0},
       "end": {"sample": )" + s(0.95) + R"(, "gain": 0.0}, "mute": true, "bypass": true }
   ] })";
}

// The mods of a state, as the plug-in's list would hold them.
void LoadMods(const std::vector<uint8_t>& state, dovemarch::KelvorMods& mods)
{
   // A state shorter than its 24-byte header cannot hold any mod.
   ASSERT_GE(state.size(), 24u);
   // The returned count must equal the state's size, so every byte of the state is consumed by the
   // mods list.
   ASSERT_EQ(mods.UnserializeState(state.data(), int(state.size()), 20), int(state.size()));
}

} // namespace

// ------------------------------------------------------------------------------------------ render

struct RenderCase
{
   int channels;
   int rate;
   const char* bits;
   // One step of the output encoding: 1/32768 for 16 bits, 1/8388608 for 24 bits, and 1e-6 for
   // float files.
   double tolerance; // of the output file's encoding
};

// gtest prints a parameter through this overload in failure messages and test listings.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.channels << " ch, " << c.rate << " Hz, " << c.bits; }

class HostRender : public ::testing::TestWithParam<RenderCase>
{
};

// A render through a host loop with known mods gives, sample for sample, what the mod DSP gives when
// it is run directly over the same timeline.
TEST_P(HostRender, LoopWithModsMatchesTheDspComputedDirectly)
{
   const RenderCase c = GetParam();
   // The folder name includes channels, rate and bits, so the three formats never share files.
   const fs::path dir = Scratch(std::string("render-") + std::to_string(c.channels) + "-" + std::to_string(c.rate) + "-" + c.bits);
   // Synthesises one bar of input in the format under test.
   ASSERT_EQ(Host(dir, "synth in.wav --bars 1 --rate " + std::to_string(c.rate) + " --channels " +
                          std::to_string(c.channels) + " --bits " + c.bits).code, 0);
   WriteText(dir / "mods.json", ModsJson(c.rate));
   const RunResult imported = Host(dir, "mods import mods.json state.bin");
   ASSERT_EQ(imported.code, 0) << imported.err;
   // Renders with a loop from 0.1 s to 1 s played three times, in host blocks of 300 frames. The
   // state is saved afterwards, and --quiet means stderr must stay empty.
   const RunResult r = Host(dir, "render in.wav out.wav --state state.bin --loop 0.1:1 --passes 3 --block 300 "
                                 "--save-state saved.bin --quiet");
   ASSERT_EQ(r.code, 0) << r.err;
   EXPECT_TRUE(r.err.empty()) << r.err;

   AudioData in, out;
   ASSERT_TRUE(ReadAudio((dir / "in.wav").string(), in));
   ASSERT_TRUE(ReadAudio((dir / "out.wav").string(), out));
   // The same render writes the same bytes: no PEAK chunk, which stamps the time of writing.
   std::vector<uint8_t> bytes;
   ASSERT_TRUE(ReadBinaryFile((dir / "out.wav").string(), bytes, "audio"));
   const std::string peak = "PEAK";
   // Looks for the four bytes "PEAK" anywhere in the file. Finding none means no timestamped chunk
   // was written.
   EXPECT_EQ(std::search(bytes.begin(), bytes.end(), peak.begin(), peak.end()), bytes.end());
   EXPECT_EQ(out.sampleRate, c.rate);
   EXPECT_EQ(out.channels, c.channels);
   EXPECT_EQ(out.format, in.format);

   // The same loop as on the command line, in samples. The start is 0.1 s rounded and the end is
   // exactly one second.
   LoopSpec loop;
   loop.active = true;
   loop.start = std::llround(0.1 * c.rate);
   loop.end = c.rate;
   loop.passes = 3;
   // RenderSchedule gives the blocks the tool played, each with its position on the input
   // timeline. The direct DSP below is driven through these same blocks.
   const auto schedule = RenderSchedule(in.Frames(), 300, loop);
   // Three passes add two extra loop lengths. At 44100 Hz the loop runs 4410 to 44100, so the
   // output is 2 × 39690 = 79380 frames longer than the input.
   const int64_t expectedFrames = in.Frames() + 2 * (loop.end - loop.start);
   ASSERT_EQ(out.Frames(), expectedFrames);

   std::vector<uint8_t> state;
   ASSERT_TRUE(ReadBinaryFile((dir / "state.bin").string(), state, "state"));
   dovemarch::KelvorMods mods;
   LoadMods(state, mods);
   // The mods are reset at the file's rate before any processing, as the module is at activation.
   mods.Reset(c.rate);
   // Holds one block per channel. The schedule never makes blocks longer than the 300 frames asked
   // for.
   std::vector<double> left(300), right(300);
   int64_t done = 0;
   double maxDiff = 0, changed = 0;
   int64_t mutedZeros = 0;
   // b.position walks the input timeline and jumps back at the loop end. done counts frames
   // already written to the output file.
   for (const RenderBlock& b : schedule)
   {
      for (int i = 0; i < b.frames; ++i)
      {
         // Input samples are interleaved, so frame f of channel 0 sits at f × channels.
         const size_t at = size_t(b.position + i) * size_t(c.channels);
         left[size_t(i)] = in.samples[at];
         // A mono input feeds the same sample to both sides, and only the left result is compared.
         right[size_t(i)] = c.channels == 2 ? in.samples[at + 1] : in.samples[at];
      }
      // Processes in place at the block's timeline position, so each mod acts only where it lies
      // on the timeline.
      mods.Process(left.data(), right.data(), int(b.position), b.frames);
      for (int i = 0; i < b.frames; ++i)
      {
         const size_t o = size_t(done + i) * size_t(c.channels);
         const size_t at = size_t(b.position + i) * size_t(c.channels);
         // The file's samples are compared with the direct DSP's result, within the encoding
         // tolerance.
         maxDiff = std::max(maxDiff, std::fabs(out.samples[o] - left[size_t(i)]));
         if (c.channels == 2)
            maxDiff = std::max(maxDiff, std::fabs(out.samples[o + 1] - right[size_t(i)]));
         // The largest change from the input proves that the mods altered the audio at all.
         changed = std::max(changed, std::fabs(out.samples[o] - in.samples[at]));
         const int64_t p = b.position + i;
         // Counts exact zeros in the left channel inside the muted mod's span (0.7 to 0.8 s),
         // summed over every pass of the loop.
         if (p >= std::llround(0.7 * c.rate) && p < std::llround(0.8 * c.rate) && out.samples[o] == 0.0)
            ++mutedZeros;
      }
      done += b.frames;
   }
   EXPECT_LE(maxDiff, c.tolerance);
   EXPECT_GT(changed, 0.05) << "the mods should change the audio";
   // The muted stretch lies inside the loop, so it is silent on every pass between its 5 ms fades.
   const int64_t fade = std::lround(0.005 * c.rate);
   // Each pass must have at least the span minus both fades, plus two, as zeros. At 44100 Hz the
   // span is 30870 to 35280 (4410 samples) and the fade is lround(220.5) = 221. That gives 4410 −
   // 442 + 2 = 3970 per pass, or 11910 for all three passes.
   EXPECT_GE(mutedZeros, 3 * (std::llround(0.8 * c.rate) - std::llround(0.7 * c.rate) - 2 * fade + 2));

   // The saved state is the one loaded (with the selection cleared, as the plug-in keeps it).
   std::vector<uint8_t> saved;
   ASSERT_TRUE(ReadBinaryFile((dir / "saved.bin").string(), saved, "state"));
   // Saving right after rendering must give back exactly the bytes that were loaded.
   EXPECT_EQ(saved, state);
}

// Three cases: stereo float at 44100, mono 16-bit at 48000 and stereo 24-bit at 96000. The name
// lambda turns them into names such as "mono_48000_16".
INSTANTIATE_TEST_SUITE_P(Formats, HostRender,
                         ::testing::Values(RenderCase{2, 44100, "float", 1e-6}, RenderCase{1, 48000, "16", 1.0 / 32768 + 1e-9},
                                           RenderCase{2, 96000, "24", 1.0 / 8388608 + 1e-12}),
                         [](const ::testing::TestParamInfo<RenderCase>& info) {
                            return std::string(info.param.channels == 1 ? "mono_" : "stereo_") +
                                   std::to_string(info.param.rate) + "_" + info.param.bits;
                         });

TEST(HostRenderSchedule, BlocksStopAtTheLoopEndAndJumpBack)
{
   // A 400-frame input in blocks of 64, with the loop from 100 to 250 played three times.
   LoopSpec loop;
   loop.active = true;
   loop.start = 100;
   loop.end = 250;
   loop.passes = 3;
   const auto blocks = RenderSchedule(400, 64, loop);
   int64_t total = 0, jumps = 0, prevEnd = 0;
   for (const RenderBlock& b : blocks)
   {
      EXPECT_LE(b.frames, 64);
      EXPECT_GT(b.frames, 0);
      if (b.loopActive)
      {
         // While the loop is active, no block reaches past the loop end, so the jump back lands
         // exactly on it.
         EXPECT_LE(b.position + b.frames, loop.end);
      }
      // Any break in the positions must be a jump from the loop end back to the loop start.
      if (b.position != prevEnd)
      {
         EXPECT_EQ(prevEnd, loop.end);
         EXPECT_EQ(b.position, loop.start);
         ++jumps;
      }
      prevEnd = b.position + b.frames;
      total += b.frames;
   }
   // Three passes mean two jumps back. In total that is 400 + 2 × 150 = 700 frames, ending at the
   // input's end, with the last block played outside the loop.
   EXPECT_EQ(jumps, 2);
   EXPECT_EQ(prevEnd, 400);
   EXPECT_EQ(total, 400 + 2 * 150);
   EXPECT_FALSE(blocks.back().loopActive);
}

// ------------------------------------------------------------------------------------------- JSON

TEST(HostModsJson, RoundTripsAreLossless)
{
   // A state with every field away from its default, editor fields included.
   std::vector<uint8_t> state;
   // The colormap is given as the number 1.0, the control point in seconds, a gain as small as
   // 1e-300 and an end at the largest 32-bit sample position. The editor points are given as raw
   // arrays.
   ASSERT_TRUE(JsonToState(R"({"sampleRate": 48000, "bright": 0.7, "colormap": 1.0, "mods": [
       {"start": {"sample": 10, "gain": 0.125}, "control": {"seconds": 0.5, "gain": 0.1000000000000001},
        "end": {"sample": 48000, "gain": 1e-300}, "speed": 0.123456789012345, "knee": 0, "mix": 1, "mute": true,
        "editor": {"visible": false, "selected": true, "points": [[1, 2, 3, 1, 0, 1], [-4, 5, 6, 0, 1, 0], [7, 8, 9, 1, 1, 1]]}},
       {"start": {"sample": 48000, "gain": 3.5}, "control": {"sample": 48000, "gain": 0}, "end": {"sample": 2147483647, "gain": 0},
        "bypass": true}]})",
                           state, "case"));
   // A 24-byte header plus one 128-byte record per mod.
   ASSERT_EQ(state.size(), 24u + 2 * 128u);

   std::string json;
   // The sample rate given here is the one used to turn positions back into seconds where the JSON
   // gave seconds.
   ASSERT_TRUE(StateToJson(state, 48000, json, "case"));
   std::vector<uint8_t> back;
   ASSERT_TRUE(JsonToState(json, back, "case"));
   EXPECT_EQ(back, state);
   std::string again;
   ASSERT_TRUE(StateToJson(back, 48000, again, "case"));
   // Exporting the re-imported state gives the same text again, so export followed by import is a
   // fixed point.
   EXPECT_EQ(again, json);
   // A colormap given by number is exported by name, and a point given in seconds keeps its
   // seconds.
   EXPECT_NE(json.find("\"colormap\": \"thermal\""), std::string::npos);
   EXPECT_NE(json.find("\"seconds\": 0.5"), std::string::npos);

   // Through the command line and the plug-in: a state the plug-in saved survives export and import.
   const fs::path dir = Scratch("json-roundtrip");
   WriteText(dir / "mods.json", ModsJson(44100));
   ASSERT_EQ(Host(dir, "mods import mods.json a.bin").code, 0);
   ASSERT_EQ(Host(dir, "mods export a.bin a.json").code, 0);
   ASSERT_EQ(Host(dir, "mods import a.json b.bin").code, 0);
   ASSERT_EQ(Host(dir, "mods export b.bin b.json").code, 0);
   EXPECT_EQ(Slurp(dir / "a.bin"), Slurp(dir / "b.bin"));
   EXPECT_EQ(Slurp(dir / "a.json"), Slurp(dir / "b.json"));
}

TEST(HostModsJson, RideOptionsInDbOrOffAndMissingMeansOff)
{
   const std::string points =
      R"("start": {"sample": 0, "gain": 0.1}, "control": {"sample": 5, "gain": 0.1}, "end": {"sample": 9, "gain": 0.1})";
   // kInf stands for an option that is "off" in JSON; the floor uses -kInf.
   const double inf = dovemarch::RideOptions::kInf;
   const struct
   {
      std::string fields;
      dovemarch::RideOptions ride;
      std::string exported; // as export writes the three fields
   } cases[] = {
      {R"("maxBoostDb": 12, "maxCutDb": 24, "floorDb": -60)", dovemarch::RideOptions::Defaults(),
       R"("maxBoostDb": 12.0, "maxCutDb": 24.0, "floorDb": -60.0)"},
      {R"("maxBoostDb": "off", "maxCutDb": 0, "floorDb": -120)", {inf, 0.0, -120.0},
       R"("maxBoostDb": "off", "maxCutDb": 0.0, "floorDb": -120.0)"},
      {R"("maxBoostDb": 48, "maxCutDb": null, "floorDb": "off")", {48.0, inf, -inf},
       R"("maxBoostDb": 48.0, "maxCutDb": "off", "floorDb": "off")"},
      // The record holds 32-bit values; export writes the shortest decimal that reads back as one.
      {R"("maxBoostDb": 11.76, "floorDb": -0.1)", {double(11.76f), inf, double(-0.1f)},
       R"("maxBoostDb": 11.76, "maxCutDb": "off", "floorDb": -0.1)"},
      // A mod of an earlier file: no fields, no options, the sound of before.
      {"", dovemarch::RideOptions::Off(), R"("maxBoostDb": "off", "maxCutDb": "off", "floorDb": "off")"},
   };
   for (const auto& c : cases)
   {
      const std::string json =
         R"({"mods": [{)" + points + (c.fields.empty() ? "" : ", " + c.fields) + "}]}";
      std::vector<uint8_t> state;
      ASSERT_TRUE(JsonToState(json, state, "case")) << json;
      // One mod gives one 128-byte record after the 24-byte header, and the record is read from
      // there.
      ASSERT_EQ(state.size(), 24u + 128u);
      const dovemarch::ModPoints m = dovemarch::ModPoints::FromBytes(state.data() + 24);
      EXPECT_EQ(m.GetRide(), c.ride) << c.fields;
      // A mod with every option off must encode exactly like a record written without options.
      if (c.ride.IsOff())
      {
         // As the tool of before wrote it: every reserved byte zero.
         const auto bytes = m.ToBytes();
         for (int at : {4, 5, 6, 7, 36, 37, 38, 39, 63, 68, 69, 70, 71, 95, 100, 101, 102, 103, 127})
            EXPECT_EQ(bytes[size_t(at)], 0) << at;
      }
      std::string text;
      ASSERT_TRUE(StateToJson(state, 44100, text, "case"));
      // Export puts each field on its own indented line. A newline plus the indentation after it
      // collapses to one space, so "12.0,\n  \"maxCutDb\"" becomes "12.0, \"maxCutDb\"" and can
      // match the expected one-line text.
      std::string oneLine; // each field on its own line, joined with single spaces
      for (size_t i = 0; i < text.size(); ++i)
      {
         if (text[i] != '\n')
            oneLine += text[i];
         else
         {
            oneLine += ' ';
            while (i + 1 < text.size() && text[i + 1] == ' ')
               ++i;
         }
      }
      EXPECT_NE(oneLine.find(c.exported), std::string::npos) << text;
      std::vector<uint8_t> back;
      // Importing the exported text must give the same record bytes, including the 32-bit values
      // shown in their shortest form.
      ASSERT_TRUE(JsonToState(text, back, "case"));
      EXPECT_EQ(back, state) << c.fields;
   }
}

TEST(HostModsJson, MalformedFieldsAreNamed)
{
   // A valid mod. The cases below reuse it, either with its closing brace cut off so a bad option
   // field can be appended, or as a second mod placed after one that starts later.
   const std::string mod = R"({"start": {"sample": 0, "gain": 0.1}, "control": {"sample": 5, "gain": 0.1}, "end": {"sample": 9, "gain": 0.1}})";
   const struct
   {
      std::string json;
      std::string message;
   } cases[] = {
      {"{\"mods\": [", "not valid JSON: parse error at line 1"},
      {"[]", "expected a JSON object at the top"},
      {R"({"bright": "high"})", "bright: expected a number"},
      {R"({"bright": 20})", "bright: must lie in 0.1 .. 10"},
      {R"({"colormap": "sepia"})", "colormap: expected one of"},
      {R"({"mods": {}})", "mods: expected an array"},
      {R"({"mods": [{"start": {"sample": 0, "gain": 0.1}}]})", "mods[0].control: missing"},
      {R"({"mods": [{"start": {"sample": 0, "gain": -1}, "control": {"sample": 5, "gain": 0.1}, "end": {"sample": 9, "gain": 0.1}}]})",
       "mods[0].start.gain: must lie in 0 .. "},
      {R"({"mods": [{"start": {"sample": 1.5, "gain": 0}, "control": {"sample": 5, "gain": 0.1}, "end": {"sample": 9, "gain": 0.1}}]})",
       "mods[0].start.sample: expected a whole number"},
      {R"({"mods": [{"start": {"gain": 0}, "control": {"sample": 5, "gain": 0.1}, "end": {"sample": 9, "gain": 0.1}}]})",
       "mods[0].start.sample: missing"},
      {R"({"mods": [{"start": {"sample": 44100, "seconds": 2, "gain": 0}, "control": {"sample": 5, "gain": 0.1}, "end": {"sample": 9, "gain": 0.1}}]})",
       "mods[0].start.seconds: 2 s is sample 88200"},
      {R"({"mods": [{"start": {"sample": 6, "gain": 0}, "control": {"sample": 5, "gain": 0.1}, "end": {"sample": 9, "gain": 0.1}}]})",
       "mods[0].control: lies before \"start\""},
      {R"({"mods": [)" + mod + R"(, {"start": {"sample": 0, "gain": 0.1}, "control": {"sample": 5, "gain": 0.1}, "end": {"sample": 9, "gain": 0.1}, "speed": 2}]})",
       "mods[1].speed: must lie in 0 .. 1"},
      {R"({"mods": [{"start": {"sample": 0, "gain": 0.1}, "control": {"sample": 5, "gain": 0.1}, "end": {"sample": 9, "gain": 0.1}, "mute": 1}]})",
       "mods[0].mute: expected true or false"},
      {R"({"mods": [{"start": {"sample": 0, "gian": 0.1, "gain": 0}, "control": {"sample": 5, "gain": 0.1}, "end": {"sample": 9, "gain": 0.1}}]})",
       "mods[0].start.gian: unknown field"},
      {R"({"mods": [{"start": {"sample": 9, "gain": 0.1}, "control": {"sample": 9, "gain": 0.1}, "end": {"sample": 9, "gain": 0.1}}, )" + mod + "]}",
       "mods[1].start: begins before mods[0]"},
      {R"({"format": "other"})", "format: expected \"plimvex-mods\""},
      {R"({"mods": [)" + mod.substr(0, mod.size() - 1) + R"(, "maxBoostDb": "loud"}]})",
       "mods[0].maxBoostDb: expected dB in 0 .. 48 or \"off\", got \"loud\""},
      {R"({"mods": [)" + mod.substr(0, mod.size() - 1) + R"(, "maxCutDb": 97}]})",
       "mods[0].maxCutDb: must lie in 0 .. 96 or \"off\", got 97"},
      {R"({"mods": [)" + mod.substr(0, mod.size() - 1) + R"(, "floorDb": 6}]})",
       "mods[0].floorDb: must lie in -120 .. 0 or \"off\", got 6"},
      {R"({"mods": [)" + mod.substr(0, mod.size() - 1) + R"(, "floorDb": "Off"}]})",
       "mods[0].floorDb: expected dB in -120 .. 0 or \"off\", got \"Off\""},
      {R"({"mods": [)" + mod.substr(0, mod.size() - 1) + R"(, "maxBoostDb": -1}]})",
       "mods[0].maxBoostDb: must lie in 0 .. 48 or \"off\", got -1"},
   };
   for (const auto& c : cases)
   {
      std::vector<uint8_t> state;
      // The third argument is the name that prefixes every message, here "in.json".
      const Status s = JsonToState(c.json, state, "in.json");
      EXPECT_FALSE(s) << c.json;
      // Every malformed field is reported with the bad-input exit code.
      EXPECT_EQ(s.code(), kExitBadInput) << c.json;
      // An rfind at position 0 is a starts-with test, so the file name must lead the message.
      EXPECT_EQ(s.message().rfind("in.json: ", 0), 0u) << s.message();
      EXPECT_NE(s.message().find(c.message), std::string::npos) << "got: " << s.message() << "\nwanted: " << c.message;
   }
}

// --------------------------------------------------------------------------------------- bad input

TEST(HostErrors, EachBadInputGivesOneLineAndItsExitCodeAndNoOutput)
{
   const fs::path dir = Scratch("errors");
   // A valid input for the cases that must get past reading the audio.
   ASSERT_EQ(Host(dir, "synth good.wav --bars 1").code, 0);
   WriteText(dir / "notaudio.wav", "this is not audio");
   WriteText(dir / "bad.json", R"({"mods": [{"start": {"sample": 0, "gain": "loud"}}]})");
   {
      // A three-channel 16-bit WAV file of 100 frames, which the tool must reject.
      AudioData three;
      three.sampleRate = 44100;
      three.channels = 3;
      three.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
      three.samples.assign(300, 0.1);
      ASSERT_TRUE(WriteAudio((dir / "three.wav").string(), three));
   }
   std::vector<uint8_t> damaged = {0xE9, 0x03, 0, 0, 1, 2, 3}; // the tag, then too little
   // Writes all seven bytes, so the file holds exactly the bytes listed above.
   std::ofstream(dir / "damaged.bin", std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()), 7);
   // A state the plug-in refuses although it parses: the points are out of order.
   {
      std::vector<uint8_t> state;
      // A state that the JSON import accepts.
      ASSERT_TRUE(JsonToState(R"({"mods": [{"start": {"sample": 0, "gain": 0.1}, "control": {"sample": 5, "gain": 0.1}, "end": {"sample": 9, "gain": 0.1}}]})", state, "x"));
      const double nan = std::numeric_limits<double>::quiet_NaN();
      // Overwrites eight bytes of the first record (after the 24-byte header) with a NaN.
      std::memcpy(state.data() + 24 + 32 + 8, &nan, 8); // start.gain cannot be played
      std::ofstream(dir / "refused.bin", std::ios::binary).write(reinterpret_cast<const char*>(state.data()), std::streamsize(state.size()));
   }

   const struct
   {
      std::string args;
      bool withPlugin;
      int code;
      std::string message;
      // None of the cases may leave its output file behind.
      const char* output; // must not exist afterwards
   } cases[] = {
      {"render missing.wav out.wav", true, kExitBadInput, "missing.wav: no such file", "out.wav"},
      {"render notaudio.wav out.wav", true, kExitBadInput, "notaudio.wav: not a readable audio file", "out.wav"},
      {"render three.wav out.wav", true, kExitBadInput, "three.wav: 3 channels; Plimvex takes mono or stereo audio", "out.wav"},
      {"--plugin /nonexistent/Plimvex.clap render good.wav out.wav", false, kExitModule, "module not found: /nonexistent/Plimvex.clap", "out.wav"},
      {"--plugin notaudio.wav render good.wav out.wav", false, kExitModule, "cannot load notaudio.wav", "out.wav"},
      {"render good.wav out.wav --state damaged.bin", true, kExitStateRefused, "damaged.bin: the plug-in refused this state", "out.wav"},
      {"render good.wav out.wav --state refused.bin", true, kExitStateRefused, "refused.bin: the plug-in refused this state", "out.wav"},
      {"render good.wav out.wav --state bad.json", true, kExitBadInput, "bad.json: mods[0].start.gain: expected a number", "out.wav"},
      {"render good.wav out.wav --loop 1:0.5", true, kExitUsage, "the end must lie after the start", "out.wav"},
      {"render good.wav out.wav --loop 0:30", true, kExitUsage, "after the end of the input", "out.wav"},
      {"render good.wav out.wav --block 0", true, kExitUsage, "--block wants a whole number in 1 .. 16384", "out.wav"},
      {"render good.wav out.wav --passes 3", true, kExitUsage, "--passes needs --loop", "out.wav"},
      {"render good.wav nodir/out.wav", true, kExitWrite, "cannot write nodir/out.wav", "nodir/out.wav"},
      {"render good.wav out.wav --save-state nodir/s.bin", true, kExitWrite, "cannot write nodir/s.bin", "nodir/s.bin"},
      {"render good.wav out.wav --frobnicate 1", true, kExitUsage, "unknown option --frobnicate", "out.wav"},
      {"mods import bad.json out.bin", true, kExitBadInput, "bad.json: mods[0].start.gain: expected a number", "out.bin"},
      {"mods import refused.bin out.bin", true, kExitBadInput, "refused.bin: not valid JSON", "out.bin"},
      {"mods export damaged.bin out.json", true, kExitBadInput, "damaged.bin: not a Plimvex state", "out.json"},
      {"mods export missing.bin out.json", true, kExitBadInput, "missing.bin: no such file", "out.json"},
      {"explode", true, kExitUsage, "unknown command \"explode\"", "out.wav"},
   };
   for (const auto& c : cases)
   {
      // Cases that give their own --plugin run without the built module's --plugin, so exactly one
      // module is named.
      const RunResult r = Host(dir, c.args, c.withPlugin);
      EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
      // Each message starts with the tool's name, contains the expected text, and has exactly one
      // newline, so it is a single line.
      EXPECT_EQ(r.err.rfind("plimvex-host: ", 0), 0u) << c.args << ": " << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\ngot: " << r.err << "wanted: " << c.message;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
      EXPECT_FALSE(fs::exists(dir / c.output)) << c.args;
   }
   // Nothing half-written is left anywhere.
   for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
}

TEST(HostInfo, ListsDescriptorPortsConfigurationsAndParameterTexts)
{
   const fs::path dir = Scratch("info");
   // The info command needs no input files, only the module.
   const RunResult r = Host(dir, "info");
   ASSERT_EQ(r.code, 0) << r.err;
   // The expected texts include the column padding of the info output, so a change of layout fails
   // this test.
   for (const char* text : {"id            com.brenk.plimvex", "name          Plimvex", "audio config 0", "\"2.2-2.2\"",
                            "audio port   in  0", "latency      0 samples", "param 0  reset", "0 \"off\" 1 \"on\"",
                            "param 1  bright", "\"1.0 x\"", "param 2  colormap", "0 \"pompeii\" 1 \"thermal\" 2 \"chlorine\" 3 \"brrr\""})
      EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
}

// ------------------------------------------------------------------------------ snapshot and play

namespace {
// Width and height from a PNG's header; 0, 0 when it is not a PNG.
std::pair<uint32_t, uint32_t> PngSize(const std::string& bytes)
{
   // Fewer than 24 bytes cannot hold the PNG signature together with the header's width and
   // height.
   if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
      return {0, 0};
   // Reads a big-endian 32-bit number, the byte order PNG uses.
   auto be = [&](size_t at) {
      return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
             uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
   };
   // After the 8-byte signature come the IHDR chunk's 4-byte length and 4-byte type, so the width
   // sits at byte 16 and the height at byte 20.
   return {be(16), be(20)};
}
} // namespace

TEST(HostSnapshot, RenderDrawsTheEditorWithTheLoopAndTheMods)
{
   const fs::path dir = Scratch("snapshot");
   // The input for both renders.
   ASSERT_EQ(Host(dir, "synth in.wav --bars 1").code, 0);
   WriteText(dir / "mods.json", ModsJson(44100));
   // Without mods and loop, then with both: the pictures differ where the mods and the loop are drawn.
   RunResult r = Host(dir, "render in.wav plain.wav --snapshot plain.png --quiet");
   ASSERT_EQ(r.code, 0) << r.err;
   r = Host(dir, "render in.wav out.wav --state mods.json --loop 0:2 --passes 3 --snapshot editor.png --quiet");
   ASSERT_EQ(r.code, 0) << r.err;
   const std::string plain = Slurp(dir / "plain.png"), editor = Slurp(dir / "editor.png");
   EXPECT_EQ(PngSize(plain), std::make_pair(640u, 540u));
   EXPECT_EQ(PngSize(editor), std::make_pair(640u, 540u));
   EXPECT_NE(plain, editor);

   // A snapshot that cannot be written leaves none of the outputs.
   r = Host(dir, "render in.wav late.wav --save-state late.bin --snapshot nodir/editor.png --quiet");
   EXPECT_EQ(r.code, kExitWrite) << r.err;
   EXPECT_FALSE(fs::exists(dir / "late.wav"));
   EXPECT_FALSE(fs::exists(dir / "late.bin"));
}

namespace {
// An editor opened the way a host opens one, without a window: the plug-in's delegate makes the
// context, lays it out and tells the controls the parameters' values.
class OpenedOffscreen : public dovemarch::IGContext
{
public:
   using IGContext::IGContext;
   // Instead of making a native window, this runs the delegate's layout and its open callback. It
   // returns this as the handle, so opening reports success without any display.
   void* OpenWindow(void*) override
   {
      GetDelegate().LayoutUI(this);
      GetDelegate().OnUIOpen();
      return this;
   }
};

// Pixel bounds in the 640 by 540 frame. The right and bottom edges are exclusive, so the knob is
// 45 by 45 pixels.
constexpr int kKnobL = 176, kKnobT = 467, kKnobR = 221, kKnobB = 512; // the "bright" knob's rectangle

// Copies the knob's pixels row by row. stridePixels is the row length in pixels, not in bytes.
std::vector<uint32_t> KnobOf(const uint32_t* pixels, int stridePixels)
{
   std::vector<uint32_t> knob;
   for (int y = kKnobT; y < kKnobB; ++y)
      for (int x = kKnobL; x < kKnobR; ++x)
         knob.push_back(pixels[size_t(y) * size_t(stridePixels) + size_t(x)]);
   return knob;
}

std::vector<uint32_t> KnobAsOpenedByAHost(double bright, const fs::path& prefs)
{
   // Closing the editor writes preferences, so the config folder points into the scratch folder.
   // The third argument overwrites any value already set.
   setenv("XDG_CONFIG_HOME", prefs.c_str(), 1); // closing remembers the editor's scale
   dovemarch::Kelvor k;
   // Sets the parameter before the editor opens, as a state a host loaded would.
   k.GetParam(dovemarch::kParamBright)->SetValue(bright);
   // Makes the plug-in build its UI on the offscreen context at 640 by 540 and scale 1, the size
   // the snapshot is checked against.
   k.SetMakeGraphicsFunc([](dovemarch::IGEditorDelegate& d) -> std::unique_ptr<dovemarch::IGContext> {
      auto g = std::make_unique<OpenedOffscreen>(d, 640, 540, 18, 1.f);
      g->SetBundleID(dovemarch::kKelvorBundleID);
      return g;
   });
   // Returns an empty vector on failure, which then cannot equal the snapshot's knob.
   if (!k.OpenWindow(nullptr))
      return {};
   // Draws one frame, so the pixels read next show the controls at their values.
   k.GetUI()->RunFrame();
   const dovemarch::PixelImageRef px = k.GetUI()->GetFramePixels();
   // The frame's stride is in bytes and each pixel takes four bytes.
   std::vector<uint32_t> knob = KnobOf(px.data, px.stride / 4);
   k.CloseWindow();
   return knob;
}
} // namespace

// The snapshot shows what a user opening the editor would see with that state: the "bright" knob at
// the state's value, not at wherever an unopened control starts.
TEST(HostSnapshot, ControlsShowTheStatesParameterValues)
{
   const fs::path dir = Scratch("snapshot-values");
   ASSERT_EQ(Host(dir, "synth in.wav --bars 1").code, 0);
   std::vector<std::vector<uint32_t>> knobs;
   for (double bright : {1.5, 4.0})
   {
      // std::to_string writes the value with six decimals, such as "1.500000", which is still a
      // JSON number.
      WriteText(dir / "state.json", R"({ "bright": )" + std::to_string(bright) + R"(, "mods": [] })");
      RunResult r = Host(dir, "render in.wav out.wav --state state.json --snapshot editor.png --quiet");
      ASSERT_EQ(r.code, 0) << r.err;
      dovemarch::testing::ArgbImage shot;
      ASSERT_TRUE(dovemarch::testing::ReadPng((dir / "editor.png").string(), shot));
      ASSERT_EQ(shot.width, 640);
      // The PNG's rows are packed, so its width serves as the stride.
      knobs.push_back(KnobOf(shot.pixels.data(), shot.width));
      EXPECT_EQ(knobs.back(), KnobAsOpenedByAHost(bright, dir / "prefs")) << "bright " << bright;
   }
   // The two values must draw different knobs. Otherwise the comparison with the opened editor
   // would prove nothing.
   EXPECT_NE(knobs[0], knobs[1]);
}

TEST(HostPlay, NeedsADisplay)
{
   const fs::path dir = Scratch("play-nodisplay");
   // env -u removes DISPLAY only for the tool's own process, not for the test.
   const std::string cmd = std::string("cd '") + dir.string() + "' && env -u DISPLAY '" + PLIMVEX_HOST_PATH +
                           "' --plugin '" + PLIMVEX_CLAP_PATH + "' play >stdout.txt 2>stderr.txt </dev/null";
   const int status = std::system(cmd.c_str());
   EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, kExitNoDisplay);
   // The whole of stderr is compared, including its single trailing newline.
   EXPECT_EQ(Slurp(dir / "stderr.txt"), "plimvex-host: play needs an X display (DISPLAY is not set)\n");
}

// The editor embedded in the tool's own window on a private X server, playing a file in a loop; a
// terminate request ends it cleanly.
TEST(HostPlay, OpensTheEditorInAWindowAndStopsOnRequest)
{
   plimvex::testhost::XvfbServer x;
   ASSERT_TRUE(x.Running());
   const fs::path dir = Scratch("play");
   ASSERT_EQ(Host(dir, "synth in.wav --bars 1").code, 0);
   WriteText(dir / "mods.json", ModsJson(44100));
   const std::string in = (dir / "in.wav").string(), mods = (dir / "mods.json").string();
   const std::string errPath = (dir / "play-stderr.txt").string();
   // The child becomes the tool itself, so the test can wait for its window and then signal it.
   const pid_t pid = fork();
   ASSERT_GE(pid, 0);
   if (pid == 0)
   {
      // No sound card is assumed: ALSA falls back to pacing by the clock when no device opens.
      setenv("ALSA_CONFIG_PATH", "/dev/null", 1);
      // stderr goes to a file that the test shows when something fails. Exit codes 99 and 98 tell
      // a failed redirect apart from a failed exec, and _exit keeps the child from running the
      // test process's exit handlers.
      if (!freopen(errPath.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout))
         _exit(99);
      execl(PLIMVEX_HOST_PATH, PLIMVEX_HOST_PATH, "--plugin", PLIMVEX_CLAP_PATH, "play", in.c_str(), "--state",
            mods.c_str(), static_cast<char*>(nullptr));
      _exit(98);
   }
   bool shown = false;
   // Polls up to 200 times at 50 ms intervals, about ten seconds, for a visible window whose title
   // contains "Plimvex - ".
   for (int i = 0; i < 200 && !shown; ++i)
   {
      shown = x.XDoTool("search --onlyvisible --name \"Plimvex - \"");
      if (!shown)
         usleep(50000);
   }
   EXPECT_TRUE(shown) << Slurp(errPath);
   usleep(300000); // let the audio thread and a few frames run
   // A terminate request must end the tool through a normal exit with code 0, not through death by
   // the signal.
   kill(pid, SIGTERM);
   int status = 0;
   ASSERT_EQ(waitpid(pid, &status, 0), pid);
   EXPECT_TRUE(WIFEXITED(status)) << Slurp(errPath);
   EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << Slurp(errPath);
}
