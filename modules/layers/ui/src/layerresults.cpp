/*
 * Turns an analysed layer sample into text and shows it in forms for the sample, for one of its
 * layers and for its spectra. DisplayData first merges the calibration's given values with the
 * computed ones in a copy, and the text functions then format a layer together with its entry in
 * that copy. Layers and entries are matched by index, so the forms check that the two shapes agree
 * before pairing them. A form loads with DoDataExchange(false) and stores or reports changes with
 * DoDataExchange(true). When the analysis has failed, computed values are left blank while
 * measured intensities stay visible.
 */
#include "layersui/layerresults.h"

#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>

#include "layers/layerfp.h"
#include "layersui/layersresources.h"
#include "layersui/qntlayersdoc.h"
#include "velrix/helpers.h"

namespace layersui {

namespace {

using layers::LayerCal;
using layers::QntLayersSample;
using material::BaseStandardCal;
using material::ui::FormatNumber;

wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }
std::string Text(int id) { return LayersString(id).utf8_string(); }

// True also for the combined mode, in which the concentrations are computed as well.
bool ComputesThickness(material::CalcTypes type) {
  return type == material::CalcThickness || type == material::CalcConcentrationsAndThickness;
}

// Three report columns, each a third of the list's width.
void AddColumns(wxListCtrl* list, std::initializer_list<int> titles) {
  // Room for the vertical scroll bar is set aside, so its appearance does not force a horizontal
  // one. With a client width of 480 and a bar of 15, each column gets (480 - 15) / 3 = 155; a
  // result below 80 is raised to 80. Call this once per list, since a second call would append the
  // columns again and bind a second size handler.
  const int width = (list->GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list)) / 3;
  for (int id : titles) list->AppendColumn(LayersString(id), wxLIST_FORMAT_LEFT, std::max(80, width));
  // The thirds follow the list's width.
  list->Bind(wxEVT_SIZE, [list](wxSizeEvent& event) {
    // Lets the list control do its own size handling too.
    event.Skip();
    const int n = list->GetColumnCount();
    if (n == 0) return;
    const int third = (event.GetSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list)) / n;
    for (int c = 0; c < n; ++c) list->SetColumnWidth(c, std::max(80, third));
  });
}

// Adds one label and value pair, so the sizer needs two columns. The parent window owns both
// controls; the returned pointer serves to set the value later, and labelOut is needed only when
// the label text changes as well.
wxStaticText* AddValue(wxWindow* parent, wxFlexGridSizer* sizer, const wxString& label, int id,
                       wxStaticText** labelOut = nullptr) {
  auto* l = new wxStaticText(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT);
  if (labelOut) *labelOut = l;
  sizer->Add(l, 0, wxALIGN_RIGHT | wxALIGN_TOP | wxRIGHT, 6);
  auto* value = new wxStaticText(parent, id, "");
  sizer->Add(value, 1, wxEXPAND);
  return value;
}

// Cuts after the conversion from UTF-8, so the limit counts wxString characters and cannot split a
// multi-byte sequence.
wxString Limited(const std::string& text, size_t n) { return Wx(text).Left(n); }

}  // namespace

// --- what is shown ------------------------------------------------------------------------

layers::LayerStandardCal DisplayData(const QntLayersSample& sample) {
  // Works on a copy, so merging in the calibration's values for display never alters the stored
  // results.
  layers::LayerStandardCal shown = sample.data;
  // Entries beyond the shorter of the two lists stay as they were in the sample's data.
  const size_t n = std::min(shown.layers.size(), sample.cal.layers.size());
  for (size_t i = 0; i < n; ++i) {
    const assay::MaterialCal& cal = sample.cal.layers[i].cal;
    const material::CalcTypes type = cal.GetCalcType();
    // What was not computed was given, and is taken from the calibration. Computing concentrations
    // only takes the thickness from there, computing thickness only takes the composition,
    // computing nothing takes both, and computing both takes neither.
    if (type == material::CalcConcentrations || type == material::CalcNothing) cal.AssignThickness(shown.layers[i]);
    if (type == material::CalcThickness || type == material::CalcNothing) cal.AssignComposition(shown.layers[i]);
  }
  return shown;
}

