#include "DemoLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sndfile.h>

namespace plimvexhost {

namespace {

// A small fixed-seed generator, so every run makes the same file.
class Noise
{
public:
   double Next()
   {
      mState ^= mState << 13;
      mState ^= mState >> 7;
      mState ^= mState << 17;
      return double(mState >> 11) / double(uint64_t(1) << 53) * 2.0 - 1.0;
   }

private:
   uint64_t mState = 0x9E3779B97F4A7C15ull;
};

} // namespace

AudioData MakeDemoLoop(const DemoLoopSettings& s)
{
   AudioData out;
   out.sampleRate = s.sampleRate;
   out.channels = s.channels;
   out.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
   const double rate = s.sampleRate;
   const double beat = 60.0 / s.tempo;
   const int beats = s.bars * 4;
   const int64_t frames = int64_t(std::llround(beats * beat * rate));
   std::vector<double> left(size_t(frames), 0.0), right(size_t(frames), 0.0);
   Noise noise;
   const double bassNotes[] = {55.0, 55.0, 65.41, 49.0}; // A1 A1 C2 G1, one per beat pair

   for (int b = 0; b < beats * 2; ++b) // eighth notes
   {
      const int64_t at = int64_t(std::llround(b * beat / 2.0 * rate));
      const int beatIndex = b / 2;
      const bool onBeat = (b % 2) == 0;
      // Kick: a falling sine with a fast decay, on beats 1 and 3 of each bar.
      if (onBeat && beatIndex % 2 == 0)
         for (int64_t i = 0; i < int64_t(0.35 * rate) && at + i < frames; ++i)
         {
            const double t = double(i) / rate;
            const double phase = 2 * M_PI * (45.0 * t + 80.0 * (1 - std::exp(-t * 30.0)) / 30.0);
            const double v = 0.7 * std::exp(-t * 9.0) * std::sin(phase);
            left[size_t(at + i)] += v;
            right[size_t(at + i)] += v;
         }
      // Snare: noise and a short tone, on beats 2 and 4.
      if (onBeat && beatIndex % 2 == 1)
         for (int64_t i = 0; i < int64_t(0.25 * rate) && at + i < frames; ++i)
         {
            const double t = double(i) / rate;
            const double v = 0.35 * std::exp(-t * 18.0) * noise.Next() + 0.2 * std::exp(-t * 25.0) * std::sin(2 * M_PI * 190 * t);
            left[size_t(at + i)] += v * 0.9;
            right[size_t(at + i)] += v;
         }
      // Hat: a short burst of noise on every eighth, panned a little right.
      for (int64_t i = 0; i < int64_t(0.05 * rate) && at + i < frames; ++i)
      {
         const double t = double(i) / rate;
         const double v = (onBeat ? 0.12 : 0.08) * std::exp(-t * 90.0) * noise.Next();
         left[size_t(at + i)] += 0.6 * v;
         right[size_t(at + i)] += v;
      }
   }
   // Bass: a soft square-ish tone per half bar, with short fades.
   for (int h = 0; h < beats / 2; ++h)
   {
      const double f = bassNotes[h % 4];
      const int64_t from = int64_t(std::llround(h * 2 * beat * rate));
      const int64_t len = int64_t(std::llround(2 * beat * rate));
      for (int64_t i = 0; i < len && from + i < frames; ++i)
      {
         const double t = double(i) / rate;
         const double env = std::min({1.0, t * 200.0, double(len - i) / rate * 200.0});
         const double v = 0.22 * env * std::tanh(2.5 * std::sin(2 * M_PI * f * t));
         left[size_t(from + i)] += v;
         right[size_t(from + i)] += v;
      }
   }
   double peak = 0;
   for (int64_t i = 0; i < frames; ++i)
      peak = std::max({peak, std::fabs(left[size_t(i)]), std::fabs(right[size_t(i)])});
   const double scale = peak > 0 ? 0.79 / peak : 1.0; // about -2 dBFS
   out.samples.resize(size_t(frames) * size_t(s.channels));
   for (int64_t i = 0; i < frames; ++i)
   {
      if (s.channels == 1)
         out.samples[size_t(i)] = 0.5 * (left[size_t(i)] + right[size_t(i)]) * scale;
      else
      {
         out.samples[size_t(i) * 2] = left[size_t(i)] * scale;
         out.samples[size_t(i) * 2 + 1] = right[size_t(i)] * scale;
      }
   }
   return out;
}

} // namespace plimvexhost
