// The model behind the graph control: stacked graphs over shared axes, the
// zoom stack, the graduation rule, label formats, layout, pixel transforms
// and scroll-bar state. No window code: the control window in ui/ drives it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plotix {

// Bounds of an axis at one zoom level (decimal logarithms on a logarithmic
// axis) with the graduation step chosen for them.
struct ZoomLevel {
    double upper = 1.0;
    double lower = 0.0;
    double step = 0.1;
    int stepExp = 0;
    friend bool operator==(const ZoomLevel&, const ZoomLevel&) = default;
};

struct Graduation {
    double step = 0.1;
    int stepExp = 0;
};

// Rounds half away from zero and limits to the int range (NaN gives 0).
int RoundToInt(double v);

// Step and step exponent for the bounds (logarithms when isLog). A zero
// range is graduated as a unit range; an infinite one gets its range as step
// and exponent 0 (the caller draws no graduations when the step is not finite).
Graduation ComputeGraduation(double upper, double lower, bool isLog);

// Display exponent n: graduation numbers show value / 10^(3n).
int DisplayExponent(int stepExp, double upper, double lower);
// Decimals of a linear axis's numbers (0..6).
int LinearPrecision(int n, int stepExp);
// Decimals of a logarithmic axis's numbers for the current step exponent s.
int LogPrecision(int n, int s);
// "%0.*lf" of value / 10^(3n), in the C locale.
std::string FormatGradNumber(double value, int n, int precision);
// The axis title: the name, with " (×10^3n)" when n is not 0 (UTF-8).
std::string AxisTitle(const std::string& name, int n);

// A bound of a logarithmic axis as stored: its decimal logarithm, or 1e-10
// (lower) / 1.1e-10 (upper) for a bound that is not above 0.
double StoreLogBound(double value, bool upper);

// (v - lower) * scale limited to -32000..32000 and rounded half away from zero.
int ToPixel(double v, double lower, double scale);

// One graduation tick along an axis, in pixels from the graph's left
// (x) or bottom (y) edge; major ticks carry their number when it is shown.
struct Tick {
    int pixel = 0;
    bool major = true;
    std::string label;  // empty: no number at this tick
    friend bool operator==(const Tick&, const Tick&) = default;
};

// What decides whether a number fits beside the previous one: x numbers
// need their width plus one character, y numbers one character height
// (and, below the first graph, must stay one height under the graph's top).
struct LabelSpacing {
    bool xAxis = true;
    int aveCharWidth = 0;
    int charHeight = 0;
    bool firstGraph = true;
    int graphHeight = 0;
};

// Ticks of a linear axis at its zoom level over 0..extent pixels; minor
// ticks (tenths) when major ones lie more than `minorSpacing` pixels apart;
// numbers shown as value / 10^(3n). Empty when the level has no valid step.
std::vector<Tick> LinearTicks(const ZoomLevel& z, double scale, int extent, int minorSpacing, int n,
                              const LabelSpacing& spacing);
// Ticks of a logarithmic axis (bounds are logarithms, ticks at values):
// numbers at the decades, or at every tick within one decade.
std::vector<Tick> LogTicks(const ZoomLevel& z, double scale, int extent, int n, const LabelSpacing& spacing);

struct Axis {
    std::vector<ZoomLevel> levels{ZoomLevel{}};  // levels.size() is the zoom depth
    std::string name;
    bool isLog = false;
    double upper = 1.0;  // full range, in values
    double lower = 0.0;

    int Depth() const { return int(levels.size()); }
    void SetDepth(int depth);
    // Level 0 from the full range.
    void RecomputeLevel0();
    // The stored form of a value bound (logarithm on a logarithmic axis).
    double Stored(double value, bool isUpper) const { return isLog ? StoreLogBound(value, isUpper) : value; }
    void SetLevel(int index, double upper, double lower);
};

// A margin rectangle, or any rectangle by its edges.
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    friend bool operator==(const Box&, const Box&) = default;
};

