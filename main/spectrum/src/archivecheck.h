// Checks shared by the record readers: counts stored as plain ints must fit
// into what remains of the archive before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/archive.h"

namespace velrixeds::detail {

// Reads a 32-bit count of records of at least minBytes bytes each and fails
// (endOfFile, named after the record) when it is negative or more records
// than could still be in the archive.
inline uint32_t ReadIntCount(platform::Archive& ar, size_t minBytes, const std::string& name) {
  int32_t n = 0;
  ar >> n;
  if (n < 0 || static_cast<uint64_t>(n) * (minBytes ? minBytes : 1) > ar.Remaining())
    platform::Archive::Fail(platform::ArchiveError::endOfFile, name);
  return static_cast<uint32_t>(n);
}

inline int32_t ReadInt(platform::Archive& ar) {
  int32_t v = 0;
  ar >> v;
  return v;
}

inline double ReadDouble(platform::Archive& ar) {
  double v = 0;
  ar >> v;
  return v;
}

}  // namespace velrixeds::detail
