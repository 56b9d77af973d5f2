// The grid editors of the quick-drift corrections and the MCA energy
// calibration, and the Setup Energy Calibration command.
#include "harvest/ui/correctiongrid.h"

#include <wx/button.h>
#include <wx/log.h>
#include <wx/dc.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <ctime>

#include "cellix/ui/cellix_window.h"
#include "kolmmfc/ui/docframework.h"
#include "harvest/runrecords.h"
#include "harvest/runstatus.h"
#include "platform/ui/notify.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/edsview.h"

namespace {

wxString Str(int id) { return wxString::FromUTF8(LoadHarvestString(id)); }
cellix::Colour ToColour(const wxColour& c) { return cellix::CellixRGB(c.Red(), c.Green(), c.Blue()); }

// String ids for Str: a question for each of the three buttons that overwrite values, and the text
// ShowDate puts in place of a date.
constexpr int kIdsAskAssignDrift = 4373;
constexpr int kIdsAskUpdateDrift = 4375;
constexpr int kIdsAskAssignCal = 4364;
constexpr int kIdsNone = 4374;

// The function-local static is built on first use and returned by reference, so
// SetCorrectionQuestion can replace it for every later AskUser call in the process.
CorrectionQuestion& Question() {
  static CorrectionQuestion ask;
  return ask;
}

// An installed question answers in place of the message box and isn't given the parent window.
// With the box, any result other than wxYES counts as no.
bool AskUser(const wxString& text, const wxString& caption, wxWindow* parent) {
  if (Question()) return Question()(text, caption);
  return wxMessageBox(text, caption, wxYES_NO | wxICON_QUESTION, parent) == wxYES;
}

// Gate for taking drift values from a spectrum: it needs a document, at least one marked peak and
// a completed fit. UpdateButtons and the handlers share it, so a null document is accepted here.
bool HasFittedPeaks(velrixeds::EDSDoc* document) {
  if (!document) return false;
  const velrixeds::Spectrum& s = document->GetSpectrum();
  return !s.markedPks.pks.empty() && s.markedPks.IsFitted();
}

}  // namespace

// Hands back the question it replaces so that a caller can restore it later. Installing an empty
// one brings the message box back.
CorrectionQuestion SetCorrectionQuestion(CorrectionQuestion ask) {
  CorrectionQuestion previous = Question();
  Question() = std::move(ask);
  return previous;
}

// --- The grid ----------------------------------------------------------------

CorrectionGrid::CorrectionGrid(wxWindow& owner, CorrectionTable& table) : owner_(owner), table_(table) {}

// Makes just the window, as a child of the owner. Columns and properties wait for SetUp, which the
// first Refresh runs.
bool CorrectionGrid::Create(const wxRect& rect) {
  return grid_.Create(wxVSCROLL | wxHSCROLL | wxBORDER_SUNKEN, rect, &owner_, kIdCorrGrid);
}

void CorrectionGrid::SetUp() {
  grid_.SetDrawMode(false);
  cellix::CellixProperties props;
  // The current properties are read first so that fields not assigned below keep their values when
  // the whole structure is written back.
  grid_.GetGridProperties(&props);
  props.horzLines = false;
  props.backColour = ToColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
  props.resizeRows = false;
  props.multiSelect = true;
  props.autoHideVScroll = true;
  props.autoHideHScroll = true;
  props.vertLines = true;
  props.resizeCols = true;
  props.showFocusHeaders = true;
  props.selectMode = 2;
  props.rowHeaderStyle = 1;
  props.colHeaderStyle = 1;
  grid_.SetGridProperties(&props);
  grid_.SetNumCols(static_cast<unsigned>(table_.Columns()));
  grid_.SetDrawMode(true);
}

// Rebuilds the grid's dimensions from the table and then reports through onChange. Without a
// window it returns early and onChange doesn't run.
void CorrectionGrid::Refresh() {
  if (!grid_.GetWindow()) return;
  // Fewer than two columns is taken as the sign that SetUp hasn't run on this window yet.
  if (grid_.GetNumCols() < 2) SetUp();
  grid_.SetDrawMode(false);
  // Row 0 holds the titles, so three entries give four rows, and an empty table still shows its
  // titles.
  const unsigned rows = static_cast<unsigned>(table_.Entries()) + 1;
  grid_.SetNumRows(rows);
  const int charWidth = owner_.GetCharWidth();
  for (int c = 0; c < table_.Columns(); ++c) grid_.SetColWidth(c, charWidth * table_.WidthChars(c));
  // One and a half text lines in whole pixels: a character height of 15 gives 22.
  const int rowHeight = owner_.GetCharHeight() * 3 / 2;
  for (unsigned r = 0; r < rows; ++r) grid_.SetRowHeight(static_cast<int>(r), rowHeight);
  grid_.GetWindow()->Refresh(false);
  grid_.SetDrawMode(true);
  if (onChange) onChange();
}

