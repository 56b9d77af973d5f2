/*
 * Lets the user pick an element line or type an energy, and lists the lines that overlap it.
 * Choices flow one way: the element fills the line list, the line fills the energy field, and
 * Generate copies the fields into members, runs the search and stores the result in rows_. The
 * list control is only a view of rows_: each item carries the index of its row, so sorting and
 * switching the nomenclature need no new search. The controls must all exist before they are
 * initialised, because the handlers reach across them.
 */
#include "velrix/scienceui/browseoverlapsdlg.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "kolmmfc/modutil.h"
#include "kolmmfc/ui/docframework.h"
#include "kolmmfc/ui/printing.h"
#include "platform/numbers.h"
#include "velrix/scienceui/browsercommon.h"

namespace velrix {

// --- MarkupComboBox ----------------------------------------------------------

MarkupComboBox::MarkupComboBox(wxWindow* parent, wxWindowID id)
    : wxOwnerDrawnComboBox(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                           wxCB_READONLY) {}

// One and a half text heights. The multiplication comes first, so a height of 16 gives 24 and a
// height of 15 gives 22 after integer division.
wxCoord MarkupComboBox::OnMeasureItem(size_t) const { return GetCharHeight() * 3 / 2; }

void MarkupComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const {
  // wxWidgets can ask for item -1 when nothing is selected, so the index is checked before it is
  // used on items_.
  if (item < 0 || static_cast<size_t>(item) >= items_.size()) return;
  const bool selected = (flags & wxODCB_PAINTING_SELECTED) != 0;
  dc.SetTextForeground(wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT
                                                            : wxSYS_COLOUR_WINDOWTEXT));
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetFont(GetFont());
  RenderMyRich(dc, wxPoint(rect.x + 2, rect.y - 1), items_[static_cast<size_t>(item)].siegbahnName, 8);
}

// items_ and the control's strings are kept in step: position i in one is position i in the other,
// which both OnDrawItem and OnSelchangeLine rely on. The control gets plain text, while drawing
// uses the markup kept in items_.
void MarkupComboBox::SetItems(std::vector<ElementLineItem> items) {
  items_ = std::move(items);
  Clear();
  for (const ElementLineItem& item : items_) Append(MyRichPlainText(item.siegbahnName));
}

// --- BrowseOverlapsDlg -------------------------------------------------------

namespace {

const char* const kColumnTitles[kOverlapColumns] = {"Energy (keV)", "Element", "Line", "Intensity (arb.)",
                                                    "Difference (keV)"};

// The two values compared are item data, that is, indexes into Rows(), not positions in the list.
// They must stay valid for the current rows whenever a sort runs. The tie-break ignores the sort
// direction, so equal rows keep ascending index order in a descending sort too.
int wxCALLBACK CompareListRows(wxIntPtr a, wxIntPtr b, wxIntPtr dialog) {
  const auto* dlg = reinterpret_cast<const BrowseOverlapsDlg*>(dialog);
  const auto& rows = dlg->Rows();
  const int c = CompareOverlapRows(rows[static_cast<size_t>(a)], rows[static_cast<size_t>(b)], dlg->SortColumn(),
                                   dlg->SortAscending(), dlg->TargetKeV());
  // The list's sort is not stable: equal rows keep the order found.
  return c != 0 ? c : (a < b ? -1 : (a > b ? 1 : 0));
}

}  // namespace

