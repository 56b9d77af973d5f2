// The Marked Peaks, Fitted Peaks and Overlap pages: a record shows in the
// controls, edited values come back into the record, and an entry that is
// no number or outside its range is refused with a message, leaving the
// record as it was.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "kolmmfc/ui/ownerdrawn.h"
#include "velrixeds/ui/settingspages.h"

using namespace velrixeds;

namespace {

// One message caught from a page; the caption is kept so that it can be compared with the page's
// title.
struct Message {
  wxString text, caption;
};

// Shared by the tests of three page classes, so the helpers take the page as an argument and each
// test owns the record it passes in. A test builds a page on the frame, edits it through the
// helpers, calls OnKillActive or TransferDataFromWindow and compares the record. The message sink
// is swapped for the length of the test.
class SettingsPageTest : public testing::Test {
protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "settings", wxPoint(0, 0), wxSize(480, 520));
    previous = velrix::SetPageMessageSink(
        [this](velrix::PageMessageIcon, const wxString& text, const wxString& caption) {
          messages.push_back({text, caption});
        });
  }
  void TearDown() override {
    // The sink refers to this fixture and must be gone before it is. Deleting the frame is only
    // queued by Destroy, and processing the pending events carries it out, pages included.
    velrix::SetPageMessageSink(previous);
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
  }
  template <class T>
  T* Control(wxWindow* page, int id) {
    auto* c = dynamic_cast<T*>(page->FindWindow(id));
    EXPECT_NE(c, nullptr) << "no control " << id;
    return c;
  }
  wxString Text(wxWindow* page, int id) { return Control<wxTextCtrl>(page, id)->GetValue(); }
  // SetValue sends a text event just as typing does, so any handler the page has for edits runs
  // too.
  void Type(wxWindow* page, int id, const wxString& text) { Control<wxTextCtrl>(page, id)->SetValue(text); }
  bool Checked(wxWindow* page, int id) { return Control<wxCheckBox>(page, id)->GetValue(); }
  void Check(wxWindow* page, int id, bool on) { Control<wxCheckBox>(page, id)->SetValue(on); }

  wxFrame* frame = nullptr;
  std::vector<Message> messages;
  velrix::PageMessageSink previous;
};

MarkedPkSettings SomeMarked() {
  MarkedPkSettings s;
  s.lineColour = 0x00AA33;
  // Thickness is stored in twentieths of the number shown: 15 / 20 appears as 0.75.
  s.lineThickness = 15;
  s.findNearest = false;
  return s;
}

// The flags are a mix of true and false, so a box wired to the wrong field has a chance to show up
// on loading. 30 twentieths appear as 1.5.
FittedPksSettings SomeFitted() {
  FittedPksSettings s;
  s.fitLineColour = 0x123456;
  s.fitLineThickness = 30;
  // Must appear as 0.00025, without an exponent.
  s.maxChiSquared = 2.5e-4;
  s.peakFitWidth = 1.75;
  s.plotTotalPeaks = false;
  s.profile = ModifiedLorentzian;
  s.fitEnergy = false;
  s.fitIntensity = true;
  s.fitWidth = false;
  s.fitBackground = true;
  s.fitSlope = false;
  s.holdConstantPeakWidth = false;
  return s;
}

OverlapSettings SomeOverlap() {
  OverlapSettings s;
  s.markerLineColour = 0xFF00FF;
  s.markerLineThickness = 5;
  s.tolerance = 0.05;
  return s;
}

