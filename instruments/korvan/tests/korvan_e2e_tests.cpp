// The spectrometer path end to end: the driver folder holds the plug-in,
// the assignment store points a serial resource at the simulated
// spectrometer's pseudo-terminal, and the acquisition engine runs steps on
// its own thread on a virtual clock.
#include "devices/clock.h"
#include "devices/engine.h"
#include "platform/archive.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "sim/korvan_simulator.h"
#include "visa32/visa.h"

#include <gtest/gtest.h>

#include <iostream>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using sim::KorvanSimulator;

namespace {

constexpr const char* kList = "Velrix EDS";
constexpr const char* kResource = "ASRL1::INSTR";

DevProperty Prop(const char* name, DevPropertyStruct v) { return DevProperty(name, v); }

IODeviceStruct Entry(int key, std::vector<DevProperty> props, unsigned points = 1, double rate = 0) {
  IODeviceStruct d;
  d.key = key;
  d.properties = std::move(props);
  d.SetAcqProps(rate, points);
  return d;
}

// The program folder holds the plug-in and the VISA library; tests run from
// build/tests beside build/bin.
void EnsureProgramDir() {
  if (std::getenv("VELRIX_PROGRAM_DIR")) return;
  fs::path exe = fs::read_symlink("/proc/self/exe");
  ::setenv("VELRIX_PROGRAM_DIR", (exe.parent_path().parent_path() / "bin").c_str(), 1);
}

class KorvanRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureProgramDir();
    platform::Registry::ResetForTests();
    SetDeviceClock(&clock_);
    sim_ = std::make_unique<KorvanSimulator>([this] { return clock_.Seconds(); });
    std::string error;
    ASSERT_TRUE(sim_->Start(&error)) << error;
    auto port = platform::RegKey::Create(platform::Hive::LocalMachine,
                                         std::string(kVisaSettingsKey) + "\\" + kResource);
    port.SetString("Device Path", sim_->DevicePath());
    port.SetDWord("Timeout", sim::kTestPortTimeoutMs);

