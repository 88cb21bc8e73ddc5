#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "plugin/ModPoints.h"

namespace dovemarch {

// Undo and redo of the user's mod edits for one plug-in instance, as whole-list snapshots (a mod is
// 128 bytes, so a snapshot of a list of 100 mods is 12.8 kB). Owned by the plug-in, so it outlives any
// editor; emptied when the host loads a state. Main thread only.
//
// Bounded by memory: the steps held (undo and redo together) never take more than the budget,
// counted as the snapshots' records plus a fixed overhead per step; the oldest undo steps go first,
// then the redo steps furthest from the present.
class ModHistory {
public:
  using List = std::vector<ModPoints>;

  static constexpr size_t kDefaultBudgetBytes = size_t{4} << 20;  // 4 MiB per instance
  static constexpr size_t kStepOverheadBytes = 64;

  explicit ModHistory(size_t budgetBytes = kDefaultBudgetBytes) : budget(budgetBytes) {}

  // An edit has just turned `before` into the present list: it becomes the newest undo step and the
  // redo steps are forgotten. A non-zero mergeKey equal to the newest step's merges the two edits
  // into one step (consecutive wheel notches on one knob); BreakMerge ends such a run.
  void Record(List before, uint64_t mergeKey = 0);
  void BreakMerge() { lastMergeKey = 0; }

  // Swaps `present` with the list one step back (forward); false, with present unchanged, when there
  // is none.
  bool Undo(List& present);
  bool Redo(List& present);

  void Clear();

  size_t UndoSteps() const { return undoSteps.size(); }
  size_t RedoSteps() const { return redoSteps.size(); }
  size_t Bytes() const { return bytes; }
  size_t Budget() const { return budget; }

  // The cost of one step holding `list`, as counted against the budget.
  static size_t StepBytes(const List& list) { return kStepOverheadBytes + list.size() * sizeof(ModPoints); }

private:
  // Takes the newest step of `from` as the present, keeping the old present as the newest of `to`.
  bool Move(std::deque<List>& from, std::deque<List>& to, List& present);
  void Trim();

  // Both run from the step furthest from the present to the nearest.
  std::deque<List> undoSteps;
  std::deque<List> redoSteps;
  size_t bytes = 0;
  size_t budget;
  uint64_t lastMergeKey = 0;
};

// Whether two lists hold the same edits: equal in everything the audio and the saved mods carry,
// apart from what the editor alone writes (visibility, selection, pixel positions, hover and shown
// flags).
bool SameEdits(const std::vector<ModPoints>& a, const std::vector<ModPoints>& b);

}  // namespace dovemarch
