/*
 * Shows and edits parts of a multi-layer calibration: its name, one layer, one standard, and the
 * lines its standards are measured by. DoDataExchange(false) copies the host's current selection
 * into the controls; DoDataExchange(true) checks the input and then writes it back. The checks
 * come before the first write, so a refused save leaves the calibration as it was. A save that
 * finds no difference returns without telling the host; otherwise LayersChanged passes the edit
 * on. Until a save, the layer form keeps a newly chosen calibration, and the lines form its
 * working copy, to itself.
 */
#include "layersui/layerforms.h"

#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>

#include "assay/calstore.h"
#include "assayui/markedlines.h"
#include "layers/layerstore.h"
#include "layersui/layersresources.h"
#include "material/ui/formstrings.h"

namespace layersui {

using material::ui::FormatNumber;
using material::ui::FormString;
using material::ui::ParseNumberBox;
using material::ui::ShowFormError;

namespace {

// The limit applies to the characters typed into a name box, not to the bytes of the UTF-8 name
// read from it.
constexpr int kMaxNameLength = 255;

wxString Utf8(const std::string& text) { return wxString::FromUTF8(text); }

wxFlexGridSizer* FieldsSizer() {
  auto* fields = new wxFlexGridSizer(2, wxSize(6, 6));
  fields->AddGrowableCol(1);
  return fields;
}

// Each Replace changes just the first "%s" still in the text, so the low limit must be put in
// before the high one.
wxString RangeText(double low, double high) {
  wxString text = FormString(material::ui::kIdsNumberRange);
  text.Replace("%s", FormatNumber(low), false);
  text.Replace("%s", FormatNumber(high), false);
  return text;
}

// Half the list's client width less a vertical scroll bar.
int ListColumnWidth(wxListCtrl* list) {
  // For a client width of 320 and a scroll bar of 16 this gives (320 - 16) / 2 = 152. A list not
  // laid out yet can give a tiny or negative width, which the minimum of 60 catches.
  const int width = (list->GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list)) / 2;
  return std::max(60, width);
}

// A calculation type that gives a thickness.
bool ComputesThickness(const assay::MaterialCal& cal) {
  const material::CalcTypes type = cal.GetCalcType();
  return type == material::CalcThickness || type == material::CalcConcentrationsAndThickness;
}

}  // namespace

// --- BaseLayersCalView ----------------------------------------------------------------

BaseLayersCalView::BaseLayersCalView(wxWindow* parent, LayersFormHost* host, int dialogId)
    : NoMatlView(parent, host, dialogId), layersHost_(host) {
  GetTitleButton()->SetId(IDC_LAYERS_TITLE);
}

bool BaseLayersCalView::DoDataExchange(bool save) { return NoMatlView::DoDataExchange(save); }

// Callers return its result straight from DoDataExchange, so showing the message and failing the
// save are one step.
bool BaseLayersCalView::Refuse(int id, const wxString& caption, wxWindow* control) {
  return FailText(LayersString(id), caption, control);
}

wxTextCtrl* BaseLayersCalView::AddNameEdit(wxSizer* sizer, int id, const wxString& label) {
  wxTextCtrl* box = AddEdit(sizer, id, label);
  box->SetMaxLength(kMaxNameLength);
  return box;
}

// Gives the name to save, or nullopt once the user has been told why it is refused. Without a
// calibration the text comes back unchecked.
std::optional<std::string> BaseLayersCalView::ReadLayersName(wxTextCtrl* box) {
  const layers::QntLayerCal* cal = GetLayersCal();
  const std::string name = box->GetValue().utf8_string();
  // The calibration's own name is accepted before the host is asked, so it is not tested against
  // the names in use. A calibration that has no name yet does not take this way out and must be
  // given one.
  if (!cal || (name == cal->name && !cal->name.empty())) return name;
  const wxString caption = Utf8(cal->name);
  if (name.empty()) {
    Refuse(kIdsLayersNoName, caption, box);
    return std::nullopt;
  }
  if (!layersHost_->CanUseLayersName(name)) {
    Refuse(kIdsLayersNameUsed, caption, box);
    return std::nullopt;
  }
  return name;
}

// Does not assign the name itself: the pointer passed to LayersChanged is what marks the change as
// a rename, where the other edits here pass null. Callers do nothing more with the calibration
// afterwards, because the tree is loaded anew.
void BaseLayersCalView::RenameLayersCal(const std::string& name) {
  layersHost_->SetCurrentRootLabel(name);
  layersHost_->LayersChanged(&name, this);
  layersHost_->LoadCurrentLayersTree();
}

