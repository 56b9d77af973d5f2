// The XIA Handel back end: the wrapper of the Handel library (HandelDev),
// the built-in "HANDEL" driver's functions, and the event device of one
// detector channel (HandelModuleEventDev).
#pragma once

#include "devices/device.h"
#include "devices/vendor/vendorcall.h"
#include "devices/vendor/handel_api.h"

#include <array>
#include <string>
#include <vector>

class LogStruct;
struct DeviceInfoStruct;
class DeviceDriverInfoStruct;
struct InCaps;
struct InterfaceStruct;

inline constexpr const char* kHandelLibrary = "handel.dll";
// The setting (beside the library paths) naming the file Handel writes its
// own diagnostics to while the call log is on.
inline constexpr const char* kHandelLogSetting = "Handel Log File";

enum HandelParamTypes {
  HandelPeakingTime = 0, HandelTriggerThreshold, HandelMCABinWidth, HandelADCPercentRule, HandelCalibrationEnergy,
  HandelNumberMCAChannels, HandelMCALowLimit, HandelEnergyThreshold, HandelGapTime, HandelTriggerPeakingTime,
  HandelTriggerGapTime, HandelPresetRuntime, HandelPresetLivetime, HandelPresetOutput, HandelPresetInput,
  HandelPresetStandard, HandelPeakIntOffset, HandelPeakSamOffset,
};
enum HandelDetectorTypes { HandelResetDetector = 0, HandelRCFeedbackDetector = 1 };
enum HandelModuleTypes { HandelSaturn = 0, HandelDXP2X = 1 };
enum HandelModuleInterfaceTypes { HandelGenericSCSI = 0, HandelJ73A = 1, HandelGenericEPP = 2, HandelEPP = 3 };
using RunStatusTypes = uint32_t;  // bit 0: a run is active

// The text of a Handel status: the table's, else "Handel error %d".
std::string HandelStatusText(int status);

// The Handel library. Loaded when the wrapper is built; entry points bound
// on first use (a missing one makes its call do nothing, status 0). The
// library's initialisation is shared by every wrapper of the process:
// the first initialises it and the last one to go shuts it down.
class HandelDev : public BaseDevice, public PDLL {
 public:
  explicit HandelDev(LogStruct* log, bool unused = true);
  ~HandelDev() override;

  static const DeviceClass& Class();
  const DeviceClass* GetRuntimeClass() const override { return &Class(); }

  bool IsLoaded() const { return PDLL::IsLoaded(); }
  // This wrapper itself initialised the library.
  bool HasInitialized() const { return initialized_; }
  bool IsLog() const { return log_ != nullptr; }
  void WriteLog(const char* text);
  // Non-zero statuses fail; the first error text stays until ClearError.
  bool CheckStatus(int status);

  bool Init(const char* file);
  bool InitHandel();
  bool LoadSystem(const char* file);
  bool StartSystem();
  bool Exit();
  bool StartRun(int detChan, bool resume);
  bool StopRun(int detChan);
  bool GetMCALength(int detChan, unsigned long& length);
  bool GetMCA(int detChan, uint32_t* counts);
  bool GetLivetime(int detChan, double& seconds);
  bool GetRuntime(int detChan, double& seconds);
  bool GetInputCountRate(int detChan, double& cps);
  bool GetOutputCountRate(int detChan, double& cps);
  // Events binned into the spectrum and pulses triggered on, this run.
  bool GetEventsInRun(int detChan, unsigned long& events);
  bool GetTriggers(int detChan, unsigned long& triggers);
  // The baseline histogram: its number of bins, then one 32-bit count per bin.
  bool GetBaselineLength(int detChan, unsigned long& length);
  bool GetBaseline(int detChan, uint32_t* counts);
  bool GetRunStatus(int detChan, RunStatusTypes& status);
  bool SetAcqParam(int detChan, HandelParamTypes type, double value);
  bool GetAcqParam(int detChan, HandelParamTypes type, double& value);

