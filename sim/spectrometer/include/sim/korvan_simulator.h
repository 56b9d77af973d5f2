// A simulated Korvan spectrometer (MCA with detector, X-ray generator and
// enclosure) that answers the RCL command language on a pseudo-terminal.
//
// Framing as the instrument does it: commands "$NAME args" ended by CR,
// replies ended by CR only, no echo, nothing sent unprompted; the spectrum
// read-out "!SS" is followed at once by 16384 bytes (4096 big-endian u32
// counts). Counts are Poisson draws of a few fluorescence lines on a
// bremsstrahlung continuum, excited by the generator's voltage and current,
// growing with the live time; the zero-peak pulser puts f counts per live
// second into channels 70..122, so live time = sum x 1000 / f ms.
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
#include <vector>

namespace sim {

class KorvanSimulator {
 public:
  // The clock (seconds) that measurement and real times follow; tests pass
  // the same virtual clock the driver runs on.
  using Clock = std::function<double()>;
  explicit KorvanSimulator(Clock clock = {});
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
  // The fraction of the real time the detector is live (0..1].
  void SetLiveFraction(double fraction);
  // Waits this long (real time) before each reply, as a slow instrument
  // does; zero answers at once.
  void SetReplyDelay(std::chrono::milliseconds delay);

 private:
  void Run();
  std::string Answer(const std::string& line, bool& sendBlock);
  void Accumulate(double now);
  double Now() const;
  void Send(const std::string& text);
  void SendBytes(const uint8_t* data, size_t n);
  std::vector<uint32_t> Block();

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
  double liveFraction_ = 0.9;
  std::vector<double> counts_;
  std::mt19937_64 random_{20081111};
};

}  // namespace sim
