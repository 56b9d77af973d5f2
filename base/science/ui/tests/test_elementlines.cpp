// The Element Lines page: what it shows of an ElementSetSettings, what OK
// writes back, the refused thickness, the scale counts edit and the colour
// editing that bypasses the sheet's Cancel.
#include "velrix/scienceui/elementlines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "kolmmfc/modutil.h"
#include "platform/registry.h"
#include "platform/ui/geometry.h"

using namespace velrix;
using platform::ui::MakeColorRef;

namespace {

// Each test gets a parent frame that is never shown and a message handler that records what would
// have been displayed, so no test waits for a user. Tests drive a page by setting its controls and
// calling the two transfer methods directly, then compare the settings and the recorded messages.
class ElementLinesPage : public testing::Test {
protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "sheet");
    // The handler captures this, so it must not outlive the fixture; the one it replaces is kept
    // and put back in TearDown. Text is stored as "caption: text", the form the refusal cases
    // compare against.
    previous_ = SetMessageHandler([this](MessageKind, const std::string& text, const std::string& caption) {
      messages_.push_back(caption + ": " + text);
    });
  }
  void TearDown() override {
    SetMessageHandler(previous_);
    frame_->Destroy();
    // Destroy on a top-level window only queues it for deletion. The idle pass carries the
    // deletion out, so no frame is left over for the next test.
    wxTheApp->ProcessIdle();
  }
  // The page keeps working on the caller's object rather than on a snapshot, so settings has to
  // stay alive for as long as the page is used.
  ElementLinesDlg* Page(ElementSetSettings& settings) { return BuildElementSettingsDlg(frame_, settings); }
  template <typename T>
  static T* Control(ElementLinesDlg* page, int id) {
    // Null when the page has no such id or the control is of another class, so T must match the
    // control actually created.
    return dynamic_cast<T*>(page->FindWindow(id));
  }
  // Thickness is in twentieths of a point, so 30 shows as 1.5. Display type 4 is the "Symbol"
  // entry and scale type 2 is "Scale Number", which leaves the counts edit enabled. The flags are
  // mixed, so a box that always shows the same state is caught.
  static ElementSetSettings Sample() {
    ElementSetSettings s;
    s.lineThickness = 30;
    s.displayType = 4;
    s.scaleType = 2;
    s.scaleNumber = 2500;
    s.includeEscape = false;
    s.includeEdges = true;
    s.escapeAlphaOnly = false;
    s.alphaOnly = true;
    s.labelsOnSide = false;
    return s;
  }

  wxFrame* frame_ = nullptr;
  MessageHandler previous_;
  std::vector<std::string> messages_;
};

TEST_F(ElementLinesPage, ShowsTheSettings) {
  ElementSetSettings settings = Sample();
  ElementLinesDlg* page = Page(settings);
  EXPECT_EQ(page->GetId(), ElementLinesDlg::IDD);
  EXPECT_EQ(Control<wxTextCtrl>(page, ElementLinesDlg::IDC_THICKNESS)->GetValue(), "1.5");
  EXPECT_EQ(Control<wxChoice>(page, ElementLinesDlg::IDC_DISPLAY_LABEL)->GetStringSelection(), "Symbol");
  EXPECT_EQ(Control<wxChoice>(page, ElementLinesDlg::IDC_PATTERN_SCALING)->GetStringSelection(), "Scale Number");
  EXPECT_EQ(Control<wxTextCtrl>(page, ElementLinesDlg::IDC_SCALE_COUNTS)->GetValue(), "2500");
  EXPECT_TRUE(Control<wxTextCtrl>(page, ElementLinesDlg::IDC_SCALE_COUNTS)->IsEnabled());
  struct Box {
    int id;
    bool checked;
  };
  for (Box b : {Box{ElementLinesDlg::IDC_LABELS_ON_SIDE, false}, Box{ElementLinesDlg::IDC_ALPHA_ONLY, true},
                Box{ElementLinesDlg::IDC_INCLUDE_ESCAPE, false}, Box{ElementLinesDlg::IDC_ESCAPE_ALPHA_ONLY, false},
                Box{ElementLinesDlg::IDC_INCLUDE_EDGES, true}})
    EXPECT_EQ(Control<wxCheckBox>(page, b.id)->GetValue(), b.checked) << b.id;
  // The scale number shows with six significant digits.
  settings.scaleNumber = 123.456789;
  // The settings changed after the page was built; transferring again is enough to show the new
  // value.
  page->TransferDataToWindow();
  EXPECT_EQ(Control<wxTextCtrl>(page, ElementLinesDlg::IDC_SCALE_COUNTS)->GetValue(), "123.457");
}

