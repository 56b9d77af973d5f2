// Marked peaks: peaks marked or fitted on a spectrum, with their profile
// parameters, standard errors, fit range and the lines matched to them.
// Energies and widths in keV, heights in counts.
#pragma once

#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/registry.h"
#include "velrixeds/identification.h"
#include "velrixeds/profiles.h"

namespace velrixeds {

// True when a and b lie less than half a millionth apart; tells which peaks
// were fitted together and whether two settings are the same. (Truncating
// both to six decimals would split values a hair apart across a boundary,
// 1.9999999999 and 2.0, and join 2.0000001 and 2.0000009.)
bool IsEqual(double a, double b);

struct MarkedPk {
  double energy = 0.0;        // E0, keV
  double height = 0.0;        // counts above the background
  double bckIntercept = 0.0;  // background line at 0 keV (counts)
  double bckSlope = 0.0;      // counts per keV
  // The fit's background: the spectrum's fitted background (its bck)
  // plus the line above, when set; the line alone otherwise.
  bool onBackground = false;
  double width = 0.1;         // profile width w, keV
  double energyError = 0.0;
  double heightError = 0.0;
  double interceptError = 0.0;
  double slopeError = 0.0;
  double widthError = 0.0;
  double fitLow = 0.0;        // keV; fitted exactly when fitLow != fitHigh
  double fitHigh = 0.0;
  double energyShift = 0.0;   // keV, additive term of the energy mapping
  double shiftError = 0.0;
  double energyScale = 1.0;   // multiplicative term of the energy mapping
  double scaleError = 0.0;
  std::string companionLabel;
  double companionShift = 0.0;  // keV; 0 = no companion term
  std::string companionNote;
  double companionRatio = 0.0;
  std::string lineName;       // set by the modules (not archived)
  std::string elementSymbol;  // set by the modules (not archived)
  std::vector<MatchedPk> matches;

  bool operator==(const MarkedPk&) const = default;
  int operator!=(const MarkedPk& o) const { return !(*this == o); }

  bool IsFitted() const { return fitLow != fitHigh; }
  // Clears the standard errors and the fit range; values stay.
  void ClearFit();
  // Index of the first match of exactly this element text, -1 when none.
  int GetMatch(const std::string& element) const;
  // Background line at the peak energy (with onBackground, the correction
  // to the spectrum's background there).
  double GetPkBck() const { return bckSlope * energy + bckIntercept; }
  // h * S(b) at a spectrum energy (keV), background not included.
  double ComputeI(int type, double energyKeV) const;
  // h * w * factor (keV x counts); 0 for NoProfile and unknown types.
  double GetArea(int type) const;
  // w * factor; 0 for NoProfile and unknown types.
  double GetFWHM(int type) const;

  // Version 5 written, version 6 (one more int, onBackground) for a peak
  // fitted on the spectrum's background; versions 1-4 read.
  void Serialize(platform::Archive& ar);
  static constexpr size_t kMinArchiveBytes = 4 + 4 + 2 * 8;
};

class Spectrum;

class MarkedPksStruct {
 public:
  virtual ~MarkedPksStruct() = default;

  bool operator==(const MarkedPksStruct& o) const { return profile == o.profile && pks == o.pks; }
  int operator!=(const MarkedPksStruct& o) const { return !(*this == o); }

  unsigned GetNumPks() const { return static_cast<unsigned>(pks.size()); }
  MarkedPk& GetPk(unsigned i) { return pks.at(i); }
  const MarkedPk& GetPk(unsigned i) const { return pks.at(i); }
  void SetNPks(unsigned n) { pks.resize(n); }
  void ClearPks() { pks.clear(); }
  void RemovePk(unsigned i) { if (i < pks.size()) pks.erase(pks.begin() + i); }

  // Inserts a copy in ascending energy order; false (nothing changed) when a
  // peak of exactly equal energy is already there.
  bool AddPk(const MarkedPk& pk);
  // Index of the peak nearest to the energy (first on ties), -1 when none;
  // the second form only over peaks of that element symbol.
  int FindNearestPk(double energyKeV) const;
  int FindNearestPk(const char* elementSymbol, double energyKeV) const;

  // Removes the first match of the symbol from every peak.
  void RemoveElement(const std::string& symbol);
  void RemoveAllElements();
  void ClearFits();
  bool IsFitted() const;

  double GetPkArea(unsigned i) const { return GetPk(i).GetArea(profile); }
  double GetPkFWHM(unsigned i) const { return GetPk(i).GetFWHM(profile); }
  double GetPkI(unsigned i, double energyKeV) const { return GetPk(i).ComputeI(profile, energyKeV); }
  // Summed intensity at the energy of every peak fitted together with peak i
  // (same fit range by IsEqual), peak i included.
  double GetPkTotalI(unsigned i, double energyKeV) const;

  // Version 2 written; version 1 read. A failed load leaves the list as it was.
  virtual void Serialize(platform::Archive& ar);
  // "Marked Peaks 2" (768-byte records, or 104/664 read), legacy "Marked
  // Peaks" (96-byte records) and "Profile".
  void ReadINI(const platform::RegKey& key);
  void WriteINI(platform::RegKey& key) const;

  int profile = Gaussian;  // ProfileTypes the peaks were last fitted with
  std::vector<MarkedPk> pks;
};

// How marked peaks are drawn and found.
struct MarkedPkSettings {
  int lineColour = 255;     // COLORREF
  int lineThickness = 15;   // twentieths of a point
  bool findNearest = true;

  bool operator==(const MarkedPkSettings&) const = default;
  void ReadINI(const platform::RegKey& key);
  void WriteINI(platform::RegKey& key) const;
};

}  // namespace velrixeds
