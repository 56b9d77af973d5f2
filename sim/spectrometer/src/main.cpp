// Runs the simulated spectrometer until interrupted, for trying the driver
// by hand: map a resource to the printed device path in the VISA settings.
//
//   korvan-sim [--samples FILE] [--anode Rh] [--filter Al1 --filter-cm 0.01] [--flux F]
//
// FILE holds the sample changer's positions (samples.txt beside this
// program's sources shows the form); without it the positions are the
// simulator's own standards and unknowns.  The first line printed is the
// device path; the positions follow.  F multiplies the count rate of the
// standard instrument (2 gives twice the photons; the dead time follows).
//
// Lines on standard input act as an operator at the instrument does:
//   move N          puts position N into the beam ("ok" or "error: ...")
//   samples FILE    loads other positions
//   quit            ends the simulator
// At the end of the input it goes on answering until interrupted.
#include "sim/korvan_simulator.h"

#include <poll.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr, "usage: korvan-sim [--samples FILE] [--anode El] [--filter Al1 --filter-cm CM] [--flux F]\n");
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
    } else if (option == "--flux") {
      char* end = nullptr;
      const double factor = std::strtod(value.c_str(), &end);
      if (end == value.c_str() || *end != '\0' || !simulator.SetFluxFactor(factor)) {
        std::fprintf(stderr, "korvan-sim: --flux needs a positive number, not %s\n", value.c_str());
        return 1;
      }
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
  std::string line;
  bool input = true;
  while (!g_stop) {
    if (!input) {
      pause();
      continue;
    }
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    if (!std::getline(std::cin, line)) {
      input = false;
      continue;
    }
    if (line == "quit") break;
    std::string why;
    if (line.rfind("move ", 0) == 0) {
      const int position = std::atoi(line.c_str() + 5);
      if (simulator.MoveTo(position)) std::printf("ok\n");
      else std::printf("error: no position %d\n", position);
    } else if (line.rfind("samples ", 0) == 0) {
      if (simulator.LoadSamples(line.substr(8), &why)) std::printf("ok\n");
      else std::printf("error: %s\n", why.c_str());
    } else if (!line.empty()) {
      std::printf("error: not a command: %s\n", line.c_str());
    }
    std::fflush(stdout);
  }
  return 0;
}
