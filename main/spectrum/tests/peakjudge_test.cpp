// What peak location keeps of the walk's marks: twins of one peak, marks
// below the processing range and marks that the counts do not carry are
// set aside; real peaks, strong and weak, stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "velrixeds/processing.h"

using namespace velrixeds;

namespace {

constexpr double kGain = 10.0;  // eV per channel
constexpr unsigned kChannels = 2048;
const ChannelMap kMap{kGain, 0.0, kChannels};
const DetectorResolution kDetector;

// Mean counts per channel: a continuum plus Gaussian peaks of the
// detector's width (energy keV, counts at the top).
struct LineModel {
  std::function<double(double keV)> continuum = [](double) { return 40.0; };
  std::vector<std::pair<double, double>> peaks;
  std::vector<double> Means() const {
    std::vector<double> m(kChannels);
    for (unsigned i = 0; i < kChannels; ++i) {
      const double e = kMap.GetEnergy(i);
      m[i] = continuum(e / 1000.0);
      for (auto [keV, top] : peaks) {
        const double f = kDetector.FwhmEV(keV * 1000.0);
        const double d = e - keV * 1000.0;
        m[i] += top * std::exp(-2.772588722239781 * d * d / (f * f));
      }
    }
    return m;
  }
};

std::vector<uint32_t> Poisson(const std::vector<double>& means, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> c(means.size());
  for (size_t i = 0; i < means.size(); ++i)
    c[i] = static_cast<uint32_t>(std::poisson_distribution<long>(std::max(means[i], 0.0))(rng));
  return c;
}

std::vector<double> Energies(const std::vector<unsigned>& channels) {
  std::vector<double> e;
  for (unsigned p : channels) e.push_back(kMap.GetEnergy(p) / 1000.0);
  std::sort(e.begin(), e.end());
  return e;
}

}  // namespace

TEST(PeakJudgement, KeepsThePeaksAndSetsAsideWhatIsNoPeak) {
  struct Case {
    const char* name;
    LineModel model;
    // The continuum as the fitted background would give it (empty: none).
    bool withBackground;
    std::vector<double> peaksKeV;  // what must be found, each once
    bool walkMarksMore;            // the walk alone marks more than these
    // A change to the counts after the noise (none when empty).
    std::function<void(std::vector<uint32_t>&)> change = {};
  };
  // A dip of five standard deviations two channels wide at a peak's top.
  auto notch = [](std::vector<uint32_t>& counts) {
    const int top = kMap.GetNearestPt(6400.0);
    for (int j : {top, top + 1}) counts[static_cast<size_t>(j)] -= static_cast<uint32_t>(5.0 * std::sqrt(3040.0));
  };
  LineModel notched;  // one peak whose top a counting dip splits
  notched.peaks = {{6.40, 3000.0}};
  LineModel zero;  // the detector's zero peak below the range, and one line
  zero.peaks = {{0.0, 20000.0}, {3.69, 1500.0}};
  LineModel tail;  // a steep falling continuum, the tail of a scatter peak
  tail.continuum = [](double keV) { return 90.0 * std::exp(-(keV - 5.0) * 1.2) + 2.0; };
  LineModel beside;  // a weak line two FWHM beside a strong one, and a lone weak line
  beside.peaks = {{8.04, 20000.0}, {8.34, 600.0}, {12.0, 120.0}};
  LineModel noise;  // only a flat continuum with its counting noise
  noise.continuum = [](double) { return 60.0; };
  const Case cases[] = {
      {"one peak with a notch in its top", notched, true, {6.40}, true, notch},
      {"zero peak below the range", zero, true, {3.69}, true},
      {"noise on a steep tail with a background of zeros", tail, false, {}, true},
      {"weak lines beside a strong one and alone", beside, true, {8.04, 8.34, 12.0}, false},
      {"flat noise", noise, true, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> means = c.model.Means();
    std::vector<uint32_t> counts = Poisson(means, 7);
    if (c.change) c.change(counts);
    std::vector<uint32_t> bck;
    if (c.withBackground)
      for (unsigned i = 0; i < kChannels; ++i) bck.push_back(static_cast<uint32_t>(std::lround(c.model.continuum(kMap.GetEnergy(i) / 1000.0))));
    else
      bck.assign(kChannels, 0);

    const std::vector<unsigned> walk = LocatePeakChannels(counts);
    const std::vector<double> found = Energies(LocatePeakChannels(counts, bck, kMap));
    if (c.walkMarksMore) {
      EXPECT_GT(walk.size(), found.size());
    }
    for (double want : c.peaksKeV) {
      const double reach = kDetector.FwhmEV(want * 1000.0) / 2000.0;
      EXPECT_EQ(std::count_if(found.begin(), found.end(), [&](double e) { return std::fabs(e - want) < reach; }), 1)
          << want << " keV";
    }
    EXPECT_EQ(found.size(), c.peaksKeV.size());
    for (size_t i = 1; i < found.size(); ++i)
      EXPECT_GE((found[i] - found[i - 1]) * 1000.0, 0.5 * kDetector.FwhmEV(found[i] * 1000.0));
    for (double e : found) EXPECT_GE(e * 1000.0, kMap.GetMinEnergy());
  }
}

TEST(PeakJudgement, VerdictsOfHandPlacedMarks) {
  LineModel m;
  m.peaks = {{5.0, 4000.0}};
  const std::vector<uint32_t> counts = Poisson(m.Means(), 3);
  const std::vector<uint32_t> bck(kChannels, 40);
  const unsigned top = static_cast<unsigned>(kMap.GetNearestPt(5000.0));
  const unsigned low = static_cast<unsigned>(kMap.GetNearestPt(300.0));
  const unsigned flat = static_cast<unsigned>(kMap.GetNearestPt(15000.0));
  const std::vector<unsigned> marks = {top, top + 3, low, flat};
  const std::vector<MarkVerdict> v = JudgePeakChannels(marks, counts, bck, kMap, kDetector);
  EXPECT_EQ(v, (std::vector<MarkVerdict>{MarkVerdict::Peak, MarkVerdict::Twin, MarkVerdict::BelowRange,
                                         MarkVerdict::NotSignificant}));
  // Without a calibration nothing can be judged: every mark stays.
  const std::vector<MarkVerdict> uncalibrated = JudgePeakChannels(marks, counts, bck, ChannelMap{0.0, 0.0, kChannels}, kDetector);
  EXPECT_TRUE(std::all_of(uncalibrated.begin(), uncalibrated.end(), [](MarkVerdict x) { return x == MarkVerdict::Peak; }));
}

TEST(PeakJudgement, ResolutionOfASiliconDetector) {
  EXPECT_NEAR(kDetector.FwhmEV(5895.0), 130.0, 0.5);
  const DetectorResolution wide = DetectorResolution::FromFwhm(150.0, 5895.0);
  EXPECT_NEAR(wide.FwhmEV(5895.0), 150.0, 1e-9);
  EXPECT_GT(wide.FwhmEV(17000.0), wide.FwhmEV(5895.0));
  EXPECT_EQ(DetectorResolution::FromFwhm(50.0, 5895.0).noiseEV, 0.0);  // narrower than the statistics allow
}
