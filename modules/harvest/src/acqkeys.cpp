#include "harvest/acqkeys.h"

#include <algorithm>
#include <system_error>

#include "kolmmfc/reghelpers.h"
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

}  // namespace

bool UseRegistryTemplates() { return CurrentOperator().useRegistry; }

platform::RegKey OpenAcqKey() { return OpenSubKey(velrix::GetOperatorKey(), kAcqKeyName); }
platform::RegKey GetAcqKey() { return GetSubKey(velrix::GetOperatorKey(), kAcqKeyName); }
platform::RegKey OpenTemplatesKey() { return OpenSubKey(OpenAcqKey(), kTemplatesKeyName); }
platform::RegKey GetTemplatesKey() { return GetSubKey(GetAcqKey(), kTemplatesKeyName); }

std::filesystem::path GetTemplateFolder() { return std::filesystem::path(CurrentOperator().acqTemplatesFolder); }

bool IsValidTemplateName(const std::string& name, bool fileForm) {
  if (name.empty() || name.find('\\') != std::string::npos) return false;
  if (fileForm && (name == "." || name == ".." || name.find('/') != std::string::npos)) return false;
  return true;
}

bool IsValidTemplateName(const std::string& name) { return IsValidTemplateName(name, !UseRegistryTemplates()); }

std::filesystem::path GetTemplateFile(const std::string& name) {
  return GetTemplateFolder() / (name + kTemplateExtension);
}

bool GetTemplateList(std::vector<std::string>& names) {
  if (UseRegistryTemplates()) {
    platform::RegKey key = OpenTemplatesKey();
    if (!key.IsOpen()) return false;
    for (std::string& sub : key.EnumSubKeys()) names.push_back(std::move(sub));
    return true;
  }
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(GetTemplateFolder(), ec)) {
    std::error_code typeError;
    if (entry.is_directory(typeError)) continue;
    const std::string file = entry.path().filename().string();
    const size_t n = std::char_traits<char>::length(kTemplateExtension);
    if (file.size() > n && file.compare(file.size() - n, n, kTemplateExtension) == 0)
      names.push_back(file.substr(0, file.size() - n));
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
