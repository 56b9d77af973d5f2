// The calibration views of one analyte: the alpha-coefficient models
// (CalAnalyteAlphaView: instrument coefficients a, b, c, the alpha and beta
// grid) and the thickness polynomial (CalAnalyteTPolyView: a, b, c and
// their errors). Both list the calibration's standards with a check box
// each, plot the checked ones with the calibration curve, queue the
// background computations of their values and fits through the tree view's
// analysis queue (calcommands.h), copy the calibration as text and print it
// on one page.
//
// A coefficient text is blank or a number: blank marks a coefficient to be
// fitted; a text that is no number is refused when it is entered.
// Concentrations in wt%, intensities in counts per second, thicknesses
// stored in cm (g/cm² for a mass thickness) and shown in the calibration's
// thickness unit.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "material/alphareduction.h"
#include "material/calcommands.h"
#include "material/tpolyreduction.h"
#include "material/ui/calforms.h"
#include "plotix/ui/cmn_plotix.h"

namespace platform::ui {
class ControlNotifyEvent;
}

namespace material::ui {

enum AnalyteViewIds : int {
  IDD_CALANALYTE_TPOLY = 5118,
  IDD_CALANALYTE_ALPHA = 5120,
  IDC_AV_FIT = 5674,
  IDC_AV_PLOT_TYPE = 5639,
  IDC_AV_PLOT_NAMES = 5677,
  IDC_AV_A = 5633,
  IDC_AV_B = 5635,
  IDC_AV_C = 5637,
  IDC_AV_CLEAR_ALPHA = 5644,
  IDC_AV_ZERO_ALPHA = 5650,
  IDC_AV_CLEAR_BETA = 5647,
  IDC_AV_ZERO_BETA = 5652,
  IDC_AV_GRID = 5673,
  IDC_AV_STANDARDS = 5672,
  IDC_AV_SELECT_ALL = 5675,
  IDC_AV_CLEAR_ALL = 5676,
  IDC_AV_GRAPH = 5671,
  IDC_AV_ERRORS_TITLE = 5679,
  IDC_AV_ERROR_A_TITLE = 5680,
  IDC_AV_ERROR_B_TITLE = 5681,
  IDC_AV_ERROR_C_TITLE = 5682,
  IDC_AV_ERROR_A = 5642,
  IDC_AV_ERROR_B = 5645,
  IDC_AV_ERROR_C = 5648,
};

// A coefficient text: blank (empty or blanks only) means "to be fitted".
bool IsBlankCoeff(const wxString& text);

// What the two views share: the standards, the plot, the text, the page.
class CalAnalyteView : public BaseCalMaterialFormView {
public:
  // Position of the shown analyte in the calibration's analyte list; -1
  // without calibration or selection.
  int GetAnalytePos() const;
  const BaseAnalyteCal* GetAnalyte() const;

  // Replots the checked standards (after a load, a check-box change, a
  // plot-type change, "Plot Standard Names", a recomputation).
  void SetPlotData();
  void UpdateDisplay() { SetPlotData(); }
  void OnSelectall() { CheckAll(true); }
  void OnClearAll() { CheckAll(false); }
  // The calibration as tab-separated text (Windows-1252 when it goes out).
  virtual std::string ExportText() const = 0;
  // Puts ExportText on the clipboard; false when it cannot be opened.
  bool OnEditCopy();
  // Draws the form's page: the graph in the upper half, the coefficients
  // below. page: the sheet in the context's units.
  void PrintPage(wxDC& dc, const wxRect& page, const wxSize& ppi);
  // The graph as a PNG picture of its window's size; false when it could not
  // be written.
  bool SaveGraphPng(const wxString& path);
  // The printout's title.
  wxString PrintTitle() const { return PageTitle(); }

  virtual wxString GetXLabel(int plotType) const = 0;
  virtual wxString GetYLabel(int plotType) const = 0;

  wxButton* FitButton() const { return fit_; }
  wxChoice* PlotTypeBox() const { return plotType_; }
  wxCheckBox* PlotNamesBox() const { return plotNames_; }
  wxTextCtrl* CoeffBox(int i) const { return instr_[static_cast<size_t>(i)]; }
  wxListCtrl* StandardsList() const { return standards_; }
  CmnPlotix& Graph() { return graph_; }
  const std::vector<double>& PlotX() const { return plotX_; }
  const std::vector<double>& PlotY() const { return plotY_; }
  const std::vector<int>& PlotIndex() const { return plotIndex_; }
  // The y axis's upper end as last set.
  double GetYAxisMax() const { return yMax_; }
  double GetXAxisMax() const { return xMax_; }

