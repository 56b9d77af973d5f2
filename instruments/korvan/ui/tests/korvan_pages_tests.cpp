// The spectrometer devices' settings pages on real windows: each loads its
// device's settings into the controls, takes a user's edit back, refuses
// values out of range (keeping the control focused and the device as it
// was), and leaves a screenshot of itself.
#include "korvan/ui/korvanpages.h"

#include "devices/drivers.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

using namespace korvan;

namespace {

// Given to each device constructor. This fixture starts no simulator behind it.
constexpr const char* kResource = "ASRL1::INSTR";

// Refusals are recorded instead of shown in a message box.
template <class Page>
class Quiet : public Page {
 public:
  using Page::Page;
  // ExpectRefused compares this count before and after a save, so a second report for one bad
  // value would fail as well.
  int refusals = 0;

 protected:
  // A modal box would wait for a click that no test makes.
  void ShowError(const wxString&) override { ++refusals; }
};

// Runs the event loop by hand, since no main loop is active inside a test. The 20 rounds with 5 ms
// pauses give events that arrive late from the window system, such as focus and size changes,
// about 100 ms to come in.
void Pump() {
  for (int i = 0; i < 20; ++i) {
    wxTheApp->ProcessPendingEvents();
    while (wxTheApp->Pending()) wxTheApp->Dispatch();
    wxMilliSleep(5);
  }
}

// Searches nested children too, which the controls inside static boxes need. A missing control and
// one of the wrong class both give null and a recorded failure.
template <class T>
T* Find(wxWindow* page, int id) {
  auto* w = dynamic_cast<T*>(page->FindWindow(id));
  EXPECT_NE(w, nullptr) << "control " << id;
  return w;
}

class KorvanPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A top-level window belongs to the toolkit and must be created on the heap. The pages are its
    // children and are deleted with it.
    frame = new wxFrame(nullptr, wxID_ANY, "Settings", wxPoint(100, 100), wxSize(420, 260));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
  }
  void TearDown() override {
    // Destroying a frame only schedules its deletion. Pumping afterwards lets that happen before
    // the next test opens its own frame.
    frame->Destroy();
    Pump();
  }
  // Stands in for the property sheet: places the page, shows the frame and loads the page once
  // more, after the load in its constructor. The page must already have the frame as its parent.
  void Host(DevicePage* page) {
    frame->GetSizer()->Add(page, 1, wxEXPAND);
    frame->SetTitle(page->GetTitle());
    frame->Layout();
    frame->Show();
    ASSERT_TRUE(page->TransferDataToWindow());
    // The refusal tests ask which control has the focus, which needs the frame to be the active
    // window.
    frame->Raise();
    Pump();
  }
  // The X server's picture of the frame, with ImageMagick's import when it
  // is installed (GTK 3 widgets cannot be read back by the toolkit).
  void Screenshot(const char* name) {
    // Asks for a repaint, then yields for about 600 ms (30 times 20 ms), so that the picture is
    // taken from the screen after the page has been drawn.
    frame->Refresh();
    frame->Update();
    for (int i = 0; i < 30; ++i) {
      wxTheApp->Yield(true);
      wxMilliSleep(20);
    }
    // The picture is optional: without the tool the test goes on and passes or fails on its other
    // checks.
    if (std::system("command -v import >/dev/null 2>&1") != 0) return;
    // The environment variable takes precedence over the folder fixed at build time.
    const char* dir = std::getenv("VELRIX_ARTIFACTS");
    const std::filesystem::path folder = dir ? dir : VELRIX_TEST_ARTIFACTS_DIR;
    std::filesystem::create_directories(folder);
    // The crop argument has the form width x height + x + y. A frame of 420 by 260 at (100, 100)
    // gives 420x260+100+100, cut from the picture of the whole screen.
    const wxRect r = frame->GetScreenRect();
    const std::string command = "import -window root -crop " + std::to_string(r.width) + "x" +
                                std::to_string(r.height) + "+" + std::to_string(r.x) + "+" + std::to_string(r.y) +
                                " '" + (folder / name).string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
  // Types text into an edit, saves, and expects a refusal that keeps the
  // edit focused and the device unchanged (as unchanged() tells).
  template <class Page>
  void ExpectRefused(Quiet<Page>* page, int id, const char* text, const std::function<bool()>& unchanged) {
    SCOPED_TRACE(std::string("control ") + std::to_string(id) + " = " + text);
    auto* edit = Find<wxTextCtrl>(page, id);
    // The text is put back at the end, so the next case starts from a valid edit and can only be
    // refused for its own value.
    const wxString before = edit->GetValue();
    const int refusals = page->refusals;
    edit->SetValue(text);
    EXPECT_FALSE(page->TransferDataFromWindow());
    // Exactly one report per refused save.
    EXPECT_EQ(page->refusals, refusals + 1);
    EXPECT_FALSE(page->GetLastError().empty());
    EXPECT_EQ(wxWindow::FindFocus(), edit) << "the refused control keeps the focus";
    EXPECT_TRUE(unchanged()) << "a refused save writes nothing back";
    edit->SetValue(before);
  }
  wxFrame* frame = nullptr;
};

