// Multi-layer calibrations ".mal": layers with their calibrations, standards
// with their spectra, and line sets. A calibration that reads writes again
// to bytes that read back to the same bytes.
#include "harness.h"
#include "layers/qntlayercal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitEnvironment();
  auto cal = std::make_unique<layers::QntLayerCal>();
  if (!fuzz::LoadSerialize(data, size, *cal)) return 0;
  fuzz::CheckSerializeRoundTrip(*cal, "the multi-layer calibration archive");
  return 0;
}
