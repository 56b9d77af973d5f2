// A scripted event device that records the calls it gets.
#pragma once

#include "devices/clock.h"
#include "devices/device.h"
#include "platform/archive.h"

#include <mutex>
#include <string>
#include <vector>

class FakeDevice : public BaseEventDevice {
 public:
  FakeDevice(std::string name, std::vector<std::string>* calls)
      : BaseEventDevice(nullptr, "FAKE", "Fake", 0, 2), name_(std::move(name)), calls_(calls) {}
  static const DeviceClass& Class() {
    static const DeviceClass record{"FakeDevice", &BaseEventDevice::Class()};
    return record;
  }
  const DeviceClass* GetRuntimeClass() const override { return &Class(); }
  void SerializeSettings(platform::Archive& ar) override {
    if (ar.IsStoring()) ar << value;
    else ar >> value;
  }
  uint32_t GetSize() const override { return 24; }
  std::array<uint8_t, 16> GetClassID() const override { return {1, 2, 3}; }
  std::string GetDeviceStr() override { return name_; }

  bool Open() override { return Note("Open", !failOpen); }
  bool Close() override { return Note("Close", true); }
  bool FailSafe() override { return Note("FailSafe", true); }
  bool CanRun() const override { return canRun; }
  bool BeginRun(int, EventStruct&) override {
    {
      std::lock_guard<std::mutex> lock(Mutex());
      starts.push_back(GetDeviceClock().Seconds() - stepStart);
    }
    return Note("BeginRun", true);
  }
  // The number of BeginRun calls so far, safe to ask while the run goes on.
  size_t StartCount() const {
    std::lock_guard<std::mutex> lock(Mutex());
    return starts.size();
  }
  bool DoRun(double, double, int, EventStruct&) override { return Note("DoRun", !failDoRun); }
  bool EndRun(int, EventStruct&) override { return Note("EndRun", true); }
  bool Abort() override { return Note("Abort", true); }

  bool failOpen = false;
  bool failDoRun = false;
  bool canRun = true;
  int32_t value = 0;
  double stepStart = 0;
  std::vector<double> starts;

 private:
  // Abort comes from the thread that stops the run while the acquisition
  // thread makes its own calls: the record of calls is shared by both.
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  bool Note(const char* what, bool result) {
    std::lock_guard<std::mutex> lock(Mutex());
    if (calls_) calls_->push_back(name_ + "." + what);
    return result;
  }
  std::string name_;
  std::vector<std::string>* calls_;
};

class OtherFake : public FakeDevice {
 public:
  using FakeDevice::FakeDevice;
  std::array<uint8_t, 16> GetClassID() const override { return {9, 9, 9}; }
};
