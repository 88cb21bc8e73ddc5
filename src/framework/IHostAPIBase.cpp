/*
 * Connects the editor, the plug-in and the attached host binding. The constructor copies the
 * configuration and turns null texts into empty strings. Notifications to the host go through
 * mPluginHost only while a binding is attached. Values from the host and audio thread are pushed
 * into rings and a drain is requested. OnTimer drains those rings on the main thread, either on
 * the host's run loop or when a main-thread callback is requested, using mDrainRequested to ask at
 * most once per drain. Host identity comes from substring matching on the lowercased host name.
 */
#include "framework/IHostAPIBase.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dovemarch {

namespace {

// Names are lowercase because LookUpHost lowercases the host's name before searching.
struct HostName {
  const char* name;
  EHost code;
};

// Searched in order, first match wins: longer names go before names they contain.
constexpr HostName kHostNames[] = {
    {"reaper", kHostReaper},
    {"protools", kHostProTools},
    {"cubase", kHostCubase},
    {"nuendo", kHostNuendo},
    {"cakewalk", kHostSonar},
    {"sonar", kHostSonar},
    {"vegas", kHostVegas},
    {"fruity", kHostFL},
    {"fl studio", kHostFL},
    {"samplitude", kHostSamplitude},
    {"live", kHostAbletonLive},
    {"tracktion", kHostTracktion},
    {"waveform", kHostWaveform},
    {"ntracks", kHostNTracks},
    {"melodyne", kHostMelodynePlugin},
    {"vstmanplug", kHostVSTScanner},
    {"audiomulch", kHostAudioMulch},
    {"studio one", kHostStudioOne},
    {"bitwig", kHostBitwig},
    {"wavelab elements", kHostWavelabElements},
    {"wavelab", kHostWavelab},
    {"renoise", kHostRenoise},
    {"mixbus", kHostMixbus},
    {"ardour", kHostArdour},
    {"qtractor", kHostQtractor},
    {"carla", kHostCarla},
    {"lmms", kHostLMMS},
    {"zrythm", kHostZrythm},
    {"audacity", kHostAudacity},
    {"musescore", kHostMuseScore},
    {"logic", kHostLogic},
    {"garageband", kHostGarageBand},
};

}  // namespace

// The timer is created at construction as the framework's own timer. A binding can later hand it
// to the host's run loop.
IHostAPIBase::IHostAPIBase(const Config& config, EAPI plugAPI)
    : IPluginBase(config, plugAPI),
      mPluginName(config.pluginName ? config.pluginName : ""),
      mProductName(config.productName ? config.productName : ""),
      mMfrName(config.mfrName ? config.mfrName : ""),
      mBundleID(config.bundleID ? config.bundleID : ""),
      mAppGroupID(config.appGroupID ? config.appGroupID : ""),
      mUniqueID(config.uniqueID),
      mMfrID(config.mfrID),
      mHasUI(config.plugHasUI),
      mHostResize(config.plugHostResize),
      mStateChunks(config.plugDoesChunks),
      mEditorWidth(config.plugWidth),
      mEditorHeight(config.plugHeight) {
  SetEditorSizeLimits(config.plugMinWidth, config.plugMaxWidth, config.plugMinHeight, config.plugMaxHeight);
  CreateTimer();
}

IHostAPIBase::~IHostAPIBase() {
  // Stop before the queues go, so no tick can reach a half-destroyed object.
  if (mTimer) mTimer->Stop();
}

void IHostAPIBase::InformHostOfParamChange(int idx, double normalizedValue) {
  if (mPluginHost) mPluginHost->ParamValueToHost(idx, normalizedValue);
}

void IHostAPIBase::BeginInformHostOfParamChange(int idx) {
  if (mPluginHost) mPluginHost->BeginParamGesture(idx);
}

void IHostAPIBase::EndInformHostOfParamChange(int idx) {
  if (mPluginHost) mPluginHost->EndParamGesture(idx);
}

