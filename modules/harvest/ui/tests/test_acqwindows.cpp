// The acquisition module in the running program, as a new user meets it:
// the spectrum program's application with the real module loaded from the
// program folder, the spectrometer's plug-in in the driver folder and a
// serial port that leads to the simulated spectrometer. Every step goes
// through the program's menu commands and the windows they open: assign
// the driver, choose the spectrometer, add a template, set its time,
// acquire, watch the run, stop a long one.
#include <algorithm>

#include "acqwindows_fixture.h"
#include "harvest/acqkeys.h"
#include "kolmmfc/modutil.h"
#include "velrix/pages/sourcedlg.h"
#include "velrix/context.h"
#include "velrix/users.h"

namespace {

using namespace acqwintest;

[[maybe_unused]] testing::Environment* const toolkit = testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

TEST_F(AcquisitionWindowsTest, ANewUserAssignsChoosesAcquiresAndStops) {
  StoreTubeDefaults();
  AssignTheDriver(true);
  std::vector<DeviceDriverInfoStruct> stored;
  ASSERT_TRUE(ReadDevices(kInstrumentList, stored));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].resource, resource_);
  EXPECT_EQ(stored[0].driverFile, "korvan.hvd");

  ChooseTheSpectrometer();
  SpectrometerStruct spectrometer;
  spectrometer.ReadINI();
  EXPECT_EQ(spectrometer.mcaName, resource_);
  EXPECT_EQ(spectrometer.sourceName, resource_);
  EXPECT_TRUE(spectrometer.changerName.empty());
  // Every command of the menu is enabled now.
  for (unsigned id : {4500u, 4501u, 4502u, 4503u, 4505u, 4506u, 4507u, 4508u, 4510u, 4511u})
    EXPECT_EQ(Enabled(id), 1) << id;


  // A short run: the window shows its progress and the spectrum arrives.
  Acquire("2");
  AcqView* view = RunView();
  ASSERT_NE(view, nullptr) << (context_->messages.empty() ? "" : context_->messages.back());
  EXPECT_TRUE(view->Light()->IsBlinking());
  EXPECT_EQ(view->Light()->IntervalMs(), 333);
  EXPECT_TRUE(view->StopButton()->IsEnabled());
  ASSERT_EQ(view->List()->GetItemCount(), 1);
  EXPECT_EQ(view->Heading(), "Acquire Spectrum");
  // The template's time, from the run's start on.
  ASSERT_NE(view->Row(4327), nullptr);
  EXPECT_EQ(view->Row(4327)->textValue, "0:00:02");
  ASSERT_TRUE(PumpUntil([&] { return view->Outcome() >= 0; }, 60));
  EXPECT_EQ(view->Row(4327)->textValue, "0:00:02");
  EXPECT_EQ(view->Outcome(), 2) << view->LastMessage();
  ASSERT_FALSE(context_->messages.empty());
  EXPECT_NE(context_->messages.back().find("Operation complete!"), std::string::npos) << context_->messages.back();
  EXPECT_FALSE(view->Light()->IsBlinking());
  EXPECT_FALSE(view->StopButton()->IsEnabled());
  const StatusRowStruct* status = view->Row(4335);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->textValue, "Acquisition complete");
  auto* doc = dynamic_cast<EDSDoc*>(view->wxView::GetDocument());
  ASSERT_NE(doc, nullptr);
  const Spectrum& s = doc->GetSpectrum();
  EXPECT_EQ(s.GetNPts(), 4096u);
  EXPECT_NEAR(s.countTime, 2.0, 0.6);
  // The counts and the real time of the instrument's last read-out.
  EXPECT_EQ(s.counts, sim_.LastBlock());
  EXPECT_DOUBLE_EQ(s.countTime, sim_.LastRealMs() / 1000.0);
  EXPECT_GT(s.liveTime, 0.0);
  EXPECT_LE(s.liveTime, s.countTime + 1e-9);
  double total = 0;
  for (unsigned i = 0; i < s.GetNPts(); ++i) total += s.counts[i];
  EXPECT_GT(total, 1000.0);
  EXPECT_TRUE(doc->IsModified()) << "the user saves the new spectrum";
  // The window of the own kind stays open after its run.
  EXPECT_NE(RunView(), nullptr);
  doc->Modify(false);
  doc->DeleteAllViews();
  PumpUntil([] { return false; }, 0.2);

  // A run that ends while the toolkit is inside a wait of its own (a yield
  // that lets only clipboard events through, as its clipboard read does):
  // its box, which could take no input there, waits until the wait is over.
  Acquire("1");
  view = RunView();
  ASSERT_NE(view, nullptr);
  const size_t shown = context_->messages.size();
  bool shownInside = false;
  {
    wxEventLoop waiting;
    wxEventLoopActivator active(&waiting);
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(6);
         std::chrono::steady_clock::now() < end;) {
      waiting.YieldFor(wxEVT_CATEGORY_CLIPBOARD);
      shownInside |= context_->messages.size() != shown;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  EXPECT_FALSE(shownInside) << context_->messages.back();
  ASSERT_TRUE(PumpUntil([&] { return view->Outcome() >= 0; }, 60));
  EXPECT_EQ(view->Outcome(), 2) << view->LastMessage();
  EXPECT_NE(context_->messages.back().find("Operation complete!"), std::string::npos) << context_->messages.back();
  doc = dynamic_cast<EDSDoc*>(view->wxView::GetDocument());
  ASSERT_NE(doc, nullptr);
  doc->Modify(false);
  doc->DeleteAllViews();
  PumpUntil([] { return false; }, 0.2);

  // A long run stopped from its window: the generator goes off.
  Acquire("100000");
  view = RunView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return sim_.Measuring() && sim_.HighVoltageOn(); }, 30));
  // The spectrum grows in the window while the light blinks.
  PumpUntil([] { return false; }, 1.5);
  EXPECT_TRUE(view->Light()->IsBlinking());
  EXPECT_EQ(view->Row(4335)->textValue, "Acquiring spectrum...");
  SaveScreenshot(*wxGetTopLevelParent(view->StopButton()), "acquisition_view.png");
  Press(*view->StopButton()->GetParent(), kIdAcqStop);
  ASSERT_TRUE(PumpUntil([&] { return view->Outcome() >= 0; }, 30));
  EXPECT_EQ(view->Outcome(), 1);
  EXPECT_NE(context_->messages.back().find("Operation aborted by user"), std::string::npos);
  // The instruments are left safe: the measurement stopped and the
  // generator's shutter closed, so that no X-rays leave the tube.
  EXPECT_FALSE(sim_.ShutterOpen());
  EXPECT_FALSE(sim_.Measuring());
}

