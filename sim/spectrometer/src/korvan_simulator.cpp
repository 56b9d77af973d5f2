// The simulated RCL spectrometer.
#include "sim/korvan_simulator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace sim {
namespace {

// The energy range divided by this is the width of a channel: the 20000 eV range gives 20000 /
// 4096 = 4.88 eV.
constexpr int kChannels = 4096;
// Both ends belong to the window: 53 channels, 26 on either side of kZeroChannel. Accumulate
// leaves them out and Block fills them, so the two must go by the same limits.
constexpr int kZeroFirst = 70;  // zero-peak window, as the driver sums it
constexpr int kZeroLast = 122;

// The air between sample and detector when the enclosure is not flushed.
constexpr double kAirPathMm = 10.0;

// An all-blank text gives npos for both ends, so it must be caught before substr, which would
// throw. Taking off CR as well lets files with CR LF line ends read.
std::string Trim(const std::string& t) {
  const size_t a = t.find_first_not_of(" \t\r"), b = t.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
}

}  // namespace

KorvanSimulator::KorvanSimulator(Clock clock) : clock_(std::move(clock)), counts_(kChannels, 0.0) {
  std::string error;
  if (!LoadSamplesText(DefaultSamplesText(), &error)) std::fprintf(stderr, "korvan simulator: %s\n", error.c_str());
}

const char* KorvanSimulator::DefaultSamplesText() {
  return "# position  name               sample\n"
         "1  steel-std-1        steel-std-1\n"
         "2  steel-std-2        steel-std-2\n"
         "3  pure-Cr            pure-Cr\n"
         "4  austenitic-steel   austenitic-steel\n"
         "5  brass-std-1        brass-std-1\n"
         "6  leaded-brass       leaded-brass\n";
}

// Parses into a local map without the lock and swaps it in at the end, so a bad line leaves
// samples_ as it was and the answering thread is not held up by the parsing.
bool KorvanSimulator::LoadSamplesText(const std::string& text, std::string* error) {
  std::map<int, Sample> read;
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    start = nl + 1;
    // Blank and comment lines count too, so the number in a message is the line an editor shows.
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    line = Trim(line);
    if (line.empty()) continue;
    const auto fail = [&](const std::string& why) {
      if (error) *error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    char* end = nullptr;
    const long position = std::strtol(line.c_str(), &end, 10);
    // A blank must follow the digits, which refuses "1x" and "1.5". A bare "1" fails here as well,
    // since Trim has already taken off what followed it.
    if (end == line.c_str() || position < 1 || position > 99 || (*end != ' ' && *end != '\t'))
      return fail("the line does not begin with a position 1..99");
    const std::string rest = Trim(end);
    const size_t blank = rest.find_first_of(" \t");
    if (blank == std::string::npos) return fail("a position needs a name and a sample");
    Sample sample;
    sample.name = rest.substr(0, blank);
    try {
      sample.layers = specsim::ParseSample(rest.substr(blank));
    } catch (const std::invalid_argument& e) {
      return fail(e.what());
    }
    if (read.count(static_cast<int>(position))) return fail("position " + std::to_string(position) + " is given twice");
    read[static_cast<int>(position)] = std::move(sample);
  }
  if (read.empty()) {
    if (error) *error = "no sample positions";
    return false;
  }
  std::lock_guard<std::mutex> g(mutex_);
  samples_ = std::move(read);
  // The position in the beam stays if the new text has it; otherwise the lowest one takes its
  // place. With position 4 in the beam and a text giving 2 and 7, position 2 moves in.
  if (!samples_.count(position_)) position_ = samples_.begin()->first;
  // The key holds the position's number but not its layers, so a new sample at the same number
  // would go unnoticed. UpdateModel never builds an empty key, so clearing it forces a new model.
  modelKey_.clear();
  return true;
}

bool KorvanSimulator::LoadSamples(const std::string& path, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (error) *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  std::string why;
  if (!LoadSamplesText(text, &why)) {
    if (error) *error = path + ", " + why;
    return false;
  }
  return true;
}

