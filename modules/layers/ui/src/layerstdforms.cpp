// The forms of one multi-layer standard's layer entry and of one of its
// spectra.
#include <wx/sizer.h>

#include <algorithm>

#include "kolmmfc/ui/docframework.h"
#include "layersui/layerforms.h"
#include "layersui/layersresources.h"
#include "material/constituents.h"
#include "material/ui/materialtree.h"
#include "platform/ui/notify.h"

namespace layersui {

using material::ui::FormatNumber;
using material::ui::ParseNumberBox;

namespace {

wxString Utf8(const std::string& text) { return wxString::FromUTF8(text); }

// The grid's columns: analyte, C, C error, I, I error.
constexpr unsigned kGridColumns = 5;

}  // namespace

// --- LayerStdLayerCalView ----------------------------------------------------------------

LayerStdLayerCalView::LayerStdLayerCalView(wxWindow* parent, LayersFormHost* host)
    : BaseLayersCalView(parent, host, IDD_LAYERSTDLAYERCALVIEW) {
  // Column 1, the edit boxes, takes up the spare width while the captions keep their size.
  auto* fields = new wxFlexGridSizer(2, wxSize(6, 6));
  fields->AddGrowableCol(1);
  // The nm captions here and below are only starting texts. SetThicknessLabels rewrites them when
  // the unit changes, which is why both label pointers are kept as members.
  thickness_ = AddEdit(fields, IDC_SL_THICKNESS, "Thickness (nm):", &thicknessLabel_);
  thicknessLabel_->SetId(IDC_SL_THICKNESS_LABEL);
  thicknessError_ = AddEdit(fields, IDC_SL_THICKNESS_ERROR, "Thickness Error (nm):", &thicknessErrorLabel_);
  thicknessErrorLabel_->SetId(IDC_SL_THICKNESS_ERROR_LABEL);
  wxStaticText* densityLabel = nullptr;
  // The two escaped bytes are the UTF-8 form of the raised 3, hence the conversion.
  density_ = AddEdit(fields, IDC_SL_DENSITY, wxString::FromUTF8("Density (g/cm\xC2\xB3):"), &densityLabel);
  densityLabel->SetId(IDC_SL_DENSITY_LABEL);
  BodySizer()->Add(fields, 0, wxEXPAND);

  // The grid keeps no numbers of its own here: these callbacks read and write working_, the view's
  // copy of the entry. Edits reach the document only when DoDataExchange saves.
  material::ui::FormGrid::Columns cells;
  cells.title = [this](int column) {
    // The order must match the column numbers used in the switches below, since the column is the
    // index into this array.
    static const int ids[kGridColumns] = {kIdsColumnAnalyte, kIdsColumnC, kIdsColumnCError, kIdsColumnI,
                                          kIdsColumnIError};
    if (column < 0 || column >= static_cast<int>(kGridColumns)) return wxString();
    // The intensities are in the unit the multi-layer calibration extracts.
    return column >= 3 ? LayersIntensityString(ids[column], GetLayersCal()) : LayersString(ids[column]);
  };
  cells.text = [this](int row, int column) -> wxString {
    const assay::MaterialCal* cal = GetLayerCalibration();
    // Row 1 is the first analyte. Row 0 would wrap round to the largest unsigned value and so fail
    // the range check on the next line.
    const unsigned i = static_cast<unsigned>(row - 1);
    if (!cal || i >= cal->GetNAnalytes()) return {};
    switch (column) {
      case 0: return Utf8(cal->GetAnalyte(i).name);
      case 1: return FormatNumber(working_.GetC(i));
      case 2: return FormatNumber(working_.GetCError(i));
      case 3: return FormatNumber(working_.GetI(i));
      default: return FormatNumber(working_.GetIError(i));
    }
  };
  cells.editValue = [this](int row, int column) {
    const unsigned i = static_cast<unsigned>(row - 1);
    switch (column) {
      case 1: return working_.GetC(i);
      case 2: return working_.GetCError(i);
      case 3: return working_.GetI(i);
      default: return working_.GetIError(i);
    }
  };
  // SetC and SetI take a value together with its error, so changing one of them means reading the
  // other back and passing it along unchanged. Only a new concentration alters the total, so only
  // that case refreshes it.
  cells.store = [this](int row, int column, double value) {
    const unsigned i = static_cast<unsigned>(row - 1);
    switch (column) {
      case 1:
        working_.SetC(i, value, working_.GetCError(i));
        SetTotalC();
        break;
      case 2: working_.SetC(i, working_.GetC(i), value); break;
      case 3: working_.SetI(i, value, working_.GetIError(i)); break;
      default: working_.SetI(i, working_.GetI(i), value); break;
    }
  };
  cells.widths = [](int width, std::vector<int>& widths) {
    const int fifth = width / 5;
    widths.assign(kGridColumns, fifth);
    // The last column takes the rounding remainder so that the columns fill the width exactly: 423
    // gives four columns of 84 and a last one of 87.
    widths.back() = width - 4 * fifth;
  };
  // The callbacks are moved into the grid here, so all of them must be set before this call.
  grid_.Create(this, IDC_SL_GRID, FromDIP(wxSize(420, 160)), kGridColumns, 2, std::move(cells));
  if (grid_.GetWindow()) BodySizer()->Add(grid_.GetWindow(), 1, wxEXPAND | wxTOP, 6);

  auto* totals = new wxBoxSizer(wxHORIZONTAL);
  totals->Add(new wxStaticText(this, wxID_ANY, "Total Concentration (wt%):"), 0, wxRIGHT, 6);
  total_ = new wxStaticText(this, IDC_SL_TOTAL, "");
  totals->Add(total_, 1);
  BodySizer()->Add(totals, 0, wxEXPAND | wxTOP, 6);
  FinishLayout();

  Bind(platform::ui::EVT_CONTROL_NOTIFY, [this](platform::ui::ControlNotifyEvent& event) {
    // Notifications the grid does not handle are skipped, so that other handlers still get them.
    if (!grid_.OnNotify(event)) event.Skip();
  });
  density_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    // wxWidgets needs focus events to be skipped so that the native control can finish its own
    // handling. The labels follow because the thickness unit can depend on the density just typed.
    event.Skip();
    SetThicknessLabels();
  });
}

