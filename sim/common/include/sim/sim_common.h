// What the simulator libraries share: failures on demand and the record of
// the calls a test reads back.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// Statuses that entry points are to return: per entry name, the status and
// how many calls are left (-1: all).
class Failures {
 public:
  void Set(const std::string& function, int status, int times) { map_[function] = {status, status == 0 ? 0 : times}; }
  void Clear() { map_.clear(); }
  // The status this call of the entry is to return, or 0.
  int Take(const char* function) {
    auto it = map_.find(function);
    if (it == map_.end() || it->second.second == 0) return 0;
    if (it->second.second > 0) --it->second.second;
    return it->second.first;
  }

 private:
  std::map<std::string, std::pair<int, int>> map_;
};

// The recorded calls, one a line, into buffer (cut to size - 1
// characters); returns the full length.
inline int CopyLines(const std::vector<std::string>& lines, char* buffer, int size) {
  std::string all;
  for (const auto& line : lines) all += line + "\n";
  if (buffer && size > 0) {
    size_t n = std::min(all.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, all.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int>(all.size());
}

}  // namespace sim
