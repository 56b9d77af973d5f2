// The browsers' searches on the ELAM database of the elements: one overlap
// search over every line (with and without a silicon detector's escapes),
// the listing's sort, and the attenuation curves of every element.
#include <benchmark/benchmark.h>

#include <memory>

#include "velrix/scienceui/crosssection.h"
#include "velrix/scienceui/overlaps.h"

namespace {

const atomdata::DBaseV500& Elam() {
  static const std::shared_ptr<atomdata::DBaseV500> db = [] {
    auto d = std::make_shared<atomdata::DBaseV500>();
    if (!d->Load(VELRIX_ELAM_TEXT)) d->Clear();
    return d;
  }();
  return *db;
}

// Window in eV from the argument; escapes of Si when the second is 1.
void BM_FindOverlaps(benchmark::State& state) {
  const auto& db = Elam();
  std::vector<velrix::EscapePkStruct> escapes;
  if (state.range(1)) velrix::LoadEscapePks(db, "Si1", escapes, false);
  const double window = state.range(0) / 1000.0;
  size_t rows = 0;
  for (auto _ : state) {
    auto found = velrix::FindOverlaps(db, 6.4, window, false, escapes);
    rows = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_FindOverlaps)->Args({50, 0})->Args({50, 1})->Args({100000, 0})->Args({100000, 1});

void BM_SortOverlapRows(benchmark::State& state) {
  const auto rows = velrix::FindOverlaps(Elam(), 6.4, 1000.0, false, {});
  const int column = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto order = velrix::SortOverlapRows(rows, column, true, 6.4);
    benchmark::DoNotOptimize(order.data());
  }
  state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_SortOverlapRows)->DenseRange(0, 4);

void BM_CrossSectionCurvesOfEveryElement(benchmark::State& state) {
  const auto& db = Elam();
  for (auto _ : state) {
    db.EnumElements([](const atomdata::Element& el) {
      auto curve = velrix::BuildCrossSectionCurve(el, velrix::kTotalMu);
      benchmark::DoNotOptimize(curve.logMu.data());
      return true;
    });
  }
  state.counters["elements"] = db.GetNumElements();
}
BENCHMARK(BM_CrossSectionCurvesOfEveryElement);

}  // namespace
