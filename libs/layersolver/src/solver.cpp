// The stack solve: the unknown vector of the whole stack (thickness scales
// and concentrations), its residuals modelled against measured intensities,
// Broyden's method on it, and the error estimation of the thicknesses.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

#include "kolmmath/solvers.h"
#include "stack.h"
#include "strata/strata.h"

namespace strata {
namespace {

using detail::CorrectLayer;
using detail::OtherLayerLine;
using detail::Stack;
using detail::TablePtr;

// physcore reads a mass thickness of 0 as infinitely thick: while solving, a
// film that shrinks to nothing keeps this mass thickness (physically none)
// instead.
constexpr double kMinFilmThickness = 1e-12;  // g/cm^2
// Start of a thickness unknown whose layer holds no usable mass thickness.
constexpr double kDefaultStartThickness = 1e-3;  // g/cm^2
// Concentrations of a composition-unknown layer stay within
// [kMinFraction * B, kMaxFraction * B] of the layer's budget B.
constexpr double kMinFraction = 1e-12;
constexpr double kMaxFraction = 1.1;
// Residuals are relative deviations of modelled from measured intensities;
// Broyden ends below 1e-4 of its residuals, so scaled by this factor the
// solve ends when every intensity is matched within 1e-6 relative, which
// fixes thicknesses to about the same relative precision.
constexpr double kResidualScale = 100.0;
// A thickness scale stays within these factors of its start.
constexpr double kMinScale = 1e-6, kMaxScale = 1e6;
// Broyden runs, the first included, before a stalled solve fails.
constexpr int kSolveAttempts = 4;
// A start whose modelled intensities all lie within this relative
// deviation of the measured ones is solved as a whole at once.
constexpr double kCloseStart = 0.1;

// Ends a residual evaluation that cannot be completed (stopped, or a
// physics computation failed); Broyden turns it into a failed solve, so a
// stale residual is never judged.
struct ResidualFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Per-layer solver record.
struct LayerState {
  std::vector<double> f, fErr;  // standard factor and its relative error per analyte
  int thicknessAnalyte = -1;
  double t0 = 1.0;              // g/cm^2: the thickness scale x = t / t0
  bool compositionUnknown = false;
  bool byAttenuation = false;
  double budget = 0.0;          // wt%: total - knowns
  unsigned block = 0, size = 0; // this layer's positions in x
  int thickSlot = -1;           // position of this layer's thickness scale
  int closureAnalyte = -1;      // composition layer: analyte taking the balance (its slot is a scale)
  int aboveSlot = -1;           // known composition: residual of the line measuring the layer above
  int ownSlot = -1;             // known composition: residual of its own thickness analyte
  int aboveAnalyte = -1;        // analyte of this layer through which the layer above is measured
};

class LayerSolver {
 public:
  LayerSolver(const std::atomic<bool>& run, const LayerFactorsCallback& layerFactors,
              const AnalyteFactorCallback& analyteFactor, FPCalcStruct* layers, const LayerSettings* settings,
              unsigned count, void* user)
      : run_(run), layerFactors_(layerFactors), analyteFactor_(analyteFactor), layers_(layers),
        settings_(settings), count_(count), user_(user), stack_(layers, count), state_(count) {}

  // False when the settings contradict each other (an analyte index out of
  // range, attenuation below the last layer, two thickness scales sharing
  // one closure).
  bool Layout();
  // Runs the solve on the layers; false when it failed or was stopped.
  bool Solve(unsigned& iterations);

  const LayerState& State(unsigned k) const { return state_[k]; }
  // Layer holding the analyte that measures layer j's thickness.
  unsigned Holder(unsigned j) const { return state_[j].byAttenuation ? j + 1 : j; }
  // d ln I / d ln t_j of the line through which layer j's thickness is
  // measured in the layer below, by central differences of the model.
  double AttenuationSlope(unsigned j);

 private:
  bool Start(std::vector<double>& x);
  bool Factor(unsigned k, unsigned a);
  void Residual(std::span<const double> x, std::span<double> f);
  void ApplyUnknowns(std::span<const double> x);
  void ListResiduals(unsigned k, const std::vector<unsigned>& list, const std::vector<unsigned>& slots,
                     std::span<double> f);
  const std::vector<OtherLayerLine>& OtherLines(unsigned k, unsigned a);
  double Modelled(unsigned k, unsigned a);
  void WriteBack(std::span<const double> x);
  // Broyden on the positions slots of u (the solver's unknowns), the others
  // held; u receives the solution or the best point reached.
  int RunBroydn(const std::vector<unsigned>& slots, std::vector<double>& u, unsigned& iterations);
  void ToSolver(std::span<const double> x, std::span<double> u) const;
  void FromSolver(std::span<const double> u, std::span<double> x) const;

