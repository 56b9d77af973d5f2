// Points per second through the point ring between two threads, and one
// spectrum read-out from the simulated spectrometer over a pseudo-terminal.
#include "devices/records.h"
#include "korvandev.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "sim/korvan_simulator.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

// A 4099-value MCA point per slot, the size the spectrometer delivers.
void BM_CircBufferTwoThreads(benchmark::State& state) {
  const unsigned values = static_cast<unsigned>(state.range(0));
  CircBuffer ring(6);
  // Ring and points are given the same number of values, since whole points pass between them.
  ring.SetPtsPerPt(values);
  DataPt point;
  point.SetPtsPerPt(values);
  int64_t moved = 0;
  for (auto _ : state) {
    constexpr int kPoints = 2000;
    std::atomic<bool> done{false};
    std::thread consumer([&] {
      DataPt out;
      int got = 0;
      // Ends after exactly kPoints successful reads, so the loop relies on the ring delivering
      // every accepted point.
      while (got < kPoints) {
        if (ring.GetLastPt(out)) ++got;
        else std::this_thread::yield();
      }
      done = true;
    });
    // i advances only when the ring accepts the point. When it refuses, the thread yields and
    // offers the same point again.
    for (int i = 0; i < kPoints;) {
      point.time = i;
      if (ring.SetNextPt(point)) ++i;
      else std::this_thread::yield();
    }
    // The consumer uses local variables by reference, so it must finish before this pass ends.
    consumer.join();
    moved += kPoints;
  }
  state.SetItemsProcessed(moved);
}
// Wall-clock time is used because half the work runs on a second thread.
BENCHMARK(BM_CircBufferTwoThreads)->Arg(2)->Arg(4099)->UseRealTime();

void BM_SpectrumReadOut(benchmark::State& state) {
  // A value already in the environment is kept. Otherwise the folder is bin beside the
  // executable's own folder: /b/x/prog gives /b/bin.
  if (!std::getenv("VELRIX_PROGRAM_DIR")) {
    auto exe = std::filesystem::read_symlink("/proc/self/exe");
    ::setenv("VELRIX_PROGRAM_DIR", (exe.parent_path().parent_path() / "bin").c_str(), 1);
  }
  // A writable array, because mkdtemp fills in the final name, which is used again for the removal
  // at the end.
  char config[] = "/tmp/velrix-bench-XXXXXX";
  ::setenv("VELRIX_CONFIG_DIR", ::mkdtemp(config), 1);
  platform::Registry::ResetForTests();
  sim::KorvanSimulator simulator;
  std::string error;
  if (!simulator.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Links the instrument name to the simulator's device path. It follows a successful Start, which
  // makes the path available, and comes before Open uses that name.
  platform::RegKey::Create(platform::Hive::LocalMachine, std::string(kVisaSettingsKey) + "\\ASRL1::INSTR")
      .SetString("Device Path", simulator.DevicePath());
  korvan::KorvanDev session(nullptr);
  if (!session.Open("ASRL1::INSTR") || !session.StartUp()) {
    state.SkipWithError(session.GetErrorStr().c_str());
    return;
  }
  std::vector<uint32_t> counts(korvan::kChannels);
  for (auto _ : state) {
    long ms = 0;
    // The three steps run in order, and the first failure stops the rest.
    bool ok = session.SetCommand2("SS", "0 1 1 4096") && session.ReadSpectrumBlock(counts.data()) &&
              session.GetCommand3Int("MS", ms);
    if (!ok) {
      state.SkipWithError(session.GetErrorStr().c_str());
      break;
    }
  }
  // Each count is a 32-bit value, hence 4 bytes per channel.
  state.SetBytesProcessed(state.iterations() * korvan::kChannels * 4);
  // The session is closed while the simulator is still running at the other end.
  session.Close();
  simulator.Stop();
  std::filesystem::remove_all(config);
}
BENCHMARK(BM_SpectrumReadOut)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
