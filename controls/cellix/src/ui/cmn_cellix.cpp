/*
 * Forwards typed grid calls to a window as CXM_ messages and turns the answers back into bools,
 * counts and cells. Create makes the window and stores it in window_, and every call after that
 * goes through Send, which hands window_ to the platform layer. A single index or count travels as
 * a plain number in lParam. A cell, rectangle or property record travels as the address of a
 * struct, which the receiver reads or fills before Send returns. DrawButton stands apart: it sends
 * nothing and paints straight onto the given device context.
 */
#include "cellix/ui/cmn_cellix.h"

#include <wx/settings.h>

#include "cellix/ui/button_face.h"
#include "cellix/ui/cellix_window.h"
#include "platform/ui/window_class.h"

namespace cellix {

namespace ui = platform::ui;

CmnCellix::~CmnCellix() { DestroyWindow(); }

// window_ is emptied before Destroy, so code that comes back here during the destruction finds no
// window. For the same reason a second call does nothing.
void CmnCellix::DestroyWindow() {
  if (wxWindow* w = window_.get()) {
    window_ = nullptr;
    w->Destroy();
  }
}

// The new window is made before the old one goes, so a failed creation returns false and leaves
// the current window in use. For a moment both exist under their parents.
bool CmnCellix::Create(long style, const wxRect& rect, wxWindow* parent, wxWindowID id) {
  wxWindow* w = ui::CreateWindowOfClass(kCellixClassName, parent, id, style, rect);
  if (!w) return false;
  DestroyWindow();
  window_ = w;
  return true;
}

// Callers read their local structs as soon as this returns, so it relies on the message being
// handled synchronously. A posted message would leave them with a dangling address.
std::intptr_t CmnCellix::Send(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) const {
  return ui::SendMessage(window_.get(), msg, wParam, lParam);
}

namespace {
// Takes a non-const reference because some receivers write the answer back into the same pair.
std::intptr_t CellParam(CellPair& c) { return ui::ToParam(&c); }
}  // namespace

// False does not always mean failure: setting the count the grid already has answers false too.
bool CmnCellix::SetNumCols(unsigned n) { return Send(CXM_SETNUMCOLS, 0, n) != 0; }
unsigned CmnCellix::GetNumCols() const { return static_cast<unsigned>(Send(CXM_GETNUMCOLS)); }
bool CmnCellix::SetNumRows(unsigned n) { return Send(CXM_SETNUMROWS, 0, n) != 0; }
unsigned CmnCellix::GetNumRows() const { return static_cast<unsigned>(Send(CXM_GETNUMROWS)); }
bool CmnCellix::SetTopRow(unsigned row) { return Send(CXM_SETTOPROW, 0, row) != 0; }
unsigned CmnCellix::GetTopRow() const { return static_cast<unsigned>(Send(CXM_GETTOPROW)); }
bool CmnCellix::SetLeftCol(unsigned col) { return Send(CXM_SETLEFTCOL, 0, col) != 0; }
unsigned CmnCellix::GetLeftCol() const { return static_cast<unsigned>(Send(CXM_GETLEFTCOL)); }
bool CmnCellix::SetScrollTop(unsigned rows) { return Send(CXM_SETSCROLLTOP, 0, rows) != 0; }
unsigned CmnCellix::GetScrollTop() const { return static_cast<unsigned>(Send(CXM_GETSCROLLTOP)); }
bool CmnCellix::SetScrollLeft(unsigned cols) { return Send(CXM_SETSCROLLLEFT, 0, cols) != 0; }
unsigned CmnCellix::GetScrollLeft() const { return static_cast<unsigned>(Send(CXM_GETSCROLLLEFT)); }
bool CmnCellix::SetGridProperties(const CellixProperties* props) {
  return Send(CXM_SETGRIDPROPERTIES, 0, ui::ToParam(props)) != 0;
}
bool CmnCellix::GetGridProperties(CellixProperties* props) const {
  return Send(CXM_GETGRIDPROPERTIES, 0, ui::ToParam(props)) != 0;
}
// Set and get are not symmetric. This takes the width of one column, while GetColWidth answers the
// column's right end: after widths 30, 40 and 50 it gives 120 for column 2.
bool CmnCellix::SetColWidth(int col, int width) {
  return Send(CXM_SETCOLWIDTH, static_cast<std::uintptr_t>(width), col) != 0;
}
int CmnCellix::GetColWidth(int col) const { return static_cast<int>(Send(CXM_GETCOLWIDTH, 0, col)); }
bool CmnCellix::SetRowHeight(int row, int height) {
  return Send(CXM_SETROWHEIGHT, static_cast<std::uintptr_t>(height), row) != 0;
}
int CmnCellix::GetRowHeight(int row) const { return static_cast<int>(Send(CXM_GETROWHEIGHT, 0, row)); }
bool CmnCellix::SetColResize(int col, bool allow) { return Send(CXM_SETCOLRESIZE, allow, col) != 0; }
bool CmnCellix::GetColResize(int col) const { return Send(CXM_GETCOLRESIZE, 0, col) != 0; }
bool CmnCellix::SetRowResize(int row, bool allow) { return Send(CXM_SETROWRESIZE, allow, row) != 0; }
bool CmnCellix::GetRowResize(int row) const { return Send(CXM_GETROWRESIZE, 0, row) != 0; }
bool CmnCellix::SetDrawMode(bool draw) { return Send(CXM_SETDRAWMODE, draw) != 0; }

// The message's own answer is dropped, so callers must pass a cell that exists.
ui::Rect CmnCellix::GetCellRect(int row, int col) const {
  CellixCellRectArg arg;
  arg.row = row;
  arg.col = col;
  Send(CXM_GETCELLRECT, 0, ui::ToParam(&arg));
  return arg.rect;
}

// The pair starts with the caller's values, so they stay as they were when nothing is written
// back. The result is true in either case.
bool CmnCellix::GetCellFocus(int& row, int& col) const {
  CellPair c{row, col};
  Send(CXM_GETCELLFOCUS, 0, CellParam(c));
  row = c.row;
  col = c.col;
  return true;
}

// Starting from -1, -1 makes the comparison fail for any real cell when no focus is reported.
bool CmnCellix::IsCellFocus(int row, int col) const {
  CellPair c{-1, -1};
  Send(CXM_GETCELLFOCUS, 0, CellParam(c));
  return c.row == row && c.col == col;
}

bool CmnCellix::SetCellFocus(int row, int col) {
  CellPair c{row, col};
  return Send(CXM_SETCELLFOCUS, 0, CellParam(c)) != 0;
}

// lParam is taken by the cell's address, so both flags are packed into wParam.
bool CmnCellix::SetSelect(int row, int col, bool select, bool redraw) {
  CellPair c{row, col};
  return Send(CXM_SETSELECT, ui::MakeLong(select ? 1 : 0, redraw ? 1 : 0), CellParam(c)) != 0;
}

bool CmnCellix::GetSelect(int row, int col) const {
  CellPair c{row, col};
  return Send(CXM_GETSELECT, 0, CellParam(c)) != 0;
}

bool CmnCellix::GetColSelect(int col) const { return Send(CXM_GETCOLSELECT, 0, col) != 0; }
bool CmnCellix::HasSelect() const { return Send(CXM_HASSELECT) != 0; }
bool CmnCellix::ClearSelect(bool redraw) { return Send(CXM_CLEARSELECT, redraw) != 0; }

bool CmnCellix::SetAnchour(int row, int col, bool flag) {
  CellPair c{row, col};
  return Send(CXM_SETANCHOUR, flag, CellParam(c)) != 0;
}

bool CmnCellix::GetAnchour(int& row, int& col) const {
  CellPair c{row, col};
  Send(CXM_GETANCHOUR, 0, CellParam(c));
  row = c.row;
  col = c.col;
  return true;
}

// Null when no edit is open. The control goes away when the edit ends, so fetch it again rather
// than keep it.
wxTextCtrl* CmnCellix::GetEdit() const { return reinterpret_cast<wxTextCtrl*>(Send(CXM_GETEDIT)); }

bool CmnCellix::GetEditPosition(int& row, int& col) const {
  CellPair c{row, col};
  Send(CXM_GETEDITPOSITION, 0, CellParam(c));
  row = c.row;
  col = c.col;
  return true;
}

// The two slots go out as y, x and come back as row, column, so the vertical value is first both
// ways. Outside the cells a slot comes back as -1.
bool CmnCellix::GetCellFromPosition(wxPoint point, int& row, int& col) const {
  int v[2] = {point.y, point.x};
  Send(CXM_GETCELLFROMPOSITION, 0, ui::ToParam(v));
  row = v[0];
  col = v[1];
  return true;
}

bool CmnCellix::StartEdit() { return Send(CXM_STARTEDIT) != 0; }
bool CmnCellix::EndEdit(bool cancel) { return Send(CXM_ENDEDIT, cancel) != 0; }

bool CmnCellix::RedrawCell(int row, int col, bool now) {
  CellPair c{row, col};
  return Send(CXM_REDRAWCELL, now, CellParam(c)) != 0;
}

unsigned CmnCellix::GetBottomRow() const { return static_cast<unsigned>(Send(CXM_GETBOTTOMROW)); }
unsigned CmnCellix::GetRightCol() const { return static_cast<unsigned>(Send(CXM_GETRIGHTCOL)); }

void CmnCellix::DrawButton(wxDC& dc, const wxBitmap& image, const wxRect& cell, bool pressed) const {
  if (!image.IsOk()) return;
  const int w = image.GetWidth(), h = image.GetHeight();
  const int cellRight = cell.x + cell.width, cellBottom = cell.y + cell.height;
  // Centres the image with integer halves: a cell from 10 to 91 and an image 16 wide give 50 - 8 =
  // 42.
  const int left = (cell.x + cellRight) / 2 - w / 2;
  const int top = (cell.y + cellBottom) / 2 - h / 2;
  int ex = wxSystemSettings::GetMetric(wxSYS_EDGE_X);
  int ey = wxSystemSettings::GetMetric(wxSYS_EDGE_Y);
  // GetMetric answers -1 where the platform has no such metric, hence the fallback.
  if (ex <= 0) ex = 2;
  if (ey <= 0) ey = 2;
  // The edge is two pixels wide; a wider system edge leaves a margin.
  wxRect outer(left - ex, top - ey, w + 2 * ex, h + 2 * ey);
  // Brings the frame to two pixels around the image whatever the metric: with an edge of 3 it
  // shrinks by 1, with an edge of 1 it grows by 1.
  outer.Deflate(ex - 2, ey - 2);
  wxRect inner = DrawEdge3D(dc, outer, pressed);
  inner = wxRect(left, top, w, h);
  // The bitmap is drawn with its mask, so this colour shows through its transparent pixels.
  FillRect(dc, inner, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  if (pressed) {
    FillRect(dc, wxRect(inner.x, inner.y, inner.width, 1), *wxWHITE);
    FillRect(dc, wxRect(inner.x, inner.y + 1, 1, inner.height - 1), *wxWHITE);
    // Shifted by one pixel and one pixel smaller: the pressed look.
    wxDCClipper clip(dc, wxRect(inner.x + 1, inner.y + 1, w - 1, h - 1));
    // The clip cuts off the last row and column of the shifted image, which would otherwise paint
    // over the edge.
    dc.DrawBitmap(image, inner.x + 1, inner.y + 1, true);
  } else {
    dc.DrawBitmap(image, inner.x, inner.y, true);
  }
}

}  // namespace cellix
