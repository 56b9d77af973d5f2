// Spectra of the realistic family (specsim) and the measured thin-sample
// spectrum as the fit's tests and benchmarks take them: the counts with
// their calibration, and marks at the peaks a spectrum holds.
#pragma once

#include <string>
#include <vector>

#include "velrixeds/markedpeaks.h"
#include "velrixeds/spectrum.h"

namespace specsim {
struct Spectrum;
}

namespace familyfit {

struct FamilySpectrum {
  std::string why;  // why there is none (counts empty)
  std::vector<uint32_t> counts;
  double gain = 0.0, offset = 0.0;
  // A mark at each peak the generator put in (fluorescence, escape, sum,
  // scatter) that stands 3 standard deviations out of the counts of its
  // width, one mark for peaks within half their width of each other.
  velrixeds::MarkedPksStruct lines;
};

// A spectrum of the family by name ("austenitic-steel", ...), or "thin" for
// the measured thin-sample spectrum (no generator peaks: its marks are
// left empty). With scatterEscapes, the Si escape peaks of the scatter
// peaks (which the counts hold but the generator does not list) are marked
// as well.
FamilySpectrum Load(const std::string& name, bool scatterEscapes = false);

// The counts with the calibration and the fitted background.
velrixeds::Spectrum WithBackground(const FamilySpectrum& f);

// A simulated spectrum as a spectrum record: its counts, calibration and
// live and real times.
velrixeds::Spectrum FromSimulated(const specsim::Spectrum& sim);

// Whether a mark within toleranceKeV of keV names the symbol among its
// matches.
bool LabelledNear(const velrixeds::Spectrum& s, const char* symbol, double keV, double toleranceKeV);

}  // namespace familyfit
