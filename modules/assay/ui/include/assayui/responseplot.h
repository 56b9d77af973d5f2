// The instrument-response plot of calibration standards: the form that
// plots the FP responses (standard factors) of a calibration's standards
// for one analyte, shows their average and standard deviation, and edits
// the analyte's calibration polynomial: typed into the coefficient grid,
// fitted by least squares to the plotted points, or interpolated in line
// energy from the responses of the neighbouring analytes. It copies its
// content as text and prints one page.
//
// ResponsePlotView is what the EDS calibration's FP analyte view
// (CalAnalyteFPView) and the multi-layer standards plot (LayerStdsPlotView)
// share: the point sets, the axes, the plotted data, the statistics, the
// drawing, the coefficient grid, the fit, the secondary-enhancement toggle,
// copying and printing. A derived view says which calibration and standards
// it plots, which analyte is current, what request type computes the
// responses in the tree's analysis queue, and where the polynomial is kept.
//
// Only the standards whose check box is set in the list take part in the
// plot, and so in the statistics, the fit, the copy and the printout.
// A standard whose factor could not be computed keeps no response and is
// not plotted; the view names it below the graph.
//
// Units: intensities in counts per second, concentrations in wt%, line
// energies in keV, thicknesses stored in cm and shown in the calibration's
// thickness unit.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/weakref.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "assay/commands.h"
#include "assay/materialcal.h"
#include "material/fpbridge.h"
#include "material/fpreduction.h"
#include "material/ui/basetreeview.h"
#include "material/ui/calforms.h"
#include "plotix/ui/cmn_plotix.h"

namespace platform::ui {
class ControlNotifyEvent;
class GraphDC;
}  // namespace platform::ui

namespace assay::ui {

// The controls of the response plot forms (both plots use these ids).
enum FPAnalyteViewIds : int {
  IDD_CALANALYTE_FP = 6104,
  IDC_FP_GRAPH = 6239,
  IDC_FP_STANDARDS = 6240,
  IDC_FP_GRID = 6242,
  IDC_FP_FIT = 6243,
  IDC_FP_POLY_SIZE = 6244,
  IDC_FP_SELECT_ALL = 6245,
  IDC_FP_CLEAR_ALL = 6246,
  IDC_FP_PLOT_NAMES = 6248,
  IDC_FP_SECONDARY = 6249,
  IDC_FP_PLOT_ALL = 6250,
  IDC_FP_AVERAGE = 6285,
  IDC_FP_STD_DEV = 6286,
  IDC_FP_X_AXIS = 6287,
  IDC_FP_Y_AXIS = 6288,
};

// The largest polynomial size the plots take.
inline constexpr int kMaxFPPolySize = 10;

enum FPXAxis : int { FPXIntensity = 0, FPXThickness = 1, FPXConcentration = 2, FPXEnergy = 3 };
enum FPYAxis : int { FPYResponse = 0, FPYIOverC = 1, FPYIOverThickness = 2 };

// printf in the C locale (the process keeps LC_NUMERIC at "C").
template <class... Args>
std::string PlotFormat(const std::string& format, Args... args) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format.c_str(), args...);
  return buffer;
}

// --- what the plot computes, apart from its windows ------------------------------

// The plotted values of a point set: x, y and the index of the point each
// came from, and the largest x and y (0 when nothing is plotted).
struct FPPlotData {
  std::vector<double> x, y;
  std::vector<int> index;
  double largestX = 0.0, largestY = 0.0;
  // A plotted response was still 0: the responses should be computed.
  bool wantsResponses = false;
};

// Builds the plotted values of points for the axes (FPXAxis, FPYAxis) and
// marks each point's use (1 plotted, 0 not). A point is not plotted when
// C <= 0 or I <= 0, when included() refuses it (an unchecked standard, a
// failed factor), for I/t when its thickness is 0, and for the response
// while its response is 0 (which sets wantsResponses). thicknessMul turns
// the stored thickness into the shown unit.
FPPlotData BuildFPPlot(std::vector<material::StndPt>& points, int xAxis, int yAxis, double thicknessMul,
                       const std::function<bool(const material::StndPt&)>& included);

// The axis ends for the largest values: y to 1.1 × largest y (a largest y of
// 0 counts as 1), x to 1.1 × largest x (1 when that is 0).
std::pair<double, double> FPAxisRanges(double largestX, double largestY);

