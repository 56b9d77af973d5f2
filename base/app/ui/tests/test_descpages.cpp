// What every description page does the same way, as tables over the pages:
// a record loaded into a page shows its values, edited values come back
// into the record, and a refused entry leaves the record as it was with a
// message. Then the Optics and Sample pages' own behaviour.
#include <wx/bookctrl.h>
#include <wx/choice.h>
#include <wx/imaglist.h>
#include <wx/propdlg.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "kolmmfc/ui/ownerdrawn.h"
#include "kolmmfc/ui/richtext.h"
#include "pagetest.h"
#include "velrix/pages/detectordlg.h"
#include "velrix/pages/opticsdlg.h"
#include "velrix/pages/sampledlg.h"
#include "velrix/pages/sourcedlg.h"
#include "velrix/pages/testdlg.h"

using namespace velrix;
using pagetest::MakePage;
using pagetest::PageUnderTest;
using pagetest::RecordOf;

namespace {

// Two efficiency points are added although the table below types only into single fields; the name
// edit checks that both are still there after saving.
DetectorStruct SomeDetector() {
  DetectorStruct d;
  d.name = "SDD 25";
  d.amplifierGain = 12.5;
  d.biasVoltage = -0.18;
  d.medium = "Si1";
  d.AddEff({1.0, 0.5});
  d.AddEff({3.0, 0.9});
  return d;
}

// Every number differs from the others, as does every text, so a page that mixed up two fields
// would show or store a visibly wrong value.
OpticsStruct SomeOptics() {
  OpticsStruct o;
  o.sourceFilter = "Al 100um";
  o.sourceMonochromator = "none";
  o.detectorFilter = "Be 8um";
  o.receivingSlit = 0.25;
  o.sampleIncident = 45.0;
  o.sampleTakeoff = 60.0;
  o.detectorRotation = 90.0;
  o.sampleSpotSize = 0.0314;
  return o;
}

// The shape is set before the dimensions because index 2 belongs to the orthorhombic shape; the
// other shapes show only two dimensions on the page.
SampleStruct SomeSample() {
  SampleStruct s;
  s.SetShape(ShapeOrthorhombic);
  s.SetDim(0, 0.2);
  s.SetDim(1, 1.5);
  s.SetDim(2, 2.5);
  s.density = 7.87;
  return s;
}

// Both values are exact in binary, so the edit cases can compare the untouched current with ==
// after the energy was changed.
SourceStruct SomeSource() {
  SourceStruct s;
  s.voltage = 40.0;
  s.current = 0.25;
  return s;
}

// The serial number is not among the fields edited below. The temperature case checks that it
// survives a save.
TestStruct SomeTest() {
  TestStruct t;
  t.temperature = 21.5;
  t.pressure = 101325.0;
  t.samplePosition = 4;
  t.serialNumber = "SN-0042";
  return t;
}

using Maker = std::function<PageUnderTest(wxWindow*)>;
// Wraps a record factory as a Maker that hides the record type, so one table can mix all the
// pages. It stores the function rather than a record, so each call starts from a new record and no
// window is created before a test passes its parent.
template <class Record>
Maker Of(Record (*make)()) {
  return [make](wxWindow* parent) { return MakePage(parent, make()); };
}

// One row names a page, a control on it and the exact text that control must hold right after
// loading.
struct ShownCase {
  const char* what;
  Maker make;
  int control;
  const char* shown;
};

const ShownCase kShown[] = {
    {"detector name", Of(SomeDetector), DetectorDlg::IDC_NAME, "SDD 25"},
    {"detector gain", Of(SomeDetector), DetectorDlg::IDC_GAIN, "12.5"},
    {"detector bias", Of(SomeDetector), DetectorDlg::IDC_BIAS, "-0.18"},
    {"detector medium", Of(SomeDetector), DetectorDlg::IDC_MEDIUM, "Si1"},
    {"optics source filter", Of(SomeOptics), OpticsDlg::IDC_SOURCE_FILTER, "Al 100um"},
    {"optics monochromator", Of(SomeOptics), OpticsDlg::IDC_SOURCE_MONO, "none"},
    {"optics detector filter", Of(SomeOptics), OpticsDlg::IDC_DETECTOR_FILTER, "Be 8um"},
    {"optics slit", Of(SomeOptics), OpticsDlg::IDC_SLIT, "0.25"},
    {"optics incident", Of(SomeOptics), OpticsDlg::IDC_INCIDENT, "45"},
    {"optics takeoff", Of(SomeOptics), OpticsDlg::IDC_TAKEOFF, "60"},
    {"optics rotation", Of(SomeOptics), OpticsDlg::IDC_ROTATION, "90"},
    {"optics spot size", Of(SomeOptics), OpticsDlg::IDC_SPOT_SIZE, "0.0314"},
    {"sample density", Of(SomeSample), SampleDlg::IDC_DENSITY, "7.87"},
    {"sample thickness", Of(SomeSample), SampleDlg::IDC_DIM0, "0.2"},
    {"sample width 1", Of(SomeSample), SampleDlg::IDC_DIM1, "1.5"},
    {"sample width 2", Of(SomeSample), SampleDlg::IDC_DIM2, "2.5"},
    {"source energy", Of(SomeSource), SourceDlg::IDC_ENERGY, "40.000"},
    {"source current", Of(SomeSource), SourceDlg::IDC_CURRENT, "0.250"},
    {"test temperature", Of(SomeTest), TestDlg::IDC_TEMPERATURE, "21.5"},
    {"test pressure", Of(SomeTest), TestDlg::IDC_PRESSURE, "101325"},
    {"test position", Of(SomeTest), TestDlg::IDC_POSITION, "4"},
};

// The typed text replaces the whole content of one control, and after a successful save the stored
// check is run on the record behind the page.
struct EditCase {
  const char* what;
  Maker make;
  int control;
  const char* typed;
  std::function<bool(const PageUnderTest&)> stored;
};

// Adapts a check on a concrete record to the type-erased PageUnderTest. The record type must be
// the one the row's maker builds, since RecordOf casts from void without testing it. It is spelled
// out in each row because it cannot be deduced from a lambda.
template <class Record>
std::function<bool(const PageUnderTest&)> Stored(std::function<bool(const Record&)> check) {
  return [check](const PageUnderTest& p) { return check(RecordOf<Record>(p)); };
}

// Rows here must be accepted. They cover blanks around a number, exponent notation and an empty
// medium, and show that range limits are inclusive: rotation takes 0 and 180, spot size 1e-8 and
// 100. For "sample width 2" the area is the product of both widths, so 1.5 from SomeSample times
// the typed 4 gives 6.
const EditCase kEdits[] = {
    {"detector name", Of(SomeDetector), DetectorDlg::IDC_NAME, "HPGe",
     Stored<DetectorStruct>([](const DetectorStruct& d) { return d.name == "HPGe" && d.efficiency.size() == 2; })},
    {"detector gain", Of(SomeDetector), DetectorDlg::IDC_GAIN, " 20.25 ",
     Stored<DetectorStruct>([](const DetectorStruct& d) { return d.amplifierGain == 20.25; })},
    {"detector bias", Of(SomeDetector), DetectorDlg::IDC_BIAS, "-1e-1",
     Stored<DetectorStruct>([](const DetectorStruct& d) { return d.biasVoltage == -0.1; })},
    {"detector medium", Of(SomeDetector), DetectorDlg::IDC_MEDIUM, "Ge1",
     Stored<DetectorStruct>([](const DetectorStruct& d) { return d.medium == "Ge1"; })},
    {"detector empty medium", Of(SomeDetector), DetectorDlg::IDC_MEDIUM, "",
     Stored<DetectorStruct>([](const DetectorStruct& d) { return d.medium.empty(); })},
    {"optics filter", Of(SomeOptics), OpticsDlg::IDC_SOURCE_FILTER, "Ti",
     Stored<OpticsStruct>([](const OpticsStruct& o) { return o.sourceFilter == "Ti"; })},
    {"optics monochromator", Of(SomeOptics), OpticsDlg::IDC_SOURCE_MONO, "HOPG",
     Stored<OpticsStruct>([](const OpticsStruct& o) { return o.sourceMonochromator == "HOPG"; })},
    {"optics detector filter", Of(SomeOptics), OpticsDlg::IDC_DETECTOR_FILTER, "Kapton",
     Stored<OpticsStruct>([](const OpticsStruct& o) { return o.detectorFilter == "Kapton"; })},
    {"optics slit", Of(SomeOptics), OpticsDlg::IDC_SLIT, "1.5",
     Stored<OpticsStruct>([](const OpticsStruct& o) { return o.receivingSlit == 1.5; })},
    {"optics incident", Of(SomeOptics), OpticsDlg::IDC_INCIDENT, "30",
     Stored<OpticsStruct>([](const OpticsStruct& o) { return o.sampleIncident == 30.0; })},
    {"optics takeoff", Of(SomeOptics), OpticsDlg::IDC_TAKEOFF, "40",
     Stored<OpticsStruct>([](const OpticsStruct& o) { return o.sampleTakeoff == 40.0; })},
    {"optics rotation at its top", Of(SomeOptics), OpticsDlg::IDC_ROTATION, "180",
     Stored<OpticsStruct>([](const OpticsStruct& o) { return o.detectorRotation == 180.0; })},
    {"optics rotation at its bottom", Of(SomeOptics), OpticsDlg::IDC_ROTATION, "0",
     Stored<OpticsStruct>([](const OpticsStruct& o) { return o.detectorRotation == 0.0; })},
    {"optics smallest spot", Of(SomeOptics), OpticsDlg::IDC_SPOT_SIZE, "1e-8",
     Stored<OpticsStruct>([](const OpticsStruct& o) { return o.sampleSpotSize == 1e-8; })},
    {"optics largest spot", Of(SomeOptics), OpticsDlg::IDC_SPOT_SIZE, "100",
     Stored<OpticsStruct>([](const OpticsStruct& o) { return o.sampleSpotSize == 100.0; })},
    {"sample density", Of(SomeSample), SampleDlg::IDC_DENSITY, "2.7",
     Stored<SampleStruct>([](const SampleStruct& s) { return s.density == 2.7 && s.GetDim(2) == 2.5; })},
    {"sample thickness", Of(SomeSample), SampleDlg::IDC_DIM0, "0.05",
     Stored<SampleStruct>([](const SampleStruct& s) { return s.GetThickness() == 0.05; })},
    {"sample width 2", Of(SomeSample), SampleDlg::IDC_DIM2, "4",
     Stored<SampleStruct>([](const SampleStruct& s) { return s.GetArea() == 6.0; })},
    {"source energy", Of(SomeSource), SourceDlg::IDC_ENERGY, "25",
     Stored<SourceStruct>([](const SourceStruct& s) { return s.voltage == 25.0 && s.current == 0.25; })},
    {"source current", Of(SomeSource), SourceDlg::IDC_CURRENT, "1.5",
     Stored<SourceStruct>([](const SourceStruct& s) { return s.current == 1.5; })},
    {"test temperature", Of(SomeTest), TestDlg::IDC_TEMPERATURE, "-10",
     Stored<TestStruct>([](const TestStruct& t) { return t.temperature == -10.0 && t.serialNumber == "SN-0042"; })},
    {"test pressure", Of(SomeTest), TestDlg::IDC_PRESSURE, "0.5",
     Stored<TestStruct>([](const TestStruct& t) { return t.pressure == 0.5; })},
    {"test position", Of(SomeTest), TestDlg::IDC_POSITION, "12",
     Stored<TestStruct>([](const TestStruct& t) { return t.samplePosition == 12; })},
    {"test position zero", Of(SomeTest), TestDlg::IDC_POSITION, "0",
     Stored<TestStruct>([](const TestStruct& t) { return t.samplePosition == 0; })},
};

// The expected message is a wxString because most texts come from the same functions that the
// pages' range and number messages are compared with, not from literals repeated here.
struct RefusalCase {
  const char* what;
  Maker make;
  int control;
  const char* typed;
  wxString message;
};

// Rows here must be refused. Range cases sit just outside the limits accepted above, such as 181
// and -0.5 for 0 to 180. A comma is not taken as a decimal point, and the medium is
// case-sensitive, so "si1" fails where "Si1" loads. 4294967296 is 2 to the power of 32, which
// would wrap to a valid-looking 0 if it were cut to 32 bits.
const RefusalCase kRefusals[] = {
    {"detector gain no number", Of(SomeDetector), DetectorDlg::IDC_GAIN, "fast", EnterNumberText()},
    {"detector gain trailing text", Of(SomeDetector), DetectorDlg::IDC_GAIN, "12 mV", EnterNumberText()},
    {"detector bias empty", Of(SomeDetector), DetectorDlg::IDC_BIAS, "", EnterNumberText()},
    {"detector bias nan", Of(SomeDetector), DetectorDlg::IDC_BIAS, "nan", EnterNumberText()},
    {"detector medium unknown", Of(SomeDetector), DetectorDlg::IDC_MEDIUM, "Xx1", PageString(kIdsInvalidMedium)},
    {"detector medium case", Of(SomeDetector), DetectorDlg::IDC_MEDIUM, "si1", PageString(kIdsInvalidMedium)},
    {"optics incident", Of(SomeOptics), OpticsDlg::IDC_INCIDENT, "steep", EnterNumberText()},
    {"optics slit", Of(SomeOptics), OpticsDlg::IDC_SLIT, "1,5", EnterNumberText()},
    {"optics rotation above", Of(SomeOptics), OpticsDlg::IDC_ROTATION, "181", EnterNumberRangeText(0, 180)},
    {"optics rotation below", Of(SomeOptics), OpticsDlg::IDC_ROTATION, "-0.5", EnterNumberRangeText(0, 180)},
    {"optics spot zero", Of(SomeOptics), OpticsDlg::IDC_SPOT_SIZE, "0", EnterNumberRangeText(1e-8, 100)},
    {"optics spot large", Of(SomeOptics), OpticsDlg::IDC_SPOT_SIZE, "100.5", EnterNumberRangeText(1e-8, 100)},
    {"sample density zero", Of(SomeSample), SampleDlg::IDC_DENSITY, "0", EnterNumberRangeText(1e-8, 1e8)},
    {"sample density text", Of(SomeSample), SampleDlg::IDC_DENSITY, "heavy", EnterNumberText()},
    {"sample dimension text", Of(SomeSample), SampleDlg::IDC_DIM1, "wide", EnterNumberText()},
    {"source energy text", Of(SomeSource), SourceDlg::IDC_ENERGY, "high", EnterNumberText()},
    {"source current empty", Of(SomeSource), SourceDlg::IDC_CURRENT, "", EnterNumberText()},
    {"test temperature", Of(SomeTest), TestDlg::IDC_TEMPERATURE, "warm", EnterNumberText()},
    {"test pressure", Of(SomeTest), TestDlg::IDC_PRESSURE, "1 atm", EnterNumberText()},
    {"test position negative", Of(SomeTest), TestDlg::IDC_POSITION, "-1", EnterPositiveIntegerText()},
    {"test position fraction", Of(SomeTest), TestDlg::IDC_POSITION, "1.5", EnterPositiveIntegerText()},
    {"test position too large", Of(SomeTest), TestDlg::IDC_POSITION, "4294967296", EnterPositiveIntegerText()},
};

// Adds nothing to the fixture; it gives the tests below their suite name and a fresh frame and
// message list for each test.
class DescPages : public pagetest::PageFixture {};

}  // namespace

