// Painting of the graph control: backgrounds, axes, titles, graduations, and
// the notifications that let the parent draw the data or take over parts.
#include <cmath>

#include "plotix/ui/plotix.h"

namespace plotix {

using namespace platform::ui;

namespace {

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

// Sends one painting step to the parent with everything it needs to draw in the control's place.
// The record lives on the stack and holds plain pointers to the DC, the properties and the
// exponent, so they hold only during the call. For the drawing steps a result of 0 means that the
// parent did nothing and the control draws its default.
std::intptr_t PlotixWindow::NotifyPaint(unsigned code, GraphDC& dc, int graph, RenderTypes type,
                                        const Rect& graphRect, const Rect& areaRect, int* exponent)
{
    PLOTIX_PAINT record;
    record.hdc = &dc;
    record.attribDC = &dc.AttribDC();
    record.graph = graph;
    record.renderType = type;
    record.graphRect = graphRect;
    record.areaRect = areaRect;
    record.axisProps = &props_;
    record.exponent = exponent;
    return NotifyParent(record.hdr, code);
}

// Draws the whole picture into the given DC, for the screen as well as for RenderGraph, using
// whatever size, fonts and properties are set at that moment.
void PlotixWindow::Paint(GraphDC& dc, RenderTypes type)
{
    wxDC& out = dc.DC();
    const int W = model_.ClientWidth(), H = model_.ClientHeight();
    const GraphDC::State saved = dc.Save();
    // Heights in GraphDC count upwards from the origin, so client rows are passed negated here:
    // the bottom edge of the window is -H.
    dc.SetOrigin(wxPoint(0, 0));
    out.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);

    // Backgrounds: the whole client area, then the graphs when they differ.
    dc.FillRect(0, 0, W, -H, ToWxColour(props_.windowBackground));
    if (model_.NumGraphs() > 0 && props_.windowBackground != props_.graphBackground) {
        for (unsigned g = 0; g < model_.NumGraphs(); ++g) {
            const Box& r = model_.Graph(int(g)).rect;
            dc.FillRect(r.left, -r.top, r.right, -r.bottom, ToWxColour(props_.graphBackground));
        }
    }

    const Box& plot = model_.PlotArea();
    const Rect plotRect{plot.left, plot.top, plot.right, plot.bottom};
    // Graph number -1 stands for the whole plot area. The result is not used, as there is no
    // default drawing to replace.
    NotifyPaint(PLOTIX_N_BEGINPAINT, dc, -1, type, plotRect, plotRect, nullptr);

