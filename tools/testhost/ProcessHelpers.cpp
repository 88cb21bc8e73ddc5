/*
 * Builds what a test host hands a CLAP plug-in: audio buffers in 32- or 64-bit form, a transport
 * event that can be advanced, and single parameter, note and MIDI events. It also provides event
 * lists that keep their own copies of events, memory streams that can be set to fail or move short
 * counts, and a clap_process_t tying them together. Each list and stream stores its own address as
 * ctx, so it must stay at that address while a plug-in uses its CLAP struct.
 */
#include "ProcessHelpers.h"

#include <algorithm>
#include <cmath>

namespace testhost {

// ----------------------------------------------------------------------------------------------- audio

AudioBuffers::AudioBuffers(uint32_t inChannels, uint32_t outChannels, uint32_t frames, SampleSize size, bool inPlace)
   : mInChannels(inChannels)
   , mOutChannels(outChannels)
   , mFrames(frames)
   , mSize(size)
{
   // Stores of both sample sizes exist whatever size is chosen: indices 0 to inChannels - 1 hold
   // inputs and the rest hold outputs. In, Out and the setters read or write the one that mSize
   // selects.
   const uint32_t total = inChannels + outChannels;
   // Allocated at the full size before any pointer is taken, so the pointers stay valid.
   mStore32.assign(total, std::vector<float>(frames, 0.f));
   mStore64.assign(total, std::vector<double>(frames, 0.0));
   for (uint32_t c = 0; c < inChannels; ++c)
   {
      mIn32.push_back(mStore32[c].data());
      mIn64.push_back(mStore64[c].data());
   }
   for (uint32_t c = 0; c < outChannels; ++c)
   {
      // In place, output c shares input c's storage while c is below the input count. With 2
      // inputs and 3 outputs, outputs 0 and 1 are the input buffers and only output 2 uses its own
      // store.
      const bool shared = inPlace && c < inChannels;
      mOut32.push_back(shared ? mIn32[c] : mStore32[inChannels + c].data());
      mOut64.push_back(shared ? mIn64[c] : mStore64[inChannels + c].data());
   }
   // Only the pointer array of the chosen size reaches the plug-in; the other one is null.
   const bool is64 = size == SampleSize::k64;
   mInBuffer.channel_count = inChannels;
   mInBuffer.data32 = is64 ? nullptr : mIn32.data();
   mInBuffer.data64 = is64 ? mIn64.data() : nullptr;
   mOutBuffer.channel_count = outChannels;
   mOutBuffer.data32 = is64 ? nullptr : mOut32.data();
   mOutBuffer.data64 = is64 ? mOut64.data() : nullptr;
}

double AudioBuffers::In(uint32_t channel, uint32_t frame) const
{
   return mSize == SampleSize::k64 ? mIn64[channel][frame] : mIn32[channel][frame];
}

double AudioBuffers::Out(uint32_t channel, uint32_t frame) const
{
   return mSize == SampleSize::k64 ? mOut64[channel][frame] : mOut32[channel][frame];
}

void AudioBuffers::SetIn(uint32_t channel, uint32_t frame, double value)
{
   if (mSize == SampleSize::k64)
      mIn64[channel][frame] = value;
   else
      mIn32[channel][frame] = static_cast<float>(value);
}

void AudioBuffers::SetOut(uint32_t channel, uint32_t frame, double value)
{
   if (mSize == SampleSize::k64)
      mOut64[channel][frame] = value;
   else
      mOut32[channel][frame] = static_cast<float>(value);
}

// ------------------------------------------------------------------------------------------- transport

namespace {
// Converts beats or seconds to CLAP's fixed-point time by multiplying by CLAP_BEATTIME_FACTOR and
// rounding to the nearest integer, so half a beat becomes half the factor.
int64_t Fixed(double v) { return static_cast<int64_t>(std::llround(v * static_cast<double>(CLAP_BEATTIME_FACTOR))); }
} // namespace

TransportBuilder::TransportBuilder()
{
   // Only the header is set here; timelines, tempo, signature and flags come from the setters
   // below.
   mTransport.header.size = sizeof(clap_event_transport_t);
   mTransport.header.type = CLAP_EVENT_TRANSPORT;
   mTransport.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
}

void TransportBuilder::SetFlag(uint32_t flag, bool on)
{
   // Sets or clears just the bits of flag and leaves the other flags as they were.
   mTransport.flags = on ? (mTransport.flags | flag) : (mTransport.flags & ~flag);
}

TransportBuilder& TransportBuilder::Seconds(double seconds)
{
   // The unrounded value is kept in mSeconds (and in mBeats by Beats), so Advance adds to exact
   // values rather than to the rounded fixed-point fields.
   mSeconds = seconds;
   mTransport.song_pos_seconds = Fixed(seconds);
   SetFlag(CLAP_TRANSPORT_HAS_SECONDS_TIMELINE, true);
   return *this;
}

TransportBuilder& TransportBuilder::Beats(double beats)
{
   mBeats = beats;
   mTransport.song_pos_beats = Fixed(beats);
   SetFlag(CLAP_TRANSPORT_HAS_BEATS_TIMELINE, true);
   return *this;
}

TransportBuilder& TransportBuilder::Tempo(double bpm, double increment)
{
   mTransport.tempo = bpm;
   mTransport.tempo_inc = increment;
   SetFlag(CLAP_TRANSPORT_HAS_TEMPO, true);
   return *this;
}

TransportBuilder& TransportBuilder::TimeSignature(uint16_t num, uint16_t denom)
{
   mTransport.tsig_num = num;
   mTransport.tsig_denom = denom;
   SetFlag(CLAP_TRANSPORT_HAS_TIME_SIGNATURE, true);
   return *this;
}

TransportBuilder& TransportBuilder::BarStart(double beats, int32_t barNumber)
{
   // Bar start and the loop bounds set no flag; the loop flag is set on its own through
   // LoopActive.
   mTransport.bar_start = Fixed(beats);
   mTransport.bar_number = barNumber;
   return *this;
}

TransportBuilder& TransportBuilder::LoopBeats(double startBeats, double endBeats)
{
   mTransport.loop_start_beats = Fixed(startBeats);
   mTransport.loop_end_beats = Fixed(endBeats);
   return *this;
}

TransportBuilder& TransportBuilder::LoopSeconds(double startSeconds, double endSeconds)
{
   mTransport.loop_start_seconds = Fixed(startSeconds);
   mTransport.loop_end_seconds = Fixed(endSeconds);
   return *this;
}

TransportBuilder& TransportBuilder::LoopActive(bool active)
{
   SetFlag(CLAP_TRANSPORT_IS_LOOP_ACTIVE, active);
   return *this;
}

TransportBuilder& TransportBuilder::Playing(bool playing)
{
   SetFlag(CLAP_TRANSPORT_IS_PLAYING, playing);
   return *this;
}

TransportBuilder& TransportBuilder::Recording(bool recording)
{
   SetFlag(CLAP_TRANSPORT_IS_RECORDING, recording);
   return *this;
}

// Advances each timeline that is already set: seconds by frames / sampleRate, and beats by that
// times bpm / 60, using 120 bpm when no tempo is set. For example, 24000 frames at 48000 Hz and
// 120 bpm add 0.5 s and 1 beat. A timeline that was never set stays unset.
TransportBuilder& TransportBuilder::Advance(uint32_t frames, double sampleRate)
{
   const double seconds = frames / sampleRate;
   if (mTransport.flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE)
      Seconds(mSeconds + seconds);
   if (mTransport.flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE)
   {
      const double bpm = (mTransport.flags & CLAP_TRANSPORT_HAS_TEMPO) ? mTransport.tempo : 120.0;
      Beats(mBeats + seconds * bpm / 60.0);
   }
   return *this;
}

// -------------------------------------------------------------------------------------------- events

clap_event_param_value_t ParamValueEvent(clap_id param, double value, uint32_t time)
{
   clap_event_param_value_t e{};
   // The header flags are 0, and -1 for note id, port, channel and key addresses the parameter
   // without narrowing it to a note or channel.
   e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
   e.param_id = param;
   e.note_id = -1;
   e.port_index = -1;
   e.channel = -1;
   e.key = -1;
   e.value = value;
   return e;
}

clap_event_param_gesture_t ParamGestureEvent(clap_id param, bool begin, uint32_t time)
{
   clap_event_param_gesture_t e{};
   // The gesture type is picked at run time, so it is cast to the header's 16-bit type field.
   e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID,
               static_cast<uint16_t>(begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END), 0};
   e.param_id = param;
   return e;
}

