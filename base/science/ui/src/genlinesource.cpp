/*
 * Lets the user type in an X-ray source line by line and opens the result as a new source
 * document. The dialog works on a SourceDistribution it holds by reference, and the grid keeps no
 * copy of the texts: DrawCell fetches them from that object at paint time, and OnChildNotify
 * passes finished edits back to it. Line changes therefore reach the source at once, while the
 * description, type, energy and current are copied only when Generate accepts them.
 * GenerateLineSource runs the dialog on a local source, so cancelling drops everything, and
 * OpenGeneratedSource copies an accepted one into a document.
 */
#include "velrix/scienceui/genlinesource.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "kolmmfc/ui/docframework.h"
#include "platform/numbers.h"
#include "platform/ui/graph_dc.h"
#include "velrix/scienceui/sourcedoc.h"
#include "velrix/scienceui/sourceresources.h"
#include "velrix/scienceui/sourcetable.h"

namespace velrix {

using platform::ui::ControlNotifyEvent;
using platform::ui::ToWxColour;

namespace {

wxString Wx(const std::string& s) { return wxString::FromUTF8(s); }

// At most this many characters of an ended edit are read.
constexpr size_t kEditTextLimit = 99;

}  // namespace

// The source must outlive the dialog, since the grid goes on reading and changing it through the
// reference.
GenLineSourceDlg::GenLineSourceDlg(wxWindow* parent, SourceDistribution& source)
    : wxDialog(parent, wxID_ANY, "Generate Line Source", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      source_(source) {
  auto* fields = new wxFlexGridSizer(2, wxSize(8, 6));
  fields->AddGrowableCol(1);
  auto row = [&](const char* label, wxWindow* control) {
    fields->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(control, 1, wxEXPAND);
  };
  row("Description:", description_ = new wxTextCtrl(this, IDC_DESCRIPTION, Wx(source.description)));
  type_ = new wxChoice(this, IDC_SOURCE_TYPE);
  for (int t = 0; t < 3; ++t) type_->Append(Wx(GetSourceTypeStr(t)));
  // The list position is the source type itself, 0 to 2. Another value leaves the choice empty,
  // and TransferDataFromWindow then keeps the stored type.
  type_->SetSelection(source.type >= 0 && source.type < 3 ? source.type : wxNOT_FOUND);
  row("Source Type:", type_);
  row("Energy (keV):", energy_ = new wxTextCtrl(this, IDC_ENERGY, Wx(platform::FormatG(source.energy, 15))));
  row("Current (mA):", current_ = new wxTextCtrl(this, IDC_CURRENT, Wx(platform::FormatG(source.current, 15))));

  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(fields, 0, wxEXPAND | wxALL, 10);
  outer->Add(new wxStaticText(this, wxID_ANY, "Lines"), 0, wxLEFT | wxRIGHT, 10);
  cells_.Create(wxHSCROLL | wxVSCROLL | wxBORDER_SUNKEN, wxRect(0, 0, 460, 180), this, IDC_LINES);
  // The cast gives null when no grid window of this type was made. The dialog still works without
  // it, which is why the grid code tests grid_ first.
  grid_ = dynamic_cast<cellix::CellixWindow*>(cells_.GetWindow());
  if (grid_) {
    grid_->SetMinSize(wxSize(460, 180));
    outer->Add(grid_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  }
  auto* lineButtons = new wxBoxSizer(wxHORIZONTAL);
  lineButtons->Add(new wxButton(this, IDC_ADD, "Add"), 0, wxRIGHT, 6);
  lineButtons->Add(remove_ = new wxButton(this, IDC_REMOVE, "Remove"));
  outer->Add(lineButtons, 0, wxALL, 10);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_OK, "Generate"), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_HELP, "Help"));
  outer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(outer);

  if (grid_) {
    // Drawing stays off until the columns, rows and sizes are set, so no half-built grid is
    // painted.
    cells_.SetDrawMode(false);
    cellix::CellixProperties p;
    // The current properties are fetched first so that those not named below keep their values
    // when the structure is written back.
    cells_.GetGridProperties(&p);
    p.horzLines = false;
    p.backColour = platform::ui::GetSysColour(platform::ui::SysColour::Window);
    p.resizeRows = false;
    p.multiSelect = p.autoHideVScroll = p.autoHideHScroll = p.showFocusHeaders = true;
    p.vertLines = p.resizeCols = true;
    p.selectMode = 2;
    p.rowHeaderStyle = p.colHeaderStyle = 1;
    cells_.SetGridProperties(&p);
    // The column count must be set before RefreshGrid, which gives every column a width.
    cells_.SetNumCols(kLineGridColumns);
    Bind(platform::ui::EVT_CONTROL_NOTIFY, &GenLineSourceDlg::OnChildNotify, this);
    RefreshGrid();
    cells_.SetDrawMode(true);
  }
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddLine(); }, IDC_ADD);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RemoveSelectedLines(); }, IDC_REMOVE);
  // This handler does not skip the event, so wxDialog's own OK handling does not run and Generate
  // alone decides whether the dialog closes.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Generate(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { RunHelp("GenLineSourceDlg.htm"); }, wxID_HELP);
}

