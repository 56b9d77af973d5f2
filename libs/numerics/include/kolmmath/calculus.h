// Operations on sampled curves, cubic splines over tabulated points, table
// search and integer powers.
#pragma once

#include <span>

namespace kolmmath {

// A non-owning view of a caller's samples at unit spacing (index i is the
// abscissa). The operations change the caller's array in place.
class Calculus {
 public:
  Calculus(unsigned count, double* data) : m_data(data), m_count(count) {}
  explicit Calculus(std::span<double> data) : m_data(data.data()), m_count(static_cast<unsigned>(data.size())) {}

  unsigned Getn() const { return m_count; }
  double& GetData(unsigned i) { return m_data[i]; }

  // Moving average of width samples in place; the windows are truncated at
  // both ends. False only when the work buffer cannot be had.
  bool MovAvg(unsigned width);
  // Derivative in place, central in the inside and one-sided of second
  // order at the ends. False (nothing changed) with fewer than 3 samples.
  bool Differentiate();
  // Running sum in place: y[i] = y[i-1] + y[i].
  void Integrate();
  // Replaces the samples by the second derivatives of the cubic spline
  // through (i, y_i), 0 at the start and lastSecond at the end. work holds
  // at least Getn() doubles. False (nothing changed) when work is too short.
  bool CubicSpline(double lastSecond, std::span<double> work);
  // Trapezoid rule with unit spacing (y[0] for one sample, 0 for none).
  double GetArea() const;
  // The net area above the straight line from (0, y[0]) to (n-1, y[n-1]);
  // 0 for n <= 2.
  double GetAreaUnder() const;

 private:
  double* m_data;
  unsigned m_count;
};

// Natural cubic spline (second derivatives 0 at both ends) through (x, y):
// y2 receives the second derivatives. All three have the same length. False
// (y2 unchanged) when two neighbouring abscissas are equal or the lengths
// differ.
bool CubicSpline(std::span<double> y2, std::span<const double> x, std::span<const double> y);

// The spline value at x, its interval found by bisection in the ascending
// table xa. False (y unchanged) when the bracketing abscissas are equal,
// the table has fewer than two points or the lengths differ.
[[nodiscard]] bool splint(std::span<const double> xa, std::span<const double> ya, std::span<const double> y2a,
                          double x, double& y);

// Bisection in an ordered table (ascending or descending, judged from the
// first and last entries): for an ascending table the largest j with
// xx[j] < x (for a descending one, xx[j] > x), and 0 when there is none.
unsigned Locate(std::span<const double> xx, double x);

// x^k by repeated multiplication; for k < 0, 1 / x^-k.
double intpow(double x, int k);

}  // namespace kolmmath
