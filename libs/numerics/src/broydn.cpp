// Broyden's method for non-linear systems, with its finite-difference
// Jacobian, QR decomposition, rank-one QR update and backtracking line
// search. All state of a solve lives in one Solver object on the caller's
// stack, so solves on different threads do not interfere.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kolmmath/solvers.h"

namespace kolmmath {

namespace {

// Drives the residuals of n equations towards zero with quasi-Newton steps. Run evaluates the
// start point, then each pass obtains factors Q and R of the Jacobian, either afresh by
// differencing or by correcting the previous ones. From them it derives a step p and gradient g,
// and LineSearch shortens the step until the objective falls far enough. The vectors of Solver are
// shared scratch space, so the order matters: fvec must belong to the current x before
// differencing, and xold and fvcold must be saved before the search moves x. Broydn wraps this and
// turns exceptions into a result code.
constexpr int kMaxIterations = 200;
constexpr double kTolF = 1.0e-4;   // residual tolerance after a step
constexpr double kTolMin = 1.0e-6; // spurious-convergence (local minimum) test
constexpr double kTolX = 1.0e-16;  // relative change of x; also the update threshold
constexpr double kStepMax = 100.0;
constexpr double kFdStep = 1.0e-8;  // relative step of the finite differences
constexpr double kAlf = 1.0e-4;     // sufficient decrease of the line search
constexpr double kLineTolX = 1.0e-7;

// The magnitude of a with the sign of b; a zero b counts as positive.
double Sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

std::string Format(const char* fmt, double a, double b, double c) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

// Ok means a sufficient decrease. Check means the step shrank below its useful length and x was
// put back to xold. Failed means the cubic model had no real minimum.
enum class Search { Ok, Check, Failed };

class Solver {
 public:
  Solver(std::span<double> x, const SystemFunction& func, const LogFunction& log)
      : n(x.size()), x(x), func(func), log(log), fvec(n), c(n), d(n), fvcold(n), g(n), p(n), s(n), t(n), w(n),
        xold(n), fwork(n), qt(n, std::vector<double>(n)), r(n, std::vector<double>(n)) {}

  int Run(const std::atomic<bool>& run, unsigned& completed);

 private:
  // 1/2 sum f_i^2 at v; refreshes the residual vector.
  double Objective(std::span<const double> v) {
    // Every call overwrites fvec, so fvec belongs to the point evaluated last.
    func(v, fvec);
    double sum = 0.0;
    for (double f : fvec) sum += f * f;
    return 0.5 * sum;
  }
  double MaxResidual() const {
    double test = 0.0;
    for (double f : fvec) test = std::max(test, std::fabs(f));
    return test;
  }
  void Log(std::string_view text) const {
    if (log) log(text);
  }
  void Jacobian();
  bool QRDecompose();
  void QRUpdate();
  void Rotate(std::size_t i, double a, double b);
  void RSolve();
  Search LineSearch(double fold, double& f, double stpmax);

