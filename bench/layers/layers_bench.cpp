// The whole analysis of one three-layer unknown as the multi-layer module
// runs it: Au 2 um on Ni 5 um on Cu, both thicknesses unknown, the factors
// of the buried lines from a multi-layer standard, on a 1000-point tube
// spectrum, with the thickness error estimation.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "layerfp_support.h"
#include "layers/layerfp.h"
#include "velrix/context.h"

namespace {

// A configuration folder of the benchmark's own.
const bool configured = [] {
  const auto dir = std::filesystem::temp_directory_path() / "layers-bench-config";
  std::filesystem::create_directories(dir);
  setenv("VELRIX_CONFIG_DIR", dir.c_str(), 1);
  velrix::SetAppKeyPath("Software\\Halvex\\LayersBench");
  velrix::SetCurrentUserName("bench");
  velrix::SetElementDatabasePath(LAYERS_ELAM_TEXT);
  return true;
}();

void BM_AnalyseAuNiCu(benchmark::State& state) {
  const velrix::SourceStruct tube = layerstest::Tube(38.0 / 1000.0);
  std::vector<physcore::FPSourcePt> continuum, lines;
  for (const velrix::SourcePoint& p : tube.continuum) continuum.push_back({p.energy, p.intensity});
  for (const velrix::SourcePoint& p : tube.lines) lines.push_back({p.energy, p.intensity});
  const physcore::Handle source = physcore::AllocateSource(tube.voltage, continuum, lines);
  const layers::QntLayerCal cal = layerstest::AuNiCuCal(source, tube);
  const layers::QntLayersSample sample = layerstest::TubeSample(
      cal, source, tube, {{{"Au"}, {100}, 2e-4 * 19.32}, {{"Ni"}, {100}, 5e-4 * 8.908}, {{"Cu"}, {100}, 0}});
  const std::atomic<bool> run{true};
  int iterations = 0;
  for (auto _ : state) {
    layers::QntLayersSample s = sample;
    if (!layers::ComputeQntLayers(run, s, {})) state.SkipWithError(s.error.c_str());
    iterations = s.iterations;
    benchmark::DoNotOptimize(s.data.layers[0].thickness);
  }
  state.counters["iterations"] = iterations;
  state.counters["tube points"] = static_cast<double>(tube.continuum.size());
  physcore::FreeSource(source);
}
BENCHMARK(BM_AnalyseAuNiCu)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
