// The gain the mods applied, from the audio thread to the main view's gain line: a mod that rides a
// steady tone down by 6 dB publishes -6 dB for its spans, the line sits where the dB column reads
// -6 dB, a key-free toggle hides it, and a golden picture shows it over a ride, a limit and a mute.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "EditorFixture.h"
#include "editor/KelvorControlConstants.h"
#include "plugin/GainSpan.h"

namespace editortest {
namespace {

constexpr int kBlock = 512;
constexpr double kRate = 44100.0;

// Steady 1 kHz tones of peak 0.5 on both channels: a sine, and a square wave, whose magnitude (so the
// rider's peak envelope) is the peak at every sample.
double Sine(int64_t frame) { return 0.5 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(frame) / kRate); }
double Square(int64_t frame) { return Sine(frame) < 0.0 ? -0.5 : 0.5; }

// Plays blocks [0, blocks) of a tone with the host's timers and, when open, the editor's frames
// running between them.
void PlayTone(EditorHarness& h, int blocks, double (*tone)(int64_t) = Sine) {
  for (int i = 0; i < blocks; ++i) {
    const int64_t at = int64_t{i} * kBlock;
    h.ProcessFilled(static_cast<double>(at) / kRate, kBlock, [at, tone](uint32_t, uint32_t f) { return tone(at + f); });
    if (i % 2 == 1) h.host.RunTimers();
    if (h.view && i % 4 == 3) h.g->RunFrame();
  }
  h.host.RunTimers();
}

ModPoints FlatMod(int start, int end, double gain, double mix, double knee, bool mute = false) {
  ModPoints m;
  m.start.pos = start;
  m.control.pos = (start + end) / 2;
  m.end.pos = end;
  m.start.gain = m.control.gain = m.end.gain = gain;
  m.speed = 0.5;
  m.knee = knee;
  m.mix = mix;
  m.mute = mute ? 1 : 0;
  m.selected = 0;
  return m;
}

// The plug-in and the open view get the same list, as an edit would give them.
void UseMods(EditorHarness& h, std::initializer_list<ModPoints> list) {
  KelvorMods mods;
  for (const ModPoints& m : list) mods.AppendMod(m);
  h.kelvor->SyncMods(&mods);
  if (h.view) h.view->SyncMods(&mods);
}

// Where the test mods cut: 0.5 s .. 3 s.
constexpr int kCutStart = 22050;
constexpr int kCutEnd = 132300;

uint32_t PixelAt(IGContext& g, int x, int y) {
  const PixelImageRef frame = g.GetFramePixels();
  return frame.data[static_cast<size_t>(y) * static_cast<size_t>(frame.stride / 4) + static_cast<size_t>(x)] & 0xffffff;
}

bool IsGainLine(uint32_t rgb) {
  const int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
  return std::abs(r - GAIN_LINE.R) <= 8 && std::abs(g - GAIN_LINE.G) <= 8 && std::abs(b - GAIN_LINE.B) <= 8;
}

TEST(GainLine, AModCuttingASteadyToneBySixDecibelsPublishesMinusSix) {
  struct Case {
    const char* what;
    double (*tone)(int64_t);
    double mix, knee;
  };
  // The contour at 0.25 under a tone peaking at 0.5: ridden down (mix 0), or hard-limited (mix 1,
  // knee 0).
  const Case cases[] = {{"ride", Square, 0.0, 1.0}, {"limit", Sine, 1.0, 0.0}};
  for (const Case& c : cases) {
    EditorHarness h(false);  // no editor: the instance files the gains by itself
    ASSERT_TRUE(h.Start(kRate, kBlock));
    UseMods(h, {FlatMod(kCutStart, kCutEnd, 0.25, c.mix, c.knee)});
    PlayTone(h, 300, c.tone);
    const CaptureStore& store = h.kelvor->GetCaptureStore();
    // Away from the mods nothing is measured; inside, once the envelope has settled, -6.02 dB.
    for (int pos = 1024; pos < kCutStart - 1024; pos += GainSpan::kSpan)
      ASSERT_EQ(store.GainAt(pos), GainSpan::kNone) << c.what << pos;
    int checked = 0;
    for (int pos = kCutStart + 4410; pos < kCutEnd - 64; pos += GainSpan::kSpan, ++checked) {
      ASSERT_NEAR(store.GainAt(pos), -602, 3) << c.what << " " << pos;
    }
    EXPECT_GT(checked, 1500) << c.what;
    // Nothing is known where nothing was captured yet.
    EXPECT_EQ(store.GainAt(300 * kBlock + 10000), GainSpan::kNone) << c.what;
  }
}

TEST(GainLine, TheLineSitsWhereTheDbColumnReadsTheGainAndCanBeHidden) {
  EditorHarness h;
  ASSERT_TRUE(h.Start(kRate, kBlock));
  UseMods(h, {FlatMod(kCutStart, kCutEnd, 0.25, 0.0, 1.0)});
  PlayTone(h, 300, Square);
  h.g->RunFrame();
  ASSERT_TRUE(h.view->GainLineShown());
  const KelvorSampleWindow& w = h.view->MainWindow();
  for (const int pos : {44100, 88200, 120000}) {
    int x = 0, yUpper = 0, yLower = 0;
    const double gain = std::pow(10.0, h.kelvor->GetCaptureStore().GainAt(pos) / 2000.0);
    w.GetLoc(pos, gain, x, yUpper);
    w.GetLoc(pos, -gain, x, yLower);
    // -6 dB is half of full scale on the main view's amplitude axis.
    EXPECT_NEAR(yUpper, w.centreY - 0.5 * 512 * w.PxPerAmp(), 1.5);
    EXPECT_TRUE(IsGainLine(PixelAt(*h.g, x, yUpper))) << pos << std::hex << " " << PixelAt(*h.g, x, yUpper);
    EXPECT_TRUE(IsGainLine(PixelAt(*h.g, x, yLower))) << pos;
    EXPECT_FALSE(IsGainLine(PixelAt(*h.g, x, yUpper - 3))) << pos;
  }
  // Outside the mod there is no line.
  int x = 0, y = 0;
  w.GetLoc(11025, 1.0, x, y);
  for (int row = static_cast<int>(w.rect.T); row < w.centreY; ++row) EXPECT_FALSE(IsGainLine(PixelAt(*h.g, x, row)));

  h.view->ToggleGainLine();
  EXPECT_FALSE(h.view->GainLineShown());
  h.g->RunFrame();
  w.GetLoc(88200, 0.5, x, y);
  EXPECT_FALSE(IsGainLine(PixelAt(*h.g, x, y)));
  h.view->ToggleGainLine();
  h.g->RunFrame();
  EXPECT_TRUE(IsGainLine(PixelAt(*h.g, x, y)));
}

TEST(EditorGolden, GainLineOverARideALimitAndAMute) {
  EditorHarness h;
  ASSERT_TRUE(h.Start(kRate, kBlock));
  // A ride down to 0.25, a hard limit at 0.3 (mix 1, knee 0), a mute, and a ride up to 0.9.
  UseMods(h, {FlatMod(11025, 55125, 0.25, 0.0, 1.0), FlatMod(66150, 99225, 0.3, 1.0, 0.0),
              FlatMod(110250, 132300, 0.4, 0.5, 1.0, true), FlatMod(143325, 198450, 0.9, 0.0, 1.0)});
  PlayTone(h, 420);
  h.g->RunFrame();
  std::string message;
  EXPECT_TRUE(dovemarch::testing::MatchesGolden("editor", "editor_gain_line", CaptureArea(*h.g, GRAPH_RECT), 8,
                                                message))
      << message;
}

}  // namespace
}  // namespace editortest
