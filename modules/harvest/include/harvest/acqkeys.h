// Where the current user's acquisition values and templates live, and the
// names of the stored templates. The user's record chooses the form afresh
// on every call: the registry (one key per template) or ".acq" files in the
// user's acquisition-templates folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"

// The name a new template gets before it is made unique.
inline constexpr const char* kNewTemplateName = "New Template";

// Whether the current user keeps templates in the registry.
bool UseRegistryTemplates();

// The user's "Acquisition" key: Open gives a closed handle when it does not
// exist, Get creates it.
platform::RegKey OpenAcqKey();
platform::RegKey GetAcqKey();
// "Acquisition Templates" below it.
platform::RegKey OpenTemplatesKey();
platform::RegKey GetTemplatesKey();
// The user's acquisition-templates folder.
std::filesystem::path GetTemplateFolder();

// Whether a name can name a stored template: not empty, no "\" (which
// would reach another registry key) and, for the file form, nothing that
// would reach another folder ("/", or the names "." and "..").
bool IsValidTemplateName(const std::string& name, bool fileForm);
// The same for the form the current user keeps templates in.
bool IsValidTemplateName(const std::string& name);
// The ".acq" file of a template in the user's folder.
std::filesystem::path GetTemplateFile(const std::string& name);

// Appends the stored names (the caller passes an empty list). Registry
// form: false when no template key exists yet, else true; file form: the
// ".acq" files of the folder without their extension, and false always.
bool GetTemplateList(std::vector<std::string>& names);
// Deletes a stored template; one that does not exist is no error.
void DeleteTemplate(const std::string& name);
// True when no name of the list equals the name exactly.
bool IsNewTemplateName(const std::vector<std::string>& names, const std::string& name);
// An empty name becomes "New Template"; a stored one gets the first number
// 1, 2, ... appended that gives a name not stored.
void MakeUniqueTemplateName(std::string& name);

// The user's stored templates as they are at one moment, put back by
// Restore: a sheet that stores templates while it is open (on a pick in its
// drop-down, on Add or Remove) undoes all of it on Cancel. Registry form:
// the whole template key with its values and subkeys; file form: the bytes
// of every ".acq" file of the folder.
class TemplateStoreSnapshot {
public:
  TemplateStoreSnapshot();
  // Puts the store back as taken: templates added since are deleted, the
  // others get their taken settings again.
  void Restore() const;

  struct KeyNode {
    struct Value {
      std::string name;
      platform::ValueType type = platform::ValueType::String;
      std::vector<uint8_t> data;
    };
    std::string name;  // of the subkey; empty for the template key itself
    std::vector<Value> values;
    std::vector<KeyNode> subkeys;
  };

private:
  bool registryForm_ = true;
  bool keyExisted_ = false;
  KeyNode key_;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files_;  // file name, bytes
};