  // Members are initialised in declaration order, so n must stay ahead of the vectors sized with
  // it.
  std::size_t n;
  std::span<double> x;
  const SystemFunction& func;
  const LogFunction& log;
  std::vector<double> fvec, c, d, fvcold, g, p, s, t, w, xold, fwork;
  // qt holds Q transposed, and r holds R once the Householder vectors have been cleared from it.
  std::vector<std::vector<double>> qt, r;
};

// Forward differences, one column of r per unknown, at the cost of n evaluations. fvec must
// already hold the residuals at x.
void Solver::Jacobian() {
  Log("Starting fdjac\n");
  std::string text;
  if (log) text = "fdjac results\n";
  for (std::size_t j = 0; j < n; ++j) {
    const double temp = x[j];
    double h = kFdStep * std::fabs(temp);
    if (h == 0.0) h = kFdStep;
    x[j] = temp + h;
    // Adding h to x rounds, so the step really taken is recovered by subtraction and used as the
    // divisor.
    h = x[j] - temp;
    // The shifted residuals go to fwork because fvec is the base value for every column.
    func(x, fwork);
    if (log) text += Format("f(%0.9lg)=%0.9lg (fvec=%0.9lg)\n", x[j], fwork[j], fvec[j]);
    x[j] = temp;
    for (std::size_t i = 0; i < n; ++i) r[i][j] = (fwork[i] - fvec[i]) / h;
  }
  if (log) Log(text);
}

// Householder reduction of r in place. The reflection vectors end up on and below the diagonal,
// half their squared lengths in c and the diagonal of R in d. A zero column is noted and the loop
// goes on.
bool Solver::QRDecompose() {
  bool singular = false;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    double scale = 0.0;
    for (std::size_t i = k; i < n; ++i) scale = std::max(scale, std::fabs(r[i][k]));
    if (scale == 0.0) {
      singular = true;
      c[k] = d[k] = 0.0;
      continue;
    }
    for (std::size_t i = k; i < n; ++i) r[i][k] /= scale;
    double sum = 0.0;
    for (std::size_t i = k; i < n; ++i) sum += r[i][k] * r[i][k];
    // Sigma takes the sign of the diagonal element so that the addition cannot cancel. For a
    // column (3, 4), scale is 4, the scaled column (0.75, 1), sigma 1.25, the new diagonal element
    // 2, c 2.5 and d -5.
    const double sigma = Sign(std::sqrt(sum), r[k][k]);
    r[k][k] += sigma;
    c[k] = sigma * r[k][k];
    d[k] = -scale * sigma;
    for (std::size_t j = k + 1; j < n; ++j) {
      sum = 0.0;
      for (std::size_t i = k; i < n; ++i) sum += r[i][k] * r[i][j];
      const double tau = sum / c[k];
      for (std::size_t i = k; i < n; ++i) r[i][j] -= tau * r[i][k];
    }
  }
  d[n - 1] = r[n - 1][n - 1];
  if (d[n - 1] == 0.0) singular = true;
  return !singular;
}

// Applies one rotation to rows i and i + 1 of both r and qt, which leaves their product, the
// Jacobian, unchanged. Dividing the smaller of a and b by the larger keeps the square from
// overflowing. For a = 3, b = -4 the result is cs = 0.6, sn = -0.8, turning a column pair (3, 4)
// into (5, 0).
void Solver::Rotate(std::size_t i, double a, double b) {
  double cs, sn;
  if (a == 0.0) {
    cs = 0.0;
    sn = b >= 0.0 ? 1.0 : -1.0;
  } else if (std::fabs(a) > std::fabs(b)) {
    const double fact = b / a;
    cs = Sign(1.0 / std::sqrt(1.0 + fact * fact), a);
    sn = fact * cs;
  } else {
    const double fact = a / b;
    sn = Sign(1.0 / std::sqrt(1.0 + fact * fact), b);
    cs = fact * sn;
  }
  // Columns left of i are zero in both rows of r, so they are skipped; qt is full and needs all
  // columns.
  for (std::size_t j = i; j < n; ++j) {
    const double y = r[i][j], z = r[i + 1][j];
    r[i][j] = cs * y - sn * z;
    r[i + 1][j] = sn * y + cs * z;
  }
  for (std::size_t j = 0; j < n; ++j) {
    const double y = qt[i][j], z = qt[i + 1][j];
    qt[i][j] = cs * y - sn * z;
    qt[i + 1][j] = sn * y + cs * z;
  }
}

// R + u v^T brought back to upper triangular form by Jacobi rotations; u is
// t and v is s.
void Solver::QRUpdate() {
  std::vector<double>& u = t;
  std::size_t k = n;  // one past the last non-zero u
  while (k > 0 && u[k - 1] == 0.0) --k;
  if (k == 0) k = 1;
  // Working upwards, these rotations gather u into u[0] and fill one subdiagonal of r. Each u[i]
  // becomes the length of the pair just rotated.
  for (std::size_t i = k - 1; i-- > 0;) {
    Rotate(i, u[i], -u[i + 1]);
    if (u[i] == 0.0)
      u[i] = std::fabs(u[i + 1]);
    else if (std::fabs(u[i]) > std::fabs(u[i + 1]))
      u[i] = std::fabs(u[i]) * std::sqrt(1.0 + (u[i + 1] / u[i]) * (u[i + 1] / u[i]));
    else
      u[i] = std::fabs(u[i + 1]) * std::sqrt(1.0 + (u[i] / u[i + 1]) * (u[i] / u[i + 1]));
  }
  // With u reduced to its first element, the rank-one term touches only row 0.
  for (std::size_t j = 0; j < n; ++j) r[0][j] += u[0] * s[j];
  // A downward sweep removes the subdiagonal that the first sweep created.
  for (std::size_t i = 0; i + 1 < k; ++i) Rotate(i, r[i][i], -r[i + 1][i]);
}

// Solves R p = p with the diagonal of R in d.
void Solver::RSolve() {
  // The divisions rely on a nonzero d, which Run ensures by returning on a singular decomposition
  // or update.
  p[n - 1] /= d[n - 1];
  for (std::size_t i = n - 1; i-- > 0;) {
    double sum = 0.0;
    for (std::size_t j = i + 1; j < n; ++j) sum += r[i][j] * p[j];
    p[i] = (p[i] - sum) / d[i];
  }
}

Search Solver::LineSearch(double fold, double& f, double stpmax) {
  double sum = 0.0;
  for (double v : p) sum += v * v;
  sum = std::sqrt(sum);
  if (sum > stpmax)
    for (double& v : p) v *= stpmax / sum;
  double slope = 0.0;
  for (std::size_t i = 0; i < n; ++i) slope += g[i] * p[i];
  double test = 0.0;
  for (std::size_t i = 0; i < n; ++i) test = std::max(test, std::fabs(p[i]) / std::max(std::fabs(xold[i]), 1.0));
  // Below this fraction no unknown moves by more than about 1e-7 relative to max(|xold|, 1). With
  // xold = 10 and p = 20 the ratio is 2 and the limit 5e-8.
  const double alamin = kLineTolX / test;
  double alam = 1.0, alam2 = 0.0, f2 = 0.0;
  for (;;) {
    for (std::size_t i = 0; i < n; ++i) x[i] = xold[i] + alam * p[i];
    f = Objective(x);
    if (alam < alamin) {
      for (std::size_t i = 0; i < n; ++i) x[i] = xold[i];
      return Search::Check;
    }
    // The decrease must be at least a small part of what the slope predicts. A NaN objective fails
    // this comparison and leads to a shorter step.
    if (f <= fold + kAlf * alam * slope) return Search::Ok;
    double tmplam;
    if (alam == 1.0) {
      // The first cut minimises a parabola through the old value, the slope and the new value.
      // With fold = 1, slope = -2 and f = 3 it gives 2 / 8 = 0.25.
      tmplam = -slope / (2.0 * (f - fold - slope));
    } else {
      const double rhs1 = f - fold - alam * slope;
      const double rhs2 = f2 - fold - alam2 * slope;
      // Later cuts fit a cubic through the last two trial values; a and b are its leading
      // coefficients.
      const double a = (rhs1 / (alam * alam) - rhs2 / (alam2 * alam2)) / (alam - alam2);
      const double b = (-alam2 * rhs1 / (alam * alam) + alam * rhs2 / (alam2 * alam2)) / (alam - alam2);
      if (a == 0.0) {
        tmplam = -slope / (2.0 * b);
      } else {
        const double disc = b * b - 3.0 * a * slope;
        if (disc < 0.0) return Search::Failed;  // x keeps the last trial point
        tmplam = (-b + std::sqrt(disc)) / (3.0 * a);
      }
      // Together with the lower bound at the loop's end, this keeps each later fraction between
      // 0.1 and 0.5 of the previous one.
      if (tmplam > 0.5 * alam) tmplam = 0.5 * alam;
    }
    alam2 = alam;
    f2 = f;
    // A trial point where the residuals are not finite gives no usable
    // model of the objective: fall back to the smallest reduction, so the
    // search still ends at alamin instead of carrying NaN forever.
    alam = tmplam > 0.1 * alam ? tmplam : 0.1 * alam;
  }
}

int Solver::Run(const std::atomic<bool>& run, unsigned& completed) {
  completed = 0;
  if (n < 1) return BroydnSolved;
  double f = Objective(x);
  // The start point must pass a test a hundred times stricter than later points, 1e-6 instead of
  // 1e-4.
  if (MaxResidual() < 0.01 * kTolF) return BroydnSolved;
  double sum = 0.0;
  for (double v : x) sum += v * v;
  // The longest step allowed scales with the start point: x = (3, 4) has length 5, giving 500.
  const double stpmax = kStepMax * std::max(std::sqrt(sum), static_cast<double>(n));
  bool restart = true;
  for (int its = 1; its <= kMaxIterations; ++its) {
    if (!run.load(std::memory_order_relaxed)) return BroydnStopped;
    if (restart) {
      Jacobian();
      if (!QRDecompose()) return BroydnSingularJacobian;
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) qt[i][j] = 0.0;
        qt[i][i] = 1.0;
      }
      // Applying the stored reflections to the identity builds Q transposed. This must precede the
      // next loop, which erases the reflection vectors.
      for (std::size_t k = 0; k + 1 < n; ++k) {
        if (c[k] == 0.0) continue;
        for (std::size_t j = 0; j < n; ++j) {
          double acc = 0.0;
          for (std::size_t i = k; i < n; ++i) acc += r[i][k] * qt[i][j];
          acc /= c[k];
          for (std::size_t i = k; i < n; ++i) qt[i][j] -= acc * r[i][k];
        }
      }
      for (std::size_t i = 0; i < n; ++i) {
        r[i][i] = d[i];
        for (std::size_t j = 0; j < i; ++j) r[i][j] = 0.0;
      }
    } else {
      for (std::size_t i = 0; i < n; ++i) s[i] = x[i] - xold[i];
      for (std::size_t i = 0; i < n; ++i) {
        double acc = 0.0;
        for (std::size_t j = i; j < n; ++j) acc += r[i][j] * s[j];
        t[i] = acc;
      }
      bool skip = true;
      for (std::size_t i = 0; i < n; ++i) {
        double acc = 0.0;
        for (std::size_t j = 0; j < n; ++j) acc += qt[j][i] * t[j];
        // The part of the residual change that the old Jacobian did not predict. For one unknown
        // with slope 2, step 0.5 and residual going from 1 to 0.5, w is -0.5 - 1 = -1.5 and the
        // corrected slope 2 - 1.5 * 0.5 / 0.25 = -1, which reproduces the change.
        w[i] = fvec[i] - fvcold[i] - acc;
        // Differences within rounding noise are dropped; if all are, the old factors are kept.
        if (std::fabs(w[i]) >= kTolX * (std::fabs(fvec[i]) + std::fabs(fvcold[i])))
          skip = false;
        else
          w[i] = 0.0;
      }
      if (!skip) {
        for (std::size_t i = 0; i < n; ++i) {
          double acc = 0.0;
          for (std::size_t j = 0; j < n; ++j) acc += qt[i][j] * w[j];
          t[i] = acc;
        }
        double den = 0.0;
        for (double v : s) den += v * v;
        // den is not zero, since a step without change would have ended the previous iteration.
        for (double& v : s) v /= den;
        QRUpdate();
        for (std::size_t i = 0; i < n; ++i) {
          if (r[i][i] == 0.0) return BroydnSingularUpdate;
          d[i] = r[i][i];
        }
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      double acc = 0.0;
      for (std::size_t j = 0; j < n; ++j) acc += qt[i][j] * fvec[j];
      p[i] = -acc;
    }
    // The gradient of the objective, formed from R and the right-hand side in p. It has to come
    // before RSolve, which overwrites p with the step.
    for (std::size_t i = n; i-- > 0;) {
      double acc = 0.0;
      for (std::size_t j = 0; j <= i; ++j) acc -= r[j][i] * p[j];
      g[i] = acc;
    }
    for (std::size_t i = 0; i < n; ++i) {
      xold[i] = x[i];
      fvcold[i] = fvec[i];
    }
    const double fold = f;
    RSolve();
    const Search search = LineSearch(fold, f, stpmax);
    completed = static_cast<unsigned>(its);
    if (search == Search::Failed) {
      Log(".....");
      Log("Failed in line search");
      Log(".....");
    } else {
      Log(".....");
      Log(search == Search::Check ? "Will check for local minimum" : "Improved x in last iteration");
      Log(".....");
    }
    // Tested ahead of the search outcome, so a stalled search with small residuals still counts as
    // solved.
    if (MaxResidual() < kTolF) {
      Log(".....");
      Log("Broyden success because fvec less than TOLF");
      return BroydnSolved;
    }
    if (search == Search::Check) {
      // A fresh Jacobian offers nothing further to try. After an updated one, a small scaled
      // gradient means a local minimum; otherwise the Jacobian is rebuilt.
      if (restart) return BroydnLineSearchFailed;
      double test = 0.0;
      const double den = std::max(f, 0.5 * static_cast<double>(n));
      for (std::size_t i = 0; i < n; ++i) test = std::max(test, std::fabs(g[i]) * std::max(std::fabs(x[i]), 1.0) / den);
      if (test < kTolMin) return BroydnLocalMinimum;
      restart = true;
    } else {
      // A Failed search also comes here, and the next update starts from its last trial point.
      restart = false;
      double test = 0.0;
      for (std::size_t i = 0; i < n; ++i)
        test = std::max(test, std::fabs(x[i] - xold[i]) / std::max(std::fabs(x[i]), 1.0));
      if (test < kTolX) {
        Log(".....");
        Log("Broyden success because percent change less than TOLX2");
        return BroydnSolved;
      }
    }
  }
  return BroydnStopped;
}

}  // namespace

int Broydn(const std::atomic<bool>& run, std::span<double> x, const SystemFunction& func, unsigned& iterations,
           const LogFunction& log) {
  iterations = 0;
  if (x.empty()) return BroydnSolved;
  // Storage allocation and the log callback are covered too, so their exceptions give the same
  // code. iterations keeps the count reached before the throw.
  try {
    Solver solver(x, func, log);
    return solver.Run(run, iterations);
  } catch (...) {
    return BroydnFunctionThrew;
  }
}

}  // namespace kolmmath
