/*
 * Tests the preference and resource helpers against a throwaway home directory. The tests cover
 * where the preferences folder goes, how product names become file names, which display-scale
 * files load, what saving writes, and where LocateResource looks. The TempHome fixture gives each
 * test its own folder and environment and removes the folder afterwards, so nothing outside it is
 * read or written.
 */
#include "framework/Preferences.h"
#include "framework/ResourcePaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

namespace dovemarch {
namespace {

namespace fs = std::filesystem;

// Points HOME and the XDG folders at a fresh directory for one test.
struct TempHome : ::testing::Test
{
  void SetUp() override
  {
    // The folder name holds the process id and the test name, so concurrent runs and separate
    // tests do not share a folder.
    root = fs::path(PLIMVEX_TEST_OUTPUT_DIR) / ("prefs-" + std::to_string(getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left by an earlier run with the same name before the folder is recreated.
    fs::remove_all(root);
    fs::create_directories(root);
    setenv("HOME", root.c_str(), 1);
    // With both XDG variables unset, the helpers fall back to HOME, which points into root.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path PrefsDir() const { return root / ".config/Dovemarch Audio/Preferences"; }
  void WriteScaleFile(const std::string& content)
  {
    fs::create_directories(PrefsDir());
    std::ofstream(PrefsDir() / "Plimvex-display-scale.txt") << content;
  }
  static std::string Slurp(const fs::path& p)
  {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path root;
};

TEST_F(TempHome, DirectoryFollowsXdgConfigAndHome)
{
  EXPECT_EQ(prefs::GetPreferencesDirectory(), root.string() + "/.config/Dovemarch Audio/Preferences/");
  setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
  EXPECT_EQ(prefs::GetPreferencesDirectory(), (root / "cfg").string() + "/Dovemarch Audio/Preferences/");
  // A relative XDG_CONFIG_HOME is ignored, and HOME is used instead.
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_EQ(prefs::GetPreferencesDirectory(), root.string() + "/.config/Dovemarch Audio/Preferences/");
  unsetenv("XDG_CONFIG_HOME");
  // An empty HOME makes the directory come from the current user's password database entry.
  setenv("HOME", "", 1);
  const passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(prefs::GetPreferencesDirectory(), std::string(pw->pw_dir) + "/.config/Dovemarch Audio/Preferences/");
}

TEST_F(TempHome, ProductNameIsSanitised)
{
  EXPECT_EQ(prefs::GetDisplayScalePath("a/b:c"), prefs::GetPreferencesDirectory() + "a_b_c-display-scale.txt");
  // Each of the nine special characters becomes one underscore.
  EXPECT_EQ(prefs::GetDisplayScalePath("\"*/:<>?\\|"), prefs::GetPreferencesDirectory() + "_________-display-scale.txt");
  EXPECT_EQ(prefs::GetDisplayScalePath(""), "");
  EXPECT_EQ(prefs::GetDisplayScalePath(nullptr), "");
}

TEST_F(TempHome, LoadAcceptsOnlyOnePositiveFiniteNumber)
{
  struct Case
  {
    const char* content;
    bool ok;
    float value;
  };
  // Leading whitespace and anything after the first line are tolerated, and hex floats parse.
  // These all fail: trailing junk on the same line, zero, negatives, infinities, NaN, an empty
  // file, a number on the second line, and a value beyond float range such as 1e60.
  const Case cases[] = {
    {"1.25", true, 1.25f},    {"  1.25  \n", true, 1.25f}, {"1.25\nrubbish", true, 1.25f}, {"0x1p1", true, 2.f},
    {"1.25x", false, 0},     {"0", false, 0},            {"-2", false, 0},                {"inf", false, 0},
    {"nan", false, 0},       {"", false, 0},             {"\n1.5", false, 0},             {"1e60", false, 0},
  };
  for (const Case& c : cases)
  {
    WriteScaleFile(c.content);
    float scale = 7.f;
    EXPECT_EQ(prefs::LoadDisplayScale("Plimvex", scale), c.ok) << '"' << c.content << '"';
    // On failure the caller's value, 7, is left as it was.
    EXPECT_EQ(scale, c.ok ? c.value : 7.f) << '"' << c.content << '"';
  }
  // With no file at all the load fails too.
  fs::remove_all(PrefsDir());
  float scale = 7.f;
  EXPECT_FALSE(prefs::LoadDisplayScale("Plimvex", scale));
}

TEST_F(TempHome, SaveWritesTheExactTextAndCreatesFolders)
{
  ASSERT_TRUE(prefs::SaveDisplayScale("Plimvex", 2.f));
  // The scale is written with four decimals and a trailing newline.
  EXPECT_EQ(Slurp(PrefsDir() / "Plimvex-display-scale.txt"), "2.0000\n");
  ASSERT_TRUE(prefs::SaveDisplayScale("Plimvex", 1.5f));
  EXPECT_EQ(Slurp(PrefsDir() / "Plimvex-display-scale.txt"), "1.5000\n");
  float scale = 0.f;
  EXPECT_TRUE(prefs::LoadDisplayScale("Plimvex", scale));
  EXPECT_EQ(scale, 1.5f);
  // Nothing but the one file: the temporary it was written through is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(PrefsDir()), fs::directory_iterator()), 1);

  EXPECT_FALSE(prefs::SaveDisplayScale("Plimvex", 0.f));
  EXPECT_FALSE(prefs::SaveDisplayScale("Plimvex", -1.f));
  EXPECT_FALSE(prefs::SaveDisplayScale("Plimvex", std::nanf("")));
  EXPECT_FALSE(prefs::SaveDisplayScale("", 1.f));
  // Rejected saves leave the last good file untouched.
  EXPECT_EQ(Slurp(PrefsDir() / "Plimvex-display-scale.txt"), "1.5000\n");
}

TEST_F(TempHome, SaveFailsWhenAFolderCannotBeMade)
{
  // A plain file named .config blocks the creation of the preferences folders beneath it.
  std::ofstream(root / ".config") << "a file where a folder should be";
  EXPECT_FALSE(prefs::SaveDisplayScale("Plimvex", 1.f));
}

TEST_F(TempHome, ResourcesAreFoundInTheBundleTheSharedFolderAndAsLiteralPaths)
{
  std::string where;
  EXPECT_TRUE(LocateResource("bg.png", "png", where, kPlugBundleID, nullptr, "plimvex"));
  EXPECT_EQ(where, std::string(kBundlePathPrefix) + "bg.png");
  // The file's extension is matched against the requested one regardless of case.
  EXPECT_TRUE(LocateResource("bg.PNG", "png", where, kPlugBundleID, nullptr, "plimvex"));
  EXPECT_TRUE(LocateResource("Roboto-Regular.ttf", "ttf", where, kPlugBundleID, nullptr, "plimvex"));
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(ReadResource(where, bytes));
  EXPECT_GT(bytes.size(), 10000u);

  // Another bundle has none of ours.
  EXPECT_FALSE(LocateResource("bg.png", "png", where, "com.example.other", nullptr, nullptr));
  // A failed lookup clears the output string.
  EXPECT_EQ(where, "");

  const fs::path shared = root / ".local/share/plimvex/Resources";
  fs::create_directories(shared);
  std::ofstream(shared / "extra.png") << "x";
  // Only the file name is looked up in the shared Resources folder under HOME's .local/share; the
  // directories in the request are dropped.
  EXPECT_TRUE(LocateResource("some/dir/extra.png", "png", where, kPlugBundleID, nullptr, "plimvex"));
  EXPECT_EQ(where, (shared / "extra.png").string());
  // A file whose extension differs from the requested one is not found there.
  EXPECT_FALSE(LocateResource("extra.png", "jpg", where, kPlugBundleID, nullptr, "plimvex"));

  const fs::path literal = root / "literal.bin";
  std::ofstream(literal) << "y";
  // An existing path given directly is returned as is, whatever its extension.
  EXPECT_TRUE(LocateResource(literal.c_str(), "png", where, kPlugBundleID, nullptr, "plimvex"));
  EXPECT_EQ(where, literal.string());
  EXPECT_FALSE(LocateResource("", "png", where, kPlugBundleID, nullptr, "plimvex"));
  EXPECT_FALSE(LocateResource(nullptr, "png", where, kPlugBundleID, nullptr, "plimvex"));
  EXPECT_FALSE(ReadResource("/no/such/file", bytes));
}

} // namespace
} // namespace dovemarch
