#pragma once

#include "graphics/IGraphicsStructs.h"

// Colours of the mod drawing that the framework does not name.
namespace dovemarch {

inline constexpr IColor MED_GREEN(255, 0, 160, 0);

}  // namespace dovemarch
