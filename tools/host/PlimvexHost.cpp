// plimvex-host: a small command-line CLAP host built on the test host. Loads a module, prints its
// descriptor, extensions, audio configurations and parameters, then runs about one second of a test tone
// through it and prints the levels. Exit code 0 when every step worked.
//
// Usage: plimvex-host [path-to-Plimvex.clap]   (default: ~/.clap/Plimvex.clap)
#include "ProcessHelpers.h"
#include "TestHost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace testhost;

namespace {

int Fail(const char* what)
{
   std::fprintf(stderr, "plimvex-host: %s\n", what);
   return 1;
}

void PrintDescriptor(const clap_plugin_descriptor_t& d)
{
   std::printf("descriptor\n");
   std::printf("  clap version  %u.%u.%u\n", d.clap_version.major, d.clap_version.minor, d.clap_version.revision);
   std::printf("  id            %s\n", d.id);
   std::printf("  name          %s\n", d.name);
   std::printf("  vendor        %s\n", d.vendor);
   std::printf("  version       %s\n", d.version);
   std::printf("  description   %s\n", d.description ? d.description : "");
   std::printf("  url           %s\n", d.url ? d.url : "");
   std::printf("  features     ");
   for (const char* const* f = d.features; f && *f; ++f)
      std::printf(" %s", *f);
   std::printf("\n");
}

void PrintExtensions(const PluginInstance& plug)
{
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
   if (auto* configs = plug.Extension<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG))
      for (uint32_t i = 0; i < configs->count(plug.Plugin()); ++i)
      {
         clap_audio_ports_config_t c{};
         if (configs->get(plug.Plugin(), i, &c))
            std::printf("audio config %u  %s  in %u ch, out %u ch\n", c.id, c.name, c.main_input_channel_count,
                        c.main_output_channel_count);
      }
   if (auto* ports = plug.Extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS))
      for (bool input : {true, false})
         for (uint32_t i = 0; i < ports->count(plug.Plugin(), input); ++i)
         {
            clap_audio_port_info_t info{};
            if (ports->get(plug.Plugin(), i, input, &info))
               std::printf("audio port   %s %u  \"%s\"  %u channels\n", input ? "in " : "out", i, info.name,
                           info.channel_count);
         }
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
      double value = 0;
      char text[64] = "?";
      if (params->get_value(plug.Plugin(), info.id, &value))
         params->value_to_text(plug.Plugin(), info.id, value, text, sizeof(text));
      std::printf("param %u  %-9s range %g..%g  default %g  value %g (%s)%s\n", info.id, info.name, info.min_value,
                  info.max_value, info.default_value, value, text,
                  (info.flags & CLAP_PARAM_IS_STEPPED) ? "  stepped" : "");
   }
}

// One second of a -6 dB 440 Hz tone through a playing transport, in 512-frame blocks.
bool RunTone(PluginInstance& plug)
{
   constexpr double kRate = 48000;
   constexpr uint32_t kBlock = 512;
   if (!plug.Activate(kRate, 1, kBlock) || !plug.StartProcessing())
      return false;
   TransportBuilder transport;
   transport.Seconds(0).Beats(0).Tempo(120).TimeSignature(4, 4).Playing();
   AudioBuffers buffers(2, 2, kBlock, SampleSize::k32);
   double peakIn = 0, peakOut = 0;
   uint32_t frame = 0;
   for (int block = 0; block < int(kRate) / int(kBlock); ++block)
   {
      buffers.FillIn([&](uint32_t, uint32_t i) { return 0.5 * std::sin(2 * M_PI * 440 * (frame + i) / kRate); });
      ProcessCall call(kBlock, &buffers, transport.Ptr());
      if (plug.Process(call.Get()) == CLAP_PROCESS_ERROR)
         return false;
      for (uint32_t c = 0; c < 2; ++c)
         for (uint32_t i = 0; i < kBlock; ++i)
         {
            peakIn = std::max(peakIn, std::fabs(buffers.In(c, i)));
            peakOut = std::max(peakOut, std::fabs(buffers.Out(c, i)));
            if (!std::isfinite(buffers.Out(c, i)))
               return false;
         }
      frame += kBlock;
      transport.Advance(kBlock, kRate);
   }
   std::printf("processed    %u frames, peak in %.3f, peak out %.3f\n", frame, peakIn, peakOut);
   plug.Deactivate();
   return true;
}

} // namespace

int main(int argc, char** argv)
{
   std::string path;
   if (argc > 1)
      path = argv[1];
   else if (const char* home = std::getenv("HOME"))
      path = std::string(home) + "/.clap/Plimvex.clap";
   else
      return Fail("no module path and no HOME");

   ClapModule module;
   if (!module.Load(path))
      return Fail(module.Error().c_str());
   std::printf("module       %s\n", path.c_str());
   if (!module.Init())
      return Fail("clap_entry.init failed");
   const clap_plugin_factory_t* factory = module.Factory();
   if (!factory)
      return Fail("no plug-in factory");
   const clap_plugin_descriptor_t* desc = factory->get_plugin_descriptor(factory, 0);
   if (!desc)
      return Fail("no descriptor");
   PrintDescriptor(*desc);

   TestHost host;
   PluginInstance plug(factory, host, desc->id);
   if (!plug.Valid() || !plug.Init())
      return Fail("could not create and init the plug-in");
   PrintExtensions(plug);
   PrintAudio(plug);
   PrintParams(plug);
   if (!RunTone(plug))
      return Fail("processing failed");
   for (const std::string& message : host.LogMessages())
      std::printf("host log     %s\n", message.c_str());
   return 0;
}
