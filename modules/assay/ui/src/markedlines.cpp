/*
 * Edits the marked lines of acquisition templates and the settings for taking peak intensities.
 * CalMarkedPksView keeps working_, its own copy of the calibration: loading fills it, the buttons
 * change only it and redraw the list from it, and saving passes the differences to the
 * calibration. EditPkDlg collects one line and OverlapDlg one overlap value, and the functions
 * that run them hand a result back only on OK. List rows carry packed template and line numbers,
 * which lead from a selection back to the copy.
 */
#include "assayui/markedlines.h"

#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cmath>

#include "assayui/calspectrumview.h"
#include "material/ui/formstrings.h"

namespace assay::ui {

using material::ui::FormatNumber;
using material::ui::ParseNumberBox;
using material::ui::ShowFormError;

namespace {

// The refusal of a dialog's number box: message, focus, false.
bool RefuseBox(wxDialog& dialog, wxTextCtrl* box, const wxString& text) {
  ShowFormError(text, dialog.GetTitle());
  box->SetFocus();
  box->SelectAll();
  return false;
}

wxString RangeText(double low, double high) {
  wxString text = material::ui::FormString(material::ui::kIdsNumberRange);
  // With false, Replace changes only the first %s it finds, so the low bound must go in first: for
  // 0 and 1e6 the first call uses up the first %s and leaves the second for the high bound.
  text.Replace("%s", FormatNumber(low), false);
  text.Replace("%s", FormatNumber(high), false);
  return text;
}

wxSizer* Row(wxWindow* parent, const wxString& label, wxWindow* control) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  row->Add(control, 1, wxEXPAND);
  return row;
}

}  // namespace

// --- EditPkDlg -----------------------------------------------------------------------

EditPkDlg::EditPkDlg(wxWindow* parent, const std::vector<std::string>& templates,
                     const std::vector<std::string>& elements, CalMarkedPkStruct& record)
    : wxDialog(parent, wxID_ANY, "Edit Marked Line"), record_(record), templates_(templates), elements_(elements) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, wxSize(6, 6));
  grid->AddGrowableCol(1);
  template_ = new wxChoice(this, IDC_EP_TEMPLATE);
  element_ = new wxChoice(this, IDC_EP_ELEMENT);
  line_ = new RichLineCombo(this, IDC_EP_LINE);
  peak_ = new wxTextCtrl(this, IDC_EP_PEAK);
  const std::pair<const char*, wxWindow*> rows[] = {
      {"Template:", template_}, {"Element:", element_}, {"Line:", line_}, {"Peak (keV):", peak_}};
  for (const auto& [label, control] : rows) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 1, wxEXPAND);
  }
  top->Add(grid, 1, wxEXPAND | wxALL, 10);
  setEnergy_ = new wxButton(this, IDC_EP_SETENERGY, "Set Energy");
  top->Add(setEnergy_, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT, 10);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(top);
  SetMinSize(FromDIP(wxSize(320, -1)));
  // Choosing an element or a line leaves the peak box alone; of these handlers only Set Energy
  // overwrites what the user typed.
  element_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { LoadLines(); });
  line_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { EnableSetEnergy(); });
  setEnergy_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSetEnergy(); });
}

// Index 0 is the "None" entry and -1 means no selection; both give null, as does a database
// snapshot that has not been taken yet.
const atomdata::Element* EditPkDlg::SelectedElement() const {
  if (!dbase_ || element_->GetSelection() <= 0) return nullptr;
  return dbase_->GetElement(std::string_view(element_->GetStringSelection().utf8_string()));
}

