#pragma once
// Building blocks for driving clap_plugin.process, params.flush and state save/load from tests:
// audio buffers, transport, input/output event lists and memory streams with odd-host behaviours.
#include "clap/abi/clap.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace testhost {

enum class SampleSize
{
   k32,
   k64
};

// One input port and one output port of the given channel counts (0 = no port), in 32 or 64 bit.
// In place: the output port's channel pointers are the input's (channels beyond the input count get
// their own memory), as hosts do for in-place processing.
class AudioBuffers
{
public:
   AudioBuffers(uint32_t inChannels, uint32_t outChannels, uint32_t frames, SampleSize size = SampleSize::k64,
                bool inPlace = false);

   uint32_t Frames() const { return mFrames; }
   SampleSize Size() const { return mSize; }
   uint32_t InChannels() const { return mInChannels; }
   uint32_t OutChannels() const { return mOutChannels; }

   // Sample access independent of the width (converted on the fly).
   double In(uint32_t channel, uint32_t frame) const;
   double Out(uint32_t channel, uint32_t frame) const;
   void SetIn(uint32_t channel, uint32_t frame, double value);
   void SetOut(uint32_t channel, uint32_t frame, double value);
   // Fills every input channel with f(channel, frame).
   template <class F>
   void FillIn(F f)
   {
      for (uint32_t c = 0; c < mInChannels; ++c)
         for (uint32_t i = 0; i < mFrames; ++i)
            SetIn(c, i, f(c, i));
   }

   float* In32(uint32_t channel) { return mIn32[channel]; }
   double* In64(uint32_t channel) { return mIn64[channel]; }
   float* Out32(uint32_t channel) { return mOut32[channel]; }
   double* Out64(uint32_t channel) { return mOut64[channel]; }

   // The CLAP views, null with a count of 0 when there is no port.
   const clap_audio_buffer_t* Inputs() const { return mInChannels ? &mInBuffer : nullptr; }
   clap_audio_buffer_t* Outputs() { return mOutChannels ? &mOutBuffer : nullptr; }
   uint32_t InputCount() const { return mInChannels ? 1 : 0; }
   uint32_t OutputCount() const { return mOutChannels ? 1 : 0; }

private:
   uint32_t mInChannels;
   uint32_t mOutChannels;
   uint32_t mFrames;
   SampleSize mSize;
   std::vector<std::vector<float>> mStore32;
   std::vector<std::vector<double>> mStore64;
   std::vector<float*> mIn32, mOut32;
   std::vector<double*> mIn64, mOut64;
   clap_audio_buffer_t mInBuffer{};
   clap_audio_buffer_t mOutBuffer{};
};

// Fluent builder of a clap_event_transport; every call also sets the matching flag.
class TransportBuilder
{
public:
   TransportBuilder();
   TransportBuilder& Seconds(double seconds);
   TransportBuilder& Beats(double beats);
   TransportBuilder& Tempo(double bpm, double increment = 0);
   TransportBuilder& TimeSignature(uint16_t num, uint16_t denom);
   TransportBuilder& BarStart(double beats, int32_t barNumber = 0);
   TransportBuilder& LoopBeats(double startBeats, double endBeats);
   TransportBuilder& LoopSeconds(double startSeconds, double endSeconds);
   TransportBuilder& LoopActive(bool active = true);
   TransportBuilder& Playing(bool playing = true);
   TransportBuilder& Recording(bool recording = true);
   // Advances the timelines by frames at the given rate and the current tempo.
   TransportBuilder& Advance(uint32_t frames, double sampleRate);
   const clap_event_transport_t& Get() const { return mTransport; }
   const clap_event_transport_t* Ptr() const { return &mTransport; }

private:
   void SetFlag(uint32_t flag, bool on);
   clap_event_transport_t mTransport{};
   double mSeconds = 0;
   double mBeats = 0;
};

