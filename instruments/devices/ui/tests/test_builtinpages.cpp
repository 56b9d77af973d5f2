// The settings pages of the built-in back ends, on real windows: load a
// device's settings into the controls, edit them as a user would, write
// them back, and save a screenshot of each page.
#include "devices/ui/builtinpages.h"
#include "devices/ui/driverdlgs.h"
#include "devices/drivers.h"
#include "devices/vendorlib.h"
#include "platform/dynlib.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/bookctrl.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The simulator libraries, steered through their control functions.
struct Simulators {
  // Load results are not looked at here; SetUp asserts that all three libraries are loaded. The
  // path strings are kept because SetUp also writes them to the registry, so that the back ends
  // are pointed at the same files that are steered here.
  Simulators() {
    const std::filesystem::path bin = VELRIX_TEST_FIXTURE_DIR;
    mxPath = (bin / "libnidaqmxsim.so").string();
    handelPath = (bin / "libhandelsim.so").string();
    daqPath = (bin / "libnidaqsim.so").string();
    mx.Load(mxPath);
    handel.Load(handelPath);
    daq.Load(daqPath);
  }
  // A control function that a library does not export is skipped silently, here and in the two
  // setters below.
  void Reset() {
    if (auto* f = mx.Function<void()>("SimMxReset")) f();
    if (auto* f = daq.Function<void()>("SimDaqReset")) f();
    if (auto* f = handel.Function<void()>("SimHandelReset")) f();
  }
  // The bits are a mask of the terminal configurations the channel accepts; 7 stands for three of
  // them in the voltage test.
  void SetTermConfigs(const char* channel, int32_t bits) {
    if (auto* f = mx.Function<void(const char*, int32_t)>("SimMxSetTermConfigs")) f(channel, bits);
  }
  void SetBoard(int device, uint32_t type) {
    if (auto* f = daq.Function<void(int, uint32_t)>("SimDaqSetBoard")) f(device, type);
  }
  std::string mxPath, handelPath, daqPath;
  platform::DynamicLibrary mx, handel, daq;
};

// Loaded on first use and then shared by all tests in the process. Simulator state therefore
// outlives a test, which is why SetUp resets it.
Simulators& Sims() {
  static Simulators s;
  return s;
}

// Refusals are recorded instead of shown in a message box.
template <class Page>
class Quiet : public Page {
 public:
  using Page::Page;
  // Counts the calls of ShowError, so a test can check that each refused transfer was reported
  // once.
  int refusals = 0;

 protected:
  // A real message box would wait for a click and block an unattended run.
  void ShowError(const wxString&) override { ++refusals; }
};

// Handles queued and native events by hand, since a test body does not return to a main loop. The
// 20 rounds of 5 ms give late events at least 100 ms to arrive.
void Pump() {
  for (int i = 0; i < 20; ++i) {
    wxTheApp->ProcessPendingEvents();
    while (wxTheApp->Pending()) wxTheApp->Dispatch();
    wxMilliSleep(5);
  }
}

// Looks the control up by id below the page. A missing control and one of another type both give
// null and record a failure naming the id.
template <class T>
T* Find(wxWindow* page, int id) {
  auto* w = dynamic_cast<T*>(page->FindWindow(id));
  EXPECT_NE(w, nullptr) << "control " << id;
  return w;
}

// Chooses an entry as the user does: the selection, then its event.
void Choose(wxChoice* c, int index) {
  // SetSelection alone sends no event, so without the lines below the page's own handlers would
  // not run.
  c->SetSelection(index);
  wxCommandEvent e(wxEVT_CHOICE, c->GetId());
  e.SetEventObject(c);
  e.SetInt(index);
  c->HandleWindowEvent(e);
}

