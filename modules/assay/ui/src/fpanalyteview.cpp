#include "assayui/fpanalyteview.h"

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

#include "assayui/caltree.h"
#include "atomdata/atomdata.h"
#include "kolmmath/linear.h"
#include "kolmmfc/ui/ownerdrawn.h"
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

// Texts of the view by their ids.
struct IdText {
  int id;
  const char* text;
};
constexpr IdText kStrings[] = {
    {6512, "Intensity (cps)"},
    {6525, "Calibration"},
    {6548, "Conc. (wt%)"},
    {6550, "Energy (keV)"},
    {6552, "I/C (counts/s wt%)"},
    {6553, "I/Thickness (counts/s m)"},
    {6554, "Corrected Response"},
    {6555, "Standard"},
    {6556, "Coefficient"},
    {6557, "FP Analyte for %s"},
    {6558, "FP Analyte"},
    {6755, "Thickness (%s)"},
    {6773, "Instrument Response"},
    {6774, "I/C"},
    {6775, "I/t"},
    {6776, "Intensity"},
    {6777, "Thickness"},
    {6778, "Concentration"},
    {6779, "Energy"},
    {6780, "FP Calibration for %s"},
    {6781, "Standard\t%s\t%s\n"},
    {6782, "None Defined"},
    {6783, "Calibration Polynomial"},
    {6784, "Instrument Response"},
    {6785, "Average: %0.6lg"},
    {6786, "Standard Deviation: %0.6lg"},
    {6787, "Average\t%0.6lg\n"},
    {6788, "Standard Deviation\t%0.6lg\n"},
    {6789, "The standard factors could not be computed for: %s"},
};

std::string Text(int id) {
  for (const IdText& s : kStrings)
    if (s.id == id) return s.text;
  return {};
}

// printf in the C locale (the process keeps LC_NUMERIC at "C").
template <class... Args>
std::string Fmt(const std::string& format, Args... args) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format.c_str(), args...);
  return buffer;
}

wxString Wx(const std::string& s) { return wxString::FromUTF8(s); }

constexpr int kHeaderHeightNum = 3, kHeaderHeightDen = 2;

class FPPrintout : public wxPrintout {
public:
  explicit FPPrintout(CalAnalyteFPView& view) : wxPrintout("FP Calibration"), view_(view) {}
  bool OnPrintPage(int) override {
    wxDC* dc = GetDC();
    if (!dc) return false;
    int w = 0, h = 0;
    GetPageSizePixels(&w, &h);
    if (w <= 0 || h <= 0) dc->GetSize(&w, &h);
    view_.PrintPage(*dc, wxRect(0, 0, w, h));
    return true;
  }
  bool HasPage(int page) override { return page == 1; }
  void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override {
    *minPage = *maxPage = *from = *to = 1;
  }

private:
  CalAnalyteFPView& view_;
};

}  // namespace

wxString FPViewString(int id) { return Wx(Text(id)); }

// --- the computations ---------------------------------------------------------------

