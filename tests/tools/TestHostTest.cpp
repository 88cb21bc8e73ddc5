// The test host's own behaviour: what a plug-in sees when it calls into it, and the helpers' odd-host
// switches. The module-facing half is exercised by the clap tests.
#include "AllocationGuard.h"
#include "ProcessHelpers.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <thread>

using namespace testhost;

namespace {
// Asks through the host's own clap_host_t, as a plug-in would, and casts the reply; an id the host
// declines gives nullptr, and each query is recorded.
template <class T>
const T* HostExt(const TestHost& h, const char* id)
{
   return static_cast<const T*>(h.Host()->get_extension(h.Host(), id));
}
} // namespace

TEST(TestHost, ExtensionsCanBeSwitchedOffAndQueriesAreRecorded)
{
   HostFeatures f;
   f.trackInfo = false;
   f.log = false;
   TestHost host(f);
   EXPECT_EQ(HostExt<clap_host_log_t>(host, CLAP_EXT_LOG), nullptr);
   EXPECT_EQ(HostExt<clap_host_track_info_t>(host, CLAP_EXT_TRACK_INFO), nullptr);
   // With trackInfo off, the draft id is still expected to answer; only CLAP_EXT_TRACK_INFO is
   // refused.
   EXPECT_NE(HostExt<clap_host_track_info_t>(host, CLAP_EXT_TRACK_INFO_COMPAT), nullptr);
   EXPECT_NE(HostExt<clap_host_params_t>(host, CLAP_EXT_PARAMS), nullptr);
   EXPECT_EQ(HostExt<void>(host, "clap.undo/4"), nullptr);
   // Every queried id is kept in call order, including refused and unknown ones such as
   // clap.undo/4.
   EXPECT_EQ(host.QueriedExtensions(),
             (std::vector<std::string>{"clap.log", "clap.track-info/1", "clap.track-info.draft/1", "clap.params",
                                       "clap.undo/4"}));
}

TEST(TestHost, RecordsCallsWithArguments)
{
   TestHost host;
   const clap_host_t* h = host.Host();
   HostExt<clap_host_log_t>(host, CLAP_EXT_LOG)->log(h, CLAP_LOG_HOST_MISBEHAVING, "oops");
   HostExt<clap_host_params_t>(host, CLAP_EXT_PARAMS)->rescan(h, CLAP_PARAM_RESCAN_VALUES);
   HostExt<clap_host_gui_t>(host, CLAP_EXT_GUI)->request_resize(h, 800, 600);
   // request_callback sits on clap_host_t itself rather than on an extension; it sets the flag and
   // is recorded like the extension calls.
   h->request_callback(h);
   EXPECT_TRUE(host.CallbackRequested());
   ASSERT_EQ(host.Calls("log").size(), 1u);
   EXPECT_EQ(host.Calls("log")[0].a, CLAP_LOG_HOST_MISBEHAVING);
   EXPECT_EQ(host.LogMessages(), std::vector<std::string>{"oops"});
   EXPECT_EQ(host.Calls("params.rescan")[0].a, CLAP_PARAM_RESCAN_VALUES);
   // Recorded calls keep their integer arguments after the host pointer in order, a then b, so b
   // holds the height.
   EXPECT_EQ(host.Calls("gui.request_resize")[0].b, 600);
   EXPECT_EQ(host.Count("request_callback"), 1);
}

TEST(TestHost, ThreadCheckFollowsTheCreatingThreadUnlessOverridden)
{
   TestHost host;
   auto* tc = HostExt<clap_host_thread_check_t>(host, CLAP_EXT_THREAD_CHECK);
   // The thread that constructed the host counts as main; a joined second thread does not.
   EXPECT_TRUE(tc->is_main_thread(host.Host()));
   bool otherIsMain = true;
   std::thread([&] { otherIsMain = tc->is_main_thread(host.Host()); }).join();
   EXPECT_FALSE(otherIsMain);
   host.ForceIsMainThread(false);
   EXPECT_FALSE(tc->is_main_thread(host.Host()));
}

