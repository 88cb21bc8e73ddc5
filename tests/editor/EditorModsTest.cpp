// Mod editing through the main view: every edit made with the pointer or the panel reaches the
// plug-in's own list, checked through its state chunk; and golden pictures of the editor.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "editor/ControlPanelConstants.h"
#include "plugin/GoldenImage.h"

namespace editortest {
namespace {

using namespace dovemarch::view;

constexpr float kAbove = 150.f;  // above the main view's centre line (196)

TEST(EditorMods, PressAddsAModThatReachesThePlugin) {
  EditorHarness h;
  h.Over(300.f, kAbove);
  h.Down(300.f, kAbove);
  h.Up(300.f, kAbove);
  const auto saved = h.SavedMods();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].control.pos, h.view->MainWindow().GetSample(300));
  EXPECT_TRUE(h.panel->ModSelected());
  // A mod drawn with nothing to its left rides with the defaults, in the saved state and on the panel.
  EXPECT_EQ(saved[0].GetRide(), RideOptions::Defaults());
  EXPECT_EQ(h.panel->Ride(), RideOptions::Defaults());
  EXPECT_FALSE(h.view->IsFollowing());
  // Pressing exactly on the centre line adds nothing and deselects the panel.
  const float centre = static_cast<float>(h.view->MainWindow().centreY);
  h.Over(450.f, centre);
  h.Down(450.f, centre);
  EXPECT_EQ(h.view->DragMode(), ModeNone);
  h.Up(450.f, centre);
  EXPECT_EQ(h.SavedModCount(), 1);
  EXPECT_FALSE(h.panel->ModSelected());
}

TEST(EditorMods, DraggingAHandleMovesThePluginsMod) {
  EditorHarness h;
  h.Over(300.f, kAbove);
  h.Down(300.f, kAbove);
  h.Up(300.f, kAbove);
  h.g->RunFrame();  // drawing places the handles
  const CurvePoint before = h.SavedMods().at(0).control;
  const ModPoints& m = h.view->Mods().ModAt(0);
  const float x = static_cast<float>(m.control.x), y = static_cast<float>(m.control.yUpper);
  h.Gesture(x, y, 2.f, -2.f, 5);
  const CurvePoint after = h.SavedMods().at(0).control;
  EXPECT_GT(after.pos, before.pos);
  EXPECT_GT(after.gain, before.gain);
}

TEST(EditorMods, CopiedModIsPlacedByTheNextPress) {
  EditorHarness h;
  h.Over(200.f, kAbove);
  h.Down(200.f, kAbove);
  h.Up(200.f, kAbove);
  h.Click(COPY_R);
  EXPECT_TRUE(h.panel->CopyArmed());
  h.Over(450.f, kAbove);
  h.Down(450.f, kAbove);
  h.Up(450.f, kAbove);
  const auto saved = h.SavedMods();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[1].end.pos - saved[1].start.pos, saved[0].end.pos - saved[0].start.pos);
  EXPECT_FALSE(h.panel->CopyArmed());
}

TEST(EditorMods, AStateLoadReplacesTheViewsMods) {
  EditorHarness h;
  h.Over(300.f, kAbove);
  h.Down(300.f, kAbove);
  h.Up(300.f, kAbove);
  IByteChunk chunk;
  ASSERT_TRUE(h.kelvor->SerializeState(chunk));
  for (int i = 0; i < 2; ++i) {  // the first press only deselects
    h.Over(450.f, kAbove);
    h.Down(450.f, kAbove);
    h.Up(450.f, kAbove);
  }
  ASSERT_EQ(h.view->Mods().Count(), 2);
  ASSERT_GE(h.kelvor->UnserializeState(chunk, 0), 0);
  EXPECT_EQ(h.view->Mods().Count(), 1);
  EXPECT_EQ(h.SavedModCount(), 1);
}

// --- golden pictures ----------------------------------------------------------------------------

