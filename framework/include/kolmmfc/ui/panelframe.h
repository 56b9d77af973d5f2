// The panel child frame: an MDI child frame whose client area shows one main
// view and, on demand, panels, each a view of its own class.
//
// How the panes are held. wxSplitterWindow splits in two only, so the frame
// uses a splitter of its own, PaneSplitter: a window of one row with n
// columns, or one column with n rows, whose panes are addressed by (row, col)
// and carry the window id IdFromRowCol(row, col). Each row and column has an
// ideal size and a minimum; every pane but the last gets its ideal size, the
// last takes what remains, and a sash between two panes lets the user drag
// the boundary. The frame holds exactly one of three shapes (PanelLayout
// decides which, and in what order the classes stand):
//   1. no splitter: the main view alone fills the client area;
//   2. a row splitter [col0, col1, ...]: the main view and the column
//      panels, the newest panel at the left end;
//   3. a column splitter [top; row1; row2; ...]: pane (0, 0) holds the main
//      view, or a nested row splitter of shape 2 with the id of that pane;
//      the row panels lie below in the order they were opened.
// Every change rebuilds the panes: new views (main view included) are made
// first, then the old ones go, so a view keeps no state that only it holds;
// it reads what it shows from its document and its key. The main view is
// two thirds of the client, each other pane of n panes client / (3n - 3),
// unless a derived frame says otherwise.
#pragma once

#include <wx/docmdi.h>
#include <wx/docview.h>
#include <wx/weakref.h>

#include <memory>
#include <string>
#include <vector>

#include "kolmmfc/panellayout.h"

class MyDoc;
class MyPanelChildFrame;

// --- Splitter ------------------------------------------------------------

class PaneSplitter : public wxWindow {
public:
  // Id of pane (0, 0) of a splitter; pane (r, c) is kPaneFirst + 16 r + c.
  // Pane ids lie between wx's stock ids (up to 5999) and the suite's command
  // numbers, which the toolkit sees moved up by 20000: a pane whose id read
  // as a command would have its own idle update answered by that command's
  // handler, which disables the pane and every window in it.
  static constexpr wxWindowID kPaneFirst = 0x4000;
  // Width of the sash between two panes, in pixels.
  static constexpr int kSashSize = 5;

  PaneSplitter(wxWindow* parent, wxWindowID id, int rows, int cols);

  int GetRowCount() const { return static_cast<int>(rows_.size()); }
  int GetColumnCount() const { return static_cast<int>(cols_.size()); }
  static constexpr wxWindowID IdFromRowCol(int row, int col) { return kPaneFirst + 16 * row + col; }
  // The child window in that pane, or none.
  wxWindow* GetPane(int row, int col) const;

  void SetRowInfo(int row, int ideal, int minimum);
  void SetColumnInfo(int col, int ideal, int minimum);
  int GetRowIdeal(int row) const { return rows_.at(static_cast<size_t>(row)).ideal; }
  int GetColumnIdeal(int col) const { return cols_.at(static_cast<size_t>(col)).ideal; }

  void SetActivePane(int row, int col);
  // The active pane; (-1, -1) when none was set.
  void GetActivePane(int& row, int& col) const;

  // Places the panes by the ideal sizes in the splitter's client area.
  void RecalcLayout();
  // Sizes of n panes along one axis of total pixels with a sash between
  // each two: every pane but the last gets its ideal size (as far as room
  // remains), the last the rest; none is negative.
  static std::vector<int> PaneSizes(int total, const std::vector<int>& ideals, int sash);

private:
  struct Info {
    int ideal = 0;
    int minimum = 0;
  };
  // Which sash (index of the pane before it) lies under a point; -1 none.
  int SashAt(const wxPoint& p) const;
  void OnSize(wxSizeEvent& event);
  void OnMouse(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);

  std::vector<Info> rows_;
  std::vector<Info> cols_;
  int activeRow_ = -1;
  int activeCol_ = -1;
  int dragging_ = -1;  // sash being dragged
};

// --- Views in panes ------------------------------------------------------

// A view that lives in a pane of a MyPanelChildFrame. The frame creates
// views of such classes itself (dynamic creation through their class info)
// and gives each a window in its pane; the view's window goes with the view.
class MyPaneView : public wxView {
public:
  ~MyPaneView() override;