// Fills the controls from the record. LoadLines comes last because it reads both the element
// choice and the peak box.
bool EditPkDlg::TransferDataToWindow() {
  dbase_ = atomdata::GetDBaseSnapshot();
  template_->Clear();
  for (const std::string& t : templates_) template_->Append(wxString::FromUTF8(t));
  // The match is case sensitive, as for the element below, where Co and CO must stay apart. A name
  // that is not listed, such as the empty one of a new record, selects the first template.
  const int t = template_->FindString(wxString::FromUTF8(record_.templateName), true);
  if (!template_->IsEmpty()) template_->SetSelection(t == wxNOT_FOUND ? 0 : t);
  element_->Clear();
  element_->Append(AssayFormString(kIdsElementNone));
  for (const std::string& e : elements_) element_->Append(wxString::FromUTF8(e));
  const std::string symbol = record_.line.GetElement();
  const int e = symbol.empty() ? wxNOT_FOUND : element_->FindString(wxString::FromUTF8(symbol), true);
  // No offset is needed: "None" was appended first, so the index found already counts it.
  element_->SetSelection(e == wxNOT_FOUND ? 0 : e);
  peak_->ChangeValue(FormatNumber(record_.line.energy));
  LoadLines();
  return true;
}

// Lets the combo load the element's lines, then rebuilds it with "None" in front. A peak box that
// does not hold a number counts as energy 0 here; it is refused only on OK.
void EditPkDlg::LoadLines() {
  const double energy = ParseNumberBox(peak_->GetValue()).value_or(0.0);
  line_->LoadElementLines(SelectedElement(), energy);
  // "None" heads the list; its data names no line.
  const int selected = line_->GetSelection();
  // Texts and data are copied out together before Clear, so each line keeps its data value
  // although its index moves.
  std::vector<std::pair<wxString, int>> items;
  for (unsigned i = 0; i < line_->GetCount(); ++i) items.emplace_back(line_->GetString(i), line_->GetData(static_cast<int>(i)));
  line_->Clear();
  line_->Add(AssayFormString(kIdsLineNone).utf8_string(), -1);
  for (const auto& [text, data] : items) line_->Add(text.utf8_string(), data);
  // Every line has moved down by one: a line selected at 2 is now at 3, and no selection becomes
  // 0, the "None" entry.
  line_->SetSelection(selected == wxNOT_FOUND ? 0 : selected + 1);
  EnableSetEnergy();
}

// Lines start at index 1, so neither "None" nor an empty selection enables the button. LoadLines
// calls this too, since a new element changes the selection without the user touching the line
// list.
void EditPkDlg::EnableSetEnergy() { setEnergy_->Enable(line_->GetSelection() > 0); }

// Only the text box changes; the record gets the energy on OK, read back from that text.
void EditPkDlg::OnSetEnergy() {
  const atomdata::Element* element = SelectedElement();
  const int selected = line_->GetSelection();
  if (element && selected > 0) peak_->ChangeValue(FormatNumber(LineEnergyOf(*element, line_->GetData(selected))));
}

// The number is checked before the record is touched, so a refused entry changes nothing, and the
// false result makes wxDialog stay open.
bool EditPkDlg::TransferDataFromWindow() {
  const auto energy = ParseNumberBox(peak_->GetValue());
  if (!energy) return RefuseBox(*this, peak_, material::ui::FormString(material::ui::kIdsBadNumber));
  record_.templateName = template_->GetStringSelection().utf8_string();
  // "None" is stored as a blank element and an empty line name; taking the selected text would
  // store the label of the "None" entry as if it were a name.
  record_.line.SetElement(element_->GetSelection() > 0 ? element_->GetStringSelection().utf8_string() : " ");
  record_.line.energy = *energy;
  record_.line.SetLine(line_->GetSelection() > 0 ? line_->SelectedText().utf8_string() : "");
  return true;
}

bool EditPk(const std::vector<std::string>& templates, const std::vector<std::string>& elements,
            CalMarkedPkStruct& record, wxWindow* parent) {
  // The dialog works on this copy, and the caller's record is assigned only after OK, so Cancel
  // leaves it as it was.
  CalMarkedPkStruct edited = record;
  EditPkDlg dialog(parent, templates, elements, edited);
  if (RunFormDialog(dialog) != wxID_OK) return false;
  record = edited;
  return true;
}

