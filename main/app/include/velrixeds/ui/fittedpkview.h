// The fitted peaks view: a pane view of an EDS document that shows the
// marked peaks of its spectrum in a grid control ("KOLMCLASS_CELLIX"), one
// row per peak with the fitted values and their standard errors. The view
// draws every cell itself when the grid asks for it and keeps no copy of the
// data. Five values (background, slope, energy, height, width) are edited
// in place; a selection is copied as tab-separated text; selected rows are
// deleted; the table is printed under a picture of the graph.
//
// The grid's window messages are the CmnCellix calls; its notifications
// reach the view as platform::ui::ControlNotifyEvent on the view's window
// (a panel holding the grid), so the view works in any parent.
#pragma once

#include <wx/docview.h>
#include <wx/font.h>
#include <wx/panel.h>

#include <functional>
#include <string>
#include <vector>

#include "cellix/ui/cellix_window.h"
#include "cellix/ui/cmn_cellix.h"
#include "kolmmfc/ui/panelframe.h"
#include "platform/ui/notify.h"
#include "velrixeds/markedpeaks.h"
#include "velrixeds/spectrumcounts.h"

namespace velrixeds {
class EDSDoc;
}

namespace velrixeds::ui {

// --- The table, without windows -----------------------------------------------

inline constexpr int kFittedPkColumns = 11;
// The header text of grid column 1-10 ("" for column 0 and beyond 10).
std::string FittedPkHeader(int col);
// The text of a data cell: row 1 is peak 0; "" beyond the list or outside
// columns 1-10. Column 10 is the chi-square per channel of the group the
// peak was fitted in, over the group's range: it needs the spectrum's
// counts, and is "" without them. For a peak that is not fitted it is
// kNotFittedText when other peaks of the list are (the fit left it out;
// its values are those it started from), "" before any fit.
inline constexpr const char* kNotFittedText = "not fitted";
std::string FittedPkCellText(const MarkedPksStruct& pks, int row, int col, const SpectrumCounts* counts = nullptr);
// Whether column col holds one of the five edited values.
inline bool FittedPkEditable(int col) { return col >= 1 && col <= 5; }
// The value an edit of column col opens on, "%0.6lg".
std::string FittedPkEditText(const MarkedPk& pk, int col);
// Reads an edited value for column col: false (with a reason a user can
// act on) when the text is no number, or a width not above 0.
bool ParseFittedPkValue(const std::string& text, int col, double& value, std::string& reason);
// Stores a value into the peak's field of column col (1-5).
void SetFittedPkValue(MarkedPk& pk, int col, double value);

// Which cells are selected: selected(row, col) over the grid's rows and
// columns.
struct CellSelection {
  unsigned rows = 0, cols = 0;
  std::function<bool(int row, int col)> selected;
};
// The clipboard text of a selection: the title line, the headers of the
// columns from the first to the last column holding a selected cell
// (column 0 standing for column 1), and one line per data row with a
// selected cell in those columns. "" when nothing is selected.
std::string FittedPkCopyText(const MarkedPksStruct& pks, const CellSelection& selection,
                             const SpectrumCounts* counts = nullptr);

// --- The view -------------------------------------------------------------

class FittedPkView : public MyPaneView {
 public:
  FittedPkView() = default;
  ~FittedPkView() override;

  EDSDoc* GetDocument() const;
  void OnUpdate(wxView* sender, wxObject* hint) override;
  wxPrintout* OnCreatePrintout() override;

  cellix::CmnCellix& Cells() { return cells_; }
  cellix::CellixWindow* GetGrid() const;
  const wxFont& GetViewFont() const { return font_; }
  int EditRow() const { return editRow_; }

  // The commands (also reached through the menus).
  bool CanCopy() const;
  bool CanDelete() const;
  bool CanPrint() const;
  // The selection as text on the clipboard; false when there is nothing to
  // copy or the clipboard cannot be opened.
  bool Copy();
  // Removes every peak whose row is selected in column 0.
  void Delete();
  void Cut();
  std::string CopyText() const;

  // The grid's notifications (drawing, double click, edit start and end).
  void OnGridNotify(platform::ui::ControlNotifyEvent& event);
  // The edit's end: true when the edit may close (stored, cancelled or
  // ignored), false when the value was refused (the edit stays open).
  bool EndCellEdit(int row, int col, const wxString& text, bool cancel);

  void SetFontAndWidths();
  void SetRowCount();
  // The width column col needs for its header and values, at least least.
  int ColumnWidth(wxDC& dc, int col, int least) const;

 protected:
  wxWindow* CreatePaneWindow(wxWindow* parent, wxWindowID id) override;

 private:
  void DrawCell(const cellix::CellixDrawItem& item);
  void OnContextMenu(wxContextMenuEvent& event);
  void OnCommand(wxCommandEvent& event);
  void OnCommandUpdate(wxUpdateUIEvent& event);
  void OnPanelSize(wxSizeEvent& event);
  void Print(int command);

  cellix::CmnCellix cells_;
  wxFont font_;
  int editRow_ = -1;
  int printedPages_ = 1;
  bool refusing_ = false;  // a refusal message is up
  wxDECLARE_DYNAMIC_CLASS(FittedPkView);
  wxDECLARE_EVENT_TABLE();
};

}  // namespace velrixeds::ui
