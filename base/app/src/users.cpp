/*
 * Manages the operators known to the program, each stored as a subkey of the registry's "Users"
 * key, and the choice of the current one. SystemStruct loads them all with the anonymous user at
 * index 0, and falls back to that user when the chosen one is not found. User names are key names,
 * so they are checked before use and compared without regard to case, as the registry does.
 * Renaming copies a subtree, verifies it and only then deletes the old one. OperatorStruct is
 * separate: it keeps just a name and notes in a registry key or an archive.
 */
#include "velrix/users.h"

#include <algorithm>
#include <filesystem>

#include "kolmmfc/reghelpers.h"
#include "platform/folders.h"
#include "velrix/context.h"

namespace velrix {
namespace {

// Both the display name and the key name of the user without a name; IsValidNewUserName keeps it
// from being given to anyone else.
const char kAnonymous[] = "anonymous";

// One character folded as the registry folds names: ASCII and Latin-1
// letters without regard to case; anything else by its bytes.
char32_t NextFolded(const std::string& s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return (b >= 'a' && b <= 'z') ? b - 32 : b;
  }
  // A two-byte UTF-8 sequence. The length check comes first, so a string cut off after the lead
  // byte is not read past its end.
  if ((b & 0xE0) == 0xC0 && i + 1 < s.size() &&
      (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
    char32_t c = (static_cast<char32_t>(b & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
    i += 2;
    // Lower case lies 32 above upper case here: the bytes C3 A9 decode to E9 and fold to C9. F7 is
    // the division sign, whose counterpart D7 is the multiplication sign, so it is left out.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) c -= 32;
    return c;
  }
  ++i;
  // Unicode ends at 10FFFF, so a raw byte moved above that never equals a decoded character.
  // Longer UTF-8 sequences are compared this way, one byte at a time.
  return 0x110000 + b;
}

std::string KeyName(const std::string& name) { return name.empty() ? kAnonymous : name; }

// A name that stays one key below "Users".
bool IsKeyName(const std::string& name) {
  // The length is in bytes, not characters. An empty name passes, because KeyName turns it into
  // the anonymous key.
  if (name.size() > 254) return false;
  // The unsigned type matters: as signed values, UTF-8 bytes from 0x80 up would be negative and
  // rejected as control characters.
  for (unsigned char c : name)
    if (c == '\\' || c == '/' || c < 0x20 || c == 0x7F) return false;
  return true;
}

std::string Documents(const char* sub) {
  return (platform::DocumentsFolder() / sub).string();
}

// The default folder of multi-layer calibrations. Earlier versions spelled
// it "Mulit-Layer Calibration Files"; where only that folder exists, it
// stays the default, so that calibrations kept there are still found.
std::string MultiLayerCalibrationsDefault() {
  const std::filesystem::path documents = platform::DocumentsFolder();
  const std::filesystem::path folder = documents / "Multi-Layer Calibration Files";
  const std::filesystem::path misspelt = documents / "Mulit-Layer Calibration Files";
  // With an error code the checks do not throw; a folder that cannot be examined counts as absent.
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec) && std::filesystem::is_directory(misspelt, ec)) return misspelt.string();
  return folder.string();
}

// Every value and subkey of a equal in b, recursively.
bool SameTree(const platform::RegKey& a, const platform::RegKey& b) {
  // The comparison runs one way: extra values or subkeys in b are not noticed. That is enough to
  // show that a copy has lost nothing.
  for (const std::string& v : a.EnumValues()) {
    platform::ValueType ta, tb;
    std::vector<uint8_t> da, db;
    if (!a.QueryValue(v, ta, da) || !b.QueryValue(v, tb, db) || ta != tb || da != db) return false;
  }
  for (const std::string& s : a.EnumSubKeys()) {
    platform::RegKey sa = a.OpenSub(s), sb = b.OpenSub(s);
    if (!sa.IsOpen() || !sb.IsOpen() || !SameTree(sa, sb)) return false;
  }
  return true;
}

}  // namespace

// Each side advances by its own character length, so the indexes may drift apart. Both must reach
// the end together; otherwise "Ann" would match "Anna".
bool SameUserName(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size())
    if (NextFolded(a, i) != NextFolded(b, j)) return false;
  return i == a.size() && j == b.size();
}

bool IsValidNewUserName(const std::string& name) {
  return !name.empty() && IsKeyName(name) && !SameUserName(name, kAnonymous);
}

// These are the defaults that remain in place for each setting the registry does not supply, since
// ReadINI passes the members as fallbacks.
OperatorRecord::OperatorRecord()
    : folder(platform::DocumentsFolder().string()),
      elementDatabase((platform::ProgramFolder() / "atomdatav6.edb").string()),
      sourceFolder(Documents("Source Spectra")),
      acqTemplatesFolder(Documents("Acquisition Templates")),
      calibrationsFolder(Documents("Calibration Files")),
      multiLayerCalFolder(MultiLayerCalibrationsDefault()) {}

