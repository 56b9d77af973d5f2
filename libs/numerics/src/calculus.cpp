/*
 * Smooths, differentiates, integrates and spline-fits a curve held in m_data, whose m_count
 * samples are taken as one unit apart. The members that change the curve write their result over
 * the samples, so a second call works on the output of the first. The free functions take spans
 * from the caller instead: CubicSpline fills y2 with second derivatives, and splint needs those
 * together with the same x and y to interpolate.
 */
#include "kolmmath/calculus.h"

#include <algorithm>
#include <new>
#include <vector>

namespace kolmmath {

// Keeps a running sum over inputs k - h to k + width - 1 - h, so an even width reaches one sample
// further back than ahead: width 4 covers k - 2 to k + 1. Near the ends the window is cut to the
// samples that exist and the divisor shrinks with it.
bool Calculus::MovAvg(unsigned width) {
  const unsigned n = m_count;
  if (width <= 1 || n == 0) return true;
  const unsigned h = width / 2;
  // Input samples still needed after they are overwritten: the h before the
  // current one and the one leaving the window.
  std::vector<double> ring;
  try {
    ring.resize(h + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  auto lo = [&](unsigned k) { return k > h ? k - h : 0u; };
  auto hi = [&](unsigned k) { return std::min<unsigned long>(n - 1, static_cast<unsigned long>(k) + width - 1 - h); };
  double sum = 0.0;
  for (unsigned i = 0; i <= hi(0); ++i) sum += m_data[i];
  for (unsigned k = 0; k < n; ++k) {
    const std::size_t slot = k % (h + 1);
    if (k > 0) {
      if (lo(k) > lo(k - 1)) sum -= ring[slot];  // input k - h - 1 shares k's slot
      if (hi(k) > hi(k - 1)) sum += m_data[hi(k)];
    }
    // This store must follow the subtraction, which reads the slot's old value, and precede the
    // write that destroys input k.
    ring[slot] = m_data[k];
    m_data[k] = sum / static_cast<double>(hi(k) - lo(k) + 1);
  }
  return true;
}

bool Calculus::Differentiate() {
  const unsigned n = m_count;
  if (n < 3) return false;
  double* y = m_data;
  // The ends use input values that the central differences overwrite.
  const double y0 = y[0], y1 = y[1], y2 = y[2];
  const double ya = y[n - 3], yb = y[n - 2], yc = y[n - 1];
  double prev = y0;
  for (unsigned i = 1; i + 1 < n; ++i) {
    const double cur = y[i];
    y[i] = (y[i + 1] - prev) / 2.0;
    prev = cur;
  }
  // One-sided three-point slopes, exact for a parabola: inputs 0, 1, 4 give 2 - 0 - 2 = 0 here and
  // 6 - 2 + 0 = 4 at the other end.
  y[0] = 2.0 * y1 - 1.5 * y0 - 0.5 * y2;
  y[n - 1] = 1.5 * yc - 2.0 * yb + 0.5 * ya;
  return true;
}

void Calculus::Integrate() {
  for (unsigned i = 1; i < m_count; ++i) m_data[i] += m_data[i - 1];
}

// Replaces the samples by spline second derivatives, zero at the first point and lastSecond at the
// last, by solving a tridiagonal system with rows 1, 4, 1. The pivots go into work. Inputs 0, 1, 0
// with lastSecond 0 give 6 * (0 - 2 + 0) = -12, and -12 / 4 = -3 in the middle.
bool Calculus::CubicSpline(double lastSecond, std::span<double> work) {
  const unsigned n = m_count;
  if (work.size() < n) return false;
  double* y = m_data;
  if (n == 0) return true;
  if (n < 3) {
    y[0] = 0.0;
    if (n == 2) y[1] = lastSecond;
    return true;
  }
  // Forward elimination: y[i] takes the eliminated right-hand side while the
  // input values still needed are carried in before/here.
  double before = y[0], here = y[1];
  for (unsigned i = 1; i + 1 < n; ++i) {
    const double after = y[i + 1];
    double rhs = 6.0 * (after - 2.0 * here + before);
    // The last second derivative is known, so its term moves to the right-hand side.
    if (i + 2 == n) rhs -= lastSecond;
    if (i == 1) {
      work[1] = 4.0;
    } else {
      work[i] = 4.0 - 1.0 / work[i - 1];
      rhs -= y[i - 1] / work[i - 1];
    }
    y[i] = rhs;
    before = here;
    here = after;
  }
  y[n - 1] = lastSecond;
  y[0] = 0.0;
  // Back substitution.
  y[n - 2] /= work[n - 2];
  for (unsigned i = n - 2; i-- > 1;) y[i] = (y[i] - y[i + 1]) / work[i];
  return true;
}

double Calculus::GetArea() const {
  const unsigned n = m_count;
  if (n == 0) return 0.0;
  if (n == 1) return m_data[0];
  double sum = (m_data[0] + m_data[n - 1]) / 2.0;
  for (unsigned i = 1; i + 1 < n; ++i) sum += m_data[i];
  return sum;
}

// Signed area between the curve and the straight line joining its end samples, which themselves
// add nothing. Samples 0, 3, 2 give 3 - 1 = 2.
double Calculus::GetAreaUnder() const {
  const unsigned n = m_count;
  if (n <= 2) return 0.0;
  const double y0 = m_data[0];
  const double rise = m_data[n - 1] - y0;
  double sum = 0.0;
  for (unsigned i = 1; i + 1 < n; ++i) sum += m_data[i] - (y0 + rise * i / (n - 1));
  return sum;
}

bool CubicSpline(std::span<double> y2, std::span<const double> x, std::span<const double> y) {
  const std::size_t n = x.size();
  if (y.size() != n || y2.size() != n) return false;
  // Equal neighbours would put a zero divisor into the slopes below.
  for (std::size_t i = 1; i < n; ++i)
    if (x[i] == x[i - 1]) return false;
  if (n == 0) return true;
  if (n < 3) {
    std::fill(y2.begin(), y2.end(), 0.0);
    return true;
  }
  std::vector<double> u(n);
  y2[0] = u[0] = 0.0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const double p = sig * y2[i - 1] + 2.0;
    // Until the backward loop runs, y2 holds the factor linking point i to i + 1, and u the
    // reduced right-hand side.
    y2[i] = (sig - 1.0) / p;
    u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    u[i] = (6.0 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
  }
  y2[n - 1] = 0.0;
  for (std::size_t k = n - 1; k-- > 0;) y2[k] = y2[k] * y2[k + 1] + u[k];
  return true;
}

// Bisection needs xa in ascending order. An x outside the table is extrapolated from the first or
// last interval, and y stays untouched when the result is false.
bool splint(std::span<const double> xa, std::span<const double> ya, std::span<const double> y2a, double x,
            double& y) {
  const std::size_t n = xa.size();
  if (n < 2 || ya.size() != n || y2a.size() != n) return false;
  std::size_t klo = 0, khi = n - 1;
  while (khi - klo > 1) {
    const std::size_t k = (khi + klo) >> 1;
    if (xa[k] > x)
      khi = k;
    else
      klo = k;
  }
  const double h = xa[khi] - xa[klo];
  if (h == 0.0) return false;
  const double a = (xa[khi] - x) / h;
  const double b = (x - xa[klo]) / h;
  y = a * ya[klo] + b * ya[khi] + ((a * a * a - a) * y2a[klo] + (b * b * b - b) * y2a[khi]) * (h * h) / 6.0;
  return true;
}

unsigned Locate(std::span<const double> xx, double x) {
  const std::size_t n = xx.size();
  if (n == 0) return 0;
  const bool ascending = xx[n - 1] >= xx[0];
  // Count of leading entries on the near side of x, by bisection.
  std::size_t lo = 0, hi = n;
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const bool before = ascending ? xx[mid] < x : xx[mid] > x;
    if (before)
      lo = mid + 1;
    else
      hi = mid;
  }
  // Index of the last entry strictly before x, or 0 if there is none: in 1, 2, 3 an x of 2.5 gives
  // 1, 2 gives 0 and 10 gives 2.
  return lo == 0 ? 0u : static_cast<unsigned>(lo - 1);
}

double intpow(double x, int k) {
  // Widened first, because the smallest int has no positive counterpart in int.
  long long count = k < 0 ? -static_cast<long long>(k) : k;
  double result = 1.0;
  for (; count > 0; --count) result *= x;
  return k < 0 ? 1.0 / result : result;
}

}  // namespace kolmmath
