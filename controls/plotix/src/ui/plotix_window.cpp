/*
 * Runs the graph control as a window: it turns messages into changes of the graph model, keeps the
 * finished picture in a bitmap and handles zooming with the mouse. Changes to settings or to the
 * view go through the model, are reported to the parent and mark the bitmap stale through dirty_;
 * the next paint event redraws it if needed and copies it to the screen. A left drag pulls a
 * rubber band that becomes a new zoom level on release, and a plain right click goes back one
 * level. The mouse handlers share the flags bandActive_, leftTracked_ and rightTracked_, which
 * decide who owns a drag and how long the mouse stays captured.
 */
#include "plotix/ui/plotix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/settings.h>

#include "platform/ui/window_class.h"

namespace plotix {

using namespace platform::ui;

namespace {

wxCursor MakeZoomCursor()
{
    // A thin cross-hair over the whole cursor with a gap around the hot spot.
    constexpr int size = 32, centre = 15, gap = 3;
    wxImage image(size, size);
    // White is both the fill and the mask colour, so whatever is not painted black below is
    // transparent.
    image.SetRGB(wxRect(0, 0, size, size), 255, 255, 255);
    image.SetMaskColour(255, 255, 255);
    for (int i = 0; i < size; ++i) {
        // Leaves out pixels 12 to 18 in both directions, so the point being aimed at stays
        // visible.
        if (std::abs(i - centre) <= gap)
            continue;
        image.SetRGB(i, centre, 0, 0, 0);
        image.SetRGB(centre, i, 0, 0, 0);
    }
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, centre);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, centre);
    return wxCursor(image);
}

wxFont DefaultGuiFont()
{
    return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
}

void NoAntialias(wxDC& dc)
{
    // Lines and curves drawn pixel-exact, as the graph's coordinates are pixels.
    if (wxGraphicsContext* gc = dc.GetGraphicsContext())
        gc->SetAntialiasMode(wxANTIALIAS_NONE);
}

}  // namespace

// Lengths are given in twips, 1440 to the inch, to look alike on screens of different resolution:
// 360 twips are a quarter inch, or 24 pixels at 96 dpi. The y ticks run horizontally, which is why
// their length is converted with the same flag as the spacing along x.
AxisProps AxisProps::Defaults()
{
    AxisProps p;
    p.yTickLength = TwipsToPixels(40, true);
    p.xTickLength = TwipsToPixels(50, false);
    p.xMinorSpacing = TwipsToPixels(360, true);
    p.yMinorSpacing = TwipsToPixels(360, false);
    p.windowBackground = GetSysColour(SysColour::Window);
    p.graphBackground = GetSysColour(SysColour::Window);
    return p;
}

PlotixWindow::PlotixWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : MessageWindow(parent, id, pos, size, style | wxHSCROLL | wxVSCROLL | wxFULL_REPAINT_ON_RESIZE, "plotix")
{
    // The paint handler covers the whole client area itself, so the system need not erase it
    // first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Kept apart from props_ so that SetGradProps can return to the defaults when it is given
    // null.
    ownProps_ = AxisProps::Defaults();
    props_ = ownProps_;
    const wxFont font = DefaultGuiFont();
    fonts_.gradFont = font;
    fonts_.labelFont = font;
    fonts_.vertLabelFont = font;
    fonts_.gradTextColour = GetSysColour(SysColour::WindowText);
    fonts_.labelTextColour = GetSysColour(SysColour::WindowText);
    // Gap, fonts and client size must be in the model before the first layout, which works out the
    // graph rectangles from them.
    model_.SetGap(props_.axisWidth);
    const wxSize client = GetClientSize();
    model_.SetClientSize(client.x, client.y);
    LayoutGraph(nullptr);
    zoomCursor_ = MakeZoomCursor();
    UpdateScrollBars();

    // Handlers are bound last, so none of them runs before the model has been laid out.
    Bind(wxEVT_PAINT, &PlotixWindow::OnPaint, this);
    Bind(wxEVT_SIZE, &PlotixWindow::OnSize, this);
    Bind(wxEVT_ERASE_BACKGROUND, &PlotixWindow::OnEraseBackground, this);
    for (const auto& t : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_MOTION})
        Bind(t, &PlotixWindow::OnMouse, this);
    Bind(wxEVT_LEAVE_WINDOW, &PlotixWindow::OnLeave, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &PlotixWindow::OnCaptureLost, this);
    for (const auto& t : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
                          wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK,
                          wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(t, &PlotixWindow::OnScroll, this);
}

PlotixWindow::~PlotixWindow()
{
    // wxWidgets does not allow a window to be destroyed while it holds the mouse capture.
    if (HasCapture())
        ReleaseMouse();
}

