// The multi-layer module end to end on spectra made from the suite's
// physics: a tube spectrum from the generator, each stack's line
// intensities from physcore through strata's test stacks, an EDS spectrum
// of them with a detector response, escape peaks, a continuum and Poisson
// counts. The standards' and unknowns' spectra are marked with the
// calibration's line set and fitted by the peak-fit command, and the
// unknowns solved by the quantification command against the multi-layer
// standards.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "../../assay/tests/command_runner.h"
#include "../../assay/tests/e2e_support.h"
#include "layere2e_support.h"
#include "layerfp_support.h"
#include "layers/commands.h"
#include "layertest_support.h"
#include "velrix/context.h"

namespace {

using layers::LayerStandardCal;
using layers::QntLayerCal;
using layers::QntLayersSample;

constexpr const char* kTemplate = "T";

using Layer = layerstest::StackLayer;
using layerstest::Stack;

// The document of one record holding a spectrum.
class Target : public layers::LayersIntensityDocument {
public:
  Target(QntLayerCal& cal, LayerStandardCal& record) : cal_(cal), record_(record) {}
  QntLayerCal* FindCalibration() override { return &cal_; }
  LayerStandardCal* FindStandard() override { return &record_; }
  void UpdateAllViews(long, int) override {}
  void LayersChanged() override {}

private:
  QntLayerCal& cal_;
  LayerStandardCal& record_;
};

class ResultDoc : public layers::QntLayersDocument {
public:
  layers::QntLayersSamples& Samples() override { return samples; }
  void UpdateAllViews(long, int) override {}
  void SetModified() override {}
  layers::QntLayersSamples samples;
};

class LayersEndToEnd : public assaytest::CalTest {
protected:
  void SetUp() override {
    CalTest::SetUp();
    // The module's physics and the stacks' model read the same database.
    velrix::SetElementDatabasePath(
        (std::filesystem::path(VELRIX_SOURCE_DIR) / "data/elements/ElamDB12.txt").lexically_normal().string());
    std::string why;
    ASSERT_TRUE(instrument_.Open(kTemplate, why)) << why;
    tube_ = instrument_.Tube();
  }

  // The calibration's layers, each of pure-element analytes measured on
  // the template, solved as the types say, with multi-layer standards; the
  // line set of the template is every analyte's lines.
  void MakeCalibration(const Stack& nominal, const std::vector<material::CalcTypes>& types,
                       const std::vector<bool>& fixed) {
    instrument_.SetAnalytes(nominal);
    cal_ = QntLayerCal();
    cal_.name = "Stack";
    for (size_t k = 0; k < nominal.size(); ++k) {
      const Layer& l = nominal[k];
      cal_.InsertLayer(static_cast<unsigned>(k),
                       layerstest::TubeLayer(l.elements[0] + "Layer" + std::to_string(k), l.elements, types[k], l.wt,
                                             l.density, l.thickness, l.thickness > 0.0, tube_));
      cal_.layers[k].fixed = fixed[k];
      cal_.layers[k].standardType = layers::MultiLayerStandards;
    }
    cal_.SyncLineSets();
    cal_.UpdateTemplatePks(kTemplate, instrument_.MarkedLines());
  }

  velrixeds::Spectrum Measure(const Stack& stack) { return instrument_.Measure(stack); }

  // Fits the record's spectrum into the intensities of its layers.
  void Fit(LayerStandardCal& record, bool standardFlag, bool driftFlag) {
    const int s = record.GetSpectrumNum(kTemplate);
    ASSERT_GE(s, 0);
    cal_.PreConditionPkFit(record.spectra[static_cast<size_t>(s)].spectrum);
    Target target(cal_, record);
    layers::LayersPkFitCommand fit(-1, target, kTemplate, standardFlag, driftFlag);
    ASSERT_EQ(assaytest::RunToEnd(fit), 0) << record.name << ": " << fit.RunResult().error;
    ASSERT_TRUE(fit.Assigned()) << record.name;
  }

  // A multi-layer standard of that stack, measured and fitted.
  void AddStandard(const std::string& name, const Stack& stack) {
    LayerStandardCal standard(cal_);
    standard.name = name;
    for (size_t k = 0; k < stack.size(); ++k) {
      for (unsigned a = 0; a < stack[k].wt.size(); ++a) standard.layers[k].SetC(a, stack[k].wt[a], 0.0);
      standard.layers[k].thickness = stack[k].thickness;
      standard.layers[k].density = stack[k].density;
    }
    ASSERT_TRUE(cal_.SetStandardSpectrum(standard, kTemplate, Measure(stack)));
    Fit(standard, true, false);
    cal_.standards.push_back(standard);
  }

