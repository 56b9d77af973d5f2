// The Handel library wrapper and the built-in "HANDEL" driver.
#include "devices/handeldev.h"

#include "devices/drivers.h"
#include "devices/vendorlib.h"
#include "devices/visadev.h"
#include "platform/dynlib.h"
#include "platform/folders.h"
#include "devices/vendor/vendorcall.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// Export names in the order of Slot. A Slot value is the index used both to bind an entry and to
// name it in the log, so a new entry must go at the same place in both lists.
const char* const kNames[34] = {
    "xiaInit", "xiaLoadSystem", "xiaInitHandel", "xiaStartSystem", "xiaExit", "xiaSetAcquisitionValues",
    "xiaGetAcquisitionValues", "xiaStartRun", "xiaStopRun", "xiaGetRunData", "xiaNewDetector", "xiaRemoveDetector",
    "xiaAddDetectorItem", "xiaModifyDetectorItem", "xiaGetDetectorItem", "xiaGetNumDetectors", "xiaGetDetectors",
    "xiaNewFirmware", "xiaRemoveFirmware", "xiaAddFirmwareItem", "xiaModifyFirmwareItem", "xiaGetFirmwareItem",
    "xiaGetNumFirmwareSets", "xiaGetFirmwareSets", "xiaNewModule", "xiaRemoveModule", "xiaAddModuleItem",
    "xiaModifyModuleItem", "xiaGetModuleItem", "xiaGetNumModules", "xiaGetModules", "xiaSetLogLevel",
    "xiaSetLogOutput", "xiaGetVersionInfo"};
enum Slot {
  eInit, eLoadSystem, eInitHandel, eStartSystem, eExit, eSetAcq, eGetAcq, eStartRun, eStopRun, eGetRunData,
  eNewDetector, eRemoveDetector, eAddDetectorItem, eModifyDetectorItem, eGetDetectorItem, eGetNumDetectors,
  eGetDetectors, eNewFirmware, eRemoveFirmware, eAddFirmwareItem, eModifyFirmwareItem, eGetFirmwareItem,
  eGetNumFirmwareSets, eGetFirmwareSets, eNewModule, eRemoveModule, eAddModuleItem, eModifyModuleItem,
  eGetModuleItem, eGetNumModules, eGetModules, eSetLogLevel, eSetLogOutput, eGetVersionInfo,
};

// Indexed directly by HandelParamTypes in SetAcqParam and GetAcqParam, with no range check; the
// order must follow that enum.
const char* const kParamNames[18] = {
    "peaking_time", "trigger_threshold", "mca_bin_width", "adc_percent_rule", "calibration_energy",
    "number_mca_channels", "mca_low_limit", "energy_threshold", "gap_time", "trigger_peaking_time",
    "trigger_gap_time", "preset_runtime", "preset_livetime", "preset_output", "preset_input", "preset_standard",
    "peakint_offset", "peaksam_offset"};
// Indexed by HandelModuleInterfaceTypes when setting, and searched when reading the interface
// back.
const char* const kInterfaceNames[4] = {"genericSCSI", "j73a", "genericEPP", "epp"};

