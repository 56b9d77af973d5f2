/*
 * Lays out and paints a stack of graphs, shows them in a scrolling window with mouse zoom, and
 * prints them on a single page. GraphListPainter holds the graph rectangles and margins, and its
 * drawing uses a coordinate system per graph with the origin at the bottom left and y upwards. In
 * GraphWindow, mouse and scroll handlers ask the painter to change the axis ranges, then
 * RangesChanged copies the painter's scroll state to the bars and requests a paint.
 * GraphListPrintout gives the painter a page-sized layout for one DrawGraph call, so it saves the
 * layout first and restores it afterwards.
 */
#include "kolmmfc/ui/graphwindow.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

#include "kolmmfc/ui/printing.h"
#include "platform/ui/geometry.h"

using platform::ui::GraphDC;
using platform::ui::MakeSolidPen;
using platform::ui::TA_BASELINE;
using platform::ui::TA_BOTTOM;
using platform::ui::TA_CENTER;
using platform::ui::TA_RIGHT;
using platform::ui::TA_TOP;

// Both fonts start as the system's GUI font; the other settings keep the values GraphListProps
// itself starts with.
GraphListProps DefaultGraphListProps() {
  GraphListProps props;
  props.labelFont = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  props.graduationFont = props.labelFont;
  return props;
}

// --- Drawing -------------------------------------------------------------

void GraphListPainter::DrawGraph(wxDC& dc, const GraphListProps& props) {
  GraphDC gdc(dc);
  // DrawGraduations switches the wrapped DC to a transparent background directly, so the caller's
  // mode is read here and put back after the last graph.
  const int previousMode = dc.GetBackgroundMode();
  for (int i = 0; i < GetNumGraphs(); ++i) {
    const GraphStruct& g = GetGraph(i);
    // Saved and restored for each graph, so one graph's origin and clip do not carry over into the
    // next.
    GraphDC::State saved = gdc.Save();
    gdc.SetOrigin(wxPoint(g.rect.left, g.rect.bottom));
    // Drawn before the clip is narrowed: ticks, graduation texts and titles lie at negative
    // coordinates, outside the plot area, and would be cut off after ClipTo.
    DrawGraduations(i, gdc, props);
    // The plot stays off the y axis line and may touch the top of the frame
    // by half an axis width.
    gdc.ClipTo(props.axisWidth / 2 + 1, 0, g.rect.Width(), g.rect.Height() + props.axisWidth / 2);
    DrawPlot(i, gdc, props);
    gdc.Restore(saved);
  }
  dc.SetBackgroundMode(previousMode);
}

// Prepares the DC for drawing in one graph outside DrawGraph. The caller must hand the returned
// state to gdc.Restore when it is done, or the origin and clip stay in force.
GraphDC::State GraphListPainter::InitDrawDC(int graph, GraphDC& gdc) const {
  GraphDC::State saved = gdc.Save();
  const GraphStruct& g = GetGraph(graph);
  gdc.SetOrigin(wxPoint(g.rect.left, g.rect.bottom));
  // The frame is in DC coordinates, with y downwards, because the clip saved from the DC is
  // intersected with it. Intersecting keeps an existing clip from being widened.
  wxRect frame(g.rect.left, g.rect.top, g.rect.Width(), g.rect.Height());
  if (saved.clip) frame.Intersect(*saved.clip);
  gdc.ClipToDCRect(frame);
  return saved;
}

// Runs with the origin at the graph's bottom left and the plot clip set, so a graph of 300 by 200
// has its text anchored at (150, 100), the middle.
void GraphListPainter::DrawPlot(int graph, GraphDC& gdc, const GraphListProps& props) {
  const GraphStruct& g = GetGraph(graph);
  gdc.SetFont(props.graduationFont);
  gdc.SetTextColour(props.labelColour);
  gdc.TextOut(g.rect.Width() / 2, g.rect.Height() / 2, "Hi", TA_CENTER | TA_BASELINE);
}