#ifdef HANDEL_SIM_PATH
TEST_F(AcquisitionWindowsTest, AHandelDetectorAcquiresFromTheAcquisitionWindow) {
  // The detector electronics answer through the Handel library (here its
  // simulator, which the library setting names); the spectrometer is the
  // source and the enclosure.
  auto libraries = platform::RegKey::Create(platform::Hive::CurrentUser, InstrumentLibrariesKeyPath());
  libraries.SetString(kHandelLibrary, HANDEL_SIM_PATH);
  SimHandelReset();
  SimHandelSetCountRate(20000.0, 0.05);
  StoreTubeDefaults();
  AssignTheDriver(false);
  // Assign Drivers again: the Handel detector, whose driver is built in, is
  // identified by Assign.
  WhenShown<AssignDriversDlg>([](AssignDriversDlg& dlg) {
    int index = -1;
    for (size_t i = 0; i < dlg.Working().size(); ++i)
      if (dlg.Working()[i].resource.rfind("HANDEL", 0) == 0) index = static_cast<int>(i);
    if (index < 0) {
      ADD_FAILURE() << "no Handel detector is listed";
      dlg.EndModal(wxID_CANCEL);
      return;
    }
    dlg.Tree()->SelectItem(dlg.FindResourceItem(index));
    Press(dlg, kIdAssignAssign);
    EXPECT_EQ(dlg.Tree()->GetItemState(dlg.FindResourceItem(index)), kStateDriver);
    Press(dlg, wxID_OK);
  });
  Menu(kIdAssignDrivers);
  std::vector<DeviceDriverInfoStruct> stored;
  ASSERT_TRUE(ReadDevices(kInstrumentList, stored));
  ASSERT_EQ(stored.size(), 2u);

  // Setup Spectrometer: the Handel detector as the MCA.
  std::string mcaItem;
  WhenShown<wxPropertySheetDialog>([&mcaItem](wxPropertySheetDialog& sheet) {
    auto* page = dynamic_cast<SpectrometerPage*>(sheet.GetBookCtrl()->GetPage(0));
    ASSERT_NE(page, nullptr);
    for (int role : {SpectrometerPage::source, SpectrometerPage::enclosure}) {
      wxChoice* list = page->List(role);
      list->SetSelection(static_cast<int>(list->GetCount()) - 1);
      page->SelectionChanged(role);
    }
    wxChoice* mca = page->List(SpectrometerPage::mca);
    std::string items;
    for (unsigned i = 0; i < mca->GetCount(); ++i) {
      items += mca->GetString(i).utf8_string() + "; ";
      if (mca->GetString(i).Lower().Contains("handel")) {
        mca->SetSelection(static_cast<int>(i));
        mcaItem = mca->GetString(i).utf8_string();
      }
    }
    EXPECT_FALSE(mcaItem.empty()) << "MCA choices: " << items;
    page->SelectionChanged(SpectrometerPage::mca);
    Press(sheet, wxID_OK);
  });
  Menu(kIdSetupSpectrometer);
  SpectrometerStruct spectrometer;
  spectrometer.ReadINI();
  EXPECT_EQ(spectrometer.mcaName.rfind("HANDEL", 0), 0u) << spectrometer.mcaName;
  EXPECT_EQ(spectrometer.sourceName, resource_);

  // Acquire Spectrum: the sheet holds the detector's own page, where the
  // user names its firmware file; then a short run of a new template.
  const fs::path firmware = folder_ / "saturn.fdd";
  std::ofstream(firmware) << "simulated firmware\n";
  WhenShown<wxPropertySheetDialog>([&firmware](wxPropertySheetDialog& sheet) {
    HandelEDSModulePage* handel = nullptr;
    AcqTemplatePage* page = nullptr;
    for (size_t i = 0; i < sheet.GetBookCtrl()->GetPageCount(); ++i) {
      if (auto* p = dynamic_cast<HandelEDSModulePage*>(sheet.GetBookCtrl()->GetPage(i))) handel = p;
      if (auto* p = dynamic_cast<AcqTemplatePage*>(sheet.GetBookCtrl()->GetPage(i))) page = p;
    }
    ASSERT_NE(handel, nullptr) << "the detector's page is in the sheet";
    ASSERT_NE(page, nullptr);
    auto* file = dynamic_cast<wxTextCtrl*>(handel->FindWindow(IDC_HANDEL_FILE));
    ASSERT_NE(file, nullptr);
    file->ChangeValue(wxString::FromUTF8(firmware.string()));
    if (page->Chosen() < 0) Press(*page, kIdTplAdd);
    page->TimeType()->SetSelection(0);
    page->TimeField()->ChangeValue("2");
    page->ChannelsField()->ChangeValue("4096");
    Press(sheet, wxID_OK);
  });
  Menu(kIdAcquireSpectrum);
  AcqView* view = RunView();
  ASSERT_NE(view, nullptr) << (context_->messages.empty() ? "" : context_->messages.back());
  ASSERT_TRUE(PumpUntil([&] { return view->Outcome() >= 0; }, 60));
  EXPECT_EQ(view->Outcome(), 2) << view->LastMessage();
  auto* doc = dynamic_cast<EDSDoc*>(view->wxView::GetDocument());
  ASSERT_NE(doc, nullptr);
  const Spectrum& s = doc->GetSpectrum();
  ASSERT_GT(s.GetNPts(), 0u);
  double total = 0;
  for (unsigned i = 0; i < s.GetNPts(); ++i) total += s.counts[i];
  EXPECT_GT(total, 1000.0);
  // The whole run's spectrum: its real time the template's, its live time
  // that less the detector's dead time.
  EXPECT_NEAR(s.countTime, 2.0, 0.2);
  EXPECT_NEAR(s.liveTime, s.countTime * 0.95, 0.02);
  EXPECT_GT(SimHandelInitCount(), 0);
  doc->Modify(false);
}
#endif

TEST_F(AcquisitionWindowsTest, AnInstrumentThatStopsAnsweringEndsTheRunWithItsMessage) {
  StoreTubeDefaults();
  AssignTheDriver(false);
  ChooseTheSpectrometer();
  sim_.InjectFault(sim::KorvanSimulator::Fault::Silent, "SS");
  Acquire("1");
  AcqView* view = RunView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return view->Outcome() >= 0; }, 60));
  EXPECT_EQ(view->Outcome(), 0);
  ASSERT_FALSE(context_->messages.empty());
  EXPECT_NE(context_->messages.back().find("Error"), std::string::npos) << context_->messages.back();
  EXPECT_EQ(view->Row(4335)->textValue, view->LastMessage());
  EXPECT_FALSE(GetAcqControl().acquisition.IsRunning());
  // The program keeps working: the menu commands are enabled again.
  EXPECT_FALSE(IsAcqRunning());
}

// Garbage on the line and a port that goes away, in the middle of a run
// started from the window: the run ends with the driver's message in the
// error box and in the window's status, and the program goes on: the next
// run starts from the menu, and completes once the line is sound again; on
// a port that is still gone it cannot open the line.
struct LineFault {
  const char* name;
  sim::KorvanSimulator::Fault fault;
  const char* onCommand;
  const char* message;
  bool nextRunCompletes;
  const char* nextMessage;
};

void PrintTo(const LineFault& fault, std::ostream* out) { *out << fault.name; }

class LineFaultWindowsTest : public AcquisitionWindowsTest, public testing::WithParamInterface<LineFault> {};

