// Multi-layer calibrations and samples whose spectra are excited by the
// tube of strata's test stacks, with measured intensities forward-modelled
// by the suite's physics (the tests and the benchmarks of the multi-layer
// computation). No test framework here: the benchmarks include it too.
#pragma once

#include <string>
#include <vector>

#include "layers/qntlayersample.h"
#include "material/fpbridge.h"
#include "material/fpreduction.h"
#include "stacks.h"

namespace layerstest {

// The tube of strata's test stacks (40 kV Kramers continuum, 2..40 keV in
// steps of step keV, and the Rh K alpha line), as a spectrum's source.
inline velrix::SourceStruct Tube(double step = 0.5) {
  velrix::SourceStruct s;
  s.voltage = 40.0;
  for (double e = 2.0; e <= 40.0 + 1e-9; e += step) s.continuum.push_back({e, 40.0 / e - 1.0});
  s.lines.push_back({20.216, 40.0});
  return s;
}

// The source the module makes of a spectrum's source record, whose lines
// are heights over the continuum. Stacks that give a test's measured
// intensities are excited by this one: a source of the same points read
// as photons has a Rh line 2 % stronger, and the solve, which models the
// spectrum's source, then misses the thicknesses by up to 0.4 %.
inline physcore::Handle ModuleSource(const velrix::SourceStruct& tube) { return material::InitSource(tube); }

// A spectrum of template "T" excited by the tube at 45/45 degrees.
inline velrixeds::Spectrum TubeSpectrum(const velrix::SourceStruct& tube) {
  velrixeds::Spectrum s;
  std::vector<uint32_t> counts(1024, 10);
  s.SetData(static_cast<unsigned>(counts.size()), counts.data(), 100.0, 95.0);
  s.gain = 20.0;
  s.source = tube;
  s.optics.sampleIncident = 45.0;
  s.optics.sampleTakeoff = 45.0;
  return s;
}

// A layer calibration of pure elements measured on "T" (their measured
// lines as strata's test stacks measure them), FP with a calculation type,
// with its own composition (wt%), density (g/cm³) and thickness (cm).
inline layers::LayerCal TubeLayer(const std::string& name, const std::vector<std::string>& elements,
                                  material::CalcTypes type, const std::vector<double>& wt, double density,
                                  double thicknessCm, bool thinFilm, const velrix::SourceStruct& tube) {
  assay::MaterialCal cal;
  cal.name = name + "Cal";
  for (const std::string& e : elements) {
    material::BaseAnalyteCal a;
    a.name = e;
    a.element = e;
    a.stoichiometry = e + "1";
    a.instrumentName = "T";
    a.peakEnergy = strata::testing::LineEnergy(e);
    a.peakWidth = 0.3;
    cal.InsertAnalyte(cal.GetNAnalytes(), a);
  }
  cal.SetReduction(material::FundamentalParameters);
  auto* fp = static_cast<material::FPReduction*>(cal.GetReduction());
  fp->SetCalcType(type);
  fp->SetThinFilm(thinFilm);
  cal.thicknessAnalyte = elements[0];
  for (unsigned i = 0; i < wt.size(); ++i) cal.ownStandard.SetC(i, wt[i], 0.0);
  cal.ownStandard.density = density;
  cal.ownStandard.thickness = thicknessCm;
  cal.GetTemplate(0).settings.spectrum.source = tube;
  layers::LayerCal layer;
  layer.name = name;
  layer.SetCal(cal);
  layer.standardType = layers::CalibrationStandards;
  return layer;
}

// Intensities of a stack (g/cm² per layer) measured with a relative
// standard error relErr, into the layers' entries of a standard or sample.
inline void Measure(physcore::Handle source, const std::vector<strata::testing::LayerSpec>& stack, double relErr,
                    layers::LayerStandardCal& into) {
  strata::testing::TestStack s(source, stack);
  s.ModelIntensities(relErr);
  for (size_t k = 0; k < stack.size() && k < into.layers.size(); ++k)
    for (unsigned a = 0; a < s.I[k].size(); ++a) into.layers[k].SetI(a, s.I[k][a], s.IErr[k][a]);
}

// Au on Ni on Cu (Au and Ni thicknesses unknown, Cu fixed), its factors
// from one multi-layer standard of 1 um Au on 3 um Ni.
inline layers::QntLayerCal AuNiCuCal(physcore::Handle source, const velrix::SourceStruct& tube) {
  constexpr double kAu = 19.32, kNi = 8.908, kCu = 8.96;
  layers::QntLayerCal cal;
  cal.name = "AuNiCu";
  cal.InsertLayer(0, TubeLayer("Au", {"Au"}, material::CalcThickness, {100}, kAu, 1e-4, true, tube));
  cal.InsertLayer(1, TubeLayer("Ni", {"Ni"}, material::CalcThickness, {100}, kNi, 4e-4, true, tube));
  cal.InsertLayer(2, TubeLayer("Cu", {"Cu"}, material::CalcConcentrations, {100}, kCu, 0, false, tube));
  cal.layers[2].fixed = true;
  for (layers::LayerCal& l : cal.layers) l.standardType = layers::MultiLayerStandards;
  cal.SyncLineSets();
  layers::LayerStandardCal standard(cal);
  standard.name = "S1";
  const double thickness[] = {1e-4, 3e-4, 0.0};
  const double density[] = {kAu, kNi, kCu};
  for (unsigned k = 0; k < 3; ++k) {
    standard.layers[k].SetC(0, 100.0, 0.0);
    standard.layers[k].thickness = thickness[k];
    standard.layers[k].density = density[k];
  }
  Measure(source, {{{"Au"}, {100}, 1e-4 * kAu}, {{"Ni"}, {100}, 3e-4 * kNi}, {{"Cu"}, {100}, 0}}, 0.005, standard);
  cal.standards.push_back(standard);
  return cal;
}

// A sample of cal with its spectrum of "T" and the intensities of the stack.
inline layers::QntLayersSample TubeSample(const layers::QntLayerCal& cal, physcore::Handle source,
                                          const velrix::SourceStruct& tube,
                                          const std::vector<strata::testing::LayerSpec>& truth) {
  layers::QntLayersSample s;
  s.cal = cal;
  s.cal.SyncLineSets();
  s.data = layers::LayerStandardCal(s.cal);
  s.name = "Unknown";
  s.SetSpectrum("T", TubeSpectrum(tube));
  Measure(source, truth, 0.01, s.data);
  return s;
}

}  // namespace layerstest
