// The NI-DAQ board wrapper, the capability table of the supported board
// types and the built-in NI-DAQ driver.
#include "devices/nidaqdev.h"

#include "devices/drivers.h"
#include "devices/vendorlib.h"
#include "devices/visadev.h"
#include "platform/dynlib.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// The entry points, in their fixed slot order.
const char* const kNames[36] = {
    "Set_DAQ_Device_Info", "Align_DMA_Buffer", "Timeout_Config", "AI_Check", "AI_Clear", "AI_Setup",
    "AI_Change_Parameter", "AI_Configure", "AI_Read", "AI_VRead", "AI_VScale", "SCAN_Setup", "SCAN_Start",
    "AI_Read_Scan", "AI_VRead_Scan", "AI_Mux_Config", "DAQ_Check", "DAQ_Clear", "DAQ_Start", "DAQ_Monitor",
    "DAQ_Config", "DAQ_StopTrigger_Config", "DAQ_DB_Config", "DAQ_DB_HalfReady", "DAQ_DB_Transfer", "DAQ_Rate",
    "AO_Configure", "AO_Update", "AO_VScale", "AO_VWrite", "AO_Write", "Lab_ISCAN_Start", "Lab_ISCAN_Check",
    "Init_DA_Brds", "Get_DAQ_Device_Info", "Get_NI_DAQ_Version"};

// Each value is a position in kNames, so both lists must change together: eDAQRate is 25 and
// kNames[25] is "DAQ_Rate". An entry inserted in only one of them would make later slots call the
// wrong function through the wrong signature.
enum Slot {
  eSetDeviceInfo, eAlignDMA, eTimeoutConfig, eAICheck, eAIClear, eAISetup, eAIChangeParameter, eAIConfigure,
  eAIRead, eAIVRead, eAIVScale, eScanSetup, eScanStart, eAIReadScan, eAIVReadScan, eAIMuxConfig, eDAQCheck,
  eDAQClear, eDAQStart, eDAQMonitor, eDAQConfig, eDAQStopTrigger, eDBConfig, eDBHalfReady, eDBTransfer, eDAQRate,
  eAOConfigure, eAOUpdate, eAOVScale, eAOVWrite, eAOWrite, eLabIScanStart, eLabIScanCheck, eInitBoards,
  eGetDeviceInfo, eGetVersion,
};

constexpr const char* kNoLibrary = "No NI-DAQ library available. Ensure NIDAQ32.DLL is installed on your system.";
// Serves as the resource name until the board's type has been read, and remains in use when that
// fails.
constexpr const char* kBoardName = "National Instruments DAQ Board";