// Call this after the number of lines changes. It takes the row count from the source, sizes the
// cells and sets the Remove button from the grid's selection.
void GenLineSourceDlg::RefreshGrid() {
  if (!grid_) return;
  cells_.SetDrawMode(false);
  cells_.SetNumRows(static_cast<unsigned>(LineGridRows(source_)));
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  const wxFontMetrics metrics = dc.GetFontMetrics();
  // Widths are given in average characters of the dialog font, so with a 6 pixel average the
  // energy column is 20 * 6 = 120 pixels wide.
  const int widths[kLineGridColumns] = {5, 20, 20, 30};
  for (int c = 0; c < kLineGridColumns; ++c) cells_.SetColWidth(c, widths[c] * metrics.averageWidth);
  // Rows are one and a half times the font height in whole pixels: 16 gives 24, and 15 gives 22.
  const int height = std::abs(metrics.height) * 3 / 2;
  for (int r = 0; r < LineGridRows(source_); ++r) cells_.SetRowHeight(r, height);
  grid_->Refresh();
  cells_.SetDrawMode(true);
  remove_->Enable(cells_.HasSelect());
}

// Row 0 holds the titles and column 0 the row numbers, so line n of the source is drawn in row n
// although its vector index is n - 1.
void GenLineSourceDlg::DrawCell(const cellix::CellixDrawItem& item) {
  using platform::ui::SysColour;
  wxDC& dc = *item.dc;
  const int row = item.item->row, col = item.item->col;
  const wxRect r = item.rcItem.ToWx();
  const auto sys = [](SysColour c) { return ToWxColour(platform::ui::GetSysColour(c)); };
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  if (row == 0) {
    if (col == 0) return;
    // The first entry only fills the place of column 0, which has already returned, so that col
    // can index the array directly.
    const int ids[] = {0, kIdsLineEnergy, kIdsLineIntensity, kIdsLineName};
    wxFont bold = grid_->GridFont();
    bold.SetNumericWeight(600);
    dc.SetFont(bold);
    dc.SetTextForeground(sys(SysColour::ButtonText));
    const wxString title = Wx(SourceString(ids[col]));
    // The title is centred by its measured width: in a cell at x = 100, 80 wide, a 40 pixel title
    // starts at 100 + 40 - 20 = 120. The bold font has to be set before this measurement.
    dc.DrawText(title, r.x + r.width / 2 - dc.GetTextExtent(title).x / 2, r.y);
    return;
  }
  if (col == 0) {
    dc.SetTextForeground(sys(SysColour::ButtonText));
    dc.DrawText(wxString::Format("%d", row), r.x + 5, r.y);
    return;
  }
  const bool selected = (item.itemState & cellix::ODS_SELECTED) != 0;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(selected ? sys(SysColour::Highlight) : sys(SysColour::Window)));
  dc.DrawRectangle(r);
  // A row past the last line gets its background but no text, which also keeps LineGridCell from
  // being asked for a line that does not exist.
  if (row <= static_cast<int>(source_.lines.size())) {
    dc.SetTextForeground(selected ? sys(SysColour::HighlightText) : sys(SysColour::WindowText));
    dc.DrawText(Wx(LineGridCell(source_, row, col)), r.x + 5, r.y);
  }
  if ((item.itemState & cellix::ODS_FOCUS) && cells_.IsCellFocus(row, col)) platform::ui::DrawFocusRect(dc, r);
}

