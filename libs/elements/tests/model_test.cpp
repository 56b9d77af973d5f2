// Queries of the element model on small hand-built elements.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "atomdata/atomdata.h"

using namespace atomdata;

namespace {

// Sets only these five members; coefficients, Coster-Kronig values and lines keep their defaults
// unless a test fills them in.
EdgeV500 MakeEdge(ShellTypes shell, int subshell, double energy, double jump, double yield) {
  EdgeV500 e;
  e.shell = shell;
  e.subshell = subshell;
  e.energy = energy;
  e.jump = jump;
  e.yield = yield;
  return e;
}

// The default origin is L3, which fits a K alpha 1 line; tests that look at the origin pass their
// own.
Line MakeLine(double energy, BandTypes band, int index, double probability,
              ShellTypes origin = LShell, int originSub = 3) {
  Line l;
  l.energy = energy;
  l.band = band;
  l.bandIndex = index;
  l.probability = probability;
  l.originShell = origin;
  l.originSubshell = originSub;
  return l;
}

ElementV500 ElementWithEdgesAt(std::initializer_list<double> energies) {
  ElementV500 el;
  el.symbol = "Xx";
  // All edges are K with subshell 1. AddEdge accepts such repeats, and FindEdge goes by energy
  // alone.
  for (double e : energies) el.AddEdge(MakeEdge(KShell, 1, e, 2.0, 0.5));
  return el;
}

}  // namespace

TEST(ElementQueries, FindEdgeTakesTheHighestEdgeStrictlyBelow) {
  const ElementV500 el = ElementWithEdgesAt({3.0, 1.0, 2.0});  // inserted in energy order
  struct {
    double energy;
    int edge;
  } cases[] = {{2.5, 1}, {2.0, 0}, {0.5, 0}, {5.0, 2}, {1.0, 0}, {3.0, 1}};
  // An energy equal to an edge does not count as above it: 2.0 gives edge 0, not 1. Below every
  // edge the result is still 0, as for 0.5; -1 is kept for an element without edges.
  for (const auto& c : cases) EXPECT_EQ(el.FindEdge(c.energy), c.edge) << c.energy;
  EXPECT_EQ(ElementV500().FindEdge(2.0), -1);
}

TEST(ElementQueries, AttenuationIsExpOfCubicInLnE) {
  ElementV500 el;
  el.coherent = {0.5, -1.0, 0.1, -0.01};
  el.incoherent = {-2.0, 0.3, 0.0, 0.0};
  EdgeV500 edge = MakeEdge(KShell, 1, 1.0, 5.0, 0.3);
  edge.photo = {8.0, -2.7, 0.05, 0.0};
  el.AddEdge(edge);
  // x is about 2.303 here, which gives about 0.25 for coherent, 0.27 for incoherent and 7.75 for
  // photo.
  const double E = 10.0, x = std::log(E);
  const double coh = std::exp(0.5 - x + 0.1 * x * x - 0.01 * x * x * x);
  const double inc = std::exp(-2.0 + 0.3 * x);
  const double photo = std::exp(8.0 - 2.7 * x + 0.05 * x * x);
  EXPECT_NEAR(el.ComputeCoherentMu(E), coh, 1e-12 * coh);
  EXPECT_NEAR(el.ComputeScatterMu(E), coh + inc, 1e-12 * coh);
  EXPECT_NEAR(el.ComputeMu(E), coh + inc + photo, 1e-12 * photo);
  // The logarithm has no value for these energies, so the functions return 0 before taking it.
  for (double bad : {0.0, -1.0}) {
    EXPECT_EQ(el.ComputeMu(bad), 0.0);
    EXPECT_EQ(el.ComputePhotoMu(bad), 0.0);
    EXPECT_EQ(el.ComputeCoherentMu(bad), 0.0);
  }
  EXPECT_EQ(ElementV500().ComputePhotoMu(10.0), 0.0);  // no edges
}