// All rows share one frame, and each builds its own page in it. The trace names the row, since a
// failing expectation would otherwise give only the loop's line.
TEST_F(DescPages, LoadedRecordIsShown) {
  for (const ShownCase& c : kShown) {
    SCOPED_TRACE(c.what);
    PageUnderTest p = c.make(frame);
    EXPECT_EQ(EditOf(p.page, c.control)->GetValue(), c.shown);
    // Loading changes nothing in the record.
    EXPECT_TRUE(p.recordUnchanged());
  }
}

// Saves each page untouched and compares the record with the copy MakePage took beforehand, which
// would reveal a field that loses precision or is dropped between loading and saving.
TEST_F(DescPages, SavingWithoutChangesKeepsTheRecord) {
  const Maker makers[] = {Of(SomeDetector), Of(SomeOptics), Of(SomeSample), Of(SomeSource), Of(SomeTest)};
  for (const Maker& make : makers) {
    PageUnderTest p = make(frame);
    SCOPED_TRACE(p.page->Title().utf8_string());
    ASSERT_TRUE(p.page->TransferDataFromWindow());
    // The rich-text fields come back through RTF; the records compare all
    // other fields exactly.
    if (dynamic_cast<TestDlg*>(p.page)) RecordOf<TestStruct>(p).atmosphere.clear();
    // SomeSample never sets a description, so clearing the field puts it back to what the
    // comparison copy holds. The cast picks out the one page type this applies to; for other pages
    // it yields null and nothing is cleared.
    if (dynamic_cast<SampleDlg*>(p.page)) RecordOf<SampleStruct>(p).description.clear();
    EXPECT_TRUE(p.recordUnchanged());
    EXPECT_TRUE(messages.empty());
  }
}

