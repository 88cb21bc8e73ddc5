// Undo and redo of mod edits through the editor on a real plug-in: every gesture is one step of the
// plug-in's history, undo and redo bring back the exact state chunk of each step, the history
// outlives the editor and a state load empties it.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "editor/ControlPanelConstants.h"

namespace editortest {
namespace {

constexpr float kAbove = 150.f;  // above the main view's centre line (196)

std::vector<uint8_t> Chunk(const Kelvor& k) {
  IByteChunk chunk;
  EXPECT_TRUE(k.SerializeState(chunk));
  return std::vector<uint8_t>(chunk.Bytes(), chunk.Bytes() + chunk.ByteCount());
}

IKeyPress Ctrl(char letter, bool shift = false) {
  const char text[2] = {static_cast<char>(letter - 'A' + 'a'), 0};
  return IKeyPress(text, letter, shift, true, false);
}

// A key pressed and released over (x, y), as the window layer delivers it.
bool Key(EditorHarness& h, const IKeyPress& key, float x = 300.f, float y = kAbove) {
  const bool down = h.g->OnKeyDown(x, y, key);
  const bool up = h.g->OnKeyUp(x, y, key);
  EXPECT_EQ(down, up);
  return down;
}

void Press(EditorHarness& h, float x, float y) {
  h.Over(x, y);
  h.Down(x, y);
  h.Up(x, y);
}

// Drags the whole mod under (x, y) (its body) by dx units in steps of 2.
void DragBody(EditorHarness& h, float x, float y, float dx) {
  h.g->RunFrame();  // drawing places the handles the hover test reads
  h.Gesture(x, y, 2.f, 0.f, static_cast<int>(dx / 2.f));
}

struct Step {
  std::string name;
  std::function<void(EditorHarness&)> gesture;
};

TEST(EditHistory, EveryGestureIsOneStepAndUndoRedoBringBackEachState) {
  EditorHarness h;
  h.view->FollowHost(false);
  const auto block = Block(512, 100);
  // A loop from 177950 to 398450 for the loop copy.
  h.view->FileSamples(block.data(), 512, 400000, 22050.0);
  h.view->FileSamples(block.data(), 512, 176912, 22050.0);
  ASSERT_TRUE(h.panel->LoopDetected());
  auto knobDrag = [](EditorHarness& e) { e.Gesture(SPEED_R.CenterX(), SPEED_R.CenterY(), 0.f, -3.f, 10); };

  const std::vector<Step> steps = {
      {"add", [](EditorHarness& e) { Press(e, 200.f, kAbove); }},
      {"drag", [](EditorHarness& e) { DragBody(e, 200.f, 140.f, 20.f); }},
      {"knob drag", knobDrag},
      {"knob wheel", [](EditorHarness& e) { e.Wheel(KNEE_R.CenterX(), KNEE_R.CenterY(), -3.f); }},
      {"knob double click",
       [](EditorHarness& e) {
         e.panel->OnMouseDblClick(KNEE_R.CenterX(), KNEE_R.CenterY(), IMouseMod());
       }},
      {"ride knob drag", [](EditorHarness& e) { e.Gesture(BOOST_R.CenterX(), BOOST_R.CenterY(), 0.f, 3.f, 10); }},
      {"ride knob wheel", [](EditorHarness& e) { e.Wheel(FLOOR_R.CenterX(), FLOOR_R.CenterY(), -3.f); }},
      {"ride knob double click",
       [](EditorHarness& e) {
         e.panel->OnMouseDblClick(BOOST_R.CenterX(), BOOST_R.CenterY(), IMouseMod());
       }},
      {"mute", [](EditorHarness& e) { e.Click(MUTE_R); }},
      {"bypass", [](EditorHarness& e) { e.Click(BYPASS_R); }},
      {"paste",
       [](EditorHarness& e) {
         e.Click(COPY_R);
         Press(e, 400.f, kAbove);
       }},
      {"add in the loop",
       [](EditorHarness& e) {
         Press(e, 520.f, kAbove);  // the first press only deselects
         Press(e, 520.f, kAbove);
       }},
      {"loop copy", [](EditorHarness& e) { e.Click(IRECT(400.f, 458.f, 405.f, 466.f)); }},
      {"delete", [](EditorHarness& e) { e.Click(DELETE_R); }},
      {"reset's clearing", [](EditorHarness& e) { e.view->ClearData(); }},
  };

  // The host hears of every step, and of every undo and redo, exactly once.
  auto dirty = [&h] { return h.host.Count("state.mark_dirty"); };
  std::vector<std::vector<uint8_t>> states = {Chunk(*h.kelvor)};
  for (const Step& s : steps) {
    const auto before = dirty();
    s.gesture(h);
    EXPECT_EQ(dirty(), before + 1) << s.name;
    states.push_back(Chunk(*h.kelvor));
    EXPECT_NE(states.back(), states[states.size() - 2]) << s.name << " changed nothing";
    EXPECT_EQ(h.kelvor->History().UndoSteps(), states.size() - 1) << s.name;
  }
  EXPECT_EQ(h.kelvor->History().RedoSteps(), 0u);

  for (size_t i = steps.size(); i > 0; --i) {
    const auto before = dirty();
    ASSERT_TRUE(Key(h, Ctrl('Z'))) << steps[i - 1].name;
    EXPECT_EQ(dirty(), before + 1) << steps[i - 1].name;
    EXPECT_EQ(Chunk(*h.kelvor), states[i - 1]) << "undo of " << steps[i - 1].name;
    // The view edits what the plug-in now holds.
    EXPECT_EQ(h.view->Mods().Count(), h.SavedModCount()) << steps[i - 1].name;
  }
  const auto atStart = dirty();
  EXPECT_FALSE(h.kelvor->UndoModEdit());
  EXPECT_EQ(dirty(), atStart);  // nothing undone, nothing told
  EXPECT_EQ(Chunk(*h.kelvor), states[0]);
  for (size_t i = 1; i <= steps.size(); ++i) {
    // Ctrl+Shift+Z and Ctrl+Y both redo.
    const auto before = dirty();
    ASSERT_TRUE(Key(h, i % 2 ? Ctrl('Z', true) : Ctrl('Y'))) << steps[i - 1].name;
    EXPECT_EQ(dirty(), before + 1) << steps[i - 1].name;
    EXPECT_EQ(Chunk(*h.kelvor), states[i]) << "redo of " << steps[i - 1].name;
  }
  EXPECT_FALSE(h.kelvor->RedoModEdit());
}

TEST(EditHistory, UndoOfARideKnobShowsTheRestoredOptionsOnThePanel) {
  EditorHarness h;
  Press(h, 200.f, kAbove);
  ASSERT_EQ(h.panel->Ride(), RideOptions::Defaults());
  h.Gesture(CUT_R.CenterX(), CUT_R.CenterY(), 0.f, -2.f, 10);
  ASSERT_NE(h.panel->Ride(), RideOptions::Defaults());
  ASSERT_TRUE(h.kelvor->UndoModEdit());
  EXPECT_EQ(h.panel->Ride(), RideOptions::Defaults());
  EXPECT_EQ(h.SavedMods().at(0).GetRide(), RideOptions::Defaults());
}

TEST(EditHistory, ADragIsOneStepAndAPressThatOnlySelectsIsNone) {
  EditorHarness h;
  Press(h, 300.f, kAbove);
  const auto added = Chunk(*h.kelvor);
  ASSERT_EQ(h.kelvor->History().UndoSteps(), 1u);
  // A drag of 30 motion events: one step.
  DragBody(h, 300.f, 140.f, 60.f);
  EXPECT_EQ(h.kelvor->History().UndoSteps(), 2u);
  const auto dragged = Chunk(*h.kelvor);
  EXPECT_NE(dragged, added);
  ASSERT_TRUE(Key(h, Ctrl('Z')));
  EXPECT_EQ(Chunk(*h.kelvor), added);
  // Pressing the mod again selects it and moves nothing: no step, and the redo survives it.
  h.g->RunFrame();
  Press(h, 300.f, 140.f);
  EXPECT_EQ(h.kelvor->History().UndoSteps(), 1u);
  EXPECT_EQ(h.kelvor->History().RedoSteps(), 1u);
  ASSERT_TRUE(Key(h, Ctrl('Y')));
  EXPECT_EQ(SameEdits(h.kelvor->GetMods().Records(), h.view->Mods().Records()), true);
  EXPECT_EQ(h.SavedMods().at(0).start.pos, ModPoints::FromBytes(dragged.data() + 24).start.pos);
  // A new edit forgets what could be redone.
  ASSERT_TRUE(Key(h, Ctrl('Z')));
  Press(h, 500.f, kAbove);  // deselects
  Press(h, 500.f, kAbove);
  EXPECT_EQ(h.kelvor->History().RedoSteps(), 0u);
  const auto latest = Chunk(*h.kelvor);
  EXPECT_TRUE(Key(h, Ctrl('Y')));  // still the editor's key, with nothing to redo
  EXPECT_EQ(Chunk(*h.kelvor), latest);
}

TEST(EditHistory, WheelNotchesOnOneKnobMakeOneStep) {
  EditorHarness h;
  Press(h, 300.f, kAbove);
  for (int i = 0; i < 5; ++i) h.Wheel(SPEED_R.CenterX(), SPEED_R.CenterY(), 1.f);
  EXPECT_EQ(h.kelvor->History().UndoSteps(), 2u);
  for (int i = 0; i < 3; ++i) h.Wheel(MIX_R.CenterX(), MIX_R.CenterY(), -1.f);
  EXPECT_EQ(h.kelvor->History().UndoSteps(), 3u);
  // Another gesture between two turns of the same knob keeps them apart.
  h.Click(MUTE_R);
  h.Click(MUTE_R);
  for (int i = 0; i < 2; ++i) h.Wheel(MIX_R.CenterX(), MIX_R.CenterY(), 1.f);
  EXPECT_EQ(h.kelvor->History().UndoSteps(), 6u);
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(h.kelvor->UndoModEdit());
  EXPECT_EQ(h.SavedModCount(), 0);
  EXPECT_FALSE(h.panel->ModSelected());
}

TEST(EditHistory, TheHistoryOutlivesTheEditorAndAStateLoadEmptiesIt) {
  EditorHarness h;
  Press(h, 200.f, kAbove);
  const auto one = Chunk(*h.kelvor);
  Press(h, 400.f, kAbove);  // deselects
  Press(h, 400.f, kAbove);
  ASSERT_EQ(h.SavedModCount(), 2);

  // Close the editor and open a new one on the same instance.
  h.kelvor->OnUIClose();
  h.g.reset();
  h.g = std::make_unique<IGContext>(*h.kelvor, 640, 540, 18, 1.f);
  h.g->SetBundleID(kKelvorBundleID);
  LayoutKelvorEditor(*h.g, *h.kelvor);
  h.view = h.kelvor->GetEditorView();
  h.panel = h.kelvor->GetControlPanel();
  ASSERT_EQ(h.view->Mods().Count(), 2);
  ASSERT_TRUE(Key(h, Ctrl('Z')));
  EXPECT_EQ(Chunk(*h.kelvor), one);
  EXPECT_EQ(h.view->Mods().Count(), 1);
  // The restored list's selection shows in the new panel.
  EXPECT_TRUE(h.panel->ModSelected());

  // Undo and redo work with no editor open too.
  h.kelvor->OnUIClose();
  h.g.reset();
  EXPECT_TRUE(h.kelvor->RedoModEdit());
  EXPECT_EQ(h.SavedModCount(), 2);
  EXPECT_TRUE(h.kelvor->UndoModEdit());

  // A state load is no edit: it replaces the list and forgets every step.
  const auto* state = static_cast<const clap_plugin_state_t*>(h.record->get_extension(h.record, CLAP_EXT_STATE));
  ASSERT_NE(state, nullptr);
  testhost::MemoryIStream in(one);
  ASSERT_TRUE(state->load(h.record, in.Stream()));
  EXPECT_EQ(h.kelvor->History().UndoSteps(), 0u);
  EXPECT_EQ(h.kelvor->History().RedoSteps(), 0u);
  EXPECT_EQ(h.kelvor->History().Bytes(), 0u);
  EXPECT_FALSE(h.kelvor->UndoModEdit());
  EXPECT_FALSE(h.kelvor->RedoModEdit());
  EXPECT_EQ(h.SavedModCount(), 1);
}

TEST(EditHistory, AStateLoadDuringADragEndsWhatTheDragMoves) {
  EditorHarness h;
  Press(h, 300.f, kAbove);
  IByteChunk saved;
  ASSERT_TRUE(h.kelvor->SerializeState(saved));
  h.g->RunFrame();
  h.Over(300.f, 140.f);
  h.Down(300.f, 140.f);
  h.Drag(310.f, 140.f, 10.f, 0.f);
  ASSERT_GE(h.kelvor->UnserializeState(saved, 0), 0);
  const auto loaded = Chunk(*h.kelvor);
  // The loaded list replaced the one being dragged: the rest of the drag moves nothing.
  h.Drag(320.f, 140.f, 10.f, 0.f);
  h.Up(320.f, 140.f);
  EXPECT_EQ(Chunk(*h.kelvor), loaded);
  EXPECT_EQ(h.kelvor->History().UndoSteps(), 0u);
  EXPECT_FALSE(h.kelvor->ModEditOpen());
}

TEST(EditHistory, UndoReachesTheAudio) {
  EditorHarness h;
  ASSERT_TRUE(h.Start());
  // A muted mod around x = 300, about 2.7 s into the timeline.
  Press(h, 300.f, kAbove);
  h.Click(MUTE_R);
  const ModPoints m = h.SavedMods().at(0);
  const double inside = (m.start.pos + m.end.pos) / 2.0 / 44100.0;
  auto level = [&h](double seconds) {
    testhost::AudioBuffers buffers(2, 2, 256);
    buffers.FillIn([](uint32_t, uint32_t) { return 0.5; });
    testhost::TransportBuilder transport;
    transport.Seconds(seconds).Tempo(120.0).Playing();
    testhost::ProcessCall call(256, &buffers, transport.Ptr(), nullptr);
    h.record->process(h.record, &call.Get());
    return buffers.Out(0, 255);
  };
  for (int i = 0; i < 8; ++i) level(inside);
  EXPECT_EQ(level(inside), 0.0);
  ASSERT_TRUE(h.kelvor->UndoModEdit());  // unmuted
  double out = 0.0;
  for (int i = 0; i < 400; ++i) out = level(inside);  // the ramp out of the mute has run
  EXPECT_GT(out, 0.1);
  ASSERT_TRUE(h.kelvor->RedoModEdit());  // muted again
  for (int i = 0; i < 8; ++i) out = level(inside);
  EXPECT_EQ(out, 0.0);
}

TEST(EditHistory, KeysTheViewDoesNotUseAreLeftToTheHost) {
  EditorHarness h;
  EXPECT_FALSE(Key(h, IKeyPress("z", 'Z')));                    // plain z
  EXPECT_FALSE(Key(h, IKeyPress("z", 'Z', false, true, true)));  // Ctrl+Alt+Z
  EXPECT_FALSE(Key(h, IKeyPress("y", 'Y', true, true, false)));  // Ctrl+Shift+Y
  // Ctrl+Z is the editor's even with nothing to undo, over any part of it.
  EXPECT_TRUE(Key(h, Ctrl('Z'), 500.f, 500.f));
}

}  // namespace
}  // namespace editortest
