// A calibration built as a user builds it, on realistic spectra of the
// simulated family (detector artefacts, escape and sum peaks, scatter,
// Poisson counts): the analytes, their lines marked from the analytes on a
// standard's spectrum, every standard's intensities from its profile fit,
// then the unknowns fitted and solved by FP. The standards are of other
// compositions than the unknowns, pure-element standards among them, and
// every spectrum is measured with the template's tube, geometry and
// detector, at one tube current for one counting time (1000 s, so that the
// counting errors of the minors stay well inside their tolerance).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "assay/assaystrings.h"
#include "assay/commands.h"
#include "assay/materialcal.h"
#include "assay/qntsample.h"
#include "caltest_support.h"
#include "command_runner.h"
#include "e2e_support.h"
#include "material/fpreduction.h"
#include "specsim/specsim.h"
#include "velrix/sourcedist.h"
#include "velrix/tubegen.h"

namespace {

using e2e::ResultDoc;
using e2e::Target;

// A sample: a name of the simulated family ("steel-std-1", "pure-Cr") or
// its composition as "El:wt,El:wt,...".
struct Sample {
  const char* name;
  const char* composition;
};

struct FamilyCase {
  const char* name;
  const char* recipe;  // the family's recipe whose tube, detector and channels every spectrum takes
  std::vector<std::string> analytes;
  std::vector<Sample> standards, unknowns;
  const char* overlapping = nullptr;  // the analyte whose line the fit cannot take apart from another's
};

Sample Named(const char* name) { return {name, name}; }

const FamilyCase kCases[] = {
    {"Steel",
     "austenitic-steel",
     {"Fe", "Cr", "Ni", "Mn", "Mo", "Cu", "Si"},
     {Named("steel-std-1"), Named("steel-std-2"), Named("pure-Cr"), Named("pure-Ni"), Named("pure-Fe")},
     {Named("austenitic-steel"), Named("duplex-steel")},
     "Mn"},
    {"Brass",
     "leaded-brass",
     {"Cu", "Zn", "Pb", "Fe"},
     {Named("brass-std-1"), Named("brass-std-2"), Named("pure-Cu"), Named("pure-Zn")},
     {Named("leaded-brass")}},
    {"Solder",
     "tin-lead-solder",
     {"Sn", "Pb", "Sb", "Cu"},
     {Named("solder-std-1"), Named("solder-std-2"), Named("pure-Sn"), Named("pure-Pb")},
     {Named("tin-lead-solder")}},
    // Stainless steels of Fe, Cr, Mn and Ni only (Mn K alpha 48 eV from Cr
    // K beta), leaded brasses and tin-lead-antimony solders.
    {"StainlessMn",
     "austenitic-steel",
     {"Fe", "Cr", "Mn", "Ni"},
     {{"SS316", "Fe:67.4,Cr:17.2,Mn:1.8,Ni:13.6"},
      {"SS2205", "Fe:70.5,Cr:22.5,Mn:1.5,Ni:5.5"},
      Named("pure-Cr"),
      Named("pure-Ni"),
      {"SS301", "Fe:73.0,Cr:17.5,Mn:2.0,Ni:7.5"}},
     {{"SS304", "Fe:70.5,Cr:18.6,Mn:1.6,Ni:9.3"}, {"SS321", "Fe:70.4,Cr:17.8,Mn:1.2,Ni:10.6"}},
     "Mn"},
    {"BrassCuZnPb",
     "leaded-brass",
     {"Cu", "Zn", "Pb"},
     {{"CW614N", "Cu:58.0,Zn:39.0,Pb:3.0"},
      Named("pure-Cu"),
      {"C36000", "Cu:61.5,Zn:35.5,Pb:3.0"},
      {"C38500", "Cu:57.0,Zn:40.2,Pb:2.8"}},
     {{"CW608N", "Cu:61.0,Zn:37.0,Pb:2.0"}, {"CW612N", "Cu:59.0,Zn:38.5,Pb:2.5"}}},
    {"SolderSnPbSb",
     "tin-lead-solder",
     {"Sn", "Pb", "Sb"},
     {{"Sn50Pb", "Sn:48.0,Pb:50.0,Sb:2.0"},
      Named("pure-Pb"),
      {"Sn70Pb", "Sn:69.5,Pb:29.0,Sb:1.5"},
      Named("pure-Sn"),
      {"Sn60Pb", "Sn:59.2,Pb:40.0,Sb:0.8"}},
     {{"Sn63Pb", "Sn:62.0,Pb:36.8,Sb:1.2"}, {"Sn55Pb", "Sn:55.5,Pb:43.5,Sb:1.0"}}},
};

// The template's excitation as the suite's source record: the tube of the
// family's recipe through the tube generator.
velrix::SourceStruct TubeSource(const specsim::Excitation& x, std::string& why) {
  velrix::TubeGenSettings tube;
  tube.anode = x.anode;
  tube.voltage = x.kV;
  tube.current = x.mA;
  tube.step = 0.1;
  tube.beWindow = x.beWindowCm;
  velrix::SourceDistribution dist;
  velrix::SourceStruct source;
  if (tube.Generate(dist, &why)) source.TakeSourceDistribution(dist);
  return source;
}

class CalibrationOnSimulatedSpectra : public assaytest::CalTest {
protected:
  void SetUp() override {
    CalTest::SetUp();
    setenv("VELRIX_PROGRAM_DIR", VELRIX_TEST_PROGRAM_DIR, 1);
    const std::string db = std::string(VELRIX_TEST_PROGRAM_DIR) + "/atomdatav6.edb";
    if (!atomdata::GetDBase().Load(db)) GTEST_SKIP() << "no element database at " << db;
  }