namespace {

// "%s %s": thickness and error in the layer calibration's unit, and the unit.
std::string ThicknessWithUnit(const LayerCal& layer, const BaseStandardCal& entry) {
  // The unit factor depends on the entry's density. Value and error must share it: with a factor
  // of 0.1, a thickness of 250 with error 5 becomes 25 with error 0.5.
  const double f = layer.cal.GetThickUnitsMul(entry.density);
  return velrix::GetErrorNumStr(entry.thickness * f, entry.thicknessError * f) + " " +
         layer.cal.GetThickUnitsStr(entry.density);
}

}  // namespace

std::string LayerThicknessText(const LayerCal& layer, const BaseStandardCal& entry) {
  // The layer's film setting decides here, not the number: a layer that is not a thin film gets
  // the fixed text whatever thickness its entry holds.
  return layer.cal.IsThinFilm() ? ThicknessWithUnit(layer, entry) : Text(7051);
}

// Joins name(value) items with commas and no spaces. A composition that was not computed gives a
// fixed text instead, and a layer without analytes gives an empty string.
std::string LayerCompositionText(const LayerCal& layer, const BaseStandardCal& entry) {
  if (layer.fixed || layer.cal.GetCalcType() == material::CalcThickness) return Text(7053);
  std::string text;
  for (unsigned j = 0; j < layer.cal.GetNAnalytes(); ++j) {
    if (j > 0) text += ",";
    text += layer.cal.GetBaseCalAnalyte(j).name + "(" + velrix::GetErrorNumStr(entry.GetC(j), entry.GetCError(j)) + ")";
  }
  return text;
}

// The difference counts only when the calibration names an analyte for it. Concentrations of 70
// and 28 with a difference of 2 give 100 with such an analyte and 98 without.
double LayerTotalConcentration(const LayerCal& layer, const BaseStandardCal& entry) {
  double sum = 0.0;
  for (unsigned j = 0; j < layer.cal.GetNAnalytes(); ++j) sum += entry.GetC(j);
  if (!layer.cal.differenceAnalyte.empty()) sum += entry.GetDifference();
  return sum;
}

// A fixed layer is answered first, whatever its calculation type says. The combined type puts its
// own text directly in front of the thickness text, and a type that computes nothing gives an
// empty string.
std::string LayerTypeText(const LayerCal& layer) {
  if (layer.fixed) return Text(7053);
  const std::string thickness = Text(layer.byAttenuation ? 7118 : 7119);
  switch (layer.cal.GetCalcType()) {
    case material::CalcConcentrations: return Text(7120);
    case material::CalcThickness: return thickness;
    case material::CalcConcentrationsAndThickness: return Text(7131) + thickness;
    default: return {};
  }
}

// Fixed layers are exempt: their values were given and not computed, so they remain valid after a
// failed analysis.
bool ShowsNoResult(const QntLayersSample& sample, const LayerCal& layer) {
  return !layer.fixed && layers::AnalysisFailed(sample);
}

// A row or column out of range gives an empty cell. The merged copy is built anew on each call, so
// filling a whole table this way copies the sample's data once per cell.
std::string LayerResultCell(const QntLayersSample& sample, unsigned row, unsigned column) {
  const layers::LayerStandardCal shown = DisplayData(sample);
  if (row >= sample.cal.layers.size() || row >= shown.layers.size()) return {};
  const LayerCal& layer = sample.cal.layers[row];
  const BaseStandardCal& entry = shown.layers[row];
  // After a failure only the thickness is blanked, and only for a thin film. The name, type and
  // intensity columns do not depend on the result.
  if (column == 3 && ShowsNoResult(sample, layer) && layer.cal.IsThinFilm()) return {};
  switch (column) {
    case 0: return layer.name;
    case 1: return LayerTypeText(layer);
    case 2: {
      // This column shows the measured intensity from which the thickness is derived, so it stays
      // empty where no thickness is computed.
      if (layer.fixed || !ComputesThickness(layer.cal.GetCalcType())) return {};
      if (layer.byAttenuation) {
        // The line of the layer below that this layer attenuates; the
        // bottom layer has none.
        const unsigned below = row + 1;
        // With three layers, row 0 reads its line from row 1, while row 2 would need row 3 and
        // gives an empty cell.
        if (below >= sample.cal.layers.size() || below >= shown.layers.size()) return {};
        // The attenuated line is named by the layer's own thicknessAnalyte and looked up in the
        // layer below. The direct case further down uses the field of the same name inside cal and
        // looks it up in the layer itself.
        const int k = sample.cal.layers[below].cal.GetAnalyteNum(layer.thicknessAnalyte);
        if (k < 0) return {};
        const BaseStandardCal& b = shown.layers[below];
        return velrix::GetErrorNumStr(b.GetI(static_cast<unsigned>(k)), b.GetIError(static_cast<unsigned>(k)));
      }
      const int k = layer.cal.GetAnalyteNum(layer.cal.thicknessAnalyte);
      if (k < 0) return {};
      return velrix::GetErrorNumStr(entry.GetI(static_cast<unsigned>(k)), entry.GetIError(static_cast<unsigned>(k)));
    }
    // A stored thickness of exactly 0.0 selects the fixed text, so the film setting is not
    // consulted here.
    case 3: return entry.thickness == 0.0 ? Text(7051) : ThicknessWithUnit(layer, entry);
    default: return {};
  }
}

