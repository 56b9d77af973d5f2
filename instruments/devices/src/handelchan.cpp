// The Handel detector channel as an event device.
#include "devices/handeldev.h"

#include "devices/clock.h"
#include "devices/devhelpers.h"
#include "platform/archive.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>

namespace {

constexpr const char* kNoFirmware = "No Xia firmware file is assigned";
constexpr const char* kUnknownProperty = "Property is unknown to Handel";
// Length of the firmware name field in an archive, closing zero included. A name therefore keeps
// at most 254 characters, and ReadINI and SetProperty cut to the same length so that storing drops
// nothing more.
constexpr size_t kFirmwareField = 255;

// Forces a two-way choice into range: a stored 7 becomes 1 and a stored -3 becomes 0. GetProperty
// compares the field with 0 and 1, so another value would show neither choice as set.
int32_t Clamp01(int32_t v) { return std::min(std::max(v, 0), 1); }

// A property row: a value of one of the two records, or one choice of an
// int field (a bool that says whether the field holds the choice).
enum Record { kSettings, kAcq };
// The position of a row carries meaning: the property index is the row number plus 1, because
// index 0 belongs to the base class.
struct Row {
  const char* name;
  DevPropTypes type;
  Record record;
  int choice;  // -1: a value row
};
// Moving or inserting a row also means changing the row numbers in FieldOf, the special cases for
// rows 0 and 5, and the bound 17 in the property methods. Rows 1 and 2 share settings_.preampType,
// and rows 15 and 16 share acq_.timeType.
const Row kRows[17] = {
    {"Firmware File", DevPropString, kSettings, -1},
    {"Preamp Reset Type ", DevPropBool, kSettings, 0},
    {"Preamp RC Feedback Type", DevPropBool, kSettings, 1},
    {"Preamp Time (seconds)", DevPropDouble, kSettings, -1},
    {"Preamp Gain (mV/keV)", DevPropDouble, kSettings, -1},
    {"Preamp Positive Polarity", DevPropBool, kSettings, -1},
    {"Peaking Time (seconds)", DevPropDouble, kSettings, -1},
    {"Trigger Threshold (eV)", DevPropDouble, kSettings, -1},
    {"Gap Time (seconds)", DevPropDouble, kSettings, -1},
    {"Baseline Cut (percent)", DevPropDouble, kSettings, -1},
    {"Baseline Length", DevPropInt, kSettings, -1},
    {"Energy Threshold (eV)", DevPropDouble, kSettings, -1},
    {"Time (seconds)", DevPropDouble, kAcq, -1},
    {"Number of Bins", DevPropInt, kAcq, -1},
    {"Energy (keV)", DevPropDouble, kAcq, -1},
    {"Runtime Time Type", DevPropBool, kAcq, 0},
    {"Livetime Time Type", DevPropBool, kAcq, 1},
};

// Makes the library's names differ between channels: channel 2 gets firmware2, detector2 and
// module2.
std::string Alias(const char* kind, int n) { return kind + std::to_string(n); }

}  // namespace

// Converts keV to eV and divides by the bin count, so 20 keV over 2000 bins gives 10 eV per bin. A
// count below 1 is taken as 1, which rules out a division by zero.
double HandelBinWidth(double energyKeV, int bins) {
  return energyKeV * 1000.0 / static_cast<unsigned>(bins < 1 ? 1 : bins);
}

// The record is built on the first call and keeps one address afterwards. IsSameInstrument uses it
// to recognise devices of this class.
const DeviceClass& HandelModuleEventDev::Class() {
  static const DeviceClass record{"HandelModuleEventDev", &BaseEventDevice::Class()};
  return record;
}

HandelModuleEventDev::HandelModuleEventDev(const char* registryKey, LogStruct* log, const std::string& resource,
                                           const std::string& capability, int channel)
    : BaseEventDevice(registryKey, resource, capability, channel, 1), handel_(log, true) {
  // Read here, once the base and handel_ exist: virtual calls made from this body reach this
  // class's overrides, while those made inside the base constructor would not.
  BaseEventDevice::ReadINI();
}

HandelModuleEventDev::~HandelModuleEventDev() = default;

