// Brent's root finder and Romberg integration on the extended midpoint rule.
#include <cmath>

#include "kolmmath/solvers.h"

namespace kolmmath {

namespace {

constexpr unsigned kBrentMaxIterations = 100;
constexpr double kBrentEps = 3.0e-8;  // machine precision as the method assumes it

constexpr int kRombergStages = 14;
constexpr int kRombergPoints = 5;  // points of the extrapolation to h = 0
constexpr double kRombergTol = 1.0e-5;

// Neville's interpolation through n points (xa, ya), evaluated at x; dy
// receives the last correction. False when two abscissas coincide.
bool Polint(const double* xa, const double* ya, int n, double x, double& y, double& dy) {
  // n may not exceed kRombergPoints, the size of the correction tables.
  double c[kRombergPoints], d[kRombergPoints];
  int ns = 0;
  double dif = std::fabs(x - xa[0]);
  for (int i = 0; i < n; ++i) {
    const double dift = std::fabs(x - xa[i]);
    if (dift < dif) {
      ns = i;
      dif = dift;
    }
    c[i] = ya[i];
    d[i] = ya[i];
  }
  y = ya[ns--];
  dy = 0.0;
  for (int m = 1; m < n; ++m) {
    for (int i = 0; i < n - m; ++i) {
      const double ho = xa[i] - x;
      const double hp = xa[i + m] - x;
      const double w = c[i + 1] - d[i];
      double den = ho - hp;
      if (den == 0.0) return false;
      den = w / den;
      d[i] = hp * den;
      c[i] = ho * den;
    }
    // Takes the upper or lower correction so that the path through the table stays centred on the
    // point nearest x.
    dy = (2 * (ns + 1) < (n - m)) ? c[ns + 1] : d[ns--];
    y += dy;
  }
  return true;
}

}  // namespace

// Keeps b as the best estimate with the root bracketed between b and c, and a as the estimate
// before it. False means no sign change, a stop request, the iteration limit or an exception from
// func; root then holds x2 or the latest estimate.
bool ZBrent(const ScalarFunction& func, double x1, double x2, double tol, const std::atomic<bool>& run, double& root,
            unsigned& iterations) {
  iterations = 0;
  root = x2;
  try {
    double a = x1, b = x2, c = x2, d = 0.0, e = 0.0;
    double fa = func(a), fb = func(b);
    // A root exactly at an end needs no search.
    if (fa == 0.0) {
      root = a;
      return true;
    }
    if (fb == 0.0) return true;
    if (!(fa * fb < 0.0)) return false;
    double fc = fb;
    while (run.load(std::memory_order_relaxed) && iterations < kBrentMaxIterations) {
      // b and c lie on the same side, so the crossing is between a and b and c moves to a.
      if ((fb > 0.0 && fc > 0.0) || (fb < 0.0 && fc < 0.0)) {
        c = a;
        fc = fa;
        e = d = b - a;
      }
      if (std::fabs(fc) < std::fabs(fb)) {
        a = b;
        b = c;
        c = a;
        fa = fb;
        fb = fc;
        fc = fa;
      }
      const double tol1 = 2.0 * kBrentEps * std::fabs(b) + 0.5 * tol;
      const double xm = 0.5 * (c - b);
      root = b;
      if (std::fabs(xm) <= tol1 || fb == 0.0) return true;
      if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
        const double s = fb / fa;
        double p, q;
        // Two distinct points allow only a secant step; three give inverse quadratic
        // interpolation.
        if (a == c) {
          p = 2.0 * xm * s;
          q = 1.0 - s;
        } else {
          const double qq = fa / fc;
          const double r = fb / fc;
          p = s * (2.0 * xm * qq * (qq - r) - (b - a) * (r - 1.0));
          q = (qq - 1.0) * (r - 1.0) * (s - 1.0);
        }
        if (p > 0.0) q = -q;
        p = std::fabs(p);
        const double min1 = 3.0 * xm * q - std::fabs(tol1 * q);
        const double min2 = std::fabs(e * q);
        // The step p / q is taken only if it stays within three quarters of the way to c and below
        // half the step before last; otherwise the interval is bisected.
        if (2.0 * p < (min1 < min2 ? min1 : min2)) {
          e = d;
          d = p / q;
        } else {
          d = xm;
          e = d;
        }
      } else {
        d = xm;
        e = d;
      }
      a = b;
      fa = fb;
      // Moves at least tol1 towards c, so that b cannot creep in steps too small to matter.
      if (std::fabs(d) > tol1)
        b += d;
      else
        b += tol1 * (xm >= 0.0 ? 1.0 : -1.0);
      fb = func(b);
      root = b;
      ++iterations;
    }
  } catch (...) {
    return false;
  }
  return false;
}

// Must be called with n = 1, 2, 3 and so on in turn and the same s, because each stage refines the
// last sum. On 0..1, stage 1 samples 0.5 and stage 2 adds 1/6 and 5/6, so no earlier point is
// evaluated again.
double midpnt(const ScalarFunction& f, double a, double b, int n, double& s) {
  if (n <= 1) {
    s = (b - a) * f(0.5 * (a + b));
    return s;
  }
  long it = 1;
  for (int j = 1; j < n - 1; ++j) it *= 3;
  const double tnm = static_cast<double>(it);
  const double del = (b - a) / (3.0 * tnm);
  const double ddel = del + del;
  double x = a + 0.5 * del;
  double sum = 0.0;
  for (long j = 0; j < it; ++j) {
    sum += f(x);
    x += ddel;
    sum += f(x);
    x += del;
  }
  s = (s + (b - a) * sum / tnm) / 3.0;
  return s;
}

// estimate carries the running sum from stage to stage, and from the fifth stage on the last five
// results are extrapolated to h = 0. result holds the latest value even when the status is not
// Converged.
QuadStatus qromo(const std::atomic<bool>& run, const ScalarFunction& f, double a, double b, double& result,
                 const MidpointStage& stage) {
  double h[kRombergStages + 1];
  double s[kRombergStages + 1];
  double estimate = 0.0;
  result = 0.0;
  h[0] = 1.0;
  try {
    for (int j = 0; j < kRombergStages; ++j) {
      if (!run.load(std::memory_order_relaxed)) return QuadStatus::Stopped;
      s[j] = stage(f, a, b, j + 1, estimate);
      result = s[j];
      if (j + 1 >= kRombergPoints) {
        double ss = 0.0, dss = 0.0;
        const int first = j + 1 - kRombergPoints;
        if (!Polint(&h[first], &s[first], kRombergPoints, 0.0, ss, dss)) return QuadStatus::Degenerate;
        result = ss;
        if (std::fabs(dss) < kRombergTol * std::fabs(ss)) return QuadStatus::Converged;
      }
      s[j + 1] = s[j];
      // h stands for the squared spacing: a stage divides the spacing by 3, and the midpoint
      // rule's error has even powers only.
      h[j + 1] = h[j] / 9.0;
    }
  } catch (...) {
    return QuadStatus::FunctionThrew;
  }
  return QuadStatus::NotConverged;
}

}  // namespace kolmmath
