/*
 * Draws a spectrum graph in layers on a plot control and keeps the control's axes in step with the
 * spectrum. HandlePaintNotify takes the control's paint requests, picks the settings for the
 * render type and calls DrawGraph or DrawGraphExtras. DrawGraph gathers scale, fonts and divisor
 * in one Frame and hands it to the layer methods, whose order decides what covers what. The curve
 * comes from plotted_, which SetGraphRanges rebuilds from the spectrum, while DrawGraph rebuilds
 * it just when its size differs from the channel count. After a change that keeps the channel
 * count, SetGraphRanges must therefore run before painting.
 */
#include "velrixeds/ui/graphlayers.h"

#include <algorithm>
#include <cmath>

#include <wx/dc.h>

#include "atomdata/atomdata.h"
#include "kolmmfc/rtf.h"
#include "kolmmfc/ui/printing.h"
#include "platform/numbers.h"
#include "velrix/scienceui/sourceviews.h"

namespace velrixeds::ui {

using platform::ui::GraphDC;
using platform::ui::Rect;
using platform::ui::TA_BASELINE;
using platform::ui::TA_BOTTOM;
using platform::ui::TA_CENTER;
using platform::ui::TA_LEFT;
using platform::ui::TA_TOP;
using platform::ui::ToWxColour;

namespace {

wxString Wx(const std::string& s) { return wxString::FromUTF8(s); }

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. NaN and infinity give 0, and the clamp
// comes before the cast because converting an out-of-range double to int is undefined.
int RoundHalfAwayInt(double v) {
  if (!std::isfinite(v)) return 0;
  const double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
  return static_cast<int>(std::clamp(r, -2147483647.0, 2147483647.0));
}

// Turned labels read upwards from their reference point: the escapement of
// 270 degrees the stored fonts name, in a mapping whose y axis points up.
constexpr double kTurnedAngle = 90.0;

}  // namespace

// --- Value rules ------------------------------------------------------------

double CountToAxis(double value, double divisor, bool logY, LogFloor floor) {
  const double v = value / (divisor != 0.0 ? divisor : 1.0);
  if (!logY) return v;
  // -5 is also the axis value DrawGraph takes for the baseline of a log axis, so a bar without
  // counts has no length. Values between 0 and 1 keep their negative logarithm: 0.01 gives -2.
  if (floor == LogFloor::Peak) return v <= 0.0 ? -5.0 : std::log10(v);
  // Curves stay at 0 for values of 1 or less, so an empty channel does not pull the line far below
  // the plot.
  return v <= 1.0 ? 0.0 : std::log10(v);
}

// Counts per second need a live time; with a live time of 0 the raw counts are shown even if
// showCPS is set. The result is never 0, so callers may divide by it.
double CountDivisor(const Spectrum& s) { return s.showCPS && s.liveTime != 0.0 ? s.liveTime : 1.0; }

// A width of 30 at 96 pixels per inch gives 30 * 96 / 1440 = 2 pixels. A metafile has 2540 units
// per inch whatever ppiY says. The lower limit of 1 keeps thin lines visible.
int ThicknessToPixels(int twentieths, int ppiY, plotix::RenderTypes type) {
  const int perInch = type == plotix::renderMetafile ? 2540 : ppiY;
  return std::max(1, velrix::MulDiv(twentieths, perInch, 1440));
}

std::string MyRichPlainText(const std::string& markup) {
  std::string out;
  for (const MyRichRun& run : ParseMyRich(markup)) out += run.text;  // Symbol runs come as Unicode letters
  return out;
}

// --- Plotted values and ranges ----------------------------------------------------

void PlottedValues::Build(const Spectrum& s) {
  // Polyline passes these arrays to the control unconverted, so both must hold axis values, with x
  // ascending for its binary searches.
  const unsigned n = s.GetNPts();
  x.resize(n);
  y.resize(n);
  for (unsigned i = 0; i < n; ++i) {
    x[i] = s.GetSpecX(i);
    y[i] = s.GetSpecY(i);
  }
}

// Upper end of the energy range in eV: 1024 channels of 10 eV from offset 0 end at 10240. A longer
// overlay widens the range.
double GetMaxE(const Spectrum& s) {
  double e = s.GetNPts() * s.gain + s.offset;
  for (const SimpleSpectrum& o : s.overlays) e = std::max(e, o.counts.size() * o.gain + o.offset);
  return e;
}

// The 500 eV floor holds for the spectrum's own offset alone. An overlay's offset is taken as it
// is, so one starting at 0 eV brings the lower end down to 0.
double GetMinE(const Spectrum& s) {
  double e = std::max(s.offset, 500.0);
  for (const SimpleSpectrum& o : s.overlays) e = std::min(e, o.offset);
  return e;
}

double GetMaxCounts(const Spectrum& s) {
  double c = static_cast<double>(s.GetMaxCounts());
  // An overlay's counts count from the same lowest energy as the spectrum's
  // own (500 eV, or its offset above that): the detector's noise peak at
  // zero energy, which the spectrum's scale leaves out, would otherwise set
  // the scale, and the spectrum overlaid with its own measurement would
  // shrink to a flat line.
  for (const SimpleSpectrum& o : s.overlays) {
    const ChannelMap map{o.gain, o.offset, static_cast<unsigned>(o.counts.size())};
    const unsigned first = map.GetBinMin();
    // An overlay that ends below its first counted channel adds nothing; without this test
    // max_element would get an invalid range.
    if (first < o.counts.size())
      c = std::max(c, static_cast<double>(*std::max_element(o.counts.begin() + first, o.counts.end())));
  }
  return c;
}

GraphRanges ComputeGraphRanges(const Spectrum& s) {
  GraphRanges r;
  const double minE = GetMinE(s), maxE = GetMaxE(s);
  // Energies are in eV here, while the axis shows either channel numbers or keV.
  r.xMin = s.xChannels ? s.GetBinNum(minE) : minE * 0.001;
  r.xMax = s.xChannels ? s.GetBinNum(maxE) : maxE * 0.001;
  const bool cps = s.showCPS && s.liveTime != 0.0;
  // The peak gets 10 percent of headroom: 2000 counts over 100 s give 1.1 * 2000 / 100 = 22. The
  // lower limit of 1 on the next line gives an empty spectrum a usable axis.
  const double top = 1.1 * GetMaxCounts(s) / (cps ? s.liveTime : 1.0);
  r.yMax = top > 1.0 ? top : 1.0;
  r.logY = s.logY;
  // A log axis cannot start at 0. It starts at one count, or in counts per second at the rate of
  // one count rounded up to a power of ten: 50 s give 0.02, which becomes 0.1.
  if (!s.logY)
    r.yMin = 0.0;
  else
    r.yMin = cps ? std::pow(10.0, std::ceil(std::log10(1.0 / s.liveTime))) : 1.0;
  return r;
}

// Gives both axes their full ranges, then goes back to the stored view if either axis was zoomed.
// The stored view is copied first, before any axis is touched.
void GraphLayers::SetGraphRanges(const Spectrum* s, bool redraw) {
  if (!s || !graph_) return;
  double stored[4] = {s->displayRange[0] * 0.001, s->displayRange[1] * 0.001, s->displayRange[2],
                      s->displayRange[3]};
  // On a log axis the stored limits are exponents, so 3 stands for 1000. They become values here
  // because the computed range they are compared with, and replace, is in values too.
  if (s->logY) {
    stored[2] = std::pow(10.0, stored[2]);
    stored[3] = std::pow(10.0, stored[3]);
  }
  plotted_.Build(*s);
  const GraphRanges r = ComputeGraphRanges(*s);

  plotix::AxisPropsStruct zoom;
  zoom.mask = plotix::PLOTIX_AXIS_ZOOM;
  // The zoom state has to be read before the range is set, since setting it also switches the axis
  // to full view.
  graph_->GetAxisProps(0, &zoom);
  const bool xFull = zoom.fullView;
  plotix::AxisPropsStruct x;
  x.mask = plotix::PLOTIX_AXIS_RANGE | plotix::PLOTIX_AXIS_ZOOM;
  x.min = r.xMin;
  x.max = r.xMax;
  x.fullView = true;
  graph_->SetAxisProps(0, &x);

  // The struct is reset so that nothing read for the x axis carries over into the query for y.
  zoom = plotix::AxisPropsStruct{};
  zoom.mask = plotix::PLOTIX_AXIS_ZOOM;
  graph_->GetAxisProps(1, &zoom);
  const bool yFull = zoom.fullView;
  plotix::AxisPropsStruct y;
  y.mask = plotix::PLOTIX_AXIS_RANGE | plotix::PLOTIX_AXIS_LOG | plotix::PLOTIX_AXIS_ZOOM;
  y.min = r.yMin;
  y.max = r.yMax;
  y.isLog = r.logY;
  y.fullView = true;
  // The redraw request goes with the y axis, which is set last, when both ranges are in place.
  y.redraw = redraw;
  graph_->SetAxisProps(1, &y);

  if (xFull && yFull) return;
  // A stored view equal to the full range needs no zoom. The comparison is exact; a rounding
  // difference just leads to setting nearly the same range again.
  if (stored[0] == r.xMin && stored[1] == r.xMax && stored[2] == r.yMin && stored[3] == r.yMax) return;
  plotix::AxisDisplayRangeStruct dx{stored[0], stored[1], false};
  graph_->SetAxisDisplayRange(0, &dx);
  plotix::AxisDisplayRangeStruct dy{stored[2], stored[3], redraw};
  graph_->SetAxisDisplayRange(1, &dy);
}

// Counterpart of SetGraphRanges. An axis whose range cannot be read keeps its stored limits.
void GraphLayers::StoreDisplayRange(Spectrum& s) const {
  if (!graph_) return;
  plotix::AxisDisplayRangeStruct r;
  if (graph_->GetAxisDisplayRange(0, &r)) {
    // The factor 1000 applies to a channel axis as well: channel 512 is stored as 512000, and the
    // factor 0.001 in SetGraphRanges turns it back.
    s.displayRange[0] = r.min * 1000.0;
    s.displayRange[1] = r.max * 1000.0;
  }
  if (graph_->GetAxisDisplayRange(1, &r)) {
    s.displayRange[2] = r.min;
    s.displayRange[3] = r.max;
  }
}

// --- Drawing ------------------------------------------------------------------

struct GraphLayers::Frame {
  // DrawGraph fills these values once per paint. The pointers are borrowed, so a Frame must not
  // outlive the call that made it.
  Spectrum* s = nullptr;
  const GraphLayerSettings* set = nullptr;
  plotix::RenderTypes type = plotix::renderScreen;
  plotix::PlotixHandle h = nullptr;
  int ppiY = 96;
  int width = 0, height = 0;  // plot area, pixels
  double divisor = 1.0;
  // Pixel row of zero counts, limited to the plot. Rows grow upwards, so a bar is drawn when its
  // top is greater than this.
  int baseline = 0;
  wxFont smallFont, largeFont;
  platform::ui::TextMetrics small, large;