std::array<uint8_t, 16> HandelModuleEventDev::GetClassID() const {
  // {E88A6139-8220-4217-898A-275AF2BFA951}
  return {0x39, 0x61, 0x8A, 0xE8, 0x20, 0x82, 0x17, 0x42, 0x89, 0x8A, 0x27, 0x5A, 0xF2, 0xBF, 0xA9, 0x51};
}

// Stores or loads the settings_ record; the acquisition values in acq_ are not part of it. The
// fields have no tags, so both directions must keep the same order and widths.
void HandelModuleEventDev::SerializeSettings(platform::Archive& ar) {
  HandelSettings& s = settings_;
  if (ar.IsStoring()) {
    // Zero-filled and copied up to 254 bytes, so the fixed field always ends in a zero and no
    // stray memory reaches the archive.
    uint8_t file[kFirmwareField] = {};
    std::memcpy(file, s.firmwareFile.data(), std::min(s.firmwareFile.size(), kFirmwareField - 1));
    ar << int32_t{1};
    ar.WriteBytes(file, sizeof file);
    ar << s.preampType << s.resetTime << s.preampGain << int32_t{s.positivePolarity ? 1 : 0} << s.moduleType
       << s.gapTime << s.baselineCut << s.baselineLength << s.energyThreshold << s.triggerThreshold << s.peakingTime;
    return;
  }
  int32_t version = 0;
  ar >> version;
  // Any other version leaves settings_ as it was, with the bytes after the version number unread.
  if (version != 1) return;
  // Loading goes into a copy that replaces settings_ in one step at the end, after the choices
  // have been limited to 0 or 1.
  HandelSettings r = s;
  std::vector<uint8_t> file = ar.ReadBytes(kFirmwareField);
  // The length search is bounded, so a field without a closing zero still yields a name of at most
  // 254 characters.
  r.firmwareFile.assign(reinterpret_cast<const char*>(file.data()), strnlen(reinterpret_cast<const char*>(file.data()),
                                                                            kFirmwareField - 1));
  int32_t polarity = 1;
  ar >> r.preampType >> r.resetTime >> r.preampGain >> polarity >> r.moduleType >> r.gapTime >> r.baselineCut >>
      r.baselineLength >> r.energyThreshold >> r.triggerThreshold >> r.peakingTime;
  r.preampType = Clamp01(r.preampType);
  r.moduleType = Clamp01(r.moduleType);
  r.positivePolarity = polarity != 0;
  s = r;
}

// Looks under "XIA Handel" for the subkey of this channel, such as "Detector 0". If a key on the
// way is not open, the settings stay unchanged. The present value is passed along with each read
// as the fallback.
void HandelModuleEventDev::ReadINI(const platform::RegKey& key) {
  if (!key.IsOpen()) return;
  platform::RegKey xia = OpenDevKeySubKey(key, "XIA Handel");
  if (!xia.IsOpen()) return;
  platform::RegKey det = OpenDevKeySubKey(xia, "Detector " + std::to_string(channel_));
  if (!det.IsOpen()) return;
  HandelSettings& s = settings_;
  s.firmwareFile = GetKeyString(det, "Firmware file", s.firmwareFile).substr(0, kFirmwareField - 1);
  s.preampType = Clamp01(GetDevKeyInt(det, "Preamp Type", s.preampType));
  s.resetTime = GetDevKeyDouble(det, "Reset or Decay Time", s.resetTime);
  s.preampGain = GetDevKeyDouble(det, "Preamp Gain", s.preampGain);
  s.positivePolarity = GetDevKeyInt(det, "Preamp Polarity", s.positivePolarity ? 1 : 0) != 0;
  s.moduleType = Clamp01(GetDevKeyInt(det, "Module Type", s.moduleType));
  s.gapTime = GetDevKeyDouble(det, "Gap Time", s.gapTime);
  s.baselineCut = GetDevKeyDouble(det, "Baseline Cut", s.baselineCut);
  s.baselineLength = GetDevKeyInt(det, "Baseline Length", s.baselineLength);
  s.energyThreshold = GetDevKeyDouble(det, "Energy Threshold", s.energyThreshold);
  s.triggerThreshold = GetDevKeyDouble(det, "Trigger Threshold", s.triggerThreshold);
  s.peakingTime = GetDevKeyDouble(det, "Peaking Time", s.peakingTime);
}

