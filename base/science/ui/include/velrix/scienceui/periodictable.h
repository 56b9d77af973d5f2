// The suite's element picker: an owner-drawn periodic table of elements 1
// to 103 with a legend of element families and states, the dialog that
// holds it and asks its derived classes what a click does and which
// elements are marked, and the modal picker that returns one symbol.
//
// The table is a single owner-drawn control (the control id 2717 of the
// dialog); it lays out its cells from its client size, paints them into any
// wxDC and turns a click into the clicked element's symbol, which goes to
// its owner dialog's ClickBox.
#pragma once

#include <array>
#include <optional>
#include <string>

#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/gdicmn.h>

#include "atomdata/atomdata.h"
#include "kolmmfc/ui/ownerdrawn.h"

namespace velrix {

class BasePeriodicTableDlg;

// --- Table contents, families and states (no window needed) ------------------

constexpr int kTableRows = 7;       // main table: periods 1 to 7
constexpr int kTableColumns = 18;   // groups 1 to 18
constexpr int kFBlockRows = 2;      // lanthanoids, actinoids
constexpr int kFBlockColumns = 15;
constexpr int kLastTableElement = 103;

// Family indexes: 0 hydrogen (no family), then the legend's eight families.
enum ElementFamily {
  FamilyNone = 0,
  FamilyAlkaliMetals = 1,
  FamilyAlkalineEarthMetals = 2,
  FamilyTransitionMetals = 3,
  FamilyLanthanoids = 4,
  FamilyActinoids = 5,
  FamilyPoorMetals = 6,
  FamilyNonMetals = 7,
  FamilyNobleGasses = 8,
};
constexpr int kFamilyCount = 9;

enum ElementState { StateSolid = 0, StateGas = 1, StateLiquid = 2 };
constexpr int kStateCount = 3;

// The atomic number in a cell of the main table (fBlock false) or of the
// f-block table; 0 for an empty cell or a position outside the table.
int TableAtomicNumber(bool fBlock, int row, int column);
// The standard chemical symbol of elements 1 to 103; empty otherwise.
std::string TableSymbol(int atomicNumber);
// The family (ElementFamily) of a cell, from its position alone.
int TableFamily(bool fBlock, int row, int column);
// The state at room temperature (ElementState) of a cell, from its position.
int TableState(bool fBlock, int row, int column);
// Fill colour of a family's cells and legend square.
ColorRef FamilyColour(int family);
// The legend's name of a family ("" for FamilyNone).
const char* FamilyName(int family);
// Text colour of a state's symbols.
ColorRef StateColour(int state);
// The legend's name of a state ("Solid", "Gas", "Liquid") and the sample
// symbol drawn in its box ("C", "H", "Hg").
const char* StateName(int state);
const char* StateSample(int state);

// One cell of the table: its element (an empty symbol for an empty cell)
// and its rectangle in client pixels. The rectangle's right and bottom
// (wxRect::GetRight/GetBottom) are the last pixels inside the cell.
struct TableCell {
  std::string symbol;
  int atomicNumber = 0;
  wxRect rect;
};

// --- The table control ----------------------------------------------------------

// Paints the whole table with its legend and reports a click on an element
// to its owner. The owner answers which elements are marked (GetSpecial)
// and their fill (GetFill); without an owner nothing is marked and clicks
// go nowhere.
class TableButton : public OwnerDrawButton {
public:
  static constexpr int kControlId = 2717;

  TableButton();
  TableButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
  ~TableButton() override;
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

  void SetOwner(BasePeriodicTableDlg* owner) { owner_ = owner; }
  BasePeriodicTableDlg* GetOwner() const { return owner_; }

  // Lays the cells and the legend out in a client area of the given size.
  // LayoutTable() uses the control's client size.
  void LayoutTable(const wxSize& client);
  void LayoutTable();

