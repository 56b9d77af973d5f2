// The Search settings page: a record shows in the controls, OK stores the
// edited values and the chosen grid line, a grid line outside the list
// shows and stores as K alpha 1, and refused entries keep the record.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/fontenum.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <iterator>
#include <ostream>
#include <vector>

#include "velrixeds/ui/searchpage.h"

using namespace velrixeds;

namespace {

// Each test gets a fresh frame and its own settings record. Build puts a page for that record on
// the frame, the helpers act on the page's controls by id, and the tests then read the record
// back. Messages the page would show land in `messages`, so no dialog waits for a user.
class SearchPageTest : public testing::Test {
protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "search", wxPoint(0, 0), wxSize(480, 520));
    // The sink captures this fixture, so the one it replaces is kept and put back in TearDown
    // before the fixture goes away.
    previous = velrix::SetPageMessageSink(
        [this](velrix::PageMessageIcon, const wxString& text, const wxString&) { messages.push_back(text); });
  }
  void TearDown() override {
    velrix::SetPageMessageSink(previous);
    // Destroy only queues a top-level window for deletion. Processing the pending events deletes
    // it with its pages now, while the record they were built on still exists.
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
  }
  template <class T>
  T* Control(int id) {
    // The lookup starts at the current page, so pages built earlier on the same frame with the
    // same ids are not found. A missing id or a control of another class gives null and fails the
    // test.
    auto* c = dynamic_cast<T*>(page->FindWindow(id));
    EXPECT_NE(c, nullptr) << "no control " << id;
    return c;
  }
  wxString Text(int id) { return Control<wxTextCtrl>(id)->GetValue(); }
  void Type(int id, const wxString& text) { Control<wxTextCtrl>(id)->SetValue(text); }
  GridLineComboBox* Lines() { return Control<GridLineComboBox>(IDC_SEARCH_GRIDLINE); }
  void Build() { page = new SearchSettingsPage(frame, settings); }

  // Serves both as the starting record and as the expected value wherever a test says that nothing
  // was stored.
  static SearchSettings Some() {
    SearchSettings s;
    s.searchThreshold = 0.35;
    s.directSearchThreshold = 0.08;
    s.minimumI = 12;
    s.findAll = true;
    s.singleStrongLines = false;
    s.includeSourceLines = false;
    s.directSearchUseBackground = false;
    s.gridSeries = 0;
    s.gridBand = 1;
    s.gridNumber = 2;  // K beta 2
    return s;
  }

  wxFrame* frame = nullptr;
  SearchSettings settings = Some();
  SearchSettingsPage* page = nullptr;
  std::vector<wxString> messages;
  velrix::PageMessageSink previous;
};

TEST_F(SearchPageTest, ShowsTheRecord) {
  Build();
  EXPECT_EQ(page->TemplateId(), IDD_SEARCH_SETTINGS);
  EXPECT_EQ(page->Title(), "Search");
  EXPECT_EQ(page->TabIconId(), IDI_SEARCH_TAB);
  EXPECT_EQ(page->HelpTopic(), "Search_Dialogue.htm");
  EXPECT_EQ(Text(IDC_SEARCH_THRESHOLD), "0.35");
  EXPECT_EQ(Text(IDC_SEARCH_MINIMUMI), "12");
  EXPECT_EQ(Text(IDC_SEARCH_DIRECTTHRESHOLD), "0.08");
  EXPECT_TRUE(Control<wxCheckBox>(IDC_SEARCH_FINDALL)->GetValue());
  EXPECT_FALSE(Control<wxCheckBox>(IDC_SEARCH_SINGLESTRONG)->GetValue());
  EXPECT_FALSE(Control<wxCheckBox>(IDC_SEARCH_SOURCELINES)->GetValue());
  EXPECT_FALSE(Control<wxCheckBox>(IDC_SEARCH_USEBACKGROUND)->GetValue());
  EXPECT_EQ(Lines()->GetCount(), std::size(kGridLines));
  // Series 0, band 1, number 2 is the fourth entry of the list, hence index 3.
  EXPECT_EQ(Lines()->GetSelection(), 3);
}