  bool NewDetector(const char* alias);
  bool RemoveDetector(const char* alias);
  bool AddDetectorItem(const char* alias, const char* name, void* value);
  bool ModifyDetectorItem(const char* alias, const char* name, void* value);
  bool GetDetectorItem(const char* alias, const char* name, void* value);
  // The aliases defined; each buffer of the list holds one alias (Handel's
  // aliases are at most 80 characters).
  bool GetNumDetectors(unsigned& n);
  bool GetDetectors(char* aliases[]);
  bool SetNumDetectorChannels(const char* alias, unsigned n);
  bool GetNumDetectorChannels(const char* alias, unsigned& n);
  bool SetDetectorType(const char* alias, HandelDetectorTypes type);
  bool GetDetectorType(const char* alias, HandelDetectorTypes& type);
  bool SetDetectorTypeValue(const char* alias, double value);
  bool GetDetectorTypeValue(const char* alias, double& value);
  bool SetDetectorGain(const char* alias, int channel, double gain);
  bool GetDetectorGain(const char* alias, int channel, double& gain);
  bool SetDetectorPolarity(const char* alias, int channel, bool positive);
  bool GetDetectorPolarity(const char* alias, int channel, bool& positive);

  bool NewFirmware(const char* alias);
  bool RemoveFirmware(const char* alias);
  bool GetNumFirmware(unsigned& n);
  bool GetFirmware(char* aliases[]);
  bool SetFirmwareFDD(const char* alias, const char* file);
  bool GetFirmwareFDD(const char* alias, char* file);

  bool NewModule(const char* alias);
  bool RemoveModule(const char* alias);
  bool GetNumModules(unsigned& n);
  bool GetModules(char* aliases[]);
  bool AddModuleItem(const char* alias, const char* name, void* value);
  bool ModifyModuleItem(const char* alias, const char* name, void* value);
  bool GetModuleItem(const char* alias, const char* name, void* value);
  bool SetNumModuleChannels(const char* alias, unsigned n);
  bool GetNumModuleChannels(const char* alias, unsigned& n);
  bool SetModuleType(const char* alias, HandelModuleTypes type);
  bool GetModuleType(const char* alias, HandelModuleTypes& type);
  bool SetModuleInterface(const char* alias, HandelModuleInterfaceTypes type);
  bool GetModuleInterface(const char* alias, HandelModuleInterfaceTypes& type);
  bool SetModuleEPPAddress(const char* alias, unsigned address);
  bool SetEPPAddress(const char* alias, unsigned address) { return SetModuleEPPAddress(alias, address); }
  bool GetEPPAddress(const char* alias, unsigned& address);
  bool SetSCSIBusNum(const char* alias, unsigned n);
  bool GetSCSIBusNum(const char* alias, unsigned& n);
  bool SetCrateNum(const char* alias, unsigned n);
  bool GetCrateNum(const char* alias, unsigned& n);
  bool SetSlotNum(const char* alias, unsigned n);
  bool GetSlotNum(const char* alias, unsigned& n);
  bool SetDaisyChainID(const char* alias, unsigned n);
  bool GetDaisyChainID(const char* alias, unsigned& n);
  // One firmware set for every channel of the module.
  bool SetModuleAllChannelFirmware(const char* alias, const char* firmware);
  bool SetModuleChannelFirmware(const char* alias, int channel, const char* firmware);
  bool GetModuleChannelFirmware(const char* alias, int channel, char* firmware);
  bool SetModuleChannelDetAlias(const char* alias, int channel, int detChan);
  bool GetModuleChannelDetAlias(const char* alias, int channel, int& detChan);
  bool SetModuleChannelDetector(const char* alias, int channel, const char* detector, int detectorChannel);
  bool GetModuleChannelDetector(const char* alias, int channel, char* detector, int& detectorChannel);
  bool SetModuleChannelGain(const char* alias, int channel, double gain);
  bool GetModuleChannelGain(const char* alias, int channel, double& gain);

  bool SetLogLevel(int level);
  bool SetLogOutput(const char* file);
  void GetVersionInfo(long& first, long& second, long& third, char* text);
  // The same, with the library's pointer arguments.
  void xiaGetVersionInfo(long* first, long* second, long* third, char* text);

 private:
  void* Bind(int index);
  template <class F, class... A>
  int Call(int index, A... args);
  template <class F>
  int CallNoArgs(int index);
  bool RunData(int detChan, const char* name, void* value);
  bool RunCount(int detChan, const char* name, unsigned long& value);

  bool initialized_ = false;
  bool sharing_ = false;  // counted among the users of the initialisation
  vendorcall::EntryTable<34> entries_;
};

