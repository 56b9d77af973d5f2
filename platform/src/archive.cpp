/*
 * Reads and writes binary archives through a byte buffer in memory. Storing appends to the buffer,
 * and a file archive reaches the disk only when Close hands the whole buffer to ReplaceFileSafely;
 * loading takes in the whole file first and then moves pos_ through it. Object tags number classes
 * and objects with one shared counter, mapCount_, on both sides, so a reader must make its calls
 * in the order in which the writer made them. Failures are thrown as ArchiveError.
 */
#include "platform/archive.h"

#include <bit>
#include <cstring>
#include <limits>

#include "platform/safefile.h"
#include "platform/text.h"

static_assert(std::endian::native == std::endian::little,
              "archives are written in the machine's byte order, which must be little-endian");

namespace platform {
namespace {

// A 16-bit tag is 0 for null, an object index below 0x7FFF, a class index with the top bit set, or
// 0xFFFF for a class named for the first time. 0x7FFF says that a 32-bit tag follows, with bit 31
// marking a class. Class index 5 is thus 0x8005, while index 0x7FFF needs the long form, as 0x8000
// | 0x7FFF would read as a new class.
constexpr uint16_t kNullTag = 0;
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
constexpr uint32_t kBigClassTag = 0x80000000u;
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kMaxMapCount = 0x3FFFFFFE;
constexpr size_t kMaxClassName = 64;

std::string DefaultMessage(ArchiveError::Cause cause, const std::string& name) {
  return std::string(ArchiveError::CauseText(cause)) + " (" + name + ")";
}

}  // namespace

// The base class is initialised before the members, so DefaultMessage still sees name before it is
// moved into name_.
ArchiveError::ArchiveError(Cause cause, std::string name, const std::string& message)
    : std::runtime_error(message.empty() ? DefaultMessage(cause, name) : message),
      cause_(cause),
      name_(std::move(name)) {}

const char* ArchiveError::CauseText(Cause cause) noexcept {
  switch (cause) {
    case none: return "no error";
    case generic: return "archive error";
    case readOnly: return "tried to write to an archive opened for loading";
    case endOfFile: return "unexpected end of the archive";
    case writeOnly: return "tried to read from an archive opened for storing";
    case badIndex: return "invalid file format";
    case badClass: return "unexpected object type in the archive";
    case badSchema: return "the archive holds an unknown version of a record";
  }
  return "archive error";
}

Archive::Archive() : mode_(store), name_("archive") {}

Archive::Archive(std::vector<uint8_t> bytes, std::string name)
    : mode_(load), bytes_(std::move(bytes)), name_(std::move(name)) {}

// A storing archive given bytes continues after them; a loading one starts reading at their
// beginning.
Archive::Archive(Mode mode, std::vector<uint8_t> bytes, std::string name)
    : mode_(mode), bytes_(std::move(bytes)), name_(std::move(name)) {
  if (mode_ == store) pos_ = bytes_.size();
}

Archive Archive::OpenFile(const std::filesystem::path& path, Mode mode) {
  if (mode == load) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(path, bytes, &error))
      throw ArchiveError(ArchiveError::generic, path.string(), error);
    Archive ar(std::move(bytes), path.string());
    ar.file_ = path;
    return ar;
  }
  // Nothing on disk is touched yet: an unwritable path shows up only in Close.
  Archive ar(store, {}, path.string());
  ar.file_ = path;
  ar.pendingFile_ = true;
  return ar;
}

Archive::Archive(Archive&& o) noexcept
    : mode_(o.mode_),
      bytes_(std::move(o.bytes_)),
      pos_(o.pos_),
      name_(std::move(o.name_)),
      file_(std::move(o.file_)),
      pendingFile_(o.pendingFile_),
      mapCount_(o.mapCount_),
      storedObjects_(std::move(o.storedObjects_)),
      storedClasses_(std::move(o.storedClasses_)),
      loadedClasses_(std::move(o.loadedClasses_)),
      loadedObjects_(std::move(o.loadedObjects_)) {
  // The source must lose its pending save, or its destructor would replace the file with an
  // emptied buffer.
  o.pendingFile_ = false;
}

Archive& Archive::operator=(Archive&& o) noexcept {
  if (this != &o) {
    // Output this archive had not saved yet is dropped, not written.
    Abort();
    mode_ = o.mode_;
    bytes_ = std::move(o.bytes_);
    pos_ = o.pos_;
    name_ = std::move(o.name_);
    file_ = std::move(o.file_);
    pendingFile_ = o.pendingFile_;
    mapCount_ = o.mapCount_;
    storedObjects_ = std::move(o.storedObjects_);
    storedClasses_ = std::move(o.storedClasses_);
    loadedClasses_ = std::move(o.loadedClasses_);
    loadedObjects_ = std::move(o.loadedObjects_);
    o.pendingFile_ = false;
  }
  return *this;
}