// The message list is not cleared between rows, because a single message from any row is already a
// failure.
TEST_F(DescPages, EditedValuesReachTheRecord) {
  for (const EditCase& c : kEdits) {
    SCOPED_TRACE(c.what);
    PageUnderTest p = c.make(frame);
    EditOf(p.page, c.control)->SetValue(c.typed);
    // A failed save ends the whole test here, since checking the stored value of this row would
    // then say nothing useful.
    ASSERT_TRUE(p.page->TransferDataFromWindow());
    EXPECT_TRUE(c.stored(p));
    EXPECT_TRUE(messages.empty());
    // Leaving the page saves the same way.
    EXPECT_TRUE(p.page->OnKillActive());
  }
}

// Each refusal has to leave the record equal to its starting copy and produce exactly one error
// message, captioned with the page's title.
TEST_F(DescPages, RefusedEntriesLeaveTheRecordAndSayWhy) {
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.what);
    // The list belongs to the fixture and lasts for the whole test, so it is emptied per row;
    // otherwise the count of one would fail from the second row on.
    messages.clear();
    PageUnderTest p = c.make(frame);
    EditOf(p.page, c.control)->SetValue(c.typed);
    EXPECT_FALSE(p.page->TransferDataFromWindow());
    EXPECT_TRUE(p.recordUnchanged());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, c.message);
    EXPECT_EQ(messages[0].caption, p.page->Title());
    EXPECT_EQ(messages[0].icon, PageMessageIcon::Error);
    // The entry stays for the user to mend.
    EXPECT_EQ(EditOf(p.page, c.control)->GetValue(), c.typed);
  }
}

