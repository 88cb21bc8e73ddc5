// Keys over the editor on a real plug-in and context: delete, copy and paste, escape, tab, and
// every other key left to the host.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditorFixture.h"
#include "editor/ControlPanelConstants.h"

namespace editortest {
namespace {

constexpr float kAbove = 150.f;  // above the main view's centre line (196)

IKeyPress Plain(int vk, bool shift = false) { return IKeyPress("", vk, shift, false, false); }
IKeyPress Ctrl(char letter) {
  const char text[2] = {static_cast<char>(letter - 'A' + 'a'), 0};
  return IKeyPress(text, letter, false, true, false);
}

// Pressed and released over (x, y); true when the editor took it (both edges agree).
bool Key(EditorHarness& h, const IKeyPress& key, float x = 300.f, float y = kAbove) {
  h.Over(x, y);
  const bool down = h.g->OnKeyDown(x, y, key);
  const bool up = h.g->OnKeyUp(x, y, key);
  EXPECT_EQ(down, up);
  return down;
}

void Press(EditorHarness& h, float x, float y = kAbove) {
  h.Over(x, y);
  h.Down(x, y);
  h.Up(x, y);
}

// Three mods at x = 100, 250 and 400 of the main view; the last one selected.
void ThreeMods(EditorHarness& h) {
  for (float x : {100.f, 250.f, 400.f}) {
    const int before = h.view->Mods().Count();
    Press(h, x);
    if (h.view->Mods().Count() == before) Press(h, x);  // that press only deselected
  }
  ASSERT_EQ(h.SavedModCount(), 3);
}

int Selected(EditorHarness& h) {
  for (int i = 0; i < h.view->Mods().Count(); ++i)
    if (h.view->Mods().ModAt(i).selected) return i;
  return -1;
}

TEST(EditorKeys, DeleteAndBackSpaceDeleteTheSelectedMod) {
  EditorHarness h;
  ThreeMods(h);
  ASSERT_EQ(Selected(h), 2);
  EXPECT_TRUE(Key(h, Plain(kVK_DELETE)));
  EXPECT_EQ(h.SavedModCount(), 2);
  EXPECT_FALSE(h.panel->ModSelected());
  // Nothing selected: the key is still the editor's, and nothing goes.
  EXPECT_TRUE(Key(h, Plain(kVK_BACK)));
  EXPECT_EQ(h.SavedModCount(), 2);
  EXPECT_TRUE(Key(h, Plain(kVK_TAB)));
  EXPECT_TRUE(Key(h, Plain(kVK_BACK), 500.f, 500.f));  // over the panel as well
  EXPECT_EQ(h.SavedModCount(), 1);
  EXPECT_EQ(h.kelvor->History().UndoSteps(), 5u);  // three adds, two deletes
}

TEST(EditorKeys, CopyAndPasteAtThePointer) {
  EditorHarness h;
  Press(h, 100.f);
  const ModPoints source = h.SavedMods().at(0);
  const int len = source.end.pos - source.start.pos;
  EXPECT_TRUE(Key(h, Ctrl('C')));
  EXPECT_TRUE(h.panel->CopyArmed());  // as the panel's "copy"
  EXPECT_TRUE(Key(h, Ctrl('V'), 300.f, kAbove));
  auto saved = h.SavedMods();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[1].start.pos, h.view->MainWindow().GetSample(300));
  EXPECT_EQ(saved[1].end.pos - saved[1].start.pos, len);
  EXPECT_EQ(saved[1].speed, source.speed);
  EXPECT_TRUE(saved[1].selected);
  EXPECT_FALSE(saved[0].selected);
  EXPECT_FALSE(h.panel->CopyArmed());
  EXPECT_EQ(h.view->Mods().CopiedMod(), -1);
  // The copy stays to be pasted again, also once its source is gone; a paste over the pointer's
  // own mod goes to the first gap after it.
  h.g->RunFrame();
  Press(h, 100.f, 140.f);  // selects the source by its body
  ASSERT_EQ(Selected(h), 0);
  EXPECT_TRUE(Key(h, Plain(kVK_DELETE)));
  EXPECT_TRUE(Key(h, Ctrl('V'), 300.f, kAbove));
  saved = h.SavedMods();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[1].start.pos, saved[0].end.pos);
  EXPECT_EQ(h.kelvor->History().UndoSteps(), 4u);  // add, paste, delete, paste
}

