/*
 * Saves module data to one archive and feeds it back, with each module's own hook doing both the
 * writing and the reading. Saving takes the block count and the blocks from the same filtered
 * list; restoring checks version and count before any module sees data. Archive errors and
 * standard exceptions become text in the result instead of leaving the function.
 */
#include "velrix/backup.h"

#include <cstring>
#include <optional>

#include "platform/archive.h"

namespace velrix {

namespace {

bool HasBackupHook(const ModuleStruct& m) { return m.hooks.BackupModule != nullptr; }

// The four causes named here mean that the content did not parse, so the user is told the format
// is wrong; other causes show just the archive's own text.
std::string ArchiveMessage(const std::filesystem::path& path, const platform::ArchiveError& e) {
  using C = platform::ArchiveError::Cause;
  switch (e.cause()) {
    case C::endOfFile:
    case C::badIndex:
    case C::badClass:
    case C::badSchema:
      return "Unexpected file format: " + path.string() + " (" + e.what() + ")";
    default:
      return path.string() + ": " + e.what();
  }
}

}  // namespace

BackupResult BackupSystem(const std::filesystem::path& path, std::span<const ModuleStruct> modules) {
  BackupResult result;
  // A storing file archive left open would write itself when destroyed, so
  // a failure drops it explicitly: the previous file must stay as it was.
  std::optional<platform::Archive> file;
  try {
    file.emplace(platform::Archive::OpenFile(path, platform::Archive::store));
    platform::Archive& ar = *file;
    // The count precedes the blocks in the file, so it needs a pass of its own. Both loops must
    // use the same filter, or the reader would expect too many or too few blocks.
    int32_t count = 0;
    for (const auto& m : modules)
      if (HasBackupHook(m)) ++count;
    ar << kBackupVersion << count;
    for (const auto& m : modules) {
      if (!HasBackupHook(m)) continue;
      ar << std::string(m.moduleId);
      m.hooks.BackupModule(ar);
      ++result.blocksDone;
    }
    // Success is recorded after Close returns, so an error thrown while the file is being finished
    // still takes the failure path.
    ar.Close();
    result.ok = true;
  } catch (const platform::ArchiveError& e) {
    result.message = "Failed to save backup " + ArchiveMessage(path, e);
  } catch (const std::exception& e) {
    result.message = "Failed to save backup " + path.string() + ": " + e.what();
  }
  // file is empty when opening itself threw, and then there is nothing to abort.
  if (!result.ok && file) file->Abort();
  return result;
}

BackupResult RestoreSystem(const std::filesystem::path& path, std::span<const ModuleStruct> modules) {
  BackupResult result;
  try {
    platform::Archive ar = platform::Archive::OpenFile(path, platform::Archive::load);
    int32_t version = 0;
    ar >> version;
    if (version != kBackupVersion) {
      result.message = path.string() + " is a backup of version " + std::to_string(version) +
                       ", which this version cannot read; nothing was restored.";
      return result;
    }
    int32_t count = 0;
    // A damaged count is caught before the loop: with 12 bytes left, a count of 1000 is refused.
    ar >> count;
    // Every block holds at least its identifier's length byte.
    if (count < 0 || static_cast<size_t>(count) > ar.Remaining()) {
      result.message = "Unexpected file format: " + path.string() + " (bad block count)";
      return result;
    }
    for (int32_t i = 0; i < count; ++i) {
      std::string id;
      ar >> id;
      const ModuleStruct* owner = nullptr;
      for (const auto& m : modules)
        if (HasBackupHook(m) && id == m.moduleId) {
          owner = &m;
          break;
        }
      // With no length stored, an unknown block cannot be skipped to reach the next one, so the
      // restore has to end here.
      if (owner == nullptr) {
        result.message = "The backup " + path.string() + " holds data of a module that is not installed (" +
                         id + "); " + std::to_string(result.blocksDone) + " of " + std::to_string(count) +
                         " blocks were restored, the rest was not read.";
        return result;
      }
      // The archive was opened for loading, so the same hook now reads. It must consume exactly
      // what it wrote, because the next identifier is read from where it stops.
      owner->hooks.BackupModule(ar);
      ++result.blocksDone;
    }
    result.ok = true;
  } catch (const platform::ArchiveError& e) {
    result.message = "Failed to restore backup " + ArchiveMessage(path, e);
  } catch (const std::exception& e) {
    result.message = "Failed to restore backup " + path.string() + ": " + e.what();
  }
  return result;
}

}  // namespace velrix