// Every field gets a value other than the one in Some(), so a field that OK failed to store would
// show. 1000 and 0 are also the ends of the range for the two thresholds.
TEST_F(SearchPageTest, OkStoresTheEditsAndLeavingOnlyChecks) {
  Build();
  Type(IDC_SEARCH_THRESHOLD, "1000");
  Type(IDC_SEARCH_MINIMUMI, "100");
  Type(IDC_SEARCH_DIRECTTHRESHOLD, "0");
  Control<wxCheckBox>(IDC_SEARCH_FINDALL)->SetValue(false);
  Control<wxCheckBox>(IDC_SEARCH_SINGLESTRONG)->SetValue(true);
  Control<wxCheckBox>(IDC_SEARCH_SOURCELINES)->SetValue(true);
  Control<wxCheckBox>(IDC_SEARCH_USEBACKGROUND)->SetValue(true);
  Lines()->SetSelection(5);

  EXPECT_TRUE(page->OnKillActive());
  // OnKillActive accepted the entries, yet the record still has its old values;
  // TransferDataFromWindow is the step that writes.
  EXPECT_EQ(settings, Some());
  ASSERT_TRUE(page->TransferDataFromWindow());
  EXPECT_EQ(settings.searchThreshold, 1000.0);
  EXPECT_EQ(settings.minimumI, 100u);
  EXPECT_EQ(settings.directSearchThreshold, 0.0);
  EXPECT_FALSE(settings.findAll);
  EXPECT_TRUE(settings.singleStrongLines);
  EXPECT_TRUE(settings.includeSourceLines);
  EXPECT_TRUE(settings.directSearchUseBackground);
  EXPECT_EQ(settings.gridSeries, 1);  // L alpha 1
  EXPECT_EQ(settings.gridBand, 0);
  EXPECT_EQ(settings.gridNumber, 1);
  EXPECT_TRUE(messages.empty());
}

// A round trip: the index goes through the page into series, band and number, and GridLineEntry
// must lead back to the same index. Two entries with the same line would fail here.
TEST_F(SearchPageTest, EachListEntryStoresItsLine) {
  Build();
  for (std::size_t i = 0; i < std::size(kGridLines); ++i) {
    Lines()->SetSelection(static_cast<int>(i));
    ASSERT_TRUE(page->TransferDataFromWindow());
    EXPECT_EQ(GridLineEntry(settings), i);
    EXPECT_EQ(settings.gridSeries, kGridLines[i].series);
    EXPECT_EQ(settings.gridBand, kGridLines[i].band);
    EXPECT_EQ(settings.gridNumber, kGridLines[i].number);
  }
}

TEST_F(SearchPageTest, AGridLineOutsideTheListShowsAndStoresKAlpha1) {
  // Each of these misses the list by one part or another, such as number 3 in series 0, band 0.
  const GridLine outside[] = {{2, 0, 1}, {0, 0, 3}, {1, 1, 1}, {0, 2, 1}};
  for (const GridLine& g : outside) {
    settings.gridSeries = g.series;
    settings.gridBand = g.band;
    settings.gridNumber = g.number;
    EXPECT_EQ(GridLineEntry(settings), 0u);
    // The page fills its controls while it is built, so the record must be set first and each line
    // needs a new page.
    Build();
    EXPECT_EQ(Lines()->GetSelection(), 0);
    // Nothing was selected by hand, yet storing replaces the unlisted line with entry 0, that is
    // 0, 0, 1.
    ASSERT_TRUE(page->TransferDataFromWindow());
    EXPECT_EQ(settings.gridSeries, 0);
    EXPECT_EQ(settings.gridBand, 0);
    EXPECT_EQ(settings.gridNumber, 1);
  }
}

