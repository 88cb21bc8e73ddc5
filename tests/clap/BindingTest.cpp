// The instance binding driven through the built module: lifecycle, extensions, audio ports, process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "clap/PlimvexInstance.h"

using namespace plimvextest;
using testhost::AudioBuffers;
using testhost::ProcessCall;
using testhost::SampleSize;
using testhost::TransportBuilder;

namespace {

// Runs the whole lifecycle once: init, activate at 48 kHz, start, four playing 256-frame blocks,
// stop, deactivate, and a second activate before destroy. No mods are loaded, so the signal must
// pass through unchanged. FillIn is called once and the same buffers serve every block, so the
// final comparison checks the outputs the last block wrote.
TEST(Binding, FullLifecycleProcessesAudio) {
  Instance inst;
  ASSERT_TRUE(inst.Ready());
  ASSERT_TRUE(inst.plugin->Init());
  ASSERT_TRUE(inst.plugin->Activate(48000.0, 32, 256));
  ASSERT_TRUE(inst.plugin->StartProcessing());
  AudioBuffers buffers(2, 2, 256);
  // Channel 0 at half amplitude and channel 1 at a quarter with inverted sign, so swapped or mixed
  // channels would fail the comparison below.
  buffers.FillIn([](uint32_t c, uint32_t i) { return (c ? -0.25 : 0.5) * std::sin(i * 0.01); });
  TransportBuilder transport;
  transport.Seconds(0).Playing();
  for (int block = 0; block < 4; ++block) {
    ProcessCall call(256, &buffers, transport.Ptr());
    EXPECT_EQ(inst.plugin->Process(call.Get()), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    // Moves the transport on by the block's 256 frames, so each call sees a later timeline
    // position.
    transport.Advance(256, 48000.0);
  }
  for (uint32_t i = 0; i < 256; ++i) {
    // An exact comparison, not a tolerance: with nothing to ride, the output must be bit-identical
    // to the input.
    ASSERT_EQ(buffers.Out(0, i), buffers.In(0, i));
    ASSERT_EQ(buffers.Out(1, i), buffers.In(1, i));
  }
  inst.plugin->StopProcessing();
  inst.plugin->Deactivate();
  // After deactivate the instance must accept another sample rate and a new frame range of 1 to
  // 128.
  ASSERT_TRUE(inst.plugin->Activate(44100.0, 1, 128));  // reactivation with other sizes
  inst.plugin->Destroy();
}

TEST(Binding, GetExtensionAnswersOnlyWhatIsOffered) {
  Instance inst;
  ASSERT_TRUE(inst.Ready());
  ASSERT_TRUE(inst.plugin->Init());
  struct Case {
    const char* id;
    bool offered;
  };
  // Lookup must be an exact string match. "clap.state " with a trailing space, the upper-case
  // spelling and the empty string all return null, as do the extensions that are not offered.
  const Case cases[] = {
      {CLAP_EXT_STATE, true},          {CLAP_EXT_RENDER, true},
      {CLAP_EXT_LATENCY, true},        {CLAP_EXT_AUDIO_PORTS, true},
      {CLAP_EXT_AUDIO_PORTS_CONFIG, true}, {CLAP_EXT_PARAMS, true},
      {CLAP_EXT_TAIL, true},           {CLAP_EXT_TIMER_SUPPORT, true},
      {CLAP_EXT_NOTE_PORTS, false},    {CLAP_EXT_STATE_CONTEXT, false},
      {CLAP_EXT_THREAD_POOL, false},   {CLAP_EXT_VOICE_INFO, false},
      {"clap.state ", false},          {"CLAP.STATE", false},
      {"", false},
  };
  for (const Case& tc : cases) {
    EXPECT_EQ(inst.P()->get_extension(inst.P(), tc.id) != nullptr, tc.offered) << tc.id;
  }
  // A null id must return null rather than be compared.
  EXPECT_EQ(inst.P()->get_extension(inst.P(), nullptr), nullptr);
}

// With track info, a reported channel count of 1 or 2 is used as it is, while 6, 0 or no count
// falls back to stereo. Without track info the ports stay stereo even when the case asks for one
// channel.
TEST(Binding, DefaultPortLayoutFollowsTheTrack) {
  struct Case {
    bool trackInfo;
    std::optional<int32_t> channels;
    uint32_t expectedChannels;
  };
  const Case cases[] = {
      {true, 1, 1}, {true, 2, 2}, {true, 6, 2}, {true, 0, 2}, {true, std::nullopt, 2}, {false, 1, 2},
  };
  for (const Case& tc : cases) {
    testhost::HostFeatures features;
    // The host offers track info under both the stable and the draft id, or under neither.
    features.trackInfo = tc.trackInfo;
    features.trackInfoDraft = tc.trackInfo;
    Instance inst(features, tc.channels);
    ASSERT_TRUE(inst.Ready());
    ASSERT_TRUE(inst.plugin->Init());
    const auto* ports = inst.Ext<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(ports, nullptr);
    // Input and output must each report exactly one port with the expected channel count.
    for (bool isInput : {true, false}) {
      ASSERT_EQ(ports->count(inst.P(), isInput), 1u);
      clap_audio_port_info_t info{};
      ASSERT_TRUE(ports->get(inst.P(), 0, isInput, &info));
      EXPECT_EQ(info.channel_count, tc.expectedChannels)
          << "track info " << tc.trackInfo << " channels " << tc.channels.value_or(-1);
    }
  }
}

// The get pointer is cleared before Init because the plug-in queries the host during init, not at
// construction. Init must still succeed and log the partial implementation.
TEST(Binding, TrackInfoWithoutGetIsLogged) {
  Instance inst;
  ASSERT_TRUE(inst.Ready());
  inst.host.trackInfoExt.get = nullptr;
  ASSERT_TRUE(inst.plugin->Init());
  const auto messages = inst.host.LogMessages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "clap_host_track_info is partially implemented"),
            messages.end());
}

