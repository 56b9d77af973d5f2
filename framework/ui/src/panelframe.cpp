/*
 * Lays out several views of one document inside a child frame, in panes separated by sashes that
 * can be dragged. The splitter computes pane sizes from ideal sizes and finds its panes by window
 * id, and a splitter can itself be a pane of another. To open or close a panel the frame changes
 * its layout description, builds a complete new set of views and splitters next to the old one,
 * and only then switches over and deletes the old set; if that fails, the layout is put back. The
 * list views_, shared by these steps, holds the frame's views, and a view takes itself off it when
 * it is deleted.
 */
#include "kolmmfc/ui/panelframe.h"

#include <wx/app.h>
#include <wx/settings.h>

#include <algorithm>

#include "kolmmfc/ui/docframework.h"

// --- Splitter ------------------------------------------------------------

PaneSplitter::PaneSplitter(wxWindow* parent, wxWindowID id, int rows, int cols)
    : wxWindow(parent, id, wxDefaultPosition, parent->GetClientSize(), wxBORDER_NONE | wxCLIP_CHILDREN),
      rows_(static_cast<size_t>(std::max(rows, 1))),
      cols_(static_cast<size_t>(std::max(cols, 1))) {
  // The sashes are the parts of the splitter that no pane covers.
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  // One handler serves press, release and motion, because a drag runs through all three and keeps
  // its state in dragging_.
  Bind(wxEVT_SIZE, &PaneSplitter::OnSize, this);
  Bind(wxEVT_LEFT_DOWN, &PaneSplitter::OnMouse, this);
  Bind(wxEVT_LEFT_UP, &PaneSplitter::OnMouse, this);
  Bind(wxEVT_MOTION, &PaneSplitter::OnMouse, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &PaneSplitter::OnCaptureLost, this);
}

// Returns null if the pane has not been created, which is normal for a row or column whose view
// could not be made.
wxWindow* PaneSplitter::GetPane(int row, int col) const {
  // Direct children only: a nested splitter's panes carry the same ids.
  wxWindowID id = IdFromRowCol(row, col);
  for (wxWindow* child : GetChildren())
    if (child->GetId() == id) return child;
  return nullptr;
}

// Throws for a row outside the grid and raises negative sizes to 0. The new values show only after
// the next RecalcLayout.
void PaneSplitter::SetRowInfo(int row, int ideal, int minimum) {
  Info& info = rows_.at(static_cast<size_t>(row));
  info.ideal = std::max(ideal, 0);
  info.minimum = std::max(minimum, 0);
}

void PaneSplitter::SetColumnInfo(int col, int ideal, int minimum) {
  Info& info = cols_.at(static_cast<size_t>(col));
  info.ideal = std::max(ideal, 0);
  info.minimum = std::max(minimum, 0);
}

// Only records the position; neither focus nor the active view changes.
void PaneSplitter::SetActivePane(int row, int col) {
  activeRow_ = row;
  activeCol_ = col;
}

void PaneSplitter::GetActivePane(int& row, int& col) const {
  row = activeRow_;
  col = activeCol_;
}

// Hands out the space from the front, and the last pane takes the rest whatever its ideal. With a
// total of 300, ideals 100, 80, 50 and a sash of 4, the sizes are 100, 80 and 112. When the space
// runs out, later panes get 0: a total of 50 gives 50, 0, 0.
std::vector<int> PaneSplitter::PaneSizes(int total, const std::vector<int>& ideals, int sash) {
  std::vector<int> sizes(ideals.size(), 0);
  if (sizes.empty()) return sizes;
  int left = total;
  for (size_t i = 0; i + 1 < ideals.size(); ++i) {
    // The space left can fall below 0 once sashes are deducted. It is raised to 0 here because
    // std::clamp requires its upper bound not to lie below the lower one.
    sizes[i] = std::clamp(ideals[i], 0, std::max(left, 0));
    left -= sizes[i] + sash;
  }
  sizes.back() = std::max(left, 0);
  return sizes;
}

