/*
 * Scores each element of a database by how closely its line pattern matches a measured spectrum.
 * DirectIdentifyElements hands the elements to RateElementPattern, which scales the lines in
 * range, sorts them by energy, merges close ones into groups and measures each group's net counts.
 * Expected and measured group intensities are then compared by their shares, by rank correlation
 * and by linear correlation, whose probabilities come from the incomplete beta function at the
 * top. Line energies and the threshold T are in keV, while the spectrum's lookups take eV, hence
 * the factors of 1000. RankPatternResults orders the finished entries.
 */
#include "velrixeds/patternsearch.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velrixeds {

// Logarithm of the gamma function for x > 0, by the Lanczos series. Working in logarithms lets
// IncompleteBeta combine gamma values that would overflow by themselves.
double GammaLn(double x) {
  static const double kCoefficients[6] = {76.18009172947146,     -86.50532032941677,
                                          24.01409824083091,     -1.231739572450155,
                                          0.001208650973866179, -5.395239384953e-6};
  double tmp = x + 5.5;
  tmp -= (x + 0.5) * std::log(tmp);
  double series = 1.000000000190015;
  double y = x;
  // y is raised before each division, so the coefficients are divided by x + 1 to x + 6 in order.
  for (double c : kCoefficients) series += c / ++y;
  return -tmp + std::log(2.5066282746310005 * series / x);
}

// Evaluates the fraction with the modified Lentz method, updating the ratios c and d until an odd
// step changes h by less than 3e-7 of its value. Without convergence in 100 rounds it returns 0,
// which makes IncompleteBeta 0 or 1 depending on its branch.
double BetaContinuedFraction(double a, double b, double x) {
  constexpr int kMaxIterations = 100;
  constexpr double kEps = 3e-7;
  constexpr double kFloor = 1e-30;
  // A ratio too near zero becomes 1e-30, so the divisions by c and d stay finite.
  auto floored = [](double v) { return std::fabs(v) < kFloor ? kFloor : v; };
  const double qab = a + b, qap = a + 1.0, qam = a - 1.0;
  double c = 1.0;
  double d = 1.0 / floored(1.0 - qab * x / qap);
  double h = d;
  for (int m = 1; m <= kMaxIterations; ++m) {
    const int m2 = 2 * m;
    // Even step of the fraction.
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1.0 / floored(1.0 + aa * d);
    c = floored(1.0 + aa / c);
    h *= d * c;
    // Odd step.
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1.0 / floored(1.0 + aa * d);
    c = floored(1.0 + aa / c);
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) < kEps) return h;
  }
  return 0.0;
}

double IncompleteBeta(double a, double b, double x) {
  if (x < 0.0 || x > 1.0) return 0.0;
  double bt = 0.0;
  // The logarithms are infinite at the ends; with bt left at 0, x = 0 gives 0 and x = 1 gives 1.
  if (x != 0.0 && x != 1.0)
    bt = std::exp(GammaLn(a + b) - GammaLn(a) - GammaLn(b) + a * std::log(x) + b * std::log(1.0 - x));
  // The fraction converges fast only below this limit; above it the symmetry I_x(a, b) = 1 -
  // I_(1-x)(b, a) is used. For a = 4 and b = 0.5 the limit is 5 / 6.5 = 0.77.
  if (x < (a + 1.0) / (a + b + 2.0)) return bt * BetaContinuedFraction(a, b, x) / a;
  return 1.0 - bt * BetaContinuedFraction(b, a, 1.0 - x) / b;
}

