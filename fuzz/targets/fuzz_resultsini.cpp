// The results INI that outside programs read after a run, read back as the
// program reads it before it rewrites the file: a file that reads writes a
// text that reads back to the same text, also after the results sections
// are dropped and a key is set.
#include <filesystem>
#include <fstream>

#include "assay/resultexport.h"
#include "harness.h"
#include "platform/text.h"

namespace {

// Under a fixed name in the process's scratch folder, as every run names it.
std::filesystem::path Scratch(const char* tag) { return fuzz::ScratchFile(std::string("ini-") + tag); }

void Write(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The text reads back to itself. (Written here in the file's encoding, as
// the file's save writes it, without the save's sync of the disk, which
// would slow every input down.)
void CheckReadsBack(const assay::IniFile& ini, const std::filesystem::path& file, const char* what) {
  const std::string text = ini.Text();
  Write(file, platform::Utf8ToCp1252(text));
  std::string error;
  assay::IniFile back;
  fuzz::Check(back.Load(file, &error), what, "the written text is refused: " + error);
  fuzz::Check(back.Text() == text, what, "the text read back writes other text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitEnvironment();
  const auto in = Scratch("in"), out = Scratch("out");
  Write(in, fuzz::Text(data, size));
  assay::IniFile ini;
  if (ini.Load(in)) {
    CheckReadsBack(ini, out, "the results INI");
    ini.RemoveSections(assay::IsResultSection);
    assay::WriteResultsHeader(ini, "Calibration", "Steel\r\n[Forged]", 2, "line\nbreak");
    CheckReadsBack(ini, out, "the rewritten results INI");
    fuzz::Check(!ini.HasSection("Forged"), "the rewritten results INI", "a value made a section");
  }
  std::error_code ec;
  std::filesystem::remove(in, ec);
  std::filesystem::remove(out, ec);
  return 0;
}
