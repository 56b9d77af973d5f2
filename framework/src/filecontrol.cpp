/*
 * Writes and reads files that start with a fixed header of type name, checksum and version,
 * followed by the payload. OFileControl first writes a header with checksum 0, adds each Write to
 * the running sum, and rewrites the header in Finish, which the destructor and move assignment
 * call. IFileControl checks the type, and on request the checksum, while opening. In both classes
 * fd_ is the owned descriptor and doubles as state: -1 means closed or failed, and then reads and
 * writes return false.
 */
#include "kolmmfc/filecontrol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "kolmmfc/modutil.h"

namespace {

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  // A single write may take fewer bytes than asked or be interrupted by a signal, so the loop goes
  // on from where it stopped.
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

size_t ReadAll(int fd, void* data, size_t size) {
  auto* p = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

bool AtEnd(int fd) {
  if (fd < 0) return false;
  off_t pos = ::lseek(fd, 0, SEEK_CUR);
  struct stat st;
  return pos >= 0 && ::fstat(fd, &st) == 0 && pos == st.st_size;
}

}  // namespace

void FileHeader::SetType(std::string_view name) {
  type.fill('\0');
  // Leaves room for a closing zero; longer names are cut.
  size_t n = std::min(name.size(), kTypeSize - 1);
  for (size_t i = 0; i < n && name[i] != '\0'; ++i) type[i] = name[i];
}

std::string FileHeader::Type() const {
  size_t n = 0;
  while (n < kTypeSize && type[n] != '\0') ++n;
  return std::string(type.data(), n);
}

std::array<uint8_t, FileHeader::kSize> FileHeader::Serialize() const {
  std::array<uint8_t, kSize> bytes{};
  std::memcpy(bytes.data(), type.data(), kTypeSize);
  bytes[30] = checksum;
  // Low byte first whatever the machine's byte order: version 0x0102 is stored as 02 01.
  // Deserialize must mirror these offsets.
  bytes[31] = static_cast<uint8_t>(version & 0xFF);
  bytes[32] = static_cast<uint8_t>(version >> 8);
  return bytes;
}

FileHeader FileHeader::Deserialize(const uint8_t* bytes) {
  FileHeader h;
  std::memcpy(h.type.data(), bytes, kTypeSize);
  h.checksum = bytes[30];
  h.version = static_cast<uint16_t>(bytes[31] | (bytes[32] << 8));
  return h;
}

// --- OFileControl ----------------------------------------------------------

OFileControl::OFileControl(const std::string& path, std::string_view type, uint16_t version) {
  header_.SetType(type);
  header_.checksum = 0;
  header_.version = version;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return;
  auto bytes = header_.Serialize();
  if (!WriteAll(fd_, bytes.data(), bytes.size())) Close();
}

// The source gives up its descriptor, so only one object rewrites the header and closes the file.
OFileControl::OFileControl(OFileControl&& other) noexcept
    : BaseOControl(other), fd_(std::exchange(other.fd_, -1)) {}

OFileControl& OFileControl::operator=(OFileControl&& other) noexcept {
  if (this != &other) {
    // Completes the current file before header_ and fd_ are replaced; otherwise its stored
    // checksum would stay 0 and the descriptor would leak.
    Finish();
    header_ = other.header_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

OFileControl::~OFileControl() { Finish(); }

void OFileControl::Finish() {
  if (fd_ < 0) return;
  if (::lseek(fd_, 0, SEEK_SET) == 0) {
    auto bytes = header_.Serialize();
    WriteAll(fd_, bytes.data(), bytes.size());
  }
  Close();
}

bool OFileControl::Write(const void* data, unsigned size) {
  if (fd_ < 0 || (!data && size)) return false;
  // Wraps at 256: 250 plus 10 is kept as 4. The reader sums in blocks of up to 1024 bytes instead,
  // so both agree only if GetCheckSum adds up the same however the data is split.
  header_.checksum = static_cast<uint8_t>(header_.checksum + GetCheckSum(data, size));
  return WriteAll(fd_, data, size);
}

void OFileControl::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool OFileControl::End() const { return AtEnd(fd_); }

// --- IFileControl ----------------------------------------------------------

IFileControl::IFileControl(const std::string& path, bool verify, std::string_view type) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  uint8_t bytes[FileHeader::kSize];
  if (ReadAll(fd_, bytes, sizeof bytes) != sizeof bytes) {
    Close();
    return;
  }
  header_ = FileHeader::Deserialize(bytes);
  // The stored type against at most 30 characters of the expected one.
  FileHeader expected;
  expected.type.fill('\0');
  for (size_t i = 0; i < type.size() && i < FileHeader::kTypeSize && type[i] != '\0'; ++i)
    expected.type[i] = type[i];
  // A type mismatch short-circuits the test, so the payload is not read for its checksum.
  if (std::strncmp(header_.type.data(), expected.type.data(), FileHeader::kTypeSize) != 0 ||
      (verify && GetFileChkSum() != header_.checksum))
    Close();
}

IFileControl::IFileControl(IFileControl&& other) noexcept
    : BaseIControl(other), fd_(std::exchange(other.fd_, -1)) {}

IFileControl& IFileControl::operator=(IFileControl&& other) noexcept {
  if (this != &other) {
    Close();
    header_ = other.header_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

IFileControl::~IFileControl() { Close(); }

bool IFileControl::Read(void* data, unsigned size) {
  if (fd_ < 0 || (!data && size)) return false;
  return ReadAll(fd_, data, size) == size;
}

bool IFileControl::Seek(long offset) {
  if (fd_ < 0 || offset < 0) return false;
  // Offsets count from the payload, so Seek(0) lands just behind the header.
  off_t target = static_cast<off_t>(offset) + static_cast<off_t>(FileHeader::kSize);
  return ::lseek(fd_, target, SEEK_SET) == target;
}

bool IFileControl::End() const { return AtEnd(fd_); }

void IFileControl::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Sums from the current position to the end, so it must run right after the header is read. It
// then moves back to the start of the payload, where the first Read begins.
uint8_t IFileControl::GetFileChkSum() {
  uint8_t sum = 0;
  uint8_t block[1024];
  for (;;) {
    ssize_t n = ::read(fd_, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sum = static_cast<uint8_t>(sum + GetCheckSum(block, static_cast<size_t>(n)));
  }
  ::lseek(fd_, static_cast<off_t>(FileHeader::kSize), SEEK_SET);
  return sum;
}
