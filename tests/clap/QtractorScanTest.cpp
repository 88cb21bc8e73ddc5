// A real outside host: Debian's qtractor scans CLAP modules with a helper program that reads
// "CLAP:<path>" lines on stdin, loads each module with dlopen, creates and inits every plug-in the
// factory lists (by the descriptor's id) and prints one line per plug-in:
//   CLAP|name|audio ins:outs|midi ins:outs|params in:out|flags|path|index|hash
// It is built against the official CLAP headers, so a layout slip in our ABI shows up here.
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kScanner[] = "/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan";

std::vector<std::string> Split(const std::string& s, char sep)
{
   std::vector<std::string> parts;
   std::stringstream in(s);
   for (std::string part; std::getline(in, part, sep);)
      parts.push_back(part);
   return parts;
}

// Under a sanitizer the module needs its runtime loaded first in the (uninstrumented) scanner.
std::string SanitizerPreload()
{
   std::ifstream maps("/proc/self/maps");
   for (std::string line; std::getline(maps, line);)
   {
      const auto slash = line.find('/');
      if (slash == std::string::npos)
         continue;
      const std::string path = line.substr(slash);
      if (path.find("/libasan.so") != std::string::npos || path.find("/libtsan.so") != std::string::npos ||
          path.find("/libubsan.so") != std::string::npos)
         return path;
   }
   return {};
}

std::string RunScanner(const std::string& request)
{
   std::string env = "QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 ";
   if (const std::string preload = SanitizerPreload(); !preload.empty())
      env += "LD_PRELOAD='" + preload + "' ";
   const std::string cmd = "printf '%s\\n' '" + request + "' | " + env + kScanner + " 2>&1";
   std::string out;
   if (FILE* p = popen(cmd.c_str(), "r"))
   {
      char buf[512];
      while (size_t n = fread(buf, 1, sizeof(buf), p))
         out.append(buf, n);
      pclose(p);
   }
   return out;
}

// Whether our own host sees an embeddable x11 editor, as the scanner asks it.
bool OffersX11Editor()
{
   testhost::ClapModule module;
   if (!module.Load(PLIMVEX_CLAP_PATH) || !module.Init())
      return false;
   testhost::TestHost host;
   testhost::PluginInstance plug(module.Factory(), host, "com.brenk.plimvex");
   if (!plug.Valid() || !plug.Init())
      return false;
   auto* gui = plug.Extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
   return gui && gui->is_api_supported(plug.Plugin(), CLAP_WINDOW_API_X11, false);
}

} // namespace

TEST(QtractorScan, ListsPlimvexAsAStereoEffectWithParamsAndState)
{
   ASSERT_EQ(access(kScanner, X_OK), 0) << kScanner << " missing: install qtractor (tools/setup-deps.sh)";
   const std::string out = RunScanner(std::string("CLAP:") + PLIMVEX_CLAP_PATH);
   std::vector<std::string> lines;
   // Qt may add warnings of its own on stderr; only the plug-in lines count.
   for (const std::string& line : Split(out, '\n'))
      if (line.rfind("CLAP|", 0) == 0)
         lines.push_back(line);
   ASSERT_EQ(lines.size(), 1u) << out;
   const std::vector<std::string> f = Split(lines[0], '|');
   ASSERT_EQ(f.size(), 9u) << lines[0];
   EXPECT_EQ(f[0], "CLAP");
   EXPECT_EQ(f[1], "Plimvex");
   EXPECT_EQ(f[2], "2:2") << "stereo main input and output (no track info: the 2-2 configuration)";
   EXPECT_EQ(f[3], "0:0") << "an effect: no note ports";
   EXPECT_EQ(f[4], "3:0") << "reset, bright, colormap";
   EXPECT_EQ(f[5], OffersX11Editor() ? "GUI,EXT,RT" : "EXT,RT") << "state, and the editor as our host sees it";
   EXPECT_EQ(f[6], PLIMVEX_CLAP_PATH);
   EXPECT_EQ(f[7], "0");
   EXPECT_EQ(f[8].rfind("0x", 0), 0u);
}

TEST(QtractorScan, ReportsAFileErrorForAModuleWithoutClapEntry)
{
   ASSERT_EQ(access(kScanner, X_OK), 0);
   // Any shared object without clap_entry will do; the scanner must still answer.
   const std::string out = RunScanner("CLAP:/lib/x86_64-linux-gnu/libm.so.6");
   EXPECT_EQ(out.find("CLAP|"), std::string::npos) << out;
}
