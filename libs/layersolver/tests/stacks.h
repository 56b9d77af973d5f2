// Test stacks: layers of known composition and thickness, their measured
// intensities modelled with physcore, and standard-factor callbacks that
// give the instrument factors the intensities were made with.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "atomdata/atomdata.h"
#include "physcore/physcore.h"
#include "strata/strata.h"

namespace strata::testing {

// The ELAM database, loaded once per test program.
std::shared_ptr<const atomdata::ElementDBase> Database();

// A 40 kV Rh tube: Kramers continuum (E0/E - 1 per keV, 2..40 keV) and the
// Rh K alpha line.
physcore::Handle TubeSource();

// Energy (keV) of the line measured for an element: K alpha 1, or L alpha 1
// for elements whose K edge lies above 40 keV.
double LineEnergy(const std::string& symbol);

// A layer of given elements (wt%) and mass thickness (g/cm^2, 0 = bulk).
struct LayerSpec {
  std::vector<std::string> elements;
  std::vector<double> wt;
  double massThickness = 0.0;
};

// The instrument factor of an element's line (measured over modelled
// intensity): differs from line to line as a real spectrometer's does.
double InstrumentFactor(const std::string& symbol);

// A stack over owned arrays; every element of a layer is an analyte of the
// layer's calculation.
class TestStack {
 public:
  TestStack(physcore::Handle source, const std::vector<LayerSpec>& specs);
  ~TestStack();
  TestStack(const TestStack&) = delete;
  TestStack& operator=(const TestStack&) = delete;

  unsigned Count() const { return static_cast<unsigned>(layers.size()); }
  // I = K (A I_theo + the same line from the other layers), with a relative
  // standard error relErr; computed from the layers' present values.
  void ModelIntensities(double relErr);
  // Sets every solved quantity to a start away from the truth: thicknesses
  // scaled by thicknessStart, compositions of the listed layers equal.
  void Disturb(double thicknessStart, const std::vector<unsigned>& compositionLayers);

  std::vector<LayerSpec> specs;
  std::vector<std::vector<physcore::Handle>> calcs;
  std::vector<std::vector<double>> I, IErr, C, CErr, result;
  std::vector<physcore::FPCalcStruct> layers;
};

// Callbacks returning InstrumentFactor of each analyte with a relative error
// of factorErr; they count their calls in *calls when it is given.
struct Factors {
  double factorErr = 0.01;
  std::atomic<int>* calls = nullptr;
  LayerFactorsCallback Layer() const;
  AnalyteFactorCallback Analyte() const;
};

}  // namespace strata::testing
