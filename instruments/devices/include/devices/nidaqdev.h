// The traditional NI-DAQ back end: the wrapper of one NI-DAQ board
// (NIBoardDev), the fixed capability table of the supported board types,
// the built-in NI-DAQ driver's functions, and the channel device that runs
// acquisitions on a board (NIBoardEventDev).
#pragma once

#include "devices/device.h"
#include "devices/nicommon.h"
#include "devices/vendor/nidaq_api.h"
#include "devices/vendor/vendorcall.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class LogStruct;
struct DeviceInfoStruct;
class DeviceDriverInfoStruct;
struct InCaps;
struct OutCaps;
struct InterfaceStruct;

// The library's Windows name; here the vendor's libnidaq.so.
inline constexpr const char* kNIDAQLibrary = "nidaq32.dll";

// What the channel devices need to know of a board.
struct BoardProps {
  bool intervalScanning = false;
  double maxSampleRate = 0;  // S/s
  bool unused = true;
  TimebaseTypes defaultTimebase = Timebase20MHz;  // used when a run has no rate
  // False: polarity, range and channel mode are one setting for the board.
  bool perChannelSettings = false;
};

// The fixed capabilities of one supported board type. A gain code is the
// NI-DAQ gain number: -1 means 0.5, any other code is the gain itself.
struct NIDeviceCapabilityStruct {
  void ClearCaps() { *this = NIDeviceCapabilityStruct(); }
  static double GetGain(int code) { return code == -1 ? 0.5 : code; }
  // range / gain of the code; 0 for code 0.
  static double GetRange(int code, double range) { return code == 0 ? 0.0 : range / GetGain(code); }
  // The code is in the polarity's list and its span stays within the
  // maximum input.
  bool ValidGain(bool bipolar, int code) const;
  bool ValidChannel(int channel, bool differential) const {
    return channel >= 0 && channel < (differential ? differentialChannels : singleEndedChannels);
  }

  int inputResolution = 0;  // bits
  double inputRate = 0;     // S/s
  bool inputFlag = false;
  std::vector<int> unipolarGains, bipolarGains;
  double maximumInput = 0;   // V
  double unipolarRange = 0;  // V at gain 1
  double bipolarRange = 0;   // +- V at gain 1
  int channelModes = 0;      // bit 0 Diff, 1 RSE, 2 NRSE
  int singleEndedChannels = 0;
  int differentialChannels = 0;
  int outputResolution = 0;
  int outputChannels = 0;
  bool outputFlagA = false;
  double outputRate = 0;  // updates per second
  bool outputFlagB = false;
  std::vector<int> unipolarOutputGains, bipolarOutputGains;
  double outputRange = 0;  // V
  int digitalInputs = 0;
  int digitalOutputs = 0;
};

// One NI-DAQ board, addressed by its device number (1, 2, ...). The library
// is loaded when the wrapper is built; entry points are bound by name on
// first use, and one the library lacks makes its call do nothing (status
// 0). The first failing status, warnings included, stays as the error text
// until ClearError.
class NIBoardDev : public BaseDevice, public PDLL {
 public:
  NIBoardDev(LogStruct* log, short device);
  ~NIBoardDev() override;

  static const DeviceClass& Class();
  const DeviceClass* GetRuntimeClass() const override { return &Class(); }

  bool IsLoaded() const { return PDLL::IsLoaded(); }
  short GetDeviceNum() const { return device_; }
  uint32_t GetDeviceType() const { return type_; }
  const BoardProps& GetProps() const { return props_; }
  bool ValidDevice() const { return type_ != 0; }