// The board model names by type code.
const std::map<unsigned long, const char*>& ModelNames() {
  // Built on the first call and kept for the life of the program, so callers may hold the returned
  // reference.
  static const std::map<unsigned long, const char*> names = {
    {0, "No Board"},
    {1, "Not a National Instruments DAQ device."},
    {7, "PC-DIO-24"},
    {8, "AT-DIO-32F"},
    {12, "PC-DIO-96"},
    {13, "PC-LPM-16"},
    {14, "PC-TIO-10"},
    {15, "AT-AO-6"},
    {25, "AT-MIO-16E-2"},
    {26, "AT-AO-10"},
    {28, "Lab-PC+"},
    {30, "SCXI-1200"},
    {31, "DAQCard-700"},
    {32, "NEC-MIO-16E-4"},
    {33, "DAQPad-1200"},
    {35, "DAQCard DIO-24"},
    {36, "AT-MIO-16E-10"},
    {37, "AT-MIO-16DE-10"},
    {38, "AT-MIO-64E-3"},
    {39, "AT-MIO-16XE-50"},
    {40, "NEC-AI-16E-4"},
    {41, "NEC-MIO-16XE-50"},
    {42, "NEC-AI-16XE-50"},
    {43, "DAQPad-MIO-16XE-50"},
    {44, "AT-MIO-16E-1"},
    {45, "PC-OPDIO-16"},
    {46, "PC-AO-2DC"},
    {47, "DAQCard-AO-2DC"},
    {48, "DAQCard-1200"},
    {49, "DAQCard-500"},
    {50, "AT-MIO-16XE-10"},
    {51, "AT-AI-16XE-10"},
    {52, "DAQCard-AI-16XE-50"},
    {53, "DAQCard-AI-16E-4"},
    {54, "DAQCard-516"},
    {55, "PC-516"},
    {56, "PC-LPM-16PnP"},
    {57, "Lab-PC-1200"},
    {58, "Lab-PC-1200AI"},
    {59, "VXI-MIO-64E-1"},
    {60, "VXI-MIO-64XE-10"},
    {61, "VXI-AO-48XDC"},
    {62, "VXI-DIO-128"},
    {65, "PC-DIO-24/PnP."},
    {66, "PC-DIO-96/PnP"},
    {67, "AT-DIO-32HS"},
    {68, "DAQCard-6533"},
    {75, "DAQPad-6507 or DAQPad-6508"},
    {76, "DAQPad-6020E for USB"},
    {88, "DAQCard-6062E"},
    {89, "DAQCard-6715"},
    {90, "DAQCard-6023E"},
    {91, "DAQCard-6024E"},
    {200, "PCI-DIO-96."},
    {201, "PCI-1200"},
    {202, "PCI-MIO-16XE-50"},
    {203, "PCI-5102"},
    {204, "PCI-MIO-16XE-10"},
    {205, "PCI-MIO-16E-1"},
    {206, "PCI-MIO-16E-4"},
    {207, "PXI-6070E"},
    {208, "PXI-6040E"},
    {209, "PXI-6030E."},
    {210, "PXI-6011E."},
    {211, "PCI-DIO-32HS"},
    {216, "PCI-6534"},
    {218, "PXI-6534"},
    {220, "PCI-6031E (MIO-64XE-10)"},
    {221, "PCI-6032E (AI-16XE-10)"},
    {222, "PCI-6033E (AI-64XE-10)"},
    {223, "PCI-6071E (MIO-64E-1)"},
    {232, "PCI-6602."},
    {233, "NI 4451 for PCI."},
    {234, "NI 4452 for PCI."},
    {235, "NI 4551 for PCI"},
    {236, "NI 4552 for PCI"},
    {237, "PXI-6602."},
    {240, "PXI-6508."},
    {241, "PCI-6110."},
    {244, "PCI-6111."},
    {256, "PCI-6503"},
    {257, "PXI-6503"},
    {258, "PXI-6071E"},
    {259, "PXI-6031E"},
    {261, "PCI-6711"},
    {262, "PCI-6711"},
    {263, "PCI-6713"},
    {264, "PXI-6713"},
    {265, "PCI-6704"},
    {266, "PXI-6704"},
    {267, "PCI-6023E"},
    {268, "PXI-6023E"},
    {269, "PCI-6024E"},
    {270, "PXI-6024E"},
    {271, "PCI-6025E"},
    {272, "PXI-6025E"},
    {273, "PCI-6052E"},
    {274, "PXI-6052E"},
    {275, "DAQPad-6070E (for 1394)"},
    {276, "DAQPad-6052E (for 1394)"},
    {285, "PCI-6527"},
    {286, "PXI-6527"},
    {308, "PCI-6601"},
    {311, "PCI-6703"},
    {314, "PCI-6034E"},
    {315, "PXI-6034E"},
    {316, "PCI-6035E"},
    {317, "PXI-6035E"},
    {318, "PXI-6703"},
    {319, "PXI-6608"},
    {321, "NI 4454.for PCI"},
    {327, "PCI-6608"},
    {329, "NI 6222 for PCI"},
    {330, "NI 6222 for PXI"},
    {331, "NI 6224 for Ethernet"},
    {332, "DAQPad-6052E for USB"},
    {335, "NI 4472 for PXI/CompactPCI"},
    {338, "PCI-6115"},
    {339, "PXI-6115"},
    {340, "PCI-6120"},
    {341, "PXI-6120"},
    {342, "NI 4472 for PCI"},
    {347, "NI 4472 for IEEE-1394"},
    {366, "PCI-6013"},
    {367, "PCI-6014"},
  };
  return names;
}

// The texts of the NI-DAQ statuses this system explains; one text serves
// the error -n and the warning +n.
const std::map<int, const char*>& StatusTexts() {
  // Keys are magnitudes, so a caller must drop the sign of a status before looking it up.
  static const std::map<int, const char*> texts = {
      {10001, "An error was detected in the input string."},
      {10003, "The value of a numeric parameter is invalid."},
      {10127, "The specified counter does not support the specified count direction."},
      {10401, "The specified device is not a National Instruments product, or the driver does not support it."},
      {10402, "No device is located at the specified slot or address."},
      {10403, "The specified device does not support the requested action."},
      {10608, "No transfer is in progress for the specified resource."},
      {10845, "The acquisition buffer overflowed: data was lost."},
      {10846, "New data arrived before the old data was read: data was lost."},
  };
  return texts;
}

// These are gain codes, not factors. GetGain turns a code into the factor to divide by, as
// FirstSpan does, and ValidGain looks codes up here unchanged.
const std::vector<int> kE8 = {-1, 1, 2, 5, 10, 20, 50, 100};
const std::vector<int> kE7 = {1, 2, 5, 10, 20, 50, 100};

// A bool as the library's 16-bit flag.
i16 Flag(bool b) { return b ? i16{1} : i16{0}; }

bool Is(unsigned long type, std::initializer_list<unsigned long> codes) {
  return std::find(codes.begin(), codes.end(), type) != codes.end();
}

}  // namespace

// An empty result means that the status has no text here; CheckStatus then builds a message from
// the number and the function name.
std::string GetNIStatusText(int magnitude) {
  auto it = StatusTexts().find(magnitude);
  return it == StatusTexts().end() ? std::string() : it->second;
}

