#include "lv2/Lv2Plugin.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <set>

#include "framework/IByteChunk.h"
#include "framework/IParam.h"
#include "lv2/Lv2Ui.h"

namespace dovemarch::lv2 {

namespace {

// Every instance alive in this module. Instantiation and clean-up run on a host's main thread; the
// mutex covers a process with several hosts (or a host instantiating from several threads).
std::mutex& LiveMutex() {
  static std::mutex m;
  return m;
}
std::set<const Lv2Plugin*>& LiveInstances() {
  static std::set<const Lv2Plugin*> live;
  return live;
}

}  // namespace

Lv2Plugin::Lv2Plugin(std::unique_ptr<IPlugin> plug, int nChannels, double sampleRate, const LV2_URID_Map& map,
                     LV2_Log_Log* log, int blockSize, const LV2_Worker_Schedule* worker)
    : plug_(std::move(plug)),
      layout_{std::min(plug_->NParams(), kMaxParams), std::clamp(nChannels, 1, kMaxChannels)},
      sampleRate_(sampleRate),
      blockSize_(std::clamp(blockSize, 1, kMaxBlock)),
      worker_(worker && worker->schedule_work ? worker : nullptr),
      // The framework's timer period, as the CLAP binding's host timer files it.
      filingPeriod_(static_cast<uint32_t>(std::max(1.0, sampleRate * 0.02))) {
  lv2_log_logger_init(&logger_, const_cast<LV2_URID_Map*>(&map), log);
  transport_.MapUrids(map);
  atomChunk_ = map.map(map.handle, LV2_ATOM__Chunk);
  atomSequence_ = map.map(map.handle, LV2_ATOM__Sequence);
  stateKey_ = map.map(map.handle, kStateChunkURI);
  stateChangedUrid_ = map.map(map.handle, LV2_STATE__StateChanged);
  lv2_atom_forge_init(&forge_, const_cast<LV2_URID_Map*>(&map));
  for (int i = 0; i < layout_.nParams; ++i)
    lastControl_[static_cast<size_t>(i)] = static_cast<float>(plug_->GetParam(i)->CurrentValue());
  // Buffers for the largest piece Run hands the processor, allocated here rather than on the audio thread.
  plug_->SetBlockSize(blockSize_);
  plug_->SetSampleRate(sampleRate_);
  plug_->AttachPluginHost(this);
  std::lock_guard lock(LiveMutex());
  LiveInstances().insert(this);
}

Lv2Plugin::~Lv2Plugin() {
  {
    std::lock_guard lock(LiveMutex());
    LiveInstances().erase(this);
  }
  // A host that destroys the plug-in before its UI leaves the UI without an editor, not with a dangling one.
  if (ui_) ui_->PluginGone();
  plug_->AttachPluginHost(nullptr);
}

Lv2Plugin* Lv2Plugin::FromHandle(void* handle) noexcept {
  auto* p = static_cast<Lv2Plugin*>(handle);
  std::lock_guard lock(LiveMutex());
  return LiveInstances().count(p) ? p : nullptr;
}

void Lv2Plugin::ConnectPort(uint32_t port, void* data) noexcept {
  if (layout_.IsParam(port)) {
    controlIn_[port] = static_cast<const float*>(data);
  } else if (port == layout_.Latency()) {
    latencyOut_ = static_cast<float*>(data);
  } else if (port == layout_.Control()) {
    controlAtoms_ = static_cast<const LV2_Atom_Sequence*>(data);
  } else if (port == layout_.Notify()) {
    notify_ = static_cast<LV2_Atom_Sequence*>(data);
  } else {
    for (int c = 0; c < layout_.nChannels; ++c) {
      if (port == layout_.AudioIn(c)) audioIn_[static_cast<size_t>(c)] = static_cast<const float*>(data);
      if (port == layout_.AudioOut(c)) audioOut_[static_cast<size_t>(c)] = static_cast<float*>(data);
    }
  }
}

void Lv2Plugin::Activate() noexcept {
  // Kelvor sizes its own buffers here; a failure leaves the instance inactive (silent) instead of
  // unwinding into the host.
  try {
    plug_->OnActivate(true);
  } catch (...) {
    lv2_log_error(&logger_, "Plimvex: cannot allocate buffers at activation\n");
    return;
  }
  plug_->OnParamReset(kReset);
  plug_->OnReset();
  active_ = true;
}

void Lv2Plugin::Deactivate() noexcept {
  if (!active_) return;
  active_ = false;
  plug_->OnActivate(false);
}

void Lv2Plugin::ApplyControlPorts() noexcept {
  for (int i = 0; i < layout_.nParams; ++i) {
    const float* port = controlIn_[static_cast<size_t>(i)];
    if (!port) continue;
    const float v = *port;
    // Unchanged ports leave the parameter alone, so a restored state's values stand until the host
    // moves the control; a non-finite value would poison the parameter and is ignored.
    if (v == lastControl_[static_cast<size_t>(i)] || !std::isfinite(v)) continue;
    lastControl_[static_cast<size_t>(i)] = v;
    IParam* param = plug_->GetParam(i);
    param->SetValue(v);
    // Only an open editor drains the queue towards it; with none, the changes would pile up and an
    // editor opened later would replay old values over the ones it read from the parameters.
    if (uiAttached_.load(std::memory_order_acquire)) plug_->SendParameterValueFromAPI(i, v, false);
    plug_->OnParamChange(i, kHost, 0);
  }
}

void Lv2Plugin::ProcessSegment(uint32_t offset, uint32_t nFrames) noexcept {
  const int nCh = layout_.nChannels;
  while (nFrames > 0) {
    const int n = static_cast<int>(std::min<uint32_t>(nFrames, static_cast<uint32_t>(blockSize_)));
    for (int c = 0; c < nCh; ++c) {
      // The processor only reads its inputs; the pointer array type is shared with the outputs.
      segmentIn_[static_cast<size_t>(c)] = const_cast<float*>(audioIn_[static_cast<size_t>(c)]) + offset;
      segmentOut_[static_cast<size_t>(c)] = audioOut_[static_cast<size_t>(c)] + offset;
    }
    transport_.Fill(plug_->GetTimeInfo());
    plug_->SetChannelConnections(ERoute::kInput, 0, plug_->MaxNChannels(ERoute::kInput), false);
    plug_->SetChannelConnections(ERoute::kInput, 0, nCh, true);
    plug_->AttachBuffers(ERoute::kInput, 0, nCh, segmentIn_.data(), n);
    plug_->SetChannelConnections(ERoute::kOutput, 0, plug_->MaxNChannels(ERoute::kOutput), false);
    plug_->SetChannelConnections(ERoute::kOutput, 0, nCh, true);
    plug_->AttachBuffers(ERoute::kOutput, 0, nCh, segmentOut_.data(), n);
    plug_->ProcessBuffers(0.0f, n);
    transport_.Advance(n, sampleRate_);
    offset += static_cast<uint32_t>(n);
    nFrames -= static_cast<uint32_t>(n);
  }
}

void Lv2Plugin::WriteNotifications() noexcept {
  if (!notify_) return;
  // The host sets the atom's size to the buffer's capacity before each run.
  const uint32_t capacity = notify_->atom.size;
  lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<uint8_t*>(notify_), capacity);
  LV2_Atom_Forge_Frame sequence;
  if (!lv2_atom_forge_sequence_head(&forge_, &sequence, 0)) return;
  if (stateChanged_.exchange(false, std::memory_order_acq_rel)) {
    LV2_Atom_Forge_Frame object;
    if (lv2_atom_forge_frame_time(&forge_, 0) && lv2_atom_forge_object(&forge_, &object, 0, stateChangedUrid_))
      lv2_atom_forge_pop(&forge_, &object);
    else
      stateChanged_.store(true, std::memory_order_release);  // no room: the next run tells it
  }
  lv2_atom_forge_pop(&forge_, &sequence);
}

