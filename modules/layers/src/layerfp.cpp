// The multi-layer FP computation of one sample.
#include "layers/layerfp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "kolmmath/linear.h"
#include "layerdescriptions.h"
#include "layers/layerstore.h"
#include "material/constituents.h"
#include "material/fpreduction.h"
#include "physcore/physcore.h"
#include "platform/numbers.h"
#include "strata/strata.h"

namespace layers {

using material::FPCalcHolder;
using material::StndFactsSet;
using physcore::FPCalcStruct;
using physcore::Handle;
using internal::Descriptions;

namespace {

bool SolvesThickness(int type) {
  return type == material::CalcThickness || type == material::CalcConcentrationsAndThickness;
}

const material::FPReduction* FP(const assay::MaterialCal& cal) {
  return dynamic_cast<const material::FPReduction*>(cal.GetReduction());
}

// Calculation handles made for one purpose, freed exactly once.
class Calculations {
public:
  Calculations() = default;
  Calculations(const Calculations&) = delete;
  Calculations& operator=(const Calculations&) = delete;
  ~Calculations() {
    for (Handle h : handles_) physcore::FreeCalculation(h);
  }
  Handle Keep(Handle h) {
    if (h != 0) handles_.push_back(h);
    return h;
  }

private:
  std::vector<Handle> handles_;
};

// Whether multi-layer standard s of cal gives a response for analyte k of
// layer i: an entry of non-zero thickness with the analyte's intensity and
// concentration, seen through a non-zero attenuation by the layers above.
bool GivesLayerResponse(Descriptions& d, const QntLayerCal& cal, size_t s, unsigned i, unsigned k) {
  const LayerStandardCal& standard = cal.standards[s];
  if (i >= standard.layers.size()) return false;
  const material::BaseStandardCal& e = standard.layers[i];
  if (k >= e.GetNAnalytes() || e.thickness == 0.0 || e.GetI(k) == 0.0 || e.GetC(k) == 0.0) return false;
  if (i == 0) return true;
  return d.Fill(cal, standard) && strata::GetAttenuation(d.records.data(), i, k) != 0.0;
}

// The instrument response of analyte k of layer i that the standards plot
// shows: the mean of the factors of every multi-layer standard of cal that
// gives one. Its relative error is that of the mean: the larger of the
// standards' own errors carried into it and their scatter about it. False
// when no standard gives a response or a factor fails.
bool AverageLayerStndFact(const std::atomic<bool>& run, Descriptions& d, const QntLayerCal& cal, unsigned i,
                          unsigned k, double& f, double& fe) {
  std::vector<double> factors, errors;
  for (size_t s = 0; s < cal.standards.size(); ++s) {
    if (!GivesLayerResponse(d, cal, s, i, k) || !d.Fill(cal, cal.standards[s])) continue;
    double sf = 0.0, se = 0.0;
    physcore::ResultStruct result;
    if (!strata::CalcLayerStndFacts(run, d.records.data(), static_cast<unsigned>(d.records.size()), i, k, sf, se,
                                    result) ||
        !std::isfinite(sf))
      return false;
    factors.push_back(sf);
    errors.push_back(std::isfinite(se) ? se * sf : 0.0);
  }
  if (factors.empty()) return false;
  const double n = static_cast<double>(factors.size());
  double mean = 0.0, carried = 0.0;
  for (size_t m = 0; m < factors.size(); ++m) {
    mean += factors[m] / n;
    carried += errors[m] * errors[m];
  }
  double scatter = 0.0;
  for (double v : factors) scatter += (v - mean) * (v - mean);
  const double spreadOfMean = factors.size() > 1 ? std::sqrt(scatter / (n - 1.0) / n) : 0.0;
  const double error = std::max(std::sqrt(carried) / n, spreadOfMean);
  if (mean == 0.0) return false;
  f = mean;
  fe = std::fabs(error / mean);
  return true;
}

// The averaged response of analyte k of layer i, computed once per run and
// per calibration (it does not depend on the sample's intensities).
bool LayerResponse(const std::atomic<bool>& run, Descriptions& d, const QntLayerCal& cal, unsigned i, unsigned k,
                   const LayerStndFactsContext& ctx, StndFactsSet& set) {
  auto& cache = ctx.responses[{&cal, i, k}];
  if (!cache.known) {
    if (!AverageLayerStndFact(run, d, cal, i, k, cache.factor, cache.error)) return false;
    cache.known = true;
  }
  set.standard[k] = -1;
  set.factor[k] = cache.factor;
  set.factorError[k] = cache.error;
  return true;
}

// The remembered factor of layer i, analyte k, from standard s.
bool Reuse(const LayerStndFactsContext& ctx, unsigned i, unsigned k, int s, StndFactsSet& set) {
  const int found = StndFactsSet::FindStandard(ctx.sets[i], k, s);
  if (found < 0) return false;
  const StndFactsSet& from = ctx.sets[i][static_cast<size_t>(found)];
  set.standard[k] = s;
  set.factor[k] = from.factor[k];
  set.factorError[k] = from.factorError[k];
  return true;
}

bool FromPolynomial(const std::vector<double>& coefficients, double intensity, unsigned k, StndFactsSet& set) {
  if (coefficients.empty()) return false;
  set.factor[k] = kolmmath::poly(intensity, coefficients);
  set.factorError[k] = 0.0;
  return true;
}

// The calibration standards of layer record R.
bool CalStandardsPath(const std::atomic<bool>& run, const FPCalcStruct& layer, unsigned i, unsigned k,
                      const LayerCal& R, const LayerStndFactsContext& ctx, StndFactsSet& set) {
  const double I = layer.I[k];
  const int s = material::FindNearestStandard(R.cal, k, I);
  if (s < 0) return false;
  if (Reuse(ctx, i, k, s, set)) return true;
  const material::BaseStandardCal& standard = R.cal.GetBaseCalStandard(static_cast<unsigned>(s));
  FPCalcHolder holder;
  FPCalcStruct record;
  holder.SetDims(standard.GetNAnalytes(), record);
  if (!holder.InitStandard(standard)) return false;
  record.secondary = layer.secondary;
  record.maxSigma = layer.maxSigma;
  for (unsigned a = 0; a < holder.GetN() && a < layer.n; ++a) holder.handles[a] = layer.calcs[a];
  material::SetThickness(record, standard, R.cal.IsThinFilm());
  double f = 0.0, fe = 0.0;
  physcore::ResultStruct result;
  if (!physcore::CalcStndFacts(run, record, k, f, fe, result)) return false;
  set.standard[k] = s;
  set.factor[k] = f;
  set.factorError[k] = fe;
  return true;
}

// The multi-layer standards of this calibration.
bool LayerStandardsPath(const std::atomic<bool>& run, const strata::FactorContext& fc, unsigned k,
                        const LayerStndFactsContext& ctx, StndFactsSet& set) {
  const unsigned i = fc.layer;
  const QntLayerCal& cal = ctx.cal;
  Descriptions d(cal.layers.size());
  for (size_t m = 0; m < d.records.size(); ++m) {
    const FPCalcStruct& l = fc.layers[m];
    d.Set(m, l.n, l.secondary, l.maxSigma, l.calcs);
  }
  return LayerResponse(run, d, cal, i, k, ctx, set);
}

// The multi-layer standards of another calibration O, through its layer j
// matching own layer i.
bool OtherCalPath(const std::atomic<bool>& run, const FPCalcStruct& layer, unsigned i, unsigned k,
                  const QntLayerCal& O, unsigned j, const LayerStndFactsContext& ctx, StndFactsSet& set) {
  const assay::MaterialCal& own = ctx.cal.layers[i].cal;
  const int t = own.FindTemplate(own.GetBaseCalAnalyte(k).instrumentName);
  if (t < 0) return false;
  const velrix::OpticsStruct& optics = own.GetTemplate(static_cast<unsigned>(t)).settings.spectrum.optics;
  Calculations made;
  Descriptions d(O.layers.size());
  for (size_t m = 0; m < O.layers.size(); ++m) {
    const assay::MaterialCal& mc = O.layers[m].cal;
    const material::FPReduction* fp = FP(mc);
    const bool secondary = fp ? fp->GetSecondary() : true;
    const double maxSigma = fp ? fp->GetMaxSigma() : 1e-4;
    if (m == j) {
      if (mc.GetNAnalytes() != layer.n) return false;
      d.Set(m, mc.GetNAnalytes(), secondary, maxSigma, layer.calcs);
    } else {
      // These layers only absorb: a calculation without source.
      const Handle h = made.Keep(material::InitCalc(0, own.GetBaseCalAnalyte(k).instrumentName.c_str(), mc,
                                                    optics.sampleIncident, optics.sampleTakeoff));
      const std::vector<Handle> handles(mc.GetNAnalytes(), h);
      d.Set(m, mc.GetNAnalytes(), secondary, maxSigma, handles.data());
    }
  }
  return LayerResponse(run, d, O, j, k, ctx, set);
}

bool AnalyteStndFact(const std::atomic<bool>& run, const FPCalcStruct& layer, unsigned k,
                     const strata::FactorContext& fc, StndFactsSet& set) {
  const auto* ctx = static_cast<const LayerStndFactsContext*>(fc.user);
  if (!ctx || fc.layer >= ctx->cal.layers.size() || k >= layer.n) return false;
  const unsigned i = fc.layer;
  const LayerCal& L = ctx->cal.layers[i];
  const double I = layer.I[k];
  switch (L.standardType) {
    case CalibrationStandards: {
      const material::FPReduction* fp = FP(L.cal);
      if (fp && k < L.cal.GetNAnalytes() && FromPolynomial(fp->GetAnalyte(k).coeffs, I, k, set)) return true;
      return CalStandardsPath(run, layer, i, k, L, *ctx, set);
    }
    case MultiLayerStandards:
      if (k < L.analytes.size() && FromPolynomial(L.analytes[k].coefficients, I, k, set)) return true;
      return LayerStandardsPath(run, fc, k, *ctx, set);
    case StoredMultiLayerCal: {
      const auto it = ctx->others.find(L.malName);
      if (L.malName.empty() || it == ctx->others.end()) return false;
      const QntLayerCal& O = it->second;
      const int j = O.GetCalLayerNum(L.cal.name);
      if (j < 0 || !LayersMatch(O.layers[static_cast<size_t>(j)], L)) return false;
      const LayerCal& R = O.layers[static_cast<size_t>(j)];
      if (R.standardType == CalibrationStandards) {
        const material::FPReduction* fp = FP(R.cal);
        if (fp && k < R.cal.GetNAnalytes() && FromPolynomial(fp->GetAnalyte(k).coeffs, I, k, set)) return true;
        return CalStandardsPath(run, layer, i, k, R, *ctx, set);
      }
      if (R.standardType == MultiLayerStandards) {
        if (k < R.analytes.size() && FromPolynomial(R.analytes[k].coefficients, I, k, set)) return true;
        return OtherCalPath(run, layer, i, k, O, static_cast<unsigned>(j), *ctx, set);
      }
      return false;
    }
    default:
      return false;
  }
}

bool GetLayerStndFacts(const std::atomic<bool>& run, const FPCalcStruct& layer, double* f, double* fErr,
                       const strata::FactorContext& fc) {
  auto* ctx = static_cast<LayerStndFactsContext*>(fc.user);
  if (!ctx || fc.layer >= ctx->cal.layers.size()) return false;
  const unsigned n = ctx->cal.layers[fc.layer].cal.GetNAnalytes();
  if (n != layer.n) return false;
  StndFactsSet set(n);
  for (unsigned k = 0; k < n; ++k)
    if (!AnalyteStndFact(run, layer, k, fc, set)) return false;
  for (unsigned k = 0; k < n; ++k) {
    f[k] = set.factor[k];
    fErr[k] = set.factorError[k];
  }
  ctx->sets[fc.layer].push_back(std::move(set));
  return true;
}

bool GetLayerStndFact(const std::atomic<bool>& run, const FPCalcStruct& layer, unsigned k, double& f, double& fErr,
                      const strata::FactorContext& fc) {
  const auto* ctx = static_cast<const LayerStndFactsContext*>(fc.user);
  if (!ctx || fc.layer >= ctx->cal.layers.size()) return false;
  StndFactsSet set(layer.n);
  if (!AnalyteStndFact(run, layer, k, fc, set)) return false;
  f = set.factor[k];
  fErr = set.factorError[k];
  return true;
}

// Appends a warning text to the sample's.
void AddWarning(std::string& warnings, const std::string& text) {
  if (text.empty() || warnings.find(text) != std::string::npos) return;
  if (!warnings.empty()) warnings += "\n";
  warnings += text;
}

// Every standard entry that calibrates layer i of cal, with the layer
// calibration whose analytes index its values: its calibration's own
// standards, or the multi-layer standards of cal or of the other
// calibration its layer names.
template <class Take>
void ForEachLayerStandard(const QntLayerCal& cal, unsigned i, const OtherCals& others, Take&& take) {
  const LayerCal& l = cal.layers[i];
  const auto fromLayers = [&take](const QntLayerCal& c, unsigned layer) {
    for (const LayerStandardCal& standard : c.standards)
      if (layer < standard.layers.size()) take(standard.layers[layer], c.layers[layer].cal);
  };
  const auto fromCal = [&take](const assay::MaterialCal& c) {
    for (unsigned s = 0; s < c.GetNStandards(); ++s) take(c.GetBaseCalStandard(s), c);
  };
  switch (l.standardType) {
    case CalibrationStandards: fromCal(l.cal); break;
    case MultiLayerStandards: fromLayers(cal, i); break;
    case StoredMultiLayerCal: {
      const auto it = others.find(l.malName);
      if (it == others.end()) break;
      const int j = it->second.GetCalLayerNum(l.cal.name);
      if (j < 0) break;
      const LayerCal& R = it->second.layers[static_cast<size_t>(j)];
      if (R.standardType == CalibrationStandards)
        fromCal(R.cal);
      else
        fromLayers(it->second, static_cast<unsigned>(j));
      break;
    }
    default: break;
  }
}

// The thicknesses (as stored) of the standards that calibrate layer i of
// cal. Bulk entries (thickness 0) are left out: they calibrate the factor,
// not a range of thickness.
std::vector<double> StandardThicknesses(const QntLayerCal& cal, unsigned i, const OtherCals& others) {
  std::vector<double> out;
  ForEachLayerStandard(cal, i, others, [&out](const material::BaseStandardCal& e, const assay::MaterialCal&) {
    if (e.thickness > 0.0) out.push_back(e.thickness);
  });
  return out;
}

// After a solve that failed: a warning for every unknown intensity of a
// layer that lies beyond its standards' by more than a factor of two. The
// solve then has to reach far outside what the standards calibrate, and a
// spectrum whose time or source is not the standards' (a text spectrum
// read without its live time) is the usual reason.
void WarnIntensitiesFarFromStandards(QntLayersSample& sample, const OtherCals& others) {
  const QntLayerCal& cal = sample.cal;
  for (unsigned i = 0; i < cal.layers.size() && i < sample.data.layers.size(); ++i) {
    const LayerCal& l = cal.layers[i];
    if (l.fixed) continue;
    const material::BaseStandardCal& e = sample.data.layers[i];
    for (unsigned a = 0; a < l.cal.GetNAnalytes() && a < e.GetNAnalytes(); ++a) {
      const double intensity = e.GetI(a);
      if (!(intensity > 0.0)) continue;
      const std::string& name = l.cal.GetBaseCalAnalyte(a).name;
      double low = 0.0, high = 0.0;
      ForEachLayerStandard(cal, i, others, [&](const material::BaseStandardCal& standard, const assay::MaterialCal& owner) {
        const int k = owner.GetAnalyteNum(name);
        if (k < 0 || static_cast<unsigned>(k) >= standard.GetNAnalytes()) return;
        const double v = standard.GetI(static_cast<unsigned>(k));
        if (!(v > 0.0)) return;
        low = low > 0.0 ? std::min(low, v) : v;
        high = std::max(high, v);
      });
      if (!(high > 0.0) || (intensity <= 2.0 * high && intensity >= 0.5 * low)) continue;
      AddWarning(sample.warnings,
                 platform::FormatPrintf("Layer %s: the intensity %0.4lg of %s lies far outside its standards' (%0.4lg "
                                        "to %0.4lg): check that the spectrum's live time and source are those it was "
                                        "measured with",
                                        l.name.c_str(), intensity, name.c_str(), low, high));
    }
  }
}

// A warning for every solved thickness that lies outside the range of its
// layer's standards by more than its own standard error: the factors there
// are extrapolated, and a small error in the layer above grows in the
// layers below.
void WarnOutsideStandards(QntLayersSample& sample, const OtherCals& others) {
  const QntLayerCal& cal = sample.cal;
  for (unsigned i = 0; i < cal.layers.size() && i < sample.data.layers.size(); ++i) {
    const LayerCal& l = cal.layers[i];
    if (l.fixed || !SolvesThickness(l.cal.GetCalcType())) continue;
    const std::vector<double> range = StandardThicknesses(cal, i, others);
    if (range.empty()) continue;
    const auto [low, high] = std::minmax_element(range.begin(), range.end());
    const material::BaseStandardCal& e = sample.data.layers[i];
    const double t = e.thickness, err = std::isfinite(e.thicknessError) ? e.thicknessError : 0.0;
    if (t - err <= *high && t + err >= *low) continue;
    const double f = material::GetThickUnitsMul(e.density, l.cal.thicknessUnits);
    const std::string unit = material::GetThickUnitsStr(e.density, l.cal.thicknessUnits);
    AddWarning(sample.warnings,
               platform::FormatPrintf("Layer %s: the thickness %0.4lg %s lies outside the range of its standards "
                                      "(%0.4lg to %0.4lg %s)",
                                      l.name.c_str(), f * t, unit.c_str(), f * *low, f * *high, unit.c_str()));
  }
}

double TotalC(const material::BaseStandardCal& e, unsigned n) {
  double sum = 0.0;
  for (unsigned a = 0; a < n && a < e.GetNAnalytes(); ++a) sum += e.GetC(a);
  return sum;
}

// The mean composition of layer i's standards that have one: the
// calibration's standards of the layer, or this calibration's multi-layer
// standards, as the layer takes its factors. Left alone when the entry has
// a composition already or no standard gives one.
void CompositionFromStandards(const QntLayerCal& cal, size_t i, material::BaseStandardCal& e) {
  const assay::MaterialCal& lc = cal.layers[i].cal;
  const unsigned n = lc.GetNAnalytes();
  if (n == 0 || TotalC(e, n) != 0.0) return;
  std::vector<double> sum(n, 0.0);
  unsigned count = 0;
  auto add = [&](const material::BaseStandardCal& standard) {
    if (standard.GetNAnalytes() < n || TotalC(standard, n) == 0.0) return;
    for (unsigned a = 0; a < n; ++a) sum[a] += standard.GetC(a);
    ++count;
  };
  if (cal.layers[i].standardType == CalibrationStandards) {
    for (unsigned k = 0; k < lc.GetNStandards(); ++k) add(lc.GetCalStandard(k));
  } else {
    for (const LayerStandardCal& standard : cal.standards)
      if (i < standard.layers.size()) add(standard.layers[i]);
  }
  if (count == 0) return;
  for (unsigned a = 0; a < n; ++a) e.SetC(a, sum[a] / count, 0.0);
}

// A spectrum that reads 1 s of live time where its template measures
// longer was imported without its time: its intensities are counts, far
// above the standards' counts per second, which is a likely reason for a
// solve that fails. The warning says so and where the time is set.
void WarnCountsAsRates(QntLayersSample& sample) {
  for (const LayerStandardLines& set : sample.cal.lineSets) {
    const int s = sample.data.GetSpectrumNum(set.name);
    if (s < 0 || sample.data.spectra[static_cast<size_t>(s)].spectrum.liveTime != 1.0) continue;
    double templateTime = 0.0;
    for (const LayerCal& l : sample.cal.layers)
      if (const int t = l.cal.FindTemplate(set.name); t >= 0)
        templateTime = l.cal.GetTemplate(static_cast<unsigned>(t)).settings.mcaSettings.time;
    if (!(templateTime > 1.0)) continue;
    AddWarning(sample.warnings,
               platform::FormatPrintf("The spectrum of template %s has a live time of 1 s (imported without its "
                                      "time) against the template's %0.4lg s: its intensities are counts, not "
                                      "counts per second; set its live time in the spectrum's Properties",
                                      set.name.c_str(), templateTime));
  }
}

}  // namespace

std::string FixedZeroTotalText(const std::string& layer) {
  return std::string(kMsgFixedZeroTotal) + " Layer " + layer +
         ": give its calibration starting concentrations, or standards of known composition.";
}

bool AnalysisFailed(const QntLayersSample& sample) {
  return !sample.error.empty() && sample.error != LayersResultText(100) && sample.error != kNotAnalyzed;
}

std::string LayersResultText(int code) {
  switch (code) {
    case 100: return "Success";
    case 101: return "Exception within multi-layer fp";
    case 102: return "No multi-layer calculation was performed";
    case 103: return "Error computing layer concentration";
    case 104: return "Error computing layer thickness by volume integration";
    case 105: return "Error computing layer thickness by attenuation";
    case 106: return "Invalid calculation structure passed to multi-layer computation";
    case 107: return "Error computing fp multi-layers";
    default: return "Error computing fp multi-layers";
  }
}

OtherCals ReadOtherCals(const QntLayerCal& cal) {
  OtherCals others;
  for (const LayerCal& l : cal.layers) {
    if (l.standardType != StoredMultiLayerCal || !IsValidQntLayerCalName(l.malName) || others.count(l.malName)) continue;
    QntLayerCal read;
    if (ReadQntLayerCal(l.malName, read)) others.emplace(l.malName, std::move(read));
  }
  return others;
}

bool LayersMatch(const LayerCal& other, const LayerCal& own) {
  if (other.cal.name != own.cal.name || other.cal.GetNAnalytes() != own.cal.GetNAnalytes()) return false;
  for (unsigned a = 0; a < own.cal.GetNAnalytes(); ++a)
    if (other.cal.GetBaseCalAnalyte(a).instrumentName != own.cal.GetBaseCalAnalyte(a).instrumentName) return false;
  return true;
}

strata::LayerSettings MakeLayerSettings(const QntLayerCal& cal, unsigned i) {
  const LayerCal& l = cal.layers[i];
  const int type = l.cal.GetCalcType();
  strata::LayerSettings s;
  s.thicknessByAttenuation = l.byAttenuation;
  s.compositionUnknown = !l.fixed && (type == material::CalcConcentrations || type == material::CalcConcentrationsAndThickness);
  if (l.fixed || type == material::CalcConcentrations || type == material::CalcNothing) {
    s.thicknessAnalyte = -1;
  } else if (!l.byAttenuation) {
    s.thicknessAnalyte = l.cal.GetAnalyteNum(l.cal.thicknessAnalyte);
  } else if (i + 1 < cal.layers.size()) {
    s.thicknessAnalyte = cal.layers[i + 1].cal.GetAnalyteNum(l.thicknessAnalyte);
  } else {
    s.thicknessAnalyte = -1;
  }
  return s;
}

bool ComputeQntLayers(const std::atomic<bool>& run, QntLayersSample& sample, const OtherCals& others) {
  QntLayerCal& cal = sample.cal;
  LayerStandardCal& data = sample.data;
  const size_t n = cal.layers.size();
  sample.error.clear();
  // Warnings are those of this run only.
  sample.warnings.clear();
  if (data.layers.size() < n) data.layers.resize(n);

  // 1. The known values of every layer.
  for (size_t i = 0; i < n; ++i) {
    const assay::MaterialCal& lc = cal.layers[i].cal;
    material::BaseStandardCal& e = data.layers[i];
    if (e.GetNAnalytes() != lc.GetNAnalytes()) e = material::BaseStandardCal(static_cast<int>(lc.GetNAnalytes()));
    lc.AssignThickness(e);
    lc.AssignComposition(e);
    // A layer of known composition whose calibration was given no starting
    // concentrations takes the composition of its standards.
    if (cal.layers[i].fixed || lc.GetCalcType() == material::CalcThickness) CompositionFromStandards(cal, i, e);
  }

  // 2. One source per line set with a spectrum.
  struct Sources {
    std::vector<Handle> handles;
    ~Sources() {
      for (Handle h : handles)
        if (h != 0) physcore::FreeSource(h);
    }
  } sources;
  for (const LayerStandardLines& set : cal.lineSets) {
    const int s = data.GetSpectrumNum(set.name);
    sources.handles.push_back(s < 0 ? 0 : material::InitSource(data.spectra[static_cast<size_t>(s)].spectrum.source));
  }
  Calculations calcs;

  bool solved = false;
  for (;;) {
    // 3.
    if (n == 0) {
      sample.error = kMsgNoAnalytes;
      break;
    }
    bool empty = false;
    for (const LayerCal& l : cal.layers) empty = empty || l.cal.GetNAnalytes() == 0;
    if (empty) {
      sample.error = kMsgNoAnalytes;
      break;
    }
    // 4. Descriptions and settings.
    std::vector<FPCalcHolder> holders(n);
    std::vector<FPCalcStruct> records(n);
    std::vector<strata::LayerSettings> settings(n);
    for (size_t i = 0; i < n; ++i) {
      const LayerCal& l = cal.layers[i];
      holders[i].SetDims(l.cal.GetNAnalytes(), records[i]);
      records[i].secondary = true;
      records[i].maxSigma = 0.0001;
      settings[i] = MakeLayerSettings(cal, static_cast<unsigned>(i));
      holders[i].InitStandard(data.layers[i]);
      material::SetThickness(records[i], data.layers[i], l.cal.IsThinFilm());
    }
    // 5. Calculations and checks, from the top; the first layer that
    // leaves a message ends the checks.
    for (size_t i = 0; i < n && sample.error.empty(); ++i) {
      const LayerCal& l = cal.layers[i];
      const int type = l.cal.GetCalcType();
      for (unsigned t = 0; t < l.cal.GetNTemplates(); ++t) {
        const assay::TemplateStruct& templ = l.cal.GetTemplate(t);
        const int s = data.GetSpectrumNum(templ.GetName());
        const int set = cal.GetLineSetNum(templ.GetName());
        if (s < 0 || set < 0) {
          sample.error = kMsgSpectrumMissing;
          continue;
        }
        const velrixeds::Spectrum& spectrum = data.spectra[static_cast<size_t>(s)].spectrum;
        AddWarning(sample.warnings,
                   l.cal.CheckWarnings(templ.GetName(), spectrum, l.standardType == CalibrationStandards));
        const Handle source = sources.handles[static_cast<size_t>(set)];
        if (source == 0) {
          sample.error = kMsgNoSource;
          continue;
        }
        const Handle h = calcs.Keep(material::InitCalc(source, templ.GetName().c_str(), l.cal,
                                                       spectrum.optics.sampleIncident, spectrum.optics.sampleTakeoff));
        for (unsigned a = 0; a < l.cal.GetNAnalytes(); ++a)
          if (l.cal.GetBaseCalAnalyte(a).instrumentName == templ.GetName()) holders[i].handles[a] = h;
      }
      if (!l.fixed && SolvesThickness(type)) {
        if (l.byAttenuation) {
          if (i + 1 >= n)
            sample.error = kMsgBottomByAttenuation;
          else if (!cal.layers[i + 1].fixed)
            sample.error = kMsgAttenuationNeedsKnown;
          else if (settings[i].thicknessAnalyte < 0)
            sample.error = kMsgAnalyteBelowMissing;
        } else if (settings[i].thicknessAnalyte < 0) {
          sample.error = kMsgThicknessAnalyteMissing;
        }
      }
      if (l.fixed || type == material::CalcThickness) {
        double sum = 0.0;
        for (unsigned a = 0; a < records[i].n; ++a) sum += records[i].C[a];
        if (sum == 0.0) sample.error = FixedZeroTotalText(l.name);
      }
    }
    if (!sample.error.empty()) break;

    // 6. The solve.
    LayerStndFactsContext context(cal, others);
    physcore::ResultStruct result;
    solved = strata::NewComputeLayers(run, GetLayerStndFacts, GetLayerStndFact, records.data(), settings.data(),
                                      static_cast<unsigned>(n), result, &context);
    // 7. The solved values, only from a solve that succeeded.
    if (solved)
      for (size_t i = 0; i < n; ++i) {
        const LayerCal& l = cal.layers[i];
        if (l.fixed) continue;
        const int type = l.cal.GetCalcType();
        material::BaseStandardCal& e = data.layers[i];
        if (SolvesThickness(type)) {
          const double mass = records[i].massThickness;
          e.thickness = e.density != 0.0 ? mass / e.density : mass;
          e.thicknessError = std::isfinite(records[i].thicknessError) ? records[i].thicknessError * e.thickness : 0.0;
        }
        if (type == material::CalcConcentrations || type == material::CalcConcentrationsAndThickness)
          for (unsigned a = 0; a < records[i].n; ++a) e.SetC(a, records[i].C[a], records[i].CErr[a]);
      }
    if (solved) WarnOutsideStandards(sample, others);
    if (!solved) {
      WarnCountsAsRates(sample);
      WarnIntensitiesFarFromStandards(sample, others);
    }
    // 8.
    sample.error = LayersResultText(result.code);
    sample.iterations = static_cast<int>(result.iterations);
    break;
  }
  // 10.
  if (sample.warnings.empty()) sample.warnings = kNoWarnings;
  return solved;
}

}  // namespace layers
