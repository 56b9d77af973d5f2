// The main of every test program. ctest runs the cases of one program as
// separate processes in parallel; each process gets a configuration folder of
// its own below VELRIX_CONFIG_DIR, so that settings one case writes never
// reach another case running at the same time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

int main(int argc, char** argv) {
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
  testing::InitGoogleMock(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  if (!own.empty() && rc == 0) {
    std::error_code ec;
    std::filesystem::remove_all(own, ec);
  }
  return rc;
}