struct GraphRecord {
    Box rect;               // client coordinates
    int xAxis = 0;
    int yAxis = 1;
    bool showXGrads = false;
    bool showYGrads = true;
    double xScale = 0.0;    // pixels per x unit
    double yScale = 0.0;    // pixels per y unit
    double heightShare = 100.0;  // percent of the plot height
};

struct ScrollState {
    int page = 0;
    int pos = 0;
    friend bool operator==(const ScrollState&, const ScrollState&) = default;
};

// Positions of the scroll bars: 0 .. kScrollMax (the resolution 499 plus 2).
constexpr int kScrollResolution = 499;
constexpr int kScrollMax = kScrollResolution + 2;

class GraphModel {
public:
    GraphModel();

    // --- graphs and axes
    // False when nothing changed because the count is the same.
    bool SetNumGraphs(unsigned graphs, unsigned depth);
    unsigned NumGraphs() const { return unsigned(graphs_.size()); }
    int NumAxes() const { return int(axes_.size()); }
    int ZoomDepth() const { return axes_.empty() ? 0 : axes_[0].Depth(); }
    int ZoomIndex() const { return zoomIndex_; }
    bool ValidGraph(long g) const { return g >= 0 && g < long(graphs_.size()); }
    bool ValidAxis(long a) const { return a >= 0 && a < long(axes_.size()); }
    const GraphRecord& Graph(int g) const { return graphs_[g]; }
    const Axis& AxisAt(int a) const { return axes_[a]; }
    Axis& AxisAt(int a) { return axes_[a]; }
    // The axis's level at the current zoom index.
    const ZoomLevel& Current(int axis) const;

    // --- layout (pixels); `charHeight` and `aveCharWidth` of the label font
    void SetClientSize(int width, int height) { clientW_ = width; clientH_ = height; }
    int ClientWidth() const { return clientW_; }
    int ClientHeight() const { return clientH_; }
    void SetMargins(const Box& margins, bool inPixels) { margins_ = margins; marginsInPixels_ = inPixels; }
    const Box& Margins() const { return margins_; }
    bool MarginsInPixels() const { return marginsInPixels_; }
    const Box& MarginPixels() const { return marginPx_; }
    const Box& PlotArea() const { return plot_; }
    void SetGap(int axisWidth) { gap_ = axisWidth; }
    // Margins in pixels, plot area, graph rectangles and scales.
    void Layout(int charHeight, int aveCharWidth);
    // Plot area, graph rectangles and scales with the kept margins.
    void LayoutGraphs();
    void RecomputeScales();
    int GraphAt(int x, int y) const;

    // --- pixel transforms (values in the axis's units)
    int GetX(int graph, double x) const;
    int GetY(int graph, double y) const;
    double GetXData(int graph, int px) const;
    double GetYData(int graph, int py) const;

    // --- ranges and zoom
    void SetFullRange(int axis, double min, double max, bool stretchZoom);
    void SetLog(int axis, bool isLog);
    void ResetZoom() { zoomIndex_ = 0; }
    // Rubber band (fractions of the graph's width - 1 and height - 1); true when pushed.
    bool Push(int graph, double fx1, double fx2, double fy1, double fy2);
    bool Pop();
    // A zoomed view of one axis, bounds in values; true when applied.
    bool SetDisplayRange(int axis, double min, double max);

    // --- scroll bars (graph 0's x axis horizontally, its y axis vertically)
    ScrollState HorzScroll() const;
    ScrollState VertScroll() const;
    // New position of a bar after a request (see platform::ui::ScrollRequest).
    static int ScrollTo(int request, int pos, int page, int thumb);
    // Moves the view so that the bars stand at (ph, pv); true when it moved.
    bool MoveView(int ph, int pv);

private:
    void ScrollBounds(int axis, double& lo, double& hi) const;

    std::vector<GraphRecord> graphs_;
    std::vector<Axis> axes_;
    int zoomIndex_ = 0;
    int clientW_ = 0;
    int clientH_ = 0;
    Box margins_{90, 5, 10, 20};
    bool marginsInPixels_ = false;
    Box marginPx_;
    Box plot_;
    int gap_ = 1;
    int charHeight_ = 0;
    int aveCharWidth_ = 0;
};

}  // namespace plotix
