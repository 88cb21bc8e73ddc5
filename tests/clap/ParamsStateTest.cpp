// The params and state extensions driven through the built module.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "clap/PlimvexInstance.h"

using namespace plimvextest;
using testhost::AudioBuffers;
using testhost::InputEvents;
using testhost::MemoryIStream;
using testhost::MemoryOStream;
using testhost::OutputEvents;
using testhost::ProcessCall;

namespace {

// Every test below calls through this pointer without a null check, so the module must offer the
// params extension for any test to run.
const clap_plugin_params_t* Params(const Instance& inst) { return inst.Ext<clap_plugin_params_t>(CLAP_EXT_PARAMS); }

// v starts at -1.0, a value no parameter here reports, so a failed get_value that leaves v
// untouched still gives a visibly wrong result after the EXPECT records the failure.
double Value(const Instance& inst, clap_id id) {
  double v = -1.0;
  EXPECT_TRUE(Params(inst)->get_value(inst.P(), id, &v));
  return v;
}

// "bright" in real units from its normalized host value: 0.1 + n^2 · 9.9.
double BrightReal(double normalized) { return 0.1 + normalized * normalized * 9.9; }

// The bright default sqrt(0.9 / 9.9), about 0.3015, is the normalized value whose real value is
// 1.0: 0.1 + (0.9 / 9.9) · 9.9 = 1.0.
TEST(ParamsExtension, InfoDescribesTheThreeParameters) {
  Instance inst;
  ASSERT_TRUE(inst.Ready() && inst.plugin->Init());
  const auto* params = Params(inst);
  ASSERT_EQ(params->count(inst.P()), 3u);
  struct Case {
    const char* name;
    bool stepped;
    double min, max, def;
  };
  const Case cases[] = {
      {"reset", true, 0, 1, 0},
      {"bright", false, 0, 1, std::sqrt(0.9 / 9.9)},
      {"colormap", true, 0, 3, 3},
  };
  // The loop index is also the expected id, so get_info by index must list the parameters in id
  // order 0, 1, 2.
  for (uint32_t i = 0; i < 3; ++i) {
    clap_param_info_t info{};
    ASSERT_TRUE(params->get_info(inst.P(), i, &info));
    EXPECT_EQ(info.id, i);
    EXPECT_STREQ(info.name, cases[i].name);
    EXPECT_STREQ(info.module, "");
    EXPECT_EQ(info.cookie, nullptr);
    // All three parameters carry the automatable and requires-process flags; only reset and
    // colormap add the stepped flag.
    clap_param_info_flags expected = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_REQUIRES_PROCESS;
    if (cases[i].stepped) expected |= CLAP_PARAM_IS_STEPPED;
    EXPECT_EQ(info.flags, expected) << cases[i].name;
    EXPECT_EQ(info.min_value, cases[i].min);
    EXPECT_EQ(info.max_value, cases[i].max);
    EXPECT_NEAR(info.default_value, cases[i].def, 1e-12) << cases[i].name;
  }
  clap_param_info_t info{};
  // Index 3 is one past the last parameter, and null output pointers are refused rather than
  // written.
  EXPECT_FALSE(params->get_info(inst.P(), 3, &info));
  EXPECT_FALSE(params->get_info(inst.P(), 0, nullptr));
  EXPECT_FALSE(params->get_value(inst.P(), 0, nullptr));
  double v = 0;
  EXPECT_FALSE(params->get_value(inst.P(), 3, &v));
  // A fresh instance reports its defaults: reset off, bright at real 1.0, colormap 3.
  EXPECT_EQ(Value(inst, 0), 0.0);
  EXPECT_NEAR(Value(inst, 1), std::sqrt(0.9 / 9.9), 1e-12);
  EXPECT_EQ(Value(inst, 2), 3.0);
}

TEST(ParamsExtension, ValueToTextAndBack) {
  Instance inst;
  ASSERT_TRUE(inst.Ready() && inst.plugin->Init());
  const auto* params = Params(inst);
  struct Case {
    clap_id id;
    double value;
    uint32_t capacity;
    bool ok;
    const char* text;
  };
  const double brightDefault = std::sqrt(0.9 / 9.9);
  // Capacity counts the terminating zero: "1.0 x" has five characters, so capacity 6 fits and 5
  // fails. Bright 1.0 gives 0.1 + 9.9 = 10.0. Id 3 names no parameter.
  const Case cases[] = {
      {1, brightDefault, 6, true, "1.0 x"}, {1, brightDefault, 5, false, ""}, {1, 1.0, 64, true, "10.0 x"},
      {2, 0, 64, true, "pompeii"},          {2, 1, 64, true, "thermal"},    {2, 3, 64, true, "brrr"},
      {0, 1, 64, true, "on"},               {0, 0, 64, true, "off"},        {3, 0, 64, false, ""},
  };
  for (const Case& tc : cases) {
    // The buffer always has 64 bytes, so a case with a smaller capacity cannot overrun it; text is
    // compared only where the call succeeds.
    char buffer[64] = {};
    EXPECT_EQ(params->value_to_text(inst.P(), tc.id, tc.value, buffer, tc.capacity), tc.ok)
        << tc.id << " " << tc.value << " cap " << tc.capacity;
    if (tc.ok) {
      EXPECT_STREQ(buffer, tc.text);
    }
  }
  char buffer[8];
  // A null buffer or a zero capacity is refused.
  EXPECT_FALSE(params->value_to_text(inst.P(), 1, 0.5, nullptr, 8));
  EXPECT_FALSE(params->value_to_text(inst.P(), 1, 0.5, buffer, 0));

  double v = -1;
  EXPECT_TRUE(params->text_to_value(inst.P(), 2, "thermal", &v));
  EXPECT_EQ(v, 1.0);
  // Real 2.5 maps back to sqrt((2.5 - 0.1) / 9.9), the inverse of BrightReal.
  EXPECT_TRUE(params->text_to_value(inst.P(), 1, "2.5", &v));
  EXPECT_NEAR(v, std::sqrt(2.4 / 9.9), 1e-12);
  // The " x" suffix that value_to_text writes is accepted when parsed back.
  EXPECT_TRUE(params->text_to_value(inst.P(), 1, "1.0 x", &v));
  EXPECT_NEAR(v, brightDefault, 1e-12);
  // Null text, a null output pointer and an unknown id all fail.
  EXPECT_FALSE(params->text_to_value(inst.P(), 1, nullptr, &v));
  EXPECT_FALSE(params->text_to_value(inst.P(), 1, "1", nullptr));
  EXPECT_FALSE(params->text_to_value(inst.P(), 7, "1", &v));
}

TEST(ParamsExtension, HostEventsApplyToTheWholeBlock) {
  Instance inst;
  ASSERT_TRUE(inst.Ready() && inst.Start());
  InputEvents in;
  // Colormap 2.6 ends as 3.0, and its frame offset of 100 lies past the end of the 64-frame block,
  // yet it still takes effect.
  in.Add(testhost::ParamValueEvent(2, 2.6, 100));
  // Normalized 0.5 gives 0.1 + 0.25 · 9.9 = 2.575 in real units.
  in.Add(testhost::ParamValueEvent(1, 0.5, 7));
  // The wrong-space, undersized, unknown-id, null and NaN entries all target reset (id 0) or
  // nothing, so reset still reading 0 afterwards shows that each one was skipped.
  auto bad = testhost::ParamValueEvent(0, 1.0);
  bad.header.space_id = 1;  // not the core space
  in.Add(bad);
  auto small = testhost::ParamValueEvent(0, 1.0);
  small.header.size = 55;  // too small for a value event
  in.Add(small);
  in.Add(testhost::ParamValueEvent(9, 1.0));  // no such parameter
  in.AddNull();
  in.Add(testhost::ParamValueEvent(0, std::numeric_limits<double>::quiet_NaN()));  // ignored
  AudioBuffers buffers(2, 2, 64);
  ProcessCall call(64, &buffers, nullptr, &in);
  // The malformed entries must not turn the block into an error result.
  EXPECT_EQ(inst.plugin->Process(call.Get()), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
  EXPECT_EQ(Value(inst, 2), 3.0);
  EXPECT_NEAR(BrightReal(Value(inst, 1)), 2.575, 1e-12);
  EXPECT_EQ(Value(inst, 0), 0.0);
}

TEST(ParamsExtension, FlushAppliesEventsWhileNotProcessing) {
  Instance inst;
  ASSERT_TRUE(inst.Ready() && inst.plugin->Init());
  InputEvents in;
  in.Add(testhost::ParamValueEvent(2, 1.0));
  OutputEvents out;
  // Before activation the host delivers parameter changes through flush. Nothing should come back
  // on the output list, because a host-set value is not echoed.
  Params(inst)->flush(inst.P(), in.List(), out.List());
  EXPECT_EQ(Value(inst, 2), 1.0);
  EXPECT_EQ(out.Size(), 0u);
  Params(inst)->flush(inst.P(), nullptr, nullptr);  // odd host: nothing to do, nothing breaks
}

TEST(StateExtension, FreshInstanceSavesTwentyFourBytes) {
  Instance inst;
  ASSERT_TRUE(inst.Ready() && inst.plugin->Init());
  const auto bytes = inst.SaveState();
  // The chunk is a 4-byte tag, two 8-byte doubles in real units (bright 1.0, colormap 3.0) and a
  // 4-byte count of 0, giving 24 bytes.
  EXPECT_EQ(bytes, StateChunk({}, 1.0, 3.0));
}

TEST(StateExtension, SaveThroughOddStreams) {
  Instance inst;
  ASSERT_TRUE(inst.Ready() && inst.plugin->Init());
  // The two records bring the chunk to 24 + 2 · 128 = 280 bytes.
  ASSERT_TRUE(inst.LoadState(StateChunk({FlatMod(0, 1000, 0.5), FlatMod(2000, 3000, 0.25)})));
  const auto* state = inst.Ext<clap_plugin_state_t>(CLAP_EXT_STATE);
  {
    MemoryOStream stream;
    // The stream takes at most 10 bytes per write, so 280 bytes need 28 calls, and save must keep
    // writing after each partial write.
    stream.bytesPerCall = 10;
    EXPECT_TRUE(state->save(inst.P(), stream.Stream()));
    EXPECT_EQ(stream.data.size(), 24u + 2 * 128u);
    EXPECT_EQ(stream.calls, 28);
  }
  struct Case {
    const char* what;
    std::optional<int> zeroAt, failAt;
    bool overReport;
  };
  // A write that returns zero, at the first call or a later one, a write that fails, or one that
  // reports more bytes than it was given each make save return false.
  for (const Case& tc : {Case{"zero", 0, std::nullopt, false}, Case{"zero later", 3, std::nullopt, false},
                         Case{"error", std::nullopt, 1, false}, Case{"over-report", std::nullopt, std::nullopt, true}}) {
    MemoryOStream stream;
    stream.bytesPerCall = 50;
    stream.zeroAtCall = tc.zeroAt;
    stream.failAtCall = tc.failAt;
    stream.overReport = tc.overReport;
    EXPECT_FALSE(state->save(inst.P(), stream.Stream())) << tc.what;
  }
  // A null stream, or one whose write function is null, fails before anything is written.
  EXPECT_FALSE(state->save(inst.P(), nullptr));
  clap_ostream_t noWrite{};
  EXPECT_FALSE(state->save(inst.P(), &noWrite));
}

TEST(StateExtension, LoadAcceptsOnlyAWholeValidChunk) {
  Instance inst;
  ASSERT_TRUE(inst.Ready() && inst.plugin->Init());
  const auto* state = inst.Ext<clap_plugin_state_t>(CLAP_EXT_STATE);
  // One record gives 24 + 128 = 152 bytes, with bright and colormap in real units.
  auto valid = StateChunk({FlatMod(100, 900, 0.3)}, 2.5, 1.0);
  auto stray = valid;
  stray.push_back(0);
  const auto emptyState = StateChunk({}, 4.0, 2.0);
  auto stray24 = emptyState;
  stray24.push_back(7);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
  };
  const Case cases[] = {
      {"empty stream", {}, false},
      {"valid 24 bytes plus one", stray24, false},
      {"valid with a record plus one", stray, false},
      {"wrong tag", [] {
         auto b = StateChunk({}, 4.0, 2.0);
         // On a little-endian machine the tag 1001 is stored as 0x03E9 with its low byte first, so
         // replacing byte 0 with 0xE8 leaves 0x03E8.
         b[0] = 0xE8;  // 1000
         return b;
       }(), false},
      {"cut inside the record", std::vector<uint8_t>(valid.begin(), valid.end() - 1), false},
  };
  for (const Case& tc : cases) {
    inst.host.ClearCalls();
    MemoryIStream stream(tc.bytes);
    // Seven bytes per read means every chunk arrives in pieces, and load must gather across calls
    // before it decides.
    stream.bytesPerCall = 7;
    EXPECT_EQ(state->load(inst.P(), stream.Stream()), tc.ok) << tc.what;
    // A rejected load must not ask the host to rescan. Because this instance never loaded
    // anything, saving must still give the default chunk after every rejected case.
    EXPECT_EQ(inst.host.Count("params.rescan"), 0) << tc.what;
    EXPECT_EQ(inst.SaveState(), StateChunk({})) << tc.what << ": a failed load changes nothing";
  }
  {
    MemoryIStream stream(valid);
    // A read that fails even while the data is valid is still a failed load.
    stream.failAtCall = 1;
    EXPECT_FALSE(state->load(inst.P(), stream.Stream())) << "read error";
  }
  EXPECT_FALSE(state->load(inst.P(), nullptr));

  inst.host.ClearCalls();
  MemoryIStream stream(valid);
  // 152 bytes at 13 per read leaves a 9-byte final read.
  stream.bytesPerCall = 13;
  EXPECT_TRUE(state->load(inst.P(), stream.Stream()));
  // The changed values are announced once, right after the load.
  EXPECT_EQ(inst.host.Count("params.rescan"), 0);
  // The rescan is deferred: the count reaches 1 only after the main-thread callback and the timers
  // have run.
  EXPECT_TRUE(inst.host.RunMainThreadCallback());
  inst.host.RunTimers();
  EXPECT_EQ(inst.host.Count("params.rescan"), 1);
  // Saving gives back exactly the bytes that were loaded.
  EXPECT_EQ(inst.SaveState(), valid);
  // Real 2.5 goes into normalized form and back through sqrt and squaring, hence the 1e-9
  // tolerance.
  EXPECT_NEAR(BrightReal(Value(inst, 1)), 2.5, 1e-9);
  EXPECT_EQ(Value(inst, 2), 1.0);
}

TEST(StateExtension, PartialHostParamsIsLogged) {
  Instance inst;
  ASSERT_TRUE(inst.Ready() && inst.plugin->Init());
  // With the host's clear entry missing, load still succeeds, but no rescan is sent and a log line
  // names the partial host extension.
  inst.host.paramsExt.clear = nullptr;
  EXPECT_TRUE(inst.LoadState(StateChunk({})));
  EXPECT_EQ(inst.host.Count("params.rescan"), 0);
  const auto messages = inst.host.LogMessages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "clap_host_params is partially implemented"), messages.end());
}

