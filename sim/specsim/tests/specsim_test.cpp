// The spectrum generator: where its peaks stand and how wide they are, the
// escape and sum peaks, the counts and their statistics, the family, the
// spectrum text and the measured spectrum's calibration.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numeric>

#include "specsim/specsim.h"
#include "velrixeds/exchange.h"

namespace {

using specsim::PeakKind;
using specsim::Recipe;
using specsim::Spectrum;

// A recipe whose peaks are plain Gaussians: no tail, shelf, escape or
// pile-up, no zero peak, no noise.
Recipe Clean(const std::string& name) {
  Recipe r = specsim::FamilyRecipe(name);
  r.detector.tailFraction = r.detector.shelfFraction = 0.0;
  r.detector.escape = r.detector.pileUp = false;
  r.detector.zeroPeakRateCps = 0.0;
  r.acquisition.noise = false;
  return r;
}

// Sum over channels [lo, hi] of a - b.
double Excess(const std::vector<double>& a, const std::vector<double>& b, long lo, long hi) {
  double s = 0.0;
  for (long i = std::max(0L, lo); i <= hi && i < static_cast<long>(a.size()); ++i) s += a[i] - b[i];
  return s;
}

// The FWHM law written out independently: noise^2 + 2.355^2 * 3.65 eV * 0.115 * E.
double LawFwhmKeV(double noiseEV, double e) {
  return std::sqrt(noiseEV * noiseEV + 2.355 * 2.355 * 3.65 * 0.115 * e * 1000.0) / 1000.0;
}

// A monochromatic beam on a pure element puts its Ka doublet on a flat
// nothing: the channel counts' centroid and variance around the doublet
// must match the lines' energies and the resolution law.
struct ShapeCase {
  const char* element;
  double beamKeV, noiseEV, gainEV, offsetEV;
};

TEST(SpecSimPeaks, KAlphaCentroidAndWidthFollowTheLines) {
  const ShapeCase cases[] = {
      {"Ti", 10.0, 90.0, 10.0, 0.0},
      {"Cu", 17.5, 130.0, 5.0, -40.0},
      {"Sn", 40.0, 150.0, 20.0, 15.0},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.element);
    Recipe r = Clean(std::string("pure-") + c.element);
    r.excitation.monochromatic = true;
    r.excitation.energyKeV = c.beamKeV;
    r.detector.noiseEV = c.noiseEV;
    r.acquisition.gainEV = c.gainEV;
    r.acquisition.offsetEV = c.offsetEV;
    r.acquisition.channels = 4096;
    r.acquisition.monoBackgroundShare = 0.0;
    const Spectrum s = specsim::Simulate(r);
    const specsim::Peak* ka1 = s.FindPeak(PeakKind::Fluorescence, std::string(c.element) + " Ka1");
    const specsim::Peak* ka2 = s.FindPeak(PeakKind::Fluorescence, std::string(c.element) + " Ka2");
    ASSERT_TRUE(ka1 && ka2);
    // Ka1 lies above Ka2 and carries about twice its counts.
    EXPECT_GT(ka1->energyKeV, ka2->energyKeV);
    EXPECT_NEAR(ka1->counts / ka2->counts, 2.0, 0.25);
    EXPECT_NEAR(ka1->fwhmKeV, LawFwhmKeV(c.noiseEV, ka1->energyKeV), 1e-6);
    const double w1 = ka1->counts, w2 = ka2->counts;
    const double mean = (w1 * ka1->energyKeV + w2 * ka2->energyKeV) / (w1 + w2);
    const double sigma = LawFwhmKeV(c.noiseEV, mean) / 2.3548;
    const double spread = (w1 * std::pow(ka1->energyKeV - mean, 2) + w2 * std::pow(ka2->energyKeV - mean, 2)) / (w1 + w2);
    double n = 0, m1 = 0, m2 = 0;
    for (long i = s.ChannelOf(mean - 4 * sigma); i <= s.ChannelOf(mean + 4 * sigma); ++i) {
      const double e = s.ChannelEnergyKeV(static_cast<double>(i));
      n += s.expected[i];
      m1 += s.expected[i] * e;
      m2 += s.expected[i] * e * e;
    }
    m1 /= n;
    const double var = m2 / n - m1 * m1 - c.gainEV * c.gainEV / 12e6;  // less the channels' own width
    EXPECT_NEAR(m1, mean, 0.05 * c.gainEV / 1000.0);
    EXPECT_NEAR(std::sqrt(var), std::sqrt(sigma * sigma + spread), 0.01 * sigma);
    EXPECT_NEAR(n, w1 + w2, 0.01 * (w1 + w2));
  }
}