// Finds the entry anew on each call, so it follows the host's selection. The index must fit both
// the standard and the calibration, as layer k of one belongs to layer k of the other: index 2
// gives null if the calibration has only two layers. The pointer leads into the standard's vector
// and must not be kept across changes to it.
material::BaseStandardCal* LayerStdLayerCalView::GetStandardLayer() const {
  LayersFormHost* host = GetLayersHost();
  const layers::QntLayerCal* cal = GetLayersCal();
  // A missing calibration also makes the standard null, so the check below stops before it uses
  // cal.
  layers::LayerStandardCal* standard = host && cal ? host->GetSelectedStandard() : nullptr;
  const int layer = host ? host->GetSelectedStandardLayer() : -1;
  if (!standard || layer < 0 || static_cast<size_t>(layer) >= standard->layers.size() ||
      static_cast<unsigned>(layer) >= cal->GetNLayers())
    return nullptr;
  return &standard->layers[static_cast<size_t>(layer)];
}

// Null exactly when GetStandardLayer is null. Code that has checked the entry may therefore use
// the calibration, the host and the selected standard without further checks.
const assay::MaterialCal* LayerStdLayerCalView::GetLayerCalibration() const {
  if (!GetStandardLayer()) return nullptr;
  return &GetLayersCal()->layers[static_cast<size_t>(GetLayersHost()->GetSelectedStandardLayer())].cal;
}

// Adds up working_, so grid edits that are not saved yet are already counted. With no analytes the
// total is 0.
void LayerStdLayerCalView::SetTotalC() {
  double sum = 0.0;
  for (unsigned i = 0; i < working_.GetNAnalytes(); ++i) sum += working_.GetC(i);
  total_->SetLabel(FormatNumber(sum));
}

