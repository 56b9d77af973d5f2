// Little-endian byte reading and writing with bounds, for the database files.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace atomdata::detail {

// Turns the fixed layout of the database files into values and back, independent of the machine's
// byte order. The reader walks a caller-owned buffer that must outlive it, and the writer appends
// to a vector of its own. A read checks the bytes left first, so a failed one returns false and
// leaves both the position and the output as they were.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Remaining() const { return size_ - pos_; }
  size_t Position() const { return pos_; }
  // Comparing n with what is left, not pos_ + n with size_, keeps a huge n from wrapping. It also
  // keeps pos_ at or below size_, on which Remaining() depends.
  bool Skip(size_t n) {
    if (n > Remaining()) return false;
    pos_ += n;
    return true;
  }
  bool U32(uint32_t& v) {
    if (Remaining() < 4) return false;
    v = static_cast<uint32_t>(data_[pos_]) | static_cast<uint32_t>(data_[pos_ + 1]) << 8 |
        static_cast<uint32_t>(data_[pos_ + 2]) << 16 | static_cast<uint32_t>(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return true;
  }
  bool I32(int32_t& v) {
    uint32_t u;
    if (!U32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool F64(double& v) {
    if (Remaining() < 8) return false;
    uint64_t u = 0;
    // The highest byte goes in first, so the byte at pos_ ends up lowest.
    for (int i = 7; i >= 0; --i) u = (u << 8) | data_[pos_ + static_cast<size_t>(i)];
    std::memcpy(&v, &u, 8);
    pos_ += 8;
    return true;
  }
  // A fixed field holding a NUL-terminated string (the whole field when it
  // holds no NUL).
  bool Chars(size_t field, std::string& s) {
    if (Remaining() < field) return false;
    const char* p = reinterpret_cast<const char*>(data_ + pos_);
    s.assign(p, strnlen(p, field));
    pos_ += field;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class ByteWriter {
 public:
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<uint8_t>(u >> (8 * i)));
  }
  // At most field - 1 bytes of s, NUL-filled to the field size.
  void Chars(size_t field, std::string_view s) {
    // The last byte stays NUL: "Iron" in a field of 4 is written as "Iro" and a NUL.
    const size_t n = std::min(s.size(), field - 1);
    out_.reserve(out_.size() + field);
    for (size_t i = 0; i < field; ++i) out_.push_back(i < n ? static_cast<uint8_t>(s[i]) : uint8_t{0});
  }
  std::vector<uint8_t>& Bytes() { return out_; }

 private:
  std::vector<uint8_t> out_;
};

}  // namespace atomdata::detail
