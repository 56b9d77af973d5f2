// Records that element identification and the pattern search leave on a
// spectrum and its marked peaks, and the settings that drive both searches.
// Energies in keV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/registry.h"

namespace velrixeds {

// One match of an element (or a scattered source pseudo-element "CS"/"ES")
// with one marked peak. The matched line is the strongest candidate line
// inside the peak window.
struct MatchedPk {
  std::string symbol;         // element symbol, "CS" or "ES"
  int series = 0;             // ShellTypes of the line's edge; 6 for a source line
  int band = 0;               // BandTypes 0..10; 11 for a source line
  double totalRelI = 0.0;     // summed intensities of the candidate lines in the window
  int num = 0;                // band index of the matched line (1 of Ka1)
  double weightedEnergy = 0;  // keV, intensity-weighted energy of the candidates
  bool strongest = false;     // the matched line is the element's strongest

  bool operator==(const MatchedPk&) const = default;
  int operator!=(const MatchedPk& o) const { return !(*this == o); }

  // Version 2 written; version 1 (level number instead of series) read.
  void Serialize(platform::Archive& ar);
  // Smallest stored size of one record, for count checks.
  static constexpr size_t kMinArchiveBytes = 4 + 1 + 4 + 4 + 8 + 4 + 8 + 4;
};

// One identified element of a spectrum.
struct MatchedElStruct {
  std::string symbol;
  int numLines = 0;
  int numMatches = 0;
  double maxSeenI = 0.0;
  // Named from one peak alone, its other lines too weak to see: shown as
  // tentative with the other elements whose strongest line that peak
  // holds. Not stored with the spectrum (an identification run sets them).
  bool tentative = false;
  std::vector<std::string> otherCandidates{};

  // The stored fields.
  bool operator==(const MatchedElStruct& o) const {
    return symbol == o.symbol && numLines == o.numLines && numMatches == o.numMatches && maxSeenI == o.maxSeenI;
  }
  void Serialize(platform::Archive& ar);
  static constexpr size_t kMinArchiveBytes = 4 + 1 + 4 + 4 + 8;
};

// The identified elements in the order they were found (database order,
// then "CS", then "ES").
class MatchedElementStruct {
 public:
  virtual ~MatchedElementStruct() = default;
  std::vector<MatchedElStruct> elements;

  // Index of the first element with exactly this symbol, -1 when none.
  int FindElement(const std::string& symbol) const;
  bool operator==(const MatchedElementStruct& o) const { return elements == o.elements; }
  // Version 1. A failed load leaves the record as it was.
  virtual void Serialize(platform::Archive& ar);
};

// One pattern-search result.
struct DirectSearchStruct {
  std::string symbol;
  double rs = 0, probrs = 0, r = 0, prob = 0, iFact = 0;
  double scale = 0;  // counts at the strongest line / largest count of the spectrum
  // The line groups the search compared; 0 when not known (the scatter
  // entries, a record read from a file). Not stored, not compared.
  int groups = 0;

  bool operator==(const DirectSearchStruct& o) const {
    return symbol == o.symbol && rs == o.rs && probrs == o.probrs && r == o.r && prob == o.prob &&
           iFact == o.iFact && scale == o.scale;
  }
  // Version 2 written; version 1 (no scale, read as 1.0) read.
  void Serialize(platform::Archive& ar);
  static constexpr size_t kMinArchiveBytes = 4 + 1 + 5 * 8;
};

// One entry of the characteristic-line grid of the graph.
struct GridLineStruct {
  std::string symbol;
  double energy = 0.0;  // keV
};

// The user's identification and pattern-search settings.
struct SearchSettings {
  double searchThreshold = 0.2;         // keV, full width of the peak window
  double directSearchThreshold = 0.1;   // keV
  unsigned minimumI = 0;                // percent of the strongest line in range
  bool findAll = false;
  bool singleStrongLines = true;
  bool includeSourceLines = true;
  int gridSeries = 0;                   // ShellTypes 0..5
  int gridBand = 0;                     // BandTypes 0..10
  int gridNumber = 1;
  bool directSearchUseBackground = true;

  bool operator==(const SearchSettings&) const = default;
  // Missing values keep the current ones; the grid line is clamped.
  void ReadINI(const platform::RegKey& key);
  void WriteINI(platform::RegKey& key) const;
};

}  // namespace velrixeds
