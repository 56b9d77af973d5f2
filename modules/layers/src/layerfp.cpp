// The multi-layer FP computation of one sample.
#include "layers/layerfp.h"

#include <cmath>
#include <limits>
#include <memory>

#include "kolmmath/linear.h"
#include "layerdescriptions.h"
#include "layers/layerstore.h"
#include "material/fpreduction.h"
#include "physcore/physcore.h"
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

// The multi-layer standard of cal nearest in attenuation-corrected
// intensity for analyte k of layer i; -1 when none qualifies.
int NearestLayerStandard(Descriptions& d, const QntLayerCal& cal, unsigned i, unsigned k, double intensity) {
  int best = -1;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (size_t s = 0; s < cal.standards.size(); ++s) {
    const LayerStandardCal& standard = cal.standards[s];
    if (i >= standard.layers.size()) continue;
    const material::BaseStandardCal& e = standard.layers[i];
    if (k >= e.GetNAnalytes() || e.thickness == 0.0) continue;
    const double v = e.GetI(k);
    double a = 1.0;
    if (i > 0) {
      if (!d.Fill(cal, standard)) continue;
      a = strata::GetAttenuation(d.records.data(), i, k);
    }
    if (v == 0.0 || a == 0.0 || e.GetC(k) == 0.0) continue;
    const double distance = std::fabs(v / a - intensity);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(s);
    }
  }
  return best;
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
  const int s = NearestLayerStandard(d, cal, i, k, fc.layers[i].I[k]);
  if (s < 0) return false;
  if (Reuse(ctx, i, k, s, set)) return true;
  if (!d.Fill(cal, cal.standards[static_cast<size_t>(s)])) return false;
  double f = 0.0, fe = 0.0;
  physcore::ResultStruct result;
  if (!strata::CalcLayerStndFacts(run, d.records.data(), static_cast<unsigned>(d.records.size()), i, k, f, fe, result))
    return false;
  set.standard[k] = s;
  set.factor[k] = f;
  set.factorError[k] = fe;
  return true;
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
  const int s = NearestLayerStandard(d, O, j, k, layer.I[k]);
  if (s < 0) return false;
  if (Reuse(ctx, i, k, s, set)) return true;
  const LayerStandardCal& standard = O.standards[static_cast<size_t>(s)];
  if (!d.Fill(O, standard)) return false;
  double f = 0.0, fe = 0.0;
  physcore::ResultStruct result;
  if (!strata::CalcLayerStndFacts(run, d.records.data(), static_cast<unsigned>(standard.layers.size()), j, k, f, fe,
                                  result))
    return false;
  set.standard[k] = s;
  set.factor[k] = f;
  set.factorError[k] = fe;
  return true;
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

}  // namespace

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
        if (sum == 0.0) sample.error = kMsgFixedZeroTotal;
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