void KorvanSimulator::SetSample(int position, Sample sample) {
  std::lock_guard<std::mutex> g(mutex_);
  samples_[position] = std::move(sample);
  modelKey_.clear();
}

std::map<int, KorvanSimulator::Sample> KorvanSimulator::Samples() const {
  std::lock_guard<std::mutex> g(mutex_);
  return samples_;
}

int KorvanSimulator::SamplePosition() const {
  std::lock_guard<std::mutex> g(mutex_);
  return position_;
}

bool KorvanSimulator::MoveTo(int position) {
  std::lock_guard<std::mutex> g(mutex_);
  if (!samples_.count(position)) return false;
  // The time up to now belongs to the old sample, so it must be counted before position_ changes.
  // No clearing of modelKey_ is needed, because the position is part of the key.
  Accumulate(Now());
  position_ = position;
  return true;
}

void KorvanSimulator::SetTube(const std::string& anode, const std::string& filter, double filterCm) {
  std::lock_guard<std::mutex> g(mutex_);
  anode_ = anode;
  filter_ = filter;
  filterCm_ = filterCm;
  // Anode and filter are not part of the key, so the model must be dropped by hand here.
  modelKey_.clear();
}

bool KorvanSimulator::SetFluxFactor(double factor) {
  // Written as a negated comparison so that NaN, for which every comparison is false, is refused
  // too.
  if (!(factor > 0.0) || !std::isfinite(factor)) return false;
  std::lock_guard<std::mutex> g(mutex_);
  fluxFactor_ = factor;
  modelKey_.clear();
  return true;
}

double KorvanSimulator::LiveSeconds() const {
  std::lock_guard<std::mutex> g(mutex_);
  return liveS_;
}

std::string KorvanSimulator::ModelError() const {
  std::lock_guard<std::mutex> g(mutex_);
  return modelError_;
}

KorvanSimulator::~KorvanSimulator() { Stop(); }

// Accumulate's callers use this with mutex_ held, so a clock passed in must not call back into the
// simulator: the mutex is not recursive.
double KorvanSimulator::Now() const {
  if (clock_) return clock_();
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Needs a Stop before it is called a second time, even after a Hangup fault: assigning to a
// std::thread that is still joinable terminates the program.
bool KorvanSimulator::Start(std::string* error) {
  char name[256] = {};
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
    if (error) *error = std::string("openpty failed: ") + std::strerror(errno);
    return false;
  }
  path_ = name;
  // Both ends raw, so that CR and binary bytes pass unchanged whatever the
  // driver does to its side. The simulator keeps the slave open so that the
  // line stays up between the driver's sessions.
  termios t{};
  tcgetattr(slave_, &t);
  cfmakeraw(&t);
  tcsetattr(slave_, TCSANOW, &t);
  // Never block on a full line: Stop must always get through.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

// The join comes before the lock because Run takes the mutex for each command and would otherwise
// never finish. The descriptors are closed only once the thread no longer uses them. A second call
// finds nothing to join or close.
void KorvanSimulator::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> g(mutex_);
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  master_ = slave_ = -1;
}

// The text is compared with the command without its "$", so "SS" matches the read-out and "$SS"
// matches nothing. A new call replaces a fault that has not fired yet.
void KorvanSimulator::InjectFault(Fault fault, const std::string& onCommand) {
  std::lock_guard<std::mutex> g(mutex_);
  fault_ = fault;
  faultOn_ = onCommand;
}

