// physcore calculation objects: the excitation source, the calculation of
// one material in one geometry, and the incident-beam attenuation tables of
// buried layers.
//
// Physics (fundamental parameters, after Sherman; secondary enhancement after
// Shiraiwa and Fujino, and for films of finite mass thickness after de Boer,
// X-Ray Spectrometry 19 (1990) 145; the further effects are described in
// calculation.cpp):
//
//   primary    P_L = (1/sin a1) sum_n W_n w_i q_L(E_n) phi(chi_n)
//   secondary  S_L = (1/sin a1) sum_n W_n sum_m w_j q_m(E_n) w_i b_L(E_m) F(a, b, mu_m, T) / 2
//
// with the beam's quadrature weights W_n on the source grid split at every
// absorption edge of the sample's elements (and, under a buried layer's
// attenuation table, of the layers above), q_L(E) = tau_i(E) v_s(E) omega_s p_L
// (photo-absorption of the analyte element, the fraction of it that leaves a
// vacancy in the line's subshell s after the subshell photoionisation cross
// sections -- the jump ratios where the database has no table of them -- and
// the Coster-Kronig transfers, the fluorescence yield and the line probability),
// chi = mu(E_n)/sin a1 + mu(E_L)/sin a2, phi(x) = (1 - exp(-x T))/x for the
// mass thickness T (1/x when infinitely thick), and F the depth integral of
// the isotropic secondary emission kernel E1(mu_m |z - z'|) over the layer:
// for a bulk sample F = [ln(1 + a/mu_m)/a + ln(1 + b/mu_m)/b] / (a + b) with
// a = mu(E_n)/sin a1, b = mu(E_L)/sin a2.  The matrix lines m are every line
// of every element of the sample above the subshell's edge.
//
// Attenuation coefficients are the database's total (photo-absorption plus
// coherent and incoherent scattering).  Theoretical intensities are on the
// engine's own scale: a standard factor (measured over theoretical) carries
// the instrument's scale and is only meaningful within one source and
// geometry.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "physcore/records.h"

namespace atomdata {
class ElementDBase;
}

namespace physcore {

// An X-ray excitation spectrum: a continuum given as spectral density on an
// ascending energy grid (linear between the points) and discrete lines.
// Two or more points at one energy make a step (an absorption edge of the
// anode or a filter, as the tube generator writes it): the first is the
// density just below, the last the density just above; the continuum is
// integrated piecewise between distinct energies.
class Source {
 public:
  // Throws std::invalid_argument with a readable reason for a bad spectrum
  // (energies not positive or falling, negative or non-finite intensities,
  // nothing that excites).  Continuum above the tube voltage is cut off when
  // the voltage is positive.  lineScale says what the lines' numbers are
  // (records.h); Lines() holds photons either way.
  Source(double tubeVoltageKV, std::vector<FPSourcePt> continuum, std::vector<FPSourcePt> lines,
         SourceLines lineScale = kLinePhotons);

  double TubeVoltageKV() const { return voltage_; }
  const std::vector<FPSourcePt>& Continuum() const { return continuum_; }
  // The lines in photons.
  const std::vector<FPSourcePt>& Lines() const { return lines_; }
  // The continuum's spectral density at E (0 outside the grid); at a step
  // the density just above it.
  double DensityAt(double energyKeV) const;
  // The same, at a step the density just below it.
  double DensityBelow(double energyKeV) const;