// Average and population standard deviation (divided by n) of the
// responses of the points in use whose response is not 0; 0 and 0 for none.
struct FPStatistics {
  unsigned n = 0;
  double average = 0.0;
  double deviation = 0.0;
};
FPStatistics ComputeFPStatistics(const std::vector<material::StndPt>& points);

// The response at energyKeV interpolated (or extrapolated) linearly in line
// energy from the analytes next below and above it in the all-analytes set
// (both from the two nearest on one side at the ends). Each analyte's
// response is the average over its points in use (plottedOnly), or over
// all its points that hold a response. Nothing when a neighbour is missing
// or none of a neighbour's points counts.
std::optional<double> InterpolateResponse(const std::vector<material::StndPt>& all, double energyKeV,
                                          bool plottedOnly = true);

// The polynomial size entered: clamped into 0 ... kMaxFPPolySize.
int ClampPolySize(int n);

// Unweighted least squares of n coefficients through the points; nothing
// with fewer points than coefficients or a singular system.
std::optional<std::vector<double>> FitResponsePolynomial(const std::vector<double>& x, const std::vector<double>& y,
                                                         int n);

// The point set a request of the responses names by its text: "0" the
// analyte's own, "1" all analytes; -1 for anything else.
int RequestedPointSet(const material::ui::AnalysisQueueItem& item);

// --- the view ----------------------------------------------------------------------

// The texts a plot shows, copies and prints ("%s" where an argument goes).
struct ResponsePlotTexts {
  std::string xTitles[4];  // intensity, thickness ("%s": the unit), concentration, energy
  std::string yTitles[3];  // response, I/C, I/t
  std::string xItems[4], yItems[3];
  std::string initialXTitle, initialYTitle;
  std::string columnStandard, columnCalibration, coefficient;
  std::string heading;  // the copy's first line ("%s": the analyte)
  std::string printHeader, printTitle;  // the page's header and title ("%s": the analyte)
  std::string response, average, deviation;  // printed: "Average: %0.6lg" ...
  std::string averageLine, deviationLine;    // copied: "Average\t%0.6lg\n" ...
  std::string polynomial, standardLine, noneDefined;
  std::string factorsFailed;  // "%s": the standards
  // What the computation of results takes as the analyte's response, shown
  // under the statistics ("%s": the analyte): from its standards, or from
  // its calibration polynomial. Empty: nothing is shown.
  std::string responseFromStandards, responseFromPolynomial;
};

// The axis titles (by id: intensity, thickness, concentration, energy;
// response, I/C, I/t) and the axis items (consecutive ids from the first)
// from a string table.
void SetAxisTexts(ResponsePlotTexts& texts, const std::function<std::string(int)>& text, const int (&xTitles)[4],
                  const int (&yTitles)[3], int firstXItem, int firstYItem);

class ResponsePlotView;

// A point set of the view as the standard-factor commands see it. Form is
// StndFactsForm or a form derived from it; the derived view adds what Form
// asks beyond StndFactsForm.
template <class Form>
class ResponsePointSet : public Form {
public:
  ResponsePointSet(ResponsePlotView& view, int set) : view_(view), set_(set) {}
  const MaterialCal& GetCalMatl() const override;
  physcore::Handle GetCalcHandle() const override;
  bool GetSecondaryEnhancement() const override;
  std::vector<material::StndPt>& GetStndPts() override;
  void UpdatePlot() override;
  void StandardFactorsFailed(const std::vector<std::string>& standards) override;

protected:
  ResponsePlotView& view_;
  int set_;
};

class ResponsePlotView : public material::ui::BaseCalMaterialFormView {
public:
  // requestType: the analysis request of the responses in the tree's
  // queue; engine: the FP physics of the handles (it outlives the view).
  ResponsePlotView(wxWindow* parent, material::ui::MaterialFormHost* host, int dialogId, int requestType,
                   FPEngine& engine, ResponsePlotTexts texts);
  ~ResponsePlotView() override;
  // Ends the standard-factor command working on the view's points and
  // releases the physics handles; the view's host must still be there (the
  // pane calls it before its host goes). The destructor calls it too.
  void Shutdown();