struct StatusText {
  int status;
  const char* text;
};
const StatusText kStatusTexts[] = {
    {1, "Unable to open initialisation file"},
    {2, "Error getting firmware from FDD file"},
    {3, "No Section in FDD file"},
    {4, "Format error in FDD file"},
    {5, "Attempt to configure options in illegal order"},
    {6, "Error attempting to find file name-value pair"},
    {301, "Initialize error"},
    {302, "No Alias. Internal Handel error"},
    {303, "Alias already exists"},
    {304, "Internal Handel error"},
    {305, "Infinite loop"},
    {306, "Specified name is not valid"},
    {307, "Bad PTRR for this alias or PTRR already exists"},
    {308, "Length of alias exceeds the maximum allowed length"},
    {310, "The specified interface is invalid"},
    {312, "Specified information doesn't apply to this interface"},
    {314, "Specified channel index is invalid or out-of-range"},
    {315, "The specified name cannot be modified"},
    {316, "Specified detChan value is invalid"},
    {317, "The DetChanElement type specified is invalid"},
    {319, "Board type is unknown"},
    {320, "No detChans are currently defined"},
    {323, "The firmware set has an FDD specified. This is for PTRR."},
    {350, "A FirmwareSet may not contain both an FDD and seperate Firmware definitions"},
    {351, "Peaking time ranges in the Firmware definitions may not overlap"},
    {352, "Either the FiPPI or DSP file is missing from a Firmware element"},
    {353, "A polarity value is missing from a Detector element"},
    {354, "A gain value is missing from a Detector element"},
    {355, "The interface this channel requires is missing"},
    {356, "The epp_address information is missing for this channel"},
    {357, "The wrong number of channels are assigned to this module"},
    {359, "There are too many or too few bins for this module type"},
    {360, "The type for the current detector is not specified properly"},
    {401, "Internal Handel memory error. Unable to allocate memory"},
    {402, "XerXes returned an error"},
    {501, "Unkown error"},
    {502, "Invalid log level"},
    {503, "List size is zero"},
    {504, "No data to remove"},
    {505, "Data already in table"},
    {506, "Enable to remove entry from hash table"},
    {507, "Invalid file type specified"},
    {508, "There are no more instances of the name specified. Pos set to end"},
    {509, "Invalid string format"},
    {601, "The specified firmware is not supported by this board type"},
    {602, "The specified firmware type is unknown"},
    {604, "The specified acquisition value is unknown"},
    {605, "The specified peaking time is out-of-range for this product"},
    {609, "The specified gain is out-of-range for this produce"},
    {610, "Timeout waiting for BUSY"},
};

// The users of the library's initialisation, counted so that the last one
// to go shuts the library down and nobody shuts it under another's feet.
std::mutex g_initLock;
// Guarded by g_initLock. Counts the HandelDev objects that rely on the library being initialised,
// across the whole process.
int g_initUsers = 0;

// Drops const for library prototypes that take char pointers. No copy is made, so the string must
// outlive the call.
char* Text(const char* s) { return const_cast<char*>(s); }

// Builds an item name that carries a channel number: "channel%d_gain" with 0 becomes
// channel0_gain. The result is a temporary, which lives until the end of the call expression it is
// used in.
std::string Item(const char* format, int n) {
  char name[64];
  std::snprintf(name, sizeof name, format, n);
  return name;
}

// The file Handel logs into: the setting when it is an absolute path in an
// existing folder, else "handel.log" in the user's configuration folder.
std::string HandelLogFile() {
  fs::path p(GetInstrumentLibrarySetting(kHandelLogSetting));
  std::error_code ec;
  // The file itself need not exist yet, but its folder must, and the path must not name a folder.
  // The error code argument keeps these checks from throwing.
  if (!p.empty() && p.is_absolute() && fs::is_directory(p.parent_path(), ec) && !fs::is_directory(p, ec))
    return p.string();
  return (platform::ConfigFolder() / "handel.log").string();
}

}  // namespace

// A linear search is enough, as texts are looked up when an error is first recorded. A code
// outside the table still gives a readable text, such as "Handel error 999".
std::string HandelStatusText(int status) {
  for (const auto& e : kStatusTexts)
    if (e.status == status) return e.text;
  return "Handel error " + std::to_string(status);
}

// --- HandelDev -----------------------------------------------------------------

const DeviceClass& HandelDev::Class() {
  static const DeviceClass record{"HandelDev", &BaseDevice::Class()};
  return record;
}

// Finds and loads the library, joins or starts its shared initialisation and, when there is a log,
// directs the library's own log to a file. Failures do not throw; they are left in error_ for the
// caller to check. The second parameter is not used.
HandelDev::HandelDev(LogStruct* log, bool) : PDLL(log), entries_(kNames) {
  resource_ = "Handel Interface";
  path_ = FindVendorLibrary(kHandelLibrary).string();
  // An empty path means that the library was not found, and no load is attempted.
  if (path_.empty() || !PDLL::Load()) {
    error_ = "Handel Library not available";
    return;
  }
  {
    std::lock_guard<std::mutex> g(g_initLock);
    // Just the first user calls xiaInitHandel. With two objects the count goes from 0 to 1 with
    // the call and from 1 to 2 without it. The lock spans the call, so a second object cannot go
    // on before the library is ready.
    if (g_initUsers == 0) {
      initialized_ = CheckStatus(CallNoArgs<xiaVoidFn>(eInitHandel));
      // A failed initialisation is not counted, so the destructor does not shut down what never
      // started, and the next object tries again.
      sharing_ = initialized_;
    } else {
      sharing_ = true;
    }
    if (sharing_) ++g_initUsers;
  }
  // This comes after initialisation, and a failure here is recorded like any other library error,
  // although the object stays a counted user.
  if (log_) {
    CheckStatus(Call<xiaLevelFn>(eSetLogLevel, int32_t{4}));
    std::string file = HandelLogFile();
    CheckStatus(Call<xiaTextFn>(eSetLogOutput, Text(file.c_str())));
  }
}

