#include "velrixeds/profilefit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "synthspectrum.h"

using namespace velrixeds;

namespace {

// A spectrum and its view; the view refers to the counts held here.
struct Synth {
  std::vector<uint32_t> counts;
  SpectrumCounts view;
  Synth(const synth::SpectrumModel& m, unsigned seed, double viewGain = 0, double viewOffset = 0) {
    counts = synth::PoissonCounts(m.Expected(), seed);
    view.counts = counts;
    view.gain = viewGain != 0 ? viewGain : m.gain;
    view.offset = viewGain != 0 ? viewOffset : m.offset;
  }
};

MarkedPk MarkAt(const SpectrumCounts& s, double e) {
  MarkedPk pk;
  pk.energy = e;
  pk.height = s.GetI(e * 1000.0);
  return pk;
}

FittedPksSettings FreeWidths(double fitWidthKeV = 1.0) {
  FittedPksSettings s;
  s.holdConstantPeakWidth = false;
  s.peakFitWidth = fitWidthKeV;
  return s;
}

// Area in counts of a fitted Gaussian and its standard error (height and
// width errors combined).
void AreaCounts(const MarkedPksStruct& pks, unsigned i, double gainEV, double& area, double& error) {
  const MarkedPk& p = pks.GetPk(i);
  area = pks.GetPkArea(i) / (gainEV / 1000.0);
  error = area * std::hypot(p.heightError / p.height, p.widthError / p.width);
}

}  // namespace

TEST(FitGrouping, GroupsOfOverlappingPeaks) {
  struct Case {
    const char* name;
    std::vector<double> energies;
    double hw;
    std::vector<FitGroupSpan> expected;
  };
  std::vector<double> many, gap;
  for (int i = 0; i < 25; ++i) many.push_back(2.0 + 0.1 * i);
  // 0.8 keV between the 15th and 16th of 25 peaks 0.1 keV apart.
  for (int i = 0; i < 25; ++i) gap.push_back(2.0 + 0.1 * i + (i >= 15 ? 0.7 : 0.0));
  const Case cases[] = {
      {"isolated", {2.0, 5.0, 9.0}, 0.5, {{0, 1, false, false}, {1, 1, false, false}, {2, 1, false, false}}},
      {"overlapping pair", {6.40, 6.49, 9.0}, 0.5, {{0, 2, false, false}, {2, 1, false, false}}},
      {"touching windows stay apart", {6.0, 7.0}, 0.5, {{0, 1, false, false}, {1, 1, false, false}}},
      {"outside the range starts a group", {39.0, 41.5}, 2.0, {{0, 1, false, false}, {1, 1, false, false}}},
      {"25 peaks cut at 20", many, 1.5, {{0, 20, false, true}, {18, 7, true, false}}},
      {"cut where its second-to-last and next peak stand apart", gap, 0.5,
       {{0, 16, false, true}, {14, 11, true, false}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GroupMarkedPeaks(c.energies, 0.5, 40.96, c.hw), c.expected) << c.name;
  }
}

TEST(ProfileFit, RecoversIsolatedGaussians) {
  struct Case {
    double energy, area;
  };
  const Case cases[] = {{2.3, 4.0e4}, {6.4, 2.0e5}, {12.0, 1.5e4}, {17.5, 8.0e4}};
  synth::SpectrumModel m;
  m.linearA = 40.0;
  m.linearB = -1.0;
  for (const Case& c : cases) m.lines.push_back({c.energy, c.area});
  Synth s(m, 11);
  MarkedPksStruct pks;
  for (const Case& c : cases) pks.AddPk(MarkAt(s.view, c.energy + 0.015));

  const PkFitRunResult run = FitMarkedPeaks(s.view, FreeWidths(), pks);
  ASSERT_TRUE(run.success) << run.error;
  ASSERT_EQ(run.groups.size(), std::size(cases));
  for (unsigned i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].energy);
    const MarkedPk& p = pks.GetPk(i);
    EXPECT_TRUE(p.IsFitted());
    EXPECT_GT(p.energyError, 0.0);
    EXPECT_NEAR(p.energy, cases[i].energy, 4 * p.energyError);
    double area, err;
    AreaCounts(pks, i, m.gain, area, err);
    EXPECT_NEAR(area, cases[i].area, 3.5 * err);
    EXPECT_NEAR(pks.GetPkFWHM(i), synth::DetectorFWHM(cases[i].energy), 4 * 1.665109222 * p.widthError);
    EXPECT_NEAR(run.groups[i].reducedChiSquare, 1.0, 0.3);
    // The range: energy +- half the fit width, in channels.
    EXPECT_NEAR(p.fitLow, cases[i].energy + 0.015 - 0.5, 0.011);
    EXPECT_NEAR(p.fitHigh, cases[i].energy + 0.015 + 0.5, 0.011);
  }
}

