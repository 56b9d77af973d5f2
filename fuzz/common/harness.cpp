#include "harness.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>

namespace fuzz {

void InitEnvironment() {
  static std::once_flag once;
  std::call_once(once, [] {
    const auto dir = std::filesystem::temp_directory_path() / ("velrix-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("VELRIX_CONFIG_DIR", dir.c_str(), 1);
    if (!std::getenv("VELRIX_PROGRAM_DIR")) ::setenv("VELRIX_PROGRAM_DIR", VELRIX_FUZZ_PROGRAM_DIR, 1);
    // The configuration folder goes with the process.
    static struct Remover {
      std::filesystem::path path;
      ~Remover() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
      }
    } remover{dir};
  });
}

void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz check failed: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz
