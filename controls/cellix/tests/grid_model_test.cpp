// The grid model without a display: sizes, selection bits and rules, scroll
// limits, page keys, hit tests, resizing and deferred drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cellix/grid_model.h"

using namespace cellix;

namespace {

// Records what the model asks of its window; vetoes on request.
struct RecordingHost : CellixHost {
  // Each list keeps the calls in the order they came, so tests can check both how many there were
  // and what they carried.
  std::vector<CellRect> invalidated;
  std::vector<CellixFocus> focus;
  std::vector<CellixSelect> select;
  std::vector<std::pair<int, CellixScroll>> scroll;
  bool vetoFocus = false;
  bool vetoScroll = false;
  int scrollBarUpdates = 0;

  void Invalidate(const CellRect& r) override { invalidated.push_back(r); }
  // The copy is stored before the veto is written, so the list shows the request as the model sent
  // it. The veto travels back through the reference.
  void NotifyFocus(CellixFocus& rec) override {
    focus.push_back(rec);
    if (vetoFocus) rec.allow = false;
  }
  void NotifySelect(CellixSelect& rec) override { select.push_back(rec); }
  void NotifyScroll(int code, CellixScroll& rec) override {
    scroll.emplace_back(code, rec);
    // Only the notification before the scroll can be refused; the one after it just reports the
    // result.
    if (code == CELLIX_SCROLLING && vetoScroll) rec.allow = false;
  }
  void UpdateScrollBars() override { ++scrollBarUpdates; }
  void PlaceEdit() override {}
  // The veto flags stay as they are, so a test can clear the lists halfway and keep refusing.
  void Clear() {
    invalidated.clear();
    focus.clear();
    select.clear();
    scroll.clear();
    scrollBarUpdates = 0;
  }
};

// Rows of 20 pixels, columns of 80, a client of 400 x 220: with the header
// row, ten data rows fit exactly.
struct GridFixture : testing::Test {
  // Must be declared before the grid, whose initializer takes its address.
  RecordingHost host;
  CellixGrid grid{&host};

  // Starts from a new grid so that nothing carries over from an earlier call in the same test. The
  // default sizes come before the counts because added lines take their size from them. The final
  // Clear drops the notifications of the setup itself. The focus is then at (1, 1) with nothing
  // selected.
  void Build(unsigned rows, unsigned cols, const CellixProperties& props = {}) {
    grid = CellixGrid(&host);
    grid.SetDefaultSizes(20, 80);
    grid.SetClientSize(400, 220);
    grid.SetProperties(props);
    grid.SetNumCols(cols);
    grid.SetNumRows(rows);
    host.Clear();
  }

