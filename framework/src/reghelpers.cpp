/*
 * Reads and writes typed values, fonts and subkeys of a RegKey, and looks up a module's version
 * strings. Value readers fall back on the caller's default or return false when the key is closed
 * or the value cannot be read; writers return false on a closed key. A font is a subkey with one
 * value for each field, and two tables drive both reading and writing it. ProjectRCVersion finds
 * its record through exported functions whose names are derived from the target, then answers
 * queries by key.
 */
#include "kolmmfc/reghelpers.h"

#include <dlfcn.h>

#include <cctype>
#include <cstring>

#include "platform/version.h"

using platform::RegKey;
using platform::ValueType;

std::string GetKeyString(const RegKey& key, std::string_view name, std::string_view def) {
  if (key.IsOpen())
    if (auto value = key.GetString(name)) return *value;
  return std::string(def);
}

std::vector<std::string> GetKeyMultiString(const RegKey& key, std::string_view name,
                                           const std::vector<std::string>& def) {
  if (key.IsOpen())
    if (auto value = key.GetMultiString(name)) return *value;
  return def;
}

int GetKeyInt(const RegKey& key, std::string_view name, int def) {
  // The signed cast undoes the one in WriteKeyInt: -1 is stored as 0xFFFFFFFF and comes back as
  // -1.
  if (key.IsOpen())
    if (auto value = key.GetDWord(name)) return static_cast<int32_t>(*value);
  return def;
}

// Lets a caller learn the exact size that GetKeyBinary demands. size is set only on success, and a
// value of another type counts as a failure.
bool GetKeyBinarySize(const RegKey& key, std::string_view name, size_t& size) {
  if (!key.IsOpen()) return false;
  ValueType type;
  std::vector<uint8_t> data;
  if (!key.QueryValue(name, type, data) || type != ValueType::Binary) return false;
  size = data.size();
  return true;
}

bool GetKeyBinary(const RegKey& key, std::string_view name, void* buffer, size_t size) {
  // A null buffer is accepted only together with size 0.
  if (!key.IsOpen() || (!buffer && size)) return false;
  auto value = key.GetBinary(name);
  // The size must match exactly; a shorter or longer value leaves the buffer untouched instead of
  // filling it partly.
  if (!value || value->size() != size) return false;
  if (size) std::memcpy(buffer, value->data(), size);
  return true;
}

double GetKeyDouble(const RegKey& key, std::string_view name, double def) {
  double value;
  // The value is the raw bytes of a double, as WriteKeyDouble stores them. The uninitialized
  // variable is read only after GetKeyBinary has filled it.
  return GetKeyBinary(key, name, &value, sizeof value) ? value : def;
}

bool WriteKeyString(RegKey& key, std::string_view name, const char* text) {
  if (!key.IsOpen()) return false;
  // Null deletes the value, and the result is then that of the deletion. An empty text is stored
  // as such.
  if (!text) return key.DeleteValue(name);
  return key.SetString(name, text);
}

bool WriteKeyString(RegKey& key, std::string_view name, std::string_view text) {
  return key.IsOpen() && key.SetString(name, text);
}

bool WriteKeyMultiString(RegKey& key, std::string_view name, const std::vector<std::string>& texts) {
  return key.IsOpen() && key.SetMultiString(name, texts);
}

bool WriteKeyInt(RegKey& key, std::string_view name, int value) {
  return key.IsOpen() && key.SetDWord(name, static_cast<uint32_t>(value));
}

bool WriteKeyBinary(RegKey& key, std::string_view name, const void* data, size_t size) {
  if (!key.IsOpen()) return false;
  // Null data deletes the value whatever the size says; an empty value needs a non-null pointer
  // and size 0.
  if (!data) return key.DeleteValue(name);
  return key.SetBinary(name, std::span<const uint8_t>(static_cast<const uint8_t*>(data), size));
}

bool WriteKeyDouble(RegKey& key, std::string_view name, double value) {
  return WriteKeyBinary(key, name, &value, sizeof value);
}

namespace {

// The font subkey's values in the order they are written.
struct FontInt {
  // The member pointer lets one loop handle all fields of a kind, so a new field needs just a
  // table row.
  const char* name;
  int32_t LogFont::*member;
};
struct FontByte {
  const char* name;
  uint8_t LogFont::*member;
};
// These names are the keys in the store: renaming one makes GetKeyFont miss the values saved
// before.
constexpr FontInt kFontInts[] = {
    {"Height", &LogFont::lfHeight},           {"Width", &LogFont::lfWidth},
    {"Escapement", &LogFont::lfEscapement},   {"Orientation", &LogFont::lfOrientation},
    {"Weight", &LogFont::lfWeight},
};
constexpr FontByte kFontBytes[] = {
    {"Italic", &LogFont::lfItalic},
    {"Underline", &LogFont::lfUnderline},
    {"Strikeout", &LogFont::lfStrikeOut},
    {"Character Set", &LogFont::lfCharSet},
    {"Output Precision", &LogFont::lfOutPrecision},
    {"Clip Precision", &LogFont::lfClipPrecision},
    {"Quality", &LogFont::lfQuality},
    {"Pitch and Family", &LogFont::lfPitchAndFamily},
};

}  // namespace