// ---------------------------------------------------------------- messages

std::intptr_t PlotixWindow::SendMessage(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    // Each message unpacks its parameters and hands over to the method of the same purpose.
    // Unknown messages return 0, the same value as a failed call.
    switch (msg) {
    case WM_SETFONT:
        // The low word of lParam is the redraw flag.
        if (auto* font = PtrW<const wxFont>(wParam))
            SetControlFont(*font, LoWord(std::uintptr_t(lParam)) != 0);
        return 0;
    case WM_GETFONT: return ToParam(&fonts_.labelFont);
    // The result is turned round here: 0 means that the picture was drawn.
    case WM_PRINTCLIENT: return PrintClient(PtrW<wxDC>(wParam)) ? 0 : 1;
    case PLOTIX_SETGRADPROPS: return SetGradProps(Ptr<const AxisProps>(lParam), wParam != 0);
    case PLOTIX_GETGRADPROPS: return GetGradProps(Ptr<AxisProps>(lParam));
    case PLOTIX_SETGRAPHFONTS: return SetGraphFonts(Ptr<const GraphFonts>(lParam), wParam != 0);
    case PLOTIX_GETGRAPHFONTS: return GetGraphFonts(Ptr<GraphFonts>(lParam));
    case PLOTIX_SETNUMGRAPHS:
        // The low word is the number of graphs and the high word the zoom depth, packed the same
        // way as the result of GetNumGraphs.
        return SetNumGraphs(LoWord(std::uintptr_t(lParam)), HiWord(std::uintptr_t(lParam)));
    case PLOTIX_GETNUMGRAPHS: return GetNumGraphs();
    case PLOTIX_SETAXISPROPS: return SetAxisProps(long(wParam), Ptr<const AxisPropsStruct>(lParam));
    case PLOTIX_GETAXISPROPS: return GetAxisProps(long(wParam), Ptr<AxisPropsStruct>(lParam));
    case PLOTIX_SETAXISDISPLAYRANGE:
        return SetAxisDisplayRange(long(wParam), Ptr<const AxisDisplayRangeStruct>(lParam));
    case PLOTIX_GETAXISDISPLAYRANGE: return GetAxisDisplayRange(long(wParam), Ptr<AxisDisplayRangeStruct>(lParam));
    case PLOTIX_SETGRAPHBOUNDS: return SetGraphBounds(wParam != 0, Ptr<const Rect>(lParam));
    case PLOTIX_GETGRAPHBOUNDS: return GetGraphBounds(PtrW<bool>(wParam), Ptr<Rect>(lParam));
    case PLOTIX_GETGRAPHR: return GetGraphR(long(wParam), Ptr<Rect>(lParam));
    case PLOTIX_GETFASTACCESS: return ToParam(GetFastAccess());
    case PLOTIX_DRAWPLOT: return DrawPlot(long(wParam), Ptr<const DrawPlotStruct>(lParam));
    case PLOTIX_INITDRAWDC: return InitDrawDC(long(wParam), Ptr<GraphDC>(lParam));
    case PLOTIX_RENDERGRAPH: return RenderGraph(PtrW<wxDC>(wParam), Ptr<const RenderStruct>(lParam));
    case PLOTIX_SHOWSCROLLBARS: return ShowScrollBars(wParam != 0, int(lParam));
    case PLOTIX_INVALIDATE: return InvalidateGraph(wParam != 0, Ptr<const Rect>(lParam));
    default: return 0;
    }
}

bool PlotixWindow::SetGradProps(const AxisProps* props, bool redraw)
{
    // The settings are copied: the caller's record may go away at any time.
    props_ = props ? *props : ownProps_;
    // The gap between stacked graphs must stay equal to the axis width, since PaintGraph lengthens
    // the axis line by just that much to join them.
    model_.SetGap(props_.axisWidth);
    if (redraw)
        Redraw();
    return true;
}

bool PlotixWindow::GetGradProps(AxisProps* props) const
{
    if (props)
        *props = props_;
    return true;
}

// Takes over all fonts and colours, replacing fonts that are not valid. A null record changes
// nothing and returns false.
bool PlotixWindow::SetGraphFonts(const GraphFonts* fonts, bool redraw)
{
    if (!fonts)
        return false;
    fonts_ = *fonts;
    // The label font has to be settled first, because the other two fall back to it.
    if (!fonts_.labelFont.IsOk())
        fonts_.labelFont = DefaultGuiFont();
    if (!fonts_.gradFont.IsOk())
        fonts_.gradFont = fonts_.labelFont;
    if (!fonts_.vertLabelFont.IsOk())
        fonts_.vertLabelFont = fonts_.labelFont;
    // Margins not given in pixels are worked out from the size of the label font, so a new font
    // moves the graphs.
    if (!model_.MarginsInPixels())
        LayoutGraph(nullptr);
    if (redraw)
        Redraw();
    return true;
}

