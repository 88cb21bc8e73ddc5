// The main of every test program. Each process gets its own preferences folder for its lifetime:
// the test runner runs programs side by side, and a test that flips a remembered switch (the gain
// line, snapping, the scale) must neither change what another program draws nor touch the user's own
// settings.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

class OwnPreferencesFolder : public ::testing::Environment {
public:
  void SetUp() override {
    dir = std::filesystem::path(PLIMVEX_TEST_OUTPUT_DIR) / ("prefs-" + std::to_string(getpid()));
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::filesystem::create_directories(dir, ignored);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

private:
  std::filesystem::path dir;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new OwnPreferencesFolder);  // gtest takes ownership
  return RUN_ALL_TESTS();
}
