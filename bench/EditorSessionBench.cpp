// A whole editor session as a host runs it, to find what stalls the host's GUI loop: the built module
// loaded through the test host, the editor embedded in a window of a private Xvfb, an audio thread
// playing a 4-second stereo loop at 48 kHz in 512-frame blocks at real-time pace (the host transport
// jumps back every pass), scripted pointer input through XTest (mods added, colour map, knob drag,
// wheel zooms, a locator-box drag, a double click, host automation of "bright" and "colormap", a
// state load with many mods), and long stretches of plain playback.
//
// Every host timer and descriptor callback is timed (thread CPU and wall); the report gives their
// mean, 99th percentile and maximum, the longest callbacks with what the script was doing, and the
// bytes the editor's X connection wrote to the server (counted at the socket, below), per second and
// per drawn frame, also for the last, input-free stretch. No figure is asserted: --smoke runs a
// few seconds to show that the whole path works (CI runs it).
//
//   EditorSessionBench [--seconds N] [--scale S]... [--plugin PATH] [--smoke]
//
// --plugin loads another build of the module (an older one, for figures before a change).
//
// PLIMVEX_X11_NO_SHM=1 in the environment makes the editor present without shared memory, as it
// must on a remote display.
#include "ProcessHelpers.h"
#include "TestHost.h"
#include "XvfbServer.h"

#include "framework/IByteChunk.h"
#include "plugin/ModPoints.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace testhost;
using plimvex::testhost::XvfbServer;

// ---- bytes written to the X server -------------------------------------------------------------
// Xlib hands its requests to libxcb, which writes them to the socket with writev (sendmsg when it
// passes descriptors). This program defines those functions, so the module's calls land here first;
// the bytes written to the editor's own connection (the descriptor it asks the host to watch) are
// counted and the call goes on to the C library.
namespace {
std::atomic<int> gCountedFd{-1};
std::atomic<uint64_t> gXBytes{0};

template <class F>
F Next(const char* name)
{
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void Count(int fd, ssize_t n)
{
  if (n > 0 && fd == gCountedFd.load(std::memory_order_relaxed))
    gXBytes.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
}
} // namespace

extern "C" {
__attribute__((visibility("default"))) ssize_t writev(int fd, const struct iovec* iov, int n)
{
  static auto real = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  const ssize_t r = real(fd, iov, n);
  Count(fd, r);
  return r;
}
__attribute__((visibility("default"))) ssize_t sendmsg(int fd, const struct msghdr* msg, int flags)
{
  static auto real = Next<ssize_t (*)(int, const struct msghdr*, int)>("sendmsg");
  const ssize_t r = real(fd, msg, flags);
  Count(fd, r);
  return r;
}
__attribute__((visibility("default"))) ssize_t write(int fd, const void* buf, size_t n)
{
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  const ssize_t r = real(fd, buf, n);
  Count(fd, r);
  return r;
}
}

namespace {

constexpr char kId[] = "com.brenk.plimvex";
constexpr clap_id kBright = 1;
constexpr clap_id kColorMap = 2;
constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 512;
constexpr int kLoopFrames = 4 * 48000; // 375 blocks exactly
constexpr double kTempo = 120.0;
// A state load brings many mods (the list copies must stay linear), a second one a usual number.
constexpr int kManyMods = 400;
constexpr int kFewMods = 24;

using Clock = std::chrono::steady_clock;

double ThreadCpuNs()
{
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

struct Callback
{
  double at = 0;    // session seconds
  double cpuMs = 0;
  double wallMs = 0;
  char kind = 't';  // 'f' frame timer, 't' other timer, 'd' descriptor, 'm' main-thread callback, 'l' state load
  std::string during;
};

// The signal: drum-like bursts over a quiet bed, different in each beat, so every column of the
// picture has its own statistics.
float Signal(int channel, int frame)
{
  const int beat = frame / 24000;
  const int inBeat = frame % 24000;
  const double env = std::exp(-inBeat / (2400.0 + 900.0 * (beat % 3)));
  const double tone = std::sin(2.0 * M_PI * (60.0 + 25.0 * beat) * frame / kRate);
  const uint32_t h = static_cast<uint32_t>(frame) * 2654435761u + static_cast<uint32_t>(channel) * 40503u;
  const double noise = (static_cast<double>(h >> 8) / 16777216.0 - 0.5) * 0.08;
  return static_cast<float>(0.85 * env * tone + noise);
}

std::vector<uint8_t> StateWithMods(int32_t count)
{
  dovemarch::IByteChunk chunk;
  const int32_t tag = 1001;
  const double bright = 1.3;
  const double colorMap = 2.0;
  chunk.Append(&tag);
  chunk.Append(&bright);
  chunk.Append(&colorMap);
  chunk.Append(&count);
  const int span = kLoopFrames / count;
  for (int i = 0; i < count; ++i)
  {
    dovemarch::ModPoints m;
    m.selected = 0;
    m.start.pos = i * span;
    m.control.pos = i * span + span / 3;
    m.end.pos = i * span + span - 8;
    m.start.gain = 0.3 + 0.1 * (i % 5);
    m.control.gain = 0.2;
    m.end.gain = 0.5;
    const auto bytes = m.ToBytes();
    chunk.AppendBytes(bytes.data(), static_cast<int>(bytes.size()));
  }
  return std::vector<uint8_t>(chunk.Bytes(), chunk.Bytes() + chunk.ByteCount());
}

struct Figures
{
  double meanCpu = 0, p99Cpu = 0, maxCpu = 0, meanWall = 0, p99Wall = 0, maxWall = 0;
  size_t n = 0;
};

Figures Summarise(std::vector<double> cpu, std::vector<double> wall)
{
  Figures f;
  f.n = cpu.size();
  if (cpu.empty())
    return f;
  auto stats = [](std::vector<double>& v, double& mean, double& p99, double& mx) {
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v)
      sum += x;
    mean = sum / static_cast<double>(v.size());
    p99 = v[std::min(v.size() - 1, static_cast<size_t>(std::ceil(0.99 * static_cast<double>(v.size()))) - 1)];
    mx = v.back();
  };
  stats(cpu, f.meanCpu, f.p99Cpu, f.maxCpu);
  stats(wall, f.meanWall, f.p99Wall, f.maxWall);
  return f;
}

class Session
{
public:
  Session(XvfbServer& x, const std::string& module, double seconds, double scale)
      : mX(x), mModulePath(module), mSeconds(seconds), mScale(scale)
  {
  }