bool PlotixWindow::GetGraphFonts(GraphFonts* fonts) const
{
    if (fonts)
        *fonts = fonts_;
    return true;
}

// Uses one font for graduations and both kinds of label and leaves the text colours alone. An
// invalid font is ignored.
void PlotixWindow::SetControlFont(const wxFont& font, bool redraw)
{
    if (!font.IsOk())
        return;
    fonts_.gradFont = font;
    fonts_.labelFont = font;
    fonts_.vertLabelFont = font;
    LayoutGraph(nullptr);
    if (redraw)
        Redraw();
}

bool PlotixWindow::SetNumGraphs(unsigned graphs, unsigned depth)
{
    // When the model reports false, layout and scroll bars stay as they are, yet the message still
    // counts as handled. Redrawing is left to the caller in either case.
    if (!model_.SetNumGraphs(graphs, depth))
        return true;
    LayoutGraph(nullptr);
    UpdateScrollBars();
    return true;
}

std::uint32_t PlotixWindow::GetNumGraphs() const
{
    return MakeLong(model_.NumGraphs(), unsigned(model_.ZoomDepth()));
}

// Changes only what the mask selects. Range and log setting go in before the zoom is reset and the
// scales are computed, so that the parent is notified once, with the final state.
bool PlotixWindow::SetAxisProps(long axis, const AxisPropsStruct* p)
{
    if (!p || !model_.ValidAxis(axis))
        return false;
    const int a = int(axis);
    if (p->mask & PLOTIX_AXIS_RANGE)
        model_.SetFullRange(a, p->min, p->max, p->stretchZoom);
    if (p->mask & PLOTIX_AXIS_LOG)
        model_.SetLog(a, p->isLog);
    // A null name keeps the old one, even with the mask bit set.
    if ((p->mask & PLOTIX_AXIS_NAME) && p->name)
        model_.AxisAt(a).name = p->name;
    // The reset applies to the zoom of the whole model, not to this axis alone. A false fullView
    // asks for nothing.
    const bool resetZoom = (p->mask & PLOTIX_AXIS_ZOOM) && p->fullView;
    if (resetZoom)
        model_.ResetZoom();
    // A new name does not affect the scales, so it needs no more than a redraw.
    if ((p->mask & (PLOTIX_AXIS_RANGE | PLOTIX_AXIS_LOG)) || resetZoom) {
        Rescale();
        UpdateScrollBars();
        NotifyBare(PLOTIX_N_RANGE);
    }
    if (p->redraw)
        Redraw();
    return true;
}

bool PlotixWindow::GetAxisProps(long axis, AxisPropsStruct* p) const
{
    if (!p || !model_.ValidAxis(axis))
        return false;
    const Axis& a = model_.AxisAt(int(axis));
    // This is the full range of the axis; GetAxisDisplayRange gives the part now in view.
    if (p->mask & PLOTIX_AXIS_RANGE) {
        p->min = a.lower;
        p->max = a.upper;
    }
    if (p->mask & PLOTIX_AXIS_LOG)
        p->isLog = a.isLog;
    if (p->mask & PLOTIX_AXIS_NAME) {
        // The size includes the closing zero: the name "Time" needs 5 bytes. A smaller buffer is
        // left untouched and nameSize becomes 0, so a name is never cut short.
        const int needed = int(a.name.size()) + 1;
        if (p->name && p->nameSize >= needed) {
            std::memcpy(p->name, a.name.c_str(), std::size_t(needed));
            p->nameSize = needed;
        } else {
            p->nameSize = 0;
        }
    }
    // Zoom level 0 is the full view.
    if (p->mask & PLOTIX_AXIS_ZOOM)
        p->fullView = model_.ZoomIndex() == 0;
    return true;
}

bool PlotixWindow::SetAxisDisplayRange(long axis, const AxisDisplayRangeStruct* r)
{
    if (!r || !model_.ValidAxis(axis))
        return false;
    // If the model reports false, there is nothing to announce or redraw, but the call still
    // succeeds.
    if (!model_.SetDisplayRange(int(axis), r->min, r->max))
        return true;
    // The parent learns of the new scales before the range notification, the same order as in
    // AfterViewChange.
    NotifyBare(PLOTIX_N_SCALES);
    UpdateScrollBars();
    NotifyBare(PLOTIX_N_RANGE);
    if (r->redraw)
        Redraw();
    return true;
}

