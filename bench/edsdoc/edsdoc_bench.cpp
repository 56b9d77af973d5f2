// The EDS document's file paths on a 4096-channel spectrum: opening the
// ".eds" file, importing the spectrum text and the XML file, and opening a
// batch of overlays.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "../toolkit_start.h"
#include "velrixeds/ui/edsdoc.h"

namespace {

using velrixeds::EDSDoc;

// The overlay messages go nowhere in a benchmark.
class QuietContext : public velrixeds::EDSDocContext {
public:
  // No frame exists for this benchmark, so callers get null as the parent window.
  wxWindow* MainWindow() const override { return nullptr; }
  void ShowError(const wxString&, const wxString&) override {}
};

velrixeds::Spectrum Sample() {
  velrixeds::Spectrum s;
  std::mt19937 random(7);
  std::vector<uint32_t> counts(4096);
  // The fixed seed and the plain remainder give the same counts, 0 to 49999, on every run.
  for (uint32_t& c : counts) c = random() % 50000;
  s.SetData(static_cast<unsigned>(counts.size()), counts.data(), 100.0, 95.0);
  s.gain = 10.0;
  s.ResetDisplayRange();
  return s;
}

// Holds the same spectrum in three formats on disk for as long as the object lives.
struct Files {
  std::filesystem::path folder, eds, text, xml;
  Files() {
    folder = std::filesystem::temp_directory_path() / "edsdoc-bench";
    std::filesystem::create_directories(folder);
    eds = folder / "s.eds";
    text = folder / "s.txt";
    xml = folder / "s.dat";
    const velrixeds::Spectrum s = Sample();
    velrixeds::WriteEDSFile(eds, s);
    // The temporary stream closes at the end of the statement, so the text is written out before a
    // benchmark opens it.
    std::ofstream(text, std::ios::binary) << velrixeds::ExportText(s);
    std::ofstream(xml, std::ios::binary) << velrixeds::ExportXML(s);
  }
  ~Files() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

const Files& TheFiles() {
  // Written on first use, before the caller's timed loop, and removed at program exit.
  static Files files;
  return files;
}

wxString Wx(const std::filesystem::path& p) { return wxString::FromUTF8(p.string()); }

void BM_OpenEdsFile(benchmark::State& state) {
  EDSDoc doc;
  const wxString path = Wx(TheFiles().eds);
  for (auto _ : state) benchmark::DoNotOptimize(doc.OnOpenDocument(path));
}
BENCHMARK(BM_OpenEdsFile);

void BM_OpenSideFormat(benchmark::State& state) {
  if (!bench::StartToolkit()) {
    state.SkipWithError("no display");
    return;
  }
  EDSDoc doc;
  const int kind = static_cast<int>(state.range(0));
  // Kind 1 takes the text file and any other value the XML file; the same number goes on to
  // OpenOther, so path and kind must agree.
  const wxString path = Wx(kind == 1 ? TheFiles().text : TheFiles().xml);
  for (auto _ : state) {
    if (!doc.OpenOther(path, kind)) state.SkipWithError("not read");
  }
}
BENCHMARK(BM_OpenSideFormat)->Arg(1)->Arg(4);

void BM_OpenOverlays(benchmark::State& state) {
  velrixeds::SetEDSDocContext(std::make_shared<QuietContext>());
  EDSDoc doc;
  // The batch is one file repeated, 16 times for the registered argument.
  const std::vector<wxString> paths(static_cast<size_t>(state.range(0)), Wx(TheFiles().eds));
  for (auto _ : state) {
    // Without this the list would carry over from pass to pass, and later passes would work on a
    // longer one.
    doc.GetSpectrum().overlays.clear();
    benchmark::DoNotOptimize(doc.OpenOverlays(paths));
  }
  // Takes the quiet context out again, so it does not stay set for what runs next.
  velrixeds::SetEDSDocContext(nullptr);
}
BENCHMARK(BM_OpenOverlays)->Arg(16);

}  // namespace
