/*
 * Starts a private Xvfb server and gives tests one Xlib connection to it. The constructor spawns
 * Xvfb with -displayfd pointing at a pipe, reads the display number the server writes there,
 * exports DISPLAY and opens the connection. The destructor closes that connection, then terminates
 * and reaps the server. The window, pixel, pointer and xdotool helpers all work through that same
 * display name and connection. If startup fails, mDisplay stays null and CreateParent returns 0.
 */
#include "XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace plimvex::testhost {

XvfbServer::XvfbServer()
{
  int fds[2];
  if (pipe(fds) != 0)
    return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child closes the read end, so it keeps only the write end, whose descriptor number it gets
  // as text through -displayfd.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string fdText = std::to_string(fds[1]);
  std::vector<std::string> args = {"Xvfb", "-displayfd", fdText, "-screen", "0", "1600x1200x24", "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its own write end, so read sees end-of-file once Xvfb closes the pipe or
  // exits, rather than blocking.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return;
  }
  mPid = pid;
  // Xvfb writes the display number it chose once it accepts connections.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // Reads one byte at a time until a newline, end-of-file, an error, or 20 seconds pass with no
  // data; for example "99\n" gives ":99".
  while (poll(&p, 1, 20000) > 0) {
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n')
      break;
    number.push_back(c);
  }
  close(fds[0]);
  // mPid is already set here, so the destructor still stops and reaps a server that never reported
  // a display.
  if (number.empty())
    return;
  mName = ":" + number;
  setenv("DISPLAY", mName.c_str(), 1);
  mDisplay = XOpenDisplay(mName.c_str());
}

XvfbServer::~XvfbServer()
{
  if (mDisplay)
    XCloseDisplay(mDisplay);
  if (mPid > 0) {
    kill(mPid, SIGTERM);
    int status = 0;
    // Blocks until Xvfb has exited, so no zombie process is left behind.
    waitpid(mPid, &status, 0);
  }
}

unsigned long XvfbServer::CreateParent(int width, int height)
{
  if (!mDisplay)
    return 0;
  const int screen = DefaultScreen(mDisplay);
  Window w = XCreateSimpleWindow(mDisplay, RootWindow(mDisplay, screen), 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, 0, WhitePixel(mDisplay, screen));
  XSelectInput(mDisplay, w, KeyPressMask | KeyReleaseMask);
  XMapWindow(mDisplay, w);
  // Waits until the server has processed the create and map requests before the id is returned.
  XSync(mDisplay, False);
  return w;
}

void XvfbServer::DestroyWindow(unsigned long window)
{
  XDestroyWindow(mDisplay, window);
  XSync(mDisplay, False);
}

std::vector<unsigned long> XvfbServer::Children(unsigned long window)
{
  std::vector<unsigned long> out;
  Window root = 0, parent = 0;
  Window* kids = nullptr;
  unsigned n = 0;
  // Xlib allocates the kids array; it is copied out and released with XFree.
  if (XQueryTree(mDisplay, window, &root, &parent, &kids, &n)) {
    for (unsigned i = 0; i < n; ++i)
      out.push_back(kids[i]);
    if (kids)
      XFree(kids);
  }
  return out;
}

bool XvfbServer::Viewable(unsigned long window)
{
  XWindowAttributes a;
  return XGetWindowAttributes(mDisplay, window, &a) && a.map_state == IsViewable;
}

bool XvfbServer::WindowSize(unsigned long window, int& width, int& height)
{
  XWindowAttributes a;
  if (!XGetWindowAttributes(mDisplay, window, &a))
    return false;
  width = a.width;
  height = a.height;
  return true;
}

std::vector<uint32_t> XvfbServer::Capture(unsigned long window, int& width, int& height)
{
  std::vector<uint32_t> out;
  if (!WindowSize(window, width, height))
    return out;
  XImage* img = XGetImage(mDisplay, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                          AllPlanes, ZPixmap);
  if (!img)
    return out;
  // The size is computed in size_t; pixel (x, y) lands at y*width+x, so (3, 2) in a 1600-wide
  // window is index 3203.
  out.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out[static_cast<size_t>(y) * width + x] = static_cast<uint32_t>(XGetPixel(img, x, y) & 0xffffff);
  XDestroyImage(img);
  return out;
}

bool XvfbServer::XDoTool(const std::string& args)
{
  const std::string cmd = "DISPLAY=" + mName + " xdotool " + args + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

bool XvfbServer::PointerOnRoot(int& x, int& y)
{
  Window root = 0, child = 0;
  int wx = 0, wy = 0;
  unsigned mask = 0;
  // Only the root coordinates are kept; the child window, window-relative position and button mask
  // are discarded.
  return XQueryPointer(mDisplay, DefaultRootWindow(mDisplay), &root, &child, &x, &y, &wx, &wy, &mask);
}

void XvfbServer::Sync()
{
  XSync(mDisplay, False);
}

} // namespace plimvex::testhost