bool PlotixWindow::GetAxisDisplayRange(long axis, AxisDisplayRangeStruct* r) const
{
    if (!r || !model_.ValidAxis(axis))
        return false;
    const ZoomLevel& z = model_.Current(int(axis));
    r->min = z.lower;
    r->max = z.upper;
    return true;
}

// Stores the margins and lays out again at once, with the flag telling whether they are pixels or
// depend on the font. Redrawing is left to the caller.
bool PlotixWindow::SetGraphBounds(bool inPixels, const Rect* m)
{
    if (!m)
        return false;
    model_.SetMargins(Box{m->left, m->top, m->right, m->bottom}, inPixels);
    LayoutGraph(nullptr);
    return true;
}

bool PlotixWindow::GetGraphBounds(bool* inPixels, Rect* m) const
{
    if (inPixels)
        *inPixels = model_.MarginsInPixels();
    if (m) {
        const Box& b = model_.Margins();
        *m = Rect{b.left, b.top, b.right, b.bottom};
    }
    return true;
}

bool PlotixWindow::GetGraphR(long graph, Rect* rect) const
{
    const bool valid = model_.ValidGraph(graph);
    // An unknown graph number yields the whole plot area, and the false result tells the caller
    // so.
    const Box b = valid ? model_.Graph(int(graph)).rect : model_.PlotArea();
    if (rect)
        *rect = Rect{b.left, b.top, b.right, b.bottom};
    return valid;
}

// Prepares a DC for drawing outside the paint notifications, with the same origin and clip that
// Paint sets for a graph. For an unknown graph number the origin goes to the client corner and no
// clip is set.
bool PlotixWindow::InitDrawDC(long graph, GraphDC* dc) const
{
    if (!dc)
        return false;
    if (!model_.ValidGraph(graph)) {
        dc->SetOrigin(wxPoint(0, 0));
        return true;
    }
    const Box& r = model_.Graph(int(graph)).rect;
    dc->SetOrigin(wxPoint(r.left, r.bottom));
    dc->ClipTo(0, 0, r.Width(), r.Height());
    return true;
}

// Draws a data series as lines, circles or both on a DC whose origin is already at the graph's
// lower left corner, as Paint or InitDrawDC leaves it. Values become pixels through the current
// zoom level and the graph's scales.
bool PlotixWindow::DrawPlot(long graph, const DrawPlotStruct* p)
{
    if (!p || !p->hdc || !model_.ValidGraph(graph))
        return false;
    // An empty series succeeds before the arrays are looked at, so they may be null then.
    if (p->count == 0)
        return true;
    if (!p->x || !p->y)
        return false;
    GraphDC& dc = *p->hdc;
    const GraphRecord& g = model_.Graph(int(graph));
    const double xLow = model_.Current(g.xAxis).lower;
    const double yLow = model_.Current(g.yAxis).lower;
    const wxPoint origin = dc.Origin();

    // The buffer is a member, so its memory is reused from one series to the next.
    points_.clear();
    points_.reserve(p->count);
    wxPoint last(ToPixel(p->x[0], xLow, g.xScale), ToPixel(p->y[0], yLow, g.yScale));
    // The points are stored in device coordinates, where y runs downwards, hence the minus sign.
    points_.push_back(wxPoint(origin.x + last.x, origin.y - last.y));
    for (std::uint32_t i = 1; i < p->count; ++i) {
        const wxPoint px(ToPixel(p->x[i], xLow, g.xScale), ToPixel(p->y[i], yLow, g.yScale));
        // A point on the same pixel as the one before adds nothing. Pixels (3,4), (3,4), (5,4)
        // leave two points.
        if (px == last)
            continue;
        last = px;
        points_.push_back(wxPoint(origin.x + px.x, origin.y - px.y));
    }

    wxDC& out = dc.DC();
    // Pen and brush are put back afterwards, since the DC belongs to the caller.
    const wxPen previous = out.GetPen();
    const wxPen linePen = MakeSolidPen(ToWxColour(p->lineColour), p->lineWidth);
    if (p->drawLines) {
        out.SetPen(linePen);
        // Only the line is thinned out further; the circles below use the full list, because each
        // remaining point has its own visible circle.
        CompressColumns(points_, linePoints_);
        dc.PolylineDC(linePoints_.data(), linePoints_.size());
    }
    if (p->drawCircles) {
        const bool ownPen = p->circleWidth != p->lineWidth || p->circleColour != p->lineColour;
        out.SetPen(ownPen ? MakeSolidPen(ToWxColour(p->circleColour), p->circleWidth) : linePen);
        const wxBrush brush = out.GetBrush();
        out.SetBrush(*wxTRANSPARENT_BRUSH);
        for (const wxPoint& q : points_)
            out.DrawCircle(q, p->circleRadius);
        out.SetBrush(brush);
    }
    out.SetPen(previous);
    return true;
}