// Writes the same value names that ReadINI reads; a name changed in one must change in the other,
// or the setting no longer survives a restart.
void HandelModuleEventDev::WriteINI(platform::RegKey& key) const {
  if (!key.IsOpen()) return;
  platform::RegKey xia = GetDevKeySubKey(key, "XIA Handel");
  platform::RegKey det = GetDevKeySubKey(xia, "Detector " + std::to_string(channel_));
  if (!det.IsOpen()) return;
  const HandelSettings& s = settings_;
  WriteKeyString(det, "Firmware file", std::string_view(s.firmwareFile));
  WriteDevKeyInt(det, "Preamp Type", s.preampType);
  WriteDevKeyDouble(det, "Reset or Decay Time", s.resetTime);
  WriteDevKeyDouble(det, "Preamp Gain", s.preampGain);
  WriteDevKeyInt(det, "Preamp Polarity", s.positivePolarity ? 1 : 0);
  WriteDevKeyInt(det, "Module Type", s.moduleType);
  WriteDevKeyDouble(det, "Gap Time", s.gapTime);
  WriteDevKeyDouble(det, "Baseline Cut", s.baselineCut);
  WriteDevKeyInt(det, "Baseline Length", s.baselineLength);
  WriteDevKeyDouble(det, "Energy Threshold", s.energyThreshold);
  WriteDevKeyDouble(det, "Trigger Threshold", s.triggerThreshold);
  WriteDevKeyDouble(det, "Peaking Time", s.peakingTime);
}

// An error can sit in two places: error_ for this class's own checks and handel_ for library
// calls. The device's own message takes precedence in GetErrorStr.
bool HandelModuleEventDev::IsError() { return !error_.empty() || handel_.IsLastError(); }

std::string HandelModuleEventDev::GetErrorStr() { return !error_.empty() ? error_ : handel_.GetErrorStr(); }

std::string HandelModuleEventDev::GetDeviceStr() {
  return "XIA Handel " + capability_ + " (" + handel_.GetResourceStr() + ")";
}

// Both places must be cleared. The wrapper keeps its first error and reports failure for later
// calls until that error is gone.
void HandelModuleEventDev::ClearError() {
  error_.clear();
  handel_.ClearError();
}

bool HandelModuleEventDev::Pause(bool pause) {
  if (pause) {
    // Remembers whether there was a run to stop, so that resuming does not start one on an idle
    // channel.
    runningAtPause_ = running_;
    if (running_) {
      handel_.StopRun(channel_);
      running_ = false;
    }
  } else if (!running_ && runningAtPause_) {
    // Only a run that the pause stopped goes on, with its spectrum kept.
    handel_.StartRun(channel_, true);
    running_ = true;
    runningAtPause_ = false;
  }
  return true;
}

// Two devices match when the other is of this class or derived from it and has the same channel
// number; the resource name is not compared.
bool HandelModuleEventDev::IsSameInstrument(const BaseEventDevice& other) const {
  return other.GetRuntimeClass()->IsDerivedFrom(&Class()) && other.GetChannel() == channel_;
}

// Sizes the buffers for the bin count and must come before the first read-out, since GetMCA writes
// straight into counts_. A point holds the bins plus three leading values, so 2048 bins need 2051
// values. A negative count is treated as 0.
bool HandelModuleEventDev::Allocate(int, EventStruct&, double) {
  const int bins = std::max(acq_.bins, 0);
  ring_.SetPtsPerPt(static_cast<unsigned>(bins) + 3);
  counts_.assign(static_cast<size_t>(bins), 0);
  if (bins == 0) counts_.shrink_to_fit();
  return true;
}

// Starts a run with a cleared spectrum. If the library refuses, neither the clock marks nor
// running_ change, so Ready and DoRun keep returning false.
bool HandelModuleEventDev::BeginRun(int, EventStruct&) {
  if (!handel_.StartRun(channel_, false)) return false;
  DeviceClock& clock = GetDeviceClock();
  // Set one second back, so that the first Ready call already finds a read-out due.
  lastReadOut_ = clock.WallSeconds() - 1;
  lastElapsed_ = 0;
  lastElapsedClock_ = clock.Seconds();
  running_ = true;
  return true;
}

