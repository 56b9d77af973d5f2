// The grid window on a real display: the class registry, the message
// contract through CmnCellix, owner drawing of the visible cells, the mouse
// and keyboard, and the in-place edit with the parent's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "cellix/ui/cellix_window.h"
#include "cellix/ui/cmn_cellix.h"
#include "platform/ui/offscreen.h"
#include "platform/ui/window_class.h"

using namespace cellix;
namespace ui = platform::ui;

namespace {

void Pump(int ms = 50) {
  const wxLongLong until = wxGetLocalTimeMillis() + ms;
  while (wxGetLocalTimeMillis() < until) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
    wxMilliSleep(5);
  }
}

// A parent that keeps the cell texts, draws the cells and answers the
// notifications as a test tells it to.
class GridParent : public wxFrame {
 public:
  GridParent() : wxFrame(nullptr, wxID_ANY, "cellix", wxPoint(0, 0), wxSize(520, 340)) {
    Bind(ui::EVT_CONTROL_NOTIFY, &GridParent::OnNotify, this);
  }

  std::map<std::pair<int, int>, wxString> text;
  std::vector<unsigned> codes;
  std::vector<CellPair> drawn;
  std::vector<CellixEditNotify> edits;
  // Each ended edit's grid (its id) and text.
  std::vector<std::pair<int, wxString>> ended;
  std::vector<CellixKeyNotify> keys;
  int endEditReply = 1;
  int startEditReply = 1;
  int dblClickReply = 0;
  int pressReply = 0;
  std::intptr_t charReply = 0;
  bool vetoFocus = false;

  int Count(unsigned code) const { return static_cast<int>(std::count(codes.begin(), codes.end(), code)); }

 private:
  void OnNotify(ui::ControlNotifyEvent& e) {
    const unsigned code = e.Code();
    if (code == CELLIX_DRAWITEM) {
      Draw(*e.Record<CellixDrawItem>());
      e.SetReply(1);
      return;
    }
    codes.push_back(code);
    switch (code) {
      case CELLIX_LBUTTONDOWN: e.SetReply(pressReply); break;
      case CELLIX_DBLCLICK: e.SetReply(dblClickReply); break;
      case CELLIX_EDITSTART: e.SetReply(startEditReply); break;
      case CELLIX_EDITEND: {
        const CellixEditNotify& n = *e.Record<CellixEditNotify>();
        edits.push_back(n);
        if (!n.cancel && n.edit) ended.emplace_back(n.hdr.id, n.edit->GetValue());
        if (endEditReply && !n.cancel && n.edit) text[{n.row, n.col}] = n.edit->GetValue();
        e.SetReply(endEditReply);
        break;
      }
      case CELLIX_FOCUSCHANGE:
        if (vetoFocus) e.Record<CellixFocusNotify>()->data.allow = false;
        break;
      case CELLIX_KEY: keys.push_back(*e.Record<CellixKeyNotify>()); break;
      case CELLIX_CHAR: e.SetReply(charReply); break;
      default: break;
    }
  }

  void Draw(const CellixDrawItem& item) {
    drawn.push_back(*item.item);
    wxDC& dc = *item.dc;
    const wxRect r = item.rcItem.ToWx();
    const int row = item.item->row, col = item.itemData;
    const bool header = row == 0 || col == 0;
    const bool selected = item.itemState & ODS_SELECTED;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(header ? wxColour(225, 225, 225) : selected ? wxColour(51, 102, 204) : *wxWHITE));
    dc.DrawRectangle(r);
    dc.SetTextForeground(selected ? *wxWHITE : *wxBLACK);
    wxString s;
    if (row == 0 && col > 0) s = wxString::Format("Energy %d", col);
    else if (col == 0 && row > 0) s = wxString::Format("%d", row);
    else if (auto it = text.find({row, col}); it != text.end()) s = it->second;
    dc.DrawText(s, r.x + 3, r.y + 1);
  }
};

struct WindowFixture : testing::Test {
  GridParent* parent = nullptr;
  CmnCellix grid;

