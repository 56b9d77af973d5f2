// The multi-layer FP computation of one sample: the checks that the stack
// can be computed, one calculation description per layer (top first), the
// standard factor of every layer and analyte chosen through the solver's
// callbacks, the strata solve, and the solved thicknesses and compositions
// written into the sample.
//
// It runs on a worker thread, on the command's own copy of the sample; the
// run flag is the command's. Everything it needs from the store (the other
// multi-layer calibrations whose standards some layers use) is read on the
// user-interface thread beforehand (ReadOtherCals).
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "assay/materialcal.h"
#include "layers/qntlayersample.h"
#include "material/fpbridge.h"
#include "strata/strata.h"

namespace layers {

// Check messages of a computation that cannot start.
inline constexpr const char* kMsgSpectrumMissing = "Sample spectrum missing";
inline constexpr const char* kMsgAnalyteBelowMissing =
    "Unable to find analyte in underlying layer chosen for thickness by attenuation";
inline constexpr const char* kMsgAttenuationNeedsKnown =
    "All layers providing thickness measurement by attenuation must be of known thickness";
inline constexpr const char* kMsgBottomByAttenuation =
    "The bottom layer cannot have its thickness determined by the attenuation of a line from a non-existant "
    "underlying layer";
inline constexpr const char* kMsgNoSource = "Unable to allocate needed source spectrum";
inline constexpr const char* kMsgNoAnalytes = "Every layer must have at least one analyte";
inline constexpr const char* kMsgFixedZeroTotal =
    "At least one layer with a fixed composition has a total concentration of 0 wt%.";
// A layer solved for its thickness needs its own thickness analyte.
inline constexpr const char* kMsgThicknessAnalyteMissing =
    "Unable to find the thickness analyte in the layer's calibration";

// The text of a solver result code (100 "Success" ... 107).
std::string LayersResultText(int code);

// Stored multi-layer calibrations by name, as the layers of standard type 2
// name them.
using OtherCals = std::map<std::string, QntLayerCal>;
// Reads from the store every calibration a layer of standard type 2 of cal
// names (user-interface thread). Names that cannot be stored names, and
// calibrations that cannot be read, are left out: their layers then fail
// to find a factor.
OtherCals ReadOtherCals(const QntLayerCal& cal);

// What the solver's callbacks work from: the calibration being computed,
// the other calibrations, and per layer the standard-factor sets chosen so
// far in this run.
struct LayerStndFactsContext {
  LayerStndFactsContext(const QntLayerCal& calibration, const OtherCals& otherCals)
      : cal(calibration), others(otherCals), sets(calibration.layers.size()) {}
  const QntLayerCal& cal;
  const OtherCals& others;
  std::vector<std::vector<material::StndFactsSet>> sets;
  // The averaged responses of multi-layer standards by calibration, layer
  // and analyte, computed once in a run.
  struct Response {
    bool known = false;
    double factor = 0.0, error = 0.0;
  };
  mutable std::map<std::tuple<const QntLayerCal*, unsigned, unsigned>, Response> responses;
};

// Both layer calibrations bear the same name, have as many analytes, and
// measure them analyte by analyte with the same template names.
bool LayersMatch(const LayerCal& other, const LayerCal& own);

// The solver's settings of layer i of cal: composition unknown, thickness
// by attenuation and the thickness analyte (see the computation).
strata::LayerSettings MakeLayerSettings(const QntLayerCal& cal, unsigned i);

// Quantifies the sample. True only when the solver succeeded; the result
// text, warnings, iteration count and (on success) the layers' results are
// in the sample either way. A check that fails leaves the solver uncalled
// and the sample's results as they were (the known values of its layers
// copied in).
bool ComputeQntLayers(const std::atomic<bool>& run, QntLayersSample& sample, const OtherCals& others);

// Whether the sample's last computation failed: its result text is neither
// the solver's success nor "Not Analyzed". Its layers then hold only the
// values the computation started from, which are no results.
bool AnalysisFailed(const QntLayersSample& sample);

// The refusal of a layer of known composition that has none: neither its
// calibration's starting concentrations nor its standards give one.
std::string FixedZeroTotalText(const std::string& layer);

}  // namespace layers