// Dense data put many points into one pixel column. A run of points in one
// column is drawn as its first point, its lowest and highest (in the order
// they come) and its last: the polyline then covers the same pixels with a
// few segments per column instead of one per point.
void CompressColumns(const std::vector<wxPoint>& in, std::vector<wxPoint>& out)
{
    out.clear();
    // The result is mostly far shorter than dense input, so the first reservation is limited; the
    // vector still grows if more is needed.
    out.reserve(std::min<std::size_t>(in.size(), 4096));
    std::size_t i = 0;
    while (i < in.size()) {
        std::size_t j = i + 1;
        // A run consists of neighbours in the list. A curve that comes back to the same column
        // later starts a new run, which keeps the drawing order.
        while (j < in.size() && in[j].x == in[i].x)
            ++j;
        // A longer run is reduced to at most four points, so up to four there is nothing to gain.
        if (j - i <= 4) {
            out.insert(out.end(), in.begin() + std::ptrdiff_t(i), in.begin() + std::ptrdiff_t(j));
        } else {
            // For the heights 5, 9, 2, 7, 6 the highest is at index 1 and the lowest at 2, so 5,
            // 9, 2, 6 remain and 7 is dropped.
            std::size_t lo = i, hi = i;
            for (std::size_t k = i + 1; k < j; ++k) {
                if (in[k].y < in[lo].y)
                    lo = k;
                if (in[k].y > in[hi].y)
                    hi = k;
            }
            // The picks are in list order but may coincide, for instance when the first point is
            // also the lowest; the check below drops such repeats.
            const std::size_t picks[] = {i, std::min(lo, hi), std::max(lo, hi), j - 1};
            for (std::size_t k : picks)
                if (out.empty() || out.back() != in[k])
                    out.push_back(in[k]);
        }
        i = j;
    }
}

// Draws the picture at another size and with other settings, for example for a printer. The
// control's own state is swapped out during the call, because Paint reads members and the model,
// and put back afterwards. The screen bitmap is not touched, so it need not be redrawn.
bool PlotixWindow::RenderGraph(wxDC* target, const RenderStruct* r)
{
    if (!target || !r || r->width <= 0 || r->height <= 0)
        return false;
    const AxisProps savedProps = props_;
    const GraphFonts savedFonts = fonts_;
    const int savedW = model_.ClientWidth(), savedH = model_.ClientHeight();
    const bool savedBand = bandActive_;

    props_ = r->axisProps;
    model_.SetGap(props_.axisWidth);
    // Goes through the setter so that invalid fonts in the record are replaced as usual.
    SetGraphFonts(&r->fonts, false);
    model_.SetClientSize(r->width, r->height);
    // Text is measured on the attribute DC if there is one, otherwise on the target.
    wxDC* attrib = r->attribDC ? r->attribDC : target;
    // Must follow the new gap, fonts and size. It also tells the parent that the scales changed,
    // so that data drawn during Paint fits the target.
    LayoutGraph(attrib);
    bandActive_ = false;  // the rubber band is for the screen only
    {
        GraphDC dc(*target, attrib);
        Paint(dc, r->renderType);
    }
    bandActive_ = savedBand;
    props_ = savedProps;
    fonts_ = savedFonts;
    // Gap and size come back before the layout, which then restores the screen's rectangles and
    // notifies the parent of the old scales.
    model_.SetGap(props_.axisWidth);
    model_.SetClientSize(savedW, savedH);
    LayoutGraph(nullptr);
    return true;
}

bool PlotixWindow::ShowScrollBars(bool show, int bar)
{
    // A bar that is not named keeps its setting.
    if (bar == SB_HORZ || bar == SB_BOTH)
        showHorz_ = show;
    if (bar == SB_VERT || bar == SB_BOTH)
        showVert_ = show;
    UpdateScrollBars();
    return true;
}

bool PlotixWindow::InvalidateGraph(bool now, const Rect* rect)
{
    // The whole bitmap is redrawn at the next paint even if a rectangle is given; the rectangle
    // only limits what is copied to the screen.
    dirty_ = true;
    if (rect)
        RefreshRect(rect->ToWx(), !now);
    else
        Refresh(!now);
    // Refresh merely queues a paint event, and Update carries it out before the call returns.
    if (now)
        Update();
    return true;
}