  void SetUp() override {
    parent = new GridParent;
    parent->Show();
    ASSERT_TRUE(grid.Create(wxHSCROLL | wxVSCROLL, wxRect(0, 0, 500, 300), parent, 77));
    grid.SetNumCols(6);
    grid.SetNumRows(40);
    Pump();
  }
  void TearDown() override {
    grid.DestroyWindow();
    parent->Destroy();
    Pump(20);
  }
  CellixWindow& Window() { return *static_cast<CellixWindow*>(grid.GetWindow()); }
  wxPoint CellCentre(int row, int col) {
    const ui::Rect r = grid.GetCellRect(row, col);
    return wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  void Press(int row, int col, unsigned keys = 0) {
    const wxPoint p = CellCentre(row, col);
    Window().MousePress(p.x, p.y, keys);
    Window().MouseRelease(p.x, p.y);
  }
  // Sends a key to the in-place edit as the toolkit would.
  static void SendKey(wxWindow* w, int key) {
    wxKeyEvent e(wxEVT_KEY_DOWN);
    e.m_keyCode = key;
    e.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(e);
  }
};

TEST_F(WindowFixture, ClassRegistryCreatesTheGrid) {
  EXPECT_TRUE(ui::IsWindowClassRegistered("kolmclass_cellix"));
  EXPECT_NE(dynamic_cast<CellixWindow*>(grid.GetWindow()), nullptr);
  ASSERT_TRUE(UnregisterCellix());
  CmnCellix other;
  EXPECT_FALSE(other.Create(0, wxRect(0, 0, 50, 50), parent, 78));
  EXPECT_EQ(other.GetNumRows(), 0u);  // no window: every message answers 0
  ASSERT_TRUE(RegisterCellix());
  EXPECT_TRUE(other.Create(0, wxRect(0, 0, 50, 50), parent, 78));
}

TEST_F(WindowFixture, MessagesThroughTheWrapper) {
  EXPECT_EQ(grid.GetNumCols(), 6u);
  EXPECT_EQ(grid.GetNumRows(), 40u);
  EXPECT_FALSE(grid.SetNumRows(40));
  grid.SetColWidth(0, 30);
  grid.SetColWidth(1, 40);
  grid.SetColWidth(2, 50);
  EXPECT_EQ(grid.GetColWidth(2), 120);
  EXPECT_EQ(grid.GetColWidth(6), 0);
  // Message 1052 is the column resize flag here.
  EXPECT_TRUE(grid.SetColResize(2, false));
  EXPECT_FALSE(grid.GetColResize(2));
  EXPECT_EQ(ui::SendMessage(grid.GetWindow(), CXM_SETCOLRESIZE, 1, 2), 1);
  EXPECT_TRUE(grid.GetColResize(2));
  EXPECT_FALSE(grid.SetColResize(9, true));

  int row = 0, col = 0;
  grid.GetCellFromPosition(wxPoint(60, 1000), row, col);
  EXPECT_EQ(row, -1);
  grid.GetCellFromPosition(wxPoint(35, 5), row, col);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 1);
  grid.GetCellFocus(row, col);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 1);
  EXPECT_TRUE(grid.IsCellFocus(1, 1));

  EXPECT_TRUE(grid.SetSelect(3, 2, true, true));
  EXPECT_TRUE(grid.GetSelect(3, 2));
  EXPECT_TRUE(grid.IsCellFocus(3, 2));
  EXPECT_TRUE(grid.HasSelect());
  EXPECT_TRUE(grid.GetColSelect(2));
  EXPECT_EQ(parent->Count(CELLIX_FOCUSCHANGE), 1);
  EXPECT_EQ(parent->Count(CELLIX_SELECTCHANGE), 1);
  EXPECT_FALSE(grid.SetSelect(40, 2, true, true));

  CellixProperties props;
  grid.GetGridProperties(&props);
  props.multiSelect = true;
  props.horzLineWidth = 2;
  grid.SetGridProperties(&props);
  CellixProperties back;
  grid.GetGridProperties(&back);
  EXPECT_EQ(back, props);
  // Null records are ignored.
  EXPECT_EQ(ui::SendMessage(grid.GetWindow(), CXM_GETCELLRECT, 0, 0), 0);
  EXPECT_EQ(ui::SendMessage(grid.GetWindow(), CXM_SETCELLFOCUS, 0, 0), 0);

  grid.SetScrollTop(3);
  EXPECT_EQ(grid.GetScrollTop(), 3u);
  EXPECT_EQ(grid.GetTopRow(), 3u);
  grid.SetTopRow(1000);
  EXPECT_GT(grid.GetTopRow(), 3u);
  EXPECT_LT(grid.GetBottomRow(), 41u);
}

