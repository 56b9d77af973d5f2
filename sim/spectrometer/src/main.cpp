// Runs the simulated spectrometer until interrupted, for trying the driver
// by hand: map a resource to the printed device path in the VISA settings.
#include "sim/korvan_simulator.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main() {
  sim::KorvanSimulator simulator;
  std::string error;
  if (!simulator.Start(&error)) {
    std::fprintf(stderr, "korvan-sim: %s\n", error.c_str());
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("%s\n", simulator.DevicePath().c_str());
  std::fflush(stdout);
  while (!g_stop) pause();
  return 0;
}
