// Synthetic EDS spectra for the processing tests and benchmarks: Gaussian
// peaks at real line energies of the element database on a smooth
// continuum, with seeded Poisson noise.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "atomdata/atomdata.h"

namespace synthetic {

struct LineSpec {
  const char* symbol;
  atomdata::ShellTypes shell;
  int subshell;  // of the edge (1 for K, 3 for L3)
  double height; // counts at the top
};

struct Spectrum {
  double gain = 10.0, offset = 0.0;  // eV
  std::vector<uint32_t> counts;
  std::vector<double> continuum;     // the true background
  std::vector<double> lineKeV;       // energies of the peaks put in
};

// The database built into the program folder.
inline const atomdata::DBaseV500& Database() {
  static atomdata::DBaseV500 db = [] {
    atomdata::DBaseV500 d;
    const char* dir = std::getenv("VELRIX_PROGRAM_DIR");
    const std::string path = std::string(dir ? dir : ".") + "/atomdatav6.edb";
    if (!d.Load(path)) throw std::runtime_error("cannot load " + path + ": " + d.GetLastError());
    return d;
  }();
  return db;
}

// The alpha-1 line of an edge, keV.
inline double LineEnergy(const LineSpec& spec) {
  const atomdata::Element* el = Database().GetElement(spec.symbol);
  if (!el) throw std::runtime_error(std::string("no element ") + spec.symbol);
  const int e = el->GetEdgePosition(spec.shell, spec.subshell);
  if (e < 0) throw std::runtime_error("no edge");
  const atomdata::Edge& edge = el->GetEdge(static_cast<unsigned>(e));
  const int l = edge.GetLineNum(atomdata::BandAlpha, 1);
  if (l < 0) throw std::runtime_error("no alpha-1 line");
  return edge.GetLine(static_cast<unsigned>(l)).energy;
}

// Detector resolution: FWHM in eV at an energy in keV, electronic noise of
// 120 eV with the Fano-limited statistics of silicon (F = 0.115, 3.8 eV per pair).
inline double FwhmEV(double keV) { return std::sqrt(120.0 * 120.0 + 2.3548 * 2.3548 * 0.115 * 3.8 * keV * 1000.0); }

inline Spectrum Make(unsigned n, const std::vector<LineSpec>& lines, unsigned seed, double continuumScale = 200.0) {
  Spectrum s;
  s.counts.resize(n);
  s.continuum.resize(n);
  for (const auto& l : lines) s.lineKeV.push_back(LineEnergy(l));
  std::mt19937 rng(seed);
  for (unsigned i = 0; i < n; ++i) {
    const double e = ((i + 0.5) * s.gain + s.offset) / 1000.0;  // keV
    // A bremsstrahlung-like hump: rises from absorption at low energy, falls towards the end point.
    const double end = n * s.gain / 1000.0;
    const double c = continuumScale * (1.0 - std::exp(-e / 2.0)) * (end - e) / end + 5.0;
    s.continuum[i] = c;
    double mean = c;
    for (size_t k = 0; k < lines.size(); ++k) {
      const double sigma = FwhmEV(s.lineKeV[k]) / 2.3548 / 1000.0;
      const double d = (e - s.lineKeV[k]) / sigma;
      mean += lines[k].height * std::exp(-0.5 * d * d);
    }
    s.counts[i] = static_cast<uint32_t>(std::poisson_distribution<long>(mean)(rng));
  }
  return s;
}

}  // namespace synthetic
