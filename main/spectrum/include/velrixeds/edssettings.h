// The current user's settings that every view and command of the spectrum
// program reads. The application object holds one instance and hands it to
// whatever needs it, so the model works without an application.
#pragma once

#include "platform/registry.h"
#include "velrixeds/fitsettings.h"
#include "velrixeds/identification.h"
#include "velrixeds/markedpeaks.h"

namespace velrixeds {

struct EDSSettings {
  MarkedPkSettings markedPks;
  SearchSettings search;
  FittedPksSettings fittedPks;
  OverlapSettings overlap;

  // Reads from the user's key in start-up order: marked peaks, search,
  // fitted peaks, overlap; missing values keep their defaults.
  void ReadINI(const platform::RegKey& userKey);
  void WriteINI(platform::RegKey& userKey) const;
};

}  // namespace velrixeds
