// The items a control offers in a context menu. This editor's controls add none, so the menu is
// only ever inspected for emptiness.
#pragma once

#include <string>
#include <vector>

namespace dovemarch {

class IPopupMenu
{
public:
  void AddItem(const char* text) { mItems.emplace_back(text ? text : ""); }
  int NItems() const { return static_cast<int>(mItems.size()); }
  const std::string& GetItemText(int idx) const { return mItems[static_cast<size_t>(idx)]; }
  void Clear() { mItems.clear(); }

private:
  std::vector<std::string> mItems;
};

} // namespace dovemarch
