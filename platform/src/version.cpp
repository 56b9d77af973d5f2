/*
 * Parses a version record of the form "name|version|major|minor|patch" and applies this to the
 * platform library's own record. A record that does not fit yields a default VersionRecord, never
 * a partly filled one.
 */
#include "platform/version.h"

#include <string_view>
#include <vector>

extern "C" const char* velrix_version_platform();

namespace platform {
namespace {
// Digits only, without sign or spaces. Nine digits at most keep the value at 999999999 or less,
// which fits a 32-bit int.
bool ToInt(std::string_view s, int& out) {
  if (s.empty() || s.size() > 9) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}
}  // namespace

VersionRecord ParseVersionRecord(const char* record) {
  VersionRecord r;
  if (!record) return r;
  std::vector<std::string_view> parts;
  std::string_view s(record);
  size_t start = 0;
  for (;;) {
    size_t bar = s.find('|', start);
    parts.push_back(s.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  // Empty fields count as parts, so the version text may be empty but the name may not.
  if (parts.size() != 5 || parts[0].empty()) return r;
  VersionRecord v;
  v.name = parts[0];
  v.version = parts[1];
  if (!ToInt(parts[2], v.major) || !ToInt(parts[3], v.minor) || !ToInt(parts[4], v.patch)) return r;
  v.valid = true;
  return v;
}

VersionRecord PlatformVersion() { return ParseVersionRecord(velrix_version_platform()); }

}  // namespace platform
