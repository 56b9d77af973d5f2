// Users of one installation: each has a registry subtree below the
// application's "Users" key, named after the user. "anonymous" always exists
// and, when current, switches the user system off.
//
// User names become registry key names, so they compare as the registry
// compares names (without regard to case), and a name that would reach
// another key ("\" in it, or empty) is refused. There are no logins: any
// operator may make any user current. This is not access control.
#pragma once

#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/registry.h"

namespace velrix {

// Whether two user names name the same registry key.
bool SameUserName(const std::string& a, const std::string& b);
// A name a new user may take: not empty, at most 254 bytes, no "\" or "/",
// no control characters, and not any case of "anonymous".
bool IsValidNewUserName(const std::string& name);

// One user's settings (registry values in the user's key).
struct OperatorRecord {
  OperatorRecord();

  std::string name;
  std::string folder;             // "Folder": default folder of spectra
  std::string database;           // "Database": spectrum database file
  std::string elementDatabase;    // "Database of Elements"
  std::string sourceFolder;       // "Source Folder"
  bool enableDatabase = false;    // "Enable Database"
  bool preserveDisplayRanges = true;  // "Preserve Display Ranges"
  bool useRegistry = true;        // "Use Registry": templates and calibrations in the registry
  std::string acqTemplatesFolder;     // "Acquisition Templates"
  std::string calibrationsFolder;     // "Calibrations"
  std::string multiLayerCalFolder;    // "Multi-Layer Calibrations"
  int quickDriftPasteAction = 2;  // "Action on Quick Drift with spectrum paste", 0..2

  // 1 when any field differs (strings exactly), else 0.
  int operator!=(const OperatorRecord& other) const;

  // Reads the user's key below usersKey (the key "anonymous" for an empty
  // name). False when the key cannot be opened: the record is then unchanged.
  bool ReadINI(const platform::RegKey& usersKey, const std::string& name);
  // Writes the record into its key (created when missing); false when the
  // name is refused or the key cannot be created.
  bool WriteINI(platform::RegKey& usersKey) const;
  // Moves the subtree of oldName to this record's (new) name. The new key
  // must not exist yet; the old key is deleted only after the copy is
  // checked. False (and nothing changed) otherwise.
  bool UpdateName(platform::RegKey& usersKey, const std::string& oldName) const;
  // The same on the application's users key.
  bool ReadINI(const std::string& name);
  bool WriteINI() const;
  bool UpdateName(const std::string& oldName) const;

  bool IsAnonymous() const;
};

// All users with the name of the current one.
struct SystemStruct {
  std::string currentUser;
  std::vector<OperatorRecord> users;  // element 0 is "anonymous"

  void ReadINI(const platform::RegKey& usersKey);
  void WriteINI(platform::RegKey& usersKey, const std::vector<std::string>& removedUsers) const;
  void WriteINICurrentUser(platform::RegKey& usersKey) const;
  void ReadINI();
  void WriteINI(const std::vector<std::string>& removedUsers) const;
  void WriteINICurrentUser() const;

  // The current user's record (from index 1 on), else record 0, else a
  // default record named "anonymous".
  OperatorRecord GetCurrentOperator() const;
  bool HasOperator(const std::string& name) const;
  int FindOperator(const std::string& name) const;
  const OperatorRecord& GetOperator(unsigned index) const { return users[index]; }
  unsigned GetNumOperators() const { return static_cast<unsigned>(users.size()); }
};

// The operator's name and notes as a spectrum records them.
class OperatorStruct {
public:
  std::string name;
  std::string notes;  // rich text

  OperatorStruct& operator=(const OperatorRecord& record) {
    name = record.name;
    return *this;
  }
  bool operator!=(const OperatorStruct& o) const { return name != o.name || notes != o.notes; }
  bool operator==(const OperatorStruct& o) const { return !(*this != o); }
  void Default() { name.clear(), notes.clear(); }
  // Version 1: notes, then name.
  void Serialize(platform::Archive& ar);
  // Subkey "Operator" with "Name" and "Notes".
  void ReadINI(const platform::RegKey& key);
  void WriteINI(platform::RegKey& key) const;
};

}  // namespace velrix