TEST_P(LineFaultWindowsTest, ALineFaultEndsTheRunWithItsMessageAndTheProgramGoesOn) {
  const LineFault& fault = GetParam();
  StoreTubeDefaults();
  AssignTheDriver(false);
  ChooseTheSpectrometer();
  sim_.InjectFault(fault.fault, fault.onCommand);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    Acquire("1");
    AcqView* view = RunView();
    ASSERT_NE(view, nullptr) << (context_->messages.empty() ? "" : context_->messages.back());
    ASSERT_TRUE(PumpUntil([&] { return view->Outcome() >= 0; }, 60));
    const bool completes = run == 1 && fault.nextRunCompletes;
    EXPECT_EQ(view->Outcome(), completes ? 2 : 0) << view->LastMessage();
    ASSERT_FALSE(context_->messages.empty());
    if (!completes) {
      const char* message = run == 0 ? fault.message : fault.nextMessage;
      EXPECT_NE(context_->messages.back().find(message), std::string::npos) << context_->messages.back();
      EXPECT_EQ(view->Row(4335)->textValue, view->LastMessage());
    }
    EXPECT_FALSE(GetAcqControl().acquisition.IsRunning());
    EXPECT_FALSE(IsAcqRunning());
    EXPECT_EQ(Enabled(kIdAcquireSpectrum), 1) << "the menu offers the next run";
    auto* doc = view->wxView::GetDocument();
    doc->Modify(false);
    doc->DeleteAllViews();
    PumpUntil([] { return false; }, 0.2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LineFaultWindowsTest,
    testing::Values(LineFault{"Garbage", sim::KorvanSimulator::Fault::Garbage, "MS",
                              "Bad response when getting command type 3", true, ""},
                    LineFault{"PortGoesAway", sim::KorvanSimulator::Fault::Hangup, "SS",
                              "Input/Output Error: the line to", false, "System Error: the line to"}),
    [](const testing::TestParamInfo<LineFault>& info) { return std::string(info.param.name); });

// --- Runs of samples and standards ------------------------------------------

// A calibration module as the quantification module offers its kind: two
// items, one with standards, and a result hook that records what it gets.
struct CalibrationDouble {
  static inline std::vector<std::string> results;  // "<item>/<sample>/<standard flag>"
  static inline std::vector<unsigned> channels;
  static velrix::ModuleStruct Record() {
    velrix::ModuleStruct record;
    record.hooks.ListKind = [](std::vector<std::string>* names, std::string* kind) {
      *kind = "Calibration";
      *names = {"Brass", "Unused"};
      return true;
    };
    record.hooks.ListTemplatesAndStandards = [](const char* item, std::vector<std::string>* templates,
                                                std::vector<std::string>* standards) {
      *templates = {"Brass fast"};
      if (std::string(item) == "Brass") *standards = {"CuZn 1", "CuZn 2"};
      return true;
    };
    record.hooks.GetTemplateSettings = [](const char*, const char* templ, AcqSettings* settings) {
      settings->name = templ;
      settings->mcaSettings.time = 1.0;
      settings->mcaSettings.bins = 2048;
      settings->spectrum.source.voltage = 30.0;
      settings->spectrum.source.current = 0.5;
      return true;
    };
    record.hooks.OnRunResult = [](const char*, bool standard, wxDocument* document, SamplePosStruct* position) {
      results.push_back(position->item + "/" + position->sampleName + "/" + (standard ? "1" : "0"));
      channels.push_back(position->spectrum.GetNPts());
      return document;
    };
    return record;
  }
};

std::vector<TemplateKindStruct> TwoKinds() {
  return {{"Acquisition Template", {{"Quick", {}}}},
          {"Calibration", {{"Brass", {"CuZn 1", "CuZn 2"}}, {"Steel", {}}}}};
}

// The sheet of one position as the user sees it, shown without a modal
// loop so that it stays for its picture.
template <class Page>
void PictureOfPositionSheet(const char* title, const std::vector<TemplateKindStruct>& kinds,
                            SamplePosStruct position, const std::string& file) {
  std::vector<SamplePosStruct> positions;
  auto* sheet = new velrixeds::SpectrumSheet(Host().GetTopWindow(), title);
  auto* page = new Page(sheet->GetBookCtrl(), kinds, positions, position);
  sheet->AddPage(page, page->Title());
  velrixeds::AddPropertySheets(*sheet, position.spectrum,
                               velrixeds::SPECTRUM_OPERATOR | velrixeds::SPECTRUM_SAMPLE | velrixeds::SPECTRUM_TEST);
  sheet->LayoutDialog();
  sheet->Show();
  SaveScreenshot(*sheet, file);
  sheet->Destroy();
  PumpUntil([] { return false; }, 0.2);
}

TEST_F(AcquisitionWindowsTest, PickingAnotherTemplateLoadsItAndStoresNothingOverIt) {
  // Two stored templates; the editor shows the first. GTK reports a pick
  // from the drop-down as a text change to the picked name first, then as
  // the selection: the picked template must be loaded, not overwritten by
  // the shown one under its name.
  StoreTubeDefaults();
  for (auto [name, seconds] : {std::pair{"Short", 2.0}, std::pair{"Long", 100.0}}) {
    AcqSettings t;
    t.ReadINILast();
    t.name = name;
    t.mcaSettings.time = seconds;
    ASSERT_TRUE(t.WriteINITemplate(nullptr, nullptr, nullptr, nullptr));
  }
  WhenShown<wxPropertySheetDialog>([](wxPropertySheetDialog& sheet) {
    AcqTemplatePage* page = nullptr;
    for (size_t i = 0; i < sheet.GetBookCtrl()->GetPageCount(); ++i)
      if (auto* p = dynamic_cast<AcqTemplatePage*>(sheet.GetBookCtrl()->GetPage(i))) page = p;
    ASSERT_NE(page, nullptr);
    wxComboBox* names = page->Names();
    const int shortAt = names->FindString("Short", true), longAt = names->FindString("Long", true);
    ASSERT_NE(shortAt, wxNOT_FOUND);
    ASSERT_NE(longAt, wxNOT_FOUND);
    if (page->Chosen() != shortAt) {
      names->SetSelection(shortAt);
      page->ChooseName(shortAt);
    }
    EXPECT_EQ(page->TimeField()->GetValue(), "2");
    names->SetValue("Long");  // the text change, as GTK sends it
    names->SetSelection(longAt);
    wxCommandEvent pick(wxEVT_COMBOBOX, names->GetId());
    pick.SetEventObject(names);
    pick.SetInt(longAt);
    names->GetEventHandler()->ProcessEvent(pick);
    EXPECT_EQ(page->Chosen(), longAt);
    EXPECT_EQ(page->TimeField()->GetValue(), "100") << "the picked template is shown";
    EXPECT_EQ(names->GetCount(), 2u);
    EXPECT_NE(names->FindString("Short", true), wxNOT_FOUND) << "the shown template keeps its name";
    Press(sheet, wxID_CANCEL);
  });
  Menu(kIdEditTemplates);
  std::vector<std::string> stored;
  GetTemplateList(stored);
  EXPECT_EQ(stored.size(), 2u);
  for (auto [name, seconds] : {std::pair{"Short", 2.0}, std::pair{"Long", 100.0}}) {
    AcqSettings t;
    ASSERT_TRUE(t.ReadINITemplate(name, nullptr, nullptr, nullptr, nullptr)) << name;
    EXPECT_DOUBLE_EQ(t.mcaSettings.time, seconds) << name;
  }
}

// The Template page stores as the user picks and adds (the sheet's other
// pages need the picked template stored); Cancel puts every template back
// as it was when the sheet opened, and a name typed before Add names the
// new template while the shown one keeps its own.
TEST_F(AcquisitionWindowsTest, CancelPutsTheTemplatesBackAndAddTakesTheTypedName) {
  StoreTubeDefaults();
  AssignTheDriver(false);
  ChooseTheSpectrometer();
  auto store = [](const char* name, double seconds) {
    AcqSettings t;
    t.ReadINILast();
    t.name = name;
    t.mcaSettings.time = seconds;
    ASSERT_TRUE(t.WriteINITemplate(nullptr, nullptr, nullptr, nullptr));
  };
  auto storedTime = [](const char* name) {
    AcqSettings t;
    return t.ReadINITemplate(name, nullptr, nullptr, nullptr, nullptr) ? t.mcaSettings.time : -1.0;
  };
  auto stored = [] {
    std::vector<std::string> names;
    GetTemplateList(names);
    std::sort(names.begin(), names.end());
    return names;
  };
  struct Case {
    int command;
    int button;
    std::vector<std::string> after;
    double steelAfter;
  } cases[] = {
      {kIdAcquireSpectrum, wxID_CANCEL, {"Short10", "Steel30"}, 30.0},
      {kIdEditTemplates, wxID_CANCEL, {"Short10", "Steel30"}, 30.0},
      {kIdEditTemplates, wxID_OK, {"Fe", "Short10", "Steel30"}, 45.0},
  };
  // Both forms of the store: the registry's keys and the ".acq" files.
  for (bool registry : {true, false}) {
    velrix::OperatorRecord user;
    user.ReadINI(velrix::GetCurrentUserName());
    if (user.name.empty()) user.name = velrix::GetCurrentUserName();
    user.useRegistry = registry;
    user.acqTemplatesFolder = (folder_ / "templates").string();
    fs::create_directories(folder_ / "templates");
    ASSERT_TRUE(user.WriteINI());
    store("Steel30", 30.0);
    store("Short10", 10.0);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (registry ? "registry " : "files ") << c.command << " " << c.button);
      WhenShown<wxPropertySheetDialog>([&](wxPropertySheetDialog& sheet) {
        AcqTemplatePage* page = nullptr;
        for (size_t i = 0; i < sheet.GetBookCtrl()->GetPageCount(); ++i)
          if (auto* p = dynamic_cast<AcqTemplatePage*>(sheet.GetBookCtrl()->GetPage(i))) page = p;
        ASSERT_NE(page, nullptr);
        wxComboBox* names = page->Names();
        const int steel = names->FindString("Steel30", true), short10 = names->FindString("Short10", true);
        ASSERT_NE(steel, wxNOT_FOUND);
        ASSERT_NE(short10, wxNOT_FOUND);
        names->SetSelection(steel);
        page->ChooseName(steel);
        page->TimeField()->ChangeValue("45");
        names->SetSelection(short10);
        page->ChooseName(short10);
        EXPECT_DOUBLE_EQ(storedTime("Steel30"), 45.0) << "stored on the pick";
        names->SetValue("Fe");  // typed over the shown template's name
        Press(*page, kIdTplAdd);
        EXPECT_EQ(names->GetValue(), "Fe");
        EXPECT_NE(names->FindString("Short10", true), wxNOT_FOUND) << "the shown template keeps its name";
        EXPECT_EQ(stored(), (std::vector<std::string>{"Fe", "Short10", "Steel30"}));
        Press(sheet, c.button);
      });
      Menu(c.command);
      EXPECT_EQ(stored(), c.after);
      EXPECT_DOUBLE_EQ(storedTime("Steel30"), c.steelAfter);
      EXPECT_DOUBLE_EQ(storedTime("Short10"), 10.0);
    }
  }
}

TEST_F(AcquisitionWindowsTest, TheMcasPropertiesOpenTheDetectorsPage) {
  StoreTubeDefaults();
  AssignTheDriver(false);
  ChooseTheSpectrometer();
  std::string shown;
  WhenShown<wxPropertySheetDialog>([&shown](wxPropertySheetDialog& sheet) {
    auto* page = dynamic_cast<SpectrometerPage*>(sheet.GetBookCtrl()->GetPage(0));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->Properties(SpectrometerPage::mca)->IsEnabled());
    // The spectrometer's sample changer has no settings: its button is off.
    wxChoice* changers = page->List(SpectrometerPage::changer);
    ASSERT_GT(changers->GetCount(), 1u);
    changers->SetSelection(1);
    page->SelectionChanged(SpectrometerPage::changer);
    EXPECT_FALSE(page->Properties(SpectrometerPage::changer)->IsEnabled());
    EXPECT_TRUE(page->Properties(SpectrometerPage::mca)->IsEnabled());
    // The MCA's own sheet, found by its title (the spectrometer's sheet is
    // open beneath it).
    auto* timer = new wxTimer;
    timer->Bind(wxEVT_TIMER, [timer, &shown](wxTimerEvent&) {
      for (wxWindow* w : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(w);
        if (!dialog || !dialog->IsShown() || dialog->GetTitle() != "MCA Configuration") continue;
        timer->Stop();
        wxTheApp->CallAfter([timer] { delete timer; });
        if (auto* sheet = dynamic_cast<wxPropertySheetDialog*>(dialog))
          shown = sheet->GetBookCtrl()->GetPageCount() ? sheet->GetBookCtrl()->GetPage(0)->GetName().utf8_string()
                                                       : "no page";
        dialog->EndModal(wxID_CANCEL);
        return;
      }
    });
    timer->Start(50);
    page->ShowProperties(SpectrometerPage::mca);
    Press(sheet, wxID_CANCEL);
  });
  Menu(kIdSetupSpectrometer);
  EXPECT_EQ(shown, "MCA and Detector");
}