HandelDev::~HandelDev() {
  // Objects that did not join the count must not lower it. The last user calls xiaExit under the
  // same lock, so that a new object cannot initialise in the middle of the shutdown.
  if (sharing_) {
    std::lock_guard<std::mutex> g(g_initLock);
    if (--g_initUsers == 0) CheckStatus(CallNoArgs<xiaVoidFn>(eExit));
  }
  useCount_ = 1;
  // Unloading comes after xiaExit, which needs the library's code still in memory.
  PDLL::Unload();
}

// Looks up an entry by its Slot value in the loaded library; CallNoArgs and GetVersionInfo use it
// directly, the other calls go through Call.
void* HandelDev::Bind(int index) { return entries_.Bind(library_.get(), index); }

// F is the prototype of the library function and must be the one that belongs to the Slot value:
// the compiler cannot check this pairing, as the entry is found by name at run time.
template <class F, class... A>
int HandelDev::Call(int index, A... args) {
  return vendorcall::CallEntry<F>(entries_, library_.get(), log_, index, args...);
}

// Separate from Call because there are no arguments to log. The name for the log comes from the
// same index as the entry.
template <class F>
int HandelDev::CallNoArgs(int index) {
  F* fn = reinterpret_cast<F*>(Bind(index));
  if (!fn) return 0;
  return vendorcall::LoggedNoArgs(log_, kNames[index], [&] { return fn(); });
}

void HandelDev::WriteLog(const char* text) {
  if (log_) log_->WriteString(text);
}

// Every status passes through here. The first error is kept and later ones do not overwrite it, so
// the message shows the cause and not its consequences. The result is the state of the object, not
// of this one call: after a failure, a later status of 0 still returns false until the error is
// cleared.
bool HandelDev::CheckStatus(int status) {
  if (status != 0 && error_.empty()) error_ = HandelStatusText(status);
  return error_.empty();
}

bool HandelDev::Init(const char* file) { return CheckStatus(Call<xiaTextFn>(eInit, Text(file))); }
// Calls the library directly and leaves g_initUsers alone; the shared count is handled in the
// constructor and the destructor.
bool HandelDev::InitHandel() { return CheckStatus(CallNoArgs<xiaVoidFn>(eInitHandel)); }
bool HandelDev::LoadSystem(const char* file) {
  return CheckStatus(Call<xiaTwoTextFn>(eLoadSystem, Text("handel_ini"), Text(file)));
}
bool HandelDev::StartSystem() { return CheckStatus(CallNoArgs<xiaVoidFn>(eStartSystem)); }
bool HandelDev::Exit() { return CheckStatus(CallNoArgs<xiaVoidFn>(eExit)); }
// With resume true the library keeps the spectrum gathered so far, as after a pause; with false it
// starts from an empty one.
bool HandelDev::StartRun(int detChan, bool resume) {
  return CheckStatus(Call<xiaStartRunFn>(eStartRun, int32_t{detChan}, static_cast<uint16_t>(resume ? 1 : 0)));
}
bool HandelDev::StopRun(int detChan) { return CheckStatus(Call<xiaChanFn>(eStopRun, int32_t{detChan})); }

