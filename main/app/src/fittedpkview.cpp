// The fitted peaks view.
#include "velrixeds/ui/fittedpkview.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "kolmmfc/modutil.h"
#include "kolmmfc/ui/docframework.h"
#include "platform/numbers.h"
#include "platform/ui/geometry.h"
#include "platform/ui/graph_dc.h"
#include "velrix/helpers.h"
#include "velrix/scienceui/sourcedoc.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/profilefit.h"
#include "velrixeds/spectrumanalysis.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/resultviews.h"

namespace velrixeds::ui {

using platform::ui::ControlNotifyEvent;
using platform::ui::SysColour;

namespace {

wxString Wx(const std::string& s) { return wxString::FromUTF8(s); }
wxColour Sys(SysColour c) { return platform::ui::ToWxColour(platform::ui::GetSysColour(c)); }

constexpr int kIdsEnergyHeader = 3275;
constexpr int kIdsCopyTitle = 3317;
constexpr int kFittedPkMenu = 3109;
// String ids of the headers of grid columns 1-10.
constexpr int kHeaderIds[kFittedPkColumns] = {0, 3276, 3299, kIdsEnergyHeader, 3278, 3277, 3279, 3280, 3282, 3283, 3284};

}  // namespace

// --- The table -----------------------------------------------------------------

std::string FittedPkHeader(int col) {
  // Column 0 is the row header and has no title; it and columns out of range give an empty text.
  if (col < 1 || col >= kFittedPkColumns) return {};
  return ResultViewString(kHeaderIds[col]);
}

// Grid rows count from 1 because row 0 holds the titles, so row 1 shows peak 0. Cells outside the
// list are empty. Without counts only the last column stays empty, since it alone needs the
// measured data.
std::string FittedPkCellText(const MarkedPksStruct& pks, int row, int col, const SpectrumCounts* counts) {
  if (row < 1 || static_cast<unsigned>(row) > pks.GetNumPks() || col < 1 || col >= kFittedPkColumns) return {};
  const unsigned i = static_cast<unsigned>(row - 1);
  const MarkedPk& pk = pks.GetPk(i);
  switch (col) {
    case 1: return velrix::GetErrorNumStr(pk.bckIntercept, pk.interceptError);
    case 2: return velrix::GetErrorNumStr(pk.bckSlope, pk.slopeError);
    case 3: return velrix::GetErrorNumStr(pk.energy, pk.energyError);
    case 4: return velrix::GetErrorNumStr(pk.height, pk.heightError);
    case 5: return velrix::GetErrorNumStr(pk.width, pk.widthError);
    // Area and FWHM are computed from the list rather than stored in the peak, and like the fit
    // limits they are passed with an error of 0.0.
    case 6: return velrix::GetErrorNumStr(pks.GetPkArea(i), 0.0);
    case 7: return velrix::GetErrorNumStr(pks.GetPkFWHM(i), 0.0);
    case 8: return velrix::GetErrorNumStr(pk.fitLow, 0.0);
    case 9: return velrix::GetErrorNumStr(pk.fitHigh, 0.0);
    default: {
      if (!counts) return {};
      if (!pk.IsFitted()) {
        // After a fit, a peak the fit left out keeps the values it started
        // from: it says so instead of passing for fitted.
        const bool anyFitted =
            std::any_of(pks.pks.begin(), pks.pks.end(), [](const MarkedPk& p) { return p.IsFitted(); });
        return anyFitted ? kNotFittedText : std::string();
      }
      char text[32];
      // Three significant digits: 1.23456 shows as 1.23. The value is computed over the peak's own
      // fit range, fitLow to fitHigh.
      std::snprintf(text, sizeof text, "%.3g", FitChiSquarePerPoint(*counts, pks, pk.fitLow, pk.fitHigh));
      return text;
    }
  }
}

namespace {
// The one mapping from column to editable field, used for both reading and writing so that an edit
// returns to the value it was opened with. Null means that the column has no field to edit.
double* FieldOf(MarkedPk& pk, int col) {
  switch (col) {
    case 1: return &pk.bckIntercept;
    case 2: return &pk.bckSlope;
    case 3: return &pk.energy;
    case 4: return &pk.height;
    case 5: return &pk.width;
    default: return nullptr;
  }
}
}  // namespace

std::string FittedPkEditText(const MarkedPk& pk, int col) {
  // The const_cast serves only to share FieldOf; the field is read here and not changed.
  double* field = FieldOf(const_cast<MarkedPk&>(pk), col);
  return field ? platform::FormatG(*field, 6) : std::string();
}

// Sets value only on success and reason only on failure, so a caller's value survives a refused
// input. Spaces and tabs around the number are ignored.
bool ParseFittedPkValue(const std::string& text, int col, double& value, std::string& reason) {
  size_t begin = text.find_first_not_of(" \t");
  size_t end = text.find_last_not_of(" \t");
  const std::string name = FittedPkHeader(col);
  if (begin == std::string::npos) {
    reason = "Enter a number for " + name + ".";
    return false;
  }
  const char* first = text.data() + begin;
  // One past the last character kept: for " 1.5 " begin is 1 and end is 3, so the range runs from
  // index 1 up to, but not including, 4.
  const char* last = text.data() + end + 1;
  if (*first == '+') ++first;  // from_chars takes no plus sign
  double v = 0.0;
  // from_chars ignores the locale, so the decimal sign is always a point. "1,5" stops at the
  // comma, leaves ptr short of last and is refused.
  const auto [ptr, ec] = std::from_chars(first, last, v);
  // from_chars also accepts "inf" and "nan", which the isfinite test rejects; a number too large
  // for a double, such as 1e999, comes back as an error code.
  if (ec != std::errc() || ptr != last || !std::isfinite(v)) {
    reason = "\"" + text + "\" is not a number: enter a number for " + name + ".";
    return false;
  }
  // Only the width has a limit of its own; the other columns accept zero and negative numbers.
  if (col == 5 && v <= 0.0) {
    reason = "The width must be greater than 0 keV.";
    return false;
  }
  value = v;
  return true;
}

// Does no range check, so values have to pass ParseFittedPkValue first. A column without a field
// changes nothing.
void SetFittedPkValue(MarkedPk& pk, int col, double value) {
  if (double* field = FieldOf(pk, col)) *field = value;
}

// Builds a title, a line of column headers and tab-separated rows. The columns run without gaps
// from the first to the last one with a selected cell, and a row is copied whole within them. With
// cells (1,2) and (3,4) selected, rows 1 and 3 are copied, each with columns 2 to 4.
std::string FittedPkCopyText(const MarkedPksStruct& pks, const CellSelection& sel, const SpectrumCounts* counts) {
  if (!sel.selected) return {};
  int firstCol = -1, lastCol = -1;
  for (int c = 0; c < static_cast<int>(sel.cols); ++c) {
    bool any = false;
    for (int r = 0; r < static_cast<int>(sel.rows) && !any; ++r) any = sel.selected(r, c);
    if (!any) continue;
    // The row header column has no text of its own, so a selection there counts as column 1.
    const int shown = c == 0 ? 1 : c;
    if (firstCol < 0 || shown < firstCol) firstCol = shown;
    lastCol = std::max(lastCol, shown);
  }
  // No cell is selected, so there is not even a title to copy.
  if (firstCol < 0) return {};
  lastCol = std::min(lastCol, kFittedPkColumns - 1);
  std::string text = ResultViewString(kIdsCopyTitle);
  for (int c = firstCol; c <= lastCol; ++c) text += FittedPkHeader(c) + (c < lastCol ? "\t" : "\n");
  for (int r = 1; r < static_cast<int>(sel.rows); ++r) {
    // A selected row header is enough to include the row. The loop starts at 1 because the header
    // line is already written; selected title cells therefore choose columns but add no row.
    bool any = sel.selected(r, 0);
    for (int c = firstCol; c <= lastCol && !any; ++c) any = sel.selected(r, c);
    if (!any) continue;
    for (int c = firstCol; c <= lastCol; ++c)
      text += FittedPkCellText(pks, r, c, counts) + (c < lastCol ? "\t" : "\n");
  }
  return text;
}

// --- The view ------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(FittedPkView, MyPaneView);

// Both entries catch every id, so the handlers must Skip what they do not know, or other commands
// would end here.
wxBEGIN_EVENT_TABLE(FittedPkView, MyPaneView)
  EVT_MENU(wxID_ANY, FittedPkView::OnCommand)
  EVT_UPDATE_UI(wxID_ANY, FittedPkView::OnCommandUpdate)
wxEND_EVENT_TABLE()

// The view's font is a reference to the application's: the toolkit's fonts
// are shared, so the view never deletes the application's font.
FittedPkView::~FittedPkView() = default;

// Null as long as there is no grid window, which is why the methods below test it before they
// touch the cells.
cellix::CellixWindow* FittedPkView::GetGrid() const { return dynamic_cast<cellix::CellixWindow*>(cells_.GetWindow()); }

EDSDoc* FittedPkView::GetDocument() const { return dynamic_cast<EDSDoc*>(wxView::GetDocument()); }

// Builds a panel that holds the grid and a sizer that makes the grid fill it. If the grid cannot
// be created, the panel is destroyed and null returned.
wxWindow* FittedPkView::CreatePaneWindow(wxWindow* parent, wxWindowID id) {
  auto* panel = new wxPanel(parent, id, wxDefaultPosition, parent ? parent->GetClientSize() : wxDefaultSize,
                       wxBORDER_NONE);
  // A child + visible style (with or without border) gets both scroll bars
  // and no border: the grid manages its bars itself.
  if (!cells_.Create(wxHSCROLL | wxVSCROLL, wxRect(wxPoint(0, 0), panel->GetClientSize()), panel, wxID_ANY)) {
    panel->Destroy();
    return nullptr;
  }
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(cells_.GetWindow(), 1, wxEXPAND);
  panel->SetSizer(sizer);

  cells_.SetDrawMode(false);
  cellix::CellixProperties p;
  // The current properties are read first, so that those not set below keep their values.
  cells_.GetGridProperties(&p);
  p.backColour = platform::ui::GetSysColour(SysColour::Window);
  p.multiSelect = true;
  p.selectMode = 2;
  p.resizeRows = false;
  p.resizeCols = true;
  p.showFocusHeaders = p.showSelectHeaders = true;
  p.rowHeaderStyle = p.colHeaderStyle = 1;
  cells_.SetGridProperties(&p);
  cells_.SetNumCols(kFittedPkColumns);
  // Needs the column count set just above, as it gives each column its width.
  SetFontAndWidths();
  cells_.SetDrawMode(true);

  // The bindings are on the panel because the grid is its child: menu commands of the grid's popup
  // travel up to it. The context menu event is taken at the grid itself.
  panel->Bind(platform::ui::EVT_CONTROL_NOTIFY, &FittedPkView::OnGridNotify, this);
  panel->Bind(wxEVT_MENU, &FittedPkView::OnCommand, this);
  cells_.GetWindow()->Bind(wxEVT_CONTEXT_MENU, &FittedPkView::OnContextMenu, this);
  return panel;
}

// Takes the display font again and sets every width anew, including those the user changed;
// SetRowCount only widens.
void FittedPkView::SetFontAndWidths() {
  cellix::CellixWindow* grid = GetGrid();
  if (!grid) return;
  font_ = GetResultViewContext().DisplayFont();
  cells_.SetDrawMode(false);
  if (font_.IsOk()) grid->SetGridFont(font_, false);
  wxClientDC dc(grid);
  // Measured with the font that DrawCell uses, or the grid's own when the display font is not
  // valid; otherwise the widths would not fit the text.
  dc.SetFont(font_.IsOk() ? font_ : grid->GridFont());
  const int w = dc.GetTextExtent("O").x;
  cells_.SetColWidth(0, 2 * w);
  // The minimum is 13 letters O: if one is 8 pixels wide, the row header gets 16 and each value
  // column at least 104.
  for (int c = 1; c < kFittedPkColumns; ++c) cells_.SetColWidth(c, ColumnWidth(dc, c, 13 * w));
  cells_.SetDrawMode(true);
  grid->Refresh();
}

int FittedPkView::ColumnWidth(wxDC& dc, int col, int least) const {
  // Wide enough for the header and every value with its error, with half
  // a character of margin on each side.
  int widest = dc.GetTextExtent(Wx(FittedPkHeader(col))).x;
  if (EDSDoc* doc = GetDocument()) {
    const MarkedPksStruct& pks = doc->GetSpectrum().markedPks;
    // Made once before the loop, as the same counts serve all rows.
    const SpectrumCounts counts = CountsView(doc->GetSpectrum());
    for (unsigned row = 1; row <= pks.GetNumPks(); ++row)
      widest =
          std::max(widest, dc.GetTextExtent(Wx(FittedPkCellText(pks, static_cast<int>(row), col, &counts))).x);
  }
  // With a widest text of 90 and a character width of 8, the column needs 100 pixels; a minimum of
  // 104 wins over that, a minimum of 0 does not.
  return std::max(least, widest + dc.GetCharWidth() + 2);
}

// Fits the grid to the list: one row for each peak and one for the titles.
void FittedPkView::SetRowCount() {
  EDSDoc* doc = GetDocument();
  cellix::CellixWindow* grid = GetGrid();
  if (!grid || !doc) return;
  cells_.SetDrawMode(false);
  cells_.SetNumRows(doc->GetSpectrum().markedPks.GetNumPks() + 1);
  // New values can be wider than the columns: widen those (never narrow
  // a column the user has widened).
  wxClientDC dc(grid);
  dc.SetFont(font_.IsOk() ? font_ : grid->GridFont());
  for (int c = 1; c < kFittedPkColumns; ++c) {
    // A minimum of 0 asks for the width the contents need, without the 13 letters that
    // SetFontAndWidths grants.
    const int wanted = ColumnWidth(dc, c, 0);
    if (cells_.GetColWidth(c) < wanted) cells_.SetColWidth(c, wanted);
  }
  cells_.SetDrawMode(true);
  grid->Refresh();
}

void FittedPkView::OnUpdate(wxView*, wxObject* hint) {
  cellix::CellixWindow* grid = GetGrid();
  if (!grid) return;
  // The hint decides how much is redone: display changes need new fonts and widths, changes to
  // data or peaks need the row count, and other hints just a repaint.
  switch (ResultHintOf(hint)) {
    case kEDSHintDisplay:
    case kEDSHintToolSettings: SetFontAndWidths(); break;
    case -1:  // the first update
    case kEDSHintData:
    case kEDSHintMarkedPeaks:
    case kEDSHintProfiles: SetRowCount(); break;
    default: GetGrid()->Refresh(); break;
  }
}

// Paints one cell on the grid's request: background first, then the focus frame, then the text.
// Values are read from the document at each call, so the grid stores no copy that could go stale.
void FittedPkView::DrawCell(const cellix::CellixDrawItem& item) {
  wxDC& dc = *item.dc;
  const int row = item.item->row, col = item.item->col;
  const wxRect r = item.rcItem.ToWx();
  const bool header = row == 0 || col == 0;
  // Header cells keep their button colours even when selected.
  const bool selected = !header && (item.itemState & cellix::ODS_SELECTED);
  const wxColour back = header ? Sys(SysColour::ButtonFace) : selected ? Sys(SysColour::Highlight) : Sys(SysColour::Window);
  const wxColour text = header ? Sys(SysColour::ButtonText)
                               : selected ? Sys(SysColour::HighlightText) : Sys(SysColour::WindowText);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(back));
  dc.DrawRectangle(r);
  if (!header && (item.itemState & cellix::ODS_FOCUS) && cells_.IsCellFocus(row, col))
    platform::ui::DrawFocusRect(dc, r);
  std::string s;
  if (row == 0)
    s = FittedPkHeader(col);
  else if (col > 0)
    if (EDSDoc* doc = GetDocument()) {
      // Rows beyond the list come back as empty text, so a repaint between a removal and the new
      // row count does no harm. Row headers get no text at all.
      const SpectrumCounts counts = CountsView(doc->GetSpectrum());
      s = FittedPkCellText(doc->GetSpectrum().markedPks, row, col, &counts);
    }
  if (s.empty()) return;
  if (font_.IsOk()) dc.SetFont(font_);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetTextForeground(text);
  dc.DrawText(Wx(s), r.x + 5, r.y + 1);
}

