/*
 * Plots the standards of a layers calibration for the layer and analyte picked in two lists, and
 * keeps the fitted coefficients in step with the document. The list selections are turned into
 * indexes by GetLayerNum and GetAnalyteNum, and the base view reaches the data through overrides
 * such as PlotCal and PlotStandards. StoreWorking writes the base view's working polynomial back
 * to the position remembered in loadedLayer_ and loadedAnalyte_, which may differ from the current
 * selection. A background command works on the same points and handle, so StopFactors has to come
 * before they are rebuilt. The end of the code hosts the view in a pane and creates that command
 * for a queued request.
 */
#include "layersui/layerplot.h"

#include <wx/sizer.h>

#include "assayui/fpanalyteview.h"
#include "layersui/layersresources.h"
#include "material/ui/materialtree.h"

namespace layersui {

namespace {

std::string Text(int id) { return LayersString(id).utf8_string(); }

assay::ui::ResponsePlotTexts LayerPlotTexts() {
  assay::ui::ResponsePlotTexts t;
  assay::ui::SetAxisTexts(t, Text, {7047, 7130, 7046, 7064}, {7129, 7144, 7145}, 7140, 7137);
  t.initialXTitle = Text(7047);
  t.initialYTitle = Text(7126);
  t.columnStandard = Text(7128);
  t.columnCalibration = Text(7127);
  t.coefficient = Text(7125);
  t.heading = Text(7146);
  t.printHeader = Text(7008);
  t.printTitle = Text(7155);
  t.response = Text(7147);
  t.average = Text(7148);
  t.deviation = Text(7149);
  t.averageLine = Text(7150);
  t.deviationLine = Text(7151);
  t.polynomial = Text(7152);
  t.standardLine = Text(7153);
  t.noneDefined = Text(7154);
  t.factorsFailed = assay::ui::FPViewString(6789).utf8_string();
  return t;
}

// A null engine selects the shared default one, so the view can hold a plain reference. The engine
// passed in is not owned here and must outlive its user.
layers::LayersFPEngine& EngineOf(layers::LayersFPEngine* engine) {
  return engine ? *engine : layers::DefaultLayersFPEngine();
}

}  // namespace

// Hands out a reference even when there is no calibration: the function-local static stands in as
// an empty one and is shared by all point sets.
const layers::QntLayerCal& LayerStdsPlotView::PointSet::GetQntLayerCal() const {
  static const layers::QntLayerCal empty;
  const layers::QntLayerCal* cal = plot_.GetLayersCal();
  return cal ? *cal : empty;
}

LayerStdsPlotView::LayerStdsPlotView(wxWindow* parent, LayersFormHost* host, layers::LayersFPEngine* engine)
    : ResponsePlotView(parent, host, IDD_LAYERSTDS_PLOT, kRequestLayerStdsFacts, EngineOf(engine), LayerPlotTexts()),
      layersHost_(host), layersEngine_(EngineOf(engine)) {
  // The layer and analyte lists head the left column.
  layer_ = new wxChoice(this, IDC_PLOT_LAYER);
  analyte_ = new wxChoice(this, IDC_PLOT_ANALYTE);
  // Position 0 puts the lists above whatever the base constructor has already placed in the
  // column.
  LeftColumn()->Insert(0, LabelledChoices({{"Layer:", layer_}, {"Analyte:", analyte_}}), 0, wxEXPAND | wxBOTTOM, 8);
  // wxChoice sends this event for the user's choices and not for SetSelection or Clear, so filling
  // the lists in code does not run the handlers.
  layer_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnLayerChanged(); });
  analyte_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnAnalyteChanged(); });
  Layout();
}

// Done here because a base destructor would no longer reach this class's overrides.
LayerStdsPlotView::~LayerStdsPlotView() { Shutdown(); }

layers::QntLayerCal* LayerStdsPlotView::GetLayersCal() const {
  return layersHost_ ? layersHost_->GetLayersCal() : nullptr;
}

// The list position doubles as the layer index, which holds because DoDataExchange fills the list
// in calibration order. The range check covers a calibration that has shrunk since: position 2
// with two layers left gives -1.
int LayerStdsPlotView::GetLayerNum() const {
  const layers::QntLayerCal* cal = GetLayersCal();
  const int n = layer_ ? layer_->GetSelection() : wxNOT_FOUND;
  return cal && n >= 0 && static_cast<unsigned>(n) < cal->GetNLayers() ? n : -1;
}

// The pointer leads into the document's own layers, so fetch it again after anything that may add
// or remove layers.
layers::LayerCal* LayerStdsPlotView::GetSelectedLayer() const {
  const int n = GetLayerNum();
  return n >= 0 ? &GetLayersCal()->layers[static_cast<size_t>(n)] : nullptr;
}

