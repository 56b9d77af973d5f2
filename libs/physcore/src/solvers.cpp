// Standard factors, the concentration and thickness solvers, penetration
// depth and the layer operations of the multi-layer solver.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "atomdata/atomdata.h"
#include "kolmmath/solvers.h"
#include "physcore/physcore.h"

namespace physcore {
namespace {

// Convergence limit on the relative change per iteration, used when the record brings no usable
// one.
constexpr double kDefaultMaxSigma = 5e-4;
constexpr unsigned kMaxIterations = 100;

// Thrown inside root finding when the run flag is cleared or an intensity
// cannot be computed, so that the solver unwinds.
struct Interrupted {};

// Returns false so that callers can set the code and leave in one statement. The iteration count
// already in result is kept.
bool Fail(ResultStruct& result, int code) {
  result.code = code;
  return false;
}

// A thickness of 0 passes because it means a bulk sample. The result array is not required here,
// so code that writes to it has to test it first.
bool ValidRecord(const FPCalcStruct& r) {
  return r.n > 0 && r.calcs && r.I && r.IErr && r.C && r.CErr && std::isfinite(r.massThickness) &&
         r.massThickness >= 0.0;
}

// NaN, infinity, zero and negative values select the default; others are limited, so 2.0 becomes
// 1.0 and 1e-12 becomes 1e-10.
double MaxSigma(double s) {
  if (!std::isfinite(s) || s <= 0.0) return kDefaultMaxSigma;
  return std::clamp(s, 1e-10, 1.0);
}

// Total theoretical intensity; throws Interrupted when it cannot be computed.
// The effects of the record being solved (set for the duration of a call).
thread_local const FPEffects* tEffects = nullptr;
// Stores a pointer into the record, which must outlive the scope. The destructor restores the
// previous pointer on exceptions too, so nested scopes work, and as the pointer is thread-local,
// solves on different threads do not disturb each other.
struct EffectsScope {
  const FPEffects* saved;
  explicit EffectsScope(const FPCalcStruct& r) : saved(tEffects) { tEffects = &r.effects; }
  ~EffectsScope() { tEffects = saved; }
};
// Outside a scope a default-constructed FPEffects is used.
const FPEffects& Fx() {
  static const FPEffects all;
  return tEffects ? *tEffects : all;
}

double Theo(const std::atomic<bool>& run, const CalcStruct& calc, unsigned a, const double* C, double T, bool sec,
            const AttenuationStruct* att) {
  Intensity it;
  if (!calc.ComputeIntensity(run, a, C, T, sec, Fx(), att, it)) throw Interrupted{};
  return it.Total();
}

// d ln I_a / d ln C_j by central differences.
double SlopeC(const std::atomic<bool>& run, const CalcStruct& calc, unsigned a, unsigned j, const double* C, unsigned n,
              double T, bool sec, const AttenuationStruct* att) {
  // The step is relative, so the divisor is the matching difference of ln C: an intensity
  // proportional to C gives exactly ln(1.001/0.999) on both sides and a slope of 1. The other
  // concentrations stay as they are, without renormalisation. With C[j] = 0 nothing is perturbed.
  constexpr double h = 1e-3;
  std::vector<double> c(C, C + n);
  c[j] = C[j] * (1.0 + h);
  const double up = Theo(run, calc, a, c.data(), T, sec, att);
  c[j] = C[j] * (1.0 - h);
  const double down = Theo(run, calc, a, c.data(), T, sec, att);
  // Written with negated comparisons so that NaN is caught as well as zero and negative values,
  // whose logarithm is unusable.
  if (!(up > 0.0) || !(down > 0.0)) return 0.0;
  return (std::log(up) - std::log(down)) / (std::log1p(h) - std::log1p(-h));
}

// The same by a forward difference from the intensity at C (base): half
// the evaluations, for the error estimates, which need no more than a few
// digits of the slope.
double SlopeCFrom(const std::atomic<bool>& run, const CalcStruct& calc, unsigned a, unsigned j, const double* C,
                  unsigned n, double T, bool sec, double base) {
  constexpr double h = 1e-3;
  std::vector<double> c(C, C + n);
  c[j] = C[j] * (1.0 + h);
  const double up = Theo(run, calc, a, c.data(), T, sec, nullptr);
  if (!(up > 0.0) || !(base > 0.0)) return 0.0;
  return std::log(up / base) / std::log1p(h);
}

// d ln I_a / d ln t by central differences (0 for a bulk sample).
double SlopeT(const std::atomic<bool>& run, const CalcStruct& calc, unsigned a, const double* C, double T, bool sec,
              const AttenuationStruct* att) {
  if (!(T > 0.0)) return 0.0;
  constexpr double h = 1e-3;
  const double up = Theo(run, calc, a, C, T * (1.0 + h), sec, att);
  const double down = Theo(run, calc, a, C, T * (1.0 - h), sec, att);
  if (!(up > 0.0) || !(down > 0.0)) return 0.0;
  return (std::log(up) - std::log(down)) / (std::log1p(h) - std::log1p(-h));
}

// A zero handle leaves a null entry and is no error; unknown is set only for nonzero handles that
// do not resolve. The returned pointers keep the calculations alive if their handles are freed
// during a solve. Equal handles give equal pointers, by which ComputeCThick groups analytes.
std::vector<std::shared_ptr<const CalcStruct>> BindCalcs(const FPCalcStruct& r, bool& unknown) {
  unknown = false;
  std::vector<std::shared_ptr<const CalcStruct>> calcs(r.n);
  for (unsigned i = 0; i < r.n; ++i) {
    if (r.calcs[i] == 0) continue;
    calcs[i] = GetCalculation(r.calcs[i]);
    if (!calcs[i]) unknown = true;
  }
  return calcs;
}

// Standard factor and its relative error (without the standard's own
// counting error).
bool StandardFactor(const std::atomic<bool>& run, const FPCalcStruct& r, unsigned a, double& factor, double& error,
                    ResultStruct& result, const AttenuationStruct* att) {
  result = {kNotPerformed, 0};
  const EffectsScope scope(r);
  try {
    if (!ValidRecord(r) || a >= r.n || !std::isfinite(r.I[a])) return Fail(result, kInvalidInput);
    const auto calc = GetCalculation(r.calcs[a]);
    if (!calc) return Fail(result, kNoCalculation);
    // The record's arrays hold r.n entries and are indexed by the calculation's analytes, so the
    // two counts have to agree.
    if (calc->GetNumAnalytes() != r.n) return Fail(result, kInvalidInput);
    if (r.I[a] == 0.0) return Fail(result, kZeroIntensity);
    const double T = r.massThickness;
    const double ith = Theo(run, *calc, a, r.C, T, r.secondary, att);
    if (!(ith > 0.0)) return Fail(result, kStandardIntensityError);
    double var = 0.0;
    for (unsigned j = 0; j < r.n; ++j) {
      if (!(r.C[j] > 0.0) || !(r.CErr[j] > 0.0)) continue;
      // Relative errors add in squares, each weighted by its logarithmic slope. With slope 0.8, C
      // = 50 and CErr = 0.5 the term is (0.8 * 0.01)^2 = 6.4e-5.
      const double s = SlopeC(run, *calc, a, j, r.C, r.n, T, r.secondary, att);
      var += std::pow(s * r.CErr[j] / r.C[j], 2);
    }
    // The thickness error is already relative, unlike CErr, so it is multiplied by the slope
    // without dividing by T.
    if (T > 0.0 && r.thicknessError > 0.0)
      var += std::pow(SlopeT(run, *calc, a, r.C, T, r.secondary, att) * r.thicknessError, 2);
    // The factor converts theoretical to measured intensity. The solvers divide a measured
    // intensity by it to get their target on the theoretical scale.
    factor = r.I[a] / ith;
    error = std::sqrt(var);
    result.code = kSuccess;
    result.iterations = 1;
    return true;
  } catch (const Interrupted&) {
    // Interrupted has two causes, and the run flag tells them apart: a cleared flag means the user
    // stopped, a set one that an intensity could not be computed.
    return Fail(result, run.load() ? kInvalidInput : kStopped);
  } catch (const std::exception&) {
    return Fail(result, kException);
  }
}

// The mass thickness at which calc gives analyte a the intensity target
// (theoretical scale).  Returns a result code; T receives the root.
int SolveThickness(const std::atomic<bool>& run, const CalcStruct& calc, unsigned a, const double* C, bool sec,
                   double target, double tolLn, double& T, unsigned& iterations) {
  const auto I = [&](double t) { return Theo(run, calc, a, C, t, sec, nullptr); };
  const double bulk = I(0.0);
  // The bulk intensity is the limit for growing thickness, so a target at or above it has no
  // finite root. The small margin also rejects targets so close to the limit that the root would
  // be ill-defined.
  if (!(bulk > 0.0) || !(target > 0.0) || target >= bulk * (1.0 - 1e-9)) return kNoConvergenceThickness;
  // I(t) is concave and rises from 0 with slope I(ts)/ts, so target/slope
  // lies below the root.
  const double ts = 1e-9;
  double lo = target / (I(ts) / ts);
  // Halves lo when the estimate still lands above the target, because the root finder needs a
  // bracket with the target between its ends.
  for (int k = 0; k < 60 && I(lo) > target; ++k) lo *= 0.5;
  double hi = 2.0 * lo;
  int k = 0;
  for (; k < 200 && I(hi) < target; ++k) hi *= 2.0;
  if (k == 200) return kNoConvergenceThickness;
  double root = 0.0;
  unsigned its = 0;
  // Solving in ln t keeps every trial thickness positive and makes tolLn a relative tolerance on
  // t. The logarithm of the intensity ratio is zero at the root and nearly linear in ln t for a
  // thin film.
  const bool ok = kolmmath::ZBrent(
      [&](double u) { return std::log(I(std::exp(u)) / target); }, std::log(lo), std::log(hi), tolLn, run, root, its);
  // Added to the caller's count, not assigned, and also when the search fails.
  iterations += its;
  // Tested before ok, so that a stop during the search is reported as a stop and not as failed
  // convergence.
  if (!run.load()) return kStopped;
  if (!ok) return kNoConvergenceThickness;
  T = std::exp(root);
  return kSuccess;
}

// Concentration errors of the measured analytes; the balance analyte takes
// the root sum of squares of the others.
void ConcentrationErrors(const std::atomic<bool>& run, const std::vector<std::shared_ptr<const CalcStruct>>& calcs,
                         FPCalcStruct& r, const double* fErr, int balance) {
  const auto estimated = [&](unsigned i) {
    return static_cast<int>(i) != balance && calcs[i] && calcs[i]->GetAnalyte(i).measured && r.I[i] > 0.0 &&
           r.C[i] > 0.0;
  };
  // The intensities at the solution first: they share one evaluation.
  std::vector<double> base(r.n, 0.0);
  for (unsigned i = 0; i < r.n; ++i)
    if (estimated(i)) base[i] = Theo(run, *calcs[i], i, r.C, r.massThickness, r.secondary, nullptr);
  double sum2 = 0.0;
  for (unsigned i = 0; i < r.n; ++i) {
    if (static_cast<int>(i) == balance) continue;
    // Analytes without a usable intensity or concentration end with error 0, so no value from an
    // earlier run remains.
    r.CErr[i] = 0.0;
    if (!estimated(i)) continue;
    const auto& calc = calcs[i];
    const double rI = r.IErr[i] / r.I[i];
    const double rf = fErr ? fErr[i] : 0.0;
    const double s = std::fabs(SlopeCFrom(run, *calc, i, i, r.C, r.n, r.massThickness, r.secondary, base[i]));
    // The relative intensity error divided by the slope is the relative concentration error. With
    // C = 20, 1 % in the intensity, an exact factor and slope 0.8 it gives 20 * 0.01 / 0.8 = 0.25.
    // The floor of 1e-6 prevents division by zero where the intensity hardly responds.
    r.CErr[i] = r.C[i] * std::sqrt(rI * rI + rf * rf) / std::max(s, 1e-6);
    sum2 += r.CErr[i] * r.CErr[i];
  }
  if (balance >= 0 && static_cast<unsigned>(balance) < r.n) r.CErr[balance] = std::sqrt(sum2);
}

// Returns a relative error, the form StandardFactor expects in thicknessError. A 1 % intensity
// error at slope 0.5 gives 0.02; near saturation the slope falls and the error grows.
double ThicknessError(const std::atomic<bool>& run, const CalcStruct& calc, const FPCalcStruct& r, unsigned a,
                      double fErr) {
  const double s = std::fabs(SlopeT(run, calc, a, r.C, r.massThickness, r.secondary, nullptr));
  const double rI = r.I[a] > 0.0 ? r.IErr[a] / r.I[a] : 0.0;
  return std::sqrt(rI * rI + fErr * fErr) / std::max(s, 1e-6);
}

}  // namespace

bool CalcStndFacts(const std::atomic<bool>& run, const FPCalcStruct& record, unsigned analyte, double& factor,
                   double& error, ResultStruct& result) {
  return StandardFactor(run, record, analyte, factor, error, result, nullptr);
}

bool CalcStndFactsLayers(const std::atomic<bool>& run, const FPCalcStruct& record, unsigned analyte, double& factor,
                         double& error, ResultStruct& result, const AttenuationStruct* attenuation) {
  return StandardFactor(run, record, analyte, factor, error, result, attenuation);
}

// Fixed-point iteration. Each pass gets fresh factors, solves the thickness if asked, scales each
// concentration by target over theory, restores the total and takes a damped step. With thick = -1
// the thickness stays as given; otherwise thick is the analyte whose intensity fixes it. C and
// massThickness of the record are overwritten from the first pass on, so a failed solve leaves the
// last iterate in them.
bool ComputeCThick(const std::atomic<bool>& run, const FactorsCallback& factors, FPCalcStruct& r, int thick,
                   ResultStruct& result) {
  result = {kNotPerformed, 0};
  const EffectsScope scope(r);
  try {
    if (!ValidRecord(r) || thick < -1 || thick >= static_cast<int>(r.n) || !factors)
      return Fail(result, kInvalidInput);
    const unsigned n = r.n;
    bool unknown = false;
    const auto calcs = BindCalcs(r, unknown);
    if (unknown) return Fail(result, kNoCalculation);
    std::shared_ptr<const CalcStruct> master;
    // The first bound calculation supplies the budget, the known sum and the difference analyte
    // for the whole record.
    for (const auto& c : calcs)
      if (c && !master) master = c;
    if (!master) return Fail(result, kNoCalculation);
    for (const auto& c : calcs)
      if (c && c->GetNumAnalytes() != n) return Fail(result, kInvalidInput);
    double sumI = 0.0;
    for (unsigned i = 0; i < n; ++i) {
      if (!std::isfinite(r.I[i]) || r.I[i] < 0.0 || !std::isfinite(r.C[i])) return Fail(result, kInvalidInput);
      if (calcs[i] && calcs[i]->GetAnalyte(i).measured) sumI += r.I[i];
    }
    if (!(sumI > 0.0)) return Fail(result, kZeroIntensity);
    if (thick >= 0 && !(r.I[thick] > 0.0)) return Fail(result, kZeroIntensity);
    if (thick >= 0 && !calcs[thick]) return Fail(result, kNoCalculation);
    const double D = master->GetBudget();
    // The intensity of the thickness analyte is used up by the thickness, so its concentration has
    // to come from the balance, ahead of any difference analyte.
    const int balance = thick >= 0 ? thick : master->GetDifferenceAnalyte();
    if (balance >= 0 && !(D > 0.0)) return Fail(result, kZeroTotal);
    const double sigma = MaxSigma(r.maxSigma);
    const double scale = D > 0.0 ? D : master->GetTotal() > 0.0 ? master->GetTotal() : 100.0;

    std::vector<double> C(r.C, r.C + n);
    double sumC = 0.0;
    for (double& c : C) sumC += (c = std::max(c, 0.0));
    // A start without any positive concentration is built from the intensities: with scale 100 and
    // two measured analytes at 300 and 100 counts it is 75 and 25.
    if (!(sumC > 0.0))
      for (unsigned i = 0; i < n; ++i) C[i] = scale * r.I[i] / sumI;
    // Gives the balance analyte what the others leave of D: with D = 100 and others of 30 and 20
    // it becomes 50. If the others exceed D it is held at 0.
    const auto closure = [&](std::vector<double>& c) {
      if (balance < 0) return;
      double others = 0.0;
      for (unsigned j = 0; j < n; ++j)
        if (static_cast<int>(j) != balance) others += c[j];
      c[balance] = std::max(0.0, D - others);
    };
    closure(C);
    double T = r.massThickness;

    // The factor arrays live for the whole solve: the callback may keep
    // what it computed in them from one iteration to the next.
    std::vector<double> f(n, 0.0), fe(n, 0.0);
    bool converged = false, saturated = false;
    double damping = 1.0;
    std::vector<double> lastStep(n + 1, 0.0);
    for (unsigned iter = 1; iter <= kMaxIterations && !converged; ++iter) {
      result.iterations = iter;
      if (!run.load()) return Fail(result, kStopped);
      // The callback sees the composition and thickness only through r, so both must be stored
      // before it is called.
      std::copy(C.begin(), C.end(), r.C);
      r.massThickness = T;
      if (!factors(run, r, f.data(), fe.data())) return Fail(result, run.load() ? kStandardIntensityError : kStopped);
      // Reads f, which the callback refills on each pass, so an analyte can change between solved
      // and fixed from one pass to the next.
      const auto solvedFromIntensity = [&](unsigned i) {
        return calcs[i] && calcs[i]->GetAnalyte(i).measured && std::isfinite(f[i]) && f[i] > 0.0;
      };
      double change = 0.0;
      double newT = T;
      if (thick >= 0) {
        if (!solvedFromIntensity(thick)) return Fail(result, kStandardIntensityError);
        unsigned its = 0;
        // Solved ten times tighter than the outer limit, so that leftover error in the root does
        // not keep the outer change above sigma.
        const int code = SolveThickness(run, *calcs[thick], thick, C.data(), r.secondary, r.I[thick] / f[thick],
                                        0.1 * sigma, newT, its);
        saturated = code == kNoConvergenceThickness;
        if (saturated) {
          // No thickness gives the intensity at this composition (its
          // analyte is still too dilute): thicken and let the composition
          // move on; a solve that ends saturated fails.
          newT = T > 0.0 ? 4.0 * T : 1e-3;
        } else if (code != kSuccess) {
          return Fail(result, code);
        }
        // Starting from T = 0 there is no relative change to form, so 1.0 is used. After a
        // saturated solve that quadruples T the change is 3T / 4T = 0.75.
        change = T > 0.0 ? std::fabs(newT - T) / newT : 1.0;
      }
      std::vector<double> next = C;
      // Every analyte's intensity at this composition, once per distinct
      // calculation.
      std::vector<double> theo(n, -1.0);
      {
        std::vector<Intensity> all;
        for (unsigned i = 0; i < n; ++i) {
          if (theo[i] >= 0.0 || !calcs[i] || static_cast<int>(i) == balance || !solvedFromIntensity(i)) continue;
          all.assign(n, {});
          // Uses the new thickness together with the old composition, so the concentration step
          // already allows for the thickness just found.
          if (!calcs[i]->ComputeIntensities(run, C.data(), thick >= 0 ? newT : T, r.secondary, r.effects, nullptr,
                                            all.data()))
            throw Interrupted{};
          // Starting at i is enough: an earlier analyte with the same calculation either filled
          // these entries already or was skipped, and the update below skips it by the same tests.
          for (unsigned j = i; j < n; ++j)
            if (calcs[j] == calcs[i]) theo[j] = all[j].Total();
        }
      }
      for (unsigned i = 0; i < n; ++i) {
        if (static_cast<int>(i) == balance || !solvedFromIntensity(i)) continue;
        const double target = r.I[i] / f[i];
        if (!(target > 0.0)) {
          next[i] = 0.0;
          continue;
        }
        if (!(C[i] > 0.0)) {
          // A concentration that fell to 0 restarts from a small value.
          next[i] = 1e-3 * scale;
          continue;
        }
        const double ith = theo[i];
        // Exact where intensity is proportional to concentration, otherwise repeated: C = 20 with
        // target 1.1 and theory 1.0 moves to 22. A zero theory gives no ratio, so the small
        // restart value is used.
        next[i] = ith > 0.0 ? C[i] * target / ith : 1e-3 * scale;
      }
      if (balance >= 0) {
        closure(next);
      } else {
        // Without a balance analyte the solved analytes share what the
        // knowns and the unmeasured analytes leave of the total: a bulk
        // sample's intensities do not change when every concentration is
        // scaled alike, so without it the scale would stay undetermined.
        double fixed = 0.0, solved = 0.0;
        // With D = 100, fixed analytes summing to 10 and solved ones to 80, the solved ones are
        // multiplied by 90 / 80 = 1.125.
        for (unsigned i = 0; i < n; ++i) (solvedFromIntensity(i) ? solved : fixed) += next[i];
        const double share = D - fixed;
        if (!(share > 0.0)) return Fail(result, kZeroTotal);
        if (solved > 0.0)
          for (unsigned i = 0; i < n; ++i)
            if (solvedFromIntensity(i)) next[i] *= share / solved;
      }
      double total = master->GetKnownSum();
      for (unsigned i = 0; i < n; ++i) {
        total += next[i];
        const double d = std::fabs(next[i] - C[i]);
        // The change is relative to the new value, with a floor so that a concentration dropping
        // to 0 gives a large but finite change and not a division by zero.
        if (d > 0.0) change = std::max(change, d / std::max(next[i], 1e-9 * scale));
      }
      if (!(total > 0.0)) return Fail(result, kZeroTotal);
      // The first pass cannot end the solve. The step below is still taken after convergence, so
      // the stored result is one step beyond the composition for which f was computed.
      converged = iter > 1 && change < sigma;
      // The plain fixed point can overshoot into a cycle (a film whose
      // thickness and composition pull against each other): damp the step
      // while it keeps reversing its direction.
      std::vector<double> step(n + 1, 0.0);
      for (unsigned i = 0; i < n; ++i) step[i] = next[i] - C[i];
      // The thickness takes part as a logarithm, so that a damped step scales T and cannot make it
      // negative.
      if (T > 0.0 && newT > 0.0) step[n] = std::log(newT / T);
      double turn = 0.0;
      // A negative product with the previous step means the direction has reversed. Damping then
      // goes 1, 0.5, 0.25 down to 0.05 at least, and recovers by half again per pass, for example
      // 0.25 to 0.375. The first product is 0 because lastStep starts at zero.
      for (unsigned i = 0; i <= n; ++i) turn += step[i] * lastStep[i];
      damping = turn < 0.0 ? std::max(0.05, 0.5 * damping) : std::min(1.0, 1.5 * damping);
      for (unsigned i = 0; i < n; ++i) C[i] += damping * step[i];
      // Without a positive starting thickness there is nothing to scale, so the new one is taken
      // whole.
      T = T > 0.0 && newT > 0.0 ? T * std::exp(damping * step[n]) : newT;
      // Damping can leave the balance off its closure when one of the two compositions was clamped
      // at 0, so it is set again.
      closure(C);
      lastStep = std::move(step);
    }
    std::copy(C.begin(), C.end(), r.C);
    r.massThickness = T;
    // Checked before converged, so that a thickness without solution is reported as the cause.
    if (saturated) return Fail(result, kNoConvergenceThickness);
    if (!converged) return Fail(result, kNoConvergenceC);
    for (unsigned i = 0; i < n; ++i)
      if (r.result)
        r.result[i] = calcs[i] && f[i] > 0.0 ? f[i] * Theo(run, *calcs[i], i, r.C, T, r.secondary, nullptr) : 0.0;
    ConcentrationErrors(run, calcs, r, fe.data(), balance);
    if (thick >= 0) r.thicknessError = ThicknessError(run, *calcs[thick], r, thick, fe[thick]);
    result.code = kSuccess;
    return true;
  } catch (const Interrupted&) {
    return Fail(result, run.load() ? kInvalidInput : kStopped);
  } catch (const std::exception&) {
    return Fail(result, kException);
  }
}

// Solves the thickness at fixed composition, so the factor is requested once and no outer
// iteration is needed. The record's thickness changes only after a successful solve.
bool ComputeThick(const std::atomic<bool>& run, const FactorCallback& factor, FPCalcStruct& r, unsigned a,
                  ResultStruct& result) {
  result = {kNotPerformed, 0};
  const EffectsScope scope(r);
  try {
    if (!ValidRecord(r) || a >= r.n || !factor || !std::isfinite(r.I[a])) return Fail(result, kInvalidInput);
    const auto calc = GetCalculation(r.calcs[a]);
    if (!calc) return Fail(result, kNoCalculation);
    if (calc->GetNumAnalytes() != r.n) return Fail(result, kInvalidInput);
    if (!(r.I[a] > 0.0)) return Fail(result, kZeroIntensity);
    if (!run.load()) return Fail(result, kStopped);
    double f = 0.0, fe = 0.0;
    if (!factor(run, r, a, f, fe)) return Fail(result, run.load() ? kStandardIntensityError : kStopped);
    if (!std::isfinite(f) || !(f > 0.0)) return Fail(result, kStandardIntensityError);
    double T = r.massThickness;
    unsigned its = 0;
    const int code = SolveThickness(run, *calc, a, r.C, r.secondary, r.I[a] / f, MaxSigma(r.maxSigma), T, its);
    result.iterations = its;
    if (code != kSuccess) return Fail(result, code);
    r.massThickness = T;
    // A factor error that is not finite counts as 0, leaving only the counting error.
    r.thicknessError = ThicknessError(run, *calc, r, a, std::isfinite(fe) ? fe : 0.0);
    if (r.result) r.result[a] = f * Theo(run, *calc, a, r.C, T, r.secondary, nullptr);
    result.code = kSuccess;
    return true;
  } catch (const Interrupted&) {
    return Fail(result, run.load() ? kInvalidInput : kStopped);
  } catch (const std::exception&) {
    return Fail(result, kException);
  }
}

// Writes depth only on success. The weights need not add up to 100, as they are rescaled below.
bool ComputePenetration(double energyKeV, std::span<const FPKnownStruct> constituents,
                        const std::string& differenceConstituent, double totalWeight, double& depth,
                        std::shared_ptr<const atomdata::ElementDBase> dbase) {
  if (!std::isfinite(energyKeV) || energyKeV <= 0.0) return false;
  std::vector<FPKnownStruct> parts(constituents.begin(), constituents.end());
  int diff = -1;
  double others = 0.0;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!std::isfinite(parts[i].weight) || parts[i].weight < 0.0) return false;
    // Only the first match becomes the difference constituent; a later entry of the same name
    // counts with its own weight among the others.
    if (diff < 0 && !differenceConstituent.empty() && parts[i].stoichiometry == differenceConstituent)
      diff = static_cast<int>(i);
    else
      others += parts[i].weight;
  }
  if (diff >= 0) parts[diff].weight = std::max(0.0, totalWeight - others);
  double sum = 0.0;
  for (const FPKnownStruct& p : parts) sum += p.weight;
  if (!(sum > 0.0)) return false;
  // Rescaled to a sum of 100: weights 1 and 3 become 25 and 75.
  for (FPKnownStruct& p : parts) p.weight *= 100.0 / sum;
  try {
    CalcStruct::Inputs in;
    in.knowns = std::move(parts);
    // Only the attenuation at one energy is needed, so the calculation is built without a source.
    CalcStruct calc(std::move(in), nullptr, dbase ? dbase : atomdata::GetDBaseSnapshot());
    const double mu = calc.ComputeMu(energyKeV, nullptr);
    if (!(mu > 0.0)) return false;
    depth = PenetrationDepth99(mu);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Layer operations -------------------------------------------------------------

void CopyC(const double* C, FPCalcStruct& record) {
  if (C && record.C) std::copy(C, C + record.n, record.C);
}

// Does not rescale the concentrations: it checks them and sets the difference analyte to what the
// others leave of the budget, writing through r.C although r is const.
bool NormalizeC(const FPCalcStruct& r) {
  if (r.n == 0 || !r.C || !r.calcs) return false;
  std::shared_ptr<const CalcStruct> calc;
  for (unsigned i = 0; i < r.n && !calc; ++i) calc = GetCalculation(r.calcs[i]);
  if (!calc || calc->GetNumAnalytes() != r.n) return false;
  double sum = 0.0;
  for (unsigned i = 0; i < r.n; ++i) {
    if (!std::isfinite(r.C[i])) return false;
    sum += std::max(r.C[i], 0.0);
  }
  // Tested before the balance is filled in, so an all-zero composition fails even when a
  // difference analyte could take the whole budget.
  if (!(sum > 0.0)) return false;
  const int d = calc->GetDifferenceAnalyte();
  if (d >= 0) {
    double others = 0.0;
    for (unsigned i = 0; i < r.n; ++i)
      if (static_cast<int>(i) != d) others += r.C[i];
    r.C[d] = std::max(0.0, calc->GetBudget() - others);
  }
  return true;
}

// Gives relative residuals: a model of 210 against a measured 200 gives 0.05. With a measured 0
// the model intensity itself is returned. The calculation of the first listed analyte serves the
// whole list. If it fails midway, the entries of out before that point are already written.
bool CalcFPI(const std::atomic<bool>& run, const unsigned* analytes, const double* factors, unsigned count,
             const FPCalcStruct& r, const AttenuationStruct* attenuation, double* out, double* /*work*/) {
  if (count == 0) return true;
  if (!analytes || !factors || !out || !r.calcs || !r.I || !r.C || analytes[0] >= r.n) return false;
  const auto calc = GetCalculation(r.calcs[analytes[0]]);
  if (!calc || calc->GetNumAnalytes() != r.n) return false;
  for (unsigned k = 0; k < count; ++k) {
    const unsigned a = analytes[k];
    if (a >= r.n) return false;
    Intensity it;
    if (!calc->ComputeIntensity(run, a, r.C, r.massThickness, r.secondary, r.effects, attenuation, it)) return false;
    const double model = factors[k] * it.Total();
    out[k] = r.I[a] != 0.0 ? (model - r.I[a]) / r.I[a] : model;
  }
  return true;
}

bool CalcFPI(const std::atomic<bool>& run, unsigned analyte, const FPCalcStruct& layer, const CalcStruct& calc,
             const AttenuationStruct* attenuation, double& primary, double& secondary) {
  // Both outputs are cleared first, so they hold 0 on failure.
  primary = secondary = 0.0;
  if (!layer.C || analyte >= layer.n || calc.GetNumAnalytes() != layer.n) return false;
  Intensity it;
  if (!calc.ComputeIntensity(run, analyte, layer.C, layer.massThickness, layer.secondary, layer.effects, attenuation,
                             it))
    return false;
  // Everything but the primary: secondary, tertiary and scattered excitation.
  primary = it.primary;
  secondary = it.Total() - it.primary;
  return true;
}

// The relative thickness error caused by the factor error alone; the counting error is left out.
// Bulk layers and unusable input give 0.
double CalcAbsorptionPCError(const FPCalcStruct& layer, const double* fErr, int analyte) {
  const EffectsScope scope(layer);
  if (analyte < 0 || !ValidRecord(layer) || static_cast<unsigned>(analyte) >= layer.n || !fErr) return 0.0;
  if (!(layer.massThickness > 0.0)) return 0.0;
  const auto calc = GetCalculation(layer.calcs[analyte]);
  if (!calc || calc->GetNumAnalytes() != layer.n) return 0.0;
  // A local flag that stays set: this call cannot be stopped, so Interrupted here means an
  // intensity could not be computed.
  const std::atomic<bool> run{true};
  try {
    const double s = std::fabs(SlopeT(run, *calc, analyte, layer.C, layer.massThickness, layer.secondary, nullptr));
    return fErr[analyte] / std::max(s, 1e-6);
  } catch (const Interrupted&) {
    return 0.0;
  }
}

// A negative analyte takes the balance from the first bound calculation. Handles that do not
// resolve are tolerated; their analytes get error 0 unless one is the balance.
void CalcCErrors(FPCalcStruct& layer, const double* fErr, int analyte) {
  const EffectsScope scope(layer);
  if (!ValidRecord(layer)) return;
  bool unknown = false;
  const auto calcs = BindCalcs(layer, unknown);
  int balance = analyte;
  if (balance < 0)
    for (const auto& c : calcs)
      if (c) {
        balance = c->GetDifferenceAnalyte();
        break;
      }
  for (const auto& c : calcs)
    if (c && c->GetNumAnalytes() != layer.n) return;
  const std::atomic<bool> run{true};
  try {
    // Base intensities are computed before any CErr is written, so a failure there leaves the old
    // errors in place, while a later one leaves them partly updated.
    ConcentrationErrors(run, calcs, layer, fErr, balance);
  } catch (const Interrupted&) {
  }
}

}  // namespace physcore
