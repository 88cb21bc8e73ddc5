/*
 * Finds, loads and holds one CLAP plug-in for the host tool: the module, a test host record and
 * the instance created from the factory's first descriptor. Open must succeed before LoadState,
 * SaveState, Idle or the accessors are used, since they dereference mPlugin, mHost and
 * mDescriptor. State moves through the plug-in's state extension using in-memory streams.
 */
#include "HostSession.h"

#include <cstdlib>
#include <sys/stat.h>

namespace plimvexhost {

namespace {
// This returns true only for regular files, so an empty path or a directory returns false.
bool FileExists(const std::string& path)
{
   struct stat st{};
   return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Where the Debian package installs it.
constexpr char kSystemClap[] = "/usr/lib/clap/Plimvex.clap";
} // namespace

// A non-empty environment value is returned even if no file exists there. If nothing is found, the
// per-user path is still returned so Open's "module not found" error names it; the bare file name
// is used only when HOME is unset or empty.
std::string DefaultModulePath()
{
   if (const char* env = std::getenv("PLIMVEX_CLAP"); env && *env)
      return env;
#ifdef PLIMVEX_BUILT_CLAP
   if (FileExists(PLIMVEX_BUILT_CLAP))
      return PLIMVEX_BUILT_CLAP;
#endif
   std::string user;
   if (const char* home = std::getenv("HOME"); home && *home)
      user = std::string(home) + "/.clap/Plimvex.clap";
   if (!user.empty() && FileExists(user))
      return user;
   if (FileExists(kSystemClap))
      return kSystemClap;
   return user.empty() ? "Plimvex.clap" : user;
}

HostSession::~HostSession()
{
   // The plug-in goes before the host record it calls into, and both before the module is unloaded.
   mPlugin.reset();
   // mModule is declared first, so it is destroyed last, after these resets.
   mHost.reset();
}

Status HostSession::Open(const std::string& modulePath, int trackChannels)
{
   // The path is stored before any check, so later error messages can name the module.
   mPath = modulePath;
   // A missing file is reported on its own, before the loader's less specific error.
   if (!FileExists(modulePath))
      return Status::Fail(kExitModule, "module not found: " + modulePath + " (build it, or name one with --plugin)");
   if (!mModule.Load(modulePath))
      return Status::Fail(kExitModule, "cannot load " + modulePath + ": " + mModule.Error());
   if (!mModule.Init())
      return Status::Fail(kExitModule, modulePath + ": clap_entry.init failed");
   const clap_plugin_factory_t* factory = mModule.Factory();
   if (!factory || factory->get_plugin_count(factory) < 1)
      return Status::Fail(kExitModule, modulePath + ": no plug-in factory");
   // Only the factory's first plug-in is ever created.
   mDescriptor = factory->get_plugin_descriptor(factory, 0);
   if (!mDescriptor || !mDescriptor->id)
      return Status::Fail(kExitModule, modulePath + ": no plug-in descriptor");

   mHost = std::make_unique<testhost::TestHost>();
   mHost->SetTrackChannels(trackChannels);
   mPlugin = std::make_unique<testhost::PluginInstance>(factory, *mHost, mDescriptor->id);
   if (!mPlugin->Valid())
      return Status::Fail(kExitModule, modulePath + ": create_plugin failed");
   // The host is attached between creation and Init.
   mHost->Attach(mPlugin->Plugin());
   if (!mPlugin->Init())
      return Status::Fail(kExitModule, modulePath + ": the plug-in's init failed");

   // A host picks the configuration that matches its track; the plug-in offers "1-1" and "2-2".
   if (auto* configs = mPlugin->Extension<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG))
   {
      // The loop stops at the first configuration whose main input and output both match
      // trackChannels and whose select succeeds; a refused select moves on to the next one. A
      // plug-in without this extension keeps its default layout and Open succeeds.
      bool selected = false;
      for (uint32_t i = 0; i < configs->count(mPlugin->Plugin()) && !selected; ++i)
      {
         clap_audio_ports_config_t c{};
         if (configs->get(mPlugin->Plugin(), i, &c) && c.has_main_input && c.has_main_output &&
             c.main_input_channel_count == uint32_t(trackChannels) &&
             c.main_output_channel_count == uint32_t(trackChannels))
            selected = configs->select(mPlugin->Plugin(), c.id);
      }
      if (!selected)
         return Status::Fail(kExitModule, modulePath + ": the plug-in has no " + std::to_string(trackChannels) +
                                             "-channel configuration");
   }
   return Status::Ok();
}

Status HostSession::LoadState(const std::vector<uint8_t>& bytes, const std::string& what)
{
   auto* state = mPlugin->Extension<clap_plugin_state_t>(CLAP_EXT_STATE);
   if (!state)
      return Status::Fail(kExitModule, mPath + ": the plug-in has no state extension");
   testhost::MemoryIStream in(bytes);
   if (!state->load(mPlugin->Plugin(), in.Stream()))
      return Status::Fail(kExitStateRefused, what + ": the plug-in refused this state");
   // Runs whatever main-thread work the plug-in requested while loading.
   Idle();
   return Status::Ok();
}

Status HostSession::SaveState(std::vector<uint8_t>& bytes)
{
   auto* state = mPlugin->Extension<clap_plugin_state_t>(CLAP_EXT_STATE);
   if (!state)
      return Status::Fail(kExitModule, mPath + ": the plug-in has no state extension");
   testhost::MemoryOStream out;
   // bytes is replaced only when the save succeeds.
   if (!state->save(mPlugin->Plugin(), out.Stream()))
      return Status::Fail(kExitFailure, "the plug-in could not save its state");
   bytes = out.data;
   return Status::Ok();
}

// Requested callbacks run first, then timers, then file-descriptor handlers.
void HostSession::Idle()
{
   mHost->RunMainThreadCallback();
   mHost->RunTimers();
   mHost->RunFds();
}

} // namespace plimvexhost
