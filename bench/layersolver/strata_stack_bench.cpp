// The multi-layer solve as the layers module runs it on an unknown: Au 2 um
// on Ni 5 um on Cu, both thicknesses unknown, excited by a 1000-point tube
// spectrum, with the thickness error estimation (two more solves per
// thickness) and the concentration errors; starts from 0.5, 1.5 and 3 times
// the true thicknesses.
#include <benchmark/benchmark.h>

#include "stacks.h"

namespace {

using namespace strata::testing;

// A 40 kV Rh tube on a 0.04 keV grid: 1000 continuum points and the Rh K
// lines.
physcore::Handle FineTube() {
  constexpr double kV = 40.0;
  std::vector<physcore::FPSourcePt> continuum;
  for (int i = 1; i <= 1000; ++i) {
    const double e = 0.04 * i;
    continuum.push_back({e, e < 1.0 ? 0.0 : kV / e - 1.0});
  }
  const std::vector<physcore::FPSourcePt> lines{{20.216, 40.0}, {22.724, 8.0}};
  return physcore::AllocateSource(kV, continuum, lines);
}

void BM_SolveAuNiCuFineTube(benchmark::State& state) {
  const double start = static_cast<double>(state.range(0)) / 10.0;
  const physcore::Handle source = FineTube();
  const std::vector<strata::LayerSettings> settings{{false, false, 0}, {false, false, 0}, {}};
  const Factors factors;
  const std::atomic<bool> run{true};
  unsigned iterations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TestStack s(source, {{{"Au"}, {100}, 2e-4 * 19.32}, {{"Ni"}, {100}, 5e-4 * 8.908}, {{"Cu"}, {100}, 0}});
    s.ModelIntensities(0.01);
    s.Disturb(start, {});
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
BENCHMARK(BM_SolveAuNiCuFineTube)->Arg(5)->Arg(15)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
