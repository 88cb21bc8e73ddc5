// Writes the LV2 bundle's manifest.ttl and Plimvex.ttl from the plug-in object itself: its parameter
// table (names, ranges, defaults, display texts), its channel configurations and the binding's port
// layout, so the description hosts read can never drift from what the binary does.
//
//   plimvex-lv2ttl BUNDLE_DIR

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "framework/IParam.h"
#include "framework/IPlugin.h"
#include "framework/PlimvexVersion.h"
#include "lv2/Lv2Ports.h"

namespace {

using namespace dovemarch;
using namespace dovemarch::lv2;

std::string Number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%.9g", v);
  std::string s = buf;
  // Turtle reads a number without a point or exponent as an integer.
  if (s.find_first_of(".eE") == std::string::npos && s.find_first_of("ni") == std::string::npos) s += ".0";
  return s;
}

// Wraps text in double quotes as a Turtle string, putting a backslash before each quote and
// backslash; a null pointer gives the empty quoted string.
std::string Quoted(const char* text) {
  std::string out = "\"";
  for (const char* p = text; p && *p; ++p) {
    if (*p == '"' || *p == '\\') out += '\\';
    out += *p;
  }
  return out + "\"";
}

// Writes one input control port at index, with the parameter name as both symbol and name.
// Booleans are marked toggled and integer. Enum and int parameters are integer, and are marked
// enumeration only when they have display texts; other types get no port property.
void ControlPort(std::ostream& out, const IParam& param, uint32_t index) {
  out << "  lv2:port [\n"
      << "    a lv2:InputPort , lv2:ControlPort ;\n"
      << "    lv2:index " << index << " ;\n"
      << "    lv2:symbol " << Quoted(param.GetName()) << " ;\n"
      << "    lv2:name " << Quoted(param.GetName()) << " ;\n";
  switch (param.Type()) {
    case IParam::kTypeBool:
      out << "    lv2:portProperty lv2:toggled , lv2:integer ;\n";
      break;
    case IParam::kTypeEnum:
    case IParam::kTypeInt:
      out << "    lv2:portProperty lv2:integer" << (param.NDisplayTexts() > 0 ? " , lv2:enumeration" : "") << " ;\n";
      break;
    default:
      break;
  }
  // Each property is left without its closing ";" so that each scale point can begin with " ;\n";
  // the closing "\n  ] ;" then ends whichever property came last.
  out << "    lv2:default " << Number(param.DefaultValue(false)) << " ;\n"
      << "    lv2:minimum " << Number(param.GetMin()) << " ;\n"
      << "    lv2:maximum " << Number(param.GetMax());
  // Each display text becomes a scale point, with its label and the value GetDisplayTextAtIdx
  // reports for it.
  for (int i = 0; i < param.NDisplayTexts(); ++i) {
    double value = 0.0;
    const char* label = param.GetDisplayTextAtIdx(i, &value);
    out << " ;\n    lv2:scalePoint [ rdfs:label " << Quoted(label) << " ; rdf:value " << Number(value) << " ]";
  }
  out << "\n  ] ;\n";
}

void AudioPort(std::ostream& out, bool input, uint32_t index, const char* symbol, const char* name) {
  out << "  lv2:port [\n"
      << "    a lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
      << "    lv2:index " << index << " ;\n"
      << "    lv2:symbol \"" << symbol << "\" ;\n"
      << "    lv2:name \"" << name << "\"\n"
      << "  ] ;\n";
}

