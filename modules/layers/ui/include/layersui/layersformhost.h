// What the multi-layer forms need of the tree view beside them, and the pane
// that places such a form in a calibration or result frame.
//
// The forms of a multi-layer calibration (its name, a layer, a multi-layer
// standard, a standard's layer, its spectra, the marked standard lines and
// the response plot) edit the QntLayerCal the tree shows: a ".mal"
// document's, a stored calibration's in the calibrations window, or the
// current sample's copy in a result window. They reach it, the selection and
// the change notification only through a LayersFormHost, which the tree
// (LayersCalTreeView, QntLayersTreeView) makes for each form; tests give a
// form a host of their own.
//
// The host is also a CalFormHost: inside a layer, the EDS calibration of
// that layer (GetCalMatl) is edited by the quantification module's forms.
#pragma once

#include <wx/panel.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assayui/resultforms.h"
#include "layers/layerrecords.h"
#include "layers/qntlayercal.h"
#include "material/ui/matlform.h"

namespace material::ui {
class BaseMatlTreeView;
class NoMatlView;
struct AnalysisQueueItem;
}  // namespace material::ui

namespace velrix {
class BaseThreadedCommand;
}

namespace layersui {

class LayersFormHost : public assay::ui::CalFormHost {
public:
  // The multi-layer calibration shown; null when there is none.
  virtual layers::QntLayerCal* GetLayersCal() = 0;

  // --- the selection --------------------------------------------------------
  // The layer whose item holds the selection (and its index); null / -1.
  virtual layers::LayerCal* GetSelectedLayer() = 0;
  virtual int GetSelectedLayerNum() const = 0;
  // The multi-layer standard whose item holds the selection; null / -1.
  virtual layers::LayerStandardCal* GetSelectedStandard() = 0;
  virtual int GetSelectedStandardNum() const = 0;
  // Under a multi-layer standard: the layer entry selected (-1 when the
  // selection is no layer item of the standard) and the spectrum selected
  // (-1 when it is no spectrum item).
  virtual int GetSelectedStandardLayer() const = 0;
  virtual int GetSelectedStandardSpectrum() const = 0;

  // --- names ---------------------------------------------------------------------
  // The calibration may take this name (in the calibrations window no
  // stored multi-layer calibration has it); CalFormHost::CanUseMaterialName
  // answers for the EDS calibration of a layer.
  virtual bool CanUseLayersName(const std::string& name) = 0;
  // No multi-layer standard and no standard of a layer's calibration has
  // this name.
  virtual bool CanUseStandardName(const std::string& name) = 0;

  // --- labels of the tree ------------------------------------------------------
  // The multi-layer calibration's item, the current layer's item and the
  // item of the current layer's EDS calibration take new labels.
  virtual void SetCurrentRootLabel(const std::string& label) = 0;
  virtual void SetCurrentLayerLabel(const std::string& label) = 0;
  virtual void SetCurrentMaterialRootLabel(const std::string& label) = 0;

  // --- changes -------------------------------------------------------------------
  // The calibration changed through sender; newName renames it. The
  // document marks itself modified (or stores the calibration in the
  // calibrations window) and updates its views.
  virtual void LayersChanged(const std::string* newName, wxWindow* sender) = 0;
  // The items under the calibration's item follow the calibration again.
  virtual void LoadCurrentLayersTree() = 0;
};

// Implemented by the multi-layer tree views: a host over the tree for a form
// it shows (sender is the form's pane).
class LayersFormHostSource {
public:
  virtual ~LayersFormHostSource() = default;
  virtual std::unique_ptr<LayersFormHost> MakeLayersFormHost(material::ui::MatlForm* sender) = 0;
};

// The pane of one multi-layer form: a dynamically creatable wxPanel that
// MatlFrame::SetForm creates from its class; it makes its form inside itself
// with a host from the tree (LayersFormHostSource). A tree that is no such
// source gives the form no host: it then loads and stores nothing.
class LayersFormPane : public wxPanel, public material::ui::MatlForm {
public:
  bool CreateForm(wxWindow* parent, wxWindowID id, material::ui::BaseMatlTreeView* tree) override;
  wxWindow* GetFormWindow() override { return this; }
  bool UpdateData(bool saveAndValidate) override;
  void OnFormUpdate(wxObject* hint) override;
  bool OnFormCommand(int command) override;
  bool OnFormUpdateCommand(int command, wxUpdateUIEvent& event) override;
  wxPrintout* CreateFormPrintout() override;

  material::ui::NoMatlView* GetView() const { return view_; }
  LayersFormHost* GetHost() const { return host_.get(); }

protected:
  virtual material::ui::NoMatlView* MakeView(wxWindow* parent, LayersFormHost* host) = 0;

private:
  std::unique_ptr<LayersFormHost> host_;
  material::ui::NoMatlView* view_ = nullptr;
  wxDECLARE_ABSTRACT_CLASS(LayersFormPane);
};

#define LAYERS_FORM_PANE(Pane, View)                                                         \
  class Pane : public ::layersui::LayersFormPane {                                           \
  public:                                                                                    \
    View* GetForm() const { return static_cast<View*>(GetView()); }                          \
                                                                                             \
  protected:                                                                                 \
    material::ui::NoMatlView* MakeView(wxWindow* parent, ::layersui::LayersFormHost* host)   \
        override {                                                                           \
      return new View(parent, host);                                                         \
    }                                                                                        \
                                                                                             \
  private:                                                                                   \
    wxDECLARE_DYNAMIC_CLASS(Pane);                                                           \
  };

// The form classes the multi-layer trees place, by what is selected. The
// forms' own files fill the table (InstallLayersForms, called once by the
// module's window side); until then an entry is the empty form.
struct LayersFormClasses {
  wxClassInfo* calibrationName = nullptr;   // LayersCalView
  wxClassInfo* layer = nullptr;             // LayerCalView
  wxClassInfo* standard = nullptr;          // LayerStdCalView
  wxClassInfo* standardLines = nullptr;     // LayerStdsCalView (the calibration's item)
  wxClassInfo* standardLayer = nullptr;     // LayerStdLayerCalView
  wxClassInfo* standardSpectrum = nullptr;  // LayerStandardEDSView
  wxClassInfo* standardsPlot = nullptr;     // LayerStdsPlotView
  wxClassInfo* sample = nullptr;            // QntLayerView (result trees)
  wxClassInfo* noSample = nullptr;          // NoQntLayerView
  wxClassInfo* layerResult = nullptr;       // the result of one layer
  wxClassInfo* sampleSpectrum = nullptr;    // an unknown's spectrum
  // The command of a type-8 request (the standards' responses of the plot
  // form now shown beside tree); null when the form is not shown or the
  // request is not its own. Filled with the plot form.
  std::function<velrix::BaseThreadedCommand*(material::ui::BaseMatlTreeView& tree,
                                             const material::ui::AnalysisQueueItem& item)>
      standardsPlotThread;
};
// The table; entries not filled answer the empty form (NoMatlView).
LayersFormClasses& FormClasses();
wxClassInfo* FormClassOrEmpty(wxClassInfo* cls);

}  // namespace layersui
