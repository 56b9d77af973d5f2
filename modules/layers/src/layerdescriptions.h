// Working calculation descriptions of the layers of a multi-layer
// calibration, each over arrays of its own (the computation's standard
// factors and the layer standards responses).
#pragma once

#include <vector>

#include "layers/qntlayercal.h"
#include "material/fpbridge.h"
#include "physcore/physcore.h"

namespace layers::internal {

struct Descriptions {
  explicit Descriptions(size_t n) : holders(n), records(n) {}
  std::vector<material::FPCalcHolder> holders;
  std::vector<physcore::FPCalcStruct> records;

  // Layer m sized to n analytes, taking the flags and handles given.
  void Set(size_t m, unsigned n, bool secondary, double maxSigma, const physcore::Handle* handles) {
    holders[m].SetDims(n, records[m]);
    records[m].secondary = secondary;
    records[m].maxSigma = maxSigma;
    for (unsigned a = 0; a < n; ++a) holders[m].handles[a] = handles ? handles[a] : 0;
  }
  // Every layer filled from one multi-layer standard of cal; false when the
  // standard lacks a layer or a layer's analyte columns.
  bool Fill(const QntLayerCal& cal, const LayerStandardCal& standard) {
    for (size_t m = 0; m < records.size(); ++m) {
      if (m >= standard.layers.size() || !holders[m].InitStandard(standard.layers[m])) return false;
      material::SetThickness(records[m], standard.layers[m], cal.layers[m].cal.IsThinFilm());
    }
    return true;
  }
};

}  // namespace layers::internal
