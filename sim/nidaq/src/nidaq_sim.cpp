// A simulated traditional NI-DAQ library: boards by device number, single
// analogue reads, buffered single-channel and scanned acquisition (finite
// and double-buffered) on the device library's clock, and statuses on
// demand.
#include "sim/nidaq_sim.h"

#include "devices/clock.h"
#include "devices/vendor/nidaq_api.h"
#include "sim/sim_common.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Answers NI-DAQ calls from one mutex-guarded state that holds the boards by device number, the
// failures to inject and the log of calls. No thread runs in the background: a start call notes
// the clock time and the scan rate, and later check, monitor or transfer calls work out from the
// elapsed clock time how many readings are due. Finite acquisitions are written into the caller's
// buffer at that moment, while double-buffered ones are computed half by half as they are
// transferred. A board must be present before entry points that name it succeed, and SCAN_Setup
// must precede SCAN_Start.
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kMaxDevice = 16;
constexpr int kChannels = 64;

// A channel's readings as a straight line in counts, so a test can predict sample n without
// storing data.
struct Signal {
  double offset = 0, slope = 0;
};

// One buffered acquisition: its buffer is the caller's, as on the hardware.
struct Acquisition {
  bool active = false;
  std::vector<i16> channels;  // the scan list
  // Not owned: FillFinite writes here during later calls, so the caller must keep it alive until
  // the acquisition has ended.
  i16* buffer = nullptr;
  u32 count = 0;       // readings the buffer holds
  // With several channels one scan yields one reading per channel, so readings arrive at scanRate
  // times the list's length.
  double scanRate = 0;  // scans per second
  double started = 0;
  u32 written = 0;      // readings written into the buffer so far (finite)
  uint64_t transferred = 0;  // readings handed out by DAQ_DB_Transfer
};

struct Board {
  uint32_t type = 0;
  bool present = false;
  double voltsPerCount = 5.0 / 2048;
  std::map<int, Signal> signals;
  std::map<int, uint64_t> reads;  // single reads so far, per channel
  // Parallel lists, entry m of one belonging to entry m of the other; SCAN_Setup sets both
  // together, which AI_VRead_Scan relies on when it indexes them with one counter.
  std::vector<i16> scanList, gainList;
  bool doubleBuffered = false;
  Acquisition acq;
};

struct State {
  std::mutex lock;
  // One extra slot lets the device number be the index; slot 0 stays unused because FindBoard
  // refuses numbers below 1.
  Board boards[kMaxDevice + 1];
  u32 version = 0x691;
  sim::Failures failures;
  std::vector<std::string> calls;
};

// Built on first use, so g_init can reach it during static initialisation whatever the order of
// the other globals.
State& S() {
  static State s;
  return s;
}

// Takes no lock itself, so a caller at run time must hold s.lock. It resets field by field because
// the mutex makes State impossible to assign as a whole.
void ResetState(State& s) {
  for (Board& b : s.boards) b = Board();
  s.boards[1].type = 36;
  s.boards[1].present = true;
  s.version = 0x691;
  s.failures.Clear();
  s.calls.clear();
}

// Gives the process its default board at load time, so a program that never calls SimDaqReset
// still finds device 1.
struct Init {
  Init() { ResetState(S()); }
} g_init;

// Returns null for a number out of range, a removed board or a type of 0, which BOARD turns into
// NIDAQ_unknownDeviceErr. The pointer is to be used only while the state's lock is held.
Board* FindBoard(State& s, int device) {
  if (device < 1 || device > kMaxDevice) return nullptr;
  Board& b = s.boards[device];
  return b.present && b.type != 0 ? &b : nullptr;
}

// The sample number is the count of earlier single reads for AI_Read and its kin, but the scan
// number for buffered acquisition. With offset 10 and slope 0.5, sample 3 gives 11.5, rounded to
// 12.
i16 Reading(const Board& b, int channel, uint64_t sample) {
  Signal sig;
  if (auto it = b.signals.find(channel); it != b.signals.end()) sig = it->second;
  else sig.offset = 100.0 * (channel + 1);
  double v = std::round(sig.offset + sig.slope * static_cast<double>(sample));
  // Clamping comes before the cast because converting an out-of-range double to a 16-bit integer
  // is undefined; a steep slope therefore levels off at 32767 or -32768.
  return static_cast<i16>(std::clamp(v, -32768.0, 32767.0));
}

