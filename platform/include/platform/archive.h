// Binary archives in the byte layout of the Windows program's document files:
// little-endian scalars, length-prefixed strings (Windows-1252 on disk, UTF-8
// in memory), escaped element counts, 32-bit times and object tags with
// back-references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// Raised for every archive failure. cause() keeps the Windows archive
// exception causes (stored files and callers compare against them); name()
// is the archive's name: the file name, or the name a record gives for an
// unknown version ("SpectrumSerialize").
class ArchiveError : public std::runtime_error {
public:
  enum Cause {
    none = 0,
    generic = 1,
    readOnly = 2,
    endOfFile = 3,
    writeOnly = 4,
    badIndex = 5,
    badClass = 6,
    badSchema = 7
  };

  ArchiveError(Cause cause, std::string name, const std::string& message = {});

  Cause cause() const noexcept { return cause_; }
  const std::string& name() const noexcept { return name_; }

  static const char* CauseText(Cause cause) noexcept;

private:
  Cause cause_;
  std::string name_;
};

// What ReadObjectTag found in the stream.
struct ObjectTag {
  enum Kind {
    null,       // a null object reference
    newObject,  // an object follows: create it, SetLoadedObject, then read its data
    reference   // a back-reference to an object read before (object is set)
  };
  Kind kind = null;
  uint16_t schema = 0;     // the class schema (newObject)
  std::string className;   // the class name (newObject)
  uint32_t index = 0;      // the object's map index (newObject, reference)
  void* object = nullptr;  // the earlier object (reference)
};

class Archive {
public:
  enum Mode { store, load };

  // A storing archive into memory (Buffer() holds the bytes written).
  Archive();
  // A loading archive over bytes in memory; name is used in errors.
  explicit Archive(std::vector<uint8_t> bytes, std::string name = "archive");
  // A storing archive appending to bytes.
  Archive(Mode mode, std::vector<uint8_t> bytes, std::string name = "archive");

  // A file archive. Loading reads the whole file now (ArchiveError generic
  // when it cannot be read). Storing collects the bytes and writes the file
  // on Close(), atomically: on failure the old file stays.
  static Archive OpenFile(const std::filesystem::path& path, Mode mode);

  Archive(Archive&&) noexcept;
  Archive& operator=(Archive&&) noexcept;
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  // A storing file archive not yet closed or aborted is written here; errors
  // are then lost, so callers call Close().
  ~Archive();

  // Writes a storing file archive (throws ArchiveError generic on failure);
  // nothing for memory archives.
  void Close();
  // Drops a storing file archive without writing it.
  void Abort() noexcept;

  bool IsStoring() const noexcept { return mode_ == store; }
  bool IsLoading() const noexcept { return mode_ == load; }
  const std::string& Name() const noexcept { return name_; }

  const std::vector<uint8_t>& Buffer() const noexcept { return bytes_; }
  std::vector<uint8_t> TakeBuffer() noexcept;
  size_t Position() const noexcept { return pos_; }
  // Bytes left to read (loading); 0 when storing.
  size_t Remaining() const noexcept;

  Archive& operator<<(int8_t v);
  Archive& operator<<(int16_t v);
  Archive& operator<<(int32_t v);
  Archive& operator<<(int64_t v);
  Archive& operator<<(uint8_t v);
  Archive& operator<<(uint16_t v);
  Archive& operator<<(uint32_t v);
  Archive& operator<<(uint64_t v);
  Archive& operator<<(float v);
  Archive& operator<<(double v);
  Archive& operator<<(bool v);  // 4-byte BOOL (0 or 1)
  Archive& operator<<(const std::string& v);  // CString form, UTF-8 -> Windows-1252
  Archive& operator<<(const char* v);

