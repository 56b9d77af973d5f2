// The periodic table control, the dialog that holds it and the modal picker.
// The dialog is built in code in place of a dialog template: the caption,
// the table's id and its place keep the template's dialog-unit layout.
#include "velrix/scienceui/periodictable.h"

#include <cmath>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "velrix/ui/velrixapp.h"

namespace velrix {

namespace {

// The index is the atomic number. Entry 0 is a filler for the places of the table without an
// element, so TableSymbol(1) gives "H" and TableSymbol(103) gives "Lr".
constexpr const char* kSymbols[kLastTableElement + 1] = {
    "",   "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",
    "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As",
    "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn",
    "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho",
    "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po",
    "At", "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md",
    "No", "Lr"};

// Indexed by family, in the same order as kFamilyNames. Entry 0, white, is also what FamilyColour
// returns for a family out of range. The legend leaves it out by starting at family 1.
constexpr ColorRef kFamilyColours[kFamilyCount] = {
    platform::ui::MakeColorRef(255, 255, 255), platform::ui::MakeColorRef(183, 251, 132),
    platform::ui::MakeColorRef(251, 248, 123), platform::ui::MakeColorRef(224, 150, 95),
    platform::ui::MakeColorRef(248, 204, 124), platform::ui::MakeColorRef(210, 185, 253),
    platform::ui::MakeColorRef(187, 228, 251), platform::ui::MakeColorRef(190, 249, 189),
    platform::ui::MakeColorRef(132, 192, 253)};

constexpr const char* kFamilyNames[kFamilyCount] = {
    "",           "Alkali Metals", "Alkaline Earth Metals", "Transition Metals", "Lanthanoids",
    "Actinoids", "Poor Metals",   "Non Metals",            "Noble Gasses"};

// Indexed by state, in step with the names and samples below. DrawItem reads the three arrays with
// one index, so an entry added or moved in one must be added or moved in all.
constexpr ColorRef kStateColours[kStateCount] = {platform::ui::MakeColorRef(0, 0, 0),
                                                 platform::ui::MakeColorRef(255, 0, 0),
                                                 platform::ui::MakeColorRef(0, 0, 255)};
constexpr const char* kStateNames[kStateCount] = {"Solid", "Gas", "Liquid"};
constexpr const char* kStateSamples[kStateCount] = {"C", "H", "Hg"};

// Rounds halves away from zero.
int RoundHalfAway(double value) { return static_cast<int>(std::lround(value)); }

// The character height of a font, measured on a small memory bitmap so that
// the layout does not need the control's window.
int CharHeight(const wxFont& font) {
  wxBitmap bitmap(1, 1);
  wxMemoryDC dc(bitmap);
  dc.SetFont(font);
  return dc.GetCharHeight();
}

wxColour Colour(ColorRef c) { return platform::ui::ToWxColour(c); }

}  // namespace

// --- Table contents ---------------------------------------------------------------

int TableAtomicNumber(bool fBlock, int row, int column) {
  // Returns 0 both for a place outside the grid and for a gap inside it, so a caller cannot tell
  // the two apart. The f-block rows count on from 57 and 89: row 1, column 3 gives 92, uranium.
  if (fBlock) {
    if (row < 0 || row >= kFBlockRows || column < 0 || column >= kFBlockColumns) return 0;
    return (row == 0 ? 57 : 89) + column;
  }
  if (row < 0 || row >= kTableRows || column < 0 || column >= kTableColumns) return 0;
  switch (row) {
    case 0:
      return column == 0 ? 1 : column == 17 ? 2 : 0;
    case 1:
    case 2: {
      // Rows 1 and 2 have two elements on the left and the rest from column 12 on. Row 2, column
      // 12 gives 11 + 2 + 0 = 13, aluminium; columns 2 to 11 stay empty, and LayoutTable puts the
      // family legend there.
      const int first = row == 1 ? 3 : 11;
      if (column <= 1) return first + column;
      if (column >= 12) return first + 2 + (column - 12);
      return 0;
    }
    case 3:
      return 19 + column;
    case 4:
      return 37 + column;
    case 5:
      if (column <= 1) return 55 + column;
      // Column 2 is left empty because elements 57 and up stand in the f-block. The count resumes
      // at 72 in column 3, so column 11 gives 72 + 8 = 80, mercury.
      if (column == 2) return 0;
      return 72 + (column - 3);
    default:  // row 6
      return column <= 1 ? 87 + column : 0;
  }
}

// A gap's atomic number 0 gives an empty symbol. Drawing, hit testing and FindCell all take an
// empty symbol to mean that the cell holds no element.
std::string TableSymbol(int atomicNumber) {
  if (atomicNumber < 1 || atomicNumber > kLastTableElement) return {};
  return kSymbols[atomicNumber];
}

// The order of the tests matters. Column 17 comes before row 0 so that helium counts as a noble
// gas, and row 0 comes before column 0 so that hydrogen is not an alkali metal. Gaps get a family
// too, so callers must skip empty cells themselves.
int TableFamily(bool fBlock, int row, int column) {
  if (fBlock) return row == 0 ? FamilyLanthanoids : FamilyActinoids;
  if (column == 17) return FamilyNobleGasses;
  if (row == 0) return FamilyNone;
  if (column == 0) return FamilyAlkaliMetals;
  if (column == 1) return FamilyAlkalineEarthMetals;
  // The border between poor metals and non metals moves one column right with each row. In row 2
  // it lies at 2 + 11 = 13, so aluminium in column 12 is a poor metal and silicon in column 13 a
  // non metal; in row 4 it lies at column 15, tellurium.
  if (column >= 12) return column >= row + 11 ? FamilyNonMetals : FamilyPoorMetals;
  return FamilyTransitionMetals;
}

int TableState(bool fBlock, int row, int column) {
  if (fBlock) return StateSolid;
  // Besides the top row and the noble gases, this takes in nitrogen, oxygen and fluorine (row 1,
  // columns 14 to 16) and chlorine (row 2, column 16).
  if (row == 0 || column == 17 || (row == 1 && column > 13) || (row == 2 && column > 15)) return StateGas;
  // Bromine is 19 + 16 = 35 and mercury is 72 + 8 = 80 by the numbering in TableAtomicNumber. A
  // change to the column scheme there must be carried over to these tests.
  if ((row == 3 && column == 16) || (row == 5 && column == 11)) return StateLiquid;
  return StateSolid;
}

ColorRef FamilyColour(int family) {
  return family >= 0 && family < kFamilyCount ? kFamilyColours[family] : kFamilyColours[0];
}
const char* FamilyName(int family) { return family >= 0 && family < kFamilyCount ? kFamilyNames[family] : ""; }
ColorRef StateColour(int state) {
  return state >= 0 && state < kStateCount ? kStateColours[state] : kStateColours[0];
}
const char* StateName(int state) { return state >= 0 && state < kStateCount ? kStateNames[state] : ""; }
const char* StateSample(int state) { return state >= 0 && state < kStateCount ? kStateSamples[state] : ""; }

// --- The table control --------------------------------------------------------------

TableButton::TableButton() { Init(); }

// Init has to run before Create, because Create lays out the table and the layout measures
// symbolFont_. The result of Create is dropped here; callers who need it use the default
// constructor and call Create themselves, as the dialog does.
TableButton::TableButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  Init();
  Create(parent, id, pos, size);
}

