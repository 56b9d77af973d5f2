/*
 * Stores, reads, lists and deletes named calibrations, either as subkeys of the operator's
 * registry key or as files in the operator's calibration folder. The operator record decides
 * which, and it is read again on each call, so no choice of storage is cached here. Writes and
 * removals tell one process-wide listener the affected name once the change has succeeded.
 * Renaming is built from a write followed by a removal.
 */
#include "assay/calstore.h"

#include "assay/assaystrings.h"
#include "assay/storenames.h"
#include "kolmmfc/modutil.h"
#include "kolmmfc/reghelpers.h"
#include "platform/archive.h"
#include "velrix/context.h"
#include "velrix/users.h"

namespace assay {

namespace {

constexpr const char* kMessageCaption = "Diagnostic Message";

velrix::OperatorRecord CurrentOperator() {
  velrix::OperatorRecord record;
  record.ReadINI(velrix::GetCurrentUserName());
  return record;
}

// Hands the reason to the caller, or shows it when the caller gave no
// place for it.
bool Fail(const std::string& message, std::string* error) {
  if (error)
    *error = message;
  else
    ShowMessage(MessageKind::Error, message, kMessageCaption);
  return false;
}

// As a function-local static, the listener is constructed on first use, so it can be set even
// while other files' statics are still being initialised.
CalStoreListener& Listener() {
  static CalStoreListener listener;
  return listener;
}

void Notify(const std::string& name) {
  if (Listener()) Listener()(name);
}

std::string CannotStore(const std::string& name, const std::string& why) {
  return "The calibration \"" + name + "\" cannot be stored: " + why;
}

}  // namespace

bool UseRegistryCals() { return CurrentOperator().useRegistry; }

// Lookups use this one and take a key that is not open as nothing stored; WriteCal and RemoveCal
// go through GetCalsKey.
platform::RegKey OpenCalsKey() { return OpenSubKey(velrix::GetOperatorKey(), kCalibrationsKeyName); }
platform::RegKey GetCalsKey() { return GetSubKey(velrix::GetOperatorKey(), kCalibrationsKeyName); }

std::filesystem::path GetCalFolder() { return std::filesystem::path(CurrentOperator().calibrationsFolder); }

bool WriteCal(const MaterialCal& cal, std::string* error) {
  // Read once, so that the name check and the branch below agree on the storage.
  const bool registry = UseRegistryCals();
  std::string reason;
  // Checked before anything is deleted or written, so a refused name leaves the store as it was.
  if (!IsValidStoreName(cal.name, !registry, &reason)) return Fail(CannotStore(cal.name, reason), error);
  if (registry) {
    platform::RegKey list = GetCalsKey();
    if (!list.IsOpen()) return Fail(CannotStore(cal.name, "the user's settings key cannot be opened."), error);
    // The key is written anew, so nothing of an earlier calibration of the
    // name (removed standards, say) is read back with this one.
    list.DeleteTree(cal.name);
    platform::RegKey key = GetKeySubKey(list, cal.name);
    if (!key.IsOpen()) return Fail(CannotStore(cal.name, "its settings key cannot be created."), error);
    cal.WriteRegistry(key);
    key.Close();
    std::string flushError;
    // A failed flush counts as a failed write, and the listener is not told.
    if (!platform::Registry::Flush(&flushError)) return Fail(CannotStore(cal.name, flushError), error);
    Notify(cal.name);
    return true;
  }
  std::vector<uint8_t> bytes;
  try {
    // Serialize also does the loading in ReadCal and cal is const here, so it works on a copy. The
    // bytes are complete in memory before the folder is touched; an exception leaves an existing
    // file alone.
    MaterialCal copy(cal);
    platform::Archive ar;
    copy.Serialize(ar);
    bytes = ar.TakeBuffer();
  } catch (const std::exception& e) {
    return Fail(CannotStore(cal.name, e.what()), error);
  }
  std::string writeError;
  if (!WriteStoreFile(GetCalFolder(), cal.name, kCalFileExtension, bytes, &writeError))
    return Fail(CannotStore(cal.name, writeError), error);
  Notify(cal.name);
  return true;
}

// Replaces cal only on success. A missing name or entry gives false with error untouched; only a
// file that fails to load gives a reason, shown in a message when error is null.
bool ReadCal(const char* name, MaterialCal& cal, std::string* error) {
  if (name == nullptr || *name == '\0') return false;
  const bool registry = UseRegistryCals();
  if (!IsValidStoreName(name, !registry)) return false;
  if (registry) {
    platform::RegKey key = OpenSubKey(OpenCalsKey(), name);
    if (!key.IsOpen()) return false;
    MaterialCal read;
    read.name = name;
    read.ReadRegistry(key);
    // The stored key keeps the case it was written with.
    read.name = name;
    cal = std::move(read);
    return true;
  }
  const auto path = FindStoreFile(GetCalFolder(), name, kCalFileExtension);
  if (!path) return false;
  try {
    platform::Archive ar = platform::Archive::OpenFile(*path, platform::Archive::load);
    MaterialCal read;
    read.Serialize(ar);
    cal = std::move(read);
    return true;
  } catch (const std::exception& e) {
    return Fail("The calibration file " + path->string() + " cannot be read: " + e.what(), error);
  }
}

// Appends to names without clearing it. False means the registry key did not open; the folder
// branch returns true even with no files.
bool GetCalList(std::vector<std::string>& names) {
  if (UseRegistryCals()) {
    platform::RegKey key = OpenCalsKey();
    if (!key.IsOpen()) return false;
    for (std::string& sub : key.EnumSubKeys()) names.push_back(std::move(sub));
    return true;
  }
  for (std::string& file : ListStoreFiles(GetCalFolder(), kCalFileExtension)) names.push_back(std::move(file));
  return true;
}

void GetUniqueCalName(const std::vector<std::string>& list, std::string& name) {
  if (name.empty()) name = LoadAssayString(kIdsCalibration);
  const std::string base = name;
  // The number is added to the base, not to the last attempt: with "Cal" and "Cal1" taken, "Cal"
  // becomes "Cal2".
  for (unsigned long counter = 1; FindStoreName(list, name) >= 0; ++counter) name = base + std::to_string(counter);
}

bool CalNameUsed(const char* name) {
  if (name == nullptr) return false;
  std::vector<std::string> names;
  // The result can be ignored: on failure names stays empty and the name counts as unused.
  GetCalList(names);
  return FindStoreName(names, name) >= 0;
}

bool RemoveCal(const std::string& name) {
  const bool registry = UseRegistryCals();
  if (!IsValidStoreName(name, !registry)) return false;
  if (registry) {
    platform::RegKey key = GetCalsKey();
    if (!key.IsOpen() || !DeleteKey(key, name)) return false;
    key.Close();
    if (!platform::Registry::Flush()) return false;
    Notify(name);
    return true;
  }
  if (!RemoveStoreFile(GetCalFolder(), name, kCalFileExtension)) return false;
  Notify(name);
  return true;
}

void SetCalStoreListener(CalStoreListener listener) { Listener() = std::move(listener); }

// The new entry is written before the old one is removed, so a failed write keeps the old entry
// and cal's name. Renaming "A" to "B" notifies for "B", then for "A". An empty newName stores
// under the current name.
bool CommitCal(MaterialCal& cal, const std::string& newName, std::string* error) {
  const std::string oldName = cal.name;
  MaterialCal renamed(cal);
  if (!newName.empty()) renamed.name = newName;
  if (!WriteCal(renamed, error)) return false;
  // A change of case only is the same stored calibration, already replaced.
  if (!SameStoreName(oldName, renamed.name) && !oldName.empty()) RemoveCal(oldName);
  cal.name = renamed.name;
  return true;
}

bool AnyCalStored() {
  std::vector<std::string> names;
  GetCalList(names);
  return !names.empty();
}

}  // namespace assay
