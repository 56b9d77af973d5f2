// The spectrometer's MCA, generator and enclosure devices.
#include "korvan_devices.h"

#include <atomic>

#include "devices/clock.h"
#include "devices/devhelpers.h"
#include "platform/archive.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace korvan {

namespace {
// Null until a page factory is installed. It is atomic so that one thread may install it while
// another asks for a page.
std::atomic<KorvanPageFactory> g_pageFactory{nullptr};
}  // namespace

void SetKorvanPageFactory(KorvanPageFactory factory) { g_pageFactory.store(factory); }

// Without a factory the answer is null, so the driver also works when built without its pages. The
// pointer is loaded once, so the test and the call use the same value.
wxWindow* BaseKorvanEventDev::CreateEditPage(wxWindow* parent, const char*, const IODevInfoStruct&) {
  KorvanPageFactory factory = g_pageFactory.load();
  return factory ? factory(parent, *this) : nullptr;
}

// Writes each word with its lowest byte first, on hosts of either byte order: 0x01020304 becomes
// 04 03 02 01. The identifiers therefore come out the same everywhere.
std::array<uint8_t, 16> ClassId(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  std::array<uint8_t, 16> id{};
  const uint32_t words[4] = {a, b, c, d};
  for (int w = 0; w < 4; ++w)
    for (int i = 0; i < 4; ++i) id[4 * w + i] = static_cast<uint8_t>(words[w] >> (8 * i));
  return id;
}

namespace {
// Whole seconds from the device clock. The intervals below are compared in this unit, so they can
// be off by up to a second.
std::time_t Wall() { return GetDeviceClock().WallSeconds(); }

// A property table row with the record it lives in.
enum Record { RecSettings, RecMca, RecBaud, RecCooling, RecZeroPeak, RecTimeType, RecSetPoints, RecEnv, RecGas };

// Ties a property to the record that props.offset or props.selector refers to. An offset means
// nothing without its record, since the settings and the per-step values are separate structs.
struct Row {
  DevPropertyProps props;
  Record record;
};

// The ranges the settings pages allow: a value read from a settings block or
// the registry is clamped into them, and one that is no number at all keeps
// the value held before.
constexpr double kMinGainBalance = 0.95, kMaxGainBalance = 1.05;
constexpr double kMinGasDelayS = 0.0, kMaxGasDelayS = 600.0;

double ClampSetting(double v, double lo, double hi, double kept) {
  return std::isnan(v) ? kept : std::clamp(v, lo, hi);
}

// Returns the row number plus one, since property 0 belongs to BaseEventDevice, or -1 when no name
// matches. The comparison is exact, so the names in the tables must keep their spelling.
int FindRow(const Row* rows, int n, const std::string& name) {
  for (int i = 0; i < n; ++i)
    if (name == rows[i].props.name) return i + 1;
  return -1;
}
}  // namespace

// --- Base -------------------------------------------------------------------

const DeviceClass& BaseKorvanEventDev::Class() {
  // Declared on BaseEventDevice, not VISAEventDev: see the class comment.
  static const DeviceClass record{"BaseKorvanEventDev", &BaseEventDevice::Class()};
  return record;
}

// Base classes are constructed before members, so VISAEventDev is handed korvan_ before that
// object exists and must not use it until this constructor has run.
BaseKorvanEventDev::BaseKorvanEventDev(const char* regKey, LogStruct* log, const std::string& resource,
                                       const std::string& capability, int channel)
    : VISAEventDev(regKey, korvan_, resource, 1, capability, channel), log_(log), korvan_(log) {}

std::string BaseKorvanEventDev::GetDeviceStr() {
  // The resource it opens, open or not: a line that is lost names it too.
  return "Korvan " + capability_ + " (" + (korvan_.IsOpen() ? korvan_.GetResourceStr() : resource_) + ")";
}

// Only sets the session's abort mark. With no session open there is nothing to stop, and that
// counts as success too.
bool BaseKorvanEventDev::Abort() {
  if (korvan_.IsOpen()) korvan_.SetAbort();
  return true;
}

// Adds the advice to just two texts, compared word for word. If either were worded differently in
// the base class, the user would see the bare error again.
std::string BaseKorvanEventDev::GetErrorStr() {
  std::string why = VISAEventDev::GetErrorStr();
  // The port could not be opened, or failed under a run: the instrument was
  // switched off or unplugged, or answers on another port now.
  if ((why == "System Error" || why == "Input/Output Error") && !resource_.empty())
    why += ": the line to " + resource_ + " is lost. When the instrument answers again, point " + resource_ +
           " to its port in Acquisition > Instrument Settings..., page \"Serial Ports\".";
  return why;
}

// Opening has two stages, the port and then the start-up exchange. If the second fails, the port
// is closed again, so a false result never leaves a half-started session behind.
bool BaseKorvanEventDev::Open() {
  if (!korvan_.Open(resource_.c_str())) return false;
  if (!korvan_.StartUp()) {
    // Keep the reason: closing must not replace it.
    std::string why = korvan_.GetErrorStr();
    Close();
    if (!why.empty()) korvan_.SetErrorStr(why);
    return false;
  }
  return true;
}

// Seconds since the step began, for callers that are given no time of their own, such as the
// module's EndRun.
double BaseKorvanEventDev::StepTime() const { return GetDeviceClock().Seconds() - stepOffset_; }

// Stores the clock reading at which the step's time was 0. With the clock at 1000 and 12 s elapsed
// the offset is 988, so StepTime gives 17 when the clock reads 1005.
void BaseKorvanEventDev::NoteStepTime(double elapsed) { stepOffset_ = GetDeviceClock().Seconds() - elapsed; }

