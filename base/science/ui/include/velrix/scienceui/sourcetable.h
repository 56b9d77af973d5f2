// What the two grids on a source spectrum show and how their edits change
// the record, without any window: the table view of a source document
// (three columns, header rows, the continuum points, then the lines) and
// the lines grid of the line source generator (four columns, one row per
// line). The views draw these cells and hand these functions the text an
// in-place edit ended with.
#pragma once

#include <string>
#include <string_view>

#include "velrix/sourcedist.h"

namespace velrix {

// --- Table view of a source document -------------------------------------
//
// Rows (n continuum points, m lines): 0 an empty header, 1 the file title,
// 2 description, 3 source type, 4 energy, 5 current, 6 "Continuum", 7 ..
// n+6 the points, n+7 "Lines", n+8 .. n+m+7 the lines.
inline constexpr int kSourceTableColumns = 3;
inline constexpr int kSourceTableFirstPoint = 7;
inline constexpr const char* kSourceTableTitle = "VELRIX Source Spectrum File Version 3.0";

enum class SourceRowKind { Header, Title, Description, Type, Energy, Current, ContinuumTitle, Point, LinesTitle, Line, None };

struct SourceRow {
  SourceRowKind kind = SourceRowKind::None;
  int index = -1;  // the point or line shown (Point, Line)
};

int SourceTableRows(const SourceDistribution& source);
SourceRow ClassifySourceRow(const SourceDistribution& source, int row);
// The text of a cell ("" for empty cells and cells outside the table).
std::string SourceTableCell(const SourceDistribution& source, int row, int col);
// Whether an in-place edit may open on the cell: column 2 of the
// description, energy and current rows, columns 1 and 2 of point and line
// rows.
bool SourceTableCanEdit(const SourceDistribution& source, int row, int col);
// The text an edit of the cell starts with.
std::string SourceTableEditText(const SourceDistribution& source, int row, int col);
// Stores the text an edit ended with (numbers by a plain conversion: text
// that is not a number gives 0). A new energy re-sorts its point or line;
// the answer is the row where the edited item stands afterwards (-1 when
// the cell cannot be edited).
int SourceTableApplyEdit(SourceDistribution& source, int row, int col, std::string_view text);
// Insert and Delete of the context menu on a row of column 0 (rows from
// 7): true when the record changed.
bool SourceTableCanDelete(const SourceDistribution& source, int row);
bool SourceTableInsert(SourceDistribution& source, int row);
bool SourceTableDelete(SourceDistribution& source, int row);

// --- Lines grid of the line source generator -----------------------------
//
// Row 0 the titles, row k >= 1 line k - 1: its number, energy, intensity
// and name.
inline constexpr int kLineGridColumns = 4;

int LineGridRows(const SourceDistribution& source);
std::string LineGridCell(const SourceDistribution& source, int row, int col);
bool LineGridCanEdit(const SourceDistribution& source, int row, int col);
std::string LineGridEditText(const SourceDistribution& source, int row, int col);
// Stores an ended edit; a new energy re-sorts the line. The answer is the
// row where the line stands afterwards (-1 when the cell is not editable).
int LineGridApplyEdit(SourceDistribution& source, int row, int col, std::string_view text);
// Appends a line at half the first line's energy (1 keV without lines),
// intensity 1 and no name; answers its row.
int LineGridAddLine(SourceDistribution& source);

// The range the generator and the properties page accept for the source
// energy (keV) and current (mA).
inline constexpr double kSourceValueMin = 0.000001;
inline constexpr double kSourceValueMax = 1000000.0;

}  // namespace velrix
