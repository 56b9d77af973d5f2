// Synthetic EDS spectra for the tests and benchmarks: Gaussian lines with a
// silicon detector's resolution (about 130 eV FWHM at 5.9 keV), their
// silicon escape peaks, a continuum and seeded Poisson noise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "atomdata/atomdata.h"

namespace synth {

struct Line {
  double energyKeV;
  double area;  // counts
};

// FWHM in keV of a Si(Li)-type detector: 130 eV at 5.895 keV.
double DetectorFWHM(double energyKeV);

struct SpectrumModel {
  unsigned channels = 4096;
  double gain = 10.0;   // eV per channel the spectrum is made with
  double offset = 0.0;  // eV
  std::vector<Line> lines;
  double escapeFraction = 0.0;  // of each line above the Si K edge, at E - 1.74 keV
  // Continuum: linear a + b E (counts per channel, E in keV) plus a
  // bremsstrahlung-like term k (E0 - E) / E, cut off at low energy.
  double linearA = 0.0, linearB = 0.0;
  double kramers = 0.0, tubeKeV = 40.0;

  // The mean counts per channel (lines integrated over each channel).
  std::vector<double> Expected() const;
  // The continuum alone per channel.
  std::vector<double> Continuum() const;
};

// Poisson counts drawn from the means with a fixed seed.
std::vector<uint32_t> PoissonCounts(const std::vector<double>& means, unsigned seed);
std::vector<uint32_t> Rounded(const std::vector<double>& means);

// Adds the element's lines of the database in 0.5 ... maxKeV, each with a
// share of totalArea in proportion to its intensity (1 - 1/r) p w; lines
// weaker than 0.2 % of the strongest are left out.
void AddElement(SpectrumModel& model, const atomdata::ElementDBase& db, const std::string& symbol, double totalArea,
                double maxKeV = 40.0);

// The process database loaded from the program folder's atomdatav6.edb;
// null (with a test skip reason) when it is not there.
const atomdata::ElementDBase* LoadProgramDatabase(std::string& why);

// A stainless steel (Fe, Cr, Ni, Mn, Mo) on a 40 kV continuum, 4096
// channels of 10 eV, with escape peaks and Poisson noise.
SpectrumModel StainlessSteel(const atomdata::ElementDBase& db);

}  // namespace synth