// Event constructors with the sizes and defaults hosts use.
clap_event_param_value_t ParamValueEvent(clap_id param, double value, uint32_t time = 0);
clap_event_param_gesture_t ParamGestureEvent(clap_id param, bool begin, uint32_t time = 0);
clap_event_note_t NoteEvent(uint16_t type, int16_t key, double velocity, uint32_t time = 0);
clap_event_midi_t MidiEvent(uint8_t status, uint8_t data1, uint8_t data2, uint32_t time = 0);

// A copied sequence of raw events (each kept with its own header size, so odd sizes can be tested).
class EventStore
{
public:
   template <class T>
   void Add(const T& event)
   {
      AddRaw(&event, sizeof(T));
   }
   void AddRaw(const void* event, size_t bytes);
   // Appends a null slot: get(i) returns null for it.
   void AddNull() { mEvents.emplace_back(); }
   size_t Size() const { return mEvents.size(); }
   const clap_event_header_t* Header(size_t i) const;
   template <class T>
   const T* As(size_t i) const
   {
      return reinterpret_cast<const T*>(Header(i));
   }
   void Clear() { mEvents.clear(); }

private:
   // max_align_t storage keeps every event correctly aligned for its type.
   std::vector<std::vector<std::max_align_t>> mEvents;
};

// An input event list the plug-in reads; the events stay owned by the list.
class InputEvents : public EventStore
{
public:
   InputEvents();
   template <class T>
   explicit InputEvents(const std::vector<T>& events)
      : InputEvents()
   {
      for (const T& e : events)
         Add(e);
   }
   InputEvents(const InputEvents&) = delete;
   InputEvents& operator=(const InputEvents&) = delete;
   const clap_input_events_t* List() const { return &mList; }
   // Counts of the plug-in's size()/get() calls.
   int sizeCalls = 0;
   int getCalls = 0;
   clap_input_events_t mList{};
};

// An output event list that records what the plug-in pushes. accept = false makes try_push refuse
// (the events are still counted in Rejected()).
class OutputEvents : public EventStore
{
public:
   OutputEvents();
   OutputEvents(const OutputEvents&) = delete;
   OutputEvents& operator=(const OutputEvents&) = delete;
   const clap_output_events_t* List() const { return &mList; }
   bool accept = true;
   int rejected = 0;
   clap_output_events_t mList{};
};

// A memory output stream (the host's side of state save). bytesPerCall limits each write's result;
// failAtCall makes that call (0-based) and later ones fail with -1; zeroAtCall makes them return 0.
class MemoryOStream
{
public:
   MemoryOStream();
   MemoryOStream(const MemoryOStream&) = delete;
   MemoryOStream& operator=(const MemoryOStream&) = delete;
   const clap_ostream_t* Stream() const { return &mStream; }
   std::vector<uint8_t> data;
   std::optional<uint64_t> bytesPerCall;
   std::optional<int> failAtCall;
   std::optional<int> zeroAtCall;
   // Returns more than was offered, a misbehaving host's answer.
   bool overReport = false;
   int calls = 0;
   clap_ostream_t mStream{};
};

// A memory input stream (the host's side of state load), with the same odd-host switches.
class MemoryIStream
{
public:
   explicit MemoryIStream(std::vector<uint8_t> bytes = {});
   MemoryIStream(const MemoryIStream&) = delete;
   MemoryIStream& operator=(const MemoryIStream&) = delete;
   const clap_istream_t* Stream() const { return &mStream; }
   std::vector<uint8_t> data;
   size_t position = 0;
   std::optional<uint64_t> bytesPerCall;
   std::optional<int> failAtCall;
   std::optional<int> zeroAtCall; // that call and later ones report the end early
   int calls = 0;
   clap_istream_t mStream{};
};

// Puts a clap_process together from the helpers; all parts are optional.
struct ProcessCall
{
   clap_process_t process{};
   ProcessCall(uint32_t frames, AudioBuffers* buffers, const clap_event_transport_t* transport = nullptr,
               const InputEvents* in = nullptr, const OutputEvents* out = nullptr, int64_t steadyTime = -1);
   const clap_process_t& Get() const { return process; }
};

} // namespace testhost
