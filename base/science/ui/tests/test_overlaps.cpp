// The overlap search on a small database (which lines and escape lines lie
// in a window, in the order found), on the ELAM database (known overlaps of
// XRF practice), the listing's sort orders, its cells and its copied text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture_db.h"
#include "velrix/scienceui/overlaps.h"

using namespace velrix;
using namespace browsers_test;

namespace {

// Feeds hand-made or database input to the overlap functions and compares what comes back with
// literal rows, indices or text. The small-database search is driven by a table of cases whose
// rows must match one by one, so order counts as much as content. The ELAM tests instead look for
// certain rows among those found and check limits on the rest. The sorting and text tests build
// their rows with Row and need no database. The last test turns an element's lines into item
// numbers and those numbers back into energies.
struct ExpectedRow {
  const char* symbol;
  const char* simpleName;  // with " (Esc)" for an escape row
  double energy;
  double intensity;  // 1000 x relative
};

// One search and its complete result: a row too many fails the case just as a missing one does.
struct SearchCase {
  const char* what;
  double target;
  double window;
  bool alphaOnly;
  std::vector<EscapePkStruct> escapes;
  std::vector<ExpectedRow> rows;
};

// Fixes the text fields, since the cases differ only in the two numbers: the energy is subtracted
// from the parent line's energy, and the probability multiplies its intensity.
EscapePkStruct Escape(double energy, double probability) { return {"Xe", "", "", energy, probability}; }

class OverlapSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(OverlapSearch, ListsTheLinesInTheWindowInTheOrderFound) {
  const SearchCase& c = GetParam();
  const auto db = MakeFixtureDBase();
  const auto rows = FindOverlaps(*db, c.target, c.window, c.alphaOnly, c.escapes);
  // Must be an ASSERT: the loop below indexes both lists, and with unequal sizes it could run past
  // the end of the expected rows.
  ASSERT_EQ(rows.size(), c.rows.size()) << c.what;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(std::string(c.what) + ", row " + std::to_string(i));
    EXPECT_EQ(rows[i].symbol, c.rows[i].symbol);
    EXPECT_EQ(rows[i].simpleSiegbahnName, c.rows[i].simpleName);
    EXPECT_NEAR(rows[i].energy, c.rows[i].energy, 1e-12);
    EXPECT_NEAR(rows[i].intensity, c.rows[i].intensity, 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, OverlapSearch,
    ::testing::Values(
        SearchCase{"a window of 0 keeps the exact energy only", 6.40, 0.0, true, {}, {{"Fe", "Ka1", 6.40, 1000 * kFeKa1}}},
        SearchCase{"a window of 0 off every line", 6.41, 0.0, false, {}, {}},
        SearchCase{"the window's edge is inside", 6.45, 0.05, false, {},
                   {{"Fe", "Ka1", 6.40, 1000 * kFeKa1}, {"Mn", "Kb1", 6.49, 1000 * kMnKb1}}},
        SearchCase{"alpha lines only drops the beta line", 6.45, 0.05, true, {}, {{"Fe", "Ka1", 6.40, 1000 * kFeKa1}}},
        SearchCase{"elements, edges and lines in database order", 4.0, 10.0, false, {},
                   {{"Fe", "La1", 0.705, 1000 * kFeLa1},
                    {"Fe", "Ka1", 6.40, 1000 * kFeKa1},
                    {"Fe", "Kb1", 7.06, 1000 * kFeKb1},
                    {"Mn", "Ka1", 5.90, 1000 * kMnKa1},
                    {"Mn", "Kb1", 6.49, 1000 * kMnKb1},
                    {"Si", "Ka1", 1.74, 1000 * kSiKa1}}},
        SearchCase{"a negative window finds nothing", 6.40, -1.0, false, {}, {}},
        SearchCase{"an escape line of Fe Ka1 below it", 4.66, 0.001, true, {Escape(1.74, 0.5)},
                   {{"Fe", "Ka1 (Esc)", 6.40 - 1.74, 1000 * kFeKa1 * 0.5}}},
        SearchCase{"a line and its escape both in the window", 6.0, 1.0, true, {Escape(0.5, 0.5)},
                   {{"Fe", "Ka1", 6.40, 1000 * kFeKa1},
                    {"Fe", "Ka1 (Esc)", 5.90, 1000 * kFeKa1 * 0.5},
                    {"Mn", "Ka1", 5.90, 1000 * kMnKa1},
                    {"Mn", "Ka1 (Esc)", 5.40, 1000 * kMnKa1 * 0.5}}},
        SearchCase{"escapes in array order", 5.0, 0.65, true, {Escape(1.0, 0.5), Escape(1.5, 0.6)},
                   {{"Fe", "Ka1 (Esc)", 5.40, 1000 * kFeKa1 * 0.5},
                    {"Fe", "Ka1 (Esc)", 4.90, 1000 * kFeKa1 * 0.6},
                    {"Mn", "Ka1 (Esc)", 4.90, 1000 * kMnKa1 * 0.5},
                    {"Mn", "Ka1 (Esc)", 4.40, 1000 * kMnKa1 * 0.6}}},
        SearchCase{"an escape no stronger than the element's weakest line is left out", 0.74, 0.01, false,
                   {Escape(1.0, 1.0)}, {}},
        SearchCase{"an escape weaker than the weakest line is left out", 4.66, 0.001, false,
                   {Escape(1.74, 0.01)}, {}},
        SearchCase{"a beta line is no escape parent with alpha lines only", 5.32, 0.001, true,
                   {Escape(1.74, 0.5)}, {}},
        SearchCase{"a beta line is an escape parent otherwise", 5.32, 0.001, false, {Escape(1.74, 0.5)},
                   {{"Fe", "Kb1 (Esc)", 7.06 - 1.74, 1000 * kFeKb1 * 0.5}}},
        SearchCase{"an escape row may lie below zero", 0.0, 0.2, true, {Escape(6.0, 0.9)},
                   {{"Mn", "Ka1 (Esc)", 5.90 - 6.0, 1000 * kMnKa1 * 0.9}}}));

TEST(OverlapSearch, EscapeRowsCarryTheirEndingsInEveryName) {
  const auto db = MakeFixtureDBase();
  const auto rows = FindOverlaps(*db, 4.66, 0.001, true, {Escape(1.74, 0.5)});
  ASSERT_EQ(rows.size(), 1u);
  // The expected escape name has two \n codes before the ending where the direct line below has
  // one, so a plain append of " (Esc)" to the direct name would not match.
  EXPECT_EQ(rows[0].siegbahnName, "K\\sa\\r\\d1\\n\\n (Esc)");
  EXPECT_EQ(rows[0].iupacName, "K1 from L3 (Esc)");
  // A window of 0 demands equality, so this target has to be the same double as the fixture's
  // energy for Fe Ka1.
  const auto direct = FindOverlaps(*db, 6.40, 0.0, true, {});
  ASSERT_EQ(direct.size(), 1u);
  EXPECT_EQ(direct[0].siegbahnName, "K\\sa\\r\\d1\\n");
  EXPECT_EQ(direct[0].iupacName, "K1 from L3");
}

// Classic overlaps of XRF practice, on the real line energies.
TEST(OverlapSearch, FindsTheKnownOverlapsOfTheElamDatabase) {
  const auto db = ElamDBase();
  ASSERT_TRUE(db);
  struct Known {
    double target, window;
    // Rows that must be present, not the full result: other elements may also have alpha lines in
    // the window.
    std::vector<std::pair<const char*, const char*>> expected;  // symbol, simple name
  };
  const Known known[] = {
      {2.307, 0.06, {{"S", "Ka1"}, {"Mo", "La1"}, {"Pb", "Ma"}}},
      {10.54, 0.02, {{"As", "Ka1"}, {"Pb", "La1"}}},
      {4.51, 0.05, {{"Ti", "Ka1"}, {"Ba", "La1"}}},
  };
  for (const Known& k : known) {
    const auto rows = FindOverlaps(*db, k.target, k.window, true, {});
    for (const auto& [symbol, name] : k.expected) {
      bool found = false;
      // The row fields are compared by content, not by pointer, and |= keeps an earlier hit when
      // later rows differ.
      for (const auto& row : rows) found |= row.symbol == symbol && row.simpleSiegbahnName == name;
      EXPECT_TRUE(found) << symbol << " " << name << " near " << k.target;
    }
    // Covers the additional rows as well. The first case, for example, admits energies from 2.247
    // to 2.367, both ends included.
    for (const auto& row : rows) {
      EXPECT_LE(std::abs(row.energy - k.target), k.window);
      EXPECT_NE(row.simpleSiegbahnName.find('a'), std::string::npos) << "alpha lines only";
    }
  }
}

// A Si detector's escape of Fe Ka sits 1.74 keV below it.
TEST(OverlapSearch, SiliconEscapeOfIronOnTheElamDatabase) {
  const auto db = ElamDBase();
  ASSERT_TRUE(db);
  std::vector<EscapePkStruct> escapes;
  ASSERT_TRUE(LoadEscapePks(*db, "Si1", escapes, true));
  ASSERT_FALSE(escapes.empty());
  const atomdata::Element* fe = db->GetElement("Fe");
  ASSERT_TRUE(fe);
  const int k = fe->GetEdgePosition(atomdata::KShell, 1);
  // A negative position would turn into a huge index in the unsigned cast below, so the test has
  // to stop here. The line number gets the same guard.
  ASSERT_GE(k, 0);
  const atomdata::Edge& kEdge = fe->GetEdge(static_cast<unsigned>(k));
  const int ka1 = kEdge.GetLineNum(atomdata::BandAlpha, 1);
  ASSERT_GE(ka1, 0);
  const double feKa1 = kEdge.GetLine(static_cast<unsigned>(ka1)).energy;
  // Computed from the database's own values, which is why the search can use a window of 1e-9,
  // just enough to absorb rounding.
  const double target = feKa1 - escapes[0].energy;
  const auto rows = FindOverlaps(*db, target, 1e-9, true, escapes);
  bool found = false;
  for (const auto& row : rows) found |= row.symbol == "Fe" && row.simpleSiegbahnName == "Ka1 (Esc)";
  EXPECT_TRUE(found);
  // Ties the computed target to known figures, 4.664 keV. Without it the test would still pass if
  // the first escape in the list were a different one, because the target moves with it.
  EXPECT_NEAR(target, 6.404 - 1.740, 0.01);
}

// --- Sorting ------------------------------------------------------------------

OverlapLineStruct Row(const char* symbol, const char* simple, const char* iupac, double energy, double intensity) {
  OverlapLineStruct r;
  r.symbol = symbol;
  r.simpleSiegbahnName = simple;
  // The display name receives the plain text too. A test that needs the markup codes overwrites it
  // afterwards.
  r.siegbahnName = simple;
  r.iupacName = iupac;
  r.energy = energy;
  r.intensity = intensity;
  return r;
}

TEST(OverlapSort, OrdersByEachColumnBothWays) {
  // Target 5.0: differences 1.0, 0.2, 0.5, 0.2.
  const std::vector<OverlapLineStruct> rows = {
      Row("Fe", "Kb1", "K1 from M3", 6.0, 10.0),
      Row("Mn", "Ka1", "K1 from L3", 5.2, 30.0),
      Row("Ba", "La1", "L3 from M5", 4.5, 20.0),
      Row("ba", "Ka2", "K1 from L2", 4.8, 30.0),
  };
  struct Case {
    int column;
    bool ascending;
    // Indices into the unsorted rows, in display order; the rows themselves stay where they are.
    std::vector<size_t> order;
  };
  // Descending is not the ascending order reversed, because ties keep their input order both ways.
  // Rows 1 and 3 share the intensity 30 and the difference 0.2, and 1 comes before 3 in all four
  // of those results.
  const Case cases[] = {
      {kOverlapEnergy, true, {2, 3, 1, 0}},
      {kOverlapEnergy, false, {0, 1, 3, 2}},
      {kOverlapElement, true, {2, 0, 1, 3}},  // byte order: upper case first
      {kOverlapElement, false, {3, 1, 0, 2}},
      {kOverlapLine, true, {1, 3, 0, 2}},
      {kOverlapLine, false, {2, 0, 3, 1}},
      {kOverlapIntensity, true, {0, 2, 1, 3}},  // equal rows keep their order
      {kOverlapIntensity, false, {1, 3, 2, 0}},
      {kOverlapDifference, true, {1, 3, 2, 0}},
      {kOverlapDifference, false, {0, 2, 1, 3}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SortOverlapRows(rows, c.column, c.ascending, 5.0), c.order)
        << "column " << c.column << (c.ascending ? " ascending" : " descending");
}

TEST(OverlapSort, TheLineColumnSortsByThePlainSiegbahnName) {
  // IUPAC names in the opposite order to the Siegbahn names.
  const std::vector<OverlapLineStruct> rows = {Row("Fe", "Kb1", "A", 6.0, 1.0), Row("Fe", "Ka1", "Z", 6.4, 1.0)};
  // Ka1 before Kb1 gives 1, 0; sorting by the IUPAC names A and Z would give 0, 1.
  EXPECT_EQ(SortOverlapRows(rows, kOverlapLine, true, 6.0), (std::vector<size_t>{1, 0}));
  // A row compared with itself must give 0 in descending order too, otherwise equal rows would
  // have no consistent order.
  EXPECT_EQ(CompareOverlapRows(rows[0], rows[0], kOverlapLine, false, 6.0), 0);
}

// --- Cells and copied text ---------------------------------------------------

TEST(OverlapText, CellsAreFormattedByColumn) {
  OverlapLineStruct r = Row("Fe", "Ka1", "K1 from L3", 6.4039999, 183.75);
  r.siegbahnName = "K\\sa\\r\\d1\\n";
  struct Case {
    int column;
    bool iupac;
    const char* text;
  };
  // Energy is rounded and shows no trailing zeros, so 6.4039999 becomes 6.404. Intensity has four
  // fixed decimals and difference five: 6.4039999 less the target 6.0 is 0.4039999, shown as
  // 0.40400.
  const Case cases[] = {
      {kOverlapEnergy, false, "6.404"},
      {kOverlapElement, false, "Fe"},
      {kOverlapLine, false, "K\\sa\\r\\d1\\n"},
      {kOverlapLine, true, "K1 from L3"},
      {kOverlapIntensity, false, "183.7500"},
      {kOverlapDifference, false, "0.40400"},
  };
  for (const Case& c : cases) EXPECT_EQ(OverlapCellText(r, c.column, c.iupac, 6.0), c.text) << c.column;
  // The difference is a distance: the same below the target.
  EXPECT_EQ(OverlapCellText(r, kOverlapDifference, false, 6.8), "0.39600");
}

TEST(OverlapText, CopiedListingInTheOrderFound) {
  // Neither energy nor difference puts these rows in ascending order by necessity of the input;
  // the second has a negative energy, whose distance from 6.45 is still positive, 6.70.
  const std::vector<OverlapLineStruct> rows = {Row("Mn", "Kb1", "K1 from M3", 6.49, 52.5),
                                               Row("Fe", "Ka1 (Esc)", "K1 from L3 (Esc)", -0.25, 0.5)};
  EXPECT_EQ(FormatOverlapListing(rows, 6.45, 0.1, false),
            "Velrix Overlap Listing\n"
            "Energy\t6.45 keV\n"
            "Overlap\t0.1 keV\n"
            "Energy (keV)\tSymbol\tLine\tIntensity (arb.)\tDifference (keV)\n"
            "6.49\tMn\tKb1\t52.5000\t0.04000\n"
            "-0.25\tFe\tKa1 (Esc)\t0.5000\t6.70000\n");
  // The flag changes the line column only; the numbers and the order of the columns stay the same.
  const std::string iupac = FormatOverlapListing(rows, 6.45, 0.1, true);
  EXPECT_NE(iupac.find("6.49\tMn\tK1 from M3\t52.5000\t0.04000\n"), std::string::npos);
  EXPECT_NE(iupac.find("\tK1 from L3 (Esc)\t"), std::string::npos);
  // No rows give an empty string, without even the heading lines.
  EXPECT_EQ(FormatOverlapListing({}, 6.45, 0.1, false), "");
}

// --- The line list of an element ---------------------------------------------

TEST(ElementLines, ItemsNameEachLineByEdgeAndLineIndex) {
  const auto db = MakeFixtureDBase();
  const atomdata::Element& fe = *db->GetElement("Fe");
  const auto items = ElementLineItems(fe);
  // Edges ascend: L3 (0.708) first, then K.
  ASSERT_EQ(items.size(), 3u);
  // An item number is the edge index plus 256 times the line index. The K edge has index 1, so its
  // first line is 1 and its second is 1 + 256 = 257.
  EXPECT_EQ(items[0].data, 0u);
  EXPECT_EQ(items[1].data, 1u);
  EXPECT_EQ(items[2].data, 1u + 256u);
  EXPECT_EQ(items[2].siegbahnName, "K\\sb\\r\\d1\\n");
  struct Case {
    unsigned data;
    bool ok;
    double energy;
  };
  // The failing numbers each miss in one part: 2 names an edge Fe lacks, while 512 and 513 name a
  // third line on edges 0 and 1, which have one and two lines.
  const Case cases[] = {{0, true, 0.705}, {1, true, 6.40}, {257, true, 7.06}, {2, false, 0}, {512, false, 0}, {513, false, 0}};
  for (const Case& c : cases) {
    double energy = -1;
    EXPECT_EQ(LineEnergyOfItem(fe, c.data, energy), c.ok) << c.data;
    // The energy is checked only on success; what the variable holds after a failure is left open.
    if (c.ok) {
      EXPECT_DOUBLE_EQ(energy, c.energy);
    }
  }
}

}  // namespace
