// Runs driven end to end on the simulated spectrometer: the template store,
// the run controller's plan, the acquisition engine with the spectrometer's
// driver plug-in over serial VISA, and the user-interface side of every
// event, on a virtual clock.
#include <chrono>
#include <filesystem>
#include <thread>

#include "devices/clock.h"
#include "harvest/acqkeys.h"
#include "harvest/devblocks.h"
#include "harvest/interfacerun.h"
#include "harvest_test_support.h"
#include "platform/folders.h"
#include "run_test_support.h"
#include "sim/korvan_simulator.h"
#include "visa32/visa.h"

namespace fs = std::filesystem;
using sim::KorvanSimulator;

namespace {

class SimulatedRunTest : public HarvestTest {
protected:
  void SetUp() override {
    HarvestTest::SetUp();
    if (!std::getenv("VELRIX_PROGRAM_DIR")) {
      fs::path exe = fs::read_symlink("/proc/self/exe");
      ::setenv("VELRIX_PROGRAM_DIR", (exe.parent_path().parent_path() / "bin").c_str(), 1);
    }
    // Cases of this program run side by side: each its own device settings
    // subtree and its own serial resource.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    SetDeviceAppKey("Halvex\\HarvestSimTests\\" + std::string(info->name()));
    resource_ = "ASRL" + std::to_string(10 + (::getpid() % 1000)) + "::INSTR";
    SetDeviceClock(&clock_);
    sim_ = std::make_unique<KorvanSimulator>([this] { return clock_.Seconds(); });
    std::string error;
    ASSERT_TRUE(sim_->Start(&error)) << error;
    auto port = platform::RegKey::Create(platform::Hive::LocalMachine,
                                         std::string(kVisaSettingsKey) + "\\" + resource_);
    port.SetString("Device Path", sim_->DevicePath());
    port.SetDWord("Timeout", sim::kTestPortTimeoutMs);

    // The day's instrument logs go to a documents folder of the case's own.
    fs::create_directories(folder_ / "Documents");
    ::setenv("XDG_DOCUMENTS_DIR", (folder_ / "Documents").c_str(), 1);
    const fs::path drivers = folder_ / "drivers";
    fs::create_directories(drivers);
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(drivers, fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(platform::ProgramFolder() / "drivers" / "korvan.hvd", drivers / "korvan.hvd");
    fs::permissions(drivers / "korvan.hvd", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    SetDriverFolder(drivers);

    DeviceDriverInfoStruct assignment;
    assignment.resource = resource_;
    assignment.description = "RS-232 Port";
    assignment.driverFile = "korvan.hvd";
    ASSERT_TRUE(WriteDevices(kInstrumentList, {assignment}));
    ASSERT_TRUE(ReadDevices(kInstrumentList, drivers_));

    spectrometer_.mcaName = spectrometer_.sourceName = spectrometer_.enclosureName = resource_;
    spectrometer_.mcaChannel = spectrometer_.sourceChannel = spectrometer_.enclosureChannel = 0;

    modules_.Append(HarvestRecord());
    control_.SetModules(&modules_);
    UseTemplateForm(false);
  }

  void TearDown() override {
    if (control_.acquisition.IsRunning()) {
      control_.acquisition.SetAbort();
      control_.acquisition.EndThread();
    }
    sim_->Stop();
    SetDeviceClock(nullptr);
    SetDriverFolder({});
    platform::RegKey::Root(platform::Hive::LocalMachine).DeleteTree(std::string(kVisaSettingsKey) + "\\" + resource_);
    HarvestTest::TearDown();
  }

  // A stored template: 30 kV, 0.5 mA, real time, 40 keV over 4096 bins.
  void StoreTemplate(const std::string& name, double seconds) {
    AcqSettings t;
    t.name = name;
    t.spectrum.source.voltage = 30.0;
    t.spectrum.source.current = 0.5;
    t.mcaSettings.time = seconds;
    t.mcaSettings.bins = 4096;
    t.mcaSettings.energy = 40.0;
    t.mcaSettings.timeType = InstrumentCal::realTime;
    ASSERT_TRUE(t.WriteINITemplate(nullptr, nullptr, nullptr, nullptr));
  }

  void AddPosition(const std::string& templ) {
    SamplePosStruct p;
    p.kind = kAcqTemplateKind;
    p.item = templ;
    p.sampleName = "Sample " + templ;
    positions_.push_back(p);
  }

  // Prepares the run on the view's positions and starts the thread.
  void Start(bool sourceOff, bool keepGas = false) {
    view_.status.positions = positions_;
    std::string error;
    ASSERT_TRUE(control_.PrepareRun(drivers_, spectrometer_, view_.status.positions, false, sourceOff, keepGas, true,
                                    &error))
        << error;
    ASSERT_TRUE(control_.acquisition.BeginAcqThread(nullptr, false, kInstrumentList, nullptr))
        << control_.acquisition.errorText;
  }

  // Plays the panel's timer until the run is over, then ends the thread.
  AcqStatusType Poll(std::function<void()> onTick = {}, double limitS = 30) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitS);
    bool more = true;
    while (more && std::chrono::steady_clock::now() < deadline) {
      more = control_.OnTimer(view_);
      if (onTick) onTick();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    EXPECT_FALSE(more) << "the run did not end";
    if (more) control_.acquisition.SetAbort();
    return control_.acquisition.EndThread();
  }

  int StateOf(size_t position, size_t templ = 0) const {
    return view_.status.positions.at(position).templates.at(templ).state;
  }

  ManualClock clock_;
  std::unique_ptr<KorvanSimulator> sim_;
  std::string resource_;
  std::vector<DeviceDriverInfoStruct> drivers_;
  SpectrometerStruct spectrometer_;
  velrix::ModuleList modules_;
  AcqControlStruct control_;
  std::vector<SamplePosStruct> positions_;
  RecordingView view_;
};

TEST_F(SimulatedRunTest, ATemplateRunProducesItsSpectrum) {
  // Either the source stays on and the gas too (no final step), or both
  // are switched off in a final step.
  for (bool sourceOff : {false, true}) {
    SCOPED_TRACE(sourceOff);
    TearDown();
    SetUp();
    positions_.clear();
    view_ = RecordingView();
    StoreTemplate("Brass", 8.0);
    AddPosition("Brass");
    Start(sourceOff, !sourceOff);
    double kVWhileAcquiring = 0;
    AcqStatusType status = Poll([&] {
      if (sim_->Measuring()) kVWhileAcquiring = sim_->VoltageKV();
    });
    ASSERT_EQ(status, AcqComplete) << control_.acquisition.errorDevice << ": " << control_.acquisition.errorText;

    EXPECT_DOUBLE_EQ(kVWhileAcquiring, 30.0) << "the template's source voltage";
    EXPECT_EQ(sim_->HighVoltageOn(), !sourceOff);
    std::vector<std::string> expected = {"Setting Parameters:Voltage=30 kV, Current=0.5 mA",
                                         "Getting status from instruments...", "Acquiring spectrum...",
                                         sourceOff ? "Shutting down source..." : "Completing acquisition..."};
    EXPECT_EQ(view_.texts, expected);
    EXPECT_EQ(view_.states, (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}}));
    EXPECT_EQ(StateOf(0), AcqTemplatePosStruct::done);