namespace {

std::vector<int> Ideals(const auto& infos) {
  std::vector<int> ideals;
  for (const auto& info : infos) ideals.push_back(info.ideal);
  return ideals;
}

// Start of each pane along an axis.
std::vector<int> Starts(const std::vector<int>& sizes, int sash) {
  // Sizes 100, 80, 112 with a sash of 4 start at 0, 104 and 188.
  std::vector<int> starts;
  int at = 0;
  for (int size : sizes) {
    starts.push_back(at);
    at += size + sash;
  }
  return starts;
}

}  // namespace

// Places the child windows from the current ideals. A pane's position comes from its id, not from
// the order in which the children were created.
void PaneSplitter::RecalcLayout() {
  wxSize client = GetClientSize();
  std::vector<int> widths = PaneSizes(client.x, Ideals(cols_), kSashSize);
  std::vector<int> heights = PaneSizes(client.y, Ideals(rows_), kSashSize);
  std::vector<int> xs = Starts(widths, kSashSize), ys = Starts(heights, kSashSize);
  for (wxWindow* child : GetChildren()) {
    int offset = child->GetId() - kPaneFirst;
    if (offset < 0) continue;
    // The ids count 16 per row: offset 18 is row 1, column 2. A row therefore has room for at most
    // 16 columns before its ids run into the next row's.
    size_t row = static_cast<size_t>(offset / 16), col = static_cast<size_t>(offset % 16);
    if (row >= rows_.size() || col >= cols_.size()) continue;
    child->SetSize(xs[col], ys[row], widths[col], heights[row]);
    // A nested splitter whose size did not change gets no size event.
    if (auto* nested = dynamic_cast<PaneSplitter*>(child)) nested->RecalcLayout();
  }
  Refresh();
}

void PaneSplitter::OnSize(wxSizeEvent&) { RecalcLayout(); }

// Returns the index of the pane before the sash, or -1. Only one direction is looked at: with more
// than one column the column sashes count, otherwise the row sashes.
int PaneSplitter::SashAt(const wxPoint& p) const {
  bool columns = cols_.size() > 1;
  const std::vector<Info>& infos = columns ? cols_ : rows_;
  if (infos.size() < 2) return -1;
  wxSize client = GetClientSize();
  std::vector<int> sizes = PaneSizes(columns ? client.x : client.y, Ideals(infos), kSashSize);
  std::vector<int> starts = Starts(sizes, kSashSize);
  int at = columns ? p.x : p.y;
  for (size_t i = 0; i + 1 < sizes.size(); ++i) {
    // The sash takes up the gap right after its pane: for a pane from 104 with size 80 and a sash
    // of 4, the positions 184 to 187 hit it.
    int sash = starts[i] + sizes[i];
    if (at >= sash && at < sash + kSashSize) return static_cast<int>(i);
  }
  return -1;
}

void PaneSplitter::OnMouse(wxMouseEvent& event) {
  bool columns = cols_.size() > 1;
  wxPoint p = event.GetPosition();
  if (event.LeftDown()) {
    dragging_ = SashAt(p);
    // Capturing the mouse keeps motion and the release coming here when the pointer leaves the
    // splitter or moves over a pane.
    if (dragging_ >= 0) CaptureMouse();
    return;
  }
  if (dragging_ >= 0 && (event.Dragging() || event.LeftUp())) {
    // The pane before the sash takes the width up to the pointer, never
    // less than its minimum.
    std::vector<Info>& infos = columns ? cols_ : rows_;
    wxSize client = GetClientSize();
    std::vector<int> starts = Starts(PaneSizes(columns ? client.x : client.y, Ideals(infos), kSashSize), kSashSize);
    Info& info = infos[static_cast<size_t>(dragging_)];
    // A pane starting at 104 with minimum 20 gets 46 for a pointer at 150, and 20 for one at 110.
    // There is no upper limit here; PaneSizes cuts the size to the space available.
    info.ideal = std::max((columns ? p.x : p.y) - starts[static_cast<size_t>(dragging_)], info.minimum);
    RecalcLayout();
    if (event.LeftUp()) {
      dragging_ = -1;
      // The capture may already be gone, and releasing a mouse that is not captured is an error in
      // wxWidgets.
      if (HasCapture()) ReleaseMouse();
    }
    return;
  }
  // Over a sash the cursor shows the direction of the drag; elsewhere the default returns.
  SetCursor(SashAt(p) >= 0 ? wxCursor(columns ? wxCURSOR_SIZEWE : wxCURSOR_SIZENS) : wxNullCursor);
  event.Skip();
}

