// A simulated NI-DAQmx library: boards with analogue inputs and outputs and
// digital lines, tasks of analogue voltage channels, on-demand and
// hardware-timed (finite and continuous) acquisition on the device
// library's clock, and statuses on demand.
#include "sim/nidaqmx_sim.h"

#include "devices/clock.h"
#include "devices/vendor/nidaqmx_api.h"
#include "sim/sim_common.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// C linkage keeps each exported name unmangled, so it can be looked up by its plain name; default
// visibility keeps it exported even in a build that hides symbols.
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One board. A removed board stays in the list with present false, which is how later calls can
// tell "not present" from "never existed".
struct Device {
  std::string name, product;
  int32 category = DAQmx_Val_XSeriesDAQ;
  int ai = 0, ao = 0, lines = 0;
  // One bit mask per analogue input, indexed by channel number, so its size must equal ai. An
  // entry in State::termOverride takes precedence.
  std::vector<int32> termBits;
  double maxMulti = 250000, maxSingle = 250000, minRate = 0.0232831, aoMin = 0.0232831, aoMax = 900000;
  bool simultaneous = false;
  // Range kind to a flat list of minimum, maximum, minimum, maximum and so on. A kind without an
  // entry reads as having no ranges.
  std::map<std::string, std::vector<double>> ranges;
  bool present = true;
};

struct Signal {
  double offset = 0, slope = 0;
};

// An input added to a task. The board is held by name, not by pointer, because the device vector
// can grow or be cleared while the task lives.
struct Channel {
  std::string device, physical;
  int index = 0;
  int32 term = 0;
  double minimum = 0, maximum = 0;
};

// A task is on demand until sample clock timing is configured; after that, what it has acquired is
// computed from the clock whenever someone asks, with no thread behind it.
struct Task {
  std::string name;
  std::vector<Channel> channels;
  bool timed = false, continuous = false, autoStart = true, running = false;
  double rate = 0;
  // For a finite task, the samples per channel to acquire in total. For a continuous one, the
  // largest unread backlog before a read reports lost samples.
  uint64_t samples = 0;
  double started = 0;
  // Number of the next sample to hand out, counted per channel from the start. It is also the
  // sample number that Value uses for the signal's slope.
  uint64_t readPos = 0;
  // Where reads start from: the library's DAQmx_Val_CurrReadPos by default.
  int32 readRelativeTo = 10425;
};

// Everything the library knows, guarded by one lock. The helpers that take a State& don't lock, so
// their caller must hold it; the mutex is not recursive, so an entry point must not call another
// one while holding it.
struct State {
  std::mutex lock;
  std::vector<Device> devices;
  bool listSet = false;
  std::string list;
  std::map<std::string, Signal> signals;
  std::map<std::string, int32> termOverride;
  std::map<uintptr_t, Task> tasks;
  // Handles are plain counter values, not addresses. ResetState leaves the counter alone, so a
  // handle from before a reset does not match a task created after it.
  uintptr_t nextTask = 0x1000;
  sim::Failures failures;
  std::vector<std::string> calls;
  uInt32 version[3] = {9, 7, 0};
};

// Built on first use, so it is ready for g_init and for other static initialisers, whatever order
// they run in.
State& S() {
  static State s;
  return s;
}

// Appends without checking the name. With two boards of one name, FindDevice returns the one added
// first.
void AddDevice(State& s, const char* name, const char* product, int ai, int32 bits, int ao, int lines) {
  Device d;
  d.name = name;
  d.product = product;
  d.ai = ai;
  d.ao = ao;
  d.lines = lines;
  d.termBits.assign(ai, bits);
  d.ranges["AIVoltage"] = {-10, 10, -5, 5, -1, 1, -0.2, 0.2};
  d.ranges["AOVoltage"] = {-10, 10};
  s.devices.push_back(d);
}

void ResetState(State& s) {
  s.devices.clear();
  AddDevice(s, "Dev1", "PCIe-6321", 16, 7, 2, 8);
  s.listSet = false;
  s.list.clear();
  s.signals.clear();
  s.termOverride.clear();
  s.tasks.clear();
  s.failures.Clear();
  s.calls.clear();
  s.version[0] = 9;
  s.version[1] = 7;
  s.version[2] = 0;
}