// Gain code -1 means one half and a positive code is the gain itself; 0 and other negative codes
// count as 1, so callers can divide by the result.
double GainValue(int code) { return code == -1 ? 0.5 : code > 0 ? code : 1.0; }

// Scans converted since the start.
uint64_t ScansProduced(const Acquisition& a) {
  double elapsed = GetDeviceClock().Seconds() - a.started;
  // The 1e-9 keeps a product such as 2.9999999999, which floating point may give for exactly three
  // scans, from being floored to 2. A clock that has not advanced yields no scans.
  return elapsed > 0 ? static_cast<uint64_t>(std::floor(elapsed * a.scanRate + 1e-9)) : 0;
}

// The reading of scan k, member m.
i16 ScanReading(const Board& b, uint64_t scan, size_t member) {
  return Reading(b, b.acq.channels[member], scan);
}

// Brings a finite acquisition's buffer up to the clock.
void FillFinite(Board& b) {
  Acquisition& a = b.acq;
  const size_t members = a.channels.size();
  // Only whole scans are delivered: with 3 channels and a count of 10 the limit is 9 readings, and
  // after 2 scans 6 are due.
  const uint64_t want = std::min<uint64_t>(ScansProduced(a) * members, a.count - a.count % members);
  // Readings lie interleaved by scan: with 3 channels, position 7 is scan 2, member 1. Starting at
  // written means a slot already filled is not touched again.
  for (uint64_t r = a.written; r < want; ++r) a.buffer[r] = ScanReading(b, r / members, r % members);
  a.written = static_cast<u32>(std::max<uint64_t>(a.written, want));
}

// Formats with %g, which keeps six significant digits: 100000 is logged as 100000 but 1000000 as
// 1e+06, which matters to a test that compares log text.
std::string Line(const char* fn, std::initializer_list<double> args) {
  std::string out = std::string(fn) + "(";
  bool first = true;
  for (double a : args) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%g", first ? "" : ",", a);
    out += buf;
    first = false;
  }
  return out + ")";
}

// Shared by the three start calls. It validates before touching b.acq, so a refused start leaves
// the earlier acquisition as it was. The interval is in timebase ticks: 100000 Hz with interval
// 100 gives 1000 scans a second.
i16 Start(State& s, Board& b, const std::vector<i16>& channels, i16* buffer, u32 count, int timebase, u16 interval) {
  const double hz = TimebaseFrequency(timebase);
  if (!buffer || count == 0 || channels.empty() || hz == 0 || interval < 2) return NIDAQ_badInputValErr;
  Acquisition& a = b.acq;
  // Clears written and transferred too; left over from an earlier run, they would make the new one
  // skip its first readings.
  a = Acquisition();
  a.active = true;
  a.channels = channels;
  a.buffer = buffer;
  a.count = count;
  a.scanRate = hz / interval;
  a.started = GetDeviceClock().Seconds();
  (void)s;
  return 0;
}

// Must be the first statement of an entry point: it declares s, which BOARD uses, and holds the
// lock until the function returns. An injected status returns before any argument or board check,
// so it wins over an unknown device and the call is not logged.
#define ENTER(fn)                            \
  State& s = S();                            \
  std::lock_guard<std::mutex> guard(s.lock); \
  if (i16 inj = static_cast<i16>(s.failures.Take(fn))) return inj

#define BOARD(dev)                \
  Board* b = FindBoard(s, dev);   \
  if (!b) return NIDAQ_unknownDeviceErr

}  // namespace

// --- Control ------------------------------------------------------------------

SIM_EXPORT void SimDaqReset() {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  ResetState(s);
}
SIM_EXPORT void SimDaqClearBoards() {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  // Failures, version and recorded calls stay; only SimDaqReset restores those.
  for (Board& b : s.boards) b = Board();
}
SIM_EXPORT void SimDaqSetBoard(int device, uint32_t typeCode) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  if (device < 1 || device > kMaxDevice) return;
  // Starts from a blank board, so signals and scale must be set after this call; set earlier, they
  // are lost.
  s.boards[device] = Board();
  s.boards[device].type = typeCode;
  s.boards[device].present = typeCode != 0;
}
SIM_EXPORT void SimDaqSetSignal(int device, int channel, double offset, double slope) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  if (device >= 1 && device <= kMaxDevice) s.boards[device].signals[channel] = {offset, slope};
}
SIM_EXPORT void SimDaqSetScale(int device, double voltsPerCount) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  if (device >= 1 && device <= kMaxDevice) s.boards[device].voltsPerCount = voltsPerCount;
}
SIM_EXPORT void SimDaqRemoveBoard(int device) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  // Only hides the board; its other state stays in the slot until SimDaqSetBoard or a reset
  // replaces it.
  if (device >= 1 && device <= kMaxDevice) s.boards[device].present = false;
}
SIM_EXPORT void SimDaqSetVersion(uint32_t version) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  s.version = version;
}
SIM_EXPORT void SimDaqFail(const char* function, int status, int times) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  s.failures.Set(function, status, times);
}
SIM_EXPORT int SimDaqCallLog(char* buffer, int size) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  return sim::CopyLines(s.calls, buffer, size);
}

