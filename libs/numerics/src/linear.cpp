/*
 * Solves dense linear systems A x = b by Gauss-Jordan elimination, LU decomposition or Cholesky,
 * and builds a least-squares polynomial fit on the first of these. The solvers work in place: A is
 * overwritten by its inverse or its factors and b by the solution, so both must be filled again
 * before another solve. The fit adds each point to sums kept in A and b, solves once, and then
 * evaluates the coefficients left in b.
 */
#include "kolmmath/linear.h"

#include <cmath>
#include <utility>
#include <vector>

namespace kolmmath {

GaussianMatrix::GaussianMatrix(unsigned n) { SetDims(n); }

void GaussianMatrix::SetDims(unsigned n) {
  m_a.SetSz(n, n);
  m_b.SetSz(n);
  m_indxc.SetSz(n);
  m_indxr.SetSz(n);
  m_ipiv.SetSz(n);
  // PolyFit::AddData adds to the elements, so a resized system has to start from zero.
  Clear();
}

void GaussianMatrix::Clear() {
  const unsigned n = GetDims();
  for (unsigned i = 0; i < n; ++i) {
    for (unsigned j = 0; j < n; ++j) m_a[i][j] = 0.0;
    m_b[i] = 0.0;
  }
}

// Uses full pivoting: each step takes the largest element left in rows and columns not yet used.
// On success A holds its inverse and b the solution; on false both may be partly reduced.
bool GaussianMatrix::GaussJordan() {
  const unsigned n = GetDims();
  for (unsigned j = 0; j < n; ++j) m_ipiv[j] = 0;
  for (unsigned step = 0; step < n; ++step) {
    double big = 0.0;
    unsigned irow = 0, icol = 0;
    for (unsigned j = 0; j < n; ++j) {
      if (m_ipiv[j] == 1) continue;
      const DoubleArray& row = m_a[j];
      for (unsigned k = 0; k < n; ++k) {
        if (m_ipiv[k] == 0) {
          // Greater-or-equal: a later element of equal size wins.
          if (std::fabs(row[k]) >= big) {
            big = std::fabs(row[k]);
            irow = j;
            icol = k;
          }
        } else if (m_ipiv[k] > 1) {
          return false;
        }
      }
    }
    ++m_ipiv[icol];
    if (irow != icol) {
      m_a[irow].swap(m_a[icol]);
      std::swap(m_b[irow], m_b[icol]);
    }
    m_indxr[step] = irow;
    m_indxc[step] = icol;
    DoubleArray& prow = m_a[icol];
    const double pivot = prow[icol];
    if (pivot == 0.0) return false;
    // The column that would become a unit vector is reused for the inverse: with pivot 4 the 1
    // stored here turns into 0.25 in the division below.
    prow[icol] = 1.0;
    for (unsigned l = 0; l < n; ++l) prow[l] /= pivot;
    m_b[icol] /= pivot;
    const double bc = m_b[icol];
    for (unsigned ll = 0; ll < n; ++ll) {
      if (ll == icol) continue;
      DoubleArray& row = m_a[ll];
      const double dum = row[icol];
      if (dum == 0.0) continue;  // subtracting zero changes nothing
      row[icol] = 0.0;
      for (unsigned l = 0; l < n; ++l) row[l] -= prow[l] * dum;
      m_b[ll] -= bc * dum;
    }
  }
  // Undo the column interchanges in reverse order: A then holds the inverse.
  for (unsigned l = n; l-- > 0;) {
    const unsigned r = m_indxr[l], c = m_indxc[l];
    if (r == c) continue;
    for (unsigned k = 0; k < n; ++k) std::swap(m_a[k][r], m_a[k][c]);
  }
  return true;
}

// Crout's method with partial pivoting, rows compared relative to their largest element. U lands
// on and above the diagonal, L below it with an implied unit diagonal, and m_indxc records the row
// swaps for LUSubstitute. A zero row returns false before A is changed.
bool GaussianMatrix::LUDecompose() {
  const unsigned n = GetDims();
  std::vector<double> scale(n);
  for (unsigned i = 0; i < n; ++i) {
    double big = 0.0;
    for (unsigned j = 0; j < n; ++j) big = std::max(big, std::fabs(m_a[i][j]));
    if (big == 0.0) return false;
    scale[i] = 1.0 / big;
  }
  for (unsigned j = 0; j < n; ++j) {
    for (unsigned i = 0; i < j; ++i) {
      double sum = m_a[i][j];
      for (unsigned k = 0; k < i; ++k) sum -= m_a[i][k] * m_a[k][j];
      m_a[i][j] = sum;
    }
    double big = 0.0;
    unsigned imax = j;
    for (unsigned i = j; i < n; ++i) {
      double sum = m_a[i][j];
      for (unsigned k = 0; k < j; ++k) sum -= m_a[i][k] * m_a[k][j];
      m_a[i][j] = sum;
      const double dum = scale[i] * std::fabs(sum);
      if (dum >= big) {  // ties go to the later row
        big = dum;
        imax = i;
      }
    }
    if (imax != j) {
      m_a[imax].swap(m_a[j]);
      // scale[j] needs no new value, because later columns look only at rows below j.
      scale[imax] = scale[j];
    }
    m_indxc[j] = imax;
    // Keeps the divisions by the pivot defined; a singular matrix without a zero row can therefore
    // still return true.
    if (m_a[j][j] == 0.0) m_a[j][j] = 1e-300;
    if (j + 1 != n) {
      const double pivot = m_a[j][j];
      for (unsigned i = j + 1; i < n; ++i) m_a[i][j] /= pivot;
    }
  }
  return true;
}

// Needs the factors and swaps of LUDecompose and changes only b, so it can run repeatedly on one
// decomposition, as LUGetInverse does. Leading zeros of b are skipped in the forward pass.
void GaussianMatrix::LUSubstitute() {
  const unsigned n = GetDims();
  bool started = false;
  unsigned first = 0;  // first row whose value was non-zero
  for (unsigned i = 0; i < n; ++i) {
    const unsigned ip = m_indxc[i];
    double sum = m_b[ip];
    m_b[ip] = m_b[i];
    if (started) {
      for (unsigned j = first; j < i; ++j) sum -= m_a[i][j] * m_b[j];
    } else if (sum != 0.0) {
      started = true;
      first = i;
    }
    m_b[i] = sum;
  }
  for (unsigned i = n; i-- > 0;) {
    double sum = m_b[i];
    for (unsigned j = i + 1; j < n; ++j) sum -= m_a[i][j] * m_b[j];
    m_b[i] = sum / m_a[i][i];
  }
}

bool GaussianMatrix::LUSolve() {
  if (!LUDecompose()) return false;
  LUSubstitute();
  return true;
}

bool GaussianMatrix::LUGetInverse() {
  if (!LUDecompose()) return false;
  const unsigned n = GetDims();
  // Collected separately because m_a must keep the factors until the last column is solved.
  DoubleMatrix inverse(n, n);
  for (unsigned i = 0; i < n; ++i) {
    for (unsigned j = 0; j < n; ++j) m_b[j] = 0.0;
    m_b[i] = 1.0;
    LUSubstitute();
    for (unsigned j = 0; j < n; ++j) inverse[j][i] = m_b[j];
  }
  m_a = std::move(inverse);
  return true;
}

// Reads only the diagonal and lower triangle, so A must be symmetric. On false that triangle may
// be partly overwritten while b is untouched.
bool GaussianMatrix::CholeskySolve() {
  const unsigned n = GetDims();
  // L overwrites the lower triangle of A, column by column.
  for (unsigned j = 0; j < n; ++j) {
    double* rj = m_a[j].data();
    double d = rj[j];
    for (unsigned k = 0; k < j; ++k) d -= rj[k] * rj[k];
    // Written as a negation so that NaN is refused too.
    if (!(d > 0.0) || !std::isfinite(d)) return false;
    const double ljj = std::sqrt(d);
    rj[j] = ljj;
    for (unsigned i = j + 1; i < n; ++i) {
      double* ri = m_a[i].data();
      double sum = ri[j];
      for (unsigned k = 0; k < j; ++k) sum -= ri[k] * rj[k];
      ri[j] = sum / ljj;
    }
  }
  // L z = b, then L^T x = z.
  for (unsigned i = 0; i < n; ++i) {
    const double* ri = m_a[i].data();
    double sum = m_b[i];
    for (unsigned k = 0; k < i; ++k) sum -= ri[k] * m_b[k];
    m_b[i] = sum / ri[i];
  }
  // Back substitution by rows of L: once x_i is known it leaves the
  // equations above it.
  for (unsigned i = n; i-- > 0;) {
    const double* ri = m_a[i].data();
    const double xi = m_b[i] / ri[i];
    m_b[i] = xi;
    for (unsigned k = 0; k < i; ++k) m_b[k] -= ri[k] * xi;
  }
  return true;
}

PolyFit::PolyFit(int order) { SetOrder(order); }

void PolyFit::SetOrder(int order) { m_system.SetDims(order >= 0 ? static_cast<unsigned>(order) + 1 : 0); }

// The element sums x^0 over the points; Solve replaces it with part of the inverse.
double PolyFit::GetPointCount() const {
  return m_system.GetDims() > 0 ? m_system.GetMatrix()[0][0] : 0.0;
}

// Only the first and last rows are accumulated; for n = 3 they hold the sums of x^0..x^2 and
// x^2..x^4, which is all Solve needs.
void PolyFit::AddData(double x, double y) {
  const unsigned n = m_system.GetDims();
  if (n == 0) return;
  DoubleMatrix& a = m_system.GetMatrix();
  DoubleArray& b = m_system.GetResult();
  const double top = n > 1 ? std::pow(x, static_cast<double>(n - 1)) : 1.0;
  for (unsigned i = 0; i < n; ++i) {
    const double p = i == 0 ? 1.0 : std::pow(x, static_cast<double>(i));
    a[0][i] += p;
    b[i] += p * y;
    if (n > 1) a[n - 1][i] += p * top;
  }
}

bool PolyFit::Solve() {
  const unsigned n = m_system.GetDims();
  if (n == 0) return false;
  DoubleMatrix& a = m_system.GetMatrix();
  if (std::floor(a[0][0] + 0.5) < static_cast<double>(n)) return false;
  // Inner rows of the Hankel normal matrix from the first and last rows.
  for (unsigned r = 1; r + 1 < n; ++r) {
    // With n = 3, row 1 becomes a[0][1], a[0][2], a[2][1], the sums of x, x^2 and x^3.
    for (unsigned c = 0; c < n; ++c) a[r][c] = (r + c < n) ? a[0][r + c] : a[n - 1][r + c - (n - 1)];
  }
  if (m_system.GaussJordan()) return true;
  DoubleArray& b = m_system.GetResult();
  for (unsigned i = 0; i < n; ++i) b[i] = 0.0;
  return false;
}

double PolyFit::Compute(double x) const {
  const int order = GetOrder();
  if (order < 0) return 0.0;
  return poly(x, static_cast<unsigned>(order), m_system.GetResult().data());
}

int PolyFit::operator!=(const PolyFit& other) const {
  const DoubleArray& c1 = m_system.GetResult();
  const DoubleArray& c2 = other.m_system.GetResult();
  if (c1.GetSz() != c2.GetSz()) return 1;
  for (unsigned i = 0; i < c1.GetSz(); ++i)
    if (c1[i] != c2[i]) return 1;
  return 0;
}

// c must hold order + 1 coefficients, lowest power first: x = 2 with {1, 3, 5} gives 1 + 6 + 20 =
// 27.
double poly(double x, unsigned order, const double* c) {
  double sum = c[0];
  double p = 1.0;
  for (unsigned k = 1; k <= order; ++k) {
    p *= x;
    sum += c[k] * p;
  }
  return sum;
}

double poly(double x, std::span<const double> c) {
  if (c.empty()) return 0.0;
  return poly(x, static_cast<unsigned>(c.size() - 1), c.data());
}

}  // namespace kolmmath
