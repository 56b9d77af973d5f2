#include "harness.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>

namespace fuzz {

namespace {

// The process's folder: VELRIX_FUZZ_WORK, or one named after the process.
const std::filesystem::path& WorkFolder() {
  static const std::filesystem::path dir = [] {
    if (const char* work = std::getenv("VELRIX_FUZZ_WORK"); work && *work)
      return std::filesystem::path(work) / "velrix-fuzz";
    return std::filesystem::temp_directory_path() / ("velrix-fuzz-" + std::to_string(::getpid()));
  }();
  return dir;
}

}  // namespace

std::string ScratchFile(const std::string& name) {
  InitEnvironment();
  return (WorkFolder() / name).string();
}

void InitEnvironment() {
  static std::once_flag once;
  std::call_once(once, [] {
    const auto dir = WorkFolder();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir / "config");
    ::setenv("VELRIX_CONFIG_DIR", (dir / "config").c_str(), 1);
    if (!std::getenv("VELRIX_PROGRAM_DIR")) ::setenv("VELRIX_PROGRAM_DIR", VELRIX_FUZZ_PROGRAM_DIR, 1);
    // The folder goes with the process (one left by a process that
    // crashed is cleared above).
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
