// What the energy calibration dialog computes, without any window: the
// user's calibration settings, the characteristic lines of an element that a
// spectrum can show, and the reference energy proposed for a chosen line
// (the intensity-weighted mean energy of the element's lines that lie within
// the line overlap of it, so that an unresolved doublet such as K alpha 1
// and 2 is calibrated at the centroid the detector sees).
//
// Energies in keV; line intensities g = (1 - 1/r) p w of a line with
// relative intensity p of an edge with jump ratio r and fluorescence yield w.
#pragma once

#include <string>
#include <vector>

#include "atomdata/atomdata.h"
#include "platform/registry.h"

namespace velrixeds {

class Spectrum;

// The user's last calibration: the element and energy of each side and the
// line overlap. Stored on the current user's key.
struct ECalSettings {
  std::string upperElement;
  std::string lowerElement;
  double upperEnergy = 0.0;  // keV
  double lowerEnergy = 0.0;  // keV
  double overlap = 0.1;      // keV

  bool operator==(const ECalSettings&) const = default;
  // Values missing from the key keep the record's.
  void ReadINI(const platform::RegKey& userKey);
  void WriteINI(platform::RegKey& userKey) const;
  // The same on the current user's key; nothing when it cannot be opened.
  void ReadINI();
  void WriteINI() const;
};

// One line of the element chosen on one side.
struct CalLineStruct {
  double energy = 0.0;     // keV
  double intensity = 0.0;  // g
  int series = 0;          // ShellTypes of the line's edge
  int band = 0;            // BandTypes
  int bandIndex = 0;

  // The label in the rich-text markup of the suite's text drawing.
  std::string Label() const;
};

// Every line of the element, edge by edge and line by line in database
// order, whose energy lies within lo - overlap ... hi + overlap and whose
// intensity is not zero (edges with a zero jump ratio give none).
std::vector<CalLineStruct> CalibrationLines(const atomdata::Element& element, double loKeV, double hiKeV,
                                            double overlapKeV);

// The indices of the lines within overlap of an energy (inclusive), in
// array order.
std::vector<int> LinesWithin(const std::vector<CalLineStruct>& lines, double energyKeV, double overlapKeV);

// The reference energy proposed for line s: the intensity-weighted mean
// energy of the lines within overlap of it; the line's own energy when
// those intensities sum to zero. 0 for an index outside the array.
double ProposedEnergy(const std::vector<CalLineStruct>& lines, int s, double overlapKeV);

// The first line of smallest distance to an energy; -1 without lines.
int NearestLine(const std::vector<CalLineStruct>& lines, double energyKeV);

// A typed energy: the whole text (blanks around it allowed) must be a
// finite number. False for anything else.
bool ParseEnergy(const std::string& text, double& energyKeV);

}  // namespace velrixeds
