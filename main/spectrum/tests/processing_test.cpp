// Background fit, deconvolution, peak location and the fill fit, on small
// hand-made spectra and on synthetic spectra with real line energies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "synthetic.h"
#include "velrixeds/processing.h"

using namespace velrixeds;

namespace {

const std::vector<synthetic::LineSpec> kLines = {
    {"Ca", atomdata::KShell, 1, 900.0}, {"Fe", atomdata::KShell, 1, 3000.0},
    {"Cu", atomdata::KShell, 1, 1500.0}, {"Pb", atomdata::LShell, 3, 700.0}};

TEST(ChannelMap, MappingRoundsHalfAwayFromZeroAndClamps) {
  struct Row { double gain, offset; unsigned n; double e; double bin; int nearest; } rows[] = {
      {10, 0, 100, 5.0, 0.0, 0},        // centre of channel 0
      {10, 0, 100, 20.0, 1.5, 2},       // a tie goes up
      {10, 0, 100, -50.0, 0.0, 0},      // below the range
      {10, 0, 100, 5000.0, 99.0, 99},   // above it
      {10, -20, 100, 9.9, 2.49, 2},
      {0, 0, 100, 5.0, -1.0, -1},       // no gain
      {10, 0, 0, 5.0, -1.0, -1},        // no channels
  };
  for (const auto& r : rows) {
    const ChannelMap m{r.gain, r.offset, r.n};
    EXPECT_NEAR(m.GetBinNum(r.e), r.bin, 1e-12) << r.e;
    EXPECT_EQ(m.GetNearestPt(r.e), r.nearest) << r.e;
  }
  EXPECT_EQ(RoundHalfAway(-0.5), -1);
  EXPECT_EQ(RoundHalfAway(-0.49), 0);
  EXPECT_EQ((ChannelMap{10, 600, 100}.GetMinEnergy()), 600.0);
  EXPECT_EQ((ChannelMap{10, -20, 100}.GetMinEnergy()), 500.0);
  EXPECT_EQ((ChannelMap{10, 0, 100}.GetBinMin()), 50u);
}

// --- Background --------------------------------------------------------------

TEST(FitBackground, SmallCases) {
  EXPECT_TRUE(FitBackground({}, 0).empty());

  std::vector<uint32_t> flat(400, 100);
  auto b = FitBackground(flat, 0);
  EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](uint32_t v) { return v == 100; }));

  flat[200] = 10000;  // a one-channel spike is dropped and the background stays flat
  b = FitBackground(flat, 0);
  EXPECT_EQ(b[200], 100u);
  EXPECT_EQ(b[10], 100u);

  // Offset 0 and gain 10 eV: the fit starts at channel 50 and the channels
  // below copy it, even where the counts there differ.
  std::vector<uint32_t> ramp(300);
  for (unsigned i = 0; i < ramp.size(); ++i) ramp[i] = 1000 - 2 * i;
  const unsigned i0 = ChannelMap{10, 0, 300}.GetBinMin();
  ASSERT_EQ(i0, 50u);
  b = FitBackground(ramp, i0);
  EXPECT_NEAR(b[50], 900.0, 2.0);
  for (unsigned i = 0; i < 50; ++i) ASSERT_EQ(b[i], b[50]);
  EXPECT_NEAR(b[250], 500.0, 2.0);
}

TEST(FitBackground, FewChannelsAndEmptyCountsFinish) {
  // Fewer fitted channels than coefficients, and spectra without counts.
  for (unsigned n : {1u, 5u, 21u, 22u, 30u}) {
    std::vector<uint32_t> c(n);
    for (unsigned i = 0; i < n; ++i) c[i] = 50 + (i % 3) * 10;
    const auto b = FitBackground(c, 0);
    ASSERT_EQ(b.size(), n);
    for (unsigned i = 0; i < n; ++i) EXPECT_LE(std::abs(double(b[i]) - c[i]), 30.0) << n;
    const auto z = FitBackground(std::vector<uint32_t>(n, 0), 0);
    EXPECT_TRUE(std::all_of(z.begin(), z.end(), [](uint32_t v) { return v == 0; }));
  }
}

