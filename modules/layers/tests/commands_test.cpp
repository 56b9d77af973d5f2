// The multi-layer analysis commands, run as the tree views run them
// (started, then polled), against documents and a plot of plain objects and
// a fake FP engine that logs every calculation made and freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "../../assay/tests/command_runner.h"
#include "../../../main/spectrum/fit/tests/synthspectrum.h"
#include "layerfp_support.h"
#include "layers/commands.h"
#include "layertest_support.h"
#include "velrix/context.h"

namespace {

using assaytest::CalTest;
using assaytest::MakeAnalyte;
using assaytest::RunToEnd;
using layers::LayerStandardCal;
using layers::QntLayerCal;
using layers::QntLayersSample;

// A stack of three layers: Top (Fe on "T"), Middle (Fe on "U") and Base
// (Fe on "T", Co on "U"), every analyte at the 6.4 keV peak of the test
// spectrum, and one multi-layer standard holding a spectrum of each
// template.
QntLayerCal ThreeLayers() {
  // Analytes are appended in the order given, so an analyte's place in the list is the index the
  // tests use: in Base, Fe is 0 and Co is 1.
  const auto cal = [](const std::string& name, const std::vector<std::pair<std::string, std::string>>& analytes) {
    assay::MaterialCal c;
    c.name = name;
    for (const auto& [element, templ] : analytes) c.InsertAnalyte(c.GetNAnalytes(), MakeAnalyte(element, templ, 6.4));
    return c;
  };
  QntLayerCal stack;
  stack.name = "Stack";
  stack.InsertLayer(0, layerstest::MakeLayer("Top", cal("TopCal", {{"Fe", "T"}})));
  stack.InsertLayer(1, layerstest::MakeLayer("Middle", cal("MiddleCal", {{"Fe", "U"}})));
  stack.InsertLayer(2, layerstest::MakeLayer("Base", cal("BaseCal", {{"Fe", "T"}, {"Co", "U"}})));
  // The standard is built from the stack once all three layers are in, because it takes its layer
  // records from it; the tests index those records with the stack's own layer numbers.
  LayerStandardCal s(stack);
  s.name = "S1";
  stack.standards.push_back(s);
  // The spectra go into the copy held by the stack, not into the local one, which is no longer
  // connected after push_back. "T" is set first and "U" second, and the peak-fit test relies on
  // this when it reaches the "T" spectrum as spectra[0].
  stack.SetStandardSpectrum(stack.standards[0], "T", layerstest::MakeSpectrum());
  stack.SetStandardSpectrum(stack.standards[0], "U", layerstest::MakeSpectrum());
  return stack;
}

// Stands in for the document an intensity command writes to. Both finders look the record up at
// each call, so setting gone makes it vanish between two calls, as when a user deletes it during a
// run. Hints and change notices are only recorded, for the tests to compare.
class StackDoc : public layers::LayersIntensityDocument {
public:
  QntLayerCal* FindCalibration() override { return gone ? nullptr : &cal; }
  LayerStandardCal* FindStandard() override { return gone ? nullptr : &cal.standards[0]; }
  void UpdateAllViews(long hint, int key) override { hints.push_back({hint, key}); }
  void LayersChanged() override { ++changed; }
  QntLayerCal cal = ThreeLayers();
  bool gone = false;
  std::vector<std::pair<long, int>> hints;
  int changed = 0;
};

// The intensities of (layer, analyte) in the standard.
double I(const StackDoc& doc, unsigned layer, unsigned analyte) {
  return doc.cal.standards[0].layers[layer].GetI(analyte);
}

// Runs the direct command once per template on a fresh document. With "T", Top's Fe (0, 0) and
// Base's Fe (2, 0) must receive an intensity while Middle's Fe (1, 0) and Base's Co (2, 1) stay at
// zero; with "U" the two pairs swap roles. Base holds both templates, so the choice has to be made
// per analyte and not per layer.
TEST_F(CalTest, DirectIntensitiesGoToTheLayersHoldingTheTemplate) {
  struct Case {
    const char* templ;
    std::vector<std::pair<unsigned, unsigned>> measured, untouched;
  } cases[] = {
      {"T", {{0, 0}, {2, 0}}, {{1, 0}, {2, 1}}},
      {"U", {{1, 0}, {2, 1}}, {{0, 0}, {2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templ);
    StackDoc doc;
    // The multi-layer calibration's settings decide, not the layers' own
    // (which would find no fitted peak, and fit a background).
    doc.cal.fitSettings.extractionMode = assay::QNTProfileFitSettings::SpectrumArea;
    // The stack and its layers are given opposite background settings, so the outcome shows which
    // of them was obeyed.
    doc.cal.fitSettings.useBackground = false;
    for (layers::LayerCal& l : doc.cal.layers) l.cal.fitSettings.useBackground = true;
    // A background is planted in both spectra, so that finding it empty afterwards proves the run
    // cleared it, and not that there was none to begin with.
    doc.cal.standards[0].spectra[0].spectrum.bck.assign(200, 1);  // an earlier background
    doc.cal.standards[0].spectra[1].spectrum.bck.assign(200, 1);
    layers::LayersDirectIntensityCommand command(-1, doc, c.templ, true, false);
    ASSERT_EQ(RunToEnd(command), 0);
    EXPECT_TRUE(command.Assigned());
    for (const auto& [layer, analyte] : c.measured) EXPECT_GT(I(doc, layer, analyte), 0.0) << layer;
    for (const auto& [layer, analyte] : c.untouched) EXPECT_EQ(I(doc, layer, analyte), 0.0) << layer;
    // The spectrum is looked up by template, since "T" and "U" sit at different positions in the
    // standard.
    const int s = doc.cal.standards[0].GetSpectrumNum(c.templ);
    EXPECT_TRUE(doc.cal.standards[0].spectra[static_cast<size_t>(s)].spectrum.bck.empty());
    EXPECT_EQ(doc.changed, 1);
    EXPECT_EQ(doc.hints, (std::vector<std::pair<long, int>>{{assay::kHintFitProgress, -1}}));
  }
}

// Covers two separate rules: the drift factor divides the intensity of the analyte that carries it
// when the drift flag is set, and the result is written only if the record can still be found at
// the end.
TEST_F(CalTest, DirectIntensitiesFollowTheFlagsAndTheRecordFoundAgain) {
  const auto run = [](StackDoc& doc, bool driftFlag) {
    doc.cal.fitSettings.extractionMode = assay::QNTProfileFitSettings::SpectrumArea;
    doc.cal.fitSettings.useBackground = false;
    layers::LayersDirectIntensityCommand command(-1, doc, "T", false, driftFlag);
    EXPECT_EQ(RunToEnd(command), 0);
    return command.Assigned();
  };
  // The two documents differ in a single factor, 2.0 on Base's Fe. The ratio of their intensities
  // is therefore the drift correction alone: half for (2, 0), and unchanged for Top's Fe, which
  // shares the same spectrum.
  StackDoc plain, drifted;
  drifted.cal.layers[2].cal.GetBaseCalAnalyte(0).driftCorrection = 2.0;
  ASSERT_TRUE(run(plain, false));
  ASSERT_TRUE(run(drifted, true));  // a sample whose drift correction is applied
  EXPECT_DOUBLE_EQ(I(drifted, 2, 0), I(plain, 2, 0) / 2.0);
  EXPECT_DOUBLE_EQ(I(drifted, 0, 0), I(plain, 0, 0));

  // The standard deleted while the command ran: nothing lands.
  StackDoc doc;
  doc.cal.fitSettings.extractionMode = assay::QNTProfileFitSettings::SpectrumArea;
  layers::LayersDirectIntensityCommand command(-1, doc, "T", true, false);
  // Set after the command is built and before it runs, so a record found at construction is no
  // help later. The run still ends with 0; only Assigned() tells that nothing was stored.
  doc.gone = true;
  ASSERT_EQ(RunToEnd(command), 0);
  EXPECT_FALSE(command.Assigned());
  EXPECT_TRUE(doc.hints.empty());
  EXPECT_EQ(doc.changed, 0);
}

// A clean 6.4 keV line of 1e5 counts in 100 s: each layer calibration's own
// extraction mode decides what its analyte receives from the one fit.
TEST_F(CalTest, PeakFitGivesEachLayerItsOwnExtraction) {
  synth::SpectrumModel model;
  model.channels = 1024;
  model.lines = {{6.40, 1e5}};
  model.linearA = 5.0;
  // The expected counts are rounded, with no random noise added, so the fit sees the same spectrum
  // in each run.
  const std::vector<uint32_t> counts = synth::Rounded(model.Expected());
  velrixeds::Spectrum spectrum;
  // The counts are given 100 s for both times; this is the 100 that the checks at the end divide
  // by.
  spectrum.SetData(static_cast<unsigned>(counts.size()), counts.data(), 100.0, 100.0);
  spectrum.gain = model.gain;
  spectrum.offset = 0.0;

  StackDoc doc;
  // The line set has to be in place before the spectrum is stored, since storing it is what gives
  // the spectrum its marked peaks; the assertion below expects exactly the one Fe line.
  doc.cal.UpdateTemplatePks("T", {assay::TemplateLineStruct(6.40, "Fe", "Ka")});
  // Switched off here so that the later check can see PreConditionPkFit switch it on.
  doc.cal.fitSettings.fitEnergy = false;
  // Top asks for the height and Base for the area of the same "T" peak, so one fit has to yield
  // two different intensities.
  doc.cal.layers[0].cal.fitSettings.extractionMode = assay::QNTProfileFitSettings::FittedPeakHeight;
  doc.cal.layers[2].cal.fitSettings.extractionMode = assay::QNTProfileFitSettings::FittedPeakArea;
  ASSERT_TRUE(doc.cal.SetStandardSpectrum(doc.cal.standards[0], "T", spectrum));
  velrixeds::Spectrum& stored = doc.cal.standards[0].spectra[0].spectrum;
  ASSERT_EQ(stored.markedPks.GetNumPks(), 1u);
  // Leftovers of an earlier fit are imitated here. PreConditionPkFit must bring the slope back to
  // 0 and the energy scale back to 1 before the next fit starts from them.
  stored.markedPks.pks[0].bckSlope = 3.0;
  stored.markedPks.pks[0].energyScale = 1.2;
  doc.cal.PreConditionPkFit(stored);
  EXPECT_TRUE(doc.cal.fitSettings.fitEnergy);
  EXPECT_EQ(stored.markedPks.pks[0].bckSlope, 0.0);
  EXPECT_EQ(stored.markedPks.pks[0].energyScale, 1.0);

  layers::LayersPkFitCommand command(-1, doc, "T", true, false);
  ASSERT_EQ(RunToEnd(command), 0) << command.RunResult().error;
  ASSERT_TRUE(command.Assigned());
  const velrixeds::MarkedPksStruct& pks = doc.cal.standards[0].spectra[0].spectrum.markedPks;
  const velrixeds::MarkedPk& pk = pks.pks[0];
  EXPECT_TRUE(pk.IsFitted());
  EXPECT_GT(pk.height, 0.0);
  // The peak's area depends on the profile stored with the marked peaks, so it is worked out from
  // the fitted spectrum itself and compared with what the layer received.
  EXPECT_DOUBLE_EQ(I(doc, 2, 0), pk.GetArea(pks.profile) / 100.0);  // the area, per second
  EXPECT_DOUBLE_EQ(I(doc, 0, 0), pk.height / 100.0);                // the height, per second
  EXPECT_EQ(I(doc, 1, 0), 0.0);                                  // Middle holds no "T"
  // The views hear of the one group as it is fitted, then of the
  // intensities.
  EXPECT_EQ(doc.hints,
            (std::vector<std::pair<long, int>>{{assay::kHintFitProgress, -1}, {assay::kHintFitProgress, -1}}));
}

// --- Layer standards responses ---------------------------------------------------

// Hands out handles and logs what is made and freed; the factor of a
// standard is 1 + the selected layer's first concentration / 100.
class FakeEngine : public layers::LayersFPEngine {
public:
  physcore::Handle InitCalc(physcore::Handle source, const char* templ, const material::BaseMaterialCal& cal,
                            double incidence, double takeoff, std::string*) override {
    log.push_back("calc " + cal.name + " " + templ + " source " + std::to_string(source) + " at " +
                  std::to_string(static_cast<int>(incidence)) + "/" + std::to_string(static_cast<int>(takeoff)));
    // A handle stays in live until it is freed. Numbering starts at 100, which keeps the engine's
    // handles apart from the plot's own 9.
    live.push_back(next);
    return next++;
  }
  void FreeCalculation(physcore::Handle h) override {
    // Freeing a handle that was not made here, or freeing one twice, is counted instead of
    // stopping the test. Releasing the plot's handle 9 would show up this way.
    const auto it = std::find(live.begin(), live.end(), h);
    if (it == live.end())
      ++badFrees;
    else
      live.erase(it);
  }
  bool CalcLayerStndFacts(const std::atomic<bool>&, const physcore::FPCalcStruct* layers, unsigned count,
                          unsigned layer, unsigned analyte, double& f, double& fErr, physcore::ResultStruct&) override {
    ++calls;
    std::string h;
    // The first calculation handle of each layer is logged from the top down, so the log shows
    // which calculation was used for which layer.
    for (unsigned m = 0; m < count; ++m) h += " " + std::to_string(layers[m].calcs[0]);
    log.push_back("factor layer " + std::to_string(layer) + " analyte " + std::to_string(analyte) + h);
    // The hook runs before failC is compared, so a test can make the very call that is in progress
    // fail.
    if (onCall) onCall(calls);
    const double c = layers[layer].C[analyte];
    if (c == failC) return false;
    f = 1.0 + c / 100.0;
    fErr = 0.02;
    return true;
  }
  std::vector<std::string> log;
  std::vector<physcore::Handle> live;
  physcore::Handle next = 100;
  int badFrees = 0, calls = 0;
  // No standard has a negative concentration, so by default no call fails.
  double failC = -1.0;
  std::function<void(int)> onCall;
};

// A plot over a stack of Au, Ni and Cu with the Ni layer selected. Each of the standards S0 to S3
// has a point of the same name, and that name is the link between the two. The handle and source
// belong to the plot, not to the engine.
class FakePlot : public layers::LayerStdsForm {
public:
  FakePlot() {
    cal.name = "Plot";
    for (const char* name : {"Au", "Ni", "Cu"}) {
      assay::MaterialCal c;
      c.name = std::string(name) + "Cal";
      c.InsertAnalyte(0, MakeAnalyte(name, "T", 8.0));
      // Each layer's template carries the angles 40 and 35, which reappear as "at 40/35" in the
      // engine's log.
      c.GetTemplate(0).settings.spectrum.optics.sampleIncident = 40.0;
      c.GetTemplate(0).settings.spectrum.optics.sampleTakeoff = 35.0;
      cal.InsertLayer(cal.GetNLayers(), layerstest::MakeLayer(name, c));
    }
    for (int i = 0; i < 4; ++i) {
      LayerStandardCal s(cal);
      s.name = "S" + std::to_string(i);
      // Ni gets 10, 20, 30 and 40 in S0 to S3, so each standard has its own factor: S2 holds 30
      // and gives 1 + 30 / 100 = 1.3.
      s.layers[1].SetC(0, 10.0 * (i + 1), 0.0);
      cal.standards.push_back(s);
      material::StndPt p;
      p.name = s.name;
      p.analyte = 0;
      points.push_back(p);
    }
  }
  const assay::MaterialCal& GetCalMatl() const override { return cal.layers[static_cast<size_t>(layer)].cal; }
  physcore::Handle GetCalcHandle() const override { return handle; }
  bool GetSecondaryEnhancement() const override { return true; }
  std::vector<material::StndPt>& GetStndPts() override { return points; }
  void UpdatePlot() override { ++plots; }
  void StandardFactorsFailed(const std::vector<std::string>& s) override { failed = s; }
  const QntLayerCal& GetQntLayerCal() const override { return cal; }
  int GetLayer() const override { return layer; }
  int GetAnalyte() const override { return analyte; }
  physcore::Handle GetSourceHandle() const override { return source; }

  QntLayerCal cal;
  int layer = 1, analyte = 0;
  physcore::Handle handle = 9;
  physcore::Handle source = 0;
  std::vector<material::StndPt> points;
  std::vector<std::string> failed;
  int plots = 0;
};

// A clock that moves a second at every reading: every point is handed over.
layers::LayerStdsFactsCommand::TickClock Seconds() {
  // The count lives inside the returned closure, so each command handed a Seconds() has a clock of
  // its own, whose first reading is 1000.
  return [t = uint32_t{0}]() mutable { return t += 1000; };
}

// Of five points, three are computed. S0, S2 and S3 start at zero and get 1.1, 1.3 and 1.4; S1
// already has a value and keeps it; the last matches no standard and stays at zero without failing
// the run.
TEST_F(CalTest, LayerStandardResponsesOfTheSelectedLayer) {
  FakePlot plot;
  plot.points[1].value = 3.25;  // known already
  plot.points[1].valueError = 0.5;
  plot.points.push_back(plot.points[0]);
  plot.points.back().name = "Gone";  // no such multi-layer standard
  FakeEngine engine;
  layers::LayerStdsFactsCommand command(-1, plot, &engine, Seconds());
  ASSERT_EQ(RunToEnd(command), 0);
  EXPECT_DOUBLE_EQ(plot.points[0].value, 1.1);
  EXPECT_DOUBLE_EQ(plot.points[0].valueError, 0.02);
  EXPECT_DOUBLE_EQ(plot.points[1].value, 3.25);
  EXPECT_EQ(plot.points[1].valueError, 0.0);  // a kept response has no error
  EXPECT_DOUBLE_EQ(plot.points[2].value, 1.3);
  EXPECT_DOUBLE_EQ(plot.points[3].value, 1.4);
  EXPECT_EQ(plot.points[4].value, 0.0);
  EXPECT_EQ(engine.calls, 3);
  // The selected layer computes with the plot's calculation; the others
  // absorb, each through a calculation without source at the template's
  // angles, freed after its point.
  EXPECT_EQ(std::vector<std::string>(engine.log.begin(), engine.log.begin() + 3),
            (std::vector<std::string>{"calc AuCal T source 0 at 40/35", "calc CuCal T source 0 at 40/35",
                                      "factor layer 1 analyte 0 100 9 101"}));
  // The plot's calculation is only borrowed: the handles made for the absorbing layers must all be
  // freed, and handle 9 must not be among those released.
  EXPECT_TRUE(engine.live.empty());
  EXPECT_EQ(engine.badFrees, 0);
  EXPECT_TRUE(plot.failed.empty());
  EXPECT_GE(plot.plots, 1);
}

// On the plot's source the other layers' lines excite the selected
// layer's: their calculations are made on it.
TEST_F(CalTest, LayerStandardResponsesShareThePlotsSource) {
  FakePlot plot;
  plot.source = 7;
  FakeEngine engine;
  layers::LayerStdsFactsCommand command(-1, plot, &engine, Seconds());
  ASSERT_EQ(RunToEnd(command), 0);
  // Has to stop the test when it fails, because the next check takes iterators to the first two
  // log entries.
  ASSERT_GE(engine.log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(engine.log.begin(), engine.log.begin() + 2),
            (std::vector<std::string>{"calc AuCal T source 7 at 40/35", "calc CuCal T source 7 at 40/35"}));
  EXPECT_TRUE(engine.live.empty());
}

// In each case the engine must not be asked for a factor and the values must stay as they were.
// Known responses and a missing calculation handle count as a normal end, 0; analyte 5, in a layer
// that has only one, ends with 2.
TEST_F(CalTest, LayerStandardResponsesWithNothingToCompute) {
  struct Case {
    const char* what;
    std::function<void(FakePlot&)> setUp;
    int exitCode;
  } cases[] = {
      {"every response known",
       [](FakePlot& p) {
         for (material::StndPt& pt : p.points) {
           pt.value = 2.0;
           pt.valueError = 0.1;
         }
       },
       0},
      {"no prepared calculation", [](FakePlot& p) { p.handle = 0; }, 0},
      {"the analyte's template missing", [](FakePlot& p) { p.analyte = 5; }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlot plot;
    c.setUp(plot);
    // Taken after setUp, so the comparison is with the prepared points and not with the plot's
    // defaults.
    const std::vector<material::StndPt> before = plot.points;
    FakeEngine engine;
    layers::LayerStdsFactsCommand command(-1, plot, &engine, Seconds());
    EXPECT_EQ(RunToEnd(command), c.exitCode);
    EXPECT_EQ(engine.calls, 0);
    for (size_t k = 0; k < plot.points.size(); ++k) {
      EXPECT_EQ(plot.points[k].value, before[k].value);
      // A normal end clears the errors even when nothing was computed, so the 0.1 of the known
      // responses becomes 0. After exit code 2 the errors are left unchecked.
      if (c.exitCode == 0) {
        EXPECT_EQ(plot.points[k].valueError, 0.0);
      }
    }
  }
}

// A failed calculation and an abort both stop the run at the second point and keep the first
// point's 1.1. They differ in the report: a failure ends with 2 and names the standard, an abort
// ends with 1 and names none.
TEST_F(CalTest, LayerStandardResponsesEndAtAFailureOrAnAbort) {
  {
    FakePlot plot;
    FakeEngine engine;
    engine.failC = 20.0;  // standard S1
    layers::LayerStdsFactsCommand command(-1, plot, &engine, Seconds());
    EXPECT_EQ(RunToEnd(command), 2);
    EXPECT_DOUBLE_EQ(plot.points[0].value, 1.1);
    EXPECT_EQ(plot.points[1].value, 0.0);
    EXPECT_EQ(plot.points[2].value, 0.0);  // the run ended there
    EXPECT_EQ(engine.calls, 2);
    EXPECT_EQ(plot.failed, std::vector<std::string>{"S1"});
    EXPECT_TRUE(engine.live.empty());
  }
  FakePlot plot;
  FakeEngine engine;
  layers::LayerStdsFactsCommand command(-1, plot, &engine, Seconds());
  // The user aborts while the second point is computed; the library then
  // gives up on it.
  engine.onCall = [&](int call) {
    if (call == 2) {
      command.SetAbort();
      // S1's own Ni concentration, 20, becomes the failing one, so the call that is under way
      // returns false after the abort was requested.
      engine.failC = plot.cal.standards[1].layers[1].GetC(0);
    }
  };
  EXPECT_EQ(RunToEnd(command), 1);
  EXPECT_DOUBLE_EQ(plot.points[0].value, 1.1);  // handed over before the abort
  EXPECT_EQ(plot.points[1].value, 0.0);
  EXPECT_TRUE(plot.failed.empty());
  EXPECT_TRUE(engine.live.empty());
}

// --- Quantification ----------------------------------------------------------------

class ResultDoc : public layers::QntLayersDocument {
public:
  layers::QntLayersSamples& Samples() override { return samples; }
  void UpdateAllViews(long hint, int) override { hints.push_back(hint); }
  void SetModified() override { modified = true; }
  layers::QntLayersSamples samples;
  std::vector<long> hints;
  bool modified = false;
};

// Sets up the real physics in place of the fake engine. The element database path is set before
// the source is made, and the source is freed before the base class tears down, in reverse order
// of the setup.
class QuantifyTest : public CalTest {
protected:
  void SetUp() override {
    CalTest::SetUp();
    velrix::SetElementDatabasePath(
        (std::filesystem::path(VELRIX_SOURCE_DIR) / "data/elements/ElamDB12.txt").lexically_normal().string());
    source_ = layerstest::ModuleSource(layerstest::Tube());
  }
  void TearDown() override {
    physcore::FreeSource(source_);
    CalTest::TearDown();
  }
  // Au 2 um on Ni 5 um on Cu, measured.
  QntLayersSample AuNiCu() const {
    const QntLayerCal cal = layerstest::AuNiCuCal(source_, layerstest::Tube());
    // Films are given as mass thickness, in cm times g/cm3: gold is 2e-4 * 19.32 = 3.864e-3 g/cm2.
    // Copper is the substrate and passes 0. Calibration and sample share one source and tube, so
    // the solved thicknesses can be compared with these.
    return layerstest::TubeSample(cal, source_, layerstest::Tube(),
                                  {{{"Au"}, {100}, 2e-4 * 19.32}, {{"Ni"}, {100}, 5e-4 * 8.908}, {{"Cu"}, {100}, 0}});
  }
  physcore::Handle source_ = 0;
};

TEST_F(QuantifyTest, SampleComputedOnACopyAndPutBackByName) {
  ResultDoc doc;
  QntLayersSample sample = AuNiCu();
  doc.samples.samples.push_back(sample);
  layers::QntLayersCommand command(-1, doc, sample);
  // Meanwhile the document gains a sample in front of it.
  QntLayersSample other;
  other.name = "Other";
  // The insertion moves the sample from index 0 to 1 after the command took its copy, so a result
  // put back by position would land in "Other".
  doc.samples.samples.insert(doc.samples.samples.begin(), other);
  ASSERT_EQ(RunToEnd(command), 0) << command.Sample().error;
  const QntLayersSample& back = doc.samples.samples[1];
  EXPECT_EQ(back.error, "Success");
  EXPECT_GT(back.iterations, 0);
  // Solved thicknesses come back in cm, not as mass thickness. The tolerance is 0.2 %, which is 4
  // nm for the gold and 10 nm for the nickel.
  EXPECT_NEAR(back.data.layers[0].thickness, 2e-4, 2e-3 * 2e-4);
  EXPECT_NEAR(back.data.layers[1].thickness, 5e-4, 2e-3 * 5e-4);
  EXPECT_EQ(doc.samples.samples[0], other);
  EXPECT_TRUE(doc.modified);
  EXPECT_EQ(doc.hints, std::vector<long>{assay::kHintResultsComputed});
}

// A failed or an aborted analysis still writes its error text and warnings into the sample and
// marks the document modified. A renamed sample is computed successfully, hence exit code 0, but
// no longer matches by name, so the document's sample keeps its initial text.
TEST_F(QuantifyTest, FailedAbortedOrRenamedSamples) {
  struct Case {
    const char* what;
    std::function<void(QntLayersSample&)> spoil;
    bool abort, rename;
    int exitCode;
    std::string error;
  } cases[] = {
      {"no spectrum", [](QntLayersSample& s) { s.data.spectra.clear(); }, false, false, 2, layers::kMsgSpectrumMissing},
      {"aborted", [](QntLayersSample&) {}, true, false, 1, layers::LayersResultText(strata::kLayersFailed)},
      {"renamed meanwhile", [](QntLayersSample&) {}, false, true, 0, layers::kNotAnalyzed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResultDoc doc;
    QntLayersSample sample = AuNiCu();
    // The sample is spoiled before both the document and the command copy it, so the two start out
    // equal.
    c.spoil(sample);
    doc.samples.samples.push_back(sample);
    layers::QntLayersCommand command(-1, doc, sample);
    if (c.abort) command.SetAbort();
    if (c.rename) doc.samples.samples[0].name = "Renamed";
    EXPECT_EQ(RunToEnd(command), c.exitCode);
    const QntLayersSample& back = doc.samples.samples[0];
    EXPECT_EQ(back.error, c.error);
    EXPECT_EQ(doc.modified, !c.rename);
    // The views are told once in all three cases, even when no sample was changed.
    EXPECT_EQ(doc.hints, std::vector<long>{assay::kHintResultsComputed});
    if (!c.rename) {
      EXPECT_FALSE(back.warnings.empty());
    }
  }
}

}  // namespace
