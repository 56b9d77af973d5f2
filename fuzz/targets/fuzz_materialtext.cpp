// The material text: the tab-separated form of a material on the clipboard
// and in spreadsheets. A material that imports is written as its archive and
// as its text: both read back to the same bytes.
#include "harness.h"
#include "material/materials.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitEnvironment();
  material::Material m;
  if (!fuzz::ImportMaterialText(fuzz::Text(data, size), m)) return 0;
  fuzz::CheckMaterialTextRoundTrip(m, "the material text");
  fuzz::CheckSerializeRoundTrip(m, "the material archive");
  return 0;
}