// Five seconds of a tone whose level swells and falls, filed as the capture delivers it.
void FileTone(EditorHarness& h) {
  std::vector<int16_t> samples(220000);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / 44100.0;
    const double level = 300.0 * (0.55 + 0.45 * std::sin(2.0 * M_PI * 0.4 * t));
    samples[i] = static_cast<int16_t>(level * std::sin(2.0 * M_PI * 110.0 * t));
  }
  for (size_t at = 0; at < samples.size(); at += 16384) {
    const int n = static_cast<int>(std::min<size_t>(16384, samples.size() - at));
    h.view->FileSamples(samples.data() + at, n, static_cast<int>(at) + n, 22050.0);
  }
}

ModPoints Mod(int s, int e, double g0, double g1, double g2) {
  ModPoints m;
  m.start.pos = s;
  m.control.pos = (s + e) / 2;
  m.end.pos = e;
  m.start.gain = g0;
  m.control.gain = g1;
  m.end.gain = g2;
  m.selected = 0;
  return m;
}

const IRECT kEditorArea(20.f, 20.f, 620.f, 520.f);

TEST(EditorGolden, ModsDrawnOneSelectedOneHovered) {
  EditorHarness h;
  FileTone(h);
  ModPoints selected = Mod(80000, 120000, 0.3, 0.75, 0.4);
  selected.selected = 1;
  h.kelvor->GetMods().AppendMod(Mod(20000, 50000, 0.5, 0.8, 0.5));
  h.kelvor->GetMods().AppendMod(selected);
  h.kelvor->GetMods().AppendMod(Mod(150000, 200000, 0.7, 0.2, 0.65));
  h.view->SyncMods(&h.kelvor->GetMods());
  h.Click(NEXT_R);  // the panel shows the selected mod (the next wraps round to it)
  h.Click(PREV_R);
  h.g->RunFrame();
  const ModPoints& hovered = h.view->Mods().ModAt(2);
  h.Over(static_cast<float>(hovered.control.x), static_cast<float>(hovered.control.yLower));
  ASSERT_EQ(h.view->Mods().ModAt(2).control.hover, 1);
  h.g->RunFrame();
  std::string message;
  EXPECT_TRUE(dovemarch::testing::MatchesGolden("editor", "editor_mods", CaptureArea(*h.g, kEditorArea), 8, message))
      << message;
}

TEST(EditorGolden, LoopBracketsAndResetCountdown) {
  EditorHarness h;
  int64_t now = 100;
  h.panel->SetClock([&now] { return now; });
  FileTone(h);
  const auto block = Block(512, 120);
  h.view->FileSamples(block.data(), 512, 66150 + 512, 22050.0);  // a jump back: a loop snapped to 7 beats
  ASSERT_GT(h.view->LoopEnd(), 0);
  h.panel->Reset(true);
  now = 102;
  h.g->RunFrame();
  std::string message;
  EXPECT_TRUE(dovemarch::testing::MatchesGolden("editor", "editor_loop_countdown", CaptureArea(*h.g, kEditorArea), 8,
                                                message))
      << message;
}

TEST(EditorGolden, BeatGridWhileSnapping) {
  ScopedConfigHome home;
  EditorHarness h;
  ASSERT_TRUE(h.Start());
  FileTone(h);
  // The host at 100 BPM in 3/4, at beat 1.5 of the bar that began at beat 0, one second in.
  testhost::AudioBuffers buffers(2, 2, 64);
  testhost::TransportBuilder transport;
  transport.Seconds(1.0).Beats(1.5).BarStart(0.0).Tempo(100.0).TimeSignature(3, 4).Playing();
  testhost::ProcessCall call(64, &buffers, transport.Ptr(), nullptr);
  h.record->process(h.record, &call.Get());
  h.view->FollowHost(false);
  h.view->SetSnap(true);
  h.kelvor->GetMods().AppendMod(Mod(80000, 120000, 0.3, 0.75, 0.4));
  h.view->SyncMods(&h.kelvor->GetMods());
  h.g->RunFrame();
  std::string message;
  EXPECT_TRUE(dovemarch::testing::MatchesGolden("editor", "editor_beat_grid", CaptureArea(*h.g, kEditorArea), 8, message))
      << message;
}

}  // namespace
}  // namespace editortest