// A type missing from the table still gets a printable name that contains its number, so the
// result is not empty.
std::string GetNIInstrName(unsigned long type) {
  auto it = ModelNames().find(type);
  if (it != ModelNames().end()) return it->second;
  char text[64];
  std::snprintf(text, sizeof text, "Unknown Device Number: %lu", type);
  return text;
}

// --- The capability table -----------------------------------------------------

bool NIDeviceCapabilityStruct::ValidGain(bool bipolar, int code) const {
  // A code must pass two tests: it is listed for the chosen polarity, and the range it gives stays
  // within maximumInput. An empty list, as on boards without unipolar input, refuses every code.
  const std::vector<int>& list = bipolar ? bipolarGains : unipolarGains;
  if (std::find(list.begin(), list.end(), code) == list.end()) return false;
  return GetRange(code, bipolar ? bipolarRange : unipolarRange) <= maximumInput;
}

// Fills the row for a board type by family, then adjusts the members that differ. An unlisted type
// returns false and leaves the structure untouched. Output fields are written only for types with
// an outputs() call, so callers should pass a fresh structure or values from an earlier board
// would remain.
bool GetNIDeviceCapability(unsigned long t, NIDeviceCapabilityStruct& c) {
  auto common = [&](int bits, double rate, int single, int differential) {
    c.inputResolution = bits;
    c.inputRate = rate;
    c.inputFlag = false;
    c.maximumInput = 11.0;
    c.channelModes = 5;
    c.singleEndedChannels = single;
    c.differentialChannels = differential;
    // This default of 8 digital lines is why the special cases below set 32 only after common()
    // has run.
    c.digitalInputs = c.digitalOutputs = 8;
  };
  auto outputs = [&](int bits, double rate, std::vector<int> uni, std::vector<int> bi, bool a, bool b) {
    c.outputResolution = bits;
    c.outputChannels = 2;
    c.outputRate = rate;
    c.unipolarOutputGains = std::move(uni);
    c.bipolarOutputGains = std::move(bi);
    c.outputFlagA = a;
    c.outputFlagB = b;
    c.outputRange = 10.0;
  };
  auto inputs = [&](std::vector<int> uni, double uniRange, std::vector<int> bi, double biRange) {
    c.unipolarGains = std::move(uni);
    c.unipolarRange = uniRange;
    c.bipolarGains = std::move(bi);
    c.bipolarRange = biRange;
  };
  if (Is(t, {36, 37, 76})) {
    common(12, 100000, 16, 8);
    inputs(kE7, 10, kE8, 5);
    // Type 76 shares its inputs with 36 and 37 but updates its outputs at 20000 instead of 100000.
    outputs(12, t == 76 ? 20000 : 100000, {1}, {1}, true, false);
    if (t == 37) c.digitalInputs = c.digitalOutputs = 32;
  } else if (Is(t, {39, 52, 202})) {
    common(16, 20000, 16, 8);
    inputs({1, 2, 10, 100}, 10, {1, 2, 10, 100}, 10);
    // Type 52 has the same inputs as its two neighbours but gets no output data. The empty bipolar
    // list makes these outputs unipolar, which EnumNIOut turns into a lower limit of zero.
    if (t != 52) outputs(12, 20000, {1}, {}, true, false);
  } else if (Is(t, {50, 51, 204, 209, 220, 221, 222, 259})) {
    // The three wide types have 32 single-ended or 16 differential inputs, the others 16 or 8. The
    // output test below is a separate list, because 222 is wide without outputs while 50 is narrow
    // with them.
    const bool wide = Is(t, {220, 222, 259});
    common(16, 100000, wide ? 32 : 16, wide ? 16 : 8);
    inputs(kE7, 10, kE7, 10);
    if (Is(t, {50, 204, 209, 220, 259})) outputs(16, 100000, {1}, {1}, true, false);
  } else if (t == 88) {
    common(12, 500000, 16, 8);
    inputs(kE7, 10, kE8, 5);
    outputs(12, 850000, {}, {1}, false, true);
  } else if (Is(t, {90, 91, 267, 268, 269, 270, 271, 272})) {
    common(12, 200000, 16, 8);
    // No unipolar gains and a range of 0 mark a bipolar-only input, so ValidGain fails for any
    // unipolar setting.
    inputs({}, 0, {-1, 1, 10, 100}, 5);
    if (Is(t, {91, 269, 270, 271, 272})) outputs(12, t == 91 ? 1000 : 10000, {}, {1}, true, false);
    if (Is(t, {271, 272})) c.digitalInputs = c.digitalOutputs = 32;
  } else if (t == 275) {
    common(12, 1250000, 16, 8);
    inputs(kE7, 10, kE8, 5);
    outputs(12, 1000000, {1}, {1}, false, false);
  } else if (t == 276) {
    common(16, 333000, 16, 8);
    inputs(kE7, 10, kE8, 5);
    outputs(12, 333000, {1}, {1}, false, false);
  } else if (Is(t, {366, 367})) {
    common(16, 200000, 16, 8);
    inputs({}, 0, {-1, 1, 10, 100}, 5);
    if (t == 367) outputs(16, 10000, {}, {1}, true, false);
  } else {
    return false;
  }
  return true;
}

