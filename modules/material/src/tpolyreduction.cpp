// The thickness polynomial: coefficients with their errors, the thickness
// and its propagated error, the archive and the registry record.
#include "material/tpolyreduction.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/archive.h"
#include "platform/registry.h"
#include "reductionio.h"

namespace material {

namespace {
constexpr const char* kSerializeName = "LTReductionSerialize";
const char* const kCoeffNames[3] = {"Coeff0", "Coeff1", "Coeff2"};
const char* const kErrorNames[3] = {"CoeffError0", "CoeffError1", "CoeffError2"};
}  // namespace

tPolyReduction::tPolyReduction(unsigned nAnalytes) : nAnalytes_(nAnalytes) { Default(); }

void tPolyReduction::Default() {
  maxSigma_ = kDefaultMaxSigma;
  includeErrors_ = false;
  coeffs_.fill(0.0);
  coeffErrors_.fill(0.0);
}

size_t tPolyReduction::Index(int i) {
  if (i < 0 || i > 2) throw std::out_of_range("tPolyReduction coefficient " + std::to_string(i));
  return static_cast<size_t>(i);
}

std::unique_ptr<Reduction> tPolyReduction::GetCopy() const {
  return std::make_unique<tPolyReduction>(*this);
}

int tPolyReduction::operator!=(const Reduction& other) const {
  const auto* t = dynamic_cast<const tPolyReduction*>(&other);
  if (!t || Reduction::operator!=(other)) return 1;
  return coeffs_ != t->coeffs_ || coeffErrors_ != t->coeffErrors_ || includeErrors_ != t->includeErrors_;
}

void tPolyReduction::InsertAnalyte(unsigned position) {
  // An insertion beyond the end grows the material's list to position + 1.
  nAnalytes_ = position >= nAnalytes_ ? position + 1 : nAnalytes_ + 1;
}

void tPolyReduction::RemoveAnalyte(unsigned position) {
  if (position < nAnalytes_) --nAnalytes_;
}

void tPolyReduction::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << maxSigma_ << int32_t{includeErrors_};
    for (double c : coeffs_) ar << c;
    for (double e : coeffErrors_) ar << e;
    Reduction::Serialize(ar);
    return;
  }
  tPolyReduction r(*this);
  if (detail::ReadInt(ar) != 1) platform::Archive::ThrowBadIndex(kSerializeName);
  ar >> r.maxSigma_;
  r.includeErrors_ = detail::ReadBoolInt(ar);
  for (double& c : r.coeffs_) ar >> c;
  for (double& e : r.coeffErrors_) ar >> e;
  r.Reduction::Serialize(ar);
  *this = r;
}

void tPolyReduction::WriteRegistry(const BaseMaterial&, platform::RegKey& key) const {
  WriteKeyDouble(key, "Max Sigma", maxSigma_);
  WriteKeyInt(key, "Include Errors", includeErrors_ ? 1 : 0);
  for (int i = 0; i < 3; ++i) {
    WriteKeyDouble(key, kCoeffNames[i], coeffs_[i]);
    WriteKeyDouble(key, kErrorNames[i], coeffErrors_[i]);
  }
}

void tPolyReduction::ReadRegistry(const BaseMaterial&, const platform::RegKey& key) {
  maxSigma_ = GetKeyDouble(key, "Max Sigma", maxSigma_);
  includeErrors_ = GetKeyInt(key, "Include Errors", includeErrors_) != 0;
  for (int i = 0; i < 3; ++i) {
    coeffs_[i] = GetKeyDouble(key, kCoeffNames[i], coeffs_[i]);
    coeffErrors_[i] = GetKeyDouble(key, kErrorNames[i], coeffErrors_[i]);
  }
}

double tPolyReduction::ComputeCoeffs(double intensity) const {
  return coeffs_[0] + intensity * (coeffs_[1] + intensity * coeffs_[2]);
}

double tPolyReduction::ComputeCoeffError(double I, double sigmaI) const {
  if (I == 0.0) return 0.0;
  const double c0 = coeffs_[0], c1 = coeffs_[1], c2 = coeffs_[2];
  const bool inc = includeErrors_;
  // The intensity enters both c1 I and c2 I²: its error moves the thickness
  // by the slope dt/dI = c1 + 2 c2 I, not by two independent terms.
  const double slope = c1 + 2.0 * c2 * I;
  double m = slope * slope * sigmaI * sigmaI;
  // The coefficients' own errors, each through its term: σc0, I σc1, I² σc2.
  if (inc && c0 != 0.0) m += coeffErrors_[0] * coeffErrors_[0];
  if (inc && c1 != 0.0) m += I * I * coeffErrors_[1] * coeffErrors_[1];
  if (inc && c2 != 0.0) m += I * I * I * I * coeffErrors_[2] * coeffErrors_[2];
  return std::sqrt(m);
}

}  // namespace material