// The list's items measure 3/2 of a line and draw, out-of-range items
// included, without a toolkit complaint.
TEST_F(SearchPageTest, ItemsDrawAndMeasure) {
  Build();
  // Multiplying first keeps the half line: a height of 17 gives 51 / 2 = 25, while 3 / 2 taken
  // first would give 17.
  EXPECT_EQ(Lines()->OnMeasureItem(0), Lines()->GetCharHeight() * 3 / 2);
  wxBitmap bitmap(200, 40);
  wxMemoryDC dc(bitmap);
  // Runs from -1, the index of no selection, to one past the last entry. The cast matters:
  // compared with an unsigned size, -1 would turn into a huge number and the loop would never
  // start.
  for (int i = -1; i <= static_cast<int>(std::size(kGridLines)); ++i) {
    Lines()->OnDrawItem(dc, wxRect(0, 0, 200, 30), i, 0);
    Lines()->OnDrawItem(dc, wxRect(0, 0, 200, 30), i, wxODCB_PAINTING_SELECTED);
  }
}

struct Refused {
  const char* name;
  int field;
  const char* typed;
  const char* message;
};

// GoogleTest finds this by argument type and prints the case readably instead of as raw bytes.
void PrintTo(const Refused& r, std::ostream* os) { *os << r.name << " \"" << r.typed << '"'; }

// Text that does not parse and a number out of range get different messages. 50000001 fits the
// type and fails on range, while 4294967296, which is 2^32, is already refused as an integer.
const Refused kRefused[] = {
    {"ThresholdAbove", IDC_SEARCH_THRESHOLD, "1000.5", "Please enter a number between 0 and 1000."},
    {"ThresholdNegative", IDC_SEARCH_THRESHOLD, "-0.01", "Please enter a number between 0 and 1000."},
    {"ThresholdText", IDC_SEARCH_THRESHOLD, "wide", "Please enter a number."},
    {"DirectAbove", IDC_SEARCH_DIRECTTHRESHOLD, "2000", "Please enter a number between 0 and 1000."},
    {"DirectEmpty", IDC_SEARCH_DIRECTTHRESHOLD, "", "Please enter a number."},
    {"MinimumNegative", IDC_SEARCH_MINIMUMI, "-1", "Please enter a positive integer."},
    {"MinimumFraction", IDC_SEARCH_MINIMUMI, "2.5", "Please enter a positive integer."},
    {"MinimumAbove", IDC_SEARCH_MINIMUMI, "50000001", "Please enter an integer between 0 and 50000000."},
    {"MinimumBeyond32Bits", IDC_SEARCH_MINIMUMI, "4294967296", "Please enter a positive integer."},
};

class SearchRefusedTest : public SearchPageTest, public testing::WithParamInterface<Refused> {};

TEST_P(SearchRefusedTest, IsRefusedAndTheRecordKept) {
  const Refused& r = GetParam();
  Build();
  // These two edits are valid and differ from Some(), so the final comparison shows that one bad
  // entry holds back the whole page.
  Control<wxCheckBox>(IDC_SEARCH_FINDALL)->SetValue(false);
  Lines()->SetSelection(0);
  Type(r.field, r.typed);
  EXPECT_FALSE(page->OnKillActive());
  EXPECT_FALSE(page->TransferDataFromWindow());
  // One message for each of the two refused calls. The assertion stops the test before messages[0]
  // is read from an empty list.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], r.message);
  EXPECT_EQ(settings, Some());
}

// The case name becomes the end of the test name, so names in the table must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Entries, SearchRefusedTest, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<Refused>& info) { return info.param.name; });

TEST_F(SearchPageTest, MinimumCountsAcceptsItsRangeEnds) {
  Build();
  // The upper end pairs with the refused 50000001 in the table, which fixes the limit exactly.
  for (const char* typed : {"0", "50000000"}) {
    Type(IDC_SEARCH_MINIMUMI, typed);
    ASSERT_TRUE(page->TransferDataFromWindow()) << typed;
    EXPECT_EQ(wxString::Format("%u", settings.minimumI), typed);
  }
}

}  // namespace