// Sorts x ascending in place by quicksort and moves y along, so y needs at least as many values as
// x. Equal x values may change their order. On false the stack of deferred ranges was full: x is
// only partly sorted, though the pairs are still together.
bool SortPairs(std::span<double> x, std::span<double> y) {
  const int n = static_cast<int>(x.size());
  if (n < 2) return true;
  constexpr int kMaxDeferred = 24;
  constexpr int kInsertionBelow = 7;
  std::pair<int, int> deferred[kMaxDeferred];
  int depth = 0;
  auto swapAt = [&](int i, int j) {
    std::swap(x[i], x[j]);
    std::swap(y[i], y[j]);
  };
  int l = 0, r = n - 1;
  for (;;) {
    // Up to 7 values are sorted by insertion. Partitioning below therefore has at least 8, so l, l
    // + 1 and r are distinct.
    if (r - l < kInsertionBelow) {
      for (int j = l + 1; j <= r; ++j) {
        const double a = x[j], b = y[j];
        int i = j - 1;
        for (; i >= l && x[i] > a; --i) {
          x[i + 1] = x[i];
          y[i + 1] = y[i];
        }
        x[i + 1] = a;
        y[i + 1] = b;
      }
      if (depth == 0) return true;
      --depth;
      l = deferred[depth].first;
      r = deferred[depth].second;
      continue;
    }
    // Median of three: afterwards x[l] <= x[l + 1] <= x[r], with the pivot at l + 1. The outer two
    // stop the scans below, which have no bounds check of their own.
    swapAt((l + r) / 2, l + 1);
    if (x[l] > x[r]) swapAt(l, r);
    if (x[l + 1] > x[r]) swapAt(l + 1, r);
    if (x[l] > x[l + 1]) swapAt(l, l + 1);
    int i = l + 1, j = r;
    const double a = x[l + 1], b = y[l + 1];
    for (;;) {
      do ++i; while (x[i] < a);
      do --j; while (x[j] > a);
      if (j < i) break;
      swapAt(i, j);
    }
    // The pivot goes to its final place j; what remains to sort is l to j - 1 and i to r.
    x[l + 1] = x[j];
    y[l + 1] = y[j];
    x[j] = a;
    y[j] = b;
    if (depth == kMaxDeferred) return false;
    // The larger part is deferred and the smaller sorted first. The current range at least halves
    // with each deferral, so 24 entries suffice for over a hundred million values.
    if (r - i + 1 >= j - l) {
      deferred[depth++] = {i, r};
      r = j - 1;
    } else {
      deferred[depth++] = {l, j - 1};
      l = i;
    }
  }
}

namespace {
// Replaces sorted values by their ranks 1 ... n, ties by their mean rank;
// returns the sum of t^3 - t over the runs of t ties.
double RankSorted(std::span<double> w) {
  const int n = static_cast<int>(w.size());
  double s = 0.0;
  int j = 0;
  while (j < n) {
    int jt = j + 1;
    while (jt < n && w[jt] == w[j]) ++jt;
    // For 2, 5, 5, 7 the run of fives has j = 1 and jt = 3, so both get rank 2.5, and the run adds
    // 8 - 2 = 6 to s.
    const double rank = 0.5 * (j + jt - 1) + 1.0;
    for (int k = j; k < jt; ++k) w[k] = rank;
    const double t = jt - j;
    if (t > 1) s += t * t * t - t;
    j = jt;
  }
  return s;
}

// The probability of a |t| at least this large by chance: 1 at t = 0, falling towards 0 as the
// correlation becomes more significant.
double TwoSidedT(double t, double df) { return IncompleteBeta(0.5 * df, 0.5, df / (df + t * t)); }
}  // namespace

// Needs x and y of equal length with at least two values, since e is 0 for one. Sorting by x,
// ranking, then sorting by y with the x ranks carried along leaves both rank lists paired. False
// means a sort failed.
bool SpearmanCorrelation(std::span<const double> x, std::span<const double> y, double& rs, double& probrs) {
  const size_t m = x.size();
  std::vector<double> wx(x.begin(), x.end()), wy(y.begin(), y.end());
  if (!SortPairs(wx, wy)) return false;
  const double sf = RankSorted(wx);
  if (!SortPairs(wy, wx)) return false;
  const double sg = RankSorted(wy);
  double d = 0.0;
  for (size_t j = 0; j < m; ++j) d += (wx[j] - wy[j]) * (wx[j] - wy[j]);
  const double md = static_cast<double>(m);
  const double e = md * md * md - md;
  const double f = (1.0 - sf / e) * (1.0 - sg / e);
  rs = 0.0;
  probrs = 0.0;
  // f is 0 when all values of one list are tied: three equal values give sf = 24 and e = 24. There
  // is no rank order to correlate, so both results stay 0.
  if (f == 0.0) return true;
  rs = (1.0 - (6.0 / e) * (d + (sf + sg) / 12.0)) / std::sqrt(f);
  const double h = (1.0 + rs) * (1.0 - rs);
  // At rs = 1 or -1 the t value would divide by zero; probrs keeps its limit, 0. Two untied points
  // always end here, so df = 0 is not used for them.
  if (h > 0.0) {
    const double df = md - 2.0;
    probrs = TwoSidedT(rs * std::sqrt(df / h), df);
  }
  return true;
}