// A file archive neither closed nor aborted is saved here, also while an exception unwinds the
// stack; call Abort first to keep the old file. A failed save is swallowed, since a destructor
// must not throw, so call Close to learn of it.
Archive::~Archive() {
  if (pendingFile_) {
    try {
      Close();
    } catch (...) {
    }
  }
}

void Archive::Close() {
  if (!pendingFile_) return;
  // Cleared before the write, so that after a failure neither the destructor nor a second Close
  // tries again.
  pendingFile_ = false;
  std::string error;
  if (!ReplaceFileSafely(file_, std::span<const uint8_t>(bytes_), &error))
    throw ArchiveError(ArchiveError::generic, name_, error);
}

void Archive::Abort() noexcept { pendingFile_ = false; }

std::vector<uint8_t> Archive::TakeBuffer() noexcept {
  std::vector<uint8_t> out = std::move(bytes_);
  bytes_.clear();
  pos_ = 0;
  return out;
}

// The bytes left to read, 0 when storing. The range test keeps the unsigned subtraction from
// wrapping.
size_t Archive::Remaining() const noexcept {
  return mode_ == load && pos_ < bytes_.size() ? bytes_.size() - pos_ : 0;
}

void Archive::NeedLoading() const {
  if (mode_ != load) throw ArchiveError(ArchiveError::writeOnly, name_);
}

void Archive::NeedStoring() const {
  if (mode_ != store) throw ArchiveError(ArchiveError::readOnly, name_);
}

void Archive::EndOfFile() const { throw ArchiveError(ArchiveError::endOfFile, name_); }

void Archive::Put(const void* data, size_t size) {
  NeedStoring();
  const auto* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + size);
  pos_ = bytes_.size();
}

void Archive::Get(void* data, size_t size) {
  NeedLoading();
  // Comparing with what remains, instead of adding size to pos_, cannot overflow. A short archive
  // throws with pos_ unmoved.
  if (size > Remaining()) EndOfFile();
  if (size) std::memcpy(data, bytes_.data() + pos_, size);
  pos_ += size;
}

// Scalars are copied as they lie in memory, hence the little-endian assertion above: uint16_t
// 0x1234 becomes the bytes 34 12.
#define VELRIX_ARCHIVE_SCALAR(T)                      \
  Archive& Archive::operator<<(T v) {                 \
    Put(&v, sizeof v);                                \
    return *this;                                     \
  }                                                   \
  Archive& Archive::operator>>(T& v) {                \
    Get(&v, sizeof v);                                \
    return *this;                                     \
  }
VELRIX_ARCHIVE_SCALAR(int8_t)
VELRIX_ARCHIVE_SCALAR(int16_t)
VELRIX_ARCHIVE_SCALAR(int32_t)
VELRIX_ARCHIVE_SCALAR(int64_t)
VELRIX_ARCHIVE_SCALAR(uint8_t)
VELRIX_ARCHIVE_SCALAR(uint16_t)
VELRIX_ARCHIVE_SCALAR(uint32_t)
VELRIX_ARCHIVE_SCALAR(uint64_t)
VELRIX_ARCHIVE_SCALAR(float)
VELRIX_ARCHIVE_SCALAR(double)
#undef VELRIX_ARCHIVE_SCALAR

Archive& Archive::operator<<(bool v) { return *this << static_cast<int32_t>(v ? 1 : 0); }

// A bool takes four bytes here but one in ReadBool8, so reader and writer must use the matching
// pair. Any nonzero value reads as true.
Archive& Archive::operator>>(bool& v) {
  int32_t i;
  *this >> i;
  v = i != 0;
  return *this;
}

void Archive::WriteBool8(bool v) { *this << static_cast<uint8_t>(v ? 1 : 0); }

bool Archive::ReadBool8() {
  uint8_t b;
  *this >> b;
  return b != 0;
}

// The length takes 1, 3 or 7 bytes, the highest value of each width announcing the next: 254 is
// FE, 255 is FF FF 00, and 65535 is FF FF FF FF FF 00 00.
void Archive::WriteStringLength(size_t length) {
  if (length < 0xFF) {
    *this << static_cast<uint8_t>(length);
  } else if (length < 0xFFFF) {
    *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(length);
  } else {
    if (length > std::numeric_limits<uint32_t>::max())
      throw ArchiveError(ArchiveError::generic, name_, "a text is too long for an archive");
    *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(0xFFFF)
          << static_cast<uint32_t>(length);
  }
}

