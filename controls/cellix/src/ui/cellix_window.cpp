/*
 * Puts a scrolling, selectable cell grid into a wxWidgets window that is driven by numbered
 * messages. Layout, focus, selection and scroll state live in grid_; the window turns paint, size,
 * mouse, key and scroll events into calls on it, and grid_ has the window as its host for
 * repaints, notifications and scroll bars. The parent's answers to notifications decide whether a
 * cell gets the default drawing, a press is tracked, or an edit may start or end. One text control
 * at a time is the open edit, and edit_ must change together with the grid's edit cell.
 */
#include "cellix/ui/cellix_window.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "cellix/ui/button_face.h"
#include "platform/ui/graph_dc.h"
#include "platform/ui/window_class.h"

namespace cellix {

namespace ui = platform::ui;

namespace {

wxColour SysColour(wxSystemColour c) { return wxSystemSettings::GetColour(c); }

wxColour FromRef(Colour c) { return ui::ToWxColour(c); }

// CellRect ends are exclusive, so the width is a plain subtraction: {10, 5, 30, 25} becomes a 20
// by 20 wxRect at 10, 5.
wxRect ToWx(const CellRect& r) { return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

ui::Rect ToUi(const CellRect& r) { return ui::Rect{r.left, r.top, r.right, r.bottom}; }

int EdgeMetric(wxSystemMetric m) {
  const int v = wxSystemSettings::GetMetric(m);
  return v > 0 ? v : 2;
}

}  // namespace

// Gives the Windows virtual-key code sent in key notifications. Letters fold to upper case and
// digits pass unchanged; function and numpad keys are offsets into a run, so F5 gives 0x70 + 4 =
// 0x74. A key without a case here gives 0.
unsigned VirtualKeyOf(int k) {
  if (k >= 'a' && k <= 'z') return static_cast<unsigned>(k - 'a' + 'A');
  if ((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9')) return static_cast<unsigned>(k);
  if (k >= WXK_F1 && k <= WXK_F24) return 0x70u + static_cast<unsigned>(k - WXK_F1);
  if (k >= WXK_NUMPAD0 && k <= WXK_NUMPAD9) return 0x60u + static_cast<unsigned>(k - WXK_NUMPAD0);
  switch (k) {
    case WXK_BACK: return 0x08;
    case WXK_TAB: return 0x09;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: return 0x0D;
    case WXK_SHIFT: return 0x10;
    case WXK_CONTROL: return 0x11;
    case WXK_ALT: return 0x12;
    case WXK_ESCAPE: return 0x1B;
    case WXK_SPACE: return 0x20;
    case WXK_PAGEUP: return 0x21;
    case WXK_PAGEDOWN: return 0x22;
    case WXK_END: return 0x23;
    case WXK_HOME: return 0x24;
    case WXK_LEFT: return 0x25;
    case WXK_UP: return 0x26;
    case WXK_RIGHT: return 0x27;
    case WXK_DOWN: return 0x28;
    case WXK_INSERT: case WXK_NUMPAD_INSERT: return 0x2D;
    case WXK_DELETE: case WXK_NUMPAD_DELETE: return 0x2E;
    case WXK_ADD: case WXK_NUMPAD_ADD: return 0x6B;
    case WXK_SUBTRACT: case WXK_NUMPAD_SUBTRACT: return 0x6D;
    default: return 0;
  }
}

CellixWindow::CellixWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : ui::MessageWindow(parent, id, pos, size, style | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, "cellix"),
      grid_(this) {
  // Set before the calls on grid_ below: the grid already has this window as its host, and
  // UpdateScrollBars reads both flags.
  hasHBar_ = (style & wxHSCROLL) != 0;
  hasVBar_ = (style & wxVSCROLL) != 0;
  // Needed for drawing wholly in OnPaint: the system erases no background first, so PaintTo must
  // fill the area beside the cells itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  CellixProperties props;
  props.backColour = ui::FromWxColour(SysColour(wxSYS_COLOUR_BTNFACE));
  grid_.SetProperties(props);
  grid_.SetEdgeSizes(EdgeMetric(wxSYS_EDGE_X), EdgeMetric(wxSYS_EDGE_Y));
  MeasureDefaults();
  const wxSize client = GetClientSize();
  grid_.SetClientSize(client.x, client.y);

  Bind(wxEVT_PAINT, &CellixWindow::OnPaint, this);
  Bind(wxEVT_SIZE, &CellixWindow::OnSize, this);
  for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MOTION, wxEVT_RIGHT_DOWN})
    Bind(type, &CellixWindow::OnMouse, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CellixWindow::OnCaptureLost, this);
  Bind(wxEVT_KEY_DOWN, &CellixWindow::OnKeyDown, this);
  Bind(wxEVT_KEY_UP, &CellixWindow::OnKeyUp, this);
  Bind(wxEVT_CHAR, &CellixWindow::OnChar, this);
  for (auto type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
                    wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK,
                    wxEVT_SCROLLWIN_THUMBRELEASE})
    Bind(type, &CellixWindow::OnScroll, this);
  Bind(wxEVT_SET_FOCUS, &CellixWindow::OnSetFocus, this);
  Bind(wxEVT_KILL_FOCUS, &CellixWindow::OnKillFocus, this);
}

CellixWindow::~CellixWindow() {
  // wxWidgets asserts when a window is destroyed while it still holds the mouse capture, as it
  // would in mid drag or resize.
  if (HasCapture()) ReleaseMouse();
  // The edits (the open one and any ended one not yet destroyed) go with
  // the window's children; they must not call back into a dying grid.
  for (wxWindow* child : GetChildren()) {
    if (child->GetId() != kCellixEditId) continue;
    child->Unbind(wxEVT_KEY_DOWN, &CellixWindow::OnEditKey, this);
    child->Unbind(wxEVT_KILL_FOCUS, &CellixWindow::OnEditKillFocus, this);
  }
  edit_ = nullptr;
  // grid_ is a member and is destroyed after this body; without a host it can no longer call into
  // the half-destroyed window.
  grid_.SetHost(nullptr);
}

// ---------------------------------------------------------------- font and sizes

void CellixWindow::MeasureDefaults() {
  wxClientDC dc(this);
  dc.SetFont(font_.IsOk() ? font_ : wxSystemSettings::GetFont(wxSYS_SYSTEM_FONT));
  const ui::TextMetrics tm = ui::GetTextMetrics(dc, dc.GetFont());
  grid_.SetDefaultSizes(CellixGrid::DefaultRowHeight(tm.height), CellixGrid::DefaultColWidth(tm.aveCharWidth));
}

wxFont CellixWindow::GridFont() const {
  return font_.IsOk() ? font_ : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
}

void CellixWindow::SetGridFont(const wxFont& font, bool redraw) {
  font_ = font;
  MeasureDefaults();  // for lines added later; present sizes stay
  if (edit_) edit_->SetFont(GridFont());
  if (redraw) grid_.Invalidate(grid_.ClientRect());
}

// ---------------------------------------------------------------- host

void CellixWindow::Invalidate(const CellRect& rect) { RefreshRect(ToWx(rect), false); }

// Sends the grid's record to the parent and carries allow back into rec, which is how the answer
// reaches the grid. NotifyScroll does the same; NotifySelect reads nothing back.
void CellixWindow::NotifyFocus(CellixFocus& rec) {
  CellixFocusNotify n{{}, rec};
  NotifyParent(n.hdr, CELLIX_FOCUSCHANGE);
  rec.allow = n.data.allow;
}

void CellixWindow::NotifySelect(CellixSelect& rec) {
  CellixSelectNotify n{{}, rec};
  NotifyParent(n.hdr, CELLIX_SELECTCHANGE);
}

void CellixWindow::NotifyScroll(int code, CellixScroll& rec) {
  CellixScrollNotify n{{}, rec};
  NotifyParent(n.hdr, static_cast<unsigned>(code));
  rec.allow = n.data.allow;
}

void CellixWindow::UpdateScrollBars() {
  const CellixProperties& p = grid_.Properties();
  AlwaysShowScrollbars(hasHBar_ && !p.autoHideHScroll, hasVBar_ && !p.autoHideVScroll);
  auto update = [this](int orient, bool vertical) {
    const ScrollBarInfo s = grid_.ScrollBar(vertical);
    // Positions 0..range with a page of `page` pixels; the toolkit counts
    // range + 1 units.
    const int range = s.range + 1;
    // SetScrollbar can show or hide a bar and so change the client size, which raises OnSize.
    // Leaving when range, position and page already match keeps such a round from repeating.
    if (GetScrollRange(orient) == range && GetScrollPos(orient) == s.position && GetScrollThumb(orient) == s.page)
      return;
    SetScrollbar(orient, s.position, s.page, range, true);
  };
  if (hasHBar_) update(wxHORIZONTAL, false);
  if (hasVBar_) update(wxVERTICAL, true);
}

// Fits the open edit into the visible part of its cell, one pixel in from each side. A part no
// more than 2 pixels wide or high leaves nothing: 100 to 102 shrinks to 101 to 101. The control is
// then hidden while edit_ stays set, so a later call can show it again.
void CellixWindow::PlaceEdit() {
  if (!edit_) return;
  const CellPair c = grid_.EditCell();
  CellRect r = grid_.VisiblePart(c.row, c.col);
  r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  if (r.IsEmpty()) {
    edit_->Hide();
    return;
  }
  edit_->SetSize(ToWx(r));
  edit_->Show();
}

// ---------------------------------------------------------------- messages

std::intptr_t CellixWindow::SendMessage(unsigned msg, std::uintptr_t w, std::intptr_t l) {
  // For messages about a cell, l points to the caller's CellPair. With a null pointer the ones
  // that act on a cell return 0, while those that report the focus, anchour or edit cell write
  // nothing and still return 1.
  auto cell = [l]() -> CellPair* { return Ptr<CellPair>(l); };
  switch (msg) {
    case ui::WM_SETFONT:
      if (const wxFont* f = PtrW<const wxFont>(w)) SetGridFont(*f, ui::LoWord(static_cast<std::uintmax_t>(l)) != 0);
      return 0;
    case ui::WM_GETFONT:
      // Kept in a member because the caller gets a pointer, which must outlive this call. The next
      // WM_GETFONT overwrites the same object.
      shownFont_ = GridFont();
      return reinterpret_cast<std::intptr_t>(&shownFont_);
    case CELLIX_DRAWITEM:
      if (const CellixDrawItem* item = Ptr<const CellixDrawItem>(l)) DrawDefaultCell(*item);
      return 1;
    case CXM_SETNUMCOLS: return grid_.SetNumCols(static_cast<unsigned>(l));
    case CXM_GETNUMCOLS: return grid_.GetNumCols();
    case CXM_SETNUMROWS: return grid_.SetNumRows(static_cast<unsigned>(l));
    case CXM_GETNUMROWS: return grid_.GetNumRows();
    case CXM_SETTOPROW: grid_.SetTopRow(static_cast<long>(l)); return 1;
    case CXM_GETTOPROW: return grid_.GetTopRow();
    case CXM_SETLEFTCOL: grid_.SetLeftCol(static_cast<long>(l)); return 1;
    case CXM_GETLEFTCOL: return grid_.GetLeftCol();
    case CXM_SETSCROLLTOP: grid_.SetScrollTop(static_cast<unsigned>(l)); return 1;
    case CXM_GETSCROLLTOP: return grid_.GetScrollTop();
    case CXM_SETSCROLLLEFT: grid_.SetScrollLeft(static_cast<unsigned>(l)); return 1;
    case CXM_GETSCROLLLEFT: return grid_.GetScrollLeft();
    case CXM_SETGRIDPROPERTIES:
      if (const CellixProperties* p = Ptr<const CellixProperties>(l)) {
        grid_.SetProperties(*p);
        UpdateScrollBars();
      }
      return 1;
    case CXM_GETGRIDPROPERTIES:
      if (CellixProperties* p = Ptr<CellixProperties>(l)) *p = grid_.Properties();
      return 1;
    case CXM_SETCOLWIDTH: return grid_.SetColWidth(static_cast<int>(l), static_cast<int>(w));
    case CXM_GETCOLWIDTH: return grid_.GetColWidth(static_cast<int>(l));
    case CXM_SETROWHEIGHT: return grid_.SetRowHeight(static_cast<int>(l), static_cast<int>(w));
    case CXM_GETROWHEIGHT: return grid_.GetRowHeight(static_cast<int>(l));
    case CXM_SETCOLRESIZE: return grid_.SetColResize(static_cast<int>(l), w != 0);
    case CXM_GETCOLRESIZE: return grid_.GetColResize(static_cast<int>(l));
    case CXM_SETROWRESIZE: return grid_.SetRowResize(static_cast<int>(l), w != 0);
    case CXM_GETROWRESIZE: return grid_.GetRowResize(static_cast<int>(l));
    case CXM_SETDRAWMODE: grid_.SetDrawMode(w != 0); return 1;
    case CXM_GETCELLRECT: {
      auto* arg = Ptr<CellixCellRectArg>(l);
      CellRect r;
      if (!arg || !grid_.GetCellRect(arg->row, arg->col, r)) return 0;
      arg->rect = ToUi(r);
      return 1;
    }
    case CXM_GETCELLFOCUS:
      if (CellPair* c = cell()) *c = grid_.GetCellFocus();
      return 1;
    case CXM_SETCELLFOCUS: {
      const CellPair* c = cell();
      return c && grid_.SetCellFocus(c->row, c->col);
    }
    case CXM_SETSELECT: {
      const CellPair* c = cell();
      return c && grid_.SetSelect(c->row, c->col, ui::LoWord(w) != 0, ui::HiWord(w) != 0);
    }
    case CXM_GETSELECT: {
      const CellPair* c = cell();
      return c && grid_.GetSelect(c->row, c->col);
    }
    case CXM_GETCOLSELECT: return grid_.GetColSelect(static_cast<int>(l));
    case CXM_HASSELECT: return grid_.HasSelect();
    case CXM_CLEARSELECT: return grid_.ClearSelect(w != 0);
    case CXM_SETANCHOUR: {
      const CellPair* c = cell();
      return c && grid_.SetAnchour(c->row, c->col);
    }
    case CXM_GETANCHOUR:
      if (CellPair* c = cell()) *c = grid_.GetAnchour();
      return 1;
    case CXM_GETEDIT: return reinterpret_cast<std::intptr_t>(edit_);
    case CXM_GETEDITPOSITION:
      if (CellPair* c = cell()) *c = grid_.EditCell();
      return 1;
    case CXM_GETCELLFROMPOSITION: {
      // In: y, x; out: row, column.
      int* v = Ptr<int>(l);
      if (!v) return 0;
      const CellPair c = grid_.GetCellFromPosition(v[1], v[0]);
      v[0] = c.row;
      v[1] = c.col;
      return 1;
    }
    case CXM_STARTEDIT: return StartEdit();
    case CXM_ENDEDIT: return EndEdit(w != 0);
    case CXM_REDRAWCELL: {
      const CellPair* c = cell();
      if (!c || !grid_.RedrawCell(c->row, c->col)) return 0;
      if (w && !grid_.IsDeferred()) Update();
      return 1;
    }
    case CXM_GETBOTTOMROW: return grid_.GetBottomRow();
    case CXM_GETRIGHTCOL: return grid_.GetRightCol();
    default: return 0;
  }
}

// ---------------------------------------------------------------- painting

void CellixWindow::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  wxRect clip = GetUpdateRegion().GetBox();
  if (clip.IsEmpty()) clip = wxRect(GetClientSize());
  PaintTo(dc, clip);
}