// An index outside the step's devices passes a null entry on, and the point is still delivered.
// sample_ advances on each call, whether or not the point is accepted.
bool BaseKorvanEventDev::Store(int index, EventStruct& step, double time, std::vector<double>& values) {
  IODeviceStruct* entry = index >= 0 && index < static_cast<int>(step.devices.size()) ? &step.devices[index] : nullptr;
  return DeliverPoint(sample_++, entry, time, values);
}

// --- MCA and detector -------------------------------------------------------

namespace {
// A row's place in this table plus one is its property index, so inserting or reordering rows
// renumbers the properties. The cooling, zero peak and time type rows are choices: several rows
// share one integer, and the last number in the row is the value it stands for.
const Row kMcaRows[] = {
    {{"Gain Ballance Correction", DevPropDouble, offsetof(KorvanModuleEventDev::Settings, gainBalance), 0}, RecSettings},
    {{"Detector Cooling Off", DevPropBool, 0, 0}, RecCooling},
    {{"Detector Cooling Thermostat", DevPropBool, 0, 1}, RecCooling},
    {{"Detector Cooling Max", DevPropBool, 0, 2}, RecCooling},
    {{"Zero Peak Frequency 0Hz", DevPropBool, 0, 0}, RecZeroPeak},
    {{"Zero Peak Frequency 2Hz", DevPropBool, 0, 1}, RecZeroPeak},
    {{"Zero Peak Frequency 5Hz", DevPropBool, 0, 2}, RecZeroPeak},
    {{"Zero Peak Frequency 10Hz", DevPropBool, 0, 3}, RecZeroPeak},
    {{"Zero Peak Frequency 20Hz", DevPropBool, 0, 4}, RecZeroPeak},
    {{"Zero Peak Frequency 50Hz", DevPropBool, 0, 5}, RecZeroPeak},
    {{"Zero Peak Frequency 100Hz", DevPropBool, 0, 6}, RecZeroPeak},
    {{"Zero Peak Frequency 200Hz", DevPropBool, 0, 7}, RecZeroPeak},
    {{"Zero Peak Frequency 500Hz", DevPropBool, 0, 8}, RecZeroPeak},
    {{"Zero Peak Frequency 1kHz", DevPropBool, 0, 9}, RecZeroPeak},
    {{"Zero Peak Frequency 2kHz", DevPropBool, 0, 10}, RecZeroPeak},
    {{"Zero Peak Frequency 5kHz", DevPropBool, 0, 11}, RecZeroPeak},
    {{"Zero Peak Frequency 10kHz", DevPropBool, 0, 12}, RecZeroPeak},
    {{"Zero Peak Frequency 20kHz", DevPropBool, 0, 13}, RecZeroPeak},
    {{"Zero Peak Frequency 50kHz", DevPropBool, 0, 14}, RecZeroPeak},
    {{"Zero Peak Frequency 100kHz", DevPropBool, 0, 15}, RecZeroPeak},
    {{"Baud", DevPropInt, 0, 0}, RecBaud},
    {{"Time (seconds)", DevPropDouble, offsetof(KorvanModuleEventDev::Mca, timeS), 0}, RecMca},
    {{"Number of Bins", DevPropInt, offsetof(KorvanModuleEventDev::Mca, bins), 0}, RecMca},
    {{"Energy (keV)", DevPropDouble, offsetof(KorvanModuleEventDev::Mca, energyKeV), 0}, RecMca},
    {{"Runtime Time Type", DevPropBool, 0, 0}, RecTimeType},
    {{"Livetime Time Type", DevPropBool, 0, 1}, RecTimeType},
};
constexpr int kMcaRowCount = static_cast<int>(std::size(kMcaRows));
constexpr const char* kMcaUnknown = "Property is unknown to Korvan spectrometer";
}  // namespace

// The record is built on the first call, and its parent's record with it, so the order in which
// source files are initialised does not matter.
const DeviceClass& KorvanModuleEventDev::Class() {
  static const DeviceClass record{"KorvanModuleEventDev", &BaseKorvanEventDev::Class()};
  return record;
}

// The qualified call picks the overload without arguments, as this class declares its own
// ReadINI(key). It stands in the body because settings has its initial values by then.
KorvanModuleEventDev::KorvanModuleEventDev(const char* regKey, LogStruct* log, const std::string& resource,
                                           const std::string& capability, int channel)
    : BaseKorvanEventDev(regKey, log, resource, capability, channel) {
  BaseEventDevice::ReadINI();
}

std::array<uint8_t, 16> KorvanModuleEventDev::GetClassID() const {
  return ClassId(0xB0D886F8, 0x4D30D4F8, 0xD75650AC, 0x6F4ECAD0);
}

// Both directions must keep the order cooling, zero peak, gain. A block with another version
// number is left after that number and changes nothing.
void KorvanModuleEventDev::SerializeSettings(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << settings.cooling << settings.zeroPeak << settings.gainBalance;
    return;
  }
  int32_t version = 0;
  ar >> version;
  if (version != 1) return;
  // Values are read into a copy and assigned only after clamping, so settings never holds a value
  // outside its range, even for a moment.
  Settings s = settings;
  ar >> s.cooling >> s.zeroPeak >> s.gainBalance;
  s.gainBalance = ClampSetting(s.gainBalance, kMinGainBalance, kMaxGainBalance, settings.gainBalance);
  s.cooling = std::clamp(s.cooling, 0, 2);
  // This number indexes kZeroPeakHz when the step is latched and run, so a value outside 0 to 15
  // would read past the table's rows.
  s.zeroPeak = std::clamp(s.zeroPeak, 0, 15);
  settings = s;
}

