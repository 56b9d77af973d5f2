// One full repaint of a 1000 x 600 graph control whose parent draws a curve
// of 4096 or 65536 points (run with a display, e.g. under xvfb-run).
#include <benchmark/benchmark.h>

#include "../toolkit_start.h"

#include <cmath>
#include <vector>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "plotix/ui/cmn_plotix.h"

namespace {

// Times painting a graph control into an off-screen bitmap. The control does not hold the curve:
// while it renders, it notifies its parent, and the handler bound here answers by drawing the
// points through the same control. The handler refers to the local arrays and the graph, so they
// must outlive the rendering loop.
void FullRepaint(benchmark::State& state)
{
    if (!bench::StartToolkit()) {
        state.SkipWithError("the toolkit did not start (no display)");
        return;
    }
    const int n = int(state.range(0));
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = 20.0 * i / n;
        // A peak at 6.4 on a base of 100 with a ripple of 30, so y stays between 70 and 930,
        // inside the axis limit of 1000 set below.
        y[i] = 100.0 + 800.0 * std::exp(-0.5 * std::pow((x[i] - 6.4) / 0.1, 2)) + 30.0 * std::sin(i * 0.37);
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1100, 700));
    auto* parent = new wxPanel(frame);
    CmnPlotix graph;
    graph.Create(0, wxRect(0, 0, 1000, 600), parent, 1);
    graph.SetNumGraphs(1, 2);
    plotix::AxisPropsStruct p;
    p.mask = plotix::PLOTIX_AXIS_RANGE;
    p.max = 20.0;
    graph.SetAxisProps(0, &p);
    p.max = 1000.0;
    graph.SetAxisProps(1, &p);
    parent->Bind(platform::ui::EVT_CONTROL_NOTIFY, [&](platform::ui::ControlNotifyEvent& e) {
        // Other notifications of the control are left alone.
        if (e.Code() != plotix::PLOTIX_N_DRAWGRAPH)
            return;
        auto* paint = e.Record<plotix::PLOTIX_PAINT>();
        plotix::DrawPlotStruct plot;
        plot.hdc = paint->hdc;
        plot.x = x.data();
        plot.y = y.data();
        plot.count = std::uint32_t(n);
        graph.DrawPlot(unsigned(paint->graph), &plot);
        e.SetReply(1);
    });
    const wxSize size = graph.GetWindow()->GetClientSize();
    wxBitmap bitmap(size.x, size.y, 24);
    wxMemoryDC dc(bitmap);
    for (auto _ : state)
        graph.GetControl()->RenderInto(dc);
    state.counters["client_w"] = size.x;
    state.counters["client_h"] = size.y;
    // Releases the bitmap from the device context before the windows go.
    dc.SelectObject(wxNullBitmap);
    // The graph goes first, since its parent panel belongs to the frame and is destroyed with it.
    graph.DestroyWindow();
    frame->Destroy();
}

BENCHMARK(FullRepaint)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace
