/*
 * Plays an in-memory audio file through an opened plug-in offline, block by block, under a running
 * 4/4 transport, and can repeat a loop region for a set number of passes. ParseLoop turns the
 * --loop text into sample positions. RenderSchedule turns the file length, block size and loop
 * into the exact list of blocks. RenderAudio activates the plug-in, feeds each block through
 * 64-bit buffers and collects the output into one buffer sized from the schedule.
 */
#include "Render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace plimvexhost {

// No block crosses the active limit, which is loop.end while pass < passes and the file end after
// that. Reaching loop.end jumps back to loop.start. For 10 frames, blocks of 4 and loop 2:6 with 2
// passes, the blocks are 0+4, 4+2 (jump), 2+4 and 6+4, which is 14 frames.
std::vector<RenderBlock> RenderSchedule(int64_t fileFrames, int blockFrames, const LoopSpec& loop)
{
   std::vector<RenderBlock> blocks;
   int64_t pos = 0;
   int pass = 1;
   // A loop with a single pass, or with an empty or reversed range, plays straight through.
   const bool looping = loop.active && loop.passes > 1 && loop.end > loop.start;
   while (pos < fileFrames)
   {
      const bool loopOn = looping && pass < loop.passes;
      const int64_t limit = loopOn ? loop.end : fileFrames;
      const int n = int(std::min<int64_t>(blockFrames, limit - pos));
      blocks.push_back({pos, n, loopOn});
      pos += n;
      if (loopOn && pos == loop.end)
      {
         pos = loop.start;
         ++pass;
      }
   }
   return blocks;
}

bool ParseLoop(const std::string& text, double rate, double tempo, LoopSpec& loop, std::string& error)
{
   const size_t colon = text.find(':');
   if (colon == std::string::npos)
   {
      error = "--loop wants START:END in seconds (e.g. 2:6) or beats (e.g. 4b:12b), got \"" + text + "\"";
      return false;
   }
   auto parse = [&](std::string part, int64_t& samples) {
      bool beats = false;
      if (!part.empty() && (part.back() == 'b' || part.back() == 'B'))
      {
         beats = true;
         part.pop_back();
      }
      if (part.empty())
         return false;
      char* end = nullptr;
      const double v = std::strtod(part.c_str(), &end);
      if (!end || *end != '\0' || !std::isfinite(v) || v < 0)
         return false;
      const double seconds = beats ? v * 60.0 / tempo : v;
      samples = std::llround(seconds * rate);
      return true;
   };
   if (!parse(text.substr(0, colon), loop.start) || !parse(text.substr(colon + 1), loop.end))
   {
      error = "--loop wants START:END in seconds (e.g. 2:6) or beats (e.g. 4b:12b), got \"" + text + "\"";
      return false;
   }
   if (loop.end <= loop.start)
   {
      error = "--loop " + text + ": the end must lie after the start";
      return false;
   }
   loop.active = true;
   return true;
}

