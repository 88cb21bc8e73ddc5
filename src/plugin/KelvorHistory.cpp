// Kelvor's undo and redo of mod edits: gestures bracketed by the editor, whole-list steps kept in
// the plug-in's ModHistory, restored through the same wait-free hand-over as any edit.
#include "plugin/Kelvor.h"

#include <utility>

#include "editor/KelvorControl.h"

namespace dovemarch {

void Kelvor::BeginModEdit(uint64_t mergeKey) {
  if (mEditDepth++ > 0) return;
  mEditMergeKey = mergeKey;
  mEditBefore = mMods.Records();
}

void Kelvor::EndModEdit() {
  if (mEditDepth <= 0 || --mEditDepth > 0) return;
  std::vector<ModPoints> before = std::move(mEditBefore);
  mEditBefore.clear();
  if (SameEdits(before, mMods.Records())) {
    // A gesture that changed nothing ends a run of merged steps all the same.
    if (mEditMergeKey == 0) mHistory.BreakMerge();
    return;
  }
  mHistory.Record(std::move(before), mEditMergeKey);
  InformHostOfStateChange();
}

bool Kelvor::UndoModEdit() { return StepHistory(false); }

bool Kelvor::RedoModEdit() { return StepHistory(true); }

bool Kelvor::StepHistory(bool redo) {
  if (mEditDepth > 0) return false;
  std::vector<ModPoints> list = mMods.Records();
  if (!(redo ? mHistory.Redo(list) : mHistory.Undo(list))) return false;
  mMods.Replace(list);
  ShowModsInEditor();
  InformHostOfStateChange();
  return true;
}

}  // namespace dovemarch
