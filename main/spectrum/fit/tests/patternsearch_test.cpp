#include "velrixeds/patternsearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "synthspectrum.h"
#include "velrixeds/processing.h"

using namespace velrixeds;

TEST(PatternStatistics, SpecialFunctionIdentities) {
  struct Case {
    const char* name;
    double value, expected;
  };
  const Case cases[] = {
      {"I_x(1,1) = x", IncompleteBeta(1, 1, 0.3), 0.3},
      {"I_x(a,1) = x^a", IncompleteBeta(3, 1, 0.6), std::pow(0.6, 3)},
      {"I_0.5(a,a) = 0.5", IncompleteBeta(2.5, 2.5, 0.5), 0.5},
      {"I_0(a,b) = 0", IncompleteBeta(2, 3, 0.0), 0.0},
      {"I_1(a,b) = 1", IncompleteBeta(2, 3, 1.0), 1.0},
      {"outside 0..1", IncompleteBeta(2, 3, 1.5), 0.0},
      {"ln Gamma(1) = 0", GammaLn(1.0), 0.0},
      {"ln Gamma(0.5) = ln sqrt(pi)", GammaLn(0.5), std::log(std::sqrt(M_PI))},
      {"ln Gamma(10) = ln 9!", GammaLn(10.0), std::log(362880.0)},
      {"fraction not converged in 100 steps", BetaContinuedFraction(1e5, 1e5, 0.5), 0.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.value, c.expected, 1e-6) << c.name;
}

TEST(PatternStatistics, PartitionSortKeepsPairsTogether) {
  // Below 7 elements: insertion sort, equal keys keep their order.
  std::vector<double> x = {3, 1, 2, 1, 3, 1}, y = {0, 1, 2, 3, 4, 5};
  ASSERT_TRUE(SortPairs(x, y));
  EXPECT_EQ(x, (std::vector<double>{1, 1, 1, 2, 3, 3}));
  EXPECT_EQ(y, (std::vector<double>{1, 3, 5, 2, 0, 4}));
  // Larger arrays against the standard sort, the pairs staying together.
  std::mt19937 rng(3);
  for (int n : {7, 8, 50, 1000}) {
    std::vector<double> a(n), b(n);
    for (int i = 0; i < n; ++i) {
      a[i] = static_cast<double>(rng() % 97);
      b[i] = a[i] * 10 + 0.5;
    }
    std::vector<double> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_TRUE(SortPairs(a, b));
    EXPECT_EQ(a, sorted) << n;
    for (int i = 0; i < n; ++i) EXPECT_EQ(b[i], a[i] * 10 + 0.5);
  }
}

namespace {
double DirectPearson(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = static_cast<double>(x.size());
  const double mx = std::accumulate(x.begin(), x.end(), 0.0) / n, my = std::accumulate(y.begin(), y.end(), 0.0) / n;
  double sxy = 0, sxx = 0, syy = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
  }
  return sxy / std::sqrt(sxx * syy);
}
// Ranks with ties at their mean rank.
std::vector<double> Ranks(const std::vector<double>& v) {
  std::vector<double> r(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    double below = 0, equal = 0;
    for (double w : v) {
      below += w < v[i];
      equal += w == v[i];
    }
    r[i] = below + (equal + 1) / 2;
  }
  return r;
}
}  // namespace

