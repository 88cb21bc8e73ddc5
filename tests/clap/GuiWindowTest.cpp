// The editor for real: a private Xvfb, a host parent window, the built module opened through
// clap.gui, host timers and descriptor watches served from the test's own loop, pointer input from
// xdotool, and screenshots compared with the same editor rendered off-screen.
#include "ProcessHelpers.h"
#include "TestHost.h"
#include "XvfbServer.h"
#include "editor/OffscreenEditor.h"


#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace testhost;
using plimvex::testhost::XvfbServer;

namespace {

constexpr char kId[] = "com.brenk.plimvex";
constexpr clap_id kBright = 1;

class GuiWindowTest : public ::testing::Test
{
protected:
   static void SetUpTestSuite()
   {
      // The editor remembers its scale in the user's config folder: keep it inside the test output.
      prefsDir = std::string(PLIMVEX_TEST_OUTPUT_DIR) + "/gui-prefs-" + std::to_string(getpid());
      std::filesystem::create_directories(prefsDir);
      setenv("XDG_CONFIG_HOME", prefsDir.c_str(), 1);
      x = new XvfbServer();
   }
   static void TearDownTestSuite()
   {
      delete x;
      x = nullptr;
      std::filesystem::remove_all(prefsDir);
   }

   void SetUp() override
   {
      ASSERT_TRUE(x && x->Running()) << "Xvfb did not start";
      std::filesystem::remove_all(prefsDir + "/Dovemarch Audio");
      ASSERT_TRUE(module.Load(PLIMVEX_CLAP_PATH)) << module.Error();
      ASSERT_TRUE(module.Init());
      parent = x->CreateParent(1500, 1100);
      ASSERT_NE(parent, 0u);
      Make();
   }
   void TearDown() override
   {
      plug.reset();
      host.reset();
      if (parent)
         x->DestroyWindow(parent);
   }

   void Make()
   {
      plug.reset();
      host = std::make_unique<TestHost>();
      plug = std::make_unique<PluginInstance>(module.Factory(), *host, kId);
      ASSERT_TRUE(plug->Valid());
      ASSERT_TRUE(plug->Init());
      host->Attach(plug->Plugin());
      gui = plug->Extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
      params = plug->Extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
      ASSERT_NE(gui, nullptr);
      ASSERT_NE(params, nullptr);
   }
   const clap_plugin_t* P() const { return plug->Plugin(); }

   bool Open(unsigned long into, double scale = 1.0)
   {
      if (!gui->create(P(), CLAP_WINDOW_API_X11, false))
         return false;
      gui->set_scale(P(), scale);
      clap_window_t w{CLAP_WINDOW_API_X11, {}};
      w.x11 = into;
      return gui->set_parent(P(), &w);
   }

   // The host's main loop for a while (or until done() holds): descriptor watches, timers every
   // 20 ms, main-thread callbacks.
   static void Pump(TestHost& h, int ms, const std::function<bool()>& done = {})
   {
      using Clock = std::chrono::steady_clock;
      const auto end = Clock::now() + std::chrono::milliseconds(ms);
      auto nextTimers = Clock::now();
      while (Clock::now() < end && !(done && done()))
      {
         std::vector<pollfd> fds;
         for (auto& [fd, flags] : h.Fds())
            fds.push_back({fd, POLLIN, 0});
         poll(fds.data(), fds.size(), 5);
         h.RunFds();
         if (Clock::now() >= nextTimers)
         {
            h.RunTimers();
            nextTimers = Clock::now() + std::chrono::milliseconds(20);
         }
         h.RunMainThreadCallback();
      }
   }
   void Pump(int ms = 200) { Pump(*host, ms); }
   // Runs the loop until done() holds, for at most a few seconds: a slow build (sanitizers) draws
   // its frames, which input waits for, many times slower.
   void PumpUntil(const std::function<bool()>& done) { Pump(*host, 5000, done); }

