/*
 * Plots the standards of a calibration, fits response coefficients to them, and copies or prints
 * the result. The functions before the view do the arithmetic on points; the view holds one set
 * for the chosen analyte and one for the analytes sharing its instrumentName. LoadAnalyte opens
 * the engine handles, fills both sets and calls UpdatePlot, which rebuilds plot_ and queues an
 * analysis when responses are missing; PointsArrived and FactorsFailed lead back to it. Screen and
 * printer share DrawGraph. While loading_ is set, replots are held back, and a running command
 * must end before points or handles change.
 */
#include "assayui/responseplot.h"
#include "assayui/resultforms.h"

#include <wx/clipbrd.h>
#include <wx/docview.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/print.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <tuple>

#include "atomdata/atomdata.h"
#include "kolmmath/linear.h"
#include "kolmmfc/ui/ownerdrawn.h"
#include "kolmmfc/ui/printing.h"
#include "material/ui/materialframe.h"
#include "material/ui/materialtree.h"
#include "platform/ui/graph_dc.h"
#include "platform/ui/notify.h"
#include "velrix/pages/optionpages.h"
#include "velrix/ui/wxbridge.h"

namespace assay::ui {

using material::StndPt;
using platform::ui::MakeColorRef;

namespace {

// Prints the plot on a single page. It keeps a reference to the view, so the page shows the view's
// state at the time of drawing.
class PlotPrintout : public wxPrintout {
public:
  PlotPrintout(ResponsePlotView& view, const wxString& title) : wxPrintout(title), view_(view) {}
  bool OnPrintPage(int) override {
    wxDC* dc = GetDC();
    if (!dc) return false;
    // At the DC's resolution: a preview's DC is scaled to show the page whole.
    const wxSize page = FitPageAtDCResolution(*this);
    int w = page.x, h = page.y;
    // Falls back to the DC's own size when the fitted page is empty.
    if (w <= 0 || h <= 0) dc->GetSize(&w, &h);
    view_.PrintPage(*dc, wxRect(0, 0, w, h));
    return true;
  }
  bool HasPage(int page) override { return page == 1; }
  void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override {
    *minPage = *maxPage = *from = *to = 1;
  }

private:
  ResponsePlotView& view_;
};

}  // namespace

// --- the computations ---------------------------------------------------------------

FPPlotData BuildFPPlot(std::vector<StndPt>& points, int xAxis, int yAxis, double thicknessMul,
                       const std::function<bool(const StndPt&)>& included) {
  // x, y and index grow together, so plotted point k comes from points[index[k]]. The use marks
  // written here are read later by the statistics and, on request, by the interpolation.
  FPPlotData out;
  for (size_t i = 0; i < points.size(); ++i) {
    StndPt& p = points[i];
    // Cleared first, so that each way of skipping the point below leaves it marked as not plotted.
    p.use = 0;
    // Besides having nothing to show, a zero C would make I / C divide by zero.
    if (p.C <= 0.0 || p.I <= 0.0) continue;
    if (included && !included(p)) continue;
    double y = 0.0;
    if (yAxis == FPYIOverC) {
      y = p.I / p.C;
    } else if (yAxis == FPYIOverThickness) {
      if (p.thickness == 0.0) continue;
      // The factor turns the stored thickness into the displayed unit, the same as on the x axis.
      // With I = 50, a thickness of 0.001 and a factor of 10000, y is 50 / 10 = 5.
      y = p.I / (thicknessMul * p.thickness);
    } else {
      // A value of 0 stands for a response not computed yet. The point stays out of the plot, and
      // the flag tells the caller to request it. Points refused by included don't get this far and
      // so don't raise the flag.
      if (p.value == 0.0) {
        out.wantsResponses = true;
        continue;
      }
      y = p.value;
    }
    double x = p.I;
    if (xAxis == FPXThickness)
      x = thicknessMul * p.thickness;
    else if (xAxis == FPXConcentration)
      x = p.C;
    else if (xAxis == FPXEnergy)
      x = p.energy;
    p.use = 1;
    out.x.push_back(x);
    out.y.push_back(y);
    out.index.push_back(static_cast<int>(i));
    out.largestX = std::max(out.largestX, x);
    out.largestY = std::max(out.largestY, y);
  }
  return out;
}

// Leaves a tenth of headroom above the largest value: 200 gives 220. An axis with nothing on it
// still needs a range above zero, so a largest value of 0 gives 1.0 for x and 1.1 for y.
std::pair<double, double> FPAxisRanges(double largestX, double largestY) {
  const double y = 1.1 * (largestY == 0.0 ? 1.0 : largestY);
  double x = 1.1 * largestX;
  if (x == 0.0) x = 1.0;
  return {x, y};
}

// Counts plotted points that have a response, so BuildFPPlot must have set the use marks first.
// The deviation divides by n, not n - 1: values 2 and 4 give an average of 3 and a deviation of
// sqrt(2 / 2) = 1. Without such points the result keeps its defaults.
FPStatistics ComputeFPStatistics(const std::vector<StndPt>& points) {
  FPStatistics s;
  double sum = 0.0;
  for (const StndPt& p : points)
    if (p.use && p.value != 0.0) {
      ++s.n;
      sum += p.value;
    }
  if (s.n == 0) return s;
  s.average = sum / s.n;
  double squares = 0.0;
  for (const StndPt& p : points)
    if (p.use && p.value != 0.0) squares += (s.average - p.value) * (s.average - p.value);
  s.deviation = std::sqrt(squares / s.n);
  return s;
}

// Draws a straight line through the averaged responses of the two nearest energies and reads it at
// energyKeV. With an average of 10 at 5 keV and 14 at 7 keV, 6.4 keV gives 10 + 1.4 * 4 / 2 =
// 12.8. Both searches are strict, so points exactly at energyKeV are passed over.
std::optional<double> InterpolateResponse(const std::vector<StndPt>& all, double energyKeV, bool plottedOnly) {
  const StndPt* g = nullptr;  // largest energy below
  const StndPt* f = nullptr;  // smallest energy above
  auto below = [&all](double e) {
    const StndPt* best = nullptr;
    for (const StndPt& p : all)
      if (p.energy < e && (!best || p.energy > best->energy)) best = &p;
    return best;
  };
  auto above = [&all](double e) {
    const StndPt* best = nullptr;
    for (const StndPt& p : all)
      if (p.energy > e && (!best || p.energy < best->energy)) best = &p;
    return best;
  };
  g = below(energyKeV);
  f = above(energyKeV);
  // Past either end of the data, the two nearest energies on the same side are used and the line
  // is extended. For 4 keV with data at 5 and 7, f is at 5 and g at 7; the formula holds in either
  // order. A single energy in the data finds no partner and gives no result.
  if (!g && f) g = above(f->energy);
  if (g && !f) f = below(g->energy);
  if (!g || !f) return std::nullopt;
  // Averages over the points of one element, whichever standard they come from. With plottedOnly
  // the use mark decides, otherwise a response other than 0.
  auto average = [&all, plottedOnly](int z) -> std::optional<double> {
    double sum = 0.0;
    unsigned n = 0;
    for (const StndPt& p : all)
      if (p.elementNumber == z && (plottedOnly ? p.use != 0 : p.value != 0.0)) {
        sum += p.value;
        ++n;
      }
    if (n == 0) return std::nullopt;
    return sum / n;
  };
  const std::optional<double> rg = average(g->elementNumber), rf = average(f->elementNumber);
  if (!rg || !rf || f->energy == g->energy) return std::nullopt;
  return *rg + (energyKeV - g->energy) * (*rf - *rg) / (f->energy - g->energy);
}

// The size counts coefficients, not the degree: 3 means a0 to a2. A size of 0 means no polynomial.
int ClampPolySize(int n) { return std::clamp(n, 0, kMaxFPPolySize); }

// n coefficients make a polynomial of degree n - 1 and need at least n points. A system that can't
// be solved, or a coefficient that isn't finite, gives no result, so the caller can keep what it
// has.
std::optional<std::vector<double>> FitResponsePolynomial(const std::vector<double>& x, const std::vector<double>& y,
                                                         int n) {
  if (n <= 0 || x.size() < static_cast<size_t>(n) || x.size() != y.size()) return std::nullopt;
  kolmmath::PolyFit fit(n - 1);
  for (size_t i = 0; i < x.size(); ++i) fit.AddData(x[i], y[i]);
  if (!fit.Solve()) return std::nullopt;
  const auto c = fit.GetCoefficients();
  std::vector<double> out(c.begin(), c.end());
  for (double v : out)
    if (!std::isfinite(v)) return std::nullopt;
  return out;
}

// Reads back the set number that RequestResponses writes into ownerName: 0 for the analyte's own
// points, 1 for all. Any other name gives -1.
int RequestedPointSet(const material::ui::AnalysisQueueItem& item) {
  if (item.ownerName == "0") return 0;
  if (item.ownerName == "1") return 1;
  return -1;
}

// Titles are looked up by the ids in the arrays, while the items of the choices use consecutive
// ids from firstXItem and firstYItem. The order must match the FPX and FPY values, since a
// selection index is used as such a value.
void SetAxisTexts(ResponsePlotTexts& texts, const std::function<std::string(int)>& text, const int (&xTitles)[4],
                  const int (&yTitles)[3], int firstXItem, int firstYItem) {
  for (int i = 0; i < 4; ++i) {
    texts.xTitles[i] = text(xTitles[i]);
    texts.xItems[i] = text(firstXItem + i);
  }
  for (int i = 0; i < 3; ++i) {
    texts.yTitles[i] = text(yTitles[i]);
    texts.yItems[i] = text(firstYItem + i);
  }
}

// --- the view --------------------------------------------------------------------------

ResponsePlotView::ResponsePlotView(wxWindow* parent, material::ui::MaterialFormHost* host, int dialogId,
                                   int requestType, FPEngine& engine, ResponsePlotTexts texts)
    : BaseCalMaterialFormView(parent, host, dialogId), engine_(engine), texts_(std::move(texts)),
      requestType_(requestType) {
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  // Left: the check boxes, the axes and the polynomial.
  auto* left = left_ = new wxBoxSizer(wxVERTICAL);
  plotNames_ = new wxCheckBox(this, IDC_FP_PLOT_NAMES, "Plot Standard Names");
  secondary_ = new wxCheckBox(this, IDC_FP_SECONDARY, "Apply Secondary Enhancement");
  plotAll_ = new wxCheckBox(this, IDC_FP_PLOT_ALL, "Plot All Analytes");
  for (wxCheckBox* box : {plotNames_, secondary_, plotAll_}) left->Add(box, 0, wxBOTTOM, 4);
  xAxis_ = new wxChoice(this, IDC_FP_X_AXIS);
  yAxis_ = new wxChoice(this, IDC_FP_Y_AXIS);
  wxSizer* axes = LabelledChoices({{"X-Axis:", xAxis_}, {"Y-Axis:", yAxis_}});
  left->Add(axes, 0, wxEXPAND | wxTOP, 4);
  // The group's controls are the group box's children, as the toolkit
  // places them; their notifications still reach the form.
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Polynomial Calibration");
  wxWindow* box = group->GetStaticBox();
  auto* sizeRow = new wxBoxSizer(wxHORIZONTAL);
  sizeRow->Add(new wxStaticText(box, wxID_ANY, "Polynomial Size"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  polySize_ = new wxTextCtrl(box, IDC_FP_POLY_SIZE, "0", wxDefaultPosition, FromDIP(wxSize(50, -1)));
  sizeRow->Add(polySize_, 0, wxRIGHT, 8);
  fit_ = new wxButton(box, IDC_FP_FIT, "Fit");
  sizeRow->Add(fit_);
  group->Add(sizeRow, 0, wxALL, 4);
  material::ui::FormGrid::Columns cells;
  cells.title = [this](int column) { return column == 1 ? Wx(texts_.coefficient) : wxString(); };
  // Row 1 is a0, so the row number is one more than the power of x.
  cells.text = [this](int row, int column) -> wxString {
    const size_t k = static_cast<size_t>(row - 1);
    if (column == 0) return wxString::Format("a%d", row - 1);
    return k < working_.coeffs.size() ? material::ui::FormatNumber(working_.coeffs[k]) : wxString();
  };
  cells.editText = [this](int row, int) {
    const size_t k = static_cast<size_t>(row - 1);
    return k < working_.coeffs.size() ? material::ui::FormatNumber(working_.coeffs[k]) : wxString();
  };
  cells.storeText = [this](int row, int, const wxString& text) {
    // A row below 1 wraps round to a huge k, so the one comparison with the size covers both ends.
    const size_t k = static_cast<size_t>(row - 1);
    if (k >= working_.coeffs.size()) return false;
    // As typed: the leading number of the text, 0 when there is none.
    working_.coeffs[k] = std::atof(text.utf8_string().c_str());
    // The graph draws its curve from working_, so a changed coefficient needs a repaint but no new
    // plot data.
    if (graph_) graph_.GetWindow()->Refresh();
    return true;
  };
  cells.widths = [](int width, std::vector<int>& widths) { widths.assign(2, width / 2); };
  if (grid_.Create(box, IDC_FP_GRID, FromDIP(wxSize(220, 160)), 2, 2, std::move(cells)))
    group->Add(grid_.GetWindow(), 1, wxEXPAND | wxALL, 4);
  // The grid asks its parent, the group box, to draw and edit its cells.
  box->Bind(platform::ui::EVT_CONTROL_NOTIFY, [this](platform::ui::ControlNotifyEvent& event) {
    if (!grid_.OnNotify(event)) event.Skip();
  });
  left->Add(group, 0, wxEXPAND | wxTOP, 8);
  standards_ = new wxListCtrl(this, IDC_FP_STANDARDS, wxDefaultPosition, FromDIP(wxSize(240, 160)),
                              wxLC_REPORT | wxBORDER_SUNKEN);
  standards_->EnableCheckBoxes(true);
  left->Add(standards_, 1, wxEXPAND | wxTOP, 8);
  auto* checks = new wxBoxSizer(wxHORIZONTAL);
  auto* selectAll = new wxButton(this, IDC_FP_SELECT_ALL, "Select All");
  auto* clearAll = new wxButton(this, IDC_FP_CLEAR_ALL, "Clear All");
  checks->Add(selectAll, 0, wxRIGHT, 6);
  checks->Add(clearAll);
  left->Add(checks, 0, wxTOP, 6);
  top->Add(left, 0, wxEXPAND | wxRIGHT, 8);
  // Right: the graph and the statistics below it.
  auto* right = new wxBoxSizer(wxVERTICAL);
  // Creation can fail, and the form then works without a graph; this is why later uses test
  // graph_.
  if (graph_.Create(wxBORDER_SUNKEN, wxRect(0, 0, FromDIP(420), FromDIP(340)), this, IDC_FP_GRAPH)) {
    graph_.GetWindow()->SetMinSize(FromDIP(wxSize(420, 340)));
    right->Add(graph_.GetWindow(), 1, wxEXPAND);
  }
  auto* stats = new wxFlexGridSizer(2, 4, 8);
  average_ = new wxStaticText(this, IDC_FP_AVERAGE, "", wxDefaultPosition, FromDIP(wxSize(120, -1)));
  deviation_ = new wxStaticText(this, IDC_FP_STD_DEV, "", wxDefaultPosition, FromDIP(wxSize(120, -1)));
  stats->Add(new wxStaticText(this, wxID_ANY, "Average Response:"));
  stats->Add(average_);
  stats->Add(new wxStaticText(this, wxID_ANY, "Standard Deviation:"));
  stats->Add(deviation_);
  right->Add(stats, 0, wxTOP, 6);
  responseRule_ = new wxStaticText(this, wxID_ANY, "");
  right->Add(responseRule_, 0, wxEXPAND | wxTOP, 4);
  failure_ = new wxStaticText(this, wxID_ANY, "");
  failure_->SetForegroundColour(wxColour(192, 0, 0));
  right->Add(failure_, 0, wxEXPAND | wxTOP, 4);
  top->Add(right, 1, wxEXPAND);
  BodySizer()->Add(top, 1, wxEXPAND);
  FinishLayout();

  plotNames_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdatePlot(); });
  secondary_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnSecondaryEnhancement(); });
  // Besides the points shown, this box decides whether Fit can be used with a polynomial size of
  // 0, hence the button update.
  plotAll_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    UpdatePlot();
    EnableButtons();
  });
  xAxis_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdatePlot(); });
  // The y axis also decides whether the secondary enhancement box is enabled. The x axis has no
  // such effect and just replots.
  yAxis_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    UpdatePlot();
    EnableButtons();
  });
  // Runs at each keystroke. A field without a number counts as 0, so clearing it empties the
  // polynomial. SetPolySize leaves the text alone while the field has the focus, so typing isn't
  // disturbed.
  polySize_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    if (loading_) return;
    const int n = ClampPolySize(std::atoi(polySize_->GetValue().utf8_string().c_str()));
    if (n != static_cast<int>(working_.coeffs.size())) SetPolySize(n);
  });
  polySize_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    // Skipped first because the native text control needs the focus event for its own handling.
    event.Skip();
    // An entry outside the range shows the size taken.
    const wxString shown = wxString::Format("%d", static_cast<int>(working_.coeffs.size()));
    if (!loading_ && polySize_->GetValue() != shown) {
      loading_ = true;
      polySize_->ChangeValue(shown);
      loading_ = false;
    }
  });
  fit_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFit(); });
  selectAll->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CheckAll(true); });
  clearAll->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CheckAll(false); });
  // Items checked by code send these events too. The loading_ test keeps a filled list from
  // replotting once for each item.
  const auto onCheck = [this](wxListEvent&) {
    if (!loading_) UpdatePlot();
  };
  standards_->Bind(wxEVT_LIST_ITEM_CHECKED, onCheck);
  standards_->Bind(wxEVT_LIST_ITEM_UNCHECKED, onCheck);
  Bind(platform::ui::EVT_CONTROL_NOTIFY, &ResponsePlotView::OnGraphNotify, this);
  Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
    if (!HasContextMenu()) return;
    wxPoint p = event.GetPosition();
    // A menu opened from the keyboard has no mouse position, so it is placed near the form's
    // corner.
    if (p == wxDefaultPosition) p = ClientToScreen(wxPoint(10, 10));
    ShowContextMenu(p);
  });

  // The graph, the grid, the list and the axis lists, once.
  if (graph_) {
    access_.Init(graph_);
    graph_.SetNumGraphs(1, 5);
    const platform::ui::Rect margins{80, 15, 15, 20};
    graph_.SetGraphBounds(false, &margins);
    wxFont font = GetFont();
    font.SetFaceName("Arial");
    graph_.GetWindow()->SetFont(font);
    // Nothing is plotted yet, so both axes get a range of 0 to 1 and no redraw is asked for.
    SendAxes(texts_.initialXTitle, texts_.initialYTitle, 1.0, 1.0, false);
  }
  // The list may not have its final size yet, so at least 80 pixels are shared by the two columns.
  const int w = std::max(80, standards_->GetClientSize().x);
  standards_->InsertColumn(0, Wx(texts_.columnStandard), wxLIST_FORMAT_LEFT, w / 2);
  standards_->InsertColumn(1, Wx(texts_.columnCalibration), wxLIST_FORMAT_LEFT, w / 2);
  for (const std::string& item : texts_.xItems) xAxis_->Append(Wx(item));
  for (const std::string& item : texts_.yItems) yAxis_->Append(Wx(item));
  xAxis_->SetSelection(0);
  yAxis_->SetSelection(0);
  grid_.LoadTable(0);
}

