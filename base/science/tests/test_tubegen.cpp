// The tube generator against the shape of published tube spectra: a
// continuum falling to zero at the voltage, the anode's lines at their
// energies, absorption edges of the anode and filter as steps, the window's
// cut at low energies; and the grid rules.
#include <gtest/gtest.h>

#include <cmath>

#include "atomdata/atomdata.h"
#include "velrix/sourcedist.h"
#include "velrix/tubegen.h"

using namespace velrix;

namespace {

class TubeTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(atomdata::GetDBase().Load(VELRIX_ELAM_TEXT)) << atomdata::GetDBase().GetLastError();
  }

  static SourceDistribution Make(const std::string& anode, double kV, double step = 0.05,
                                 const std::string& filter = "", double filterCm = 0.0) {
    TubeGenSettings s;
    s.anode = anode;
    s.voltage = kV;
    s.current = 1.0;
    s.step = step;
    s.beWindow = 0.0125;
    s.filter = filter;
    s.filterThickness = filterCm;
    SourceDistribution d;
    std::string error;
    EXPECT_TRUE(s.Generate(d, &error)) << error;
    return d;
  }

  static const CharLine* Line(const SourceDistribution& d, const std::string& name) {
    for (const CharLine& l : d.lines)
      if (l.name == name) return &l;
    return nullptr;
  }

  // The last two points stored at an edge energy: evaluated just below,
  // then just above it (a grid point at the same energy comes first).
  static bool EdgeStep(const SourceDistribution& d, double edge, double& below, double& above) {
    bool found = false;
    for (size_t i = 0; i + 1 < d.continuum.size(); ++i)
      if (std::abs(d.continuum[i].energy - edge) < 0.01 && d.continuum[i].energy == d.continuum[i + 1].energy) {
        below = d.continuum[i].intensity;
        above = d.continuum[i + 1].intensity;
        found = true;
      }
    return found;
  }
};

}  // namespace

TEST(TubeGrid, Size) {
  EXPECT_EQ(TubeGridSize(1.0, 0.25), 4);
  EXPECT_EQ(TubeGridSize(1.0, 0.3), 4);
  EXPECT_EQ(TubeGridSize(1.0, 2.0), 1);
  EXPECT_EQ(TubeGridSize(1.0, 0.0), 0);
  EXPECT_GT(TubeGridSize(1e6, 1e-6), TubeGenSettings::kMaxGridPoints);
}

TEST(TubeGrid, IonisationSeriesFollowsItsTruncation) {
  // y = 1 stops at k = 3 (the first k > 2y): 1 + ln 1 + 1/4 + 1/18 + 1/96.
  EXPECT_NEAR(TubeIonisationSeries(1.0), 1.0 + 0.25 + 1.0 / 18 + 1.0 / 96, 1e-12);
}

TEST_F(TubeTest, ContinuumShape) {
  for (const char* anode : {"W", "Rh", "Mo"}) {
    const SourceDistribution d = Make(anode, 40.0);
    ASSERT_FALSE(d.continuum.empty());
    EXPECT_EQ(d.continuum.back().energy, 40.0) << anode;
    EXPECT_EQ(d.continuum.back().intensity, 0.0) << anode;
    for (size_t i = 1; i < d.continuum.size(); ++i) ASSERT_LE(d.continuum[i - 1].energy, d.continuum[i].energy);
    // Kramers-like: rising towards lower energies above the edges, zero at V.
    EXPECT_GT(d.GetI(30.0), d.GetI(38.0)) << anode;
    EXPECT_GT(d.GetI(38.0), d.GetI(39.9)) << anode;
    EXPECT_GT(d.GetI(39.9), 0.0) << anode;
    // The window cuts the low energies.
    EXPECT_LT(d.GetI(1.0), 0.01 * d.GetI(5.0)) << anode;
  }
}

TEST_F(TubeTest, LinesAtPublishedEnergies) {
  const struct { const char* anode; double kV; const char* name; double keV; } cases[] = {
      {"Rh", 40, "K/Sa/F/D1/d", 20.216}, {"Rh", 40, "K/Sb/F/D1/d", 22.724},
      {"Mo", 30, "K/Sa/F/D1/d", 17.479}, {"Mo", 30, "K/Sb/F/D1/d", 19.608},
  };
  for (const auto& c : cases) {
    const SourceDistribution d = Make(c.anode, c.kV);
    const CharLine* l = Line(d, c.name);
    ASSERT_TRUE(l) << c.anode << " " << c.name;
    EXPECT_NEAR(l->energy, c.keV, 0.01) << c.anode;
    EXPECT_GT(l->intensity, 0.0);
  }
  // W at 40 kV lies below its K edge (69.5 keV): L and M lines only.
  const SourceDistribution w = Make("W", 40.0);
  bool la = false, ma = false;
  for (const CharLine& l : w.lines) {
    EXPECT_LT(l.energy, 12.5);
    if (std::abs(l.energy - 8.398) < 0.01 && l.intensity > 0) la = true;
    if (std::abs(l.energy - 1.775) < 0.01) ma = true;
  }
  EXPECT_TRUE(la);
  EXPECT_TRUE(ma);
  // Rh Ka2 is half of Ka1's intensity (0.3333 and 0.6667 of the series).
  const SourceDistribution rh = Make("Rh", 40.0);
  const CharLine* ka1 = Line(rh, "K/Sa/F/D1/d");
  const CharLine* ka2 = Line(rh, "K/Sa/F/D2/d");
  ASSERT_TRUE(ka1 && ka2);
  EXPECT_NEAR(ka2->intensity / ka1->intensity, 0.3333 / 0.6667 * (ka2->energy * ka2->energy) /
                                                   (ka1->energy * ka1->energy), 1e-9);
}

TEST_F(TubeTest, EdgesAreSteps) {
  double below = 0, above = 0;
  const SourceDistribution w = Make("W", 40.0);
  ASSERT_TRUE(EdgeStep(w, 10.207, below, above));
  EXPECT_GT(below, above);  // self-absorption rises above the L3 edge
  const SourceDistribution rh = Make("Rh", 40.0);
  ASSERT_TRUE(EdgeStep(rh, 23.22, below, above));
  EXPECT_GT(below, above);
  // A Pd filter adds its K edge.
  const SourceDistribution f = Make("Rh", 40.0, 0.05, "Pd1", 0.0025);
  ASSERT_TRUE(EdgeStep(f, 24.35, below, above));
  EXPECT_GT(below, 2.0 * above);
  EXPECT_LT(f.GetI(30.0), rh.GetI(30.0));
}

TEST_F(TubeTest, RefusedSettings) {
  const struct { const char* what; TubeGenSettings s; } cases[] = {
      {"unknown anode", [] { TubeGenSettings s; s.anode = "Xx"; return s; }()},
      {"filter without count", [] { TubeGenSettings s; s.anode = "Rh"; s.filter = "Cu"; return s; }()},
      {"filter of zero atoms", [] { TubeGenSettings s; s.anode = "Rh"; s.filter = "Cu0"; return s; }()},
      {"electron angle 0", [] { TubeGenSettings s; s.anode = "Rh"; s.electronAngle = 0; return s; }()},
      {"angle above 90", [] { TubeGenSettings s; s.anode = "Rh"; s.xrayAngle = 120; return s; }()},
      {"grid too fine", [] { TubeGenSettings s; s.anode = "Rh"; s.voltage = 1000; s.step = 1e-6; return s; }()},
  };
  for (const auto& c : cases) {
    SourceDistribution d;
    std::string error;
    EXPECT_FALSE(c.s.Generate(d, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_TRUE(d.continuum.empty()) << c.what;
  }
}