TEST_F(WindowFixture, PaintAsksOnlyForVisibleCells) {
  grid.SetNumRows(100000);
  grid.SetNumCols(10);
  grid.SetTopRow(50000);
  const wxSize size = grid.GetWindow()->GetClientSize();
  parent->drawn.clear();
  ui::RenderToImage(size, [&](wxDC& dc) { Window().PaintTo(dc, wxRect(size)); });
  ASSERT_FALSE(parent->drawn.empty());
  const unsigned top = grid.GetTopRow();
  for (const CellPair& c : parent->drawn) {
    EXPECT_TRUE(c.row == 0 || (c.row >= static_cast<int>(top) && c.row <= static_cast<int>(grid.GetBottomRow())))
        << c.row;
    EXPECT_LE(c.col, static_cast<int>(grid.GetRightCol()));
  }
  // An empty grid draws nothing.
  CmnCellix empty;
  ASSERT_TRUE(empty.Create(0, wxRect(0, 0, 100, 100), parent, 79));
  parent->drawn.clear();
  ui::RenderToImage(wxSize(100, 100), [&](wxDC& dc) {
    static_cast<CellixWindow*>(empty.GetWindow())->PaintTo(dc, wxRect(0, 0, 100, 100));
  });
  EXPECT_TRUE(parent->drawn.empty());
}

TEST_F(WindowFixture, MouseSelectsAndDragsExtendAfterToggle) {
  CellixProperties props;
  grid.GetGridProperties(&props);
  props.multiSelect = true;
  grid.SetGridProperties(&props);
  Press(2, 2);
  EXPECT_TRUE(grid.GetSelect(2, 2));
  // Control-press toggles (2, 3) in, then the drag extends from the anchor.
  wxPoint p = CellCentre(2, 3);
  Window().MousePress(p.x, p.y, ui::MK_CONTROL);
  EXPECT_TRUE(Window().IsDragging());
  EXPECT_TRUE(grid.GetSelect(2, 3));
  p = CellCentre(4, 3);
  Window().MouseMove(p.x, p.y);
  Window().MouseRelease(p.x, p.y);
  EXPECT_FALSE(Window().IsDragging());
  for (int r = 2; r <= 4; ++r)
    for (int c = 2; c <= 3; ++c) EXPECT_TRUE(grid.GetSelect(r, c)) << r << "," << c;
  // A veto of the focus change leaves everything.
  parent->vetoFocus = true;
  Press(6, 4);
  EXPECT_FALSE(grid.GetSelect(6, 4));
  EXPECT_TRUE(grid.IsCellFocus(4, 3));
  // A parent that tracks the press gets the moves and the release.
  parent->vetoFocus = false;
  parent->pressReply = 1;
  parent->codes.clear();
  p = CellCentre(5, 2);
  Window().MousePress(p.x, p.y, 0);
  Window().MouseMove(p.x + 3, p.y);
  Window().MouseRelease(p.x + 3, p.y);
  EXPECT_EQ(parent->Count(CELLIX_LBUTTONDOWN), 1);
  EXPECT_EQ(parent->Count(CELLIX_MOUSEMOVE), 1);
  EXPECT_EQ(parent->Count(CELLIX_LBUTTONUP), 1);
}

TEST_F(WindowFixture, MouseResizeLeftOfTheStartGivesWidthOne) {
  const int start = grid.GetColWidth(1);
  const int edge = grid.GetColWidth(2);
  Window().MousePress(edge - 1, 4, 0);
  ASSERT_TRUE(Window().IsResizing());
  Window().MouseMove(start - 40, 4);
  Window().MouseRelease(start - 40, 4);
  EXPECT_FALSE(Window().IsResizing());
  EXPECT_EQ(grid.GetColWidth(2) - grid.GetColWidth(1), 1);
  // Rows in the header column.
  const int rowEdge = grid.GetRowHeight(3);
  Window().MousePress(5, rowEdge, 0);
  ASSERT_TRUE(Window().IsResizing());
  Window().MouseRelease(5, rowEdge + 12);
  EXPECT_EQ(grid.GetRowHeight(3) - grid.GetRowHeight(2), rowEdge + 12 - grid.GetRowHeight(2));
}