// Pins the numbers, titles and help topics by which a page is found from outside, so a change to
// one of them shows up here. The tab picture test below relies on 2506 and 2505 being the detector
// and optics icons.
TEST_F(DescPages, PagesCarryTheirIdentity) {
  struct Identity {
    Maker make;
    int templateId, icon;
    const char* title;
    const char* help;
  };
  const Identity pages[] = {
      {Of(SomeDetector), 2110, 2506, "Detector", "Detector_Dialogue.htm"},
      {Of(SomeOptics), 2111, 2505, "Optics", "OpticsDlg.htm"},
      {Of(SomeSample), 2103, 2504, "Sample", "SampleDlg.htm"},
      {Of(SomeSource), 2101, 2510, "Source", "SourceDlg.htm"},
      {Of(SomeTest), 2105, 2507, "Test", "TestDlg.htm"},
  };
  for (const Identity& id : pages) {
    PageUnderTest p = id.make(frame);
    EXPECT_EQ(p.page->TemplateId(), id.templateId);
    EXPECT_EQ(p.page->TabIconId(), id.icon);
    EXPECT_EQ(p.page->Title(), id.title);
    EXPECT_EQ(p.page->HelpTopic(), id.help);
  }
}

// A sheet's tabs show the pictures their pages name, once the pages stand
// in the book; a picture no module has leaves its tab without one.
TEST_F(DescPages, TabsShowThePicturesTheirPagesName) {
  // Supplies pictures for the detector and optics icons only; any other id gets an invalid bitmap,
  // which is how the sample page ends up without one. The two pictures differ in size, 16 and 32
  // pixels, and in green, 0 and 100, so fitting and identity can both be checked.
  BitmapResources::Instance().Add("tab-icon-test", [](int id) {
    if (id != 2506 && id != 2505) return wxBitmap();
    wxImage picture(id == 2506 ? 16 : 32, id == 2506 ? 16 : 32);
    picture.SetRGB(wxRect(picture.GetSize()), 200, id == 2506 ? 0 : 100, 0);
    return wxBitmap(picture);
  });
  wxPropertySheetDialog sheet(frame, wxID_ANY, "Sheet");
  wxBookCtrlBase* book = sheet.GetBookCtrl();
  const struct {
    Maker make;
    bool pictured;
  } pages[] = {{Of(SomeDetector), true}, {Of(SomeOptics), true}, {Of(SomeSample), false}};
  // Holding the results keeps the records alive while their pages stand in the book; a page works
  // on its record through a pointer.
  std::vector<PageUnderTest> made;
  for (const auto& p : pages) {
    made.push_back(p.make(book));
    book->AddPage(made.back().page, made.back().page->Title());
  }
  // Gives pending events time to run, so that pictures set after AddPage has returned are in place
  // before they are checked.
  pagetest::Pump();
  for (size_t i = 0; i < std::size(pages); ++i) {
    SCOPED_TRACE(made[i].page->Title().utf8_string());
    // GetPageImage gives wxNOT_FOUND for a tab without a picture, so the comparison must come out
    // true for the first two pages and false for the sample page.
    EXPECT_EQ(book->GetPageImage(i) != wxNOT_FOUND, pages[i].pictured);
  }
  // The optics picture (32 pixels) was fitted to the list's size.
  ASSERT_NE(book->GetImageList(), nullptr);
  EXPECT_EQ(book->GetImageList()->GetSize(), wxSize(16, 16));
  // Reads the middle of the 16 by 16 picture. Green 100 there shows it is the optics picture, as
  // the detector's has green 0, and that its colour came through the resizing.
  const wxImage optics = book->GetImageList()->GetBitmap(book->GetPageImage(1)).ConvertToImage();
  EXPECT_EQ(optics.GetGreen(8, 8), 100);
  // A page that stands in no book has no tab.
  EXPECT_FALSE(ShowTabIcon(*frame, 2506));
  // The registry is shared by the whole process, so the test's picture source is taken out again
  // to keep it from answering in later tests.
  BitmapResources::Instance().Remove("tab-icon-test");
}

