// Profile fit of a 4096-channel stainless-steel spectrum with 21 marked
// peaks, identification of those peaks and the pattern search over the
// whole element database.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "synthspectrum.h"
#include "velrixeds/identify.h"
#include "velrixeds/patternsearch.h"
#include "velrixeds/profilefit.h"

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

}  // namespace