// Copies the control's picture to another DC. It fails while there is no bitmap yet, that is,
// before the control has had a usable size.
bool PlotixWindow::PrintClient(wxDC* dc)
{
    if (!dc || !bitmap_.IsOk())
        return false;
    // A stale bitmap is brought up to date first, which also spares the next paint event that
    // work.
    if (dirty_) {
        wxMemoryDC mem(bitmap_.Bitmap());
        RenderInto(mem);
        dirty_ = false;
        bitmapNew_ = false;
    }
    bitmap_.CopyTo(*dc, wxRect(bitmap_.Size()));
    return true;
}

// ------------------------------------------------------------ layout, state

void PlotixWindow::LayoutGraph(wxDC* measure)
{
    // Text is measured on the DC that will be drawn on, or on the screen if none is given, as the
    // same font has different pixel sizes on different devices.
    if (measure) {
        metrics_ = GetTextMetrics(*measure, fonts_.labelFont);
    } else {
        wxClientDC screen(this);
        metrics_ = GetTextMetrics(screen, fonts_.labelFont);
    }
    model_.Layout(metrics_.height, metrics_.aveCharWidth);
    NotifyBare(PLOTIX_N_SCALES);
}

// Enough when axis ranges change but the graph rectangles stay; LayoutGraph is for new fonts,
// margins or numbers of graphs.
void PlotixWindow::Rescale()
{
    model_.RecomputeScales();
    NotifyBare(PLOTIX_N_SCALES);
}

void PlotixWindow::UpdateScrollBars()
{
    constexpr int range = kScrollMax + 1;  // positions 0 .. 501
    const ScrollState h = model_.HorzScroll();
    const ScrollState v = model_.VertScroll();
    // A range of 0 makes wxWidgets remove the bar.
    if (showHorz_)
        SetScrollbar(wxHORIZONTAL, h.pos, h.page, range, true);
    else
        SetScrollbar(wxHORIZONTAL, 0, 0, 0, true);
    if (showVert_)
        SetScrollbar(wxVERTICAL, v.pos, v.page, range, true);
    else
        SetScrollbar(wxVERTICAL, 0, 0, 0, true);
}

// Marks the bitmap stale and queues a paint event. Several calls in a row lead to one redraw.
void PlotixWindow::Redraw()
{
    dirty_ = true;
    Refresh(false);
}

// Common end of zooming in and out. The parent hears of the new scales and range before the
// picture is painted, so its own data is up to date when it is asked to draw.
void PlotixWindow::AfterViewChange()
{
    NotifyBare(PLOTIX_N_SCALES);
    NotifyBare(PLOTIX_N_RANGE);
    UpdateScrollBars();
    Redraw();
}

std::intptr_t PlotixWindow::NotifyBare(unsigned code)
{
    NotifyHeader header;
    return NotifyParent(header, code);
}

std::intptr_t PlotixWindow::NotifyMouse(unsigned code, int x, int y, unsigned keys, int graph)
{
    PLOTIX_MOUSE record;
    record.point = MakePointParam(x, y);
    record.keys = keys;
    record.graph = graph;
    return NotifyParent(record.hdr, code);
}

// ------------------------------------------------------------------ events

void PlotixWindow::OnSize(wxSizeEvent& event)
{
    const wxSize client = GetClientSize();
    model_.SetClientSize(client.x, client.y);
    // The size of the window does not affect the font, so the text metrics are kept and only the
    // rectangles are worked out again.
    model_.LayoutGraphs();
    NotifyBare(PLOTIX_N_SCALES);
    if (bitmap_.Resize(client))
        bitmapNew_ = true;
    dirty_ = true;
    Refresh(false);
    event.Skip();
}

void PlotixWindow::RenderInto(wxDC& dc)
{
    NoAntialias(dc);
    GraphDC gdc(dc);
    Paint(gdc, renderScreen);
}

void PlotixWindow::OnPaint(wxPaintEvent&)
{
    wxPaintDC paint(this);
    const wxSize client = GetClientSize();
    // Covers a first paint that arrives before a size event has created the bitmap.
    if (!bitmap_.IsOk() && client.x > 0 && client.y > 0)
        bitmapNew_ = bitmap_.Resize(client);
    if (bitmap_.IsOk()) {
        // Moving the rubber band refreshes the window without setting dirty_, so a drag only
        // copies the bitmap and does not ask the parent to draw its data again.
        if (dirty_) {
            wxMemoryDC mem(bitmap_.Bitmap());
            RenderInto(mem);
            dirty_ = false;
            bitmapNew_ = false;
        }
        // Only the damaged area is copied; an empty box is taken to mean the whole client area.
        wxRect box = GetUpdateRegion().GetBox();
        if (box.IsEmpty())
            box = wxRect(client);
        bitmap_.CopyTo(paint, box);
    } else {
        // Without a bitmap the picture is drawn straight to the window.
        RenderInto(paint);
    }
    // The rubber band is an overlay over the finished picture.
    if (bandActive_ && model_.ValidGraph(trackedGraph_)) {
        // The clip keeps the band inside the graph where the drag began, though the pointer may go
        // beyond it.
        const Box& g = model_.Graph(trackedGraph_).rect;
        paint.SetClippingRegion(wxRect(g.left, g.top, g.Width(), g.Height()));
        DrawFocusRect(paint, band_.ToWx());
        paint.DestroyClippingRegion();
    }
}

