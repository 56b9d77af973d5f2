// The NI-DAQmx back end: the wrapper of one NI-DAQmx device (NIBoardMXDev),
// what the library reports about it, the built-in NI-DAQmx driver's
// functions, and the channel device that runs acquisitions on it
// (NIMXBoardEventDev).
#pragma once

#include "devices/device.h"
#include "devices/vendor/vendorcall.h"
#include "devices/nicommon.h"
#include "devices/vendor/nidaqmx_api.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class LogStruct;
struct DeviceInfoStruct;
class DeviceDriverInfoStruct;
struct InCaps;
struct OutCaps;
struct InterfaceStruct;

// The library's Windows name; on Linux the vendor's libnidaqmx.so.
inline constexpr const char* kNIDAQmxLibrary = "nicaiu.dll";

struct NIMXRange {
  double minimum = 0;
  double maximum = 0;
  bool operator==(const NIMXRange&) const = default;
};

// What NI-DAQmx reports about one device.
struct NIMXDeviceCapabilityStruct {
  void ClearCaps() { *this = NIMXDeviceCapabilityStruct(); }
  // Channel c (from 0) is one of the device's analogue inputs.
  bool ValidChannel(int channel) const { return channel >= 0 && channel < static_cast<int>(inputTermConfigs.size()); }

  long productCategory = 0;
  double inputRate = 0;  // S/s: the smaller of the multi- and single-channel maxima
  bool simultaneous = false;
  double inputMinRate = 0;
  std::vector<NIMXRange> inputVoltageRanges;     // V
  std::vector<NIMXRange> inputCurrentRanges;     // A
  std::vector<NIMXRange> inputBridgeRanges;      // as reported
  std::vector<NIMXRange> inputResistanceRanges;  // ohm
  std::vector<NIMXRange> inputFrequencyRanges;   // Hz
  std::vector<NIMXRange> outputVoltageRanges;    // V
  std::vector<NIMXRange> outputCurrentRanges;    // A
  // One entry per analogue input: bit 0 RSE, 1 NRSE, 2 Diff, 3 PseudoDiff.
  std::vector<int32_t> inputTermConfigs;
  int outputChannels = 0;
  double outputMinRate = 0;
  double outputMaxRate = 0;
  int digitalInputLines = 0;
  double digitalInputRate = 0;
  int digitalOutputLines = 0;
  double digitalOutputRate = 0;
};

// Splits a device or channel list at commas and blanks, skipping empty
// pieces.
std::vector<std::string> SplitNIList(const std::string& list);
// Takes a range array of (minimum, maximum) pairs, stopping before the first
// pair with equal ends and after at most count / 2 pairs.
std::vector<NIMXRange> RangesFromArray(const double* values, size_t count);

// One NI-DAQmx device, selected by its number n (1, 2, ...) in the
// library's device list. The library is loaded when the wrapper is built;
// entry points are bound by name on first use, and one the library lacks
// makes its call do nothing (status 0). The first failing status stays as
// the error text until ClearError.
class NIBoardMXDev : public BaseDevice, public PDLL {
 public:
  NIBoardMXDev(LogStruct* log, short device);
  ~NIBoardMXDev() override;

  static const DeviceClass& Class();
  const DeviceClass* GetRuntimeClass() const override { return &Class(); }

  const std::string& GetDeviceName() const { return deviceName_; }
  bool ValidDevice() const { return !deviceName_.empty(); }
  short GetDeviceNumber() const { return device_; }
  // False: range and channel mode are one setting for all channels.
  bool PerChannelSettings() const { return perChannel_; }
  bool HasLibrary() const { return IsLoaded(); }

  bool GetNIDAQMXVersion(unsigned long& major, unsigned long& minor, unsigned long& update);
  bool GetNIDeviceCapability(NIMXDeviceCapabilityStruct& cap);

  // Checked operations: the library call and CheckStatus of its status.
  bool Reset();
  bool SelfTest();
  bool CreateTask(const char* name, TaskHandle& task);
  bool ClearTask(TaskHandle& task);
  bool StartTask(TaskHandle& task);
  bool StopTask(TaskHandle& task);
  bool TriggerWithStartTask(TaskHandle& task);
  bool ResetReadRelativeTo(TaskHandle& task);
  // Where a read starts, in the library's order of its choices.
  enum ReadRelToTypes { FirstSample = 0, CurrReadPos, RefTrig, FirstPretrigSamp, MostRecentSamp };
  bool SetReadRelativeTo(TaskHandle& task, ReadRelToTypes where);
  bool GetReadRelativeTo(TaskHandle& task, ReadRelToTypes& where);
  bool GetIsTaskComplete(TaskHandle& task, unsigned long& done);
  bool CreateAIVChan(TaskHandle& task, const char* channel, int32 termConfig, double minimum, double maximum);
  bool SetTermination(TaskHandle& task, const char* channel, int32 termConfig);
  bool ReadAnalog(TaskHandle& task, long samples, double timeout, bool32 fillMode, double* data, unsigned long length,
                  long* read);
  bool ConfigurePtsAndClock(TaskHandle& task, const char* source, double rate, int32 edge, int32 mode, uint64_t samples);
  bool ConfigurePts(TaskHandle& task, int32 mode, uint64_t samples);
  bool GetAvailableSamples(TaskHandle& task, unsigned long& count);
  bool GetReadOffset(TaskHandle& task, long& offset);
  bool SetReadOffset(TaskHandle& task, long offset);
  bool GetReadPos(TaskHandle& task, uint64_t* position);
  bool SetReadAllAvailableSamples(TaskHandle& task, bool all);
  bool SetReadAutoStart(TaskHandle& task, bool autoStart);

