/*
 * Binds a framework IPlugin to the CLAP plug-in ABI through the helper base class, translating
 * each host call into calls on the owned plug-in object. Activation sizes the processor for
 * max_frames and records maxFrames_, which process uses to refuse oversized or unactivated blocks.
 * process validates the host's buffers, gathers their channel pointers into the two scratch
 * arrays, attaches them to the plug-in and reports sleep status from the tail size and a count of
 * silent input samples. Plug-in edits travel to the host through the paramToHost_ queue, drained
 * by process or a params flush, with flushRequested_ keeping at most one main-thread flush request
 * queued. State load and latency changes are held in flags and finished later on the main thread
 * or at the next activate.
 */
#include "clap/IClapPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/IByteChunk.h"
#include "framework/IParam.h"
#include "framework/ScopedDenormalFlush.h"

namespace dovemarch {

namespace {

// CLAP positions are fixed-point integers; these factors, as doubles, turn them into seconds and
// beats.
constexpr double kSampleTimeFactor = static_cast<double>(CLAP_SECTIME_FACTOR);
constexpr double kBeatTimeFactor = static_cast<double>(CLAP_BEATTIME_FACTOR);

// Only 1 and 2 channels have a CLAP port type; any other count, such as 0 or 6, gives null, which
// leaves the port untyped.
const char* PortTypeForChannels(int channels) {
  if (channels == 2) return CLAP_PORT_STEREO;
  if (channels == 1) return CLAP_PORT_MONO;
  return nullptr;
}

// Double parameters are shown to the host normalized to 0..1; every other type is shown in real
// units and marked stepped.
bool IsDouble(const IParam& param) { return param.Type() == IParam::kTypeDouble; }

}  // namespace

// ---- construction ---------------------------------------------------------------------------------

IClapPlugin::IClapPlugin(const InstanceInfo& info, std::unique_ptr<IPlugin> plug)
    : clap::helpers::Plugin(info.mDesc, info.mHost), plug_(std::move(plug)) {
  // Both scratch arrays are sized to the larger of the input and output maximums, since one array
  // holds the inputs and then the outputs; gather never fills past this size. A negative count
  // becomes an empty array.
  const int maxChannels = std::max(plug_->MaxNChannels(ERoute::kInput), plug_->MaxNChannels(ERoute::kOutput));
  channels32_.assign(static_cast<size_t>(std::max(maxChannels, 0)), nullptr);
  channels64_.assign(static_cast<size_t>(std::max(maxChannels, 0)), nullptr);
  const clap_host* host = info.mHost;
  // A null host, name or version still gives a usable host identity.
  plug_->SetHost(host && host->name ? host->name : "", IHostAPIBase::ParseHostVersion(host ? host->version : nullptr));
  editorWidth_ = plug_->GetEditorWidth();
  editorHeight_ = plug_->GetEditorHeight();
  plug_->AttachPluginHost(this);
}

// The plug-in object leaves this binding's run loop and host calls before either goes.
IClapPlugin::~IClapPlugin() {
  // An editor still open (a host that never destroyed its GUI) goes before the run loop it uses.
  GuiTeardown();
  plug_->AttachHostRunLoop(nullptr);
  plug_->AttachPluginHost(nullptr);
  plug_.reset();
}

// Returns null when the factory makes no plug-in or construction throws, so the host sees a failed
// creation and no exception.
IClapPlugin* MakeClapInstance(const InstanceInfo& info) {
  std::unique_ptr<IPlugin> plug = MakePlug(kAPICLAP);
  if (!plug) return nullptr;
  // A construction that runs out of memory must not unwind into the host's C code.
  try {
    return new IClapPlugin(info, std::move(plug));
  } catch (...) {
    return nullptr;
  }
}

void IClapPlugin::RequestMainThreadCallback() { host_.requestCallback(); }

// ---- lifecycle ------------------------------------------------------------------------------------

bool IClapPlugin::init() noexcept {
  // A default port layout is chosen here so that port queries made before any configuration select
  // already have a valid index.
  SelectDefaultIOConfig();
  // Without host timers the framework drains its queues from on_main_thread after a request_callback.
  plug_->AttachHostRunLoop(&runLoop_);
  return true;
}

void IClapPlugin::SelectDefaultIOConfig() noexcept {
  ioConfigIdx_ = 0;
  const int nConfigs = plug_->NIOConfigs();
  // Accepts a config only when its first output bus has exactly nChans channels and its first
  // input bus has nChans too, or no channels when the plug-in type is 1.
  auto findMatch = [&](int nChans) {
    int chosen = -1;
    for (int i = 0; i < nConfigs; ++i) {
      const IOConfig* config = plug_->GetIOConfig(i);
      const int nIn = config->NBuses(ERoute::kInput);
      const int nOut = config->NBuses(ERoute::kOutput);
      if (nOut < 1 || config->NChansOnBusSAFE(ERoute::kOutput, 0) != nChans) continue;
      const int inChans = config->NChansOnBusSAFE(ERoute::kInput, 0);
      const bool inputOk = inChans == nChans || (plug_->GetPlugType() == 1 && inChans == 0);
      if (!inputOk) continue;
      if (chosen < 0) {
        chosen = i;
        continue;
      }
      const IOConfig* best = plug_->GetIOConfig(chosen);
      const int bestIn = best->NBuses(ERoute::kInput);
      const int bestOut = best->NBuses(ERoute::kOutput);
      if (nIn < bestOut || (nOut == bestOut && nOut < bestIn)) chosen = i;
    }
    return chosen;
  };

  // Stereo is assumed unless the track tells otherwise.
  int n = 2;
  bool haveTrackInfo = false;
  if (host_.hostTrackInfo) {
    if (!host_.hostTrackInfo->get) {
      host_.log(CLAP_LOG_HOST_MISBEHAVING, "clap_host_track_info is partially implemented");
    } else {
      clap_track_info info{};
      if (host_.hostTrackInfo->get(host_.clapHost(), &info)) {
        n = info.audio_channel_count;
        haveTrackInfo = true;
      }
    }
  }
  // With track info only the track's count is tried first; a failed non-stereo count, such as a
  // 1-channel track with no mono config, falls back to stereo. A failed stereo track is not
  // retried, and index 0 stays selected.
  int match = haveTrackInfo ? findMatch(n) : -1;
  if (match < 0 && !(haveTrackInfo && n == 2)) match = findMatch(2);
  if (match >= 0) ioConfigIdx_ = match;
}

bool IClapPlugin::activate(double sampleRate, uint32_t, uint32_t maxFrames) noexcept {
  // Every channel gets a buffer of max_frames doubles up front; a block size beyond any real host's
  // (a corrupt or hostile value) fails the activation instead of exhausting memory.
  if (maxFrames > kMaxBlockFrames || !(sampleRate > 0.0) || !std::isfinite(sampleRate)) {
    host_.log(CLAP_LOG_HOST_MISBEHAVING, "activate: unusable sample rate or max_frames_count");
    return false;
  }
  // The buffers for max_frames are allocated here; a size the machine cannot hold fails the
  // activation instead of unwinding into the host.
  try {
    plug_->SetBlockSize(static_cast<int>(maxFrames));
    plug_->SetSampleRate(sampleRate);
    plug_->OnActivate(true);
  } catch (...) {
    host_.log(CLAP_LOG_ERROR, "activate: cannot allocate buffers for max_frames_count");
    // Block size goes back to 0 so no partly sized buffers stay in use after a failed activation.
    plug_->SetBlockSize(0);
    return false;
  }
  // Each activation starts from reset parameter smoothing and reset DSP state.
  plug_->OnParamReset(kReset);
  plug_->OnReset();
  silentSamples_ = 0;
  // A latency change made while active waits for this moment; it is applied and the host is told
  // here. Clearing restartRequested_ lets a later change ask for a new restart.
  if (latencyChangePending_) {
    if (pendingLatency_ != plug_->GetLatency()) {
      plug_->IProcessor::SetLatency(pendingLatency_);
      if (host_.hostLatency && host_.hostLatency->changed) {
        host_.hostLatency->changed(host_.clapHost());
      } else {
        host_.log(CLAP_LOG_HOST_MISBEHAVING, "clap_host_latency is partially implemented");
      }
    }
    latencyChangePending_ = false;
    restartRequested_ = false;
  }
  // Set only after everything above succeeded, so process keeps refusing blocks until a full
  // activation.
  maxFrames_ = maxFrames;
  return true;
}

void IClapPlugin::deactivate() noexcept {
  // Zeroing maxFrames_ makes any process call after deactivate fail.
  maxFrames_ = 0;
  plug_->OnActivate(false);
}

bool IClapPlugin::startProcessing() noexcept { return true; }

void IClapPlugin::stopProcessing() noexcept {}

void IClapPlugin::reset() noexcept { plug_->OnReset(); }

// A rescan left by stateLoad goes out before the framework's own main-thread work.
void IClapPlugin::onMainThread() noexcept {
  SendPendingParamsRescan();
  plug_->OnMainThreadCallback();
}

// A value equal to the one already pending, or to the current latency when none is pending,
// changes nothing. While inactive the value simply waits for the next activate; while active
// exactly one restart request is queued until activate clears restartRequested_.
void IClapPlugin::LatencyChanged(int samples) {
  if ((latencyChangePending_ && samples == pendingLatency_) || (!latencyChangePending_ && samples == plug_->GetLatency()))
    return;
  pendingLatency_ = samples;
  latencyChangePending_ = true;
  if (isActive() && !restartRequested_) {
    restartRequested_ = true;
    runOnMainThread([this] {
      if (!isBeingDestroyed()) host_.requestRestart();
    });
  }
}

// ---- extensions -----------------------------------------------------------------------------------

const void* IClapPlugin::extension(const char* id) noexcept {
  if (!std::strcmp(id, CLAP_EXT_STATE)) return &sState;
  if (!std::strcmp(id, CLAP_EXT_RENDER)) return &sRender;
  if (!std::strcmp(id, CLAP_EXT_LATENCY)) return &sLatency;
  // Audio ports are offered only when some config has at least one bus in either direction.
  if (!std::strcmp(id, CLAP_EXT_AUDIO_PORTS)) {
    for (int i = 0; i < plug_->NIOConfigs(); ++i) {
      const IOConfig* config = plug_->GetIOConfig(i);
      if (config->NBuses(ERoute::kInput) > 0 || config->NBuses(ERoute::kOutput) > 0) return &sAudioPorts;
    }
    return nullptr;
  }
  if (!std::strcmp(id, CLAP_EXT_AUDIO_PORTS_CONFIG)) return plug_->NIOConfigs() > 0 ? &sAudioPortsConfig : nullptr;
  if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &sParams;
  if (!std::strcmp(id, CLAP_EXT_TAIL)) return &sTail;
  // The framework's timers run on the host's timers on this platform.
  if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return &sTimerSupport;
  if (!std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT)) return &sPosixFdSupport;
  // Every id not matched above is left to the GUI binding.
  return GuiExtension(id);
}