// Does nothing more if Shutdown has already run.
ResponsePlotView::~ResponsePlotView() { Shutdown(); }

// The second column takes the spare width, so the choices stretch while the labels keep their
// size. The caller adds the sizer to its own layout.
wxSizer* ResponsePlotView::LabelledChoices(std::initializer_list<std::pair<const char*, wxChoice*>> rows) {
  auto* grid = new wxFlexGridSizer(2, 4, 6);
  for (const auto& [label, choice] : rows) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(choice, 1, wxEXPAND);
  }
  grid->AddGrowableCol(1);
  return grid;
}

// May be called more than once. The order matters: the command ends while the points and handles
// still exist, and the handles go last.
void ResponsePlotView::Shutdown() {
  if (closing_) return;
  // A command still working on the points or the handles is ended first.
  StopFactors();
  // From here on PointsArrived, FactorsFailed and a request still waiting in the event queue do
  // nothing.
  closing_ = true;
  ReleaseHandles();
}

// Gives null without a host, without a tree view, or once the tree control is gone, so callers
// have to test the result. The control is looked up just once, at the first call that finds a
// tree.
material::ui::BaseMatlTreeView* ResponsePlotView::Tree() const {
  material::ui::BaseMatlTreeView* tree = GetHost() ? GetHost()->GetTreeView() : nullptr;
  if (!tree) return nullptr;
  // The tree view destroys its tree control first when it goes itself
  // (its command ended with it): from then on it is not to be used.
  if (!treeSeen_) {
    treeCtrl_ = tree->GetTreeCtrl();
    treeSeen_ = true;
  }
  return treeCtrl_ ? tree : nullptr;
}

