/*
 * Keeps named acquisition templates in one of two stores: subkeys of a registry key, or ".acq"
 * files in a folder. The current operator's record picks the store, and it is read again for each
 * call, so list, delete and name checks follow a changed setting at once. TemplateStoreSnapshot
 * copies the whole store when it is constructed, and Restore() later puts that state back,
 * including the removal of templates added in between.
 */
#include "harvest/acqkeys.h"

#include <algorithm>
#include <system_error>

#include "kolmmfc/reghelpers.h"
#include "platform/safefile.h"
#include "velrix/context.h"
#include "velrix/users.h"

namespace {

velrix::OperatorRecord CurrentOperator() {
  velrix::OperatorRecord record;
  record.ReadINI(velrix::GetCurrentUserName());
  return record;
}

constexpr const char* kAcqKeyName = "Acquisition";
constexpr const char* kTemplatesKeyName = "Acquisition Templates";
constexpr const char* kTemplateExtension = ".acq";

// The match is case-sensitive, and the name must be longer than the extension: "a.acq" counts, but
// a file called just ".acq" does not, as it would give a template without a name.
bool IsTemplateFile(const std::filesystem::directory_entry& entry) {
  std::error_code ec;
  if (entry.is_directory(ec)) return false;
  const std::string file = entry.path().filename().string();
  const size_t n = std::char_traits<char>::length(kTemplateExtension);
  return file.size() > n && file.compare(file.size() - n, n, kTemplateExtension) == 0;
}

}  // namespace

bool UseRegistryTemplates() { return CurrentOperator().useRegistry; }

// Code that only reads goes through the Open functions and tests IsOpen(); code that changes the
// store goes through the Get functions.
platform::RegKey OpenAcqKey() { return OpenSubKey(velrix::GetOperatorKey(), kAcqKeyName); }
platform::RegKey GetAcqKey() { return GetSubKey(velrix::GetOperatorKey(), kAcqKeyName); }
platform::RegKey OpenTemplatesKey() { return OpenSubKey(OpenAcqKey(), kTemplatesKeyName); }
platform::RegKey GetTemplatesKey() { return GetSubKey(GetAcqKey(), kTemplatesKeyName); }

std::filesystem::path GetTemplateFolder() { return std::filesystem::path(CurrentOperator().acqTemplatesFolder); }

// A backslash separates levels in a registry path, so it is refused in both forms. A slash is
// refused only for files, where it would lead into another folder: "a/b" is valid as a key name
// but not as a file name.
bool IsValidTemplateName(const std::string& name, bool fileForm) {
  if (name.empty() || name.find('\\') != std::string::npos) return false;
  if (fileForm && (name == "." || name == ".." || name.find('/') != std::string::npos)) return false;
  return true;
}

bool IsValidTemplateName(const std::string& name) { return IsValidTemplateName(name, !UseRegistryTemplates()); }

// The extension is appended, not substituted, so "a.b" becomes "a.b.acq". The name is not checked
// here; DeleteTemplate() validates it first.
std::filesystem::path GetTemplateFile(const std::string& name) {
  return GetTemplateFolder() / (name + kTemplateExtension);
}

// Names are added to the vector without clearing it, so the caller passes an empty one to get just
// the stored templates.
bool GetTemplateList(std::vector<std::string>& names) {
  if (UseRegistryTemplates()) {
    platform::RegKey key = OpenTemplatesKey();
    if (!key.IsOpen()) return false;
    for (std::string& sub : key.EnumSubKeys()) names.push_back(std::move(sub));
    return true;
  }
  // With the error code overload, a folder that cannot be opened gives an empty loop instead of an
  // exception.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(GetTemplateFolder(), ec)) {
    if (!IsTemplateFile(entry)) continue;
    const std::string file = entry.path().filename().string();
    names.push_back(file.substr(0, file.size() - std::char_traits<char>::length(kTemplateExtension)));
  }
  return false;
}

void DeleteTemplate(const std::string& name) {
  if (!IsValidTemplateName(name)) return;
  if (UseRegistryTemplates()) {
    platform::RegKey key = GetTemplatesKey();
    DeleteKey(key, name);
    return;
  }
  std::error_code ec;
  std::filesystem::remove(GetTemplateFile(name), ec);
}

