// Quantitative results ".qnt": the list of quantified samples, each with its
// own calibration and its spectra. A list that reads writes again to bytes
// that read back to the same bytes, and each sample writes its results INI.
#include <unistd.h>

#include <filesystem>

#include "assay/qntsample.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitEnvironment();
  auto list = std::make_unique<assay::QntSamples>();
  if (!fuzz::LoadSerialize(data, size, *list)) return 0;
  fuzz::CheckSerializeRoundTrip(*list, "the quantitative results archive");
  const auto ini = std::filesystem::temp_directory_path() / ("velrix-fuzz-qnt-" + std::to_string(::getpid()) + ".ini");
  for (unsigned i = 0; i < list->size() && i < 4; ++i) {
    std::string error;
    fuzz::Check(list->at(i).WriteINI(ini.string(), &error), "a read sample's results INI", error);
  }
  std::error_code ec;
  std::filesystem::remove(ini, ec);
  return 0;
}
