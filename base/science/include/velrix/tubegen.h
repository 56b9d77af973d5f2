// The spectrum of an X-ray tube from a few tube parameters: a
// bremsstrahlung continuum on an energy grid (Kramers-like, with Ebel's
// exponent fitted in Z and V), attenuated by self-absorption in the anode
// (Love and Scott's backscatter coefficient and mean depth of ionisation, with
// Ebel's constants), by the beryllium window and an optional filter, plus the
// anode's K, L and M lines from fitted series intensities (K beta from K alpha
// by the database's radiative rates). Each line is attenuated once, as the
// continuum at its energy.
//
// Units: voltage kV (= the highest photon energy in keV), current mA, step
// keV, window and filter thickness cm, angles degrees.
#pragma once

#include <string>

#include "platform/registry.h"

namespace velrix {

class SourceDistribution;

struct TubeGenSettings {
  // The grid holds at most this many energies; a finer step is refused.
  static constexpr long kMaxGridPoints = 200000;

  std::string description;
  std::string anode;            // element symbol
  double voltage = 30.0;        // kV
  double current = 30.0;        // mA
  double step = 0.1;            // keV
  double beWindow = 0.0001;     // cm
  double electronAngle = 45.0;  // degrees, (0, 90]
  double xrayAngle = 45.0;      // degrees, (0, 90]
  std::string filter;           // "Al1", "Cu1Zn1": symbols each with a count
  double filterThickness = 0.0; // cm

  // Subkey "X-ray Tube Generator Settings" of the user's key.
  void ReadINI(const platform::RegKey& userKey);
  void WriteINI(platform::RegKey& userKey) const;
  void ReadINI();
  void WriteINI() const;

  // Fills target (a new, empty record) from the database of the elements
  // loaded now. False with a reason for an anode not in the database, a
  // filter text that does not parse or counts no atom, angles outside
  // (0, 90], a voltage or step that is not positive, or a grid over
  // kMaxGridPoints.
  bool Generate(SourceDistribution& target, std::string* error = nullptr) const;
};

// The number of grid energies V, V - step, ... that are above zero.
long TubeGridSize(double voltage, double step);
// The series F(y) = y + ln y + sum y^(k+1) prod i/(i+1)^2 of the ionisation
// integral, truncated as the generator truncates it.
double TubeIonisationSeries(double y);

}  // namespace velrix