size_t Archive::ReadStringLength() {
  uint8_t b;
  *this >> b;
  if (b < 0xFF) return b;
  uint16_t w;
  *this >> w;
  if (w < 0xFFFF) return w;
  uint32_t d;
  *this >> d;
  return d;
}

void Archive::WriteStringBytes(std::string_view bytes) {
  NeedStoring();
  WriteStringLength(bytes.size());
  Put(bytes.data(), bytes.size());
}

std::string Archive::ReadStringBytes() {
  size_t n = ReadStringLength();
  // Checked before the string is built, so a damaged length cannot cause a huge allocation.
  if (n > Remaining()) EndOfFile();
  std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
  pos_ += n;
  return s;
}

// Converting first makes the stored length count Windows-1252 bytes: "é" is two bytes in UTF-8 but
// is stored as length 1 and E9. Characters that encoding lacks come back as '?'.
Archive& Archive::operator<<(const std::string& v) {
  WriteStringBytes(Utf8ToCp1252(v));
  return *this;
}

Archive& Archive::operator<<(const char* v) {
  WriteStringBytes(Utf8ToCp1252(v ? std::string_view(v) : std::string_view()));
  return *this;
}

Archive& Archive::operator>>(std::string& v) {
  v = Cp1252ToUtf8(ReadStringBytes());
  return *this;
}

// Below 65535 a count takes two bytes; from there on FF FF and four more, so 65535 is FF FF FF FF
// 00 00.
void Archive::WriteCount(size_t count) {
  if (count < 0xFFFF) {
    *this << static_cast<uint16_t>(count);
  } else {
    if (count > std::numeric_limits<uint32_t>::max())
      throw ArchiveError(ArchiveError::generic, name_, "too many elements for an archive");
    *this << static_cast<uint16_t>(0xFFFF) << static_cast<uint32_t>(count);
  }
}

// elementBytes is the least space one element takes in the archive. With 10 bytes left and 4 per
// element, a count of 3 is refused because 10 / 4 gives 2, so callers can reserve room for the
// result. Dividing avoids the overflow that n * elementBytes could have.
uint32_t Archive::ReadCount(size_t elementBytes) {
  uint16_t w;
  *this >> w;
  uint32_t n = w;
  if (w == 0xFFFF) *this >> n;
  if (elementBytes == 0) elementBytes = 1;
  if (n > Remaining() / elementBytes)
    throw ArchiveError(ArchiveError::endOfFile, name_,
                       "the archive \"" + name_ + "\" announces " + std::to_string(n) +
                           " elements but holds only " + std::to_string(Remaining()) +
                           " more bytes");
  return n;
}

// Times are kept as unsigned 32-bit seconds; one before 1970 or above 4294967295 throws instead of
// wrapping.
void Archive::WriteTime(std::time_t t) {
  if (t < 0 || static_cast<unsigned long long>(t) > std::numeric_limits<uint32_t>::max())
    throw ArchiveError(ArchiveError::generic, name_,
                       "the time " + std::to_string(static_cast<long long>(t)) +
                           " cannot be stored in 32 bits");
  *this << static_cast<uint32_t>(t);
}

std::time_t Archive::ReadTime() {
  uint32_t t;
  *this >> t;
  return static_cast<std::time_t>(t);
}

void Archive::WriteBytes(std::span<const uint8_t> bytes) { Put(bytes.data(), bytes.size()); }
void Archive::WriteBytes(const void* data, size_t size) { Put(data, size); }
void Archive::ReadBytes(std::span<uint8_t> out) { Get(out.data(), out.size()); }
void Archive::ReadBytes(void* data, size_t size) { Get(data, size); }

std::vector<uint8_t> Archive::ReadBytes(size_t size) {
  NeedLoading();
  if (size > Remaining()) EndOfFile();
  std::vector<uint8_t> out(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                           bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + size));
  pos_ += size;
  return out;
}

void Archive::WriteNullObject() {
  NeedStoring();
  *this << kNullTag;
}

