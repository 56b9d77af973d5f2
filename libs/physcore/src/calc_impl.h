// The precomputed tables of a calculation.  Internal to physcore.
#pragma once

#include <memory>
#include <vector>

#include "physcore/calculation.h"

namespace atomdata {
class Element;
class ElementV500;
class ElementDBase;
}  // namespace atomdata

namespace physcore {

struct CalcStruct::Impl {
  // One element of the sample.
  struct ElementEntry {
    const atomdata::Element* element = nullptr;
    double A = 1.0;  // g/mol
    // The element's ELAM cross-section tables when the database holds them
    // (an imported ELAM text); null when only the cubic fits are there.
    const atomdata::ElementV500* elam = nullptr;
    double Mu(double energyKeV) const;     // total mass attenuation, cm^2/g
    double Photo(double energyKeV) const;  // photo-absorption, cm^2/g
  };
  // A point of the incident-beam quadrature.
  struct Node {
    double energy = 0.0;  // keV, the side of an edge the integrand is evaluated on
    double weight = 0.0;  // photons: density times quadrature width, or a line's intensity
  };
  // A line of the sample's elements that can excite a line group.
  struct MatrixLine {
    unsigned element = 0;
    double energy = 0.0;
    std::vector<double> mu;  // per element: mu_e(E_m)
    std::vector<double> q;   // per node: tau_j(E_n) v_s(E_n) omega_s p_m
    unsigned firstNode = 0;  // first node with q > 0
  };
  struct SecondaryTerm {
    unsigned matrixLine = 0;
    double b = 0.0;  // tau_i(E_m) v_s(E_m) omega_s p_L
  };
  struct AnalyteLine {
    double energy = 0.0;
    unsigned edge = 0;          // the analyte element's edge the line belongs to
    double edgeEnergy = 0.0;    // keV
    double yieldProb = 0.0;     // omega_s p_L
    std::vector<double> mu;  // per element: mu_e(E_L)
    std::vector<double> q;   // per node: tau_i(E_n) v_s(E_n) omega_s p_L
    unsigned firstNode = 0;
    std::vector<SecondaryTerm> secondary;
  };
  struct Analyte {
    AnalyteInfo info;
    unsigned element = 0;                                  // the analyte element
    std::vector<std::pair<unsigned, double>> composition;  // element, mass fraction in the compound
    std::vector<AnalyteLine> lines;
  };

  Inputs inputs;
  std::shared_ptr<const atomdata::ElementDBase> dbase;
  std::shared_ptr<const Source> source;
  double sinIn = 0.0, sinOut = 0.0;
  std::vector<ElementEntry> elements;
  std::vector<double> knownFractions;  // per element: mass fraction from the known constituents
  double knownSum = 0.0;               // wt%
  std::vector<Analyte> analytes;
  int difference = -1;
  std::vector<Node> nodes;
  std::vector<double> muNodes;  // [element * nodes.size() + node]
  std::vector<MatrixLine> matrixLines;
  // Every line of the sample's elements, for the excitation of other layers
  // of a stack (mu per element at the line, q per node).
  std::vector<MatrixLine> emitters;

  // Element mass fractions of the sample for analyte concentrations C (wt%).
  void Fractions(const double* C, std::vector<double>& w) const;
};

}  // namespace physcore
