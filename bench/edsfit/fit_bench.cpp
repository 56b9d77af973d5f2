// Profile fit of a 4096-channel stainless-steel spectrum with 21 marked
// peaks, identification of those peaks and the pattern search over the
// whole element database.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "synthspectrum.h"
#include "velrixeds/identify.h"
#include "velrixeds/patternsearch.h"
#include "velrixeds/profilefit.h"
#include "velrixeds/spectrum.h"
#include "velrixeds/spectrumanalysis.h"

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

void BM_ProfileFitSteel(benchmark::State& state) {
  const Steel& s = GetSteel();
  if (!s.db) return state.SkipWithError(s.why.c_str());
  FittedPksSettings settings;
  settings.holdConstantPeakWidth = false;
  settings.peakFitWidth = 0.8;
  for (auto _ : state) {
    MarkedPksStruct pks = s.marks;
    const PkFitRunResult run = FitMarkedPeaks(s.view, settings, pks);
    if (!run.success) state.SkipWithError(run.error.c_str());
    benchmark::DoNotOptimize(pks);
  }
  state.counters["peaks"] = static_cast<double>(s.marks.GetNumPks());
}
BENCHMARK(BM_ProfileFitSteel)->Unit(benchmark::kMillisecond);

// With the default settings: 3 keV windows, so every K line of the steel is
// one group, and one width held for the group.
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

// --- The default path on whole spectra -------------------------------------------
// Background, peak location and the profile fit with the default settings,
// as Fit Marked Peaks runs it; the counters give the fitted groups and the
// chi-square per channel of the fitted model over 0.5-16.5 keV.

struct Case {
  std::string why;
  std::vector<uint32_t> counts, bck;
  double gain = 0, offset = 0;
};

Case MeasuredThin() {
  Case c;
  std::ifstream in(std::string(VELRIX_BENCH_DATA_DIR) + "/thin-standard.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Spectrum s;
  if (!ImportText(text, s, &c.why)) return c;
  c.counts = s.counts;
  // Calibrated on its Co and Zn K-alpha peaks.
  c.gain = 5.0367;
  c.offset = -510.4;
  return c;
}

Case SynthSteel() {
  Case c;
  const atomdata::ElementDBase* db = synth::LoadProgramDatabase(c.why);
  if (!db) return c;
  const synth::SpectrumModel m = synth::StainlessSteel(*db);
  c.counts = synth::PoissonCounts(m.Expected(), 7);
  c.gain = m.gain;
  c.offset = m.offset;
  return c;
}

void RunDefaultPath(benchmark::State& state, const Case& c) {
  if (c.counts.empty()) return state.SkipWithError(c.why.empty() ? "no spectrum" : c.why.c_str());
  Spectrum s;
  s.counts = c.counts;
  s.gain = c.gain;
  s.offset = c.offset;
  s.bck = FitBackground(s.counts, s.GetBinMin());
  s.LocatePeaks();
  const MarkedPksStruct marks = s.markedPks;
  PkFitRunResult run;
  for (auto _ : state) {
    s.markedPks = marks;
    s.FitMarkedPeaks(FittedPksSettings{}, nullptr, nullptr, &run);
    benchmark::DoNotOptimize(s.markedPks);
  }
  int fitted = 0;
  for (const PkFitGroupReport& g : run.groups) fitted += g.outcome == GroupOutcome::Fitted ? 1 : 0;
  state.counters["groups"] = static_cast<double>(run.groups.size());
  state.counters["fitted"] = fitted;
  state.counters["marks"] = static_cast<double>(marks.GetNumPks());
  state.counters["chi2pt"] = FitChiSquarePerPoint(CountsView(s), s.markedPks, 0.5, 16.5);
  if (std::getenv("VELRIX_BENCH_VERBOSE")) std::fprintf(stderr, "%s\n", run.Describe().c_str());
}

void BM_DefaultPathThin(benchmark::State& state) {
  static const Case c = MeasuredThin();
  RunDefaultPath(state, c);
}
BENCHMARK(BM_DefaultPathThin)->Unit(benchmark::kMillisecond);

void BM_DefaultPathSynthSteel(benchmark::State& state) {
  static const Case c = SynthSteel();
  RunDefaultPath(state, c);
}
BENCHMARK(BM_DefaultPathSynthSteel)->Unit(benchmark::kMillisecond);

}  // namespace
