// Profile fit of realistic spectra of the family and of the measured thin
// and 11.8 keV synchrotron spectra (against PyMca's fit of them), of a
// 4096-channel stainless-steel spectrum with 21 marked peaks,
// identification of those peaks and the pattern search over the whole
// element database.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <fstream>
#include <iterator>

#include "fitreference.h"
#include "synthspectrum.h"
#include "velrixeds/identify.h"
#include "velrixeds/patternsearch.h"
#include "velrixeds/profilefit.h"
#include "velrixeds/spectrum.h"
#include "velrixeds/spectrumanalysis.h"
#include "specsim/specsim.h"

using namespace velrixeds;

namespace {

const double kMarks[] = {2.29, 2.39, 2.52, 2.62, 3.67, 4.21, 4.66, 5.32, 5.41, 5.74, 5.92,
                         6.40, 6.49, 7.06, 7.48, 8.26, 15.74, 17.37, 17.48, 19.61, 19.97};

struct Steel {
  std::vector<uint32_t> counts, bck;
  SpectrumCounts view;
  MarkedPksStruct marks;
  const atomdata::ElementDBase* db = nullptr;
  std::string why;
  Steel() {
    db = synth::LoadProgramDatabase(why);
    if (!db) return;
    const synth::SpectrumModel m = synth::StainlessSteel(*db);
    counts = synth::PoissonCounts(m.Expected(), 7);
    bck = synth::Rounded(m.Continuum());
    view.counts = counts;
    view.bck = bck;
    view.gain = m.gain;
    for (double e : kMarks) {
      MarkedPk pk;
      pk.energy = e;
      pk.height = view.GetI(e * 1000.0);
      marks.AddPk(pk);
    }
  }
};

const Steel& GetSteel() {
  static const Steel steel;
  return steel;
}

// Declared here, defined with the whole-spectrum cases below.
struct Case;
const Case& Cached(const char* name);
void RunLineFit(benchmark::State& state, const Case& c);

// The default fit of a realistic austenitic steel (2048 channels, Rh tube,
// escape, sum and scatter peaks, Poisson noise) marked at its own peaks.
void BM_ProfileFitSteel(benchmark::State& state) { RunLineFit(state, Cached("austenitic-steel")); }
BENCHMARK(BM_ProfileFitSteel)->Unit(benchmark::kMillisecond);

// The synthetic steel's 21 marks with the default settings (1 keV
// windows, free widths).
void BM_ProfileFitSteelDefaults(benchmark::State& state) {
  const Steel& s = GetSteel();
  if (!s.db) return state.SkipWithError(s.why.c_str());
  for (auto _ : state) {
    MarkedPksStruct pks = s.marks;
    benchmark::DoNotOptimize(FitMarkedPeaks(s.view, FittedPksSettings{}, pks));
  }
}
BENCHMARK(BM_ProfileFitSteelDefaults)->Unit(benchmark::kMillisecond);

// The same groups through the plain dense path (every peak at every
// channel, full curvature matrix, Gauss-Jordan steps), the reference the
// fast fit is measured against in the same run.
class DenseGroupModel : public PkFitModel {
 public:
  using PkFitModel::PkFitModel;
  bool HasSparseDerivatives() const override { return false; }
};

void BM_ProfileFitSteelDense(benchmark::State& state) {
  const Steel& s = GetSteel();
  if (!s.db) return state.SkipWithError(s.why.c_str());
  FittedPksSettings settings;
  if (state.range(0) == 0) {
    settings.holdConstantPeakWidth = false;
    settings.peakFitWidth = 0.8;
  }
  std::vector<double> energies;
  for (unsigned i = 0; i < s.marks.GetNumPks(); ++i) energies.push_back(s.marks.GetPk(i).energy);
  const std::vector<FitGroupSpan> groups = GroupMarkedPeaks(energies, s.view.GetMinEnergy() / 1000.0,
                                                            s.view.GetMaxEnergy() / 1000.0, settings.peakFitWidth / 2);
  for (auto _ : state) {
    for (const FitGroupSpan& g : groups) {
      DenseGroupModel model(s.view, settings, g, s.marks);
      kolmmath::LMDouble lm(model.Data(), model.Weights(), model, settings.maxChiSquared,
                            kolmmath::LMTolerance::Relative);
      benchmark::DoNotOptimize(lm.FitParams());
    }
  }
}
// 0: 0.8 keV windows with free widths; 1: the default settings.
BENCHMARK(BM_ProfileFitSteelDense)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_IdentifySteelPeaks(benchmark::State& state) {
  const Steel& s = GetSteel();
  if (!s.db) return state.SkipWithError(s.why.c_str());
  const LineRange range = GetLineRange(s.view);
  for (auto _ : state) {
    MarkedPksStruct pks = s.marks;
    MatchedElementStruct found;
    IdentifyElements(*s.db, range, ScatterSource{}, SearchSettings{}, pks, found);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_IdentifySteelPeaks)->Unit(benchmark::kMicrosecond);

void BM_PatternSearchSteel(benchmark::State& state) {
  const Steel& s = GetSteel();
  if (!s.db) return state.SkipWithError(s.why.c_str());
  for (auto _ : state) {
    std::vector<DirectSearchStruct> results;
    DirectIdentifyElements(*s.db, s.view, ScatterSource{}, SearchSettings{}, results);
    benchmark::DoNotOptimize(results);
  }
}
BENCHMARK(BM_PatternSearchSteel)->Unit(benchmark::kMicrosecond);

// --- Whole spectra: the realistic family and the measured thin spectrum -----------
// The default path as Fit Marked Peaks runs it (background, peak location,
// the profile fit with the default settings), and the default fit of marks
// at the lines a spectrum holds (the generator's peaks). The counters give
// the groups fitted and the chi-square per channel of the fitted model over
// 0.5-16.5 keV with 1/counts weights.

struct Case {
  std::string why;
  std::vector<uint32_t> counts;
  double gain = 0, offset = 0;
  MarkedPksStruct lines;  // marks at the spectrum's own peaks
};

Case Measured() {
  Case c;
  try {
    const specsim::Spectrum s = specsim::LoadThinMultielement(specsim::ThinMultielementPath());
    c.counts = s.counts;
    c.gain = s.gainEV;
    c.offset = s.offsetEV;
  } catch (const std::exception& e) {
    c.why = e.what();
  }
  return c;
}

Case Family(const char* name) {
  Case c;
  try {
    const specsim::Spectrum s = specsim::Simulate(specsim::FamilyRecipe(name));
    c.counts = s.counts;
    c.gain = s.gainEV;
    c.offset = s.offsetEV;
    // A mark at each peak the generator put in that stands out of the
    // counting noise of its window, one mark for peaks within half their
    // width of each other (the stronger one's energy).
    SpectrumCounts view;
    view.counts = c.counts;
    view.gain = c.gain;
    view.offset = c.offset;
    std::vector<specsim::Peak> peaks = s.peaks;
    std::sort(peaks.begin(), peaks.end(), [](const auto& x, const auto& y) { return x.counts > y.counts; });
    std::vector<const specsim::Peak*> kept;
    for (const specsim::Peak& p : peaks) {
      if (p.kind == specsim::PeakKind::Zero || p.energyKeV < 0.6 || p.energyKeV > view.GetMaxEnergy() / 1000.0)
        continue;
      const double window = 1000.0 * p.fwhmKeV / c.gain;  // channels of one FWHM
      const double under = view.GetI(p.energyKeV * 1000.0) * window;
      if (p.counts < 3.0 * std::sqrt(std::max(under, 1.0))) continue;
      if (std::any_of(kept.begin(), kept.end(),
                      [&](const specsim::Peak* k) { return std::fabs(k->energyKeV - p.energyKeV) < 0.5 * p.fwhmKeV; }))
        continue;
      kept.push_back(&p);
      MarkedPk pk;
      pk.energy = p.energyKeV;
      pk.height = view.GetI(p.energyKeV * 1000.0);
      c.lines.AddPk(pk);
    }
  } catch (const std::exception& e) {
    c.why = e.what();
  }
  return c;
}

Spectrum SpectrumOf(const Case& c) {
  Spectrum s;
  s.counts = c.counts;
  s.gain = c.gain;
  s.offset = c.offset;
  s.bck = FitBackground(s.counts, s.GetBinMin());
  return s;
}

void Report(benchmark::State& state, const Spectrum& s, const MarkedPksStruct& marks, const PkFitRunResult& run) {
  int fitted = 0;
  for (const PkFitGroupReport& g : run.groups) fitted += g.outcome == GroupOutcome::Fitted ? 1 : 0;
  state.counters["groups"] = static_cast<double>(run.groups.size());
  state.counters["fitted"] = fitted;
  state.counters["marks"] = static_cast<double>(marks.GetNumPks());
  state.counters["notfitted"] = static_cast<double>(run.NotFittedPeaks().size());
  state.counters["chi2pt"] = FitChiSquarePerPoint(CountsView(s), s.markedPks, 0.5, 16.5);
  if (std::getenv("VELRIX_BENCH_VERBOSE")) std::fprintf(stderr, "%s\n", run.Describe().c_str());
}

// The default path: background, peak location, the default fit.
void RunDefaultPath(benchmark::State& state, const Case& c) {
  if (c.counts.empty()) return state.SkipWithError(c.why.empty() ? "no spectrum" : c.why.c_str());
  Spectrum s = SpectrumOf(c);
  s.LocatePeaks();
  const MarkedPksStruct marks = s.markedPks;
  PkFitRunResult run;
  for (auto _ : state) {
    s.markedPks = marks;
    s.FitMarkedPeaks(FittedPksSettings{}, nullptr, nullptr, &run);
    benchmark::DoNotOptimize(s.markedPks);
  }
  Report(state, s, marks, run);
}

// The default fit of marks at the spectrum's own peaks.
void RunLineFit(benchmark::State& state, const Case& c) {
  if (c.counts.empty()) return state.SkipWithError(c.why.empty() ? "no spectrum" : c.why.c_str());
  Spectrum s = SpectrumOf(c);
  PkFitRunResult run;
  for (auto _ : state) {
    s.markedPks = c.lines;
    s.FitMarkedPeaks(FittedPksSettings{}, nullptr, nullptr, &run);
    benchmark::DoNotOptimize(s.markedPks);
  }
  Report(state, s, c.lines, run);
}

const Case& Cached(const char* name) {
  static std::map<std::string, Case> cases;
  auto it = cases.find(name);
  if (it == cases.end()) it = cases.emplace(name, std::string(name) == "thin" ? Measured() : Family(name)).first;
  return it->second;
}

void BM_DefaultPath(benchmark::State& state, const char* name) { RunDefaultPath(state, Cached(name)); }
void BM_DefaultFit(benchmark::State& state, const char* name) { RunLineFit(state, Cached(name)); }

// The default path (Fit Background, Locate Peaks, Fit Marked Peaks) on the
// spectra compared with PyMca (main/spectrum/fit/tests/data/pymca/, made by
// tools/pymca/make_references.sh): the chi-square per point over the lines'
// range and the line's area beside PyMca's, and PyMca's time for the same
// spectrum (its estimate and fit; with its configuration as well) beside
// this path's. PyMca's times were taken when the reference was made: on a
// loaded machine compare them with care.
void BM_AgainstPyMca(benchmark::State& state, const char* name) {
  const fitref::Case* c = nullptr;
  for (const fitref::Case& k : fitref::Cases())
    if (k.name == name) c = &k;
  const Spectrum made = c ? fitref::Make(*c) : Spectrum();
  if (made.counts.empty()) return state.SkipWithError("no spectrum");
  const fitref::Reference ref = fitref::ReadReference(name);
  Spectrum s;
  PkFitRunResult run;
  fitref::Figures got;
  for (auto _ : state) {
    s = made;
    got = fitref::RunDefaultPath(s, *c, &run);
    benchmark::DoNotOptimize(s.markedPks);
  }
  state.counters["groups"] = got.groups;
  state.counters["fitted"] = got.fitted;
  state.counters["chi2pt"] = got.chi2PerPoint;
  state.counters["pymca_chi2pt"] = ref.chi2PerPoint;
  state.counters["area"] = got.area;
  state.counters["pymca_area"] = ref.area;
  state.counters["pymca_s"] = ref.seconds;
  state.counters["pymca_cfg_s"] = ref.secondsConfigured;
  // PyMca's time over this path's, per iteration.
  state.counters["pymca_x"] = benchmark::Counter(ref.seconds * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_AgainstPyMca, duplex_steel_curved, "duplex-steel-curved")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AgainstPyMca, austenitic_steel, "austenitic-steel")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AgainstPyMca, leaded_brass, "leaded-brass")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AgainstPyMca, thin, "thin")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AgainstPyMca, synchrotron_11_8keV, "synchrotron-11.8keV")->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_DefaultPath, thin, "thin")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultPath, austenitic_steel, "austenitic-steel")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultPath, leaded_brass, "leaded-brass")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultPath, tin_lead_solder, "tin-lead-solder")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultFit, austenitic_steel, "austenitic-steel")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultFit, duplex_steel, "duplex-steel")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultFit, leaded_brass, "leaded-brass")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultFit, tin_lead_solder, "tin-lead-solder")->Unit(benchmark::kMillisecond);

}  // namespace
