// plimvex-host: a command-line CLAP host for Plimvex on the project's test host. It loads the built or
// installed Plimvex.clap through the real ABI and
//   info                      prints the descriptor, ports, configurations and parameters,
//   render IN OUT [options]   plays an audio file through the plug-in offline with a running transport,
//   mods export / import      converts between a saved state and its readable JSON form,
//   synth OUT                 writes the demo's synthesised drum loop,
//   play [IN]                 opens the editor in a window and plays the file in a loop at real-time pace.
// Every failure is one line on stderr and a non-zero exit code (HostStatus.h); no output file is left
// half-written.
#include "AudioFile.h"
#include "DemoLoop.h"
#include "HostSession.h"
#include "ModsJson.h"
#include "Render.h"
#include "Snapshot.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace plimvexhost;
using testhost::PluginInstance;

namespace {

// Printed verbatim by --help. The valued option names listed here must match the per-command lists
// in main, because ParseArgs refuses any --name that is not in the command's list.
const char* const kUsage =
   "usage: plimvex-host [--plugin PATH] COMMAND ...\n"
   "  info\n"
   "  render IN.wav OUT.wav [--state FILE] [--save-state FILE] [--tempo BPM]\n"
   "         [--loop START:END [--passes N]] [--block FRAMES] [--snapshot PNG] [--quiet]\n"
   "  mods export STATE.bin MODS.json [--rate HZ]\n"
   "  mods import MODS.json STATE.bin\n"
   "  synth OUT.wav [--bars N] [--tempo BPM] [--rate HZ] [--channels 1|2] [--bits 16|24|32|float]\n"
   "  play [IN.wav] [--state FILE] [--tempo BPM]\n"
   "The module is --plugin, else $PLIMVEX_CLAP, else the one built with this tool, else ~/.clap/Plimvex.clap,\n"
   "else /usr/lib/clap/Plimvex.clap.\n"
   "--state takes a saved state or a mods JSON file. --loop takes seconds (2:6) or beats (4b:12b).\n";

// Turns a Status into the process exit code. On failure it first prints the one-line message to
// stderr, so every command can end with return Report(...). A passing Status prints nothing and
// returns its own code.
int Report(const Status& s)
{
   if (!s)
      std::fprintf(stderr, "plimvex-host: %s\n", s.message().c_str());
   return s.code();
}

// Wraps a usage mistake as a kExitUsage failure and appends the --help hint, so each message stays
// on one line.
Status Usage(const std::string& what) { return Status::Fail(kExitUsage, what + " (plimvex-host --help for usage)"); }

// Options of one command: positional arguments and --name value pairs.
struct Args
{
   // Non-option words in command-line order. For render IN.wav OUT.wav this holds [IN.wav,
   // OUT.wav].
   std::vector<std::string> positional;
   // Valued options keyed by their full spelling, dashes included. A repeated option keeps its
   // last value, because ParseArgs assigns over the earlier one.
   std::map<std::string, std::string> options;
   // Set by --quiet or -q, which take no value and are accepted by every command.
   bool quiet = false;

