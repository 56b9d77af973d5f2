/*
 * Computes the curve of one cross section kind against photon energy, from 1 to 1000 keV, for
 * plotting on logarithmic axes. BuildCrossSectionCurve merges a fixed energy grid with the
 * element's absorption edges, asks ComputeCrossSection for each value, and then derives the axis
 * limits and the base-10 logarithms. The linear and logarithmic arrays run in parallel, so index i
 * is the same point in each.
 */
#include "velrix/scienceui/crosssection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velrix {

namespace {
constexpr double kEdgeStepKeV = 1e-6;  // either side of an edge
constexpr double kLowestKeV = 1.0;
constexpr double kHighestKeV = 1000.0;
}  // namespace

const std::vector<double>& CrossSectionGridKeV() {
  static const std::vector<double> grid = {1,   1.5, 2,   3,   4,   5,   6,   8,   10,
                                           15,  20,  30,  40,  50,  60,  80,  100, 150,
                                           200, 300, 400, 500, 600, 800, 1000};
  return grid;
}

double ComputeCrossSection(const atomdata::Element& element, int kind, double energyKeV) {
  switch (kind) {
    case kPhotoMu: return element.ComputePhotoMu(energyKeV);
    case kScatterMu: return element.ComputeScatterMu(energyKeV);
    case kCoherentMu: return element.ComputeCoherentMu(energyKeV);
    case kIncoherentMu: return element.ComputeIncoherentMu(energyKeV);
    // Any kind not listed above is treated as the total, and CrossSectionAxisName falls back in
    // the same way, so curve and label agree.
    default: return element.ComputeMu(energyKeV);
  }
}

const char* CrossSectionAxisName(int kind) {
  switch (kind) {
    case kPhotoMu: return "Photo-µ (cm²/g)";
    case kScatterMu: return "Scatter µ (cm²/g)";
    case kCoherentMu: return "Coherent µ (cm²/g)";
    case kIncoherentMu: return "Incoherent µ (cm²/g)";
    default: return "Total µ (cm²/g)";
  }
}

CrossSectionCurve BuildCrossSectionCurve(const atomdata::Element& element, int kind) {
  CrossSectionCurve curve;
  const unsigned edges = element.GetNumEdges();
  std::size_t count = CrossSectionGridKeV().size();
  for (unsigned e = 0; e < edges; ++e) {
    const double E = element.GetEdge(e).energy;
    // Uses the same limits as the merge below, where an edge under 1 keV is skipped and one at
    // 1000 keV or above is never reached.
    if (E >= kLowestKeV && E < kHighestKeV) count += 2;
  }
  curve.energyKeV.reserve(count);
  curve.mu.reserve(count);
  auto add = [&](double energy, double mu) {
    curve.energyKeV.push_back(energy);
    curve.mu.push_back(mu);
  };

  unsigned nextEdge = 0;
  for (const double T : CrossSectionGridKeV()) {
    // Inserts the edges that lie below the next grid energy. This relies on edges coming in
    // ascending order, because nextEdge only moves forward. An edge at 7 keV gives the energies 6,
    // 7, 7, 8: the first 7 holds the value at 6.999999 and the second that at 7.000001, which
    // draws the jump as a vertical line.
    for (; nextEdge < edges; ++nextEdge) {
      const double E = element.GetEdge(nextEdge).energy;
      if (E >= T) break;
      if (E < kLowestKeV) continue;
      add(E, ComputeCrossSection(element, kind, E - kEdgeStepKeV));
      add(E, ComputeCrossSection(element, kind, E + kEdgeStepKeV));
    }
    add(T, ComputeCrossSection(element, kind, T));
  }

  double lo = std::numeric_limits<double>::max(), hi = 0.0;
  for (const double mu : curve.mu) {
    lo = std::min(lo, mu);
    hi = std::max(hi, mu);
  }
  // A flat curve would give an axis of no height, so the top is raised by 5 percent: a constant 2
  // gets the range 2 to 2.1.
  if (lo == hi) hi = 1.05 * lo;
  curve.muMin = lo;
  curve.muMax = hi;

  curve.logEnergy.reserve(curve.energyKeV.size());
  curve.logMu.reserve(curve.mu.size());
  for (const double e : curve.energyKeV) curve.logEnergy.push_back(std::log10(e));
  for (const double mu : curve.mu) curve.logMu.push_back(std::log10(mu));
  return curve;
}

}  // namespace velrix
