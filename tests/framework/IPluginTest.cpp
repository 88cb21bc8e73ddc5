/*
 * Checks that an IPlugin with two parameters and a UI talks to its host only through an attached
 * IPluginHost. Calls made before attaching stay inside the object. Calls made after attaching are
 * recorded in order by RecordingHost. Attaching nullptr cuts the link again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/IPlugin.h"

using namespace dovemarch;

namespace {

Config TwoParams() {
  Config config;
  config.nParams = 2;
  config.channelIOStr = "2-2";
  config.plugHasUI = true;
  return config;
}

// A binding's host side that records every call the plug-in object makes.
struct RecordingHost : IPluginHost {
  // Each host callback appends one line here, so the test can compare the whole order of calls;
  // doubles pass through std::to_string with six decimals, as in "value 1 0.500000".
  std::vector<std::string> calls;
  void BeginParamGesture(int idx) override { calls.push_back("begin " + std::to_string(idx)); }
  void ParamValueToHost(int idx, double v) override { calls.push_back("value " + std::to_string(idx) + " " + std::to_string(v)); }
  void EndParamGesture(int idx) override { calls.push_back("end " + std::to_string(idx)); }
  bool ResizeEditor(int w, int h) override {
    calls.push_back("resize " + std::to_string(w) + "x" + std::to_string(h));
    // Refusing the resize lets the test see that EditorResizeFromUI passes on the host's answer
    // instead of its own true.
    return false;
  }
  void RequestMainThreadCallback() override { calls.push_back("callback"); }
  void LatencyChanged(int samples) override { calls.push_back("latency " + std::to_string(samples)); }
  void StateChanged() override { calls.push_back("state"); }
};

struct Plain : IPlugin {
  Plain() : IPlugin(TwoParams(), kAPILV2) { GetParam(1)->InitDouble("level", 0.0, 0.0, 1.0, 0.01); }
};

}  // namespace

TEST(IPlugin, ReachesTheHostOnlyThroughTheAttachedBinding) {
  Plain plug;
  // Without a binding nothing leaves the object and the latency applies at once.
  plug.BeginInformHostOfParamChangeFromUI(1);
  plug.SendParameterValueFromUI(1, 0.25);
  plug.EndInformHostOfParamChangeFromUI(1);
  // With no host the resize is reported as accepted.
  EXPECT_TRUE(plug.EditorResizeFromUI(700, 600, true));
  plug.InformHostOfStateChange();
  plug.SetLatency(12);
  EXPECT_EQ(plug.GetLatency(), 12);

  RecordingHost host;
  plug.AttachPluginHost(&host);
  plug.BeginInformHostOfParamChangeFromUI(1);
  plug.SendParameterValueFromUI(1, 0.5);
  plug.EndInformHostOfParamChangeFromUI(1);
  EXPECT_FALSE(plug.EditorResizeFromUI(700, 600, true));
  plug.SetLatency(64);
  plug.InformHostOfStateChange();
  plug.SendParameterValueFromAPI(1, 0.75, false);  // no host timer: the queue asks for a main-thread call
  EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 1", "value 1 0.500000", "end 1", "resize 700x600",
                                                  "latency 64", "state", "callback"}));
  // The binding decides when a new latency applies.
  EXPECT_EQ(plug.GetLatency(), 12);
  EXPECT_STREQ(plug.GetAPIStr(), "LV2");

  plug.AttachPluginHost(nullptr);
  plug.SetLatency(3);
  // Still seven entries: SetLatency after detaching reaches no host.
  EXPECT_EQ(host.calls.size(), 7u);
}