   bool Has(const std::string& name) const { return options.count(name) != 0; }
   // Returns fallback (empty by default) when the option was not given, so callers that must tell
   // an absent option from an empty one use Has.
   std::string Get(const std::string& name, const std::string& fallback = {}) const
   {
      auto it = options.find(name);
      return it == options.end() ? fallback : it->second;
   }
};

// Scans argv from first. Any word longer than two characters that starts with -- must be in
// valued, and it consumes the next word as its value even when that word itself starts with --. A
// lone --, or a single-dash word other than -q, becomes positional.
Status ParseArgs(int argc, char** argv, int first, const std::vector<std::string>& valued, Args& args)
{
   for (int i = first; i < argc; ++i)
   {
      const std::string a = argv[i];
      if (a == "--quiet" || a == "-q")
         args.quiet = true;
      else if (a.size() > 2 && a.compare(0, 2, "--") == 0)
      {
         bool known = false;
         for (const std::string& v : valued)
            known = known || v == a;
         if (!known)
            return Usage("unknown option " + a);
         // An option given as the last word has nothing to take as its value.
         if (i + 1 >= argc)
            return Usage(a + " needs a value");
         args.options[a] = argv[++i];
      }
      else
         args.positional.push_back(a);
   }
   return Status::Ok();
}

// Accepts only text that strtod consumes to the end, so 12abc or a trailing space fails. NaN,
// infinity and values outside [lo, hi] are refused. Leading blanks are skipped by strtod and so
// pass, and 1e2 reads as 100. v is written even when the result is false.
bool ParseNumber(const std::string& text, double lo, double hi, double& v)
{
   char* end = nullptr;
   v = std::strtod(text.c_str(), &end);
   return !text.empty() && end && *end == '\0' && std::isfinite(v) && v >= lo && v <= hi;
}

// Leaves v at the caller's default when the option is absent. The message cuts each bound from
// std::to_string at the decimal point, so 20.000000 prints as 20.
Status NumberOption(const Args& args, const std::string& name, double lo, double hi, double& v)
{
   if (!args.Has(name))
      return Status::Ok();
   if (!ParseNumber(args.Get(name), lo, hi, v))
      return Usage(name + " wants a number in " + std::to_string(lo).substr(0, std::to_string(lo).find('.')) + " .. " +
                   std::to_string(hi).substr(0, std::to_string(hi).find('.')) + ", got \"" + args.Get(name) + "\"");
   return Status::Ok();
}

// Goes through the double parser, so the same full-text and range checks apply, then requires a
// whole value: 4 and 4.0 give 4, while 4.5 is refused. The range is checked before the cast, so
// the conversion to int stays within lo..hi.
Status IntOption(const Args& args, const std::string& name, int lo, int hi, int& v)
{
   if (!args.Has(name))
      return Status::Ok();
   double d = 0;
   if (!ParseNumber(args.Get(name), lo, hi, d) || d != std::floor(d))
      return Usage(name + " wants a whole number in " + std::to_string(lo) + " .. " + std::to_string(hi) + ", got \"" +
                   args.Get(name) + "\"");
   v = int(d);
   return Status::Ok();
}

// Reads a state file or a mods JSON file into state bytes.
Status ReadStateOrJson(const std::string& path, std::vector<uint8_t>& state)
{
   std::vector<uint8_t> bytes;
   if (Status s = ReadBinaryFile(path, bytes, "the state"); !s)
      return s;
   // Detection is by content, not by file extension. Text whose first non-blank character is '{'
   // is parsed as mods JSON, with the path named in messages. Any other bytes are passed on as raw
   // state without any check here; LoadState is where the plug-in judges them.
   if (LooksLikeJson(bytes))
      return JsonToState(std::string(bytes.begin(), bytes.end()), state, path);
   state = std::move(bytes);
   return Status::Ok();
}

// ---------------------------------------------------------------------------------------------- info

void PrintDescriptor(const clap_plugin_descriptor_t& d)
{
   std::printf("descriptor\n");
   std::printf("  clap version  %u.%u.%u\n", d.clap_version.major, d.clap_version.minor, d.clap_version.revision);
   std::printf("  id            %s\n", d.id);
   std::printf("  name          %s\n", d.name);
   std::printf("  vendor        %s\n", d.vendor);
   std::printf("  version       %s\n", d.version);
   // description and url may be null in a descriptor, so a null prints as empty.
   std::printf("  description   %s\n", d.description ? d.description : "");
   std::printf("  url           %s\n", d.url ? d.url : "");
   std::printf("  features     ");
   // features is a null-terminated array of strings; a null array prints no features.
   for (const char* const* f = d.features; f && *f; ++f)
      std::printf(" %s", *f);
   std::printf("\n");
}

void PrintExtensions(const PluginInstance& plug)
{
   // Each listed id is offered to the plug-in, and only ids for which it returns an extension
   // pointer are printed. The line shows which of these extensions it implements.
   const char* ids[] = {CLAP_EXT_AUDIO_PORTS, CLAP_EXT_AUDIO_PORTS_CONFIG, CLAP_EXT_LATENCY, CLAP_EXT_TAIL,
                        CLAP_EXT_RENDER, CLAP_EXT_PARAMS, CLAP_EXT_STATE, CLAP_EXT_GUI, CLAP_EXT_TIMER_SUPPORT,
                        CLAP_EXT_POSIX_FD_SUPPORT, CLAP_EXT_NOTE_PORTS};
   std::printf("extensions   ");
   for (const char* id : ids)
      if (plug.Extension<void>(id))
         std::printf(" %s", id);
   std::printf("\n");
}

void PrintAudio(const PluginInstance& plug)
{
   // Configurations are listed only when the plug-in offers the audio-ports-config extension. An
   // entry whose get fails is skipped silently.
   if (auto* configs = plug.Extension<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG))
      for (uint32_t i = 0; i < configs->count(plug.Plugin()); ++i)
      {
         clap_audio_ports_config_t c{};
         if (configs->get(plug.Plugin(), i, &c))
            std::printf("audio config %u  \"%s\"  in %u ch, out %u ch\n", c.id, c.name, c.main_input_channel_count,
                        c.main_output_channel_count);
      }
   // Inputs are listed first, then outputs; each direction is indexed from 0.
   if (auto* ports = plug.Extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS))
      for (bool input : {true, false})
         for (uint32_t i = 0; i < ports->count(plug.Plugin(), input); ++i)
         {
            clap_audio_port_info_t info{};
            if (ports->get(plug.Plugin(), i, input, &info))
               std::printf("audio port   %s %u  \"%s\"  %u channels%s%s\n", input ? "in " : "out", i, info.name,
                           info.channel_count, (info.flags & CLAP_AUDIO_PORT_IS_MAIN) ? ", main" : "",
                           (info.flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS) ? ", 64-bit" : "");
         }
   if (auto* latency = plug.Extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY))
      std::printf("latency      %u samples\n", latency->get(plug.Plugin()));
   if (auto* tail = plug.Extension<clap_plugin_tail_t>(CLAP_EXT_TAIL))
      std::printf("tail         %u samples\n", tail->get(plug.Plugin()));
}

