/*
 * Maps a source distribution onto two editable grids: a table of settings, continuum points and
 * lines, and a smaller grid of lines alone. No row map is kept. The table's row numbers are turned
 * into a kind and an index on each call, from the current sizes of the two vectors, so a row
 * number is good only until the next insert, delete or energy change. Edits return the row the
 * item ended on, or -1 when the cell cannot be edited.
 */
#include "velrix/scienceui/sourcetable.h"

#include "platform/numbers.h"

namespace velrix {

namespace {

// Six significant digits, so 12345.678 reads 12345.7; the text offered for editing has the same
// form.
std::string Number(double v) { return platform::FormatPrintf("%0.6lg", v); }

int PointCount(const SourceDistribution& s) { return static_cast<int>(s.continuum.size()); }
int LineCount(const SourceDistribution& s) { return static_cast<int>(s.lines.size()); }
int LinesTitleRow(const SourceDistribution& s) { return kSourceTableFirstPoint + PointCount(s); }

// Takes a point out and puts it back in energy order with a new energy.
int MovePoint(SourceDistribution& s, int index, double energy) {
  // Copied first, because the erase removes the element. The index returned is the place after the
  // move.
  SourceDataPt point = s.continuum[static_cast<size_t>(index)];
  s.continuum.erase(s.continuum.begin() + index);
  point.energy = energy;
  return s.AddContinuum(point);
}

int MoveLine(SourceDistribution& s, int index, double energy) {
  CharLine line = s.lines[static_cast<size_t>(index)];
  s.lines.erase(s.lines.begin() + index);
  line.energy = energy;
  return s.AddLine(line);
}

}  // namespace

// --- Table view ------------------------------------------------------------

int SourceTableRows(const SourceDistribution& s) { return PointCount(s) + LineCount(s) + 8; }

SourceRow ClassifySourceRow(const SourceDistribution& s, int row) {
  const int n = PointCount(s);
  const int m = LineCount(s);
  switch (row) {
    case 0: return {SourceRowKind::Header, -1};
    case 1: return {SourceRowKind::Title, -1};
    case 2: return {SourceRowKind::Description, -1};
    case 3: return {SourceRowKind::Type, -1};
    case 4: return {SourceRowKind::Energy, -1};
    case 5: return {SourceRowKind::Current, -1};
    case 6: return {SourceRowKind::ContinuumTitle, -1};
    default: break;
  }
  if (row < 0) return {};
  if (row < kSourceTableFirstPoint + n) return {SourceRowKind::Point, row - kSourceTableFirstPoint};
  if (row == kSourceTableFirstPoint + n) return {SourceRowKind::LinesTitle, -1};
  if (row < n + m + 8) return {SourceRowKind::Line, row - n - 8};
  return {};
}

std::string SourceTableCell(const SourceDistribution& s, int row, int col) {
  const SourceRow r = ClassifySourceRow(s, row);
  if (col < 0 || col >= kSourceTableColumns) return {};
  auto label = [&](const char* text, const std::string& value) -> std::string {
    return col == 1 ? text : col == 2 ? value : std::string();
  };
  switch (r.kind) {
    // Columns 1 and 2 both return the full title; SourceTextView draws the second one shifted so
    // that the two join.
    case SourceRowKind::Title: return col == 0 ? std::string() : kSourceTableTitle;
    case SourceRowKind::Description: return label("Description", s.description);
    case SourceRowKind::Type: return label("Source Type", s.GetSourceTypeStr());
    case SourceRowKind::Energy: return label("Voltage (eV)", Number(s.energy));
    case SourceRowKind::Current: return label("Current (mA)", Number(s.current));
    case SourceRowKind::ContinuumTitle: return col == 1 ? "Continuum" : "";
    case SourceRowKind::LinesTitle: return col == 1 ? "Lines" : "";
    case SourceRowKind::Point: {
      const SourceDataPt& p = s.continuum[static_cast<size_t>(r.index)];
      return col == 0 ? std::to_string(r.index) : Number(col == 1 ? p.energy : p.intensity);
    }
    case SourceRowKind::Line: {
      const CharLine& l = s.lines[static_cast<size_t>(r.index)];
      return col == 0 ? std::to_string(r.index) : Number(col == 1 ? l.energy : l.intensity);
    }
    default: return {};
  }
}

bool SourceTableCanEdit(const SourceDistribution& s, int row, int col) {
  const SourceRow r = ClassifySourceRow(s, row);
  switch (r.kind) {
    case SourceRowKind::Description:
    case SourceRowKind::Energy:
    case SourceRowKind::Current: return col == 2;
    case SourceRowKind::Point:
    case SourceRowKind::Line: return col == 1 || col == 2;
    default: return false;
  }
}

std::string SourceTableEditText(const SourceDistribution& s, int row, int col) {
  if (!SourceTableCanEdit(s, row, col)) return {};
  if (ClassifySourceRow(s, row).kind == SourceRowKind::Description) return s.description;
  return SourceTableCell(s, row, col);
}

// Only an energy edit can move a row. With points at 1, 2 and 3 in rows 7 to 9, giving row 7 the
// energy 2.5 returns 8, and the caller has to follow the item there.
int SourceTableApplyEdit(SourceDistribution& s, int row, int col, std::string_view text) {
  if (!SourceTableCanEdit(s, row, col)) return -1;
  const SourceRow r = ClassifySourceRow(s, row);
  switch (r.kind) {
    case SourceRowKind::Description: s.description = std::string(text); return row;
    case SourceRowKind::Energy: s.energy = platform::Atof(text); return row;
    case SourceRowKind::Current: s.current = platform::Atof(text); return row;
    case SourceRowKind::Point: {
      const double v = platform::Atof(text);
      if (col == 2) {
        s.continuum[static_cast<size_t>(r.index)].intensity = v;
        return row;
      }
      // An unchanged energy is not taken out and put back, so the row cannot shift.
      if (v == s.continuum[static_cast<size_t>(r.index)].energy) return row;
      return kSourceTableFirstPoint + MovePoint(s, r.index, v);
    }
    case SourceRowKind::Line: {
      const double v = platform::Atof(text);
      if (col == 2) {
        s.lines[static_cast<size_t>(r.index)].intensity = v;
        return row;
      }
      if (v == s.lines[static_cast<size_t>(r.index)].energy) return row;
      return LinesTitleRow(s) + 1 + MoveLine(s, r.index, v);
    }
    default: return -1;
  }
}

bool SourceTableCanDelete(const SourceDistribution& s, int row) {
  const SourceRowKind kind = ClassifySourceRow(s, row).kind;
  return kind == SourceRowKind::Point || kind == SourceRowKind::Line;
}

// A new entry goes in at the given row, before what is there, with an energy that fits the order:
// the midpoint of its neighbours, so 2.5 between 2 and 3, or the energy of the first or last point
// at the ends. The Lines title row counts as the end of the points and appends one.
bool SourceTableInsert(SourceDistribution& s, int row) {
  const int n = PointCount(s);
  if (row < kSourceTableFirstPoint) return false;
  if (row <= n + kSourceTableFirstPoint) {
    const int k = row - kSourceTableFirstPoint;
    SourceDataPt point;
    // With no points there is no front() or back() to read, so the source's own energy is used.
    if (n == 0)
      point.energy = s.energy;
    else if (k == 0)
      point.energy = s.continuum.front().energy;
    else if (k == n)
      point.energy = s.continuum.back().energy;
    else
      point.energy = (s.continuum[static_cast<size_t>(k - 1)].energy + s.continuum[static_cast<size_t>(k)].energy) / 2;
    s.continuum.insert(s.continuum.begin() + k, point);
    return true;
  }
  const SourceRow r = ClassifySourceRow(s, row);
  if (r.kind != SourceRowKind::Line) return false;
  const int k = r.index;
  CharLine line;
  // There is no case for appending: a row past the last line is not a Line row and was refused
  // above, so element k exists.
  line.energy = k == 0 ? s.lines.front().energy
                       : (s.lines[static_cast<size_t>(k - 1)].energy + s.lines[static_cast<size_t>(k)].energy) / 2;
  s.lines.insert(s.lines.begin() + k, line);
  return true;
}

bool SourceTableDelete(SourceDistribution& s, int row) {
  const SourceRow r = ClassifySourceRow(s, row);
  if (r.kind == SourceRowKind::Point) {
    s.continuum.erase(s.continuum.begin() + r.index);
    return true;
  }
  if (r.kind == SourceRowKind::Line) {
    s.lines.erase(s.lines.begin() + r.index);
    return true;
  }
  return false;
}

// --- Lines grid of the generator -------------------------------------------

int LineGridRows(const SourceDistribution& s) { return LineCount(s) + 1; }

// Row 0 is the header and gives an empty string here; line i sits in row i + 1.
std::string LineGridCell(const SourceDistribution& s, int row, int col) {
  if (row < 1 || row > LineCount(s) || col < 0 || col >= kLineGridColumns) return {};
  const CharLine& l = s.lines[static_cast<size_t>(row - 1)];
  switch (col) {
    case 0: return std::to_string(row);
    case 1: return Number(l.energy);
    case 2: return Number(l.intensity);
    default: return l.name;
  }
}

bool LineGridCanEdit(const SourceDistribution& s, int row, int col) {
  return row >= 1 && row <= LineCount(s) && col >= 1 && col < kLineGridColumns;
}

std::string LineGridEditText(const SourceDistribution& s, int row, int col) {
  return LineGridCanEdit(s, row, col) ? LineGridCell(s, row, col) : std::string();
}

int LineGridApplyEdit(SourceDistribution& s, int row, int col, std::string_view text) {
  if (!LineGridCanEdit(s, row, col)) return -1;
  const int index = row - 1;
  CharLine& l = s.lines[static_cast<size_t>(index)];
  switch (col) {
    case 1: {
      const double v = platform::Atof(text);
      if (v == l.energy) return row;
      // MoveLine erases from the vector, so the reference l must not be used after it.
      return MoveLine(s, index, v) + 1;
    }
    case 2: l.intensity = platform::Atof(text); return row;
    default: l.name = CutToChars(text, CharLine::kMaxName); return row;
  }
}

int LineGridAddLine(SourceDistribution& s) {
  CharLine line;
  line.energy = s.lines.empty() ? 1.0 : s.lines.front().energy / 2;
  line.intensity = 1.0;
  s.lines.push_back(line);
  return LineCount(s);
}

}  // namespace velrix
