// The spectrum record as the profile fit, the identification and the
// pattern search see it. The members of Spectrum that fit, calibrate,
// identify and search (declared in spectrum.h) are defined in this library
// on top of these views.
#pragma once

#include <string>

#include "atomdata/atomdata.h"
#include "velrixeds/identify.h"
#include "velrixeds/spectrum.h"
#include "velrixeds/spectrumcounts.h"

namespace velrixeds {

// A read-only view of the spectrum's counts, background and calibration;
// valid while the spectrum's counts and background are not resized.
SpectrumCounts CountsView(const Spectrum& spectrum);

// The spectrum's source and optics as the scatter matching needs them:
// the kind of radiation, the source line energies, the number of continuum
// points and the Compton wavelength shift of the optics.
ScatterSource ScatterSourceOf(const Spectrum& spectrum);

// The database of the elements the spectrum is searched with: the
// context's, else the process database after loading the current user's
// file. Null with a message for the user when it cannot be read or holds
// no elements.
const atomdata::ElementDBase* SearchDatabase(const Spectrum& spectrum, std::string& error);

}  // namespace velrixeds