// --- Board and library queries --------------------------------------------------

SIM_EXPORT i16 Get_DAQ_Device_Info(i16 device, u32 infoType, u32* value) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  // ENTER is not used here because the board must be looked up before the injected failure
  // returns, so that the type code can still be written.
  Board* b = FindBoard(s, device);
  i16 inj = static_cast<i16>(s.failures.Take("Get_DAQ_Device_Info"));
  if (inj) {
    // A failing query may still have written the type code.
    if (b && value && infoType == ND_DEVICE_TYPE_CODE) *value = b->type;
    return inj;
  }
  if (!b) return NIDAQ_unknownDeviceErr;
  if (infoType != ND_DEVICE_TYPE_CODE || !value) return NIDAQ_badInputValErr;
  *value = b->type;
  return 0;
}
// Checks for an injected failure and the board, then accepts the setting without keeping it; the
// other configuration calls that only return 0 work the same way.
SIM_EXPORT i16 Set_DAQ_Device_Info(i16 device, u32, u32) {
  ENTER("Set_DAQ_Device_Info");
  BOARD(device);
  return 0;
}
SIM_EXPORT i16 Get_NI_DAQ_Version(u32* version) {
  ENTER("Get_NI_DAQ_Version");
  *version = s.version;
  return 0;
}
SIM_EXPORT i16 Init_DA_Brds(i16 device, i16* code) {
  ENTER("Init_DA_Brds");
  BOARD(device);
  // Abandons a running acquisition and double buffering, but keeps the scan list, the signals and
  // the single-read counters.
  b->acq = Acquisition();
  b->doubleBuffered = false;
  if (code) *code = static_cast<i16>(b->type);
  s.calls.push_back(Line("Init_DA_Brds", {double(device)}));
  return 0;
}
SIM_EXPORT i16 Timeout_Config(i16 device, i32) {
  ENTER("Timeout_Config");
  BOARD(device);
  return 0;
}
SIM_EXPORT i16 Align_DMA_Buffer(i16 device, i16, i16*, u32, u32, u32* alignIndex) {
  ENTER("Align_DMA_Buffer");
  BOARD(device);
  if (alignIndex) *alignIndex = 0;
  return 0;
}

// --- Analogue input -----------------------------------------------------------