TableButton::~TableButton() = default;

bool TableButton::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  if (!OwnerDrawButton::Create(parent, id, wxEmptyString, pos, size)) return false;
  Bind(wxEVT_BUTTON, &TableButton::OnClicked, this);
  Bind(wxEVT_LEFT_DOWN, &TableButton::OnPress, this);
  // The second press of a quick pair arrives as a double click event in place of a press, so both
  // are bound; otherwise the second click would have no press point.
  Bind(wxEVT_LEFT_DCLICK, &TableButton::OnPress, this);
  Bind(wxEVT_SIZE, &TableButton::OnSize, this);
  LayoutTable();
  return true;
}

void TableButton::Init() {
  symbolFont_ = wxFont(wxFontInfo(10).FaceName("Arial"));
  numberFont_ = wxFont(wxFontInfo(8).FaceName("Arial"));
  FillCells();
}

// Numbers and symbols depend only on a cell's place, so they are filled once, without a window.
// The rectangles are left to LayoutTable, which runs again at each change of size.
void TableButton::FillCells() {
  for (int r = 0; r < kTableRows; ++r)
    for (int c = 0; c < kTableColumns; ++c) {
      TableCell& cell = mainTable_[r][c];
      cell.atomicNumber = TableAtomicNumber(false, r, c);
      cell.symbol = TableSymbol(cell.atomicNumber);
    }
  for (int r = 0; r < kFBlockRows; ++r)
    for (int c = 0; c < kFBlockColumns; ++c) {
      TableCell& cell = fBlock_[r][c];
      cell.atomicNumber = TableAtomicNumber(true, r, c);
      cell.symbol = TableSymbol(cell.atomicNumber);
    }
}

