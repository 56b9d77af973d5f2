// The attenuation curves of the cross-section pages: the energy grid with
// two points at each edge between 1 and 1000 keV, the coefficient of each
// kind against the ELAM database and tabulated values, and the axis ranges.
#include <gtest/gtest.h>

#include <cmath>

#include "fixture_db.h"
#include "velrix/scienceui/crosssection.h"

using namespace velrix;
using namespace browsers_test;

namespace {

// An element whose coefficients are the constant exp(c0) (photo 2 cm²/g
// above each edge, coherent 1, incoherent 3) with edges at the energies given.
atomdata::ElementV500 FlatElement(const std::vector<double>& edges) {
  atomdata::ElementV500 el;
  el.symbol = "Xx";
  el.coherent = {std::log(1.0), 0, 0, 0};
  el.incoherent = {std::log(3.0), 0, 0, 0};
  for (double e : edges) {
    atomdata::EdgeV500 edge = MakeEdge(e, 2.0, 0.1, atomdata::KShell, 1, {});
    edge.photo = {std::log(2.0), 0, 0, 0};
    el.AddEdge(edge);
  }
  return el;
}

TEST(CrossSectionCurve, GridPointsAndTwoPointsAtEachEdgeInRange) {
  struct Case {
    const char* what;
    std::vector<double> edges;
    std::vector<double> energies;  // expected, keV
  };
  const std::vector<double>& grid = CrossSectionGridKeV();
  ASSERT_EQ(grid.size(), 25u);
  EXPECT_EQ(grid.front(), 1.0);
  EXPECT_EQ(grid.back(), 1000.0);
  auto with = [&](std::vector<std::pair<size_t, double>> inserts) {
    std::vector<double> e = grid;
    // Positions in the plain grid; inserted from the back so they stay valid.
    for (auto it = inserts.rbegin(); it != inserts.rend(); ++it) e.insert(e.begin() + it->first, 2, it->second);
    return e;
  };
  const Case cases[] = {
      {"edges outside 1 to 1000 keV add nothing", {0.5, 0.999, 1000.0, 1500.0}, grid},
      {"an edge between 6 and 8 keV sits between them", {7.112}, with({{7, 7.112}})},
      {"an edge at a grid energy follows it", {8.0}, with({{8, 8.0}})},
      {"an edge at 1 keV follows the first point", {1.0}, with({{1, 1.0}})},
      {"several edges in order", {0.5, 1.2, 13.0, 88.0}, with({{1, 1.2}, {9, 13.0}, {16, 88.0}})},
  };
  for (const Case& c : cases) {
    const auto el = FlatElement(c.edges);
    const CrossSectionCurve curve = BuildCrossSectionCurve(el, kTotalMu);
    EXPECT_EQ(curve.energyKeV, c.energies) << c.what;
    EXPECT_EQ(curve.mu.size(), curve.energyKeV.size()) << c.what;
  }
}

TEST(CrossSectionCurve, EdgePointsTakeTheCoefficientJustBelowAndJustAbove) {
  const auto db = ElamDBase();
  ASSERT_TRUE(db);
  const atomdata::Element& fe = *db->GetElement("Fe");
  const double kEdge = fe.GetEdge(fe.GetNumEdges() - 1).energy;
  ASSERT_NEAR(kEdge, 7.112, 0.01);
  for (int kind : {kPhotoMu, kTotalMu}) {
    const CrossSectionCurve curve = BuildCrossSectionCurve(fe, kind);
    ASSERT_EQ(curve.energyKeV.size(), 27u);  // only the K edge lies above 1 keV
    EXPECT_EQ(curve.energyKeV[6], 6.0);
    EXPECT_EQ(curve.energyKeV[7], kEdge);
    EXPECT_EQ(curve.energyKeV[8], kEdge);
    EXPECT_EQ(curve.energyKeV[9], 8.0);
    EXPECT_DOUBLE_EQ(curve.mu[7], ComputeCrossSection(fe, kind, kEdge - 1e-6));
    EXPECT_DOUBLE_EQ(curve.mu[8], ComputeCrossSection(fe, kind, kEdge + 1e-6));
    // The K jump of iron is about 8.
    EXPECT_GT(curve.mu[8] / curve.mu[7], 5.0) << kind;
  }
}

// Mass attenuation coefficients (cm²/g) of the kinds against tabulated
// values (XCOM/NIST, total with coherent scattering), within 6 %.
TEST(CrossSectionCurve, CoefficientsOfEachKindAgreeWithTabulatedValues) {
  const auto db = ElamDBase();
  ASSERT_TRUE(db);
  struct Case {
    const char* symbol;
    int kind;
    double energyKeV;
    double mu;
  };
  const Case cases[] = {
      {"Fe", kTotalMu, 10.0, 170.6}, {"Cu", kTotalMu, 8.0, 52.55},  {"Pb", kTotalMu, 100.0, 5.549},
      {"Al", kTotalMu, 20.0, 3.441}, {"Fe", kPhotoMu, 10.0, 167.6}
  };
  for (const Case& c : cases) {
    const atomdata::Element* el = db->GetElement(c.symbol);
    ASSERT_TRUE(el) << c.symbol;
    EXPECT_NEAR(ComputeCrossSection(*el, c.kind, c.energyKeV), c.mu, 0.06 * c.mu)
        << c.symbol << " kind " << c.kind << " at " << c.energyKeV << " keV";
  }
  // Scatter is coherent plus incoherent; total is scatter plus photo.
  const atomdata::Element& fe = *db->GetElement("Fe");
  EXPECT_DOUBLE_EQ(ComputeCrossSection(fe, kScatterMu, 30.0),
                   fe.ComputeCoherentMu(30.0) + fe.ComputeIncoherentMu(30.0));
  EXPECT_DOUBLE_EQ(ComputeCrossSection(fe, 7, 30.0), fe.ComputeMu(30.0));
}

TEST(CrossSectionCurve, AxisRangeAndLogarithms) {
  const auto db = ElamDBase();
  ASSERT_TRUE(db);
  const atomdata::Element& pb = *db->GetElement("Pb");
  const CrossSectionCurve curve = BuildCrossSectionCurve(pb, kPhotoMu);
  ASSERT_FALSE(curve.mu.empty());
  double lo = curve.mu[0], hi = curve.mu[0];
  for (double mu : curve.mu) lo = std::min(lo, mu), hi = std::max(hi, mu);
  EXPECT_EQ(curve.muMin, lo);
  EXPECT_EQ(curve.muMax, hi);
  // Photo-absorption falls by orders of magnitude from 1 to 1000 keV.
  EXPECT_GT(curve.muMax / curve.muMin, 1e4);
  ASSERT_EQ(curve.logEnergy.size(), curve.energyKeV.size());
  for (size_t i = 0; i < curve.mu.size(); ++i) {
    EXPECT_DOUBLE_EQ(curve.logEnergy[i], std::log10(curve.energyKeV[i]));
    EXPECT_DOUBLE_EQ(curve.logMu[i], std::log10(curve.mu[i]));
  }
  EXPECT_EQ(curve.logEnergy.front(), 0.0);
  EXPECT_EQ(curve.logEnergy.back(), 3.0);

  // A flat curve gets a range of 5 % above its value.
  const auto flat = FlatElement({5.0});
  const CrossSectionCurve c = BuildCrossSectionCurve(flat, kCoherentMu);
  EXPECT_DOUBLE_EQ(c.muMin, 1.0);
  EXPECT_DOUBLE_EQ(c.muMax, 1.05);
}

TEST(CrossSectionCurve, AxisNamesByKind) {
  const std::pair<int, const char*> names[] = {{kPhotoMu, "Photo-µ (cm²/g)"},
                                               {kTotalMu, "Total µ (cm²/g)"},
                                               {kScatterMu, "Scatter µ (cm²/g)"},
                                               {kCoherentMu, "Coherent µ (cm²/g)"},
                                               {kIncoherentMu, "Incoherent µ (cm²/g)"},
                                               {-1, "Total µ (cm²/g)"}};
  for (const auto& [kind, name] : names) EXPECT_STREQ(CrossSectionAxisName(kind), name) << kind;
}

}  // namespace
