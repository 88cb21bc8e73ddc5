// plimvex-lv2host: loads Plimvex's LV2 plug-ins through lilv, from a bundle or the usual search path
// ($LV2_PATH, ~/.lv2, /usr/lib/lv2 ...).
//
//   plimvex-lv2host [--bundle DIR] info
//   plimvex-lv2host [--bundle DIR] render IN.wav OUT.wav [--state CHUNK.bin] [--tempo BPM] [--block FRAMES]
//   plimvex-lv2host [--bundle DIR] preset CHUNK.bin PRESET_DIR [--label TEXT] [--mono]
//
// info instantiates both plug-ins, runs a block of silence and prints their ports; render plays a mono
// or stereo file through the matching plug-in with a running transport from 0 (time:Position), after
// loading a state chunk (plimvex-host --save-state writes one); preset writes a state chunk as an LV2
// preset bundle (hosts list it by its label once the folder is on their LV2 path). Exit codes as
// plimvex-host's.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AudioFile.h"
#include "Lv2Host.h"

namespace {

// The two plug-in URIs. Render picks the mono one only for a one-channel file, and Preset only for
// --mono; every other case gets the stereo one. Preset also builds its preset URIs under them.
constexpr char kStereo[] = "https://brenk.audio/plimvex/stereo";
constexpr char kMono[] = "https://brenk.audio/plimvex/mono";

// Prints the message to stderr with the tool's prefix and returns code, so callers can write
// return Fail(...). The codes used are 2 for bad arguments, 3 for unreadable input, 4 for no
// instance, 5 for a refused state and 6 for a failed write.
int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "plimvex-lv2host: %s\n", message.c_str());
  return code;
}

// Handles each plug-in in turn: instantiates it at 48 kHz with 512-frame blocks, prints its name
// and bundle, runs one block of silence and lists each port's index and symbol. The first plug-in
// that fails to instantiate ends the command with code 4, and the rest are skipped.
int Info(lv2host::Lv2Host& host) {
  for (const char* uri : {kStereo, kMono}) {
    std::string error;
    auto instance = host.Instantiate(uri, 48000.0, 512, error);
    if (!instance) return Fail(4, std::string(uri) + ": " + error);
    const LilvPlugin* plugin = instance->Plugin();
    LilvNode* name = lilv_plugin_get_name(plugin);
    std::printf("%s\n  name: %s\n  bundle: %s\n", uri, lilv_node_as_string(name),
                lilv_node_as_uri(lilv_plugin_get_bundle_uri(plugin)));
    lilv_node_free(name);
    instance->Activate();
    // One zeroed 512-frame buffer per channel, with an equal copy for the output; ip and op hold
    // the per-channel pointers that Run takes.
    std::vector<std::vector<float>> in(instance->Channels(), std::vector<float>(512, 0.0f)), out = in;
    std::vector<const float*> ip;
    std::vector<float*> op;
    for (auto& b : in) ip.push_back(b.data());
    for (auto& b : out) op.push_back(b.data());
    instance->Run(ip.data(), op.data(), 512);
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports(plugin); ++i) {
      const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
      std::printf("  port %u: %s\n", i, lilv_node_as_string(lilv_port_get_symbol(plugin, port)));
    }
    instance->Deactivate();
  }
  return 0;
}