TEST_F(SettingsPageTest, MarkedPeaksPageShowsAndSavesItsRecord) {
  MarkedPkSettings s = SomeMarked();
  auto* page = new MarkedPkSettingsPage(frame, s);
  EXPECT_EQ(page->TemplateId(), IDD_MARKEDPK_SETTINGS);
  EXPECT_EQ(page->Title(), "Marked Peaks");
  EXPECT_EQ(page->TabIconId(), IDI_MARKEDPK_TAB);
  EXPECT_EQ(page->HelpTopic(), "Marked_Peaks_Dialogue.htm");
  EXPECT_EQ(Text(page, IDC_MARKED_THICKNESS), "0.75");
  EXPECT_FALSE(Checked(page, IDC_MARKED_FINDNEAREST));
  EXPECT_EQ(page->Swatch()->GetColour(), 0x00AA33u);

  Type(page, IDC_MARKED_THICKNESS, "1.0");
  Check(page, IDC_MARKED_FINDNEAREST, true);
  page->Swatch()->SetColour(0x0000FF);
  // Leaving the page only checks; the record changes on OK.
  EXPECT_TRUE(page->OnKillActive());
  // Equality with a fresh SomeMarked() covers every field the record compares, not just the three
  // edited ones.
  EXPECT_EQ(s, SomeMarked());
  ASSERT_TRUE(page->TransferDataFromWindow());
  // 1.0 on the page is 20 twentieths in the record.
  EXPECT_EQ(s.lineThickness, 20);
  EXPECT_TRUE(s.findNearest);
  EXPECT_EQ(s.lineColour, 0x0000FF);
  EXPECT_TRUE(messages.empty());
}

TEST_F(SettingsPageTest, FittedPeaksPageShowsAndSavesItsRecord) {
  FittedPksSettings s = SomeFitted();
  auto* page = new FittedPksSettingsPage(frame, s);
  EXPECT_EQ(page->TemplateId(), IDD_FITTEDPK_SETTINGS);
  EXPECT_EQ(page->Title(), "Fitted Peaks");
  EXPECT_EQ(page->TabIconId(), IDI_FITTEDPK_TAB);
  EXPECT_EQ(page->HelpTopic(), "Fitted_Peaks_Tab.htm");
  EXPECT_EQ(Text(page, IDC_FITTED_THICKNESS), "1.5");
  EXPECT_EQ(Text(page, IDC_FITTED_FITWIDTH), "1.75");
  EXPECT_EQ(Text(page, IDC_FITTED_MAXCHISQ), "0.00025");
  auto* profile = Control<wxChoice>(page, IDC_FITTED_PROFILE);
  ASSERT_EQ(profile->GetCount(), 4u);
  // The position in the list has to equal the profile's value, because the selection is compared
  // with and set from the enumerators directly. A reordered list would store the wrong profile.
  for (int type = 0; type < 4; ++type) EXPECT_EQ(profile->GetString(type), wxString::FromUTF8(GetProfileStr(type)));
  EXPECT_EQ(profile->GetSelection(), ModifiedLorentzian);
  EXPECT_EQ(page->Swatch()->GetColour(), 0x123456u);

  // Pairs each check box with its field through a pointer to member, so one loop can check and
  // flip the boxes and a later one can check the result.
  const struct {
    int id;
    bool FittedPksSettings::*member;
  } boxes[] = {
      {IDC_FITTED_PLOTTOTAL, &FittedPksSettings::plotTotalPeaks},
      {IDC_FITTED_FITENERGY, &FittedPksSettings::fitEnergy},
      {IDC_FITTED_FITINTENSITY, &FittedPksSettings::fitIntensity},
      {IDC_FITTED_FITWIDTH_CHECK, &FittedPksSettings::fitWidth},
      {IDC_FITTED_FITBACKGROUND, &FittedPksSettings::fitBackground},
      {IDC_FITTED_FITSLOPE, &FittedPksSettings::fitSlope},
      {IDC_FITTED_SAMEWIDTH, &FittedPksSettings::holdConstantPeakWidth},
  };
  for (const auto& b : boxes) {
    // Compares before flipping: the box still shows the loaded value here, and the record does not
    // change until the page is saved.
    EXPECT_EQ(Checked(page, b.id), s.*b.member) << b.id;
    Check(page, b.id, !(s.*b.member));
  }
  Type(page, IDC_FITTED_THICKNESS, "0.025");  // 0.5 twentieths round away from zero
  Type(page, IDC_FITTED_FITWIDTH, "4");
  Type(page, IDC_FITTED_MAXCHISQ, "1e-6");
  profile->SetSelection(Lorentzian);
  page->Swatch()->SetColour(0xABCDEF);

  // Taken after the controls were edited but before the save, so it still holds the old flags that
  // the loop below expects inverted.
  const FittedPksSettings before = s;
  // Leaving the page saves: the values stay even if the sheet is cancelled.
  ASSERT_TRUE(page->OnKillActive());
  // 0.025 * 20 = 0.5, which rounds to 1; rounding to even would give 0.
  EXPECT_EQ(s.fitLineThickness, 1);
  EXPECT_EQ(s.peakFitWidth, 4.0);
  EXPECT_EQ(s.maxChiSquared, 1e-6);
  EXPECT_EQ(s.profile, Lorentzian);
  EXPECT_EQ(s.fitLineColour, 0xABCDEF);
  for (const auto& b : boxes) EXPECT_EQ(s.*b.member, !(before.*b.member)) << b.id;
  EXPECT_TRUE(messages.empty());

  // Loading again shows what was saved.
  s.profile = IntermediateLorentzian;
  // The record was changed behind the page's back, so the new selection shows that loading reads
  // the record again and not a copy from construction.
  page->TransferDataToWindow();
  EXPECT_EQ(profile->GetSelection(), IntermediateLorentzian);
}