// Gives null when there is no calibration or the analyte number is outside it. The pointer refers
// into the calibration and isn't owned by the caller.
const material::BaseAnalyteCal* ResponsePlotView::GetAnalyte() const {
  const MaterialCal* cal = PlotCal();
  const int a = GetAnalyteNum();
  return cal && a >= 0 && static_cast<unsigned>(a) < cal->GetNAnalytes()
             ? &cal->GetBaseCalAnalyte(static_cast<unsigned>(a))
             : nullptr;
}

// Ends this form's request and returns once its command has been handled. The wait blocks the
// caller, sleeping 1 ms between polls, and gives up after 600000 of them, ten minutes or more.
void ResponsePlotView::StopFactors() {
  material::ui::BaseMatlTreeView* tree = Tree();
  if (!tree || !tree->IsTypeAnalysing(requestType_)) return;
  // The last request that started keeps its type while its command runs.
  const bool running = tree->GetCurrent().type == requestType_;
  tree->KillAnalysis(requestType_);
  // A request that was merely queued has no running command to wait for.
  if (!running) return;
  // The running command ends through the tree's poll; its end must be
  // handled before the points or the handles change.
  for (int i = 0; i < 600000 && !tree->HandleThread(); ++i) wxMilliSleep(1);
}

// The calculation was made from the source, so it is freed first. Setting both to 0 makes a second
// call do nothing.
void ResponsePlotView::ReleaseHandles() {
  if (calc_ != 0) engine_.FreeCalculation(calc_);
  if (source_ != 0) engine_.FreeSource(source_);
  calc_ = source_ = 0;
}