uint32_t IClapPlugin::audioPortsCount(bool isInput) const noexcept {
  const IOConfig* config = plug_->GetIOConfig(ioConfigIdx_);
  // A selected index with no config gives zero ports instead of a crash.
  return config ? static_cast<uint32_t>(config->NBuses(isInput ? ERoute::kInput : ERoute::kOutput)) : 0;
}

// Port ids are the bus indices of the selected config; bus 0 is the main port, no port is paired
// for in-place processing, and a long bus name is cut to the name field by snprintf.
bool IClapPlugin::audioPortsInfo(uint32_t index, bool isInput, clap_audio_port_info* info) const noexcept {
  if (!info || index >= audioPortsCount(isInput)) return false;
  const ERoute dir = isInput ? ERoute::kInput : ERoute::kOutput;
  const IOConfig* config = plug_->GetIOConfig(ioConfigIdx_);
  const int nBuses = config->NBuses(dir);
  const int nChans = config->NChansOnBusSAFE(dir, static_cast<int>(index));
  std::string name;
  plug_->GetBusName(dir, static_cast<int>(index), nBuses, name);
  std::memset(info, 0, sizeof(*info));
  info->id = index;
  std::snprintf(info->name, sizeof(info->name), "%s", name.c_str());
  uint32_t flags = CLAP_AUDIO_PORT_SUPPORTS_64BITS | CLAP_AUDIO_PORT_PREFERS_64BITS |
                   CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE;
  if (index == 0) flags |= CLAP_AUDIO_PORT_IS_MAIN;
  info->flags = flags;
  info->channel_count = static_cast<uint32_t>(std::max(nChans, 0));
  info->port_type = PortTypeForChannels(nChans);
  info->in_place_pair = CLAP_INVALID_ID;
  return true;
}

