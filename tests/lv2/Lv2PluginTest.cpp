// The LV2 binding in-process on a real Kelvor: what the host's ports and time:Position events become
// inside the plug-in object (transport, parameters, loop detection in an open editor), and the
// editor's changes leaving as the UI's port writes.

#include <gtest/gtest.h>

#include <lv2/atom/util.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Lv2Host.h"
#include "editor/ControlPanel.h"
#include "editor/KelvorControl.h"
#include "editor/KelvorLayout.h"
#include "graphics/IGContext.h"
#include "lv2/Lv2Plugin.h"
#include "lv2/Lv2Ui.h"
#include "plugin/Kelvor.h"

using namespace dovemarch;
using dovemarch::lv2::Lv2Plugin;

namespace {

struct Bound {
  // With a worker, the host does the work at once inside the run that asks for it.
  explicit Bound(int channels = 2, double rate = 48000.0, bool worker = false) : nCh(channels), rate(rate) {
    schedule = {this, [](LV2_Worker_Schedule_Handle h, uint32_t, const void*) {
                  auto* self = static_cast<Bound*>(h);
                  ++self->workCalls;
                  return self->binding->Work();
                }};
    binding = std::make_unique<Lv2Plugin>(MakePlug(kAPILV2), channels, rate, *host.MapFeature(), host.LogFeature(), 512,
                                          worker ? &schedule : nullptr);
    kelvor = static_cast<Kelvor*>(&binding->Plug());
    const auto& layout = binding->Layout();
    for (int i = 0; i < layout.nParams; ++i) {
      controls[static_cast<size_t>(i)] = static_cast<float>(kelvor->GetParam(i)->DefaultValue(false));
      binding->ConnectPort(static_cast<uint32_t>(i), &controls[static_cast<size_t>(i)]);
    }
    binding->ConnectPort(layout.Latency(), &latency);
    binding->ConnectPort(layout.Control(), atoms.data());
    binding->ConnectPort(layout.Notify(), notify.data());
    for (int c = 0; c < nCh; ++c) {
      in[static_cast<size_t>(c)].assign(4096, 0.25f);
      out[static_cast<size_t>(c)].assign(4096, 0.0f);
      binding->ConnectPort(layout.AudioIn(c), in[static_cast<size_t>(c)].data());
      binding->ConnectPort(layout.AudioOut(c), out[static_cast<size_t>(c)].data());
    }
    binding->Activate();
  }

  void Run(uint32_t n, std::vector<std::pair<uint32_t, lv2host::Position>> events = {}) {
    lv2host::ForgePositions(host.MapFeature(), atoms.data(), static_cast<uint32_t>(atoms.size() * 8), events);
    reinterpret_cast<LV2_Atom*>(notify.data())->size = notifyCapacity;
    binding->Run(n);
  }

  // The object types the plug-in wrote to its notify port in the last run; -1 for a malformed port.
  std::vector<LV2_URID> Notified() {
    const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(notify.data());
    if (seq->atom.type != host.Map(LV2_ATOM__Sequence)) return {static_cast<LV2_URID>(-1)};
    std::vector<LV2_URID> types;
    LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
      if (ev->body.type == host.Map(LV2_ATOM__Object))
        types.push_back(reinterpret_cast<const LV2_Atom_Object*>(&ev->body)->body.otype);
    }
    return types;
  }

  lv2host::Lv2Host host{lv2host::Lv2Host::kNoPlugins};
  LV2_Worker_Schedule schedule{};
  int workCalls = 0;
  int nCh;
  double rate;
  std::unique_ptr<Lv2Plugin> binding;
  Kelvor* kelvor = nullptr;
  std::array<float, 8> controls{};
  float latency = -1.0f;
  std::vector<uint64_t> atoms = std::vector<uint64_t>(1024);
  std::vector<uint64_t> notify = std::vector<uint64_t>(64);
  uint32_t notifyCapacity = 64 * 8;
  std::array<std::vector<float>, 2> in, out;
};

}  // namespace