  // Makes the view's window in parent with id; false when it could not.
  bool CreatePane(wxWindow* parent, wxWindowID id);
  wxWindow* GetPaneWindow() const { return window_.get(); }
  // Called once the view has its window, its key and its size: read what
  // it shows from the document (by default OnUpdate).
  virtual void OnInitialUpdate() { OnUpdate(nullptr, nullptr); }
  void OnDraw(wxDC*) override {}

protected:
  // The view's window, a child of parent with that id; none on failure.
  virtual wxWindow* CreatePaneWindow(wxWindow* parent, wxWindowID id) = 0;

private:
  friend class MyPanelChildFrame;
  wxWeakRef<wxWindow> window_;
  MyPanelChildFrame* owner_ = nullptr;
  wxDECLARE_ABSTRACT_CLASS(MyPaneView);
};

// --- Frame ---------------------------------------------------------------

class MyPanelChildFrame : public wxDocMDIChildFrame {
public:
  MyPanelChildFrame();
  ~MyPanelChildFrame() override;

  // Creates the frame with mainView as its only view, filling the client
  // area (the view of doc that the template made).
  bool Create(MyDoc* doc, MyPaneView* mainView, wxMDIParentFrame* parent, wxWindowID id, const wxString& title,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
              long style = wxDEFAULT_FRAME_STYLE);

  // Opens a panel of viewClass (a MyPaneView class with dynamic creation)
  // as a column (true) or a row (false); no change when a view of that kind
  // is shown already.
  void OpenView(wxClassInfo* viewClass, bool asColumn);
  // Closes the panel that FindView finds for viewClass; no change when none
  // is shown, and none for the main view, which always stays.
  void CloseView(wxClassInfo* viewClass);
  // OpenView, then the view of that kind.
  MyPaneView* ShowView(wxClassInfo* viewClass, bool asColumn);

  // The outermost splitter; none while the main view is alone.
  PaneSplitter* GetSplitter() const { return m_pSplitter; }
  // The views of this frame's panes, in no particular order.
  const std::vector<MyPaneView*>& PaneViews() const { return views_; }
  // Makes view the frame's active view (as clicking into its pane does).
  void ActivatePaneView(MyPaneView* view);
  // Sizes the splitter, or the lone main view, to the client area.
  void RecalcLayout();

  // The view of kind viewClass (derived classes match), searching rows in
  // order and columns within a row, descending into a nested splitter; with
  // no splitter the frame's active view when it is of that kind.
  MyPaneView* FindView(PaneSplitter* splitter, wxClassInfo* viewClass) const;
  // Whether a direct pane of splitter holds a view of kind viewClass.
  bool SplitterOwns(PaneSplitter* splitter, wxClassInfo* viewClass) const;

protected:
  // Ideal width of a new column of viewClass in a row of count columns.
  virtual int GetPreferredWidth(wxClassInfo* viewClass, const wxRect& client, int count);
  // Ideal height of a new row of viewClass in a column of count rows.
  virtual int GetPreferredHeight(wxClassInfo* viewClass, const wxRect& client, int count);
  // The class of the derived frame's main view.
  virtual wxClassInfo* GetMainViewClass() const = 0;

  // What the views of one rebuild share.
  struct PaneContext {
    MyDoc* doc = nullptr;
    int key = 0;
    std::string mainClass;        // class name of the main view
    MyPaneView* active = nullptr;  // the new main view, once made
    std::string required;          // a class whose view must be made
    bool requiredMade = true;
  };
  // Fill the one-row splitter dest (columns) or the one-column splitter
  // dest (rows, from startRow on) with new views of classes, in order.
  void CopyRow(PaneContext& context, PaneSplitter* dest, const std::vector<std::string>& classes);
  void CopyColumn(PaneContext& context, PaneSplitter* dest, const std::vector<std::string>& classes, int startRow);

private:
  friend class MyPaneView;
  static constexpr int kMinimumPane = 10;

  // A new view of the named class in parent with id; none on failure.
  MyPaneView* MakeView(PaneContext& context, const std::string& className, wxWindow* parent, wxWindowID id);
  // Rebuilds the panes from layout_; false (old panes kept) when the main
  // view could not be made.
  bool Rebuild(PaneContext& context);
  bool Prepare(PaneContext& context);
  void ForgetView(MyPaneView* view);
  void OnChildFocus(wxChildFocusEvent& event);
  void OnSizeFrame(wxSizeEvent& event);

  PaneSplitter* m_pSplitter = nullptr;
  std::unique_ptr<PanelLayout> layout_;
  std::vector<MyPaneView*> views_;
  bool destroying_ = false;
  wxDECLARE_ABSTRACT_CLASS(MyPanelChildFrame);
};