uint32_t IClapPlugin::audioPortsConfigCount() const noexcept { return static_cast<uint32_t>(plug_->NIOConfigs()); }

bool IClapPlugin::audioPortsConfigGet(uint32_t index, clap_audio_ports_config* config) const noexcept {
  if (!config || index >= audioPortsConfigCount()) return false;
  const IOConfig* io = plug_->GetIOConfig(static_cast<int>(index));
  std::memset(config, 0, sizeof(*config));
  config->id = index;
  // Written straight into the fixed name field: composing std::string temporaries here makes GCC 12
  // at -O3 report a false -Wrestrict.
  size_t used = 0;
  // snprintf returns the length it wanted to write, so after truncation used reaches the field
  // size and every later append returns early.
  auto append = [&](const char* separator, int count) {
    if (used >= sizeof(config->name)) return;
    const int n = std::snprintf(config->name + used, sizeof(config->name) - used, "%s%d", separator, count);
    if (n > 0) used += static_cast<size_t>(n);
  };
  // Each direction writes its first bus's channel count, then one ".count" per bus. One stereo
  // input bus and one stereo output bus give "2.2-2.2"; no input buses and one stereo output give
  // "0-2.2".
  auto appendDir = [&](ERoute dir, const char* first) {
    const int nBuses = io->NBuses(dir);
    append(first, nBuses > 0 ? io->NChansOnBusSAFE(dir, 0) : 0);
    for (int b = 0; b < nBuses; ++b) append(".", io->NChansOnBusSAFE(dir, b));
  };
  appendDir(ERoute::kInput, "");
  appendDir(ERoute::kOutput, "-");
  const int nIn = io->NBuses(ERoute::kInput);
  const int nOut = io->NBuses(ERoute::kOutput);
  config->input_port_count = static_cast<uint32_t>(nIn);
  config->output_port_count = static_cast<uint32_t>(nOut);
  const int inChans = nIn > 0 ? io->NChansOnBusSAFE(ERoute::kInput, 0) : 0;
  const int outChans = nOut > 0 ? io->NChansOnBusSAFE(ERoute::kOutput, 0) : 0;
  config->has_main_input = nIn > 0;
  config->main_input_channel_count = static_cast<uint32_t>(std::max(inChans, 0));
  config->main_input_port_type = PortTypeForChannels(inChans);
  config->has_main_output = nOut > 0;
  config->main_output_channel_count = static_cast<uint32_t>(std::max(outChans, 0));
  config->main_output_port_type = PortTypeForChannels(outChans);
  return true;
}

