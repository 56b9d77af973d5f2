// What the identification result lists of an EDS document share: a report
// list in a pane of any parent window, in the list font of the user's
// display settings, sorted by a clicked column, with check boxes that show
// and hide an element's pattern on the spectrum graph, text copies of the
// selected rows, a context menu and a printout of the rows over pages.
//
// In place of the Windows list view: a wxListCtrl in report mode; the
// state-image check boxes are the control's own check boxes, the sort is
// SortItems with the rows' item data, and the custom-drawn rich cell shows
// the plain text of its markup (the printout draws the markup itself). The
// framework's print commands (57607-57609) print a ResultPrintout.
#pragma once

#include <wx/listctrl.h>
#include <wx/print.h>
#include <wx/weakref.h>

#include <set>
#include <string>
#include <vector>

#include "kolmmfc/ui/panelframe.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/graphpicture.h"
#include "velrixeds/ui/resultrows.h"

class wxMenu;

namespace velrixeds::ui {

// The suite's command numbers of the result lists.
enum ResultListCommand : int {
  ID_RESULT_DELETE = 57632,
  ID_RESULT_COPY = 57634,
  ID_RESULT_CUT = 57635,
  ID_RESULT_PRINT = 57607,
  ID_RESULT_PRINT_DIRECT = 57608,
  ID_RESULT_PRINT_PREVIEW = 57609,
  ID_RESULT_HELP = 57670,
  ID_VIEW_SEARCH_RESULTS = 3812,    // "View &Marked Peak Search Results" (the child frame's pane command)
  ID_CLEAR_DISPLAYED_ELEMENTS = 3814,
  ID_SHOW_RESULTS_BY_PEAK = 3817,
  ID_VIEW_PATTERN_RESULTS = 3820,   // "View Pattern Search &Results" (the child frame's pane command)
  ID_SHOW_ELEMENT_LINES = 3822,
  ID_HIDE_ELEMENT_LINES = 3823,
};
// The toolkit id of a command: wx's stock ids for the edit, print and help
// commands (wx takes no ids above 32767), ToWxId for the others; and back.
int ResultCommandToWxId(int command);
int ResultCommandFromWxId(int wxId);

// The rows of a list as printed: a copy taken when the printout is made,
// so that a preview stays valid while the list changes.
struct ResultTableCopy {
  wxString title;                   // the page title
  std::vector<wxString> titles;     // column titles
  std::vector<unsigned> widths;     // average character widths
  int richColumn = -1;              // drawn from the markup
  std::vector<std::vector<std::string>> cells;  // per row in list order
  std::vector<std::string> richTexts;           // per row, the rich column's markup
};

// The standard pages of a result list: the header "XRF EDS Spectrum", the
// title, the document's graph on page 1, and the table over as many pages
// as its rows need, in the user's print settings.
class ResultPrintout : public wxPrintout {
public:
  ResultPrintout(ResultTableCopy table, wxView* graphView);
  void OnPreparePrinting() override;
  bool HasPage(int page) override;
  void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override;
  bool OnPrintPage(int page) override;
  const ResultPages& Pages() const { return pages_; }
  // The rows each printed page drew (row numbers of the table), for checks.
  const std::vector<std::vector<unsigned>>& DrawnRows() const { return drawn_; }

private:
  struct Setup;
  void Prepare(wxDC& dc, Setup& setup);
  ResultTableCopy table_;
  wxWeakRef<wxView> graphView_;
  ResultPages pages_;
  std::vector<std::vector<unsigned>> drawn_;
};

class ResultListView : public MyPaneView {
public:
  ResultListView();
  ~ResultListView() override;

  EDSDoc* GetEDSDoc() const;
  wxListCtrl* List() const { return list_; }
  int SortColumn() const { return sortColumn_; }
  bool SortDirection() const { return sortDirection_; }

  void OnInitialUpdate() override;
  void OnUpdate(wxView* sender, wxObject* hint) override;
  wxPrintout* OnCreatePrintout() override;

  // Columns and rows anew from the spectrum, then sorted.
  void Rebuild();
  // A click on a column title: on the sort column the direction flips, on
  // another (that sorts) it becomes the sort column; then the rows sort.
  void ColumnClicked(int column);
  void Sort();

