/*
 * Computes ranges, zoom levels, graduations and pixel scales for a stack of graphs, without
 * drawing. An axis holds one range per zoom level, level 0 being set from the data, and a single
 * zoom index in GraphDisplayStruct applies to every axis, so zooming two axes copies the others
 * along. On a log axis min and max are log10 values, while step is a plain value. GraphListStruct
 * ties graphs to axes, divides the window among them and derives scales from rectangle size and
 * axis range. LayoutAxis turns a range and a scale into tick positions and labels.
 */
#include "kolmmfc/graphengine.h"

#include <algorithm>
#include <cmath>

#include "platform/numbers.h"

namespace {

constexpr int kMaxMarks = 10000;  // bound on graduations of one axis
// Multiples of a step are inexact in binary (30 x 0.1 > 3): a graduation
// within this fraction of a step past an end still counts as inside.
constexpr double kStepSlack = 1e-9;

double Nearest(double v) { return std::round(v); }  // halves away from zero

bool Usable(double v) { return std::isfinite(v); }

}  // namespace

// --- AxisRangeStruct -----------------------------------------------------

bool AxisRangeStruct::CrossedRange(double a, double b) const {
  double lo = std::min(a, b), hi = std::max(a, b);
  return (min - lo) * (hi - max) > 0 && !InRange(a);
}

void AxisRangeStruct::SetRange(bool log, double lo, double hi) {
  if (log) {
    // Zero and below have no logarithm; the two replacement values differ so that max stays above
    // min when both ends are replaced.
    max = hi <= 0 ? std::log10(1.1e-10) : std::log10(hi);
    min = lo <= 0 ? std::log10(1e-10) : std::log10(lo);
  } else {
    max = hi;
    min = lo;
  }
  ComputeStep(log);
}

// Takes lo and hi in axis units, on a log axis already log10, because NewFrame interpolates
// between the stored min and max.
void AxisRangeStruct::SetRangeZoom(bool log, double lo, double hi) {
  max = hi;
  min = lo;
  ComputeStep(log);
}

void AxisRangeStruct::ComputeStep(bool log) {
  if (!log) {
    double r = std::fabs(max - min);
    if (!(r > 0) || !Usable(r)) r = 1.0;  // a single value reads as a unit range
    // Rounds the power of ten of a tenth of the range: r = 5 gives log10(0.5) = -0.3, rounded to
    // 0, so step 1; r = 2 gives -0.7, rounded to -1, so step 0.1. A range thus holds about 3 to 32
    // steps.
    double c = std::pow(10.0, Nearest(std::log10(r * 0.1)));
    step = c <= r ? c : c * 0.1;
    return;
  }
  double a = std::pow(10.0, min), b = std::pow(10.0, max);
  if (!(b > a) || !Usable(b - a) || !(a > 0)) {
    step = (a > 0 && Usable(a)) ? std::pow(10.0, std::floor(std::log10(a))) : 1.0;
    return;
  }
  int k = static_cast<int>(std::floor(std::log10(b - a)));
  // Lowers the power until it does not exceed the start of the range: 1 to 1000 begins with k = 2
  // and ends with 0.
  for (int guard = 0; std::pow(10.0, k) > a && guard < 400; ++guard) --k;
  double c = std::pow(10.0, k);
  double e = std::max(std::floor(a / c) * c, c);
  // Asks for two multiples of c in the range, else the step drops to a tenth. For 1.5 to 2.6, c =
  // 1 and e = 1 lies below a, so 1 + 2 = 3 would have to fit; it does not, and step becomes 0.1.
  bool twoMultiples = e < a ? e + 2 * c <= b : e + c <= b;
  step = twoMultiples ? c : std::pow(10.0, k - 1);
}

// --- AxisDisplayStruct ---------------------------------------------------

AxisDisplayStruct::AxisDisplayStruct() { SetNumZooms(5); }

void AxisDisplayStruct::SetNumZooms(int n) {
  // Replaces every level, so earlier zoom ranges are lost; at least one level must exist for the
  // data range.
  levels_.assign(static_cast<size_t>(std::max(n, 1)), AxisRangeStruct{});
  SetDataRange(dataMin_, dataMax_);
}

void AxisDisplayStruct::SetDataRange(double lo, double hi) {
  dataMin_ = lo;
  dataMax_ = hi;
  levels_[0].SetRange(log_, lo, hi);
}

void AxisDisplayStruct::SetLog(bool log) {
  log_ = log;
  levels_[0].SetRange(log_, dataMin_, dataMax_);
}

// --- GraphDisplayStruct --------------------------------------------------

