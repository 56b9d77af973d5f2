// Archive and copy cost of a calibration the size of a laboratory's: eight
// analytes on two templates, twelve standards with one 4096-channel spectrum
// per template.
#include <benchmark/benchmark.h>

#include "assay/materialcal.h"

namespace {

// Builds one fixed calibration and times three things on it: writing it to a memory archive,
// reading it back into a new calibration, and copying it. Each benchmark makes its own calibration
// before the timed loop, so the set-up is not measured. Serialize works in both directions: an
// archive built empty takes the data in, and one built from bytes gives it back.
assay::MaterialCal MakeCalibration() {
  assay::MaterialCal cal;
  cal.name = "Bench";
  const char* elements[] = {"Ca", "Ti", "Cr", "Mn", "Fe", "Ni", "Cu", "Zn"};
  for (unsigned i = 0; i < 8; ++i) {
    material::BaseAnalyteCal a;
    a.name = a.element = elements[i];
    a.stoichiometry = std::string(elements[i]) + "1";
    a.instrumentName = i < 4 ? "Low" : "High";
    a.peakEnergy = 3.7 + 0.8 * i;
    a.peakWidth = 0.3;
    cal.InsertAnalyte(i, a);
  }
  // Each template gets lines at the peak energies set above: t = 1, i = 2 gives index 6, Cu at
  // 8.5. The index stays inside the array only while there are at most two templates.
  for (unsigned t = 0; t < cal.GetNTemplates(); ++t)
    for (unsigned i = 0; i < 4; ++i) cal.GetTemplate(t).lines.AddLine(3.7 + 0.8 * (i + 4 * t), elements[i + 4 * t], "Ka");
  velrixeds::Spectrum spectrum;
  std::vector<uint32_t> counts(4096);
  // Repeatable counts from 100 to 599 without a random generator: channel 1 gets 100 + 419 = 519.
  for (size_t i = 0; i < counts.size(); ++i) counts[i] = static_cast<uint32_t>(100 + (i * 7919) % 500);
  spectrum.SetData(4096, counts.data(), 100.0, 95.0);
  spectrum.gain = 10.0;
  for (unsigned s = 0; s < 12; ++s) {
    cal.AddStandard();
    for (unsigned t = 0; t < cal.GetNTemplates(); ++t)
      cal.SetStandardSpectrum1(cal.GetCalStandard(s), cal.GetTemplate(t).GetName(), spectrum, assay::QDriftKeep);
  }
  return cal;
}

void BM_StoreCalibration(benchmark::State& state) {
  assay::MaterialCal cal = MakeCalibration();
  size_t bytes = 0;
  for (auto _ : state) {
    // A new archive per pass keeps bytes at the size of one stored calibration.
    platform::Archive ar;
    cal.Serialize(ar);
    bytes = ar.Buffer().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_StoreCalibration)->Unit(benchmark::kMillisecond);

void BM_LoadCalibration(benchmark::State& state) {
  assay::MaterialCal cal = MakeCalibration();
  platform::Archive out;
  cal.Serialize(out);
  const std::vector<uint8_t> bytes = out.TakeBuffer();
  for (auto _ : state) {
    assay::MaterialCal read;
    platform::Archive ar(bytes, "bench");
    read.Serialize(ar);
    benchmark::DoNotOptimize(read.GetNStandards());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadCalibration)->Unit(benchmark::kMillisecond);

void BM_CopyCalibration(benchmark::State& state) {
  assay::MaterialCal cal = MakeCalibration();
  for (auto _ : state) {
    assay::MaterialCal copy(cal);
    benchmark::DoNotOptimize(copy.GetNStandards());
  }
}
BENCHMARK(BM_CopyCalibration)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
