// The layer standards response plot: the form beside the multi-layer
// calibration tree when its "Multi-Layer Standards" or "Acquisition
// Templates" folder is selected. The user picks a layer ("Layer:") and one
// analyte of that layer's calibration ("Analyte:"); the view plots the FP
// responses of the multi-layer standards for that analyte (standard factors
// computed with the attenuation by the layers above, in the background by
// LayerStdsFactsCommand through the tree's analysis queue), shows their
// average and standard deviation, and edits the analyte's calibration
// polynomial, which the multi-layer calibration keeps per layer and analyte
// (LayerAnalyteStruct).
//
// Everything about the plot itself (points, axes, statistics, drawing, the
// coefficient grid, the fit, copy and print) is the response plot the
// quantification module's FP analyte view uses (assayui/responseplot.h).
// Here the fit in energy averages an analyte's responses over all its
// points that hold one, and the plot has no context menu.
//
// Edits survive switching: a change of layer or analyte first writes the
// working polynomial into the calibration (when it differs) and reports the
// change to the tree. The responses command works on the view's points and
// its calculation handle, so a change of layer or analyte, like storing,
// first ends a queued or running command of the responses and waits for it.
//
// A multi-layer standard whose entry for the layer has no thickness is
// plotted with thickness 10.0.
#pragma once

#include <wx/choice.h>

#include <string>
#include <vector>

#include "assayui/responseplot.h"
#include "layers/commands.h"
#include "layersui/layersformhost.h"

namespace layersui {

enum LayerPlotIds : int {
  IDD_LAYERSTDS_PLOT = 7208,
  IDC_PLOT_LAYER = 7311,
  IDC_PLOT_ANALYTE = 7312,
};

// The analysis request of the layer standards' responses.
inline constexpr int kRequestLayerStdsFacts = 8;

class LayerStdsPlotView : public assay::ui::ResponsePlotView {
public:
  // engine: the FP physics of the handles and the commands (null: the
  // default engine).
  LayerStdsPlotView(wxWindow* parent, LayersFormHost* host, layers::LayersFPEngine* engine = nullptr);
  ~LayerStdsPlotView() override;

  layers::QntLayerCal* GetLayersCal() const;
  // The layer selected in "Layer:" (and its index); null / -1.
  int GetLayerNum() const;
  layers::LayerCal* GetSelectedLayer() const;
  // The selected layer's calibration.
  const assay::MaterialCal* PlotCal() const override;
  // The intensities are in the unit the multi-layer calibration extracts,
  // whatever the layer's calibration says.
  wxString IntensityTitle(const wxString& title) const override;
  // The analyte selected in "Analyte:", -1 when none.
  int GetAnalyteNum() const override;
  assay::StndFactsForm& GetStndFactsForm(int set) override { return GetLayerStdsForm(set); }
  layers::LayerStdsForm& GetLayerStdsForm(int set) { return set == 1 ? allForm_ : ownForm_; }
  layers::LayersFPEngine& GetLayersEngine() const { return layersEngine_; }

  // The layer and analyte whose polynomial the view holds (-1 before).
  int LoadedLayer() const { return loadedLayer_; }
  int LoadedAnalyte() const { return loadedAnalyte_; }
  wxChoice* LayerBox() const { return layer_; }
  wxChoice* AnalyteBox() const { return analyte_; }

  // A new choice in "Layer:" (the analytes follow) or in "Analyte:".
  void OnLayerChanged();
  void OnAnalyteChanged();
  // A document update that changed the standards' intensities (their
  // spectra fitted) loads the points again, the polynomial's edits kept;
  // any other leaves the view as it is.
  void OnUpdate() override;

protected:
  bool DoDataExchange(bool save) override;
  std::vector<PlotStandard> PlotStandards() const override;
  bool HasContextMenu() const override { return false; }
  bool CanCopy() const override { return true; }
  bool EnergyFitOverAllPoints() const override { return true; }

private:
  class PointSet : public assay::ui::ResponsePointSet<layers::LayerStdsForm> {
  public:
    PointSet(LayerStdsPlotView& view, int set) : ResponsePointSet(view, set), plot_(view) {}
    const layers::QntLayerCal& GetQntLayerCal() const override;
    int GetLayer() const override { return plot_.GetLayerNum(); }
    int GetAnalyte() const override { return plot_.GetAnalyteNum(); }
    physcore::Handle GetSourceHandle() const override { return plot_.GetSourceHandle(); }

  private:
    LayerStdsPlotView& plot_;
  };

  void FillAnalytes();
  // The selected layer's and analyte's points and polynomial, after the
  // working polynomial of the previous choice has been kept.
  void Reload();
  // The working polynomial into the loaded layer's record of the loaded
  // analyte, when it differs; the tree learns of the change.
  void StoreWorking();

  // Every standard's intensities, entry by entry, as the points were loaded.
  std::vector<double> StandardIntensities() const;

  LayersFormHost* layersHost_;
  layers::LayersFPEngine& layersEngine_;
  std::vector<double> loadedIntensities_;
  int loadedLayer_ = -1, loadedAnalyte_ = -1;
  wxChoice* layer_ = nullptr;
  wxChoice* analyte_ = nullptr;
  PointSet ownForm_{*this, 0};
  PointSet allForm_{*this, 1};
};

// The view as the pane of a multi-layer frame; it ends the view's command
// while the tree can still be reached.
class LayerStdsPlotPane : public LayersFormPane {
public:
  ~LayerStdsPlotPane() override;
  LayerStdsPlotView* GetForm() const { return static_cast<LayerStdsPlotView*>(GetView()); }

protected:
  material::ui::NoMatlView* MakeView(wxWindow* parent, LayersFormHost* host) override {
    return new LayerStdsPlotView(parent, host);
  }

private:
  wxDECLARE_DYNAMIC_CLASS(LayerStdsPlotPane);
};

// The command of a type-8 request on the tree: only while the tree's frame
// shows the plot and its current analyte has the request's item name, over
// the point set named by the request's text ("0" the own set, "1" all
// analytes); null otherwise (the tree then handles the request as its own).
velrix::BaseThreadedCommand* CreateLayerStdsFactsThread(material::ui::BaseMatlTreeView& tree,
                                                        const material::ui::AnalysisQueueItem& item,
                                                        layers::LayersFPEngine* engine = nullptr);

// Fills the plot's entries of the form table: the form of the standards
// folders and the maker of its type-8 commands.
void RegisterLayerPlotForm(LayersFormClasses& classes);

}  // namespace layersui
