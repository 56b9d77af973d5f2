// The work behind the result views that grows with the data: finding the
// lines near an overlap energy in the whole database of the elements, and
// building the copied text of a fully selected table of marked peaks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "atomdata/atomdata.h"
#include "velrixeds/ui/fittedpkview.h"
#include "velrixeds/ui/overlapview.h"

namespace {

using namespace velrixeds;
using namespace velrixeds::ui;

// The shipped database from the program folder; null when it is missing.
const atomdata::ElementDBase* ShippedDatabase() {
  static const atomdata::ElementDBase* db = [] {
    const char* dir = std::getenv("VELRIX_PROGRAM_DIR");
    const auto path = std::filesystem::path(dir ? dir : ".") / "atomdatav6.edb";
    atomdata::ElementDBase& d = atomdata::GetDBase();
    return d.Load(path.string()) ? &d : nullptr;
  }();
  return db;
}

void BM_FindOverlapLines(benchmark::State& state) {
  const atomdata::ElementDBase* db = ShippedDatabase();
  if (!db) {
    state.SkipWithError("no atomdatav6.edb in VELRIX_PROGRAM_DIR");
    return;
  }
  const double tolerance = static_cast<double>(state.range(0)) / 1000.0;
  size_t found = 0;
  for (auto _ : state) {
    const auto lines = FindOverlapLines(*db, 6.4, tolerance);
    found = lines.size();
    benchmark::DoNotOptimize(lines.data());
  }
  state.counters["lines"] = static_cast<double>(found);
}
BENCHMARK(BM_FindOverlapLines)->Arg(100)->Arg(1000)->Arg(10000);

void BM_FittedPkCopyText(benchmark::State& state) {
  MarkedPksStruct pks;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    MarkedPk pk;
    pk.energy = 1.0 + 0.01 * i;
    pk.height = 1000.0 + i;
    pk.energyError = 0.001;
    pk.heightError = 30.0;
    pk.fitLow = pk.energy - 0.5;
    pk.fitHigh = pk.energy + 0.5;
    pks.AddPk(pk);
  }
  CellSelection all;
  all.rows = static_cast<unsigned>(n) + 1;
  all.cols = kFittedPkColumns;
  all.selected = [](int row, int col) { return row > 0 && col > 0; };
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = FittedPkCopyText(pks, all);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_FittedPkCopyText)->Arg(10)->Arg(500);

}  // namespace

BENCHMARK_MAIN();
