// The FP analyte calibration view: the form beside the calibration tree for
// one analyte of a calibration reduced by fundamental parameters. It plots
// the instrument response of the calibration's standards for the analyte
// (the FP standard factors, computed in the background by StndFactsCommand
// through the tree's analysis queue), shows their average and standard
// deviation, and edits the analyte's calibration polynomial (FPAnalyte):
// typed into the coefficient grid, fitted by least squares to the plotted
// points, or interpolated in line energy from the neighbouring analytes.
// It copies its content as text and prints one page.
//
// Only the standards whose check box is set in the list take part in the
// plot, and so in the statistics, the fit, the copy and the printout.
// A standard whose factor could not be computed keeps no response and is
// not plotted; the view names it below the graph.
//
// Hosting: the calibration tree shows CalAnalyteFPPane (class
// GetCalAnalyteFPViewClass()) in its MatlFrame when an analyte of an FP
// calibration is selected; the view reads the current analyte from the tag
// of the tree's selected item (assayui::CalItemData: an analyte's index),
// or, on a host without a tree, from the selected position in the analytes
// folder. The tree's
// CreateThread makes the command of a type-3 request with
// CreateStndFactsThread.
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
#include "material/ui/formpanes.h"
#include "plotix/ui/cmn_plotix.h"

namespace platform::ui {
class ControlNotifyEvent;
class GraphDC;
}  // namespace platform::ui

namespace assay::ui {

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

// The analysis request of the FP standard factors.
inline constexpr int kRequestStndFacts = 3;
// The largest polynomial size the view takes.
inline constexpr int kMaxFPPolySize = 10;

enum FPXAxis : int { FPXIntensity = 0, FPXThickness = 1, FPXConcentration = 2, FPXEnergy = 3 };
enum FPYAxis : int { FPYResponse = 0, FPYIOverC = 1, FPYIOverThickness = 2 };

// The texts of the view by id ("FP Analyte for %s", axis titles, ...).
wxString FPViewString(int id);

// --- what the view computes, apart from its windows ------------------------------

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
// (both from the two nearest on one side at the ends), each analyte's
// response the average over its points in use. Nothing when a neighbour is
// missing or none of a neighbour's points is in use.
std::optional<double> InterpolateResponse(const std::vector<material::StndPt>& all, double energyKeV);

// The polynomial size entered: clamped into 0 ... kMaxFPPolySize.
int ClampPolySize(int n);

// Unweighted least squares of n coefficients through the points; nothing
// with fewer points than coefficients or a singular system.
std::optional<std::vector<double>> FitResponsePolynomial(const std::vector<double>& x, const std::vector<double>& y,
                                                         int n);

// --- the view ----------------------------------------------------------------------

class CalAnalyteFPView : public material::ui::BaseCalMaterialFormView {
public:
  // engine: the FP physics of the handles and the commands (null: the
  // default engine on physcore).
  CalAnalyteFPView(wxWindow* parent, material::ui::MaterialFormHost* host, FPEngine* engine = nullptr);
  ~CalAnalyteFPView() override;
  // Ends the standard-factor command working on the view's points and
  // releases the physics handles; the view's host must still be there (the
  // pane calls it before its host goes). The destructor calls it too.
  void Shutdown();

  // The calibration; null without one or when it is no EDS calibration.
  MaterialCal* GetCalMatl() const;
  // The current analyte's index, -1 when none.
  int GetAnalyteNum() const;
  const material::BaseAnalyteCal* GetAnalyte() const;
  // The calibration's record of the current analyte; null without an FP
  // reduction.
  material::FPAnalyte* GetCalFPAnalyte() const;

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
  // What StndFactsCommand works through for a set.
  StndFactsForm& GetStndFactsForm(int set) { return set == 1 ? allForm_ : ownForm_; }
  physcore::Handle GetCalcHandle() const { return calc_; }
  FPEngine& GetEngine() const { return engine_; }
  bool IsShownSetAll() const { return plotAll_ && plotAll_->GetValue(); }
  // The standards whose factor failed (name, analyte index).
  const std::set<std::pair<std::string, int>>& FailedFactors() const { return failed_; }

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
  wxStaticText* FailureText() const { return failure_; }
  material::ui::FormGrid& CoeffGrid() { return grid_; }
  CmnPlotix& Graph() { return graph_; }

