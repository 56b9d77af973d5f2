#include "velrix/context.h"

#include <cstdio>

#include "atomdata/atomdata.h"
#include "kolmmfc/reghelpers.h"

namespace velrix {
namespace {

struct Context {
  std::string appKeyPath = "Software\\Halvex\\Velrix EDS";
  std::string productKey = "Velrix EDS";
  std::string userName = "anonymous";
  std::string elementDatabase;
};

Context& Ctx() {
  static Context context;
  return context;
}

}  // namespace

void SetAppKeyPath(const std::string& path) { Ctx().appKeyPath = path; }
const std::string& GetAppKeyPath() { return Ctx().appKeyPath; }
void SetAppProductKey(const std::string& name) { Ctx().productKey = name; }
const std::string& GetAppProductKey() { return Ctx().productKey; }
void SetCurrentUserName(const std::string& name) { Ctx().userName = name; }
const std::string& GetCurrentUserName() { return Ctx().userName; }
void SetElementDatabasePath(const std::string& path) { Ctx().elementDatabase = path; }
const std::string& GetElementDatabasePath() { return Ctx().elementDatabase; }

platform::RegKey GetAppKey() {
  return platform::RegKey::Create(platform::Hive::CurrentUser, Ctx().appKeyPath);
}

platform::RegKey GetUsersKey() { return GetSubKey(GetAppKey(), "Users"); }

platform::RegKey GetOperatorKey() {
  const std::string& name = Ctx().userName;
  // A name that would reach another key never names the profile key.
  if (name.find('\\') != std::string::npos) return {};
  return GetSubKey(GetUsersKey(), name.empty() ? "anonymous" : name);
}

bool EnsureUserElementDatabase() {
  atomdata::ElementDBase& db = atomdata::GetDBase();
  const std::string& path = Ctx().elementDatabase;
  if (!path.empty() && db.GetFileName() != path && db.Load(path)) {
    // A damaged table beside the database is left out and the engine falls
    // back on its approximation; the program's error output says which and why.
    if (const std::string warning = atomdata::GetDBaseSnapshot()->GetTableWarning(); !warning.empty())
      std::fprintf(stderr, "velrix: %s\n", warning.c_str());
  }
  return db.GetNumElements() > 0;
}

}  // namespace velrix
