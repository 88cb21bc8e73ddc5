// Keys of the main editor view, taken while the pointer is anywhere over the editor. A key the view
// has a use for is taken whole (press and release) even when there is nothing to act on, so that it
// never does something else in the host meanwhile; every other key is left unhandled and the window
// layer passes it on to the host.
#include "editor/ControlPanel.h"
#include "editor/KelvorControl.h"
#include "plugin/Kelvor.h"

namespace dovemarch {

namespace {

enum class EKeyAction { None, Undo, Redo, Delete, Copy, Paste, Escape, Next, Previous, Snap, GainLine };

EKeyAction ActionOf(const IKeyPress& key) {
  if (key.A) return EKeyAction::None;
  if (key.C) {
    switch (key.VK) {
      case 'Z':
        return key.S ? EKeyAction::Redo : EKeyAction::Undo;
      case 'Y':
        return key.S ? EKeyAction::None : EKeyAction::Redo;
      case 'C':
        return key.S ? EKeyAction::None : EKeyAction::Copy;
      case 'V':
        return key.S ? EKeyAction::None : EKeyAction::Paste;
      default:
        return EKeyAction::None;
    }
  }
  switch (key.VK) {
    case kVK_DELETE:
    case kVK_BACK:
      return key.S ? EKeyAction::None : EKeyAction::Delete;
    case kVK_ESCAPE:
      return key.S ? EKeyAction::None : EKeyAction::Escape;
    case kVK_TAB:
      return key.S ? EKeyAction::Previous : EKeyAction::Next;
    case 'S':
      return key.S ? EKeyAction::None : EKeyAction::Snap;
    case 'G':
      return key.S ? EKeyAction::None : EKeyAction::GainLine;
    default:
      return EKeyAction::None;
  }
}

}  // namespace

bool KelvorControl::HandleKey(const IKeyPress& key, bool isUp) {
  const EKeyAction action = ActionOf(key);
  if (action == EKeyAction::None) return false;
  if (isUp) return true;
  switch (action) {
    case EKeyAction::Undo:
      if (plugin) plugin->UndoModEdit();
      break;
    case EKeyAction::Redo:
      if (plugin) plugin->RedoModEdit();
      break;
    case EKeyAction::Delete:
      if (DeleteSelectedMod() && controlPanel) controlPanel->DeselectMod();
      break;
    case EKeyAction::Copy:
      if (CopySelectedMod() && controlPanel) controlPanel->ArmCopy();
      break;
    case EKeyAction::Paste:
      PasteClipboard();
      break;
    case EKeyAction::Escape:
      mods.DeselectMod();
      mods.CancelCopy();
      if (controlPanel) {
        controlPanel->DeselectMod();
        controlPanel->DisarmCopy();
      }
      break;
    case EKeyAction::Next:
    case EKeyAction::Previous:
      SelectByKey(action == EKeyAction::Next);
      break;
    case EKeyAction::Snap:
      SetSnap(!snapOn);
      break;
    case EKeyAction::GainLine:
      ToggleGainLine();
      break;
    case EKeyAction::None:
      break;
  }
  SetDirty(false);
  return true;
}

void KelvorControl::PasteClipboard() {
  if (!clipboard) return;
  // At the pointer when it is over the main view, else from the start of what the view shows.
  const int x = GRAPH_RECT.Contains(pointerX, pointerY) ? static_cast<int>(pointerX) : static_cast<int>(GRAPH_RECT.L);
  if (!mods.PasteAt(mainWindow, x, *clipboard, CurrentSnap())) return;
  // A pasted copy places the panel's marked copy too.
  mods.CancelCopy();
  PushMods();
  ShowSelectionInPanel();
}

void KelvorControl::SelectByKey(bool next) {
  // With nothing selected the first (last) mod is taken; otherwise as the panel's arrows.
  bool bypass = false, mute = false;
  double speed = 0.0, knee = 0.0, mix = 0.0;
  int position = 0;
  if (mods.Count() > 0 && !mods.GetSelectedModParams(position, bypass, mute, speed, knee, mix)) {
    mods.SelectOnly(next ? 0 : mods.Count() - 1);
    mods.GetSelectedModParams(position, bypass, mute, speed, knee, mix);
    FocusSample(position);
  } else {
    SelectStep(next, bypass, mute, speed, knee, mix);
  }
  ShowSelectionInPanel();
}

}  // namespace dovemarch