// The name decides what the library writes through the pointer, and no size goes along. The caller
// must match the type: double for times and rates, 32-bit words for counts and spectra.
bool HandelDev::RunData(int detChan, const char* name, void* value) {
  return CheckStatus(Call<xiaValueFn>(eGetRunData, int32_t{detChan}, Text(name), value));
}
// A 32-bit count of the run data, widened for the caller.
bool HandelDev::RunCount(int detChan, const char* name, unsigned long& value) {
  // The library writes 32 bits, while unsigned long has 64 on some platforms; reading straight
  // into the caller's variable would leave its other half unset there.
  uint32_t v = 0;
  bool ok = RunData(detChan, name, &v);
  value = v;
  return ok;
}
bool HandelDev::GetMCALength(int detChan, unsigned long& length) { return RunCount(detChan, "mca_length", length); }
bool HandelDev::GetEventsInRun(int detChan, unsigned long& n) { return RunCount(detChan, "events_in_run", n); }
bool HandelDev::GetTriggers(int detChan, unsigned long& n) { return RunCount(detChan, "triggers", n); }
bool HandelDev::GetBaselineLength(int detChan, unsigned long& n) { return RunCount(detChan, "baseline_length", n); }
// The buffer must hold as many words as GetBaselineLength reports, because the library is not told
// its size.
bool HandelDev::GetBaseline(int detChan, uint32_t* counts) { return RunData(detChan, "baseline", counts); }
// The buffer must hold the full spectrum, whose length GetMCALength gives.
bool HandelDev::GetMCA(int detChan, uint32_t* counts) { return RunData(detChan, "mca", counts); }
bool HandelDev::GetLivetime(int detChan, double& s) { return RunData(detChan, "livetime", &s); }
bool HandelDev::GetRuntime(int detChan, double& s) { return RunData(detChan, "runtime", &s); }
bool HandelDev::GetInputCountRate(int detChan, double& v) { return RunData(detChan, "input_count_rate", &v); }
bool HandelDev::GetOutputCountRate(int detChan, double& v) { return RunData(detChan, "output_count_rate", &v); }
bool HandelDev::GetRunStatus(int detChan, RunStatusTypes& status) {
  uint32_t v = 0;
  // On failure the caller's status keeps its old value, so the return value must be looked at
  // first.
  if (!RunData(detChan, "run_active", &v)) return false;
  status = v;
  return true;
}
// The library gets the address of a local copy, so if it changes the value in place, the caller
// does not see that. GetAcqParam reads back what is in force.
bool HandelDev::SetAcqParam(int detChan, HandelParamTypes type, double value) {
  return CheckStatus(Call<xiaValueFn>(eSetAcq, int32_t{detChan}, Text(kParamNames[type]), &value));
}
bool HandelDev::GetAcqParam(int detChan, HandelParamTypes type, double& value) {
  return CheckStatus(Call<xiaValueFn>(eGetAcq, int32_t{detChan}, Text(kParamNames[type]), &value));
}