void CorrectionGrid::Add() {
  // The table's result is shifted past the title row: a returned 2 is grid row 3.
  const int row = table_.Add() + 1;
  // The new row has to exist in the grid before it can take the focus, the selection and the
  // editor.
  Refresh();
  grid_.ClearSelect(true);
  grid_.SetCellFocus(row, 1);
  grid_.SetSelect(row, 1, true, true);
  grid_.StartEdit();
  // Refresh has already called this, but before the new cell was selected, so whatever depends on
  // the selection must be updated again.
  if (onChange) onChange();
}

// The table decides which entries to drop by asking, for each row it offers, whether a cell there
// is selected. The row is used unchanged as a grid row, so it has to count the title row. Column 0
// holds the row number and is left out of the test.
bool CorrectionGrid::Remove() {
  const int last = table_.Columns() - 1;
  const bool removed = table_.Remove([this, last](int row) {
    for (int c = 1; c <= last; ++c)
      if (grid_.GetSelect(row, c)) return true;
    return false;
  });
  if (removed) {
    // Cleared before Refresh, so that entries moving up into the freed rows don't appear selected
    // and onChange sees no stale selection.
    grid_.ClearSelect(false);
    Refresh();
  }
  return removed;
}

// Closes an open editor so that its text goes to the table through the CELLIX_EDITEND case of
// OnNotify. Without an open editor it does nothing.
void CorrectionGrid::EndEdit() {
  if (grid_.GetEdit()) grid_.EndEdit(false);
}

// Paints three kinds of cell: values with their own background, row numbers in column 0 and titles
// in row 0. The corner cell at 0, 0 gets no text.
void CorrectionGrid::DrawCell(wxDC& dc, const wxRect& rect, int row, int col, unsigned state) {
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  if (row >= 1 && col >= 1) {
    const bool selected = (state & cellix::ODS_SELECTED) != 0;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_WINDOW)));
    dc.DrawRectangle(rect);
    const std::string text = table_.CellText(row, col);
    if (!text.empty()) {
      dc.SetTextForeground(
          wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT));
      dc.DrawText(wxString::FromUTF8(text), rect.x + 5, rect.y);
    }
    if ((state & cellix::ODS_FOCUS) && grid_.IsCellFocus(row, col)) {
      // The transparent brush leaves just the dotted outline; a filled rectangle here would cover
      // the text drawn above.
      dc.SetBrush(*wxTRANSPARENT_BRUSH);
      dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT), 1, wxPENSTYLE_DOT));
      dc.DrawRectangle(rect);
    }
  } else if (row >= 1 && col == 0) {
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    dc.DrawText(wxString::Format("%d", row), rect.x + 5, rect.y);
  } else if (row == 0 && col >= 1) {
    wxFont font = owner_.GetFont();
    font.SetWeight(wxFONTWEIGHT_SEMIBOLD);
    dc.SetFont(font);
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    const wxString title = wxString::FromUTF8(table_.Title(col));
    const wxSize extent = dc.GetTextExtent(title);
    // Centres the title: 60 pixels of text in a 100 pixel column start 20 in. A title wider than
    // its column gets a negative offset and runs over on both sides.
    dc.DrawText(title, rect.x + (rect.width - extent.x) / 2, rect.y);
  }
}