// With no binding attached, the resize counts as accepted.
bool IHostAPIBase::EditorResize(int width, int height) {
  return mPluginHost ? mPluginHost->ResizeEditor(width, height) : true;
}

void IHostAPIBase::InformHostOfStateChange() {
  if (mPluginHost) mPluginHost->StateChanged();
}

void IHostAPIBase::RequestMainThreadCallback() {
  if (mPluginHost) mPluginHost->RequestMainThreadCallback();
}

// The value is stored and the host informed before the base routes the UI hook with kUI.
void IHostAPIBase::SendParameterValueFromUI(int idx, double normalizedValue) {
  SetParameterValue(idx, normalizedValue);
  IEditorDelegate::SendParameterValueFromUI(idx, normalizedValue);
}

// Indices out of range are ignored. Otherwise the order is: store, tell the host, then run the
// plug-in's hook with source kUI.
void IHostAPIBase::SetParameterValue(int idx, double normalizedValue) {
  IParam* param = GetParam(idx);
  if (!param) return;
  param->SetNormalized(normalizedValue);
  InformHostOfParamChange(idx, normalizedValue);
  OnParamChange(idx, kUI, -1);
}

// Resends every parameter's current normalized value to the host.
void IHostAPIBase::DirtyParametersFromUI() {
  for (int i = 0; i < NParams(); ++i) InformHostOfParamChange(i, GetParam(i)->CurrentNormalized());
}

// When no platform resize is needed, the call succeeds without contacting the host.
bool IHostAPIBase::EditorResizeFromUI(int width, int height, bool needsPlatformResize) {
  if (needsPlatformResize) return EditorResize(width, height);
  return true;
}

bool IHostAPIBase::SendArbitraryMsgFromUI(int msgTag, int ctrlTag, int dataSize, const void* data) {
  return OnMessage(msgTag, ctrlTag, dataSize, data);
}

// At most SysExData::kMaxSize bytes are copied into a fixed entry, so a longer message is cut to
// that size. Null data or a size below 1 queues only the offset.
void IHostAPIBase::DeferSysexMsg(const ISysEx& msg) {
  SysExData entry;
  entry.mOffset = msg.mOffset;
  if (msg.mData && msg.mSize > 0) {
    entry.mSize = std::min(msg.mSize, SysExData::kMaxSize);
    std::memcpy(entry.mData, msg.mData, static_cast<size_t>(entry.mSize));
  }
  mSysExDataFromEditor.Push(entry);
}

// An unknown index returns the value untouched and queues nothing. A normalized value is converted
// to real before queuing, which is why OnTimer sends it on with normalized false.
double IHostAPIBase::SendParameterValueFromAPI(int idx, double value, bool normalized) {
  const IParam* param = GetParam(idx);
  if (!param) return value;
  const double real = normalized ? param->RealFromNormalized(value) : value;
  mParamChangeFromProcessor.Push({idx, real});
  RequestDrain();
  return real;
}

// Returns whether the ring had room. A drain is requested either way.
bool IHostAPIBase::QueueMidiMsgForEditor(const IMidiMsg& msg) {
  const bool queued = mMidiMsgsFromProcessor.Push(msg);
  RequestDrain();
  return queued;
}

bool IHostAPIBase::QueueSysexForEditor(const ISysEx& msg) {
  SysExData entry;
  entry.mOffset = msg.mOffset;
  if (msg.mData && msg.mSize > 0) {
    entry.mSize = std::min(msg.mSize, SysExData::kMaxSize);
    std::memcpy(entry.mData, msg.mData, static_cast<size_t>(entry.mSize));
  }
  const bool queued = mSysExDataFromProcessor.Push(entry);
  RequestDrain();
  return queued;
}

// The exchange lets only the first caller since the last drain request a callback.
// OnMainThreadCallback clears the flag.
void IHostAPIBase::RequestDrain() {
  if (IsTimerHostDriven()) return;
  if (!mDrainRequested.exchange(true, std::memory_order_acq_rel)) RequestMainThreadCallback();
}

