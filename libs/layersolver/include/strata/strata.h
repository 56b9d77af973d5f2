// strata: the multi-layer fundamental-parameters solver.
//
// Solves the mass thicknesses and compositions of a stack of layers (top
// layer first, the substrate last) from the measured intensities of their
// analyte lines, and computes the standard factor of an analyte line in a
// buried layer.  The single-layer physics (attenuation of a composition,
// excitation, modelled intensities, error terms) is physcore's; strata adds
// the stacking:
//
//   transmission of the layers above layer k, at normal incidence,
//     T_k(E) = exp(-sum_{i<k, n_i>0} mu_i(E) t_i)
//   with mu_i the mass attenuation (cm^2/g) of layer i's composition and t_i
//   its mass thickness (g/cm^2).  The incident beam is attenuated by
//   T_k^(1/sin incidence) (physcore's attenuation table); an analyte line of
//   layer k leaves through the layers above attenuated by
//     A = T_k(E_line)^(1/g),  g = sin(take-off) of the line's calculation.
//
// Units as physcore's: energies keV, mass thicknesses g/cm^2 (0 = infinitely
// thick, the substrate), concentrations wt%, errors of factors and
// thicknesses relative.
//
// Every call is re-entrant (all state lives in the call) and stoppable: the
// run flag is read at every iteration of every solve, including the error
// estimation, and passed to every callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "physcore/physcore.h"

namespace strata {

using physcore::AttenuationStruct;
using physcore::FPCalcStruct;
using physcore::ResultStruct;

// How a layer is solved.
struct LayerSettings {
  bool compositionUnknown = false;      // the layer's analyte concentrations are solved
  bool thicknessByAttenuation = false;  // thickness from the attenuation of a line of the layer below
  int32_t thicknessAnalyte = -1;        // analyte measuring the thickness (of this layer, or with
                                        // thicknessByAttenuation of the layer below); -1 none
};

// What a standard-factor callback receives besides the layer record.
struct FactorContext {
  const FPCalcStruct* layers = nullptr;  // the whole stack
  unsigned layerCount = 0;
  unsigned layer = 0;                    // index of the layer being computed
  void* user = nullptr;                  // the caller's pointer given to NewComputeLayers
  // Per analyte of the layer: the incident-beam attenuation table of the
  // analyte's calculation (transmission of the layers above), to pass to
  // physcore::CalcStndFactsLayers; null for the top layer and for analytes
  // whose table was not asked for.
  const AttenuationStruct* const* attenuation = nullptr;
};

// The standard factor and its relative error of every analyte of a layer
// (arrays of layer.n).  For a buried layer the record is a copy whose
// measured intensities are corrected for the absorption of the lines by the
// layers above.
using LayerFactorsCallback = std::function<bool(const std::atomic<bool>& run, const FPCalcStruct& layer, double* f,
                                                double* fErr, const FactorContext& context)>;
// The standard factor of one analyte of a layer.
using AnalyteFactorCallback = std::function<bool(const std::atomic<bool>& run, const FPCalcStruct& layer,
                                                 unsigned analyte, double& f, double& fErr,
                                                 const FactorContext& context)>;

// Result codes of NewComputeLayers; the multi-layer module shows text
// 7073 + code - 100, so the values are fixed.
enum LayersCode : int {
  kLayersSolved = 100,        // "Success"
  kLayersException = 101,     // "Exception within multi-layer fp"
  kLayersNotPerformed = 102,  // "No multi-layer calculation was performed"
  kLayersInvalid = 106,       // "Invalid calculation structure passed to multi-layer computation"
  kLayersFailed = 107,        // "Error computing fp multi-layers" (also: stopped by the run flag)
};

// Result codes of CalcLayerStndFacts.
enum StndFactsCode : int {
  kStndFactsOk = 0,
  kStndFactsFailed = 1,
  kStndFactsRunning = 2,
  kStndFactsException = 4,
};

// Solves the stack.  On success (code 100, returns true) the layer records
// hold the solved mass thicknesses and concentrations, the relative
// thickness error of every layer with a thickness analyte and, for
// composition-unknown layers, the concentration errors.  A thickness error
// that cannot be estimated (solved thickness 0, or one of the two perturbed
// solves failed) is left as NaN: "no estimate".  A solve that fails, throws
// or is stopped never reports 100: a stop during the error estimation keeps
// the solved values but ends with 107.  result.iterations is the iteration
// count of the main solve.
bool NewComputeLayers(const std::atomic<bool>& run, const LayerFactorsCallback& layerFactors,
                      const AnalyteFactorCallback& analyteFactor, FPCalcStruct* layers,
                      const LayerSettings* settings, unsigned layerCount, ResultStruct& result, void* user);

// Standard factor f (measured over modelled intensity, the line's
// absorption by the layers above removed from the measured intensity) and
// its relative error (with the counting and attenuation error of the
// intensity) of one analyte of one layer.  Codes: 0; 1 for bad arguments,
// an unallocated calculation, a measured intensity of 0 or a failed
// physcore computation; 4 for an exception; 2 while running.
bool CalcLayerStndFacts(const std::atomic<bool>& run, const FPCalcStruct* layers, unsigned layerCount,
                        unsigned layer, unsigned analyte, double& f, double& fErr, ResultStruct& result);

// A = T(E_line)^(1/g) of an analyte's line through the layers above its
// layer; 1 for the top layer and for an analyte without a measured line.
double GetAttenuation(const FPCalcStruct* layers, unsigned layer, unsigned analyte);

// T_k(E) = exp(-sum_{i<k} mu_i(E) t_i), the normal-incidence transmission
// of the layers above layer k (layers without analytes or calculation
// contribute nothing).
double LayerTransmission(const FPCalcStruct* layers, unsigned layer, double energyKeV);

}  // namespace strata
