#pragma once
// The module's entry side: the one function that turns a factory request into a plug-in instance.
// The entry, factory and descriptor themselves live in ClapEntry.cpp, which only the module links.

namespace dovemarch {

struct InstanceInfo;
class Kelvor;

// Constructs one Kelvor on the heap. Two constructions never overlap, whichever threads ask.
// Returns null when the instance cannot be built.
Kelvor* MakePlug(const InstanceInfo& info);

}  // namespace dovemarch
