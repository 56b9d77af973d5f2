/*
 * Computes where the lines of a scrolling grid with frozen leading rows and columns lie in pixels,
 * and tracks its focus, anchor and selection without touching a window. Each axis keeps running
 * end offsets, so a line's size is the difference of two neighbours, and Layout derives the
 * visible range from them; it has to run after a change of sizes, counts, client size or first
 * line. Selection is one bit vector per column, with row r at bit r % 32 of word r / 32. Input
 * goes through NavigateKey, MoveFocus and Scroll, which ask the host first, then change state,
 * invalidate rectangles and report the result. While drawing is switched off, invalid areas are
 * merged and handed over when it resumes.
 */
#include "cellix/grid_model.h"

#include <algorithm>
#include <cstdlib>

namespace cellix {

// An empty operand is skipped rather than merged, because its coordinates would otherwise stretch
// the result; a default rectangle can therefore start an accumulation, as deferred_ does.
CellRect CellRect::Union(const CellRect& o) const {
  if (IsEmpty()) return o;
  if (o.IsEmpty()) return *this;
  return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
}

// Rectangles that do not overlap give the default rectangle, not one with crossed edges.
CellRect CellRect::Intersect(const CellRect& o) const {
  CellRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
  if (r.IsEmpty()) return {};
  return r;
}

// ---------------------------------------------------------------- axis

int CellixAxis::End(long i) const {
  // Index -1 yields 0 and an index past the end yields the total extent, so callers can write
  // End(first - 1) or End(i) - End(i - 1) without testing the borders.
  if (i < 0 || end.empty()) return 0;
  if (i >= static_cast<long>(end.size())) return end.back();
  return end[static_cast<size_t>(i)];
}

void CellixAxis::Layout() {
  const unsigned n = Count();
  const int fe = FrozenExtent();
  // Happens when the count shrank below the scroll position or when no line is left to scroll;
  // only the frozen lines then occupy the client area.
  if (first >= n) {
    last = drawn = n;
    cellAreaEnd = std::min(client, fe);
    return;
  }
  const int limit = client + ScrollOffset();
  unsigned k = first;
  while (k < n && end[k] <= limit) ++k;  // walks the visible lines only
  last = k;
  drawn = (k < n && partial) ? k + 1 : k;
  cellAreaEnd = std::min(client, fe + End(static_cast<long>(drawn) - 1) - End(static_cast<long>(first) - 1));
}

unsigned CellixAxis::MaxFirst() const {
  const unsigned n = Count();
  if (n == 0) return first;
  const int avail = client - FrozenExtent();
  const long lastLine = static_cast<long>(n) - 1;
  long t = lastLine;
  while (t > static_cast<long>(frozen) && End(lastLine) - End(t - 2) <= avail) --t;
  return static_cast<unsigned>(t);
}

// The lower bound is applied last and so wins: when all lines are frozen the result is the frozen
// count, even though MaxFirst gives less. An empty axis keeps its position.
unsigned CellixAxis::LimitFirst(long requested) const {
  if (Count() == 0) return first;
  long t = std::min<long>(requested, MaxFirst());
  t = std::max<long>(t, frozen);
  return static_cast<unsigned>(t);
}

unsigned CellixAxis::PageBackFirst() const {
  const int avail = client - FrozenExtent();
  const long f = first;
  long t = f;
  while (t > static_cast<long>(frozen) && End(f - 1) - End(t - 2) <= avail) --t;
  return static_cast<unsigned>(t);
}

long CellixAxis::ThumbLine(int track) const {
  const unsigned n = Count();
  if (n == 0) return first;
  const int p = FrozenExtent() + track;
  // j: first line whose end is at or beyond p; line j starts before p and
  // line j + 1 starts at or after it.
  const long j = std::lower_bound(end.begin(), end.end(), p) - end.begin();
  long best = j;
  // End(j) is the start of line j + 1 and End(j - 1) the start of line j, so this compares the
  // distances to two line starts. A track equal to ScrollBar's position thus leads back to the
  // same first line.
  if (j + 1 < static_cast<long>(n) && std::abs(End(j) - p) < std::abs(End(j - 1) - p)) best = j + 1;
  best = std::clamp<long>(best, frozen, static_cast<long>(n) - 1);
  return best;
}

// Returns the line under a client coordinate, or -1 outside the lines. The frozen part is searched
// in client coordinates, the rest after adding the scroll offset.
int CellixAxis::HitTest(int coord) const {
  const unsigned n = Count();
  if (n < frozen || coord < 0) return -1;
  const int fe = FrozenExtent();
  if (coord < fe) {
    for (unsigned i = 0; i < frozen && i < n; ++i)
      if (end[i] >= coord) return static_cast<int>(i);
    return -1;
  }
  const int c = coord + ScrollOffset();
  if (n == 0 || c >= end[n - 1]) return -1;
  if (drawn == 0 || drawn <= first) return -1;
  const unsigned lastDrawn = drawn - 1;
  // With partial lines switched off, a strip can remain between the last drawn line and the client
  // edge; a point there counts as the last drawn line.
  if (c >= end[lastDrawn]) return static_cast<int>(lastDrawn);
  // end(i - 1) <= c < end(i) between the first shown and the last drawn line.
  auto it = std::upper_bound(end.begin() + first, end.begin() + lastDrawn + 1, c);
  return static_cast<int>(it - end.begin());
}

unsigned CellixAxis::FirstShowing(unsigned i) const {
  // The smallest t with end(i) - (end(t - 1) - frozen extent) <= client.
  const int need = End(i) - client + FrozenExtent();
  const long j = std::lower_bound(end.begin(), end.end(), need) - end.begin();
  long t = j + 1;
  if (need <= 0) t = frozen;
  // The upper bound i matters for a line larger than the view: it is then shown from its own
  // start. The bounds are in order only for i at or beyond frozen, so callers must not pass a
  // frozen line.
  return static_cast<unsigned>(std::clamp<long>(t, frozen, i));
}

// ---------------------------------------------------------------- grid

void CellixGrid::SetClientSize(int width, int height) {
  cols_.client = std::max(0, width);
  rows_.client = std::max(0, height);
  Layout();
  Invalidate(ClientRect());
}

// The partial flags are copied before the axes are laid out because they decide drawn. Scroll bars
// are left alone while drawing is deferred, and ResumeDrawing brings them up to date.
void CellixGrid::Layout() {
  rows_.partial = props_.partialRows;
  cols_.partial = props_.partialCols;
  rows_.Layout();
  cols_.Layout();
  if (!IsDeferred() && host_ && rows_.Count() > 0 && cols_.Count() > 0) host_->UpdateScrollBars();
}

// Everything the grid wants repainted passes here. It is clipped to the client area and either
// goes to the host at once or is merged into one bounding rectangle, which may cover more than the
// parts added to it.
void CellixGrid::Invalidate(const CellRect& rect) {
  const CellRect r = rect.Intersect(ClientRect());
  if (r.IsEmpty()) return;
  if (nesting_ == 0) {
    if (host_) host_->Invalidate(r);
  } else {
    deferred_ = deferred_.Union(r);
  }
}

// Calls nest: two calls with false need two with true before painting resumes. A surplus true does
// not push the counter below zero, but still refreshes the scroll bars and the edit position.
void CellixGrid::SetDrawMode(bool draw) {
  if (!draw) {
    if (nesting_ == 0) deferred_ = {};
    ++nesting_;
    return;
  }
  if (nesting_ > 0) --nesting_;
  if (nesting_ == 0) ResumeDrawing();
}

void CellixGrid::ResumeDrawing() {
  // The area is taken out and cleared first, then sent through Invalidate again, which clips it to
  // the client size of this moment rather than that of the time it was collected.
  const CellRect r = deferred_;
  deferred_ = {};
  Invalidate(r);
  if (host_) {
    if (rows_.Count() > 0 && cols_.Count() > 0) host_->UpdateScrollBars();
    host_->PlaceEdit();
  }
}

void CellixGrid::SetProperties(const CellixProperties& props) {
  props_ = props;
  // Negative line widths would turn the inner rectangles inside out.
  props_.horzLineWidth = std::max(0, props_.horzLineWidth);
  props_.vertLineWidth = std::max(0, props_.vertLineWidth);
  Layout();
  Invalidate(ClientRect());
}

// Changes the number of rows or columns and carries focus, selection, anchor and frozen lines
// along. Returns true only when the count changed; 0 is refused.
bool CellixGrid::SetCount(bool rowsDir, unsigned n) {
  CellixAxis& a = rowsDir ? rows_ : cols_;
  int& focusCoord = rowsDir ? focus_.row : focus_.col;
  const int otherCoord = rowsDir ? focus_.col : focus_.row;
  const unsigned old = a.Count();

  const int oldFocus = focusCoord;
  focusCoord = n < 2 ? -1 : std::clamp(focusCoord, 1, static_cast<int>(n) - 1);

  if (n == 0 || n == old) {
    if (focusCoord != oldFocus && otherCoord >= 0) {
      if (oldFocus >= 1) InvalidateCell(rowsDir ? oldFocus : otherCoord, rowsDir ? otherCoord : oldFocus);
      if (focusCoord >= 0) InvalidateCell(focus_.row, focus_.col);
    }
    return false;
  }

  if (rowsDir) Invalidate(ClientRect());

  // New line records: the first ones kept, added ones copy the last.
  const int defSize = rowsDir ? defRowHeight_ : defColWidth_;
  // Read before the vectors are resized, since back() would otherwise be a different line. Only
  // this flag is inherited; the size of an added line is the default one.
  const uint8_t lastResizable = old > 0 ? a.resizable.back() : 1;
  a.end.resize(n);
  a.resizable.resize(n, lastResizable);
  // Must run upwards, as each end builds on the one before: with three rows ending at 60 and a
  // default of 20, rows 3 and 4 end at 80 and 100.
  for (unsigned i = old; i < n; ++i) a.end[i] = a.End(static_cast<long>(i) - 1) + defSize;
  // Frozen lines never outnumber the lines.
  if (a.frozen > n) a.frozen = n;

  if (rowsDir) {
    const unsigned oldWords = WordsFor(old), newWords = WordsFor(n);
    const unsigned lo = std::min(old, n), hi = std::max(old, n);
    for (auto& b : bits_) {
      if (oldWords != newWords) {
        // In column mode a selected column has whole words set, so a nonzero first word marks it
        // as selected and new words are filled to match. Otherwise the added rows would leave a
        // gap in the column.
        const bool fill = props_.selectMode == 1 && !b.empty() && b[0] != 0;
        b.resize(newWords, fill ? 0xFFFFFFFFu : 0u);
        if (fill) continue;
      } else if (props_.selectMode == 1) {
        continue;
      }
      // Clears the rows between the old and the new count. Growing from 10 to 12 makes rows 10 and
      // 11 start unselected; shrinking from 12 to 10 keeps their old bits from returning when the
      // grid grows again.
      for (unsigned r = lo; r < hi && r / 32 < b.size(); ++r) b[r / 32] &= ~(1u << (r % 32));
    }
  } else {
    const unsigned words = WordsFor(rows_.Count());
    std::vector<uint32_t> added(words, 0);
    // In row mode a selected row runs through all columns, so an added column takes over the bits
    // of the last one; in the other modes it starts unselected.
    if (old > 0 && props_.selectMode == 0) added = bits_.back();
    bits_.resize(n, added);
  }

  int& anchorCoord = rowsDir ? anchor_.row : anchor_.col;
  if (anchorCoord > 0) anchorCoord = std::min(anchorCoord, static_cast<int>(n) - 1);
  Layout();
  if (!rowsDir) Invalidate(ClientRect());
  return true;
}

// Scrolls one axis after limiting the request. The host gets CELLIX_SCROLLING beforehand and can
// refuse by clearing allow; CELLIX_SCROLLED follows even when the position did not change, so
// receivers must compare the old and new values.
void CellixGrid::ScrollTo(bool vertical, long requested) {
  CellixAxis& a = vertical ? rows_ : cols_;
  const int prevLeft = static_cast<int>(cols_.first), prevTop = static_cast<int>(rows_.first);
  const unsigned t = a.LimitFirst(requested);
  bool changed = false;
  if (t != a.first) {
    CellixScroll rec{prevLeft, prevTop, vertical ? prevLeft : static_cast<int>(t),
                     vertical ? static_cast<int>(t) : prevTop, true};
    if (host_) host_->NotifyScroll(CELLIX_SCROLLING, rec);
    if (rec.allow) {
      a.first = t;
      Layout();
      const int fe = a.FrozenExtent();
      // Frozen lines do not move, so only the part behind them along the scrolled axis is
      // repainted.
      Invalidate(vertical ? CellRect{0, fe, cols_.client, rows_.client} : CellRect{fe, 0, cols_.client, rows_.client});
      if (!IsDeferred() && host_) host_->PlaceEdit();
      changed = true;
    }
  }
  // A refusal must not leave a frozen line as the first scrolled one, as can happen when SetFrozen
  // has just raised the count; the position is then corrected despite the refusal.
  if (!changed && a.first < a.frozen) {
    a.first = a.frozen;
    Layout();
  }
  CellixScroll done{prevLeft, prevTop, static_cast<int>(cols_.first), static_cast<int>(rows_.first), true};
  if (host_) host_->NotifyScroll(CELLIX_SCROLLED, done);
}

// Asks to scroll back to the first line behind the frozen ones. The extra Layout is needed because
// ScrollTo skips its own when first already has the right value, while the frozen extent may have
// changed.
void CellixGrid::SetFrozen(bool rowsDir, unsigned n) {
  CellixAxis& a = rowsDir ? rows_ : cols_;
  a.frozen = std::min(n, a.Count());
  ScrollTo(rowsDir, a.frozen);
  Layout();
  Invalidate(ClientRect());
}

// Resizes a line by shifting its end and the ends after it, so the cost grows with the lines
// behind it. With ends 60, 80 and 100, changing the 20-pixel line that ends at 60 to 35 gives 75,
// 95 and 115. An unchanged size returns true without a repaint.
bool CellixGrid::SetSize(bool rowsDir, int index, int size) {
  CellixAxis& a = rowsDir ? rows_ : cols_;
  if (index < 0 || static_cast<unsigned>(index) >= a.Count()) return false;
  // A negative size would break the ordering of the end offsets.
  size = std::max(0, size);
  const int delta = size - (a.End(index) - a.End(index - 1));
  if (delta == 0) return true;
  for (size_t j = static_cast<size_t>(index); j < a.end.size(); ++j) a.end[j] += delta;
  const int start = a.ClientStart(index);
  Layout();
  // Lines before this one keep their place, so repainting starts at its own start.
  Invalidate(rowsDir ? CellRect{0, start, cols_.client, rows_.client} : CellRect{start, 0, cols_.client, rows_.client});
  return true;
}

int CellixGrid::GetColWidth(int col) const {
  return col >= 0 && static_cast<unsigned>(col) < cols_.Count() ? cols_.end[col] : 0;
}
int CellixGrid::GetRowHeight(int row) const {
  return row >= 0 && static_cast<unsigned>(row) < rows_.Count() ? rows_.end[row] : 0;
}

bool CellixGrid::SetColResize(int col, bool allow) {
  if (col < 0 || static_cast<unsigned>(col) >= cols_.Count()) return false;
  cols_.resizable[col] = allow;
  return true;
}
bool CellixGrid::GetColResize(int col) const {
  return col >= 0 && static_cast<unsigned>(col) < cols_.Count() && cols_.resizable[col];
}
bool CellixGrid::SetRowResize(int row, bool allow) {
  if (row < 0 || static_cast<unsigned>(row) >= rows_.Count()) return false;
  rows_.resizable[row] = allow;
  return true;
}
bool CellixGrid::GetRowResize(int row) const {
  return row >= 0 && static_cast<unsigned>(row) < rows_.Count() && rows_.resizable[row];
}

// ---------------------------------------------------------------- rectangles

CellRect CellixGrid::OuterRect(int row, int col) const {
  return {cols_.ClientStart(col), rows_.ClientStart(row), cols_.ClientEnd(col), rows_.ClientEnd(row)};
}

// False for cells outside the grid, which lets callers pass -1 coordinates without a test of their
// own.
bool CellixGrid::BitAt(int row, int col) const {
  if (!CellExists(row, col)) return false;
  const auto& b = bits_[col];
  const unsigned w = static_cast<unsigned>(row) / 32;
  return w < b.size() && (b[w] >> (row % 32)) & 1u;
}

// Picks the look of a header cell. Selection goes before focus, and focus before the plain style.
HeaderFace CellixGrid::FaceOf(int row, int col) const {
  if (row != 0 && col != 0) return HeaderFace::None;
  const int style = col == 0 ? props_.rowHeaderStyle : props_.colHeaderStyle;
  // The header's own bit: bit r of column 0 for a row header, bit 0 of
  // column c for a column header (the corner counts as a row header).
  const bool ownBit = col == 0 ? BitAt(row, 0) : BitAt(0, col);
  if (props_.showSelectHeaders && ownBit) return HeaderFace::PushedButton;
  // The focused header gets the look that contrasts with its neighbours: flat among push buttons,
  // a push button among the other styles. The corner is left out.
  if (props_.showFocusHeaders && ((row == 0 && col != 0 && col == focus_.col) || (col == 0 && row != 0 && row == focus_.row)))
    return style == 0 ? HeaderFace::Flat : HeaderFace::PushButton;
  if (style == 0) return HeaderFace::PushButton;
  if (style == 1) return HeaderFace::ThinRelief;
  return HeaderFace::Flat;
}

// The part of a cell left for its contents, after the grid lines or header edges are taken off the
// outer rectangle. It is not clipped to the client area.
CellRect CellixGrid::InnerRect(int row, int col) const {
  CellRect r = OuterRect(row, col);
  const HeaderFace face = FaceOf(row, col);
  const bool colHeaderShape = row == 0;  // row 0, the corner included
  switch (face) {
    case HeaderFace::None:
      // The last frozen row and column have room for a line even when grid lines are off, so the
      // border to the scrolling part stays visible.
      if (props_.horzLines || row == static_cast<int>(rows_.frozen) - 1) r.bottom -= props_.horzLineWidth;
      if (props_.vertLines || col == static_cast<int>(cols_.frozen) - 1) r.right -= props_.vertLineWidth;
      break;
    case HeaderFace::PushButton:
    case HeaderFace::PushedButton:
      r = {r.left + edgeX_, r.top + edgeY_, r.right - edgeX_, r.bottom - edgeY_};
      break;
    case HeaderFace::ThinRelief:
      if (colHeaderShape) {
        r = {r.left + 1, r.top, r.right - 1, r.bottom - props_.horzLineWidth};
      } else {
        r = {r.left, r.top + 1, r.right - props_.vertLineWidth, r.bottom - 1};
      }
      break;
    case HeaderFace::Flat:
      // The line between a flat header and the cells is reserved regardless of the line settings;
      // the one between neighbouring headers depends on them.
      if (colHeaderShape) {
        r.bottom -= props_.horzLineWidth;
        if (props_.vertLines) r.right -= props_.vertLineWidth;
      } else {
        r.right -= props_.vertLineWidth;
        if (props_.horzLines) r.bottom -= props_.horzLineWidth;
      }
      break;
  }
  // A cell smaller than its lines becomes empty instead of inverted: height 1 with a 2-pixel line
  // would put bottom above top.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

bool CellixGrid::GetCellRect(int row, int col, CellRect& out) const {
  if (!CellExists(row, col)) return false;
  out = InnerRect(row, col);
  return true;
}

// Cuts the outer rectangle to what the frozen lines and the client edge leave visible. A cell
// scrolled out in front collapses to zero size at the end of the frozen part, so callers must
// expect an empty rectangle at a valid position.
CellRect CellixGrid::VisiblePart(int row, int col) const {
  if (!CellExists(row, col)) return {};
  CellRect r = OuterRect(row, col);
  if (cols_.IsScrolled(col)) {
    if (static_cast<unsigned>(col) < cols_.first) r.left = r.right = cols_.FrozenExtent();
    r.left = std::max(r.left, cols_.FrozenExtent());
    r.right = std::min(r.right, cols_.client);
  }
  if (rows_.IsScrolled(row)) {
    if (static_cast<unsigned>(row) < rows_.first) r.top = r.bottom = rows_.FrozenExtent();
    r.top = std::max(r.top, rows_.FrozenExtent());
    r.bottom = std::min(r.bottom, rows_.client);
  }
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// ---------------------------------------------------------------- focus and selection

void CellixGrid::InvalidateCell(int row, int col) {
  // Coordinates of -1, as in a focus not yet set, and cells scrolled out of view are dropped here,
  // so callers need not check either.
  if (!CellExists(row, col) || !rows_.IsDrawn(row) || !cols_.IsDrawn(col)) return;
  Invalidate(OuterRect(row, col));
}

// Only the headers whose row or column changed are repainted; moving within a row leaves its row
// header alone.
void CellixGrid::InvalidateFocusHeaders(CellPair o, CellPair n) {
  if (o.row != n.row) {
    InvalidateCell(o.row, 0);
    InvalidateCell(n.row, 0);
  }
  if (o.col != n.col) {
    InvalidateCell(0, o.col);
    InvalidateCell(0, n.col);
  }
}

// Moves just the focus mark: selection, anchor and scroll position stay, and the host is not asked
// or told. Use MoveFocus for the full sequence. Returns false when the cell already has the focus.
bool CellixGrid::SetCellFocus(int row, int col) {
  if (row < 0 || col < 0 || CellPair{row, col} == focus_) return false;
  if (!CellExists(row, col)) return false;
  const CellPair old = focus_;
  focus_ = {row, col};
  InvalidateCell(old.row, old.col);
  InvalidateCell(row, col);
  InvalidateFocusHeaders(old, focus_);
  return true;
}

bool CellixGrid::SetAnchour(int row, int col) {
  // -1 stands for "no anchor"; other coordinates must lie in the grid.
  if (row < -1 || col < -1 || row >= static_cast<int>(rows_.Count()) || col >= static_cast<int>(cols_.Count()))
    return false;
  anchor_ = {row, col};
  return true;
}

bool CellixGrid::GetSelect(int row, int col) const { return BitAt(row, col); }

bool CellixGrid::GetColSelect(int col) const {
  if (col < 0 || static_cast<unsigned>(col) >= cols_.Count()) return false;
  const auto& b = bits_[col];
  const unsigned n = rows_.Count();
  for (unsigned w = 0; w < b.size(); ++w) {
    uint32_t word = b[w];
    // Selecting a column fills whole words, so bits beyond the last row can be set and must not
    // count. With 40 rows the last word keeps 8 bits, mask 0xFF; a multiple of 32 uses the word
    // completely.
    if (w == b.size() - 1 && n % 32) word &= (1u << (n % 32)) - 1u;
    if (word) return true;
  }
  return false;
}

bool CellixGrid::HasSelect() const {
  const unsigned n = rows_.Count();
  // Starts behind column 0, whose bits mirror selected rows for the row headers, just as bit 0 of
  // each column belongs to its header and is masked out below.
  for (unsigned c = 1; c < bits_.size(); ++c) {
    const auto& b = bits_[c];
    for (unsigned w = 0; w < b.size(); ++w) {
      uint32_t word = b[w];
      if (w == 0) word &= ~1u;  // row 0 is the header
      if (w == b.size() - 1 && n % 32) word &= (1u << (n % 32)) - 1u;
      if (word) return true;
    }
  }
  return false;
}

// Repaints the drawn cells whose bit differs from the copy taken earlier. The copy must have the
// same number of columns; a word absent on one side counts as unselected.
void CellixGrid::InvalidateChanged(const std::vector<std::vector<uint32_t>>& before) {
  // Only drawn rows matter: frozen ones, then first..drawn.
  auto visit = [&](unsigned r0, unsigned r1) {
    for (unsigned c = 0; c < bits_.size(); ++c) {
      if (!cols_.IsDrawn(c)) continue;
      for (unsigned r = r0; r < r1; ++r) {
        const unsigned w = r / 32;
        const uint32_t a = w < before[c].size() ? before[c][w] : 0;
        const uint32_t b = w < bits_[c].size() ? bits_[c][w] : 0;
        if (((a ^ b) >> (r % 32)) & 1u) InvalidateCell(static_cast<int>(r), static_cast<int>(c));
      }
    }
  };
  visit(0, std::min(rows_.frozen, rows_.Count()));
  visit(rows_.first, std::min(rows_.drawn, rows_.Count()));
}

// Empties the selection and scrolls back to the first cell behind the frozen lines, which can send
// scroll notifications. Focus and anchor are kept.
bool CellixGrid::ClearSelect(bool redraw) {
  std::vector<std::vector<uint32_t>> before;
  if (redraw) before = bits_;
  for (auto& b : bits_) std::fill(b.begin(), b.end(), 0u);
  if (redraw) InvalidateChanged(before);
  BringIntoView(static_cast<int>(rows_.frozen), static_cast<int>(cols_.frozen));
  return true;
}

// A cell already in the wanted state is left alone. Otherwise this runs as a toggle, so the focus
// moves there as well, the host may refuse, and in row or column mode the whole line changes.
bool CellixGrid::SetSelect(int row, int col, bool select, bool redraw) {
  if (!CellExists(row, col)) return false;
  if (GetSelect(row, col) == select) return true;
  return MoveFocus(row, col, SelectAction::Toggle, redraw);
}

bool CellixGrid::RedrawCell(int row, int col) {
  if (!CellExists(row, col)) return false;
  Invalidate(InnerRect(row, col));
  return true;
}

// Moves the focus, selects and sets the anchor in one step. Extend selects from the anchor to the
// target, Plain only the target, Toggle flips it. Returns false, with nothing changed, for an
// invalid target or when the host refuses; true without any notice when a Plain or Extend call
// would change neither focus nor anchor.
bool CellixGrid::MoveFocus(int r, int c, SelectAction action, bool redraw) {
  CellPair newAnchor;
  const bool multi = props_.multiSelect;
  auto anchorFromCurrent = [&] {
    newAnchor.row = (multi && anchor_.row >= 0) ? anchor_.row : r;
    newAnchor.col = (multi && anchor_.col >= 0) ? anchor_.col : c;
  };
  switch (action) {
    case SelectAction::Extend:
      // A missing coordinate is taken from the focus. This has to precede anchorFromCurrent, which
      // reads r and c by reference and may use them as the new anchor.
      if (r < 0) r = focus_.row;
      if (c < 0) c = focus_.col;
      if (r < 0 || c < 0) return false;
      anchorFromCurrent();
      if (CellPair{r, c} == focus_ && newAnchor == anchor_) return true;
      break;
    case SelectAction::Plain:
      newAnchor = {r, c};
      if (CellPair{r, c} == focus_ && newAnchor == anchor_) return true;
      if (r < 0 || c < 0) return false;
      break;
    case SelectAction::Toggle:
      if (r < 0 || c < 0) return false;
      anchorFromCurrent();
      break;
  }
  if (!CellExists(r, c)) return false;

  CellixFocus fr{anchor_.row, anchor_.col, focus_.row, focus_.col, r, c, true};
  if (host_) host_->NotifyFocus(fr);
  if (!fr.allow) return false;

  // Scrolling comes before the selection changes, so the repaint tests further down work with the
  // lines that are now drawn.
  if (props_.autoScroll) BringIntoView(r, c);

  int r0 = r, r1 = r, c0 = c, c1 = c;
  if (action != SelectAction::Toggle) {
    r0 = std::min(newAnchor.row, r);
    r1 = std::max(newAnchor.row, r);
    c0 = std::min(newAnchor.col, c);
    c1 = std::max(newAnchor.col, c);
  }
  // u is the mode for this call: 0 selects whole rows, 1 whole columns, other values a block. A
  // range touching a header switches it: in mode 2 with multiSelect, an anchor at (0, 3) and a
  // target at (0, 5) select columns 3 to 5 completely.
  int u = props_.selectMode;
  if (r0 == 0 && props_.selectMode != 0 && multi) {
    u = 1;
  } else if (c0 == 0 && props_.selectMode != 1 && multi) {
    u = 0;
  }

  const unsigned nRows = rows_.Count();
  const unsigned words = WordsFor(nRows);
  std::vector<std::vector<uint32_t>> before;
  if (redraw) before = bits_;
  auto setRows = [&](std::vector<uint32_t>& b, int from, int to) {
    // Row 0 is skipped, so a range that starts in the header marks only the rows below it.
    for (int i = std::max(from, 1); i <= to; ++i) b[i / 32] |= 1u << (i % 32);
  };
  const uint32_t mask = 1u << (r % 32);
  for (unsigned j = 0; j < bits_.size(); ++j) {
    auto& cur = bits_[j];
    cur.resize(words, 0u);
    // Column 0 is never part of a block or column selection; row selection still sets its bits,
    // which is what FaceOf reads for the row headers.
    const bool inRange = static_cast<int>(j) >= c0 && static_cast<int>(j) <= c1 && j != 0;
    std::vector<uint32_t> nb(words, 0u);
    if (action != SelectAction::Toggle) {
      if (u == 0) setRows(nb, r0, r1);
      else if (u == 1) { if (inRange) std::fill(nb.begin(), nb.end(), 0xFFFFFFFFu); }
      else if (inRange) setRows(nb, r0, r1);
    } else {
      // With multiple selection the other cells keep their state; without it nb stays empty, and
      // so the toggle drops everything else.
      if (multi) nb = cur;
      if (u == 1) {
        if (inRange)
          for (unsigned w = 0; w < words; ++w) nb[w] = ~cur[w];
      } else if (u == 0 || inRange) {
        const unsigned w = static_cast<unsigned>(r) / 32;
        // Flips one row: for r = 37 that is word 1 and mask 32. In single selection the extra &
        // mask removes the other rows of the same word.
        nb[w] = multi ? (cur[w] ^ mask) : ((cur[w] ^ mask) & mask);
      }
    }
    cur.swap(nb);
  }

  const CellPair oldFocus = focus_;
  focus_ = {r, c};
  if (redraw) {
    // Runs after the new bits and the focus are stored, because it compares the copy with the
    // current state. Without redraw the caller has to see to repainting.
    InvalidateChanged(before);
    InvalidateCell(oldFocus.row, oldFocus.col);
    InvalidateCell(r, c);
    if (props_.showFocusHeaders) InvalidateFocusHeaders(oldFocus, focus_);
  }
  anchor_ = newAnchor;
  CellixSelect sel{anchor_.row, anchor_.col, oldFocus.row, oldFocus.col, c, r, true};
  if (host_) host_->NotifySelect(sel);
  return true;
}

// Scrolls both axes as little as needed to show a cell. Unlike ScrollTo it sends nothing when no
// scrolling is needed, and one CELLIX_SCROLLING record covers both directions, so a refusal stops
// both.
void CellixGrid::BringIntoView(int row, int col) {
  unsigned top = rows_.first, left = cols_.first;
  // Lines outside the grid and frozen ones keep the position. A line before the view becomes the
  // first one; a line ending past the client edge is brought in from the far side.
  auto target = [](const CellixAxis& a, int i, unsigned cur) -> unsigned {
    if (i < 0 || static_cast<unsigned>(i) >= a.Count() || !a.IsScrolled(i)) return cur;
    if (static_cast<unsigned>(i) < cur) return static_cast<unsigned>(i);
    if (a.ClientEnd(i) > a.client) return a.FirstShowing(static_cast<unsigned>(i));
    return cur;
  };
  top = target(rows_, row, top);
  left = target(cols_, col, left);
  if (top == rows_.first && left == cols_.first) return;
  const int prevLeft = static_cast<int>(cols_.first), prevTop = static_cast<int>(rows_.first);
  CellixScroll rec{prevLeft, prevTop, static_cast<int>(left), static_cast<int>(top), true};
  if (host_) host_->NotifyScroll(CELLIX_SCROLLING, rec);
  if (rec.allow) {
    rows_.first = top;
    cols_.first = left;
    Layout();
    Invalidate(ClientRect());
    if (!IsDeferred() && host_) host_->PlaceEdit();
  }
  CellixScroll done{prevLeft, prevTop, static_cast<int>(cols_.first), static_cast<int>(rows_.first), true};
  if (host_) host_->NotifyScroll(CELLIX_SCROLLED, done);
}

// Translates a scroll bar command into a wanted first line. Values may lie out of range, such as
// -1 for a step back from 0, since ScrollTo limits them.
void CellixGrid::Scroll(bool vertical, ScrollCmd cmd, int track) {
  const CellixAxis& a = vertical ? rows_ : cols_;
  long req = a.first;
  switch (cmd) {
    case ScrollCmd::LineBack: req = static_cast<long>(a.first) - 1; break;
    case ScrollCmd::LineForward: req = static_cast<long>(a.first) + 1; break;
    case ScrollCmd::PageBack: req = a.PageBackFirst(); break;
    // The first line that was not completely visible becomes the new top, so a cut-off line is
    // shown again in full.
    case ScrollCmd::PageForward: req = a.last; break;
    case ScrollCmd::Thumb: req = a.ThumbLine(track); break;
    case ScrollCmd::First: req = 1; break;
    case ScrollCmd::Last: req = a.MaxFirst(); break;
  }
  ScrollTo(vertical, req);
}

// Returns false only without a focused cell behind the headers. Otherwise the key counts as used,
// even if the host refuses the move.
bool CellixGrid::NavigateKey(NavKey key, bool extend) {
  if (focus_.row < 1 || focus_.col < 1) return false;
  const int lastRow = static_cast<int>(rows_.Count()) - 1, lastCol = static_cast<int>(cols_.Count()) - 1;
  int r = focus_.row, c = focus_.col;
  switch (key) {
    case NavKey::PageUp: {
      const long oldTop = rows_.first;
      // The page start is computed before scrolling, and the focus moves by the same number of
      // lines: with the top going from 6 to 2, focus row 7 becomes 3.
      const long pos = rows_.PageBackFirst();
      SetTopRow(pos);
      r = std::max<long>(r - (oldTop - pos), rows_.frozen);
      break;
    }
    case NavKey::PageDown: {
      // Taken before SetTopRow, since the new layout changes both first and last. With first 2 and
      // last 6, focus row 3 moves to 7.
      const long amount = static_cast<long>(rows_.last) - static_cast<long>(rows_.first);
      SetTopRow(rows_.last);
      r = static_cast<int>(std::min<long>(r + amount, lastRow));
      break;
    }
    case NavKey::End:
      if (lastRow < 1 || lastCol < 1) return true;
      r = lastRow;
      c = lastCol;
      break;
    case NavKey::Home:
      if (lastRow < 1 || lastCol < 1) return true;
      r = c = 1;
      break;
    case NavKey::Left: c = std::max(1, c - 1); break;
    case NavKey::Up: r = std::max(1, r - 1); break;
    case NavKey::Right: c = std::min(lastCol, c + 1); break;
    case NavKey::Down: r = std::min(lastRow, r + 1); break;
  }
  MoveFocus(r, c, extend ? SelectAction::Extend : SelectAction::Plain, true);
  return true;
}

// ---------------------------------------------------------------- resizing

ResizeTarget CellixGrid::FindResizeEdge(int x, int y) const {
  constexpr int kGrip = 5;
  auto nearest = [&](const CellixAxis& a, int p) {
    int best = -1, bestDist = kGrip;
    for (unsigned i = a.first; i < a.drawn; ++i) {
      if (!a.resizable[i]) continue;
      const int d = std::abs(a.ClientEnd(i) - p);
      // The strict comparison keeps the earlier line when two edges are equally near.
      if (d < bestDist) {
        bestDist = d;
        best = static_cast<int>(i);
      }
    }
    return best;
  };
  if (rows_.Count() == 0 || cols_.Count() == 0) return {};
  if (props_.resizeCols && x > cols_.FrozenExtent() + kGrip && y >= 0 && y < rows_.ClientEnd(0)) {
    const int i = nearest(cols_, x);
    if (i >= 0) return {true, i};
  }
  if (props_.resizeRows && y > rows_.FrozenExtent() + kGrip && x >= 0 && x < cols_.ClientEnd(0)) {
    const int i = nearest(rows_, y);
    if (i >= 0) return {false, i};
  }
  return {};
}

int CellixGrid::LimitResizeLine(const ResizeTarget& t, int pos) const {
  const CellixAxis& a = t.columns ? cols_ : rows_;
  // The upper bound is raised to start + 1 when the line starts beyond the client edge, because
  // std::clamp needs its bounds in order. With start 80 and client 60 the result is 81.
  return std::clamp(pos, a.ClientStart(t.index) + 1, std::max(a.client, a.ClientStart(t.index) + 1));
}

// The line becomes at least one pixel wide or high. SetSize takes a flag for rows, hence the
// negation of columns.
void CellixGrid::FinishResize(const ResizeTarget& t, int pos) {
  if (!t.IsValid()) return;
  const CellixAxis& a = t.columns ? cols_ : rows_;
  const int size = std::max(1, pos - a.ClientStart(t.index));
  SetSize(!t.columns, t.index, size);
}

// Gives range, position and page in pixels behind the frozen lines, the same measure ThumbLine
// reads. With ten 20-pixel lines, one frozen, client 100 and first 6, the range is 180, the
// position 100 and the page 81.
ScrollBarInfo CellixGrid::ScrollBar(bool vertical) const {
  const CellixAxis& a = vertical ? rows_ : cols_;
  ScrollBarInfo s;
  const unsigned n = a.Count();
  if (n == 0) return s;
  const int fe = a.FrozenExtent();
  s.range = std::max(0, a.End(static_cast<long>(n) - 1) - fe);
  s.position = std::max(0, a.End(static_cast<long>(a.first) - 1) - fe);
  // If not even the first line fits, last equals first and the page would shrink to one pixel; the
  // full size of that line is used instead.
  const int pageEnd = (a.first == a.last && a.last < n) ? a.End(a.last) : a.End(static_cast<long>(a.last) - 1);
  s.page = std::max(0, pageEnd - a.End(static_cast<long>(a.first) - 1) + 1);
  return s;
}

}  // namespace cellix