SIM_EXPORT i16 AI_Configure(i16 device, i16 channel, i16 mode, i16 range, i16 polarity, i16 driveAIS) {
  ENTER("AI_Configure");
  BOARD(device);
  // Channel -1 is accepted besides 0 to 63. The settings are only logged and do not alter later
  // readings.
  if (mode < 0 || mode > 2 || polarity < 0 || polarity > 1 || channel < -1 || channel >= kChannels)
    return NIDAQ_badInputValErr;
  s.calls.push_back(Line("AI_Configure", {double(device), double(channel), double(mode), double(range),
                                          double(polarity), double(driveAIS)}));
  return 0;
}
SIM_EXPORT i16 AI_Clear(i16 device) {
  ENTER("AI_Clear");
  BOARD(device);
  s.calls.push_back(Line("AI_Clear", {double(device)}));
  return 0;
}
SIM_EXPORT i16 AI_Setup(i16 device, i16, i16) {
  ENTER("AI_Setup");
  BOARD(device);
  return 0;
}
SIM_EXPORT i16 AI_Check(i16 device, i16* status, i16* reading) {
  ENTER("AI_Check");
  BOARD(device);
  if (status) *status = 1;
  // Uses channel 0's counter, the one AI_Read advances, so mixing the two calls on that channel
  // shares one sequence of samples.
  if (reading) *reading = Reading(*b, 0, b->reads[0]++);
  return 0;
}
SIM_EXPORT i16 AI_Change_Parameter(i16 device, i16, u32, u32) {
  ENTER("AI_Change_Parameter");
  BOARD(device);
  return 0;
}
SIM_EXPORT i16 AI_Read(i16 device, i16 channel, i16 gain, i16* reading) {
  ENTER("AI_Read");
  BOARD(device);
  if (channel < 0 || channel >= kChannels || !reading) return NIDAQ_badInputValErr;
  *reading = Reading(*b, channel, b->reads[channel]++);
  s.calls.push_back(Line("AI_Read", {double(device), double(channel), double(gain)}));
  return 0;
}
SIM_EXPORT i16 AI_VRead(i16 device, i16 channel, i16 gain, f64* volts) {
  ENTER("AI_VRead");
  BOARD(device);
  if (channel < 0 || channel >= kChannels || !volts) return NIDAQ_badInputValErr;
  *volts = Reading(*b, channel, b->reads[channel]++) * b->voltsPerCount / GainValue(gain);
  return 0;
}
SIM_EXPORT i16 AI_VScale(i16 device, i16, i16 gain, f64 gainAdjust, f64 offset, i16 reading, f64* volts) {
  ENTER("AI_VScale");
  BOARD(device);
  if (!volts) return NIDAQ_badInputValErr;
  *volts = (reading - offset) * gainAdjust * b->voltsPerCount / GainValue(gain);
  return 0;
}
SIM_EXPORT i16 AI_Mux_Config(i16 device, i16) {
  ENTER("AI_Mux_Config");
  BOARD(device);
  return 0;
}
SIM_EXPORT i16 AI_Read_Scan(i16 device, i16* readings) {
  ENTER("AI_Read_Scan");
  BOARD(device);
  // The caller's array needs one slot per scan list entry. A channel listed twice advances its
  // counter twice and so gives two successive samples.
  for (size_t m = 0; m < b->scanList.size(); ++m) readings[m] = Reading(*b, b->scanList[m], b->reads[b->scanList[m]]++);
  return 0;
}
SIM_EXPORT i16 AI_VRead_Scan(i16 device, f64* volts) {
  ENTER("AI_VRead_Scan");
  BOARD(device);
  for (size_t m = 0; m < b->scanList.size(); ++m)
    volts[m] = Reading(*b, b->scanList[m], b->reads[b->scanList[m]]++) * b->voltsPerCount /
               GainValue(b->gainList[m]);
  return 0;
}

// --- Buffered acquisition -------------------------------------------------------

