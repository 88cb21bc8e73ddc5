#pragma once

// Framework base between the plug-in, the host binding and the editor. Turns editor edits into
// parameter changes plus host notifications (the notifications themselves are the binding's
// virtuals), carries host changes to the editor through lock-free rings drained by a 20 ms main-thread
// timer, passes editor MIDI/SysEx towards the audio thread, and records which host runs the plug-in.
//
// The timer is a host timer on Linux: the binding calls AttachHostRunLoop from its init once the host's
// timer-support is known (the run loop dispatches the host's timers), and, for a host without timers,
// answers RequestMainThreadCallback (CLAP's request_callback) and calls OnMainThreadCallback from the
// host's main-thread call. The binding must detach (AttachHostRunLoop(nullptr), AttachPluginHost(nullptr))
// before it is destroyed, because this base may outlive it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/IHostRunLoop.h"
#include "framework/IMidiMsg.h"
#include "framework/IPluginBase.h"
#include "framework/IPluginHost.h"
#include "framework/SpscRing.h"
#include "framework/Timer.h"

namespace dovemarch {

enum EHost : int {
  kHostUnknown = 0,
  kHostReaper,
  kHostProTools,
  kHostCubase,
  kHostNuendo,
  kHostSonar,
  kHostVegas,
  kHostFL,
  kHostSamplitude,
  kHostAbletonLive,
  kHostTracktion,
  kHostWaveform,
  kHostNTracks,
  kHostMelodynePlugin,
  kHostVSTScanner,
  kHostAudioMulch,
  kHostStudioOne,
  kHostBitwig,
  kHostWavelabElements,
  kHostWavelab,
  kHostRenoise,
  kHostArdour,
  kHostMixbus,
  kHostQtractor,
  kHostCarla,
  kHostLMMS,
  kHostZrythm,
  kHostAudacity,
  kHostMuseScore,
  kHostLogic,
  kHostGarageBand,
};

class IHostAPIBase : public IPluginBase {
 public:
  static constexpr uint32_t kTimerPeriodMs = 20;
  static constexpr size_t kParamQueueSize = 512;
  static constexpr size_t kMidiQueueSize = 32;
  static constexpr size_t kSysExQueueSize = 4;

  struct ParamTuple {
    int32_t idx = 0;
    double value = 0.0;
  };
  static_assert(sizeof(ParamTuple) == 16);

  using ParamChangeQueue = SpscRing<ParamTuple, kParamQueueSize>;
  using MidiQueue = SpscRing<IMidiMsg, kMidiQueueSize>;
  using SysExQueue = SpscRing<SysExData, kSysExQueueSize>;

  IHostAPIBase(const Config& config, EAPI plugAPI);
  ~IHostAPIBase() override;

  // ---- towards the host, through the attached binding (nothing happens without one) ----
  // The binding attaches itself after construction and detaches (null) before it goes.
  void AttachPluginHost(IPluginHost* host) { mPluginHost = host; }
  IPluginHost* GetPluginHost() const { return mPluginHost; }
  virtual void InformHostOfParamChange(int idx, double normalizedValue);
  virtual void BeginInformHostOfParamChange(int idx);
  virtual void EndInformHostOfParamChange(int idx);
  virtual bool EditorResize(int width, int height);
  // Main thread: the plug-in's saved state changed by a user edit, so the host should count the
  // project as modified. Call once per completed gesture, never from a state load.
  virtual void InformHostOfStateChange();
  // Any thread, must not block: asks the host to call OnMainThreadCallback soon. Called only while no host
  // timer drives the queues, at most once per drain.
  virtual void RequestMainThreadCallback();