bool HandelDev::NewDetector(const char* a) { return CheckStatus(Call<xiaTextFn>(eNewDetector, Text(a))); }
bool HandelDev::RemoveDetector(const char* a) { return CheckStatus(Call<xiaTextFn>(eRemoveDetector, Text(a))); }
bool HandelDev::GetNumDetectors(unsigned& n) { return CheckStatus(Call<xiaCountFn>(eGetNumDetectors, &n)); }
// The caller provides the array and the text buffers behind it, with room for the number that
// GetNumDetectors reports.
bool HandelDev::GetDetectors(char* aliases[]) { return CheckStatus(Call<xiaListFn>(eGetDetectors, aliases)); }
// Items are name and value pairs, and the item name fixes the type behind the void pointer. The
// typed setters below wrap this call so that callers need not know the names or the types.
bool HandelDev::AddDetectorItem(const char* a, const char* n, void* v) {
  return CheckStatus(Call<xiaItemFn>(eAddDetectorItem, Text(a), Text(n), v));
}
bool HandelDev::ModifyDetectorItem(const char* a, const char* n, void* v) {
  return CheckStatus(Call<xiaItemFn>(eModifyDetectorItem, Text(a), Text(n), v));
}
bool HandelDev::GetDetectorItem(const char* a, const char* n, void* v) {
  return CheckStatus(Call<xiaItemFn>(eGetDetectorItem, Text(a), Text(n), v));
}
// The address of the parameter is enough here, since it lives until the call returns.
bool HandelDev::SetNumDetectorChannels(const char* a, unsigned n) {
  return AddDetectorItem(a, "number_of_channels", &n);
}
bool HandelDev::GetNumDetectorChannels(const char* a, unsigned& n) {
  return GetDetectorItem(a, "number_of_channels", &n);
}
bool HandelDev::SetDetectorType(const char* a, HandelDetectorTypes type) {
  char text[32];
  // Copied into a local buffer because the item value is passed as a writable pointer. Any type
  // other than the reset detector is sent as rc_feedback.
  std::snprintf(text, sizeof text, "%s", type == HandelResetDetector ? "reset" : "rc_feedback");
  return AddDetectorItem(a, "type", text);
}
bool HandelDev::GetDetectorType(const char* a, HandelDetectorTypes& type) {
  // Starts out zeroed, so a failed read leaves an empty text, which is then reported as the reset
  // type. The caller must use the return value to tell the two apart.
  char text[256] = {};
  bool ok = GetDetectorItem(a, "type", text);
  type = std::strcmp(text, "rc_feedback") == 0 ? HandelRCFeedbackDetector : HandelResetDetector;
  return ok;
}
bool HandelDev::SetDetectorTypeValue(const char* a, double v) { return AddDetectorItem(a, "type_value", &v); }
bool HandelDev::GetDetectorTypeValue(const char* a, double& v) { return GetDetectorItem(a, "type_value", &v); }
bool HandelDev::SetDetectorGain(const char* a, int channel, double gain) {
  return AddDetectorItem(a, Item("channel%d_gain", channel).c_str(), &gain);
}
bool HandelDev::GetDetectorGain(const char* a, int channel, double& gain) {
  return GetDetectorItem(a, Item("channel%d_gain", channel).c_str(), &gain);
}
bool HandelDev::SetDetectorPolarity(const char* a, int channel, bool positive) {
  // The library takes the polarity as text, so a one-character string is built: "+" for positive
  // and "-" for negative.
  char text[2] = {positive ? '+' : '-', '\0'};
  return AddDetectorItem(a, Item("channel%d_polarity", channel).c_str(), text);
}
bool HandelDev::GetDetectorPolarity(const char* a, int channel, bool& positive) {
  char text[256] = {};
  bool ok = GetDetectorItem(a, Item("channel%d_polarity", channel).c_str(), text);
  // Anything but a leading plus counts as negative, including the empty text of a failed read.
  positive = text[0] == '+';
  return ok;
}

bool HandelDev::NewFirmware(const char* a) { return CheckStatus(Call<xiaTextFn>(eNewFirmware, Text(a))); }
bool HandelDev::RemoveFirmware(const char* a) { return CheckStatus(Call<xiaTextFn>(eRemoveFirmware, Text(a))); }
bool HandelDev::GetNumFirmware(unsigned& n) { return CheckStatus(Call<xiaCountFn>(eGetNumFirmwareSets, &n)); }
bool HandelDev::GetFirmware(char* aliases[]) { return CheckStatus(Call<xiaListFn>(eGetFirmwareSets, aliases)); }
bool HandelDev::SetFirmwareFDD(const char* a, const char* file) {
  // The cast makes the template pass the file name as a void pointer, the type an item value has,
  // and not as a text argument.
  return CheckStatus(Call<xiaItemFn>(eAddFirmwareItem, Text(a), Text("filename"), static_cast<void*>(Text(file))));
}
// The buffer is the caller's and no length is passed, so it must have room for a full path.
bool HandelDev::GetFirmwareFDD(const char* a, char* file) {
  return CheckStatus(Call<xiaItemFn>(eGetFirmwareItem, Text(a), Text("filename"), static_cast<void*>(file)));
}

