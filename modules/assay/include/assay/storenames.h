// Names of stored items (calibrations, multi-layer calibrations) and the
// files that hold them, shared by every store of named items.
//
// Stored names compare without regard to case, upper-cased by the rules of
// the Windows-1252 code page (so "é" and "É" are one name, as the store
// always treated them). The registry compares key names that way already;
// the file system does not, so the file helpers below treat "Alloy.cal" and
// "ALLOY.cal" as one item: they find it under either case, replace it whole
// and never leave two case twins behind.
//
// A name reaches the store from outside (imported or pasted calibrations,
// result files, backups, automated runs), and it becomes a registry key and
// a file name, so IsValidStoreName refuses anything that would lead to
// another key or folder. Every write replaces the file atomically: a failure
// half-way leaves the previous file as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace assay {

// The longest name in bytes (UTF-8): room for an extension within the
// 255-byte file-name limit, and within the registry's key-name limit.
inline constexpr size_t kMaxStoreNameBytes = 250;

// The name upper-cased by the Windows-1252 rules (letters outside that code
// page are kept as they are).
std::string StoreNameKey(std::string_view utf8);
// Whether two names name the same stored item.
bool SameStoreName(std::string_view a, std::string_view b);
// The index of the first name equal to name without regard to case; -1
// when none.
int FindStoreName(const std::vector<std::string>& names, std::string_view name);

// Whether a name can name a stored item: not empty, well-formed UTF-8, at
// most kMaxStoreNameBytes bytes, no control character and no "\" (a path
// to a deeper registry key); for the file form also no "/" and not "." or
// "..". On refusal, reason (when given) says why, for the user.
bool IsValidStoreName(std::string_view name, bool fileForm, std::string* reason = nullptr);

// --- Files of a store: <folder>/<name><extension> --------------------------
// The extension includes its dot (".cal"); it matches without regard to case.

// The stored names: the stems of the regular files with the extension, in
// the order of their names; a case twin already listed is left out. An
// absent folder lists nothing.
std::vector<std::string> ListStoreFiles(const std::filesystem::path& folder, std::string_view extension);
// The existing file of that name (any case of name and extension); nothing
// when there is none or the name is not valid.
std::optional<std::filesystem::path> FindStoreFile(const std::filesystem::path& folder, std::string_view name,
                                                   std::string_view extension);
// Writes the file <folder>/<name><extension> atomically, then removes the
// item's case twins. The folder is not created. False with a reason when
// the name is not valid or the file cannot be written (nothing changed).
bool WriteStoreFile(const std::filesystem::path& folder, std::string_view name, std::string_view extension,
                    std::span<const uint8_t> bytes, std::string* error = nullptr);
// Removes every file of the item (any case). False when none was there or
// one could not be removed.
bool RemoveStoreFile(const std::filesystem::path& folder, std::string_view name, std::string_view extension);

}  // namespace assay