TEST_F(KorvanPageTest, McaPageEditsTheDetectorSettings) {
  KorvanModuleEventDev device("Test", nullptr, kResource, "MCA Counts", 0);
  // The order is gain balance, cooling, zero peak: cooling 1 is the thermostat, and zero-peak
  // index 9 is 1000 Hz.
  device.settings = {1.02, 1, 9};
  auto* page = new Quiet<KorvanModulePage>(frame, device);
  EXPECT_EQ(page->GetTitle(), "MCA and Detector");
  Host(page);

  auto* gain = Find<wxTextCtrl>(page, IDC_KORVAN_GAIN_BALANCE);
  auto* zeroPeak = Find<wxChoice>(page, IDC_KORVAN_ZERO_PEAK);
  auto* cooling = Find<wxChoice>(page, IDC_KORVAN_COOLING);
  EXPECT_EQ(gain->GetValue(), "1.02");
  ASSERT_EQ(zeroPeak->GetCount(), 16u);
  EXPECT_EQ(zeroPeak->GetString(0), "0");
  EXPECT_EQ(zeroPeak->GetString(15), "100000");
  EXPECT_EQ(zeroPeak->GetStringSelection(), "1000");
  ASSERT_EQ(cooling->GetCount(), 3u);
  EXPECT_EQ(cooling->GetString(0), "Off");
  EXPECT_EQ(cooling->GetString(2), "Maximum");
  EXPECT_EQ(cooling->GetStringSelection(), "Thermostat");
  // Loading again does not add entries twice.
  ASSERT_TRUE(page->TransferDataToWindow());
  EXPECT_EQ(zeroPeak->GetCount(), 16u);
  EXPECT_EQ(cooling->GetCount(), 3u);
  Screenshot("korvan_mca_detector_page.png");

  // Captures the device by reference, so each call compares its present settings with the ones it
  // started with.
  const auto unchanged = [&] {
    return device.settings.gainBalance == 1.02 && device.settings.cooling == 1 && device.settings.zeroPeak == 9;
  };
  // Both choices are changed before the bad gains are tried and stay changed, so the refusals also
  // prove that valid edits beside a bad one are held back.
  cooling->SetSelection(2);
  zeroPeak->SetSelection(15);
  // 1.06 and 0.94 lie just outside 0.95 to 1.05, the next two are not numbers, and "nan" gets past
  // the range test and is caught by the check for finite values.
  for (const char* text : {"1.06", "0.94", "abc", "", "nan"}) ExpectRefused(page, IDC_KORVAN_GAIN_BALANCE, text, unchanged);

  gain->SetValue("0.97");
  ASSERT_TRUE(page->TransferDataFromWindow());
  EXPECT_EQ(device.settings.gainBalance, 0.97);
  EXPECT_EQ(device.settings.cooling, 2);
  EXPECT_EQ(device.settings.zeroPeak, 15);
}

