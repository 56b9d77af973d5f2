/*
 * Computes what a stack of graphs needs for drawing: round tick steps, tick positions and labels,
 * graph rectangles, zoom levels and scroll bar positions. New bounds pass through Axis::SetLevel,
 * which stores them together with their tick step. All axes share one zoomIndex_, and Current
 * picks the level it points to. On a logarithmic axis the levels hold logarithms, and pixel
 * conversions work in that form. The cached xScale and yScale depend on bounds and rectangles;
 * SetNumGraphs, SetFullRange and SetLog do not refresh them, so Layout or LayoutGraphs has to
 * follow.
 */
#include "plotix/graph_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace plotix {
namespace {

constexpr double kPixelLimit = 32000.0;
// Exponents kept inside the range where powers of ten are normal doubles.
constexpr int kMinExp = -300;
constexpr int kMaxExp = 300;

double Pow10(int k) { return std::pow(10.0, double(k)); }

int ClampExp(double k)
{
    // std::clamp would pass a NaN through, and converting it to int is undefined. The infinity
    // from log10(0) needs no such test, as it clamps to kMinExp.
    if (std::isnan(k))
        return 0;
    return int(std::clamp(k, double(kMinExp), double(kMaxExp)));
}

}  // namespace

// Rounds halves away from zero and saturates at the int limits, because converting an out-of-range
// double is undefined. NaN gives 0.
int RoundToInt(double v)
{
    if (std::isnan(v))
        return 0;
    const double r = std::round(v);
    if (r >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(r);
}

// Expects bounds in stored form, so logarithms when isLog is set. A range that is not finite
// yields a step that is not finite either, which LinearTicks and LogTicks answer with an empty
// list.
Graduation ComputeGraduation(double upper, double lower, bool isLog)
{
    if (!isLog) {
        double range = std::fabs(upper - lower);
        if (std::isnan(range) || std::isinf(range))
            return Graduation{range, 0};
        if (range == 0.0)
            range = 1.0;  // a single value is graduated as a unit range
        // Rounding the exponent of a tenth of the range gives roughly 3 to 32 steps. A range of
        // 100 gives log10(10) = 1 and step 10; a range of 30 gives log10(3) = 0.48, so k = 0 and
        // step 1.
        const int k = ClampExp(std::round(std::log10(range / 10.0)));
        Graduation g{Pow10(k), k};
        // Only the clamp at kMinExp can make the step larger than the range; otherwise it stays
        // below a third of it.
        if (g.step > range) {
            g.step /= 10.0;
            g.stepExp = k - 1;
        }
        return g;
    }

    const double a = std::pow(10.0, lower);
    double b = std::pow(10.0, upper);
    if (!std::isfinite(a) || !std::isfinite(b))
        return Graduation{std::numeric_limits<double>::infinity(), 0};
    if (!(b > a))
        b = a * 10.0;  // a single value is graduated as one decade
    int k = ClampExp(std::floor(std::log10(b - a)));
    // The step must not exceed the lower value, or the first decade would get no ticks of its own.
    // From 1 to 1000 the difference 999 gives k = 2, which falls to 0, so the step is 1.
    while (k > kMinExp && Pow10(k) > a)
        --k;
    double step = Pow10(k);
    double g = std::floor(a / step) * step;
    if (g < step)
        g = step;
    // Refines the step when fewer than two ticks would fall inside. For plain values 2.5 to 3.8
    // the step is 1 and g is 2; the tick at 3 fits but 4 does not, so the step becomes 0.1.
    if ((g < a && g + 2.0 * step > b) || (g >= a && g + step > b)) {
        --k;
        step /= 10.0;
    }
    const int stepExp = upper * lower > 0.0 ? k / 3 : 0;
    return Graduation{step, stepExp};
}

// Returns n such that labels are shown in units of 10^(3n). For 0 to 2000000 the step exponent is
// 5, so n starts at 1; 2000 is still above 1000, so n becomes 2 and the top label reads 2.
int DisplayExponent(int stepExp, double upper, double lower)
{
    int n = stepExp / 3;
    if (upper > lower && std::isfinite(upper) && std::isfinite(lower)) {
        const double biggest = std::max(std::fabs(upper), std::fabs(lower));
        while (n < kMaxExp / 3 && biggest * Pow10(-3 * n) > 1000.0)
            ++n;
    }
    return n;
}

// Gives just enough decimals to tell neighbouring ticks apart after scaling by 10^(-3n). With n =
// 2 and step exponent 5 that is one decimal, as a step of 100000 shows as 0.1.
int LinearPrecision(int n, int stepExp)
{
    return std::clamp(3 * n - stepExp, 0, 6);
}

int LogPrecision(int n, int s)
{
    if (s >= 1)
        return 0;
    return std::clamp(3 * n - s, 0, 6);
}

std::string FormatGradNumber(double value, int n, int precision)
{
    const double shown = value * Pow10(-3 * n);
    // The largest double has 309 digits before the point; with a sign, the point and six decimals
    // it still fits.
    char buf[512];
    const auto res = std::to_chars(buf, buf + sizeof buf, shown, std::chars_format::fixed, std::clamp(precision, 0, 6));
    if (res.ec != std::errc())
        return std::string();
    return std::string(buf, res.ptr);
}

std::string AxisTitle(const std::string& name, int n)
{
    if (n == 0)
        return name;
    // The literal is split because a hex escape takes in every hex digit that follows, so "10"
    // would otherwise become part of \x97. The two bytes are the UTF-8 multiplication sign; n = 2
    // appends 10^6.
    return name + " (\xC3\x97" "10^" + std::to_string(3 * n) + ")";
}

// A bound that is zero, negative or NaN has no usable logarithm and gets a tiny constant in
// logarithmic form instead. The upper constant is larger than the lower one, so the span stays
// positive when both are replaced.
double StoreLogBound(double value, bool upper)
{
    if (value > 0.0)
        return std::log10(value);
    return upper ? 1.1e-10 : 1e-10;
}

int ToPixel(double v, double lower, double scale)
{
    // Clamping comes before the conversion because a far-off value would overflow int. NaN, for
    // instance from an infinite value times a zero scale, has to be caught first since the clamp
    // lets it through.
    const double p = (v - lower) * scale;
    if (std::isnan(p))
        return 0;
    return int(std::round(std::clamp(p, -kPixelLimit, kPixelLimit)));
}

namespace {

// Safety limit of the graduation loops (far above any drawable count of ticks).
constexpr int kMaxTicks = 100000;

// Decides which ticks get a number, remembering the last one placed. Calls must come in ascending
// pixel order. It refers to the caller's spacing, which must outlive it.
struct LabelPlacer {
    const LabelSpacing& spacing;
    int last = -25000;

    // Keeps `text` at pixel p when it fits beside the previous number.
    std::string Place(int p, std::string text)
    {
        bool fits;
        // Along x the text needs its own width plus one character: three characters of width 7
        // need more than 28 pixels since the last number. Along y one text height is enough, but
        // graphs other than the first also keep that height free at their top end.
        if (spacing.xAxis)
            fits = int(text.size() + 1) * spacing.aveCharWidth < p - last;
        else
            fits = spacing.charHeight < p - last && (spacing.firstGraph || p + spacing.charHeight < spacing.graphHeight);
        if (!fits)
            return std::string();
        last = p;
        return text;
    }
};

}  // namespace

// Produces major ticks at multiples of the step and, when they are far enough apart, nine minor
// ticks between them. Pixels count from the lower bound. The minor ticks of a major follow it in
// descending order, so the result is not sorted by pixel.
std::vector<Tick> LinearTicks(const ZoomLevel& z, double scale, int extent, int minorSpacing, int n,
                              const LabelSpacing& spacing)
{
    std::vector<Tick> ticks;
    const double s = z.step, L = z.lower, U = z.upper;
    if (!(U > L) || !std::isfinite(s) || !(s > 0.0) || !std::isfinite(L) || !std::isfinite(U))
        return ticks;
    const int precision = LinearPrecision(n, z.stepExp);
    auto pixel = [&](double v) { return ToPixel(v, L, scale); };
    LabelPlacer placer{spacing};
    // Starts at the multiple at or below the lower bound; the range test on the pixel drops it if
    // it lies outside.
    double j = std::floor(L / s) * s;
    const bool minor = pixel(j + s) - pixel(j) > minorSpacing;
    auto minorBelow = [&](double top) {
        for (int k = 1; k <= 9; ++k) {
            const int p = pixel(top - k * s / 10.0);
            if (p >= 0 && p <= extent)
                ticks.push_back(Tick{p, false, {}});
        }
    };
    for (int count = 0; count < kMaxTicks; ++count) {
        const int p = pixel(j);
        if (p >= 0 && p <= extent) {
            ticks.push_back(Tick{p, true, placer.Place(p, FormatGradNumber(j, n, precision))});
            if (minor)
                minorBelow(j);
        }
        const double next = j + s;
        if (next == j)
            break;  // the step vanishes against the values
        j = next;
        // A tolerance of a fraction of the step: the sum of steps may pass
        // the bound by a rounding error and must not lose the last tick.
        if (j > U + s * 1e-9)
            break;
    }
    // The loop has stopped at the first major past the upper bound, and the minor ticks below it
    // may still be visible. For 0 to 95 with step 10, j is 100 here and this adds 91 to 95.
    if (minor)
        minorBelow(j);
    return ticks;
}

// Walks plain values and makes the step ten times larger at each decade. From 1 to 1000 it visits
// 1, 2 to 9, 10, 20 to 90, 100 and so on. Only the decades are numbered, unless the whole range
// spans at most one decade.
std::vector<Tick> LogTicks(const ZoomLevel& z, double scale, int extent, int n, const LabelSpacing& spacing)
{
    std::vector<Tick> ticks;
    const double L = z.lower, U = z.upper;
    double s = z.step;
    const double a = std::pow(10.0, L), b = std::pow(10.0, U);
    if (!(U > L) || !std::isfinite(s) || !(s > 0.0) || !std::isfinite(a) || !std::isfinite(b))
        return ticks;
    auto pixel = [&](double v) { return ToPixel(std::log10(v), L, scale); };
    LabelPlacer placer{spacing};
    int k = RoundToInt(std::log10(s));
    double j = std::max(std::floor(a / s) * s, s);
    double d = Pow10(k + 1);
    // m is the first multiple of the next larger step above the lower value, the point where the
    // step changes.
    double m = (std::floor(a / d) + 1.0) * d;
    const bool everyTick = std::fabs(U - L) <= 1.0;
    for (int count = 0; count < kMaxTicks; ++count) {
        const int p = pixel(j);
        if (p >= 0 && p <= extent) {
            std::string label;
            // The exact comparison works because j is set to m, which equals the new step when a
            // decade starts. k rises along with s, so each decade gets its own precision: 0.01,
            // 0.1, 1.
            if (j == s || everyTick)
                label = placer.Place(p, FormatGradNumber(j, n, LogPrecision(n, k)));
            ticks.push_back(Tick{p, true, std::move(label)});
        }
        const double next = j + s;
        if (next == j)
            break;
        j = next;
        if (!everyTick && j >= m) {
            s = d;
            j = m;
            ++k;
            d = Pow10(k + 1);
            m = (std::floor(a / d) + 1.0) * d;
        }
        if (j > b * (1.0 + 1e-12))
            break;
    }
    return ticks;
}

// A change of depth discards the stored bounds of every level, so level 0 has to be recomputed
// afterwards. At least one level is kept because Current indexes into the list.
void Axis::SetDepth(int depth)
{
    depth = std::max(depth, 1);
    if (depth != Depth())
        levels.assign(std::size_t(depth), ZoomLevel{});
}

// Takes bounds already in stored form and derives the step from them, so the two cannot drift
// apart. An index outside the depth is ignored.
void Axis::SetLevel(int index, double up, double low)
{
    if (index < 0 || index >= Depth())
        return;
    const Graduation g = ComputeGraduation(up, low, isLog);
    levels[std::size_t(index)] = ZoomLevel{up, low, g.step, g.stepExp};
}

void Axis::RecomputeLevel0()
{
    SetLevel(0, Stored(upper, true), Stored(lower, false));
}

GraphModel::GraphModel() = default;

// An axis with fewer levels than zoomIndex_ uses its deepest one. An invalid axis gives a shared
// default level, so callers can use the reference without a test.
const ZoomLevel& GraphModel::Current(int axis) const
{
    static const ZoomLevel none{};
    if (!ValidAxis(axis))
        return none;
    const Axis& a = axes_[std::size_t(axis)];
    const int i = std::min(zoomIndex_, a.Depth() - 1);
    return a.levels[std::size_t(std::max(i, 0))];
}

// Returns false and changes nothing, depth included, when the graph count stays the same.
// Otherwise the graphs start over unzoomed with equal heights, all on x axis 0, graph i having y
// axis i + 1. Three graphs therefore use four axes, and only the last one shows the x graduations.
bool GraphModel::SetNumGraphs(unsigned graphs, unsigned depth)
{
    if (graphs == graphs_.size())
        return false;
    const int d = depth == 0 ? 1 : int(depth);
    graphs_.assign(graphs, GraphRecord{});
    for (unsigned i = 0; i < graphs; ++i) {
        GraphRecord& g = graphs_[i];
        g.xAxis = 0;
        g.yAxis = int(i) + 1;
        g.heightShare = 100.0 / graphs;
        g.showXGrads = i + 1 == graphs;
        g.showYGrads = true;
    }
    const std::size_t axisCount = std::max<std::size_t>(graphs + 1, 2);
    if (axisCount != axes_.size())
        axes_.assign(axisCount, Axis{});
    zoomIndex_ = 0;
    for (std::size_t a = 0; a < axes_.size(); ++a) {
        axes_[a].SetDepth(d);
        axes_[a].RecomputeLevel0();
        axes_[a].name = "Axis " + std::to_string(a);
    }
    return true;
}

void GraphModel::Layout(int charHeight, int aveCharWidth)
{
    charHeight_ = charHeight;
    aveCharWidth_ = aveCharWidth;
    if (marginsInPixels_) {
        marginPx_ = margins_;
    } else {
        // Margins not given in pixels count tenths of a character: 25 with a character height of
        // 16 gives 40 pixels.
        marginPx_.left = aveCharWidth * margins_.left / 10;
        marginPx_.top = charHeight * margins_.top / 10;
        marginPx_.right = aveCharWidth * margins_.right / 10;
        marginPx_.bottom = charHeight * margins_.bottom / 10;
    }
    LayoutGraphs();
}

void GraphModel::LayoutGraphs()
{
    plot_ = Box{marginPx_.left, marginPx_.top, clientW_ - marginPx_.right, clientH_ - marginPx_.bottom};
    const int plotHeight = clientH_ - marginPx_.top - marginPx_.bottom;
    int y = marginPx_.top;
    for (GraphRecord& g : graphs_) {
        g.rect.left = plot_.left;
        g.rect.right = plot_.right;
        g.rect.top = y;
        g.rect.bottom = y + RoundToInt(plotHeight * g.heightShare / 100.0);
        y = g.rect.bottom + gap_;
    }
    // Has to come last, since the scales are derived from the rectangles set above.
    RecomputeScales();
}

void GraphModel::RecomputeScales()
{
    auto scale = [](int pixels, const ZoomLevel& z) {
        const double span = z.upper - z.lower;
        const double s = pixels / span;
        // An empty span would give an infinite or NaN scale. Zero instead sends every finite value
        // to pixel 0, and GetXData and GetYData test for it before dividing.
        return std::isfinite(s) ? s : 0.0;
    };
    for (GraphRecord& g : graphs_) {
        g.xScale = scale(g.rect.Width(), Current(g.xAxis));
        g.yScale = scale(g.rect.Height(), Current(g.yAxis));
    }
}

int GraphModel::GraphAt(int x, int y) const
{
    for (std::size_t i = 0; i < graphs_.size(); ++i)
        if (graphs_[i].rect.Contains(x, y))
            return int(i);
    return -1;
}

// The result is an offset from the graph's lower bound, not a client coordinate, and GetY likewise
// counts upwards from the bottom. On a logarithmic axis the caller passes the logarithm.
int GraphModel::GetX(int graph, double x) const
{
    if (!ValidGraph(graph))
        return 0;
    const GraphRecord& g = graphs_[std::size_t(graph)];
    return ToPixel(x, Current(g.xAxis).lower, g.xScale);
}

int GraphModel::GetY(int graph, double y) const
{
    if (!ValidGraph(graph))
        return 0;
    const GraphRecord& g = graphs_[std::size_t(graph)];
    return ToPixel(y, Current(g.yAxis).lower, g.yScale);
}

double GraphModel::GetXData(int graph, int px) const
{
    if (!ValidGraph(graph))
        return 0.0;
    const GraphRecord& g = graphs_[std::size_t(graph)];
    const double lower = Current(g.xAxis).lower;
    return g.xScale != 0.0 ? px / g.xScale + lower : lower;
}

double GraphModel::GetYData(int graph, int py) const
{
    if (!ValidGraph(graph))
        return 0.0;
    const GraphRecord& g = graphs_[std::size_t(graph)];
    const double lower = Current(g.yAxis).lower;
    return g.yScale != 0.0 ? py / g.yScale + lower : lower;
}

// With stretchZoom, zoomed edges that lay on the old full range move to the new one. If 0 to 100
// becomes -10 to 200, a zoom of 0 to 50 becomes -10 to 50. The old bounds must be read before they
// are overwritten.
void GraphModel::SetFullRange(int axis, double min, double max, bool stretchZoom)
{
    if (!ValidAxis(axis))
        return;
    Axis& a = axes_[std::size_t(axis)];
    // Levels hold stored bounds (logarithms on a logarithmic axis): compare
    // and replace in that form.
    const double oldUpper = a.Stored(a.upper, true);
    const double oldLower = a.Stored(a.lower, false);
    a.upper = max;
    a.lower = min;
    a.RecomputeLevel0();
    if (!stretchZoom)
        return;
    const double newUpper = a.Stored(max, true);
    const double newLower = a.Stored(min, false);
    // Levels beyond zoomIndex_ can stay stale, because zooming in rewrites them before they are
    // used.
    for (int i = 1; i <= zoomIndex_ && i < a.Depth(); ++i) {
        ZoomLevel& z = a.levels[std::size_t(i)];
        bool changed = false;
        double up = z.upper, low = z.lower;
        if (up == oldUpper) {
            up = newUpper;
            changed = true;
        }
        if (low == oldLower) {
            low = newLower;
            changed = true;
        }
        if (changed)
            a.SetLevel(i, up, low);
    }
}

void GraphModel::SetLog(int axis, bool isLog)
{
    if (!ValidAxis(axis))
        return;
    axes_[std::size_t(axis)].isLog = isLog;
    axes_[std::size_t(axis)].RecomputeLevel0();
}

// Zooms into a part of the current view given as fractions, x from the left and y from the top. On
// a y range of 0 to 100, fy1 = 0.75 and fy2 = 0.25 give 25 to 75, so fy1 is the lower edge.
// Nothing is swapped, and a zero extent is refused.
bool GraphModel::Push(int graph, double fx1, double fx2, double fy1, double fy2)
{
    if (!ValidGraph(graph) || axes_.empty())
        return false;
    const int d = ZoomDepth();
    if (zoomIndex_ + 1 >= d)
        return false;
    const GraphRecord& g = graphs_[std::size_t(graph)];
    if (!ValidAxis(g.xAxis) || !ValidAxis(g.yAxis))
        return false;
    const ZoomLevel& zx = Current(g.xAxis);
    const ZoomLevel& zy = Current(g.yAxis);
    const double xLow = zx.lower + (zx.upper - zx.lower) * fx1;
    const double xUp = zx.lower + (zx.upper - zx.lower) * fx2;
    const double yLow = zy.upper - (zy.upper - zy.lower) * fy1;
    const double yUp = zy.upper - (zy.upper - zy.lower) * fy2;
    if (xLow == xUp || yLow == yUp)
        return false;
    const int next = zoomIndex_ + 1;
    // The index is shared, so axes that do not take part need a copy of their present level at the
    // new index or their view would jump.
    for (int a = 0; a < NumAxes(); ++a) {
        Axis& ax = axes_[std::size_t(a)];
        if (a != g.xAxis && a != g.yAxis && next < ax.Depth())
            ax.levels[std::size_t(next)] = ax.levels[std::size_t(zoomIndex_)];
    }
    zoomIndex_ = next;
    axes_[std::size_t(g.xAxis)].SetLevel(next, xUp, xLow);
    axes_[std::size_t(g.yAxis)].SetLevel(next, yUp, yLow);
    RecomputeScales();
    return true;
}

bool GraphModel::Pop()
{
    if (zoomIndex_ <= 0)
        return false;
    --zoomIndex_;
    RecomputeScales();
    return true;
}

bool GraphModel::SetDisplayRange(int axis, double min, double max)
{
    if (min == max || axes_.empty() || ZoomDepth() <= 1 || !ValidAxis(axis))
        return false;
    // The first change from the full view moves to level 1, which keeps level 0 intact for Pop.
    // When already zoomed, the current level is overwritten and no new one is added.
    if (zoomIndex_ == 0) {
        for (int a = 0; a < NumAxes(); ++a) {
            Axis& ax = axes_[std::size_t(a)];
            if (a != axis && ax.Depth() > 1)
                ax.levels[1] = ax.levels[0];
        }
        zoomIndex_ = 1;
    }
    Axis& ax = axes_[std::size_t(axis)];
    ax.SetLevel(zoomIndex_, ax.Stored(max, true), ax.Stored(min, false));
    RecomputeScales();
    return true;
}

// Widens the full range to include the current view, so a view beyond the data still has a place
// on the scroll bar. The axis must be valid, as it is not tested here.
void GraphModel::ScrollBounds(int axis, double& lo, double& hi) const
{
    const Axis& a = axes_[std::size_t(axis)];
    const ZoomLevel& z = Current(axis);
    double fullLower = a.lower, fullUpper = a.upper;
    if (a.isLog) {
        fullLower = a.lower > 0.0 ? std::log10(a.lower) : -38.0;
        fullUpper = a.upper > 0.0 ? std::log10(a.upper) : -38.0;
    }
    lo = std::min(fullLower, z.lower);
    hi = std::max(fullUpper, z.upper);
}

ScrollState GraphModel::HorzScroll() const
{
    if (graphs_.empty() || !ValidAxis(graphs_[0].xAxis))
        return ScrollState{};
    const int axis = graphs_[0].xAxis;
    double lo = 0, hi = 0;
    ScrollBounds(axis, lo, hi);
    const ZoomLevel& z = Current(axis);
    const double span = hi - lo;
    if (!(span > 0.0) || !std::isfinite(span))
        return ScrollState{kScrollResolution, 1};
    // Page size is the visible share of the range, and positions count from 1. A view of 25 to 75
    // in 0 to 100 gives half of kScrollResolution as page and a quarter of it plus 1 as position.
    // MoveView reverses this.
    return ScrollState{RoundToInt(kScrollResolution * (z.upper - z.lower) / span),
                       RoundToInt(kScrollResolution * (z.lower - lo) / span) + 1};
}

ScrollState GraphModel::VertScroll() const
{
    if (graphs_.empty() || !ValidAxis(graphs_[0].yAxis))
        return ScrollState{};
    const int axis = graphs_[0].yAxis;
    double lo = 0, hi = 0;
    ScrollBounds(axis, lo, hi);
    const ZoomLevel& z = Current(axis);
    const double span = hi - lo;
    if (!(span > 0.0) || !std::isfinite(span))
        return ScrollState{kScrollResolution, 1};
    // Measured from the upper bound, because a vertical scroll bar starts at the top.
    return ScrollState{RoundToInt(kScrollResolution * (z.upper - z.lower) / span),
                       RoundToInt(kScrollResolution * (hi - z.upper) / span) + 1};
}

// The request numbers match the Windows scroll codes; others, such as the end of scrolling, keep
// the position.
int GraphModel::ScrollTo(int request, int pos, int page, int thumb)
{
    switch (request) {
    case 0: return std::max(pos - 1, 0);                    // line left / up
    case 1: return std::min(pos + 1, kScrollMax);           // line right / down
    case 2: return std::max(pos - page, 0);                 // page left / up
    case 3: return std::min(pos + page, kScrollMax);        // page right / down
    case 4:                                                 // thumb position
    case 5: return std::clamp(thumb, 0, kScrollMax);        // thumb track
    case 6: return 0;                                       // left end / top
    case 7: return kScrollResolution - page + 2;            // right end / bottom
    default: return pos;
    }
}

// Turns scroll positions back into bounds while keeping the size of the view. With a range of 0 to
// 100 and a view 50 wide, a position a quarter of the way along gives 25 to 75.
bool GraphModel::MoveView(int ph, int pv)
{
    if (graphs_.empty() || ZoomDepth() <= 1)
        return false;
    const int xAxis = graphs_[0].xAxis;
    const int yAxis = graphs_[0].yAxis;
    if (!ValidAxis(xAxis) || !ValidAxis(yAxis))
        return false;
    double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    ScrollBounds(xAxis, xlo, xhi);
    ScrollBounds(yAxis, ylo, yhi);
    const ZoomLevel zx = Current(xAxis);
    const ZoomLevel zy = Current(yAxis);
    double xLower = xlo + (xhi - xlo) * (ph - 1) / kScrollResolution;
    double xUpper = xLower + (zx.upper - zx.lower);
    double yUpper = yhi - (yhi - ylo) * (pv - 1) / kScrollResolution;
    double yLower = yUpper - (zy.upper - zy.lower);
    // SetDisplayRange expects plain values and converts them itself, so logarithmic bounds are
    // raised back first.
    if (axes_[std::size_t(xAxis)].isLog) {
        xLower = std::pow(10.0, xLower);
        xUpper = std::pow(10.0, xUpper);
    }
    if (axes_[std::size_t(yAxis)].isLog) {
        yLower = std::pow(10.0, yLower);
        yUpper = std::pow(10.0, yUpper);
    }
    // Both calls run before the results are combined, so a refusal on x does not keep y from
    // moving.
    const bool x = SetDisplayRange(xAxis, xLower, xUpper);
    const bool y = SetDisplayRange(yAxis, yLower, yUpper);
    return x || y;
}

}  // namespace plotix