    // The document spectrum: the template's channels, range and time.
    EXPECT_GT(view_.dataCalls, 0);
    const velrixeds::Spectrum& s = view_.spectrum;
    ASSERT_EQ(s.GetNPts(), 4096u);
    EXPECT_DOUBLE_EQ(s.countTime, 8.0);
    EXPECT_GT(s.liveTime, 0.0);
    EXPECT_LE(s.liveTime, s.countTime);
    EXPECT_DOUBLE_EQ(s.energy, 40.0);
    EXPECT_DOUBLE_EQ(s.gain, 40000.0 / 4096);
    uint64_t total = 0;
    for (uint32_t c : s.counts) total += c;
    EXPECT_GT(total, 1000u);
    // Handed to this module's own result hook with the document.
    const SamplePosStruct& done = view_.status.positions[0];
    EXPECT_EQ(done.resultDoc, view_.document);
    EXPECT_EQ(done.spectrum.counts, s.counts);
    EXPECT_EQ(view_.raised, 1);
    // The instruments were read back before and after configuring.
    EXPECT_DOUBLE_EQ(control_.acquisition.sourceState.voltage, 30.0);
    EXPECT_EQ(control_.acquisition.sourceState.generatorOn, !sourceOff);
  }
}

TEST_F(SimulatedRunTest, ANewTemplateBringsAColdTubeToItsSettingsWithinAMinute) {
  // A template as Add stores it with nothing stored before: the
  // spectrometer's default spectrum settings, no device blocks (the
  // generator keeps its default rise rates).
  SpectrometerStruct fresh;
  AcqSettings t;
  t.Clear(fresh.spectrum);
  t.name = "First";
  ASSERT_TRUE(t.WriteINITemplate(nullptr, nullptr, nullptr, nullptr));
  AddPosition("First");
  Start(true);
  const double start = clock_.Seconds();
  double reached = -1, kV = 0, mA = 0;
  AcqStatusType status = Poll([&] {
    if (reached < 0 && sim_->Measuring()) {
      reached = clock_.Seconds();
      kV = sim_->VoltageKV();
      mA = sim_->CurrentMA();
    }
  });
  ASSERT_EQ(status, AcqComplete) << control_.acquisition.errorDevice << ": " << control_.acquisition.errorText;
  EXPECT_DOUBLE_EQ(kV, fresh.spectrum.source.voltage);
  EXPECT_DOUBLE_EQ(mA, fresh.spectrum.source.current);
  ASSERT_GT(reached, start);
  EXPECT_LT(reached - start, 60.0) << "seconds from the start of the run to the acquisition";
}

