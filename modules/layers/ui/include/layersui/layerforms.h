// The forms of a multi-layer calibration window, shown beside the tree by
// what it has selected: the calibration's name (LayersCalView), one layer's
// settings (LayerCalView), a multi-layer standard's name (LayerStdCalView),
// the marked standard lines with the profile-fit settings (LayerStdsCalView),
// what a standard says about one of its layers (LayerStdLayerCalView), and
// one spectrum of a standard with the labels of the analytes measured with
// its template (LayerStandardEDSView).
//
// Every form reaches the calibration only through its LayersFormHost.
// UpdateData(false) loads the controls; UpdateData(true) validates them and
// writes back only what the user changed (a text box left as it was loaded
// keeps the stored number exactly), then announces the change through
// LayersChanged. A refusal shows its message, focuses the control and
// answers false, which the tree takes as "keep the selection".
//
// Thicknesses are stored in cm and shown in the unit of the layer
// calibration (nm or µm), or in g/cm² for a density of 0.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assayui/calspectrumview.h"
#include "layersui/layersformhost.h"
#include "material/ui/materialforms.h"

namespace layersui {

// Dialog and control ids of the forms. Ids repeat between forms, as they do
// in the dialogs the forms stand for.
enum LayerFormIds : int {
  IDD_LAYERSCALVIEW = 7202,
  IDD_LAYERCALVIEW = 7203,
  IDD_LAYERSTDCALVIEW = 7204,
  IDD_LAYERSTDLAYERCALVIEW = 7205,
  IDD_LAYERSTDSCALVIEW = 7207,
  IDC_LAYERS_TITLE = 7300,
  // The calibration's name (LayersCalView, LayerStdsCalView).
  IDC_LAYERS_NAME = 7302,
  // LayerCalView.
  IDC_LC_NAME = 7301,
  IDC_LC_CALIBRATION = 7302,
  IDC_LC_ATTEN_ANALYTE = 7306,
  IDC_LC_ATTEN_LABEL = 7307,
  IDC_LC_STANDARDS_LABEL = 7308,
  IDC_LC_STANDARDS = 7309,
  IDC_LC_FIXED = 7314,
  IDC_LC_BY_ATTENUATION = 7315,
  // LayerStdCalView.
  IDC_STD_NAME = 7308,
  // LayerStdLayerCalView.
  IDC_SL_GRID = 7309,
  IDC_SL_THICKNESS = 7310,
  IDC_SL_DENSITY = 7311,
  IDC_SL_TOTAL = 7312,
  IDC_SL_THICKNESS_ERROR = 7313,
  IDC_SL_THICKNESS_LABEL = 7316,
  IDC_SL_THICKNESS_ERROR_LABEL = 7326,
  IDC_SL_DENSITY_LABEL = 7327,
  // LayerStdsCalView.
  IDC_LS_LIST = 7317,
  IDC_LS_ADD = 7318,
  IDC_LS_REMOVE = 7319,
  IDC_LS_EDIT = 7320,
  IDC_LS_FITWIDTH = 7322,
  IDC_LS_CHISQ = 7323,
  IDC_LS_LINES_LABEL = 7325,
};

// The names of a multi-layer calibration's own texts used by the forms.
enum LayerFormStringIds : int {
  kIdsTitleCalibration = 7008,
  kIdsTitleLayer = 7009,
  kIdsUnchangedCal = 7010,
  kIdsLayersNoName = 7011,
  kIdsLayersNameUsed = 7012,
  kIdsLayerNoName = 7013,
  kIdsLayerNameUsed = 7014,
  kIdsStandardNameUsed = 7032,
  kIdsStandardNoName = 7033,
  kIdsTitleStandard = 7034,
  kIdsTitleStandardLayer = 7044,
  kIdsColumnAnalyte = 7045,
  kIdsColumnC = 7046,
  kIdsColumnI = 7047,
  kIdsColumnCError = 7059,
  kIdsColumnIError = 7060,
  kIdsTitleStandardLines = 7061,
  kIdsColumnEnergy = 7064,
  kIdsColumnTemplate = 7065,
  kIdsCalibrationStandards = 7121,
  kIdsMultiLayerStandards = 7122,
  kIdsThicknessLabel = 7123,
  kIdsThicknessErrorLabel = 7124,
};

// --- the base ------------------------------------------------------------------

// The base of the multi-layer forms: the title button (control 7300, in the
// 16 point title font) and the way to the calibration through the host.
class BaseLayersCalView : public material::ui::NoMatlView {
public:
  LayersFormHost* GetLayersHost() const { return layersHost_; }
  // The multi-layer calibration shown; null without host or calibration.
  layers::QntLayerCal* GetLayersCal() const { return layersHost_ ? layersHost_->GetLayersCal() : nullptr; }

protected:
  BaseLayersCalView(wxWindow* parent, LayersFormHost* host, int dialogId);
  // On a load: the title font, and the empty form's title until the form
  // sets its own.
  bool DoDataExchange(bool save) override;
  // Shows the multi-layer text id as a refusal with caption, returns to
  // control and answers false.
  bool Refuse(int id, const wxString& caption, wxWindow* control);
  // A name box of at most 255 characters in a two-column sizer.
  wxTextCtrl* AddNameEdit(wxSizer* sizer, int id, const wxString& label);
  // The calibration's name typed into box, checked when it differs from
  // the calibration's or that is empty: 7011 without a name, 7012 for a
  // name the host refuses. Nothing after a refusal (it was shown).
  std::optional<std::string> ReadLayersName(wxTextCtrl* box);
  // Gives the calibration its new name through the host: the root item's
  // label, LayersChanged carrying the rename, the tree reloaded.
  void RenameLayersCal(const std::string& name);

private:
  LayersFormHost* layersHost_;
};

// --- the calibration's name ------------------------------------------------------

class LayersCalView : public BaseLayersCalView {
public:
  LayersCalView(wxWindow* parent, LayersFormHost* host);
  wxTextCtrl* NameBox() const { return name_; }

protected:
  bool DoDataExchange(bool save) override;

private:
  wxTextCtrl* name_ = nullptr;
};

// --- one layer ---------------------------------------------------------------------

class LayerCalView : public BaseLayersCalView {
public:
  LayerCalView(wxWindow* parent, LayersFormHost* host);

