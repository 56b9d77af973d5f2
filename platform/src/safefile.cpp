#include "platform/safefile.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string Reason(const std::string& what, const std::filesystem::path& path, int err) {
  return what + " \"" + path.string() + "\": " + std::strerror(err);
}

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// The file's name as its temporaries begin: ".NAME", or NAME itself when
// it is hidden already.
std::string HiddenName(const std::string& name) { return name.rfind('.', 0) == 0 ? name : "." + name; }

// Whether the process that wrote a temporary no longer runs: `rest` is
// what follows ".tmp-" in its name, "PID-N" and perhaps more.
bool WriterGone(const char* rest) {
  char* end = nullptr;
  const long pid = std::strtol(rest, &end, 10);
  if (pid <= 0 || end == rest || end == nullptr || *end != '-') return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// ".NAME.XXXXXX", the six letters and digits of mkstemp, then `tail`.
bool IsMkstempName(const std::string& name, const std::string& prefix, std::string& tail) {
  if (!StartsWith(name, prefix) || name.size() < prefix.size() + 6) return false;
  for (size_t i = prefix.size(); i < prefix.size() + 6; ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  tail = name.substr(prefix.size() + 6);
  return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::filesystem::path TemporaryBeside(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  return path.parent_path() / (HiddenName(path.filename().string()) + ".tmp-" + std::to_string(::getpid()) + "-" +
                               std::to_string(counter++));
}

int CreateTemporaryBeside(const std::filesystem::path& path, unsigned mode, std::filesystem::path& temporary) {
  // A name taken already (a process of the same number that left one) is
  // passed over for the next.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = TemporaryBeside(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

void RemoveStaleTemporaries(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  const std::string name = path.filename().string();
  if (name.empty()) return;
  const std::string current = HiddenName(name) + ".tmp-";
  // What older versions named them: a safe replacement's "NAME.tmp-PID-N",
  // a document save's ".NAME.XXXXXX" and what its writer left inside it.
  const std::string visible = name + ".tmp-";
  const std::string mkstemp = "." + name + ".";
  const auto now = fs::file_time_type::clock::now();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string other = entry.path().filename().string();
    std::error_code statError;
    if (!fs::is_regular_file(entry.symlink_status(statError))) continue;
    bool stale = false;
    std::string tail;
    if (StartsWith(other, current))
      stale = WriterGone(other.c_str() + current.size());
    else if (StartsWith(other, visible))
      stale = WriterGone(other.c_str() + visible.size());
    else if (IsMkstempName(other, mkstemp, tail)) {
      // The bare name says not who wrote it: gone once no save can still
      // be writing it (a save takes seconds).
      if (tail.empty()) {
        const auto written = fs::last_write_time(entry.path(), statError);
        stale = !statError && now - written > std::chrono::minutes(10);
      } else if (StartsWith(tail, ".tmp-")) {
        stale = WriterGone(tail.c_str() + 5);
      }
    }
    if (stale) fs::remove(entry.path(), statError);
  }
}

bool ReplaceFileSafely(const std::filesystem::path& path, std::span<const uint8_t> data,
                       std::string* error) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  RemoveStaleTemporaries(path);

  mode_t mode = 0644;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;

  std::filesystem::path temp;
  int fd = CreateTemporaryBeside(path, mode, temp);
  if (fd < 0) {
    SetError(error, Reason("Cannot create", path, errno));
    return false;
  }
  if (!WriteAll(fd, data.data(), data.size()) || ::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    SetError(error, Reason("Cannot write", path, err));
    return false;
  }
  // The mode given to open is reduced by the umask; a replaced file keeps
  // its own mode exactly.
  if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    SetError(error, Reason("Cannot write", path, err));
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    SetError(error, Reason("Cannot replace", path, err));
    return false;
  }
  // Make the rename itself durable.
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool ReplaceFileSafely(const std::filesystem::path& path, std::string_view data,
                       std::string* error) {
  return ReplaceFileSafely(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()),
      error);
}

namespace {
template <class Buffer>
bool ReadInto(const std::filesystem::path& path, Buffer& data, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, Reason("Cannot open", path, errno));
    return false;
  }
  Buffer out;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    SetError(error, Reason("Cannot read", path, EISDIR));
    return false;
  }
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      SetError(error, Reason("Cannot read", path, err));
      return false;
    }
    if (n == 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  ::close(fd);
  data = std::move(out);
  return true;
}
}  // namespace

bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& data,
                   std::string* error) {
  return ReadInto(path, data, error);
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& data, std::string* error) {
  return ReadInto(path, data, error);
}

}  // namespace platform
