// The overlap view: a pane view of an EDS document that lists, in a report
// list, every characteristic line of the database of the elements whose
// energy lies within the user's tolerance of the document's overlap energy.
// Each row's check box shows, and switches, whether that element's line
// pattern is drawn on the spectrum. The list sorts by any column, is copied
// as text and printed under a picture of the graph.
//
// The list control's own check boxes stand in for the two state-image
// bitmaps, and the Line column shows the Siegbahn name as plain Unicode
// text (the toolkit's report list draws no rich text in a cell); the
// printed table draws it as rich text.
#pragma once

#include <wx/docview.h>
#include <wx/font.h>
#include <wx/listctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "atomdata/atomdata.h"
#include "kolmmfc/ui/panelframe.h"

namespace velrixeds {
class EDSDoc;
class Spectrum;
}

namespace velrixeds::ui {

inline constexpr int kOverlapColumns = 5;
inline constexpr int kOverlapLineColumn = 2;    // drawn as rich text in print
inline constexpr int kOverlapSymbolColumn = 1;

// One listed line.
struct OverlapLine {
  std::string name;
  std::string symbol;
  std::string siegbahn;        // rich markup
  std::string simpleSiegbahn;  // "Ka1"
  double energyKeV = 0.0;
  double differenceKeV = 0.0;  // |line energy - overlap energy|
  uint32_t data = 0;           // OverlapDataWord
};

// The data word of a line: bits 0-7 the element's position in the
// database's enumeration, bits 8-15 the edge, bits 16-31 the line.
constexpr uint32_t OverlapDataWord(unsigned element, unsigned edge, unsigned line) {
  return (element & 0xFFu) | ((edge & 0xFFu) << 8) | ((line & 0xFFFFu) << 16);
}

// Every line of the database, in database order, with |overlap - energy|
// strictly less than the tolerance.
std::vector<OverlapLine> FindOverlapLines(const atomdata::ElementDBase& db, double overlapKeV, double toleranceKeV);
// The line of a data word looked up again; false when the database has no
// such line.
bool OverlapLineOf(const atomdata::ElementDBase& db, uint32_t data, double overlapKeV, OverlapLine& line);
// The order of two lines by a column (0 name, 1 symbol, 2 plain Siegbahn
// name, 3 energy, 4 difference): negative, 0 or positive.
int CompareOverlapLines(const OverlapLine& a, const OverlapLine& b, int column);
// The text of a column as the list shows it (the Line column as plain
// Unicode text) and as copied (the Line column as "Ka1").
std::string OverlapCellText(const OverlapLine& line, int column, bool copied);
// The clipboard text: title with the overlap energy and tolerance (keV),
// column titles, one line per row in list order.
std::string OverlapCopyText(const std::vector<OverlapLine>& rows, double overlapKeV, double toleranceKeV);
// The printed title "Overlap with ... keV within ... keV".
std::string OverlapPrintTitle(double overlapKeV, double toleranceKeV);

class OverlapView : public MyPaneView {
 public:
  OverlapView() = default;

  EDSDoc* GetDocument() const;
  void OnUpdate(wxView* sender, wxObject* hint) override;
  wxPrintout* OnCreatePrintout() override;

  wxListCtrl* GetList() const;
  int SortColumn() const { return sortColumn_; }
  bool SortAscending() const { return ascending_; }
  // The rows in list order.
  std::vector<OverlapLine> Rows() const;

  // Fills the list from the document's overlap energy (empty without one).
  void Rebuild();
  void Sort();
  // A click on a column header: that column, or the other direction when
  // it is the sort column already.
  void SortBy(int column);
  // Sets a row's check box as a click does (the pattern follows).
  void SetRowChecked(long item, bool checked);
  // Sets the check box of every selected row.
  void ShowSelectedLines(bool show);
  // The check boxes follow the spectrum's patterns.
  void SyncChecks();
  void SetViewFont();

  bool CanCopy() const;
  bool HasSelection() const;
  std::string CopyText() const;
  bool Copy();

 protected:
  wxWindow* CreatePaneWindow(wxWindow* parent, wxWindowID id) override;

 private:
  void Insert(const OverlapLine& line, bool checked);
  void CheckChanged(long item, bool checked);
  bool HasPattern(const std::string& name) const;
  void OnItemChecked(wxListEvent& event);
  void OnItemUnchecked(wxListEvent& event);
  void OnColumnClick(wxListEvent& event);
  void OnContextMenu(wxContextMenuEvent& event);
  void OnCommand(wxCommandEvent& event);
  void OnCommandUpdate(wxUpdateUIEvent& event);

  int sortColumn_ = 0;
  bool ascending_ = true;
  wxFont font_;
  int charWidth_ = 0;
  bool setting_ = false;  // the view sets check boxes itself
  double overlapKeV_ = 0.0;  // the energy the rows were found for
  wxDECLARE_DYNAMIC_CLASS(OverlapView);
  wxDECLARE_EVENT_TABLE();
};

}  // namespace velrixeds::ui
