// The fundamental-parameters model: switches, per-analyte calibration
// polynomials, archive versions 1-7 and the registry record.
#include "material/fpreduction.h"

#include <algorithm>
#include <cmath>

#include "kolmmath/linear.h"
#include "material/materials.h"
#include "platform/archive.h"
#include "platform/registry.h"
#include "reductionio.h"

namespace material {

namespace {
constexpr const char* kSerializeName = "FPReductionSerialize";

// Out-of-range values go to the nearest end: -1 becomes 0 and 9 becomes 3.
CalcTypes ClampCalcType(int type) { return static_cast<CalcTypes>(std::clamp(type, 0, 3)); }
// Archives before version 7 kept a thickness flag: any non-zero value means
// the thickness is determined.
CalcTypes FromThicknessFlag(int flag) { return flag ? CalcThickness : CalcConcentrations; }
}  // namespace

// --- FPAnalyte ---------------------------------------------------------------

double FPAnalyte::Compute(double intensity) const {
  // An analyte without coefficients has no polynomial, and the degree below would wrap around for
  // a size of 0. Three coefficients give degree 2.
  if (coeffs.empty()) return 0.0;
  return kolmmath::poly(intensity, static_cast<unsigned>(coeffs.size() - 1), coeffs.data());
}

void FPAnalyte::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{2} << static_cast<int32_t>(coeffs.size());
    for (double c : coeffs) ar << c;
    return;
  }
  const int32_t version = detail::ReadInt(ar);
  if (version == 1)
    detail::ReadDouble(ar);  // a value of the old format, unused
  else if (version != 2)
    platform::Archive::ThrowBadIndex(kSerializeName);
  const uint32_t n = detail::ReadIntCount(ar, sizeof(double), kSerializeName);
  // The values are read into a local vector first, so an archive that ends inside the block leaves
  // the current coefficients alone.
  std::vector<double> read(n);
  for (double& c : read) ar >> c;
  coeffs = std::move(read);
}

bool FPAnalyte::operator!=(const FPAnalyte& other) const {
  // Coefficients must match exactly. A NaN or infinite one counts as a difference even against
  // itself, so a record holding one is reported as changed.
  if (coeffs.size() != other.coeffs.size()) return true;
  for (size_t i = 0; i < coeffs.size(); ++i)
    if (!std::isfinite(coeffs[i]) || coeffs[i] != other.coeffs[i]) return true;
  return false;
}

// --- FPReduction -------------------------------------------------------------

FPReduction::FPReduction(unsigned nAnalytes) : analytes_(nAnalytes) { Default(); }

// Resets the switches only; the calibration polynomials in analytes_ stay.
void FPReduction::Default() {
  thinFilm_ = false;
  calcType_ = CalcConcentrations;
  secondary_ = true;
  maxSigma_ = kDefaultMaxSigma;
}

void FPReduction::SetCalcType(CalcTypes type) { calcType_ = ClampCalcType(type); }

std::unique_ptr<Reduction> FPReduction::GetCopy() const { return std::make_unique<FPReduction>(*this); }

int FPReduction::operator!=(const Reduction& other) const {
  // The shared part is compared first, then the type: a reduction of another kind always counts as
  // different.
  if (Reduction::operator!=(other)) return 1;
  const auto* fp = dynamic_cast<const FPReduction*>(&other);
  if (!fp) return 1;
  if (thinFilm_ != fp->thinFilm_ || secondary_ != fp->secondary_ ||
      analytes_.size() != fp->analytes_.size() || calcType_ != fp->calcType_ ||
      maxSigma_ != fp->maxSigma_)
    return 1;
  for (size_t i = 0; i < analytes_.size(); ++i)
    if (analytes_[i] != fp->analytes_[i]) return 1;
  return 0;
}