// Returns whether the editor may close; false keeps it open with the text the user typed. editRow_
// goes back to -1 whenever the edit ends.
bool FittedPkView::EndCellEdit(int row, int col, const wxString& text, bool cancel) {
  EDSDoc* doc = GetDocument();
  if (cancel || !doc) {
    editRow_ = -1;
    // The old value is drawn again where the editor was.
    if (GetGrid()) cells_.RedrawCell(row, col, false);
    return true;
  }
  MarkedPksStruct& pks = doc->GetSpectrum().markedPks;
  // The list may have shrunk while the edit was open: the edit is dropped.
  if (row < 1 || static_cast<unsigned>(row) > pks.GetNumPks() || !FittedPkEditable(col)) {
    editRow_ = -1;
    return true;
  }
  double value = 0.0;
  std::string reason;
  if (!ParseFittedPkValue(text.utf8_string(), col, value, reason)) {
    // The message box takes the focus from the edit, which asks to end
    // again: that second request is refused without a second message.
    if (!refusing_) {
      refusing_ = true;
      ShowMessage(MessageKind::Error, reason, "Fitted Peaks");
      refusing_ = false;
    }
    return false;
  }
  // The value is stored before the views are told, since they read it from the document when they
  // update.
  SetFittedPkValue(pks.GetPk(static_cast<unsigned>(row - 1)), col, value);
  editRow_ = -1;
  doc->Modify(true);
  doc->UpdateEDSViews(kEDSHintMarkedPeaks);
  return true;
}