// wxWidgets expects a window that captures the mouse to handle this event. The drag ends and the
// pane keeps its last size.
void PaneSplitter::OnCaptureLost(wxMouseCaptureLostEvent&) { dragging_ = -1; }

// --- Views in panes ------------------------------------------------------

wxIMPLEMENT_ABSTRACT_CLASS(MyPaneView, wxView);

// Leaves the frame's list first, so that no dangling pointer stays in views_. The owner is null if
// the frame went first, and the window is destroyed only if window_ still yields one.
MyPaneView::~MyPaneView() {
  if (owner_) owner_->ForgetView(this);
  if (wxWindow* window = window_.get()) window->Destroy();
}

// Creates the window once; later calls leave it alone and report success.
bool MyPaneView::CreatePane(wxWindow* parent, wxWindowID id) {
  if (window_) return true;
  window_ = CreatePaneWindow(parent, id);
  return window_ != nullptr;
}

// --- Frame ---------------------------------------------------------------

wxIMPLEMENT_ABSTRACT_CLASS(MyPanelChildFrame, wxDocMDIChildFrame);

MyPanelChildFrame::MyPanelChildFrame() = default;

MyPanelChildFrame::~MyPanelChildFrame() {
  // The frame goes either because it was closed (its active view is gone
  // then, the others are left) or because the document is deleting its
  // views, the active one first, and deletes the others right after. The
  // views left are detached now and deleted later unless the document has
  // deleted them by then; the last one takes the document with it.
  destroying_ = true;
  SetView(nullptr);
  std::vector<wxWeakRef<MyPaneView>> left;
  for (MyPaneView* view : views_) {
    // Cuts the link so that the view's destructor, which runs later, does not call into a frame
    // that is gone.
    view->owner_ = nullptr;
    view->SetDocChildFrame(nullptr);
    left.emplace_back(view);
  }
  views_.clear();
  if (left.empty()) return;
  // Runs after the frame is gone, so it captures only the weak references and nothing of the
  // frame. A view that the document has deleted meanwhile reads as null and is skipped.
  auto deleteLeft = [left]() {
    for (const wxWeakRef<MyPaneView>& view : left)
      if (view) delete view.get();
  };
  // Without an application object there is no event loop to defer to, so the views are deleted at
  // once.
  if (wxTheApp)
    wxTheApp->CallAfter(deleteLeft);
  else
    deleteLeft();
}

bool MyPanelChildFrame::Create(MyDoc* doc, MyPaneView* mainView, wxMDIParentFrame* parent, wxWindowID id,
                               const wxString& title, const wxPoint& pos, const wxSize& size, long style) {
  if (!wxDocMDIChildFrame::Create(doc, mainView, parent, id, title, pos, size, style)) return false;
  Bind(wxEVT_CHILD_FOCUS, &MyPanelChildFrame::OnChildFocus, this);
  Bind(wxEVT_SIZE, &MyPanelChildFrame::OnSizeFrame, this);
  if (mainView) {
    // The view is registered before its window is created, so that its owner and the list agree
    // from the start. Its initial update waits until the window exists.
    mainView->owner_ = this;
    views_.push_back(mainView);
    if (mainView->CreatePane(this, wxID_ANY)) mainView->OnInitialUpdate();
  }
  RecalcLayout();
  return true;
}

// The view class is not used here: the size depends only on the client area and the number of
// panes. The height works the same way.
int MyPanelChildFrame::GetPreferredWidth(wxClassInfo*, const wxRect& client, int count) {
  return PanelLayout::PreferredSize(client.width, count);
}

int MyPanelChildFrame::GetPreferredHeight(wxClassInfo*, const wxRect& client, int count) {
  return PanelLayout::PreferredSize(client.height, count);
}