   unsigned long View() const
   {
      auto kids = x->Children(parent);
      return kids.size() == 1 ? kids[0] : 0;
   }
   double Bright() const
   {
      double v = 0;
      params->get_value(P(), kBright, &v);
      return v;
   }
   bool XDo(const std::string& args) { return x->XDoTool(args); }
   void WaitPointerAt(int rx, int ry)
   {
      for (int i = 0; i < 200; ++i)
      {
         Pump(20);
         int px = -1, py = -1;
         if (x->PointerOnRoot(px, py) && px == rx && py == ry)
            return;
      }
      ADD_FAILURE() << "the pointer did not come back to " << rx << "," << ry;
   }
   // Lets the double-click time pass so the next click is a fresh press.
   void loopPause() { Pump(450); }
   std::string At(double px, double py) const
   {
      return "mousemove --window " + std::to_string(parent) + " " + std::to_string(static_cast<int>(px)) + " " +
             std::to_string(static_cast<int>(py));
   }

   static inline XvfbServer* x = nullptr;
   static inline std::string prefsDir;
   ClapModule module;
   std::unique_ptr<TestHost> host;
   std::unique_ptr<PluginInstance> plug;
   const clap_plugin_gui_t* gui = nullptr;
   const clap_plugin_params_t* params = nullptr;
   unsigned long parent = 0;
};

TEST_F(GuiWindowTest, OpensAsAChildDrawsLikeTheOffscreenEditorAndClosesCleanly)
{
   ASSERT_TRUE(Open(parent));
   const unsigned long view = View();
   ASSERT_NE(view, 0u);
   EXPECT_TRUE(x->Viewable(view)); // mapped without a show
   int w = 0, h = 0;
   ASSERT_TRUE(x->WindowSize(view, w, h));
   EXPECT_EQ(w, 640);
   EXPECT_EQ(h, 540);
   const size_t idleTimers = 1; // the framework's 20 ms timer
   EXPECT_EQ(host->Timers().size(), idleTimers + 1);
   EXPECT_EQ(host->Fds().size(), 2u); // the X connection and the view's wake-up for frames drawn in steps
   Pump(400);

   int sw = 0, sh = 0;
   const std::vector<uint32_t> shot = x->Capture(view, sw, sh);
   int ow = 0, oh = 0;
   const std::vector<uint32_t> ref = OffscreenEditor(ow, oh);
   ASSERT_EQ(sw, ow);
   ASSERT_EQ(sh, oh);
   int differing = 0;
   for (size_t i = 0; i < shot.size(); ++i)
   {
      const uint32_t a = shot[i], b = ref[i];
      for (int s = 0; s < 24; s += 8)
         if (std::abs(static_cast<int>((a >> s) & 0xff) - static_cast<int>((b >> s) & 0xff)) > 16)
         {
            ++differing;
            break;
         }
   }
   EXPECT_LT(differing, sw * sh / 200) << "screenshot differs from the off-screen render";

   EXPECT_TRUE(gui->show(P())); // already open: nothing new
   EXPECT_EQ(x->Children(parent).size(), 1u);
   EXPECT_TRUE(gui->hide(P()));
   x->Sync();
   EXPECT_TRUE(x->Children(parent).empty());
   EXPECT_EQ(host->Timers().size(), idleTimers);
   EXPECT_TRUE(host->Fds().empty());
   EXPECT_TRUE(gui->show(P())); // a fresh editor in the remembered parent
   EXPECT_NE(View(), 0u);
   Pump(100);
   gui->destroy(P());
   x->Sync();
   EXPECT_TRUE(x->Children(parent).empty());
   EXPECT_EQ(host->Timers().size(), idleTimers);
   EXPECT_TRUE(host->Fds().empty());
}

TEST_F(GuiWindowTest, KnobDragAndScaleCornerDragThroughThePointer)
{
   ASSERT_TRUE(Open(parent));
   Pump(200);
   // The host sees "bright" in normalized form.
   const double before = Bright();

   // The knob's handle is centred at (198.5, 499); 52 units up at gearing 4 adds half the range.
   ASSERT_TRUE(XDo(At(198, 499) + " mousedown 1"));
   Pump(100);
   int rx0 = 0, ry0 = 0;
   ASSERT_TRUE(x->PointerOnRoot(rx0, ry0));
   for (int i = 0; i < 4; ++i)
   {
      ASSERT_TRUE(XDo("mousemove_relative -- 0 -13"));
      // The locked pointer is put back where the press was before the next move.
      WaitPointerAt(rx0, ry0);
   }
   ASSERT_TRUE(XDo("mouseup 1"));
   PumpUntil([&] { return std::abs(Bright() - std::min(1.0, before + 0.5)) <= 0.01; });
   EXPECT_NEAR(Bright(), std::min(1.0, before + 0.5), 0.01);

   // The reset button toggles "reset"; the panel's colour-map item cycles "colormap".
   auto value = [&](clap_id id) {
      double v = 0;
      params->get_value(P(), id, &v);
      return v;
   };
   ASSERT_TRUE(XDo(At(243, 497) + " click 1"));
   PumpUntil([&] { return value(0) == 1.0; });
   EXPECT_EQ(value(0), 1.0);
   loopPause();
   ASSERT_TRUE(XDo("click 1"));
   PumpUntil([&] { return value(0) == 0.0; });
   EXPECT_EQ(value(0), 0.0);
   const double map = value(2);
   loopPause();
   ASSERT_TRUE(XDo(At(387, 504) + " click 1"));
   PumpUntil([&] { return value(2) == std::fmod(map + 1.0, 4.0); });
   EXPECT_EQ(value(2), std::fmod(map + 1.0, 4.0));

   // A click above the centre line of the empty sample view draws a mod; the plug-in's saved state
   // grows by one 128-byte record, and the host is told once that the state changed.
   const auto* state = plug->Extension<clap_plugin_state_t>(CLAP_EXT_STATE);
   ASSERT_NE(state, nullptr);
   auto stateSize = [&] {
      MemoryOStream out;
      EXPECT_TRUE(state->save(P(), out.Stream()));
      return out.data.size();
   };
   const size_t emptySize = stateSize();
   loopPause();
   const int marks = host->Count("state.mark_dirty");
   ASSERT_TRUE(XDo(At(300, 150) + " click 1"));
   PumpUntil([&] { return host->Count("state.mark_dirty") > marks; });
   Pump(100);
   EXPECT_EQ(stateSize(), emptySize + 128);
   EXPECT_EQ(host->Count("state.mark_dirty"), marks + 1);

   // The scale corner: drag from (630, 530) to 1.6 times that, release, and the editor snaps to 150 %.
   host->ClearCalls();
   ASSERT_TRUE(XDo(At(630, 530) + " mousedown 1"));
   Pump(100);
   ASSERT_TRUE(XDo(At(630 * 1.3, 530 * 1.3)));
   Pump(100);
   ASSERT_TRUE(XDo(At(630 * 1.6, 530 * 1.6)));
   Pump(100);
   ASSERT_TRUE(XDo("mouseup 1"));
   uint32_t w = 0, h = 0;
   PumpUntil([&] { return gui->get_size(P(), &w, &h) && w == 960u; });
   Pump(100);
   ASSERT_TRUE(gui->get_size(P(), &w, &h));
   EXPECT_EQ(w, 960u);
   EXPECT_EQ(h, 810u);
   int vw = 0, vh = 0;
   ASSERT_TRUE(x->WindowSize(View(), vw, vh));
   EXPECT_EQ(vw, 960);
   EXPECT_EQ(vh, 810);
   const auto resizes = host->Calls("gui.request_resize");
   ASSERT_FALSE(resizes.empty());
   EXPECT_EQ(resizes.back().a, 960);
   EXPECT_EQ(resizes.back().b, 810);

   // Hidden and shown again, the editor comes back at the scale it had.
   gui->hide(P());
   ASSERT_TRUE(gui->show(P()));
   Pump(100);
   ASSERT_TRUE(x->WindowSize(View(), vw, vh));
   EXPECT_EQ(vw, 960);

   // A double click on the corner returns to 100 %.
   ASSERT_TRUE(XDo(At(950, 800) + " click --repeat 2 --delay 80 1"));
   PumpUntil([&] { return gui->get_size(P(), &w, &h) && w == 640u; });
   ASSERT_TRUE(gui->get_size(P(), &w, &h));
   EXPECT_EQ(w, 640u);
   EXPECT_EQ(h, 540u);
   gui->destroy(P());
}

TEST_F(GuiWindowTest, KeysUndoRedoAndDeleteTheRestReachTheHostAndTheHistoryOutlivesTheEditor)
{
   ASSERT_TRUE(Open(parent));
   Pump(200);
   const auto* state = plug->Extension<clap_plugin_state_t>(CLAP_EXT_STATE);
   ASSERT_NE(state, nullptr);
   auto save = [&] {
      MemoryOStream out;
      EXPECT_TRUE(state->save(P(), out.Stream()));
      return out.data;
   };
   auto key = [&](const std::string& keys) {
      ASSERT_TRUE(XDo("key " + keys));
      Pump(150);
   };
   // Synthetic key presses the view sent on to the host's window since the last call, by keysym.
   Display* d = x->Display();
   auto forwarded = [&] {
      XSync(d, False);
      std::vector<KeySym> syms;
      XEvent ev;
      while (XCheckWindowEvent(d, parent, KeyPressMask | KeyReleaseMask, &ev))
         if (ev.xkey.send_event && ev.type == KeyPress)
            syms.push_back(XLookupKeysym(&ev.xkey, 0));
      return syms;
   };

   const auto empty = save();
   ASSERT_TRUE(XDo(At(300, 150) + " click 1")); // draws a mod; the pointer stays over the editor
   Pump(200);
   const auto one = save();
   ASSERT_EQ(one.size(), empty.size() + 128);
   forwarded();
   key("ctrl+z");
   EXPECT_EQ(save(), empty);
   key("ctrl+shift+z");
   EXPECT_EQ(save(), one);
   // The editor's own keys stay with it; the modifier keys alone it leaves to the host.
   for (KeySym s : forwarded())
      EXPECT_TRUE(s == XK_Control_L || s == XK_Shift_L) << XKeysymToString(s);

   // Closed and opened again, the editor undoes what the first one did.
   ASSERT_TRUE(gui->hide(P()));
   ASSERT_TRUE(gui->show(P()));
   Pump(200);
   loopPause();
   ASSERT_TRUE(XDo(At(300, 5) + " click 1")); // on the background, above the view
   Pump(150);
   ASSERT_TRUE(XDo(At(300, 150)));
   key("ctrl+z");
   EXPECT_EQ(save(), empty);
   key("ctrl+y");
   EXPECT_EQ(save(), one);
   key("Delete"); // the redone mod is selected
   EXPECT_EQ(save().size(), empty.size());
   key("ctrl+z");
   EXPECT_EQ(save().size(), one.size());

   // A key the editor does not use reaches the host's window.
   forwarded();
   key("a");
   EXPECT_EQ(forwarded(), std::vector<KeySym>{XK_a});
   // Snapping's and the gain line's keys stay with the editor (pressed twice: left as they were).
   for (const char* k : {"s", "s", "g", "g"})
      key(k);
   EXPECT_TRUE(forwarded().empty());

   // A state load is no edit and leaves nothing to undo.
   MemoryIStream in(empty);
   ASSERT_TRUE(state->load(P(), in.Stream()));
   Pump(100);
   key("ctrl+z");
   EXPECT_EQ(save(), empty);
   gui->destroy(P());
}

TEST_F(GuiWindowTest, HostScaleAndHostResizeAreDevicePixels)
{
   ASSERT_TRUE(Open(parent, 2.0));
   int vw = 0, vh = 0;
   ASSERT_TRUE(x->WindowSize(View(), vw, vh));
   EXPECT_EQ(vw, 1280);
   EXPECT_EQ(vh, 1080);
   uint32_t w = 0, h = 0;
   ASSERT_TRUE(gui->get_size(P(), &w, &h));
   EXPECT_EQ(w, 1280u);
   EXPECT_EQ(h, 1080u);
   Pump(100);
   // 960 x 810 device pixels at scale 2 is a draw scale of 0.75.
   EXPECT_TRUE(gui->set_size(P(), 960, 810));
   x->Sync();
   ASSERT_TRUE(x->WindowSize(View(), vw, vh));
   EXPECT_EQ(vw, 960);
   EXPECT_EQ(vh, 810);
   ASSERT_TRUE(gui->get_size(P(), &w, &h));
   EXPECT_EQ(w, 960u);
   EXPECT_EQ(h, 810u);
   Pump(100);
   gui->destroy(P());
}

TEST_F(GuiWindowTest, TheScaleIsRememberedForTheNextEditorOfAnyInstance)
{
   ASSERT_TRUE(Open(parent));
   EXPECT_TRUE(gui->set_size(P(), 800, 675)); // scale 1.25
   gui->destroy(P());
   Make(); // a new instance reads the preferences file
   ASSERT_TRUE(Open(parent));
   int vw = 0, vh = 0;
   ASSERT_TRUE(x->WindowSize(View(), vw, vh));
   EXPECT_EQ(vw, 800);
   EXPECT_EQ(vh, 675);
   gui->destroy(P());
}

TEST_F(GuiWindowTest, ClosingAtAnyTimeLeavesNothingRunning)
{
   // Destroyed in the middle of a knob drag, with the pointer hidden and locked.
   ASSERT_TRUE(Open(parent));
   Pump(150);
   ASSERT_TRUE(XDo(At(198, 499) + " mousedown 1"));
   Pump(100);
   ASSERT_TRUE(XDo("mousemove_relative -- 0 -10"));
   Pump(60);
   gui->destroy(P());
   EXPECT_EQ(host->Timers().size(), 1u);
   EXPECT_TRUE(host->Fds().empty());
   ASSERT_TRUE(XDo("mouseup 1"));
   Pump(60);

   // The host destroys the parent window under an open editor: it closes itself.
   ASSERT_TRUE(Open(parent));
   Pump(100);
   x->DestroyWindow(parent);
   parent = 0;
   Pump(200);
   EXPECT_EQ(host->Timers().size(), 1u);
   EXPECT_TRUE(host->Fds().empty());
   EXPECT_FALSE(gui->show(P())); // the parent is gone: no new editor
   EXPECT_TRUE(gui->hide(P()));
   gui->destroy(P());

   // The instance is destroyed with its editor still open.
   parent = x->CreateParent(800, 600);
   ASSERT_TRUE(Open(parent));
   Pump(100);
   plug.reset();
   x->Sync();
   EXPECT_TRUE(x->Children(parent).empty());
   EXPECT_TRUE(host->Timers().empty());
   EXPECT_TRUE(host->Fds().empty());
}

TEST_F(GuiWindowTest, OpeningHidingShowingAndDestroyingAHundredTimes)
{
   for (int i = 0; i < 100; ++i)
   {
      ASSERT_TRUE(Open(parent)) << i;
      Pump(*host, 1);
      ASSERT_TRUE(gui->hide(P()));
      ASSERT_TRUE(gui->show(P()));
      host->RunTimers();
      gui->destroy(P());
   }
   x->Sync();
   EXPECT_TRUE(x->Children(parent).empty());
   EXPECT_EQ(host->Timers().size(), 1u);
   EXPECT_TRUE(host->Fds().empty());
}

TEST_F(GuiWindowTest, TwoEditorsDoNotShareWhatTheyFree)
{
   TestHost host2;
   PluginInstance plug2(module.Factory(), host2, kId);
   ASSERT_TRUE(plug2.Init());
   host2.Attach(plug2.Plugin());
   const auto* gui2 = plug2.Extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
   const unsigned long parent2 = x->CreateParent(700, 600);

   ASSERT_TRUE(Open(parent));
   ASSERT_TRUE(gui2->create(plug2.Plugin(), CLAP_WINDOW_API_X11, false));
   clap_window_t w2{CLAP_WINDOW_API_X11, {}};
   w2.x11 = parent2;
   ASSERT_TRUE(gui2->set_parent(plug2.Plugin(), &w2));
   Pump(150);
   Pump(host2, 150);
   gui->destroy(P());
   // The second editor keeps drawing after the first is gone.
   ASSERT_TRUE(gui2->hide(plug2.Plugin()));
   ASSERT_TRUE(gui2->show(plug2.Plugin()));
   Pump(host2, 300);
   auto kids = x->Children(parent2);
   ASSERT_EQ(kids.size(), 1u);
   int sw = 0, sh = 0;
   const auto shot = x->Capture(kids[0], sw, sh);
   ASSERT_FALSE(shot.empty());
   // The background's light strip behind the product name.
   EXPECT_GT(shot[static_cast<size_t>(516) * sw + 300] & 0xff, 0x80u);
   gui2->destroy(plug2.Plugin());
   plug2.Destroy();
   x->DestroyWindow(parent2);
}

} // namespace

