// One unknown's whole analysis, as the result window runs it: the profile
// fit of the marked peaks of a 4096-channel stainless-steel spectrum (about
// 20 peaks: K lines of seven elements and the majors' escape peaks) through
// the peak-fit command, then the FP solve through the FP command, against a
// calibration of three standards. The spectra are made from the suite's
// physics (see the end-to-end test).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "../../modules/assay/tests/e2e_support.h"

namespace {

// Times the analysis of one unknown sample: the peak fit and the FP solve together, then each
// alone. MakeSetup prepares the input: a calibration with three standards, each fitted on a
// synthetic spectrum, and an unknown whose spectrum is set but not yet fitted. Each benchmark
// builds this once, before its timed loop, and gives each pass its own sample, because the
// commands write their results into it. Run takes a command from start to exit code by polling it.
class NoLock : public velrix::ViewLockTarget {
public:
  void SetLockView(const void*, bool) override {}
};

// Gives -1 when the thread does not start, otherwise the command's exit code; the benchmarks take
// 0 as success. The caller's thread plays the user interface, so it has to go on calling
// HandleTimer until that returns true.
int Run(velrix::BaseThreadedCommand& command) {
  NoLock doc;
  // Only the address is used, as a tag for the view class; being static, it stays valid and is the
  // same for each command.
  static const int viewClass = 0;
  if (!command.RunThread(doc, &viewClass)) return -1;
  while (!command.HandleTimer(doc, &viewClass)) std::this_thread::yield();
  return command.ExitCode();
}

// Holds the samples for the FP command. With no windows to refresh, view updates and the modified
// mark do nothing.
struct Doc : assay::QntResultDocument {
  assay::QntSamples samples;
  assay::QntSamples& Samples() override { return samples; }
  void UpdateAllViews(long, int) override {}
  void SetModified() override {}
};

struct Setup {
  assay::MaterialCal cal;
  assay::QntSampleStruct unknown;
  std::string error;
  // Stays 0 when the setup stops before the calibration is made, which the full analysis takes as
  // a failed setup.
  unsigned peaks = 0;
};

Setup MakeSetup() {
  Setup out;
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("assay_bench_" + std::to_string(::getpid()));
  // Both variables are set before the database is loaded. The folder name carries the process id,
  // so runs do not share a configuration, and the final 1 replaces a value already in the
  // environment.
  setenv("VELRIX_CONFIG_DIR", config.c_str(), 1);
  setenv("VELRIX_PROGRAM_DIR", ASSAY_BENCH_PROGRAM_DIR, 1);
  const atomdata::ElementDBase* db = synth::LoadProgramDatabase(out.error);
  if (!db) return out;
  const e2e::Family family{{"Fe", "Cr", "Ni", "Mn", "Mo", "Cu", "Ti"}, "SS 40kV"};
  const velrix::SourceStruct source = e2e::TubeSource(family, out.error);
  if (!source.IsDefined()) return out;
  out.cal = e2e::MakeCalibration(family, *db, source);
  out.peaks = out.cal.GetTemplate(0).lines.GetNLines();
  // Each row lists the concentrations in the element order of the family above, Fe first, and adds
  // up to 100; the first is 68.5 + 18.3 + 9.1 + 1.8 + 0.2 + 0.4 + 1.7.
  const std::vector<std::vector<double>> standards = {{68.5, 18.3, 9.1, 1.8, 0.2, 0.4, 1.7},
                                                      {65.2, 16.9, 11.8, 1.6, 2.1, 0.3, 2.1},
                                                      {70.9, 22.4, 5.3, 0.9, 0.2, 0.2, 0.1}};
  // Chosen so that the first intensity of the first standard, times the live time, comes to 5e5.
  // The same factor serves all the spectra, which keeps their intensities in proportion. An empty
  // theoretical result gives 0 and ends the setup.
  const double factor = [&] {
    const std::vector<double> I = e2e::TheoreticalI(out.cal, source, standards[0], out.error);
    return I.empty() ? 0.0 : 5e5 / e2e::kLiveTimeS / I[0];
  }();
  if (factor == 0.0) return out;
  // Counted up with each spectrum: 3, 4 and 5 for the standards and 6 for the unknown. Their noise
  // differs, yet each setup gives the same data.
  unsigned seed = 3;
  auto measured = [&](const std::vector<double>& C) {
    std::vector<double> I = e2e::TheoreticalI(out.cal, source, C, out.error);
    for (double& x : I) x *= factor;
    return e2e::MakeSpectrum(out.cal, *db, source, I, seed++, family.tubeKV);
  };
  for (const auto& C : standards) {
    const unsigned k = static_cast<unsigned>(out.cal.AddStandard());
    assay::StandardCal& standard = out.cal.GetCalStandard(k);
    standard.name = "S" + std::to_string(k);
    for (unsigned i = 0; i < C.size(); ++i) standard.SetC(i, C[i], 0.0);
    out.cal.SetStandardSpectrum1(standard, family.templ, measured(C), assay::QDriftClear);
    out.cal.PreConditionPkFit(standard.GetSpecStruct(0).spectrum);
    e2e::Target target(out.cal, standard);
    assay::CalPkFitCommand fit(-1, target, family.templ, true, false);
    Run(fit);
  }
  out.unknown.name = "Unknown";
  // Taken after the loop, so that the unknown's calibration includes all three fitted standards.
  out.unknown.cal = out.cal;
  out.unknown.data = out.cal.ownStandard;
  out.unknown.SetSpectrum(family.templ, measured({69.0, 17.5, 10.2, 1.5, 0.3, 0.3, 1.2}));
  out.unknown.cal.PreConditionPkFit(out.unknown.data.GetSpecStruct(0).spectrum);
  return out;
}

void BM_AnalyseOneUnknown(benchmark::State& state) {
  static const Setup setup = MakeSetup();
  if (!setup.error.empty() || setup.peaks == 0) {
    state.SkipWithError(setup.error.empty() ? "no calibration" : setup.error.c_str());
    return;
  }
  bool ok = true;
  for (auto _ : state) {
    // A new document for each pass, so the fit starts from the unfitted sample and not from the
    // last pass's result.
    Doc doc;
    doc.samples.Add(setup.unknown);
    assay::QntSampleStruct& sample = doc.samples.at(0);
    e2e::Target target(sample.cal, sample.data);
    assay::CalPkFitCommand fit(-1, target, "SS 40kV", false, sample.flag);
    // A failure does not stop the loop; it is remembered and reported once after it.
    ok &= Run(fit) == 0;
    assay::QntFPCommand fp(-1, doc, sample);
    ok &= Run(fp) == 0;
    benchmark::DoNotOptimize(doc.samples.at(0).data.GetC(0));
  }
  if (!ok) state.SkipWithError("the analysis failed");
  state.counters["peaks"] = setup.peaks;
}
// The work runs on the command's own thread, so wall time is measured instead of the CPU time of
// the polling thread.
BENCHMARK(BM_AnalyseOneUnknown)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two halves apart: the peak fit alone, and the FP solve of a sample
// whose intensities are already taken.
void BM_PeakFitOnly(benchmark::State& state) {
  static const Setup setup = MakeSetup();
  if (!setup.error.empty()) return state.SkipWithError(setup.error.c_str());
  for (auto _ : state) {
    // The fit writes into the sample, so each pass needs its own copy of the unknown.
    assay::QntSampleStruct sample = setup.unknown;
    e2e::Target target(sample.cal, sample.data);
    assay::CalPkFitCommand fit(-1, target, "SS 40kV", false, sample.flag);
    if (Run(fit) != 0) state.SkipWithError("the fit failed");
  }
}
BENCHMARK(BM_PeakFitOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FPSolveOnly(benchmark::State& state) {
  static const Setup setup = MakeSetup();
  if (!setup.error.empty()) return state.SkipWithError(setup.error.c_str());
  // Fitted once, before the timed loop, so that the passes measure the solve alone.
  static const assay::QntSampleStruct fitted = [] {
    assay::QntSampleStruct sample = setup.unknown;
    e2e::Target target(sample.cal, sample.data);
    assay::CalPkFitCommand fit(-1, target, "SS 40kV", false, sample.flag);
    Run(fit);
    return sample;
  }();
  for (auto _ : state) {
    Doc doc;
    doc.samples.Add(fitted);
    assay::QntFPCommand fp(-1, doc, fitted);
    if (Run(fp) != 0) state.SkipWithError("the solve failed");
  }
}
BENCHMARK(BM_FPSolveOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
