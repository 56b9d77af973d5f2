// The Detector page's efficiency grid (its editing rules, then the grid
// driven as the user drives it) and the detector's way through the
// clipboard.
#include <wx/button.h>
#include <map>

#include <wx/settings.h>

#include "cellix/ui/cellix_window.h"
#include "platform/ui/offscreen.h"
#include "pagetest.h"
#include "velrix/pages/detectordlg.h"

using namespace velrix;
namespace eg = velrix::efficiencygrid;

namespace {

// Points go in one by one through AddEff, so a test's starting curve is built by the detector's
// own insertion, while Points below only spells out an expected vector.
DetectorStruct Curve(std::initializer_list<DetectorEfficiencyStruct> points) {
  DetectorStruct d;
  for (const auto& p : points) d.AddEff(p);
  return d;
}

// Gives a braced list its vector type. The call's parentheses also keep the commas in the list
// from splitting the arguments of EXPECT_EQ.
std::vector<DetectorEfficiencyStruct> Points(std::initializer_list<DetectorEfficiencyStruct> points) {
  return points;
}

}  // namespace

TEST(EfficiencyGrid, EditsKeepTheCurveInEnergyOrder) {
  // Rows and columns are grid coordinates: row 0 is the header, row n shows point n - 1, column 1
  // holds the energy and column 2 the efficiency.
  struct Case {
    const char* what;
    int row, col;
    const char* text;
    std::vector<DetectorEfficiencyStruct> after;
    // Cell means the points kept their places, which includes refused edits; Grid means a point
    // changed place, so other rows show new values too.
    eg::Redraw redraw;
  };
  // Energies stay ascending and unique. Typing 0.5 in row 3 turns {5, 1.0} into {0.5, 1.0}, which
  // belongs before energy 1, so it becomes the first point and the rows shift. Typing 5 in row 1
  // would repeat the third point's energy, so the old 1 stays.
  const Case cases[] = {
      {"efficiency replaced", 2, 2, "0.75", Points({{1, 0.5}, {3, 0.75}, {5, 1.0}}), eg::Redraw::Cell},
      {"same energy", 2, 1, "3", Points({{1, 0.5}, {3, 0.9}, {5, 1.0}}), eg::Redraw::Cell},
      {"energy within its place", 2, 1, "4", Points({{1, 0.5}, {4, 0.9}, {5, 1.0}}), eg::Redraw::Cell},
      {"energy moves the point first", 3, 1, "0.5", Points({{0.5, 1.0}, {1, 0.5}, {3, 0.9}}), eg::Redraw::Grid},
      {"energy moves the point last", 1, 1, "7", Points({{3, 0.9}, {5, 1.0}, {7, 0.5}}), eg::Redraw::Grid},
      {"energy of another point undone", 1, 1, "5", Points({{1, 0.5}, {3, 0.9}, {5, 1.0}}), eg::Redraw::Cell},
      {"no number keeps the energy", 1, 1, "abc", Points({{1, 0.5}, {3, 0.9}, {5, 1.0}}), eg::Redraw::Cell},
      {"no number keeps the efficiency", 3, 2, "", Points({{1, 0.5}, {3, 0.9}, {5, 1.0}}), eg::Redraw::Cell},
      {"header row ignored", 0, 1, "2", Points({{1, 0.5}, {3, 0.9}, {5, 1.0}}), eg::Redraw::Cell},
      {"row past the points ignored", 4, 2, "2", Points({{1, 0.5}, {3, 0.9}, {5, 1.0}}), eg::Redraw::Cell},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a new curve, so no edit builds on the one before.
    DetectorStruct d = Curve({{1, 0.5}, {3, 0.9}, {5, 1.0}});
    EXPECT_EQ(eg::ApplyEdit(d, c.row, c.col, c.text), c.redraw);
    EXPECT_EQ(d.efficiency, c.after);
  }
}

