#pragma once
// What create_plugin hands to a new instance: the module's descriptor (kept, not copied) and the
// requesting host.

#include "clap/abi/clap.h"

namespace dovemarch {

struct InstanceInfo {
  const clap_plugin_descriptor* mDesc = nullptr;
  const clap_host* mHost = nullptr;
};

}  // namespace dovemarch