bool IClapPlugin::audioPortsConfigSelect(clap_id configId) noexcept {
  // Config ids are the indices from audioPortsConfigGet, so a range check is the whole validation.
  if (configId >= audioPortsConfigCount()) return false;
  ioConfigIdx_ = static_cast<int>(configId);
  return true;
}

// A negative latency from the plug-in is reported as 0.
uint32_t IClapPlugin::latencyGet() const noexcept { return static_cast<uint32_t>(std::max(plug_->GetLatency(), 0)); }

uint32_t IClapPlugin::tailGet() const noexcept {
  const int tail = plug_->GetTailSize();
  // INT32_MAX stands for an infinite tail and maps to CLAP's infinite value; negative tails become
  // 0.
  if (tail == INT32_MAX) return UINT32_MAX;
  return static_cast<uint32_t>(std::max(tail, 0));
}

bool IClapPlugin::renderHasHardRealtimeRequirement() noexcept { return false; }

bool IClapPlugin::renderSetMode(clap_plugin_render_mode mode) noexcept {
  if (mode == CLAP_RENDER_REALTIME || mode == CLAP_RENDER_OFFLINE) {
    plug_->SetRenderingOffline(mode == CLAP_RENDER_OFFLINE);
    return true;
  }
  // Any mode other than realtime or offline is logged and refused, and the current mode stays.
  const std::string message =
      "host called clap_plugin_render.set_mode with an unknown mode : " + std::to_string(mode);
  host_.log(CLAP_LOG_HOST_MISBEHAVING, message.c_str());
  return false;
}

// ---- host timers ----------------------------------------------------------------------------------

void IClapPlugin::onTimer(clap_id timerId) noexcept {
  // Host timers drive the framework's run loop, and each tick also sends any pending rescan.
  runLoop_.OnTimer(timerId);
  SendPendingParamsRescan();
}

void IClapPlugin::onPosixFd(int fd, clap_posix_fd_flags_t) noexcept { runLoop_.OnFd(fd); }

}  // namespace dovemarch

// ---- audio processing -----------------------------------------------------------------------------

