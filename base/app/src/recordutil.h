// Shared pieces of the records' archive and registry forms: checked counts,
// arrays of (double, double) points stored back to back, and the linear
// interpolation of sampled curves.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kolmmfc/reghelpers.h"
#include "platform/archive.h"

namespace velrix::detail {

// A 32-bit element count from an archive, checked against the bytes left
// (elementBytes each, at least) before anything is allocated.
inline uint32_t ReadInt32Count(platform::Archive& ar, size_t elementBytes) {
  int32_t n = 0;
  ar >> n;
  if (n < 0 || static_cast<uint64_t>(n) * std::max<size_t>(elementBytes, 1) > ar.Remaining())
    platform::Archive::Fail(platform::ArchiveError::endOfFile, ar.Name());
  return static_cast<uint32_t>(n);
}

// The energy of a point of a sampled curve, checked as it is read: the
// curves are kept sorted by energy and interpolated, and a NaN or infinite
// energy has no place in that order (the sort would leave the list unsorted).
inline double ReadEnergy(platform::Archive& ar) {
  double e = 0.0;
  ar >> e;
  if (!std::isfinite(e))
    throw platform::ArchiveError(platform::ArchiveError::generic, ar.Name(),
                                 ar.Name() + ": a point of a curve has an energy that is not a finite number");
  return e;
}

// A pair of doubles as stored: first then second.
struct DoublePair {
  double first = 0.0;
  double second = 0.0;
};

// Points as one binary value of 16 bytes each. An empty list removes the value.
template <class T, class Get>
bool WritePairs(platform::RegKey& key, std::string_view name, const std::vector<T>& points, Get get) {
  if (points.empty()) {
    key.DeleteValue(name);
    return true;
  }
  std::vector<uint8_t> bytes(points.size() * 16);
  for (size_t i = 0; i < points.size(); ++i) {
    const DoublePair p = get(points[i]);
    std::memcpy(&bytes[i * 16], &p.first, 8);
    std::memcpy(&bytes[i * 16 + 8], &p.second, 8);
  }
  return WriteKeyBinary(key, name, bytes.data(), bytes.size());
}

// Reads the binary value of 16-byte points; a missing value, one of another
// type or a size that is not a multiple of 16 gives no points. The first
// double is an energy: points whose energy is not finite are left out.
inline std::vector<DoublePair> ReadPairs(const platform::RegKey& key, std::string_view name) {
  std::vector<DoublePair> out;
  auto bytes = key.GetBinary(name);
  if (!bytes || bytes->size() % 16 != 0) return out;
  out.resize(bytes->size() / 16);
  for (size_t i = 0; i < out.size(); ++i) {
    std::memcpy(&out[i].first, bytes->data() + i * 16, 8);
    std::memcpy(&out[i].second, bytes->data() + i * 16 + 8, 8);
  }
  std::erase_if(out, [](const DoublePair& p) { return !std::isfinite(p.first); });
  return out;
}

// Sorts by energy, keeping the stored order of equal energies, so that
// interpolation brackets are always ordered.
template <class T, class Energy>
void SortByEnergy(std::vector<T>& points, Energy energy) {
  std::stable_sort(points.begin(), points.end(),
                   [&](const T& a, const T& b) { return energy(a) < energy(b); });
}

// Linear interpolation through points sorted by energy: between neighbours,
// and extrapolated from the two outermost points beyond either end. The
// bracket is the first point above e (the last point when none) and the one
// before it. A bracket of zero width (equal energies at an end) gives the
// value of the point on e's side. Needs at least two points.
template <class T, class Energy, class Value>
double Interpolate(const std::vector<T>& p, double e, Energy energy, Value value) {
  const size_t n = p.size();
  size_t d = 0;
  while (d < n - 1 && energy(p[d]) <= e) ++d;
  if (d == 0) d = 1;
  const T& a = p[d - 1];
  const T& b = p[d];
  const double width = energy(b) - energy(a);
  if (width == 0.0) return e >= energy(b) ? value(b) : value(a);
  return value(a) + (value(b) - value(a)) * (e - energy(a)) / width;
}

}  // namespace velrix::detail
