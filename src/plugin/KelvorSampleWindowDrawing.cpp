#include <cmath>

#include "graphics/IGContext.h"
#include "plugin/KelvorSampleWindow.h"

namespace dovemarch {

// The picture goes out as one image blit rather than a point per pixel: painted pixels are opaque and
// the others fully transparent, so source-over of the whole image leaves the screen exactly as drawing
// each non-transparent pixel as a unit square would.
void KelvorSampleWindow::DrawPixels(IGContext& g) const {
  const PixelImageRef image{pixels.data(), width, height, width * 4};
  if (!image.IsValid()) return;
  const float left = std::trunc(rect.L);
  const float top = std::trunc(rect.T);
  g.DrawImage(image, IRECT(left, top, left + static_cast<float>(width), top + static_cast<float>(height)));
}

void KelvorSampleWindow::DrawTimeGrid(IGContext& g, bool captionsAbove) {
  g.DrawRect(COLOR_GRAY, rect, nullptr, 1.f);
  const float y0 = captionsAbove ? rect.T - SAMPLE_WINDOW_CAPTION_ABOVE : rect.B + SAMPLE_WINDOW_CAPTION_BELOW;
  const float top = std::trunc(y0);
  const float bottom = top + static_cast<float>(SAMPLE_WINDOW_CAPTION_HEIGHT);

  captionText.mAlign = ETextAlign::Left;
  g.DrawText(captionText, timeGrid.CaptionLo(), IRECT(rect.L, top, rect.L + SAMPLE_WINDOW_EDGE_CAPTION_WIDTH, bottom));
  captionText.mAlign = ETextAlign::Right;
  g.DrawText(captionText, timeGrid.CaptionHi(), IRECT(rect.R - SAMPLE_WINDOW_EDGE_CAPTION_WIDTH, top, rect.R, bottom));
  captionText.mAlign = ETextAlign::Center;

  for (int i = 0; i < timeGrid.NCaptions(); ++i) {
    const float z = timeGrid.GetGridZ(i);
    g.DrawVerticalLine(DARK_GRAY, rect, z, nullptr, 1.f);
    const float x = std::trunc(rect.L + std::trunc(static_cast<float>(width) * z));
    g.DrawText(captionText, timeGrid.GetCaption(i),
               IRECT(x - SAMPLE_WINDOW_GRID_CAPTION_HALF_WIDTH, top, x + SAMPLE_WINDOW_GRID_CAPTION_HALF_WIDTH, bottom));
  }
}

}  // namespace dovemarch
