#pragma once
// The editor of a fresh instance drawn off-screen in this process, as 0x00RRGGBB: what a window test
// compares a host's screenshot of the embedded editor with.

#include <cstdint>
#include <vector>

#include "framework/ResourcePaths.h"
#include "graphics/IGContext.h"
#include "plugin/Kelvor.h"

inline std::vector<uint32_t> OffscreenEditor(int& width, int& height) {
  dovemarch::Kelvor k;
  std::vector<uint32_t> out;
  {
    dovemarch::IGContext g(k, 640, 540, 18, 1.f);
    g.SetBundleID(dovemarch::kPlugBundleID);
    k.LayoutUI(&g);
    k.OnUIOpen();
    g.RunFrame();
    const dovemarch::PixelImageRef px = g.GetFramePixels();
    width = px.width;
    height = px.height;
    for (int y = 0; y < px.height; ++y)
      for (int x = 0; x < px.width; ++x)
        out.push_back(px.data[static_cast<size_t>(y) * static_cast<size_t>(px.stride / 4) + static_cast<size_t>(x)] &
                      0xffffff);
    k.OnUIClose();
  }
  return out;
}