TEST(FitBackground, FollowsTheContinuumUnderRealPeaks) {
  const auto s = synthetic::Make(2048, kLines, 17);
  const ChannelMap map{s.gain, s.offset, 2048};
  const auto b = FitBackground(s.counts, map.GetBinMin());
  double worst = 0.0;
  for (unsigned i = map.GetBinMin() + 20; i < 1900; ++i) {
    const double dev = std::fabs(b[i] - s.continuum[i]) / std::sqrt(s.continuum[i]);
    worst = std::max(worst, dev);
  }
  EXPECT_LT(worst, 3.0);
  // Under the Fe Ka peak the background is the continuum, not the peak.
  const int fe = map.GetNearestPt(s.lineKeV[1] * 1000.0);
  EXPECT_LT(std::fabs(b[fe] - s.continuum[fe]), 3.0 * std::sqrt(s.continuum[fe]));
}

// --- Deconvolution -----------------------------------------------------------

TEST(BayesDeconvolution, LengthAndDeltaAndZeroGain) {
  struct { unsigned n, L; } rows[] = {{0, 2}, {1, 2}, {2, 4}, {1000, 1024}, {1024, 2048}, {4095, 4096}};
  for (auto r : rows) EXPECT_EQ(BayesLength(r.n), r.L) << r.n;

  // A delta is its own deconvolution: b is the kernel, the ratio is 1/g(0)
  // at the delta only, and the correction there is exactly 1.
  std::vector<uint32_t> delta(1000, 0);
  delta[400] = 5000;
  const auto out = BayesDeconvolution(delta, {}, 50, 10.0);
  ASSERT_EQ(out.size(), delta.size());
  EXPECT_EQ(out[400], 5000u);
  EXPECT_EQ(std::accumulate(out.begin(), out.end(), 0ull), 5000ull);

  const auto zero = BayesDeconvolution(delta, {}, 0, 0.0);
  EXPECT_TRUE(std::all_of(zero.begin(), zero.end(), [](uint32_t v) { return v == 0; }));
}

TEST(BayesDeconvolution, SharpensPeaksAndKeepsTheirCounts) {
  const auto s = synthetic::Make(2048, kLines, 5);
  const ChannelMap map{s.gain, s.offset, 2048};
  const unsigned i0 = map.GetBinMin();
  const auto bck = FitBackground(s.counts, i0);
  const auto out = BayesDeconvolution(s.counts, bck, i0, s.gain);
  double net = 0, sum = 0;
  for (unsigned i = i0; i < 2048; ++i) {
    net += std::max(0.0, double(s.counts[i]) - bck[i]);
    sum += out[i];
  }
  EXPECT_NEAR(sum / net, 1.0, 0.01);
  for (unsigned i = 0; i < i0; ++i) EXPECT_EQ(out[i], 0u);
  const int fe = map.GetNearestPt(s.lineKeV[1] * 1000.0);
  EXPECT_GT(out[fe], s.counts[fe] - bck[fe]);  // the top rises as the peak narrows
}

// --- Peak location -----------------------------------------------------------

std::vector<uint32_t> Gaussians(unsigned n, std::vector<std::pair<double, double>> peaks, double base = 0) {
  std::vector<uint32_t> c(n);
  for (unsigned i = 0; i < n; ++i) {
    double v = base;
    for (auto [centre, height] : peaks) v += height * std::exp(-0.5 * std::pow((i - centre) / 4.0, 2));
    c[i] = static_cast<uint32_t>(std::lround(v));
  }
  return c;
}