// Despite the name, the result is a signed 32-bit value, so 2147483647 is the largest text
// accepted. Starting from -1 makes sure that the 0 in the first row was really written.
TEST(ExchangeParsing, UnsignedTakesWholeNonNegativeIntegers) {
  const std::pair<const char*, int32_t> good[] = {{"0", 0}, {" 7 ", 7}, {"+3", 3}, {"2147483647", 2147483647}};
  for (const auto& [text, expected] : good) {
    int32_t v = -1;
    EXPECT_TRUE(ParseExchangeUnsigned(text, v)) << text;
    EXPECT_EQ(v, expected) << text;
  }
  // A refusal must leave the target alone, which the preset 5 shows. 2147483648 is one past the
  // limit, "1e3" and "1.0" are refused although their values are whole, and a sign needs digits
  // after it.
  for (const char* bad : {"", " ", "-1", "1.0", "1e3", "2147483648", "7x", "x7", "+"}) {
    int32_t v = 5;
    EXPECT_FALSE(ParseExchangeUnsigned(bad, v)) << bad;
    EXPECT_EQ(v, 5) << bad;
  }
}

// ------------------------------------------------------------ Optics

TEST_F(DescPages, OpticsSavesEveryFieldAtOnce) {
  // Uses a default record, whose spot size of 0.001 is the value shown before anything is typed.
  OpticsStruct record;
  OpticsDlg page(frame, &record);
  EXPECT_EQ(page.Edit(OpticsDlg::IDC_SPOT_SIZE)->GetValue(), "0.001");
  page.Edit(OpticsDlg::IDC_INCIDENT)->SetValue("45");
  page.Edit(OpticsDlg::IDC_TAKEOFF)->SetValue("45");
  page.Edit(OpticsDlg::IDC_DETECTOR_FILTER)->SetValue("Be");
  // One refused field keeps the others out of the record too.
  page.Edit(OpticsDlg::IDC_SPOT_SIZE)->SetValue("0");
  EXPECT_FALSE(page.TransferDataFromWindow());
  // The angles and the filter were valid, yet none of them may arrive while the spot size is
  // refused. The page therefore has to check all its fields before it stores the first.
  EXPECT_EQ(record, OpticsStruct());
  page.Edit(OpticsDlg::IDC_SPOT_SIZE)->SetValue("0.5");
  ASSERT_TRUE(page.TransferDataFromWindow());
  EXPECT_EQ(record.sampleIncident, 45.0);
  EXPECT_EQ(record.detectorFilter, "Be");
  // The Compton shift is the electron's Compton wavelength, about 0.0243 angstrom, times one minus
  // the cosine of the scattering angle. The expected value is that full wavelength, which belongs
  // to a right angle, where the cosine is 0.
  EXPECT_NEAR(record.GetComptonWavelengthShift(), 0.0243, 1e-12);
}

