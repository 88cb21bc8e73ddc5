/*
 * Builds ModPoints records from short specs and reads back a KelvorMods list's start positions and
 * selection flags, so tests can write mods as brace lists.
 */
#pragma once

#include <vector>

#include "plugin/KelvorMods.h"

namespace dovemarch::test {

struct ModSpec {
  // Start, control and end positions, then the gain at each; brace lists give these six in order
  // and may override the defaults after them.
  int s, k, e;
  double g0, g1, g2;
  double speed = 0.5, knee = 1.0, mix = 0.5;
  bool bypass = false, mute = false, selected = false;
};

inline ModPoints MakeMod(const ModSpec& spec) {
  ModPoints m;
  m.start.pos = spec.s;
  m.control.pos = spec.k;
  m.end.pos = spec.e;
  m.start.gain = spec.g0;
  m.control.gain = spec.g1;
  m.end.gain = spec.g2;
  m.speed = spec.speed;
  m.knee = spec.knee;
  m.mix = spec.mix;
  m.bypass = spec.bypass ? 1 : 0;
  m.mute = spec.mute ? 1 : 0;
  m.selected = spec.selected ? 1 : 0;
  return m;
}

inline void Fill(KelvorMods& list, const std::vector<ModSpec>& specs) {
  for (const ModSpec& s : specs) list.AppendMod(MakeMod(s));
}

inline std::vector<int> Starts(const KelvorMods& list) {
  std::vector<int> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.ModAt(i).start.pos);
  return out;
}

inline std::vector<int> SelectedFlags(const KelvorMods& list) {
  std::vector<int> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.ModAt(i).selected);
  return out;
}

}  // namespace dovemarch::test