// Paints the background of a header; its content comes afterwards from DrawRequest. Cells in row
// 0, the corner included, have the column header shape. In ThinRelief the edge towards the cells
// is as thick as a grid line, the bottom for a column header and the right for a row header, and
// the other edges are 1 pixel.
void CellixWindow::DrawFace(wxDC& dc, int row, int col) {
  const CellixProperties& p = grid_.Properties();
  const CellRect o = grid_.OuterRect(row, col);
  const wxRect r = ToWx(o);
  const wxColour face = SysColour(wxSYS_COLOUR_BTNFACE);
  const bool colHeaderShape = row == 0;
  switch (grid_.FaceOf(row, col)) {
    case HeaderFace::None: return;
    case HeaderFace::PushButton: DrawPushButtonFace(dc, r, false); return;
    case HeaderFace::PushedButton: DrawPushButtonFace(dc, r, true); return;
    case HeaderFace::ThinRelief: {
      const wxColour hi = SysColour(wxSYS_COLOUR_BTNHIGHLIGHT), sh = SysColour(wxSYS_COLOUR_BTNSHADOW);
      FillRect(dc, r, face);
      if (colHeaderShape) {
        FillRect(dc, wxRect(r.x, r.y, 1, r.height), hi);
        FillRect(dc, wxRect(r.x, o.bottom - p.horzLineWidth, r.width, p.horzLineWidth), sh);
        FillRect(dc, wxRect(o.right - 1, r.y, 1, r.height), sh);
      } else {
        FillRect(dc, wxRect(r.x, r.y, r.width, 1), hi);
        FillRect(dc, wxRect(o.right - p.vertLineWidth, r.y, p.vertLineWidth, r.height), sh);
        FillRect(dc, wxRect(r.x, o.bottom - 1, r.width, 1), sh);
      }
      return;
    }
    case HeaderFace::Flat: {
      // The edge towards the cells is drawn whatever the properties say; the edge between
      // neighbouring headers follows the grid line settings.
      const bool right = colHeaderShape ? p.vertLines : true;
      const bool bottom = colHeaderShape ? true : p.horzLines;
      if (right) FillRect(dc, wxRect(o.right - p.vertLineWidth, r.y, p.vertLineWidth, r.height), FromRef(p.vertLineColour));
      if (bottom)
        FillRect(dc, wxRect(r.x, o.bottom - p.horzLineWidth, r.width, p.horzLineWidth), FromRef(p.horzLineColour));
      return;
    }
  }
}