const assay::MaterialCal* LayerStdsPlotView::PlotCal() const {
  const layers::LayerCal* layer = GetSelectedLayer();
  return layer ? &layer->cal : nullptr;
}

wxString LayerStdsPlotView::IntensityTitle(const wxString& title) const {
  return LayersIntensityLabel(title, GetLayersCal());
}

// Also gives -1 whenever no layer is selected, since PlotCal is null then.
int LayerStdsPlotView::GetAnalyteNum() const {
  const assay::MaterialCal* cal = PlotCal();
  const int n = analyte_ ? analyte_->GetSelection() : wxNOT_FOUND;
  return cal && n >= 0 && static_cast<unsigned>(n) < cal->GetNAnalytes() ? n : -1;
}

// The index of a layer in the calibration is also its index in a standard's entries. The results
// hold pointers to those entries, not copies, so they last only as long as the standards stay
// unchanged.
std::vector<assay::ui::ResponsePlotView::PlotStandard> LayerStdsPlotView::PlotStandards() const {
  std::vector<PlotStandard> out;
  const layers::QntLayerCal* cal = GetLayersCal();
  const int layer = GetLayerNum();
  if (!cal || layer < 0) return out;
  for (const layers::LayerStandardCal& standard : cal->standards) {
    // A standard without an entry for the layer has nothing to plot.
    if (static_cast<size_t>(layer) >= standard.layers.size()) continue;
    const material::BaseStandardCal& entry = standard.layers[static_cast<size_t>(layer)];
    // A thickness of exactly 0.0 is passed on as 10.0, while a value such as 250.0 goes through as
    // it is. The entry itself is not altered.
    out.push_back({standard.name, &entry, entry.thickness == 0.0 ? 10.0 : entry.thickness});
  }
  return out;
}

// Appends in calibration order, so that a list position is an analyte index, and picks the first.
// Without a layer the list stays empty and GetAnalyteNum returns -1.
void LayerStdsPlotView::FillAnalytes() {
  analyte_->Clear();
  const assay::MaterialCal* cal = PlotCal();
  if (!cal) return;
  for (unsigned j = 0; j < cal->GetNAnalytes(); ++j) analyte_->Append(Wx(cal->GetBaseCalAnalyte(j).name));
  if (!analyte_->IsEmpty()) analyte_->SetSelection(0);
}

// Writes to the loaded position and not to the selected one: by the time this runs, the lists may
// already show the next analyte. The indexes are checked again because the document may have lost
// that layer or analyte since loading.
void LayerStdsPlotView::StoreWorking() {
  layers::QntLayerCal* cal = GetLayersCal();
  if (!cal || loadedLayer_ < 0 || loadedAnalyte_ < 0 || static_cast<unsigned>(loadedLayer_) >= cal->GetNLayers())
    return;
  layers::LayerCal& layer = cal->layers[static_cast<size_t>(loadedLayer_)];
  if (static_cast<size_t>(loadedAnalyte_) >= layer.analytes.size()) return;
  std::vector<double>& stored = layer.analytes[static_cast<size_t>(loadedAnalyte_)].coefficients;
  // Equal coefficients return before the notification, so an unchanged polynomial does not set off
  // another document update.
  if (stored == Working().coeffs) return;
  stored = Working().coeffs;
  if (layersHost_) layersHost_->LayersChanged(nullptr, this);
}

void LayerStdsPlotView::Reload() {
  // The responses command works on the points and the handle rebuilt here.
  StopFactors();
  const int layer = GetLayerNum(), analyte = GetAnalyteNum();
  // Coefficients are stored only when the selection has moved. Going from layer 0, analyte 1 to
  // analyte 2 saves the working polynomial under analyte 1 first; reloading the same analyte
  // replaces it with the document's values, so a caller that wants to keep it must call
  // StoreWorking beforehand.
  if (loadedAnalyte_ != -1 && (layer != loadedLayer_ || analyte != loadedAnalyte_)) StoreWorking();
  // Must follow the store above, which still needs the old indexes.
  loadedLayer_ = layer;
  loadedAnalyte_ = analyte;
  const layers::LayerCal* record = GetSelectedLayer();
  if (analyte < 0 || !record) {
    // The value -1 marks that nothing is loaded, which makes StoreWorking and OnUpdate return at
    // once.
    loadedAnalyte_ = -1;
    ReleaseHandles();
    LoadEmpty();
    return;
  }
  std::vector<double> coeffs;
  // The analyte index was checked against the layer's cal, whose count is separate from this list.
  // A missing record loads with empty coefficients.
  if (static_cast<size_t>(analyte) < record->analytes.size())
    coeffs = record->analytes[static_cast<size_t>(analyte)].coefficients;
  LoadAnalyte(coeffs, true, false);
}

