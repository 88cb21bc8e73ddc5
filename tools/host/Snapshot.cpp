// The editor's picture drawn off-screen for render --snapshot, and play's window.
//
// Play embeds the module's own editor through clap.gui in a top-level X11 window of the tool, runs the
// plug-in's host timers and X descriptor on the main thread, and processes on an audio thread that
// plays the file in a loop (the transport jumps back to 0 at its end), paced by the ALSA device or by
// the clock when there is none.
//
// The snapshot runs a second Plimvex instance in-process beside the loaded module, built from the same
// sources, fed the very same process calls, and lays out the editor on an off-screen graphics context
// with the editor's own layout function. Its view pulls the capture about 18 times per second of audio,
// as the editor's frame timer would, so loops are detected and the picture fills exactly as in a host.
#include "Snapshot.h"

#include "AudioFile.h"
#include "ModsJson.h"

#include "clap/IClapPlugin.h"
#include "clap/InstanceInfo.h"
#include "editor/KelvorControl.h"
#include "editor/KelvorLayout.h"
#include "graphics/IGContext.h"
#include "plugin/Kelvor.h"
#include "plugin/KelvorConfig.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status // Xlib's macro; the tool's own Status is meant below
#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <map>
#include <poll.h>
#include <thread>

namespace plimvexhost {

using namespace dovemarch;

namespace {
const char* const kFeatures[] = {"audio-effect", nullptr};
const clap_plugin_descriptor_t kDescriptor = {CLAP_VERSION, "com.brenk.plimvex", "Plimvex", "Brenk", "", "", "",
                                              "4.1.0", "", kFeatures};
} // namespace

struct EditorSnapshot::Impl
{
   testhost::TestHost host;
   Kelvor* kelvor = nullptr;
   const clap_plugin_t* record = nullptr;
   std::unique_ptr<IGContext> g;
   bool active = false;
   bool processing = false;
   int64_t framesSincePull = 0;
   int64_t pullEvery = 2450;