// True means the tag says it all (null, or an object stored before); false means the caller must
// now write the object's contents. If the counter stands at 1, the first object of a class makes
// the class 1 and itself 2, a second object of that class writes 0x8001 and becomes 3, and storing
// the first again writes just 2. Objects are told apart by address, so they must stay alive and in
// place until storing ends.
bool Archive::WriteObjectTag(const void* object, uint16_t schema, std::string_view className) {
  NeedStoring();
  if (!object) {
    *this << kNullTag;
    return true;
  }
  if (auto it = storedObjects_.find(object); it != storedObjects_.end()) {
    if (it->second < kBigObjectTag) {
      *this << static_cast<uint16_t>(it->second);
    } else {
      *this << kBigObjectTag << it->second;
    }
    return true;
  }
  if (className.empty() || className.size() > kMaxClassName)
    throw ArchiveError(ArchiveError::badClass, name_, "bad class name for an archive");
  if (mapCount_ >= kMaxMapCount)
    throw ArchiveError(ArchiveError::generic, name_, "too many objects in one archive");
  std::string key(className);
  if (auto it = storedClasses_.find(key); it != storedClasses_.end()) {
    if (it->second < kBigObjectTag) {
      *this << static_cast<uint16_t>(kClassTag | it->second);
    } else {
      *this << kBigObjectTag << (kBigClassTag | it->second);
    }
  } else {
    *this << kNewClassTag << schema << static_cast<uint16_t>(className.size());
    Put(className.data(), className.size());
    storedClasses_.emplace(std::move(key), mapCount_++);
  }
  // Registered before the contents are written, so an object that refers back to itself ends in a
  // reference, not in endless recursion. The class has taken its index first, as in ReadObjectTag.
  storedObjects_.emplace(object, mapCount_++);
  return false;
}

// Mirrors WriteObjectTag and must advance mapCount_ in the same steps, or later references point
// to the wrong entries. For newObject the caller creates the object, passes it to SetLoadedObject
// under tag.index and reads its contents.
ObjectTag Archive::ReadObjectTag() {
  NeedLoading();
  ObjectTag tag;
  uint16_t w;
  *this >> w;
  uint32_t objTag;
  bool isClass;
  if (w == kBigObjectTag) {
    *this >> objTag;
    isClass = (objTag & kBigClassTag) != 0;
    objTag &= ~kBigClassTag;
  } else if (w == kNewClassTag) {
    isClass = true;
    objTag = 0;
  } else {
    isClass = (w & kClassTag) != 0;
    objTag = isClass ? (w & ~kClassTag) : w;
  }

  if (!isClass) {
    if (objTag == kNullTag) return tag;
    auto it = loadedObjects_.find(objTag);
    // A null entry is an object announced but not yet registered. Contents that may refer back
    // therefore need SetLoadedObject to be called before they are read.
    if (it == loadedObjects_.end() || !it->second)
      throw ArchiveError(ArchiveError::badIndex, name_,
                         "the archive \"" + name_ + "\" refers to an unknown object");
    tag.kind = ObjectTag::reference;
    tag.index = objTag;
    tag.object = it->second;
    return tag;
  }

  if (w == kNewClassTag) {
    uint16_t schema, len;
    *this >> schema >> len;
    if (len == 0 || len > kMaxClassName || len > Remaining())
      throw ArchiveError(ArchiveError::badClass, name_,
                         "the archive \"" + name_ + "\" holds a bad class name");
    std::string cls(reinterpret_cast<const char*>(bytes_.data() + pos_), len);
    pos_ += len;
    // Only printable ASCII, 0x20 to 0x7E, is accepted, which catches a damaged tag before the name
    // is used.
    for (char c : cls)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
        throw ArchiveError(ArchiveError::badClass, name_,
                           "the archive \"" + name_ + "\" holds a bad class name");
    if (mapCount_ >= kMaxMapCount) throw ArchiveError(ArchiveError::badIndex, name_);
    loadedClasses_[mapCount_++] = LoadedClass{schema, cls};
    tag.schema = schema;
    tag.className = std::move(cls);
  } else {
    // Classes and objects have separate maps, so an object's index in a class tag is refused
    // although both share the counter.
    auto it = loadedClasses_.find(objTag);
    if (it == loadedClasses_.end())
      throw ArchiveError(ArchiveError::badIndex, name_,
                         "the archive \"" + name_ + "\" refers to an unknown class");
    tag.schema = it->second.schema;
    tag.className = it->second.name;
  }
  if (mapCount_ >= kMaxMapCount) throw ArchiveError(ArchiveError::badIndex, name_);
  tag.kind = ObjectTag::newObject;
  tag.index = mapCount_++;
  // Reserves the index now, so that objects nested in the contents get the following numbers.
  loadedObjects_[tag.index] = nullptr;
  return tag;
}

// Takes only an index that ReadObjectTag handed out. The archive keeps the bare pointer and never
// deletes the object.
void Archive::SetLoadedObject(uint32_t index, void* object) {
  auto it = loadedObjects_.find(index);
  if (it == loadedObjects_.end()) throw ArchiveError(ArchiveError::badIndex, name_);
  it->second = object;
}

void Archive::Fail(ArchiveError::Cause cause, const std::string& name) {
  throw ArchiveError(cause, name);
}

void Archive::ThrowBadSchema(const std::string& name) {
  throw ArchiveError(ArchiveError::badSchema, name);
}

void Archive::ThrowBadIndex(const std::string& name) {
  throw ArchiveError(ArchiveError::badIndex, name);
}

}  // namespace platform
