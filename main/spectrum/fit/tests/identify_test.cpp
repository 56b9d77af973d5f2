#include "velrixeds/identify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "synthspectrum.h"
#include "velrixeds/processing.h"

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

// Adds the element's lines of one shell (from 0.5 keV), sharing the area in
// proportion to their intensity, the lines of subshell index `boosted`
// (atomdata edge order, -1 for none) `boost` times more: the excitation
// fills an L shell's subshells in other ratios than the table's.
void AddShell(synth::SpectrumModel& model, const atomdata::ElementDBase& db, const char* symbol,
              atomdata::ShellTypes shell, double area, int boosted = -1, double boost = 1.0) {
  const atomdata::Element* el = db.GetElement(symbol);
  ASSERT_NE(el, nullptr) << symbol;
  std::vector<synth::Line> lines;
  double sum = 0.0;
  for (unsigned e = 0; e < el->GetNumEdges(); ++e) {
    const atomdata::Edge& edge = el->GetEdge(e);
    if (edge.shell != shell) continue;
    for (unsigned l = 0; l < edge.GetNumLines(); ++l) {
      const double g = edge.GetLineI(l) * (static_cast<int>(e) == boosted ? boost : 1.0);
      if (edge.GetLine(l).energy < 0.5 || !(g > 0.0)) continue;
      lines.push_back({edge.GetLine(l).energy, g});
      sum += g;
    }
  }
  for (const synth::Line& l : lines) model.lines.push_back({l.energyKeV, area * l.area / sum});
}

int EdgeIndex(const atomdata::ElementDBase& db, const char* symbol, atomdata::ShellTypes shell, int subshell) {
  const atomdata::Element* el = db.GetElement(symbol);
  for (unsigned e = 0; el && e < el->GetNumEdges(); ++e)
    if (el->GetEdge(e).shell == shell && el->GetEdge(e).subshell == subshell) return static_cast<int>(e);
  return -1;
}

const char* RoleName(MarkRole r) {
  switch (r) {
    case MarkRole::Peak: return "peak";
    case MarkRole::NotSignificant: return "not significant";
    case MarkRole::Escape: return "escape";
    case MarkRole::Sum: return "sum";
    case MarkRole::Compton: return "Compton";
    case MarkRole::Elastic: return "elastic";
  }
  return "?";
}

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

