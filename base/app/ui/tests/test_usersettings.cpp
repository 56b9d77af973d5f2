// The checks of the User Settings dialog in their order: name, folders
// (offering to create them), spectrum database and database of the
// elements, with the user's answers given per question.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "velrix/pages/userpagesresources.h"
#include "velrix/pages/usersettings.h"

using namespace velrix;
using namespace velrix::pages;

namespace {

// One row of the table: edit spoils a complete input, answers plays the user, and the last three
// fields say what must come out. An error and a cancelled question can name the same control; only
// errors tells them apart.
struct Case {
  const char* what;
  std::function<void(UserSettingsInput&)> edit;
  std::map<int, Answer> answers;  // unlisted questions answer No
  // Matters only in rows that answer Yes to building a missing database.
  bool buildSucceeds;
  int control;                     // expected failing control, 0 for success
  std::vector<int> errors;         // string ids shown as errors
  std::vector<int> asked;          // string ids asked, in order
};

// Every folder and file exists except what a case removes.
UserSettingsInput Complete() {
  UserSettingsInput in;
  in.name = "Lab";
  in.folder = "/lab/";
  in.sourceFolder = "/lab/src/";
  in.acqTemplatesFolder = "/lab/acq/";
  in.calibrationsFolder = "/lab/cal/";
  in.multiLayerCalFolder = "/lab/mal/";
  // Off, so the acquisition, calibration and multi-layer folders are examined too. The spectrum
  // database stays at its default, not enabled, and rows that need it switch it on.
  in.useRegistry = false;
  in.database = "/lab/Database.db";
  in.elementDatabase = "/prog/atomdatav6.edb";
  return in;
}

// Folders are listed with their trailing separator because the paths are looked up as exact
// strings, after validation has put them into that form.
const std::set<std::string> kExisting = {"/lab/", "/lab/src/", "/lab/acq/", "/lab/cal/", "/lab/mal/",
                                         "/lab/Database.db", "/prog/atomdatav6.edb"};

}  // namespace

