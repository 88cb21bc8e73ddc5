/*
 * Keeps undo and redo stacks of whole mod-list snapshots within a byte budget. Record pushes the
 * list from before an edit and drops every redo step. Undo and Redo both go through Move, which
 * swaps the caller's present list with the newest step of one stack and pushes the old present
 * onto the other. bytes always equals the StepBytes sum of the held lists, and Trim runs after
 * each push to evict from the far ends until the sum fits.
 */
#include "plugin/ModHistory.h"

#include <utility>

namespace dovemarch {

namespace {

// These fields are set to fixed values so that only the fields the audio and the saved mods carry
// affect SameEdits.
void ClearEditorFields(CurvePoint& p) {
  p.x = p.yLower = p.yUpper = 0;
  p.hover = 0;
  p.lowerShown = p.upperShown = 1;
}

ModPoints EditsOnly(ModPoints m) {
  m.visible = 1;
  m.selected = 0;
  ClearEditorFields(m.start);
  ClearEditorFields(m.control);
  ClearEditorFields(m.end);
  return m;
}

}  // namespace

bool SameEdits(const std::vector<ModPoints>& a, const std::vector<ModPoints>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Byte comparison, so that a NaN read from a damaged record still equals itself.
    if (EditsOnly(a[i]).ToBytes() != EditsOnly(b[i]).ToBytes()) return false;
  }
  return true;
}

void ModHistory::Record(List before, uint64_t mergeKey) {
  // The redo lists' cost is subtracted before they are dropped, so bytes keeps matching the steps
  // that are held.
  for (const List& l : redoSteps) bytes -= StepBytes(l);
  redoSteps.clear();
  // A merged edit keeps the run's first snapshot, so one undo returns to the list from before the
  // first notch; the redo steps are still dropped.
  if (mergeKey != 0 && mergeKey == lastMergeKey && !undoSteps.empty()) return;  // the run's first step stays
  lastMergeKey = mergeKey;
  before.shrink_to_fit();
  bytes += StepBytes(before);
  undoSteps.push_back(std::move(before));
  Trim();
}

bool ModHistory::Undo(List& present) { return Move(undoSteps, redoSteps, present); }

bool ModHistory::Redo(List& present) { return Move(redoSteps, undoSteps, present); }

bool ModHistory::Move(std::deque<List>& from, std::deque<List>& to, List& present) {
  if (from.empty()) return false;
  lastMergeKey = 0;
  List other = std::move(from.back());
  from.pop_back();
  bytes -= StepBytes(other);
  bytes += StepBytes(present);
  to.push_back(std::move(present));
  present = std::move(other);
  Trim();
  return true;
}

void ModHistory::Clear() {
  undoSteps.clear();
  redoSteps.clear();
  undoSteps.shrink_to_fit();
  redoSteps.shrink_to_fit();
  bytes = 0;
  lastMergeKey = 0;
}

void ModHistory::Trim() {
  while (bytes > budget && !undoSteps.empty()) {
    bytes -= StepBytes(undoSteps.front());
    undoSteps.pop_front();
  }
  while (bytes > budget && !redoSteps.empty()) {
    bytes -= StepBytes(redoSteps.front());
    redoSteps.pop_front();
  }
}

}  // namespace dovemarch