// The escape peak stands at E - Si Ka (1.740 keV), with the share of the
// parent that the crystal's escape probability gives; that probability
// follows Reed and Ware's escape fractions for Si, worked by hand from the
// attenuation tables (about 0.5 % at 4.5 keV, 0.25 % at 6.4 keV, 0.1 % at
// 8.6 keV, falling with energy), and is zero below the Si K edge.
struct EscapeCase {
  const char* element;
  const char* line;
  double publishedShare;
};

TEST(SpecSimPeaks, EscapePeaksStandBelowTheirParentsAtTheEscapeShare) {
  EXPECT_NEAR(specsim::SiKaKeV(), 1.740, 0.001);
  EXPECT_EQ(specsim::EscapeProbability(1.7), 0.0);
  EXPECT_GT(specsim::EscapeProbability(1.9), 0.01);
  const EscapeCase cases[] = {{"Ti", "Ti Ka1", 0.0053}, {"Fe", "Fe Ka1", 0.0025}, {"Zn", "Zn Ka1", 0.0011}};
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.element);
    Recipe r = Clean(std::string("pure-") + c.element);
    const Spectrum without = specsim::Simulate(r);
    r.detector.escape = true;
    const Spectrum with = specsim::Simulate(r);
    const specsim::Peak* parent = with.FindPeak(PeakKind::Fluorescence, c.line);
    const specsim::Peak* escape = with.FindPeak(PeakKind::Escape, c.line);
    ASSERT_TRUE(parent && escape);
    EXPECT_NEAR(escape->energyKeV, parent->energyKeV - 1.740, 0.001);
    const double p = specsim::EscapeProbability(parent->energyKeV);
    EXPECT_NEAR(p, c.publishedShare, 0.3 * c.publishedShare);
    EXPECT_NEAR(escape->counts / (parent->counts + escape->counts), p, 1e-6);
    // In the channels: what the escape on adds around E - 1.74 keV is the
    // escape peaks of the Ka and Kb lines there, at the model's shares.
    const long lo = with.ChannelOf(escape->energyKeV - 2 * escape->fwhmKeV);
    const long hi = with.ChannelOf(escape->energyKeV + 2 * escape->fwhmKeV);
    double escapes = 0.0;
    for (const specsim::Peak& k : with.peaks)
      if (k.kind == PeakKind::Escape && std::fabs(k.energyKeV - escape->energyKeV) < 0.03) escapes += k.counts;
    EXPECT_NEAR(Excess(with.expected, without.expected, lo, hi), escapes, 0.05 * escapes);
  }
}

// Sum peaks: their rate goes with the square of the count rate, so at four
// times the counts in the same real time the Fe Ka + Fe Ka peak grows about
// sixteen times; the counts that pile-up adds near 2 x Fe Ka match the
// reported sum peaks there.
TEST(SpecSimPeaks, SumPeaksGrowWithTheSquareOfTheRate) {
  double perParent[2];
  for (int k = 0; k < 2; ++k) {
    Recipe r = Clean("pure-Fe");
    r.acquisition.totalCounts = k == 0 ? 5e5 : 2e6;
    const Spectrum without = specsim::Simulate(r);
    r.detector.pileUp = true;
    const Spectrum with = specsim::Simulate(r);
    const specsim::Peak* fe = with.FindPeak(PeakKind::Fluorescence, "Fe Ka1");
    const specsim::Peak* sum = with.FindPeak(PeakKind::Sum, "Fe Ka1 + Fe Ka1");
    ASSERT_TRUE(fe && sum);
    EXPECT_NEAR(sum->energyKeV, 2 * fe->energyKeV, 1e-9);
    double near = 0.0;
    for (const specsim::Peak& p : with.peaks)
      if (p.kind == PeakKind::Sum && std::fabs(p.energyKeV - sum->energyKeV) < 0.1) near += p.counts;
    const long lo = with.ChannelOf(sum->energyKeV - 2 * sum->fwhmKeV), hi = with.ChannelOf(sum->energyKeV + 2 * sum->fwhmKeV);
    // The band holds ~95 % of the peaks and the piled continuum beneath them.
    EXPECT_NEAR(Excess(with.expected, without.expected, lo, hi), near, 0.15 * near);
    perParent[k] = sum->counts / fe->counts;
  }
  EXPECT_NEAR(perParent[1] / perParent[0], 4.0, 0.4);
}