TEST(UserSettingsValidation, ChecksInOrder) {
  // Most rows spoil a single field, so the expected control points at one check. For a missing
  // folder No goes on, Yes tries to create it, and Cancel stops at its control without an error.
  // For the database of the elements No stops as well.
  const Case cases[] = {
      {"all present", [](UserSettingsInput&) {}, {}, true, 0, {}, {}},
      {"empty name", [](UserSettingsInput& in) { in.name.clear(); }, {}, true, IDC_USER_NAME, {kIdsNameRequired}, {}},
      {"name of another user", [](UserSettingsInput& in) { in.name = "Other"; }, {}, true, IDC_USER_NAME,
       {kIdsNameExists}, {}},
      {"name that reaches another key", [](UserSettingsInput& in) { in.name = "a\\b"; }, {}, true, IDC_USER_NAME,
       {kIdsNameInvalid}, {}},
      {"new user called anonymous", [](UserSettingsInput& in) { in.name = "Anonymous"; }, {}, true, IDC_USER_NAME,
       {kIdsNameInvalid}, {}},
      {"folder missing, creation fails", [](UserSettingsInput& in) { in.folder = "/gone/"; },
       {{kIdsUserFolderMissing, Answer::Yes}}, true, IDC_USER_FOLDER, {kIdsCannotCreateUserFolder},
       {kIdsUserFolderMissing}},
      {"folder missing, cancel", [](UserSettingsInput& in) { in.folder = "/gone/"; },
       {{kIdsUserFolderMissing, Answer::Cancel}}, true, IDC_USER_FOLDER, {}, {kIdsUserFolderMissing}},
      {"folder missing, no goes on", [](UserSettingsInput& in) { in.folder = "/gone/"; }, {}, true, 0, {},
       {kIdsUserFolderMissing}},
      {"source folder missing, creation fails", [](UserSettingsInput& in) { in.sourceFolder = "/gone/"; },
       {{kIdsSourceFolderMissing, Answer::Yes}}, true, IDC_USER_SOURCEFOLDER, {kIdsCannotCreateSourceFolder},
       {kIdsSourceFolderMissing}},
      {"registry in use: operational folders not examined",
       [](UserSettingsInput& in) {
         // The next row has the same missing folders with the registry off and gets three
         // questions; here there must be none.
         in.useRegistry = true;
         in.acqTemplatesFolder = in.calibrationsFolder = in.multiLayerCalFolder = "/gone/";
       },
       {}, true, 0, {}, {}},
      {"operational folders missing, asked in order",
       [](UserSettingsInput& in) { in.acqTemplatesFolder = in.calibrationsFolder = in.multiLayerCalFolder = "/gone/"; },
       {}, true, 0, {}, {kIdsAcqFolderMissing, kIdsCalFolderMissing, kIdsMalFolderMissing}},
      {"calibration folder cannot be made", [](UserSettingsInput& in) { in.calibrationsFolder = "/gone/"; },
       {{kIdsCalFolderMissing, Answer::Yes}}, true, IDC_USER_CALFOLDER, {kIdsCannotCreateCalFolder},
       {kIdsCalFolderMissing}},
      {"multi-layer folder cancel", [](UserSettingsInput& in) { in.multiLayerCalFolder = "/gone/"; },
       {{kIdsMalFolderMissing, Answer::Cancel}}, true, IDC_USER_MALFOLDER, {}, {kIdsMalFolderMissing}},
      {"database enabled without a name",
       [](UserSettingsInput& in) {
         // An empty name is an error only while the database is enabled; a later row clears it
         // with the database off and passes.
         in.enableDatabase = true;
         in.database.clear();
       },
       {}, true, IDC_USER_DATABASE, {kIdsDatabaseRequired}, {}},
      {"database missing, build fails",
       [](UserSettingsInput& in) {
         in.enableDatabase = true;
         // Becomes "/lab/new.db", which is not in kExisting, so the question comes up. Yes then
         // calls the build hook, which fails in this row.
         in.database = "/lab/new";
       },
       {{kIdsDatabaseMissing, Answer::Yes}}, false, IDC_USER_DATABASE, {kIdsCannotBuildDatabase},
       {kIdsDatabaseMissing}},
      {"database missing, cancel",
       [](UserSettingsInput& in) {
         in.enableDatabase = true;
         in.database = "/lab/new";
       },
       {{kIdsDatabaseMissing, Answer::Cancel}}, true, IDC_USER_DATABASE, {}, {kIdsDatabaseMissing}},
      {"database not enabled: not examined", [](UserSettingsInput& in) { in.database.clear(); }, {}, true, 0, {}, {}},
      {"elements database missing, continue anyway",
       [](UserSettingsInput& in) { in.elementDatabase = "/gone.edb"; }, {{kIdsElementDatabaseMissing, Answer::Yes}},
       true, 0, {}, {kIdsElementDatabaseMissing}},
      {"elements database missing, refused", [](UserSettingsInput& in) { in.elementDatabase = "/gone.edb"; }, {},
       true, IDC_USER_ELEMENTDB, {}, {kIdsElementDatabaseMissing}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each row, since both edit and the validation change the input.
    UserSettingsInput in = Complete();
    c.edit(in);
    std::vector<int> errors, asked;
    UserValidationHooks hooks;
    hooks.ask = [&](int id, bool) {
      // Recorded before answering, so asked holds the order of the questions and not just which
      // ones came up.
      asked.push_back(id);
      auto it = c.answers.find(id);
      return it == c.answers.end() ? Answer::No : it->second;
    };
    hooks.error = [&](int id) { errors.push_back(id); };
    // "Lab" is reported as taken on purpose: it is also passed as the user's present name, so rows
    // that keep it show that one's own name is accepted.
    hooks.nameTaken = [](const std::string& n) { return n == "Other" || n == "Lab"; };
    hooks.exists = [](const std::string& p) { return kExisting.count(p) > 0; };
    // Creation fails in every row, so answering Yes to a missing folder leads to its "cannot
    // create" error.
    hooks.createFolder = [](const std::string&) { return false; };
    hooks.buildDatabase = [&](const std::string&) { return c.buildSucceeds; };
    EXPECT_EQ(ValidateUserSettings(in, "Lab", hooks), c.control);
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(asked, c.asked);
  }
}

TEST(UserSettingsValidation, DatabaseNameGetsExtensionAndIsBuiltThere) {
  UserSettingsInput in = Complete();
  in.enableDatabase = true;
  // Neither this path nor the one with the extension is in kExisting, so the database counts as
  // missing and the Yes below leads to a build.
  in.database = "/lab/spectra";
  std::string built;
  UserValidationHooks hooks;
  hooks.ask = [](int, bool) { return Answer::Yes; };
  hooks.error = [](int id) { ADD_FAILURE() << "error " << id; };
  hooks.exists = [](const std::string& p) { return kExisting.count(p) > 0; };
  hooks.buildDatabase = [&](const std::string& p) {
    built = p;
    return true;
  };
  // nameTaken and createFolder are left empty. Calling an empty std::function throws, so the
  // validation has to manage without them.
  EXPECT_EQ(ValidateUserSettings(in, "", hooks), 0);
  EXPECT_EQ(in.database, "/lab/spectra.db");
  // The build must get the completed path; with the raw one the file would be created under a name
  // the settings do not hold.
  EXPECT_EQ(built, "/lab/spectra.db");
}

TEST(UserSettingsValidation, ExistingDatabaseIsVerifiedButNeverStopsTheDialog) {
  UserSettingsInput in = Complete();
  in.enableDatabase = true;
  int verified = 0;
  UserValidationHooks hooks;
  // The database exists, so any question is a failure. Cancel is returned only because the hook
  // needs a value.
  hooks.ask = [](int id, bool) {
    ADD_FAILURE() << "asked " << id;
    return Answer::Cancel;
  };
  hooks.error = [](int id) { ADD_FAILURE() << "error " << id; };
  hooks.exists = [](const std::string& p) { return kExisting.count(p) > 0; };
  // Counts the call, then reports the database as bad; the result must still be 0.
  hooks.verifyDatabase = [&](const std::string&) { return ++verified, false; };
  EXPECT_EQ(ValidateUserSettings(in, "Lab", hooks), 0);
  EXPECT_EQ(verified, 1);
}

TEST(UserSettingsValidation, FoldersAreMadeAbsoluteWithTrailingSeparator) {
  UserSettingsInput in = Complete();
  in.folder = "/lab";
  // The doubled separator at the end shrinks to one, while "/lab" above gains the one it lacks.
  in.sourceFolder = "/lab/src//";
  UserValidationHooks hooks;
  hooks.ask = [](int, bool) { return Answer::No; };
  hooks.error = [](int) {};
  // Everything exists, so no question can interfere and only the rewriting of the paths is tested.
  hooks.exists = [](const std::string&) { return true; };
  EXPECT_EQ(ValidateUserSettings(in, "Lab", hooks), 0);
  EXPECT_EQ(in.folder, "/lab/");
  EXPECT_EQ(in.sourceFolder, "/lab/src/");
  // The proposal adds the missing separator itself, so it also works on a folder that has not been
  // through the validation.
  EXPECT_EQ(ProposedDatabase("/lab"), "/lab/Database.db");
}
