// Source spectra as the suite's records hold them: a continuum that steps
// at absorption edges, and lines given as heights over the continuum.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "test_support.h"

namespace physcore::testing {
namespace {

FPAnalyteStruct Pure(const std::string& symbol) {
  const Peak p = KAlpha(symbol);
  return {p.energy, p.width, symbol, "", ""};
}

// Primary intensity of a pure bulk element's K alpha group under a source.
double PrimaryOfPure(Handle src, const std::string& symbol) {
  const FPAnalyteStruct an = Pure(symbol);
  const Handle h = AllocateCalculation(45, 45, src, std::span(&an, 1), {}, "", 100, Database());
  EXPECT_NE(h, 0);
  double c = 100.0;
  Intensity it;
  EXPECT_TRUE(GetCalculation(h)->ComputeIntensity(Running(), 0, &c, 0.0, false, nullptr, it));
  FreeCalculation(h);
  return it.primary;
}

TEST(SourceStep, EqualEnergiesMakeAStepThatIsIntegratedPiecewise) {
  const std::vector<FPSourcePt> step{{5, 1}, {10, 1}, {10, 2}, {15, 2}};
  std::string error;
  const Handle src = AllocateSource(0.0, step, {}, kXRaySource, &error);
  ASSERT_NE(src, 0) << error;
  const auto s = GetSource(src);
  EXPECT_DOUBLE_EQ(s->DensityBelow(10.0), 1.0);
  EXPECT_DOUBLE_EQ(s->DensityAt(10.0), 2.0);
  EXPECT_DOUBLE_EQ(s->DensityAt(7.5), 1.0);
  EXPECT_DOUBLE_EQ(s->DensityAt(12.5), 2.0);
  // The two sides as separate sources add up to the stepped one.
  const std::vector<FPSourcePt> low{{5, 1}, {10, 1}}, high{{10, 2}, {15, 2}};
  const Handle a = AllocateSource(0.0, low, {}), b = AllocateSource(0.0, high, {});
  for (const char* el : {"Fe", "Ni", "Cu", "Cr"}) {
    const double whole = PrimaryOfPure(src, el);
    const double parts = PrimaryOfPure(a, el) + PrimaryOfPure(b, el);
    EXPECT_GT(whole, 0.0) << el;
    EXPECT_NEAR(whole, parts, 1e-12 * parts) << el;
  }
  // A step of three points: the tube generator's grid point on the edge
  // (evaluated at the edge energy, on its low side), then the points just
  // below and just above; only the first and the last count.
  const std::vector<FPSourcePt> three{{5, 1}, {10, 1}, {10, 1.7}, {10, 2}, {15, 2}};
  const Handle c = AllocateSource(0.0, three, {});
  ASSERT_NE(c, 0);
  EXPECT_NEAR(PrimaryOfPure(c, "Ni"), PrimaryOfPure(src, "Ni"), 1e-12 * PrimaryOfPure(src, "Ni"));
  // Only falling energies are refused.
  const std::vector<FPSourcePt> falling{{5, 1}, {10, 1}, {9, 2}};
  EXPECT_EQ(AllocateSource(0.0, falling, {}, kXRaySource, &error), 0);
  EXPECT_NE(error.find("ascend"), std::string::npos);
  for (Handle h : {src, a, b, c}) FreeSource(h);
}

TEST(SourceStep, AStepAtTheTubeVoltageCutStaysPiecewise) {
  // The cut at 12 keV falls inside the upper side of the step.
  const std::vector<FPSourcePt> step{{5, 1}, {10, 1}, {10, 2}, {15, 2}};
  const Source s(12.0, step, {});
  ASSERT_EQ(s.Continuum().size(), 4u);
  EXPECT_DOUBLE_EQ(s.Continuum().back().energy, 12.0);
  EXPECT_DOUBLE_EQ(s.DensityAt(11.0), 2.0);
  EXPECT_DOUBLE_EQ(s.DensityAt(12.5), 0.0);
}

TEST(SourceLines, HeightsOverTheContinuumBecomePhotonsAtTheLinesDensity) {
  const std::vector<FPSourcePt> continuum{{1, 10}, {3, 30}};
  // Inside, at a point, and extrapolated beyond the last point (as GetI).
  const std::vector<FPSourcePt> lines{{2, 1.0}, {3, 0.5}, {4, 2.0}};
  const Source s(0.0, continuum, lines, kLineHeightOverContinuum);
  ASSERT_EQ(s.Lines().size(), 3u);
  EXPECT_DOUBLE_EQ(s.Lines()[0].intensity, 20.0);
  EXPECT_DOUBLE_EQ(s.Lines()[1].intensity, 15.0);
  EXPECT_DOUBLE_EQ(s.Lines()[2].intensity, 80.0);
  // Photons as they are by default.
  const Source p(0.0, continuum, lines);
  EXPECT_DOUBLE_EQ(p.Lines()[0].intensity, 1.0);
  // A line source (no continuum) holds the lines' own intensities.
  const Source l(0.0, {}, lines, kLineHeightOverContinuum);
  EXPECT_DOUBLE_EQ(l.Lines()[2].intensity, 2.0);
  // At a step the density above it; never below zero.
  const Source st(0.0, {{5, 1}, {10, 1}, {10, 3}, {15, 3}}, {{10, 1.0}, {20, 1.0}}, kLineHeightOverContinuum);
  EXPECT_DOUBLE_EQ(st.Lines()[0].intensity, 3.0);
  EXPECT_DOUBLE_EQ(st.Lines()[1].intensity, 3.0);
  const Source falling(0.0, {{5, 4}, {10, 2}}, {{30, 1.0}}, kLineHeightOverContinuum);
  EXPECT_DOUBLE_EQ(falling.Lines()[0].intensity, 0.0);
}

// The ELAM photo-absorption of an element at E: the table of the edge below
// E, straight lines between its knots in ln E - ln sigma.
double Photo(const atomdata::ElementV500& el, double e) {
  const atomdata::ElamTable& t = el.GetEdgeV500(static_cast<unsigned>(el.FindEdge(e))).PhotoTable();
  const double x = std::log(e);
  unsigned i = 0;
  while (i + 2 < t.GetRows() && t.GetRow(i + 1).lnE < x) ++i;
  const auto a = t.GetRow(i), b = t.GetRow(i + 1);
  return std::exp(a.lnSigma + (x - a.lnE) * (b.lnSigma - a.lnSigma) / (b.lnE - a.lnE));
}
double Mu(const atomdata::ElementV500& el, double e) { return Photo(el, e) + el.ComputeScatterMuElam(e); }

// The primary intensity of a pure bulk element excited by one line of
// photons W, by hand: (1/sin a1) W tau(E) v omega p / (mu(E)/sin a1 +
// mu(E_L)/sin a2), over the lines of the K alpha group.
double HandPrimary(const std::string& symbol, double lineKeV, double photons) {
  const auto* el = dynamic_cast<const atomdata::ElementV500*>(Database()->GetElement(symbol));
  const int k = el->GetEdgePosition(atomdata::KShell, 1);
  const atomdata::Edge& K = el->GetEdge(static_cast<unsigned>(k));
  if (!(lineKeV > K.energy)) return 0.0;
  const double s = std::sin(std::numbers::pi / 4);
  // The photo-absorption that ionises K: the K shell's share of it.
  const double tauK = Photo(*el, lineKeV) * DirectShare(*el, atomdata::KShell, 1, lineKeV);
  const Peak peak = KAlpha(symbol);
  double sum = 0.0;
  for (unsigned l = 0; l < K.GetNumLines(); ++l) {
    const atomdata::Line& line = K.GetLine(l);
    if (std::fabs(line.energy - peak.energy) >= 0.5 * peak.width) continue;
    const double mu0 = Mu(*el, lineKeV), muL = Mu(*el, line.energy);
    sum += tauK * K.yield * line.probability / (mu0 / s + muL / s);
  }
  return photons * sum / s;
}

TEST(SourceLines, LineSourceContributionMatchesAHandCalculation) {
  // A radioisotope-like line source: Mn K alpha and K beta,
  // intensities 1 and 0.13, no continuum.
  const std::vector<FPSourcePt> lines{{5.899, 1.0}, {6.490, 0.13}};
  const Handle src = AllocateSource(0.0, {}, lines, kXRaySource, nullptr, kLineHeightOverContinuum);
  ASSERT_NE(src, 0);
  // Ti: both lines lie above its K edge.
  const double expected = HandPrimary("Ti", 5.899, 1.0) + HandPrimary("Ti", 6.490, 0.13);
  EXPECT_GT(expected, 0.0);
  EXPECT_NEAR(PrimaryOfPure(src, "Ti"), expected, 1e-9 * expected);
  // Cr: only K beta lies above its K edge (5.989 keV).
  EXPECT_NEAR(PrimaryOfPure(src, "Cr"), HandPrimary("Cr", 6.490, 0.13), 1e-9 * HandPrimary("Cr", 6.490, 0.13));
  FreeSource(src);
}

TEST(SourceLines, TubeLineOverItsContinuumMatchesAHandCalculation) {
  // A 15 kV Mo-like tube: a falling continuum and a strong line at 2.293 keV
  // (Mo L alpha) of height 40 over the continuum; the line's photons are
  // 40 times the density at 2.293 keV.
  std::vector<FPSourcePt> continuum;
  for (double e = 1.0; e <= 15.0 + 1e-9; e += 0.25) continuum.push_back({e, 15.0 / e - 1.0});
  const std::vector<FPSourcePt> lines{{2.293, 40.0}};
  const Handle full = AllocateSource(15.0, continuum, lines, kXRaySource, nullptr, kLineHeightOverContinuum);
  const Handle bare = AllocateSource(15.0, continuum, {}, kXRaySource, nullptr, kLineHeightOverContinuum);
  ASSERT_NE(full, 0);
  ASSERT_NE(bare, 0);
  const double density = 15.0 / 2.293 - 1.0;  // linear between 2.25 and 2.5 keV: near enough for 1e-3
  const double d0 = 15.0 / 2.25 - 1.0, d1 = 15.0 / 2.5 - 1.0;
  const double linear = d0 + (d1 - d0) * (2.293 - 2.25) / 0.25;
  ASSERT_NEAR(linear, density, 0.01 * density);
  // Si K (edge 1.839 keV) is excited by the line and by the continuum.
  const double line = PrimaryOfPure(full, "Si") - PrimaryOfPure(bare, "Si");
  const double expected = HandPrimary("Si", 2.293, 40.0 * linear);
  EXPECT_NEAR(line, expected, 1e-9 * expected);
  // The line dominates the excitation of Si.
  EXPECT_GT(line, PrimaryOfPure(bare, "Si"));
  FreeSource(full);
  FreeSource(bare);
}

}  // namespace
}  // namespace physcore::testing