TEST(EdgeQueries, LineIntensitiesAndLookups) {
  EdgeV500 edge = MakeEdge(KShell, 1, 7.112, 8.0, 0.35);
  edge.AddLine(MakeLine(6.40, BandAlpha, 1, 0.58));
  edge.AddLine(MakeLine(6.39, BandAlpha, 2, 0.29, LShell, 2));
  edge.AddLine(MakeLine(7.06, BandBeta, 0, 0.12, MShell, 3));
  // The factor 1 - 1/r is the share of the absorption jump that belongs to this edge: 0.875 * 0.58
  // * 0.35 = 0.1776. GetLinekw below leaves this factor out.
  EXPECT_NEAR(edge.GetLineI(0), (1 - 1 / 8.0) * 0.58 * 0.35, 1e-15);
  // Ka1 and Ka2 lie 10 eV apart: both count within a 30 eV width, not within 10 eV.
  EXPECT_NEAR(edge.GetLinekw(0, 0.030), 0.35 * (0.58 + 0.29), 1e-15);
  EXPECT_NEAR(edge.GetLinekw(0, 0.010), 0.35 * 0.58, 1e-15);
  // Index 1 is the 6.39 line although it has the lowest energy: AddLine keeps the order of
  // insertion, while AddEdge sorts.
  EXPECT_EQ(edge.GetLineNum(BandAlpha, 2), 1);
  EXPECT_EQ(edge.GetLineNum(BandBeta, 3), 2);  // band index 0 matches any index
  EXPECT_EQ(edge.GetLineNum(BandGamma, 1), -1);
  EXPECT_EQ(edge.GetLinePosition(MShell, 3), 2);
  EXPECT_EQ(edge.GetLinePosition(NShell, 1), -1);
  ShellTypes os, es;
  int osub, esub;
  // The first pair is the origin of the line, the second the edge's own shell and subshell. Index
  // 3 further down is one past the last line and must give false.
  EXPECT_TRUE(edge.GetLineParams(1, os, osub, es, esub));
  EXPECT_EQ(os, LShell);
  EXPECT_EQ(osub, 2);
  EXPECT_EQ(es, KShell);
  EXPECT_FALSE(edge.GetLineParams(3, os, osub, es, esub));
  // A jump of 0 would be a division by zero in 1 - 1/r; the intensity is defined as 0 instead.
  edge.jump = 0.0;
  EXPECT_EQ(edge.GetLineI(0), 0.0);
}

TEST(EdgeQueries, EqualityComparesContents) {
  EdgeV500 a = MakeEdge(LShell, 3, 0.7, 3.0, 0.006);
  a.AddLine(MakeLine(0.70, BandAlpha, 1, 0.8));
  EdgeV500 b = a;
  EXPECT_TRUE(a == b);
  // Also shows that copying an edge copies its lines: with shared lines, a would change too and
  // the two would stay equal.
  b.GetLine(0).probability = 0.7;
  EXPECT_FALSE(a == b);
  // Takes back the line change, so that CK is the only difference in the next comparison.
  b = a;
  b.CK[3] = 0.1;
  EXPECT_FALSE(a == b);
  Line l1 = MakeLine(1.0, BandAlpha, 1, 0.5), l2 = l1;
  l2.bandIndex = 2;
  EXPECT_FALSE(l1 == l2);
  EXPECT_TRUE(l1 != l2);
}

// The step is (r - 1) / r of the edge itself, divided by the jump of every higher edge that lies
// below E. Edges above E take no part.
TEST(ElementQueries, EdgeStepDividesByTheHigherEdgesBelowE) {
  ElementV500 el;
  el.AddEdge(MakeEdge(LShell, 3, 1.0, 3.0, 0.1));
  el.AddEdge(MakeEdge(LShell, 2, 1.5, 1.5, 0.1));
  el.AddEdge(MakeEdge(KShell, 1, 7.0, 8.0, 0.3));
  EXPECT_DOUBLE_EQ(el.GetEdgeStep(0.5, 0), 2.0);  // not above the edge: r - 1
  EXPECT_DOUBLE_EQ(el.GetEdgeStep(1.2, 0), 2.0 / 3.0);
  // At 2.0 keV the L2 edge at 1.5 is passed and its jump divides the result: 0.667 / 1.5 = 0.444.
  // At 10 keV K is passed too, which leaves 0.444 / 8 = 0.056.
  EXPECT_DOUBLE_EQ(el.GetEdgeStep(2.0, 0), 2.0 / 3.0 / 1.5);
  EXPECT_DOUBLE_EQ(el.GetEdgeStep(10.0, 0), 2.0 / 3.0 / 1.5 / 8.0);
  EXPECT_DOUBLE_EQ(el.GetEdgeStep(10.0, 2), 7.0 / 8.0);
}