// Registers EditPk behind an adapter that converts between EditedLine and CalMarkedPkStruct. The
// lambda captures nothing, so it depends on no object's lifetime, and edited is written only once
// EditPk has succeeded.
void InstallEditLineDialog() {
  SetEditLineDialog([](const std::vector<std::string>& templates, const std::vector<std::string>& elements,
                       EditedLine& edited, wxWindow* parent) {
    CalMarkedPkStruct record{edited.line, edited.templateName};
    if (!EditPk(templates, elements, record, parent)) return false;
    edited.line = record.line;
    edited.templateName = record.templateName;
    return true;
  });
}

// --- OverlapDlg ----------------------------------------------------------------------

OverlapDlg::OverlapDlg(wxWindow* parent, double overlapKeV)
    : wxDialog(parent, wxID_ANY, "Mark Peaks in Standard Spectrum"), overlap_(overlapKeV) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  edit_ = new wxTextCtrl(this, IDC_OV_OVERLAP);
  top->Add(Row(this, "Overlap to include lines (keV):", edit_), 0, wxEXPAND | wxALL, 10);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(top);
}

bool OverlapDlg::TransferDataToWindow() {
  edit_->ChangeValue(FormatNumber(overlap_));
  return true;
}

bool OverlapDlg::TransferDataFromWindow() {
  const auto value = ParseNumberBox(edit_->GetValue());
  if (!value) return RefuseBox(*this, edit_, material::ui::FormString(material::ui::kIdsBadNumber));
  // Both ends are allowed: 0 and 1e6 pass, while -0.1 is refused with the range message. overlap_
  // is set after the tests and so keeps its value on a refusal.
  if (*value < 0.0 || *value > 1e6) return RefuseBox(*this, edit_, RangeText(0.0, 1e6));
  overlap_ = *value;
  return true;
}

// overlapKeV is both the starting value and the result; it is unchanged unless the user confirms.
bool RunOverlapDlg(double& overlapKeV, wxWindow* parent) {
  OverlapDlg dialog(parent, overlapKeV);
  if (RunFormDialog(dialog) != wxID_OK) return false;
  overlapKeV = dialog.GetOverlap();
  return true;
}

// --- CalMarkedPksView ----------------------------------------------------------------

CalMarkedPksView::CalMarkedPksView(wxWindow* parent, CalFormHost* host) : CalView(parent, host, IDD_CALMARKEDPKS) {
  // Only the controls are built here. The list's columns and the entries of the mode choice are
  // added by the first load in DoDataExchange.
  auto* listRow = new wxBoxSizer(wxHORIZONTAL);
  list_ = new wxListCtrl(this, IDC_ML_LIST, wxDefaultPosition, FromDIP(wxSize(320, 200)),
                         wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
  listRow->Add(list_, 1, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  add_ = new wxButton(this, IDC_ML_ADD, "Add");
  edit_ = new wxButton(this, IDC_ML_EDIT, "Edit");
  remove_ = new wxButton(this, IDC_ML_REMOVE, "Remove");
  for (wxButton* b : {add_, edit_, remove_}) buttons->Add(b, 0, wxEXPAND | wxBOTTOM, 4);
  listRow->Add(buttons, 0, wxLEFT, 6);
  BodySizer()->Add(listRow, 1, wxEXPAND);

  mode_ = new wxChoice(this, IDC_ML_MODE);
  BodySizer()->Add(Row(this, "Intensity Values:", mode_), 0, wxEXPAND | wxTOP, 8);

  auto* direct = new wxStaticBoxSizer(wxVERTICAL, this, "Direct from Spectrum");
  directGroup_ = direct->GetStaticBox();
  directGroup_->SetId(IDC_ML_DIRECT_GROUP);
  background_ = new wxCheckBox(this, IDC_ML_BACKGROUND, "Use Background");
  direct->Add(background_, 0, wxALL, 4);
  BodySizer()->Add(direct, 0, wxEXPAND | wxTOP, 6);

  auto* profile = new wxStaticBoxSizer(wxVERTICAL, this, "Profile Fitting");
  profileGroup_ = profile->GetStaticBox();
  profileGroup_->SetId(IDC_ML_PROFILE_GROUP);
  auto* pf = new wxFlexGridSizer(2, wxSize(6, 6));
  pf->AddGrowableCol(1);
  fitWidth_ = AddEdit(pf, IDC_ML_FITWIDTH, "Fit Width (keV):", &fitWidthLabel_);
  fitWidthLabel_->SetId(IDC_ML_FITWIDTH_LABEL);
  chiSq_ = AddEdit(pf, IDC_ML_CHISQ, "Maximum Chi Squared:", &chiSqLabel_);
  chiSqLabel_->SetId(IDC_ML_CHISQ_LABEL);
  profile->Add(pf, 0, wxEXPAND | wxALL, 4);
  BodySizer()->Add(profile, 0, wxEXPAND | wxTOP, 6);
  FinishLayout();

  add_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddstndline(); });
  edit_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEditstndline(); });
  remove_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemovestndline(); });
  // Selecting and deselecting are both bound, because clearing the selection has to turn Edit and
  // Remove off again.
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { EnableButtons(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { EnableButtons(); });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnEditstndline(); });
  mode_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { EnableButtons(); });
}

