// The three process-wide resource caches shared by every editor of the process. Each graphics
// context retains them while it exists; the last one to go empties them.
#pragma once

#include "graphics/IDrawBackend.h"
#include "graphics/StaticStorage.h"

namespace dovemarch {

StaticStorage<APIBitmap>& BitmapCache();
StaticStorage<APIFont>& FontCache();
StaticStorage<PlatformFont>& FontDescriptorCache();

void RetainResourceCaches();
void ReleaseResourceCaches();

} // namespace dovemarch
