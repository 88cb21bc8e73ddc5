#pragma once
// A private X server for window tests: starts Xvfb on a display number it picks itself, points
// DISPLAY at it, and kills it when destroyed. Also offers the host side of embedding: a top-level
// parent window, screenshots, and pointer input through xdotool.

#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

namespace plimvex::testhost {

class XvfbServer {
public:
  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool Running() const { return mDisplay != nullptr; }
  const std::string& DisplayName() const { return mName; }
  _XDisplay* Display() const { return mDisplay; }

  // A mapped top-level window, as a host's plug-in window; 0 on failure.
  unsigned long CreateParent(int width, int height);
  void DestroyWindow(unsigned long window);
  // Children of window (ids), in stacking order.
  std::vector<unsigned long> Children(unsigned long window);
  bool Viewable(unsigned long window);
  bool WindowSize(unsigned long window, int& width, int& height);
  // Pixels of window as 0x00RRGGBB, row by row; empty on failure.
  std::vector<uint32_t> Capture(unsigned long window, int& width, int& height);
  // Runs xdotool with the arguments (DISPLAY set); true when it exited with 0.
  bool XDoTool(const std::string& args);
  // Pointer position on the root window.
  bool PointerOnRoot(int& x, int& y);
  void Sync();

private:
  int mPid = -1;
  std::string mName;
  _XDisplay* mDisplay = nullptr;
};

} // namespace plimvex::testhost