TEST(EfficiencyGrid, CellsAddAndRemove) {
  DetectorStruct d;
  // AddPoint returns the zero-based index of the new point. An empty curve starts with energy 0
  // and efficiency 1.
  EXPECT_EQ(eg::AddPoint(d), 0);
  EXPECT_EQ(eg::AddPoint(d), 1);
  EXPECT_EQ(d.efficiency, Points({{0.0, 1.0}, {1.0, 1.0}}));
  // Raising the last energy shows where the next one comes from: 8.5 + 1 = 9.5, not the number of
  // points, which would give 2.
  d.efficiency[1].energy = 8.5;
  EXPECT_EQ(eg::AddPoint(d), 2);
  EXPECT_EQ(d.efficiency[2].energy, 9.5);
  EXPECT_EQ(eg::CellText(d, 3, 1), "9.5");
  EXPECT_EQ(eg::CellText(d, 1, 2), "1");
  // With three points, row 4 lies past the end and reads as empty text, as does column 0 on any
  // point's row checked here.
  EXPECT_EQ(eg::CellText(d, 4, 1), "");
  EXPECT_EQ(eg::CellText(d, 1, 0), "");

  EXPECT_FALSE(eg::RemoveRows(d, [](int) { return false; }));
  // The predicate sees the row numbers from before the removal: rows 1 and 3 are energies 0 and
  // 9.5, leaving 8.5. Renumbering while removing would leave no row 3 to match after row 1 had
  // gone.
  EXPECT_TRUE(eg::RemoveRows(d, [](int row) { return row == 1 || row == 3; }));
  EXPECT_EQ(d.efficiency, Points({{8.5, 1.0}}));
}

namespace {

// Opens the page on a two-point record. The page edits a working copy and writes to the record in
// TransferDataFromWindow, so the tests can compare Working() with record to see which stage a
// change has reached.
class DetectorPage : public pagetest::PageFixture {
protected:
  void SetUp() override {
    PageFixture::SetUp();
    record = Curve({{1, 0.5}, {3, 0.9}});
    record.name = "SDD";
    page = new DetectorDlg(frame, &record);
    frame->Show();
    pagetest::Pump();
  }
  // The cast is unchecked and relies on the grid's window being a CellixWindow. It gives the tests
  // direct access to the window's key, mouse and paint handling.
  cellix::CellixWindow& Window() { return *static_cast<cellix::CellixWindow*>(page->Grid().GetWindow()); }
  // Types into the open cell edit and ends it as Enter does.
  void Type(const char* text) {
    // An edit must already be open. A failed ASSERT here leaves only this helper, and the calling
    // test goes on with its next line.
    wxTextCtrl* edit = page->Grid().GetEdit();
    ASSERT_NE(edit, nullptr);
    edit->SetValue(text);
    // EndEdit takes a cancel flag: false keeps the typed text, true drops it.
    ASSERT_TRUE(page->Grid().EndEdit(false));
    pagetest::Pump();
  }

  DetectorStruct record;
  DetectorDlg* page = nullptr;
};

}  // namespace

TEST_F(DetectorPage, GridShowsThePointsUnderAHeader) {
  cellix::CmnCellix& grid = page->Grid();
  EXPECT_EQ(grid.GetNumCols(), 3u);
  EXPECT_EQ(grid.GetNumRows(), 3u);
  cellix::CellixProperties props;
  grid.GetGridProperties(&props);
  EXPECT_FALSE(props.horzLines);
  EXPECT_TRUE(props.multiSelect);
  EXPECT_FALSE(props.resizeRows);
  // The grid answers the far edges of its lines.
  EXPECT_EQ(grid.GetRowHeight(2) - grid.GetRowHeight(1), page->GetCharHeight() * 3 / 2);
  // Column 0 starts at the left edge, so its far edge is also its width; the other sizes are
  // differences between two edges.
  EXPECT_EQ(grid.GetColWidth(0), page->GetCharWidth() * 5);
  EXPECT_EQ(grid.GetColWidth(2) - grid.GetColWidth(1), page->GetCharWidth() * 20);
  EXPECT_FALSE(page->RemoveButton()->IsEnabled());
}

TEST_F(DetectorPage, EditingACellChangesOnlyTheWorkingCopy) {
  cellix::CmnCellix& grid = page->Grid();
  // StartEdit opens on the focus cell, so the focus is set first. Cell (2, 2) is the efficiency of
  // the second point, efficiency[1].
  grid.SetCellFocus(2, 2);
  ASSERT_TRUE(grid.StartEdit());
  // The edit opens on the cell's value.
  EXPECT_EQ(grid.GetEdit()->GetValue(), "0.9");
  Type("0.95");
  EXPECT_EQ(page->Working().efficiency[1].efficiency, 0.95);
  EXPECT_EQ(record.efficiency[1].efficiency, 0.9);

  // A cancelled edit changes nothing.
  grid.SetCellFocus(1, 1);
  ASSERT_TRUE(grid.StartEdit());
  grid.GetEdit()->SetValue("2");
  ASSERT_TRUE(grid.EndEdit(true));
  EXPECT_EQ(page->Working().efficiency[0].energy, 1.0);

  // Only this call carries the working copy to the record: 0.95 arrives, the cancelled energy 2
  // does not.
  ASSERT_TRUE(page->TransferDataFromWindow());
  EXPECT_EQ(record.efficiency, Points({{1, 0.5}, {3, 0.95}}));
  EXPECT_EQ(record.name, "SDD");
}

