// Verification of a multi-layer calibration: the findings of every layer's
// own calibration (with the layer's index) and five checks across layers.
#pragma once

#include <vector>

#include "assay/calrecords.h"

namespace layers {

class QntLayerCal;

// A finding of a verification, with the layer it belongs to (-1 none).
struct LayerCheckStruct : assay::CheckStruct {
  LayerCheckStruct() = default;
  LayerCheckStruct(const assay::CheckStruct& check, int layerIndex) : assay::CheckStruct(check), layer(layerIndex) {}
  int layer = -1;
};

// Message texts of the cross-layer checks.
inline constexpr const char* kCheckElementTwice = "The analyte element is used for analysis in another layer.";
inline constexpr const char* kCheckPeakSeparation =
    "The analyte peak energy matches a peak energy in another layer within three acquisition template channel "
    "widths.";
inline constexpr const char* kCheckAttenuationBelow =
    "The layer is configured for a thickness by attenuation calculation but the underlying layer either does not "
    "exist or is not a layer of known thickness and concentration.";
inline constexpr const char* kCheckTemplateVersions =
    "Different versions of this acquisition template are present in other layers. Only this version of the "
    "acquisition template will be used.";
inline constexpr const char* kCheckNoStandardLines =
    "There are no lines marked in the multi-layer standards for extracting analyte intensity";

// Whether analyte a of layer i enters the multi-layer computation: every
// analyte of a layer solved for its composition, the thickness analyte of
// a layer solved for its thickness alone, and in any layer the analyte
// through which the layer above is measured by attenuation.
bool IsAnalyteMeasured(const QntLayerCal& cal, int layer, int analyte);

}  // namespace layers
