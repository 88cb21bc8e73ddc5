#pragma once
// The demo's own test signal: a short drum-and-bass loop synthesised from a fixed seed, so the demo
// and the tests need no downloaded audio.
#include "AudioFile.h"

namespace plimvexhost {

struct DemoLoopSettings
{
   int sampleRate = 44100;
   int channels = 2;
   double tempo = 120.0;
   int bars = 2; // of 4/4
};

// Kick on 1 and 3, snare on 2 and 4, eighth-note hats and a bass line; peaks near -2 dBFS.
AudioData MakeDemoLoop(const DemoLoopSettings& settings);

} // namespace plimvexhost
