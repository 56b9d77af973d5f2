// The backup archive (".vbk"): each module's templates and calibrations in
// one file, in the layout the Windows version wrote:
//   int32 1 (version); int32 block count; per block the module identifier
//   as a CString, followed by the module's own data (no length around it).
// Blocks come in the order of the module list, one per record with a
// BackupModule hook.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "velrix/modules.h"

namespace velrix {

inline constexpr int32_t kBackupVersion = 1;

struct BackupResult {
  bool ok = false;
  int blocksDone = 0;   // blocks written, or handed to their module on restore
  std::string message;  // why it failed, for the user
};

// Writes the backup; the previous file at path stays whole until the new
// one is complete (written beside and renamed).
BackupResult BackupSystem(const std::filesystem::path& path, std::span<const ModuleStruct> modules);
// Reads a backup and hands each block to the module of the same identifier
// (compared exactly, case included). A file of another version, an
// identifier no loaded module has, and a damaged or truncated block stop the
// restore with a message; what modules stored from earlier blocks stays.
BackupResult RestoreSystem(const std::filesystem::path& path, std::span<const ModuleStruct> modules);

}  // namespace velrix