// Each current value serves as the default, so an absent entry changes nothing, just like an
// absent key. The limits are those used for a settings block.
void KorvanModuleEventDev::ReadINI(const platform::RegKey& key) {
  platform::RegKey sub = OpenDevKeySubKey(key, "Korvan Spectrometer");
  if (!sub.IsOpen()) return;
  settings.gainBalance = ClampSetting(GetDevKeyDouble(sub, "Gain Ballance Correction", settings.gainBalance),
                                      kMinGainBalance, kMaxGainBalance, settings.gainBalance);
  settings.cooling = std::clamp(GetDevKeyInt(sub, "Detector Cooling", settings.cooling), 0, 2);
  settings.zeroPeak = std::clamp(GetDevKeyInt(sub, "Zero Peak Frequency", settings.zeroPeak), 0, 15);
}

// The subkey and value names must match those in ReadINI exactly, or a saved setting would not be
// found again.
void KorvanModuleEventDev::WriteINI(platform::RegKey& key) const {
  platform::RegKey sub = GetDevKeySubKey(key, "Korvan Spectrometer");
  WriteDevKeyDouble(sub, "Gain Ballance Correction", settings.gainBalance);
  WriteDevKeyInt(sub, "Detector Cooling", settings.cooling);
  WriteDevKeyInt(sub, "Zero Peak Frequency", settings.zeroPeak);
}

// Only stores the value; nothing is sent to the instrument here. LatchProperties and BeginRun pass
// the stored values on later, so properties may be set while the line is closed.
bool KorvanModuleEventDev::SetProperty(int index, const DevPropertyStruct& value) {
  if (index == 0) return BaseEventDevice::SetProperty(index, value);
  if (index < 1 || index > kMcaRowCount) {
    error_ = kMcaUnknown;
    return false;
  }
  const Row& row = kMcaRows[index - 1];
  switch (row.record) {
    case RecSettings: SetValue(row.props, value, &settings); break;
    case RecMca: SetValue(row.props, value, &mca); break;
    case RecBaud: baud_ = value.i; break;
    // A choice row selects its choice; the value passed is not examined.
    case RecCooling: settings.cooling = row.props.selector; break;
    case RecZeroPeak: settings.zeroPeak = row.props.selector; break;
    case RecTimeType: mca.timeType = row.props.selector; break;
    default: return false;
  }
  return true;
}

// A choice row reads as true only when its number is the selected one. With zeroPeak at 7, "Zero
// Peak Frequency 200Hz" is true and the other fifteen are false.
bool KorvanModuleEventDev::GetProperty(int index, DevPropertyStruct& value) {
  if (index == 0) return BaseEventDevice::GetProperty(index, value);
  if (index < 1 || index > kMcaRowCount) {
    error_ = kMcaUnknown;
    return false;
  }
  const Row& row = kMcaRows[index - 1];
  switch (row.record) {
    case RecSettings: GetValue(&settings, row.props, value); break;
    case RecMca: GetValue(&mca, row.props, value); break;
    case RecBaud: value = PropInt(baud_); break;
    case RecCooling: value = PropBool(settings.cooling == row.props.selector); break;
    case RecZeroPeak: value = PropBool(settings.zeroPeak == row.props.selector); break;
    case RecTimeType: value = PropBool(mca.timeType == row.props.selector); break;
    default: return false;
  }
  return true;
}

// An index outside the table is answered with the double type and not with an error.
int KorvanModuleEventDev::GetPropertyType(int index) {
  if (index == 0) return BaseEventDevice::GetPropertyType(index);
  if (index < 1 || index > kMcaRowCount) return DevPropDouble;
  return kMcaRows[index - 1].props.type;
}

// The base class is asked first, so its name would win over an equal one in the table.
int KorvanModuleEventDev::GetPropertyPos(const std::string& name) {
  int base = BaseEventDevice::GetPropertyPos(name);
  return base >= 0 ? base : FindRow(kMcaRows, kMcaRowCount, name);
}

// A point is three leading numbers followed by one count for each channel. ReadOut must push
// exactly that many values, so the two have to change together.
bool KorvanModuleEventDev::Allocate(int, EventStruct&, double) {
  ring_.SetPtsPerPt(3 + kChannels);
  counts.resize(kChannels, 0);
  mca.bins = kChannels;
  return true;
}

// Sends the step's settings while no measurement runs, then selects the energy range closest to
// the energy asked for. The first command that fails ends the work with false, and energyRangeKeV
// keeps its former value then.
bool KorvanModuleEventDev::LatchProperties(int index, EventStruct& step) {
  if (!BaseEventDevice::LatchProperties(index, step)) return false;
  if (!korvan_.IsOpen()) return false;
  if (!korvan_.SetCommand2("SM", "4 0")) return false;
  long n = 0, a = 0, b = 0;
  if (!korvan_.QueryXM(n, a, b)) return false;
  if (!korvan_.SetCommand2Int("DK", settings.cooling)) return false;
  const int f = kZeroPeakHz[settings.zeroPeak];
  // Setting 0 is sent as 0 and never reaches the division. Otherwise the number is 100000 divided
  // by the frequency: for 200 Hz, 500 is sent.
  if (!korvan_.SetCommand2Int("NP", settings.zeroPeak == 0 ? 0 : Round(100000.0 / f))) return false;
  // Range energies are non-negative ints (GetRangeCommand refuses others):
  // the target is put into that range, so that no difference overflows.
  const long target = std::clamp(Round(mca.energyKeV * 1000.0), 0L, long{std::numeric_limits<int>::max()});
  // The comparison below is strict, so the first of two equally close ranges wins. With a target
  // of 20000 and energies 0, 10000, 25000 and 40000, the zero is skipped, 10000 is 10000 off,
  // 25000 is 5000 off and stays the best, giving index 2.
  long bestDiff = std::numeric_limits<int>::max();
  int best = -1;
  for (int i = 0; i < n; ++i) {
    long v = 0;
    if (!korvan_.GetRangeCommand("ME", i, v)) return false;
    if (v != 0 && std::labs(v - target) < bestDiff) {
      bestDiff = std::labs(v - target);
      best = i;
    }
  }
  // Reached when the instrument reports no ranges, or only ranges with energy 0.
  if (best < 0) {
    error_ = "Invalid range set for spectrometer";
    return false;
  }
  // The loop keeps only the winning index, and v there ends with the last range read, so the
  // energy of the chosen one is asked for again.
  long v = 0;
  if (!korvan_.GetRangeCommand("ME", best, v)) return false;
  // The balance is sent as a signed distance from 1.0: 1.05 gives 2000, 0.95 gives -2000 and 1.0
  // gives 0.
  if (!korvan_.SetCG(best, 0, Round((settings.gainBalance - 1.0) * 40000.0))) return false;
  if (!korvan_.SetCommand2Int("SE", best)) return false;
  // Set only once the range has been accepted. ReadOut puts this value into every spectrum it
  // delivers.
  energyRangeKeV = v * 0.001;
  return true;
}