  const std::atomic<bool>& run_;
  const LayerFactorsCallback& layerFactors_;
  const AnalyteFactorCallback& analyteFactor_;
  FPCalcStruct* layers_;
  const LayerSettings* settings_;
  unsigned count_;
  void* user_;
  Stack stack_;
  std::vector<LayerState> state_;
  unsigned size_ = 0;
  std::vector<double> xStart_;
  std::vector<bool> logSlot_;  // positions of x that Broyden sees as ln x
  std::vector<bool> pinned_;   // positions held at 0, not solved
  std::map<std::pair<unsigned, unsigned>, std::vector<OtherLayerLine>> others_;
  std::vector<double> work_;
};

bool LayerSolver::Layout() {
  unsigned pos = 0;
  unsigned largest = 0;
  for (unsigned k = 0; k < count_; ++k) {
    LayerState& st = state_[k];
    const FPCalcStruct& l = layers_[k];
    const LayerSettings& s = settings_[k];
    largest = std::max(largest, l.n);
    st.compositionUnknown = s.compositionUnknown;
    st.byAttenuation = s.thicknessByAttenuation;
    st.thicknessAnalyte = s.thicknessAnalyte < 0 ? -1 : s.thicknessAnalyte;
    st.f.assign(l.n, 0.0);
    st.fErr.assign(l.n, 0.0);
    const physcore::CalcStruct* first = stack_.FirstCalc(k);
    st.budget = first ? first->GetBudget() : 0.0;
    if (st.thicknessAnalyte >= 0) {
      if (st.byAttenuation && (k + 1 >= count_ || static_cast<unsigned>(st.thicknessAnalyte) >= layers_[k + 1].n))
        return false;
      if (!st.byAttenuation && static_cast<unsigned>(st.thicknessAnalyte) >= l.n) return false;
    }
    const bool own = st.thicknessAnalyte >= 0 && !st.byAttenuation;
    const int above = k > 0 && state_[k - 1].byAttenuation ? state_[k - 1].thicknessAnalyte : -1;
    st.aboveAnalyte = above;
    st.block = pos;
    if (st.compositionUnknown) {
      if (own && above >= 0) return false;
      st.size = l.n;
      if (own) {
        st.closureAnalyte = st.thicknessAnalyte;
        st.thickSlot = static_cast<int>(pos) + st.thicknessAnalyte;
      } else if (above >= 0) {
        st.closureAnalyte = above;
        state_[k - 1].thickSlot = static_cast<int>(pos) + above;
      }
    } else {
      // One unknown per thickness measured in this layer (its own, and the
      // layer above's by attenuation); both may occur.
      if (above >= 0) {
        st.aboveSlot = static_cast<int>(pos + st.size++);
        state_[k - 1].thickSlot = st.aboveSlot;
      }
      if (own && above == st.thicknessAnalyte) return false;
      if (own) {
        st.ownSlot = static_cast<int>(pos + st.size++);
        st.thickSlot = st.ownSlot;
      }
    }
    pos += st.size;
  }
  size_ = pos;
  work_.assign(largest, 0.0);
  return true;
}

// Starting mass thickness of a thickness unknown.
double StartThickness(double t) { return std::isfinite(t) && t > 0.0 ? t : kDefaultStartThickness; }

bool LayerSolver::Factor(unsigned k, unsigned a) {
  const physcore::CalcStruct* calc = stack_.Calc(k, a);
  if (!calc) return false;
  auto copy = CorrectLayer(stack_, k, static_cast<int>(a));
  const TablePtr table = stack_.Table(k, *calc);
  std::vector<const AttenuationStruct*> tables(layers_[k].n, nullptr);
  tables[a] = table.get();
  const FactorContext context{layers_, count_, k, user_, tables.data()};
  double f = 0.0, fe = 0.0;
  if (!analyteFactor_ || !analyteFactor_(run_, copy.rec, a, f, fe, context)) return false;
  if (!std::isfinite(f)) return false;
  state_[k].f[a] = f;
  state_[k].fErr[a] = std::isfinite(fe) ? fe : 0.0;
  return true;
}

bool LayerSolver::Start(std::vector<double>& x) {
  x.assign(size_, 0.0);
  try {
    for (unsigned k = 0; k < count_; ++k) {
      LayerState& st = state_[k];
      FPCalcStruct& l = layers_[k];
      if (st.compositionUnknown) {
        double S = 0.0;
        for (unsigned a = 0; a < l.n; ++a) S += l.I[a];
        for (unsigned a = 0; a < l.n; ++a) x[st.block + a] = S != 0.0 ? st.budget * l.I[a] / S : l.C[a];
        auto copy = CorrectLayer(stack_, k, -1);
        // One table per distinct calculation of the layer.
        std::vector<TablePtr> owned;
        std::vector<const AttenuationStruct*> tables(l.n, nullptr);
        if (k > 0)
          for (unsigned a = 0; a < l.n; ++a) {
            if (physcore::IsCalcUsed(l.calcs, a, l.calcs[a])) {
              for (unsigned b = 0; b < a; ++b)
                if (l.calcs[b] == l.calcs[a]) tables[a] = tables[b];
              continue;
            }
            if (const physcore::CalcStruct* calc = stack_.Calc(k, a)) {
              owned.push_back(stack_.Table(k, *calc));
              tables[a] = owned.back().get();
            }
          }
        const FactorContext context{layers_, count_, k, user_, tables.data()};
        if (!layerFactors_ || !layerFactors_(run_, copy.rec, st.f.data(), st.fErr.data(), context)) return false;
      }
      if (st.aboveAnalyte >= 0) {
        LayerState& above = state_[k - 1];
        above.t0 = StartThickness(layers_[k - 1].massThickness);
        x[above.thickSlot] = 1.0;
        if (!Factor(k, static_cast<unsigned>(st.aboveAnalyte))) return false;
      }
      if (st.thicknessAnalyte >= 0 && !st.byAttenuation) {
        st.t0 = StartThickness(l.massThickness);
        x[st.thickSlot] = 1.0;
        if (!Factor(k, static_cast<unsigned>(st.thicknessAnalyte))) return false;
      }
    }
  } catch (const std::exception&) {
    // A factor that throws ends the solve like one that fails.
    return false;
  }
  xStart_ = x;
  return true;
}

void LayerSolver::ApplyUnknowns(std::span<const double> x) {
  for (unsigned j = 0; j < count_; ++j)
    if (state_[j].thickSlot >= 0)
      layers_[j].massThickness = std::max(kMinFilmThickness, x[state_[j].thickSlot] * state_[j].t0);
  std::vector<double> c;
  for (unsigned k = 0; k < count_; ++k) {
    const LayerState& st = state_[k];
    if (!st.compositionUnknown) continue;
    const unsigned n = layers_[k].n;
    c.assign(x.begin() + st.block, x.begin() + st.block + n);
    const double B = st.budget;
    double others = 0.0;
    for (unsigned i = 0; i < n; ++i) {
      if (static_cast<int>(i) == st.closureAnalyte) continue;
      if (B > 0.0) c[i] = std::clamp(c[i], kMinFraction * B, kMaxFraction * B);
      others += c[i];
    }
    if (st.closureAnalyte >= 0) c[st.closureAnalyte] = std::max(0.0, B - others);
    physcore::CopyC(c.data(), layers_[k]);
    if (!physcore::NormalizeC(layers_[k])) throw ResidualFailed("a layer's concentrations cannot be normalised");
  }
}

const std::vector<OtherLayerLine>& LayerSolver::OtherLines(unsigned k, unsigned a) {
  const auto key = std::make_pair(k, a);
  auto it = others_.find(key);
  if (it != others_.end()) return it->second;
  return others_.emplace(key, detail::OtherLayerLines(stack_, k, a)).first->second;
}

void LayerSolver::ListResiduals(unsigned k, const std::vector<unsigned>& list, const std::vector<unsigned>& slots,
                                std::span<double> f) {
  // list holds analyte indices of layer k sharing one calculation; the
  // residual of list[j] goes to f[slots[j]], other layers' emission of the
  // same line included.
  const FPCalcStruct& l = layers_[k];
  const physcore::CalcStruct* calc = stack_.Calc(k, list[0]);
  if (!calc) throw ResidualFailed("an analyte has no calculation");
  std::vector<double> w(list.size()), out(list.size());
  for (size_t j = 0; j < list.size(); ++j) w[j] = stack_.Attenuation(k, list[j]) * state_[k].f[list[j]];
  const TablePtr table = stack_.Table(k, *calc);
  if (!physcore::CalcFPI(run_, list.data(), w.data(), static_cast<unsigned>(list.size()), l, table.get(), out.data(),
                         work_.data()))
    throw ResidualFailed("a modelled intensity could not be computed");
  for (size_t j = 0; j < list.size(); ++j) {
    const unsigned a = list[j];
    double r = out[j];
    // Excitation of the line by the other layers' lines.
    double between = 0.0;
    if (!stack_.StackSecondary(run_, k, a, *calc, between)) throw ResidualFailed("stopped");
    r += w[j] * between / (l.I[a] != 0.0 ? l.I[a] : 1.0);
    // The same line emitted by the other layers of the stack.
    for (const OtherLayerLine& o : OtherLines(k, a)) {
      if (l.I[a] == 0.0) break;
      double emitted = 0.0;
      if (!detail::OtherLayerEmission(run_, stack_, o, emitted))
        throw ResidualFailed("a modelled intensity of another layer could not be computed");
      r += state_[k].f[a] * emitted / l.I[a];
    }
    f[slots[j]] = r;
  }
}


void LayerSolver::Residual(std::span<const double> x, std::span<double> f) {
  // Phase 1: the unknowns into the layers (thicknesses, then compositions
  // with their clamping and closure).  x itself is left as Broyden gave it.
  ApplyUnknowns(x);
  // Phase 2: modelled against measured intensities.
  std::fill(f.begin(), f.end(), 0.0);
  std::vector<unsigned> list, slots;
  for (unsigned k = 0; k < count_; ++k) {
    if (!run_.load()) throw ResidualFailed("stopped");
    const LayerState& st = state_[k];
    const FPCalcStruct& l = layers_[k];
    if (st.compositionUnknown) {
      for (unsigned a = 0; a < l.n; ++a) {
        if (physcore::IsCalcUsed(l.calcs, a, l.calcs[a])) continue;
        list.clear();
        slots.clear();
        for (unsigned b = a; b < l.n; ++b)
          if (l.calcs[b] == l.calcs[a] && st.f[b] != 0.0) {
            list.push_back(b);
            slots.push_back(st.block + b);
          }
        if (!list.empty()) ListResiduals(k, list, slots, f);
      }
      // An analyte without a factor is not measured: its unknown stays at
      // its start, so that the system keeps a defined solution.
      for (unsigned a = 0; a < l.n; ++a)
        if (st.f[a] == 0.0) {
          const unsigned i = st.block + a;
          f[i] = (x[i] - xStart_[i]) / (st.budget > 0.0 ? st.budget : 1.0);
        }
    } else {
      if (st.aboveSlot >= 0)
        ListResiduals(k, {static_cast<unsigned>(st.aboveAnalyte)}, {static_cast<unsigned>(st.aboveSlot)}, f);
      if (st.ownSlot >= 0)
        ListResiduals(k, {static_cast<unsigned>(st.thicknessAnalyte)}, {static_cast<unsigned>(st.ownSlot)}, f);
    }
  }
}

void LayerSolver::WriteBack(std::span<const double> x) {
  ApplyUnknowns(x);
  for (unsigned j = 0; j < count_; ++j) {
    const LayerState& st = state_[j];
    if (st.thickSlot < 0) continue;
    double t = std::max(0.0, x[st.thickSlot] * st.t0);
    if (!st.byAttenuation && layers_[j].I[st.thicknessAnalyte] == 0.0) t = 0.0;
    layers_[j].massThickness = t;
  }
}

// Broyden works on u rather than x: a thickness scale x = t / t0 enters as
// u = ln x.  Intensities of films respond to thickness close to linearly in
// ln t, from thin films to saturation, so the first Jacobian step from a
// start a few times off the truth lands near it instead of overshooting to
// a negative or huge thickness; and no thickness can go negative.
void LayerSolver::ToSolver(std::span<const double> x, std::span<double> u) const {
  for (unsigned i = 0; i < size_; ++i) u[i] = logSlot_[i] ? std::log(std::max(x[i], kMinScale)) : x[i];
}

void LayerSolver::FromSolver(std::span<const double> u, std::span<double> x) const {
  for (unsigned i = 0; i < size_; ++i)
    x[i] = pinned_[i]    ? 0.0
           : logSlot_[i] ? std::exp(std::clamp(u[i], std::log(kMinScale), std::log(kMaxScale)))
                         : u[i];
}

int LayerSolver::RunBroydn(const std::vector<unsigned>& slots, std::vector<double>& u, unsigned& iterations) {
  const size_t m = slots.size();
  std::vector<double> v(m), best(m), us(u), xs(size_), fs(size_);
  for (size_t j = 0; j < m; ++j) v[j] = u[slots[j]];
  best = v;
  double bestNorm = std::numeric_limits<double>::infinity();
  const kolmmath::SystemFunction func = [&](std::span<const double> vs, std::span<double> out) {
    for (size_t j = 0; j < m; ++j) us[slots[j]] = vs[j];
    FromSolver(us, xs);
    Residual(xs, fs);
    double norm = 0.0;
    for (size_t j = 0; j < m; ++j) {
      out[j] = kResidualScale * fs[slots[j]];
      norm = std::max(norm, std::fabs(out[j]));
    }
    if (norm < bestNorm) {
      bestNorm = norm;
      std::copy(vs.begin(), vs.end(), best.begin());
    }
  };
  // A solve that stalls (a local minimum, a singular or badly updated
  // Jacobian, a failed line search, the iteration limit) starts again from
  // the best point reached, with a fresh Jacobian.
  int code = kolmmath::BroydnStopped;
  for (int attempt = 0; attempt < kSolveAttempts; ++attempt) {
    unsigned its = 0;
    code = kolmmath::Broydn(run_, v, func, its);
    iterations += its;
    if (code == kolmmath::BroydnSolved || code == kolmmath::BroydnFunctionThrew || !run_.load()) break;
    if (attempt > 0 && its == 0) break;  // no progress from the best point either
    v = best;
  }
  if (code != kolmmath::BroydnSolved) v = best;
  for (size_t j = 0; j < m; ++j) u[slots[j]] = v[j];
  return code;
}

bool LayerSolver::Solve(unsigned& iterations) {
  iterations = 0;
  std::vector<double> x;
  if (!Start(x)) return false;
  logSlot_.assign(size_, false);
  pinned_.assign(size_, false);
  for (unsigned k = 0; k < count_; ++k) {
    const LayerState& st = state_[k];
    if (st.thickSlot < 0) continue;
    logSlot_[static_cast<unsigned>(st.thickSlot)] = true;
    // No intensity of its own line: the layer is not there, and its
    // thickness is not solved.
    if (!st.byAttenuation && layers_[k].I[st.thicknessAnalyte] == 0.0) {
      pinned_[static_cast<unsigned>(st.thickSlot)] = true;
      x[static_cast<unsigned>(st.thickSlot)] = 0.0;
    }
  }
  std::vector<double> u(size_);
  ToSolver(x, u);
  try {
    // From a poor start, the stack solved as a whole can be led astray:
    // the attenuation by a layer above that is too thick makes the line of
    // a layer below look as if that layer had to be thicker, into
    // saturation where its line no longer tells anything.  The line of a
    // layer depends strongly on the layers above (absorption) and weakly on
    // those below (their fluorescence), so solving the layers one by one
    // from the top, each with the ones above already solved, gives a start
    // close to the root of the whole stack.
    std::vector<double> f(size_);
    Residual(x, f);
    double worst = 0.0;
    for (double v : f) worst = std::max(worst, std::fabs(v));
    unsigned blocks = 0;
    for (const LayerState& st : state_) blocks += st.size > 0 ? 1 : 0;
    if (blocks > 1 && worst > kCloseStart) {
      for (const LayerState& st : state_) {
        if (st.size == 0) continue;
        std::vector<unsigned> slots;
        for (unsigned i = st.block; i < st.block + st.size; ++i)
          if (!pinned_[i]) slots.push_back(i);
        const int code = RunBroydn(slots, u, iterations);
        if (code == kolmmath::BroydnFunctionThrew || !run_.load()) return false;
      }
    }
  } catch (const ResidualFailed&) {
    return false;
  }
  std::vector<unsigned> all;
  for (unsigned i = 0; i < size_; ++i)
    if (!pinned_[i]) all.push_back(i);
  const int code = RunBroydn(all, u, iterations);
  if (code != kolmmath::BroydnSolved || !run_.load()) return false;
  FromSolver(u, x);
  WriteBack(x);
  return true;
}

double LayerSolver::Modelled(unsigned k, unsigned a) {
  const physcore::CalcStruct* calc = stack_.Calc(k, a);
  if (!calc) return 0.0;
  const TablePtr table = stack_.Table(k, *calc);
  physcore::Intensity it;
  const FPCalcStruct& l = layers_[k];
  if (!calc->ComputeIntensity(run_, a, l.C, l.massThickness, l.secondary, l.effects, table.get(), it)) return 0.0;
  double between = 0.0;
  if (!stack_.StackSecondary(run_, k, a, *calc, between)) return 0.0;
  return stack_.Attenuation(k, a) * (it.Total() + between);
}

double LayerSolver::AttenuationSlope(unsigned j) {
  constexpr double h = 1e-3;
  const unsigned k = j + 1;
  const unsigned a = static_cast<unsigned>(state_[j].thicknessAnalyte);
  const double t = layers_[j].massThickness;
  if (!(t > 0.0)) return 0.0;
  layers_[j].massThickness = t * (1.0 + h);
  const double up = Modelled(k, a);
  layers_[j].massThickness = t * (1.0 - h);
  const double down = Modelled(k, a);
  layers_[j].massThickness = t;
  if (!(up > 0.0) || !(down > 0.0)) return 0.0;
  return (std::log(up) - std::log(down)) / (std::log1p(h) - std::log1p(-h));
}

// Deep copies of the layer records and of every array a solve writes, so
// that a perturbed solve leaves the caller's records as they are.
struct StackCopy {
  explicit StackCopy(const FPCalcStruct* layers, unsigned count) : recs(layers, layers + count), arrays(count) {
    for (unsigned k = 0; k < count; ++k) {
      const FPCalcStruct& l = layers[k];
      auto& a = arrays[k];
      const auto copy = [&](const double* p, std::vector<double>& v) -> double* {
        if (!p) return nullptr;
        v.assign(p, p + l.n);
        return v.data();
      };
      recs[k].I = copy(l.I, a[0]);
      recs[k].IErr = copy(l.IErr, a[1]);
      recs[k].C = copy(l.C, a[2]);
      recs[k].CErr = copy(l.CErr, a[3]);
      recs[k].result = copy(l.result, a[4]);
    }
  }
  std::vector<FPCalcStruct> recs;
  std::vector<std::array<std::vector<double>, 5>> arrays;
};

bool ValidStack(const FPCalcStruct* layers, const LayerSettings* settings, unsigned count) {
  if (!layers || !settings || count == 0) return false;
  for (unsigned k = 0; k < count; ++k) {
    const FPCalcStruct& l = layers[k];
    if (l.n == 0 || !l.calcs || !l.I || !l.IErr || !l.C || !l.CErr) return false;
    // The last layer (the substrate) may be left without a calculation.
    if (k + 1 < count && l.calcs[0] == 0) return false;
  }
  return true;
}

}  // namespace

bool NewComputeLayers(const std::atomic<bool>& run, const LayerFactorsCallback& layerFactors,
                      const AnalyteFactorCallback& analyteFactor, FPCalcStruct* layers,
                      const LayerSettings* settings, unsigned layerCount, ResultStruct& result, void* user) {
  result.code = kLayersNotPerformed;
  result.iterations = 0;
  try {
    if (!ValidStack(layers, settings, layerCount)) {
      result.code = kLayersInvalid;
      return false;
    }
    LayerSolver solver(run, layerFactors, analyteFactor, layers, settings, layerCount, user);
    if (!solver.Layout()) {
      result.code = kLayersInvalid;
      return false;
    }
    if (!solver.Solve(result.iterations)) {
      result.code = kLayersFailed;
      return false;
    }

    // Thickness errors. Every solved thickness p is solved again with its
    // thickness analyte's intensity shifted up and down, on copies; the
    // shifts move p and, through the attenuation and fluorescence that tie
    // the stack together, the layers beside it. Layer j's error gathers in
    // quadrature the counting error of every such intensity as it reaches
    // j, the error of j's own factors, and the factor error of every other
    // layer p carried over with the ratio of j's shift to p's.
    struct Shifted {
      bool solved = false;      // p has an estimate
      double spread = 0.0;      // counting error of p's intensity, as shifts of every layer (g/cm^2)
      std::vector<double> dev;  // per layer: the largest shift from p's intensity error
      std::vector<double> slope;  // per layer: the mean shift per shift of p's intensity
    };
    std::vector<Shifted> shifted(layerCount);
    std::vector<double> pc(layerCount, 0.0);
    bool stopped = false;
    for (unsigned p = 0; p < layerCount && !stopped; ++p) {
      const LayerState& st = solver.State(p);
      if (st.thicknessAnalyte < 0) continue;
      const unsigned holder = solver.Holder(p);
      const unsigned a = static_cast<unsigned>(st.thicknessAnalyte);
      const double t = layers[p].massThickness;
      if (!(t > 0.0)) continue;  // no estimate: a zero thickness has no relative error
      if (st.byAttenuation) {
        const double slope = std::fabs(solver.AttenuationSlope(p));
        pc[p] = solver.State(holder).fErr[a] / std::max(slope, 1e-6);
      } else {
        pc[p] = physcore::CalcAbsorptionPCError(layers[p], st.fErr.data(), st.thicknessAnalyte);
      }
      Shifted& out = shifted[p];
      out.dev.assign(layerCount, 0.0);
      out.slope.assign(layerCount, 0.0);
      const double I = layers[holder].I[a];
      const double sI = layers[holder].IErr[a];
      // Without a counting error the shift still gives the ratios that carry
      // p's factor error to the other layers; it is needed only when there
      // are other thicknesses to reach.
      bool others = false;
      for (unsigned m = 0; m < layerCount; ++m)
        others = others || (m != p && solver.State(m).thicknessAnalyte >= 0);
      const double h = sI != 0.0 ? sI : (others && pc[p] > 0.0 ? 1e-2 * std::fabs(I) : 0.0);
      out.solved = true;
      if (!(h > 0.0) || !std::isfinite(h)) continue;
      std::vector<double> up(layerCount), down(layerCount);
      for (const double sign : {1.0, -1.0}) {
        StackCopy copy(layers, layerCount);
        copy.recs[holder].I[a] += sign * h;
        LayerSolver perturbed(run, layerFactors, analyteFactor, copy.recs.data(), settings, layerCount, user);
        unsigned its = 0;
        if (!perturbed.Layout() || !perturbed.Solve(its)) {
          // A failed shifted solve says nothing about the errors it reaches.
          out.solved = false;
          stopped = !run.load();
          break;
        }
        for (unsigned m = 0; m < layerCount; ++m) (sign > 0 ? up : down)[m] = copy.recs[m].massThickness;
      }
      if (!out.solved) continue;
      const double scale = sI != 0.0 ? 1.0 : 0.0;
      for (unsigned m = 0; m < layerCount; ++m) {
        const double tm = layers[m].massThickness;
        out.dev[m] = scale * std::max(std::fabs(up[m] - tm), std::fabs(down[m] - tm));
        out.slope[m] = 0.5 * (up[m] - down[m]);
      }
    }
    for (unsigned j = 0; j < layerCount && !stopped; ++j) {
      if (solver.State(j).thicknessAnalyte < 0) continue;
      const double t = layers[j].massThickness;
      bool estimated = shifted[j].solved;
      double variance = std::pow(pc[j] * t, 2);
      for (unsigned p = 0; p < layerCount && estimated; ++p) {
        if (solver.State(p).thicknessAnalyte < 0 || !(layers[p].massThickness > 0.0)) continue;
        const Shifted& from = shifted[p];
        if (!from.solved) {
          estimated = false;
          break;
        }
        if (from.dev.empty()) continue;
        variance += from.dev[j] * from.dev[j];
        if (p != j && from.slope[p] != 0.0) {
          const double carried = from.slope[j] / from.slope[p] * pc[p] * layers[p].massThickness;
          variance += carried * carried;
        }
      }
      layers[j].thicknessError =
          estimated ? std::sqrt(variance) / t : std::numeric_limits<double>::quiet_NaN();
    }
    if (stopped || !run.load()) {
      result.code = kLayersFailed;
      return false;
    }
    for (unsigned k = 0; k < layerCount; ++k) {
      const LayerState& st = solver.State(k);
      if (st.compositionUnknown) physcore::CalcCErrors(layers[k], st.fErr.data(), st.closureAnalyte);
    }
    result.code = kLayersSolved;
    return true;
  } catch (...) {
    result.code = kLayersException;
    return false;
  }
}

}  // namespace strata
