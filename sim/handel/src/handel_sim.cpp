// A simulated XIA Handel library: the system description (firmware sets,
// detectors, modules) with Handel's checks, the acquisition values, and
// runs that accumulate a spectrum over the device library's clock.
#include "sim/handel_sim.h"

#include "devices/clock.h"
#include "devices/vendor/handel_api.h"
#include "sim/sim_common.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "specsim/specsim.h"

// C linkage keeps the plain names by which the library is bound, and default visibility exports
// them even from a build that hides its symbols.
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// An item's value: a text or a number, as the item's kind wants.
struct Value {
  // Only one of the two is filled, and the value does not say which: the kind has to be worked out
  // again from the item's name whenever it is read.
  std::string text;
  double number = 0;
};
// The kinds count up from 0, so the lookups below can use -1 for an unknown name.
enum Kind { kText, kDouble, kUnsigned, kInt };
using Items = std::map<std::string, Value>;

// Real time is accumulated plus, while active, the clock time since started. Counts are not drawn
// as time passes but at read-out, and countedLive marks how far they have got. Assigning Run()
// drops a run with all its data.
struct Run {
  bool active = false;
  double started = 0;     // clock seconds of the current segment
  double accumulated = 0; // real seconds of the segments before it
  std::vector<double> counts;    // counts per bin so far
  double countedLive = 0;        // the live time they were drawn for
};

// The sample in front of the detector, under a 40 kV Rh tube, before any
// test names another: iron and copper.
constexpr const char* kDefaultSample = "Fe:45,Cu:55";

struct State {
  std::mutex lock;
  // started is set by a successful xiaStartSystem and cleared by any change to the description, so
  // an edit has to be followed by a new start before values can be set or runs started.
  bool initialized = false, started = false;
  int inits = 0, exits = 0;
  std::map<std::string, Items> firmware, detectors, modules;
  std::map<std::string, double> acq;
  Run run;
  double rate = 10000, dead = 0.1;
  std::vector<specsim::Layer> sample = specsim::ParseSample(kDefaultSample);
  // The cache key for shape; clearing it makes Shape compute anew at its next call.
  std::string shapeKey;          // bins and width the shape was computed for
  std::vector<double> shape;     // share of the events per bin
  // A fixed seed: the same calls at the same clock times draw the same counts.
  std::mt19937_64 random{20081111};
  int version[3] = {1, 2, 3};
  int logLevel = -1;
  std::string logFile;
  sim::Failures failures;
  std::vector<std::string> calls;
};

// The one state of the process, built at the first call, since a local static is initialised once
// even with several threads.
State& S() {
  static State s;
  return s;
}

// Sets the fields one by one because the caller holds the mutex in the same object, which cannot
// be assigned. A field added to State has to be added here too, or it will outlast a reset.
void ResetState(State& s) {
  s.initialized = s.started = false;
  s.inits = s.exits = 0;
  s.firmware.clear();
  s.detectors.clear();
  s.modules.clear();
  s.acq.clear();
  s.run = Run();
  s.rate = 10000;
  s.dead = 0.1;
  s.sample = specsim::ParseSample(kDefaultSample);
  s.shapeKey.clear();
  s.random.seed(20081111);
  s.version[0] = 1;
  s.version[1] = 2;
  s.version[2] = 3;
  s.logLevel = -1;
  s.logFile.clear();
  s.failures.Clear();
  s.calls.clear();
}

int Injected(State& s, const char* fn) { return s.failures.Take(fn); }

bool StartsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

// The kind of an item by its name, or -1 for a name Handel does not know.
int DetectorKind(const std::string& n) {
  // Channel items are matched by prefix and by a part of the name, whatever the number:
  // channel0_gain and channel3_gain are both doubles.
  if (n == "number_of_channels") return kUnsigned;
  if (n == "type" || (StartsWith(n, "channel") && n.find("_polarity") != std::string::npos)) return kText;
  if (n == "type_value" || (StartsWith(n, "channel") && n.find("_gain") != std::string::npos)) return kDouble;
  return -1;
}
int FirmwareKind(const std::string& n) { return n == "filename" ? kText : -1; }
int ModuleKind(const std::string& n) {
  if (n == "module_type" || n == "interface" || n == "firmware_set_all" || StartsWith(n, "firmware_set_chan"))
    return kText;
  if (n == "epp_address" || n == "number_of_channels" || n == "scsibus_number" || n == "crate_number" ||
      n == "slot" || n == "daisy_chain_id")
    return kUnsigned;
  if (StartsWith(n, "channel") && n.find("_alias") != std::string::npos) return kInt;
  if (StartsWith(n, "channel") && n.find("_detector") != std::string::npos) return kText;
  if (StartsWith(n, "channel") && n.find("_gain") != std::string::npos) return kDouble;
  return -1;
}