TEST_F(AcquisitionWindowsTest, TheTemplateSheetsHoldTheSpectrumsDescriptionAndEachTemplateKeepsItsOwn) {
  // Two templates with their own tube settings. In Edit Templates the
  // source page sets the shown one's voltage; picking the other shows its
  // own, and OK stores each template with its own settings.
  StoreTubeDefaults();
  for (auto [name, kv] : {std::pair{"Light", 15.0}, std::pair{"Heavy", 45.0}}) {
    AcqSettings t;
    t.ReadINILast();
    t.name = name;
    t.spectrum.source.voltage = kv;
    ASSERT_TRUE(t.WriteINITemplate(nullptr, nullptr, nullptr, nullptr));
  }
  WhenShown<wxPropertySheetDialog>([](wxPropertySheetDialog& sheet) {
    AcqTemplatePage* page = nullptr;
    velrix::SourceDlg* source = nullptr;
    std::vector<std::string> titles;
    for (size_t i = 0; i < sheet.GetBookCtrl()->GetPageCount(); ++i) {
      titles.push_back(sheet.GetBookCtrl()->GetPageText(i).utf8_string());
      if (auto* p = dynamic_cast<AcqTemplatePage*>(sheet.GetBookCtrl()->GetPage(i))) page = p;
      if (auto* p = dynamic_cast<velrix::SourceDlg*>(sheet.GetBookCtrl()->GetPage(i))) source = p;
    }
    ASSERT_NE(page, nullptr);
    ASSERT_NE(source, nullptr) << "the sheet has the template's source page";
    EXPECT_GE(titles.size(), 5u);
    wxComboBox* names = page->Names();
    const int light = names->FindString("Light", true), heavy = names->FindString("Heavy", true);
    ASSERT_NE(light, wxNOT_FOUND);
    ASSERT_NE(heavy, wxNOT_FOUND);
    if (page->Chosen() != light) {
      names->SetSelection(light);
      page->ChooseName(light);
    }
    EXPECT_DOUBLE_EQ(wxAtof(source->EnergyEdit()->GetValue()), 15.0);
    source->EnergyEdit()->ChangeValue("20");
    ASSERT_TRUE(source->TransferDataFromWindow());
    names->SetSelection(heavy);
    page->ChooseName(heavy);
    EXPECT_DOUBLE_EQ(wxAtof(source->EnergyEdit()->GetValue()), 45.0) << "the source page shows the template picked";
    Press(sheet, wxID_OK);
  });
  Menu(kIdEditTemplates);
  for (auto [name, kv] : {std::pair{"Light", 20.0}, std::pair{"Heavy", 45.0}}) {
    AcqSettings t;
    ASSERT_TRUE(t.ReadINITemplate(name, nullptr, nullptr, nullptr, nullptr)) << name;
    EXPECT_DOUBLE_EQ(t.spectrum.source.voltage, kv) << name;
  }
}

TEST_F(AcquisitionWindowsTest, CancellingSetupSpectrometerKeepsTheSourceHeld) {
  StoreTubeDefaults();
  AssignTheDriver(false);
  ChooseTheSpectrometer();
  ASSERT_NE(GetPortHolder(), nullptr);
  WhenShown<wxPropertySheetDialog>([](wxPropertySheetDialog& sheet) { Press(sheet, wxID_CANCEL); });
  Menu(kIdSetupSpectrometer);
  ASSERT_NE(GetPortHolder(), nullptr) << "Cancel let the X-ray source go";
  EXPECT_TRUE(GetPortHolder()->IsHolding());
}

TEST_F(AcquisitionWindowsTest, TheChangerDialogNumbersListsAndRemovesPositions) {
  const std::vector<TemplateKindStruct> kinds = TwoKinds();
  // The sheet of a drift standard's position, as the user sees it.
  SamplePosStruct driftStandard;
  driftStandard.samplePos = 2;
  driftStandard.kind = "Calibration";
  driftStandard.item = "Brass";
  driftStandard.sampleName = "CuZn 1";
  driftStandard.timeFactor = 2.0;
  PictureOfPositionSheet<SampleRunSettingsDlg>("Sample Configuration", kinds, driftStandard,
                                               "sample_configuration.png");
  std::vector<SamplePosStruct> positions;
  auto* dialog = new SampleChangerDlg(kinds, positions, false, Host().GetTopWindow());
  dialog->Show();
  EXPECT_FALSE(dialog->EditButton()->IsEnabled());
  EXPECT_FALSE(dialog->RemoveButton()->IsEnabled());
  // Three positions in a row: 1, 2, 3; the second measures a standard of
  // its item, so its type is marked as a drift sample.
  const char* names[] = {"Unknown A", "CuZn 1", "Unknown C"};
  for (int i = 0; i < 3; ++i) {
    FillSamplePage(names[i], 1, 0, "2", false);
    dialog->Add();
  }
  ASSERT_EQ(positions.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(positions[static_cast<size_t>(i)].samplePos, i + 1);
    EXPECT_EQ(positions[static_cast<size_t>(i)].spectrum.test.samplePosition, i + 1);
  }
  EXPECT_EQ(dialog->List()->GetItemText(1, 2), "Calibration (Drift)");
  EXPECT_EQ(dialog->List()->GetItemText(0, 2), "Calibration");
  EXPECT_EQ(dialog->List()->GetItemText(1, 3), "Brass");
  // A drift standard updates the corrections, a routine sample uses them.
  EXPECT_TRUE(positions[1].updateDrift);
  EXPECT_FALSE(positions[1].utilizeDrift);
  EXPECT_FALSE(positions[0].updateDrift);
  EXPECT_TRUE(positions[0].utilizeDrift);
  EXPECT_TRUE(dialog->EditButton()->IsEnabled()) << "the new last row is selected";
  SaveScreenshot(*dialog, "sample_changer.png");

  // Removing position 2 frees its number for the next Add.
  dialog->List()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  dialog->Remove();
  ASSERT_EQ(positions.size(), 2u);
  EXPECT_EQ(dialog->List()->GetItemCount(), 2);
  FillSamplePage("Unknown D", 0, 0, "1", false);
  dialog->Add();
  ASSERT_EQ(positions.size(), 3u);
  EXPECT_EQ(positions[2].samplePos, 2);
  EXPECT_EQ(positions[2].kind, "Acquisition Template");
  EXPECT_FALSE(positions[2].updateDrift) << "the own kind leaves both drift boxes off";
  EXPECT_FALSE(positions[2].utilizeDrift);

  // Editing keeps the position's own name; taking another's is refused,
  // and Cancel then leaves the position as it was.
  PageMessages messages;
  dialog->List()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  WhenShown<velrixeds::SpectrumSheet>([&](velrixeds::SpectrumSheet& sheet) {
    auto* page = FindPage<SampleRunSettingsDlg>(sheet);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->NameBox()->GetValue(), "Unknown A");
    page->NameBox()->ChangeValue("Unknown C");
    Press(sheet, wxID_OK);
    ASSERT_TRUE(sheet.IsShown()) << "a used name keeps the sheet open";
    page->TimeField()->ChangeValue("-1");
    page->NameBox()->ChangeValue("Unknown A");
    Press(sheet, wxID_OK);
    ASSERT_TRUE(sheet.IsShown()) << "a negative time keeps the sheet open";
    Press(sheet, wxID_CANCEL);
  });
  dialog->Edit();
  ASSERT_EQ(messages.texts.size(), 2u);
  EXPECT_EQ(messages.texts[0], "The specified sample name is already used");
  EXPECT_EQ(messages.texts[1], "The time factor or time must be a number above zero");
  EXPECT_EQ(positions[0].sampleName, "Unknown A");
  EXPECT_DOUBLE_EQ(positions[0].timeFactor, 2.0);
  dialog->Destroy();
}

TEST_F(AcquisitionWindowsTest, TheStandardPageOffersTheItemsStandards) {
  std::vector<TemplateKindStruct> kinds{{"Calibration", {{"Brass", {"CuZn 1", "CuZn 2"}}}}};
  std::vector<SamplePosStruct> positions;
  auto* dialog = new SampleChangerDlg(kinds, positions, true, Host().GetTopWindow());
  dialog->Show();
  EXPECT_EQ(dialog->List()->GetItemCount(), 0);
  wxListItem column;
  column.SetMask(wxLIST_MASK_TEXT);
  dialog->List()->GetColumn(1, column);
  EXPECT_EQ(column.GetText(), "Standard");
  WhenShown<velrixeds::SpectrumSheet>([](velrixeds::SpectrumSheet& sheet) {
    EXPECT_EQ(sheet.GetTitle(), "Standard Configuration");
    auto* page = FindPage<StandardRunSettingsDlg>(sheet);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->Kinds()->IsEnabled()) << "one kind only";
    EXPECT_EQ(page->Kinds()->GetStringSelection(), "Calibration");
    ASSERT_EQ(page->Standards()->GetCount(), 2u);
    EXPECT_EQ(page->Standards()->GetSelection(), 0);
    page->Standards()->SetSelection(1);
    // A sample position field left with 0 is put back.
    page->SamplePosField()->ChangeValue("0");
    page->SamplePosLeft();
    EXPECT_EQ(page->SamplePosField()->GetValue(), "1");
    page->SamplePosField()->ChangeValue("5");
    page->SamplePosLeft();
    EXPECT_EQ(sheet.GetBookCtrl()->GetPageText(0), "Standard 5");
    Press(sheet, wxID_OK);
  });
  dialog->Add();
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0].samplePos, 5);
  EXPECT_EQ(positions[0].sampleName, "CuZn 2");
  EXPECT_EQ(dialog->List()->GetItemText(0, 2), "Calibration") << "no drift mark for standards";
  PictureOfPositionSheet<StandardRunSettingsDlg>("Standard Configuration", kinds, positions[0],
                                                 "standard_configuration.png");
  dialog->Destroy();
}