GraphDisplayStruct::GraphDisplayStruct(int numAxes, int numZooms) : axes_(static_cast<size_t>(std::max(numAxes, 0))) {
  for (auto& axis : axes_) axis.SetNumZooms(numZooms);
}

bool GraphDisplayStruct::GoUp() {
  if (zoom_ <= 0) return false;
  --zoom_;
  return true;
}

void GraphDisplayStruct::SetLog(int axis, bool log) {
  // Deeper levels still hold ranges in the old units, and the axis rebuilds only level 0, so the
  // display returns there.
  zoom_ = 0;
  GetAxis(axis).SetLog(log);
}

void GraphDisplayStruct::SetDataRanges(const double* mins, const double* maxs) {
  for (size_t i = 0; i < axes_.size(); ++i) axes_[i].SetDataRange(mins[i], maxs[i]);
}

void GraphDisplayStruct::SetAxisRange(int axis, double lo, double hi) {
  if (lo == hi) return;
  // A range set at level 0 goes to level 1, which keeps the data range for zooming out; with a
  // single level nothing changes. The other axes are copied because the zoom index counts for them
  // too.
  if (zoom_ == 0) {
    if (GetNumZooms() < 2) return;
    for (int i = 0; i < GetNumAxes(); ++i)
      if (i != axis) axes_[static_cast<size_t>(i)].GetRange(1) = axes_[static_cast<size_t>(i)].GetRange(0);
    zoom_ = 1;
  }
  GetAxis(axis).SetRange(zoom_, lo, hi);
}

// Fractions run from the left for x but from the top for y. With y from 0 to 10, y0 = 0.6 and y1 =
// 0.2 give 4 to 8, so y0 is the lower edge. At the deepest level, or when a new range would be
// empty, it returns false and changes nothing.
bool GraphDisplayStruct::NewFrame(int xAxis, double x0, double x1, int yAxis, double y0, double y1) {
  if (zoom_ >= GetNumZooms() - 1) return false;
  const AxisRangeStruct& xr = GetAxisRange(xAxis);
  double g = xr.min + (xr.max - xr.min) * x0, h = xr.min + (xr.max - xr.min) * x1;
  if (g == h) return false;
  const AxisRangeStruct& yr = GetAxisRange(yAxis);
  double m = yr.max - (yr.max - yr.min) * y0, o = yr.max - (yr.max - yr.min) * y1;
  if (m == o) return false;
  for (int i = 0; i < GetNumAxes(); ++i)
    if (i != xAxis && i != yAxis) {
      auto& axis = axes_[static_cast<size_t>(i)];
      axis.GetRange(zoom_ + 1) = axis.GetRange(zoom_);
    }
  ++zoom_;
  GetAxis(xAxis).SetRangeZoom(zoom_, g, h);
  GetAxis(yAxis).SetRangeZoom(zoom_, m, o);
  return true;
}

void GraphDisplayStruct::SetZoom(const GraphDisplayStruct& other) {
  if (other.GetNumAxes() != GetNumAxes() || GetNumZooms() < 2) return;
  // Keeps the copied ranges from overwriting level 0.
  if (zoom_ == 0) zoom_ = 1;
  for (int i = 0; i < GetNumAxes(); ++i) GetAxis(i).GetRange(zoom_) = other.GetAxisRange(i);
}

// --- Free helpers --------------------------------------------------------

int GraphRange(double v) {
  if (std::isnan(v)) return 0;
  // Clamped first, because converting a double outside the range of int is undefined.
  return static_cast<int>(Nearest(std::clamp(v, -32000.0, 32000.0)));
}

// 12 points at 96 dpi give 12 * 96 * 10 / 720 = 16; a remainder is dropped.
int PixelsFromPoints(int points, int dpi) { return points * dpi * 10 / 720; }

// Takes the bounds first and the value last, unlike std::clamp.
double clamp(double lo, double hi, double v) { return std::min(std::max(lo, v), hi); }

// --- Graduations ---------------------------------------------------------

GraduationSet LinearGraduations(const AxisRangeStruct& range) {
  GraduationSet set;
  double step = range.step;
  if (!(step > 0) || !Usable(step) || !Usable(range.min) || !Usable(range.max)) return set;
  int k = static_cast<int>(std::floor(std::log10(step)));
  set.group = k / 3;
  // Labels are divided by 1000 to the power of group, and decimals is what one step then needs.
  // Step 0.0001 has k = -4, group -1 and 1 decimal, so 0.0003 reads "0.3" and AxisTitle adds
  // 10^-3.
  int decimals = k >= 1 ? 0 : k >= -2 ? -k : -(k % 3);
  double divisor = std::pow(10.0, 3 * set.group);
  double first = std::floor(range.min / step);
  for (int i = 0; i < kMaxMarks; ++i) {
    // Multiplied afresh each time, so rounding errors do not pile up as with repeated adding.
    double e = (first + i) * step;
    if (e > range.max + step * kStepSlack) break;
    set.marks.push_back({e, e, platform::FormatFixed(e / divisor, decimals), true});
  }
  return set;
}