// LayoutAxis does the placing and this method turns the positions, measured along the axis from
// the graph's origin, into lines and texts. The layout's group goes back through the pointer
// because the caller needs it for the axis title.
void GraphListPainter::DrawAxisGraduations(const GraphStruct& g, GraphDC& gdc, const GraphListProps& props,
                                           bool horizontal, int textHeight, int* group) {
  const int axisNum = horizontal ? g.xAxis : g.yAxis;
  const AxisDisplayStruct& axis = display_.GetAxis(axisNum);
  AxisLayout layout = LayoutAxis(display_.GetAxisRange(axisNum), axis.IsLog(), horizontal ? g.xScale : g.yScale,
                                 horizontal ? g.rect.Width() : g.rect.Height(), textHeight, horizontal,
                                 horizontal ? props.xMinorSpacing : props.yMinorSpacing);
  *group = layout.group;
  gdc.SetTextColour(props.graduationTextColour);
  const int tick = horizontal ? props.xTickLength : props.yTickLength;
  // Three quarters of the major length, multiplied before dividing to lose less in integers: 8
  // gives 6 and 5 gives 3.
  const int minorTick = (3 * tick) / 4;
  for (const PlacedGraduation& t : layout.ticks) {
    if (horizontal) {
      // With y upwards, a negative end point takes the tick below the axis, and the text hangs by
      // its top from the tick's end.
      gdc.Line(t.pos, 0, t.pos, -tick);
      gdc.TextOut(t.pos, -tick, wxString::FromUTF8(t.label), TA_CENTER | TA_TOP);
    } else {
      gdc.Line(0, t.pos, -tick, t.pos);
      // The baseline sits a quarter of the text height below the tick, which brings the digits
      // roughly level with it: at height 16 it is 4 units lower.
      gdc.TextOut(-tick, t.pos - textHeight / 4, wxString::FromUTF8(t.label), TA_RIGHT | TA_BASELINE);
    }
  }
  for (int m : layout.minorTicks) {
    if (horizontal)
      gdc.Line(m, 0, m, -minorTick);
    else
      gdc.Line(0, m, -minorTick, m);
  }
}

// Draws the two axis lines for the graph whether or not it shows graduations, then ticks where
// showX or showY asks for them, then the titles. The titles come last because they need the groups
// found while the ticks were laid out.
void GraphListPainter::DrawGraduations(int graph, GraphDC& gdc, const GraphListProps& props) {
  const GraphStruct& g = GetGraph(graph);
  const int w = g.rect.Width(), h = g.rect.Height();
  GraphDC::State saved = gdc.Save();
  gdc.DC().SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);

  gdc.SetPen(MakeSolidPen(props.axisColour, props.axisWidth));
  // One stroke from the top of the y axis down to the origin and on to the right end of the x
  // axis.
  gdc.MoveTo(0, h);
  gdc.LineTo(0, 0);
  gdc.LineTo(w, 0);

  gdc.SetPen(MakeSolidPen(props.graduationLineColour, props.graduationLineWidth));
  // Selected before the metrics are read, so that textHeight belongs to the graduation texts and
  // not to the font used before.
  gdc.SetFont(props.graduationFont);
  const int textHeight = gdc.Metrics().height;
  // A group stays 0 when its graduations are not drawn, and AxisTitle is then given 0.
  int xGroup = 0, yGroup = 0;
  if (g.showX) DrawAxisGraduations(g, gdc, props, true, textHeight, &xGroup);
  if (g.showY) DrawAxisGraduations(g, gdc, props, false, textHeight, &yGroup);

  gdc.SetFont(props.labelFont);
  gdc.SetTextColour(props.labelColour);
  // The x title sits on the window's bottom edge, below the graph that
  // shows the x graduations; the graphs above it share that axis.
  const std::string& xLabel = display_.GetAxis(g.xAxis).label;
  // The offset is negative, that is, downwards. For the graph at the foot of the stack, with
  // rect_.bottom at 260 in a window 300 high, it is -40, which is the window's bottom edge.
  if (g.showX && !xLabel.empty())
    gdc.TextOut(w / 2, rect_.bottom - winHeight_, wxString::FromUTF8(AxisTitle(xLabel, xGroup)), TA_CENTER | TA_BOTTOM);
  // The y title reads upwards along the window's left edge, its top towards
  // the edge.
  const std::string& yLabel = display_.GetAxis(g.yAxis).label;
  // Unlike the x title, this does not depend on showY. Moving by -rect_.left from the graph's
  // origin reaches the window's left edge when the graph starts at rect_.left.
  if (!yLabel.empty())
    gdc.TextOut(-rect_.left, h / 2, wxString::FromUTF8(AxisTitle(yLabel, yGroup)), TA_CENTER | TA_TOP, 90.0);
  gdc.Restore(saved);
}