  // '#' for a selected cell, '.' otherwise, one string a row.
  std::vector<std::string> Picture() const {
    // Header row 0 and header column 0 are part of the picture, so a selected row shows as a full
    // line of '#'.
    std::vector<std::string> rows;
    for (unsigned r = 0; r < grid.GetNumRows(); ++r) {
      std::string line;
      for (unsigned c = 0; c < grid.GetNumCols(); ++c) line += grid.GetSelect(r, c) ? '#' : '.';
      rows.push_back(line);
    }
    return rows;
  }
};

TEST_F(GridFixture, ColumnWidthsAreCumulativeEnds) {
  Build(5, 3);
  ASSERT_TRUE(grid.SetColWidth(0, 30));
  ASSERT_TRUE(grid.SetColWidth(1, 40));
  ASSERT_TRUE(grid.SetColWidth(2, 50));
  // The getter answers where the column ends, not how wide it is: 30 + 40 + 50 = 120.
  EXPECT_EQ(grid.GetColWidth(2), 120);
  EXPECT_EQ(grid.GetColWidth(0), 30);
  // Widening column 1 moves every later column by the same amount.
  grid.SetColWidth(1, 60);
  // 30 + 60 + 50 = 140: the later end moves by the 20 that column 1 gained.
  EXPECT_EQ(grid.GetColWidth(2), 140);
  // Bad indexes answer 0/false and change nothing.
  EXPECT_FALSE(grid.SetColWidth(3, 10));
  EXPECT_FALSE(grid.SetColWidth(-1, 10));
  EXPECT_EQ(grid.GetColWidth(3), 0);
  EXPECT_EQ(grid.GetRowHeight(-1), 0);
  // A negative width is taken as zero rather than reversing the column.
  grid.SetColWidth(1, -25);
  // With width zero, column 1 ends where column 0 does, at 30, and column 2 ends at 30 + 50 = 80.
  EXPECT_EQ(grid.GetColWidth(1), grid.GetColWidth(0));
  EXPECT_EQ(grid.GetColWidth(2), 80);
}

TEST_F(GridFixture, DefaultSizesFollowTheFont) {
  // Both heights fit the font height plus a quarter, rounded down: 16 + 4 and 13 + 3. The width is
  // ten times the character width.
  EXPECT_EQ(CellixGrid::DefaultRowHeight(16), 20);
  EXPECT_EQ(CellixGrid::DefaultRowHeight(13), 16);
  EXPECT_EQ(CellixGrid::DefaultColWidth(7), 70);
  Build(3, 2);
  // Ends again: three rows of 20 and two columns of 80.
  EXPECT_EQ(grid.GetRowHeight(2), 60);
  EXPECT_EQ(grid.GetColWidth(1), 160);
  // Added lines copy the last line's resizable flag.
  grid.SetColResize(1, false);
  // Columns 2 and 3 are new and take the flag of column 1, the last one before the growth.
  grid.SetNumCols(4);
  EXPECT_FALSE(grid.GetColResize(3));
  EXPECT_TRUE(grid.GetColResize(0));
}

TEST_F(GridFixture, SameCountAnswersFalseAndOnlyClampsTheFocus) {
  Build(10, 4);
  EXPECT_EQ(grid.GetCellFocus(), (CellPair{1, 1}));
  EXPECT_FALSE(grid.SetNumRows(10));
  EXPECT_EQ(grid.GetNumRows(), 10u);
  // The focus is put on row 8 so that the cut to five rows leaves it outside. It then moves to row
  // 4, the last one left, keeps its column, and the anchor goes with it.
  ASSERT_TRUE(grid.MoveFocus(8, 2, SelectAction::Plain, false));
  EXPECT_TRUE(grid.SetNumRows(5));
  EXPECT_EQ(grid.GetCellFocus(), (CellPair{4, 2}));
  EXPECT_EQ(grid.GetAnchour(), (CellPair{4, 2}));
  // Zero keeps the lines but takes the focus row away.
  EXPECT_FALSE(grid.SetNumRows(0));
  EXPECT_EQ(grid.GetNumRows(), 5u);
  EXPECT_EQ(grid.GetCellFocus().row, -1);
}

// Row counts around the 32-bit word boundaries of the selection bits.
TEST_F(GridFixture, SelectionBitsAtWordBoundaries) {
  // The counts sit on both sides of the points where a column needs another word: 32 rows fit in
  // one, 33 need two, 64 still two, 65 need three.
  for (unsigned rows : {2u, 31u, 32u, 33u, 64u, 65u, 96u}) {
    SCOPED_TRACE(rows);
    Build(rows, 3);
    EXPECT_EQ(grid.ColumnBits(1).size(), (rows - 1) / 32 + 1);
    // The focus cell alone is not a selection.
    EXPECT_FALSE(grid.HasSelect());
    const int last = static_cast<int>(rows) - 1;
    ASSERT_TRUE(grid.MoveFocus(last, 2, SelectAction::Plain, true));
    EXPECT_TRUE(grid.GetSelect(last, 2));
    EXPECT_TRUE(grid.HasSelect());
    EXPECT_TRUE(grid.GetColSelect(2));
    EXPECT_FALSE(grid.GetColSelect(1));
    // The index equal to the row count is one past the end and must answer false, even where the
    // last word has a spare bit for it.
    EXPECT_FALSE(grid.GetSelect(static_cast<int>(rows), 2));
    // Growing past a word boundary keeps the old bits and clears the new ones.
    grid.SetNumRows(rows + 32);
    EXPECT_TRUE(grid.GetSelect(last, 2));
    EXPECT_FALSE(grid.GetSelect(static_cast<int>(rows), 2));
    // The same formula as above for rows + 32 rows: from 33 to 65 rows gives 64 / 32 + 1 = 3
    // words.
    EXPECT_EQ(grid.ColumnBits(2).size(), (rows + 31) / 32 + 1);
    // Shrinking and growing back clears the rows that went away.
    grid.SetNumRows(rows);
    grid.SetNumRows(rows + 1);
    EXPECT_FALSE(grid.GetSelect(static_cast<int>(rows), 2));
  }
}

TEST_F(GridFixture, HasSelectIgnoresHeaders) {
  CellixProperties p;
  p.multiSelect = true;
  // Multi-select is needed here because without it a header click selects nothing.
  Build(32, 4, p);
  // A column header click selects the whole column, row 0 included.
  grid.MoveFocus(0, 2, SelectAction::Plain, false);
  EXPECT_TRUE(grid.GetSelect(0, 2));
  EXPECT_TRUE(grid.HasSelect());
  grid.ClearSelect(false);
  EXPECT_FALSE(grid.HasSelect());
  // Bits in column 0 alone (selected whole rows' headers) do not count.
  grid.SetAnchour(-1, -1);
  grid.MoveFocus(3, 0, SelectAction::Plain, false);
  EXPECT_TRUE(grid.GetSelect(3, 0));
  EXPECT_TRUE(grid.HasSelect());  // the row is selected in every column
}

TEST_F(GridFixture, WholeColumnSelectionGrowsWithTheRows) {
  CellixProperties p;
  p.selectMode = 1;
  Build(10, 4, p);
  grid.MoveFocus(3, 2, SelectAction::Plain, false);
  EXPECT_TRUE(grid.GetSelect(9, 2));
  // The last row moves from the first word to the second at 40 rows and to the fourth at 100, so
  // words added by the growth must be filled for a selected column and left clear for the others.
  for (unsigned rows : {20u, 40u, 100u}) {
    grid.SetNumRows(rows);
    EXPECT_TRUE(grid.GetSelect(static_cast<int>(rows) - 1, 2)) << rows;
    EXPECT_FALSE(grid.GetSelect(static_cast<int>(rows) - 1, 1)) << rows;
  }
}

// One MoveFocus call: the target cell and how the selection reacts to it.
struct Step {
  int row, col;
  SelectAction action;
};
// A sequence of steps with the selection and anchor it must end in. In the table selectMode 0
// selects whole rows, 1 whole columns and 2 single cells. Every picture must be six rows of five
// characters, the size the test builds.
struct RuleCase {
  const char* name;
  int selectMode;
  bool multi;
  std::vector<Step> steps;
  std::vector<std::string> picture;  // rows 0..5, columns 0..4
  CellPair anchor;
};

constexpr auto P = SelectAction::Plain;
constexpr auto E = SelectAction::Extend;
constexpr auto T = SelectAction::Toggle;

// The pairs with and without multi-select show the main rule. After a plain click on (2, 2),
// extending to (4, 3) with multi-select marks the block of rows 2 to 4 and columns 2 to 3 and
// leaves the anchor at (2, 2). Without it only (4, 3) stays selected and the anchor moves there.
const RuleCase kRules[] = {
    {"cells: plain click selects one cell", 2, false, {{2, 2, P}},
     {".....", ".....", "..#..", ".....", ".....", "....."}, {2, 2}},
    {"cells: toggle clears the clicked cell", 2, false, {{2, 2, P}, {2, 2, T}},
     {".....", ".....", ".....", ".....", ".....", "....."}, {2, 2}},
    {"cells: toggle without multi keeps only the flipped cell", 2, false, {{3, 3, T}, {2, 2, T}},
     {".....", ".....", "..#..", ".....", ".....", "....."}, {2, 2}},
    {"cells: extend without multi follows the focus", 2, false, {{2, 2, P}, {4, 3, E}},
     {".....", ".....", ".....", ".....", "...#.", "....."}, {4, 3}},
    {"cells: extend with multi spans from the anchor", 2, true, {{2, 2, P}, {4, 3, E}},
     {".....", ".....", "..##.", "..##.", "..##.", "....."}, {2, 2}},
    {"cells: toggles add and remove with multi", 2, true, {{2, 2, P}, {3, 3, T}, {2, 2, T}},
     {".....", ".....", ".....", "...#.", ".....", "....."}, {2, 2}},
    {"cells: column header selects the column", 2, true, {{0, 2, P}},
     {"..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}, {0, 2}},
    {"cells: row header selects the row", 2, true, {{2, 0, P}},
     {".....", ".....", "#####", ".....", ".....", "....."}, {2, 0}},
    {"cells: header click without multi selects nothing", 2, false, {{0, 2, P}},
     {".....", ".....", ".....", ".....", ".....", "....."}, {0, 2}},
    {"rows: plain click selects the row", 0, false, {{2, 3, P}},
     {".....", ".....", "#####", ".....", ".....", "....."}, {2, 3}},
    {"rows: extend with multi", 0, true, {{2, 1, P}, {4, 1, E}},
     {".....", ".....", "#####", "#####", "#####", "....."}, {2, 1}},
    {"rows: toggle twice clears", 0, false, {{2, 2, T}, {2, 2, T}},
     {".....", ".....", ".....", ".....", ".....", "....."}, {2, 2}},
    {"columns: plain click selects the column", 1, false, {{2, 3, P}},
     {"...#.", "...#.", "...#.", "...#.", "...#.", "...#."}, {2, 3}},
    {"columns: extend with multi", 1, true, {{1, 2, P}, {1, 4, E}},
     {"..###", "..###", "..###", "..###", "..###", "..###"}, {1, 2}},
    {"columns: toggle inverts with multi", 1, true, {{1, 2, P}, {1, 3, T}, {1, 2, T}},
     {"...#.", "...#.", "...#.", "...#.", "...#.", "...#."}, {1, 2}},
};

// GoogleTest finds this by argument type, so it must stay in the namespace of RuleCase. Without it
// a failure would print the raw bytes of the struct.
void PrintTo(const RuleCase& rc, std::ostream* os) { *os << rc.name; }

class SelectionRules : public GridFixture, public testing::WithParamInterface<RuleCase> {};

TEST_P(SelectionRules, PictureAndAnchor) {
  const RuleCase& rc = GetParam();
  CellixProperties p;
  p.selectMode = rc.selectMode;
  p.multiSelect = rc.multi;
  Build(6, 5, p);
  // Each step must be accepted, including a toggle that only clears a cell.
  for (const Step& s : rc.steps) EXPECT_TRUE(grid.MoveFocus(s.row, s.col, s.action, true));
  EXPECT_EQ(Picture(), rc.picture);
  EXPECT_EQ(grid.GetAnchour(), rc.anchor);
  // The focus follows the last step even when that step removed the cell from the selection.
  EXPECT_EQ(grid.GetCellFocus(), (CellPair{rc.steps.back().row, rc.steps.back().col}));
}

INSTANTIATE_TEST_SUITE_P(Table, SelectionRules, testing::ValuesIn(kRules), [](const auto& info) {
  std::string n;
  // Test names may hold only letters, digits and underscores, so "rows: extend" becomes
  // "rows__extend". Names in the table must still differ after this replacement. The cast keeps a
  // negative char out of isalnum, where it would be undefined.
  for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
});

TEST_F(GridFixture, FocusVetoKeepsEverything) {
  Build(6, 5);
  grid.MoveFocus(2, 2, P, true);
  // Drops the notifications of the first move so that the counts below belong to the refused one.
  host.Clear();
  host.vetoFocus = true;
  EXPECT_FALSE(grid.MoveFocus(4, 4, P, true));
  ASSERT_EQ(host.focus.size(), 1u);
  const CellixFocus& f = host.focus[0];
  // The record holds the old anchor and old focus, both (2, 2), and the wanted cell (4, 4), so the
  // host can decide before anything changes.
  EXPECT_EQ((std::vector<int>{f.anchorRow, f.anchorCol, f.focusRow, f.focusCol, f.newRow, f.newCol}),
            (std::vector<int>{2, 2, 2, 2, 4, 4}));
  EXPECT_TRUE(host.select.empty());
  EXPECT_TRUE(host.invalidated.empty());
  EXPECT_EQ(grid.GetCellFocus(), (CellPair{2, 2}));
  EXPECT_TRUE(grid.GetSelect(2, 2));
  EXPECT_FALSE(grid.GetSelect(4, 4));
  // SetSelect on a cell already in the requested state sends nothing.
  host.vetoFocus = false;
  host.Clear();
  // Being in the wanted state already counts as success, while a row outside the grid answers
  // false.
  EXPECT_TRUE(grid.SetSelect(2, 2, true, true));
  EXPECT_TRUE(host.focus.empty());
  EXPECT_FALSE(grid.SetSelect(9, 2, true, true));
}

TEST_F(GridFixture, SelectNotificationCarriesNewFocusColumnFirst) {
  Build(6, 5);
  grid.MoveFocus(2, 3, P, false);
  ASSERT_EQ(host.select.size(), 1u);
  const CellixSelect& s = host.select[0];
  // The anchor is already the new cell (2, 3) when this is sent, and the previous focus is (1, 1),
  // where a new grid starts.
  EXPECT_EQ((std::vector<int>{s.anchorRow, s.anchorCol, s.prevFocusRow, s.prevFocusCol, s.newFocusCol, s.newFocusRow}),
            (std::vector<int>{2, 3, 1, 1, 3, 2}));
  // Redrawing a selection change touches only the cells that changed, the
  // focus cells and their headers.
  host.Clear();
  grid.MoveFocus(4, 3, P, true);
  for (const CellRect& r : host.invalidated) {
    // Turns the corner of each redrawn rectangle back into a cell. It must be a header, the cell
    // left or the cell entered.
    const CellPair c = grid.GetCellFromPosition(r.left, r.top);
    EXPECT_TRUE(c.row == 0 || c.col == 0 || c == (CellPair{2, 3}) || c == (CellPair{4, 3}))
        << c.row << "," << c.col;
  }
  // Without this the loop above would also pass when nothing was redrawn.
  EXPECT_FALSE(host.invalidated.empty());
}

TEST_F(GridFixture, IndexesAreChecked) {
  Build(6, 5);
  EXPECT_FALSE(grid.SetCellFocus(6, 1));
  EXPECT_FALSE(grid.SetCellFocus(-1, 1));
  // False here means no change, not a bad index.
  EXPECT_FALSE(grid.SetCellFocus(1, 1));  // already the focus
  EXPECT_TRUE(grid.SetCellFocus(3, 4));
  // Moving the focus this way sends no selection notification.
  EXPECT_TRUE(host.select.empty());
  EXPECT_FALSE(grid.SetAnchour(2, 5));
  // The pair -1, -1 is accepted as "no anchor", although other indexes outside the grid are
  // refused.
  EXPECT_TRUE(grid.SetAnchour(-1, -1));
  EXPECT_FALSE(grid.RedrawCell(0, 5));
  // Filled with known values to show that a failed call leaves the caller's rectangle alone.
  CellRect r{1, 2, 3, 4};
  EXPECT_FALSE(grid.GetCellRect(6, 0, r));
  EXPECT_EQ(r, (CellRect{1, 2, 3, 4}));
  grid.SetScrollTop(50);
  // The offset is capped at the row count, so 50 becomes 6.
  EXPECT_EQ(grid.GetScrollTop(), 6u);
}

TEST_F(GridFixture, ScrollLimitsAndPages) {
  Build(100, 5);
  // The bottom row is one past the last whole row: 20 for the header and ten rows of 20 use up the
  // 220 pixels.
  EXPECT_EQ(grid.GetBottomRow(), 11u);  // rows 1..10 fit exactly
  EXPECT_EQ(grid.Rows().drawn, 12u);    // the partly visible row 11 is drawn
  grid.SetTopRow(1000);
  // Rows 90 to 99 fill the last page, so the top row goes no further.
  EXPECT_EQ(grid.GetTopRow(), 90u);
  grid.SetTopRow(0);
  // Row 0 is the frozen header, so the first row that can be on top is 1.
  EXPECT_EQ(grid.GetTopRow(), 1u);

  // The bar: range over the scrolled rows, a page of the whole rows shown.
  const ScrollBarInfo bar = grid.ScrollBar(true);
  // 99 scrolled rows of 20 make 1980. The page is ten rows of 20 plus one, which puts the last
  // position at 1980 - 200 = 1780, the offset of row 90.
  EXPECT_EQ(bar.range, 1980);
  EXPECT_EQ(bar.position, 0);
  EXPECT_EQ(bar.page, 201);

  struct Case {
    ScrollCmd cmd;
    unsigned from;
    int track;
    unsigned to;
  };
  // A page moves ten rows and is then limited: 85 forward stops at 90 and 5 back stops at 1. The
  // thumb rounds to the nearest row: 209 / 20 is 10.45 and gives row 11, while 211 / 20 is 10.55
  // and gives row 12.
  const Case cases[] = {
      {ScrollCmd::LineForward, 1, 0, 2},  {ScrollCmd::LineBack, 1, 0, 1},   {ScrollCmd::LineBack, 50, 0, 49},
      {ScrollCmd::PageForward, 1, 0, 11}, {ScrollCmd::PageForward, 85, 0, 90}, {ScrollCmd::PageForward, 90, 0, 90},
      {ScrollCmd::PageBack, 90, 0, 80},   {ScrollCmd::PageBack, 5, 0, 1},    {ScrollCmd::First, 40, 0, 1},
      {ScrollCmd::Last, 1, 0, 90},        {ScrollCmd::Thumb, 1, 0, 1},       {ScrollCmd::Thumb, 1, 209, 11},
      {ScrollCmd::Thumb, 1, 211, 12},     {ScrollCmd::Thumb, 1, 5000, 90},
  };
  for (const Case& c : cases) {
    grid.SetTopRow(c.from);
    // The starting row must be reached first, or the result would say nothing about the command.
    ASSERT_EQ(grid.GetTopRow(), c.from);
    grid.Scroll(true, c.cmd, c.track);
    EXPECT_EQ(grid.GetTopRow(), c.to) << static_cast<int>(c.cmd) << " from " << c.from << " track " << c.track;
  }
}

TEST_F(GridFixture, ScrollNotificationsAndVeto) {
  Build(100, 5);
  grid.SetTopRow(20);
  // One scroll sends two records: a request the host may refuse, then a report with the old and
  // new position.
  ASSERT_EQ(host.scroll.size(), 2u);
  EXPECT_EQ(host.scroll[0].first, CELLIX_SCROLLING);
  EXPECT_EQ(host.scroll[0].second.newTopRow, 20);
  EXPECT_EQ(host.scroll[1].first, CELLIX_SCROLLED);
  EXPECT_EQ(host.scroll[1].second.prevTopRow, 1);
  EXPECT_EQ(host.scroll[1].second.newTopRow, 20);
  host.Clear();
  host.vetoScroll = true;
  grid.SetTopRow(30);
  EXPECT_EQ(grid.GetTopRow(), 20u);
  // The report follows a refusal too, and then carries the row that stayed on top.
  ASSERT_EQ(host.scroll.size(), 2u);
  EXPECT_EQ(host.scroll[1].first, CELLIX_SCROLLED);
  EXPECT_EQ(host.scroll[1].second.newTopRow, 20);
  // Nothing to change: no notification 10, still a notification 11.
  host.Clear();
  grid.SetTopRow(20);
  ASSERT_EQ(host.scroll.size(), 1u);
  EXPECT_EQ(host.scroll[0].first, CELLIX_SCROLLED);
}

TEST_F(GridFixture, PageKeysMoveTopAndFocus) {
  Build(100, 5);
  ASSERT_TRUE(grid.NavigateKey(NavKey::PageDown, false));
  EXPECT_EQ(grid.GetTopRow(), 11u);
  // The view and the focus move by the same ten rows, so the focus keeps its place on the page.
  EXPECT_EQ(grid.GetCellFocus(), (CellPair{11, 1}));
  // More presses than needed. The view stops at row 90, but the focus goes on to the last row, 99.
  for (int i = 0; i < 20; ++i) grid.NavigateKey(NavKey::PageDown, false);
  EXPECT_EQ(grid.GetTopRow(), 90u);  // the last page stays
  EXPECT_EQ(grid.GetCellFocus().row, 99);
  grid.NavigateKey(NavKey::PageUp, false);
  EXPECT_EQ(grid.GetTopRow(), 80u);
  // Both go back by ten again, from 90 to 80 and from 99 to 89.
  EXPECT_EQ(grid.GetCellFocus().row, 89);
  grid.NavigateKey(NavKey::Home, false);
  EXPECT_EQ(grid.GetCellFocus(), (CellPair{1, 1}));
  EXPECT_EQ(grid.GetTopRow(), 1u);  // brought into view
  grid.NavigateKey(NavKey::End, false);
  EXPECT_EQ(grid.GetCellFocus(), (CellPair{99, 4}));
  EXPECT_EQ(grid.GetTopRow(), 90u);
  struct Case {
    NavKey key;
    CellPair from, to;
  };
  // At the first data cell and at the last row or column the arrows leave the focus where it is,
  // so they do not lead into the headers.
  const Case arrows[] = {
      {NavKey::Left, {5, 1}, {5, 1}}, {NavKey::Left, {5, 3}, {5, 2}},  {NavKey::Up, {1, 3}, {1, 3}},
      {NavKey::Right, {5, 4}, {5, 4}}, {NavKey::Down, {99, 2}, {99, 2}}, {NavKey::Down, {50, 2}, {51, 2}},
  };
  for (const Case& c : arrows) {
    grid.MoveFocus(c.from.row, c.from.col, P, false);
    grid.NavigateKey(c.key, false);
    EXPECT_EQ(grid.GetCellFocus(), c.to) << static_cast<int>(c.key);
  }
  // Shift extends from the anchor (with multi-select).
  CellixProperties p;
  p.multiSelect = true;
  grid.SetProperties(p);
  // The plain move sets the anchor that the two shifted keys extend from, giving the block from
  // (5, 2) to (6, 3).
  grid.MoveFocus(5, 2, P, false);
  grid.NavigateKey(NavKey::Down, true);
  grid.NavigateKey(NavKey::Right, true);
  EXPECT_TRUE(grid.GetSelect(5, 2));
  EXPECT_TRUE(grid.GetSelect(6, 3));
  EXPECT_EQ(grid.GetAnchour(), (CellPair{5, 2}));
  // Keys do nothing while the focus is a header.
  grid.SetCellFocus(0, 2);
  EXPECT_FALSE(grid.NavigateKey(NavKey::Down, false));
}

TEST_F(GridFixture, FocusScrollsIntoView) {
  Build(100, 8);
  grid.MoveFocus(50, 1, P, false);
  EXPECT_EQ(grid.GetTopRow(), 41u);  // rows 41..50 fill the page
  grid.MoveFocus(30, 1, P, false);
  // Going down puts the target at the bottom of the page, going up puts it at the top.
  EXPECT_EQ(grid.GetTopRow(), 30u);
  // Columns of 80 in a client 400 wide: column 0 frozen, four more fit.
  grid.MoveFocus(30, 7, P, false);
  // 400 pixels hold column 0 and four more, so column 7 is last in view when column 4 is first.
  EXPECT_EQ(grid.GetLeftCol(), 4u);
  // A veto of the scroll keeps the position but the focus still moves.
  host.vetoScroll = true;
  // The focus ends on a row outside the view, so a focus cell need not be visible.
  grid.MoveFocus(80, 7, P, false);
  EXPECT_EQ(grid.GetTopRow(), 30u);
  EXPECT_EQ(grid.GetCellFocus(), (CellPair{80, 7}));
}

TEST_F(GridFixture, HitTest) {
  Build(100, 5);
  grid.SetTopRow(10);
  struct Case {
    int x, y;
    CellPair cell;
  };
  // With row 10 on top, y 25 to 39 is row 10, and y 40 is already row 11: an end coordinate
  // belongs to the next line. A point left of the client gives column -1, while one below it is
  // taken as the last drawn row.
  const Case cases[] = {
      {5, 5, {0, 0}},       {85, 25, {10, 1}},     {85, 39, {10, 1}},   {85, 40, {11, 1}},
      {399, 219, {19, 4}},  {-3, 5, {0, -1}},      {85, 400, {20, 1}},  // the last drawn row
  };
  for (const Case& c : cases) EXPECT_EQ(grid.GetCellFromPosition(c.x, c.y), c.cell) << c.x << "," << c.y;
  // Below the last row of a short grid.
  Build(3, 2);
  // Three rows end at y 60 and two columns at x 160, so both points lie past the cells and not
  // just past the view.
  EXPECT_EQ(grid.GetCellFromPosition(10, 100).row, -1);
  EXPECT_EQ(grid.GetCellFromPosition(200, 10).col, -1);
}

TEST_F(GridFixture, InnerRectanglesAndFaces) {
  CellixProperties p;
  p.horzLineWidth = 2;
  p.vertLineWidth = 3;
  Build(10, 4, p);
  CellRect r;
  ASSERT_TRUE(grid.GetCellRect(2, 2, r));
  // The full cell is 160 to 240 by 40 to 60. The lines lie inside it on the right and bottom,
  // which leaves 240 - 3 and 60 - 2.
  EXPECT_EQ(r, (CellRect{160, 40, 237, 58}));
  // Without lines only the last frozen line keeps its grid line.
  p.horzLines = p.vertLines = false;
  grid.SetProperties(p);
  grid.GetCellRect(2, 2, r);
  EXPECT_EQ(r, (CellRect{160, 40, 240, 60}));
  grid.GetCellRect(1, 0, r);
  EXPECT_EQ(grid.FaceOf(3, 0), HeaderFace::ThinRelief);
  grid.GetCellRect(3, 0, r);
  // The thin relief takes one pixel at the top and bottom, giving 61 and 79. On the right the
  // three-pixel line beside the frozen column remains, giving 77.
  EXPECT_EQ(r, (CellRect{0, 61, 77, 79}));
  grid.GetCellRect(0, 3, r);
  // The same rule turned round for the header row: one pixel off the left and right, and the
  // two-pixel line kept at the bottom.
  EXPECT_EQ(r, (CellRect{241, 0, 319, 18}));
  // The focus row's header gets the raised face; selected headers are pushed.
  EXPECT_EQ(grid.FaceOf(1, 0), HeaderFace::PushButton);
  EXPECT_EQ(grid.FaceOf(0, 1), HeaderFace::PushButton);
  p.selectMode = 0;
  grid.SetProperties(p);
  grid.MoveFocus(3, 2, P, false);
  // Row 3 has both the focus and the selection, and the pushed face wins over the raised one.
  EXPECT_EQ(grid.FaceOf(3, 0), HeaderFace::PushedButton);
  grid.GetCellRect(3, 0, r);
  // A button face takes two pixels on every side of 0 to 80 by 60 to 80.
  EXPECT_EQ(r, (CellRect{2, 62, 78, 78}));
  p.rowHeaderStyle = 2;
  p.showSelectHeaders = p.showFocusHeaders = false;
  grid.SetProperties(p);
  // The style set for row headers shows only once the selection and focus faces are turned off.
  EXPECT_EQ(grid.FaceOf(3, 0), HeaderFace::Flat);
  EXPECT_EQ(grid.FaceOf(2, 2), HeaderFace::None);
}

TEST_F(GridFixture, ResizeEdges) {
  Build(10, 4);
  // Column 1 ends at 160; row 0 is 20 high.
  EXPECT_EQ(grid.FindResizeEdge(158, 10).index, 1);
  // Two pixels from the edge at 160 still counts as on it; ten pixels, as in the next check, does
  // not.
  EXPECT_TRUE(grid.FindResizeEdge(158, 10).columns);
  EXPECT_FALSE(grid.FindResizeEdge(150, 10).IsValid());
  EXPECT_FALSE(grid.FindResizeEdge(158, 30).IsValid());  // not in the header row
  EXPECT_FALSE(grid.FindResizeEdge(82, 10).IsValid());   // frozen column edge
  const ResizeTarget row = grid.FindResizeEdge(10, 61);
  EXPECT_FALSE(row.columns);
  // Row 2 ends at 60, so the edge is also found from the pixel just past it, and it belongs to the
  // row above.
  EXPECT_EQ(row.index, 2);
  grid.SetColResize(1, false);
  EXPECT_FALSE(grid.FindResizeEdge(158, 10).IsValid());
  grid.SetColResize(1, true);
  // Dragged left of the column's start: width 1.
  const ResizeTarget col = grid.FindResizeEdge(160, 5);
  const int line = grid.LimitResizeLine(col, 20);
  // Column 1 starts at 80, so the line is held at 81 and the column cannot vanish under the mouse.
  EXPECT_EQ(line, 81);
  grid.FinishResize(col, line);
  EXPECT_EQ(grid.GetColWidth(1) - grid.GetColWidth(0), 1);
  grid.FinishResize(row, 100);
  // Row 2 starts at 40, so a line at 100 makes it 60 high.
  EXPECT_EQ(grid.GetRowHeight(2) - grid.GetRowHeight(1), 60);
}

TEST_F(GridFixture, DeferredDrawingPaintsOnceAtTheEnd) {
  Build(100, 5);
  // Deferrals are counted: two calls with false need two with true before anything is drawn.
  grid.SetDrawMode(false);
  grid.SetDrawMode(false);
  grid.MoveFocus(3, 3, P, true);
  grid.SetColWidth(2, 30);
  grid.RedrawCell(5, 4);
  EXPECT_TRUE(host.invalidated.empty());
  EXPECT_EQ(host.scrollBarUpdates, 0);
  grid.SetDrawMode(true);
  EXPECT_TRUE(host.invalidated.empty());
  grid.SetDrawMode(true);
  // The three changes come out as one rectangle over the full client width, not one for each
  // change.
  ASSERT_EQ(host.invalidated.size(), 1u);
  EXPECT_EQ(host.invalidated[0].left, 0);
  EXPECT_EQ(host.invalidated[0].right, 400);
  EXPECT_GE(host.scrollBarUpdates, 1);
  // An extra resume does not go below zero: the next deferral still defers.
  grid.SetDrawMode(true);
  // Drops what the extra resume may have recorded, so the next checks see only the new deferral.
  host.Clear();
  grid.SetDrawMode(false);
  grid.RedrawCell(2, 2);
  EXPECT_TRUE(host.invalidated.empty());
  grid.SetDrawMode(true);
  EXPECT_EQ(host.invalidated.size(), 1u);
}

TEST_F(GridFixture, OnlyVisibleLinesAreDrawn) {
  Build(100000, 10);
  // Ten whole rows and the partly visible one, however many rows the grid has.
  EXPECT_EQ(grid.Rows().drawn - grid.Rows().first, 11u);
  grid.SetTopRow(99990);
  const unsigned top = grid.GetTopRow();
  EXPECT_EQ(top, 99990u);
  // The last page ends with the grid, so the end of the drawn rows is held at the row count.
  EXPECT_EQ(grid.Rows().drawn, 100000u);
  EXPECT_EQ(grid.GetCellFromPosition(85, 25).row, static_cast<int>(top));
  grid.NavigateKey(NavKey::End, false);
  EXPECT_EQ(grid.GetCellFocus(), (CellPair{99999, 9}));
}

}  // namespace