  // Check boxes: each row's box follows whether its element's pattern is
  // displayed.
  void SynchroniseChecks();
  // The box of a row set as a click on it would: the pattern is added or
  // removed as needed and, when that changed the patterns, the views get
  // hint 9. Answers whether the patterns changed.
  bool SetRowChecked(long row, bool checked);
  // Space on the list: toggles the first selected row.
  bool ToggleFirstSelected();
  // Show (true) or Hide Element Lines on every selected row, one hint.
  bool SetSelectedChecked(bool checked);

  std::vector<long> SelectedRows() const;
  // The text that Copy puts on the clipboard.
  std::string CopyText() const;
  // Copy on the clipboard; false when it could not be opened.
  bool CopyToClipboard();
  void DeleteSelected();

  // The context menu's commands (the suite's numbers).
  bool RunCommand(int command);
  bool IsCommandEnabled(int command) const;
  bool IsCommandChecked(int command) const;
  // The context menu with its items enabled and checked as now.
  wxMenu* BuildContextMenu() const;

  // The text font of the display settings, attached to the list; the
  // column widths scale with its average character width.
  void AttachListFont(const wxFont& font);
  int ListCharWidth() const { return charWidth_; }

protected:
  wxWindow* CreatePaneWindow(wxWindow* parent, wxWindowID id) override;

  // What each list supplies.
  virtual ResultColumns Columns() const = 0;
  virtual std::vector<ResultRow> BuildRows() = 0;
  virtual int CompareItems(long a, long b) const = 0;
  virtual bool HasCheckBoxes() const = 0;
  virtual bool ColumnSorts(int column) const { (void)column; return true; }
  virtual std::string SymbolOfItem(long itemData) const = 0;
  virtual std::string CopyTitle() const = 0;
  // Copy, Cut, Delete, Show and Hide Element Lines.
  virtual bool CanEditSelection() const { return !SelectedRows().empty(); }
  virtual bool HasPrintableResults() const = 0;
  // Removes the results of the symbols and announces it.
  virtual void DeleteSymbols(const std::set<std::string>& symbols) = 0;
  virtual wxString PrintTitle() const = 0;
  virtual wxString HelpTopic() const = 0;
  // The context menu's items in order, 0 for a separator.
  virtual std::vector<int> MenuCommands() const = 0;
  virtual wxString MenuText(int command) const;
  // Hints that rebuild the rows, and whether hint 9 synchronises the boxes.
  virtual bool RebuildsOn(long hint) const = 0;
  // Commands of the derived list (run, enabled, checked); false: not its own.
  virtual bool RunOwnCommand(int command) { (void)command; return false; }
  virtual bool OwnCommandState(int command, bool& enabled, bool& checked) const {
    (void)command, (void)enabled, (void)checked;
    return false;
  }

  int sortColumn_ = 0;
  bool sortDirection_ = true;
  // The sort the document kept for this view's class (a column click keeps
  // it there), over the defaults just set; nothing when none was kept.
  void RestoreSort();

private:
  std::string SortKey() const;
  static int wxCALLBACK CompareCallback(wxIntPtr a, wxIntPtr b, wxIntPtr view);
  bool ApplyCheck(long row, bool checked, bool& changed);
  void CheckQuietly(long row, bool checked);
  bool KeyIsTheGraphs(const wxObject* hint) const;
  void SetColumns(const ResultColumns& columns);
  // Widens the columns whose texts do not fit.
  void FitColumns();
  void Fill();
  void Print(bool preview, bool prompt);
  void OnListEvent(wxListEvent& event);
  void OnListKey(wxListEvent& event);
  void OnListDestroy(wxWindowDestroyEvent& event);
  void OnContextMenu(wxContextMenuEvent& event);
  void OnMenu(wxCommandEvent& event);
  void OnMenuUpdate(wxUpdateUIEvent& event);

  wxListCtrl* list_ = nullptr;
  std::vector<unsigned> widths_;     // of the current columns
  std::vector<ResultRow> rows_;      // as filled
  wxFont font_;
  int charWidth_ = 0;
  bool quiet_ = false;  // check boxes changed by the view itself
  wxDECLARE_ABSTRACT_CLASS(ResultListView);
};

// The list font: the "Text Font" of the application's display settings.
wxFont ResultListFont();

}  // namespace velrixeds::ui
