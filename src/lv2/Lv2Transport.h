#pragma once
// The host's transport as LV2 delivers it: time:Position objects on the atom input, sent when the
// position changes and otherwise advanced by the plug-in itself at the last speed and tempo. Turned
// into the framework's TransportInfo, the same the CLAP binding fills. Audio thread; the URIDs are
// mapped once at instantiation, so reading a position allocates nothing.

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include "framework/IProcessor.h"

namespace dovemarch::lv2 {

class Lv2Transport {
 public:
  // Main thread, at instantiation.
  void MapUrids(const LV2_URID_Map& map);

  // True when obj was a time:Position (and is now the current position).
  bool Apply(const LV2_Atom_Object* obj) noexcept;
  // Moves the position on by frames played at the current speed.
  void Advance(int frames, double sampleRate) noexcept;
  // Leaves info untouched until the host has sent a position.
  void Fill(TransportInfo& info) const noexcept;

  LV2_URID AtomObject() const { return urid_.atomObject; }
  LV2_URID AtomBlank() const { return urid_.atomBlank; }

 private:
  struct Urids {
    LV2_URID atomObject = 0, atomBlank = 0, atomFloat = 0, atomDouble = 0, atomInt = 0, atomLong = 0;
    LV2_URID position = 0, frame = 0, speed = 0, bpm = 0, bar = 0, barBeat = 0, beat = 0, beatsPerBar = 0,
             beatUnit = 0;
  } urid_;

  bool known_ = false;
  double frame_ = 0.0;
  double speed_ = 0.0;
  double bpm_ = 120.0;
  double beats_ = -1.0;  // in beat units from the timeline's start; negative when not sent
  double barStartBeats_ = -1.0;
  double beatsPerBar_ = 4.0;
  int beatUnit_ = 4;
};

}  // namespace dovemarch::lv2