// A host restoring a project loads the state and then sets its own saved copies of the parameters
// (as Qtractor does); a rescan it receives compares its copies with the plug-in's values and counts
// any difference as an edit. Restoring a project must not look like one, and a load that changes
// nothing the host sees is not announced at all.
TEST(StateExtension, RestoringAProjectIsNoEdit) {
  struct Case {
    const char* what;
    double bright, colormap;
    bool hostSetsItsCopies;  // a project restore; false: a preset load the host knows nothing about
    int rescans;
  };
  const Case cases[] = {
      {"project with changed values", 2.5, 1.0, true, 1},
      {"project with the default values", 1.0, 3.0, true, 0},
      {"preset the host learns of by the rescan", 2.5, 1.0, false, 1},
  };
  for (const Case& tc : cases) {
    Instance inst;
    ASSERT_TRUE(inst.Ready() && inst.Start());
    // The host's copies start as the instance's default values.
    double copies[3] = {Value(inst, 0), Value(inst, 1), Value(inst, 2)};
    bool modified = false;
    // This imitates a host that, on a value rescan, counts any parameter that differs from its
    // copy as an edit, then takes the new value.
    inst.host.onParamsRescan = [&](clap_param_rescan_flags flags) {
      if (!(flags & CLAP_PARAM_RESCAN_VALUES)) return;
      for (clap_id id = 0; id < 3; ++id) {
        const double v = Value(inst, id);
        if (v != copies[id]) modified = true;
        copies[id] = v;
      }
    };
    inst.host.ClearCalls();
    ASSERT_TRUE(inst.LoadState(StateChunk({FlatMod(100, 900, 0.3)}, tc.bright, tc.colormap))) << tc.what;
    if (tc.hostSetsItsCopies) {
      // The project's copies equal what the state holds; the host sends them as it restores.
      InputEvents in;
      // This inverts BrightReal. For 2.5 it gives sqrt(2.4 / 9.9); for the default 1.0 it gives
      // sqrt(0.9 / 9.9).
      const double brightNorm = std::sqrt((tc.bright - 0.1) / 9.9);
      in.Add(testhost::ParamValueEvent(1, brightNorm));
      in.Add(testhost::ParamValueEvent(2, tc.colormap));
      copies[1] = brightNorm;
      copies[2] = tc.colormap;
      OutputEvents out;
      AudioBuffers buffers(2, 2, 64);
      ProcessCall call(64, &buffers, nullptr, &in, &out);
      ASSERT_NE(inst.plugin->Process(call.Get()), CLAP_PROCESS_ERROR);
      // The values the host sets are not sent back as output events.
      EXPECT_EQ(out.Size(), 0u) << tc.what;
    }
    // Three rounds of callbacks and timers give any deferred announcement its chance to fire.
    for (int i = 0; i < 3; ++i) {
      inst.host.RunMainThreadCallback();
      inst.host.RunTimers();
    }
    EXPECT_EQ(inst.host.Count("params.rescan"), tc.rescans) << tc.what;
    // In a restore the copies already match when the rescan comes. For the preset, the rescan
    // finds 2.5 and 1 where the copies hold the defaults.
    EXPECT_EQ(modified, !tc.hostSetsItsCopies) << tc.what;
    // A load neither marks the state dirty nor asks for a flush.
    EXPECT_EQ(inst.host.Count("state.mark_dirty"), 0) << tc.what;
    EXPECT_EQ(inst.host.Count("params.request_flush"), 0) << tc.what;
    EXPECT_EQ(copies[1], Value(inst, 1)) << tc.what;
  }
}

}  // namespace
