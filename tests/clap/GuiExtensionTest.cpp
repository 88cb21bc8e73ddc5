// The clap.gui extension's answers that need no window, driven through the built module.
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>

using namespace testhost;

namespace {

// Each test gets a freshly loaded and initialised module from SetUp; Make must then be called to
// build a host and plug-in instance before the gui pointer is usable.
class GuiExtensionTest : public ::testing::Test
{
protected:
   void SetUp() override
   {
      ASSERT_TRUE(module.Load(PLIMVEX_CLAP_PATH)) << module.Error();
      ASSERT_TRUE(module.Init());
   }
   // plug is reset before host is replaced, so the old instance is destroyed while the host it was
   // built against still exists. tweak runs before the plug-in is constructed, so the plug-in only
   // ever sees the altered host.
   void Make(HostFeatures features = {}, void (*tweak)(TestHost&) = nullptr)
   {
      plug.reset();
      host = std::make_unique<TestHost>(features);
      if (tweak)
         tweak(*host);
      plug = std::make_unique<PluginInstance>(module.Factory(), *host, "com.brenk.plimvex");
      ASSERT_TRUE(plug->Valid());
      ASSERT_TRUE(plug->Init());
      gui = plug->Extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
      ASSERT_NE(gui, nullptr);
   }
   // Destroys the instance before its host, in the same order Make uses.
   void TearDown() override
   {
      plug.reset();
      host.reset();
   }
   const clap_plugin_t* P() const { return plug->Plugin(); }

