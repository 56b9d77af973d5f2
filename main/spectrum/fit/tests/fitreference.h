// Spectra the default path is compared on with an independent fit
// (PyMca, tools/pymca/pymca_reference.py): how each is made, what is
// compared on it, and the reference figures kept in tests/data/pymca/.
#pragma once

#include <string>
#include <vector>

#include "velrixeds/profilefit.h"
#include "velrixeds/spectrum.h"

namespace fitref {

struct Case {
  std::string name;    // a family spectrum, "<family>-curved", "thin" or "synchrotron-11.8keV"
  const char* line;    // the line whose area is compared, for messages
  double lineKeV;      // its energy
  double lowKeV, highKeV;  // the lines' range, over which chi-square is taken
  double maxValleyChi2;    // chi-square per point where the peaks stand below the continuum
  // A line of a few hundred counts on a continuum of about fifty a channel:
  // its area agrees within three of its standard errors rather than 3 %.
  bool weak = false;
};

// The steel with 0.2 % Cu and a curved continuum under its wide group,
// two more of the family, and the measured thin-sample and 11.8 keV
// synchrotron spectra.
const std::vector<Case>& Cases();

// The counts and calibration of a case (empty counts when it cannot be
// made or read).
velrixeds::Spectrum Make(const Case& c);
// The resolution (FWHM, keV) the generator gave the case's line; 0 for a
// measured spectrum.
double TrueFwhmKeV(const Case& c);

struct Reference {
  bool found = false;
  double area = 0.0;          // counts of the compared line
  double chi2PerPoint = 0.0;  // over the case's range
  double seconds = 0.0;       // the reference fit's time
  double secondsConfigured = 0.0;  // with its configuration
};
Reference ReadReference(const std::string& name);

struct Figures {
  int groups = 0, fitted = 0;
  double area = 0.0;          // counts of the fitted peak at the line
  double areaError = 0.0;     // its standard error (height and width errors combined)
  double fwhm = 0.0;          // its FWHM, keV
  double chi2PerPoint = 0.0;  // over the case's range
  double valleyChi2 = 0.0;    // over the channels where the peaks stand below the continuum
};
// Fit Background, Locate Peaks and Fit Marked Peaks with the default
// settings, and the figures of the fit.
Figures RunDefaultPath(velrixeds::Spectrum& s, const Case& c, velrixeds::PkFitRunResult* run = nullptr);
// The figures of a spectrum already fitted.
Figures Measure(const velrixeds::Spectrum& s, const Case& c, const velrixeds::PkFitRunResult& run);

}  // namespace fitref