// The caller's pointer carries no type, so it must point at what the kind says: a double for a
// gain, an unsigned for epp_address, an int for a channel alias. A double holds all 32-bit
// integers exactly, so nothing is lost.
Value Read(int kind, void* p) {
  Value v;
  switch (kind) {
    case kText: v.text = static_cast<const char*>(p); break;
    case kDouble: v.number = *static_cast<double*>(p); break;
    case kUnsigned: v.number = *static_cast<unsigned*>(p); break;
    case kInt: v.number = *static_cast<int*>(p); break;
  }
  return v;
}

// The reverse of Read, with the same rule for the pointer. A text is copied with its terminator,
// so the caller's buffer must have room for all of it.
void Write(int kind, const Value& v, void* p) {
  switch (kind) {
    case kText: std::strcpy(static_cast<char*>(p), v.text.c_str()); break;
    case kDouble: *static_cast<double*>(p) = v.number; break;
    case kUnsigned: *static_cast<unsigned*>(p) = static_cast<unsigned>(v.number); break;
    case kInt: *static_cast<int*>(p) = static_cast<int>(v.number); break;
  }
}

// The value as the call log shows it; %g drops trailing zeros, so 2.50 is logged as 2.5.
std::string Shown(int kind, const Value& v) {
  if (kind == kText) return v.text;
  char b[64];
  std::snprintf(b, sizeof b, "%g", v.number);
  return b;
}

double Acq(State& s, const char* name, double def) {
  auto it = s.acq.find(name);
  return it == s.acq.end() ? def : it->second;
}

int Bins(State& s) { return static_cast<int>(Acq(s, "number_mca_channels", 2048)); }

// The module that serves detChan, or null.
Items* ModuleOf(State& s, int detChan) {
  for (auto& [alias, items] : s.modules) {
    std::string key = "channel" + std::to_string(detChan) + "_alias";
    // The number in the item's name and its value must both equal detChan: channel0_alias = 0
    // serves channel 0, while channel0_alias = 5 serves neither 0 nor 5.
    if (auto it = items.find(key); it != items.end() && static_cast<int>(it->second.number) == detChan) return &items;
  }
  return nullptr;
}

// The share of the events that lands in each bin: the spectrum the suite's
// physics gives for the sample (lines, escape and sum peaks, scatter of
// the tube, the detector's resolution and efficiency), without a zero peak.
const std::vector<double>& Shape(State& s) {
  const int bins = Bins(s);
  const double widthEV = Acq(s, "mca_bin_width", 10.0);
  // The sample is not part of the key, which is why SimHandelSetSample clears it.
  const std::string key = std::to_string(bins) + " " + std::to_string(widthEV);
  if (key == s.shapeKey) return s.shape;
  // Stored before the simulation runs: if that fails, the shape stays all zero and is not tried
  // again until the bins, the width or the sample change.
  s.shapeKey = key;
  s.shape.assign(static_cast<size_t>(std::max(bins, 0)), 0.0);
  specsim::Recipe r;
  r.layers = s.sample;
  r.detector.zeroPeakRateCps = 0.0;
  // The physics is given between 16 and 16384 channels whatever was set, and the copy below covers
  // only the bins both sides have.
  r.acquisition.channels = static_cast<unsigned>(std::clamp(bins, 16, 16384));
  r.acquisition.gainEV = widthEV > 0 ? widthEV : 10.0;
  // Expected values are wanted here; the statistical noise is added later, in Accumulate.
  r.acquisition.noise = false;
  r.acquisition.totalCounts = 0.0;
  r.acquisition.realTimeS = 1.0;
  try {
    const specsim::Spectrum spectrum = specsim::Simulate(r);
    // Dividing by the total turns counts into shares: a bin with 30 of 3000 expected counts gets
    // 0.01. A total of 0 leaves zeros rather than dividing by it.
    double total = 0;
    for (double v : spectrum.expected) total += v;
    for (size_t b = 0; b < s.shape.size() && b < spectrum.expected.size(); ++b)
      s.shape[b] = total > 0 ? spectrum.expected[b] / total : 0.0;
  } catch (const std::exception& e) {
    // The exception stops here, as it must not pass through the C entry points; the spectrum then
    // stays empty and the message tells why.
    std::fprintf(stderr, "handel simulator: %s\n", e.what());
  }
  return s.shape;
}