// Sets up the default board when the library is loaded, so it is usable before a test calls
// SimMxReset.
struct Init {
  Init() { ResetState(S()); }
} g_init;

// An injected status for this entry point, or 0.
int32 Injected(State& s, const char* fn) { return s.failures.Take(fn); }

// The pointer goes into the device vector: it is good only while the lock is held and no board is
// added or cleared.
Device* FindDevice(State& s, const char* name) {
  if (!name) return nullptr;
  for (auto& d : s.devices)
    if (d.name == name) return &d;
  return nullptr;
}

// A null buffer or size 0 asks for the size needed, terminator included, as a positive result:
// "Dev1" gives 5. A real buffer of 4 bytes gets the error status and is left untouched; one of 5
// gets the text and status 0.
int32 CopyText(const std::string& text, char* out, uInt32 size) {
  if (!out || size == 0) return static_cast<int32>(text.size() + 1);
  if (text.size() + 1 > size) return DAQmxErrorBufferTooSmallForString;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return 0;
}

// Board "Dev1" with prefix "ai" and n = 2 gives "Dev1/ai0, Dev1/ai1"; n = 0 gives an empty text.
std::string ListOf(const Device& d, const char* prefix, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? ", " : "") + d.name + "/" + prefix + std::to_string(i);
  return out;
}

// The handle is only a map key and is not dereferenced, so a null or already cleared one simply
// finds nothing.
Task* FindTask(State& s, TaskHandle t) {
  auto it = s.tasks.find(reinterpret_cast<uintptr_t>(t));
  return it == s.tasks.end() ? nullptr : &it->second;
}

// A board that was cleared from the list counts as gone, like one marked removed. A task without
// channels passes.
bool TaskDevicesPresent(State& s, const Task& t) {
  for (const auto& c : t.channels) {
    Device* d = FindDevice(s, c.device.c_str());
    if (!d || !d->present) return false;
  }
  return true;
}

// Samples per channel the hardware has converted since the start.
uint64_t Produced(const Task& t) {
  // Reporting the read position makes the difference callers compute, Produced minus readPos,
  // zero: a stopped task has nothing left to read.
  if (!t.running) return t.readPos;
  if (!t.timed) return t.readPos;
  double elapsed = GetDeviceClock().Seconds() - t.started;
  // The small addition keeps rounding from losing a sample: 0.29 s at 100 samples/s multiplies to
  // just under 29, which floor alone would turn into 28. A clock reading before the start counts
  // as no samples.
  uint64_t n = elapsed > 0 ? static_cast<uint64_t>(std::floor(elapsed * t.rate + 1e-9)) : 0;
  // A finite task stops by itself: with 100 samples at 1000 per second, 0.5 s gives 500, cut to
  // 100.
  if (!t.continuous) n = std::min(n, t.samples);
  return n;
}

// The result depends only on the channel, its signal and the sample number, so tests can predict
// each value. An input without a set signal holds a constant that tells channels apart: ai0 reads
// 0.1 V, ai3 reads 0.4 V.
double Value(State& s, const Channel& c, uint64_t sample) {
  Signal sig;
  if (auto it = s.signals.find(c.physical); it != s.signals.end()) sig = it->second;
  else sig.offset = 0.1 * (c.index + 1);
  double v = sig.offset + sig.slope * static_cast<double>(sample);
  // Saturates at the channel's range: a 12 V signal on a channel of -10 to 10 V reads 10.
  if (c.maximum > c.minimum) v = std::clamp(v, c.minimum, c.maximum);
  return v;
}

// Null means the code has no text here; DAQmxGetErrorString then makes one from the number.
const char* ErrorText(int32 code) {
  switch (code) {
    case DAQmxErrorInvalidDeviceID: return "Device identifier is invalid.";
    case DAQmxErrorDeviceNotPresent: return "Device is not present: it was removed or powered off.";
    case DAQmxErrorInvalidTask: return "Task specified is invalid or does not exist.";
    case DAQmxErrorPhysicalChanDoesNotExist: return "Physical channel specified does not exist on this device.";
    case DAQmxErrorReadBufferTooSmall: return "Buffer is too small to fit read data.";
    case DAQmxErrorSamplesNotYetAvailable:
      return "Some or all of the samples requested have not yet been acquired.";
    case DAQmxErrorInvalidAttributeValue: return "Requested value is not a supported value for this property.";
    case DAQmxErrorBufferTooSmallForString: return "Buffer is too small to fit the string.";
    case DAQmxErrorSamplesNoLongerAvailable:
      return "The application is not able to keep up with the hardware acquisition.";
    case DAQmxErrorTaskNotRunning: return "The task is not running.";
    default: return nullptr;
  }
}

