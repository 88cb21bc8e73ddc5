#pragma once
// What the LV2 tests share: audio played through an lilv instance with a host transport, the demo's
// mods as a state chunk, and outside programs run through the shell.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Lv2Host.h"
#include "ModsJson.h"

namespace lv2test {

inline constexpr char kStereo[] = "https://brenk.audio/plimvex/stereo";
inline constexpr char kMono[] = "https://brenk.audio/plimvex/mono";

// Plays interleaved input through an active instance, block by block, with the transport rolling from
// frame 0. A host that runs its plug-ins while stopped first plays stoppedFrames of silence at frame 0.
inline std::vector<float> RenderLv2(lv2host::Lv2Instance& inst, const std::vector<float>& interleaved, int ch,
                                    uint32_t block, float bpm = 120.0f, size_t stoppedFrames = 0) {
  const size_t frames = interleaved.size() / static_cast<size_t>(ch);
  std::vector<float> out(interleaved.size());
  std::vector<std::vector<float>> in(static_cast<size_t>(ch), std::vector<float>(block)), res = in;
  std::vector<const float*> ip;
  std::vector<float*> op;
  for (auto& b : in) ip.push_back(b.data());
  for (auto& b : res) op.push_back(b.data());
  lv2host::Position p;
  p.bpm = bpm;
  p.speed = 0.0f;
  for (size_t done = 0; done < stoppedFrames; done += block) {
    if (done == 0) inst.QueuePosition(0, p);
    inst.Run(ip.data(), op.data(), static_cast<uint32_t>(std::min<size_t>(block, stoppedFrames - done)));
  }
  p.speed = 1.0f;
  for (size_t pos = 0; pos < frames; pos += block) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, frames - pos));
    for (size_t c = 0; c < static_cast<size_t>(ch); ++c)
      for (uint32_t i = 0; i < n; ++i) in[c][i] = interleaved[(pos + i) * static_cast<size_t>(ch) + c];
    if (pos == 0) inst.QueuePosition(0, p);
    inst.Run(ip.data(), op.data(), n);
    for (size_t c = 0; c < static_cast<size_t>(ch); ++c)
      for (uint32_t i = 0; i < n; ++i) out[(pos + i) * static_cast<size_t>(ch) + c] = res[c][i];
  }
  return out;
}

inline std::string ReadText(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

// The mods of the README's demo as the state chunk both builds save.
inline std::vector<uint8_t> DemoModsChunk() {
  std::vector<uint8_t> state;
  const plimvexhost::Status s =
      plimvexhost::JsonToState(ReadText(PLIMVEX_SOURCE_DIR "/tools/demo/demo-mods.json"), state, "demo-mods.json");
  EXPECT_TRUE(s.ok()) << s.message();
  return state;
}

// Runs a shell command; its stdout and stderr together.
inline std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  int rc = -1;
  if (std::FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    rc = ::pclose(p);
  }
  if (status) *status = rc;
  return out;
}

inline bool HaveProgram(const std::string& name) { return !Shell("command -v " + name).empty(); }

// A sanitizer build's module needs its runtime loaded before any other library, which an outside
// host's own binary does not do; those tests run in the default build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

}  // namespace lv2test