// Gives each test freshly reset simulators, registry entries that point to them and an empty
// frame. Devices and pages are made in the test bodies, after all this is in place.
class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto key = platform::RegKey::Create(platform::Hive::CurrentUser, InstrumentLibrariesKeyPath());
    ASSERT_TRUE(Sims().mx.IsLoaded() && Sims().handel.IsLoaded() && Sims().daq.IsLoaded())
        << "the simulators are built into the program folder";
    key.SetString(kNIDAQmxLibrary, Sims().mxPath);
    key.SetString(kNIDAQLibrary, Sims().daqPath);
    key.SetString(kHandelLibrary, Sims().handelPath);
    // Drops the boards and terminal configurations an earlier test has set, so the tests do not
    // depend on their order.
    Sims().Reset();
    frame = new wxFrame(nullptr, wxID_ANY, "Settings", wxPoint(100, 100), wxSize(520, 620));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
  }
  void TearDown() override {
    // Destroy only schedules a top-level window for deletion; pumping lets that finish before the
    // next test. The pages are children of the frame and go with it, so no test deletes them.
    frame->Destroy();
    Pump();
  }
  // Shows the page and loads the device's settings into it, so device settings and simulator state
  // must be set before this call. The assertion leaves only this helper, not the calling test. A
  // second call adds another page to the same frame.
  template <class P>
  void Host(P* page) {
    frame->GetSizer()->Add(page, 1, wxEXPAND);
    frame->SetTitle(page->GetTitle());
    frame->Layout();
    frame->Show();
    ASSERT_TRUE(page->TransferDataToWindow());
    frame->Raise();
    Pump();
  }
  // What the page shows, as the display has it: the X server's picture of
  // the frame, taken with ImageMagick's import when it is installed (the
  // toolkit cannot read native widgets back under GTK 3).
  void Screenshot(const char* name) {
    frame->Refresh();
    frame->Update();
    // Until the window manager has placed the frame and the toolkit drew it.
    for (int i = 0; i < 30; ++i) {
      // The 30 rounds of 20 ms add up to at least 600 ms of event handling before the picture is
      // taken.
      wxTheApp->Yield(true);
      wxMilliSleep(20);
    }
    // Without the tool the picture is skipped and the test goes on; it does not count as a
    // failure.
    if (std::system("command -v import >/dev/null 2>&1") != 0) return;
    // The environment variable overrides the folder set at build time.
    const char* dir = std::getenv("VELRIX_ARTIFACTS");
    const std::filesystem::path folder = dir ? dir : VELRIX_TEST_ARTIFACTS_DIR;
    std::filesystem::create_directories(folder);
    // The picture is cut out of the whole screen, so a window lying over the frame would appear in
    // it; Host raises the frame for this reason. A frame of 520x620 at 100,100 gives the crop
    // "520x620+100+100".
    const wxRect r = frame->GetScreenRect();
    const std::string command = "import -window root -crop " + std::to_string(r.width) + "x" +
                                std::to_string(r.height) + "+" + std::to_string(r.x) + "+" + std::to_string(r.y) +
                                " '" + (folder / name).string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
  wxFrame* frame = nullptr;
};