  bool Run()
  {
    if (!mModule.Load(mModulePath.c_str()) || !mModule.Init())
    {
      std::fprintf(stderr, "cannot load %s: %s\n", mModulePath.c_str(), mModule.Error().c_str());
      return false;
    }
    mParent = mX.CreateParent(static_cast<int>(640 * mScale) + 20, static_cast<int>(540 * mScale) + 20);
    mHost = std::make_unique<TestHost>();
    mPlug = std::make_unique<PluginInstance>(mModule.Factory(), *mHost, kId);
    if (!mPlug->Valid() || !mPlug->Init())
      return false;
    mHost->Attach(mPlug->Plugin());
    const clap_plugin_t* p = mPlug->Plugin();
    mGui = mPlug->Extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    mTimer = mPlug->Extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
    mFd = mPlug->Extension<clap_plugin_posix_fd_support_t>(CLAP_EXT_POSIX_FD_SUPPORT);
    mState = mPlug->Extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    if (!mGui || !mTimer || !mFd || !mState || !mPlug->Activate(kRate, kBlock, kBlock))
      return false;

    const double openStart = ThreadCpuNs();
    if (!mGui->create(p, CLAP_WINDOW_API_X11, false))
      return false;
    mGui->set_scale(p, mScale);
    clap_window_t w{CLAP_WINDOW_API_X11, {}};
    w.x11 = mParent;
    if (!mGui->set_parent(p, &w))
      return false;
    mOpenCpuMs = (ThreadCpuNs() - openStart) / 1e6;
    // The X connection is the socket among the descriptors the editor asks the host to watch.
    for (const auto& [fd, flags] : mHost->Fds())
    {
      struct stat st{};
      if (fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode))
        gCountedFd = fd;
    }
    if (gCountedFd < 0)
      return false;