// Limits read-outs to about one per second by comparing whole wall-clock seconds. With the last
// read-out at 100, a time of 100 is too early and 101 is due. The absolute difference keeps
// read-outs going when the clock is set back, for instance to 95.
bool HandelModuleEventDev::Ready() {
  if (!running_) return false;
  const std::time_t now = GetDeviceClock().WallSeconds();
  return std::llabs(static_cast<long long>(now - lastReadOut_)) >= 1;
}

// Notes the step time together with the device clock at this read-out; EndRun needs the pair to
// work out the time of the final spectrum.
bool HandelModuleEventDev::DoRun(double, double elapsed, int index, EventStruct& step) {
  if (!running_) return false;
  DeviceClock& clock = GetDeviceClock();
  lastReadOut_ = clock.WallSeconds();
  lastElapsed_ = elapsed;
  lastElapsedClock_ = clock.Seconds();
  return ReadOut(elapsed, index, step);
}

bool HandelModuleEventDev::IsDone(int, const EventStruct&) {
  RunStatusTypes status = 0;
  // A failed query ends the measurement; its error stays for the engine.
  if (!handel_.GetRunStatus(channel_, status)) return true;
  // The lowest bit of the status word tells whether the run is still active; the other bits are
  // ignored.
  return (status & 1u) == 0;
}

// Stops the run before the last read-out, so that the final spectrum no longer grows while it is
// fetched. A channel that is not running skips the stop but still delivers its spectrum.
bool HandelModuleEventDev::EndRun(int index, EventStruct& step) {
  if (running_) {
    running_ = false;
    if (!handel_.StopRun(channel_)) return false;
  }
  // The final spectrum on the same time base as the read-outs of the step.
  const double time = lastElapsed_ + (GetDeviceClock().Seconds() - lastElapsedClock_);
  return ReadOut(time, index, step);
}

// Fetches spectrum, livetime and runtime and delivers them as one point. If one of the three calls
// fails, nothing is delivered.
bool HandelModuleEventDev::ReadOut(double time, int index, EventStruct& step) {
  double live = 0, real = 0;
  if (!handel_.GetMCA(channel_, counts_.data()) || !handel_.GetLivetime(channel_, live) ||
      !handel_.GetRuntime(channel_, real))
    return false;
  // The order is fixed: runtime, livetime, energy range, then the counts from bin 0 up. The extra
  // 3 must match the size set in Allocate.
  std::vector<double> values;
  values.reserve(counts_.size() + 3);
  values.push_back(real);
  values.push_back(live);
  values.push_back(acq_.energy);
  for (uint32_t c : counts_) values.push_back(static_cast<double>(c));
  // An index outside the step's device list gives a null entry, and the point is delivered without
  // one.
  IODeviceStruct* entry =
      index >= 0 && index < static_cast<int>(step.devices.size()) ? &step.devices[index] : nullptr;
  // Each read-out holds the whole spectrum so far: when the reader has not
  // taken the previous one yet (the ring is full), the newer one replaces
  // it, so that the final read-out of a run always reaches the reader.
  if (!DeliverPoint(0, entry, time, values)) {
    DataPt stale;
    if (ring_.GetLastPt(stale)) DeliverPoint(0, entry, time, values);
  }
  return true;
}