// Without a window there is no client size to ask for, so the layout runs with a size of zero.
void TableButton::LayoutTable() { LayoutTable(GetHandle() ? GetClientSize() : wxSize(0, 0)); }

// Places the cells and both legends for a client size. With 18 columns and a client of 500 by 330,
// d = 27 and x0 = (500 - 486) / 2 = 7; g = 36 + 2 = 38, y0 = (330 - 323) / 2 = 3 and fTop = 3 +
// 247 = 250.
void TableButton::LayoutTable(const wxSize& client) {
  const int W = client.x, H = client.y;
  // Whole pixels keep all columns equally wide; x0 halves the pixels left over between the two
  // sides.
  const int d = W / kTableColumns;
  const int x0 = (W - kTableColumns * d) / 2;
  // 7 main rows and the 2 f-block rows, the f-block half a row lower.
  const int g = H / (kTableRows + kFBlockRows) + 2;
  // The table is 8.5 rows high: the f-block starts at 6.5 rows and adds two.
  const int y0 = (H - RoundHalfAway(8.5 * g)) / 2;

  for (int r = 0; r < kTableRows; ++r)
    for (int c = 0; c < kTableColumns; ++c) mainTable_[r][c].rect = wxRect(x0 + c * d, y0 + r * g, d, g);
  // The first f-block row overlaps the lower half of main row 6 in height. They do not collide,
  // since row 6 has elements in columns 0 and 1 only and the f-block starts at column 3.
  const int fTop = y0 + RoundHalfAway(6.5 * g);
  for (int r = 0; r < kFBlockRows; ++r)
    for (int c = 0; c < kFBlockColumns; ++c) fBlock_[r][c].rect = wxRect(x0 + 3 * d + c * d, fTop + r * g, d, g);

  // The state boxes use the empty stretch of the top row between hydrogen and helium, at columns
  // 3, 6 and 9. The columns between them leave room for the state's name.
  for (int s = 0; s < kStateCount; ++s) stateBoxes_[s] = wxRect(x0 + (3 + 3 * s) * d, y0, 2 * d / 3, 2 * g / 3);

  const int F = CharHeight(symbolFont_);
  // Box k belongs to family k + 1. The boxes form two columns of four lines in the gap above the
  // transition metals, so k = 5 stands at column 8, one line down.
  for (int k = 0; k < kFamilyCount - 1; ++k) {
    const int left = k < 4 ? x0 + 3 * d : x0 + 8 * d;
    familyBoxes_[k] = wxRect(left, y0 + g + (k % 4) * F, d / 4, g / 4);
  }
}