void Lv2Plugin::Run(uint32_t nFrames) noexcept {
  if (latencyOut_) *latencyOut_ = static_cast<float>(std::max(plug_->GetLatency(), 0));
  WriteNotifications();
  for (int c = 0; c < layout_.nChannels; ++c)
    if (!audioIn_[static_cast<size_t>(c)] || !audioOut_[static_cast<size_t>(c)]) return;  // host fault
  if (!active_) {
    for (int c = 0; c < layout_.nChannels; ++c)
      std::fill_n(audioOut_[static_cast<size_t>(c)], nFrames, 0.0f);
    return;
  }
  ApplyControlPorts();
  uint32_t done = 0;
  // Positions take effect at their frame: the audio before an event plays at the previous position.
  if (controlAtoms_ && controlAtoms_->atom.type == atomSequence_) {
    LV2_ATOM_SEQUENCE_FOREACH(controlAtoms_, ev) {
      const LV2_Atom& body = ev->body;
      if (body.type != transport_.AtomObject() && body.type != transport_.AtomBlank()) continue;
      const uint32_t at = static_cast<uint32_t>(std::clamp<int64_t>(ev->time.frames, done, nFrames));
      if (at > done) ProcessSegment(done, at - done);
      done = at;
      transport_.Apply(reinterpret_cast<const LV2_Atom_Object*>(&body));
    }
  }
  if (nFrames > done) ProcessSegment(done, nFrames - done);
  ScheduleFiling(nFrames);
}

