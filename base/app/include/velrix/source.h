// The excitation source a spectrum was measured with: kind of radiation,
// voltage and current, and the source spectrum as continuum points and
// characteristic lines, with the name of the file they came from.
#pragma once

#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/registry.h"

namespace velrix {

class SourceDistribution;

struct SourcePoint {
  double energy = 0.0;     // keV
  double intensity = 0.0;  // continuum: intensity; lines: height above the continuum as a multiple of it
  bool operator==(const SourcePoint&) const = default;
};

class SourceStruct {
public:
  SourceStruct() { Default(); }

  int32_t type = 0;                   // SourceTypes: 0 X-rays, 1 electrons, 2 protons
  std::vector<SourcePoint> continuum; // ascending energy
  std::vector<SourcePoint> lines;
  double voltage = 10.0;              // kV
  double current = 20.0;              // mA
  std::string spectrumName;           // file name of the source spectrum

  void Default();
  bool operator!=(const SourceStruct& o) const;
  bool operator==(const SourceStruct& o) const { return !(*this != o); }

  bool IsDefined() const { return !continuum.empty() || !lines.empty(); }
  // 0.0 without points; the one intensity with one point; else linear
  // interpolation, extrapolated from the outermost points, not clamped.
  double GetI(double energy) const;
  double GetLineI(unsigned i) const;
  double GetWaveCont(double energy) const;
  void SetSourceDistribution(SourceDistribution& target) const;
  // Takes a source spectrum's lists, energy and current (names dropped).
  void TakeSourceDistribution(const SourceDistribution& source);

  void ReadINI(const platform::RegKey& key);   // subkey "Source"
  void WriteINI(platform::RegKey& key) const;
  void Serialize(platform::Archive& ar);       // version 3; reads 1 to 3
};

}  // namespace velrix
