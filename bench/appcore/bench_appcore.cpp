// The worker's round trip to the user-interface thread, and a backup of
// many stored items written and restored.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>
#include <unistd.h>

#include "velrix/backup.h"
#include "velrix/threadedcommand.h"

namespace {

// Times a worker thread's handshake with the user-interface thread, and the backup and restore of
// one module's items. In the first benchmark the worker asks for the user routine n times and
// waits each time, while the benchmark thread acts as the user interface and polls HandleTimer
// until the command is over. In the second, a hook stores and loads an in-memory map through a
// temporary file.
struct NoLock : velrix::ViewLockTarget {
  void SetLockView(const void*, bool) override {}
};

class Handshakes : public velrix::BaseThreadedCommand {
public:
  explicit Handshakes(int n) : n_(n) {}
  // Atomic, so that it can be counted up on one thread and read on another.
  std::atomic<int> done{0};

protected:
  void UserRoutine() override { ++done; }
  bool CompleteExecution() override { return true; }
  bool ExecuteRoutine() override {
    for (int i = 0; i < n_; ++i) WaitForEventComplete();
    return true;
  }

private:
  int n_;
};

// A busy "UI thread" answering each request by polling, as fast as it can.
void BM_UserRoutineRoundTrip(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    NoLock doc;
    Handshakes command(n);
    command.RunThread(doc, nullptr);
    while (!command.HandleTimer(doc, nullptr)) {
    }
  }
  // Counts handshakes, not commands, so the reported rate is that of single round trips.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UserRoutineRoundTrip)->Arg(1000)->Unit(benchmark::kMillisecond);

std::map<std::string, double> g_store;

// Serves both directions. Loading must read in the order of storing: version, count, then each key
// with its value.
void Hook(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << static_cast<int32_t>(g_store.size());
    for (const auto& [k, v] : g_store) ar << k << v;
    return;
  }
  int32_t version = 0, count = 0;
  ar >> version >> count;
  for (int32_t i = 0; i < count; ++i) {
    std::string k;
    double v;
    ar >> k >> v;
    // emplace leaves a key that is already there alone, so restoring into the filled map does not
    // make it grow from pass to pass.
    g_store.emplace(k, v);
  }
}

void BM_BackupAndRestore(benchmark::State& state) {
  g_store.clear();
  for (int i = 0; i < state.range(0); ++i) g_store["Template " + std::to_string(i)] = i * 0.5;
  std::vector<velrix::ModuleStruct> modules(1);
  modules[0].SetModuleId("072EA690-83E9-4f4b-9D14-77A24A4A29D6");
  modules[0].hooks.BackupModule = Hook;
  // The process id in the name keeps benchmarks that run at the same time off each other's file.
  auto path = std::filesystem::temp_directory_path() / ("appcore-bench-" + std::to_string(::getpid()) + ".vbk");
  for (auto _ : state) {
    benchmark::DoNotOptimize(velrix::BackupSystem(path, modules).ok);
    benchmark::DoNotOptimize(velrix::RestoreSystem(path, modules).ok);
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BackupAndRestore)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
