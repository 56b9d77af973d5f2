// What the User Settings dialog checks when it is closed with OK, apart
// from the window: the name, the folders (offering to create missing ones),
// the spectrum database (offering to build a missing one) and the database
// of the elements. The dialog hands its texts in and the user's answers
// come through the hooks, so that the order of the checks is tested
// without message boxes.
#pragma once

#include <functional>
#include <string>

#include "velrix/users.h"

namespace velrix::pages {

// Control ids of the User Settings dialog.
enum UserDlgIds : int {
  IDD_USERDLG = 2107,
  IDC_USER_NAME = 2613,
  IDC_USER_ACQFOLDER = 2614,
  IDC_USER_FOLDER = 2615,
  IDC_USER_CALFOLDER = 2616,
  IDC_USER_DATABASE = 2617,
  IDC_USER_ELEMENTDB = 2619,
  IDC_USER_SOURCEFOLDER = 2620,
  IDC_USER_MALFOLDER = 2621,
  IDC_BROWSE_FOLDER = 2664,
  IDC_BROWSE_CALFOLDER = 2665,
  IDC_BROWSE_SOURCEFOLDER = 2666,
  IDC_BROWSE_MALFOLDER = 2667,
  IDC_BROWSE_ACQFOLDER = 2668,
  IDC_ENABLE_DATABASE = 2700,
  IDC_PRESERVE_RANGES = 2701,
  IDC_DATABASE_GROUP = 2702,
  IDC_DATABASE_LABEL = 2703,
  IDC_ELEMENTDB_LABEL = 2704,
  IDC_USE_REGISTRY = 2734,
  IDC_OPERATIONAL_GROUP = 2735,
  IDC_ACQ_LABEL = 2736,
  IDC_CAL_LABEL = 2737,
  IDC_MAL_LABEL = 2738,
};

// The spectrum database file the dialog proposes in the user's folder, and
// the extension a typed name gets when it has none. Spectra are kept in an
// SQLite file here.
inline constexpr const char* kDefaultSpectrumDatabase = "Database.db";
inline constexpr const char* kSpectrumDatabaseExtension = ".db";

// The dialog's texts and check boxes.
struct UserSettingsInput {
  std::string name;
  std::string folder;
  std::string sourceFolder;
  bool useRegistry = true;
  std::string acqTemplatesFolder;
  std::string calibrationsFolder;
  std::string multiLayerCalFolder;
  bool enableDatabase = false;
  std::string database;
  bool preserveDisplayRanges = true;
  std::string elementDatabase;

  static UserSettingsInput From(const OperatorRecord& record);
  // Copies every field into the record (the quick-drift action is kept).
  void ApplyTo(OperatorRecord& record) const;
};

enum class Answer { Yes, No, Cancel };

struct UserValidationHooks {
  // A question of the table by string id: Yes/No/Cancel, or Yes/No only.
  std::function<Answer(int stringId, bool withCancel)> ask;
  // An error of the table by string id.
  std::function<void(int stringId)> error;
  // Whether another user of the list already has the name.
  std::function<bool(const std::string& name)> nameTaken;
  std::function<bool(const std::string& path)> buildDatabase;
  std::function<bool(const std::string& path)> verifyDatabase;
  // Whether a file or folder exists, and making a folder (default: the
  // framework's FileFolderExists and EnsureFolderExists).
  std::function<bool(const std::string& path)> exists;
  std::function<bool(const std::string& path)> createFolder;
};

// The folder text made absolute with one trailing separator, and
// "Database.db" appended: what checking Enable Database Access proposes.
std::string ProposedDatabase(const std::string& folderText);

// Runs the checks in order on in (whose folder and database texts are made
// absolute on the way, as the dialog then shows them). Answers 0 when all
// pass, else the id of the control the focus goes to. recordName is the
// name of the record being edited (empty for a new user).
int ValidateUserSettings(UserSettingsInput& in, const std::string& recordName, const UserValidationHooks& hooks);

}  // namespace velrix::pages