  // The layer can have its thickness from the attenuation of a line of the
  // layer below: the chosen calibration computes a thickness (calculation
  // type 1 or 2) and a layer lies below.
  bool CanUseAttenuation() const;
  // "Determine Thickness by Attenuation" while "Fixed" is clear and
  // attenuation is possible; the attenuation analyte when that is checked
  // too; the standards while "Fixed" is clear.
  void EnableControls();
  // A new "Calibration:" selection: item 0 the layer's own calibration, any
  // other the stored EDS calibration of that name. One that cannot be read
  // is reported and the selection goes back.
  void OnSelchangeCalibration();

  // The calibration chosen in the combo box, and the layer's as loaded.
  const assay::MaterialCal& Chosen() const { return chosen_; }
  const assay::MaterialCal& Loaded() const { return loaded_; }

  wxTextCtrl* NameBox() const { return name_; }
  wxChoice* CalibrationBox() const { return calibration_; }
  wxCheckBox* FixedBox() const { return fixed_; }
  wxCheckBox* ByAttenuationBox() const { return byAttenuation_; }
  wxStaticText* StandardsLabel() const { return standardsLabel_; }
  wxChoice* StandardsBox() const { return standards_; }
  wxStaticText* AttenuationLabel() const { return attenuationLabel_; }
  wxChoice* AttenuationBox() const { return attenuation_; }

protected:
  bool DoDataExchange(bool save) override;

private:
  // The two fixed items, then every other stored multi-layer calibration
  // with a layer of this layer's calibration name.
  void LoadStandards(const layers::QntLayerCal& cal, const layers::LayerCal& layer);
  // The analytes of the layer below; the stored thickness analyte selected
  // when it is one of them.
  void LoadAttenuationAnalytes(const layers::QntLayerCal& cal, int index, const layers::LayerCal& layer);
  bool IsBottomLayer() const;

