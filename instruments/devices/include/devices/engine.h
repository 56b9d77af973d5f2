// The acquisition engine: loads a run's devices, opens them and runs the
// run's steps on a thread of its own, scheduling every device's points at
// its rate, while the user-interface thread watches, pauses, aborts and
// releases each finished step.
#pragma once

#include "devices/drivers.h"
#include "devices/records.h"
#include "platform/event.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LogStruct;

enum AcqStatusType { AcqError = 0, AcqAborted = 1, AcqComplete = 2 };

inline constexpr int kStillActive = 259;

struct LoadedDevice {
  DriverHandle driver;  // null for built-in drivers
  BaseEventDevice* device = nullptr;
};

class DataAcqStruct;

// The thread object: owns the log and the loaded devices, and deletes each
// device before freeing its library, last loaded first.
class AcqThread {
 public:
  AcqThread(const char* logPath, bool logAppend);
  ~AcqThread();
  LogStruct* Log() const { return log_.get(); }
  std::vector<LoadedDevice> devices;
  std::thread thread;
  std::atomic<int> exitCode{kStillActive};

 private:
  std::unique_ptr<LogStruct> log_;
};

class DataAcqStruct {
 public:
  DataAcqStruct();
  virtual ~DataAcqStruct();
  DataAcqStruct(const DataAcqStruct&) = delete;
  DataAcqStruct& operator=(const DataAcqStruct&) = delete;

  virtual void InitAcq() {
    DestroyAcq();
    Reset();
  }
  virtual void DestroyAcq() {
    steps.clear();
    devices.clear();
  }
  // Called on the thread before each step; false repeats the call for the
  // same step, proceed = false ends the run after it.
  virtual bool InitEvent(unsigned, bool&) { return true; }
  void Reset();
  void AddEvent(const EventStruct& step) { steps.push_back(step); }
  void SetDev(int key, BaseEventDevice* device);

  bool BeginAcqThread(const char* logPath, bool logFlag, const char* listKey, const char* startText);
  bool IsRunning() const { return thread_ != nullptr; }
  bool IsAcqRunning() const { return thread_ && thread_->exitCode.load() == kStillActive; }
  // Only after IsAcqRunning() answered false: joins and deletes the thread
  // object and returns the outcome.
  AcqStatusType EndThread();
  std::string GetDevErrorTitleStr() const { return errorDevice + " Error"; }

  void SetAbort();
  void SetPause(bool pause);
  bool IsPaused() const { return !resume_.IsSet(); }
  void SetEndChAcq() { endChannel_.Set(); }
  bool IsEndChAcq() const { return endChannel_.IsSet(); }
  void SetEndEvent() { stepComplete_.Set(); }
  bool IsWaiting() const { return !stepComplete_.IsSet(); }
  int GetCurrentEvent() const;
  bool IsAbort() const { return abort_.IsSet(); }

  std::vector<EventStruct> steps;
  std::vector<IODevInfoStruct> devices;
  std::string errorText;
  std::string errorDevice;
  int span = 1;

 protected:
  void IncEvent();
  void WaitForEventComplete();
  void WaitOnPause();
  // Waits up to ms on the abort event.
  void Delay(unsigned long ms);
  bool LoadDevices(const char* listKey);
  void ThreadProc();
  // How each description becomes a device: its driver, then the factory.
  virtual bool LoadDriverOf(const IODevInfoStruct& info, DriverHandle& driver) { return info.driver.LoadDriver(driver); }
  virtual BaseEventDevice* MakeDevice(const IODevInfoStruct& info, const char* listKey, const DriverHandle& driver,
                                      LogStruct* log) {
    return info.LoadDevice(listKey, driver, log);
  }

 private:
  void RunStep(EventStruct& step, bool& proceed);
  void SetErrorFrom(BaseEventDevice* device, const char* operation);
  void TakeDeviceError();
  double Elapsed(double start) const;

  int current_ = 0;
  double stepStart_ = 0;  // clock seconds at the start of the current step
  std::unique_ptr<AcqThread> thread_;
  mutable std::mutex lock_;
  platform::Event abort_{true, false};
  platform::Event endChannel_{true, false};
  platform::Event stepComplete_{true, true};
  platform::Event resume_{true, true};
};
