// The periodic table: contents, families and states of its cells, layout
// and hit testing at a given size, drawing, and the picker dialogs.
#include "velrix/scienceui/periodictable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/settings.h>

using namespace velrix;
using platform::ui::MakeColorRef;

namespace {

// Where an element sits: main table or f-block, row and column.
struct Place {
  bool fBlock = false;
  int row = -1;
  int column = -1;
};

Place PlaceOf(int z) {
  for (int r = 0; r < kTableRows; ++r)
    for (int c = 0; c < kTableColumns; ++c)
      if (TableAtomicNumber(false, r, c) == z) return {false, r, c};
  for (int r = 0; r < kFBlockRows; ++r)
    for (int c = 0; c < kFBlockColumns; ++c)
      if (TableAtomicNumber(true, r, c) == z) return {true, r, c};
  return {};
}

int ZOf(const char* symbol) {
  for (int z = 1; z <= kLastTableElement; ++z)
    if (TableSymbol(z) == symbol) return z;
  return 0;
}

// Loads the shipped ELAM database once for the whole program.
void LoadDatabase() {
  static const bool loaded = atomdata::GetDBase().Load(VELRIX_ELAM_TEXT);
  ASSERT_TRUE(loaded) << atomdata::GetDBase().GetLastError();
}

TEST(PeriodicTableContents, EveryElementHasOneCell) {
  TableButton table;
  int cells = 0;
  for (int r = 0; r < kTableRows; ++r)
    for (int c = 0; c < kTableColumns; ++c) cells += table.MainCell(r, c).symbol.empty() ? 0 : 1;
  for (int r = 0; r < kFBlockRows; ++r)
    for (int c = 0; c < kFBlockColumns; ++c) cells += table.FBlockCell(r, c).symbol.empty() ? 0 : 1;
  EXPECT_EQ(cells, kLastTableElement);
  for (int z = 1; z <= kLastTableElement; ++z) {
    const TableCell* cell = table.FindCell(TableSymbol(z));
    ASSERT_NE(cell, nullptr) << z;
    EXPECT_EQ(cell->atomicNumber, z);
  }
  // The gap of the f-block in period 6 and the empty rest of period 7.
  EXPECT_TRUE(table.MainCell(5, 2).symbol.empty());
  EXPECT_TRUE(table.MainCell(6, 2).symbol.empty());
  EXPECT_TRUE(table.MainCell(0, 1).symbol.empty());
  EXPECT_EQ(table.FindCell(""), nullptr);
  EXPECT_EQ(table.FindCell("Rf"), nullptr);
}

TEST(PeriodicTableContents, FamiliesAndStatesOfElements) {
  struct Case {
    const char* symbol;
    int family;
    int state;
  };
  const Case cases[] = {
      {"H", FamilyNone, StateGas},           {"He", FamilyNobleGasses, StateGas},
      {"Li", FamilyAlkaliMetals, StateSolid}, {"Fr", FamilyAlkaliMetals, StateSolid},
      {"Mg", FamilyAlkalineEarthMetals, StateSolid}, {"Fe", FamilyTransitionMetals, StateSolid},
      {"Hg", FamilyTransitionMetals, StateLiquid},   {"Br", FamilyNonMetals, StateLiquid},
      {"C", FamilyNonMetals, StateSolid},     {"N", FamilyNonMetals, StateGas},
      {"O", FamilyNonMetals, StateGas},       {"F", FamilyNonMetals, StateGas},
      {"Ne", FamilyNobleGasses, StateGas},    {"Cl", FamilyNonMetals, StateGas},
      {"Ar", FamilyNobleGasses, StateGas},    {"Kr", FamilyNobleGasses, StateGas},
      {"Xe", FamilyNobleGasses, StateGas},    {"Rn", FamilyNobleGasses, StateGas},
      {"B", FamilyNonMetals, StateSolid},     {"Si", FamilyNonMetals, StateSolid},
      {"As", FamilyNonMetals, StateSolid},    {"Te", FamilyNonMetals, StateSolid},
      {"At", FamilyNonMetals, StateSolid},    {"Al", FamilyPoorMetals, StateSolid},
      {"Ge", FamilyPoorMetals, StateSolid},   {"Sb", FamilyPoorMetals, StateSolid},
      {"Po", FamilyPoorMetals, StateSolid},   {"Pb", FamilyPoorMetals, StateSolid},
      {"S", FamilyNonMetals, StateSolid},     {"La", FamilyLanthanoids, StateSolid},
      {"Lu", FamilyLanthanoids, StateSolid},  {"Ac", FamilyActinoids, StateSolid},
      {"Lr", FamilyActinoids, StateSolid},
  };
  for (const Case& c : cases) {
    const Place p = PlaceOf(ZOf(c.symbol));
    ASSERT_GE(p.row, 0) << c.symbol;
    EXPECT_EQ(TableFamily(p.fBlock, p.row, p.column), c.family) << c.symbol;
    EXPECT_EQ(TableState(p.fBlock, p.row, p.column), c.state) << c.symbol;
  }
}

TEST(PeriodicTableContents, LegendNamesAndColours) {
  EXPECT_STREQ(FamilyName(FamilyNobleGasses), "Noble Gasses");
  EXPECT_STREQ(FamilyName(FamilyAlkalineEarthMetals), "Alkaline Earth Metals");
  EXPECT_EQ(FamilyColour(FamilyTransitionMetals), MakeColorRef(224, 150, 95));
  EXPECT_EQ(FamilyColour(FamilyNone), MakeColorRef(255, 255, 255));
  EXPECT_EQ(StateColour(StateGas), MakeColorRef(255, 0, 0));
  EXPECT_EQ(StateColour(StateLiquid), MakeColorRef(0, 0, 255));
  EXPECT_STREQ(StateSample(StateLiquid), "Hg");
  EXPECT_STREQ(StateName(StateSolid), "Solid");
}

// --- Layout and hit testing ---------------------------------------------------------

TEST(PeriodicTableLayout, CellRectanglesAtGivenSizes) {
  struct Case {
    wxSize client;
    const char* symbol;
    wxRect rect;
  };
  // 544 x 200: d 30, x0 2, g 24, y0 (200 - 204) / 2 = -2, f-block top y0 + 156.
  // 545 x 207: d 30, x0 2 (odd remainder), g 25, 8.5 g = 212.5 rounds to 213
  // so y0 = -3, and 6.5 g = 162.5 rounds to 163.
  // 338 x 156: d 18, x0 7, g 19, y0 (156 - 162) / 2 = -3, 6.5 g rounds to 124.
  const Case cases[] = {
      {{544, 200}, "H", {2, -2, 30, 24}},        {{544, 200}, "He", {2 + 17 * 30, -2, 30, 24}},
      {{544, 200}, "Fe", {2 + 7 * 30, 70, 30, 24}}, {{544, 200}, "La", {2 + 3 * 30, 154, 30, 24}},
      {{544, 200}, "Lr", {2 + 17 * 30, 178, 30, 24}}, {{545, 207}, "Hf", {2 + 3 * 30, 122, 30, 25}},
      {{545, 207}, "Ce", {2 + 4 * 30, 160, 30, 25}},  {{545, 207}, "Th", {2 + 4 * 30, 185, 30, 25}},
      {{338, 156}, "Ra", {7 + 18, 111, 18, 19}},      {{338, 156}, "Pm", {7 + 7 * 18, 121, 18, 19}},
  };
  TableButton table;
  for (const Case& c : cases) {
    table.LayoutTable(c.client);
    const TableCell* cell = table.FindCell(c.symbol);
    ASSERT_NE(cell, nullptr) << c.symbol;
    EXPECT_EQ(cell->rect, c.rect) << c.symbol << " at " << c.client.x << "x" << c.client.y;
  }
}

TEST(PeriodicTableLayout, LegendBoxes) {
  TableButton table;
  table.LayoutTable(wxSize(544, 200));
  // 2d/3 = 20 by 2g/3 = 16 at the top, over columns 3, 6 and 9.
  EXPECT_EQ(table.StateBox(StateSolid), wxRect(92, -2, 20, 16));
  EXPECT_EQ(table.StateBox(StateGas), wxRect(182, -2, 20, 16));
  EXPECT_EQ(table.StateBox(StateLiquid), wxRect(272, -2, 20, 16));
  // d/4 by g/4, four a column one symbol-font line apart, from row 1.
  wxBitmap bitmap(1, 1);
  wxMemoryDC dc(bitmap);
  dc.SetFont(table.SymbolFont());
  const int F = dc.GetCharHeight();
  for (int k = 0; k < 8; ++k)
    EXPECT_EQ(table.FamilyBox(k), wxRect(k < 4 ? 92 : 242, -2 + 24 + (k % 4) * F, 7, 6)) << k;
}

TEST(PeriodicTableLayout, HitTesting) {
  TableButton table;
  table.LayoutTable(wxSize(544, 200));
  struct Case {
    wxPoint point;
    const char* symbol;  // "" for a miss
  };
  const Case cases[] = {
      {{215, 75}, "Fe"},
      {{241, 93}, "Fe"},   // last pixel column and row of the cell
      {{242, 93}, "Co"},   // first pixel of the next cell
      {{241, 94}, "Ru"},   // first pixel of the row below
      {{2, -2}, "H"},      // the corner of the table
      {{1, 10}, ""},       // left margin
      {{100, 5}, ""},      // the state legend over the empty first row
      {{95, 30}, ""},      // the family legend
      {{70, 130}, ""},     // the gap under period 6's f-block place
      {{10, 160}, "Fr"},   // period 7 and the f-block overlap: main table first
      {{160, 160}, "Pr"},  // no period 7 cell there: the f-block's row
      {{545, 150}, ""},    // right of the table
      {{100, 300}, ""},    // below the table
  };
  for (const Case& c : cases) {
    const TableCell* cell = table.HitTest(c.point);
    EXPECT_EQ(cell ? cell->symbol : std::string(), c.symbol) << c.point.x << "," << c.point.y;
  }
}

// --- Dialog owners -----------------------------------------------------------------

// A chooser like the main program's: a click toggles the element in a set,
// the set's position is the marking index and marks are filled from a
// palette.
class MarkingDlg : public BasePeriodicTableDlg {
public:
  explicit MarkingDlg(wxWindow* parent) : BasePeriodicTableDlg(parent) {}
  std::vector<std::string> marked;
  std::vector<ColorRef> palette = {MakeColorRef(10, 20, 200), MakeColorRef(0, 128, 0)};