const TableCell* TableButton::FindCell(const std::string& symbol) const {
  // Gaps have an empty symbol, so an empty search text would otherwise match the first gap.
  if (symbol.empty()) return nullptr;
  for (const auto& row : mainTable_)
    for (const TableCell& cell : row)
      if (cell.symbol == symbol) return &cell;
  for (const auto& row : fBlock_)
    for (const TableCell& cell : row)
      if (cell.symbol == symbol) return &cell;
  return nullptr;
}

namespace {

// The first cell with a symbol of the first row whose height holds the
// point and whose width then holds it too; rows are taken by their first
// cell, as all cells of a row share its top and bottom.
template <typename Rows>
const TableCell* HitRows(const Rows& rows, const wxPoint& point) {
  for (const auto& row : rows) {
    const wxRect& first = row[0].rect;
    // GetBottom and GetRight give the last pixel inside a wxRect, so both ends are included here
    // and neighbouring cells share no pixel.
    if (point.y < first.GetTop() || point.y > first.GetBottom()) continue;
    for (const TableCell& cell : row)
      if (!cell.symbol.empty() && point.x >= cell.rect.GetLeft() && point.x <= cell.rect.GetRight()) return &cell;
  }
  return nullptr;
}

}  // namespace

// A point level with both main row 6 and the first f-block row finds no element in the main table
// unless it lies in columns 0 or 1, so the search goes on to the f-block.
const TableCell* TableButton::HitTest(const wxPoint& point) const {
  if (const TableCell* cell = HitRows(mainTable_, point)) return cell;
  return HitRows(fBlock_, point);
}

// Returns true only when the click was passed on to the owner. Gaps, and elements that the owner's
// database does not hold, are ignored without a message.
bool TableButton::ClickAt(const wxPoint& point) {
  const TableCell* cell = HitTest(point);
  if (cell == nullptr || owner_ == nullptr) return false;
  if (owner_->Database().GetElement(cell->symbol) == nullptr) return false;
  // ClickBox may end the dialog; the symbol is copied before it runs.
  const std::string symbol = cell->symbol;
  owner_->ClickBox(symbol.c_str());
  return true;
}

void TableButton::OnPress(wxMouseEvent& event) {
  pressPoint_ = event.GetPosition();
  // Skipping lets the button handle the press itself, without which it would not produce the click
  // that OnClicked waits for.
  event.Skip();
}

void TableButton::OnClicked(wxCommandEvent&) {
  // A mouse click is taken where the button was pressed; a key press
  // clicks where the cursor is.
  const wxPoint point = pressPoint_ ? *pressPoint_ : ScreenToClient(wxGetMousePosition());
  // Cleared so that a key press after this click reads the cursor again and not the old point. It
  // is done before ClickAt, since that may end the dialog.
  pressPoint_.reset();
  ClickAt(point);
}

void TableButton::OnSize(wxSizeEvent& event) {
  LayoutTable(event.GetSize());
  // The background need not be erased, because DrawItem fills the whole rectangle first.
  Refresh(false);
  event.Skip();
}