    mStart = Clock::now();
    std::thread audio([this] { Audio(); });
    Script();
    MainLoop();
    mStop = true;
    audio.join();
    gCountedFd = -1;

    mGui->destroy(p);
    mPlug->Deactivate();
    mPlug.reset();
    mHost.reset();
    mX.DestroyWindow(mParent);
    return true;
  }

  void Report(const char* title) const
  {
    std::vector<double> cpu, wall;
    std::vector<const Callback*> byCpu;
    int frames = 0;
    for (const Callback& c : mCallbacks)
    {
      if (c.kind == 'l')
        continue;
      cpu.push_back(c.cpuMs);
      wall.push_back(c.wallMs);
      byCpu.push_back(&c);
      frames += c.kind == 'f';
    }
    const Figures f = Summarise(cpu, wall);
    std::printf("\n== %s: %.0f s, %zu callbacks (%d frame ticks); editor opened in %.1f ms CPU\n", title, mSeconds, f.n,
                frames, mOpenCpuMs);
    std::printf("   callback CPU  ms: mean %6.3f   p99 %6.3f   max %7.3f\n", f.meanCpu, f.p99Cpu, f.maxCpu);
    std::printf("   callback wall ms: mean %6.3f   p99 %6.3f   max %7.3f\n", f.meanWall, f.p99Wall, f.maxWall);
    for (const Callback& c : mCallbacks)
      if (c.kind == 'l')
        std::printf("   %s (host call): %.3f ms CPU, %.3f ms wall\n", c.during.c_str(), c.cpuMs, c.wallMs);
    const double bytes = static_cast<double>(mBytesTotal);
    std::printf("   X bytes written: %.0f KB/s, %.1f KB per frame tick\n", bytes / mSeconds / 1024.0,
                frames ? bytes / frames / 1024.0 : 0.0);
    std::printf("   playback only (last %.0f s, no input): %.0f KB/s, %.1f KB per frame tick\n", mQuietSeconds,
                static_cast<double>(mBytesQuiet) / mQuietSeconds / 1024.0,
                mQuietFrames ? static_cast<double>(mBytesQuiet) / mQuietFrames / 1024.0 : 0.0);
    // Per stretch of the script, in order.
    std::printf("   by stretch (callbacks, mean CPU ms, max CPU ms, max wall ms):\n");
    std::vector<std::string> order;
    for (const Callback* c : byCpu)
      if (order.empty() || order.back() != c->during)
        order.push_back(c->during);
    order.erase(std::unique(order.begin(), order.end()), order.end());
    std::vector<std::string> seen;
    for (const std::string& what : order)
    {
      if (std::find(seen.begin(), seen.end(), what) != seen.end())
        continue;
      seen.push_back(what);
      int n = 0;
      double sum = 0, mx = 0, mxw = 0;
      for (const Callback* c : byCpu)
        if (c->during == what)
        {
          ++n;
          sum += c->cpuMs;
          mx = std::max(mx, c->cpuMs);
          mxw = std::max(mxw, c->wallMs);
        }
      std::printf("     %5d %7.3f %7.3f %8.3f  %s\n", n, sum / n, mx, mxw, what.c_str());
    }
    std::sort(byCpu.begin(), byCpu.end(), [](auto* a, auto* b) { return a->cpuMs > b->cpuMs; });
    std::printf("   longest callbacks (CPU ms, wall ms, at s, kind, during):\n");
    for (size_t i = 0; i < std::min<size_t>(6, byCpu.size()); ++i)
      std::printf("     %7.3f %7.3f %6.2f %c %s\n", byCpu[i]->cpuMs, byCpu[i]->wallMs, byCpu[i]->at, byCpu[i]->kind,
                  byCpu[i]->during.c_str());
  }

private:
  double Now() const { return std::chrono::duration<double>(Clock::now() - mStart).count(); }