  // Every non-zero status fails; only the first failure's text stays.
  bool CheckStatus(long status);

  // Sets the call log aside (and back): the frequent polls stay out of it.
  void ParkLog() {
    parkedLog_ = log_;
    log_ = nullptr;
  }
  void RestoreLog() {
    log_ = parkedLog_;
    parkedLog_ = nullptr;
  }
  LogStruct* Log() const { return log_; }

 private:
  void GetBoardProps();
  int32 FillRanges(int index, std::vector<NIMXRange>& list);
  template <class F, class... A>
  int32 Call(int index, A... args);

  LogStruct* parkedLog_ = nullptr;
  short device_;
  bool perChannel_ = false;
  std::string deviceName_;
  vendorcall::EntryTable<51> entries_;
};

// The built-in NI-DAQmx driver: resources "NIMXBOARD%d".
int GetNIMXBoardSlot(const char* name);
bool EnumNIMXBoards(bool (*callback)(const DeviceInfoStruct&, void*), void* user);
bool NIMXBoardSupported(const std::string& name);
bool GetNIMXBoardInfo(const std::string& name, DeviceDriverInfoStruct& info);
bool EnumNIMXIn(const DeviceDriverInfoStruct& info, bool (*callback)(const InCaps&, void*), void* user);
bool EnumNIMXOut(const DeviceDriverInfoStruct& info, bool (*callback)(const OutCaps&, void*), void* user);
void GetNIMXInfo(InterfaceStruct& info);
bool IsNIMXAvailable();

// The settings of one NI-DAQmx channel.
struct NIMXChannelSettings {
  double minRange = 0.0;  // V
  double maxRange = 0.0;  // V
  int32_t channelMode = DAQmx_Val_NRSE;  // terminal configuration
  int32_t kind = NIKindVoltage;
  int32_t circularBufferSize = 0;
  int32_t accessoryType = 0;  // 0 None, 1 SC-2345
  NIStrainSettings strain;
};

// The terminal configuration a channel whose entry accepts the bit set
// `accepted` is to use: the stored mode when accepted, else differential,
// else referenced single-ended, else non-referenced single-ended.
int32_t ChooseNIMXTermConfig(int32_t stored, int32_t accepted);

// The channel devices of one event that share one timing are served by one
// NI-DAQmx task: the leader owns this group.
struct NIMXAcqGroup;

class NIMXBoardEventDev : public NIChannelDevice {
 public:
  // The input form (exponent not 0) and the output form.
  NIMXBoardEventDev(const char* registryKey, LogStruct* log, const std::string& resource, int exponent, short device,
                    const std::string& capability, int channel);
  NIMXBoardEventDev(const char* registryKey, LogStruct* log, const std::string& resource, short device,
                    const std::string& capability, int channel);
  ~NIMXBoardEventDev() override;

  static const DeviceClass& Class();
  const DeviceClass* GetRuntimeClass() const override { return &Class(); }

  void SerializeSettings(platform::Archive& ar) override;
  uint32_t GetSize() const override { return settings_.kind == NIKindStrain ? 96 : 52; }
  void ReadINI(const platform::RegKey& key) override;
  void WriteINI(platform::RegKey& key) const override;
  using BaseEventDevice::ReadINI;
  using BaseEventDevice::WriteINI;
  std::array<uint8_t, 16> GetClassID() const override;

  bool IsError() override;
  bool IsLastError() override;
  std::string GetErrorStr() override;
  std::string GetDeviceStr() override { return board_.GetResourceStr(); }
  // Clears the board's error as well, so that a device recovers after the
  // engine's ClearError.
  void ClearError() override;
  bool Open() override;
  bool Close() override;
  bool IsSameInstrument(const BaseEventDevice& other) const override;
  bool Allocate(int index, EventStruct& step, double span) override;
  bool CanRun() const override { return group_ != nullptr; }
  bool BeginRun(int index, EventStruct& step) override;
  bool Ready() override;
  bool DoRun(double start, double now, int index, EventStruct& step) override;
  bool IsDone(int index, const EventStruct& step) override;
  bool EndRun(int index, EventStruct& step) override;
  bool Reset() override;
  bool Self_Test(bool& passed, std::string& text) override;
  bool Revision_Query(std::string& driver, std::string& library) override;

  NIBoardMXDev& Board() { return board_; }
  NIMXChannelSettings& Settings() { return settings_; }
  // The board's registry key name: the device name, so that two devices of
  // one product type keep their settings apart.
  std::string BoardKeyName() const;

 private:
  void DeleteGroup();
  // Reads what was acquired and not yet delivered (not in single-point
  // mode, where BeginRun read the scan).
  bool Deliver();
  double ValueOf(double volts) const;

  NIBoardMXDev board_;
  std::unique_ptr<NIMXAcqGroup> group_;
  NIMXChannelSettings settings_;
};