double KorvanSimulator::VoltageKV() const {
  std::lock_guard<std::mutex> g(mutex_);
  // The set value outlives switching off and is only reported as 0 meanwhile; a setting of 40000 V
  // reads 40.0 again once the high voltage is on.
  return hvOn_ ? voltageSetV_ / 1000.0 : 0.0;
}
double KorvanSimulator::CurrentMA() const {
  std::lock_guard<std::mutex> g(mutex_);
  return hvOn_ ? currentSetUA_ / 1000.0 : 0.0;
}
bool KorvanSimulator::HighVoltageOn() const {
  std::lock_guard<std::mutex> g(mutex_);
  return hvOn_;
}
bool KorvanSimulator::ShutterOpen() const {
  std::lock_guard<std::mutex> g(mutex_);
  return shutter_;
}
bool KorvanSimulator::GasOn() const {
  std::lock_guard<std::mutex> g(mutex_);
  return gas_;
}
bool KorvanSimulator::Measuring() const {
  std::lock_guard<std::mutex> g(mutex_);
  // The flag falls when Accumulate finds the preset reached, not by the clock alone, so it follows
  // the commands that call Accumulate, such as FP or MS.
  return measuring_;
}
std::vector<std::string> KorvanSimulator::Commands() const {
  std::lock_guard<std::mutex> g(mutex_);
  return commands_;
}
std::vector<uint32_t> KorvanSimulator::LastBlock() const {
  std::lock_guard<std::mutex> g(mutex_);
  return lastBlock_;
}
long KorvanSimulator::LastRealMs() const {
  std::lock_guard<std::mutex> g(mutex_);
  return lastRealMs_;
}
void KorvanSimulator::SetRangeEnergies(std::vector<long> eV) {
  std::lock_guard<std::mutex> g(mutex_);
  // The key holds the energy of the current range, so a changed energy brings a new model without
  // clearing modelKey_.
  rangesEV_ = std::move(eV);
}
void KorvanSimulator::SetLiveFraction(double fraction) {
  std::lock_guard<std::mutex> g(mutex_);
  // The lower limit keeps the division by the live fraction in Accumulate finite: 0.001 becomes
  // 0.01, and 1.5 becomes 1. Zero, negative values and NaN go back to the model's fraction.
  fixedLive_ = fraction > 0.0 ? std::clamp(fraction, 0.01, 1.0) : 0.0;
}

void KorvanSimulator::SetReplyDelay(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> g(mutex_);
  replyDelay_ = delay;
}

void KorvanSimulator::Send(const std::string& text) {
  SendBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void KorvanSimulator::SendBytes(const uint8_t* data, size_t n) {
  size_t done = 0;
  // The line is non-blocking and may take only part of the data, so the rest is offered again
  // until it is out. The 50 ms poll lets a driver that does not read delay Stop only briefly.
  while (done < n && !stop_) {
    pollfd p{master_, POLLOUT, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    ssize_t w = ::write(master_, data + done, n - done);
    if (w < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (w <= 0) return;
    done += static_cast<size_t>(w);
  }
}

void KorvanSimulator::Run() {
  std::string line;
  while (!stop_) {
    pollfd p{master_, POLLIN, 0};
    int r = ::poll(&p, 1, 20);
    if (r <= 0) continue;
    char buf[256];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) {
      // A line in error can make poll return at once each time; the pause keeps the loop from
      // spinning.
      usleep(5000);
      continue;
    }
    // One read may hold part of a command or several commands, so line carries the unfinished rest
    // over to the next read.
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] != '\r') {
        line += buf[i];
        continue;
      }
      std::string command = line;
      line.clear();
      if (command.empty() || command[0] != '$') continue;
      command.erase(0, 1);

      std::unique_lock<std::mutex> g(mutex_);
      commands_.push_back(command);
      Fault fault = Fault::None;
      if (fault_ != Fault::None && command.rfind(faultOn_, 0) == 0) {
        fault = fault_;
        if (fault != Fault::Silent && fault != Fault::Hangup) fault_ = Fault::None;
      }
      if (fault == Fault::Silent) silent_ = true;
      // The command is already recorded but is not carried out, so the instrument's state stands
      // still too. Nothing clears silent_ again.
      if (silent_) continue;
      if (fault == Fault::Hangup) {
        ::close(master_);
        ::close(slave_);
        // With both descriptors at -1, Stop does not close them a second time; it still has to
        // join this thread.
        master_ = slave_ = -1;
        stop_ = true;
        return;
      }
      bool block = false;
      // The command takes effect even when a fault then spoils its reply. The block is taken under
      // the same lock, so it matches the state the reply was made from.
      std::string reply = Answer(command, block);
      std::vector<uint32_t> counts;
      if (block) lastBlock_ = counts = Block();
      std::string stale = lastReply_;
      lastReply_ = reply;
      const auto delay = replyDelay_;
      // The delay and the sending run without the lock, so tests can query the simulator while a
      // reply is held up.
      g.unlock();
      if (delay.count() > 0) std::this_thread::sleep_for(delay);

      if (fault == Fault::Garbage) {
        Send("!#?\x7f%&\r");
        continue;
      }
      if (fault == Fault::StaleReply && !stale.empty()) Send(stale + "\r");
      Send(reply + "\r");
      if (block) {
        std::vector<uint8_t> bytes(counts.size() * 4);
        for (size_t c = 0; c < counts.size(); ++c) {
          // Highest byte first: a count of 258 goes out as 0, 0, 1, 2.
          bytes[4 * c] = static_cast<uint8_t>(counts[c] >> 24);
          bytes[4 * c + 1] = static_cast<uint8_t>(counts[c] >> 16);
          bytes[4 * c + 2] = static_cast<uint8_t>(counts[c] >> 8);
          bytes[4 * c + 3] = static_cast<uint8_t>(counts[c]);
        }
        size_t n = fault == Fault::ShortBlock ? bytes.size() / 2 : bytes.size();
        SendBytes(bytes.data(), n);
      }
    }
  }
}

