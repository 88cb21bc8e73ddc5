// Proves that process allocates nothing: the test host's allocation guard counts operator new calls
// on this thread, the module's included, only around the process calls.
#include <gtest/gtest.h>

#include <cmath>

#include "AllocationGuard.h"
#include "clap/PlimvexInstance.h"

using namespace plimvextest;
using testhost::AudioBuffers;
using testhost::InputEvents;
using testhost::OutputEvents;
using testhost::ProcessCall;
using testhost::SampleSize;
using testhost::TransportBuilder;

namespace {

// This shows that the guard sees allocations made inside the loaded module, so the zero count in
// the next test carries weight.
TEST(ProcessAllocation, TheCounterSeesTheModulesAllocations) {
  Instance inst;
  ASSERT_TRUE(inst.Ready() && inst.plugin->Init());
  testhost::AllocationGuard counter;
  const auto* state = inst.Ext<clap_plugin_state_t>(CLAP_EXT_STATE);
  testhost::MemoryOStream stream;
  // The reserve keeps the test stream from reallocating, so any allocation counted comes from save
  // itself.
  stream.data.reserve(4096);
  ASSERT_TRUE(state->save(inst.P(), stream.Stream()));
  EXPECT_GT(counter.Count(), 0) << "the state chunk is allocated inside the module";
}

TEST(ProcessAllocation, ProcessAllocatesNothing) {
  struct Case {
    uint32_t channels;
    SampleSize size;
    bool inPlace;
  };
  // The cases cover mono and stereo, 32- and 64-bit samples, and separate or in-place buffers.
  const Case cases[] = {
      {2, SampleSize::k64, false}, {2, SampleSize::k32, false}, {2, SampleSize::k64, true},
      {2, SampleSize::k32, true},  {1, SampleSize::k64, false}, {1, SampleSize::k32, true},
  };
  for (const Case& tc : cases) {
    Instance inst(testhost::HostFeatures{}, static_cast<int32_t>(tc.channels));
    ASSERT_TRUE(inst.Ready() && inst.plugin->Init());
    // Mods in force, so the mod path runs too.
    ASSERT_TRUE(inst.LoadState(StateChunk({FlatMod(0, 3000, 0.2), FlatMod(3000, 6000, 0.5, true)})));
    ASSERT_TRUE(inst.plugin->Activate(48000.0, 1, 512) && inst.plugin->StartProcessing());
    AudioBuffers buffers(tc.channels, tc.channels, 512, tc.size, tc.inPlace);
    TransportBuilder transport;
    transport.Seconds(0).Tempo(120).Playing().LoopActive();
    InputEvents in;
    // The same event list is sent with every block, so parameter handling runs on each call.
    in.Add(testhost::ParamValueEvent(1, 0.7, 3));
    in.Add(testhost::ParamValueEvent(2, 1.0, 9));
    OutputEvents out;
    long allocations = 0;
    for (int block = 0; block < 40; ++block) {
      buffers.FillIn([&](uint32_t c, uint32_t i) { return 0.8 * std::sin(0.003 * (block * 512 + i) + c); });
      // Every third block is a full 512 frames; the rest vary from 101 to 138 frames.
      const uint32_t frames = block % 3 == 0 ? 512 : 100 + block;
      // Every fifth block carries no transport, so that path is measured too.
      ProcessCall call(frames, &buffers, block % 5 == 4 ? nullptr : transport.Ptr(), &in, &out);
      {
        // The guard lives only around Process, so filling the buffers and building the call are
        // not counted.
        testhost::AllocationGuard counter;
        EXPECT_NE(inst.plugin->Process(call.Get()), CLAP_PROCESS_ERROR);
        allocations += counter.Count();
      }
      // The transport advances even for blocks sent without it, so timeline positions stay
      // continuous.
      transport.Advance(frames, 48000.0);
    }
    EXPECT_EQ(allocations, 0) << tc.channels << " channels, "
                              << (tc.size == SampleSize::k64 ? "64" : "32") << "-bit, in place " << tc.inPlace;
  }
}

}  // namespace