// --- Scaling -------------------------------------------------------------

void GraphListPainter::ScaleToFont(wxDC& dc, wxSize& a, wxSize& b, const wxFont& font) {
  // Sizes are given in tenths of the font's average character width and height. With an average
  // width of 7, an x of 25 becomes 25 * 7 / 10 = 17, the fraction being dropped.
  platform::ui::TextMetrics m = platform::ui::GetTextMetrics(dc, font);
  a = wxSize(a.x * m.aveCharWidth / 10, a.y * m.height / 10);
  b = wxSize(b.x * m.aveCharWidth / 10, b.y * m.height / 10);
}

// Converts the current margins in place, so a second call scales them again; OnPrintPage relies on
// RestoreLayout to undo it. A margin of 40 at 96 pixels per inch becomes 250 at 600. Without a
// positive screen resolution the margins stay as they are, which also avoids a division by zero.
void GraphListPainter::ScaleToLP(const wxSize& screenPpi, const wxSize& contextPpi) {
  using platform::ui::MulDiv;
  if (screenPpi.x <= 0 || screenPpi.y <= 0) return;
  SetBoundaries(MulDiv(marginLeft_, contextPpi.x, screenPpi.x), MulDiv(marginTop_, contextPpi.y, screenPpi.y),
                MulDiv(marginRight_, contextPpi.x, screenPpi.x), MulDiv(marginBottom_, contextPpi.y, screenPpi.y));
}

void GraphListPainter::ScaleToLP(wxDC& dc) { ScaleToLP(platform::ui::ScreenPixelsPerInch(), dc.GetPPI()); }

// HIMETRIC units are hundredths of a millimetre, 2540 to the inch, so a margin of 96 at 96 pixels
// per inch becomes 2540. This too replaces the margins, and repeated calls add up.
void GraphListPainter::ScaleToHIMETRIC(wxDC& dc) {
  using platform::ui::MulDiv;
  const wxSize ppi = dc.GetPPI();
  if (ppi.x <= 0 || ppi.y <= 0) return;
  SetBoundaries(MulDiv(marginLeft_, 2540, ppi.x), MulDiv(marginTop_, 2540, ppi.y), MulDiv(marginRight_, 2540, ppi.x),
                MulDiv(marginBottom_, 2540, ppi.y));
}

// The margins are stored as left, top, right, bottom; RestoreLayout reads them by index and must
// keep that order.
GraphListPainter::Layout GraphListPainter::SaveLayout() const {
  return {graphs_, rect_, winWidth_, winHeight_, {marginLeft_, marginTop_, marginRight_, marginBottom_}};
}

// Puts the members back without deriving anything from them, which is why OnPrintPage calls
// SetGraphRatios afterwards.
void GraphListPainter::RestoreLayout(const Layout& layout) {
  graphs_ = layout.graphs;
  rect_ = layout.rect;
  winWidth_ = layout.winWidth;
  winHeight_ = layout.winHeight;
  marginLeft_ = layout.margins[0];
  marginTop_ = layout.margins[1];
  marginRight_ = layout.margins[2];
  marginBottom_ = layout.margins[3];
}

// --- Window --------------------------------------------------------------