   ClapModule module;
   std::unique_ptr<TestHost> host;
   std::unique_ptr<PluginInstance> plug;
   const clap_plugin_gui_t* gui = nullptr;
};

TEST_F(GuiExtensionTest, OnlyEmbeddedX11IsSupported)
{
   Make();
   struct Case
   {
      const char* api;
      bool floating;
      bool supported;
   };
   // Only an exact, lower-case "x11" that is embedded (not floating) is accepted; "X11", null and
   // the empty string are all refused.
   const Case cases[] = {{"x11", false, true},     {"x11", true, false},  {"cocoa", false, false},
                         {"wayland", false, false}, {"win32", false, false}, {"X11", false, false},
                         {nullptr, false, false},   {"", false, false}};
   for (const Case& c : cases)
      EXPECT_EQ(gui->is_api_supported(P(), c.api, c.floating), c.supported) << (c.api ? c.api : "null") << c.floating;
   const char* api = nullptr;
   bool floating = true;
   // No preferred API is offered, and create follows is_api_supported: floating x11 and cocoa fail
   // while embedded x11 succeeds.
   EXPECT_FALSE(gui->get_preferred_api(P(), &api, &floating));
   EXPECT_FALSE(gui->create(P(), "x11", true));
   EXPECT_FALSE(gui->create(P(), "cocoa", false));
   EXPECT_TRUE(gui->create(P(), "x11", false));
   gui->destroy(P());
}

TEST_F(GuiExtensionTest, SizesAndResizeAnswers)
{
   Make();
   ASSERT_TRUE(gui->create(P(), "x11", false));
   uint32_t w = 0, h = 0;
   EXPECT_TRUE(gui->get_size(P(), &w, &h));
   EXPECT_EQ(w, 640u);
   EXPECT_EQ(h, 540u);
   EXPECT_TRUE(gui->can_resize(P()));
   clap_gui_resize_hints hints{};
   EXPECT_FALSE(gui->get_resize_hints(P(), &hints));
   struct Case
   {
      uint32_t w, h, ew, eh;
   };
   // At scale 1 each side is clamped into 213..1920 by 180..1620. For example, 100 x 5000 becomes
   // 213 x 1620, 0 x 0 becomes the minimum, and 0xFFFFFFFF on both sides becomes the maximum
   // without overflowing.
   const Case cases[] = {{100, 5000, 213, 1620}, {640, 540, 640, 540}, {5000, 10, 1920, 180}, {0, 0, 213, 180},
                         {0xFFFFFFFFu, 0xFFFFFFFFu, 1920, 1620}};
   for (const Case& c : cases)
   {
      uint32_t cw = c.w, ch = c.h;
      EXPECT_TRUE(gui->adjust_size(P(), &cw, &ch));
      EXPECT_EQ(cw, c.ew);
      EXPECT_EQ(ch, c.eh);
   }
   // Null out-pointers are refused with false rather than written through.
   EXPECT_FALSE(gui->adjust_size(P(), nullptr, nullptr));
   EXPECT_FALSE(gui->get_size(P(), nullptr, &h));
   // Without an open editor a host resize changes nothing and still answers true.
   EXPECT_TRUE(gui->set_size(P(), 1280, 1080));
   EXPECT_TRUE(gui->get_size(P(), &w, &h));
   EXPECT_EQ(w, 640u);
   EXPECT_TRUE(gui->set_scale(P(), 2.0));
   // Only a positive, finite scale is accepted: zero, negative values and NaN answer false.
   EXPECT_FALSE(gui->set_scale(P(), 0.0));
   EXPECT_FALSE(gui->set_scale(P(), -1.0));
   EXPECT_FALSE(gui->set_scale(P(), std::numeric_limits<double>::quiet_NaN()));
   gui->destroy(P());
}

// adjust_size judges a rectangle in the units set_size reads it in: device pixels over the host's
// scale, truncated. What it answers is a size set_size reads as within the limits, as close as can be.
TEST_F(GuiExtensionTest, AdjustSizeJudgesDevicePixelsAtTheHostScale)
{
   Make();
   ASSERT_TRUE(gui->create(P(), "x11", false));
   struct Case
   {
      double scale;
      uint32_t w, h, ew, eh;
   };
   // Each answer is the extreme device size whose truncated reading still lands on the limit. At
   // scale 2, 5000 tall becomes 3241 because 3241/2 = 1620.5 reads as 1620, while 3242 would read
   // as 1621. At scale 1.5, 100 wide becomes 320 because 320/1.5 reads as 213, while 319 reads as
   // 212.
   const Case cases[] = {
      {1.0, 100, 5000, 213, 1620},   {2.0, 100, 5000, 426, 3241},  {2.0, 1280, 1080, 1280, 1080},
      {2.0, 0, 0, 426, 360},         {2.0, 4000, 300, 3841, 360},  {1.5, 100, 5000, 320, 2431},
      {1.5, 960, 810, 960, 810},     {1.25, 0, 5000, 267, 2026},   {0.5, 100, 100, 107, 100},
      {0.5, 0xFFFFFFFFu, 0xFFFFFFFFu, 960, 810},
   };
   for (const Case& c : cases)
   {
      // The scale is set again for every case so that each expectation is judged at its own scale,
      // not the one left over from the previous case.
      ASSERT_TRUE(gui->set_scale(P(), c.scale));
      uint32_t w = c.w, h = c.h;
      EXPECT_TRUE(gui->adjust_size(P(), &w, &h));
      EXPECT_EQ(w, c.ew) << c.w << " at " << c.scale;
      EXPECT_EQ(h, c.eh) << c.h << " at " << c.scale;
      // set_size's reading of the answer lies within 213..1920 x 180..1620.
      const int uw = static_cast<int>(w / c.scale), uh = static_cast<int>(h / c.scale);
      EXPECT_TRUE(uw >= 213 && uw <= 1920 && uh >= 180 && uh <= 1620) << uw << " x " << uh << " at " << c.scale;
   }
   gui->destroy(P());
}

TEST_F(GuiExtensionTest, ShowAndParentNeedCreateAndAWindow)
{
   Make();
   EXPECT_FALSE(gui->show(P()));
   // A non-zero x11 handle, so the set_parent refusal on the next line comes only from the missing
   // create.
   clap_window_t x11{CLAP_WINDOW_API_X11, {}};
   x11.x11 = 12345;
   EXPECT_FALSE(gui->set_parent(P(), &x11)); // no create yet
   ASSERT_TRUE(gui->create(P(), "x11", false));
   EXPECT_FALSE(gui->show(P())); // no parent yet
   // After create, set_parent still refuses a null window, a non-x11 window, and an x11 window
   // whose handle is zero; set_transient is refused outright.
   EXPECT_FALSE(gui->set_parent(P(), nullptr));
   clap_window_t cocoa{"cocoa", {}};
   cocoa.ptr = &x11;
   EXPECT_FALSE(gui->set_parent(P(), &cocoa));
   clap_window_t none{CLAP_WINDOW_API_X11, {}};
   none.x11 = 0;
   EXPECT_FALSE(gui->set_parent(P(), &none));
   EXPECT_FALSE(gui->set_transient(P(), &x11));
   gui->suggest_title(P(), "title");
   // hide answers true even though nothing is shown, and once destroy has run, show fails again
   // just as it did before create.
   EXPECT_TRUE(gui->hide(P()));
   gui->destroy(P());
   EXPECT_FALSE(gui->show(P()));
}

// An editor needs both host timers and posix descriptor watches; each Make rebuilds the host with
// only one of them missing.
TEST_F(GuiExtensionTest, HostWithoutTimersOrDescriptorWatchesGetsNoEditor)
{
   HostFeatures noTimers;
   noTimers.timerSupport = false;
   Make(noTimers);
   EXPECT_FALSE(gui->create(P(), "x11", false));

   HostFeatures noFds;
   noFds.posixFdSupport = false;
   Make(noFds);
   EXPECT_FALSE(gui->create(P(), "x11", false));

   // A timer extension without its register function is no timer support.
   Make({}, [](TestHost& h) { h.timerExt.register_timer = nullptr; });
   EXPECT_FALSE(gui->create(P(), "x11", false));
   // A default host has both features, so create succeeds and is paired with destroy.
   Make();
   EXPECT_TRUE(gui->create(P(), "x11", false));
   gui->destroy(P());
}

} // namespace