// Follows a full round trip: stored settings to controls, edits, refused values, a successful
// save, and a second load that shows the saved preamplifier type.
TEST_F(PageTest, HandelPageEditsTheDetectorSettings) {
  HandelModuleEventDev device("Test", nullptr, "HANDEL0", "MCA Counts", 0);
  device.Settings().preampType = 1;
  device.Settings().baselineLength = 100;  // not one of the choices
  auto* page = new Quiet<HandelEDSModulePage>(frame, device);
  Host(page);
  EXPECT_EQ(Find<wxStaticText>(page, IDC_HANDEL_TIME_LABEL)->GetLabel(), wxString::FromUTF8("Decay Time (µsec.):"));
  auto* length = Find<wxChoice>(page, IDC_HANDEL_BASELINE_LENGTH);
  // The stored 100 is not in the list, so the page falls back to 16. Saving then writes 16 to the
  // device, as checked near the end.
  EXPECT_EQ(length->GetStringSelection(), "16");
  EXPECT_EQ(length->GetCount(), 7u);

  Find<wxTextCtrl>(page, IDC_HANDEL_FILE)->SetValue("/opt/xia/saturn.fdd");
  Find<wxTextCtrl>(page, IDC_HANDEL_PEAKING)->SetValue("16");
  // Entry 1 is the negative polarity: after the save positivePolarity is false.
  Choose(Find<wxChoice>(page, IDC_HANDEL_POLARITY), 1);
  Choose(Find<wxChoice>(page, IDC_HANDEL_PREAMP_TYPE), 0);
  EXPECT_EQ(Find<wxStaticText>(page, IDC_HANDEL_TIME_LABEL)->GetLabel(), wxString::FromUTF8("Decay Time (µsec.):"))
      << "the label follows the stored type until the page is loaded again";
  Screenshot("handel_eds_module_page.png");

  // Refused values keep the device as it was.
  struct Refusal { int id; const char* text; } refusals[] = {
      {IDC_HANDEL_GAIN, "0"}, {IDC_HANDEL_TRIGGER, "10001"}, {IDC_HANDEL_BASELINE_CUT, "abc"}};
  for (const auto& r : refusals) {
    // One field at a time is made invalid while the others keep acceptable text, so each refusal
    // can only come from that field.
    auto* edit = Find<wxTextCtrl>(page, r.id);
    const wxString before = edit->GetValue();
    edit->SetValue(r.text);
    EXPECT_FALSE(page->TransferDataFromWindow()) << r.id;
    // The file edit already holds a valid new path, yet the device still has none. This shows that
    // a refused transfer writes nothing, not even the fields that passed.
    EXPECT_EQ(device.Settings().firmwareFile, "") << r.id;
    // Puts the accepted text back, or the next round would be refused because of this field.
    edit->SetValue(before);
  }
  // The highest accepted threshold; 10001 was refused above, which pins the limit from both sides.
  Find<wxTextCtrl>(page, IDC_HANDEL_TRIGGER)->SetValue("10000");
  ASSERT_TRUE(page->TransferDataFromWindow()) << page->GetLastError();
  // One report for each of the three refused values; the successful save adds none.
  EXPECT_EQ(page->refusals, 3);
  const HandelSettings& s = device.Settings();
  EXPECT_EQ(s.firmwareFile, "/opt/xia/saturn.fdd");
  EXPECT_EQ(s.peakingTime, 16);
  EXPECT_EQ(s.triggerThreshold, 10000);
  EXPECT_FALSE(s.positivePolarity);
  EXPECT_EQ(s.preampType, 0);
  EXPECT_EQ(s.baselineLength, 16);
  // The stored type is now 0, so loading again switches the label from decay to reset time.
  ASSERT_TRUE(page->TransferDataToWindow());
  EXPECT_EQ(Find<wxStaticText>(page, IDC_HANDEL_TIME_LABEL)->GetLabel(), wxString::FromUTF8("Reset Time (µsec.):"));
}

TEST_F(PageTest, MxVoltagePageOffersWhatTheChannelAccepts) {
  // Must come before the page is loaded, because the mode list is built from what the channel
  // reports.
  Sims().SetTermConfigs("Dev1/ai2", 7);  // RSE, NRSE, Diff
  NIMXBoardEventDev device("Test", nullptr, "NIMXBOARD1", 2, 1, "Voltage", 2);
  // Pseudo-differential is not among the three modes set above, so the page has to choose another
  // one; it shows Differential.
  device.Settings().channelMode = DAQmx_Val_PseudoDiff;
  device.Settings().minRange = -3;  // not a range of the board
  device.Settings().maxRange = 3;
  auto* page = new Quiet<NIMXVoltagePage>(frame, device);
  Host(page);
  EXPECT_EQ(page->GetTitle(), "PCIe-6321 Channel 2");
  auto* mode = Find<wxChoice>(page, IDC_NI_CHANNEL_MODE);
  // One entry for each of the three configurations in the mask 7.
  ASSERT_EQ(mode->GetCount(), 3u);
  EXPECT_EQ(mode->GetStringSelection(), "Differential");
  auto* range = Find<wxChoice>(page, IDC_NI_RANGE);
  EXPECT_EQ(range->GetCount(), 4u);
  // -3 to 3 matches none of the four ranges, and the page shows the widest of those seen here
  // instead.
  EXPECT_EQ(range->GetStringSelection(), "-10 to 10");

  auto* accessory = Find<wxChoice>(page, IDC_NI_ACCESSORY);
  // This accessory dictates the wiring: the mode jumps to non-referenced single-ended and is
  // locked. Going back to entry 0 below unlocks it.
  Choose(accessory, 1);
  EXPECT_FALSE(mode->IsEnabled());
  EXPECT_EQ(mode->GetStringSelection(), "Non-Referenced Single-Ended");
  Choose(accessory, 0);
  EXPECT_TRUE(mode->IsEnabled());
  // Entry 0 is RSE and range entry 2 is -1 to 1, as the saved settings below confirm.
  Choose(mode, 0);
  Choose(range, 2);
  Screenshot("nimx_voltage_page.png");
  ASSERT_TRUE(page->TransferDataFromWindow());
  EXPECT_EQ(device.Settings().channelMode, DAQmx_Val_RSE);
  EXPECT_EQ(device.Settings().minRange, -1);
  EXPECT_EQ(device.Settings().maxRange, 1);
  ASSERT_TRUE(page->TransferDataToWindow());
  EXPECT_EQ(accessory->GetCount(), 2u) << "loading again does not add entries";
}