void PlotixWindow::OnMouse(wxMouseEvent& event)
{
    const int x = event.GetX(), y = event.GetY();
    const unsigned keys = MouseKeys(event);
    const wxEventType t = event.GetEventType();
    if (t == wxEVT_LEFT_DOWN)
        LeftDown(x, y, keys);
    else if (t == wxEVT_LEFT_UP)
        LeftUp(x, y, keys);
    else if (t == wxEVT_RIGHT_DOWN)
        RightDown(x, y, keys);
    else if (t == wxEVT_RIGHT_UP)
        RightUp(x, y, keys);
    else
        Move(x, y, keys);
}

void PlotixWindow::StartCapture()
{
    // wxWidgets expects a window not to capture the mouse twice, and two buttons may be tracked at
    // once.
    if (!HasCapture() && IsShownOnScreen())
        CaptureMouse();
}

void PlotixWindow::EndCapture()
{
    if (HasCapture())
        ReleaseMouse();
}

void PlotixWindow::LeftDown(int x, int y, unsigned keys)
{
    if (IsShownOnScreen())
        SetFocus();
    // A drag already under way is not restarted.
    if (bandActive_ || leftTracked_)
        return;
    const int g = model_.GraphAt(x, y);
    trackedGraph_ = g;
    // With Shift or Control, or outside the graphs, the press belongs to the parent. A nonzero
    // answer starts tracking, and the parent then receives the moves and the release.
    if ((keys & (MK_SHIFT | MK_CONTROL)) || g < 0) {
        // Waiting paint events are finished before the parent reacts to the press.
        Update();
        if (NotifyMouse(PLOTIX_N_LBUTTONDOWN, x, y, keys, g) != 0)
            leftTracked_ = true;
    } else if (!rightTracked_) {
        // A plain press inside a graph starts the zoom band, unless the parent is tracking the
        // right button.
        bandActive_ = true;
        anchor_ = wxPoint(x, y);
        band_ = Rect{x, y, x, y};
        Refresh(false);
    }
    if (bandActive_ || leftTracked_)
        StartCapture();
}

void PlotixWindow::Move(int x, int y, unsigned keys)
{
    if (bandActive_) {
        // The band is put in order whichever way the mouse goes: from (50,60) to (20,80) it runs
        // from 20 to 50 and from 60 to 80.
        band_ = Rect{anchor_.x, anchor_.y, x, y}.Normalized();
        Refresh(false);
        NotifyMouse(PLOTIX_N_MOUSEMOVE, x, y, keys, trackedGraph_);
        return;
    }
    const int g = model_.GraphAt(x, y);
    const bool inside = g >= 0 && GetClientRect().Contains(x, y);
    const bool tracked = leftTracked_ || rightTracked_;
    // Graph number -1 tells the parent that the pointer is outside the graphs.
    if (!inside && !tracked) {
        SetCursor(wxNullCursor);
        NotifyMouse(PLOTIX_N_MOUSEMOVE, x, y, keys, -1);
    } else if (inside) {
        SetCursor(zoomCursor_);
    }
    if (tracked) {
        // While tracking, the parent gets the graph where the button went down, not the one now
        // under the pointer.
        NotifyMouse(PLOTIX_N_TRACK, x, y, keys, trackedGraph_);
        NotifyMouse(PLOTIX_N_MOUSEMOVE, x, y, keys, trackedGraph_);
    } else if (inside) {
        NotifyMouse(PLOTIX_N_MOUSEMOVE, x, y, keys, g);
    }
}

void PlotixWindow::OnLeave(wxMouseEvent& event)
{
    // Leaving the control while nothing is dragged: the pointer left the graphs.
    if (!bandActive_ && !leftTracked_ && !rightTracked_)
        NotifyMouse(PLOTIX_N_MOUSEMOVE, event.GetX(), event.GetY(), MouseKeys(event), -1);
    event.Skip();
}

