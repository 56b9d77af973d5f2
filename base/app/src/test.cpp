/*
 * Records the conditions of a test, such as atmosphere, temperature, pressure and date, plus a
 * list of user-defined parameters. The test record owns the parameters and drives their loading
 * and saving: in the registry each one gets a numbered subkey, and in an archive each follows the
 * count with a version number of its own. Both forms limit the parameter count before the list is
 * resized.
 */
#include "velrix/test.h"

#include <algorithm>

#include "kolmmfc/reghelpers.h"
#include "platform/numbers.h"
#include "recordutil.h"

namespace velrix {

namespace {
// A type out of range becomes 0, not the nearest limit: 3 gives 0, not 2.
int32_t ClampType(int32_t t) { return (t < 0 || t > 2) ? 0 : t; }
// The subkey is named by position, not by the parameter's name, so names may hold characters that
// a key name cannot.
std::string ParamKey(size_t i) { return platform::FormatPrintf("Parameter %d", static_cast<int>(i)); }
}  // namespace

void UserParamStruct::ReadINI(const platform::RegKey& key, const std::string& subkey) {
  platform::RegKey sub = OpenKeySubKey(key, subkey);
  if (!sub.IsOpen()) return;
  name = GetKeyString(sub, "Parameter", name);
  value = GetKeyString(sub, "Value", value);
  // The fallback here is 0 rather than the current type, so an entry without a type resets it.
  type = ClampType(GetKeyInt(sub, "Type", 0));
}

void UserParamStruct::WriteINI(platform::RegKey& key, const std::string& subkey) const {
  platform::RegKey sub = GetKeySubKey(key, subkey);
  if (!sub.IsOpen()) return;
  WriteKeyString(sub, "Parameter", name);
  WriteKeyString(sub, "Value", value);
  WriteKeyInt(sub, "Type", type);
}

void UserParamStruct::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{2} << name << value << type;
    return;
  }
  int32_t version = 0;
  ar >> version;
  if (version != 1 && version != 2) platform::Archive::ThrowBadIndex("UserParamSerialize");
  ar >> name >> value;
  // Version 1 stores no type, so 0 stands unless version 2 supplies one.
  type = 0;
  if (version == 2) {
    int32_t t = 0;
    ar >> t;
    type = ClampType(t);
  }
}

void TestStruct::Default() {
  serialNumber.clear();
  atmosphere.clear();
  // The date is the moment of the call, so two records defaulted at different times can compare as
  // different.
  creationDate = std::time(nullptr);
  temperature = 25.0;
  pressure = 100.0;
  samplePosition = 0;
  userParams.clear();
}

// The parameters are compared as a list, so the same ones in another order count as a change.
bool TestStruct::operator!=(const TestStruct& o) const {
  return serialNumber != o.serialNumber || creationDate != o.creationDate ||
         samplePosition != o.samplePosition || temperature != o.temperature ||
         pressure != o.pressure || atmosphere != o.atmosphere || userParams != o.userParams;
}

bool TestStruct::HasUserParam(const std::string& paramName) const {
  return std::any_of(userParams.begin(), userParams.end(),
                     [&](const UserParamStruct& p) { return p.name == paramName; });
}

// Tells whether a name can be given to the entry at editedIndex, which is left out so that it may
// keep its own name. A negative index such as -1 excludes nothing and suits a new entry. Names are
// compared exactly, with regard to case.
bool IsUserParamNameFree(const std::vector<UserParamStruct>& list, const std::string& name,
                         int editedIndex) {
  if (name.empty()) return false;
  for (size_t i = 0; i < list.size(); ++i)
    if (static_cast<int>(i) != editedIndex && list[i].name == name) return false;
  return true;
}

// The serial number is not part of the registry form, and reading leaves it alone.
void TestStruct::ReadINI(const platform::RegKey& key) {
  platform::RegKey sub = OpenKeySubKey(key, "Test");
  if (!sub.IsOpen()) return;
  atmosphere = GetKeyString(sub, "Atmosphere", atmosphere);
  samplePosition = GetKeyInt(sub, "Sample Position", samplePosition);
  temperature = GetKeyDouble(sub, "Temperature", temperature);
  pressure = GetKeyDouble(sub, "Pressure", pressure);
  if (auto date = sub.GetDWord("Creation Date")) creationDate = static_cast<std::time_t>(*date);
  // A count beyond the subkeys present is limited to what the key can hold.
  const int n = std::clamp(GetKeyInt(sub, "Number of User Params", 0), 0, 65535);
  // Entries that survive the resize keep their old contents until read, and one whose subkey is
  // absent keeps them afterwards. A missing count gives 0 and empties the list.
  userParams.resize(static_cast<size_t>(n));
  for (size_t i = 0; i < userParams.size(); ++i) userParams[i].ReadINI(sub, ParamKey(i));
}

void TestStruct::WriteINI(platform::RegKey& key) const {
  platform::RegKey sub = GetKeySubKey(key, "Test");
  if (!sub.IsOpen()) return;
  // This has to be read before the new count replaces it. With 5 parameters before and 3 now, the
  // subkeys "Parameter 3" and "Parameter 4" are deleted at the end.
  const int previous = GetKeyInt(sub, "Number of User Params", 0);
  WriteKeyString(sub, "Atmosphere", atmosphere);
  WriteKeyInt(sub, "Sample Position", samplePosition);
  WriteKeyDouble(sub, "Temperature", temperature);
  WriteKeyDouble(sub, "Pressure", pressure);
  // The registry value has 32 bits, so only the low 32 bits of the time are kept.
  sub.SetDWord("Creation Date", static_cast<uint32_t>(creationDate));
  const int n = static_cast<int>(userParams.size());
  WriteKeyInt(sub, "Number of User Params", n);
  for (int i = 0; i < n; ++i) userParams[i].WriteINI(sub, ParamKey(i));
  for (int i = n; i < previous; ++i) DeleteKey(sub, ParamKey(i));
}

void TestStruct::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{2} << serialNumber;
    ar.WriteTime(creationDate);
    ar << samplePosition << temperature << pressure << atmosphere
       << static_cast<int32_t>(userParams.size());
    for (UserParamStruct& p : userParams) p.Serialize(ar);
    return;
  }
  int32_t version = 0;
  ar >> version;
  if (version != 1 && version != 2) platform::Archive::ThrowBadIndex("TestStructSerialize");
  ar >> serialNumber;
  // Version 1 has one more string after the serial number. It is read and dropped so that the date
  // is read from the right place.
  if (version == 1) {
    std::string discarded;
    ar >> discarded;
  }
  creationDate = ar.ReadTime();
  ar >> samplePosition >> temperature >> pressure >> atmosphere;
  // Version 1 ends at the atmosphere; the parameter list exists only from version 2 on.
  if (version == 2) {
    // Each parameter takes at least its version and two empty strings.
    userParams.resize(detail::ReadInt32Count(ar, 6));
    for (UserParamStruct& p : userParams) p.Serialize(ar);
  }
}

}  // namespace velrix