// The analyte list is refilled for the new layer before Reload reads the selection. The old
// layer's polynomial is not lost, as Reload stores it by the remembered indexes.
void LayerStdsPlotView::OnLayerChanged() {
  StopFactors();
  FillAnalytes();
  Reload();
}

void LayerStdsPlotView::OnAnalyteChanged() { Reload(); }

// Flattens the measured intensities by standard, layer and analyte into one list that OnUpdate can
// compare. Changes to names or concentrations do not show in it.
std::vector<double> LayerStdsPlotView::StandardIntensities() const {
  std::vector<double> out;
  if (const layers::QntLayerCal* cal = GetLayersCal())
    for (const layers::LayerStandardCal& standard : cal->standards)
      for (const material::BaseStandardCal& entry : standard.layers)
        for (unsigned a = 0; a < entry.GetNAnalytes(); ++a) out.push_back(entry.GetI(a));
  return out;
}

void LayerStdsPlotView::OnUpdate() {
  if (loadedAnalyte_ == -1 || StandardIntensities() == loadedIntensities_) return;
  // Taken first: storing the polynomial updates the document again.
  loadedIntensities_ = StandardIntensities();
  // Reload does not store when the selection is unchanged, so the working polynomial has to be
  // saved first or it would be overwritten.
  StoreWorking();
  Reload();
}

bool LayerStdsPlotView::DoDataExchange(bool save) {
  SetTitle(LayersString(7087));
  // Points and handles change below: a command working on them ends first.
  StopFactors();
  if (save) {
    ReleaseHandles();
    StoreWorking();
    return true;
  }
  const layers::QntLayerCal* cal = GetLayersCal();
  layer_->Clear();
  analyte_->Clear();
  if (!cal) {
    // Forgets the loaded position, so a later store cannot write coefficients that belong to no
    // calibration.
    loadedLayer_ = loadedAnalyte_ = -1;
    ReleaseHandles();
    LoadEmpty();
    return true;
  }
  XAxisBox()->SetSelection(0);
  YAxisBox()->SetSelection(0);
  for (const layers::LayerCal& layer : cal->layers) layer_->Append(Wx(layer.name));
  if (!layer_->IsEmpty()) layer_->SetSelection(0);
  FillAnalytes();
  Reload();
  // Sets the baseline for OnUpdate, which then reloads only after an intensity has changed.
  loadedIntensities_ = StandardIntensities();
  return true;
}

// --- hosting ----------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(LayerStdsPlotPane, LayersFormPane);

LayerStdsPlotPane::~LayerStdsPlotPane() {
  // While the pane's host (and so the tree) can still be reached.
  if (LayerStdsPlotView* view = GetForm()) view->Shutdown();
}

// Returns null when the request no longer matches the screen: another request type, no open plot,
// a different analyte, or no valid point set. Otherwise the new command passes to the caller, as
// nothing here keeps it.
velrix::BaseThreadedCommand* CreateLayerStdsFactsThread(material::ui::BaseMatlTreeView& tree,
                                                        const material::ui::AnalysisQueueItem& item,
                                                        layers::LayersFPEngine* engine) {
  if (item.type != kRequestLayerStdsFacts) return nullptr;
  auto* pane = dynamic_cast<LayerStdsPlotPane*>(tree.GetForm(CLASSINFO(LayerStdsPlotPane)));
  LayerStdsPlotView* view = pane ? pane->GetForm() : nullptr;
  const material::BaseAnalyteCal* analyte = view ? view->GetAnalyte() : nullptr;
  // The selection may have moved while the request was queued. A request made for Cu is dropped if
  // the plot now shows Ni.
  if (!analyte || analyte->name != item.itemName) return nullptr;
  const int set = assay::ui::RequestedPointSet(item);
  if (set < 0) return nullptr;
  // The command works on the view's own point set, which is why the view stops it before
  // rebuilding points. An engine given by the caller takes precedence over the view's.
  return new layers::LayerStdsFactsCommand(-1, view->GetLayerStdsForm(set),
                                           engine ? engine : &view->GetLayersEngine());
}

void RegisterLayerPlotForm(LayersFormClasses& classes) {
  classes.standardsPlot = CLASSINFO(LayerStdsPlotPane);
  classes.standardsPlotThread = [](material::ui::BaseMatlTreeView& tree,
                                   const material::ui::AnalysisQueueItem& item) {
    return CreateLayerStdsFactsThread(tree, item);
  };
}

}  // namespace layersui
