// The grid control's model: rows and columns with their sizes, frozen leading
// lines, scrolling, the focus cell, the anchor, the selection bits and the
// selection rules. It stores no cell contents and knows nothing of windows:
// the window layer gives it the client size and font-derived default sizes,
// and receives invalidations and notifications through CellixHost.
#pragma once

#include <cstdint>
#include <vector>

namespace cellix {

// Colour in the COLORREF layout 0x00BBGGRR.
using Colour = uint32_t;
constexpr Colour CellixRGB(unsigned r, unsigned g, unsigned b) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

// The look and behaviour of a grid (messages 1046/1047).
struct CellixProperties {
  bool vertLines = true;        // vertical line at the right edge of every column
  bool horzLines = true;        // horizontal line at the bottom of every row
  int horzLineWidth = 1;        // pixels
  int vertLineWidth = 1;        // pixels
  Colour horzLineColour = CellixRGB(128, 128, 128);
  Colour vertLineColour = CellixRGB(128, 128, 128);
  Colour backColour = CellixRGB(240, 240, 240);  // the window sets the system button face
  bool resizeCols = true;
  bool resizeRows = true;
  bool partialRows = true;      // a partly visible last row is drawn
  bool partialCols = true;
  int selectMode = 2;           // 0 whole rows, 1 whole columns, 2 cells
  bool multiSelect = false;
  bool autoHideVScroll = false;
  bool autoHideHScroll = false;
  bool showFocusHeaders = true;
  bool showSelectHeaders = true;
  bool autoScroll = true;
  int rowHeaderStyle = 1;       // 0 push button, 1 thin relief, 2 flat
  int colHeaderStyle = 1;

  bool operator==(const CellixProperties&) const = default;
};

// Row first, then column, as the messages carry them.
struct CellPair {
  int row = -1;
  int col = -1;
  bool operator==(const CellPair&) const = default;
};

// A rectangle in client pixels, right and bottom exclusive.
struct CellRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Intersects(const CellRect& o) const {
    return !IsEmpty() && !o.IsEmpty() && left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
  CellRect Union(const CellRect& o) const;
  CellRect Intersect(const CellRect& o) const;
  bool operator==(const CellRect&) const = default;
};

// Notification records raised by the model (codes 8, 9, 10 and 11).
struct CellixFocus {
  int anchorRow, anchorCol, focusRow, focusCol, newRow, newCol;
  bool allow;
};
struct CellixSelect {
  int anchorRow, anchorCol, prevFocusRow, prevFocusCol;
  int newFocusCol, newFocusRow;  // column first, as the record has it
  bool allow;
};
struct CellixScroll {
  int prevLeftCol, prevTopRow, newLeftCol, newTopRow;
  bool allow;
};

enum CellixCode : int {
  CELLIX_LBUTTONDOWN = 1,
  CELLIX_LBUTTONUP = 2,
  CELLIX_MOUSEMOVE = 3,
  CELLIX_DBLCLICK = 4,
  CELLIX_EDITSTART = 5,
  CELLIX_EDITEND = 6,
  CELLIX_EDITCOLOR = 7,
  CELLIX_FOCUSCHANGE = 8,
  CELLIX_SELECTCHANGE = 9,
  CELLIX_SCROLLING = 10,
  CELLIX_SCROLLED = 11,
  CELLIX_SETFOCUS = 12,
  CELLIX_KILLFOCUS = 13,
  CELLIX_KEY = 14,
  CELLIX_CHAR = 15,
};

// What the model asks of the window that shows it.
class CellixHost {
 public:
  virtual ~CellixHost() = default;
  // A rectangle to repaint (already past the deferred-drawing step).
  virtual void Invalidate(const CellRect& rect) = 0;
  // Notification 8; the parent clears allow to veto.
  virtual void NotifyFocus(CellixFocus& rec) = 0;
  // Notification 9.
  virtual void NotifySelect(CellixSelect& rec) = 0;
  // Notifications 10 (vetoable through allow) and 11.
  virtual void NotifyScroll(int code, CellixScroll& rec) = 0;
  // The scroll bars are to follow the layout (not called while deferred).
  virtual void UpdateScrollBars() = 0;
  // The in-place edit is to follow its cell (not called while deferred).
  virtual void PlaceEdit() = 0;
};

// Extension of a focus move: plain, extend from the anchor, toggle.
enum class SelectAction { Plain = 0, Extend = 1, Toggle = 2 };

enum class ScrollCmd { LineBack, LineForward, PageBack, PageForward, Thumb, First, Last };

enum class NavKey { PageUp, PageDown, End, Home, Left, Up, Right, Down };

enum class HeaderFace { None, PushButton, PushedButton, ThinRelief, Flat };

// One direction of the grid: the rows or the columns.
class CellixAxis {
 public:
  unsigned Count() const { return static_cast<unsigned>(end.size()); }
  // end(i): the far edge of line i in content pixels; end(-1) is 0 and
  // indexes past the last line give the last line's end.
  int End(long i) const;
  int FrozenExtent() const { return End(static_cast<long>(frozen) - 1); }
  int ScrollOffset() const { return End(static_cast<long>(first) - 1) - FrozenExtent(); }
  bool IsScrolled(long i) const { return i >= static_cast<long>(frozen); }
  // Client positions of a line's edges.
  int ClientStart(long i) const { return End(i - 1) - (IsScrolled(i) ? ScrollOffset() : 0); }
  int ClientEnd(long i) const { return End(i) - (IsScrolled(i) ? ScrollOffset() : 0); }