// Starts the measurement with one of two limits. In run time the instrument gets a duration in
// milliseconds, so 1.5 s is sent as 1500. In live time it gets a number of zero peak pulses and a
// duration of 0.
bool KorvanModuleEventDev::BeginRun(int, EventStruct&) {
  if (mca.timeType == 0) {
    if (!korvan_.SetFI(0, 0, 0) || !korvan_.SetCommand2Int("MT", Round(mca.timeS * 1000.0))) return false;
  } else {
    if (settings.zeroPeak == 0) {
      // The live time is counted on the zero peak's pulses: without them
      // there is none. The text says where the user sets them.
      error_ = "The zero peak frequency must be grreater than 100 Hz to acquire spectra based on live time. "
               "Choose a Zero Peak Frequency (Hz) on the template's \"MCA and Detector\" page (Acquisition > "
               "Acquire Spectrum... or Edit Templates...), or acquire in Run Time.";
      return false;
    }
    // The live time is turned into a pulse count: 10 s at 200 Hz asks for 2000 pulses.
    const double f = kZeroPeakHz[settings.zeroPeak];
    if (!korvan_.SetFI(Round(f * mca.timeS), 70, 123) || !korvan_.SetCommand2Int("MT", 0)) return false;
  }
  running_ = true;
  // Set one second back so that Ready is true at once and the first read-out does not wait.
  lastReadout_ = Wall() - 1;
  return true;
}

// Limits the read-outs to about one a second; DoRun restarts the interval.
bool KorvanModuleEventDev::Ready() { return running_ && Wall() - lastReadout_ >= 1; }

// Fetches the whole spectrum and the elapsed time in one exchange, works out the live time and
// delivers everything as one point. DoRun uses it during the run and EndRun once more for the
// final state.
bool KorvanModuleEventDev::ReadOut(int index, EventStruct& step, double time) {
  long realMs = 0;
  {
    // The block follows the !SS line at once: nothing may come between.
    KorvanDev::Transaction hold(korvan_);
    if (!hold.Held() || !korvan_.SetCommand2("SS", "0 1 1 4096")) return false;
    // The block is written through a bare pointer, so the buffer must have its full size before
    // the call.
    counts.resize(kChannels, 0);
    if (!korvan_.ReadSpectrumBlock(counts.data())) return false;
    // Asked for while the transaction is still held, so that the time belongs to the spectrum just
    // read.
    if (!korvan_.GetCommand3Int("MS", realMs)) return false;
  }
  double sum = 0;
  // The zero peak lies in channels 70 to 122, both included. The cast makes each count signed
  // before it is added.
  for (int c = 70; c <= 122; ++c) sum += static_cast<int32_t>(counts[c]);
  // Pulses arrive at a known frequency, so their number measures the time the detector was able to
  // count: 1900 pulses at 200 Hz give 9500 ms. With the zero peak off there is nothing to count,
  // and the real time is used instead.
  const double liveMs = settings.zeroPeak != 0 ? sum * 1000.0 / kZeroPeakHz[settings.zeroPeak] : realMs;
  std::vector<double> values;
  values.reserve(3 + kChannels);
  // The order within a point is fixed: real time in seconds, live time in seconds, the range's
  // energy, then the channels.
  values.push_back(realMs * 0.001);
  values.push_back(liveMs * 0.001);
  values.push_back(energyRangeKeV);
  for (uint32_t c : counts) values.push_back(static_cast<double>(c));
  // Each read-out holds the whole spectrum so far: when the reader has not
  // taken the previous one yet (the ring is full), the newer one replaces
  // it, so that the last read-out of a run always reaches the reader.
  if (!Store(index, step, time, values)) {
    DataPt stale;
    if (ring_.GetLastPt(stale)) Store(index, step, time, values);
  }
  // A point that could not be stored is not an error of the instrument, so the run goes on.
  return true;
}

// The interval is restarted before the transfer, so a slow transfer counts as part of the second.
// Noting the step time lets EndRun stamp its last spectrum on the same scale.
bool KorvanModuleEventDev::DoRun(double, double now, int index, EventStruct& step) {
  if (!running_) return false;
  lastReadout_ = Wall();
  NoteStepTime(now);
  return ReadOut(index, step, now);
}

// The caller gets false both for a measurement still running and for a failed query, so it simply
// asks again in either case.
bool KorvanModuleEventDev::IsDone(int, const EventStruct&) {
  bool finished = false;
  // A failed query is an error (left in the session's text), not the end.
  if (!korvan_.GetCommand3Flag("FP", finished)) return false;
  return finished;
}

