// Multi-layer quantitative results ".mlq": the list of multi-layer samples,
// each with its own layered calibration and its data. A list that reads
// writes again to bytes that read back to the same bytes, and each sample
// gives its results text.
#include "harness.h"
#include "layers/qntlayersample.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitEnvironment();
  auto list = std::make_unique<layers::QntLayersSamples>();
  if (!fuzz::LoadSerialize(data, size, *list)) return 0;
  fuzz::CheckSerializeRoundTrip(*list, "the multi-layer results archive");
  for (size_t i = 0; i < list->samples.size() && i < 4; ++i) (void)list->samples[i].ResultsText();
  return 0;
}
