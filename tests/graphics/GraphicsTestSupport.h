// Shared fixtures for the UI framework tests: a delegate that records what the context tells the
// plug-in side, a headless context, simple controls and pixel access to the rendered frame.
#pragma once

#include "graphics/IControl.h"
#include "graphics/IGContext.h"
#include "graphics/IGEditorDelegate.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dovemarch::test {

// Turns each UI-to-host call into a log string or a counter, so a test can compare the exact order
// of notifications the context sent.
class RecordingDelegate : public IGEditorDelegate
{
public:
  RecordingDelegate() : IGEditorDelegate(3) {}
  // The "begin N" and "end N" entries bracket a gesture; the knob tests expect the first entry to
  // be "begin 1" and the last to be "end 1".
  void BeginInformHostOfParamChangeFromUI(int idx) override { log.push_back("begin " + std::to_string(idx)); }
  void EndInformHostOfParamChangeFromUI(int idx) override { log.push_back("end " + std::to_string(idx)); }
  void SendParameterValueFromUI(int idx, double v) override
  {
    // std::to_string prints a double with six decimals, so a value of 0.625 on parameter 1 is
    // logged as "value 1 0.625000".
    log.push_back("value " + std::to_string(idx) + " " + std::to_string(v));
  }
  // Keeps only the latest requested size and a call count, and always returns true, so every
  // resize request is accepted; the third argument is ignored.
  bool EditorResizeFromUI(int w, int h, bool) override
  {
    lastWidth = w;
    lastHeight = h;
    ++resizes;
    return true;
  }
  std::vector<std::string> log;
  int lastWidth = 0;
  int lastHeight = 0;
  int resizes = 0;
};

// A control that fills its rect with a colour and records the events it receives.
class ProbeControl : public IControl
{
public:
  explicit ProbeControl(const IRECT& r, int paramIdx = -1, IColor color = COLOR_RED)
    : IControl(r, paramIdx), color(color)
  {
  }
  // The count goes up before painting, and drawHook runs after the fill, so a hook can paint over
  // the control's colour or read its pixels.
  void Draw(IGContext& g) override
  {
    ++draws;
    g.FillRect(color, mRECT);
    if (drawHook)
      drawHook(g);
  }
  // Press, hover and leave also call the base IControl handlers after recording, so base behaviour
  // still runs; up, drag and the others only record.
  void OnMouseDown(float x, float y, const IMouseMod& m) override { events.push_back("down"); lastX = x; lastY = y; IControl::OnMouseDown(x, y, m); }
  void OnMouseUp(float x, float y, const IMouseMod&) override { events.push_back("up"); lastX = x; lastY = y; }
  void OnMouseDrag(float x, float y, float, float, const IMouseMod&) override { events.push_back("drag"); lastX = x; lastY = y; }
  void OnMouseDblClick(float, float, const IMouseMod&) override { events.push_back("dbl"); }
  void OnMouseWheel(float, float, const IMouseMod&, float) override { events.push_back("wheel"); }
  void OnMouseOver(float x, float y, const IMouseMod& m) override { events.push_back("over"); IControl::OnMouseOver(x, y, m); }
  void OnMouseOut() override { events.push_back("out"); IControl::OnMouseOut(); }
  // handlesKeys decides whether the key counts as consumed, while wantsKeys is what WantsKeys
  // reports; a test sets the two separately.
  bool OnKeyDown(float, float, const IKeyPress&) override { events.push_back("key"); return handlesKeys; }
  void OnDrop(const char* path) override { events.push_back(std::string("drop ") + path); }
  bool WantsKeys() const override { return wantsKeys; }
  void OnResize() override { ++resizes; }
  void OnRescale() override { ++rescales; }

  IColor color;
  std::vector<std::string> events;
  std::function<void(IGContext&)> drawHook;
  bool wantsKeys = false;
  int draws = 0;
  int resizes = 0;
  int rescales = 0;
  float lastX = 0.f;
  float lastY = 0.f;
  bool handlesKeys = false;
};

struct Pixel
{
  // Each channel is 0 to 255, taken from one 32-bit word with alpha in the top byte.
  int a = 0, r = 0, g = 0, b = 0; // premultiplied
};

// Returns an all-zero Pixel for an invalid frame or a point outside it, so a miss reads as a
// transparent pixel. The stride is in bytes, so stride / 4 gives the words per row: with a
// 2560-byte stride, (3, 2) is word 2 * 640 + 3 = 1283.
inline Pixel PixelAt(IGContext& g, int x, int y)
{
  const PixelImageRef img = g.GetFramePixels();
  if (!img.IsValid() || x < 0 || y < 0 || x >= img.width || y >= img.height)
    return {};
  const uint32_t v = img.data[static_cast<size_t>(y) * static_cast<size_t>(img.stride / 4) + static_cast<size_t>(x)];
  return Pixel{static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255),
               static_cast<int>(v & 255)};
}

// Any delta and modifier left out default to zero movement and IMouseMod(true).
inline IMouseInfo Mouse(float x, float y, float dx = 0.f, float dy = 0.f, IMouseMod mod = IMouseMod(true))
{
  IMouseInfo i;
  i.x = x;
  i.y = y;
  i.dX = dx;
  i.dY = dy;
  i.ms = mod;
  return i;
}

inline std::string OutputDir()
{
  return PLIMVEX_TEST_OUTPUT_DIR;
}

} // namespace dovemarch::test