TEST_F(ElementLinesPage, UnchangedPageWritesTheSameSettingsBack) {
  // Through the user's key and back: read, edit without changes, write.
  const ElementSetSettings sample = Sample();
  {
    // The inner block ends the key's life before the same path is opened again for reading.
    platform::RegKey key = platform::RegKey::Create(platform::Hive::CurrentUser, "Software\\Halvex\\Test\\Lines");
    sample.WriteINI(key);
  }
  ElementSetSettings settings;
  settings.ReadINI(platform::RegKey::Open(platform::Hive::CurrentUser, "Software\\Halvex\\Test\\Lines"));
  // Checked before the page is involved, so that a difference found further down comes from the
  // page and not from the registry round trip.
  ASSERT_EQ(settings, sample);
  ElementLinesDlg* page = Page(settings);
  ASSERT_TRUE(page->TransferDataFromWindow());
  EXPECT_EQ(settings, sample);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ElementLinesPage, OkWritesTheEditedControls) {
  ElementSetSettings settings = Sample();
  ElementLinesDlg* page = Page(settings);
  Control<wxTextCtrl>(page, ElementLinesDlg::IDC_THICKNESS)->SetValue("0.75");
  Control<wxChoice>(page, ElementLinesDlg::IDC_DISPLAY_LABEL)->SetSelection(0);
  Control<wxChoice>(page, ElementLinesDlg::IDC_PATTERN_SCALING)->SetSelection(1);
  Control<wxTextCtrl>(page, ElementLinesDlg::IDC_SCALE_COUNTS)->SetValue("40");
  // Every box is flipped from its state in Sample, so each flag expected below is the opposite of
  // the one set there.
  for (int id : {ElementLinesDlg::IDC_LABELS_ON_SIDE, ElementLinesDlg::IDC_ALPHA_ONLY, ElementLinesDlg::IDC_INCLUDE_ESCAPE,
                 ElementLinesDlg::IDC_ESCAPE_ALPHA_ONLY, ElementLinesDlg::IDC_INCLUDE_EDGES}) {
    wxCheckBox* box = Control<wxCheckBox>(page, id);
    box->SetValue(!box->GetValue());
  }
  ASSERT_TRUE(page->TransferDataFromWindow());
  // 0.75 points times 20 gives 15.
  EXPECT_EQ(settings.lineThickness, 15);
  EXPECT_EQ(settings.displayType, 0);
  EXPECT_EQ(settings.scaleType, 1);
  EXPECT_EQ(settings.scaleNumber, 40.0);
  EXPECT_TRUE(settings.labelsOnSide);
  EXPECT_FALSE(settings.alphaOnly);
  EXPECT_TRUE(settings.includeEscape);
  EXPECT_TRUE(settings.escapeAlphaOnly);
  EXPECT_FALSE(settings.includeEdges);
  EXPECT_EQ(page->LabelIndex(), 0);
  EXPECT_DOUBLE_EQ(page->ThicknessPt(), 0.75);
}

// The text is multiplied by 20 and rounded to the nearest whole number: 0.125 gives 2.5 and
// becomes 3, 0.074 gives 1.48 and becomes 1. The smallest accepted entry, 0.001, therefore stores
// 0. Surrounding blanks and a leading plus sign are accepted.
TEST_F(ElementLinesPage, ThicknessInPointsToTwentieths) {
  struct Case {
    const char* text;
    int twentieths;
  };
  for (Case c : {Case{"0.75", 15}, Case{"0.125", 3}, Case{" 2 ", 40}, Case{"0.001", 0}, Case{"1000", 20000},
                 Case{"0.074", 1}, Case{"+1.5", 30}}) {
    ElementSetSettings settings = Sample();
    ElementLinesDlg* page = Page(settings);
    Control<wxTextCtrl>(page, ElementLinesDlg::IDC_THICKNESS)->SetValue(c.text);
    ASSERT_TRUE(page->TransferDataFromWindow()) << c.text;
    EXPECT_EQ(settings.lineThickness, c.twentieths) << c.text;
  }
}

