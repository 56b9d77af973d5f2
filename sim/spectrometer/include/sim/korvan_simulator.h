// A simulated Korvan spectrometer (MCA with detector, X-ray generator and
// enclosure) that answers the RCL command language on a pseudo-terminal.
//
// Framing as the instrument does it: commands "$NAME args" ended by CR,
// replies ended by CR only, no echo, nothing sent unprompted; the spectrum
// read-out "!SS" is followed at once by 16384 bytes (4096 big-endian u32
// counts).
//
// The sample: a sample changer of a few positions, each holding a named
// composition or layer stack (SetSample, LoadSamples; by default the
// standards and unknowns of DefaultSamplesText()).  Besides the driver's
// commands it answers "$SC <n>" (move to position n: "!SC", or "!ER SC <n>"
// for a position it does not have), "$SC?" ("!SC? <n>", the position now)
// and "$SN?" ("!SN? <count>", the number of positions).
//
// The counts: the spectrum that the suite's physics (specsim) gives for the
// sample in the beam under the tube's voltage, current, anode and filter
// (X-rays only while the high voltage is on and the shutter open; an air
// path unless the enclosure gas is on), with the detector's resolution,
// efficiency, escape and sum peaks and scatter; Poisson draws that grow
// with the acquisition time.  Dead time follows the count rate.  Channel
// kZeroChannel is 0 keV: the zero-peak pulser puts f counts per live second
// into channels 70..122 around it, so live time = sum x 1000 / f ms, and a
// line of energy E lies at channel kZeroChannel + E / (range / 4096).
//
// A test fixture, not a feature: it also injects faults on demand.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <map>
#include <vector>

#include "specsim/specsim.h"

namespace sim {

// The reply time-out a test gives a port to the simulator. A measurement's
// first read-out makes the sample's spectrum with the FP engine: tens of
// milliseconds in an optimised build, a second or more under the address
// sanitizer.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr unsigned kTestPortTimeoutMs = 5000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr unsigned kTestPortTimeoutMs = 5000;
#else
inline constexpr unsigned kTestPortTimeoutMs = 300;
#endif
#else
inline constexpr unsigned kTestPortTimeoutMs = 300;
#endif

class KorvanSimulator {
 public:
  // The clock (seconds) that measurement and real times follow; tests pass
  // the same virtual clock the driver runs on.
  using Clock = std::function<double()>;
  explicit KorvanSimulator(Clock clock = {});

  // The channel of 0 keV (the middle of the zero-peak window).
  static constexpr int kZeroChannel = 96;
  // The sample positions the simulator starts with, in LoadSamples' text.
  static const char* DefaultSamplesText();
  ~KorvanSimulator();
  KorvanSimulator(const KorvanSimulator&) = delete;
  KorvanSimulator& operator=(const KorvanSimulator&) = delete;

  // Opens the pseudo-terminal and starts answering; false with a reason.
  bool Start(std::string* error = nullptr);
  void Stop();
  // The device file the driver opens (the slave side).
  const std::string& DevicePath() const { return path_; }

  enum class Fault {
    None,
    Silent,      // stops answering from the matching command on
    Garbage,     // answers the matching command with noise
    StaleReply,  // sends the previous reply again before the right one
    ShortBlock,  // sends only part of the spectrum block
    Hangup,      // closes the line: the port goes away
  };
  // Arms a fault for the first command whose line begins with onCommand
  // (empty: the next command). Silent and Hangup last; the others fire once.
  void InjectFault(Fault fault, const std::string& onCommand = "");

  // What the instrument holds now.
  double VoltageKV() const;
  double CurrentMA() const;
  bool HighVoltageOn() const;
  bool ShutterOpen() const;
  bool GasOn() const;
  bool Measuring() const;
  // Every command line received, without "$" and CR.
  std::vector<std::string> Commands() const;
  // The newest spectrum block sent (host order) and the newest real time
  // answered to MS (ms; -1 before the first).
  std::vector<uint32_t> LastBlock() const;
  long LastRealMs() const;
  // The energy of each range in eV (as "ME i" answers); 0 marks a range
  // that is not offered.
  void SetRangeEnergies(std::vector<long> eV);
  // Fixes the fraction of the real time the detector is live (0..1] in
  // place of the dead time from the count rate; 0 returns to that.
  void SetLiveFraction(double fraction);
  // Waits this long (real time) before each reply, as a slow instrument
  // does; zero answers at once.
  void SetReplyDelay(std::chrono::milliseconds delay);