  // Raw entry points: the library's status, or 0 when the library or the
  // entry is missing; logged when a call log is attached and, for those
  // with a log flag, the flag is set.
  i16 Init_DA_Brds(i16* code);
  i16 Get_DAQ_Device_Info(u32 infoType, u32* value, bool log);
  i16 Get_NI_DAQ_Version(u32* version);
  i16 AI_Read(i16 channel, i16 gain, i16* reading, bool log);
  i16 AI_Configure(i16 channel, i16 mode, i16 range, i16 polarity, i16 driveAIS);
  i16 AI_Clear();
  i16 AI_VScale(i16 channel, i16 gain, f64 gainAdjust, f64 offset, i16 reading, f64* volts);
  i16 DAQ_Start(i16 channel, i16 gain, i16* buffer, u32 count, i16 timebase, u16 interval);
  i16 SCAN_Setup(i16 count, i16* channels, i16* gains, bool log);
  i16 SCAN_Start(i16* buffer, u32 count, i16 sampleTimebase, u16 sampleInterval, i16 scanTimebase,
                 u16 scanInterval);
  i16 DAQ_DB_Config(i16 doubleBuffer);
  i16 DAQ_Clear();

  // Checked wrappers: the call, then CheckStatus of its status; outputs are
  // written only when the call is accepted.
  bool Set_DAQ_Device_Info(long infoType, u32 value);
  bool Align_DMA_Buffer(i16 channel, i16* buffer, u32 count, u32 size, u32* alignIndex);
  bool Timeout_Config(long timeout);
  bool AI_Check(short& reading);
  bool AI_Clear_Checked() { return CheckStatus(AI_Clear(), "AI_Clear"); }
  bool AI_Setup(i16 channel, i16 gain);
  bool AI_Change_Parameter(i16 channel, AIParameterTypes parameter, u32 value);
  bool AI_Configure(i16 channel, AIChannelModes mode, short range, bool polarity, bool driveAIS);
  bool AI_Read(i16 channel, i16 gain, short& reading);
  bool AI_VRead(i16 channel, i16 gain, double& volts);
  bool AI_VScale(i16 channel, i16 gain, double gainAdjust, double offset, i16 reading, double& volts);
  bool SCAN_Setup(i16 count, i16* channels, i16* gains);
  bool SCAN_Start(u32 count, TimebaseTypes sampleTimebase, u16 sampleInterval, TimebaseTypes scanTimebase,
                  u16 scanInterval, i16* buffer);
  bool AI_Read_Scan(i16* readings);
  bool AI_VRead_Scan(double* volts);
  bool AI_Mux_Config(short count);
  bool DAQ_Check(bool& stopped, u32& retrieved);
  bool DAQ_Clear_Checked() { return CheckStatus(DAQ_Clear(), "DAQ_Clear"); }
  bool DAQ_Start(i16 channel, i16 gain, u32 count, TimebaseTypes timebase, short interval, i16* buffer);
  bool DAQ_Monintor(i16 channel, bool sequential, u32 count, i16* buffer, u32& newest, bool& stopped);
  bool DAQ_Config(bool startTrigger, ExtClockTypes clock);
  bool DAQ_StopTrigger_Config(bool startStop, u32 pointsAfterStop);
  bool DAQ_DB_Config(bool doubleBuffer);
  bool DAQ_DB_HalfReady(bool& halfReady, bool& stopped);
  bool DAQ_DB_Transfer(i16* halfBuffer, u32& points, bool& stopped);
  bool DAQ_Rate(double rate, bool units, TimebaseTypes& timebase, u16& interval);
  bool AO_Configure(i16 channel, bool polarity, bool reference, double volts, AOUpdateModes mode);
  bool AO_Update();
  bool AO_VScale(i16 channel, double volts, short* value);
  bool AO_VWrite(i16 channel, double volts);
  bool AO_Write(i16 channel, short value);
  bool Lab_ISCAN_Start(i16 channels, i16 gain, i16* buffer, u32 count, TimebaseTypes timebase, u16 sampleInterval,
                       u16 scanInterval);
  bool Lab_ISCAN_Check(bool& stopped, u32& retrieved, short* order);
  bool Get_DAQ_Device_Info(long infoType, u32* value);
  bool Get_NI_DAQ_Version(u32& version);
  bool Reset();