// Formats one value through the plug-in's own value_to_text into a 128-byte buffer. A refusal
// shows as ? rather than failing the info command.
std::string Text(const clap_plugin_params_t* params, const PluginInstance& plug, clap_id id, double value)
{
   char text[128] = "";
   if (!params->value_to_text(plug.Plugin(), id, value, text, sizeof(text)))
      return "?";
   return text;
}

void PrintParams(const PluginInstance& plug)
{
   auto* params = plug.Extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
   if (!params)
      return;
   for (uint32_t i = 0; i < params->count(plug.Plugin()); ++i)
   {
      clap_param_info_t info{};
      if (!params->get_info(plug.Plugin(), i, &info))
         continue;
      // The result of get_value is not checked, so value stays 0 if the plug-in leaves it unset.
      double value = 0;
      params->get_value(plug.Plugin(), info.id, &value);
      const bool stepped = (info.flags & CLAP_PARAM_IS_STEPPED) != 0;
      std::printf("param %u  %-9s range %g .. %g%s  default %g  value %g \"%s\"\n", info.id, info.name, info.min_value,
                  info.max_value, stepped ? " stepped" : "", info.default_value, value,
                  Text(params, plug, info.id, value).c_str());
      std::printf("         texts ");
      // A stepped parameter with a span of 16 or less gets the text of every step; a 0..3 choice,
      // for example, prints 0, 1, 2 and 3. Every other parameter prints only its min, default and
      // max.
      if (stepped && info.max_value - info.min_value <= 16)
         for (double v = info.min_value; v <= info.max_value; v += 1.0)
            std::printf(" %g \"%s\"", v, Text(params, plug, info.id, v).c_str());
      else
         for (double v : {info.min_value, info.default_value, info.max_value})
            std::printf(" %g \"%s\"", v, Text(params, plug, info.id, v).c_str());
      std::printf("\n");
   }
}