TEST_F(DetectorPage, HeadersAreNotEdited) {
  cellix::CmnCellix& grid = page->Grid();
  // The header row and the row-head column are tried separately, since either coordinate being 0
  // must be enough to refuse the edit.
  grid.SetCellFocus(0, 1);
  EXPECT_FALSE(grid.StartEdit());
  grid.SetCellFocus(1, 0);
  EXPECT_FALSE(grid.StartEdit());
  EXPECT_EQ(grid.GetEdit(), nullptr);
}

TEST_F(DetectorPage, TypingOnTheFocusCellStartsAnEditWithTheCharacter) {
  page->Grid().SetCellFocus(1, 1);
  // The character replaces the cell's old value 1 rather than joining it, and the insertion point
  // stands behind it so that typing can go on.
  Window().Char(L'7');
  wxTextCtrl* edit = page->Grid().GetEdit();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetValue(), "7");
  EXPECT_EQ(edit->GetInsertionPoint(), 1);
  // Type sets the whole text, so the edit ends with 7 and not 77.
  Type("7");
  // The point moved behind the other one.
  EXPECT_EQ(page->Working().efficiency, Points({{3, 0.9}, {7, 0.5}}));
}

TEST_F(DetectorPage, AddAppendsAPointAndEditsItsEnergy) {
  DetectorStruct empty;
  DetectorDlg* fresh = new DetectorDlg(frame, &empty);
  // OnAdd appends the point and opens an edit on its energy: index 0 is grid row 1, column 1.
  fresh->OnAdd();
  EXPECT_EQ(fresh->Working().efficiency, Points({{0.0, 1.0}}));
  ASSERT_NE(fresh->Grid().GetEdit(), nullptr);
  int row = -1, col = -1;
  ASSERT_TRUE(fresh->Grid().GetEditPosition(row, col));
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(fresh->Grid().GetEdit()->GetValue(), "0");
  fresh->Grid().EndEdit(false);
  pagetest::Pump();
  // The second edit is left open on purpose, as the save below has to deal with it.
  fresh->OnAdd();
  EXPECT_EQ(fresh->Working().efficiency, Points({{0.0, 1.0}, {1.0, 1.0}}));
  EXPECT_EQ(fresh->Grid().GetNumRows(), 3u);
  EXPECT_TRUE(fresh->RemoveButton()->IsEnabled());
  // Saving ends the open edit with what was typed.
  fresh->Grid().GetEdit()->SetValue("2.5");
  ASSERT_TRUE(fresh->TransferDataFromWindow());
  EXPECT_EQ(empty.efficiency, Points({{0.0, 1.0}, {2.5, 1.0}}));
}

TEST_F(DetectorPage, RemoveTakesTheSelectedRows) {
  cellix::CmnCellix& grid = page->Grid();
  // One selected cell is enough to remove its whole row, here through the efficiency column.
  grid.SetSelect(1, 2, true, true);
  page->UpdateButtons();
  EXPECT_TRUE(page->RemoveButton()->IsEnabled());
  page->OnRemove();
  EXPECT_EQ(page->Working().efficiency, Points({{3, 0.9}}));
  EXPECT_EQ(grid.GetNumRows(), 2u);
  // The selection does not pass to the row that moved up, so a second Remove cannot take it by
  // accident.
  EXPECT_FALSE(page->RemoveButton()->IsEnabled());
  EXPECT_EQ(record.efficiency.size(), 2u);
}

