// The grid control window "KOLMCLASS_CELLIX": a wx window over CellixGrid
// that keeps the message contract (SendMessage with the numbers below),
// asks its parent to draw every visible cell (code CELLIX_DRAWITEM) and
// tells it of clicks, keys, focus, selection, scrolling and editing
// (codes 1 to 15) through platform::ui::ControlNotifyEvent. It stores no
// cell contents.
#pragma once

#include <cstdint>

#include <wx/font.h>
#include <wx/textctrl.h>

#include "cellix/grid_model.h"
#include "platform/ui/message_window.h"

namespace cellix {

constexpr const char* kCellixClassName = "KOLMCLASS_CELLIX";

// Control messages (WM_USER + 10 ... WM_USER + 50).
enum CellixMessage : unsigned {
  CXM_SETNUMCOLS = 1034,
  CXM_GETNUMCOLS = 1035,
  CXM_SETNUMROWS = 1036,
  CXM_GETNUMROWS = 1037,
  CXM_SETTOPROW = 1038,
  CXM_GETTOPROW = 1039,
  CXM_SETLEFTCOL = 1040,
  CXM_GETLEFTCOL = 1041,
  CXM_SETSCROLLTOP = 1042,
  CXM_GETSCROLLTOP = 1043,
  CXM_SETSCROLLLEFT = 1044,
  CXM_GETSCROLLLEFT = 1045,
  CXM_SETGRIDPROPERTIES = 1046,
  CXM_GETGRIDPROPERTIES = 1047,
  CXM_SETCOLWIDTH = 1048,
  CXM_GETCOLWIDTH = 1049,
  CXM_SETROWHEIGHT = 1050,
  CXM_GETROWHEIGHT = 1051,
  CXM_SETCOLRESIZE = 1052,
  CXM_GETCOLRESIZE = 1053,
  CXM_SETROWRESIZE = 1054,
  CXM_GETROWRESIZE = 1055,
  CXM_SETDRAWMODE = 1056,
  CXM_GETCELLRECT = 1057,
  CXM_GETCELLFOCUS = 1058,
  CXM_SETCELLFOCUS = 1059,
  CXM_SETSELECT = 1060,
  CXM_GETSELECT = 1061,
  CXM_GETCOLSELECT = 1062,
  CXM_HASSELECT = 1063,
  CXM_CLEARSELECT = 1064,
  CXM_SETANCHOUR = 1065,
  CXM_GETANCHOUR = 1066,
  CXM_GETEDIT = 1067,
  CXM_GETEDITPOSITION = 1068,
  CXM_GETCELLFROMPOSITION = 1069,
  CXM_STARTEDIT = 1070,
  CXM_ENDEDIT = 1071,
  CXM_REDRAWCELL = 1072,
  CXM_GETBOTTOMROW = 1073,
  CXM_GETRIGHTCOL = 1074,
};

// Owner drawing: the per-cell draw request goes to the parent with this
// code (the number of the window message it stands for).
constexpr unsigned CELLIX_DRAWITEM = 0x002B;
constexpr unsigned ODA_DRAWENTIRE = 1;
constexpr unsigned ODA_SELECT = 2;
constexpr unsigned ODA_FOCUS = 4;
constexpr unsigned ODS_SELECTED = 0x0001;
constexpr unsigned ODS_FOCUS = 0x0010;
// Control id of the in-place edit.
constexpr int kCellixEditId = 0x132;

// The draw request. The parent draws the whole inner rectangle (the DC is
// clipped to it and has the grid's font) and answers nonzero; a zero reply
// lets the grid draw its default cell.
struct CellixDrawItem {
  platform::ui::NotifyHeader hdr;
  unsigned ctlType = 0;
  int ctlId = 0;
  const CellPair* item = nullptr;  // row and column, valid during the call
  unsigned itemAction = ODA_DRAWENTIRE;
  unsigned itemState = 0;
  wxWindow* hwndItem = nullptr;
  wxDC* dc = nullptr;
  platform::ui::Rect rcItem;
  int itemData = 0;  // the column
};

// Record for rows/columns with a mouse point (codes 1 to 4).
struct CellixMouseNotify {
  platform::ui::NotifyHeader hdr;
  int row = -1, col = -1;
  std::intptr_t point = 0;  // x in the low, y in the high signed 16 bits
};

// Codes 5 and 6.
struct CellixEditNotify {
  platform::ui::NotifyHeader hdr;
  int row = -1, col = -1;
  wxTextCtrl* edit = nullptr;
  bool cancel = false;
  bool enter = false;  // CELLIX_EDITEND: the edit was ended by Enter
};

// Code 7, sent when the edit opens: a nonzero reply applies the colours.
struct CellixEditColorNotify {
  platform::ui::NotifyHeader hdr;
  int editRow = -1, editCol = -1;
  wxTextCtrl* edit = nullptr;
  wxColour foreground, background;
};

// Codes 8 to 11 carry the model's records.
struct CellixFocusNotify {
  platform::ui::NotifyHeader hdr;
  CellixFocus data;
};
struct CellixSelectNotify {
  platform::ui::NotifyHeader hdr;
  CellixSelect data;
};
struct CellixScrollNotify {
  platform::ui::NotifyHeader hdr;
  CellixScroll data;
};

// Code 14. virtualKey holds the Windows key code where one exists (letters,
// digits, function and editing keys); wxKeyCode the toolkit's code.
struct CellixKeyNotify {
  platform::ui::NotifyHeader hdr;
  int focusRow = -1, focusCol = -1;
  unsigned virtualKey = 0;
  int repeat = 1;
  bool previousState = false;
  int zero = 0;
  bool extended = false;
  bool keyDown = true;
  int wxKeyCode = 0;
};

// Code 15. character is the Windows-1252 byte ('?' when there is none).
struct CellixCharNotify {
  platform::ui::NotifyHeader hdr;
  int focusRow = -1, focusCol = -1;
  char character = 0;
  int repeat = 1;
  bool previousState = false;
  bool transition = false;
  int zero = 0;
  bool extended = false;
  bool context = false;
  wchar_t unicode = 0;
};

// Record of CXM_GETCELLRECT.
struct CellixCellRectArg {
  platform::ui::Rect rect;
  int row = 0, col = 0;
};

// Windows key code of a toolkit key code (0 when there is none).
unsigned VirtualKeyOf(int wxKeyCode);

class CellixWindow : public platform::ui::MessageWindow, private CellixHost {
 public:
  // style: wxHSCROLL and wxVSCROLL decide which bars the grid manages.
  CellixWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
  ~CellixWindow() override;

