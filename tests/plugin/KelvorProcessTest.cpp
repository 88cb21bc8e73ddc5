// Kelvor's block processing, capture hand-over and host notifications, driven through its CLAP record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "plugin/KelvorFixture.h"

using kelvortest::DirectKelvor;
using testhost::AudioBuffers;
using testhost::InputEvents;
using testhost::OutputEvents;
using testhost::ProcessCall;
using testhost::SampleSize;
using testhost::TransportBuilder;

namespace {

// Sample rate the tests use to turn sample positions into the host's seconds timeline. For
// example, RunBlock at position 512 reports 512 / 48000 s.
constexpr double kRate = 48000.0;

// Runs one block at the given host position (seconds timeline).
clap_process_status RunBlock(DirectKelvor& k, AudioBuffers& buffers, int position, uint32_t frames,
                             const OutputEvents* out = nullptr) {
  // A new transport is built for each block, so only the position and the playing flag reach the
  // plugin. No loop or tempo from an earlier call carries over.
  TransportBuilder transport;
  transport.Seconds(position / kRate).Playing();
  ProcessCall call(frames, &buffers, transport.Ptr(), nullptr, out);
  return k.Process(call);
}

// The buffer is first sized to the whole capture ring so any hand-over fits. It is then cut to the
// sample count CollectBufferSamples returns, and end receives the capture's end position.
std::vector<int16_t> Pull(DirectKelvor& k, int& end) {
  std::vector<int16_t> out(dovemarch::LoopCapture::kRingSize);
  out.resize(static_cast<size_t>(k.kelvor->CollectBufferSamples(out.data(), &end)));
  return out;
}

TEST(KelvorProcess, ContinuousBlocksReachTheEditor) {
  DirectKelvor k;
  ASSERT_TRUE(k.Start());
  AudioBuffers buffers(2, 2, 512);
  buffers.FillIn([](uint32_t c, uint32_t) { return c ? 0.25 : 0.5; });
  // Three blocks follow each other without a gap, so the transport advances by exactly one block
  // each time.
  for (int pos : {0, 512, 1024}) ASSERT_EQ(RunBlock(k, buffers, pos, 512), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
  EXPECT_TRUE(k.kelvor->GetCapture().TakeNewAudio());
  int end = -1;
  const auto samples = Pull(k, end);
  // After three blocks of 512 frames, 1024 samples are handed over, ending at position 1024.
  EXPECT_EQ(end, 1024);
  ASSERT_EQ(samples.size(), 1024u);
  // Left 0.5 and right 0.25 average to 0.375, and 0.375 × 512 capture units gives 192.
  for (int16_t s : samples) ASSERT_EQ(s, 192);
  // A second pull finds nothing, so a hand-over consumes what it returns.
  EXPECT_EQ(Pull(k, end).size(), 0u);
}

// Capture needs a position that moves forward. Four blocks that all report position 0 leave
// nothing to collect.
TEST(KelvorProcess, StandingTransportCapturesNothing) {
  DirectKelvor k;
  ASSERT_TRUE(k.Start());
  AudioBuffers buffers(2, 2, 512);
  buffers.FillIn([](uint32_t, uint32_t) { return 0.5; });
  for (int i = 0; i < 4; ++i) {
    ProcessCall call(512, &buffers);  // no transport at all: every block starts at 0
    ASSERT_EQ(k.Process(call), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
  }
  int end = -1;
  EXPECT_EQ(Pull(k, end).size(), 0u);
}

TEST(KelvorProcess, MonoLayoutProcessesTheLeftChannelAsBothSides) {
  // Default host features with one channel, so channel index 1 exists on neither port.
  DirectKelvor k({}, 1);
  ASSERT_TRUE(k.Start());
  AudioBuffers buffers(1, 1, 256);
  buffers.FillIn([](uint32_t, uint32_t i) { return i % 2 ? 0.25 : -0.125; });
  ASSERT_EQ(RunBlock(k, buffers, 0, 256), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
  ASSERT_EQ(RunBlock(k, buffers, 256, 256), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
  EXPECT_FALSE(k.kelvor->IsChannelConnected(dovemarch::kInput, 1));
  EXPECT_FALSE(k.kelvor->IsChannelConnected(dovemarch::kOutput, 1));
  // Channel 0 passes through unchanged.
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(buffers.Out(0, i), buffers.In(0, i));
  int end = 0;
  const auto samples = Pull(k, end);
  ASSERT_EQ(samples.size(), 256u);
  // With the left channel used as both sides, the mix equals that channel: 0.25 × 512 = 128 and
  // -0.125 × 512 = -64.
  for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], i % 2 ? 128 : -64) << i;
}

TEST(KelvorProcess, NonFiniteInputLeavesAsSilence) {
  DirectKelvor k;
  ASSERT_TRUE(k.Start());
  // A mod in force, so the mod path sees the block too.
  dovemarch::KelvorMods editor;
  // The mod spans positions 0 to 100000 at a constant gain of 0.3, which covers all three blocks
  // (positions 0 to 383).
  dovemarch::ModPoints mod;
  mod.start.pos = 0;
  mod.control.pos = 500;
  mod.end.pos = 100000;
  mod.start.gain = mod.control.gain = mod.end.gain = 0.3;
  editor.AppendMod(mod);
  k.kelvor->SyncMods(&editor);
  AudioBuffers buffers(2, 2, 128);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Frame 5 is NaN on both channels, frame 9 is -infinity on channel 1 only, and every other
  // sample is 0.5.
  buffers.FillIn([&](uint32_t c, uint32_t i) { return i == 5 ? nan : (i == 9 && c ? -inf : 0.5); });
  for (int pos : {0, 128, 256}) {
    ASSERT_EQ(RunBlock(k, buffers, pos, 128), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    for (uint32_t c = 0; c < 2; ++c)
      for (uint32_t i = 0; i < 128; ++i) ASSERT_TRUE(std::isfinite(buffers.Out(c, i))) << c << "/" << i;
  }
  // Non-finite input samples come out as exact zeros, not merely as finite values.
  EXPECT_EQ(buffers.Out(0, 5), 0.0);
  EXPECT_EQ(buffers.Out(1, 9), 0.0);
}

TEST(KelvorProcess, TransportIsKeptWhenTheHostSendsNone) {
  DirectKelvor k;
  ASSERT_TRUE(k.Start());
  // t is a reference, so each later Process call shows through it without a new lookup.
  const dovemarch::TransportInfo& t = k.kelvor->GetTimeInfo();
  AudioBuffers buffers(2, 2, 64);
  {
    ProcessCall call(64, &buffers);
    k.Process(call);
  }
  // Before any transport arrives: tempo 120, both positions -1 (unknown), 4/4 time and a stopped
  // transport.
  EXPECT_EQ(t.mTempo, 120.0);
  EXPECT_EQ(t.mSamplePos, -1.0);
  EXPECT_EQ(t.mPPQPos, -1.0);
  EXPECT_EQ(t.mNumerator, 4);
  EXPECT_EQ(t.mDenominator, 4);
  EXPECT_FALSE(t.mTransportIsRunning);

  TransportBuilder transport;
  transport.Seconds(2.0).Beats(4.5).Tempo(90).TimeSignature(3, 8).BarStart(3.0).LoopBeats(1.0, 9.0).LoopActive().Playing();
  {
    ProcessCall call(64, &buffers, transport.Ptr());
    k.Process(call);
  }
  const dovemarch::TransportInfo seen = t;
  EXPECT_EQ(seen.mTempo, 90.0);
  // 2.0 s on the seconds timeline times the 48000 Hz rate gives sample position 96000.
  EXPECT_EQ(seen.mSamplePos, 96000.0);
  EXPECT_EQ(seen.mPPQPos, 4.5);
  EXPECT_EQ(seen.mLastBar, 3.0);
  EXPECT_EQ(seen.mCycleStart, 1.0);
  EXPECT_EQ(seen.mCycleEnd, 9.0);
  EXPECT_EQ(seen.mNumerator, 3);
  EXPECT_EQ(seen.mDenominator, 8);
  EXPECT_TRUE(seen.mTransportIsRunning);
  EXPECT_TRUE(seen.mTransportLoopEnabled);
  // Blocks without a transport keep the last transport seen, and do not reset it to the defaults.
  for (int i = 0; i < 3; ++i) {
    ProcessCall call(64, &buffers);
    k.Process(call);
    EXPECT_EQ(t.mSamplePos, seen.mSamplePos);
    EXPECT_EQ(t.mTempo, seen.mTempo);
    EXPECT_EQ(t.mCycleEnd, seen.mCycleEnd);
    EXPECT_EQ(t.mTransportLoopEnabled, seen.mTransportLoopEnabled);
  }
  // A transport without the optional timelines gives the unknown values.
  TransportBuilder bare;
  // Only the playing flag is set, so the positions fall back to -1 and the tempo to 120 while
  // running stays true.
  bare.Playing();
  ProcessCall call(64, &buffers, bare.Ptr());
  k.Process(call);
  EXPECT_EQ(t.mSamplePos, -1.0);
  EXPECT_EQ(t.mPPQPos, -1.0);
  EXPECT_EQ(t.mTempo, 120.0);
  EXPECT_TRUE(t.mTransportIsRunning);
}

TEST(KelvorProcess, HostSampleRateReachesTheModList) {
  // Each rate gets a fresh instance, so the mod list can only have its rate from that instance's
  // Start.
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    DirectKelvor k;
    ASSERT_TRUE(k.Start(rate, 256));
    EXPECT_EQ(k.kelvor->GetMods().SampleRate(), rate);
  }
}

TEST(KelvorProcess, SyncModsCopiesAndTheStateChangeReachesTheHost) {
  // SyncMods runs on every drag step and only copies; the editor tells the host once per gesture,
  // through clap.state mark_dirty, or, for a host without it, the gesture pair on parameter 0.
  for (const bool hostState : {true, false}) {
    // Runs once for a host offering clap.state and once for a host without it.
    testhost::HostFeatures features;
    features.state = hostState;
    DirectKelvor k(features);
    ASSERT_TRUE(k.plugin->init(k.plugin));
    dovemarch::KelvorMods editor;
    dovemarch::ModPoints mod;
    mod.end.pos = 1000;
    mod.control.pos = 500;
    editor.AppendMod(mod);
    // Earlier host calls are cleared so the checks below count only what SyncMods and the
    // notification cause.
    k.host.ClearCalls();
    k.kelvor->SyncMods(&editor);
    EXPECT_EQ(k.kelvor->GetMods().Count(), 1);
    // SyncMods copies the mods without any host call or callback request.
    EXPECT_TRUE(k.host.Calls().empty());
    EXPECT_FALSE(k.host.CallbackRequested());

    k.kelvor->InformHostOfStateChange();
    // With clap.state the host hears through mark_dirty directly. Without it, the main-thread
    // callback asks for a parameter flush instead.
    EXPECT_EQ(k.host.Count("state.mark_dirty"), hostState ? 1 : 0);
    k.host.RunMainThreadCallback();
    EXPECT_EQ(k.host.Count("params.request_flush") > 0, !hostState);
    OutputEvents out;
    // The flush yields nothing when mark_dirty was used. Otherwise it yields one begin/end gesture
    // pair on parameter 0.
    k.Params()->flush(k.plugin, nullptr, out.List());
    if (hostState) {
      EXPECT_EQ(out.Size(), 0u);
    } else {
      ASSERT_EQ(out.Size(), 2u);
      EXPECT_EQ(out.Header(0)->type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
      EXPECT_EQ(out.Header(1)->type, CLAP_EVENT_PARAM_GESTURE_END);
      EXPECT_EQ(out.As<clap_event_param_gesture_t>(0)->param_id, 0u);
      EXPECT_EQ(out.As<clap_event_param_gesture_t>(1)->param_id, 0u);
    }
    // Clear empties the mod list that SyncMods filled.
    k.kelvor->Clear();
    EXPECT_EQ(k.kelvor->GetMods().Count(), 0);
  }
}

TEST(KelvorProcess, EditorDragReachesTheHostInOrder) {
  struct Case {
    const char* what;
    bool processing;
  };
  // When not processing, the host takes the queued entries by a params flush. While processing, it
  // takes them in the next process call.
  for (const Case& tc : {Case{"flush", false}, Case{"process", true}}) {
    DirectKelvor k;
    ASSERT_TRUE(k.plugin->init(k.plugin));
    if (tc.processing) {
      // Activates at 48000 Hz with 1 to 64 frames and starts processing, so queued events leave
      // through process.
      ASSERT_TRUE(k.plugin->activate(k.plugin, kRate, 1, 64) && k.plugin->start_processing(k.plugin));
    }
    k.host.ClearCalls();
    // One drag on parameter 1: begin, two values, end. The events must arrive in exactly this
    // order.
    k.kelvor->BeginInformHostOfParamChangeFromUI(1);
    k.kelvor->SendParameterValueFromUI(1, 0.4);
    k.kelvor->SendParameterValueFromUI(1, 0.6);
    k.kelvor->EndInformHostOfParamChangeFromUI(1);
    k.host.RunMainThreadCallback();
    OutputEvents out;
    if (tc.processing) {
      // While processing, no flush is requested, because the next process block takes the entries.
      EXPECT_EQ(k.host.Count("params.request_flush"), 0) << tc.what;
      AudioBuffers buffers(2, 2, 64);
      ProcessCall call(64, &buffers, nullptr, nullptr, &out);
      k.Process(call);
    } else {
      EXPECT_GE(k.host.Count("params.request_flush"), 1) << tc.what;
      k.Params()->flush(k.plugin, nullptr, out.List());
    }
    ASSERT_EQ(out.Size(), 4u) << tc.what;
    EXPECT_EQ(out.Header(0)->type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(out.Header(1)->type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(out.Header(2)->type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(out.Header(3)->type, CLAP_EVENT_PARAM_GESTURE_END);
    const auto* v = out.As<clap_event_param_value_t>(1);
    EXPECT_EQ(v->header.size, sizeof(clap_event_param_value_t));
    // Events carry time 0, and -1 in the note, port, channel and key fields so they are not tied
    // to any one note.
    EXPECT_EQ(v->header.time, 0u);
    EXPECT_EQ(v->param_id, 1u);
    EXPECT_EQ(v->value, 0.4);
    EXPECT_EQ(v->note_id, -1);
    EXPECT_EQ(v->port_index, -1);
    EXPECT_EQ(v->channel, -1);
    EXPECT_EQ(v->key, -1);
    EXPECT_EQ(out.As<clap_event_param_value_t>(2)->value, 0.6);
    EXPECT_EQ(out.As<clap_event_param_gesture_t>(3)->header.size, sizeof(clap_event_param_gesture_t));
  }
}

// A host without thread-check gets every flush request through request_callback. When it drops one
// (never calls on_main_thread for it), the next edits must still reach it: they ask again, and once
// the host has taken the entries by flush or process, a new edit makes a new request.
TEST(KelvorProcess, DroppedFlushRequestDoesNotBlockLaterOnes) {
  for (const bool takenByProcess : {false, true}) {
    const char* what = takenByProcess ? "process" : "flush";
    testhost::HostFeatures noThreadCheck;
    noThreadCheck.threadCheck = false;
    DirectKelvor k(noThreadCheck);
    ASSERT_TRUE(k.plugin->init(k.plugin));
    // Activated but not processing. The process variant of take starts and stops processing around
    // its single block.
    ASSERT_TRUE(k.plugin->activate(k.plugin, 48000.0, 1, 64));
    // One complete drag queues three entries: gesture begin, value, gesture end.
    auto drag = [&](double value) {
      k.kelvor->BeginInformHostOfParamChangeFromUI(1);
      k.kelvor->SendParameterValueFromUI(1, value);
      k.kelvor->EndInformHostOfParamChangeFromUI(1);
    };
    auto take = [&] {
      OutputEvents out;
      if (takenByProcess) {
        EXPECT_TRUE(k.plugin->start_processing(k.plugin));
        AudioBuffers buffers(2, 2, 64);
        ProcessCall call(64, &buffers, nullptr, nullptr, &out);
        k.Process(call);
        k.plugin->stop_processing(k.plugin);
      } else {
        k.Params()->flush(k.plugin, nullptr, out.List());
      }
      return out.Size();
    };
    k.host.ClearCalls();
    drag(0.4);
    EXPECT_GE(k.host.Count("request_callback"), 1) << what;
    // The host drops that callback request; the user keeps dragging.
    k.host.ClearCalls();
    drag(0.5);
    EXPECT_GE(k.host.Count("request_callback"), 1) << what << ": a waiting request is asked for again";
    // Six entries from the two drags, both waiting since the dropped request.
    EXPECT_EQ(take(), 6u) << what;
    // The host took the entries on its own; the stale request must not swallow the next edit.
    k.host.ClearCalls();
    drag(0.6);
    EXPECT_GE(k.host.Count("request_callback"), 1) << what;
    // The new edit left a callback pending, and running it asks the host for a flush.
    EXPECT_TRUE(k.host.RunMainThreadCallback()) << what;
    EXPECT_GE(k.host.Count("params.request_flush"), 1) << what;
    // Three entries, those of the last drag only.
    EXPECT_EQ(take(), 3u) << what;
  }
}

TEST(KelvorProcess, SixHundredQueuedEntriesDeliverTheFirst512) {
  DirectKelvor k;
  ASSERT_TRUE(k.plugin->init(k.plugin));
  // 600 values on parameter 2 cycling through 0, 1/3, 2/3 and 1.
  for (int i = 0; i < 600; ++i) k.kelvor->SendParameterValueFromUI(2, (i % 4) / 3.0);
  OutputEvents out;
  k.Params()->flush(k.plugin, nullptr, out.List());
  // One flush delivers at most 512 entries.
  ASSERT_EQ(out.Size(), 512u);
  // Each value is expected as i % 4, that is three times the value sent for this parameter.
  for (size_t i = 0; i < 512; ++i) ASSERT_EQ(out.As<clap_event_param_value_t>(i)->value, static_cast<double>(i % 4));
  OutputEvents again;
  k.Params()->flush(k.plugin, nullptr, again.List());
  // The 88 entries past the first 512 do not come out in a later flush.
  EXPECT_EQ(again.Size(), 0u);
}

}  // namespace

namespace {

TEST(KelvorProcess, LatencyChangeWaitsForTheNextActivation) {
  DirectKelvor k;
  ASSERT_TRUE(k.Start());
  const auto* latency = static_cast<const clap_plugin_latency_t*>(k.plugin->get_extension(k.plugin, CLAP_EXT_LATENCY));
  ASSERT_NE(latency, nullptr);
  k.host.ClearCalls();
  // Setting the same latency twice must still give a single restart request.
  k.kelvor->SetLatency(100);
  k.kelvor->SetLatency(100);
  k.host.RunMainThreadCallback();
  EXPECT_EQ(k.host.Count("request_restart"), 1);
  // The new latency is not reported while the plugin stays active.
  EXPECT_EQ(latency->get(k.plugin), 0u) << "applied only at the next activation";
  k.plugin->stop_processing(k.plugin);
  k.plugin->deactivate(k.plugin);
  // After a full stop, deactivate and activate, the plugin reports 100 and tells the host once
  // through latency.changed.
  ASSERT_TRUE(k.plugin->activate(k.plugin, 48000.0, 1, 512));
  EXPECT_EQ(latency->get(k.plugin), 100u);
  EXPECT_EQ(k.host.Count("latency.changed"), 1);
}

TEST(KelvorProcess, ActivationRefusesUnusableSettings) {
  struct Case {
    double rate;
    uint32_t maxFrames;
    bool ok;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Refused: a zero, negative or NaN rate; maximum block sizes of 2^31 and 2^31 - 1; and one frame
  // past kMaxBlockFrames. 48000 Hz with 512 frames is accepted.
  for (const Case& tc : {Case{48000.0, 512, true}, Case{0.0, 512, false}, Case{-44100.0, 512, false},
                         Case{nan, 512, false}, Case{48000.0, 0x80000000u, false},
                         Case{48000.0, 0x7fffffffu, false},
                         Case{48000.0, dovemarch::IClapPlugin::kMaxBlockFrames + 1, false}}) {
    DirectKelvor k;
    ASSERT_TRUE(k.plugin->init(k.plugin));
    EXPECT_EQ(k.plugin->activate(k.plugin, tc.rate, 1, tc.maxFrames), tc.ok) << tc.rate << " " << tc.maxFrames;
    testhost::AudioBuffers buffers(2, 2, 64);
    testhost::ProcessCall call(64, &buffers);
    // Process returns CLAP_PROCESS_ERROR exactly when activation was refused.
    EXPECT_EQ(k.Process(call) == CLAP_PROCESS_ERROR, !tc.ok);
    // Only an activation that succeeded is undone.
    if (tc.ok) k.plugin->deactivate(k.plugin);
  }
}

}  // namespace
