// Reductions: the alpha model term (evaluated for every analyte in every
// iteration of a sample's solve), coefficient bookkeeping of a large
// calibration and archive round trips.
#include <benchmark/benchmark.h>

#include <vector>

#include "material/alphareduction.h"
#include "material/fpreduction.h"
#include "platform/archive.h"

using namespace material;

namespace {

// Builds an n-analyte reduction with small, reproducible coefficients: for n = 5, alphas run from
// 0 (i = j = 0) to 0.008 (i = j = 4).
AlphaReduction Filled(ReductionTypes type, unsigned n) {
  AlphaReduction r(type, n);
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j) {
      r.GetAnalyte(i).alphas[j] = 0.001 * (i + j);
      // The beta value leaves out i, so each analyte gets the same matrix; the fill takes n * n *
      // n writes and stays outside the timed loops.
      for (unsigned k = 0; k < n; ++k) r.GetAnalyte(i).betas.At(k, j) = 1e-5 * (k + j);
    }
  return r;
}

void BM_AlphaModelAllAnalytes(benchmark::State& state) {
  const auto type = static_cast<ReductionTypes>(state.range(0));
  const unsigned n = static_cast<unsigned>(state.range(1));
  const AlphaReduction r = Filled(type, n);
  // Equal shares that add up to 100, e.g. 20.0 each for n = 5.
  const std::vector<double> C(n, 100.0 / n);
  for (auto _ : state) {
    double sum = 0.0;
    // Summing uses every result, so one DoNotOptimize keeps all n calls alive.
    for (unsigned i = 0; i < n; ++i) sum += r.GetAnalyte(i).ComputeModel(type, i, 1000.0, C, true);
    benchmark::DoNotOptimize(sum);
  }
  // One item is one analyte's evaluation, not one pass over all n.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AlphaModelAllAnalytes)->ArgsProduct({{2, 3, 4}, {5, 30}});

void BM_AlphaInsertRemove(benchmark::State& state) {
  AlphaReduction r = Filled(ClaisseQuintin, static_cast<unsigned>(state.range(0)));
  for (auto _ : state) {
    r.InsertAnalyte(0);
    // Undoes the insertion, so the reduction does not grow from one iteration to the next.
    r.RemoveAnalyte(0);
  }
}
BENCHMARK(BM_AlphaInsertRemove)->Arg(10)->Arg(40);

void BM_AlphaArchiveRoundTrip(benchmark::State& state) {
  const unsigned n = static_cast<unsigned>(state.range(0));
  AlphaReduction r = Filled(ClaisseQuintin, n);
  for (auto _ : state) {
    platform::Archive out;
    r.Serialize(out);
    // The same Serialize call writes into the empty archive and reads from one built on its bytes.
    platform::Archive in(out.TakeBuffer());
    // Built anew in each iteration, so construction counts in the measured time.
    AlphaReduction back(ClaisseQuintin, n);
    back.Serialize(in);
    benchmark::DoNotOptimize(back.GetMaxSigma());
  }
}
BENCHMARK(BM_AlphaArchiveRoundTrip)->Arg(10)->Arg(40);

void BM_FPArchiveRoundTrip(benchmark::State& state) {
  const unsigned n = 30;
  FPReduction r(n);
  for (unsigned i = 0; i < n; ++i) r.GetAnalyte(i).coeffs = {0.1, 0.2, 0.3};
  for (auto _ : state) {
    platform::Archive out;
    r.Serialize(out);
    platform::Archive in(out.TakeBuffer());
    FPReduction back(n);
    back.Serialize(in);
    benchmark::DoNotOptimize(back.GetMaxSigma());
  }
}
BENCHMARK(BM_FPArchiveRoundTrip);

}  // namespace
