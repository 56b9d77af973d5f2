// Where the base module's records find the application's registry keys and
// the current user's files. The application object sets these at start-up
// and when the current user changes; model code and tests read them here so
// that the records need no window and no application object.
#pragma once

#include <string>

#include "platform/registry.h"

namespace velrix {

// The application key path below HKEY_CURRENT_USER, "Software\Halvex\<app>".
void SetAppKeyPath(const std::string& path);
const std::string& GetAppKeyPath();
// The product key name below the maker's key ("Velrix EDS"), used by
// GetVelrixVersion.
void SetAppProductKey(const std::string& name);
const std::string& GetAppProductKey();

// The current user's name (empty or "anonymous" for the anonymous user) and
// the file of the database of the elements the user works with (empty: use
// the database already loaded).
void SetCurrentUserName(const std::string& name);
const std::string& GetCurrentUserName();
void SetElementDatabasePath(const std::string& path);
const std::string& GetElementDatabasePath();

// The application key, created when missing; closed on failure.
platform::RegKey GetAppKey();
// "Users" below the application key, created when missing.
platform::RegKey GetUsersKey();
// The current user's key below "Users", created when missing: every
// per-user record reads and writes below it.
platform::RegKey GetOperatorKey();

// Loads the current user's database of the elements when a path is set and
// differs from the loaded one; the database already loaded stays on failure.
// Answers whether a database is loaded afterwards.
bool EnsureUserElementDatabase();

}  // namespace velrix