// Opens the module without any channel count and prints in a fixed order: path, descriptor,
// extensions, audio layout, parameters, and then the log messages collected by the session's host.
int CmdInfo(const std::string& module, const Args& args)
{
   if (!args.positional.empty())
      return Report(Usage("info takes no arguments"));
   HostSession session;
   if (Status s = session.Open(module); !s)
      return Report(s);
   std::printf("module       %s\n", session.ModulePath().c_str());
   PrintDescriptor(session.Descriptor());
   PrintExtensions(session.Plugin());
   PrintAudio(session.Plugin());
   PrintParams(session.Plugin());
   for (const std::string& message : session.Host().LogMessages())
      std::printf("plug-in log  %s\n", message.c_str());
   return kExitOk;
}

// -------------------------------------------------------------------------------------------- render

void DrawProgress(int64_t done, int64_t total)
{
   const int width = 40;
   // The bar is 40 columns. For example, 50 done of 200 gives 10 hashes, 30 spaces and 25%. A zero
   // total counts as complete. The newline is written only once done reaches total, so later
   // output starts on a fresh line.
   const int filled = total > 0 ? int(double(done) / double(total) * width) : width;
   std::fprintf(stderr, "\rrendering [%.*s%*s] %3d%%", filled, "########################################",
                width - filled, "", total > 0 ? int(100.0 * double(done) / double(total)) : 100);
   if (done >= total)
      std::fprintf(stderr, "\n");
   std::fflush(stderr);
}

// Every option is validated and the input is read before the plug-in is opened, so usage and file
// errors never load the module. The order is: options, input audio, loop (which needs the input's
// rate), state file, session opened with the input's channel count, state loaded, optional
// snapshot hook, render, then outputs.
int CmdRender(const std::string& module, const Args& args)
{
   if (args.positional.size() != 2)
      return Report(Usage("render wants IN.wav OUT.wav"));
   const std::string& inPath = args.positional[0];
   const std::string& outPath = args.positional[1];

   RenderSettings settings;
   if (Status s = NumberOption(args, "--tempo", 20, 999, settings.tempo); !s)
      return Report(s);
   if (Status s = IntOption(args, "--block", 1, 16384, settings.blockFrames); !s)
      return Report(s);
   // With the default of 2 passes, the loop region plays twice and the render then runs on to the
   // end of the file.
   int passes = 2;
   if (Status s = IntOption(args, "--passes", 1, 100000, passes); !s)
      return Report(s);
   // Giving --passes without --loop is refused rather than ignored.
   if (args.Has("--passes") && !args.Has("--loop"))
      return Report(Usage("--passes needs --loop"));

   AudioData input;
   if (Status s = ReadAudio(inPath, input); !s)
      return Report(s);
   if (args.Has("--loop"))
   {
      std::string error;
      // ParseLoop converts beats using settings.tempo, so --tempo must already be parsed at this
      // point.
      if (!ParseLoop(args.Get("--loop"), input.sampleRate, settings.tempo, settings.loop, error))
         return Report(Usage(error));
      settings.loop.passes = passes;
   }
   std::vector<uint8_t> state;
   // The state file is read, and any JSON converted, before the session opens, so a bad file fails
   // before the plug-in loads.
   if (args.Has("--state"))
      if (Status s = ReadStateOrJson(args.Get("--state"), state); !s)
         return Report(s);

   HostSession session;
   if (Status s = session.Open(module, input.channels); !s)
      return Report(s);
   if (args.Has("--state"))
      if (Status s = session.LoadState(state, args.Get("--state")); !s)
         return Report(s);

   // The snapshot is seeded with the same bytes that were loaded into the plug-in, which are empty
   // without --state. It sees every processed block through afterBlock, whose lambda captures
   // snapshot by reference, so snapshot must live until RenderAudio returns.
   std::unique_ptr<EditorSnapshot> snapshot;
   if (args.Has("--snapshot"))
   {
      snapshot = std::make_unique<EditorSnapshot>();
      if (Status s = snapshot->Begin(state, input.channels, input.sampleRate, settings.blockFrames); !s)
         return Report(s);
      settings.afterBlock = [&](const RenderBlock& b, const clap_process_t& p) { snapshot->AfterBlock(b, p); };
   }
   // Progress is drawn only when stderr is a terminal, so piped or logged runs get no
   // carriage-return redraws.
   if (!args.quiet && isatty(STDERR_FILENO))
      settings.progress = DrawProgress;

   AudioData output;
   if (Status s = RenderAudio(session, input, settings, output); !s)
      return Report(s);

   // Everything is computed before anything is written; all outputs are written aside and then renamed
   // into place together, so a failure leaves none of them.
   std::vector<uint8_t> saved;
   // The state is saved after rendering, so it is the plug-in's state after it has processed the
   // whole schedule.
   if (args.Has("--save-state"))
      if (Status s = session.SaveState(saved); !s)
         return Report(s);
   std::vector<std::unique_ptr<PendingFile>> files;
   files.push_back(std::make_unique<PendingFile>(outPath));
   if (Status s = files.back()->WriteAudio(output); !s)
      return Report(s);
   if (args.Has("--save-state"))
   {
      files.push_back(std::make_unique<PendingFile>(args.Get("--save-state")));
      if (Status s = files.back()->Write(saved.data(), saved.size()); !s)
         return Report(s);
   }
   if (snapshot)
   {
      files.push_back(std::make_unique<PendingFile>(args.Get("--snapshot")));
      if (Status s = snapshot->Finish(*files.back()); !s)
         return Report(s);
   }
   // Files are committed in push order: audio, then saved state, then snapshot.
   for (auto& file : files)
      if (Status s = file->Commit(); !s)
         return Report(s);
   // The duration comes from the output frames, which include looped repeats. An 8 s input with
   // --loop 2:6 and the default two passes reports 12 s.
   if (!args.quiet)
      std::printf("rendered %s -> %s (%.2f s at %d Hz, %d channel%s)\n", inPath.c_str(), outPath.c_str(),
                  double(output.Frames()) / output.sampleRate, output.sampleRate, output.channels,
                  output.channels == 1 ? "" : "s");
   return kExitOk;
}