// Called with mutex_ held. Returns the reply without its CR; Run adds that, and sends the block if
// sendBlock was set.
std::string KorvanSimulator::Answer(const std::string& line, bool& sendBlock) {
  auto starts = [&](const char* p) { return line.rfind(p, 0) == 0; };
  // atol gives 0 where no number follows, so "FI " without an argument removes the zero-peak
  // preset.
  auto number = [&](size_t at) { return std::atol(line.c_str() + std::min(at, line.size())); };
  const double now = Now();
  if (starts("BR ")) return "!BR";
  if (line == "OK") return "!OK 1";
  if (starts("RT")) return "!RT";
  if (starts("SM")) return "!SM";
  if (line == "XM") return "!XM " + std::to_string(rangesEV_.size()) + " 0 0";
  if (starts("DK ")) return "!DK";
  if (starts("NP ")) {
    np_ = number(3);
    return "!NP";
  }
  if (starts("ME ")) {
    long i = number(3);
    long e = i >= 0 && i < static_cast<long>(rangesEV_.size()) ? rangesEV_[i] : 0;
    return "!ME " + std::to_string(e);
  }
  if (starts("CG ")) return "!CG";
  if (starts("SE ")) {
    long i = number(3);
    // An index outside the list leaves the range as it was, though the reply is the same.
    if (i >= 0 && i < static_cast<long>(rangesEV_.size())) range_ = static_cast<int>(i);
    return "!SE";
  }
  if (starts("FI ")) {
    // Takes effect only when MT gives no real-time preset. With NP 100 the pulser runs at 1000
    // counts/s, so FI 5000 followed by MT 0 measures 5 s of live time.
    presetZero_ = number(3);
    return "!FI";
  }
  if (starts("MT ")) {
    // The measurement-time command starts the measurement.
    presetMs_ = number(3);
    std::fill(counts_.begin(), counts_.end(), 0.0);
    realS_ = liveS_ = 0;
    startTime_ = lastTime_ = now;
    measuring_ = true;
    return "!MT";
  }
  if (starts("SS")) {
    Accumulate(now);
    sendBlock = true;
    return "!SS";
  }
  if (line == "MS") {
    Accumulate(now);
    lastRealMs_ = std::lround(realS_ * 1000.0);
    return "!MS " + std::to_string(lastRealMs_);
  }
  if (line == "FP") {
    // Must come before measuring_ is read, since it is what ends a measurement whose preset has
    // run out.
    Accumulate(now);
    return std::string("!FP ") + (measuring_ ? "-" : "+");
  }
  if (starts("MP")) {
    // Accumulate returns at once when nothing is measuring, so clearing the flag first would lose
    // the counts since the last command.
    Accumulate(now);
    measuring_ = false;
    return "!MP";
  }
  if (line == "HV??") return std::string("!HV ?? ") + (hvOn_ ? "64" : "0");
  if (line == "HV U?") return "!HV U? " + std::to_string(hvOn_ ? voltageSetV_ : 0);
  if (line == "HV I?") return "!HV I? " + std::to_string(hvOn_ ? currentSetUA_ : 0);
  if (starts("HV UP ")) {
    voltageSetV_ = number(6);
    return "!" + line;
  }
  if (starts("HV IP ")) {
    currentSetUA_ = number(6);
    return "!" + line;
  }
  if (line == "HV +" || line == "HV -") {
    // Closes the stretch under the old state, so that time before the switch is counted with the
    // rates that held then.
    Accumulate(now);
    hvOn_ = line == "HV +";
    return "!" + line;
  }
  if (line == "XR +" || line == "XR -") {
    Accumulate(now);
    shutter_ = line == "XR +";
    return "!" + line;
  }
  if (line == "SC?") return "!SC? " + std::to_string(position_);
  if (line == "SN?") return "!SN? " + std::to_string(samples_.size());
  if (starts("SC ")) {
    const long p = number(3);
    if (!samples_.count(static_cast<int>(p))) return "!ER " + line;
    Accumulate(now);
    position_ = static_cast<int>(p);
    return "!SC";
  }
  if (line == "F?") return std::string("!F? ") + (gas_ ? "+" : "-");
  if (line == "FL +" || line == "FL -") {
    gas_ = line == "FL +";
    return "!" + line;
  }
  return "!ER " + line;
}