bool HandelDev::NewModule(const char* a) { return CheckStatus(Call<xiaTextFn>(eNewModule, Text(a))); }
bool HandelDev::RemoveModule(const char* a) { return CheckStatus(Call<xiaTextFn>(eRemoveModule, Text(a))); }
bool HandelDev::GetNumModules(unsigned& n) { return CheckStatus(Call<xiaCountFn>(eGetNumModules, &n)); }
bool HandelDev::GetModules(char* aliases[]) { return CheckStatus(Call<xiaListFn>(eGetModules, aliases)); }
// The module counterpart of AddDetectorItem; the setters for interface, address, slot and channels
// below go through it.
bool HandelDev::AddModuleItem(const char* a, const char* n, void* v) {
  return CheckStatus(Call<xiaItemFn>(eAddModuleItem, Text(a), Text(n), v));
}
bool HandelDev::ModifyModuleItem(const char* a, const char* n, void* v) {
  return CheckStatus(Call<xiaItemFn>(eModifyModuleItem, Text(a), Text(n), v));
}
bool HandelDev::GetModuleItem(const char* a, const char* n, void* v) {
  return CheckStatus(Call<xiaItemFn>(eGetModuleItem, Text(a), Text(n), v));
}
bool HandelDev::SetNumModuleChannels(const char* a, unsigned n) { return AddModuleItem(a, "number_of_channels", &n); }
bool HandelDev::GetNumModuleChannels(const char* a, unsigned& n) { return GetModuleItem(a, "number_of_channels", &n); }
bool HandelDev::SetModuleType(const char* a, HandelModuleTypes type) {
  char text[16];
  std::snprintf(text, sizeof text, "%s", type == HandelSaturn ? "saturn" : "dxp2x");
  return AddModuleItem(a, "module_type", text);
}
bool HandelDev::GetModuleType(const char* a, HandelModuleTypes& type) {
  char text[256] = {};
  bool ok = GetModuleItem(a, "module_type", text);
  // Any text other than "saturn" gives HandelDXP2X, also the empty one after a failed read.
  type = std::strcmp(text, "saturn") == 0 ? HandelSaturn : HandelDXP2X;
  return ok;
}
bool HandelDev::SetModuleInterface(const char* a, HandelModuleInterfaceTypes type) {
  char text[16];
  // The enum value is used as an index without a check, so it must be one of the four interface
  // types.
  std::snprintf(text, sizeof text, "%s", kInterfaceNames[type]);
  return AddModuleItem(a, "interface", text);
}
bool HandelDev::GetModuleInterface(const char* a, HandelModuleInterfaceTypes& type) {
  char text[256] = {};
  bool ok = GetModuleItem(a, "interface", text);
  // The default that remains when the text matches none of the known names.
  type = HandelGenericEPP;
  for (int i = 0; i < 4; ++i)
    if (std::strcmp(text, kInterfaceNames[i]) == 0) type = static_cast<HandelModuleInterfaceTypes>(i);
  return ok;
}
// The address goes to the library as an unsigned number, not as text.
bool HandelDev::SetModuleEPPAddress(const char* a, unsigned address) { return AddModuleItem(a, "epp_address", &address); }
bool HandelDev::GetEPPAddress(const char* a, unsigned& address) { return GetModuleItem(a, "epp_address", &address); }
bool HandelDev::SetSCSIBusNum(const char* a, unsigned n) { return AddModuleItem(a, "scsibus_number", &n); }
bool HandelDev::GetSCSIBusNum(const char* a, unsigned& n) { return GetModuleItem(a, "scsibus_number", &n); }
bool HandelDev::SetCrateNum(const char* a, unsigned n) { return AddModuleItem(a, "crate_number", &n); }
bool HandelDev::GetCrateNum(const char* a, unsigned& n) { return GetModuleItem(a, "crate_number", &n); }
bool HandelDev::SetSlotNum(const char* a, unsigned n) { return AddModuleItem(a, "slot", &n); }
bool HandelDev::GetSlotNum(const char* a, unsigned& n) { return GetModuleItem(a, "slot", &n); }
bool HandelDev::SetDaisyChainID(const char* a, unsigned n) { return AddModuleItem(a, "daisy_chain_id", &n); }
bool HandelDev::GetDaisyChainID(const char* a, unsigned& n) { return GetModuleItem(a, "daisy_chain_id", &n); }
bool HandelDev::SetModuleAllChannelFirmware(const char* a, const char* firmware) {
  return AddModuleItem(a, "firmware_set_all", Text(firmware));
}
// Assigns firmware to one channel: for channel 2 the item is firmware_set_chan2 and its value is
// the firmware alias, which must already have been created with NewFirmware.
bool HandelDev::SetModuleChannelFirmware(const char* a, int channel, const char* firmware) {
  return AddModuleItem(a, Item("firmware_set_chan%d", channel).c_str(), Text(firmware));
}
bool HandelDev::GetModuleChannelFirmware(const char* a, int channel, char* firmware) {
  return GetModuleItem(a, Item("firmware_set_chan%d", channel).c_str(), firmware);
}
// Ties a channel of the module to the detChan number that StartRun, StopRun, RunData and the
// acquisition calls take. BuildSystem uses the channel number for both.
bool HandelDev::SetModuleChannelDetAlias(const char* a, int channel, int detChan) {
  return AddModuleItem(a, Item("channel%d_alias", channel).c_str(), &detChan);
}
bool HandelDev::GetModuleChannelDetAlias(const char* a, int channel, int& detChan) {
  return GetModuleItem(a, Item("channel%d_alias", channel).c_str(), &detChan);
}
bool HandelDev::SetModuleChannelDetector(const char* a, int channel, const char* detector, int detectorChannel) {
  char text[300];
  // Alias and detector channel travel as one text: detector2 with channel 0 becomes "detector2:0".
  // Text beyond 299 characters is cut.
  std::snprintf(text, sizeof text, "%s:%d", detector, detectorChannel);
  return AddModuleItem(a, Item("channel%d_detector", channel).c_str(), text);
}
bool HandelDev::GetModuleChannelDetector(const char* a, int channel, char* detector, int& detectorChannel) {
  char text[300] = {};
  bool ok = GetModuleItem(a, Item("channel%d_detector", channel).c_str(), text);
  std::string t = text;
  // Splits at the last colon, so an alias may itself contain one. "detector2:0" gives detector2
  // and 0; a text without a colon is all alias, with channel 0.
  size_t colon = t.rfind(':');
  std::string alias = colon == std::string::npos ? t : t.substr(0, colon);
  detectorChannel = colon == std::string::npos ? 0 : std::atoi(t.c_str() + colon + 1);
  // Copies the closing zero too. The caller's buffer must have room for the alias plus that zero,
  // as its size is not known here.
  std::memcpy(detector, alias.c_str(), alias.size() + 1);
  return ok;
}
bool HandelDev::SetModuleChannelGain(const char* a, int channel, double gain) {
  return AddModuleItem(a, Item("channel%d_gain", channel).c_str(), &gain);
}
bool HandelDev::GetModuleChannelGain(const char* a, int channel, double& gain) {
  return GetModuleItem(a, Item("channel%d_gain", channel).c_str(), &gain);
}
bool HandelDev::SetLogLevel(int level) { return CheckStatus(Call<xiaLevelFn>(eSetLogLevel, int32_t{level})); }
bool HandelDev::SetLogOutput(const char* file) { return CheckStatus(Call<xiaTextFn>(eSetLogOutput, Text(file))); }