// --- NIBoardDev -----------------------------------------------------------------

const DeviceClass& NIBoardDev::Class() {
  // One static record exists for the class, and its address serves as the class identity in
  // comparisons.
  static const DeviceClass record{"NIBoardDev", &BaseDevice::Class()};
  return record;
}

// Construction loads the library and asks for the board type, and the properties follow from that
// type. A failure does not throw: it stays in error_, so callers test IsLastError, IsLoaded or the
// device type afterwards.
NIBoardDev::NIBoardDev(LogStruct* log, short device) : PDLL(log), device_(device), entries_(kNames) {
  resource_ = kBoardName;
  path_ = FindVendorLibrary(kNIDAQLibrary).string();
  // The load is attempted only when a path was found. Both failures give the same message.
  if (path_.empty() || !PDLL::Load()) {
    error_ = kNoLibrary;
  } else {
    u32 type = 0;
    const i16 st = Get_DAQ_Device_Info(ND_DEVICE_TYPE_CODE, &type, true);
    type_ = type;
    // The model name replaces the general one only after a successful query. On failure
    // CheckStatus has already recorded the reason.
    if (CheckStatus(st, "Get_DAQ_Device_Info")) resource_ = GetNIInstrName(type_);
  }
  NIDeviceCapabilityStruct cap;
  // The result is not needed here: for an unlisted type cap keeps its initial values, and the
  // sample rate is taken from those.
  GetNIDeviceCapability(type_, cap);
  props_.maxSampleRate = cap.inputRate;
  props_.intervalScanning = false;
  props_.unused = true;
  props_.defaultTimebase = Timebase20MHz;
  // This flag decides where ReadINI and WriteINI keep the range and whether Open configures one
  // channel or passes -1. Types 366 and 367 and an unidentified board use board-wide settings.
  props_.perChannelSettings = type_ != 0 && type_ != 366 && type_ != 367;
}

NIBoardDev::~NIBoardDev() {
  useCount_ = 1;
  PDLL::Unload();
}

template <class F, class... A>
i16 NIBoardDev::Call(int index, bool log, A... args) {
  return static_cast<i16>(vendorcall::CallEntry<F>(entries_, library_.get(), log ? log_ : nullptr, index, args...));
}

// Turns a library status into a bool and a stored message. The first error sticks: while one is
// held, the result is false even for status 0, until ClearError. Warnings, which are positive, are
// stored and reported as false too. Status -10845 gives "NI Code=-10845" followed by its text.
bool NIBoardDev::CheckStatus(short status, const char* function) {
  if (!error_.empty()) return false;
  if (status == 0) return true;
  // The short is promoted to int before negation, so even -32768 has a valid magnitude.
  const std::string text = GetNIStatusText(status < 0 ? -status : status);
  char buf[512];
  if (!text.empty())
    std::snprintf(buf, sizeof buf, status < 0 ? "NI Code=%d\n\n%s" : "NI Warning Code=%d\n\n%s", status, text.c_str());
  else if (function)
    std::snprintf(buf, sizeof buf, status < 0 ? "Unknown error code %d from %s" : "Unknown warning code %d from %s",
                  status, function);
  else
    std::snprintf(buf, sizeof buf, status < 0 ? "Unknown error code %d" : "Unknown warning code %d", status);
  error_ = buf;
  return false;
}

// Raw entry points.
i16 NIBoardDev::Init_DA_Brds(i16* code) { return Call<Init_DA_BrdsFn>(eInitBoards, true, device_, code); }
// The raw functions return the library's status and leave error_ alone, so their callers pass the
// result to CheckStatus themselves, as the constructor does. The checked overloads of the same
// names return bool.
i16 NIBoardDev::Get_DAQ_Device_Info(u32 infoType, u32* value, bool log) {
  return Call<Get_DAQ_Device_InfoFn>(eGetDeviceInfo, log, device_, infoType, value);
}
i16 NIBoardDev::Get_NI_DAQ_Version(u32* version) { return Call<Get_NI_DAQ_VersionFn>(eGetVersion, true, version); }
i16 NIBoardDev::AI_Read(i16 channel, i16 gain, i16* reading, bool log) {
  return Call<AI_ReadFn>(eAIRead, log, device_, channel, gain, reading);
}
i16 NIBoardDev::AI_Configure(i16 channel, i16 mode, i16 range, i16 polarity, i16 driveAIS) {
  return Call<AI_ConfigureFn>(eAIConfigure, true, device_, channel, mode, range, polarity, driveAIS);
}
i16 NIBoardDev::AI_Clear() { return Call<DeviceOnlyFn>(eAIClear, true, device_); }
i16 NIBoardDev::AI_VScale(i16 channel, i16 gain, f64 gainAdjust, f64 offset, i16 reading, f64* volts) {
  return Call<AI_VScaleFn>(eAIVScale, true, device_, channel, gain, gainAdjust, offset, reading, volts);
}
// The raw form keeps the library's argument order, with the buffer before the count. The checked
// overload takes the buffer last, so the two argument lists are not interchangeable.
i16 NIBoardDev::DAQ_Start(i16 channel, i16 gain, i16* buffer, u32 count, i16 timebase, u16 interval) {
  return Call<DAQ_StartFn>(eDAQStart, true, device_, channel, gain, buffer, count, timebase, interval);
}
i16 NIBoardDev::SCAN_Setup(i16 count, i16* channels, i16* gains, bool log) {
  return Call<SCAN_SetupFn>(eScanSetup, log, device_, count, channels, gains);
}
i16 NIBoardDev::SCAN_Start(i16* buffer, u32 count, i16 sampleTimebase, u16 sampleInterval, i16 scanTimebase,
                           u16 scanInterval) {
  return Call<SCAN_StartFn>(eScanStart, true, device_, buffer, count, sampleTimebase, sampleInterval, scanTimebase,
                            scanInterval);
}
i16 NIBoardDev::DAQ_DB_Config(i16 doubleBuffer) { return Call<DAQ_DB_ConfigFn>(eDBConfig, true, device_, doubleBuffer); }
i16 NIBoardDev::DAQ_Clear() { return Call<DeviceOnlyFn>(eDAQClear, true, device_); }