// Asks the parent to draw one cell and draws the default picture when it answers 0. The item
// points at the local cell and the current DC, so a parent may use it only during the
// notification. Clipping to the inner rectangle keeps overlong text out of neighbouring cells.
void CellixWindow::DrawRequest(wxDC& dc, int row, int col, unsigned action) {
  const CellRect inner = grid_.InnerRect(row, col);
  if (inner.IsEmpty()) return;
  const CellPair cell{row, col};
  CellixDrawItem item;
  item.ctlId = GetId();
  item.item = &cell;
  item.itemAction = action;
  // ODS_FOCUS reports that the window has the focus and is set for each cell alike, so a parent
  // that marks the focus cell must ask for it with CXM_GETCELLFOCUS.
  item.itemState = (grid_.GetSelect(row, col) ? ODS_SELECTED : 0u) | (HasFocus() ? ODS_FOCUS : 0u);
  item.hwndItem = this;
  item.dc = &dc;
  item.rcItem = ToUi(inner);
  item.itemData = col;
  wxDCClipper clipper(dc, ToWx(inner));
  dc.SetFont(GridFont());
  if (NotifyParent(item.hdr, CELLIX_DRAWITEM) == 0) DrawDefaultCell(item);
}

void CellixWindow::PaintTo(wxDC& dc, const wxRect& clipBox) {
  const CellixAxis& rows = grid_.Rows();
  const CellixAxis& cols = grid_.Cols();
  if (rows.Count() == 0 || cols.Count() == 0) return;
  const CellixProperties& p = grid_.Properties();
  const CellRect area = grid_.CellArea();
  // wxRect's right and bottom are the last pixels inside, CellRect's the first outside: x 10 with
  // width 5 has GetRight() 14 and a clip right of 15.
  const CellRect clip{clipBox.x, clipBox.y, clipBox.GetRight() + 1, clipBox.GetBottom() + 1};
  const wxColour back = FromRef(p.backColour);

  // The client area outside the cells.
  const CellRect below{0, area.bottom, cols.client, rows.client};
  FillRect(dc, ToWx(below.Intersect(clip)), back);
  // Stops at area.bottom because the strip below spans the full width. With 200 by 100 of cells in
  // a 300 by 150 client, below is 0,100 to 300,150 and this one 200,0 to 300,100.
  const CellRect right{area.right, 0, cols.client, area.bottom};
  FillRect(dc, ToWx(right.Intersect(clip)), back);

  // Visits the frozen lines, then the scrolled ones from first up to but not including drawn.
  // Frozen 1, first 5 and drawn 9 give 0, 5, 6, 7, 8.
  auto drawnLines = [](const CellixAxis& a, auto&& fn) {
    for (unsigned i = 0; i < a.frozen && i < a.Count(); ++i) fn(static_cast<int>(i));
    for (unsigned i = a.first; i < a.drawn; ++i) fn(static_cast<int>(i));
  };
  const int lastFrozenCol = static_cast<int>(cols.frozen) - 1;
  const int lastFrozenRow = static_cast<int>(rows.frozen) - 1;
  const bool row0Drawn = rows.IsDrawn(0);

  // Each column draws its grid line in one piece, then its row 0 header. The line starts below row
  // 0, since DrawFace gives headers their own edges, and the last frozen column gets one even when
  // vertLines is off.
  drawnLines(cols, [&](int c) {
    if (c > 0 && (p.vertLines || c == lastFrozenCol)) {
      const int x = cols.ClientEnd(c) - p.vertLineWidth;
      const CellRect line{x, rows.ClientEnd(0), x + p.vertLineWidth, std::min(area.bottom, rows.client)};
      FillRect(dc, ToWx(line.Intersect(clip)), FromRef(p.vertLineColour));
    }
    if (row0Drawn && grid_.OuterRect(0, c).Intersects(clip)) {
      DrawFace(dc, 0, c);
      DrawRequest(dc, 0, c, ODA_DRAWENTIRE);
    }
  });
  drawnLines(rows, [&](int r) {
    if (r < 1) return;
    const int y = rows.ClientEnd(r) - p.horzLineWidth;
    drawnLines(cols, [&](int c) {
      // Column 0 stands for the whole row: the horizontal line is drawn once here, from the end of
      // the row header to the end of the cells, then the header itself.
      if (c == 0) {
        if (p.horzLines || r == lastFrozenRow) {
          const CellRect line{cols.ClientEnd(0), y, area.right, y + p.horzLineWidth};
          FillRect(dc, ToWx(line.Intersect(clip)), FromRef(p.horzLineColour));
        }
        if (grid_.OuterRect(r, 0).Intersects(clip)) {
          DrawFace(dc, r, 0);
          DrawRequest(dc, r, 0, ODA_DRAWENTIRE);
        }
        return;
      }
      if (grid_.InnerRect(r, c).Intersects(clip)) DrawRequest(dc, r, c, ODA_DRAWENTIRE);
    });
  });

  // The resize line, drawn over the finished picture.
  if (resize_.IsValid() && resizeLine_ >= 0) {
    if (resize_.columns)
      ui::DrawTrackingLine(dc, wxPoint(resizeLine_, 0), wxPoint(resizeLine_, rows.client));
    else
      ui::DrawTrackingLine(dc, wxPoint(0, resizeLine_), wxPoint(cols.client, resizeLine_));
  }
}