TEST(LocatePeakChannels, SmallCases) {
  EXPECT_TRUE(LocatePeakChannels(std::vector<uint32_t>{100, 200}).empty());
  EXPECT_TRUE(LocatePeakChannels(std::vector<uint32_t>(50, 9)).empty());  // 9 is not above 3 sqrt(9)
  EXPECT_EQ(LocatePeakChannels(std::vector<uint32_t>{0, 10, 0}), std::vector<unsigned>{1});

  const auto two = LocatePeakChannels(Gaussians(200, {{50, 400}, {140, 900}}));
  EXPECT_EQ(two, (std::vector<unsigned>{140, 50}));
  // Equal tops: the lower channel first.
  const auto equal = LocatePeakChannels(Gaussians(200, {{60, 500}, {150, 500}}));
  ASSERT_EQ(equal.size(), 2u);
  EXPECT_EQ(equal[0], 60u);
}

TEST(LocatePeakChannels, FindsTheLinesPutIntoANoisySpectrum) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const auto s = synthetic::Make(2048, kLines, seed);
    const ChannelMap map{s.gain, s.offset, 2048};
    const auto found = LocatePeakChannels(s.counts);
    ASSERT_FALSE(found.empty());
    EXPECT_NEAR(found[0], map.GetNearestPt(s.lineKeV[1] * 1000.0), 2) << "Fe Ka is the largest";
    for (double keV : s.lineKeV) {
      const int want = map.GetNearestPt(keV * 1000.0);
      const bool hit = std::any_of(found.begin(), found.end(), [&](unsigned p) { return std::abs(int(p) - want) <= 2; });
      EXPECT_TRUE(hit) << keV << " keV, seed " << seed;
    }
  }
}

// --- Fill fit ----------------------------------------------------------------

TEST(FillFit, LineAreaAndRefusedRegions) {
  std::vector<uint32_t> c = {10, 10, 20, 30, 20, 10, 10};
  FillFitInput in{c, ChannelMap{20.0, 0.0, 7}, 2.0, false, false};

  FillFitStruct fill;
  fill.firstChannel = 1;
  fill.lastChannel = 5;
  ASSERT_TRUE(ComputeFillFit(fill, in));
  EXPECT_NEAR(fill.coefficients[1], 0.0, 1e-12);
  EXPECT_NEAR(fill.coefficients[0], 10.0, 1e-9);
  EXPECT_NEAR(fill.area, (10 + 20 + 10) * 20.0 * 0.001, 1e-12);
  EXPECT_NEAR(ComputeFillBck(fill, in.map, 3), 10.0, 1e-9);
  // Reversed ends give the same area.
  std::swap(fill.firstChannel, fill.lastChannel);
  EXPECT_NEAR(ComputeFillArea(fill, c, 20.0), 0.8, 1e-12);

  // logY with counts per second: the line passes through log10 of the end
  // values (-5 for 0); the area still comes from the raw counts.
  c[5] = 0;
  in.logY = in.showCPS = true;
  FillFitStruct logFill;
  logFill.firstChannel = 1;
  logFill.lastChannel = 5;
  ASSERT_TRUE(ComputeFillFit(logFill, in));
  EXPECT_NEAR(ComputeFillBck(logFill, in.map, 1), std::log10(5.0), 1e-9);
  EXPECT_NEAR(ComputeFillBck(logFill, in.map, 5), -5.0, 1e-9);
  EXPECT_NEAR(logFill.area, ComputeFillArea(logFill, c, 20.0), 1e-12);

  struct { int first, last; size_t coefs; } refused[] = {
      {3, 3, 2},   // equal ends: no line
      {2, -1, 2},  // released without a move
      {-1, 4, 2},
      {2, 7, 2},   // beyond the last channel
      {1, 5, 3},   // not a straight-line record
  };
  for (auto r : refused) {
    FillFitStruct f;
    f.firstChannel = r.first;
    f.lastChannel = r.last;
    f.coefficients.resize(r.coefs, 0.0);
    EXPECT_FALSE(ComputeFillFit(f, in)) << r.first << " " << r.last;
    if (r.coefs == 2) {
      EXPECT_EQ(ComputeFillArea(f, c, 20.0), 0.0);
    }
  }
}

}  // namespace
