// The rows, scores, orders, copied text and page split of the
// identification result lists, on hand-made results whose numbers can be
// worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "velrixeds/ui/resultrows.h"

using namespace velrixeds;
using namespace velrixeds::ui;

namespace {

// With the default series, band and number a match is labelled as the K alpha 1 line, as the row
// test below shows. Fields not set here keep the defaults of MatchedPk.
MatchedPk Match(const std::string& symbol, double weightedKeV, double totalRelI, bool strongest = false,
                int series = 0, int band = 0, int num = 1) {
  MatchedPk m;
  m.symbol = symbol;
  m.weightedEnergy = weightedKeV;
  m.totalRelI = totalRelI;
  m.strongest = strongest;
  m.series = series;
  m.band = band;
  m.num = num;
  return m;
}

MarkedPk Peak(double energyKeV, double height, std::vector<MatchedPk> matches = {}) {
  MarkedPk pk;
  pk.energy = energyKeV;
  pk.height = height;
  pk.matches = std::move(matches);
  return pk;
}

// The default maxSeenI of 100 makes a match's totalRelI read directly as a percentage.
MatchedElStruct Element(const std::string& symbol, int lines, int matches, double maxSeenI = 100.0) {
  MatchedElStruct e;
  e.symbol = symbol;
  e.numLines = lines;
  e.numMatches = matches;
  e.maxSeenI = maxSeenI;
  return e;
}

// Item data of rows put in order by a comparison.
template <class Compare>
std::vector<long> Sorted(std::vector<long> items, Compare compare) {
  // The comparisons return a negative, zero or positive number. std::sort does not promise to keep
  // equal items in place, so the orders expected below need comparisons that settle ties
  // themselves.
  std::sort(items.begin(), items.end(), [&](long a, long b) { return compare(a, b) < 0; });
  return items;
}

}  // namespace

// --- Scores -------------------------------------------------------------------

TEST(ElementScores, FollowTheDeviationsOfTheMatches) {
  // Fe matched on two peaks: Ka (strongest) at 6.40 keV, Kb at 7.06 keV.
  MarkedPksStruct peaks;
  // The unmatched peak at 8.00 keV is the highest. It leaves the energy and intensity scores alone
  // and enters only the factor of the second reliability, as the height to compare with.
  peaks.pks = {Peak(6.40, 1000, {Match("Fe", 6.42, 100, true)}), Peak(7.06, 100, {Match("Fe", 7.05, 20)}),
               Peak(8.00, 2000)};
  const MatchedElStruct fe = Element("Fe", 4, 2);
  // With two matches and a window of 0.2 the energy score is 100 x (1 - 0.03 / 0.4) = 92.5, and
  // half the lines matched makes the reliability 46.25. The intensity score is about 91.7, which
  // gives a second reliability of about 42.4.
  const ElementScores s = ComputeElementScores(peaks, fe, 0.2);
  EXPECT_DOUBLE_EQ(s.lines, 4);
  EXPECT_DOUBLE_EQ(s.matches, 2);
  EXPECT_DOUBLE_EQ(s.percentMatch, 50.0);
  // DE = 0.02 + 0.01 over k x threshold = 0.4.
  EXPECT_NEAR(s.energyScore, 100.0 * (1.0 - 0.03 / 0.4), 1e-9);
  EXPECT_NEAR(s.reliability, s.energyScore * 0.5, 1e-9);
  // Expected intensities Tmax x h / Hm = 100 and 10; DI = 10, ST = 120.
  EXPECT_NEAR(s.intensityScore, 100.0 * (1.0 - 10.0 / 120.0), 1e-9);
  // The strongest line's peak is half the highest peak: factor 1.
  EXPECT_NEAR(s.reliability2, s.intensityScore * 2 * s.energyScore / (4 * 100.0), 1e-9);
}