GraduationSet LogGraduations(const AxisRangeStruct& range) {
  GraduationSet set;
  double step = range.step;
  if (!(step > 0) || !Usable(step) || !Usable(range.min) || !Usable(range.max)) return set;
  double a = std::pow(10.0, range.min), b = std::pow(10.0, range.max);
  int n = static_cast<int>(Nearest(std::log10(step)));
  set.group = range.min * range.max > 0 ? n / 3 : 0;
  int p = n + 1;
  double e = std::max(std::floor(a / step) * step, step);
  // Gives the first multiple of 10^power above a, where the step grows tenfold. From 1 to 1000 the
  // marks are 1, 2 to 9, then 10, 20 to 90, and so on, with labels at 1, 10, 100 and 1000.
  auto boundary = [&](int power) { return (std::floor(a / std::pow(10.0, power)) + 1) * std::pow(10.0, power); };
  double w = boundary(p);
  // Within one decade the step stays fixed and every mark gets a label.
  bool single = std::fabs(range.max - range.min) <= 1;
  double decadeFirst = step;
  for (int i = 0; i < kMaxMarks && e <= b + step * kStepSlack; ++i) {
    int decimals = p >= 2 ? 0 : set.group != 0 ? std::max(0, 3 * set.group - p + 1) : 1 - p;
    Graduation mark{e, std::log10(e), {}, true};
    if (single || e == decadeFirst)
      mark.label = platform::FormatFixed(e / std::pow(10.0, 3 * set.group), decimals);
    set.marks.push_back(mark);
    e += step;
    if (!single && e >= w - step * kStepSlack) {
      e = w;
      step = std::pow(10.0, p);
      decadeFirst = e;
      ++p;
      w = boundary(p);
    }
  }
  return set;
}

std::string AxisTitle(const std::string& label, int group) {
  if (group == 0) return label;
  return label + platform::FormatPrintf(" (10^%d)", 3 * group);
}

AxisLayout LayoutAxis(const AxisRangeStruct& range, bool log, double scale, int length, int textHeight,
                      bool horizontal, int minorSpacing) {
  AxisLayout out;
  AxisRangeStruct r = range;
  if (r.max == r.min) r.max = r.min + 1;
  GraduationSet set = log ? LogGraduations(r) : LinearGraduations(r);
  out.group = set.group;
  if (set.marks.empty() || !Usable(scale)) return out;
  auto at = [&](double axisValue) { return GraphRange((axisValue - r.min) * scale); };
  auto inside = [&](int pos) { return pos >= 0 && pos <= length; };

  const double step = r.step;
  const bool minor = !log && at(set.marks.front().position + step) - at(set.marks.front().position) > minorSpacing;
  auto subTicks = [&](double value) {
    for (int i = 1; i <= 9; ++i) {
      int pos = at(value - i * step * 0.1);
      if (inside(pos)) out.minorTicks.push_back(pos);
    }
  };

  int last = -25000;  // position of the last drawn label
  for (const Graduation& mark : set.marks) {
    int pos = at(mark.position);
    if (!inside(pos)) continue;
    PlacedGraduation placed{pos, {}};
    if (!mark.label.empty()) {
      // A label is placed only if more than this many pixels separate it from the last one drawn:
      // "10" at text height 8 needs (2 + 1) * 8 = 24 on a horizontal axis. Without room the mark
      // keeps its bare tick.
      int room = horizontal ? static_cast<int>(mark.label.size() + 1) * textHeight : textHeight;
      if (room < pos - last) {
        placed.label = mark.label;
        last = pos;
      }
    }
    out.ticks.push_back(std::move(placed));
    if (minor) subTicks(mark.position);
  }
  // subTicks works downward from a value, so the stretch after the last mark is filled from the
  // mark that would follow it.
  if (minor) subTicks(set.marks.back().position + step);
  return out;
}

// --- GraphListStruct -----------------------------------------------------

GraphListStruct::GraphListStruct(int numGraphs, int numZooms)
    : graphs_(static_cast<size_t>(std::max(numGraphs, 0))), display_(std::max(numGraphs, 0) + 1, numZooms) {
  AssignAxes();
}

