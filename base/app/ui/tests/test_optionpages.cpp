// The Colours and Lines page over a graph set, the font items, the modules
// page on loaded modules and the standard printed page drawn into a bitmap.
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>

#include "kolmmfc/reghelpers.h"
#include "velrix/context.h"
#include "velrix/pages/optionpages.h"
#include "velrix/pages/userpagesresources.h"

using namespace velrix;
using namespace velrix::pages;
namespace fs = std::filesystem;

namespace {

class OptionPagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform::Registry::ResetForTests();
    SetAppKeyPath(std::string("Software\\Halvex\\OptionsTest\\") +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    SetCurrentUserName("Lab");
    frame = new wxFrame(nullptr, wxID_ANY, "host");
  }
  void TearDown() override { frame->Destroy(); }
  wxFrame* frame = nullptr;
};

fs::path ProgramDir() {
  const char* dir = std::getenv("VELRIX_PROGRAM_DIR");
  return dir ? fs::path(dir) : fs::path();
}

}  // namespace

TEST(PointsAndTwips, AsThePageShowsAndStoresThem) {
  EXPECT_EQ(TwipsAsPoints(15), "0.75");
  EXPECT_EQ(TwipsAsPoints(40), "2");
  EXPECT_EQ(TwipsAsPoints(-20), "-1");
  const struct {
    const char* text;
    bool ok;
    int twips;
  } cases[] = {
      {"0.75", true, 15}, {" 2 ", true, 40}, {"0", true, 0},      {"-1", true, -20},
      {"2.525", true, 51}, {"-2.525", true, -51}, {"abc", false, 0}, {"", false, 0},
      {"1e300", false, 0}, {"nan", false, 0},
  };
  for (const auto& c : cases) {
    int twips = 0;
    EXPECT_EQ(ParsePointsAsTwips(c.text, twips), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(twips, c.twips) << c.text;
    }
  }
}

TEST_F(OptionPagesTest, ColoursPageRoundTripsTheRecord) {
  GraphProps props;
  props.axisColour = Rgb(1, 2, 3);
  props.windowBackground = Rgb(10, 20, 30);
  props.circleRadius = 60;
  int overlayEdits = 0;
  ColoursLinesDlg page(frame, props, [&](wxWindow*, std::array<ColourRef, 16>& colours) {
    ++overlayEdits;
    colours[3] = Rgb(9, 9, 9);
    return true;
  });
  EXPECT_EQ(page.Swatch(IDC_AXIS_COLOUR)->GetColour(), Rgb(1, 2, 3));
  EXPECT_EQ(page.Swatch(IDC_WINDOW_COLOUR)->GetColour(), Rgb(10, 20, 30));
  EXPECT_EQ(page.Swatch(IDC_GRADLINE_COLOUR)->GetColour(), props.gradLineColour);
  EXPECT_EQ(page.Thickness(IDC_CIRCLE_RADIUS)->GetValue(), "3");
  EXPECT_EQ(page.Thickness(IDC_AXIS_THICKNESS)->GetValue(), "0.75");

  // Unchanged page: the record comes back as it was.
  GraphProps before = props;
  ASSERT_TRUE(page.TransferDataFromWindow());
  EXPECT_EQ(props.axisThickness, before.axisThickness);
  EXPECT_EQ(props.overlayColours, before.overlayColours);
  EXPECT_EQ(props.circleRadius, 60);

  page.Swatch(IDC_PLOTLINE_COLOUR)->SetColour(Rgb(0, 255, 0));
  page.Swatch(IDC_BACKGROUND_COLOUR)->SetColour(Rgb(7, 7, 7));
  page.Thickness(IDC_PLOTLINE_THICKNESS)->ChangeValue("1.5");
  page.Thickness(IDC_GRAD_THICKNESS)->ChangeValue("-0.5");
  page.Thickness(IDC_CIRCLE_THICKNESS)->ChangeValue("0");
  page.OnEditOverlays();
  EXPECT_EQ(overlayEdits, 1);
  EXPECT_NE(props.overlayColours[3], Rgb(9, 9, 9));  // only OK hands them over
  ASSERT_TRUE(page.TransferDataFromWindow());
  EXPECT_EQ(props.plotLineColour, Rgb(0, 255, 0));
  EXPECT_EQ(props.graphBackground, Rgb(7, 7, 7));
  EXPECT_EQ(props.plotLineThickness, 30);
  EXPECT_EQ(props.gradThickness, -10);
  EXPECT_EQ(props.circleThickness, 0);
  EXPECT_EQ(props.overlayColours[3], Rgb(9, 9, 9));
  EXPECT_EQ(props.overlayColours[2], before.overlayColours[2]);
}