  int Width(int twentieths) const { return ThicknessToPixels(twentieths, ppiY, type); }
  // Takes keV even when the axis shows channels; the spectrum does the conversion. KeVAt goes the
  // other way.
  int XOf(double keV) const { return plotix::GetX(h, 0, s->GetX(keV)); }
  int YOf(double value, LogFloor floor) const { return plotix::GetY(h, 0, CountToAxis(value, divisor, s->logY, floor)); }
  double KeVAt(int px) const {
    const double v = plotix::GetXData(h, 0, px);
    return s->xChannels ? s->GetBinEnergy(v) * 0.001 : v;
  }
  // Energies (keV) of bars of width w and their labels just outside the plot.
  void Window(int w, double& lo, double& hi) const {
    // The window is wider than the plot so that a bar or turned label centred just outside still
    // shows its inner part. With w = 6 and a descent of 3 the left margin is max(4, 3) = 4 pixels.
    lo = KeVAt(-std::max(w / 2 + 1, small.descent));
    hi = KeVAt(width + std::max(w / 2, 2 * small.ascent));
  }
  // The inner max keeps the limits in order for a negative height, as std::clamp requires.
  int Clamp(int y) const { return std::clamp(y, 0, std::max(0, height)); }
};

// For turned labels (x, y) is the start of the baseline; for horizontal ones it is the centre of
// the bottom edge. Turned text loses its markup, because it goes through TextOut as plain text.
void GraphLayers::DrawLabel(GraphDC& dc, const Frame& f, int x, int y, const std::string& text, bool rich) {
  if (text.empty()) return;
  if (f.set->elementSet.labelsOnSide) {
    dc.TextOut(x, y, Wx(rich ? MyRichPlainText(text) : text), TA_LEFT | TA_BASELINE, kTurnedAngle);
  } else if (rich) {
    // RenderMyRich draws on the underlying DC, so the point is converted first; TextOut takes
    // graph coordinates.
    RenderMyRich(dc.DC(), dc.ToDC(x, y), text, 8, wxALIGN_CENTRE_HORIZONTAL, MyRichVAlign::Bottom);
  } else {
    dc.TextOut(x, y, Wx(text), TA_CENTER | TA_BOTTOM);
  }
}

// The x values must be ascending, and x and y of equal length; otherwise the searches fail or
// nothing is drawn. A non-null circles supplies the style for point markers.
void GraphLayers::Polyline(GraphDC& dc, const std::vector<double>& x, const std::vector<double>& y, int width,
                           velrix::ColourRef colour, bool join, const Frame* circles) {
  if (x.empty() || x.size() != y.size() || !graph_) return;
  const double xmin = plotix::GetXMin(graph_->GetFastAccess(), 0);
  const double xmax = plotix::GetXMax(graph_->GetFastAccess(), 0);
  // From the last point left of the shown range to the first point right of it.
  size_t start = static_cast<size_t>(std::lower_bound(x.begin(), x.end(), xmin) - x.begin());
  if (start == x.size()) {
    if (x.back() < xmin) return;
    start = x.size() - 1;
  }
  // One point beyond each edge is kept so the line runs to the border. With x = 1, 2, 3, 4 and a
  // shown range of 2.5 to 3.5, start goes from index 2 to 1 and end is 3, so 2, 3 and 4 are drawn.
  if (start > 0) --start;
  size_t end = static_cast<size_t>(std::upper_bound(x.begin(), x.end(), xmax) - x.begin());
  if (end >= x.size()) end = x.size() - 1;
  if (end < start) return;
  plotix::DrawPlotStruct plot;
  plot.lineWidth = std::max(1, width);
  plot.lineColour = colour;
  if (circles) {
    const velrix::DisplayProps& d = circles->set->display;
    plot.circleRadius = d.circleRadius;
    plot.circleWidth = std::max(1, d.circleThickness);
    plot.circleColour = d.circleColour;
  }
  plot.hdc = &dc;
  plot.attribDC = &dc.AttribDC();
  // These point into the caller's vectors, which must stay unchanged until DrawPlot returns.
  plot.x = x.data() + start;
  plot.y = y.data() + start;
  plot.count = static_cast<std::uint32_t>(end - start + 1);
  plot.drawLines = join;
  plot.drawCircles = circles != nullptr;
  graph_->DrawPlot(0, &plot);
}

void GraphLayers::DrawSpectrum(GraphDC& dc, const Frame& f, const EDSGraphProps& props) {
  const velrix::DisplayProps& d = f.set->display;
  Polyline(dc, plotted_.x, plotted_.y, d.plotLineThickness, d.plotLineColour, props.joinPoints,
           props.plotPoints ? &f : nullptr);
}

// Returns the number of caption rows written, so that DrawOverlays can continue the list below
// them.
int GraphLayers::DrawPatterns(GraphDC& dc, const Frame& f, Spectrum& s) {
  const velrix::ElementSetSettings& es = f.set->elementSet;
  const int w = f.Width(es.lineThickness);
  double lo = 0, hi = 0;
  f.Window(w, lo, hi);
  int row = 0;
  for (size_t i = 0; i < s.patterns.size(); ++i) {
    velrix::ElementStruct& p = s.patterns[i];
    // Colours repeat after 16 patterns: index 16 gets the colour of index 0.
    const wxColour colour = ToWxColour(es.colours[i % 16]);
    if (es.scaleType == 0) {
      double top = plotix::GetYData(f.h, 0, f.height);
      // Automatic scale: a line of reference intensity reaches 90 percent of the plot height. The
      // axis top is turned back from logarithm and rate into counts, so 20 per second over 50 s
      // gives 0.9 * 20 * 50 = 900. The result is stored in the spectrum's pattern, not just used
      // here.
      if (s.logY) top = std::pow(10.0, top);
      p.patternScale = 0.9 * top * f.divisor;
    }
    dc.SetFont(f.largeFont);
    dc.SetTextColour(colour);
    dc.TextOut(f.large.aveCharWidth, f.height - row * f.large.height, Wx(p.name), TA_LEFT | TA_TOP);
    ++row;

    dc.SetFont(f.smallFont);
    const double refI = p.referenceIntensity;
    for (const velrix::LineStruct& line : p.lines) {
      if (line.energy < lo) continue;
      // Leaving the loop here relies on the lines being sorted by ascending energy.
      if (line.energy > hi) break;
      const double value = refI > 0.0 ? p.patternScale * line.intensity / refI : 0.0;
      int top = 0;
      // Automatic bars are proportional in pixels, on a log axis too: half the reference intensity
      // in a plot 400 high gives 180. Other scale types send the value through the axis.
      if (es.scaleType == 0)
        top = refI > 0.0 ? RoundHalfAwayInt(0.9 * f.height * line.intensity / refI) : 0;
      else
        top = plotix::GetY(f.h, 0, CountToAxis(value, f.divisor, s.logY, LogFloor::Peak));
      top = f.Clamp(top);
      const int x = f.XOf(line.energy);
      const int left = x - w / 2;
      if (top > f.baseline) dc.FillRect(left, f.baseline, left + w, top, colour);

      // This filter affects labels alone; the bar of the line is already drawn.
      if (es.alphaOnly && (line.band != 0 || line.bandIndex > 1)) continue;
      std::string label;
      bool rich = false;
      switch (es.displayType) {
        case 0: label = line.iupacName; break;
        case 1: label = line.siegbahnName; rich = true; break;
        case 2: label = platform::FormatPrintf("%0.5lf", line.energy); break;
        // patternScale is in counts, so the divisor brings the label to the unit the axis shows.
        case 3: label = platform::FormatPrintf("%0.6lg", value / f.divisor); break;
        case 4: label = p.symbol; break;
        default: break;
      }
      DrawLabel(dc, f, x, top + 2, label, rich);
    }
    if (es.includeEdges) {
      // Edges are marked in the middle third of the plot: from 100 to 200 for a height of 300.
      // Unlike the line loop, this one tests both limits and needs no order.
      const int y1 = f.height / 3, y2 = 2 * f.height / 3;
      for (const velrix::LineEdgeStruct& edge : p.edges) {
        if (edge.energy < lo || edge.energy > hi) continue;
        const int x = f.XOf(edge.energy);
        dc.FillRect(x - w / 2, y1, x - w / 2 + w, y2, colour);
        const char shell = atomdata::GetShellChar(static_cast<atomdata::ShellTypes>(edge.shell));
        // Subshell 0 means the shell has no numbered parts, so the letter stands alone.
        const std::string label = edge.subshell != 0 ? platform::FormatPrintf("%c%d", shell, edge.subshell)
                                                     : platform::FormatPrintf("%c", shell);
        DrawLabel(dc, f, x, y2 + 2, label, false);
      }
    }
  }
  return row;
}

void GraphLayers::DrawMarkedPeaks(GraphDC& dc, const Frame& f, const GraphScene& scene) {
  const MarkedPkSettings& ms = f.set->markedPks;
  const int w = f.Width(ms.lineThickness);
  double lo = 0, hi = 0;
  f.Window(w, lo, hi);
  dc.SetFont(f.smallFont);
  for (const MarkedPk& pk : f.s->markedPks.pks) {
    if (pk.energy < lo) continue;
    // As with pattern lines, the early exit needs peaks in ascending energy order.
    if (pk.energy > hi) break;
    int pattern = -1;
    // An empty symbol or one starting with a blank marks an unassigned peak. It keeps pattern at
    // -1, which gives it the general peak colour and no label. An assigned peak takes the colour
    // of its displayed pattern.
    if (!pk.elementSymbol.empty() && pk.elementSymbol[0] != ' ' && scene.findEl)
      pattern = scene.findEl(pk.elementSymbol);
    const wxColour colour = ToWxColour(pattern >= 0 ? f.set->elementSet.colours[pattern % 16] : ms.lineColour);
    const int x = f.XOf(pk.energy);
    const int top = f.Clamp(f.YOf(pk.height, LogFloor::Peak));
    if (top > f.baseline) dc.FillRect(x - w / 2, f.baseline, x - w / 2 + w, top, colour);
    if (pattern >= 0 && !pk.lineName.empty()) {
      dc.SetTextColour(colour);
      DrawLabel(dc, f, x, top, pk.lineName, true);
    }
  }
}

void GraphLayers::DrawFittedProfiles(GraphDC& dc, const Frame& f) {
  const FittedPksSettings& fs = f.set->fittedPks;
  const MarkedPksStruct& pks = f.s->markedPks;
  const int w = f.Width(fs.fitLineThickness);
  double lo = 0, hi = 0;
  f.Window(f.Width(f.set->markedPks.lineThickness), lo, hi);
  dc.SetPen(platform::ui::MakeSolidPen(ToWxColour(fs.fitLineColour), w));
  unsigned i = 0;
  while (i < pks.GetNumPks() && pks.GetPk(i).fitHigh < lo) ++i;
  for (; i < pks.GetNumPks(); ++i) {
    const MarkedPk& pk = pks.GetPk(i);
    // Both the skipping loop above and this exit depend on the peaks being ordered by energy.
    if (pk.fitLow > hi) break;
    if (!pk.IsFitted()) continue;
    // A group fitted on the spectrum's background draws on it, corrected
    // by the group's line.
    auto y = [&](double e) {
      // Draws either the total intensity or the share of this peak alone, depending on the
      // setting.
      const double profile = fs.plotTotalPeaks ? pks.GetPkTotalI(i, e) : pks.GetPkI(i, e);
      // GetBck takes eV, while the fit limits and slope use keV.
      const double base = pk.onBackground ? f.s->GetBck(e * 1000.0) : 0.0;
      return f.YOf(profile + base + pk.bckIntercept + pk.bckSlope * e, LogFloor::Peak);
    };
    const int x0 = f.XOf(pk.fitLow);
    const int x1 = std::min(f.XOf(pk.fitHigh), f.width);
    dc.MoveTo(x0, y(pk.fitLow));
    // The first point lies exactly at fitLow. After that the profile is evaluated once per pixel
    // column, so its smoothness follows the resolution of the device.
    for (int px = x0 + 1; px < x1; ++px) dc.LineTo(px, y(f.KeVAt(px)));
  }
}

void GraphLayers::DrawLineGrid(GraphDC& dc, const Frame& f, const EDSGraphProps& props) {
  const MarkedPkSettings& ms = f.set->markedPks;
  const int w = f.Width(ms.lineThickness);
  const wxColour colour = ToWxColour(ms.lineColour);
  dc.SetFont(f.smallFont);
  dc.SetTextColour(colour);
  const int acw = f.small.aveCharWidth;
  // Leaves four character widths above the label's start, with a tick below it. For a height of
  // 200 and a character width of 6 the text starts at 176 and the tick runs from 158 to 164.
  const int text = f.height - 4 * acw;
  for (const GridLineStruct& g : props.grid) {
    const int x = f.XOf(g.energy);
    dc.TextOut(x, text, Wx(g.symbol), TA_LEFT | TA_BASELINE, kTurnedAngle);
    dc.FillRect(x - w / 2, text - 3 * acw, x - w / 2 + w, text - 2 * acw, colour);
  }
}

void GraphLayers::DrawBackground(GraphDC& dc, const Frame& f) {
  const Spectrum& s = *f.s;
  // The background shares the x values of the spectrum, so it needs one value per channel.
  // DrawGraph checks this before the call.
  workY_.resize(s.bck.size());
  for (size_t i = 0; i < s.bck.size(); ++i) workY_[i] = CountToAxis(s.bck[i], f.divisor, s.logY, LogFloor::Curve);
  Polyline(dc, plotted_.x, workY_, f.Width(f.set->markedPks.lineThickness), f.set->markedPks.lineColour, true,
           nullptr);
}

void GraphLayers::DrawOverlays(GraphDC& dc, const Frame& f, int row) {
  const Spectrum& s = *f.s;
  for (size_t i = 0; i < s.overlays.size(); ++i) {
    const SimpleSpectrum& o = s.overlays[i];
    // An empty overlay takes no caption row, but the colour goes by index, so the others keep
    // theirs.
    if (o.counts.empty()) continue;
    const velrix::ColourRef colour = f.set->display.overlayColours[i % 16];
    dc.SetFont(f.largeFont);
    dc.SetTextColour(ToWxColour(colour));
    dc.TextOut(f.large.aveCharWidth, f.height - row * f.large.height, Wx(o.name), TA_LEFT | TA_TOP);
    ++row;
    // Rates use the overlay's own live time, not that of the spectrum.
    const double divisor = s.showCPS && o.liveTime != 0.0 ? o.liveTime : 1.0;
    workX_.resize(o.counts.size());
    workY_.resize(o.counts.size());
    for (size_t k = 0; k < o.counts.size(); ++k) {
      // The middle of the channel: channel 100 at 10 eV and offset 0 lies at 1005 eV. On a channel
      // axis this energy is mapped to the spectrum's channels, so overlays with another gain still
      // line up.
      const double eV = (k + 0.5) * o.gain + o.offset;
      workX_[k] = s.xChannels ? s.GetBinNum(eV) : eV * 0.001;
      workY_[k] = CountToAxis(o.counts[k], divisor, s.logY, LogFloor::Curve);
    }
    Polyline(dc, workX_, workY_, f.set->display.plotLineThickness, colour, true, nullptr);
  }
}

void GraphLayers::FillSpectrum(GraphDC& dc, const Spectrum& s, int plotWidth, int start, int end,
                               bool withBaseline, const wxColour& colour) const {
  if (!graph_ || s.counts.empty()) return;
  const plotix::PlotixHandle h = graph_->GetFastAccess();
  // The ends may come in either order, and both are included once limited to the plot.
  if (start > end) std::swap(start, end);
  end = std::min(end, plotWidth);
  start = std::max(start, 0);
  const double divisor = CountDivisor(s);
  const FillFitStruct& fill = s.fillFit;
  const double c0 = fill.coefficients.size() > 0 ? fill.coefficients[0] : 0.0;
  const double c1 = fill.coefficients.size() > 1 ? fill.coefficients[1] : 0.0;
  const int last = static_cast<int>(s.counts.size()) - 1;
  // Finds the vertical extent of the fill in one pixel column. The clamp keeps the index valid
  // where the plot reaches past the data, and the straight baseline is passed on as an axis value.
  auto column = [&](int px, int& top, int& bottom) {
    const int c = std::clamp(s.GetIndx(plotix::GetXData(h, 0, px)), 0, last);
    top = plotix::GetY(h, 0, CountToAxis(s.counts[static_cast<size_t>(c)], divisor, s.logY, LogFloor::Peak));
    bottom = withBaseline ? plotix::GetY(h, 0, c0 + c1 * s.GetEnergy(static_cast<unsigned>(c))) : 0;
  };
  int px = start;
  while (px <= end) {
    int top = 0, bottom = 0;
    column(px, top, bottom);
    int run = px + 1;
    // Neighbouring columns of equal extent become one rectangle. The right edge is exclusive:
    // columns 10 to 12 give FillRect from 10 to 13.
    while (run <= end) {
      int t = 0, b = 0;
      column(run, t, b);
      if (t != top || b != bottom) break;
      ++run;
    }
    // Columns where the spectrum does not rise above the baseline stay unfilled.
    if (bottom < top) dc.FillRect(px, bottom, run, top, colour);
    px = run;
  }
}

// Coordinates are relative to the plot area, with y upwards. The spectrum is changed if patterns
// are scaled automatically.
void GraphLayers::DrawGraph(GraphDC& dc, const Rect& plotArea, plotix::RenderTypes type, GraphScene& scene,
                            const GraphLayerSettings& settings) {
  Spectrum* s = scene.spectrum;
  if (s && plotted_.x.size() != s->counts.size()) plotted_.Build(*s);
  const velrix::DisplayProps& d = settings.display;
  if (!graph_ || !s || s->counts.empty() || plotted_.Empty()) {
    dc.SetFont(velrix::DisplayFont(d.labelFont, settings.ppiY));
    dc.SetTextColour(ToWxColour(d.labelColour));
    dc.TextOut(plotArea.Width() / 2, plotArea.Height() / 2, "No Data", TA_CENTER | TA_BASELINE);
    return;
  }
  static const EDSGraphProps kDefaults;
  const EDSGraphProps& props = scene.props ? *scene.props : kDefaults;

  Frame f;
  f.s = s;
  f.set = &settings;
  f.type = type;
  f.h = graph_->GetFastAccess();
  // Line widths follow the resolution of the attribute DC, while the fonts follow settings.ppiY.
  f.ppiY = std::max(1, dc.AttribDC().GetPPI().y);
  f.width = plotArea.Width();
  f.height = plotArea.Height();
  f.divisor = CountDivisor(*s);
  f.baseline = f.Clamp(plotix::GetY(f.h, 0, s->logY ? -5.0 : 0.0));
  f.smallFont = velrix::DisplayFont(d.smallCaptionFont, settings.ppiY);
  f.largeFont = velrix::DisplayFont(d.largeCaptionFont, settings.ppiY);
  f.small = platform::ui::GetTextMetrics(dc.AttribDC(), f.smallFont);
  f.large = platform::ui::GetTextMetrics(dc.AttribDC(), f.largeFont);

  // The layers change font, text colour, pen and brush; the saved state is put back at the end.
  const GraphDC::State saved = dc.Save();
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  DrawSpectrum(dc, f, props);
  int row = 0;
  if (!s->patterns.empty()) row = DrawPatterns(dc, f, *s);
  if (!s->markedPks.pks.empty()) {
    DrawMarkedPeaks(dc, f, scene);
    DrawFittedProfiles(dc, f);
  }
  if (!props.grid.empty()) DrawLineGrid(dc, f, props);
  if (s->bck.size() == s->counts.size()) DrawBackground(dc, f);
  if (scene.overlapKeV) {
    const int x = f.XOf(*scene.overlapKeV);
    const int w = f.Width(settings.overlap.markerLineThickness);
    dc.FillRect(x - w / 2, 0, x - w / 2 + w, f.height, ToWxColour(settings.overlap.markerLineColour));
  }
  DrawOverlays(dc, f, row);
  const FillFitStruct& fill = s->fillFit;
  const int n = static_cast<int>(s->counts.size());
  // Equal channels mean there is nothing to fill, and both must exist in the current spectrum.
  if (fill.firstChannel != fill.lastChannel && fill.firstChannel >= 0 && fill.lastChannel >= 0 &&
      fill.firstChannel < n && fill.lastChannel < n) {
    const int x1 = plotix::GetX(f.h, 0, s->GetSpecX(static_cast<unsigned>(fill.firstChannel)));
    const int x2 = plotix::GetX(f.h, 0, s->GetSpecX(static_cast<unsigned>(fill.lastChannel)));
    // The inverted fill of the screen (background XOR red) shows pure red on
    // the background; drawn solid, that is the colour.
    const velrix::ColourRef brush = d.graphBackground ^ 0x0000FFu;
    // XOR twice with the background cancels it: white 0xFFFFFF gives the brush 0xFFFF00, and the
    // result is 0x0000FF.
    FillSpectrum(dc, *s, f.width, x1, x2, true, ToWxColour(d.graphBackground ^ brush));
  }
  dc.Restore(saved);
}

void GraphLayers::DrawGraphExtras(GraphDC& dc, const Rect& area, plotix::RenderTypes, const GraphScene& scene,
                                  const GraphLayerSettings& settings) {
  if (scene.title.empty()) return;
  const velrix::DisplayProps& d = settings.display;
  const GraphDC::State saved = dc.Save();
  dc.SetFont(velrix::DisplayFont(d.labelFont, settings.ppiY));
  dc.SetTextColour(ToWxColour(d.labelColour));
  RenderMyRich(dc.DC(), dc.ToDC((area.left + area.right) / 2, -area.top), scene.title, 8,
               wxALIGN_CENTRE_HORIZONTAL, MyRichVAlign::Top);
  dc.Restore(saved);
}

bool GraphLayers::HandlePaintNotify(platform::ui::ControlNotifyEvent& event, GraphScene& scene,
                                    const std::function<const GraphLayerSettings&(plotix::RenderTypes)>& settings) {
  const unsigned code = event.Code();
  // Returning false leaves other notifications to the caller. The test relies on the paint codes
  // forming one contiguous range.
  if (code < plotix::PLOTIX_N_XTITLE || code > plotix::PLOTIX_N_BEGINPAINT) return false;
  // Reply 0 says that no title was drawn here.
  if (code == plotix::PLOTIX_N_XTITLE || code == plotix::PLOTIX_N_YTITLE) {
    event.SetReply(0);
    return true;
  }
  plotix::PLOTIX_PAINT* paint = event.Record<plotix::PLOTIX_PAINT>();
  if (!paint || !paint->hdc) {
    event.SetReply(0);
    return true;
  }
  // No exception may pass into the control's notification; a failed drawing is answered with 0
  // instead of 1.
  try {
    const GraphLayerSettings& set = settings(paint->renderType);
    if (code == plotix::PLOTIX_N_DRAWGRAPH)
      DrawGraph(*paint->hdc, paint->graphRect, paint->renderType, scene, set);
    else
      DrawGraphExtras(*paint->hdc, paint->areaRect, paint->renderType, scene, set);
    event.SetReply(1);
  } catch (...) {
    event.SetReply(0);
  }
  return true;
}

}  // namespace velrixeds::ui
