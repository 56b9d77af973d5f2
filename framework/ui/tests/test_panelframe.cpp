// The panel child frame on real windows: panes opened as rows and columns,
// closed again, copied at every change with the main view's key, and sized
// by the ideal-size rules.
#include <gtest/gtest.h>

#include <wx/docmdi.h>
#include <wx/panel.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "kolmmfc/ui/docframework.h"
#include "kolmmfc/ui/panelframe.h"

namespace {

// SetUp sets this anew for each test. The TestFrame constructor reads it, so it has to be set
// before a document is created.
wxMDIParentFrame* g_parent = nullptr;
// Counts on across views and tests and is not reset, so a serial seen once does not come back on a
// later view.
int g_serial = 0;

// Holds one key per view, looked up by address. A view that was never given a key reads as -1, so
// a re-created main view shows the right key only if the frame passed it on.
class PanelDoc : public MyDoc {
public:
  int GetKey(const wxView& view) const override {
    auto it = keys.find(&view);
    return it == keys.end() ? -1 : it->second;
  }
  void SetKey(wxView& view, int key) const override { keys[&view] = key; }
  DBaseDataStruct* GetBaseData() override { return nullptr; }
  // Mutable because SetKey is const in the interface it overrides.
  mutable std::map<const wxView*, int> keys;

protected:
  DBaseDataStruct* GetTempData() override { return nullptr; }
  wxDECLARE_DYNAMIC_CLASS(PanelDoc);
};
wxIMPLEMENT_DYNAMIC_CLASS(PanelDoc, MyDoc);

// Every view has a serial number, so that a re-created view is told apart
// from the one before it.
class TestPaneView : public MyPaneView {
public:
  int serial = ++g_serial;
  int initialUpdates = 0;
  // Counted rather than flagged, so a view that is initialised twice shows up as well as one that
  // is missed.
  void OnInitialUpdate() override { ++initialUpdates; }

protected:
  wxWindow* CreatePaneWindow(wxWindow* parent, wxWindowID id) override { return new wxPanel(parent, id); }
  wxDECLARE_ABSTRACT_CLASS(TestPaneView);
};
wxIMPLEMENT_ABSTRACT_CLASS(TestPaneView, MyPaneView);

// The macro leaves off the last semicolon, which each use supplies. Base goes into the wxWidgets
// class information, and that is what lets a lookup by a base class match a derived view.
#define PANE_VIEW(Name, Base)            \
  class Name : public Base {             \
    wxDECLARE_DYNAMIC_CLASS(Name);       \
  };                                     \
  wxIMPLEMENT_DYNAMIC_CLASS(Name, Base)

PANE_VIEW(XView, TestPaneView);
PANE_VIEW(YView, TestPaneView);
PANE_VIEW(RowView1, TestPaneView);
PANE_VIEW(RowView2, TestPaneView);
// Derives from XView, not straight from TestPaneView, so that asking for XView can be answered by
// a pane of another class.
PANE_VIEW(DerivedXView, XView);

// A view whose window cannot be made.
class FailingView : public TestPaneView {
protected:
  wxWindow* CreatePaneWindow(wxWindow*, wxWindowID) override { return nullptr; }
  wxDECLARE_DYNAMIC_CLASS(FailingView);
};
wxIMPLEMENT_DYNAMIC_CLASS(FailingView, TestPaneView);

class MainView;

class TestFrame : public MyPanelChildFrame {
public:
  // Create runs inside the constructor body. A virtual call made from there already reaches this
  // class's GetMainViewClass, but would not reach an override in a class derived from this one.
  TestFrame(MyDoc* doc, MyPaneView* view) { Create(doc, view, g_parent, wxID_ANY, "Panels"); }

protected:
  wxClassInfo* GetMainViewClass() const override;
};

// The template's view: it makes the frame, as a derived program's view does.
class MainView : public TestPaneView {
public:
  // Runs while the template creates the document, so the new view already has its frame when
  // CreateDocument returns; SetUp relies on that.
  bool OnCreate(wxDocument* doc, long) override {
    auto* frame = new TestFrame(dynamic_cast<MyDoc*>(doc), this);
    frame->Show();
    return true;
  }
  wxDECLARE_DYNAMIC_CLASS(MainView);
};
wxIMPLEMENT_DYNAMIC_CLASS(MainView, TestPaneView);

// Defined down here because CLASSINFO needs the complete MainView, while MainView::OnCreate needs
// the complete TestFrame.
wxClassInfo* TestFrame::GetMainViewClass() const { return CLASSINFO(MainView); }

// Several rounds, because handling one event can queue others. The idle pass also deletes windows
// whose Destroy was only scheduled, which TearDown depends on.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
  }
}