// The measurement is stopped before the last read-out, so no counts can arrive after it. running_
// is cleared even when the stop command fails, so that a second call does not send it again. A run
// that was already stopped is only read out.
bool KorvanModuleEventDev::EndRun(int index, EventStruct& step) {
  if (running_) {
    bool stopped = korvan_.SetCommand2("MP", "+");
    running_ = false;
    if (!stopped) return false;
  }
  return ReadOut(index, step, StepTime());
}

// Stops the measurement with a raw command and its expected answer, ignores the outcome and reads
// no spectrum. It must be callable in any state, hence the test for an open session.
bool KorvanModuleEventDev::FailSafe() {
  if (running_) {
    if (korvan_.IsOpen()) korvan_.SafeCommand("$MP +\r", "!MP");
    running_ = false;
  }
  return true;
}

// Like EndRun without the final read-out, for a run whose data is not wanted. Without a run it
// sends nothing.
bool KorvanModuleEventDev::Reset() {
  if (!running_) return true;
  running_ = false;
  return korvan_.IsOpen() ? korvan_.SetCommand2("MP", "+") : true;
}

// --- X-ray generator --------------------------------------------------------

namespace {
// GetProperty refers to the voltage and current rows by their numbers 2 and 3, so these rows must
// keep their places.
const Row kGenRows[] = {
    {{"Baud", DevPropInt, 0, 0}, RecBaud},
    {{"Voltage (kV)", DevPropDouble, offsetof(KorvanGeneratorEventDev::SetPoints, voltageKV), 0}, RecSetPoints},
    {{"Current (mA)", DevPropDouble, offsetof(KorvanGeneratorEventDev::SetPoints, currentMA), 0}, RecSetPoints},
    {{"Generator On", DevPropBool, offsetof(KorvanGeneratorEventDev::SetPoints, generatorOn), 0}, RecSetPoints},
    {{"Shutter Open", DevPropBool, offsetof(KorvanGeneratorEventDev::SetPoints, shutterOpen), 0}, RecSetPoints},
};
constexpr int kGenRowCount = static_cast<int>(std::size(kGenRows));
constexpr const char* kGenUnknown = "Unknown Korvan x-ray generator property";
}  // namespace

const DeviceClass& KorvanGeneratorEventDev::Class() {
  static const DeviceClass record{"KorvanGeneratorEventDev", &BaseKorvanEventDev::Class()};
  return record;
}

KorvanGeneratorEventDev::KorvanGeneratorEventDev(const char* regKey, LogStruct* log, const std::string& resource,
                                                 const std::string& capability, int channel)
    : BaseKorvanEventDev(regKey, log, resource, capability, channel) {
  BaseEventDevice::ReadINI();
}

std::array<uint8_t, 16> KorvanGeneratorEventDev::GetClassID() const {
  return ClassId(0x96F94BBF, 0x432B4C67, 0xEF0C01B9, 0x59863EFA);
}

// Rise rates of 0 would never let the ramp converge: keep them in the
// ranges the settings page allows.
void KorvanGeneratorEventDev::ClampRates() {
  // Anything that is not finite, NaN and both infinities alike, falls to the lower limit, which is
  // the slowest rise.
  auto clamp = [](double v, double lo, double hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : lo; };
  rates.voltageRise = clamp(rates.voltageRise, 0.001, 100.0);
  rates.currentRise = clamp(rates.currentRise, 0.00001, 100.0);
}

// The current rate comes before the voltage rate in both directions; swapping one side would
// exchange the two without any error.
void KorvanGeneratorEventDev::SerializeSettings(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << rates.currentRise << rates.voltageRise;
    return;
  }
  int32_t version = 0;
  ar >> version;
  if (version != 1) return;
  Rates r = rates;
  ar >> r.currentRise >> r.voltageRise;
  rates = r;
  // Clamping works on the member, so it has to follow the assignment.
  ClampRates();
}

// The clamp runs after both values are in, since RampStep divides by them.
void KorvanGeneratorEventDev::ReadINI(const platform::RegKey& key) {
  platform::RegKey sub = OpenDevKeySubKey(key, "Korvan Generator");
  if (!sub.IsOpen()) return;
  rates.currentRise = GetDevKeyDouble(sub, "I Rise Rate", rates.currentRise);
  rates.voltageRise = GetDevKeyDouble(sub, "V Rise Rate", rates.voltageRise);
  ClampRates();
}

void KorvanGeneratorEventDev::WriteINI(platform::RegKey& key) const {
  platform::RegKey sub = GetDevKeySubKey(key, "Korvan Generator");
  WriteDevKeyDouble(sub, "I Rise Rate", rates.currentRise);
  WriteDevKeyDouble(sub, "V Rise Rate", rates.voltageRise);
}

bool KorvanGeneratorEventDev::SetProperty(int index, const DevPropertyStruct& value) {
  if (index == 0) return BaseEventDevice::SetProperty(index, value);
  if (index < 1 || index > kGenRowCount) {
    error_ = kGenUnknown;
    return false;
  }
  const Row& row = kGenRows[index - 1];
  if (row.record == RecBaud) baud_ = value.i;
  else SetValue(row.props, value, &set);
  return true;
}

// Voltage and current are the measured values, not the set points that SetProperty stored, so
// reading back after writing may give another number. They need an open session. The others come
// from memory.
bool KorvanGeneratorEventDev::GetProperty(int index, DevPropertyStruct& value) {
  if (index == 0) return BaseEventDevice::GetProperty(index, value);
  if (index < 1 || index > kGenRowCount) {
    error_ = kGenUnknown;
    return false;
  }
  if (index == 2 || index == 3) {
    // Voltage and current are read back from the instrument.
    long v = 0;
    if (!korvan_.IsOpen() || !korvan_.GetCommand1Int(index == 2 ? "HV U" : "HV I", v)) return false;
    // The instrument answers in thousandths: 45000 is reported as 45 kV.
    value = PropDouble(v * 0.001);
    return true;
  }
  const Row& row = kGenRows[index - 1];
  if (row.record == RecBaud) value = PropInt(baud_);
  else GetValue(&set, row.props, value);
  return true;
}

