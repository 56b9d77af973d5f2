/*
 * Base for the panes that show analysis results as a sortable list, with optional check boxes,
 * clipboard copy, a context menu and printing. Derived views supply the columns, rows, symbols and
 * comparison; Rebuild turns these into list items, sizes the columns and sorts. Item data, not the
 * row index, identifies a result, since sorting moves rows. Check boxes mirror the spectrum's
 * patterns: a click changes the patterns, and a pattern update sets the boxes again, with a quiet
 * flag keeping programmatic checks from being taken for clicks. Printing works from a copy of the
 * table, paginated by the printout for the device in use.
 */
#include "velrixeds/ui/resultlistview.h"

#include <wx/renderer.h>

#include <wx/artprov.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/printdlg.h>
#include <wx/utils.h>

#include <algorithm>

#include "kolmmfc/tablelayout.h"
#include "kolmmfc/ui/docframework.h"
#include "kolmmfc/ui/printing.h"
#include "velrix/elements.h"
#include "velrix/pages/optionpages.h"
#include "velrix/scienceui/sourceviews.h"
#include "velrix/ui/wxbridge.h"

namespace velrixeds::ui {

namespace {

wxString Wx(const std::string& s) { return wxString::FromUTF8(s); }

// Pairs a result command with the stock wxWidgets id that menus use for it.
struct StockId {
  int command;
  int wxId;
};
constexpr StockId kStockIds[] = {
    {ID_RESULT_DELETE, wxID_DELETE},   {ID_RESULT_COPY, wxID_COPY},
    {ID_RESULT_CUT, wxID_CUT},         {ID_RESULT_PRINT, wxID_PRINT},
    {ID_RESULT_PRINT_PREVIEW, wxID_PREVIEW}, {ID_RESULT_HELP, wxID_HELP},
};

// The DC's pixels per inch (96 when it has none).
wxSize DCPpi(wxDC& dc) {
  const wxSize ppi = dc.GetPPI();
  return wxSize(ppi.x > 0 ? ppi.x : 96, ppi.y > 0 ? ppi.y : 96);
}

}  // namespace

// Commands in the table get their stock id, the others the general conversion.
// ResultCommandFromWxId is the reverse and must search the same table, or a menu event would come
// back as a different command.
int ResultCommandToWxId(int command) {
  for (const StockId& s : kStockIds)
    if (s.command == command) return s.wxId;
  return velrix::ToWxId(command);
}

int ResultCommandFromWxId(int wxId) {
  for (const StockId& s : kStockIds)
    if (s.wxId == wxId) return s.command;
  return velrix::FromWxId(wxId);
}

wxFont ResultListFont() {
  const velrix::DisplayProps props = velrix::SourceDisplayProps(true);
  // Screen resolution decides the pixel height of the font; 96 stands in when the screen reports
  // none.
  const int ppiY = wxScreenDC().GetPPI().y;
  return velrix::DisplayFont(props.textFont, ppiY > 0 ? ppiY : 96);
}

// --- Printout ------------------------------------------------------------------

struct ResultPrintout::Setup {
  wxRect paper;
  velrix::pages::StandardPageStyle style;
  wxFont body, header;
  int ppiY = 96;
};

// The base class is initialised first and reads the title before the table is moved into the
// member. The body therefore has to count rows in table_, not in the moved-from parameter.
ResultPrintout::ResultPrintout(ResultTableCopy table, wxView* graphView)
    : wxPrintout(table.title), table_(std::move(table)), graphView_(graphView) {
  pages_.rows = static_cast<unsigned>(table_.cells.size());
}

// Works out fonts, page style and lines per page for one DC. It runs for pagination and again for
// each drawn page, because preview and printer DCs can differ in resolution.
void ResultPrintout::Prepare(wxDC& dc, Setup& s) {
  // The page at the DC's resolution: a preview's DC is scaled to show it
  // whole, and the fonts are made for that resolution.
  const wxSize page = FitPageAtDCResolution(*this);
  int w = page.x, h = page.y;
  // Falls back to the DC's own size when the fitted page size is unusable.
  if (w <= 0 || h <= 0) dc.GetSize(&w, &h);
  s.paper = wxRect(0, 0, w, h);
  const wxSize ppi = DCPpi(dc);
  s.ppiY = ppi.y;
  const velrix::DisplayProps props = velrix::SourceDisplayProps(false, velrix::DeviceResolution{ppi.x, ppi.y});
  s.body = PrintedFontOfHeight(dc, velrix::DisplayFont(props.textFont, ppi.y), props.textFont.lfHeight, ppi.y);
  s.header = s.body.Bold();
  s.style = velrix::pages::PrintPageStyle(dc);
  const wxRect first = velrix::pages::GetStandardPagePrintRect(dc, s.paper, true, s.style);
  pages_.rows = static_cast<unsigned>(table_.cells.size());
  pages_.firstLines = GetNumLines(dc, first, s.header, s.body);
  // Later pages are measured only if rows are left over. With 30 rows and room for 40 on the first
  // page, this stays 0.
  pages_.laterLines = 0;
  if (pages_.rows > pages_.firstLines) {
    const wxRect later = velrix::pages::GetStandardPagePrintRect(dc, s.paper, false, s.style);
    pages_.laterLines = GetNumLines(dc, later, s.header, s.body);
  }
}

// Paginates before the framework asks for the page range, so that GetPageInfo and HasPage have a
// count to work with.
void ResultPrintout::OnPreparePrinting() {
  if (wxDC* dc = GetDC()) {
    Setup s;
    Prepare(*dc, s);
  }
}

bool ResultPrintout::HasPage(int page) { return page >= 1 && page <= pages_.Count(); }

void ResultPrintout::GetPageInfo(int* minPage, int* maxPage, int* from, int* to) {
  *minPage = *from = 1;
  *maxPage = *to = pages_.Count();
}

bool ResultPrintout::OnPrintPage(int page) {
  wxDC* dc = GetDC();
  if (!dc) return false;
  Setup s;
  Prepare(*dc, s);
  // Checked after Prepare, which has just recomputed the line counts that the page count depends
  // on.
  if (!HasPage(page)) return false;
  // Pages count from 1 and the record from 0, so page 3 needs a size of at least 3 and uses index
  // 2. Growing it here also keeps the reference taken below valid while the table is drawn.
  if (drawn_.size() < static_cast<size_t>(page)) drawn_.resize(static_cast<size_t>(page));

  velrix::pages::StandardPageInfo info;
  info.paper = s.paper;
  info.page = page;
  info.lastPage = pages_.Count();
  info.productName = Wx(velrix::pages::ProgramProductName());
  info.date = wxDateTime::Now();
  // A view that is absent or cannot draw a graph picture gives null, and the picture area is then
  // left empty.
  auto* graph = dynamic_cast<EDSGraphPicture*>(graphView_.get());
  const int ppiY = s.ppiY;
  const wxRect body = velrix::pages::PrintStandardPage(
      *dc, info, "XRF EDS Spectrum", table_.title, page == 1, s.style, [graph, ppiY](wxDC& d, const wxRect& area) {
        if (graph) graph->RenderGraphPicture(d, area, ppiY);
      });

  const unsigned rows = pages_.RowsOn(page);
  // A page without rows is still a success: its standard parts have been printed and only the
  // table is omitted.
  if (pages_.rows == 0 || rows == 0) return true;
  const unsigned firstRow = pages_.FirstRow(page);
  PlotTableStruct t;
  t.widths = table_.widths;
  t.rows = rows;
  t.lineWidth = 20;
  t.gridColour = t.headerColour = t.bodyColour = *wxBLACK;
  t.backColour = *wxWHITE;
  dc->SetFont(s.body);
  const int offset = dc->GetFontMetrics().averageWidth;
  std::vector<unsigned>& drawn = drawn_[static_cast<size_t>(page - 1)];
  // Converts a row on this page to a row of the whole table: with firstRow 40, page row 2 is table
  // row 42. Cells outside the table are left blank, and column 0 records the row as drawn, once
  // per row.
  t.drawCell = [this, firstRow, offset, &drawn](wxDC& d, const wxRect& cell, unsigned row, unsigned column) {
    const unsigned r = firstRow + row;
    if (r >= table_.cells.size() || column >= table_.cells[r].size()) return;
    if (column == 0) drawn.push_back(r);
    // Text starts one average character in from the left and a quarter of the cell height down: a
    // cell at y 100 with height 40 puts it at y 110.
    const wxPoint at(cell.x + offset, cell.y + cell.height / 4);
    if (static_cast<int>(column) == table_.richColumn && r < table_.richTexts.size() && !table_.richTexts[r].empty())
      RenderMyRich(d, at, table_.richTexts[r], 6);
    else
      d.DrawText(Wx(table_.cells[r][column]), at);
  };
  // The table is drawn at the origin: move it to the body's corner.
  const wxPoint origin = dc->GetDeviceOrigin();
  // The body's corner is converted to device units because the origin is set in those. The old
  // origin is put back after the table, so later drawing on this DC is not shifted.
  dc->SetDeviceOrigin(dc->LogicalToDeviceX(body.x), dc->LogicalToDeviceY(body.y));
  PlotTable(*dc, s.header, s.body, wxRect(0, 0, body.width, body.height), t, table_.titles);
  dc->SetDeviceOrigin(origin.x, origin.y);
  return true;
}

// --- The list view -------------------------------------------------------------

wxIMPLEMENT_ABSTRACT_CLASS(ResultListView, MyPaneView);

ResultListView::ResultListView() {
  Bind(wxEVT_MENU, &ResultListView::OnMenu, this);
  Bind(wxEVT_UPDATE_UI, &ResultListView::OnMenuUpdate, this);
}

ResultListView::~ResultListView() {
  // The list goes while this view is still whole, so that what it sends
  // while it is destroyed finds no half-destroyed handler.
  if (wxListCtrl* list = list_) {
    // Cleared before Destroy, so handlers reached during destruction see no list and OnListDestroy
    // has nothing left to match.
    list_ = nullptr;
    list->Destroy();
  }
}

// Covers the case where the parent window destroys the list before the view goes. The event object
// is compared because destroy events from child windows can propagate here too. Skip lets other
// handlers see the event.
void ResultListView::OnListDestroy(wxWindowDestroyEvent& event) {
  if (event.GetEventObject() == list_) list_ = nullptr;
  event.Skip();
}

EDSDoc* ResultListView::GetEDSDoc() const { return dynamic_cast<EDSDoc*>(GetDocument()); }

// Builds the list and ties its events to this view. Columns and rows come later, from Rebuild.
wxWindow* ResultListView::CreatePaneWindow(wxWindow* parent, wxWindowID id) {
  list_ = new wxListCtrl(parent, id, wxDefaultPosition, parent ? parent->GetClientSize() : wxDefaultSize,
                         wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
  // The order in which the pictures are added fixes their indices, 0 to 2, which is what a row's
  // image member refers to.
  auto* images = new wxImageList(16, 16, true, 3);
  for (const char* art : {wxART_NORMAL_FILE, wxART_GO_FORWARD, wxART_GO_DOWN})
    images->Add(wxArtProvider::GetBitmap(art, wxART_LIST, wxSize(16, 16)));
  // AssignImageList passes ownership to the list, which deletes the images; they must not be
  // deleted here.
  list_->AssignImageList(images, wxIMAGE_LIST_SMALL);
  list_->Bind(wxEVT_LIST_COL_CLICK, &ResultListView::OnListEvent, this);
  list_->Bind(wxEVT_LIST_ITEM_CHECKED, &ResultListView::OnListEvent, this);
  list_->Bind(wxEVT_LIST_ITEM_UNCHECKED, &ResultListView::OnListEvent, this);
  list_->Bind(wxEVT_LIST_KEY_DOWN, &ResultListView::OnListKey, this);
  list_->Bind(wxEVT_CONTEXT_MENU, &ResultListView::OnContextMenu, this);
  // The context menu is popped up on the list, so its command and update events arrive at the list
  // first and are handled there.
  list_->Bind(wxEVT_MENU, &ResultListView::OnMenu, this);
  list_->Bind(wxEVT_UPDATE_UI, &ResultListView::OnMenuUpdate, this);
  list_->Bind(wxEVT_DESTROY, &ResultListView::OnListDestroy, this);
  // Done before any column exists, because SetColumns needs the character width measured here to
  // turn widths into pixels.
  AttachListFont(ResultListFont());
  return list_;
}

// Sets the list font and scales existing columns by the change in average character width, keeping
// widths the user has dragged in proportion. From 6 to 8 pixels, a 120 pixel column becomes 120 *
// 8 / 6 = 160.
void ResultListView::AttachListFont(const wxFont& font) {
  if (!list_ || !font.IsOk()) return;
  font_ = font;
  list_->SetFont(font_);
  wxClientDC dc(list_);
  dc.SetFont(font_);
  // At least 1, since this value becomes the divisor at the next font change.
  const int width = std::max(1, dc.GetFontMetrics().averageWidth);
  if (charWidth_ > 0 && width != charWidth_)
    for (int c = 0; c < list_->GetColumnCount(); ++c)
      list_->SetColumnWidth(c, MulDiv(list_->GetColumnWidth(c), width, charWidth_));
  charWidth_ = width;
}

// Starts from the first column, lets an order stored in the document override it, and only then
// rebuilds, because Rebuild sorts with these two members.
void ResultListView::OnInitialUpdate() {
  sortColumn_ = 0;
  sortDirection_ = true;
  RestoreSort();
  Rebuild();
}

// The run-time class name serves as key, so each kind of result view keeps its own order in the
// document.
std::string ResultListView::SortKey() const { return wxString(GetClassInfo()->GetClassName()).utf8_string(); }

// Without a document or a stored order, the current sort column and direction stay as they are.
void ResultListView::RestoreSort() {
  EDSDoc* doc = GetEDSDoc();
  if (const EDSDoc::ListSort* sort = doc ? doc->GetListSort(SortKey()) : nullptr) {
    sortColumn_ = sort->column;
    sortDirection_ = sort->direction;
  }
}

// Decides whether an update concerns the spectrum shown here. A keyed hint must match the
// document's graph view; without a document, a specific key matches nothing.
bool ResultListView::KeyIsTheGraphs(const wxObject* hint) const {
  const EDSViewKey* key = EDSViewKey::From(hint);
  if (!key || key->key == -1) return true;  // every view
  EDSDoc* doc = GetEDSDoc();
  return doc && key->key == doc->GetGraphViewKey();
}

// Picks the cheapest response that fits the hint: repaint, new font, full rebuild or check boxes
// alone. A missing hint counts as a repaint, and hints that match no branch are ignored.
void ResultListView::OnUpdate(wxView*, wxObject* hint) {
  if (!list_) return;
  const ViewHint* h = ViewHint::From(hint);
  const long n = h ? h->Hint() : kEDSHintRedraw;
  if (n == kEDSHintRedraw) {
    list_->Refresh();
  } else if (n == 2 || n == 3) {
    // The display font is read afresh and the columns scaled; the rows are not rebuilt.
    AttachListFont(ResultListFont());
  } else if (RebuildsOn(n)) {
    if (KeyIsTheGraphs(hint)) Rebuild();
  } else if (n == kEDSHintPatterns) {
    // The rows do not change when patterns do, so setting the boxes is enough, and the selection
    // and scroll position survive.
    if (HasCheckBoxes() && KeyIsTheGraphs(hint)) SynchroniseChecks();
  }
}

// Removes all items and columns before inserting the new ones. Widths are given in characters: 12
// at 7 pixels each makes 84 pixels, and a column without a width gets 10 characters.
void ResultListView::SetColumns(const ResultColumns& columns) {
  list_->ClearAll();
  list_->EnableCheckBoxes(HasCheckBoxes());
  widths_ = columns.widths;
  for (size_t c = 0; c < columns.titles.size(); ++c)
    list_->InsertColumn(static_cast<long>(c), Wx(columns.titles[c]), wxLIST_FORMAT_LEFT,
                        static_cast<int>(c < widths_.size() ? widths_[c] : 10) * std::max(1, charWidth_));
}

// Replaces the items with freshly built rows, in build order; Rebuild sorts them afterwards.
// Events raised meanwhile are kept from changing the patterns by the quiet flag.
void ResultListView::Fill() {
  quiet_ = true;
  list_->DeleteAllItems();
  // Kept after filling because FitColumns measures these texts and printing looks up the rich text
  // in them. Once the list is sorted, an index into rows_ no longer matches a list row.
  rows_ = BuildRows();
  for (size_t k = 0; k < rows_.size(); ++k) {
    const ResultRow& row = rows_[k];
    const long at = static_cast<long>(k);
    list_->InsertItem(at, row.cells.empty() ? wxString() : Wx(row.cells[0]), row.image);
    // The item data travels with the item when the list is sorted, and is what comparison, symbol
    // lookup and printing use to recognise it.
    list_->SetItemData(at, row.itemData);
    for (size_t c = 1; c < row.cells.size(); ++c) list_->SetItem(at, static_cast<long>(c), Wx(row.cells[c]));
  }
  quiet_ = false;
  // Follows the reset of the quiet flag, since CheckQuietly sets and clears that flag itself.
  if (HasCheckBoxes()) SynchroniseChecks();
  FitColumns();
}

void ResultListView::FitColumns() {
  // A column is as wide as its widest text (its title included) with a
  // character of margin on each side, never narrower than its width in
  // characters; the first column also holds the check box and the image.
  wxClientDC dc(list_);
  dc.SetFont(font_.IsOk() ? font_ : list_->GetFont());
  const int margin = 2 * std::max(1, charWidth_);
  // Extra room in the first column. A 16 pixel image with 7 pixel characters adds 16 + 14 / 2 =
  // 23; a check box adds its own width plus a full margin.
  int lead = 0;
  if (HasCheckBoxes()) lead += wxRendererNative::Get().GetCheckBoxSize(list_).x + margin;
  if (wxImageList* images = list_->GetImageList(wxIMAGE_LIST_SMALL)) {
    int w = 0, h = 0;
    if (images->GetImageCount() > 0 && images->GetSize(0, w, h)) lead += w + margin / 2;
  }
  for (int c = 0; c < list_->GetColumnCount(); ++c) {
    wxListItem title;
    title.SetMask(wxLIST_MASK_TEXT);
    list_->GetColumn(c, title);
    int widest = dc.GetTextExtent(title.GetText()).x;
    for (const ResultRow& row : rows_)
      if (static_cast<size_t>(c) < row.cells.size())
        widest = std::max(widest, dc.GetTextExtent(Wx(row.cells[static_cast<size_t>(c)])).x);
    // With 7 pixel characters the margin is 14, so a widest text of 60 needs 74 pixels, or 97 in a
    // first column with a lead of 23. Columns are only widened here.
    const int wanted = widest + margin + (c == 0 ? lead : 0);
    if (list_->GetColumnWidth(c) < wanted) list_->SetColumnWidth(c, wanted);
  }
}

// The order matters: filling needs the columns, and sorting needs the items with their data.
// Freezing hides the steps in between and must be paired with Thaw.
void ResultListView::Rebuild() {
  if (!list_) return;
  list_->Freeze();
  SetColumns(Columns());
  Fill();
  Sort();
  list_->Thaw();
}

// SortItems takes a plain function, so the view comes in through the third argument. The first two
// are the item data of the two rows, not their positions.
int wxCALLBACK ResultListView::CompareCallback(wxIntPtr a, wxIntPtr b, wxIntPtr view) {
  return reinterpret_cast<const ResultListView*>(view)->CompareItems(static_cast<long>(a), static_cast<long>(b));
}

void ResultListView::Sort() {
  if (list_) list_->SortItems(&ResultListView::CompareCallback, reinterpret_cast<wxIntPtr>(this));
}

// A click on the current sort column reverses the direction; a click on another column keeps it.
// With column 2 at true, clicking 2 gives false, and clicking 3 then sorts by 3, still with false.
void ResultListView::ColumnClicked(int column) {
  if (column < 0 || !ColumnSorts(column)) return;
  if (column == sortColumn_)
    sortDirection_ = !sortDirection_;
  else
    sortColumn_ = column;
  // Stored in the document so that RestoreSort finds it when a view of this class is next opened.
  // Sorting goes ahead even without a document.
  if (EDSDoc* doc = GetEDSDoc()) doc->SetListSort(SortKey(), {sortColumn_, sortDirection_});
  Sort();
}

// --- Check boxes ------------------------------------------------------------------

void ResultListView::CheckQuietly(long row, bool checked) {
  // CheckItem sends the same event as a user's click; the flag makes OnListEvent leave the
  // patterns alone. It ends up false whatever it was before, so this must not be called inside
  // another quiet section that is to continue.
  quiet_ = true;
  list_->CheckItem(row, checked);
  quiet_ = false;
}

// The spectrum's patterns decide and the boxes follow: a box is checked exactly when its symbol is
// found, a negative index meaning not found. Only boxes that differ are touched.
void ResultListView::SynchroniseChecks() {
  EDSDoc* doc = GetEDSDoc();
  if (!list_ || !doc || !HasCheckBoxes()) return;
  const auto& patterns = doc->GetSpectrum().patterns;
  for (long row = 0; row < list_->GetItemCount(); ++row) {
    const bool shown = velrix::FindPkSetSymbol(patterns, SymbolOfItem(static_cast<long>(list_->GetItemData(row)))) >= 0;
    if (list_->IsItemChecked(row) != shown) CheckQuietly(row, shown);
  }
}

// Brings the patterns in line with one box. The result tells whether the row could be handled,
// while changed tells whether the patterns were altered; it is only ever set to true, so a caller
// can pass one flag through several rows. Checking a symbol that is already present succeeds and
// leaves it untouched.
bool ResultListView::ApplyCheck(long row, bool checked, bool& changed) {
  EDSDoc* doc = GetEDSDoc();
  if (!doc || !list_ || row < 0 || row >= list_->GetItemCount()) return false;
  Spectrum& spectrum = doc->GetSpectrum();
  const std::string symbol = SymbolOfItem(static_cast<long>(list_->GetItemData(row)));
  const int at = velrix::FindPkSetSymbol(spectrum.patterns, symbol);
  if (!checked && at >= 0) {
    spectrum.patterns.erase(spectrum.patterns.begin() + at);
    changed = true;
  } else if (checked && at < 0) {
    if (spectrum.LoadElement(symbol)) {
      changed = true;
    } else {
      // No pattern could be made (the symbol is not in the database): the
      // box goes back to what the graph shows.
      CheckQuietly(row, false);
      return false;
    }
  }
  return true;
}

// The box is set first and the patterns second, so that ApplyCheck can take the box back if no
// pattern can be made. Returns whether the patterns changed, not whether the box did.
bool ResultListView::SetRowChecked(long row, bool checked) {
  if (!list_ || !HasCheckBoxes() || row < 0 || row >= list_->GetItemCount()) return false;
  if (list_->IsItemChecked(row) != checked) CheckQuietly(row, checked);
  bool changed = false;
  ApplyCheck(row, checked, changed);
  if (changed)
    if (EDSDoc* doc = GetEDSDoc()) doc->UpdateEDSViews(kEDSHintPatterns);
  return changed;
}

// Only the first selected row is toggled, even when several are selected.
bool ResultListView::ToggleFirstSelected() {
  const std::vector<long> rows = SelectedRows();
  if (rows.empty() || !HasCheckBoxes()) return false;
  return SetRowChecked(rows.front(), !list_->IsItemChecked(rows.front()));
}

// Collects the changes of all selected rows in one flag and sends a single view update at the end,
// instead of redrawing the graph for each element.
bool ResultListView::SetSelectedChecked(bool checked) {
  if (!list_ || !HasCheckBoxes()) return false;
  wxBusyCursor wait;
  bool changed = false;
  list_->Freeze();
  for (long row : SelectedRows()) {
    if (list_->IsItemChecked(row) != checked) CheckQuietly(row, checked);
    ApplyCheck(row, checked, changed);
  }
  list_->Thaw();
  if (changed)
    if (EDSDoc* doc = GetEDSDoc()) doc->UpdateEDSViews(kEDSHintPatterns);
  return changed;
}

// --- Copy, delete -----------------------------------------------------------------

std::vector<long> ResultListView::SelectedRows() const {
  std::vector<long> rows;
  if (!list_) return rows;
  // The search starts after the given index, so -1 includes row 0. The rows come out in ascending
  // list order, which makes front() the topmost selected one.
  for (long i = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
       i = list_->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    rows.push_back(i);
  return rows;
}

// Reads titles and cells back from the list, so the copied rows have the order shown on screen.
// With no list, the text is made from the title alone.
std::string ResultListView::CopyText() const {
  std::vector<std::string> titles;
  std::vector<std::vector<std::string>> rows;
  if (list_) {
    const int columns = list_->GetColumnCount();
    for (int c = 0; c < columns; ++c) {
      wxListItem item;
      item.SetMask(wxLIST_MASK_TEXT);
      list_->GetColumn(c, item);
      titles.push_back(item.GetText().utf8_string());
    }
    for (long row : SelectedRows()) {
      std::vector<std::string> cells;
      for (int c = 0; c < columns; ++c) cells.push_back(list_->GetItemText(row, c).utf8_string());
      rows.push_back(std::move(cells));
    }
  }
  return ResultCopyText(CopyTitle(), titles, rows);
}

bool ResultListView::CopyToClipboard() {
  if (!wxTheClipboard->Open()) return false;
  wxTheClipboard->Clear();
  // The clipboard takes ownership of the data object, so it is not deleted here. The clipboard
  // must be closed again whether or not this succeeds.
  const bool ok = wxTheClipboard->SetData(new wxTextDataObject(Wx(CopyText())));
  wxTheClipboard->Close();
  return ok;
}

// All symbols are gathered before anything is deleted, because deletion can change the rows being
// read. The set merges rows that share a symbol, and an empty selection deletes nothing.
void ResultListView::DeleteSelected() {
  std::set<std::string> symbols;
  for (long row : SelectedRows()) symbols.insert(SymbolOfItem(static_cast<long>(list_->GetItemData(row))));
  if (!symbols.empty()) DeleteSymbols(symbols);
}

// --- Commands ---------------------------------------------------------------------

wxString ResultListView::MenuText(int command) const {
  switch (command) {
    case ID_RESULT_CUT: return "Cu&t";
    case ID_RESULT_COPY: return "&Copy";
    case ID_RESULT_DELETE: return "&Delete";
    case ID_RESULT_PRINT: return "P&rint...";
    case ID_RESULT_PRINT_PREVIEW: return "Print Preview...";
    case ID_CLEAR_DISPLAYED_ELEMENTS: return "Clear All Displayed Elements";
    case ID_SHOW_ELEMENT_LINES: return "Show Element Lines";
    case ID_HIDE_ELEMENT_LINES: return "Hide Element Lines";
    case ID_RESULT_HELP: return "Help";
    default: return wxString();
  }
}

// The derived view is asked first and its answer is final, even for a command listed below.
// Commands known to neither are disabled.
bool ResultListView::IsCommandEnabled(int command) const {
  bool enabled = false, checked = false;
  if (OwnCommandState(command, enabled, checked)) return enabled;
  switch (command) {
    case ID_RESULT_CUT:
    case ID_RESULT_COPY:
    case ID_RESULT_DELETE:
    case ID_SHOW_ELEMENT_LINES:
    case ID_HIDE_ELEMENT_LINES: return CanEditSelection();
    case ID_RESULT_PRINT:
    case ID_RESULT_PRINT_PREVIEW: return HasPrintableResults();
    case ID_RESULT_PRINT_DIRECT:
    case ID_RESULT_HELP: return true;
    case ID_CLEAR_DISPLAYED_ELEMENTS: {
      const EDSDoc* doc = GetEDSDoc();
      return doc && doc->IsCommandEnabled(command);
    }
    default: return false;
  }
}

bool ResultListView::IsCommandChecked(int command) const {
  bool enabled = false, checked = false;
  return OwnCommandState(command, enabled, checked) && checked;
}

bool ResultListView::RunCommand(int command) {
  if (!IsCommandEnabled(command)) return false;
  // The derived view may take over any enabled command, including the shared ones; only what it
  // declines reaches the switch.
  if (RunOwnCommand(command)) return true;
  switch (command) {
    case ID_RESULT_CUT:
      // The copy comes first because it reads the selected rows, which the deletion may remove.
      CopyToClipboard();
      DeleteSelected();
      return true;
    case ID_RESULT_COPY: CopyToClipboard(); return true;
    case ID_RESULT_DELETE: DeleteSelected(); return true;
    case ID_RESULT_PRINT: Print(false, true); return true;
    case ID_RESULT_PRINT_DIRECT: Print(false, false); return true;
    case ID_RESULT_PRINT_PREVIEW: Print(true, false); return true;
    case ID_SHOW_ELEMENT_LINES: SetSelectedChecked(true); return true;
    case ID_HIDE_ELEMENT_LINES: SetSelectedChecked(false); return true;
    case ID_RESULT_HELP: RunHelp(HelpTopic()); return true;
    case ID_CLEAR_DISPLAYED_ELEMENTS: {
      // The displayed elements belong to the spectrum, so the document carries this out, just as
      // it decides whether it is enabled.
      EDSDoc* doc = GetEDSDoc();
      return doc && doc->RunCommand(command);
    }
    default: return false;
  }
}

// Turns the derived view's command list into a menu, where 0 stands for a separator. States are
// set once, at build time. The caller owns the returned menu.
wxMenu* ResultListView::BuildContextMenu() const {
  auto* menu = new wxMenu;
  for (int command : MenuCommands()) {
    if (command == 0) {
      menu->AppendSeparator();
      continue;
    }
    wxMenuItem* item = command == ID_SHOW_RESULTS_BY_PEAK
                           ? menu->AppendCheckItem(ResultCommandToWxId(command), MenuText(command))
                           : menu->Append(ResultCommandToWxId(command), MenuText(command));
    item->Enable(IsCommandEnabled(command));
    if (item->IsCheckable()) item->Check(IsCommandChecked(command));
  }
  return menu;
}

void ResultListView::Print(bool preview, bool prompt) {
  wxWindow* parent = list_ ? wxGetTopLevelParent(list_) : nullptr;
  if (preview) {
    // A preview needs two printouts, one to draw on screen and one for printing from the preview
    // window. It owns both, so deleting the preview on failure frees them too.
    auto* p = new wxPrintPreview(OnCreatePrintout(), OnCreatePrintout());
    if (!p->IsOk()) {
      delete p;
      return;
    }
    // The frame takes over the preview and deletes it when closed; this function returns while the
    // window is still open.
    auto* frame = new wxPreviewFrame(p, parent, PrintTitle());
    frame->Initialize();
    frame->Show();
    return;
  }
  wxPrinter printer;
  // wxPrinter does not take ownership, so the printout is held here until Print has returned.
  std::unique_ptr<wxPrintout> printout(OnCreatePrintout());
  printer.Print(parent, printout.get(), prompt);
}

// Copies the table as it now stands in the list, sorted order included, so a preview left open
// does not depend on later rebuilds. Without a list the printout has titles but no rows. The
// caller owns the result.
wxPrintout* ResultListView::OnCreatePrintout() {
  ResultTableCopy copy;
  copy.title = PrintTitle();
  const ResultColumns columns = Columns();
  for (const std::string& t : columns.titles) copy.titles.push_back(Wx(t));
  copy.widths = columns.widths;
  copy.richColumn = columns.richColumn;
  if (list_) {
    const int n = list_->GetColumnCount();
    for (long row = 0; row < list_->GetItemCount(); ++row) {
      std::vector<std::string> cells;
      for (int c = 0; c < n; ++c) cells.push_back(list_->GetItemText(row, c).utf8_string());
      copy.cells.push_back(std::move(cells));
      const long data = static_cast<long>(list_->GetItemData(row));
      // The list may be sorted differently from rows_, so the matching row is found by item data.
      // One rich text is added per row, empty if there is no match, to keep richTexts parallel to
      // cells.
      auto it = std::find_if(rows_.begin(), rows_.end(), [data](const ResultRow& r) { return r.itemData == data; });
      copy.richTexts.push_back(it != rows_.end() ? it->richText : std::string());
    }
  }
  EDSDoc* doc = GetEDSDoc();
  return new ResultPrintout(std::move(copy), doc ? doc->GetGraphView() : nullptr);
}

// --- Events -----------------------------------------------------------------------

void ResultListView::OnListEvent(wxListEvent& event) {
  // Events can still arrive while the list is being destroyed, after the pointer has been cleared.
  if (!list_) return;
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_LIST_COL_CLICK) {
    ColumnClicked(event.GetColumn());
  } else if (!quiet_ && (type == wxEVT_LIST_ITEM_CHECKED || type == wxEVT_LIST_ITEM_UNCHECKED)) {
    bool changed = false;
    ApplyCheck(event.GetIndex(), type == wxEVT_LIST_ITEM_CHECKED, changed);
    if (changed)
      if (EDSDoc* doc = GetEDSDoc()) doc->UpdateEDSViews(kEDSHintPatterns);
  } else {
    event.Skip();
  }
}

// Space toggles the first selected row through SetRowChecked. The key is consumed here, so the
// list's own handling of it does not also act on the box; other keys pass on.
void ResultListView::OnListKey(wxListEvent& event) {
  if (event.GetKeyCode() == WXK_SPACE && HasCheckBoxes()) {
    ToggleFirstSelected();
    return;
  }
  event.Skip();
}

void ResultListView::OnContextMenu(wxContextMenuEvent&) {
  if (!list_) return;
  // PopupMenu returns only after the menu has closed, so the menu can be freed at the end of this
  // scope.
  std::unique_ptr<wxMenu> menu(BuildContextMenu());
  list_->PopupMenu(menu.get());
}

// Only commands in this view's menu, plus direct printing, are taken. Others, and those that did
// not run, are skipped so that handlers further along, such as the frame's, can have them.
void ResultListView::OnMenu(wxCommandEvent& event) {
  const int command = ResultCommandFromWxId(event.GetId());
  const std::vector<int> own = MenuCommands();
  const bool mine = command == ID_RESULT_PRINT_DIRECT || std::find(own.begin(), own.end(), command) != own.end();
  if (!mine || !RunCommand(command)) event.Skip();
}

// Applies the same ownership test as OnMenu, so that this view does not disable items meant for
// other handlers.
void ResultListView::OnMenuUpdate(wxUpdateUIEvent& event) {
  const int command = ResultCommandFromWxId(event.GetId());
  const std::vector<int> own = MenuCommands();
  if (command != ID_RESULT_PRINT_DIRECT && std::find(own.begin(), own.end(), command) == own.end()) {
    event.Skip();
    return;
  }
  event.Enable(IsCommandEnabled(command));
  bool enabled = false, checked = false;
  // A check state is given only for commands the derived view reports on itself, as the shared
  // ones are not toggles.
  if (OwnCommandState(command, enabled, checked)) event.Check(checked);
}

}  // namespace velrixeds::ui