FPPlotData BuildFPPlot(std::vector<StndPt>& points, int xAxis, int yAxis, double thicknessMul,
                       const std::function<bool(const StndPt&)>& included) {
  FPPlotData out;
  for (size_t i = 0; i < points.size(); ++i) {
    StndPt& p = points[i];
    p.use = 0;
    if (p.C <= 0.0 || p.I <= 0.0) continue;
    if (included && !included(p)) continue;
    double y = 0.0;
    if (yAxis == FPYIOverC) {
      y = p.I / p.C;
    } else if (yAxis == FPYIOverThickness) {
      if (p.thickness == 0.0) continue;
      y = p.I / (thicknessMul * p.thickness);
    } else {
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

std::pair<double, double> FPAxisRanges(double largestX, double largestY) {
  const double y = 1.1 * (largestY == 0.0 ? 1.0 : largestY);
  double x = 1.1 * largestX;
  if (x == 0.0) x = 1.0;
  return {x, y};
}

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

std::optional<double> InterpolateResponse(const std::vector<StndPt>& all, double energyKeV) {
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
  if (!g && f) g = above(f->energy);
  if (g && !f) f = below(g->energy);
  if (!g || !f) return std::nullopt;
  auto average = [&all](int z) -> std::optional<double> {
    double sum = 0.0;
    unsigned n = 0;
    for (const StndPt& p : all)
      if (p.use && p.elementNumber == z) {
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

int ClampPolySize(int n) { return std::clamp(n, 0, kMaxFPPolySize); }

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

// --- the point sets as StndFactsCommand sees them ---------------------------------------

const MaterialCal& CalAnalyteFPView::PointSetForm::GetCalMatl() const {
  static const MaterialCal empty;
  const MaterialCal* cal = view_.GetCalMatl();
  return cal ? *cal : empty;
}

bool CalAnalyteFPView::PointSetForm::GetSecondaryEnhancement() const {
  return view_.secondary_ && view_.secondary_->GetValue();
}

void CalAnalyteFPView::PointSetForm::UpdatePlot() {
  if (!view_.closing_) view_.UpdatePlot();
}

void CalAnalyteFPView::PointSetForm::StandardFactorsFailed(const std::vector<std::string>& standards) {
  if (view_.closing_) return;
  const std::vector<StndPt>& points = view_.GetPoints(set_);
  std::string names;
  for (const std::string& name : standards) {
    for (const StndPt& p : points)
      if (p.name == name && p.value == 0.0) view_.failed_.insert({p.name, p.analyte});
    if (names.find(name) == std::string::npos) names += (names.empty() ? "" : ", ") + name;
  }
  view_.failure_->SetLabel(Wx(Fmt(Text(6789), names.c_str())));
  view_.UpdatePlot();
}

// --- the view --------------------------------------------------------------------------

CalAnalyteFPView::CalAnalyteFPView(wxWindow* parent, material::ui::MaterialFormHost* host, FPEngine* engine)
    : BaseCalMaterialFormView(parent, host, IDD_CALANALYTE_FP), engine_(engine ? *engine : DefaultFPEngine()) {
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  // Left: the check boxes, the axes and the polynomial.
  auto* left = new wxBoxSizer(wxVERTICAL);
  plotNames_ = new wxCheckBox(this, IDC_FP_PLOT_NAMES, "Plot Standard Names");
  secondary_ = new wxCheckBox(this, IDC_FP_SECONDARY, "Apply Secondary Enhancement");
  plotAll_ = new wxCheckBox(this, IDC_FP_PLOT_ALL, "Plot All Analytes");
  for (wxCheckBox* box : {plotNames_, secondary_, plotAll_}) left->Add(box, 0, wxBOTTOM, 4);
  auto* axes = new wxFlexGridSizer(2, 4, 6);
  xAxis_ = new wxChoice(this, IDC_FP_X_AXIS);
  yAxis_ = new wxChoice(this, IDC_FP_Y_AXIS);
  axes->Add(new wxStaticText(this, wxID_ANY, "X-Axis:"), 0, wxALIGN_CENTER_VERTICAL);
  axes->Add(xAxis_, 1, wxEXPAND);
  axes->Add(new wxStaticText(this, wxID_ANY, "Y-Axis:"), 0, wxALIGN_CENTER_VERTICAL);
  axes->Add(yAxis_, 1, wxEXPAND);
  axes->AddGrowableCol(1);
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
  cells.title = [](int column) { return column == 1 ? FPViewString(6556) : wxString(); };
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
    const size_t k = static_cast<size_t>(row - 1);
    if (k >= working_.coeffs.size()) return false;
    // As typed: the leading number of the text, 0 when there is none.
    working_.coeffs[k] = std::atof(text.utf8_string().c_str());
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
  failure_ = new wxStaticText(this, wxID_ANY, "");
  failure_->SetForegroundColour(wxColour(192, 0, 0));
  right->Add(failure_, 0, wxEXPAND | wxTOP, 4);
  top->Add(right, 1, wxEXPAND);
  BodySizer()->Add(top, 1, wxEXPAND);
  FinishLayout();

  plotNames_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdatePlot(); });
  secondary_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnSecondaryEnhancement(); });
  plotAll_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    UpdatePlot();
    EnableButtons();
  });
  xAxis_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdatePlot(); });
  yAxis_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    UpdatePlot();
    EnableButtons();
  });
  polySize_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    if (loading_) return;
    const int n = ClampPolySize(std::atoi(polySize_->GetValue().utf8_string().c_str()));
    if (n != static_cast<int>(working_.coeffs.size())) SetPolySize(n);
  });
  polySize_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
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
  const auto onCheck = [this](wxListEvent&) {
    if (!loading_) UpdatePlot();
  };
  standards_->Bind(wxEVT_LIST_ITEM_CHECKED, onCheck);
  standards_->Bind(wxEVT_LIST_ITEM_UNCHECKED, onCheck);
  Bind(platform::ui::EVT_CONTROL_NOTIFY, &CalAnalyteFPView::OnGraphNotify, this);
  Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
    wxPoint p = event.GetPosition();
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
  }
  const int w = std::max(80, standards_->GetClientSize().x);
  standards_->InsertColumn(0, FPViewString(6555), wxLIST_FORMAT_LEFT, w / 2);
  standards_->InsertColumn(1, FPViewString(6525), wxLIST_FORMAT_LEFT, w / 2);
  for (int id = 6776; id <= 6779; ++id) xAxis_->Append(FPViewString(id));
  for (int id = 6773; id <= 6775; ++id) yAxis_->Append(FPViewString(id));
  xAxis_->SetSelection(0);
  yAxis_->SetSelection(0);
  grid_.LoadTable(0);
}

