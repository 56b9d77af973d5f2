/*
 * Keeps named items as files of one folder, where names that differ only in case mean the same
 * item, even if the file system tells them apart. Comparisons go through StoreNameKey, which folds
 * case by the Windows-1252 rules. Finding, writing and removing first check the name with
 * IsValidStoreName, before a path is built from it. Files whose names differ only in case are
 * treated as twins: listing shows one of them, writing leaves the one just written, and removing
 * takes them all.
 */
#include "assay/storenames.h"

#include <algorithm>
#include <system_error>

#include "platform/registry.h"
#include "platform/safefile.h"
#include "platform/text.h"

namespace assay {

namespace {

// The upper case of one character by the Windows-1252 rules.
char32_t UpperCp1252(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  // Here too the capital lies 0x20 lower: é (0xE9) becomes É (0xC9). 0xF7 is the division sign,
  // and 0x20 below it is the multiplication sign, not a capital.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  // These four have their capitals at other distances. Whatever is left, such as ß or Greek
  // letters, stays unchanged.
  switch (c) {
    case 0x0161: return 0x0160;  // š
    case 0x0153: return 0x0152;  // œ
    case 0x017E: return 0x017D;  // ž
    case 0x00FF: return 0x0178;  // ÿ
    default: return c;
  }
}

// Cutting by the suffix's byte count works for either case, because each pair in UpperCp1252 takes
// equally many bytes in UTF-8.
bool EndsWithNoCase(const std::string& text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return SameStoreName(std::string_view(text).substr(text.size() - suffix.size()), suffix);
}

// The regular files of the folder that hold the item, in any case.
std::vector<std::filesystem::path> CaseTwins(const std::filesystem::path& folder, std::string_view name,
                                             std::string_view extension) {
  std::vector<std::filesystem::path> found;
  const std::string key = StoreNameKey(std::string(name) + std::string(extension));
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::error_code typeError;
    if (!entry.is_regular_file(typeError)) continue;
    if (StoreNameKey(entry.path().filename().string()) == key) found.push_back(entry.path());
  }
  // A directory is listed in no fixed order; sorting makes the first twin the same one on each
  // call.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

std::string StoreNameKey(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const size_t start = i;
    // Moves i past the bytes it has read, and must do so for broken ones too, or the loop would
    // not end.
    const long c = platform::DecodeUtf8(utf8, i);
    if (c < 0) {
      out.append(utf8.substr(start, i - start));  // kept byte for byte
      continue;
    }
    platform::AppendUtf8(out, UpperCp1252(static_cast<char32_t>(c)));
  }
  return out;
}

bool SameStoreName(std::string_view a, std::string_view b) { return StoreNameKey(a) == StoreNameKey(b); }

// Returns the first match in the list's order, or -1.
int FindStoreName(const std::vector<std::string>& names, std::string_view name) {
  const std::string key = StoreNameKey(name);
  for (size_t i = 0; i < names.size(); ++i)
    if (StoreNameKey(names[i]) == key) return static_cast<int>(i);
  return -1;
}

// The reason is set only on refusal and may be null. Without fileForm, "/" and the names "." and
// ".." are allowed; the backslash is refused in both forms.
bool IsValidStoreName(std::string_view name, bool fileForm, std::string* reason) {
  auto refuse = [&](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  if (name.empty()) return refuse("The name is empty.");
  if (!platform::IsValidUtf8(name)) return refuse("The name is not valid text.");
  if (name.size() > kMaxStoreNameBytes) return refuse("The name is too long.");
  // Single bytes can be tested because the text is known to be valid UTF-8 here: the bytes of
  // longer characters are all 0x80 or above.
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return refuse("The name holds a control character.");
    if (c == '\\') return refuse("The name may not hold \"\\\".");
    if (fileForm && c == '/') return refuse("The name may not hold \"/\".");
  }
  if (fileForm && (name == "." || name == "..")) return refuse("The name may not be \".\" or \"..\".");
  return true;
}

std::vector<std::string> ListStoreFiles(const std::filesystem::path& folder, std::string_view extension) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::error_code typeError;
    if (!entry.is_regular_file(typeError)) continue;
    const std::string file = entry.path().filename().string();
    // The "<=" also leaves out a file named by the extension alone, which would give an empty item
    // name.
    if (file.size() <= extension.size() || !EndsWithNoCase(file, extension)) continue;
    files.push_back(file.substr(0, file.size() - extension.size()));
  }
  // Listed in the registry's order, so that both stores give one order (the
  // layers' "Order" ties depend on it); case twins by their bytes.
  std::sort(files.begin(), files.end());
  std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    return platform::CompareRegistryNames(a, b) < 0;
  });
  // Of case twins the first in byte order is kept: "FE" and "Fe" are listed once, as "FE".
  std::vector<std::string> names;
  for (std::string& f : files)
    if (FindStoreName(names, f) < 0) names.push_back(std::move(f));
  return names;
}

std::optional<std::filesystem::path> FindStoreFile(const std::filesystem::path& folder, std::string_view name,
                                                   std::string_view extension) {
  if (!IsValidStoreName(name, true)) return std::nullopt;
  const std::filesystem::path exact = folder / (std::string(name) + std::string(extension));
  std::error_code ec;
  // The exact spelling goes first, so a caller can still reach a certain one of several twins.
  // Otherwise the first in sorted order is taken.
  if (std::filesystem::is_regular_file(exact, ec)) return exact;
  std::vector<std::filesystem::path> twins = CaseTwins(folder, name, extension);
  if (twins.empty()) return std::nullopt;
  return twins.front();
}

bool WriteStoreFile(const std::filesystem::path& folder, std::string_view name, std::string_view extension,
                    std::span<const uint8_t> bytes, std::string* error) {
  std::string reason;
  if (!IsValidStoreName(name, true, &reason)) {
    if (error) *error = reason;
    return false;
  }
  const std::filesystem::path target = folder / (std::string(name) + std::string(extension));
  // The new content must be in place before any twin is removed, so that a failed write leaves the
  // old item readable.
  if (!platform::ReplaceFileSafely(target, bytes, error)) return false;
  for (const std::filesystem::path& twin : CaseTwins(folder, name, extension)) {
    if (twin.filename() == target.filename()) continue;
    std::error_code ec;
    std::filesystem::remove(twin, ec);
  }
  return true;
}

// Removes every twin, since one left behind would bring the item back under the same name. Gives
// false if there was none or one could not be removed, but still tries the rest.
bool RemoveStoreFile(const std::filesystem::path& folder, std::string_view name, std::string_view extension) {
  if (!IsValidStoreName(name, true)) return false;
  const std::vector<std::filesystem::path> twins = CaseTwins(folder, name, extension);
  bool ok = !twins.empty();
  for (const std::filesystem::path& twin : twins) {
    std::error_code ec;
    if (!std::filesystem::remove(twin, ec)) ok = false;
  }
  return ok;
}

}  // namespace assay
