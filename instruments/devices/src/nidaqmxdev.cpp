// The NI-DAQmx device wrapper and the built-in NI-DAQmx driver.
#include "devices/nidaqmxdev.h"

#include "devices/drivers.h"
#include "devices/vendorlib.h"
#include "devices/visadev.h"
#include "platform/dynlib.h"
#include "devices/vendor/vendorcall.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The entry points, in their fixed slot order.
const char* const kNames[51] = {
    "DAQmxGetSysDevNames", "DAQmxGetDevProductType", "DAQmxGetErrorString", "DAQmxGetDevAIPhysicalChans",
    "DAQmxGetDevAOPhysicalChans", "DAQmxGetDevDILines", "DAQmxGetDevDOLines", "DAQmxGetSysNIDAQMajorVersion",
    "DAQmxGetSysNIDAQMinorVersion", "DAQmxGetSysNIDAQUpdateVersion", "DAQmxGetDevProductCategory",
    "DAQmxGetDevAIVoltageRngs", "DAQmxGetDevAICurrentRngs", "DAQmxGetDevAIBridgeRngs", "DAQmxGetDevAIResistanceRngs",
    "DAQmxGetDevAIFreqRngs", "DAQmxGetDevAOVoltageRngs", "DAQmxGetDevAOCurrentRngs", "DAQmxGetDevAIGains",
    "DAQmxGetDevAISupportedMeasTypes", "DAQmxGetDevAISimultaneousSamplingSupported", "DAQmxGetDevAIMaxMultiChanRate",
    "DAQmxGetDevAIMaxSingleChanRate", "DAQmxGetDevAIMinRate", "DAQmxGetDevAOMaxRate", "DAQmxGetDevAOMinRate",
    "DAQmxGetPhysicalChanAITermCfgs", "DAQmxResetDevice", "DAQmxSelfTestDevice", "DAQmxCreateTask", "DAQmxClearTask",
    "DAQmxStartTask", "DAQmxStopTask", "DAQmxGetTaskComplete", "DAQmxCreateAIVoltageChan", "DAQmxSetAITermCfg",
    "DAQmxGetAITermCfg", "DAQmxReadAnalogF64", "DAQmxCfgSampClkTiming", "DAQmxCfgImplicitTiming",
    "DAQmxDisableStartTrig", "DAQmxGetReadRelativeTo", "DAQmxGetReadAvailSampPerChan", "DAQmxSetReadRelativeTo",
    "DAQmxGetReadOffset", "DAQmxSetReadOffset", "DAQmxGetReadCurrReadPos", "DAQmxResetReadRelativeTo",
    "DAQmxSetReadReadAllAvailSamp", "DAQmxSetReadAutoStart", "DAQmxGetDevAccessoryProductTypes"};

// Each enumerator is the index of its name in kNames, so both lists must keep the same order and
// length: eUpdate is 9 and kNames[9] is "DAQmxGetSysNIDAQUpdateVersion". An entry added to one
// alone would pair later slots with the wrong function and signature.
enum Slot {
  eSysDevNames, eProductType, eErrorString, eAIPhysicalChans, eAOPhysicalChans, eDILines, eDOLines, eMajor, eMinor,
  eUpdate, eProductCategory, eAIVoltageRngs, eAICurrentRngs, eAIBridgeRngs, eAIResistanceRngs, eAIFreqRngs,
  eAOVoltageRngs, eAOCurrentRngs, eAIGains, eAISupportedMeasTypes, eAISimultaneous, eAIMaxMultiChanRate,
  eAIMaxSingleChanRate, eAIMinRate, eAOMaxRate, eAOMinRate, ePhysChanAITermCfgs, eResetDevice, eSelfTestDevice,
  eCreateTask, eClearTask, eStartTask, eStopTask, eGetTaskComplete, eCreateAIVoltageChan, eSetAITermCfg,
  eGetAITermCfg, eReadAnalogF64, eCfgSampClkTiming, eCfgImplicitTiming, eDisableStartTrig, eGetReadRelativeTo,
  eGetReadAvailSampPerChan, eSetReadRelativeTo, eGetReadOffset, eSetReadOffset, eGetReadCurrReadPos,
  eResetReadRelativeTo, eSetReadReadAllAvailSamp, eSetReadAutoStart, eAccessoryProductTypes,
};