TEST(ElementScores, SecondReliabilityWeighsTheStrongestPeakAgainstTheHighest) {
  struct Case {
    double strongestHeight;
    double factor;
  };
  // The highest peak is 1000, so the steps lie at 1, 4 and 20 percent of it. A height exactly on a
  // step takes the higher factor: 9.99 gives 0.4 and 10 gives 0.6.
  const Case cases[] = {{5, 0.4}, {9.99, 0.4}, {10, 0.6}, {39, 0.6}, {40, 0.9}, {199, 0.9}, {200, 1.0}, {1000, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strongestHeight);
    MarkedPksStruct peaks;
    // One match at the exact energy makes both scores 100, and one of two lines matched halves the
    // product. The result is then 50 times the factor, from 20 for the lowest step to 50 for the
    // highest.
    peaks.pks = {Peak(3.0, c.strongestHeight, {Match("Ca", 3.0, 50, true)}), Peak(9.0, 1000)};
    const ElementScores s = ComputeElementScores(peaks, Element("Ca", 2, 1), 0.2);
    EXPECT_DOUBLE_EQ(s.energyScore, 100.0);
    EXPECT_DOUBLE_EQ(s.intensityScore, 100.0);
    EXPECT_NEAR(s.reliability2, c.factor * 100.0 * 1 * 100.0 / (2 * 100.0), 1e-9);
  }
}

TEST(ElementScores, DegenerateInputsScoreZeroInsteadOfFailing) {
  struct Case {
    const char* what;
    MarkedPksStruct peaks;
    MatchedElStruct element;
    double threshold;
    double energy, intensity, reliability2;
  };
  // Wraps the peaks in their struct so that each case fits in one braced entry of the table.
  auto peaksOf = [](std::vector<MarkedPk> pks) {
    MarkedPksStruct p;
    p.pks = std::move(pks);
    return p;
  };
  // The zeros come from different rules. A deviation of 0.5 in a window of 0.2 would give 100 x (1
  // - 2.5) = -150 and is held at 0, while a zero window scores 0 even though the energies agree.
  // Without a matched strongest line only the second reliability drops to 0; the other two scores
  // stay at 100.
  const Case cases[] = {
      {"no matches at all", peaksOf({Peak(5.0, 100)}), Element("Zn", 3, 0), 0.2, 0, 0, 0},
      {"a window of zero width", peaksOf({Peak(5.0, 100, {Match("Zn", 5.0, 10, true)})}), Element("Zn", 3, 1), 0.0,
       0, 100, 0},
      {"a deviation beyond the window", peaksOf({Peak(5.0, 100, {Match("Zn", 5.5, 10, true)})}),
       Element("Zn", 3, 1), 0.2, 0, 100, 0},
      {"peaks of zero height", peaksOf({Peak(5.0, 0, {Match("Zn", 5.0, 10, true)})}), Element("Zn", 3, 1), 0.2, 100,
       0, 0},
      {"an element without lines", peaksOf({Peak(5.0, 100, {Match("Zn", 5.0, 10, true)})}), Element("Zn", 0, 1),
       0.2, 100, 100, 0},
      {"no strongest line matched", peaksOf({Peak(5.0, 100, {Match("Zn", 5.0, 10, false)})}), Element("Zn", 3, 1),
       0.2, 100, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ElementScores s = ComputeElementScores(c.peaks, c.element, c.threshold);
    EXPECT_NEAR(s.energyScore, c.energy, 1e-9);
    EXPECT_NEAR(s.intensityScore, c.intensity, 1e-9);
    EXPECT_NEAR(s.reliability2, c.reliability2, 1e-9);
    // Covers the values not compared above, such as the percentage of matched lines, which for an
    // element without lines would divide by zero.
    for (double v : s.Values()) EXPECT_TRUE(std::isfinite(v));
  }
}

// --- Rows -----------------------------------------------------------------------

TEST(SearchRows, ByLineShowOnePeakRowAndARowPerFurtherMatch) {
  MarkedPksStruct peaks;
  // Peaks with no, two and two matches give 1 + 2 + 2 = 5 rows, because the first match shares the
  // row of its peak.
  peaks.pks = {Peak(2.0, 50),
               Peak(6.40, 1000, {Match("Fe", 6.398, 80, true, 0, 0, 1), Match("Mn", 6.49, 10, false, 0, 1, 1)}),
               Peak(17.5, 0, {Match("CS", 17.45, 0, false, 6, 11, 0), Match("Xx", 17.5, 5)})};
  MatchedElementStruct found;
  // The last argument is the element's strongest seen intensity, to which the intensity cell is
  // relative: Fe shows 100 x 80 / 160 = 50.0. Xx is left out of the list on purpose, for the last
  // row.
  found.elements = {Element("Fe", 3, 1, 160), Element("Mn", 3, 1, 0), Element("CS", 1, 1, 0)};
  const std::vector<ResultRow> rows = SearchRowsByLine(peaks, found);
  ASSERT_EQ(rows.size(), 5u);

  // A peak without matches: only its first three cells.
  EXPECT_EQ(rows[0].itemData, 0);
  EXPECT_EQ(rows[0].image, kImagePeak);
  // The third cell is the height as a percentage of the highest peak, here 50 of 1000.
  EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"2.000", "50", "5", "", "", "", "", ""}));

  EXPECT_EQ(rows[1].itemData, 1);
  // The last cell is the distance between the marked and the matched energy, 6.400 - 6.398 =
  // 0.002.
  EXPECT_EQ(rows[1].cells, (std::vector<std::string>{"6.400", "1000", "100", "Fe", "K\u03b11", "50.0", "6.398",
                                                     "0.002"}));
  // The same line label as in the cell, but written with formatting codes in place of the Greek
  // letter and the plain digit.
  EXPECT_EQ(rows[1].richText, "K\\sa\\r\\d1\\n");
  // Item data packs two indices as peak + match x kMatchItemStep, so a first match has the same
  // number as its bare peak. The decoding at the end of this test reverses it, which needs peak
  // indices below the step.
  EXPECT_EQ(rows[2].itemData, 1 + kMatchItemStep);
  EXPECT_EQ(rows[2].image, kImageFurtherMatch);
  // The peak's own cells stay blank on a further match, so its energy and height appear once.
  EXPECT_EQ(rows[2].cells[0], "");
  EXPECT_EQ(rows[2].cells[3], "Mn");
  EXPECT_EQ(rows[2].cells[5], "0.0");  // maxSeenI 0
  // A source line shows its symbol as the line and 0 as relative intensity.
  EXPECT_EQ(rows[3].cells[3], "CS");
  EXPECT_EQ(rows[3].cells[4], "CS");
  EXPECT_EQ(rows[3].cells[5], "0.0");
  EXPECT_EQ(rows[3].cells[7], "0.050");
  // An element no longer listed leaves its intensity cell empty.
  EXPECT_EQ(rows[4].cells[3], "Xx");
  EXPECT_EQ(rows[4].cells[5], "");
  EXPECT_EQ(PeakOfItem(rows[4].itemData), 2);
  EXPECT_EQ(MatchOfItem(rows[4].itemData), 1);
}