TEST_F(DetectorPage, RefusedSaveKeepsGridEditsOutOfTheRecord) {
  page->Grid().SetCellFocus(1, 2);
  ASSERT_TRUE(page->Grid().StartEdit());
  Type("0.1");
  page->MediumEdit()->SetValue("Qq2");
  // The grid edit has already reached the working copy when the medium is refused. The save must
  // be all or nothing, so the record keeps 0.5.
  EXPECT_FALSE(page->TransferDataFromWindow());
  EXPECT_EQ(record.efficiency[0].efficiency, 0.5);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, PageString(kIdsInvalidMedium));
  EXPECT_EQ(messages[0].caption, "Detector");
  // Mended, the same save goes through with the grid edit.
  page->MediumEdit()->SetValue("Si1");
  ASSERT_TRUE(page->TransferDataFromWindow());
  EXPECT_EQ(record.efficiency[0].efficiency, 0.1);
  EXPECT_EQ(record.medium, "Si1");
}

namespace {

// A clipboard of this test only: the display's clipboard is shared with
// every test program running at the same time.
class TestClipboard : public BlockClipboard {
public:
  bool Put(const wxDataFormat& format, const std::vector<uint8_t>& block) override {
    // A closed clipboard refuses the block and keeps what it held.
    if (!open) return false;
    // Assigning the whole map drops blocks of other formats, so new content replaces the old.
    blocks = {{format.GetId(), block}};
    return true;
  }
  bool Get(const wxDataFormat& format, std::vector<uint8_t>& block) override {
    // Looks up with find, because operator[] would add an empty block and make Has answer true
    // afterwards. On a miss the caller's block is left alone.
    auto it = blocks.find(format.GetId());
    if (it == blocks.end()) return false;
    block = it->second;
    return true;
  }
  bool Has(const wxDataFormat& format) override { return blocks.count(format.GetId()) > 0; }

  std::map<wxString, std::vector<uint8_t>> blocks;
  // Set to false to make Put fail; Get and Has do not look at it.
  bool open = true;
};

}  // namespace

TEST_F(DetectorPage, ClipboardCarriesTheDetectorAsShown) {
  TestClipboard clipboard;
  page->SetClipboard(clipboard);
  EXPECT_FALSE(page->PasteButton()->IsEnabled());
  // These values are typed but not saved, so the copy has to read the edits, not the record.
  page->NameEdit()->SetValue("Copied");
  page->GainEdit()->SetValue("3.25");
  page->MediumEdit()->SetValue("Ge1");
  ASSERT_TRUE(page->OnCopy());
  EXPECT_TRUE(IsDetectorAvailable(clipboard));
  EXPECT_TRUE(page->PasteButton()->IsEnabled());

  DetectorStruct other;
  other.name = "Other";
  DetectorDlg* target = new DetectorDlg(frame, &other);
  target->SetClipboard(clipboard);
  // Handing over the clipboard is enough to bring the Paste button up to date; no UpdateButtons
  // call is needed.
  EXPECT_TRUE(target->PasteButton()->IsEnabled());
  ASSERT_TRUE(target->OnPaste());
  EXPECT_EQ(target->NameEdit()->GetValue(), "Copied");
  EXPECT_EQ(target->GainEdit()->GetValue(), "3.25");
  EXPECT_EQ(target->MediumEdit()->GetValue(), "Ge1");
  EXPECT_EQ(target->Working().efficiency, record.efficiency);
  EXPECT_EQ(target->Grid().GetNumRows(), 3u);
  // Pasting changes the page, the record waits for the save.
  EXPECT_EQ(other.name, "Other");
  ASSERT_TRUE(target->TransferDataFromWindow());
  EXPECT_EQ(other.name, "Copied");
  EXPECT_EQ(other.amplifierGain, 3.25);
  EXPECT_EQ(other.efficiency, record.efficiency);
  // The copying page's record did not change either.
  EXPECT_EQ(record.name, "SDD");
}

TEST_F(DetectorPage, CopyRefusals) {
  TestClipboard clipboard;
  page->SetClipboard(clipboard);
  page->GainEdit()->SetValue("x");
  EXPECT_FALSE(page->OnCopy());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, EnterNumberText());
  // The gain is checked before anything is put on the clipboard, so a refused copy leaves it
  // empty.
  EXPECT_TRUE(clipboard.blocks.empty());

  page->GainEdit()->SetValue("1");
  // Now the entries are valid and the clipboard itself refuses; that too must be reported, as the
  // second message.
  clipboard.open = false;
  EXPECT_FALSE(page->OnCopy());
  EXPECT_EQ(messages.size(), 2u);
}