BrowseOverlapsDlg::BrowseOverlapsDlg(wxWindow* parent)
    : wxDialog(parent, IDD, "Browse Overlaps", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      listFont_(wxFontInfo(8).FaceName("Arial")) {
  // InitControls writes to the controls through their member pointers, so it can run only after
  // CreateControls has set them.
  CreateControls();
  InitControls();
}

void BrowseOverlapsDlg::CreateControls() {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, wxSize(6, 4));
  // Column 1 holds the input fields, so these take up the extra width when the dialog grows while
  // the labels keep theirs.
  grid->AddGrowableCol(1);

  auto* elementRow = new wxBoxSizer(wxHORIZONTAL);
  element_ = new wxChoice(this, IDC_ELEMENT);
  auto* table = new wxBitmapButton(this, IDC_PTABLE, BrowserIcon(kIdiPeriodicTable));
  table->SetToolTip("Periodic Table of the Elements");
  elementRow->Add(element_, 1, wxALIGN_CENTER_VERTICAL);
  elementRow->Add(table, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 4);
  grid->Add(new wxStaticText(this, wxID_ANY, "Element:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(elementRow, 1, wxEXPAND);

  line_ = new MarkupComboBox(this, IDC_LINE);
  grid->Add(new wxStaticText(this, wxID_ANY, "Line:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(line_, 1, wxEXPAND);

  energy_ = new wxTextCtrl(this, IDC_ENERGY);
  grid->Add(new wxStaticText(this, wxID_ANY, "Energy (keV):"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(energy_, 1, wxEXPAND);

  overlap_ = new wxTextCtrl(this, IDC_OVERLAP);
  grid->Add(new wxStaticText(this, wxID_ANY, "Overlap (keV):"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(overlap_, 1, wxEXPAND);

  auto* options = new wxBoxSizer(wxVERTICAL);
  iupac_ = new wxCheckBox(this, IDC_IUPAC, "Use IUPAC nomenclature");
  alphaOnly_ = new wxCheckBox(this, IDC_ALPHAONLY, "Alpha lines only");
  options->Add(iupac_, 0, wxBOTTOM, 4);
  options->Add(alphaOnly_, 0, wxBOTTOM, 4);

  auto* escapes = new wxStaticBoxSizer(wxVERTICAL, this, "Escape Peaks");
  auto* mediumRow = new wxBoxSizer(wxHORIZONTAL);
  // Controls inside the group take the static box as their parent, as wxStaticBoxSizer allows,
  // rather than the dialog itself.
  medium_ = new wxTextCtrl(escapes->GetStaticBox(), IDC_MEDIUM);
  mediumRow->Add(new wxStaticText(escapes->GetStaticBox(), wxID_ANY, "Detector Medium:"), 0,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  mediumRow->Add(medium_, 1);
  escAlphaOnly_ = new wxCheckBox(escapes->GetStaticBox(), IDC_ESCALPHAONLY, "Alpha lines only");
  escapes->Add(mediumRow, 0, wxEXPAND | wxALL, 4);
  escapes->Add(escAlphaOnly_, 0, wxALL, 4);

  auto* upper = new wxBoxSizer(wxHORIZONTAL);
  upper->Add(grid, 1, wxEXPAND | wxRIGHT, 8);
  auto* right = new wxBoxSizer(wxVERTICAL);
  right->Add(options, 0, wxEXPAND);
  right->Add(escapes, 0, wxEXPAND);
  upper->Add(right, 1, wxEXPAND);
  top->Add(upper, 0, wxEXPAND | wxALL, 8);

  generate_ = new wxButton(this, IDC_GENERATE, "Generate");
  top->Add(generate_, 0, wxLEFT | wxRIGHT, 8);

  list_ = new wxListCtrl(this, IDC_LIST, wxDefaultPosition, wxSize(520, 240),
                         wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
  top->Add(list_, 1, wxEXPAND | wxALL, 8);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, IDC_DONE, "Done"), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, IDC_COPY, "Copy"), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_HELP, "Help"), 0);
  top->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(top);
  // The Done button has no handler of its own. Naming it as both the affirmative and the escape id
  // makes wxDialog close on the button and on the Esc key.
  SetAffirmativeId(IDC_DONE);
  SetEscapeId(IDC_DONE);

  element_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelchangeElement(); });
  line_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnSelchangeLine(); });
  table->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPeriodicTable(); });
  // The energy field is checked when it loses focus, while the medium field is checked at each
  // text change. Skip is needed so that the native control still gets its own focus handling.
  energy_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    UpdateEnables();
    e.Skip();
  });
  medium_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateEnables(); });
  alphaOnly_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateEnables(); });
  escAlphaOnly_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateEnables(); });
  iupac_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnIupac(); });
  generate_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGenerate(); });
  list_->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) { OnColumnClick(e.GetColumn()); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCopy(); }, IDC_COPY);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); }, wxID_HELP);
  list_->Bind(wxEVT_SIZE, &BrowseOverlapsDlg::OnSize, this);
}

