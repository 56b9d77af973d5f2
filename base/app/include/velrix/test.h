// The conditions of a measurement: temperature, pressure, sample position,
// atmosphere (rich text), serial number, creation date and user-defined
// parameters.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/registry.h"

namespace velrix {

class UserParamStruct {
public:
  std::string name;
  std::string value;
  int32_t type = 0;  // 0..2; the system creates type 0 only

  bool operator!=(const UserParamStruct& o) const {
    return name != o.name || value != o.value || type != o.type;
  }
  bool operator==(const UserParamStruct& o) const { return !(*this != o); }

  // "Parameter", "Value", "Type" in the given subkey of key.
  void ReadINI(const platform::RegKey& key, const std::string& subkey);
  void WriteINI(platform::RegKey& key, const std::string& subkey) const;
  void Serialize(platform::Archive& ar);  // version 2; reads 1 and 2
};

class TestStruct {
public:
  TestStruct() { Default(); }

  std::string serialNumber;
  // Seconds since 1970 UTC; stored as unsigned 32 bits (valid to 2106).
  std::time_t creationDate = 0;
  double temperature = 25.0;  // degrees C
  double pressure = 100.0;    // Pa
  std::string atmosphere;     // RTF
  int32_t samplePosition = 0;
  std::vector<UserParamStruct> userParams;

  void Default();
  bool operator!=(const TestStruct& o) const;
  bool operator==(const TestStruct& o) const { return !(*this != o); }
  // Exact comparison: names differing in case are different names.
  bool HasUserParam(const std::string& name) const;

  void ReadINI(const platform::RegKey& key);   // subkey "Test"
  void WriteINI(platform::RegKey& key) const;
  void Serialize(platform::Archive& ar);       // version 2; reads 1 and 2
};

// Whether a parameter name may be entered in a working list: not empty, and
// not held by another entry than the one being edited (editedIndex, or -1
// for a new parameter).
bool IsUserParamNameFree(const std::vector<UserParamStruct>& list, const std::string& name,
                         int editedIndex);

}  // namespace velrix
