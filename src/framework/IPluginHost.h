#pragma once
// What a plug-in object may ask of the host, whatever the plug-in format: each format binding
// implements this and attaches itself to the plug-in object it holds. Timers and descriptor watches
// come separately, through the IHostRunLoop the binding attaches. Main thread unless a method says
// otherwise.

namespace dovemarch {

class IPluginHost {
 public:
  virtual ~IPluginHost() = default;

  // Parameter gestures and values travelling to the host, so its automation records them.
  virtual void BeginParamGesture(int idx) = 0;
  virtual void ParamValueToHost(int idx, double normalizedValue) = 0;
  virtual void EndParamGesture(int idx) = 0;
  // The editor's wish for a new size in device pixels; true when the host took it or need not be asked.
  virtual bool ResizeEditor(int width, int height) = 0;
  // Any thread, must not block: asks the host for a main-thread call that reaches OnMainThreadCallback.
  virtual void RequestMainThreadCallback() = 0;
  // The saved state changed by a user edit: the host should count the project as modified.
  virtual void StateChanged() = 0;
  // The processing latency changes; the binding tells the host when it is allowed to.
  virtual void LatencyChanged(int samples) = 0;
};

}  // namespace dovemarch