clap_event_note_t NoteEvent(uint16_t type, int16_t key, double velocity, uint32_t time)
{
   clap_event_note_t e{};
   // The type is passed through as given, so one helper serves every note event type; port and
   // channel are 0 and the note id is -1.
   e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
   e.note_id = -1;
   e.port_index = 0;
   e.channel = 0;
   e.key = key;
   e.velocity = velocity;
   return e;
}

clap_event_midi_t MidiEvent(uint8_t status, uint8_t data1, uint8_t data2, uint32_t time)
{
   clap_event_midi_t e{};
   e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
   e.data[0] = status;
   e.data[1] = data1;
   e.data[2] = data2;
   return e;
}

void EventStore::AddRaw(const void* event, size_t bytes)
{
   // Copies the event into max_align_t units so that the header cast in Header is aligned. With
   // 16-byte units, 40 bytes take (40 + 15) / 16 + 1 = 4 units, and the spare unit past the
   // rounded size stays zeroed.
   std::vector<std::max_align_t> slot((bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t) + 1);
   std::memcpy(slot.data(), event, bytes);
   mEvents.push_back(std::move(slot));
}

const clap_event_header_t* EventStore::Header(size_t i) const
{
   // An index past the end gives null instead of reading out of range.
   if (i >= mEvents.size() || mEvents[i].empty())
      return nullptr;
   return reinterpret_cast<const clap_event_header_t*>(mEvents[i].data());
}

