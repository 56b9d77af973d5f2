// The quantification module's strings and menus by id. They join the
// application's resource chain when the host loads the module; model code
// reads them through LoadAssayString.
#pragma once

#include <string>

#include "platform/resources.h"

namespace assay {

enum AssayStringIds : int {
  kIdsQualitativeTitle = 6500,  // "&Qualitative"
  kIdsViewTitle = 6501,         // "&View"
  kIdsCalibrationsTitle = 6511,  // "Calibrations"
  kIdsCalibration = 6525,
  kIdsNoSource = 6540,
  kIdsNoCalculation = 6541,
  kIdsNoThicknessAnalyte = 6542,
  kIdsNoWarnings = 6543,
  kIdsNoSourceSpectrum = 6545,
  kIdsUnnamed = 6577,
  kIdsNewSample = 6578,
  kIdsCreateQntResult = 6579,
  kIdsNoTemplateSpectrum = 6695,
  kIdsNewCalibration = 6723,
  kIdsZeroTotalConcentration = 6736,
  kIdsIniExportFilter = 6739,
  kIdsCalAlreadyStored = 6759,
  kIdsCalAdded = 6760,
  kIdsMarkedPeaksRequired = 6767,
  kIdsMissingSpectrum = 6794,
  kIdsSpectrumMismatch = 6795,
  kIdsSuccess = 6798,
  // Texts of this program (not from the Windows string table).
  kIdsCalNotStored = 6900,
  kIdsStandardFactorFailed = 6901,
  kIdsNoThicknessPolynomial = 6902,
  kIdsNoCalculationType = 6903,
  kIdsWithWarnings = 6904,
};

// Menu resources and commands.
inline constexpr int kIdrQuantitativeMenu = 6000;
inline constexpr int kIdrCalibrationsMenu = 6006;
inline constexpr int kIdViewCalibrations = 6401;
inline constexpr int kIdCreateCalibration = 6402;
inline constexpr int kIdRunStandards = 6403;
inline constexpr int kIdCreateQntResult = 6428;

const platform::ResourceTable& GetAssayResources();
// The module's text of that id; "" for an id it does not have.
std::string LoadAssayString(int id);

}  // namespace assay