// The built-in "HANDEL" driver: resource HANDEL0.
int GetHandelNumber(const std::string& name);
int GetHandelChannelCount(const std::string& name);
bool IsHandelAvailable();
bool HandelSupported(const DeviceInfoStruct& info);
bool EnumHandelDevices(bool (*callback)(const DeviceInfoStruct&, void*), void* user);
bool EnumHandelIn(const DeviceDriverInfoStruct& info, bool (*callback)(const InCaps&, void*), void* user);
void GetHandelInfo(InterfaceStruct& info);
bool GetHandelBoardInfo(const DeviceDriverInfoStruct& in, DeviceDriverInfoStruct& out);

// The detector's and module's settings (persisted).
struct HandelSettings {
  int32_t preampType = HandelResetDetector;
  double resetTime = 50.0;  // reset interval or decay time, us
  double preampGain = 6.6;  // mV/keV
  bool positivePolarity = true;
  std::string firmwareFile;  // the FDD file, at most 254 characters
  int32_t moduleType = HandelSaturn;
  double gapTime = 0.4;      // us
  double baselineCut = 5.0;  // %
  int32_t baselineLength = 128;
  double energyThreshold = 0.0;  // eV
  double peakingTime = 50.0;     // us
  double triggerThreshold = 10.0;
  bool operator==(const HandelSettings&) const = default;
};

// The acquisition of one event (set through properties only).
struct HandelAcqSettings {
  int32_t timeType = 0;  // 0 real time, else live time
  double time = 10.0;    // s
  int32_t bins = 1024;
  double energy = 20.0;  // keV, full scale
};

// The bin width Handel is given, in eV.
double HandelBinWidth(double energyKeV, int bins);

class HandelModuleEventDev : public BaseEventDevice {
 public:
  HandelModuleEventDev(const char* registryKey, LogStruct* log, const std::string& resource,
                       const std::string& capability, int channel);
  ~HandelModuleEventDev() override;

  static const DeviceClass& Class();
  const DeviceClass* GetRuntimeClass() const override { return &Class(); }

  void SerializeSettings(platform::Archive& ar) override;
  uint32_t GetSize() const override { return 351; }
  void ReadINI(const platform::RegKey& key) override;
  void WriteINI(platform::RegKey& key) const override;
  using BaseEventDevice::ReadINI;
  using BaseEventDevice::WriteINI;
  std::array<uint8_t, 16> GetClassID() const override;
  bool CheckConfig() override { return !settings_.firmwareFile.empty(); }
  // The "Handel EDS Module" page, from the window part of the library.
  wxWindow* CreateEditPage(wxWindow* parent, const char*, const IODevInfoStruct&) override {
    return CreateBuiltInPage(parent, *this);
  }

  bool IsError() override;
  bool IsLastError() override { return IsError(); }
  std::string GetErrorStr() override;
  std::string GetDeviceStr() override;
  void ClearError() override;
  bool Pause(bool pause) override;
  bool IsSameInstrument(const BaseEventDevice& other) const override;
  bool Allocate(int index, EventStruct& step, double span) override;
  bool CanRun() const override { return !running_; }
  bool BeginRun(int index, EventStruct& step) override;
  bool Ready() override;
  bool DoRun(double start, double elapsed, int index, EventStruct& step) override;
  bool IsDone(int index, const EventStruct& step) override;
  bool EndRun(int index, EventStruct& step) override;
  bool SetProperty(int index, const DevPropertyStruct& value) override;
  bool GetProperty(int index, DevPropertyStruct& value) override;
  int GetPropertyType(int index) override;
  int GetPropertyPos(const std::string& name) override;
  bool LatchProperties(int index, EventStruct& step) override;
  bool FailSafe() override;
  bool Reset() override;
  bool Self_Test(bool& passed, std::string& text) override;
  bool Revision_Query(std::string& driver, std::string& library) override;

  HandelDev& Handel() { return handel_; }
  HandelSettings& Settings() { return settings_; }
  HandelAcqSettings& AcqSettings() { return acq_; }
  bool IsRunning() const { return running_; }

 private:
  bool ReadOut(double time, int index, EventStruct& step);
  bool BuildSystem();

  HandelDev handel_;
  std::vector<uint32_t> counts_;
  bool running_ = false;
  bool runningAtPause_ = false;
  bool systemBuilt_ = false;
  std::time_t lastReadOut_ = 0;
  // The step's elapsed time at the last read-out and the clock then, so
  // that the final point is stamped on the same time base.
  double lastElapsed_ = 0;
  double lastElapsedClock_ = 0;
  HandelSettings settings_;
  HandelAcqSettings acq_;
};
