// The spectrometer's event devices: the MCA with its detector, the X-ray
// generator, the enclosure and the sample changer.
#pragma once

#include "korvandev.h"

#include <array>
#include <ctime>
#include <vector>

namespace korvan {

inline constexpr int kZeroPeakHz[16] = {0, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000,
                                        100000};

std::array<uint8_t, 16> ClassId(uint32_t a, uint32_t b, uint32_t c, uint32_t d);

class BaseKorvanEventDev;

// The devices' settings pages live in the window part of the plug-in, which
// installs this factory when it is loaded; without one the devices have no
// page (the driver's core carries no window code).
using KorvanPageFactory = wxWindow* (*)(wxWindow* parent, BaseKorvanEventDev& device);
void SetKorvanPageFactory(KorvanPageFactory factory);

// Base of the three devices: its own RCL session, the start-up exchange,
// the device name and abort. Its declared base is BaseEventDevice, so that
// the three devices of one spectrometer never count as the same instrument.
class BaseKorvanEventDev : public VISAEventDev {
 public:
  BaseKorvanEventDev(const char* regKey, LogStruct* log, const std::string& resource, const std::string& capability,
                     int channel);
  static const DeviceClass& Class();
  const DeviceClass* GetRuntimeClass() const override { return &Class(); }

  std::string GetDeviceStr() override;
  // The line's error, and when the line itself failed (its port gone or
  // silent) what that means and where the resource is pointed again.
  std::string GetErrorStr() override;
  bool Abort() override;
  bool Pause(bool) override { return true; }
  bool Open() override;
  bool Self_Test(bool& ok, std::string& text) override {
    ok = true;
    text = "Korvan Interface";
    return true;
  }
  bool Revision_Query(std::string& a, std::string& b) override {
    a = "1.0.2";
    b = "2.2.0";
    return true;
  }
  KorvanDev& Session() { return korvan_; }
  // The device's own page, from the installed page factory; null without one.
  wxWindow* CreateEditPage(wxWindow* parent, const char* arg, const IODevInfoStruct& device) override;

 protected:
  // Stamps a point and hands it on as the step entry says.
  bool Store(int index, EventStruct& step, double time, std::vector<double>& values);
  // Seconds of the step time base: the engine's elapsed time, carried on
  // to operations the engine calls without a time.
  double StepTime() const;
  void NoteStepTime(double elapsed);

  LogStruct* log_;
  KorvanDev korvan_;
  int baud_ = 38400;
  double stepOffset_ = 0;
  unsigned sample_ = 0;
};

class KorvanModuleEventDev : public BaseKorvanEventDev {
 public:
  KorvanModuleEventDev(const char* regKey, LogStruct* log, const std::string& resource,
                       const std::string& capability, int channel);
  static const DeviceClass& Class();
  const DeviceClass* GetRuntimeClass() const override { return &Class(); }

  void SerializeSettings(platform::Archive& ar) override;
  uint32_t GetSize() const override { return BaseEventDevice::GetSize() + 20; }
  void ReadINI(const platform::RegKey& key) override;
  void WriteINI(platform::RegKey& key) const override;
  std::array<uint8_t, 16> GetClassID() const override;

  bool SetProperty(int index, const DevPropertyStruct& value) override;
  bool GetProperty(int index, DevPropertyStruct& value) override;
  int GetPropertyType(int index) override;
  int GetPropertyPos(const std::string& name) override;

  bool Allocate(int, EventStruct&, double) override;
  bool LatchProperties(int index, EventStruct& step) override;
  bool CanRun() const override { return !running_; }
  bool BeginRun(int index, EventStruct& step) override;
  bool Ready() override;
  bool DoRun(double runStart, double now, int index, EventStruct& step) override;
  bool IsDone(int index, const EventStruct& step) override;
  bool EndRun(int index, EventStruct& step) override;
  bool FailSafe() override;
  bool Reset() override;

  struct Settings {
    double gainBalance = 1.0;
    int32_t cooling = 0;    // 0 off, 1 thermostat, 2 maximum
    int32_t zeroPeak = 0;   // index into kZeroPeakHz
  } settings;
  struct Mca {
    int32_t timeType = 0;   // 0 real time, 1 live time
    double timeS = 10.0;
    int32_t bins = 4096;
    double energyKeV = 30.0;
  } mca;
  double energyRangeKeV = 0;
  std::vector<uint32_t> counts;