// Opens the engine's source and calculation for the template with the analyte's instrumentName.
// Each early return leaves calc_ at 0, and RequestResponses then asks for nothing.
void ResponsePlotView::PrepareHandles() {
  ReleaseHandles();
  const MaterialCal* cal = PlotCal();
  const material::BaseAnalyteCal* analyte = GetAnalyte();
  if (!cal || !analyte) return;
  const int t = cal->FindTemplate(analyte->instrumentName);
  if (t < 0) return;
  const TemplateStruct& templ = cal->GetTemplate(static_cast<unsigned>(t));
  const velrixeds::Spectrum& reference = templ.settings.spectrum;
  source_ = engine_.InitSource(reference.source, nullptr);
  // A calculation can't be made without a source. If InitCalc fails instead, source_ stays open
  // until the next ReleaseHandles.
  if (source_ == 0) return;
  calc_ = engine_.InitCalc(source_, templ.GetName().c_str(), *cal, reference.optics.sampleIncident,
                           reference.optics.sampleTakeoff, nullptr);
}

// Clears the form when there is no analyte to show. The points and plot_ are emptied together,
// because plot_.index refers into the points.
void ResponsePlotView::LoadEmpty() {
  loading_ = true;
  failed_.clear();
  standards_->DeleteAllItems();
  ownPts_.clear();
  allPts_.clear();
  working_ = material::FPAnalyte();
  plot_ = FPPlotData();
  stats_ = FPStatistics();
  polySize_->ChangeValue("0");
  grid_.LoadTable(0);
  average_->SetLabel("");
  deviation_->SetLabel("");
  failure_->SetLabel("");
  loading_ = false;
  EnableButtons();
  if (graph_) graph_.GetWindow()->Refresh();
}

// Fills ownPts_ with one point per standard for the given analyte, and allPts_ with one per
// standard for each analyte of the same instrumentName. Responses aren't set here; they come later
// from the analysis.
void ResponsePlotView::LoadPoints(const MaterialCal& cal, unsigned analyte) {
  const material::BaseAnalyteCal& own = cal.GetBaseCalAnalyte(analyte);
  const atomdata::ElementDBase& db = atomdata::GetDBase();
  // Builds the point of analyte j in one standard. The thickness comes from the standard, but its
  // error and the density come from the values.
  auto pointOf = [&](const PlotStandard& standard, unsigned j) {
    const material::BaseAnalyteCal& a = cal.GetBaseCalAnalyte(j);
    const material::BaseStandardCal& values = *standard.values;
    StndPt p;
    p.name = standard.name;
    p.label = cal.name;
    // An element not found in the database gets atomic number 0 and so sorts to the end of
    // allPts_.
    const atomdata::Element* el = db.GetElement(a.element);
    p.elementNumber = el ? el->Z : 0;
    p.energy = a.peakEnergy;
    p.I = values.GetI(j);
    p.IError = values.GetIError(j);
    p.C = values.GetC(j);
    p.CError = values.GetCError(j);
    p.analyte = static_cast<int>(j);
    p.thickness = standard.thickness;
    p.thicknessError = values.thicknessError;
    p.density = values.density;
    return p;
  };
  standards_->DeleteAllItems();
  ownPts_.clear();
  allPts_.clear();
  const std::vector<PlotStandard> standards = PlotStandards();
  for (size_t s = 0; s < standards.size(); ++s) {
    // Skipped standards make ownPts_ shorter than standards. This is why the item data below
    // follows the size of ownPts_ and not s.
    if (!standards[s].values) continue;
    const StndPt p = pointOf(standards[s], analyte);
    ownPts_.push_back(p);
    // The list shows the last standard first; an item's data is its point's
    // index in the own set.
    const long item = standards_->InsertItem(0, Wx(p.name));
    standards_->SetItem(item, 1, Wx(cal.name));
    standards_->SetItemData(item, static_cast<long>(ownPts_.size() - 1));
    // A concentration or intensity of 0 still starts out checked, although BuildFPPlot won't plot
    // it.
    standards_->CheckItem(item, p.C >= 0.0 && p.I >= 0.0);
    for (unsigned j = 0; j < cal.GetNAnalytes(); ++j) {
      // PrepareHandles opened the calculation for the template of this name, so just the analytes
      // that share it are collected.
      if (cal.GetBaseCalAnalyte(j).instrumentName != own.instrumentName) continue;
      StndPt q = pointOf(standards[s], j);
      // Decreasing atomic number; equal numbers in the order they came.
      auto at = std::find_if(allPts_.begin(), allPts_.end(),
                             [&q](const StndPt& e) { return e.elementNumber < q.elementNumber; });
      allPts_.insert(at, std::move(q));
    }
  }
}