TEST_F(AcquisitionWindowsTest, AcquireResultsMeasuresTheDescribedSample) {
  StoreTubeDefaults();
  AssignTheDriver(false);
  ChooseTheSpectrometer();
  EXPECT_EQ(Enabled(kIdAcquireResults), 1);
  AcqSettings quick;
  quick.name = "Quick";
  quick.mcaSettings.time = 1.0;
  quick.mcaSettings.bins = 1024;
  quick.spectrum.source.voltage = 30.0;
  quick.spectrum.source.current = 0.5;
  ASSERT_TRUE(quick.WriteINITemplate(nullptr, nullptr, nullptr, nullptr));

  // Without a changer the one position is described in the sheet; Cancel
  // starts nothing.
  WhenShown<velrixeds::SpectrumSheet>([](velrixeds::SpectrumSheet& sheet) {
    EXPECT_EQ(sheet.GetTitle(), "Sample Configuration");
    Press(sheet, wxID_CANCEL);
  });
  Menu(kIdAcquireResults);
  EXPECT_EQ(RunView(), nullptr);

  FillSamplePage("Bolt 7", 0, 0, "1.5", true);
  Menu(kIdAcquireResults);
  AcqView* view = RunView();
  ASSERT_NE(view, nullptr) << (context_->messages.empty() ? "" : context_->messages.back());
  ASSERT_TRUE(PumpUntil([&] { return view->Outcome() >= 0; }, 60));
  EXPECT_EQ(view->Outcome(), 2) << view->LastMessage();
  const Spectrum& s = dynamic_cast<EDSDoc*>(view->wxView::GetDocument())->GetSpectrum();
  // The spectrometer's MCA always reads out its 4096 channels.
  EXPECT_EQ(s.GetNPts(), 4096u);
  EXPECT_NEAR(s.countTime, 1.5, 0.6) << "the absolute time of the position";
  EXPECT_EQ(s.test.samplePosition, 1);
}

TEST_F(AcquisitionWindowsTest, RunStandardsAcquiresACalibrationsStandard) {
  StoreTubeDefaults();
  AssignTheDriver(false);
  ChooseTheSpectrometer();
  Host().Modules().Append(CalibrationDouble::Record());
  CalibrationDouble::results.clear();
  CalibrationDouble::channels.clear();
  WhenShown<velrixeds::SpectrumSheet>([](velrixeds::SpectrumSheet& sheet) {
    EXPECT_EQ(sheet.GetTitle(), "Standard Configuration");
    auto* page = FindPage<StandardRunSettingsDlg>(sheet);
    ASSERT_NE(page, nullptr);
    // Only the items with standards are offered.
    ASSERT_EQ(page->Items()->GetCount(), 1u);
    EXPECT_EQ(page->Items()->GetString(0), "Brass");
    page->Standards()->SetSelection(1);
    Press(sheet, wxID_OK);
  });
  ASSERT_TRUE(RunStandards(*Host().GetTopWindow(), "Calibration"));
  AcqView* view = RunView();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->Standards());
  EXPECT_EQ(view->Heading(), "Acquire Standards");
  // The window of another module's run closes when the run has ended; the
  // spectrum went to that module, so the window is not asked to save it.
  context_->modifiedAtComplete.clear();
  ASSERT_TRUE(PumpUntil([&] { return !GetAcqControl().acquisition.IsRunning() && RunView() == nullptr; }, 60));
  EXPECT_EQ(context_->modifiedAtComplete, std::vector<bool>{false}) << "closed without a question to save";
  ASSERT_FALSE(context_->messages.empty());
  EXPECT_NE(context_->messages.back().find("Operation complete!"), std::string::npos) << context_->messages.back();
  ASSERT_EQ(CalibrationDouble::results.size(), 1u);
  EXPECT_EQ(CalibrationDouble::results[0], "Brass/CuZn 2/1");
  EXPECT_EQ(CalibrationDouble::channels, (std::vector<unsigned>{4096u})) << "the acquired spectrum";
  // While a run goes on, and for an unknown kind's refusal, nothing starts.
  EXPECT_FALSE(IsAcqRunning());
}

// --- Instrument actions and the Port Holder ---------------------------------

TEST_F(AcquisitionWindowsTest, TheInstrumentCommandsSwitchTheSourceAndTheGas) {
  StoreTubeDefaults();
  // Nothing assigned: the instrument commands are off.
  for (unsigned id : {4506u, 4507u, 4510u, 4511u}) EXPECT_EQ(Enabled(id), 0) << id;
  AssignTheDriver(false);
  ChooseTheSpectrometer();
  ASSERT_NE(GetPortHolder(), nullptr) << "the source is held open once it is chosen";
  EXPECT_TRUE(GetPortHolder()->IsHolding());
  for (unsigned id : {4506u, 4507u, 4510u, 4511u}) EXPECT_EQ(Enabled(id), 1) << id;

  // X-ray Source On: a current above 1000 mA is refused, then 35 kV at
  // 0.4 mA switch the generator on in the Instrument Interface window.
  PageMessages messages;
  WhenShown<SourceOnDlg>([&](SourceOnDlg& dialog) {
    dialog.Current()->ChangeValue("1001");
    Press(dialog, wxID_OK);
    EXPECT_TRUE(dialog.IsShown());
    dialog.Energy()->ChangeValue("35");
    dialog.Current()->ChangeValue("0.4");
    Press(dialog, wxID_OK);
  });
  Menu(kIdSourceOn);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_NE(messages.texts[0].find("1000"), std::string::npos) << messages.texts[0];
  InterfaceDlg* dialog = GetInterfaceDialog();
  ASSERT_NE(dialog, nullptr) << (context_->messages.empty() ? "" : context_->messages.back());
  EXPECT_EQ(dialog->TitleText()->GetLabel(), "Powering On X-ray Source");
  for (unsigned id : {4506u, 4510u}) EXPECT_EQ(Enabled(id), 0) << id << " while the action runs";
  // A second action meanwhile is refused.
  std::string error, title;
  EXPECT_FALSE(SetGasFlow(nullptr, true, error, title));
  EXPECT_EQ(error, "Interrface is running");
  EXPECT_EQ(title, "Interface Error");
  std::vector<std::string> statuses;
  ASSERT_TRUE(PumpUntil([&] {
    if (InterfaceDlg* shown = GetInterfaceDialog()) {
      const std::string text = shown->StatusText()->GetLabel().utf8_string();
      if (statuses.empty() || statuses.back() != text) statuses.push_back(text);
    }
    return GetInterfaceDialog() == nullptr;
  }, 60));
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.front(), "Powering up x-ray source...");
  EXPECT_TRUE(sim_.HighVoltageOn());
  EXPECT_DOUBLE_EQ(sim_.VoltageKV(), 35.0);
  SourceOnSettings stored;
  stored.ReadRegistry();
  EXPECT_DOUBLE_EQ(stored.energy, 35.0);
  EXPECT_DOUBLE_EQ(stored.current, 0.4);

  // Gas on and off from the menu.
  Menu(kIdGasOn);
  ASSERT_TRUE(PumpUntil([] { return GetInterfaceDialog() == nullptr; }, 60));
  EXPECT_TRUE(sim_.GasOn());
  Menu(kIdGasOff);
  ASSERT_TRUE(PumpUntil([] { return GetInterfaceDialog() == nullptr; }, 60));
  EXPECT_FALSE(sim_.GasOn());

  // Abort during the ramp: the window says so and closes once the thread
  // has ended.
  Menu(kIdSourceOff);
  ASSERT_TRUE(PumpUntil([] { return GetInterfaceDialog() == nullptr; }, 60));
  EXPECT_FALSE(sim_.HighVoltageOn());
  ASSERT_TRUE(SourceOn(nullptr, 40.0, 1.0, error, title)) << error;
  ASSERT_NE(GetInterfaceDialog(), nullptr);
  GetInterfaceDialog()->Abort();
  if (GetInterfaceDialog()) {
    EXPECT_EQ(GetInterfaceDialog()->StatusText()->GetLabel(), "Aborting...");
  }
  ASSERT_TRUE(PumpUntil([] { return GetInterfaceDialog() == nullptr; }, 60));
  EXPECT_FALSE(GetAcqControl().acquisition.IsRunning());
  EXPECT_EQ(Enabled(4506), 1) << "the program keeps working";

  // How the window looks while the generator ramps (a window of its own
  // that runs nothing, so that it stays for the picture).
  {
    InterfaceRequest request;
    request.mode = kSourceOn;
    auto* look = new InterfaceDlg(Host().GetTopWindow(), request);
    look->StatusText()->SetLabel("Current Energy=35 keV and Current=0.4 mA");
    look->Show();
    SaveScreenshot(*look, "instrument_interface.png");
    look->Destroy();
    PumpUntil([] { return GetInterfaceDialog() == nullptr; }, 5);
  }

  // Cancelling Assign Drivers leaves the source free.
  WhenShown<AssignDriversDlg>([](AssignDriversDlg& dlg) { Press(dlg, wxID_CANCEL); });
  Menu(kIdAssignDrivers);
  EXPECT_EQ(GetPortHolder(), nullptr);
}

TEST_F(AcquisitionWindowsTest, SourceOffOnAnInstrumentThatIsGoneSaysWhy) {
  StoreTubeDefaults();
  AssignTheDriver(false);
  ChooseTheSpectrometer();
  DestroyPortHolder();
  sim_.Stop();  // the cable pulled
  context_->messages.clear();
  Menu(kIdSourceOff);
  ASSERT_TRUE(PumpUntil([this] { return GetInterfaceDialog() == nullptr && !context_->messages.empty(); }, 60));
  // It names the resource, says the line is lost and where to point it.
  for (const std::string& part : {resource_, std::string("is lost"), std::string("Instrument Settings")})
    EXPECT_NE(context_->messages[0].find(part), std::string::npos) << part << " in: " << context_->messages[0];
  EXPECT_EQ(context_->messages[0].find("()"), std::string::npos) << context_->messages[0];
  EXPECT_FALSE(GetAcqControl().acquisition.IsRunning());
}