  // Negative statuses are errors, positive ones warnings, and both fail.
  // The first failure's text stays; function names the call for a status
  // without a known text.
  bool CheckStatus(short status, const char* function = nullptr);

 private:
  template <class F, class... A>
  i16 Call(int index, bool log, A... args);

  short device_;
  uint32_t type_ = 0;
  BoardProps props_;
  vendorcall::EntryTable<36> entries_;
};

// The text of an NI-DAQ status magnitude, or "" when the table has none.
std::string GetNIStatusText(int magnitude);

// The built-in NI-DAQ driver: resources "NIBOARD%d".
std::string GetNIInstrName(unsigned long type);
int GetNIBoardSlot(const char* name);
bool EnumNIBoards(bool (*callback)(const DeviceInfoStruct&, void*), void* user);
bool NIBoardSupported(const std::string& name);
bool GetNIDeviceCapability(unsigned long type, NIDeviceCapabilityStruct& cap);
bool GetNIBoardInfo(const std::string& name, DeviceDriverInfoStruct& info);
bool EnumNIIn(const DeviceDriverInfoStruct& info, bool (*callback)(const InCaps&, void*), void* user);
bool EnumNIOut(const DeviceDriverInfoStruct& info, bool (*callback)(const OutCaps&, void*), void* user);
void GetNIInfo(InterfaceStruct& info);
bool IsNIAvailable();

// The settings of one NI-DAQ channel.
struct NIChannelSettings {
  int16_t gain = 0;  // gain code, -1 = 0.5
  bool bipolar = false;
  double maxVoltage = 0.0;  // V: the input span of the polarity
  int32_t channelMode = AIReferencedSingleEnded;
  int32_t kind = NIKindVoltage;
  int32_t circularBufferSize = 0;
  int32_t accessoryType = 0;  // 0 None, 1 SC-2345
  NIStrainSettings strain;
};

struct NIAcqGroup;

class NIBoardEventDev : public NIChannelDevice {
 public:
  // The input form (exponent not 0) and the output form.
  NIBoardEventDev(const char* registryKey, LogStruct* log, const std::string& resource, int exponent, short device,
                  const std::string& capability, int channel);
  NIBoardEventDev(const char* registryKey, LogStruct* log, const std::string& resource, short device,
                  const std::string& capability, int channel);
  ~NIBoardEventDev() override;

  static const DeviceClass& Class();
  const DeviceClass* GetRuntimeClass() const override { return &Class(); }

  void SerializeSettings(platform::Archive& ar) override;
  uint32_t GetSize() const override { return settings_.kind == NIKindStrain ? 96 : 52; }
  void ReadINI(const platform::RegKey& key) override;
  void WriteINI(platform::RegKey& key) const override;
  using BaseEventDevice::ReadINI;
  using BaseEventDevice::WriteINI;
  std::array<uint8_t, 16> GetClassID() const override;
  bool CheckConfig() override;

  bool IsError() override;
  bool IsLastError() override;
  std::string GetErrorStr() override;
  std::string GetDeviceStr() override { return board_.GetResourceStr(); }
  // Clears the board's error as well, so that the device recovers after
  // the engine's ClearError.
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
  bool Reset() override { return board_.Reset(); }
  bool Self_Test(bool& passed, std::string& text) override;
  bool Revision_Query(std::string& driver, std::string& library) override;

  NIBoardDev& Board() { return board_; }
  NIChannelSettings& Settings() { return settings_; }

 private:
  double Volts(i16 channel, i16 gain, i16 reading);
  double ValueOf(double volts) const;
  // Hands one scan's values to every member; false when a ring is full.
  bool DeliverScan(EventStruct& step, unsigned scan, double time, const i16* readings);

  NIBoardDev board_;
  std::unique_ptr<NIAcqGroup> group_;
  NIChannelSettings settings_;
};