TEST_F(OptionPagesTest, DisplaySetIsStoredWithoutTouchingThePrintSet) {
  GraphProps graph;
  graph.axisThickness = 45;
  graph.overlayColours[15] = Rgb(1, 1, 1);
  FontProps fonts;
  fonts.titleFont.lfHeight = -20;
  StoreGraphSet(false, graph, fonts);

  platform::RegKey user = GetOperatorKey();
  GraphProps display, print;
  FontProps displayFonts, printFonts;
  display.ReadINI(user, false);
  print.ReadINI(user, true);
  displayFonts.ReadINI(user, false);
  printFonts.ReadINI(user, true);
  EXPECT_EQ(display.axisThickness, 45);
  EXPECT_EQ(display.overlayColours[15], Rgb(1, 1, 1));
  EXPECT_EQ(displayFonts.titleFont.lfHeight, -20);
  EXPECT_EQ(print.axisThickness, GraphProps().axisThickness);
  EXPECT_EQ(printFonts.titleFont.lfHeight, FontProps().titleFont.lfHeight);
}

TEST(FontSelectors, SixItemsInPageOrderAndBack) {
  FontProps fonts;
  std::vector<FontSelector> items;
  FillFontSelectors(fonts, items);
  ASSERT_EQ(items.size(), 6u);
  const char* names[] = {"Text", "Titles", "Graph Graduations", "Graph Labels", "Graph Large Captions",
                         "Graph Small Captions"};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(items[i].name, names[i]);
  EXPECT_EQ(items[0].description, "Text displayed in plug-in tool view windows");
  EXPECT_EQ(items[2].font, fonts.gradFont);

  // Each item goes back to its own member.
  for (size_t i = 0; i < 6; ++i) {
    items[i].font.lfHeight = -30 - static_cast<int>(i);
    items[i].colour = Rgb(static_cast<unsigned>(i), 0, 0);
  }
  TakeFontSelectors(fonts, items);
  EXPECT_EQ(fonts.textFont.lfHeight, -30);
  EXPECT_EQ(fonts.titleFont.lfHeight, -31);
  EXPECT_EQ(fonts.gradFont.lfHeight, -32);
  EXPECT_EQ(fonts.labelFont.lfHeight, -33);
  EXPECT_EQ(fonts.largeCaptionFont.lfHeight, -34);
  EXPECT_EQ(fonts.smallCaptionFont.lfHeight, -35);
  EXPECT_EQ(fonts.smallCaptionColour, Rgb(5, 0, 0));
  EXPECT_EQ(fonts.titleColour, Rgb(1, 0, 0));
}

TEST_F(OptionPagesTest, ModulesPageListsTheLoadedModules) {
  ModuleList modules;
  modules.SetModuleFolder(ProgramDir() / ".." / "tests" / "userpagesmodules");
  modules.LoadBaseMenus(nullptr);
  ASSERT_TRUE(modules.LoadModule("fakeversioned.dll"));
  modules.SetModuleFolder(ProgramDir() / ".." / "tests" / "fakemodules");
  ASSERT_TRUE(modules.LoadModule("fakeharvest.dll"));

  ModulesPage page(frame, &modules);
  wxListCtrl* list = page.List();
  ASSERT_EQ(list->GetItemCount(), 3);
  const wxString notFound = PageString(kIdsNotFound);
  // The base record has no library of its own: the program's (the test
  // program has no version record).
  EXPECT_EQ(list->GetItemText(0), notFound);
  EXPECT_EQ(list->GetItemText(1), "fakeversioned");
  EXPECT_TRUE(list->GetItemText(1, 1).Matches("*.*.*")) << list->GetItemText(1, 1);
  EXPECT_EQ(list->GetItemText(2), notFound);
  EXPECT_EQ(list->GetItemText(2, 1), notFound);
}

TEST_F(OptionPagesTest, ModulesPageWithoutModules) {
  ModuleList modules;
  ModulesPage page(frame, &modules);
  ASSERT_EQ(page.List()->GetItemCount(), 1);
  EXPECT_EQ(page.List()->GetItemText(0), "None Installed");
}