TEST_F(AcquisitionWindowsTest, AnActionWithoutItsInstrumentSaysWhichIsMissing) {
  AssignTheDriver(false);
  // Only the MCA: no source, no enclosure.
  SpectrometerStruct spectrometer;
  spectrometer.ReadINI();
  spectrometer.mcaName = resource_;
  spectrometer.mcaChannel = 0;
  ASSERT_TRUE(spectrometer.WriteINI());
  std::string error, title;
  EXPECT_FALSE(SetGasFlow(nullptr, true, error, title));
  EXPECT_EQ(error, "No enclosure instrument assigned");
  EXPECT_EQ(title, "Configuration Error");
  EXPECT_EQ(GetInterfaceDialog(), nullptr) << "the window is gone";
  EXPECT_FALSE(ReadInstrumentState(nullptr, 1, error, title));
  EXPECT_EQ(error, "No source instrument assigned");
  PumpUntil([] { return false; }, 0.2);
}

// --- The automation service on a private session bus -------------------------

// Runs the program's loop as the program runs it, with no idle time but
// what its own code asks for (PumpUntil processes idle time on every turn),
// until done() holds or the time is up.
bool RunLoop(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && std::chrono::steady_clock::now() < end)
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

// The program's top-level windows, those destroyed but not yet deleted
// among them.
size_t TopLevelWindows() { return wxTopLevelWindows.size(); }

// The program's resident memory in bytes.
size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