// Runs the simulation only when the key differs from the last one. Whatever the key leaves out
// (layers, anode, filter, flux factor) has a setter that clears modelKey_; a new setting needs one
// or the other.
void KorvanSimulator::UpdateModel() {
  const double kV = hvOn_ ? voltageSetV_ / 1000.0 : 0.0;
  const double mA = hvOn_ ? currentSetUA_ / 1000.0 : 0.0;
  const bool beam = kV > 0 && mA > 0 && shutter_ && samples_.count(position_);
  const long rangeEV = rangesEV_[static_cast<size_t>(range_)];
  const std::string key = beam ? std::to_string(voltageSetV_) + " " + std::to_string(currentSetUA_) + " " +
                                     std::to_string(rangeEV) + " " + std::to_string(position_) + " " +
                                     (gas_ ? "gas" : "air")
                               : "off";
  if (key == modelKey_ && rate_.size() == kChannels) return;
  // Stored before the simulation, so a failing model is not tried again at each command: the rates
  // stay 0 and modelError_ stands until the state changes.
  modelKey_ = key;
  rate_.assign(kChannels, 0.0);
  modelLive_ = 1.0;
  modelError_.clear();
  if (!beam || rangeEV <= 0) return;
  specsim::Recipe r;
  r.name = samples_[position_].name;
  r.layers = samples_[position_].layers;
  r.excitation.anode = anode_;
  r.excitation.kV = kV;
  r.excitation.mA = mA;
  r.excitation.filter = filter_;
  r.excitation.filterCm = filterCm_;
  r.detector.zeroPeakRateCps = 0.0;  // the pulser is the zero peak (Block)
  r.detector.airPathMm = gas_ ? 0.0 : kAirPathMm;
  r.acquisition.channels = kChannels;
  r.acquisition.gainEV = static_cast<double>(rangeEV) / kChannels;
  // The half channel puts 0 keV in the middle of channel 96 rather than at its edge. For the 20000
  // eV range this is -96.5 x 4.883 = -471.2 eV.
  r.acquisition.offsetEV = -(kZeroChannel + 0.5) * r.acquisition.gainEV;
  // One second of real time makes the expected counts a rate, which Accumulate multiplies by the
  // time passed. Noise is off because Accumulate makes the Poisson draws.
  r.acquisition.realTimeS = 1.0;
  r.acquisition.totalCounts = 0.0;
  r.acquisition.noise = false;
  r.acquisition.fluxScale *= fluxFactor_;
  try {
    const specsim::Spectrum s = specsim::Simulate(r);
    rate_ = s.expected;
    modelLive_ = s.liveTimeS / s.realTimeS;
  } catch (const std::exception& e) {
    modelError_ = e.what();
  }
}

