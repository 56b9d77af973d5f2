#include "velrixeds/identify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "synthspectrum.h"

using namespace velrixeds;

namespace {

// An element of one K edge (jump 10, yield 0.5) with lines (energy keV,
// probability); the first is Ka1, the others Kb1, Kb2, ...
atomdata::ElementV500 MakeElement(const char* symbol, std::vector<std::pair<double, double>> lines) {
  atomdata::ElementV500 el;
  el.symbol = symbol;
  atomdata::EdgeV500 edge;
  edge.shell = atomdata::KShell;
  edge.subshell = 1;
  edge.energy = 30.0;
  edge.jump = 10.0;
  edge.yield = 0.5;
  int index = 0;
  for (auto [e, p] : lines) {
    atomdata::Line line;
    line.energy = e;
    line.originShell = atomdata::LShell;
    line.band = index == 0 ? atomdata::BandAlpha : atomdata::BandBeta;
    line.bandIndex = index == 0 ? 1 : index;
    line.probability = p;
    edge.AddLine(line);
    ++index;
  }
  el.AddEdge(edge);
  return el;
}

// A: two lines on the peaks at 2.0 and 2.2; B: one line on 3.0; C: its
// strongest line at 5.0 on no peak, a weak one at 2.21; E: one line at 2.02,
// beside A's strongest on the same peak.
atomdata::DBaseV500 FixtureDatabase() {
  atomdata::DBaseV500 db;
  db.AddElement(MakeElement("A", {{2.0, 0.8}, {2.2, 0.2}}));
  db.AddElement(MakeElement("B", {{3.0, 1.0}}));
  db.AddElement(MakeElement("C", {{5.0, 0.7}, {2.21, 0.3}}));
  db.AddElement(MakeElement("E", {{2.02, 1.0}}));
  return db;
}

MarkedPksStruct PeaksAt(std::initializer_list<double> energies) {
  MarkedPksStruct pks;
  for (double e : energies) {
    MarkedPk pk;
    pk.energy = e;
    pks.AddPk(pk);
  }
  return pks;
}

std::vector<std::string> Symbols(const MatchedElementStruct& found) {
  std::vector<std::string> out;
  for (const auto& e : found.elements) out.push_back(e.symbol);
  return out;
}

std::vector<std::string> Symbols(const MarkedPk& pk) {
  std::vector<std::string> out;
  for (const auto& m : pk.matches) out.push_back(m.symbol);
  return out;
}

const LineRange kRange{0.5, 40.96};

}  // namespace

TEST(Identification, SelectionOnFixtureDatabase) {
  struct Case {
    const char* name;
    bool findAll, singleStrongLines;
    std::vector<std::string> elements;
    std::vector<std::vector<std::string>> matches;  // per peak 2.0, 2.2, 3.0
  };
  const Case cases[] = {
      {"default", false, true, {"A", "B", "E"}, {{"A", "E"}, {"A"}, {"B"}}},
      {"single strong lines off", false, false, {"A", "B"}, {{"A"}, {"A"}, {"B"}}},
      {"find all", true, true, {"A", "B", "C", "E"}, {{"A", "E"}, {"A", "C"}, {"B"}}},
  };
  const atomdata::DBaseV500 db = FixtureDatabase();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SearchSettings settings;
    settings.findAll = c.findAll;
    settings.singleStrongLines = c.singleStrongLines;
    MarkedPksStruct pks = PeaksAt({2.0, 2.2, 3.0});
    MatchedElementStruct found;
    IdentifyElements(db, kRange, ScatterSource{}, settings, pks, found);
    EXPECT_EQ(Symbols(found), c.elements);
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(Symbols(pks.GetPk(i)), c.matches[i]) << "peak " << i;
  }
}

TEST(Identification, MatchRecordsTheStrongestLineInTheWindow) {
  const atomdata::DBaseV500 db = FixtureDatabase();
  MarkedPksStruct pks = PeaksAt({2.0, 2.2, 3.0});
  MatchedElementStruct found;
  IdentifyElement(*db.GetElement("A"), kRange, SearchSettings{}, pks, found);
  const double g1 = 0.9 * 0.8 * 0.5, g2 = 0.9 * 0.2 * 0.5;
  ASSERT_EQ(found.elements.size(), 1u);
  EXPECT_EQ(found.elements[0], (MatchedElStruct{"A", 2, 2, g1}));
  ASSERT_EQ(pks.GetPk(0).matches.size(), 1u);
  const MatchedPk& m = pks.GetPk(0).matches[0];
  EXPECT_EQ(m.series, 0);
  EXPECT_EQ(m.band, 0);
  EXPECT_EQ(m.num, 1);
  EXPECT_DOUBLE_EQ(m.totalRelI, g1);
  EXPECT_DOUBLE_EQ(m.weightedEnergy, 2.0);
  EXPECT_TRUE(m.strongest);
  ASSERT_EQ(pks.GetPk(1).matches.size(), 1u);
  EXPECT_DOUBLE_EQ(pks.GetPk(1).matches[0].totalRelI, g2);
  EXPECT_FALSE(pks.GetPk(1).matches[0].strongest);
}

