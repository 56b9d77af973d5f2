// The multi-layer module's section of the backup file.
#pragma once

#include <string>
#include <vector>

#include "platform/archive.h"

namespace layers {

// The module's identifier in the backup file.
inline constexpr const char* kLayersModuleId = "A623859B-BC74-400f-9B7D-2E198E2D258B";

// Storing: int 1, the number of stored multi-layer calibrations that could
// be read, each calibration's ".mal" archive. Loading: each calibration
// whose name is not stored yet (any case) is stored. A section of another
// version, or a damaged one, throws ArchiveError: a section carries no
// length, so what follows it could not be found. Calibrations that cannot
// be read (storing) or stored (loading: an invalid name, a failed write)
// are skipped; problems receives one line for each.
void BackupQntLayerCals(platform::Archive& ar, std::vector<std::string>* problems = nullptr);

}  // namespace layers