int KorvanGeneratorEventDev::GetPropertyType(int index) {
  if (index == 0) return BaseEventDevice::GetPropertyType(index);
  if (index < 1 || index > kGenRowCount) return DevPropDouble;
  return kGenRows[index - 1].props.type;
}

int KorvanGeneratorEventDev::GetPropertyPos(const std::string& name) {
  int base = BaseEventDevice::GetPropertyPos(name);
  return base >= 0 ? base : FindRow(kGenRows, kGenRowCount, name);
}

// Current and voltage, the two values StorePoint delivers.
bool KorvanGeneratorEventDev::Allocate(int, EventStruct&, double) {
  ring_.SetPtsPerPt(2);
  return true;
}

// Moves the set points one step towards the target and fixes when the next step is due. A rise
// rate is the largest change in ten seconds. From 20 kV to 50 kV at a rate of 10, this call asks
// for 30 kV and the next is due in ten seconds; from 45 kV it asks for 50 kV directly and waits
// five.
bool KorvanGeneratorEventDev::RampStep() {
  long uA = 0, mV = 0;
  if (!korvan_.GetCommand1Int("HV I", uA) || !korvan_.GetCommand1Int("HV U", mV)) return false;
  measuredCurrent = uA * 0.001;
  measuredVoltage = mV * 0.001;
  const std::time_t now = Wall();
  // The measured values are integers scaled by 0.001, so they may miss an equal set point by a
  // rounding error; the tolerance absorbs it.
  if (std::fabs(measuredCurrent - set.currentMA) <= 1e-6 && std::fabs(measuredVoltage - set.voltageKV) <= 1e-6) {
    // Dated ten seconds back so that Ready is true at once: at the target there is nothing to wait
    // for.
    stepTime_ = now - 10;
    stepVoltage = set.voltageKV;
    stepCurrent = set.currentMA;
    return true;
  }
  // The time in seconds this change needs at the allowed rate. More than ten means the target
  // cannot be reached in one step, so only one full rate is added or taken off.
  double tV = std::fabs(measuredVoltage - set.voltageKV) * 10.0 / rates.voltageRise;
  if (tV > 10) {
    tV = 10;
    stepVoltage = measuredVoltage > set.voltageKV ? measuredVoltage - rates.voltageRise
                                                  : measuredVoltage + rates.voltageRise;
  } else {
    stepVoltage = set.voltageKV;
  }
  double tI = std::fabs(measuredCurrent - set.currentMA) * 10.0 / rates.currentRise;
  if (tI > 10) {
    tI = 10;
    stepCurrent = measuredCurrent > set.currentMA ? measuredCurrent - rates.currentRise
                                                  : measuredCurrent + rates.currentRise;
  } else {
    stepCurrent = set.currentMA;
  }
  // Voltage and current move together, so the slower of the two sets the waiting time.
  const double t = std::min(10.0, std::max(tV, tI));
  // Ready waits for ten seconds after stepTime_, so a shorter wait is made by moving that moment
  // back. For t = 3.2 the floor of 6.8 is 6, which leaves four seconds: the wait is rounded up,
  // never down.
  stepTime_ = now - static_cast<std::time_t>(std::floor(10.0 - t));
  if (!korvan_.SetCommand1Int("HV IP", Round(stepCurrent * 1000.0))) return false;
  if (!korvan_.SetCommand1Int("HV UP", Round(stepVoltage * 1000.0))) return false;
  // Read again so that the point stored next shows the values after the new set points were sent.
  if (!korvan_.GetCommand1Int("HV I", uA) || !korvan_.GetCommand1Int("HV U", mV)) return false;
  measuredCurrent = uA * 0.001;
  measuredVoltage = mV * 0.001;
  return true;
}

// The point carries wall clock seconds, not the time within the step. A point that is not accepted
// is ignored.
bool KorvanGeneratorEventDev::StorePoint(int index, EventStruct& step) {
  std::vector<double> values{measuredCurrent, measuredVoltage};
  Store(index, step, static_cast<double>(Wall()), values);
  return true;
}

// Starts the ramp, and on the first run also brings the generator into its starting state. A step
// set point still at 0 marks that first run.
bool KorvanGeneratorEventDev::BeginRun(int index, EventStruct& step) {
  const bool first = stepVoltage == 0 || stepCurrent == 0;
  if (!set.generatorOn && first) {
    // With the generator off and nothing ramped yet, the target itself becomes zero, so RampStep
    // has no voltage or current to build up.
    set.voltageKV = set.currentMA = 0;
    if (!korvan_.SetCommand1("XR", set.shutterOpen ? "+" : "-")) return false;
  }
  if (!RampStep()) return false;
  if (set.generatorOn && first) {
    // The high voltage goes on only after RampStep has sent the first low set points, so it does
    // not start at whatever was set before. The two seconds of delay apply only when it was really
    // switched on here.
    long status = 0;
    if (korvan_.GetStatus(status) && (status & 0x40) == 0) {
      // Without the high voltage there are no X-rays: the step fails.
      if (!korvan_.SetCommand1("HV", "+")) return false;
      GetDeviceClock().Delay(2000, nullptr);
    }
  }
  running_ = true;
  return StorePoint(index, step);
}

// The counterpart of the stepTime_ arithmetic in RampStep; the ten here and the tens there must
// stay equal.
bool KorvanGeneratorEventDev::Ready() { return Wall() - stepTime_ >= 10; }