  // Finds the last line and the drawn lines for the current first line.
  void Layout();
  // The largest first line allowed, and a request limited to the rules.
  unsigned MaxFirst() const;
  unsigned LimitFirst(long requested) const;
  // The smallest first line whose page ends just before the current one.
  unsigned PageBackFirst() const;
  // The line whose start lies nearest to the frozen extent + track.
  long ThumbLine(int track) const;
  // Line under a client coordinate, -1 outside the lines.
  int HitTest(int coord) const;
  // Smallest first line that shows the far edge of line i.
  unsigned FirstShowing(unsigned i) const;
  // Whether line i is drawn (frozen or between first and drawn).
  bool IsDrawn(long i) const {
    return i >= 0 && ((i < static_cast<long>(frozen) && i < static_cast<long>(Count())) ||
                      (i >= static_cast<long>(first) && i < static_cast<long>(drawn)));
  }

  std::vector<int> end;              // cumulative end offsets
  std::vector<uint8_t> resizable;    // one flag a line
  unsigned frozen = 1;               // lines that never scroll
  unsigned first = 1;                // top row or left column
  unsigned last = 0;                 // bottom row or right column: first not wholly visible
  unsigned drawn = 0;                // one past the last drawn line
  int client = 0;                    // client height or width
  int cellAreaEnd = 0;               // far edge of the drawn cells, within the client
  bool partial = true;               // a partly visible last line is drawn
};

// Scroll bar values as the window bar takes them: positions 0..range, a page
// of page pixels.
struct ScrollBarInfo {
  int range = 0;
  int position = 0;
  int page = 0;
};

// A mouse resize in progress: which line, and in which direction.
struct ResizeTarget {
  bool columns = true;
  int index = -1;
  bool IsValid() const { return index >= 0; }
};

class CellixGrid {
 public:
  explicit CellixGrid(CellixHost* host = nullptr) : host_(host) {}
  void SetHost(CellixHost* host) { host_ = host; }

  // Window-given measures.
  void SetClientSize(int width, int height);
  CellRect ClientRect() const { return {0, 0, cols_.client, rows_.client}; }
  // Default sizes of added lines, from the font: rows 5/4 of the character
  // height, columns 10 average character widths.
  void SetDefaultSizes(int rowHeight, int colWidth) { defRowHeight_ = rowHeight; defColWidth_ = colWidth; }
  static int DefaultRowHeight(int charHeight) { return charHeight * 5 / 4; }
  static int DefaultColWidth(int avgCharWidth) { return avgCharWidth * 10; }
  // Edge sizes of a push-button face.
  void SetEdgeSizes(int x, int y) { edgeX_ = x; edgeY_ = y; }

  // Counts (messages 1034-1037).
  bool SetNumCols(unsigned n) { return SetCount(false, n); }
  bool SetNumRows(unsigned n) { return SetCount(true, n); }
  unsigned GetNumCols() const { return cols_.Count(); }
  unsigned GetNumRows() const { return rows_.Count(); }

  // Scroll position (1038-1045).
  void SetTopRow(long row) { ScrollTo(true, row); }
  void SetLeftCol(long col) { ScrollTo(false, col); }
  unsigned GetTopRow() const { return rows_.first; }
  unsigned GetLeftCol() const { return cols_.first; }
  void SetScrollTop(unsigned rows) { SetFrozen(true, rows); }
  void SetScrollLeft(unsigned cols) { SetFrozen(false, cols); }
  unsigned GetScrollTop() const { return rows_.frozen; }
  unsigned GetScrollLeft() const { return cols_.frozen; }
  unsigned GetBottomRow() const { return rows_.last; }
  unsigned GetRightCol() const { return cols_.last; }