TEST_F(AcquisitionWindowsTest, OtherProgramsRunTemplatesThroughTheSessionBus) {
  // The bus's calls are dispatched from an event loop, as in the running
  // program, not from inside a yield.
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  PrivateBus privateBus;
  ASSERT_FALSE(privateBus.address.empty()) << "dbus-daemon did not start";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", privateBus.address.c_str(), 1);
  StoreTubeDefaults();
  AssignTheDriver(false);
  ChooseTheSpectrometer();
  AcqSettings quick;
  quick.name = "Quick";
  quick.mcaSettings.time = 1.0;
  quick.mcaSettings.bins = 1024;
  quick.spectrum.source.voltage = 30.0;
  quick.spectrum.source.current = 0.5;
  ASSERT_TRUE(quick.WriteINITemplate(nullptr, nullptr, nullptr, nullptr));

  // Off until the user allows it.
  std::string why;
  EXPECT_FALSE(StartAutomationService(&why));
  EXPECT_NE(why.find("not allowed"), std::string::npos);
  SetRemoteControlAllowed(true);
  {
    // Another instance holds the service: this one says so and runs
    // without it; once that one has gone, the service starts here.
    GDBusConnection* other = g_dbus_connection_new_for_address_sync(
        privateBus.address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(other, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", kAutomationBusName, 4u), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    g_variant_unref(owned);
    EXPECT_FALSE(StartAutomationService(&why));
    EXPECT_NE(why.find("Another instance of Velrix EDS holds the automation service"), std::string::npos) << why;
    EXPECT_TRUE(IsAutomationServiceHeldElsewhere());
    EXPECT_FALSE(IsAutomationServiceRunning());
    g_dbus_connection_close_sync(other, nullptr, nullptr);
    g_object_unref(other);
  }
  ASSERT_TRUE(PumpUntil([&] { return StartAutomationService(&why); }, 10)) << why;
  EXPECT_FALSE(IsAutomationServiceHeldElsewhere());
  BusClient client(privateBus.address);
  ASSERT_TRUE(client.Connected());

  EXPECT_EQ(client.CallInt("GetNumTemplates", g_variant_new("(s)", "EDS")), 1);
  EXPECT_EQ(client.CallString("GetTemplateName", g_variant_new("(si)", "eds", 0)), "Quick");
  EXPECT_EQ(client.CallString("GetTemplateName", g_variant_new("(si)", "eds", 1)), "");
  EXPECT_EQ(client.CallInt("GetRunning"), 0);
  {
    // Open takes the user's own documents only, where they really lie, and
    // answers a refusal to the client alone (no box on the user's screen).
    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    ::setenv("HOME", folder_.c_str(), 1);
    const fs::path outside = fs::temp_directory_path() / ("velrix-outside-" + std::to_string(::getpid()) + ".eds");
    std::ofstream(outside) << "outside";
    fs::create_symlink(outside, folder_ / "Documents" / "linked.eds");
    std::ofstream(folder_ / "user.reg") << "settings";
    std::ofstream(folder_ / "Documents" / "two\nlines.eds") << "x";
    const size_t shown = context_->messages.size();
    // A path longer than any path is refused by its length, and not told
    // back to the client.
    std::string deep = folder_.string();
    for (int i = 0; i < 100000; ++i) deep += "/a";
    deep += "/x.eds";
    const struct {
      fs::path path;
      const char* error;
    } refused[] = {{folder_ / "Documents" / "linked.eds", "not a file in your home folder"},
                   {folder_ / "user.reg", "of no type"},
                   {folder_ / "Documents" / "two\nlines.eds", "line break"},
                   {deep, "at most 4096 are taken"}};
    for (const auto& c : refused) {
      EXPECT_EQ(client.CallInt("Open", g_variant_new("(s)", c.path.c_str())), 0) << c.path.string().substr(0, 80);
      const std::string told = client.CallString("GetErrorStr");
      EXPECT_NE(told.find(c.error), std::string::npos) << told.substr(0, 200);
      EXPECT_LT(told.size(), 1000u);
    }
    // So is a name longer than any name, wherever it is given.
    const std::string longName(300, 'n');
    EXPECT_EQ(client.CallInt("GetNumTemplates", g_variant_new("(s)", longName.c_str())), 0);
    EXPECT_NE(client.CallString("GetErrorStr").find("The kind is 300 characters long"), std::string::npos);
    EXPECT_EQ(client.CallInt("RunTemplate", g_variant_new("(ssdisiii)", "eds", "Quick", 1.0, 0, longName.c_str(), 0,
                                                          0, 0)),
              0);
    EXPECT_NE(client.CallString("GetErrorStr").find("The sample name is 300 characters long"), std::string::npos);
    EXPECT_EQ(context_->messages.size(), shown);
    ::setenv("HOME", oldHome.c_str(), 1);
    fs::remove(outside);
  }
  // A wrong argument is a bus error, not a crash.
  EXPECT_EQ(client.Call("SetGas", g_variant_new("(s)", "on")), nullptr);
  EXPECT_FALSE(client.lastError.empty());
  EXPECT_EQ(client.CallInt("SetSourceOn", g_variant_new("(dd)", 30.0, 1e9)), 0);
  EXPECT_NE(client.CallString("GetErrorStr").find("out of range"), std::string::npos);

  // The source's state, read while nothing runs, answers once read.
  GVariant* source = client.Call("GetSource", nullptr, 60);
  ASSERT_NE(source, nullptr) << client.lastError;
  gint32 ok = 0, generator = 0, shutter = 0;
  double kV = 0, mA = 0;
  g_variant_get(source, "(iddii)", &ok, &kV, &mA, &generator, &shutter);
  g_variant_unref(source);
  EXPECT_EQ(ok, 1) << client.CallString("GetErrorStr");

  // A run of the template; its spectrum is saved under the sample name.
  ASSERT_EQ(client.CallInt("RunTemplate", g_variant_new("(ssdisiii)", "eds", "Quick", 1.0, 0, "bus-sample", 0, 0, 0)),
            1)
      << client.CallString("GetErrorStr");
  EXPECT_EQ(client.CallInt("GetRunning"), 1);
  EXPECT_EQ(client.CallInt("SetGas", g_variant_new("(i)", 1)), 0) << "refused during the run";
  EXPECT_EQ(client.CallInt("CloseWindows"), 1);
  AcqView* view = RunView();
  ASSERT_NE(view, nullptr) << "nothing closed during the run";
  ASSERT_TRUE(PumpUntil([&] { return view->Outcome() >= 0; }, 60));
  EXPECT_EQ(view->Outcome(), 2) << view->LastMessage();
  EXPECT_EQ(client.CallInt("GetRunning"), 0);
  GVariant* spectrum = client.Call("GetSpectrum", g_variant_new("(i)", 10));
  ASSERT_NE(spectrum, nullptr) << client.lastError;
  double countTime, liveTime, energy, gain, offset;
  GVariant* counts = nullptr;
  gint32 channels = 0;
  g_variant_get(spectrum, "(ddddd@aui)", &countTime, &liveTime, &energy, &gain, &offset, &counts, &channels);
  EXPECT_EQ(g_variant_n_children(counts), 10u);
  EXPECT_EQ(channels, 4096) << "all the MCA's channels";
  EXPECT_NEAR(countTime, 1.0, 0.6);
  g_variant_unref(counts);
  g_variant_unref(spectrum);
  EXPECT_TRUE(fs::exists(folder_ / "Documents" / "bus-sample.eds"));

  {
    // A result that cannot be saved: when its folder goes during the run,
    // the run's end is told once, with the reason, and with no box on the
    // user's screen; a missing folder is refused before the run.
    struct CountBoxes : wxModalDialogHook {
      int shown = 0;
      int Enter(wxDialog*) override {
        ++shown;
        return wxID_OK;
      }
      void Exit(wxDialog*) override {}
    } boxes;
    boxes.Register();
    const fs::path going = folder_ / "Documents" / "going";
    fs::create_directory(going);
    client.completions.clear();
    ASSERT_EQ(client.CallInt("RunTemplate", g_variant_new("(ssdisiii)", "eds", "Quick", 1.0, 0, "going/bus-sample",
                                                          0, 0, 0)),
              1)
        << client.CallString("GetErrorStr");
    fs::remove_all(going);
    ASSERT_TRUE(PumpUntil([&] { return client.CallInt("GetRunning") == 0; }, 60));
    PumpUntil([] { return false; }, 0.5);
    EXPECT_EQ(boxes.shown, 0);
    ASSERT_EQ(client.completions.size(), 1u) << "one end per run";
    EXPECT_NE(client.completions[0].find("was not saved"), std::string::npos) << client.completions[0];
    EXPECT_EQ(client.CallString("GetErrorStr"), client.completions[0]);
    EXPECT_FALSE(fs::exists(going));
    EXPECT_EQ(client.CallInt("RunTemplate",
                             g_variant_new("(ssdisiii)", "eds", "Quick", 1.0, 0, "no such folder/bus-sample", 0, 0, 0)),
              0);
    EXPECT_EQ(client.CallInt("GetRunning"), 0) << "nothing runs";
    const std::string refused = client.CallString("GetErrorStr");
    EXPECT_NE(refused.find("does not exist"), std::string::npos) << refused;
    EXPECT_NE(refused.find("no such folder"), std::string::npos) << refused;
    boxes.Unregister();
  }
  {
    // An energy calibration run ends in a fit of its spectrum: the run's
    // end is told once, when both are over, with the fit's outcome.
    client.completions.clear();
    ASSERT_EQ(client.CallInt("RunEnergyCal", g_variant_new("(sdisiidd)", "Quick", 1.0, 0, "", 0, 0, 6.4, 0.0)), 1)
        << client.CallString("GetErrorStr");
    ASSERT_TRUE(PumpUntil([&] { return client.CallInt("GetRunning") == 0; }, 60));
    AcqView* run = RunView();
    auto* eds = run ? dynamic_cast<EDSDoc*>(run->wxView::GetDocument()) : nullptr;
    velrixeds::BaseEDSView* graph = eds ? velrixeds::GetEDSView(*eds) : nullptr;
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !graph->IsThreadRunning(); }, 60));
    PumpUntil([] { return false; }, 0.5);
    ASSERT_EQ(client.completions.size(), 1u) << "one end per run";
    // The acquisition itself succeeds; the fit of its short spectrum at
    // 6.4 keV does not, and that is the run's outcome.
    EXPECT_EQ(run->Outcome(), 2) << run->LastMessage();
    EXPECT_EQ(client.completions[0], "Analysis failed");
    EXPECT_EQ(client.CallString("GetErrorStr"), client.completions[0]);
  }

  // A caller of another user is refused.
  SetAutomationAllowedUser(static_cast<unsigned>(::getuid()) + 1);
  EXPECT_EQ(client.Call("GetRunning", nullptr), nullptr);
  EXPECT_NE(client.lastError.find("AccessDenied"), std::string::npos) << client.lastError;
  SetAutomationAllowedUser(static_cast<unsigned>(::getuid()));
  StopAutomationService();
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST_F(AcquisitionWindowsTest, AllowRemoteControlInInstrumentSettingsStartsAndStopsTheServiceAtOnce) {
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  PrivateBus privateBus;
  ASSERT_FALSE(privateBus.address.empty()) << "dbus-daemon did not start";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", privateBus.address.c_str(), 1);
  SetRemoteControlAllowed(false);
  StopAutomationService();
  BusClient client(privateBus.address);
  ASSERT_TRUE(client.Connected());
  for (bool allow : {true, false, true}) {
    SCOPED_TRACE(allow);
    bool shownBefore = !allow;
    WhenShown<wxPropertySheetDialog>([&](wxPropertySheetDialog& sheet) {
      RemoteControlPage* page = nullptr;
      for (size_t i = 0; i < sheet.GetBookCtrl()->GetPageCount(); ++i)
        if (auto* p = dynamic_cast<RemoteControlPage*>(sheet.GetBookCtrl()->GetPage(i))) page = p;
      if (!page) {
        ADD_FAILURE() << "no Remote Control page";
        sheet.EndModal(wxID_CANCEL);
        return;
      }
      shownBefore = page->AllowBox()->GetValue();
      page->AllowBox()->SetValue(allow);
      Press(sheet, wxID_OK);
    });
    Menu(kIdInstrumentSettings);
    EXPECT_EQ(shownBefore, !allow) << "the box shows the stored choice";
    EXPECT_EQ(IsRemoteControlAllowed(), allow);
    EXPECT_EQ(IsAutomationServiceRunning(), allow) << "without a restart";
    EXPECT_EQ(client.CallInt("GetRunning"), allow ? 0 : -1) << client.lastError;
  }
  StopAutomationService();
  SetRemoteControlAllowed(false);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST_F(AcquisitionWindowsTest, AutomationClientsWaitOnNobodyAndLeaveNoWindowsBehind) {
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  PrivateBus privateBus;
  ASSERT_FALSE(privateBus.address.empty()) << "dbus-daemon did not start";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", privateBus.address.c_str(), 1);
  const char* home = std::getenv("HOME");
  const std::string oldHome = home ? home : "";
  ::setenv("HOME", folder_.c_str(), 1);
  StoreTubeDefaults();
  AssignTheDriver(false);
  ChooseTheSpectrometer();
  SetRemoteControlAllowed(true);
  std::string why;
  ASSERT_TRUE(StartAutomationService(&why)) << why;
  BusClient client(privateBus.address);
  ASSERT_TRUE(client.Connected());
  // Every box the program would put on the screen, answered at once.
  struct CountBoxes : wxModalDialogHook {
    std::vector<std::string> shown;
    int Enter(wxDialog* dialog) override {
      shown.push_back(dialog->GetTitle().utf8_string());
      return wxID_OK;
    }
    void Exit(wxDialog*) override {}
  } boxes;
  boxes.Register();
  // And every message of the framework's, which the program shows in one.
  const MessageHandler previousHandler = SetMessageHandler(
      [&](MessageKind, const std::string& text, const std::string&) { boxes.shown.push_back(text); });
  PumpUntil([] { return false; }, 0.3);
  const std::vector<wxWindow*> windowsAtFirst(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
  // The titles of the windows shown now that were not there at first.
  const auto newWindows = [&] {
    std::vector<std::string> shown;
    for (wxWindow* w : wxTopLevelWindows)
      if (w->IsShown() && std::find(windowsAtFirst.begin(), windowsAtFirst.end(), w) == windowsAtFirst.end())
        shown.push_back(w->GetLabel().utf8_string());
    return shown;
  };
  const size_t messagesAtFirst = context_->messages.size();

  // A document of the user's that does not read: the client hears why, and
  // nothing waits on a person.
  const fs::path damaged = folder_ / "Documents" / "damaged.eds";
  std::ofstream(damaged) << "not a spectrum";
  EXPECT_EQ(client.CallInt("Open", g_variant_new("(s)", damaged.c_str())), 0);
  const std::string told = client.CallString("GetErrorStr");
  EXPECT_NE(told.find("could not be opened"), std::string::npos) << told;
  EXPECT_NE(told.find(damaged.string()), std::string::npos) << told;
  EXPECT_EQ(boxes.shown, std::vector<std::string>{});
  EXPECT_EQ(context_->messages.size(), messagesAtFirst);
  PumpUntil([] { return false; }, 0.3);
  EXPECT_EQ(newWindows(), std::vector<std::string>{});

  // A client that polls the instruments' state: no read builds a window,
  // however many are asked for at once.
  {
    std::vector<BusClient::Sent> reads;
    for (int i = 0; i < 600; ++i) reads.push_back({i % 3 == 2 ? "GetRunning" : i % 3 ? "GetGas" : "GetSource", nullptr});
    const size_t before = TopLevelWindows();
    size_t most = before;
    EXPECT_TRUE(client.Burst(reads, 16, 60, [&] { most = std::max(most, TopLevelWindows()); }));
    EXPECT_EQ(most, before) << "windows while the instruments were read";
    EXPECT_TRUE(std::any_of(reads.begin(), reads.end(), [](const BusClient::Sent& c) { return c.answer == 1; }));
  }

  // A burst of every method, in a mix a client that polls the instruments
  // sends: the windows are as they were, and the memory nearly.
  const auto burst = [&](size_t count) {
    const struct {
      const char* method;
      std::function<GVariant*()> arguments;
    } mix[] = {
        {"GetSource", [] { return nullptr; }},
        {"GetGas", [] { return nullptr; }},
        {"GetRunning", [] { return nullptr; }},
        {"GetErrorStr", [] { return nullptr; }},
        {"GetSpectrum", [] { return g_variant_new("(i)", 16); }},
        {"GetNumTemplates", [] { return g_variant_new("(s)", "eds"); }},
        {"GetTemplateName", [] { return g_variant_new("(si)", "eds", 0); }},
        {"Open", [&] { return g_variant_new("(s)", damaged.c_str()); }},
        {"RunTemplate", [] { return g_variant_new("(ssdisiii)", "eds", "No Such", 1.0, 0, "", 0, 0, 0); }},
        {"RunStandard", [] { return g_variant_new("(sssiii)", "cal", "No Such", "Std", 0, 0, 0); }},
        {"RunEnergyCal", [] { return g_variant_new("(sdisiidd)", "No Such", 1.0, 0, "", 0, 0, -1.0, 0.0); }},
        {"SetGas", [] { return g_variant_new("(i)", 0); }},
        {"SetSourceOff", [] { return nullptr; }},
        {"SetSourceOn", [] { return g_variant_new("(dd)", 30.0, 0.5); }},
        {"SetAbort", [] { return nullptr; }},
        {"CloseWindows", [] { return nullptr; }},
    };
    std::vector<BusClient::Sent> calls;
    calls.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      // The reads and the plain questions come most often.
      const size_t pick = i % 40 < 24 ? i % 7 : 7 + i % 9;
      calls.push_back({mix[pick].method, mix[pick].arguments()});
    }
    EXPECT_TRUE(client.Burst(calls, 64, 120)) << "every call is answered";
    EXPECT_TRUE(RunLoop([] { return !GetAcqControl().acquisition.IsRunning(); }, 60));
    RunLoop([] { return false; }, 0.3);
    return calls;
  };
  burst(2000);  // the first of everything is made
  const size_t windowsBefore = TopLevelWindows(), memoryBefore = ResidentBytes();
  const std::vector<BusClient::Sent> calls = burst(20000);
  EXPECT_EQ(TopLevelWindows(), windowsBefore);
  EXPECT_EQ(newWindows(), std::vector<std::string>{});
  EXPECT_LT(ResidentBytes(), memoryBefore + 24 * 1024 * 1024) << "from " << memoryBefore;
  EXPECT_EQ(boxes.shown, std::vector<std::string>{});
  // The instruments were read, not only refused.
  for (const char* read : {"GetSource", "GetGas"})
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [&](const BusClient::Sent& c) { return c.method == std::string(read) && c.answer == 1; }))
        << read;

  // An action of the client's on an instrument that is gone: the client
  // hears why, and the user's screen shows no box for it.
  DestroyPortHolder();
  sim_.Stop();  // the cable pulled
  const size_t messagesThen = context_->messages.size();
  client.CallInt("SetSourceOff");
  ASSERT_TRUE(PumpUntil([] { return !GetAcqControl().acquisition.IsRunning() && !GetInterfaceDialog(); }, 60));
  PumpUntil([] { return false; }, 0.5);
  const std::string gone = client.CallString("GetErrorStr");
  EXPECT_FALSE(gone.empty()) << "the client hears why";
  EXPECT_EQ(context_->messages.size(), messagesThen) << context_->messages.back();
  EXPECT_EQ(boxes.shown, std::vector<std::string>{});

  SetMessageHandler(previousHandler);
  boxes.Unregister();
  StopAutomationService();
  SetRemoteControlAllowed(false);
  ::setenv("HOME", oldHome.c_str(), 1);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// --- Correction tables ---------------------------------------------------------