// Declares s and guard in the calling function, so the lock is held until that function returns.
// It belongs first: an injected status then returns before arguments are checked, state changes or
// the call is recorded.
#define ENTER(fn)                              \
  State& s = S();                              \
  std::lock_guard<std::mutex> guard(s.lock);   \
  if (int32 inj = Injected(s, fn)) return inj

// Needs the s that ENTER declares, and leaves d pointing at a board that is present.
#define DEVICE(dev)                                        \
  Device* d = FindDevice(s, dev);                          \
  if (!d) return DAQmxErrorInvalidDeviceID;                \
  if (!d->present) return DAQmxErrorDeviceNotPresent

}  // namespace

// --- Control ------------------------------------------------------------------

SIM_EXPORT void SimMxReset() {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  ResetState(s);
}
SIM_EXPORT void SimMxClearDevices() {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  // Tasks are kept, but their boards can no longer be found, so starting or reading one that has
  // channels reports the device as not present.
  s.devices.clear();
}
SIM_EXPORT void SimMxAddDevice(const char* name, const char* productType, int analogInputs, int32_t termConfigBits,
                               int analogOutputs, int digitalLines) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  AddDevice(s, name, productType, analogInputs, termConfigBits, analogOutputs, digitalLines);
}
SIM_EXPORT void SimMxSetDeviceList(const char* list) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  // The flag, not the text, decides whether the override applies, so an empty list can be forced
  // as well.
  s.listSet = list != nullptr;
  s.list = list ? list : "";
}
SIM_EXPORT void SimMxSetRates(const char* device, double maxMulti, double maxSingle, double minRate, int simultaneous) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  // An unknown board is ignored without any report. The output rates are not affected.
  if (Device* d = FindDevice(s, device)) {
    d->maxMulti = maxMulti;
    d->maxSingle = maxSingle;
    d->minRate = minRate;
    d->simultaneous = simultaneous != 0;
  }
}
SIM_EXPORT void SimMxSetRanges(const char* device, const char* kind, const double* values, int count) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  // Replaces the whole list for that kind. count is the number of doubles, not of pairs: one range
  // needs 2.
  if (Device* d = FindDevice(s, device)) d->ranges[kind].assign(values, values + count);
}
SIM_EXPORT void SimMxSetTermConfigs(const char* physical, int32_t bits) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  // Stored by the full channel name and not checked against the boards, so it may be set before
  // the board is added.
  s.termOverride[physical] = bits;
}
SIM_EXPORT void SimMxSetSignal(const char* physical, double offset, double slope) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  // The name must match the text the task's channel was created with. Reads look the signal up
  // each time, so a change reaches running tasks too.
  s.signals[physical] = {offset, slope};
}
SIM_EXPORT void SimMxRemoveDevice(const char* device) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  // The entry stays in the vector, so lookups by this name go on finding the removed board until
  // the list is cleared or reset.
  if (Device* d = FindDevice(s, device)) d->present = false;
}
SIM_EXPORT void SimMxSetVersion(uint32_t major, uint32_t minor, uint32_t update) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  s.version[0] = major;
  s.version[1] = minor;
  s.version[2] = update;
}
SIM_EXPORT void SimMxFail(const char* function, int32_t status, int times) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  // The function name must equal the string the entry point passes to ENTER, TASK, Rate or Ranges.
  s.failures.Set(function, status, times);
}
SIM_EXPORT int SimMxTaskCount() {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  return static_cast<int>(s.tasks.size());
}
SIM_EXPORT int SimMxCallLog(char* buffer, int size) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  return sim::CopyLines(s.calls, buffer, size);
}

// --- System and device queries --------------------------------------------------