// Shows the cell's numbers, such as 3,4 for row 3 and column 4; headers show just their own. In a
// cell at x 10 with width 50, text 20 wide starts at 25 when centred and at 40 when right-aligned,
// as in column 0. The column is read from itemData, not from item.item.
void CellixWindow::DrawDefaultCell(const CellixDrawItem& item) {
  if (!item.dc || !item.item) return;
  wxDC& dc = *item.dc;
  const int row = item.item->row, col = item.itemData;
  const wxRect r = item.rcItem.ToWx();
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  wxString text;
  int x = r.x + r.width / 2;
  bool alignRight = false;
  if (row != 0 && col != 0) {
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(dc, r, SysColour(selected ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_WINDOW));
    dc.SetTextForeground(SysColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT));
    text.Printf("%d,%d", row, col);
  } else {
    FillRect(dc, r, SysColour(wxSYS_COLOUR_BTNFACE));
    dc.SetTextForeground(SysColour(wxSYS_COLOUR_BTNTEXT));
    if (col == 0) {
      text.Printf("%d", row);
      alignRight = true;
    } else {
      text.Printf("%d", col);
    }
  }
  const wxSize extent = dc.GetTextExtent(text);
  x = alignRight ? r.GetRight() + 1 - extent.x : x - extent.x / 2;
  dc.DrawText(text, x, r.y);
}