 private:
  double Density(double energyKeV, bool above) const;
  double voltage_;
  std::vector<FPSourcePt> continuum_;
  std::vector<FPSourcePt> lines_;
};

// What a calculation knows of each analyte.
struct AnalyteInfo {
  std::string name;            // analyte name (the stoichiometry when none was given)
  std::string symbol;          // element symbol
  std::string stoichiometry;   // formula the concentration refers to
  double peakEnergy = 0.0;     // keV
  double peakWidth = 0.0;      // keV
  double lineEnergy = 0.0;     // keV: energy of the strongest line of the group, 0 when unmeasured
  bool measured = false;       // the analyte has a line group
};

// Theoretical intensity of an analyte's line group.
struct Intensity {
  double primary = 0.0;    // by the beam (with the cascade when it is on)
  double secondary = 0.0;  // by the sample's own lines
  double tertiary = 0.0;   // by lines that the sample's lines excited
  double scattered = 0.0;  // by beam photons scattered once in the sample
  double Total() const { return primary + secondary + tertiary + scattered; }
};

class CalcStruct;
class AttenuationStruct;

// What the other layers of a stack bring to an analyte's line, by the layer
// it comes from.
struct StackExcitation {
  double lines = 0.0;       // by the layer's characteristic lines (and tertiary along the path)
  double coherent = 0.0;    // by beam photons scattered coherently in the layer
  double incoherent = 0.0;  // ... incoherently
  double Total() const { return lines + coherent + incoherent; }
};

// One layer of a stack, top first, as the secondary excitation between
// layers sees it.
struct StackLayer {
  const CalcStruct* calc = nullptr;  // the layer's calculation; null = skipped
  const double* C = nullptr;         // its analyte concentrations (wt%)
  double massThickness = 0.0;        // g/cm^2; 0 = infinitely thick (the bottom layer only)
};

// The calculation of one material (analytes and known constituents) under
// one source and geometry, with the attenuation and excitation tables
// precomputed on the source's energy grid.  Immutable once built; safe to use
// from several threads at once.
class CalcStruct {
 public:
  struct Inputs {
    double incidenceDeg = 45.0;                 // from the surface
    double takeoffDeg = 45.0;                   // from the surface
    std::vector<FPAnalyteStruct> analytes;
    std::vector<FPKnownStruct> knowns;
    std::string differenceAnalyte;              // analyte name; empty = none
    double totalWeight = 100.0;                 // wt%
  };

  // Throws std::invalid_argument with a readable reason for bad input
  // (angles, unknown elements or formulas, non-finite weights).  source may
  // be null: such a calculation answers composition questions (ComputeMu,
  // FindAnPos, the budget) but computes no intensities until a copy is bound
  // to a source.
  CalcStruct(Inputs inputs, std::shared_ptr<const Source> source,
             std::shared_ptr<const atomdata::ElementDBase> dbase);
  // A copy of other bound to another source.
  CalcStruct(const CalcStruct& other, std::shared_ptr<const Source> source);
  ~CalcStruct();
  CalcStruct(const CalcStruct&) = delete;
  CalcStruct& operator=(const CalcStruct&) = delete;

  // Geometry exponent g = sin(take-off): the transmission of the emergent
  // path through a layer is its normal-incidence transmission to the power 1/g.
  double GetG() const;
  double GetIncidenceSin() const;
  double GetTotal() const;          // wt%
  double GetKnownSum() const;       // wt% of the known constituents
  double GetBudget() const;         // total - knowns: what the analytes share
  unsigned GetNumAnalytes() const;
  const AnalyteInfo& GetAnalyte(unsigned i) const;
  int GetDifferenceAnalyte() const;  // index, -1 when none
  const std::shared_ptr<const Source>& GetSource() const;
  const Inputs& GetInputs() const;
  // Index of the analyte whose name (then stoichiometry, then symbol) is
  // name; -1 when none.
  int FindAnPos(std::string_view name) const;

  // Mass attenuation coefficient (cm^2/g) of the composition C (n analyte
  // concentrations in wt%, with the known constituents) at E.
  double ComputeMu(double energyKeV, const double* C) const;

  // Theoretical intensity of analyte i's line group for the analyte
  // concentrations C (wt%) and mass thickness (g/cm^2, 0 = bulk), with
  // secondary (and tertiary) fluorescence when secondary is set and the
  // further effects as effects says (all on in the overload without it).
  // False when the run flag was cleared, when there is no source, or when i
  // is out of range.
  bool ComputeIntensity(const std::atomic<bool>& run, unsigned i, const double* C, double massThickness,
                        bool secondary, const AttenuationStruct* attenuation, Intensity& out) const;
  bool ComputeIntensity(const std::atomic<bool>& run, unsigned i, const double* C, double massThickness,
                        bool secondary, const FPEffects& effects, const AttenuationStruct* attenuation,
                        Intensity& out) const;
  // Every analyte's intensity at once (out has GetNumAnalytes() entries):
  // the terms the analytes share are computed once.
  bool ComputeIntensities(const std::atomic<bool>& run, const double* C, double massThickness, bool secondary,
                          const FPEffects& effects, const AttenuationStruct* attenuation, Intensity* out) const;

