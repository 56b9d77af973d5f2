// Drawing the layers of a spectrum graph: a 4096-channel spectrum with its
// background, marked and fitted peaks, element patterns, an overlay and the
// line grid, rendered by the graph control into a bitmap. Run with a
// display (xvfb-run).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "../toolkit_start.h"
#include "platform/ui/message_window.h"
#include "plotix/ui/cmn_plotix.h"
#include "velrixeds/ui/graphlayers.h"

namespace {

using namespace velrixeds;
using namespace velrixeds::ui;

// Assembles a window, a graph control and a spectrum, and times rendering them off screen. The
// constructor fills the spectrum, optionally adds the detailed layers, and connects the control's
// paint notifications to GraphLayers, so RenderInto can reach the layer drawing through that
// handler. Setup happens once, outside the timed loop. The last benchmark needs no window and
// times PlottedValues::Build alone.
struct Scene {
  wxFrame* frame = nullptr;
  wxPanel* host = nullptr;
  CmnPlotix graph;
  GraphLayers layers;
  GraphLayerSettings settings;
  EDSGraphProps props;
  Spectrum spectrum;
  // Holds pointers to the spectrum and props of this same object, and the paint handler captures
  // this, so a Scene must stay where it was built and not be copied or moved.
  GraphScene scene;

  explicit Scene(bool detailed) {
    frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1100, 800));
    host = new wxPanel(frame);
    graph.Create(0, wxRect(0, 0, 1000, 700), host, 5);
    graph.SetNumGraphs(1, 5);
    std::vector<uint32_t> c(4096);
    for (unsigned i = 0; i < c.size(); ++i) {
      // Energy at the middle of the channel: i = 1280 gives 6.4025, and the 4096 channels end at
      // 20.48.
      const double e = (i + 0.5) * 0.005;
      double v = 200.0 * std::exp(-e / 8.0);
      for (double p : {1.74, 6.40, 7.06, 8.05, 8.90, 10.55, 12.61})
        v += 2000.0 * std::exp(-0.5 * std::pow((e - p) / 0.06, 2));
      c[i] = static_cast<uint32_t>(v);
    }
    spectrum.gain = 5.0;
    spectrum.SetData(4096, c.data(), 100.0, 90.0);
    spectrum.ResetDisplayRange();
    if (detailed) {
      spectrum.bck.assign(c.size(), 100);
      for (double p : {1.74, 6.40, 7.06, 8.05, 8.90, 10.55, 12.61}) {
        MarkedPk pk;
        pk.energy = p;
        pk.height = 2000.0;
        pk.width = 0.06;
        // The fit range reaches 0.3 to either side, five times the width of 0.06.
        pk.fitLow = p - 0.3;
        pk.fitHigh = p + 0.3;
        spectrum.markedPks.pks.push_back(pk);
      }
      for (int k = 0; k < 4; ++k) {
        velrix::ElementStruct el;
        el.name = "pattern";
        el.patternScale = 1500.0;
        // Twelve lines spaced 1.1 apart with intensities falling as 1, 1/2, 1/3 down to 1/12. The
        // offset k shifts each pattern by 1.0, so the first runs from 1.0 to 13.1 and the fourth
        // from 4.0 to 16.1.
        for (int l = 0; l < 12; ++l) el.lines.push_back({"", "K\\sa\\r", 1.0 + k + l * 1.1, 1.0 / (l + 1), 0, 1});
        spectrum.patterns.push_back(el);
      }
      // The overlay is taken from the spectrum itself, so this has to follow SetData.
      SimpleSpectrum o;
      o.AssignSpectrum("overlay", spectrum);
      spectrum.overlays.push_back(o);
      for (int g = 0; g < 90; ++g) props.grid.push_back({"Xx", 1.0 + g * 0.2});
    }
    scene.spectrum = &spectrum;
    scene.props = &props;
    // The control exists only after graph.Create, so the layers are attached here and not earlier.
    layers.SetGraph(graph.GetControl());
    host->Bind(platform::ui::EVT_CONTROL_NOTIFY, [this](platform::ui::ControlNotifyEvent& e) {
      if (!layers.HandlePaintNotify(e, scene, [this](plotix::RenderTypes) -> const GraphLayerSettings& {
            return settings;
          }))
        e.Skip();
    });
    layers.SetGraphRanges(&spectrum, false);
  }
  ~Scene() {
    // The graph's window sits inside the frame's panel, so it is taken down before the frame
    // destroys its children.
    graph.DestroyWindow();
    frame->Destroy();
  }
};

void Render(benchmark::State& state) {
  if (!bench::StartToolkit()) {
    state.SkipWithError("no display");
    return;
  }
  // Argument 0 draws the bare spectrum, 1 adds background, peaks, patterns, overlay and grid.
  Scene s(state.range(0) != 0);
  wxBitmap bitmap(1000, 700);
  for (auto _ : state) {
    // Made anew in each pass, so selecting the bitmap into the DC is part of the measured time.
    wxMemoryDC mem(bitmap);
    s.graph.GetControl()->RenderInto(mem);
  }
}
BENCHMARK(Render)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void PlottedValuesBuild(benchmark::State& state) {
  Spectrum s;
  std::vector<uint32_t> c(static_cast<size_t>(state.range(0)), 100);
  s.SetData(static_cast<unsigned>(c.size()), c.data(), 1.0, 1.0);
  // Selects the logarithmic y scale before the values are built.
  s.logY = true;
  PlottedValues p;
  for (auto _ : state) {
    p.Build(s);
    benchmark::DoNotOptimize(p.y.data());
  }
}
BENCHMARK(PlottedValuesBuild)->Arg(4096)->Arg(16384);

}  // namespace

BENCHMARK_MAIN();