GraphWindow::GraphWindow(wxWindow* parent, std::unique_ptr<GraphListPainter> graphs, wxWindowID id,
                         const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxHSCROLL | wxVSCROLL | wxALWAYS_SHOW_SB | wxFULL_REPAINT_ON_RESIZE),
      graphs_(graphs ? std::move(graphs) : std::make_unique<GraphListPainter>(1, 5)),
      props_(DefaultGraphListProps()) {
  // wxAutoBufferedPaintDC requires this style; it also stops the system from erasing the
  // background before each paint, which would flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(*wxWHITE);
  Bind(wxEVT_PAINT, &GraphWindow::OnPaint, this);
  Bind(wxEVT_SIZE, &GraphWindow::OnSize, this);
  Bind(wxEVT_MOTION, &GraphWindow::OnMouseMove, this);
  Bind(wxEVT_LEFT_DOWN, &GraphWindow::OnLButtonDown, this);
  Bind(wxEVT_LEFT_UP, &GraphWindow::OnLButtonUp, this);
  Bind(wxEVT_RIGHT_DOWN, &GraphWindow::OnRButtonDown, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &GraphWindow::OnCaptureLost, this);
  for (const auto& type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
                           wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
                           wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
    Bind(type, &GraphWindow::OnScroll, this);
  // The painter gets its size at once if the window already has an area; otherwise OnSize supplies
  // it later.
  const wxSize client = GetClientSize();
  if (client.x > 0 && client.y > 0) graphs_->SetGraphSize(client.x, client.y);
  InitScrollBars();
}

// wxWidgets does not allow a window to be destroyed while it still holds the mouse capture, as it
// would in the middle of a drag.
GraphWindow::~GraphWindow() {
  if (HasCapture()) ReleaseMouse();
}

// Paints the whole client area, which lets the callers use Refresh(false). The index of the
// dragged graph is checked against the current number of graphs before its rectangle is read.
void GraphWindow::Render(wxDC& dc) {
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  graphs_->DrawGraph(dc, props_);
  if (dragging_ && dragGraph_ >= 0 && dragGraph_ < graphs_->GetNumGraphs()) {
    // The toolkit draws without XOR: the drag rectangle is an overlay of
    // each paint, clipped to the graph in which the drag began.
    const GERect& f = graphs_->GetGraph(dragGraph_).rect;
    dc.SetClippingRegion(wxRect(f.left, f.top, f.Width(), f.Height()));
    platform::ui::DrawFocusRect(dc, wxRect(dragRect_.left, dragRect_.top, dragRect_.Width(), dragRect_.Height()));
    dc.DestroyClippingRegion();
  }
}

void GraphWindow::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  Render(dc);
}

void GraphWindow::OnSize(wxSizeEvent& event) {
  const wxSize client = GetClientSize();
  // A window without an area, for example a minimised one, leaves the last usable layout in place.
  if (client.x > 0 && client.y > 0) {
    graphs_->SetGraphSize(client.x, client.y);
    Refresh(false);
  }
  event.Skip();
}

// Orders the corners whichever way the mouse went: from anchor (100, 80) to (40, 120) the
// rectangle is left 40, top 80, right 100, bottom 120.
void GraphWindow::SetDragRect(const wxPoint& to) {
  dragRect_ = {std::min(dragAnchor_.x, to.x), std::min(dragAnchor_.y, to.y), std::max(dragAnchor_.x, to.x),
               std::max(dragAnchor_.y, to.y)};
}

void GraphWindow::OnMouseMove(wxMouseEvent& event) {
  const wxPoint p = event.GetPosition();
  if (dragging_) {
    SetDragRect(p);
    Refresh(false);
    return;
  }
  SetCursor(graphs_->PointInGraph(p.x, p.y) ? wxCursor(wxCURSOR_MAGNIFIER) : wxNullCursor);
}

// A drag starts only on a graph; a negative number means the point is on none. The capture keeps
// moves and the release coming when the pointer leaves the window.
void GraphWindow::OnLButtonDown(wxMouseEvent& event) {
  const wxPoint p = event.GetPosition();
  if (dragging_) return;
  const int graph = graphs_->GetGraphNum(p.x, p.y);
  if (graph < 0) return;
  dragGraph_ = graph;
  dragAnchor_ = p;
  dragRect_ = {p.x, p.y, p.x, p.y};
  dragging_ = true;
  if (!HasCapture()) CaptureMouse();
  Refresh(false);
}

