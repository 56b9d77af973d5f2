/*
 * Adds calibration data to analytes, standards and materials: peak settings and drift per analyte,
 * measured intensities per standard, and a reduction owned by the material. The intensity arrays
 * run parallel to a standard's concentrations and a reduction is sized for the material's analyte
 * count, so edits to the analyte list are passed on to both. Loading runs base first, because the
 * base part brings the count by which the rest is sized. Clearing a sample asks the material's
 * reduction for its calculation type, which decides which results are wiped.
 */
#include "material/calibration.h"

#include <algorithm>
#include <numeric>

#include "kolmmfc/reghelpers.h"
#include "material/module.h"
#include "reductionio.h"

namespace material {

namespace {

constexpr const char* kAnalyteCalName = "AnalyteCalSerialize";
constexpr const char* kStandardCalName = "BaseStandardCalSerialize";

// Keeps a number read from an archive or the registry within 0 to 2 before the cast: 7 becomes 2
// and -1 becomes 0.
ConcTypes ClampConcType(int type) { return static_cast<ConcTypes>(std::clamp(type, 0, 2)); }

}  // namespace

std::string LoadCalString(int id) {
  std::string text = LoadModString(id);
  // The module's string wins; the built-in text below is used when it is empty, and an id without
  // one yields an empty string.
  if (!text.empty()) return text;
  switch (id) {
    case kIdsNotAnalyzed: return "Not Analyzed";
    default: return {};
  }
}

// --- BaseAnalyteCal ----------------------------------------------------------

bool BaseAnalyteCal::operator!=(const BaseAnalyteCal& other) const {
  return Analyte::operator!=(other) || peakEnergy != other.peakEnergy || peakWidth != other.peakWidth ||
         maxConc != other.maxConc || minConc != other.minConc || concType != other.concType ||
         driftCorrection != other.driftCorrection || driftDate != other.driftDate ||
         instrumentName != other.instrumentName;
}

// Factor from wt%, in which concentrations are kept, to this analyte's unit. For ppm it is 1e4, so
// 0.05 wt% becomes 500.
double BaseAnalyteCal::GetUnitMult() const { return GetConcTypeFact(concType); }

// The base analyte block comes first, then a versioned block. Storing writes layout 5, loading
// accepts 1 to 5. The field order is the format, so a new field needs a new version and a matching
// branch on the load side.
void BaseAnalyteCal::Serialize(platform::Archive& ar) {
  Analyte::Serialize(ar);
  if (ar.IsStoring()) {
    ar << int32_t{5} << instrumentName << peakEnergy << peakWidth << static_cast<int32_t>(concType) << maxConc
       << minConc << driftCorrection << static_cast<int32_t>(driftDate);
    return;
  }
  const int32_t version = detail::ReadInt(ar);
  if (version < 1 || version > 5) platform::Archive::ThrowBadIndex(kAnalyteCalName);
  ar >> instrumentName >> peakEnergy >> peakWidth;
  // The values are dropped but still have to be read, since the concentration type follows them in
  // the stream.
  if (version < 5) {
    detail::ReadDouble(ar);  // two values of the first layouts, no longer used
    detail::ReadDouble(ar);
  }
  concType = ClampConcType(detail::ReadInt(ar));
  // Fields that older layouts lack get the values of Default(). A version 1 record ends with
  // limits 0 to 100 and a drift factor of 1.0; a version 2 record brings its own limits but still
  // gets that factor.
  maxConc = 100.0;
  minConc = 0.0;
  driftCorrection = 1.0;
  driftDate = 0;
  if (version >= 2) ar >> maxConc >> minConc;
  if (version >= 3) {
    ar >> driftCorrection;
    driftDate = detail::ReadInt(ar);
  }
}

void BaseAnalyteCal::Default() {
  Analyte::Default();
  peakEnergy = 0.0;
  peakWidth = 0.0;
  maxConc = 100.0;
  minConc = 0.0;
  concType = ConcWtPercent;
  driftCorrection = 1.0;
  driftDate = 0;
  instrumentName.clear();
}

unsigned BaseAnalyteCal::GetFormatType() const { return GetCalibrationAnalyteFormatId(); }

void BaseAnalyteCal::WriteRegistry(platform::RegKey& key) const {
  Analyte::WriteRegistry(key);
  WriteKeyDouble(key, "Peak Energy", peakEnergy);
  WriteKeyDouble(key, "Peak Width", peakWidth);
  WriteKeyInt(key, "Concentration Type", static_cast<int>(concType));
  WriteKeyDouble(key, "Maximum Concentration", maxConc);
  WriteKeyDouble(key, "Minimum Concentration", minConc);
  WriteKeyDouble(key, "Drift Correction", driftCorrection);
  WriteKeyInt(key, "Drift Correction Date", static_cast<int>(driftDate));
  WriteKeyString(key, "Instrument Name", std::string_view(instrumentName));
}

void BaseAnalyteCal::ReadRegistry(const platform::RegKey& key) {
  // The qualified call resets this level and its base, not the fields of a class derived from it.
  // The values set here are the fallbacks handed to the reads below.
  BaseAnalyteCal::Default();
  Analyte::ReadRegistry(key);
  peakEnergy = GetKeyDouble(key, "Peak Energy", peakEnergy);
  peakWidth = GetKeyDouble(key, "Peak Width", peakWidth);
  concType = ClampConcType(GetKeyInt(key, "Concentration Type", static_cast<int>(concType)));
  maxConc = GetKeyDouble(key, "Maximum Concentration", maxConc);
  minConc = GetKeyDouble(key, "Minimum Concentration", minConc);
  driftCorrection = GetKeyDouble(key, "Drift Correction", driftCorrection);
  driftDate = GetKeyInt(key, "Drift Correction Date", static_cast<int>(driftDate));
  instrumentName = GetKeyString(key, "Instrument Name", instrumentName);
}

// --- BaseStandardCal ---------------------------------------------------------

BaseStandardCal::BaseStandardCal(int n)
    : Standard(n), I_(static_cast<size_t>(std::max(n, 0)), 0.0), IError_(I_.size(), 0.0) {}

// A plain standard has no intensities, so both arrays are resized to the new analyte count and
// zeroed; readings held before are lost.
BaseStandardCal& BaseStandardCal::operator=(const Standard& other) {
  Standard::operator=(other);
  I_.assign(GetNAnalytes(), 0.0);
  IError_.assign(GetNAnalytes(), 0.0);
  return *this;
}

bool BaseStandardCal::operator!=(const BaseStandardCal& other) const {
  return Standard::operator!=(other) || I_ != other.I_ || IError_ != other.IError_;
}

void BaseStandardCal::SetI(unsigned i, double intensity, double intensityError) {
  // An index past the end is ignored, matching GetI and GetIError, which answer 0.0 for it.
  if (i >= I_.size()) return;
  I_[i] = intensity;
  IError_[i] = intensityError;
}

double BaseStandardCal::GetI(unsigned i) const { return i < I_.size() ? I_[i] : 0.0; }

double BaseStandardCal::GetIError(unsigned i) const { return i < IError_.size() ? IError_[i] : 0.0; }

// Needs at least one analyte and a nonzero total intensity: 0, 0 and 12.5 will do, the zeros of a
// freshly defaulted standard will not.
bool BaseStandardCal::CanCompute() const {
  if (GetNAnalytes() == 0) return false;
  return std::accumulate(I_.begin(), I_.end(), 0.0) != 0.0;
}

void BaseStandardCal::ResetI(const BaseMaterialCal& cal, const char* instrument) {
  // A null instrument is taken as the empty name, since a string_view must not be built from a
  // null pointer.
  const std::string_view name = instrument ? instrument : "";
  // Standard and material may differ in count, so the loop stops at the smaller: 4 intensities
  // against 3 analytes visits indices 0 to 2.
  const unsigned n = std::min<unsigned>(static_cast<unsigned>(I_.size()), cal.GetNAnalytes());
  for (unsigned i = 0; i < n; ++i)
    if (cal.GetBaseCalAnalyte(i).instrumentName == name) I_[i] = 0.0;
}

// Changes the material's analytes, not this standard, which merely limits how many are visited.
void BaseStandardCal::ResetDrift(BaseMaterialCal& cal, const char* instrument) const {
  const std::string_view name = instrument ? instrument : "";
  const unsigned n = std::min(GetNAnalytes(), cal.GetNAnalytes());
  for (unsigned i = 0; i < n; ++i) {
    BaseAnalyteCal& analyte = cal.GetBaseCalAnalyte(i);
    if (analyte.instrumentName != name) continue;
    analyte.driftCorrection = 1.0;
    analyte.driftDate = 0;
  }
}

void BaseStandardCal::Serialize(platform::Archive& ar) {
  Standard::Serialize(ar);
  // Counted after the base call, because loading replaces the concentrations there and with them
  // the number of intensities to expect.
  const size_t n = GetNAnalytes();
  if (ar.IsStoring()) {
    ar << int32_t{2};
    // The getters give 0.0 past the end, so n pairs are written even if the arrays are shorter,
    // and the reader's count holds.
    for (size_t i = 0; i < n; ++i) ar << GetI(static_cast<unsigned>(i)) << GetIError(static_cast<unsigned>(i));
    return;
  }
  const int32_t version = detail::ReadInt(ar);
  if (version != 1 && version != 2) platform::Archive::ThrowBadIndex(kStandardCalName);
  // Version 2 stores intensity and error, 16 bytes together; version 1 has the intensity alone. A
  // bad count fails before anything is allocated: with 40 bytes left, version 2 allows 2 analytes
  // and version 1 allows 5.
  const size_t perAnalyte = version == 2 ? 16 : 8;
  if (n > ar.Remaining() / perAnalyte) platform::Archive::Fail(platform::ArchiveError::endOfFile, kStandardCalName);
  I_.assign(n, 0.0);
  IError_.assign(n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    ar >> I_[i];
    if (version == 2) ar >> IError_[i];
  }
}

void BaseStandardCal::Default() {
  Standard::Default();
  I_.assign(GetNAnalytes(), 0.0);
  IError_.assign(GetNAnalytes(), 0.0);
}

// The base and both arrays are edited at the same index, so that entry i keeps describing one
// analyte. Remove, move and swap follow the same pattern.
void BaseStandardCal::InsertAnalyte(unsigned i) {
  Standard::InsertAnalyte(i);
  detail::InsertEntry(I_, i, 0.0);
  detail::InsertEntry(IError_, i, 0.0);
}

void BaseStandardCal::RemoveAnalyte(const BaseMaterial& material, unsigned i) {
  Standard::RemoveAnalyte(material, i);
  detail::RemoveEntry(I_, i);
  detail::RemoveEntry(IError_, i);
}

void BaseStandardCal::MoveAnalyte(unsigned from, unsigned to) {
  Standard::MoveAnalyte(from, to);
  detail::MoveEntry(I_, from, to);
  detail::MoveEntry(IError_, from, to);
}

void BaseStandardCal::SwapAnalytes(unsigned i, unsigned j) {
  Standard::SwapAnalytes(i, j);
  detail::SwapEntries(I_, i, j);
  detail::SwapEntries(IError_, i, j);
}

void BaseStandardCal::WriteRegistry(platform::RegKey& key) const {
  Standard::WriteRegistry(key);
  detail::WriteKeyDoubles(key, "Standard Calibration Intensity", I_);
  detail::WriteKeyDoubles(key, "Standard Calibration Intensity Error", IError_);
}

void BaseStandardCal::ReadRegistry(unsigned n, const platform::RegKey& key) {
  Standard::ReadRegistry(n, key);
  // Zeros come first: if the intensities are missing or do not number n, both arrays stay zero. A
  // bad error entry leaves just the errors at zero.
  I_.assign(n, 0.0);
  IError_.assign(n, 0.0);
  std::vector<double> values;
  if (!detail::GetKeyDoubles(key, "Standard Calibration Intensity", values) || values.size() != n) return;
  I_ = values;
  if (detail::GetKeyDoubles(key, "Standard Calibration Intensity Error", values) && values.size() == n)
    IError_ = values;
}

// --- BaseMaterialCal ---------------------------------------------------------

BaseMaterialCal::BaseMaterialCal(const BaseMaterialCal& other)
    : BaseMaterial(other),
      auxText(other.auxText),
      ownStandard(other.ownStandard),
      thicknessAnalyte(other.thicknessAnalyte) {
  CopyRed(other);
}

BaseMaterialCal& BaseMaterialCal::operator=(const BaseMaterialCal& other) {
  // CopyRed drops the present reduction before it looks at the other one, so a material assigned
  // to itself would lose its reduction without this test.
  if (this == &other) return *this;
  BaseMaterial::operator=(other);
  auxText = other.auxText;
  ownStandard = other.ownStandard;
  thicknessAnalyte = other.thicknessAnalyte;
  CopyRed(other);
  return *this;
}

bool BaseMaterialCal::operator!=(const BaseMaterialCal& other) const {
  if (BaseMaterial::operator!=(other) || auxText != other.auxText) return true;
  const Reduction* mine = reduction_.get();
  const Reduction* theirs = other.reduction_.get();
  // Past this line both reductions are present or both absent, so testing mine is enough before
  // both are dereferenced.
  if ((mine == nullptr) != (theirs == nullptr)) return true;
  if (mine && (*mine != *theirs)) return true;
  return thicknessAnalyte != other.thicknessAnalyte || ownStandard != other.ownStandard;
}

void BaseMaterialCal::Default() {
  BaseMaterial::Default();
  SetReduction(NoReduction);
}

unsigned BaseMaterialCal::GetAnalyteFormatType() const { return GetCalibrationAnalyteFormatId(); }

void BaseMaterialCal::InsertAnalyte(unsigned i) {
  BaseMaterial::InsertAnalyte(i);
  if (reduction_) reduction_->InsertAnalyte(i);
  ownStandard.InsertAnalyte(i);
}

void BaseMaterialCal::RemoveAnalyte(unsigned i) {
  BaseMaterial::RemoveAnalyte(i);
  if (i >= GetNAnalytes()) return;
  if (reduction_) reduction_->RemoveAnalyte(i);
  ownStandard.RemoveAnalyte(*this, i);
}

void BaseMaterialCal::MoveAnalyte(unsigned from, unsigned to) {
  BaseMaterial::MoveAnalyte(from, to);
  if (reduction_) reduction_->MoveAnalyte(from, to);
  ownStandard.MoveAnalyte(from, to);
}

void BaseMaterialCal::SwapAnalytes(unsigned i, unsigned j) {
  BaseMaterial::SwapAnalytes(i, j);
  if (reduction_) reduction_->SwapAnalytes(i, j);
  ownStandard.SwapAnalytes(i, j);
}

ReductionTypes BaseMaterialCal::GetReductionType() const {
  return reduction_ ? reduction_->GetType() : NoReduction;
}

// With no reduction the answer is CalcNothing, so callers such as ClearAnalysis need not test for
// one.
CalcTypes BaseMaterialCal::GetCalcType() const { return reduction_ ? reduction_->GetCalcType() : CalcNothing; }

bool BaseMaterialCal::IsThinFilm() const { return reduction_ ? reduction_->IsThinFilm() : false; }

void BaseMaterialCal::SetReduction(ReductionTypes type) {
  // A reduction that already fits in type and analyte count is kept with its contents. One built
  // for 2 analytes is replaced once the material has 3, even if the type is the same.
  if (type == GetReductionType() && (!reduction_ || reduction_->GetNAnalytes() == GetNAnalytes())) return;
  // Released first, so a failing MakeReduction leaves no reduction rather than one of the wrong
  // type or size. The exception stops here; GetReductionType() shows the outcome.
  reduction_.reset();
  try {
    reduction_ = MakeReduction(type, GetNAnalytes());
  } catch (const std::exception&) {
    reduction_.reset();
  }
}

void BaseMaterialCal::CopyRed(const BaseMaterialCal& other) {
  reduction_.reset();
  if (!other.reduction_) return;
  try {
    // The reduction has a single owner, so it is cloned, not shared. If cloning throws, the copy
    // goes on without one.
    reduction_ = other.reduction_->GetCopy();
  } catch (const std::exception&) {
    reduction_.reset();
  }
}

void BaseMaterialCal::SerializeReduction(platform::Archive& ar) {
  if (ar.IsStoring()) {
    // The type goes ahead of the data, since the loader has to build the matching object before it
    // can read into it.
    ar << static_cast<int32_t>(GetReductionType());
    if (reduction_) reduction_->Serialize(ar);
    return;
  }
  // The new object is sized by GetNAnalytes(), so the material's analytes must be loaded before
  // this runs.
  SetReduction(static_cast<ReductionTypes>(detail::ReadInt(ar)));
  if (reduction_) reduction_->Serialize(ar);
}

bool BaseMaterialCal::CanCompute() const {
  double sumC = 0.0, sumI = 0.0;
  for (unsigned s = 0; s < GetNStandards(); ++s) {
    const BaseStandardCal& standard = GetBaseCalStandard(s);
    for (unsigned i = 0; i < standard.GetNAnalytes(); ++i) {
      sumC += standard.GetC(i);
      sumI += standard.GetI(i);
    }
    if (sumC != 0.0 && sumI != 0.0) return true;
  }
  return false;
}

void BaseMaterialCal::AssignThickness(Standard& standard) const {
  standard.thickness = ownStandard.thickness;
  standard.thicknessError = ownStandard.thicknessError;
  standard.density = ownStandard.density;
}

void BaseMaterialCal::AssignComposition(Standard& standard) const {
  for (unsigned i = 0; i < GetNAnalytes(); ++i) standard.SetC(i, ownStandard.GetC(i), ownStandard.GetCError(i));
}

void BaseMaterialCal::WriteRegistry(platform::RegKey& key) const {
  BaseMaterial::WriteRegistry(key);
  WriteKeyInt(key, "Reduction Type", static_cast<int>(GetReductionType()));
  ownStandard.WriteRegistry(key);
  WriteKeyString(key, "Thickness Analyte", std::string_view(thicknessAnalyte));
  // A record of an earlier reduction must not be read into the next one.
  DeleteKey(key, "Reduction");
  if (!reduction_) return;
  platform::RegKey sub = GetKeySubKey(key, "Reduction");
  reduction_->WriteRegistry(*this, sub);
}

void BaseMaterialCal::ReadRegistry(const platform::RegKey& key) {
  Default();
  BaseMaterial::ReadRegistry(key);
  // The base read has settled the analyte count by now; ownStandard and SetReduction below are
  // both sized by it.
  ownStandard.ReadRegistry(GetNAnalytes(), key);
  thicknessAnalyte = GetKeyString(key, "Thickness Analyte", thicknessAnalyte);
  SetReduction(static_cast<ReductionTypes>(GetKeyInt(key, "Reduction Type", NoReduction)));
  if (!reduction_) return;
  platform::RegKey sub = OpenKeySubKey(key, "Reduction");
  // Without the subkey the reduction stays as SetReduction left it.
  if (sub.IsOpen()) reduction_->ReadRegistry(*this, sub);
}

// --- BaseQntSampleStruct -----------------------------------------------------

bool BaseQntSampleStruct::operator!=(const BaseQntSampleStruct& other) const {
  return name != other.name || flag != other.flag || iterations != other.iterations || status != other.status ||
         warnings != other.warnings;
}

bool BaseQntSampleStruct::CanCompute() const {
  return GetBaseCalMatl().CanCompute() && GetBaseCalStandard().CanCompute();
}

void BaseQntSampleStruct::ClearAnalysis() {
  iterations = 0;
  status = LoadCalString(kIdsNotAnalyzed);
  // A pure thickness calculation clears the thickness and keeps the concentrations; with
  // CalcNothing both stay.
  GetBaseCalStandard().ResetAnalysis(GetBaseCalMatl().GetCalcType());
}

void BaseQntSampleStruct::ClearAnalysis(const char* instrument) {
  ClearAnalysis();
  // Also zeroes the intensities of analytes assigned to this instrument; those of other
  // instruments stay.
  GetBaseCalStandard().ResetI(GetBaseCalMatl(), instrument);
}

}  // namespace material