// Covers two separate cases: which edits a bridge type enables and which values are refused, and
// then a voltage channel for which the board offers no mode.
TEST_F(PageTest, MxStrainPageChecksTheGaugeAndRefusesAMissingChannel) {
  NIMXBoardEventDev device("Test", nullptr, "NIMXBOARD1", 2, 1, "Strain", 3);
  auto* page = new Quiet<NIMXStrainPage>(frame, device);
  Host(page);
  auto* bridge = Find<wxChoice>(page, IDC_NI_BRIDGE);
  ASSERT_EQ(bridge->GetCount(), 3u);
  // A half bridge uses the gauge resistance but not the Poisson ratio; a full bridge uses neither
  // the gauge nor the lead resistance.
  Choose(bridge, 1);  // Half
  EXPECT_TRUE(Find<wxTextCtrl>(page, IDC_NI_GAUGE_R)->IsEnabled());
  EXPECT_FALSE(Find<wxTextCtrl>(page, IDC_NI_POISSON)->IsEnabled());
  Choose(bridge, 2);  // Full
  EXPECT_FALSE(Find<wxTextCtrl>(page, IDC_NI_GAUGE_R)->IsEnabled());
  EXPECT_FALSE(Find<wxTextCtrl>(page, IDC_NI_LEAD_R)->IsEnabled());
  Find<wxTextCtrl>(page, IDC_NI_GAUGE_FACTOR)->SetValue("0");
  EXPECT_FALSE(page->TransferDataFromWindow());
  Find<wxTextCtrl>(page, IDC_NI_GAUGE_FACTOR)->SetValue("2.1");
  // Beyond the range, and no finite number at all (which no range check
  // refuses).
  for (const char* text : {"5000000", "nan", "inf"}) {
    // Comparisons with NaN are all false, so a test such as "below the minimum or above the
    // maximum" would let it through. The page needs a separate check for finite numbers.
    Find<wxTextCtrl>(page, IDC_NI_EXCITATION)->SetValue(text);
    EXPECT_FALSE(page->TransferDataFromWindow()) << text;
  }
  Find<wxTextCtrl>(page, IDC_NI_EXCITATION)->SetValue("5");
  Screenshot("nimx_strain_page.png");
  ASSERT_TRUE(page->TransferDataFromWindow()) << page->GetLastError();
  EXPECT_EQ(device.Settings().strain.bridgeType, NIBridgeFull);
  EXPECT_EQ(device.Settings().strain.gaugeFactor, 2.1);
  EXPECT_EQ(device.Settings().strain.excitation, 5);

  // Channel 16 gets an empty mode list, so there is nothing valid to save. The range of 7 is a
  // marker that shows whether the refused transfer changed the device.
  NIMXBoardEventDev beyond("Test", nullptr, "NIMXBOARD1", 2, 1, "Voltage", 16);
  beyond.Settings().maxRange = 7;
  auto* other = new Quiet<NIMXVoltagePage>(frame, beyond);
  Host(other);
  EXPECT_EQ(Find<wxChoice>(other, IDC_NI_CHANNEL_MODE)->GetCount(), 0u);
  EXPECT_FALSE(Find<wxChoice>(other, IDC_NI_RANGE)->IsEnabled());
  EXPECT_FALSE(other->TransferDataFromWindow());
  EXPECT_EQ(beyond.Settings().maxRange, 7) << "the channel keeps its settings";
}