// Spectra with counts and no source record, their peaks located as Locate
// Peaks does: the scatter of the tube, pile-up and the line families of the
// elements are told apart by the counts.
TEST(Identification, MeasuredSpectraTellScatterPileUpAndLineFamilies) {
  std::string why;
  const atomdata::ElementDBase* db = synth::LoadProgramDatabase(why);
  if (!db) GTEST_SKIP() << why;
  struct Case {
    const char* name;
    std::function<void(synth::SpectrumModel&)> make;
    std::vector<std::pair<double, MarkRole>> roles;  // a mark near keV and what it is
    std::vector<std::string> present, absent;
  };
  const Case cases[] = {
      // A tin alloy under a 50 kV Rh tube: the Sn K lines stand above the
      // tube's Rh K-alpha, whose Compton peak the heavy sample leaves as
      // narrow as a line; the tube's L lines scatter beside the Sn L lines,
      // which stand on Ar, Ca and Sc K lines and fill their subshells in
      // other ratios than the table's.
      {"tin alloy",
       [&](synth::SpectrumModel& m) {
         AddShell(m, *db, "Sn", atomdata::KShell, 9.0e4);
         AddShell(m, *db, "Sn", atomdata::LShell, 2.6e5, EdgeIndex(*db, "Sn", atomdata::LShell, 2), 1.3);
         for (auto [keV, area] : {std::pair{20.216, 6300.0}, {20.074, 3200.0}, {22.72, 2300.0}, {19.37, 990.0},
                                  {2.697, 11000.0}, {2.834, 8900.0}, {3.001, 2000.0}})
           m.lines.push_back({keV, area});
       },
       {{20.2, MarkRole::Elastic}, {19.37, MarkRole::Compton}, {2.697, MarkRole::Elastic}},
       {"Sn"},
       {"Rh", "Ru", "Cl", "Ar", "Ca", "Sc", "Pd"}},
      // A sum peak holds what pile-up makes of its parents' share of the
      // events: twice a strong line's energy is its sum peak, twice a minor
      // line's a peak of its own.
      {"pile-up",
       [&](synth::SpectrumModel& m) {
         for (auto [keV, area] : {std::pair{4.0, 1.5e6}, {8.0, 8000.0}, {6.5, 2.0e4}, {13.0, 600.0}})
           m.lines.push_back({keV, area});
       },
       {{8.0, MarkRole::Sum}, {13.0, MarkRole::Peak}},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    synth::SpectrumModel model;
    model.channels = 2048;
    model.gain = 20.0;
    model.kramers = 3.0;
    model.tubeKeV = 50.0;
    model.linearA = 1.0;
    c.make(model);
    const std::vector<uint32_t> counts = synth::PoissonCounts(model.Expected(), 7);
    const std::vector<uint32_t> bck = FitBackground(counts, 0);
    SpectrumCounts view;
    view.counts = counts;
    view.bck = bck;
    view.gain = model.gain;
    view.offset = model.offset;
    MarkedPksStruct pks;
    for (unsigned p : LocatePeakChannels(counts, bck, view.Map())) {
      MarkedPk pk;
      pk.energy = view.GetEnergy(p) / 1000.0;
      pk.height = counts[p];
      pks.AddPk(pk);
    }
    const IdentifyInput in = IdentifyInputOf(view, ScatterSource{}, *db);
    const std::vector<MarkRole> role = JudgeMarks(in, SearchSettings{}, pks);
    for (auto [keV, want] : c.roles) {
      int near = -1;
      for (unsigned i = 0; i < pks.GetNumPks(); ++i)
        if (std::fabs(pks.GetPk(i).energy - keV) < 0.08 &&
            (near < 0 || std::fabs(pks.GetPk(i).energy - keV) < std::fabs(pks.GetPk(near).energy - keV)))
          near = static_cast<int>(i);
      ASSERT_GE(near, 0) << "no mark at " << keV << " keV";
      EXPECT_STREQ(RoleName(role[static_cast<size_t>(near)]), RoleName(want)) << "the mark at " << keV << " keV";
    }
    MatchedElementStruct found;
    IdentifyElements(*db, in, SearchSettings{}, pks, found);
    const auto names = Symbols(found);
    std::string all;
    for (const auto& n : names) all += n + " ";
    auto named = [&](const std::string& s) { return std::find(names.begin(), names.end(), s) != names.end(); };
    for (const auto& s : c.present) EXPECT_TRUE(named(s)) << s << ": " << all;
    for (const auto& s : c.absent) EXPECT_FALSE(named(s)) << s << ": " << all;
  }
}

namespace {

// Counts of a model with the fitted background and marks at its located
// peaks.
struct Located {
  std::vector<uint32_t> counts, bck;
  SpectrumCounts view;
  MarkedPksStruct pks;
};
Located LocatedPeaks(const synth::SpectrumModel& model) {
  Located l;
  l.counts = synth::PoissonCounts(model.Expected(), 7);
  l.bck = FitBackground(l.counts, 0);
  l.view.counts = l.counts;
  l.view.bck = l.bck;
  l.view.gain = model.gain;
  l.view.offset = model.offset;
  for (unsigned p : LocatePeakChannels(l.counts, l.bck, l.view.Map())) {
    MarkedPk pk;
    pk.energy = l.view.GetEnergy(p) / 1000.0;
    pk.height = l.counts[p];
    l.pks.AddPk(pk);
  }
  return l;
}

int MarkNear(const MarkedPksStruct& pks, double keV) {
  for (unsigned i = 0; i < pks.GetNumPks(); ++i)
    if (std::fabs(pks.GetPk(i).energy - keV) < 0.08) return static_cast<int>(i);
  return -1;
}

}  // namespace

TEST(Identification, TheExcitationsHighestEnergyBoundsTheLinesOffered) {
  std::string why;
  const atomdata::ElementDBase* db = synth::LoadProgramDatabase(why);
  if (!db) GTEST_SKIP() << why;
  // Fe K lines and peaks at Cd K-alpha and K-beta; under an 11.8 keV beam
  // the Cd K edge (26.7 keV) is out of reach, and so is the Pb L3 edge (13.04 keV) of the Pb L-alpha
  // reading of a 10.55 keV peak.
  synth::SpectrumModel model;
  model.channels = 2048;
  model.gain = 20.0;
  model.linearA = 5.0;
  synth::AddElement(model, *db, "Fe", 2e5);
  for (auto [keV, area] : {std::pair{23.1, 2e5}, {26.1, 4e4}, {10.55, 3e4}}) model.lines.push_back({keV, area});
  const Located l = LocatedPeaks(model);
  struct Case {
    const char* name;
    double excitationKeV;
    bool cdNamed;
  };
  for (const Case& c : {Case{"no source description", 0.0, true}, Case{"an 11.8 keV beam", 11.8, false},
                        Case{"a 40 kV tube", 40.0, true}}) {
    SCOPED_TRACE(c.name);
    MarkedPksStruct pks = l.pks;
    IdentifyInput in = IdentifyInputOf(l.view, ScatterSource{}, *db);
    in.excitationKeV = c.excitationKeV;
    MatchedElementStruct found;
    IdentifyElements(*db, in, SearchSettings{}, pks, found);
    EXPECT_GE(found.FindElement("Fe"), 0);
    EXPECT_EQ(found.FindElement("Cd") >= 0, c.cdNamed);
    const int at = MarkNear(pks, 10.55);
    ASSERT_GE(at, 0);
    if (c.excitationKeV > 0.0 && c.excitationKeV < 13.0) {
      EXPECT_LT(pks.GetPk(static_cast<unsigned>(at)).GetMatch("Pb"), 0);
    }
  }
  // A source description sets the highest energy: its highest line, or the
  // top of its continuum.
  Spectrum s;
  s.counts = l.counts;
  s.gain = model.gain;
  velrix::SourcePoint beam;
  beam.energy = 11.8;
  s.source.lines = {beam};
  EXPECT_DOUBLE_EQ(IdentifyInputOf(s, *db).excitationKeV, 11.8);
  s.source.lines.clear();
  s.source.continuum = {{1.0, 5.0}, {20.0, 1.0}, {40.0, 0.0}};
  EXPECT_DOUBLE_EQ(IdentifyInputOf(s, *db).excitationKeV, 40.0);
}

TEST(Identification, ElementsNoSampleHoldsAreLeftOut) {
  std::string why;
  const atomdata::ElementDBase* db = synth::LoadProgramDatabase(why);
  if (!db) GTEST_SKIP() << why;
  for (const char* symbol : {"Tc", "Pm", "Po", "Ac", "U", "Kr", "Xe"})
    EXPECT_TRUE(NoSampleHolds(*db->GetElement(symbol))) << symbol;
  for (const char* symbol : {"Ar", "Mo", "Ru", "Nd", "Sm", "Bi"})
    EXPECT_FALSE(NoSampleHolds(*db->GetElement(symbol))) << symbol;
}

TEST(Identification, ThePileUpShareFollowsTheCountRate) {
  std::string why;
  const atomdata::ElementDBase* db = synth::LoadProgramDatabase(why);
  if (!db) GTEST_SKIP() << why;
  // A strong line at 4.5 keV and a line at twice its energy that the
  // pile-up of a slow count rate cannot make but that of a fast one can.
  synth::SpectrumModel model;
  model.channels = 2048;
  model.gain = 20.0;
  model.linearA = 2.0;
  model.lines = {{4.5, 1.5e6}, {9.0, 1e5}};
  const Located l = LocatedPeaks(model);
  const int at = MarkNear(l.pks, 9.0);
  ASSERT_GE(at, 0);
  struct Case {
    const char* name;
    double liveTimeS;
    MarkRole role;
  };
  for (const Case& c : {Case{"no live time", 0.0, MarkRole::Peak}, Case{"30,000 counts a second", 50.0, MarkRole::Peak},
                        Case{"1.5 million counts a second", 1.0, MarkRole::Sum}}) {
    SCOPED_TRACE(c.name);
    IdentifyInput in = IdentifyInputOf(l.view, ScatterSource{}, *db);
    in.liveTimeS = c.liveTimeS;
    EXPECT_STREQ(RoleName(JudgeMarks(in, SearchSettings{}, l.pks)[static_cast<size_t>(at)]), RoleName(c.role));
  }
}