void PearsonCorrelation(std::span<const double> x, std::span<const double> y, double& r, double& prob) {
  const size_t m = x.size();
  double ax = 0.0, ay = 0.0;
  for (size_t j = 0; j < m; ++j) {
    ax += x[j];
    ay += y[j];
  }
  ax /= static_cast<double>(m);
  ay /= static_cast<double>(m);
  double sxx = 0.0, syy = 0.0, sxy = 0.0;
  for (size_t j = 0; j < m; ++j) {
    const double dx = x[j] - ax, dy = y[j] - ay;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
  }
  r = 0.0;
  prob = 0.0;
  // A constant list has no variance to divide by; r and prob stay 0.
  if (sxx == 0.0 || syy == 0.0) return;
  r = sxy / std::sqrt(sxx * syy);
  if (r > 1.0) r = 1.0;
  // Two points leave no degrees of freedom, so prob stays 0.
  if (m < 3) return;
  const double df = static_cast<double>(m) - 2.0;
  // The 1e-20 keeps the divisor above zero at r = 1.
  prob = TwoSidedT(r * std::sqrt(df / ((1.0 - r + 1e-20) * (1.0 + r))), df);
}

namespace {
// Splits the run a to b around its strongest line, taking in lines within T of that line, not of
// each other. Neighbours in the run must lie within T, or the ranges would not shrink. The group's
// edge line also starts the next part: with T = 0.15, lines at 1.0, 1.1, 1.2 of intensity 100, 10,
// 50 give groups of 110 and 60.
void Peel(std::span<const double> e, std::span<const double> q, int a, int b, double T,
          std::vector<PatternGroup>& groups) {
  for (;;) {
    int k = a;
    for (int j = a + 1; j <= b; ++j)
      if (q[j] > q[k]) k = j;
    int d = k, c = k;
    while (d - 1 >= a && e[k] - e[d - 1] <= T) --d;
    while (c + 1 <= b && e[c + 1] - e[k] <= T) ++c;
    double sq = 0.0, seq = 0.0;
    for (int j = d; j <= c; ++j) {
      sq += q[j];
      seq += e[j] * q[j];
    }
    groups.push_back({seq / sq, sq});
    if (a < d) Peel(e, q, a, d, T, groups);
    if (c >= b) return;
    a = c;
  }
}
}  // namespace

// Takes ascending energies with positive intensities, as the group energy is a weighted mean.
// Empty input gives no groups.
std::vector<PatternGroup> GroupPatternLines(std::span<const double> e, std::span<const double> q, double T) {
  std::vector<PatternGroup> groups;
  const int n = static_cast<int>(e.size());
  int start = 0;
  for (int j = 1; j <= n; ++j) {
    // j == n closes the last run and must be tested first, before e[j] is read.
    if (j == n || e[j] - e[j - 1] > T) {
      Peel(e, q, start, j - 1, T, groups);
      start = j;
    }
  }
  return groups;
}

double MeasureGroupIntensity(const SpectrumCounts& spectrum, double energyKeV, double T) {
  const int n = static_cast<int>(spectrum.GetNPts());
  // Half of T in eV, turned into a number of channels: T = 0.2 keV at 10 eV per channel gives
  // about 10 on each side.
  const int h = spectrum.GetNearestPt(spectrum.offset + 500.0 * T);
  const int k = spectrum.GetNearestPt(1000.0 * energyKeV);
  double net = 0.0;
  for (int j = std::max(k - h, 0); j <= k + h && j < n; ++j) {
    const double c = spectrum.counts[j];
    const double b = spectrum.GetBck(spectrum.GetEnergy(static_cast<unsigned>(j)));
    // A channel counts only if its one-sigma range clears that of the background: 100 counts over
    // 80 add 20 (90 > 88.9), over 85 nothing (90 < 94.2).
    if (c - std::sqrt(c) > b + std::sqrt(std::max(b, 0.0))) net += c - b;
  }
  // A tiny value in place of 0 keeps the sum of all groups, a divisor in RateElementPattern, above
  // zero.
  return net == 0.0 ? 1e-10 : net;
}

