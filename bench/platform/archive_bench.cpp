// Archive throughput: a spectrum-sized block of doubles and a list of texts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/archive.h"

using platform::Archive;

namespace {

// Times the archive in both directions for a million doubles and for ten thousand short texts.
// Each block is a count followed by its elements, and the readers take the count first to size
// their output. The writing helpers also prepare the input of the reading benchmarks, outside the
// timed loop.
constexpr int kDoubles = 1000000;
constexpr int kStrings = 10000;

std::vector<uint8_t> WriteDoubles() {
  Archive ar;
  ar.WriteCount(kDoubles);
  for (int i = 0; i < kDoubles; ++i) ar << i * 0.001;
  return ar.TakeBuffer();
}

// The escapes are UTF-8 for an alpha and a plus-minus sign, two bytes each, so the texts are not
// plain ASCII. The space after each escape also ends it; a hex digit there would be read as part
// of it.
std::string Text(int i) { return "Fe K\xCE\xB1 line " + std::to_string(i) + " at 6.40 keV \xC2\xB1 2 eV"; }

std::vector<uint8_t> WriteStrings(const std::vector<std::string>& texts) {
  Archive ar;
  ar.WriteCount(texts.size());
  for (const auto& t : texts) ar << t;
  return ar.TakeBuffer();
}

void BM_ArchiveWriteDoubles(benchmark::State& state) {
  // Every round starts with an empty archive, so the growth of its buffer is part of the time.
  for (auto _ : state) benchmark::DoNotOptimize(WriteDoubles());
  state.SetItemsProcessed(state.iterations() * kDoubles);
  state.SetBytesProcessed(state.iterations() * kDoubles * 8);
}
BENCHMARK(BM_ArchiveWriteDoubles)->Unit(benchmark::kMillisecond);

// The same into a buffer kept from the last round: the encoding alone,
// without the cost of fresh memory.
void BM_ArchiveWriteDoublesReusedBuffer(benchmark::State& state) {
  std::vector<uint8_t> buffer;
  // Eight bytes per double, and 16 spare to leave room for the count in front.
  buffer.reserve(kDoubles * 8 + 16);
  for (auto _ : state) {
    buffer.clear();
    // Clearing keeps the capacity, and the storage then moves into the archive. It has to be taken
    // back at the end of the round, or the next one would start without it.
    Archive ar(Archive::store, std::move(buffer));
    ar.WriteCount(kDoubles);
    for (int i = 0; i < kDoubles; ++i) ar << i * 0.001;
    buffer = ar.TakeBuffer();
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * kDoubles);
  state.SetBytesProcessed(state.iterations() * kDoubles * 8);
}
BENCHMARK(BM_ArchiveWriteDoublesReusedBuffer)->Unit(benchmark::kMillisecond);

void BM_ArchiveReadDoubles(benchmark::State& state) {
  const std::vector<uint8_t> bytes = WriteDoubles();
  std::vector<double> out;
  for (auto _ : state) {
    Archive ar(bytes);
    uint32_t n = ar.ReadCount(sizeof(double));
    // Allocates in the first round only; the count is the same afterwards, so later rounds
    // overwrite the same elements.
    out.resize(n);
    for (double& d : out) ar >> d;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kDoubles);
  // Counts the 8 bytes of each double and leaves out the count in front.
  state.SetBytesProcessed(state.iterations() * kDoubles * 8);
}
BENCHMARK(BM_ArchiveReadDoubles)->Unit(benchmark::kMillisecond);

void BM_ArchiveWriteStrings(benchmark::State& state) {
  std::vector<std::string> texts;
  // The texts are made before the loop, so that formatting them is not timed.
  for (int i = 0; i < kStrings; ++i) texts.push_back(Text(i));
  for (auto _ : state) benchmark::DoNotOptimize(WriteStrings(texts));
  state.SetItemsProcessed(state.iterations() * kStrings);
}
BENCHMARK(BM_ArchiveWriteStrings)->Unit(benchmark::kMillisecond);

void BM_ArchiveReadStrings(benchmark::State& state) {
  std::vector<std::string> texts;
  for (int i = 0; i < kStrings; ++i) texts.push_back(Text(i));
  const std::vector<uint8_t> bytes = WriteStrings(texts);
  std::vector<std::string> out;
  for (auto _ : state) {
    Archive ar(bytes);
    uint32_t n = ar.ReadCount(1);
    out.resize(n);
    for (auto& s : out) ar >> s;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kStrings);
}
BENCHMARK(BM_ArchiveReadStrings)->Unit(benchmark::kMillisecond);

}  // namespace