   ~Impl()
   {
      if (!record)
         return;
      if (processing)
         record->stop_processing(record);
      if (active)
         record->deactivate(record);
      // Not OnUIClose: that would remember this off-screen editor's scale as the user's.
      kelvor->SetEditorView(nullptr);
      kelvor->SetControlPanel(nullptr);
      g.reset();
      host.Detach(record);
      record->destroy(record);
   }
};

EditorSnapshot::EditorSnapshot() = default;
EditorSnapshot::~EditorSnapshot() = default;

Status EditorSnapshot::Begin(const std::vector<uint8_t>& state, int channels, int sampleRate, int maxFrames)
{
   mImpl = std::make_unique<Impl>();
   Impl& s = *mImpl;
   s.host.SetTrackChannels(channels);
   IClapPlugin* instance = MakeClapInstance(InstanceInfo{&kDescriptor, s.host.Host()});
   s.kelvor = static_cast<Kelvor*>(&instance->Plug());
   s.record = instance->clapPlugin();
   s.host.Attach(s.record);
   if (!s.record->init(s.record))
      return Status::Fail(kExitFailure, "--snapshot: the editor's plug-in did not start");
   if (auto* configs = static_cast<const clap_plugin_audio_ports_config_t*>(
          s.record->get_extension(s.record, CLAP_EXT_AUDIO_PORTS_CONFIG)))
      configs->select(s.record, channels == 1 ? 0 : 1);
   if (!state.empty())
   {
      auto* st = static_cast<const clap_plugin_state_t*>(s.record->get_extension(s.record, CLAP_EXT_STATE));
      testhost::MemoryIStream in(state);
      if (!st || !st->load(s.record, in.Stream()))
         return Status::Fail(kExitStateRefused, "--snapshot: the editor's plug-in refused the state");
   }
   s.g = std::make_unique<IGContext>(*s.kelvor, kKelvorEditorWidth, kKelvorEditorHeight, kKelvorEditorFPS, 1.f);
   s.g->SetBundleID(kKelvorBundleID);
   LayoutKelvorEditor(*s.g, *s.kelvor);
   if (!s.kelvor->GetEditorView())
      return Status::Fail(kExitFailure, "--snapshot: the editor's layout made no view");
   // As an opening editor does: the controls show the state's parameter values ("bright" on its knob).
   s.kelvor->ShowParameterValues(*s.g);
   s.active = s.record->activate(s.record, sampleRate, 1, uint32_t(maxFrames));
   s.processing = s.active && s.record->start_processing(s.record);
   if (!s.processing)
      return Status::Fail(kExitFailure, "--snapshot: the editor's plug-in did not activate");
   s.pullEvery = std::max(1, sampleRate / kKelvorEditorFPS);
   return Status::Ok();
}

void EditorSnapshot::AfterBlock(const RenderBlock& block, const clap_process_t& process)
{
   Impl& s = *mImpl;
   s.record->process(s.record, &process);
   s.framesSincePull += block.frames;
   // The ring holds 16384 samples; pulling at the editor's frame rate keeps well inside it.
   if (s.framesSincePull >= s.pullEvery)
   {
      s.kelvor->GetEditorView()->CollectAudio();
      s.framesSincePull = 0;
   }
}

Status EditorSnapshot::Finish(PendingFile& png)
{
   Impl& s = *mImpl;
   // Queued parameter changes reach the editor as the framework's timer would deliver them.
   s.host.RunTimers();
   s.host.RunMainThreadCallback();
   s.kelvor->ShowParameterValues(*s.g);
   s.g->SetAllControlsDirty();
   s.g->RunFrame();
   if (!s.g->WritePNG(png.TempPath().c_str()))
      return Status::Fail(kExitWrite, "cannot write " + png.Path());
   return Status::Ok();
}

// ---------------------------------------------------------------------------------------------- play

namespace {

// Ctrl-C or a terminate request ends play as closing its window does.
std::atomic<bool> gStopRequested{false};
extern "C" void OnStopSignal(int) { gStopRequested.store(true); }

// The tool's own top-level window, which the plug-in's editor is embedded into.
struct PlayWindow
{
   Display* display = nullptr;
   Window window = 0;
   Atom deleteAtom = 0;
   ~PlayWindow()
   {
      if (display)
      {
         if (window)
            XDestroyWindow(display, window);
         XCloseDisplay(display);
      }
   }
};

// alsa-lib's own messages would repeat what play says about a missing device.
extern "C" void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Real-time pacing: the default ALSA device when one opens, else the clock.
class AudioOut
{
public:
   ~AudioOut()
   {
      if (mPcm)
      {
         snd_pcm_drain(mPcm);
         snd_pcm_close(mPcm);
      }
   }
   void Open(int channels, int rate)
   {
      mRate = rate;
      mStart = std::chrono::steady_clock::now();
      snd_lib_error_set_handler(QuietAlsa);
      if (snd_pcm_open(&mPcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0)
      {
         mPcm = nullptr;
         return;
      }
      if (snd_pcm_set_params(mPcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(channels),
                             unsigned(rate), 1, 100000) < 0)
      {
         snd_pcm_close(mPcm);
         mPcm = nullptr;
      }
      mStart = std::chrono::steady_clock::now();
   }
   bool HasDevice() const { return mPcm != nullptr; }
   void Write(const std::vector<float>& interleaved, int frames)
   {
      if (mPcm)
      {
         snd_pcm_sframes_t r = snd_pcm_writei(mPcm, interleaved.data(), snd_pcm_uframes_t(frames));
         if (r < 0)
            snd_pcm_recover(mPcm, int(r), 1);
         return;
      }
      mFrames += frames;
      std::this_thread::sleep_until(mStart + std::chrono::duration<double>(double(mFrames) / mRate));
   }

private:
   snd_pcm_t* mPcm = nullptr;
   int mRate = 44100;
   int64_t mFrames = 0;
   std::chrono::steady_clock::time_point mStart;
};

} // namespace

Status RunPlay(const std::string& modulePath, const std::string& inPath, const std::string& statePath, double tempo)
{
   const char* displayName = std::getenv("DISPLAY");
   if (!displayName || !*displayName)
      return Status::Fail(kExitNoDisplay, "play needs an X display (DISPLAY is not set)");
   AudioData input;
   if (inPath.empty())
   {
      input.sampleRate = 44100;
      input.channels = 2;
      input.samples.assign(size_t(44100 * 4 * 2), 0.0); // 4 s of silence
   }
   else if (Status s = ReadAudio(inPath, input); !s)
      return s;

   HostSession session;
   if (Status s = session.Open(modulePath, input.channels); !s)
      return s;
   if (!statePath.empty())
   {
      std::vector<uint8_t> bytes, state;
      if (Status s = ReadBinaryFile(statePath, bytes, "the state"); !s)
         return s;
      if (LooksLikeJson(bytes))
      {
         if (Status s = JsonToState(std::string(bytes.begin(), bytes.end()), state, statePath); !s)
            return s;
      }
      else
         state = bytes;
      if (Status s = session.LoadState(state, statePath); !s)
         return s;
   }

   PlayWindow win;
   win.display = XOpenDisplay(displayName);
   if (!win.display)
      return Status::Fail(kExitNoDisplay, std::string("play cannot open the X display ") + displayName);
   testhost::PluginInstance& plug = session.Plugin();
   auto* gui = plug.Extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
   if (!gui || !gui->is_api_supported(plug.Plugin(), CLAP_WINDOW_API_X11, false))
      return Status::Fail(kExitFailure, "the plug-in offers no X11 editor");
   if (!gui->create(plug.Plugin(), CLAP_WINDOW_API_X11, false))
      return Status::Fail(kExitFailure, "the plug-in could not create its editor");
   uint32_t w = 640, h = 540;
   gui->get_size(plug.Plugin(), &w, &h);
   win.window = XCreateSimpleWindow(win.display, DefaultRootWindow(win.display), 0, 0, w, h, 0, 0, 0);
   XStoreName(win.display, win.window, ("Plimvex - " + (inPath.empty() ? std::string("silence") : inPath)).c_str());
   win.deleteAtom = XInternAtom(win.display, "WM_DELETE_WINDOW", False);
   XSetWMProtocols(win.display, win.window, &win.deleteAtom, 1);
   XSelectInput(win.display, win.window, StructureNotifyMask);
   XMapWindow(win.display, win.window);
   XSync(win.display, False);
   clap_window_t parent{};
   parent.api = CLAP_WINDOW_API_X11;
   parent.x11 = win.window;
   if (!gui->set_parent(plug.Plugin(), &parent) || !gui->show(plug.Plugin()))
   {
      gui->destroy(plug.Plugin());
      return Status::Fail(kExitFailure, "the plug-in could not show its editor in the window");
   }

   // Audio thread: the file in a loop, with a transport whose position jumps back at the end.
   constexpr int kBlock = 512;
   if (!plug.Activate(input.sampleRate, 1, kBlock))
   {
      gui->destroy(plug.Plugin());
      return Status::Fail(kExitFailure, "the plug-in refused to activate");
   }
   std::atomic<bool> stop{false};
   std::atomic<bool> refused{false};
   AudioOut out;
   out.Open(input.channels, input.sampleRate);
   std::printf("playing %s in a loop%s; close the window to stop\n", inPath.empty() ? "silence" : inPath.c_str(),
               out.HasDevice() ? "" : " (no audio device: silent, at real-time pace)");
   std::thread audio([&] {
      session.Host().SetAudioThread(std::this_thread::get_id());
      // Processing starts and stops on the audio thread, as CLAP has it.
      if (!plug.StartProcessing())
      {
         refused.store(true);
         return;
      }
      const int channels = input.channels;
      const int64_t frames = input.Frames();
      testhost::AudioBuffers buffers{uint32_t(channels), uint32_t(channels), kBlock, testhost::SampleSize::k32};
      testhost::InputEvents noEvents;
      testhost::OutputEvents outEvents;
      testhost::TransportBuilder transport;
      const double rate = input.sampleRate;
      transport.Tempo(tempo).TimeSignature(4, 4).Playing().LoopActive(true)
         .LoopSeconds(0, double(frames) / rate).LoopBeats(0, double(frames) / rate * tempo / 60.0);
      std::vector<float> interleaved(size_t(kBlock) * size_t(channels));
      int64_t pos = 0, steady = 0;
      while (!stop.load())
      {
         const int n = int(std::min<int64_t>(kBlock, frames - pos));
         const double seconds = double(pos) / rate;
         transport.Seconds(seconds).Beats(seconds * tempo / 60.0);
         for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
               buffers.In32(uint32_t(c))[i] = float(input.samples[size_t(pos + i) * size_t(channels) + size_t(c)]);
         testhost::ProcessCall call(uint32_t(n), &buffers, transport.Ptr(), &noEvents, &outEvents, steady);
         plug.Process(call.Get());
         outEvents.Clear();
         for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
               interleaved[size_t(i) * size_t(channels) + size_t(c)] = buffers.Out32(uint32_t(c))[i];
         out.Write(interleaved, n);
         steady += n;
         pos += n;
         if (pos >= frames)
            pos = 0;
      }
      plug.StopProcessing();
   });

   // Main thread: the host's idle loop: X events of our window, the plug-in's timers and descriptors.
   std::signal(SIGINT, OnStopSignal);
   std::signal(SIGTERM, OnStopSignal);
   bool open = true;
   const int xfd = ConnectionNumber(win.display);
   auto* timers = plug.Extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
   std::map<clap_id, std::chrono::steady_clock::time_point> due;
   while (open && !gStopRequested.load() && !refused.load())
   {
      pollfd p{xfd, POLLIN, 0};
      poll(&p, 1, 10);
      while (XPending(win.display))
      {
         XEvent e;
         XNextEvent(win.display, &e);
         if (e.type == ClientMessage && Atom(e.xclient.data.l[0]) == win.deleteAtom)
            open = false;
         else if (e.type == ConfigureNotify)
            gui->set_size(plug.Plugin(), uint32_t(e.xconfigure.width), uint32_t(e.xconfigure.height));
         else if (e.type == DestroyNotify)
            open = false;
      }
      // Each host timer at its own period, as a host's run loop keeps them.
      const auto now = std::chrono::steady_clock::now();
      for (const auto& [id, period] : session.Host().Timers())
      {
         auto it = due.find(id);
         if (it == due.end())
            it = due.emplace(id, now).first;
         if (timers && now >= it->second)
         {
            it->second = now + std::chrono::milliseconds(std::max<uint32_t>(period, 1));
            timers->on_timer(plug.Plugin(), id);
         }
      }
      session.Host().RunFds();
      session.Host().RunMainThreadCallback();
   }
   stop.store(true);
   audio.join();
   gui->destroy(plug.Plugin());
   plug.Deactivate();
   if (refused.load())
      return Status::Fail(kExitFailure, "the plug-in refused to start processing");
   return Status::Ok();
}

} // namespace plimvexhost
