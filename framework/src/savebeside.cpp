#include "kolmmfc/savebeside.h"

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
    return Fail(error, e.what());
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