// Each member serves as its own default, so a caller fills font with defaults first and stored
// values replace them one by one. Without the subkey font stays as it was.
void GetKeyFont(const RegKey& key, std::string_view subkey, LogFont& font) {
  RegKey sub = OpenKeySubKey(key, subkey);
  if (!sub.IsOpen()) return;
  font.lfFaceName = GetKeyString(sub, "Face Name", font.lfFaceName);
  for (const auto& v : kFontInts) font.*v.member = GetKeyInt(sub, v.name, font.*v.member);
  // Only the low eight bits are kept: a stored 256 is read as 0.
  for (const auto& v : kFontBytes)
    font.*v.member = static_cast<uint8_t>(GetKeyInt(sub, v.name, font.*v.member));
}

bool WriteKeyFont(RegKey& key, std::string_view subkey, const LogFont& font) {
  RegKey sub = GetKeySubKey(key, subkey);
  if (!sub.IsOpen()) return false;
  bool ok = WriteKeyString(sub, "Face Name", std::string_view(font.lfFaceName));
  // The write stands before "&& ok", so one failure does not keep the later values from being
  // written, yet still makes the result false.
  for (const auto& v : kFontInts) ok = WriteKeyInt(sub, v.name, font.*v.member) && ok;
  for (const auto& v : kFontBytes) ok = WriteKeyInt(sub, v.name, font.*v.member) && ok;
  return ok;
}

// Opens without creating, which is why GetKeyFont uses it: reading leaves no new subkey behind.
// GetKeySubKey goes through CreateSub and serves the writing side.
RegKey OpenKeySubKey(const RegKey& parent, std::string_view subkey) {
  if (!parent.IsOpen()) return RegKey();
  return parent.OpenSub(subkey);
}

RegKey OpenSubKey(RegKey parent, std::string_view subkey) { return OpenKeySubKey(parent, subkey); }

RegKey GetKeySubKey(const RegKey& parent, std::string_view subkey) {
  if (!parent.IsOpen()) return RegKey();
  return parent.CreateSub(subkey);
}

RegKey GetSubKey(RegKey parent, std::string_view subkey) { return GetKeySubKey(parent, subkey); }

bool DeleteKey(RegKey& parent, std::string_view subkey) {
  // A subkey that cannot be opened is reported as false before any deletion is tried.
  if (!OpenKeySubKey(parent, subkey).IsOpen()) return false;
  return parent.DeleteTree(subkey);
}

bool CopyKey(const RegKey& from, RegKey& to) {
  return from.IsOpen() && to.IsWritable() && from.CopyTree(to);
}

ProjectRCVersion::ProjectRCVersion(const char* record, const char* info) {
  platform::VersionRecord parsed = platform::ParseVersionRecord(record);
  valid_ = parsed.valid;
  if (valid_) {
    name_ = parsed.name;
    version_ = parsed.version;
    // The further strings are kept only along with a valid record.
    if (info) info_ = info;
  }
}

ProjectRCVersion ProjectRCVersion::ForModule(std::string_view target, void* libraryHandle) {
  std::string symbol = "velrix_version_";
  // Characters that cannot stand in a symbol become underscores: target my-lib.2 ends the name as
  // my_lib_2. Targets differing only in such characters share a symbol.
  for (char c : target) symbol += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  using RecordFn = const char* (*)();
  // Without a handle the search covers the program and the libraries in its global scope.
  void* where = libraryHandle ? libraryHandle : RTLD_DEFAULT;
  auto fn = reinterpret_cast<RecordFn>(::dlsym(where, symbol.c_str()));
  // Reuses the converted target by cutting the prefix off symbol, so both names agree.
  const std::string infoSymbol = "velrix_version_info_" + symbol.substr(std::string("velrix_version_").size());
  auto info = reinterpret_cast<RecordFn>(::dlsym(where, infoSymbol.c_str()));
  return ProjectRCVersion(fn ? fn() : nullptr, info ? info() : nullptr);
}

// out is cleared first, so it is empty on false. A key that is present with an empty value gives
// false as well.
bool ProjectRCVersion::GetVersionStr(std::string_view key, std::string& out) const {
  out.clear();
  if (!valid_) return false;
  if (key == "ProductName") {
    out = name_;
  } else if (key == "ProductVersion" || key == "Version") {
    out = version_;
  } else {
    // The further strings: the first line "key=value" of the key.
    const std::string wanted = std::string(key) + "=";
    size_t start = 0;
    while (start < info_.size()) {
      // Without a further line feed find gives npos, which min cuts to the end of the text; the
      // last line needs no terminator.
      const size_t end = std::min(info_.find('\n', start), info_.size());
      if (info_.compare(start, wanted.size(), wanted) == 0) {
        out = info_.substr(start + wanted.size(), end - start - wanted.size());
        break;
      }
      start = end + 1;
    }
  }
  return !out.empty();
}

bool ProjectRCVersion::GetProductName(std::string& out) const { return GetVersionStr("ProductName", out); }
bool ProjectRCVersion::GetProductVersion(std::string& out) const {
  return GetVersionStr("ProductVersion", out);
}
bool ProjectRCVersion::GetCopyright(std::string& out) const { return GetVersionStr("LegalCopyright", out); }
bool ProjectRCVersion::GetDebug(std::string& out) const { return GetVersionStr("SpecialBuild", out); }
bool ProjectRCVersion::GetVersion(std::string& out) const { return GetVersionStr("Version", out); }
bool ProjectRCVersion::GetHelpFileName(std::string& out) const { return GetVersionStr("HelpFileName", out); }