// Shows another analyte with the coefficients given. The handles are replaced without a call to
// StopFactors, so no command may still be using the old ones. Controls and points are filled under
// loading_, and the plot is built once at the end.
void ResponsePlotView::LoadAnalyte(const std::vector<double>& coeffs, bool secondary, bool resetAxes) {
  failed_.clear();
  const MaterialCal* cal = PlotCal();
  const int analyte = GetAnalyteNum();
  if (!cal || analyte < 0 || static_cast<unsigned>(analyte) >= cal->GetNAnalytes()) {
    ReleaseHandles();
    LoadEmpty();
    return;
  }
  loading_ = true;
  if (resetAxes) {
    xAxis_->SetSelection(0);
    yAxis_->SetSelection(0);
  }
  PrepareHandles();
  // From here the form edits its own copy of the coefficients.
  working_.coeffs = coeffs;
  polySize_->ChangeValue(wxString::Format("%d", static_cast<int>(working_.coeffs.size())));
  grid_.LoadTable(static_cast<unsigned>(working_.coeffs.size()));
  LoadPoints(*cal, static_cast<unsigned>(analyte));
  plotNames_->SetValue(false);
  plotAll_->SetValue(false);
  secondary_->SetValue(secondary);
  failure_->SetLabel("");
  // Must come before UpdatePlot, which returns at once while loading_ is set.
  loading_ = false;
  UpdatePlot();
  EnableButtons();
  Layout();
}

// Responses are now in the points, so the replot takes in those that were left out for having
// none.
void ResponsePlotView::PointsArrived() {
  if (!closing_) UpdatePlot();
}

// Marks the points that couldn't be computed and names their standards below the graph. Without
// the marks, the replot at the end would find the same responses missing and request them again.
void ResponsePlotView::FactorsFailed(int set, const std::vector<std::string>& standards) {
  if (closing_) return;
  const std::vector<StndPt>& points = GetPoints(set);
  std::string names;
  for (const std::string& name : standards) {
    // Just points still without a response are marked, so other analytes of the same standard that
    // did get one stay in the plot.
    for (const StndPt& p : points)
      if (p.name == name && p.value == 0.0) failed_.insert({p.name, p.analyte});
    if (names.find(name) == std::string::npos) names += (names.empty() ? "" : ", ") + name;
  }
  failure_->SetLabel(Wx(PlotFormat(texts_.factorsFailed, names.c_str())));
  UpdatePlot();
}

// Without a selection the control returns -1, which counts as the first item.
int ResponsePlotView::XSel() const { return std::max(0, xAxis_->GetSelection()); }
int ResponsePlotView::YSel() const { return std::max(0, yAxis_->GetSelection()); }

wxString ResponsePlotView::IntensityTitle(const wxString& title) const { return IntensityLabel(title, PlotCal()); }

wxString ResponsePlotView::XTitle() const {
  switch (XSel()) {
    case FPXThickness: {
      const MaterialCal* cal = PlotCal();
      // Without a calibration the unit is cm, in line with the factor of 1.0 that UpdatePlot then
      // uses.
      const std::string unit = cal ? cal->GetThickUnitsStr(cal->ownStandard.density) : "cm";
      return Wx(PlotFormat(texts_.xTitles[FPXThickness], unit.c_str()));
    }
    case FPXConcentration: return Wx(texts_.xTitles[FPXConcentration]);
    case FPXEnergy: return Wx(texts_.xTitles[FPXEnergy]);
    default: return IntensityTitle(Wx(texts_.xTitles[FPXIntensity]));
  }
}

wxString ResponsePlotView::YTitle() const {
  switch (YSel()) {
    case FPYIOverC: return IntensityTitle(Wx(texts_.yTitles[FPYIOverC]));
    case FPYIOverThickness: return IntensityTitle(Wx(texts_.yTitles[FPYIOverThickness]));
    default: return Wx(texts_.yTitles[FPYResponse]);
  }
}

// Finds the check box of a standard by name, so one box governs its points for all analytes. A
// name not in the list counts as unchecked.
bool ResponsePlotView::IsStandardChecked(const std::string& name) const {
  for (long item = 0; item < standards_->GetItemCount(); ++item) {
    // The list runs in the opposite order to ownPts_, so the item's data gives the index, not its
    // position. With equal names the first item found decides.
    const wxUIntPtr k = standards_->GetItemData(item);
    if (k < ownPts_.size() && ownPts_[k].name == name) return standards_->IsItemChecked(item);
  }
  return false;
}

// Rebuilds the plot from the controls and the shown set. The steps depend on each other: the
// ranges need the new maxima, and the statistics need the use marks set by BuildFPPlot.
void ResponsePlotView::UpdatePlot() {
  if (loading_) return;
  const MaterialCal* cal = PlotCal();
  const bool all = IsShownSetAll();
  std::vector<StndPt>& set = GetPoints(all ? 1 : 0);
  const double mul = cal ? cal->GetThickUnitsMul(cal->ownStandard.density) : 1.0;
  plot_ = BuildFPPlot(set, XSel(), YSel(), mul, [this](const StndPt& p) {
    return IsStandardChecked(p.name) && !failed_.count({p.name, p.analyte});
  });
  // The request goes out later, so this pass still draws the points that have responses.
  // PointsArrived then replots with the rest.
  if (plot_.wantsResponses) RequestResponses();
  std::tie(xMax_, yMax_) = FPAxisRanges(plot_.largestX, plot_.largestY);
  if (graph_) {
    SendAxes(XTitle().utf8_string(), YTitle().utf8_string(), xMax_, yMax_, true);
    graph_.GetWindow()->Refresh();
  }
  stats_ = ComputeFPStatistics(set);
  ShowStatistics();
}

void ResponsePlotView::SendAxes(const std::string& xTitle, const std::string& yTitle, double xMax, double yMax,
                                bool redraw) {
  // The y axis first, the x axis then redraws both.
  const std::string titles[2] = {xTitle, yTitle};
  for (int axis = 1; axis >= 0; --axis) {
    plotix::AxisPropsStruct props;
    props.mask = plotix::PLOTIX_AXIS_RANGE | plotix::PLOTIX_AXIS_NAME;
    props.min = 0.0;
    props.max = axis == 0 ? xMax : yMax;
    // props.name needs a writable pointer, so the title is copied; the copy lasts until the end of
    // this pass.
    std::string name = titles[axis];
    props.name = name.data();
    props.fullView = true;
    props.redraw = redraw && axis == 0;
    graph_.SetAxisProps(static_cast<unsigned>(axis), &props);
  }
}

