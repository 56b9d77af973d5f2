// What the result views of an EDS document (the fitted peaks table and the
// overlap list) share: the application's settings and fonts they read, the
// picture of the document's graph on their first printed page, and the
// printout of a table under that picture.
//
// What the views need of the application object (the user's overlap
// settings, the display and report fonts, the settings the graph is printed
// with) and of the graph view (its picture) comes through a
// ResultViewContext, so that the views work under any host; the default
// reads the current user's records.
#pragma once

#include <wx/docview.h>
#include <wx/font.h>
#include <wx/print.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "velrixeds/fitsettings.h"
#include "velrixeds/ui/graphlayers.h"
#include "velrixeds/ui/graphpicture.h"

class wxMenu;
class wxWindow;

namespace velrixeds {
class EDSDoc;
}

namespace velrixeds::ui {

// Commands of the result views (the suite's numbers).
enum ResultViewCommand : int {
  ID_VIEW_FITTED_PEAKS = 3835,  // "View Fitted Peak Profiles" (the child frame's pane command)
  ID_VIEW_OVERLAPS = 3842,      // "View Overlaps"
  ID_CLEAR_DISPLAYED_ELEMENTS = 3814,
  ID_SHOW_ELEMENT_LINES = 3822,
  ID_HIDE_ELEMENT_LINES = 3823,
  ID_FILE_PRINT = 57607,
  ID_FILE_PRINT_DIRECT = 57608,
  ID_FILE_PRINT_PREVIEW = 57609,
  ID_EDIT_CUT = 57635,
  ID_EDIT_DELETE = 57632,
  ID_HELP = 57670,
};

// The strings of the result views.
const platform::ResourceTable& ResultViewResources();
std::string ResultViewString(int id);

// The toolkit id of a command and back: the stock ids for copy, cut,
// delete, help, print and preview, a free toolkit id for print direct (the
// toolkit takes no id above 32767), the mapped ids (ToWxId) for the rest.
int ResultWxId(int command);
int ResultCommandOf(int wxId);
// The first sub-menu of a menu resource of the result views (3109 fitted
// peaks, 3106 overlaps); null when there is none.
wxMenu* ResultViewMenu(int menuId);
// A view's copy as text on the clipboard (opened and emptied first); false
// for an empty text or when the clipboard cannot be opened.
bool PutTextOnClipboard(const std::string& text);
// The print and preview commands of a result view: 57607 prints with the
// print dialog, 57608 without, 57609 opens the preview frame.
void PrintResultView(wxView& view, int command, wxWindow* parent);

// Display settings changed (2), and after the Tool Settings sheet (3).
inline constexpr long kEDSHintDisplay = 2;
inline constexpr long kEDSHintToolSettings = 3;

// The hint number of an update; -1 for an update without hint (the first
// one) or with an object that is no hint record.
long ResultHintOf(const wxObject* hint);
// Whether the hint carries the key of the document's graph view, or -1
// (every view).
bool HintFromGraphView(const EDSDoc& doc, const wxObject* hint);

class ResultViewContext {
 public:
  virtual ~ResultViewContext() = default;
  // The overlap list's tolerance. Default: the current user's record.
  virtual OverlapSettings GetOverlapSettings() const;
  // The font the views show their rows in. Default: the text font of the
  // suite application's display settings, else the toolkit's GUI font.
  virtual wxFont DisplayFont() const;
  // The font printed tables use. Default: the text font of the current
  // user's print settings.
  virtual wxFont ReportFont() const;
  // The settings a graph is drawn with for printing at ppiY. Default: the
  // current user's print set and peak, pattern and overlap settings.
  virtual GraphLayerSettings PrintGraphSettings(int ppiY) const;
  // Loads the current user's database of the elements when one is set.
  virtual void EnsureElementDatabase() const;
  // The picture of the document's graph on the first printed page: the
  // graph view draws it when it is an EDSGraphPicture, else the graph
  // layers draw the spectrum in a graph control made for the time of
  // drawing (a hidden child of host).
  virtual void DrawGraphPicture(EDSDoc& doc, wxWindow* host, wxDC& dc, const wxRect& rect, int ppiY) const;
};

// The context every result view uses (the default one until set).
void SetResultViewContext(std::shared_ptr<ResultViewContext> context);
ResultViewContext& GetResultViewContext();

// Draws the spectrum of doc with the graph layers into rect of dc.
void DrawSpectrumPicture(EDSDoc& doc, wxWindow* host, wxDC& dc, const wxRect& rect,
                         const GraphLayerSettings& settings);

// Pages of a table of rows rows when firstPage rows fit under the graph and
// laterPages on each further page: 1 while all fit on the first page.
int ResultPageCount(unsigned rows, unsigned firstPage, unsigned laterPages);

// A result table: the standard page with header and title, the graph on
// page 1 and the table of the page's rows below.
struct ResultTable {
  wxString header;                  // "XRF EDS Spectrum"
  wxString title;
  std::vector<wxString> titles;     // column headers
  std::vector<unsigned> widths;     // column widths in average character widths
  unsigned rows = 0;
  // Draws a cell of table row `row` (0-based over the whole table).
  std::function<void(wxDC& dc, const wxRect& cell, unsigned row, unsigned column)> drawCell;
  // Draws the graph into its area on page 1 (ppiY of the device).
  std::function<void(wxDC& dc, const wxRect& area, int ppiY)> drawGraph;
};

class ResultTablePrintout : public wxPrintout {
 public:
  ResultTablePrintout(const wxString& name, ResultTable table);
  void OnPreparePrinting() override;
  bool OnPrintPage(int page) override;
  bool HasPage(int page) override { return page >= 1 && page <= pages_; }
  void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override;

  int PageCount() const { return pages_; }
  unsigned FirstPageRows() const { return firstRows_; }
  unsigned LaterPageRows() const { return laterRows_; }
  // The rows printed on a page: first row and count.
  void PageRows(int page, unsigned& first, unsigned& count) const;

 private:
  wxRect Paper(wxDC& dc);
  ResultTable table_;
  wxFont bodyFont_, headerFont_;
  unsigned firstRows_ = 0, laterRows_ = 1;
  int pages_ = 1;
};

}  // namespace velrixeds::ui
