// One full solve of a 0.5 um Au / 3 um Ni / Cu stack (both thicknesses
// unknown) from modelled intensities, with the thickness error estimation
// (four more solves) and the concentration errors.
#include <benchmark/benchmark.h>

#include "stacks.h"

namespace {

using namespace strata::testing;

void BM_SolveAuNiCuWithErrors(benchmark::State& state) {
  const physcore::Handle source = TubeSource();
  const std::vector<strata::LayerSettings> settings{{false, false, 0}, {false, false, 0}, {}};
  const Factors factors;
  const std::atomic<bool> run{true};
  unsigned iterations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TestStack s(source, {{{"Au"}, {100}, 0.5e-4 * 19.32}, {{"Ni"}, {100}, 3e-4 * 8.908}, {{"Cu"}, {100}, 0}});
    s.ModelIntensities(0.01);
    s.Disturb(1.5, {});
    state.ResumeTiming();
    strata::ResultStruct result;
    if (!strata::NewComputeLayers(run, factors.Layer(), factors.Analyte(), s.layers.data(), settings.data(), 3,
                                  result, nullptr))
      state.SkipWithError("solve failed");
    iterations = result.iterations;
    benchmark::DoNotOptimize(s.layers[0].massThickness);
  }
  state.counters["iterations"] = iterations;
  physcore::FreeSource(source);
}
BENCHMARK(BM_SolveAuNiCuWithErrors)->Unit(benchmark::kMillisecond);

// A 1000-point 40 kV Rh tube: Kramers continuum 1..40 keV and Rh K alpha.
physcore::Handle Tube1000() {
  std::vector<physcore::FPSourcePt> continuum;
  for (int i = 0; i < 1000; ++i) {
    const double e = 1.0 + 39.0 * i / 999.0;
    continuum.push_back({e, 40.0 / e - 1.0});
  }
  const std::vector<physcore::FPSourcePt> lines{{20.216, 40.0}};
  return physcore::AllocateSource(40.0, continuum, lines);
}

// One evaluation of a three-layer stack, Au 2 um / Ni 5 um / Cu, on the
// 1000-point tube: the modelled intensity of every line of the stack
// (excitation under the layers above, secondary within and between the
// layers, every further effect, the same line from the other layers).
void BM_ThreeLayerEvaluation_Tube1000(benchmark::State& state) {
  const physcore::Handle source = Tube1000();
  TestStack s(source, {{{"Au"}, {100}, 2e-4 * 19.32}, {{"Ni"}, {100}, 5e-4 * 8.908}, {{"Cu"}, {100}, 0}});
  // Argument 0: secondary only; 1: every further effect.
  if (state.range(0) == 0)
    for (auto& l : s.layers) l.effects = physcore::FPEffects::None();
  for (auto _ : state) {
    s.ModelIntensities(0.0);
    benchmark::DoNotOptimize(s.I[0][0]);
  }
  physcore::FreeSource(source);
}
BENCHMARK(BM_ThreeLayerEvaluation_Tube1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
