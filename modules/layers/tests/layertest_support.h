// Fixtures of the multi-layer tests: the calibration test fixture of the
// quantification module (a private application key, a small database of
// the elements, archive bytes written by hand) and small layer stacks.
#pragma once

#include <string>
#include <vector>

#include "../../assay/tests/caltest_support.h"
#include "layers/qntlayercal.h"

namespace layerstest {

using assaytest::Bytes;
using assaytest::MakeAnalyte;
using assaytest::MakeSpectrum;

// A calibration named name whose analytes are (element, template) pairs.
inline assay::MaterialCal MakeCal(const std::string& name,
                                  const std::vector<std::pair<std::string, std::string>>& analytes) {
  assay::MaterialCal cal;
  cal.name = name;
  double keV = 3.0;
  for (const auto& [element, templ] : analytes) {
    cal.InsertAnalyte(cal.GetNAnalytes(), MakeAnalyte(element, templ, keV));
    keV += 1.5;
  }
  return cal;
}

inline layers::LayerCal MakeLayer(const std::string& name, const assay::MaterialCal& cal) {
  layers::LayerCal layer;
  layer.name = name;
  layer.SetCal(cal);
  return layer;
}

// Bytes a multi-layer record writes.
inline std::vector<uint8_t> StoreLines(const layers::LayerStandardLines& lines) {
  layers::LayerStandardLines copy(lines);
  platform::Archive ar;
  bool unused = false;
  copy.Serialize(ar, unused);
  return ar.TakeBuffer();
}

}  // namespace layerstest
