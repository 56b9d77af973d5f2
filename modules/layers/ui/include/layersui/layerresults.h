// The result forms of a multi-layer result window, shown beside the result
// tree by what it selects: the empty form of a document without samples,
// the sample's results (name, per-layer thickness and composition,
// iterations, result text, warnings) and one layer's result (thickness and
// the analytes' concentrations and intensities).
//
// The forms read the current sample through a QntLayersFormHost, which the
// result tree makes for them; tests give them a host of their own. They
// show the sample as it is computed, with each layer calibration's known
// thickness or composition in place of what that layer does not compute;
// loading never writes into the sample. The only edit is the sample's name.
//
// Concentrations are kept in wt% and shown in each analyte's unit
// (1 wt% = 10^4 ppm = 10^7 ppb); thicknesses are kept in cm and shown in
// the layer calibration's thickness unit.
#pragma once

#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "assayui/calspectrumview.h"
#include "layers/qntlayersample.h"
#include "layersui/layersformhost.h"
#include "material/ui/materialforms.h"

namespace layersui {

// Dialog ids of the forms.
enum LayerResultFormIds : int {
  IDD_NOQNTLAYER = 7200,
  IDD_QNTLAYER = 7201,
  IDD_QNTLAYER_RESULT = 7206,
  IDC_QNTLAYER_NAME = 7301,
  IDC_QNTLAYER_LIST = 7310,
  IDC_QNTLAYER_ERROR = 7313,
  IDC_QNTLAYER_ITERATIONS = 7314,
  IDC_QNTLAYER_WARNINGS = 7315,
  IDC_LAYERRESULT_THICKNESS = 7310,
  IDC_LAYERRESULT_LIST = 7309,
  IDC_LAYERRESULT_TOTAL = 7312,
  IDC_LAYERRESULT_THICKNESS_LABEL = 7316,
};

// What the result forms need of the result tree beyond the calibration
// forms' host.
class QntLayersFormHost : public LayersFormHost {
public:
  // The tree's current sample and the document's samples; null when none.
  virtual layers::QntLayersSample* GetLayersSample() = 0;
  virtual layers::QntLayersSamples* GetLayersSamples() = 0;
  // The selected layer result of the current sample, and the selected
  // spectrum of it (-1: none).
  virtual int GetSelectedSampleLayer() const = 0;
  virtual int GetSelectedSampleSpectrum() const = 0;
  // The current sample changed through sender; newName renames it (the
  // document's current-sample name follows).
  virtual void SampleChanged(const std::string* newName, wxWindow* sender) = 0;
};

// --- What the forms and the printout show of a sample ---------------------------------

// The sample's data as shown: in each layer whose calibration computes no
// thickness (concentrations only, or nothing) the calibration's own
// thickness and density, in each that computes no composition (thickness
// only, or nothing) its own composition. Entries beyond the calibration's
// layers are kept as they are.
layers::LayerStandardCal DisplayData(const layers::QntLayersSample& sample);
// "%s %s": thickness and error in the layer calibration's unit, and the
// unit; "Bulk" for a layer calibration that is no thin film.
std::string LayerThicknessText(const layers::LayerCal& layer, const material::BaseStandardCal& entry);
// The composition column of the sample list: "Fixed" for a fixed layer or a
// layer that computes only its thickness, else "name(C ± error)" of every
// analyte, joined by ",".
std::string LayerCompositionText(const layers::LayerCal& layer, const material::BaseStandardCal& entry);
// The sum of the shown concentrations (wt%), the difference analyte's
// share included when the calibration has one.
double LayerTotalConcentration(const layers::LayerCal& layer, const material::BaseStandardCal& entry);
// What a layer does: "Fixed", "Concentration", "Thickness by Attenuation",
// "Thickness by Volume", "Concentration and " with one of the two, or
// empty.
std::string LayerTypeText(const layers::LayerCal& layer);
// Whether the layer's results are left out: its values are unknowns of a
// computation that failed (a fixed layer's are the calibration's own).
bool ShowsNoResult(const layers::QntLayersSample& sample, const layers::LayerCal& layer);
// The cells of the printed layer results: 0 the layer's name, 1 its type,
// 2 the intensity that gives its thickness (by attenuation: of the layer
// below; empty for the bottom layer, a fixed layer or one computing no
// thickness), 3 its thickness or "Bulk" when it has none (empty after a
// failed computation). Empty beyond the layers.
std::string LayerResultCell(const layers::QntLayersSample& sample, unsigned row, unsigned column);

// --- The forms -----------------------------------------------------------------------------

// The base of the result forms: the host's sample, samples and selection.
class BaseQntLayerView : public material::ui::NoMatlView {
public:
  QntLayersFormHost* GetLayersHost() const { return host_; }
  layers::QntLayersSample* GetCurrentSample() const { return host_ ? host_->GetLayersSample() : nullptr; }
  layers::QntLayersSamples* GetSamples() const { return host_ ? host_->GetLayersSamples() : nullptr; }
  // The selected layer result's layer in the sample's calibration and the
  // sample's entry for it; null when there is none (or the sample's data do
  // not fit its calibration).
  layers::LayerCal* GetSelectedLayer() const;
  material::BaseStandardCal* GetSelectedLayerResult() const;

protected:
  BaseQntLayerView(wxWindow* parent, LayersFormHost* host, int dialogId);

private:
  QntLayersFormHost* host_;
};

class NoQntLayerView : public BaseQntLayerView {
public:
  NoQntLayerView(wxWindow* parent, LayersFormHost* host);

protected:
  bool DoDataExchange(bool save) override;
};

// The sample's name and the results of every layer.
class QntLayerView : public BaseQntLayerView {
public:
  QntLayerView(wxWindow* parent, LayersFormHost* host);

