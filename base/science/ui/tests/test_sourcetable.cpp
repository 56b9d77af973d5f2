// The cells and edits of the source table view and of the generator's lines
// grid, on a small spectrum.
#include "velrix/scienceui/sourcetable.h"

#include <gtest/gtest.h>

using namespace velrix;

namespace {

// Two continuum points and two lines: rows 7, 8 points, 9 "Lines", 10, 11 lines.
SourceDistribution Sample() {
  // The type is left unset, so the "X-rays" expected in row 3 comes from the default record.
  SourceDistribution s;
  s.description = "W tube";
  s.energy = 40;
  s.current = 0.5;
  // Points are given as intensity, then energy, so these lie at 2 and 10 keV; the lines below are
  // given as energy, then intensity.
  s.continuum = {{100.0, 2.0}, {50.0, 10.0}};
  s.lines = {{8.4, 3.0, "W La"}, {9.7, 1.5, "W Lb"}};
  return s;
}

}  // namespace

TEST(SourceTable, CellsFollowTheLayout) {
  const SourceDistribution s = Sample();
  // Seven fixed rows, two points, the "Lines" row and two lines make 12. The last row is therefore
  // 11, and row 12 below is the first one past the end.
  EXPECT_EQ(SourceTableRows(s), 12);
  // Column 0 counts from 0 within each list, so it starts again at row 10 for the lines. A row
  // past the end gives an empty text and does not fail.
  struct Case {
    int row, col;
    const char* text;
  } cases[] = {
      {0, 1, ""},
      {1, 1, kSourceTableTitle},
      {1, 2, kSourceTableTitle},
      {2, 1, "Description"},
      {2, 2, "W tube"},
      {3, 2, "X-rays"},
      {4, 1, "Voltage (eV)"},
      {4, 2, "40"},
      {5, 2, "0.5"},
      {6, 1, "Continuum"},
      {7, 0, "0"},
      {7, 1, "2"},
      {7, 2, "100"},
      {8, 1, "10"},
      {9, 1, "Lines"},
      {9, 2, ""},
      {10, 0, "0"},
      {10, 1, "8.4"},
      {11, 2, "1.5"},
      {12, 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SourceTableCell(s, c.row, c.col), c.text) << c.row << "," << c.col;
}

TEST(SourceTable, OnlyValueCellsOpenAnEdit) {
  const SourceDistribution s = Sample();
  // In the property rows only column 2 can be edited, and row 3 not at all, since the type is
  // chosen elsewhere. Point and line rows open columns 1 and 2 but not the index in column 0.
  // Headings and rows past the end refuse.
  struct Case {
    int row, col;
    bool editable;
  } cases[] = {{0, 1, false}, {1, 2, false}, {2, 2, true},  {2, 1, false}, {3, 2, false}, {4, 2, true},
               {5, 2, true},  {6, 2, false}, {7, 0, false}, {7, 1, true},  {8, 2, true},  {9, 1, false},
               {10, 1, true}, {11, 2, true}, {12, 1, false}};
  for (const Case& c : cases) EXPECT_EQ(SourceTableCanEdit(s, c.row, c.col), c.editable) << c.row << "," << c.col;
  EXPECT_EQ(SourceTableEditText(s, 2, 2), "W tube");
  EXPECT_EQ(SourceTableEditText(s, 8, 2), "50");
}

TEST(SourceTable, EditsStoreValuesAndKeepTheListsSorted) {
  SourceDistribution s = Sample();
  // The first point's energy above the last one's: the row moves to the end of the continuum.
  EXPECT_EQ(SourceTableApplyEdit(s, 7, 1, "30"), 8);
  // The return value 8 is the row where the edited point now stands, so a caller can follow it
  // with the selection. The intensity of 100 moves along with the energy.
  ASSERT_EQ(s.continuum.size(), 2u);
  EXPECT_EQ(s.continuum[0].energy, 10.0);
  EXPECT_EQ(s.continuum[1].energy, 30.0);
  EXPECT_EQ(s.continuum[1].intensity, 100.0);
  // An intensity stays in its row; a text that is not a number gives 0.
  EXPECT_EQ(SourceTableApplyEdit(s, 7, 2, "abc"), 7);
  EXPECT_EQ(s.continuum[0].intensity, 0.0);
  // A line energy below the first line moves it up.
  EXPECT_EQ(SourceTableApplyEdit(s, 11, 1, "1.0"), 10);
  // 9.7 becomes 1.0, which sorts before 8.4. The whole line moves from row 11 to row 10 and takes
  // its name with it.
  EXPECT_EQ(s.lines[0].name, "W Lb");
  EXPECT_EQ(SourceTableApplyEdit(s, 2, 2, "Rh tube"), 2);
  EXPECT_EQ(SourceTableApplyEdit(s, 4, 2, "50"), 4);
  EXPECT_EQ(SourceTableApplyEdit(s, 5, 2, "x"), 5);
  EXPECT_EQ(s.description, "Rh tube");
  EXPECT_EQ(s.energy, 50.0);
  // A current that is not a number is stored as 0, just like the intensity above.
  EXPECT_EQ(s.current, 0.0);
  // -1 means that the cell takes no edit and the record is unchanged.
  EXPECT_EQ(SourceTableApplyEdit(s, 3, 2, "1"), -1);  // the type is not edited here
  EXPECT_EQ(s.type, SourceXRays);
}

TEST(SourceTable, InsertAndDeleteRows) {
  // The two energy lists are the complete lists expected after the step, so a case that must
  // change nothing repeats the starting energies.
  struct Case {
    const char* what;
    SourceDistribution start;
    int row;
    bool insert;
    bool changed;
    std::vector<double> pointEnergies;
    std::vector<double> lineEnergies;
  };
  // Without points the "Lines" row moves up to row 7. An insert there has no last point to copy,
  // so it takes the source's energy of 30.
  SourceDistribution empty;
  empty.energy = 30;
  const SourceDistribution s = Sample();
  // Inserting between two entries takes the mean of the neighbours: (2 + 10) / 2 = 6 for the
  // points and (8.4 + 9.7) / 2 = 9.05 for the lines. A first row has no upper neighbour and copies
  // its own energy. The lists stay sorted either way.
  const Case cases[] = {
      {"Lines row appends a point at the last energy", s, 9, true, true, {2, 10, 10}, {8.4, 9.7}},
      {"first point row copies its energy", s, 7, true, true, {2, 2, 10}, {8.4, 9.7}},
      {"between points the mean", s, 8, true, true, {2, 6, 10}, {8.4, 9.7}},
      {"empty continuum at the source energy", empty, 7, true, true, {30}, {}},
      {"first line row copies its energy", s, 10, true, true, {2, 10}, {8.4, 8.4, 9.7}},
      {"between lines the mean", s, 11, true, true, {2, 10}, {8.4, 9.05, 9.7}},
      {"header rows offer nothing", s, 6, true, false, {2, 10}, {8.4, 9.7}},
      {"delete a point", s, 8, false, true, {2}, {8.4, 9.7}},
      {"delete a line", s, 10, false, true, {2, 10}, {9.7}},
      {"the Lines row cannot be deleted", s, 9, false, false, {2, 10}, {8.4, 9.7}},
      {"nor a header row", s, 4, false, false, {2, 10}, {8.4, 9.7}},
  };
  for (const Case& c : cases) {
    // Each case works on a copy, as most of them start from the same record.
    SourceDistribution r = c.start;
    const bool changed = c.insert ? SourceTableInsert(r, c.row) : SourceTableDelete(r, c.row);
    EXPECT_EQ(changed, c.changed) << c.what;
    std::vector<double> points, lines;
    for (const auto& p : r.continuum) points.push_back(p.energy);
    for (const auto& l : r.lines) lines.push_back(l.energy);
    EXPECT_EQ(points, c.pointEnergies) << c.what;
    // Stops here when the sizes differ, because the loop below indexes both lists by the size of
    // one.
    ASSERT_EQ(lines.size(), c.lineEnergies.size()) << c.what;
    // The mean of 8.4 and 9.7 need not be exactly the double 9.05, hence the small tolerance.
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_NEAR(lines[i], c.lineEnergies[i], 1e-12) << c.what;
  }
  EXPECT_FALSE(SourceTableCanDelete(s, 9));
  EXPECT_TRUE(SourceTableCanDelete(s, 11));
}

TEST(LineGrid, AddEditAndCells) {
  SourceDistribution s;
  // The heading row is there even without lines, so row n shows lines[n - 1].
  EXPECT_EQ(LineGridRows(s), 1);
  // Returns the row of the new line, here 1 for lines[0].
  EXPECT_EQ(LineGridAddLine(s), 1);
  EXPECT_EQ(s.lines[0].energy, 1.0);
  EXPECT_EQ(s.lines[0].intensity, 1.0);
  // The second line: half the first one's energy, appended in the last row.
  EXPECT_EQ(LineGridAddLine(s), 2);
  EXPECT_EQ(s.lines[1].energy, 0.5);
  EXPECT_EQ(LineGridCell(s, 2, 0), "2");
  EXPECT_EQ(LineGridCell(s, 2, 1), "0.5");
  // Changing its energy sorts it in.
  EXPECT_EQ(LineGridApplyEdit(s, 2, 1, "0.25"), 1);
  // 0.25 is below the other line's 1.0, so the edited line moves from row 2 to row 1, which is the
  // row returned.
  EXPECT_EQ(s.lines[0].energy, 0.25);
  EXPECT_EQ(LineGridApplyEdit(s, 1, 2, "7.5"), 1);
  EXPECT_EQ(s.lines[0].intensity, 7.5);
  // Names are kept to the 31 characters the record stores.
  EXPECT_EQ(LineGridApplyEdit(s, 1, 3, std::string(40, 'K')), 1);
  EXPECT_EQ(s.lines[0].name, std::string(31, 'K'));
  EXPECT_EQ(LineGridCell(s, 1, 3), std::string(31, 'K'));
  // Neither the heading row nor the number column can be edited.
  EXPECT_FALSE(LineGridCanEdit(s, 0, 1));
  EXPECT_FALSE(LineGridCanEdit(s, 1, 0));
  // Two lines fill rows 1 and 2, so row 3 does not exist and the edit is refused with -1.
  EXPECT_EQ(LineGridApplyEdit(s, 3, 1, "1"), -1);
}
