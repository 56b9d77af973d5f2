/*
 * Keeps the texts of the user pages in one table keyed by string id and hands them out as
 * wxString. PageString asks UserPagesResources for the table, which MakeTable fills on the first
 * request, and then converts the text it finds from UTF-8. An id without a row yields an empty
 * string, not an error.
 */
#include "velrix/pages/userpagesresources.h"

namespace velrix::pages {

namespace {

// A new string id needs its row here as well as its constant. Without the row nothing fails at
// build time; the message or label just comes up blank through PageString.
platform::ResourceTable MakeTable() {
  return platform::ResourceTable(
      "velrix.userpages",
      {
          {kIdsSettingsTitle, "Velrix Settings"},
          {kIdsSourceFolderMissing, "The specified source folder does not exists. Do you wish to create it now?"},
          {kIdsDisplaySettingsTitle, "Display Settings"},
          {kIdsSelectSourceFolder, "Select Folder for Source Spectra"},
          {kIdsPrintOptionsTitle, "Print Options"},
          {kIdsAnonymous, "anonymous"},
          {kIdsColumnName, "Name"},
          {kIdsColumnFolder, "Folder"},
          {kIdsNameRequired, "A user name must be specified"},
          {kIdsNameExists, "This user name already exists"},
          {kIdsUserFolderMissing, "The specified user folder does not exists. Do you wish to create it now?"},
          {kIdsCannotCreateUserFolder, "Unable to create user folder."},
          {kIdsDatabaseRequired, "A database file name for spectra must be specified."},
          {kIdsDatabaseMissing, "The specified spectra database does not exist. Do you wish to create it now?"},
          {kIdsSelectUserFolder, "Select Default Folder for Spectra"},
          {kIdsConfirmRemoveUser, "Are you sure you want to remove the currently selected user?"},
          {kIdsCannotBuildDatabase, "Unable to build spectra database."},
          {kIdsContinued, ", continued..."},
          {kIdsNotFound, "not found"},
          {kIdsCannotCreateSourceFolder, "Unable to create source folder."},
          {kIdsElementDatabaseMissing,
           "The specified database of the elements does not exist. Few features of Velrix will work correctly "
           "without the database of the elements.\nDo you wish to continue anyway?"},
          {kIdsAcqFolderMissing,
           "The specified acquisition template folder does not exist. Do you wish to create it now?"},
          {kIdsCalFolderMissing, "The specified calibration folder does not exist. Do you wish to create it now?"},
          {kIdsMalFolderMissing,
           "The specified multi-layer calibration folder does not exist. Do you wish to create it now?"},
          {kIdsCannotCreateAcqFolder, "Unable to create acquisition template folder."},
          {kIdsCannotCreateCalFolder, "Unable to create calibration folder."},
          {kIdsCannotCreateMalFolder, "Unable to create multi-layer calibration folder."},
          {kIdsSelectAcqFolder, "Acquisition Template Folder"},
          {kIdsSelectCalFolder, "Calibration Folder"},
          {kIdsSelectMalFolder, "Multi-layer Calibration Folder"},
          {kIdsNameInvalid,
           "A user name may not contain \\ or /, nor control characters, and may not be longer than 254 "
           "characters."},
          {kIdsNoneInstalled, "None Installed"},
      });
}

}  // namespace

// The function-local static is built once, on the first call, and that initialisation is
// thread-safe in C++. Later calls return the same object, so callers may keep the reference while
// the program runs.
const platform::ResourceTable& UserPagesResources() {
  static const platform::ResourceTable table = MakeTable();
  return table;
}

// FindString reports an unknown id as a null pointer, which must be tested before the text is
// dereferenced. The caller cannot tell an unknown id from a row whose text is empty.
wxString PageString(int id) {
  const std::string* text = UserPagesResources().FindString(id);
  return text ? wxString::FromUTF8(*text) : wxString();
}

}  // namespace velrix::pages