  void ClickBox(const char* symbol) override {
    for (auto it = marked.begin(); it != marked.end(); ++it)
      if (*it == symbol) {
        marked.erase(it);
        return;
      }
    marked.push_back(symbol);
  }
  int GetSpecial(const char* symbol) override {
    for (size_t i = 0; i < marked.size(); ++i)
      if (marked[i] == symbol) return static_cast<int>(i);
    return -1;
  }
  ColorRef GetFill(int index) override { return palette[index % palette.size()]; }
};

class PeriodicTableDialogs : public testing::Test {
protected:
  void SetUp() override {
    LoadDatabase();
    frame_ = new wxFrame(nullptr, wxID_ANY, "host");
  }
  void TearDown() override {
    atomdata::SetDBase(nullptr);
    atomdata::GetDBase().Load(VELRIX_ELAM_TEXT);
    frame_->Destroy();
    wxTheApp->ProcessIdle();
  }
  static wxPoint Inside(const TableButton& table, const char* symbol) {
    const TableCell* cell = table.FindCell(symbol);
    return cell ? cell->rect.GetPosition() + wxPoint(3, 3) : wxPoint(-100, -100);
  }
  wxFrame* frame_ = nullptr;
};

TEST_F(PeriodicTableDialogs, DialogHoldsTheTableLaidOutOnItsClientArea) {
  MarkingDlg dlg(frame_);
  ASSERT_TRUE(dlg.Create(frame_));
  EXPECT_EQ(dlg.GetTitle(), "Periodic Table of the Elements");
  EXPECT_EQ(dlg.FindWindow(TableButton::kControlId), &dlg.Table());
  EXPECT_EQ(dlg.Table().GetOwner(), &dlg);
  TableButton reference;
  reference.LayoutTable(dlg.Table().GetClientSize());
  EXPECT_EQ(dlg.Table().FindCell("U")->rect, reference.FindCell("U")->rect);
  EXPECT_FALSE(dlg.Table().FindCell("U")->rect.IsEmpty());
}

TEST_F(PeriodicTableDialogs, ClicksToggleMarksAndMissesDoNothing) {
  MarkingDlg dlg(frame_);
  ASSERT_TRUE(dlg.Create(frame_));
  TableButton& table = dlg.Table();
  EXPECT_TRUE(table.ClickAt(Inside(table, "Fe")));
  EXPECT_TRUE(table.ClickAt(Inside(table, "Cu")));
  EXPECT_EQ(dlg.marked, (std::vector<std::string>{"Fe", "Cu"}));
  EXPECT_TRUE(table.ClickAt(Inside(table, "Fe")));
  EXPECT_EQ(dlg.marked, (std::vector<std::string>{"Cu"}));
  // A legend and an empty place.
  EXPECT_FALSE(table.ClickAt(table.StateBox(StateGas).GetPosition() + wxPoint(1, 1)));
  EXPECT_FALSE(table.ClickAt(table.MainCell(5, 2).rect.GetPosition() + wxPoint(1, 1)));
  EXPECT_EQ(dlg.marked, (std::vector<std::string>{"Cu"}));
}

TEST_F(PeriodicTableDialogs, ElementsMissingFromTheDatabaseCannotBeClicked) {
  auto reduced = std::make_shared<atomdata::DBaseV500>(*atomdata::GetDBaseSnapshot());
  for (unsigned i = 0; i < reduced->GetNumElements(); ++i)
    if (reduced->GetElementV500(i).symbol == "Fe") reduced->RemoveElement(i);
  ASSERT_EQ(reduced->GetElement("Fe"), nullptr);
  atomdata::SetDBase(reduced);

  MarkingDlg dlg(frame_);
  ASSERT_TRUE(dlg.Create(frame_));
  EXPECT_FALSE(dlg.Table().ClickAt(Inside(dlg.Table(), "Fe")));
  EXPECT_TRUE(dlg.Table().ClickAt(Inside(dlg.Table(), "Co")));
  EXPECT_EQ(dlg.marked, (std::vector<std::string>{"Co"}));
}

TEST_F(PeriodicTableDialogs, PickerReturnsTheClickedSymbol) {
  wxString symbol = "Si";
  PeriodicTableDlg dlg(symbol, frame_);
  ASSERT_TRUE(dlg.Create(frame_));
  EXPECT_FALSE(dlg.Table().ClickAt(wxPoint(1, 1)));
  EXPECT_EQ(symbol, "Si");
  EXPECT_TRUE(dlg.Table().ClickAt(Inside(dlg.Table(), "Zr")));
  EXPECT_EQ(symbol, "Zr");
  EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
}

TEST_F(PeriodicTableDialogs, AMouseClickTakesThePressPosition) {
  // The table is one button: the element clicked is the one under the
  // press. Mouse events are sent to the window, not through the display,
  // whose pointer other test programs share.
  wxString symbol;
  PeriodicTableDlg dlg(symbol, frame_);
  ASSERT_TRUE(dlg.Create(frame_));
  dlg.Show();
  wxTheApp->ProcessIdle();
  TableButton& table = dlg.Table();
  const wxPoint at = Inside(table, "Ag");
  for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
    wxMouseEvent mouse(type);
    mouse.SetPosition(at);
    mouse.SetEventObject(&table);
    table.ProcessWindowEvent(mouse);
  }
  EXPECT_EQ(symbol, "Ag");
  dlg.Hide();
}