// Types a value into the cell the grid edits now and ends the edit.
void TypeIntoEdit(CorrectionGrid& grid, const char* text) {
  wxTextCtrl* edit = grid.Grid().GetEdit();
  ASSERT_NE(edit, nullptr) << "no cell is being edited";
  edit->ChangeValue(text);
  grid.EndEdit();
}

TEST_F(AcquisitionWindowsTest, TheEnergyCalibrationDialogEditsTheMcaChannelsBlock) {
  AssignTheDriver(false);
  ChooseTheSpectrometer();
  EXPECT_EQ(Enabled(kIdSetupEnergyCal), 1);
  CalBlockArray before;
  before.SetEntry(20.0, 1.02, 5.0);
  SpectrometerStruct spectrometer;
  spectrometer.ReadINI();
  ASSERT_TRUE(before.WriteRegistry(spectrometer.mcaName.c_str(), spectrometer.mcaChannel));

  WhenShown<EnergyCalDlg>([](EnergyCalDlg& dialog) {
    EXPECT_EQ(dialog.Working().entries.size(), 1u);
    EXPECT_FALSE(dialog.Button(kIdCorrAssign)->IsEnabled()) << "no document";
    // Add makes 21 keV and edits its energy: 40 keV, then its factor is
    // refused at 0 and taken at 0.98.
    dialog.Grid().Add();
    TypeIntoEdit(dialog.Grid(), "40");
    ASSERT_EQ(dialog.Working().entries.size(), 2u);
    EXPECT_DOUBLE_EQ(dialog.Working().entries[1].energy, 40.0);
    dialog.Grid().Grid().SetCellFocus(2, 2);
    ASSERT_TRUE(dialog.Grid().Grid().StartEdit());
    TypeIntoEdit(dialog.Grid(), "0");
    EXPECT_DOUBLE_EQ(dialog.Working().entries[1].factor, 1.0);
    ASSERT_TRUE(dialog.Grid().Grid().StartEdit());
    TypeIntoEdit(dialog.Grid(), "0.98");
    EXPECT_DOUBLE_EQ(dialog.Working().entries[1].factor, 0.98);
    SaveScreenshot(dialog, "energy_calibration.png");
    Press(dialog, wxID_OK);
  });
  Menu(kIdSetupEnergyCal);
  CalBlockArray after;
  after.ReadRegistry(spectrometer.mcaName.c_str(), spectrometer.mcaChannel);
  ASSERT_EQ(after.entries.size(), 2u);
  EXPECT_DOUBLE_EQ(after.entries[1].factor, 0.98);

  // With a document, Assign EDS takes its calibration after a Yes.
  Spectrum s;
  s.SetNPts(4096);
  s.gain = 10.0;
  s.energy = 40.96;
  auto* doc = new EDSDoc;
  doc->GetSpectrum() = s;
  int asked = 0;
  auto previous = SetCorrectionQuestion([&](const wxString&, const wxString&) { return ++asked > 0; });
  {
    EnergyCalDlg dialog(doc, after, Host().GetTopWindow());
    EXPECT_TRUE(dialog.Button(kIdCorrAssign)->IsEnabled());
    dialog.AssignEDS();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(dialog.Working().entries.size(), 3u);
    EXPECT_DOUBLE_EQ(dialog.Working().entries[2].energy, 40.96);
    EXPECT_NEAR(dialog.Working().entries[2].factor, 1.0, 1e-12);
  }
  SetCorrectionQuestion(previous);
  delete doc;
}

// A view that keeps the hints its document sent it.
class HintRecorder : public wxView {
public:
  void OnDraw(wxDC*) override {}
  void OnUpdate(wxView*, wxObject* hint) override {
    const ViewHint* wrapped = ViewHint::From(hint);
    hints.push_back(wrapped ? wrapped->Hint() : 0);
    const velrixeds::EDSViewKey* key = velrixeds::EDSViewKey::From(hint);
    keys.push_back(key ? key->key : -2);
  }
  std::vector<long> hints;
  std::vector<int> keys;
};

TEST_F(AcquisitionWindowsTest, MarkPeaksOnTheQuickDriftPageTellsTheSpectrumViewsWhichPeaksChanged) {
  QuickDriftStruct drift;
  drift.drifts = {{6.40, 10, 1}, {8.05, 10, 1}};
  Spectrum s;
  s.SetNPts(2048);
  s.gain = 10.0;
  s.energy = 20.48;
  auto* doc = new EDSDoc;
  doc->GetSpectrum() = s;
  auto* recorder = new HintRecorder;
  recorder->SetDocument(doc);
  wxPropertySheetDialog sheet(Host().GetTopWindow(), wxID_ANY, "Edit Acquisition Templates");
  auto* page = new QuickDriftTab(sheet.GetBookCtrl(), doc, drift);
  sheet.GetBookCtrl()->AddPage(page, page->Title());
  page->MarkPeaks();
  EXPECT_EQ(doc->GetSpectrum().markedPks.GetNumPks(), 2u);
  ASSERT_EQ(recorder->hints.size(), 1u);
  EXPECT_EQ(recorder->hints[0], velrixeds::kEDSHintMarkedPeaks);
  EXPECT_EQ(recorder->keys[0], doc->GetGraphViewKey());
  sheet.Destroy();
  // Parted first: a document that loses its last view closes itself.
  recorder->SetDocument(nullptr);
  delete recorder;
  delete doc;
}

TEST_F(AcquisitionWindowsTest, TheQuickDriftPageKeepsItsEntriesInEnergyOrder) {
  QuickDriftStruct drift;
  drift.drifts = {{1.0, 10, 1}, {5.0, 10, 1}, {8.0, 10, 1}};
  drift.date = 1700000000;
  wxPropertySheetDialog sheet(Host().GetTopWindow(), wxID_ANY, "Edit Acquisition Templates");
  sheet.CreateButtons(wxOK | wxCANCEL);
  auto* page = new QuickDriftTab(sheet.GetBookCtrl(), nullptr, drift);
  sheet.GetBookCtrl()->AddPage(page, page->Title());
  sheet.LayoutDialog();
  sheet.Show();
  EXPECT_NE(page->DateText()->GetLabel(), "None");
  for (int id : {kIdCorrAssign, kIdCorrUpdate, kIdCorrMark}) EXPECT_FALSE(page->Button(id)->IsEnabled()) << id;
  page->Grid().Grid().SetCellFocus(1, 1);
  ASSERT_TRUE(page->Grid().Grid().StartEdit());
  TypeIntoEdit(page->Grid(), "10");
  ASSERT_EQ(page->Working().drifts.size(), 3u);
  EXPECT_DOUBLE_EQ(page->Working().drifts[0].energy, 5.0);
  EXPECT_DOUBLE_EQ(page->Working().drifts[2].energy, 10.0);
  EXPECT_EQ(page->DateText()->GetLabel(), "None");
  page->Add();
  TypeIntoEdit(page->Grid(), "-3");
  EXPECT_DOUBLE_EQ(page->Working().drifts[0].energy, 0.0) << "a negative energy becomes 0";
  SaveScreenshot(sheet, "quick_drift.png");
  EXPECT_EQ(drift.drifts.size(), 3u) << "the template changes only when the page is saved";
  ASSERT_TRUE(page->TransferDataFromWindow());
  EXPECT_EQ(drift.drifts.size(), 4u);
  EXPECT_EQ(drift.date, 0);
  sheet.Hide();
}

}  // namespace

