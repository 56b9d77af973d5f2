// The alpha-coefficient models: Lachance and Traill (ReductionTypes 2),
// Claisse and Quintin (3) and Rasberry and Heinrich (4). Each analyte i has
// an instrument polynomial a + bI + cI² of its intensity I (counts per
// second), one alpha per analyte of the material and an n x n beta matrix;
// the model term
//   M_i = 1 + sum_j alpha_j C_j                        (every type)
//       + sum_k sum_{j>=k} beta_kj C_j C_k            (type 3)
//       + sum_j beta_0j C_j / (1 + C_i)               (type 4)
// with the composition C in wt%, times the instrument polynomial, is the
// analyte's predicted concentration.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "material/reduction.h"

namespace material {

// An owning array of coefficients. Assignment takes the source's count and
// every value.
class CoeffVector {
public:
  CoeffVector() = default;
  explicit CoeffVector(size_t n, double value = 0.0) : values_(n, value) {}

  size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  double& operator[](size_t i) { return values_[i]; }
  double operator[](size_t i) const { return values_[i]; }
  std::span<const double> values() const { return values_; }

  // Resizes to n values, all set to value.
  void Assign(size_t n, double value = 0.0) { values_.assign(n, value); }
  void Insert(size_t position, double value);
  void Remove(size_t position);
  void Move(size_t from, size_t to);
  void Swap(size_t a, size_t b);

  bool operator==(const CoeffVector&) const = default;

private:
  std::vector<double> values_;
};

// Rows of equal length (the column count).
class CoeffMatrix {
public:
  size_t Rows() const { return rows_.size(); }
  size_t Cols() const { return rows_.empty() ? 0 : rows_.front().size(); }
  CoeffVector& operator[](size_t row) { return rows_[row]; }
  const CoeffVector& operator[](size_t row) const { return rows_[row]; }
  double& At(size_t row, size_t col) { return rows_[row][col]; }
  double At(size_t row, size_t col) const { return rows_[row][col]; }

  // Replaces every row by rows rows of cols zeros.
  void Resize(size_t rows, size_t cols);
  // A zero row and a zero column at position.
  void InsertRowCol(size_t position);
  void RemoveRowCol(size_t position);
  // Row from and, in every row, column from go to position to.
  void MoveRowCol(size_t from, size_t to);
  void SwapRowCol(size_t a, size_t b);

  bool operator==(const CoeffMatrix&) const = default;

private:
  std::vector<CoeffVector> rows_;
};

// Whether a model uses beta (row k, column j) for n analytes: type 3 the
// upper triangle with the diagonal, type 4 row 0 only, other types none.
bool IsBetaUsed(ReductionTypes type, unsigned n, unsigned k, unsigned j);

class AlphaAnalyte {
public:
  // Instrument polynomial a, b, c in ascending powers (a = 1, b = c = 0).
  std::vector<double> instr{1.0, 0.0, 0.0};
  CoeffVector alphas;  // one per analyte of the material
  CoeffMatrix betas;   // n x n

  // Instrument polynomial 1, 0, 0; no alphas, no betas.
  void Default();

  // The instrument polynomial alone. It reads the first three coefficients;
  // coefficients a record lacks count as 0.
  double ComputeInstr(double intensity) const;
  // The model term of analyte i of the composition C (wt%, at least as many
  // entries as alphas; terms beyond C's end are left out), times the
  // instrument polynomial at I when withInstr is set.
  double ComputeModel(ReductionTypes type, unsigned i, double intensity,
                      std::span<const double> composition, bool withInstr) const;
  // The correction term of a standard: the model term without the
  // instrument polynomial at the standard's first n concentrations and its
  // intensity of analyte i; error 0.
  double ComputeStandardCorrection(ReductionTypes type, unsigned i,
                                   std::span<const double> concentrations, double intensity,
                                   double& error) const;
  // The same at a standard's concentrations.
  double ComputeStandardCorrection(ReductionTypes type, unsigned i, const Standard& standard,
                                   double intensity, double& error) const;

  // Coefficient bookkeeping (see the functions for what is kept).
  void SetNAns(unsigned n);
  void InsertAnalyte(unsigned position);
  void RemoveAnalyte(unsigned position);
  void MoveAnalyte(unsigned from, unsigned to);
  void SwapAnalytes(unsigned a, unsigned b);

  // Version 1: the instrument coefficients with their count, then for each
  // column j alpha_j and beta_0j .. beta_(n-1)j. The alpha and beta counts
  // are not stored: loading fills them as they are sized. Other versions
  // throw badIndex "LTReductionSerialize".
  void Serialize(platform::Archive& ar);

  // Different when any count differs (or the beta columns are not the alpha
  // count), a coefficient of this record is not finite (a NaN record differs
  // even from itself), or any coefficient differs.
  bool operator!=(const AlphaAnalyte& other) const;
  bool operator==(const AlphaAnalyte& other) const { return !(*this != other); }
};

class AlphaReduction : public Reduction {
public:
  static constexpr const char* kClassName = "AlphaReduction";
  static constexpr double kDefaultMaxSigma = 0.0005;

  // n default analytes, each with n alphas and an n x n beta matrix of 0.
  AlphaReduction(ReductionTypes type, unsigned nAnalytes);
  AlphaReduction(const AlphaReduction&) = default;
  AlphaReduction& operator=(const AlphaReduction&) = default;

  // Max sigma 0.0005; the analytes are kept.
  void Default() { maxSigma_ = kDefaultMaxSigma; }

  const char* GetClassName() const override { return kClassName; }
  void Serialize(platform::Archive& ar) override;
  int operator!=(const Reduction& other) const override;
  unsigned GetNAnalytes() const override { return static_cast<unsigned>(analytes_.size()); }
  ReductionTypes GetType() const override { return type_; }
  std::unique_ptr<Reduction> GetCopy() const override;
  void MoveAnalyte(unsigned from, unsigned to) override;
  void SwapAnalytes(unsigned a, unsigned b) override;
  void InsertAnalyte(unsigned position) override;
  void RemoveAnalyte(unsigned position) override;
  void WriteRegistry(const BaseMaterial& material, platform::RegKey& key) const override;
  void ReadRegistry(const BaseMaterial& material, const platform::RegKey& key) override;
  CalcTypes GetCalcType() const override { return CalcConcentrations; }
  bool IsThinFilm() const override { return false; }

  AlphaAnalyte& GetAnalyte(unsigned i) { return analytes_.at(i); }
  const AlphaAnalyte& GetAnalyte(unsigned i) const { return analytes_.at(i); }
  double GetMaxSigma() const { return maxSigma_; }
  void SetMaxSigma(double sigma) { maxSigma_ = sigma; }

private:
  ReductionTypes type_;
  std::vector<AlphaAnalyte> analytes_;
  double maxSigma_ = kDefaultMaxSigma;
};

}  // namespace material