  bool OnCommand(int command) override;
  bool OnUpdateCommand(int command, wxUpdateUIEvent& event) override;
  wxPrintout* CreatePrintout() override;
  // Document updates do not reload the view.
  void OnUpdate() override {}

protected:
  bool DoDataExchange(bool save) override;

private:
  class PointSetForm : public StndFactsForm {
  public:
    PointSetForm(CalAnalyteFPView& view, int set) : view_(view), set_(set) {}
    const MaterialCal& GetCalMatl() const override;
    physcore::Handle GetCalcHandle() const override { return view_.calc_; }
    bool GetSecondaryEnhancement() const override;
    std::vector<material::StndPt>& GetStndPts() override { return view_.GetPoints(set_); }
    void UpdatePlot() override;
    void StandardFactorsFailed(const std::vector<std::string>& standards) override;

  private:
    CalAnalyteFPView& view_;
    int set_;
  };

  material::ui::BaseMatlTreeView* Tree() const;
  // Ends a queued or running request of the standard factors and waits
  // until the running one has ended, so that the points and the handles
  // may change.
  void StopFactors();
  void PrepareHandles();
  void ReleaseHandles();
  void LoadPoints(const MaterialCal& cal, unsigned analyte);
  bool IsStandardChecked(const std::string& name) const;
  void RequestResponses();
  void ShowStatistics();
  void LoadEmpty();
  wxString XTitle() const;
  wxString YTitle() const;
  int XSel() const;
  int YSel() const;
  void OnGraphNotify(platform::ui::ControlNotifyEvent& event);
  void DrawGraph(platform::ui::GraphDC& dc, const wxRect& graphRect, bool print);
  void ShowContextMenu(const wxPoint& screen);
  void PrintStatistics(wxDC& dc, const wxRect& area) const;

  FPEngine& engine_;
  material::FPAnalyte working_;
  FPPlotData plot_;
  FPStatistics stats_;
  std::vector<material::StndPt> ownPts_, allPts_;
  std::set<std::pair<std::string, int>> failed_;
  PointSetForm ownForm_{*this, 0};
  PointSetForm allForm_{*this, 1};
  physcore::Handle source_ = 0;
  physcore::Handle calc_ = 0;
  double xMax_ = 1.0, yMax_ = 1.1;
  bool loading_ = false;
  bool closing_ = false;
  bool requestPending_ = false;
  mutable wxWeakRef<wxTreeCtrl> treeCtrl_;
  mutable bool treeSeen_ = false;

  wxCheckBox* plotNames_ = nullptr;
  wxCheckBox* secondary_ = nullptr;
  wxCheckBox* plotAll_ = nullptr;
  wxChoice* xAxis_ = nullptr;
  wxChoice* yAxis_ = nullptr;
  wxTextCtrl* polySize_ = nullptr;
  wxButton* fit_ = nullptr;
  wxListCtrl* standards_ = nullptr;
  wxStaticText* average_ = nullptr;
  wxStaticText* deviation_ = nullptr;
  wxStaticText* failure_ = nullptr;
  material::ui::FormGrid grid_;
  CmnPlotix graph_;
  FastGraphAccess access_;
};

// The view as the pane of a MatlFrame.
class CalAnalyteFPPane : public material::ui::FormPane {
public:
  ~CalAnalyteFPPane() override;
  CalAnalyteFPView* GetForm() const { return static_cast<CalAnalyteFPView*>(GetView()); }

protected:
  material::ui::NoMatlView* MakeView(wxWindow* parent, material::ui::MaterialFormHost* host) override {
    return new CalAnalyteFPView(parent, host);
  }

private:
  wxDECLARE_DYNAMIC_CLASS(CalAnalyteFPPane);
};

// The pane class the calibration tree places for an FP analyte.
wxClassInfo* GetCalAnalyteFPViewClass();

// The command of a type-3 request (standard factors) on the tree: only
// while the tree's frame shows a CalAnalyteFPView of the analyte named by
// the request's item name, over the point set named by its first text
// ("0" the own set, "1" all analytes); null otherwise.
velrix::BaseThreadedCommand* CreateStndFactsThread(material::ui::BaseMatlTreeView& tree,
                                                   const material::ui::AnalysisQueueItem& item,
                                                   FPEngine* engine = nullptr);

}  // namespace assay::ui
