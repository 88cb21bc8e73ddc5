#pragma once
// One audio block handed to the plug-in's process call.
#include "clap/abi/events.h"

extern "C" {

typedef struct clap_audio_buffer {
   // Exactly one of data32 and data64 is set; each points at channel_count channel pointers.
   float** data32;
   double** data64;
   uint32_t channel_count;
   uint32_t latency;
   uint64_t constant_mask; // bit i: channel i holds one value for the whole block
} clap_audio_buffer_t;

enum {
   CLAP_PROCESS_ERROR = 0,
   CLAP_PROCESS_CONTINUE = 1,
   CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
   CLAP_PROCESS_TAIL = 3,
   CLAP_PROCESS_SLEEP = 4,
};
typedef int32_t clap_process_status;

typedef struct clap_process {
   int64_t steady_time; // sample counter, -1 when the host has none
   uint32_t frames_count;
   const clap_event_transport_t* transport; // null when free-running
   const clap_audio_buffer_t* audio_inputs;
   clap_audio_buffer_t* audio_outputs;
   uint32_t audio_inputs_count;
   uint32_t audio_outputs_count;
   const clap_input_events_t* in_events;
   const clap_output_events_t* out_events;
} clap_process_t;

} // extern "C"

static_assert(sizeof(clap_audio_buffer_t) == 32);
static_assert(offsetof(clap_audio_buffer_t, data32) == 0 && offsetof(clap_audio_buffer_t, data64) == 8 &&
              offsetof(clap_audio_buffer_t, channel_count) == 16 && offsetof(clap_audio_buffer_t, latency) == 20 &&
              offsetof(clap_audio_buffer_t, constant_mask) == 24);

static_assert(sizeof(clap_process_t) == 64);
static_assert(offsetof(clap_process_t, steady_time) == 0 && offsetof(clap_process_t, frames_count) == 8 &&
              offsetof(clap_process_t, transport) == 16 && offsetof(clap_process_t, audio_inputs) == 24 &&
              offsetof(clap_process_t, audio_outputs) == 32 && offsetof(clap_process_t, audio_inputs_count) == 40 &&
              offsetof(clap_process_t, audio_outputs_count) == 44 && offsetof(clap_process_t, in_events) == 48 &&
              offsetof(clap_process_t, out_events) == 56);
