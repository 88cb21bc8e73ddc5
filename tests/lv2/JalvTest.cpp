// Debian's jalv (its GTK 3 front end) under a private Xvfb, on a private JACK server with the dummy
// driver: it loads the built bundle, embeds the editor (ui:X11UI in its window through ui:parent) and
// drives it with its idle calls. The editor on screen must look like the same editor drawn off-screen.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Lv2TestSupport.h"
#include "XvfbServer.h"
#include "editor/OffscreenEditor.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>

extern char** environ;

namespace {

using namespace lv2test;
using plimvex::testhost::XvfbServer;
namespace fs = std::filesystem;

// A program started with extra environment, stopped (SIGTERM, then SIGKILL) when this goes away.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& log) {
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    envText.insert(envText.end(), env.begin(), env.end());
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

// The deepest window of the given size under window, 0 when there is none.
unsigned long FindView(XvfbServer& x, unsigned long window, int width, int height) {
  for (unsigned long child : x.Children(window)) {
    if (unsigned long deeper = FindView(x, child, width, height)) return deeper;
    int w = 0, h = 0;
    if (x.WindowSize(child, w, h) && w == width && h == height && x.Viewable(child)) return child;
  }
  return 0;
}

}  // namespace

TEST(Jalv, EmbedsTheEditorUnderXvfbAndDrawsItAsTheOffscreenRender) {
  if (kSanitizerBuild) GTEST_SKIP() << "a sanitizer build's module cannot load into jalv";
  if (!HaveProgram("jalv.gtk3")) GTEST_SKIP() << "jalv.gtk3 is not installed (Debian: jalv)";
  if (!HaveProgram("jackd")) GTEST_SKIP() << "jackd is not installed (Debian: jackd2), which jalv needs";
  const fs::path dir = fs::path(PLIMVEX_TEST_OUTPUT_DIR) / ("jalv-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "lv2");
  fs::create_directory_symlink(PLIMVEX_LV2_BUNDLE, dir / "lv2" / "Plimvex.lv2");

  XvfbServer x;
  ASSERT_TRUE(x.Running()) << "Xvfb did not start";
  const std::string server = "plimvex-test-" + std::to_string(getpid());
  const std::vector<std::string> env = {"JACK_DEFAULT_SERVER=" + server, "JACK_NO_START_SERVER=1",
                                        "JACK_NO_AUDIO_RESERVATION=1", "LV2_PATH=" + (dir / "lv2").string(),
                                        "XDG_CONFIG_HOME=" + (dir / "config").string(), "DISPLAY=" + x.DisplayName(),
                                        "HOME=" + dir.string()};
  Child jackd({"jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "44100", "-p", "512"}, env,
              (dir / "jackd.log").string());
  ASSERT_TRUE(jackd.Running()) << ReadText((dir / "jackd.log").string());

  // jalv needs the server up; it is given a few tries while jackd starts.
  std::unique_ptr<Child> jalv;
  unsigned long view = 0;
  for (int attempt = 0; attempt < 5 && !view; ++attempt) {
    jalv = std::make_unique<Child>(std::vector<std::string>{"jalv.gtk3", kStereo}, env, (dir / "jalv.log").string());
    for (int i = 0; i < 100 && !view && jalv->Running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      view = FindView(x, DefaultRootWindow(x.Display()), 640, 540);
    }
  }
  ASSERT_NE(view, 0u) << ReadText((dir / "jalv.log").string());
  // Some idle calls for the first frames.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  x.Sync();

  int sw = 0, sh = 0;
  const std::vector<uint32_t> shot = x.Capture(view, sw, sh);
  int ow = 0, oh = 0;
  const std::vector<uint32_t> ref = OffscreenEditor(ow, oh);
  ASSERT_EQ(sw, ow);
  ASSERT_EQ(sh, oh);
  int differing = 0;
  for (size_t i = 0; i < shot.size(); ++i) {
    for (int s = 0; s < 24; s += 8) {
      if (std::abs(static_cast<int>((shot[i] >> s) & 0xff) - static_cast<int>((ref[i] >> s) & 0xff)) > 16) {
        ++differing;
        break;
      }
    }
  }
  EXPECT_LT(differing, sw * sh / 200) << "the editor in jalv differs from the off-screen render";
  EXPECT_TRUE(jalv->Running()) << ReadText((dir / "jalv.log").string());
  const std::string log = ReadText((dir / "jalv.log").string());
  EXPECT_EQ(log.find("rror"), std::string::npos) << log;
  jalv.reset();
  fs::remove_all(dir);
}