// --- LayersCalView ----------------------------------------------------------------------

LayersCalView::LayersCalView(wxWindow* parent, LayersFormHost* host)
    : BaseLayersCalView(parent, host, IDD_LAYERSCALVIEW) {
  wxFlexGridSizer* fields = FieldsSizer();
  name_ = AddNameEdit(fields, IDC_LAYERS_NAME, "Name:");
  BodySizer()->Add(fields, 0, wxEXPAND);
  FinishLayout();
}

bool LayersCalView::DoDataExchange(bool save) {
  BaseLayersCalView::DoDataExchange(save);
  layers::QntLayerCal* cal = GetLayersCal();
  if (!save) {
    SetTitle(LayersString(kIdsTitleCalibration));
    // ChangeValue, unlike SetValue, sends no text event, so loading the form does not look like
    // typing.
    name_->ChangeValue(cal ? Utf8(cal->name) : wxString());
    name_->Enable(cal != nullptr);
    return true;
  }
  if (!cal) return true;
  const auto name = ReadLayersName(name_);
  if (!name) return false;
  // Saving an untouched form must not reach the host, or it would count as a change.
  if (*name != cal->name) RenameLayersCal(*name);
  return true;
}

// --- LayerCalView -------------------------------------------------------------------------

LayerCalView::LayerCalView(wxWindow* parent, LayersFormHost* host)
    : BaseLayersCalView(parent, host, IDD_LAYERCALVIEW) {
  wxFlexGridSizer* fields = FieldsSizer();
  name_ = AddNameEdit(fields, IDC_LC_NAME, "Name:");
  fields->Add(new wxStaticText(this, wxID_ANY, "Calibration:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  calibration_ = new wxChoice(this, IDC_LC_CALIBRATION);
  fields->Add(calibration_, 1, wxEXPAND);
  BodySizer()->Add(fields, 0, wxEXPAND);

  fixed_ = new wxCheckBox(this, IDC_LC_FIXED, "Fixed");
  BodySizer()->Add(fixed_, 0, wxTOP, 8);
  byAttenuation_ = new wxCheckBox(this, IDC_LC_BY_ATTENUATION, "Determine Thickness by Attenuation");
  BodySizer()->Add(byAttenuation_, 0, wxTOP, 6);

  wxFlexGridSizer* more = FieldsSizer();
  attenuationLabel_ = new wxStaticText(this, IDC_LC_ATTEN_LABEL, "Attenuation Analyte:");
  more->Add(attenuationLabel_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  attenuation_ = new wxChoice(this, IDC_LC_ATTEN_ANALYTE);
  more->Add(attenuation_, 1, wxEXPAND);
  standardsLabel_ = new wxStaticText(this, IDC_LC_STANDARDS_LABEL, "Standards:");
  more->Add(standardsLabel_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  standards_ = new wxChoice(this, IDC_LC_STANDARDS);
  more->Add(standards_, 1, wxEXPAND);
  BodySizer()->Add(more, 0, wxEXPAND | wxTOP, 8);
  FinishLayout();

  // These events come from the user's clicks only. Setting the boxes from code sends none, so the
  // load has to call EnableControls itself.
  fixed_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableControls(); });
  byAttenuation_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableControls(); });
  calibration_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelchangeCalibration(); });
}

namespace {

// The selected layer's index in the host's calibration; -1 when none.
int SelectedLayerIndex(LayersFormHost* host) {
  // An index beyond the layers counts as no selection. A result of 0 or more therefore also means
  // that the calibration exists and that its layers can be indexed without another check.
  layers::QntLayerCal* cal = host ? host->GetLayersCal() : nullptr;
  const int index = host ? host->GetSelectedLayerNum() : -1;
  return cal && index >= 0 && static_cast<unsigned>(index) < cal->GetNLayers() ? index : -1;
}

}  // namespace

// Layers run from top to bottom, so the last one is the bottom. With three layers, index 2 gives 3
// >= 3 and is the bottom, while index 1 gives 2 >= 3 and is not. No selection also gives false, so
// callers test for that separately.
bool LayerCalView::IsBottomLayer() const {
  const layers::QntLayerCal* cal = GetLayersCal();
  const int index = SelectedLayerIndex(GetLayersHost());
  return cal && index >= 0 && static_cast<unsigned>(index) + 1 >= cal->GetNLayers();
}