// The whole text has to be a number before its range is looked at, so "1.5pt" gets the plain
// message while 0.0009 and 1000.5 get the one with the limits.
TEST_F(ElementLinesPage, RefusedThicknessKeepsThePageAndTheSettings) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"0.0009", "Element Lines: Please enter a number between 0.001 and 1000."},
      {"1000.5", "Element Lines: Please enter a number between 0.001 and 1000."},
      {"-1", "Element Lines: Please enter a number between 0.001 and 1000."},
      {"thin", "Element Lines: Please enter a number."},
      {"", "Element Lines: Please enter a number."},
      {"1.5pt", "Element Lines: Please enter a number."},
  };
  for (const Case& c : cases) {
    // The list grows over the whole test; clearing it lets each case demand exactly one message.
    messages_.clear();
    const ElementSetSettings sample = Sample();
    ElementSetSettings settings = sample;
    ElementLinesDlg* page = Page(settings);
    // A valid edit, different from the sample's 4. It would show up in settings if the page stored
    // other fields before refusing the thickness.
    Control<wxChoice>(page, ElementLinesDlg::IDC_DISPLAY_LABEL)->SetSelection(2);
    Control<wxTextCtrl>(page, ElementLinesDlg::IDC_THICKNESS)->SetValue(c.text);
    EXPECT_FALSE(page->TransferDataFromWindow()) << c.text;
    EXPECT_EQ(settings, sample) << c.text;
    EXPECT_EQ(messages_, std::vector<std::string>{c.message}) << c.text;
  }
}

TEST_F(ElementLinesPage, ScaleCountsEnabledOnlyForScaleNumberButAlwaysStored) {
  ElementSetSettings settings = Sample();
  settings.scaleType = 0;
  ElementLinesDlg* page = Page(settings);
  wxChoice* scaling = Control<wxChoice>(page, ElementLinesDlg::IDC_PATTERN_SCALING);
  wxTextCtrl* counts = Control<wxTextCtrl>(page, ElementLinesDlg::IDC_SCALE_COUNTS);
  EXPECT_FALSE(counts->IsEnabled());
  struct Step {
    int selection;
    bool enabled;
  };
  for (Step s : {Step{2, true}, Step{1, false}, Step{2, true}, Step{0, false}}) {
    scaling->SetSelection(s.selection);
    // SetSelection sends no event in wxWidgets, so the update that a user's choice would trigger
    // is called by hand.
    page->UpdateScaleCounts();
    EXPECT_EQ(counts->IsEnabled(), s.enabled) << s.selection;
  }
  // Read on OK as the C library reads a number: its leading number, else 0.
  struct Case {
    const char* text;
    double number;
  };
  // The last step above left selection 0, so these cases run with the edit disabled and its number
  // is stored all the same. Trailing text is tolerated here, "12abc" giving 12, whereas the
  // thickness refuses "1.5pt".
  for (Case c : {Case{"250", 250.0}, Case{"12abc", 12.0}, Case{"abc", 0.0}, Case{"", 0.0}, Case{" 1e3", 1000.0}}) {
    counts->SetValue(c.text);
    ASSERT_TRUE(page->TransferDataFromWindow());
    EXPECT_EQ(settings.scaleNumber, c.number) << c.text;
    EXPECT_EQ(settings.scaleType, 0);
  }
}

TEST_F(ElementLinesPage, ColourEditsStayWhenTheSheetIsCancelled) {
  ElementSetSettings settings = Sample();
  const ElementSetSettings before = settings;
  ElementLinesDlg* page = Page(settings);
  // A pending edit that would store 180 twentieths if the page were written back; the final
  // comparison shows that editing colours does not carry it along.
  Control<wxTextCtrl>(page, ElementLinesDlg::IDC_THICKNESS)->SetValue("9");
  wxColourData seen;
  // Takes the place of the modal colour dialog. The data is copied before slot 3 is changed, so
  // seen holds what the page offered at the start.
  page->SetColourChooser([&](wxWindow* parent, wxColourData& data) {
    EXPECT_EQ(parent, page);
    seen = data;
    data.SetCustomColour(3, wxColour(1, 2, 3));
    return false;  // the colour dialog itself cancelled
  });
  page->EditColours();
  EXPECT_TRUE(seen.GetChooseFull());
  EXPECT_EQ(seen.GetColour(), *wxBLACK);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(platform::ui::FromWxColour(seen.GetCustomColour(i)), before.colours[i]) << i;
  // The sheet is cancelled: OK never reaches the page.
  ElementSetSettings expected = before;
  // Slot 3 alone differs: the custom colour is kept although the chooser returned false, and
  // comparing the whole struct shows that nothing else moved.
  expected.colours[3] = MakeColorRef(1, 2, 3);
  EXPECT_EQ(settings, expected);
}

}  // namespace
