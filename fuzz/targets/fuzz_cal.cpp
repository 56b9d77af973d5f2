// Calibrations: the ".cal" archive (a file whole, or after a first byte 0),
// the calibration text and the legacy
// "TXRF Group Data File" import. A calibration that reads is checked as the
// program checks it before a solve, and written again: its archive and its
// text read back to the same bytes.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "assay/materialcal.h"
#include "harness.h"

namespace {

// A calibration read from its text must write a text that reads back; one
// from an archive may hold what the text cannot carry as it is (an empty
// name, a blank inside a formula), so its text is only written and read.
void Use(const assay::MaterialCal& cal, bool fromText) {
  std::vector<assay::CheckStruct> findings;
  cal.VerifyCal(findings, false, true);
  fuzz::CheckSerializeRoundTrip(cal, "the calibration archive");
  if (fromText) {
    fuzz::CheckMaterialTextRoundTrip(cal, "the calibration text");
  } else {
    const std::string text = fuzz::ExportMaterialText(cal);
    assay::MaterialCal back;
    (void)fuzz::ImportMaterialText(text.substr(text.find('\n') + 1), back);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitEnvironment();
  // A ".cal" file as the program saves and opens it, whole; any other input
  // chooses a reader by its first byte.
  {
    auto document = std::make_unique<assay::MaterialCal>();
    if (fuzz::LoadSerialize(data, size, *document)) {
      Use(*document, false);
      return 0;
    }
  }
  fuzz::Choice c;
  if (!fuzz::Choose(data, size, 3, c)) return 0;
  auto cal = std::make_unique<assay::MaterialCal>();
  bool ok = false;
  switch (c.which) {
    case 0: ok = fuzz::LoadSerialize(c.data, c.size, *cal); break;
    case 1: ok = fuzz::ImportMaterialText(fuzz::Text(c.data, c.size), *cal); break;
    case 2: {
      const std::filesystem::path file = fuzz::ScratchFile("v3-material");
      {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(c.data), static_cast<std::streamsize>(c.size));
      }
      ok = cal->OpenV3Material(file.c_str());
      std::filesystem::remove(file);
      break;
    }
  }
  if (ok) Use(*cal, c.which == 1);
  return 0;
}
