// Helpers shared by the calibration records' archive and registry code.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive.h"

namespace assay::detail {

// Every part of a spectrum, counts and marked peaks included, as the
// registry form of a standard spectrum keeps it.
inline constexpr int kAllSpectrumParts = 255;
// The stored size of one template line record: version, energy, 3 + 50
// bytes of text.
inline constexpr size_t kLineRecordBytes = 4 + 8 + 3 + 50;

inline int32_t ReadInt(platform::Archive& ar) {
  int32_t v = 0;
  ar >> v;
  return v;
}

// Refuses, before anything is allocated, n elements of at least
// elementBytes bytes each when the archive cannot hold them.
inline void NeedBytes(const platform::Archive& ar, size_t n, size_t elementBytes, const std::string& name) {
  if (elementBytes != 0 && n > ar.Remaining() / elementBytes)
    throw platform::ArchiveError(platform::ArchiveError::endOfFile, name,
                                 "The archive ends before its records do.");
}

// A count stored as an int: refused when negative or larger than the
// archive can hold.
inline size_t ReadCount(platform::Archive& ar, size_t elementBytes, const std::string& name) {
  const int32_t n = ReadInt(ar);
  if (n < 0) throw platform::ArchiveError(platform::ArchiveError::generic, name, "A stored count is negative.");
  NeedBytes(ar, static_cast<size_t>(n), elementBytes, name);
  return static_cast<size_t>(n);
}

// Reads n records into v as a resize to n followed by reading each would,
// but appends each record only when its turn comes: a damaged count then
// costs no more memory than the records the archive really holds (a record
// is far larger in memory than its smallest stored form).
template <class T, class Read>
void ReadGrowing(std::vector<T>& v, size_t n, Read read) {
  if (v.size() > n) v.erase(v.begin() + static_cast<std::ptrdiff_t>(n), v.end());
  for (size_t i = 0; i < n; ++i) {
    if (i == v.size()) v.emplace_back();
    read(v[i]);
  }
}

// Little-endian doubles in stored images.
inline void PutDouble(uint8_t* out, double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, 8);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

inline double GetDouble(const uint8_t* in) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(in[i]) << (8 * i);
  double v = 0.0;
  std::memcpy(&v, &bits, 8);
  return v;
}

// Whether a name can be one registry key below another: not empty and no
// backslash, which would make it a path to a deeper key.
inline bool IsRegistryKeyName(std::string_view name) {
  return !name.empty() && name.find('\\') == std::string_view::npos;
}

}  // namespace assay::detail