  // ---- editor to plug-in and host (main thread) ----
  void BeginInformHostOfParamChangeFromUI(int idx) override { BeginInformHostOfParamChange(idx); }
  void SendParameterValueFromUI(int idx, double normalizedValue) override;
  void EndInformHostOfParamChangeFromUI(int idx) override { EndInformHostOfParamChange(idx); }
  bool EditorResizeFromUI(int width, int height, bool needsPlatformResize) override;
  void SetParameterValue(int idx, double normalizedValue);
  void DirtyParametersFromUI();
  void SendMidiMsgFromUI(const IMidiMsg& msg) { DeferMidiMsg(msg); }
  void SendSysexMsgFromUI(const ISysEx& msg) { DeferSysexMsg(msg); }
  bool SendArbitraryMsgFromUI(int msgTag, int ctrlTag, int dataSize, const void* data);
  virtual bool OnMessage(int, int, int, const void*) { return false; }

  // ---- host to editor (audio or main thread) ----
  // Queues {idx, real value} for the editor; the parameter itself was already set by the caller.
  double SendParameterValueFromAPI(int idx, double value, bool normalized);
  bool QueueMidiMsgForEditor(const IMidiMsg& msg);
  bool QueueSysexForEditor(const ISysEx& msg);

  // ---- timer (main thread) ----
  void CreateTimer();
  virtual void OnTimer(Timer& timer);
  virtual void OnIdle() {}
  // Returns true when the host's run loop now drives the timer.
  bool AttachHostRunLoop(IHostRunLoop* loop);
  void OnMainThreadCallback();
  bool IsTimerHostDriven() const { return mTimerHostDriven.load(std::memory_order_acquire); }
  Timer* GetTimer() const { return mTimer.get(); }

  // ---- host identification ----
  void SetHost(const char* name, int version);
  // "major.minor.patch" as major * 65536 + minor * 256 + patch; missing parts count 0, null or empty gives 0.
  static int ParseHostVersion(const char* versionStr);
  static int LookUpHost(const char* name);
  virtual void OnHostIdentified() {}
  const std::string& GetHostName() const { return mHostName; }

  bool CompareState(const uint8_t* data, int startPos) const;

  // ---- configuration ----
  const std::string& GetPluginName() const { return mPluginName; }
  const std::string& GetProductName() const { return mProductName; }
  const std::string& GetMfrName() const { return mMfrName; }
  const std::string& GetBundleID() const { return mBundleID; }
  const std::string& GetAppGroupID() const { return mAppGroupID; }
  int32_t GetUniqueID() const { return mUniqueID; }
  int32_t GetMfrID() const { return mMfrID; }
  bool HasUI() const { return mHasUI; }
  bool GetHostResizeEnabled() const { return mHostResize; }
  bool DoesStateChunks() const { return mStateChunks; }
  int GetEditorWidth() const { return mEditorWidth; }
  int GetEditorHeight() const { return mEditorHeight; }

  // ---- queues towards the audio thread, drained by the binding's process ----
  MidiQueue& MidiMsgsFromEditor() { return mMidiMsgsFromEditor; }
  SysExQueue& SysExDataFromEditor() { return mSysExDataFromEditor; }

 protected:
  void DeferMidiMsg(const IMidiMsg& msg) { mMidiMsgsFromEditor.Push(msg); }
  void DeferSysexMsg(const ISysEx& msg);
  // Any thread, wait-free: makes sure the timer runs soon. Nothing to do while the host's timer
  // drives it; otherwise at most one main-thread callback request per drain.
  void RequestDrain();

 private:

  std::string mPluginName;
  std::string mProductName;
  std::string mMfrName;
  std::string mBundleID;
  std::string mAppGroupID;
  int32_t mUniqueID = 0;
  int32_t mMfrID = 0;
  bool mHasUI = false;
  bool mHostResize = false;
  bool mStateChunks = false;
  int mEditorWidth = 0;
  int mEditorHeight = 0;
  std::string mHostName;

  ParamChangeQueue mParamChangeFromProcessor;
  MidiQueue mMidiMsgsFromEditor;
  MidiQueue mMidiMsgsFromProcessor;
  SysExQueue mSysExDataFromEditor;
  SysExQueue mSysExDataFromProcessor;

  IPluginHost* mPluginHost = nullptr;
  std::unique_ptr<Timer> mTimer;
  std::atomic<bool> mTimerHostDriven{false};
  std::atomic<bool> mDrainRequested{false};
};

}  // namespace dovemarch