namespace {

// Dark pixels in a band of rows.
int DarkPixels(const wxImage& image, int top, int bottom, int left = 0, int right = -1) {
  if (right < 0) right = image.GetWidth();
  int n = 0;
  for (int y = std::max(0, top); y < std::min(bottom, image.GetHeight()); ++y)
    for (int x = left; x < right; ++x)
      if (image.GetRed(x, y) < 128 && image.GetGreen(x, y) < 128 && image.GetBlue(x, y) < 128) ++n;
  return n;
}

struct Drawn {
  wxImage image;
  wxRect body;
  wxRect graphArea;
  int ppiX = 0, ppiY = 0, titleHeight = 0;
};

Drawn DrawPage(int page, bool graph) {
  wxBitmap bitmap(816, 1056);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetBrush(*wxWHITE_BRUSH);
  StandardPageStyle style;
  style.titleFont.lfHeight = -11;
  style.titleFont.lfFaceName = "Arial";
  style.textFont.lfHeight = -9;
  style.axisThickness = 2;
  StandardPageInfo info;
  info.paper = wxRect(0, 0, 816, 1056);
  info.page = page;
  info.lastPage = 3;
  info.productName = "Velrix EDS";
  info.date = wxDateTime(1, wxDateTime::Mar, 2024);
  Drawn d;
  d.body = PrintStandardPage(dc, info, "Header text", "Title", graph, style,
                             [&](wxDC&, const wxRect& area) { d.graphArea = area; });
  d.ppiX = dc.GetPPI().x;
  d.ppiY = dc.GetPPI().y;
  d.titleHeight = TitleHeight(dc, style);
  EXPECT_EQ(GetStandardPagePrintRect(dc, info.paper, graph, style), d.body);
  dc.SelectObject(wxNullBitmap);
  d.image = bitmap.ConvertToImage();
  return d;
}

}  // namespace

TEST(StandardPage, FrameHeaderFooterAndGraphArea) {
  const Drawn d = DrawPage(1, true);
  const int px = d.ppiX, py = d.ppiY, h = d.titleHeight;
  ASSERT_GT(h, 0);
  // The body starts just below the middle of the page.
  EXPECT_EQ(d.body, wxRect(px, (1056 + h) / 2, 816 - 3 * px / 4 - px, 1056 - 3 * py / 4 - (1056 + h) / 2));
  // The graph frame: from below the title to the middle, inset by the text height.
  const int frameTop = 3 * py / 4 + 3 * h / 2;
  const int inset = std::abs(MulDiv(-9, py, 72));
  EXPECT_EQ(d.graphArea, wxRect(px + inset, frameTop + inset, 816 - 3 * px / 4 - px - 2 * inset,
                                1056 / 2 - frameTop - 2 * inset));
  EXPECT_GT(DarkPixels(d.image, frameTop, frameTop + 2, px, 816 - 3 * px / 4), (816 - 3 * px / 4 - px) / 2);
  // Header above the top margin, footer below the bottom margin, title in between.
  EXPECT_GT(DarkPixels(d.image, 3 * py / 8, 3 * py / 4), 0);
  EXPECT_GT(DarkPixels(d.image, 1056 - 3 * py / 4, 1056 - 3 * py / 8), 0);
  EXPECT_GT(DarkPixels(d.image, 3 * py / 4, frameTop - 1), 0);
  if (const char* out = std::getenv("VELRIX_ARTIFACTS")) {
    fs::create_directories(out);
    d.image.SaveFile((fs::path(out) / "standard_page.png").string(), wxBITMAP_TYPE_PNG);
  }
}

TEST(StandardPage, LaterPagesAreContinuedAndPagesWithoutGraph) {
  const Drawn first = DrawPage(1, false);
  const Drawn second = DrawPage(2, false);
  const int py = first.ppiY, h = first.titleHeight;
  // Without a graph the body starts 1.5 title heights below the top margin.
  EXPECT_EQ(first.body.GetTop(), 3 * py / 4 + 3 * h / 2);
  EXPECT_EQ(first.graphArea, wxRect());
  // ", continued..." follows the title on page 2: more ink in the title row.
  const int titleTop = 3 * py / 4, titleBottom = titleTop + 3 * h / 2;
  EXPECT_GT(DarkPixels(second.image, titleTop, titleBottom), DarkPixels(first.image, titleTop, titleBottom));
}