InputEvents::InputEvents()
{
   mList.ctx = this;
   // Captureless lambdas convert to the C function pointers CLAP uses. Each one finds its object
   // through ctx and counts its call in sizeCalls or getCalls, so tests can see how the plug-in
   // read the list.
   mList.size = [](const clap_input_events_t* list) {
      auto* self = static_cast<InputEvents*>(list->ctx);
      ++self->sizeCalls;
      return static_cast<uint32_t>(self->Size());
   };
   mList.get = [](const clap_input_events_t* list, uint32_t index) {
      auto* self = static_cast<InputEvents*>(list->ctx);
      ++self->getCalls;
      return self->Header(index);
   };
}

OutputEvents::OutputEvents()
{
   mList.ctx = this;
   mList.try_push = [](const clap_output_events_t* list, const clap_event_header_t* event) {
      auto* self = static_cast<OutputEvents*>(list->ctx);
      // A null event, or accept set to false, makes try_push return false and counts a rejection.
      // Otherwise event->size bytes are copied, so the pushed event need not outlive the call.
      if (!event || !self->accept)
      {
         ++self->rejected;
         return false;
      }
      self->AddRaw(event, event->size);
      return true;
   };
}

// ------------------------------------------------------------------------------------------- streams

MemoryOStream::MemoryOStream()
{
   mStream.ctx = this;
   mStream.write = [](const clap_ostream_t* stream, const void* buffer, uint64_t size) -> int64_t {
      auto* self = static_cast<MemoryOStream*>(stream->ctx);
      // The count rises before the checks, so calls are numbered from 0: a failAtCall of 2 lets
      // calls 0 and 1 write and fails every later call with -1. failAtCall is checked before
      // zeroAtCall, which returns 0 for no progress.
      const int call = self->calls++;
      if (self->failAtCall && call >= *self->failAtCall)
         return -1;
      if (self->zeroAtCall && call >= *self->zeroAtCall)
         return 0;
      if (!buffer)
         return -1;
      // bytesPerCall caps each write to force short writes. Asked for 100 bytes with a cap of 30,
      // the stream stores 30 and returns 30, or returns 101 with overReport set, more than was
      // asked for.
      const uint64_t n = self->bytesPerCall ? std::min(size, *self->bytesPerCall) : size;
      const auto* bytes = static_cast<const uint8_t*>(buffer);
      self->data.insert(self->data.end(), bytes, bytes + n);
      return static_cast<int64_t>(self->overReport ? size + 1 : n);
   };
}

MemoryIStream::MemoryIStream(std::vector<uint8_t> bytes)
   : data(std::move(bytes))
{
   mStream.ctx = this;
   mStream.read = [](const clap_istream_t* stream, void* buffer, uint64_t size) -> int64_t {
      auto* self = static_cast<MemoryIStream*>(stream->ctx);
      const int call = self->calls++;
      if (self->failAtCall && call >= *self->failAtCall)
         return -1;
      if (self->zeroAtCall && call >= *self->zeroAtCall)
         return 0;
      if (!buffer)
         return -1;
      // Reads at most what remains after position, so every read at the end of the data returns 0.
      // With 10 bytes, position 8 and a request for 4, two bytes are copied.
      uint64_t n = std::min<uint64_t>(size, self->data.size() - self->position);
      if (self->bytesPerCall)
         n = std::min(n, *self->bytesPerCall);
      if (n > 0)
         std::memcpy(buffer, self->data.data() + self->position, n);
      self->position += n;
      return static_cast<int64_t>(n);
   };
}

ProcessCall::ProcessCall(uint32_t frames, AudioBuffers* buffers, const clap_event_transport_t* transport,
                         const InputEvents* in, const OutputEvents* out, int64_t steadyTime)
{
   process.steady_time = steadyTime;
   process.frames_count = frames;
   process.transport = transport;
   // Without buffers the audio fields are not touched; a null event object gives a null list.
   if (buffers)
   {
      process.audio_inputs = buffers->Inputs();
      process.audio_inputs_count = buffers->InputCount();
      process.audio_outputs = buffers->Outputs();
      process.audio_outputs_count = buffers->OutputCount();
   }
   process.in_events = in ? in->List() : nullptr;
   process.out_events = out ? out->List() : nullptr;
}

} // namespace testhost
