// The tube generator against the shape of published tube spectra: a
// continuum falling to zero at the voltage, the anode's lines at their
// energies, absorption edges of the anode and filter as steps, the window's
// cut at low energies; and the grid rules.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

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

  // A line's photons per second and mA: its height over the continuum times
  // the continuum's density at its energy.
  static double Photons(const SourceDistribution& d, const CharLine& l) { return l.intensity * d.GetI(l.energy); }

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

// Ebel's model as PyMca computes it (tools/tube/make_ebel_reference.py): the
// continuum's absolute density from 2 to 20 keV behind 125 um of Be at
// 45/45 degrees. The atomic data differ (PyMca's against the suite's ELAM
// curves), hence 5 %; below 2.5 keV the two sets' beryllium attenuation
// differs enough to move the window's transmission by several per cent, so
// there the models are compared with each one's own window taken out.
TEST_F(TubeTest, ContinuumFollowsEbelsModel) {
  std::ifstream in(VELRIX_SCIENCE_TEST_DATA "/ebel_tube_continuum.txt");
  ASSERT_TRUE(in) << "no reference table";
  const atomdata::Element* be = atomdata::GetDBase().GetElement("Be");
  ASSERT_TRUE(be);
  std::map<std::pair<std::string, double>, SourceDistribution> tubes;
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    std::string anode;
    double kV = 0, keV = 0, ebel = 0, ebelWindow = 0;
    ASSERT_TRUE(row >> anode >> kV >> keV >> ebel >> ebelWindow) << line;
    auto it = tubes.find({anode, kV});
    if (it == tubes.end()) it = tubes.emplace(std::make_pair(anode, kV), Make(anode, kV, 0.01)).first;
    const double ours = it->second.GetI(keV);
    const double window = std::exp(-be->ComputeMu(keV) * be->density * 0.0125);
    const std::string where = anode + " " + std::to_string(kV) + " kV at " + std::to_string(keV) + " keV";
    EXPECT_NEAR((ours / window) / (ebel / ebelWindow), 1.0, 0.05) << where;
    if (keV >= 2.5) {
      EXPECT_NEAR(ours / ebel, 1.0, 0.05) << where;
    }
    ++rows;
  }
  EXPECT_GT(rows, 0);
}

// Both K lines come from the K shell: their photons stand in the ratio of
// the radiative rates whatever the voltage, and a filter takes from a line
// what it takes from the continuum at the line's energy.
TEST_F(TubeTest, KLinesFollowTheRatesAndTheFilterOnce) {
  const atomdata::Element* rh = atomdata::GetDBase().GetElement("Rh");
  ASSERT_TRUE(rh);
  const atomdata::Edge& k = rh->GetEdge(static_cast<unsigned>(rh->GetEdgePosition(atomdata::KShell, 1)));
  double alpha = 0, beta = 0;
  for (const atomdata::Line& l : k.Lines()) {
    if (l.band == atomdata::BandAlpha) alpha += l.probability;
    if (l.band == atomdata::BandBeta) beta += l.probability;
  }
  ASSERT_NEAR(beta / alpha, 0.2, 0.01);  // ELAM: 0.198; Scofield's rates: 0.204
  for (double kV : {30.0, 50.0}) {
    const SourceDistribution d = Make("Rh", kV);
    const CharLine* ka1 = Line(d, "K/Sa/F/D1/d");
    const CharLine* ka2 = Line(d, "K/Sa/F/D2/d");
    const CharLine* kb = Line(d, "K/Sb/F/D1/d");
    ASSERT_TRUE(ka1 && ka2 && kb);
    EXPECT_NEAR(Photons(d, *kb) / (Photons(d, *ka1) + Photons(d, *ka2)), beta / alpha, 0.01 * beta / alpha)
        << kV << " kV";
  }
  const SourceDistribution open = Make("Rh", 40.0);
  const SourceDistribution filtered = Make("Rh", 40.0, 0.05, "Al1", 0.02);
  for (const char* name : {"K/Sa/F/D1/d", "K/Sb/F/D1/d"}) {
    const CharLine* a = Line(open, name);
    const CharLine* b = Line(filtered, name);
    ASSERT_TRUE(a && b) << name;
    const double continuum = filtered.GetI(a->energy) / open.GetI(a->energy);
    EXPECT_LT(continuum, 0.9) << name;
    EXPECT_NEAR(Photons(filtered, *b) / Photons(open, *a), continuum, 1e-6) << name;
  }
}
