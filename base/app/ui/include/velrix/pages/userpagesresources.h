// Strings of the user, options and colours pages, with their ids.
#pragma once

#include <string>

#include <wx/string.h>

#include "platform/resources.h"

namespace velrix::pages {

enum UserPageStrings : int {
  kIdsNotFound = 2347,           // "not found"
  kIdsSourceFolderMissing = 2305,
  kIdsSelectSourceFolder = 2322,
  kIdsAnonymous = 2334,
  kIdsColumnName = 2335,
  kIdsColumnFolder = 2336,
  kIdsNameRequired = 2337,
  kIdsNameExists = 2338,
  kIdsUserFolderMissing = 2339,
  kIdsCannotCreateUserFolder = 2340,
  kIdsDatabaseRequired = 2341,
  kIdsDatabaseMissing = 2342,
  kIdsSelectUserFolder = 2343,
  kIdsConfirmRemoveUser = 2344,
  kIdsCannotBuildDatabase = 2345,
  kIdsContinued = 2346,
  kIdsCannotCreateSourceFolder = 2363,
  kIdsElementDatabaseMissing = 2364,
  kIdsAcqFolderMissing = 2392,
  kIdsCalFolderMissing = 2393,
  kIdsMalFolderMissing = 2394,
  kIdsCannotCreateAcqFolder = 2395,
  kIdsCannotCreateCalFolder = 2396,
  kIdsCannotCreateMalFolder = 2397,
  kIdsSelectAcqFolder = 2398,
  kIdsSelectCalFolder = 2399,
  kIdsSelectMalFolder = 2400,
  kIdsSettingsTitle = 2301,
  kIdsDisplaySettingsTitle = 2306,
  kIdsPrintOptionsTitle = 2323,
  // A user name becomes the name of the user's settings key: names that
  // would reach another key are refused with this text.
  kIdsNameInvalid = 2481,
  // The modules page with no module record at all.
  kIdsNoneInstalled = 2482,
};

// The table ("velrix.userpages").
const platform::ResourceTable& UserPagesResources();
// A text of the table ("" for an unknown id).
wxString PageString(int id);

}  // namespace velrix::pages
