/*
 * Tests IProcessor's parsing of channel I/O strings, the sample rate and transport defaults it
 * reports, its bus names, and how ProcessBuffers hands buffers to ProcessBlock. RecordingProcessor
 * captures the pointers ProcessBlock receives and then runs the base ProcessBlock, which these
 * tests expect to copy each input channel to its output. The buffer tests keep one order:
 * SetBlockSize, then SetChannelConnections and AttachBuffers for each direction, then
 * ProcessBuffers with a frame count no larger than the block size.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/IProcessor.h"

using namespace dovemarch;

namespace {

Config StereoConfig() {
  Config config;
  config.nParams = 0;
  config.channelIOStr = "1-1 2-2";
  return config;
}

}  // namespace

TEST(IProcessor, ParseChannelIOStr) {
  // Worked cases: "2.2-2" has two input buses of two channels, so maxIn is 4 and maxInBuses 2.
  // "*-2" records kWildcardChannels for the bus but adds 0 to maxIn. "" yields no configs and sets
  // every maximum to 0.
  const struct {
    const char* str;
    int nConfigs;
    int maxIn, maxOut, maxInBuses, maxOutBuses;
    std::vector<int> firstIn, firstOut;
  } cases[] = {
      {"1-1 2-2", 2, 2, 2, 1, 1, {1}, {1}},
      {"2.2-2", 1, 4, 2, 2, 1, {2, 2}, {2}},
      {"*-2", 1, 0, 2, 1, 1, {kWildcardChannels}, {2}},
      {"0-2", 1, 0, 2, 0, 1, {}, {2}},
      {"", 0, 0, 0, 0, 0, {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<IOConfig> configs;
    // The outputs start at -1, so a case expecting 0 shows that the parser wrote them.
    int maxIn = -1, maxOut = -1, maxInBuses = -1, maxOutBuses = -1;
    EXPECT_EQ(IProcessor::ParseChannelIOStr(c.str, configs, maxIn, maxOut, maxInBuses, maxOutBuses), c.nConfigs)
        << c.str;
    EXPECT_EQ(maxIn, c.maxIn) << c.str;
    EXPECT_EQ(maxOut, c.maxOut) << c.str;
    EXPECT_EQ(maxInBuses, c.maxInBuses) << c.str;
    EXPECT_EQ(maxOutBuses, c.maxOutBuses) << c.str;
    // With no configs there is no configs[0] to inspect.
    if (c.nConfigs == 0) continue;
    std::vector<int> in, out;
    for (const auto& bus : configs[0].inputs) in.push_back(bus.nChannels);
    for (const auto& bus : configs[0].outputs) out.push_back(bus.nChannels);
    EXPECT_EQ(in, c.firstIn) << c.str;
    EXPECT_EQ(out, c.firstOut) << c.str;
  }
}

TEST(IProcessor, ChannelsFromConfiguration) {
  IProcessor proc(StereoConfig(), kAPICLAP);
  EXPECT_EQ(proc.NIOConfigs(), 2);
  EXPECT_EQ(proc.MaxNChannels(kInput), 2);
  EXPECT_EQ(proc.MaxNChannels(kOutput), 2);
  int idx = -1;
  // Both configs of "1-1 2-2" have one output bus, and the index reported is 1, the second config.
  EXPECT_EQ(proc.MaxNBuses(kOutput, &idx), 1);
  EXPECT_EQ(idx, 1);
  EXPECT_EQ(proc.GetSampleRate(), 48000.0);
  const TransportInfo& t = proc.GetTimeInfo();
  EXPECT_EQ(t.mTempo, 120.0);
  EXPECT_EQ(t.mSamplePos, -1.0);
  EXPECT_EQ(t.mNumerator, 4);
  EXPECT_FALSE(t.mTransportIsRunning);
}

TEST(IProcessor, SamplesPerBeat) {
  IProcessor proc(StereoConfig(), kAPICLAP);
  // 48000 samples per second at 120 beats per minute gives 48000 * 60 / 120 = 24000 samples per
  // beat. A tempo of 0 yields 0 instead of a division by zero.
  EXPECT_EQ(proc.GetSamplesPerBeat(), 24000.0);
  proc.GetTimeInfo().mTempo = 0.0;
  EXPECT_EQ(proc.GetSamplesPerBeat(), 0.0);
}

TEST(IProcessor, BusNames) {
  IProcessor proc(StereoConfig(), kAPICLAP);
  // A lone bus is named after its direction, two input buses are called Main and Aux, and with
  // more buses the bus index is appended, as in "Input 2".
  const struct {
    ERoute dir;
    int bus, nBuses;
    const char* name;
  } cases[] = {{kOutput, 0, 1, "Output"}, {kOutput, 1, 3, "Output 1"}, {kInput, 0, 2, "Main"},
               {kInput, 1, 2, "Aux"},     {kInput, 0, 1, "Input"},     {kInput, 2, 3, "Input 2"}};
  for (const auto& c : cases) {
    std::string name;
    proc.GetBusName(c.dir, c.bus, c.nBuses, name);
    EXPECT_EQ(name, c.name);
  }
}

// Records what ProcessBlock receives.
class RecordingProcessor : public IProcessor {
 public:
  RecordingProcessor() : IProcessor(StereoConfig(), kAPICLAP) {}
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override {
    in0 = inputs[0];
    in1 = inputs[1];
    out0 = outputs[0];
    out1 = outputs[1];
    IProcessor::ProcessBlock(inputs, outputs, nFrames);
  }
  double* in0 = nullptr;
  double* in1 = nullptr;
  double* out0 = nullptr;
  double* out1 = nullptr;
};

TEST(IProcessor, MonoCallGetsScratchForTheMissingChannel) {
  RecordingProcessor proc;
  proc.SetBlockSize(8);
  std::vector<double> in(8, 0.5), out(8, 9.0);
  double* inPtr[] = {in.data()};
  double* outPtr[] = {out.data()};
  // Two channels are first marked unconnected, then only channel 0 is connected again, so channel
  // 1 of the stereo config has no host buffer.
  proc.SetChannelConnections(kInput, 0, 2, false);
  proc.SetChannelConnections(kInput, 0, 1, true);
  proc.AttachBuffers(kInput, 0, 1, inPtr, 8);
  proc.SetChannelConnections(kOutput, 0, 2, false);
  proc.SetChannelConnections(kOutput, 0, 1, true);
  proc.AttachBuffers(kOutput, 0, 1, outPtr, 8);
  ASSERT_TRUE(proc.ProcessBuffers(0.0, 8));
  EXPECT_EQ(proc.NChannelsConnected(kInput), 1);
  EXPECT_FALSE(proc.IsChannelConnected(kOutput, 1));
  EXPECT_EQ(proc.in0, in.data());
  EXPECT_EQ(proc.out0, out.data());
  // Channel 1 is backed by scratch memory, which reads as zeros on the input side. The host's own
  // output buffer received the 0.5 input through the base ProcessBlock.
  ASSERT_NE(proc.in1, nullptr);
  ASSERT_NE(proc.out1, nullptr);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(proc.in1[i], 0.0);
    EXPECT_EQ(out[i], 0.5);
  }
  EXPECT_FALSE(proc.ProcessBuffers(0.0, 9));  // longer than activated: refused, nothing touched
}

TEST(IProcessor, FloatBuffersRoundTripThroughScratch) {
  RecordingProcessor proc;
  proc.SetBlockSize(4);
  std::vector<float> l = {0.1f, 0.2f, 0.3f, 0.4f}, r = {-1, -2, -3, -4};
  std::vector<float> ol(4, 0), orr(4, 0);
  float* inPtr[] = {l.data(), r.data()};
  float* outPtr[] = {ol.data(), orr.data()};
  proc.SetChannelConnections(kInput, 0, 2, true);
  proc.AttachBuffers(kInput, 0, 2, inPtr, 4);
  proc.SetChannelConnections(kOutput, 0, 2, true);
  proc.AttachBuffers(kOutput, 0, 2, outPtr, 4);
  ASSERT_TRUE(proc.ProcessBuffers(0.0f, 4));
  // Float to double and back is exact, so the outputs equal the inputs bit for bit.
  EXPECT_EQ(ol, l);
  EXPECT_EQ(orr, r);
  EXPECT_FALSE(proc.ProcessBuffers(0.0f, 5));
}

TEST(IProcessor, SetBlockSizeOnlyResizesOnChange) {
  RecordingProcessor proc;
  proc.SetBlockSize(4);
  proc.SetChannelConnections(kInput, 0, 2, false);
  proc.SetChannelConnections(kOutput, 0, 2, false);
  ASSERT_TRUE(proc.ProcessBuffers(0.0, 4));
  double* scratch = proc.out0;
  scratch[0] = 3.0;  // leave a mark in the scratch buffer
  // Asking for the same size keeps the existing scratch buffer, so the mark is still there.
  proc.SetBlockSize(4);
  EXPECT_EQ(scratch[0], 3.0);
  proc.SetBlockSize(6);
  ASSERT_TRUE(proc.ProcessBuffers(0.0, 0));
  proc.SetChannelConnections(kOutput, 0, 2, false);
  ASSERT_TRUE(proc.ProcessBuffers(0.0, 0));
  // After growing to 6 frames, the output scratch holds six zeros.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(proc.out0[i], 0.0);
}
