// The description pages' costs that grow with the data: an energy edit that
// moves a point through a long efficiency curve, scanning a folder of source
// spectra for the Source page, and loading a long curve into the Detector
// page's grid (this one needs a display, e.g. xvfb-run).
#include <benchmark/benchmark.h>

#include <wx/frame.h>

#include <filesystem>
#include <unistd.h>

#include "../toolkit_start.h"
#include "velrix/pages/detectordlg.h"
#include "velrix/pages/sourcedlg.h"
#include "velrix/sourcedist.h"

namespace {

velrix::DetectorStruct LongCurve(int n) {
  velrix::DetectorStruct d;
  for (int i = 0; i < n; ++i) d.AddEff({1.0 + i * 0.01, 0.5 + 0.4 * i / n});
  return d;
}

void BM_EfficiencyEditMovesPoint(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  velrix::DetectorStruct d = LongCurve(n);
  const std::string last = std::to_string(1.0 + n * 0.01);
  const std::string first = std::to_string(1.0);
  for (auto _ : state) {
    // First point to the end, then back to the front.
    velrix::efficiencygrid::ApplyEdit(d, 1, 1, last);
    velrix::efficiencygrid::ApplyEdit(d, n, 1, first);
    benchmark::DoNotOptimize(d.efficiency.data());
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_EfficiencyEditMovesPoint)->Arg(100)->Arg(10000);

void BM_ListSourceSpectra(benchmark::State& state) {
  namespace fs = std::filesystem;
  const int n = static_cast<int>(state.range(0));
  const fs::path folder = fs::temp_directory_path() / ("velrix_bench_ssp_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (int i = 0; i < n; ++i) {
    velrix::SourceDistribution s;
    s.type = i % 2;
    for (int p = 1; p <= 500; ++p) s.AddContinuum({1000.0 / p, p * 0.1});
    s.AddLine({20.2, 5.0, "Rh Ka"});
    s.Write(folder / ("tube" + std::to_string(i) + ".ssp"));
  }
  for (auto _ : state) benchmark::DoNotOptimize(velrix::ListSourceSpectra(folder, 0));
  state.SetItemsProcessed(state.iterations() * n);
  std::error_code ec;
  fs::remove_all(folder, ec);
}
BENCHMARK(BM_ListSourceSpectra)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_DetectorPageLoad(benchmark::State& state) {
  if (!bench::StartToolkit()) {
    state.SkipWithError("the toolkit did not start (no display?)");
    return;
  }
  velrix::DetectorStruct record = LongCurve(static_cast<int>(state.range(0)));
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
  auto* page = new velrix::DetectorDlg(frame, &record);
  for (auto _ : state) page->TransferDataToWindow();
  frame->Destroy();
}
BENCHMARK(BM_DetectorPageLoad)->Arg(10)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
