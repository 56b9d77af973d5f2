// The source spectrum made from a measured spectrum: dialog and command.
#include "velrixeds/ui/createsourcedlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>

#include "kolmmfc/modutil.h"
#include "kolmmfc/ui/docframework.h"
#include "platform/numbers.h"
#include "platform/ui/graph_dc.h"
#include "velrix/scienceui/genlinesource.h"
#include "velrix/scienceui/sourcedoc.h"
#include "velrixeds/ui/dlgcommon.h"

namespace velrixeds {

using platform::ui::ControlNotifyEvent;
using platform::ui::ToWxColour;

namespace {

wxString Wx(const std::string& s) { return wxString::FromUTF8(s); }

// At most this many characters of an ended edit are read.
constexpr size_t kEditTextLimit = 99;

// Row 0 is the header and column 0 the line number, so a line cell has row 1 to lines.size() and
// column 1 or 2; row r stands for lines[r - 1]. With three lines, row 3 passes and row 4 fails.
// Testing row >= 1 first keeps a negative row from becoming a huge unsigned number in the cast.
bool IsLineCell(const SpectrumSourceSettings& s, int row, int col) {
  return row >= 1 && static_cast<size_t>(row) <= s.lines.size() && (col == 1 || col == 2);
}

// The framework's integer exchange: a whole number within [min, max].
bool ExchangeInt(wxTextCtrl* edit, int& value, int min, int max) {
  const std::string text = edit->GetValue().utf8_string();
  double v = 0.0;
  // The range is tested on the double, before the cast to int, so a huge number is refused instead
  // of overflowing. Text such as "12.5" fails because its floor is 12, and a NaN fails because it
  // never equals its own floor. On failure value keeps what it had.
  if (!platform::ParseDouble(text, v) || v != std::floor(v) || v < min || v > max) {
    FrameworkMessage(wxString::Format("Please enter an integer between %d and %d.", min, max),
                     wxTheApp ? wxTheApp->GetAppDisplayName() : wxString());
    if (edit->IsShownOnScreen()) edit->SetFocus();
    edit->SelectAll();
    return false;
  }
  value = static_cast<int>(v);
  return true;
}

}  // namespace

// --- The lines grid ------------------------------------------------------------

int SourceLineRows(const SpectrumSourceSettings& settings) { return 1 + static_cast<int>(settings.lines.size()); }

// Gives the text for painting a cell and also the text a cell edit starts with. Numbers are cut to
// six significant digits, and a row or column outside the grid gives an empty string.
std::string SourceLineCell(const SpectrumSourceSettings& settings, int row, int col) {
  if (row == 0) {
    if (col == 1) return DialogString(kIdsLineEnergy);
    if (col == 2) return DialogString(kIdsLineIntensity);
    return {};
  }
  if (row < 0 || static_cast<size_t>(row) > settings.lines.size()) return {};
  const SourceLine& line = settings.lines[row - 1];
  switch (col) {
    case 0: return platform::FormatPrintf("%d", row);
    case 1: return platform::FormatG(line.energy, 6);
    case 2: return platform::FormatG(line.intensity, 6);
    default: return {};
  }
}

bool SourceLineCanEdit(const SpectrumSourceSettings& settings, int row, int col) {
  return IsLineCell(settings, row, col);
}

// Returns the grid row where the edited line now stands, or -1 when the text or the cell is
// refused. An intensity stays in its row, but a new energy can move the line to another one.
int SourceLineApplyEdit(SpectrumSourceSettings& settings, int row, int col, std::string_view text) {
  if (!IsLineCell(settings, row, col)) return -1;
  // A text that is no number keeps the value (a plain conversion would
  // silently make it 0).
  double v = 0.0;
  if (!platform::ParseDouble(text, v) || !std::isfinite(v)) return -1;
  const unsigned i = static_cast<unsigned>(row - 1);
  if (col == 2) {
    settings.lines[i].intensity = v;
    return row;
  }
  // SetLineEnergy answers with a zero-based index, and the header shifts it by one. If row 3
  // (index 2) is edited and the line lands at index 0, the result is row 1.
  const int landed = settings.SetLineEnergy(i, v);
  return landed < 0 ? -1 : landed + 1;
}

// --- The dialog ------------------------------------------------------------------

CreateSourceDlg::CreateSourceDlg(SpectrumSourceSettings& settings, const Spectrum& spectrum, wxWindow* parent)
    : wxDialog(parent, IDD_CREATE_SOURCE, "Create Source Spectrum", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      settings_(settings),
      spectrum_(spectrum) {
  auto* fields = new wxFlexGridSizer(2, wxSize(8, 6));
  fields->AddGrowableCol(1);
  auto row = [&](const char* label, int id) {
    auto* edit = new wxTextCtrl(this, id);
    fields->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(edit, 1, wxEXPAND);
    return edit;
  };
  energy_ = row("Energy (keV):", IDC_SOURCE_ENERGY);
  current_ = row("Current (mA):", IDC_SOURCE_CURRENT);
  lineWidth_ = row("Line Width (Measured) (keV):", IDC_SOURCE_LINEWIDTH);
  points_ = row("Number of Points:", IDC_SOURCE_POINTS);

  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(fields, 0, wxEXPAND | wxALL, 10);
  combine_ = new wxCheckBox(this, IDC_SOURCE_COMBINE, "Combine Compton peaks");
  outer->Add(combine_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  outer->Add(new wxStaticText(this, wxID_ANY, "Characteristic Lines"), 0, wxLEFT | wxRIGHT, 10);
  cells_.Create(wxHSCROLL | wxVSCROLL | wxBORDER_SUNKEN, wxRect(0, 0, 400, 180), this, IDC_SOURCE_LINES);
  // If the control's window is not of this type, grid_ stays null. The grid steps are guarded by
  // that pointer, so the dialog then works with its fields and check box alone.
  grid_ = dynamic_cast<cellix::CellixWindow*>(cells_.GetWindow());
  if (grid_) {
    grid_->SetMinSize(wxSize(400, 180));
    outer->Add(grid_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  }
  outer->Add(DialogButtons(*this, "Generate"), 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(outer);

  if (grid_) {
    cells_.SetDrawMode(false);
    cellix::CellixProperties p;
    // The properties are read, changed and written back, so that only the background colour
    // differs from what the grid had.
    cells_.GetGridProperties(&p);
    p.backColour = platform::ui::GetSysColour(platform::ui::SysColour::Window);
    cells_.SetGridProperties(&p);
    cells_.SetNumCols(kSourceLineColumns);
    Bind(platform::ui::EVT_CONTROL_NOTIFY, &CreateSourceDlg::OnChildNotify, this);
  }
  // SetValue sends no check box event, so CombineChanged does not run and the lines are loaded
  // here, with the same value as the box shows.
  combine_->SetValue(true);
  // settings_ refers to the caller's object. Loading and cell edits change its lines at once, even
  // if the dialog is cancelled later; the four text fields are copied over only by
  // TransferDataFromWindow.
  settings_.LoadLines(true, spectrum_);
  RefreshGrid();
  if (grid_) cells_.SetDrawMode(true);

  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { CombineChanged(); }, IDC_SOURCE_COMBINE);
  // The event is not skipped, so wxDialog's own OK handling does not run and a refused value keeps
  // the dialog open.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Generate(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { RunHelp("Create_Source_Spectrum_Dialogue.htm"); }, wxID_HELP);
  TransferDataToWindow();
}

bool CreateSourceDlg::TransferDataToWindow() {
  energy_->ChangeValue(Wx(platform::FormatG(settings_.energy, 15)));
  current_->ChangeValue(Wx(platform::FormatG(settings_.current, 15)));
  lineWidth_->ChangeValue(Wx(platform::FormatG(settings_.lineWidth, 15)));
  points_->ChangeValue(wxString::Format("%d", settings_.numPoints));
  return true;
}

// Every field is read into a local first and settings_ is written only after all four have passed,
// so a refusal halfway leaves the old numbers together. Reading stops at the first bad field,
// which means one message at a time.
bool CreateSourceDlg::TransferDataFromWindow() {
  double energy = settings_.energy, current = settings_.current, width = settings_.lineWidth;
  int points = settings_.numPoints;
  if (!velrix::ExchangeDouble(energy_, energy, 1.0, kMaxValue)) return false;
  if (!velrix::ExchangeDouble(current_, current, 0.0, kMaxValue)) return false;
  if (!velrix::ExchangeDouble(lineWidth_, width, 0.0, kMaxLineWidth)) return false;
  if (!ExchangeInt(points_, points, 1, kMaxPoints)) return false;
  settings_.energy = energy;
  settings_.current = current;
  settings_.lineWidth = width;
  settings_.numPoints = points;
  return true;
}

bool CreateSourceDlg::Generate() {
  // An edit still open is ended before the fields are read, so that its text reaches
  // settings_.lines through the CELLIX_EDITEND branch and counts in the generated source.
  if (grid_ && cells_.GetEdit()) cells_.EndEdit(false);
  if (!TransferDataFromWindow()) return false;
  AcceptDialog(*this);
  return true;
}

void CreateSourceDlg::CombineChanged() {
  // An open edit is cancelled before the lines are replaced. Otherwise its text could be stored in
  // a row that by then holds a different line.
  if (grid_ && cells_.GetEdit()) cells_.EndEdit(true);
  settings_.LoadLines(combine_->GetValue(), spectrum_);
  RefreshGrid();
}

// Must follow each reload of the lines, since the row count and the sizes are set here. Drawing is
// off meanwhile and on again at the end. There is at least the header row, even with no lines.
void CreateSourceDlg::RefreshGrid() {
  if (!grid_) return;
  cells_.SetDrawMode(false);
  const int rows = SourceLineRows(settings_);
  cells_.SetNumRows(static_cast<unsigned>(rows));
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  const wxFontMetrics metrics = dc.GetFontMetrics();
  const int widths[kSourceLineColumns] = {5, 25, 25};
  // Widths are counted in average characters of the dialog's font: at 7 pixels a character, the
  // columns get 35, 175 and 175 pixels.
  for (int c = 0; c < kSourceLineColumns; ++c) cells_.SetColWidth(c, widths[c] * metrics.averageWidth);
  // Integer arithmetic, multiplying first: a font height of 15 gives 45 / 2 = 22 pixels.
  const int height = std::abs(metrics.height) * 3 / 2;
  for (int r = 0; r < rows; ++r) cells_.SetRowHeight(r, height);
  grid_->Refresh();
  cells_.SetDrawMode(true);
}

// Paints one cell from settings_, so the grid keeps no text that could go stale. The header and
// the number column return early and never show selection or focus; only the energy and intensity
// cells fill their own background.
void CreateSourceDlg::DrawCell(const cellix::CellixDrawItem& item) {
  using platform::ui::SysColour;
  wxDC& dc = *item.dc;
  const int row = item.item->row, col = item.item->col;
  const wxRect r = item.rcItem.ToWx();
  const auto sys = [](SysColour c) { return ToWxColour(platform::ui::GetSysColour(c)); };
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const wxString text = Wx(SourceLineCell(settings_, row, col));
  if (row == 0) {
    wxFont semibold = grid_->GridFont();
    semibold.SetNumericWeight(600);
    dc.SetFont(semibold);
    dc.SetTextForeground(sys(SysColour::ButtonText));
    // Centres the heading: in a cell at x 10 and 100 wide, a text 40 wide starts at 10 + 50 - 20 =
    // 40.
    dc.DrawText(text, r.x + r.width / 2 - dc.GetTextExtent(text).x / 2, r.y);
    return;
  }
  if (col == 0) {
    dc.SetTextForeground(sys(SysColour::ButtonText));
    dc.DrawText(text, r.x + 5, r.y);
    return;
  }
  const bool selected = (item.itemState & cellix::ODS_SELECTED) != 0;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(selected ? sys(SysColour::Highlight) : sys(SysColour::Window)));
  dc.DrawRectangle(r);
  dc.SetTextForeground(selected ? sys(SysColour::HighlightText) : sys(SysColour::WindowText));
  dc.DrawText(text, r.x + 5, r.y);
  if ((item.itemState & cellix::ODS_FOCUS) && cells_.IsCellFocus(row, col)) platform::ui::DrawFocusRect(dc, r);
}

void CreateSourceDlg::OnChildNotify(ControlNotifyEvent& event) {
  // Notifications from other controls are skipped, so that they travel on to their own handlers.
  // Past this test grid_ is not null, which DrawCell relies on.
  if (!grid_ || event.Sender() != grid_) {
    event.Skip();
    return;
  }
  switch (event.Code()) {
    case cellix::CELLIX_DRAWITEM:
      DrawCell(*event.Record<cellix::CellixDrawItem>());
      event.SetReply(1);
      break;
    case cellix::CELLIX_DBLCLICK: {
      auto* rec = event.Record<cellix::CellixMouseNotify>();
      event.SetReply(SourceLineCanEdit(settings_, rec->row, rec->col) ? 1 : 0);
      break;
    }
    case cellix::CELLIX_CHAR: {
      auto* rec = event.Record<cellix::CellixCharNotify>();
      event.SetReply(0);
      if (!SourceLineCanEdit(settings_, rec->focusRow, rec->focusCol)) break;
      // The cast to unsigned char keeps a byte above 127 from being sign-extended: 0xE9 becomes
      // 233.
      const wchar_t ch = rec->unicode ? rec->unicode : static_cast<unsigned char>(rec->character);
      if (!cells_.StartEdit()) break;
      // A typed character replaces the text in the new edit, while Enter opens the edit and leaves
      // its text alone.
      if (ch != L'\r' && ch != L'\n')
        if (wxTextCtrl* edit = cells_.GetEdit()) {
          edit->ChangeValue(wxString(ch));
          edit->SetInsertionPointEnd();
        }
      break;
    }
    case cellix::CELLIX_EDITSTART: {
      auto* rec = event.Record<cellix::CellixEditNotify>();
      if (!SourceLineCanEdit(settings_, rec->row, rec->col) || !rec->edit) {
        event.SetReply(0);
        break;
      }
      velrix::PrepareCellEdit(*rec->edit, Wx(SourceLineCell(settings_, rec->row, rec->col)));
      event.SetReply(1);
      break;
    }
    case cellix::CELLIX_EDITEND: {
      auto* rec = event.Record<cellix::CellixEditNotify>();
      event.SetReply(1);
      if (!rec->edit || !SourceLineCanEdit(settings_, rec->row, rec->col)) break;
      // A cancelled edit stores nothing; the cell is only painted again from the settings.
      if (rec->cancel) {
        cells_.RedrawCell(rec->row, rec->col, false);
        break;
      }
      const wxString text = rec->edit->GetValue().Left(kEditTextLimit);
      const int landed = SourceLineApplyEdit(settings_, rec->row, rec->col, text.utf8_string());
      // When the line has moved, other rows have changed too and the whole grid is repainted. A
      // refused text (-1) or an unmoved line needs just its own cell, which then shows the stored
      // value.
      if (landed >= 0 && landed != rec->row)
        grid_->Refresh();
      else
        cells_.RedrawCell(rec->row, rec->col, false);
      break;
    }
    default: event.Skip(); break;
  }
}

// --- The command ----------------------------------------------------------------

velrix::SourceDoc* CreateSSP(wxWindow* parent, const Spectrum& spectrum, double lineWidthKeV,
                             const std::function<int(CreateSourceDlg&)>& run) {
  // The settings live only for this call, so whatever a cancelled dialog changed in them is
  // dropped.
  SpectrumSourceSettings settings(spectrum, lineWidthKeV);
  int result = wxID_CANCEL;
  {
    CreateSourceDlg dialog(settings, spectrum, parent);
    // A given run stands in for ShowModal and must return wxID_OK for a source to be made. The
    // block destroys the dialog before any later message appears.
    result = run ? run(dialog) : dialog.ShowModal();
  }
  if (result != wxID_OK) return nullptr;
  velrix::SourceDistribution source;
  if (!settings.FillSource(spectrum, source)) {
    ShowMessage(MessageKind::Error,
                "The spectrum has neither a background nor characteristic lines: no source spectrum was made.",
                "Create Source Spectrum");
    return nullptr;
  }
  velrix::SourceDoc* doc = velrix::OpenGeneratedSource(source);
  // A null result can therefore mean a cancel, a spectrum with nothing to build from or a missing
  // document; the last two have already been reported to the user.
  if (!doc)
    ShowMessage(MessageKind::Error, "Source spectrum documents are not available: no source spectrum was made.",
                "Create Source Spectrum");
  return doc;
}

}  // namespace velrixeds