// The display sizes windows in its own time: settle until done() (at most
// about a second), then once more.
template <class Done>
void SettleUntil(Done done) {
  // Running out of rounds is not reported as a failure, so callers check the condition again
  // themselves.
  for (int i = 0; i < 100 && !done(); ++i) {
    Settle();
    wxMilliSleep(10);
  }
  Settle();
}

// The panes as text: a row splitter "[a, b]", a column splitter "[a; b]",
// the lone main view by its class name, an empty pane "-".
std::string Describe(const MyPanelChildFrame& frame, PaneSplitter* splitter) {
  auto nameOf = [&](wxWindow* pane) -> std::string {
    if (!pane) return "-";
    // A nested splitter is itself a pane, so it is tried first and described by recursion. A
    // window that belongs to no listed view gives "?", which matches no expected shape.
    if (auto* nested = dynamic_cast<PaneSplitter*>(pane)) return Describe(frame, nested);
    for (MyPaneView* view : frame.PaneViews())
      if (view->GetPaneWindow() == pane) return wxString(view->GetClassInfo()->GetClassName()).utf8_string();
    return "?";
  };
  if (!splitter) {
    auto* view = dynamic_cast<MyPaneView*>(frame.GetView());
    return view ? nameOf(view->GetPaneWindow()) : "none";
  }
  // One row means the panes stand side by side. A 1x2 splitter gives "[XView, MainView]", a 2x1
  // splitter "[MainView; XView]".
  bool row = splitter->GetRowCount() == 1;
  int count = row ? splitter->GetColumnCount() : splitter->GetRowCount();
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    if (i) text += row ? ", " : "; ";
    text += nameOf(row ? splitter->GetPane(0, i) : splitter->GetPane(i, 0));
  }
  return text + "]";
}

// An expected ideal size: num * client / den along the splitter's axis.
struct Extent {
  // Kept as a fraction so that the expected pixels are worked out in integers for whatever client
  // size the display grants.
  int num, den;
};

// Walks the panes in the order Describe lists them: each has the expected
// ideal size; every pane but the last is laid out at it, the last takes the
// rest of the splitter.
void CheckExtents(PaneSplitter* splitter, wxSize client, const std::vector<Extent>& extents, size_t& next) {
  // Depth first: a nested splitter uses up its own extent, then those of its panes, then the outer
  // walk goes on. With a 900x600 client, "[[XView, MainView]; RowView1]" reads 400 for the nested
  // splitter's height, 300 and 600 for its columns, and 200 for RowView1.
  bool row = splitter->GetRowCount() == 1;
  int count = row ? splitter->GetColumnCount() : splitter->GetRowCount();
  // The client area of the frame, also for a nested splitter: its ideals are shares of the whole
  // frame, not of the pane it sits in.
  int whole = row ? client.x : client.y;
  int used = 0;
  for (int i = 0; i < count; ++i) {
    // Guards the index below. A failed ASSERT leaves only this call, so an outer walk still
    // continues.
    ASSERT_LT(next, extents.size());
    Extent e = extents[next++];
    int ideal = row ? splitter->GetColumnIdeal(i) : splitter->GetRowIdeal(i);
    // Multiplied before dividing, since the order changes the rounding: 2 * 800 / 3 is 533, but
    // 800 / 3 * 2 is 532.
    EXPECT_EQ(ideal, e.num * whole / e.den) << "pane " << i;
    wxWindow* pane = row ? splitter->GetPane(0, i) : splitter->GetPane(i, 0);
    ASSERT_NE(pane, nullptr);
    wxSize size = pane->GetSize();
    int extent = row ? size.x : size.y;
    if (i + 1 < count)
      EXPECT_EQ(extent, ideal) << "pane " << i;
    else
      EXPECT_EQ(used + extent, row ? splitter->GetSize().x : splitter->GetSize().y) << "the last pane fills";
    // At the last pane this holds the extents of all panes before it plus one sash for each, which
    // is where the last pane starts.
    used += extent + PaneSplitter::kSashSize;
    EXPECT_EQ(row ? size.y : size.x, row ? splitter->GetSize().y : splitter->GetSize().x) << "across the axis";
    if (auto* nested = dynamic_cast<PaneSplitter*>(pane)) CheckExtents(nested, client, extents, next);
  }
}

