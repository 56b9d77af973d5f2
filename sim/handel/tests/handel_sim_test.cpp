// The simulated Handel detector's spectrum: the sample's lines where their
// energies put them, Poisson counts that grow with the live time, another
// sample named by a test.
#include "sim/handel_sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <numeric>
#include <string>
#include <vector>

#include "devices/clock.h"
#include "devices/vendor/handel_api.h"

extern "C" {
int xiaInitHandel();
int xiaNewFirmware(char*);
int xiaAddFirmwareItem(char*, char*, void*);
int xiaNewDetector(char*);
int xiaAddDetectorItem(char*, char*, void*);
int xiaNewModule(char*);
int xiaAddModuleItem(char*, char*, void*);
int xiaStartSystem();
int xiaSetAcquisitionValues(int, char*, void*);
int xiaStartRun(int, unsigned short);
int xiaGetRunData(int, char*, void*);
}

namespace {

// One Saturn module with one reset detector, 2048 bins of 10 eV, a real
// time preset of 100 s.
class HandelSimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDeviceClock(&clock_);
    SimHandelReset();
    SimHandelSetCountRate(20000.0, 0.1);
    ASSERT_EQ(xiaInitHandel(), 0);
    std::string firmware = __FILE__;
    ASSERT_EQ(xiaNewFirmware(C("firmware0")), 0);
    ASSERT_EQ(xiaAddFirmwareItem(C("firmware0"), C("filename"), firmware.data()), 0);
    ASSERT_EQ(xiaNewDetector(C("detector0")), 0);
    unsigned one = 1;
    double gain = 5.0;
    ASSERT_EQ(xiaAddDetectorItem(C("detector0"), C("number_of_channels"), &one), 0);
    ASSERT_EQ(xiaAddDetectorItem(C("detector0"), C("type"), C("reset")), 0);
    ASSERT_EQ(xiaAddDetectorItem(C("detector0"), C("channel0_polarity"), C("+")), 0);
    ASSERT_EQ(xiaAddDetectorItem(C("detector0"), C("channel0_gain"), &gain), 0);
    ASSERT_EQ(xiaNewModule(C("module0")), 0);
    unsigned address = 0x378;
    int chan = 0;
    ASSERT_EQ(xiaAddModuleItem(C("module0"), C("module_type"), C("saturn")), 0);
    ASSERT_EQ(xiaAddModuleItem(C("module0"), C("interface"), C("epp")), 0);
    ASSERT_EQ(xiaAddModuleItem(C("module0"), C("epp_address"), &address), 0);
    ASSERT_EQ(xiaAddModuleItem(C("module0"), C("number_of_channels"), &one), 0);
    ASSERT_EQ(xiaAddModuleItem(C("module0"), C("channel0_alias"), &chan), 0);
    ASSERT_EQ(xiaAddModuleItem(C("module0"), C("channel0_detector"), C("detector0:0")), 0);
    ASSERT_EQ(xiaAddModuleItem(C("module0"), C("firmware_set_all"), C("firmware0")), 0);
    ASSERT_EQ(xiaAddModuleItem(C("module0"), C("firmware_set_chan0"), C("firmware0")), 0);
    ASSERT_EQ(xiaStartSystem(), 0);
    double bins = 2048, width = 10, preset = 100;
    ASSERT_EQ(xiaSetAcquisitionValues(0, C("number_mca_channels"), &bins), 0);
    ASSERT_EQ(xiaSetAcquisitionValues(0, C("mca_bin_width"), &width), 0);
    ASSERT_EQ(xiaSetAcquisitionValues(0, C("preset_runtime"), &preset), 0);
  }
  void TearDown() override {
    SimHandelReset();
    SetDeviceClock(nullptr);
  }
  // A modifiable copy of text that lives as long as the program. (In a
  // deque: a vector moves its strings when it grows, and a short string's
  // characters move with it, so that a pointer handed out before, such as
  // the first argument of a call whose second argument grew the vector,
  // pointed into freed memory.)
  static char* C(const char* text) {
    static std::deque<std::string> kept;
    kept.emplace_back(text);
    return kept.back().data();
  }
  std::vector<uint32_t> Mca() {
    std::vector<uint32_t> counts(2048);
    EXPECT_EQ(xiaGetRunData(0, C("mca"), counts.data()), 0);
    return counts;
  }
  static double Sum(const std::vector<uint32_t>& c, double from, double to) {
    double s = 0;
    for (long b = std::lround(from / 0.01); b <= std::lround(to / 0.01); ++b) s += c[static_cast<size_t>(b)];
    return s;
  }
  ManualClock clock_;
};

TEST_F(HandelSimulatorTest, CountsGrowAsPoissonDrawsOfTheSamplesSpectrum) {
  ASSERT_EQ(xiaStartRun(0, 0), 0);
  clock_.Delay(25000, nullptr);
  const std::vector<uint32_t> quarter = Mca();
  clock_.Delay(75000, nullptr);
  const std::vector<uint32_t> full = Mca();
  // 20000 events a second over 90 s of live time, in the spectrum's range.
  const double total = std::accumulate(full.begin(), full.end(), 0.0);
  EXPECT_NEAR(total, 20000 * 90.0, 0.03 * 20000 * 90.0);
  // Iron and copper K-alpha; nothing of chromium.
  const double fe = Sum(full, 6.34, 6.46), cu = Sum(full, 7.99, 8.11), cr = Sum(full, 5.35, 5.47);
  EXPECT_GT(fe, 50 * cr);
  EXPECT_GT(cu, 50 * cr);
  // Counts only grow, and the quarter holds about a quarter.
  for (size_t b = 0; b < full.size(); ++b) ASSERT_LE(quarter[b], full[b]) << b;
  EXPECT_NEAR(Sum(quarter, 6.34, 6.46) / fe, 0.25, 0.01);
  // Poisson: the second read-out's increments scatter about 3 x the first's.
  double n = 0, z = 0;
  for (size_t b = 0; b < full.size(); ++b)
    if (quarter[b] > 100) {
      const double expected = 3.0 * quarter[b];
      z += std::pow((full[b] - quarter[b]) - expected, 2) / (expected + 9.0 * quarter[b]);
      n += 1;
    }
  ASSERT_GT(n, 100);
  EXPECT_NEAR(z / n, 1.0, 0.3);
}

TEST_F(HandelSimulatorTest, ATestNamesAnotherSample) {
  EXPECT_EQ(SimHandelSetSample("bronze-of-nowhere"), -1);
  ASSERT_EQ(SimHandelSetSample("Cr:100"), 0);
  ASSERT_EQ(xiaStartRun(0, 0), 0);
  clock_.Delay(10000, nullptr);
  const std::vector<uint32_t> c = Mca();
  EXPECT_GT(Sum(c, 5.35, 5.47), 50 * Sum(c, 6.34, 6.46));
}

}  // namespace