void MyPanelChildFrame::ForgetView(MyPaneView* view) {
  // The frame's destructor deals with the list itself, so nothing is erased once it has begun.
  if (destroying_) return;
  views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

namespace {

// The layout knows views by these class names, and MakeView turns a name back into a class.
std::string ClassName(const wxClassInfo* info) { return wxString(info->GetClassName()).utf8_string(); }

// A view of a derived class matches too; a null view or class does not.
bool IsKind(const wxView* view, const wxClassInfo* viewClass) {
  return view && viewClass && view->GetClassInfo()->IsKindOf(viewClass);
}

}  // namespace

// Searches the panes row by row and goes down into nested splitters. A pane is tied to its view by
// comparing window pointers. Without a splitter, only the active view can match.
MyPaneView* MyPanelChildFrame::FindView(PaneSplitter* splitter, wxClassInfo* viewClass) const {
  if (!splitter) {
    auto* active = dynamic_cast<MyPaneView*>(GetView());
    return IsKind(active, viewClass) ? active : nullptr;
  }
  for (int r = 0; r < splitter->GetRowCount(); ++r) {
    for (int c = 0; c < splitter->GetColumnCount(); ++c) {
      wxWindow* pane = splitter->GetPane(r, c);
      if (!pane) continue;
      if (auto* nested = dynamic_cast<PaneSplitter*>(pane)) {
        if (MyPaneView* hit = FindView(nested, viewClass)) return hit;
        continue;
      }
      for (MyPaneView* view : views_)
        if (view->GetPaneWindow() == pane && IsKind(view, viewClass)) return view;
    }
  }
  return nullptr;
}

// Looks only at the splitter's own panes and, unlike FindView, does not go down into nested
// splitters.
bool MyPanelChildFrame::SplitterOwns(PaneSplitter* splitter, wxClassInfo* viewClass) const {
  if (!splitter) return false;
  for (int r = 0; r < splitter->GetRowCount(); ++r)
    for (int c = 0; c < splitter->GetColumnCount(); ++c)
      if (wxWindow* pane = splitter->GetPane(r, c))
        for (MyPaneView* view : views_)
          if (view->GetPaneWindow() == pane && IsKind(view, viewClass)) return true;
  return false;
}

void MyPanelChildFrame::ActivatePaneView(MyPaneView* view) {
  if (!view) return;
  wxView* previous = GetView();
  if (previous == view) {
    view->Activate(true);
    return;
  }
  // The previous view is deactivated while it is still the frame's view; only then does the new
  // one take its place.
  if (previous) previous->Activate(false);
  SetView(view);
  view->Activate(true);
}

void MyPanelChildFrame::OnChildFocus(wxChildFocusEvent& event) {
  event.Skip();
  // Walks up from the focused window to the frame, so focus in a control deep inside a pane
  // activates that pane's view.
  for (wxWindow* w = wxWindow::FindFocus(); w && w != this; w = w->GetParent())
    for (MyPaneView* view : views_)
      if (view->GetPaneWindow() == w) {
        // Focus moving about within the current view must not activate it again.
        if (GetView() != view) ActivatePaneView(view);
        return;
      }
}

void MyPanelChildFrame::OnSizeFrame(wxSizeEvent& event) {
  RecalcLayout();
  event.Skip();
}

void MyPanelChildFrame::RecalcLayout() {
  // The splitter fills the frame if there is one; otherwise the active view's window does.
  wxWindow* content = m_pSplitter;
  if (!content)
    if (auto* view = dynamic_cast<MyPaneView*>(GetView())) content = view->GetPaneWindow();
  if (!content) return;
  content->SetSize(wxRect(GetClientSize()));
  // Done explicitly because setting an unchanged size sends no size event, while the ideals or
  // panes may have changed.
  if (m_pSplitter) m_pSplitter->RecalcLayout();
}

// Creates a view from its class name and hooks it up to the document, the frame and its pane.
// Returns null if the class is unknown, cannot be created dynamically, is no pane view or fails to
// make its window; in the last case the view is deleted again. A successful view is appended to
// views_, which Rebuild relies on.
MyPaneView* MyPanelChildFrame::MakeView(PaneContext& context, const std::string& className, wxWindow* parent,
                                        wxWindowID id) {
  wxClassInfo* info = wxClassInfo::FindClass(wxString::FromUTF8(className));
  if (!info || !info->IsDynamic() || !info->IsKindOf(CLASSINFO(MyPaneView))) return nullptr;
  wxObject* object = info->CreateObject();
  auto* view = dynamic_cast<MyPaneView*>(object);
  if (!view) {
    delete object;
    return nullptr;
  }
  // Setting the document also adds the view to the document's list, so the document already has
  // its new views when the old ones are deleted.
  view->SetDocument(context.doc);
  view->SetDocChildFrame(this);
  view->owner_ = this;
  views_.push_back(view);
  if (!view->CreatePane(parent, id)) {
    // The destructor takes the view off views_ again through ForgetView.
    delete view;
    return nullptr;
  }
  if (className == context.required) context.requiredMade = true;
  if (className == context.mainClass) {
    // The new main view takes over the key that Prepare read from the old one.
    context.doc->SetKey(*view, context.key);
    context.active = view;
  }
  return view;
}

void MyPanelChildFrame::CopyRow(PaneContext& context, PaneSplitter* dest, const std::vector<std::string>& classes) {
  wxRect client(GetClientSize());
  int count = dest->GetColumnCount();
  for (int i = 0; i < count && i < static_cast<int>(classes.size()); ++i) {
    const std::string& name = classes[static_cast<size_t>(i)];
    MyPaneView* view = MakeView(context, name, dest, PaneSplitter::IdFromRowCol(0, i));
    if (!view) continue;  // the column stays empty
    // The main view gets the main share of the width, and the others get the preferred size for
    // this number of columns.
    if (view == context.active) {
      dest->SetColumnInfo(i, PanelLayout::MainSize(client.width), kMinimumPane);
      dest->SetActivePane(0, i);
    } else {
      dest->SetColumnInfo(i, GetPreferredWidth(view->GetClassInfo(), client, count), kMinimumPane);
    }
    // Called after the column's size and active position are recorded, and only for a view whose
    // window exists.
    view->OnInitialUpdate();
  }
}

// Fills rows from startRow on: with startRow 1 the first class goes into row 1, and row 0 is left
// to the caller.
void MyPanelChildFrame::CopyColumn(PaneContext& context, PaneSplitter* dest, const std::vector<std::string>& classes,
                                   int startRow) {
  wxRect client(GetClientSize());
  int count = dest->GetRowCount();
  for (int i = startRow; i < count && i - startRow < static_cast<int>(classes.size()); ++i) {
    const std::string& name = classes[static_cast<size_t>(i - startRow)];
    MyPaneView* view = MakeView(context, name, dest, PaneSplitter::IdFromRowCol(i, 0));
    if (!view) continue;  // the row stays empty
    if (view == context.active) {
      dest->SetRowInfo(i, PanelLayout::MainSize(client.height), kMinimumPane);
      dest->SetActivePane(i, 0);
    } else {
      dest->SetRowInfo(i, GetPreferredHeight(view->GetClassInfo(), client, count), kMinimumPane);
    }
    view->OnInitialUpdate();
  }
}

// Collects what a rebuild needs from the current main view. This has to happen before Rebuild,
// which deletes that view. Returns false when there is no main view or no suitable document.
bool MyPanelChildFrame::Prepare(PaneContext& context) {
  MyPaneView* mainView = FindView(m_pSplitter, GetMainViewClass());
  if (!mainView) return false;
  auto* doc = dynamic_cast<MyDoc*>(mainView->GetDocument());
  if (!doc) return false;
  // Made once, on first use, with the actual class of the main view; from then on it carries the
  // arrangement from one rebuild to the next.
  if (!layout_) layout_ = std::make_unique<PanelLayout>(ClassName(mainView->GetClassInfo()));
  context.doc = doc;
  context.key = doc->GetKey(*mainView);
  context.mainClass = layout_->MainClass();
  return true;
}

// Builds the whole arrangement anew beside the old one and returns true only after switching over.
// On failure the old views and splitter stay in use, and the caller has to restore the layout.
bool MyPanelChildFrame::Rebuild(PaneContext& context) {
  // A copy, because creating and deleting views changes views_ along the way.
  std::vector<MyPaneView*> old = views_;
  PaneSplitter* oldSplitter = m_pSplitter;
  wxRect client(GetClientSize());
  const std::vector<std::string>& top = layout_->TopRow();
  const std::vector<std::string>& rows = layout_->Rows();
  PaneSplitter* built = nullptr;
  MyPaneView* lone = nullptr;

  switch (layout_->GetShape()) {
    case PanelLayout::Shape::MainOnly:
      lone = MakeView(context, context.mainClass, this, wxID_ANY);
      if (lone) lone->OnInitialUpdate();
      break;
    case PanelLayout::Shape::RowSplitter:
      built = new PaneSplitter(this, PaneSplitter::kPaneFirst, 1, static_cast<int>(top.size()));
      CopyRow(context, built, top);
      break;
    case PanelLayout::Shape::ColumnSplitter: {
      int rowCount = 1 + static_cast<int>(rows.size());
      built = new PaneSplitter(this, PaneSplitter::kPaneFirst, rowCount, 1);
      // Several views in the top row need a splitter of their own inside row 0. A single one goes
      // straight into row 0: rows {A, B} then give the column main, A, B.
      if (top.size() > 1) {
        auto* nested = new PaneSplitter(built, PaneSplitter::IdFromRowCol(0, 0), 1, static_cast<int>(top.size()));
        CopyRow(context, nested, top);
        // The nested splitter is not a view, so neither copy method sets the height of its row.
        built->SetRowInfo(0, PanelLayout::MainSize(client.height), kMinimumPane);
        CopyColumn(context, built, rows, 1);
      } else {
        std::vector<std::string> column{context.mainClass};
        column.insert(column.end(), rows.begin(), rows.end());
        CopyColumn(context, built, column, 0);
      }
      break;
    }
  }

  if (!context.active || !context.requiredMade) {
    // Without a main view the document would lose its last view and close;
    // a panel that cannot be made is not opened: keep the old panes.
    std::vector<MyPaneView*> made(views_.begin() + static_cast<std::ptrdiff_t>(old.size()), views_.end());
    // MakeView appends, so with 2 old views and 3 new ones the new ones are entries 2 to 4. They
    // are copied out first because each deletion shortens views_.
    for (MyPaneView* view : made) delete view;
    if (built) built->Destroy();
    return false;
  }

  // The new active view first, so that deleting the old views neither
  // closes the frame nor the document.
  m_pSplitter = built;
  ActivatePaneView(context.active);
  for (MyPaneView* view : old) delete view;
  // The splitter goes after its views, whose destructors deal with their own pane windows.
  if (oldSplitter) oldSplitter->Destroy();
  RecalcLayout();
  return true;
}

// Does nothing if a view of this class is already shown, or if the layout refuses the panel.
void MyPanelChildFrame::OpenView(wxClassInfo* viewClass, bool asColumn) {
  if (!viewClass || FindView(m_pSplitter, viewClass)) return;
  PaneContext context;
  if (!Prepare(context)) return;
  // Copied before Open changes the layout, so that a failed rebuild can be undone.
  PanelLayout before = *layout_;
  if (!layout_->Open(ClassName(viewClass), asColumn)) return;
  context.required = ClassName(viewClass);
  // Rebuild succeeds only if MakeView sets this to true; other panels that cannot be made merely
  // leave their pane empty.
  context.requiredMade = false;
  // A panel that cannot be shown leaves the frame as it was.
  if (!Rebuild(context)) *layout_ = before;
}

void MyPanelChildFrame::CloseView(wxClassInfo* viewClass) {
  if (!viewClass) return;
  MyPaneView* found = FindView(m_pSplitter, viewClass);
  PaneContext context;
  if (!Prepare(context)) return;
  // The layout lists actual class names, so a request by base class is translated into the class
  // of the view that was found. If none is shown, the given class is tried, since the layout can
  // list a panel whose pane stayed empty.
  std::string name = found ? ClassName(found->GetClassInfo())
                           : ClassName(viewClass);
  PanelLayout before = *layout_;
  if (!layout_->Close(name)) return;
  if (!Rebuild(context)) *layout_ = before;
}

// Returns the view already there or the newly opened one, or null if it could not be opened.
MyPaneView* MyPanelChildFrame::ShowView(wxClassInfo* viewClass, bool asColumn) {
  OpenView(viewClass, asColumn);
  return FindView(m_pSplitter, viewClass);
}