class PanelFrameTest : public testing::Test {
protected:
  // The order matters: the template registers with the manager, and the parent window must exist
  // before the document, whose view opens a child frame in it.
  void SetUp() override {
    manager = new MyDocManager;
    tmpl = new wxDocTemplate(manager, "Panels", "*.pnl", "", "pnl", "Panel Doc", "Panel View", CLASSINFO(PanelDoc),
                             CLASSINFO(MainView));
    g_parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "Parent", wxPoint(0, 0), wxSize(900, 700));
    g_parent->Show();
    doc = dynamic_cast<PanelDoc*>(tmpl->CreateDocument(wxString(), wxDOC_NEW));
    ASSERT_NE(doc, nullptr);
    frame = dynamic_cast<TestFrame*>(doc->GetFirstView()->GetFrame());
    ASSERT_NE(frame, nullptr);
    frame->Maximize();
    // Maximizing may take effect late, and the size checks need a real client area, not the first
    // tiny one.
    SettleUntil([&] { return frame->GetClientSize().x > 100 && frame->GetClientSize().y > 100; });
    // Any value other than the default -1 would do; the layout test looks for this 7 on each
    // re-created main view.
    doc->SetKey(*frame->GetView(), 7);
    ASSERT_GT(frame->GetClientSize().x, 100);
    ASSERT_GT(frame->GetClientSize().y, 100);
  }
  void TearDown() override {
    // Forced, so no document can refuse. The child frames are gone before their parent, and the
    // manager goes last because the parent frame was given a pointer to it. Deleting the manager
    // also deletes the template.
    manager->CloseDocuments(true);
    Settle();
    g_parent->Destroy();
    Settle();
    delete manager;
  }

  // The cast holds because every view class used in these tests derives from TestPaneView.
  std::set<int> Serials() const {
    std::set<int> serials;
    for (MyPaneView* view : frame->PaneViews()) serials.insert(static_cast<TestPaneView*>(view)->serial);
    return serials;
  }
  std::string Shape() const { return Describe(*frame, frame->GetSplitter()); }

  MyDocManager* manager = nullptr;
  wxDocTemplate* tmpl = nullptr;
  PanelDoc* doc = nullptr;
  TestFrame* frame = nullptr;
};

// Column is passed to OpenView as true and Row as false.
struct Step {
  wxClassInfo* viewClass;
  enum { Column, Row, Close } what;
};

struct LayoutCase {
  const char* name;
  std::vector<Step> steps;
  const char* shape;
  std::vector<Extent> extents;  // in the order of the shape's panes
};

// The main view keeps two thirds and the panels share the last third: one panel gets 1/3, two get
// 1/6 each.
const Extent kMain{2, 3}, kThird{1, 3}, kSixth{1, 6};

