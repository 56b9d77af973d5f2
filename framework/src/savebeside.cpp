#include "kolmmfc/savebeside.h"

#include "platform/safefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  // What a killed save of this file left beside it goes first; the new
  // temporary has the name every save's temporary has.
  platform::RemoveStaleTemporaries(absolute);
  fs::path temporary;
  int fd = platform::CreateTemporaryBeside(absolute, 0644, temporary);
  if (fd < 0) return Fail(error, "Cannot write in " + folder.string() + ": " + std::strerror(errno));
  // A replaced file keeps its own mode exactly; a new one has 0644 less
  // the umask.
  struct stat old {};
  if (::stat(absolute.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  ::close(fd);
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