  // An unknown of that stack, measured, fitted and quantified.
  QntLayersSample Solve(const std::string& name, const Stack& stack) {
    QntLayersSample sample;
    sample.name = name;
    sample.cal = cal_;
    sample.data = LayerStandardCal(sample.cal);
    EXPECT_TRUE(sample.SetSpectrum(kTemplate, Measure(stack)));
    EXPECT_EQ(sample.data.spectra[0].spectrum.markedPks.GetNumPks(), cal_.lineSets[0].GetNLines());
    Target target(sample.cal, sample.data);
    sample.cal.PreConditionPkFit(sample.data.spectra[0].spectrum);
    layers::LayersPkFitCommand fit(-1, target, kTemplate, false, sample.useDrift);
    EXPECT_EQ(assaytest::RunToEnd(fit), 0) << name << ": " << fit.RunResult().error;
    ResultDoc doc;
    doc.samples.samples.push_back(sample);
    layers::QntLayersCommand command(-1, doc, sample);
    EXPECT_EQ(assaytest::RunToEnd(command), 0) << name << ": " << command.Sample().error;
    return doc.samples.samples[0];
  }

  // Thicknesses within 2.5 % and compositions within 1 % absolute of the
  // stack, each within three of its reported errors. (Ni at 5 um under 2 um
  // of Au is near saturation: its line moves by a sixth of its thickness,
  // so the counting error of a standard's Ni line alone is 1.6 % on it.)
  void ExpectStack(const QntLayersSample& s, const Stack& truth, const std::vector<bool>& solved) {
    EXPECT_EQ(s.error, "Success") << s.name;
    for (size_t k = 0; k < truth.size(); ++k) {
      if (!solved[k]) continue;
      SCOPED_TRACE(s.name + " layer " + std::to_string(k));
      const material::BaseStandardCal& e = s.data.layers[k];
      const double t = truth[k].thickness;
      EXPECT_NEAR(e.thickness, t, 0.025 * t);
      EXPECT_GT(e.thicknessError, 0.0);
      EXPECT_NEAR(e.thickness, t, 3.0 * e.thicknessError);
      if (truth[k].wt.size() < 2) continue;
      for (unsigned a = 0; a < truth[k].wt.size(); ++a) {
        EXPECT_NEAR(e.GetC(a), truth[k].wt[a], 1.0) << truth[k].elements[a];
        EXPECT_NEAR(e.GetC(a), truth[k].wt[a], 3.0 * e.GetCError(a) + 1e-6) << truth[k].elements[a];
      }
    }
  }

  layerstest::StackInstrument instrument_;
  velrix::SourceStruct tube_;
  QntLayerCal cal_;
};

// Gold on nickel on copper: both films' thicknesses from the Au L alpha
// and Ni K alpha lines, against two standards that bracket the unknowns.
TEST_F(LayersEndToEnd, GoldOnNickelOnCopper) {
  const auto stack = layerstest::AuNiCuStack;
  MakeCalibration(stack(1.0, 4.0), {material::CalcThickness, material::CalcThickness, material::CalcConcentrations},
                  {false, false, true});
  AddStandard("Au1 Ni3", stack(1.0, 3.0));
  AddStandard("Au3 Ni8", stack(3.0, 8.0));
  for (const LayerStandardCal& s : cal_.standards)
    for (unsigned k = 0; k < 3; ++k) EXPECT_GT(s.layers[k].GetI(0), 0.0) << s.name << " layer " << k;

  for (const auto& [au, ni] : std::vector<std::pair<double, double>>{{2.0, 5.0}, {1.5, 6.5}}) {
    const Stack truth = stack(au, ni);
    ExpectStack(Solve("Au" + std::to_string(au) + " Ni" + std::to_string(ni), truth), truth, {true, true, false});
  }
}

// A zinc-nickel alloy layer on iron: the alloy's composition and
// thickness, against one standard of another alloy and thickness.
TEST_F(LayersEndToEnd, ZincNickelAlloyOnIron) {
  constexpr double kZnNi = 7.14, kFe = 7.874;
  const auto stack = [&](double zn, double um) {
    return Stack{{{"Zn", "Ni"}, {zn, 100.0 - zn}, kZnNi, um * 1e-4}, {{"Fe"}, {100}, kFe, 0.0}};
  };
  MakeCalibration(stack(90.0, 3.0), {material::CalcConcentrationsAndThickness, material::CalcConcentrations},
                  {false, true});
  AddStandard("Zn85 3um", stack(85.0, 3.0));
  const Stack truth = stack(88.0, 2.0);
  ExpectStack(Solve("Zn88 2um", truth), truth, {true, false});
}

// A thin chromium film on a stainless steel that holds chromium too: the
// film's Cr K alpha stands on the steel's.
TEST_F(LayersEndToEnd, ChromiumFilmOnSteel) {
  constexpr double kCr = 7.19, kSteel = 7.9;
  const auto stack = [&](double nm) {
    return Stack{{{"Cr"}, {100}, kCr, nm * 1e-7}, {{"Fe", "Ni", "Cr"}, {72, 10, 18}, kSteel, 0.0}};
  };
  MakeCalibration(stack(300.0), {material::CalcThickness, material::CalcConcentrations}, {false, true});
  AddStandard("Cr 500 nm", stack(500.0));
  for (double nm : {150.0, 350.0}) {
    const Stack truth = stack(nm);
    ExpectStack(Solve("Cr " + std::to_string(static_cast<int>(nm)) + " nm", truth), truth, {true, false});
  }
}

}  // namespace