 private:
  bool ReadOut(int index, EventStruct& step, double time);
  bool running_ = false;
  std::time_t lastReadout_ = 0;
};

class KorvanGeneratorEventDev : public BaseKorvanEventDev {
 public:
  KorvanGeneratorEventDev(const char* regKey, LogStruct* log, const std::string& resource,
                          const std::string& capability, int channel);
  static const DeviceClass& Class();
  const DeviceClass* GetRuntimeClass() const override { return &Class(); }

  void SerializeSettings(platform::Archive& ar) override;
  uint32_t GetSize() const override { return BaseEventDevice::GetSize() + 20; }
  void ReadINI(const platform::RegKey& key) override;
  void WriteINI(platform::RegKey& key) const override;
  std::array<uint8_t, 16> GetClassID() const override;

  bool SetProperty(int index, const DevPropertyStruct& value) override;
  bool GetProperty(int index, DevPropertyStruct& value) override;
  int GetPropertyType(int index) override;
  int GetPropertyPos(const std::string& name) override;

  bool Allocate(int, EventStruct&, double) override;
  bool CanRun() const override { return true; }
  bool BeginRun(int index, EventStruct& step) override;
  bool Ready() override;
  bool DoRun(double runStart, double now, int index, EventStruct& step) override;
  bool IsDone(int, const EventStruct&) override { return !running_; }
  bool EndRun(int index, EventStruct& step) override;
  bool FailSafe() override;

  struct Rates {
    // A cold tube reaches a new template's 30 kV and 0.5 mA in three steps
    // (30 s); stored rates are kept as stored.
    double currentRise = 0.2;   // mA per 10 s
    double voltageRise = 10.0;  // kV per 10 s
  } rates;
  struct SetPoints {
    double voltageKV = 0;
    double currentMA = 0;
    bool generatorOn = false;
    bool shutterOpen = false;
  } set;
  double stepVoltage = 0, stepCurrent = 0;
  double measuredVoltage = 0, measuredCurrent = 0;

 private:
  bool RampStep();
  void ClampRates();
  bool StorePoint(int index, EventStruct& step);
  bool running_ = false;
  std::time_t stepTime_ = 0;
};

class KorvanEnclosureEventDev : public BaseKorvanEventDev {
 public:
  KorvanEnclosureEventDev(const char* regKey, LogStruct* log, const std::string& resource,
                          const std::string& capability, int channel);
  static const DeviceClass& Class();
  const DeviceClass* GetRuntimeClass() const override { return &Class(); }

  void SerializeSettings(platform::Archive& ar) override;
  uint32_t GetSize() const override { return BaseEventDevice::GetSize() + 16; }
  void ReadINI(const platform::RegKey& key) override;
  void WriteINI(platform::RegKey& key) const override;
  std::array<uint8_t, 16> GetClassID() const override;

  bool SetProperty(int index, const DevPropertyStruct& value) override;
  bool GetProperty(int index, DevPropertyStruct& value) override;
  int GetPropertyType(int index) override;
  int GetPropertyPos(const std::string& name) override;

  bool Allocate(int, EventStruct&, double) override;
  bool LatchProperties(int index, EventStruct& step) override;
  bool CanRun() const override { return true; }
  bool DoRun(double runStart, double now, int index, EventStruct& step) override;
  bool IsDone(int, const EventStruct&) override;

  struct Gas {
    bool on = false;
    double delayS = 0.0;
  } gas;
  struct Environment {
    double pressurePa = 100.0;
    double temperatureC = 25.0;
  } environment;

 private:
  std::time_t gasTime_ = -1;
};

// The sample changer: a step with a "Sample Position" moves the changer
// there before the step goes on; it has no settings of its own.
class KorvanChangerEventDev : public BaseKorvanEventDev {
 public:
  KorvanChangerEventDev(const char* regKey, LogStruct* log, const std::string& resource,
                        const std::string& capability, int channel);
  static const DeviceClass& Class();
  const DeviceClass* GetRuntimeClass() const override { return &Class(); }

  void SerializeSettings(platform::Archive& ar) override;
  uint32_t GetSize() const override { return BaseEventDevice::GetSize() + 4; }
  std::array<uint8_t, 16> GetClassID() const override;

  bool SetProperty(int index, const DevPropertyStruct& value) override;
  bool GetProperty(int index, DevPropertyStruct& value) override;
  int GetPropertyType(int index) override;
  int GetPropertyPos(const std::string& name) override;

  bool Allocate(int, EventStruct&, double) override;
  bool LatchProperties(int index, EventStruct& step) override;

  // The position a step moves to; 0 while no step has asked for one.
  int32_t position = 0;

 private:
  bool move_ = false;  // a step set the position since the last move
};

}  // namespace korvan
