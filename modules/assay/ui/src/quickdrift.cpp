/*
 * Shows a set of quick-drift corrections in an editable grid with Add and Remove buttons, and
 * offers that grid as a page of the spectrum property sheet. The grid edits the set it was given
 * through SetDrift and doesn't own it. Grid rows count from 1, so row r shows drifts[r - 1], and
 * LoadTable has to follow each change in the number of entries. The page gives the grid a working
 * copy: TransferDataToWindow fills it from the target, and TransferDataFromWindow writes it back.
 */
#include "assayui/quickdrift.h"

#include <wx/bookctrl.h>
#include <wx/sizer.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <locale.h>

#include "assayui/resultforms.h"
#include "cellix/ui/cellix_window.h"
#include "platform/ui/notify.h"

namespace assay::ui {

using material::ui::FormatNumber;

// A date of 0 means that no correction was made and gives a fixed text. Any other date is shown in
// local time.
wxString QuickDriftGrid::DateText(std::time_t date) {
  if (date == 0) return AssayFormString(kIdsNoDriftDate);
  char buffer[64];
  std::tm tm{};
  localtime_r(&date, &tm);
  // The C locale's "%c", whatever the desktop's language.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  strftime_l(buffer, sizeof buffer, "%c", &tm, c);
  return wxString::FromUTF8(buffer);
}

void QuickDriftGrid::Create(wxWindow* parent, wxSizer* sizer) {
  auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, "Quick-Drift Corrections");
  group_ = box->GetStaticBox();
  group_->SetId(IDC_QD_GROUP);
  auto* dateRow = new wxBoxSizer(wxHORIZONTAL);
  dateTitle_ = new wxStaticText(parent, IDC_QD_DATE_LABEL, "Correction Date:");
  date_ = new wxStaticText(parent, IDC_QD_DATE, "");
  dateRow->Add(dateTitle_, 0, wxRIGHT, 6);
  dateRow->Add(date_, 1);
  box->Add(dateRow, 0, wxEXPAND | wxALL, 4);

  material::ui::FormGrid::Columns cells;
  // Column 0 holds the row number and has no title; the leading 0 in ids just keeps the index
  // equal to the column.
  cells.title = [](int column) {
    static const int ids[] = {0, kIdsColumnDriftEnergy, kIdsColumnDriftArea, kIdsColumnDriftCorrection};
    return column >= 1 && column < 4 ? AssayFormString(ids[column]) : wxString();
  };
  // Rows outside 1 to the number of drifts give an empty text, as does a grid without a set.
  cells.text = [this](int row, int column) -> wxString {
    if (!drift_ || row < 1 || static_cast<size_t>(row) > drift_->drifts.size()) return {};
    const DriftStruct& d = drift_->drifts[static_cast<size_t>(row - 1)];
    switch (column) {
      case 0: return wxString::Format("%d", row);
      case 1: return FormatNumber(d.energy);
      case 2: return FormatNumber(d.area);
      case 3: return FormatNumber(d.correction);
      default: return {};
    }
  };
  cells.editable = [this](int row, int column) {
    return editable_ && drift_ && column >= 1 && column <= 3 && static_cast<size_t>(row) <= drift_->drifts.size();
  };
  // Has no range check of its own: drift_ must be set and row must lie between 1 and the number of
  // drifts.
  cells.editText = [this](int row, int column) {
    const DriftStruct& d = drift_->drifts[static_cast<size_t>(row - 1)];
    return FormatNumber(column == 1 ? d.energy : column == 2 ? d.area : d.correction);
  };
  cells.storeText = [this](int row, int column, const wxString& text) { return ApplyEdit(row, column, text); };
  // Widths are in average characters, 56 in all, so they follow the parent's font.
  cells.widths = [parent](int, std::vector<int>& widths) {
    const int w = parent->GetCharWidth();
    widths = {5 * w, 17 * w, 18 * w, 16 * w};
  };
  grid_.Create(parent, IDC_QD_GRID, parent->FromDIP(wxSize(380, 140)), 4, 2, std::move(cells));
  if (grid_.GetWindow()) box->Add(grid_.GetWindow(), 1, wxEXPAND | wxALL, 4);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  add_ = new wxButton(parent, IDC_QD_ADD, "Add");
  remove_ = new wxButton(parent, IDC_QD_REMOVE, "Remove");
  buttons->Add(add_, 0, wxRIGHT, 6);
  buttons->Add(remove_);
  box->Add(buttons, 0, wxALL, 4);
  sizer->Add(box, 1, wxEXPAND | wxTOP, 6);
  add_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddpt(); });
  remove_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemovept(); });
}

