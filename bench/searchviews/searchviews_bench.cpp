// The rows of the identification result lists and a whole rebuild of a
// pattern-results list (fill, check-box synchronisation and sort) in a
// hidden frame. Run under a display (xvfb-run) for the list case.
#include <benchmark/benchmark.h>

#include <wx/frame.h>

#include <string>

#include "../toolkit_start.h"
#include "velrixeds/ui/directsearchview.h"
#include "velrixeds/ui/resultrows.h"

using namespace velrixeds;
using namespace velrixeds::ui;

namespace {

std::string Symbol(int i) { return std::string(1, static_cast<char>('A' + i % 26)) + static_cast<char>('a' + i / 26 % 26); }

// n peaks, each matched by three of m elements.
void MakeResults(int n, int m, MarkedPksStruct& peaks, MatchedElementStruct& found) {
  peaks.pks.clear();
  found.elements.clear();
  for (int e = 0; e < m; ++e) found.elements.push_back({Symbol(e), 6, 3, 100.0});
  for (int i = 0; i < n; ++i) {
    MarkedPk pk;
    pk.energy = 1.0 + 0.05 * i;
    pk.height = 100.0 + (i * 37) % 1000;
    for (int j = 0; j < 3; ++j) {
      MatchedPk match;
      match.symbol = Symbol((i + 7 * j) % m);
      match.weightedEnergy = pk.energy + 0.01 * j;
      match.totalRelI = 10.0 * (j + 1);
      match.strongest = j == 0;
      pk.matches.push_back(match);
    }
    peaks.pks.push_back(pk);
  }
}

void BM_SearchRowsByElement(benchmark::State& state) {
  MarkedPksStruct peaks;
  MatchedElementStruct found;
  MakeResults(static_cast<int>(state.range(0)), 80, peaks, found);
  std::vector<std::array<double, 7>> scores;
  for (auto _ : state) benchmark::DoNotOptimize(SearchRowsByElement(peaks, found, 0.2, scores));
}
BENCHMARK(BM_SearchRowsByElement)->Arg(20)->Arg(200);

void BM_SearchRowsByLine(benchmark::State& state) {
  MarkedPksStruct peaks;
  MatchedElementStruct found;
  MakeResults(static_cast<int>(state.range(0)), 80, peaks, found);
  for (auto _ : state) benchmark::DoNotOptimize(SearchRowsByLine(peaks, found));
}
BENCHMARK(BM_SearchRowsByLine)->Arg(20)->Arg(200);

void BM_PatternListRebuild(benchmark::State& state) {
  if (!bench::StartToolkit()) {
    state.SkipWithError("no display");
    return;
  }
  // The document goes with its last view.
  auto* doc = new EDSDoc;
  for (int i = 0; i < state.range(0); ++i)
    doc->GetSpectrum().directSearch.push_back({Symbol(i), 0.5 + 0.001 * i, 0.01, 0.4, 0.02, 1.0 + (i * 13) % 17, 0.3});
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
  auto* view = new DirectSearchView;
  view->SetDocument(doc);
  view->CreatePane(frame, wxID_ANY);
  for (auto _ : state) view->Rebuild();
  delete view;
  frame->Destroy();
  wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_PatternListRebuild)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