// ---------------------------------------------------------------- size and scrolling

void CellixWindow::OnSize(wxSizeEvent& event) {
  const wxSize client = GetClientSize();
  // The grid must know the new size before PlaceEdit reads the visible part of the edit's cell.
  grid_.SetClientSize(client.x, client.y);
  PlaceEdit();
  event.Skip();
}

void CellixWindow::OnScroll(wxScrollWinEvent& event) {
  const bool vertical = event.GetOrientation() == wxVERTICAL;
  switch (ui::ScrollRequestOf(event)) {
    case ui::SB_LINEUP: grid_.Scroll(vertical, ScrollCmd::LineBack); break;
    case ui::SB_LINEDOWN: grid_.Scroll(vertical, ScrollCmd::LineForward); break;
    case ui::SB_PAGEUP: grid_.Scroll(vertical, ScrollCmd::PageBack); break;
    case ui::SB_PAGEDOWN: grid_.Scroll(vertical, ScrollCmd::PageForward); break;
    case ui::SB_THUMBTRACK:
    case ui::SB_THUMBPOSITION: grid_.Scroll(vertical, ScrollCmd::Thumb, event.GetPosition()); break;
    case ui::SB_TOP: grid_.Scroll(vertical, ScrollCmd::First); break;
    case ui::SB_BOTTOM: grid_.Scroll(vertical, ScrollCmd::Last); break;
    default: break;
  }
}

// ---------------------------------------------------------------- mouse

std::intptr_t CellixWindow::NotifyMouse(unsigned code, int row, int col, int x, int y) {
  CellixMouseNotify n;
  n.row = row;
  n.col = col;
  n.point = ui::MakePointParam(x, y);
  return NotifyParent(n.hdr, code);
}

void CellixWindow::OnMouse(wxMouseEvent& event) {
  const int x = event.GetX(), y = event.GetY();
  const wxEventType t = event.GetEventType();
  if (t == wxEVT_LEFT_DOWN) {
    MousePress(x, y, ui::MouseKeys(event));
  } else if (t == wxEVT_LEFT_UP) {
    MouseRelease(x, y);
  } else if (t == wxEVT_LEFT_DCLICK) {
    MouseDoubleClick(x, y);
  } else if (t == wxEVT_MOTION) {
    MouseMove(x, y);
  } else if (t == wxEVT_RIGHT_DOWN) {
    if (!RightPress(x, y, ui::MouseKeys(event))) event.Skip();
    return;
  }
}

// A press either starts a line resize or moves the focus and perhaps starts a drag; the resize
// edge is tested first. An open edit must end before either, and if the parent refuses, nothing
// further happens. Shift wins over Control.
void CellixWindow::MousePress(int x, int y, unsigned keys) {
  SetFocus();
  if (resize_.IsValid() || dragging_) return;
  const ResizeTarget edge = grid_.FindResizeEdge(x, y);
  if (edge.IsValid()) {
    if (edit_ && !EndEdit(false)) return;
    resize_ = edge;
    resizeLine_ = grid_.LimitResizeLine(edge, edge.columns ? x : y);
    if (!HasCapture()) CaptureMouse();
    Refresh(false);
    return;
  }
  SetCursor(wxNullCursor);
  const CellPair cell = grid_.GetCellFromPosition(x, y);
  if (cell.row < 0 || cell.col < 0) return;
  if (edit_ && !EndEdit(false)) return;
  // The parent hears of the press before the focus moves, and a nonzero answer asks for the moves
  // and the release as well. The mouse is captured if the parent or the selection follows the
  // drag, so events outside the window still arrive.
  parentTracks_ = NotifyMouse(CELLIX_LBUTTONDOWN, cell.row, cell.col, x, y) != 0;
  SelectAction action = SelectAction::Plain;
  if (keys & ui::MK_SHIFT) action = SelectAction::Extend;
  else if (keys & ui::MK_CONTROL) action = SelectAction::Toggle;
  selectionTracks_ = grid_.MoveFocus(cell.row, cell.col, action, true);
  // Toggling is for the pressed cell alone; while the mouse is dragged on, a Control press extends
  // the selection as Shift does.
  dragAction_ = action == SelectAction::Toggle ? SelectAction::Extend : action;
  if (parentTracks_ || selectionTracks_) {
    dragging_ = true;
    if (!HasCapture()) CaptureMouse();
  }
}

