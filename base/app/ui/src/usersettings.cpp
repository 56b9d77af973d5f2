/*
 * Moves an operator's settings between the record and an editable copy, and checks that copy
 * before it is stored. From fills the copy, ValidateUserSettings normalises and checks it while
 * asking the user through hooks, and ApplyTo writes it back. Validation works on the copy alone,
 * so a caller can drop a refused entry without touching the record.
 */
#include "velrix/pages/usersettings.h"

#include "kolmmfc/modutil.h"
#include "velrix/pages/userpagesresources.h"

namespace velrix::pages {

UserSettingsInput UserSettingsInput::From(const OperatorRecord& r) {
  UserSettingsInput in;
  in.name = r.name;
  in.folder = r.folder;
  in.sourceFolder = r.sourceFolder;
  in.useRegistry = r.useRegistry;
  in.acqTemplatesFolder = r.acqTemplatesFolder;
  in.calibrationsFolder = r.calibrationsFolder;
  in.multiLayerCalFolder = r.multiLayerCalFolder;
  in.enableDatabase = r.enableDatabase;
  in.database = r.database;
  in.preserveDisplayRanges = r.preserveDisplayRanges;
  in.elementDatabase = r.elementDatabase;
  return in;
}

// Mirrors From field by field. A setting added to one must be added to the other, or it is lost on
// the way; record fields not named here keep their values.
void UserSettingsInput::ApplyTo(OperatorRecord& r) const {
  r.name = name;
  r.folder = folder;
  r.sourceFolder = sourceFolder;
  r.database = database;
  r.enableDatabase = enableDatabase;
  r.preserveDisplayRanges = preserveDisplayRanges;
  r.elementDatabase = elementDatabase;
  r.useRegistry = useRegistry;
  r.acqTemplatesFolder = acqTemplatesFolder;
  r.calibrationsFolder = calibrationsFolder;
  r.multiLayerCalFolder = multiLayerCalFolder;
}

// EnsureFolder changes its argument in place, so it works on a copy and the caller's text stays as
// typed.
std::string ProposedDatabase(const std::string& folderText) {
  std::string folder = folderText;
  EnsureFolder(folder);
  return folder + kDefaultSpectrumDatabase;
}

namespace {

// The pointer refers into the settings being validated, so an entry is valid only as long as they
// are.
struct FolderCheck {
  std::string* text;
  int control;
  int question;
  int failure;
};

}  // namespace

// Returns 0 when the settings are accepted, otherwise the id of the control whose entry stopped
// the check. Folder and database texts may already be normalised in the input when a later check
// refuses. The error and ask hooks must be set; the others are tested before use.
int ValidateUserSettings(UserSettingsInput& in, const std::string& recordName, const UserValidationHooks& h) {
  auto exists = [&](const std::string& p) { return h.exists ? h.exists(p) : FileFolderExists(p); };
  auto create = [&](const std::string& p) { return h.createFolder ? h.createFolder(p) : EnsureFolderExists(p); };

  if (in.name.empty()) {
    h.error(kIdsNameRequired);
    return IDC_USER_NAME;
  }
  // An unchanged name skips both checks, so a user's own entry does not count as a duplicate.
  if (in.name != recordName) {
    if (h.nameTaken && h.nameTaken(in.name)) {
      h.error(kIdsNameExists);
      return IDC_USER_NAME;
    }
    // The name becomes a key name below "Users".
    if (!IsValidNewUserName(in.name)) {
      h.error(kIdsNameInvalid);
      return IDC_USER_NAME;
    }
  }

  for (std::string* f : {&in.folder, &in.sourceFolder, &in.acqTemplatesFolder, &in.calibrationsFolder,
                         &in.multiLayerCalFolder})
    EnsureFolder(*f);

  std::vector<FolderCheck> folders = {
      {&in.folder, IDC_USER_FOLDER, kIdsUserFolderMissing, kIdsCannotCreateUserFolder},
      {&in.sourceFolder, IDC_USER_SOURCEFOLDER, kIdsSourceFolderMissing, kIdsCannotCreateSourceFolder},
  };
  // With useRegistry set, these three folders are normalised above but neither checked nor
  // created.
  if (!in.useRegistry) {
    folders.push_back({&in.acqTemplatesFolder, IDC_USER_ACQFOLDER, kIdsAcqFolderMissing, kIdsCannotCreateAcqFolder});
    folders.push_back({&in.calibrationsFolder, IDC_USER_CALFOLDER, kIdsCalFolderMissing, kIdsCannotCreateCalFolder});
    folders.push_back(
        {&in.multiLayerCalFolder, IDC_USER_MALFOLDER, kIdsMalFolderMissing, kIdsCannotCreateMalFolder});
  }
  for (const FolderCheck& f : folders) {
    if (exists(*f.text)) continue;
    switch (h.ask(f.question, true)) {
      case Answer::Yes:
        if (!create(*f.text)) {
          h.error(f.failure);
          return f.control;
        }
        break;
      // No accepts the missing folder and goes on to the next; only Cancel or a failed creation
      // stops here.
      case Answer::No:
        break;
      case Answer::Cancel:
        return f.control;
    }
  }

  if (in.enableDatabase) {
    if (in.database.empty()) {
      h.error(kIdsDatabaseRequired);
      return IDC_USER_DATABASE;
    }
    EnsureExtension(in.database, kSpectrumDatabaseExtension);
    if (exists(in.database)) {
      // A database that cannot be verified is still accepted.
      if (h.verifyDatabase) h.verifyDatabase(in.database);
    } else {
      switch (h.ask(kIdsDatabaseMissing, true)) {
        case Answer::Yes:
          // Without a build hook, Yes is treated as a failed build.
          if (!h.buildDatabase || !h.buildDatabase(in.database)) {
            h.error(kIdsCannotBuildDatabase);
            return IDC_USER_DATABASE;
          }
          break;
        case Answer::No:
          break;
        case Answer::Cancel:
          return IDC_USER_DATABASE;
      }
    }
  }

  if (!exists(in.elementDatabase) && h.ask(kIdsElementDatabaseMissing, false) != Answer::Yes)
    return IDC_USER_ELEMENTDB;
  return 0;
}

}  // namespace velrix::pages