// Draws the counts of the live time since the last read-out.
void Accumulate(State& s, double live) {
  const std::vector<double>& shape = Shape(s);
  // The counts must have the shape's length before they are indexed together below.
  if (s.run.counts.size() != shape.size()) s.run.counts.assign(shape.size(), 0.0);
  const double dt = live - s.run.countedLive;
  // Reading a stopped run again gives dt = 0 and draws nothing, so the counts stay as they were.
  // Written with a negation so that a NaN returns as well.
  if (!(dt > 0)) return;
  for (size_t b = 0; b < shape.size(); ++b) {
    // A share of 0.01 at 10000 cps over 0.5 s gives a mean of 50. Sums of Poisson draws are
    // Poisson again, so frequent and rare read-outs have the same statistics. The distribution
    // needs a mean above 0, hence the test below.
    const double mean = shape[b] * s.rate * dt;
    if (mean > 0) s.run.counts[b] += static_cast<double>(std::poisson_distribution<long long>(mean)(s.random));
  }
  s.run.countedLive = live;
}

// Applies no preset by itself: Update has to run first for a time that stops at the preset.
double RealTime(State& s) {
  double t = s.run.accumulated;
  if (s.run.active) t += GetDeviceClock().Seconds() - s.run.started;
  return t;
}

// Ends the run at its preset time, as the hardware does.
void Update(State& s) {
  // There is no timer: the end of a run is worked out when somebody asks, so the functions that
  // report or stop a run call this first.
  if (!s.run.active) return;
  double presetReal = Acq(s, "preset_runtime", 0), presetLive = Acq(s, "preset_livetime", 0);
  double real = RealTime(s);
  if (presetReal > 0 && real >= presetReal) real = presetReal;
  // A live preset is turned into real time: 9 s at a dead fraction of 0.1 ends the run at 10 s.
  if (presetLive > 0 && real * (1 - s.dead) >= presetLive) real = presetLive / (1 - s.dead);
  // The 1e-12 allows for rounding: dividing the preset by 1 - dead and multiplying again may come
  // out a hair below it.
  if ((presetReal > 0 && real >= presetReal) || (presetLive > 0 && real * (1 - s.dead) >= presetLive - 1e-12)) {
    s.run.active = false;
    // Stores the capped time, not the time of the call: a run with a 10 s preset that is first
    // looked at after 12.3 s still reports 10 s.
    s.run.accumulated = real;
  }
}

void Record(State& s, std::string line) { s.calls.push_back(std::move(line)); }

// Has to be the first statement of an entry point, as it declares s and the guard that holds the
// lock until the return. An injected status returns before the body, so such a call changes
// nothing and is not recorded. The mutex is not recursive: an entry point must not call another
// one, only the helpers above and below, which expect the lock to be held.
#define ENTER(fn)                            \
  State& s = S();                            \
  std::lock_guard<std::mutex> guard(s.lock); \
  if (int inj = Injected(s, fn)) return inj

int NewAlias(State& s, std::map<std::string, Items>& list, const char* fn, const char* alias) {
  if (!alias || !*alias) return XIA_BAD_NAME;
  // An alias already in the list is refused and its items are kept.
  if (list.count(alias)) return XIA_ALIAS_EXISTS;
  // Indexing alone creates the entry, with no items yet.
  list[alias];
  s.started = false;
  Record(s, std::string(fn) + "(" + alias + ")");
  return XIA_SUCCESS;
}

int RemoveAlias(State& s, std::map<std::string, Items>& list, const char* fn, const char* alias) {
  // erase returns the number removed, so an unknown alias gives 0 and is reported without a log
  // line.
  if (!alias || !list.erase(alias)) return XIA_NO_ALIAS;
  s.started = false;
  Record(s, std::string(fn) + "(" + alias + ")");
  return XIA_SUCCESS;
}

