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

}  // namespace

BENCHMARK_MAIN();