TEST(Lv2Plugin, PositionEventsBecomeTheTransportAndAdvanceBetweenThem) {
  Bound b;
  lv2host::Position p;
  p.frame = 1000;
  p.bpm = 90.0f;
  p.bar = 2;
  p.barBeat = 1.5f;
  p.beatsPerBar = 3.0f;
  p.beatUnit = 4;
  b.Run(256, {{0, p}});
  const TransportInfo& t = b.kelvor->GetTimeInfo();
  EXPECT_EQ(t.mSamplePos, 1000.0);
  EXPECT_DOUBLE_EQ(t.mPPQPos, 7.5);
  EXPECT_DOUBLE_EQ(t.mLastBar, 6.0);
  EXPECT_EQ(t.mTempo, 90.0);
  EXPECT_EQ(t.mNumerator, 3);
  EXPECT_EQ(t.mDenominator, 4);
  EXPECT_TRUE(t.mTransportIsRunning);
  EXPECT_EQ(b.latency, 0.0f);

  // No event: the plug-in moves on by the frames played.
  b.Run(256);
  EXPECT_EQ(t.mSamplePos, 1256.0);
  EXPECT_DOUBLE_EQ(t.mPPQPos, 7.5 + 256.0 * 90.0 / 60.0 / 48000.0);

  // An event inside the block takes effect at its frame; a stopped transport stays put.
  p.frame = 50000;
  p.speed = 0.0f;
  p.bar = 8;
  p.barBeat = 0.0f;
  b.Run(256, {{100, p}});
  EXPECT_EQ(t.mSamplePos, 50000.0);
  EXPECT_FALSE(t.mTransportIsRunning);
  b.Run(256);
  EXPECT_EQ(t.mSamplePos, 50000.0);
  EXPECT_DOUBLE_EQ(t.mLastBar, 24.0);
  // In eighth notes a beat is half a quarter.
  p.speed = 1.0f;
  p.beatUnit = 8;
  p.beatsPerBar = 6.0f;
  p.bar = 1;
  p.barBeat = 3.0f;
  b.Run(64, {{0, p}});
  EXPECT_DOUBLE_EQ(t.mPPQPos, 4.5);
  EXPECT_DOUBLE_EQ(t.mLastBar, 3.0);
}

TEST(Lv2Plugin, ControlPortsSetTheParametersOnlyWhenTheyMove) {
  Bound b;
  b.Run(64);
  EXPECT_EQ(b.kelvor->GetBright(), 1.0);
  b.controls[1] = 2.5f;
  b.controls[2] = 1.0f;
  b.Run(64);
  EXPECT_FLOAT_EQ(static_cast<float>(b.kelvor->GetBright()), 2.5f);
  EXPECT_EQ(b.kelvor->GetColorMap(), 1);
  // A value set another way (a restored state, the editor) stands until the port moves again.
  b.kelvor->GetParam(1)->SetValue(4.0);
  b.Run(64);
  EXPECT_EQ(b.kelvor->GetBright(), 4.0);
  b.controls[1] = NAN;
  b.Run(64);
  EXPECT_EQ(b.kelvor->GetBright(), 4.0);
}

TEST(Lv2Plugin, PositionsReachTheEditorsLoopDetection) {
  for (const bool jumpBack : {false, true}) {
    SCOPED_TRACE(jumpBack ? "loop" : "straight");
    Bound b(2, 44100.0);
    IGContext g(*b.kelvor, 640, 540, 18, 1.f);
    g.SetBundleID(kKelvorBundleID);
    LayoutKelvorEditor(g, *b.kelvor);
    ControlPanel* panel = b.kelvor->GetControlPanel();
    ASSERT_TRUE(panel);
    lv2host::Position p;
    b.Run(512, {{0, p}});
    // Two bars at 120 BPM, then (for the loop) back to the start, as a host loop plays them.
    const int loopFrames = 176400;
    bool jumped = false;
    for (int pos = 512; pos < loopFrames + 44100; pos += 512) {
      std::vector<std::pair<uint32_t, lv2host::Position>> events;
      if (jumpBack && !jumped && pos >= loopFrames) {
        jumped = true;
        p.frame = 0;
        events.push_back({0, p});
      }
      b.Run(512, events);
      if (pos % 4096 == 0) g.RunFrame();
    }
    g.RunFrame();
    EXPECT_EQ(panel->LoopDetected(), jumpBack);
    b.kelvor->OnUIClose();
  }
}