// Answers the grid's requests through SetReply: 1 agrees, 0 refuses. Events from other senders are
// passed on untouched.
void FittedPkView::OnGridNotify(ControlNotifyEvent& event) {
  if (!GetGrid() || event.Sender() != GetGrid()) {
    event.Skip();
    return;
  }
  EDSDoc* doc = GetDocument();
  // Zero without a document, so that editable is then false for every cell; the edit start below
  // relies on this when it uses doc without a test.
  const unsigned peaks = doc ? doc->GetSpectrum().markedPks.GetNumPks() : 0;
  auto editable = [peaks](int row, int col) {
    return row >= 1 && static_cast<unsigned>(row) <= peaks && FittedPkEditable(col);
  };
  switch (event.Code()) {
    case cellix::CELLIX_DRAWITEM:
      DrawCell(*event.Record<cellix::CellixDrawItem>());
      event.SetReply(1);
      break;
    case cellix::CELLIX_DBLCLICK: {
      const auto* rec = event.Record<cellix::CellixMouseNotify>();
      // A double click gets a yes only on a cell that can be edited.
      event.SetReply(editable(rec->row, rec->col) ? 1 : 0);
      break;
    }
    case cellix::CELLIX_EDITSTART: {
      auto* rec = event.Record<cellix::CellixEditNotify>();
      if (!rec->edit || !editable(rec->row, rec->col)) {
        event.SetReply(0);
        break;
      }
      const MarkedPk& pk = doc->GetSpectrum().markedPks.GetPk(static_cast<unsigned>(rec->row - 1));
      // The editor is filled from the stored number, not from the cell's text, which also carries
      // the error.
      velrix::PrepareCellEdit(*rec->edit, Wx(FittedPkEditText(pk, rec->col)));
      editRow_ = rec->row;
      event.SetReply(1);
      break;
    }
    case cellix::CELLIX_EDITEND: {
      auto* rec = event.Record<cellix::CellixEditNotify>();
      // Without an edit control there is no text to take over, and the call below treats the end
      // as a cancel.
      const wxString text = rec->edit ? rec->edit->GetValue() : wxString();
      event.SetReply(EndCellEdit(rec->row, rec->col, text, rec->cancel || !rec->edit) ? 1 : 0);
      break;
    }
    default: event.Skip(); break;
  }
}

