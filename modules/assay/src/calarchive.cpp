// The calibration's archive record and registry form.
#include <algorithm>

#include "assay/materialcal.h"
#include "calio.h"
#include "kolmmfc/reghelpers.h"

namespace assay {

using platform::Archive;
using platform::ArchiveError;

namespace {

constexpr const char* kMaterialCalName = "MaterialCalSerialize";

// Smallest stored sizes of the records a calibration counts, so that a
// damaged count is refused before anything is allocated. An analyte holds
// its version and three texts (4 + 3 x 1 bytes), then its calibration
// block: version, instrument name, peak energy and width, concentration
// type (4 + 1 + 16 + 4 bytes). Standards and templates are appended as they
// are read.
constexpr size_t kMinAnalyteBytes = 32;
constexpr size_t kMinStandardBytes = 4;
constexpr size_t kMinTemplateBytes = 4;

// An alpha-coefficient reduction holds, for each analyte, an alpha and a
// row of betas per analyte: n x n x (n + 1) doubles, all of them stored.
bool AlphaReductionFits(material::ReductionTypes type, size_t nAnalytes, size_t bytesLeft) {
  if (type != material::LachanceTraill && type != material::ClaisseQuintin && type != material::RasberryHeinrich)
    return true;
  const double n = static_cast<double>(nAnalytes);
  return n * n * (n + 1.0) * 8.0 <= static_cast<double>(bytesLeft);
}

}  // namespace

void MaterialCal::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    BaseMaterial::Serialize(ar);
    ar << int32_t{5} << auxText << static_cast<int32_t>(analytes_.size())
       << static_cast<int32_t>(standards_.size()) << static_cast<int32_t>(templates_.size())
       << static_cast<int32_t>(GetReductionType()) << thicknessAnalyte;
    ownStandard.Serialize(ar);
    fitSettings.Serialize(ar);
    for (material::BaseAnalyteCal& analyte : analytes_) analyte.Serialize(ar);
    for (StandardCal& standard : standards_) standard.Serialize(ar);
    for (TemplateStruct& t : templates_) t.Serialize(ar, *this);
    if (material::Reduction* reduction = GetReduction()) reduction->Serialize(ar);
    return;
  }
  // Read into a copy, so that a damaged archive leaves this calibration as
  // it was.
  MaterialCal loaded(*this);
  loaded.Load(ar);
  *this = std::move(loaded);
}

void MaterialCal::Load(Archive& ar) {
  BaseMaterial::Serialize(ar);
  const int32_t version = detail::ReadInt(ar);
  if (version < 1 || version > 5) Archive::ThrowBadIndex(kMaterialCalName);
  ar >> auxText;
  analytes_.resize(detail::ReadCount(ar, kMinAnalyteBytes, kMaterialCalName));
  const size_t nStandards = detail::ReadCount(ar, kMinStandardBytes, kMaterialCalName);
  const size_t nTemplates = detail::ReadCount(ar, kMinTemplateBytes, kMaterialCalName);
  if (version == 4) detail::ReadInt(ar);  // a value no longer used
  const int32_t type = detail::ReadInt(ar);
  // A type this program has no reduction for would leave the reduction's
  // record unread and everything after it misread.
  if (type < material::NoReduction || type > material::ThicknessPolynomial)
    throw ArchiveError(ArchiveError::badIndex, kMaterialCalName, "The calibration's reduction type is unknown.");
  if (!AlphaReductionFits(static_cast<material::ReductionTypes>(type), analytes_.size(), ar.Remaining()))
    throw ArchiveError(ArchiveError::endOfFile, kMaterialCalName, "The archive ends before its records do.");
  SetReduction(static_cast<material::ReductionTypes>(type));
  if (type != material::NoReduction && !GetReduction())
    throw ArchiveError(ArchiveError::generic, kMaterialCalName, "The calibration's reduction could not be made.");
  if (version >= 2) {
    ar >> thicknessAnalyte;
    ownStandard.Serialize(ar);
  } else {
    thicknessAnalyte.clear();
    ownStandard = material::Standard(static_cast<int>(analytes_.size()));
  }
  if (version == 5 || version == 3)
    fitSettings.Serialize(ar);
  else if (version == 4)
    fitSettings.FittedPksSettings::Serialize(ar);
  else {
    fitSettings.Default();
    // Such a calibration's standards were fitted with the 3 keV windows
    // of the time: its unknowns are fitted the same way.
    fitSettings.peakFitWidth = 3.0;
  }
  for (material::BaseAnalyteCal& analyte : analytes_) analyte.Serialize(ar);
  detail::ReadGrowing(standards_, nStandards, [&](StandardCal& standard) { standard.Serialize(ar); });
  detail::ReadGrowing(templates_, nTemplates, [&](TemplateStruct& t) { t.Serialize(ar, *this); });
  if (material::Reduction* reduction = GetReduction()) reduction->Serialize(ar);
  CleanUpAfterRead();
}

void MaterialCal::CleanUpAfterRead() {
  CleanTemplates();
  for (StandardCal& standard : standards_) EnsureStandardPks(standard);
  StripPhantomStandardSpectra();
}

void MaterialCal::WriteRegistry(platform::RegKey& key) const {
  BaseMaterialCal::WriteRegistry(key);
  platform::RegKey fit = GetKeySubKey(key, "Profile Fit Settings");
  fitSettings.WriteRegistry(fit);
  DeleteKey(key, "Templates");
  platform::RegKey list = GetKeySubKey(key, "Templates");
  for (size_t i = 0; i < templates_.size(); ++i) {
    const TemplateStruct& t = templates_[i];
    // A name that is no single key name (empty, or holding a backslash
    // that would lead to a deeper key) cannot be stored.
    if (!detail::IsRegistryKeyName(t.GetName())) continue;
    platform::RegKey sub = GetKeySubKey(list, t.GetName());
    if (!sub.IsOpen()) continue;
    t.WriteRegistry(sub);
    WriteKeyInt(sub, "Order", static_cast<int>(i));
  }
}

void MaterialCal::ReadRegistry(const platform::RegKey& key) {
  BaseMaterialCal::ReadRegistry(key);
  platform::RegKey fit = OpenKeySubKey(key, "Profile Fit Settings");
  if (fit.IsOpen()) fitSettings.ReadRegistry(fit);

  templates_.clear();
  platform::RegKey list = OpenKeySubKey(key, "Templates");
  if (list.IsOpen()) {
    std::vector<int> orders;  // of the templates read, in their order
    const std::vector<std::string> names = list.EnumSubKeys();
    for (size_t index = 0; index < names.size(); ++index) {
      platform::RegKey sub = OpenKeySubKey(list, names[index]);
      if (!sub.IsOpen()) continue;
      TemplateStruct t;
      t.settings.name = names[index];
      t.ReadRegistry(sub, *this);
      t.settings.name = names[index];
      const int order = GetKeyInt(sub, "Order", static_cast<int>(index));
      // Before the first template of equal or greater order.
      const auto at = std::lower_bound(orders.begin(), orders.end(), order);
      const auto p = at - orders.begin();
      orders.insert(at, order);
      templates_.insert(templates_.begin() + p, std::move(t));
    }
  }

  // The templates are the calibration's own copies, as its forms edited
  // them: a run of its standards measures with these. Taking the user's
  // stored template of the same name is the explicit Update Acquisition
  // Templates command, never a side effect of reading.
  CleanUpAfterRead();
}

}  // namespace assay
