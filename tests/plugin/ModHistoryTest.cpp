// The edit history's steps, merging and memory bound.

#include <gtest/gtest.h>

#include <vector>

#include "plugin/ModHistory.h"

namespace {

using dovemarch::ModHistory;
using dovemarch::ModPoints;
using List = ModHistory::List;

// A list of n mods whose first mod starts at tag, so lists can be told apart.
List Mods(int n, int tag) {
  List l(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    l[static_cast<size_t>(i)].start.pos = tag + 1000 * i;
    l[static_cast<size_t>(i)].end.pos = tag + 1000 * i + 500;
  }
  return l;
}

TEST(ModHistory, UndoAndRedoSwapThePresentWithTheNeighbouringStep) {
  ModHistory h;
  List present = Mods(1, 1);
  h.Record(Mods(0, 0));
  h.Record(present);
  present = Mods(2, 2);
  ASSERT_TRUE(h.Undo(present));
  EXPECT_EQ(present, Mods(1, 1));
  ASSERT_TRUE(h.Undo(present));
  EXPECT_EQ(present, Mods(0, 0));
  EXPECT_FALSE(h.Undo(present));
  EXPECT_EQ(present, Mods(0, 0));
  ASSERT_TRUE(h.Redo(present));
  ASSERT_TRUE(h.Redo(present));
  EXPECT_EQ(present, Mods(2, 2));
  EXPECT_FALSE(h.Redo(present));
  // Recording after an undo forgets the redo steps and their bytes.
  ASSERT_TRUE(h.Undo(present));
  h.Record(present);
  EXPECT_EQ(h.RedoSteps(), 0u);
  EXPECT_EQ(h.Bytes(), ModHistory::StepBytes(Mods(0, 0)) + ModHistory::StepBytes(Mods(1, 1)));
}

TEST(ModHistory, StepsWithOneMergeKeyInARowAreOne) {
  ModHistory h;
  h.Record(Mods(1, 1), 7);
  h.Record(Mods(1, 2), 7);
  h.Record(Mods(1, 3), 7);
  EXPECT_EQ(h.UndoSteps(), 1u);
  List present = Mods(1, 4);
  ASSERT_TRUE(h.Undo(present));
  EXPECT_EQ(present, Mods(1, 1));  // back to before the run
  ASSERT_TRUE(h.Redo(present));
  h.Record(Mods(1, 5), 7);  // an undo or redo ends the run
  h.BreakMerge();
  h.Record(Mods(1, 6), 7);
  h.Record(Mods(1, 7), 8);
  EXPECT_EQ(h.UndoSteps(), 4u);
}

TEST(ModHistory, TheBudgetDropsTheOldestStepsFirst) {
  // Room for ten steps of 100 mods.
  const size_t step = ModHistory::StepBytes(Mods(100, 0));
  ModHistory h(10 * step);
  for (int i = 0; i < 25; ++i) {
    h.Record(Mods(100, i));
    EXPECT_LE(h.Bytes(), h.Budget());
  }
  EXPECT_EQ(h.UndoSteps(), 10u);
  List present = Mods(100, 99);
  for (int i = 24; i >= 15; --i) {
    ASSERT_TRUE(h.Undo(present));
    EXPECT_EQ(present, Mods(100, i));
  }
  EXPECT_FALSE(h.Undo(present));
  // Undoing a large present into the redo steps keeps to the budget too.
  ModHistory small(3 * step);
  small.Record(Mods(100, 1));
  small.Record(Mods(100, 2));
  List big = Mods(250, 3);
  ASSERT_TRUE(small.Undo(big));
  EXPECT_LE(small.Bytes(), small.Budget());
  EXPECT_EQ(small.UndoSteps(), 0u);  // the oldest step went to make room
  EXPECT_EQ(small.RedoSteps(), 1u);
  // A list larger than the whole budget is not kept at all.
  ModHistory tiny(step / 2);
  tiny.Record(Mods(100, 1));
  EXPECT_EQ(tiny.UndoSteps(), 0u);
  EXPECT_EQ(tiny.Bytes(), 0u);
  // The default: 4 MiB, over 300 steps of a hundred mods.
  EXPECT_EQ(ModHistory().Budget(), size_t{4} << 20);
  EXPECT_GT(ModHistory().Budget() / step, 300u);
}

TEST(ModHistory, SameEditsLooksPastWhatOnlyTheEditorWrites) {
  List a = Mods(2, 0);
  List b = a;
  b[0].selected = 0;
  b[1].visible = 0;
  b[0].start.hover = 1;
  b[1].end.x = 300;
  b[1].control.yUpper = 40;
  b[0].end.lowerShown = 0;
  EXPECT_TRUE(dovemarch::SameEdits(a, b));
  b[1].mute = 1;
  EXPECT_FALSE(dovemarch::SameEdits(a, b));
  b = a;
  b[0].control.gain = 0.25;
  EXPECT_FALSE(dovemarch::SameEdits(a, b));
  b = a;
  b[0].reserved[1] = 3;  // fields kept in the reserved bytes count too
  EXPECT_FALSE(dovemarch::SameEdits(a, b));
  EXPECT_FALSE(dovemarch::SameEdits(a, Mods(3, 0)));
}

}  // namespace