bool FittedPkView::CanCopy() const { return GetGrid() && cells_.HasSelect(); }
// Asks about column 0 because Delete removes the rows whose header cell is selected; selected
// value cells alone are not enough.
bool FittedPkView::CanDelete() const { return GetGrid() && cells_.GetColSelect(0); }
bool FittedPkView::CanPrint() const {
  EDSDoc* doc = GetDocument();
  return doc && doc->GetSpectrum().markedPks.GetNumPks() > 0;
}

std::string FittedPkView::CopyText() const {
  EDSDoc* doc = GetDocument();
  if (!GetGrid() || !doc) return {};
  CellSelection sel;
  sel.rows = cells_.GetNumRows();
  sel.cols = cells_.GetNumCols();
  // The lambda reads the live selection through this; it is used only within this call.
  sel.selected = [this](int row, int col) { return cells_.GetSelect(row, col); };
  const SpectrumCounts counts = CountsView(doc->GetSpectrum());
  return FittedPkCopyText(doc->GetSpectrum().markedPks, sel, &counts);
}

bool FittedPkView::Copy() {
  return PutTextOnClipboard(CopyText());
}

void FittedPkView::Delete() {
  EDSDoc* doc = GetDocument();
  if (!GetGrid() || !doc) return;
  MarkedPksStruct& pks = doc->GetSpectrum().markedPks;
  bool removed = false;
  // Goes from the bottom up because removing a peak shifts the later ones down by one. With rows 2
  // and 4 selected, peaks 3 and 1 go, in that order; the other way round, index 3 would by then
  // hold the former peak 4.
  for (int row = static_cast<int>(cells_.GetNumRows()) - 1; row >= 1; --row) {
    if (!cells_.GetSelect(row, 0) || static_cast<unsigned>(row) > pks.GetNumPks()) continue;
    pks.RemovePk(static_cast<unsigned>(row - 1));
    removed = true;
  }
  // When nothing was removed, the document is not marked as modified and the views are not
  // updated.
  if (!removed) return;
  // The rows below moved up into the selected ones: the selection goes, so
  // that a second Delete cannot take peaks that were never selected.
  cells_.ClearSelect(false);
  doc->Modify(true);
  doc->UpdateEDSViews(kEDSHintMarkedPeaks);
}

