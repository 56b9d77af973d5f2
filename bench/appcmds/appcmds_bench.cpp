// What the graph grid switch costs each graph view (the display settings
// into the control's records) and the template lookup by extension over a
// long template list. Run under a display (xvfb-run): fonts need the toolkit.
#include <benchmark/benchmark.h>

#include <wx/docview.h>

#include "../toolkit_start.h"
#include "velrix/plotprops.h"
#include "velrix/scienceui/appcommands.h"
#include "velrix/scienceui/graphprops.h"

namespace {

// Times how the display settings are turned into the graph control's axis, font and plot records,
// how they are scaled to HIMETRIC, and how a template is found by its extension. The settings of
// the first benchmark and the template list of the last are built before the timed loop. The
// scaling benchmark makes fresh settings on each pass, because the scaling changes them in place.
// The two benchmarks that start the toolkit skip with an error when there is no display.
void BM_GraphRecordsOfTheDisplaySettings(benchmark::State& state) {
  if (!bench::StartToolkit()) {
    state.SkipWithError("no display");
    return;
  }
  velrix::FontProps fonts;
  velrix::GraphProps graph;
  velrix::DisplayProps::ScaleToDisplay({96, 96}, fonts, graph);
  velrix::DisplayProps props;
  props.Assign(fonts, graph);
  for (auto _ : state) {
    plotix::AxisProps axis;
    plotix::GraphFonts graphFonts;
    velrix::PlotProps plot;
    velrix::GetAxisProps(props, axis);
    velrix::GetGraphFonts(props, graphFonts);
    velrix::GetPlotProps(props, plot);
    benchmark::DoNotOptimize(axis);
    benchmark::DoNotOptimize(graphFonts);
  }
}
BENCHMARK(BM_GraphRecordsOfTheDisplaySettings);

void BM_HimetricScaling(benchmark::State& state) {
  for (auto _ : state) {
    velrix::FontProps fonts;
    velrix::GraphProps graph;
    velrix::DisplayProps::ScaleToDisplay({96, 96}, fonts, graph);
    velrix::ScaleToHIMETRIC({96, 96}, fonts, graph);
    benchmark::DoNotOptimize(graph);
  }
}
BENCHMARK(BM_HimetricScaling);

void BM_TemplateByExtension(benchmark::State& state) {
  if (!bench::StartToolkit()) {
    state.SkipWithError("no display");
    return;
  }
  auto* manager = new wxDocManager;
  for (int i = 0; i < state.range(0); ++i) {
    const wxString ext = wxString::Format("e%d", i);
    // Not a leak: the constructor adds the template to the manager, which deletes it along with
    // itself.
    new wxDocTemplate(manager, "Type", "*." + ext, "", ext, "Doc" + ext, "View", nullptr, nullptr);
  }
  // The extension of the template added last; with 64 templates this is ".e63".
  const wxString last = wxString::Format(".e%d", static_cast<int>(state.range(0)) - 1);
  for (auto _ : state) benchmark::DoNotOptimize(velrix::GetTemplateExt(last));
  delete manager;
}
BENCHMARK(BM_TemplateByExtension)->Arg(8)->Arg(64);

}  // namespace
