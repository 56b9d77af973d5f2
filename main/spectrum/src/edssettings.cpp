/*
 * Loads and saves four groups of settings through one registry key, with each group reading and
 * writing its own values there.
 */
#include "velrixeds/edssettings.h"

namespace velrixeds {

void EDSSettings::ReadINI(const platform::RegKey& userKey) {
  markedPks.ReadINI(userKey);
  search.ReadINI(userKey);
  fittedPks.ReadRegistry(userKey);
  overlap.ReadINI(userKey);
}

void EDSSettings::WriteINI(platform::RegKey& userKey) const {
  markedPks.WriteINI(userKey);
  search.WriteINI(userKey);
  fittedPks.WriteRegistry(userKey);
  overlap.WriteINI(userKey);
}

}  // namespace velrixeds
