// Version records compiled into each library by the build:
// "name|version|major|minor|patch".
#pragma once

#include <string>

namespace platform {

struct VersionRecord {
  std::string name;
  std::string version;
  int major = 0;
  int minor = 0;
  int patch = 0;
  bool valid = false;
};

// A malformed or null record gives valid == false.
VersionRecord ParseVersionRecord(const char* record);
// The record of this library.
VersionRecord PlatformVersion();

}  // namespace platform