// Does its own binding and logging because the function returns nothing, so there is no status for
// CheckStatus. If the entry cannot be bound, the outputs stay as the caller set them, which is why
// callers start them at zero.
void HandelDev::GetVersionInfo(long& first, long& second, long& third, char* text) {
  auto* fn = reinterpret_cast<xiaGetVersionInfoFn*>(Bind(eGetVersionInfo));
  if (!fn) return;
  // The library writes int values, which may be narrower than long, so they are received here and
  // widened afterwards.
  int a = 0, b = 0, c = 0;
  if (log_) {
    log_->SetBeginNewCall(kNames[eGetVersionInfo]);
    log_->SetArg(static_cast<const void*>(text));
  }
  fn(&a, &b, &c, text);
  if (log_) {
    // The outputs are logged after the call, when they hold real values; before it, just the
    // address of the text buffer was logged.
    log_->SetAfterNewCall(kNames[eGetVersionInfo]);
    log_->SetArg(static_cast<const int32_t*>(&a), 1);
    log_->SetArg(static_cast<const int32_t*>(&b), 1);
    log_->SetArg(static_cast<const int32_t*>(&c), 1);
    log_->SetArg(static_cast<const char*>(text));
    log_->SetEndNewCall();
    log_->SetVoid();
  }
  first = a;
  second = b;
  third = c;
}

// Takes pointers in place of references, and a null one means that this number is not wanted. The
// text buffer is passed on as it is.
void HandelDev::xiaGetVersionInfo(long* first, long* second, long* third, char* text) {
  long a = 0, b = 0, c = 0;
  GetVersionInfo(a, b, c, text);
  if (first) *first = a;
  if (second) *second = b;
  if (third) *third = c;
}