  // ---- audio thread: real-time pace, transport looping over the first four seconds ----
  void Audio()
  {
    mHost->SetAudioThread(std::this_thread::get_id());
    AudioBuffers buffers(2, 2, kBlock, SampleSize::k32);
    mPlug->StartProcessing();
    int64_t block = 0;
    const auto t0 = Clock::now();
    while (!mStop)
    {
      const int pos = static_cast<int>((block * kBlock) % kLoopFrames);
      for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kBlock; ++i)
          buffers.In32(c)[i] = Signal(static_cast<int>(c), pos + static_cast<int>(i));
      TransportBuilder t;
      t.Tempo(kTempo).TimeSignature(4, 4).Playing().LoopSeconds(0.0, 4.0).LoopActive();
      t.Seconds(pos / kRate).Beats(pos / kRate * kTempo / 60.0);
      InputEvents in;
      const int automation = mAutomation.exchange(0);
      if (automation == 1)
        in.Add(ParamValueEvent(kBright, 2.2));
      else if (automation == 2)
        in.Add(ParamValueEvent(kColorMap, 1.0));
      OutputEvents out;
      ProcessCall call(kBlock, &buffers, t.Ptr(), &in, &out, block * kBlock);
      mPlug->Process(call.Get());
      ++block;
      std::this_thread::sleep_until(t0 + std::chrono::microseconds(block * kBlock * 1000000 / 48000));
    }
    mPlug->StopProcessing();
  }

  // ---- scripted input ----
  struct Step
  {
    double at;
    std::string what;
    std::function<void()> act;
  };

  void Move(double ux, double uy)
  {
    XTestFakeMotionEvent(mX.Display(), -1, static_cast<int>(ux * mScale), static_cast<int>(uy * mScale), CurrentTime);
    XFlush(mX.Display());
  }
  void Button(int b, bool down)
  {
    XTestFakeButtonEvent(mX.Display(), static_cast<unsigned>(b), down ? True : False, CurrentTime);
    XFlush(mX.Display());
  }
  void Click(double ux, double uy)
  {
    Move(ux, uy);
    Button(1, true);
    Button(1, false);
  }

  void Add(double at, std::string what, std::function<void()> act)
  {
    mSteps.push_back({at, std::move(what), std::move(act)});
  }

  // A drag as a press, `steps` moves spread over `seconds`, and a release.
  void Drag(double at, std::string what, double x0, double y0, double dx, double dy, int steps, double seconds)
  {
    Add(at, what + " (press)", [=, this] { Move(x0, y0); Button(1, true); });
    for (int i = 1; i <= steps; ++i)
      Add(at + seconds * i / steps, what, [=, this] { Move(x0 + dx * i / steps, y0 + dy * i / steps); });
    Add(at + seconds + 0.05, what + " (release)", [this] { Button(1, false); });
  }

  void Wheel(double at, std::string what, double ux, double uy, int button, int clicks)
  {
    Add(at, what, [=, this] {
      Move(ux, uy);
      for (int i = 0; i < clicks; ++i)
      {
        Button(button, true);
        Button(button, false);
      }
    });
  }