// The checkboxes and the medium text are set from the members first, then the element list is
// filled and a starting element chosen. The columns come last, and SizeColumns runs once all of
// them exist.
void BrowseOverlapsDlg::InitControls() {
  iupac_->SetValue(useIupac_);
  alphaOnly_->SetValue(alphaLinesOnly_);
  escAlphaOnly_->SetValue(escapeAlphaOnly_);
  medium_->ChangeValue(wxString::FromUTF8(mediumText_));

  LoadUserElementDatabase();
  const auto dbase = atomdata::GetDBaseSnapshot();
  dbase->EnumElements([this](const atomdata::Element& element) {
    element_->Append(wxString::FromUTF8(element.symbol));
    return true;
  });
  // Selecting from code sends no wxEVT_CHOICE, so the handler is called by hand to fill the line
  // list and the energy. If the database has no "Be", nothing is selected and the line list stays
  // empty.
  element_->SetStringSelection("Be");
  OnSelchangeElement();
  UpdateEnables();

  SetFont(listFont_);
  list_->SetFont(listFont_);
  for (int c = 0; c < kOverlapColumns; ++c) list_->AppendColumn(kColumnTitles[c]);
  SizeColumns();
}

void BrowseOverlapsDlg::OnSize(wxSizeEvent& event) {
  SizeColumns();
  event.Skip();
}

void BrowseOverlapsDlg::SizeColumns() {
  // Size events can arrive before InitControls has added the columns, so nothing is done until the
  // full set is there.
  if (!list_ || list_->GetColumnCount() != kOverlapColumns) return;
  const int width = list_->GetClientSize().GetWidth() / kOverlapColumns;
  const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list_);
  // The element column gives up the width of a scroll bar so that the columns fit beside it. With
  // a client width of 520 and a bar of 17, four columns get 104 and the element column gets 87.
  // The floor of 10 keeps it from vanishing in a very narrow list.
  for (int c = 0; c < kOverlapColumns; ++c)
    list_->SetColumnWidth(c, c == kOverlapElement ? std::max(width - scrollBar, 10) : width);
}

// Looks the element up by the symbol shown in the choice, not by position. Null means that nothing
// is selected or that the lookup found nothing, so callers must check.
const atomdata::Element* BrowseOverlapsDlg::SelectedElement() const {
  const int sel = element_->GetSelection();
  if (sel == wxNOT_FOUND) return nullptr;
  return atomdata::GetDBase().GetElement(element_->GetString(static_cast<unsigned>(sel)).utf8_string());
}

// With no element the line list is emptied, so no lines of an earlier element remain. SetSelection
// sends no event, hence the direct call that carries the change on to the energy field.
void BrowseOverlapsDlg::OnSelchangeElement() {
  const atomdata::Element* element = SelectedElement();
  line_->SetItems(element ? ElementLineItems(*element) : std::vector<ElementLineItem>{});
  if (!line_->IsListEmpty()) line_->SetSelection(0);
  OnSelchangeLine();
}

void BrowseOverlapsDlg::OnSelchangeLine() {
  const atomdata::Element* element = SelectedElement();
  const int sel = line_->GetSelection();
  if (!element || sel == wxNOT_FOUND || static_cast<size_t>(sel) >= line_->Items().size()) return;
  double energy = 0.0;
  // The energy field is overwritten only when the line yields an energy; otherwise it keeps its
  // text. ChangeValue sets it without sending a text event.
  if (LineEnergyOfItem(*element, line_->Items()[static_cast<size_t>(sel)].data, energy))
    energy_->ChangeValue(wxString::FromUTF8(platform::FormatG(energy, 6)));
}

// Generate needs some energy text, and the escape peak option has meaning only with a detector
// medium. Only emptiness is tested here, not whether the text is a valid number or formula.
void BrowseOverlapsDlg::UpdateEnables() {
  generate_->Enable(!energy_->GetValue().empty());
  escAlphaOnly_->Enable(!medium_->GetValue().empty());
}

// Case is ignored, so "fe" selects "Fe". When there is no match, the selection and the fields that
// depend on it are left alone.
bool BrowseOverlapsDlg::SelectElement(const wxString& symbol) {
  for (unsigned i = 0; i < element_->GetCount(); ++i) {
    if (element_->GetString(i).CmpNoCase(symbol) == 0) {
      element_->SetSelection(static_cast<int>(i));
      OnSelchangeElement();
      return true;
    }
  }
  return false;
}

