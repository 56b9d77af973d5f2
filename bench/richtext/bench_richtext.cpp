// Setting a note of n formatted runs into the editor (read, written into the
// control and normalised) and reading it back as RTF (run with a display,
// e.g. under xvfb-run).
#include <benchmark/benchmark.h>

#include "../toolkit_start.h"

#include <wx/app.h>
#include <wx/frame.h>

#include "kolmmfc/ui/richtext.h"

namespace {

// A note of n runs: words, subscripts, superscripts and Symbol letters.
std::string Note(int n) {
  std::vector<RichRun> runs;
  for (int i = 0; i < n; ++i) {
    switch (i % 4) {
      case 0: runs.push_back({"Fe caf\xC3\xA9 ", false, 0, 200}); break;
      case 1: runs.push_back({"2", false, -40, 160}); break;
      case 2: runs.push_back({"ab", true, 0, 200}); break;
      default: runs.push_back({"3+", false, 60, 160}); break;
    }
  }
  return WriteRichRTF(runs, "DejaVu Sans", 200);
}

void SetNote(benchmark::State& state) {
  if (!bench::StartToolkit()) {
    state.SkipWithError("the toolkit did not start (no display)");
    return;
  }
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
  auto* edit = new MyRichEdit(frame, wxID_ANY, wxDefaultPosition, wxSize(600, 400));
  const std::string rtf = Note(static_cast<int>(state.range(0)));
  for (auto _ : state) edit->SetText(rtf, false);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  delete frame;
}
BENCHMARK(SetNote)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void GetNote(benchmark::State& state) {
  if (!bench::StartToolkit()) {
    state.SkipWithError("the toolkit did not start (no display)");
    return;
  }
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
  auto* edit = new MyRichEdit(frame, wxID_ANY, wxDefaultPosition, wxSize(600, 400));
  edit->SetText(Note(static_cast<int>(state.range(0))), false);
  std::string rtf;
  for (auto _ : state) {
    edit->GetText(rtf);
    benchmark::DoNotOptimize(rtf.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  delete frame;
}
BENCHMARK(GetNote)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