SIM_EXPORT i16 DAQ_Rate(f64 rate, i16 units, i16* timebase, u16* interval) {
  ENTER("DAQ_Rate");
  // Written as !(rate > 0) so that NaN is refused along with zero and negative rates.
  if (units != 0 || !(rate > 0)) return NIDAQ_badInputValErr;
  // The fastest timebase whose interval fits in 16 bits.
  for (int tb : {Timebase20MHz, Timebase5MHz, Timebase1MHz, Timebase100kHz, Timebase10kHz, Timebase1kHz,
                 Timebase100Hz}) {
    const double ticks = std::round(TimebaseFrequency(tb) / rate);
    // At 100 per second, 20 MHz would need 200000 ticks, too many for 16 bits, so 5 MHz with 50000
    // is chosen. The lower bound of 2 matches what Start accepts.
    if (ticks >= 2 && ticks <= 65535) {
      *timebase = static_cast<i16>(tb);
      *interval = static_cast<u16>(ticks);
      return 0;
    }
  }
  return NIDAQ_badInputValErr;
}
SIM_EXPORT i16 DAQ_DB_Config(i16 device, i16 doubleBuffer) {
  ENTER("DAQ_DB_Config");
  BOARD(device);
  // Kept on the board rather than in the acquisition, so it survives Start and can be set before
  // DAQ_Start or SCAN_Start.
  b->doubleBuffered = doubleBuffer != 0;
  s.calls.push_back(Line("DAQ_DB_Config", {double(device), double(doubleBuffer)}));
  return 0;
}
SIM_EXPORT i16 DAQ_Config(i16 device, i16, i16) {
  ENTER("DAQ_Config");
  BOARD(device);
  return 0;
}
SIM_EXPORT i16 DAQ_StopTrigger_Config(i16 device, i16, u32) {
  ENTER("DAQ_StopTrigger_Config");
  BOARD(device);
  return 0;
}
SIM_EXPORT i16 DAQ_Start(i16 device, i16 channel, i16 gain, i16* buffer, u32 count, i16 timebase, u16 interval) {
  ENTER("DAQ_Start");
  BOARD(device);
  // Elapsed time alone does not free the board: DAQ_Check must have seen the end, or DAQ_Clear or
  // Init_DA_Brds must have been called.
  if (b->acq.active) return NIDAQ_badInputValErr;
  i16 st = Start(s, *b, {channel}, buffer, count, timebase, interval);
  if (st == 0)
    s.calls.push_back(Line("DAQ_Start", {double(device), double(channel), double(gain), double(count),
                                         double(timebase), double(interval)}));
  return st;
}
SIM_EXPORT i16 SCAN_Setup(i16 device, i16 count, i16* channels, i16* gains) {
  ENTER("SCAN_Setup");
  BOARD(device);
  if (count < 1 || !channels || !gains) return NIDAQ_badInputValErr;
  // Copied, so the caller's arrays may go once this returns; the list serves later scans until the
  // next setup.
  b->scanList.assign(channels, channels + count);
  b->gainList.assign(gains, gains + count);
  // Built by hand because Line takes plain numbers only; two channels give, for example,
  // SCAN_Setup(1,2,0:1,3:10), each pair being channel:gain.
  std::string line = "SCAN_Setup(" + std::to_string(device) + "," + std::to_string(count);
  for (int i = 0; i < count; ++i) {
    line += ',';
    line += std::to_string(channels[i]);
    line += ':';
    line += std::to_string(gains[i]);
  }
  s.calls.push_back(line + ")");
  return 0;
}
SIM_EXPORT i16 SCAN_Start(i16 device, i16* buffer, u32 count, i16 sampleTimebase, u16 sampleInterval,
                          i16 scanTimebase, u16 scanInterval) {
  ENTER("SCAN_Start");
  BOARD(device);
  if (b->acq.active || b->scanList.empty() || TimebaseFrequency(sampleTimebase) == 0) return NIDAQ_badInputValErr;
  // The count is in readings, not scans: 100 with 4 channels is 25 scans. Only the scan clock sets
  // the pace, since all members of a scan share one scan number.
  i16 st = Start(s, *b, b->scanList, buffer, count, scanTimebase, scanInterval);
  if (st == 0)
    s.calls.push_back(Line("SCAN_Start", {double(device), double(count), double(sampleTimebase),
                                          double(sampleInterval), double(scanTimebase), double(scanInterval)}));
  (void)sampleInterval;
  return st;
}
SIM_EXPORT i16 DAQ_Check(i16 device, i16* status, u32* retrieved) {
  ENTER("DAQ_Check");
  BOARD(device);
  Acquisition& a = b->acq;
  if (!a.active) return NIDAQ_noTransferInProgErr;
  // Must run before written is read, because the buffer advances only when a call looks at the
  // clock.
  FillFinite(*b);
  *retrieved = a.written;
  *status = a.written >= a.count - a.count % a.channels.size() ? 1 : 0;
  // A finished acquisition frees the board for the next one.
  if (*status) a.active = false;
  return 0;
}
// Picks one channel out of the interleaved buffer, where position r belongs to list entry r modulo
// the list's length, and leaves the acquisition running.
SIM_EXPORT i16 DAQ_Monitor(i16 device, i16 channel, i16, u32 count, i16* buffer, u32* newest, i16* status) {
  ENTER("DAQ_Monitor");
  BOARD(device);
  Acquisition& a = b->acq;
  if (!a.active) return NIDAQ_noTransferInProgErr;
  FillFinite(*b);
  u32 n = 0;
  for (u32 r = 0; r < a.written && n < count; ++r)
    if (a.channels[r % a.channels.size()] == channel) buffer[n++] = a.buffer[r];
  if (newest) *newest = n ? n - 1 : 0;
  if (status) *status = a.written >= a.count ? 1 : 0;
  return 0;
}
SIM_EXPORT i16 DAQ_DB_HalfReady(i16 device, i16* halfReady, i16* status) {
  ENTER("DAQ_DB_HalfReady");
  BOARD(device);
  Acquisition& a = b->acq;
  if (!a.active || !b->doubleBuffered) return NIDAQ_noTransferInProgErr;
  const uint64_t produced = ScansProduced(a) * a.channels.size();
  // The difference is the backlog not yet handed out. With a count of 1000, a half is ready from
  // 500 readings, and at 1001 the oldest would have been overwritten.
  if (produced - a.transferred > a.count) return NIDAQ_overWriteErr;
  *halfReady = produced - a.transferred >= a.count / 2 ? 1 : 0;
  *status = 0;
  return 0;
}
SIM_EXPORT i16 DAQ_DB_Transfer(i16 device, i16* half, u32* points, i16* status) {
  ENTER("DAQ_DB_Transfer");
  BOARD(device);
  Acquisition& a = b->acq;
  if (!a.active || !b->doubleBuffered) return NIDAQ_noTransferInProgErr;
  const size_t members = a.channels.size();
  const uint64_t produced = ScansProduced(a) * members;
  if (produced - a.transferred > a.count) return NIDAQ_overWriteErr;
  const u32 n = a.count / 2;
  // Does not wait for a half to fill, so callers poll DAQ_DB_HalfReady first.
  if (produced - a.transferred < n) return NIDAQ_noTransferInProgErr;
  for (u32 r = 0; r < n; ++r) {
    // Computes each reading from its running number instead of reading the circular buffer, so the
    // sequence continues across halves even where a half ends in mid-scan.
    const uint64_t k = a.transferred + r;
    half[r] = ScanReading(*b, k / members, k % members);
  }
  a.transferred += n;
  *points = n;
  *status = 0;
  return 0;
}
SIM_EXPORT i16 DAQ_Clear(i16 device) {
  ENTER("DAQ_Clear");
  BOARD(device);
  // Succeeds with nothing running as well; the double-buffer flag and the scan list remain.
  b->acq = Acquisition();
  s.calls.push_back(Line("DAQ_Clear", {double(device)}));
  return 0;
}
SIM_EXPORT i16 Lab_ISCAN_Start(i16 device, i16 channels, i16, i16* buffer, u32 count, i16 timebase, u16,
                               u16 scanInterval) {
  ENTER("Lab_ISCAN_Start");
  BOARD(device);
  std::vector<i16> list;
  // Scans channels 0 to channels - 1 in rising order; a count of zero or less leaves the list
  // empty, which Start refuses.
  for (i16 c = 0; c < channels; ++c) list.push_back(c);
  return Start(s, *b, list, buffer, count, timebase, scanInterval);
}
SIM_EXPORT i16 Lab_ISCAN_Check(i16 device, i16* status, u32* retrieved, i16* order) {
  ENTER("Lab_ISCAN_Check");
  BOARD(device);
  Acquisition& a = b->acq;
  if (!a.active) return NIDAQ_noTransferInProgErr;
  FillFinite(*b);
  *retrieved = a.written;
  *status = a.written >= a.count ? 1 : 0;
  if (order)
    for (size_t m = 0; m < a.channels.size(); ++m) order[m] = a.channels[m];
  return 0;
}