// Shared by the add and modify calls of all three lists; kindOf decides which names the list
// accepts. Only successful calls are logged, as in
// "xiaAddDetectorItem(detector0,channel0_gain,2.5)".
int AddItem(State& s, std::map<std::string, Items>& list, int (*kindOf)(const std::string&), const char* fn,
            const char* alias, const char* name, void* value, bool modify) {
  auto it = list.find(alias ? alias : "");
  if (it == list.end()) return XIA_NO_ALIAS;
  int kind = kindOf(name ? name : "");
  // A null name has no known kind, so past this check both name and value can be used.
  if (kind < 0 || !value) return XIA_BAD_NAME;
  Value v = Read(kind, value);
  // Modify needs an item that is already there, whereas add also overwrites one.
  if (modify && !it->second.count(name)) return XIA_BAD_NAME;
  it->second[name] = v;
  s.started = false;
  Record(s, std::string(fn) + "(" + alias + "," + name + "," + Shown(kind, v) + ")");
  return XIA_SUCCESS;
}

// Only reads: unlike AddItem it leaves started alone and records nothing.
int GetItem(std::map<std::string, Items>& list, int (*kindOf)(const std::string&), const char* alias,
            const char* name, void* value) {
  auto it = list.find(alias ? alias : "");
  if (it == list.end()) return XIA_NO_ALIAS;
  int kind = kindOf(name ? name : "");
  auto item = it->second.find(name ? name : "");
  if (kind < 0 || item == it->second.end() || !value) return XIA_BAD_NAME;
  Write(kind, item->second, value);
  return XIA_SUCCESS;
}

// A missing item reads as an empty text, which CheckSystem reports in the same way as an empty
// one.
std::string Text(const Items& items, const std::string& name) {
  auto it = items.find(name);
  return it == items.end() ? std::string() : it->second.text;
}

// The aliases of a list into the caller's buffers, in Handel's order of
// definition (here: by name), one buffer per alias.
int CopyAliases(const std::map<std::string, Items>& list, char* aliases[]) {
  if (!aliases) return XIA_BAD_NAME;
  size_t i = 0;
  for (const auto& entry : list) {
    // The caller provides one buffer per entry, the number coming from the matching xiaGetNum
    // call. At a null buffer the copying stops, with the earlier ones already filled.
    if (!aliases[i]) return XIA_BAD_NAME;
    std::strcpy(aliases[i++], entry.first.c_str());
  }
  return XIA_SUCCESS;
}

// "firmware_set_all" names the firmware set of every channel of the module.
void SpreadFirmware(State& s, const char* alias, const char* name) {
  if (std::strcmp(name, "firmware_set_all") != 0) return;
  Items& m = s.modules[alias];
  // The channel count is read as it stands now: set before the firmware it spreads to all
  // channels, otherwise only firmware_set_chan0 is written.
  auto n = m.find("number_of_channels");
  const int channels = n == m.end() ? 1 : static_cast<int>(n->second.number);
  for (int c = 0; c < channels; ++c) m["firmware_set_chan" + std::to_string(c)] = m[name];
}

// The baseline histogram: the baseline samples the processor took (about
// kBaselineRate a second of real time), spread normally about the middle
// of its kBaselineBins bins by the preamplifier's noise.
constexpr int kBaselineBins = 1024;
// In baseline samples per second of real time.
constexpr double kBaselineRate = 5000.0;
// The width of the peak, in bins.
constexpr double kBaselineSigma = 12.0;
void Baseline(double real, uint32_t* out) {
  const double samples = kBaselineRate * real, centre = kBaselineBins / 2.0;
  // The height of a normal curve whose area is the number of samples. After 10 s there are 50000
  // samples and norm is about 1662, so the two middle bins, 511 and 512, get 1661 each. Nothing is
  // random here: equal times give equal histograms.
  const double norm = samples / (kBaselineSigma * std::sqrt(2 * M_PI));
  for (int b = 0; b < kBaselineBins; ++b) {
    const double z = (b + 0.5 - centre) / kBaselineSigma;
    out[b] = static_cast<uint32_t>(std::lround(norm * std::exp(-0.5 * z * z)));
  }
}

