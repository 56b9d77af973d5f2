#include "depth.h"

#include <algorithm>
#include <cmath>

namespace physcore::detail {
namespace {

bool IsBulk(double T) { return !(T > 0.0) || std::isinf(T); }

// d phi / dx.
double DPhi(double x, double T) {
  if (IsBulk(T)) return -1.0 / (x * x);
  const double y = x * T;
  if (y < 1e-3) return T * T * (-0.5 + y / 3.0 - y * y / 8.0);
  const double e = std::exp(-y);
  return (y * e - (1.0 - e)) / (x * x);
}

// Below this exponent the film integrals keep their expm1 forms; above it
// 1 - exp(-y) loses under 1e-15 to cancellation.
constexpr double kDirectExponent = 0.1;
// exp(-y) beyond this exponent is under 2e-22: against 1 it is nothing.
constexpr double kNegligibleExponent = 50.0;

// The layer integral for one direction cosine c (k = m / c): the two
// half-regions z' < z and z' > z of the double integral, each a divided
// difference of phi, (phi(x2) - phi(x1)) / (x2 - x1) with x1 = a + b (its
// derivative where x2 is close).  phiAB = phi(a + b), ea = exp(-a T) and
// eb = exp(-b T) are the same for every c: phi(a + k) and phi(b + k) share
// one exponential, exp(-k T), taken as 0 beyond kNegligibleExponent.
double LayerIntegralFrom(double a, double b, double k, double T, double phiAB, double ea, double eb) {
  const double ek = k * T > kNegligibleExponent ? 0.0 : std::exp(-k * T);
  const auto phi = [&](double x, double ex) { return x * T > kDirectExponent ? (1.0 - ex * ek) / x : Phi(x, T); };
  const auto dd = [&](double x2, double ex) {
    const double x1 = a + b;
    if (std::fabs(x2 - x1) <= 1e-5 * std::max(x1, x2)) return DPhi(0.5 * (x1 + x2), T);
    return (phi(x2, ex) - phiAB) / (x2 - x1);
  };
  return -dd(a + k, ea) - dd(b + k, eb);
}

constexpr double kGaussX[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290, -0.1834346424956498,
                               0.1834346424956498,  0.5255324099163290,  0.7966664774136267,  0.9602898564975363};
constexpr double kGaussW[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873, 0.3626837833783620,
                               0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};

}  // namespace

double Phi(double x, double T) {
  if (IsBulk(T)) return 1.0 / x;
  const double y = x * T;
  if (y < 1e-8) return T * (1.0 - 0.5 * y);
  return -std::expm1(-y) / x;
}

namespace {
// integral over [0, T] of exp(-p (T - x)) exp(-q x) dx (symmetric in p, q).
double Both(double p, double q, double T) {
  const double d = (q - p) * T;
  const double e = std::exp(-std::min(p, q) * T);
  if (std::fabs(d) < 1e-6) return T * e * (1.0 - 0.5 * std::fabs(d));
  return e * -std::expm1(-std::fabs(d)) / std::fabs(q - p);
}
}  // namespace

namespace {

// The grid over y = ln s of the layer-to-layer integrals: panels of width
// h from y = 0; none where nothing is absorbed or passes the layers between.
bool PathGrid(double mM, double Tm, double D, double mK, double Tk, int& panels, double& h) {
  if (!(mM > 0.0) || !(mK > 0.0)) return false;
  // Optical thicknesses of the two layers at the line; the integrand over
  // y = ln s is flat up to about 1/L and falls like exp(-2y) beyond.
  double L = 1.0;
  if (Tm > 0.0) L = std::min(L, mM * Tm);
  if (Tk > 0.0) L = std::min(L, mK * Tk);
  double Y = -std::log(L) + 20.0;
  if (D > 0.0) {
    if (D > 50.0) return false;
    Y = std::min(Y, std::log(50.0 / D));
  }
  panels = std::max(2, static_cast<int>(std::ceil(Y / 2.0)));
  h = Y / panels;
  return true;
}

// Calls f(s, w) at the grid's nodes, w the Gauss-Legendre weight times h / 2;
// s = exp(mid + h x_g / 2) as exp(mid) exp(h x_g / 2), exp(mid) stepped by
// exp(h) from panel to panel.
template <typename F>
void ForEachPathNode(int panels, double h, F&& f) {
  double r[8];
  for (int g = 0; g < 8; ++g) r[g] = std::exp(0.5 * h * kGaussX[g]);
  const double step = std::exp(h);
  double eMid = std::exp(0.5 * h);
  for (int p = 0; p < panels; ++p, eMid *= step)
    for (int g = 0; g < 8; ++g) f(eMid * r[g], 0.5 * h * kGaussW[g]);
}

// The layer integral of the emitting layer at one node, q = mM s; ea =
// exp(-a T) and eq = exp(-q T) where the layer is a film.
double EmitterIntegral(double a, double q, double T, double ea, double eq, bool sourceAbove) {
  if (IsBulk(T)) return sourceAbove ? Both(a, q, T) : Phi(a + q, T);
  if (sourceAbove)  // (exp(-a T) - exp(-q T)) / (q - a)
    return std::fabs(q - a) * T > kDirectExponent ? (ea - eq) / (q - a) : Both(a, q, T);
  // (1 - exp(-(a + q) T)) / (a + q)
  return (a + q) * T > kDirectExponent ? (1.0 - ea * eq) / (a + q) : Phi(a + q, T);
}

}  // namespace

LayerToLayerKernel::LayerToLayerKernel(double mM, double Tm, double D, double mK, double Tk, double b,
                                       bool sourceAbove)
    : mM_(mM), Tm_(Tm), sourceAbove_(sourceAbove) {
  int panels = 0;
  double h = 0.0;
  if (!PathGrid(mM, Tm, D, mK, Tk, panels, h)) return;
  const bool film = !IsBulk(Tm);
  s_.reserve(8 * panels);
  g_.reserve(8 * panels);
  if (film) e_.reserve(8 * panels);
  ForEachPathNode(panels, h, [&](double s, double w) {
    // The part that does not depend on the incident attenuation.
    const double k = sourceAbove ? Phi(b + mK * s, Tk) : Both(mK * s, b, Tk);
    s_.push_back(s);
    g_.push_back(w * k * std::exp(-D * s));
    // exp(-mM s T) against 1 where the source lies below.
    if (film) e_.push_back(!sourceAbove && mM * s * Tm > kNegligibleExponent ? 0.0 : std::exp(-mM * s * Tm));
  });
}

double LayerToLayerKernel::operator()(double a) const {
  double sum = 0.0;
  const bool film = !IsBulk(Tm_);
  const double ea = film ? std::exp(-a * Tm_) : 0.0;
  for (size_t k = 0; k < s_.size(); ++k)
    sum += g_[k] * EmitterIntegral(a, mM_ * s_[k], Tm_, ea, film ? e_[k] : 0.0, sourceAbove_);
  return sum;
}

double LayerToLayerIntegral(double a, double mM, double Tm, double D, double mK, double Tk, double b,
                            bool sourceAbove) {
  int panels = 0;
  double h = 0.0;
  if (!PathGrid(mM, Tm, D, mK, Tk, panels, h)) return 0.0;
  const bool film = !IsBulk(Tm);
  const double ea = film ? std::exp(-a * Tm) : 0.0;
  double sum = 0.0;
  ForEachPathNode(panels, h, [&](double s, double w) {
    const double k = sourceAbove ? Phi(b + mK * s, Tk) : Both(mK * s, b, Tk);
    const double q = mM * s;
    // exp(-q T) against exp(-a T) (source above) or against 1 (below).
    const bool negligible = (sourceAbove ? q - a : q) * Tm > kNegligibleExponent;
    const double eq = film && !negligible ? std::exp(-q * Tm) : 0.0;
    sum += w * k * std::exp(-D * s) * EmitterIntegral(a, q, Tm, ea, eq, sourceAbove);
  });
  return sum;
}

double SecondaryDepthIntegralBulk(double a, double b, double m) {
  return (std::log1p(a / m) / a + std::log1p(b / m) / b) / (a + b);
}

double SecondaryDepthIntegral(double a, double b, double m, double T) {
  if (IsBulk(T) || ((a + b) * T > 50.0 && (std::min(a, b) + m) * T > 50.0))
    return SecondaryDepthIntegralBulk(a, b, m);
  // Below c0 the layer integral is linear in c, so the part of the integral
  // over ln c below ln c0 is G(c0).
  const double c0 = 1e-4 * std::min({1.0, m / (a + b), m * T});
  const double u0 = std::log(c0);
  const int panels = std::max(4, static_cast<int>(std::ceil(-u0 / 1.5)));
  const double h = -u0 / panels;
  const double phiAB = Phi(a + b, T), ea = std::exp(-a * T), eb = std::exp(-b * T);
  double sum = LayerIntegralFrom(a, b, m / c0, T, phiAB, ea, eb);
  // m / c at c = exp(mid + h x_g / 2): (m / c0) exp(-(p + 1/2) h) exp(-h x_g / 2),
  // the middle factor stepped by exp(-h) from panel to panel.
  double r[8];
  for (int g = 0; g < 8; ++g) r[g] = std::exp(-0.5 * h * kGaussX[g]);
  const double step = std::exp(-h);
  double kMid = m / c0 * std::exp(-0.5 * h);
  for (int p = 0; p < panels; ++p, kMid *= step) {
    double s = 0.0;
    for (int g = 0; g < 8; ++g) s += kGaussW[g] * LayerIntegralFrom(a, b, kMid * r[g], T, phiAB, ea, eb);
    sum += 0.5 * h * s;
  }
  return sum;
}

}  // namespace physcore::detail
