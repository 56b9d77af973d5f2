/*
 * Turns the results of the marked line search and the pattern search into rows of cell text, and
 * sorts, copies, removes and pages them. Each row carries item data: the index of its peak,
 * element or pattern entry, plus a step for further matches of one peak. The compare functions
 * take two such values and go back to the result structures for the numbers, so the order does not
 * depend on the formatted text. Removing elements or entries shifts the indexes, so rows and
 * scores must then be built anew.
 */
#include "velrixeds/ui/resultrows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "atomdata/atomdata.h"
#include "platform/numbers.h"
#include "velrixeds/patternsearch.h"
#include "velrixeds/ui/graphlayers.h"

namespace velrixeds::ui {

const platform::ResourceTable& SearchResultResources() {
  static const platform::ResourceTable table(
      "velrixeds.searchviews",
      {
          {3221, "Energy (keV)"},
          {3222, "I (counts)"},
          {3223, "I (relative)"},
          {3224, "Element"},
          {3225, "Line"},
          {3226, "Line I (relative)"},
          {3227, "Line Energy (keV)"},
          {3228, "Energy Dev. (keV)"},
          {3229, "Element"},
          {3230, "Lines"},
          {3231, "Matches"},
          {3232, "% Match"},
          {3233, "Energy Dev. (keV)"},
          {3234, "% Reliability"},
          {3235, "I Dev. (counts)"},
          {3236, "% Reliability"},
          {3237, "Element"},
          {3238, "r"},
          {3239, "Error r"},
          {3240, "rs"},
          {3241, "Error rs"},
          {3242, "I Factor"},
          {3243, "Result"},
          {3285, "Scale"},
          {3286, "Result"},
          {kIdsPatternCopyTitle, "Velrix EDS Pattern Search Results\n"},
          {kIdsSearchCopyTitle, "Velrix EDS Marked Line Search Results by Element\n"},
          {kIdsPatternNotJudged, "not judged"},
      });
  return table;
}

std::string SearchResultString(int id) { return platform::ResourceChain::LoadModString(&SearchResultResources(), id); }

namespace {

// Titles and widths are paired by position, so both lists need the same length and order. A
// richColumn of -1 means no column has rich text.
ResultColumns Columns(std::initializer_list<int> ids, std::vector<unsigned> widths, int richColumn = -1) {
  ResultColumns c;
  for (int id : ids) c.titles.push_back(SearchResultString(id));
  c.widths = std::move(widths);
  c.richColumn = richColumn;
  return c;
}

std::string Fixed(const char* format, double value) { return platform::FormatPrintf(format, value); }

// Three-way comparison of two numbers; 0 when equal.
template <class T>
int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// A total order: ties fall back to the item data.
int OrTie(int primary, long a, long b) { return primary != 0 ? primary : Order(a, b); }

int CompareSymbols(const std::string& a, const std::string& b) {
  // strcmp may return any number of either sign; it is reduced to -1, 0 or 1 because callers
  // negate the result to reverse the order.
  const int c = std::strcmp(a.c_str(), b.c_str());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

ResultColumns SearchByLineColumns() {
  return Columns({3221, 3222, 3223, 3224, 3225, 3226, 3227, 3228}, {15, 13, 13, 11, 8, 17, 19, 19}, 4);
}

ResultColumns SearchByElementColumns() {
  return Columns({3229, 3230, 3231, 3232, 3233, 3234, 3235, 3236}, {12, 9, 12, 12, 20, 16, 16, 16});
}

ResultColumns PatternColumns() {
  return Columns({3237, 3238, 3239, 3240, 3241, 3242, 3243, 3285, 3286}, {14, 16, 16, 16, 16, 16, 16, 16, 16});
}

double LargestPeakHeight(const MarkedPksStruct& peaks) {
  double h = 0.0;
  // The first peak seeds the maximum, so a list of only negative heights yields the largest of
  // them and not 0. An empty list gives 0.
  for (size_t i = 0; i < peaks.pks.size(); ++i) h = i == 0 ? peaks.pks[i].height : std::max(h, peaks.pks[i].height);
  return h;
}

std::string TentativeName(const MatchedElStruct& e) {
  if (!e.tentative) return e.symbol;
  // Symbol Fe with the other candidates Mn and Co gives "Fe (tentative; or Mn, Co)"; without other
  // candidates it gives "Fe (tentative)".
  std::string name = e.symbol + " (tentative";
  for (size_t k = 0; k < e.otherCandidates.size(); ++k) name += (k == 0 ? "; or " : ", ") + e.otherCandidates[k];
  return name + ")";
}

// Writes one row per match, and a single row for a peak with no match. Energy, height and relative
// height stand only in a peak's first row, and the cells without a value stay empty.
std::vector<ResultRow> SearchRowsByLine(const MarkedPksStruct& peaks, const MatchedElementStruct& found) {
  std::vector<ResultRow> rows;
  size_t count = 0;
  for (const MarkedPk& pk : peaks.pks) count += std::max<size_t>(1, pk.matches.size());
  rows.reserve(count);
  const double hMax = LargestPeakHeight(peaks);
  for (size_t i = 0; i < peaks.pks.size(); ++i) {
    const MarkedPk& pk = peaks.pks[i];
    ResultRow first;
    first.itemData = static_cast<long>(i);
    first.image = kImagePeak;
    first.cells = {Fixed("%0.3lf", pk.energy), Fixed("%0.0lf", pk.height),
                   Fixed("%0.0lf", hMax != 0.0 ? 100.0 * pk.height / hMax : 0.0)};
    first.cells.resize(8);
    if (pk.matches.empty()) {
      rows.push_back(std::move(first));
      continue;
    }
    for (size_t j = 0; j < pk.matches.size(); ++j) {
      ResultRow further;
      if (j > 0) {
        // Peak index and match number are packed into one value, which CompareSearchByLine splits
        // again with PeakOfItem and MatchOfItem. The packing is unambiguous only while peak
        // indexes stay below kMatchItemStep.
        further.itemData = static_cast<long>(i) + static_cast<long>(j) * kMatchItemStep;
        further.image = kImageFurtherMatch;
        further.cells.resize(8);
      }
      // The first match shares the row with the peak's own cells. That row is moved away when j is
      // 0, and later passes write only to further.
      ResultRow& row = j == 0 ? first : further;
      const MatchedPk& m = pk.matches[j];
      row.cells[3] = m.symbol;
      const int named = found.FindElement(m.symbol);
      if (named >= 0 && found.elements[static_cast<size_t>(named)].tentative) row.cells[3] += " (tentative)";
      row.richText = m.series == 6 ? m.symbol
                                   : atomdata::GetLineString(static_cast<atomdata::ShellTypes>(m.series),
                                                             static_cast<atomdata::BandTypes>(m.band), m.num);
      row.cells[4] = MyRichPlainText(row.richText);
      const int e = found.FindElement(m.symbol);
      if (e >= 0) {
        // An intensity of 30 against a maxSeenI of 60 shows 50.0. An element that is not in found
        // leaves the cell empty.
        const double maxSeen = found.elements[static_cast<size_t>(e)].maxSeenI;
        row.cells[5] = Fixed("%0.1lf", maxSeen != 0.0 ? 100.0 * m.totalRelI / maxSeen : 0.0);
      }
      row.cells[6] = Fixed("%0.3lf", m.weightedEnergy);
      row.cells[7] = Fixed("%0.3lf", std::fabs(pk.energy - m.weightedEnergy));
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

// Scores one element from the peaks matched to it. The comments below follow one example: 4 lines,
// 2 matches, peaks of 1000 and 500 counts with totalRelI 100 and 40, energy deviations of 0.01 and
// 0.03 keV, and a threshold of 0.05 keV. percentMatch is then 50.
ElementScores ComputeElementScores(const MarkedPksStruct& peaks, const MatchedElStruct& element,
                                   double searchThresholdKeV) {
  ElementScores s;
  s.lines = element.numLines;
  s.matches = element.numMatches;
  s.percentMatch = element.numLines != 0 ? 100.0 * element.numMatches / element.numLines : 0.0;

  const double hMax = LargestPeakHeight(peaks);
  struct Hit {
    const MarkedPk* pk;
    const MatchedPk* match;
  };
  // The hits are collected first because the expected intensities need the maxima over all of the
  // element's matches. They point into peaks.
  std::vector<Hit> hits;
  double hM = 0.0, tMax = 0.0, hS = 0.0;
  for (const MarkedPk& pk : peaks.pks)
    for (const MatchedPk& m : pk.matches) {
      if (m.symbol != element.symbol) continue;
      if (hits.empty()) {
        hM = pk.height;
        tMax = m.totalRelI;
      } else {
        hM = std::max(hM, pk.height);
        tMax = std::max(tMax, m.totalRelI);
      }
      // If several matches are flagged strongest, the last one counts; if none is, hS stays 0 and
      // reliability2 keeps its initial value.
      if (m.strongest) hS = pk.height;
      hits.push_back({&pk, &m});
    }

  const double k = static_cast<double>(hits.size());
  double dE = 0.0, dI = 0.0, sT = 0.0;
  for (const Hit& h : hits) {
    dE += std::fabs(h.pk->energy - h.match->weightedEnergy);
    // Without a peak height to scale by, the expected intensity is taken as
    // none, so the score falls to 0 instead of becoming undefined.
    const double expected = hM != 0.0 ? tMax * h.pk->height / hM : 0.0;
    // The expected intensities in the example are 100 and 50. Against the found 100 and 40 that
    // makes dI 10 and sT 140.
    dI += std::fabs(expected - h.match->totalRelI);
    sT += h.match->totalRelI;
  }
  // The window is the total deviation at which the score reaches 0: 2 * 0.05 = 0.1. With dE at
  // 0.04 the score is 60, and reliability becomes 60 * 50 * 0.01 = 30. Without hits the window is
  // 0 and the score is not set.
  const double window = k * searchThresholdKeV;
  if (window != 0.0) s.energyScore = std::max(0.0, 100.0 * (1.0 - dE / window));
  s.reliability = s.energyScore * s.percentMatch * 0.01;
  if (sT != 0.0) s.intensityScore = std::max(0.0, 100.0 * (1.0 - dI / sT));
  if (hS != 0.0 && element.numLines != 0 && hMax != 0.0) {
    const double rho = hS / hMax;
    // The factor lowers the score when the strongest line is weak in the whole spectrum. The
    // limits are exclusive: with hS at 1000 and the tallest peak at 5000, rho is 0.2 and the
    // factor 1.0. The intensity score of 92.9 then gives 92.9 * 2 * 60 / 400, about 27.9.
    const double factor = rho < 0.01 ? 0.4 : rho < 0.04 ? 0.6 : rho < 0.2 ? 0.9 : 1.0;
    s.reliability2 = factor * s.intensityScore * element.numMatches * s.energyScore / (element.numLines * 100.0);
  }
  return s;
}

std::vector<ResultRow> SearchRowsByElement(const MarkedPksStruct& peaks, const MatchedElementStruct& found,
                                           double searchThresholdKeV, std::vector<std::array<double, 7>>& scores) {
  // scores is filled in step with the rows, so the item data indexes both. CompareSearchByElement
  // reads column c at position c - 1 of an entry, which ties the order in Values to the columns.
  scores.clear();
  std::vector<ResultRow> rows;
  for (size_t a = 0; a < found.elements.size(); ++a) {
    const MatchedElStruct& e = found.elements[a];
    const ElementScores s = ComputeElementScores(peaks, e, searchThresholdKeV);
    ResultRow row;
    row.itemData = static_cast<long>(a);
    row.image = kImageElement;
    row.cells = {TentativeName(e),
                 platform::FormatPrintf("%d", e.numLines),
                 platform::FormatPrintf("%d", e.numMatches),
                 Fixed("%0.1lf", s.percentMatch),
                 Fixed("%0.1lf", s.energyScore),
                 Fixed("%0.1lf", s.reliability),
                 Fixed("%0.1lf", s.intensityScore),
                 Fixed("%0.1lf", s.reliability2)};
    rows.push_back(std::move(row));
    scores.push_back(s.Values());
  }
  return rows;
}

// PatternRows and ComparePatterns both read their numbers here, so a column is sorted by the value
// it shows, before rounding to text.
double PatternColumnValue(const DirectSearchStruct& d, int column) {
  switch (column) {
    case 1: return d.r;
    case 2: return d.prob;
    case 3: return d.rs;
    case 4: return d.probrs;
    case 5: return d.iFact;
    case 6: return d.iFact * d.rs;
    case 7: return d.scale;
    case 8: return d.scale * d.iFact * d.rs;
    default: return 0.0;
  }
}

namespace {
// The columns read from the correlations: r, its error, rs, its error and
// the two results.
bool CorrelationColumn(int column) { return (column >= 1 && column <= 4) || column == 6 || column == 8; }
}  // namespace

std::vector<ResultRow> PatternRows(const std::vector<DirectSearchStruct>& entries) {
  std::vector<ResultRow> rows;
  for (size_t i = 0; i < entries.size(); ++i) {
    ResultRow row;
    row.itemData = static_cast<long>(i);
    row.image = kImageElement;
    row.cells.push_back(entries[i].symbol);
    const bool judged = PatternJudged(entries[i]);
    for (int c = 1; c <= 8; ++c) {
      // An entry that was not judged shows the text for r and rs and leaves their error columns
      // blank; its factor and scale remain numbers.
      if (!judged && (c == 1 || c == 3))
        row.cells.push_back(SearchResultString(kIdsPatternNotJudged));
      else if (!judged && (c == 2 || c == 4))
        row.cells.push_back(std::string());
      else
        row.cells.push_back(Fixed("%0.6lg", PatternColumnValue(entries[i], c)));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

int CompareSearchByLine(const MarkedPksStruct& peaks, long a, long b, int column, bool direction) {
  const long pa = PeakOfItem(a), pb = PeakOfItem(b);
  // Matches of one peak keep their ascending order whatever the column and direction, so they stay
  // below the peak's first row.
  if (pa == pb) return Order(MatchOfItem(a), MatchOfItem(b));
  const auto n = static_cast<long>(peaks.pks.size());
  if (pa < 0 || pb < 0 || pa >= n || pb >= n) return Order(pa, pb);
  const MarkedPk& ka = peaks.pks[static_cast<size_t>(pa)];
  const MarkedPk& kb = peaks.pks[static_cast<size_t>(pb)];
  int c = 0;
  if (column == 0) {
    c = Order(kb.energy, ka.energy);  // descending with the direction set
  } else if (column == 1 || column == 2) {
    const double d = std::round(ka.height - kb.height);  // halves away from zero
    c = d < 0 ? -1 : (d > 0 ? 1 : 0);
  } else {
    return Order(pa, pb);
  }
  return OrTie(direction ? c : -c, pa, pb);
}

int CompareSearchByElement(const MatchedElementStruct& found, const std::vector<std::array<double, 7>>& scores,
                           long a, long b, int column, bool direction) {
  const auto n = static_cast<long>(found.elements.size());
  if (a < 0 || b < 0 || a >= n || b >= n) return Order(a, b);
  int c = 0;
  if (column == 0) {
    c = CompareSymbols(found.elements[static_cast<size_t>(a)].symbol, found.elements[static_cast<size_t>(b)].symbol);
  } else if (column >= 1 && column <= 7 && static_cast<size_t>(std::max(a, b)) < scores.size()) {
    const auto k = static_cast<size_t>(column - 1);
    // The operands are swapped to put the larger score first when the direction is set. If scores
    // is too short for either index, c stays 0 and the item order decides.
    c = Order(scores[static_cast<size_t>(b)][k], scores[static_cast<size_t>(a)][k]);
  }
  return OrTie(direction ? c : -c, a, b);
}

int ComparePatterns(const std::vector<DirectSearchStruct>& entries, long a, long b, int column, bool direction) {
  const auto n = static_cast<long>(entries.size());
  if (a < 0 || b < 0 || a >= n || b >= n) return Order(a, b);
  const DirectSearchStruct& ea = entries[static_cast<size_t>(a)];
  const DirectSearchStruct& eb = entries[static_cast<size_t>(b)];
  // An entry without a correlation follows those with one in either
  // direction, on every column read from the correlations.
  if (CorrelationColumn(column) && PatternJudged(ea) != PatternJudged(eb)) return PatternJudged(ea) ? -1 : 1;
  int c = 0;
  if (column == 0)
    c = CompareSymbols(ea.symbol, eb.symbol);
  else if (column >= 1 && column <= 8)
    c = Order(PatternColumnValue(eb, column), PatternColumnValue(ea, column));
  return OrTie(direction ? c : -c, a, b);
}

// firstLine is taken as it is and has to bring its own line break. Titles and rows follow as lines
// with tabs between the cells; an empty list of cells adds nothing, not even a line break.
std::string ResultCopyText(const std::string& firstLine, const std::vector<std::string>& titles,
                           const std::vector<std::vector<std::string>>& rows) {
  std::string text = firstLine;
  auto line = [&text](const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) {
      text += cells[i];
      text += i + 1 < cells.size() ? "\t" : "\n";
    }
  };
  line(titles);
  for (const auto& row : rows) line(row);
  return text;
}

bool RemoveIdentifiedElements(const std::set<std::string>& symbols, MatchedElementStruct& found,
                              MarkedPksStruct& peaks) {
  bool removed = false;
  // Runs from the end because erasing shifts the later elements down.
  for (size_t i = found.elements.size(); i-- > 0;) {
    // A copy is needed: the erase below destroys the element, and its symbol is still used to take
    // its matches out of the peaks.
    const std::string symbol = found.elements[i].symbol;
    if (!symbols.count(symbol)) continue;
    found.elements.erase(found.elements.begin() + static_cast<std::ptrdiff_t>(i));
    peaks.RemoveElement(symbol);
    removed = true;
  }
  return removed;
}

bool RemovePatternEntries(const std::set<std::string>& symbols, std::vector<DirectSearchStruct>& entries) {
  const size_t before = entries.size();
  for (size_t i = entries.size(); i-- > 0;)
    if (symbols.count(entries[i].symbol)) entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
  return entries.size() != before;
}

int ResultPages::Count() const {
  if (rows <= firstLines || laterLines == 0) return 1;
  // Every row gets a page: the rows beyond the first page fill whole later
  // pages, the last one partly.
  return 1 + static_cast<int>((rows - firstLines + laterLines - 1) / laterLines);
}

unsigned ResultPages::FirstRow(int page) const {
  if (page <= 1) return 0;
  return firstLines + laterLines * static_cast<unsigned>(page - 2);
}

unsigned ResultPages::RowsOn(int page) const {
  if (page < 1 || page > Count()) return 0;
  if (page == 1) return std::min(rows, firstLines);
  const unsigned first = FirstRow(page);
  // In the same example page 3 starts at row 45 and holds 5 rows. The test keeps the unsigned
  // subtraction from wrapping.
  return first >= rows ? 0 : std::min(rows - first, laterLines);
}

}  // namespace velrixeds::ui