// Looks at chosen_, not at the calibration stored in the layer, so the controls follow a new
// choice before it is saved. The bottom layer is ruled out because the attenuation analyte is
// taken from the layer below.
bool LayerCalView::CanUseAttenuation() const {
  return SelectedLayerIndex(GetLayersHost()) >= 0 && !IsBottomLayer() && ComputesThickness(chosen_);
}

// The states set here also steer the save, which keeps stored values for controls that are
// disabled. Call this after a change to chosen_ or to either check box. Ticking Fixed, for
// example, disables the attenuation controls and the standards but leaves the name and the
// calibration open.
void LayerCalView::EnableControls() {
  const bool haveLayer = SelectedLayerIndex(GetLayersHost()) >= 0;
  const bool free = haveLayer && !fixed_->GetValue();
  const bool possible = CanUseAttenuation();
  name_->Enable(haveLayer);
  calibration_->Enable(haveLayer);
  fixed_->Enable(haveLayer);
  byAttenuation_->Enable(free && possible);
  const bool analyte = free && possible && byAttenuation_->GetValue();
  attenuationLabel_->Enable(analyte);
  attenuation_->Enable(analyte);
  standardsLabel_->Enable(free);
  standards_->Enable(free);
}

// Expects the two fixed entries to be in the list already: positions 0 and 1 stand for standard
// types, and stored calibrations follow from position 2.
void LayerCalView::LoadStandards(const layers::QntLayerCal& cal, const layers::LayerCal& layer) {
  std::vector<std::string> names;
  layers::GetQntLayerCalList(names);
  for (const std::string& n : names) {
    if (layers::SameQntLayerCalName(n, cal.name)) continue;
    layers::QntLayerCal other;
    // Each stored calibration is read in full, since only its layers tell whether it has one for
    // this layer's calibration name. One that cannot be read is left out without a message.
    if (!layers::ReadQntLayerCal(n, other) || other.GetCalLayerNum(layer.cal.name) < 0) continue;
    standards_->Append(Utf8(n));
  }
  // Types 0 and 1 are their own list positions. The clamp keeps an unexpected value inside the two
  // fixed entries, so -1 selects 0.
  int item = std::clamp(layer.standardType, 0, 1);
  if (layer.standardType == layers::StoredMultiLayerCal) {
    // The stored calibration of that name (store names ignore case); when
    // it is no longer offered, the layer's own multi-layer standards.
    item = layers::MultiLayerStandards;
    for (unsigned i = 2; i < standards_->GetCount(); ++i)
      if (layers::SameQntLayerCalName(standards_->GetString(i).utf8_string(), layer.malName)) {
        item = static_cast<int>(i);
        break;
      }
  }
  standards_->SetSelection(item);
}

void LayerCalView::LoadAttenuationAnalytes(const layers::QntLayerCal& cal, int index, const layers::LayerCal& layer) {
  // The bottom layer has nothing below it, so its list stays empty. In a calibration of two
  // layers, index 0 lists the analytes of layers[1], and index 1 returns here because 2 >= 2.
  if (static_cast<unsigned>(index) + 1 >= cal.GetNLayers()) return;
  const assay::MaterialCal& below = cal.layers[static_cast<size_t>(index) + 1].cal;
  for (unsigned a = 0; a < below.GetNAnalytes(); ++a) attenuation_->Append(Utf8(below.GetAnalyte(a).name));
  // Only the analyte of that very name: no item is selected for a name the
  // layer below does not have, so that a save cannot change it unasked.
  const int item = layer.thicknessAnalyte.empty() ? wxNOT_FOUND
                                                  : attenuation_->FindString(Utf8(layer.thicknessAnalyte), true);
  attenuation_->SetSelection(item);
}

// Only remembers the choice; the layer gets the calibration when the form is saved. Entry 0 is the
// layer's own calibration, so picking it takes back an earlier choice.
void LayerCalView::OnSelchangeCalibration() {
  const int item = calibration_->GetSelection();
  if (item <= 0) {
    chosen_ = loaded_;
    chosenItem_ = 0;
  } else {
    const std::string name = calibration_->GetString(static_cast<unsigned>(item)).utf8_string();
    // Read into a local, so that a failed read leaves chosen_ as it was.
    assay::MaterialCal read;
    std::string error;
    if (!assay::ReadCal(name.c_str(), read, &error)) {
      wxString text = wxString::Format("The calibration \"%s\" cannot be read.", Utf8(name));
      if (!error.empty()) text += "\n\n" + Utf8(error);
      ShowFormError(text, name_->GetValue());
      // Goes back to the entry that chosen_ came from, so that the list and the calibration to be
      // saved agree. Selecting from code sends no choice event, so this handler is not entered
      // again.
      calibration_->SetSelection(chosenItem_);
      return;
    }
    chosen_ = read;
    chosenItem_ = item;
  }
  EnableControls();
}