  // Secondary fluorescence of analyte i of stack[layer] (whose calculation
  // this is) excited by the characteristic lines emitted in the other
  // layers of the stack: primary excitation of each line in its own layer
  // under the layers above it, isotropic emission, attenuation in the
  // layers in between, photo-absorption by the analyte's subshell and the
  // analyte line's attenuation on its way out of its own layer.  On the
  // scale of Intensity::secondary and, like it, without the emergent
  // transmission of the layers above.  Layers on another source or without
  // an energy grid take no part.  False when stopped, without a source, or
  // for an index out of range.
  bool ComputeStackSecondary(const std::atomic<bool>& run, unsigned i, std::span<const StackLayer> stack,
                             unsigned layer, double& out) const;
  // The same with the further effects: the cascade in the emission of the
  // other layers' lines and in the analyte's absorption, and tertiary
  // fluorescence between the layers (see calculation.cpp for its
  // truncation).
  bool ComputeStackSecondary(const std::atomic<bool>& run, unsigned i, std::span<const StackLayer> stack,
                             unsigned layer, const FPEffects& effects, double& out) const;
  // The same by the layer it comes from (byLayer has an entry per layer of
  // the stack), with the excitation by the beam photons scattered once in
  // the other layers (coherently and incoherently, as the effects say):
  // they leave the layer isotropically, like its lines.
  bool ComputeStackSecondary(const std::atomic<bool>& run, unsigned i, std::span<const StackLayer> stack,
                             unsigned layer, const FPEffects& effects, std::span<StackExcitation> byLayer) const;

  // Number of nodes of the energy grid (for attenuation tables).
  unsigned GetNumNodes() const;
  double GetNodeEnergy(unsigned node) const;
  const void* GridId() const;
  // The absorption edges (keV, ascending) of the calculation's elements: where
  // the transmission of a layer of this material steps.
  std::vector<double> EdgeEnergies() const;

  struct Impl;
  // The tables of this calculation on its grid broken at the given energies
  // as well; null when they break no cell of its own grid.  Kept with the
  // tables, for the few edge sets asked for last.
  std::shared_ptr<const Impl> Regridded(std::vector<double> edges) const;

 private:
  friend class AttenuationStruct;
  // Shared by the calculations set up with the same inputs on the same
  // beam and database (calculation.cpp keeps the last few).
  std::shared_ptr<const Impl> impl_;
  std::shared_ptr<const Source> source_;  // as given (the shared tables' may be another of the same spectrum)
};

// The incident-beam transmission of the layers above a buried layer, for the
// intensity computations of one calculation.  The transmission function gives
// the normal-incidence transmission exp(-sum mu_i(E) t_i) of the layers above;
// the engine raises it to 1/sin(incidence) for the inclined incident path.
// The transmission steps at the absorption edges of the layers above: given
// those energies (edges), the table holds the calculation's beam quadrature
// broken at them as well, so that no quadrature cell straddles a step (the
// calculation keeps such grids for the edge sets it has been asked for).
// The function is called while the table is built and whenever the table is
// used with a calculation on another energy grid, so what it refers to must
// outlive the table.
class AttenuationStruct {
 public:
  using TransmissionFunction = std::function<double(double energyKeV)>;
  AttenuationStruct(const CalcStruct& calc, TransmissionFunction transmission, std::vector<double> edges = {});

  // The tables that calc's intensities under this transmission are
  // computed on: calc's own, or its copy on the grid broken at the edges.
  const CalcStruct::Impl& Grid(const CalcStruct& calc) const;
  // Incident-path transmission at the nodes of grid; out has one entry per
  // node.
  void Factors(const CalcStruct::Impl& grid, std::vector<double>& out) const;
  // The same at the nodes of calc's grid for this table (Grid(calc)).
  void Factors(const CalcStruct& calc, std::vector<double>& out) const;

 private:
  TransmissionFunction transmission_;
  const CalcStruct* owner_ = nullptr;
  std::shared_ptr<const CalcStruct::Impl> grid_;  // the broken grid; null: the owner's own
  const void* factorsGrid_ = nullptr;             // the grid the cached factors belong to
  std::vector<double> factors_;
};

// The information depth of radiation of energy E in a material of mass
// attenuation mu (cm^2/g) at normal incidence: the mass depth (g/cm^2) from
// which 99 % of the radiation of that energy leaving the surface comes,
// ln(100)/mu.
double PenetrationDepth99(double muCm2PerG);

}  // namespace physcore