// Handel's checks of the system description at xiaStartSystem.
int CheckSystem(State& s) {
  // The checks stop at the first failure, so the order decides which status a description with
  // several gaps gets.
  if (s.modules.empty()) return XIA_NO_DETCHANS;
  for (auto& [alias, m] : s.modules) {
    auto type = Text(m, "module_type");
    if (type != "saturn" && type != "dxp2x") return XIA_MISSING_TYPE;
    if (Text(m, "interface").empty()) return XIA_MISSING_INTERFACE;
    if (!m.count("epp_address")) return XIA_MISSING_ADDRESS;
    auto n = m.find("number_of_channels");
    // The simulation stands for one detector channel, so any other number is refused.
    if (n == m.end() || n->second.number != 1) return XIA_WRONG_NUM_CHANNELS;
    int detChan = -1;
    // The channel number comes from the value of the alias item, and the names of the detector and
    // firmware items are then built from it.
    for (auto& [name, v] : m)
      if (StartsWith(name, "channel") && name.find("_alias") != std::string::npos) detChan = static_cast<int>(v.number);
    if (detChan < 0) return XIA_INVALID_DETCHAN;
    std::string suffix = std::to_string(detChan);
    std::string det = Text(m, "channel" + suffix + "_detector");
    // Cuts off the channel behind the last colon: "detector0:0" names detector0. Without a colon
    // the whole text is the alias.
    std::string detAlias = det.substr(0, det.rfind(':'));
    auto d = s.detectors.find(detAlias);
    if (d == s.detectors.end()) return XIA_NO_ALIAS;
    if (Text(d->second, "channel0_polarity").empty()) return XIA_MISSING_POL;
    if (!d->second.count("channel0_gain")) return XIA_MISSING_GAIN;
    auto dt = Text(d->second, "type");
    if (dt != "reset" && dt != "rc_feedback") return XIA_MISSING_TYPE;
    // Reads the per-channel item, which SpreadFirmware fills in when only firmware_set_all was
    // given.
    auto f = s.firmware.find(Text(m, "firmware_set_chan" + suffix));
    if (f == s.firmware.end()) return XIA_NO_ALIAS;
    std::error_code ec;
    // The firmware file has to exist on disk, though its contents are not read. The error_code
    // form reports a bad path as false instead of throwing.
    if (!std::filesystem::is_regular_file(Text(f->second, "filename"), ec)) return XIA_OPEN_FILE;
  }
  return XIA_SUCCESS;
}

}  // namespace

// --- Control --------------------------------------------------------------------------

SIM_EXPORT void SimHandelReset() {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  ResetState(s);
}
SIM_EXPORT void SimHandelSetCountRate(double cps, double deadFraction) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  // Takes effect at the next read-out. Live time is worked out from the dead fraction for the
  // whole run, while counts already drawn stay.
  s.rate = cps;
  s.dead = deadFraction;
}
SIM_EXPORT int SimHandelSetSample(const char* sample) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  try {
    // ParseSample throws before the assignment takes place, so a text that does not read leaves
    // the old sample in use.
    s.sample = specsim::ParseSample(sample ? sample : "");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "handel simulator: %s\n", e.what());
    return -1;
  }
  s.shapeKey.clear();
  return 0;
}
SIM_EXPORT void SimHandelSetVersion(int release, int minor, int major) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  s.version[0] = release;
  s.version[1] = minor;
  s.version[2] = major;
}
SIM_EXPORT void SimHandelFail(const char* function, int status, int times) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  s.failures.Set(function, status, times);
}
SIM_EXPORT int SimHandelInitCount() { return S().inits; }
SIM_EXPORT int SimHandelExitCount() { return S().exits; }
SIM_EXPORT int SimHandelIsInitialized() { return S().initialized ? 1 : 0; }
SIM_EXPORT int SimHandelLogLevel() { return S().logLevel; }
// Points into the state's own string, so the text is good only until the log file is set again or
// reset.
SIM_EXPORT const char* SimHandelLogFile() { return S().logFile.c_str(); }
SIM_EXPORT double SimHandelAcqValue(const char* name) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  return Acq(s, name, -1);
}
SIM_EXPORT int SimHandelCallLog(char* buffer, int size) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  return sim::CopyLines(s.calls, buffer, size);
}

// --- The library ----------------------------------------------------------------------