TEST(ElementQueries, VacancyProbabilityAddsCosterKronigTransfers) {
  ElementV500 el;
  el.AddEdge(MakeEdge(LShell, 3, 1.0, 3.0, 0.1));
  EdgeV500 l2 = MakeEdge(LShell, 2, 1.1, 1.5, 0.1);
  // The index is the subshell that receives the vacancy: 0.2 of the L2 vacancies move to L3.
  l2.CKtotal[3] = 0.2;
  el.AddEdge(l2);
  EdgeV500 l1 = MakeEdge(LShell, 1, 1.2, 1.2, 0.1);
  l1.CKtotal[3] = 0.5;
  el.AddEdge(l1);
  // A constant term alone gives a photo cross section of 100 at every energy. All three edges get
  // it, so the result does not depend on which one is chosen for E.
  el.GetEdgeV500(0).photo = {std::log(100.0), 0, 0, 0};
  el.GetEdgeV500(1).photo = el.GetEdgeV500(0).photo;
  el.GetEdgeV500(2).photo = el.GetEdgeV500(0).photo;
  const double E = 2.0;
  // The steps at 2 keV are 0.370, 0.278 and 0.167, so the sum is 0.370 + 0.056 + 0.083 = 0.509,
  // times 100.
  const double expected = (el.GetEdgeStep(E, 0) + 0.2 * el.GetEdgeStep(E, 1) +
                           0.5 * el.GetEdgeStep(E, 2)) * 100.0;
  EXPECT_NEAR(el.GetVacancyProb(E, 0), expected, 1e-12);
}

TEST(ElementQueries, StrongestLine) {
  ElementV500 el;
  EdgeV500 k = MakeEdge(KShell, 1, 20.0, 6.0, 0.75);
  k.AddLine(MakeLine(17.4, BandAlpha, 1, 0.5));
  k.AddLine(MakeLine(17.5, BandAlpha, 2, 0.5));  // equal value: the first stays
  k.AddLine(MakeLine(19.6, BandBeta, 1, 0.9));
  el.AddEdge(k);
  EdgeV500 l3 = MakeEdge(LShell, 3, 2.5, 3.0, 0.05);
  l3.AddLine(MakeLine(2.29, BandAlpha, 1, 0.8));
  l3.AddLine(MakeLine(2.30, BandAlpha, 2, 0.0));
  el.AddEdge(l3);
  struct {
    double energy;
    int edge, line;
  } cases[] = {
      {40.0, 1, 2},   // K edge is index 1 after L3; Kb1 is strongest
      {19.0, 1, 0},   // Kb1 above E: Ka1, ties keep the first
      {17.45, 1, 0},  // only Ka1 below
      {17.0, 0, 0},   // no K line below: first L edge
      {2.295, 0, 0},
      {2.0, -1, -1},  // below every line
  };
  for (const auto& c : cases) {
    // Values no query returns, so an output left unwritten is noticed. When no line is found only
    // line is defined to be -1, and edge is not compared.
    int edge = 99, line = 99;
    el.GetStrongestLine(c.energy, edge, line);
    EXPECT_EQ(line, c.line) << c.energy;
    if (c.line >= 0) {
      EXPECT_EQ(edge, c.edge) << c.energy;
    }
  }
  // A line of value 0 is never taken.
  el.GetEdgeV500(0).GetLine(0).probability = 0.0;
  int edge, line;
  // Both L lines lie below 2.4 keV but now have probability 0, and the K lines are above it, so
  // nothing is left to choose.
  el.GetStrongestLine(2.4, edge, line);
  EXPECT_EQ(line, -1);
}

