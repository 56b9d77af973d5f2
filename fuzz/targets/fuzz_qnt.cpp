// Quantitative results ".qnt": the list of quantified samples, each with its
// own calibration and its spectra. A list that reads writes again to bytes
// that read back to the same bytes, and each sample writes its results INI.
#include <filesystem>

#include "assay/qntsample.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitEnvironment();
  auto list = std::make_unique<assay::QntSamples>();
  if (!fuzz::LoadSerialize(data, size, *list)) return 0;
  fuzz::CheckSerializeRoundTrip(*list, "the quantitative results archive");
  // In the process's own scratch folder under a fixed name: the save lists
  // the file's folder (for the temporaries of a killed save), and a shared
  // temporary folder, whose files come and go with other programs, would make
  // the coverage of one run differ from the next.
  const std::filesystem::path ini = fuzz::ScratchFile("results.ini");
  for (unsigned i = 0; i < list->size() && i < 4; ++i) {
    std::string error;
    fuzz::Check(list->at(i).WriteINI(ini.string(), &error), "a read sample's results INI", error);
  }
  std::error_code ec;
  std::filesystem::remove(ini, ec);
  return 0;
}
