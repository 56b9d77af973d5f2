// CmnCellix: the object interface to a grid window. Each method sends one
// message to the control, so code that sends the numbers directly and code
// that calls the methods drive the same contract.
#pragma once

#include <cstdint>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/gdicmn.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "cellix/grid_model.h"
#include "platform/ui/geometry.h"

class wxTextCtrl;

namespace cellix {

class CmnCellix {
 public:
  CmnCellix() = default;
  CmnCellix(const CmnCellix&) = delete;
  CmnCellix& operator=(const CmnCellix&) = delete;
  // Destroys the window.
  ~CmnCellix();

  // Creates a window of the class "KOLMCLASS_CELLIX"; false when the class
  // is not registered or creation failed. style: wx style flags (wxHSCROLL,
  // wxVSCROLL, borders).
  bool Create(long style, const wxRect& rect, wxWindow* parent, wxWindowID id);
  wxWindow* GetWindow() const { return window_.get(); }
  void DestroyWindow();

  bool SetNumCols(unsigned n);
  unsigned GetNumCols() const;
  bool SetNumRows(unsigned n);
  unsigned GetNumRows() const;
  bool SetTopRow(unsigned row);
  unsigned GetTopRow() const;
  bool SetLeftCol(unsigned col);
  unsigned GetLeftCol() const;
  bool SetScrollTop(unsigned rows);
  unsigned GetScrollTop() const;
  bool SetScrollLeft(unsigned cols);
  unsigned GetScrollLeft() const;
  bool SetGridProperties(const CellixProperties* props);
  bool GetGridProperties(CellixProperties* props) const;
  bool SetColWidth(int col, int width);
  int GetColWidth(int col) const;
  bool SetRowHeight(int row, int height);
  int GetRowHeight(int row) const;
  bool SetColResize(int col, bool allow);
  bool GetColResize(int col) const;
  bool SetRowResize(int row, bool allow);
  bool GetRowResize(int row) const;
  bool SetDrawMode(bool draw);
  platform::ui::Rect GetCellRect(int row, int col) const;
  bool GetCellFocus(int& row, int& col) const;
  bool IsCellFocus(int row, int col) const;
  bool SetCellFocus(int row, int col);
  bool SetSelect(int row, int col, bool select, bool redraw);
  bool GetSelect(int row, int col) const;
  bool GetColSelect(int col) const;
  bool HasSelect() const;
  bool ClearSelect(bool redraw);
  bool SetAnchour(int row, int col, bool flag = false);
  bool GetAnchour(int& row, int& col) const;
  wxTextCtrl* GetEdit() const;
  bool GetEditPosition(int& row, int& col) const;
  // point: client coordinates; row and col -1 outside the cells.
  bool GetCellFromPosition(wxPoint point, int& row, int& col) const;
  bool StartEdit();
  bool EndEdit(bool cancel);
  bool RedrawCell(int row, int col, bool now);
  unsigned GetBottomRow() const;
  unsigned GetRightCol() const;

  // Draws a push-button face with the image in the middle of a cell, for
  // parents that draw their cells. The image is not scaled: one larger than
  // the cell is clipped by the DC.
  void DrawButton(wxDC& dc, const wxBitmap& image, const wxRect& cell, bool pressed) const;

 private:
  std::intptr_t Send(unsigned msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0) const;
  // Weak: a window destroyed with its parent leaves a null window here.
  wxWeakRef<wxWindow> window_;
};

}  // namespace cellix
