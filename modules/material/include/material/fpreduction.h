// The fundamental-parameters model (ReductionTypes 1): concentrations and
// thicknesses are solved by the FP physics library. The reduction holds the
// model switches and, per analyte, an optional calibration polynomial that
// replaces the measured standards as the source of the analyte's reference
// factor.
#pragma once

#include <memory>
#include <vector>

#include "material/reduction.h"

namespace material {

// One analyte's calibration polynomial c0 + c1 I + ... + ck I^k of the
// sample's intensity I (counts per second); empty = no polynomial.
class FPAnalyte {
public:
  std::vector<double> coeffs;  // ascending powers

  bool HasCalibration() const { return !coeffs.empty(); }
  // The reference factor at intensity I; 0 without a polynomial.
  double Compute(double intensity) const;

  // Written as version 2: count, then the doubles. Version 1 has one
  // skipped double before the count. Other versions throw badIndex
  // "FPReductionSerialize".
  void Serialize(platform::Archive& ar);

  // Different when the counts differ, a coefficient of this record is not
  // finite (a NaN record differs even from itself), or a coefficient differs.
  bool operator!=(const FPAnalyte& other) const;
  bool operator==(const FPAnalyte& other) const { return !(*this != other); }
};

class FPReduction : public Reduction {
public:
  static constexpr const char* kClassName = "FPReduction";
  static constexpr double kDefaultMaxSigma = 0.0005;
  // What archives older than version 6 imply.
  static constexpr double kOldMaxSigma = 0.0001;

  explicit FPReduction(unsigned nAnalytes = 0);
  FPReduction(const FPReduction&) = default;
  FPReduction& operator=(const FPReduction&) = default;

  // Thin film false, concentrations, secondary enhancement on, max sigma
  // 0.0005; the analytes are kept.
  void Default();

  const char* GetClassName() const override { return kClassName; }
  void Serialize(platform::Archive& ar) override;
  int operator!=(const Reduction& other) const override;
  unsigned GetNAnalytes() const override { return static_cast<unsigned>(analytes_.size()); }
  ReductionTypes GetType() const override { return FundamentalParameters; }
  std::unique_ptr<Reduction> GetCopy() const override;
  void MoveAnalyte(unsigned from, unsigned to) override;
  void SwapAnalytes(unsigned a, unsigned b) override;
  void InsertAnalyte(unsigned position) override;
  void RemoveAnalyte(unsigned position) override;
  void WriteRegistry(const BaseMaterial& material, platform::RegKey& key) const override;
  void ReadRegistry(const BaseMaterial& material, const platform::RegKey& key) override;
  CalcTypes GetCalcType() const override { return calcType_; }
  bool IsThinFilm() const override { return thinFilm_; }

  FPAnalyte& GetAnalyte(unsigned i) { return analytes_.at(i); }
  const FPAnalyte& GetAnalyte(unsigned i) const { return analytes_.at(i); }

  void SetThinFilm(bool on) { thinFilm_ = on; }
  // Values outside 0-3 are clamped into that range.
  void SetCalcType(CalcTypes type);
  bool GetSecondary() const { return secondary_; }
  void SetSecondary(bool on) { secondary_ = on; }
  double GetMaxSigma() const { return maxSigma_; }
  void SetMaxSigma(double sigma) { maxSigma_ = sigma; }

private:
  std::vector<FPAnalyte> analytes_;
  bool thinFilm_ = false;
  CalcTypes calcType_ = CalcConcentrations;
  bool secondary_ = true;
  double maxSigma_ = kDefaultMaxSigma;
};

}  // namespace material
