// Loading the element database, importing the ELAM text, and the mass
// attenuation of a stainless steel.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "atomdata/atomdata.h"
#include "platform/safefile.h"

using namespace atomdata;

namespace {

// Times three separate costs. The first benchmark builds a new database object and reads its file
// on each pass, the second reads the text into memory once and then parses the same bytes on each
// pass, and the third loads once and times nothing but the attenuation sums. A failed load is
// reported with the database's own error text.
std::vector<uint8_t> ReadFile(const char* path) {
  std::vector<uint8_t> bytes;
  std::string error;
  // A failed read is printed but not signalled to the caller, which gets the vector as it stands.
  if (!platform::ReadWholeFile(path, bytes, &error)) std::fprintf(stderr, "%s\n", error.c_str());
  return bytes;
}

}  // namespace

// The whole path: open, read and parse atomdatav6.edb.
static void BM_LoadV600File(benchmark::State& state) {
  for (auto _ : state) {
    DBaseV500 db;
    if (!db.Load(ATOMDATA_EDB)) state.SkipWithError(db.GetLastError().c_str());
    benchmark::DoNotOptimize(db.GetNumElements());
  }
}
BENCHMARK(BM_LoadV600File)->Unit(benchmark::kMillisecond);

static void BM_ImportElam(benchmark::State& state) {
  const std::vector<uint8_t> bytes = ReadFile(ATOMDATA_ELAM_TEXT);
  for (auto _ : state) {
    DBaseV500 db;
    if (!db.LoadFromBytes(bytes, "ElamDB12.txt")) state.SkipWithError(db.GetLastError().c_str());
    benchmark::DoNotOptimize(db.GetNumElements());
  }
}
BENCHMARK(BM_ImportElam)->Unit(benchmark::kMillisecond);

// AISI 304-like steel, mass fractions: Fe 0.70, Cr 0.19, Ni 0.09, Mn 0.02;
// 1000 energies from 1 to 60 keV.
static void BM_SteelMassAttenuation1000Energies(benchmark::State& state) {
  DBaseV500 db;
  if (!db.Load(ATOMDATA_EDB)) {
    state.SkipWithError(db.GetLastError().c_str());
    // SkipWithError does not leave the function, so this return keeps the element lookups below
    // from running on a database that failed to load.
    return;
  }
  struct Part {
    const Element* element;
    double fraction;
  } steel[] = {{db.GetElement("Fe"), 0.70},
               {db.GetElement("Cr"), 0.19},
               {db.GetElement("Ni"), 0.09},
               {db.GetElement("Mn"), 0.02}};
  std::vector<double> energies(1000), mu(1000);
  // The 59.0 makes the arithmetic floating point from the start: i = 0 gives 1.0, i = 999 gives
  // 60.0.
  for (size_t i = 0; i < energies.size(); ++i) energies[i] = 1.0 + 59.0 * i / 999.0;
  for (auto _ : state) {
    for (size_t i = 0; i < energies.size(); ++i) {
      double sum = 0.0;
      // The attenuation of a mixture is the sum of the elements' values weighted by mass fraction.
      for (const Part& p : steel) sum += p.fraction * p.element->ComputeMu(energies[i]);
      mu[i] = sum;
    }
    benchmark::DoNotOptimize(mu.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SteelMassAttenuation1000Energies)->Unit(benchmark::kMicrosecond);