// Checked wrappers.
#define CHECKED(name, call) CheckStatus(call, name)

bool NIBoardDev::Set_DAQ_Device_Info(long infoType, u32 value) {
  return CHECKED("Set_DAQ_Device_Info", Call<Set_DAQ_Device_InfoFn>(eSetDeviceInfo, true, device_,
                                                                   static_cast<u32>(infoType), value));
}
// The index is passed on only after success, and a caller without interest in it may pass null.
bool NIBoardDev::Align_DMA_Buffer(i16 channel, i16* buffer, u32 count, u32 size, u32* alignIndex) {
  u32 index = 0;
  if (!CHECKED("Align_DMA_Buffer",
               Call<Align_DMA_BufferFn>(eAlignDMA, true, device_, channel, buffer, count, size, &index)))
    return false;
  if (alignIndex) *alignIndex = index;
  return true;
}
bool NIBoardDev::Timeout_Config(long timeout) {
  return CHECKED("Timeout_Config", Call<Timeout_ConfigFn>(eTimeoutConfig, true, device_, static_cast<i32>(timeout)));
}
// False has two meanings here: a failed call, which leaves an error, or no reading available yet,
// which leaves none. A polling caller has to look at IsLastError to tell them apart.
bool NIBoardDev::AI_Check(short& reading) {
  i16 status = 0, value = 0;
  if (!CHECKED("AI_Check", Call<AI_CheckFn>(eAICheck, true, device_, &status, &value))) return false;
  if (status != 1) return false;
  reading = value;
  return true;
}
bool NIBoardDev::AI_Setup(i16 channel, i16 gain) {
  return CHECKED("AI_Setup", Call<AI_SetupFn>(eAISetup, true, device_, channel, gain));
}
bool NIBoardDev::AI_Change_Parameter(i16 channel, AIParameterTypes parameter, u32 value) {
  return CHECKED("AI_Change_Parameter", Call<AI_Change_ParameterFn>(eAIChangeParameter, true, device_, channel,
                                                                    static_cast<u32>(parameter), value));
}
bool NIBoardDev::AI_Configure(i16 channel, AIChannelModes mode, short range, bool polarity, bool driveAIS) {
  // The casts to i16 select the raw overload, whose mode and flags are plain 16-bit numbers.
  // Without them the call would match this wrapper again.
  return CHECKED("AI_Configure", AI_Configure(channel, static_cast<i16>(mode), range, Flag(polarity),
                                              Flag(driveAIS)));
}
// Like the other checked reads, this one receives the value in a local first, so the caller's
// variable keeps its old content when the call fails.
bool NIBoardDev::AI_Read(i16 channel, i16 gain, short& reading) {
  i16 value = 0;
  if (!CHECKED("AI_Read", AI_Read(channel, gain, &value, true))) return false;
  reading = value;
  return true;
}
bool NIBoardDev::AI_VRead(i16 channel, i16 gain, double& volts) {
  f64 v = 0;
  if (!CHECKED("AI_VRead", Call<AI_VReadFn>(eAIVRead, true, device_, channel, gain, &v))) return false;
  volts = v;
  return true;
}
bool NIBoardDev::AI_VScale(i16 channel, i16 gain, double gainAdjust, double offset, i16 reading, double& volts) {
  f64 v = 0;
  if (!CHECKED("AI_VScale", AI_VScale(channel, gain, gainAdjust, offset, reading, &v))) return false;
  volts = v;
  return true;
}
bool NIBoardDev::SCAN_Setup(i16 count, i16* channels, i16* gains) {
  return CHECKED("SCAN_Setup", SCAN_Setup(count, channels, gains, true));
}
bool NIBoardDev::SCAN_Start(u32 count, TimebaseTypes sampleTimebase, u16 sampleInterval, TimebaseTypes scanTimebase,
                            u16 scanInterval, i16* buffer) {
  // The leading buffer pointer selects the raw overload. The count covers all readings of all
  // channels, as BeginRun passes it.
  return CHECKED("SCAN_Start", SCAN_Start(buffer, count, sampleTimebase, sampleInterval, scanTimebase, scanInterval));
}
// The library writes one reading for each channel of the preceding SCAN_Setup, so the array must
// have room for that many.
bool NIBoardDev::AI_Read_Scan(i16* readings) {
  return CHECKED("AI_Read_Scan", Call<AI_Read_ScanFn>(eAIReadScan, true, device_, readings));
}
bool NIBoardDev::AI_VRead_Scan(double* volts) {
  return CHECKED("AI_VRead_Scan", Call<AI_VRead_ScanFn>(eAIVReadScan, true, device_, volts));
}
bool NIBoardDev::AI_Mux_Config(short count) {
  return CHECKED("AI_Mux_Config", Call<AI_Mux_ConfigFn>(eAIMuxConfig, true, device_, count));
}
// The count is in single readings over all channels; Ready divides it by the number of members to
// get scans.
bool NIBoardDev::DAQ_Check(bool& stopped, u32& retrieved) {
  i16 status = 0;
  u32 n = 0;
  if (!CHECKED("DAQ_Check", Call<DAQ_CheckFn>(eDAQCheck, true, device_, &status, &n))) return false;
  stopped = status != 0;
  retrieved = n;
  return true;
}
bool NIBoardDev::DAQ_Start(i16 channel, i16 gain, u32 count, TimebaseTypes timebase, short interval, i16* buffer) {
  return CHECKED("DAQ_Start", DAQ_Start(channel, gain, buffer, count, timebase, static_cast<u16>(interval)));
}
// The buffer is filled by the library directly and must hold count readings. The newest index and
// the stopped flag are set only after success.
bool NIBoardDev::DAQ_Monintor(i16 channel, bool sequential, u32 count, i16* buffer, u32& newest, bool& stopped) {
  u32 index = 0;
  i16 status = 0;
  if (!CHECKED("DAQ_Monitor", Call<DAQ_MonitorFn>(eDAQMonitor, true, device_, channel, Flag(sequential),
                                                  count, buffer, &index, &status)))
    return false;
  newest = index;
  stopped = status != 0;
  return true;
}
bool NIBoardDev::DAQ_Config(bool startTrigger, ExtClockTypes clock) {
  return CHECKED("DAQ_Config", Call<DAQ_ConfigFn>(eDAQConfig, true, device_, Flag(startTrigger),
                                                  static_cast<i16>(clock)));
}
bool NIBoardDev::DAQ_StopTrigger_Config(bool startStop, u32 pointsAfterStop) {
  return CHECKED("DAQ_StopTrigger_Config", Call<DAQ_StopTrigger_ConfigFn>(eDAQStopTrigger, true, device_,
                                                                          Flag(startStop), pointsAfterStop));
}
bool NIBoardDev::DAQ_DB_Config(bool doubleBuffer) {
  // Flag makes the argument an i16, which picks the raw overload. Passing the bool itself would
  // call this function again without end.
  return CHECKED("DAQ_DB_Config", DAQ_DB_Config(Flag(doubleBuffer)));
}
// True means that the query worked, not that data is there. The caller must also test halfReady,
// as NIBoardEventDev::Ready does.
bool NIBoardDev::DAQ_DB_HalfReady(bool& halfReady, bool& stopped) {
  i16 half = 0, status = 0;
  if (!CHECKED("DAQ_DB_HalfReady", Call<DAQ_DB_HalfReadyFn>(eDBHalfReady, true, device_, &half, &status)))
    return false;
  halfReady = half != 0;
  stopped = status != 0;
  return true;
}
// The caller's array must hold half of the double buffer; Allocate sizes it as scans times
// channels divided by 2. On return points counts single readings, not scans.
bool NIBoardDev::DAQ_DB_Transfer(i16* halfBuffer, u32& points, bool& stopped) {
  u32 n = 0;
  i16 status = 0;
  if (!CHECKED("DAQ_DB_Transfer", Call<DAQ_DB_TransferFn>(eDBTransfer, true, device_, halfBuffer, &n, &status)))
    return false;
  points = n;
  stopped = status != 0;
  return true;
}
// Turns a rate into the timebase and interval that the start functions expect. It is the one
// timing call here that passes no device number. On failure both outputs keep their former values,
// so a caller must check the result before starting.
bool NIBoardDev::DAQ_Rate(double rate, bool units, TimebaseTypes& timebase, u16& interval) {
  i16 tb = 0;
  u16 iv = 0;
  if (!CHECKED("DAQ_Rate", Call<DAQ_RateFn>(eDAQRate, true, rate, Flag(units), &tb, &iv))) return false;
  timebase = static_cast<TimebaseTypes>(tb);
  interval = iv;
  return true;
}
bool NIBoardDev::AO_Configure(i16 channel, bool polarity, bool reference, double volts, AOUpdateModes mode) {
  return CHECKED("AO_Configure", Call<AO_ConfigureFn>(eAOConfigure, true, device_, channel, Flag(polarity),
                                                      Flag(reference), volts, static_cast<i16>(mode)));
}
bool NIBoardDev::AO_Update() { return CHECKED("AO_Update", Call<DeviceOnlyFn>(eAOUpdate, true, device_)); }
// Converts volts to the output code without writing it to a channel; AO_Write takes such a code. A
// null pointer discards the result.
bool NIBoardDev::AO_VScale(i16 channel, double volts, short* value) {
  i16 v = 0;
  if (!CHECKED("AO_VScale", Call<AO_VScaleFn>(eAOVScale, true, device_, channel, volts, &v))) return false;
  if (value) *value = v;
  return true;
}
bool NIBoardDev::AO_VWrite(i16 channel, double volts) {
  return CHECKED("AO_VWrite", Call<AO_VWriteFn>(eAOVWrite, true, device_, channel, volts));
}
bool NIBoardDev::AO_Write(i16 channel, short value) {
  return CHECKED("AO_Write", Call<AO_WriteFn>(eAOWrite, true, device_, channel, value));
}
bool NIBoardDev::Lab_ISCAN_Start(i16 channels, i16 gain, i16* buffer, u32 count, TimebaseTypes timebase,
                                 u16 sampleInterval, u16 scanInterval) {
  return CHECKED("Lab_ISCAN_Start", Call<Lab_ISCAN_StartFn>(eLabIScanStart, true, device_, channels, gain, buffer,
                                                            count, static_cast<i16>(timebase), sampleInterval,
                                                            scanInterval));
}
// The order array goes straight to the library, unlike the other two results, which are copied
// only after success. Its content is therefore meaningful only when the function returns true.
bool NIBoardDev::Lab_ISCAN_Check(bool& stopped, u32& retrieved, short* order) {
  i16 status = 0;
  u32 n = 0;
  if (!CHECKED("Lab_ISCAN_Check", Call<Lab_ISCAN_CheckFn>(eLabIScanCheck, true, device_, &status, &n, order)))
    return false;
  stopped = status != 0;
  retrieved = n;
  return true;
}
bool NIBoardDev::Get_DAQ_Device_Info(long infoType, u32* value) {
  // The local v lets a caller pass null just to test whether the query succeeds.
  u32 v = 0;
  if (!CHECKED("Get_DAQ_Device_Info", Get_DAQ_Device_Info(static_cast<u32>(infoType), &v, true))) return false;
  if (value) *value = v;
  return true;
}
bool NIBoardDev::Get_NI_DAQ_Version(u32& version) {
  u32 v = 0;
  if (!CHECKED("Get_NI_DAQ_Version", Get_NI_DAQ_Version(&v))) return false;
  version = v;
  return true;
}
bool NIBoardDev::Reset() {
  // The library insists on a place for the board code, but only the status is reported here.
  i16 code = 0;
  return CHECKED("Init_DA_Brds", Init_DA_Brds(&code));
}

