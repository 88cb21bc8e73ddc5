#pragma once
// Offline rendering of an audio file through a loaded Plimvex: a running host transport (seconds and
// beats timelines, tempo, bars) from position 0, and, when asked, a host loop that jumps back from its
// end to its start for a number of passes, as a DAW bouncing a looped region does. Blocks never cross
// the loop end, so each block covers one contiguous stretch of the timeline.
#include "AudioFile.h"
#include "HostSession.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace plimvexhost {

struct LoopSpec
{
   bool active = false;
   int64_t start = 0; // samples
   int64_t end = 0;
   int passes = 2;
};

// One block of the render's timeline: the host position of its first frame and its length.
struct RenderBlock
{
   int64_t position = 0;
   int frames = 0;
   bool loopActive = false; // the host loop is still on while this block plays
};

// The blocks a render of fileFrames frames plays, in order. The timeline runs 0 .. loop end, then
// loop start .. loop end (passes − 1 more times), then loop end .. the end of the file.
std::vector<RenderBlock> RenderSchedule(int64_t fileFrames, int blockFrames, const LoopSpec& loop);

// Parses "START:END" (seconds, or beats with a "b" suffix, e.g. "4b:12b") into samples.
bool ParseLoop(const std::string& text, double sampleRate, double tempo, LoopSpec& loop, std::string& error);

struct RenderSettings
{
   double tempo = 120.0;
   int blockFrames = 512;
   LoopSpec loop;
   // Called with the frames done and the total, at most a few hundred times per render.
   std::function<void(int64_t, int64_t)> progress;
   // Called after each block's output was taken, with the process call that made it (its inputs are
   // intact; its outputs may be overwritten). The snapshot feeds the editor's plug-in with it.
   std::function<void(const RenderBlock&, const clap_process_t&)> afterBlock;
};

// Plays input through the session's plug-in and returns the processed stream in output (same rate,
// channels and encoding). The plug-in must be initialised and not active.
Status RenderAudio(HostSession& session, const AudioData& input, const RenderSettings& settings, AudioData& output);

} // namespace plimvexhost