// Checks the choice of page class twice, through the factory function and through the devices
// themselves. Temperature channels have no page, so null is the expected answer for them and
// callers must be ready for it.
TEST_F(PageTest, EveryBuiltInDeviceGetsItsPage) {
  HandelModuleEventDev handel("Test", nullptr, "HANDEL0", "MCA Counts", 0);
  NIMXBoardEventDev strain("Test", nullptr, "NIMXBOARD1", 2, 1, "Strain", 0);
  NIMXBoardEventDev temperature("Test", nullptr, "NIMXBOARD1", 2, 1, "Temperature", 0);
  // The pages are created as children of the frame and are freed with it in TearDown.
  EXPECT_NE(dynamic_cast<HandelEDSModulePage*>(CreateBuiltInDevicePage(frame, handel)), nullptr);
  EXPECT_NE(dynamic_cast<NIMXStrainPage*>(CreateBuiltInDevicePage(frame, strain)), nullptr);
  EXPECT_EQ(CreateBuiltInDevicePage(frame, temperature), nullptr);

  // The device model's own CreateEditPage reaches the same pages.
  NIBoardEventDev daqStrain("Test", nullptr, "NIBOARD1", 2, 1, "Strain", 0);
  NIBoardEventDev daqTemperature("Test", nullptr, "NIBOARD1", 2, 1, "Temperature", 0);
  IODevInfoStruct info;
  EXPECT_NE(dynamic_cast<NIStrainPage*>(daqStrain.CreateEditPage(frame, nullptr, info)), nullptr);
  EXPECT_NE(dynamic_cast<NIMXStrainPage*>(strain.CreateEditPage(frame, nullptr, info)), nullptr);
  EXPECT_NE(dynamic_cast<HandelEDSModulePage*>(handel.CreateEditPage(frame, nullptr, info)), nullptr);
  EXPECT_EQ(daqTemperature.CreateEditPage(frame, nullptr, info), nullptr);
}

// Runs the property sheet for each kind of device without showing it, and checks for a Help
// button, the right topic and an existing help file.
TEST_F(PageTest, EachPageSheetOffersHelpOnItsOwnTopic) {
  HandelModuleEventDev handel("Test", nullptr, "HANDEL0", "MCA Counts", 0);
  NIMXBoardEventDev mxStrain("Test", nullptr, "NIMXBOARD1", 2, 1, "Strain", 0);
  NIMXBoardEventDev mxVoltage("Test", nullptr, "NIMXBOARD1", 2, 1, "Voltage", 0);
  NIBoardEventDev daqVoltage("Test", nullptr, "NIBOARD1", 2, 1, "Voltage", 0);
  NIBoardEventDev daqStrain("Test", nullptr, "NIBOARD1", 2, 1, "Strain", 0);
  const std::pair<BaseEventDevice*, const char*> cases[] = {{&handel, "Handel_EDS_Module.htm"},
                                                            {&mxStrain, "Analogue_Strain_In.htm"},
                                                            {&mxVoltage, "Analogue_Voltage_In.htm"},
                                                            {&daqVoltage, "Analogue_Voltage_In.htm"},
                                                            {&daqStrain, "Analogue_Strain_In.htm"}};
  IODevInfoStruct info;
  for (const auto& [device, topic] : cases) {
    SCOPED_TRACE(topic);
    std::string shown;
    bool hasHelp = false;
    // The runner stands in for the modal loop: it gets the finished sheet, looks at it and answers
    // with Cancel. Page 0 is the device's own page.
    auto previous = SetPageSheetRunner([&](wxPropertySheetDialog& sheet) {
      hasHelp = sheet.FindWindow(wxID_HELP) != nullptr;
      if (auto* page = dynamic_cast<DevicePage*>(sheet.GetBookCtrl()->GetPage(0)))
        shown = page->HelpTopic().utf8_string();
      return int(wxID_CANCEL);
    });
    // Cancel came back from the runner, so the call has to report that nothing was accepted.
    EXPECT_FALSE(RunDevicePageSheet(frame, *device, info, "Driver Properties", nullptr));
    // The lambda refers to locals of this loop round, so it must not stay installed after the
    // round ends.
    SetPageSheetRunner(previous);
    EXPECT_TRUE(hasHelp);
    EXPECT_EQ(shown, topic);
    // The topic is one of the program's help pages.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(VELRIX_SOURCE_DIR) / "main/app/help" / topic));
  }
}