  Archive& operator>>(int8_t& v);
  Archive& operator>>(int16_t& v);
  Archive& operator>>(int32_t& v);
  Archive& operator>>(int64_t& v);
  Archive& operator>>(uint8_t& v);
  Archive& operator>>(uint16_t& v);
  Archive& operator>>(uint32_t& v);
  Archive& operator>>(uint64_t& v);
  Archive& operator>>(float& v);
  Archive& operator>>(double& v);
  Archive& operator>>(bool& v);  // 4-byte BOOL, any nonzero is true
  Archive& operator>>(std::string& v);  // CString form, Windows-1252 -> UTF-8

  // One-byte bools, for records that stored a C++ bool.
  void WriteBool8(bool v);
  bool ReadBool8();

  // A CString without code-page conversion (the bytes as they stand).
  void WriteStringBytes(std::string_view bytes);
  std::string ReadStringBytes();
  // The length prefix alone: below 0xFF one byte; else 0xFF and a 16-bit
  // length below 0xFFFF; else 0xFF, 0xFFFF and a 32-bit length.
  void WriteStringLength(size_t length);
  size_t ReadStringLength();

  // Element counts: a 16-bit word below 0xFFFF, else 0xFFFF and 32 bits.
  void WriteCount(size_t count);
  // Reads a count and checks that count * elementBytes bytes remain, before
  // the caller allocates anything (ArchiveError endOfFile otherwise).
  // elementBytes is the smallest stored size of one element (at least 1).
  uint32_t ReadCount(size_t elementBytes = 1);

  // CTime: 32-bit seconds since 1970 UTC (unsigned). Times outside
  // 0 .. 2^32-1 cannot be stored and raise ArchiveError generic.
  void WriteTime(std::time_t t);
  std::time_t ReadTime();

  void WriteBytes(std::span<const uint8_t> bytes);
  void WriteBytes(const void* data, size_t size);
  void ReadBytes(std::span<uint8_t> out);
  void ReadBytes(void* data, size_t size);
  std::vector<uint8_t> ReadBytes(size_t size);

  // Object references in the Windows layout: 0 null; 0xFFFF new class
  // (16-bit schema, 16-bit name length, name) then the object; 0x8000|n a
  // class seen before then the object; n (below 0x7FFF) an object seen
  // before; 0x7FFF then 32 bits for large indexes.
  // WriteNullObject writes a null reference. WriteObjectTag answers true when
  // object was written before (a back-reference went out and the caller
  // writes nothing more), false when the caller must now write the data.
  void WriteNullObject();
  bool WriteObjectTag(const void* object, uint16_t schema, std::string_view className);
  // Reads a tag. For newObject the caller creates the object, calls
  // SetLoadedObject(tag.index, ptr) before reading the data (so that later
  // references find it), then reads the data. Bad indexes raise badIndex,
  // malformed class names badClass.
  ObjectTag ReadObjectTag();
  void SetLoadedObject(uint32_t index, void* object);

  // Throws ArchiveError(cause, name).
  [[noreturn]] static void Fail(ArchiveError::Cause cause, const std::string& name);
  // Throws ArchiveError(badSchema, name) for an unknown record version.
  [[noreturn]] static void ThrowBadSchema(const std::string& name);
  // Throws ArchiveError(badIndex, name): the framework's cause for a record
  // version its Serialize does not read.
  [[noreturn]] static void ThrowBadIndex(const std::string& name);

private:
  void Put(const void* data, size_t size);
  void Get(void* data, size_t size);
  void NeedLoading() const;
  void NeedStoring() const;
  [[noreturn]] void EndOfFile() const;

  Mode mode_ = store;
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
  std::string name_;
  std::filesystem::path file_;
  bool pendingFile_ = false;
  // object tags
  uint32_t mapCount_ = 1;
  std::unordered_map<const void*, uint32_t> storedObjects_;
  std::unordered_map<std::string, uint32_t> storedClasses_;
  struct LoadedClass { uint16_t schema; std::string name; };
  std::unordered_map<uint32_t, LoadedClass> loadedClasses_;
  std::unordered_map<uint32_t, void*> loadedObjects_;
};

}  // namespace platform