TEST_F(WindowFixture, KeysAndCharactersReachTheParent) {
  grid.SetSelect(2, 2, true, false);
  EXPECT_TRUE(Window().KeyDown(WXK_DOWN, false, false));
  EXPECT_TRUE(grid.IsCellFocus(3, 2));
  EXPECT_TRUE(Window().KeyDown(WXK_PAGEDOWN, false, false));
  EXPECT_GT(grid.GetTopRow(), 1u);
  EXPECT_FALSE(Window().KeyDown(WXK_DELETE, false, false));
  Window().KeyUp(WXK_DELETE);
  Window().KeyUp(WXK_LEFT);  // arrows send no key-up notification
  ASSERT_EQ(parent->keys.size(), 2u);
  EXPECT_EQ(parent->keys[0].virtualKey, 0x2Eu);
  EXPECT_TRUE(parent->keys[0].keyDown);
  EXPECT_FALSE(parent->keys[1].keyDown);
  parent->charReply = 7;
  EXPECT_EQ(Window().Char(L'x'), 7);
}

TEST_F(WindowFixture, EditEndsByEnterEscAndFocusLossWithTheParentsVeto) {
  ASSERT_TRUE(grid.SetSelect(2, 3, true, false));
  // Enter ends without cancel; the parent keeps the text.
  ASSERT_TRUE(grid.StartEdit());
  wxTextCtrl* edit = grid.GetEdit();
  ASSERT_NE(edit, nullptr);
  int row = 0, col = 0;
  grid.GetEditPosition(row, col);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 3);
  edit->ChangeValue("7.46");
  SendKey(edit, WXK_RETURN);
  EXPECT_EQ(grid.GetEdit(), nullptr);
  ASSERT_EQ(parent->edits.size(), 1u);
  EXPECT_FALSE(parent->edits[0].cancel);
  EXPECT_EQ(parent->text[std::make_pair(2, 3)], "7.46");
  grid.GetEditPosition(row, col);
  EXPECT_EQ(row, -1);

  // Esc cancels.
  ASSERT_TRUE(grid.StartEdit());
  grid.GetEdit()->ChangeValue("junk");
  SendKey(grid.GetEdit(), WXK_ESCAPE);
  EXPECT_EQ(grid.GetEdit(), nullptr);
  EXPECT_TRUE(parent->edits.back().cancel);
  EXPECT_EQ(parent->text[std::make_pair(2, 3)], "7.46");

  // A zero answer to the end keeps the edit open, for Esc, Enter and 1071.
  ASSERT_TRUE(grid.StartEdit());
  parent->endEditReply = 0;
  SendKey(grid.GetEdit(), WXK_ESCAPE);
  ASSERT_NE(grid.GetEdit(), nullptr);
  SendKey(grid.GetEdit(), WXK_RETURN);
  ASSERT_NE(grid.GetEdit(), nullptr);
  EXPECT_FALSE(grid.EndEdit(false));
  ASSERT_NE(grid.GetEdit(), nullptr);
  // Clicking another cell needs the edit closed first: refused too.
  Press(5, 1);
  EXPECT_TRUE(grid.IsCellFocus(2, 3));

  // Losing the focus ends it once the parent agrees.
  parent->endEditReply = 1;
  wxFocusEvent lost(wxEVT_KILL_FOCUS, kCellixEditId);
  lost.SetEventObject(grid.GetEdit());
  grid.GetEdit()->GetEventHandler()->ProcessEvent(lost);
  EXPECT_EQ(grid.GetEdit(), nullptr);

  // A zero answer to the start destroys the new edit.
  parent->startEditReply = 0;
  EXPECT_FALSE(grid.StartEdit());
  EXPECT_EQ(grid.GetEdit(), nullptr);
  // A double click opens the edit when the parent says so.
  parent->startEditReply = 1;
  parent->dblClickReply = 1;
  const wxPoint p = CellCentre(4, 2);
  Window().MouseDoubleClick(p.x, p.y);
  ASSERT_NE(grid.GetEdit(), nullptr);
  grid.GetEditPosition(row, col);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(col, 2);
  EXPECT_TRUE(grid.EndEdit(true));
}