void BrowseOverlapsDlg::OnPeriodicTable() {
  wxString symbol;
  if (PickElementOnTable(this, symbol)) SelectElement(symbol);
}

// Copies the fields into members before searching, so that sorting, refilling and copying later
// refer to the values this search used, even if the user has edited the fields since.
void BrowseOverlapsDlg::OnGenerate() {
  rows_.clear();
  target_ = platform::Atof(energy_->GetValue().utf8_string());
  window_ = platform::Atof(overlap_->GetValue().utf8_string());
  alphaLinesOnly_ = alphaOnly_->GetValue();
  escapeAlphaOnly_ = escAlphaOnly_->GetValue();
  mediumText_ = medium_->GetValue().utf8_string();

  escapes_.clear();
  if (!mediumText_.empty() && !LoadEscapePks(mediumText_, escapes_, escapeAlphaOnly_)) {
    // A failed load may have left some entries behind, so they are dropped. The search still runs
    // after the message, only without escape peaks.
    escapes_.clear();
    ShowMessage(MessageKind::Error, BrowserString(kIdsBadMedium).utf8_string(), GetTitle().utf8_string());
  }
  rows_ = FindOverlaps(*atomdata::GetDBaseSnapshot(), target_, window_, alphaLinesOnly_, escapes_);
  FillList();
}

// Rebuilds the whole list from rows_. InsertItem creates the item with its first column and
// SetItem adds the others. Freeze and Thaw hold back repainting until the rows are in and sorted.
void BrowseOverlapsDlg::FillList() {
  useIupac_ = iupac_->GetValue();
  list_->Freeze();
  list_->DeleteAllItems();
  for (size_t i = 0; i < rows_.size(); ++i) {
    const OverlapLineStruct& row = rows_[i];
    const long item = list_->InsertItem(static_cast<long>(i), wxString::FromUTF8(OverlapCellText(row, 0, useIupac_, target_)));
    // The row index travels with the item, because positions in the list stop matching rows_ once
    // it is sorted.
    list_->SetItemData(item, static_cast<long>(i));
    for (int c = 1; c < kOverlapColumns; ++c) {
      // A list cell cannot draw the markup in the Siegbahn name, so it is reduced to plain text.
      const wxString text = c == kOverlapLine && !useIupac_
                                ? MyRichPlainText(row.siegbahnName)
                                : wxString::FromUTF8(OverlapCellText(row, c, useIupac_, target_));
      list_->SetItem(item, c, text);
    }
  }
  list_->SortItems(CompareListRows, reinterpret_cast<wxIntPtr>(this));
  list_->Thaw();
}

void BrowseOverlapsDlg::OnColumnClick(int column) {
  if (column < 0 || column >= kOverlapColumns) return;
  // A second click on the same column reverses the order, while a new column keeps the current
  // direction. After a descending sort on column 0, clicking column 2 sorts that one descending as
  // well, and clicking it again makes it ascending.
  if (column == sortColumn_)
    ascending_ = !ascending_;
  else
    sortColumn_ = column;
  list_->SortItems(CompareListRows, reinterpret_cast<wxIntPtr>(this));
}

// The cell texts depend on the nomenclature, so the list is refilled, which also reads the
// checkbox again. The overlaps themselves are not searched anew.
void BrowseOverlapsDlg::OnIupac() { FillList(); }

// Hands over the rows in the order the search returned them, not as sorted in the list, with the
// target and window of the last Generate. The nomenclature is read from the checkbox.
std::string BrowseOverlapsDlg::CopyText() const {
  return FormatOverlapListing(rows_, target_, window_, iupac_->GetValue());
}

void BrowseOverlapsDlg::OnCopy() {
  // Opens the clipboard and closes it again when the function returns by any path. If it cannot be
  // opened, nothing is copied.
  wxClipboardLocker locker;
  if (!locker) return;
  wxTheClipboard->Clear();
  const std::string text = CopyText();
  // The clipboard takes ownership of the data object, so it must not be deleted here.
  if (!text.empty()) wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
}

void BrowseOverlapsDlg::OnHelp() { RunHelp("Browse_Overlaps_Dialogue.htm"); }

void RunBrowseOverlaps(wxWindow* parent) {
  BrowseOverlapsDlg dialog(parent);
  dialog.ShowModal();
}

}  // namespace velrix