// Writes result only when it returns true. A first pass finds the strongest line in range, since
// the second scales all lines to it as 100.
bool RateElementPattern(const atomdata::Element& element, const SpectrumCounts& spectrum,
                        const SearchSettings& settings, DirectSearchStruct& result) {
  const LineRange range = GetLineRange(spectrum);
  const double T = settings.directSearchThreshold;
  double maxI = 0.0, es = 0.0;
  for (unsigned ei = 0; ei < element.GetNumEdges(); ++ei) {
    const atomdata::Edge& edge = element.GetEdge(ei);
    for (unsigned l = 0; l < edge.GetNumLines(); ++l) {
      const double g = edge.GetLineI(l);
      if (range.Contains(edge.GetLine(l).energy) && g > maxI) {
        maxI = g;
        es = edge.GetLine(l).energy;
      }
    }
  }
  if (!(maxI > 0.0)) return false;

  std::vector<double> energies, q;
  for (unsigned ei = 0; ei < element.GetNumEdges(); ++ei) {
    const atomdata::Edge& edge = element.GetEdge(ei);
    for (unsigned l = 0; l < edge.GetNumLines(); ++l) {
      const double qi = 100.0 * edge.GetLineI(l) / maxI;
      if (!range.Contains(edge.GetLine(l).energy) || qi == 0.0 || qi < settings.minimumI) continue;
      energies.push_back(edge.GetLine(l).energy);
      q.push_back(qi);
    }
  }
  if (energies.empty() || !SortPairs(energies, q)) return false;

  const std::vector<PatternGroup> groups = GroupPatternLines(energies, q, T);
  const size_t m = groups.size();
  std::vector<double> expected(m), measured(m);
  double sq = 0.0, sn = 0.0;
  for (size_t k = 0; k < m; ++k) {
    expected[k] = groups[k].expected;
    measured[k] = MeasureGroupIntensity(spectrum, groups[k].energy, T);
    sq += expected[k];
    sn += measured[k];
  }
  double sum = 0.0;
  for (size_t k = 0; k < m; ++k) {
    // Comparing shares of the total removes the element's amount. Expected 100 and 50 against
    // measured 900 and 300 differ by 0.083 each, giving iFact = 0.993.
    const double d = expected[k] / sq - measured[k] / sn;
    sum += d * d;
  }
  DirectSearchStruct entry;
  entry.symbol = element.symbol;
  entry.groups = static_cast<int>(m);
  entry.iFact = 1.0 - sum / static_cast<double>(m);
  const double maxCounts = spectrum.GetMaxCounts();
  const double atStrongest = spectrum.GetI(1000.0 * es);
  entry.scale = (maxCounts != 0.0 && atStrongest / maxCounts >= 0.0) ? atStrongest / maxCounts : 0.0;

  // A single group has a share of 1 on both sides, so iFact starts at 1 and says nothing. It is
  // lowered instead by the net height against the tallest channel (600 counts over 100 with a
  // maximum of 1000 give 0.5) and by the group's distance from its lowest line.
  if (m == 1) {
    entry.rs = 1.0;
    entry.probrs = 0.0;
    entry.r = 1.0;
    entry.prob = 0.0;
    const double p = groups[0].energy;
    if (p != 0.0 && maxCounts != 0.0) {
      const int k0 = spectrum.GetNearestPt(1000.0 * p);
      const double n0 = spectrum.counts[static_cast<size_t>(k0)];
      const double b0 = spectrum.GetBck(spectrum.GetEnergy(static_cast<unsigned>(k0)));
      entry.iFact *= (1.0 - std::fabs(maxCounts - n0 + b0) / maxCounts) * (1.0 - std::fabs(p - energies[0]) / p);
    }
    result = entry;
    return true;
  }
  if (!SpearmanCorrelation(expected, measured, entry.rs, entry.probrs)) return false;
  PearsonCorrelation(expected, measured, entry.r, entry.prob);
  if (!(entry.r > 0.0 || entry.rs > 0.0)) return false;
  result = entry;
  return true;
}

