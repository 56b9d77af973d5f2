// The precomputed tables of a calculation.  Internal to physcore.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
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
    // (an imported ELAM text, or the tables beside a binary file); null when
    // only the cubic fits are there.
    const atomdata::ElementV500* elam = nullptr;
    // The cascade's vacancy transfers between the element's edges:
    // transfer[from * edges + to], vacancies in edge "to" (an outer shell)
    // per vacancy in edge "from", by radiative and non-radiative decay.
    std::vector<double> transfer;
    double Mu(double energyKeV) const;        // total mass attenuation, cm^2/g
    double Photo(double energyKeV) const;     // photo-absorption, cm^2/g
    double Coherent(double energyKeV) const;  // cm^2/g
    double Incoherent(double energyKeV) const;
    // Vacancies in edge k per photo-absorption at E: the direct share, the
    // Coster-Kronig transfers within the shell and, with cascade, the
    // vacancies handed on from the inner shells.
    double Vacancies(unsigned k, double energyKeV, bool cascade) const;
    // The same for every edge from firstEmitting (or from, when higher) up
    // at once, with (V) and without (V0) the cascade (each has
    // GetNumEdges() entries; those of the edges below are 0): a vacancy
    // moves only outwards, to the edges of lower energy and index, so these
    // need none of the edges below.
    void AllVacancies(double energyKeV, double* V, double* V0, unsigned from = 0) const;
    // The lowest edge (by index, ascending energy) that emits lines: the
    // vacancies of the edges below it are never asked for.
    unsigned firstEmitting = 0;
    // The Coster-Kronig transfers into each edge from the lower subshells
    // of its shell, as VacancyFraction takes them: from that edge's
    // vacancies (CK) or, without a CK value, from its direct share (CKtotal).
    struct CKTransfer {
      unsigned from = 0;
      double f = 0.0;
      bool ofVacancies = true;
    };
    std::vector<std::vector<CKTransfer>> ck;
  };
  // A point of the incident-beam quadrature.
  struct Node {
    double energy = 0.0;  // keV, the side of an edge the integrand is evaluated on
    double weight = 0.0;  // photons: density times quadrature width, or a line's intensity
  };
  // Excitation of a line per node, tau(E_n) v(E_n) omega p, without (q0) and
  // with (q) the cascade.
  struct Excitation {
    std::vector<double> q, q0;
    unsigned firstNode = 0;  // first node with q > 0
    const std::vector<double>& Get(bool cascade) const { return cascade ? q : q0; }
  };
  // A line of the sample's elements that can excite a line group.
  struct MatrixLine {
    unsigned element = 0;
    unsigned edge = 0;
    double energy = 0.0;
    double edgeEnergy = 0.0;
    double yieldProb = 0.0;
    std::vector<double> mu;  // per element: mu_e(E_m)
    Excitation x;
  };
  struct SecondaryTerm {
    unsigned matrixLine = 0;
    double b = 0.0, b0 = 0.0;  // tau_i(E_m) v_s(E_m) omega_s p_L with and without the cascade
  };
  // Tertiary: tertiary line group m1 (excited by the beam) excites group m2,
  // which excites the analyte line.
  struct TertiaryTerm {
    unsigned m1 = 0, m2 = 0;
    double b12 = 0.0, b12_0 = 0.0;  // tau_j2(E_m1) v omega p of m2, with and without the cascade
    double b2L = 0.0, b2L_0 = 0.0;  // the analyte line's b at E_m2
  };
  struct AnalyteLine {
    double energy = 0.0;
    unsigned edge = 0;          // the analyte element's edge the line belongs to
    double edgeEnergy = 0.0;    // keV
    double yieldProb = 0.0;     // omega_s p_L
    std::vector<double> mu;     // per element: mu_e(E_L)
    Excitation x;               // by the beam at the nodes
    Excitation compton;         // by the beam's incoherently scattered photons (at comptonEnergy)
    std::vector<SecondaryTerm> secondary;
    std::vector<TertiaryTerm> tertiary;
  };
  struct Analyte {
    AnalyteInfo info;
    unsigned element = 0;                                  // the analyte element
    std::vector<std::pair<unsigned, double>> composition;  // element, mass fraction in the compound
    std::vector<AnalyteLine> lines;
  };

  // Unique to this build of the tables (never 0): what an evaluation kept
  // from one call to the next is known to belong to these tables.
  std::uint64_t serial = 0;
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
  std::vector<double> muNodes;        // [element * nodes.size() + node]
  std::vector<double> coherentNodes;  // [element * nodes.size() + node]: coherent scattering, cm^2/g
  std::vector<double> incoherentNodes;
  std::vector<double> comptonEnergy;  // per node: the mean energy of the incoherently scattered photons
  std::vector<double> muCompton;      // [element * nodes.size() + node]: mu at comptonEnergy
  std::vector<MatrixLine> matrixLines;
  // The matrix lines grouped for tertiary fluorescence (lines of one edge
  // within 3 % in energy as one).
  std::vector<MatrixLine> tertiaryLines;
  // Every line of the sample's elements, for the excitation of other layers
  // of a stack (mu per element at the line, q per node).
  std::vector<MatrixLine> emitters;

  // Energies (keV) the beam grid is broken at besides the sample's own edges
  // and the continuum's steps: the edges of the layers above a buried layer.
  std::vector<double> extraBreaks;
  // The copies of these tables on grids broken at further edges
  // (CalcStruct::Regridded), by their extraBreaks.
  mutable std::mutex regridMutex;
  mutable std::vector<std::shared_ptr<const Impl>> regridded;

  // Element mass fractions of the sample for analyte concentrations C (wt%).
  void Fractions(const double* C, std::vector<double>& w) const;
};

}  // namespace physcore