TEST(Identification, WindowsAndRange) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> lines;
    std::initializer_list<double> peaks;
    LineRange range;
    unsigned minimumI;
    std::vector<size_t> matchesPerPeak;
  };
  const Case cases[] = {
      {"line at the midpoint counts for both", {{2.1, 1.0}}, {2.0, 2.2}, kRange, 0, {1, 1}},
      {"window limited to half the threshold", {{2.11, 1.0}}, {2.0}, kRange, 0, {0}},
      {"window to the midpoint with lo", {{0.54, 1.0}}, {0.62}, kRange, 0, {0}},
      {"below the range is ignored", {{0.45, 1.0}}, {0.5}, kRange, 0, {0}},
      {"minimum intensity drops weak lines", {{2.0, 1.0}, {3.0, 0.05}}, {2.0, 3.0}, kRange, 10, {1, 0}},
      {"every line at minimum 0", {{2.0, 1.0}, {3.0, 0.05}}, {2.0, 3.0}, kRange, 0, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkedPksStruct pks = PeaksAt(c.peaks);
    MatchedElementStruct found;
    SearchSettings settings;
    settings.minimumI = c.minimumI;
    IdentifyElement(MakeElement("X", c.lines), c.range, settings, pks, found);
    for (unsigned i = 0; i < pks.GetNumPks(); ++i) EXPECT_EQ(pks.GetPk(i).matches.size(), c.matchesPerPeak[i]) << i;
  }
}

TEST(Identification, ScatteredSourceLines) {
  ScatterSource source;
  source.lineEnergiesKeV = {17.48, 0.0, 2.0};
  source.comptonShiftAngstrom = 0.0243;  // 90 degrees
  const double compton = ComptonEnergy(17.48, 0.0243);
  EXPECT_NEAR(compton, 16.901, 0.001);
  // 2.0 keV and its Compton line (1.992 keV) are both near the peak at 2.0.
  MarkedPksStruct pks = PeaksAt({2.0, compton + 0.05, 17.48, 18.0});
  MatchedElementStruct found;
  SearchSourceMatches(source, SearchSettings{}, pks, found);
  EXPECT_EQ(Symbols(pks.GetPk(0)), std::vector<std::string>{"CS"});
  EXPECT_EQ(Symbols(pks.GetPk(1)), std::vector<std::string>{"CS"});
  EXPECT_EQ(Symbols(pks.GetPk(2)), std::vector<std::string>{"ES"});
  EXPECT_TRUE(pks.GetPk(3).matches.empty());
  EXPECT_EQ(found.elements, (std::vector<MatchedElStruct>{{"CS", 3, 2, 0.0}, {"ES", 3, 1, 0.0}}));
}

TEST(Identification, MissingDatabaseIsReported) {
  std::string error;
  EXPECT_FALSE(LoadElementDatabase("/nonexistent/atomdata.edb", error));
  EXPECT_NE(error.find("/nonexistent/atomdata.edb"), std::string::npos);
}

// Marked peaks at the lines of real spectra name the elements put in and
// not their neighbours.
TEST(Identification, RealSpectraWithOverlaps) {
  std::string why;
  const atomdata::ElementDBase* db = synth::LoadProgramDatabase(why);
  if (!db) GTEST_SKIP() << why;
  struct Case {
    const char* name;
    std::initializer_list<double> peaks;
    std::vector<std::string> present, absent;
  };
  const Case cases[] = {
      {"stainless steel",
       {2.29, 2.39, 5.41, 5.92, 6.40, 6.49, 7.06, 7.48, 8.26, 17.48, 19.61},
       {"Cr", "Mn", "Fe", "Ni", "Mo"},
       {"Ti", "V", "Co", "Cu", "Nb", "Zr"}},
      {"Ti Kb on V Ka", {4.51, 4.94, 5.43}, {"Ti", "V"}, {"Sc", "Ca", "Mn"}},
      {"Pb L on As K", {2.34, 10.54, 11.73, 12.61, 14.76}, {"Pb", "As"}, {"Ge", "Se", "Tl", "Bi", "Hg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkedPksStruct pks = PeaksAt(c.peaks);
    MatchedElementStruct found;
    IdentifyElements(*db, kRange, ScatterSource{}, SearchSettings{}, pks, found);
    const auto names = Symbols(found);
    std::string all;
    for (const auto& n : names) all += n + " ";
    for (const auto& s : c.present) EXPECT_NE(std::find(names.begin(), names.end(), s), names.end()) << s << ": " << all;
    for (const auto& s : c.absent) EXPECT_EQ(std::find(names.begin(), names.end(), s), names.end()) << s << ": " << all;
  }
}