SIM_EXPORT int xiaInitHandel() {
  // Drops the system description, the acquisition values and the run, but keeps the rate, sample,
  // version, injected failures and call log, so a test can set these up before the library is
  // initialised.
  ENTER("xiaInitHandel");
  s.initialized = true;
  s.started = false;
  s.firmware.clear();
  s.detectors.clear();
  s.modules.clear();
  s.acq.clear();
  s.run = Run();
  ++s.inits;
  Record(s, "xiaInitHandel");
  return XIA_SUCCESS;
}
SIM_EXPORT int xiaInit(char* file) {
  ENTER("xiaInit");
  (void)file;
  return XIA_OPEN_FILE;  // no initialisation files in the simulation
}
SIM_EXPORT int xiaLoadSystem(char*, char*) {
  ENTER("xiaLoadSystem");
  return XIA_OPEN_FILE;
}
SIM_EXPORT int xiaExit() {
  ENTER("xiaExit");
  // The description and the acquisition values stay until the next xiaInitHandel; only the run and
  // the two flags are cleared.
  s.initialized = s.started = false;
  s.run = Run();
  ++s.exits;
  Record(s, "xiaExit");
  return XIA_SUCCESS;
}
SIM_EXPORT int xiaSetLogLevel(int level) {
  ENTER("xiaSetLogLevel");
  // A level outside 1 to 4 is refused and the last one stays.
  if (level < 1 || level > 4) return 502;
  s.logLevel = level;
  return XIA_SUCCESS;
}
SIM_EXPORT int xiaSetLogOutput(char* file) {
  ENTER("xiaSetLogOutput");
  s.logFile = file ? file : "";
  return XIA_SUCCESS;
}
SIM_EXPORT void xiaGetVersionInfo(int* rel, int* minor, int* major, char* pretty) {
  // Has no status to return, so it cannot use ENTER: it takes the lock itself, and no failure can
  // be injected. Each pointer may be null.
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  if (rel) *rel = s.version[0];
  if (minor) *minor = s.version[1];
  if (major) *major = s.version[2];
  if (pretty) std::strcpy(pretty, "(simulated)");
}

SIM_EXPORT int xiaNewDetector(char* a) {
  ENTER("xiaNewDetector");
  return NewAlias(s, s.detectors, "xiaNewDetector", a);
}
SIM_EXPORT int xiaRemoveDetector(char* a) {
  ENTER("xiaRemoveDetector");
  return RemoveAlias(s, s.detectors, "xiaRemoveDetector", a);
}
SIM_EXPORT int xiaAddDetectorItem(char* a, char* n, void* v) {
  ENTER("xiaAddDetectorItem");
  return AddItem(s, s.detectors, DetectorKind, "xiaAddDetectorItem", a, n, v, false);
}
SIM_EXPORT int xiaModifyDetectorItem(char* a, char* n, void* v) {
  ENTER("xiaModifyDetectorItem");
  return AddItem(s, s.detectors, DetectorKind, "xiaModifyDetectorItem", a, n, v, true);
}
SIM_EXPORT int xiaGetDetectorItem(char* a, char* n, void* v) {
  ENTER("xiaGetDetectorItem");
  return GetItem(s.detectors, DetectorKind, a, n, v);
}
SIM_EXPORT int xiaNewFirmware(char* a) {
  ENTER("xiaNewFirmware");
  return NewAlias(s, s.firmware, "xiaNewFirmware", a);
}
SIM_EXPORT int xiaRemoveFirmware(char* a) {
  ENTER("xiaRemoveFirmware");
  return RemoveAlias(s, s.firmware, "xiaRemoveFirmware", a);
}
SIM_EXPORT int xiaAddFirmwareItem(char* a, char* n, void* v) {
  ENTER("xiaAddFirmwareItem");
  return AddItem(s, s.firmware, FirmwareKind, "xiaAddFirmwareItem", a, n, v, false);
}
SIM_EXPORT int xiaModifyFirmwareItem(char* a, char* n, void* v) {
  ENTER("xiaModifyFirmwareItem");
  return AddItem(s, s.firmware, FirmwareKind, "xiaModifyFirmwareItem", a, n, v, true);
}
SIM_EXPORT int xiaGetFirmwareItem(char* a, char* n, void* v) {
  ENTER("xiaGetFirmwareItem");
  return GetItem(s.firmware, FirmwareKind, a, n, v);
}
SIM_EXPORT int xiaNewModule(char* a) {
  ENTER("xiaNewModule");
  return NewAlias(s, s.modules, "xiaNewModule", a);
}
SIM_EXPORT int xiaRemoveModule(char* a) {
  ENTER("xiaRemoveModule");
  return RemoveAlias(s, s.modules, "xiaRemoveModule", a);
}
SIM_EXPORT int xiaAddModuleItem(char* a, char* n, void* v) {
  ENTER("xiaAddModuleItem");
  int st = AddItem(s, s.modules, ModuleKind, "xiaAddModuleItem", a, n, v, false);
  // Only after success, when alias and name are known to be valid; otherwise indexing by the alias
  // could create a module.
  if (st == XIA_SUCCESS) SpreadFirmware(s, a, n);
  return st;
}
SIM_EXPORT int xiaModifyModuleItem(char* a, char* n, void* v) {
  ENTER("xiaModifyModuleItem");
  int st = AddItem(s, s.modules, ModuleKind, "xiaModifyModuleItem", a, n, v, true);
  if (st == XIA_SUCCESS) SpreadFirmware(s, a, n);
  return st;
}
SIM_EXPORT int xiaGetModuleItem(char* a, char* n, void* v) {
  ENTER("xiaGetModuleItem");
  return GetItem(s.modules, ModuleKind, a, n, v);
}
SIM_EXPORT int xiaGetNumDetectors(unsigned* n) {
  ENTER("xiaGetNumDetectors");
  *n = static_cast<unsigned>(s.detectors.size());
  return XIA_SUCCESS;
}
SIM_EXPORT int xiaGetNumModules(unsigned* n) {
  ENTER("xiaGetNumModules");
  *n = static_cast<unsigned>(s.modules.size());
  return XIA_SUCCESS;
}
SIM_EXPORT int xiaGetNumFirmwareSets(unsigned* n) {
  ENTER("xiaGetNumFirmwareSets");
  *n = static_cast<unsigned>(s.firmware.size());
  return XIA_SUCCESS;
}
SIM_EXPORT int xiaGetDetectors(char* aliases[]) {
  ENTER("xiaGetDetectors");
  return CopyAliases(s.detectors, aliases);
}
SIM_EXPORT int xiaGetModules(char* aliases[]) {
  ENTER("xiaGetModules");
  return CopyAliases(s.modules, aliases);
}
SIM_EXPORT int xiaGetFirmwareSets(char* aliases[]) {
  ENTER("xiaGetFirmwareSets");
  return CopyAliases(s.firmware, aliases);
}