// Writes one plug-in subject. The parameters take control ports 0 to NParams - 1. The latency,
// control, notify and audio ports sit at the indices PortLayout gives for that parameter count and
// channel count, so the description follows the same numbering as the layout type.
void Plugin(std::ostream& out, const IPlugin& plug, const char* uri, int nChannels) {
  const PortLayout layout{plug.NParams(), nChannels};
  out << "<" << uri << ">\n"
      << "  a lv2:Plugin , lv2:CompressorPlugin ;\n"
      << "  lv2:project <" << kProjectURI << "> ;\n"
      << "  doap:name \"" << plug.GetPluginName() << (nChannels == 1 ? " (mono)" : "") << "\" ;\n"
      << "  lv2:requiredFeature urid:map ;\n"
      << "  lv2:optionalFeature lv2:hardRTCapable , log:log , opts:options , work:schedule ;\n"
      << "  opts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n"
      << "  lv2:extensionData state:interface , work:interface ;\n"
      << "  ui:ui <" << kUiURI << "> ;\n";
  for (int i = 0; i < plug.NParams(); ++i) ControlPort(out, *plug.GetParam(i), static_cast<uint32_t>(i));
  // The latency output is an integer count of frames from 0 to 192000 and is kept off generic
  // GUIs. The control input takes time:Position sequences. The notify output carries
  // state:StateChanged and may stay unconnected.
  out << "  lv2:port [\n"
      << "    a lv2:OutputPort , lv2:ControlPort ;\n"
      << "    lv2:index " << layout.Latency() << " ;\n"
      << "    lv2:symbol \"latency\" ;\n"
      << "    lv2:name \"Latency\" ;\n"
      << "    lv2:designation lv2:latency ;\n"
      << "    lv2:portProperty lv2:integer , pprops:notOnGUI ;\n"
      << "    lv2:minimum 0 ;\n"
      << "    lv2:maximum 192000 ;\n"
      << "    units:unit units:frame\n"
      << "  ] ;\n"
      << "  lv2:port [\n"
      << "    a lv2:InputPort , atom:AtomPort ;\n"
      << "    atom:bufferType atom:Sequence ;\n"
      << "    atom:supports time:Position ;\n"
      << "    lv2:designation lv2:control ;\n"
      << "    lv2:index " << layout.Control() << " ;\n"
      << "    lv2:symbol \"control\" ;\n"
      << "    lv2:name \"Control\"\n"
      << "  ] ;\n"
      << "  lv2:port [\n"
      << "    a lv2:OutputPort , atom:AtomPort ;\n"
      << "    atom:bufferType atom:Sequence ;\n"
      << "    atom:supports state:StateChanged ;\n"
      << "    lv2:portProperty lv2:connectionOptional ;\n"
      << "    lv2:index " << layout.Notify() << " ;\n"
      << "    lv2:symbol \"notify\" ;\n"
      << "    lv2:name \"Notify\"\n"
      << "  ] ;\n";
  // A channel count of 1 gets one in/out pair with the symbols in and out; any other count is
  // written as a left/right stereo pair.
  if (nChannels == 1) {
    AudioPort(out, true, layout.AudioIn(0), "in", "In");
    AudioPort(out, false, layout.AudioOut(0), "out", "Out");
  } else {
    AudioPort(out, true, layout.AudioIn(0), "in_l", "In L");
    AudioPort(out, true, layout.AudioIn(1), "in_r", "In R");
    AudioPort(out, false, layout.AudioOut(0), "out_l", "Out L");
    AudioPort(out, false, layout.AudioOut(1), "out_r", "Out R");
  }
  // The rdfs:comment ends the subject with " ." and a blank line before the next subject.
  out << "  rdfs:comment \"Captures the audio as a colour-mapped picture over the host timeline; mods drawn "
         "on it ride the level toward a gain contour.\" .\n\n";
}

// Both files start with these prefixes, since each Turtle file is parsed on its own.
const char kPrefixes[] =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n\n";

// Binary mode writes the "\n" line ends as they are. The stream is closed before the check so that
// a failure while flushing also counts; then a message goes to stderr and false is returned.
bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "plimvex-lv2ttl: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Takes exactly one argument, the bundle directory, and exits 2 otherwise. Builds the plug-in
// object for the LV2 API only to read its tables, exits 1 if none is made, and exits 1 if either
// file cannot be written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: plimvex-lv2ttl BUNDLE_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::unique_ptr<IPlugin> plug = MakePlug(kAPILV2);
  if (!plug) return 1;

  std::ostringstream manifest;
  manifest << kPrefixes;
  // The manifest names both plug-ins and the UI with the shared binary and points each to
  // Plimvex.ttl for the full description.
  for (const char* uri : {kStereoURI, kMonoURI})
    manifest << "<" << uri << ">\n  a lv2:Plugin ;\n  lv2:binary <" << kBinaryName
             << "> ;\n  rdfs:seeAlso <Plimvex.ttl> .\n\n";
  manifest << "<" << kUiURI << ">\n  a ui:X11UI ;\n  ui:binary <" << kBinaryName
           << "> ;\n  rdfs:seeAlso <Plimvex.ttl> .\n";

  std::ostringstream ttl;
  ttl << kPrefixes;
  ttl << "<" << kProjectURI << ">\n"
      << "  a doap:Project ;\n"
      << "  doap:name \"" << plug->GetProductName() << "\" ;\n"
      << "  doap:homepage <" << kProjectURI << "> ;\n"
      << "  doap:release [ doap:revision \"" << kPlimvexVersionString << "\" ] ;\n"
      << "  doap:maintainer [\n    a foaf:Person ;\n    foaf:name \"" << plug->GetMfrName()
      << "\" ;\n    foaf:homepage <" << kProjectURI << ">\n  ] .\n\n";
  // Stereo comes before mono, both from the same object, so they share the parameter ports and
  // differ only in name, channel count and audio ports.
  Plugin(ttl, *plug, kStereoURI, 2);
  Plugin(ttl, *plug, kMonoURI, 1);
  ttl << "<" << kUiURI << ">\n"
      << "  a ui:X11UI ;\n"
      << "  lv2:requiredFeature ui:parent , ui:idleInterface , <http://lv2plug.in/ns/ext/instance-access> ;\n"
      << "  lv2:optionalFeature ui:resize , ui:touch , ui:noUserResize ;\n"
      << "  lv2:extensionData ui:idleInterface .\n";

  // With &&, Plimvex.ttl is not written when the manifest write fails.
  return WriteFile(dir + "/manifest.ttl", manifest.str()) && WriteFile(dir + "/Plimvex.ttl", ttl.str()) ? 0 : 1;
}
