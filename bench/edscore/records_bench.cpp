// Processing speed on synthetic spectra of 4096 and 16384 channels: the
// user interface calls these synchronously.
#include <benchmark/benchmark.h>

#include "synthetic.h"
#include "velrixeds/processing.h"

namespace {

// Times background fitting, peak location and deconvolution on two synthetic spectra that the
// benchmarks share. Both spectra are made on the first call, which comes before a timed loop, and
// are then kept for the whole run. Their fixed seeds give each benchmark the same input. The
// channel count given to Arg selects the spectrum.
const synthetic::Spectrum& Sample(unsigned n) {
  static const std::vector<synthetic::LineSpec> lines = {
      {"Ca", atomdata::KShell, 1, 900.0}, {"Fe", atomdata::KShell, 1, 3000.0},
      {"Cu", atomdata::KShell, 1, 1500.0}, {"Pb", atomdata::LShell, 3, 700.0}};
  static const synthetic::Spectrum s4 = synthetic::Make(4096, lines, 11);
  static const synthetic::Spectrum s16 = synthetic::Make(16384, lines, 12);
  // Any count other than 4096 gets the 16384-channel spectrum, so a new size needs its own sample
  // here.
  return n == 4096 ? s4 : s16;
}

// Both spectra have a gain of 10 eV per channel.
void BM_FitBackground(benchmark::State& state) {
  const auto& s = Sample(static_cast<unsigned>(state.range(0)));
  const velrixeds::ChannelMap map{s.gain, s.offset, static_cast<unsigned>(s.counts.size())};
  for (auto _ : state) benchmark::DoNotOptimize(velrixeds::FitBackground(s.counts, map.GetBinMin()));
}
BENCHMARK(BM_FitBackground)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

void BM_LocatePeaks(benchmark::State& state) {
  const auto& s = Sample(static_cast<unsigned>(state.range(0)));
  size_t found = 0;
  for (auto _ : state) {
    auto peaks = velrixeds::LocatePeakChannels(s.counts);
    found = peaks.size();
    benchmark::DoNotOptimize(peaks);
  }
  // Reports the result of the last pass, so a change in the number of peaks shows beside the time.
  state.counters["peaks"] = static_cast<double>(found);
}
BENCHMARK(BM_LocatePeaks)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

void BM_BayesDeconvolution(benchmark::State& state) {
  const auto& s = Sample(static_cast<unsigned>(state.range(0)));
  const velrixeds::ChannelMap map{s.gain, s.offset, static_cast<unsigned>(s.counts.size())};
  // The deconvolution needs a background; fitting it here keeps that cost out of the measured
  // time.
  const auto bck = velrixeds::FitBackground(s.counts, map.GetBinMin());
  for (auto _ : state)
    benchmark::DoNotOptimize(velrixeds::BayesDeconvolution(s.counts, bck, map.GetBinMin(), s.gain));
}
BENCHMARK(BM_BayesDeconvolution)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