  bool OnCommand(int command) override;
  bool OnUpdateCommand(int command, wxUpdateUIEvent& event) override;
  wxPrintout* CreatePrintout() override;
  void OnUpdate() override {}

protected:
  CalAnalyteView(wxWindow* parent, MaterialFormHost* host, int dialogId);
  // Builds the shared controls; the derived constructor adds the
  // coefficient controls into the sizer CoeffSizer() and calls Finish().
  wxSizer* CoeffSizer() const { return coeffSizer_; }
  void Finish();

  // The graph, the list columns and the plot entries, the first time.
  void FirstLoad(const std::vector<int>& plotEntries);
  // The standard points and the list, for the analyte at position p.
  void LoadStandards(int p);
  void CheckAll(bool check);
  bool IsChecked(long item) const;
  // x and y of a point for the plot type; false when it is not plotted.
  virtual bool PointXY(const StndPt& point, int plotType, double& x, double& y) = 0;
  // The curve's y at x (plot type 0) and the point's relative error bar.
  virtual double CurveY(double x) const = 0;
  virtual double ErrorRatio(const StndPt& point) const = 0;
  // More curves (the thickness polynomial's error band): y at x, colour.
  virtual void ExtraCurves(std::vector<std::pair<std::function<double(double)>, wxColour>>&) const {}
  virtual void PrintCoefficients(wxDC& dc, const wxRect& area) const = 0;
  virtual wxString PageTitle() const = 0;
  virtual wxString PageSubtitle() const = 0;
  virtual void EnableButtons() = 0;
  // The coefficient boxes were changed or left.
  virtual void OnKillCoeffs() = 0;
  virtual void OnFit() = 0;
  // Reads a, b, c boxes into values (blank keeps the value); false when a
  // text is no number.
  bool ReadInstrBoxes(std::array<double, 3>& values, std::array<wxString, 3>& texts) const;
  BaseMatlTreeView* Tree() const { return GetHost() ? GetHost()->GetTreeView() : nullptr; }
  // Ends the running or queued requests of the type and waits until the
  // tree has handled the end of a running one; a request queued behind
  // another kind of command is only dropped.
  void KillRequest(int type);
  void Queue(int type);

  std::vector<StndPt> stndPts_;
  std::vector<double> plotX_, plotY_;
  std::vector<int> plotIndex_;
  int reductionType_ = 0;
  bool loading_ = false;

private:
  void OnGraphNotify(platform::ui::ControlNotifyEvent& event);
  void DrawGraph(platform::ui::GraphDC& dc, const wxRect& graphRect, bool print);

  wxButton* fit_ = nullptr;
  wxChoice* plotType_ = nullptr;
  wxCheckBox* plotNames_ = nullptr;
  std::array<wxTextCtrl*, 3> instr_{};
  wxListCtrl* standards_ = nullptr;
  wxSizer* coeffSizer_ = nullptr;
  wxSizer* graphSizer_ = nullptr;
  CmnPlotix graph_;
  FastGraphAccess access_;
  double xMax_ = 1.0, yMax_ = 1.0;

  friend class CalAnalyteAlphaView;
  friend class CalAnalyteTPolyView;
};

class CalAnalyteAlphaView : public CalAnalyteView, public AlphaCalibrationView {
public:
  const char* GetHelpTopic() const override { return "Alpha_Analyte_View.htm"; }
  CalAnalyteAlphaView(wxWindow* parent, MaterialFormHost* host);

  // The calibration's record of the analyte (GetAlphaAnalyte is the
  // form's working copy); null without an alpha reduction or analyte.
  AlphaAnalyte* GetCalAlphaAnalyte() const;
  AlphaReduction* GetRed() const;
  int GetNumRowsBeta() const;
  void SetInstrStrs();
  void SetStrs();
  // Reads the texts into the working coefficients; false when one is no
  // number (it is left unchanged).
  bool GetStrs();
  void ReloadCal();
  void KillThread();
  void LaunchAnalysis();
  void OnClearalpha();
  void OnZeroalpha();
  void OnClearbeta();
  void OnZerobeta();
  void EnableButtons() override;
  void OnFit() override;