TEST_F(DetectorPage, PasteWithoutADetectorSaysSo) {
  TestClipboard clipboard;
  page->SetClipboard(clipboard);
  EXPECT_FALSE(page->OnPaste());
  // A block of the format that does not read as a detector.
  clipboard.blocks[DetectorClipboardFormat().GetId()] = {9, 0, 0, 0};
  // Having the format is not enough, the block must also read. A failed paste leaves both the
  // working copy and the edits as they were.
  EXPECT_FALSE(page->OnPaste());
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(page->Working(), record);
  EXPECT_EQ(page->NameEdit()->GetValue(), "SDD");
}

TEST_F(DetectorPage, SystemClipboardRoundTrip) {
  DetectorStruct copied = record;
  copied.medium = "Si1";
  // Without a clipboard argument the calls use the system's clipboard, which a test machine may
  // lack, so that case skips the test instead of failing it.
  if (!CopyDetectorToClipboard(copied)) GTEST_SKIP() << "no clipboard on this display";
  DetectorStruct pasted;
  if (!PasteDetectorFromClipboard(pasted)) {
    // Another program on the display may have taken the clipboard since.
    if (!IsDetectorAvailable()) GTEST_SKIP() << "the clipboard was taken meanwhile";
    FAIL() << "the detector on the clipboard did not read back";
  }
  EXPECT_EQ(pasted, copied);
}

TEST(DetectorClipboard, FormatHasTheSystemsName) {
  // Programs find each other's data by this name, so changing it would cut the exchange with any
  // program still using the old one.
  EXPECT_EQ(DetectorClipboardFormat().GetId(), "Velrix Detector Response");
}

TEST_F(DetectorPage, CellsAreDrawnByThePage) {
  cellix::CmnCellix& grid = page->Grid();
  grid.SetSelect(1, 1, true, true);
  const wxSize size = grid.GetWindow()->GetClientSize();
  // The image has the size of the client area, so cell rectangles serve as image coordinates
  // without an offset.
  const wxImage image = platform::ui::RenderToImage(size, [&](wxDC& dc) { Window().PaintTo(dc, wxRect(size)); });
  auto colourIn = [&](int row, int col, const wxColour& colour) {
    const wxRect r = grid.GetCellRect(row, col).ToWx();
    // wxRect::GetBottom and GetRight name the last pixel inside, so these loops leave out the
    // cell's last row and column: y 10 with height 20 gives 29, and 28 is the last row read.
    for (int y = r.y; y < r.GetBottom() && y < image.GetHeight(); ++y)
      for (int x = r.x; x < r.GetRight() && x < image.GetWidth(); ++x)
        if (image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
            image.GetBlue(x, y) == colour.Blue())
          return true;
    return false;
  };
  // The colours come from the system, so the test holds under any theme that keeps highlight and
  // text distinct from the cell's background.
  const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
  // The selected cell is filled with the highlight, the others are not; a
  // point's cells hold text, the corner cell nothing.
  EXPECT_TRUE(colourIn(1, 1, highlight));
  EXPECT_FALSE(colourIn(2, 1, highlight));
  EXPECT_TRUE(colourIn(2, 2, text));
  EXPECT_GT(platform::ui::CountColours(image.GetSubImage(grid.GetCellRect(2, 1).ToWx())), 1);
  const wxString artifacts = wxGetenv("VELRIX_ARTIFACTS");
  if (!artifacts.empty()) image.SaveFile(artifacts + "/detector_efficiency_grid.png", wxBITMAP_TYPE_PNG);
}

TEST_F(DetectorPage, DoubleClickEditsDataCellsOnly) {
  cellix::CmnCellix& grid = page->Grid();
  struct Case {
    int row, col;
    bool edits;
  };
  for (const Case& c : {Case{0, 1, false}, Case{1, 0, false}, Case{2, 1, true}}) {
    const wxRect r = grid.GetCellRect(c.row, c.col).ToWx();
    // Clicks the middle of the cell, away from the lines between cells.
    Window().MouseDoubleClick(r.x + r.width / 2, r.y + r.height / 2);
    EXPECT_EQ(grid.GetEdit() != nullptr, c.edits) << c.row << "," << c.col;
    if (grid.GetEdit()) {
      EXPECT_EQ(grid.GetEdit()->GetValue(), "3");
      // Cancels the edit so that the page is left unchanged.
      grid.EndEdit(true);
      pagetest::Pump();
    }
  }
}