  // Every spectrum of a family is measured as its first unknown is: its
  // tube, geometry, detector, channels and time; the counts follow the
  // sample.
  specsim::Recipe Recipe(const Sample& sample) const {
    specsim::Recipe r = specsim::FamilyRecipe(family_->recipe);
    r.name = sample.name;
    r.layers = specsim::ParseSample(sample.composition);
    r.acquisition.totalCounts = 0.0;  // the counts follow the sample, not a target
    r.acquisition.realTimeS = 1000.0;
    r.acquisition.seed = seed_++;
    return r;
  }

  velrixeds::Spectrum Measure(const specsim::Recipe& r) const {
    const specsim::Spectrum sim = specsim::Simulate(r);
    velrixeds::Spectrum s;
    s.SetData(static_cast<unsigned>(sim.counts.size()), sim.counts.data(), sim.realTimeS, sim.liveTimeS);
    s.gain = sim.gainEV;
    s.offset = sim.offsetEV;
    s.energy = (sim.offsetEV + sim.gainEV * static_cast<double>(sim.counts.size())) / 1000.0;
    const assay::TemplateStruct& t = cal_.GetTemplate(0);
    s.source = t.settings.spectrum.source;
    s.optics = t.settings.spectrum.optics;
    s.detector = t.settings.spectrum.detector;
    return s;
  }

  // The calibration of the family as a user builds it: the analytes, each
  // at the strongest line the tube excites, the standards with their
  // certified compositions and spectra, Mark Standard Peaks from Analytes
  // on the first standard's spectrum and Set Standard Line Intensities,
  // every group of every standard fitted (without fitStandards, the last
  // step is left out).
  void Calibrate(const FamilyCase& f, bool fitStandards = true);

  // An unknown of the family: its spectrum, fitted, then Compute Results.
  assay::QntSampleStruct Quantify(const velrixeds::Spectrum& spectrum, const std::string& name, bool& fitted);