TEST(ElementQueries, NearestLineOverAllEdges) {
  ElementV500 el;
  EdgeV500 k = MakeEdge(KShell, 1, 7.1, 8.0, 0.35);
  k.AddLine(MakeLine(6.40, BandAlpha, 1, 0.58));
  el.AddEdge(k);
  EdgeV500 l = MakeEdge(LShell, 3, 0.7, 3.0, 0.006);
  l.AddLine(MakeLine(0.705, BandAlpha, 1, 0.8));
  el.AddEdge(l);
  unsigned edge = 9, line = 9;
  // The distances are 0.295 to the L line and 5.4 to the K line; at 5.0 keV they are 4.295 and
  // 1.4. The L3 edge is index 0 although it was added last.
  ASSERT_TRUE(el.GetNearestLine(edge, line, 1.0));
  EXPECT_EQ(edge, 0u);
  ASSERT_TRUE(el.GetNearestLine(edge, line, 5.0));
  EXPECT_EQ(edge, 1u);
  // An edge without lines offers no candidate, so the result is false.
  EXPECT_FALSE(ElementWithEdgesAt({1.0}).GetNearestLine(edge, line, 1.0));
}

TEST(Names, ShellsBandsAndLineNames) {
  const char* letters = "KLMNOP";
  for (int s = 0; s < 6; ++s) {
    // The position of a letter in the string equals its enum value, so the order of ShellTypes is
    // fixed here too.
    EXPECT_EQ(GetShell(letters[s]), s);
    EXPECT_EQ(GetShellChar(static_cast<ShellTypes>(s)), letters[s]);
  }
  EXPECT_EQ(GetShell('X'), NoShell);
  EXPECT_EQ(GetShell('\0'), NoShell);
  EXPECT_EQ(GetShellChar(NoShell), '\0');
  EXPECT_STREQ(GetBandString(BandAlpha), "\\sa\\r");
  EXPECT_STREQ(GetBandString(BandL), "l");
  EXPECT_STREQ(GetBandString(BandNone), "");
  EXPECT_EQ(GetSimpleBandChar(BandEta), 'n');
  EXPECT_EQ(GetSimpleBandChar(BandNone), '\0');

  EXPECT_EQ(GetLineString(KShell, BandAlpha, 1), "K\\sa\\r\\d1\\n");
  // A band index of 0 means there is no number, so the name ends after the band.
  EXPECT_EQ(GetLineString(LShell, BandL, 0), "Ll");
  const Line la1 = MakeLine(10.55, BandAlpha, 1, 0.7, MShell, 5);
  EXPECT_EQ(la1.GetIUPACName(LShell, 3), "L3 from M5");
  EXPECT_EQ(la1.GetSiegbahnName(LShell), "L\\sa\\r\\d1\\n");
  EXPECT_EQ(la1.GetSimpleSiegbahnName(LShell), "La1");
  const Line mz = MakeLine(1.0, BandZeta, 0, 0.1, NShell, 3);
  EXPECT_EQ(mz.GetSiegbahnName(MShell), "M\\sz\\r");
  EXPECT_EQ(mz.GetSimpleSiegbahnName(MShell), "Mz");
  // Wavelength in angstrom from energy in keV: 12.3981 / 10.55 is about 1.175.
  EXPECT_NEAR(la1.GetLambda(), 12.3981 / 10.55, 1e-15);
  // K has a single level, so its name carries no subshell number although subshell is 1.
  EXPECT_EQ(MakeEdge(KShell, 1, 7.1, 8, 0.3).GetEdgeName(), "K");
  EXPECT_EQ(MakeEdge(LShell, 3, 0.7, 3, 0.01).GetEdgeName(), "L3");
}

namespace {

// The elements have nothing but a symbol, which is enough for the lookups, the formulas and the
// snapshot test.
std::shared_ptr<DBaseV500> SmallDatabase() {
  auto db = std::make_shared<DBaseV500>();
  for (const char* s : {"O", "Si", "Fe"}) {
    ElementV500 el;
    el.symbol = s;
    db->AddElement(el);
  }
  return db;
}

}  // namespace