#undef CHECKED

// --- The built-in driver ----------------------------------------------------

int GetNIBoardSlot(const char* name) {
  // Accepts names such as "NIBOARD3" and returns 3. Null, another prefix or a missing number gives
  // -1. "NIBOARD0" gives 0, which callers reject by asking for at least 1.
  if (!name || std::strncmp(name, "NIBOARD", 7) != 0) return -1;
  const char* digits = name + 7;
  // Requiring a digit first keeps atoi from skipping blanks or accepting a sign.
  if (*digits < '0' || *digits > '9') return -1;
  return std::atoi(digits);
}

// Tries device numbers 1 to 16 with a temporary board for each. The result is true even when the
// callback ends the search early.
bool EnumNIBoards(bool (*callback)(const DeviceInfoStruct&, void*), void* user) {
  for (short n = 1; n <= 16; ++n) {
    NIBoardDev board(nullptr, n);
    // The first number without a board type ends the search, so boards must be numbered without
    // gaps to be found. A board that has a type but also an error is passed over, and the search
    // goes on.
    if (board.GetDeviceType() == 0) break;
    if (!board.IsLastError()) {
      DeviceInfoStruct info{"NIBOARD" + std::to_string(n), GetNIInstrName(board.GetDeviceType())};
      if (!callback(info, user)) break;
    }
  }
  return true;
}

