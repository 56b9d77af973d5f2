// Registry helpers: how every record of the suite stores its settings.
//
// They work on a key handle that the caller opened (a platform::RegKey;
// a closed handle stands for a NULL key) and fix how each kind of value is
// stored: texts as String, integers as DWord (signed 32-bit), doubles as
// Binary of exactly 8 bytes, blocks as Binary whose size must match exactly,
// fonts as a subkey of named values. Readers never fail loudly: a missing
// key or value, or one of another type or size, gives the caller's default
// (or false). No function shows a message.
//
// Two families open subkeys: OpenKeySubKey/OpenSubKey open an existing key
// read-only, GetKeySubKey/GetSubKey create it when missing. OpenSubKey and
// GetSubKey consume their parent (pass it with std::move), so that a chain
// of calls walks down a path and leaves only the last key open:
//   RegKey key = OpenSubKey(OpenSubKey(std::move(app), "Users"), name);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

// The members of a Windows LOGFONT, as the font subkey stores them.
struct LogFont {
  int32_t lfHeight = 0;
  int32_t lfWidth = 0;
  int32_t lfEscapement = 0;
  int32_t lfOrientation = 0;
  int32_t lfWeight = 0;
  uint8_t lfItalic = 0;
  uint8_t lfUnderline = 0;
  uint8_t lfStrikeOut = 0;
  uint8_t lfCharSet = 0;
  uint8_t lfOutPrecision = 0;
  uint8_t lfClipPrecision = 0;
  uint8_t lfQuality = 0;
  uint8_t lfPitchAndFamily = 0;
  std::string lfFaceName;

  bool operator==(const LogFont&) const = default;
};

// --- Reading -------------------------------------------------------------

std::string GetKeyString(const platform::RegKey& key, std::string_view name, std::string_view def);
// The strings of a MultiString value; def when missing or of another type.
std::vector<std::string> GetKeyMultiString(const platform::RegKey& key, std::string_view name,
                                           const std::vector<std::string>& def);
int GetKeyInt(const platform::RegKey& key, std::string_view name, int def);
double GetKeyDouble(const platform::RegKey& key, std::string_view name, double def);
// True after copying the value into buffer when it is Binary of exactly size
// bytes; otherwise false and the buffer is untouched.
bool GetKeyBinary(const platform::RegKey& key, std::string_view name, void* buffer, size_t size);
// True with the stored size when the value exists and is Binary.
bool GetKeyBinarySize(const platform::RegKey& key, std::string_view name, size_t& size);
// Reads the font subkey into font, each member keeping its value when the
// stored one is missing. Reads only: a missing subkey changes nothing.
void GetKeyFont(const platform::RegKey& key, std::string_view subkey, LogFont& font);

// --- Writing: false for a closed or read-only key --------------------------

// A null text deletes the value instead.
bool WriteKeyString(platform::RegKey& key, std::string_view name, const char* text);
bool WriteKeyString(platform::RegKey& key, std::string_view name, std::string_view text);
bool WriteKeyMultiString(platform::RegKey& key, std::string_view name,
                         const std::vector<std::string>& texts);
bool WriteKeyInt(platform::RegKey& key, std::string_view name, int value);
bool WriteKeyDouble(platform::RegKey& key, std::string_view name, double value);
// A null data deletes the value instead.
bool WriteKeyBinary(platform::RegKey& key, std::string_view name, const void* data, size_t size);
// Creates or opens the subkey and writes the fourteen font values.
bool WriteKeyFont(platform::RegKey& key, std::string_view subkey, const LogFont& font);

// --- Keys: a closed handle when the parent is closed or on failure ----------

// An existing subkey, read-only; the parent stays open.
platform::RegKey OpenKeySubKey(const platform::RegKey& parent, std::string_view subkey);
// As OpenKeySubKey; the parent is closed whether or not the subkey opened.
platform::RegKey OpenSubKey(platform::RegKey parent, std::string_view subkey);
// The subkey, created when missing (needs a writable parent); parent stays open.
platform::RegKey GetKeySubKey(const platform::RegKey& parent, std::string_view subkey);
// As GetKeySubKey; the parent is closed.
platform::RegKey GetSubKey(platform::RegKey parent, std::string_view subkey);
// Deletes the subkey with everything below it. False when it does not exist
// or the deletion fails.
bool DeleteKey(platform::RegKey& parent, std::string_view subkey);
// Copies every value (with its type) and every subkey of from into to,
// recursively. Values already in to are overwritten, others are kept.
bool CopyKey(const platform::RegKey& from, platform::RegKey& to);

// --- Version information ---------------------------------------------------

// The version strings of one library, from the version record the build
// compiles into it ("name|version|major|minor|patch", see velrix_library).
class ProjectRCVersion {
public:
  // From a record string, such as velrix_version_kolmmfc() returns, and
  // the library's further version strings, "Key=value" lines such as
  // velrix_version_info_kolmmfc() returns (LegalCopyright, SpecialBuild,
  // HelpFileName; null: none).
  explicit ProjectRCVersion(const char* record, const char* info = nullptr);
  // The record of a loaded library found by its target name
  // ("kolmmfc" looks up velrix_version_kolmmfc and
  // velrix_version_info_kolmmfc): in the library handle
  // (dlopen) when given, else among the libraries loaded globally.
  static ProjectRCVersion ForModule(std::string_view target, void* libraryHandle = nullptr);

  // Whether a version record is held.
  explicit operator bool() const noexcept { return valid_; }

  // Each answers false, with out emptied, when the record has no such item.
  bool GetProductName(std::string& out) const;     // the library name
  bool GetProductVersion(std::string& out) const;  // "major.minor.patch"
  bool GetCopyright(std::string& out) const;
  bool GetDebug(std::string& out) const;
  bool GetVersion(std::string& out) const;
  bool GetHelpFileName(std::string& out) const;

protected:
  // key: "ProductName", "ProductVersion", "LegalCopyright", "SpecialBuild",
  // "Version" or "HelpFileName".
  bool GetVersionStr(std::string_view key, std::string& out) const;

private:
  bool valid_ = false;
  std::string name_;
  std::string version_;
  std::string info_;  // "Key=value" lines
};