  assay::MaterialCal loaded_, chosen_;
  int chosenItem_ = 0;
  wxTextCtrl* name_ = nullptr;
  wxChoice* calibration_ = nullptr;
  wxCheckBox* fixed_ = nullptr;
  wxCheckBox* byAttenuation_ = nullptr;
  wxStaticText* standardsLabel_ = nullptr;
  wxChoice* standards_ = nullptr;
  wxStaticText* attenuationLabel_ = nullptr;
  wxChoice* attenuation_ = nullptr;
};

// --- a multi-layer standard's name ----------------------------------------------------

class LayerStdCalView : public BaseLayersCalView {
public:
  LayerStdCalView(wxWindow* parent, LayersFormHost* host);
  wxTextCtrl* NameBox() const { return name_; }

protected:
  bool DoDataExchange(bool save) override;

private:
  wxTextCtrl* name_ = nullptr;
};

// --- the marked standard lines --------------------------------------------------------

class LayerStdsCalView : public BaseLayersCalView {
public:
  LayerStdsCalView(wxWindow* parent, LayersFormHost* host);

  // The list item's data: the line set's index and the line's in it.
  static unsigned GetItemData(unsigned set, unsigned line) { return (set << 16) | (line & 0xFFFFu); }
  static unsigned GetSetNum(unsigned data) { return data >> 16; }
  static unsigned GetLineNum(unsigned data) { return data & 0xFFFFu; }

  // Every line set's lines, the last set's first, each set in its order.
  void LoadList();
  void EnableButtons();
  // The first selected item; -1 when none.
  long GetLineSel() const;
  void SelectItem(unsigned set, unsigned line);
  void OnAdd();
  void OnEdit();
  void OnRemove();

  // The copy the list edits; the calibration takes it when the form saves.
  const layers::QntLayerCal& Working() const { return working_; }
  wxTextCtrl* NameBox() const { return name_; }
  wxTextCtrl* FitWidthBox() const { return fitWidth_; }
  wxTextCtrl* ChiSquaredBox() const { return chiSq_; }
  wxListCtrl* LineList() const { return list_; }
  wxButton* AddButton() const { return add_; }
  wxButton* EditButton() const { return edit_; }
  wxButton* RemoveButton() const { return remove_; }

protected:
  bool DoDataExchange(bool save) override;

private:
  // The line into the working copy's set of templateName (made when a
  // layer holds the template but the copy has no set of it yet); the list
  // rebuilt and the line selected.
  void InsertLine(const std::string& templateName, const assay::TemplateLineStruct& line);
  // A box's number in [low, high]; the stored value when the text is as it
  // was loaded. Nothing after a refusal.
  std::optional<double> ReadSetting(wxTextCtrl* box, const wxString& loadedText, double stored, double low,
                                    double high, const wxString& caption);

  layers::QntLayerCal working_;
  wxString loadedFitWidth_, loadedChiSq_;
  wxTextCtrl* name_ = nullptr;
  wxTextCtrl* fitWidth_ = nullptr;
  wxTextCtrl* chiSq_ = nullptr;
  wxListCtrl* list_ = nullptr;
  wxButton* add_ = nullptr;
  wxButton* edit_ = nullptr;
  wxButton* remove_ = nullptr;
};

// --- a standard's layer ----------------------------------------------------------------

class LayerStdLayerCalView : public BaseLayersCalView {
public:
  LayerStdLayerCalView(wxWindow* parent, LayersFormHost* host);

  // The selected standard's entry of the selected layer; null when the
  // selection is none or out of range.
  material::BaseStandardCal* GetStandardLayer() const;
  // The calibration of the selected layer entry's layer; null with it.
  const assay::MaterialCal* GetLayerCalibration() const;
  // The thickness labels in the unit of the density now in the box.
  void SetThicknessLabels();
  void SetTotalC();

  material::BaseStandardCal& Working() { return working_; }
  material::ui::FormGrid& Grid() { return grid_; }
  wxTextCtrl* ThicknessBox() const { return thickness_; }
  wxTextCtrl* ThicknessErrorBox() const { return thicknessError_; }
  wxTextCtrl* DensityBox() const { return density_; }
  wxStaticText* ThicknessLabel() const { return thicknessLabel_; }
  wxStaticText* ThicknessErrorLabel() const { return thicknessErrorLabel_; }
  wxStaticText* TotalText() const { return total_; }

protected:
  bool DoDataExchange(bool save) override;

private:
  material::BaseStandardCal working_;
  wxString loadedThickness_, loadedThicknessError_, loadedDensity_;
  wxTextCtrl* thickness_ = nullptr;
  wxTextCtrl* thicknessError_ = nullptr;
  wxTextCtrl* density_ = nullptr;
  wxStaticText* thicknessLabel_ = nullptr;
  wxStaticText* thicknessErrorLabel_ = nullptr;
  wxStaticText* total_ = nullptr;
  material::ui::FormGrid grid_;
};

// --- a standard's spectrum -------------------------------------------------------------

// The labels of every layer's analytes measured with the template: layer by
// layer and analyte by analyte, each after every label of lower or equal
// energy, so that equal energies keep layer and analyte order.
std::vector<assay::ui::AnalyteLabel> BuildLayerAnalyteLabels(const layers::QntLayerCal& cal,
                                                             const std::string& templateName);

class LayerStandardEDSView : public assay::ui::BaseCalEDSView {
public:
  LayerStandardEDSView() = default;