TEST_F(SimulatedRunTest, AbortDuringTheAcquisitionStopsPromptly) {
  StoreTemplate("Long", 1000.0);
  AddPosition("Long");
  Start(true);
  bool aborted = false;
  double virtualAtAbort = 0;
  AcqStatusType status = Poll([&] {
    if (!aborted && sim_->Measuring()) {
      aborted = true;
      virtualAtAbort = clock_.Seconds();
      control_.acquisition.SetAbort();
    }
  });
  ASSERT_TRUE(aborted);
  EXPECT_EQ(status, AcqAborted);
  EXPECT_LT(clock_.Seconds() - virtualAtAbort, 5.0) << "the measurement did not run on";
  EXPECT_EQ(StateOf(0), AcqTemplatePosStruct::running) << "never marked done";
  EXPECT_EQ(view_.status.positions[0].resultDoc, nullptr) << "nothing handed over";
  EXPECT_FALSE(sim_->ShutterOpen()) << "the instruments are left safe";
}

TEST_F(SimulatedRunTest, AnInstrumentThatStopsAnsweringFailsTheRunAndKeepsEarlierResults) {
  StoreTemplate("First", 4.0);
  StoreTemplate("Second", 4.0);
  AddPosition("First");
  AddPosition("Second");
  Start(true);
  std::vector<uint32_t> firstCounts;
  view_.onState = [&](int runTemplate, int state) {
    // The first spectrum is in; the instrument goes silent at the next read-out.
    if (runTemplate == 0 && state == AcqTemplatePosStruct::done) {
      firstCounts = view_.spectrum.counts;
      sim_->InjectFault(KorvanSimulator::Fault::Silent, "SS");
    }
  };
  EXPECT_EQ(Poll(), AcqError);
  EXPECT_NE(control_.acquisition.errorText.find("Timeout condition."), std::string::npos)
      << control_.acquisition.errorText;
  ASSERT_FALSE(firstCounts.empty());
  EXPECT_EQ(StateOf(0), AcqTemplatePosStruct::done);
  EXPECT_EQ(view_.status.positions[0].resultDoc, view_.document);
  EXPECT_EQ(view_.status.positions[0].spectrum.counts, firstCounts) << "the first result stays as acquired";
  EXPECT_NE(StateOf(1), AcqTemplatePosStruct::done);
  EXPECT_EQ(view_.status.positions[1].resultDoc, nullptr) << "no result from the failed read-out";
}

