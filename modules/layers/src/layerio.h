// Archive helpers shared by the multi-layer records.
#pragma once

#include <cstdint>
#include <string>

#include "../../assay/src/calio.h"
#include "platform/archive.h"

namespace layers::detail {

inline int32_t ReadInt(platform::Archive& ar) {
  int32_t v = 0;
  ar >> v;
  return v;
}

// A count stored as an int: refused when negative, or when the archive
// cannot hold that many elements of at least elementBytes bytes, before
// anything is allocated.
inline size_t ReadCount(platform::Archive& ar, size_t elementBytes, const std::string& name) {
  const int32_t n = ReadInt(ar);
  if (n < 0)
    throw platform::ArchiveError(platform::ArchiveError::generic, name, "A stored count is negative.");
  if (elementBytes != 0 && static_cast<size_t>(n) > ar.Remaining() / elementBytes)
    throw platform::ArchiveError(platform::ArchiveError::endOfFile, name, "The archive ends before its records do.");
  return static_cast<size_t>(n);
}

// The records of a layered calibration grow as they are read, as those of
// a calibration do.
using assay::detail::ReadGrowing;

// Moves element from to position to, the elements between shifting by one;
// out-of-range indices change nothing.
template <class Vec>
void MoveElement(Vec& v, size_t from, size_t to) {
  if (from >= v.size() || to >= v.size() || from == to) return;
  auto item = std::move(v[from]);
  v.erase(v.begin() + static_cast<std::ptrdiff_t>(from));
  v.insert(v.begin() + static_cast<std::ptrdiff_t>(to), std::move(item));
}

}  // namespace layers::detail