// ---------------------------------------------------------------------------------------------- mods

int CmdMods(const std::string& module, const Args& args)
{
   if (args.positional.size() != 3 || (args.positional[0] != "export" && args.positional[0] != "import"))
      return Report(Usage("mods wants: export STATE.bin MODS.json | import MODS.json STATE.bin"));
   const std::string& from = args.positional[1];
   const std::string& to = args.positional[2];
   // Export loads no plug-in: StateToJson reads the chunk on its own, and fails when the chunk is
   // not a Plimvex state.
   if (args.positional[0] == "export")
   {
      // --rate sets only the rate used for the JSON's seconds fields, within 1000 to 384000 Hz; it
      // defaults to 44100.
      double rate = kDefaultJsonRate;
      if (Status s = NumberOption(args, "--rate", 1000, 384000, rate); !s)
         return Report(s);
      std::vector<uint8_t> state;
      if (Status s = ReadBinaryFile(from, state, "the state"); !s)
         return Report(s);
      std::string json;
      if (Status s = StateToJson(state, rate, json, from); !s)
         return Report(s);
      return Report(WriteFileAtomic(to, json));
   }
   // Import takes its rate from the JSON, so a --rate here is refused rather than silently
   // ignored.
   if (args.Has("--rate"))
      return Report(Usage("mods import takes the rate from the JSON's \"sampleRate\""));
   std::vector<uint8_t> bytes, state;
   // No LooksLikeJson test is made here: the input is always parsed as JSON.
   if (Status s = ReadBinaryFile(from, bytes, "the JSON"); !s)
      return Report(s);
   if (Status s = JsonToState(std::string(bytes.begin(), bytes.end()), state, from); !s)
      return Report(s);
   // The plug-in itself is the judge of a state: one it would refuse is never written.
   HostSession session;
   if (Status s = session.Open(module); !s)
      return Report(s);
   if (Status s = session.LoadState(state, from); !s)
      return Report(s);
   // The bytes written are the ones JsonToState built, not a fresh save from the plug-in.
   return Report(WriteFileAtomic(to, state.data(), state.size()));
}

// --------------------------------------------------------------------------------------------- synth

