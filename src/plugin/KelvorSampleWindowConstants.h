#pragma once

#include "graphics/IGraphicsStructs.h"
#include "plugin/EColorMap.h"

namespace dovemarch {

// The three stops of one colour map, each R, G, B in 0..255.
struct ColorMapStops {
  int outer[3];
  int middle[3];
  int centre[3];
};

inline constexpr ColorMapStops COLOR_MAP_STOPS[kNumColorMaps] = {
    {{255, 94, 0}, {255, 231, 10}, {255, 255, 240}},  // pompeii
    {{0, 0, 255}, {255, 0, 0}, {255, 255, 0}},        // thermal
    {{0, 0, 128}, {0, 255, 0}, {255, 255, 255}},      // chlorine
    {{95, 0, 255}, {18, 227, 255}, {255, 255, 255}},  // brrr
};

// Grid lines of the sample windows and the main view; darker than the framework's COLOR_DARK_GRAY.
inline constexpr IColor DARK_GRAY(255, 63, 63, 63);

// Time captions: font size and the caption row's placement around the window.
inline constexpr float SAMPLE_WINDOW_CAPTION_SIZE = 11.f;
inline constexpr float SAMPLE_WINDOW_CAPTION_ABOVE = 15.f;   // row top above the window's top edge
inline constexpr float SAMPLE_WINDOW_CAPTION_BELOW = 5.f;    // row top below the window's bottom edge
inline constexpr int SAMPLE_WINDOW_CAPTION_HEIGHT = 10;
inline constexpr float SAMPLE_WINDOW_EDGE_CAPTION_WIDTH = 36.f;
inline constexpr float SAMPLE_WINDOW_GRID_CAPTION_HALF_WIDTH = 18.f;

}  // namespace dovemarch