    // A private driver folder that holds the plug-in.
    folder_ = fs::temp_directory_path() / ("korvan-drivers-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(platform::ProgramFolder() / "drivers" / "korvan.hvd", folder_ / "korvan.hvd");
    fs::permissions(folder_ / "korvan.hvd", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    SetDriverFolder(folder_);

    DeviceDriverInfoStruct assignment;
    assignment.resource = kResource;
    assignment.description = "RS-232 Port 1";
    assignment.driverFile = "korvan.hvd";
    ASSERT_TRUE(WriteDevices(kList, {assignment}));
    ASSERT_TRUE(ReadDevices(kList, assigned_));
    ASSERT_EQ(assigned_.size(), 1u);
    ASSERT_EQ(assigned_[0].instrument, "Korvan RCL Interface");

    acq_.devices = {IODevInfoStruct(assigned_[0], "MCA Counts", 0, 1),
                    IODevInfoStruct(assigned_[0], "X-ray Source", 0, 0),
                    IODevInfoStruct(assigned_[0], "XRF Enclosure", 0, 0)};
    logPath_ = (folder_ / "instruments.log").string();
  }

  void TearDown() override {
    if (acq_.IsRunning()) {
      acq_.SetAbort();
      acq_.EndThread();
    }
    sim_->Stop();
    SetDeviceClock(nullptr);
    SetDriverFolder({});
    fs::remove_all(folder_);
  }

  static std::vector<DevProperty> McaProps(double seconds) {
    return {Prop("Time (seconds)", PropDouble(seconds)), Prop("Energy (keV)", PropDouble(40)),
            Prop("Runtime Time Type", PropBool(true)), Prop("Zero Peak Frequency 1kHz", PropBool(true))};
  }
  static std::vector<DevProperty> SourceProps(double kV, double mA, bool on) {
    return {Prop("Voltage (kV)", PropDouble(kV)), Prop("Current (mA)", PropDouble(mA)),
            Prop("Generator On", PropBool(on)), Prop("Shutter Open", PropBool(on))};
  }

  // Plays the user-interface thread: drains the rings, releases each
  // finished step, and gives up after a real-time limit.
  // A reader that is not eager takes the points only once a step has
  // finished, as a busy window does.
  AcqStatusType Drive(std::function<void(int step)> onStep = {}, double limitS = 10, bool eager = true) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitS);
    while (acq_.IsAcqRunning() && std::chrono::steady_clock::now() < deadline) {
      if (eager) Drain();
      if (acq_.IsWaiting()) {
        Drain();
        if (onStep) onStep(acq_.GetCurrentEvent());
        acq_.SetEndEvent();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_FALSE(acq_.IsAcqRunning()) << "the run did not end";
    if (acq_.IsAcqRunning()) acq_.SetAbort();
    Drain();
    return acq_.EndThread();
  }

  void Drain() {
    for (auto& step : acq_.steps)
      for (auto& d : step.devices) {
        if (!d.device || d.key != 0) continue;
        DataPt p;
        while (d.device->Ring().GetLastPt(p)) spectra_.push_back(p);
      }
  }

  std::string Log() const {
    std::ifstream in(logPath_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  ManualClock clock_;
  std::unique_ptr<KorvanSimulator> sim_;
  fs::path folder_;
  std::vector<DeviceDriverInfoStruct> assigned_;
  DataAcqStruct acq_;
  std::string logPath_;
  std::vector<DataPt> spectra_;
};

TEST_F(KorvanRunTest, RampsAcquiresAndSwitchesOff) {
  EventStruct prepare;  // gas on, generator to 40 kV and 0.5 mA
  prepare.devices = {Entry(1, SourceProps(40, 0.5, true)),
                     Entry(2, {Prop("Gas On", PropBool(true)), Prop("Gas Delay (seconds)", PropDouble(15))})};
  EventStruct measure;
  measure.devices = {Entry(0, McaProps(10))};
  EventStruct shutDown;
  shutDown.devices = {Entry(1, SourceProps(0, 0, false))};
  acq_.steps = {prepare, measure, shutDown};

  double kVAfterRamp = 0;
  bool gasAfterPrepare = false;
  ASSERT_TRUE(acq_.BeginAcqThread(logPath_.c_str(), false, kList, "Test run")) << acq_.errorText;
  AcqStatusType status = Drive([&](int step) {
    if (step == 0) {
      kVAfterRamp = sim_->VoltageKV();
      gasAfterPrepare = sim_->GasOn();
    }
  });
  EXPECT_EQ(status, AcqComplete) << acq_.errorDevice << ": " << acq_.errorText;
  if (status != AcqComplete) {
    auto cmds = sim_->Commands();
    for (size_t i = 0; i < cmds.size() && i < 60; ++i) std::cerr << cmds[i] << "\n";
    std::cerr << "... " << cmds.size() << " commands, clock " << clock_.Seconds() << "\n";
  }
  EXPECT_DOUBLE_EQ(kVAfterRamp, 40.0);
  EXPECT_TRUE(gasAfterPrepare);
  EXPECT_FALSE(sim_->HighVoltageOn()) << "switched off by the last step";

  ASSERT_FALSE(spectra_.empty());
  const DataPt& last = spectra_.back();
  ASSERT_EQ(last.size(), 3u + 4096u);
  const double real = last[0], live = last[1];
  EXPECT_DOUBLE_EQ(real, 10.0);
  // The live time from the zero peak is the simulator's, less than the
  // real time by the dead time of its count rate.
  EXPECT_NEAR(live, sim_->LiveSeconds(), 0.01);
  EXPECT_LT(live, 0.99 * real);
  EXPECT_DOUBLE_EQ(last[2], 40.0) << "energy range";
  // The Fe K-alpha line at 6.40 keV of the steel in the beam stands out of
  // the continuum (0 keV lies at the simulator's zero channel).
  auto channelOf = [](double keV) { return 3 + KorvanSimulator::kZeroChannel + static_cast<int>(keV / 40.0 * 4096); };
  double peak = 0, beside = 0;
  for (int c = channelOf(6.3); c <= channelOf(6.5); ++c) peak += last[c];
  for (int c = channelOf(5.6); c <= channelOf(5.8); ++c) beside += last[c];
  EXPECT_GT(peak, 5 * beside + 100);

  // The ramp went up by at most one rise rate (10 kV) per step.
  std::vector<std::string> ups;
  for (const auto& c : sim_->Commands())
    if (c.rfind("HV UP ", 0) == 0) ups.push_back(c);
  ASSERT_GE(ups.size(), 4u);
  EXPECT_EQ(ups[0], "HV UP 10000");
  EXPECT_EQ(ups[3], "HV UP 40000");

  std::string log = Log();
  EXPECT_NE(log.find("Halvex Instrumentation Log File"), std::string::npos);
  EXPECT_NE(log.find("Before Call:viWrite("), std::string::npos);
  EXPECT_NE(log.find("WriteString($SS 0 1 1 4096"), std::string::npos);
}

TEST_F(KorvanRunTest, AReaderThatLagsStillGetsTheLastReadOut) {
  EventStruct prepare;
  prepare.devices = {Entry(1, SourceProps(30, 0.5, true))};
  EventStruct measure;
  measure.devices = {Entry(0, McaProps(6))};
  acq_.steps = {prepare, measure};
  ASSERT_TRUE(acq_.BeginAcqThread(logPath_.c_str(), false, kList, "Test run")) << acq_.errorText;
  EXPECT_EQ(Drive({}, 10, false), AcqComplete) << acq_.errorDevice << ": " << acq_.errorText;
  ASSERT_FALSE(spectra_.empty());
  // The newest read-out replaced those not taken yet.
  EXPECT_DOUBLE_EQ(spectra_.back()[0], 6.0) << "the final read-out of the run";
}

TEST_F(KorvanRunTest, AbortStopsARunningMeasurementPromptly) {
  EventStruct measure;
  measure.devices = {Entry(0, McaProps(1000))};
  acq_.steps = {measure};
  ASSERT_TRUE(acq_.BeginAcqThread(nullptr, false, kList, nullptr)) << acq_.errorText;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!sim_->Measuring() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(sim_->Measuring());
  const double virtualAtAbort = clock_.Seconds();
  acq_.SetAbort();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Drive({}, 10), AcqAborted);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_LT(clock_.Seconds() - virtualAtAbort, 5.0) << "the measurement did not run on";
}

// Faults of the line: each ends the run as failed with a clear error and no
// spectrum from the broken read-out.
TEST_F(KorvanRunTest, LineFaultsFailTheRun) {
  struct Case {
    KorvanSimulator::Fault fault;
    const char* on;
    const char* error;
  };
  const Case cases[] = {
      {KorvanSimulator::Fault::Silent, "SS", "Timeout condition."},
      {KorvanSimulator::Fault::Garbage, "MS", "Bad response when getting command type 3"},
      {KorvanSimulator::Fault::StaleReply, "SS", "Bad response when setting command type 2"},
      {KorvanSimulator::Fault::ShortBlock, "SS", "Invalid spectrum block"},
      {KorvanSimulator::Fault::Hangup, "SS", "Input/Output Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    TearDown();
    SetUp();
    spectra_.clear();
    EventStruct measure;
    measure.devices = {Entry(0, McaProps(5))};
    acq_.steps = {measure};
    sim_->InjectFault(c.fault, c.on);
    ASSERT_TRUE(acq_.BeginAcqThread(nullptr, false, kList, nullptr)) << acq_.errorText;
    EXPECT_EQ(Drive({}, 30), AcqError);
    EXPECT_NE(acq_.errorText.find(c.error), std::string::npos) << acq_.errorText;
    EXPECT_TRUE(spectra_.empty()) << "no spectrum from a broken read-out";
  }
}

// A live-time measurement counts its time on the zero peak's pulses: with
// the zero peak off (a new template's setting) nothing is sent and the run
// fails with a text that names the setting and the page that holds it.
TEST_F(KorvanRunTest, ALiveTimeRunWithoutZeroPeakSaysWhichSettingToChange) {
  EventStruct measure;
  measure.devices = {Entry(0, {Prop("Time (seconds)", PropDouble(5)), Prop("Livetime Time Type", PropBool(true)),
                               Prop("Zero Peak Frequency 0Hz", PropBool(true))})};
  acq_.steps = {measure};
  ASSERT_TRUE(acq_.BeginAcqThread(nullptr, false, kList, nullptr)) << acq_.errorText;
  EXPECT_EQ(Drive({}, 30), AcqError);
  for (const char* part : {"live time", "Zero Peak Frequency (Hz)", "\"MCA and Detector\"", "Acquire Spectrum"})
    EXPECT_NE(acq_.errorText.find(part), std::string::npos) << part << " in: " << acq_.errorText;
  EXPECT_TRUE(spectra_.empty());
}

// A range energy beyond what an "!ME" reply encodes (a non-negative int of
// eV) is a bad reply, not a number to subtract from.
TEST_F(KorvanRunTest, RangeEnergiesOutsideTheirEncodingFailTheRun) {
  for (long bad : {std::numeric_limits<long>::min(), -1L, 1L << 40}) {
    SCOPED_TRACE(bad);
    TearDown();
    SetUp();
    sim_->SetRangeEnergies({bad, 40000});
    EventStruct measure;
    measure.devices = {Entry(0, McaProps(5))};
    acq_.steps = {measure};
    ASSERT_TRUE(acq_.BeginAcqThread(nullptr, false, kList, nullptr)) << acq_.errorText;
    EXPECT_EQ(Drive({}, 30), AcqError);
  }
}

// The sample changer moves to the step's position before the step goes on;
// a position the changer does not have, one that cannot exist and a changer
// that does not answer each fail the run with a text naming the position,
// and position 0 (a run without one) leaves the changer where it stands.
// The runs follow one another on the same engine, as the positions of a
// sequence do: each run sends its own move, after a failed run too.
TEST_F(KorvanRunTest, SampleChangerMovesToTheStepsPosition) {
  const struct {
    int position;
    KorvanSimulator::Fault fault;
    AcqStatusType status;
    const char* error;  // part of the run's error text; empty for none
    int finalPosition;  // where the simulated changer stands afterwards
  } cases[] = {
      {99, KorvanSimulator::Fault::None, AcqError, "The sample changer refused position 99 (reply !ER SC 99)", 1},
      {3, KorvanSimulator::Fault::None, AcqComplete, "", 3},
      {2, KorvanSimulator::Fault::None, AcqComplete, "", 2},
      {0, KorvanSimulator::Fault::None, AcqComplete, "", 2},
      {-1, KorvanSimulator::Fault::None, AcqError, "There is no sample position -1", 2},
      // Last: the changer stays silent from then on.
      {4, KorvanSimulator::Fault::Silent, AcqError,
       "The sample changer did not answer the move to position 4: Timeout condition.", 2},
  };
  acq_.devices.push_back(IODevInfoStruct(assigned_[0], "Sample Changer", 0, 0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    spectra_.clear();
    EventStruct move;
    move.devices = {Entry(3, {Prop("Sample Position", PropInt(c.position))})};
    EventStruct measure;
    measure.devices = {Entry(0, McaProps(2))};
    acq_.steps = {move, measure};
    acq_.errorText.clear();
    if (c.fault != KorvanSimulator::Fault::None) sim_->InjectFault(c.fault, "SC ");
    const size_t before = sim_->Commands().size();
    ASSERT_TRUE(acq_.BeginAcqThread(nullptr, false, kList, nullptr)) << acq_.errorText;
    int positionAfterMove = -1;
    EXPECT_EQ(Drive([&](int step) {
                if (step == 0) positionAfterMove = sim_->SamplePosition();
              }, 30),
              c.status)
        << acq_.errorText;
    if (c.status == AcqComplete) {
      EXPECT_EQ(positionAfterMove, c.finalPosition) << "moved before the measurement";
      EXPECT_TRUE(acq_.errorText.empty()) << acq_.errorText;
      EXPECT_FALSE(spectra_.empty()) << "measured after the move";
    } else {
      EXPECT_NE(acq_.errorText.find(c.error), std::string::npos) << acq_.errorText;
      EXPECT_TRUE(spectra_.empty()) << "no measurement after a failed move";
    }
    EXPECT_EQ(sim_->SamplePosition(), c.finalPosition);
    const auto commands = sim_->Commands();
    std::vector<std::string> moves;
    for (size_t i = before; i < commands.size(); ++i)
      if (commands[i].rfind("SC ", 0) == 0) moves.push_back(commands[i]);
    if (c.position >= 1)
      EXPECT_EQ(moves, std::vector<std::string>{"SC " + std::to_string(c.position)}) << "this run's one move";
    else
      EXPECT_TRUE(moves.empty()) << "a position below 1 is never sent";
  }
}

// Two devices of the spectrometer on its one serial line, each asked from a
// thread of its own (as the Port Holder and a run are): every command gets
// its own reply, never the other thread's.
TEST_F(KorvanRunTest, TwoThreadsOnOneLineEachGetTheirOwnReplies) {
  acq_.devices.push_back(IODevInfoStruct(assigned_[0], "Sample Changer", 0, 0));
  sim_->MoveTo(4);
  DriverHandle driver;
  ASSERT_TRUE(assigned_[0].LoadDriver(driver));
  std::unique_ptr<BaseEventDevice> changer(acq_.devices[3].LoadDevice(kList, driver, nullptr));
  std::unique_ptr<BaseEventDevice> enclosure(acq_.devices[2].LoadDevice(kList, driver, nullptr));
  ASSERT_TRUE(changer && enclosure);
  ASSERT_TRUE(changer->Open()) << changer->GetErrorStr();
  ASSERT_TRUE(enclosure->Open()) << enclosure->GetErrorStr();
  const int position = changer->GetPropertyPos("Sample Position");
  const int gas = enclosure->GetPropertyPos("Gas On");
  ASSERT_GT(position, 0);
  ASSERT_GT(gas, 0);
  std::vector<std::string> wrong[2];
  auto ask = [&](int who, BaseEventDevice& device, int index) {
    for (int i = 0; i < 150; ++i) {
      DevPropertyStruct value{};
      if (!device.GetProperty(index, value)) {
        wrong[who].push_back(device.GetErrorStr());
        device.ClearError();
      } else if (who == 0 && value.i != 4) {
        wrong[who].push_back("position " + std::to_string(value.i));
      } else if (who == 1 && value.b) {
        wrong[who].push_back("gas on");
      }
    }
  };
  std::thread other(ask, 1, std::ref(*enclosure), gas);
  ask(0, *changer, position);
  other.join();
  for (const auto& list : wrong) EXPECT_TRUE(list.empty()) << list.size() << " wrong, first: " << list.front();
  changer->Close();
  enclosure->Close();
}

// Settings blocks of the MCA and the enclosure: values beyond the settings
// pages' ranges are clamped when read, and NaN keeps the value held before.
TEST_F(KorvanRunTest, SettingsBlocksAreClampedToTheirRanges) {
  DriverHandle driver;
  ASSERT_TRUE(assigned_[0].LoadDriver(driver));
  const struct {
    int device;  // index into acq_.devices
    const char* property;
    double stored, read;
  } cases[] = {
      {0, "Gain Ballance Correction", std::numeric_limits<double>::quiet_NaN(), 1.0},
      {0, "Gain Ballance Correction", 1e300, 1.05},
      {0, "Gain Ballance Correction", -7.0, 0.95},
      {0, "Gain Ballance Correction", 1.01, 1.01},
      {2, "Gas Delay (seconds)", 1e300, 600.0},
      {2, "Gas Delay (seconds)", -5.0, 0.0},
      {2, "Gas Delay (seconds)", 30.0, 30.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.property << " " << c.stored);
    std::unique_ptr<BaseEventDevice> device(acq_.devices[c.device].LoadDevice(kList, driver, nullptr));
    ASSERT_TRUE(device);
    const int index = device->GetPropertyPos(c.property);
    ASSERT_GT(index, 0);
    ASSERT_TRUE(device->SetProperty(index, PropDouble(1.0)));
    platform::Archive out;
    device->Serialize(out);
    std::vector<uint8_t> block = out.TakeBuffer();
    // The value is the block's last double.
    ASSERT_GE(block.size(), 28u);
    std::memcpy(block.data() + block.size() - 8, &c.stored, 8);
    platform::Archive in(std::move(block));
    device->Serialize(in);
    DevPropertyStruct value{};
    ASSERT_TRUE(device->GetProperty(index, value));
    EXPECT_EQ(value.dbl, c.read);
  }
}

TEST_F(KorvanRunTest, UnassignedDriverFailsToLoad) {
  acq_.devices[0].driver.driverFile = "missing.hvd";
  acq_.steps = {EventStruct{}};
  EXPECT_FALSE(acq_.BeginAcqThread(nullptr, false, kList, nullptr));
  EXPECT_EQ(acq_.errorText, "Unable to load device driver missing.hvd");
}

}  // namespace