namespace dovemarch {

void IClapPlugin::CopyTransport(const clap_event_transport* transport) noexcept {
  TransportInfo& t = plug_->GetTimeInfo();
  const uint32_t flags = transport->flags;
  const bool beats = (flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0;
  t.mHasTempo = (flags & CLAP_TRANSPORT_HAS_TEMPO) != 0;
  // Missing fields get fixed defaults: 120 BPM, 4/4, and -1 for every unknown position.
  t.mTempo = t.mHasTempo ? transport->tempo : 120.0;
  // Seconds are converted to samples at the current rate: a position of 2 seconds at 48000 Hz
  // gives 96000.
  t.mSamplePos = (flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE)
                     ? static_cast<double>(transport->song_pos_seconds) * plug_->GetSampleRate() / kSampleTimeFactor
                     : -1.0;
  t.mPPQPos = beats ? static_cast<double>(transport->song_pos_beats) / kBeatTimeFactor : -1.0;
  t.mLastBar = beats ? static_cast<double>(transport->bar_start) / kBeatTimeFactor : -1.0;
  t.mCycleStart = beats ? static_cast<double>(transport->loop_start_beats) / kBeatTimeFactor : -1.0;
  t.mCycleEnd = beats ? static_cast<double>(transport->loop_end_beats) / kBeatTimeFactor : -1.0;
  const bool tsig = (flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0;
  t.mNumerator = tsig ? transport->tsig_num : 4;
  t.mDenominator = tsig ? transport->tsig_denom : 4;
  t.mTransportIsRunning = (flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
  t.mTransportLoopEnabled = (flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0;
}

clap_process_status IClapPlugin::process(const clap_process* process) noexcept {
  // Over the whole call: the 32-bit conversions and the silence check meet the host's subnormal
  // samples before the block processing does.
  ScopedDenormalFlush flush;
  if (!process) return CLAP_PROCESS_ERROR;
  if (process->audio_inputs_count > 0 && !process->audio_inputs) return CLAP_PROCESS_ERROR;
  if (process->audio_outputs_count > 0 && !process->audio_outputs) return CLAP_PROCESS_ERROR;
  // The scratch buffers hold max_frames of the last activation; a longer block (or one without any
  // activation) would write past them, so it is refused before anything is touched.
  const uint32_t nFrames = process->frames_count;
  if (maxFrames_ == 0 || nFrames > maxFrames_) return CLAP_PROCESS_ERROR;

  // Pick the sample size from the first port that has channels.
  const clap_audio_buffer* probe = nullptr;
  // Only the first input port, then the first output port, is probed; a block with no channels
  // anywhere is treated as 32-bit.
  if (process->audio_inputs_count > 0 && process->audio_inputs[0].channel_count > 0)
    probe = &process->audio_inputs[0];
  else if (process->audio_outputs_count > 0 && process->audio_outputs[0].channel_count > 0)
    probe = &process->audio_outputs[0];
  const bool use64 = probe && probe->data64;

  // Walks the channels of every port in order, at most as many as the processor has channels, and
  // stores their pointers when asked. A missing buffer on a channel that would be used is a host fault.
  auto gather = [&](const clap_audio_buffer* ports, uint32_t nPorts, bool store, int& nChans) {
    nChans = 0;
    const int capacity = static_cast<int>(channels64_.size());
    for (uint32_t p = 0; p < nPorts && nChans < capacity; ++p) {
      const clap_audio_buffer& port = ports[p];
      if (port.channel_count == 0) continue;
      // A channel beyond the capacity is never read, so an extra channel with a missing buffer is
      // not an error.
      if (use64 ? !port.data64 : !port.data32) return false;
      for (uint32_t c = 0; c < port.channel_count && nChans < capacity; ++c, ++nChans) {
        if (use64 ? !port.data64[c] : !port.data32[c]) return false;
        if (!store) continue;
        if (use64)
          channels64_[static_cast<size_t>(nChans)] = port.data64[c];
        else
          channels32_[static_cast<size_t>(nChans)] = port.data32[c];
      }
    }
    return true;
  };

  // Both directions are validated before any state changes, so a faulty block leaves transport,
  // parameters and buffers as they were.
  int nIn = 0, nOut = 0;
  if (!gather(process->audio_inputs, process->audio_inputs_count, false, nIn) ||
      !gather(process->audio_outputs, process->audio_outputs_count, false, nOut))
    return CLAP_PROCESS_ERROR;

  if (process->transport) CopyTransport(process->transport);
  // Parameter values are set before the block runs; the event time reaches the plug-in only as the
  // sample offset passed to OnParamChange.
  ProcessInputEvents(process->in_events);
  // Editor MIDI and SysEx bound for the processor (none for this plug-in, whose editor sends neither).
  IMidiMsg midi;
  while (plug_->MidiMsgsFromEditor().Pop(midi)) plug_->ProcessMidiMsg(midi);
  SysExData sysex;
  while (plug_->SysExDataFromEditor().Pop(sysex)) plug_->SendSysEx(ISysEx{sysex.mOffset, sysex.mSize, sysex.mData});

  const int nFramesInt = static_cast<int>(nFrames);
  const int tail = plug_->GetTailSize();
  // Silence is tracked only for a finite, nonzero tail; the other two cases return fixed statuses
  // below.
  const bool checkSilence = tail != 0 && tail != INT32_MAX;
  bool silent = true;

  // Inputs are attached first: the pointer arrays are then reused for the outputs.
  gather(process->audio_inputs, process->audio_inputs_count, true, nIn);
  // Any nonzero sample on any attached input channel makes the block non-silent, and the scan
  // stops at the first one.
  if (checkSilence) {
    for (int c = 0; c < nIn && silent; ++c) {
      for (int i = 0; i < nFramesInt; ++i) {
        const double v = use64 ? channels64_[static_cast<size_t>(c)][i] : channels32_[static_cast<size_t>(c)][i];
        if (v != 0.0) {
          silent = false;
          break;
        }
      }
    }
  }
  // Every channel is first marked disconnected so channels the host did not supply this block are
  // not left connected from an earlier one.
  plug_->SetChannelConnections(ERoute::kInput, 0, plug_->MaxNChannels(ERoute::kInput), false);
  plug_->SetChannelConnections(ERoute::kInput, 0, nIn, true);
  if (use64)
    plug_->AttachBuffers(ERoute::kInput, 0, nIn, channels64_.data(), nFramesInt);
  else
    plug_->AttachBuffers(ERoute::kInput, 0, nIn, channels32_.data(), nFramesInt);

  gather(process->audio_outputs, process->audio_outputs_count, true, nOut);
  plug_->SetChannelConnections(ERoute::kOutput, 0, plug_->MaxNChannels(ERoute::kOutput), false);
  plug_->SetChannelConnections(ERoute::kOutput, 0, nOut, true);
  if (use64) {
    plug_->AttachBuffers(ERoute::kOutput, 0, nOut, channels64_.data(), nFramesInt);
    // The 0.0 or 0.0f argument selects the 64-bit or 32-bit processing path.
    plug_->ProcessBuffers(0.0, nFramesInt);
  } else {
    plug_->AttachBuffers(ERoute::kOutput, 0, nOut, channels32_.data(), nFramesInt);
    plug_->ProcessBuffers(0.0f, nFramesInt);
  }

  // Output events are sent after the block so edits made during processing reach the host in the
  // same call.
  ProcessOutputEvents(process->out_events);

  // With no tail the host decides from the output whether the plug-in may sleep.
  if (tail == 0) return CLAP_PROCESS_CONTINUE_IF_NOT_QUIET;
  if (tail == INT32_MAX) return CLAP_PROCESS_CONTINUE;
  // silentSamples_ counts silent input samples in a row, capped at tail. With tail 1000 and silent
  // 256-frame blocks it reads 256, 512, 768 and then 1000, so the fourth block returns sleep; any
  // sound resets it to 0.
  silentSamples_ = silent ? static_cast<int>(std::min<int64_t>(tail, int64_t{silentSamples_} + nFramesInt)) : 0;
  return silentSamples_ < tail ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_SLEEP;
}

}  // namespace dovemarch

// ---- parameters -----------------------------------------------------------------------------------

namespace dovemarch {

void IClapPlugin::ProcessInputEvents(const clap_input_events* in) noexcept {
  // A list without its functions is treated as empty.
  if (!in || !in->get || !in->size) return;
  for (uint32_t i = 0; i < in->size(in); ++i) {
    const clap_event_header* event = in->get(in, i);
    if (!event || event->size < sizeof(clap_event_header) || event->space_id != CLAP_CORE_EVENT_SPACE_ID) continue;
    if (event->type != CLAP_EVENT_PARAM_VALUE || event->size < sizeof(clap_event_param_value)) continue;
    const auto* pv = reinterpret_cast<const clap_event_param_value*>(event);
    // Parameter ids are plain indices, so an id past the count is skipped.
    if (pv->param_id >= static_cast<clap_id>(plug_->NParams())) continue;
    IParam* param = plug_->GetParam(static_cast<int>(pv->param_id));
    if (!param) continue;
    // A non-finite value from the host would poison the parameter; it is ignored.
    if (!std::isfinite(pv->value)) continue;
    // The value is taken as normalized for double parameters and as real units for the rest,
    // mirroring paramsInfo's ranges.
    const bool normalized = IsDouble(*param);
    if (normalized)
      param->SetNormalized(pv->value);
    else
      param->SetValue(pv->value);
    const int idx = static_cast<int>(pv->param_id);
    plug_->SendParameterValueFromAPI(idx, pv->value, normalized);
    plug_->OnParamChange(idx, kHost, static_cast<int>(event->time));
  }
}

void IClapPlugin::ProcessOutputEvents(const clap_output_events* out) noexcept {
  // Without try_push nothing is drained and the flag stays set, so the entries wait for a later
  // call.
  if (!out || !out->try_push) return;
  // Entries pushed after this point need a request of their own; the exchange (not a plain store)
  // makes the entries pushed before a skipped request visible to the draining below.
  flushRequested_.exchange(false, std::memory_order_acq_rel);
  ParamToHostEntry entry;
  while (paramToHost_.Pop(entry)) {
    // Kind 1 is a value; kinds 0 and 2 are gesture begin and end, as pushed by the methods below.
    if (entry.kind == 1) {
      clap_event_param_value event{};
      event.header.size = sizeof(event);
      event.header.time = 0;
      event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
      event.header.type = CLAP_EVENT_PARAM_VALUE;
      event.header.flags = 0;
      event.param_id = static_cast<clap_id>(entry.paramIdx);
      event.cookie = nullptr;
      event.note_id = -1;
      event.port_index = -1;
      event.channel = -1;
      event.key = -1;
      event.value = entry.value;
      out->try_push(out, &event.header);
    } else {
      clap_event_param_gesture event{};
      event.header.size = sizeof(event);
      event.header.time = 0;
      event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
      event.header.type = entry.kind == 0 ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
      event.header.flags = 0;
      event.param_id = static_cast<clap_id>(entry.paramIdx);
      out->try_push(out, &event.header);
    }
  }
}

// One queued request is enough for any number of entries. A request that never ran (a host that drops
// or never answers request_callback) must not silence the later ones: while one waits, the host is asked
// again for the callback (nothing more is queued), and sending the entries by any road, process or
// flush, ends the wait.
void IClapPlugin::RequestParamFlush() noexcept {
  // During processing the block's own output pass sends the entries.
  if (isProcessing()) return;  // the next process sends the entries
  // A true previous value means a flush is already queued, so only the host callback is asked for
  // again.
  if (flushRequested_.exchange(true, std::memory_order_acq_rel)) {
    host_.requestCallback();
    return;
  }
  // The task clears the flag before anything else so entries pushed after it starts can queue a
  // new request.
  const bool queued = runOnMainThread([this] {
    flushRequested_.store(false, std::memory_order_release);
    if (isBeingDestroyed()) return;
    const clap_host_params* params = host_.hostParams;
    if (params && params->request_flush) params->request_flush(host_.clapHost());
  });
  // When nothing was queued the flag is reset, so the next entry tries again.
  if (!queued) flushRequested_.store(false, std::memory_order_release);
}

void IClapPlugin::BeginParamGesture(int idx) {
  paramToHost_.Push({0, idx, 0.0});
  RequestParamFlush();
}

void IClapPlugin::ParamValueToHost(int idx, double normalizedValue) {
  const IParam* param = plug_->GetParam(idx);
  if (!param) return;
  // Non-double parameters are sent in real units, the range paramsInfo gives the host for them.
  const double value = IsDouble(*param) ? normalizedValue : param->RealFromNormalized(normalizedValue);
  paramToHost_.Push({1, idx, value});
  RequestParamFlush();
}

void IClapPlugin::EndParamGesture(int idx) {
  paramToHost_.Push({2, idx, 0.0});
  RequestParamFlush();
}

void IClapPlugin::StateChanged() {
  // Without mark_dirty an empty begin/end gesture on parameter 0 stands in as a change signal; a
  // plug-in with no parameters sends nothing.
  if (host_.stateMarkDirty()) return;
  if (plug_->NParams() < 1) return;
  BeginParamGesture(0);
  EndParamGesture(0);
}

uint32_t IClapPlugin::paramsCount() const noexcept { return static_cast<uint32_t>(plug_->NParams()); }

bool IClapPlugin::paramsInfo(uint32_t paramIndex, clap_param_info* info) const noexcept {
  if (!info || paramIndex >= paramsCount()) return false;
  const IParam* param = plug_->GetParam(static_cast<int>(paramIndex));
  std::memset(info, 0, sizeof(*info));
  info->id = paramIndex;
  // Every parameter is marked as needing process, and automatable only when the plug-in allows it.
  clap_param_info_flags flags = CLAP_PARAM_REQUIRES_PROCESS;
  if (param->GetCanAutomate()) flags |= CLAP_PARAM_IS_AUTOMATABLE;
  if (IsDouble(*param)) {
    info->min_value = 0.0;
    info->max_value = 1.0;
    info->default_value = param->DefaultValue(true);
  } else {
    flags |= CLAP_PARAM_IS_STEPPED;
    info->min_value = param->GetMin();
    info->max_value = param->GetMax();
    info->default_value = param->DefaultValue(false);
  }
  info->flags = flags;
  info->cookie = nullptr;
  std::snprintf(info->name, sizeof(info->name), "%s", param->GetName());
  std::snprintf(info->module, sizeof(info->module), "%s", param->GetGroup());
  return true;
}

bool IClapPlugin::paramsValue(clap_id paramId, double* value) noexcept {
  if (!value || paramId >= paramsCount()) return false;
  const IParam* param = plug_->GetParam(static_cast<int>(paramId));
  *value = IsDouble(*param) ? param->CurrentNormalized() : param->CurrentValue();
  return true;
}

bool IClapPlugin::paramsValueToText(clap_id paramId, double value, char* display, uint32_t size) noexcept {
  if (!display || size == 0 || paramId >= paramsCount()) return false;
  const IParam* param = plug_->GetParam(static_cast<int>(paramId));
  std::string text;
  if (IsDouble(*param)) {
    // The normalized value is taken to real units, snapped and clamped, then normalized again, so
    // the text shows a value the parameter can actually hold.
    const double n = param->NormalizedFromReal(param->SnapAndClamp(param->RealFromNormalized(value)));
    param->GetDisplay(n, true, text, true);
  } else {
    param->GetDisplay(param->SnapAndClamp(value), false, text, true);
  }
  const char* label = param->GetLabel();
  if (label && label[0]) {
    text += " ";
    text += label;
  }
  // The text and its terminator must fit: "12.5 dB" needs 8 bytes, so a size of 7 fails instead of
  // truncating.
  if (text.size() >= size) return false;
  std::memcpy(display, text.c_str(), text.size() + 1);
  return true;
}

bool IClapPlugin::paramsTextToValue(clap_id paramId, const char* display, double* value) noexcept {
  if (!display || !value || paramId >= paramsCount()) return false;
  const IParam* param = plug_->GetParam(static_cast<int>(paramId));
  const double v = param->StringToValue(display);
  *value = IsDouble(*param) ? param->NormalizedFromReal(v) : v;
  return true;
}

// Inputs are applied before outputs are drained, the same order process uses.
void IClapPlugin::paramsFlush(const clap_input_events* in, const clap_output_events* out) noexcept {
  ProcessInputEvents(in);
  ProcessOutputEvents(out);
}

// ---- state ----------------------------------------------------------------------------------------

bool IClapPlugin::stateSave(const clap_ostream* stream) noexcept {
  if (!stream || !stream->write) return false;
  IByteChunk chunk;
  if (!plug_->SerializeState(chunk)) return false;
  const uint8_t* bytes = chunk.Bytes();
  int64_t remaining = chunk.ByteCount();
  // Partial writes are continued from where they stopped; a zero, negative or overlarge count
  // fails the save.
  while (remaining > 0) {
    const int64_t written = stream->write(stream, bytes, static_cast<uint64_t>(remaining));
    if (written <= 0 || written > remaining) return false;
    bytes += written;
    remaining -= written;
  }
  return true;
}

bool IClapPlugin::stateLoad(const clap_istream* stream) noexcept {
  if (!stream || !stream->read) return false;
  IByteChunk chunk;
  uint8_t buffer[256];
  for (;;) {
    // The stream is read in 256-byte pieces until it returns 0.
    const int64_t got = stream->read(stream, buffer, sizeof(buffer));
    if (got == 0) break;
    // A negative result is an error; more than asked for is a broken stream.
    if (got < 0 || got > static_cast<int64_t>(sizeof(buffer))) return false;
    // The chunk's size is a 32-bit count: a stream beyond that cannot be a state of ours.
    if (chunk.ByteCount() > INT32_MAX - got) return false;
    chunk.AppendBytes(buffer, static_cast<int>(got));
  }
  // An empty stream is refused before the plug-in sees it.
  if (chunk.ByteCount() == 0) return false;
  // The host-visible values are snapshotted so only a load that changes them triggers a rescan.
  const std::vector<double> before = HostVisibleValues();
  // A chunk the plug-in does not consume completely counts as a failed load.
  if (plug_->UnserializeState(chunk, 0) != chunk.ByteCount()) return false;
  plug_->OnRestoreState();
  const clap_host_params* params = host_.hostParams;
  if (params) {
    // A host that offers params without all three functions gets no rescan, only a log entry.
    if (!params->rescan || !params->clear || !params->request_flush) {
      host_.log(CLAP_LOG_HOST_MISBEHAVING, "clap_host_params is partially implemented");
    } else if (HostVisibleValues() != before) {
      // Values the host already had are no news; changed ones are announced after the load.
      paramsRescanPending_ = true;
      // The rescan is left to onMainThread, which calls SendPendingParamsRescan.
      host_.requestCallback();
    }
  }
  return true;
}

std::vector<double> IClapPlugin::HostVisibleValues() noexcept {
  // Values are in the same units paramsValue reports, so the comparison in stateLoad matches what
  // the host sees.
  std::vector<double> values(paramsCount(), 0.0);
  for (clap_id id = 0; id < values.size(); ++id) paramsValue(id, &values[id]);
  return values;
}

void IClapPlugin::SendPendingParamsRescan() noexcept {
  if (!paramsRescanPending_) return;
  // The flag is cleared before the destruction check so a skipped rescan is not retried.
  paramsRescanPending_ = false;
  if (isBeingDestroyed()) return;
  const clap_host_params* params = host_.hostParams;
  if (params && params->rescan) params->rescan(host_.clapHost(), CLAP_PARAM_RESCAN_VALUES);
}

}  // namespace dovemarch