void CellixWindow::MouseMove(int x, int y) {
  if (resize_.IsValid()) {
    const int pos = grid_.LimitResizeLine(resize_, resize_.columns ? x : y);
    if (pos != resizeLine_) {
      const wxSize client = GetClientSize();
      // The line is not drawn here: the old and new strips are invalidated and PaintTo draws it at
      // resizeLine_. A line at 40 has a strip from 39 to 41. The old strip must be marked before
      // resizeLine_ changes, or its line would stay on screen.
      auto lineRect = [&](int p) {
        return resize_.columns ? wxRect(p - 1, 0, 3, client.y) : wxRect(0, p - 1, client.x, 3);
      };
      RefreshRect(lineRect(resizeLine_), false);
      resizeLine_ = pos;
      RefreshRect(lineRect(resizeLine_), false);
    }
    return;
  }
  if (dragging_) {
    CellPair cell = grid_.GetCellFromPosition(x, y);
    // The parent gets the raw hit, with a negative row or column off the cells. The selection
    // takes a missing part from the focus: at row 7 beyond the last column, with the focus in (4,
    // 3), it moves to (7, 3).
    if (parentTracks_) NotifyMouse(CELLIX_MOUSEMOVE, cell.row, cell.col, x, y);
    if (selectionTracks_) {
      const CellPair focus = grid_.GetCellFocus();
      if (cell.row < 0) cell.row = focus.row;
      if (cell.col < 0) cell.col = focus.col;
      if (cell.row >= 0 && cell.col >= 0) grid_.MoveFocus(cell.row, cell.col, dragAction_, true);
    }
    return;
  }
  const ResizeTarget edge = grid_.FindResizeEdge(x, y);
  if (!edge.IsValid()) SetCursor(wxNullCursor);
  else SetCursor(wxCursor(edge.columns ? wxCURSOR_SIZEWE : wxCURSOR_SIZENS));
}

// Ends a drag for a release, a lost capture or a lost focus; the last two pass the focus cell and
// a point of -1. The flags are cleared before the parent is told, so its handler already finds the
// drag over.
void CellixWindow::EndDrag(int row, int col, std::intptr_t point) {
  if (HasCapture()) ReleaseMouse();
  const bool tracked = parentTracks_;
  dragging_ = parentTracks_ = selectionTracks_ = false;
  if (tracked) {
    CellixMouseNotify n;
    n.row = row;
    n.col = col;
    n.point = point;
    NotifyParent(n.hdr, CELLIX_LBUTTONUP);
  }
}

void CellixWindow::MouseRelease(int x, int y) {
  if (resize_.IsValid()) {
    const ResizeTarget t = resize_;
    const int pos = grid_.LimitResizeLine(t, t.columns ? x : y);
    resize_ = {};
    resizeLine_ = -1;
    if (HasCapture()) ReleaseMouse();
    Refresh(false);
    grid_.FinishResize(t, pos);
    return;
  }
  if (dragging_) {
    const CellPair cell = grid_.GetCellFromPosition(x, y);
    EndDrag(cell.row, cell.col, ui::MakePointParam(x, y));
  }
}

void CellixWindow::OnCaptureLost(wxMouseCaptureLostEvent&) {
  // A lost capture abandons a resize: the line goes and FinishResize is not called. wxWidgets
  // requires windows that capture the mouse to handle this event.
  if (resize_.IsValid()) {
    resize_ = {};
    resizeLine_ = -1;
    Refresh(false);
  }
  if (dragging_) {
    const CellPair f = grid_.GetCellFocus();
    EndDrag(f.row, f.col, -1);
  }
}

void CellixWindow::MouseDoubleClick(int x, int y) {
  const CellPair cell = grid_.GetCellFromPosition(x, y);
  if (NotifyMouse(CELLIX_DBLCLICK, cell.row, cell.col, x, y) != 0 && cell.row != -1 && cell.col != -1)
    OpenEdit(cell.row, cell.col);
}

// A right press selects the cell under the mouse unless it is already selected, so a context menu
// can apply to a whole selection. It returns true only during a drag or resize, which swallows the
// event; otherwise default handling goes on.
bool CellixWindow::RightPress(int x, int y, unsigned keys) {
  SetFocus();
  if (resize_.IsValid() || dragging_) return true;
  const CellPair cell = grid_.GetCellFromPosition(x, y);
  if (cell.row < 1 || cell.col < 1 || grid_.GetSelect(cell.row, cell.col)) return false;
  SelectAction action = SelectAction::Plain;
  if (keys & ui::MK_SHIFT) action = SelectAction::Extend;
  else if (keys & ui::MK_CONTROL) action = SelectAction::Toggle;
  grid_.MoveFocus(cell.row, cell.col, action, true);
  return false;
}

// ---------------------------------------------------------------- keyboard