void FittedPkView::Cut() {
  // Has to come first: the copied text is read from the selection and the peaks that Delete
  // removes.
  Copy();
  Delete();
}

// Describes the table through callbacks that read the document while printing. They hold the bare
// document pointer, so the document must outlive the printout.
wxPrintout* FittedPkView::OnCreatePrintout() {
  EDSDoc* doc = GetDocument();
  if (!doc) return nullptr;
  ResultTable table;
  table.header = "XRF EDS Spectrum";
  table.title = "Marked and Fitted Peaks";
  // Columns 1 to 7 are printed; the fit limits and the last column stay on screen.
  for (int c = 1; c <= 7; ++c) {
    table.titles.push_back(Wx(FittedPkHeader(c)));
    table.widths.push_back(18);
  }
  // The row count is fixed here. Should the list shrink before printing, the surplus rows come out
  // empty.
  table.rows = doc->GetSpectrum().markedPks.GetNumPks();
  table.drawCell = [doc](wxDC& dc, const wxRect& cell, unsigned row, unsigned column) {
    // The printed table counts from 0 and the grid from 1: row 0, column 2 prints grid cell (1,3),
    // the energy of the first peak. No counts are passed, as the column that needs them is not
    // printed.
    const std::string s = FittedPkCellText(doc->GetSpectrum().markedPks, static_cast<int>(row) + 1,
                                           static_cast<int>(column) + 1);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawText(Wx(s), cell.x + dc.GetCharWidth() / 2, cell.y + (cell.height - dc.GetCharHeight()) / 2);
  };
  wxWindow* host = GetPaneWindow();
  table.drawGraph = [doc, host](wxDC& dc, const wxRect& area, int ppiY) {
    GetResultViewContext().DrawGraphPicture(*doc, host, dc, area, ppiY);
  };
  auto* printout = new ResultTablePrintout("Marked and Fitted Peaks", std::move(table));
  return printout;
}