TEST(TestHost, TrackInfoAndTimerRegistry)
{
   TestHost host;
   const clap_host_t* h = host.Host();
   clap_track_info_t info{};
   auto* ti = HostExt<clap_host_track_info_t>(host, CLAP_EXT_TRACK_INFO);
   // One channel reports the mono port type; nullopt makes get return false.
   host.SetTrackChannels(1);
   ASSERT_TRUE(ti->get(h, &info));
   EXPECT_EQ(info.audio_channel_count, 1);
   EXPECT_STREQ(info.audio_port_type, "mono");
   host.SetTrackChannels(std::nullopt);
   EXPECT_FALSE(ti->get(h, &info));

   auto* timers = HostExt<clap_host_timer_support_t>(host, CLAP_EXT_TIMER_SUPPORT);
   clap_id a = CLAP_INVALID_ID, b = CLAP_INVALID_ID;
   ASSERT_TRUE(timers->register_timer(h, 20, &a));
   ASSERT_TRUE(timers->register_timer(h, 55, &b));
   EXPECT_NE(a, b);
   EXPECT_TRUE(timers->unregister_timer(h, a));
   // A second unregister of the same id fails; Timers() maps each remaining id to its period, here
   // only b at 55 ms.
   EXPECT_FALSE(timers->unregister_timer(h, a));
   EXPECT_EQ(host.Timers(), (std::map<clap_id, uint32_t>{{b, 55}}));
}

TEST(ProcessHelpers, InPlaceBuffersShareChannelsInBothWidths)
{
   for (SampleSize size : {SampleSize::k32, SampleSize::k64})
   {
      // One input and two output channels of 16 frames; the last argument true makes channel 0
      // shared, so the input write reads back from Out, while output 1 has no input partner and
      // stays zero.
      AudioBuffers buffers(1, 2, 16, size, true);
      buffers.SetIn(0, 3, 0.5);
      EXPECT_EQ(buffers.Out(0, 3), 0.5);
      EXPECT_EQ(buffers.Out(1, 3), 0.0);
      const bool is64 = size == SampleSize::k64;
      EXPECT_EQ(buffers.Inputs()->data64 != nullptr, is64);
      EXPECT_EQ(buffers.Outputs()->data32 != nullptr, !is64);
      EXPECT_EQ(buffers.Outputs()->channel_count, 2u);
   }
   // No input channels give no input buffer at all, not an empty one.
   AudioBuffers none(0, 2, 8);
   EXPECT_EQ(none.Inputs(), nullptr);
   EXPECT_EQ(none.InputCount(), 0u);
}

TEST(ProcessHelpers, TransportCarriesFixedPointTimelinesAndFlags)
{
   TransportBuilder t;
   t.Seconds(1.5).Beats(3).Tempo(120).TimeSignature(3, 4).LoopBeats(2, 6).LoopActive().Playing();
   const clap_event_transport_t& e = t.Get();
   EXPECT_EQ(e.header.size, sizeof(clap_event_transport_t));
   // 1.5 s in fixed point is 3 * (CLAP_SECTIME_FACTOR / 2); each setter in the chain also raised
   // its flag.
   EXPECT_EQ(e.song_pos_seconds, 3 * (CLAP_SECTIME_FACTOR / 2));
   EXPECT_EQ(e.loop_end_beats, 6 * CLAP_BEATTIME_FACTOR);
   EXPECT_EQ(e.flags, uint32_t(CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                               CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_TIME_SIGNATURE |
                               CLAP_TRANSPORT_IS_LOOP_ACTIVE | CLAP_TRANSPORT_IS_PLAYING));
   // 48000 frames at 48000 Hz is 1 s, which is two beats at 120 bpm: 1.5 s becomes 2.5 s and beat
   // 3 becomes beat 5.
   t.Advance(48000, 48000).Playing(false);
   EXPECT_EQ(t.Get().song_pos_seconds, 5 * (CLAP_SECTIME_FACTOR / 2));
   EXPECT_EQ(t.Get().song_pos_beats, 5 * CLAP_BEATTIME_FACTOR);
   EXPECT_FALSE(t.Get().flags & CLAP_TRANSPORT_IS_PLAYING);
}