// --- Instrument actions outside template runs -------------------------------

// Plays the Instrument Interface dialog's timer until the action is over.
AcqStatusType PollInterface(InterfaceRun& run, std::vector<std::string>* statuses = nullptr) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (run.Poll() && std::chrono::steady_clock::now() < deadline) {
    if (statuses && (statuses->empty() || statuses->back() != run.Status())) statuses->push_back(run.Status());
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  return run.Finish();
}

TEST_F(SimulatedRunTest, InstrumentActionsSwitchTheSourceAndTheGasAndReadThemBack) {
  ASSERT_TRUE(spectrometer_.WriteINI());
  InterfaceRun run(control_.acquisition);
  InterfaceRequest on;
  on.mode = kSourceOn;
  on.voltage = 35.0;
  on.current = 0.4;
  ASSERT_TRUE(run.Start(on)) << control_.acquisition.errorText;
  EXPECT_EQ(run.Status(), "Powering up x-ray source...");
  std::vector<std::string> statuses;
  ASSERT_EQ(PollInterface(run, &statuses), AcqComplete) << control_.acquisition.errorText;
  EXPECT_TRUE(sim_->HighVoltageOn());
  EXPECT_DOUBLE_EQ(sim_->VoltageKV(), 35.0);
  EXPECT_FALSE(sim_->ShutterOpen()) << "switching the source on leaves the shutter";
  // While the generator ramps the status shows the newest values.
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back().rfind("Current Energy=", 0), 0u) << statuses.back();

  InterfaceRequest read;
  read.mode = kReadSource;
  ASSERT_TRUE(run.Start(read));
  ASSERT_EQ(PollInterface(run), AcqComplete) << control_.acquisition.errorText;
  EXPECT_DOUBLE_EQ(control_.acquisition.sourceState.voltage, 35.0);
  EXPECT_NEAR(control_.acquisition.sourceState.current, 0.4, 1e-9);

  for (bool gas : {true, false}) {
    InterfaceRequest set;
    set.mode = kSetGas;
    set.gasOn = gas;
    ASSERT_TRUE(run.Start(set));
    EXPECT_EQ(run.Status(), gas ? "Turning on gas..." : "Turning off gas...");
    ASSERT_EQ(PollInterface(run), AcqComplete) << control_.acquisition.errorText;
    EXPECT_EQ(sim_->GasOn(), gas);
    InterfaceRequest state;
    state.mode = kReadEnclosure;
    ASSERT_TRUE(run.Start(state));
    ASSERT_EQ(PollInterface(run), AcqComplete);
    EXPECT_EQ(control_.acquisition.enclosureState.gasOn, gas);
  }

  InterfaceRequest off;
  off.mode = kSourceOff;
  ASSERT_TRUE(run.Start(off));
  ASSERT_EQ(PollInterface(run), AcqComplete);
  EXPECT_FALSE(sim_->HighVoltageOn());
}

