#pragma once

// The colour maps of the amplitude pictures, numbered as the "colormap" parameter's values.
// Shared by the plug-in's parameter and the display model; free of graphics.

namespace dovemarch {

enum EColorMap : int {
  kColorMapPompeii = 0,
  kColorMapThermal = 1,
  kColorMapChlorine = 2,
  kColorMapBrrr = 3,
  kNumColorMaps = 4,
};

}  // namespace dovemarch