TEST_F(PeriodicTableDialogs, PickerClosedLeavesTheSymbol) {
  wxString symbol = "Si";
  PeriodicTableDlg dlg(symbol, frame_);
  ASSERT_TRUE(dlg.Create(frame_));
  dlg.Show();
  dlg.Close();
  wxTheApp->ProcessPendingEvents();
  EXPECT_FALSE(dlg.IsShown());
  EXPECT_NE(dlg.GetReturnCode(), wxID_OK);
  EXPECT_EQ(symbol, "Si");
}

TEST_F(PeriodicTableDialogs, UncreatedDialogReleasesItsTable) {
  // Built and destroyed without a window: the table is freed by the dialog.
  wxString symbol;
  auto dlg = std::make_unique<PeriodicTableDlg>(symbol, frame_);
  EXPECT_EQ(dlg->Table().GetOwner(), dlg.get());
  dlg.reset();
}

// --- Drawing ---------------------------------------------------------------------------

wxColour Pixel(const wxImage& image, int x, int y) {
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

wxColour Wx(ColorRef c) { return platform::ui::ToWxColour(c); }

// Whether any pixel of the cell's inside is predominantly of the wanted
// hue (text is anti-aliased, so its colour is looked for, not exact).
bool CellHasText(const wxImage& image, const wxRect& cell, const wxColour& text) {
  for (int y = cell.y + 1; y < cell.GetBottom() - 1; ++y)
    for (int x = cell.x + 1; x < cell.GetRight() - 1; ++x) {
      const wxColour p = Pixel(image, x, y);
      const int dr = std::abs(p.Red() - text.Red()), dg = std::abs(p.Green() - text.Green()),
                db = std::abs(p.Blue() - text.Blue());
      if (dr + dg + db < 60) return true;
    }
  return false;
}

TEST_F(PeriodicTableDialogs, DrawsFamiliesStatesAndMarks) {
  MarkingDlg dlg(frame_);
  ASSERT_TRUE(dlg.Create(frame_));
  dlg.marked = {"Fe"};
  TableButton& table = dlg.Table();
  const wxSize size(720, 320);
  table.LayoutTable(size);
  wxBitmap bitmap(size);
  {
    // A colour the table never paints, so that a pixel it leaves alone
    // cannot pass for one it filled.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(255, 0, 255)));
    dc.Clear();
    dc.SetFont(table.GetFont());
    table.DrawItem(dc, wxRect(size));
  }
  const wxImage image = bitmap.ConvertToImage();
  if (const char* dir = std::getenv("VELRIX_ARTIFACTS"); dir && *dir) {
    std::filesystem::create_directories(dir);
    image.SaveFile(wxString::FromUTF8(dir) + "/periodic_table.png", wxBITMAP_TYPE_PNG);
  }
  // Between the cells shows the background the table filled.
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);

  struct FillCase {
    const char* symbol;
    int family;
  };
  for (FillCase c : {FillCase{"H", FamilyNone}, FillCase{"Na", FamilyAlkaliMetals}, FillCase{"Cu", FamilyTransitionMetals},
                     FillCase{"Ce", FamilyLanthanoids}, FillCase{"U", FamilyActinoids}, FillCase{"Sn", FamilyPoorMetals},
                     FillCase{"Se", FamilyNonMetals}, FillCase{"Ar", FamilyNobleGasses}}) {
    const wxRect r = table.FindCell(c.symbol)->rect;
    // Outline on the left edge, fill just inside it away from the text,
    // and the cell's last pixel column and row left to the background.
    // The atomic number of the cell below starts one pixel above that cell,
    // at its left, and how far its ink reaches up depends on the font: the
    // row is read at its right end, away from any text.
    EXPECT_EQ(Pixel(image, r.x, r.y + r.height / 2), *wxBLACK) << c.symbol;
    EXPECT_EQ(Pixel(image, r.x + 1, r.y + r.height / 2), Wx(FamilyColour(c.family))) << c.symbol;
    EXPECT_EQ(Pixel(image, r.GetRight(), r.y + r.height / 2), face) << c.symbol;
    EXPECT_EQ(Pixel(image, r.GetRight() - 2, r.GetBottom()), face) << c.symbol;
  }
  struct TextCase {
    const char* symbol;
    wxColour text;
  };
  for (TextCase c : {TextCase{"Br", Wx(StateColour(StateLiquid))}, TextCase{"Hg", Wx(StateColour(StateLiquid))},
                     TextCase{"N", Wx(StateColour(StateGas))}, TextCase{"Kr", Wx(StateColour(StateGas))},
                     TextCase{"Fe", *wxWHITE}, TextCase{"Ni", *wxBLACK}})
    EXPECT_TRUE(CellHasText(image, table.FindCell(c.symbol)->rect, c.text)) << c.symbol;
  // Solid elements carry no gas or liquid colour.
  EXPECT_FALSE(CellHasText(image, table.FindCell("Ni")->rect, Wx(StateColour(StateGas))));
  EXPECT_FALSE(CellHasText(image, table.FindCell("Ni")->rect, Wx(StateColour(StateLiquid))));

  // The marked iron: sunken frame, filled with the owner's colour for its
  // marking index 0.
  const wxRect fe = table.FindCell("Fe")->rect;
  EXPECT_EQ(Pixel(image, fe.x, fe.y + fe.height / 2), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
  EXPECT_EQ(Pixel(image, fe.x + fe.width / 2, fe.y), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
  EXPECT_EQ(Pixel(image, fe.GetRight() - 1, fe.y + fe.height / 2), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
  EXPECT_EQ(Pixel(image, fe.x + 1, fe.y + fe.height / 2), Wx(dlg.palette[0]));

  // Legend: family squares in the colours of families 1 to 8.
  for (int k = 0; k < 8; ++k) {
    const wxRect& square = table.FamilyBox(k);
    EXPECT_EQ(Pixel(image, square.x + square.width / 2, square.y + square.height / 2), Wx(FamilyColour(k + 1))) << k;
  }
  const wxRect& gasBox = table.StateBox(StateGas);
  EXPECT_EQ(Pixel(image, gasBox.x, gasBox.y + gasBox.height / 2), *wxBLACK);
  EXPECT_TRUE(CellHasText(image, gasBox, Wx(StateColour(StateGas))));
}

}  // namespace