// The save first works out every new value, then compares them with the layer, and only then
// writes. Keep that order: a refusal or an unchanged form must return before the calibration is
// touched.
bool LayerCalView::DoDataExchange(bool save) {
  BaseLayersCalView::DoDataExchange(save);
  layers::QntLayerCal* cal = GetLayersCal();
  const int index = SelectedLayerIndex(GetLayersHost());
  // The calibration needs no null test here, because an index of 0 or more is only given when
  // there is one.
  layers::LayerCal* layer = index >= 0 ? &cal->layers[static_cast<size_t>(index)] : nullptr;
  if (!save) {
    SetTitle(LayersString(kIdsTitleLayer));
    calibration_->Clear();
    standards_->Clear();
    attenuation_->Clear();
    // These two must come first and in this order, because the save reads the list position as the
    // standard type.
    standards_->Append(LayersString(kIdsCalibrationStandards));
    standards_->Append(LayersString(kIdsMultiLayerStandards));
    if (!layer) {
      name_->ChangeValue(wxString());
      loaded_ = chosen_ = assay::MaterialCal();
      fixed_->SetValue(false);
      byAttenuation_->SetValue(false);
      EnableControls();
      return true;
    }
    name_->ChangeValue(Utf8(layer->name));
    // Entry 0 keeps the layer's own copy. The entries after it are read from the calibration
    // store, so picking the same name there takes the stored copy, which may differ.
    calibration_->Append(LayersString(kIdsUnchangedCal, Utf8(layer->cal.name)));
    std::vector<std::string> names;
    assay::GetCalList(names);
    for (const std::string& n : names) calibration_->Append(Utf8(n));
    calibration_->SetSelection(0);
    chosenItem_ = 0;
    // Must be set before CanUseAttenuation is asked for the check box below, as that judges
    // chosen_; otherwise the answer would be about the layer shown before.
    loaded_ = chosen_ = layer->cal;
    fixed_->SetValue(layer->fixed);
    byAttenuation_->SetValue(layer->byAttenuation && CanUseAttenuation());
    LoadStandards(*cal, *layer);
    LoadAttenuationAnalytes(*cal, index, *layer);
    EnableControls();
    return true;
  }
  if (!layer) return true;
  const wxString caption = Utf8(layer->name);
  const std::string name = name_->GetValue().utf8_string();
  // An unchanged name is not checked, unless it is empty: a layer without a name cannot be saved
  // until it gets one.
  if (name != layer->name || layer->name.empty()) {
    if (name.empty()) return Refuse(kIdsLayerNoName, caption, name_);
    const int other = cal->GetLayerNum(name);
    // Finding the name at the layer's own index is no clash; another layer holding it is.
    if (other >= 0 && other != index) return Refuse(kIdsLayerNameUsed, caption, name_);
  }
  // A disabled control says nothing: what it stands for keeps the stored
  // value, except that a layer that cannot use attenuation (the bottom
  // layer, or a calibration computing no thickness) loses the flag, and
  // the bottom layer the analyte of a layer below.
  const bool fixed = fixed_->GetValue();
  const bool possible = CanUseAttenuation();
  // Suppose the layer has the flag and the user ticks Fixed: the box is disabled, possible is
  // still true, and the flag stays. If the chosen calibration computes no thickness, possible is
  // false and the flag goes.
  const bool byAttenuation = byAttenuation_->IsThisEnabled() ? byAttenuation_->GetValue()
                                                             : possible && layer->byAttenuation;
  std::string thicknessAnalyte = layer->thicknessAnalyte;
  if (IsBottomLayer())
    thicknessAnalyte.clear();
  else if (attenuation_->IsThisEnabled() && attenuation_->GetSelection() != wxNOT_FOUND)
    thicknessAnalyte = attenuation_->GetStringSelection().utf8_string();
  int standardType = layer->standardType;
  std::string malName = layer->malName;
  if (standards_->IsThisEnabled() && standards_->GetSelection() != wxNOT_FOUND) {
    const int item = standards_->GetSelection();
    // Positions 0 and 1 are the type itself. Later positions, such as 5, are capped to
    // StoredMultiLayerCal, and the text of the entry then tells which stored calibration is meant.
    standardType = std::min(item, static_cast<int>(layers::StoredMultiLayerCal));
    malName = item >= 2 ? standards_->GetStringSelection().utf8_string() : std::string();
  }
  // Compares the calibrations' contents, not the list position, so choosing a stored copy
  // identical to the layer's own is no change.
  const bool calChanged = chosen_ != loaded_;
  if (name == layer->name && fixed == layer->fixed && byAttenuation == layer->byAttenuation &&
      thicknessAnalyte == layer->thicknessAnalyte && !calChanged && standardType == layer->standardType &&
      malName == layer->malName)
    return true;
  LayersFormHost* host = GetLayersHost();
  if (calChanged) {
    cal->SetLayerCal(static_cast<unsigned>(index), chosen_);
    host->SetCurrentMaterialRootLabel(chosen_.name);
    // The chosen calibration is now the layer's own, so a second save of the same form does not
    // set it again.
    loaded_ = chosen_;
  }
  // Taken again by index, so that the writes below do not rest on a pointer from before
  // SetLayerCal. Writing these fields after that call also makes the form's values the ones that
  // remain.
  layer = &cal->layers[static_cast<size_t>(index)];
  layer->fixed = fixed;
  layer->byAttenuation = byAttenuation;
  layer->thicknessAnalyte = thicknessAnalyte;
  if (name != layer->name) host->SetCurrentLayerLabel(name);
  layer->name = name;
  layer->standardType = standardType;
  layer->malName = malName;
  // One notice covers all the changes above. The name is null because the layer may have been
  // renamed, but not the multi-layer calibration.
  host->LayersChanged(nullptr, this);
  return true;
}

