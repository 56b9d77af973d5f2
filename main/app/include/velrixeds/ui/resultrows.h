// What the two identification result lists show, without any window: the
// columns and rows of the marked-line search results (by element and by
// line) and of the pattern-search results, the element scores, the orders
// the lists sort in, the copied text and the split of a printed table over
// pages. The views (searchview.h, directsearchview.h) put these into their
// list controls.
//
// Energies in keV, heights in counts.
#pragma once

#include <array>
#include <set>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "velrixeds/identification.h"
#include "velrixeds/markedpeaks.h"

namespace velrixeds::ui {

// --- Strings -------------------------------------------------------------

inline constexpr int kIdsSearchByLineTitles = 3221;     // 3221-3228, the by-line columns
inline constexpr int kIdsSearchByElementTitles = 3229;  // 3229-3236, the by-element columns
inline constexpr int kIdsPatternTitles = 3237;          // 3237-3243, then 3285 and 3286
inline constexpr int kIdsPatternCopyTitle = 3244;       // "Velrix EDS Pattern Search Results\n"
inline constexpr int kIdsSearchCopyTitle = 3245;        // "Velrix EDS Marked Line Search Results by Element\n"
inline constexpr int kIdsPatternNotJudged = 3287;       // "not judged": a pattern without a correlation
const platform::ResourceTable& SearchResultResources();
std::string SearchResultString(int id);

// --- Columns and rows ----------------------------------------------------

struct ResultColumns {
  std::vector<std::string> titles;
  std::vector<unsigned> widths;  // in average character widths of the list font
  // The column whose text is MyRich markup (drawn rich when printed), -1 none.
  int richColumn = -1;
};
ResultColumns SearchByLineColumns();
ResultColumns SearchByElementColumns();
ResultColumns PatternColumns();

// Small images of the rows.
enum ResultRowImage : int { kImageElement = 0, kImagePeak = 1, kImageFurtherMatch = 2 };

struct ResultRow {
  long itemData = 0;
  int image = kImageElement;
  std::vector<std::string> cells;  // one per column; the rich column as plain text
  std::string richText;            // the rich column's markup (empty: none)
};

// Item data of a by-line row: the peak index, plus 65536 times the match
// index for the further matches of a peak.
inline constexpr long kMatchItemStep = 65536;
inline long PeakOfItem(long itemData) { return itemData % kMatchItemStep; }
inline long MatchOfItem(long itemData) { return itemData / kMatchItemStep; }

// The largest height of all marked peaks (0 without peaks).
double LargestPeakHeight(const MarkedPksStruct& peaks);

// An identified element's name as the results show it: "Pt (tentative; or
// Ga, W)" for one named from a single peak, with the peak's other
// candidates.
std::string TentativeName(const MatchedElStruct& element);

// By line: one row per peak and further rows for its further matches; a
// peak without matches has one row with only its first three cells.
std::vector<ResultRow> SearchRowsByLine(const MarkedPksStruct& peaks, const MatchedElementStruct& found);

// The scores of one identified element, in the order the by-element
// columns 1-7 show them.
struct ElementScores {
  double lines = 0, matches = 0, percentMatch = 0;
  double energyScore = 0, reliability = 0;
  double intensityScore = 0, reliability2 = 0;
  std::array<double, 7> Values() const {
    return {lines, matches, percentMatch, energyScore, reliability, intensityScore, reliability2};
  }
};
// searchThresholdKeV: the full width of the identification window.
ElementScores ComputeElementScores(const MarkedPksStruct& peaks, const MatchedElStruct& element,
                                   double searchThresholdKeV);

// By element: one row per identified element; scores receives the numbers
// the rows sort by (one entry per element, by item data).
std::vector<ResultRow> SearchRowsByElement(const MarkedPksStruct& peaks, const MatchedElementStruct& found,
                                           double searchThresholdKeV, std::vector<std::array<double, 7>>& scores);

// One row per pattern-search entry, in order.
std::vector<ResultRow> PatternRows(const std::vector<DirectSearchStruct>& entries);
// The number a pattern column 1-8 shows.
double PatternColumnValue(const DirectSearchStruct& entry, int column);

// --- Orders --------------------------------------------------------------
// Each answers < 0 when the row of item a comes first. Rows that compare
// equal keep the order of their item data, so every order is total.

// By line: the rows of one peak stay together in match order; peaks by
// energy (column 0; descending with the direction set) or by height
// (columns 1 and 2; the difference rounded half away from zero, ascending
// with the direction set); other columns keep the peaks' order.
int CompareSearchByLine(const MarkedPksStruct& peaks, long a, long b, int column, bool direction);
// By element: column 0 by symbol (ascending with the direction set), 1-7 by
// the score of that column (descending with the direction set).
int CompareSearchByElement(const MatchedElementStruct& found, const std::vector<std::array<double, 7>>& scores,
                           long a, long b, int column, bool direction);
// Patterns: column 0 by symbol (ascending with the direction set), 1-8 by
// the value shown (descending with the direction set).
int ComparePatterns(const std::vector<DirectSearchStruct>& entries, long a, long b, int column, bool direction);

// --- Copy, delete ----------------------------------------------------------

// The copied text: the first line, the titles and one line per row, the
// cells of a line separated by tabs and the line ended by "\n".
std::string ResultCopyText(const std::string& firstLine, const std::vector<std::string>& titles,
                           const std::vector<std::vector<std::string>>& rows);

// Removes the identified elements of these symbols and their matches from
// every peak; answers whether anything was removed.
bool RemoveIdentifiedElements(const std::set<std::string>& symbols, MatchedElementStruct& found,
                              MarkedPksStruct& peaks);
// Removes the pattern-search entries of these symbols.
bool RemovePatternEntries(const std::set<std::string>& symbols, std::vector<DirectSearchStruct>& entries);

// --- Printed pages -----------------------------------------------------------

// A table of rows printed with firstLines rows on page 1 and laterLines on
// each later page.
struct ResultPages {
  unsigned rows = 0, firstLines = 0, laterLines = 0;
  // At least 1; only page 1 when no later page holds a row.
  int Count() const;
  unsigned FirstRow(int page) const;
  unsigned RowsOn(int page) const;
};

}  // namespace velrixeds::ui
