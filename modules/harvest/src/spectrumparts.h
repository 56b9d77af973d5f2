// Reading chosen description parts of a spectrum from a registry key while
// every other part stays as it is (the spectrum's own ReadINI starts from a
// default spectrum).
#pragma once

#include "velrixeds/spectrum.h"

inline void ReadSpectrumParts(const platform::RegKey& key, int flags, velrixeds::Spectrum& spectrum) {
  if (flags & velrixeds::SPECTRUM_OPERATOR) spectrum.oper.ReadINI(key);
  if (flags & velrixeds::SPECTRUM_SAMPLE) spectrum.sample.ReadINI(key);
  if (flags & velrixeds::SPECTRUM_TEST) spectrum.test.ReadINI(key);
  if (flags & velrixeds::SPECTRUM_SOURCE) spectrum.source.ReadINI(key);
  if (flags & velrixeds::SPECTRUM_DETECTOR) spectrum.detector.ReadINI(key);
  if (flags & velrixeds::SPECTRUM_OPTICS) spectrum.optics.ReadINI(key);
}