// Returns the entries in the order shown, so that comparisons check order as well as content.
std::vector<std::string> Items(wxChoice* c) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < c->GetCount(); ++i) out.push_back(c->GetString(i).utf8_string());
  return out;
}

// Checks that switching the polarity rebuilds the gain list and the voltage labels, and that the
// saved result passes the device's own check.
TEST_F(PageTest, DaqVoltagePageFollowsThePolarityAndTheBoard) {
  NIBoardEventDev device("Test", nullptr, "NIBOARD1", 2, 1, "Voltage", 3);
  device.Settings().bipolar = true;
  // The stored gain -1 goes with the entry "0.5": 5 V divided by 0.5 gives the ±10 V expected
  // below.
  device.Settings().gain = -1;
  auto* page = new Quiet<NIVoltagePage>(frame, device);
  Host(page);
  EXPECT_EQ(page->GetTitle(), "AT-MIO-16E-10 Channel 3");
  auto* bipolar = Find<wxCheckBox>(page, IDC_NI_BIPOLAR);
  auto* gain = Find<wxChoice>(page, IDC_NI_GAIN);
  auto* volts = Find<wxStaticText>(page, IDC_NI_MAX_VOLTAGE);
  auto* range = Find<wxStaticText>(page, IDC_NI_RANGE);
  auto* mode = Find<wxChoice>(page, IDC_NI_CHANNEL_MODE);
  EXPECT_TRUE(bipolar->IsEnabled());
  EXPECT_EQ(Items(gain), (std::vector<std::string>{"0.5", "1", "2", "5", "10", "20", "50", "100"}));
  EXPECT_EQ(volts->GetLabel(), "5 V");
  EXPECT_EQ(range->GetLabel().utf8_string(), "\xC2\xB1" "10 V");
  EXPECT_EQ(Items(mode), (std::vector<std::string>{"Differential", "Non-Referenced Single-Ended"}));

  // SetValue sends no event either, so the click is completed by hand; the gain list is rebuilt
  // only in response to it.
  bipolar->SetValue(false);
  wxCommandEvent e(wxEVT_CHECKBOX, IDC_NI_BIPOLAR);
  e.SetEventObject(bipolar);
  bipolar->HandleWindowEvent(e);
  // Gain 0.5 exists only in bipolar mode on this board, so the entries move up by one and an index
  // means another gain than before.
  EXPECT_EQ(Items(gain), (std::vector<std::string>{"1", "2", "5", "10", "20", "50", "100"}));
  EXPECT_EQ(volts->GetLabel(), "10 V");
  // Entry 2 is now gain 5, so the range is 10 V / 5 = 2 V.
  Choose(gain, 2);
  EXPECT_EQ(range->GetLabel(), "2 V");

  auto* accessory = Find<wxChoice>(page, IDC_NI_ACCESSORY);
  // As on the MX page, the accessory forces the mode and locks it.
  Choose(accessory, 1);
  EXPECT_FALSE(mode->IsEnabled());
  EXPECT_EQ(mode->GetStringSelection(), "Non-Referenced Single-Ended");
  Screenshot("ni_voltage_page.png");
  ASSERT_TRUE(page->TransferDataFromWindow()) << page->GetLastError();
  EXPECT_FALSE(device.Settings().bipolar);
  EXPECT_EQ(device.Settings().gain, 5);
  EXPECT_EQ(device.Settings().maxVoltage, 10);
  EXPECT_EQ(device.Settings().accessoryType, 1);
  EXPECT_EQ(device.Settings().channelMode, AINonReferencedSingleEnded);
  // Asks the device itself, so the page and the channel's check cannot drift apart unnoticed.
  EXPECT_TRUE(device.CheckConfig()) << "what the page saves passes the channel's check";
}