// Any earlier timer is stopped before it is replaced. The new timer is not attached to a run loop,
// so the host-driven flag is reset.
void IHostAPIBase::CreateTimer() {
  if (mTimer) mTimer->Stop();
  mTimer = Timer::Create([this](Timer& timer) { OnTimer(timer); }, kTimerPeriodMs);
  mTimerHostDriven.store(false, std::memory_order_release);
}

// The rings are drained only when the plug-in has a UI, but OnIdle runs on every tick.
void IHostAPIBase::OnTimer(Timer&) {
  if (mHasUI) {
    ParamTuple change;
    while (mParamChangeFromProcessor.Pop(change)) SendParameterValueFromDelegate(change.idx, change.value, false);

    IMidiMsg msg;
    while (mMidiMsgsFromProcessor.Pop(msg)) SendMidiMsgFromDelegate(msg);

    SysExData data;
    while (mSysExDataFromProcessor.Pop(data)) {
      // This view points into the local copy, so it is valid only during the call.
      const ISysEx sysex{data.mOffset, data.mSize, data.mData};
      SendSysexMsgFromDelegate(sysex);
    }
  }
  OnIdle();
}

// Without a timer this returns false. Otherwise the host-driven flag follows whatever Attach
// reports.
bool IHostAPIBase::AttachHostRunLoop(IHostRunLoop* loop) {
  const bool driven = mTimer && mTimer->Attach(loop);
  mTimerHostDriven.store(driven, std::memory_order_release);
  return driven;
}

// Has no effect while the host's run loop drives the timer or when no timer exists.
void IHostAPIBase::OnMainThreadCallback() {
  if (IsTimerHostDriven() || !mTimer) return;
  // Cleared before draining: whatever arrives during the drain asks for another callback.
  mDrainRequested.store(false, std::memory_order_release);
  mTimer->Tick();
}

// A null name is stored as empty. The host code is looked up before OnHostIdentified, so an
// override sees it.
void IHostAPIBase::SetHost(const char* name, int version) {
  mHostName = name ? name : "";
  mHostVersion = version;
  mHost = LookUpHost(name);
  OnHostIdentified();
}

// "12.3" gives 12·65536 + 3·256 = 787200, and text that does not start with a number gives 0. The
// clamps keep each part in its own field: a minor of 300 becomes 255. The largest result,
// 32767·65536 + 65535, is exactly the int maximum.
int IHostAPIBase::ParseHostVersion(const char* versionStr) {
  if (!versionStr || !*versionStr) return 0;
  int major = 0, minor = 0, patch = 0;
  if (std::sscanf(versionStr, "%d.%d.%d", &major, &minor, &patch) < 1) return 0;
  major = std::clamp(major, 0, 0x7fff);
  minor = std::clamp(minor, 0, 0xff);
  patch = std::clamp(patch, 0, 0xff);
  return major * 65536 + minor * 256 + patch;
}

// At most 255 characters are read. The first table entry found anywhere in the lowercased name
// wins.
int IHostAPIBase::LookUpHost(const char* name) {
  if (!name) return kHostUnknown;
  std::string lower(name, strnlen(name, 255));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const HostName& host : kHostNames)
    if (lower.find(host.name) != std::string::npos) return host.code;
  return kHostUnknown;
}

// Expects NParams doubles back to back from startPos. Each current value is cast to float before
// being compared within 1e-5. Because the test is negated, a NaN on either side counts as a
// mismatch.
bool IHostAPIBase::CompareState(const uint8_t* data, int startPos) const {
  if (!data || startPos < 0) return false;
  for (int i = 0; i < NParams(); ++i) {
    double stored = 0.0;
    std::memcpy(&stored, data + startPos + i * static_cast<int>(sizeof(double)), sizeof(double));
    const float current = static_cast<float>(GetParam(i)->CurrentValue());
    if (!(std::fabs(current - stored) <= 1e-5)) return false;
  }
  return true;
}

}  // namespace dovemarch