// Average and deviation are shown when responses are plotted against anything but energy. For
// other choices the labels are emptied.
void ResponsePlotView::ShowStatistics() {
  const bool shown = YSel() == FPYResponse && XSel() != FPXEnergy;
  average_->SetLabel(shown ? Wx(PlotFormat("%0.6lg", stats_.average)) : wxString());
  deviation_->SetLabel(shown ? Wx(PlotFormat("%0.6lg", stats_.deviation)) : wxString());
  // The average is the standards' summary only: say what the results are
  // computed from.
  const material::BaseAnalyteCal* analyte = GetAnalyte();
  // With coefficients in use the results come from the polynomial, otherwise from the standards,
  // and the text says which.
  const std::string& rule = working_.HasCalibration() ? texts_.responseFromPolynomial : texts_.responseFromStandards;
  const wxString text = shown && analyte && !rule.empty() ? Wx(PlotFormat(rule, analyte->name.c_str())) : wxString();
  if (responseRule_->GetLabel() != text) {
    responseRule_->SetLabel(text);
    // Wrapping works on the label just set, so it comes after SetLabel. Layout then makes room for
    // the number of lines.
    responseRule_->Wrap(std::max(FromDIP(200), graph_.GetWindow() ? graph_.GetWindow()->GetSize().x : FromDIP(420)));
    Layout();
  }
}

void ResponsePlotView::RequestResponses() {
  // Without a calculation the command would pass over every point, and the
  // request would come back at every replot.
  if (calc_ == 0 || requestPending_) return;
  // The frame makes the form current only after the form has loaded, and
  // the tree makes the command only for the current form: the request goes
  // out once the event loop runs again.
  requestPending_ = true;
  CallAfter([this] {
    // Cleared before the tests, so that a request dropped below can be made again at the next
    // replot.
    requestPending_ = false;
    material::ui::BaseMatlTreeView* tree = Tree();
    const material::BaseAnalyteCal* analyte = GetAnalyte();
    // The form may have changed or closed since the call was queued, so everything is looked up
    // again. If another analysis is running, nothing is started.
    if (closing_ || !tree || !analyte || !PlotCal() || tree->IsAnalysing()) return;
    // Still missing: the plot may have changed since.
    bool missing = false;
    // These are the conditions under which BuildFPPlot reports a missing response, and they must
    // stay in step with it.
    for (const StndPt& p : GetPoints(IsShownSetAll() ? 1 : 0))
      if (p.C > 0.0 && p.I > 0.0 && p.value == 0.0 && IsStandardChecked(p.name) && !failed_.count({p.name, p.analyte}))
        missing = true;
    if (!missing || YSel() != FPYResponse) return;
    material::ui::AnalysisQueueItem item;
    item.type = requestType_;
    item.itemName = analyte->name;
    // RequestedPointSet turns this text back into the number of the set.
    item.ownerName = IsShownSetAll() ? "1" : "0";
    tree->StartAnalysis(item, true);
  });
}

// Growing adds zeros, which leaves the curve as it was: a0 + a1 x is the same with a2 = 0.
// Shrinking drops the highest powers, and growing again doesn't bring them back.
void ResponsePlotView::SetPolySize(int n) {
  n = ClampPolySize(n);
  working_.coeffs.resize(static_cast<size_t>(n), 0.0);
  grid_.LoadTable(static_cast<unsigned>(n));
  const wxString shown = wxString::Format("%d", n);
  // A field with the focus is left alone, since its text may be half typed. The handler for the
  // loss of focus corrects it.
  if (polySize_->GetValue() != shown && !polySize_->HasFocus()) {
    loading_ = true;
    polySize_->ChangeValue(shown);
    loading_ = false;
  }
  if (graph_) graph_.GetWindow()->Refresh();
  EnableButtons();
}

// loading_ holds back the check events, so there is one replot at the end and not one per
// standard.
void ResponsePlotView::CheckAll(bool check) {
  loading_ = true;
  for (long item = 0; item < standards_->GetItemCount(); ++item) standards_->CheckItem(item, check);
  loading_ = false;
  UpdatePlot();
}

void ResponsePlotView::EnableButtons() {
  const int n = static_cast<int>(working_.coeffs.size());
  // With all analytes shown, the fit gives a single value and sets the size itself. With the
  // analyte's own points it needs a size of at least 1.
  fit_->Enable(IsShownSetAll() || n > 0);
  secondary_->Enable(YSel() == FPYResponse);
  if (grid_.GetWindow()) grid_.GetWindow()->Enable(n > 0);
  const MaterialCal* cal = PlotCal();
  plotAll_->Enable(cal && cal->GetNAnalytes() > 0);
}

// With all analytes shown, a0 becomes the response interpolated at the analyte's peak energy.
// Otherwise the plotted points are fitted with as many coefficients as there are now. Returns
// false, with the coefficients unchanged, when no fit is possible.
bool ResponsePlotView::OnFit() {
  bool changed = false;
  if (IsShownSetAll()) {
    const material::BaseAnalyteCal* analyte = GetAnalyte();
    if (!analyte) return false;
    // The interpolation is refused when a neighbour has no response to
    // average.
    if (const std::optional<double> a0 =
            InterpolateResponse(allPts_, analyte->peakEnergy, !EnergyFitOverAllPoints())) {
      // The coefficient must exist before it is assigned below.
      if (working_.coeffs.size() != 1) SetPolySize(1);
      working_.coeffs[0] = *a0;
      changed = true;
    }
  } else if (!working_.coeffs.empty()) {
    if (auto c = FitResponsePolynomial(plot_.x, plot_.y, static_cast<int>(working_.coeffs.size()))) {
      working_.coeffs = std::move(*c);
      changed = true;
    }
  }
  // Unlike SetPolySize, this writes the size even when the field has the focus.
  loading_ = true;
  polySize_->ChangeValue(wxString::Format("%d", static_cast<int>(working_.coeffs.size())));
  loading_ = false;
  grid_.LoadTable(static_cast<unsigned>(working_.coeffs.size()));
  if (graph_) graph_.GetWindow()->Refresh();
  return changed;
}

// The old responses were computed with the other setting. Setting them to 0 marks them as missing,
// so UpdatePlot requests them anew if responses are plotted.
void ResponsePlotView::OnSecondaryEnhancement() {
  // The command must have ended first, or it could still fill the cleared points with old
  // responses.
  StopFactors();
  for (std::vector<StndPt>* set : {&ownPts_, &allPts_})
    for (StndPt& p : *set) p.value = p.valueError = 0.0;
  // A standard that failed with the other setting gets another try.
  failed_.clear();
  failure_->SetLabel("");
  UpdatePlot();
}

// --- drawing ---------------------------------------------------------------------------