void GraphListStruct::AssignAxes() {
  for (size_t j = 0; j < graphs_.size(); ++j) {
    // Axis 0 is the shared x axis and graph j takes y axis j + 1, which is why the constructor
    // asks for one axis more than graphs.
    graphs_[j].xAxis = 0;
    graphs_[j].yAxis = static_cast<int>(j) + 1;
    graphs_[j].showX = j + 1 == graphs_.size();
  }
}

int GraphListStruct::GetGraphNum(int x, int y) const {
  for (size_t i = 0; i < graphs_.size(); ++i)
    if (graphs_[i].rect.Contains(x, y)) return static_cast<int>(i);
  return -1;
}

bool GraphListStruct::SetNumGraphs(int n) {
  // The number of axes stays as constructed and graph n - 1 uses axis n, so n must be below it.
  // Success also resets axes chosen through SetGraphAxes.
  if (n < 0 || n >= display_.GetNumAxes()) return false;
  graphs_.resize(static_cast<size_t>(n));
  AssignAxes();
  SetGraphSize(winWidth_, winHeight_);
  return true;
}

void GraphListStruct::SetGraphAxes(int graph, int xAxis, int yAxis, bool showX) {
  GraphStruct& g = GetGraph(graph);
  g.xAxis = xAxis;
  g.yAxis = yAxis;
  g.showX = showX;
  SetGraphRatios();
}

void GraphListStruct::SetBoundaries(int left, int top, int right, int bottom) {
  marginLeft_ = left;
  marginTop_ = top;
  marginRight_ = right;
  marginBottom_ = bottom;
  rect_ = {marginLeft_, marginTop_, winWidth_ - marginRight_, winHeight_ - marginBottom_};
  for (auto& g : graphs_) g.rect.left = rect_.left;
  SetGraphSize(winWidth_, winHeight_);
}

void GraphListStruct::SetGraphSize(int width, int height) {
  // Grows rect_ by the change in window size, which keeps the margins, so winWidth_ and winHeight_
  // must still hold the old size here.
  rect_.right += width - winWidth_;
  rect_.bottom += height - winHeight_;
  int n = GetNumGraphs();
  int h = rect_.bottom - rect_.top;
  for (int i = 0; i < n; ++i) {
    GraphStruct& g = graphs_[static_cast<size_t>(i)];
    g.rect.left = rect_.left;
    // Multiplying before dividing lets neighbours share an edge and the last graph reach the
    // bottom: 100 pixels for 3 graphs give 0-33, 33-66 and 66-100.
    g.rect.top = rect_.top + h * i / n;
    g.rect.bottom = rect_.top + h * (i + 1) / n;
    g.rect.right = rect_.right;
  }
  winWidth_ = width;
  winHeight_ = height;
  SetGraphRatios();
}

namespace {
// An empty range scales as if it were one unit wide, as LayoutAxis also assumes when max equals
// min.
double Scale(int pixels, double diff) { return diff != 0 && Usable(diff) ? pixels / diff : pixels; }
}  // namespace

void GraphListStruct::SetGraphRatios() {
  for (auto& g : graphs_) {
    g.xScale = Scale(g.rect.Width(), display_.GetAxisRange(g.xAxis).GetDiff());
    g.yScale = Scale(g.rect.Height(), display_.GetAxisRange(g.yAxis).GetDiff());
  }
}

void GraphListStruct::SetAxisRatio(int axis) {
  for (auto& g : graphs_) {
    if (g.xAxis == axis)
      g.xScale = Scale(g.rect.Width(), display_.GetAxisRange(axis).GetDiff());
    else if (g.yAxis == axis)
      g.yScale = Scale(g.rect.Height(), display_.GetAxisRange(axis).GetDiff());
  }
}

void GraphListStruct::SetAxisRange(int axis, double lo, double hi) {
  display_.SetAxisRange(axis, lo, hi);
  // The other axes need no new scale, since a move to level 1 copies their ranges unchanged.
  SetAxisRatio(axis);
}

void GraphListStruct::SetLog(int axis, bool log) {
  // Leaving early keeps the current zoom, which display_.SetLog would reset.
  if (display_.GetAxis(axis).IsLog() == log) return;
  display_.SetLog(axis, log);
  SetAxisRatio(axis);
}

void GraphListStruct::SetDataRanges(const double* mins, const double* maxs) {
  display_.SetDataRanges(mins, maxs);
  SetGraphRatios();
}

bool GraphListStruct::ZoomIn(int graph, double x0, double x1, double y0, double y1) {
  const GraphStruct& g = GetGraph(graph);
  if (!display_.NewFrame(g.xAxis, x0, x1, g.yAxis, y0, y1)) return false;
  SetGraphRatios();
  return true;
}