TEST(SearchRows, ByElementShowTheScoresAndKeepThemForSorting) {
  MarkedPksStruct peaks;
  peaks.pks = {Peak(6.40, 1000, {Match("Fe", 6.42, 100, true)})};
  MatchedElementStruct found;
  found.elements = {Element("Fe", 3, 1), Element("Ni", 0, 0)};
  // Filled by the call with one entry per element. Entry i holds the value of column i + 1, since
  // column 0 is the symbol.
  std::vector<std::array<double, 7>> scores;
  const std::vector<ResultRow> rows = SearchRowsByElement(peaks, found, 0.2, scores);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(scores.size(), 2u);
  // One of three lines matched gives 33.3, and a deviation of 0.02 in a window of 0.2 gives 90.0.
  // The reliability is a third of that, 30.0, and so is the second one, because the only peak is
  // also the highest.
  EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"Fe", "3", "1", "33.3", "90.0", "30.0", "100.0", "30.0"}));
  EXPECT_EQ(rows[1].cells, (std::vector<std::string>{"Ni", "0", "0", "0.0", "0.0", "0.0", "0.0", "0.0"}));
  EXPECT_EQ(rows[1].itemData, 1);
  // The scores keep their full precision, so sorting does not depend on the rounded text in the
  // cells.
  EXPECT_NEAR(scores[0][3], 90.0, 1e-9);
  EXPECT_NEAR(scores[0][6], 100.0 * 1 * 90.0 / 300.0, 1e-9);
}