// ------------------------------------------------------------ Sample

TEST_F(DescPages, SampleShapeChoiceShowsItsDimensions) {
  SampleStruct record;  // a cylinder of diameter 1
  SampleDlg page(frame, &record);
  EXPECT_EQ(page.ShapeList()->GetCount(), 3u);
  EXPECT_EQ(page.ShapeList()->GetString(2), "Orthorhombic");
  // The selection index is compared directly with the shape value, so the list's order has to
  // follow the order of the enumeration.
  EXPECT_EQ(page.ShapeList()->GetSelection(), ShapeCylinder);
  EXPECT_EQ(page.DimLabel(1)->GetLabel(), "Diameter (cm):");
  EXPECT_FALSE(page.DimEdit(2)->IsShown());

  struct Step {
    ShapeTypes shape;
    unsigned shown;
    const char* lastLabel;
  };
  // The order matters: the third dimension first appears and is then hidden again. The last step
  // leaves the page on ShapeOther, which the saving checks after the loop depend on.
  const Step steps[] = {{ShapeOrthorhombic, 3, "Width 2 (cm):"},
                        {ShapeCylinder, 2, "Diameter (cm):"},
                        {ShapeOther, 2, "Area (cm\xC2\xB2):"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.lastLabel);
    page.DimEdit(0)->SetValue("9");  // typed numbers go with the shape change
    // Setting the selection from code sends no event in wxWidgets, so the handler is called by
    // hand in the next step.
    page.ShapeList()->SetSelection(s.shape);
    page.OnSelchangeShape();
    for (unsigned i = 0; i < SampleDlg::kMaxDims; ++i) {
      EXPECT_EQ(page.DimEdit(i)->IsShown(), i < s.shown) << i;
      if (i < s.shown) {
        EXPECT_EQ(page.DimEdit(i)->GetValue(), "1") << i;
      }
    }
    // Only the last visible label is compared, as it is the one that differs between the steps.
    // The literal holds the superscript two as UTF-8 bytes, hence the explicit conversion.
    EXPECT_EQ(page.DimLabel(s.shown - 1)->GetLabel(), wxString::FromUTF8(s.lastLabel));
  }
  // The record changes only on saving.
  EXPECT_EQ(record.GetShape(), ShapeCylinder);
  // Only the second dimension is typed; the first keeps the 1 that the shape change put there. The
  // record therefore gets {1.0, 3.5}, and for ShapeOther the second number is the area itself.
  page.DimEdit(1)->SetValue("3.5");
  ASSERT_TRUE(page.TransferDataFromWindow());
  EXPECT_EQ(record.GetShape(), ShapeOther);
  EXPECT_EQ(record.dimensions, (std::vector<double>{1.0, 3.5}));
  EXPECT_EQ(record.GetArea(), 3.5);
}