// The grid reports painting, keys and edits through this one event and reads the answer from the
// reply. Notifications from other senders and codes not handled here are skipped so other handlers
// can see them.
void GenLineSourceDlg::OnChildNotify(ControlNotifyEvent& event) {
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
      event.SetReply(rec->row > 0 && rec->col > 0 ? 1 : 0);
      break;
    }
    case cellix::CELLIX_CHAR: {
      auto* rec = event.Record<cellix::CellixCharNotify>();
      event.SetReply(0);
      if (rec->focusRow <= 0 || rec->focusCol <= 0) break;
      // The wide character is used when there is one. The cast to unsigned char keeps a narrow
      // byte above 127 from turning negative on its way to wchar_t.
      const wchar_t ch = rec->unicode ? rec->unicode : static_cast<unsigned char>(rec->character);
      if (!cells_.StartEdit()) break;
      // Return opens the editor and leaves its text alone. Another character replaces the text,
      // with the caret set after it so that typing carries on.
      if (ch != L'\r' && ch != L'\n') {
        if (wxTextCtrl* edit = cells_.GetEdit()) {
          edit->ChangeValue(wxString(ch));
          edit->SetInsertionPointEnd();
        }
      }
      break;
    }
    case cellix::CELLIX_EDITSTART: {
      auto* rec = event.Record<cellix::CellixEditNotify>();
      // A reply of 0 refuses the edit, here for cells that LineGridCanEdit rules out or when no
      // edit control is supplied.
      if (!LineGridCanEdit(source_, rec->row, rec->col) || !rec->edit) {
        event.SetReply(0);
        break;
      }
      PrepareCellEdit(*rec->edit, Wx(LineGridEditText(source_, rec->row, rec->col)));
      event.SetReply(1);
      break;
    }
    case cellix::CELLIX_EDITEND: {
      auto* rec = event.Record<cellix::CellixEditNotify>();
      event.SetReply(1);
      if (rec->row <= 0 || rec->col <= 0 || !rec->edit) break;
      if (rec->cancel) {
        cells_.RedrawCell(rec->row, rec->col, false);
        break;
      }
      const wxString text = rec->edit->GetValue().Left(kEditTextLimit);
      const int landed = LineGridApplyEdit(source_, rec->row, rec->col, text.utf8_string());
      // LineGridApplyEdit returns a row. If an edit in row 3 gives 1, more than one row may look
      // different and the whole grid is repainted; 3 or a negative result redraws only the edited
      // cell.
      if (landed >= 0 && landed != rec->row)
        grid_->Refresh();
      else
        cells_.RedrawCell(rec->row, rec->col, false);
      break;
    }
    default: event.Skip(); break;
  }
}

// The line goes into the source first and RefreshGrid then extends the grid, so the new row exists
// before it gets the focus. Without a grid the line is still added.
void GenLineSourceDlg::AddLine() {
  const int row = LineGridAddLine(source_);
  RefreshGrid();
  if (!grid_) return;
  cells_.ClearSelect(false);
  cells_.SetCellFocus(row, 1);
  cells_.SetSelect(row, 1, true, true);
  cells_.StartEdit();
  // RefreshGrid set the button before the new cell was selected, so it is set again here.
  remove_->Enable(cells_.HasSelect());
}

void GenLineSourceDlg::RemoveSelectedLines() {
  if (!grid_) return;
  bool removed = false;
  for (int row = static_cast<int>(source_.lines.size()); row >= 1; --row) {
    bool selected = false;
    for (int col = 1; col < kLineGridColumns && !selected; ++col) selected = cells_.GetSelect(row, col);
    if (!selected) continue;
    source_.lines.erase(source_.lines.begin() + (row - 1));
    removed = true;
  }
  if (removed) {
    // The selection belonged to rows that are gone.
    cells_.ClearSelect(false);
    RefreshGrid();
  }
}

bool GenLineSourceDlg::TransferDataFromWindow() {
  // Both numbers are read into locals, so a refusal of the second does not leave the first already
  // stored.
  double energy = source_.energy;
  double current = source_.current;
  if (!ExchangeDouble(energy_, energy, kSourceValueMin, kSourceValueMax)) return false;
  if (!ExchangeDouble(current_, current, kSourceValueMin, kSourceValueMax)) return false;
  source_.description = description_->GetValue().utf8_string();
  if (type_->GetSelection() != wxNOT_FOUND) source_.type = type_->GetSelection();
  source_.energy = energy;
  source_.current = current;
  return true;
}

bool GenLineSourceDlg::Generate() {
  // An open cell editor is ended before the fields are read and the dialog closes.
  if (grid_ && cells_.GetEdit()) cells_.EndEdit(false);
  if (!TransferDataFromWindow()) return false;
  // EndModal may be called only on a modal dialog. Shown any other way, the dialog just records
  // the result and stays open.
  if (IsModal())
    EndModal(wxID_OK);
  else
    SetReturnCode(wxID_OK);
  return true;
}

// Returns null when the source template is not registered or creates a document of another class;
// callers must allow for that.
SourceDoc* OpenGeneratedSource(const SourceDistribution& source) {
  wxDocTemplate* tmpl = FindDocTemplate(kSourceDocType);
  if (!tmpl) return nullptr;
  wxDocument* created = tmpl->CreateDocument(wxString(), wxDOC_NEW);
  auto* doc = wxDynamicCast(created, SourceDoc);
  if (!doc) return nullptr;
  // OnNewDocument must come before the data is assigned: wxDocument's version starts the document
  // empty and unmodified, which would undo the steps below. The views are told last, when the data
  // is in place.
  doc->OnNewDocument();
  doc->GetData() = source;
  doc->Modify(true);
  UpdateSourceViews(*doc, kSourceHintData);
  return doc;
}

void GenerateLineSource(wxWindow* parent) {
  SourceDistribution source;
  GenLineSourceDlg dialog(parent, source);
  if (dialog.ShowModal() != wxID_OK) return;
  OpenGeneratedSource(source);
}

}  // namespace velrix