// With no track info the default layout is stereo. The first half checks the port description, the
// second the two selectable configurations and how selecting one changes the port.
TEST(Binding, AudioPortsDescribeTheCurrentConfiguration) {
  Instance inst;
  ASSERT_TRUE(inst.Ready());
  ASSERT_TRUE(inst.plugin->Init());
  const auto* ports = inst.Ext<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
  clap_audio_port_info_t info{};
  ASSERT_TRUE(ports->get(inst.P(), 0, true, &info));
  EXPECT_EQ(info.id, 0u);
  EXPECT_STREQ(info.name, "Input");
  EXPECT_EQ(info.flags, CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS | CLAP_AUDIO_PORT_PREFERS_64BITS |
                            CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE);
  EXPECT_STREQ(info.port_type, CLAP_PORT_STEREO);
  EXPECT_EQ(info.in_place_pair, CLAP_INVALID_ID);
  ASSERT_TRUE(ports->get(inst.P(), 0, false, &info));
  EXPECT_STREQ(info.name, "Output");
  // An index past the single port fails, and so does a null info pointer.
  EXPECT_FALSE(ports->get(inst.P(), 1, false, &info));
  EXPECT_FALSE(ports->get(inst.P(), 0, false, nullptr));

  const auto* configs = inst.Ext<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG);
  // Configuration ids follow their index: 0 is mono ("1.1-1.1") and 1 is stereo ("2.2-2.2"), each
  // with one main input and one main output.
  ASSERT_EQ(configs->count(inst.P()), 2u);
  const char* names[] = {"1.1-1.1", "2.2-2.2"};
  const char* types[] = {CLAP_PORT_MONO, CLAP_PORT_STEREO};
  for (uint32_t i = 0; i < 2; ++i) {
    clap_audio_ports_config_t config{};
    ASSERT_TRUE(configs->get(inst.P(), i, &config));
    EXPECT_EQ(config.id, i);
    EXPECT_STREQ(config.name, names[i]);
    EXPECT_EQ(config.input_port_count, 1u);
    EXPECT_EQ(config.output_port_count, 1u);
    EXPECT_TRUE(config.has_main_input);
    EXPECT_TRUE(config.has_main_output);
    EXPECT_EQ(config.main_input_channel_count, i + 1);
    EXPECT_EQ(config.main_output_channel_count, i + 1);
    EXPECT_STREQ(config.main_input_port_type, types[i]);
    EXPECT_STREQ(config.main_output_port_type, types[i]);
  }
  clap_audio_ports_config_t config{};
  EXPECT_FALSE(configs->get(inst.P(), 2, &config));
  EXPECT_FALSE(configs->get(inst.P(), 0, nullptr));

  // An unknown id is refused and leaves the stereo layout in place. Selecting id 0 then switches
  // the main input to one mono channel.
  EXPECT_FALSE(configs->select(inst.P(), 5));
  ASSERT_TRUE(ports->get(inst.P(), 0, true, &info));
  EXPECT_EQ(info.channel_count, 2u);  // unchanged
  EXPECT_TRUE(configs->select(inst.P(), 0));
  ASSERT_TRUE(ports->get(inst.P(), 0, true, &info));
  EXPECT_EQ(info.channel_count, 1u);
  EXPECT_STREQ(info.port_type, CLAP_PORT_MONO);
}

