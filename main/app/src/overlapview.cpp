// The overlap view.
#include "velrixeds/ui/overlapview.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "kolmmfc/ui/docframework.h"
#include "kolmmfc/ui/printing.h"
#include "platform/numbers.h"
#include "velrix/elements.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/graphlayers.h"
#include "velrixeds/ui/resultviews.h"

namespace velrixeds::ui {

namespace {

wxString Wx(const std::string& s) { return wxString::FromUTF8(s); }

constexpr int kOverlapMenu = 3106;
constexpr int kHeaderIds[kOverlapColumns] = {3322, 3323, 3324, 3325, 3326};
constexpr int kWidthFactors[kOverlapColumns] = {25, 15, 15, 25, 25};

// A string of the table with two "%0.6lg" fields filled in the C locale.
std::string FormatTwo(int id, double a, double b) {
  std::string pattern = ResultViewString(id), out;
  const std::string values[2] = {platform::FormatG(a, 6), platform::FormatG(b, 6)};
  int next = 0;
  // The first two fields are replaced in order, and other text is copied as it stands. Adding 5
  // plus the loop's own step skips the six characters of a field.
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 6, "%0.6lg") == 0 && next < 2) {
      out += values[next++];
      i += 5;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// Reduces the result to -1, 0 or 1. The order goes by bytes, so capitals come before small
// letters.
int ByteCompare(const std::string& a, const std::string& b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// NaN is neither less nor greater and so counts as equal.
int NumberCompare(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

// --- The list, without windows ---------------------------------------------------

namespace {
// The three positions must be valid, since nothing is checked here. They are packed into data,
// from which OverlapLineOf can build the same line again.
OverlapLine MakeLine(const atomdata::Element& el, unsigned elementPos, unsigned e, unsigned l, double overlapKeV) {
  const atomdata::Edge& edge = el.GetEdge(e);
  OverlapLine line;
  line.name = el.name;
  line.symbol = el.symbol;
  line.siegbahn = edge.GetSiegbahnName(l);
  line.simpleSiegbahn = edge.GetSimpleSiegbahnName(l);
  line.energyKeV = edge.GetLine(l).energy;
  line.differenceKeV = std::fabs(overlapKeV - line.energyKeV);
  line.data = OverlapDataWord(elementPos, e, l);
  return line;
}
}  // namespace

// Energies and tolerances are decimal numbers held in binary: a line that
// lies exactly the tolerance away (6.5 keV from 6.4 keV within 0.1 keV) can
// come out a hair inside it. Differences closer to the tolerance than this
// count as equal, and equal is not within.
constexpr double kToleranceEdgeKeV = 1e-9;

std::vector<OverlapLine> FindOverlapLines(const atomdata::ElementDBase& db, double overlapKeV, double toleranceKeV) {
  std::vector<OverlapLine> lines;
  if (!std::isfinite(overlapKeV)) return lines;
  // Counts the enumerated elements, including those without a hit. OverlapLineOf passes the number
  // to GetElement, so both must follow the same order.
  unsigned pos = 0;
  db.EnumElements([&](const atomdata::Element& el) {
    for (unsigned e = 0; e < el.GetNumEdges(); ++e) {
      const atomdata::Edge& edge = el.GetEdge(e);
      for (unsigned l = 0; l < edge.GetNumLines(); ++l)
        if (std::fabs(overlapKeV - edge.GetLine(l).energy) < toleranceKeV - kToleranceEdgeKeV)
          lines.push_back(MakeLine(el, pos, e, l, overlapKeV));
    }
    ++pos;
    // Returning true keeps the enumeration going to the next element.
    return true;
  });
  return lines;
}

bool OverlapLineOf(const atomdata::ElementDBase& db, uint32_t data, double overlapKeV, OverlapLine& line) {
  const unsigned element = data & 0xFFu, e = (data >> 8) & 0xFFu, l = data >> 16;
  const atomdata::Element* el = db.GetElement(element);
  // The tests run from element to edge to line, because each lookup needs the one before it. On
  // failure the caller's line stays unchanged.
  if (!el || e >= el->GetNumEdges() || l >= el->GetEdge(e).GetNumLines()) return false;
  line = MakeLine(*el, element, e, l, overlapKeV);
  return true;
}

int CompareOverlapLines(const OverlapLine& a, const OverlapLine& b, int column) {
  switch (column) {
    case 0: return ByteCompare(a.name, b.name);
    case 1: return ByteCompare(a.symbol, b.symbol);
    case 2: return ByteCompare(a.simpleSiegbahn, b.simpleSiegbahn);
    case 3: return NumberCompare(a.energyKeV, b.energyKeV);
    case 4: return NumberCompare(a.differenceKeV, b.differenceKeV);
    default: return 0;
  }
}

std::string OverlapCellText(const OverlapLine& line, int column, bool copied) {
  switch (column) {
    case 0: return line.name;
    case 1: return line.symbol;
    // Copied text uses the simple name; the list shows the marked-up name with its markup removed.
    case 2: return copied ? line.simpleSiegbahn : MyRichPlainText(line.siegbahn);
    case 3: return platform::FormatG(line.energyKeV, 6);
    case 4: return platform::FormatG(line.differenceKeV, 6);
    default: return {};
  }
}

std::string OverlapCopyText(const std::vector<OverlapLine>& rows, double overlapKeV, double toleranceKeV) {
  std::string text = FormatTwo(3328, overlapKeV, toleranceKeV);
  text += ResultViewString(3329);
  for (const OverlapLine& row : rows) {
    // A tab follows every cell, the last one included, before the line break.
    for (int c = 0; c < kOverlapColumns; ++c) text += OverlapCellText(row, c, true) + "\t";
    text += "\n";
  }
  return text;
}

std::string OverlapPrintTitle(double overlapKeV, double toleranceKeV) { return FormatTwo(3327, overlapKeV, toleranceKeV); }

// --- The view ----------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(OverlapView, MyPaneView);

// Both handlers are bound to all ids, so they have to skip commands they do not know or those
// would stop here.
wxBEGIN_EVENT_TABLE(OverlapView, MyPaneView)
  EVT_MENU(wxID_ANY, OverlapView::OnCommand)
  EVT_UPDATE_UI(wxID_ANY, OverlapView::OnCommandUpdate)
wxEND_EVENT_TABLE()

EDSDoc* OverlapView::GetDocument() const { return dynamic_cast<EDSDoc*>(wxView::GetDocument()); }

wxListCtrl* OverlapView::GetList() const { return dynamic_cast<wxListCtrl*>(GetPaneWindow()); }

wxWindow* OverlapView::CreatePaneWindow(wxWindow* parent, wxWindowID id) {
  auto* list = new wxListCtrl(parent, id, wxDefaultPosition, parent ? parent->GetClientSize() : wxDefaultSize,
                              wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
  list->EnableCheckBoxes(true);
  font_ = GetResultViewContext().DisplayFont();
  if (font_.IsOk()) list->SetFont(font_);
  {
    wxClientDC dc(list);
    dc.SetFont(list->GetFont());
    // At least 1, because SetViewFont divides by this width.
    charWidth_ = std::max(1, dc.GetCharWidth());
  }
  for (int c = 0; c < kOverlapColumns; ++c)
    list->AppendColumn(Wx(ResultViewString(kHeaderIds[c])), wxLIST_FORMAT_LEFT, charWidth_ * kWidthFactors[c]);
  list->Bind(wxEVT_LIST_ITEM_CHECKED, &OverlapView::OnItemChecked, this);
  list->Bind(wxEVT_LIST_ITEM_UNCHECKED, &OverlapView::OnItemUnchecked, this);
  list->Bind(wxEVT_LIST_COL_CLICK, &OverlapView::OnColumnClick, this);
  list->Bind(wxEVT_CONTEXT_MENU, &OverlapView::OnContextMenu, this);
  // The context menu is opened on the list, so its commands arrive there first and need this
  // binding besides the event table.
  list->Bind(wxEVT_MENU, &OverlapView::OnCommand, this);
  return list;
}

void OverlapView::OnUpdate(wxView*, wxObject* hint) {
  wxListCtrl* list = GetList();
  EDSDoc* doc = GetDocument();
  if (!list || !doc) return;
  switch (ResultHintOf(hint)) {
    case -1:  // the first update
      GetResultViewContext().EnsureElementDatabase();
      // Rebuild lists the lines in database order; Sort must follow to restore the chosen column
      // and direction.
      Rebuild();
      Sort();
      break;
    case kEDSHintRedraw: list->Refresh(); break;
    case kEDSHintDisplay:
    case kEDSHintToolSettings: SetViewFont(); break;
    case kEDSHintData:
    case kEDSHintOverlap:
      if (HintFromGraphView(*doc, hint)) {
        Rebuild();
        Sort();
      }
      break;
    case kEDSHintPatterns:
      // A change of patterns affects no rows, just their check marks, so sorting and selection
      // survive.
      if (HintFromGraphView(*doc, hint)) SyncChecks();
      break;
    default: break;
  }
}

bool OverlapView::HasPattern(const std::string& name) const {
  EDSDoc* doc = GetDocument();
  return doc && velrix::FindPkSetName(doc->GetSpectrum().patterns, name) >= 0;
}

void OverlapView::Insert(const OverlapLine& line, bool checked) {
  wxListCtrl* list = GetList();
  const long item = list->InsertItem(list->GetItemCount(), Wx(OverlapCellText(line, 0, false)));
  for (int c = 1; c < kOverlapColumns; ++c) list->SetItem(item, c, Wx(OverlapCellText(line, c, false)));
  // The packed word is what CompareItems and Rows use to find the line again, whatever row the
  // item moves to.
  list->SetItemData(item, static_cast<long>(line.data));
  // Checking an item raises the same event as a click, so the caller must have setting_ on.
  if (checked) list->CheckItem(item, true);
}

void OverlapView::Rebuild() {
  wxListCtrl* list = GetList();
  EDSDoc* doc = GetDocument();
  if (!list || !doc) return;
  // While this is set, the check handlers ignore events. Otherwise marking rows here would be
  // taken for user input and would change the patterns.
  setting_ = true;
  list->DeleteAllItems();
  if (doc->HasOverlapEnergy()) {
    // The energy is kept with the list so that sorting, copying and printing recompute the
    // differences from the value the rows were found with.
    overlapKeV_ = doc->GetOverlapEnergy();
    const double tolerance = GetResultViewContext().GetOverlapSettings().tolerance;
    for (const OverlapLine& line : FindOverlapLines(doc->GetSpectrum().Context().Elements(), overlapKeV_, tolerance))
      Insert(line, HasPattern(line.name));
  }
  setting_ = false;
}

namespace {
struct SortContext {
  const atomdata::ElementDBase* db;
  double overlapKeV;
  int column;
  bool ascending;
};

// The control passes item data rather than rows, so both lines are rebuilt from their packed words
// for each comparison. Words that no longer resolve compare as equal.
int wxCALLBACK CompareItems(wxIntPtr a, wxIntPtr b, wxIntPtr data) {
  const auto* s = reinterpret_cast<const SortContext*>(data);
  OverlapLine la, lb;
  const bool okA = OverlapLineOf(*s->db, static_cast<uint32_t>(a), s->overlapKeV, la);
  const bool okB = OverlapLineOf(*s->db, static_cast<uint32_t>(b), s->overlapKeV, lb);
  if (!okA || !okB) return 0;
  const int c = CompareOverlapLines(la, lb, s->column);
  return s->ascending ? c : -c;
}
}  // namespace

void OverlapView::Sort() {
  wxListCtrl* list = GetList();
  EDSDoc* doc = GetDocument();
  if (!list || !doc || list->GetItemCount() == 0) return;
  // The context lives on the stack, which is enough because SortItems finishes before it returns.
  SortContext context{&doc->GetSpectrum().Context().Elements(), overlapKeV_, sortColumn_, ascending_};
  list->SortItems(CompareItems, reinterpret_cast<wxIntPtr>(&context));
}

void OverlapView::SortBy(int column) {
  if (column < 0 || column >= kOverlapColumns) return;
  // A second click on the same column reverses the order; a new column keeps the current
  // direction.
  if (column == sortColumn_)
    ascending_ = !ascending_;
  else
    sortColumn_ = column;
  Sort();
}

// Reads the rows in their displayed order, so copied and printed tables follow the sorting. Items
// that cannot be resolved are left out.
std::vector<OverlapLine> OverlapView::Rows() const {
  std::vector<OverlapLine> rows;
  wxListCtrl* list = GetList();
  EDSDoc* doc = GetDocument();
  if (!list || !doc) return rows;
  const atomdata::ElementDBase& db = doc->GetSpectrum().Context().Elements();
  for (long i = 0; i < list->GetItemCount(); ++i) {
    OverlapLine line;
    if (OverlapLineOf(db, static_cast<uint32_t>(list->GetItemData(i)), overlapKeV_, line)) rows.push_back(line);
  }
  return rows;
}

// Makes the spectrum's patterns agree with a changed check mark and tells the document's views.
// Patterns are matched by the name in column 0, while loading goes by the symbol.
void OverlapView::CheckChanged(long item, bool checked) {
  wxListCtrl* list = GetList();
  EDSDoc* doc = GetDocument();
  if (!list || !doc || item < 0 || item >= list->GetItemCount()) return;
  Spectrum& spectrum = doc->GetSpectrum();
  const std::string name = list->GetItemText(item, 0).utf8_string();
  const int present = velrix::FindPkSetName(spectrum.patterns, name);
  if (!checked) {
    if (present >= 0) spectrum.patterns.erase(spectrum.patterns.begin() + present);
    doc->UpdateEDSViews(kEDSHintPatterns);
    return;
  }
  // An element may have several rows, one per overlapping line; checking a second one must not
  // load its pattern twice.
  if (present >= 0) return;
  const std::string symbol = list->GetItemText(item, kOverlapSymbolColumn).utf8_string();
  if (!symbol.empty() && spectrum.LoadElement(symbol)) {
    doc->UpdateEDSViews(kEDSHintPatterns);
    return;
  }
  // No pattern could be made: the row shows that it is not drawn.
  setting_ = true;
  list->CheckItem(item, false);
  setting_ = false;
}

void OverlapView::SetRowChecked(long item, bool checked) {
  wxListCtrl* list = GetList();
  // A row already in the wanted state is left alone, so no pattern is loaded or removed again.
  if (!list || item < 0 || item >= list->GetItemCount() || list->IsItemChecked(item) == checked) return;
  // The event of the change is suppressed and CheckChanged is called directly, so the pattern is
  // updated once. The flag is cleared first, because CheckChanged sets and clears it itself.
  setting_ = true;
  list->CheckItem(item, checked);
  setting_ = false;
  CheckChanged(item, checked);
}

void OverlapView::OnItemChecked(wxListEvent& event) {
  if (!setting_) CheckChanged(event.GetIndex(), true);
}

void OverlapView::OnItemUnchecked(wxListEvent& event) {
  if (!setting_) CheckChanged(event.GetIndex(), false);
}

// Follows pattern changes made elsewhere. Rows of the same element share a name and so get the
// same mark.
void OverlapView::SyncChecks() {
  wxListCtrl* list = GetList();
  if (!list) return;
  setting_ = true;
  for (long i = 0; i < list->GetItemCount(); ++i) {
    const bool shown = HasPattern(list->GetItemText(i, 0).utf8_string());
    if (list->IsItemChecked(i) != shown) list->CheckItem(i, shown);
  }
  setting_ = false;
}

void OverlapView::ShowSelectedLines(bool show) {
  wxListCtrl* list = GetList();
  if (!list) return;
  wxBusyCursor wait;
  list->Freeze();
  // The search starts before the first row and ends at -1. Changing a check mark neither moves nor
  // removes rows, so going on from i is valid.
  for (long i = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
       i = list->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    SetRowChecked(i, show);
  list->Thaw();
}

void OverlapView::SetViewFont() {
  wxListCtrl* list = GetList();
  if (!list) return;
  font_ = GetResultViewContext().DisplayFont();
  if (font_.IsOk()) list->SetFont(font_);
  int width = charWidth_;
  {
    wxClientDC dc(list);
    dc.SetFont(list->GetFont());
    width = std::max(1, dc.GetCharWidth());
  }
  if (width != charWidth_ && charWidth_ > 0)
    for (int c = 0; c < list->GetColumnCount(); ++c)
      list->SetColumnWidth(c, list->GetColumnWidth(c) * width / charWidth_);
  // Stored after the loop, which still needs the old width.
  charWidth_ = width;
  list->Refresh();
}

bool OverlapView::CanCopy() const {
  wxListCtrl* list = GetList();
  return list && list->GetItemCount() > 0;
}

bool OverlapView::HasSelection() const {
  wxListCtrl* list = GetList();
  return list && list->GetSelectedItemCount() > 0;
}

std::string OverlapView::CopyText() const {
  EDSDoc* doc = GetDocument();
  // Without an overlap energy the text is empty, heading included.
  if (!doc || !doc->HasOverlapEnergy()) return {};
  return OverlapCopyText(Rows(), overlapKeV_, GetResultViewContext().GetOverlapSettings().tolerance);
}

bool OverlapView::Copy() {
  return PutTextOnClipboard(CopyText());
}

wxPrintout* OverlapView::OnCreatePrintout() {
  EDSDoc* doc = GetDocument();
  if (!doc) return nullptr;
  const double tolerance = GetResultViewContext().GetOverlapSettings().tolerance;
  // The rows as listed now; none without an overlap energy.
  auto rows = std::make_shared<std::vector<OverlapLine>>(doc->HasOverlapEnergy() ? Rows() : std::vector<OverlapLine>());
  ResultTable table;
  table.header = "XRF EDS Spectrum";
  table.title = Wx(doc->HasOverlapEnergy() ? OverlapPrintTitle(overlapKeV_, tolerance) : std::string());
  for (int c = 0; c < kOverlapColumns; ++c) {
    table.titles.push_back(Wx(ResultViewString(kHeaderIds[c])));
    table.widths.push_back(static_cast<unsigned>(kWidthFactors[c]));
  }
  table.rows = static_cast<unsigned>(rows->size());
  // The lambda holds the rows by shared pointer, so they stay alive with the printout after this
  // method returns, and later changes to the list do not reach them.
  table.drawCell = [rows](wxDC& dc, const wxRect& cell, unsigned row, unsigned column) {
    if (row >= rows->size()) return;
    const OverlapLine& line = (*rows)[row];
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const int x = cell.x + dc.GetCharWidth() / 2;
    // The line name is drawn with its markup, unlike in the list, where it is plain text.
    if (static_cast<int>(column) == kOverlapLineColumn)
      RenderMyRich(dc, wxPoint(x, cell.y + cell.height / 4), line.siegbahn, 8);
    else
      dc.DrawText(Wx(OverlapCellText(line, static_cast<int>(column), true)), x,
                  cell.y + (cell.height - dc.GetCharHeight()) / 2);
  };
  wxWindow* host = GetPaneWindow();
  // Document and window are plain pointers here, so both must outlive the printout.
  table.drawGraph = [doc, host](wxDC& dc, const wxRect& area, int ppiY) {
    GetResultViewContext().DrawGraphPicture(*doc, host, dc, area, ppiY);
  };
  return new ResultTablePrintout("Overlaps", std::move(table));
}

void OverlapView::OnColumnClick(wxListEvent& event) { SortBy(event.GetColumn()); }

void OverlapView::OnContextMenu(wxContextMenuEvent& event) {
  wxListCtrl* list = GetList();
  if (!list) return;
  wxPoint at = event.GetPosition();
  // A menu opened from the keyboard has no mouse position and appears in the list's top left
  // corner.
  at = at == wxDefaultPosition ? wxPoint(0, 0) : list->ScreenToClient(at);
  // The menu is freed on leaving the method, after PopupMenu has returned.
  std::unique_ptr<wxMenu> menu(ResultViewMenu(kOverlapMenu));
  if (!menu) return;
  menu->Enable(ResultWxId(ID_EDIT_COPY), CanCopy());
  menu->Enable(ResultWxId(ID_FILE_PRINT), CanCopy());
  menu->Enable(ResultWxId(ID_FILE_PRINT_PREVIEW), CanCopy());
  menu->Enable(ResultWxId(ID_SHOW_ELEMENT_LINES), HasSelection());
  menu->Enable(ResultWxId(ID_HIDE_ELEMENT_LINES), HasSelection());
  list->PopupMenu(menu.get(), at);
}

void OverlapView::OnCommand(wxCommandEvent& event) {
  const int command = ResultCommandOf(event.GetId());
  switch (command) {
    case ID_EDIT_COPY: if (CanCopy()) Copy(); break;
    case ID_SHOW_ELEMENT_LINES: ShowSelectedLines(true); break;
    case ID_HIDE_ELEMENT_LINES: ShowSelectedLines(false); break;
    case ID_HELP: RunHelp("Element_Lines_View.htm"); break;
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_PREVIEW:
    case ID_FILE_PRINT_DIRECT:
      // Direct printing goes ahead even with an empty list; printing and preview need rows.
      if (CanCopy() || command == ID_FILE_PRINT_DIRECT) PrintResultView(*this, command, GetPaneWindow());
      break;
    case ID_CLEAR_DISPLAYED_ELEMENTS:
      // The document's command: handed on to it.
      if (EDSDoc* doc = GetDocument()) {
        wxCommandEvent forward(wxEVT_MENU, velrix::ToWxId(ID_CLEAR_DISPLAYED_ELEMENTS));
        // ProcessEventLocally keeps the command from travelling on from the document. If the
        // document does not handle it, Skip passes the original event to other handlers.
        if (!doc->ProcessEventLocally(forward)) event.Skip();
      }
      break;
    default: event.Skip(); break;
  }
}

// Applies the same conditions as the context menu to the shared menus and toolbars, and skips
// foreign ids so that their owners can decide.
void OverlapView::OnCommandUpdate(wxUpdateUIEvent& event) {
  switch (ResultCommandOf(event.GetId())) {
    case ID_EDIT_COPY:
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_PREVIEW: event.Enable(CanCopy()); break;
    case ID_SHOW_ELEMENT_LINES:
    case ID_HIDE_ELEMENT_LINES: event.Enable(HasSelection()); break;
    case ID_HELP:
    case ID_FILE_PRINT_DIRECT: event.Enable(true); break;
    default: event.Skip(); break;
  }
}

}  // namespace velrixeds::ui
