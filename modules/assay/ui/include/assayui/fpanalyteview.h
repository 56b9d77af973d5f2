// The FP analyte calibration view: the form beside the calibration tree for
// one analyte of a calibration reduced by fundamental parameters. It plots
// the instrument response of the calibration's standards for the analyte
// (the FP standard factors, computed in the background by StndFactsCommand
// through the tree's analysis queue), shows their average and standard
// deviation, and edits the analyte's calibration polynomial (FPAnalyte):
// typed into the coefficient grid, fitted by least squares to the plotted
// points, or interpolated in line energy from the neighbouring analytes.
// It copies its content as text and prints one page. The plot itself is
// the response plot shared with the multi-layer module (responseplot.h).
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

#include <wx/treectrl.h>

#include <string>

#include "assayui/responseplot.h"
#include "material/ui/formpanes.h"

namespace assay::ui {

// The analysis request of the FP standard factors.
inline constexpr int kRequestStndFacts = 3;

// The texts of the view by id ("FP Analyte for %s", axis titles, ...).
wxString FPViewString(int id);

class CalAnalyteFPView : public ResponsePlotView {
public:
  const char* GetHelpTopic() const override { return "FP_Analyte_View.htm"; }
  // engine: the FP physics of the handles and the commands (null: the
  // default engine on physcore).
  CalAnalyteFPView(wxWindow* parent, material::ui::MaterialFormHost* host, FPEngine* engine = nullptr);
  ~CalAnalyteFPView() override;

  // The calibration; null without one or when it is no EDS calibration.
  MaterialCal* GetCalMatl() const;
  const MaterialCal* PlotCal() const override { return GetCalMatl(); }
  // The current analyte's index, -1 when none.
  int GetAnalyteNum() const override;
  // The calibration's record of the current analyte; null without an FP
  // reduction.
  material::FPAnalyte* GetCalFPAnalyte() const;
  StndFactsForm& GetStndFactsForm(int set) override { return set == 1 ? allForm_ : ownForm_; }

protected:
  bool DoDataExchange(bool save) override;
  std::vector<PlotStandard> PlotStandards() const override;

private:
  ResponsePointSet<StndFactsForm> ownForm_{*this, 0};
  ResponsePointSet<StndFactsForm> allForm_{*this, 1};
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