// Returns false for another window's event or a code not handled here, which lets the owner skip
// the event so that other handlers can see it.
bool CorrectionGrid::OnNotify(platform::ui::ControlNotifyEvent& event) {
  if (!grid_.GetWindow() || event.Sender() != grid_.GetWindow()) return false;
  switch (event.Code()) {
    case cellix::CELLIX_DRAWITEM: {
      const auto& item = *event.Record<cellix::CellixDrawItem>();
      // The row comes through the item pointer, the column through itemData.
      DrawCell(*item.dc, item.rcItem.ToWx(), item.item->row, item.itemData, item.itemState);
      event.SetReply(1);
      break;
    }
    case cellix::CELLIX_DBLCLICK: {
      const auto& n = *event.Record<cellix::CellixMouseNotify>();
      // Replies 1 just for an editable column below the title row.
      event.SetReply(n.row != 0 && table_.Editable(n.col) ? 1 : 0);
      break;
    }
    case cellix::CELLIX_EDITSTART: {
      const auto& n = *event.Record<cellix::CellixEditNotify>();
      if (n.row == 0 || !table_.Editable(n.col) || !n.edit) {
        event.SetReply(0);
        break;
      }
      // The editor starts from the table's text. ChangeValue is used because, unlike SetValue, it
      // sends no text event.
      n.edit->ChangeValue(wxString::FromUTF8(table_.CellText(n.row, n.col)));
      n.edit->SetMargins(4, 0);
      n.edit->SelectAll();
      event.SetReply(1);
      break;
    }
    case cellix::CELLIX_CHAR: {
      const auto& n = *event.Record<cellix::CellixCharNotify>();
      // Typing on a focused, editable cell opens the editor. Return and newline leave its text as
      // it is; another character replaces the content, and the caret moves behind it so that the
      // next key appends.
      if (n.focusRow > 0 && table_.Editable(n.focusCol) && grid_.StartEdit()) {
        wxTextCtrl* edit = grid_.GetEdit();
        if (edit && n.unicode != '\r' && n.unicode != '\n') {
          edit->ChangeValue(wxString(n.unicode));
          edit->SetInsertionPointEnd();
        }
      }
      event.SetReply(0);
      break;
    }
    case cellix::CELLIX_EDITEND: {
      const auto& n = *event.Record<cellix::CellixEditNotify>();
      if (n.row > 0 && table_.Editable(n.col)) {
        // A cancelled edit, or one without a control, leaves the table alone and just repaints the
        // cell the editor covered.
        if (n.cancel || !n.edit) {
          grid_.RedrawCell(n.row, n.col, true);
        } else {
          // The limit counts characters and is applied before the UTF-8 conversion, so no encoded
          // character is cut in two, and the result may exceed 100 bytes.
          const std::string text = n.edit->GetValue().Left(100).utf8_string();
          // The table says how far the change reaches: GridRedraw::grid rebuilds rows and sizes,
          // anything else repaints the edited cell.
          if (table_.Apply(n.row, n.col, text) == GridRedraw::grid)
            Refresh();
          else
            grid_.RedrawCell(n.row, n.col, true);
          // Needed for the single-cell case, which doesn't pass through Refresh; after a Refresh
          // the callback simply runs twice.
          if (onChange) onChange();
        }
      }
      event.SetReply(1);
      break;
    }
    case cellix::CELLIX_SELECTCHANGE:
      if (onChange) onChange();
      break;
    default:
      return false;
  }
  return true;
}

namespace {

// The grid, wide enough for all its columns, with the buttons beside it.
wxBoxSizer* GridWithButtons(wxWindow* owner, CorrectionGrid& grid, const CorrectionTable& table,
                            std::initializer_list<std::pair<int, const char*>> buttons) {
  int chars = 0;
  for (int c = 0; c < table.Columns(); ++c) chars += table.WidthChars(c);
  // Column 0 is included in the sum: 40 characters at 7 pixels each give 280, plus 24.
  const wxSize size(chars * owner->GetCharWidth() + 24, 200);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // A failed creation is logged and the grid left out of the row, while the buttons are still laid
  // out.
  if (!grid.Create(wxRect(wxPoint(0, 0), size))) wxLogError("The correction grid could not be created.");
  if (grid.Window()) {
    grid.Window()->SetMinSize(size);
    row->Add(grid.Window(), 1, wxEXPAND | wxALL, 4);
  }
  auto* column = new wxBoxSizer(wxVERTICAL);
  for (const auto& [id, label] : buttons) column->Add(new wxButton(owner, id, label), 0, wxEXPAND | wxBOTTOM, 4);
  row->Add(column, 0, wxALL, 4);
  return row;
}

}  // namespace

// --- Quick-Drift page ----------------------------------------------------------