  void SetLayersHost(LayersFormHost* host) { layersHost_ = host; }
  LayersFormHost* GetLayersHost() const { return layersHost_; }

  // The selected standard's spectrum at the selected spectrum index; null
  // without such a selection.
  virtual assay::SpectrumStruct* GetSpectrumEntry();
  velrixeds::Spectrum* GetEDS() override;
  const char* GetAcqTmpl() override;
  // The calibration's line set of the spectrum's template; null when none.
  assay::TemplateLinesStruct* GetLines() override;
  // Hint 8: the template's line set follows the spectrum's marked peaks;
  // then the graph view's handling.
  void OnUpdate(wxView* sender, wxObject* hint) override;
  // Loading also labels every layer's analytes of the template.
  bool UpdateData(bool save) override;

private:
  LayersFormHost* layersHost_ = nullptr;
  wxDECLARE_DYNAMIC_CLASS(LayerStandardEDSView);
};

// What the spectrum view needs of the tree, answered through the layers
// host: the selected standard's spectrum, and the template's line set made
// from the spectrum's marked peaks.
class LayerSpectrumHost : public assay::ui::CalSpectrumHost {
public:
  LayerSpectrumHost(LayersFormHost* host, wxWindow* sender) : host_(host), sender_(sender) {}
  // The labels and lines come from every layer: no single calibration.
  assay::MaterialCal* GetSpectrumCal() override { return nullptr; }
  assay::SpectrumStruct* GetSelectedSpectrum() override;
  // Peaks without an element take the first analyte of any layer whose
  // peak window holds them (or " "); the calibration's line set of the
  // template becomes the peaks (re-marking every standard's spectrum of
  // it), and the calibration is changed.
  void UpdateTemplatePksWithSpectrum(velrixeds::Spectrum& spectrum, const std::string& templateName) override;
  void SpectrumChanged() override;

private:
  LayersFormHost* host_;
  wxWindow* sender_;
};

// --- the panes -------------------------------------------------------------------------

LAYERS_FORM_PANE(LayersCalPane, LayersCalView)
LAYERS_FORM_PANE(LayerCalPane, LayerCalView)
LAYERS_FORM_PANE(LayerStdCalPane, LayerStdCalView)
LAYERS_FORM_PANE(LayerStdsCalPane, LayerStdsCalView)
LAYERS_FORM_PANE(LayerStdLayerCalPane, LayerStdLayerCalView)

// The spectrum view as the pane of a calibration frame, over a layers host
// from the tree (or one a caller attaches).
class LayerStandardEDSPane : public assay::ui::CalSpectrumPane {
public:
  bool CreateForm(wxWindow* parent, wxWindowID id, material::ui::BaseMatlTreeView* tree) override;
  // Makes the view in the pane (already created) over host, its hints
  // going to document (null: to the view itself).
  bool AttachLayers(wxDocument* document, LayersFormHost* host);
  LayerStandardEDSView* GetForm() const { return static_cast<LayerStandardEDSView*>(GetView()); }

protected:
  assay::ui::BaseCalEDSView* MakeView() const override;

private:
  std::unique_ptr<LayersFormHost> ownHost_;
  std::unique_ptr<LayerSpectrumHost> spectrumHost_;
  LayersFormHost* host_ = nullptr;
  wxDECLARE_DYNAMIC_CLASS(LayerStandardEDSPane);
};

// Fills the table's calibrationName, layer, standard, standardLines,
// standardLayer and standardSpectrum with the panes above.
void RegisterLayerCalForms(LayersFormClasses& classes);

}  // namespace layersui