// --- BaseQntLayerView -----------------------------------------------------------------------

BaseQntLayerView::BaseQntLayerView(wxWindow* parent, LayersFormHost* host, int dialogId)
    : NoMatlView(parent, host, dialogId), host_(dynamic_cast<QntLayersFormHost*>(host)) {}

// Null when the host is of another kind, nothing is selected, or the sample's data do not fit the
// calibration at that index. The pointer leads into the current sample and should not be kept
// across a change of it.
LayerCal* BaseQntLayerView::GetSelectedLayer() const {
  QntLayersSample* sample = GetCurrentSample();
  const int i = host_ ? host_->GetSelectedSampleLayer() : -1;
  if (sample == nullptr || i < 0 || !SampleDataFitsAt(*sample, static_cast<unsigned>(i))) return nullptr;
  return &sample->cal.layers[static_cast<size_t>(i)];
}

// Makes the same checks as GetSelectedLayer, so for an unchanged selection both give a pointer or
// both give null.
BaseStandardCal* BaseQntLayerView::GetSelectedLayerResult() const {
  QntLayersSample* sample = GetCurrentSample();
  const int i = host_ ? host_->GetSelectedSampleLayer() : -1;
  if (sample == nullptr || i < 0 || !SampleDataFitsAt(*sample, static_cast<unsigned>(i))) return nullptr;
  return &sample->data.layers[static_cast<size_t>(i)];
}

// --- NoQntLayerView -------------------------------------------------------------------------

NoQntLayerView::NoQntLayerView(wxWindow* parent, LayersFormHost* host)
    : BaseQntLayerView(parent, host, IDD_NOQNTLAYER) {
  FinishLayout();
}

bool NoQntLayerView::DoDataExchange(bool save) {
  if (!save) SetTitle(LayersString(7000));
  return true;
}

// --- QntLayerView ---------------------------------------------------------------------------