bool CellixWindow::KeyDown(int key, bool shift, bool control) {
  // Navigation keys are consumed. For other keys the parent is notified and false makes OnKeyDown
  // skip the event, which wxWidgets needs in order to send the character event behind OnChar.
  // While the focus is not on a cell past the headers, no key is reported.
  const CellPair f = grid_.GetCellFocus();
  if (f.row < 1 || f.col < 1) return false;
  NavKey nav;
  switch (key) {
    case WXK_PAGEUP: case WXK_NUMPAD_PAGEUP: nav = NavKey::PageUp; break;
    case WXK_PAGEDOWN: case WXK_NUMPAD_PAGEDOWN: nav = NavKey::PageDown; break;
    case WXK_END: case WXK_NUMPAD_END: nav = NavKey::End; break;
    case WXK_HOME: case WXK_NUMPAD_HOME: nav = NavKey::Home; break;
    case WXK_LEFT: case WXK_NUMPAD_LEFT: nav = NavKey::Left; break;
    case WXK_UP: case WXK_NUMPAD_UP: nav = NavKey::Up; break;
    case WXK_RIGHT: case WXK_NUMPAD_RIGHT: nav = NavKey::Right; break;
    case WXK_DOWN: case WXK_NUMPAD_DOWN: nav = NavKey::Down; break;
    default:
      NotifyKey(key, true);
      return false;
  }
  grid_.NavigateKey(nav, shift || control);
  return true;
}

void CellixWindow::KeyUp(int key) {
  const CellPair f = grid_.GetCellFocus();
  if (f.row < 1 || f.col < 1) return;
  switch (key) {
    // These keys were used for navigation on the way down, without a notification, so their
    // release is kept from the parent too.
    case WXK_END: case WXK_HOME: case WXK_LEFT: case WXK_UP: case WXK_RIGHT: case WXK_DOWN:
    case WXK_NUMPAD_END: case WXK_NUMPAD_HOME: case WXK_NUMPAD_LEFT: case WXK_NUMPAD_UP:
    case WXK_NUMPAD_RIGHT: case WXK_NUMPAD_DOWN:
      return;
    default: break;
  }
  NotifyKey(key, false);
}

void CellixWindow::NotifyKey(int key, bool down) {
  const CellPair f = grid_.GetCellFocus();
  CellixKeyNotify n;
  n.focusRow = f.row;
  n.focusCol = f.col;
  n.virtualKey = VirtualKeyOf(key);
  n.previousState = !down;
  n.keyDown = down;
  n.wxKeyCode = key;
  NotifyParent(n.hdr, CELLIX_KEY);
}

std::intptr_t CellixWindow::Char(wchar_t ch) {
  const CellPair f = grid_.GetCellFocus();
  if (f.row < 1 || f.col < 1) return 0;
  CellixCharNotify n;
  n.focusRow = f.row;
  n.focusCol = f.col;
  // The full character goes in unicode; character is its single-byte form, so 0xE9 stays 0xE9 and
  // 0x20AC becomes a question mark.
  n.unicode = ch;
  // Windows-1252 agrees with Unicode below 0x80 and from 0xA0 to 0xFF.
  n.character = (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) ? static_cast<char>(ch) : '?';
  return NotifyParent(n.hdr, CELLIX_CHAR);
}

void CellixWindow::OnKeyDown(wxKeyEvent& event) {
  if (!KeyDown(event.GetKeyCode(), event.ShiftDown(), event.ControlDown())) event.Skip();
}

void CellixWindow::OnKeyUp(wxKeyEvent& event) { KeyUp(event.GetKeyCode()); }

void CellixWindow::OnChar(wxKeyEvent& event) {
  const wxChar ch = event.GetUnicodeKey();
  if (ch != WXK_NONE) Char(static_cast<wchar_t>(ch));
}

void CellixWindow::OnSetFocus(wxFocusEvent& event) {
  // With an edit open, typing belongs to it, so the focus is passed on. Otherwise the focus cell
  // is redrawn below, as its item state has changed.
  if (edit_) edit_->SetFocus();
  ui::NotifyHeader hdr;
  NotifyParent(hdr, CELLIX_SETFOCUS);
  const CellPair f = grid_.GetCellFocus();
  if (!edit_ && f.row >= 1 && f.col >= 1) grid_.RedrawCell(f.row, f.col);
  event.Skip();
}

void CellixWindow::OnKillFocus(wxFocusEvent& event) {
  if (dragging_) {
    const CellPair f = grid_.GetCellFocus();
    EndDrag(f.row, f.col, -1);
  }
  ui::NotifyHeader hdr;
  NotifyParent(hdr, CELLIX_KILLFOCUS);
  const CellPair f = grid_.GetCellFocus();
  if (f.row >= 1 && f.col >= 1) grid_.RedrawCell(f.row, f.col);
  event.Skip();
}

// ---------------------------------------------------------------- in-place edit

bool CellixWindow::StartEdit() {
  const CellPair f = grid_.GetCellFocus();
  if (!grid_.CellExists(f.row, f.col)) return false;
  return OpenEdit(f.row, f.col);
}

