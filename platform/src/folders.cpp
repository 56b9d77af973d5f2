/*
 * Finds the user's home, documents and configuration folders and the program's own folder, and
 * creates folders on demand. Each lookup tries environment variables before the system's own
 * records, and ends in a default path instead of reporting an error.
 */
#include "platform/folders.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace fs = std::filesystem;

namespace {
const char* Env(const char* name) {
  const char* v = std::getenv(name);
  // An empty variable counts as unset.
  return v && *v ? v : nullptr;
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs: a quoted path that may
// start with $HOME.
std::string DocumentsFromUserDirs(const fs::path& file, const fs::path& home) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line[p] == '#') continue;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    if (line.compare(p, key.size(), key) != 0) continue;
    std::string value = line.substr(p + key.size());
    if (value.size() >= 2 && value.front() == '"') {
      size_t close = value.find('"', 1);
      value = value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    // With home "/home/u", "$HOME/Docs" becomes "/home/u/Docs"; 5 is the length of "$HOME".
    if (value.rfind("$HOME", 0) == 0) value = home.string() + value.substr(5);
    // A relative or empty value is passed over and the search goes on with later lines.
    if (!value.empty() && value[0] == '/') return value;
  }
  return {};
}
}  // namespace

fs::path HomeFolder() {
  if (const char* h = Env("HOME")) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

fs::path ProgramFolder() {
  if (const char* d = Env("VELRIX_PROGRAM_DIR")) return d;
  std::error_code ec;
  // This link names the running executable, whatever the current directory is.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  return exe.parent_path();
}

fs::path DocumentsFolder() {
  const fs::path home = HomeFolder();
  if (const char* d = Env("XDG_DOCUMENTS_DIR"); d && d[0] == '/') return d;
  fs::path configHome = Env("XDG_CONFIG_HOME") ? fs::path(Env("XDG_CONFIG_HOME")) : home / ".config";
  std::string fromFile = DocumentsFromUserDirs(configHome / "user-dirs.dirs", home);
  if (!fromFile.empty()) return fromFile;
  return home / "Documents";
}

fs::path ConfigFolder() {
  if (const char* d = Env("VELRIX_CONFIG_DIR")) return d;
  // A relative XDG_CONFIG_HOME is ignored here.
  if (const char* x = Env("XDG_CONFIG_HOME"); x && x[0] == '/') return fs::path(x) / "halvex";
  return HomeFolder() / ".config" / "halvex";
}

// An existing folder succeeds at once. error may be null.
bool EnsureFolder(const fs::path& folder, std::string* error) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder)) {
    if (error) *error = "Cannot create the folder \"" + folder.string() + "\": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace platform