TEST_F(SettingsPageTest, OverlapPageShowsAndSavesItsRecord) {
  OverlapSettings s = SomeOverlap();
  auto* page = new OverlapSettingsPage(frame, s);
  EXPECT_EQ(page->TemplateId(), IDD_OVERLAP_SETTINGS);
  EXPECT_EQ(page->Title(), "Overlap");
  EXPECT_EQ(page->TabIconId(), IDI_OVERLAP_TAB);
  EXPECT_EQ(page->HelpTopic(), "Overlap_Dialogue.htm");
  EXPECT_EQ(Text(page, IDC_OVERLAP_THICKNESS), "0.25");
  EXPECT_EQ(Text(page, IDC_OVERLAP_TOLERANCE), "0.05");
  EXPECT_EQ(page->Swatch()->GetColour(), 0xFF00FFu);

  Type(page, IDC_OVERLAP_THICKNESS, "2");
  Type(page, IDC_OVERLAP_TOLERANCE, "0.2");
  page->Swatch()->SetColour(0x00FFFF);
  EXPECT_TRUE(page->OnKillActive());
  // Leaving this page only checks, as on the marked peaks page; the fitted peaks page is the one
  // that saves at that point.
  EXPECT_EQ(s, SomeOverlap());
  ASSERT_TRUE(page->TransferDataFromWindow());
  // 2 * 20 twentieths.
  EXPECT_EQ(s.markerLineThickness, 40);
  EXPECT_EQ(s.tolerance, 0.2);
  EXPECT_EQ(s.markerLineColour, 0x00FFFF);
}

// One refused entry of one page: which field, what was typed, the message.
struct RefusedCase {
  const char* name;
  // Selects which page the test builds; any other number builds none and fails the test.
  int page;  // 0 marked, 1 fitted, 2 overlap
  int field;
  const char* typed;
  const char* message;
};

// Picked up by GoogleTest so that a failing case is reported by name and typed text.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name << " \"" << c.typed << '"'; }

const char kNumber[] = "Please enter a number.";
// The lower end is above zero, so a thickness of 0 is refused, unlike a fit width of 0.
const char kThickRange[] = "Please enter a number between 0.001 and 1000.";
// Shared by the fit width and the chi-squared limit.
const char kWideRange[] = "Please enter a number between 0 and 1000000.";
const char kTolRange[] = "Please enter a number between 0.0001 and 1000.";

// An entry must parse as a whole before its range matters: "1pt" and "0,1" start with a digit but
// get the number message, while "-1e-5" parses and gets the range message. "nan" needs its own
// refusal, since the C conversion functions accept it and NaN compares false with both ends of a
// range.
const RefusedCase kRefused[] = {
    {"MarkedThicknessText", 0, IDC_MARKED_THICKNESS, "thick", kNumber},
    {"MarkedThicknessEmpty", 0, IDC_MARKED_THICKNESS, "", kNumber},
    {"MarkedThicknessZero", 0, IDC_MARKED_THICKNESS, "0", kThickRange},
    {"MarkedThicknessHuge", 0, IDC_MARKED_THICKNESS, "1000.5", kThickRange},
    {"FittedThicknessBelow", 1, IDC_FITTED_THICKNESS, "0.0009", kThickRange},
    {"FittedThicknessTrailing", 1, IDC_FITTED_THICKNESS, "1pt", kNumber},
    {"FittedWidthNegative", 1, IDC_FITTED_FITWIDTH, "-0.1", kWideRange},
    {"FittedWidthAbove", 1, IDC_FITTED_FITWIDTH, "1000001", kWideRange},
    {"FittedWidthText", 1, IDC_FITTED_FITWIDTH, "wide", kNumber},
    {"FittedChiNegative", 1, IDC_FITTED_MAXCHISQ, "-1e-5", kWideRange},
    {"FittedChiNan", 1, IDC_FITTED_MAXCHISQ, "nan", kNumber},
    {"OverlapThicknessNegative", 2, IDC_OVERLAP_THICKNESS, "-1", kThickRange},
    {"OverlapToleranceBelow", 2, IDC_OVERLAP_TOLERANCE, "0.00005", kTolRange},
    {"OverlapToleranceAbove", 2, IDC_OVERLAP_TOLERANCE, "1001", kTolRange},
    {"OverlapToleranceText", 2, IDC_OVERLAP_TOLERANCE, "0,1", kNumber},
};