// Describes firmware, detector and module to the library, starts the system and then sends the
// acquisition values. The steps form && chains, so the first failure stops the rest and its error
// stays in handel_.
bool HandelModuleEventDev::BuildSystem() {
  const int n = channel_;
  const std::string firmware = Alias("firmware", n), detector = Alias("detector", n), module = Alias("module", n);
  HandelDev& h = handel_;
  // Handel refuses an alias that exists: the previous event's system goes
  // first.
  if (systemBuilt_) {
    systemBuilt_ = false;
    // The module goes first because its items name the detector and the firmware.
    if (!h.RemoveModule(module.c_str()) || !h.RemoveDetector(detector.c_str()) ||
        !h.RemoveFirmware(firmware.c_str()))
      return false;
  }
  const HandelSettings& s = settings_;
  // The library receives these by address through a void pointer, so their types matter as much as
  // their values.
  unsigned one = 1, address = 888, moduleChannels = static_cast<unsigned>(GetHandelChannelCount(resource_));
  double typeValue = s.resetTime;
  bool ok = h.NewFirmware(firmware.c_str()) && h.SetFirmwareFDD(firmware.c_str(), s.firmwareFile.c_str()) &&
            h.NewDetector(detector.c_str()) && h.AddDetectorItem(detector.c_str(), "number_of_channels", &one) &&
            h.SetDetectorType(detector.c_str(), s.preampType == 0 ? HandelResetDetector : HandelRCFeedbackDetector) &&
            h.AddDetectorItem(detector.c_str(), "type_value", &typeValue) &&
            h.SetDetectorGain(detector.c_str(), 0, s.preampGain) &&
            h.SetDetectorPolarity(detector.c_str(), 0, s.positivePolarity) && h.NewModule(module.c_str());
  // Set as soon as all three aliases exist, not at the end: if a later step fails, the next event
  // still knows that it has aliases to remove.
  systemBuilt_ = ok;
  ok = ok && h.SetModuleType(module.c_str(), s.moduleType == 0 ? HandelSaturn : HandelDXP2X) &&
       h.SetModuleInterface(module.c_str(), HandelEPP) && h.AddModuleItem(module.c_str(), "epp_address", &address) &&
       h.AddModuleItem(module.c_str(), "number_of_channels", &moduleChannels) &&
       h.SetModuleChannelDetAlias(module.c_str(), n, n) &&
       h.SetModuleChannelDetector(module.c_str(), n, detector.c_str(), 0) &&
       h.SetModuleChannelFirmware(module.c_str(), n, firmware.c_str()) &&
       h.SetModuleChannelGain(module.c_str(), n, 1.0) && h.StartSystem();
  if (!ok) return false;
  // Sent after StartSystem has succeeded. Bin width and bin count come from the same acq_ values,
  // and the preset time goes to runtime or livetime depending on timeType.
  return h.SetAcqParam(n, HandelPeakingTime, s.peakingTime) &&
         h.SetAcqParam(n, HandelEnergyThreshold, s.energyThreshold) && h.SetAcqParam(n, HandelGapTime, s.gapTime) &&
         h.SetAcqParam(n, HandelTriggerThreshold, s.triggerThreshold) &&
         h.SetAcqParam(n, HandelMCABinWidth, HandelBinWidth(acq_.energy, acq_.bins)) &&
         h.SetAcqParam(n, HandelNumberMCAChannels, static_cast<double>(acq_.bins)) &&
         h.SetAcqParam(n, acq_.timeType == 0 ? HandelPresetRuntime : HandelPresetLivetime, acq_.time);
}

// Checks the firmware setting before and after the base class latches its own properties, and
// builds the system last, so that the library is not set up with a file that is missing.
bool HandelModuleEventDev::LatchProperties(int index, EventStruct& step) {
  if (settings_.firmwareFile.empty()) {
    error_ = kNoFirmware;
    return false;
  }
  if (!BaseEventDevice::LatchProperties(index, step)) return false;
  // Handel reads the firmware file: it must be a file that is there.
  std::error_code ec;
  // With the error code argument this check does not throw; a path that cannot be examined counts
  // as not found.
  if (!std::filesystem::is_regular_file(settings_.firmwareFile, ec)) {
    error_ = "The Xia firmware file " + settings_.firmwareFile + " cannot be found";
    return false;
  }
  return BuildSystem();
}

bool HandelModuleEventDev::FailSafe() {
  if (running_) {
    handel_.StopRun(channel_);
    running_ = false;
  }
  return true;
}

// Unlike FailSafe, sends the stop even when running_ is false, and returns the library's result.
bool HandelModuleEventDev::Reset() {
  running_ = false;
  return handel_.StopRun(channel_);
}

// Reports success without asking the hardware.
bool HandelModuleEventDev::Self_Test(bool& passed, std::string& text) {
  passed = true;
  text = "XIA Handel";
  return true;
}