// The cells ask for editable_ whenever editing is requested, so just the controls need updating
// here.
void QuickDriftGrid::SetEditable(bool editable) {
  editable_ = editable;
  EnableButtons();
}

// Brings the row count, the buttons and the date in line with drift_. Without a set it shows no
// rows and the text for no date.
void QuickDriftGrid::LoadTable() {
  grid_.LoadTable(drift_ ? static_cast<unsigned>(drift_->drifts.size()) : 0u);
  if (grid_.GetWindow()) grid_.GetWindow()->Refresh();
  EnableButtons();
  date_->SetLabel(DateText(drift_ ? drift_->date : 0));
}

// Remove needs a selection besides an editable set, so this must also run when the selection
// changes.
void QuickDriftGrid::EnableButtons() {
  const bool on = editable_ && drift_ != nullptr;
  for (wxWindow* w : std::initializer_list<wxWindow*>{group_, dateTitle_, date_, grid_.GetWindow(), add_})
    if (w) w->Enable(on);
  remove_->Enable(on && grid_.GetWindow() && grid_.Grid().HasSelect());
}

// Returns false just for a cell that doesn't exist. Text that doesn't begin with a number is
// stored as 0, and "12.5abc" gives 12.5.
bool QuickDriftGrid::ApplyEdit(int row, int column, const wxString& text) {
  if (!drift_ || row < 1 || static_cast<size_t>(row) > drift_->drifts.size() || column < 1 || column > 3) return false;
  const double value = std::strtod(text.Left(99).utf8_string().c_str(), nullptr);
  const size_t i = static_cast<size_t>(row - 1);
  DriftStruct edited = drift_->drifts[i];
  if (column == 1) {
    // Negative energies become 0, and so does a NaN, because it fails the comparison.
    const double energy = value >= 0.0 ? value : 0.0;
    if (energy != edited.energy) {
      edited.energy = energy;
      // The old entry goes out first, so that SetCorrection places the edited one in a set without
      // it. If row 2 comes back with k = 2, it now stands in row 3 and the whole grid is redrawn.
      // The return matters: i may now belong to another entry.
      drift_->drifts.erase(drift_->drifts.begin() + static_cast<long>(i));
      const int k = drift_->SetCorrection(edited);
      if (k + 1 != row && grid_.GetWindow()) grid_.GetWindow()->Refresh();
      return true;
    }
  } else if (column == 2) {
    edited.area = value;
  } else {
    edited.correction = value;
  }
  drift_->drifts[i] = edited;
  return true;
}

// The new entry lies 1 above the last energy, so 6.4 is followed by 7.4. In an empty set it keeps
// the default energy.
void QuickDriftGrid::OnAddpt() {
  if (!drift_ || !editable_) return;
  DriftStruct added;
  if (!drift_->drifts.empty()) added.energy = drift_->drifts.back().energy + 1.0;
  const int k = drift_->SetCorrection(added);
  // The grid must have the new row before it can be selected and edited.
  LoadTable();
  cellix::CmnCellix& grid = grid_.Grid();
  grid.ClearSelect(false);
  grid.SetSelect(k + 1, 1, true, true);
  grid.SetCellFocus(k + 1, 1);
  grid.StartEdit();
  EnableButtons();
}