TEST_F(PageTest, DaqPagesRefuseWhatTheBoardCannotDo) {
  // A board without unipolar gains: bipolar forced, the box disabled.
  Sims().SetBoard(1, 91);
  NIBoardEventDev card("Test", nullptr, "NIBOARD1", 2, 1, "Voltage", 0);
  auto* page = new Quiet<NIVoltagePage>(frame, card);
  Host(page);
  EXPECT_FALSE(Find<wxCheckBox>(page, IDC_NI_BIPOLAR)->IsEnabled());
  EXPECT_TRUE(Find<wxCheckBox>(page, IDC_NI_BIPOLAR)->GetValue());
  EXPECT_EQ(Items(Find<wxChoice>(page, IDC_NI_GAIN)), (std::vector<std::string>{"0.5", "1", "10", "100"}));

  // Channel 10 of a 16/8 board in differential mode.
  NIBoardEventDev beyond("Test", nullptr, "NIBOARD1", 2, 1, "Voltage", 10);
  // Such a board pairs its 16 inputs into 8 differential channels, 0 to 7, so channel 10 does not
  // exist in this mode.
  beyond.Settings().channelMode = AIDifferential;
  // A marker value: it must still be there after the refused transfer.
  beyond.Settings().maxVoltage = 7;
  auto* other = new Quiet<NIVoltagePage>(frame, beyond);
  Host(other);
  // With no usable channel the gain cannot be chosen, and the transfer below is refused and
  // reported once.
  EXPECT_FALSE(Find<wxChoice>(other, IDC_NI_GAIN)->IsEnabled());
  EXPECT_FALSE(other->TransferDataFromWindow());
  EXPECT_EQ(other->refusals, 1);
  EXPECT_EQ(beyond.Settings().maxVoltage, 7) << "the channel keeps its settings";
}

TEST_F(PageTest, DaqStrainPageFollowsTheBridge) {
  // The bridge decides which edits apply; a stored type the list lacks
  // selects its first entry.
  NIBoardEventDev strain("Test", nullptr, "NIBOARD1", 2, 1, "Strain", 2);
  strain.Settings().strain.bridgeType = NIBridgeHalfTransverse;
  auto* sp = new Quiet<NIStrainPage>(frame, strain);
  Host(sp);
  EXPECT_EQ(sp->GetTitle(), "AT-MIO-16E-10 Strain Channel 2");
  auto* bridge = Find<wxChoice>(sp, IDC_NI_BRIDGE);
  // The stored half-bridge variant is not in the list, so its first entry is shown.
  EXPECT_EQ(bridge->GetStringSelection(), "3-Wire Quarter");
  EXPECT_FALSE(Find<wxTextCtrl>(sp, IDC_NI_POISSON)->IsEnabled());
  Choose(bridge, 2);  // Full
  EXPECT_FALSE(Find<wxTextCtrl>(sp, IDC_NI_GAUGE_R)->IsEnabled());
  EXPECT_FALSE(Find<wxTextCtrl>(sp, IDC_NI_LEAD_R)->IsEnabled());
  Find<wxTextCtrl>(sp, IDC_NI_GAUGE_FACTOR)->SetValue("0");
  EXPECT_FALSE(sp->TransferDataFromWindow());
  Find<wxTextCtrl>(sp, IDC_NI_GAUGE_FACTOR)->SetValue("2.1");
  // The full bridge does not use this edit, so the text must neither be parsed nor block the save.
  // The device keeps its ratio of 1.0.
  Find<wxTextCtrl>(sp, IDC_NI_POISSON)->SetValue("n/a");
  Screenshot("ni_strain_page.png");
  ASSERT_TRUE(sp->TransferDataFromWindow()) << sp->GetLastError();
  EXPECT_EQ(strain.Settings().strain.bridgeType, NIBridgeFull);
  EXPECT_EQ(strain.Settings().strain.gaugeFactor, 2.1);
  EXPECT_EQ(strain.Settings().strain.poissonRatio, 1.0) << "a disabled edit keeps the stored value";
  // An edit the bridge uses refuses text that is no number.
  Choose(bridge, 1);  // Half
  // The same text that was ignored in a disabled edit is refused here, because a half bridge reads
  // the gauge resistance.
  auto* gaugeR = Find<wxTextCtrl>(sp, IDC_NI_GAUGE_R);
  ASSERT_TRUE(gaugeR->IsEnabled());
  gaugeR->SetValue("n/a");
  EXPECT_FALSE(sp->TransferDataFromWindow());
  // The refusal has to leave a reason in GetLastError as well as return false.
  EXPECT_FALSE(sp->GetLastError().empty()) << "the page says why";
  gaugeR->SetValue("350");
  ASSERT_TRUE(sp->TransferDataFromWindow()) << sp->GetLastError();
  EXPECT_EQ(strain.Settings().strain.gaugeResistance, 350.0);
}