TEST_F(SimulatedRunTest, AnAbortedOrFailingActionEndsOnlyAfterItsThread) {
  ASSERT_TRUE(spectrometer_.WriteINI());
  InterfaceRun run(control_.acquisition);
  InterfaceRequest on;
  on.mode = kSourceOn;
  on.voltage = 40.0;
  on.current = 1.0;
  ASSERT_TRUE(run.Start(on));
  run.Abort();
  EXPECT_EQ(run.Status(), "Aborting...");
  EXPECT_EQ(PollInterface(run), AcqAborted);
  EXPECT_FALSE(control_.acquisition.IsRunning()) << "the thread object is gone";

  // The line goes silent: the action fails with the instrument's message
  // and the controller is free for the next one.
  sim_->InjectFault(KorvanSimulator::Fault::Silent);
  InterfaceRequest read;
  read.mode = kReadSource;
  ASSERT_TRUE(run.Start(read));
  EXPECT_EQ(PollInterface(run), AcqError);
  EXPECT_FALSE(control_.acquisition.errorText.empty());
  EXPECT_FALSE(control_.acquisition.IsRunning());
}

TEST_F(SimulatedRunTest, ThePortHolderKeepsTheSourceOpenUntilReleased) {
  ASSERT_TRUE(spectrometer_.WriteINI());
  PortHolderRun holder;
  ASSERT_TRUE(holder.Start()) << holder.Acquisition().errorText;
  EXPECT_TRUE(holder.IsHolding());
  // Once the holder has opened the instrument (its thread waits), a run on
  // the same instrument shares the port.
  const auto opened = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!holder.Acquisition().IsWaiting() && std::chrono::steady_clock::now() < opened)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(holder.Acquisition().IsWaiting()) << holder.Acquisition().errorText;
  InterfaceRun run(control_.acquisition);
  InterfaceRequest on;
  on.mode = kSourceOn;
  on.voltage = 30.0;
  on.current = 0.5;
  ASSERT_TRUE(run.Start(on));
  ASSERT_EQ(PollInterface(run), AcqComplete) << control_.acquisition.errorText;
  EXPECT_TRUE(sim_->HighVoltageOn());
  EXPECT_TRUE(holder.IsHolding());
  holder.Release();
  EXPECT_FALSE(holder.IsHolding()) << "Release returns once the thread has ended";
  EXPECT_FALSE(holder.Acquisition().IsAcqRunning());
}

TEST_F(SimulatedRunTest, ARunStartedWhileThePortHolderOpensTheSourceReadsOnlyItsOwnReplies) {
  // The holder's thread opens the source (line settings, flush, BR, OK, RT)
  // on the port the run's instruments share, while the run's thread opens
  // its own sessions and configures them. Each command and its reply must
  // stay together: a reply read by the other session ("!BR" as the answer
  // to "OK") fails one side.
  ASSERT_TRUE(spectrometer_.WriteINI());
  StoreTemplate("Brass", 2.0);
  AddPosition("Brass");
  // Every reply comes a little late, so that the other thread is at the
  // port while a command waits for its answer.
  sim_->SetReplyDelay(std::chrono::milliseconds(2));
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    view_ = RecordingView();
    PortHolderRun holder;
    ASSERT_TRUE(holder.Start()) << holder.Acquisition().errorText;
    Start(false, true);
    const AcqStatusType status = Poll();
    EXPECT_EQ(status, AcqComplete) << control_.acquisition.errorDevice << ": " << control_.acquisition.errorText;
    EXPECT_EQ(StateOf(0), AcqTemplatePosStruct::done);
    // The holder opened its instrument and waits, holding it.
    const auto opened = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (holder.Acquisition().IsAcqRunning() && !holder.Acquisition().IsWaiting() &&
           std::chrono::steady_clock::now() < opened)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(holder.Acquisition().IsAcqRunning()) << holder.Acquisition().errorText;
    EXPECT_TRUE(holder.Acquisition().IsWaiting());
    EXPECT_TRUE(holder.Acquisition().errorText.empty()) << holder.Acquisition().errorText;
    holder.Release();
    if (HasFailure()) break;
  }
}

}  // namespace

