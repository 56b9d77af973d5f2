// Dense linear systems (Gauss-Jordan, Crout LU), least-squares polynomials
// and polynomial evaluation.
#pragma once

#include <span>

#include "kolmmath/arrays.h"

namespace kolmmath {

// One n x n linear system A x = b. The caller fills A and b through
// GetMatrix()/GetResult(), solves once, and reads the solution from b.
// Every solve overwrites A.
class GaussianMatrix {
 public:
  explicit GaussianMatrix(unsigned n = 0);

  // Resizes to n unknowns and clears A and b.
  void SetDims(unsigned n);
  // Sets every element of A and b to 0.
  void Clear();
  unsigned GetDims() const { return m_b.GetSz(); }

  DoubleMatrix& GetMatrix() { return m_a; }
  const DoubleMatrix& GetMatrix() const { return m_a; }
  DoubleArray& GetResult() { return m_b; }
  const DoubleArray& GetResult() const { return m_b; }

  // Gauss-Jordan elimination with full pivoting. On success A holds the
  // inverse of the matrix and b the solution; false for a singular matrix
  // (A and b are then of no use). Allocates nothing.
  bool GaussJordan();
  // Crout LU decomposition with implicit (scaled) partial pivoting, in place.
  // False when a row is all zeros; an exact zero pivot later on is replaced
  // by 1e-300.
  bool LUDecompose();
  // Forward and back substitution of b on a decomposed A.
  void LUSubstitute();
  // LUDecompose, then LUSubstitute; false when the decomposition fails.
  bool LUSolve();
  // Replaces A by its inverse (b is left holding the last column); false
  // when the decomposition fails.
  bool LUGetInverse();
  // Cholesky decomposition A = L L^T of a symmetric positive definite A
  // (only its lower triangle and diagonal are read), then b = the solution.
  // False, with b untouched, when a pivot is not positive (A not positive
  // definite, or singular); A is overwritten either way. About a sixth of
  // the operations of GaussJordan; gives no inverse. Allocates nothing.
  bool CholeskySolve();

 private:
  DoubleMatrix m_a;
  DoubleArray m_b;
  UINTArray m_indxc;  // pivot column of each step; LU row permutation
  UINTArray m_indxr;  // pivot row of each step
  UINTArray m_ipiv;   // pivot-use counters
};

// Least-squares polynomial fit of a given order through added points.
// Solve() consumes the sums; a further fit starts with SetOrder().
class PolyFit {
 public:
  explicit PolyFit(int order = -1);

  // Clears all sums and sets the order (order + 1 unknowns).
  void SetOrder(int order);
  // Number of unknowns - 1 (-1 for an empty fit).
  int GetOrder() const { return static_cast<int>(m_system.GetDims()) - 1; }

  void AddData(double x, double y);
  // Solves for the coefficients. False with fewer points than unknowns
  // (nothing changed) or when the normal matrix is singular (coefficients
  // then 0).
  bool Solve();
  // The fitted polynomial at x.
  double Compute(double x) const;
  // The coefficients c0 ... c(order), lowest power first (after Solve).
  std::span<const double> GetCoefficients() const { return m_system.GetResult(); }
  // The number of points added (kept as a sum of ones).
  double GetPointCount() const;

  // 1 when the coefficient vectors differ in length or in any element.
  int operator!=(const PolyFit& other) const;

  GaussianMatrix& GetSystem() { return m_system; }
  const GaussianMatrix& GetSystem() const { return m_system; }

 private:
  GaussianMatrix m_system;
};

// c[0] + c[1] x + ... + c[order] x^order, left to right with a running
// power of x (not Horner's rule). c holds at least order + 1 values.
double poly(double x, unsigned order, const double* c);
// The same with order = c.size() - 1 (0 for an empty c).
double poly(double x, std::span<const double> c);

}  // namespace kolmmath