  // The calibration whose analytes, templates and units the plot uses;
  // null without one.
  virtual const MaterialCal* PlotCal() const = 0;
  // An intensity title ("I (cps)") in the unit of the plotted intensities:
  // by default those PlotCal() extracts.
  virtual wxString IntensityTitle(const wxString& title) const;
  // The current analyte's index in PlotCal(), -1 when none.
  virtual int GetAnalyteNum() const = 0;
  const material::BaseAnalyteCal* GetAnalyte() const;
  // What the standard-factor command works through for a set.
  virtual StndFactsForm& GetStndFactsForm(int set) = 0;

  // Rebuilds the plotted values, the axes and the statistics; requests the
  // responses still missing when the tree is idle.
  void UpdatePlot();
  // Fit: the interpolation in energy with "Plot All Analytes", else the
  // least squares of the plotted points. False when nothing was changed.
  bool OnFit();
  // "Apply Secondary Enhancement" clicked: the responses are recomputed.
  void OnSecondaryEnhancement();
  // A new polynomial size (clamped); the grid follows.
  void SetPolySize(int n);
  void CheckAll(bool check);
  void EnableButtons();

  // The content as text (copy) and on the clipboard.
  std::string ExportText() const;
  bool OnEditCopy();
  // One page: the graph, the statistics and the polynomial.
  void PrintPage(wxDC& dc, const wxRect& page);
  bool SaveGraphPng(const wxString& path);

  // The point sets: 0 the analyte's own (one point per standard), 1 every
  // analyte of the same acquisition template, in decreasing atomic number.
  std::vector<material::StndPt>& GetPoints(int set) { return set == 1 ? allPts_ : ownPts_; }
  physcore::Handle GetCalcHandle() const { return calc_; }
  physcore::Handle GetSourceHandle() const { return source_; }
  FPEngine& GetEngine() const { return engine_; }
  bool IsShownSetAll() const { return plotAll_ && plotAll_->GetValue(); }
  // The standards whose factor failed (name, analyte index).
  const std::set<std::pair<std::string, int>>& FailedFactors() const { return failed_; }

  // The working copy of the analyte's calibration polynomial.
  const material::FPAnalyte& Working() const { return working_; }
  const FPPlotData& Plot() const { return plot_; }
  const FPStatistics& Statistics() const { return stats_; }
  std::pair<double, double> AxisMax() const { return {xMax_, yMax_}; }
  wxChoice* XAxisBox() const { return xAxis_; }
  wxChoice* YAxisBox() const { return yAxis_; }
  wxCheckBox* PlotNamesBox() const { return plotNames_; }
  wxCheckBox* SecondaryBox() const { return secondary_; }
  wxCheckBox* PlotAllBox() const { return plotAll_; }
  wxTextCtrl* PolySizeBox() const { return polySize_; }
  wxButton* FitButton() const { return fit_; }
  wxListCtrl* StandardsList() const { return standards_; }
  wxStaticText* AverageText() const { return average_; }
  wxStaticText* DeviationText() const { return deviation_; }
  wxStaticText* ResponseRuleText() const { return responseRule_; }
  wxStaticText* FailureText() const { return failure_; }
  material::ui::FormGrid& CoeffGrid() { return grid_; }
  CmnPlotix& Graph() { return graph_; }

  bool OnCommand(int command) override;
  bool OnUpdateCommand(int command, wxUpdateUIEvent& event) override;
  wxPrintout* CreatePrintout() override;
  // Document updates do not reload the view.
  void OnUpdate() override {}

  // From the point sets: new responses arrived; factors that failed.
  void PointsArrived();
  void FactorsFailed(int set, const std::vector<std::string>& standards);

protected:
  // One standard of the plot: its name, its values (concentrations and
  // intensities by analyte of PlotCal(), density) and the thickness its
  // points take (cm).
  struct PlotStandard {
    std::string name;
    const material::BaseStandardCal* values = nullptr;
    double thickness = 0.0;
  };
  virtual std::vector<PlotStandard> PlotStandards() const = 0;
  // A right click on the graph's margin or on the view opens Copy and
  // Print Preview.
  virtual bool HasContextMenu() const { return true; }
  virtual bool CanCopy() const { return GetAnalyte() != nullptr; }
  // The fit in energy averages an analyte's responses over every point
  // that holds one, not only over the plotted ones.
  virtual bool EnergyFitOverAllPoints() const { return false; }

