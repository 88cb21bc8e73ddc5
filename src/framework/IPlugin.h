#pragma once
// The format-neutral plug-in object a format binding holds: host messaging and the audio processor in
// one. It reaches the host only through the IPluginHost and IHostRunLoop its binding attaches, so the
// same object runs unchanged under every binding.

#include <memory>

#include "framework/IHostAPIBase.h"
#include "framework/IProcessor.h"

namespace dovemarch {

class IPlugin : public IHostAPIBase, public IProcessor {
 public:
  IPlugin(const Config& config, EAPI plugAPI) : IHostAPIBase(config, plugAPI), IProcessor(config, plugAPI) {}

  // Through the binding, which applies the new latency when the host allows; applied at once without one.
  void SetLatency(int samples) override;
};

// Made by the plug-in: one new plug-in object for a binding of the given format, null when it cannot
// be built. Two constructions never overlap, whichever threads ask.
std::unique_ptr<IPlugin> MakePlug(EAPI plugAPI);

}  // namespace dovemarch