bool IsNewTemplateName(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) == names.end();
}

// The number is appended to the full name as given: if "Scan1" is taken, the first candidate is
// "Scan11". The loop ends because the list is finite. An empty name starts from kNewTemplateName.
void MakeUniqueTemplateName(std::string& name) {
  std::vector<std::string> names;
  GetTemplateList(names);
  if (name.empty()) name = kNewTemplateName;
  if (IsNewTemplateName(names, name)) return;
  for (unsigned long i = 1;; ++i) {
    std::string candidate = name + std::to_string(i);
    if (IsNewTemplateName(names, candidate)) {
      name = std::move(candidate);
      return;
    }
  }
}

namespace {

// Values keep their type so that they can be written back unchanged. A value or subkey that cannot
// be read is left out of the copy.
void TakeKey(const platform::RegKey& key, TemplateStoreSnapshot::KeyNode& node) {
  for (const std::string& name : key.EnumValues()) {
    TemplateStoreSnapshot::KeyNode::Value value{name, platform::ValueType::String, {}};
    if (key.QueryValue(name, value.type, value.data)) node.values.push_back(std::move(value));
  }
  for (const std::string& name : key.EnumSubKeys()) {
    platform::RegKey sub = key.OpenSub(name);
    if (!sub.IsOpen()) continue;
    node.subkeys.push_back({name, {}, {}});
    // The reference to back() stays valid during the recursion, because the deeper call adds only
    // to that child's own lists.
    TakeKey(sub, node.subkeys.back());
  }
}

// Only writes and never removes, so Restore() empties the key before calling it.
void PutKey(platform::RegKey& key, const TemplateStoreSnapshot::KeyNode& node) {
  for (const auto& value : node.values) key.SetValue(value.name, value.type, value.data);
  for (const TemplateStoreSnapshot::KeyNode& sub : node.subkeys) {
    platform::RegKey created = key.CreateSub(sub.name);
    if (created.IsOpen()) PutKey(created, sub);
  }
}

}  // namespace

// The form is fixed here, so Restore() writes back to the same kind of store even if the
// operator's setting has changed since. keyExisted_ tells a missing key from an empty one.
TemplateStoreSnapshot::TemplateStoreSnapshot() : registryForm_(UseRegistryTemplates()) {
  if (registryForm_) {
    platform::RegKey key = OpenTemplatesKey();
    keyExisted_ = key.IsOpen();
    if (keyExisted_) TakeKey(key, key_);
    return;
  }
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(GetTemplateFolder(), ec)) {
    std::vector<uint8_t> bytes;
    if (IsTemplateFile(entry) && platform::ReadWholeFile(entry.path(), bytes))
      files_.emplace_back(entry.path().filename().string(), std::move(bytes));
  }
}

void TemplateStoreSnapshot::Restore() const {
  if (registryForm_) {
    platform::RegKey acq = GetAcqKey();
    if (!acq.IsOpen()) return;
    // The whole tree goes first, otherwise templates or values added after the snapshot would
    // survive. If there was no key then, the work ends with the deletion.
    acq.DeleteTree(kTemplatesKeyName);
    if (!keyExisted_) return;
    platform::RegKey key = GetTemplatesKey();
    if (key.IsOpen()) PutKey(key, key_);
    return;
  }
  const std::filesystem::path folder = GetTemplateFolder();
  std::error_code ec;
  // Files to delete are collected first and removed after the walk, because changing a folder
  // while iterating over it gives unspecified results.
  std::vector<std::filesystem::path> added;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    const bool taken =
        std::any_of(files_.begin(), files_.end(), [&file](const auto& f) { return f.first == file; });
    if (IsTemplateFile(entry) && !taken) added.push_back(entry.path());
  }
  for (const std::filesystem::path& path : added) std::filesystem::remove(path, ec);
  for (const auto& [file, bytes] : files_) {
    std::vector<uint8_t> now;
    // A file whose bytes still match is not rewritten, so its time stamp stays as it was.
    if (platform::ReadWholeFile(folder / file, now) && now == bytes) continue;
    platform::ReplaceFileSafely(folder / file, bytes);
  }
}