// Supported means that the type has a row in the capability table. A board can have a known model
// name and still fail this test.
bool NIBoardSupported(const std::string& name) {
  int n = GetNIBoardSlot(name.c_str());
  if (n < 1) return false;
  NIBoardDev board(nullptr, static_cast<short>(n));
  NIDeviceCapabilityStruct cap;
  return GetNIDeviceCapability(board.GetDeviceType(), cap);
}

bool GetNIBoardInfo(const std::string& name, DeviceDriverInfoStruct& info) {
  int n = GetNIBoardSlot(name.c_str());
  if (n < 1) return false;
  NIBoardDev board(nullptr, static_cast<short>(n));
  // Leaves before any field is set, so info is unchanged when the board cannot be used.
  if (board.IsLastError()) return false;
  info.driverFile = "DEVICES.DLL";
  // Copies a field that the caller must have filled beforehand; the description is not looked up
  // here.
  info.instrument = info.description;
  info.instrumentMaker = "National Instruments";
  info.driverMaker = "Halvex";
  info.driverDate = vendorcall::LocalMidnight(2003, 10, 1);
  info.driverVersion = "1.0.0.0";
  info.autoIdentify = true;
  return true;
}

namespace {
// The capability row of an NIBOARD resource's board, when it has one.
bool BoardCapability(const DeviceDriverInfoStruct& info, NIDeviceCapabilityStruct& cap) {
  int n = GetNIBoardSlot(info.resource.c_str());
  if (n < 1) return false;
  NIBoardDev board(nullptr, static_cast<short>(n));
  // The error test comes first, so a board that failed to answer is not judged by a type left from
  // a failed query.
  return !board.IsLastError() && GetNIDeviceCapability(board.GetDeviceType(), cap);
}
// range / the first gain of a list; 0 for an empty list or a first gain 0.
double FirstSpan(double range, const std::vector<int>& gains) {
  // Boards without outputs of one polarity have an empty list there. Returning 0 lets EnumNIOut
  // take the larger of the two spans without a special case, and the zero test avoids a division
  // by zero.
  if (gains.empty() || gains[0] == 0) return 0;
  return range / NIDeviceCapabilityStruct::GetGain(gains[0]);
}
}  // namespace