// Scatter: a monochromatic beam gives its elastic peak at the beam energy
// and its Compton peak at the Compton energy of the scattering angle,
// broader than the detector alone makes it; a light matrix scatters more
// than a heavy one.
TEST(SpecSimPeaks, ScatterPeaksStandAtTheElasticAndComptonEnergies) {
  EXPECT_NEAR(specsim::ComptonKeV(17.5, 90.0), 17.5 / (1.0 + 17.5 / 510.999), 1e-6);
  EXPECT_NEAR(specsim::ComptonKeV(20.216, 180.0), 20.216 / (1.0 + 2 * 20.216 / 510.999), 1e-6);
  double comptonShare[2];
  const char* names[] = {"silicate-glass", "leaded-brass"};
  for (int k = 0; k < 2; ++k) {
    Recipe r = specsim::FamilyRecipe(names[k]);
    r.excitation.monochromatic = true;
    r.excitation.energyKeV = 17.5;
    r.excitation.incidenceDeg = 50.0;
    r.excitation.takeoffDeg = 30.0;  // scattering angle 100 degrees
    const Spectrum s = specsim::Simulate(r);
    const specsim::Peak* el = s.FindPeak(PeakKind::Rayleigh, "beam");
    const specsim::Peak* co = s.FindPeak(PeakKind::Compton, "beam");
    ASSERT_TRUE(el && co);
    EXPECT_DOUBLE_EQ(el->energyKeV, 17.5);
    EXPECT_NEAR(co->energyKeV, specsim::ComptonKeV(17.5, 100.0), 1e-9);
    EXPECT_GT(co->fwhmKeV, 1.5 * el->fwhmKeV);
    comptonShare[k] = co->counts / static_cast<double>(s.TotalCounts());
  }
  EXPECT_GT(comptonShare[0], 5 * comptonShare[1]);
}

// The counts: the total asked for (within Poisson's spread), channel counts
// that scatter about the model as Poisson counts do, the same counts from
// the same seed, dead time that grows with the rate.
TEST(SpecSimCounts, TotalsStatisticsAndDeadTime) {
  struct Case {
    double counts;
    unsigned channels;
    double realTime;
  };
  const Case cases[] = {{1e5, 1024, 100.0}, {2e6, 2048, 100.0}, {1e7, 4096, 200.0}};
  double lastDeadShare = 0.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counts);
    Recipe r = specsim::FamilyRecipe("duplex-steel");
    r.acquisition.totalCounts = c.counts;
    r.acquisition.channels = c.channels;
    r.acquisition.gainEV = 20480.0 / c.channels;
    r.acquisition.realTimeS = c.realTime;
    const Spectrum s = specsim::Simulate(r);
    ASSERT_EQ(s.counts.size(), c.channels);
    EXPECT_NEAR(std::accumulate(s.expected.begin(), s.expected.end(), 0.0), c.counts, 1e-6 * c.counts);
    EXPECT_NEAR(static_cast<double>(s.TotalCounts()), c.counts, 4 * std::sqrt(c.counts));
    // Normalised residuals of channels with enough counts: mean 0, variance 1.
    double n = 0, m = 0, v = 0;
    for (size_t i = 0; i < s.counts.size(); ++i)
      if (s.expected[i] > 20) {
        const double z = (s.counts[i] - s.expected[i]) / std::sqrt(s.expected[i]);
        n += 1;
        m += z;
        v += z * z;
      }
    ASSERT_GT(n, 100);
    EXPECT_NEAR(m / n, 0.0, 4 / std::sqrt(n));
    EXPECT_NEAR(v / n, 1.0, 6 * std::sqrt(2.0 / n));
    // Live time: real / (1 + input rate * dead time per event).
    const double tau = r.detector.deadTimePerShaping * r.detector.shapingTimeUs * 1e-6;
    EXPECT_NEAR(s.liveTimeS, c.realTime / (1 + s.inputRateCps * tau), 1e-9 * c.realTime);
    const double deadShare = 1 - s.liveTimeS / s.realTimeS;
    EXPECT_GT(deadShare, lastDeadShare);
    lastDeadShare = deadShare;
    EXPECT_NEAR(s.outputRateCps, c.counts / c.realTime, 1e-6 * c.counts);
    r.acquisition.seed = 7;
    const Spectrum again = specsim::Simulate(r), other = specsim::Simulate(r);
    EXPECT_EQ(again.counts, other.counts);
    EXPECT_NE(again.counts, s.counts);
  }
}