void CalMarkedPksView::LoadList() {
  list_->DeleteAllItems();
  for (unsigned t = 0; t < working_.GetNTemplates(); ++t) {
    const TemplateStruct& templ = working_.GetTemplate(t);
    for (unsigned j = 0; j < templ.lines.GetNLines(); ++j) {
      // Rows go in at their line number, so the templates mix: with lines A and B in template 0
      // and C in template 1, C ends up above A. A row's position therefore does not identify its
      // line; the packed item data does. Use the index InsertItem returns for the other cells.
      const long item = list_->InsertItem(static_cast<long>(j), FormatNumber(templ.lines.GetLine(j).energy));
      list_->SetItem(item, 1, wxString::FromUTF8(templ.GetName()));
      list_->SetItemData(item, GetItemData(t, j));
    }
  }
}

// Gives -1 when nothing is selected; the list is single-selection, so the first hit is the only
// one.
long CalMarkedPksView::GetLineSel() const { return list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

// Finds the row by its packed numbers. LoadList empties the list and the selection with it, so
// this belongs after that call. If no row carries the numbers, nothing is selected.
void CalMarkedPksView::SelectItem(unsigned templ, unsigned line) {
  const long item = list_->FindItem(-1, static_cast<wxUIntPtr>(GetItemData(templ, line)));
  if (item < 0) return;
  list_->SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  list_->EnsureVisible(item);
}

// Brings all controls in line with the selection, the calibration and the mode. Call it after
// anything that changes one of them from code.
void CalMarkedPksView::EnableButtons() {
  const bool selected = GetLineSel() >= 0;
  edit_->Enable(selected);
  remove_->Enable(selected);
  const MaterialCal* cal = GetCalMatl();
  add_->Enable(cal != nullptr && cal->GetNAnalytes() > 0);
  // The two groups exclude each other: the spectrum modes enable the background box, and any other
  // state, including no mode selected, enables the fitting boxes.
  const bool direct = mode_->GetSelection() == QNTProfileFitSettings::SpectrumArea ||
                      mode_->GetSelection() == QNTProfileFitSettings::SpectrumHeight;
  directGroup_->Enable(direct);
  background_->Enable(direct);
  for (wxWindow* w : std::initializer_list<wxWindow*>{profileGroup_, fitWidthLabel_, fitWidth_, chiSqLabel_, chiSq_})
    w->Enable(!direct);
}

// Both lists come from working_, so they follow edits that have not been saved yet.
void CalMarkedPksView::OfferedLists(std::vector<std::string>& templates, std::vector<std::string>& elements) const {
  templates.clear();
  working_.LoadTemplateStrs1(templates);
  elements.clear();
  working_.LoadElementStrs(elements);
}

// Adds the line under its template, making the template if need be, and returns false when
// working_ will not take that template.
bool CalMarkedPksView::InsertRecord(const CalMarkedPkStruct& record) {
  const int t = working_.EnsureTemplate(record.templateName);
  if (t >= 0) {
    // AddLine returns the index the line was given, which is needed to find its row after the
    // reload.
    const unsigned j = working_.GetTemplate(static_cast<unsigned>(t)).lines.AddLine(record.line);
    LoadList();
    SelectItem(static_cast<unsigned>(t), j);
  } else {
    LoadList();
  }
  EnableButtons();
  return t >= 0;
}

void CalMarkedPksView::OnAddstndline() {
  if (!GetCalMatl()) return;
  std::vector<std::string> templates, elements;
  OfferedLists(templates, elements);
  CalMarkedPkStruct record;
  if (EditPk(templates, elements, record, this)) InsertRecord(record);
}

void CalMarkedPksView::OnEditstndline() {
  const long item = GetLineSel();
  if (item < 0 || !GetCalMatl()) return;
  const unsigned data = static_cast<unsigned>(list_->GetItemData(item));
  const unsigned t = GetTmplNum(data), j = GetLineNum(data);
  if (t >= working_.GetNTemplates() || j >= working_.GetTemplate(t).lines.GetNLines()) return;
  CalMarkedPkStruct record{working_.GetTemplate(t).lines.GetLine(j), working_.GetTemplate(t).GetName()};
  // EditPk overwrites record, so a second copy is needed to tell whether anything changed.
  const CalMarkedPkStruct loaded = record;
  std::vector<std::string> templates, elements;
  OfferedLists(templates, elements);
  if (!EditPk(templates, elements, record, this)) return;
  // An unchanged line stays put; going on would remove it and add it again for nothing.
  if (record.line == loaded.line && record.templateName == loaded.templateName) return;
  // A template no analyte uses takes no line: the edited line then stays
  // where it was rather than being lost.
  if (working_.EnsureTemplate(record.templateName) < 0) return;
  // An edit is a removal followed by an insertion, which is also how a line moves to another
  // template.
  working_.GetTemplate(t).lines.RemoveLine(j);
  InsertRecord(record);
}

void CalMarkedPksView::OnRemovestndline() {
  const long item = GetLineSel();
  if (item < 0 || !GetCalMatl()) return;
  const unsigned data = static_cast<unsigned>(list_->GetItemData(item));
  const unsigned t = GetTmplNum(data), j = GetLineNum(data);
  if (t >= working_.GetNTemplates()) return;
  TemplateLinesStruct& lines = working_.GetTemplate(t).lines;
  if (j >= lines.GetNLines()) return;
  lines.RemoveLine(j);
  LoadList();
  // Selects the line that took the removed one's place, or else the last: of 3 lines, removing
  // index 0 selects 0, and removing index 2 selects min(2, 1) = 1. Nothing is selected once the
  // template has no lines.
  if (lines.GetNLines() > 0) SelectItem(t, std::min(j, lines.GetNLines() - 1));
  EnableButtons();
}

bool CalMarkedPksView::DoDataExchange(bool save) {
  // Having no columns marks the first load, so headings and mode entries are added once, however
  // often the form is loaded.
  if (!save && list_->GetColumnCount() == 0) {
    // The scroll bar's width is taken off first so that both columns still fit when it appears: a
    // client width of 320 and a bar of 16 give 152 each. Neither column goes below 60.
    const int width = (list_->GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list_)) / 2;
    list_->AppendColumn(AssayFormString(kIdsColumnEnergy), wxLIST_FORMAT_LEFT, std::max(60, width));
    list_->AppendColumn(AssayFormString(kIdsColumnAcqTemplate), wxLIST_FORMAT_LEFT, std::max(60, width));
    SetTitle(AssayFormString(kIdsTitleMarkedPeaks));
    // The order matters: an entry's index is stored as extractionMode and compared with the
    // QNTProfileFitSettings modes, so it has to match their values.
    for (int id : {kIdsFittedPeakArea, kIdsFittedPeakHeight, kIdsSpectrumArea, kIdsSpectrumHeight})
      mode_->Append(AssayFormString(id));
  }
  MaterialCal* cal = GetCalMatl();
  if (!cal) {
    EnableButtons();
    return true;
  }
  if (!save) {
    // Takes a fresh copy of the whole calibration, dropping edits in working_ that were not saved.
    working_ = *cal;
    fitWidth_->ChangeValue(FormatNumber(working_.fitSettings.peakFitWidth));
    chiSq_->ChangeValue(FormatNumber(working_.fitSettings.maxChiSquared));
    // The choice has entries 0 to 3, so a mode outside that range is shown as the nearest: 7
    // selects 3.
    mode_->SetSelection(std::clamp(working_.fitSettings.extractionMode, 0, 3));
    background_->SetValue(working_.fitSettings.useBackground);
    LoadList();
    EnableButtons();
    return true;
  }
  const wxString caption = Caption();
  // Both boxes are read before any setting is assigned, so a refused number leaves working_ and
  // the calibration as they were.
  const auto fitWidth = ReadNumber(fitWidth_, caption);
  if (!fitWidth) return false;
  const auto chiSq = ReadNumber(chiSq_, caption);
  if (!chiSq) return false;
  // The peak profile and "Hold Constant Peak Width" are not on this form:
  // they keep what the calibration holds.
  QNTProfileFitSettings& settings = working_.fitSettings;
  settings.peakFitWidth = *fitWidth;
  settings.maxChiSquared = *chiSq;
  // With no entry selected GetSelection gives -1, which is stored as 0.
  settings.extractionMode = std::max(0, mode_->GetSelection());
  settings.useBackground = background_->GetValue();
  // Lines go to the calibration by template name; a template made here
  // (a line added for an analyte's template the calibration had no
  // template of) is made there too.
  bool gaveLines = false;
  for (unsigned t = 0; t < working_.GetNTemplates(); ++t) {
    const TemplateStruct& templ = working_.GetTemplate(t);
    // Templates are matched by name, since the index in the copy need not be the index in the
    // calibration.
    const int c = cal->FindTemplate(templ.GetName());
    // Templates with the same lines are skipped, so that they do not count as a change.
    if (c >= 0 && cal->GetTemplate(static_cast<unsigned>(c)).lines == templ.lines) continue;
    // A template the calibration lacks is made now; if the calibration refuses it, its lines are
    // not passed on and the loop goes on with the next.
    if (c < 0 && cal->EnsureTemplate(templ.GetName()) < 0) continue;
    cal->UpdateTemplatePks(templ.GetName(), templ.lines.Lines());
    gaveLines = true;
  }
  const bool settingsDiffer = cal->fitSettings != settings;
  if (settingsDiffer) cal->fitSettings = settings;
  // The host hears at most once per save, after lines and settings are both in place, and not at
  // all when nothing differed.
  if ((gaveLines || settingsDiffer) && GetCalHost()) GetCalHost()->MatlChanged(nullptr, this);
  return true;
}

wxIMPLEMENT_DYNAMIC_CLASS(CalMarkedPksPane, AssayFormPane);
// Gives the pane's class because creation through wxClassInfo needs a default constructor, whereas
// the view is constructed with a parent and a host.
wxClassInfo* GetMarkedPksViewClass() { return CLASSINFO(CalMarkedPksPane); }

}  // namespace assay::ui
