// Helpers shared by the reductions: archive reads with checked counts,
// the list operations that keep per-analyte data parallel to the
// material's analytes, and double arrays stored as raw registry bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kolmmfc/reghelpers.h"
#include "platform/archive.h"
#include "platform/registry.h"

namespace material::detail {

inline int32_t ReadInt(platform::Archive& ar) {
  int32_t v = 0;
  ar >> v;
  return v;
}

inline double ReadDouble(platform::Archive& ar) {
  double v = 0.0;
  ar >> v;
  return v;
}

inline bool ReadBoolInt(platform::Archive& ar) { return ReadInt(ar) != 0; }

// A 32-bit count of records of at least minBytes bytes each; a negative
// count, or more records than the archive can still hold, fails (endOfFile,
// named after the record) before anything is allocated.
inline uint32_t ReadIntCount(platform::Archive& ar, size_t minBytes, const std::string& name) {
  const int32_t n = ReadInt(ar);
  if (n < 0 || static_cast<uint64_t>(n) * (minBytes ? minBytes : 1) > ar.Remaining())
    platform::Archive::Fail(platform::ArchiveError::endOfFile, name);
  return static_cast<uint32_t>(n);
}

// The entry at from goes to position to; those between shift by one.
// Indexes beyond the list change nothing.
template <class T>
void MoveEntry(std::vector<T>& list, size_t from, size_t to) {
  if (from >= list.size() || to >= list.size() || from == to) return;
  T entry = std::move(list[from]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), std::move(entry));
}

template <class T>
void SwapEntries(std::vector<T>& list, size_t a, size_t b) {
  if (a >= list.size() || b >= list.size()) return;
  std::swap(list[a], list[b]);
}

// value at position; at or beyond the end the list grows to position + 1
// with value in every new place.
template <class T>
void InsertEntry(std::vector<T>& list, size_t position, const T& value) {
  if (position >= list.size())
    list.resize(position + 1, value);
  else
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), value);
}

template <class T>
void RemoveEntry(std::vector<T>& list, size_t position) {
  if (position < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
}

// Doubles as consecutive raw bytes (an empty array is an empty value).
inline bool WriteKeyDoubles(platform::RegKey& key, std::string_view name, const std::vector<double>& values) {
  static const double none = 0.0;
  return WriteKeyBinary(key, name, values.empty() ? &none : values.data(), values.size() * sizeof(double));
}

// The doubles of a raw value whose size is a multiple of 8; false when the
// value is missing, not binary, or of another size.
inline bool GetKeyDoubles(const platform::RegKey& key, std::string_view name, std::vector<double>& out) {
  if (!key.IsOpen()) return false;
  auto bytes = key.GetBinary(name);
  if (!bytes || bytes->size() % sizeof(double) != 0) return false;
  out.resize(bytes->size() / sizeof(double));
  if (!out.empty()) std::memcpy(out.data(), bytes->data(), bytes->size());
  return true;
}

}  // namespace material::detail