// Ends a tracked press or a zoom drag. A release without either is ignored, such as one whose
// press began elsewhere.
void PlotixWindow::LeftUp(int x, int y, unsigned keys)
{
    if (!bandActive_ && !leftTracked_)
        return;
    const int g = model_.GraphAt(x, y);
    if (g < 0 && !rightTracked_) {
        SetCursor(wxNullCursor);
        NotifyMouse(PLOTIX_N_MOUSEMOVE, x, y, keys, -1);
    }
    if (leftTracked_) {
        // Cleared before the notification, so that the control is no longer tracking while the
        // parent handles it.
        leftTracked_ = false;
        NotifyMouse(PLOTIX_N_LBUTTONUP, x, y, keys, g);
    }
    if (bandActive_) {
        bandActive_ = false;
        // Copied because the band is cleared before the zoom is worked out.
        const Rect band = band_;
        band_ = Rect{};
        Refresh(false);
        if (model_.ValidGraph(trackedGraph_)) {
            const Box& r = model_.Graph(trackedGraph_).rect;
            // A graph one pixel wide or high would make the division below divide by zero.
            if (r.Width() > 1 && r.Height() > 1) {
                // The last pixel of the graph counts as 1, hence the minus one. With left 10 and
                // width 101, a band from 35 to 60 gives 0.25 to 0.5. Vertical fractions are
                // measured from the top, with the lower edge of the band passed first.
                const double w = r.Width() - 1, h = r.Height() - 1;
                if (model_.Push(trackedGraph_, (band.left - r.left) / w, (band.right - r.left) / w,
                                (band.bottom - r.top) / h, (band.top - r.top) / h))
                    AfterViewChange();
            }
        }
    }
    // The capture stays while the right button is still tracked; RightUp releases it then.
    if (!rightTracked_)
        EndCapture();
}

void PlotixWindow::RightDown(int x, int y, unsigned keys)
{
    if (IsShownOnScreen())
        SetFocus();
    if (rightTracked_ || bandActive_)
        return;
    const int g = model_.GraphAt(x, y);
    // The graph number is shared with the left button, which is why presses are ignored during a
    // band drag.
    trackedGraph_ = g;
    if ((keys & (MK_SHIFT | MK_CONTROL)) || g < 0) {
        Update();
        if (NotifyMouse(PLOTIX_N_RBUTTONDOWN, x, y, keys, g) != 0) {
            rightTracked_ = true;
            StartCapture();
        }
    } else if (!leftTracked_) {
        // Nothing is announced or redrawn if the model has no level to go back to.
        if (model_.Pop())
            AfterViewChange();
    }
}

void PlotixWindow::RightUp(int x, int y, unsigned keys)
{
    if (!rightTracked_)
        return;
    const int g = model_.GraphAt(x, y);
    // The pointer counts as having left the graphs only when no other drag goes on.
    if (g < 0 && !bandActive_ && !leftTracked_) {
        SetCursor(wxNullCursor);
        NotifyMouse(PLOTIX_N_MOUSEMOVE, x, y, keys, -1);
    }
    rightTracked_ = false;
    NotifyMouse(PLOTIX_N_RBUTTONUP, x, y, keys, g);
    // The mouse is released only when the left button has no drag left either.
    if (!bandActive_ && !leftTracked_)
        EndCapture();
}

void PlotixWindow::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // Another window took the mouse: the drag ends without zooming.
    if (bandActive_) {
        // The capture is already gone here, so it is not released again, and clearing the flags
        // makes a later button release do nothing.
        bandActive_ = false;
        band_ = Rect{};
        Refresh(false);
    }
    leftTracked_ = false;
    rightTracked_ = false;
}

void PlotixWindow::OnScroll(wxScrollWinEvent& event)
{
    Scroll(event.GetOrientation(), ScrollRequestOf(event), event.GetPosition());
}

// Moves the view along one axis; the other position is passed on unchanged. The model turns the
// request, or the thumb position, into a new place.
void PlotixWindow::Scroll(int orient, int request, int thumb)
{
    lastScroll_ = ScrollRequest(request);
    const ScrollState h = model_.HorzScroll();
    const ScrollState v = model_.VertScroll();
    int ph = h.pos, pv = v.pos;
    if (orient == wxHORIZONTAL)
        ph = GraphModel::ScrollTo(request, h.pos, h.page, thumb);
    else
        pv = GraphModel::ScrollTo(request, v.pos, v.page, thumb);
    if (model_.MoveView(ph, pv))
        Redraw();
    // Done even when the view did not move, so that a dragged thumb returns to the position the
    // model holds.
    UpdateScrollBars();
}

}  // namespace plotix