// Latency and tail are both zero. Render accepts the offline and realtime modes and reports no
// hard realtime requirement.
TEST(Binding, LatencyTailAndRender) {
  Instance inst;
  ASSERT_TRUE(inst.Ready());
  ASSERT_TRUE(inst.plugin->Init());
  EXPECT_EQ(inst.Ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY)->get(inst.P()), 0u);
  EXPECT_EQ(inst.Ext<clap_plugin_tail_t>(CLAP_EXT_TAIL)->get(inst.P()), 0u);
  const auto* render = inst.Ext<clap_plugin_render_t>(CLAP_EXT_RENDER);
  EXPECT_FALSE(render->has_hard_realtime_requirement(inst.P()));
  EXPECT_TRUE(render->set(inst.P(), CLAP_RENDER_OFFLINE));
  EXPECT_TRUE(render->set(inst.P(), CLAP_RENDER_REALTIME));
  // Earlier host calls are cleared, so exactly one log entry, the one from the bad mode, is
  // counted below.
  inst.host.ClearCalls();
  EXPECT_FALSE(render->set(inst.P(), 2));
  const auto logs = inst.host.Calls("log");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].a, CLAP_LOG_HOST_MISBEHAVING);
  EXPECT_EQ(logs[0].text, "host called clap_plugin_render.set_mode with an unknown mode : 2");
}

// Blocks the host must not send are refused before any buffer is touched.
TEST(Binding, ProcessRefusesBlocksItCannotHold) {
  Instance inst;
  ASSERT_TRUE(inst.Ready());
  ASSERT_TRUE(inst.plugin->Init());
  AudioBuffers buffers(2, 2, 1024);
  buffers.FillIn([](uint32_t, uint32_t) { return 0.5; });
  // Checks both output channels over all 1024 frames. Outputs start zeroed and FillIn only fills
  // the inputs, so any write by a refused call leaves a nonzero value.
  auto untouched = [&] {
    for (uint32_t c = 0; c < 2; ++c)
      for (uint32_t i = 0; i < 1024; ++i)
        if (buffers.Out(c, i) != 0.0) return false;
    return true;
  };
  {
    ProcessCall call(64, &buffers);
    EXPECT_EQ(inst.plugin->Process(call.Get()), CLAP_PROCESS_ERROR) << "before activate";
    EXPECT_TRUE(untouched());
  }
  // max_frames is 512, so the 513-frame block below is one frame too many.
  ASSERT_TRUE(inst.plugin->Activate(48000.0, 1, 512));
  ASSERT_TRUE(inst.plugin->StartProcessing());
  {
    ProcessCall call(513, &buffers);
    EXPECT_EQ(inst.plugin->Process(call.Get()), CLAP_PROCESS_ERROR) << "above max_frames";
    EXPECT_TRUE(untouched());
  }
  // A null process structure must be refused rather than dereferenced.
  EXPECT_EQ(inst.P()->process(inst.P(), nullptr), CLAP_PROCESS_ERROR);
  {
    ProcessCall call(64, &buffers);
    call.process.audio_inputs = nullptr;
    EXPECT_EQ(inst.plugin->Process(call.Get()), CLAP_PROCESS_ERROR) << "inputs counted but missing";
  }
  {
    ProcessCall call(64, &buffers);
    call.process.audio_outputs = nullptr;
    EXPECT_EQ(inst.plugin->Process(call.Get()), CLAP_PROCESS_ERROR) << "outputs counted but missing";
  }
  {
    // One channel pointer missing on the output port.
    std::vector<double*> channels = {buffers.Out64(0), nullptr};
    // The output port is copied and only its channel table is replaced, so the sole fault is the
    // null second channel.
    clap_audio_buffer_t out = *buffers.Outputs();
    out.data64 = channels.data();
    ProcessCall call(64, &buffers);
    call.process.audio_outputs = &out;
    EXPECT_EQ(inst.plugin->Process(call.Get()), CLAP_PROCESS_ERROR) << "null channel";
  }
  EXPECT_TRUE(untouched());
  // A block of exactly max_frames is accepted and copies 0.5 into both channels. Frame 512 lies
  // outside the block and must stay zero.
  ProcessCall call(512, &buffers);
  EXPECT_EQ(inst.plugin->Process(call.Get()), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
  EXPECT_EQ(buffers.Out(0, 0), 0.5);
  EXPECT_EQ(buffers.Out(1, 511), 0.5);
  EXPECT_EQ(buffers.Out(1, 512), 0.0);
}

// With host timers, init registers exactly one timer with the value 20. Running the timers fires
// that one, and destroy unregisters it once.
TEST(Binding, TheFrameworkTimerRunsOnTheHostsTimers) {
  Instance inst;
  ASSERT_TRUE(inst.Ready() && inst.plugin->Init());
  const auto timers = inst.host.Timers();
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers.begin()->second, 20u);
  EXPECT_EQ(inst.host.RunTimers(), 1);
  inst.plugin->Destroy();
  EXPECT_EQ(inst.host.Count("timer.unregister"), 1);
}