namespace {

// The picture's rows across the middle of the main view at column x of a screenshot: how many are lit.
int LitRows(const std::vector<uint32_t>& shot, int width, int x)
{
   int lit = 0;
   for (int y = 160; y < 236; ++y)
   {
      const uint32_t p = shot[static_cast<size_t>(y) * width + x];
      if (((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) > 3 * 0x60)
         ++lit;
   }
   return lit;
}

TEST_F(GuiWindowTest, AudioPlayedWhileTheEditorIsClosedIsInThePictureWhenItOpens)
{
   ASSERT_TRUE(plug->Activate(44100.0, 1, 512));
   ASSERT_TRUE(plug->StartProcessing());
   // Two seconds of a loud square wave, the host's main loop running between blocks; no editor.
   auto play = [&](int from, int to) {
      for (int i = from; i < to; ++i)
      {
         AudioBuffers buffers(2, 2, 512);
         buffers.FillIn([](uint32_t, uint32_t f) { return f % 2 ? -0.25 : 0.25; });
         TransportBuilder transport;
         transport.Seconds(i * 512 / 44100.0).Tempo(120).Playing();
         ProcessCall call(512, &buffers, transport.Ptr(), nullptr);
         plug->Process(call.Get());
         if (i % 2)
            host->RunTimers();
      }
   };
   play(0, 172);

   // Main view: 5 s over x 30 .. 576; the first two seconds are drawn, the rest is empty.
   ASSERT_TRUE(Open(parent));
   Pump(300);
   int sw = 0, sh = 0;
   auto shot = x->Capture(View(), sw, sh);
   ASSERT_EQ(sw, 640);
   EXPECT_GT(LitRows(shot, sw, 100), 40);
   EXPECT_GT(LitRows(shot, sw, 230), 40);
   EXPECT_LT(LitRows(shot, sw, 400), 3);

   // Closed and opened again after another second played: all three seconds are there.
   gui->destroy(P());
   play(172, 258);
   ASSERT_TRUE(Open(parent));
   Pump(300);
   shot = x->Capture(View(), sw, sh);
   EXPECT_GT(LitRows(shot, sw, 100), 40);
   EXPECT_GT(LitRows(shot, sw, 330), 40);
   EXPECT_LT(LitRows(shot, sw, 450), 3);
   gui->destroy(P());
   plug->StopProcessing();
   plug->Deactivate();
}

} // namespace
