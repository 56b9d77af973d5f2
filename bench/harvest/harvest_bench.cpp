// The acquisition records' hot paths: a template's archive (the ".acq"
// body, also embedded in every calibration file), its file round trip, and
// the drift factor looked up for every line of a quantification.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "harvest/acqsettings.h"
#include "harvest/calblock.h"

namespace {

// Builds a filled template and times it through an in-memory archive and through a file, then
// times two lookups by energy. The archive benchmark uses one Serialize method in both directions,
// with the archive object deciding whether it writes or reads. The lookup benchmarks step the
// energy through and beyond the stored entries, so different positions are searched from pass to
// pass.
AcqSettings Template(unsigned channels) {
  AcqSettings t;
  t.name = "Brass 40 kV";
  t.spectrum.SetNPts(channels);
  // A repeatable scatter of counts from 0 to 4999: channel 1 gets 2919. The unsigned product stays
  // far below overflow for the 16384 channels used here.
  for (unsigned i = 0; i < channels; ++i) t.spectrum.counts[i] = (i * 7919u) % 5000u;
  // The full range stays at 40000 whatever the channel count: 1024 channels give 39.0625 per
  // channel, 4096 give 9.765625.
  t.spectrum.gain = 40000.0 / channels;
  t.mcaSettings = {InstrumentCal::liveTime, 120.0, static_cast<int>(channels), 40.0};
  for (int i = 0; i < 8; ++i) t.drift.drifts.push_back({1.0 + 2.5 * i, 100.0 + i, 1.0 + 0.01 * i});
  t.mcaBlock.assign(4096, 0x5A);
  // Bytes 16 to 19 hold the block's own size, low byte first: 00 10 00 00 is 0x1000, or 4096. They
  // must change together with the length assigned above.
  t.mcaBlock[16] = 0x00;
  t.mcaBlock[17] = 0x10;  // size 4096
  for (int i = 18; i < 20; ++i) t.mcaBlock[i] = 0;
  return t;
}

void BM_TemplateArchiveRoundTrip(benchmark::State& state) {
  const AcqSettings t = Template(static_cast<unsigned>(state.range(0)));
  for (auto _ : state) {
    // The template is const and Serialize is called on a modifiable object, so the time of this
    // copy is included in the result.
    AcqSettings copy = t;
    platform::Archive out;
    copy.Serialize(out);
    platform::Archive in(out.TakeBuffer());
    AcqSettings back;
    back.Serialize(in);
    benchmark::DoNotOptimize(back.mcaSettings.bins);
  }
}
BENCHMARK(BM_TemplateArchiveRoundTrip)->Arg(1024)->Arg(4096)->Arg(16384);

void BM_TemplateFileRoundTrip(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "harvest-bench-XXXXXX").string();
  // mkdtemp replaces the trailing X characters in the string itself, so folder holds the real name
  // afterwards.
  if (!::mkdtemp(folder.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const auto path = std::filesystem::path(folder) / "bench.acq";
  const AcqSettings t = Template(4096);
  for (auto _ : state) {
    if (!t.WriteFile(path)) state.SkipWithError("write failed");
    AcqSettings back;
    if (!back.ReadFile(path)) state.SkipWithError("read failed");
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TemplateFileRoundTrip);

void BM_GetDrift(benchmark::State& state) {
  QuickDriftStruct q;
  // Entries are spread from 1.0 upwards over a span of 25: two entries lie at 1.0 and 13.5,
  // sixteen end near 24.4.
  for (int i = 0; i < state.range(0); ++i) q.drifts.push_back({1.0 + 25.0 * i / state.range(0), 0.0, 0.9 + 0.01 * i});
  double e = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(q.GetDrift(e));
    // The energy starts below the first entry and passes the last one before it returns to 0.
    e = e > 30.0 ? 0.0 : e + 0.37;
  }
}
BENCHMARK(BM_GetDrift)->Arg(2)->Arg(16);

void BM_CalBlockNearest(benchmark::State& state) {
  CalBlockArray block;
  for (int i = 1; i <= 8; ++i) block.SetEntry(5.0 * i, 1.0 + 0.001 * i, i);
  double factor = 0, offset = 0, e = 0;
  for (auto _ : state) {
    block.GetNearest(e, factor, offset);
    benchmark::DoNotOptimize(factor);
    // Entries lie at 5, 10 and so on to 40, so the sweep from 0 to about 45 also covers both outer
    // sides.
    e = e > 45.0 ? 0.0 : e + 1.1;
  }
}
BENCHMARK(BM_CalBlockNearest);

}  // namespace

BENCHMARK_MAIN();
