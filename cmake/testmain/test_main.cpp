// The main of every test program. It puts the program's folders into the
// environment (VELRIX_CONFIG_DIR, VELRIX_TEST_DATA, VELRIX_PROGRAM_DIR,
// VELRIX_ARTIFACTS, unless already set) and gives each test process a
// configuration folder of its own below the configuration folder: ctest runs
// the cases of one program as separate processes in parallel, and settings
// one case writes must never reach another case running at the same time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {
void SetDefault(const char* name, const char* value) { setenv(name, value, 0); }
}  // namespace

int main(int argc, char** argv) {
#ifdef VELRIX_TEST_CONFIG_DIR
  SetDefault("VELRIX_CONFIG_DIR", VELRIX_TEST_CONFIG_DIR);
  SetDefault("VELRIX_TEST_DATA", VELRIX_TEST_DATA_DIR);
  SetDefault("VELRIX_PROGRAM_DIR", VELRIX_TEST_PROGRAM_DIR);
  SetDefault("VELRIX_ARTIFACTS", VELRIX_TEST_ARTIFACTS_DIR);
#endif
  SetDefault("NO_AT_BRIDGE", "1");

  std::string own;
  if (const char* base = std::getenv("VELRIX_CONFIG_DIR"); base && *base) {
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    std::string pattern = std::string(base) + "/case-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
      own = pattern;
      setenv("VELRIX_CONFIG_DIR", own.c_str(), 1);
    }
  }
  if (const char* artifacts = std::getenv("VELRIX_ARTIFACTS"); artifacts && *artifacts) {
    std::error_code ec;
    std::filesystem::create_directories(artifacts, ec);
  }

  testing::InitGoogleMock(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  if (!own.empty() && rc == 0) {
    std::error_code ec;
    std::filesystem::remove_all(own, ec);
  }
  return rc;
}
