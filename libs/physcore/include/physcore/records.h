// physcore records: what callers hand to the FP engine and get back.
//
// Units: energies in keV, intensities in counts per second (measured) or in
// the engine's own scale (theoretical), concentrations and weights in wt%,
// mass thicknesses in g/cm^2 (0 = infinitely thick), angles in degrees from
// the sample surface, errors of factors and thicknesses relative (fractions).
#pragma once

#include <cstdint>
#include <string>

namespace physcore {

// Source and calculation handles: 32-bit, 0 = none or failure.
using Handle = int32_t;

// One point of an excitation spectrum.  Continuum points carry a spectral
// density (photons per keV); line points carry what SourceLines says.
struct FPSourcePt {
  double energy = 0.0;     // keV
  double intensity = 0.0;
};

// What the numbers of a source's line points mean.
enum SourceLines : int {
  // The line's intensity in photons, on the continuum's scale (density per
  // keV times keV).
  kLinePhotons = 0,
  // As the source records hold them (SourceStruct and SourceDistribution):
  // the line's height above the continuum as a
  // multiple of the continuum at the line's energy.  The tube generator
  // makes it as Pella's ratio of the line's integrated
  // intensity to the continuum per unit wavelength, times E^2/12.3981, that
  // is the ratio to the continuum per keV: the line's photons are the number
  // times the continuum's density at its energy (GetI: linear, extrapolated
  // from the outermost points, never below 0) times 1 keV.  A source without
  // continuum (the line source generator's) holds the lines' own
  // intensities: the number is the photons.
  kLineHeightOverContinuum = 1,
};

// One analyte of a calculation.  The lines of the analyte's element whose
// energies lie within peakWidth/2 of peakEnergy (and always the line nearest
// to it) make the analyte's measured line group.  An analyte with peak
// energy 0 is not measured: it only takes part in the matrix.
struct FPAnalyteStruct {
  double peakEnergy = 0.0;     // keV
  double peakWidth = 0.0;      // keV, full window width
  std::string symbol;          // element symbol, "Fe"
  std::string stoichiometry;   // formula the concentration refers to, "Fe2O3"; empty = the element
  std::string name;            // analyte name used by difference-analyte look-ups; empty = stoichiometry
};

// A constituent of fixed, known concentration.
struct FPKnownStruct {
  std::string stoichiometry;   // formula, "Si1O2"
  double weight = 0.0;         // wt%
};

// The effects beyond primary and secondary fluorescence.  The stored
// calibrations have no flag for them, so they are on unless a caller turns
// them off; tertiary fluorescence also needs the secondary flag.
struct FPEffects {
  bool cascade = true;            // vacancies that K and L ionisation hand on to L and M shells
  bool tertiary = true;           // lines excited by lines that the sample's lines excited
  bool coherentScatter = true;    // excitation by beam photons scattered coherently in the sample
  bool incoherentScatter = true;  // ... and incoherently (Compton-shifted)
  static FPEffects None() { return {false, false, false, false}; }
  bool operator==(const FPEffects&) const = default;
};

// One sample or standard as the solvers see it.  The caller owns the arrays
// (n entries each); the solvers read and write through the pointers.
struct FPCalcStruct {
  bool secondary = false;            // include secondary enhancement
  double maxSigma = 5e-4;            // convergence: largest relative change per iteration (1e-10..1)
  unsigned n = 0;                    // number of analytes
  Handle* calcs = nullptr;           // calculation handle per analyte (several may share one)
  double massThickness = 0.0;        // g/cm^2, 0 = infinitely thick
  double thicknessError = 0.0;       // relative error of the mass thickness
  double* I = nullptr;               // measured intensities
  double* IErr = nullptr;            // their standard errors (same unit)
  double* C = nullptr;               // concentrations, wt%
  double* CErr = nullptr;            // their errors, wt%
  double* result = nullptr;          // per-analyte results (the theoretical intensity after a solve)
  FPEffects effects;                 // the further effects (all on by default)
};

// Result codes of the solvers.  Code k has the text ResultText(k).
enum ResultCode : int {
  kSuccess = 0,
  kNoCalculation = 1,           // no (or an unknown) calculation handle
  kNotPerformed = 2,            // set on entry; stays only when nothing ran
  kZeroIntensity = 3,           // the measured intensities are zero
  kException = 4,               // an exception ended the computation
  kNoConvergenceC = 5,          // concentrations did not converge
  kStandardIntensityError = 6,  // a standard factor could not be computed (the callback said no)
  kNoConvergenceThickness = 7,  // no thickness gives the intensity, or it did not converge
  kInvalidInput = 8,            // the record or its arguments are not valid
  kZeroTotal = 9,               // the concentration budget of the material is 0
  kStopped = 10,                // the continue flag was cleared
};

struct ResultStruct {
  int code = kNotPerformed;
  unsigned iterations = 0;
};

// The user's text of a result code; a generic text for codes outside the table.
const char* ResultText(int code);

}  // namespace physcore