TEST_F(OptionPagesTest, CurrentUserIsTakenOnlyWhenItsRecordChanged) {
  SystemStruct users;
  OperatorRecord anonymous;
  anonymous.name = "anonymous";
  OperatorRecord lab;
  lab.name = "Lab";
  lab.elementDatabase = "/lab/atomdatav6.edb";
  users.users = {anonymous, lab};
  users.currentUser = "anonymous";
  const OperatorRecord before = users.GetCurrentOperator();
  EXPECT_FALSE(ApplyCurrentUserChange(before, users));

  users.currentUser = "Lab";
  EXPECT_TRUE(ApplyCurrentUserChange(before, users));
  EXPECT_EQ(GetCurrentUserName(), "Lab");
  EXPECT_EQ(GetElementDatabasePath(), "/lab/atomdatav6.edb");

  // Another folder of the same current user is a change too.
  const OperatorRecord now = users.GetCurrentOperator();
  users.users[1].folder = "/elsewhere/";
  EXPECT_TRUE(ApplyCurrentUserChange(now, users));
}

// "Go To Website..." has no address of its own: with none set, or one that
// is no web address, it says so and offers the setting, which keeps a web
// address typed there and refuses anything else.
class WebSiteAnswers : public wxModalDialogHook {
public:
  WebSiteAnswers() { Register(); }
  ~WebSiteAnswers() override { Unregister(); }
  int answer = wxID_CANCEL;
  wxString typed;
  std::vector<wxString> titles, prompts;

protected:
  int Enter(wxDialog* dialog) override {
    titles.push_back(dialog->GetTitle());
    if (auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog)) {
      prompts.push_back(Texts(*entry));
      entry->SetValue(typed);
      return answer;
    }
    return wxID_OK;  // the message box
  }
  void Exit(wxDialog*) override {}
  // The dialog's text lines, as shown.
  static wxString Texts(const wxWindow& window) {
    wxString text;
    for (const wxWindow* child : window.GetChildren()) {
      if (auto* line = dynamic_cast<const wxStaticText*>(child)) text += line->GetLabel() + "\n";
      text += Texts(*child);
    }
    return text;
  }
};

TEST_F(OptionPagesTest, GoToWebsiteWithoutAnAddressSaysSoAndOffersTheSetting) {
  EXPECT_EQ(DistributorWebAddress(), "");
  {
    // Cancelled: nothing stored, nothing opened.
    WebSiteAnswers answers;
    EXPECT_FALSE(RunBrowser());
    ASSERT_EQ(answers.prompts.size(), 1u);
    EXPECT_TRUE(answers.prompts[0].StartsWith("No web site is set for Go To Website.")) << answers.prompts[0];
    EXPECT_NE(answers.prompts[0].Find("\"Web Site\""), wxNOT_FOUND);
    EXPECT_EQ(DistributorWebAddress(), "");
  }
  const struct {
    const char* typed;
    const char* stored;
    size_t boxes;  // dialogs shown: the prompt, and a refusal's message
  } cases[] = {{"file:///etc/passwd", "", 2}, {"https://", "", 2}, {"www.example.org", "", 2},
               {"  https://lab.example.org/velrix ", "https://lab.example.org/velrix", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    WebSiteAnswers answers;
    answers.answer = wxID_OK;
    answers.typed = c.typed;
    EXPECT_EQ(OfferWebAddress(frame), c.stored);
    EXPECT_EQ(answers.titles.size(), c.boxes);
    EXPECT_EQ(DistributorWebAddress(), c.stored);
  }
  // A stored value that is no web address is offered again, named.
  platform::RegKey key = GetAppKey();
  ASSERT_TRUE(WriteKeyString(key, "Web Site", "/usr/bin/xterm"));
  WebSiteAnswers answers;
  EXPECT_FALSE(RunBrowser());
  ASSERT_EQ(answers.prompts.size(), 1u);
  EXPECT_NE(answers.prompts[0].Find("\"/usr/bin/xterm\", is not a web address"), wxNOT_FOUND) << answers.prompts[0];
}

// The page foot names the program: a program without a version record is
// named by its product key (the foot otherwise printed its page number in
// the name's place too).
TEST(StandardPage, AProgramWithoutAVersionRecordIsNamedByItsProductKey) {
  const std::string previous = GetAppProductKey();
  SetAppProductKey("Velrix Unversioned Test Program");
  EXPECT_EQ(ProgramProductName(), "Velrix Unversioned Test Program");
  SetAppProductKey(previous);
}