// --- LayerStdCalView ------------------------------------------------------------------------

LayerStdCalView::LayerStdCalView(wxWindow* parent, LayersFormHost* host)
    : BaseLayersCalView(parent, host, IDD_LAYERSTDCALVIEW) {
  wxFlexGridSizer* fields = FieldsSizer();
  name_ = AddNameEdit(fields, IDC_STD_NAME, "Name:");
  BodySizer()->Add(fields, 0, wxEXPAND);
  FinishLayout();
}

// The standard is renamed in place, so the host only has to correct the label of the selected item
// and note the change; the tree is not loaded again.
bool LayerStdCalView::DoDataExchange(bool save) {
  BaseLayersCalView::DoDataExchange(save);
  LayersFormHost* host = GetLayersHost();
  layers::LayerStandardCal* standard = host && GetLayersCal() ? host->GetSelectedStandard() : nullptr;
  if (!save) {
    SetTitle(LayersString(kIdsTitleStandard));
    name_->ChangeValue(standard ? Utf8(standard->name) : wxString());
    name_->Enable(standard != nullptr);
    return true;
  }
  if (!standard) return true;
  const std::string name = name_->GetValue().utf8_string();
  // The standard's present name is accepted without asking the host, but an empty one is refused
  // even if it was empty before.
  if (name == standard->name && !name.empty()) return true;
  const wxString caption = Utf8(standard->name);
  if (name.empty()) return Refuse(kIdsStandardNoName, caption, name_);
  if (!host->CanUseStandardName(name)) return Refuse(kIdsStandardNameUsed, caption, name_);
  standard->name = name;
  host->SetSelectedLabel(name);
  host->LayersChanged(nullptr, this);
  return true;
}

// --- LayerStdsCalView --------------------------------------------------------------------------