  const FamilyCase* family_ = nullptr;
  std::string templ_ = "Family";
  assay::MaterialCal cal_;
  mutable uint64_t seed_ = 3;
};

void CalibrationOnSimulatedSpectra::Calibrate(const FamilyCase& f, bool fitStandards) {
  family_ = &f;
  const specsim::Recipe first = specsim::FamilyRecipe(f.recipe);
  std::string why;
  const velrix::SourceStruct source = TubeSource(first.excitation, why);
  ASSERT_TRUE(source.IsDefined()) << why;

  velrix::EnsureUserElementDatabase();
  cal_.name = f.name;
  for (size_t i = 0; i < f.analytes.size(); ++i) {
    material::BaseAnalyteCal a;
    a.name = a.element = f.analytes[i];
    a.stoichiometry = a.element + "1";
    a.peakWidth = 0.2;
    const atomdata::Element* el = atomdata::GetDBase().GetElement(std::string_view(a.element));
    ASSERT_NE(el, nullptr) << a.element;
    assay::MaterialCal::AssignAnalyteTemplate(a, templ_, first.excitation.kV, *el);
    cal_.InsertAnalyte(static_cast<unsigned>(i), a);
  }
  cal_.SetReduction(material::FundamentalParameters);
  cal_.UpdateTemplatePks(templ_, {});
  assay::TemplateStruct& t = cal_.GetTemplate(0);
  t.settings.spectrum.source = source;
  t.settings.spectrum.optics.sampleIncident = first.excitation.incidenceDeg;
  t.settings.spectrum.optics.sampleTakeoff = first.excitation.takeoffDeg;

  for (const Sample& s : f.standards) {
    const specsim::Recipe r = Recipe(s);
    assay::StandardCal& standard = cal_.GetCalStandard(static_cast<unsigned>(cal_.AddStandard()));
    standard.name = s.name;
    for (size_t i = 0; i < f.analytes.size(); ++i)
      standard.SetC(static_cast<unsigned>(i), r.TrueWeight(f.analytes[i]), 0.0);
    ASSERT_TRUE(cal_.SetStandardSpectrum1(standard, templ_, Measure(r), assay::QDriftClear));
  }

  velrixeds::Spectrum marked = cal_.GetCalStandard(0).GetSpecStruct(0).spectrum;
  marked.ClearAnalysis();
  marked.markedPks.ClearPks();
  cal_.MarkPksFromAnalytes1(templ_, 1.0, marked);
  assay::TemplateLinesStruct lines;
  lines.SetMarkedLines(marked);
  cal_.UpdateTemplatePks(templ_, lines.Lines());

  for (unsigned k = 0; k < cal_.GetNStandards() && fitStandards; ++k) {
    assay::StandardCal& standard = cal_.GetCalStandard(k);
    Target doc(cal_, standard);
    cal_.PreConditionPkFit(standard.GetSpecStruct(0).spectrum);
    assay::CalPkFitCommand fit(-1, doc, templ_, true, false);
    ASSERT_EQ(assaytest::RunToEnd(fit), 0) << standard.name << ": " << fit.FailureText();
    ASSERT_TRUE(fit.Assigned()) << standard.name;
    EXPECT_TRUE(fit.RunResult().success) << standard.name << ": " << fit.RunResult().Describe();
  }
}

assay::QntSampleStruct CalibrationOnSimulatedSpectra::Quantify(const velrixeds::Spectrum& spectrum,
                                                               const std::string& name, bool& fitted) {
  assay::QntSampleStruct sample;
  sample.name = name;
  sample.cal = cal_;
  sample.data = cal_.ownStandard;
  EXPECT_TRUE(sample.SetSpectrum(templ_, spectrum));
  Target doc(sample.cal, sample.data);
  sample.cal.PreConditionPkFit(sample.data.GetSpecStruct(0).spectrum);
  assay::CalPkFitCommand fit(-1, doc, templ_, false, sample.flag);
  fitted = assaytest::RunToEnd(fit) == 0 && fit.Assigned();
  ResultDoc results;
  results.samples.Add(sample);
  assay::QntFPCommand solve(-1, results, sample);
  assaytest::RunToEnd(solve);
  return results.samples.at(0);
}

class FamilyCalibration : public CalibrationOnSimulatedSpectra, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(FamilyCalibration, QuantifiesTheFamilyFromStandardsOfOtherCompositions) {
  const FamilyCase& f = GetParam();
  Calibrate(f);
  if (HasFatalFailure()) return;

