// Archive, text and registry forms of a large material, and the standard
// paste that reorders columns by name.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "material/clipboard.h"
#include "material/materials.h"
#include "platform/registry.h"

namespace {

// Times four ways of moving a material's data, with Large building the synthetic input from two
// counts. The archive, text and registry benchmarks write one fixed material and read it into a
// new empty one in each round, so a round covers both directions and the building of the target.
// The paste benchmark copies a standard once and times only pasting it and removing it again. The
// main function points the configuration at a temporary folder before any benchmark runs and
// deletes it at the end.
material::Material Large(unsigned analytes, unsigned standards) {
  material::Material m;
  m.name = "Large";
  for (unsigned i = 0; i < analytes; ++i)
    m.InsertAnalyte(i, material::Analyte(std::string("Analyte ").append(std::to_string(i)),
                                         std::string("E").append(std::to_string(i % 100)),
                                         std::string("X").append(std::to_string(i)).append("O2")));
  for (unsigned s = 0; s < standards; ++s) {
    material::Standard st(static_cast<int>(analytes));
    st.name = "Standard " + std::to_string(s);
    // The small shift per standard keeps the standards distinct: with 40 analytes, standard 2 gets
    // 100 / 40 + 0.002 = 2.502 for each analyte.
    for (unsigned i = 0; i < analytes; ++i) st.SetC(i, 100.0 / analytes + s * 1e-3, 0.01);
    m.InsertStandard(s, st);
  }
  return m;
}

void BM_ArchiveRoundTrip(benchmark::State& state) {
  material::Material m = Large(static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1)));
  for (auto _ : state) {
    platform::Archive out;
    m.Serialize(out);
    // The same Serialize call stores or loads depending on the archive it is given; the bytes just
    // written go straight into the reading one.
    platform::Archive in(out.TakeBuffer(), "bench");
    material::Material back;
    back.Serialize(in);
    benchmark::DoNotOptimize(back.GetNStandards());
  }
}
BENCHMARK(BM_ArchiveRoundTrip)->Args({10, 50})->Args({40, 1000});

void BM_TextRoundTrip(benchmark::State& state) {
  material::Material m = Large(static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1)));
  material::MemoryClipboard clip;
  for (auto _ : state) {
    m.CopyText(clip);
    material::Material back;
    back.PasteText(clip);
    benchmark::DoNotOptimize(back.GetNStandards());
  }
}
BENCHMARK(BM_TextRoundTrip)->Args({10, 50})->Args({40, 1000});

void BM_RegistryRoundTrip(benchmark::State& state) {
  material::Material m = Large(static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1)));
  platform::Registry::SetAutoFlush(false);
  platform::RegKey key = platform::RegKey::Create(platform::Hive::CurrentUser, "Software\\Halvex\\Bench\\Material");
  for (auto _ : state) {
    // The key is the same in every round, so from the second round on the writes land on values
    // that already exist.
    m.WriteRegistry(key);
    material::Material back;
    back.ReadRegistry(key);
    benchmark::DoNotOptimize(back.GetNStandards());
  }
}
BENCHMARK(BM_RegistryRoundTrip)->Args({10, 50})->Args({40, 200});

void BM_PasteStandardReordered(benchmark::State& state) {
  const unsigned n = static_cast<unsigned>(state.range(0));
  material::Material source = Large(n, 1), target = Large(n, 0);
  // Swaps neighbours, so 10 analytes end up in the order 1, 0, 3, 2 and so on; with an odd count
  // the bound leaves the last one in place.
  for (unsigned i = 0; i + 1 < n; i += 2) source.SwapAnalytes(i, i + 1);
  material::MemoryClipboard clip;
  source.GetStandard(0).CopyBin(source, clip);
  for (auto _ : state) {
    auto name = target.DoPasteStandard(clip);
    // Takes the pasted standard out again, so that each round pastes into a material without
    // standards.
    target.RemoveStandard(0);
    benchmark::DoNotOptimize(name);
  }
}
BENCHMARK(BM_PasteStandardReordered)->Arg(10)->Arg(80);

}  // namespace

int main(int argc, char** argv) {
  // The registry lives in a folder of its own, never the user's settings.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "materials_bench_config";
  std::filesystem::create_directories(dir);
  // Must be set before the benchmarks run, because the registry round trip opens its key inside
  // them.
  setenv("VELRIX_CONFIG_DIR", dir.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(dir);
  return 0;
}