SIM_EXPORT int xiaStartSystem() {
  ENTER("xiaStartSystem");
  if (!s.initialized) return 301;
  int st = CheckSystem(s);
  // Recorded whether or not the checks pass, so a test can see failed starts too; a start before
  // initialisation is not logged.
  Record(s, "xiaStartSystem");
  if (st != XIA_SUCCESS) return st;
  s.started = true;
  return XIA_SUCCESS;
}

SIM_EXPORT int xiaSetAcquisitionValues(int detChan, char* name, void* value) {
  ENTER("xiaSetAcquisitionValues");
  if (!s.started) return XIA_NO_DETCHANS;
  if (!ModuleOf(s, detChan)) return XIA_INVALID_DETCHAN;
  static const char* const known[] = {"peaking_time", "trigger_threshold", "mca_bin_width", "adc_percent_rule",
                                      "calibration_energy", "number_mca_channels", "mca_low_limit",
                                      "energy_threshold", "gap_time", "trigger_peaking_time", "trigger_gap_time",
                                      "preset_runtime", "preset_livetime", "preset_output", "preset_input",
                                      "preset_standard", "peakint_offset", "peaksam_offset"};
  std::string n = name ? name : "";
  // Names are checked against the list first, so a misspelt one is reported and not stored.
  if (std::find(std::begin(known), std::end(known), n) == std::end(known)) return XIA_UNKNOWN_VALUE;
  double v = *static_cast<double*>(value);
  if (n == "peaking_time" && (v < 0.25 || v > 100)) return XIA_PEAKINGTIME_OOR;
  if (n == "number_mca_channels" && (v < 16 || v > 16384)) return XIA_BINS_OUT_OF_RANGE;
  // Four of these names affect a run: number_mca_channels and mca_bin_width shape the spectrum,
  // preset_runtime and preset_livetime end it. The others are only kept to be read back.
  s.acq[n] = v;
  // The other preset ends when one is set.
  if (n == "preset_runtime") s.acq.erase("preset_livetime");
  if (n == "preset_livetime") s.acq.erase("preset_runtime");
  char line[160];
  std::snprintf(line, sizeof line, "xiaSetAcquisitionValues(%d,%s,%.9g)", detChan, n.c_str(), v);
  Record(s, line);
  return XIA_SUCCESS;
}
SIM_EXPORT int xiaGetAcquisitionValues(int detChan, char* name, void* value) {
  ENTER("xiaGetAcquisitionValues");
  if (!ModuleOf(s, detChan)) return XIA_INVALID_DETCHAN;
  auto it = s.acq.find(name ? name : "");
  // Defaults are not reported: until number_mca_channels is set it is unknown here, although runs
  // then use 2048 bins.
  if (it == s.acq.end()) return XIA_UNKNOWN_VALUE;
  *static_cast<double*>(value) = it->second;
  return XIA_SUCCESS;
}