// Leaves dragGraph_ and dragRect_ untouched, because OnLButtonUp still needs them for the zoom
// after this call.
void GraphWindow::EndDrag() {
  dragging_ = false;
  if (HasCapture()) ReleaseMouse();
  Refresh(false);
}

void GraphWindow::OnLButtonUp(wxMouseEvent& event) {
  const wxPoint p = event.GetPosition();
  if (!dragging_) return;
  SetDragRect(p);
  EndDrag();
  // A drag that left the graph zooms to the part of it that was shown.
  const GERect& f = graphs_->GetGraph(dragGraph_).rect;
  // Right and bottom are exclusive, hence the minus one: in a graph from 50 to 350, a drag that
  // ended at 400 is cut to 349.
  GERect drag{std::clamp(dragRect_.left, f.left, f.right - 1), std::clamp(dragRect_.top, f.top, f.bottom - 1),
              std::clamp(dragRect_.right, f.left, f.right - 1), std::clamp(dragRect_.bottom, f.top, f.bottom - 1)};
  if (graphs_->ZoomToRect(dragGraph_, drag)) RangesChanged();
  // The cursor is not updated during a drag, so a release outside the graphs has to drop the
  // magnifier here.
  if (!graphs_->PointInGraph(p.x, p.y)) SetCursor(wxNullCursor);
}

void GraphWindow::OnRButtonDown(wxMouseEvent& event) {
  const wxPoint p = event.GetPosition();
  if (dragging_ || !graphs_->PointInGraph(p.x, p.y)) return;
  if (graphs_->ZoomOut()) RangesChanged();
}

// The capture is already gone, so ReleaseMouse must not be called and EndDrag cannot be used. The
// drag ends without a zoom.
void GraphWindow::OnCaptureLost(wxMouseCaptureLostEvent&) {
  dragging_ = false;
  Refresh(false);
}

void GraphWindow::InitScrollBars() {
  const GraphListStruct& g = *graphs_;
  SetScrollbar(wxHORIZONTAL, 0, g.MaxScrollX(), g.MaxScrollX() + 3);
  SetScrollbar(wxVERTICAL, 0, g.MaxScrollY(), g.MaxScrollY() + 3);
  SetScrollBars();
}

void GraphWindow::SetScrollBars() {
  // Positions 0 ... maxScroll + 2 with the view's page as the thumb.
  const ScrollState h = graphs_->HorizontalScroll(), v = graphs_->VerticalScroll();
  SetScrollbar(wxHORIZONTAL, h.pos, h.page, graphs_->MaxScrollX() + 3);
  SetScrollbar(wxVERTICAL, v.pos, v.page, graphs_->MaxScrollY() + 3);
}

// The painter takes both positions together, so OnScroll passes the other bar's present position
// along. The bars are then set from the painter's state, not from the requested numbers.
void GraphWindow::ScrollViewTo(int h, int v) {
  graphs_->SetScrollPos(h, v);
  RangesChanged();
}

void GraphWindow::RangesChanged() {
  SetScrollBars();
  Refresh();
}

void GraphWindow::OnScroll(wxScrollWinEvent& event) {
  const wxEventType type = event.GetEventType();
  // Thumb tracking and thumb release both keep this value; the other bound event types are told
  // apart below.
  ScrollCode code = ScrollCode::Thumb;
  if (type == wxEVT_SCROLLWIN_TOP)
    code = ScrollCode::Top;
  else if (type == wxEVT_SCROLLWIN_BOTTOM)
    code = ScrollCode::Bottom;
  else if (type == wxEVT_SCROLLWIN_LINEUP)
    code = ScrollCode::LineUp;
  else if (type == wxEVT_SCROLLWIN_LINEDOWN)
    code = ScrollCode::LineDown;
  else if (type == wxEVT_SCROLLWIN_PAGEUP)
    code = ScrollCode::PageUp;
  else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
    code = ScrollCode::PageDown;
  const bool horizontal = event.GetOrientation() == wxHORIZONTAL;
  const int orient = horizontal ? wxHORIZONTAL : wxVERTICAL;
  const ScrollState bar{GetScrollThumb(orient), GetScrollPos(orient)};
  const int target = graphs_->ScrollTarget(code, event.GetPosition(), bar,
                                           horizontal ? graphs_->MaxScrollX() : graphs_->MaxScrollY());
  if (horizontal)
    ScrollViewTo(target, GetScrollPos(wxVERTICAL));
  else
    ScrollViewTo(GetScrollPos(wxHORIZONTAL), target);
}