void QuickDriftGrid::OnRemovept() {
  if (!drift_ || !editable_) return;
  cellix::CmnCellix& grid = grid_.Grid();
  bool removed = false;
  // Going from the last row to the first keeps the rows still to be tested in place: with rows 2
  // and 4 selected, erasing 4 doesn't move 2.
  for (int r = static_cast<int>(drift_->drifts.size()); r >= 1; --r) {
    if (grid.GetSelect(r, 1) || grid.GetSelect(r, 2) || grid.GetSelect(r, 3)) {
      drift_->drifts.erase(drift_->drifts.begin() + (r - 1));
      removed = true;
    }
  }
  if (!removed) return;
  // With the date at 0, the reload below shows the text for no date.
  drift_->date = 0;
  grid.ClearSelect(false);
  LoadTable();
}

// Returns false for events of other controls, so that the caller can pass them on.
bool QuickDriftGrid::OnNotify(platform::ui::ControlNotifyEvent& event) {
  if (!grid_.GetWindow() || event.Sender() != grid_.GetWindow()) return false;
  if (event.Code() == cellix::CELLIX_SELECTCHANGE) {
    EnableButtons();
    event.SetReply(1);
    return true;
  }
  return grid_.OnNotify(event);
}

// --- The page ------------------------------------------------------------------

StdQuickDriftPage::StdQuickDriftPage(wxWindow* parent, QuickDriftStruct& drift)
    : velrix::DescriptionPage(parent, IDD_STD_QUICK_DRIFT, "Standard Quick Drift", IDI_STD_QUICK_DRIFT,
                              kStdQuickDriftHelpTopic),
      target_(drift) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  grid_.Create(this, top);
  SetSizerAndFit(top);
  // Edits go to working_, so target_ stays as it was until the page is transferred back.
  grid_.SetDrift(&working_);
  Bind(platform::ui::EVT_CONTROL_NOTIFY, [this](platform::ui::ControlNotifyEvent& event) {
    if (!grid_.OnNotify(event)) event.Skip();
  });
}

bool StdQuickDriftPage::TransferDataToWindow() {
  working_ = target_;
  grid_.LoadTable();
  return true;
}

bool StdQuickDriftPage::TransferDataFromWindow() {
  if (working_ != target_) target_ = working_;
  return true;
}

// The parent window owns the page and deletes it with its other children.
StdQuickDriftPage* BuildDriftDlg(QuickDriftStruct& drift, wxWindow* parent) { return new StdQuickDriftPage(parent, drift); }

// The low byte of pageMask picks the spectrum pages, and a separate bit adds the quick-drift page.
// Returns true when the sheet was closed with OK.
bool EditSpectrumRecord(SpectrumStruct& record, int pageMask, wxWindow* parent, const velrixeds::SheetRunner& run) {
  velrixeds::SpectrumSheet sheet(parent, "Spectrum Properties");
  velrixeds::AddPropertySheets(sheet, record.spectrum, pageMask & 0xFF);
  if (pageMask & StandardCal::kQuickDriftPage) {
    StdQuickDriftPage* page = BuildDriftDlg(record.quickDrift, sheet.GetBookCtrl());
    // Loaded now: OK gives the page's set back, which must be the record's
    // own unless the user changed it.
    page->TransferDataToWindow();
    sheet.AddPage(page);
  }
  sheet.LayoutDialog();
  // A caller can supply run to show the sheet in its own way; an empty run shows it modally.
  return (run ? run(sheet) : sheet.ShowModal()) == wxID_OK;
}

// The returned function copies run but keeps parent as a plain pointer, so parent must outlive it.
StandardCal::SpectrumEditor MakeSpectrumEditor(wxWindow* parent, const velrixeds::SheetRunner& run) {
  return [parent, run](SpectrumStruct& copy, int pageMask) { return EditSpectrumRecord(copy, pageMask, parent, run); };
}

}  // namespace assay::ui