bool KorvanGeneratorEventDev::DoRun(double, double, int index, EventStruct& step) {
  // Comparing doubles for equality works here because RampStep assigns the set values themselves
  // on its last step instead of adding up to them.
  if (stepCurrent == set.currentMA && stepVoltage == set.voltageKV) {
    running_ = false;
    return true;
  }
  RampStep();  // a failed step is tried again on the next round
  StorePoint(index, step);
  return true;
}

// Before the last ramp step has been made this does nothing and reports success. At the target, a
// generator that is to be off loses its high voltage; otherwise the shutter is put where the step
// wants it.
bool KorvanGeneratorEventDev::EndRun(int, EventStruct&) {
  if (stepCurrent != set.currentMA || stepVoltage != set.voltageKV) return true;
  if (!set.generatorOn) return korvan_.SetCommand1("HV", "-");
  return korvan_.SetCommand1("XR", set.shutterOpen ? "+" : "-");
}

// Sends only the XR command and leaves the high voltage as it is. With no session open it reports
// success.
bool KorvanGeneratorEventDev::FailSafe() {
  return korvan_.IsOpen() ? korvan_.SafeCommand("$XR -\r", "!XR -") : true;
}

// --- Enclosure --------------------------------------------------------------

namespace {
// GetProperty picks out "Gas On" as index 4, so that row must stay fourth.
const Row kEncRows[] = {
    {{"Baud", DevPropInt, 0, 0}, RecBaud},
    {{"Pressure (Pa)", DevPropDouble, offsetof(KorvanEnclosureEventDev::Environment, pressurePa), 0}, RecEnv},
    {{"Temperature (\xC2\xB0" "C)", DevPropDouble, offsetof(KorvanEnclosureEventDev::Environment, temperatureC), 0},
     RecEnv},
    {{"Gas On", DevPropBool, offsetof(KorvanEnclosureEventDev::Gas, on), 0}, RecGas},
    {{"Gas Delay (seconds)", DevPropDouble, offsetof(KorvanEnclosureEventDev::Gas, delayS), 0}, RecGas},
};
constexpr int kEncRowCount = static_cast<int>(std::size(kEncRows));
}  // namespace

const DeviceClass& KorvanEnclosureEventDev::Class() {
  static const DeviceClass record{"KorvanEnclosureEventDev", &BaseKorvanEventDev::Class()};
  return record;
}

KorvanEnclosureEventDev::KorvanEnclosureEventDev(const char* regKey, LogStruct* log, const std::string& resource,
                                                 const std::string& capability, int channel)
    : BaseKorvanEventDev(regKey, log, resource, capability, channel) {
  BaseEventDevice::ReadINI();
}

std::array<uint8_t, 16> KorvanEnclosureEventDev::GetClassID() const {
  return ClassId(0xC9C4AF43, 0x42667525, 0x84CE568A, 0x6AC78FD2);
}

// The flag is stored as a 32-bit 0 or 1, so the block does not depend on the size of a bool. A
// delay outside 0 to 600 s is brought to the nearest limit on reading.
void KorvanEnclosureEventDev::SerializeSettings(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << int32_t{gas.on ? 1 : 0} << gas.delayS;
    return;
  }
  int32_t version = 0;
  ar >> version;
  if (version != 1) return;
  int32_t on = 0;
  double delay = 0;
  ar >> on >> delay;
  gas.on = on != 0;
  gas.delayS = ClampSetting(delay, kMinGasDelayS, kMaxGasDelayS, gas.delayS);
}

// Any number other than 0 counts as on, and absent entries leave the current values in place.
void KorvanEnclosureEventDev::ReadINI(const platform::RegKey& key) {
  platform::RegKey sub = OpenDevKeySubKey(key, "Korvan Enclosure");
  if (!sub.IsOpen()) return;
  gas.on = GetDevKeyInt(sub, "Gas On", gas.on ? 1 : 0) != 0;
  gas.delayS = ClampSetting(GetDevKeyDouble(sub, "Gas Delay", gas.delayS), kMinGasDelayS, kMaxGasDelayS, gas.delayS);
}

void KorvanEnclosureEventDev::WriteINI(platform::RegKey& key) const {
  platform::RegKey sub = GetDevKeySubKey(key, "Korvan Enclosure");
  WriteDevKeyInt(sub, "Gas On", gas.on ? 1 : 0);
  WriteDevKeyDouble(sub, "Gas Delay", gas.delayS);
}

bool KorvanEnclosureEventDev::SetProperty(int index, const DevPropertyStruct& value) {
  if (index == 0) return BaseEventDevice::SetProperty(index, value);
  if (index < 1 || index > kEncRowCount) return false;
  const Row& row = kEncRows[index - 1];
  if (row.record == RecBaud) baud_ = value.i;
  else if (row.record == RecEnv) SetValue(row.props, value, &environment);
  else SetValue(row.props, value, &gas);
  return true;
}

bool KorvanEnclosureEventDev::GetProperty(int index, DevPropertyStruct& value) {
  if (index == 0) return BaseEventDevice::GetProperty(index, value);
  if (index < 1 || index > kEncRowCount) return false;
  if (index == 4) {
    // The gas state is asked of the instrument, since it may differ from the setting until the
    // step is latched.
    bool on = false;
    if (!korvan_.IsOpen() || !korvan_.GetCommand1Flag("F", on)) return false;
    value = PropBool(on);
    return true;
  }
  const Row& row = kEncRows[index - 1];
  if (row.record == RecBaud) value = PropInt(baud_);
  else if (row.record == RecEnv) GetValue(&environment, row.props, value);
  else GetValue(&gas, row.props, value);
  return true;
}

int KorvanEnclosureEventDev::GetPropertyType(int index) {
  if (index == 0) return BaseEventDevice::GetPropertyType(index);
  if (index < 1 || index > kEncRowCount) return DevPropDouble;
  return kEncRows[index - 1].props.type;
}

