// The multi-layer computation of a sample: the checks before the solve, the
// layer settings handed to the solver, and stacks forward-modelled with the
// suite's physics (strata's test stacks) solved back through the module's
// own path: calibration standards and multi-layer standards.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>

#include "layers/layerfp.h"
#include "layerfp_support.h"
#include "layertest_support.h"
#include "material/fpreduction.h"
#include "velrix/context.h"

namespace {

using layers::LayerCal;
using layers::QntLayerCal;
using layers::QntLayersSample;
using strata::testing::LayerSpec;
using strata::testing::TestStack;

// Densities in g/cm³. A LayerSpec takes mass per area, so each thickness in cm is multiplied by
// one of these: 1e-4 cm of Au gives 1.932e-3 g/cm².
constexpr double kCr = 7.19, kNi = 8.908, kAu = 19.32;

// The source is built at the first call and shared by all tests of the process; it is not freed
// between them.
physcore::Handle TestSource() {
  static const physcore::Handle h = layerstest::ModuleSource(layerstest::Tube());
  return h;
}

// Puts the same tube into the layer's template that TestSource is made from, so the modelled
// intensities and the solve start from one excitation.
LayerCal Layer(const std::string& name, const std::vector<std::string>& elements, material::CalcTypes type,
               const std::vector<double>& wt, double density, double thicknessCm, bool thinFilm) {
  return layerstest::TubeLayer(name, elements, type, wt, density, thicknessCm, thinFilm, layerstest::Tube());
}

// Fixture for the solves. The element database path is built from the source directory, so the
// tests do not depend on the working directory they are started in.
class FPTest : public assaytest::CalTest {
protected:
  void SetUp() override {
    CalTest::SetUp();
    velrix::SetElementDatabasePath(
        (std::filesystem::path(VELRIX_SOURCE_DIR) / "data/elements/ElamDB12.txt").lexically_normal().string());
  }
  QntLayersSample Sample(const QntLayerCal& cal, const std::vector<LayerSpec>& truth) {
    return layerstest::TubeSample(cal, TestSource(), layerstest::Tube(), truth);
  }
  // The run flag handed to each computation; it stays true throughout a test.
  const std::atomic<bool> run_{true};
};

TEST_F(FPTest, LayerSettingsFromTheLayers) {
  QntLayerCal cal;
  cal.InsertLayer(0, Layer("A", {"Cr", "Fe"}, material::CalcConcentrationsAndThickness, {50, 50}, 7, 1e-4, true));
  cal.InsertLayer(1, Layer("B", {"Ni"}, material::CalcThickness, {100}, 8.9, 1e-4, true));
  cal.InsertLayer(2, Layer("C", {"Cu", "Zn"}, material::CalcConcentrations, {60, 40}, 8.5, 0, false));
  // C names Zn, its analyte 1, as thickness analyte, yet the composition-only case expects -1:
  // where no thickness is solved, no analyte is handed to the solver.
  cal.layers[2].cal.thicknessAnalyte = "Zn";
  struct Case {
    const char* name;
    std::function<void(QntLayerCal&)> edit;
    unsigned layer;
    bool composition, byAttenuation;
    int analyte;
  };
  const std::vector<Case> cases{
      {"thickness and composition", [](QntLayerCal&) {}, 0, true, false, 0},
      {"thickness alone", [](QntLayerCal&) {}, 1, false, false, 0},
      {"composition alone", [](QntLayerCal&) {}, 2, true, false, -1},
      {"fixed", [](QntLayerCal& c) { c.layers[1].fixed = true; }, 1, false, false, -1},
      {"by attenuation: the analyte below",
       [](QntLayerCal& c) {
         // Zn is looked up in the layer below, C, whose analytes are Cu and Zn, so the expected
         // index is 1. B itself has only Ni.
         c.layers[1].byAttenuation = true;
         c.layers[1].thicknessAnalyte = "Zn";
       },
       1, false, true, 1},
      {"by attenuation at the bottom",
       [](QntLayerCal& c) {
         // Cu exists in this layer, but the lookup goes to the layer below and there is none, so
         // the index is -1. The calculation type is changed to thickness alone, which is why
         // composition is expected to be known.
         c.layers[2].byAttenuation = true;
         c.layers[2].thicknessAnalyte = "Cu";
         static_cast<material::FPReduction*>(c.layers[2].cal.GetReduction())->SetCalcType(material::CalcThickness);
       },
       2, false, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case edits its own copy, so one case's changes do not reach the next.
    QntLayerCal edited = cal;
    c.edit(edited);
    const strata::LayerSettings s = layers::MakeLayerSettings(edited, c.layer);
    EXPECT_EQ(s.compositionUnknown, c.composition);
    EXPECT_EQ(s.thicknessByAttenuation, c.byAttenuation);
    EXPECT_EQ(s.thicknessAnalyte, c.analyte);
  }
}

TEST_F(FPTest, ChecksBeforeTheSolve) {
  // A film that computes as it stands: one Cr layer of unknown thickness on a fixed Fe base. Each
  // case then spoils one aspect of the sample, so the message can be traced to that change.
  const auto film = [] {
    QntLayerCal cal;
    cal.name = "Film";
    cal.InsertLayer(0, Layer("Cr", {"Cr"}, material::CalcThickness, {100}, kCr, 1e-4, true));
    cal.InsertLayer(1, Layer("Fe", {"Fe"}, material::CalcConcentrations, {100}, 7.87, 0, false));
    cal.layers[1].fixed = true;
    return cal;
  };
  struct Case {
    const char* name;
    std::function<void(QntLayersSample&)> spoil;
    std::string text;
  };
  const std::vector<Case> cases{
      {"a layer without analytes", [](QntLayersSample& s) { s.cal.layers[1].cal.RemoveAnalyte(0); },
       layers::kMsgNoAnalytes},
      {"no spectrum", [](QntLayersSample& s) { s.data.spectra.clear(); }, layers::kMsgSpectrumMissing},
      {"no line set", [](QntLayersSample& s) { s.cal.lineSets.clear(); }, layers::kMsgSpectrumMissing},
      {"no source", [](QntLayersSample& s) { s.data.spectra[0].spectrum.source = velrix::SourceStruct(); },
       layers::kMsgNoSource},
      {"bottom by attenuation",
       [](QntLayersSample& s) {
         // The base is released, set to attenuation and asked for its thickness, with no layer
         // beneath it to supply a line.
         s.cal.layers[1].fixed = false;
         s.cal.layers[1].byAttenuation = true;
         static_cast<material::FPReduction*>(s.cal.layers[1].cal.GetReduction())->SetCalcType(material::CalcThickness);
       },
       layers::kMsgBottomByAttenuation},
      {"attenuation over a layer not fixed",
       [](QntLayersSample& s) {
         // Fe does exist in the layer below, so what is wrong here is only that this layer is no
         // longer fixed. The next case is the reverse: the layer stays fixed but has no Zn.
         s.cal.layers[0].byAttenuation = true;
         s.cal.layers[0].thicknessAnalyte = "Fe";
         s.cal.layers[1].fixed = false;
       },
       layers::kMsgAttenuationNeedsKnown},
      {"attenuation analyte not below",
       [](QntLayersSample& s) {
         s.cal.layers[0].byAttenuation = true;
         s.cal.layers[0].thicknessAnalyte = "Zn";
       },
       layers::kMsgAnalyteBelowMissing},
      {"own thickness analyte missing", [](QntLayersSample& s) { s.cal.layers[0].cal.thicknessAnalyte = "Zn"; },
       layers::kMsgThicknessAnalyteMissing},
      {"fixed layer of no composition, its standards of none",
       [](QntLayersSample& s) {
         // A fixed layer without concentrations of its own falls back on those of its standards,
         // so both have to be zero before the error can appear.
         s.cal.layers[1].cal.ownStandard.SetC(0, 0.0, 0.0);
         for (layers::LayerStandardCal& standard : s.cal.standards) standard.layers[1].SetC(0, 0.0, 0.0);
       },
       layers::FixedZeroTotalText("Fe")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QntLayersSample s = Sample(film(), {{{"Cr"}, {100}, 1e-4 * kCr}, {{"Fe"}, {100}, 0}});
    // A marker value. If it is still there afterwards, the computation returned before the solver
    // could store its own count.
    s.iterations = 9;
    // The edit comes after the intensities were modelled from the intact calibration, so it
    // changes the sample alone and not how the sample was made.
    c.spoil(s);
    EXPECT_FALSE(layers::ComputeQntLayers(run_, s, {}));
    EXPECT_EQ(s.error, c.text);
    EXPECT_EQ(s.iterations, 9);  // no solve ran
    EXPECT_FALSE(s.warnings.empty());
  }
}

// A Cr film on steel, the film's factor from a bulk Cr standard of its
// calibration: the thickness comes back.
TEST_F(FPTest, FilmFromCalibrationStandards) {
  QntLayerCal cal;
  cal.name = "Cr on Fe";
  // The starting thickness, 1.5 um, differs from the true 1 um, so a solve that merely returned
  // its starting value would fail the test.
  cal.InsertLayer(0, Layer("Cr", {"Cr"}, material::CalcThickness, {100}, kCr, 1.5e-4, true));
  cal.InsertLayer(1, Layer("Fe", {"Fe"}, material::CalcConcentrations, {100}, 7.87, 0, false));
  cal.layers[1].fixed = true;
  // The calibration's standard: bulk Cr, measured.
  TestStack bulk(TestSource(), {{{"Cr"}, {100}, 0}});
  bulk.ModelIntensities(0.01);
  assay::StandardCal std0(1);
  std0.name = "Cr bulk";
  std0.SetC(0, 100.0, 0.0);
  std0.SetI(0, bulk.I[0][0], bulk.IErr[0][0]);
  cal.layers[0].cal.InsertStandard(0, std0);

  const double truth = 1e-4;  // cm
  QntLayersSample s = Sample(cal, {{{"Cr"}, {100}, truth * kCr}, {{"Fe"}, {100}, 0}});
  ASSERT_TRUE(layers::ComputeQntLayers(run_, s, {})) << s.error;
  EXPECT_EQ(s.error, "Success");
  EXPECT_GT(s.iterations, 0);
  // The tolerance is 0.2 %, or 2 nm on 1 um.
  EXPECT_NEAR(s.data.layers[0].thickness, truth, 2e-3 * truth);
  EXPECT_GT(s.data.layers[0].thicknessError, 0.0);
  // The reported error must be positive but below 5 % of the thickness, 50 nm here.
  EXPECT_LT(s.data.layers[0].thicknessError, 0.05 * truth);
  EXPECT_EQ(s.data.layers[1].GetC(0), 100.0);  // the fixed layer keeps its known values
}

// A new calibration's fixed base whose calibration was given no starting
// concentrations computes with the composition of its standards, of
// either kind: the layer calibration's own, or the multi-layer standards.
TEST_F(FPTest, AFixedLayerWithoutStartingConcentrationsTakesItsStandardsComposition) {
  for (int type : {layers::CalibrationStandards, layers::MultiLayerStandards}) {
    SCOPED_TRACE(type);
    QntLayerCal cal;
    cal.name = "Cr on Fe";
    cal.InsertLayer(0, Layer("Cr", {"Cr"}, material::CalcThickness, {100}, kCr, 1.5e-4, true));
    cal.InsertLayer(1, Layer("Fe", {"Fe"}, material::CalcConcentrations, {100}, 7.87, 0, false));
    cal.layers[1].fixed = true;
    // Only the base changes its kind of standard. The Cr film keeps calibration standards in both
    // rounds, so its factor still comes from the bulk Cr standard below.
    cal.layers[1].standardType = type;
    TestStack bulk(TestSource(), {{{"Cr"}, {100}, 0}});
    bulk.ModelIntensities(0.01);
    assay::StandardCal cr(1);
    cr.name = "Cr bulk";
    cr.SetC(0, 100.0, 0.0);
    cr.SetI(0, bulk.I[0][0], bulk.IErr[0][0]);
    cal.layers[0].cal.InsertStandard(0, cr);
    if (type == layers::CalibrationStandards) {
      // This standard has a composition but no intensity, which is enough for a fixed layer:
      // nothing in it is solved and only its composition is needed.
      assay::StandardCal fe(1);
      fe.name = "Fe bulk";
      fe.SetC(0, 100.0, 0.0);
      cal.layers[1].cal.InsertStandard(0, fe);
    } else {
      // The standard is laid out from the calibration, so the layers must be inserted first. Only
      // the base's entry gets a composition here.
      layers::LayerStandardCal standard(cal);
      standard.name = "Cr on Fe";
      standard.layers[1].SetC(0, 100.0, 0.0);
      cal.standards.push_back(standard);
    }
    // Overwrites the 100 % that Layer() entered, which leaves the standard as the only place the
    // composition can come from.
    cal.layers[1].cal.ownStandard.SetC(0, 0.0, 0.0);  // no starting concentrations

    QntLayersSample s = Sample(cal, {{{"Cr"}, {100}, 1e-4 * kCr}, {{"Fe"}, {100}, 0}});
    ASSERT_TRUE(layers::ComputeQntLayers(run_, s, {})) << s.error;
    EXPECT_NEAR(s.data.layers[0].thickness, 1e-4, 2e-3 * 1e-4);
    EXPECT_EQ(s.data.layers[1].GetC(0), 100.0);
  }
}

// Au on Ni on Cu with multi-layer standards: one standard stack of known
// thicknesses gives the factors of the buried lines.
TEST_F(FPTest, StackFromMultiLayerStandards) {
  const QntLayerCal cal = layerstest::AuNiCuCal(TestSource(), layerstest::Tube());
  // The true 2 um Au and 5 um Ni differ both from the starting values, 1 and 4 um, and from the
  // standard, 1 and 3 um. Neither can be returned by mistake and still pass.
  const std::vector<LayerSpec> truth{{{"Au"}, {100}, 2e-4 * kAu}, {{"Ni"}, {100}, 5e-4 * kNi}, {{"Cu"}, {100}, 0}};
  QntLayersSample s = Sample(cal, truth);
  ASSERT_TRUE(layers::ComputeQntLayers(run_, s, {})) << s.error;
  EXPECT_NEAR(s.data.layers[0].thickness, 2e-4, 2e-3 * 2e-4);
  EXPECT_NEAR(s.data.layers[1].thickness, 5e-4, 2e-3 * 5e-4);
  // Only Au and Ni are checked, since the Cu base is fixed and has no solved thickness.
  for (unsigned k = 0; k < 2; ++k) {
    EXPECT_TRUE(std::isfinite(s.data.layers[k].thicknessError)) << k;
    EXPECT_GT(s.data.layers[k].thicknessError, 0.0) << k;
  }
}

// Intensities ten times the standards' (a spectrum of 100 s read as 10 s)
// leave the solve no thickness to reach: it fails, and the warnings say
// which intensities lie far outside the standards' and, for a spectrum
// that reads 1 s of live time, that its intensities are counts.
TEST_F(FPTest, AFailedSolveSaysWhichIntensitiesLieFarFromTheStandards) {
  const QntLayerCal cal = layerstest::AuNiCuCal(TestSource(), layerstest::Tube());
  const std::vector<LayerSpec> truth{{{"Au"}, {100}, 2e-4 * kAu}, {{"Ni"}, {100}, 5e-4 * kNi}, {{"Cu"}, {100}, 0}};
  for (double liveTime : {10.0, 1.0}) {
    SCOPED_TRACE(liveTime);
    QntLayersSample s = Sample(cal, truth);
    // Scales the Au and Ni lines only and keeps their absolute errors; the Cu line stays as
    // modelled.
    for (unsigned k = 0; k < 2; ++k)
      s.data.layers[k].SetI(0, 10.0 * s.data.layers[k].GetI(0), s.data.layers[k].GetIError(0));
    // The live time changes after the intensities are set and does not rescale them, so the two
    // rounds differ only in what the spectrum reports.
    for (auto& spectrum : s.data.spectra) spectrum.spectrum.liveTime = liveTime;
    EXPECT_FALSE(layers::ComputeQntLayers(run_, s, {}));
    EXPECT_TRUE(layers::AnalysisFailed(s)) << s.error;
    for (const char* layer : {"Layer Au: the intensity", "Layer Ni: the intensity"})
      EXPECT_NE(s.warnings.find(layer), std::string::npos) << s.warnings;
    EXPECT_NE(s.warnings.find("lies far outside its standards'"), std::string::npos) << s.warnings;
    // Compares two truth values, so the hint must be present at 1 s and must also be absent at 10
    // s.
    EXPECT_EQ(s.warnings.find("has a live time of 1 s") != std::string::npos, liveTime == 1.0) << s.warnings;
  }
}

}  // namespace

namespace {

// A Zn-Ni alloy layer on Fe, composition and thickness unknown, its
// factors from a multi-layer standard of another alloy and thickness.
TEST_F(FPTest, AlloyLayerFromMultiLayerStandards) {
  constexpr double kZnNi = 7.14;
  QntLayerCal cal;
  cal.name = "ZnNi on Fe";
  // Three different states are used: the solve starts at 90/10 and 1 um, the standard is 85/15 at
  // 3 um, and the sample is 88/12 at 2 um. Zn is analyte 0 and Ni analyte 1 in all of them.
  cal.InsertLayer(0, Layer("ZnNi", {"Zn", "Ni"}, material::CalcConcentrationsAndThickness, {90, 10}, kZnNi, 1e-4, true));
  cal.InsertLayer(1, Layer("Fe", {"Fe"}, material::CalcConcentrations, {100}, 7.87, 0, false));
  cal.layers[1].fixed = true;
  for (LayerCal& l : cal.layers) l.standardType = layers::MultiLayerStandards;
  cal.SyncLineSets();
  layers::LayerStandardCal standard(cal);
  standard.name = "Zn85Ni15 3um";
  standard.layers[0].SetC(0, 85.0, 0.0);
  standard.layers[0].SetC(1, 15.0, 0.0);
  standard.layers[0].thickness = 3e-4;
  standard.layers[0].density = kZnNi;
  standard.layers[1].SetC(0, 100.0, 0.0);
  // The modelled stack must repeat the composition, thickness and density just entered in the
  // standard, or the factors would be wrong. The mass per area is 3e-4 * 7.14 = 2.142e-3 g/cm².
  layerstest::Measure(TestSource(), {{{"Zn", "Ni"}, {85, 15}, 3e-4 * kZnNi}, {{"Fe"}, {100}, 0}}, 0.005, standard);
  cal.standards.push_back(standard);

  QntLayersSample s = Sample(cal, {{{"Zn", "Ni"}, {88, 12}, 2e-4 * kZnNi}, {{"Fe"}, {100}, 0}});
  ASSERT_TRUE(layers::ComputeQntLayers(run_, s, {})) << s.error;
  const material::BaseStandardCal& alloy = s.data.layers[0];
  EXPECT_NEAR(alloy.thickness, 2e-4, 0.02 * 2e-4);
  EXPECT_NEAR(alloy.GetC(0), 88.0, 1.0);
  EXPECT_NEAR(alloy.GetC(1), 12.0, 1.0);
  // The two concentrations are solved together and must add up to 100 % far more closely than the
  // 1 % allowed for each.
  EXPECT_NEAR(alloy.GetC(0) + alloy.GetC(1), 100.0, 1e-6);
  EXPECT_GT(alloy.GetCError(1), 0.0);
}

}  // namespace

namespace {

// Au on Ni on Cu from two multi-layer standards whose measured lines lie
// 1.5 % low (the thin one) and 1.5 % high (the thick one), as counting and
// fitting leave them. The solve takes the standards' average response, as
// the standards plot shows it, for unknowns inside and outside their range;
// outside, the result says so in its warnings.
TEST_F(FPTest, UnknownsAgainstTheStandardsRange) {
  QntLayerCal cal = layerstest::AuNiCuCal(TestSource(), layerstest::Tube());
  // Copies the existing standard for its compositions and densities, then replaces the thicknesses
  // and models new intensities for them. The scale is applied last, because Measure overwrites the
  // intensities, and it leaves the Cu line alone.
  const auto makeStandard = [&](const char* name, double au, double ni, double scale) {
    layers::LayerStandardCal standard = cal.standards[0];
    standard.name = name;
    standard.layers[0].thickness = au * 1e-4;
    standard.layers[1].thickness = ni * 1e-4;
    layerstest::Measure(TestSource(), {{{"Au"}, {100}, au * 1e-4 * kAu}, {{"Ni"}, {100}, ni * 1e-4 * kNi},
                                       {{"Cu"}, {100}, 0}},
                        0.005, standard);
    for (unsigned k = 0; k < 2; ++k)
      standard.layers[k].SetI(0, scale * standard.layers[k].GetI(0), standard.layers[k].GetIError(0));
    return standard;
  };
  // The right side is complete before the assignment, so both calls still find the old
  // standards[0] to copy. The scales 0.985 and 1.015 average to 1, so the averaged response is the
  // true one, while relying on one standard alone would carry its 1.5 % deviation.
  cal.standards = {makeStandard("thin", 0.5, 2.0, 0.985), makeStandard("thick", 1.5, 5.0, 1.015)};
  struct Case {
    double au, ni;  // µm
    bool outside;
  };
  // The standards span 0.5 to 1.5 um of Au and 2 to 5 um of Ni. The first case lies inside both
  // ranges, the second above both and the third below both.
  const Case cases[] = {{1.0, 3.5, false}, {2.5, 7.0, true}, {0.2, 1.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.au << " um Au on " << c.ni << " um Ni");
    QntLayersSample s =
        Sample(cal, {{{"Au"}, {100}, c.au * 1e-4 * kAu}, {{"Ni"}, {100}, c.ni * 1e-4 * kNi}, {{"Cu"}, {100}, 0}});
    ASSERT_TRUE(layers::ComputeQntLayers(run_, s, {})) << s.error;
    EXPECT_EQ(s.error, "Success");
    // The limits are relative: for the first case 1 % is 10 nm of Au, and 2 % is 70 nm of Ni.
    EXPECT_NEAR(s.data.layers[0].thickness, c.au * 1e-4, 0.01 * c.au * 1e-4);
    EXPECT_NEAR(s.data.layers[1].thickness, c.ni * 1e-4, 0.02 * c.ni * 1e-4);
    if (c.outside) {
      EXPECT_NE(s.warnings.find("Layer Au: the thickness"), std::string::npos) << s.warnings;
      // The range in the text comes from the two Au standards, 0.5 and 1.5 um, written in nm.
      EXPECT_NE(s.warnings.find("outside the range of its standards (500 to 1500 nm)"), std::string::npos)
          << s.warnings;
      EXPECT_NE(s.warnings.find("Layer Ni: the thickness"), std::string::npos) << s.warnings;
    } else {
      // A solve with nothing to report leaves this fixed text and not an empty string.
      EXPECT_EQ(s.warnings, "No Warnings");
    }
  }
}

}  // namespace