bool GraphListStruct::ZoomOut() {
  if (!display_.GoUp()) return false;
  SetGraphRatios();
  return true;
}

void GraphListStruct::SetZoom(const GraphDisplayStruct& other) {
  display_.SetZoom(other);
  SetGraphRatios();
}

bool GraphListStruct::ZoomToRect(int graph, const GERect& drag) {
  if (graph < 0 || graph >= GetNumGraphs()) return false;
  const GERect& f = GetGraph(graph).rect;
  if (f.right <= 1 || f.bottom <= 1) return false;
  double w = f.Width() - 1, h = f.Height() - 1;
  if (w <= 0 || h <= 0) return false;
  // The bottom of the drag goes in as y0, which NewFrame turns into the new minimum.
  return ZoomIn(graph, (drag.left - f.left) / w, (drag.right - f.left) / w, (drag.bottom - f.top) / h,
                (drag.top - f.top) / h);
}

namespace {
struct Extent {
  double lo, hi;
};
// Includes the view, so one that reaches past the data still has a place on the bar.
Extent ViewExtent(const AxisDisplayStruct& axis, const AxisRangeStruct& view) {
  return {std::min(axis.DataMin(), view.min), std::max(axis.DataMax(), view.max)};
}
}  // namespace

ScrollState GraphListStruct::HorizontalScroll() const {
  ScrollState s;
  if (graphs_.empty()) return s;
  const auto& axis = display_.GetAxis(graphs_[0].xAxis);
  const auto& view = display_.GetAxisRange(graphs_[0].xAxis);
  Extent e = ViewExtent(axis, view);
  if (!(e.hi > e.lo)) return s;
  s.page = static_cast<int>(Nearest((view.max - view.min) * maxScrollX_ / (e.hi - e.lo)));
  // With an extent of 0 to 100, a view of 20 to 40 and maxScrollX_ at 100, page is 20 and pos is
  // 20 + 1 = 21.
  s.pos = static_cast<int>(Nearest((view.min - e.lo) * maxScrollX_ / (e.hi - e.lo))) + 1;
  return s;
}

ScrollState GraphListStruct::VerticalScroll() const {
  ScrollState s;
  if (graphs_.empty()) return s;
  const auto& axis = display_.GetAxis(graphs_[0].yAxis);
  const auto& view = display_.GetAxisRange(graphs_[0].yAxis);
  Extent e = ViewExtent(axis, view);
  if (!(e.hi > e.lo)) return s;
  s.page = static_cast<int>(Nearest((view.max - view.min) * maxScrollY_ / (e.hi - e.lo)));
  // Measured from the top of the extent: the same view and a limit of 100 give 60 + 1 = 61.
  s.pos = static_cast<int>(Nearest((e.hi - view.max) * maxScrollY_ / (e.hi - e.lo))) + 1;
  return s;
}

int GraphListStruct::ScrollTarget(ScrollCode code, int thumb, const ScrollState& bar, int maxScroll) const {
  int top = maxScroll + 2;
  switch (code) {
    case ScrollCode::LineUp: return std::max(bar.pos - 1, 0);
    case ScrollCode::LineDown: return std::min(bar.pos + 1, top);
    case ScrollCode::PageUp: return bar.pos - bar.page;
    case ScrollCode::PageDown: return std::min(bar.pos + bar.page, top);
    case ScrollCode::Thumb: return thumb;
    case ScrollCode::Top: return 0;
    case ScrollCode::Bottom: return maxScroll - bar.page + 2;
  }
  return bar.pos;
}

void GraphListStruct::SetScrollPos(int h, int v) {
  if (graphs_.empty()) return;
  int xa = graphs_[0].xAxis, ya = graphs_[0].yAxis;
  {
    const auto& view = display_.GetAxisRange(xa);
    Extent e = ViewExtent(display_.GetAxis(xa), view);
    double width = view.max - view.min;
    // Reverses the formula in HorizontalScroll: h = 21 over 0 to 100 with a limit of 100 gives lo
    // = 20. The width is taken beforehand because view may refer to the range about to be
    // rewritten.
    double lo = e.lo + (e.hi - e.lo) * (h - 1) / maxScrollX_;
    display_.SetAxisRange(xa, lo, lo + width);
  }
  {
    // Fetched only now, because the call above may have moved the display from level 0 to level 1.
    const auto& view = display_.GetAxisRange(ya);
    Extent e = ViewExtent(display_.GetAxis(ya), view);
    double height = view.max - view.min;
    double hi = e.hi - (e.hi - e.lo) * (v - 1) / maxScrollY_;
    display_.SetAxisRange(ya, hi - height, hi);
  }
}
