/*
 * Lets the user pick a stored calibration for a spectrum in a modal dialog. One predicate decides
 * whether a candidate passes the checked criteria. The dialog lists the candidates that pass, and
 * the hint builder uses the same predicate to say which boxes to clear when none do. A change of
 * any box rebuilds the list, the hint and the state of the Select button together. The pick
 * travels as a name, from the selected row through the dialog to the caller.
 */
#include "assayui/assigncal.h"

#include <wx/sizer.h>

#include "assayui/resultforms.h"
#include "velrixeds/markedpeaks.h"

namespace assay::ui {

// Unchecked criteria are skipped, so with all four flags false every candidate matches. Voltage
// and current are compared through IsEqual rather than ==.
bool CalMatches(const velrixeds::Spectrum& spectrum, const CalSelStruct& candidate, const CalMatchCriteria& criteria) {
  const velrixeds::Spectrum& templ = candidate.settings.spectrum;
  if (criteria.detector && spectrum.detector != templ.detector) return false;
  if (criteria.source && (spectrum.source.type != templ.source.type ||
                          !velrixeds::IsEqual(spectrum.source.voltage, templ.source.voltage) ||
                          !velrixeds::IsEqual(spectrum.source.current, templ.source.current)))
    return false;
  if (criteria.optics && spectrum.optics != templ.optics) return false;
  // The size comes from the template's acquisition settings, not from the point count of its
  // stored spectrum.
  if (criteria.size && spectrum.GetNPts() != static_cast<unsigned>(candidate.settings.mcaSettings.bins)) return false;
  return true;
}

// Returns an empty string when there are no candidates or when at least one passes, so a text
// appears only when the criteria themselves have emptied the list.
wxString EmptyListHint(const velrixeds::Spectrum& spectrum, const std::vector<CalSelStruct>& candidates,
                       const CalMatchCriteria& criteria) {
  if (candidates.empty()) return {};
  for (const CalSelStruct& candidate : candidates)
    if (CalMatches(spectrum, candidate, criteria)) return {};
  // Each checked criterion that alone hides every candidate is named.
  struct Criterion {
    bool checked;
    // Has a single flag set, in the order source, detector, optics, size, so that CalMatches tests
    // that criterion by itself.
    CalMatchCriteria only;
    const char* box;
  } const all[] = {{criteria.source, {true, false, false, false}, "Match source settings"},
                   {criteria.detector, {false, true, false, false}, "Match detector settings"},
                   {criteria.optics, {false, false, true, false}, "Match optics settings"},
                   {criteria.size, {false, false, false, true}, "Match spectrum size"}};
  wxString boxes;
  for (const Criterion& c : all) {
    if (!c.checked) continue;
    bool hidesAll = true;
    // Take two candidates where source rejects just the first and detector just the second.
    // Together they empty the list, yet neither hides both, so no box is named and the text ends
    // with the general advice.
    for (const CalSelStruct& candidate : candidates)
      if (CalMatches(spectrum, candidate, c.only)) hidesAll = false;
    if (hidesAll) boxes += wxString(boxes.empty() ? "" : ", ") + "\"" + c.box + "\"";
  }
  wxString text = wxString::Format("None of the %zu stored calibrations matches this spectrum", candidates.size());
  if (criteria.source && !spectrum.source.IsDefined())
    text += wxString::Format(": the spectrum has no source spectrum (an imported file keeps the default source, "
                             "%g kV, %g mA)",
                             spectrum.source.voltage, spectrum.source.current);
  text += boxes.empty() ? wxString(". Clear the checked boxes to list them.")
                        : ". Clear " + boxes + " to list them.";
  return text;
}

AssignCalDlg::AssignCalDlg(wxWindow* parent, const velrixeds::Spectrum& spectrum,
                           const std::vector<CalSelStruct>& candidates, std::string& name)
    : wxDialog(parent, wxID_ANY, "Assign Calibration to Spectrum", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      spectrum_(spectrum),
      candidates_(candidates),
      name_(name) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  list_ = new wxListCtrl(this, IDC_AC_LIST, wxDefaultPosition, FromDIP(wxSize(480, 220)),
                         wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
  top->Add(list_, 1, wxEXPAND | wxALL, 10);
  auto* boxes = new wxGridSizer(2, wxSize(12, 4));
  source_ = new wxCheckBox(this, IDC_AC_SOURCE, "Match source settings");
  detector_ = new wxCheckBox(this, IDC_AC_DETECTOR, "Match detector settings");
  optics_ = new wxCheckBox(this, IDC_AC_OPTICS, "Match optics settings");
  size_ = new wxCheckBox(this, IDC_AC_SIZE, "Match spectrum size");
  for (wxCheckBox* box : {source_, detector_, optics_, size_}) {
    boxes->Add(box);
    // SetValue sends no checkbox event, so code that sets the boxes itself must call FillList
    // afterwards, as TransferDataToWindow does.
    box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { FillList(); });
  }
  top->Add(boxes, 0, wxLEFT | wxRIGHT, 10);
  hint_ = new wxStaticText(this, wxID_ANY, wxString());
  top->Add(hint_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  auto* buttons = new wxStdDialogButtonSizer;
  select_ = new wxButton(this, wxID_OK, "Select");
  select_->SetDefault();
  buttons->AddButton(select_);
  buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
  buttons->Realize();
  top->Add(buttons, 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(top);
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { EnableSelect(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { EnableSelect(); });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
    // EndModal does not transfer data the way the standard OK handling does, so the name is
    // fetched first.
    if (list_->GetSelectedItemCount() > 0 && TransferDataFromWindow()) EndModal(wxID_OK);
  });
}

wxCheckBox* AssignCalDlg::Box(int id) const {
  switch (id) {
    case IDC_AC_SOURCE: return source_;
    case IDC_AC_DETECTOR: return detector_;
    case IDC_AC_OPTICS: return optics_;
    case IDC_AC_SIZE: return size_;
    default: return nullptr;
  }
}

bool AssignCalDlg::TransferDataToWindow() {
  // The columns are added on the first call only; a repeated transfer would otherwise double them.
  if (list_->GetColumnCount() == 0) {
    // Each column gets a third of the list but at least 60: a client width of 480 gives 160, and
    // 150 gives 60 instead of 50.
    const int width = list_->GetClientSize().x / 3;
    for (int id : {kIdsColumnCalName, kIdsColumnAcqTemplate, kIdsColumnAnalytes})
      list_->AppendColumn(AssayFormString(id), wxLIST_FORMAT_LEFT, std::max(60, width));
  }
  source_->SetValue(true);
  detector_->SetValue(false);
  optics_->SetValue(false);
  size_->SetValue(false);
  FillList();
  return true;
}

// Rebuilds the rows in candidate order. The row named name_ is selected again if it passes the
// criteria; if it does not, nothing is selected and Select is disabled.
void AssignCalDlg::FillList() {
  list_->DeleteAllItems();
  const CalMatchCriteria criteria{source_->GetValue(), detector_->GetValue(), optics_->GetValue(), size_->GetValue()};
  for (const CalSelStruct& candidate : candidates_) {
    if (!CalMatches(spectrum_, candidate, criteria)) continue;
    std::string analytes;
    for (const std::string& a : candidate.analytes) analytes += (analytes.empty() ? "" : ",") + a;
    const long item = list_->InsertItem(list_->GetItemCount(), wxString::FromUTF8(candidate.name));
    list_->SetItem(item, 1, wxString::FromUTF8(candidate.settings.name));
    list_->SetItem(item, 2, wxString::FromUTF8(analytes));
    if (candidate.name == name_) list_->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }
  hintText_ = EmptyListHint(spectrum_, candidates_, criteria);
  hint_->SetLabel(hintText_);
  // Wrap puts line breaks into the label, so the whole text is set anew before each wrap and
  // hintText_ keeps it unbroken. Layout follows because the number of lines may have changed.
  hint_->Wrap(list_->GetSize().x);
  Layout();
  EnableSelect();
}



void AssignCalDlg::EnableSelect() { select_->Enable(list_->GetSelectedItemCount() > 0); }

// Without a selection name_ keeps its value and the result is still true; the callers avoid that
// case through the disabled button or the selection count.
bool AssignCalDlg::TransferDataFromWindow() {
  const long item = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (item >= 0) name_ = list_->GetItemText(item, 0).utf8_string();
  return true;
}

bool RunAssignCalDlg(const velrixeds::Spectrum& spectrum, const std::vector<CalSelStruct>& candidates,
                     std::string& name, wxWindow* parent) {
  // The dialog gets this copy, so that Cancel leaves the caller's name untouched.
  std::string chosen = name;
  AssignCalDlg dialog(parent, spectrum, candidates, chosen);
  if (RunFormDialog(dialog) != wxID_OK) return false;
  name = chosen;
  return true;
}

}  // namespace assay::ui