// --- Printout ------------------------------------------------------------

GraphListPrintout::GraphListPrintout(GraphListPainter& graphs, GraphListProps props, const wxString& title)
    : wxPrintout(title), graphs_(graphs), props_(std::move(props)) {}

// The whole stack goes on one page, so the range and the selection are both 1 to 1.
void GraphListPrintout::GetPageInfo(int* minPage, int* maxPage, int* from, int* to) {
  *minPage = *maxPage = *from = *to = 1;
}

// Returning false tells wxWidgets to cancel the print job. All checks come before the painter's
// layout is touched, so these exits have nothing to restore.
bool GraphListPrintout::OnPrintPage(int page) {
  wxDC* dc = GetDC();
  if (!dc || !HasPage(page)) return false;
  int screenX = 0, screenY = 0;
  GetPPIScreen(&screenX, &screenY);
  // The page at the DC's resolution (the printer's, or a preview's screen
  // resolution, its DC scaled to show the page whole).
  const wxSize paper = FitPageAtDCResolution(*this);
  const int w = paper.x, h = paper.y, printerX = dc->GetPPI().x, printerY = dc->GetPPI().y;
  if (w <= 0 || h <= 0 || printerX <= 0 || printerY <= 0 || screenX <= 0 || screenY <= 0) return false;
  // Half an inch, used on all four sides: 300 units at 600 per inch.
  const int margin = printerY / 2;

  // Lengths and fonts of the look grow with the resolution as the margins do.
  using platform::ui::MulDiv;
  // Works on a copy, so printing again starts from the unscaled look.
  GraphListProps props = props_;
  // Each length is scaled with the resolution of the direction it extends in: x ticks stand
  // vertically and use printerY, y ticks lie horizontally and use printerX. An axis width of 1 at
  // 96 becomes 6 at 600.
  props.axisWidth = MulDiv(props.axisWidth, printerX, screenX);
  props.graduationLineWidth = MulDiv(props.graduationLineWidth, printerX, screenX);
  props.xTickLength = MulDiv(props.xTickLength, printerY, screenY);
  props.yTickLength = MulDiv(props.yTickLength, printerX, screenX);
  props.xMinorSpacing = MulDiv(props.xMinorSpacing, printerX, screenX);
  props.yMinorSpacing = MulDiv(props.yMinorSpacing, printerY, screenY);
  const double fontScale = static_cast<double>(printerY) / screenY;
  if (props.labelFont.IsOk()) props.labelFont = props.labelFont.Scaled(static_cast<float>(fontScale));
  if (props.graduationFont.IsOk()) props.graduationFont = props.graduationFont.Scaled(static_cast<float>(fontScale));

  // The order matters: save, set the page size without its margins, scale the painter's own
  // margins, draw, restore. ScaleToLP multiplies what it finds, so without the restore the window
  // would keep the printer's margins.
  const GraphListPainter::Layout saved = graphs_.SaveLayout();
  graphs_.SetGraphSize(w - 2 * margin, h - 2 * margin);
  graphs_.ScaleToLP(wxSize(screenX, screenY), wxSize(printerX, printerY));
  // The painter lays out from (0, 0); the device origin moves the result in by the page margin.
  dc->SetDeviceOrigin(margin, margin);
  graphs_.DrawGraph(*dc, props);
  dc->SetDeviceOrigin(0, 0);
  graphs_.RestoreLayout(saved);
  // Has to follow RestoreLayout, so that the ratios are worked out from the window's layout and
  // not from the page's.
  graphs_.SetGraphRatios();
  return true;
}