bool HandelModuleEventDev::Revision_Query(std::string& driver, std::string& library) {
  driver = "1.0.0";
  // Without an initialised library, a fixed version text is given instead of a query.
  if (!handel_.HasInitialized()) {
    library = "0.0.7";
    return true;
  }
  long first = 0, second = 0, third = 0;
  char text[256] = {};
  handel_.GetVersionInfo(first, second, third, text);
  char version[64];
  // The library returns the parts in reverse: 3, 2, 1 is shown as 1.2.3.
  std::snprintf(version, sizeof version, "%ld.%ld.%ld", third, second, first);
  library = version;
  return true;
}

// --- Properties ---------------------------------------------------------------------

namespace {
// Where a value row's field lies.
void* FieldOf(HandelSettings& s, HandelAcqSettings& a, int row) {
  // Covers the int and double value rows. Rows 0 and 5 and the choice rows give null, so
  // SetProperty and GetProperty must deal with them before coming here.
  switch (row) {
    case 3: return &s.resetTime;
    case 4: return &s.preampGain;
    case 6: return &s.peakingTime;
    case 7: return &s.triggerThreshold;
    case 8: return &s.gapTime;
    case 9: return &s.baselineCut;
    case 10: return &s.baselineLength;
    case 11: return &s.energyThreshold;
    case 12: return &a.time;
    case 13: return &a.bins;
    case 14: return &a.energy;
    default: return nullptr;
  }
}
}  // namespace

// Stores into settings_ or acq_ only; the hardware sees the new value when LatchProperties next
// builds the system.
bool HandelModuleEventDev::SetProperty(int index, const DevPropertyStruct& value) {
  if (index == 0) return BaseEventDevice::SetProperty(index, value);
  if (index < 1 || index > 17) {
    error_ = kUnknownProperty;
    return false;
  }
  const int row = index - 1;
  const Row& r = kRows[row];
  // A choice row stores its own number, and the bool passed in is not read: writing index 3 sets
  // preampType to 1.
  if (r.choice >= 0) {
    (r.record == kSettings ? settings_.preampType : acq_.timeType) = r.choice;
  } else if (row == 0) {
    settings_.firmwareFile.assign(value.str, strnlen(value.str, kFirmwareField - 1));
  } else if (row == 5) {
    settings_.positivePolarity = value.b;
  } else {
    DevPropertyProps p{r.name, r.type, 0, 0};
    SetValue(p, value, FieldOf(settings_, acq_, row));
  }
  return true;
}

bool HandelModuleEventDev::GetProperty(int index, DevPropertyStruct& value) {
  if (index == 0) return BaseEventDevice::GetProperty(index, value);
  if (index < 1 || index > 17) {
    error_ = kUnknownProperty;
    return false;
  }
  const int row = index - 1;
  const Row& r = kRows[row];
  if (r.choice >= 0) {
    // A choice reads true when the shared field holds its number, so with preampType 1, index 2
    // gives false and index 3 gives true.
    value = PropBool((r.record == kSettings ? settings_.preampType : acq_.timeType) == r.choice);
  } else if (row == 0) {
    value = PropString(settings_.firmwareFile);
  } else if (row == 5) {
    value = PropBool(settings_.positivePolarity);
  } else {
    DevPropertyProps p{r.name, r.type, 0, 0};
    GetValue(FieldOf(settings_, acq_, row), p, value);
  }
  return true;
}

int HandelModuleEventDev::GetPropertyType(int index) {
  if (index == 0) return BaseEventDevice::GetPropertyType(index);
  // An unknown index yields the double type here and sets no error, unlike SetProperty and
  // GetProperty.
  if (index < 1 || index > 17) return DevPropDouble;
  return kRows[index - 1].type;
}

// Base names win over the rows of this class. The comparison is exact, and the result is the row
// number plus 1, or -1 when the name is in neither.
int HandelModuleEventDev::GetPropertyPos(const std::string& name) {
  int pos = BaseEventDevice::GetPropertyPos(name);
  if (pos >= 0) return pos;
  for (int i = 0; i < 17; ++i)
    if (name == kRows[i].name) return i + 1;
  return -1;
}