SIM_EXPORT int xiaStartRun(int detChan, unsigned short resume) {
  ENTER("xiaStartRun");
  if (!s.started) return XIA_NO_DETCHANS;
  if (!ModuleOf(s, detChan)) return XIA_INVALID_DETCHAN;
  // Without resume the counts and times start from zero; with it they stay, and a new segment is
  // added to the accumulated time.
  if (!resume) s.run = Run();
  s.run.active = true;
  s.run.started = GetDeviceClock().Seconds();
  Record(s, "xiaStartRun(" + std::to_string(detChan) + "," + std::to_string(resume) + ")");
  return XIA_SUCCESS;
}
SIM_EXPORT int xiaStopRun(int detChan) {
  ENTER("xiaStopRun");
  if (!ModuleOf(s, detChan)) return XIA_INVALID_DETCHAN;
  // Comes first so that a run already past its preset is ended at the preset, not at the moment of
  // this call.
  Update(s);
  if (s.run.active) {
    // Must come before active is cleared, because RealTime adds the current segment only while the
    // run is active.
    s.run.accumulated = RealTime(s);
    s.run.active = false;
  }
  Record(s, "xiaStopRun(" + std::to_string(detChan) + ")");
  return XIA_SUCCESS;
}
SIM_EXPORT int xiaGetRunData(int detChan, char* name, void* value) {
  ENTER("xiaGetRunData");
  if (!s.started) return XIA_NO_DETCHANS;
  if (!ModuleOf(s, detChan)) return XIA_INVALID_DETCHAN;
  // Brings the run up to date first, so the times, counts and run_active below agree on whether
  // the preset has been reached.
  Update(s);
  const std::string n = name ? name : "";
  // At a dead fraction of 0.1, 10 s of real time are 9 s live, which makes 90000 triggers at 10000
  // cps.
  const double real = RealTime(s), live = real * (1 - s.dead);
  if (n == "mca") {
    // The counts so far: Poisson draws for each stretch of live time.
    Accumulate(s, live);
    // The buffer must hold as many 32-bit values as mca_length reports. Each count is capped at
    // 4.0e9, just below the largest value that fits.
    auto* out = static_cast<uint32_t*>(value);
    for (size_t b = 0; b < s.run.counts.size(); ++b)
      out[b] = static_cast<uint32_t>(std::min(s.run.counts[b], 4.0e9));
  } else if (n == "mca_length") {
    *static_cast<uint32_t*>(value) = static_cast<uint32_t>(Bins(s));
  } else if (n == "livetime") {
    *static_cast<double*>(value) = live;
  } else if (n == "runtime") {
    *static_cast<double*>(value) = real;
  } else if (n == "run_active") {
    *static_cast<uint32_t*>(value) = s.run.active ? 1u : 0u;
  } else if (n == "input_count_rate") {
    *static_cast<double*>(value) = s.rate;
  } else if (n == "output_count_rate") {
    *static_cast<double*>(value) = s.rate * (1 - s.dead);
  } else if (n == "triggers") {
    // Every pulse triggered on during the live time: the input count rate's.
    *static_cast<uint32_t*>(value) = static_cast<uint32_t>(std::floor(s.rate * live));
  } else if (n == "events_in_run") {
    // The events binned: the output count rate over the real time, never
    // more than were triggered.
    const double events = std::min(std::floor(s.rate * (1 - s.dead) * real), std::floor(s.rate * live));
    *static_cast<uint32_t*>(value) = static_cast<uint32_t>(events);
  } else if (n == "baseline_length") {
    *static_cast<uint32_t*>(value) = static_cast<uint32_t>(kBaselineBins);
  } else if (n == "baseline") {
    // Writes 1024 values, the number that baseline_length gives.
    Baseline(real, static_cast<uint32_t*>(value));
  } else {
    return XIA_BAD_NAME;
  }
  return XIA_SUCCESS;
}