TEST(Lv2Plugin, TheWorkerFilesTheCaptureWhileNoEditorIsOpen) {
  // Two bars at 120 BPM and a jump back to their start, then half a bar, played with no editor open.
  const auto play = [](Bound& b) {
    lv2host::Position p;
    b.Run(512, {{0, p}});
    bool jumped = false;
    for (int pos = 512; pos < 176400 + 22050; pos += 512) {
      std::vector<std::pair<uint32_t, lv2host::Position>> events;
      if (!jumped && pos >= 176400) {
        jumped = true;
        events.push_back({0, p});
      }
      b.Run(512, events);
    }
  };
  Bound withWorker(2, 44100.0, true);
  play(withWorker);
  const CaptureStore& store = withWorker.kelvor->GetCaptureStore();
  EXPECT_GE(store.MaxEnd(), 176400 - 1024);
  EXPECT_GT(store.Loop().loopEnd, 0) << "the loop is detected with no editor open";
  // Once every 20 ms of audio (882 frames at 44.1 kHz: every other block here), not every block.
  EXPECT_NEAR(withWorker.workCalls, (176400 + 22050) / 1024, 2);

  // A host without a worker: nothing is filed until an editor opens.
  Bound without(2, 44100.0, false);
  play(without);
  EXPECT_EQ(without.kelvor->GetCaptureStore().MaxEnd(), 0);

  // With an editor attached the editor's idle calls file; the worker is not asked.
  Bound withUi(2, 44100.0, true);
  lv2::Lv2Ui ui(*withUi.binding, nullptr, nullptr, nullptr, nullptr);
  withUi.binding->AttachUi(&ui);
  play(withUi);
  EXPECT_EQ(withUi.workCalls, 0);
  EXPECT_EQ(withUi.kelvor->GetCaptureStore().MaxEnd(), 0);
  // A request that finds an editor attached files nothing.
  EXPECT_EQ(withUi.binding->Work(), LV2_WORKER_SUCCESS);
  EXPECT_EQ(withUi.kelvor->GetCaptureStore().MaxEnd(), 0);
  withUi.binding->AttachUi(nullptr);
  EXPECT_EQ(withUi.binding->Work(), LV2_WORKER_SUCCESS);
  EXPECT_GT(withUi.kelvor->GetCaptureStore().MaxEnd(), 0) << "the ring's newest samples are filed once it is gone";
}

TEST(Lv2Plugin, AChangedStateIsToldOnTheNotifyPortOnce) {
  Bound b;
  const LV2_URID changed = b.host.Map(LV2_STATE__StateChanged);
  b.Run(64);
  EXPECT_TRUE(b.Notified().empty());
  // An edit of what the state saves (the colour map, as the editor's panel steps it).
  b.kelvor->CycleColorMap();
  b.Run(64);
  EXPECT_EQ(b.Notified(), std::vector<LV2_URID>{changed});
  b.Run(64);
  EXPECT_TRUE(b.Notified().empty());
  // A buffer with no room for the event: an empty sequence now, the event on the next run that has room.
  b.kelvor->CycleColorMap();
  b.notifyCapacity = sizeof(LV2_Atom_Sequence);
  b.Run(64);
  EXPECT_TRUE(b.Notified().empty());
  b.notifyCapacity = 64 * 8;
  b.Run(64);
  EXPECT_EQ(b.Notified(), std::vector<LV2_URID>{changed});
}
