// What the tests of the built-in back ends share: the library settings
// pointed at the simulators, the injectable clock, and a run of the
// acquisition engine to its end.
#pragma once

#include "devices/clock.h"
#include "devices/drivers.h"
#include "devices/engine.h"
#include "devices/handeldev.h"
#include "devices/nidaqdev.h"
#include "devices/nidaqmxdev.h"
#include "devices/vendorlib.h"
#include "platform/registry.h"
#include "sim/handel_sim.h"
#include "sim/nidaq_sim.h"
#include "sim/nidaqmx_sim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace builtin_fixture {
namespace fs = std::filesystem;

inline std::string Calls(int (*log)(char*, int)) {
  std::string text(static_cast<size_t>(log(nullptr, 0)) + 1, '\0');
  log(text.data(), static_cast<int>(text.size()));
  text.resize(text.size() - 1);
  return text;
}

inline void SetLibrary(const char* windowsName, const std::string& path) {
  auto key = platform::RegKey::Create(platform::Hive::CurrentUser, InstrumentLibrariesKeyPath());
  if (path.empty()) key.DeleteValue(windowsName);
  else key.SetString(windowsName, path);
}

// Each case starts from the simulators' defaults, with both libraries set.
class BuiltInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLibrary(kNIDAQmxLibrary, NIDAQMX_SIM_PATH);
    SetLibrary(kHandelLibrary, HANDEL_SIM_PATH);
    SetLibrary(kNIDAQLibrary, NIDAQ_SIM_PATH);
    SimMxReset();
    SimDaqReset();
    SimHandelReset();
    platform::RegKey::Root(platform::Hive::CurrentUser).DeleteTree("Software\\" + GetDeviceAppKey() + "\\Test");
    SetDeviceClock(&clock);
  }
  void TearDown() override { SetDeviceClock(nullptr); }

  // Lets the engine run to its end, handing on every finished step after
  // calling atStep with the step's index; poll is called all the while, as
  // the user interface drains the rings.
  template <class F, class P = void (*)()>
  AcqStatusType RunToEnd(DataAcqStruct& run, F atStep, P poll = [] {}) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (run.IsAcqRunning() && std::chrono::steady_clock::now() < deadline) {
      poll();
      if (run.IsWaiting()) {
        atStep(run.GetCurrentEvent());
        run.SetEndEvent();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_FALSE(run.IsAcqRunning());
    if (run.IsAcqRunning()) run.SetAbort();
    return run.EndThread();
  }

  fs::path FirmwareFile() {
    fs::path p = fs::path(std::getenv("VELRIX_CONFIG_DIR")) / "saturn.fdd";
    std::ofstream(p) << "simulated firmware\n";
    return p;
  }

  ManualClock clock{100.0};
};

inline IODeviceStruct Entry(int key, std::vector<DevProperty> properties, double rate = 0, unsigned points = 1) {
  IODeviceStruct d;
  d.key = key;
  d.properties = std::move(properties);
  d.SetAcqProps(rate, points);
  return d;
}

inline DeviceDriverInfoStruct Builtin(const char* resource) {
  DeviceDriverInfoStruct d;
  d.resource = resource;
  return d;
}

class FactoryRun : public DataAcqStruct {
 public:
  bool Start() { return BeginAcqThread(nullptr, false, "Test", nullptr); }
};

}  // namespace builtin_fixture
