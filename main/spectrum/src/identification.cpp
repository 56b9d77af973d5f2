/*
 * Stores the matches found for peaks, the per-element summaries, the direct search results and the
 * search settings. The results go to a versioned archive, where one Serialize method per type
 * handles both directions and a container writes its count before its elements. When reading, each
 * type fills a local object and takes it over once all its fields are in, so an exception midway
 * leaves the old content. The settings use named registry values instead.
 */
#include "velrixeds/identification.h"

#include <algorithm>

#include "archivecheck.h"
#include "kolmmfc/reghelpers.h"

namespace velrixeds {

using detail::ReadDouble;
using detail::ReadInt;
using platform::Archive;

void MatchedPk::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{2} << symbol << int32_t(series) << int32_t(band) << totalRelI << int32_t(num)
       << weightedEnergy << int32_t(strongest ? 1 : 0);
    return;
  }
  // Both versions have the same layout. They differ in what the integer after the symbol means.
  const int32_t version = ReadInt(ar);
  if (version != 1 && version != 2) Archive::ThrowBadIndex("MatchedPkSerialize");
  MatchedPk m;
  ar >> m.symbol;
  const int32_t first = ReadInt(ar);
  // Level 4 gives series 2 and level 5 gives series 3. The limit of 46340 keeps s * s within a
  // 32-bit int, since the square of 46341 no longer fits.
  if (version == 1) {
    // A level number: the smallest s with c <= s * s (1 for c <= 1).
    int s = 1;
    while (first > s * s && s < 46340) ++s;
    m.series = s;
  } else {
    m.series = first;
  }
  m.band = ReadInt(ar);
  m.totalRelI = ReadDouble(ar);
  m.num = ReadInt(ar);
  m.weightedEnergy = ReadDouble(ar);
  m.strongest = ReadInt(ar) != 0;
  *this = std::move(m);
}

void MatchedElStruct::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << symbol << int32_t(numLines) << int32_t(numMatches) << maxSeenI;
    return;
  }
  if (ReadInt(ar) != 1) Archive::ThrowBadIndex("MatchedElStructSerialize");
  MatchedElStruct e;
  ar >> e.symbol;
  e.numLines = ReadInt(ar);
  e.numMatches = ReadInt(ar);
  e.maxSeenI = ReadDouble(ar);
  *this = std::move(e);
}

// Returns the index of the first element whose symbol is exactly equal, case included, or -1 if
// there is none.
int MatchedElementStruct::FindElement(const std::string& symbol) const {
  for (size_t i = 0; i < elements.size(); ++i)
    if (elements[i].symbol == symbol) return static_cast<int>(i);
  return -1;
}

void MatchedElementStruct::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << int32_t(elements.size());
    for (auto& e : elements) e.Serialize(ar);
    return;
  }
  if (ReadInt(ar) != 1) Archive::ThrowBadIndex("MatchedElementStructSerialize");
  // The count comes from the archive, so it is read with the minimum size of an element as a check
  // value before the vector is sized by it.
  const uint32_t n =
      detail::ReadIntCount(ar, MatchedElStruct::kMinArchiveBytes, "MatchedElementStructSerialize");
  std::vector<MatchedElStruct> read(n);
  for (auto& e : read) e.Serialize(ar);
  elements = std::move(read);
}

void DirectSearchStruct::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{2} << symbol << rs << probrs << r << prob << iFact << scale;
    return;
  }
  const int32_t version = ReadInt(ar);
  if (version != 1 && version != 2) Archive::ThrowBadIndex("DirectSearchStructSerialize");
  DirectSearchStruct d;
  ar >> d.symbol >> d.rs >> d.probrs >> d.r >> d.prob >> d.iFact;
  // Version 1 records end before the scale. Reading one there would consume bytes of whatever
  // follows, so a neutral factor is set instead.
  if (version == 2)
    ar >> d.scale;
  else
    d.scale = 1.0;
  *this = std::move(d);
}

void SearchSettings::ReadINI(const platform::RegKey& key) {
  searchThreshold = GetKeyDouble(key, "Search Threshold", searchThreshold);
  directSearchThreshold = GetKeyDouble(key, "Direct Search Threshold", directSearchThreshold);
  // The unsigned value passes through int in both directions. Conversion wraps, so 3000000000 is
  // handed over as -1294967296 and converts back to the same number.
  minimumI = static_cast<unsigned>(GetKeyInt(key, "Minimum I", static_cast<int>(minimumI)));
  findAll = GetKeyInt(key, "Find All", findAll) != 0;
  singleStrongLines = GetKeyInt(key, "Single Strong Lines", singleStrongLines) != 0;
  includeSourceLines = GetKeyInt(key, "Include Source Lines", includeSourceLines) != 0;
  // Series and band are forced into their ranges, so a stored band of 12 becomes 10, while the
  // grid number below is taken as read.
  gridSeries = std::clamp(GetKeyInt(key, "Grid Series", gridSeries), 0, 5);
  gridBand = std::clamp(GetKeyInt(key, "Grid Band", gridBand), 0, 10);
  gridNumber = GetKeyInt(key, "Grid Number", gridNumber);
  directSearchUseBackground =
      GetKeyInt(key, "Direct Search Use Background", directSearchUseBackground) != 0;
}

// The value names must stay identical to those in ReadINI. Flags are written as 0 or 1.
void SearchSettings::WriteINI(platform::RegKey& key) const {
  WriteKeyDouble(key, "Search Threshold", searchThreshold);
  WriteKeyDouble(key, "Direct Search Threshold", directSearchThreshold);
  WriteKeyInt(key, "Minimum I", static_cast<int>(minimumI));
  WriteKeyInt(key, "Find All", findAll);
  WriteKeyInt(key, "Single Strong Lines", singleStrongLines);
  WriteKeyInt(key, "Include Source Lines", includeSourceLines);
  WriteKeyInt(key, "Grid Series", gridSeries);
  WriteKeyInt(key, "Grid Band", gridBand);
  WriteKeyInt(key, "Grid Number", gridNumber);
  WriteKeyInt(key, "Direct Search Use Background", directSearchUseBackground);
}

}  // namespace velrixeds