SIM_EXPORT int32 DAQmxGetSysDevNames(char* data, uInt32 size) {
  ENTER("DAQmxGetSysDevNames");
  // An override is reported word for word, even if it names boards that were removed or never
  // added.
  std::string list = s.list;
  if (!s.listSet) {
    list.clear();
    for (const auto& d : s.devices)
      if (d.present) list += (list.empty() ? "" : ", ") + d.name;
  }
  return CopyText(list, data, size);
}
SIM_EXPORT int32 DAQmxGetErrorString(int32 code, char* text, uInt32 size) {
  ENTER("DAQmxGetErrorString");
  const char* known = ErrorText(code);
  char buf[128];
  if (!known) {
    std::snprintf(buf, sizeof buf, "NI-DAQmx status %d.", static_cast<int>(code));
    known = buf;
  }
  std::string t = known;
  // Unlike CopyText, a short buffer gets a cut text and status 0: size 5 keeps four characters and
  // the terminator. Testing size first also keeps size - 1 from wrapping round.
  if (text && size > 0) {
    size_t n = std::min(t.size(), static_cast<size_t>(size - 1));
    std::memcpy(text, t.data(), n);
    text[n] = '\0';
  }
  return 0;
}
SIM_EXPORT int32 DAQmxGetSysNIDAQMajorVersion(uInt32* v) {
  ENTER("DAQmxGetSysNIDAQMajorVersion");
  *v = s.version[0];
  return 0;
}
SIM_EXPORT int32 DAQmxGetSysNIDAQMinorVersion(uInt32* v) {
  ENTER("DAQmxGetSysNIDAQMinorVersion");
  *v = s.version[1];
  return 0;
}
SIM_EXPORT int32 DAQmxGetSysNIDAQUpdateVersion(uInt32* v) {
  ENTER("DAQmxGetSysNIDAQUpdateVersion");
  *v = s.version[2];
  return 0;
}
SIM_EXPORT int32 DAQmxGetDevProductType(const char* dev, char* data, uInt32 size) {
  ENTER("DAQmxGetDevProductType");
  DEVICE(dev);
  return CopyText(d->product, data, size);
}
SIM_EXPORT int32 DAQmxGetDevProductCategory(const char* dev, int32* v) {
  ENTER("DAQmxGetDevProductCategory");
  DEVICE(dev);
  *v = d->category;
  return 0;
}
SIM_EXPORT int32 DAQmxGetDevAIPhysicalChans(const char* dev, char* data, uInt32 size) {
  ENTER("DAQmxGetDevAIPhysicalChans");
  DEVICE(dev);
  return CopyText(ListOf(*d, "ai", d->ai), data, size);
}
SIM_EXPORT int32 DAQmxGetDevAOPhysicalChans(const char* dev, char* data, uInt32 size) {
  ENTER("DAQmxGetDevAOPhysicalChans");
  DEVICE(dev);
  return CopyText(ListOf(*d, "ao", d->ao), data, size);
}
SIM_EXPORT int32 DAQmxGetDevDILines(const char* dev, char* data, uInt32 size) {
  ENTER("DAQmxGetDevDILines");
  DEVICE(dev);
  // Inputs are on port0 and outputs on port1, both with the same number of lines.
  return CopyText(ListOf(*d, "port0/line", d->lines), data, size);
}
SIM_EXPORT int32 DAQmxGetDevDOLines(const char* dev, char* data, uInt32 size) {
  ENTER("DAQmxGetDevDOLines");
  DEVICE(dev);
  return CopyText(ListOf(*d, "port1/line", d->lines), data, size);
}
SIM_EXPORT int32 DAQmxGetDevAISimultaneousSamplingSupported(const char* dev, bool32* v) {
  ENTER("DAQmxGetDevAISimultaneousSamplingSupported");
  DEVICE(dev);
  *v = d->simultaneous ? 1 : 0;
  return 0;
}

namespace {
// Shared body of the rate queries. The exported functions pass their own name for failure
// injection and don't use ENTER themselves, since locking twice would deadlock.
int32 Rate(const char* fn, const char* dev, float64* v, double Device::*field) {
  ENTER(fn);
  DEVICE(dev);
  *v = d->*field;
  return 0;
}
int32 Ranges(const char* fn, const char* dev, float64* data, uInt32 size, const char* kind) {
  ENTER(fn);
  DEVICE(dev);
  // Zeroing the whole buffer first leaves 0, 0 pairs after the last real range, and a board
  // without this kind gives all zeros with status 0. The default AIVoltage list needs room for 8
  // values.
  std::fill(data, data + size, 0.0);
  const auto& r = d->ranges[kind];
  if (r.size() > size) return DAQmxErrorBufferTooSmallForString;
  std::copy(r.begin(), r.end(), data);
  return 0;
}
}  // namespace