Status RenderAudio(HostSession& session, const AudioData& input, const RenderSettings& settings, AudioData& output)
{
   using namespace testhost;
   const int channels = input.channels;
   const double rate = input.sampleRate;
   const int64_t fileFrames = input.Frames();
   const LoopSpec& loop = settings.loop;
   // The loop may end exactly at the file end but not after it, since the schedule reads input up
   // to loop.end.
   if (loop.active && loop.end > fileFrames)
      return Status::Fail(kExitUsage, "--loop ends at " + std::to_string(double(loop.end) / rate) +
                                         " s, after the end of the input (" + std::to_string(double(fileFrames) / rate) +
                                         " s)");

   PluginInstance& plug = session.Plugin();
   // Offline mode is requested only when the plug-in offers the render extension.
   if (auto* render = plug.Extension<clap_plugin_render_t>(CLAP_EXT_RENDER))
      render->set(plug.Plugin(), CLAP_RENDER_OFFLINE);
   if (!plug.Activate(rate, 1, uint32_t(settings.blockFrames)))
      return Status::Fail(kExitFailure, "the plug-in refused to activate at " + std::to_string(input.sampleRate) +
                                           " Hz with blocks of " + std::to_string(settings.blockFrames));
   if (!plug.StartProcessing())
      return Status::Fail(kExitFailure, "the plug-in refused to start processing");

   const std::vector<RenderBlock> schedule = RenderSchedule(fileFrames, settings.blockFrames, loop);
   int64_t total = 0;
   for (const RenderBlock& b : schedule)
      total += b.frames;
   output.sampleRate = input.sampleRate;
   output.channels = channels;
   output.format = input.format;
   output.samples.assign(size_t(total) * size_t(channels), 0.0);

   // The buffers are sized for the largest block and use the input's channel count for both input
   // and output.
   AudioBuffers buffers{uint32_t(channels), uint32_t(channels), uint32_t(settings.blockFrames), SampleSize::k64};
   TransportBuilder transport;
   transport.Tempo(settings.tempo).TimeSignature(4, 4).Playing();
   if (loop.active)
      transport.LoopSeconds(double(loop.start) / rate, double(loop.end) / rate)
         .LoopBeats(double(loop.start) / rate * settings.tempo / 60.0, double(loop.end) / rate * settings.tempo / 60.0);

   InputEvents noEvents;
   OutputEvents outEvents;
   int64_t done = 0;
   int64_t lastReport = -1;
   const int64_t reportStep = std::max<int64_t>(total / 200, 1);
   for (const RenderBlock& block : schedule)
   {
      // Every block's transport comes from its own integer position, so the timelines never drift.
      const double seconds = double(block.position) / rate;
      const double beats = seconds * settings.tempo / 60.0;
      const double bar = std::floor(beats / 4.0);
      // Bars are four beats long. At 120 BPM, position 3 s is beat 6, so the bar start is beat 4
      // in bar 1.
      transport.Seconds(seconds).Beats(beats).BarStart(bar * 4.0, int32_t(bar)).LoopActive(block.loopActive);
      for (int c = 0; c < channels; ++c)
      {
         double* in = buffers.In64(uint32_t(c));
         // The input is interleaved. Each channel is read from the block's own position, which
         // jumps back at a loop repeat, while the output is written at the running done count.
         const double* src = input.samples.data() + size_t(block.position) * size_t(channels) + size_t(c);
         for (int i = 0; i < block.frames; ++i)
            in[i] = src[size_t(i) * size_t(channels)];
      }
      ProcessCall call(uint32_t(block.frames), &buffers, transport.Ptr(), &noEvents, &outEvents, done);
      outEvents.Clear();
      if (plug.Process(call.Get()) == CLAP_PROCESS_ERROR)
         return Status::Fail(kExitFailure, "the plug-in failed to process the block at " +
                                              std::to_string(block.position) + " samples");
      for (int c = 0; c < channels; ++c)
      {
         const double* out = buffers.Out64(uint32_t(c));
         double* dst = output.samples.data() + size_t(done) * size_t(channels) + size_t(c);
         for (int i = 0; i < block.frames; ++i)
         {
            // Any NaN or infinite output aborts the whole render and reports the input position.
            if (!std::isfinite(out[i]))
               return Status::Fail(kExitFailure, "the plug-in produced a non-finite sample at " +
                                                    std::to_string(block.position + i) + " samples");
            dst[size_t(i) * size_t(channels)] = out[i];
         }
      }
      done += block.frames;
      if (settings.afterBlock)
         settings.afterBlock(block, call.Get());
      if (settings.progress && (done - lastReport >= reportStep || done == total))
      {
         settings.progress(done, total);
         lastReport = done;
      }
   }
   // After the last block the plug-in is stopped and deactivated, and the session gets one idle
   // call.
   plug.StopProcessing();
   plug.Deactivate();
   session.Idle();
   return Status::Ok();
}

} // namespace plimvexhost