TEST(EditorKeys, CtrlCArmsThePanelsCopyForTheNextPress) {
  EditorHarness h;
  Press(h, 100.f);
  EXPECT_TRUE(Key(h, Ctrl('C')));
  Press(h, 400.f);
  EXPECT_EQ(h.SavedModCount(), 2);
  EXPECT_FALSE(h.panel->CopyArmed());
  // With no mod selected Ctrl+C copies nothing and Ctrl+V has nothing new.
  EXPECT_TRUE(Key(h, Plain(kVK_ESCAPE)));
  EXPECT_TRUE(Key(h, Ctrl('C')));
  EXPECT_FALSE(h.panel->CopyArmed());
}

TEST(EditorKeys, EscapeDeselectsAndDisarmsTheCopy) {
  EditorHarness h;
  Press(h, 100.f);
  h.Click(COPY_R);
  ASSERT_TRUE(h.panel->CopyArmed());
  EXPECT_TRUE(Key(h, Plain(kVK_ESCAPE)));
  EXPECT_FALSE(h.panel->CopyArmed());
  EXPECT_FALSE(h.panel->ModSelected());
  EXPECT_EQ(Selected(h), -1);
  EXPECT_EQ(h.view->Mods().CopiedMod(), -1);
  // The next press adds a mod instead of pasting.
  Press(h, 400.f);
  EXPECT_EQ(h.SavedModCount(), 2);
  EXPECT_EQ(h.kelvor->History().UndoSteps(), 2u);
}

TEST(EditorKeys, TabAndShiftTabStepThroughTheMods) {
  EditorHarness h;
  ThreeMods(h);
  struct Case {
    IKeyPress key;
    int selected;
  };
  const std::vector<Case> cases = {
      {Plain(kVK_TAB), 0},       {Plain(kVK_TAB), 1},       {Plain(kVK_TAB, true), 0},
      {Plain(kVK_TAB, true), 2}, {Plain(kVK_ESCAPE), -1},   {Plain(kVK_TAB, true), 2},
      {Plain(kVK_ESCAPE), -1},   {Plain(kVK_TAB), 0},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(Key(h, cases[i].key)) << i;
    EXPECT_EQ(Selected(h), cases[i].selected) << i;
    EXPECT_EQ(h.panel->ModSelected(), cases[i].selected >= 0) << i;
  }
  EXPECT_EQ(h.kelvor->History().UndoSteps(), 3u);  // selecting is no edit
}

TEST(EditorKeys, KeysTheEditorDoesNotUseAreLeftToTheHost) {
  EditorHarness h;
  Press(h, 100.f);
  const std::vector<IKeyPress> unused = {
      IKeyPress("a", 'A'),
      IKeyPress(" ", kVK_SPACE),
      IKeyPress("", kVK_RETURN),
      IKeyPress("z", 'Z'),
      IKeyPress("s", 'S', false, true, false),          // Ctrl+S
      IKeyPress("S", 'S', true, false, false),          // Shift+S
      IKeyPress("z", 'Z', false, true, true),           // Ctrl+Alt+Z
      IKeyPress("", kVK_DELETE, false, false, true),    // Alt+Delete
      IKeyPress("", kVK_DELETE, true, false, false),    // Shift+Delete
      IKeyPress("v", 'V', true, true, false),           // Ctrl+Shift+V
      IKeyPress("", 112),                               // F1
  };
  for (const IKeyPress& k : unused) {
    EXPECT_FALSE(Key(h, k)) << k.VK;
    EXPECT_FALSE(Key(h, k, 500.f, 500.f)) << k.VK;
  }
  EXPECT_EQ(h.SavedModCount(), 1);
}

}  // namespace
}  // namespace editortest