class RefusedEntryTest : public SettingsPageTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedEntryTest, IsRefusedWithItsMessageAndTheRecordKept) {
  const RefusedCase& c = GetParam();
  // All three records exist in every case, though only one page is built, so the checks at the end
  // can be the same for each page.
  MarkedPkSettings marked = SomeMarked();
  FittedPksSettings fitted = SomeFitted();
  OverlapSettings overlap = SomeOverlap();
  velrix::DescriptionPage* page = nullptr;
  if (c.page == 0) page = new MarkedPkSettingsPage(frame, marked);
  if (c.page == 1) page = new FittedPksSettingsPage(frame, fitted);
  if (c.page == 2) page = new OverlapSettingsPage(frame, overlap);
  ASSERT_NE(page, nullptr);
  // A valid change elsewhere on the page must not get through either.
  if (auto* swatch = dynamic_cast<PeakSettingsPage*>(page)->Swatch()) swatch->SetColour(0x010203);
  Type(page, c.field, c.typed);

  // Both ways out of the page must refuse. This one matters most for the fitted peaks page, which
  // would otherwise save here.
  EXPECT_FALSE(page->OnKillActive());
  EXPECT_FALSE(page->TransferDataFromWindow());
  // One message per refused call; the count is asserted first because messages[0] is read next.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, c.message);
  EXPECT_EQ(messages[0].caption, page->Title());
  EXPECT_EQ(marked, SomeMarked());
  EXPECT_EQ(fitted, SomeFitted());
  EXPECT_EQ(overlap, SomeOverlap());
}

// The suffix of each test name comes from the table, as in FittedChiNan, so a name may appear only
// once and must not hold spaces.
INSTANTIATE_TEST_SUITE_P(Pages, RefusedEntryTest, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// The ends of each range are accepted.
TEST_F(SettingsPageTest, RangeEndsAreAccepted) {
  FittedPksSettings fitted = SomeFitted();
  auto* fpage = new FittedPksSettingsPage(frame, fitted);
  Type(fpage, IDC_FITTED_THICKNESS, "1000");
  Type(fpage, IDC_FITTED_FITWIDTH, "0");
  Type(fpage, IDC_FITTED_MAXCHISQ, "1000000");
  ASSERT_TRUE(fpage->TransferDataFromWindow());
  // 1000 * 20 twentieths.
  EXPECT_EQ(fitted.fitLineThickness, 20000);
  EXPECT_EQ(fitted.peakFitWidth, 0.0);
  EXPECT_EQ(fitted.maxChiSquared, 1000000.0);

  OverlapSettings overlap = SomeOverlap();
  // A second page on the same frame does no harm, because controls are looked up below the page
  // given.
  auto* opage = new OverlapSettingsPage(frame, overlap);
  Type(opage, IDC_OVERLAP_THICKNESS, "0.001");
  Type(opage, IDC_OVERLAP_TOLERANCE, "0.0001");
  ASSERT_TRUE(opage->TransferDataFromWindow());
  // 0.001 * 20 = 0.02 rounds to 0: the range is checked on the number typed, not on the stored
  // twentieths.
  EXPECT_EQ(overlap.markerLineThickness, 0);
  EXPECT_EQ(overlap.tolerance, 0.0001);
  EXPECT_TRUE(messages.empty());
}

}  // namespace