// Uses the density in the box, not the stored one, so the unit shown matches what the user has
// typed. With no layer selected it falls back to zero density and nanometres.
void LayerStdLayerCalView::SetThicknessLabels() {
  const assay::MaterialCal* cal = GetLayerCalibration();
  double density = 0.0;
  material::ThicknessUnitTypes units = material::ThicknessNanometres;
  if (cal) {
    // A density box that holds no number leaves the labels as they are.
    const auto typed = ParseNumberBox(density_->GetValue());
    if (!typed) return;
    density = *typed;
    units = cal->thicknessUnits;
  }
  const wxString unit = wxString::FromUTF8(material::GetThickUnitsStr(density, units));
  thicknessLabel_->SetLabel(LayersString(kIdsThicknessLabel, unit));
  thicknessErrorLabel_->SetLabel(LayersString(kIdsThicknessErrorLabel, unit));
  Layout();
}

// Loading fills working_ and the boxes from the selected entry; saving goes the other way and
// returns false as soon as a box cannot be read. Stored thicknesses are multiplied by a unit
// factor for display and divided by it on saving: with a factor of 1000, a stored 0.25 shows as
// 250.
bool LayerStdLayerCalView::DoDataExchange(bool save) {
  BaseLayersCalView::DoDataExchange(save);
  material::BaseStandardCal* entry = GetStandardLayer();
  const assay::MaterialCal* cal = GetLayerCalibration();
  if (!save) {
    SetTitle(LayersString(kIdsTitleStandardLayer));
    if (!entry) {
      working_ = material::BaseStandardCal();
      loadedThickness_ = loadedThicknessError_ = loadedDensity_ = wxString();
    } else {
      working_ = *entry;
      const double m = material::GetThickUnitsMul(entry->density, cal->thicknessUnits);
      loadedThickness_ = FormatNumber(m * entry->thickness);
      loadedThicknessError_ = FormatNumber(m * entry->thicknessError);
      loadedDensity_ = FormatNumber(entry->density);
    }
    // ChangeValue, unlike SetValue, sends no text event, so loading does not look like typing. The
    // loaded texts are kept so that saving can tell which boxes were edited.
    thickness_->ChangeValue(loadedThickness_);
    thicknessError_->ChangeValue(loadedThicknessError_);
    density_->ChangeValue(loadedDensity_);
    for (wxWindow* w : std::initializer_list<wxWindow*>{thickness_, thicknessError_, density_})
      w->Enable(entry != nullptr);
    // The grid reads working_ and SetThicknessLabels reads the density box, so both must be filled
    // before these calls.
    grid_.LoadTable(cal ? cal->GetNAnalytes() : 0);
    SetTotalC();
    SetThicknessLabels();
    return true;
  }
  // With nothing selected there is nothing to save, which counts as success.
  if (!entry) return true;
  const wxString caption = Utf8(GetLayersHost()->GetSelectedStandard()->name);
  // A box left as it was loaded keeps the stored number exactly; the
  // thickness boxes are read again when the density changes their unit.
  double density = entry->density;
  if (density_->GetValue() != loadedDensity_) {
    const auto typed = ReadNumber(density_, caption);
    if (!typed) return false;
    density = *typed;
  }
  const double stored = material::GetThickUnitsMul(entry->density, cal->thicknessUnits);
  const double m = material::GetThickUnitsMul(density, cal->thicknessUnits);
  double thickness = entry->thickness;
  double thicknessError = entry->thicknessError;
  // Both factors come from the same function, so an unchanged density gives an exact match. If the
  // factor went from 1000 to 500, an untouched 250 would be read again and stored as 0.5 instead
  // of 0.25: the number shown counts, in its new unit.
  const bool sameUnit = m == stored;
  if (!sameUnit || thickness_->GetValue() != loadedThickness_) {
    const auto typed = ReadNumber(thickness_, caption);
    if (!typed) return false;
    thickness = *typed / m;
  }
  if (!sameUnit || thicknessError_->GetValue() != loadedThicknessError_) {
    const auto typed = ReadNumber(thicknessError_, caption);
    if (!typed) return false;
    thicknessError = *typed / m;
  }
  // The three values are taken over only after every box has been read, so a failed read leaves
  // both working_ and the stored entry as they were.
  working_.density = density;
  working_.thickness = thickness;
  working_.thicknessError = thicknessError;
  // Because untouched boxes keep their exact numbers, a save without edits compares equal here and
  // neither writes nor reports a change.
  if (working_ != *entry) {
    *entry = working_;
    GetLayersHost()->LayersChanged(nullptr, this);
  }
  return true;
}