bool EnumNIIn(const DeviceDriverInfoStruct& info, bool (*callback)(const InCaps&, void*), void* user) {
  NIDeviceCapabilityStruct cap;
  // A board without a capability row has nothing to list, which is not a failure. False is
  // returned only when the callback asks to stop.
  if (!BoardCapability(info, cap)) return true;
  // Lists as many channels as the mode with more of them offers: 16 single-ended and 8
  // differential give channels 0 to 15. Whether a channel is valid in the chosen mode is tested
  // later, in CheckConfig.
  const int channels = std::max(cap.singleEndedChannels, cap.differentialChannels);
  auto analogue = [&](const char* name, const char* unit) {
    InCaps caps{name, unit, {}};
    for (int c = 0; c < channels; ++c) caps.channels.push_back({c, cap.inputResolution, cap.inputRate, cap.inputFlag, 0});
    return callback(caps, user);
  };
  // Strain and voltage use the same physical inputs, so the same channels are offered twice. The
  // name becomes the capability from which NIKindOf derives the conversion.
  if (!analogue("Strain", " ") || !analogue("Voltage", "V")) return false;
  InCaps digital{"Digital", "Boolean", {}};
  // A digital line is described as a one-bit channel with the board's analogue input rate.
  for (int d = 0; d < cap.digitalInputs; ++d) digital.channels.push_back({d, 1, cap.inputRate, cap.inputFlag, 0});
  return callback(digital, user);
}

bool EnumNIOut(const DeviceDriverInfoStruct& info, bool (*callback)(const OutCaps&, void*), void* user) {
  NIDeviceCapabilityStruct cap;
  if (!BoardCapability(info, cap)) return true;
  // Every analogue output spans the same limits: the larger of the two
  // polarities' first spans up, the bipolar span down.
  const double bipolar = FirstSpan(cap.outputRange, cap.bipolarOutputGains);
  // With only unipolar gains the bipolar span is 0, so the limits run from zero up to the unipolar
  // span. With only bipolar gains they are symmetric about zero.
  const double maximum = std::max(bipolar, FirstSpan(cap.outputRange, cap.unipolarOutputGains));
  OutCaps voltage{"Voltage", "V", {}};
  for (int c = 0; c < cap.outputChannels; ++c) voltage.channels.push_back({c, maximum, -bipolar});
  if (!callback(voltage, user)) return false;
  OutCaps digital{"Digital", "Boolean", {}};
  for (int d = 0; d < cap.digitalOutputs; ++d) digital.channels.push_back({d, 1.0, 0.0});
  return callback(digital, user);
}

void GetNIInfo(InterfaceStruct& info) {
  // Device 1 serves only as a way to load the library; the information does not depend on its
  // model.
  NIBoardDev board(nullptr, 1);
  info.name = "NI-DAQ";
  info.manufacturer = "National Instruments";
  info.interfaceVersion = "6.9.1";
  // The version belongs to the library, not to a board: a missing board
  // does not hide it.
  board.ClearError();
  u32 v = 0;
  // ClearError has also removed the message about a missing library, so the load state must be
  // tested separately before the version is asked for.
  if (board.IsLoaded() && board.Get_NI_DAQ_Version(v)) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u", (v >> 8) & 0xF, (v >> 4) & 0xF, v & 0xF);
    info.driverVersion = text;
  } else {
    info.driverVersion = "Unknown";
  }
}

bool IsNIAvailable() {
  NIBoardDev board(nullptr, 1);
  // Only the library counts: the answer is true even when device 1 does not exist and the
  // constructor recorded an error for it.
  return board.IsLoaded();
}
