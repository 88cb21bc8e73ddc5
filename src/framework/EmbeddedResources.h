// The resource files compiled into the module (generated at build time from resources/).
#pragma once

#include <cstddef>
#include <cstdint>

namespace dovemarch {

struct EmbeddedResource
{
  const char* name;
  const uint8_t* data;
  size_t size;
};

extern const EmbeddedResource kEmbeddedResources[];
extern const size_t kNumEmbeddedResources;

} // namespace dovemarch
