// The exported entry, factory and descriptor, driven through the built module as a host would.
#include "ElfSymbols.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace testhost;

namespace {

// The descriptor id that create_plugin must match byte for byte; near misses are tried below.
constexpr char kId[] = "com.brenk.plimvex";

// Each test starts and ends with the module uninitialised: every successful init is balanced.
class ClapEntryTest : public ::testing::Test
{
protected:
   // Every test loads the module afresh from the built path and reports the loader's error if
   // loading fails.
   void SetUp() override { ASSERT_TRUE(module.Load(PLIMVEX_CLAP_PATH)) << module.Error(); }
   const clap_plugin_entry_t& Entry() const { return *module.Entry(); }
   // The factory table outlives deinit while the module stays loaded, so tests may keep it.
   const clap_plugin_factory_t* FactoryWhileInitialised()
   {
      // Returns null if init fails. Otherwise it returns the factory after deinit, so a test can
      // call the factory while the module is uninitialised.
      if (!module.Init())
         return nullptr;
      const clap_plugin_factory_t* f = module.Factory();
      module.Deinit();
      return f;
   }
   ClapModule module;
};

} // namespace

TEST(ClapModuleExports, OnlyClapEntry)
{
   // The module must export exactly one symbol.
   EXPECT_EQ(ExportedSymbols(PLIMVEX_CLAP_PATH), std::vector<std::string>{"clap_entry"});
}

TEST_F(ClapEntryTest, EntryDeclaresVersionOneTwoTen)
{
   EXPECT_EQ(Entry().clap_version.major, 1u);
   EXPECT_EQ(Entry().clap_version.minor, 2u);
   EXPECT_EQ(Entry().clap_version.revision, 10u);
}