TEST_F(KorvanPageTest, McaPageShowsStoredIndicesOutOfRangeAsTheNearestEntry) {
  KorvanModuleEventDev device("Test", nullptr, kResource, "MCA Counts", 0);
  // Cooling 7 is above the last index 2, and zero peak -3 is below the first index 0.
  device.settings = {1.0, 7, -3};
  auto* page = new Quiet<KorvanModulePage>(frame, device);
  Host(page);
  EXPECT_EQ(Find<wxChoice>(page, IDC_KORVAN_COOLING)->GetSelection(), 2);
  EXPECT_EQ(Find<wxChoice>(page, IDC_KORVAN_ZERO_PEAK)->GetSelection(), 0);
  // Nothing was edited, yet the save replaces the stored indices with the clamped ones on display.
  ASSERT_TRUE(page->TransferDataFromWindow());
  EXPECT_EQ(device.settings.cooling, 2);
  EXPECT_EQ(device.settings.zeroPeak, 0);
}

TEST_F(KorvanPageTest, GeneratorPageEditsTheRiseRates) {
  KorvanGeneratorEventDev device("Test", nullptr, kResource, "X-ray Source", 0);
  // The current rate comes first in this structure and the voltage rate second, the reverse of
  // their order on the page.
  device.rates = {0.5, 12.5};
  auto* page = new Quiet<KorvanGeneratorPage>(frame, device);
  EXPECT_EQ(page->GetTitle(), "X-ray Generator");
  Host(page);
  auto* voltage = Find<wxTextCtrl>(page, IDC_KORVAN_VOLTAGE_RISE);
  auto* current = Find<wxTextCtrl>(page, IDC_KORVAN_CURRENT_RISE);
  EXPECT_EQ(voltage->GetValue(), "12.5");
  EXPECT_EQ(current->GetValue(), "0.5");
  Screenshot("korvan_xray_generator_page.png");

  const auto unchanged = [&] { return device.rates.currentRise == 0.5 && device.rates.voltageRise == 12.5; };
  // 0.0009 and 0.000009 fall just below the two different minimums, 0.001 and 0.00001. Each case
  // names its control, because the same text may be valid for the other rate.
  struct Refusal { int id; const char* text; } refusals[] = {
      {IDC_KORVAN_VOLTAGE_RISE, "0.0009"}, {IDC_KORVAN_VOLTAGE_RISE, "100.5"}, {IDC_KORVAN_VOLTAGE_RISE, "x"},
      {IDC_KORVAN_CURRENT_RISE, "0.000009"}, {IDC_KORVAN_CURRENT_RISE, "101"}, {IDC_KORVAN_CURRENT_RISE, "-1"},
      {IDC_KORVAN_CURRENT_RISE, "nan"}, {IDC_KORVAN_VOLTAGE_RISE, "-nan"}};
  for (const auto& r : refusals) ExpectRefused(page, r.id, r.text, unchanged);
  // A good voltage beside a refused current still writes nothing.
  voltage->SetValue("20");
  // The voltage is read and accepted first, into the page's copy, and the refused current then
  // discards that copy.
  ExpectRefused(page, IDC_KORVAN_CURRENT_RISE, "200", unchanged);

  // Both limits belong to the range. The results can be compared exactly, because the text and the
  // literal stand for the same double.
  voltage->SetValue("100");
  current->SetValue("0.00001");
  ASSERT_TRUE(page->TransferDataFromWindow());
  EXPECT_EQ(device.rates.voltageRise, 100.0);
  EXPECT_EQ(device.rates.currentRise, 0.00001);
}