TEST_F(PanelFrameTest, OpeningAndClosingPanesRealisesEachShapeWithItsIdealSizes) {
  // A shape with a nested splitter needs one more extent than it has views, for the splitter
  // itself. In "closing a middle row", RowView2 grows from 1/6 to 1/3 once it no longer shares the
  // third.
  const LayoutCase cases[] = {
      {"column panel", {{CLASSINFO(XView), Step::Column}}, "[XView, MainView]", {kThird, kMain}},
      {"row panel", {{CLASSINFO(XView), Step::Row}}, "[MainView; XView]", {kMain, kThird}},
      {"two rows",
       {{CLASSINFO(RowView1), Step::Row}, {CLASSINFO(RowView2), Step::Row}},
       "[MainView; RowView1; RowView2]",
       {kMain, kSixth, kSixth}},
      {"newest column at the left end",
       {{CLASSINFO(XView), Step::Column}, {CLASSINFO(YView), Step::Column}},
       "[YView, XView, MainView]",
       {kSixth, kSixth, kMain}},
      {"column opened while rows exist",
       {{CLASSINFO(RowView1), Step::Row}, {CLASSINFO(XView), Step::Column}},
       "[[XView, MainView]; RowView1]",
       {kMain, kThird, kMain, kThird}},
      {"row opened below a row splitter",
       {{CLASSINFO(XView), Step::Column}, {CLASSINFO(RowView1), Step::Row}},
       "[[XView, MainView]; RowView1]",
       {kMain, kThird, kMain, kThird}},
      {"closing the only panel", {{CLASSINFO(XView), Step::Column}, {CLASSINFO(XView), Step::Close}}, "MainView", {}},
      {"closing the only row", {{CLASSINFO(XView), Step::Row}, {CLASSINFO(XView), Step::Close}}, "MainView", {}},
      {"closing a row keeps the top row",
       {{CLASSINFO(XView), Step::Column}, {CLASSINFO(RowView1), Step::Row}, {CLASSINFO(RowView1), Step::Close}},
       "[XView, MainView]",
       {kThird, kMain}},
      {"closing the top row's panel keeps the rows",
       {{CLASSINFO(XView), Step::Column}, {CLASSINFO(RowView1), Step::Row}, {CLASSINFO(XView), Step::Close}},
       "[MainView; RowView1]",
       {kMain, kThird}},
      {"closing one of two nested columns",
       {{CLASSINFO(RowView1), Step::Row},
        {CLASSINFO(XView), Step::Column},
        {CLASSINFO(YView), Step::Column},
        {CLASSINFO(XView), Step::Close}},
       "[[YView, MainView]; RowView1]",
       {kMain, kThird, kMain, kThird}},
      {"closing a middle row",
       {{CLASSINFO(RowView1), Step::Row}, {CLASSINFO(RowView2), Step::Row}, {CLASSINFO(RowView1), Step::Close}},
       "[MainView; RowView2]",
       {kMain, kThird}},
      {"a base class closes its derived panel",
       {{CLASSINFO(DerivedXView), Step::Column}, {CLASSINFO(XView), Step::Close}},
       "MainView",
       {}},
      {"a base class is shown already by its derived panel",
       {{CLASSINFO(DerivedXView), Step::Column}, {CLASSINFO(XView), Step::Row}},
       "[DerivedXView, MainView]",
       {kThird, kMain}},
      {"the main view stays", {{CLASSINFO(MainView), Step::Close}}, "MainView", {}},
      {"a panel that cannot be made is not opened", {{CLASSINFO(FailingView), Step::Column}}, "MainView", {}},
  };
  // All cases run on the same frame, so each has to start from the main view alone.
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Step& s : c.steps) {
      if (s.what == Step::Close)
        frame->CloseView(s.viewClass);
      else
        frame->OpenView(s.viewClass, s.what == Step::Column);
    }
    Settle();
    EXPECT_EQ(Shape(), c.shape);
    wxSize client = frame->GetClientSize();
    if (PaneSplitter* splitter = frame->GetSplitter()) {
      EXPECT_EQ(splitter->GetSize(), client);
      size_t next = 0;
      CheckExtents(splitter, client, c.extents, next);
      // Catches the opposite error to the bounds check in the walk: expected extents that no pane
      // used up.
      EXPECT_EQ(next, c.extents.size());
    } else {
      auto* lone = dynamic_cast<MyPaneView*>(frame->GetView());
      ASSERT_NE(lone, nullptr);
      EXPECT_EQ(lone->GetPaneWindow()->GetRect(), wxRect(client));
    }
    // The main view is active, keeps the key, and every old view is gone.
    MyPaneView* mainView = frame->FindView(frame->GetSplitter(), CLASSINFO(MainView));
    // Looked up afresh, since each change replaces the view object. The splitter is null when the
    // main view is alone, and the lookup must work then too.
    ASSERT_NE(mainView, nullptr);
    EXPECT_EQ(frame->GetView(), mainView);
    EXPECT_EQ(manager->GetCurrentView(), mainView);
    EXPECT_EQ(doc->GetKey(*mainView), 7);
    EXPECT_EQ(doc->GetViewsVector().size(), frame->PaneViews().size());
    // Back to the main view alone for the next case.
    for (wxClassInfo* panel : {CLASSINFO(XView), CLASSINFO(YView), CLASSINFO(RowView1), CLASSINFO(RowView2)})
      frame->CloseView(panel);
    // Closing XView removes a DerivedXView too. Fatal, because a leftover pane would spoil every
    // later case.
    ASSERT_EQ(Shape(), "MainView");
  }
}