int KorvanEnclosureEventDev::GetPropertyPos(const std::string& name) {
  int base = BaseEventDevice::GetPropertyPos(name);
  return base >= 0 ? base : FindRow(kEncRows, kEncRowCount, name);
}

// Temperature and pressure, the two values DoRun stores.
bool KorvanEnclosureEventDev::Allocate(int, EventStruct&, double) {
  ring_.SetPtsPerPt(2);
  return true;
}

// Brings the gas into the wanted state and records from when the delay counts. IsDone works from
// gasTime_ alone.
bool KorvanEnclosureEventDev::LatchProperties(int index, EventStruct& step) {
  // Cleared first, so that a failure below leaves no start time from an earlier step for IsDone to
  // wait on.
  gasTime_ = -1;
  if (!BaseEventDevice::LatchProperties(index, step)) return false;
  bool present = false;
  if (!korvan_.GetCommand1Flag("F", present)) return false;
  // The command is sent only when the reported state differs from the wanted one.
  if (present != gas.on && !korvan_.SetCommand1("FL", gas.on ? "+" : "-")) return false;
  const std::time_t now = Wall();
  // Only gas that was just turned on needs its delay. With 30 s set, the step is then done after
  // 30 s; gas that was already on, or is to be off, is dated 30 s back and the step is done at
  // once.
  gasTime_ = !present && gas.on ? now : now - Round(gas.delayS);
  return true;
}

bool KorvanEnclosureEventDev::DoRun(double, double now, int index, EventStruct& step) {
  // Temperature comes first here, although the property table lists pressure first.
  std::vector<double> values{environment.temperatureC, environment.pressurePa};
  Store(index, step, now, values);
  return true;
}

// -1 means that no delay is pending.
bool KorvanEnclosureEventDev::IsDone(int, const EventStruct&) {
  if (gasTime_ == -1) return true;
  return static_cast<double>(Wall() - gasTime_) >= gas.delayS;
}

// --- Sample changer ---------------------------------------------------------

namespace {
constexpr const char* kPropPosition = "Sample Position";
}  // namespace

const DeviceClass& KorvanChangerEventDev::Class() {
  static const DeviceClass record{"KorvanChangerEventDev", &BaseKorvanEventDev::Class()};
  return record;
}

// Unlike the other three devices it reads nothing from the registry here, as it has no settings of
// its own.
KorvanChangerEventDev::KorvanChangerEventDev(const char* regKey, LogStruct* log, const std::string& resource,
                                             const std::string& capability, int channel)
    : BaseKorvanEventDev(regKey, log, resource, capability, channel) {}

std::array<uint8_t, 16> KorvanChangerEventDev::GetClassID() const {
  return ClassId(0x5B0E21D7, 0x4F3A9C12, 0x9D6E07B4, 0x31A8C5E9);
}

void KorvanChangerEventDev::SerializeSettings(platform::Archive& ar) {
  // Only a version: the position belongs to each step, not to the device.
  if (ar.IsStoring()) {
    ar << int32_t{1};
    return;
  }
  int32_t version = 0;
  ar >> version;
}

// Any write to the position asks for a move, even with the same number. The move itself waits
// until the step is latched.
bool KorvanChangerEventDev::SetProperty(int index, const DevPropertyStruct& value) {
  if (index == 0) return BaseEventDevice::SetProperty(index, value);
  if (index == 1) {
    baud_ = value.i;
    return true;
  }
  if (index != 2) return false;
  position = value.i;
  move_ = true;
  return true;
}

// While the line is closed the position last set is returned. Once it is open only the
// instrument's own answer counts, and a failed query is reported instead of falling back to the
// stored number.
bool KorvanChangerEventDev::GetProperty(int index, DevPropertyStruct& value) {
  if (index == 0) return BaseEventDevice::GetProperty(index, value);
  if (index == 1) {
    value = PropInt(baud_);
    return true;
  }
  if (index != 2) return false;
  // The position the changer reports, when it can be asked.
  long now = position;
  if (korvan_.IsOpen() && !korvan_.GetCommand1Int("SC", now)) return false;
  value = PropInt(static_cast<int32_t>(now));
  return true;
}

int KorvanChangerEventDev::GetPropertyType(int index) {
  if (index == 0) return BaseEventDevice::GetPropertyType(index);
  return DevPropInt;
}

// There is no table for these two properties: the numbers 1 and 2 must agree with SetProperty and
// GetProperty.
int KorvanChangerEventDev::GetPropertyPos(const std::string& name) {
  int base = BaseEventDevice::GetPropertyPos(name);
  if (base >= 0) return base;
  if (name == "Baud") return 1;
  return name == kPropPosition ? 2 : -1;
}

// One value per point is enough for this device.
bool KorvanChangerEventDev::Allocate(int, EventStruct&, double) {
  ring_.SetPtsPerPt(1);
  return true;
}

bool KorvanChangerEventDev::LatchProperties(int index, EventStruct& step) {
  if (!BaseEventDevice::LatchProperties(index, step)) return false;
  // A step that does not set the position leaves the changer alone.
  if (!move_) return true;
  // Cleared before the move, so a move that fails is not tried again until a step sets the
  // position anew.
  move_ = false;
  // Position 0 is a run without a position (Acquire Spectrum): the changer
  // stays where it stands.
  if (position == 0) return true;
  if (position < 0) {
    error_ = ("There is no sample position " + std::to_string(position) + ": positions are numbered from 1");
    return false;
  }
  // The result of the move is the result of latching, so a step whose sample could not be brought
  // into place does not count as latched.
  return korvan_.MoveSampleChanger(position);
}

}  // namespace korvan
