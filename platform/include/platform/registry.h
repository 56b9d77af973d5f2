// The settings store: a tree of keys with typed values per hive, with the
// semantics of the Windows registry the system was written for. Key and value
// names keep their case and compare case-insensitively; subkeys and values
// enumerate in case-insensitive sorted order.
//
// Each hive is one human-readable text file in the configuration folder
// (ConfigFolder(): VELRIX_CONFIG_DIR, else $XDG_CONFIG_HOME/halvex/):
// "user.reg" for CurrentUser and "machine.reg" for LocalMachine. Saves take
// an exclusive lock file beside it, merge this process's changes into what
// is on disk (so that another process's writes are kept), and replace the
// file atomically. A damaged file is reported through the problem handler
// and moved aside; a file that cannot be read (or moved aside) is reported
// and saving is refused while it stays so: neither is ever overwritten.
//
// Saving happens on Registry::Flush(), when a handle that changed something
// is closed (unless auto-flush is off), and at process exit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class Hive { CurrentUser, LocalMachine };

enum class ValueType : uint32_t {
  String = 1,       // REG_SZ: the text and one terminating NUL
  Binary = 3,       // REG_BINARY: any bytes, any length including 0
  DWord = 4,        // REG_DWORD: 4 bytes little-endian
  MultiString = 7,  // REG_MULTI_SZ: NUL-terminated strings and one more NUL
};

class Registry {
public:
  // Saves every hive with pending changes; false with a reason on failure
  // (the changes stay pending and are tried again on the next save).
  static bool Flush(std::string* error = nullptr);
  // Saves before the program ends: while a save fails, retry(reason) is
  // asked whether to try again (the user makes room, say); the changes stay
  // in memory meanwhile. False when they were given up unsaved.
  static bool FlushBeforeExit(const std::function<bool(const std::string& reason)>& retry);
  // Re-reads the hives from disk, keeping this process's pending changes on
  // top; other processes' saved writes become visible.
  static bool Reload(std::string* error = nullptr);
  // Forgets everything in memory without saving; the next use reads the
  // configuration folder again (tests point VELRIX_CONFIG_DIR elsewhere).
  static void ResetForTests();

  // Closing a handle that changed something saves at once (default on).
  static void SetAutoFlush(bool on);

  // Problems found while loading (a damaged file moved aside, ...). The
  // default handler writes them to stderr; every problem is also kept for
  // TakeProblems().
  static void SetProblemHandler(std::function<void(const std::string&)> handler);
  static std::vector<std::string> TakeProblems();

  static std::filesystem::path HiveFile(Hive hive);
};

// The order in which keys and values are kept and listed: case folded
// (ASCII and Latin-1), otherwise by the bytes. Stores that keep the same
// names in files list them in this order too. Negative, 0 or positive.
int CompareRegistryNames(std::string_view a, std::string_view b);

// A handle on one key, by hive and path (backslash-separated, as on Windows).
// A handle opened read-only refuses every change. A key deleted while a
// handle is open makes every operation on the handle fail.
class RegKey {
public:
  RegKey() = default;
  RegKey(RegKey&& other) noexcept;
  RegKey& operator=(RegKey&& other) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey();

  // The root of a hive, writable.
  static RegKey Root(Hive hive);
  // Opens an existing key read-only; a closed handle when it does not exist.
  static RegKey Open(Hive hive, std::string_view path);
  // Opens a key for writing, creating it and the keys above it when missing.
  static RegKey Create(Hive hive, std::string_view path);
  // The same below this key (name may hold backslashes). CreateSub needs a
  // writable handle.
  RegKey OpenSub(std::string_view name) const;
  RegKey CreateSub(std::string_view name) const;
  RegKey Duplicate() const;

  bool IsOpen() const noexcept { return open_; }
  bool IsWritable() const noexcept { return open_ && writable_; }
  // Whether the key still exists.
  bool Exists() const;
  void Close();
  Hive GetHive() const noexcept { return hive_; }
  // The key's path as stored (the case of the names as created).
  std::string Path() const;

  // Typed writes; false when the handle is closed, read-only, or the key was
  // deleted. SetValue stores the bytes as they stand.
  bool SetValue(std::string_view name, ValueType type, std::span<const uint8_t> data);
  bool SetString(std::string_view name, std::string_view text);
  bool SetMultiString(std::string_view name, const std::vector<std::string>& texts);
  bool SetDWord(std::string_view name, uint32_t value);
  bool SetBinary(std::string_view name, std::span<const uint8_t> data);

  bool QueryValue(std::string_view name, ValueType& type, std::vector<uint8_t>& data) const;
  bool HasValue(std::string_view name) const;
  // Each answers a value only when it exists with that type (and, for a
  // DWord, exactly 4 bytes).
  std::optional<std::string> GetString(std::string_view name) const;
  std::optional<std::vector<std::string>> GetMultiString(std::string_view name) const;
  std::optional<uint32_t> GetDWord(std::string_view name) const;
  std::optional<std::vector<uint8_t>> GetBinary(std::string_view name) const;

  std::vector<std::string> EnumSubKeys() const;
  std::vector<std::string> EnumValues() const;

  bool DeleteValue(std::string_view name);
  // Deletes a subkey that has no subkeys of its own (values may be there).
  bool DeleteSubKey(std::string_view name);
  // Deletes a subkey with everything below it.
  bool DeleteTree(std::string_view name);
  // Copies every value and subkey of this key into dest, recursively;
  // values already in dest are overwritten, others are kept.
  bool CopyTree(const RegKey& dest) const;

private:
  RegKey(Hive hive, std::vector<std::string> path, bool writable);
  friend class RegistryImpl;

  Hive hive_ = Hive::CurrentUser;
  std::vector<std::string> path_;
  bool open_ = false;
  bool writable_ = false;
  mutable bool changed_ = false;
};

}  // namespace platform
