// Direct pattern search: rates every element of the element database
// against the measured counts of a spectrum, without marked peaks. The
// element's lines in range are merged into groups closer than the
// threshold; the expected group intensities are compared with the net
// counts above the background around each group by Spearman's rank
// correlation, Pearson's correlation and an intensity factor.
// Energies in keV unless a name says eV.
#pragma once

#include <span>
#include <vector>

#include "atomdata/atomdata.h"
#include "velrixeds/identification.h"
#include "velrixeds/identify.h"
#include "velrixeds/spectrumcounts.h"

namespace velrixeds {

// ln Gamma(x) for x > 0 (Lanczos approximation).
double GammaLn(double x);
// Continued fraction of the incomplete beta function (modified Lentz);
// 0 when it has not converged after 100 iterations.
double BetaContinuedFraction(double a, double b, double x);
// The regularised incomplete beta function I_x(a, b); 0 outside 0 <= x <= 1.
double IncompleteBeta(double a, double b, double x);

// Sorts x ascending with y moving along (partition sort, insertion sort
// below 7 elements, which keeps equal elements in order). False when more
// than 24 ranges would have to be deferred; the arrays are then partly sorted.
bool SortPairs(std::span<double> x, std::span<double> y);

// Spearman's rank correlation of paired values with tie corrections, and its
// two-sided significance. False when the values cannot be sorted.
bool SpearmanCorrelation(std::span<const double> x, std::span<const double> y, double& rs, double& probrs);
// Pearson's linear correlation and its two-sided significance (0 for fewer
// than three pairs).
void PearsonCorrelation(std::span<const double> x, std::span<const double> y, double& r, double& prob);

// One group of an element's lines.
struct PatternGroup {
  double energy = 0.0;     // intensity-weighted, keV
  double expected = 0.0;   // summed relative intensity q (percent)
};
// The groups of candidate lines sorted by energy, with relative intensities
// q: clusters cut at gaps above T, each peeled around its strongest line.
std::vector<PatternGroup> GroupPatternLines(std::span<const double> energies, std::span<const double> q, double T);

// The net counts above the background of a group window of half width
// GetNearestPt(offset + 500 T) channels around the group energy: channels
// with C - sqrt(C) > B + sqrt(B) add C - B; 1e-10 when nothing counts.
double MeasureGroupIntensity(const SpectrumCounts& spectrum, double energyKeV, double T);

// Rates one element; false when it gets no entry.
bool RateElementPattern(const atomdata::Element& element, const SpectrumCounts& spectrum,
                        const SearchSettings& settings, DirectSearchStruct& result);

// The whole search over the database into `results` (emptied first), then
// "ES" and "CS" entries for an X-ray source with continuum points or lines,
// or whose scatter the counts show. An element whose strongest line in
// range has no significant counts above the background (3 standard
// deviations) is not found and gets no entry; one whose strongest line
// falls on the scatter of the excitation (ScatterSpans) neither.
void DirectIdentifyElements(const atomdata::ElementDBase& dbase, const SpectrumCounts& spectrum,
                            const ScatterSource& source, const SearchSettings& settings,
                            std::vector<DirectSearchStruct>& results);

// The value the pattern results are ranked by: scale x iFact x rs.
double PatternResult(const DirectSearchStruct& entry);
// Whether the entry's correlations judge its pattern: a correlation of one
// line group is undefined, and such an element gets r = rs = 1 by construction; nor
// are the scatter entries judged. For an entry whose group count is not
// known, those values (1, 1 and errors 0) tell.
bool PatternJudged(const DirectSearchStruct& entry);
// The entries ordered by PatternResult, largest first (stable), those
// that are judged before those that are not.
std::vector<DirectSearchStruct> RankPatternResults(std::vector<DirectSearchStruct> results);

}  // namespace velrixeds