QntLayerView::QntLayerView(wxWindow* parent, LayersFormHost* host) : BaseQntLayerView(parent, host, IDD_QNTLAYER) {
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(new wxStaticText(this, wxID_ANY, "Name:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  name_ = new wxTextCtrl(this, IDC_QNTLAYER_NAME, "", wxDefaultPosition, FromDIP(wxSize(220, -1)));
  top->Add(name_, 0);
  BodySizer()->Add(top, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 8);
  BodySizer()->Add(new wxStaticText(this, wxID_ANY, "Thickness Results"), 0, wxBOTTOM, 4);
  list_ = new wxListCtrl(this, IDC_QNTLAYER_LIST, wxDefaultPosition, FromDIP(wxSize(480, 180)),
                         wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
  BodySizer()->Add(list_, 1, wxEXPAND | wxBOTTOM, 8);
  auto* bottom = new wxFlexGridSizer(2, wxSize(6, 4));
  bottom->AddGrowableCol(1);
  iterations_ = AddValue(this, bottom, "Iterations:", IDC_QNTLAYER_ITERATIONS);
  error_ = AddValue(this, bottom, "Error Message:", IDC_QNTLAYER_ERROR);
  warnings_ = AddValue(this, bottom, "Warnings:", IDC_QNTLAYER_WARNINGS);
  BodySizer()->Add(bottom, 0, wxEXPAND);
  FinishLayout();
}

bool QntLayerView::DoDataExchange(bool save) {
  QntLayersSample* sample = GetCurrentSample();
  // The columns are added on the first load; the zero count keeps later loads from adding them
  // again.
  if (!save && list_->GetColumnCount() == 0) {
    AddColumns(list_, {7055, 7117, 7052});
    SetTitle(LayersString(7016));
  }
  if (sample == nullptr) return true;
  if (save) {
    const std::string name = name_->GetValue().utf8_string();
    // A form loaded for another sample stores nothing into this one.
    if (sample->name != loadedName_ || name == sample->name) return true;
    const wxString caption = Wx(sample->name);
    // Samples are found by name: a name must be one sample's only.
    if (name.empty()) return FailText(LayersString(7001), caption, name_);
    // The sample's own name was already let through above, so a match here belongs to another
    // sample.
    if (const layers::QntLayersSamples* all = GetSamples(); all && all->FindSample(name) >= 0)
      return FailText(LayersString(7002), caption, name_);
    if (QntLayersFormHost* host = GetLayersHost()) {
      // The sample's name is not written here. The new name goes to the host, first as the label
      // of the selection and then with the change notice.
      host->SetSelectedLabel(name);
      host->SampleChanged(&name, this);
    }
    return true;
  }
  // Remembered so that a later save can tell whether the form still belongs to the selected
  // sample.
  loadedName_ = sample->name;
  iterations_->SetLabel(wxString::Format("%d", sample->iterations).Left(100));
  error_->SetLabel(Limited(sample->error, 255));
  // One line per warning, each broken to the width the form gives it: the
  // form makes room for every line rather than clipping all but the first.
  warnings_->SetLabel(Limited(sample->warnings, 1024));
  // The first layout gives the warnings label its width, which Wrap needs. Wrapping changes the
  // height, so the size hints, the parent and the form are laid out again afterwards.
  Layout();
  if (const int width = warnings_->GetSize().GetWidth(); width > 0) warnings_->Wrap(width);
  GetSizer()->SetSizeHints(this);
  if (wxWindow* parent = GetParent()) parent->Layout();
  Layout();
  // ChangeValue sends no text event, unlike SetValue, so loading does not look like typing.
  name_->ChangeValue(Wx(sample->name));
  list_->DeleteAllItems();
  // Data that lost the shape of the calibration are not shown against it.
  if (!SampleDataFits(*sample)) return true;
  const layers::LayerStandardCal shown = DisplayData(*sample);
  for (size_t i = 0; i < sample->cal.layers.size(); ++i) {
    const LayerCal& layer = sample->cal.layers[i];
    const long row = list_->InsertItem(list_->GetItemCount(), Wx(layer.name));
    // A failed computation leaves the values it started from: no results.
    const bool none = ShowsNoResult(*sample, layer);
    // After a failure a thin film's cell is blank, while any other layer keeps its fixed text,
    // which does not depend on the result.
    list_->SetItem(row, 1, none && layer.cal.IsThinFilm() ? wxString() : Wx(LayerThicknessText(layer, shown.layers[i])));
    // A layer whose thickness alone is computed keeps its text after a failure, because its
    // composition was given.
    list_->SetItem(row, 2, none && layer.cal.GetCalcType() != material::CalcThickness
                               ? wxString()
                               : Wx(LayerCompositionText(layer, shown.layers[i])));
  }
  return true;
}

// --- QntLayerResultView -----------------------------------------------------------------------

QntLayerResultView::QntLayerResultView(wxWindow* parent, LayersFormHost* host)
    : BaseQntLayerView(parent, host, IDD_QNTLAYER_RESULT) {
  auto* top = new wxFlexGridSizer(2, wxSize(6, 4));
  top->AddGrowableCol(1);
  // The unit here is only a starting value; loading a layer replaces it with the one from its
  // calibration.
  thickness_ = AddValue(this, top, LayersString(7123, "nm"), IDC_LAYERRESULT_THICKNESS, &thicknessLabel_);
  thicknessLabel_->SetId(IDC_LAYERRESULT_THICKNESS_LABEL);
  BodySizer()->Add(top, 0, wxEXPAND | wxBOTTOM, 8);
  list_ = new wxListCtrl(this, IDC_LAYERRESULT_LIST, wxDefaultPosition, FromDIP(wxSize(480, 170)),
                         wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
  BodySizer()->Add(list_, 1, wxEXPAND | wxBOTTOM, 8);
  auto* bottom = new wxFlexGridSizer(2, wxSize(6, 4));
  bottom->AddGrowableCol(1);
  total_ = AddValue(this, bottom, "Total Concentration (wt%):", IDC_LAYERRESULT_TOTAL);
  BodySizer()->Add(bottom, 0, wxEXPAND);
  FinishLayout();
}

bool QntLayerResultView::DoDataExchange(bool save) {
  QntLayersSample* sample = GetCurrentSample();
  LayerCal* layer = GetSelectedLayer();
  BaseStandardCal* entry = GetSelectedLayerResult();
  if (!save && list_->GetColumnCount() == 0) {
    AddColumns(list_, {7045, 7052, 7047});
    SetTitle(LayersString(7057));
  }
  if (!save) {
    // The intensities' unit is the sample's calibration's.
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    // Set before the check for a missing layer below, so the heading follows the sample even when
    // no layer can be shown.
    column.SetText(LayersIntensityString(7047, sample ? &sample->cal : nullptr));
    list_->SetColumn(2, column);
  }
  if (sample == nullptr || layer == nullptr || entry == nullptr) {
    if (!save) total_->SetLabel("0");
    return true;
  }
  if (save) {
    // The form writes no values itself. Saving compares the entry with the copy taken at loading
    // and reports the sample as changed if they differ.
    if (*entry != copy_) GetLayersHost()->SampleChanged(nullptr, this);
    return true;
  }
  copy_ = *entry;
  // Copied by value on purpose: DisplayData returns a temporary, and a reference to one of its
  // elements would dangle after this statement. The index is in range because GetSelectedLayer has
  // checked it.
  const BaseStandardCal shown = DisplayData(*sample).layers[static_cast<size_t>(GetLayersHost()->GetSelectedSampleLayer())];
  const assay::MaterialCal& cal = layer->cal;
  const bool none = ShowsNoResult(*sample, *layer);
  total_->SetLabel(none ? wxString() : FormatNumber(LayerTotalConcentration(*layer, shown)).Left(100));
  // There are three outcomes: blank for a thin film after a failure, the scaled thickness with its
  // error for a thin film with a result, and a fixed text for other layers.
  thickness_->SetLabel(none && cal.IsThinFilm() ? wxString()
                       : cal.IsThinFilm() ? Wx(velrix::GetErrorNumStr(shown.thickness * cal.GetThickUnitsMul(shown.density),
                                                                    shown.thicknessError * cal.GetThickUnitsMul(shown.density)))
                                        : LayersString(7051));
  thicknessLabel_->SetLabel(LayersString(7123, Wx(cal.GetThickUnitsStr(shown.density))));
  // The thickness is greyed out when it was given and not computed, though its value still shows.
  const bool thick = ComputesThickness(cal.GetCalcType());
  thickness_->Enable(thick);
  thicknessLabel_->Enable(thick);
  list_->DeleteAllItems();
  for (unsigned j = 0; j < cal.GetNAnalytes(); ++j) {
    const material::BaseAnalyteCal& a = cal.GetBaseCalAnalyte(j);
    // Values in the list are scaled by the analyte's concentration type, whereas the total above
    // sums them unscaled. With factors other than 1, the rows need not add up to that total.
    const double f = material::GetConcTypeFact(a.concType);
    const long row =
        list_->InsertItem(list_->GetItemCount(), Wx(a.name + " (" + material::GetConcTypeStr(a.concType) + ")"));
    list_->SetItem(row, 1, none ? wxString() : Wx(velrix::GetErrorNumStr(shown.GetC(j) * f, shown.GetCError(j) * f)));
    // Measured intensities are filled in even when the analysis failed, unlike the concentrations
    // beside them.
    list_->SetItem(row, 2, Wx(velrix::GetErrorNumStr(shown.GetI(j), shown.GetIError(j))));
  }
  // The analyte found by difference has no entry among the analytes, so it gets a last row of its
  // own, without an error or an intensity.
  if (!cal.differenceAnalyte.empty()) {
    const long row = list_->InsertItem(list_->GetItemCount(), Wx(cal.differenceAnalyte));
    list_->SetItem(row, 1, none ? wxString() : FormatNumber(shown.GetDifference()));
    list_->SetItem(row, 2, "");
  }
  Layout();
  return true;
}

// --- QntLayerEDSView ---------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(QntLayerEDSView, assay::ui::BaseCalEDSView);
wxIMPLEMENT_DYNAMIC_CLASS(QntLayerEDSPane, assay::ui::CalSpectrumPane);

std::vector<assay::ui::AnalyteLabel> BuildLayerLabels(const layers::QntLayerCal& cal, const std::string& templateName) {
  std::vector<assay::ui::AnalyteLabel> labels;
  for (const LayerCal& layer : cal.layers)
    for (const assay::ui::AnalyteLabel& label : assay::ui::BuildAnalyteLabels(layer.cal, templateName)) {
      // After every label of the same or lower energy: the earlier layers'
      // labels stay first.
      auto at = std::find_if(labels.begin(), labels.end(),
                             [&label](const assay::ui::AnalyteLabel& l) { return l.energyKeV > label.energyKeV; });
      labels.insert(at, label);
    }
  return labels;
}

// Finds the entry through the host, which must be a QntLayersSpectrumSource. A different host, no
// sample or an index out of range gives null, and the accessors below pass that on. The pointer
// leads into the sample's own spectra.
assay::SpectrumStruct* QntLayerEDSView::Selected() const {
  const auto* source = dynamic_cast<const QntLayersSpectrumSource*>(GetHost());
  QntLayersSample* sample = source ? source->GetSpectrumSample() : nullptr;
  const int k = source ? source->GetSelectedSampleSpectrum() : -1;
  if (sample == nullptr || k < 0 || static_cast<size_t>(k) >= sample->data.spectra.size()) return nullptr;
  return &sample->data.spectra[static_cast<size_t>(k)];
}

velrixeds::Spectrum* QntLayerEDSView::GetEDS() {
  assay::SpectrumStruct* entry = Selected();
  return entry ? &entry->spectrum : nullptr;
}

const char* QntLayerEDSView::GetAcqTmpl() {
  assay::SpectrumStruct* entry = Selected();
  // Points into the entry's own string, so it becomes invalid when the name changes or the
  // spectrum is removed.
  return entry ? entry->name.c_str() : nullptr;
}

assay::TemplateLinesStruct* QntLayerEDSView::GetLines() {
  const auto* source = dynamic_cast<const QntLayersSpectrumSource*>(GetHost());
  QntLayersSample* sample = source ? source->GetSpectrumSample() : nullptr;
  const char* templ = GetAcqTmpl();
  if (sample == nullptr || templ == nullptr) return nullptr;
  // Line sets are looked up by the template name of the spectrum, not by its position among the
  // spectra. A template without a set gives null.
  const int set = sample->cal.GetLineSetNum(templ);
  return set < 0 ? nullptr : &sample->cal.lineSets[static_cast<size_t>(set)];
}

bool QntLayerEDSView::UpdateData(bool save) {
  // Labels are built only after the base class has loaded successfully. A save or a failed load
  // ends here, and the result is true in either case.
  if (!BaseCalEDSView::UpdateData(save) || save) return true;
  const auto* source = dynamic_cast<const QntLayersSpectrumSource*>(GetHost());
  const char* templ = GetAcqTmpl();
  if (source == nullptr || templ == nullptr || source->GetSpectrumSample() == nullptr) return true;
  // Assigned after the base call so that labels from all the layers replace whatever labels_ held,
  // and then redrawn, since the graph may still show the old ones.
  labels_ = BuildLayerLabels(source->GetSpectrumSample()->cal, templ);
  RedrawGraph(nullptr, false);
  return true;
}

void QntLayerEDSView::OnUpdate(wxView* sender, wxObject* hint) {
  const ViewHint* wrapped = ViewHint::From(hint);
  // When the marked peaks change, the host's template is updated from the selected spectrum before
  // the base class handles the same hint. Other hints go straight to the base.
  if (wrapped && wrapped->Hint() == assay::ui::kHintMarkedPeaks && GetHost())
    if (assay::SpectrumStruct* entry = Selected()) GetHost()->UpdateTemplatePksWithSpectrum(entry->spectrum, entry->name);
  BaseCalEDSView::OnUpdate(sender, hint);
}

// --- panes -------------------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(NoQntLayerPane, LayersFormPane);
wxIMPLEMENT_DYNAMIC_CLASS(QntLayerPane, LayersFormPane);
wxIMPLEMENT_DYNAMIC_CLASS(QntLayerResultPane, LayersFormPane);

// Stores class information and no instances. wxWidgets can create the panes from it later, which
// relies on the dynamic class macros above and on a default constructor in each pane.
void RegisterLayerResultForms(LayersFormClasses& classes) {
  classes.noSample = CLASSINFO(NoQntLayerPane);
  classes.sample = CLASSINFO(QntLayerPane);
  classes.layerResult = CLASSINFO(QntLayerResultPane);
  classes.sampleSpectrum = CLASSINFO(QntLayerEDSPane);
}

}  // namespace layersui