// Without a count target the rate follows the tube current and the
// composition.
TEST(SpecSimCounts, RateFollowsTheTubeCurrent) {
  Recipe r = specsim::FamilyRecipe("austenitic-steel");
  r.acquisition.totalCounts = 0.0;
  r.excitation.mA = 0.1;
  const Spectrum low = specsim::Simulate(r);
  r.excitation.mA = 0.2;
  const Spectrum high = specsim::Simulate(r);
  EXPECT_NEAR(high.inputRateCps / low.inputRateCps, 2.0, 1e-6);
  EXPECT_GT(low.inputRateCps, 500.0);
  EXPECT_LT(low.liveTimeS, low.realTimeS);
  EXPECT_LT(high.liveTimeS, low.liveTimeS);
}

// Every spectrum of the family: about the counts asked for, the true
// composition at 100 %, a clear peak of every element from Na up with 1 wt%
// or more, and the features the family is made for.
TEST(SpecSimFamily, EverySpectrumOfTheFamily) {
  for (const std::string& name : specsim::FamilyNames()) {
    SCOPED_TRACE(name);
    const Recipe r = specsim::FamilyRecipe(name);
    double total = 0.0;
    for (const specsim::Constituent& c : r.TrueComposition()) total += c.weight;
    EXPECT_NEAR(total, 100.0, 1e-9);
    const Spectrum s = specsim::Simulate(r);
    EXPECT_NEAR(static_cast<double>(s.TotalCounts()), 2e6, 6000);
    for (const specsim::Constituent& c : r.TrueComposition()) {
      if (c.weight < 1.0 || c.element == "O" || c.element == "H") continue;
      double best = 0.0;
      for (const specsim::Peak& p : s.peaks)
        if (p.kind == PeakKind::Fluorescence && p.element == c.element) best = std::max(best, p.counts);
      EXPECT_GT(best, 300.0) << c.element;
    }
  }
  // Cr Kb lies 48 eV above Mn Ka in the steels; the phosphate's Ca escape
  // peak stands beside P Ka and Ca's sum peak beside Ni Ka.
  const Spectrum steel = specsim::Simulate(specsim::FamilyRecipe("austenitic-steel"));
  const specsim::Peak* crkb = steel.FindPeak(PeakKind::Fluorescence, "Cr Kb");
  const specsim::Peak* mnka = steel.FindPeak(PeakKind::Fluorescence, "Mn Ka1");
  ASSERT_TRUE(crkb && mnka);
  EXPECT_NEAR(crkb->energyKeV - mnka->energyKeV, 0.047, 0.003);
  const Spectrum apatite = specsim::Simulate(specsim::FamilyRecipe("calcium-phosphate"));
  EXPECT_EQ(apatite.counts.size(), 4096u);
  const specsim::Peak* caEsc = apatite.FindPeak(PeakKind::Escape, "Ca Ka1");
  const specsim::Peak* caSum = apatite.FindPeak(PeakKind::Sum, "Ca Ka1 + Ca Ka1");
  const specsim::Peak* p = apatite.FindPeak(PeakKind::Fluorescence, "P Ka1");
  ASSERT_TRUE(caEsc && caSum && p);
  EXPECT_NEAR(caEsc->energyKeV, p->energyKeV, 0.1);
  EXPECT_NEAR(caSum->energyKeV, 7.478, 0.12);
  EXPECT_GT(caSum->counts, 100.0);
  EXPECT_GT(caEsc->counts, 1000.0);
  // The zero peak at 0 keV.
  const specsim::Peak* zero = steel.FindPeak(PeakKind::Zero, "zero");
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->energyKeV, 0.0);
  EXPECT_GT(steel.counts[0] + steel.counts[1], 100u);
}

TEST(SpecSimFamily, RecipesRecordTheirComposition) {
  EXPECT_NEAR(specsim::FamilyRecipe("austenitic-steel").TrueWeight("Mn"), 1.62, 1e-9);
  EXPECT_NEAR(specsim::FamilyRecipe("pure-Cr").TrueWeight("Cr"), 100.0, 1e-9);
  EXPECT_EQ(specsim::FamilyRecipe("pure-Cr").TrueWeight("Fe"), 0.0);
  EXPECT_THROW(specsim::FamilyRecipe("bronze"), std::out_of_range);
}