  std::intptr_t SendMessage(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) override;

  CellixGrid& Grid() { return grid_; }
  const CellixGrid& Grid() const { return grid_; }

  void SetGridFont(const wxFont& font, bool redraw);
  wxFont GridFont() const;

  // The in-place edit.
  bool StartEdit();
  bool OpenEdit(int row, int col);
  // Ends the in-place edit; byEnter tells the parent that Enter ended it.
  bool EndEdit(bool cancel, bool byEnter = false);
  wxTextCtrl* GetEdit() const { return edit_; }

  // Input, as the event handlers deliver it (client coordinates; keys are
  // platform::ui::MK_* flags).
  void MousePress(int x, int y, unsigned keys);
  void MouseMove(int x, int y);
  void MouseRelease(int x, int y);
  void MouseDoubleClick(int x, int y);
  bool RightPress(int x, int y, unsigned keys);
  // A key press: true when the grid used it as a navigation key.
  bool KeyDown(int wxKeyCode, bool shift, bool control);
  void KeyUp(int wxKeyCode);
  std::intptr_t Char(wchar_t ch);
  bool IsResizing() const { return resize_.IsValid(); }
  bool IsDragging() const { return dragging_; }

  // Paints the grid into a DC (the paint handler and off-screen pictures).
  void PaintTo(wxDC& dc, const wxRect& clip);
  // The grid's own cell drawing, for parents that forward the request.
  static void DrawDefaultCell(const CellixDrawItem& item);

 private:
  // CellixHost
  void Invalidate(const CellRect& rect) override;
  void NotifyFocus(CellixFocus& rec) override;
  void NotifySelect(CellixSelect& rec) override;
  void NotifyScroll(int code, CellixScroll& rec) override;
  void UpdateScrollBars() override;
  void PlaceEdit() override;

  void MeasureDefaults();
  std::intptr_t NotifyMouse(unsigned code, int row, int col, int x, int y);
  void NotifyKey(int wxKeyCode, bool down);
  bool SendEditEnd(bool cancel);
  void DropEdit(bool returnFocus);
  void DrawFace(wxDC& dc, int row, int col);
  void DrawRequest(wxDC& dc, int row, int col, unsigned action);
  void EndDrag(int row, int col, std::intptr_t point);

  void OnPaint(wxPaintEvent&);
  void OnSize(wxSizeEvent&);
  void OnMouse(wxMouseEvent&);
  void OnCaptureLost(wxMouseCaptureLostEvent&);
  void OnKeyDown(wxKeyEvent&);
  void OnKeyUp(wxKeyEvent&);
  void OnChar(wxKeyEvent&);
  void OnScroll(wxScrollWinEvent&);
  void OnSetFocus(wxFocusEvent&);
  void OnKillFocus(wxFocusEvent&);
  void OnEditKey(wxKeyEvent&);
  void OnEditKillFocus(wxFocusEvent&);

  CellixGrid grid_;
  wxFont font_;  // not set: the default GUI font
  wxFont shownFont_;  // the font WM_GETFONT hands out
  bool hasHBar_ = false, hasVBar_ = false;
  wxTextCtrl* edit_ = nullptr;
  bool endingByEnter_ = false;
  // Mouse state.
  ResizeTarget resize_;
  int resizeLine_ = -1;
  bool dragging_ = false, parentTracks_ = false, selectionTracks_ = false;
  SelectAction dragAction_ = SelectAction::Plain;
};

// The window class registry entry; registered when the library loads.
bool RegisterCellix();
bool UnregisterCellix();

}  // namespace cellix
