// The framework's graph engine: placing one axis's graduations, and one
// full drawing of three stacked graphs of 4096 or 65536 points each into a
// 1000 x 750 bitmap (run with a display, e.g. under xvfb-run).
#include <benchmark/benchmark.h>

#include "../toolkit_start.h"

#include <cmath>
#include <vector>

#include <wx/app.h>
#include <wx/dcmemory.h>

#include "kolmmfc/ui/graphwindow.h"

namespace {

// Times axis layout by itself, on a linear and a logarithmic range, and then a complete redraw
// through a painter subclass. The subclass prepares its data once in the constructor, and its
// DrawPlot override maps every point to pixels again on each call. The drawing benchmark needs the
// toolkit started before it creates any drawing object.
void AxisLayoutLinear(benchmark::State& state) {
  AxisRangeStruct r;
  r.SetRange(false, 0, 40.96);
  // The scale is pixels per unit: 1000 pixels over 40.96 units is about 24.4.
  for (auto _ : state) benchmark::DoNotOptimize(LayoutAxis(r, false, 1000 / 40.96, 1000, 14, true, 10));
}
BENCHMARK(AxisLayoutLinear);

void AxisLayoutLog(benchmark::State& state) {
  AxisRangeStruct r;
  r.SetRange(true, 1, 1e6);
  // On the log axis the scale is pixels per decade: 1 to 1e6 spans 6 decades, so 700 pixels give
  // about 117 each.
  for (auto _ : state) benchmark::DoNotOptimize(LayoutAxis(r, true, 700 / 6.0, 700, 14, false, 10));
}
BENCHMARK(AxisLayoutLog);

// Spectra drawn as polylines through the engine's value mapping.
class SpectrumPainter : public GraphListPainter {
public:
  SpectrumPainter(int graphs, int points) : GraphListPainter(graphs, 5), counts(points) {
    // A peak of height 800 centred at 6.4 stands on a base of 100 with a ripple of 30, so values
    // stay between 70 and 930, inside the 0 to 1000 range set for the graphs.
    for (int i = 0; i < points; ++i)
      counts[static_cast<size_t>(i)] =
          100.0 + 800.0 * std::exp(-0.5 * std::pow((i * 20.0 / points - 6.4) / 0.1, 2)) + 30.0 * std::sin(i * 0.37);
  }
  void DrawPlot(int graph, platform::ui::GraphDC& gdc, const GraphListProps&) override {
    const GraphStruct& g = GetGraph(graph);
    std::vector<wxPoint> points(counts.size());
    // Must use the same 20-unit span as the constructor and the x range, or the peak would move
    // away from 6.4.
    const double step = 20.0 / static_cast<double>(counts.size());
    for (size_t i = 0; i < counts.size(); ++i)
      points[i] = wxPoint(g.GetX(static_cast<double>(i) * step, Display()), g.GetY(counts[i], Display()));
    gdc.SetPen(*wxBLUE_PEN);
    gdc.Polyline(points.data(), points.size());
  }
  std::vector<double> counts;
};

void DrawThreeGraphs(benchmark::State& state) {
  if (!bench::StartToolkit()) {
    state.SkipWithError("the toolkit did not start (no display)");
    return;
  }
  SpectrumPainter list(3, static_cast<int>(state.range(0)));
  list.SetGraphSize(1000, 750);
  list.SetBoundaries(60, 10, 10, 40);
  // The first entry is the shared x range, 0 to 20, and the other three are the y ranges of the
  // graphs.
  double mins[] = {0, 0, 0, 0}, maxs[] = {20, 1000, 1000, 1000};
  list.SetDataRanges(mins, maxs);
  GraphListProps props = DefaultGraphListProps();
  wxBitmap bitmap(1000, 750, 24);
  // Declared after the bitmap so that it is destroyed first, while the bitmap it draws into still
  // exists.
  wxMemoryDC dc(bitmap);
  for (auto _ : state) {
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    list.DrawGraph(dc, props);
  }
}
BENCHMARK(DrawThreeGraphs)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace
