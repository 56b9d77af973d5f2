/*
 * Implements the forms that show one analyte's calibration: coefficient boxes, a checked list of
 * standards and a graph, in an alpha-correction and a thickness-polynomial variant. The base view
 * builds the shared controls, turns checked standards into plot arrays and draws them when the
 * graph control asks; the derived views supply point positions, curves, axis labels and text. Each
 * derived view edits its own copy of the coefficients, loaded by DoDataExchange(false) and written
 * back by DoDataExchange(true) if it differs. Fits and calculated points are queued on the tree
 * view, and pending requests are killed before storing. Typed text is kept beside the numbers
 * because a blank box is a state of its own that enables Fit.
 */
#include "material/ui/analyteviews.h"

#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/print.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

#include "kolmmfc/ui/ownerdrawn.h"
#include "kolmmfc/ui/printing.h"
#include "material/ui/basetreeview.h"
#include "material/ui/formstrings.h"
#include "material/ui/materialframe.h"
#include "material/ui/materialtree.h"
#include "platform/ui/graph_dc.h"
#include "platform/ui/notify.h"
#include "velrix/pages/optionpages.h"

namespace material::ui {

using platform::ui::MakeColorRef;

namespace {

// printf with "%0.6lg" and the like; the C locale is the process's.
template <class... Args>
std::string Fmt(const char* format, Args... args) {
  // snprintf cuts the result at 511 characters plus the terminator, so one call should format one
  // line, not a whole table.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// The name is inserted by text replacement, not by printf, so a percent sign inside an analyte
// name is harmless. Each "%s" in the form string is replaced.
wxString WithName(int id, const std::string& name) {
  wxString text = FormString(id);
  text.Replace("%s", wxString::FromUTF8(name));
  return text;
}

// Parses a coefficient text: blank gives nothing and true; a number gives
// the value; anything else false.
bool ParseCoeff(const wxString& text, std::optional<double>& value) {
  // The value is reset first, so a true result with an empty optional means blank. Callers rely on
  // that to tell "no number given" from 0.
  value.reset();
  if (IsBlankCoeff(text)) return true;
  value = ParseNumberBox(text);
  return value.has_value();
}

// A coefficient text into target: blank keeps it (or sets 0 where blank
// means zero); the text the form showed for target keeps its full
// precision; another number replaces it. False, target unchanged, for a
// text that is no number.
bool ApplyCoeff(const wxString& text, double& target, bool blankIsZero = false) {
  std::optional<double> value;
  if (!ParseCoeff(text, value)) return false;
  if (!value) {
    if (blankIsZero) target = 0.0;
  } else if (text.Strip(wxString::both) != FormatNumber(target)) {
    // A value retyped in a different spelling from the one shown also lands here and is stored as
    // parsed. Only an exact match with the shown text, apart from outer spaces, leaves target
    // alone.
    target = *value;
  }
  return true;
}

// Prints the analyte page as a single-page job. It keeps a reference to the view and draws through
// it, so the view must outlive the printout.
class AnalytePrintout : public wxPrintout {
public:
  explicit AnalytePrintout(CalAnalyteView& view) : wxPrintout(view.PrintTitle()), view_(view) {}
  bool OnPrintPage(int) override {
    wxDC* dc = GetDC();
    if (!dc) return false;
    // At the DC's resolution: a preview's DC is scaled to show the page whole.
    const wxSize paper = FitPageAtDCResolution(*this);
    int w = paper.x, h = paper.y, ppiX = dc->GetPPI().x, ppiY = dc->GetPPI().y;
    // Falls back to the DC's own size when the fitted page is empty, since the layout needs a
    // positive width and height.
    if (w <= 0 || h <= 0) dc->GetSize(&w, &h);
    // One missing resolution replaces both, so the horizontal and vertical values stay consistent
    // with each other.
    if (ppiX <= 0 || ppiY <= 0) ppiX = ppiY = 96;
    view_.PrintPage(*dc, wxRect(0, 0, w, h), wxSize(ppiX, ppiY));
    return true;
  }
  bool HasPage(int page) override { return page == 1; }
  void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override {
    *minPage = *maxPage = *from = *to = 1;
  }

private:
  CalAnalyteView& view_;
};

}  // namespace

// Text made of spaces alone counts as blank. This one test decides both what keeps a stored number
// and what enables the Fit button.
bool IsBlankCoeff(const wxString& text) { return text.Strip(wxString::both).empty(); }

// --- CalAnalyteView ----------------------------------------------------------------------------

CalAnalyteView::CalAnalyteView(wxWindow* parent, MaterialFormHost* host, int dialogId)
    : BaseCalMaterialFormView(parent, host, dialogId) {
  // Coefficients on top; the standards beside the graph below them.
  auto* left = new wxBoxSizer(wxVERTICAL);
  auto* plotRow = new wxBoxSizer(wxHORIZONTAL);
  fit_ = new wxButton(this, IDC_AV_FIT, "Fit");
  plotRow->Add(fit_, 0, wxRIGHT, 12);
  plotRow->Add(new wxStaticText(this, wxID_ANY, "Plot:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  plotType_ = new wxChoice(this, IDC_AV_PLOT_TYPE);
  plotRow->Add(plotType_, 1, wxRIGHT, 12);
  plotNames_ = new wxCheckBox(this, IDC_AV_PLOT_NAMES, "Plot Standard Names");
  plotRow->Add(plotNames_, 0, wxALIGN_CENTER_VERTICAL);
  left->Add(plotRow, 0, wxEXPAND);
  auto* coeffs = new wxBoxSizer(wxHORIZONTAL);
  const int ids[] = {IDC_AV_A, IDC_AV_B, IDC_AV_C};
  const char* labels[] = {"a:", "b:", "c:"};
  // The index is shared by the ids, the labels and instr_, so box i belongs to coefficient i
  // wherever CoeffBox(i) or instr[i] is used.
  for (size_t i = 0; i < 3; ++i) {
    coeffs->Add(new wxStaticText(this, wxID_ANY, labels[i]), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    instr_[i] = new wxTextCtrl(this, ids[i], "", wxDefaultPosition, FromDIP(wxSize(100, -1)));
    coeffs->Add(instr_[i], 1, wxRIGHT, 8);
    // Every keystroke is applied at once, so the curve and the Fit button follow the typing. The
    // loading_ guard keeps out changes made while the form fills its own boxes.
    instr_[i]->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
      if (!loading_) OnKillCoeffs();
    });
    instr_[i]->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
      // The event must be skipped so that the native text control also sees the focus loss;
      // without it the caret and focus handling can go wrong.
      event.Skip();
      if (!loading_) OnKillCoeffs();
    });
  }
  left->Add(coeffs, 0, wxEXPAND | wxTOP, 8);
  coeffSizer_ = new wxBoxSizer(wxVERTICAL);
  left->Add(coeffSizer_, 0, wxEXPAND | wxTOP, 6);
  auto* lower = new wxBoxSizer(wxHORIZONTAL);
  auto* listColumn = new wxBoxSizer(wxVERTICAL);
  standards_ = new wxListCtrl(this, IDC_AV_STANDARDS, wxDefaultPosition, FromDIP(wxSize(240, 180)),
                              wxLC_REPORT | wxBORDER_SUNKEN);
  standards_->EnableCheckBoxes(true);
  listColumn->Add(standards_, 1, wxEXPAND);
  auto* checks = new wxBoxSizer(wxHORIZONTAL);
  auto* selectAll = new wxButton(this, IDC_AV_SELECT_ALL, "Select All");
  auto* clearAll = new wxButton(this, IDC_AV_CLEAR_ALL, "Clear All");
  checks->Add(selectAll, 0, wxRIGHT, 6);
  checks->Add(clearAll);
  listColumn->Add(checks, 0, wxTOP, 6);
  lower->Add(listColumn, 0, wxEXPAND | wxRIGHT, 8);
  graphSizer_ = new wxBoxSizer(wxVERTICAL);
  // If creation fails the form still works without a graph. The other methods test graph_ before
  // using its window.
  if (graph_.Create(wxBORDER_SUNKEN, wxRect(0, 0, FromDIP(400), FromDIP(320)), this, IDC_AV_GRAPH)) {
    graph_.GetWindow()->SetMinSize(FromDIP(wxSize(400, 320)));
    graphSizer_->Add(graph_.GetWindow(), 1, wxEXPAND);
  }
  lower->Add(graphSizer_, 1, wxEXPAND);
  left->Add(lower, 1, wxEXPAND | wxTOP, 8);
  BodySizer()->Add(left, 1, wxEXPAND);

  fit_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFit(); });
  plotType_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateDisplay(); });
  plotNames_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateDisplay(); });
  selectAll->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectall(); });
  clearAll->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClearAll(); });
  // One handler serves checking and unchecking. While loading_ is set the rows are being changed
  // in bulk, and the bulk code rebuilds the plot itself afterwards, once instead of per row.
  const auto onCheck = [this](wxListEvent&) {
    if (!loading_) SetPlotData();
  };
  standards_->Bind(wxEVT_LIST_ITEM_CHECKED, onCheck);
  standards_->Bind(wxEVT_LIST_ITEM_UNCHECKED, onCheck);
  Bind(platform::ui::EVT_CONTROL_NOTIFY, &CalAnalyteView::OnGraphNotify, this);
}

// Completes the layout. The derived constructors call it last, after adding their own rows to
// CoeffSizer().
void CalAnalyteView::Finish() { FinishLayout(); }

// Gives -1 when there is no calibration. A result of 0 or more therefore also tells the caller
// that GetMatlCal() is not null.
int CalAnalyteView::GetAnalytePos() const {
  const BaseMaterialCal* cal = GetMatlCal();
  return cal ? SelectedIn(MaterialFolder::Analytes, cal->GetNAnalytes()) : -1;
}

// The pointer refers into the calibration and is null when no analyte is selected. GetMatlCal()
// needs no second test here, because a position of 0 or more proves it.
const BaseAnalyteCal* CalAnalyteView::GetAnalyte() const {
  const int p = GetAnalytePos();
  return p >= 0 ? &GetMatlCal()->GetBaseCalAnalyte(static_cast<unsigned>(p)) : nullptr;
}

void CalAnalyteView::FirstLoad(const std::vector<int>& plotEntries) {
  // The list's columns serve as the "already set up" mark: DoDataExchange calls this on every
  // load, and a second pass would add the columns again.
  if (standards_->GetColumnCount() > 0) return;
  if (graph_) {
    access_.Init(graph_);
    graph_.SetNumGraphs(1, 5);
    const platform::ui::Rect margins{80, 15, 15, 20};
    graph_.SetGraphBounds(false, &margins);
    wxFont font = GetFont();
    font.SetFaceName("Arial");
    graph_.GetWindow()->SetFont(font);
  }
  // Splits the list evenly between the two columns. A client width of 240 gives 120 each; a list
  // not yet laid out counts as 80 wide and gives 40 each.
  const int w = std::max(80, standards_->GetClientSize().x);
  standards_->InsertColumn(0, FormString(kIdsColumnStandard), wxLIST_FORMAT_LEFT, w / 2);
  standards_->InsertColumn(1, FormString(kIdsCalibration), wxLIST_FORMAT_LEFT, w / 2);
  plotType_->Clear();
  // The position of an entry is the plot type number handed to PointXY and the axis label
  // functions, so the order of plotEntries must match their cases.
  for (int id : plotEntries) plotType_->Append(FormString(id));
  plotType_->SetSelection(0);
}

// Fills the list and stndPts_ with the calibration's standards as seen by analyte p. The caller
// must have checked that a calibration exists and p is valid. Entry s of stndPts_ is standard s,
// and SetPlotData must follow to bring the graph up to date.
void CalAnalyteView::LoadStandards(int p) {
  const BaseMaterialCal& cal = *GetMatlCal();
  const BaseAnalyteCal& analyte = cal.GetBaseCalAnalyte(static_cast<unsigned>(p));
  const unsigned i = static_cast<unsigned>(p);
  loading_ = true;
  standards_->DeleteAllItems();
  // Every entry is replaced by a fresh one, so results held for the previously shown analyte do
  // not carry over.
  stndPts_.assign(cal.GetNStandards(), StndPt());
  for (unsigned s = 0; s < cal.GetNStandards(); ++s) {
    const BaseStandardCal& standard = cal.GetBaseCalStandard(s);
    StndPt& pt = stndPts_[s];
    pt.name = standard.name;
    pt.label = cal.name;
    pt.energy = analyte.peakEnergy;
    pt.I = standard.GetI(i);
    pt.C = standard.GetC(i);
    pt.CError = standard.GetCError(i);
    pt.analyte = p;
    // A standard without a thickness gets 10.0, so the thickness is not 0 for any loaded point.
    pt.thickness = standard.thickness != 0.0 ? standard.thickness : 10.0;
    pt.thicknessError = standard.thicknessError;
    pt.IError = standard.GetIError(i);
    pt.density = standard.density;
    const long item = standards_->InsertItem(static_cast<long>(s), wxString::FromUTF8(pt.name));
    standards_->SetItem(item, 1, wxString::FromUTF8(cal.name));
    // The default check is looser than the plot's own test: a standard with C = 0 is checked here,
    // yet SetPlotData leaves it out because it wants values above 0.
    standards_->CheckItem(item, pt.C >= 0.0 && pt.I >= 0.0);
  }
  plotNames_->SetValue(false);
  loading_ = false;
}

bool CalAnalyteView::IsChecked(long item) const { return standards_->IsItemChecked(item); }

// The events are held back while the rows change, then the plot is rebuilt once for the final
// state.
void CalAnalyteView::CheckAll(bool check) {
  loading_ = true;
  for (long item = 0; item < standards_->GetItemCount(); ++item) standards_->CheckItem(item, check);
  loading_ = false;
  SetPlotData();
}

// Rebuilds the plot arrays from the checked standards, then sets both axis ranges and titles.
// plotX_, plotY_ and plotIndex_ always grow together; drawing and export walk them side by side.
// The arrays are refreshed even without a graph, because the text export reads them too.
void CalAnalyteView::SetPlotData() {
  plotX_.clear();
  plotY_.clear();
  plotIndex_.clear();
  // A choice box with no selection reports -1, which is treated as the first plot type.
  const int plotType = std::max(0, plotType_->GetSelection());
  double xMax = 0.0, yMax = 0.0;
  for (size_t k = 0; k < stndPts_.size(); ++k) {
    StndPt& pt = stndPts_[k];
    bool plotted = false;
    // Both values must be above 0. This is also what lets PointXY divide by pt.I without a test of
    // its own.
    if (pt.C > 0.0 && pt.I > 0.0) {
      long item = -1;
      // Finds the row by its name, ignoring case, and the first match counts. List rows and
      // stndPts_ are thus tied by name, not by index.
      for (long j = 0; j < standards_->GetItemCount(); ++j)
        if (standards_->GetItemText(j).IsSameAs(wxString::FromUTF8(pt.name), false)) {
          item = j;
          break;
        }
      double x = 0.0, y = 0.0;
      // PointXY comes last because it can do more than compute: in the alpha view it queues a
      // calculation for a point that has no value yet. Unchecked standards do not trigger that.
      if (item >= 0 && IsChecked(item) && PointXY(pt, plotType, x, y)) {
        plotX_.push_back(x);
        plotY_.push_back(y);
        // Keeps the way back from a plotted point to its standard, since skipped standards make k
        // differ from the point's position. With standards 0 and 2 plotted, plotIndex_ is {0, 2}.
        plotIndex_.push_back(static_cast<int>(k));
        xMax = std::max(xMax, x);
        yMax = std::max(yMax, y);
        plotted = true;
      }
    }
    pt.use = plotted ? 1 : 0;
  }
  // With nothing plotted the maxima are still 0, and an axis from 0 to 0 has no extent. Taking 1.0
  // gives an empty graph that runs to 1.1.
  if (yMax == 0.0) yMax = 1.0;
  if (xMax == 0.0) xMax = 1.0;
  // Leaves a tenth of headroom above the largest point: a maximum of 200 gives an axis end of 220.
  xMax_ = 1.1 * xMax;
  yMax_ = 1.1 * yMax;
  if (!graph_) return;
  const std::string titles[2] = {GetXLabel(plotType).utf8_string(), GetYLabel(plotType).utf8_string()};
  // The y axis goes first with redraw off; the x axis comes last with redraw on, when both ranges
  // are in place.
  for (int axis = 1; axis >= 0; --axis) {
    plotix::AxisPropsStruct props;
    props.mask = plotix::PLOTIX_AXIS_RANGE | plotix::PLOTIX_AXIS_NAME;
    props.min = 0.0;
    props.max = axis == 0 ? xMax_ : yMax_;
    // The property struct wants a writable character pointer, so the title is copied into a local
    // string that lives until SetAxisProps returns.
    std::string name = titles[axis];
    props.name = name.data();
    props.fullView = true;
    props.redraw = axis == 0;
    graph_.SetAxisProps(static_cast<unsigned>(axis), &props);
  }
  graph_.GetWindow()->Refresh();
}

void CalAnalyteView::OnGraphNotify(platform::ui::ControlNotifyEvent& event) {
  // Notifications from other child controls, such as the alpha view's grid, are passed on
  // untouched.
  if (!graph_ || event.Sender() != graph_.GetWindow()) {
    event.Skip();
    return;
  }
  switch (event.Code()) {
    case plotix::PLOTIX_N_DRAWGRAPH: {
      auto* rec = event.Record<plotix::PLOTIX_PAINT>();
      // The drawing request carries the DC to use, so the same code serves the screen, the printer
      // and the saved bitmap.
      DrawGraph(*rec->hdc, rec->graphRect.ToWx(), rec->renderType != plotix::renderScreen);
      event.SetReply(1);
      break;
    }
    case plotix::PLOTIX_N_RBUTTONDOWN:
    case plotix::PLOTIX_N_RBUTTONUP: {
      // Outside every graph the click is the form's; inside, the control
      // zooms back one level itself.
      const auto* mouse = event.Record<plotix::PLOTIX_MOUSE>();
      event.SetReply(mouse->graph < 0 ? 1 : 0);
      break;
    }
    default: event.Skip(); break;
  }
}

// Draws the plot's content in layers: circles, then names, then error bars and curves. The last
// two belong to plot type 0 and are left out for the others. It reads the arrays SetPlotData built
// and changes nothing.
void CalAnalyteView::DrawGraph(platform::ui::GraphDC& dc, const wxRect& graphRect, bool) {
  plotix::DrawPlotStruct plot;
  plot.lineWidth = 1;
  plot.lineColour = MakeColorRef(128, 128, 128);
  plot.circleRadius = 3;
  plot.circleWidth = 1;
  plot.circleColour = MakeColorRef(255, 0, 0);
  plot.hdc = &dc;
  plot.x = plotX_.data();
  plot.y = plotY_.data();
  plot.count = static_cast<std::uint32_t>(plotX_.size());
  plot.drawLines = false;
  plot.drawCircles = true;
  if (plot.count > 0) graph_.DrawPlot(0, &plot);
  // Limits y coordinates before they reach the DC, since a steep curve can run far outside the
  // axis. A computed 1000000 becomes 20000, still well off the visible graph.
  auto clampY = [](int y) { return std::clamp(y, -20000, 20000); };
  if (plotNames_->GetValue()) {
    dc.SetTextColour(*wxBLACK);
    for (size_t k = 0; k < plotX_.size(); ++k)
      dc.TextOut(access_.GetX(0, plotX_[k]), clampY(access_.GetY(0, plotY_[k])),
                 wxString::FromUTF8(stndPts_[static_cast<size_t>(plotIndex_[k])].name),
                 platform::ui::TA_CENTER | platform::ui::TA_BASELINE);
  }
  // The fitted curve is a function of the x values of plot type 0, so it would mean nothing on the
  // axes of the other types.
  if (std::max(0, plotType_->GetSelection()) != 0) return;
  dc.SetPen(wxPen(wxColour(255, 0, 0), 1));
  for (size_t k = 0; k < plotX_.size(); ++k) {
    // The ratio is relative to the point's y: y = 50 with r = 0.1 draws a bar from 45 to 55. A
    // ratio of 0 has no bar.
    const double r = ErrorRatio(stndPts_[static_cast<size_t>(plotIndex_[k])]);
    if (r == 0.0) continue;
    const int x = access_.GetX(0, plotX_[k]);
    dc.Line(x, clampY(access_.GetY(0, plotY_[k] * (1.0 - r))), x, clampY(access_.GetY(0, plotY_[k] * (1.0 + r))));
  }
  // Each curve is a function with its colour. CurveY comes first, then whatever the derived view
  // adds, so later ones are painted over earlier ones.
  std::vector<std::pair<std::function<double(double)>, wxColour>> curves;
  curves.emplace_back([this](double x) { return CurveY(x); }, wxColour(128, 255, 255));
  ExtraCurves(curves);
  const int width = graphRect.width;
  // Both edge pixels are included, so a width of 400 needs 401 points. The buffer is reused for
  // every curve, and a negative width leaves it empty, which the test before Polyline catches.
  std::vector<wxPoint> line(static_cast<size_t>(std::max(0, width + 1)));
  for (const auto& [curve, colour] : curves) {
    // Works from the screen back to the data: each pixel column is turned into an x value, the
    // curve is evaluated there, and the result is mapped to a y pixel. The curve therefore stays
    // smooth at any zoom.
    for (int px = 0; px <= width; ++px)
      line[static_cast<size_t>(px)] = wxPoint(px, clampY(access_.GetY(0, curve(access_.GetXData(0, px)))));
    dc.SetPen(wxPen(colour, 1));
    if (!line.empty()) dc.Polyline(line.data(), line.size());
  }
}

// Callers must pass values already filled with the current coefficients, because a blank or
// unreadable box leaves its entry as it was. All three boxes are read even after a failure, so
// texts is complete in either case.
bool CalAnalyteView::ReadInstrBoxes(std::array<double, 3>& values, std::array<wxString, 3>& texts) const {
  bool ok = true;
  for (size_t i = 0; i < 3; ++i) {
    texts[i] = instr_[i]->GetValue();
    if (!ApplyCoeff(texts[i], values[i])) ok = false;
  }
  return ok;
}

// Cancels the request of this type and, if its command is running, blocks until the tree has dealt
// with it. Callers can then change or store coefficients without that work still under way.
void CalAnalyteView::KillRequest(int type) {
  BaseMatlTreeView* tree = Tree();
  if (!tree || !tree->IsTypeAnalysing(type)) return;
  // The last request that started keeps its type while its command runs.
  const bool running = tree->GetCurrent().type == type;
  // Whether the command is running was noted before this call, so the decision to wait rests on
  // the state before the kill.
  tree->KillAnalysis(type);
  // Only a running command of this type is waited for; one queued behind
  // another kind of work is simply gone.
  if (!running) return;
  while (!tree->HandleThread()) wxMilliSleep(1);
}

// Queues work for the selected analyte, naming it by name. Without a tree or a selected analyte
// nothing is queued and nothing is reported.
void CalAnalyteView::Queue(int type) {
  BaseMatlTreeView* tree = Tree();
  const BaseAnalyteCal* analyte = GetAnalyte();
  if (!tree || !analyte) return;
  AnalysisQueueItem item;
  item.type = type;
  item.itemName = analyte->name;
  tree->StartAnalysis(item, true);
}

bool CalAnalyteView::OnEditCopy() {
  if (!wxTheClipboard->Open()) return false;
  wxTheClipboard->Clear();
  // The clipboard takes ownership of the data object, so it must not be deleted here.
  const bool done = wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(ExportText())));
  wxTheClipboard->Close();
  return done;
}

bool CalAnalyteView::OnCommand(int command) {
  // The command counts as handled even if the clipboard could not be opened; the result of the
  // copy is not passed on.
  if (command == kIdCmdEditCopy) {
    OnEditCopy();
    return true;
  }
  return BaseCalMaterialFormView::OnCommand(command);
}

bool CalAnalyteView::OnUpdateCommand(int command, wxUpdateUIEvent& event) {
  if (command != kIdCmdEditCopy) return false;
  // Copy is offered only with an analyte selected, because ExportText returns an empty text
  // without one.
  event.Enable(GetAnalyte() != nullptr);
  return true;
}

// Returns a new printout for the caller, or null when no analyte is selected and there is nothing
// to print.
wxPrintout* CalAnalyteView::CreatePrintout() { return GetAnalyte() ? new AnalytePrintout(*this) : nullptr; }

// Prints the page in two steps. PrintStandardPage draws the frame and calls back with the area for
// the graph; the rectangle it returns is then filled with the coefficients.
void CalAnalyteView::PrintPage(wxDC& dc, const wxRect& page, const wxSize&) {
  velrix::pages::StandardPageInfo info;
  info.paper = page;
  info.date = wxDateTime::Now();
  info.productName = wxString::FromUTF8(velrix::pages::ProgramProductName());
  const velrix::pages::StandardPageStyle style = velrix::pages::PrintPageStyle(dc);
  const wxRect body = velrix::pages::PrintStandardPage(
      dc, info, PageTitle(), PageSubtitle(), true, style, [this](wxDC& target, const wxRect& area) {
        if (!graph_ || area.IsEmpty()) return;
        plotix::RenderStruct render;
        render.width = area.width;
        render.height = area.height;
        render.renderType = plotix::renderPrinter;
        // Fonts and axis settings are taken from the graph on screen, so the printed graph shows
        // the same ranges and titles.
        graph_.GetGraphFonts(&render.fonts);
        graph_.GetGradProps(&render.axisProps);
        render.attribDC = &target;
        // The clip must be set before the origin moves, because area is given in page coordinates.
        wxDCClipper clip(target, area);
        const wxPoint origin = target.GetDeviceOrigin();
        // RenderGraph is given a size but no position, so the origin is moved to the area's corner
        // to place the graph. It is put back straight after, or the rest of the page would shift.
        target.SetDeviceOrigin(target.LogicalToDeviceX(area.x), target.LogicalToDeviceY(area.y));
        graph_.RenderGraph(&target, &render);
        target.SetDeviceOrigin(origin.x, origin.y);
      });
  const wxFont previous = dc.GetFont();
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  // The font must be set before PrintCoefficients, since LineWriter takes its line height and
  // character width from the DC's font when it is constructed.
  dc.SetFont(PrintedFont(dc, MakeFontFromLogFont(style.textFont)));
  dc.SetTextForeground(*wxBLACK);
  PrintCoefficients(dc, body);
  dc.SetFont(previous);
}

// Renders the graph into a bitmap of the window's client size and saves it. Returns false without
// a graph, with an empty window, or when the file cannot be written. wxWidgets needs its PNG
// handler registered for this.
bool CalAnalyteView::SaveGraphPng(const wxString& path) {
  if (!graph_) return false;
  const wxSize size = graph_.GetWindow()->GetClientSize();
  if (size.x <= 0 || size.y <= 0) return false;
  wxBitmap bitmap(size);
  wxMemoryDC dc(bitmap);
  // A new bitmap has undefined content, so it is cleared to white before the graph is drawn over
  // it.
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  plotix::RenderStruct render;
  render.width = size.x;
  render.height = size.y;
  render.renderType = plotix::renderScreen;
  graph_.GetGraphFonts(&render.fonts);
  graph_.GetGradProps(&render.axisProps);
  render.attribDC = &dc;
  graph_.RenderGraph(&dc, &render);
  // The bitmap must be released from the DC before it is read; on some platforms a selected bitmap
  // cannot be converted.
  dc.SelectObject(wxNullBitmap);
  return bitmap.ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG);
}

// --- the page's text lines ----------------------------------------------------------------------

namespace {

// Lines down a text area, continuing in a new column at the bottom.
class LineWriter {
public:
  // Metrics are read once here, so the DC's font must already be set and must not change while the
  // writer is in use. The first line starts half a line height below the top of the area.
  LineWriter(wxDC& dc, const wxRect& area) : dc_(dc), area_(area) {
    const wxFontMetrics m = dc.GetFontMetrics();
    step_ = m.height + m.externalLeading;
    average_ = std::max(1, m.averageWidth);
    y0_ = area.y + m.height / 2;
    x_ = area.x;
    y_ = y0_;
  }
  void Line(const wxString& text) {
    dc_.DrawText(text, x_, y_);
    Advance(1);
  }
  void Skip(int lines) { Advance(lines); }
  // A new column this many average characters to the right when the next
  // line would pass the bottom.
  void SetColumnWidth(int chars) { columnChars_ = chars; }

private:
  // Moves down and starts a new column when the next line would not fit. With a step of 20, y0_ at
  // 10 and the bottom at 100, a line at 70 moves y_ to 90; 90 + 20 passes 100, so x_ moves right
  // by 30 characters and y_ restarts at 30. New columns begin one line below the first, level with
  // its second line.
  void Advance(int lines) {
    y_ += lines * step_;
    if (y_ + step_ > area_.GetBottom()) {
      x_ += columnChars_ * average_;
      y_ = y0_ + step_;
    }
  }
  wxDC& dc_;
  wxRect area_;
  int step_ = 1, average_ = 1, y0_ = 0, x_ = 0, y_ = 0, columnChars_ = 30;
};

}  // namespace

// --- CalAnalyteAlphaView -------------------------------------------------------------------------

CalAnalyteAlphaView::CalAnalyteAlphaView(wxWindow* parent, MaterialFormHost* host)
    : CalAnalyteView(parent, host, IDD_CALANALYTE_ALPHA) {
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* clearAlpha = new wxButton(this, IDC_AV_CLEAR_ALPHA, "Clear Alpha");
  auto* zeroAlpha = new wxButton(this, IDC_AV_ZERO_ALPHA, "Zero Alpha");
  clearBeta_ = new wxButton(this, IDC_AV_CLEAR_BETA, "Clear Beta");
  zeroBeta_ = new wxButton(this, IDC_AV_ZERO_BETA, "Zero Beta");
  for (wxButton* b : {clearAlpha, zeroAlpha, clearBeta_, zeroBeta_}) buttons->Add(b, 0, wxRIGHT, 4);
  // The grid is the form's own child: its drawing requests reach the form.
  auto* group = new wxBoxSizer(wxVERTICAL);
  group->Add(new wxStaticText(this, wxID_ANY, "Coefficients"), 0, wxBOTTOM, 4);
  FormGrid::Columns cells;
  // Column 0 holds the row labels and has no title; column c shows analyte c - 1.
  cells.title = [this](int column) -> wxString {
    const BaseMaterialCal* cal = GetMatlCal();
    if (!cal || column < 1 || static_cast<unsigned>(column) > cal->GetNAnalytes()) return {};
    return wxString::FromUTF8(cal->GetAnalyte(static_cast<unsigned>(column - 1)).name);
  };
  // Maps grid cells to the stored texts: row 1 holds the alphas, and row r from 2 on holds beta
  // row r - 2. Values sit from column 1, so column c reads index c - 1.
  cells.text = [this](int row, int column) -> wxString {
    const BaseMaterialCal* cal = GetMatlCal();
    if (column == 0) {
      if (row == 1) return "alpha";
      // Rasberry-Heinrich has a single beta row, so its label names no analyte.
      if (reductionType_ == RasberryHeinrich) return "beta";
      const unsigned j = static_cast<unsigned>(row - 2);
      return cal && j < cal->GetNAnalytes() ? wxString::Format("beta (%s)", wxString::FromUTF8(cal->GetAnalyte(j).name))
                                            : wxString("beta");
    }
    const size_t c = static_cast<size_t>(column - 1);
    if (row == 1) return c < alphaStrs_.size() ? alphaStrs_[c] : wxString();
    if (!IsBetaCell(row, column)) return {};
    return betaStrs_[static_cast<size_t>(row - 2)][c];
  };
  cells.editable = [this](int row, int column) {
    return (row == 1 && static_cast<size_t>(column) <= alphaStrs_.size()) || IsBetaCell(row, column);
  };
  cells.editText = [this](int row, int column) { return grid_.CellText(row, column); };
  // Takes an edited cell. A text that is no number is refused with a message and false, leaving
  // the stored text alone; otherwise the trimmed text is stored and the numbers and plot are
  // rebuilt from it.
  cells.storeText = [this](int row, int column, const wxString& text) {
    std::optional<double> value;
    if (!ParseCoeff(text, value)) {
      ShowFormError(FormString(kIdsBadNumber), GetTitle());
      return false;
    }
    const wxString stored = IsBlankCoeff(text) ? wxString() : text.Strip(wxString::both);
    const size_t c = static_cast<size_t>(column - 1);
    if (row == 1)
      alphaStrs_[c] = stored;
    else
      betaStrs_[static_cast<size_t>(row - 2)][c] = stored;
    // Requests started from the old coefficients are stopped before ReloadCal changes them and
    // asks for new results.
    KillThread();
    ReloadCal();
    return true;
  };
  // Marks the beta cells the reduction does not use. Row 2 is left unshaded in every case.
  cells.shaded = [this](int row, int column) {
    return row >= 3 && static_cast<size_t>(column) <= alphaStrs_.size() && !IsBetaCell(row, column);
  };
  // Each column gets a quarter of the grid's width but at least 40: a width of 320 gives 80, a
  // width of 100 gives 40.
  cells.widths = [](int width, std::vector<int>& widths) { widths.assign(64, std::max(40, width / 4)); };
  // The starting size is a placeholder; SetPolyDimensions sets the real one whenever an analyte is
  // loaded.
  grid_.Create(this, IDC_AV_GRID, FromDIP(wxSize(320, 110)), 2, 2, std::move(cells));
  if (grid_.GetWindow()) group->Add(grid_.GetWindow(), 1, wxEXPAND);
  group->Add(buttons, 0, wxTOP, 4);
  CoeffSizer()->Add(group, 0, wxEXPAND);
  Finish();
  clearAlpha->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClearalpha(); });
  zeroAlpha->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnZeroalpha(); });
  clearBeta_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClearbeta(); });
  zeroBeta_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnZerobeta(); });
  // wxWidgets runs the handler bound last first, so the grid sees a notification before the graph.
  // Skipping what the grid does not take is what lets drawing requests reach OnGraphNotify.
  Bind(platform::ui::EVT_CONTROL_NOTIFY, [this](platform::ui::ControlNotifyEvent& event) {
    if (!grid_.OnNotify(event)) event.Skip();
  });
}

// Null when there is no calibration or when its reduction is of another kind, so callers must test
// the result.
AlphaReduction* CalAnalyteAlphaView::GetRed() const {
  BaseMaterialCal* cal = GetMatlCal();
  return cal ? dynamic_cast<AlphaReduction*>(cal->GetReduction()) : nullptr;
}

AlphaAnalyte* CalAnalyteAlphaView::GetCalAlphaAnalyte() const {
  AlphaReduction* red = GetRed();
  const int p = GetAnalytePos();
  // The selection is checked against the reduction's own analyte count, since the position was
  // derived from the calibration's.
  if (!red || p < 0 || static_cast<unsigned>(p) >= red->GetNAnalytes()) return nullptr;
  return &red->GetAnalyte(static_cast<unsigned>(p));
}

std::string CalAnalyteAlphaView::GetAnalyteName() const {
  const BaseAnalyteCal* a = GetAnalyte();
  return a ? a->name : std::string();
}

// Counts all grid rows, including row 0 and the alpha row. Three alphas under Claisse-Quintin give
// 5: rows 0 and 1, then betas in rows 2 to 4.
int CalAnalyteAlphaView::GetNumRowsBeta() const {
  switch (reductionType_) {
    case LachanceTraill: return 2;
    case ClaisseQuintin: return analyte_.alphas.empty() ? 2 : static_cast<int>(analyte_.alphas.size()) + 2;
    case RasberryHeinrich: return 3;
    default: return 2;
  }
}

// Tells whether a grid cell holds a beta the current reduction uses; row 3, column 2 asks for beta
// row 1, column 1. The lower bounds are tested first because the subtraction is done on unsigned
// indexes afterwards. A true result also means that the beta row exists in betaStrs_.
bool CalAnalyteAlphaView::IsBetaCell(int row, int column) const {
  if (row < 2 || column < 1) return false;
  const unsigned n = static_cast<unsigned>(alphaStrs_.size());
  const unsigned j = static_cast<unsigned>(row - 2), k = static_cast<unsigned>(column - 1);
  if (j >= betaStrs_.size() || k >= n) return false;
  return IsBetaUsed(static_cast<ReductionTypes>(reductionType_), n, j, k);
}

// An index outside the stored texts gives false, so a coefficient that does not exist does not
// count as blank.
bool CalAnalyteAlphaView::IsCoeffBlank(const AlphaCoeffId& coeff) const {
  switch (coeff.kind) {
    case AlphaCoeffId::Instr: return coeff.row < 3 && IsBlankCoeff(instrStrs_[coeff.row]);
    case AlphaCoeffId::Alpha: return coeff.column < alphaStrs_.size() && IsBlankCoeff(alphaStrs_[coeff.column]);
    case AlphaCoeffId::Beta:
      return coeff.row < betaStrs_.size() && coeff.column < betaStrs_[coeff.row].size() &&
             IsBlankCoeff(betaStrs_[coeff.row][coeff.column]);
  }
  return false;
}

// Shows the numbers of analyte_ in the boxes, with 0 for an entry the vector lacks. The shown text
// is remembered so that blanks can be recognised later.
void CalAnalyteAlphaView::SetInstrStrs() {
  loading_ = true;
  for (size_t i = 0; i < 3; ++i) {
    instrStrs_[i] = FormatNumber(i < analyte_.instr.size() ? analyte_.instr[i] : 0.0);
    CoeffBox(static_cast<int>(i))->ChangeValue(instrStrs_[i]);
  }
  loading_ = false;
}

// Writes the numbers into the grid texts. Texts and numbers are bounded separately, and betas the
// reduction does not use keep whatever text they had.
void CalAnalyteAlphaView::SetStrs() {
  for (size_t c = 0; c < alphaStrs_.size() && c < analyte_.alphas.size(); ++c) alphaStrs_[c] = FormatNumber(analyte_.alphas[c]);
  for (size_t j = 0; j < betaStrs_.size(); ++j)
    for (size_t c = 0; c < betaStrs_[j].size(); ++c)
      if (IsBetaCell(static_cast<int>(j) + 2, static_cast<int>(c) + 1) && j < analyte_.betas.Rows() &&
          c < analyte_.betas.Cols())
        betaStrs_[j][c] = FormatNumber(analyte_.betas.At(j, c));
}

// The reverse of SetStrs. A blank or unreadable cell keeps its old number, and the walk goes on
// after a failure, so all readable cells are taken over even when the result is false.
bool CalAnalyteAlphaView::GetStrs() {
  bool ok = true;
  for (size_t c = 0; c < alphaStrs_.size() && c < analyte_.alphas.size(); ++c)
    if (!ApplyCoeff(alphaStrs_[c], analyte_.alphas[c])) ok = false;
  for (size_t j = 0; j < betaStrs_.size(); ++j)
    for (size_t c = 0; c < betaStrs_[j].size(); ++c) {
      if (!IsBetaCell(static_cast<int>(j) + 2, static_cast<int>(c) + 1) || j >= analyte_.betas.Rows() ||
          c >= analyte_.betas.Cols())
        continue;
      if (!ApplyCoeff(betaStrs_[j][c], analyte_.betas.At(j, c))) ok = false;
    }
  return ok;
}

void CalAnalyteAlphaView::ReloadCal() {
  // A value of 0 marks a point as not calculated. It has to be set before SetPlotData, whose call
  // to PointXY then queues a new calculation for plot type 0.
  for (StndPt& pt : stndPts_) pt.value = pt.valueError = 0.0, pt.use = 0;
  GetStrs();
  SetPlotData();
  EnableButtons();
}

void CalAnalyteAlphaView::KillThread() {
  KillRequest(kRequestAlphaStndPts);
  KillRequest(kRequestAlphaFit);
}

void CalAnalyteAlphaView::LaunchAnalysis() {
  // Queued once the form is in its frame: a load runs while the frame makes
  // the form, and the tree only serves the form it shows.
  if (launchPending_) return;
  // One pass of SetPlotData can ask once for every uncalculated standard. The flag folds these
  // into a single deferred call.
  launchPending_ = true;
  CallAfter([this] {
    launchPending_ = false;
    BaseMatlTreeView* tree = Tree();
    // Tests everything again, because the selection or the queue may have changed by the time the
    // deferred call runs.
    if (tree && GetAnalyte() && !tree->IsTypeAnalysing(kRequestAlphaStndPts)) Queue(kRequestAlphaStndPts);
  });
}

void CalAnalyteAlphaView::OnFit() {
  BaseMatlTreeView* tree = Tree();
  // A fit is not started while the tree is analysing anything, whatever its type.
  if (!tree || !GetAnalyte() || tree->IsAnalysing()) return;
  std::array<double, 3> values{};
  for (size_t i = 0; i < 3; ++i) values[i] = i < analyte_.instr.size() ? analyte_.instr[i] : 0.0;
  std::array<wxString, 3> texts;
  // The boxes are read into local copies just to check them. The numbers already reached analyte_
  // through OnKillCoeffs as they were typed.
  if (!ReadInstrBoxes(values, texts)) {
    ShowFormError(FormString(kIdsBadNumber), GetTitle());
    return;
  }
  Queue(kRequestAlphaFit);
}

// Fit is enabled only while at least one coefficient in use is blank. Betas the reduction ignores
// are left out of the search, as their empty texts would otherwise keep the button on for good.
void CalAnalyteAlphaView::EnableButtons() {
  bool blank = std::any_of(instrStrs_.begin(), instrStrs_.end(), IsBlankCoeff) ||
               std::any_of(alphaStrs_.begin(), alphaStrs_.end(), IsBlankCoeff);
  for (size_t j = 0; j < betaStrs_.size(); ++j)
    for (size_t c = 0; c < betaStrs_[j].size(); ++c)
      if (IsBetaCell(static_cast<int>(j) + 2, static_cast<int>(c) + 1) && IsBlankCoeff(betaStrs_[j][c])) blank = true;
  FitButton()->Enable(blank);
  clearBeta_->Enable(reductionType_ != LachanceTraill);
}

// Runs on each keystroke and on focus loss. The current numbers are the starting point, so a
// half-typed entry such as "-" leaves its coefficient unchanged. Repainting evaluates the curve
// again; the calculated points stay as they are.
void CalAnalyteAlphaView::OnKillCoeffs() {
  std::array<double, 3> values{};
  for (size_t i = 0; i < 3; ++i) values[i] = i < analyte_.instr.size() ? analyte_.instr[i] : 0.0;
  ReadInstrBoxes(values, instrStrs_);
  analyte_.instr.assign(values.begin(), values.end());
  if (Graph()) Graph().GetWindow()->Refresh();
  EnableButtons();
}

void CalAnalyteAlphaView::RedrawGrid() {
  if (grid_.GetWindow()) grid_.GetWindow()->Refresh();
}

// Clears just the texts. The numbers in analyte_ stay, since a blank does not overwrite them, so
// the plot needs no rebuild; the blanks are what enable Fit.
void CalAnalyteAlphaView::OnClearalpha() {
  for (wxString& s : alphaStrs_) s.clear();
  RedrawGrid();
  EnableButtons();
}

// Unlike clearing, this changes the numbers: "0" parses as a value, so running work is stopped and
// ReloadCal takes the zeros over.
void CalAnalyteAlphaView::OnZeroalpha() {
  for (wxString& s : alphaStrs_) s = "0";
  RedrawGrid();
  KillThread();
  ReloadCal();
}

void CalAnalyteAlphaView::OnClearbeta() {
  for (size_t j = 0; j < betaStrs_.size(); ++j)
    for (size_t c = 0; c < betaStrs_[j].size(); ++c)
      if (IsBetaCell(static_cast<int>(j) + 2, static_cast<int>(c) + 1)) betaStrs_[j][c].clear();
  RedrawGrid();
  EnableButtons();
}

void CalAnalyteAlphaView::OnZerobeta() {
  for (size_t j = 0; j < betaStrs_.size(); ++j)
    for (size_t c = 0; c < betaStrs_[j].size(); ++c)
      if (IsBetaCell(static_cast<int>(j) + 2, static_cast<int>(c) + 1)) betaStrs_[j][c] = "0";
  RedrawGrid();
  KillThread();
  ReloadCal();
}

// Shows the coefficients now in analyte_. The texts must be written before ReloadCal, because that
// reads them back through GetStrs; in the other order the old texts would overwrite the new
// numbers.
void CalAnalyteAlphaView::LoadNewCalc() {
  SetInstrStrs();
  SetStrs();
  RedrawGrid();
  ReloadCal();
}

void CalAnalyteAlphaView::FitFailed(const std::string& message) { ShowFormError(wxString::FromUTF8(message), GetTitle()); }

// Sizes the grid for the label column plus one column per alpha. It depends on alphaStrs_,
// analyte_ and reductionType_, so those must be loaded first.
void CalAnalyteAlphaView::SetPolyDimensions() {
  grid_.SetColumns(static_cast<unsigned>(alphaStrs_.size()) + 1);
  grid_.LoadTable(static_cast<unsigned>(GetNumRowsBeta() - 1));
}

// Loads or saves the form. With no analyte selected, or a reduction of another kind, it succeeds
// without doing anything beyond the title. A failed save returns before the stored analyte is
// touched.
bool CalAnalyteAlphaView::DoDataExchange(bool save) {
  NoMatlView::DoDataExchange(save);
  if (!save) {
    FirstLoad({kIdsPlotCheck, kIdsPlotNoCalibration, kIdsPlotLachance, kIdsPlotRasberry});
    const BaseAnalyteCal* a = GetAnalyte();
    SetTitle(a ? WithName(kIdsAlphaAnalyteFor, a->name) : FormString(kIdsAlphaAnalyte));
  }
  AlphaAnalyte* stored = GetCalAlphaAnalyte();
  if (!GetAnalyte() || !stored) return true;
  if (save) {
    // Work in progress is ended first, so that no fit is still running while the coefficients are
    // compared and stored.
    KillThread();
    std::array<double, 3> values{};
    for (size_t i = 0; i < 3; ++i) values[i] = i < analyte_.instr.size() ? analyte_.instr[i] : 0.0;
    // A separate pass finds the first unreadable box, so that the message can point at it and
    // analyte_ is not changed by a failed save.
    for (size_t i = 0; i < 3; ++i)
      if (std::optional<double> v; !ParseCoeff(CoeffBox(static_cast<int>(i))->GetValue(), v))
        return FailText(FormString(kIdsBadNumber), GetTitle(), CoeffBox(static_cast<int>(i)));
    ReadInstrBoxes(values, instrStrs_);
    analyte_.instr.assign(values.begin(), values.end());
    // Compares with the stored analyte so that MatlChanged is reported just for a real change, not
    // for each time the form is left.
    if (*stored != analyte_) {
      *stored = analyte_;
      if (GetHost()) GetHost()->MatlChanged(nullptr, this);
    }
    return true;
  }
  // The order of the load matters. The reduction type and the sizes of the text tables come first
  // because IsBetaCell, which SetStrs uses to pick cells, depends on both; the numbers must be in
  // analyte_ before either text function runs.
  reductionType_ = GetMatlCal()->GetReductionType();
  const size_t n = stored->alphas.size();
  alphaStrs_.resize(n);
  betaStrs_.resize(stored->betas.Rows());
  for (auto& row : betaStrs_) row.resize(stored->betas.Cols());
  analyte_ = *stored;
  SetStrs();
  SetInstrStrs();
  LoadStandards(GetAnalytePos());
  SetPolyDimensions();
  SetPlotData();
  EnableButtons();
  return true;
}

bool CalAnalyteAlphaView::PointXY(const StndPt& pt, int plotType, double& x, double& y) {
  switch (plotType) {
    case 0:
      // A 0 means the calculated value is not there yet. The point is left out for now and a
      // calculation is requested; once values arrive, a later SetPlotData can plot it.
      if (pt.value == 0.0) {
        LaunchAnalysis();
        return false;
      }
      x = pt.I, y = pt.value;
      return true;
    case 1: x = pt.I, y = pt.C; return true;
    case 2: x = pt.C, y = pt.C / pt.I; return true;
    // With C = 3 and I = 100 the point lies at x = 3 / 4 = 0.75 and y = 0.03. The caller has
    // already made sure that both are above 0.
    case 3: x = pt.C / (1.0 + pt.C), y = pt.C / pt.I; return true;
    default: return false;
  }
}

double CalAnalyteAlphaView::CurveY(double x) const { return analyte_.ComputeInstr(x); }

// The cases must agree with the x values PointXY returns for the same plot type; types 0 and 1
// share the intensity axis.
wxString CalAnalyteAlphaView::GetXLabel(int plotType) const {
  switch (plotType) {
    case 2: return FormString(kIdsConcentrationAxis);
    case 3: return FormString(kIdsCOverOnePlusCAxis);
    default: return FormString(kIdsIntensityAxis);
  }
}

wxString CalAnalyteAlphaView::GetYLabel(int plotType) const {
  switch (plotType) {
    case 0: return FormString(kIdsCalibrationAxis);
    case 1: return FormString(kIdsConcentrationAxis);
    default: return FormString(kIdsCOverIAxis);
  }
}

// Builds the tab-separated UTF-8 text for the clipboard, with numbers to six significant digits.
// It uses the edited coefficients in analyte_, not the stored ones, so unsaved changes are
// included.
std::string CalAnalyteAlphaView::ExportText() const {
  const BaseMaterialCal* cal = GetMatlCal();
  const BaseAnalyteCal* a = GetAnalyte();
  if (!cal || !a) return {};
  const unsigned n = cal->GetNAnalytes();
  auto name = [cal](unsigned i) { return cal->GetAnalyte(i).name; };
  std::string t = WithName(kIdsCoefficientsForMethod, GetReductionStr(static_cast<ReductionTypes>(reductionType_))).utf8_string() + "\n";
  t += WithName(kIdsAlphaAnalyteFor, a->name).utf8_string() + "\n\n";
  t += FormString(kIdsInstrumentCoefficients).utf8_string() + "\n";
  const auto instr = [this](size_t i) { return i < analyte_.instr.size() ? analyte_.instr[i] : 0.0; };
  t += Fmt("a (wt%%)\t%0.6lg\n", instr(0));
  t += Fmt("b (wt%%/cps)\t%0.6lg\n", instr(1));
  t += Fmt("c (wt%%/cps\xC2\xB2)\t%0.6lg\n\n", instr(2));
  t += FormString(kIdsAlphaCoefficients).utf8_string() + "\n";
  for (unsigned i = 0; i < n; ++i) {
    if (i) t += "\t";
    t += name(i);
  }
  t += "\n";
  for (size_t i = 0; i < analyte_.alphas.size(); ++i) {
    if (i) t += "\t";
    t += Fmt("%0.6lg", analyte_.alphas[i]);
  }
  t += "\n";
  if (reductionType_ == ClaisseQuintin || reductionType_ == RasberryHeinrich) {
    t += FormString(kIdsBetaCoefficients).utf8_string() + "\n";
    const bool cq = reductionType_ == ClaisseQuintin;
    const size_t cols = analyte_.betas.Cols();
    // Claisse-Quintin rows begin with an analyte name, so the heading line starts with an empty
    // cell to keep the columns in step.
    if (cq) t += "\t";
    for (size_t c = 0; c < cols && c < n; ++c) {
      if (c) t += "\t";
      t += name(static_cast<unsigned>(c));
    }
    t += "\n";
    // Rasberry-Heinrich uses one beta row, so a single line is written even if the matrix has
    // more; min also covers a matrix with none.
    const size_t rows = cq ? analyte_.betas.Rows() : std::min<size_t>(1, analyte_.betas.Rows());
    for (size_t j = 0; j < rows; ++j) {
      if (cq && j < n) {
        t += name(static_cast<unsigned>(j));
        t += "\t";
      }
      for (size_t c = 0; c < cols; ++c) {
        if (c) t += "\t";
        t += Fmt("%0.6lg", analyte_.betas.At(j, c));
      }
      t += "\n";
    }
  }
  t += "\n";
  const int plotType = std::max(0, PlotTypeBox()->GetSelection());
  t += Fmt("Standard\t%s\t%s\n", GetXLabel(plotType).utf8_string().c_str(), GetYLabel(plotType).utf8_string().c_str());
  // Lists the points now plotted, in the units of the chosen plot type. Unchecked standards are
  // therefore missing from the copied text.
  for (size_t k = 0; k < plotX_.size(); ++k)
    t += Fmt("%s\t%0.6lg\t%0.6lg\n", stndPts_[static_cast<size_t>(plotIndex_[k])].name.c_str(), plotX_[k], plotY_[k]);
  return t;
}

wxString CalAnalyteAlphaView::PageTitle() const { return FormString(kIdsAlphaCalibration); }

wxString CalAnalyteAlphaView::PageSubtitle() const {
  const BaseAnalyteCal* a = GetAnalyte();
  return WithName(kIdsAlphaCalibrationFor, a ? a->name : std::string());
}

// Writes the coefficients down the page body. Unlike the export, it leaves out alphas and betas
// that are 0 and prints a "none" line where a whole group is empty.
void CalAnalyteAlphaView::PrintCoefficients(wxDC& dc, const wxRect& area) const {
  const BaseMaterialCal* cal = GetMatlCal();
  if (!cal) return;
  const unsigned n = cal->GetNAnalytes();
  LineWriter out(dc, area);
  out.Line(WithName(kIdsCoefficientsForMethod, GetReductionStr(static_cast<ReductionTypes>(reductionType_))));
  out.Line(FormString(kIdsInstrumentCoefficients));
  const auto instr = [this](size_t i) { return i < analyte_.instr.size() ? analyte_.instr[i] : 0.0; };
  out.Line(wxString::FromUTF8(Fmt("a: %0.6lg wt%%", instr(0))));
  out.Line(wxString::FromUTF8(Fmt("b: %0.6lg wt%%/cps", instr(1))));
  out.Line(wxString::FromUTF8(Fmt("c: %0.6lg wt%%/cps\xC2\xB2", instr(2))));
  out.Skip(1);
  out.Line(FormString(kIdsAlphaCoefficients));
  bool any = false;
  for (size_t i = 0; i < analyte_.alphas.size() && i < n; ++i)
    if (analyte_.alphas[i] != 0.0) {
      out.Line(wxString::FromUTF8(Fmt("alpha(%s): %0.6lg", cal->GetAnalyte(static_cast<unsigned>(i)).name.c_str(), analyte_.alphas[i])));
      any = true;
    }
  if (!any) out.Line(FormString(kIdsNoneDefined));
  // The other reductions have no betas, so the page ends after the alphas.
  if (reductionType_ != ClaisseQuintin && reductionType_ != RasberryHeinrich) return;
  // Beta lines carry two analyte names, so new columns are set 32 characters apart instead of the
  // default 30. This has to come before the lines that may wrap.
  out.SetColumnWidth(32);
  out.Skip(1);
  out.Line(FormString(kIdsBetaCoefficients));
  any = false;
  for (size_t j = 0; j < analyte_.betas.Rows() && j < n; ++j)
    for (size_t k = 0; k < analyte_.betas.Cols() && k < n; ++k)
      if (IsBetaUsed(static_cast<ReductionTypes>(reductionType_), n, static_cast<unsigned>(j), static_cast<unsigned>(k)) &&
          analyte_.betas.At(j, k) != 0.0) {
        out.Line(wxString::FromUTF8(Fmt("beta(%s,%s): %0.6lg", cal->GetAnalyte(static_cast<unsigned>(j)).name.c_str(),
                                        cal->GetAnalyte(static_cast<unsigned>(k)).name.c_str(), analyte_.betas.At(j, k))));
        any = true;
      }
  if (!any) out.Line(FormString(kIdsNoneDefined));
}

// --- CalAnalyteTPolyView -------------------------------------------------------------------------

CalAnalyteTPolyView::CalAnalyteTPolyView(wxWindow* parent, MaterialFormHost* host)
    : CalAnalyteView(parent, host, IDD_CALANALYTE_TPOLY) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* title = new wxStaticText(this, IDC_AV_ERRORS_TITLE, "Errors:");
  row->Add(title, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  // The titles are collected so that EnableButtons can grey them together with their boxes.
  errorTitles_.push_back(title);
  const int titleIds[] = {IDC_AV_ERROR_A_TITLE, IDC_AV_ERROR_B_TITLE, IDC_AV_ERROR_C_TITLE};
  const int boxIds[] = {IDC_AV_ERROR_A, IDC_AV_ERROR_B, IDC_AV_ERROR_C};
  const char* labels[] = {"a:", "b:", "c:"};
  for (size_t i = 0; i < 3; ++i) {
    auto* label = new wxStaticText(this, titleIds[i], labels[i]);
    errorTitles_.push_back(label);
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    errors_[i] = new wxTextCtrl(this, boxIds[i], "", wxDefaultPosition, FromDIP(wxSize(90, -1)));
    row->Add(errors_[i], 1, wxRIGHT, 8);
    // Error boxes are taken over on focus loss alone, while the coefficient boxes also react to
    // each keystroke.
    errors_[i]->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
      event.Skip();
      if (!loading_) OnKillCoeffs();
    });
  }
  CoeffSizer()->Add(row, 0, wxEXPAND);
  Finish();
}

tPolyReduction* CalAnalyteTPolyView::GetRed() const {
  BaseMaterialCal* cal = GetMatlCal();
  return cal ? dynamic_cast<tPolyReduction*>(cal->GetReduction()) : nullptr;
}

std::string CalAnalyteTPolyView::GetAnalyteName() const {
  const BaseAnalyteCal* a = GetAnalyte();
  return a ? a->name : std::string();
}

// The factor from the reduction's own thickness unit to the one the calibration displays. Stored
// coefficients stay unscaled; the factor is applied where values are plotted, copied or printed.
double CalAnalyteTPolyView::UnitMul() const {
  const BaseMaterialCal* cal = GetMatlCal();
  return cal ? cal->GetThickUnitsMul(cal->ownStandard.density) : 1.0;
}

bool CalAnalyteTPolyView::IsCoeffBlank(int i) const { return i >= 0 && i < 3 && IsBlankCoeff(instrStrs_[static_cast<size_t>(i)]); }

void CalAnalyteTPolyView::SetInstrStrs() {
  loading_ = true;
  for (int i = 0; i < 3; ++i) {
    const size_t k = static_cast<size_t>(i);
    // Error boxes are refreshed only when errors are included. Otherwise they are disabled and
    // keep their text.
    if (reduction_.GetIncludeErrors()) {
      errorStrs_[k] = FormatNumber(reduction_.GetCoeffError(i));
      errors_[k]->ChangeValue(errorStrs_[k]);
    }
    instrStrs_[k] = FormatNumber(reduction_.GetCoeff(i));
    CoeffBox(i)->ChangeValue(instrStrs_[k]);
  }
  loading_ = false;
}

// Takes all six boxes into reduction_. A blank coefficient keeps its number, whereas a blank error
// becomes 0. Reading goes on after a bad text, so the readable ones are applied even when the
// result is false.
bool CalAnalyteTPolyView::GetInstrStrs() {
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    const size_t k = static_cast<size_t>(i);
    instrStrs_[k] = CoeffBox(i)->GetValue();
    if (!ApplyCoeff(instrStrs_[k], reduction_.GetCoeff(i))) ok = false;
    errorStrs_[k] = errors_[k]->GetValue();
    if (!ApplyCoeff(errorStrs_[k], reduction_.GetCoeffError(i), true)) ok = false;
  }
  return ok;
}

void CalAnalyteTPolyView::ReloadCal() {
  for (StndPt& pt : stndPts_) pt.value = pt.valueError = 0.0, pt.use = 0;
  SetPlotData();
  EnableButtons();
}

void CalAnalyteTPolyView::KillThread() { KillRequest(kRequestTPolyFit); }

void CalAnalyteTPolyView::OnFit() {
  BaseMatlTreeView* tree = Tree();
  if (!tree || !GetAnalyte() || tree->IsAnalysing()) return;
  // Reads the boxes before queueing, so that reduction_ holds the typed numbers, the errors
  // included, when the fit is requested.
  if (!GetInstrStrs()) {
    ShowFormError(FormString(kIdsBadNumber), GetTitle());
    return;
  }
  Queue(kRequestTPolyFit);
}