LayerStdsCalView::LayerStdsCalView(wxWindow* parent, LayersFormHost* host)
    : BaseLayersCalView(parent, host, IDD_LAYERSTDSCALVIEW) {
  wxFlexGridSizer* fields = FieldsSizer();
  name_ = AddNameEdit(fields, IDC_LAYERS_NAME, "Name:");
  BodySizer()->Add(fields, 0, wxEXPAND);

  BodySizer()->Add(new wxStaticText(this, IDC_LS_LINES_LABEL, "Multi-Layer Standard Lines:"), 0, wxTOP, 8);
  auto* listRow = new wxBoxSizer(wxHORIZONTAL);
  list_ = new wxListCtrl(this, IDC_LS_LIST, wxDefaultPosition, FromDIP(wxSize(320, 200)),
                         wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
  listRow->Add(list_, 1, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  add_ = new wxButton(this, IDC_LS_ADD, "Add");
  edit_ = new wxButton(this, IDC_LS_EDIT, "Edit");
  remove_ = new wxButton(this, IDC_LS_REMOVE, "Remove");
  for (wxButton* b : {add_, edit_, remove_}) buttons->Add(b, 0, wxEXPAND | wxBOTTOM, 4);
  listRow->Add(buttons, 0, wxLEFT, 6);
  BodySizer()->Add(listRow, 1, wxEXPAND | wxTOP, 4);

  wxFlexGridSizer* fit = FieldsSizer();
  fitWidth_ = AddEdit(fit, IDC_LS_FITWIDTH, "Fit Width (keV):");
  chiSq_ = AddEdit(fit, IDC_LS_CHISQ, "Maximum Chi Squared:");
  BodySizer()->Add(fit, 0, wxEXPAND | wxTOP, 8);
  FinishLayout();

  add_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
  edit_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); });
  remove_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); });
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { EnableButtons(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { EnableButtons(); });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnEdit(); });
  // The two columns share the list's width, also when the pane is laid
  // out after the first load.
  list_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    // Lets the list's own size handling run as well.
    event.Skip();
    // The columns are made by the first load, and size events can come before that.
    if (list_->GetColumnCount() != 2) return;
    const int width = ListColumnWidth(list_);
    list_->SetColumnWidth(0, width);
    list_->SetColumnWidth(1, width);
  });
}

// Rebuilds the rows from working_. Row data holds set and line indices, which go stale when lines
// are added or removed, so each such change has to be followed by a call of this.
void LayerStdsCalView::LoadList() {
  list_->DeleteAllItems();
  for (unsigned s = 0; s < working_.lineSets.size(); ++s) {
    const layers::LayerStandardLines& set = working_.lineSets[s];
    // Each set's lines go to the top in their order, pushing the rows of
    // the sets before down: the last set is listed first.
    for (unsigned j = 0; j < set.GetNLines(); ++j) {
      // With set A holding a1 and a2 and set B holding b1, A gives the rows a1, a2; b1 then goes
      // in at row 0, which makes b1, a1, a2.
      const long item = list_->InsertItem(static_cast<long>(j), FormatNumber(set.GetLine(j).energy));
      list_->SetItem(item, 1, Utf8(set.name));
      // A row's position says nothing about its set, so both indices are packed into the item
      // data, from which GetSetNum and GetLineNum take them back.
      list_->SetItemData(item, GetItemData(s, j));
    }
  }
}