TEST(ProcessHelpers, EventListsKeepEventsAndRecordPushes)
{
   InputEvents in(std::vector{ParamValueEvent(2, 0.25, 7)});
   // The null entry is counted by size(); get() returns nullptr for it and for index 2, past the
   // end.
   in.AddNull();
   const clap_input_events_t* list = in.List();
   ASSERT_EQ(list->size(list), 2u);
   auto* pv = reinterpret_cast<const clap_event_param_value_t*>(list->get(list, 0));
   EXPECT_EQ(pv->header.size, 56u);
   EXPECT_EQ(pv->header.time, 7u);
   EXPECT_EQ(pv->value, 0.25);
   EXPECT_EQ(list->get(list, 1), nullptr);
   EXPECT_EQ(list->get(list, 2), nullptr);

   OutputEvents out;
   const auto g = ParamGestureEvent(1, true);
   EXPECT_TRUE(out.List()->try_push(out.List(), &g.header));
   // A refused push is counted in rejected and not stored, so Size stays 1.
   out.accept = false;
   EXPECT_FALSE(out.List()->try_push(out.List(), &g.header));
   ASSERT_EQ(out.Size(), 1u);
   EXPECT_EQ(out.As<clap_event_param_gesture_t>(0)->param_id, 1u);
   EXPECT_EQ(out.rejected, 1);
}

TEST(ProcessHelpers, StreamsLimitFailAndStop)
{
   const std::vector<uint8_t> bytes{1, 2, 3, 4, 5};
   MemoryOStream os;
   // Each write stores at most 2 bytes: 5 requested give 2, the next 3 give 2.
   os.bytesPerCall = 2;
   const clap_ostream_t* o = os.Stream();
   EXPECT_EQ(o->write(o, bytes.data(), 5), 2);
   EXPECT_EQ(o->write(o, bytes.data() + 2, 3), 2);
   // Counting calls from zero, the third write (call 2) returns 0 and the fourth returns -1;
   // neither stores a byte.
   os.zeroAtCall = 2;
   EXPECT_EQ(o->write(o, bytes.data() + 4, 1), 0);
   os.failAtCall = 3;
   EXPECT_EQ(o->write(o, bytes.data() + 4, 1), -1);
   EXPECT_EQ(os.data, (std::vector<uint8_t>{1, 2, 3, 4}));

   MemoryIStream is(bytes);
   // Reads return 3, then the 2 left (5 lands in buf[4]), then 0 at the end of the data.
   is.bytesPerCall = 3;
   const clap_istream_t* i = is.Stream();
   uint8_t buf[8]{};
   EXPECT_EQ(i->read(i, buf, 8), 3);
   EXPECT_EQ(i->read(i, buf + 3, 8), 2);
   EXPECT_EQ(i->read(i, buf, 8), 0);
   EXPECT_EQ(buf[4], 5);
   is.failAtCall = 0;
   EXPECT_EQ(i->read(i, buf, 8), -1);

   MemoryIStream early(bytes);
   // The first read still delivers its 2 bytes; the second returns 0 although 3 remain.
   early.zeroAtCall = 1;
   EXPECT_EQ(early.Stream()->read(early.Stream(), buf, 2), 2);
   EXPECT_EQ(early.Stream()->read(early.Stream(), buf, 2), 0);
}

TEST(AllocationGuard, CountsOnlyThisThreadWhileAlive)
{
   // The handshake makes the other thread allocate while outer is alive, so outer would see that
   // allocation if it counted other threads.
   std::atomic<int> step{0};
   std::thread other([&] {
      while (step.load() != 1)
         std::this_thread::yield();
      auto q = std::make_unique<double>(1.0);
      step = 2;
   });
   std::vector<int> reserved;
   // Reserved before any guard exists, so the later push_back allocates nothing.
   reserved.reserve(4);
   {
      AllocationGuard outer;
      {
         AllocationGuard inner;
         auto p = std::make_unique<int>(3);
         std::vector<int> v(100);
         // The int and the vector's storage; the enclosing guard counts these as well.
         EXPECT_EQ(inner.Count(), 2);
      }
      step = 1;
      while (step.load() != 2)
         std::this_thread::yield();
      reserved.push_back(1); // within capacity
      EXPECT_EQ(outer.Count(), 2);
   }
   other.join();
}
