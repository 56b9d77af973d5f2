// Checked binary files: a 33-byte header naming the file's type and version
// and carrying a one-byte checksum of everything after it.
//
//   offset 0, 30 bytes: type name, NUL-padded; byte 29 is always NUL, so at
//                       most 29 characters are kept
//   offset 30, 1 byte:  checksum, the sum of all payload bytes modulo 256
//   offset 31, 2 bytes: version, unsigned 16-bit little-endian
//   offset 33:          payload
//
// The writer (OFileControl) completes the header with the final checksum
// when it is destroyed; Close() closes without doing so. The reader
// (IFileControl) opens a file only when its header names the expected type
// and, when asked to verify, when the checksum matches. No operation throws:
// every failure shows as a closed object or a false result. The file classes
// are move-only: one object owns one open file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct FileHeader {
  static constexpr size_t kTypeSize = 30;
  static constexpr size_t kSize = 33;

  std::array<char, kTypeSize> type{};  // NUL-padded, byte 29 always NUL
  uint8_t checksum = 0;
  uint16_t version = 0;

  // The type text, cut to 29 characters.
  void SetType(std::string_view name);
  std::string Type() const;
  // The 33 bytes as stored, and back.
  std::array<uint8_t, kSize> Serialize() const;
  static FileHeader Deserialize(const uint8_t* bytes);
};

class OFCStorage {
public:
  virtual ~OFCStorage() = default;
  virtual explicit operator int() const = 0;
  virtual bool Write(const void* data, unsigned size) = 0;
};

class IFCStorage {
public:
  virtual ~IFCStorage() = default;
  virtual explicit operator int() const = 0;
  virtual bool Read(void* data, unsigned size) = 0;
  virtual bool Seek(long offset) = 0;
};

class BaseOControl : public OFCStorage {
protected:
  FileHeader header_;
};

class BaseIControl : public IFCStorage {
public:
  uint16_t GetVersion() const noexcept { return header_.version; }

protected:
  FileHeader header_;
};

class OFileControl : public BaseOControl {
public:
  OFileControl() = default;
  // Creates (or truncates) the file and writes the header with checksum 0.
  OFileControl(const std::string& path, std::string_view type, uint16_t version);
  OFileControl(OFileControl&& other) noexcept;
  OFileControl& operator=(OFileControl&& other) noexcept;
  // Rewrites the header with the final checksum and closes the file.
  ~OFileControl() override;

  explicit operator int() const override { return fd_ >= 0; }
  // Adds the block to the checksum and writes it; true when all of it was
  // written.
  bool Write(const void* data, unsigned size) override;
  // Closes without rewriting the header.
  void Close();
  bool End() const;

private:
  void Finish();
  int fd_ = -1;
};

class IFileControl : public BaseIControl {
public:
  IFileControl() = default;
  // Opens the file when its header names type (first 30 characters compared,
  // up to the first NUL) and, with verify, when the checksum matches.
  IFileControl(const std::string& path, bool verify, std::string_view type);
  IFileControl(IFileControl&& other) noexcept;
  IFileControl& operator=(IFileControl&& other) noexcept;
  ~IFileControl() override;

  explicit operator int() const override { return fd_ >= 0; }
  // True when exactly size bytes were read.
  bool Read(void* data, unsigned size) override;
  // Moves to payload offset offset.
  bool Seek(long offset) override;
  // At the end of the file.
  bool End() const;
  void Close();

protected:
  // The checksum of the payload from the current position to the end; the
  // position is the first payload byte afterwards.
  uint8_t GetFileChkSum();

private:
  int fd_ = -1;
};