wxIMPLEMENT_DYNAMIC_CLASS(LayerStdLayerCalPane, LayersFormPane);

// --- the spectrum view ---------------------------------------------------------------------------

std::vector<assay::ui::AnalyteLabel> BuildLayerAnalyteLabels(const layers::QntLayerCal& cal,
                                                             const std::string& templateName) {
  // Merges the labels of all layers for one acquisition template into a single list of rising
  // energy.
  std::vector<assay::ui::AnalyteLabel> labels;
  for (const layers::LayerCal& layer : cal.layers)
    for (const assay::ui::AnalyteLabel& label : assay::ui::BuildAnalyteLabels(layer.cal, templateName)) {
      // After every label of lower or equal energy.
      auto at = std::find_if(labels.begin(), labels.end(),
                             [&label](const assay::ui::AnalyteLabel& l) { return l.energyKeV > label.energyKeV; });
      // With labels at 2, 5 and 8 keV, a new one at 5 goes between 5 and 8, so equal energies stay
      // in layer order. If none is higher, the search ends at end() and the label is appended.
      labels.insert(at, label);
    }
  return labels;
}

namespace {

// The selected standard's spectrum entry; null when the selection is none.
assay::SpectrumStruct* SelectedStandardSpectrum(LayersFormHost* host) {
  // A standard counts only while the host has a calibration. A selection of -1 is turned away
  // before the cast to size_t could make it a huge index.
  layers::LayerStandardCal* standard = host && host->GetLayersCal() ? host->GetSelectedStandard() : nullptr;
  const int k = host ? host->GetSelectedStandardSpectrum() : -1;
  if (!standard || k < 0 || static_cast<size_t>(k) >= standard->spectra.size()) return nullptr;
  return &standard->spectra[static_cast<size_t>(k)];
}

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(LayerStandardEDSView, assay::ui::BaseCalEDSView);

assay::SpectrumStruct* LayerStandardEDSView::GetSpectrumEntry() { return SelectedStandardSpectrum(layersHost_); }

// Points at the spectrum inside the standard itself, not at a copy, so changes made through it
// change the standard.
velrixeds::Spectrum* LayerStandardEDSView::GetEDS() {
  assay::SpectrumStruct* entry = GetSpectrumEntry();
  return entry ? &entry->spectrum : nullptr;
}

// The entry's name serves as its template name. The characters belong to the entry, so the pointer
// is good only while the entry exists and its name is unchanged.
const char* LayerStandardEDSView::GetAcqTmpl() {
  assay::SpectrumStruct* entry = GetSpectrumEntry();
  return entry ? entry->name.c_str() : nullptr;
}

assay::TemplateLinesStruct* LayerStandardEDSView::GetLines() {
  layers::QntLayerCal* cal = layersHost_ ? layersHost_->GetLayersCal() : nullptr;
  const char* templ = GetAcqTmpl();
  if (!cal || !templ) return nullptr;
  // Line sets belong to the calibration and are found by template name; a negative number means
  // the template has none.
  const int k = cal->GetLineSetNum(templ);
  return k >= 0 ? &cal->lineSets[static_cast<size_t>(k)] : nullptr;
}

void LayerStandardEDSView::OnUpdate(wxView* sender, wxObject* hint) {
  const ViewHint* wrapped = ViewHint::From(hint);
  if (wrapped && wrapped->Hint() == assay::ui::kHintMarkedPeaks && host_) {
    // The marked peaks are passed on to the calibration before the base class handles the same
    // update, so the base runs with the template's peaks already brought up to date.
    if (assay::SpectrumStruct* entry = GetSpectrumEntry()) host_->UpdateTemplatePksWithSpectrum(entry->spectrum, entry->name);
  }
  BaseCalEDSView::OnUpdate(sender, hint);
}

bool LayerStandardEDSView::UpdateData(bool save) {
  const bool done = BaseCalEDSView::UpdateData(save);
  if (save) return done;
  // The base labels one calibration's analytes; this spectrum is measured
  // for every layer.
  layers::QntLayerCal* cal = layersHost_ ? layersHost_->GetLayersCal() : nullptr;
  const char* templ = GetAcqTmpl();
  // This must come after the base call, whose labels it replaces. Without a calibration or a
  // template the list is emptied, so no old labels remain on the graph.
  labels_ = cal && templ ? BuildLayerAnalyteLabels(*cal, templ) : std::vector<assay::ui::AnalyteLabel>();
  if (GetControl()) RedrawGraph(nullptr, false);
  return done;
}

assay::SpectrumStruct* LayerSpectrumHost::GetSelectedSpectrum() { return SelectedStandardSpectrum(host_); }

// Names the unnamed peaks of the spectrum, then carries its marked lines into the calibration's
// peaks for that template. Peaks that already have a symbol keep it.
void LayerSpectrumHost::UpdateTemplatePksWithSpectrum(velrixeds::Spectrum& spectrum, const std::string& templateName) {
  layers::QntLayerCal* cal = host_ ? host_->GetLayersCal() : nullptr;
  if (!cal) return;
  for (velrixeds::MarkedPk& pk : spectrum.markedPks.pks) {
    if (!pk.elementSymbol.empty()) continue;
    // A peak that matches no analyte gets a blank instead of an empty symbol. It then counts as
    // named, and later calls skip it.
    std::string symbol = " ";
    for (const layers::LayerCal& layer : cal->layers) {
      const int a = layer.cal.FindFirstAnalyteInRange(templateName, pk.energy);
      if (a >= 0) {
        symbol = layer.cal.GetBaseCalAnalyte(static_cast<unsigned>(a)).element;
        // The first layer with an analyte in range decides, even if a later layer has one too.
        break;
      }
    }
    pk.elementSymbol = symbol;
  }
  // The lines are collected only now, after the loop has filled in the symbols on the spectrum's
  // peaks.
  assay::TemplateLinesStruct lines;
  lines.SetMarkedLines(spectrum);
  cal->UpdateTemplatePks(templateName, lines.Lines());
  host_->LayersChanged(nullptr, sender_);
}

void LayerSpectrumHost::SpectrumChanged() {
  if (host_) host_->LayersChanged(nullptr, sender_);
}

wxIMPLEMENT_DYNAMIC_CLASS(LayerStandardEDSPane, assay::ui::CalSpectrumPane);

bool LayerStandardEDSPane::CreateForm(wxWindow* parent, wxWindowID id, material::ui::BaseMatlTreeView* tree) {
  if (!Create(parent, id)) return false;
  // A tree that can supply a layers host makes one for this pane, and the pane owns it. For a null
  // tree or one of another kind the cast gives null and no host is made.
  if (auto* source = dynamic_cast<LayersFormHostSource*>(tree)) ownHost_ = source->MakeLayersFormHost(this);
  return AttachLayers(tree ? tree->GetDocument() : nullptr, ownHost_.get());
}

bool LayerStandardEDSPane::AttachLayers(wxDocument* document, LayersFormHost* host) {
  // The host is borrowed and must outlive its use here, while the spectrum host wrapped round it
  // belongs to the pane. host_ is set before Attach because MakeView hands it to the view.
  host_ = host;
  spectrumHost_ = host ? std::make_unique<LayerSpectrumHost>(host, this) : nullptr;
  return Attach(document, spectrumHost_.get());
}

assay::ui::BaseCalEDSView* LayerStandardEDSPane::MakeView() const {
  auto* view = new LayerStandardEDSView();
  // The view finds its spectrum, template name and lines through this host; without it those
  // lookups return null.
  view->SetLayersHost(host_);
  return view;
}

}  // namespace layersui