  // AlphaCalibrationView
  std::string GetAnalyteName() const override;
  const BaseMaterialCal& GetCalMaterial() const override { return *GetMatlCal(); }
  AlphaAnalyte& GetAlphaAnalyte() override { return analyte_; }
  std::vector<StndPt>& GetStndPts() override { return stndPts_; }
  bool IsCoeffBlank(const AlphaCoeffId& coeff) const override;
  void OnPlotnames() override { UpdateDisplay(); }
  void LoadNewCalc() override;
  void FitFailed(const std::string& message) override;

  std::string ExportText() const override;
  wxString GetXLabel(int plotType) const override;
  wxString GetYLabel(int plotType) const override;

  const AlphaAnalyte& Working() const { return analyte_; }
  FormGrid& CoeffGrid() { return grid_; }
  wxString CellText(int row, int column) const { return grid_.CellText(row, column); }
  wxButton* ClearBetaButton() const { return clearBeta_; }

protected:
  bool DoDataExchange(bool save) override;
  bool PointXY(const StndPt& point, int plotType, double& x, double& y) override;
  double CurveY(double x) const override;
  double ErrorRatio(const StndPt& point) const override { return point.valueError; }
  void PrintCoefficients(wxDC& dc, const wxRect& area) const override;
  wxString PageTitle() const override;
  wxString PageSubtitle() const override;
  void OnKillCoeffs() override;

private:
  bool IsBetaCell(int row, int column) const;  // a used beta cell
  void SetPolyDimensions();
  void RedrawGrid();

  AlphaAnalyte analyte_;
  std::array<wxString, 3> instrStrs_;
  std::vector<wxString> alphaStrs_;
  std::vector<std::vector<wxString>> betaStrs_;
  FormGrid grid_;
  wxButton* clearBeta_ = nullptr;
  wxButton* zeroBeta_ = nullptr;
  bool launchPending_ = false;
};

class CalAnalyteTPolyView : public CalAnalyteView, public TPolyCalibrationView {
public:
  const char* GetHelpTopic() const override { return "Thickness_Polynomial_Analyte_View.htm"; }
  CalAnalyteTPolyView(wxWindow* parent, MaterialFormHost* host);

  tPolyReduction* GetRed() const;  // the calibration's record
  void SetInstrStrs();
  // Reads coefficients and errors; false when a text is no number.
  bool GetInstrStrs();
  void ReloadCal();
  void KillThread();
  void EnableButtons() override;
  void OnFit() override;
  // The thickness unit multiplier and its text of the calibration.
  double UnitMul() const;

  // TPolyCalibrationView
  std::string GetAnalyteName() const override;
  const BaseMaterialCal& GetCalMaterial() const override { return *GetMatlCal(); }
  tPolyReduction& GetTPolyReduction() override { return reduction_; }
  std::vector<StndPt>& GetStndPts() override { return stndPts_; }
  bool IsCoeffBlank(int i) const override;
  void LoadNewCalc() override;
  void FitFailed(const std::string& message) override;

  std::string ExportText() const override;
  wxString GetXLabel(int plotType) const override;
  wxString GetYLabel(int plotType) const override;

  const tPolyReduction& Working() const { return reduction_; }
  wxTextCtrl* ErrorBox(int i) const { return errors_[static_cast<size_t>(i)]; }

protected:
  bool DoDataExchange(bool save) override;
  bool PointXY(const StndPt& point, int plotType, double& x, double& y) override;
  double CurveY(double x) const override;
  double ErrorRatio(const StndPt& point) const override;
  void ExtraCurves(std::vector<std::pair<std::function<double(double)>, wxColour>>& curves) const override;
  void PrintCoefficients(wxDC& dc, const wxRect& area) const override;
  wxString PageTitle() const override;
  wxString PageSubtitle() const override;
  void OnKillCoeffs() override;

private:
  tPolyReduction reduction_;
  std::array<wxString, 3> instrStrs_, errorStrs_;
  std::array<wxTextCtrl*, 3> errors_{};
  std::vector<wxWindow*> errorTitles_;
};

}  // namespace material::ui