  const TableCell& MainCell(int row, int column) const { return mainTable_[row][column]; }
  const TableCell& FBlockCell(int row, int column) const { return fBlock_[row][column]; }
  // The state-legend box of a state and the family-legend square of entry
  // k (0 to 7, showing family k + 1).
  const wxRect& StateBox(int state) const { return stateBoxes_[state]; }
  const wxRect& FamilyBox(int entry) const { return familyBoxes_[entry]; }
  // The cell of an element by symbol (exact); null when not in the table.
  const TableCell* FindCell(const std::string& symbol) const;

  // The element cell under a client point (rectangles inclusive of right
  // and bottom), main table first; null for an empty place or a legend.
  const TableCell* HitTest(const wxPoint& point) const;
  // A click at a client point: the hit element, when the loaded database
  // of the elements has it, goes to the owner's ClickBox. True when it did.
  bool ClickAt(const wxPoint& point);

  // The two fonts (10 point for symbols, 8 point for atomic numbers).
  const wxFont& SymbolFont() const { return symbolFont_; }
  const wxFont& NumberFont() const { return numberFont_; }

  void DrawItem(wxDC& dc, const wxRect& rect) override;

private:
  void Init();
  void FillCells();
  void OnClicked(wxCommandEvent& event);
  void OnPress(wxMouseEvent& event);
  void OnSize(wxSizeEvent& event);
  void DrawCell(wxDC& dc, const TableCell& cell, int family, int state);

  wxFont symbolFont_;
  wxFont numberFont_;
  // Where the mouse press of the click under way was; unset for a click
  // by key.
  std::optional<wxPoint> pressPoint_;
  std::array<std::array<TableCell, kTableColumns>, kTableRows> mainTable_;
  std::array<std::array<TableCell, kFBlockColumns>, kFBlockRows> fBlock_;
  std::array<wxRect, kStateCount> stateBoxes_;
  std::array<wxRect, kFamilyCount - 1> familyBoxes_;
  BasePeriodicTableDlg* owner_ = nullptr;
};

// --- Dialogs --------------------------------------------------------------------

// The dialog "Periodic Table of the Elements" holding the table. Derived
// classes decide what a click does (ClickBox) and which elements are drawn
// marked: GetSpecial gives an element's marking index (negative: not
// marked) and GetFill the fill colour of a marking index; marked cells are
// drawn sunken and written in white.
//
// The constructor builds nothing on screen (it loads the current user's
// database of the elements); Create makes the dialog modeless and DoModal
// runs it modally, creating it first when needed.
class BasePeriodicTableDlg : public wxDialog {
public:
  static constexpr int kTemplateId = 2117;

  explicit BasePeriodicTableDlg(wxWindow* parent);
  ~BasePeriodicTableDlg() override;

  // Creates the dialog window (modeless until shown modally).
  bool Create(wxWindow* parent);
  // Creates the window when it does not exist yet and runs it modally;
  // wxID_OK when an element ended it, wxID_CANCEL when it was closed.
  int DoModal();

  virtual void ClickBox(const char* symbol) = 0;
  virtual int GetSpecial(const char* symbol);
  virtual ColorRef GetFill(int index);

  TableButton& Table() { return *table_; }
  // The database of the elements the dialog loaded.
  const atomdata::ElementDBase& Database() const;
  // Whether loading the current user's database succeeded.
  bool DatabaseLoaded() const { return loaded_; }

protected:
  // Lays the table out; called once the window exists.
  virtual bool OnInitDialog();

private:
  wxWindow* parent_ = nullptr;
  TableButton* table_ = nullptr;
  bool tableOwned_ = true;  // until the table window is created
  bool loaded_ = false;
};

// The modal picker: a click stores the element's symbol in the caller's
// string and ends the dialog with wxID_OK.
class PeriodicTableDlg : public BasePeriodicTableDlg {
public:
  PeriodicTableDlg(wxString& symbol, wxWindow* parent);
  void ClickBox(const char* symbol) override;

private:
  wxString& symbol_;
};

// Runs a PeriodicTableDlg modally: true when an element was clicked (its
// symbol is then in symbol), false when the dialog was closed otherwise
// (symbol untouched).
bool RunPeriodicTable(wxWindow* parent, wxString& symbol);

}  // namespace velrix