int OperatorRecord::operator!=(const OperatorRecord& o) const {
  return name != o.name || folder != o.folder || database != o.database ||
         elementDatabase != o.elementDatabase || sourceFolder != o.sourceFolder ||
         enableDatabase != o.enableDatabase || preserveDisplayRanges != o.preserveDisplayRanges ||
         useRegistry != o.useRegistry || acqTemplatesFolder != o.acqTemplatesFolder ||
         calibrationsFolder != o.calibrationsFolder || multiLayerCalFolder != o.multiLayerCalFolder ||
         quickDriftPasteAction != o.quickDriftPasteAction;
}

// An exact comparison is enough after loading, because SystemStruct::ReadINI resets the name of
// that record to this spelling.
bool OperatorRecord::IsAnonymous() const { return name == kAnonymous; }

bool OperatorRecord::ReadINI(const platform::RegKey& usersKey, const std::string& userName) {
  // Both early returns come before any member is set, so a failed read leaves the record
  // untouched.
  if (!IsKeyName(userName)) return false;
  platform::RegKey key = OpenKeySubKey(usersKey, KeyName(userName));
  if (!key.IsOpen()) return false;
  name = userName;
  folder = GetKeyString(key, "Folder", folder);
  sourceFolder = GetKeyString(key, "Source Folder", sourceFolder);
  database = GetKeyString(key, "Database", database);
  enableDatabase = GetKeyInt(key, "Enable Database", enableDatabase) != 0;
  preserveDisplayRanges = GetKeyInt(key, "Preserve Display Ranges", preserveDisplayRanges) != 0;
  elementDatabase = GetKeyString(key, "Database of Elements", elementDatabase);
  // A missing value means yes, whatever the record held before.
  useRegistry = GetKeyInt(key, "Use Registry", 1) != 0;
  acqTemplatesFolder = GetKeyString(key, "Acquisition Templates", acqTemplatesFolder);
  calibrationsFolder = GetKeyString(key, "Calibrations", calibrationsFolder);
  multiLayerCalFolder = GetKeyString(key, "Multi-Layer Calibrations", multiLayerCalFolder);
  quickDriftPasteAction = std::clamp(
      GetKeyInt(key, "Action on Quick Drift with spectrum paste", quickDriftPasteAction), 0, 2);
  return true;
}

bool OperatorRecord::WriteINI(platform::RegKey& usersKey) const {
  if (!IsKeyName(name)) return false;
  platform::RegKey key = GetKeySubKey(usersKey, KeyName(name));
  if (!key.IsOpen()) return false;
  bool ok = WriteKeyString(key, "Folder", folder);
  // The &= operator does not short-circuit, so a failed write does not stop the later ones; the
  // result tells whether all succeeded.
  ok &= WriteKeyString(key, "Source Folder", sourceFolder);
  ok &= WriteKeyString(key, "Database", database);
  ok &= WriteKeyInt(key, "Enable Database", enableDatabase ? 1 : 0);
  ok &= WriteKeyInt(key, "Preserve Display Ranges", preserveDisplayRanges ? 1 : 0);
  ok &= WriteKeyString(key, "Database of Elements", elementDatabase);
  ok &= WriteKeyInt(key, "Use Registry", useRegistry ? 1 : 0);
  ok &= WriteKeyString(key, "Acquisition Templates", acqTemplatesFolder);
  ok &= WriteKeyString(key, "Calibrations", calibrationsFolder);
  ok &= WriteKeyString(key, "Multi-Layer Calibrations", multiLayerCalFolder);
  ok &= WriteKeyInt(key, "Action on Quick Drift with spectrum paste", quickDriftPasteAction);
  return ok;
}

// Expects the new name already in this record and the old one as the argument. It moves the whole
// subtree, not just the settings this class knows, and does not write the record's own fields.
bool OperatorRecord::UpdateName(platform::RegKey& usersKey, const std::string& oldName) const {
  if (!IsKeyName(oldName) || !IsValidNewUserName(name)) return false;
  platform::RegKey oldKey = OpenKeySubKey(usersKey, KeyName(oldName));
  if (!oldKey.IsOpen()) return false;
  // Changing "anna" to "Anna" ends here with false: both name the same key, and copying and then
  // deleting would destroy it.
  if (SameUserName(name, oldName)) return false;  // one key: nothing to move
  // Never merge into another user's subtree.
  if (OpenKeySubKey(usersKey, name).IsOpen()) return false;
  platform::RegKey newKey = GetKeySubKey(usersKey, name);
  if (!newKey.IsOpen()) return false;
  // The old key is deleted only after the copy compares equal. If copying or checking fails, the
  // partial new key is removed and the old one stays as it was.
  if (!CopyKey(oldKey, newKey) || !SameTree(oldKey, newKey)) {
    newKey.Close();
    DeleteKey(usersKey, name);
    return false;
  }
  // Both handles are released first, so that none is still open on the key about to be deleted.
  oldKey.Close();
  newKey.Close();
  // A false result here can mean that the copy is complete but the old key still exists.
  return DeleteKey(usersKey, KeyName(oldName));
}

