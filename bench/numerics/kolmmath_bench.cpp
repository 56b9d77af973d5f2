// Benchmarks of the numerics library: a spectrum-sized Levenberg-Marquardt
// profile fit and real FFTs of spectrum lengths.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "kolmmath/fourier.h"
#include "kolmmath/levmar.h"

// Heap allocations are counted while g_counting is set, to show that the
// fit's iteration loop allocates nothing.
namespace {
// Times a 92-parameter peak fit and real FFTs, and counts the heap allocations made during the
// fit. MakeSpectrum builds one noisy spectrum from known parameters with a fixed seed, and
// PeakProfile serves both to generate it and as the model being fitted. The two globals link the
// benchmark to the replaced allocation operators, which serve the whole program but count only
// while the flag is up.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// The default array form of new forwards to this one, so it is counted too. A request for 0 bytes
// becomes 1, since malloc(0) may return null and new must not.
void* operator new(std::size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the replaced new comes from malloc, so the plain and the sized delete must both hand
// it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace kolmmath;

namespace {

constexpr unsigned kChannels = 4096;
constexpr unsigned kPeaks = 30;
constexpr unsigned kParams = 2 + 3 * kPeaks;  // background offset and slope, then amplitude, centre, sigma

// Gaussian peaks on a linear background over channels; a peak contributes
// only within 8 sigma of its centre.
class PeakProfile : public ModelParams {
 public:
  PeakProfile() : ModelParams(kParams) {
    for (unsigned j = 0; j < kParams; ++j) m_ia[j] = 1;
  }
  // Fills the model value and all 92 derivatives for channel i. Peak p owns the three entries from
  // 2 + 3p, so the last peak, 29, uses 89 to 91.
  void Evaluate(unsigned i, std::span<const double> a, double& y, std::span<double> dyda) override {
    const double x = i;
    y = a[0] + a[1] * x;
    dyda[0] = 1.0;
    dyda[1] = x;
    for (unsigned p = 0; p < kPeaks; ++p) {
      const unsigned k = 2 + 3 * p;
      const double amp = a[k], centre = a[k + 1], sigma = a[k + 2];
      const double u = (x - centre) / sigma;
      // At 8 sigma the Gaussian is exp(-32), about 1e-14, negligible even for the highest
      // amplitude of 1100. The derivatives still have to be zeroed, because the caller may pass a
      // buffer holding those of another channel, as MakeSpectrum does.
      if (std::fabs(u) > 8.0) {
        dyda[k] = dyda[k + 1] = dyda[k + 2] = 0.0;
        continue;
      }
      const double g = std::exp(-0.5 * u * u);
      y += amp * g;
      dyda[k] = g;
      // Chain rule through u: its derivative is -1/sigma for the centre and -u/sigma for sigma,
      // which cancels the minus sign of the exponent.
      dyda[k + 1] = amp * g * u / sigma;
      dyda[k + 2] = amp * g * u * u / sigma;
    }
  }
  void Constrain(std::span<double> atry) override {
    // Keeps each sigma at one channel or more, so that Evaluate never divides by zero or a
    // negative width. Amplitudes and centres are left free.
    for (unsigned p = 0; p < kPeaks; ++p) atry[2 + 3 * p + 2] = std::max(atry[2 + 3 * p + 2], 1.0);
  }
  // Gives up at the 200th call; the count also becomes the reported number of steps.
  bool ContinueFit() override { return ++steps < 200; }
  int steps = 0;
};

struct Spectrum {
  std::vector<double> counts, weights, truth, start;
};

const Spectrum& MakeSpectrum() {
  // Built on the first call and then shared, so that every round fits the same data.
  static const Spectrum s = [] {
    Spectrum sp;
    std::mt19937 gen(42);
    sp.truth.resize(kParams);
    sp.truth[0] = 50.0;
    sp.truth[1] = -0.008;
    for (unsigned p = 0; p < kPeaks; ++p) {
      const unsigned k = 2 + 3 * p;
      // Amplitudes cycle from 200 to 1100. Centres lie 130 channels apart while 8 sigma is at most
      // 35.6, so the peaks do not overlap.
      sp.truth[k] = 200.0 + 150.0 * (p % 7);
      sp.truth[k + 1] = 100.0 + 130.0 * p;
      sp.truth[k + 2] = 3.0 + 0.05 * p;  // detector resolution grows with energy
    }
    PeakProfile model;
    std::vector<double> dyda(kParams);
    sp.counts.resize(kChannels);
    sp.weights.resize(kChannels);
    for (unsigned i = 0; i < kChannels; ++i) {
      double mean = 0.0;
      model.Evaluate(i, sp.truth, mean, dyda);
      // The distribution needs a positive mean, hence the floor.
      std::poisson_distribution<int> poisson(std::max(mean, 0.1));
      sp.counts[i] = poisson(gen);
      // The inverse variance of a Poisson count; the floor of 1 avoids dividing by zero in empty
      // channels.
      sp.weights[i] = 1.0 / std::max(sp.counts[i], 1.0);
    }
    sp.start = sp.truth;
    std::uniform_real_distribution<double> jitter(-1.0, 1.0);
    for (unsigned p = 0; p < kPeaks; ++p) {
      const unsigned k = 2 + 3 * p;
      sp.start[k] *= 1.0 + 0.2 * jitter(gen);
      sp.start[k + 1] += 0.8 * jitter(gen);
      sp.start[k + 2] *= 1.0 + 0.15 * jitter(gen);
    }
    return sp;
  }();
  return s;
}

void BM_LMFit30Peaks(benchmark::State& state) {
  const Spectrum& sp = MakeSpectrum();
  long allocations = 0;
  int steps = 0, result = 0;
  for (auto _ : state) {
    // The fit changes the parameters and the step count, so each round needs a new model set to
    // the same start.
    PeakProfile model;
    for (unsigned j = 0; j < kParams; ++j) model.GetParams()[j] = sp.start[j];
    LMDouble fit(sp.counts, sp.weights, model, 1e-7, LMTolerance::Relative);
    // Counting starts after the fit object is built, so what its constructor allocates is left
    // out.
    g_allocations = 0;
    g_counting = true;
    result = fit.FitParams();
    g_counting = false;
    allocations += g_allocations.load();
    steps = model.steps;
    benchmark::DoNotOptimize(model.GetParams().data());
  }
  state.counters["params"] = kParams;
  state.counters["steps"] = steps;
  state.counters["result"] = result;
  state.counters["allocs_in_fit"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LMFit30Peaks)->Unit(benchmark::kMillisecond);

void BM_RealFFTForward(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  std::vector<double> samples(n), data(n);
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> dist(0.0, 1000.0);
  for (double& v : samples) v = dist(gen);
  for (auto _ : state) {
    state.PauseTiming();
    // The transform overwrites its input, so the samples are restored with the clock stopped.
    data = samples;
    state.ResumeTiming();
    Realfft(data, false);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(n));
}
BENCHMARK(BM_RealFFTForward)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);

void BM_RealFFTRoundTrip(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  std::vector<double> data(n);
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> dist(0.0, 1000.0);
  for (double& v : data) v = dist(gen);
  for (auto _ : state) {
    // Nothing is restored between rounds: each forward transform starts from what the last inverse
    // left.
    OnefftReal(data, false);
    OnefftReal(data, true);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(n));
}
BENCHMARK(BM_RealFFTRoundTrip)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);

}  // namespace
