// The settings store with 10^4 values: reading the file, looking values up,
// and saving after one change.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry.h"

using namespace platform;

namespace {

// Times loading, searching and saving a settings store of 100 keys with 100 values each. Each
// benchmark builds its own Store, which fills a new temporary folder, writes it to disk and
// removes it when the benchmark ends. The registry is global to the process, so the benchmarks
// depend on the reset to drop what an earlier one left in memory.
constexpr int kKeys = 100;
constexpr int kValuesPerKey = 100;  // 10^4 values in all

std::string Name(int i) { return "Value " + std::to_string(i); }
std::string KeyPath(int k) { return "Software\\Halvex\\Bench\\Key " + std::to_string(k); }

// A private configuration folder holding a store of 10^4 values.
class Store {
public:
  Store() {
    // mkdtemp replaces the six X in place, so it needs a writable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "velrix-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    dir_ = tmpl;
    // The folder must be set before the reset, so that the registry starts again from here.
    setenv("VELRIX_CONFIG_DIR", dir_.c_str(), 1);
    Registry::ResetForTests();
    Registry::SetAutoFlush(false);
    for (int k = 0; k < kKeys; ++k) {
      RegKey key = RegKey::Create(Hive::CurrentUser, KeyPath(k));
      for (int i = 0; i < kValuesPerKey; ++i) {
        // Half the values of each key are numbers and half are texts, 50 of each.
        if (i % 2)
          key.SetDWord(Name(i), static_cast<uint32_t>(i));
        else
          key.SetString(Name(i), "C:\\Halvex\\Users\\Anna\\Spectra " + std::to_string(i));
      }
    }
    // Automatic flushing is off, so this call puts the values on disk, where the load benchmark
    // needs them.
    if (!Registry::Flush()) std::abort();
  }
  ~Store() {
    Registry::ResetForTests();
    std::error_code ec;
    // The error code overload reports failures without throwing, which matters in a destructor.
    std::filesystem::remove_all(dir_, ec);
  }

private:
  std::filesystem::path dir_;
};

void BM_RegistryLoad(benchmark::State& state) {
  Store store;
  for (auto _ : state) {
    Registry::ResetForTests();
    RegKey k = RegKey::Open(Hive::CurrentUser, KeyPath(0));
    benchmark::DoNotOptimize(k.IsOpen());
  }
  // Only one key is opened, but the whole file is read for it, so all 10000 values count.
  state.SetItemsProcessed(state.iterations() * kKeys * kValuesPerKey);
}
BENCHMARK(BM_RegistryLoad)->Unit(benchmark::kMillisecond);

void BM_RegistryLookup(benchmark::State& state) {
  Store store;
  std::vector<std::string> names;
  for (int i = 0; i < kValuesPerKey; ++i) names.push_back(Name(i));
  for (auto _ : state) {
    size_t found = 0;
    for (int k = 0; k < kKeys; ++k) {
      RegKey key = RegKey::Open(Hive::CurrentUser, KeyPath(k));
      // Each hit adds 1, so a full pass must reach 10000; the sum also keeps the lookups from
      // being optimised away.
      for (int i = 0; i < kValuesPerKey; ++i) found += key.HasValue(names[static_cast<size_t>(i)]);
    }
    if (found != kKeys * kValuesPerKey) state.SkipWithError("values missing");
  }
  state.SetItemsProcessed(state.iterations() * kKeys * kValuesPerKey);
}
BENCHMARK(BM_RegistryLookup)->Unit(benchmark::kMillisecond);

void BM_RegistrySave(benchmark::State& state) {
  Store store;
  uint32_t n = 0;
  for (auto _ : state) {
    // The number differs in every round, so each flush has a real change to save.
    RegKey::Create(Hive::CurrentUser, KeyPath(0)).SetDWord("Counter", ++n);
    if (!Registry::Flush()) state.SkipWithError("save failed");
  }
  state.SetItemsProcessed(state.iterations() * kKeys * kValuesPerKey);
}
BENCHMARK(BM_RegistrySave)->Unit(benchmark::kMillisecond);

}  // namespace
