/*
 * Exercises the base that sits between host, plug-in and editor. Host parameter changes are pushed
 * into a fixed-size single-producer, single-consumer ring. They reach the editor only when the
 * main thread drains that ring, either on a host timer registered through a run loop or from a
 * requested main-thread callback. Editor edits go the other way: to the parameter, to the host's
 * begin, value and end calls, and to the plug-in. The test doubles record each call, so the order
 * and number of deliveries can be checked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/IHostAPIBase.h"

using namespace dovemarch;

namespace {

// ConstrainEditorResize below clamps a height of 5000 to 1620 and accepts 540. So the two height
// bounds act as the range 180 to 1620 even though they are given reversed.
Config TestConfig() {
  Config config;
  config.nParams = 3;
  config.plugHasUI = true;
  config.plugMinWidth = 213;
  config.plugMaxWidth = 1920;
  config.plugMinHeight = 1620;  // given the wrong way round on purpose
  config.plugMaxHeight = 180;
  return config;
}

// A host run loop whose timers the test fires by hand.
class ManualRunLoop : public HostRunLoopRegistry {
 public:
  // RemoveAll runs here, in the derived destructor, because a virtual call from the base
  // destructor would no longer reach the HostUnregisterTimer override below.
  ~ManualRunLoop() override { RemoveAll(); }
  bool hostHasTimer = true;
  uint32_t registeredPeriod = 0;
  std::vector<uint32_t> unregistered;

 protected:
  bool HostRegisterTimer(uint32_t periodMs, uint32_t& id) override {
    registeredPeriod = periodMs;
    // The tests fire OnTimer(42) to match this id. When hostHasTimer is false, the run loop
    // behaves like a host that has no timers.
    id = 42;
    return hostHasTimer;
  }
  void HostUnregisterTimer(uint32_t id) override { unregistered.push_back(id); }
  bool HostRegisterFd(int) override { return false; }
  void HostUnregisterFd(int) override {}
};

// A minimal binding: records what would reach the host and the editor.
class TestPlugin : public IHostAPIBase {
 public:
  explicit TestPlugin(const Config& config = TestConfig()) : IHostAPIBase(config, kAPICLAP) {
    GetParam(0)->InitBool("reset", false);
    GetParam(1)->InitDouble("bright", 1.0, 0.1, 10.0, 0.1);
    GetParam(2)->InitEnum("colormap", 3, 4);
  }
  // The loop member is destroyed after this body but before the base destructor runs, so the
  // plug-in is detached first so that the base is left holding no pointer to it.
  ~TestPlugin() override { AttachHostRunLoop(nullptr); }

  void InformHostOfParamChange(int idx, double v) override { host.push_back({"value", idx, v}); }
  void BeginInformHostOfParamChange(int idx) override { host.push_back({"begin", idx, 0}); }
  void EndInformHostOfParamChange(int idx) override { host.push_back({"end", idx, 0}); }
  bool EditorResize(int, int) override { return true; }
  void RequestMainThreadCallback() override { ++callbackRequests; }

  void OnParamChange(int idx) override { changes.push_back(idx); }
  void OnParamChangeUI(int idx, EParamSource source) override { uiChanges.push_back({idx, source}); }
  // The call is forwarded to the base so that the editor notification still happens with source
  // kDelegate. The queue is expected to deliver real units, never normalized ones.
  void SendParameterValueFromDelegate(int idx, double value, bool normalized) override {
    delegated.push_back({idx, value});
    EXPECT_FALSE(normalized);
    IHostAPIBase::SendParameterValueFromDelegate(idx, value, normalized);
  }

  struct HostCall {
    std::string kind;
    int idx;
    double value;
  };
  std::vector<HostCall> host;
  std::vector<int> changes;
  std::vector<std::pair<int, EParamSource>> uiChanges;
  std::vector<std::pair<int, double>> delegated;
  int callbackRequests = 0;
  ManualRunLoop loop;
};

}  // namespace

// Of 600 pushes into a ring of 512, only the first 512 are accepted: a full ring refuses the new
// value rather than overwriting. Pop then returns the values in push order.
TEST(SpscRing, KeepsOneSlotEmptyAndDropsTheNewest) {
  SpscRing<int, 512> ring;
  int accepted = 0;
  for (int i = 0; i < 600; ++i) accepted += ring.Push(i) ? 1 : 0;
  EXPECT_EQ(accepted, 512);
  EXPECT_EQ(ring.Size(), 512u);
  int v = -1, expected = 0;
  while (ring.Pop(v)) EXPECT_EQ(v, expected++);
  EXPECT_EQ(expected, 512);
  // Wrap-around keeps working.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(ring.Push(i));
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(ring.Pop(v) && v == i);
  }
  EXPECT_FALSE(ring.Pop(v));
}

TEST(IHostAPIBase, QueueSizesMatchTheirStorage) {
  // This pins the byte size of each queue's storage, so a change to a slot count or an element
  // layout shows up here.
  EXPECT_EQ(sizeof(IHostAPIBase::ParamTuple) * IHostAPIBase::ParamChangeQueue::kSlots, 8208u);
  EXPECT_EQ(sizeof(IMidiMsg) * IHostAPIBase::MidiQueue::kSlots, 264u);
  EXPECT_EQ(sizeof(SysExData) * IHostAPIBase::SysExQueue::kSlots, 2600u);
}

// The parameter values are set at once. The editor sees nothing until the registered timer fires,
// and then receives the first 512 changes in order; the rest were dropped by the full ring. No
// callback is requested while the host drives the timer.
TEST(IHostAPIBase, SixHundredHostChangesBetweenTwoTicks) {
  TestPlugin plug;
  ASSERT_TRUE(plug.AttachHostRunLoop(&plug.loop));
  for (int i = 0; i < 600; ++i) {
    const double v = (i % 4);
    plug.GetParam(2)->SetValue(v);
    plug.SendParameterValueFromAPI(2, v, false);
  }
  EXPECT_EQ(plug.GetParam(2)->CurrentValue(), 3.0);  // the values themselves are all set
  EXPECT_TRUE(plug.delegated.empty());                // nothing reaches the editor before the timer
  plug.loop.OnTimer(42);
  ASSERT_EQ(plug.delegated.size(), 512u);
  for (int i = 0; i < 512; ++i) EXPECT_EQ(plug.delegated[i].second, i % 4);
  EXPECT_EQ(plug.callbackRequests, 0);
  plug.delegated.clear();
  plug.SendParameterValueFromAPI(2, 1.0, false);
  // Timer id 7 is not the registered 42, so the pending change stays queued.
  plug.loop.OnTimer(7);  // someone else's timer
  EXPECT_TRUE(plug.delegated.empty());
}

TEST(IHostAPIBase, NormalizedHostValuesReachTheEditorInRealUnits) {
  TestPlugin plug;
  plug.AttachHostRunLoop(&plug.loop);
  // Normalized 0.5 on the linear range 0.1 to 10 becomes 0.1 + 0.5 × 9.9 = 5.05, which is queued
  // and returned. Index 9 does not exist, so its input is returned and nothing is queued.
  EXPECT_DOUBLE_EQ(plug.SendParameterValueFromAPI(1, 0.5, true), 0.1 + 0.5 * 9.9);
  EXPECT_EQ(plug.SendParameterValueFromAPI(9, 0.5, true), 0.5);  // unknown index: nothing queued
  plug.loop.OnTimer(42);
  ASSERT_EQ(plug.delegated.size(), 1u);
  EXPECT_EQ(plug.delegated[0].first, 1);
  ASSERT_EQ(plug.uiChanges.size(), 1u);
  EXPECT_EQ(plug.uiChanges[0].second, kDelegate);
}

// Without a host timer, attaching fails and the queue falls back to a main-thread callback. Only
// one request is made while the queue is non-empty. Once the queue is drained, the next push
// requests again, bringing the count to 2.
TEST(IHostAPIBase, WithoutHostTimerTheMainThreadCallbackDrains) {
  TestPlugin plug;
  plug.loop.hostHasTimer = false;
  EXPECT_FALSE(plug.AttachHostRunLoop(&plug.loop));
  EXPECT_FALSE(plug.IsTimerHostDriven());
  plug.SendParameterValueFromAPI(2, 1.0, false);
  plug.SendParameterValueFromAPI(2, 2.0, false);
  EXPECT_EQ(plug.callbackRequests, 1);  // one request until drained
  plug.OnMainThreadCallback();
  EXPECT_EQ(plug.delegated.size(), 2u);
  plug.SendParameterValueFromAPI(2, 0.0, false);
  EXPECT_EQ(plug.callbackRequests, 2);
}

// The timer is registered at 20 ms. Stopping it twice unregisters it only once.
TEST(IHostAPIBase, TimerRegistersAndStops) {
  TestPlugin plug;
  ASSERT_TRUE(plug.AttachHostRunLoop(&plug.loop));
  EXPECT_EQ(plug.loop.registeredPeriod, 20u);
  EXPECT_EQ(plug.loop.TimerCount(), 1u);
  plug.GetTimer()->Stop();
  plug.GetTimer()->Stop();
  EXPECT_EQ(plug.loop.unregistered, std::vector<uint32_t>{42});
  EXPECT_EQ(plug.loop.TimerCount(), 0u);
}

// The editor sends normalized 0.5. The parameter becomes 5.05, but the host is told 0.5, bracketed
// by begin and end. The plug-in hears of the change once, and the editor hears of it with source
// kUI.
TEST(IHostAPIBase, EditorEditsReachParamHostAndPlugin) {
  TestPlugin plug;
  plug.BeginInformHostOfParamChangeFromUI(1);
  plug.SendParameterValueFromUI(1, 0.5);
  plug.EndInformHostOfParamChangeFromUI(1);
  EXPECT_DOUBLE_EQ(plug.GetParam(1)->CurrentValue(), 0.1 + 0.5 * 9.9);
  ASSERT_EQ(plug.host.size(), 3u);
  EXPECT_EQ(plug.host[0].kind, "begin");
  EXPECT_EQ(plug.host[1].kind, "value");
  EXPECT_EQ(plug.host[1].value, 0.5);
  EXPECT_EQ(plug.host[2].kind, "end");
  EXPECT_EQ(plug.changes, std::vector<int>{1});
  ASSERT_EQ(plug.uiChanges.size(), 1u);
  EXPECT_EQ(plug.uiChanges[0].second, kUI);
}

// A delegate with no sizing config clamps to 10 to 100000, so 5 becomes 10 and 200000 becomes
// 100000, and false is returned because something changed. The plug-in clamps to its config
// instead: 100 × 5000 becomes 213 × 1620, while 640 × 540 already fits and returns true.
TEST(IHostAPIBase, ConstrainEditorResize) {
  IEditorDelegate plain(0);
  int w = 5, h = 200000;
  EXPECT_FALSE(plain.ConstrainEditorResize(w, h));
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 100000);

  TestPlugin plug;
  w = 100;
  h = 5000;
  EXPECT_FALSE(plug.ConstrainEditorResize(w, h));
  EXPECT_EQ(w, 213);
  EXPECT_EQ(h, 1620);
  w = 640;
  h = 540;
  EXPECT_TRUE(plug.ConstrainEditorResize(w, h));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 540);
}

// "WaveLab Elements 12" gets its own code rather than plain WaveLab. "WAVELAB" in capitals still
// matches. An empty or unknown name gives kHostUnknown, and the name is stored as given.
TEST(IHostAPIBase, SetHostMatchesKnownNames) {
  const struct {
    const char* name;
    int code;
  } cases[] = {
      {"WaveLab Elements 12", kHostWavelabElements},
      {"WAVELAB", kHostWavelab},
      {"REAPER", kHostReaper},
      {"Bitwig Studio", kHostBitwig},
      {"Qtractor", kHostQtractor},
      {"Some Test Host", kHostUnknown},
      {"", kHostUnknown},
  };
  for (const auto& c : cases) {
    TestPlugin plug;
    plug.SetHost(c.name, IHostAPIBase::ParseHostVersion("1.2.3"));
    EXPECT_EQ(plug.GetHost(), c.code) << c.name;
    EXPECT_EQ(plug.GetHostName(), c.name);
  }
  EXPECT_EQ(IHostAPIBase::LookUpHost(nullptr), kHostUnknown);
  std::string longName(300, 'x');
  // "reaper" starts at character 300, past the part that is searched, so the name stays unknown.
  longName += "reaper";  // beyond the 255 characters searched
  EXPECT_EQ(IHostAPIBase::LookUpHost(longName.c_str()), kHostUnknown);
}

// Each of major, minor and patch takes one byte, so "1.2.3" gives 0x010203 and "7" gives 0x070000.
// Empty, null and non-numeric text give 0. The decimal form is 1 × 10000 + 2 × 100 + 3 = 10203.
TEST(IHostAPIBase, HostVersions) {
  const struct {
    const char* text;
    int version;
  } cases[] = {{"1.2.3", 0x010203}, {"7", 0x070000}, {"2.5", 0x020500}, {"", 0}, {nullptr, 0}, {"beta", 0}};
  for (const auto& c : cases) EXPECT_EQ(IHostAPIBase::ParseHostVersion(c.text), c.version);
  TestPlugin plug;
  plug.SetHost("h", 0x010203);
  EXPECT_EQ(plug.GetHostVersion(true), 10203);
  std::string s;
  plug.GetHostVersionStr(s);
  EXPECT_EQ(s, "v1.2.3");
}

// Three parameters are saved as three doubles, 24 bytes, and restoring returns the end position.
// The short chunk holds only two doubles: parameters 0 and 1 take them, parameter 2 keeps its
// default of 3, and the result is -1. Every parameter is still reported as changed. A negative
// start position fails outright.
TEST(IPluginBase, ParamsRoundTripAndResetNotification) {
  TestPlugin plug;
  plug.GetParam(1)->SetValue(2.5);
  plug.GetParam(2)->SetValue(1);
  IByteChunk chunk;
  ASSERT_TRUE(plug.SerializeParams(chunk));
  EXPECT_EQ(chunk.ByteCount(), 24);

  TestPlugin other;
  EXPECT_EQ(other.UnserializeParams(chunk, 0), 24);
  EXPECT_EQ(other.GetParam(1)->CurrentValue(), 2.5);
  EXPECT_EQ(other.GetParam(2)->CurrentValue(), 1.0);
  EXPECT_EQ(other.changes, (std::vector<int>{0, 1, 2}));

  IByteChunk shortChunk;
  const double a = 1.0, b = 7.7;
  shortChunk.Append(&a);
  shortChunk.Append(&b);
  TestPlugin third;
  EXPECT_EQ(third.UnserializeParams(shortChunk, 0), -1);
  EXPECT_EQ(third.GetParam(0)->CurrentValue(), 1.0);
  EXPECT_DOUBLE_EQ(third.GetParam(1)->CurrentValue(), 7.7);
  EXPECT_EQ(third.GetParam(2)->CurrentValue(), 3.0);
  EXPECT_EQ(third.changes, (std::vector<int>{0, 1, 2}));  // the reset notification still runs
  EXPECT_EQ(third.UnserializeParams(shortChunk, -1), -1);
}

// vendorVersion 0x00040100 reads as 40100 in decimal and "v4.1.0" as text. The build string keeps
// hours and minutes but drops the seconds.
TEST(IPluginBase, VersionAndApiStrings) {
  Config config = TestConfig();
  config.vendorVersion = 0x00040100;
  TestPlugin plug(config);
  EXPECT_EQ(plug.GetPluginVersion(true), 40100);
  std::string s;
  plug.GetPluginVersionStr(s);
  EXPECT_EQ(s, "v4.1.0");
  EXPECT_STREQ(plug.GetAPIStr(), "CLAP");
  plug.GetBuildInfoStr(s, "Jan  1 2026", "12:34:56");
  EXPECT_EQ(s, std::string("v4.1.0 CLAP (") + plug.GetArchStr() + "), built on Jan  1 2026 at 12:34 ");
}

// A reset reports every parameter to both the plug-in and the editor. Indices outside 0 to 2 give
// a null parameter.
TEST(IEditorDelegate, ResetAndOpenNotifications) {
  TestPlugin plug;
  plug.OnParamReset(kReset);
  EXPECT_EQ(plug.changes, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(plug.uiChanges.size(), 3u);
  plug.uiChanges.clear();
  plug.SendParameterValueFromDelegate(2, 1.0, false);
  ASSERT_EQ(plug.uiChanges.size(), 1u);
  EXPECT_EQ(plug.uiChanges[0], std::make_pair(2, kDelegate));
  EXPECT_EQ(plug.GetParam(3), nullptr);
  EXPECT_EQ(plug.GetParam(-1), nullptr);
}

namespace {

// Counts what the timer delivers; the host side is inert.
class OrderPlugin : public IHostAPIBase {
 public:
  // The range 0 to 1e9 with step 1 keeps each pushed integer up to 200000 unchanged, so delivered
  // values can be checked as strictly rising.
  OrderPlugin() : IHostAPIBase(TestConfig(), kAPICLAP) { GetParam(1)->InitDouble("v", 0, 0, 1e9, 1); }
  void InformHostOfParamChange(int, double) override {}
  void BeginInformHostOfParamChange(int) override {}
  void EndInformHostOfParamChange(int) override {}
  bool EditorResize(int, int) override { return true; }
  // Any value not above the previous one means a change was delivered twice or out of order.
  void SendParameterValueFromDelegate(int, double value, bool) override {
    if (value <= last) inOrder = false;
    last = value;
    ++received;
  }
  double last = -1;
  bool inOrder = true;
  long received = 0;
};

}  // namespace

// One thread plays the audio thread pushing host changes, this one drains as the main thread does.
TEST(IHostAPIBase, ParameterQueueAcrossThreads) {
  OrderPlugin plug;
  constexpr int kPushes = 200000;
  std::atomic<bool> done{false};
  std::thread audio([&] {
    for (int i = 0; i < kPushes; ++i) plug.SendParameterValueFromAPI(1, i, false);
    done = true;
  });
  while (!done.load()) plug.OnMainThreadCallback();
  audio.join();
  plug.OnMainThreadCallback();
  EXPECT_TRUE(plug.inOrder);
  EXPECT_GT(plug.received, 0);
  EXPECT_LE(plug.received, kPushes);
}
