#pragma once
// The readable form of a Plimvex state: the display parameters and every mod's points (in samples and
// in seconds at a chosen rate), gains and options, as JSON. Import checks every field and names the
// one that is wrong; it builds only states that pass the plug-in's own checks.
//
// {
//   "format": "plimvex-mods", "version": 1,
//   "sampleRate": 44100,                      // rate used for "seconds"
//   "bright": 1.0, "colormap": "brrr",
//   "mods": [ { "start":   {"sample": 44100, "seconds": 1.0, "gain": 0.5},
//               "control": {...}, "end": {...},
//               "speed": 0.5, "knee": 1.0, "mix": 0.5,
//               "maxBoostDb": 12, "maxCutDb": 24, "floorDb": -60,   // dB, or "off"; missing = "off"
//               "mute": false, "bypass": false,
//               "editor": {...} } ]           // optional: the editor's own fields, kept for a lossless round trip
// }
#include "HostStatus.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plimvexhost {

inline constexpr double kDefaultJsonRate = 44100.0;

// The JSON text of a state chunk; fails (kExitBadInput) when the chunk is not a Plimvex state.
Status StateToJson(const std::vector<uint8_t>& state, double sampleRate, std::string& json, const std::string& what);
// The state chunk of a JSON text; what names the source in messages.
Status JsonToState(const std::string& json, std::vector<uint8_t>& state, const std::string& what);
// True when the bytes look like JSON (first non-blank character '{').
bool LooksLikeJson(const std::vector<uint8_t>& bytes);

} // namespace plimvexhost
