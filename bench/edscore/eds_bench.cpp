// Reading a 4096-channel ".eds" spectrum archive from memory and from a file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "velrixeds/spectrum.h"

namespace {

// Times the reading of one synthetic spectrum, from bytes in memory and from a temporary file.
// Both sources are written before the timed loop, and one target spectrum is read into again on
// every pass.
velrixeds::Spectrum Make4096() {
  velrixeds::Spectrum s;
  s.gain = 10.0;
  s.counts.resize(4096);
  s.bck.resize(4096);
  for (unsigned i = 0; i < 4096; ++i) {
    // Counts run from 1000 to 5999, so they stay above the flat background of 900; channel 1 gets
    // 1000 + 2919 = 3919.
    s.counts[i] = 1000 + (i * 7919u) % 5000;
    s.bck[i] = 900;
  }
  s.ResetDisplayRange();
  return s;
}

void BM_PasteEds4096(benchmark::State& state) {
  const std::vector<uint8_t> bytes = velrixeds::CopySpectrum(Make4096());
  velrixeds::Spectrum target;
  for (auto _ : state) {
    bool ok = velrixeds::PasteSpectrum(bytes, target);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PasteEds4096);

void BM_ReadEdsFile4096(benchmark::State& state) {
  // The process id keeps runs at the same time from sharing a file.
  const auto path = std::filesystem::temp_directory_path() / ("bench_" + std::to_string(::getpid()) + ".eds");
  if (!velrixeds::WriteEDSFile(path, Make4096())) {
    state.SkipWithError("cannot write the fixture file");
    return;
  }
  velrixeds::Spectrum target;
  for (auto _ : state) {
    bool ok = velrixeds::ReadEDSFile(path, target);
    benchmark::DoNotOptimize(ok);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadEdsFile4096);

}  // namespace