QuickDriftTab::QuickDriftTab(wxWindow* parent, velrixeds::EDSDoc* document, QuickDriftStruct& drift)
    : velrix::DescriptionPage(parent, 4327, "Quick-Drift", 4324, "Quick_Drift_Tab.htm"),
      document_(document),
      drift_(drift),
      working_(drift) {
  grid_ = std::make_unique<CorrectionGrid>(*this, table_);
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* dateRow = new wxBoxSizer(wxHORIZONTAL);
  dateRow->Add(new wxStaticText(this, wxID_ANY, "Correction Date:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  date_ = new wxStaticText(this, kIdCorrDate, wxString());
  dateRow->Add(date_, 1, wxALIGN_CENTER_VERTICAL);
  top->Add(dateRow, 0, wxEXPAND | wxALL, 6);
  top->Add(GridWithButtons(this, *grid_, table_,
                           {{kIdCorrAdd, "Add"},
                            {kIdCorrRemove, "Remove"},
                            {kIdCorrAssign, "Assign EDS"},
                            {kIdCorrUpdate, "Update"},
                            {kIdCorrMark, "Mark Peaks"}}),
           1, wxEXPAND);
  SetSizerAndFit(top);
  // Set after the buttons exist, because UpdateButtons uses them unchecked, and before
  // TransferDataToWindow, whose Refresh gives them their first state.
  grid_->onChange = [this] { UpdateButtons(); };
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Add(); }, kIdCorrAdd);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Remove(); }, kIdCorrRemove);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AssignEDS(); }, kIdCorrAssign);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Update(); }, kIdCorrUpdate);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { MarkPeaks(); }, kIdCorrMark);
  Bind(platform::ui::EVT_CONTROL_NOTIFY, [this](platform::ui::ControlNotifyEvent& e) {
    // An edit arrives as a notification, so the date is brought up to date after each one the grid
    // handles, painting included. ShowDate's label comparison keeps that cheap.
    if (!grid_->OnNotify(e)) e.Skip();
    else ShowDate();
  });
  TransferDataToWindow();
}

// Gives null for an id that isn't a button of this page. UpdateButtons doesn't check, so the ids
// it uses must stay in the list given to GridWithButtons.
wxButton* QuickDriftTab::Button(int id) const { return dynamic_cast<wxButton*>(FindWindow(id)); }

// Starts again from the caller's values, dropping changes held in working_.
bool QuickDriftTab::TransferDataToWindow() {
  working_ = drift_;
  grid_->Refresh();
  ShowDate();
  return true;
}

bool QuickDriftTab::TransferDataFromWindow() {
  // Must come before the copy, or text still in an open editor would be missing from the result.
  grid_->EndEdit();
  drift_ = working_;
  return true;
}

void QuickDriftTab::ShowDate() {
  wxString text = Str(kIdsNone);
  // A date of 0 stands for no date and shows the kIdsNone text; other values are shown in local
  // time.
  if (working_.date != 0) {
    std::tm local{};
    localtime_r(&working_.date, &local);
    char buffer[128];
    std::strftime(buffer, sizeof buffer, "%c", &local);
    text = wxString::FromUTF8(buffer);
  }
  if (date_->GetLabel() != text) date_->SetLabel(text);
}

// Taking values from the spectrum needs fitted peaks, while marking peaks in it needs just a
// document.
void QuickDriftTab::UpdateButtons() {
  Button(kIdCorrRemove)->Enable(grid_->HasSelection());
  const bool fitted = HasFittedPeaks(document_);
  Button(kIdCorrAssign)->Enable(fitted);
  Button(kIdCorrUpdate)->Enable(fitted);
  Button(kIdCorrMark)->Enable(document_ != nullptr);
}

void QuickDriftTab::Remove() {
  grid_->Remove();
  ShowDate();
}

// The document's name serves as the caption, or an empty one without a document.
bool QuickDriftTab::Ask(int textId) {
  return AskUser(Str(textId), document_ ? document_->GetUserReadableName() : wxString(), this);
}

// Takes the drift areas from the spectrum and clears the date, so the page shows none until Update
// sets one. Only working_ changes; the caller's structure waits for TransferDataFromWindow.
void QuickDriftTab::AssignEDS() {
  if (!HasFittedPeaks(document_) || !Ask(kIdsAskAssignDrift)) return;
  working_.date = 0;
  working_.SetDriftAreas(document_->GetSpectrum());
  grid_->Refresh();
  ShowDate();
}

void QuickDriftTab::Update() {
  if (!HasFittedPeaks(document_) || !Ask(kIdsAskUpdateDrift)) return;
  // Update stamps the corrections with the current time, where AssignEDS resets the date to 0.
  working_.date = std::time(nullptr);
  working_.SetDriftCorrs(document_->GetSpectrum());
  grid_->Refresh();
  ShowDate();
}