void ResponsePlotView::OnGraphNotify(platform::ui::ControlNotifyEvent& event) {
  if (!graph_ || event.Sender() != graph_.GetWindow()) {
    // Events of other controls are offered to the coefficient grid before they are passed on.
    if (!grid_.OnNotify(event)) event.Skip();
    return;
  }
  switch (event.Code()) {
    case plotix::PLOTIX_N_DRAWGRAPH: {
      auto* rec = event.Record<plotix::PLOTIX_PAINT>();
      DrawGraph(*rec->hdc, rec->graphRect.ToWx(), rec->renderType != plotix::renderScreen);
      event.SetReply(1);
      break;
    }
    case plotix::PLOTIX_N_RBUTTONDOWN: {
      const auto* mouse = event.Record<plotix::PLOTIX_MOUSE>();
      // The condition is the same as for releasing the button, where the menu is opened.
      event.SetReply(mouse->graph < 0 && HasContextMenu() ? 1 : 0);
      break;
    }
    case plotix::PLOTIX_N_RBUTTONUP: {
      const auto* mouse = event.Record<plotix::PLOTIX_MOUSE>();
      if (mouse->graph < 0 && HasContextMenu()) {
        // The point packs x into the low and y into the high 16 bits. Going through int16_t keeps
        // the sign, so 0xFFFB becomes -5 and not 65531.
        const wxPoint p(static_cast<int16_t>(mouse->point & 0xFFFF), static_cast<int16_t>((mouse->point >> 16) & 0xFFFF));
        ShowContextMenu(graph_.GetWindow()->ClientToScreen(p));
        event.SetReply(1);
      } else {
        event.SetReply(0);
      }
      break;
    }
    default: event.Skip(); break;
  }
}

// Draws from plot_, stats_ and working_ and computes no plot data itself, so UpdatePlot must have
// run since the set or the axes last changed.
void ResponsePlotView::DrawGraph(platform::ui::GraphDC& dc, const wxRect& graphRect, bool) {
  const std::vector<StndPt>& set = GetPoints(IsShownSetAll() ? 1 : 0);
  const int xSel = XSel(), ySel = YSel();
  // Values far outside the range, such as those of a steep polynomial, would give huge
  // coordinates. The limit lies well outside the picture, so visible parts aren't moved.
  auto clampY = [](int y) { return std::clamp(y, -32000, 32000); };
  plotix::DrawPlotStruct plot;
  plot.lineWidth = 1;
  plot.lineColour = MakeColorRef(128, 128, 128);
  plot.circleRadius = 3;
  plot.circleWidth = 1;
  plot.circleColour = MakeColorRef(255, 0, 0);
  plot.hdc = &dc;
  // These point straight into plot_, which must not change until DrawPlot returns.
  plot.x = plot_.x.data();
  plot.y = plot_.y.data();
  plot.count = static_cast<std::uint32_t>(plot_.x.size());
  plot.drawLines = false;
  plot.drawCircles = true;
  if (plot.count > 0) graph_.DrawPlot(0, &plot);
  if (plotNames_->GetValue()) {
    dc.SetTextColour(*wxBLACK);
    for (size_t k = 0; k < plot_.x.size(); ++k)
      dc.TextOut(access_.GetX(0, plot_.x[k]), clampY(access_.GetY(0, plot_.y[k])),
                 Wx(set[static_cast<size_t>(plot_.index[k])].name), platform::ui::TA_CENTER | platform::ui::TA_BASELINE);
  }
  const int width = graphRect.width, height = graphRect.height;
  if (ySel == FPYResponse) {
    dc.SetPen(wxPen(wxColour(255, 0, 0), 1));
    for (size_t k = 0; k < plot_.x.size(); ++k) {
      // The error is relative. A response of 20 with an error of 0.1 gets a bar from 18 to 22, and
      // an error of 0 gets none.
      const double e = set[static_cast<size_t>(plot_.index[k])].valueError;
      if (e == 0.0) continue;
      const int x = access_.GetX(0, plot_.x[k]);
      dc.Line(x, clampY(access_.GetY(0, (1.0 - e) * plot_.y[k])), x, clampY(access_.GetY(0, (1.0 + e) * plot_.y[k])));
    }
    // Under the same condition as the statistics below the graph, the average is drawn as a level
    // line.
    if (xSel != FPXEnergy) {
      const int y = clampY(access_.GetY(0, stats_.average));
      dc.Line(0, y, width, y);
    }
  }
  const auto& a = working_.coeffs;
  dc.SetPen(wxPen(wxColour(128, 255, 255), 1));
  // The coefficients give the response as a function of intensity, so the curve fits just this
  // pair of axes and the analyte's own points.
  if (!IsShownSetAll() && xSel == FPXIntensity && ySel == FPYResponse && !a.empty()) {
    // One point per pixel column including both ends, so a width of 400 gives 401 points. Each
    // column is turned back into an intensity and the polynomial is evaluated there.
    std::vector<wxPoint> line(static_cast<size_t>(std::max(0, width + 1)));
    for (int px = 0; px <= width; ++px)
      line[static_cast<size_t>(px)] =
          wxPoint(px, clampY(access_.GetY(0, kolmmath::poly(access_.GetXData(0, px), static_cast<unsigned>(a.size() - 1), a.data()))));
    if (!line.empty()) dc.Polyline(line.data(), line.size());
  }
  // The upright line marks the analyte's peak energy and the level one a0, the response that OnFit
  // interpolates at that energy.
  if (IsShownSetAll()) {
    if (const material::BaseAnalyteCal* analyte = GetAnalyte()) {
      const int x = access_.GetX(0, analyte->peakEnergy);
      dc.Line(x, 0, x, height);
      if (!a.empty()) {
        const int y = clampY(access_.GetY(0, a[0]));
        dc.Line(0, y, width, y);
      }
    }
  }
}

void ResponsePlotView::ShowContextMenu(const wxPoint& screen) {
  wxMenu menu;
  menu.Append(material::ui::MatlWxId(material::ui::kIdCmdEditCopy), "&Copy");
  menu.Append(velrix::ToWxId(57609), "Print Pre&view");
  // Waits for the choice and returns its id; closing the menu without one matches neither branch.
  const int id = GetPopupMenuSelectionFromUser(menu, ScreenToClient(screen));
  if (id == material::ui::MatlWxId(material::ui::kIdCmdEditCopy)) {
    OnEditCopy();
  } else if (id == velrix::ToWxId(57609)) {
    // The preview takes over both printouts, the first for showing the pages and the second for
    // printing from the preview window.
    auto* preview = new wxPrintPreview(CreatePrintout(), CreatePrintout());
    if (!preview->IsOk()) {
      // No frame has taken over the preview yet, so it is deleted here. Once made, the frame owns
      // it.
      delete preview;
      return;
    }
    auto* frame = new wxPreviewFrame(preview, wxGetTopLevelParent(this), "Print Preview");
    frame->Initialize();
    frame->Show();
  }
}

// --- copy and print ----------------------------------------------------------------------

