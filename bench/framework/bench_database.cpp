// Writing and reading nested records through the database layer: 10,000
// spectrum-like records, each with 8 peaks of 2 element rows.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kolmmfc/database.h"

namespace {

// Defines a record type with two nested levels and times the database layer storing and loading
// it. The layer sees a record as eight numbered items: GetPropertyProps describes them,
// GetProperty supplies the values to write, and SetProperty puts back the values read. Both
// benchmarks build the tables from a prototype record, open a binding on the file and move through
// it one record at a time. They use the same file path, and each deletes an existing file there
// before building its own.
struct Peak {
  double energy = 0;
  std::vector<std::string> elements;
};

class BenchRecord : public DBaseDataStruct {
public:
  std::string name;
  int channels = 0;
  double liveTime = 0;
  std::vector<uint8_t> counts;
  std::vector<Peak> peaks;

  unsigned GetNItems() const override { return 8; }
  // Items are listed depth first. A nested table has type 0 and a count of the items after it that
  // belong to it: Peaks has 3 (Energy, Elements, Symbol) and Elements has 1 (Symbol). The item
  // numbers here must match the cases in GetProperty and SetProperty and the table names chosen
  // below.
  bool GetPropertyProps(unsigned item, unsigned& count, DBasePropertyInfo& info) const override {
    static const struct { const char* name; int type; unsigned count; } items[] = {
        {"Name", DBaseText, 0},      {"Channels", DBaseLong, 0}, {"Live Time", DBaseDouble, 0},
        {"Counts", DBaseBinary, 0},  {"Peaks", 0, 3},            {"Energy", DBaseDouble, 0},
        {"Elements", 0, 1},          {"Symbol", DBaseText, 0}};
    if (item >= 8) return false;
    info.name = items[item].name;
    info.type = items[item].type;
    count = items[item].count;
    return true;
  }
  // The index array holds one position per nesting level: idx[0] selects the peak and idx[1] the
  // element within it. For a table item the value is its row count.
  bool GetProperty(unsigned item, unsigned& n, const unsigned* idx, DBasePropertyInfo& info) const override {
    GetPropertyProps(item, n, info);
    switch (item) {
      case 0: info.strValue = name; break;
      case 1: info.longValue = channels; break;
      case 2: info.dblValue = liveTime; break;
      case 3: info.binValue = counts; break;
      case 4: info.longValue = static_cast<int32_t>(peaks.size()); break;
      case 5: info.dblValue = peaks[idx[0]].energy; break;
      case 6: info.longValue = static_cast<int32_t>(peaks[idx[0]].elements.size()); break;
      case 7: info.strValue = peaks[idx[0]].elements[idx[1]]; break;
    }
    return true;
  }
  // Mirror of GetProperty. Items 5 to 7 write into existing rows without a bounds check, so item 4
  // has to size the peaks first, and item 6 the element list before any symbol arrives.
  bool SetProperty(unsigned item, const unsigned* idx, const DBasePropertyInfo& info) override {
    switch (item) {
      case 0: name = info.strValue; break;
      case 1: channels = info.longValue; break;
      case 2: liveTime = info.dblValue; break;
      case 3: counts = info.binValue; break;
      case 4: peaks.resize(static_cast<size_t>(info.longValue)); break;
      case 5: peaks[idx[0]].energy = info.dblValue; break;
      case 6: peaks[idx[0]].elements.resize(static_cast<size_t>(info.longValue)); break;
      case 7: peaks[idx[0]].elements[idx[1]] = info.strValue; break;
    }
    return true;
  }
  // Items 4 and 6 open the nested tables, and the rest fall through to the main one. The main
  // table's name, key field and index name must equal the three strings given to DatabaseStruct in
  // the benchmarks.
  std::string GetTableName(int item) const override {
    return item == 4 ? "Marked Peaks" : item == 6 ? "Marked Peak Elements" : "Spectra";
  }
  std::string GetIndexFieldName(int item) const override {
    return item == 4 ? "Peak Key" : item == 6 ? "Element Key" : "Spectrum Key";
  }
  std::string GetIndexName(int item) const override {
    return item == 4 ? "Peak Index" : item == 6 ? "Element Index" : "PrimaryKey";
  }
  void Default() override {
    name.clear();
    channels = 0;
    liveTime = 0;
    counts.clear();
    peaks.clear();
  }
  // Reports any two records as different, without comparing them.
  int operator!=(const DBaseDataStruct&) const override { return 1; }
};

// The content varies with i so that records differ. The fill byte wraps at 256, so record 300 is
// filled with 44.
BenchRecord MakeRecord(int i) {
  BenchRecord r;
  r.name = "Spectrum " + std::to_string(i);
  r.channels = 2048;
  r.liveTime = 100.0 + i;
  r.counts.assign(512, static_cast<uint8_t>(i));
  for (int p = 0; p < 8; ++p) r.peaks.push_back({1.0 + p, {"Fe", "Cu"}});
  return r;
}

std::string DatabasePath() {
  return (std::filesystem::temp_directory_path() / "kolmmfc-bench-Database.db").string();
}

constexpr int kRecords = 10000;

void BM_WriteNestedRecords(benchmark::State& state) {
  std::string path = DatabasePath();
  BenchRecord prototype = MakeRecord(0);
  for (auto _ : state) {
    // Deleting the old file, building the tables and preparing all records happen with the clock
    // stopped, so the timing covers AddNew and WriteDB.
    state.PauseTiming();
    std::filesystem::remove(path);
    if (!prototype.BuildTables(path)) state.SkipWithError("cannot build the database");
    DatabaseStruct binding("Spectra", "PrimaryKey", "Spectrum Key");
    binding.Open(path);
    std::vector<BenchRecord> records;
    for (int i = 0; i < kRecords; ++i) records.push_back(MakeRecord(i));
    state.ResumeTiming();
    for (const auto& r : records) {
      binding.AddNew();
      r.WriteDB(binding);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_WriteNestedRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadNestedRecords(benchmark::State& state) {
  std::string path = DatabasePath();
  {
    std::filesystem::remove(path);
    BenchRecord prototype = MakeRecord(0);
    prototype.BuildTables(path);
    DatabaseStruct binding("Spectra", "PrimaryKey", "Spectrum Key");
    binding.Open(path);
    // One explicit transaction covers the whole fill, so the 10,000 records are committed
    // together.
    binding.Database().Exec("BEGIN");
    for (int i = 0; i < kRecords; ++i) {
      binding.AddNew();
      MakeRecord(i).WriteDB(binding);
    }
    binding.Database().Exec("COMMIT");
  }
  for (auto _ : state) {
    DatabaseStruct binding("Spectra", "PrimaryKey", "Spectrum Key");
    binding.Open(path);
    // One object takes all records in turn. Resizing in SetProperty replaces the previous peak
    // count instead of adding to it.
    BenchRecord record;
    size_t peaks = 0;
    binding.PositionDBase(DBaseFirst);
    for (int i = 0; i < kRecords; ++i) {
      record.ReadDB(binding);
      peaks += record.peaks.size();
      // Runs after the last record as well, moving past the end once nothing more is to be read.
      binding.PositionDBase(DBaseNext);
    }
    benchmark::DoNotOptimize(peaks);
    // Each record has 8 peaks, so the total must be 80,000. The check covers the number of peaks,
    // not their contents.
    if (peaks != size_t(kRecords) * 8) state.SkipWithError("records read back wrong");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadNestedRecords)->Unit(benchmark::kMillisecond);

}  // namespace