void TableButton::DrawCell(wxDC& dc, const TableCell& cell, int family, int state) {
  // A negative value means a plain cell, coloured by family and state. Zero or more selects the
  // sunken look, with the fill that the owner gives for that value; it can only come from an
  // owner, so owner_ is not null in that branch.
  const int special = owner_ ? owner_->GetSpecial(cell.symbol.c_str()) : -1;
  const wxRect& r = cell.rect;
  // Outlines and fills stop one pixel inside the cell's right and bottom,
  // which leaves a free pixel column and row between neighbouring cells.
  const wxRect painted(r.x, r.y, r.width - 1, r.height - 1);
  if (special < 0) {
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(Colour(FamilyColour(family))));
    dc.DrawRectangle(painted);
    dc.SetTextForeground(Colour(StateColour(state)));
  } else {
    // Sunken: shadow on the top and left, light on the bottom and right.
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    const int left = painted.x, top = painted.y;
    const int right = painted.x + painted.width - 1, bottom = painted.y + painted.height - 1;
    dc.SetPen(wxPen(shadow));
    dc.DrawLine(left, top, right, top);
    dc.DrawLine(left, top, left, bottom);
    dc.SetPen(wxPen(light));
    // DrawLine leaves out its end point, so right + 1 is needed to paint the bottom right corner.
    dc.DrawLine(left, bottom, right + 1, bottom);
    dc.DrawLine(right, top, right, bottom);
    // The fill stays inside the one pixel edge. A cell 27 wide is painted 26 wide and filled 24
    // wide; very small cells have no inside left, hence the test.
    const wxRect inner = painted.Deflate(1, 1);
    if (inner.width > 0 && inner.height > 0) {
      const wxColour fill = Colour(owner_->GetFill(special));
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(fill));
      dc.DrawRectangle(inner);
    }
    dc.SetTextForeground(*wxWHITE);
  }
  dc.SetFont(numberFont_);
  DrawAlignedText(dc, wxString::Format("%d", cell.atomicNumber), wxPoint(r.GetLeft() + 2, r.GetTop() - 1),
                  TextAlign::Left | TextAlign::Top);
  dc.SetFont(symbolFont_);
  DrawAlignedText(dc, wxString::FromUTF8(cell.symbol), wxPoint((r.GetLeft() + r.GetRight()) / 2, r.GetBottom() - 2),
                  TextAlign::Center | TextAlign::Bottom);
}

void TableButton::DrawItem(wxDC& dc, const wxRect& rect) {
  if (!symbolFont_.IsOk() || !numberFont_.IsOk()) return;
  dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  // The background has to come first, as the legends and cells are drawn over it and gaps show it
  // through.
  dc.DrawRectangle(rect);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);

  // State legend, in the control's own font.
  dc.SetFont(GetHandle() ? GetFont() : *wxNORMAL_FONT);
  // Adding half the text height to the middle of the box gives a baseline that sets the text
  // roughly in the middle. In a box at y = 3, 25 high, with a half height of 6, it is 3 + 12 + 6 =
  // 21.
  const int halfNumberHeight = CharHeight(numberFont_) / 2;
  for (int s = 0; s < kStateCount; ++s) {
    const wxRect& box = stateBoxes_[s];
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(box);
    const int baseline = box.y + box.height / 2 + halfNumberHeight;
    dc.SetTextForeground(Colour(StateColour(s)));
    DrawAlignedText(dc, StateSample(s), wxPoint(box.x + box.width / 2, baseline), TextAlign::Center | TextAlign::Baseline);
    dc.SetTextForeground(*wxBLACK);
    DrawAlignedText(dc, StateName(s), wxPoint(box.x + box.width + 2, baseline), TextAlign::Left | TextAlign::Baseline);
  }

  // Family legend.
  for (int k = 0; k < kFamilyCount - 1; ++k) {
    const wxRect& square = familyBoxes_[k];
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(Colour(FamilyColour(k + 1))));
    dc.DrawRectangle(square);
    dc.SetTextForeground(*wxBLACK);
    DrawAlignedText(dc, FamilyName(k + 1), wxPoint(square.x + square.width + 2, square.y + square.height),
                    TextAlign::Left | TextAlign::Baseline);
  }

  for (int r = 0; r < kTableRows; ++r)
    for (int c = 0; c < kTableColumns; ++c)
      if (!mainTable_[r][c].symbol.empty()) DrawCell(dc, mainTable_[r][c], TableFamily(false, r, c), TableState(false, r, c));
  for (int r = 0; r < kFBlockRows; ++r)
    for (int c = 0; c < kFBlockColumns; ++c)
      if (!fBlock_[r][c].symbol.empty()) DrawCell(dc, fBlock_[r][c], TableFamily(true, r, c), TableState(true, r, c));
}

