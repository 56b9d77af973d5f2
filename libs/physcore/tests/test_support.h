// Shared helpers of the physcore tests: the element database and small
// builders of sources, calculations and records.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "atomdata/atomdata.h"
#include "physcore/physcore.h"

namespace physcore::testing {

// The ELAM database, loaded once per test program, with the tables beside
// it (the cascade's Auger vacancies, the subshell shares).
std::shared_ptr<const atomdata::ElementDBase> Database();
// A subshell's direct share of the element's photo-absorption at E (keV),
// by hand: the database's table of shares between the two points around E
// (ln share linear in ln E; at an edge the point below it), else the jump
// ratios, (1 - 1/r) over the jumps of the higher edges below E.
double DirectShare(const atomdata::Element& el, atomdata::ShellTypes shell, int subshell, double e);

// Path of a fixture in the test data folder (VELRIX_TEST_DATA, else the
// folder compiled in).
std::string DataFile(const std::string& name);

// A monochromatic source (one line of intensity 1).
Handle MonoSource(double energyKeV);
// The polychromatic tube beam of the fisx reference (tests/data/tube_beam.txt).
Handle TubeSource();
// The same beam as discrete energies, each a line of the source: with step 0
// the continuum's own points with their trapezoid weights (the beam the fisx
// references were computed on, tools/fisx/make_reference.py beam_arrays);
// with step > 0 the continuum cut into cells of that width (keV), each a line
// at its middle carrying the cell's photons (a brute-force quadrature of the
// continuum).  The tube's lines are lines of it either way.
Handle TubeSourceAsPoints(double step = 0.0);

// Element mass fractions "Fe:0.5,Ni:0.5".
std::vector<std::pair<std::string, double>> ParseComposition(const std::string& text);

// Known test lines: peak energy of K alpha (or K beta) and the window width.
struct Peak {
  double energy;
  double width;
};
Peak KAlpha(const std::string& symbol);
Peak KBeta(const std::string& symbol);

// A record over owned arrays.
struct Record {
  explicit Record(unsigned n);
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  std::vector<Handle> calcs;
  std::vector<double> I, IErr, C, CErr, result;
  FPCalcStruct rec;
};

// Frees handles when a test ends.
struct HandleGuard {
  std::vector<Handle> sources, calcs;
  ~HandleGuard();
};

inline std::atomic<bool>& Running() {
  static std::atomic<bool> run{true};
  return run;
}

}  // namespace physcore::testing
