// Runs the simulated spectrometer until interrupted, for trying the driver
// by hand: map a resource to the printed device path in the VISA settings.
//
//   korvan-sim [--samples FILE] [--anode Rh] [--filter Al1 --filter-cm 0.01]
//
// FILE holds the sample changer's positions (samples.txt beside this
// program's sources shows the form); without it the positions are the
// simulator's own standards and unknowns.  The first line printed is the
// device path; the positions follow.
#include "sim/korvan_simulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr, "usage: korvan-sim [--samples FILE] [--anode El] [--filter Al1 --filter-cm CM]\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  sim::KorvanSimulator simulator;
  std::string anode = "Rh", filter;
  double filterCm = 0.0;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    std::string error;
    if (option == "--samples") {
      if (!simulator.LoadSamples(value, &error)) {
        std::fprintf(stderr, "korvan-sim: %s\n", error.c_str());
        return 1;
      }
    } else if (option == "--anode") {
      anode = value;
    } else if (option == "--filter") {
      filter = value;
    } else if (option == "--filter-cm") {
      filterCm = std::atof(value.c_str());
    } else {
      return Usage();
    }
  }
  simulator.SetTube(anode, filter, filterCm);
  std::string error;
  if (!simulator.Start(&error)) {
    std::fprintf(stderr, "korvan-sim: %s\n", error.c_str());
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("%s\n", simulator.DevicePath().c_str());
  for (const auto& [position, sample] : simulator.Samples()) std::printf("position %d: %s\n", position, sample.name.c_str());
  std::fflush(stdout);
  while (!g_stop) pause();
  return 0;
}