// Follows a plain old-style description into the editor, through an edit and a save, and into a
// second page built on the same record. Trim takes off trailing white space, so a closing line
// break from the editor does not matter.
TEST_F(DescPages, SampleDescriptionGoesThroughTheRichEditor) {
  SampleStruct record;
  record.SetOldDescription("Steel disc, polished");
  SampleDlg page(frame, &record);
  EXPECT_EQ(page.DescriptionEdit()->GetValue().Trim(), "Steel disc, polished");
  page.DescriptionEdit()->SetValue("Brass");
  ASSERT_TRUE(page.TransferDataFromWindow());
  // The stored description is RTF, with markup around the words, so the test searches for the new
  // text and for the absence of the old one instead of comparing the whole string.
  EXPECT_NE(record.description.find("Brass"), std::string::npos);
  EXPECT_EQ(record.description.find("Steel"), std::string::npos);
  // The stored text loads again as written.
  SampleDlg again(frame, &record);
  EXPECT_EQ(again.DescriptionEdit()->GetValue().Trim(), "Brass");
}

TEST_F(DescPages, ShapePicturesDifferByShape) {
  // Steps through the shapes by number, which needs the enumeration to run without gaps from
  // ShapeOther to ShapeOrthorhombic.
  for (int s = ShapeOther; s <= ShapeOrthorhombic; ++s) {
    const wxBitmap b = ShapePicture(static_cast<ShapeTypes>(s));
    EXPECT_EQ(b.GetWidth(), 96);
    EXPECT_EQ(b.GetHeight(), 96);
  }
  EXPECT_EQ(ShapeIconId(ShapeOther), 2503);
  EXPECT_EQ(ShapeIconId(ShapeCylinder), 2502);
  EXPECT_EQ(ShapeIconId(ShapeOrthorhombic), 2501);
  const wxImage a = ShapePicture(ShapeCylinder).ConvertToImage();
  const wxImage b = ShapePicture(ShapeOrthorhombic).ConvertToImage();
  // wxImage keeps three bytes per pixel, so 96 by 96 pixels make 27648 bytes. Both vectors copy
  // that fixed length, which is why the picture size is checked first.
  EXPECT_NE(std::vector<unsigned char>(a.GetData(), a.GetData() + 96 * 96 * 3),
            std::vector<unsigned char>(b.GetData(), b.GetData() + 96 * 96 * 3));
}