CalAnalyteFPView::~CalAnalyteFPView() { Shutdown(); }

void CalAnalyteFPView::Shutdown() {
  if (closing_) return;
  // A command still working on the points or the handles is ended first.
  StopFactors();
  closing_ = true;
  ReleaseHandles();
}

material::ui::BaseMatlTreeView* CalAnalyteFPView::Tree() const {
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

MaterialCal* CalAnalyteFPView::GetCalMatl() const { return dynamic_cast<MaterialCal*>(GetMatlCal()); }

int CalAnalyteFPView::GetAnalyteNum() const {
  const MaterialCal* cal = GetCalMatl();
  if (!cal) return -1;
  if (const material::ui::BaseMatlTreeView* tree = Tree()) {
    // The selected analyte item's tag names the analyte, whatever its label.
    const wxTreeCtrl* ctrl = tree->GetTreeCtrl();
    if (!ctrl || !ctrl->GetSelection().IsOk()) return -1;
    const auto* tag = dynamic_cast<const assayui::CalItemData*>(ctrl->GetItemData(ctrl->GetSelection()));
    if (!tag || (tag->kind != assayui::ItemKind::ReductionAnalyte && tag->kind != assayui::ItemKind::Analyte)) return -1;
    return tag->index >= 0 && static_cast<unsigned>(tag->index) < cal->GetNAnalytes() ? tag->index : -1;
  }
  return SelectedIn(material::ui::MaterialFolder::Analytes, cal->GetNAnalytes());
}

const material::BaseAnalyteCal* CalAnalyteFPView::GetAnalyte() const {
  const int a = GetAnalyteNum();
  return a >= 0 ? &GetCalMatl()->GetBaseCalAnalyte(static_cast<unsigned>(a)) : nullptr;
}

material::FPAnalyte* CalAnalyteFPView::GetCalFPAnalyte() const {
  MaterialCal* cal = GetCalMatl();
  const int a = GetAnalyteNum();
  if (!cal || a < 0 || cal->GetReductionType() != material::FundamentalParameters) return nullptr;
  auto* fp = dynamic_cast<material::FPReduction*>(cal->GetReduction());
  if (!fp || static_cast<unsigned>(a) >= fp->GetNAnalytes()) return nullptr;
  return &fp->GetAnalyte(static_cast<unsigned>(a));
}

void CalAnalyteFPView::StopFactors() {
  material::ui::BaseMatlTreeView* tree = Tree();
  if (!tree || !tree->IsTypeAnalysing(kRequestStndFacts)) return;
  // The last request that started keeps its type while its command runs.
  const bool running = tree->GetCurrent().type == kRequestStndFacts;
  tree->KillAnalysis(kRequestStndFacts);
  if (!running) return;
  // The running command ends through the tree's poll; its end must be
  // handled before the points or the handles change.
  for (int i = 0; i < 600000 && !tree->HandleThread(); ++i) wxMilliSleep(1);
}

void CalAnalyteFPView::ReleaseHandles() {
  if (calc_ != 0) engine_.FreeCalculation(calc_);
  if (source_ != 0) engine_.FreeSource(source_);
  calc_ = source_ = 0;
}

void CalAnalyteFPView::PrepareHandles() {
  ReleaseHandles();
  const MaterialCal* cal = GetCalMatl();
  const material::BaseAnalyteCal* analyte = GetAnalyte();
  if (!cal || !analyte) return;
  const int t = cal->FindTemplate(analyte->instrumentName);
  if (t < 0) return;
  const TemplateStruct& templ = cal->GetTemplate(static_cast<unsigned>(t));
  const velrixeds::Spectrum& reference = templ.settings.spectrum;
  source_ = engine_.InitSource(reference.source, nullptr);
  if (source_ == 0) return;
  calc_ = engine_.InitCalc(source_, templ.GetName().c_str(), *cal, reference.optics.sampleIncident,
                           reference.optics.sampleTakeoff, nullptr);
}

void CalAnalyteFPView::LoadEmpty() {
  loading_ = true;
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

void CalAnalyteFPView::LoadPoints(const MaterialCal& cal, unsigned analyte) {
  const material::BaseAnalyteCal& own = cal.GetBaseCalAnalyte(analyte);
  const atomdata::ElementDBase& db = atomdata::GetDBase();
  auto pointOf = [&](unsigned s, unsigned j) {
    const material::BaseStandardCal& standard = cal.GetBaseCalStandard(s);
    const material::BaseAnalyteCal& a = cal.GetBaseCalAnalyte(j);
    StndPt p;
    p.name = standard.name;
    p.label = cal.name;
    const atomdata::Element* el = db.GetElement(a.element);
    p.elementNumber = el ? el->Z : 0;
    p.energy = a.peakEnergy;
    p.I = standard.GetI(j);
    p.IError = standard.GetIError(j);
    p.C = standard.GetC(j);
    p.CError = standard.GetCError(j);
    p.analyte = static_cast<int>(j);
    p.thickness = standard.thickness;
    p.thicknessError = standard.thicknessError;
    p.density = standard.density;
    return p;
  };
  standards_->DeleteAllItems();
  ownPts_.clear();
  allPts_.clear();
  for (unsigned s = 0; s < cal.GetNStandards(); ++s) {
    const StndPt p = pointOf(s, analyte);
    ownPts_.push_back(p);
    // The list shows the last standard first.
    const long item = standards_->InsertItem(0, Wx(p.name));
    standards_->SetItem(item, 1, Wx(cal.name));
    standards_->SetItemData(item, static_cast<long>(s));
    standards_->CheckItem(item, p.C >= 0.0 && p.I >= 0.0);
    for (unsigned j = 0; j < cal.GetNAnalytes(); ++j) {
      if (cal.GetBaseCalAnalyte(j).instrumentName != own.instrumentName) continue;
      StndPt q = pointOf(s, j);
      // Decreasing atomic number; equal numbers in the order they came.
      auto at = std::find_if(allPts_.begin(), allPts_.end(),
                             [&q](const StndPt& e) { return e.elementNumber < q.elementNumber; });
      allPts_.insert(at, std::move(q));
    }
  }
}

bool CalAnalyteFPView::DoDataExchange(bool save) {
  const material::BaseAnalyteCal* analyte = GetAnalyte();
  material::FPAnalyte* record = GetCalFPAnalyte();
  SetTitle(analyte ? Wx(Fmt(Text(6557), analyte->name.c_str())) : FPViewString(6558));
  // Points and handles change below: a command working on them ends first.
  StopFactors();
  if (save) {
    ReleaseHandles();
    if (record && analyte && working_ != *record) {
      *record = working_;
      if (GetHost()) GetHost()->MatlChanged(nullptr, this);
    }
    return true;
  }
  failed_.clear();
  if (!analyte || !record) {
    ReleaseHandles();
    LoadEmpty();
    return true;
  }
  loading_ = true;
  xAxis_->SetSelection(0);
  yAxis_->SetSelection(0);
  PrepareHandles();
  working_ = *record;
  polySize_->ChangeValue(wxString::Format("%d", static_cast<int>(working_.coeffs.size())));
  grid_.LoadTable(static_cast<unsigned>(working_.coeffs.size()));
  LoadPoints(*GetCalMatl(), static_cast<unsigned>(GetAnalyteNum()));
  plotNames_->SetValue(false);
  plotAll_->SetValue(false);
  const auto* fp = dynamic_cast<const material::FPReduction*>(GetCalMatl()->GetReduction());
  secondary_->SetValue(fp && fp->GetSecondary());
  failure_->SetLabel("");
  loading_ = false;
  UpdatePlot();
  EnableButtons();
  Layout();
  return true;
}

int CalAnalyteFPView::XSel() const { return std::max(0, xAxis_->GetSelection()); }
int CalAnalyteFPView::YSel() const { return std::max(0, yAxis_->GetSelection()); }

wxString CalAnalyteFPView::XTitle() const {
  switch (XSel()) {
    case FPXThickness: {
      const MaterialCal* cal = GetCalMatl();
      const std::string unit = cal ? cal->GetThickUnitsStr(cal->ownStandard.density) : "cm";
      return Wx(Fmt(Text(6755), unit.c_str()));
    }
    case FPXConcentration: return FPViewString(6548);
    case FPXEnergy: return FPViewString(6550);
    default: return FPViewString(6512);
  }
}

wxString CalAnalyteFPView::YTitle() const {
  switch (YSel()) {
    case FPYIOverC: return FPViewString(6552);
    case FPYIOverThickness: return FPViewString(6553);
    default: return FPViewString(6554);
  }
}

bool CalAnalyteFPView::IsStandardChecked(const std::string& name) const {
  const MaterialCal* cal = GetCalMatl();
  const int s = cal ? cal->GetStandardNum(name) : -1;
  if (s < 0) return false;
  for (long item = 0; item < standards_->GetItemCount(); ++item)
    if (standards_->GetItemData(item) == static_cast<wxUIntPtr>(s)) return standards_->IsItemChecked(item);
  return false;
}

void CalAnalyteFPView::UpdatePlot() {
  if (loading_) return;
  const MaterialCal* cal = GetCalMatl();
  const bool all = IsShownSetAll();
  std::vector<StndPt>& set = GetPoints(all ? 1 : 0);
  const double mul = cal ? cal->GetThickUnitsMul(cal->ownStandard.density) : 1.0;
  plot_ = BuildFPPlot(set, XSel(), YSel(), mul, [this](const StndPt& p) {
    return IsStandardChecked(p.name) && !failed_.count({p.name, p.analyte});
  });
  if (plot_.wantsResponses) RequestResponses();
  std::tie(xMax_, yMax_) = FPAxisRanges(plot_.largestX, plot_.largestY);
  if (graph_) {
    const std::string titles[2] = {XTitle().utf8_string(), YTitle().utf8_string()};
    for (int axis = 1; axis >= 0; --axis) {
      plotix::AxisPropsStruct props;
      props.mask = plotix::PLOTIX_AXIS_RANGE | plotix::PLOTIX_AXIS_NAME;
      props.min = 0.0;
      props.max = axis == 0 ? xMax_ : yMax_;
      std::string name = titles[axis];
      props.name = name.data();
      props.fullView = true;
      props.redraw = axis == 0;
      graph_.SetAxisProps(static_cast<unsigned>(axis), &props);
    }
    graph_.GetWindow()->Refresh();
  }
  stats_ = ComputeFPStatistics(set);
  ShowStatistics();
}

void CalAnalyteFPView::ShowStatistics() {
  const bool shown = YSel() == FPYResponse && XSel() != FPXEnergy;
  average_->SetLabel(shown ? Wx(Fmt("%0.6lg", stats_.average)) : wxString());
  deviation_->SetLabel(shown ? Wx(Fmt("%0.6lg", stats_.deviation)) : wxString());
}

void CalAnalyteFPView::RequestResponses() {
  // Without a calculation the command would pass over every point, and the
  // request would come back at every replot.
  if (calc_ == 0 || requestPending_) return;
  // The frame makes the form current only after the form has loaded, and
  // the tree makes the command only for the current form: the request goes
  // out once the event loop runs again.
  requestPending_ = true;
  CallAfter([this] {
    requestPending_ = false;
    material::ui::BaseMatlTreeView* tree = Tree();
    const material::BaseAnalyteCal* analyte = GetAnalyte();
    if (closing_ || !tree || !analyte || !GetCalMatl() || tree->IsAnalysing()) return;
    // Still missing: the plot may have changed since.
    bool missing = false;
    for (const StndPt& p : GetPoints(IsShownSetAll() ? 1 : 0))
      if (p.C > 0.0 && p.I > 0.0 && p.value == 0.0 && IsStandardChecked(p.name) && !failed_.count({p.name, p.analyte}))
        missing = true;
    if (!missing || YSel() != FPYResponse) return;
    material::ui::AnalysisQueueItem item;
    item.type = kRequestStndFacts;
    item.itemName = analyte->name;
    item.ownerName = IsShownSetAll() ? "1" : "0";
    tree->StartAnalysis(item, true);
  });
}

void CalAnalyteFPView::SetPolySize(int n) {
  n = ClampPolySize(n);
  working_.coeffs.resize(static_cast<size_t>(n), 0.0);
  grid_.LoadTable(static_cast<unsigned>(n));
  const wxString shown = wxString::Format("%d", n);
  if (polySize_->GetValue() != shown && !polySize_->HasFocus()) {
    loading_ = true;
    polySize_->ChangeValue(shown);
    loading_ = false;
  }
  if (graph_) graph_.GetWindow()->Refresh();
  EnableButtons();
}

void CalAnalyteFPView::CheckAll(bool check) {
  loading_ = true;
  for (long item = 0; item < standards_->GetItemCount(); ++item) standards_->CheckItem(item, check);
  loading_ = false;
  UpdatePlot();
}

void CalAnalyteFPView::EnableButtons() {
  const int n = static_cast<int>(working_.coeffs.size());
  fit_->Enable(IsShownSetAll() || n > 0);
  secondary_->Enable(YSel() == FPYResponse);
  if (grid_.GetWindow()) grid_.GetWindow()->Enable(n > 0);
  const MaterialCal* cal = GetCalMatl();
  plotAll_->Enable(cal && cal->GetNAnalytes() > 0);
}

bool CalAnalyteFPView::OnFit() {
  bool changed = false;
  if (IsShownSetAll()) {
    const material::BaseAnalyteCal* analyte = GetAnalyte();
    if (!analyte) return false;
    // The interpolation is refused when a neighbour has no plotted point.
    if (const std::optional<double> a0 = InterpolateResponse(allPts_, analyte->peakEnergy)) {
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
  loading_ = true;
  polySize_->ChangeValue(wxString::Format("%d", static_cast<int>(working_.coeffs.size())));
  loading_ = false;
  grid_.LoadTable(static_cast<unsigned>(working_.coeffs.size()));
  if (graph_) graph_.GetWindow()->Refresh();
  return changed;
}

void CalAnalyteFPView::OnSecondaryEnhancement() {
  StopFactors();
  for (std::vector<StndPt>* set : {&ownPts_, &allPts_})
    for (StndPt& p : *set) p.value = p.valueError = 0.0;
  failed_.clear();
  failure_->SetLabel("");
  UpdatePlot();
}

// --- drawing ---------------------------------------------------------------------------

void CalAnalyteFPView::OnGraphNotify(platform::ui::ControlNotifyEvent& event) {
  if (!graph_ || event.Sender() != graph_.GetWindow()) {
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
      event.SetReply(mouse->graph < 0 ? 1 : 0);
      break;
    }
    case plotix::PLOTIX_N_RBUTTONUP: {
      const auto* mouse = event.Record<plotix::PLOTIX_MOUSE>();
      if (mouse->graph < 0) {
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

void CalAnalyteFPView::DrawGraph(platform::ui::GraphDC& dc, const wxRect& graphRect, bool) {
  const std::vector<StndPt>& set = GetPoints(IsShownSetAll() ? 1 : 0);
  const int xSel = XSel(), ySel = YSel();
  auto clampY = [](int y) { return std::clamp(y, -32000, 32000); };
  plotix::DrawPlotStruct plot;
  plot.lineWidth = 1;
  plot.lineColour = MakeColorRef(128, 128, 128);
  plot.circleRadius = 3;
  plot.circleWidth = 1;
  plot.circleColour = MakeColorRef(255, 0, 0);
  plot.hdc = &dc;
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
      const double e = set[static_cast<size_t>(plot_.index[k])].valueError;
      if (e == 0.0) continue;
      const int x = access_.GetX(0, plot_.x[k]);
      dc.Line(x, clampY(access_.GetY(0, (1.0 - e) * plot_.y[k])), x, clampY(access_.GetY(0, (1.0 + e) * plot_.y[k])));
    }
    if (xSel != FPXEnergy) {
      const int y = clampY(access_.GetY(0, stats_.average));
      dc.Line(0, y, width, y);
    }
  }
  const auto& a = working_.coeffs;
  dc.SetPen(wxPen(wxColour(128, 255, 255), 1));
  if (!IsShownSetAll() && xSel == FPXIntensity && ySel == FPYResponse && !a.empty()) {
    std::vector<wxPoint> line(static_cast<size_t>(std::max(0, width + 1)));
    for (int px = 0; px <= width; ++px)
      line[static_cast<size_t>(px)] =
          wxPoint(px, clampY(access_.GetY(0, kolmmath::poly(access_.GetXData(0, px), static_cast<unsigned>(a.size() - 1), a.data()))));
    if (!line.empty()) dc.Polyline(line.data(), line.size());
  }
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

void CalAnalyteFPView::ShowContextMenu(const wxPoint& screen) {
  wxMenu menu;
  menu.Append(material::ui::MatlWxId(material::ui::kIdCmdEditCopy), "&Copy");
  menu.Append(velrix::ToWxId(57609), "Print Pre&view");
  const int id = GetPopupMenuSelectionFromUser(menu, ScreenToClient(screen));
  if (id == material::ui::MatlWxId(material::ui::kIdCmdEditCopy)) {
    OnEditCopy();
  } else if (id == velrix::ToWxId(57609)) {
    auto* preview = new wxPrintPreview(CreatePrintout(), CreatePrintout());
    if (!preview->IsOk()) {
      delete preview;
      return;
    }
    auto* frame = new wxPreviewFrame(preview, wxGetTopLevelParent(this), "Print Preview");
    frame->Initialize();
    frame->Show();
  }
}

// --- copy and print ----------------------------------------------------------------------

std::string CalAnalyteFPView::ExportText() const {
  const material::BaseAnalyteCal* analyte = GetAnalyte();
  const std::string name = analyte ? analyte->name : std::string();
  const bool stats = YSel() == FPYResponse && XSel() != FPXEnergy;
  std::string out = Fmt(Text(6557), name.c_str()) + "\n\n";
  out += Text(6784) + "\n";
  if (stats)
    out += Fmt(Text(6787), stats_.average) + Fmt(Text(6788), stats_.deviation);
  else
    out += Text(6782) + "\n";
  out += "\n" + Text(6783) + "\n";
  if (working_.coeffs.empty()) out += Text(6782) + "\n";
  for (size_t i = 0; i < working_.coeffs.size(); ++i) out += Fmt("a%d\t%0.6lg\n", static_cast<int>(i), working_.coeffs[i]);
  out += "\n" + Fmt(Text(6781), XTitle().utf8_string().c_str(), YTitle().utf8_string().c_str());
  const std::vector<StndPt>& set = const_cast<CalAnalyteFPView*>(this)->GetPoints(IsShownSetAll() ? 1 : 0);
  for (size_t k = 0; k < plot_.x.size(); ++k)
    out += Fmt("%s\t%0.6lg\t%0.6lg\n", set[static_cast<size_t>(plot_.index[k])].name.c_str(), plot_.x[k], plot_.y[k]);
  return out;
}

bool CalAnalyteFPView::OnEditCopy() {
  if (!wxTheClipboard->Open()) return false;
  wxTheClipboard->Clear();
  const bool done = wxTheClipboard->SetData(new wxTextDataObject(Wx(ExportText())));
  wxTheClipboard->Close();
  return done;
}

bool CalAnalyteFPView::OnCommand(int command) {
  if (command != material::ui::kIdCmdEditCopy) return false;
  OnEditCopy();
  return true;
}

bool CalAnalyteFPView::OnUpdateCommand(int command, wxUpdateUIEvent& event) {
  if (command != material::ui::kIdCmdEditCopy) return false;
  event.Enable(GetAnalyte() != nullptr);
  return true;
}

wxPrintout* CalAnalyteFPView::CreatePrintout() { return GetAnalyte() ? new FPPrintout(*this) : nullptr; }

void CalAnalyteFPView::PrintStatistics(wxDC& dc, const wxRect& area) const {
  const wxFontMetrics m = dc.GetFontMetrics();
  const int step = m.height + m.externalLeading;
  const int indent = 2 * std::max(1, m.averageWidth);
  int y = area.y + m.height / 2;
  auto line = [&](const std::string& text, bool indented) {
    dc.DrawText(Wx(text), area.x + (indented ? indent : 0), y);
    y += step;
  };
  line(Text(6784), false);
  if (XSel() != FPXEnergy && YSel() == FPYResponse) {
    line(Fmt(Text(6785), stats_.average), true);
    line(Fmt(Text(6786), stats_.deviation), true);
  } else {
    line(Text(6782), true);
  }
  y += step;
  line(Text(6783), false);
  if (working_.coeffs.empty()) line(Text(6782), true);
  for (size_t i = 0; i < working_.coeffs.size(); ++i)
    line(Fmt("a%d: %0.6lg", static_cast<int>(i), working_.coeffs[i]), true);
}

void CalAnalyteFPView::PrintPage(wxDC& dc, const wxRect& page) {
  const material::BaseAnalyteCal* analyte = GetAnalyte();
  velrix::pages::StandardPageInfo info;
  info.paper = page;
  info.date = wxDateTime::Now();
  info.productName = Wx(velrix::pages::ProgramProductName());
  const velrix::pages::StandardPageStyle style = velrix::pages::PrintPageStyle(dc);
  const wxString title = Wx(Fmt(Text(6780), analyte ? analyte->name.c_str() : ""));
  const wxRect body = velrix::pages::PrintStandardPage(
      dc, info, "FP Calibration", title, true, style, [this](wxDC& target, const wxRect& area) {
        if (!graph_ || area.IsEmpty()) return;
        plotix::RenderStruct render;
        render.width = area.width;
        render.height = area.height;
        render.renderType = plotix::renderPrinter;
        graph_.GetGraphFonts(&render.fonts);
        graph_.GetGradProps(&render.axisProps);
        render.attribDC = &target;
        wxDCClipper clip(target, area);
        const wxPoint origin = target.GetDeviceOrigin();
        target.SetDeviceOrigin(target.LogicalToDeviceX(area.x), target.LogicalToDeviceY(area.y));
        graph_.RenderGraph(&target, &render);
        target.SetDeviceOrigin(origin.x, origin.y);
      });
  const wxFont previous = dc.GetFont();
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetFont(MakeFontFromLogFont(style.textFont));
  dc.SetTextForeground(*wxBLACK);
  PrintStatistics(dc, body);
  dc.SetFont(previous);
}

bool CalAnalyteFPView::SaveGraphPng(const wxString& path) {
  plotix::PlotixWindow* control = graph_.GetControl();
  const wxSize size = control ? graph_.GetWindow()->GetClientSize() : wxSize();
  if (size.x <= 0 || size.y <= 0) return false;
  wxBitmap bitmap(size);
  {
    // The picture the control paints on the screen.
    wxMemoryDC dc(bitmap);
    control->RenderInto(dc);
  }
  return bitmap.ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG);
}

// --- hosting ----------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CalAnalyteFPPane, material::ui::FormPane);

CalAnalyteFPPane::~CalAnalyteFPPane() {
  // While the pane's host (and so the tree) can still be reached.
  if (CalAnalyteFPView* view = GetForm()) view->Shutdown();
}

wxClassInfo* GetCalAnalyteFPViewClass() { return CLASSINFO(CalAnalyteFPPane); }

velrix::BaseThreadedCommand* CreateStndFactsThread(material::ui::BaseMatlTreeView& tree,
                                                   const material::ui::AnalysisQueueItem& item, FPEngine* engine) {
  if (item.type != kRequestStndFacts) return nullptr;
  auto* pane = dynamic_cast<CalAnalyteFPPane*>(tree.GetForm(GetCalAnalyteFPViewClass()));
  CalAnalyteFPView* view = pane ? pane->GetForm() : nullptr;
  const material::BaseAnalyteCal* analyte = view ? view->GetAnalyte() : nullptr;
  if (!analyte || analyte->name != item.itemName) return nullptr;
  int set = -1;
  if (item.ownerName == "0") set = 0;
  if (item.ownerName == "1") set = 1;
  if (set < 0) return nullptr;
  return new StndFactsCommand(0, view->GetStndFactsForm(set), engine ? engine : &view->GetEngine());
}

}  // namespace assay::ui
