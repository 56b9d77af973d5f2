// The framework's own graph engine, value side: axis ranges with their
// graduation step, axes with a stack of zoomed ranges, the set of axes with
// their shared zoom level, the mapping between axis values and pixels of one
// graph, and the layout, zoom and scroll state of a list of stacked graphs.
// Drawing and the window live in ui/graphwindow.h.
//
// Axis values are in axis units: the value itself on a linear axis, its
// decimal logarithm on a logarithmic one. Pixel positions are limited to
// -32000 ... 32000.
#pragma once

#include <string>
#include <vector>

struct GERect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

struct AxisRangeStruct {
  double max = 1.0;
  double min = 0.0;
  // Linear axis: in axis units. Logarithmic axis: a power of ten in linear
  // units, the spacing of graduations within the current decade.
  double step = 0.1;

  double GetDiff() const { return max - min; }
  bool InRange(double x) const { return min <= x && x <= max; }
  bool IsAbove(double x) const { return x > max; }
  bool IsBelow(double x) const { return !(x >= min); }
  // The segment from a to b spans the whole range.
  bool CrossedRange(double a, double b) const;
  // Ends in linear units (logarithmic axes store their logarithms).
  void SetRange(bool log, double min, double max);
  // Ends already in axis units.
  void SetRangeZoom(bool log, double min, double max);
  // A single-valued range is given the step of a unit range.
  void ComputeStep(bool log);
};

class AxisDisplayStruct {
public:
  AxisDisplayStruct();
  AxisRangeStruct& GetRange(int level) { return levels_.at(static_cast<size_t>(level)); }
  const AxisRangeStruct& GetRange(int level) const { return levels_.at(static_cast<size_t>(level)); }
  int GetNumZooms() const { return static_cast<int>(levels_.size()); }
  void SetNumZooms(int n);
  void SetDataRange(double min, double max);
  void SetRange(int level, double min, double max) { GetRange(level).SetRange(log_, min, max); }
  void SetRangeZoom(int level, double min, double max) { GetRange(level).SetRangeZoom(log_, min, max); }
  bool IsLog() const { return log_; }
  double DataMin() const { return dataMin_; }
  double DataMax() const { return dataMax_; }
  std::string label;

  void SetLog(bool log);

private:
  std::vector<AxisRangeStruct> levels_;
  bool log_ = false;
  double dataMax_ = 1.0;
  double dataMin_ = 0.0;
};

class GraphDisplayStruct {
public:
  GraphDisplayStruct(int numAxes, int numZooms);
  int GetNumAxes() const { return static_cast<int>(axes_.size()); }
  int GetNumZooms() const { return axes_.empty() ? 0 : axes_[0].GetNumZooms(); }
  int Zoom() const { return zoom_; }
  bool IsZoomed() const { return zoom_ != 0; }
  bool GoUp();
  void ZoomBase() { zoom_ = 0; }
  AxisDisplayStruct& GetAxis(int i) { return axes_.at(static_cast<size_t>(i)); }
  const AxisDisplayStruct& GetAxis(int i) const { return axes_.at(static_cast<size_t>(i)); }
  const AxisRangeStruct& GetAxisRange(int axis) const { return GetAxis(axis).GetRange(zoom_); }
  void SetLog(int axis, bool log);
  void SetDataRanges(const double* mins, const double* maxs);
  void SetAxisRange(int axis, double min, double max);
  // Zoom into a sub-rectangle given as fractions of the current view (x from
  // the left, y from the top); false when the stack is full or it is empty.
  bool NewFrame(int xAxis, double x0, double x1, int yAxis, double y0, double y1);
  void SetZoom(const GraphDisplayStruct& other);

private:
  std::vector<AxisDisplayStruct> axes_;
  int zoom_ = 0;
};

// v limited to -32000 ... 32000, rounded halves away from zero (NaN gives 0).
int GraphRange(double v);

struct GraphStruct {
  GERect rect{0, 0, 1, 1};
  int xAxis = 0;
  int yAxis = 1;
  bool showX = true;
  bool showY = true;
  double xScale = 1.0;  // pixels per axis unit at the current zoom
  double yScale = 1.0;

  int GetX(double v, const GraphDisplayStruct& d) const { return GraphRange((v - d.GetAxisRange(xAxis).min) * xScale); }
  int GetY(double v, const GraphDisplayStruct& d) const { return GraphRange((v - d.GetAxisRange(yAxis).min) * yScale); }
  double GetXData(int px, const GraphDisplayStruct& d) const { return px / xScale + d.GetAxisRange(xAxis).min; }
  double GetYData(int px, const GraphDisplayStruct& d) const { return px / yScale + d.GetAxisRange(yAxis).min; }
};

// Points to pixels: v x dpi x 10 / 720, truncating.
int PixelsFromPoints(int points, int dpi);
double clamp(double lo, double hi, double v);