  // Verification names the analyte whose line stands unresolved beside
  // another element's, and only it.
  std::vector<assay::CheckStruct> findings;
  cal_.VerifyCal(findings, false, true);
  const std::string overlapText = std::string(f.overlapping ? f.overlapping : "") + ": its line at";
  bool named = false;
  for (const assay::CheckStruct& c : findings) {
    const bool overlap = c.text.find(": its line at") != std::string::npos;
    EXPECT_TRUE(!overlap || (f.overlapping && c.text.rfind(overlapText, 0) == 0)) << c.text;
    EXPECT_TRUE(overlap) << c.text;  // nothing else is wrong with the calibration
    named |= overlap;
  }
  EXPECT_EQ(named, f.overlapping != nullptr);

  for (const Sample& u : f.unknowns) {
    const specsim::Recipe r = Recipe(u);
    bool fitted = false;
    const assay::QntSampleStruct result = Quantify(Measure(r), u.name, fitted);
    ASSERT_TRUE(fitted) << u.name;
    // Majors (3 wt% and more) within 2 % relative, minors (0.3 to 3 wt%)
    // within 10 %; traces below are not asked for.
    for (size_t i = 0; i < f.analytes.size(); ++i) {
      const double truth = r.TrueWeight(f.analytes[i]), c = result.data.GetC(static_cast<unsigned>(i));
      if (truth < 0.3) continue;
      const double tolerance = truth >= 3.0 ? 0.02 : 0.10;
      EXPECT_NEAR(c, truth, tolerance * truth) << u.name << " " << f.analytes[i];
    }
    // An unresolved overlap is a result with warnings, not a plain success.
    if (f.overlapping) {
      const std::string warned = std::string("Success").append(assay::LoadAssayString(assay::kIdsWithWarnings));
      EXPECT_EQ(result.status, warned) << u.name;
      EXPECT_NE(result.warnings.find(overlapText), std::string::npos) << u.name << ": " << result.warnings;
    } else {
      EXPECT_EQ(result.status, "Success") << u.name << ": " << result.warnings;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Family, FamilyCalibration, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.name); });

// Compute Results after a fit that was refused (a spectrum without energy
// calibration) says that the lines' intensities were never determined and
// why, not that the count rate is zero.
TEST_F(CalibrationOnSimulatedSpectra, ComputeResultsAfterARefusedFitSaysWhy) {
  Calibrate(kCases[1]);
  if (HasFatalFailure()) return;
  velrixeds::Spectrum uncalibrated = Measure(Recipe(Named("leaded-brass")));
  uncalibrated.gain = 0.0;
  bool fitted = true;
  const assay::QntSampleStruct result = Quantify(uncalibrated, "leaded-brass", fitted);
  EXPECT_FALSE(fitted);
  EXPECT_EQ(result.status.rfind("The line intensities were never determined:", 0), 0u) << result.status;
  EXPECT_NE(result.status.find("Cu: its spectrum has no energy calibration"), std::string::npos) << result.status;
  EXPECT_EQ(result.status.find("count rate"), std::string::npos) << result.status;
}

// Compute Results on a calibration whose standards' intensities were never
// taken (Set Standard Line Intensities left out) names the analytes and
// why, not "Error computing standard reference intensities".
TEST_F(CalibrationOnSimulatedSpectra, ComputeResultsWithoutStandardIntensitiesSaysWhy) {
  Calibrate(kCases[1], false);
  if (HasFatalFailure()) return;
  bool fitted = false;
  const assay::QntSampleStruct result = Quantify(Measure(Recipe(Named("leaded-brass"))), "leaded-brass", fitted);
  EXPECT_TRUE(fitted);
  EXPECT_EQ(result.status.rfind("The standards' line intensities were never determined for these analytes:", 0), 0u)
      << result.status;
  EXPECT_NE(result.status.find("Cu: in standard brass-std-1, none of the peaks of its spectrum is fitted"),
            std::string::npos)
      << result.status;
}

}  // namespace