TEST_F(PageTest, AssignTreeHasARootPerBuiltInLibrary) {
  // Adds a second board next to the one the simulator has after a reset; this is why two cards are
  // expected in the tree.
  Sims().SetBoard(2, 88);
  // A stored assignment of an NI-DAQ board is taken over: the back end
  // supports the board.
  DeviceDriverInfoStruct stored;
  stored.resource = "NIBOARD2";
  stored.description = "DAQCard-6062E";
  stored.driverFile = "DEVICES.DLL";
  stored.instrument = "DAQCard-6062E";
  std::vector<DeviceDriverInfoStruct> list = {stored};
  AssignDriversDlg dlg("", list, frame);
  wxTreeCtrl* tree = dlg.Tree();
  std::vector<std::pair<std::string, std::vector<std::string>>> roots;
  wxTreeItemIdValue cookie;
  // Walks two levels, libraries and their devices. Each level has its own cookie for its first
  // child, and the rest are reached as siblings.
  for (wxTreeItemId r = tree->GetFirstChild(tree->GetRootItem(), cookie); r.IsOk(); r = tree->GetNextSibling(r)) {
    std::vector<std::string> children;
    wxTreeItemIdValue inner;
    for (wxTreeItemId c = tree->GetFirstChild(r, inner); c.IsOk(); c = tree->GetNextSibling(c))
      children.push_back(tree->GetItemText(c).utf8_string());
    // A VISA root is left out, so the comparison covers only the built-in libraries.
    if (tree->GetItemText(r) != "VISA") roots.push_back({tree->GetItemText(r).utf8_string(), children});
  }
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"National Instruments Cards", {"AT-MIO-16E-10", "DAQCard-6062E"}},
      {"National Instruments MX Cards", {"Dev1"}},
      {"XIA Handel Devices", {"Handel Detector Electronics"}}};
  // Both levels are compared as vectors, so the order of the roots and of their devices counts
  // too.
  EXPECT_EQ(roots, expected);

  int index = -1;
  // The entry is looked up by resource name, because its place in the dialog's working list is not
  // assumed.
  for (size_t i = 0; i < dlg.Working().size(); ++i)
    if (dlg.Working()[i].resource == "NIBOARD2") index = static_cast<int>(i);
  ASSERT_GE(index, 0);
  wxTreeItemId item = dlg.FindResourceItem(index);
  ASSERT_TRUE(item.IsOk());
  // The driver state shows that the stored assignment was accepted for the board found in the
  // scan.
  EXPECT_EQ(tree->GetItemState(item), kStateDriver);
  EXPECT_EQ(tree->GetItemText(item), "DAQCard-6062E") << "a board is named by its description alone";
  // Selecting a board shows its library's details; Manual is off for it.
  tree->SelectItem(item);
  // The details are brought up to date explicitly, so the checks below do not depend on when the
  // tree's selection event arrives.
  dlg.RefreshSelection();
  auto* name = dynamic_cast<wxStaticText*>(dlg.FindWindow(662));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->GetLabel(), "NI-DAQ");
  auto* manual = dlg.FindWindow(601);
  ASSERT_NE(manual, nullptr);
  EXPECT_FALSE(manual->IsEnabled());
}

}  // namespace