// --- Analogue output ------------------------------------------------------------

SIM_EXPORT i16 AO_Configure(i16 device, i16, i16, i16, f64, i16) {
  ENTER("AO_Configure");
  BOARD(device);
  return 0;
}
SIM_EXPORT i16 AO_Update(i16 device) {
  ENTER("AO_Update");
  BOARD(device);
  return 0;
}
SIM_EXPORT i16 AO_VScale(i16 device, i16, f64 volts, i16* value) {
  ENTER("AO_VScale");
  BOARD(device);
  // Uses the same volts per count as the inputs: 2.5 V at 5/2048 gives 1024. Values beyond 16 bits
  // are clamped before the cast.
  if (value) *value = static_cast<i16>(std::clamp(std::round(volts / b->voltsPerCount), -32768.0, 32767.0));
  return 0;
}
SIM_EXPORT i16 AO_VWrite(i16 device, i16 channel, f64 volts) {
  ENTER("AO_VWrite");
  BOARD(device);
  // The log entry is the only effect: no output level is stored, so a test checks writes through
  // SimDaqCallLog.
  s.calls.push_back(Line("AO_VWrite", {double(device), double(channel), volts}));
  return 0;
}
SIM_EXPORT i16 AO_Write(i16 device, i16 channel, i16 value) {
  ENTER("AO_Write");
  BOARD(device);
  s.calls.push_back(Line("AO_Write", {double(device), double(channel), double(value)}));
  return 0;
}
