/*
 * Routes latency changes to the attached host binding, or applies them directly without one.
 */
#include "framework/IPlugin.h"

namespace dovemarch {

void IPlugin::SetLatency(int samples) {
  if (IPluginHost* host = GetPluginHost())
    host->LatencyChanged(samples);
  else
    IProcessor::SetLatency(samples);
}

}  // namespace dovemarch
