/*
 * Computes how much a stack of layers weakens the incident beam and the outgoing lines, and uses
 * that to correct measured intensities and model line emission. Layer 0 is the surface, and larger
 * indices lie deeper. The absorption sums all rest on MuT, which feeds the transmissions, the line
 * attenuations and their errors. A Stack keeps the caller's layer pointer, so that array must
 * outlive it, while the calculations bound at construction are held by shared ownership.
 */
#include "stack.h"

#include <cmath>
#include <stdexcept>

namespace strata::detail {

namespace {
// What a corrected intensity becomes when the layers above absorb the line
// completely.
constexpr double kOpaqueIntensity = 1e38;
}  // namespace

Stack::Stack(const FPCalcStruct* layers, unsigned count) : layers_(layers), count_(count) {
  first_.resize(count);
  calcs_.resize(count);
  for (unsigned k = 0; k < count; ++k) {
    const FPCalcStruct& l = layers[k];
    // Leaves the layer's list empty, so Calc answers null for it through its size check and the
    // attenuation sums skip it.
    if (!l.calcs) continue;
    calcs_[k].resize(l.n);
    for (unsigned a = 0; a < l.n; ++a) {
      // Several analytes may share one handle: bind it once.
      for (unsigned b = 0; b < a && !calcs_[k][a]; ++b)
        if (l.calcs[b] == l.calcs[a]) calcs_[k][a] = calcs_[k][b];
      if (!calcs_[k][a] && l.calcs[a] != 0) calcs_[k][a] = physcore::GetCalculation(l.calcs[a]);
    }
    // Stays null when the first analyte has no calculation, even if later analytes have one; the
    // layer then counts as absorbing nothing.
    if (l.n > 0) first_[k] = calcs_[k][0];
  }
}

const physcore::CalcStruct* Stack::Calc(unsigned k, unsigned a) const {
  if (k >= count_ || a >= calcs_[k].size()) return nullptr;
  return calcs_[k][a].get();
}

// Sums strictly above k: k = 2 adds layers 0 and 1, and k = 0 gives 0, hence a transmission of 1.
double Stack::MuT(unsigned k, double energyKeV, bool withErrors) const {
  double sum = 0.0;
  for (unsigned i = 0; i < k && i < count_; ++i) {
    const FPCalcStruct& l = layers_[i];
    // Layers without analytes or without a calculation hold no known
    // composition and absorb nothing.
    if (l.n == 0 || !first_[i] || !l.C) continue;
    const double t = std::max(l.massThickness, 0.0);
    if (t == 0.0) continue;
    double term = first_[i]->ComputeMu(energyKeV, l.C) * t;
    // A thickness error that is not finite counts as no error, so one unknown value cannot spoil
    // the whole sum.
    if (withErrors) term *= std::isfinite(l.thicknessError) ? l.thicknessError : 0.0;
    sum += term;
  }
  return sum;
}

bool Stack::StackSecondary(const std::atomic<bool>& run, unsigned k, unsigned a, const physcore::CalcStruct& calc,
                           double& out) const {
  out = 0.0;
  if (k >= count_ || !layers_[k].secondary || count_ < 2) return true;
  std::vector<physcore::StackLayer> stack(count_);
  for (unsigned m = 0; m < count_; ++m) {
    const FPCalcStruct& l = layers_[m];
    if (l.n == 0 || !l.C || !first_[m]) continue;
    // Skipped layers keep their default entry, so that indices in this list still match k and the
    // caller's layers. Layer k itself is represented by calc, which may be a copy bound to another
    // source.
    stack[m] = {m == k ? &calc : first_[m].get(), l.C, std::max(l.massThickness, 0.0)};
  }
  return calc.ComputeStackSecondary(run, a, stack, k, layers_[k].effects, out);
}

double Stack::Transmission(unsigned k, double energyKeV) const { return std::exp(-MuT(k, energyKeV)); }

double Stack::LineAttenuation(unsigned k, double energyKeV, double g) const {
  // The negated comparisons also catch NaN, which then means no attenuation.
  if (k == 0 || !(energyKeV > 0.0) || !(g > 0.0)) return 1.0;
  return std::exp(-MuT(k, energyKeV) / g);
}

double Stack::Attenuation(unsigned k, unsigned a) const {
  const physcore::CalcStruct* calc = Calc(k, a);
  if (k == 0 || !calc || a >= calc->GetNumAnalytes()) return 1.0;
  const physcore::AnalyteInfo& info = calc->GetAnalyte(a);
  if (!info.measured) return 1.0;
  return LineAttenuation(k, info.lineEnergy, calc->GetG());
}

// With a weighted sum of 0.01 and g = 0.5 this gives 1 - exp(0.02), about -0.0202; the sign
// vanishes when CorrectIntensity squares it.
double Stack::AttenuationError(unsigned k, unsigned a) const {
  const physcore::CalcStruct* calc = Calc(k, a);
  if (k == 0 || !calc || a >= calc->GetNumAnalytes()) return 0.0;
  const physcore::AnalyteInfo& info = calc->GetAnalyte(a);
  const double g = calc->GetG();
  if (!info.measured || !(info.lineEnergy > 0.0) || !(g > 0.0)) return 0.0;
  // The line's own g, as in Attenuation, so that the error belongs to the
  // attenuation actually applied.
  return 1.0 - std::exp(MuT(k, info.lineEnergy, true) / g);
}

// Edges come layer by layer, neither sorted nor freed of duplicates.
std::vector<double> Stack::EdgesAbove(unsigned k) const {
  std::vector<double> edges;
  for (unsigned i = 0; i < k && i < count_; ++i) {
    if (layers_[i].n == 0 || !first_[i] || !layers_[i].C) continue;
    const std::vector<double> e = first_[i]->EdgeEnergies();
    edges.insert(edges.end(), e.begin(), e.end());
  }
  return edges;
}

TablePtr Stack::Table(unsigned k, const physcore::CalcStruct& calc) const {
  if (k == 0) return nullptr;
  // The beam's quadrature is broken at the edges above, where the
  // transmission steps.
  TablePtr table(
      physcore::BuildAttenuationStruct(calc, [this, k](double e) { return Transmission(k, e); }, EdgesAbove(k)));
  if (!table) throw std::runtime_error("the attenuation table of a buried layer could not be built");
  return table;
}

void Stack::CorrectIntensity(unsigned k, unsigned a, double& I, double& IErr) const {
  const double r = I != 0.0 ? IErr / I : 0.0;
  const double A = Attenuation(k, a);
  const double e = AttenuationError(k, a);
  I = A == 0.0 ? kOpaqueIntensity : I / A;
  IErr = std::sqrt(e * e + r * r) * I;
}

std::vector<OtherLayerLine> OtherLayerLines(const Stack& stack, unsigned k, unsigned a) {
  std::vector<OtherLayerLine> lines;
  const physcore::CalcStruct* calc = stack.Calc(k, a);
  if (!calc) return lines;
  for (unsigned m = 0; m < stack.Count(); ++m) {
    const physcore::CalcStruct* first = stack.FirstCalc(m);
    if (m == k || !first || stack.Layer(m).n == 0) continue;
    const int pos = first->FindAnPos(calc->GetAnalyte(a).name);
    if (pos < 0 || !first->GetAnalyte(static_cast<unsigned>(pos)).measured) continue;
    std::shared_ptr<const physcore::CalcStruct> bound = physcore::GetCalculation(stack.Layer(m).calcs[0]);
    // The bound calculation is shared, so another source goes into a private copy instead of
    // changing it for its other users.
    if (bound->GetSource() != calc->GetSource())
      bound = std::make_shared<const physcore::CalcStruct>(*bound, calc->GetSource());
    lines.push_back({m, static_cast<unsigned>(pos), std::move(bound)});
  }
  return lines;
}

bool OtherLayerEmission(const std::atomic<bool>& run, const Stack& stack, const OtherLayerLine& o, double& out) {
  out = 0.0;
  const TablePtr table = stack.Table(o.m, *o.calc);
  double p = 0.0, q = 0.0, between = 0.0;
  // The primary and secondary parts get the beam's attenuation from the table; the line's own way
  // out is applied once, to the full sum below. On failure out stays 0.
  if (!physcore::CalcFPI(run, o.analyte, stack.Layer(o.m), *o.calc, table.get(), p, q) ||
      !stack.StackSecondary(run, o.m, o.analyte, *o.calc, between))
    return false;
  out = (p + q + between) * stack.LineAttenuation(o.m, o.calc->GetAnalyte(o.analyte).lineEnergy, o.calc->GetG());
  return true;
}

CorrectedLayer CorrectLayer(const Stack& stack, unsigned k, int analyte) {
  CorrectedLayer out;
  out.rec = stack.Layer(k);
  const unsigned n = out.rec.n;
  out.I.assign(out.rec.I, out.rec.I + n);
  out.IErr.assign(out.rec.IErr, out.rec.IErr + n);
  if (k > 0)
    for (unsigned a = 0; a < n; ++a)
      if (analyte < 0 || static_cast<unsigned>(analyte) == a) stack.CorrectIntensity(k, a, out.I[a], out.IErr[a]);
  // The copied record still points at the caller's intensities, so it is redirected to the
  // corrected copies; its other pointers remain shared. Moving the result keeps these two valid,
  // but a copy would point into the vectors of the object it was copied from.
  out.rec.I = out.I.data();
  out.rec.IErr = out.IErr.data();
  return out;
}

}  // namespace strata::detail