// Works the other way round from AssignEDS: working_ is applied to the document's spectrum at
// once, without a question and without waiting for TransferDataFromWindow.
void QuickDriftTab::MarkPeaks() {
  if (!document_) return;
  working_.AssignDrift(document_->GetSpectrum());
  // Hint 8 with the graph view's key: the spectrum's views redraw its
  // marked peaks, and a calibration's spectrum view takes them as its
  // template's lines.
  document_->UpdateEDSViews(velrixeds::kEDSHintMarkedPeaks);
  // Changed marks can change the result of HasFittedPeaks, on which Assign EDS and Update depend.
  UpdateButtons();
}

// --- Energy Calibration dialog -------------------------------------------------

EnergyCalDlg::EnergyCalDlg(velrixeds::EDSDoc* document, CalBlockArray& block, wxWindow* parent)
    : wxDialog(parent, 4326, "Energy Calibration", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      document_(document),
      block_(block),
      working_(block) {
  grid_ = std::make_unique<CorrectionGrid>(*this, table_);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, wxID_ANY, "Calibration Parameters"), 0, wxALL, 6);
  top->Add(GridWithButtons(this, *grid_, table_,
                           {{kIdCorrAdd, "Add"}, {kIdCorrRemove, "Remove"}, {kIdCorrAssign, "Assign EDS"}}),
           1, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  // With the standard ids, wxDialog runs TransferDataFromWindow on OK and skips it on Cancel,
  // which leaves block_ as it was.
  buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxLEFT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxLEFT, 6);
  buttons->Add(new wxButton(this, wxID_HELP, "Help"), 0, wxLEFT, 6);
  top->Add(buttons, 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  grid_->onChange = [this] { UpdateButtons(); };
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { grid_->Add(); }, kIdCorrAdd);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { grid_->Remove(); }, kIdCorrRemove);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AssignEDS(); }, kIdCorrAssign);
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { RunHelp("InstrumentCal_Dialogue.htm"); }, wxID_HELP);
  Bind(platform::ui::EVT_CONTROL_NOTIFY, [this](platform::ui::ControlNotifyEvent& e) {
    if (!grid_->OnNotify(e)) e.Skip();
  });
  TransferDataToWindow();
}

wxButton* EnergyCalDlg::Button(int id) const { return dynamic_cast<wxButton*>(FindWindow(id)); }

bool EnergyCalDlg::TransferDataToWindow() {
  working_ = block_;
  grid_->Refresh();
  return true;
}

// Writes through block_ into the caller's array, which SetupEnergyCal stores once the dialog has
// closed.
bool EnergyCalDlg::TransferDataFromWindow() {
  grid_->EndEdit();
  block_ = working_;
  return true;
}

void EnergyCalDlg::UpdateButtons() {
  Button(kIdCorrRemove)->Enable(grid_->HasSelection());
  Button(kIdCorrAssign)->Enable(document_ != nullptr);
}

void EnergyCalDlg::AssignEDS() {
  if (!document_) return;
  if (!AskUser(Str(kIdsAskAssignCal), document_->GetUserReadableName(), this)) return;
  // Filled by SpectrumCalEntry through references and used only when it returns true; on failure
  // working_ stays unchanged.
  double energy = 0, factor = 1, offset = 0;
  if (!SpectrumCalEntry(document_->GetSpectrum(), energy, factor, offset)) {
    velrix::ShowPageMessage(velrix::PageMessageIcon::Error,
                            "The spectrum has no energy calibration to take (no channels, range or gain).",
                            GetTitle());
    return;
  }
  working_.SetEntry(energy, factor, offset);
  // A full Refresh, since the new entry may alter the number of rows.
  grid_->Refresh();
}

// Reads the spectrometer settings first, because their MCA name and channel select the calibration
// to load and store. The dialog edits the local block by reference, and ShowModal returns before
// that block goes away.
void SetupEnergyCal(velrixeds::EDSDoc* document, wxWindow* parent) {
  SpectrometerStruct spectrometer;
  spectrometer.ReadINI();
  CalBlockArray block;
  block.ReadRegistry(spectrometer.mcaName.c_str(), spectrometer.mcaChannel);
  EnergyCalDlg dialog(document, block, parent);
  // Leaving by anything but OK skips the write, so the stored calibration stays as it was.
  if (dialog.ShowModal() != wxID_OK) return;
  if (!block.WriteRegistry(spectrometer.mcaName.c_str(), spectrometer.mcaChannel))
    velrixeds::GetEDSViewContext().ShowMessage("The energy calibration could not be stored.", "Energy Calibration",
                                               wxOK | wxICON_ERROR, parent);
}