TEST(PatternStatistics, CorrelationsAgainstDirectComputation) {
  struct Case {
    const char* name;
    std::vector<double> x, y;
  };
  const Case cases[] = {
      {"no ties", {1, 2, 3, 4, 5, 6}, {2.1, 3.9, 6.2, 7.8, 11.0, 11.5}},
      {"inverse", {1, 2, 3, 4, 5}, {9, 7, 8, 3, 1}},
      {"ties in both", {1, 2, 2, 3, 4, 4, 5}, {1, 3, 2, 2, 5, 6, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double rs, probrs, r, prob;
    ASSERT_TRUE(SpearmanCorrelation(c.x, c.y, rs, probrs));
    PearsonCorrelation(c.x, c.y, r, prob);
    // With ties the corrected Spearman coefficient is Pearson's of the ranks.
    EXPECT_NEAR(rs, DirectPearson(Ranks(c.x), Ranks(c.y)), 1e-9);
    EXPECT_NEAR(r, DirectPearson(c.x, c.y), 1e-12);
    // Two-sided significance of t with m - 2 degrees of freedom.
    const double df = c.x.size() - 2.0;
    const double t = r * std::sqrt(df / ((1 - r) * (1 + r)));
    EXPECT_NEAR(prob, IncompleteBeta(df / 2, 0.5, df / (df + t * t)), 1e-9);
    EXPECT_GT(prob, 0.0);
    EXPECT_LT(prob, 0.2);
  }
  // Two pairs: +-1 (0 with ties), significances 0.
  double rs, probrs, r, prob;
  ASSERT_TRUE(SpearmanCorrelation(std::vector<double>{1, 2}, std::vector<double>{5, 3}, rs, probrs));
  PearsonCorrelation(std::vector<double>{1, 2}, std::vector<double>{5, 3}, r, prob);
  EXPECT_EQ(rs, -1.0);
  EXPECT_EQ(probrs, 0.0);
  EXPECT_NEAR(r, -1.0, 1e-12);
  EXPECT_EQ(prob, 0.0);
  ASSERT_TRUE(SpearmanCorrelation(std::vector<double>{1, 1}, std::vector<double>{5, 3}, rs, probrs));
  EXPECT_EQ(rs, 0.0);
}

TEST(PatternGroups, ClustersAndPeeling) {
  struct Case {
    const char* name;
    std::vector<double> e, q;
    std::vector<PatternGroup> expected;
  };
  const Case cases[] = {
      {"0.05 apart: one group", {1.00, 1.05}, {100, 50}, {{(1.00 * 100 + 1.05 * 50) / 150, 150}}},
      {"0.15 apart: two", {1.00, 1.15}, {100, 50}, {{1.00, 100}, {1.15, 50}}},
      {"edge line in two groups",
       {1.00, 1.08, 1.16},
       {100, 10, 10},
       {{(1.00 * 100 + 1.08 * 10) / 110, 110}, {(1.08 * 10 + 1.16 * 10) / 20, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto groups = GroupPatternLines(c.e, c.q, 0.1);
    ASSERT_EQ(groups.size(), c.expected.size());
    for (size_t k = 0; k < groups.size(); ++k) {
      EXPECT_NEAR(groups[k].energy, c.expected[k].energy, 1e-12);
      EXPECT_NEAR(groups[k].expected, c.expected[k].expected, 1e-12);
    }
  }
}

TEST(PatternGroups, NetCountsNeedSignificance) {
  std::vector<uint32_t> counts(100, 0), bck(100, 0);
  SpectrumCounts s;
  s.counts = counts;
  s.gain = 10.0;
  // Without a background a channel counts when C > 1: window of 5 channels
  // either side of channel 49.5 -> 50 at 500 eV.
  counts[50] = 1;
  counts[51] = 2;
  counts[52] = 9;
  EXPECT_EQ(MeasureGroupIntensity(s, 0.505, 0.1), 11.0);
  EXPECT_EQ(MeasureGroupIntensity(s, 0.900, 0.1), 1e-10);
  // With a background: C - sqrt(C) > B + sqrt(B).
  s.bck = bck;
  bck[52] = 4;   // 9 - 3 = 6 > 4 + 2 = 6 fails
  bck[51] = 0;   // 2 - 1.41 > 0
  EXPECT_NEAR(MeasureGroupIntensity(s, 0.505, 0.1), 2.0, 1e-12);
}

TEST(PatternSearch, OneGroupElementKeepsUnitCorrelations) {
  // A one-line element on a spectrum that holds exactly that line.
  atomdata::ElementV500 el;
  el.symbol = "X";
  atomdata::EdgeV500 edge;
  edge.jump = 10;
  edge.yield = 0.5;
  atomdata::Line line;
  line.energy = 4.0;
  line.probability = 1.0;
  edge.AddLine(line);
  el.AddEdge(edge);
  synth::SpectrumModel m;
  m.channels = 1024;
  m.lines = {{4.0, 1e5}};
  const std::vector<uint32_t> counts = synth::Rounded(m.Expected());
  SpectrumCounts s;
  s.counts = counts;
  s.gain = 10.0;
  DirectSearchStruct entry;
  ASSERT_TRUE(RateElementPattern(el, s, SearchSettings{}, entry));
  EXPECT_EQ(entry.symbol, "X");
  EXPECT_EQ(entry.rs, 1.0);
  EXPECT_EQ(entry.r, 1.0);
  EXPECT_EQ(entry.probrs, 0.0);
  EXPECT_EQ(entry.prob, 0.0);
  // One group: iFact 1 times (1 - |M - N0|/M) (1 - 0): the peak channel is the maximum.
  EXPECT_NEAR(entry.iFact, 1.0, 1e-9);
  EXPECT_NEAR(entry.scale, s.GetI(4000.0) / s.GetMaxCounts(), 1e-12);
}

TEST(PatternSearch, SourceEntriesOnlyForXRaySources) {
  atomdata::DBaseV500 empty;
  std::vector<uint32_t> counts(100, 5);
  SpectrumCounts s;
  s.counts = counts;
  struct Case {
    ScatterSource source;
    size_t entries;
  };
  const Case cases[] = {{{0, {17.48}, 0, 0.0}, 2}, {{0, {}, 3, 0.0}, 2}, {{0, {}, 0, 0.0}, 0}, {{1, {17.48}, 0, 0.0}, 0}};
  for (const Case& c : cases) {
    std::vector<DirectSearchStruct> out;
    DirectIdentifyElements(empty, s, c.source, SearchSettings{}, out);
    ASSERT_EQ(out.size(), c.entries);
    if (c.entries) {
      EXPECT_EQ(out[0].symbol, "ES");
      EXPECT_EQ(out[1].symbol, "CS");
    }
  }
}

namespace {
// The synthetic stainless steel as the pattern-search command sees it: the
// background fitted to the noisy counts (directSearchUseBackground).
struct SteelSpectrum {
  std::vector<uint32_t> counts, bck;
  SpectrumCounts view;
  explicit SteelSpectrum(const atomdata::ElementDBase& db, unsigned seed = 7) {
    const synth::SpectrumModel m = synth::StainlessSteel(db);
    counts = synth::PoissonCounts(m.Expected(), seed);
    view.counts = counts;
    view.gain = m.gain;
    view.offset = m.offset;
    bck = FitBackground(counts, view.Map().GetBinMin());
    view.bck = bck;
  }
};

const DirectSearchStruct* Find(const std::vector<DirectSearchStruct>& results, const std::string& symbol) {
  for (const DirectSearchStruct& d : results)
    if (d.symbol == symbol) return &d;
  return nullptr;
}
}  // namespace

TEST(PatternSearch, StainlessSteelRanksItsElementsFirst) {
  std::string why;
  const atomdata::ElementDBase* db = synth::LoadProgramDatabase(why);
  if (!db) GTEST_SKIP() << why;
  const SteelSpectrum s(*db);
  std::vector<DirectSearchStruct> results;
  DirectIdentifyElements(*db, s.view, ScatterSource{}, SearchSettings{}, results);
  const auto ranked = RankPatternResults(results);
  std::string order;
  for (size_t i = 0; i < std::min<size_t>(ranked.size(), 10); ++i)
    order += ranked[i].symbol + "(" + std::to_string(PatternResult(ranked[i])) + " r " +
             std::to_string(ranked[i].r) + ") ";
  auto rank = [&](const std::string& el) {
    for (size_t i = 0; i < ranked.size(); ++i)
      if (ranked[i].symbol == el) return static_cast<int>(i);
    return static_cast<int>(ranked.size());
  };
  const std::vector<std::string> steel = {"Fe", "Cr", "Ni", "Mo", "Mn"};
  EXPECT_EQ(rank("Fe"), 0) << order;
  int lastSteel = 0;
  for (const std::string& el : steel) {
    EXPECT_LT(rank(el), 7) << el << ": " << order;
    lastSteel = std::max(lastSteel, rank(el));
  }
  for (const char* el : {"Ti", "V", "Co", "Cu", "Zn"}) EXPECT_GT(rank(el), lastSteel) << el << ": " << order;

  // The ranking is scale x iFact x rs, and scale is the count at an
  // element's strongest line whatever made it. The L patterns of Dy and Tb
  // put their strongest lines on the flanks of Fe Ka and Mn Kb and their
  // other groups on the Fe Kb and Ni Ka flanks, so they can stand among
  // the steel's elements. Their patterns follow the counts less linearly
  // than those of the steel elements whose strongest lines lie free (Mn Kb
  // lies under Fe Ka, which spoils Mn's r).
  double weakestSteelR = 1.0;
  for (const char* el : {"Fe", "Cr", "Ni", "Mo"}) {
    const DirectSearchStruct* d = Find(results, el);
    ASSERT_NE(d, nullptr) << el;
    weakestSteelR = std::min(weakestSteelR, d->r);
  }
  for (int i = 0; i < lastSteel; ++i) {
    if (std::find(steel.begin(), steel.end(), ranked[i].symbol) != steel.end()) continue;
    EXPECT_LT(ranked[i].r, weakestSteelR - 0.05) << ranked[i].symbol << ": " << order;
  }
}

TEST(PatternSearch, StrongestLinesOnlyGiveOneGroup) {
  std::string why;
  const atomdata::ElementDBase* db = synth::LoadProgramDatabase(why);
  if (!db) GTEST_SKIP() << why;
  const SteelSpectrum s(*db);
  SearchSettings settings;
  settings.minimumI = 100;
  for (const char* el : {"Fe", "Cr", "Ni"}) {
    DirectSearchStruct d;
    ASSERT_TRUE(RateElementPattern(*db->GetElement(el), s.view, settings, d)) << el;
    EXPECT_EQ(d.rs, 1.0) << el;
    EXPECT_EQ(d.r, 1.0) << el;
    EXPECT_EQ(d.probrs, 0.0) << el;
    EXPECT_EQ(d.prob, 0.0) << el;
  }
  // The one-group factor 1 - |M - N0 + B0| / M: Fe Ka is the largest peak.
  DirectSearchStruct fe;
  ASSERT_TRUE(RateElementPattern(*db->GetElement("Fe"), s.view, settings, fe));
  EXPECT_GT(fe.iFact, 0.9);
}