TEST_F(KorvanPageTest, EnclosurePageEditsTheGas) {
  KorvanEnclosureEventDev device("Test", nullptr, kResource, "XRF Enclosure", 0);
  device.gas = {true, 45};
  auto* page = new Quiet<KorvanEnclosurePage>(frame, device);
  EXPECT_EQ(page->GetTitle(), "Enclosure");
  Host(page);
  auto* on = Find<wxCheckBox>(page, IDC_KORVAN_GAS_ON);
  auto* delay = Find<wxTextCtrl>(page, IDC_KORVAN_GAS_DELAY);
  EXPECT_EQ(on->GetLabel(), "Gas On: ");
  EXPECT_TRUE(on->GetValue());
  EXPECT_EQ(delay->GetValue(), "45");
  Screenshot("korvan_enclosure_page.png");

  const auto unchanged = [&] { return device.gas.on && device.gas.delayS == 45; };
  // The box is cleared before the bad delays are tried, so the gas staying on in the device shows
  // that the check box is not saved on its own.
  on->SetValue(false);
  // "1e9" is a readable number and fails on the range, while "ten" is not a number at all.
  for (const char* text : {"-0.5", "600.1", "1e9", "ten", "nan", "inf"}) ExpectRefused(page, IDC_KORVAN_GAS_DELAY, text, unchanged);

  delay->SetValue("600");
  ASSERT_TRUE(page->TransferDataFromWindow());
  EXPECT_FALSE(device.gas.on);
  EXPECT_EQ(device.gas.delayS, 600.0);
  // The second save goes the other way, to the lower limit and with the gas on again, from the
  // same page without loading it anew.
  on->SetValue(true);
  delay->SetValue("0");
  ASSERT_TRUE(page->TransferDataFromWindow());
  EXPECT_TRUE(device.gas.on);
  EXPECT_EQ(device.gas.delayS, 0.0);
}

TEST_F(KorvanPageTest, EachDeviceAnswersWithItsOwnPage) {
  InstallKorvanPages();
  KorvanModuleEventDev mca("Test", nullptr, kResource, "MCA Counts", 0);
  KorvanGeneratorEventDev generator("Test", nullptr, kResource, "X-ray Source", 0);
  KorvanEnclosureEventDev enclosure("Test", nullptr, kResource, "XRF Enclosure", 0);
  IODevInfoStruct info;
  // CreateEditPage is declared to return a plain window, so the cast proves that the device picked
  // the page class meant for it.
  auto* mcaPage = dynamic_cast<KorvanModulePage*>(mca.CreateEditPage(frame, nullptr, info));
  auto* generatorPage = dynamic_cast<KorvanGeneratorPage*>(generator.CreateEditPage(frame, nullptr, info));
  auto* enclosurePage = dynamic_cast<KorvanEnclosurePage*>(enclosure.CreateEditPage(frame, nullptr, info));
  ASSERT_NE(mcaPage, nullptr);
  ASSERT_NE(generatorPage, nullptr);
  ASSERT_NE(enclosurePage, nullptr);
  // Each page's Help opens a topic of its own, which the program's help has.
  const std::pair<DevicePage*, const char*> topics[] = {{mcaPage, "Korvan_EDS_Module.htm"},
                                                        {generatorPage, "Korvan_Generator.htm"},
                                                        {enclosurePage, "Korvan_Enclosure.htm"}};
  for (const auto& [page, topic] : topics) {
    EXPECT_EQ(page->HelpTopic(), topic);
    // Looks for the topic in the source tree, so renaming a help page without changing the page's
    // constructor fails here.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(VELRIX_SOURCE_DIR) / "main/app/help" / topic));
  }
  // The factory is shared by the whole process. It is cleared to show that the devices then answer
  // with null, and installed again so that later tests find it.
  SetKorvanPageFactory(nullptr);
  EXPECT_EQ(mca.CreateEditPage(frame, nullptr, info), nullptr) << "no page without the window part";
  InstallKorvanPages();
}

}  // namespace