TEST(SearchRows, AnElementNamedFromOnePeakShowsAsTentativeWithThePeaksOtherCandidates) {
  MarkedPksStruct peaks;
  peaks.pks = {Peak(2.31, 300, {Match("Mo", 2.32, 100, true)}), Peak(6.40, 1000, {Match("Fe", 6.40, 100, true)})};
  MatchedElementStruct found;
  found.elements = {Element("Mo", 2, 2), Element("Fe", 3, 1)};
  // Both fields are set by hand, since the row functions only display them and do not work out
  // whether an element is tentative.
  found.elements[0].tentative = true;
  found.elements[0].otherCandidates = {"S", "Hg"};
  std::vector<std::array<double, 7>> scores;
  const std::vector<ResultRow> byElement = SearchRowsByElement(peaks, found, 0.2, scores);
  ASSERT_EQ(byElement.size(), 2u);
  // The other candidates are listed in the element view alone; the line view below adds just the
  // word tentative.
  EXPECT_EQ(byElement[0].cells[0], "Mo (tentative; or S, Hg)");
  EXPECT_EQ(byElement[1].cells[0], "Fe");
  const std::vector<ResultRow> byLine = SearchRowsByLine(peaks, found);
  ASSERT_EQ(byLine.size(), 2u);
  EXPECT_EQ(byLine[0].cells[3], "Mo (tentative)");
  EXPECT_EQ(byLine[1].cells[3], "Fe");
  // Without other candidates on its peak.
  found.elements[0].otherCandidates.clear();
  EXPECT_EQ(TentativeName(found.elements[0]), "Mo (tentative)");
}

TEST(PatternRows, ShowEveryCorrelationAndBothResults) {
  // The initialisers run symbol, rs, probrs, r, prob, iFact, scale and, where given, the number of
  // line groups. The columns show r before rs, so the two pairs swap places between here and the
  // expected cells.
  DirectSearchStruct fe{"Fe", 0.9, 0.01, 0.8, 0.02, 2.5, 0.5};
  DirectSearchStruct es{"ES", 1, 0, 1, 0, 1, 1};
  // Two line groups agree as any two points do, but their order is judged;
  // one group is not.
  DirectSearchStruct k{"K", 1, 0, 1, 0, 0.5, 0.25, 2};
  DirectSearchStruct s{"S", 1, 0, 1, 0, 0.5, 0.25, 1};
  const std::vector<ResultRow> rows = PatternRows({fe, es, k, s});
  ASSERT_EQ(rows.size(), 4u);
  // K has the same perfect correlations as S but two line groups, so its numbers are shown. Its
  // result is rs x iFact = 0.5, and scaled by 0.25 it becomes 0.125.
  EXPECT_EQ(rows[2].cells, (std::vector<std::string>{"K", "1", "0", "1", "0", "0.5", "0.5", "0.25", "0.125"}));
  EXPECT_EQ(rows[3].cells[1], "not judged");
  // Result 0.9 x 2.5 = 2.25, which uses rs and not r, and scaled 2.25 x 0.5 = 1.125.
  EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"Fe", "0.8", "0.02", "0.9", "0.01", "2.5", "2.25", "0.5",
                                                     "1.125"}));
  // r = rs = 1 with no error: one line group (or two, or the scatter), no
  // correlation to judge by.
  EXPECT_EQ(rows[1].cells,
            (std::vector<std::string>{"ES", "not judged", "", "not judged", "", "1", "1", "1", "1"}));
  EXPECT_EQ(PatternColumns().titles.size(), 9u);
  EXPECT_EQ(PatternColumns().titles[7], "Scale");
}

// --- Orders ---------------------------------------------------------------------

TEST(ResultOrders, ByLineKeepThePeaksRowsTogether) {
  MarkedPksStruct peaks;
  peaks.pks = {Peak(1.0, 300), Peak(2.0, 100), Peak(3.0, 300.4), Peak(4.0, 200)};
  // Peak 1 has three matches, peak 3 two.
  const std::vector<long> items = {0, 1, 1 + kMatchItemStep, 1 + 2 * kMatchItemStep, 2, 3, 3 + kMatchItemStep};
  struct Case {
    int column;
    bool direction;
    std::vector<long> order;
  };
  // Items m1 and m2 are the further matches of peak 1, and m3 is that of peak 3. In each expected
  // order they follow their peak, in rising match order whichever way the peaks are sorted.
  const long m1 = 1 + kMatchItemStep, m2 = 1 + 2 * kMatchItemStep, m3 = 3 + kMatchItemStep;
  // The direction flag has no common meaning across columns: true puts energies in descending
  // order but heights in ascending order. Column 2 is the percentage of the highest peak and so
  // sorts by height too.
  const Case cases[] = {
      {0, true, {3, m3, 2, 1, m1, m2, 0}},   // energies descending
      {0, false, {0, 1, m1, m2, 2, 3, m3}},  // ascending
      // Heights ascending; 300 and 300.4 differ by less than a half: equal,
      // in marked order.
      {1, true, {1, m1, m2, 3, m3, 0, 2}},
      {2, false, {0, 2, 3, m3, 1, m1, m2}},
      {5, true, {0, 1, m1, m2, 2, 3, m3}},  // no peak order of its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.column << " direction " << c.direction);
    EXPECT_EQ(Sorted(items, [&](long a, long b) { return CompareSearchByLine(peaks, a, b, c.column, c.direction); }),
              c.order);
  }
}