int CmdSynth(const Args& args)
{
   if (args.positional.size() != 1)
      return Report(Usage("synth wants OUT.wav"));
   DemoLoopSettings settings;
   // The rate is parsed as a real number and truncated toward zero when stored, so 44100.7 becomes
   // 44100. The default comes from DemoLoopSettings.
   double rate = settings.sampleRate;
   if (Status s = NumberOption(args, "--rate", 8000, 192000, rate); !s)
      return Report(s);
   settings.sampleRate = int(rate);
   if (Status s = NumberOption(args, "--tempo", 20, 999, settings.tempo); !s)
      return Report(s);
   if (Status s = IntOption(args, "--bars", 1, 64, settings.bars); !s)
      return Report(s);
   if (Status s = IntOption(args, "--channels", 1, 2, settings.channels); !s)
      return Report(s);
   AudioData loop = MakeDemoLoop(settings);
   if (args.Has("--bits"))
   {
      int encoding = 0;
      if (!EncodingFromName(args.Get("--bits"), encoding))
         return Report(Usage("--bits wants 16, 24, 32 or float"));
      // Only the low 16 bits of format are replaced by the encoding chosen by name; the bits above
      // them are kept.
      loop.format = (loop.format & ~0xFFFF) | encoding;
   }
   return Report(WriteAudio(args.positional[0], loop));
}

} // namespace

// Arguments are parsed in two stages: global --help and --plugin before the command word, then
// command options after it. info, render, mods, play and unknown commands also accept --plugin
// after the command, and that later value wins.
int main(int argc, char** argv)
{
   std::string module;
   int i = 1;
   // Global options come before the command.
   for (; i < argc; ++i)
   {
      const std::string a = argv[i];
      // --help before the command prints usage and exits with success, even after --plugin. After
      // the command it is treated as an unknown option.
      if (a == "--help" || a == "-h")
      {
         std::fputs(kUsage, stdout);
         return kExitOk;
      }
      if (a == "--plugin")
      {
         if (i + 1 >= argc)
            return Report(Usage("--plugin needs a path"));
         module = argv[++i];
         continue;
      }
      // The first word that is neither --help nor --plugin is the command.
      break;
   }
   if (i >= argc)
      return Report(Usage("no command"));
   const std::string command = argv[i++];
   // The default path is filled in before the command options are parsed, and a later --plugin
   // replaces it below.
   if (module.empty())
      module = DefaultModulePath();

   Args args;
   // The valued options each command accepts; any other word starting with -- is a usage error.
   // synth loads no plug-in, so it does not list --plugin.
   std::vector<std::string> valued = {"--plugin"};
   if (command == "render")
      valued = {"--plugin", "--state", "--save-state", "--tempo", "--loop", "--passes", "--block", "--snapshot"};
   else if (command == "mods")
      valued = {"--plugin", "--rate"};
   else if (command == "synth")
      valued = {"--rate", "--tempo", "--bars", "--channels", "--bits"};
   else if (command == "play")
      valued = {"--plugin", "--state", "--tempo"};
   if (Status s = ParseArgs(argc, argv, i, valued, args); !s)
      return Report(s);
   if (args.Has("--plugin"))
      module = args.Get("--plugin");

   if (command == "info")
      return CmdInfo(module, args);
   if (command == "render")
      return CmdRender(module, args);
   if (command == "mods")
      return CmdMods(module, args);
   if (command == "synth")
      return CmdSynth(args);
   // The options of play are checked here. The tempo defaults to 120 BPM, at most one input file
   // is allowed, and a missing --state passes an empty path to RunPlay.
   if (command == "play")
   {
      double tempo = 120.0;
      if (Status s = NumberOption(args, "--tempo", 20, 999, tempo); !s)
         return Report(s);
      if (args.positional.size() > 1)
         return Report(Usage("play takes at most one audio file"));
      return Report(RunPlay(module, args.positional.empty() ? std::string() : args.positional[0], args.Get("--state"),
                            tempo));
   }
   // An unknown command is reported only after its options have been parsed with the default list,
   // so a bad option can be reported first.
   return Report(Usage("unknown command \"" + command + "\""));
}