  // Input over the first part of the session (scaled to its length); the last third is playback only.
  void Script()
  {
    const double k = std::min(1.0, mSeconds / 24.0);
    mQuietSeconds = mSeconds - 16.0 * k;
    Add(0.5 * k, "hover over the main view", [this] { Move(300, 150); });
    Add(1.0 * k, "click adds a mod (above the centre)", [this] { Click(150, 110); });
    Add(1.6 * k, "click adds a mod (below the centre)", [this] { Click(420, 290); });
    Add(2.2 * k, "click on the colour map name", [this] { Click(387, 504); });
    Drag(2.8 * k, "bright knob drag", 198, 489, 0, -60, 12, 0.8 * k);
    Wheel(4.2 * k, "wheel zoom in over the main view", 300, 200, 4, 3);
    Wheel(4.8 * k, "wheel zoom out over the main view", 300, 200, 5, 2);
    Wheel(5.4 * k, "wheel zoom over the overview", 200, 395, 4, 2);
    Drag(6.0 * k, "locator box drag in the overview", 60, 395, 160, 0, 16, 1.2 * k);
    Add(7.8 * k, "double click on the overview (follow on)", [this] {
      Click(300, 395);
      Click(300, 395);
    });
    Add(9.0 * k, "host automates bright", [this] { mAutomation = 1; });
    Add(9.6 * k, "host automates colormap", [this] { mAutomation = 2; });
    Add(10.5 * k, "state load (" + std::to_string(kManyMods) + " mods)", [this] { mLoadState = kManyMods; });
    Add(11.3 * k, "state load (" + std::to_string(kFewMods) + " mods)", [this] { mLoadState = kFewMods; });
    Drag(12.0 * k, "time ruler drag", 300, 30, -120, 0, 10, 0.8 * k);
    Add(13.5 * k, "double click on the overview (follow on)", [this] {
      Click(250, 395);
      Click(250, 395);
    });
    Add(14.5 * k, "pointer leaves for the host's window", [this] { Move(630, 530); });
    Add(16.0 * k, "playback only", [] {});
    std::sort(mSteps.begin(), mSteps.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
  }

  // ---- the host's GUI loop ----
  template <class F>
  void Timed(char kind, F&& call)
  {
    const auto w0 = Clock::now();
    const double c0 = ThreadCpuNs();
    call();
    const double c1 = ThreadCpuNs();
    const auto w1 = Clock::now();
    mCallbacks.push_back({Now(), (c1 - c0) / 1e6, std::chrono::duration<double, std::milli>(w1 - w0).count(), kind,
                          mDuring});
  }

  void MainLoop()
  {
    const clap_plugin_t* p = mPlug->Plugin();
    struct Due
    {
      clap_id id;
      uint32_t period;
      Clock::time_point next;
    };
    std::vector<Due> timers;
    size_t step = 0;
    bool quiet = false;
    uint64_t quietBytes0 = 0;
    int quietFrames0 = 0;
    int frameTicks = 0;
    mCallbacks.reserve(20000);
    while (Now() < mSeconds)
    {
      // Timers registered or removed since the last pass.
      const auto registered = mHost->Timers();
      std::erase_if(timers, [&](const Due& d) { return !registered.count(d.id); });
      for (const auto& [id, period] : registered)
        if (std::none_of(timers.begin(), timers.end(), [&](const Due& d) { return d.id == id; }))
          timers.push_back({id, period, Clock::now() + std::chrono::milliseconds(period)});
      const clap_id frameTimer =
          std::min_element(timers.begin(), timers.end(), [](auto& a, auto& b) { return a.period > b.period; })->id;

      while (step < mSteps.size() && Now() >= mSteps[step].at)
      {
        mDuring = mSteps[step].what;
        mSteps[step].act();
        if (!quiet && mDuring == "playback only")
        {
          quiet = true;
          quietBytes0 = gXBytes.load();
          quietFrames0 = frameTicks;
        }
        ++step;
      }
      if (mLoadState > 0)
      {
        MemoryIStream in(StateWithMods(mLoadState));
        mLoadState = 0;
        Timed('l', [&] { mState->load(p, in.Stream()); });
      }

      auto next = Clock::now() + std::chrono::milliseconds(50);
      for (const Due& d : timers)
        next = std::min(next, d.next);
      const int waitMs =
          std::max(0, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count()));
      std::vector<pollfd> polls;
      for (const auto& [fd, flags] : mHost->Fds())
        polls.push_back({fd, POLLIN, 0});
      if (poll(polls.data(), polls.size(), std::min(waitMs, 10)) > 0)
      {
        for (const pollfd& pf : polls)
          if (pf.revents)
            Timed('d', [&] { mFd->on_fd(p, pf.fd, CLAP_POSIX_FD_READ); });
      }
      const auto now = Clock::now();
      for (Due& d : timers)
      {
        if (now < d.next)
          continue;
        const bool frame = d.id == frameTimer;
        frameTicks += frame;
        Timed(frame ? 'f' : 't', [&] { mTimer->on_timer(p, d.id); });
        d.next += std::chrono::milliseconds(d.period);
        if (d.next < now)
          d.next = now + std::chrono::milliseconds(d.period);
      }
      if (mHost->CallbackRequested())
        Timed('m', [&] { mHost->RunMainThreadCallback(); });
    }
    mBytesTotal = gXBytes.load();
    mBytesQuiet = quiet ? mBytesTotal - quietBytes0 : 0;
    mQuietFrames = quiet ? frameTicks - quietFrames0 : 0;
  }