TEST_F(ClapEntryTest, InitRejectsNullAndEmptyPaths)
{
   // Null and empty paths are refused, and since no init succeeded no factory is handed out.
   EXPECT_FALSE(Entry().init(nullptr));
   EXPECT_FALSE(Entry().init(""));
   EXPECT_EQ(Entry().get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
}

// Init counts repeated calls with the same path, needs one deinit per successful init, and refuses
// any other path while the count is nonzero.
TEST_F(ClapEntryTest, InitCountsTheSamePathAndRefusesAnother)
{
   const std::string a = module.Path();
   const std::string b = a + "x";
   ASSERT_TRUE(Entry().init(a.c_str()));
   ASSERT_TRUE(Entry().init(a.c_str()));
   EXPECT_FALSE(Entry().init(b.c_str()));
   // Same length, different bytes.
   std::string c = a;
   // Changes only the last byte, so the length matches and only a full comparison of the bytes
   // tells the paths apart.
   c.back() = c.back() == 'p' ? 'q' : 'p';
   EXPECT_FALSE(Entry().init(c.c_str()));

   Entry().deinit();
   EXPECT_NE(Entry().get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
   Entry().deinit();
   EXPECT_EQ(Entry().get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
   // A deinit too many changes nothing, and a fresh init works again.
   Entry().deinit();
   ASSERT_TRUE(Entry().init(b.c_str()));
   EXPECT_NE(Entry().get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
   Entry().deinit();
}

TEST_F(ClapEntryTest, FactoryOnlyUnderItsOwnId)
{
   ASSERT_TRUE(module.Init());
   EXPECT_EQ(Entry().get_factory(nullptr), nullptr);
   // Only the exact plugin-factory id returns a factory; the draft id and the preset-discovery id
   // do not.
   EXPECT_EQ(Entry().get_factory("clap.plugin-factory.draft"), nullptr);
   EXPECT_EQ(Entry().get_factory("clap.preset-discovery-factory/2"), nullptr);
   EXPECT_NE(Entry().get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
}

TEST_F(ClapEntryTest, DescriptorExistsOnlyWhileInitialised)
{
   const clap_plugin_factory_t* f = FactoryWhileInitialised();
   ASSERT_NE(f, nullptr);
   // Uninitialised, the factory still reports one plug-in but returns no descriptor for it.
   EXPECT_EQ(f->get_plugin_count(f), 1u);
   EXPECT_EQ(f->get_plugin_descriptor(f, 0), nullptr);
   ASSERT_TRUE(module.Init());
   EXPECT_EQ(f->get_plugin_count(f), 1u);
   EXPECT_NE(f->get_plugin_descriptor(f, 0), nullptr);
   EXPECT_EQ(f->get_plugin_descriptor(f, 1), nullptr);
   // Indexes past the single plug-in return null, up to the largest unsigned value.
   EXPECT_EQ(f->get_plugin_descriptor(f, UINT32_MAX), nullptr);
}

TEST_F(ClapEntryTest, DescriptorContents)
{
   ASSERT_TRUE(module.Init());
   const clap_plugin_factory_t* f = module.Factory();
   const clap_plugin_descriptor_t* d = f->get_plugin_descriptor(f, 0);
   ASSERT_NE(d, nullptr);
   EXPECT_EQ(d->clap_version.major, 1u);
   EXPECT_EQ(d->clap_version.minor, 2u);
   EXPECT_EQ(d->clap_version.revision, 10u);
   EXPECT_STREQ(d->id, kId);
   EXPECT_STREQ(d->name, "Plimvex");
   EXPECT_STREQ(d->vendor, "Brenk");
   EXPECT_STREQ(d->url, "https://brenk.audio/plimvex");
   ASSERT_NE(d->manual_url, nullptr);
   EXPECT_STREQ(d->manual_url, "");
   EXPECT_STREQ(d->support_url, d->url);
   EXPECT_STREQ(d->version, "4.1.0");
   EXPECT_STREQ(d->description, "Plimvex audio plug-in");
   std::vector<std::string> features;
   // The features list ends with a null pointer; the loop collects the entries before it.
   for (const char* const* p = d->features; *p; ++p)
      features.emplace_back(*p);
   EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "compressor", "stereo"}));
   // Repeated inits keep the one descriptor.
   ASSERT_TRUE(module.Init());
   // A second init must hand out the same descriptor pointer, not build a new one.
   EXPECT_EQ(f->get_plugin_descriptor(f, 0), d);
}

TEST_F(ClapEntryTest, CreatePluginRefusesBadRequests)
{
   const clap_plugin_factory_t* f = FactoryWhileInitialised();
   ASSERT_NE(f, nullptr);
   TestHost host;
   // A module that is not initialised creates nothing, even for the right id.
   EXPECT_EQ(f->create_plugin(f, host.Host(), kId), nullptr) << "not initialised";

   ASSERT_TRUE(module.Init());
   TestHost oldHost;
   // A host declaring CLAP 0.9.0 fails the version check and must be refused.
   oldHost.host.clap_version = {0, 9, 0};
   struct Case
   {
      const clap_host_t* host;
      const char* id;
   } cases[] = {
      {nullptr, kId},
      {host.Host(), nullptr},
      {host.Host(), "com.Brenk.Plimvex"},
      {host.Host(), "com.brenk.plimvex "},
      {host.Host(), "com.brenk"},
      {host.Host(), ""},
      {oldHost.Host(), kId},
   };
   for (const Case& c : cases)
      EXPECT_EQ(f->create_plugin(f, c.host, c.id), nullptr) << (c.id ? c.id : "(null id)");
}

TEST_F(ClapEntryTest, CreatePluginReturnsAnUninitialisedInstanceWithTheDescriptor)
{
   ASSERT_TRUE(module.Init());
   const clap_plugin_factory_t* f = module.Factory();
   TestHost host;
   // Calls from setup are cleared, so the check below sees only what construction queried.
   host.ClearCalls();
   {
      PluginInstance plug(f, host, kId);
      ASSERT_TRUE(plug.Valid());
      EXPECT_EQ(plug->desc, f->get_plugin_descriptor(f, 0));
      EXPECT_NE(plug->plugin_data, nullptr);
      // Every entry point of the plug-in table must be filled in before init.
      for (auto fn : {(void*)plug->init, (void*)plug->destroy, (void*)plug->activate, (void*)plug->deactivate,
                      (void*)plug->start_processing, (void*)plug->stop_processing, (void*)plug->reset,
                      (void*)plug->process, (void*)plug->get_extension, (void*)plug->on_main_thread})
         EXPECT_NE(fn, nullptr);
      // Construction alone asks the host for nothing; init does that.
      EXPECT_EQ(host.QueriedExtensions(), std::vector<std::string>{});
   }
}

TEST_F(ClapEntryTest, ConcurrentCreatePluginBuildsDistinctInstances)
{
   ASSERT_TRUE(module.Init());
   const clap_plugin_factory_t* f = module.Factory();
   constexpr int kThreads = 4;
   TestHost host;
   std::vector<const clap_plugin_t*> made(kThreads, nullptr);
   std::vector<std::thread> threads;
   std::atomic<int> ready{0};
   // Each thread counts itself in and spins until all four have arrived, so the four create_plugin
   // calls start as close together as the scheduler allows.
   for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
         ready.fetch_add(1);
         while (ready.load() < kThreads)
            std::this_thread::yield();
         made[i] = f->create_plugin(f, host.Host(), kId);
      });
   for (std::thread& t : threads)
      t.join();
   // Four distinct pointers means no instance was handed out twice.
   std::set<const clap_plugin_t*> distinct(made.begin(), made.end());
   EXPECT_EQ(distinct.size(), size_t(kThreads));
   for (const clap_plugin_t* p : made)
   {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->desc, f->get_plugin_descriptor(f, 0));
      p->destroy(p);
   }
}

TEST_F(ClapEntryTest, CreatePluginWhileAnotherThreadCountsInitUpAndDown)
{
   // The test's own init keeps the module initialised, so while another thread moves the count up
   // and down every create must still succeed with the one live descriptor.
   ASSERT_TRUE(module.Init());
   const clap_plugin_factory_t* f = module.Factory();
   const clap_plugin_descriptor_t* desc = f->get_plugin_descriptor(f, 0);
   TestHost host;
   std::atomic<bool> stop{false};
   // Counts the module up and down 200 times while the main loop keeps creating instances.
   std::thread counter([&] {
      for (int i = 0; i < 200; ++i)
      {
         Entry().init(module.Path().c_str());
         Entry().deinit();
      }
      stop = true;
   });
   int attempts = 0, created = 0;
   do
   {
      ++attempts;
      if (const clap_plugin_t* p = f->create_plugin(f, host.Host(), kId))
      {
         created += p->desc == desc;
         p->destroy(p);
      }
   } while (!stop);
   counter.join();
   // Every attempt must have created an instance carrying the one descriptor; a miss or a
   // different descriptor lowers the count.
   EXPECT_EQ(created, attempts);
   // The count moving up and down must not replace the descriptor.
   EXPECT_EQ(f->get_plugin_descriptor(f, 0), desc);
}