// Each grid has an edit of its own: ending one grid's edit leaves the
// other's as it is. Where a window manager gives the frame the focus, the
// second edit's start takes the focus from the first, which ends the first
// edit with its text (the control's answer to a focus change); without one
// the first stays open. Either way each grid ends its own edit once, with
// its own text.
TEST_F(WindowFixture, TwoGridsEditAtOnce) {
  CmnCellix second;
  ASSERT_TRUE(second.Create(wxVSCROLL, wxRect(0, 300, 500, 40), parent, 80));
  second.SetNumCols(3);
  second.SetNumRows(3);
  ASSERT_TRUE(grid.StartEdit());
  wxTextCtrl* first = grid.GetEdit();
  ASSERT_NE(first, nullptr);
  first->ChangeValue("1st");
  ASSERT_TRUE(second.StartEdit());
  ASSERT_NE(second.GetEdit(), nullptr);
  ASSERT_NE(second.GetEdit(), first);
  second.GetEdit()->ChangeValue("2nd");
  SendKey(second.GetEdit(), WXK_RETURN);
  EXPECT_EQ(second.GetEdit(), nullptr);
  if (grid.GetEdit() != nullptr) {
    EXPECT_EQ(grid.GetEdit(), first);
    SendKey(first, WXK_RETURN);
  }
  EXPECT_EQ(grid.GetEdit(), nullptr);
  std::vector<std::pair<int, wxString>> ended = parent->ended;
  std::sort(ended.begin(), ended.end());
  const std::vector<std::pair<int, wxString>> expected{{77, "1st"}, {80, "2nd"}};
  EXPECT_EQ(ended, expected);
}

// Types into a cell through the toolkit and keeps a picture of the result.
TEST_F(WindowFixture, TypingIntoACellAndScreenshot) {
  parent->text[std::make_pair(1, 1)] = "Fe";
  parent->text[std::make_pair(2, 1)] = "Cu";
  grid.SetColWidth(0, 40);
  grid.SetSelect(3, 2, true, true);
  parent->Raise();
  grid.GetWindow()->SetFocus();
  Pump(100);
  ASSERT_TRUE(grid.StartEdit());
  wxTextCtrl* edit = grid.GetEdit();
  ASSERT_NE(edit, nullptr);
  // The key presses go through the toolkit's own key path, with no events
  // pumped in between: the X test extension would send them to whichever
  // window holds the display's focus, and other test programs share the
  // display, so a pumped focus change could also end the edit here.
  for (char ch : std::string("12.5")) {
    wxKeyEvent key(wxEVT_CHAR);
    key.m_keyCode = ch;
    key.m_uniChar = ch;
    edit->EmulateKeyPress(key);
  }
  ASSERT_EQ(grid.GetEdit(), edit);
  EXPECT_EQ(edit->GetValue(), "12.5");
  SendKey(edit, WXK_RETURN);
  EXPECT_EQ(grid.GetEdit(), nullptr);
  EXPECT_EQ(parent->text[std::make_pair(3, 2)], "12.5");
  Pump(50);

  const wxSize size = grid.GetWindow()->GetClientSize();
  const wxImage image = ui::RenderToImage(size, [&](wxDC& dc) { Window().PaintTo(dc, wxRect(size)); });
  ASSERT_TRUE(image.IsOk());
  EXPECT_GT(ui::CountColours(image), 3);
  const char* dir = std::getenv("VELRIX_ARTIFACTS");
  const std::filesystem::path out = std::filesystem::path(dir ? dir : ".") / "cellix_edit.png";
  std::filesystem::create_directories(out.parent_path());
  EXPECT_TRUE(image.SaveFile(out.string(), wxBITMAP_TYPE_PNG));
}

}  // namespace
