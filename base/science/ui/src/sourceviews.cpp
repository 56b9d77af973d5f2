/*
 * Shows a source document in two windows, a graph and a table, and prints the graph. The views
 * read the spectrum from the document; the graph keeps only the point arrays it plots. An edit in
 * the table changes the document, marks it modified and sends a data hint, on which the graph
 * recomputes its ranges and the table its row count. The controls draw by notifying their view,
 * which answers from the document. Closing one view leaves the document open while another
 * remains. The table's template lives in a static slot until ReleaseSourceTemplates.
 */
#include "velrix/scienceui/sourceviews.h"

#include <wx/dcclient.h>
#include <wx/docmdi.h>
#include <wx/menu.h>

#include <algorithm>
#include <cmath>

#include "kolmmfc/ui/printing.h"
#include "platform/numbers.h"
#include "velrix/scienceui/graphprops.h"
#include "velrix/scienceui/sourceresources.h"
#include "velrix/scienceui/sourcetable.h"
#include "velrix/ui/velrixapp.h"
#include "velrix/ui/wxbridge.h"

namespace velrix {

using platform::ui::ControlNotifyEvent;
using platform::ui::GraphDC;
using platform::ui::Rect;
using platform::ui::ToWxColour;

namespace {

wxString Wx(const std::string& s) { return wxString::FromUTF8(s); }

// Null when the program runs under another application class or none, so each caller tests it and
// can do without the suite.
VelrixApp* SuiteApp() { return dynamic_cast<VelrixApp*>(wxTheApp); }

// A document child frame: inside the main window when it is the suite's MDI
// frame, a top-level frame otherwise.
wxFrame* NewSourceFrame(wxDocument* doc, wxView* view) {
  wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
  const wxString title = doc->GetUserReadableName();
  if (auto* mdi = dynamic_cast<wxDocMDIParentFrame*>(top))
    return new wxDocMDIChildFrame(doc, view, mdi, wxID_ANY, title, wxDefaultPosition, wxSize(640, 420));
  return new wxDocChildFrame(doc, view, dynamic_cast<wxFrame*>(top), wxID_ANY, title, wxDefaultPosition,
                             wxSize(640, 420));
}

wxMenuBar* SourceMenuBar(bool graph) {
  auto* file = new wxMenu;
  file->Append(wxID_NEW, "&New\tCtrl+N");
  file->Append(wxID_OPEN, "&Open...\tCtrl+O");
  file->Append(wxID_CLOSE, "&Close");
  file->Append(wxID_SAVE, "&Save\tCtrl+S");
  file->Append(wxID_SAVEAS, "Save &As...");
  if (graph) {
    file->AppendSeparator();
    file->Append(wxID_PRINT, "&Print...\tCtrl+P");
    file->Append(wxID_PREVIEW, "Print Pre&view");
  }
  file->AppendSeparator();
  file->Append(wxID_EXIT, "E&xit");
  auto* edit = new wxMenu;
  edit->Append(wxID_COPY, "&Copy\tCtrl+C");
  auto* view = new wxMenu;
  if (graph) {
    view->AppendCheckItem(ToWxId(kCmdJoinPoints), "Join Graph Points");
    view->AppendCheckItem(ToWxId(kCmdPlotPoints), "Plot Graph Points");
    view->AppendSeparator();
  }
  view->Append(ToWxId(kCmdProperties), "&Properties...");
  auto* window = new wxMenu;
  window->Append(graph ? ToWxId(kCmdViewAsTable) : ToWxId(kCmdViewAsGraph), graph ? "View As Table" : "View As Graph");
  auto* bar = new wxMenuBar;
  bar->Append(file, "&File");
  bar->Append(edit, "&Edit");
  bar->Append(view, "&View");
  bar->Append(window, "&Window");
  if (VelrixApp* app = SuiteApp()) app->ApplyMenuImages(*bar);
  return bar;
}

// The first view of the document of exactly that class.
wxView* FindView(wxDocument* doc, wxClassInfo* viewClass) {
  if (!doc) return nullptr;
  for (wxView* v : doc->GetViewsVector())
    if (v->GetClassInfo() == viewClass) return v;
  return nullptr;
}

// Another frame for the document: the existing view of the class shown, or
// a new view from the template. Failures of the toolkit show no frame.
wxView* SwitchView(wxDocument* doc, wxClassInfo* viewClass, wxDocTemplate* tmpl) {
  if (wxView* existing = FindView(doc, viewClass)) {
    if (wxWindow* frame = existing->GetFrame()) {
      frame->Show();
      frame->Raise();
    }
    return existing;
  }
  if (!doc || !tmpl) return nullptr;
  try {
    wxView* view = tmpl->CreateView(doc, wxDOC_NEW);
    // A null hint counts as a data change in HintOf, so the new view takes its ranges or row count
    // from the document.
    if (view) view->OnUpdate(nullptr, nullptr);
    return view;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Whether a view closing is the document's last: only then is the document
// closed (a second frame closes alone).
bool CloseSourceView(wxView& view, bool deleteWindow) {
  // A missing document counts as the last view. Close can be refused, for instance when the user
  // cancels the save prompt, and comes before anything else so that a refusal leaves the view and
  // its frame as they were.
  wxDocument* doc = view.GetDocument();
  const bool last = !doc || doc->GetViewsVector().size() <= 1;
  if (last && doc && !doc->Close()) return false;
  view.Activate(false);
  // With deleteWindow false the frame is left to the caller. Otherwise it is detached before
  // Destroy, so the view keeps no pointer to a frame that is going away.
  if (deleteWindow) {
    if (wxWindow* frame = view.GetFrame()) {
      view.SetFrame(nullptr);
      frame->Destroy();
    }
  }
  return true;
}

// No hint means the data changed. A hint of another class gives -1, which the graph ignores and
// the table answers with a plain refresh.
long HintOf(const wxObject* hint) {
  if (!hint) return kSourceHintData;
  const ViewHint* update = ViewHint::From(hint);
  return update ? update->Hint() : -1;
}

wxDocTemplate*& TableTemplateSlot() {
  static wxDocTemplate* slot = nullptr;
  return slot;
}

}  // namespace

// --- Display settings ----------------------------------------------------------

wxFont DisplayFont(const LogFont& font, int ppiY) {
  // The sign of lfHeight is dropped: -16 and 16 both ask for 16 pixels, and the width of 0 lets
  // the face choose its own. A height of 0 gives a 10-point font instead.
  const int pixels = std::abs(font.lfHeight);
  wxFontInfo info = pixels > 0 ? wxFontInfo(wxSize(0, pixels)) : wxFontInfo(std::max(1, ppiY) > 0 ? 10 : 10);
  if (!font.lfFaceName.empty()) info.FaceName(Wx(font.lfFaceName));
  if (font.lfWeight > 0) info.Weight(font.lfWeight);
  info.Italic(font.lfItalic != 0).Underlined(font.lfUnderline != 0).Strikethrough(font.lfStrikeOut != 0);
  return wxFont(info);
}

plotix::AxisProps GraphAxisProps(const DisplayProps& p) {
  plotix::AxisProps a = plotix::AxisProps::Defaults();
  GetAxisProps(p, a);
  return a;
}

plotix::GraphFonts GraphFontsOf(const DisplayProps& p, int) {
  plotix::GraphFonts f;
  GetGraphFonts(p, f);
  return f;
}

DisplayProps SourceDisplayProps(bool screen, const DeviceResolution& device) {
  // On screen the suite's own settings are used and device is ignored. Without the suite, and for
  // print in either case, the settings are loaded afresh for the given resolution.
  if (screen)
    if (VelrixApp* app = SuiteApp()) return app->GetSysProps(true);
  DisplayProps props;
  props.Load(device, screen ? RenderScreen : RenderPrint);
  return props;
}

// --- Graph view ----------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(SourceView, wxView);

SourceView::SourceView() = default;
SourceView::~SourceView() = default;

SourceDoc* SourceView::GetDocument() const { return wxDynamicCast(wxView::GetDocument(), SourceDoc); }

// The order matters. The label and settings calls use graph_ directly, so the control comes first;
// handle_ is set before the notifications are bound, because DrawGraph depends on it; and the
// ranges are set before the frame is shown.
bool SourceView::OnCreate(wxDocument* doc, long flags) {
  if (!wxView::OnCreate(doc, flags)) return false;
  wxFrame* frame = NewSourceFrame(doc, this);
  SetFrame(frame);
  frame->SetMenuBar(SourceMenuBar(true));
  graph_ = new plotix::PlotixWindow(frame, wxID_ANY, wxDefaultPosition, frame->GetClientSize(), wxHSCROLL | wxVSCROLL);
  graph_->SetNumGraphs(1, 5);
  AssignLabels();
  AssignParams(SourceDisplayProps(true));
  const Rect margins{90, 15, 10, 20};
  graph_->SetGraphBounds(false, &margins);
  handle_ = graph_->GetFastAccess();
  frame->Bind(platform::ui::EVT_CONTROL_NOTIFY, &SourceView::OnChildNotify, this);
  // One handler for the whole id range, so the join and plot commands must lie between these two
  // ids. OnMenu skips other ids that fall inside.
  frame->Bind(wxEVT_MENU, &SourceView::OnMenu, this, ToWxId(kCmdProperties), ToWxId(kCmdViewAsTable));
  frame->Bind(wxEVT_MENU, &SourceView::OnMenu, this, wxID_COPY);
  frame->Bind(wxEVT_UPDATE_UI, &SourceView::OnMenuUpdate, this, ToWxId(kCmdJoinPoints), ToWxId(kCmdPlotPoints));
  SetGraphRanges(false);
  frame->Show(true);
  Activate(true);
  return true;
}

bool SourceView::OnClose(bool deleteWindow) {
  if (!CloseSourceView(*this, deleteWindow)) return false;
  // Cleared only once the close has gone through: the control goes with its frame, and later calls
  // stop at the null tests.
  graph_ = nullptr;
  handle_ = nullptr;
  return true;
}

void SourceView::AssignLabels() {
  xTitle_ = SourceString(kIdsEnergyAxis);
  yTitle_ = SourceString(kIdsCountsAxis);
  // Axis 0 is x and 1 is y. The titles are members, so the pointers handed over in props.name stay
  // valid after this call.
  for (int axis = 0; axis < 2; ++axis) {
    plotix::AxisPropsStruct props;
    props.mask = plotix::PLOTIX_AXIS_NAME;
    props.name = axis == 0 ? xTitle_.data() : yTitle_.data();
    graph_->SetAxisProps(axis, &props);
  }
}

void SourceView::AssignParams(const DisplayProps& props) {
  screenProps_ = props;
  axisProps_ = GraphAxisProps(props);
  graph_->SetGradProps(&axisProps_, false);
  const plotix::GraphFonts fonts = GraphFontsOf(props, 96);
  graph_->SetGraphFonts(&fonts, false);
}

void SourceView::Redraw() {
  if (graph_) graph_->InvalidateGraph(false, nullptr);
}

void SourceView::OnUpdate(wxView*, wxObject* hint) {
  if (!graph_) return;
  switch (HintOf(hint)) {
    case kSourceHintRedraw: Redraw(); break;
    // Hints 2 and 3 fetch the display settings again and do not go through SetGraphRanges, which
    // would set the axes anew.
    case 2:
    case 3:
      AssignParams(SourceDisplayProps(true));
      Redraw();
      break;
    case kSourceHintData:
      SetGraphRanges(false);
      Redraw();
      break;
    default: break;
  }
}

// Loads the points and sets both axes to their full range, then puts back the part the user had
// zoomed to. The displayed range has to be read first, since setting fullView replaces it;
// hadPoints is likewise read before the arrays are cleared.
void SourceView::SetGraphRanges(bool redraw) {
  SourceDoc* doc = GetDocument();
  if (!graph_ || !doc) return;
  const SourceDistribution& s = doc->GetData();
  plotix::AxisDisplayRangeStruct shown[2];
  graph_->GetAxisDisplayRange(0, &shown[0]);
  graph_->GetAxisDisplayRange(1, &shown[1]);
  const bool hadPoints = !x_.empty();

  x_.clear();
  y_.clear();
  for (const SourceDataPt& p : s.continuum) {
    x_.push_back(p.energy);
    y_.push_back(p.intensity);
  }

  // Energy runs from 0 to the source energy. With no continuum it goes 1% further, so 40 becomes
  // 40.4 and a line at 40 is not on the edge. Intensity runs from 0 to the maximum.
  const double full[2][2] = {{0.0, s.continuum.empty() ? s.energy * 1.01 : s.energy}, {0.0, s.GetMaxI()}};
  bool wasFull = true;
  for (int axis = 0; axis < 2; ++axis) {
    plotix::AxisPropsStruct props;
    props.mask = plotix::PLOTIX_AXIS_RANGE | plotix::PLOTIX_AXIS_ZOOM;
    graph_->GetAxisProps(axis, &props);
    // Read before fullView is forced on below. wasFull stays true only if both axes were in full
    // view.
    wasFull = wasFull && props.fullView;
    props.min = full[axis][0];
    props.max = full[axis][1];
    props.fullView = true;
    props.redraw = axis == 1 && redraw;
    props.mask = plotix::PLOTIX_AXIS_RANGE | plotix::PLOTIX_AXIS_ZOOM;
    graph_->SetAxisProps(axis, &props);
  }
  const bool sameAsFull = shown[0].min == full[0][0] && shown[0].max == full[0][1] && shown[1].min == full[1][0] &&
                          shown[1].max == full[1][1];
  // A zoom is restored only if there were points before, some axis was zoomed and the old view is
  // not already the new full range. A view of 5 to 10 on a 0 to 40 axis thus survives an edit; on
  // the first load there is nothing to restore. Only the y call asks for a redraw, so x is already
  // in place by then.
  if (hadPoints && !wasFull && !sameAsFull) {
    shown[0].redraw = false;
    graph_->SetAxisDisplayRange(0, &shown[0]);
    shown[1].redraw = true;
    graph_->SetAxisDisplayRange(1, &shown[1]);
  }
}

void SourceView::ToggleJoinPoints() {
  joinPoints_ = !joinPoints_;
  Redraw();
}

void SourceView::TogglePlotPoints() {
  plotPoints_ = !plotPoints_;
  Redraw();
}

std::vector<LineBar> SourceView::LineBars(int graphHeight, int barWidth) const {
  std::vector<LineBar> bars;
  SourceDoc* doc = GetDocument();
  if (!doc || !handle_) return bars;
  const SourceDistribution& s = doc->GetData();
  const int w = std::max(1, barWidth);
  const double dataWidth = plotix::GetXData(handle_, 0, w) - plotix::GetXData(handle_, 0, 0);
  // The range is widened by one bar width on each side, converted to energy, so a bar centred just
  // outside still shows its inner part.
  const double lo = plotix::GetXMin(handle_, 0) - dataWidth;
  const double hi = plotix::GetXMax(handle_, 0) + dataWidth;
  const size_t m = s.lines.size();
  size_t first = 0;
  while (first < m && s.lines[first].energy < lo) ++first;
  if (first == m) return bars;
  if (first > 0) --first;
  for (size_t i = first; i < m; ++i) {
    const CharLine& l = s.lines[i];
    // Over a continuum the intensity is relative to it: with 200 counts there and an intensity of
    // 0.5 the top is 200 * 1.5 = 300, so the bar adds 100. Without a continuum the bar stands on 0
    // and the intensity is its height in counts.
    const double base = s.continuum.empty() ? 0.0 : s.GetI(l.energy);
    const double top = s.continuum.empty() ? l.intensity : base * (l.intensity + 1.0);
    const int yBase = plotix::GetY(handle_, 0, base);
    // The inner max keeps the upper bound of clamp from falling below 0, which would be undefined;
    // a top under the base gives a bar of height 0.
    const int height = std::clamp(plotix::GetY(handle_, 0, top) - yBase, 0, std::max(0, graphHeight));
    bars.push_back({plotix::GetX(handle_, 0, l.energy), w, yBase, yBase + height});
    // Tested after the push, so the list can end with one line beyond the view.
    if (l.energy > hi) break;
  }
  return bars;
}

void SourceView::DrawGraph(GraphDC& dc, const Rect& graphRect, plotix::RenderTypes type) {
  SourceDoc* doc = GetDocument();
  if (!doc || !graph_) return;
  const SourceDistribution& s = doc->GetData();
  // A screen paint uses the screen settings even while a print is under way. Other types read
  // renderProps_ only while PrintPage or RenderOLE has rendering_ set.
  const DisplayProps& props = type == plotix::renderScreen || !rendering_ ? screenProps_ : renderProps_;
  if (s.continuum.empty() && s.lines.empty()) {
    dc.SetFont(DisplayFont(props.labelFont, 96));
    dc.SetTextColour(ToWxColour(props.labelColour));
    dc.TextOut(graphRect.Width() / 2, graphRect.Height() / 2, "No Data",
               platform::ui::TA_CENTER | platform::ui::TA_BASELINE);
    return;
  }
  // The continuum from the point before the displayed range to the first
  // point beyond it.
  const double xmin = plotix::GetXMin(handle_, 0);
  const double xmax = plotix::GetXMax(handle_, 0);
  // With points at 1, 2, 3, 4 and 5 and a view of 2.5 to 3.5, begin finds 3, start steps back to 2
  // and end stops at 4: three points, so the segments crossing both edges are drawn. When all
  // points lie left of the view the continuum is skipped, but the bars below are still drawn.
  auto begin = std::find_if(x_.begin(), x_.end(), [&](double x) { return x >= xmin; });
  if (begin != x_.end()) {
    size_t start = static_cast<size_t>(begin - x_.begin());
    if (start > 0) --start;
    size_t end = start;
    while (end + 1 < x_.size() && x_[end] <= xmax) ++end;
    plotix::DrawPlotStruct plot;
    plot.lineWidth = std::max(1, props.plotLineThickness);
    plot.lineColour = props.plotLineColour;
    plot.circleRadius = props.circleRadius;
    plot.circleWidth = std::max(1, props.circleThickness);
    plot.circleColour = props.circleColour;
    plot.hdc = &dc;
    plot.attribDC = &dc.AttribDC();
    plot.x = x_.data() + start;
    plot.y = y_.data() + start;
    plot.count = static_cast<std::uint32_t>(end - start + 1);
    plot.drawLines = joinPoints_;
    plot.drawCircles = plotPoints_;
    graph_->DrawPlot(0, &plot);
  }
  // The lines: red bars standing on the continuum. The settings' line
  // thickness is already in device units.
  const wxColour red(255, 0, 0);
  for (const LineBar& bar : LineBars(graphRect.Height(), props.plotLineThickness)) {
    // bar.x is the centre: at x 100 with width 3 the bar runs from 99 to 102.
    const int left = bar.x - bar.width / 2;
    dc.FillRect(left, bar.bottom, left + bar.width, bar.top, red);
  }
}

void SourceView::DrawGraphExtras(GraphDC& dc, const Rect& area, plotix::RenderTypes type) {
  SourceDoc* doc = GetDocument();
  if (!doc) return;
  const DisplayProps& props = type == plotix::renderScreen || !rendering_ ? screenProps_ : renderProps_;
  dc.SetFont(DisplayFont(props.labelFont, 96));
  dc.SetTextColour(ToWxColour(props.labelColour));
  // The DC's origin is the client's top-left corner with y upwards.
  dc.TextOut((area.left + area.right) / 2, -area.top, Wx(doc->GetData().description),
             platform::ui::TA_CENTER | platform::ui::TA_TOP);
}

wxString SourceView::TrackMouseMove(const plotix::PLOTIX_MOUSE& mouse) {
  wxString text;
  if (mouse.graph < 0 || !graph_) {
    text = Wx(SourceString(kIdsBlank));
  } else {
    Rect r;
    graph_->GetGraphR(0, &r);
    const int px = platform::ui::PointParamX(mouse.point);
    const int py = platform::ui::PointParamY(mouse.point);
    // Pixels are counted from the plot's lower left corner: with left 90 and bottom 300, the point
    // (140, 250) becomes 50 right and 50 up.
    const double x = plotix::GetXData(handle_, 0, px - r.left);
    const double y = plotix::GetYData(handle_, 0, r.bottom - py);
    text = Wx(platform::FormatPrintf("%0.3lf keV, %0.0lf counts", x, y));
  }
  if (VelrixApp* app = SuiteApp()) app->StatusText(text);
  return text;
}

void SourceView::OnChildNotify(ControlNotifyEvent& event) {
  if (!graph_ || event.Sender() != graph_) {
    event.Skip();
    return;
  }
  switch (event.Code()) {
    case plotix::PLOTIX_N_XTITLE: {
      auto* rec = event.Record<plotix::PLOTIX_PAINT>();
      if (rec->exponent) *rec->exponent = 0;  // energies are never scaled by a power of ten
      event.SetReply(0);
      break;
    }
    case plotix::PLOTIX_N_YTITLE: event.SetReply(0); break;
    case plotix::PLOTIX_N_DRAWGRAPH:
    case plotix::PLOTIX_N_BEGINPAINT: {
      auto* rec = event.Record<plotix::PLOTIX_PAINT>();
      // An exception must not escape into the control's paint code, so it ends here.
      try {
        if (event.Code() == plotix::PLOTIX_N_DRAWGRAPH)
          DrawGraph(*rec->hdc, rec->graphRect, rec->renderType);
        else
          DrawGraphExtras(*rec->hdc, rec->areaRect, rec->renderType);
        event.SetReply(1);
      } catch (const std::exception&) {
        event.SetReply(0);  // the control draws its default
      }
      break;
    }
    case plotix::PLOTIX_N_RANGE: event.SetReply(1); break;
    // The comma runs TrackMouseMove for its effect on the status line, then replies 1.
    case plotix::PLOTIX_N_MOUSEMOVE: event.SetReply((TrackMouseMove(*event.Record<plotix::PLOTIX_MOUSE>()), 1)); break;
    default: event.Skip(); break;
  }
}

void SourceView::OnMenu(wxCommandEvent& event) {
  SourceDoc* doc = GetDocument();
  const int id = event.GetId();
  if (id == wxID_COPY) {
    if (doc) doc->DoCopy();
  } else if (id == ToWxId(kCmdProperties)) {
    if (doc) doc->OnProperties(GetFrame());
  } else if (id == ToWxId(kCmdJoinPoints)) {
    ToggleJoinPoints();
  } else if (id == ToWxId(kCmdPlotPoints)) {
    TogglePlotPoints();
  } else if (id == ToWxId(kCmdViewAsTable)) {
    ViewAsTable();
  } else {
    event.Skip();
  }
}

void SourceView::OnMenuUpdate(wxUpdateUIEvent& event) {
  // Anything that is not the join command is taken as the plot command, so no other id may lie
  // between the two bound in OnCreate.
  event.Check(event.GetId() == ToWxId(kCmdJoinPoints) ? joinPoints_ : plotPoints_);
}

wxView* SourceView::ViewAsTable() { return SwitchView(GetDocument(), CLASSINFO(SourceTextView), SourceTableTemplate()); }

// The print framework that asks for the printout also deletes it. The view has to outlive it, as
// the page is drawn by PrintPage.
wxPrintout* SourceView::OnCreatePrintout() { return new SourcePrintout(*this); }

std::vector<wxString> SourceView::PrintedProperties(const SourceDistribution& s) {
  return {Wx("Source Spectrum Properties"), Wx("Source Type: " + s.GetSourceTypeStr()),
          Wx(platform::FormatPrintf("Energy (keV): %0.6lg", s.energy)),
          Wx(platform::FormatPrintf("Current (mA): %0.6lg", s.current))};
}

void SourceView::PrintGraph(wxDC& dc, const wxRect& rect, int ppiY) {
  if (!graph_ || rect.IsEmpty()) return;
  plotix::RenderStruct render;
  render.width = rect.width;
  render.height = rect.height;
  render.renderType = plotix::renderPrinter;
  render.fonts = GraphFontsOf(renderProps_, ppiY);
  render.axisProps = GraphAxisProps(renderProps_);
  render.attribDC = &dc;
  wxDCClipper clip(dc, rect);
  // RenderGraph gets only a width and a height, so the origin is moved to the corner of rect for
  // it and put back for the text that PrintPage draws next. The clip is set first, while rect is
  // still in page coordinates.
  const wxPoint origin = dc.GetDeviceOrigin();
  dc.SetDeviceOrigin(dc.LogicalToDeviceX(rect.x), dc.LogicalToDeviceY(rect.y));
  graph_->RenderGraph(&dc, &render);
  dc.SetDeviceOrigin(origin.x, origin.y);
}

void SourceView::PrintPage(wxDC& dc, const wxRect& page, const wxSize& ppi, int pageNumber, int pageCount) {
  SourceDoc* doc = GetDocument();
  if (!doc) return;
  // The settings are loaded for the printer's resolution before rendering_ is raised, because
  // DrawGraph and DrawGraphExtras read renderProps_ once it is true.
  renderProps_ = SourceDisplayProps(false, DeviceResolution{ppi.x, ppi.y});
  rendering_ = true;
  const DisplayProps& props = renderProps_;
  const int inchX = ppi.x, inchY = ppi.y;
  const int middle = page.y + page.height / 2;
  // Starts from the upper half of the page, with one inch free on the left and three quarters
  // above and on the right: 300, 225 and 225 at 300 dots an inch.
  wxRect body(wxPoint(page.x + inchX, page.y + inchY * 3 / 4), wxPoint(page.GetRight() - inchX * 3 / 4, middle));
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);

  // Header and footer in an 8-point Arial.
  LogFont small;
  // Points to pixels, rounded: at 600 dots an inch 8 * 600 / 72 gives 67. The minus is the LOGFONT
  // form for a character height; DisplayFont drops it.
  small.lfHeight = -MulDiv(8, inchY, 72);
  small.lfFaceName = "Arial";
  dc.SetFont(DisplayFont(small, inchY));
  dc.SetTextForeground(*wxBLACK);
  auto centred = [&](const wxString& text, int x, int y) {
    dc.DrawText(text, x - dc.GetTextExtent(text).x / 2, y);
  };
  const int headerY = page.y + inchY * 3 / 8;
  centred("Velrix EDS for Windows", page.x + page.width / 2, headerY);
  // Uses the height of the small font, so it has to be worked out before the title font is
  // selected.
  const int footerY = page.GetBottom() - inchY * 3 / 8 - dc.GetCharHeight();
  dc.DrawText(wxDateTime::Now().Format("%A, %B %d, %Y"), body.x, footerY);
  centred("XRF Source Spectrum", (body.x + body.GetRight()) / 2,
          footerY);
  const wxString pages = wxString::Format("Page %d of %d", pageNumber, pageCount);
  dc.DrawText(pages, body.GetRight() - dc.GetTextExtent(pages).x, footerY);

  // The caption, the frame and the graph in the upper half.
  const wxFont titleFont = DisplayFont(props.titleFont, inchY);
  dc.SetFont(titleFont);
  dc.SetTextForeground(ToWxColour(props.titleColour));
  const int titleHeight = dc.GetCharHeight();
  dc.DrawText(Wx("Source Spectrum Properties"), body.x, body.y);
  body.SetTop(body.y + titleHeight * 3 / 2);
  dc.SetPen(wxPen(*wxBLACK, std::max(1, props.axisThickness)));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(body);
  const wxFont textFont = DisplayFont(props.textFont, inchY);
  dc.SetFont(textFont);
  const int textHeight = dc.GetCharHeight();
  // Inset by one text height on each side, which is why the text font is selected before the graph
  // is drawn.
  PrintGraph(dc, body.Deflate(textHeight), inchY);

  // The properties in the lower half.
  wxRect lower(wxPoint(page.x + inchX, (page.GetBottom() + page.y + titleHeight) / 2),
               wxPoint(page.GetRight() - inchX * 3 / 4, page.GetBottom() - inchY * 3 / 4));
  // Selected again, because drawing the graph may leave another font in the DC; the line step and
  // indent below are measured with it.
  dc.SetFont(textFont);
  dc.SetTextForeground(ToWxColour(props.textColour));
  wxFontMetrics metrics = dc.GetFontMetrics();
  const int step = metrics.height + metrics.externalLeading;
  const int indent = 2 * metrics.averageWidth;
  const std::vector<wxString> lines = PrintedProperties(doc->GetData());
  int y = lower.y + step / 2;
  for (size_t i = 0; i < lines.size(); ++i, y += step) dc.DrawText(lines[i], lower.x + (i == 0 ? 0 : indent), y);
  rendering_ = false;
}

void SourceView::RenderOLE(wxDC& dc, const wxSize& size) {
  if (!graph_) return;
  // As in PrintPage, renderProps_ must be loaded before rendering_ is set. The graph alone fills
  // the given size, without header, frame or properties, at 2540 units to the inch.
  renderProps_ = SourceDisplayProps(false, DeviceResolution{2540, 2540});
  rendering_ = true;
  plotix::RenderStruct render;
  render.width = size.x;
  render.height = size.y;
  render.renderType = plotix::renderMetafile;
  render.fonts = GraphFontsOf(renderProps_, 2540);
  render.axisProps = GraphAxisProps(renderProps_);
  render.attribDC = &dc;
  graph_->RenderGraph(&dc, &render);
  rendering_ = false;
}

bool SourcePrintout::OnPrintPage(int page) {
  wxDC* dc = GetDC();
  if (!dc) return false;
  // At the DC's resolution: a preview's DC is scaled to show the page whole.
  const wxSize paper = FitPageAtDCResolution(*this);
  int w = paper.x, h = paper.y, ppiX = dc->GetPPI().x, ppiY = dc->GetPPI().y;
  // Fallbacks for a DC that reports no size or resolution. With 0 dots an inch the margins and the
  // small font's height in PrintPage would collapse to 0.
  if (w <= 0 || h <= 0) dc->GetSize(&w, &h);
  if (ppiX <= 0 || ppiY <= 0) ppiX = ppiY = 96;
  view_.PrintPage(*dc, wxRect(0, 0, w, h), wxSize(ppiX, ppiY), page, 1);
  return true;
}

void SourcePrintout::GetPageInfo(int* minPage, int* maxPage, int* from, int* to) {
  *minPage = *maxPage = *from = *to = 1;
}

// --- Table view --------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(SourceTextView, wxView);

SourceDoc* SourceTextView::GetDocument() const { return wxDynamicCast(wxView::GetDocument(), SourceDoc); }

bool SourceTextView::OnCreate(wxDocument* doc, long flags) {
  if (!wxView::OnCreate(doc, flags)) return false;
  wxFrame* frame = NewSourceFrame(doc, this);
  SetFrame(frame);
  frame->SetMenuBar(SourceMenuBar(false));
  // On failure the frame is taken down again and the view left without one, so false leaves
  // nothing half built.
  if (!cells_.Create(wxHSCROLL | wxVSCROLL, wxRect(wxPoint(0, 0), frame->GetClientSize()), frame, wxID_ANY)) {
    frame->Destroy();
    SetFrame(nullptr);
    return false;
  }
  // cells_ is the interface and grid_ the window behind it: event senders are compared with grid_,
  // and a null grid_ tells the other methods that the view is closed.
  grid_ = dynamic_cast<cellix::CellixWindow*>(cells_.GetWindow());
  cells_.SetDrawMode(false);
  cellix::CellixProperties p;
  cells_.GetGridProperties(&p);
  p.horzLines = false;
  p.vertLineColour = cellix::CellixRGB(192, 192, 192);
  p.backColour = platform::ui::GetSysColour(platform::ui::SysColour::Window);
  p.resizeRows = false;
  p.multiSelect = p.autoHideVScroll = p.autoHideHScroll = true;
  p.showFocusHeaders = p.showSelectHeaders = false;
  p.vertLines = p.resizeCols = true;
  p.selectMode = 2;
  p.rowHeaderStyle = p.colHeaderStyle = 1;
  cells_.SetGridProperties(&p);
  cells_.SetNumCols(kSourceTableColumns);
  SetColumnWidths();
  cells_.SetDrawMode(true);
  frame->Bind(platform::ui::EVT_CONTROL_NOTIFY, &SourceTextView::OnChildNotify, this);
  frame->Bind(wxEVT_MENU, &SourceTextView::OnMenu, this, ToWxId(kCmdProperties));
  frame->Bind(wxEVT_MENU, &SourceTextView::OnMenu, this, ToWxId(kCmdViewAsGraph));
  frame->Bind(wxEVT_MENU, &SourceTextView::OnMenu, this, wxID_COPY);
  // The context menu is popped up on grid_, so Insert and Delete arrive there, while the menu
  // bar's commands arrive at the frame.
  grid_->Bind(wxEVT_CONTEXT_MENU, &SourceTextView::OnContextMenu, this);
  grid_->Bind(wxEVT_MENU, &SourceTextView::OnMenu, this, ToWxId(kCmdInsertRow));
  grid_->Bind(wxEVT_MENU, &SourceTextView::OnMenu, this, wxID_DELETE);
  SetRowCount();
  frame->Show(true);
  Activate(true);
  return true;
}

bool SourceTextView::OnClose(bool deleteWindow) {
  if (!CloseSourceView(*this, deleteWindow)) return false;
  grid_ = nullptr;
  return true;
}

void SourceTextView::SetColumnWidths() {
  if (!grid_) return;
  cells_.SetDrawMode(false);
  wxClientDC dc(grid_);
  dc.SetFont(grid_->GridFont());
  // The unit is the width of an O in the grid's font: 8 pixels give columns of 40, 120 and 120.
  const int w = dc.GetTextExtent("O").x;
  cells_.SetColWidth(0, 5 * w);
  cells_.SetColWidth(1, 15 * w);
  cells_.SetColWidth(2, 15 * w);
  cells_.SetDrawMode(true);
}

void SourceTextView::SetRowCount() {
  SourceDoc* doc = GetDocument();
  if (!grid_ || !doc) return;
  cells_.SetDrawMode(false);
  // Only the count is handed to the grid; DrawCell fetches the text at paint time, so the refresh
  // is needed even when the count is unchanged.
  cells_.SetNumRows(static_cast<unsigned>(SourceTableRows(doc->GetData())));
  cells_.SetDrawMode(true);
  grid_->Refresh();
}

void SourceTextView::OnUpdate(wxView*, wxObject* hint) {
  if (!grid_) return;
  switch (HintOf(hint)) {
    case 2:
    case 3: SetColumnWidths(); break;
    case kSourceHintData: SetRowCount(); break;
    default: grid_->Refresh(); break;
  }
}

void SourceTextView::DrawCell(const cellix::CellixDrawItem& item) {
  using platform::ui::SysColour;
  SourceDoc* doc = GetDocument();
  wxDC& dc = *item.dc;
  const int row = item.item->row, col = item.item->col;
  const wxRect r = item.rcItem.ToWx();
  // Row 0 and column 0 are headings and never take the selection colours.
  const bool header = row == 0 || col == 0;
  const bool selected = !header && (item.itemState & cellix::ODS_SELECTED);
  const auto sys = [](SysColour c) { return ToWxColour(platform::ui::GetSysColour(c)); };
  const wxColour back = header ? sys(SysColour::ButtonFace) : selected ? sys(SysColour::Highlight) : sys(SysColour::Window);
  const wxColour text = header ? sys(SysColour::ButtonText)
                               : selected ? sys(SysColour::HighlightText) : sys(SysColour::WindowText);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(back));
  dc.DrawRectangle(r);
  if (selected && (item.itemState & cellix::ODS_FOCUS) && cells_.IsCellFocus(row, col))
    platform::ui::DrawFocusRect(dc, r);
  if (!doc) return;
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetTextForeground(text);
  int x = r.x + 5;
  // The title spans both columns: column 2 continues column 1's text.
  if (row == 1 && col == 2) x -= cells_.GetColWidth(1);
  // In row 1 both columns get the whole title. With column 1 at 120 pixels, column 2 starts its
  // copy 115 pixels left of its own edge, so the letters fall where column 1 put them.
  dc.DrawText(Wx(SourceTableCell(doc->GetData(), row, col)), x, r.y);
}

void SourceTextView::OnChildNotify(ControlNotifyEvent& event) {
  SourceDoc* doc = GetDocument();
  if (!grid_ || !doc || event.Sender() != grid_) {
    event.Skip();
    return;
  }
  SourceDistribution& data = doc->GetData();
  switch (event.Code()) {
    case cellix::CELLIX_DRAWITEM:
      DrawCell(*event.Record<cellix::CellixDrawItem>());
      event.SetReply(1);
      break;
    case cellix::CELLIX_DBLCLICK: {
      auto* rec = event.Record<cellix::CellixMouseNotify>();
      const SourceRowKind kind = ClassifySourceRow(data, rec->row).kind;
      // Point and line rows answer 1 in each column, also in column 0, which cannot be edited.
      const bool tableRow = kind == SourceRowKind::Point || kind == SourceRowKind::Line;
      event.SetReply(tableRow || SourceTableCanEdit(data, rec->row, rec->col) ? 1 : 0);
      break;
    }
    case cellix::CELLIX_EDITSTART: {
      auto* rec = event.Record<cellix::CellixEditNotify>();
      if (!SourceTableCanEdit(data, rec->row, rec->col) || !rec->edit) {
        event.SetReply(0);
        break;
      }
      PrepareCellEdit(*rec->edit, Wx(SourceTableEditText(data, rec->row, rec->col)));
      if (rec->row < kSourceTableFirstPoint) editRow_ = rec->row;
      event.SetReply(1);
      break;
    }
    case cellix::CELLIX_EDITEND: {
      auto* rec = event.Record<cellix::CellixEditNotify>();
      event.SetReply(1);
      if (rec->col == 0 || rec->row == 0 || !rec->edit) break;
      if (rec->cancel) {
        cells_.RedrawCell(rec->row, rec->col, false);
        break;
      }
      const int landed = SourceTableApplyEdit(data, rec->row, rec->col, rec->edit->GetValue().utf8_string());
      editRow_ = -1;
      if (landed < 0) break;
      // A new energy can move the item to another row. The selection follows it before the hint
      // below makes the views update.
      if (landed != rec->row) {
        cells_.SetSelect(rec->row, 1, false, true);
        cells_.SetSelect(landed, 1, true, true);
      }
      doc->Modify(true);
      UpdateSourceViews(*doc, kSourceHintData);
      break;
    }
    default: event.Skip(); break;
  }
}

// The menu opens on the index column only, from the first point row down. That includes the Lines
// title, where Insert appends a point and Delete is greyed out.
bool SourceTextView::ContextMenuAt(int row, int col) const { return col == 0 && row >= kSourceTableFirstPoint; }

bool SourceTextView::CanDeleteContextRow() const {
  SourceDoc* doc = GetDocument();
  return doc && SourceTableCanDelete(doc->GetData(), menuRow_);
}

void SourceTextView::OnContextMenu(wxContextMenuEvent& event) {
  if (!grid_) return;
  wxPoint at = event.GetPosition();
  // A menu opened from the keyboard has no position; the grid's corner stands in for it.
  at = at == wxDefaultPosition ? wxPoint(0, 0) : grid_->ScreenToClient(at);
  int row = -1, col = -1;
  cells_.GetCellFromPosition(at, row, col);
  if (!ContextMenuAt(row, col)) return;
  // Stored before the menu opens: CanDeleteContextRow reads it at once, and InsertRow and
  // DeleteRow after the choice.
  menuRow_ = row;
  menuCol_ = col;
  wxMenu menu;
  menu.Append(ToWxId(kCmdInsertRow), "Insert");
  menu.Append(wxID_DELETE, "Delete");
  menu.Enable(wxID_DELETE, CanDeleteContextRow());
  grid_->PopupMenu(&menu, at);
}

void SourceTextView::InsertRow() {
  SourceDoc* doc = GetDocument();
  if (!doc || menuRow_ < 0) return;
  SourceTableInsert(doc->GetData(), menuRow_);
  doc->Modify(true);
  UpdateSourceViews(*doc, kSourceHintData);
}

void SourceTextView::DeleteRow() {
  SourceDoc* doc = GetDocument();
  if (!doc || menuRow_ < 0) return;
  SourceTableDelete(doc->GetData(), menuRow_);
  doc->Modify(true);
  UpdateSourceViews(*doc, kSourceHintData);
}

// Serves both the frame and grid_. Copy and properties without a document fall through to Skip.
void SourceTextView::OnMenu(wxCommandEvent& event) {
  SourceDoc* doc = GetDocument();
  const int id = event.GetId();
  if (id == ToWxId(kCmdInsertRow))
    InsertRow();
  else if (id == wxID_DELETE)
    DeleteRow();
  else if (id == wxID_COPY && doc)
    doc->DoCopy();
  else if (id == ToWxId(kCmdProperties) && doc)
    doc->OnProperties(GetFrame());
  else if (id == ToWxId(kCmdViewAsGraph))
    ViewAsGraph();
  else
    event.Skip();
}

wxView* SourceTextView::ViewAsGraph() { return SwitchView(GetDocument(), CLASSINFO(SourceView), SourceGraphTemplate()); }

// --- Templates ---------------------------------------------------------------------

wxDocTemplate* SourceTableTemplate() {
  wxDocTemplate*& slot = TableTemplateSlot();
  // Built on first use. With neither the suite nor a document manager the slot stays null;
  // SwitchView then cannot create a table view, and the next call here tries again.
  if (slot) return slot;
  wxDocManager* manager = wxDocManager::GetDocumentManager();
  if (VelrixApp* app = SuiteApp())
    slot = app->BuildDocTemplate(kIdrSourceTable, CLASSINFO(SourceDoc), CLASSINFO(wxDocMDIChildFrame),
                                 CLASSINFO(SourceTextView));
  // For a program that is not the suite, or when the suite built none. The constructor registers
  // the template with the manager, which is undone below.
  if (!slot && manager)
    slot = new wxDocTemplate(manager, "Source Spectrum Table", "*.ssp", "", "ssp", "Velrix.ssp.table",
                             "Velrix Source Spectrum Table", CLASSINFO(SourceDoc), CLASSINFO(SourceTextView),
                             wxTEMPLATE_INVISIBLE);
  // The table is a second view of a source document only: not offered for
  // File New or Open.
  if (slot && manager && manager->GetTemplates().Member(slot)) manager->DisassociateTemplate(slot);
  return slot;
}

void ReleaseSourceTemplates() {
  wxDocTemplate*& slot = TableTemplateSlot();
  if (!slot) return;
  if (wxDocManager* manager = wxDocManager::GetDocumentManager())
    if (manager->GetTemplates().Member(slot)) manager->DisassociateTemplate(slot);
  // Deleted here because the manager no longer lists the template and will not do so. The null
  // lets a second call pass and a later SourceTableTemplate build anew.
  delete slot;
  slot = nullptr;
}

wxDocTemplate* SourceGraphTemplate() {
  wxDocManager* manager = wxDocManager::GetDocumentManager();
  if (!manager) return nullptr;
  for (wxObject* t : manager->GetTemplates()) {
    // The table's template can have the same extension, but SourceTableTemplate takes it off this
    // list, so the search does not return it in place of the graph's.
    auto* tmpl = static_cast<wxDocTemplate*>(t);
    if (tmpl->GetDefaultExtension() == "ssp" || tmpl->GetDefaultExtension() == ".ssp") return tmpl;
  }
  return FindDocTemplate(kSourceDocType);
}

}  // namespace velrix