// Adds the counts of the time since the last call, up to the end of the
// preset.
void KorvanSimulator::Accumulate(double now) {
  // Called with mutex_ held.
  if (!measuring_) return;
  UpdateModel();
  // A fixed fraction also rescales the rates: 0.5 in place of a modelled 0.8 multiplies them by
  // 0.625.
  const double live = fixedLive_ > 0.0 ? fixedLive_ : modelLive_;
  // The model's rates hold its own live fraction.
  const double scale = fixedLive_ > 0.0 ? fixedLive_ / modelLive_ : 1.0;
  const double f = np_ > 0 ? 100000.0 / np_ : 0.0;
  double until = now;
  if (presetMs_ > 0) {
    until = std::min(now, startTime_ + presetMs_ / 1000.0);
  } else if (presetZero_ > 0 && f > 0) {
    // The live time still missing is turned into real time. With 5 s wanted, 2 s reached and a
    // live fraction of 0.5, the end lies 3 / 0.5 = 6 s after lastTime_.
    until = std::min(now, lastTime_ + std::max(0.0, presetZero_ / f - liveS_) / live);
  }
  const double dtReal = until - lastTime_;
  if (dtReal > 0) {
    realS_ += dtReal;
    liveS_ += dtReal * live;
    lastTime_ = until;
    for (int c = 0; c < kChannels; ++c) {
      if (c >= kZeroFirst && c <= kZeroLast) continue;  // the pulser's window
      const double mean = rate_[static_cast<size_t>(c)] * scale * dtReal;
      // Sums of independent Poisson draws are again Poisson, so how often the driver asks does not
      // change the statistics. The distribution needs a mean above 0.
      if (mean > 0) counts_[c] += std::poisson_distribution<long>(mean)(random_);
    }
  }
  if (presetMs_ > 0 && now >= startTime_ + presetMs_ / 1000.0) measuring_ = false;
  // The tolerance absorbs rounding in the summed live time, which could otherwise stop just short
  // of the preset.
  if (presetMs_ <= 0 && presetZero_ > 0 && f > 0 && liveS_ >= presetZero_ / f - 1e-9) measuring_ = false;
}

// The counts as the instrument reports them: the accumulated spectrum and
// the zero peak, f counts per live second spread over channels 70..122.
std::vector<uint32_t> KorvanSimulator::Block() {
  std::vector<uint32_t> out(kChannels);
  for (int c = 0; c < kChannels; ++c) out[c] = static_cast<uint32_t>(counts_[c]);
  const double f = np_ > 0 ? 100000.0 / np_ : 0.0;
  // The small addition keeps a product such as 4999.9999999 from being cut to 4999.
  const long total = static_cast<long>(std::floor(f * liveS_ + 1e-6));
  // Gaussian weights about the middle of the window, rounded cumulatively so
  // that the window holds exactly the total.
  std::vector<double> w;
  double sum = 0;
  for (int c = kZeroFirst; c <= kZeroLast; ++c) {
    double x = (c - 96.0) / 6.0;
    w.push_back(std::exp(-0.5 * x * x));
    sum += w.back();
  }
  double cum = 0;
  long given = 0;
  for (int c = kZeroFirst; c <= kZeroLast; ++c) {
    cum += w[c - kZeroFirst] / sum;
    // Each channel gets the growth of the rounded running sum. With a total of 1, the sum is about
    // 0.47 up to channel 95 and 0.53 at 96, so the count falls in channel 96. The last channel
    // uses the total itself, so rounding in cum loses nothing.
    long upTo = c == kZeroLast ? total : std::lround(total * cum);
    out[c] = static_cast<uint32_t>(upTo - given);
    given = upTo;
  }
  return out;
}

}  // namespace sim