  wxTextCtrl* NameBox() const { return name_; }
  wxListCtrl* ResultList() const { return list_; }
  wxStaticText* IterationsText() const { return iterations_; }
  wxStaticText* ErrorText() const { return error_; }
  wxStaticText* WarningsText() const { return warnings_; }

protected:
  bool DoDataExchange(bool save) override;

private:
  std::string loadedName_;  // the sample the controls were loaded from
  wxTextCtrl* name_ = nullptr;
  wxListCtrl* list_ = nullptr;
  wxStaticText* iterations_ = nullptr;
  wxStaticText* error_ = nullptr;
  wxStaticText* warnings_ = nullptr;
};

// The result of the selected layer.
class QntLayerResultView : public BaseQntLayerView {
public:
  QntLayerResultView(wxWindow* parent, LayersFormHost* host);

  wxStaticText* ThicknessText() const { return thickness_; }
  wxStaticText* ThicknessLabel() const { return thicknessLabel_; }
  wxListCtrl* ResultList() const { return list_; }
  wxStaticText* TotalText() const { return total_; }

protected:
  bool DoDataExchange(bool save) override;

private:
  material::BaseStandardCal copy_;
  wxStaticText* thicknessLabel_ = nullptr;
  wxStaticText* thickness_ = nullptr;
  wxListCtrl* list_ = nullptr;
  wxStaticText* total_ = nullptr;
};

// What the sample spectrum view needs of the result tree beyond the
// spectrum views' host: the current sample and its selected spectrum.
class QntLayersSpectrumSource {
public:
  virtual ~QntLayersSpectrumSource() = default;
  virtual layers::QntLayersSample* GetSpectrumSample() const = 0;
  virtual int GetSelectedSampleSpectrum() const = 0;
};

// The labels of every layer's analytes measured with the template, in
// ascending energy; at equal energies in layer order, then analyte order.
std::vector<assay::ui::AnalyteLabel> BuildLayerLabels(const layers::QntLayerCal& cal, const std::string& templateName);

// The selected spectrum of the current sample on the spectrum program's
// graph, labelled with every layer's analytes of its template and marked
// with the calibration's line set of the template. A change of its marked
// peaks becomes the template's line set of the sample's calibration.
class QntLayerEDSView : public assay::ui::BaseCalEDSView {
public:
  QntLayerEDSView() = default;
  velrixeds::Spectrum* GetEDS() override;
  const char* GetAcqTmpl() override;
  assay::TemplateLinesStruct* GetLines() override;
  bool UpdateData(bool save) override;
  void OnUpdate(wxView* sender, wxObject* hint) override;

private:
  assay::SpectrumStruct* Selected() const;
  wxDECLARE_DYNAMIC_CLASS(QntLayerEDSView);
};

class QntLayerEDSPane : public assay::ui::CalSpectrumPane {
protected:
  assay::ui::BaseCalEDSView* MakeView() const override { return new QntLayerEDSView(); }

private:
  wxDECLARE_DYNAMIC_CLASS(QntLayerEDSPane);
};

LAYERS_FORM_PANE(NoQntLayerPane, NoQntLayerView)
LAYERS_FORM_PANE(QntLayerPane, QntLayerView)
LAYERS_FORM_PANE(QntLayerResultPane, QntLayerResultView)

// Puts the result forms into the table of the multi-layer trees (sample,
// noSample, layerResult, sampleSpectrum).
void RegisterLayerResultForms(LayersFormClasses& classes);

}  // namespace layersui