  XvfbServer& mX;
  std::string mModulePath;
  double mSeconds;
  double mScale;
  ClapModule mModule;
  std::unique_ptr<TestHost> mHost;
  std::unique_ptr<PluginInstance> mPlug;
  const clap_plugin_gui_t* mGui = nullptr;
  const clap_plugin_timer_support_t* mTimer = nullptr;
  const clap_plugin_posix_fd_support_t* mFd = nullptr;
  const clap_plugin_state_t* mState = nullptr;
  unsigned long mParent = 0;
  Clock::time_point mStart;
  std::atomic<bool> mStop{false};
  std::atomic<int> mAutomation{0};
  int mLoadState = 0;
  std::vector<Step> mSteps;
  std::string mDuring = "opening";
  std::vector<Callback> mCallbacks;
  double mOpenCpuMs = 0;
  double mQuietSeconds = 1;
  uint64_t mBytesTotal = 0;
  uint64_t mBytesQuiet = 0;
  int mQuietFrames = 0;
};

} // namespace

int main(int argc, char** argv)
{
  double seconds = 24;
  std::vector<double> scales;
  bool smoke = false;
  std::string module = PLIMVEX_CLAP_PATH;
  for (int i = 1; i < argc; ++i)
  {
    const std::string a = argv[i];
    if (a == "--smoke")
      smoke = true;
    else if (a == "--seconds" && i + 1 < argc)
      seconds = std::atof(argv[++i]);
    else if (a == "--scale" && i + 1 < argc)
      scales.push_back(std::atof(argv[++i]));
    else if (a == "--plugin" && i + 1 < argc)
      module = argv[++i];
    else
    {
      std::fprintf(stderr, "usage: %s [--seconds N] [--scale S]... [--plugin PATH] [--smoke]\n", argv[0]);
      return 2;
    }
  }
  if (smoke)
    seconds = 4;
  if (scales.empty())
    scales = smoke ? std::vector<double>{1.0} : std::vector<double>{1.0, 2.0};
  if (!(seconds >= 2))
    seconds = 2;

  // The editor remembers its scale in the user's config folder: keep that out of the user's.
  const std::string prefs = std::filesystem::temp_directory_path() / ("plimvex-session-" + std::to_string(getpid()));
  std::filesystem::create_directories(prefs);
  setenv("XDG_CONFIG_HOME", prefs.c_str(), 1);

  XvfbServer x;
  if (!x.Running())
  {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  int ev = 0, err = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(x.Display(), &ev, &err, &major, &minor))
  {
    std::fprintf(stderr, "the X server has no XTEST\n");
    return 1;
  }
  const char* noShm = std::getenv("PLIMVEX_X11_NO_SHM");
  std::printf("Editor session: %.0f s per scale, 4 s stereo loop at 48 kHz in %u-frame blocks, %s\n", seconds, kBlock,
              noShm && *noShm && std::string(noShm) != "0" ? "shared memory off" : "shared memory when offered");
  int rc = 0;
  for (double s : scales)
  {
    Session session(x, module, seconds, s);
    if (!session.Run())
    {
      std::fprintf(stderr, "the session at scale %.2f did not run\n", s);
      rc = 1;
      continue;
    }
    char title[64];
    std::snprintf(title, sizeof(title), "scale %.2g", s);
    session.Report(title);
  }
  std::filesystem::remove_all(prefs);
  return rc;
}