std::string ResponsePlotView::ExportText() const {
  // Writes the heading, the statistics, the coefficients and the plotted points as text. Tabs
  // separate the values, so they fall into columns when pasted into a spreadsheet.
  const material::BaseAnalyteCal* analyte = GetAnalyte();
  const std::string name = analyte ? analyte->name : std::string();
  const bool stats = YSel() == FPYResponse && XSel() != FPXEnergy;
  std::string out = PlotFormat(texts_.heading, name.c_str()) + "\n\n";
  out += texts_.response + "\n";
  if (stats)
    out += PlotFormat(texts_.averageLine, stats_.average) + PlotFormat(texts_.deviationLine, stats_.deviation);
  else
    out += texts_.noneDefined + "\n";
  out += "\n" + texts_.polynomial + "\n";
  if (working_.coeffs.empty()) out += texts_.noneDefined + "\n";
  for (size_t i = 0; i < working_.coeffs.size(); ++i) out += PlotFormat("a%d\t%0.6lg\n", static_cast<int>(i), working_.coeffs[i]);
  out += "\n" + PlotFormat(texts_.standardLine, XTitle().utf8_string().c_str(), YTitle().utf8_string().c_str());
  // GetPoints isn't const, hence the cast; the set is just read here.
  const std::vector<StndPt>& set = const_cast<ResponsePlotView*>(this)->GetPoints(IsShownSetAll() ? 1 : 0);
  for (size_t k = 0; k < plot_.x.size(); ++k)
    out += PlotFormat("%s\t%0.6lg\t%0.6lg\n", set[static_cast<size_t>(plot_.index[k])].name.c_str(), plot_.x[k], plot_.y[k]);
  return out;
}

bool ResponsePlotView::OnEditCopy() {
  // The clipboard is shared with other programs, and opening it can fail. Once open, it must be
  // closed again whatever SetData returns.
  if (!wxTheClipboard->Open()) return false;
  wxTheClipboard->Clear();
  // The clipboard takes ownership of the data object.
  const bool done = wxTheClipboard->SetData(new wxTextDataObject(Wx(ExportText())));
  wxTheClipboard->Close();
  return done;
}

// Copy counts as handled even when the clipboard couldn't be filled; other commands go to the base
// class.
bool ResponsePlotView::OnCommand(int command) {
  if (command != material::ui::kIdCmdEditCopy) return BaseCalMaterialFormView::OnCommand(command);
  OnEditCopy();
  return true;
}

bool ResponsePlotView::OnUpdateCommand(int command, wxUpdateUIEvent& event) {
  if (command != material::ui::kIdCmdEditCopy) return false;
  event.Enable(CanCopy());
  return true;
}

// Gives null without an analyte. Otherwise the printout belongs to the caller.
wxPrintout* ResponsePlotView::CreatePrintout() { return GetAnalyte() ? new PlotPrintout(*this, Wx(texts_.printHeader)) : nullptr; }

// Line height and indent come from the DC's current font, so the caller must set it first.
void ResponsePlotView::PrintStatistics(wxDC& dc, const wxRect& area) const {
  const wxFontMetrics m = dc.GetFontMetrics();
  const int step = m.height + m.externalLeading;
  const int indent = 2 * std::max(1, m.averageWidth);
  int y = area.y + m.height / 2;
  // Each call moves y down one line, so the order of the calls is the order on the page.
  auto line = [&](const std::string& text, bool indented) {
    dc.DrawText(Wx(text), area.x + (indented ? indent : 0), y);
    y += step;
  };
  line(texts_.response, false);
  if (XSel() != FPXEnergy && YSel() == FPYResponse) {
    line(PlotFormat(texts_.average, stats_.average), true);
    line(PlotFormat(texts_.deviation, stats_.deviation), true);
  } else {
    line(texts_.noneDefined, true);
  }
  y += step;
  line(texts_.polynomial, false);
  if (working_.coeffs.empty()) line(texts_.noneDefined, true);
  for (size_t i = 0; i < working_.coeffs.size(); ++i)
    line(PlotFormat("a%d: %0.6lg", static_cast<int>(i), working_.coeffs[i]), true);
}

// The standard page prints its frame and calls back to draw the graph. The statistics then go into
// the rectangle it returns.
void ResponsePlotView::PrintPage(wxDC& dc, const wxRect& page) {
  const material::BaseAnalyteCal* analyte = GetAnalyte();
  velrix::pages::StandardPageInfo info;
  info.paper = page;
  info.date = wxDateTime::Now();
  info.productName = Wx(velrix::pages::ProgramProductName());
  const velrix::pages::StandardPageStyle style = velrix::pages::PrintPageStyle(dc);
  const wxString title = Wx(PlotFormat(texts_.printTitle, analyte ? analyte->name.c_str() : ""));
  const wxRect body = velrix::pages::PrintStandardPage(
      dc, info, Wx(texts_.printHeader), title, true, style, [this](wxDC& target, const wxRect& area) {
        if (!graph_ || area.IsEmpty()) return;
        plotix::RenderStruct render;
        render.width = area.width;
        render.height = area.height;
        render.renderType = plotix::renderPrinter;
        // The fonts and axis settings are copied into render, so resizing the fonts for the page
        // leaves the window's own alone.
        graph_.GetGraphFonts(&render.fonts);
        // The window's fonts at their size in points on the page.
        for (wxFont* font : {&render.fonts.gradFont, &render.fonts.labelFont, &render.fonts.vertLabelFont})
          *font = PrintedFont(target, *font);
        graph_.GetGradProps(&render.axisProps);
        render.attribDC = &target;
        // Keeps the drawing inside the area, and lifts the clipping when it goes out of scope.
        wxDCClipper clip(target, area);
        const wxPoint origin = target.GetDeviceOrigin();
        // The graph draws from its own corner at 0, 0, so the origin is moved to the area's corner
        // and put back afterwards. The origin is given in device units, hence the conversion.
        target.SetDeviceOrigin(target.LogicalToDeviceX(area.x), target.LogicalToDeviceY(area.y));
        graph_.RenderGraph(&target, &render);
        target.SetDeviceOrigin(origin.x, origin.y);
      });
  const wxFont previous = dc.GetFont();
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetFont(PrintedFont(dc, MakeFontFromLogFont(style.textFont)));
  dc.SetTextForeground(*wxBLACK);
  PrintStatistics(dc, body);
  dc.SetFont(previous);
}

// Returns false without a graph, with an empty window, or when the file can't be written.
bool ResponsePlotView::SaveGraphPng(const wxString& path) {
  plotix::PlotixWindow* control = graph_.GetControl();
  const wxSize size = control ? graph_.GetWindow()->GetClientSize() : wxSize();
  if (size.x <= 0 || size.y <= 0) return false;
  wxBitmap bitmap(size);
  {
    // The picture the control paints on the screen.
    wxMemoryDC dc(bitmap);
    control->RenderInto(dc);
  }
  // The memory DC has gone out of scope by now, which frees the bitmap for reading. Saving needs
  // the PNG image handler to be registered with wxImage.
  return bitmap.ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG);
}

}  // namespace assay::ui