  void SetProperties(const CellixProperties& props);
  const CellixProperties& Properties() const { return props_; }

  // Sizes (1048-1055): the getters give the cumulative end, 0 for no line.
  bool SetColWidth(int col, int width) { return SetSize(false, col, width); }
  bool SetRowHeight(int row, int height) { return SetSize(true, row, height); }
  int GetColWidth(int col) const;
  int GetRowHeight(int row) const;
  bool SetColResize(int col, bool allow);
  bool GetColResize(int col) const;
  bool SetRowResize(int row, bool allow);
  bool GetRowResize(int row) const;

  // Deferred drawing (1056): false defers, true resumes when the nesting ends.
  void SetDrawMode(bool draw);
  bool IsDeferred() const { return nesting_ > 0; }
  // Every invalidation goes through here.
  void Invalidate(const CellRect& rect);

  bool CellExists(int row, int col) const {
    return row >= 0 && col >= 0 && static_cast<unsigned>(row) < rows_.Count() &&
           static_cast<unsigned>(col) < cols_.Count();
  }
  // The cell's inner rectangle in client coordinates (1057).
  bool GetCellRect(int row, int col, CellRect& out) const;
  CellRect OuterRect(int row, int col) const;
  CellRect InnerRect(int row, int col) const;
  // The part the in-place edit may cover.
  CellRect VisiblePart(int row, int col) const;
  HeaderFace FaceOf(int row, int col) const;

  CellPair GetCellFocus() const { return focus_; }
  bool SetCellFocus(int row, int col);
  bool SetSelect(int row, int col, bool select, bool redraw);
  bool GetSelect(int row, int col) const;
  bool GetColSelect(int col) const;
  bool HasSelect() const;
  bool ClearSelect(bool redraw);
  bool SetAnchour(int row, int col);
  CellPair GetAnchour() const { return anchor_; }
  CellPair GetCellFromPosition(int x, int y) const { return {rows_.HitTest(y), cols_.HitTest(x)}; }
  bool RedrawCell(int row, int col);

  // The selection rule: moves the focus to (row, col).
  bool MoveFocus(int row, int col, SelectAction action, bool redraw);
  // Scrolls so that the cell shows (focus changes, ClearSelect, the edit).
  void BringIntoView(int row, int col);
  // Scroll bar requests; track is the thumb position for Thumb.
  void Scroll(bool vertical, ScrollCmd cmd, int track = 0);
  // Navigation keys on a data focus cell; false when the focus is not one.
  bool NavigateKey(NavKey key, bool extend);

  // Mouse resizing.
  ResizeTarget FindResizeEdge(int x, int y) const;
  int LimitResizeLine(const ResizeTarget& t, int pos) const;
  void FinishResize(const ResizeTarget& t, int pos);

  ScrollBarInfo ScrollBar(bool vertical) const;

  const CellixAxis& Rows() const { return rows_; }
  const CellixAxis& Cols() const { return cols_; }
  // The cell area: from the client's top-left to the drawn cells' far edges.
  CellRect CellArea() const { return {0, 0, cols_.cellAreaEnd, rows_.cellAreaEnd}; }

  // Edit cell kept for the window's in-place edit.
  CellPair EditCell() const { return editCell_; }
  void SetEditCell(CellPair c) { editCell_ = c; }

  // Selection bits of one column (one bit per row); for tests and painting.
  const std::vector<uint32_t>& ColumnBits(int col) const { return bits_[col]; }
  static unsigned WordsFor(unsigned rows) { return rows == 0 ? 0 : (rows - 1) / 32 + 1; }

  void Layout();

 private:
  bool SetCount(bool rows, unsigned n);
  void ScrollTo(bool vertical, long requested);
  void SetFrozen(bool rows, unsigned n);
  bool SetSize(bool rows, int index, int size);
  bool BitAt(int row, int col) const;
  void InvalidateChanged(const std::vector<std::vector<uint32_t>>& before);
  void InvalidateCell(int row, int col);
  void InvalidateFocusHeaders(CellPair oldFocus, CellPair newFocus);
  void ResumeDrawing();

  CellixHost* host_;
  CellixProperties props_;
  CellixAxis rows_, cols_;
  std::vector<std::vector<uint32_t>> bits_;  // per column
  CellPair anchor_;
  CellPair focus_;
  CellPair editCell_;
  int defRowHeight_ = 20;
  int defColWidth_ = 80;
  int edgeX_ = 2, edgeY_ = 2;
  int nesting_ = 0;
  CellRect deferred_;
};

}  // namespace cellix
