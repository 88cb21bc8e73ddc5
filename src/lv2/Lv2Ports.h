#pragma once
// The LV2 names and port layout of the bundle, shared by the binding, its UI and the program that
// writes the bundle's .ttl files, so the three cannot disagree.
//
// Ports of both plug-ins: one control input per parameter (port i carries parameter i in its real
// units), the latency output, the atom input taking the host's time:Position, the atom output telling
// the host the saved state changed (state:StateChanged), then the audio inputs and the audio outputs.

#include <cstdint>

namespace dovemarch::lv2 {

inline constexpr char kProjectURI[] = "https://brenk.audio/plimvex";
inline constexpr char kStereoURI[] = "https://brenk.audio/plimvex/stereo";
inline constexpr char kMonoURI[] = "https://brenk.audio/plimvex/mono";
inline constexpr char kUiURI[] = "https://brenk.audio/plimvex/ui";
// The one state property: the same chunk the CLAP binding saves.
inline constexpr char kStateChunkURI[] = "https://brenk.audio/plimvex#chunk";
inline constexpr char kBinaryName[] = "Plimvex.so";

struct PortLayout {
  int nParams = 0;
  int nChannels = 0;

  uint32_t Latency() const { return static_cast<uint32_t>(nParams); }
  uint32_t Control() const { return static_cast<uint32_t>(nParams + 1); }
  uint32_t Notify() const { return static_cast<uint32_t>(nParams + 2); }
  uint32_t AudioIn(int ch) const { return static_cast<uint32_t>(nParams + 3 + ch); }
  uint32_t AudioOut(int ch) const { return static_cast<uint32_t>(nParams + 3 + nChannels + ch); }
  uint32_t Count() const { return static_cast<uint32_t>(nParams + 3 + 2 * nChannels); }
  bool IsParam(uint32_t port) const { return port < static_cast<uint32_t>(nParams); }
};

}  // namespace dovemarch::lv2