void Lv2Plugin::ScheduleFiling(uint32_t nFrames) noexcept {
  if (!worker_ || uiAttached_.load(std::memory_order_acquire)) return;
  framesSinceFiling_ += nFrames;
  if (framesSinceFiling_ < filingPeriod_ || filingPending_.exchange(true, std::memory_order_acq_rel)) return;
  framesSinceFiling_ = 0;
  // A message of a few bytes, not an empty one: some hosts (jalv 1.6) fail on a zero-size request.
  static constexpr uint32_t kFileCapture = 1;
  if (worker_->schedule_work(worker_->handle, sizeof(kFileCapture), &kFileCapture) != LV2_WORKER_SUCCESS)
    filingPending_.store(false, std::memory_order_release);
}

LV2_Worker_Status Lv2Plugin::Work() noexcept {
  {
    // Never waits: a host that works inside Run must not block the audio thread on an editor coming or
    // going; the next request files what this one skips.
    std::unique_lock lock(storeMutex_, std::try_to_lock);
    if (lock.owns_lock() && !ui_) plug_->OnIdle();
  }
  filingPending_.store(false, std::memory_order_release);
  return LV2_WORKER_SUCCESS;
}

void Lv2Plugin::AttachUi(Lv2Ui* ui) noexcept {
  std::lock_guard lock(storeMutex_);
  ui_ = ui;
  uiAttached_.store(ui != nullptr, std::memory_order_release);
}

// ---- state ----------------------------------------------------------------------------------------

LV2_State_Status Lv2Plugin::Save(LV2_State_Store_Function store, LV2_State_Handle handle) noexcept {
  if (!store) return LV2_STATE_ERR_UNKNOWN;
  IByteChunk chunk;
  try {
    if (!plug_->SerializeState(chunk)) return LV2_STATE_ERR_UNKNOWN;
  } catch (...) {
    return LV2_STATE_ERR_UNKNOWN;
  }
  return store(handle, stateKey_, chunk.Bytes(), static_cast<size_t>(chunk.ByteCount()), atomChunk_,
               LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Plugin::Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) noexcept {
  if (!retrieve) return LV2_STATE_ERR_UNKNOWN;
  size_t size = 0;
  uint32_t type = 0, flags = 0;
  const void* data = retrieve(handle, stateKey_, &size, &type, &flags);
  // A state without the chunk (a host's default state, which holds only port values) leaves the
  // plug-in as it is.
  if (!data) return LV2_STATE_SUCCESS;
  if (type != atomChunk_) {
    lv2_log_error(&logger_, "Plimvex: the state's chunk has the wrong type; nothing restored\n");
    return LV2_STATE_ERR_BAD_TYPE;
  }
  if (size == 0 || size > static_cast<size_t>(INT32_MAX)) {
    lv2_log_error(&logger_, "Plimvex: the state's chunk is empty or too large; nothing restored\n");
    return LV2_STATE_ERR_UNKNOWN;
  }
  try {
    IByteChunk chunk;
    chunk.AppendBytes(static_cast<const uint8_t*>(data), static_cast<int>(size));
    if (plug_->UnserializeState(chunk, 0) != chunk.ByteCount()) {
      lv2_log_error(&logger_, "Plimvex: the state's chunk (%zu bytes) was refused; nothing restored\n", size);
      return LV2_STATE_ERR_UNKNOWN;
    }
  } catch (...) {
    lv2_log_error(&logger_, "Plimvex: out of memory restoring the state; nothing restored\n");
    return LV2_STATE_ERR_UNKNOWN;
  }
  plug_->OnRestoreState();
  return LV2_STATE_SUCCESS;
}

// ---- towards the host -----------------------------------------------------------------------------

void Lv2Plugin::BeginParamGesture(int idx) {
  if (ui_ && layout_.IsParam(static_cast<uint32_t>(idx))) ui_->Touch(static_cast<uint32_t>(idx), true);
}

void Lv2Plugin::ParamValueToHost(int idx, double normalizedValue) {
  if (!ui_ || !layout_.IsParam(static_cast<uint32_t>(idx))) return;
  const IParam* param = plug_->GetParam(idx);
  ui_->WriteControl(static_cast<uint32_t>(idx), static_cast<float>(param->RealFromNormalized(normalizedValue)));
}

void Lv2Plugin::EndParamGesture(int idx) {
  if (ui_ && layout_.IsParam(static_cast<uint32_t>(idx))) ui_->Touch(static_cast<uint32_t>(idx), false);
}

bool Lv2Plugin::ResizeEditor(int width, int height) { return ui_ ? ui_->RequestSize(width, height) : true; }

// The latency port reports the new value from the next run on; hosts read it there.
void Lv2Plugin::LatencyChanged(int samples) { plug_->IProcessor::SetLatency(samples); }

}  // namespace dovemarch::lv2