// --- Dialogs ------------------------------------------------------------------------

BasePeriodicTableDlg::BasePeriodicTableDlg(wxWindow* parent) : parent_(parent), table_(new TableButton) {
  // The table exists from here on, but without a window until Create. It needs its owner to pass
  // on clicks and to ask for special cells.
  table_->SetOwner(this);
  // The current user's database of the elements; outside the suite's
  // application (tools, tests) the database loaded now is used.
  if (dynamic_cast<VelrixApp*>(wxTheApp) != nullptr) {
    const std::string file = GetElementDatabase();
    loaded_ = !file.empty() && atomdata::GetDBase().Load(file);
  } else {
    loaded_ = atomdata::GetDBase().GetNumElements() > 0;
  }
}

BasePeriodicTableDlg::~BasePeriodicTableDlg() {
  // Before the window exists the table is ours; afterwards it is a child
  // window that the dialog's destruction deletes.
  if (tableOwned_) delete table_;
}

bool BasePeriodicTableDlg::Create(wxWindow* parent) {
  // A second call does nothing once the window exists, so DoModal can follow an explicit Create.
  if (GetHandle() != nullptr) return true;
  if (parent != nullptr) parent_ = parent;
  if (!wxDialog::Create(parent_, kTemplateId, "Periodic Table of the Elements", wxDefaultPosition, wxDefaultSize,
                        wxDEFAULT_DIALOG_STYLE))
    return false;
  // Dialog units depend on the dialog's font, so the conversion has to wait until the window
  // exists. The size leaves the table a margin of 7 units on each side: 7 + 338 + 7 = 352 and 7 +
  // 156 + 7 = 170.
  SetClientSize(ConvertDialogToPixels(wxSize(352, 170)));
  if (!table_->Create(this, TableButton::kControlId, ConvertDialogToPixels(wxPoint(7, 7)),
                      ConvertDialogToPixels(wxSize(338, 156))))
    return false;
  // From here on the dialog's window deletes the table as its child; leaving the flag set would
  // delete it twice.
  tableOwned_ = false;
  Centre();
  return OnInitDialog();
}

// Creates the window on first use. A failed creation is reported as wxID_CANCEL, so callers treat
// it like a dialog that was closed without a choice.
int BasePeriodicTableDlg::DoModal() {
  if (GetHandle() == nullptr && !Create(parent_)) return wxID_CANCEL;
  return ShowModal();
}

// By default no cell is special, so DrawCell draws each one plain and does not ask for GetFill.
int BasePeriodicTableDlg::GetSpecial(const char*) { return -1; }
ColorRef BasePeriodicTableDlg::GetFill(int) { return 0; }

const atomdata::ElementDBase& BasePeriodicTableDlg::Database() const { return atomdata::GetDBase(); }

bool BasePeriodicTableDlg::OnInitDialog() {
  table_->LayoutTable();
  return true;
}

// The dialog writes the choice straight into the caller's string, which must outlive it.
PeriodicTableDlg::PeriodicTableDlg(wxString& symbol, wxWindow* parent)
    : BasePeriodicTableDlg(parent), symbol_(symbol) {}

void PeriodicTableDlg::ClickBox(const char* symbol) {
  symbol_ = wxString::FromUTF8(symbol);
  // EndModal is valid only while the dialog runs modally; otherwise just the return code is set
  // and the window stays open.
  if (IsModal())
    EndModal(wxID_OK);
  else
    SetReturnCode(wxID_OK);
}

bool RunPeriodicTable(wxWindow* parent, wxString& symbol) {
  // The dialog works on a copy, so the caller's symbol changes only when an element was picked.
  wxString chosen = symbol;
  PeriodicTableDlg dlg(chosen, parent);
  if (dlg.DoModal() != wxID_OK) return false;
  symbol = chosen;
  return true;
}

}  // namespace velrix
