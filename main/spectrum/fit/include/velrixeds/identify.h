// Element identification: explains the marked peaks of a spectrum by the
// characteristic lines of the elements of the element database, and by the
// Compton ("CS") and elastic ("ES") scatter of the excitation source lines.
// Energies in keV.
//
// The line intensity used throughout is g = (1 - 1/r) p w of a line with
// relative intensity p of an edge with jump ratio r and fluorescence yield w
// (0 when r = 0).
#pragma once

#include <string>
#include <vector>

#include "atomdata/atomdata.h"
#include "velrixeds/identification.h"
#include "velrixeds/markedpeaks.h"
#include "velrixeds/spectrumcounts.h"

namespace velrixeds {

// The energy range in which lines are looked for: max(offset, 500 eV) to
// n * gain + offset, in keV; a line is in range when lo <= E <= hi.
struct LineRange {
  double lo = 0.5;
  double hi = 0.0;
  bool Contains(double e) const { return lo <= e && e <= hi; }
};
LineRange GetLineRange(const SpectrumCounts& spectrum);

// The scattering source as identification and the pattern search see it.
struct ScatterSource {
  int type = 0;                         // 0 X-rays, 1 electrons, 2 protons
  std::vector<double> lineEnergiesKeV;  // the source's lines (0 = unset)
  unsigned continuumPoints = 0;
  double comptonShiftAngstrom = 0.0;    // 0.0243 (1 - cos theta)
};

// Compton-scattered energy of a line: 12.3981 / (12.3981 / E + dl).
double ComptonEnergy(double energyKeV, double shiftAngstrom);

// The matching of one element: candidate lines in range with
// 100 g / maxI >= minimumI, matched into each peak's window (to the
// midpoints with its neighbours, at most searchThreshold / 2 away; closed
// at both ends). Appends to the peaks' matches and to the elements.
void IdentifyElement(const atomdata::Element& element, const LineRange& range, const SearchSettings& settings,
                     MarkedPksStruct& peaks, MatchedElementStruct& found);

// Scattered source lines within searchThreshold / 2 of a peak (strictly);
// a Compton match wins over an elastic one.
void SearchSourceMatches(const ScatterSource& source, const SearchSettings& settings, MarkedPksStruct& peaks,
                         MatchedElementStruct& found);

// Drops elements whose strongest candidate line is on no peak, then single
// matches that give way to an earlier match on the same peak from a better
// supported element.
void SelectBestElements(const SearchSettings& settings, MarkedPksStruct& peaks, MatchedElementStruct& found);

// The whole identification over the database: clears the old results, then
// every element in database order, the source lines (includeSourceLines)
// and the selection (unless findAll).
void IdentifyElements(const atomdata::ElementDBase& dbase, const LineRange& range, const ScatterSource& source,
                      const SearchSettings& settings, MarkedPksStruct& peaks, MatchedElementStruct& found);

// Loads the element database file into the process database. False with a
// message for the user when the file cannot be read or holds no elements.
bool LoadElementDatabase(const std::string& path, std::string& error);

}  // namespace velrixeds
