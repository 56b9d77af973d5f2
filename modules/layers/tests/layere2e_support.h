// Spectra of layer stacks made from the suite's physics, for the module's
// end-to-end test and the windows' walk: a tube spectrum from the
// generator, each stack's line intensities from physcore through strata's
// test stacks, an EDS spectrum of them with a detector response, escape
// peaks, a continuum and Poisson counts; and the lines a calibration of
// those stacks marks for the fit.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "../../assay/tests/e2e_support.h"
#include "layerfp_support.h"

namespace layerstest {

// One layer of a stack: its elements' concentrations (wt%), density
// (g/cm³) and thickness (cm; 0 for the substrate).
struct StackLayer {
  std::vector<std::string> elements;
  std::vector<double> wt;
  double density;
  double thickness;
};
using Stack = std::vector<StackLayer>;

// The instrument that measures the stacks: the generator's tube on one
// template, every analyte of the stacks with its lines.
class StackInstrument {
public:
  // The tube and the module's source of it; false with why.
  bool Open(const std::string& templ, std::string& why) {
    templ_ = templ;
    e2e::Family tube;
    tube.templ = templ;
    tube_ = e2e::TubeSource(tube, why);
    if (!tube_.IsDefined()) return false;
    source_ = ModuleSource(tube_);
    if (source_ == 0) why = "no source of the tube spectrum";
    return source_ != 0;
  }
  ~StackInstrument() {
    if (source_) physcore::FreeSource(source_);
  }

  // Every analyte of the nominal stack, its lines as the stacks model them,
  // measured at 45/45 degrees as the stacks' calculations.
  void SetAnalytes(const Stack& nominal) {
    std::vector<std::string> all;
    for (const StackLayer& l : nominal)
      for (const std::string& e : l.elements) all.push_back(e);
    e2e::Family family{all, templ_};
    lines_ = e2e::MakeCalibration(family, *strata::testing::Database(), tube_);
    for (unsigned i = 0; i < lines_.GetNAnalytes(); ++i) {
      material::BaseAnalyteCal& a = lines_.GetBaseCalAnalyte(i);
      a.peakEnergy = strata::testing::LineEnergy(a.element);
      a.peakWidth = 0.3;
    }
    velrix::OpticsStruct& optics = lines_.GetTemplate(0).settings.spectrum.optics;
    optics.sampleIncident = optics.sampleTakeoff = 45.0;
  }

  // The lines a calibration of the stacks marks. The escape peaks of the
  // spectra are left unmarked: a minor line's escape is too weak for the
  // fit to place. Lines closer than 100 eV (Au L alpha 1 and 2) are one
  // peak: fitted apart, their heights trade against each other and the
  // line's intensity error is tens of per cent.
  std::vector<assay::TemplateLineStruct> MarkedLines() const {
    std::vector<assay::TemplateLineStruct> marked;
    for (const assay::TemplateLineStruct& line : lines_.GetTemplate(0).lines.Lines()) {
      bool near = false;
      for (const assay::TemplateLineStruct& m : marked) near = near || std::fabs(m.energy - line.energy) < 0.1;
      if (line.GetLine() != "esc" && !near) marked.push_back(line);
    }
    return marked;
  }

  // The spectrum of a stack: its intensities modelled, times the
  // instrument's scale, made into counts. The first spectrum fixes the
  // scale: its strongest line gets 4e5 counts.
  velrixeds::Spectrum Measure(const Stack& stack) {
    std::vector<strata::testing::LayerSpec> specs;
    for (const StackLayer& l : stack) specs.push_back({l.elements, l.wt, l.density * l.thickness});
    strata::testing::TestStack model(source_, specs);
    model.ModelIntensities(0.0);
    std::map<std::string, double> byElement;
    for (size_t k = 0; k < stack.size(); ++k)
      for (size_t a = 0; a < stack[k].elements.size(); ++a) byElement[stack[k].elements[a]] += model.I[k][a];
    if (scale_ == 0.0) {
      double strongest = 0.0;
      for (const auto& [e, I] : byElement) strongest = std::max(strongest, I);
      scale_ = 4e5 / e2e::kLiveTimeS / strongest;
    }
    std::vector<double> I;
    for (unsigned i = 0; i < lines_.GetNAnalytes(); ++i)
      I.push_back(scale_ * byElement[lines_.GetBaseCalAnalyte(i).element]);
    return e2e::MakeSpectrum(lines_, *strata::testing::Database(), tube_, I, seed_++, 40.0);
  }

  const velrix::SourceStruct& Tube() const { return tube_; }
  physcore::Handle Source() const { return source_; }

private:
  std::string templ_;
  velrix::SourceStruct tube_;
  physcore::Handle source_ = 0;
  assay::MaterialCal lines_;  // every analyte with its lines: the spectra's and the line set's
  double scale_ = 0.0;
  unsigned seed_ = 7;
};

// Gold on nickel on copper, thicknesses in µm.
inline Stack AuNiCuStack(double auUm, double niUm) {
  constexpr double kAu = 19.32, kNi = 8.908, kCu = 8.96;
  return Stack{{{"Au"}, {100}, kAu, auUm * 1e-4}, {{"Ni"}, {100}, kNi, niUm * 1e-4}, {{"Cu"}, {100}, kCu, 0.0}};
}

}  // namespace layerstest
