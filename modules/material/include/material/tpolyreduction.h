// The thickness polynomial (ReductionTypes 5): the thickness of a thin film
// from the intensity I of one analyte (the material's thickness analyte),
// t = c0 + c1 I + c2 I², fitted to the standards. Intensities in counts per
// second, thicknesses in the calibration's stored unit (cm, or g/cm²).
#pragma once

#include <array>
#include <memory>

#include "material/reduction.h"

namespace material {

class tPolyReduction : public Reduction {
public:
  static constexpr const char* kClassName = "tPolyReduction";
  static constexpr double kDefaultMaxSigma = 0.0005;

  explicit tPolyReduction(unsigned nAnalytes = 0);
  tPolyReduction(const tPolyReduction&) = default;
  tPolyReduction& operator=(const tPolyReduction&) = default;

  // Max sigma 0.0005, include errors off, the coefficients and their errors
  // 0; the analyte count is kept.
  void Default();

  const char* GetClassName() const override { return kClassName; }
  void Serialize(platform::Archive& ar) override;
  // Different when the other is no tPolyReduction, or a coefficient, a
  // coefficient error or the include-errors flag differs. Max sigma and the
  // analyte count are not compared.
  int operator!=(const Reduction& other) const override;
  unsigned GetNAnalytes() const override { return nAnalytes_; }
  ReductionTypes GetType() const override { return ThicknessPolynomial; }
  std::unique_ptr<Reduction> GetCopy() const override;
  // No per-analyte data: moves and swaps change nothing.
  void MoveAnalyte(unsigned, unsigned) override {}
  void SwapAnalytes(unsigned, unsigned) override {}
  void InsertAnalyte(unsigned position) override;
  void RemoveAnalyte(unsigned position) override;
  void WriteRegistry(const BaseMaterial& material, platform::RegKey& key) const override;
  // A missing entry keeps its current value.
  void ReadRegistry(const BaseMaterial& material, const platform::RegKey& key) override;
  CalcTypes GetCalcType() const override { return CalcThickness; }
  bool IsThinFilm() const override { return true; }

  // Coefficient i (0-2) and its error; std::out_of_range otherwise.
  double& GetCoeff(int i) { return coeffs_.at(Index(i)); }
  double GetCoeff(int i) const { return coeffs_.at(Index(i)); }
  double& GetCoeffError(int i) { return coeffErrors_.at(Index(i)); }
  double GetCoeffError(int i) const { return coeffErrors_.at(Index(i)); }

  double GetMaxSigma() const { return maxSigma_; }
  void SetMaxSigma(double sigma) { maxSigma_ = sigma; }
  bool GetIncludeErrors() const { return includeErrors_; }
  void SetIncludeErrors(bool on) { includeErrors_ = on; }

  // The thickness at intensity I.
  double ComputeCoeffs(double intensity) const;
  // Its error for an intensity error; 0 at I = 0. The coefficient errors
  // enter only when include errors is on.
  double ComputeCoeffError(double intensity, double intensityError) const;

private:
  static size_t Index(int i);

  unsigned nAnalytes_ = 0;
  std::array<double, 3> coeffs_{};
  std::array<double, 3> coeffErrors_{};
  double maxSigma_ = kDefaultMaxSigma;
  bool includeErrors_ = false;
};

}  // namespace material