void CalAnalyteTPolyView::EnableButtons() {
  // As in the alpha view, a blank coefficient is what makes a fit available; blank errors do not
  // count.
  FitButton()->Enable(std::any_of(instrStrs_.begin(), instrStrs_.end(), IsBlankCoeff));
  const bool errors = reduction_.GetIncludeErrors();
  for (wxTextCtrl* box : errors_) box->Enable(errors);
  for (wxWindow* title : errorTitles_) title->Enable(errors);
}

void CalAnalyteTPolyView::OnKillCoeffs() {
  GetInstrStrs();
  if (Graph()) Graph().GetWindow()->Refresh();
  EnableButtons();
}

void CalAnalyteTPolyView::LoadNewCalc() {
  // The texts are renewed from reduction_ first, so that EnableButtons, reached through ReloadCal,
  // judges the new texts and not the old blanks.
  SetInstrStrs();
  ReloadCal();
}

void CalAnalyteTPolyView::FitFailed(const std::string& message) { ShowFormError(wxString::FromUTF8(message), GetTitle()); }

bool CalAnalyteTPolyView::DoDataExchange(bool save) {
  NoMatlView::DoDataExchange(save);
  if (!save) {
    FirstLoad({kIdsPlotTPoly});
    const BaseAnalyteCal* a = GetAnalyte();
    SetTitle(a ? WithName(kIdsTPolyAnalyteFor, a->name) : FormString(kIdsTPolyAnalyte));
  }
  tPolyReduction* stored = GetRed();
  if (!stored || !GetAnalyte()) return true;
  if (save) {
    KillThread();
    // Checks both boxes of each coefficient before anything is taken over, so a failed save leaves
    // the working copy as it was and can name the box at fault.
    for (int i = 0; i < 3; ++i) {
      std::optional<double> v;
      if (!ParseCoeff(CoeffBox(i)->GetValue(), v)) return FailText(FormString(kIdsBadNumber), GetTitle(), CoeffBox(i));
      if (!ParseCoeff(errors_[static_cast<size_t>(i)]->GetValue(), v))
        return FailText(FormString(kIdsBadNumber), GetTitle(), errors_[static_cast<size_t>(i)]);
    }
    GetInstrStrs();
    // Compares just the three coefficients and their errors. A difference elsewhere in the
    // reduction neither triggers a write nor a change notice.
    bool changed = false;
    for (int i = 0; i < 3; ++i)
      changed = changed || reduction_.GetCoeff(i) != stored->GetCoeff(i) ||
                reduction_.GetCoeffError(i) != stored->GetCoeffError(i);
    if (changed) {
      // The include-errors switch belongs to the reduction form.
      const bool include = stored->GetIncludeErrors();
      *stored = reduction_;
      // The assignment above replaced the whole stored reduction, so the switch saved beforehand
      // is put back.
      stored->SetIncludeErrors(include);
      if (GetHost()) GetHost()->MatlChanged(nullptr, this);
    }
    return true;
  }
  reductionType_ = GetMatlCal()->GetReductionType();
  // The form works on a copy, so edits and redraws do not reach the calibration until a save
  // succeeds.
  reduction_ = *stored;
  SetInstrStrs();
  LoadStandards(GetAnalytePos());
  SetPlotData();
  EnableButtons();
  return true;
}

bool CalAnalyteTPolyView::PointXY(const StndPt& pt, int, double& x, double& y) {
  x = pt.I;
  y = pt.thickness * UnitMul();
  return true;
}

// The polynomial is evaluated in the reduction's unit and then scaled by the same factor as the
// points, so curve and circles share one axis.
double CalAnalyteTPolyView::CurveY(double x) const { return reduction_.ComputeCoeffs(x) * UnitMul(); }

// Relative error of the thickness: 0.1 on a thickness of 2 gives 0.05. Being a ratio, it needs no
// unit factor. A thickness of 0 gives 0, which means no error bar.
double CalAnalyteTPolyView::ErrorRatio(const StndPt& pt) const {
  return pt.thickness != 0.0 ? pt.thicknessError / pt.thickness : 0.0;
}

// Adds the curve plus and minus its computed error, red above and blue below, when errors are
// included. The functions hold a pointer to this view and are meant for use during the drawing
// call alone.
void CalAnalyteTPolyView::ExtraCurves(std::vector<std::pair<std::function<double(double)>, wxColour>>& curves) const {
  if (!reduction_.GetIncludeErrors()) return;
  const double mul = UnitMul();
  curves.emplace_back([this, mul](double x) { return (reduction_.ComputeCoeffs(x) + reduction_.ComputeCoeffError(x, 0.0)) * mul; },
                      wxColour(255, 0, 0));
  curves.emplace_back([this, mul](double x) { return (reduction_.ComputeCoeffs(x) - reduction_.ComputeCoeffError(x, 0.0)) * mul; },
                      wxColour(0, 0, 255));
}

wxString CalAnalyteTPolyView::GetXLabel(int) const { return FormString(kIdsTPolyIntensityAxis); }

wxString CalAnalyteTPolyView::GetYLabel(int) const {
  const BaseMaterialCal* cal = GetMatlCal();
  // Without a calibration the unit is "cm", matching the factor of 1.0 that UnitMul gives in that
  // case.
  return WithName(kIdsThicknessAxis, cal ? cal->GetThickUnitsStr(cal->ownStandard.density) : "cm");
}

namespace {

// The coefficients' units: the polynomial gives a thickness in the
// calibration's unit (a mass thickness for density 0).
std::array<std::string, 3> TPolyUnits(const BaseMaterialCal* cal) {
  const std::string u = cal ? cal->GetThickUnitsStr(cal->ownStandard.density) : "cm";
  return {u, u + "/cps", u + "/cps\xC2\xB2"};
}

}  // namespace

// Builds the tab-separated UTF-8 text for the clipboard. Coefficients are scaled by UnitMul here
// to agree with the printed units, while plotY_ was already scaled in PointXY and must not be
// multiplied again.
std::string CalAnalyteTPolyView::ExportText() const {
  const BaseMaterialCal* cal = GetMatlCal();
  const BaseAnalyteCal* a = GetAnalyte();
  if (!cal || !a) return {};
  const double mul = UnitMul();
  const auto units = TPolyUnits(cal);
  std::string t = WithName(kIdsCoefficientsForMethod, GetReductionStr(ThicknessPolynomial)).utf8_string() + "\n";
  t += WithName(kIdsTPolyAnalyteFor, a->name).utf8_string() + "\n\n";
  t += FormString(kIdsInstrumentCoefficients).utf8_string() + "\n";
  const char* names = "abc";
  for (int i = 0; i < 3; ++i)
    t += Fmt("%c (%s)\t%0.6lg\t\xC2\xB1%0.6lg\n", names[i], units[static_cast<size_t>(i)].c_str(),
             reduction_.GetCoeff(i) * mul, reduction_.GetCoeffError(i) * mul);
  t += "\n";
  t += Fmt("Standard\t%s\t%s\n", GetXLabel(0).utf8_string().c_str(), GetYLabel(0).utf8_string().c_str());
  for (size_t k = 0; k < plotX_.size(); ++k)
    t += Fmt("%s\t%0.6lg\t%0.6lg\n", stndPts_[static_cast<size_t>(plotIndex_[k])].name.c_str(), plotX_[k], plotY_[k]);
  return t;
}

wxString CalAnalyteTPolyView::PageTitle() const { return FormString(kIdsTPolyCalibration); }

wxString CalAnalyteTPolyView::PageSubtitle() const {
  const BaseAnalyteCal* a = GetAnalyte();
  return WithName(kIdsTPolyCalibrationFor, a ? a->name : std::string());
}

// Prints the three coefficients with their errors in the displayed unit, scaled as in ExportText
// so that page and clipboard agree. It works from reduction_, so unsaved edits are printed too.
void CalAnalyteTPolyView::PrintCoefficients(wxDC& dc, const wxRect& area) const {
  LineWriter out(dc, area);
  const double mul = UnitMul();
  const auto units = TPolyUnits(GetMatlCal());
  out.Line(WithName(kIdsCoefficientsForMethod, GetReductionStr(ThicknessPolynomial)));
  out.Line(FormString(kIdsInstrumentCoefficients));
  const char* names = "abc";
  for (int i = 0; i < 3; ++i)
    out.Line(wxString::FromUTF8(Fmt("%c: %0.6lg\xC2\xB1%0.6lg %s", names[i], reduction_.GetCoeff(i) * mul,
                                    reduction_.GetCoeffError(i) * mul, units[static_cast<size_t>(i)].c_str())));
}

}  // namespace material::ui