TEST(ProfileFit, OverlappingPairSharesOneRangeAndBackground) {
  synth::SpectrumModel m;
  m.linearA = 30.0;
  m.lines = {{6.40, 1.5e5}, {6.49, 3.0e4}};
  Synth s(m, 5);
  MarkedPksStruct pks;
  pks.AddPk(MarkAt(s.view, 6.39));
  pks.AddPk(MarkAt(s.view, 6.50));
  const PkFitRunResult run = FitMarkedPeaks(s.view, FreeWidths(), pks);
  ASSERT_TRUE(run.success) << run.error;
  ASSERT_EQ(run.groups.size(), 1u);
  const MarkedPk &a = pks.GetPk(0), &b = pks.GetPk(1);
  EXPECT_EQ(a.fitLow, b.fitLow);
  EXPECT_EQ(a.fitHigh, b.fitHigh);
  EXPECT_EQ(a.bckIntercept, b.bckIntercept);
  EXPECT_EQ(a.bckSlope, b.bckSlope);
  EXPECT_NEAR(pks.GetPkTotalI(0, 6.45), pks.GetPkI(0, 6.45) + pks.GetPkI(1, 6.45), 1e-9);
  for (unsigned i = 0; i < 2; ++i) {
    double area, err;
    AreaCounts(pks, i, m.gain, area, err);
    EXPECT_NEAR(area, m.lines[i].area, 3.5 * err) << i;
  }
  EXPECT_NEAR(run.groups[0].reducedChiSquare, 1.0, 0.3);
}

// Without a fitted background, one straight line under strong lines on a
// tube's curved continuum misses the counts in the valleys and a weak
// line's area: the group is cut where one straight line can no longer
// follow the continuum, whether its peaks spread far (5.4 keV; uncut, the
// weak line's area is 2350 of 3000 counts) or less than that over a
// strongly curved stretch (2.4 keV from 2.6 keV; uncut, the one group's
// reduced chi-square is 6.1 and the weak line takes the continuum's counts).
struct CurvedContinuumCase {
  const char* name;
  double kramers, firstKeV, lastKeV, weakKeV;
};

void PrintTo(const CurvedContinuumCase& c, std::ostream* os) { *os << c.name; }

class WideGroupWithoutBackground : public ::testing::TestWithParam<CurvedContinuumCase> {};

TEST_P(WideGroupWithoutBackground, IsCutWhereALineCannotFollow) {
  const CurvedContinuumCase& c = GetParam();
  synth::SpectrumModel m;
  m.kramers = c.kramers;
  for (double e = c.firstKeV; e < c.lastKeV + 1e-9; e += 0.6) m.lines.push_back({e, 4e4});
  m.lines.push_back({c.weakKeV, 3e3});
  Synth s(m, 5);
  MarkedPksStruct pks;
  for (const auto& l : m.lines) pks.AddPk(MarkAt(s.view, l.energyKeV));
  const PkFitRunResult run = FitMarkedPeaks(s.view, FreeWidths(), pks);
  ASSERT_TRUE(run.success) << run.Describe();
  EXPECT_GT(run.groups.size(), 1u);
  for (const PkFitGroupReport& g : run.groups) {
    // (the fitted energies stand within half a resolution of the marks)
    EXPECT_LE(pks.GetPk(g.group.first + g.group.count - 1).energy - pks.GetPk(g.group.first).energy,
              kStraightSpanKeV + 0.1)
        << run.Describe();
    EXPECT_LT(g.reducedChiSquare, 2.0) << run.Describe();
  }
  double area, err;
  AreaCounts(pks, pks.FindNearestPk(c.weakKeV), m.gain, area, err);
  EXPECT_NEAR(area, 3e3, 3.5 * err);
}