// One graduation of an axis: its value (axis units for the position) and
// label text; empty text for a tick without a label.
struct Graduation {
  double value = 0;     // linear units
  double position = 0;  // axis units (log10 of value on a logarithmic axis)
  std::string label;
  bool major = true;
};
struct GraduationSet {
  std::vector<Graduation> marks;
  int group = 0;  // labels are value / 10^(3 group); the title carries " (10^3g)"
};
// The graduations of a range: the labels of the linear rule ("%0.*lf" of the
// value divided by 10^(3g)) or of the logarithmic rule. The number of marks
// is bounded, so a degenerate range cannot loop.
GraduationSet LinearGraduations(const AxisRangeStruct& range);
GraduationSet LogGraduations(const AxisRangeStruct& range);
// The title of an axis with the group suffix.
std::string AxisTitle(const std::string& label, int group);

// The graduations of one axis placed on a graph: pixel positions along the
// axis from its start (0 ... length), the labels that are drawn, and the
// minor ticks.
struct PlacedGraduation {
  int pos = 0;
  std::string label;  // empty: a tick without a label
};
struct AxisLayout {
  std::vector<PlacedGraduation> ticks;
  std::vector<int> minorTicks;
  int group = 0;  // as in GraduationSet
};
// Places the graduations of range on an axis `length` pixels long with
// `scale` pixels per axis unit. Only positions 0 ... length are kept. A
// label is kept when it clears the previous kept one: by (characters + 1) x
// textHeight along a horizontal axis, by textHeight along a vertical one;
// its tick stays either way. A linear axis gets nine minor ticks per step
// below every major tick (and above the last) when one step spans more than
// minorSpacing pixels. A single-valued range is placed as a unit range, the
// range its scale is computed for.
AxisLayout LayoutAxis(const AxisRangeStruct& range, bool log, double scale, int length, int textHeight,
                      bool horizontal, int minorSpacing);

// Scroll bar states of the view of graph 0 within its data range.
struct ScrollState {
  int page = 0;
  int pos = 0;
};

enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, Thumb, Top, Bottom };

class GraphListStruct {
public:
  GraphListStruct(int numGraphs, int numZooms);
  virtual ~GraphListStruct() = default;

  int GetNumGraphs() const { return static_cast<int>(graphs_.size()); }
  GraphStruct& GetGraph(int i) { return graphs_.at(static_cast<size_t>(i)); }
  const GraphStruct& GetGraph(int i) const { return graphs_.at(static_cast<size_t>(i)); }
  GraphDisplayStruct& Display() { return display_; }
  const GraphDisplayStruct& Display() const { return display_; }
  const AxisRangeStruct& GetXAxis(int graph) const { return display_.GetAxisRange(GetGraph(graph).xAxis); }
  const AxisRangeStruct& GetYAxis(int graph) const { return display_.GetAxisRange(GetGraph(graph).yAxis); }
  void SetLabel(int axis, const std::string& text) { display_.GetAxis(axis).label = text; }
  const GERect& GetGraphR() const { return rect_; }
  int WinWidth() const { return winWidth_; }
  int WinHeight() const { return winHeight_; }
  bool PointInGraph(int x, int y) const { return rect_.Contains(x, y); }
  int GetGraphNum(int x, int y) const;
  void SetMaxScroll(int x, int y) { maxScrollX_ = x; maxScrollY_ = y; }
  int MaxScrollX() const { return maxScrollX_; }
  int MaxScrollY() const { return maxScrollY_; }

  bool SetNumGraphs(int n);
  void SetGraphAxes(int graph, int xAxis, int yAxis, bool showX);
  void SetBoundaries(int left, int top, int right, int bottom);
  virtual void SetGraphSize(int width, int height);
  virtual void SetGraphRatios();

  void SetAxisRange(int axis, double min, double max);
  void SetLog(int axis, bool log);
  void SetDataRanges(const double* mins, const double* maxs);
  bool ZoomIn(int graph, double x0, double x1, double y0, double y1);
  bool ZoomOut();
  void SetZoom(const GraphDisplayStruct& other);

  // Zoom to a drag rectangle in window pixels inside a graph's frame.
  bool ZoomToRect(int graph, const GERect& drag);

  ScrollState HorizontalScroll() const;
  ScrollState VerticalScroll() const;
  // The new position of a bar after a scroll request.
  int ScrollTarget(ScrollCode code, int thumb, const ScrollState& bar, int maxScroll) const;
  // Moves the view of graph 0 to the scroll positions, keeping its size.
  void SetScrollPos(int h, int v);

protected:
  void SetAxisRatio(int axis);
  void AssignAxes();

  std::vector<GraphStruct> graphs_;
  GraphDisplayStruct display_;
  int winWidth_ = 100, winHeight_ = 100;
  GERect rect_{20, 10, 90, 90};
  int marginLeft_ = 0, marginTop_ = 0, marginRight_ = 0, marginBottom_ = 0;
  int maxScrollX_ = 499, maxScrollY_ = 499;
};
