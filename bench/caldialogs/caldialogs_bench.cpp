// The energy calibration dialog's work: the lines of an element that a
// spectrum shows with the proposed energy of each (what choosing an element
// costs), for every element of the shipped database; and the set-up of the
// whole dialog on a spectrum with two marked peaks and saved choices (run
// with a display, e.g. under xvfb-run).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <wx/frame.h>

#include "../toolkit_start.h"
#include "velrixeds/spectrum.h"
#include "velrixeds/ui/ecaldlg.h"
#include "velrixeds/ui/ecallines.h"

namespace {

using namespace velrixeds;

std::shared_ptr<atomdata::DBaseV500> Database() {
  static const auto db = [] {
    auto d = std::make_shared<atomdata::DBaseV500>();
    if (!d->Load(ATOMDATA_EDB)) d.reset();
    return d;
  }();
  return db;
}

Spectrum TwoPeaks() {
  auto context = std::make_shared<SpectrumContext>();
  context->elementDatabase = [] { return Database().get(); };
  Spectrum s(context);
  std::vector<uint32_t> counts(4096, 100);
  s.SetData(static_cast<unsigned>(counts.size()), counts.data(), 100.0, 100.0);
  s.gain = 10.0;
  for (double e : {6.4, 8.04}) {
    MarkedPk pk;
    pk.energy = e;
    pk.height = 1000;
    s.markedPks.AddPk(pk);
  }
  s.ResetDisplayRange();
  return s;
}

}  // namespace

static void BM_ProposalsForEveryElement(benchmark::State& state) {
  const auto db = Database();
  if (!db) {
    state.SkipWithError("atomdatav6.edb not found");
    return;
  }
  size_t lines = 0;
  for (auto _ : state) {
    lines = 0;
    db->EnumElements([&](const atomdata::Element& element) {
      const std::vector<CalLineStruct> found = CalibrationLines(element, 0.5, 40.96, 0.1);
      for (int i = 0; i < static_cast<int>(found.size()); ++i) benchmark::DoNotOptimize(ProposedEnergy(found, i, 0.1));
      lines += found.size();
      return true;
    });
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ProposalsForEveryElement)->Unit(benchmark::kMicrosecond);

static void BM_DialogSetUp(benchmark::State& state) {
  if (!Database() || !bench::StartToolkit()) {
    state.SkipWithError("no database of the elements or no display");
    return;
  }
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
  Spectrum spectrum = TwoPeaks();
  ECalSettings settings;
  settings.lowerElement = "Fe";
  settings.lowerEnergy = 6.4;
  settings.upperElement = std::string("Cu");
  settings.upperEnergy = 8.04;
  for (auto _ : state) {
    ECalDlg dlg(spectrum, settings, frame);
    dlg.InitDialog();
    benchmark::DoNotOptimize(dlg.Lines(ECalDlg::Upper).size());
  }
  frame->Destroy();
}
BENCHMARK(BM_DialogSetUp)->Unit(benchmark::kMillisecond);