SIM_EXPORT int32 DAQmxGetDevAIMaxMultiChanRate(const char* dev, float64* v) {
  return Rate("DAQmxGetDevAIMaxMultiChanRate", dev, v, &Device::maxMulti);
}
SIM_EXPORT int32 DAQmxGetDevAIMaxSingleChanRate(const char* dev, float64* v) {
  return Rate("DAQmxGetDevAIMaxSingleChanRate", dev, v, &Device::maxSingle);
}
SIM_EXPORT int32 DAQmxGetDevAIMinRate(const char* dev, float64* v) {
  return Rate("DAQmxGetDevAIMinRate", dev, v, &Device::minRate);
}
SIM_EXPORT int32 DAQmxGetDevAOMaxRate(const char* dev, float64* v) {
  return Rate("DAQmxGetDevAOMaxRate", dev, v, &Device::aoMax);
}
SIM_EXPORT int32 DAQmxGetDevAOMinRate(const char* dev, float64* v) {
  return Rate("DAQmxGetDevAOMinRate", dev, v, &Device::aoMin);
}
SIM_EXPORT int32 DAQmxGetDevAIVoltageRngs(const char* dev, float64* data, uInt32 n) {
  return Ranges("DAQmxGetDevAIVoltageRngs", dev, data, n, "AIVoltage");
}
SIM_EXPORT int32 DAQmxGetDevAICurrentRngs(const char* dev, float64* data, uInt32 n) {
  return Ranges("DAQmxGetDevAICurrentRngs", dev, data, n, "AICurrent");
}
SIM_EXPORT int32 DAQmxGetDevAIBridgeRngs(const char* dev, float64* data, uInt32 n) {
  return Ranges("DAQmxGetDevAIBridgeRngs", dev, data, n, "AIBridge");
}
SIM_EXPORT int32 DAQmxGetDevAIResistanceRngs(const char* dev, float64* data, uInt32 n) {
  return Ranges("DAQmxGetDevAIResistanceRngs", dev, data, n, "AIResistance");
}
SIM_EXPORT int32 DAQmxGetDevAIFreqRngs(const char* dev, float64* data, uInt32 n) {
  return Ranges("DAQmxGetDevAIFreqRngs", dev, data, n, "AIFreq");
}
SIM_EXPORT int32 DAQmxGetDevAOVoltageRngs(const char* dev, float64* data, uInt32 n) {
  return Ranges("DAQmxGetDevAOVoltageRngs", dev, data, n, "AOVoltage");
}
SIM_EXPORT int32 DAQmxGetDevAOCurrentRngs(const char* dev, float64* data, uInt32 n) {
  return Ranges("DAQmxGetDevAOCurrentRngs", dev, data, n, "AOCurrent");
}
SIM_EXPORT int32 DAQmxGetPhysicalChanAITermCfgs(const char* physical, int32* v) {
  ENTER("DAQmxGetPhysicalChanAITermCfgs");
  std::string p = physical ? physical : "";
  size_t slash = p.find('/');
  // Without a slash the whole text is taken as the board name, so a bare "Dev1" passes the board
  // checks and then fails as a missing channel.
  Device* d = FindDevice(s, p.substr(0, slash).c_str());
  if (!d) return DAQmxErrorInvalidDeviceID;
  if (!d->present) return DAQmxErrorDeviceNotPresent;
  int c = -1;
  if (slash != std::string::npos && std::sscanf(p.c_str() + slash + 1, "ai%d", &c) != 1) c = -1;
  if (c < 0 || c >= d->ai) return DAQmxErrorPhysicalChanDoesNotExist;
  auto it = s.termOverride.find(p);
  *v = it != s.termOverride.end() ? it->second : d->termBits[c];
  return 0;
}
SIM_EXPORT int32 DAQmxResetDevice(const char* dev) {
  ENTER("DAQmxResetDevice");
  DEVICE(dev);
  // Only recorded: tasks on the board keep running and keep their position.
  s.calls.push_back(std::string("DAQmxResetDevice(") + dev + ")");
  return 0;
}
SIM_EXPORT int32 DAQmxSelfTestDevice(const char* dev) {
  ENTER("DAQmxSelfTestDevice");
  DEVICE(dev);
  s.calls.push_back(std::string("DAQmxSelfTestDevice(") + dev + ")");
  return 0;
}