bool OperatorRecord::ReadINI(const std::string& userName) {
  return ReadINI(GetUsersKey(), userName);
}
bool OperatorRecord::WriteINI() const {
  // A named key is needed because the other overload takes a non-const reference, which cannot
  // bind to a temporary.
  platform::RegKey users = GetUsersKey();
  return WriteINI(users);
}
bool OperatorRecord::UpdateName(const std::string& oldName) const {
  platform::RegKey users = GetUsersKey();
  return UpdateName(users, oldName);
}

void SystemStruct::ReadINI(const platform::RegKey& usersKey) {
  users.clear();
  currentUser = kAnonymous;
  if (!usersKey.IsOpen()) return;
  currentUser = GetKeyString(usersKey, "Default User", kAnonymous);
  // The anonymous record is added even without a stored key, so once the users key is open, index
  // 0 is present and belongs to it. GetCurrentOperator relies on that.
  OperatorRecord anonymous;
  anonymous.name = kAnonymous;
  users.push_back(anonymous);
  for (const std::string& keyName : usersKey.EnumSubKeys()) {
    // The registry compares names without regard to case, so any case of
    // "anonymous" is the anonymous user's key.
    if (SameUserName(keyName, kAnonymous)) {
      // The key is read under the case it was found in, and the name is then put back to the
      // standard spelling.
      users[0].ReadINI(usersKey, keyName);
      users[0].name = kAnonymous;
      continue;
    }
    OperatorRecord record;
    // A key that vanished between enumeration and reading is dropped.
    if (record.ReadINI(usersKey, keyName)) users.push_back(record);
  }
  // A default user whose key no longer exists is replaced by the anonymous one. An empty name is
  // kept as it is.
  if (!currentUser.empty() && FindOperator(currentUser) < 0) currentUser = kAnonymous;
}

void SystemStruct::WriteINICurrentUser(platform::RegKey& usersKey) const {
  WriteKeyString(usersKey, "Default User", currentUser);
}

void SystemStruct::WriteINI(platform::RegKey& usersKey,
                            const std::vector<std::string>& removedUsers) const {
  if (!usersKey.IsOpen()) return;
  WriteINICurrentUser(usersKey);
  // Removal comes before writing, so a name that was removed and then added again ends up stored
  // afresh instead of deleted. Empty names and the anonymous user are skipped.
  for (const std::string& removed : removedUsers)
    if (IsKeyName(removed) && !removed.empty() && !SameUserName(removed, kAnonymous))
      DeleteKey(usersKey, removed);
  for (const OperatorRecord& record : users) record.WriteINI(usersKey);
}

void SystemStruct::ReadINI() { ReadINI(GetUsersKey()); }
void SystemStruct::WriteINI(const std::vector<std::string>& removedUsers) const {
  platform::RegKey users = GetUsersKey();
  WriteINI(users, removedUsers);
}
void SystemStruct::WriteINICurrentUser() const {
  platform::RegKey users = GetUsersKey();
  // The overload called here does not check the key itself, so the check is made first.
  if (users.IsOpen()) WriteINICurrentUser(users);
}

// Returns a copy, so changes to it do not reach the list. The search starts at 1 because index 0
// is the fallback for a name that is not found. With an empty list a default anonymous record is
// built.
OperatorRecord SystemStruct::GetCurrentOperator() const {
  for (size_t i = 1; i < users.size(); ++i)
    if (SameUserName(users[i].name, currentUser)) return users[i];
  if (!users.empty()) return users[0];
  OperatorRecord anonymous;
  anonymous.name = kAnonymous;
  return anonymous;
}

bool SystemStruct::HasOperator(const std::string& userName) const {
  return FindOperator(userName) >= 0;
}

// Gives the index of the first match, or -1. The anonymous user can be found too, under any case
// of its name.
int SystemStruct::FindOperator(const std::string& userName) const {
  for (size_t i = 0; i < users.size(); ++i)
    if (SameUserName(users[i].name, userName)) return static_cast<int>(i);
  return -1;
}

void OperatorStruct::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << notes << name;
    return;
  }
  int32_t version = 0;
  ar >> version;
  if (version != 1) platform::Archive::ThrowBadIndex("OperatorStructSerialize");
  // Both strings are read into locals first, so an archive that fails halfway leaves the record
  // unchanged. Notes come before the name in the archive.
  std::string n, nm;
  ar >> n >> nm;
  notes = std::move(n);
  name = std::move(nm);
}

void OperatorStruct::ReadINI(const platform::RegKey& key) {
  platform::RegKey sub = OpenKeySubKey(key, "Operator");
  if (!sub.IsOpen()) return;
  name = GetKeyString(sub, "Name", name);
  notes = GetKeyString(sub, "Notes", notes);
}

void OperatorStruct::WriteINI(platform::RegKey& key) const {
  platform::RegKey sub = GetKeySubKey(key, "Operator");
  if (!sub.IsOpen()) return;
  WriteKeyString(sub, "Name", name);
  WriteKeyString(sub, "Notes", notes);
}

}  // namespace velrix