// --- The built-in driver ----------------------------------------------------------

int GetHandelNumber(const std::string& name) {
  // Accepts HANDEL followed by at least one digit. HANDEL0 gives 0 and HANDEL12 gives 12, while
  // HANDEL alone, HANDELx and other names give -1. Characters after the digits are ignored by
  // atoi.
  if (name.compare(0, 6, "HANDEL") != 0 || name.size() == 6) return -1;
  const char* digits = name.c_str() + 6;
  if (*digits < '0' || *digits > '9') return -1;
  return std::atoi(digits);
}

// Board 0 has one channel and any other number has none, in line with the single HANDEL0 that
// EnumHandelDevices reports.
int GetHandelChannelCount(const std::string& name) { return GetHandelNumber(name) == 0 ? 1 : 0; }

// Creating the object loads the library and joins its initialisation; its destructor undoes both
// on return. This asks just whether the library loaded, so a failed initialisation still counts as
// available.
bool IsHandelAvailable() {
  HandelDev handel(nullptr);
  return handel.IsLoaded();
}

// Stricter than IsHandelAvailable: loading, initialisation and the rest of the constructor must
// have gone without an error. The name is checked first, which spares loading the library for
// other drivers' resources.
bool HandelSupported(const DeviceInfoStruct& info) {
  if (GetHandelNumber(info.name) < 0) return false;
  HandelDev handel(nullptr);
  return !handel.IsLastError();
}

bool EnumHandelDevices(bool (*callback)(const DeviceInfoStruct&, void*), void* user) {
  // At most one device is reported. The callback's result is not used, and a missing library is
  // not a failure of the enumeration.
  if (IsHandelAvailable()) callback(DeviceInfoStruct{"HANDEL0", "Handel Detector Electronics"}, user);
  return true;
}

bool EnumHandelIn(const DeviceDriverInfoStruct& info, bool (*callback)(const InCaps&, void*), void* user) {
  if (GetHandelNumber(info.resource) < 0) return false;
  InCaps caps{"MCA Counts", "Counts", {}};
  // For HANDEL0 the loop adds channel 0. For another valid number the list stays empty, and the
  // callback is still made.
  for (int i = 0; i < GetHandelChannelCount(info.resource); ++i) caps.channels.push_back({i, 16, 0.0, 1, 1});
  return callback(caps, user);
}

void GetHandelInfo(InterfaceStruct& info) {
  HandelDev handel(nullptr);
  // When the library cannot be used, info is left exactly as the caller passed it.
  if (handel.IsLastError()) return;
  long first = 0, second = 0, third = 0;
  // Zeroed beforehand, so that the name ends cleanly even if GetVersionInfo returns without
  // writing to it.
  char text[256] = {};
  handel.GetVersionInfo(first, second, third, text);
  info.name = std::string("Handel Interface ") + text;
  info.manufacturer = "X-ray Instrumentation Associates";
  info.interfaceVersion = "0.5.0";
  char version[64];
  // Handel hands out release, minor and major: shown as major.minor.release.
  std::snprintf(version, sizeof version, "%ld.%ld.%ld", third, second, first);
  info.driverVersion = version;
}

// Fills in the fixed description of the driver, but only for a Handel resource name and a library
// that came up without error. Both checks come before the first write, so out is unchanged when
// the result is false.
bool GetHandelBoardInfo(const DeviceDriverInfoStruct& in, DeviceDriverInfoStruct& out) {
  if (GetHandelNumber(in.resource) < 0) return false;
  HandelDev handel(nullptr);
  if (handel.IsLastError()) return false;
  out.instrument = "XIA Handel Interface";
  out.driverFile = "DEVICES.DLL";
  out.instrumentMaker = "X-ray Instrumentation Associates";
  out.driverMaker = "Halvex";
  out.driverDescription = "Handel driver interface to XIA x-ray detector electronics";
  out.driverVersion = "1.0.0";
  out.driverDate = vendorcall::LocalMidnight(2004, 11, 8);
  out.interfaces = InstrHandel;
  out.autoIdentify = true;
  return true;
}