TEST(ResultOrders, ByElementSortSymbolsUpAndScoresDown) {
  MatchedElementStruct found;
  found.elements = {Element("Fe", 3, 2), Element("Cr", 3, 3), Element("Ni", 2, 1)};
  // Entry i belongs to column i + 1, as SearchRowsByElement fills it. Fe and Cr tie on lines and
  // Fe and Ni on the intensity score, which exercises the tie rule.
  const std::vector<std::array<double, 7>> scores = {
      {3, 2, 66.7, 50, 33, 80, 20}, {3, 3, 100, 70, 70, 60, 40}, {2, 1, 50, 90, 45, 80, 10}};
  struct Case {
    int column;
    bool direction;
    std::vector<long> order;
  };
  // True sorts symbols from A to Z but numbers from high to low. Column 6 compares 80, 60 and 80,
  // so Fe and Ni come first in element order and Cr last.
  const Case cases[] = {
      {0, true, {1, 0, 2}},  {0, false, {2, 0, 1}}, {1, true, {0, 1, 2}},  // ties keep the element order
      {2, true, {1, 0, 2}},  {3, true, {1, 0, 2}},  {4, true, {2, 1, 0}},  {4, false, {0, 1, 2}},
      {5, true, {1, 2, 0}},  {6, true, {0, 2, 1}},  {7, true, {1, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.column << " direction " << c.direction);
    EXPECT_EQ(Sorted({0, 1, 2}, [&](long a, long b) {
                return CompareSearchByElement(found, scores, a, b, c.column, c.direction);
              }),
              c.order);
  }
}

TEST(ResultOrders, PatternsSortByTheValueEachColumnShows) {
  // Fields: symbol, rs, probrs, r, prob, iFact, scale.
  const std::vector<DirectSearchStruct> entries = {
      {"Fe", 0.9, 0.01, 0.5, 0.30, 2.0, 1.0},   // result 1.8, scaled 1.8
      {"Cr", 0.7, 0.05, 0.8, 0.10, 1.0, 3.0},   // result 0.7, scaled 2.1
      {"Ni", 0.95, 0.02, 0.2, 0.20, 4.0, 0.1},  // result 3.8, scaled 0.38
      // One line group: r = rs = 1 by rule, not judged; it follows the
      // others on every column read from the correlations, either way.
      {"S", 1.0, 0.0, 1.0, 0.0, 3.0, 2.0},  // result 3, scaled 6
  };
  struct Case {
    int column;
    bool direction;
    std::vector<long> order;
  };
  // S stays last in columns 1 to 4, 6 and 8 in both directions, although its result of 3 would
  // place it second in column 6. Columns 5 and 7 show iFact and scale, which need no correlation,
  // so there S is ranked by value: its iFact of 3 comes after the 4 of Ni.
  const Case cases[] = {
      {0, true, {1, 0, 2, 3}}, {0, false, {3, 2, 0, 1}}, {1, true, {1, 0, 2, 3}},  {1, false, {2, 0, 1, 3}},
      {2, true, {0, 2, 1, 3}}, {3, true, {2, 0, 1, 3}},  {4, true, {1, 2, 0, 3}},  {5, true, {2, 3, 0, 1}},
      {6, true, {2, 0, 1, 3}}, {7, true, {1, 3, 0, 2}},  {8, true, {1, 0, 2, 3}},  {8, false, {2, 0, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.column << " direction " << c.direction);
    EXPECT_EQ(Sorted({0, 1, 2, 3}, [&](long a, long b) { return ComparePatterns(entries, a, b, c.column, c.direction); }),
              c.order);
  }
}

// --- Copy, delete -----------------------------------------------------------------

TEST(ResultCopy, TextHasTheTitleLineTheColumnsAndTabSeparatedRows) {
  EXPECT_EQ(ResultCopyText(SearchResultString(kIdsSearchCopyTitle), {"Element", "Lines"}, {{"Fe", "3"}, {"Cr", "2"}}),
            "Velrix EDS Marked Line Search Results by Element\nElement\tLines\nFe\t3\nCr\t2\n");
  // Without rows the text still has the title and the column line, each ended by a newline.
  EXPECT_EQ(ResultCopyText(SearchResultString(kIdsPatternCopyTitle), {"Element"}, {}),
            "Velrix EDS Pattern Search Results\nElement\n");
}

TEST(ResultDelete, RemovesTheElementsAndTheirMatchesButKeepsThePeaks) {
  MarkedPksStruct peaks;
  peaks.pks = {Peak(6.4, 100, {Match("Fe", 6.4, 1), Match("Mn", 6.49, 1)}), Peak(7.06, 20, {Match("Fe", 7.06, 1)}),
               Peak(5.9, 30, {Match("Mn", 5.9, 1)})};
  MatchedElementStruct found;
  found.elements = {Element("Mn", 3, 2), Element("Fe", 3, 2), Element("Cr", 3, 0)};
  // Cr has no matches on any peak and is still removed from the list. The peak at 7.06 loses its
  // only match but stays marked, because the marks are the user's data and not part of the result.
  EXPECT_TRUE(RemoveIdentifiedElements({"Fe", "Cr"}, found, peaks));
  ASSERT_EQ(found.elements.size(), 1u);
  EXPECT_EQ(found.elements[0].symbol, "Mn");
  ASSERT_EQ(peaks.pks.size(), 3u);
  EXPECT_EQ(peaks.pks[0].matches.size(), 1u);
  EXPECT_EQ(peaks.pks[0].matches[0].symbol, "Mn");
  EXPECT_TRUE(peaks.pks[1].matches.empty());
  // The return value tells whether anything was removed, so an unknown symbol gives false.
  EXPECT_FALSE(RemoveIdentifiedElements({"Zn"}, found, peaks));

  // Fe appears twice to show that each entry with a given symbol goes, not just the first.
  std::vector<DirectSearchStruct> entries = {{"Fe"}, {"Cr"}, {"Fe"}, {"ES"}};
  EXPECT_TRUE(RemovePatternEntries({"Fe", "ES"}, entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].symbol, "Cr");
}

// --- Pages ------------------------------------------------------------------------

TEST(ResultPagesTest, EveryRowIsPrintedOnceOnSomePage) {
  // Here first and later are the numbers of rows that fit on the first page and on each page after
  // it.
  struct Case {
    unsigned rows, first, later;
    int pages;
  };
  // The count is 1 plus the remaining rows over later, rounded up: 51 rows give 1 + 41 / 40, so 3
  // pages. No rows still make one page, and a later capacity of 0 gives one page instead of a
  // division by zero.
  const Case cases[] = {
      {0, 10, 40, 1},  {10, 10, 40, 1}, {11, 10, 40, 2},  {50, 10, 40, 2},  {51, 10, 40, 3},
      {90, 10, 40, 3}, {91, 10, 40, 4}, {31, 10, 10, 4},  {500, 1, 1, 500}, {20, 10, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.first << " then " << c.later);
    const ResultPages p{c.rows, c.first, c.later};
    EXPECT_EQ(p.Count(), c.pages);
    if (c.later == 0 && c.rows > c.first) continue;  // no later page can hold a row
    std::vector<int> printed(c.rows, 0);
    for (int page = 1; page <= p.Count(); ++page) {
      // Pages are numbered from 1. The added 1 lets the single page of an empty list pass although
      // it holds no row.
      EXPECT_GT(p.RowsOn(page) + (c.rows == 0 ? 1u : 0u), 0u) << "page " << page << " is empty";
      // Counts how often each row is printed; at() throws on an index past the last row, so a page
      // that runs over the end fails the test.
      for (unsigned r = 0; r < p.RowsOn(page); ++r) ++printed.at(p.FirstRow(page) + r);
    }
    // Requiring a count of exactly 1 for each row catches both a row skipped at a page break and
    // one repeated on the next page.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), 1), static_cast<long>(c.rows));
  }
}