// Opens the edit on a cell, or moves the open one there, and returns whether the parent accepted.
// A reused control is emptied with ChangeValue, which unlike SetValue sends no text event, and
// keeps its colours, as CELLIX_EDITCOLOR is sent for a new control only. A parent that wants the
// cell's text in it can set it during CELLIX_EDITSTART.
bool CellixWindow::OpenEdit(int row, int col) {
  if (!grid_.CellExists(row, col)) return false;
  if (edit_) {
    // The open edit ends first, then moves to the new cell.
    if (!SendEditEnd(false)) return false;
    grid_.SetEditCell({row, col});
    edit_->ChangeValue(wxString());
  } else {
    CellRect r = grid_.VisiblePart(row, col);
    r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    // wxWidgets reads a width or height of -1 as the default size, and a visible part 1 pixel wide
    // gives 1 - 2 = -1 after the inset, hence the minimum of 1.
    auto* edit = new wxTextCtrl(this, kCellixEditId, wxString(), wxPoint(r.left, r.top),
                                wxSize(std::max(1, r.right - r.left), std::max(1, r.bottom - r.top)),
                                wxBORDER_NONE | wxTE_PROCESS_ENTER);
    if (!edit) {
      grid_.SetEditCell({-1, -1});
      return false;
    }
    edit->SetFont(GridFont());
    if (r.IsEmpty()) edit->Hide();
    edit_ = edit;
    grid_.SetEditCell({row, col});
    // Each grid's edit has its own handlers, so that two grids can edit at once.
    edit_->Bind(wxEVT_KEY_DOWN, &CellixWindow::OnEditKey, this);
    edit_->Bind(wxEVT_KILL_FOCUS, &CellixWindow::OnEditKillFocus, this);

    CellixEditColorNotify colours;
    colours.editRow = row;
    colours.editCol = col;
    colours.edit = edit_;
    if (NotifyParent(colours.hdr, CELLIX_EDITCOLOR) != 0) {
      if (colours.foreground.IsOk()) edit_->SetForegroundColour(colours.foreground);
      if (colours.background.IsOk()) edit_->SetBackgroundColour(colours.background);
    }
  }
  // PlaceEdit reads the cell's visible part, which scrolling may change, so it comes second. The
  // parent is notified after both and finds the edit in position; an answer of 0 closes it again.
  grid_.BringIntoView(row, col);
  PlaceEdit();
  CellixEditNotify n;
  n.row = row;
  n.col = col;
  n.edit = edit_;
  n.cancel = false;
  if (NotifyParent(n.hdr, CELLIX_EDITSTART) != 0) {
    edit_->SetFocus();
    return true;
  }
  DropEdit(false);
  return false;
}

// Asks the parent whether the edit may end; nonzero agrees. This is its time to read the text from
// n.edit, because DropEdit hides and later destroys the control. enter is true only when EndEdit
// was called for the Enter key.
bool CellixWindow::SendEditEnd(bool cancel) {
  const CellPair c = grid_.EditCell();
  CellixEditNotify n;
  n.row = c.row;
  n.col = c.col;
  n.edit = edit_;
  n.cancel = cancel;
  n.enter = endingByEnter_;
  return NotifyParent(n.hdr, CELLIX_EDITEND) != 0;
}

void CellixWindow::DropEdit(bool returnFocus) {
  wxTextCtrl* edit = edit_;
  if (!edit) return;
  // Cleared before Hide and SetFocus, which can take the focus from the control: OnEditKillFocus
  // then finds it is no longer the open edit and does not ask the parent a second time.
  edit_ = nullptr;
  grid_.SetEditCell({-1, -1});
  // The handlers stay bound (this may run inside one of them) and ignore an
  // edit that is no longer the grid's.
  edit->Hide();
  if (returnFocus) SetFocus();
  // The edit may be inside one of its own handlers: it goes once they return.
  CallAfter([this, edit] {
    edit->Unbind(wxEVT_KEY_DOWN, &CellixWindow::OnEditKey, this);
    edit->Unbind(wxEVT_KILL_FOCUS, &CellixWindow::OnEditKillFocus, this);
    edit->Destroy();
  });
}

// Returns false both when no edit is open and when the parent refuses, so MousePress tests edit_
// first. The focus returns to the grid, unlike in OnEditKillFocus, where it has already moved
// elsewhere.
bool CellixWindow::EndEdit(bool cancel, bool byEnter) {
  if (!edit_) return false;
  endingByEnter_ = byEnter;
  const bool ended = SendEditEnd(cancel);
  endingByEnter_ = false;
  if (!ended) return false;
  DropEdit(true);
  return true;
}

void CellixWindow::OnEditKey(wxKeyEvent& event) {
  if (!edit_ || event.GetEventObject() != edit_) {
    event.Skip();
    return;
  }
  const int key = event.GetKeyCode();
  // Enter and Escape are not skipped, so the text control does not process them; other keys go on
  // to it for editing.
  if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
    EndEdit(false, true);
    return;
  }
  if (key == WXK_ESCAPE) {
    EndEdit(true);
    return;
  }
  event.Skip();
}

void CellixWindow::OnEditKillFocus(wxFocusEvent& event) {
  // Skipped whatever is decided below, because native controls need the focus event for their own
  // handling.
  event.Skip();
  if (!edit_ || event.GetEventObject() != edit_) return;
  // Losing the focus ends the edit without cancel (the parent may refuse).
  if (SendEditEnd(false)) DropEdit(false);
}

// ---------------------------------------------------------------- class registration

bool RegisterCellix() {
  return ui::RegisterWindowClass(kCellixClassName, [](wxWindow* parent, wxWindowID id, long style, const wxRect& rect) {
    return static_cast<wxWindow*>(new CellixWindow(parent, id, rect.GetPosition(), rect.GetSize(), style));
  });
}

bool UnregisterCellix() { return ui::UnregisterWindowClass(kCellixClassName); }

namespace {
// The library registers its window class when it is loaded and removes it
// when it is unloaded.
struct ClassRegistration {
  // Constructing the one static object registers the class, so windows can be created by class
  // name without a setup call.
  ClassRegistration() { RegisterCellix(); }
  ~ClassRegistration() { UnregisterCellix(); }
} registration;
}  // namespace

}  // namespace cellix