// Reads the whole file and instantiates the plug-in matching its channel count at the file's rate.
// Restores the optional chunk before Activate, then feeds the file block by block and writes the
// result.
int Render(lv2host::Lv2Host& host, const std::string& inPath, const std::string& outPath, const std::string& statePath,
           double tempo, int block) {
  plimvexhost::AudioData input;
  if (plimvexhost::Status s = plimvexhost::ReadAudio(inPath, input); !s.ok()) return Fail(3, s.message());
  std::string error;
  auto instance = host.Instantiate(input.channels == 1 ? kMono : kStereo, input.sampleRate, static_cast<uint32_t>(block), error);
  if (!instance) return Fail(4, error);
  if (!statePath.empty()) {
    std::vector<uint8_t> chunk;
    if (plimvexhost::Status s = plimvexhost::ReadBinaryFile(statePath, chunk, "state"); !s.ok()) return Fail(3, s.message());
    // Any nonzero status from the plug-in's restore counts as refusal and exits with 5.
    if (instance->RestoreChunk(chunk) != 0) return Fail(5, statePath + ": the plug-in refused the state");
  }
  instance->Activate();
  const int ch = input.channels;
  const int64_t frames = input.Frames();
  // Copying the input gives the output the same rate, channel count and length; the loop then
  // overwrites every sample.
  plimvexhost::AudioData output = input;
  std::vector<std::vector<float>> in(ch, std::vector<float>(block)), out = in;
  std::vector<const float*> ip;
  std::vector<float*> op;
  for (auto& b : in) ip.push_back(b.data());
  for (auto& b : out) op.push_back(b.data());
  // The last block may be short: 1000 frames with --block 512 run as 512 and then 488 frames, and
  // only the first n entries of each buffer are filled and read.
  for (int64_t pos = 0; pos < frames; pos += block) {
    const int n = static_cast<int>(std::min<int64_t>(block, frames - pos));
    for (int c = 0; c < ch; ++c)
      for (int i = 0; i < n; ++i) in[c][i] = static_cast<float>(input.samples[(pos + i) * ch + c]);
    // The transport goes out once, at offset 0 of the first run. It carries the chosen tempo and
    // the other Position defaults (speed 1, bar 0, four beats of a quarter); later blocks send
    // none.
    if (pos == 0) {
      lv2host::Position p;
      p.frame = 0;
      p.bpm = static_cast<float>(tempo);
      instance->QueuePosition(0, p);
    }
    instance->Run(ip.data(), op.data(), static_cast<uint32_t>(n));
    for (int c = 0; c < ch; ++c)
      for (int i = 0; i < n; ++i) output.samples[(pos + i) * ch + c] = out[c][i];
  }
  instance->Deactivate();
  if (plimvexhost::Status s = plimvexhost::WriteAudio(outPath, output); !s.ok()) return Fail(6, s.message());
  return 0;
}

// Reads the chunk, restores it into a fresh instance and saves that instance's state through lilv
// as a preset bundle in dir, labelled label.
int Preset(lv2host::Lv2Host& host, const std::string& statePath, const std::string& dir, const std::string& label,
           bool mono) {
  std::vector<uint8_t> chunk;
  if (plimvexhost::Status s = plimvexhost::ReadBinaryFile(statePath, chunk, "state"); !s.ok()) return Fail(3, s.message());
  std::string error;
  auto instance = host.Instantiate(mono ? kMono : kStereo, 48000.0, 512, error);
  if (!instance) return Fail(4, error);
  if (instance->RestoreChunk(chunk) != 0) return Fail(5, statePath + ": the plug-in refused the state");
  // The preset URI is the plug-in URI plus /preset/ plus the label, with each non-alphanumeric
  // byte replaced by '-': "Soft Pad 2" becomes .../preset/Soft-Pad-2.
  std::string uri = std::string(mono ? kMono : kStereo) + "/preset/";
  // The cast to unsigned char keeps std::isalnum defined for bytes above 127.
  for (const char c : label) uri += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  if (!instance->SavePreset(dir, uri, label, error)) return Fail(6, error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string bundle, state, label = "Plimvex preset";
  bool mono = false;
  double tempo = 120.0;
  int block = 512;
  std::vector<std::string> positional;
  // Options may sit anywhere among the positionals. A value-taking option given last has hasValue
  // false and falls through to the unknown-option branch, so a trailing --tempo fails with code 2.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--bundle" && hasValue) bundle = args[++i];
    else if (a == "--state" && hasValue) state = args[++i];
    else if (a == "--tempo" && hasValue) tempo = std::atof(args[++i].c_str());
    else if (a == "--block" && hasValue) block = std::atoi(args[++i].c_str());
    else if (a == "--label" && hasValue) label = args[++i];
    else if (a == "--mono") mono = true;
    else if (!a.empty() && a[0] == '-') return Fail(2, "unknown option " + a);
    else positional.push_back(a);
  }
  // atof and atoi give 0 for text that is not a number, which this check rejects; the form !(tempo
  // > 0.0) also rejects a NaN tempo.
  if (!(tempo > 0.0) || block < 1 || block > 65536) return Fail(2, "bad --tempo or --block");
  // The host is built before the command is checked, so a bad command still loads the bundle or
  // search path before the usage text.
  lv2host::Lv2Host host(bundle);
  // The number of positionals must match exactly; anything else, including no command at all, ends
  // in the usage text with code 2.
  if (positional.size() == 1 && positional[0] == "info") return Info(host);
  if (positional.size() == 3 && positional[0] == "render") return Render(host, positional[1], positional[2], state, tempo, block);
  if (positional.size() == 3 && positional[0] == "preset") return Preset(host, positional[1], positional[2], label, mono);
  return Fail(2, "usage: plimvex-lv2host [--bundle DIR] info | render IN OUT [--state FILE] [--tempo BPM] [--block N]"
                 " | preset STATE DIR [--label TEXT] [--mono]");
}
