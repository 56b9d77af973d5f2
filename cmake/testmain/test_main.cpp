// The main of every test program. It puts the program's folders into the
// environment (VELRIX_CONFIG_DIR, VELRIX_TEST_DATA, VELRIX_PROGRAM_DIR,
// VELRIX_ARTIFACTS, unless already set) and gives each test process a
// configuration folder of its own below the configuration folder: ctest runs
// the cases of one program as separate processes in parallel, and settings
// one case writes must never reach another case running at the same time.
//
// Each test process also gets a home, XDG folders and a temporary folder of
// its own (HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME,
// XDG_STATE_HOME, XDG_RUNTIME_DIR, TMPDIR) below VELRIX_TEST_ENV_DIR, and
// removes them when it ends: what the toolkit keeps for a user (recent
// files, caches) and the files the tests make stay out of the user's home
// and the system's temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {
void SetDefault(const char* name, const char* value) { setenv(name, value, 0); }

// The process's own home and temporary folders; empty when they could not
// be made (the tests then run with the environment they were given).
std::string MakeOwnEnvironment(const char* base) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(base, ec);
  // The list of test processes (pids.log beside the programs' folders):
  // the check at the end of a run tells by it what in the system's
  // temporary folder or the home a test left (names that carry a process
  // id).
  const fs::path log = fs::path(base).parent_path() / "pids.log";
  if (const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644); fd >= 0) {
    const std::string line = std::to_string(::getpid()) + "\n";
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
  }
  // The program's folder goes with its last process (below): one that ends
  // between this process's making the folder and its own folder in it
  // takes the folder away, and the making starts again.
  std::string pattern;
  for (int attempt = 0; attempt < 20; ++attempt) {
    fs::create_directories(base, ec);
    pattern = (fs::path(base) / "XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) break;
    if (errno != ENOENT) return {};
    pattern.clear();
  }
  if (pattern.empty()) return {};
  const fs::path own = pattern;
  const struct {
    const char* variable;
    const char* folder;
  } folders[] = {{"HOME", "home"},
                 {"XDG_CONFIG_HOME", "home/.config"},
                 {"XDG_DATA_HOME", "home/.local/share"},
                 {"XDG_CACHE_HOME", "home/.cache"},
                 {"XDG_STATE_HOME", "home/.local/state"},
                 {"XDG_RUNTIME_DIR", "run"},
                 {"TMPDIR", "tmp"}};
  for (const auto& f : folders) {
    fs::create_directories(own / f.folder, ec);
    setenv(f.variable, (own / f.folder).c_str(), 1);
  }
  // The runtime folder is the user's alone (mode 0700), as XDG programs expect of it.
  fs::permissions(own / "run", fs::perms::owner_all, ec);
  return own.string();
}
}  // namespace

int main(int argc, char** argv) {
#ifdef VELRIX_TEST_CONFIG_DIR
  SetDefault("VELRIX_CONFIG_DIR", VELRIX_TEST_CONFIG_DIR);
  SetDefault("VELRIX_TEST_DATA", VELRIX_TEST_DATA_DIR);
  SetDefault("VELRIX_PROGRAM_DIR", VELRIX_TEST_PROGRAM_DIR);
  SetDefault("VELRIX_ARTIFACTS", VELRIX_TEST_ARTIFACTS_DIR);
#endif
  SetDefault("NO_AT_BRIDGE", "1");

  std::string environment;
#ifdef VELRIX_TEST_ENV_DIR
  environment = MakeOwnEnvironment(VELRIX_TEST_ENV_DIR);
#endif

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
  if (!environment.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(environment, ec);
    // The program's folder too, once its last process has gone (a folder
    // that still holds another's is left to that one).
    std::filesystem::remove(std::filesystem::path(environment).parent_path(), ec);
  }
  return rc;
}
