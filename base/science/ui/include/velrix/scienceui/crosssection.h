// The attenuation curve of one element that a cross-section page plots: one
// mass attenuation coefficient (cm^2/g) on a fixed grid of energies from 1
// to 1000 keV, with two points at each absorption edge in that range (just
// below and just above it), and the ranges of the graph's two logarithmic
// axes. Window-free.
#pragma once

#include <string>
#include <vector>

#include "atomdata/atomdata.h"

namespace velrix {

// Which coefficient a page plots.
enum CrossSectionKind : int {
  kPhotoMu = 0,
  kTotalMu = 1,
  kScatterMu = 2,
  kCoherentMu = 3,
  kIncoherentMu = 4,
};

// The 25 grid energies, keV.
const std::vector<double>& CrossSectionGridKeV();

// The coefficient of the kind at energyKeV (cm^2/g); any unknown kind is the
// total coefficient.
double ComputeCrossSection(const atomdata::Element& element, int kind, double energyKeV);

// The title of the coefficient axis: "Photo-µ (cm²/g)", "Scatter µ (cm²/g)",
// "Coherent µ (cm²/g)", "Incoherent µ (cm²/g)" or "Total µ (cm²/g)".
const char* CrossSectionAxisName(int kind);

struct CrossSectionCurve {
  // Energies (keV) and coefficients (cm^2/g) as computed, in plotting order.
  std::vector<double> energyKeV;
  std::vector<double> mu;
  // The same as decimal logarithms, as the logarithmic axes take them.
  std::vector<double> logEnergy;
  std::vector<double> logMu;
  // The coefficient axis: the smallest and the largest coefficient (cm^2/g);
  // when equal, the maximum is 1.05 x the minimum.
  double muMin = 0.0;
  double muMax = 0.0;
};

// The grid energies in order; before each grid energy T, each edge with
// 1 <= E < T not used yet adds (E, mu(E - 1e-6)) and (E, mu(E + 1e-6)).
CrossSectionCurve BuildCrossSectionCurve(const atomdata::Element& element, int kind);

}  // namespace velrix