void FittedPkView::OnContextMenu(wxContextMenuEvent& event) {
  cellix::CellixWindow* grid = GetGrid();
  if (!grid) return;
  wxPoint at = event.GetPosition();
  // A menu opened from the keyboard has no mouse position; it then appears at the grid's top left
  // corner.
  at = at == wxDefaultPosition ? wxPoint(0, 0) : GetGrid()->ScreenToClient(at);
  // PopupMenu returns only after the menu has closed, so the menu can be deleted at the end of
  // this function.
  std::unique_ptr<wxMenu> menu(ResultViewMenu(kFittedPkMenu));
  if (!menu) return;
  // The states are set here from the same tests that OnCommand repeats before it acts.
  menu->Enable(ResultWxId(ID_EDIT_COPY), CanCopy());
  menu->Enable(ResultWxId(ID_EDIT_CUT), CanDelete());
  menu->Enable(ResultWxId(ID_EDIT_DELETE), CanDelete());
  menu->Enable(ResultWxId(ID_FILE_PRINT), CanPrint());
  menu->Enable(ResultWxId(ID_FILE_PRINT_PREVIEW), CanPrint());
  GetGrid()->PopupMenu(menu.get(), at);
}

// Serves both the view's event table and the panel's menu binding. Each edit or print command
// tests its condition again, because the selection or the list may have changed since the item was
// enabled.
void FittedPkView::OnCommand(wxCommandEvent& event) {
  switch (ResultCommandOf(event.GetId())) {
    case ID_EDIT_COPY: if (CanCopy()) Copy(); break;
    case ID_EDIT_DELETE: if (CanDelete()) Delete(); break;
    case ID_EDIT_CUT: if (CanDelete()) Cut(); break;
    case ID_HELP: RunHelp("Fitted_Peaks_Result_View.htm"); break;
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_PREVIEW:
    case ID_FILE_PRINT_DIRECT:
      if (CanPrint()) PrintResultView(*this, ResultCommandOf(event.GetId()), GetPaneWindow());
      break;
    default: event.Skip(); break;
  }
}

// Uses the same conditions as the context menu for copy, delete, cut, print and preview. Skipped
// ids leave their state to handlers further up.
void FittedPkView::OnCommandUpdate(wxUpdateUIEvent& event) {
  switch (ResultCommandOf(event.GetId())) {
    case ID_EDIT_COPY: event.Enable(CanCopy()); break;
    case ID_EDIT_DELETE:
    case ID_EDIT_CUT: event.Enable(CanDelete()); break;
    case ID_HELP:
    case ID_FILE_PRINT_DIRECT: event.Enable(true); break;
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_PREVIEW: event.Enable(CanPrint()); break;
    default: event.Skip(); break;
  }
}

}  // namespace velrixeds::ui
