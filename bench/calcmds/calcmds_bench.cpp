// The alpha-coefficient fit of one analyte of a three-analyte Claisse and
// Quintin model over a growing number of standards.
#include <benchmark/benchmark.h>

#include <string>

#include "material/calcommands.h"

namespace {

// Makes standards from a model with known coefficients, then times the fit that looks for them
// again. The points are computed once, before the loop; each timed pass takes a new analyte, adds
// all points, fits, and calls UpdateAnalyte before it reads a coefficient.
void BM_AlphaFitCQ3(benchmark::State& state) {
  const unsigned standards = static_cast<unsigned>(state.range(0));
  material::AlphaAnalyte truth;
  truth.SetNAns(3);
  truth.instr = {0.0, 0.02, 0.0};
  truth.alphas[1] = 0.004;
  truth.alphas[2] = -0.002;
  truth.betas.At(1, 1) = 3e-5;
  std::vector<material::FitPoint> points;
  std::vector<double> y;
  for (unsigned k = 0; k < standards; ++k) {
    material::FitPoint p;
    // Different steps and moduli keep the three concentrations from rising together: with 8
    // standards, k = 1 gives 15, 42 and 28.
    p.C = {5.0 + 80.0 * k / standards, 5.0 + (37 * k) % 50, 5.0 + (23 * k) % 40};
    const double S = truth.ComputeModel(material::ClaisseQuintin, 0, 0.0, p.C, false);
    // Solves C = 0.02 * I * S for I, so the points carry no noise; 0.02 must equal truth.instr[1].
    p.I = p.C[0] / (0.02 * S);
    y.push_back(p.C[0]);
    points.push_back(p);
  }
  const auto ids = material::AlphaFitParams::ParamIds(material::ClaisseQuintin, 3);
  std::vector<bool> blank(ids.size(), false);
  // Marks the four coefficients that truth sets to nonzero values.
  for (size_t q = 0; q < ids.size(); ++q)
    blank[q] = ids[q] == material::AlphaCoeffId{material::AlphaCoeffId::Instr, 1, 0} ||
               ids[q] == material::AlphaCoeffId{material::AlphaCoeffId::Alpha, 0, 1} ||
               ids[q] == material::AlphaCoeffId{material::AlphaCoeffId::Alpha, 0, 2} ||
               ids[q] == material::AlphaCoeffId{material::AlphaCoeffId::Beta, 1, 1};
  for (auto _ : state) {
    material::AlphaAnalyte analyte;
    analyte.SetNAns(3);
    analyte.instr = {0.0, 0.0, 0.0};
    material::AlphaFitParams params(nullptr, analyte, material::ClaisseQuintin, 3, blank);
    for (unsigned k = 0; k < standards; ++k) params.AddPoint(points[k], y[k], 100.0);
    std::string error;
    benchmark::DoNotOptimize(params.Fit(error));
    params.UpdateAnalyte();
    benchmark::DoNotOptimize(analyte.alphas[1]);
  }
}
BENCHMARK(BM_AlphaFitCQ3)->Arg(8)->Arg(32)->Arg(128);

}  // namespace

BENCHMARK_MAIN();