namespace {
// The energy of the element's strongest line in range (the first of the
// largest intensity); 0 when none has intensity.
double StrongestLineKeV(const atomdata::Element& element, const LineRange& range) {
  // Must pick the same line as RateElementPattern, whose scale is read at that energy.
  double maxI = 0.0, es = 0.0;
  for (unsigned ei = 0; ei < element.GetNumEdges(); ++ei) {
    const atomdata::Edge& edge = element.GetEdge(ei);
    for (unsigned l = 0; l < edge.GetNumLines(); ++l)
      if (range.Contains(edge.GetLine(l).energy) && edge.GetLineI(l) > maxI) {
        maxI = edge.GetLineI(l);
        es = edge.GetLine(l).energy;
      }
  }
  return es;
}
}  // namespace

// Replaces the contents of results. An uncalibrated spectrum yields no elements, but the scatter
// entries can still be added for a described source.
void DirectIdentifyElements(const atomdata::ElementDBase& dbase, const SpectrumCounts& spectrum,
                            const ScatterSource& source, const SearchSettings& settings,
                            std::vector<DirectSearchStruct>& results) {
  results.clear();
  bool scatterFound = false;
  if (spectrum.IsCalibrated()) {
    // What the counts do not carry is not found, and a pattern whose
    // strongest line falls on the scatter of the excitation is that
    // scatter: neither is offered as an element.
    const IdentifyInput in = IdentifyInputOf(spectrum, source, dbase);
    const std::vector<std::pair<double, double>> scatter = ScatterSpans(in, settings);
    scatterFound = !scatter.empty();
    const LineRange range = GetLineRange(spectrum);
    const bool haveBck = !spectrum.bck.empty() && spectrum.bck.size() == spectrum.counts.size();
    dbase.EnumElements([&](const atomdata::Element& element) {
      DirectSearchStruct entry;
      if (!RateElementPattern(element, spectrum, settings, entry)) return true;
      const double es = StrongestLineKeV(element, range);
      if (std::any_of(scatter.begin(), scatter.end(), [&](const auto& sp) { return sp.first <= es && es <= sp.second; }))
        return true;
      const int p = spectrum.GetNearestPt(es * 1000.0);
      // Where the line has no channel, the significance test is passed over and the entry kept.
      if (p >= 0) {
        const double fwhm = in.resolution.FwhmEV(es * 1000.0);
        const PeakSignal sig =
            haveBck ? PeakAboveBackground(spectrum.counts, spectrum.bck, spectrum.Map(), static_cast<unsigned>(p), fwhm)
                    : PeakAboveSurroundings(spectrum.counts, spectrum.Map(), static_cast<unsigned>(p), fwhm);
        if (!sig.Significant()) return true;
      }
      results.push_back(entry);
      return true;
    });
  }
  const bool described = source.type == 0 && (source.continuumPoints > 0 || !source.lineEnergiesKeV.empty());
  if (described || (source.type == 0 && scatterFound)) {
    for (const char* symbol : {"ES", "CS"}) {
      DirectSearchStruct entry;
      entry.symbol = symbol;
      entry.rs = 1.0;
      entry.r = 1.0;
      entry.iFact = 1.0;
      entry.scale = 1.0;
      results.push_back(entry);
    }
  }
}

// A negative rs, possible when only r is positive, makes the result negative and sorts the entry
// low.
double PatternResult(const DirectSearchStruct& entry) { return entry.scale * entry.iFact * entry.rs; }

bool PatternJudged(const DirectSearchStruct& entry) {
  if (entry.groups > 0) return entry.groups > 1;
  // Not known (a stored record, the scatter entries): the values that one
  // group always gets.
  return !(entry.r == 1.0 && entry.rs == 1.0 && entry.prob == 0.0 && entry.probrs == 0.0);
}

// Entries with a judged pattern come before all others, whatever their product: 0.1 from two
// groups precedes 0.9 from one. Equal entries keep their incoming order.
std::vector<DirectSearchStruct> RankPatternResults(std::vector<DirectSearchStruct> results) {
  std::stable_sort(results.begin(), results.end(), [](const DirectSearchStruct& a, const DirectSearchStruct& b) {
    if (PatternJudged(a) != PatternJudged(b)) return PatternJudged(a);
    return PatternResult(a) > PatternResult(b);
  });
  return results;
}

}  // namespace velrixeds