// Used for every early exit of the constructor, so it also appears when the library did load but
// the device number is out of range.
constexpr const char* kNoLibrary = "No NI-DAQmx library available. Ensure nicaiu.dll is installed on your system.";

// How an entry "DevN/<prefix>C" names its channel number C, or -1.
int ChannelNumber(const std::string& entry, const std::string& device, const char* prefix) {
  // With device "Dev1" and prefix "ai" the head is "Dev1/ai", and "Dev1/ai3" gives 3.
  std::string head = device + "/" + prefix;
  // An entry equal to the head has no digits; strtol would turn it into channel 0, so it is
  // refused here.
  if (entry.compare(0, head.size(), head) != 0 || entry.size() == head.size()) return -1;
  char* end = nullptr;
  long c = std::strtol(entry.c_str() + head.size(), &end, 10);
  // The number must run to the end of the entry: "Dev1/ai3x" gives -1, as does an entry with a
  // word after the prefix, where strtol stops at once.
  return *end == '\0' && c >= 0 ? static_cast<int>(c) : -1;
}

}  // namespace

// Commas and spaces both separate and empty pieces are dropped, so "Dev1, Dev2" gives two names
// and an empty list gives none.
std::vector<std::string> SplitNIList(const std::string& list) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : list) {
    if (c == ',' || c == ' ') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last name has no separator behind it and is added here.
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Reads low and high limits in pairs up to the first pair with equal ends, which is how the zeroed
// tail of a larger buffer ends the list: {-10, 10, -5, 5, 0, 0} gives two ranges. An odd value at
// the end is ignored.
std::vector<NIMXRange> RangesFromArray(const double* values, size_t count) {
  std::vector<NIMXRange> out;
  for (size_t i = 0; i + 1 < count; i += 2) {
    if (values[i] == values[i + 1]) break;
    out.push_back({values[i], values[i + 1]});
  }
  return out;
}

// --- NIBoardMXDev -----------------------------------------------------------

const DeviceClass& NIBoardMXDev::Class() {
  static const DeviceClass record{"NIBoardMXDev", &BaseDevice::Class()};
  return record;
}

// Finds and loads the library, then turns the one-based device number into a name. Each early
// return leaves deviceName_ empty and error_ set; EnumNIMXBoards relies on the empty name to know
// that it has passed the last device.
NIBoardMXDev::NIBoardMXDev(LogStruct* log, short device) : PDLL(log), device_(device), entries_(kNames) {
  resource_ = "National Instrument DAQmx Board";
  path_ = FindVendorLibrary(kNIDAQmxLibrary, {"libnidaqmx.so.1", "libnidaqmx.so"}).string();
  if (path_.empty() || !PDLL::Load()) {
    error_ = kNoLibrary;
    return;
  }
  // The library stays loaded from here on, even when no device matches.
  if (device_ <= 0) {
    error_ = kNoLibrary;
    return;
  }
  // The size passed is one less than the buffer, so the last byte remains zero and the text is
  // terminated.
  char names[256] = {};
  if (Call<DAQmxGetSysDevNamesFn>(eSysDevNames, names, uInt32{255}) != 0) {
    error_ = kNoLibrary;
    return;
  }
  std::vector<std::string> list = SplitNIList(names);
  if (static_cast<size_t>(device_) > list.size()) {
    error_ = kNoLibrary;
    return;
  }
  // Device 1 is list[0]; the checks above keep the index within 0 and list.size() - 1.
  deviceName_ = list[device_ - 1];
  char product[256] = {};
  // The status is compared directly, not through CheckStatus, so a device without a product text
  // falls back to its own name and records no error.
  if (Call<DAQmxDevTextFn>(eProductType, deviceName_.c_str(), product, uInt32{255}) == 0)
    resource_ = product;
  else
    resource_ = deviceName_;
  GetBoardProps();
}

NIBoardMXDev::~NIBoardMXDev() {
  useCount_ = 1;
  PDLL::Unload();
}

// F gives the signature of the entry and index its slot, and the two must belong together. A is
// deduced from the arguments as written, which is why callers spell out uInt32{255} or a typed
// null pointer: a bare literal or nullptr would be passed on with another type.
template <class F, class... A>
int32 NIBoardMXDev::Call(int index, A... args) {
  return vendorcall::CallEntry<F>(entries_, library_.get(), log_, index, args...);
}

// Only the success flag is kept; the capability record is dropped, and callers that need it query
// again. An error met on the way stays in error_, so a freshly built board can already report one.
void NIBoardMXDev::GetBoardProps() {
  NIMXDeviceCapabilityStruct cap;
  perChannel_ = GetNIDeviceCapability(cap);
}

// Turns a status into the kept error text. The first error stays until it is cleared: while error_
// is set, even a status of 0 returns false and no new text is fetched. Callers make the library
// call before this test, so after an earlier error a wrapper can return false although its own
// call succeeded. Positive statuses count as errors too.
bool NIBoardMXDev::CheckStatus(long status) {
  if (!error_.empty() || status == 0) return error_.empty();
  char text[1024] = {};
  const int32 st = Call<DAQmxGetErrorStringFn>(eErrorString, static_cast<int32>(status), text, uInt32{1024});
  // Without a usable text the number itself is reported, so error_ is not left empty after a
  // failure.
  if (st < 0 || text[0] == '\0') {
    char unknown[64];
    std::snprintf(unknown, sizeof unknown, "Unknown error code %ld", status);
    error_ = unknown;
  } else {
    error_ = text;
  }
  return error_.empty();
}

// The three parts are read in turn, and each output is written only after its own query succeeds;
// a failure at the minor number leaves major already changed.
bool NIBoardMXDev::GetNIDAQMXVersion(unsigned long& major, unsigned long& minor, unsigned long& update) {
  uInt32 v = 0;
  if (!CheckStatus(Call<DAQmxSysU32Fn>(eMajor, &v))) return false;
  major = v;
  v = 0;
  if (!CheckStatus(Call<DAQmxSysU32Fn>(eMinor, &v))) return false;
  minor = v;
  v = 0;
  if (!CheckStatus(Call<DAQmxSysU32Fn>(eUpdate, &v))) return false;
  update = v;
  return true;
}

// Has room for 50 values, that is 25 ranges. The zeroed buffer supplies the equal pair at which
// RangesFromArray stops. On failure the list is left as it was.
int32 NIBoardMXDev::FillRanges(int index, std::vector<NIMXRange>& list) {
  double values[50] = {};
  int32 st = Call<DAQmxDevF64ArrayFn>(index, deviceName_.c_str(), values, uInt32{50});
  if (CheckStatus(st)) list = RangesFromArray(values, 50);
  return st;
}

// Fails only when the product category cannot be read. The later parts are optional: what cannot
// be queried keeps the value it had in cap, so callers should pass a fresh record and look at the
// error state as well as the result.
bool NIBoardMXDev::GetNIDeviceCapability(NIMXDeviceCapabilityStruct& cap) {
  const char* dev = deviceName_.c_str();
  int32 category = 0;
  if (!CheckStatus(Call<DAQmxDevI32Fn>(eProductCategory, dev, &category))) return false;
  cap.productCategory = category;
  char ai[512] = {}, ao[512] = {}, di[512] = {}, dO[512] = {};
  // These four statuses are not checked. A list that stays empty just makes its section below be
  // skipped, without recording an error.
  Call<DAQmxDevTextFn>(eAIPhysicalChans, dev, ai, uInt32{512});
  Call<DAQmxDevTextFn>(eAOPhysicalChans, dev, ao, uInt32{512});
  Call<DAQmxDevTextFn>(eDILines, dev, di, uInt32{512});
  Call<DAQmxDevTextFn>(eDOLines, dev, dO, uInt32{512});
  // Forces an end on each text before it is split, whatever the library wrote.
  ai[511] = ao[511] = di[511] = dO[511] = '\0';
  const std::vector<std::string> aiList = SplitNIList(ai), aoList = SplitNIList(ao);
  const std::vector<std::string> diList = SplitNIList(di), doList = SplitNIList(dO);

  if (!aiList.empty()) {
    bool32 simultaneous = 0;
    double multi = 0, single = 0, minRate = 0;
    // The chain stops at the first failing query, and none of the input fields is set unless all
    // four succeed.
    if (CheckStatus(Call<DAQmxDevBool32Fn>(eAISimultaneous, dev, &simultaneous)) &&
        CheckStatus(Call<DAQmxDevF64Fn>(eAIMaxMultiChanRate, dev, &multi)) &&
        CheckStatus(Call<DAQmxDevF64Fn>(eAIMaxSingleChanRate, dev, &single)) &&
        CheckStatus(Call<DAQmxDevF64Fn>(eAIMinRate, dev, &minRate))) {
      cap.inputMinRate = minRate;
      // Simultaneous sampling is reported only if adding channels costs no speed. With 100000 for
      // many channels and 250000 for one, the flag is false and inputRate becomes 100000, the rate
      // that holds in both cases.
      cap.simultaneous = simultaneous != 0 && multi == single;
      cap.inputRate = multi < single ? multi : single;
      cap.inputTermConfigs.clear();
      // One configuration is stored per numbered channel, in list order. EnumNIMXIn later takes
      // the length of this list as the channel count and the position as the channel number.
      for (const std::string& entry : aiList) {
        int c = ChannelNumber(entry, deviceName_, "ai");
        if (c < 0) continue;
        char name[300];
        std::snprintf(name, sizeof name, "%s/ai%d", dev, c);
        int32 cfg = 0;
        if (CheckStatus(Call<DAQmxPhysChanI32Fn>(ePhysChanAITermCfgs, static_cast<const char*>(name), &cfg)))
          cap.inputTermConfigs.push_back(cfg);
      }
      // The results are not tested here, but a failure stays in error_ and makes the following
      // FillRanges calls leave their lists unfilled, so the order of these calls matters.
      FillRanges(eAICurrentRngs, cap.inputCurrentRanges);
      FillRanges(eAIVoltageRngs, cap.inputVoltageRanges);
      FillRanges(eAIBridgeRngs, cap.inputBridgeRanges);
      FillRanges(eAIResistanceRngs, cap.inputResistanceRanges);
      FillRanges(eAIFreqRngs, cap.inputFrequencyRanges);
    }
  }
  if (!aoList.empty()) {
    double minRate = 0, maxRate = 0;
    if (CheckStatus(Call<DAQmxDevF64Fn>(eAOMinRate, dev, &minRate))) {
      cap.outputMinRate = minRate;
      if (CheckStatus(Call<DAQmxDevF64Fn>(eAOMaxRate, dev, &maxRate))) {
        cap.outputMaxRate = maxRate;
        // The channel count is set only once both rates are known; EnumNIMXOut reads a count below
        // 1 as no outputs.
        cap.outputChannels = static_cast<int>(aoList.size());
        FillRanges(eAOVoltageRngs, cap.outputVoltageRanges);
        FillRanges(eAOCurrentRngs, cap.outputCurrentRanges);
      }
    }
  }
  if (!diList.empty()) {
    cap.digitalInputLines = static_cast<int>(diList.size());
    // No digital rate is queried: the analogue input rate is used, so this must come after the
    // analogue part. Without analogue inputs it is whatever cap held before.
    cap.digitalInputRate = cap.inputRate;
  }
  if (!doList.empty()) {
    cap.digitalOutputLines = static_cast<int>(doList.size());
    // Likewise taken from the analogue output rate read above.
    cap.digitalOutputRate = cap.outputMaxRate;
  }
  return true;
}

bool NIBoardMXDev::Reset() { return CheckStatus(Call<DAQmxDeviceFn>(eResetDevice, deviceName_.c_str())); }
bool NIBoardMXDev::SelfTest() { return CheckStatus(Call<DAQmxDeviceFn>(eSelfTestDevice, deviceName_.c_str())); }
// The task wrappers below share one pattern: make the call, pass its status to CheckStatus and
// return whether the board is free of errors. The handle belongs to the caller, who must end it
// with ClearTask; the destructor does not clear tasks.
bool NIBoardMXDev::CreateTask(const char* name, TaskHandle& task) {
  return CheckStatus(Call<DAQmxCreateTaskFn>(eCreateTask, name, &task));
}
bool NIBoardMXDev::ClearTask(TaskHandle& task) { return CheckStatus(Call<DAQmxTaskFn>(eClearTask, task)); }
bool NIBoardMXDev::StartTask(TaskHandle& task) { return CheckStatus(Call<DAQmxTaskFn>(eStartTask, task)); }
bool NIBoardMXDev::StopTask(TaskHandle& task) { return CheckStatus(Call<DAQmxTaskFn>(eStopTask, task)); }
// Removes the start trigger, so that the task begins as soon as it is started.
bool NIBoardMXDev::TriggerWithStartTask(TaskHandle& task) {
  return CheckStatus(Call<DAQmxTaskFn>(eDisableStartTrig, task));
}
bool NIBoardMXDev::ResetReadRelativeTo(TaskHandle& task) {
  return CheckStatus(Call<DAQmxTaskFn>(eResetReadRelativeTo, task));
}
// The library numbers the choices from DAQmx_Val_FirstSample (10424) on, in
// the order of ReadRelToTypes; a value it reports outside them is taken as
// the nearest end.
constexpr int32 kReadRelToFirst = 10424;

bool NIBoardMXDev::SetReadRelativeTo(TaskHandle& task, ReadRelToTypes where) {
  return CheckStatus(Call<DAQmxTaskI32Fn>(eSetReadRelativeTo, task, kReadRelToFirst + static_cast<int32>(where)));
}
// On failure the caller's value is left alone, unlike the getters below that write their output in
// either case.
bool NIBoardMXDev::GetReadRelativeTo(TaskHandle& task, ReadRelToTypes& where) {
  int32 v = kReadRelToFirst + static_cast<int32>(where);
  if (!CheckStatus(Call<DAQmxTaskI32OutFn>(eGetReadRelativeTo, task, &v))) return false;
  where = static_cast<ReadRelToTypes>(std::clamp<int32>(v - kReadRelToFirst, FirstSample, MostRecentSamp));
  return true;
}
// The output is written even on failure, so test the result before using it.
bool NIBoardMXDev::GetIsTaskComplete(TaskHandle& task, unsigned long& done) {
  bool32 v = 0;
  bool ok = CheckStatus(Call<DAQmxTaskBool32OutFn>(eGetTaskComplete, task, &v));
  done = v;
  return ok;
}
// The two null pointers leave the channel without a name of its own and without a custom scale;
// the limits are therefore in volts.
bool NIBoardMXDev::CreateAIVChan(TaskHandle& task, const char* channel, int32 termConfig, double minimum,
                                 double maximum) {
  return CheckStatus(Call<DAQmxCreateAIVoltageChanFn>(eCreateAIVoltageChan, task, channel,
                                                      static_cast<const char*>(nullptr), termConfig, minimum, maximum,
                                                      DAQmx_Val_Volts, static_cast<const char*>(nullptr)));
}
bool NIBoardMXDev::SetTermination(TaskHandle& task, const char* channel, int32 termConfig) {
  return CheckStatus(Call<DAQmxChanI32Fn>(eSetAITermCfg, task, channel, termConfig));
}
// The samples are counted per channel, while length is the size of the whole data array, so it
// must cover all channels of the task. Both are narrowed to 32 bits for the library.
bool NIBoardMXDev::ReadAnalog(TaskHandle& task, long samples, double timeout, bool32 fillMode, double* data,
                              unsigned long length, long* read) {
  int32 got = 0;
  bool ok = CheckStatus(Call<DAQmxReadAnalogF64Fn>(eReadAnalogF64, task, static_cast<int32>(samples), timeout,
                                                   fillMode, data, static_cast<uInt32>(length), &got,
                                                   static_cast<bool32*>(nullptr)));
  // The count is optional and is stored on failure too, since a read that times out may have
  // delivered part of the samples.
  if (read) *read = got;
  return ok;
}
bool NIBoardMXDev::ConfigurePtsAndClock(TaskHandle& task, const char* source, double rate, int32 edge, int32 mode,
                                        uint64_t samples) {
  return CheckStatus(Call<DAQmxCfgSampClkTimingFn>(eCfgSampClkTiming, task, source, rate, edge, mode, samples));
}
// Sets only the sample mode and count, for tasks that need no sample clock; ConfigurePtsAndClock
// is the form with a clock source and rate.
bool NIBoardMXDev::ConfigurePts(TaskHandle& task, int32 mode, uint64_t samples) {
  return CheckStatus(Call<DAQmxCfgImplicitTimingFn>(eCfgImplicitTiming, task, mode, samples));
}
bool NIBoardMXDev::GetAvailableSamples(TaskHandle& task, unsigned long& count) {
  uInt32 v = 0;
  bool ok = CheckStatus(Call<DAQmxTaskU32OutFn>(eGetReadAvailSampPerChan, task, &v));
  count = v;
  return ok;
}
bool NIBoardMXDev::GetReadOffset(TaskHandle& task, long& offset) {
  int32 v = 0;
  bool ok = CheckStatus(Call<DAQmxTaskI32OutFn>(eGetReadOffset, task, &v));
  offset = v;
  return ok;
}
// The library takes a 32-bit offset, so a wider long is cut. Negative offsets are possible, as the
// type is signed.
bool NIBoardMXDev::SetReadOffset(TaskHandle& task, long offset) {
  return CheckStatus(Call<DAQmxTaskI32Fn>(eSetReadOffset, task, static_cast<int32>(offset)));
}
// The pointer goes straight to the library with no local copy between, so it must point to valid
// storage.
bool NIBoardMXDev::GetReadPos(TaskHandle& task, uint64_t* position) {
  return CheckStatus(Call<DAQmxTaskU64OutFn>(eGetReadCurrReadPos, task, position));
}
bool NIBoardMXDev::SetReadAllAvailableSamples(TaskHandle& task, bool all) {
  return CheckStatus(Call<DAQmxTaskBool32Fn>(eSetReadReadAllAvailSamp, task, bool32{all ? 1u : 0u}));
}
// Decides whether a read may start a task that is not yet running.
bool NIBoardMXDev::SetReadAutoStart(TaskHandle& task, bool autoStart) {
  return CheckStatus(Call<DAQmxTaskBool32Fn>(eSetReadAutoStart, task, bool32{autoStart ? 1u : 0u}));
}

// --- The built-in driver ----------------------------------------------------

int GetNIMXBoardSlot(const char* name) {
  if (!name || std::strncmp(name, "NIMXBOARD", 9) != 0) return -1;
  const char* digits = name + 9;
  // atoi would also accept a space or a sign, so the first character must be a digit.
  if (*digits < '0' || *digits > '9') return -1;
  return std::atoi(digits);
}

// Tries numbers 1 to 16, building a board for each. The result is true even when the callback ends
// the listing early.
bool EnumNIMXBoards(bool (*callback)(const DeviceInfoStruct&, void*), void* user) {
  for (short n = 1; n <= 16; ++n) {
    NIBoardMXDev board(nullptr, n);
    // An empty name means that there is no such device; with two devices the loop ends at n = 3. A
    // device that has a name but also an error is only skipped.
    if (board.GetDeviceName().empty()) break;
    if (!board.IsLastError()) {
      DeviceInfoStruct info{"NIMXBOARD" + std::to_string(n), board.GetDeviceName()};
      if (!callback(info, user)) break;
    }
  }
  return true;
}

bool NIMXBoardSupported(const std::string& name) {
  int n = GetNIMXBoardSlot(name.c_str());
  if (n < 1) return false;
  NIBoardMXDev board(nullptr, static_cast<short>(n));
  return board.ValidDevice();
}

// Judges by the name alone and does not open the library, so it also succeeds for a board that is
// absent. The instrument name is copied from info.description, which the caller must have filled
// in.
bool GetNIMXBoardInfo(const std::string& name, DeviceDriverInfoStruct& info) {
  if (GetNIMXBoardSlot(name.c_str()) < 1) return false;
  info.driverFile = "DEVICES.DLL";
  info.autoIdentify = true;
  info.instrument = info.description;
  info.instrumentMaker = "National Instruments";
  info.driverMaker = "Halvex";
  info.driverDate = vendorcall::LocalMidnight(2003, 10, 1);
  info.driverVersion = "1.0.0.0";
  return true;
}

// Returns false only when the callback asks to stop; a foreign name, a failing board or one
// without analogue input channels returns true with nothing listed.
bool EnumNIMXIn(const DeviceDriverInfoStruct& info, bool (*callback)(const InCaps&, void*), void* user) {
  int n = GetNIMXBoardSlot(info.resource.c_str());
  if (n < 1) return true;
  NIBoardMXDev board(nullptr, static_cast<short>(n));
  NIMXDeviceCapabilityStruct cap;
  if (board.IsLastError() || !board.GetNIDeviceCapability(cap) || cap.inputTermConfigs.empty()) return true;
  // Strain and voltage are the same physical channels reported twice under different names and
  // units.
  auto analogue = [&](const char* name, const char* unit) {
    InCaps caps{name, unit, {}};
    for (size_t c = 0; c < cap.inputTermConfigs.size(); ++c)
      caps.channels.push_back({static_cast<int32_t>(c), 16, cap.inputRate, cap.simultaneous ? 1 : 0, 0});
    return callback(caps, user);
  };
  if (!analogue("Strain", " ") || !analogue("Voltage", "V")) return false;
  InCaps digital{"Digital", "Boolean", {}};
  // A board without digital lines still reports this entry, with an empty channel list.
  for (int d = 0; d < cap.digitalInputLines; ++d)
    digital.channels.push_back({d, 1, cap.inputRate, cap.simultaneous ? 1 : 0, 0});
  return callback(digital, user);
}

// Follows the rules of EnumNIMXIn: false only if the callback stops the listing, true when there
// is nothing to report.
bool EnumNIMXOut(const DeviceDriverInfoStruct& info, bool (*callback)(const OutCaps&, void*), void* user) {
  int n = GetNIMXBoardSlot(info.resource.c_str());
  if (n < 1) return true;
  NIBoardMXDev board(nullptr, static_cast<short>(n));
  NIMXDeviceCapabilityStruct cap;
  if (board.IsLastError() || !board.GetNIDeviceCapability(cap) || cap.outputChannels < 1) return true;
  // An analogue output reports its highest and lowest update rates.
  OutCaps voltage{"Voltage", "V", {}};
  for (int c = 0; c < cap.outputChannels; ++c) voltage.channels.push_back({c, cap.outputMaxRate, cap.outputMinRate});
  if (!callback(voltage, user)) return false;
  OutCaps digital{"Digital", "Boolean", {}};
  for (int d = 0; d < cap.digitalOutputLines; ++d) digital.channels.push_back({d, 1.0, 0.0});
  return callback(digital, user);
}

void GetNIMXInfo(InterfaceStruct& info) {
  NIBoardMXDev board(nullptr, 1);
  unsigned long major = 0, minor = 0, update = 0;
  info.name = "NI-DAQmx";
  info.manufacturer = "National Instruments";
  info.interfaceVersion = "February 2013";
  // The version belongs to the library, not to a device: a missing device
  // does not hide it.
  board.ClearError();
  // The error must be cleared before this, since CheckStatus returns false while one is kept and
  // the version would read "Unknown" even with a working library.
  if (board.HasLibrary() && board.GetNIDAQMXVersion(major, minor, update)) {
    char text[64];
    std::snprintf(text, sizeof text, "%lu.%lu.%lu", major, minor, update);
    info.driverVersion = text;
  } else {
    info.driverVersion = "Unknown";
  }
}

// True as soon as the library is loaded, even if no device is connected.
bool IsNIMXAvailable() {
  NIBoardMXDev board(nullptr, 1);
  return board.HasLibrary();
}