// Bad recipes are refused with a reason.
TEST(SpecSimInput, BadRecipesAreRefused) {
  struct Case {
    const char* what;
    void (*edit)(Recipe&);
  };
  const Case cases[] = {
      {"unknown element", [](Recipe& r) { r.layers = {specsim::Layer{{{"Xx", 100.0}}, 0.0}}; }},
      {"no sample", [](Recipe& r) { r.layers.clear(); }},
      {"too few channels", [](Recipe& r) { r.acquisition.channels = 8; }},
      {"zero gain", [](Recipe& r) { r.acquisition.gainEV = 0.0; }},
      {"unknown anode", [](Recipe& r) { r.excitation.anode = "Qq"; }},
      {"counts the dead time cannot deliver", [](Recipe& r) { r.acquisition.totalCounts = 1e9; }},
      {"buried bulk layer",
       [](Recipe& r) { r.layers = {specsim::Layer{{{"Ni", 100.0}}, 0.0}, specsim::Layer{{{"Fe", 100.0}}, 0.0}}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recipe r = specsim::FamilyRecipe("pure-Fe");
    c.edit(r);
    EXPECT_THROW(specsim::Simulate(r), std::runtime_error);
  }
}

// A layer on a substrate: the coating's lines grow with its thickness and
// the substrate's fall.
TEST(SpecSimLayers, CoatingAttenuatesTheSubstrate) {
  double ni[2], fe[2];
  const double thickness[] = {0.5e-4 * 8.9, 3e-4 * 8.9};  // 0.5 and 3 um of Ni
  for (int k = 0; k < 2; ++k) {
    Recipe r = Clean("pure-Fe");
    r.layers = {specsim::Layer{{{"Ni", 100.0}}, thickness[k]}, specsim::Layer{{{"Fe", 100.0}}, 0.0}};
    const Spectrum s = specsim::Simulate(r);
    ni[k] = s.FindPeak(PeakKind::Fluorescence, "Ni Ka1")->counts;
    fe[k] = s.FindPeak(PeakKind::Fluorescence, "Fe Ka1")->counts;
  }
  EXPECT_GT(ni[1] / fe[1], 3 * ni[0] / fe[0]);
}

// The spectrum text reads back through the suite's own reader.
TEST(SpecSimFiles, SpectrumTextReadsBack) {
  Recipe r = specsim::FamilyRecipe("tin-lead-solder");
  r.acquisition.offsetEV = -25.5;
  r.acquisition.gainEV = 19.75;
  const Spectrum s = specsim::Simulate(r);
  velrixeds::ExchangeChannels read;
  std::string error;
  ASSERT_TRUE(velrixeds::ImportSpectrumText(specsim::ToSpectrumText(s), read, &error)) << error;
  EXPECT_EQ(read.counts, s.counts);
  EXPECT_DOUBLE_EQ(read.gain, 19.75);
  EXPECT_DOUBLE_EQ(read.offset, -25.5);
}

// The measured thin-sample spectrum, calibrated from its Co Ka and Zn Ka
// peaks: about 5.037 eV per channel and -510 eV.
TEST(SpecSimFiles, MeasuredThinSampleSpectrumIsCalibrated) {
  const std::filesystem::path file = specsim::ThinMultielementPath();
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no measured spectrum at " << file;
  const Spectrum s = specsim::LoadThinMultielement(file);
  EXPECT_EQ(s.counts.size(), 4096u);
  // Within 20 eV of the calibration 5.0367 eV/channel, -510.4 eV over 2..18 keV.
  for (double e = 2.0; e <= 18.0; e += 4.0) {
    const double channel = (e * 1000.0 + 510.4) / 5.0367 - 0.5;
    EXPECT_NEAR(s.ChannelEnergyKeV(channel), e, 0.020);
  }
  // Fe Ka then stands where the calibration puts it.
  const long fe = s.ChannelOf(6.40);
  long top = fe;
  for (long i = fe - 6; i <= fe + 6; ++i)
    if (s.counts[i] > s.counts[top]) top = i;
  EXPECT_LE(std::abs(top - fe), 2);
  EXPECT_THROW(specsim::LoadThinMultielement("/nonexistent/thin.counts"), std::runtime_error);
}

}  // namespace