// Without host timers, a parameter change from process asks the host for a main-thread callback.
// Further changes ask no more until that callback has run and drained them; the next change then
// asks again.
TEST(Binding, WithoutHostTimersChangesAreDrainedOnTheMainThread) {
  testhost::HostFeatures features;
  features.timerSupport = false;
  Instance inst(features);
  ASSERT_TRUE(inst.Ready() && inst.Start());
  EXPECT_TRUE(inst.host.Timers().empty());
  AudioBuffers buffers(2, 2, 64);
  auto automate = [&](double value) {
    testhost::InputEvents in;
    in.Add(testhost::ParamValueEvent(2, value));
    ProcessCall call(64, &buffers, nullptr, &in);
    EXPECT_EQ(inst.plugin->Process(call.Get()), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
  };
  automate(1);
  EXPECT_EQ(inst.host.Count("request_callback"), 1);
  automate(2);
  EXPECT_EQ(inst.host.Count("request_callback"), 1) << "one request until the drain runs";
  EXPECT_TRUE(inst.host.RunMainThreadCallback());
  automate(0);
  EXPECT_EQ(inst.host.Count("request_callback"), 2);
}

// Runs the same signal through a fresh instance with two mods in force (one riding the level, one
// muted) and returns the output, for comparing sample sizes and buffer layouts.
std::vector<std::vector<double>> RunWithMods(SampleSize size, bool inPlace, uint32_t channels = 2) {
  // The channel count also sets the track's channels, so the default port layout matches the
  // buffers built below.
  Instance inst(testhost::HostFeatures{}, static_cast<int32_t>(channels));
  std::vector<std::vector<double>> result(channels);
  // Any failure returns an empty result, which the callers catch by comparing its size with the
  // channel count.
  if (!inst.Ready() || !inst.plugin->Init()) return {};
  // A ride at 0.2 over frames 300 to 2500 and a muted mod over frames 2600 to 3600, both within
  // the 16 × 256 = 4096 frames processed.
  if (!inst.LoadState(StateChunk({FlatMod(300, 2500, 0.2), FlatMod(2600, 3600, 0.5, true)}))) return {};
  if (!inst.plugin->Activate(48000.0, 1, 256) || !inst.plugin->StartProcessing()) return {};
  AudioBuffers buffers(channels, channels, 256, size, inPlace);
  TransportBuilder transport;
  transport.Seconds(0).Playing();
  for (int block = 0; block < 16; ++block) {
    // Float-exact input, so both sample sizes start from identical values.
    buffers.FillIn([&](uint32_t c, uint32_t i) {
      // The channel index is added to the phase, so the channels differ and a mix-up between them
      // would show.
      return static_cast<double>(static_cast<float>(0.9 * std::sin(0.01 * (block * 256 + i) + c)));
    });
    ProcessCall call(256, &buffers, transport.Ptr());
    if (inst.plugin->Process(call.Get()) == CLAP_PROCESS_ERROR) return {};
    // Appends each block's output, so every channel ends with 4096 samples in timeline order.
    for (uint32_t c = 0; c < channels; ++c)
      for (uint32_t i = 0; i < 256; ++i) result[c].push_back(buffers.Out(c, i));
    transport.Advance(256, 48000.0);
  }
  return result;
}

// For one and two channels, the 32-bit output must equal the 64-bit output rounded to float,
// exactly and for every sample.
TEST(Binding, ThirtyTwoBitMatchesSixtyFourBitUpToFloatRounding) {
  for (uint32_t channels : {1u, 2u}) {
    const auto out64 = RunWithMods(SampleSize::k64, false, channels);
    const auto out32 = RunWithMods(SampleSize::k32, false, channels);
    ASSERT_EQ(out64.size(), channels);
    ASSERT_EQ(out32.size(), channels);
    bool shaped = false;
    for (uint32_t c = 0; c < channels; ++c) {
      for (size_t i = 0; i < out64[c].size(); ++i) {
        ASSERT_EQ(out32[c][i], static_cast<double>(static_cast<float>(out64[c][i]))) << c << "/" << i;
        // Guards against both runs agreeing only because they are silent: some sample inside the
        // ride's range must be nonzero.
        if (i >= 300 && i < 2500 && std::abs(out64[c][i]) > 1e-9) shaped = true;
      }
      // Silent between the mute's 5 ms fades.
      for (size_t i = 2600 + 240; i < 3600 - 240; ++i) ASSERT_EQ(out64[c][i], 0.0) << "muted at " << i;
    }
    // The mute's check above starts 240 frames after 2600 and ends 240 frames before 3600, which
    // is 5 ms at 48 kHz on each side.
    EXPECT_TRUE(shaped);
  }
}

// Sharing the input and output buffers must change nothing: the whole result must be equal for
// both sample sizes and both channel counts.
TEST(Binding, InPlaceMatchesSeparateBuffers) {
  for (SampleSize size : {SampleSize::k64, SampleSize::k32}) {
    for (uint32_t channels : {1u, 2u}) {
      const auto separate = RunWithMods(size, false, channels);
      const auto inPlace = RunWithMods(size, true, channels);
      ASSERT_EQ(separate.size(), channels);
      EXPECT_EQ(separate, inPlace) << (size == SampleSize::k64 ? "64" : "32") << "-bit, " << channels << " ch";
    }
  }
}

}  // namespace