// --- Tasks ------------------------------------------------------------------------

SIM_EXPORT int32 DAQmxCreateTask(const char* name, TaskHandle* task) {
  ENTER("DAQmxCreateTask");
  uintptr_t id = s.nextTask++;
  s.tasks[id].name = name ? name : "";
  *task = reinterpret_cast<TaskHandle>(id);
  s.calls.push_back("DAQmxCreateTask(" + s.tasks[id].name + ")");
  return 0;
}

// Expects the handle parameter to be named task, and leaves s and t ready for use under the lock.
#define TASK(fn)              \
  ENTER(fn);                  \
  Task* t = FindTask(s, task); \
  if (!t) return DAQmxErrorInvalidTask

SIM_EXPORT int32 DAQmxClearTask(TaskHandle task) {
  TASK("DAQmxClearTask");
  // From here on t dangles and must not be used.
  s.tasks.erase(reinterpret_cast<uintptr_t>(task));
  s.calls.push_back("DAQmxClearTask");
  return 0;
}
SIM_EXPORT int32 DAQmxStartTask(TaskHandle task) {
  TASK("DAQmxStartTask");
  if (!TaskDevicesPresent(s, *t)) return DAQmxErrorDeviceNotPresent;
  t->running = true;
  // This is time zero for Produced. Starting again, even while running, begins a new acquisition
  // at sample 0, so time and read position must be set together.
  t->started = GetDeviceClock().Seconds();
  t->readPos = 0;
  s.calls.push_back("DAQmxStartTask");
  return 0;
}
SIM_EXPORT int32 DAQmxStopTask(TaskHandle task) {
  TASK("DAQmxStopTask");
  // Samples acquired but not read are lost, because Produced now returns the read position. Timing
  // and channels stay for the next start.
  t->running = false;
  s.calls.push_back("DAQmxStopTask");
  return 0;
}
// Only a finite timed task can be complete. While it runs, acquiring all samples is enough; once
// stopped, it counts as complete only if all of them were read.
SIM_EXPORT int32 DAQmxGetTaskComplete(TaskHandle task, bool32* done) {
  TASK("DAQmxGetTaskComplete");
  *done = t->timed && !t->continuous && Produced(*t) >= t->samples ? 1 : 0;
  return 0;
}
// Each call appends one channel, and the order of the calls is the channel order in the data that
// DAQmxReadAnalogF64 returns.
SIM_EXPORT int32 DAQmxCreateAIVoltageChan(TaskHandle task, const char* physical, const char*, int32 term,
                                          float64 minimum, float64 maximum, int32 units, const char*) {
  TASK("DAQmxCreateAIVoltageChan");
  std::string p = physical ? physical : "";
  size_t slash = p.find('/');
  Device* d = FindDevice(s, p.substr(0, slash).c_str());
  if (!d) return DAQmxErrorInvalidDeviceID;
  if (!d->present) return DAQmxErrorDeviceNotPresent;
  int c = -1;
  if (slash == std::string::npos || std::sscanf(p.c_str() + slash + 1, "ai%d", &c) != 1 || c < 0 || c >= d->ai)
    return DAQmxErrorPhysicalChanDoesNotExist;
  // Written as a negated comparison so that a NaN limit is refused too.
  if (units != DAQmx_Val_Volts || !(maximum > minimum)) return DAQmxErrorInvalidAttributeValue;
  auto it = s.termOverride.find(p);
  const int32 bits = it != s.termOverride.end() ? it->second : d->termBits[c];
  // Turns the requested terminal configuration into its mask bit. The default stands for the whole
  // mask, so it passes if the input accepts anything; an unknown value becomes 0 and is refused.
  // Mask 7 accepts RSE (1), NRSE (2) and differential (4), but not pseudodifferential (8).
  int32 bit = term == DAQmx_Val_RSE ? 1 : term == DAQmx_Val_NRSE ? 2 : term == DAQmx_Val_Diff ? 4
              : term == DAQmx_Val_PseudoDiff ? 8 : term == DAQmx_Val_Cfg_Default ? bits : 0;
  if ((bits & bit) == 0) return DAQmxErrorInvalidAttributeValue;
  t->channels.push_back({d->name, p, c, term, minimum, maximum});
  char line[200];
  std::snprintf(line, sizeof line, "DAQmxCreateAIVoltageChan(%s,%d,%g,%g)", p.c_str(), static_cast<int>(term),
                minimum, maximum);
  s.calls.push_back(line);
  return 0;
}
SIM_EXPORT int32 DAQmxCfgSampClkTiming(TaskHandle task, const char*, float64 rate, int32 edge, int32 mode,
                                       uInt64 samples) {
  TASK("DAQmxCfgSampClkTiming");
  // The negated test refuses a NaN rate as well as zero and negative ones. Nothing in the task
  // changes unless every argument passes.
  if (!(rate > 0) || (edge != DAQmx_Val_Rising && edge != DAQmx_Val_Falling) ||
      (mode != DAQmx_Val_FiniteSamps && mode != DAQmx_Val_ContSamps) || samples < 1)
    return DAQmxErrorInvalidAttributeValue;
  t->timed = true;
  t->continuous = mode == DAQmx_Val_ContSamps;
  t->rate = rate;
  t->samples = samples;
  char line[160];
  std::snprintf(line, sizeof line, "DAQmxCfgSampClkTiming(%g,%s,%llu)", rate, t->continuous ? "continuous" : "finite",
                static_cast<unsigned long long>(samples));
  s.calls.push_back(line);
  return 0;
}
SIM_EXPORT int32 DAQmxCfgImplicitTiming(TaskHandle task, int32 mode, uInt64 samples) {
  TASK("DAQmxCfgImplicitTiming");
  t->continuous = mode == DAQmx_Val_ContSamps;
  t->samples = samples;
  return 0;
}
SIM_EXPORT int32 DAQmxDisableStartTrig(TaskHandle task) {
  TASK("DAQmxDisableStartTrig");
  s.calls.push_back("DAQmxDisableStartTrig");
  return 0;
}
SIM_EXPORT int32 DAQmxSetReadAutoStart(TaskHandle task, bool32 v) {
  TASK("DAQmxSetReadAutoStart");
  t->autoStart = v != 0;
  s.calls.push_back(std::string("DAQmxSetReadAutoStart(") + (v ? "1" : "0") + ")");
  return 0;
}
SIM_EXPORT int32 DAQmxSetReadRelativeTo(TaskHandle task, int32 v) {
  TASK("DAQmxSetReadRelativeTo");
  t->readRelativeTo = v;
  s.calls.push_back("DAQmxSetReadRelativeTo(" + std::to_string(v) + ")");
  return 0;
}
SIM_EXPORT int32 DAQmxGetReadRelativeTo(TaskHandle task, int32* v) {
  TASK("DAQmxGetReadRelativeTo");
  *v = t->readRelativeTo;
  return 0;
}
SIM_EXPORT int32 DAQmxResetReadRelativeTo(TaskHandle task) {
  TASK("DAQmxResetReadRelativeTo");
  // Must stay equal to the initial value in Task.
  t->readRelativeTo = 10425;
  s.calls.push_back("DAQmxResetReadRelativeTo");
  return 0;
}
SIM_EXPORT int32 DAQmxGetReadAvailSampPerChan(TaskHandle task, uInt32* v) {
  TASK("DAQmxGetReadAvailSampPerChan");
  if (!TaskDevicesPresent(s, *t)) return DAQmxErrorDeviceNotPresent;
  // A stopped task is an error here, not a count of 0. While running at 1000 samples/s, 0.25 s
  // after the start with 100 already read, the count is 150.
  if (!t->running) return DAQmxErrorTaskNotRunning;
  *v = static_cast<uInt32>(Produced(*t) - t->readPos);
  return 0;
}
SIM_EXPORT int32 DAQmxGetReadCurrReadPos(TaskHandle task, uInt64* v) {
  TASK("DAQmxGetReadCurrReadPos");
  *v = t->readPos;
  return 0;
}
SIM_EXPORT int32 DAQmxReadAnalogF64(TaskHandle task, int32 wanted, float64 timeout, bool32 fill, float64* data,
                                    uInt32 length, int32* read, bool32*) {
  State& s = S();
  // A unique_lock in place of ENTER, because the wait below has to release the lock for a while.
  std::unique_lock<std::mutex> guard(s.lock);
  // Done before any check, so that each early error return leaves a count of 0.
  if (read) *read = 0;
  if (int32 inj = Injected(s, "DAQmxReadAnalogF64")) return inj;
  Task* t = FindTask(s, task);
  if (!t) return DAQmxErrorInvalidTask;
  if (t->channels.empty()) return DAQmxErrorInvalidTask;
  if (!TaskDevicesPresent(s, *t)) return DAQmxErrorDeviceNotPresent;
  if (!t->running) {
    // With auto-start the read starts the task just as DAQmxStartTask does, but no start appears
    // in the call log.
    if (!t->autoStart) return DAQmxErrorTaskNotRunning;
    t->running = true;
    t->started = GetDeviceClock().Seconds();
    t->readPos = 0;
  }
  const size_t nch = t->channels.size();
  uint64_t n = 0;
  int32 status = 0;
  if (!t->timed) {
    // On demand: one scan at the moment of the call.
    n = 1;
    // length counts values over all channels, not samples per channel.
    if (length < nch) return DAQmxErrorReadBufferTooSmall;
    // The read position counts scans since the start, so a sloped signal moves on by one step per
    // call, however much time passes. With a single scan, both fill modes give the same layout.
    for (size_t c = 0; c < nch; ++c) data[c] = Value(s, t->channels[c], t->readPos);
    ++t->readPos;
    if (read) *read = 1;
    return 0;
  }
  // The reader fell too far behind: with samples set to 1000, 1001 unread samples fail the read.
  // The position does not move, so later reads fail too until the task is restarted.
  if (t->continuous && Produced(*t) - t->readPos > t->samples) return DAQmxErrorSamplesNoLongerAvailable;
  uint64_t available = Produced(*t) - t->readPos;
  // A negative count means what is there now for a continuous task, possibly nothing, but all that
  // remains for a finite one: with 40 of 100 read it asks for 60 and may wait for them.
  if (wanted < 0) n = t->continuous ? available : t->samples - t->readPos;
  else n = static_cast<uint64_t>(wanted);
  // Checked before waiting, so a short buffer fails at once and consumes nothing. 100 samples of 2
  // channels need 200 values.
  if (static_cast<uint64_t>(length) < n * nch) return DAQmxErrorReadBufferTooSmall;
  if (available < n) {
    // Wait for the hardware up to the time-out, on the suite's clock.
    const double deadline = GetDeviceClock().Seconds() + timeout;
    while (available < n && GetDeviceClock().Seconds() < deadline) {
      // Other threads can stop or clear the task, or remove boards, only while the lock is free.
      guard.unlock();
      GetDeviceClock().Delay(1, nullptr);
      guard.lock();
      // The task may have been cleared while the lock was free, so the old pointer must not be
      // reused.
      t = FindTask(s, task);
      if (!t) return DAQmxErrorInvalidTask;
      // If the task was stopped meanwhile this is 0, and the loop runs on to the deadline.
      available = Produced(*t) - t->readPos;
    }
    if (available < n) {
      // On a time-out the samples that did arrive are still delivered, along with the error
      // status. The grouped-by-channel layout below uses this reduced n, so channels lie closer
      // together than the caller asked for.
      n = available;
      status = DAQmxErrorSamplesNotYetAvailable;
    }
  }
  // With 2 channels and 3 samples, the first sample of the second channel lands at index 1 when
  // grouped by scan and at index 3 when grouped by channel.
  for (uint64_t k = 0; k < n; ++k)
    for (size_t c = 0; c < nch; ++c) {
      double v = Value(s, t->channels[c], t->readPos + k);
      if (fill == DAQmx_Val_GroupByScanNumber) data[k * nch + c] = v;
      else data[c * n + k] = v;
    }
  // Moves on after a time-out too, so the next read continues behind the partial data and doesn't
  // repeat it.
  t->readPos += n;
  if (read) *read = static_cast<int32>(n);
  return status;
}
