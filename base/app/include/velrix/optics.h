// Geometry and beam conditioning of the spectrometer: filters,
// monochromator, receiving slit, the angles at the sample and the spot size.
#pragma once

#include <string>

#include "platform/archive.h"
#include "platform/registry.h"

namespace velrix {

class OpticsStruct {
public:
  OpticsStruct() { Default(); }

  std::string sourceFilter;
  std::string sourceMonochromator;
  double receivingSlit = 0.0;        // mm
  double sampleIncident = 30.0;      // degrees
  double sampleTakeoff = 30.0;       // degrees
  double detectorRotation = 0.0;     // degrees from the source
  double sampleSpotSize = 0.001;     // cm^2
  std::string detectorFilter;

  void Default() { *this = OpticsStruct(0); }
  bool operator!=(const OpticsStruct& o) const;
  bool operator==(const OpticsStruct& o) const { return !(*this != o); }

  // Compton wavelength shift in angstrom of radiation scattered from the
  // source into the detector: 0.0243 (1 - cos theta).
  double GetComptonWavelengthShift() const;

  void ReadINI(const platform::RegKey& key);   // subkey "Optics"
  void WriteINI(platform::RegKey& key) const;
  void Serialize(platform::Archive& ar);       // version 3; reads 1 to 3

private:
  explicit OpticsStruct(int) {}
};

}  // namespace velrix
