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

constexpr int kChannels = 4096;
constexpr int kZeroFirst = 70;  // zero-peak window, as the driver sums it
constexpr int kZeroLast = 122;

// Fluorescence lines of the simulated sample: energy and absorption edge
// (keV) and relative intensity.
struct Line {
  double energyKeV;
  double edgeKeV;
  double weight;
};
constexpr Line kLines[] = {
    {2.957, 3.206, 0.05},    // Ar K-alpha, from air in the beam path
    {6.404, 7.112, 1.00},    // Fe K-alpha
    {7.058, 7.112, 0.13},    // Fe K-beta
    {8.048, 8.979, 0.70},    // Cu K-alpha
    {8.905, 8.979, 0.10},    // Cu K-beta
    {8.639, 9.659, 0.40},    // Zn K-alpha
    {9.572, 9.659, 0.06},    // Zn K-beta
    {10.551, 13.035, 0.30},  // Pb L-alpha
    {12.614, 15.200, 0.25},  // Pb L-beta
    {14.165, 16.105, 0.20},  // Sr K-alpha
};

// Silicon drift detector resolution: electronic noise and Fano statistics.
double SigmaKeV(double e) {
  const double fwhm = std::sqrt(0.09 * 0.09 + 2.355 * 2.355 * 0.115 * 0.00365 * e);
  return fwhm / 2.355;
}

// Detector efficiency: beryllium window at low energy, silicon thickness at
// high energy.
double Efficiency(double e) {
  if (e <= 0.2) return 0.0;
  return std::exp(-std::pow(1.0 / e, 3.0)) * (1.0 - std::exp(-30.0 / e * 0.5));
}

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

}  // namespace

KorvanSimulator::KorvanSimulator(Clock clock) : clock_(std::move(clock)), counts_(kChannels, 0.0) {}

KorvanSimulator::~KorvanSimulator() { Stop(); }

double KorvanSimulator::Now() const {
  if (clock_) return clock_();
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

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

void KorvanSimulator::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> g(mutex_);
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  master_ = slave_ = -1;
}

void KorvanSimulator::InjectFault(Fault fault, const std::string& onCommand) {
  std::lock_guard<std::mutex> g(mutex_);
  fault_ = fault;
  faultOn_ = onCommand;
}

double KorvanSimulator::VoltageKV() const {
  std::lock_guard<std::mutex> g(mutex_);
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
  rangesEV_ = std::move(eV);
}
void KorvanSimulator::SetLiveFraction(double fraction) {
  std::lock_guard<std::mutex> g(mutex_);
  liveFraction_ = std::clamp(fraction, 0.01, 1.0);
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
      usleep(5000);
      continue;
    }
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
      if (silent_) continue;
      if (fault == Fault::Hangup) {
        ::close(master_);
        ::close(slave_);
        master_ = slave_ = -1;
        stop_ = true;
        return;
      }
      bool block = false;
      std::string reply = Answer(command, block);
      std::vector<uint32_t> counts;
      if (block) lastBlock_ = counts = Block();
      std::string stale = lastReply_;
      lastReply_ = reply;
      const auto delay = replyDelay_;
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

std::string KorvanSimulator::Answer(const std::string& line, bool& sendBlock) {
  auto starts = [&](const char* p) { return line.rfind(p, 0) == 0; };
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
    if (i >= 0 && i < static_cast<long>(rangesEV_.size())) range_ = static_cast<int>(i);
    return "!SE";
  }
  if (starts("FI ")) {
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
    Accumulate(now);
    return std::string("!FP ") + (measuring_ ? "-" : "+");
  }
  if (starts("MP")) {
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
    Accumulate(now);
    hvOn_ = line == "HV +";
    return "!" + line;
  }
  if (line == "XR +" || line == "XR -") {
    Accumulate(now);
    shutter_ = line == "XR +";
    return "!" + line;
  }
  if (line == "F?") return std::string("!F? ") + (gas_ ? "+" : "-");
  if (line == "FL +" || line == "FL -") {
    gas_ = line == "FL +";
    return "!" + line;
  }
  return "!ER " + line;
}

// Adds the counts of the live time since the last call, up to the end of
// the preset.
void KorvanSimulator::Accumulate(double now) {
  if (!measuring_) return;
  const double f = np_ > 0 ? 100000.0 / np_ : 0.0;
  double endReal = 1e300;
  if (presetMs_ > 0) endReal = presetMs_ / 1000.0;
  else if (presetZero_ > 0 && f > 0) endReal = presetZero_ / f / liveFraction_;
  const double until = std::min(now, startTime_ + endReal);
  const double dtReal = until - lastTime_;
  if (dtReal > 0) {
    const double dtLive = dtReal * liveFraction_;
    realS_ += dtReal;
    liveS_ += dtLive;
    lastTime_ = until;
    const double v = hvOn_ ? voltageSetV_ / 1000.0 : 0.0;  // kV
    const double i = hvOn_ ? currentSetUA_ / 1000.0 : 0.0; // mA
    if (v > 0 && i > 0) {
      const double rangeKeV = rangesEV_[range_] / 1000.0;
      const double width = rangeKeV / kChannels;
      for (int c = 0; c < kChannels; ++c) {
        if (c >= kZeroFirst && c <= kZeroLast) continue;  // the pulser's window
        const double e = (c + 0.5) * width;
        if (e >= v) break;
        // Kramers continuum scattered from the sample.
        double rate = 40.0 * i * (v - e) / e * Efficiency(e) * width;
        for (const Line& l : kLines) {
          if (v <= l.edgeKeV) continue;
          if (l.energyKeV == 2.957 && gas_) continue;  // the gas flush removes the air
          const double excite = std::pow(Clamp01((v - l.edgeKeV) / v), 1.67);
          const double s = SigmaKeV(l.energyKeV);
          const double g = std::exp(-0.5 * std::pow((e - l.energyKeV) / s, 2.0)) / (s * std::sqrt(2 * M_PI));
          rate += 4000.0 * l.weight * i * excite * Efficiency(l.energyKeV) * g * width;
        }
        const double mean = rate * dtLive;
        if (mean > 0) counts_[c] += std::poisson_distribution<long>(mean)(random_);
      }
    }
  }
  if (now >= startTime_ + endReal) measuring_ = false;
}

// The counts as the instrument reports them: the accumulated spectrum and
// the zero peak, f counts per live second spread over channels 70..122.
std::vector<uint32_t> KorvanSimulator::Block() {
  std::vector<uint32_t> out(kChannels);
  for (int c = 0; c < kChannels; ++c) out[c] = static_cast<uint32_t>(counts_[c]);
  const double f = np_ > 0 ? 100000.0 / np_ : 0.0;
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
    long upTo = c == kZeroLast ? total : std::lround(total * cum);
    out[c] = static_cast<uint32_t>(upTo - given);
    given = upTo;
  }
  return out;
}

}  // namespace sim