// The list allows a single selection, so the first selected row is the only one; -1 means none.
long LayerStdsCalView::GetLineSel() const { return list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

// Searches by item data, since the row of a line depends on how many lines the other sets have. A
// line that is not listed leaves the selection alone.
void LayerStdsCalView::SelectItem(unsigned set, unsigned line) {
  const long item = list_->FindItem(-1, static_cast<wxUIntPtr>(GetItemData(set, line)));
  if (item < 0) return;
  list_->SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  list_->EnsureVisible(item);
}

void LayerStdsCalView::EnableButtons() {
  const bool haveCal = GetLayersCal() != nullptr;
  const bool selected = haveCal && GetLineSel() >= 0;
  edit_->Enable(selected);
  remove_->Enable(selected);
  // Without layers there is nothing to take templates and analyte elements from, so no line can be
  // added.
  add_->Enable(haveCal && working_.GetNLayers() > 0);
}

namespace {

// The line behind a list item's data in cal; null when it names none.
const assay::TemplateLineStruct* LineOf(const layers::QntLayerCal& cal, unsigned data) {
  const unsigned s = LayerStdsCalView::GetSetNum(data), j = LayerStdsCalView::GetLineNum(data);
  // Both indices are checked, the set first, because the second test already reads that set. The
  // pointer leads into cal and is good only until its lines change.
  if (s >= cal.lineSets.size() || j >= cal.lineSets[s].GetNLines()) return nullptr;
  return &cal.lineSets[s].GetLine(j);
}

// Why a marked line cannot be kept; empty when it can.
wxString LineRefusal(const assay::ui::CalMarkedPkStruct& record) {
  if (record.templateName.empty()) return "A marked line needs the acquisition template whose spectra it is measured in.";
  // Written as a negated comparison so that a NaN energy is refused too.
  if (!(record.line.energy > 0.0)) return "A marked line needs a peak energy above 0 keV.";
  return {};
}

}  // namespace

// Shared by adding and editing. Both callers pass a record of their own, not a reference into
// working_, so growing the sets here cannot move the line while it is being read.
void LayerStdsCalView::InsertLine(const std::string& templateName, const assay::TemplateLineStruct& line) {
  int k = working_.GetLineSetNum(templateName);
  if (k < 0) {
    // A template a layer holds whose set the calibration has not made yet.
    layers::LayerStandardLines set;
    set.name = templateName;
    working_.lineSets.push_back(std::move(set));
    k = static_cast<int>(working_.lineSets.size()) - 1;
  }
  // The position AddLine returns is needed to find the line again after the list has been rebuilt.
  const unsigned j = working_.lineSets[static_cast<size_t>(k)].AddLine(line);
  LoadList();
  SelectItem(static_cast<unsigned>(k), j);
  EnableButtons();
}

// Changes only working_; the calibration gets the line when the form is saved. A cancelled or
// refused entry leaves the list as it is.
void LayerStdsCalView::OnAdd() {
  if (!GetLayersCal() || working_.GetNLayers() == 0) return;
  std::vector<std::string> templates, elements;
  working_.GetTemplateNames(templates);
  working_.GetAnalyteElements(elements);
  assay::ui::CalMarkedPkStruct record;
  if (!assay::ui::EditPk(templates, elements, record, this)) return;
  const wxString refusal = LineRefusal(record);
  if (!refusal.empty()) {
    FailText(refusal, Utf8(working_.name), list_);
    return;
  }
  InsertLine(record.templateName, record.line);
}

void LayerStdsCalView::OnEdit() {
  const long item = GetLineSel();
  if (item < 0 || !GetLayersCal()) return;
  const unsigned data = static_cast<unsigned>(list_->GetItemData(item));
  const assay::TemplateLineStruct* line = LineOf(working_, data);
  if (!line) return;
  const unsigned s = GetSetNum(data), j = GetLineNum(data);
  assay::ui::CalMarkedPkStruct record{*line, working_.lineSets[s].name};
  // Kept for comparison, so that confirming the dialog without a change does not move or rewrite
  // the line.
  const assay::ui::CalMarkedPkStruct loaded = record;
  std::vector<std::string> templates, elements;
  working_.GetTemplateNames(templates);
  working_.GetAnalyteElements(elements);
  if (!assay::ui::EditPk(templates, elements, record, this)) return;
  if (record.line == loaded.line && record.templateName == loaded.templateName) return;
  // Every change is kept (element and line names too); a line that could
  // not be kept is refused and stays as it was.
  const wxString refusal = LineRefusal(record);
  if (!refusal.empty()) {
    FailText(refusal, Utf8(working_.name), list_);
    return;
  }
  // An edit is a removal followed by an insertion, because a new template puts the line into
  // another set. It comes after the refusal test, or a refused edit would lose the old line. From
  // here on the pointer line is no longer valid; record holds the copy.
  working_.lineSets[s].RemoveLine(j);
  InsertLine(record.templateName, record.line);
}

void LayerStdsCalView::OnRemove() {
  const long item = GetLineSel();
  if (item < 0 || !GetLayersCal()) return;
  const unsigned data = static_cast<unsigned>(list_->GetItemData(item));
  if (!LineOf(working_, data)) return;
  const unsigned s = GetSetNum(data), j = GetLineNum(data);
  layers::LayerStandardLines& set = working_.lineSets[s];
  // A set that loses its last line stays in working_ as an empty set. The save needs it there: the
  // difference from the calibration's set is what carries the removal over.
  set.RemoveLine(j);
  LoadList();
  // Selects the line that moved into the gap, or the new last one: of three lines, removing index
  // 2 selects min(2, 1) = 1, and removing index 0 selects 0. The test for remaining lines keeps
  // the unsigned subtraction from wrapping.
  if (set.GetNLines() > 0) SelectItem(s, std::min(j, set.GetNLines() - 1));
  EnableButtons();
}

std::optional<double> LayerStdsCalView::ReadSetting(wxTextCtrl* box, const wxString& loadedText, double stored,
                                                    double low, double high, const wxString& caption) {
  // A box the user did not touch gives back the stored number itself, not the displayed text
  // parsed again, so digits lost in formatting are not lost in the calibration. The range is not
  // applied to it either.
  if (box->GetValue() == loadedText) return stored;
  const auto value = ReadNumber(box, caption);
  if (!value) return std::nullopt;
  // Both limits are themselves allowed.
  if (*value < low || *value > high) {
    FailText(RangeText(low, high), caption, box);
    return std::nullopt;
  }
  return value;
}

bool LayerStdsCalView::DoDataExchange(bool save) {
  BaseLayersCalView::DoDataExchange(save);
  layers::QntLayerCal* cal = GetLayersCal();
  if (!save) {
    // The form can be loaded many times, but the columns are added once.
    if (list_->GetColumnCount() == 0) {
      list_->AppendColumn(LayersString(kIdsColumnEnergy), wxLIST_FORMAT_LEFT, ListColumnWidth(list_));
      list_->AppendColumn(LayersString(kIdsColumnTemplate), wxLIST_FORMAT_LEFT, ListColumnWidth(list_));
    }
    SetTitle(LayersString(kIdsTitleStandardLines));
    // The list's buttons edit this copy, so a new load drops edits that were not saved.
    working_ = cal ? *cal : layers::QntLayerCal();
    loadedFitWidth_ = cal ? FormatNumber(cal->fitSettings.peakFitWidth) : wxString();
    loadedChiSq_ = cal ? FormatNumber(cal->fitSettings.maxChiSquared) : wxString();
    fitWidth_->ChangeValue(loadedFitWidth_);
    chiSq_->ChangeValue(loadedChiSq_);
    name_->ChangeValue(cal ? Utf8(cal->name) : wxString());
    for (wxWindow* w : std::initializer_list<wxWindow*>{name_, fitWidth_, chiSq_}) w->Enable(cal != nullptr);
    LoadList();
    EnableButtons();
    return true;
  }
  if (!cal) return true;
  // The name and both settings are read before anything is written, so a bad number in the last
  // box does not leave a half-saved form.
  const auto name = ReadLayersName(name_);
  if (!name) return false;
  const wxString caption = Utf8(cal->name);
  const auto fitWidth = ReadSetting(fitWidth_, loadedFitWidth_, cal->fitSettings.peakFitWidth, 1e-6, 100.0, caption);
  if (!fitWidth) return false;
  const auto chiSq = ReadSetting(chiSq_, loadedChiSq_, cal->fitSettings.maxChiSquared, 1e-9, 1.0, caption);
  if (!chiSq) return false;
  // Only the two settings on the form: the peak profile and the rest stay
  // as the calibration holds them.
  working_.fitSettings.peakFitWidth = *fitWidth;
  working_.fitSettings.maxChiSquared = *chiSq;
  // The lines go to the calibration set by set, by template name, so that a
  // set made here reaches it too.
  bool changed = false;
  for (const layers::LayerStandardLines& set : working_.lineSets) {
    const int k = cal->GetLineSetNum(set.name);
    // Sets equal to the calibration's are skipped, so an untouched list does not count as a
    // change. A set the calibration lacks gives k < 0 and is passed on.
    if (k >= 0 && cal->lineSets[static_cast<size_t>(k)] == set) continue;
    cal->UpdateTemplatePks(set.name, set.Lines());
    changed = true;
  }
  if (cal->fitSettings != working_.fitSettings) {
    cal->fitSettings = working_.fitSettings;
    changed = true;
  }
  // A rename already notifies the host, and that notice covers changed lines and settings too, so
  // the plain notice is sent only when the name stayed the same.
  if (*name != cal->name)
    RenameLayersCal(*name);
  else if (changed)
    GetLayersHost()->LayersChanged(nullptr, this);
  return true;
}

// --- registration ----------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(LayersCalPane, LayersFormPane);
wxIMPLEMENT_DYNAMIC_CLASS(LayerCalPane, LayersFormPane);
wxIMPLEMENT_DYNAMIC_CLASS(LayerStdCalPane, LayersFormPane);
wxIMPLEMENT_DYNAMIC_CLASS(LayerStdsCalPane, LayersFormPane);

// Hands over class information instead of objects, so that a pane can be created at run time when
// its form is needed. This relies on each class being registered as a wxWidgets dynamic class with
// a default constructor.
void RegisterLayerCalForms(LayersFormClasses& classes) {
  classes.calibrationName = CLASSINFO(LayersCalPane);
  classes.layer = CLASSINFO(LayerCalPane);
  classes.standard = CLASSINFO(LayerStdCalPane);
  classes.standardLines = CLASSINFO(LayerStdsCalPane);
  classes.standardLayer = CLASSINFO(LayerStdLayerCalPane);
  classes.standardSpectrum = CLASSINFO(LayerStandardEDSPane);
}

}  // namespace layersui