  // The sample changer.  A position holds a named sample: its layers, top
  // first (one bulk layer for a plain sample).
  struct Sample {
    std::string name;
    std::vector<specsim::Layer> layers;
  };
  void SetSample(int position, Sample sample);
  // Replaces every position with those of a text: one position a line,
  //   <position> <name> <sample>
  // where <sample> is a name of the specsim family ("steel-std-1",
  // "pure-Cr") or layers "El:wt,El:wt[@g/cm2] / El:wt,..." (top first, the
  // last without thickness is bulk); '#' begins a comment.  False with the
  // line and the reason when a line does not read; nothing changes then.
  bool LoadSamplesText(const std::string& text, std::string* error = nullptr);
  bool LoadSamples(const std::string& path, std::string* error = nullptr);
  std::map<int, Sample> Samples() const;
  // The position in the beam (1 and up) and moving to another; false for a
  // position the changer does not have.
  int SamplePosition() const;
  bool MoveTo(int position);
  // The tube's anode (default Rh) and filter ("Al1" with its thickness in cm).
  void SetTube(const std::string& anode, const std::string& filter = "", double filterCm = 0.0);
  // The photons reaching the detector as a multiple of the standard
  // instrument's (a larger crystal or a closer geometry): more counts in a
  // short measurement, with the dead time and pile-up of that rate.
  // Refused (false) unless positive and finite.
  bool SetFluxFactor(double factor);
  // The live time of the measurement so far (s).
  double LiveSeconds() const;
  // Why the sample's spectrum could not be computed; empty when it was.
  std::string ModelError() const;

 private:
  void Run();
  std::string Answer(const std::string& line, bool& sendBlock);
  void Accumulate(double now);
  double Now() const;
  void Send(const std::string& text);
  void SendBytes(const uint8_t* data, size_t n);
  std::vector<uint32_t> Block();
  // The counts per real second of each channel and the live fraction for
  // the state now (recomputed when the state changed).
  void UpdateModel();

  Clock clock_;
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::thread thread_;
  std::atomic<bool> stop_{false};

  mutable std::mutex mutex_;
  std::vector<std::string> commands_;
  Fault fault_ = Fault::None;
  std::string faultOn_;
  bool silent_ = false;
  std::string lastReply_;
  std::chrono::milliseconds replyDelay_{0};
  std::vector<uint32_t> lastBlock_;
  long lastRealMs_ = -1;

  // Generator and enclosure.
  long voltageSetV_ = 0;
  long currentSetUA_ = 0;
  bool hvOn_ = false;
  bool shutter_ = false;
  bool gas_ = false;

  // MCA.
  std::vector<long> rangesEV_{10000, 20000, 40000, 80000};
  int range_ = 1;
  long np_ = 0;          // 100000 / zero-peak frequency
  long presetMs_ = 0;    // real-time preset
  long presetZero_ = 0;  // zero-peak count that ends a live-time preset
  bool measuring_ = false;
  double startTime_ = 0;
  double lastTime_ = 0;
  double realS_ = 0;
  double liveS_ = 0;
  double fixedLive_ = 0.0;  // 0: from the count rate
  std::vector<double> counts_;

  // Sample changer and tube.
  std::map<int, Sample> samples_;
  int position_ = 1;
  std::string anode_ = "Rh";
  std::string filter_;
  double filterCm_ = 0.0;
  double fluxFactor_ = 1.0;
  // The model of the state it was computed for.
  std::string modelKey_;
  std::vector<double> rate_;   // counts per real second
  double modelLive_ = 1.0;     // live fraction
  std::string modelError_;
  std::mt19937_64 random_{20081111};
};

}  // namespace sim