// Storing writes version 7: version, thin-film switch, calculation type, secondary switch, maximum
// sigma, the base record, then one block per analyte. Reading must follow the stored order
// exactly, because the fields carry no names.
void FPReduction::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{7} << int32_t{thinFilm_} << static_cast<int32_t>(calcType_) << int32_t{secondary_}
       << maxSigma_;
    Reduction::Serialize(ar);
    for (FPAnalyte& a : analytes_) a.Serialize(ar);
    return;
  }
  // Read into a copy, so that a failing archive leaves this record as it was.
  FPReduction r(*this);
  const int32_t version = detail::ReadInt(ar);
  if (version < 1 || version > 7) platform::Archive::ThrowBadIndex(kSerializeName);
  // Only versions 6 and 7 store a maximum sigma and overwrite this value; the others keep it.
  r.maxSigma_ = kOldMaxSigma;
  switch (version) {
    case 7:
      r.thinFilm_ = detail::ReadBoolInt(ar);
      // A stored type outside 0-3 is clamped like a registry value.
      r.calcType_ = ClampCalcType(detail::ReadInt(ar));
      r.secondary_ = detail::ReadBoolInt(ar);
      ar >> r.maxSigma_;
      r.Reduction::Serialize(ar);
      break;
    case 6:
    case 5:
    case 4:
    // Four layouts share this branch. Version 6 adds the maximum sigma, versions 3 and 4 carry a
    // text, and version 3 has a standard where the later ones have the base record.
    case 3: {
      r.thinFilm_ = detail::ReadBoolInt(ar);
      r.calcType_ = FromThicknessFlag(detail::ReadInt(ar));
      r.secondary_ = detail::ReadBoolInt(ar);
      if (version == 6) ar >> r.maxSigma_;
      if (version <= 4) {
        std::string dropped;  // a text the model no longer uses
        ar >> dropped;
      }
      if (version >= 4) {
        r.Reduction::Serialize(ar);
      } else {
        Standard dropped;  // the old reduction's own standard record
        // The record is thrown away, but it must be read to bring the archive to the analyte
        // blocks behind it.
        dropped.Serialize(ar);
      }
      break;
    }
    case 2: {
      r.calcType_ = FromThicknessFlag(detail::ReadInt(ar));
      r.secondary_ = detail::ReadBoolInt(ar);
      Standard dropped;
      dropped.Serialize(ar);
      break;
    }
    case 1:
      r.calcType_ = CalcConcentrations;
      r.secondary_ = true;
      break;
  }
  // One block per analyte of the reduction as created; the count is not stored.
  for (FPAnalyte& a : r.analytes_) a.Serialize(ar);
  *this = std::move(r);
}

// These four keep analytes_ in step with the material's analyte list, since the two are matched by
// index.
void FPReduction::MoveAnalyte(unsigned from, unsigned to) { detail::MoveEntry(analytes_, from, to); }
void FPReduction::SwapAnalytes(unsigned a, unsigned b) { detail::SwapEntries(analytes_, a, b); }
void FPReduction::InsertAnalyte(unsigned position) { detail::InsertEntry(analytes_, position, FPAnalyte{}); }
void FPReduction::RemoveAnalyte(unsigned position) { detail::RemoveEntry(analytes_, position); }

void FPReduction::WriteRegistry(const BaseMaterial& material, platform::RegKey& key) const {
  WriteKeyInt(key, "Thin Film", thinFilm_ ? 1 : 0);
  // The value holds the whole calculation type, 0 to 3, although the name reads like a switch.
  WriteKeyInt(key, "Determine Thickness", static_cast<int>(calcType_));
  WriteKeyInt(key, "Secondary Enhancement", secondary_ ? 1 : 0);
  WriteKeyDouble(key, "Max Sigma", maxSigma_);
  // The smaller count bounds the loop, so that neither list is read past its end if their sizes
  // differ.
  const unsigned n = std::min(GetNAnalytes(), material.GetNAnalytes());
  for (unsigned i = 0; i < n; ++i) {
    platform::RegKey sub = GetKeySubKey(key, material.GetAnalyte(i).name);
    detail::WriteKeyDoubles(sub, "Calibration", analytes_[i].coeffs);
  }
}

void FPReduction::ReadRegistry(const BaseMaterial& material, const platform::RegKey& key) {
  // The defaults set here also serve as the fallback for each value missing from the key.
  Default();
  thinFilm_ = GetKeyInt(key, "Thin Film", thinFilm_) != 0;
  calcType_ = ClampCalcType(GetKeyInt(key, "Determine Thickness", calcType_));
  secondary_ = GetKeyInt(key, "Secondary Enhancement", secondary_) != 0;
  maxSigma_ = GetKeyDouble(key, "Max Sigma", maxSigma_);
  const unsigned n = std::min(GetNAnalytes(), material.GetNAnalytes());
  for (unsigned i = 0; i < n; ++i) {
    platform::RegKey sub = OpenKeySubKey(key, material.GetAnalyte(i).name);
    // An analyte without a subkey keeps the coefficients it has, while one whose subkey lacks
    // readable calibration values loses them.
    if (!sub.IsOpen()) continue;
    if (!detail::GetKeyDoubles(sub, "Calibration", analytes_[i].coeffs)) analytes_[i].coeffs.clear();
  }
}

}  // namespace material