TEST_F(PanelFrameTest, EveryChangeRecreatesEveryViewAndNoChangeRecreatesNone) {
  std::set<int> alone = Serials();
  frame->OpenView(CLASSINFO(XView), true);
  std::set<int> withX = Serials();
  ASSERT_EQ(withX.size(), 2u);
  for (int serial : alone) EXPECT_EQ(withX.count(serial), 0u) << "the main view is made anew";
  for (MyPaneView* view : frame->PaneViews()) EXPECT_EQ(static_cast<TestPaneView*>(view)->initialUpdates, 1);

  // The changes run one after another on the same frame, each compared with the same set of
  // serials. The first asks for a row although XView stands as a column, so a shown pane is not
  // moved either.
  const std::pair<const char*, std::function<void()>> unchanged[] = {
      {"open a shown class", [&] { frame->OpenView(CLASSINFO(XView), false); }},
      {"close a class not shown", [&] { frame->CloseView(CLASSINFO(YView)); }},
      {"open a panel that cannot be made", [&] { frame->OpenView(CLASSINFO(FailingView), false); }},
      {"close the main view", [&] { frame->CloseView(CLASSINFO(MainView)); }},
  };
  for (const auto& [name, change] : unchanged) {
    change();
    EXPECT_EQ(Serials(), withX) << name;
    EXPECT_EQ(Shape(), "[XView, MainView]") << name;
  }
  // RowView1 is not shown yet, so ShowView has to open it and return the newly made view.
  MyPaneView* shown = frame->ShowView(CLASSINFO(RowView1), false);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetClassInfo(), CLASSINFO(RowView1));
  EXPECT_EQ(frame->ShowView(CLASSINFO(RowView1), true), shown) << "shown already: the same view";
}

TEST_F(PanelFrameTest, ActivatingAPaneRoutesTheFrameToItsView) {
  frame->OpenView(CLASSINFO(XView), true);
  MyPaneView* x = frame->FindView(frame->GetSplitter(), CLASSINFO(XView));
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(frame->SplitterOwns(frame->GetSplitter(), CLASSINFO(XView)));
  EXPECT_TRUE(frame->SplitterOwns(frame->GetSplitter(), CLASSINFO(TestPaneView))) << "derived classes match";
  EXPECT_FALSE(frame->SplitterOwns(frame->GetSplitter(), CLASSINFO(YView)));
  // Both the frame and the document manager must follow, as the next two checks show.
  frame->ActivatePaneView(x);
  EXPECT_EQ(frame->GetView(), x);
  EXPECT_EQ(manager->GetCurrentView(), x);
  // With a row below, the nested splitter is searched but not owned.
  frame->OpenView(CLASSINFO(RowView1), false);
  // Read again after OpenView, which rebuilt the panes. The shape is now "[[XView, MainView];
  // RowView1]", so XView lies one level down.
  PaneSplitter* outer = frame->GetSplitter();
  EXPECT_NE(frame->FindView(outer, CLASSINFO(XView)), nullptr);
  EXPECT_FALSE(frame->SplitterOwns(outer, CLASSINFO(XView)));
  EXPECT_TRUE(frame->SplitterOwns(outer, CLASSINFO(RowView1)));
}

TEST_F(PanelFrameTest, FocusInAPaneMakesItsViewActive) {
  frame->OpenView(CLASSINFO(XView), true);
  Settle();
  MyPaneView* x = frame->FindView(frame->GetSplitter(), CLASSINFO(XView));
  ASSERT_NE(x, nullptr);
  // Without this the test would pass even if focus did nothing.
  ASSERT_NE(frame->GetView(), x);
  x->GetPaneWindow()->SetFocus();
  // The focus event comes back from the display; under load it can come
  // after the toolkit already reports the new focus.
  SettleUntil([&] { return frame->GetView() == x; });
  // Some displays never grant focus, which says nothing about the frame, so the test is skipped
  // there.
  if (wxWindow::FindFocus() != x->GetPaneWindow()) GTEST_SKIP() << "the display gives no keyboard focus";
  EXPECT_EQ(frame->GetView(), x);
}

