#include "kolmmfc/savebeside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// The reason as the user reads it: about the file they named, not the
// hidden temporary one it was written to.
std::string AboutTarget(std::string text, const fs::path& temporary, const fs::path& target) {
  const std::string from = temporary.string(), to = target.string();
  for (size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  const std::string name = temporary.filename().string();
  for (size_t at = text.find(name); !name.empty() && at != std::string::npos; at = text.find(name, at + 1))
    text.replace(at, name.size(), target.filename().string());
  return text;
}

// A save killed before its rename leaves its hidden ".NAME.XXXXXX" beside
// the file for good: the next save of the file removes those that no save
// can still be writing (older than ten minutes; a save takes seconds).
void RemoveStaleTemporaries(const fs::path& folder, const std::string& hiddenPrefix) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != hiddenPrefix.size() + 6 || name.rfind(hiddenPrefix, 0) != 0) continue;
    std::error_code statError;
    if (!entry.is_regular_file(statError)) continue;
    const auto written = fs::last_write_time(entry.path(), statError);
    if (!statError && now - written > std::chrono::minutes(10)) fs::remove(entry.path(), statError);
  }
}

bool SyncFile(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

bool SaveBeside(const fs::path& target, const std::function<bool(const fs::path&)>& write, std::string* error) {
  fs::path absolute = fs::absolute(target);
  fs::path folder = absolute.parent_path();
  std::string hidden(1, '.');
  hidden += absolute.filename().string();
  hidden += ".XXXXXX";
  RemoveStaleTemporaries(folder, hidden.substr(0, hidden.size() - 6));
  std::string pattern = (folder / hidden).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return Fail(error, "Cannot write in " + folder.string() + ": " + std::strerror(errno));
  struct stat old {};
  mode_t mode = 0644;
  if (::stat(absolute.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  ::fchmod(fd, mode);
  ::close(fd);
  fs::path temporary = pattern;
  std::error_code ec;
  bool written = false;
  try {
    written = write(temporary);
  } catch (const std::exception& e) {
    fs::remove(temporary, ec);
    return Fail(error, AboutTarget(e.what(), temporary, absolute));
  }
  if (!written) {
    fs::remove(temporary, ec);
    return Fail(error, "The document could not be written to " + absolute.string() + ".");
  }
  if (!SyncFile(temporary)) {
    fs::remove(temporary, ec);
    return Fail(error, "Cannot write " + absolute.string() + ": " + std::strerror(errno));
  }
  if (::rename(temporary.c_str(), absolute.c_str()) != 0) {
    int err = errno;
    fs::remove(temporary, ec);
    return Fail(error, "Cannot replace " + absolute.string() + ": " + std::strerror(err));
  }
  int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd >= 0) {
    ::fsync(dirfd);
    ::close(dirfd);
  }
  return true;
}