namespace {

// A host may drop the input port from one block to the next (a track's input unplugged): the channels
// it no longer feeds read silence, not what the last 32-bit conversion left in the plug-in's buffers.
TEST(Binding, MissingInputPortReadsSilence) {
  struct Case {
    SampleSize before, after;
  };
  // The first block's sample size, then the size used after the input is dropped; three of the
  // four combinations are covered.
  for (const Case& tc : {Case{SampleSize::k32, SampleSize::k32}, Case{SampleSize::k32, SampleSize::k64},
                         Case{SampleSize::k64, SampleSize::k32}}) {
    const std::string what = std::string(tc.before == SampleSize::k32 ? "32" : "64") + " then " +
                             (tc.after == SampleSize::k32 ? "32" : "64") + "-bit";
    Instance inst;
    ASSERT_TRUE(inst.Ready());
    ASSERT_TRUE(inst.Start(48000.0, 256));
    TransportBuilder transport;
    transport.Seconds(0).Playing();
    AudioBuffers loud(2, 2, 256, tc.before);
    // By operator precedence, channel 0 ramps up from 0.5 and channel 1 stays at −0.5.
    loud.FillIn([](uint32_t c, uint32_t i) { return c ? -0.5 : 0.5 + 0.001 * i; });
    ProcessCall first(256, &loud, transport.Ptr());
    ASSERT_EQ(inst.plugin->Process(first.Get()), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET) << what;
    // Confirms the first block left sound, so the later silence cannot come from a plug-in that
    // outputs nothing.
    ASSERT_NE(loud.Out(0, 10), 0.0) << what;
    transport.Advance(256, 48000.0);
    for (int block = 0; block < 2; ++block) {
      // No input port at all. The outputs are preset to 0.25, so both an unwritten output and
      // stale converted input show up as nonzero.
      AudioBuffers unplugged(0, 2, 256, tc.after);
      for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < 256; ++i) unplugged.SetOut(c, i, 0.25);
      ProcessCall call(256, &unplugged, transport.Ptr());
      ASSERT_EQ(inst.plugin->Process(call.Get()), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET) << what;
      for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(unplugged.Out(c, i), 0.0) << what << " ch " << c << " at " << i;
      transport.Advance(256, 48000.0);
    }
  }
}

}  // namespace
