// The registry helpers the device library exports for drivers; each does
// exactly what the framework helper of the same name without "Dev" does.
#pragma once

#include "kolmmfc/reghelpers.h"

inline int GetDevKeyInt(const platform::RegKey& key, std::string_view name, int def) {
  return GetKeyInt(key, name, def);
}
inline double GetDevKeyDouble(const platform::RegKey& key, std::string_view name, double def) {
  return GetKeyDouble(key, name, def);
}
inline bool WriteDevKeyInt(platform::RegKey& key, std::string_view name, int value) {
  return WriteKeyInt(key, name, value);
}
inline bool WriteDevKeyDouble(platform::RegKey& key, std::string_view name, double value) {
  return WriteKeyDouble(key, name, value);
}
inline platform::RegKey OpenDevKeySubKey(const platform::RegKey& parent, std::string_view name) {
  return OpenKeySubKey(parent, name);
}
inline platform::RegKey GetDevKeySubKey(const platform::RegKey& parent, std::string_view name) {
  return GetKeySubKey(parent, name);
}
inline platform::RegKey OpenDevSubKey(platform::RegKey parent, std::string_view name) {
  return OpenSubKey(std::move(parent), name);
}
inline platform::RegKey GetDevSubKey(platform::RegKey parent, std::string_view name) {
  return GetSubKey(std::move(parent), name);
}