  // The left column of the form, for the controls a derived view adds.
  wxSizer* LeftColumn() const { return left_; }
  // Rows of a label and its list, the lists stretched.
  wxSizer* LabelledChoices(std::initializer_list<std::pair<const char*, wxChoice*>> rows);
  // The tree beside the view; null when none, or once its control is gone.
  material::ui::BaseMatlTreeView* Tree() const;
  // Ends a queued or running request of the responses and waits until the
  // running one has ended, so that the points and the handles may change.
  void StopFactors();
  void ReleaseHandles();
  // Loads the current analyte: its polynomial, the handles, the points, the
  // list, the check boxes (secondary enhancement as given), the plot.
  // resetAxes selects the first item of both axis lists first.
  void LoadAnalyte(const std::vector<double>& coeffs, bool secondary, bool resetAxes);
  // No analyte: empty controls.
  void LoadEmpty();
  material::FPAnalyte& WorkingRecord() { return working_; }
  const ResponsePlotTexts& Texts() const { return texts_; }
  static wxString Wx(const std::string& s) { return wxString::FromUTF8(s); }

private:
  void PrepareHandles();
  void LoadPoints(const MaterialCal& cal, unsigned analyte);
  bool IsStandardChecked(const std::string& name) const;
  void RequestResponses();
  void ShowStatistics();
  void SendAxes(const std::string& xTitle, const std::string& yTitle, double xMax, double yMax, bool redraw);
  wxString XTitle() const;
  wxString YTitle() const;
  int XSel() const;
  int YSel() const;
  void OnGraphNotify(platform::ui::ControlNotifyEvent& event);
  void DrawGraph(platform::ui::GraphDC& dc, const wxRect& graphRect, bool print);
  void ShowContextMenu(const wxPoint& screen);
  void PrintStatistics(wxDC& dc, const wxRect& area) const;

  FPEngine& engine_;
  ResponsePlotTexts texts_;
  int requestType_;
  material::FPAnalyte working_;
  FPPlotData plot_;
  FPStatistics stats_;
  std::vector<material::StndPt> ownPts_, allPts_;
  std::set<std::pair<std::string, int>> failed_;
  physcore::Handle source_ = 0;
  physcore::Handle calc_ = 0;
  double xMax_ = 1.0, yMax_ = 1.1;
  bool loading_ = false;
  bool closing_ = false;
  bool requestPending_ = false;
  mutable wxWeakRef<wxTreeCtrl> treeCtrl_;
  mutable bool treeSeen_ = false;

  wxSizer* left_ = nullptr;
  wxCheckBox* plotNames_ = nullptr;
  wxCheckBox* secondary_ = nullptr;
  wxCheckBox* plotAll_ = nullptr;
  wxChoice* xAxis_ = nullptr;
  wxChoice* yAxis_ = nullptr;
  wxTextCtrl* polySize_ = nullptr;
  wxButton* fit_ = nullptr;
  wxListCtrl* standards_ = nullptr;
  wxStaticText* average_ = nullptr;
  wxStaticText* responseRule_ = nullptr;
  wxStaticText* deviation_ = nullptr;
  wxStaticText* failure_ = nullptr;
  material::ui::FormGrid grid_;
  CmnPlotix graph_;
  FastGraphAccess access_;
};

// --- the point sets ---------------------------------------------------------------------

template <class Form>
const MaterialCal& ResponsePointSet<Form>::GetCalMatl() const {
  static const MaterialCal empty;
  const MaterialCal* cal = view_.PlotCal();
  return cal ? *cal : empty;
}
template <class Form>
physcore::Handle ResponsePointSet<Form>::GetCalcHandle() const {
  return view_.GetCalcHandle();
}
template <class Form>
bool ResponsePointSet<Form>::GetSecondaryEnhancement() const {
  return view_.SecondaryBox() && view_.SecondaryBox()->GetValue();
}
template <class Form>
std::vector<material::StndPt>& ResponsePointSet<Form>::GetStndPts() {
  return view_.GetPoints(set_);
}
template <class Form>
void ResponsePointSet<Form>::UpdatePlot() {
  view_.PointsArrived();
}
template <class Form>
void ResponsePointSet<Form>::StandardFactorsFailed(const std::vector<std::string>& standards) {
  view_.FactorsFailed(set_, standards);
}

}  // namespace assay::ui