    for (unsigned g = 0; g < model_.NumGraphs(); ++g) {
        const GraphDC::State state = dc.Save();
        const GraphRecord& rec = model_.Graph(int(g));
        // The origin moves to the lower left corner of the graph, so that the graph covers 0 to w
        // and 0 to h, and margins have negative coordinates.
        dc.SetOrigin(wxPoint(rec.rect.left, rec.rect.bottom));
        // Axes, ticks and titles lie partly outside the graph rectangle, so they are drawn before
        // the clip is set.
        PaintGraph(dc, int(g), type);
        // An axis without a finite step has no usable scale, and the parent is then not asked to
        // draw data.
        if (Finite(model_.Current(rec.xAxis).step) && Finite(model_.Current(rec.yAxis).step)) {
            const int w = rec.rect.Width(), h = rec.rect.Height();
            dc.ClipTo(0, 0, w, h);
            const Rect r{rec.rect.left, rec.rect.top, rec.rect.right, rec.rect.bottom};
            // A parent that returns 0 drew no data, and the graph's number is written in the
            // middle instead.
            if (NotifyPaint(PLOTIX_N_DRAWGRAPH, dc, int(g), type, r, r, nullptr) == 0) {
                dc.SetFont(fonts_.labelFont);
                dc.SetTextColour(ToWxColour(fonts_.labelTextColour));
                dc.TextOut(w / 2, h / 2, wxString::Format("Graph %u", g), TA_CENTER | TA_BASELINE);
            }
        }
        // The next graph must start from the common state, without this graph's origin and clip.
        dc.Restore(state);
    }
    dc.Restore(saved);
}

void PlotixWindow::PaintGraph(GraphDC& dc, int g, RenderTypes type)
{
    wxDC& out = dc.DC();
    const GraphRecord& rec = model_.Graph(g);
    const int w = rec.rect.Width(), h = rec.rect.Height();
    const Box& m = model_.MarginPixels();
    const Rect graphRect{rec.rect.left, rec.rect.top, rec.rect.right, rec.rect.bottom};

    // 1. Axis lines, joining the graph above for graphs below the first.
    const int a = props_.axisWidth;
    // Centres the vertical line on the axis; an even width has no middle pixel and is shifted
    // right by one. Widths 1 and 2 give 0, widths 3 and 4 give -1.
    int x0 = -(a / 2);
    if (a % 2 == 0)
        x0 += 1;
    const int yBase = -(a / 2);
    out.SetPen(MakeSolidPen(ToWxColour(props_.axisColour), a));
    // The gap between stacked graphs is set to the axis width, so a extra pixels close it.
    dc.MoveTo(x0, g > 0 ? h + a : h);
    dc.LineTo(x0, yBase);
    dc.LineTo(w, yBase);

    // 2. Nothing more without graduations.
    if (!rec.showXGrads && !rec.showYGrads)
        return;

    // 3. Tick pen and display exponents.
    const wxPen tickPen = MakeSolidPen(ToWxColour(props_.gradColour), props_.gradWidth);
    out.SetPen(tickPen);
    const ZoomLevel& zx = model_.Current(rec.xAxis);
    const ZoomLevel& zy = model_.Current(rec.yAxis);
    // Both exponents are passed by pointer to the title and the graduation notifications. A value
    // changed by the parent for the title therefore also applies to the tick labels. Without x
    // graduations nx is not used further down.
    int nx = rec.showXGrads ? DisplayExponent(zx.stepExp, zx.upper, zx.lower) : zx.stepExp / 3;
    int ny = DisplayExponent(zy.stepExp, zy.upper, zy.lower);

    // 4. Label font and colour.
    dc.SetFont(fonts_.labelFont);
    dc.SetTextColour(ToWxColour(fonts_.labelTextColour));
    // One text line plus a fifth as spacing: a height of 15 with no external leading gives 18
    // pixels.
    const int labelHeight = metrics_.height * 6 / 5 + metrics_.externalLeading;
    // The first graph's area for y labels reaches into the top margin, and a graph with x
    // graduations also takes in the bottom margin.
    const int top = g == 0 ? h + m.top : h;
    const int bottom = rec.showXGrads ? -m.bottom : 0;

    // 5. x-axis title.
    if (rec.showXGrads) {
        // The strip lies at the lower edge of the bottom margin and spans the plot's width. As
        // heights count upwards, top and bottom are both negative when the margin is higher than a
        // text line.
        const Rect area{0, -m.bottom, model_.PlotArea().Width(), -m.bottom + labelHeight};
        if (NotifyPaint(PLOTIX_N_XTITLE, dc, g, type, graphRect, area, &nx) == 0) {
            const Axis& ax = model_.AxisAt(rec.xAxis);
            if (!ax.name.empty())
                dc.TextOut(model_.PlotArea().Width() / 2, -m.bottom, wxString::FromUTF8(AxisTitle(ax.name, nx)),
                           TA_CENTER | TA_BOTTOM);
        }
    }
    // 6. y-axis title, turned to read upwards.
    if (rec.showYGrads) {
        dc.SetFont(fonts_.vertLabelFont);
        // Same strip turned on its side: it starts at the left edge of the margin and is one text
        // line wide.
        const Rect area{-m.left, bottom, labelHeight - m.left, top};
        if (NotifyPaint(PLOTIX_N_YTITLE, dc, g, type, graphRect, area, &ny) == 0) {
            const Axis& ay = model_.AxisAt(rec.yAxis);
            if (!ay.name.empty())
                dc.TextOut(-m.left, (top + bottom) / 2, wxString::FromUTF8(AxisTitle(ay.name, ny)),
                           TA_CENTER | TA_TOP, 90.0);
        }
    }

    // 7. Graduation font and colour.
    dc.SetFont(fonts_.gradFont);
    dc.SetTextColour(ToWxColour(fonts_.gradTextColour));
    // The title handlers draw on the same DC and may have left another pen selected, and
    // PaintTicks takes the current pen for its ticks.
    out.SetPen(tickPen);

    // 8. x graduations.
    if (rec.showXGrads) {
        const Rect area{-m.left, 0, model_.ClientWidth() - m.left, -m.bottom};
        // The parent is asked first, even when the range is empty, and can draw its own
        // graduations. The default needs a rising range and a finite positive step to place ticks.
        if (NotifyPaint(PLOTIX_N_XGRADS, dc, g, type, graphRect, area, &nx) == 0 && zx.upper > zx.lower &&
            Finite(zx.step) && zx.step > 0.0) {
            PaintTicks(dc, g, true, nx);
        }
    }
    // 9. y graduations.
    if (rec.showYGrads) {
        // The x graduations or their handler may have changed the pen.
        out.SetPen(tickPen);
        const Rect area{-m.left, bottom, 0, top};
        if (NotifyPaint(PLOTIX_N_YGRADS, dc, g, type, graphRect, area, &ny) == 0 && zy.upper > zy.lower &&
            Finite(zy.step) && zy.step > 0.0) {
            PaintTicks(dc, g, false, ny);
        }
    }
}

// Draws ticks, labels and, if wanted, grid lines of one axis, with n as the display exponent for
// the labels. The caller has already selected the tick pen, the font and the text colour, and has
// checked the range and step.
void PlotixWindow::PaintTicks(GraphDC& dc, int g, bool xAxis, int n)
{
    const GraphRecord& rec = model_.Graph(g);
    const int axis = xAxis ? rec.xAxis : rec.yAxis;
    const ZoomLevel& z = model_.Current(axis);
    const double scale = xAxis ? rec.xScale : rec.yScale;
    const int w = rec.rect.Width(), h = rec.rect.Height();
    const LabelSpacing spacing{xAxis, metrics_.aveCharWidth, metrics_.height, g == 0, h};
    const std::vector<Tick> ticks =
        model_.AxisAt(axis).isLog
            ? LogTicks(z, scale, xAxis ? w : h, n, spacing)
            : LinearTicks(z, scale, xAxis ? w : h, xAxis ? props_.xMinorSpacing : props_.yMinorSpacing, n, spacing);

    wxDC& out = dc.DC();
    // Kept so that the pen can be put back after the grid.
    const wxPen tickPen = out.GetPen();
    const bool grid = xAxis ? props_.gridX : props_.gridY;
    const int length = xAxis ? props_.xTickLength : props_.yTickLength;
    // Minor ticks have three quarters of the length, negative because they point away from the
    // graph: 8 gives -6, and 5 gives -3 by integer division.
    const int minorLength = -3 * length / 4;
    const int charHeight = metrics_.height;
    for (const Tick& t : ticks) {
        const int p = t.pixel;
        if (!t.major) {
            if (xAxis)
                dc.Line(p, 0, p, minorLength);
            else
                dc.Line(0, p, minorLength, p);
            continue;
        }
        // The y labels have their baseline a quarter of the character height below the tick, 4
        // pixels for a height of 16, which puts the digits roughly level with it.
        if (!t.label.empty()) {
            if (xAxis)
                dc.TextOut(p, -length, wxString::FromUTF8(t.label), TA_CENTER | TA_TOP);
            else
                dc.TextOut(-length, p - charHeight / 4, wxString::FromUTF8(t.label), TA_RIGHT | TA_BASELINE);
        }
        if (xAxis)
            dc.Line(p, 0, p, -length);
        else
            dc.Line(0, p, -length, p);
    }
    // The grid is a second pass over the same ticks, so the pen changes once rather than at each
    // tick, and lines and labels cannot disagree about positions.
    if (grid) {
        out.SetPen(MakeDottedPen(ToWxColour(xAxis ? props_.gridXColour : props_.gridYColour), props_.axisWidth));
        for (const Tick& t : ticks) {
            if (!t.major)
                continue;
            if (xAxis)
                dc.Line(t.pixel, 0, t.pixel, h);
            else
                dc.Line(0, t.pixel, w, t.pixel);
        }
        out.SetPen(tickPen);
    }
}

}  // namespace plotix
