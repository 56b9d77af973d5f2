// The simulated spectrometer as a driver meets it over its line: the
// spectrum of the sample in the beam, its energy scale, the dead time, the
// sample changer and the samples' text.
#include "sim/korvan_simulator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace {

using sim::KorvanSimulator;

constexpr double kRangeKeV = 20.0;
constexpr double kWidthKeV = kRangeKeV / 4096;

class SimulatorLine : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_ = std::make_unique<KorvanSimulator>([this] { return now_; });
    std::string error;
    ASSERT_TRUE(sim_->Start(&error)) << error;
    fd_ = ::open(sim_->DevicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd_, 0);
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    tcsetattr(fd_, TCSANOW, &t);
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
    sim_->Stop();
  }

  // One command and its reply line, without CR.
  std::string Ask(const std::string& command) {
    const std::string line = "$" + command + "\r";
    EXPECT_EQ(::write(fd_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    std::string reply;
    char c = 0;
    while (Read(&c, 1) && c != '\r') reply += c;
    return reply;
  }
  bool Read(char* out, size_t n) {
    size_t got = 0;
    while (got < n) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return false;
      const ssize_t r = ::read(fd_, out + got, n - got);
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  }
  std::vector<uint32_t> Spectrum() {
    EXPECT_EQ(Ask("SS 0 1 1 4096"), "!SS");
    std::vector<unsigned char> bytes(16384);
    EXPECT_TRUE(Read(reinterpret_cast<char*>(bytes.data()), bytes.size()));
    std::vector<uint32_t> counts(4096);
    for (size_t c = 0; c < counts.size(); ++c)
      counts[c] = (uint32_t{bytes[4 * c]} << 24) | (uint32_t{bytes[4 * c + 1]} << 16) |
                  (uint32_t{bytes[4 * c + 2]} << 8) | bytes[4 * c + 3];
    return counts;
  }
  // The tube on at kV and mA, the shutter open, a 20 keV range, a 1 kHz
  // zero peak, and a real-time measurement of `seconds` started now.
  void Measure(double kV, double mA, double seconds, bool shutter = true) {
    EXPECT_EQ(Ask("HV UP " + std::to_string(std::lround(kV * 1000))), "!HV UP " + std::to_string(std::lround(kV * 1000)));
    EXPECT_EQ(Ask("HV IP " + std::to_string(std::lround(mA * 1000))), "!HV IP " + std::to_string(std::lround(mA * 1000)));
    EXPECT_EQ(Ask("HV +"), "!HV +");
    EXPECT_EQ(Ask(shutter ? "XR +" : "XR -"), shutter ? "!XR +" : "!XR -");
    EXPECT_EQ(Ask("SE 1"), "!SE");
    EXPECT_EQ(Ask("NP 100"), "!NP");
    EXPECT_EQ(Ask("MT " + std::to_string(std::lround(seconds * 1000))), "!MT");
  }
  static double Sum(const std::vector<uint32_t>& c, double fromKeV, double toKeV) {
    double s = 0;
    for (long i = Channel(fromKeV); i <= Channel(toKeV); ++i) s += c[static_cast<size_t>(i)];
    return s;
  }
  static long Channel(double keV) { return KorvanSimulator::kZeroChannel + std::lround(keV / kWidthKeV); }
  // The count-weighted channel of the peak near E: over 30 channels either
  // side of its highest channel (of the counts averaged over 9).
  static double Centroid(const std::vector<uint32_t>& c, double keV) {
    const auto smooth = [&](long i) {
      double s = 0;
      for (long k = i - 4; k <= i + 4; ++k) s += c[static_cast<size_t>(k)];
      return s;
    };
    long top = Channel(keV) - 40;
    for (long i = top; i <= Channel(keV) + 40; ++i)
      if (smooth(i) > smooth(top)) top = i;
    double s = 0, w = 0;
    for (long i = top - 30; i <= top + 30; ++i) {
      s += static_cast<double>(c[static_cast<size_t>(i)]) * i;
      w += c[static_cast<size_t>(i)];
    }
    return s / w;
  }
  static double ZeroPeak(const std::vector<uint32_t>& c) {
    return std::accumulate(c.begin() + 70, c.begin() + 123, 0.0);
  }

  double now_ = 1000.0;
  std::unique_ptr<KorvanSimulator> sim_;
  int fd_ = -1;
};

// A steel in the beam: its lines where their energies put them, so that a
// two-point calibration on Cr Ka and Ni Ka finds 0 keV at the zero channel
// and the channel width of the range; counts that grow with the time; the
// live time the zero peak gives, below the real time.
TEST_F(SimulatorLine, TheSteelsSpectrumStandsOnTheRangesEnergyScale) {
  ASSERT_TRUE(sim_->MoveTo(4));  // austenitic-steel
  Measure(40, 0.5, 100);
  now_ += 50;
  const std::vector<uint32_t> half = Spectrum();
  now_ += 50;
  const std::vector<uint32_t> full = Spectrum();
  EXPECT_EQ(Ask("FP"), "!FP +");
  EXPECT_EQ(Ask("MS"), "!MS 100000");
  const double fe = Sum(full, 6.30, 6.50), between = Sum(full, 5.60, 5.80);
  EXPECT_GT(fe, 20 * between);
  EXPECT_NEAR(Sum(half, 6.30, 6.50) / fe, 0.5, 0.02);
  // Ka centroids at the lines' probability-weighted energies (Cr 5.4116, Ni 7.4745 keV).
  const double cr = Centroid(full, 5.4116), ni = Centroid(full, 7.4745);
  const double gain = (7.4745 - 5.4116) / (ni - cr);
  const double offset = 5.4116 - (cr + 0.5) * gain;
  EXPECT_NEAR(gain / kWidthKeV, 1.0, 0.001);
  EXPECT_NEAR(offset + (KorvanSimulator::kZeroChannel + 0.5) * gain, 0.0, 0.005);
  // Live time from the 1 kHz zero peak: the simulator's, a few % below the real time.
  EXPECT_NEAR(ZeroPeak(full) / 1000.0, sim_->LiveSeconds(), 0.002);
  EXPECT_LT(sim_->LiveSeconds(), 99.0);
  EXPECT_GT(sim_->LiveSeconds(), 80.0);
  EXPECT_TRUE(sim_->ModelError().empty()) << sim_->ModelError();
}

// The dead time grows with the tube current and with the flux of the
// instrument; with the shutter closed no X-rays reach the sample and the
// detector is live throughout. The counts follow the input rate times the
// live share.
TEST_F(SimulatorLine, DeadTimeFollowsTheCountRate) {
  struct Case {
    double mA;
    bool shutter;
    double flux;
  };
  const Case cases[] = {{0.0, true, 1}, {0.2, true, 1}, {1.0, true, 1}, {1.0, false, 1}, {1.0, true, 8}};
  constexpr size_t n = std::size(cases);
  double dead[n];
  double counts[n];
  for (size_t k = 0; k < n; ++k) {
    ASSERT_TRUE(sim_->SetFluxFactor(cases[k].flux));
    Measure(40, cases[k].mA, 10, cases[k].shutter);
    now_ += 10;
    const std::vector<uint32_t> s = Spectrum();
    dead[k] = 1.0 - sim_->LiveSeconds() / 10.0;
    counts[k] = std::accumulate(s.begin(), s.end(), 0.0) - ZeroPeak(s);
  }
  EXPECT_EQ(dead[0], 0.0);
  EXPECT_EQ(counts[0], 0.0);
  EXPECT_GT(dead[1], 0.0);
  EXPECT_GT(dead[2], 3 * dead[1]);
  EXPECT_NEAR(counts[2] / counts[1], 5.0 * (1 - dead[2]) / (1 - dead[1]), 0.3);
  EXPECT_EQ(dead[3], 0.0);
  EXPECT_EQ(counts[3], 0.0);
  EXPECT_GT(dead[4], 3 * dead[2]);
  // At eight times the rate pile-up merges a tenth of the events in pairs.
  const double expected = 8.0 * (1 - dead[4]) / (1 - dead[2]);
  EXPECT_LT(counts[4] / counts[2], expected);
  EXPECT_GT(counts[4] / counts[2], 0.85 * expected);
  for (double refused : {0.0, -1.0, std::nan("")}) EXPECT_FALSE(sim_->SetFluxFactor(refused)) << refused;
}

// The sample changer: positions answer over the line, a move changes the
// spectrum (pure Cr has no Fe), a position it lacks is refused.
TEST_F(SimulatorLine, TheSampleChangerMovesBetweenItsPositions) {
  EXPECT_EQ(Ask("SN?"), "!SN? 6");
  EXPECT_EQ(Ask("SC?"), "!SC? 1");
  EXPECT_EQ(Ask("SC 9"), "!ER SC 9");
  EXPECT_EQ(Ask("SC 3"), "!SC");
  EXPECT_EQ(Ask("SC?"), "!SC? 3");
  EXPECT_EQ(sim_->SamplePosition(), 3);
  Measure(40, 0.5, 20);
  now_ += 20;
  const std::vector<uint32_t> cr = Spectrum();
  EXPECT_EQ(Ask("SC 1"), "!SC");
  Measure(40, 0.5, 20);
  now_ += 20;
  const std::vector<uint32_t> steel = Spectrum();
  EXPECT_GT(Sum(cr, 5.35, 5.47), 10 * Sum(cr, 6.34, 6.46));
  EXPECT_GT(Sum(steel, 6.34, 6.46), 2 * Sum(steel, 5.35, 5.47));
}

// The samples' text: family names and layer stacks read; a text that does
// not read changes nothing and says which line and why.
TEST(SimulatorSamples, TheSamplesTextReadsOrSaysWhy) {
  KorvanSimulator sim;
  std::string error;
  ASSERT_TRUE(sim.LoadSamplesText("# changer\n2 coated Ni:100@0.00089 / Fe:70,Cr:18,Ni:12\n5 cr pure-Cr\n", &error))
      << error;
  const auto samples = sim.Samples();
  ASSERT_EQ(samples.size(), 2u);
  ASSERT_EQ(samples.at(2).layers.size(), 2u);
  EXPECT_DOUBLE_EQ(samples.at(2).layers[0].massThickness, 0.00089);
  EXPECT_EQ(samples.at(2).layers[1].composition.size(), 3u);
  EXPECT_EQ(samples.at(5).layers[0].composition[0].element, "Cr");
  EXPECT_EQ(sim.SamplePosition(), 2) << "the first position when the old one is gone";
  struct Case {
    const char* text;
    const char* why;
  };
  const Case bad[] = {
      {"x steel-std-1\n", "line 1: the line does not begin with a position"},
      {"1 steel\n", "line 1: a position needs a name and a sample"},
      {"1 a bronze\n", "line 1: \"bronze\" is neither"},
      {"1 a Fe:abc\n", "line 1: \"Fe:abc\" is not El:wt"},
      {"1 a Ni:100 / Fe:100\n", "line 1: only the last layer"},
      {"1 a Ni:100@-1\n", "line 1: the mass thickness"},
      {"1 a pure-Fe\n# \n1 b pure-Cr\n", "line 3: position 1 is given twice"},
      {"# nothing\n", "no sample positions"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(sim.LoadSamplesText(c.text, &error));
    EXPECT_EQ(error.rfind(c.why, 0), 0u) << error;
  }
  EXPECT_EQ(sim.Samples().size(), 2u);
  EXPECT_FALSE(sim.LoadSamples("/nonexistent/samples.txt", &error));
  // The file beside the simulator reads.
  EXPECT_TRUE(sim.LoadSamples(KORVANSIM_SAMPLES_FILE, &error)) << error;
}

}  // namespace