INSTANTIATE_TEST_SUITE_P(ProfileFit, WideGroupWithoutBackground,
                         ::testing::Values(CurvedContinuumCase{"Spread", 60.0, 3.0, 8.4, 5.75},
                                           CurvedContinuumCase{"Curved", 400.0, 2.6, 5.0, 4.1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileFit, HoldWidthGivesEveryPeakTheFirstWidth) {
  synth::SpectrumModel m;
  m.linearA = 20.0;
  m.lines = {{5.0, 5e4}, {5.3, 4e4}, {5.6, 3e4}};
  Synth s(m, 3);
  MarkedPksStruct pks;
  for (const auto& l : m.lines) pks.AddPk(MarkAt(s.view, l.energyKeV));
  FittedPksSettings settings;
  settings.holdConstantPeakWidth = true;
  const PkFitRunResult run = FitMarkedPeaks(s.view, settings, pks);
  ASSERT_TRUE(run.success) << run.error;
  ASSERT_EQ(run.groups.size(), 1u);
  EXPECT_GT(pks.GetPk(0).widthError, 0.0);
  for (unsigned i = 1; i < 3; ++i) {
    EXPECT_EQ(pks.GetPk(i).width, pks.GetPk(0).width);
    EXPECT_EQ(pks.GetPk(i).widthError, pks.GetPk(0).widthError);
  }
}

TEST(ProfileFit, CutGroupLeavesItsSecondToLastPeakToTheFirstGroup) {
  synth::SpectrumModel m;
  m.linearA = 20.0;
  MarkedPksStruct marks;
  for (int i = 0; i < 25; ++i) m.lines.push_back({2.0 + 0.3 * i, 2e4});
  Synth s(m, 17);
  // Its flat continuum as the spectrum's fitted background: the group is
  // cut for its number of peaks, not for the span a straight line follows.
  const std::vector<uint32_t> background(s.counts.size(), 20);
  s.view.bck = background;
  for (const auto& l : m.lines) marks.AddPk(MarkAt(s.view, l.energyKeV));
  FittedPksSettings settings = FreeWidths(3.0);
  const PkFitRunResult run = FitMarkedPeaks(s.view, settings, marks);
  ASSERT_TRUE(run.success) << run.error;
  ASSERT_EQ(run.groups.size(), 2u);
  const FitGroupSpan first = run.groups[0].group, second = run.groups[1].group;
  ASSERT_TRUE(first.cut);
  EXPECT_EQ(second, (FitGroupSpan{first.count - 2, 27 - first.count, true, false}));
  const int kept = first.count - 2, refit = first.count - 1;
  const MarkedPk &p0 = marks.GetPk(0), &pk = marks.GetPk(kept), &pr = marks.GetPk(refit), &p24 = marks.GetPk(24);
  EXPECT_TRUE(IsEqual(pk.fitLow, p0.fitLow) && IsEqual(pk.fitHigh, p0.fitHigh));
  EXPECT_TRUE(IsEqual(pr.fitLow, p24.fitLow) && IsEqual(pr.fitHigh, p24.fitHigh));
  EXPECT_FALSE(IsEqual(pr.fitLow, p0.fitLow));
  // The first group's range holds its second-to-last peak and ends two
  // resolutions before the first peak it does not model; the second's
  // starts hw before its second peak.
  const double next = m.lines[static_cast<size_t>(first.count)].energyKeV;
  EXPECT_GE(p0.fitHigh, pk.energy + 1.5 * DetectorFWHMKeV(pk.energy, 80.0) - 0.01);
  EXPECT_LE(p0.fitHigh, next - 2.0 * DetectorFWHMKeV(next, 80.0) + 0.01);
  EXPECT_NEAR(pr.fitLow, pr.energy - 1.5, 0.02);
  // Every peak, on either side of the cut, keeps its area.
  for (unsigned i = 0; i < marks.GetNumPks(); ++i) {
    double area, err;
    AreaCounts(marks, i, m.gain, area, err);
    EXPECT_NEAR(area, m.lines[i].area, 3.5 * err) << i;
  }
}

TEST(ProfileFit, FailedGroupIsLeftUnfittedAndTheRunFails) {
  // The second peak sits on empty channels: every weight is 0.
  synth::SpectrumModel m;
  m.linearA = 20.0;
  m.lines = {{4.0, 5e4}};
  Synth s(m, 2);
  for (unsigned i = 1500; i < 2500; ++i) s.counts[i] = 0;
  MarkedPksStruct pks;
  pks.AddPk(MarkAt(s.view, 4.0));
  MarkedPk empty;
  empty.energy = 20.0;
  empty.height = 100.0;
  pks.AddPk(empty);
  const PkFitRunResult run = FitMarkedPeaks(s.view, FreeWidths(), pks);
  EXPECT_FALSE(run.success);
  EXPECT_FALSE(run.MayApply());
  EXPECT_FALSE(run.error.empty());
  ASSERT_EQ(run.groups.size(), 2u);
  EXPECT_EQ(run.groups[0].outcome, GroupOutcome::Fitted);
  EXPECT_EQ(run.groups[1].outcome, GroupOutcome::Failed);
  EXPECT_TRUE(pks.GetPk(0).IsFitted());
  EXPECT_FALSE(pks.GetPk(1).IsFitted());
  EXPECT_EQ(pks.GetPk(1).height, 100.0);
}

TEST(ProfileFit, StopFlagAbortsWithoutMarkingPeaksFitted) {
  synth::SpectrumModel m;
  m.linearA = 20.0;
  m.lines = {{4.0, 5e4}, {8.0, 5e4}};
  Synth s(m, 4);
  MarkedPksStruct pks;
  pks.AddPk(MarkAt(s.view, 4.0));
  pks.AddPk(MarkAt(s.view, 8.0));
  std::atomic<bool> stop{false};
  int handBacks = 0;
  // The stop arrives during the first group's fit.
  const PkFitRunResult run = FitMarkedPeaks(s.view, FreeWidths(), pks, &stop, [&](const PkFitModel&, bool final) {
    ++handBacks;
    if (!final) stop = true;
  });
  EXPECT_TRUE(run.aborted);
  EXPECT_FALSE(run.MayApply());
  EXPECT_GT(handBacks, 0);
  EXPECT_FALSE(pks.IsFitted());
  EXPECT_FALSE(CalibrateFromFit(run, s.view, pks, 4000, 8000).has_value());
}

TEST(ProfileFit, ModelGivesEmptyChannelsNoWeight) {
  synth::SpectrumModel m;
  m.lines = {{4.0, 5e4}};
  Synth s(m, 4);
  MarkedPksStruct pks;
  pks.AddPk(MarkAt(s.view, 4.0));
  PkFitModel model(s.view, FreeWidths(), FitGroupSpan{0, 1, false, false}, pks);
  ASSERT_GT(model.ChannelCount(), 0);
  bool sawEmpty = false;
  for (int i = 0; i < model.ChannelCount(); ++i) {
    const double c = model.Data()[i];
    EXPECT_EQ(model.Weights()[i], c > 0 ? 1.0 / c : 0.0);
    sawEmpty |= c == 0;
  }
  EXPECT_TRUE(sawEmpty);
}

TEST(EnergyCalibration, RecoversGainAndOffsetFromFittedPeaks) {
  // Made with 10.05 eV per channel and -35 eV offset, read as 10 eV and 0.
  synth::SpectrumModel m;
  m.gain = 10.05;
  m.offset = -35.0;
  m.linearA = 15.0;
  const double refs[] = {4.0, 8.0, 14.0};
  for (double e : refs) m.lines.push_back({e, 1.0e5});
  Synth s(m, 21, 10.0, 0.0);
  MarkedPksStruct three;
  for (double e : refs) three.AddPk(MarkAt(s.view, (e * 1000.0 + 35.0) / 10.05 * 10.0 / 1000.0));
  MarkedPksStruct two = three;
  two.RemovePk(2);

  const PkFitRunResult run3 = FitMarkedPeaks(s.view, FreeWidths(), three);
  ASSERT_TRUE(run3.success) << run3.error;
  const auto lsq = FitEnergyCalibration(run3, s.view, three, refs);
  ASSERT_TRUE(lsq.has_value());
  EXPECT_NEAR(lsq->gain, 10.05, 0.005);
  EXPECT_NEAR(lsq->offset, -35.0, 3.0);

  const PkFitRunResult run2 = FitMarkedPeaks(s.view, FreeWidths(), two);
  ASSERT_TRUE(run2.success) << run2.error;
  const auto twoPoint = CalibrateFromFit(run2, s.view, two, 4000.0, 8000.0);
  ASSERT_TRUE(twoPoint.has_value());
  EXPECT_NEAR(twoPoint->gain, 10.05, 0.005);
  EXPECT_NEAR(twoPoint->offset, -35.0, 3.0);

  // Three peaks: the gain alone, from the first peak, offset kept.
  const auto gainOnly = CalibrateFromFit(run3, s.view, three, 4000.0, 8000.0);
  ASSERT_TRUE(gainOnly.has_value());
  EXPECT_EQ(gainOnly->offset, 0.0);
  EXPECT_NEAR(gainOnly->gain, 4000.0 / (s.view.GetBinNum(three.GetPk(0).energy * 1000.0) + 0.5), 1e-9);

  PkFitRunResult failed = run2;
  failed.success = false;
  EXPECT_FALSE(CalibrateFromFit(failed, s.view, two, 4000.0, 8000.0).has_value());
  EXPECT_FALSE(FitEnergyCalibration(failed, s.view, three, refs).has_value());
}

TEST(ProfileFit, StainlessSteelSpectrum) {
  std::string why;
  const atomdata::ElementDBase* db = synth::LoadProgramDatabase(why);
  if (!db) GTEST_SKIP() << why;
  const synth::SpectrumModel m = synth::StainlessSteel(*db);
  Synth s(m, 7);
  // Marked at the main lines.
  const double marks[] = {2.29, 2.39, 2.52, 2.62, 3.67, 4.21, 4.66, 5.32, 5.41, 5.74,
                          5.92, 6.40, 6.49, 7.06, 7.48, 8.26, 15.74, 17.37, 17.48, 19.61, 19.97};
  MarkedPksStruct pks;
  for (double e : marks) pks.AddPk(MarkAt(s.view, e));
  const PkFitRunResult run = FitMarkedPeaks(s.view, FreeWidths(0.8), pks);
  // The spectrum holds Mo L alpha and L beta1 (2.29, 2.39 keV) and no line
  // at the last two marks of the Mo L group (2.52, 2.62 keV): those peaks
  // alone are left out, and every group is fitted.
  EXPECT_TRUE(run.success) << run.Describe();
  for (const PkFitGroupReport& g : run.groups)
    EXPECT_EQ(g.outcome, GroupOutcome::Fitted) << "group from peak " << g.group.first << ": " << run.Describe();
  // Left out: those marks, and the weak escape peak of Fe K-beta (5.32 keV)
  // beside Cr K-alpha.
  const std::vector<NotFittedPeak> left = run.NotFittedPeaks();
  ASSERT_FALSE(left.empty());
  for (const NotFittedPeak& p : left)
    EXPECT_TRUE(p.energyKeV == 2.52 || p.energyKeV == 2.62 || p.energyKeV == 5.32) << p.energyKeV;
  EXPECT_FALSE(pks.GetPk(2).IsFitted());
  EXPECT_FALSE(pks.GetPk(3).IsFitted());
  // Mo L alpha and L beta1 stand where they are, with their areas.
  const double moL[][2] = {{2.2918, 2333.0}, {2.3939, 841.0}};
  for (unsigned i = 0; i < 2; ++i) {
    SCOPED_TRACE(moL[i][0]);
    ASSERT_TRUE(pks.GetPk(i).IsFitted());
    EXPECT_NEAR(pks.GetPk(i).energy, moL[i][0], 4.0 * pks.GetPk(i).energyError + 0.002);
    double area, err;
    AreaCounts(pks, i, m.gain, area, err);
    EXPECT_NEAR(area, moL[i][1], 3.5 * err);
  }
  // Ka1 + Ka2 areas against what was put in (the Kb of the element below
  // and escape peaks lie in the same groups).
  for (double ka : {5.41, 6.40, 7.48}) {
    double put = 0.0;
    for (const auto& l : m.lines)
      if (std::fabs(l.energyKeV - ka) < 0.03) put += l.area;
    double area, err;
    AreaCounts(pks, pks.FindNearestPk(ka), m.gain, area, err);
    EXPECT_NEAR(area, put, 0.02 * put) << ka;
  }
  for (const PkFitGroupReport& g : run.groups) {
    if (g.outcome == GroupOutcome::Fitted) {
      EXPECT_NEAR(g.reducedChiSquare, 1.0, 0.3) << "group from peak " << g.group.first;
    }
  }
}

namespace {

// The group's model fitted through the plain dense path: every peak at
// every channel, the curvature matrix over all fitted parameters, every
// step solved by Gauss-Jordan.
class DenseReference : public PkFitModel {
 public:
  using PkFitModel::PkFitModel;
  bool HasSparseDerivatives() const override { return false; }
  // The whole group fit (with its passes over peaks it leaves out) on the
  // dense path.
  int FitDense(std::vector<double>& errors) {
    const int result = Fit();
    chiSquare = ChiSquare();
    errors.assign(Errors().begin(), Errors().end());
    return result;
  }
  double maxChiSquared = 0.0;
  double chiSquare = 0.0;
};

}  // namespace

// The fast fit (peaks left out far from their centre, sparse curvature,
// Cholesky steps) must give the dense fit's results within numerical noise:
// same result code, parameters within 1e-6 relative or 1e-3 of their
// errors, errors within 1e-4 relative.
TEST(ProfileFit, FastPathMatchesDenseFit) {
  std::string why;
  const atomdata::ElementDBase* db = synth::LoadProgramDatabase(why);
  if (!db) GTEST_SKIP() << why;
  const synth::SpectrumModel m = synth::StainlessSteel(*db);
  Synth s(m, 7);
  const double marks[] = {2.29, 2.39, 2.52, 2.62, 3.67, 4.21, 4.66, 5.32, 5.41, 5.74,
                          5.92, 6.40, 6.49, 7.06, 7.48, 8.26, 15.74, 17.37, 17.48, 19.61, 19.97};
  struct Case {
    const char* name;
    FittedPksSettings settings;
    bool escapeCompanions;
  };
  FittedPksSettings lorentz = FreeWidths(0.8);
  lorentz.profile = Lorentzian;
  FittedPksSettings noBackground;
  noBackground.fitBackground = false;
  const Case cases[] = {
      {"default settings", FittedPksSettings{}, false},
      {"0.8 keV windows, free widths", FreeWidths(0.8), false},
      {"escape companions, free widths", FreeWidths(1.5), true},
      {"escape companions, held width", FittedPksSettings{}, true},
      {"Lorentzian", lorentz, false},
      {"fixed intercept", noBackground, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkedPksStruct pks;
    for (double e : marks) {
      // With companions the escape peaks are the companions' terms: a
      // marked peak there as well would leave the model degenerate.
      const bool escape = e == 3.67 || e == 4.21 || e == 4.66 || e == 5.32 || e == 5.74;
      if (c.escapeCompanions && escape) continue;
      MarkedPk pk = MarkAt(s.view, e);
      if (c.escapeCompanions && e > 1.839) {
        pk.companionShift = -1.74;
        pk.companionRatio = m.escapeFraction;
      }
      pks.AddPk(pk);
    }
    std::vector<double> energies;
    for (unsigned i = 0; i < pks.GetNumPks(); ++i) energies.push_back(pks.GetPk(i).energy);
    const double hw = c.settings.peakFitWidth / 2.0;
    for (const FitGroupSpan& g :
         GroupMarkedPeaks(energies, s.view.GetMinEnergy() / 1000.0, s.view.GetMaxEnergy() / 1000.0, hw)) {
      SCOPED_TRACE(testing::Message() << "group from peak " << g.first);
      PkFitModel fast(s.view, c.settings, g, pks);
      DenseReference dense(s.view, c.settings, g, pks);
      dense.maxChiSquared = c.settings.maxChiSquared;
      std::vector<double> denseErrors;
      const int denseResult = dense.FitDense(denseErrors);
      ASSERT_EQ(fast.Fit(), denseResult);
      EXPECT_NEAR(fast.ChiSquare(), dense.chiSquare, 1e-9 * dense.chiSquare);
      for (unsigned j = 0; j < fast.Getn(); ++j) {
        const double ref = dense.GetParams()[j], err = denseErrors[j];
        EXPECT_NEAR(fast.GetParams()[j], ref, std::max(1e-6 * std::fabs(ref), 1e-3 * err)) << "parameter " << j;
        EXPECT_NEAR(fast.Errors()[j], err, 1e-4 * err) << "parameter " << j;
      }
    }
  }
}

TEST(ProfileFit, TrialEnergiesKeepThePeaksInOrder) {
  // Peaks 6.0, 6.06 and 6.12 keV, closer than the reach of a free energy
  // (half a resolution, 85 eV); the first two are fitted as a group, the
  // third lies just after it. Fit width 0.6 keV: the window reaches 0.3 keV
  // beyond its peaks.
  synth::SpectrumModel m;
  m.linearA = 20.0;
  m.lines = {{6.0, 2e4}, {6.06, 2e4}, {6.12, 2e4}};
  Synth s(m, 9);
  MarkedPksStruct pks;
  for (const auto& l : m.lines) pks.AddPk(MarkAt(s.view, l.energyKeV));
  const FittedPksSettings settings = FreeWidths(0.6);
  constexpr int kEnergy0 = 4, kEnergy1 = 7 + 4;
  struct Case {
    const char* name;
    FitGroupSpan group;
    double old0, old1;    // the accepted energies
    double try0, try1;    // the trial
    double want0, want1;  // after Constrain
  };
  const FitGroupSpan pair{0, 2, false, false};       // window 5.7 ... 6.36 keV
  const FitGroupSpan afterCut{0, 2, true, false};    // window 5.76 ... 6.36 keV
  const Case cases[] = {
      {"inside the window and in order", pair, 6.0, 6.06, 6.01, 6.05, 6.01, 6.05},
      {"the last peak passes the peak after the group", pair, 6.0, 6.06, 6.0, 6.13, 6.0, 6.06},
      {"the two peaks change places", pair, 6.0, 6.06, 6.07, 6.03, 6.0, 6.03},
      {"the first peak of a group after a cut keeps the cut group's result", afterCut, 6.0, 6.06, 5.7, 6.06, 6.0,
       6.06},
      {"a free peak stays within half a resolution of its mark", pair, 6.0, 6.06, 5.5, 6.06,
       6.0 - DetectorFWHMKeV(6.0, 120.0) / 2, 6.06},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PkFitModel model(s.view, settings, c.group, pks);
    model.GetParams()[kEnergy0] = c.old0;
    model.GetParams()[kEnergy1] = c.old1;
    std::vector<double> trial(model.GetParams().data(), model.GetParams().data() + model.Getn());
    trial[kEnergy0] = c.try0;
    trial[kEnergy1] = c.try1;
    model.Constrain(trial);
    EXPECT_DOUBLE_EQ(trial[kEnergy0], c.want0);
    EXPECT_DOUBLE_EQ(trial[kEnergy1], c.want1);
    EXPECT_LT(trial[kEnergy0], trial[kEnergy1]);
    EXPECT_LT(trial[kEnergy1], 6.12);
  }
}

// A peak the data cannot determine is left out of its group, or merged with
// its twin, and the rest of the group is fitted; a group is refused only
// when nothing in it can be fitted.
TEST(ProfileFit, PeaksTheDataCannotDetermineAreLeftOutOfTheirGroup) {
  synth::SpectrumModel m;
  m.linearA = 20.0;
  m.lines = {{6.40, 1e5}, {8.0, 5e4}};
  Synth s(m, 21);
  struct Case {
    const char* name;
    std::vector<double> marks;
    std::vector<bool> fitted;  // per mark
    bool success;
    const char* why;  // in the report of the first peak not fitted
    bool fitEnergy = true;
  };
  const Case cases[] = {
      // As the peak location can leave a line: marked twice 5 eV apart.
      {"a line marked twice", {6.400, 6.405, 8.0}, {true, false, true}, true, "merged with the peak at"},
      // With free energies a mark finds the largest bump of the noise near
      // it; held where it was marked it finds nothing.
      {"a mark held on the bare continuum beside a line", {6.40, 6.85, 8.0}, {true, false, true}, true,
       "not above its error", false},
      {"a group held on nothing but continuum", {6.4, 10.0, 10.3}, {true, false, false}, false, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkedPksStruct pks;
    for (double e : c.marks) pks.AddPk(MarkAt(s.view, e));
    FittedPksSettings settings = FreeWidths();
    settings.fitEnergy = c.fitEnergy;
    const PkFitRunResult run = FitMarkedPeaks(s.view, settings, pks);
    EXPECT_EQ(run.success, c.success) << run.Describe();
    for (unsigned i = 0; i < c.marks.size(); ++i)
      EXPECT_EQ(pks.GetPk(i).IsFitted(), c.fitted[i]) << i << run.Describe();
    if (c.why) {
      const std::vector<NotFittedPeak> left = run.NotFittedPeaks();
      ASSERT_FALSE(left.empty());
      EXPECT_NE(left[0].why.find(c.why), std::string::npos) << left[0].why;
      EXPECT_NE(run.Describe().find("is not fitted"), std::string::npos);
    } else {
      // The refused group is named with its range and why.
      EXPECT_NE(run.error.find("9.500 to 10.800 keV"), std::string::npos) << run.error;
      EXPECT_NE(run.error.find("determine none of its peaks"), std::string::npos) << run.error;
    }
  }
  // The merged twin carries the line's whole area.
  MarkedPksStruct twins;
  for (double e : {6.400, 6.405}) twins.AddPk(MarkAt(s.view, e));
  ASSERT_TRUE(FitMarkedPeaks(s.view, FreeWidths(), twins).success);
  double area, err;
  AreaCounts(twins, 0, m.gain, area, err);
  EXPECT_NEAR(area, 1e5, 4 * err);
}

TEST(ProfileFit, FailedGroupIsNamedWithItsRangeAndReason) {
  synth::SpectrumModel m;
  m.linearA = 20.0;
  m.lines = {{4.0, 5e4}};
  Synth s(m, 2);
  for (unsigned i = 1500; i < 2500; ++i) s.counts[i] = 0;
  MarkedPksStruct pks;
  pks.AddPk(MarkAt(s.view, 4.0));
  MarkedPk empty;
  empty.energy = 20.0;
  empty.height = 100.0;
  pks.AddPk(empty);
  const PkFitRunResult run = FitMarkedPeaks(s.view, FreeWidths(), pks);
  ASSERT_EQ(run.groups.size(), 2u);
  EXPECT_EQ(run.error.find("3.500"), std::string::npos) << "the fitted group is not named: " << run.error;
  EXPECT_NE(run.error.find("19.500 to 20.500 keV: "), std::string::npos) << run.error;
  EXPECT_FALSE(run.groups[1].reason.empty());
}

// Peaks that carry a calibration's lines keep their line energies (the
// group's shift moves them together within the tolerance), and a line the
// spectrum does not hold is a fitted peak of height 0 with its error.
TEST(ProfileFit, KnownLinesKeepTheirEnergiesAndMayBeAbsent) {
  // Cr K-beta (5.947 keV) 48 eV from Mn K-alpha (5.899 keV), with and
  // without manganese, the spectrum's calibration off by 4 eV.
  struct Case {
    const char* name;
    double mnArea;
  };
  const Case cases[] = {{"Mn beside Cr K-beta", 2e4}, {"no Mn in the standard", 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    synth::SpectrumModel m;
    m.linearA = 30.0;
    m.offset = 4.0;
    m.lines = {{5.415, 3e5}, {5.947, 4e4}};
    if (c.mnArea > 0) m.lines.push_back({5.899, c.mnArea});
    Synth s(m, 31, m.gain, 0.0);
    MarkedPksStruct pks;
    for (auto [e, symbol] : {std::pair{5.415, "Cr"}, {5.899, "Mn"}, {5.947, "Cr"}}) {
      MarkedPk pk = MarkAt(s.view, e);
      pk.elementSymbol = symbol;
      pks.AddPk(pk);
    }
    FittedPksSettings settings;
    settings.knownLineTolerance = 0.010;
    const PkFitRunResult run = FitMarkedPeaks(s.view, settings, pks);
    ASSERT_TRUE(run.success) << run.Describe();
    EXPECT_TRUE(run.NotFittedPeaks().empty()) << run.Describe();
    const MarkedPk& mn = pks.GetPk(1);
    for (const MarkedPk& p : pks.pks) {
      EXPECT_TRUE(p.IsFitted());
      EXPECT_LE(std::fabs(p.energyShift), settings.knownLineTolerance + 1e-12);
    }
    EXPECT_DOUBLE_EQ(mn.energy, 5.899);
    EXPECT_DOUBLE_EQ(pks.GetPk(2).energy, 5.947);
    // The view reads the lines 4 eV low: the group's shift takes it up.
    EXPECT_NEAR(pks.GetPk(0).energyShift, 0.004, 0.002);
    EXPECT_GT(mn.heightError, 0.0);
    double area, err;
    AreaCounts(pks, 1, m.gain, area, err);
    if (c.mnArea > 0)
      EXPECT_NEAR(area, c.mnArea, 0.05 * c.mnArea);
    else
      EXPECT_LT(mn.height, 3.0 * mn.heightError);
  }
}