// ------------------------------------------------------------ in a sheet

TEST_F(DescPages, SheetOkSavesThePagesAndStaysOnARefusal) {
  wxPropertySheetDialog sheet(frame, wxID_ANY, "Properties");
  // Lets the sheet's transfer reach down through the book into the pages. Without this style it
  // would stop at the sheet's direct children and the pages would not be asked to save.
  sheet.SetExtraStyle(sheet.GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
  sheet.CreateButtons(wxOK | wxCANCEL);
  OpticsStruct optics;
  TestStruct test = SomeTest();
  // The pages are created as children of the book, not of the sheet, because a wxWidgets book
  // control expects its pages to be its own children.
  DescriptionPage* opticsPage = GetEditPage(optics, sheet.GetBookCtrl());
  DescriptionPage* testPage = GetEditPage(test, sheet.GetBookCtrl());
  sheet.GetBookCtrl()->AddPage(opticsPage, opticsPage->Title());
  sheet.GetBookCtrl()->AddPage(testPage, testPage->Title());
  sheet.LayoutDialog();

  EditOf(opticsPage, OpticsDlg::IDC_SLIT)->SetValue("2");
  // The first page holds a valid edit and the second a refused one, so a single refusal has to
  // make the transfer of the whole sheet fail.
  EditOf(testPage, TestDlg::IDC_POSITION)->SetValue("-3");
  EXPECT_FALSE(sheet.TransferDataFromWindow());
  EXPECT_EQ(messages.size(), 1u);
  EditOf(testPage, TestDlg::IDC_POSITION)->SetValue("3");
  // Once the position is mended, the same call saves both pages, including the slit of 2 typed
  // before the refusal, so the earlier entry was not lost.
  ASSERT_TRUE(sheet.TransferDataFromWindow());
  EXPECT_EQ(optics.receivingSlit, 2.0);
  EXPECT_EQ(test.samplePosition, 3);
}