TEST(Formula, SplitsAtDigitRuns) {
  const auto db = SmallDatabase();
  struct {
    const char* formula;
    bool ok;
    std::vector<std::pair<std::string, int>> terms;
  } cases[] = {
      {"Si1O2", true, {{"Si", 1}, {"O", 2}}},
      {"Fe2O3", true, {{"Fe", 2}, {"O", 3}}},
      {"Fe", true, {{"Fe", 1}}},
      {"SiO2", false, {}},
      {"", false, {}},
      {"Xx2", false, {}},
      {"Fe99999999999", false, {}},  // count out of range
      {"O2Xx", false, {{"O", 2}}},   // stops at the unknown symbol
  };
  // A symbol runs up to the next digit, so "SiO2" asks for an element "SiO" and fails, while a
  // missing count at the very end means 1. Terms before a failure have already been reported, as
  // for "O2Xx", so a caller must drop them when the result is false.
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, int>> seen;
    const bool ok = FetchStoichiometry(*db, c.formula, [&](const Element& e, int n) {
      seen.emplace_back(e.symbol, n);
      return true;
    });
    EXPECT_EQ(ok, c.ok) << c.formula;
    EXPECT_EQ(seen, c.terms) << c.formula;
  }
  int calls = 0;
  // A callback that returns false ends the walk at once and makes the whole result false, although
  // the formula is valid.
  EXPECT_FALSE(FetchStoichiometry(*db, "Si1O2", [&](const Element&, int) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 1);
}

TEST(Database, HoldsAtMost110Elements) {
  DBaseV500 db;
  ElementV500 el;
  for (unsigned i = 0; i < kMaxElements; ++i) {
    // A different Z for each element makes the shift after the removal visible: with index 0 gone,
    // Z = 2 comes first.
    el.Z = static_cast<int>(i + 1);
    ASSERT_TRUE(db.AddElement(el));
  }
  EXPECT_FALSE(db.AddElement(el));
  EXPECT_EQ(db.GetNumElements(), kMaxElements);
  EXPECT_TRUE(db.RemoveElement(0));
  EXPECT_EQ(db.GetElementV500(0).Z, 2);
  EXPECT_FALSE(db.RemoveElement(200));
  EXPECT_EQ(db.GetElement(500u), nullptr);
}

TEST(Database, EnumAndLookupBySymbol) {
  const auto db = SmallDatabase();
  std::vector<std::string> order;
  EXPECT_TRUE(db->EnumElements([&](const Element& e) {
    order.push_back(e.symbol);
    return true;
  }));
  EXPECT_EQ(order, (std::vector<std::string>{"O", "Si", "Fe"}));
  int visited = 0;
  // The callback returns true for the first element and false for the second, so the third is
  // never visited and the result is false.
  EXPECT_FALSE(db->EnumElements([&](const Element&) { return ++visited < 2; }));
  EXPECT_EQ(visited, 2);
  ASSERT_NE(db->GetElement("Fe"), nullptr);
  EXPECT_EQ(db->GetElement("fe"), nullptr);  // case-sensitive
}

TEST(ProcessDatabase, ReadersKeepTheirSnapshotWhileTheDatabaseIsReplaced) {
  SetDBase(SmallDatabase());
  const Element* fe = GetDBase().GetElement("Fe");
  ASSERT_NE(fe, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      while (!stop) {
        // Count and elements come from the same snapshot, so the index stays in range even if the
        // database is swapped between the two reads.
        auto snap = GetDBaseSnapshot();
        const unsigned n = snap->GetNumElements();
        // Every snapshot is whole: 3 or 2 elements, never in between.
        if (n != 3 && n != 2) ADD_FAILURE() << n;
        // Reads from each element, so that a snapshot released too early would be touched and not
        // merely counted.
        for (unsigned i = 0; i < n; ++i) (void)snap->GetElement(i)->symbol.size();
        ++reads;
      }
    });
  // The readers are running before the swaps begin (on a loaded machine
  // they may not have been scheduled yet).
  while (reads.load() == 0) std::this_thread::yield();
  for (int i = 0; i < 200; ++i) {
    auto db = SmallDatabase();
    // Every second database has two elements instead of three. It is changed before it is handed
    // to SetDBase, so readers never see it half done.
    if (i % 2) db->RemoveElement(0);
    SetDBase(db);
  }
  stop = true;
  // The threads use the local variables by reference and must end before those go out of scope;
  // destroying a thread that is still joinable would also terminate the program.
  for (auto& t : readers) t.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(fe->symbol, "Fe");  // pointers from before the switches stay valid
}