TEST_F(PanelFrameTest, ResizingTheFrameKeepsThePanesFillingIt) {
  frame->OpenView(CLASSINFO(XView), false);
  Settle();
  wxSize before = frame->GetClientSize();
  // Only the parent is resized; the maximized child frame follows it.
  g_parent->SetSize(wxSize(700, 500));
  SettleUntil([&] { return frame->GetClientSize() != before; });
  wxSize after = frame->GetClientSize();
  ASSERT_NE(after, before);
  PaneSplitter* column = frame->GetSplitter();
  EXPECT_EQ(column->GetSize(), after);
  // The ideal sizes stay; the last pane takes what the new height leaves.
  wxWindow* mainPane = column->GetPane(0, 0);
  wxWindow* xPane = column->GetPane(1, 0);
  // Computed from the old height on purpose: a resize does not work out the ideals again.
  EXPECT_EQ(mainPane->GetSize().y, 2 * before.y / 3);
  EXPECT_EQ(xPane->GetPosition().y, 2 * before.y / 3 + PaneSplitter::kSashSize);
  // GetBottom is the last row inside the rectangle, so one is added to get the edge.
  EXPECT_EQ(xPane->GetRect().GetBottom() + 1, after.y);
}

TEST_F(PanelFrameTest, ClosingTheFrameTakesItsViewsAndTheDocument) {
  frame->OpenView(CLASSINFO(XView), true);
  frame->OpenView(CLASSINFO(RowView1), false);
  ASSERT_EQ(manager->GetDocuments().size(), 1u);
  EXPECT_TRUE(frame->Close());
  // After this the frame and document pointers of the fixture are stale; TearDown uses only the
  // manager and the parent.
  Settle();
  EXPECT_TRUE(manager->GetDocuments().empty());
}

TEST_F(PanelFrameTest, DraggingASashResizesThePaneBeforeItDownToItsMinimum) {
  frame->OpenView(CLASSINFO(XView), true);
  Settle();
  PaneSplitter* row = frame->GetSplitter();
  int sashX = row->GetColumnIdeal(0) + 2;
  // Sends the event straight to the splitter's handler, so the test needs no real pointer. The
  // button counts as held for the press and the motion, but not for the release.
  auto mouse = [&](wxEventType type, int x) {
    wxMouseEvent event(type);
    event.SetEventObject(row);
    event.m_x = x;
    event.m_y = 50;
    event.m_leftDown = type != wxEVT_LEFT_UP;
    row->GetEventHandler()->ProcessEvent(event);
  };
  // The pane ends at the pointer's x, though the press was 2 pixels into the sash. A drag to 3
  // stops at the minimum of 10.
  const struct {
    int to, ideal;
  } drags[] = {{400, 400}, {3, 10}};
  for (const auto& d : drags) {
    // The sash has moved since the last drag: after the one to 400, the next press goes to 402.
    sashX = row->GetColumnIdeal(0) + 2;
    mouse(wxEVT_LEFT_DOWN, sashX);
    mouse(wxEVT_MOTION, d.to);
    mouse(wxEVT_LEFT_UP, d.to);
    EXPECT_EQ(row->GetColumnIdeal(0), d.ideal) << d.to;
    EXPECT_EQ(row->GetPane(0, 0)->GetSize().x, d.ideal);
  }
  // A press away from the sash changes nothing.
  mouse(wxEVT_LEFT_DOWN, 300);
  // The sash now starts at 10, so the press at 300 fell in the second pane. Had it been taken as a
  // drag, the ideal would become 200.
  mouse(wxEVT_MOTION, 200);
  mouse(wxEVT_LEFT_UP, 200);
  EXPECT_EQ(row->GetColumnIdeal(0), 10);
}

TEST(PaneSplitterSizes, EveryPaneButTheLastGetsItsIdealAsFarAsRoomRemains) {
  // With a sash of 5, {80, 80, 80} in 100 gives 80, then the remaining 15, then 0. A pane with
  // ideal 0 still costs a sash: 900 - 0 - 5 leaves 895. A single pane takes the whole 500,
  // whatever its ideal.
  const struct {
    int total;
    std::vector<int> ideals;
    std::vector<int> sizes;
  } cases[] = {
      {900, {300, 600}, {300, 595}},
      {900, {150, 150, 600}, {150, 150, 590}},
      {900, {0, 600}, {0, 895}},
      {100, {80, 80, 80}, {80, 15, 0}},
      {100, {200, 50}, {100, 0}},
      {0, {10, 10}, {0, 0}},
      {500, {123}, {500}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PaneSplitter::PaneSizes(c.total, c.ideals, 5), c.sizes) << c.total << " " << c.ideals.size();
}

}  // namespace
