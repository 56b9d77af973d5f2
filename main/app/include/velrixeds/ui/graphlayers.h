// The data layers of a spectrum graph, drawn into the graph control when it
// asks its parent for them: the spectrum, the element patterns, the marked
// peaks with their fitted profiles, the characteristic-line grid, the
// background, the overlap marker, the overlays and the fill area, in that
// order, each in the user's colours and widths; the graph title above the
// plot; and the full axis ranges the control is given for a spectrum.
//
// The same drawing serves the screen, printing and the picture of an
// embedded object (render type 2, where HIMETRIC metafiles stood: widths
// are then scaled for a device of 2540 units per inch); only the settings
// the caller hands in and the pixel scale differ. Fills are drawn solid in
// the colour the screen's inverted fill shows on the graph background, as
// the toolkit draws without XOR.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/graph_dc.h"
#include "platform/ui/notify.h"
#include "plotix/ui/plotix.h"
#include "velrix/displayprops.h"
#include "velrix/elements.h"
#include "velrixeds/fitsettings.h"
#include "velrixeds/markedpeaks.h"
#include "velrixeds/spectrum.h"
#include "velrixeds/ui/graphprops.h"

namespace velrixeds::ui {

// A value on the count axis: v / divisor, log10 of that on a logarithmic
// axis. Peak rule (patterns, marked peaks, profiles, fill): a value <= 0
// maps to -5.0 there; curve rule (overlays, background): a value <= 1 maps
// to 0.
enum class LogFloor { Peak, Curve };
double CountToAxis(double value, double divisor, bool logY, LogFloor floor);
// The live time in counts-per-second mode when it is not 0, else 1.
double CountDivisor(const Spectrum& spectrum);
// A thickness in twentieths of a point in pixels of a device of ppiY
// (2540 for render type 2), at least 1.
int ThicknessToPixels(int twentieths, int ppiY, plotix::RenderTypes type);
// The plain text of MyRich markup (Symbol-font letters as their Unicode
// letters, sub- and superscripts inline), for labels drawn turned.
std::string MyRichPlainText(const std::string& markup);

// What the layers are drawn with; the caller picks the display set by the
// render type (screen settings for 0, print settings for 1 and 2).
struct GraphLayerSettings {
  velrix::DisplayProps display;
  velrix::ElementSetSettings elementSet;
  MarkedPkSettings markedPks;
  FittedPksSettings fittedPks;
  OverlapSettings overlap;
  int ppiY = 96;  // resolution of the fonts' device units
};

// What is drawn.
struct GraphScene {
  // The spectrum (null: "No Data"). With "Scale Type" 0 drawing sets the
  // patterns' scales, so the spectrum is not const.
  Spectrum* spectrum = nullptr;
  const EDSGraphProps* props = nullptr;  // null: the defaults
  std::optional<double> overlapKeV;      // the document's overlap energy
  // The index of a displayed element (selects the colour of a marked peak
  // and whether it is labelled); unset answers -1.
  std::function<int(const std::string& symbol)> findEl;
  std::string title;  // MyRich markup drawn above the plot
};

// The x and y values of the spectrum's curve: per channel the channel centre
// in keV (or the channel number), the count (per second in that mode) on the
// count axis.
struct PlottedValues {
  std::vector<double> x;
  std::vector<double> y;
  void Build(const Spectrum& spectrum);
  bool Empty() const { return x.empty(); }
};

// The spectrum's extremes with its overlays: energies in eV, counts raw.
double GetMaxE(const Spectrum& spectrum);
double GetMinE(const Spectrum& spectrum);
double GetMaxCounts(const Spectrum& spectrum);

// The full axis ranges for a spectrum (energy axis 0, count axis 1).
struct GraphRanges {
  double xMin = 0.0, xMax = 1.0;  // keV or channels
  double yMin = 0.0, yMax = 1.0;  // counts or cps (values, also on a log axis)
  bool logY = false;
};
GraphRanges ComputeGraphRanges(const Spectrum& spectrum);

class GraphLayers {
 public:
  explicit GraphLayers(plotix::PlotixWindow* graph = nullptr) : graph_(graph) {}
  void SetGraph(plotix::PlotixWindow* graph) { graph_ = graph; }
  plotix::PlotixWindow* Graph() const { return graph_; }

  const PlottedValues& Plotted() const { return plotted_; }

  // The full rebuild of what the control shows for the spectrum: plotted
  // values, full ranges with a zoom reset, the logarithmic flag; a zoomed
  // view is restored from the spectrum's display range unless that equals
  // the new full range.
  void SetGraphRanges(const Spectrum* spectrum, bool redraw);
  // Stores the control's shown ranges into the spectrum's display range
  // (energies in eV, counts as shown).
  void StoreDisplayRange(Spectrum& spectrum) const;

  // The data layers into the graph's drawing context (prepared by the
  // control for graph 0); plotArea in client pixels.
  void DrawGraph(platform::ui::GraphDC& dc, const platform::ui::Rect& plotArea, plotix::RenderTypes type,
                 GraphScene& scene, const GraphLayerSettings& settings);
  // The graph title centred at the top of the area (client pixels; the
  // context's origin is the client's top-left corner).
  void DrawGraphExtras(platform::ui::GraphDC& dc, const platform::ui::Rect& area, plotix::RenderTypes type,
                       const GraphScene& scene, const GraphLayerSettings& settings);
  // Answers the control's paint notifications 3 to 6 (others are skipped):
  // true when the event was one of them. An exception while drawing makes
  // the reply 0 (the control then draws its own text).
  bool HandlePaintNotify(platform::ui::ControlNotifyEvent& event, GraphScene& scene,
                         const std::function<const GraphLayerSettings&(plotix::RenderTypes)>& settings);

  // Fills the pixel columns start ... end of the plot (graph coordinates)
  // under the curve, down to the fill's straight line (withBaseline) or to
  // 0; runs of equal top and bottom are filled as one rectangle.
  void FillSpectrum(platform::ui::GraphDC& dc, const Spectrum& spectrum, int plotWidth, int start, int end,
                    bool withBaseline, const wxColour& colour) const;

 private:
  struct Frame;  // per-drawing values
  void DrawSpectrum(platform::ui::GraphDC& dc, const Frame& f, const EDSGraphProps& props);
  int DrawPatterns(platform::ui::GraphDC& dc, const Frame& f, Spectrum& spectrum);
  void DrawMarkedPeaks(platform::ui::GraphDC& dc, const Frame& f, const GraphScene& scene);
  void DrawFittedProfiles(platform::ui::GraphDC& dc, const Frame& f);
  void DrawLineGrid(platform::ui::GraphDC& dc, const Frame& f, const EDSGraphProps& props);
  void DrawBackground(platform::ui::GraphDC& dc, const Frame& f);
  void DrawOverlays(platform::ui::GraphDC& dc, const Frame& f, int row);
  void DrawLabel(platform::ui::GraphDC& dc, const Frame& f, int x, int y, const std::string& text, bool rich);
  void Polyline(platform::ui::GraphDC& dc, const std::vector<double>& x, const std::vector<double>& y,
                int width, velrix::ColourRef colour, bool join, const Frame* circles);

  plotix::PlotixWindow* graph_ = nullptr;
  PlottedValues plotted_;
  std::vector<double> workX_, workY_;
};

}  // namespace velrixeds::ui
