// Quantification end to end on spectra made from the suite's physics: a
// stainless-steel and a leaded-brass family of five standards and two
// unknowns each, measured with a generated Rh tube spectrum; the standards'
// and unknowns' intensities from the profile fit of their peaks or from the
// spectrum itself, the standard factors of the FP form, and the unknowns'
// compositions solved by FP and by fitted Lachance-Traill alphas. Then the
// drift correction from a standard measured again, and film thickness by a
// polynomial.
#include <gtest/gtest.h>

#include <cstdlib>

#include "assay/calstore.h"
#include "assay/commands.h"
#include "assay/qntsample.h"
#include "caltest_support.h"
#include "command_runner.h"
#include "e2e_support.h"
#include "kolmmath/linear.h"
#include "material/alphareduction.h"
#include "material/calcommands.h"
#include "material/tpolyreduction.h"
#include "velrixeds/profilefit.h"

namespace {

struct Sample {
  const char* name;
  std::vector<double> C;  // wt%, in the family's element order
};

using e2e::ResultDoc;

// The intensities of a sample's spectrum by the peak-fit command.
void FitSample(assay::QntSampleStruct& sample, const std::string& templ, bool driftFlag) {
  sample.cal.PreConditionPkFit(sample.data.GetSpecStruct(0).spectrum);
  e2e::Target target(sample.cal, sample.data);
  assay::CalPkFitCommand fit(-1, target, templ, false, driftFlag);
  ASSERT_EQ(assaytest::RunToEnd(fit), 0) << sample.name << ": " << fit.RunResult().error;
  ASSERT_TRUE(fit.Assigned());
}

class EndToEndTest : public assaytest::CalTest {
protected:
  void SetUp() override {
    CalTest::SetUp();
    setenv("VELRIX_PROGRAM_DIR", VELRIX_TEST_PROGRAM_DIR, 1);
    std::string why;
    db_ = synth::LoadProgramDatabase(why);
    if (!db_) GTEST_SKIP() << why;
  }
  const atomdata::ElementDBase* db_ = nullptr;
};

// A family of alloys: its analytes, standards and unknowns.
struct FamilyCase {
  const char* name;
  e2e::Family family;
  std::vector<Sample> standards, unknowns;
};

// Iron, chromium and nickel of stainless steels: lines far enough apart for
// the profile fit to take each one's intensity apart.
const FamilyCase kStainless{"Stainless",
                            {{"Fe", "Cr", "Ni"}, "SS 40kV"},
                            {{"SS304", {72.1, 18.6, 9.3}},
                             {"SS316", {69.2, 17.2, 13.6}},
                             {"SS2205", {72.0, 22.5, 5.5}},
                             {"SS347", {70.0, 18.5, 11.5}},
                             {"SS301", {75.0, 17.5, 7.5}}},
                            {{"SS321", {71.6, 17.8, 10.6}}, {"SS201", {78.9, 16.5, 4.6}}}};

// Free-machining leaded brasses: the Cu and Zn K alpha lines 600 eV apart,
// lead (a minor of 1.8 to 3 wt%) by its L lines above them.
const FamilyCase kBrass{"Brass",
                        {{"Cu", "Zn", "Pb"}, "Brass 40kV"},
                        {{"CW614N", {58.0, 39.0, 3.0}},
                         {"CW617N", {58.5, 39.7, 1.8}},
                         {"C36000", {61.5, 35.5, 3.0}},
                         {"C35300", {62.0, 36.0, 2.0}},
                         {"C38500", {57.0, 40.2, 2.8}}},
                        {{"CW608N", {61.0, 37.0, 2.0}}, {"CW612N", {59.0, 38.5, 2.5}}}};

// A point of analyte a per calibration standard, in the standards' order.
std::vector<material::StndPt> StandardPoints(const assay::MaterialCal& cal, unsigned a) {
  std::vector<material::StndPt> points;
  for (unsigned k = 0; k < cal.GetNStandards(); ++k) {
    const material::BaseStandardCal& s = cal.GetBaseCalStandard(k);
    material::StndPt p;
    p.name = s.name;
    p.analyte = static_cast<int>(a);
    p.I = s.GetI(a);
    p.IError = s.GetIError(a);
    p.C = s.GetC(a);
    p.use = 1;
    points.push_back(p);
  }
  return points;
}

// The FP analyte form of one analyte with the calculation it prepares for
// the calibration's template.
class FactorsForm : public assay::StndFactsForm {
public:
  FactorsForm(const assay::MaterialCal& cal, unsigned analyte, physcore::Handle calc)
      : cal_(cal), calc_(calc), points_(StandardPoints(cal, analyte)) {}
  const assay::MaterialCal& GetCalMatl() const override { return cal_; }
  physcore::Handle GetCalcHandle() const override { return calc_; }
  bool GetSecondaryEnhancement() const override { return true; }
  std::vector<material::StndPt>& GetStndPts() override { return points_; }
  void UpdatePlot() override {}
  void StandardFactorsFailed(const std::vector<std::string>& standards) override { failed_ = standards; }
  const std::vector<std::string>& Failed() const { return failed_; }

private:
  const assay::MaterialCal& cal_;
  physcore::Handle calc_;
  std::vector<material::StndPt> points_;
  std::vector<std::string> failed_;
};

// The alpha calibration view of one analyte: the slope b and the alphas of the other analytes are fitted, the intercept a
// and the curvature c held at 0 and the analyte's own alpha at 0 (with the
// composition summing to 100 % it is one of the others').
class AlphaView : public material::AlphaCalibrationView {
public:
  AlphaView(const assay::MaterialCal& cal, unsigned analyte)
      : cal_(cal), analyte_(analyte), points_(StandardPoints(cal, analyte)) {
    coeffs_.SetNAns(cal.GetNAnalytes());
    coeffs_.instr = {0.0, 0.0, 0.0};
  }
  std::string GetAnalyteName() const override { return cal_.GetBaseCalAnalyte(analyte_).name; }
  const material::BaseMaterialCal& GetCalMaterial() const override { return cal_; }
  material::AlphaAnalyte& GetAlphaAnalyte() override { return coeffs_; }
  std::vector<material::StndPt>& GetStndPts() override { return points_; }
  bool IsCoeffBlank(const material::AlphaCoeffId& id) const override {
    if (id.kind == material::AlphaCoeffId::Instr) return id.row == 1;
    return id.kind == material::AlphaCoeffId::Alpha && id.column != analyte_;
  }
  void OnPlotnames() override {}
  void LoadNewCalc() override {}
  void FitFailed(const std::string& message) override { failure_ = message; }
  const std::string& Failure() const { return failure_; }

private:
  const assay::MaterialCal& cal_;
  unsigned analyte_;
  std::vector<material::StndPt> points_;
  material::AlphaAnalyte coeffs_;
  std::string failure_;
};

class FamilyEndToEnd : public EndToEndTest, public ::testing::WithParamInterface<FamilyCase> {
protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    if (IsSkipped()) return;
    const FamilyCase& f = GetParam();
    std::string why;
    source_ = e2e::TubeSource(f.family, why);
    ASSERT_TRUE(source_.IsDefined()) << why;
    cal_ = e2e::MakeCalibration(f.family, *db_, source_);
    // The instrument's factor: the first standard's base line gets 5e5 counts.
    const std::vector<double> ref = e2e::TheoreticalI(cal_, source_, f.standards[0].C, why);
    ASSERT_EQ(ref.size(), f.family.elements.size()) << why;
    factor_ = 5e5 / e2e::kLiveTimeS / ref[0];
  }

  velrixeds::Spectrum Measure(const std::vector<double>& C) {
    std::string why;
    std::vector<double> I = e2e::TheoreticalI(cal_, source_, C, why);
    EXPECT_EQ(I.size(), C.size()) << why;
    for (double& x : I) x *= factor_;
    return e2e::MakeSpectrum(cal_, *db_, source_, I, seed_++, GetParam().family.tubeKV);
  }

  // The intensities of a spectrum of the calibration's template: by the
  // profile fit of its marked peaks, or taken from the spectrum itself
  // (the extraction modes 2 and 3).
  void Extract(assay::MaterialCal& cal, assay::StandardCal& target, bool standardFlag, bool driftFlag,
               const char* what) {
    const std::string& templ = GetParam().family.templ;
    e2e::Target doc(cal, target);
    if (cal.fitSettings.extractionMode <= assay::QNTProfileFitSettings::FittedPeakHeight) {
      cal.PreConditionPkFit(target.GetSpecStruct(0).spectrum);
      assay::CalPkFitCommand fit(-1, doc, templ, standardFlag, driftFlag);
      ASSERT_EQ(assaytest::RunToEnd(fit), 0) << what << ": " << fit.RunResult().error;
      ASSERT_TRUE(fit.Assigned()) << what;
    } else {
      assay::DirectIntensityCommand direct(-1, doc, templ, standardFlag, driftFlag);
      ASSERT_EQ(assaytest::RunToEnd(direct), 0) << what;
      ASSERT_TRUE(direct.Assigned()) << what;
    }
    for (unsigned i = 0; i < cal.GetNAnalytes(); ++i) EXPECT_GT(target.GetI(i), 0.0) << what << " " << i;
  }

  // Standards: spectrum, marked lines and, with extract, intensities.
  void AddStandards(bool extract = true) {
    const FamilyCase& f = GetParam();
    for (const Sample& s : f.standards) {
      const unsigned k = static_cast<unsigned>(cal_.AddStandard());
      assay::StandardCal& standard = cal_.GetCalStandard(k);
      standard.name = s.name;
      for (unsigned i = 0; i < s.C.size(); ++i) standard.SetC(i, s.C[i], 0.0);
      ASSERT_TRUE(cal_.SetStandardSpectrum1(standard, f.family.templ, Measure(s.C), assay::QDriftClear));
      if (!extract) continue;
      Extract(cal_, standard, true, false, s.name);
      if (HasFatalFailure()) return;
    }
  }

  // An unknown of the calibration, measured, with its intensities.
  assay::QntSampleStruct Unknown(const Sample& u) {
    assay::QntSampleStruct sample;
    sample.name = u.name;
    sample.cal = cal_;
    sample.data = cal_.ownStandard;
    EXPECT_TRUE(sample.SetSpectrum(GetParam().family.templ, Measure(u.C)));
    Extract(sample.cal, sample.data, false, sample.flag, u.name);
    return sample;
  }

  // Every unknown measured, its intensities taken and solved by the result
  // command Solve: majors within 1 % relative, minors within twice their
  // error (err(result, i) gives analyte i's).
  template <class Solve, class Error>
  void SolveUnknowns(Error err) {
    const FamilyCase& f = GetParam();
    for (const Sample& u : f.unknowns) {
      assay::QntSampleStruct sample = Unknown(u);
      if (HasFatalFailure()) return;
      ResultDoc doc;
      doc.samples.Add(sample);
      Solve solve(-1, doc, sample);
      ASSERT_EQ(assaytest::RunToEnd(solve), 0) << u.name << ": " << doc.samples.at(0).status;
      const assay::QntSampleStruct& result = doc.samples.at(0);
      EXPECT_EQ(result.status, "Success") << u.name;
      for (unsigned i = 0; i < u.C.size(); ++i) {
        const double c = result.data.GetC(i);
        if (u.C[i] >= 10.0)
          EXPECT_NEAR(c, u.C[i], 0.01 * u.C[i]) << u.name << " " << f.family.elements[i];
        else
          EXPECT_NEAR(c, u.C[i], 2.0 * err(result, i)) << u.name << " " << f.family.elements[i];
      }
    }
  }

  // The unknowns solved by FP, from the intensities of the extraction mode.
  void SolveByFP(int extractionMode) {
    cal_.fitSettings.extractionMode = extractionMode;
    AddStandards();
    if (HasFatalFailure()) return;
    SolveUnknowns<assay::QntFPCommand>(
        [](const assay::QntSampleStruct& result, unsigned i) { return result.data.GetCError(i); });
  }

  // Lachance-Traill alphas of every analyte fitted to the standards.
  void CalibrateAlphas() {
    cal_.SetReduction(material::LachanceTraill);
    auto* alpha = dynamic_cast<material::AlphaReduction*>(cal_.GetReduction());
    ASSERT_NE(alpha, nullptr);
    for (unsigned i = 0; i < cal_.GetNAnalytes(); ++i) {
      AlphaView view(cal_, i);
      material::AlphaFitCommand fit(view);
      ASSERT_EQ(assaytest::RunToEnd(fit), 0) << view.GetAnalyteName() << ": " << fit.GetError();
      EXPECT_TRUE(view.Failure().empty()) << view.Failure();
      alpha->GetAnalyte(i) = view.GetAlphaAnalyte();
    }
  }

  velrix::SourceStruct source_;
  assay::MaterialCal cal_;
  double factor_ = 0.0;
  unsigned seed_ = 11;
};

TEST_P(FamilyEndToEnd, FundamentalParametersFromFittedPeaks) {
  SolveByFP(assay::QNTProfileFitSettings::FittedPeakArea);
}

TEST_P(FamilyEndToEnd, FundamentalParametersFromSpectrumAreas) {
  SolveByFP(assay::QNTProfileFitSettings::SpectrumArea);
}

// The spectra of every standard were made with one instrument factor, so
// the FP analyte form's standard factor (measured over theoretical
// intensity) of each analyte is one number over the standards, to within
// their counting errors.
TEST_P(FamilyEndToEnd, StandardFactorsAgreeOverTheStandards) {
  AddStandards();
  if (HasFatalFailure()) return;
  const velrixeds::Spectrum& spectrum = cal_.GetCalStandard(0).GetSpecStruct(0).spectrum;
  std::string why;
  const physcore::Handle source = material::InitSource(spectrum.source, &why);
  ASSERT_NE(source, 0) << why;
  const physcore::Handle calc = material::InitCalc(source, GetParam().family.templ.c_str(), cal_,
                                                   spectrum.optics.sampleIncident, spectrum.optics.sampleTakeoff, &why);
  ASSERT_NE(calc, 0) << why;
  for (unsigned i = 0; i < cal_.GetNAnalytes(); ++i) {
    FactorsForm form(cal_, i, calc);
    assay::StndFactsCommand command(-1, form);
    EXPECT_EQ(assaytest::RunToEnd(command), 0);
    EXPECT_TRUE(form.Failed().empty());
    const std::vector<material::StndPt>& points = form.GetStndPts();
    const material::StndPt& first = points.front();
    for (const material::StndPt& p : points) {
      ASSERT_GT(p.value, 0.0) << p.name;
      const double r0 = first.IError / first.I, r = p.IError / p.I;
      EXPECT_NEAR(p.value / first.value, 1.0, 2.0 * std::hypot(r0, r)) << p.name << " " << cal_.GetBaseCalAnalyte(i).name;
    }
  }
  physcore::FreeCalculation(calc);
  physcore::FreeSource(source);
}

// Lachance-Traill alphas fitted to the standards' intensities, then the
// unknowns solved by them. The alpha solve reports no errors: a minor's is
// taken as its intensity's relative error, as C_i follows b I_i.
TEST_P(FamilyEndToEnd, LachanceTraillAlphas) {
  AddStandards();
  if (HasFatalFailure()) return;
  CalibrateAlphas();
  if (HasFatalFailure()) return;
  SolveUnknowns<assay::QntAlphaCommand>([](const assay::QntSampleStruct& result, unsigned i) {
    return result.data.GetC(i) * result.data.GetIError(i) / result.data.GetI(i);
  });
}

INSTANTIATE_TEST_SUITE_P(Alloys, FamilyEndToEnd, ::testing::Values(kStainless, kBrass),
                         [](const ::testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.name); });

// Stainless steels with manganese (its K alpha 48 eV from Cr K beta),
// leaded brasses and solders, calibrated with pure-element standards among alloys of
// other compositions than the unknowns.
const FamilyCase kStainlessMn{"StainlessMn",
                              {{"Fe", "Cr", "Mn", "Ni"}, "SS 40kV"},
                              {{"SS316", {67.4, 17.2, 1.8, 13.6}},
                               {"SS2205", {70.5, 22.5, 1.5, 5.5}},
                               {"Cr", {0.0, 100.0, 0.0, 0.0}},
                               {"Ni", {0.0, 0.0, 0.0, 100.0}},
                               {"SS301", {73.0, 17.5, 2.0, 7.5}}},
                              {{"SS304", {70.5, 18.6, 1.6, 9.3}}, {"SS321", {70.4, 17.8, 1.2, 10.6}}}};
const FamilyCase kBrassPure{"BrassPure",
                            {{"Cu", "Zn", "Pb"}, "Brass 40kV"},
                            {{"CW614N", {58.0, 39.0, 3.0}},
                             {"Cu", {100.0, 0.0, 0.0}},
                             {"C36000", {61.5, 35.5, 3.0}},
                             {"C38500", {57.0, 40.2, 2.8}}},
                            {{"CW608N", {61.0, 37.0, 2.0}}, {"CW612N", {59.0, 38.5, 2.5}}}};

// Tin-lead solders with antimony, at 50 kV for the tin K lines.
const FamilyCase kSolderPure{"SolderPure",
                             {{"Sn", "Pb", "Sb"}, "Solder 50kV", 50.0},
                             {{"Sn50Pb", {48.0, 50.0, 2.0}},
                              {"Pb", {0.0, 100.0, 0.0}},
                              {"Sn70Pb", {69.5, 29.0, 1.5}},
                              {"Sn", {100.0, 0.0, 0.0}},
                              {"Sn60Pb", {59.2, 40.0, 0.8}}},
                             {{"Sn63Pb", {62.0, 36.8, 1.2}}, {"Sn55Pb", {55.5, 43.5, 1.0}}}};

// A calibration built as a user builds it: the analytes, their lines marked
// from the analytes on the first standard's spectrum (Mark Standard Peaks
// from Analytes), and every standard's intensities from its profile fit
// (Set Standard Line Intensities). Majors within 2 % relative, minors
// within 10 %.
class UserCalibration : public FamilyEndToEnd {};

TEST_P(UserCalibration, QuantifiesUnknownsFromMarkedAnalyteLines) {
  const FamilyCase& f = GetParam();
  cal_.UpdateTemplatePks(f.family.templ, {});  // the user starts with no lines
  AddStandards(false);
  if (HasFatalFailure()) return;
  velrixeds::Spectrum marked = cal_.GetCalStandard(0).GetSpecStruct(0).spectrum;
  marked.ClearAnalysis();
  marked.markedPks.ClearPks();
  cal_.MarkPksFromAnalytes1(f.family.templ, 1.0, marked);
  // No element's lines stand closer than the resolution: each is one peak.
  const velrixeds::MarkedPksStruct& pks = marked.markedPks;
  for (unsigned i = 1; i < pks.GetNumPks(); ++i) {
    for (unsigned j = 0; j < i; ++j) {
      if (pks.GetPk(i).elementSymbol == pks.GetPk(j).elementSymbol) {
        EXPECT_GT(std::fabs(pks.GetPk(i).energy - pks.GetPk(j).energy),
                  velrixeds::DetectorFWHMKeV(pks.GetPk(i).energy, 80.0))
            << pks.GetPk(j).elementSymbol << " " << pks.GetPk(j).energy << " " << pks.GetPk(i).energy;
      }
    }
  }
  assay::TemplateLinesStruct lines;
  lines.SetMarkedLines(marked);
  cal_.UpdateTemplatePks(f.family.templ, lines.Lines());
  // The marks are each analyte's line, also for the window of width 0 that
  // Create Calibration gives its analytes.
  {
    assay::MaterialCal zero = cal_;
    for (unsigned i = 0; i < zero.GetNAnalytes(); ++i) zero.GetBaseCalAnalyte(i).peakWidth = 0.0;
    std::vector<assay::CheckStruct> findings;
    zero.VerifyCal(findings, false, true);
    for (const assay::CheckStruct& c : findings)
      EXPECT_NE(c.text.rfind("There are no lines marked", 0), 0u) << "analyte " << c.analyte;
  }
  for (unsigned k = 0; k < cal_.GetNStandards(); ++k) {
    assay::StandardCal& standard = cal_.GetCalStandard(k);
    e2e::Target doc(cal_, standard);
    cal_.PreConditionPkFit(standard.GetSpecStruct(0).spectrum);
    assay::CalPkFitCommand fit(-1, doc, f.family.templ, true, false);
    ASSERT_EQ(assaytest::RunToEnd(fit), 0) << standard.name << ": " << fit.FailureText();
    ASSERT_TRUE(fit.Assigned());
    // Every group is fitted; a line absent from a pure standard is a peak
    // of height 0 with its error.
    EXPECT_TRUE(fit.RunResult().success) << standard.name << ": " << fit.RunResult().Describe();
    for (unsigned i = 0; i < cal_.GetNAnalytes(); ++i) {
      if (f.standards[k].C[i] > 0.0)
        EXPECT_GT(standard.GetI(i), 0.0) << standard.name << " " << f.family.elements[i];
      else
        EXPECT_GT(standard.GetIError(i), 0.0) << standard.name << " " << f.family.elements[i];
    }
  }
  for (const Sample& u : f.unknowns) {
    assay::QntSampleStruct sample;
    sample.name = u.name;
    sample.cal = cal_;
    sample.data = cal_.ownStandard;
    ASSERT_TRUE(sample.SetSpectrum(f.family.templ, Measure(u.C)));
    e2e::Target doc(sample.cal, sample.data);
    sample.cal.PreConditionPkFit(sample.data.GetSpecStruct(0).spectrum);
    assay::CalPkFitCommand fit(-1, doc, f.family.templ, false, sample.flag);
    ASSERT_EQ(assaytest::RunToEnd(fit), 0) << u.name << ": " << fit.FailureText();
    ResultDoc results;
    results.samples.Add(sample);
    assay::QntFPCommand solve(-1, results, sample);
    ASSERT_EQ(assaytest::RunToEnd(solve), 0) << u.name << ": " << results.samples.at(0).status;
    const assay::QntSampleStruct& result = results.samples.at(0);
    for (unsigned i = 0; i < u.C.size(); ++i) {
      const double c = result.data.GetC(i);
      const double tolerance = u.C[i] >= 10.0 ? 0.02 : 0.10;
      EXPECT_NEAR(c, u.C[i], tolerance * u.C[i]) << u.name << " " << f.family.elements[i];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Alloys, UserCalibration, ::testing::Values(kStainlessMn, kBrassPure, kSolderPure),
                         [](const ::testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.name); });

// A standard measured again after the tube's output grew by 8 %: the drift
// command turns it into drift factors, in the sample's calibration and in the
// stored one, and an unknown measured with the same tube then gives the
// intensities of the tube as calibrated.
// The record's peaks as the views see them at each hand-over of a fit.
class WatchedTarget : public e2e::Target {
public:
  using e2e::Target::Target;
  void ShowFitProgress(const assay::SpectrumStruct& spectrum, int viewKey) override {
    unsigned fitted = 0;
    for (const velrixeds::MarkedPk& p : spectrum.spectrum.markedPks.pks) fitted += p.IsFitted();
    fittedAtHandOver.push_back(fitted);
    keys.push_back(viewKey);
  }
  std::vector<unsigned> fittedAtHandOver;
  std::vector<int> keys;
};

TEST_F(EndToEndTest, AStandardsFitShowsItsGroupsAsTheyAreFitted) {
  const e2e::Family family{{"Fe", "Cr", "Ni"}, "SS 40kV"};
  std::string why;
  const velrix::SourceStruct source = e2e::TubeSource(family, why);
  ASSERT_TRUE(source.IsDefined()) << why;
  assay::MaterialCal cal = e2e::MakeCalibration(family, *db_, source);
  const std::vector<double> c304 = {72.1, 18.6, 9.3};
  std::vector<double> I = e2e::TheoreticalI(cal, source, c304, why);
  ASSERT_EQ(I.size(), 3u) << why;
  const double scale = 5e5 / e2e::kLiveTimeS / I[0];
  for (double& x : I) x *= scale;
  const unsigned k = static_cast<unsigned>(cal.AddStandard());
  assay::StandardCal& standard = cal.GetCalStandard(k);
  standard.name = "SS304";
  ASSERT_TRUE(cal.SetStandardSpectrum1(standard, family.templ, e2e::MakeSpectrum(cal, *db_, source, I, 7, family.tubeKV),
                                       assay::QDriftClear));
  // A narrow fit window: the lines of Cr, Fe and Ni fall into groups of
  // their own.
  cal.fitSettings.peakFitWidth = 0.6;
  cal.PreConditionPkFit(standard.GetSpecStruct(0).spectrum);
  const unsigned peaks = standard.GetSpecStruct(0).spectrum.markedPks.GetNumPks();
  WatchedTarget target(cal, standard);
  assay::CalPkFitCommand fit(5, target, family.templ, true, false);
  ASSERT_EQ(assaytest::RunToEnd(fit), 0) << fit.RunResult().error;
  ASSERT_TRUE(fit.Assigned());
  // One hand-over per group, each showing more fitted peaks, the last all
  // of them; each tells the views whose fit it is.
  ASSERT_GE(target.fittedAtHandOver.size(), 2u);
  for (size_t i = 1; i < target.fittedAtHandOver.size(); ++i)
    EXPECT_GT(target.fittedAtHandOver[i], target.fittedAtHandOver[i - 1]);
  EXPECT_EQ(target.fittedAtHandOver.back(), peaks);
  EXPECT_EQ(target.keys.front(), 5);
}

TEST_F(EndToEndTest, DriftCorrectionFromAStandardMeasuredAgain) {
  const e2e::Family family{{"Fe", "Cr", "Ni"}, "SS 40kV"};
  std::string why;
  const velrix::SourceStruct source = e2e::TubeSource(family, why);
  ASSERT_TRUE(source.IsDefined()) << why;
  assay::MaterialCal cal = e2e::MakeCalibration(family, *db_, source);
  const std::vector<double> c304 = {72.1, 18.6, 9.3}, unknownC = {71.6, 17.8, 10.6};
  const std::vector<double> ref = e2e::TheoreticalI(cal, source, c304, why);
  ASSERT_EQ(ref.size(), 3u) << why;
  const double factor = 5e5 / e2e::kLiveTimeS / ref[0];
  unsigned seed = 40;
  auto measured = [&](const std::vector<double>& C, double drift) {
    std::vector<double> I = e2e::TheoreticalI(cal, source, C, why);
    for (double& x : I) x *= factor * drift;
    return e2e::MakeSpectrum(cal, *db_, source, I, seed++, family.tubeKV);
  };
  const unsigned k = static_cast<unsigned>(cal.AddStandard());
  assay::StandardCal& standard = cal.GetCalStandard(k);
  standard.name = "SS304";
  for (unsigned i = 0; i < 3; ++i) standard.SetC(i, c304[i], 0.0);
  ASSERT_TRUE(cal.SetStandardSpectrum1(standard, family.templ, measured(c304, 1.0), assay::QDriftClear));
  cal.PreConditionPkFit(standard.GetSpecStruct(0).spectrum);
  e2e::Target target(cal, standard);
  assay::CalPkFitCommand fit(-1, target, family.templ, true, false);
  ASSERT_EQ(assaytest::RunToEnd(fit), 0);
  cal.name = "Stainless";
  ASSERT_TRUE(assay::WriteCal(cal));

  const double drift = 1.08;
  ResultDoc doc;
  assay::QntSampleStruct check;
  check.name = "SS304";  // measured as the standard of that name
  check.flag = false;
  check.cal = cal;
  check.data = cal.ownStandard;
  ASSERT_TRUE(check.SetSpectrum(family.templ, measured(c304, drift)));
  FitSample(check, family.templ, false);
  doc.samples.Add(check);
  assay::DriftCorrCommand correct(-1, doc, "SS304");
  ASSERT_EQ(assaytest::RunToEnd(correct), 0);
  EXPECT_TRUE(correct.StoreUpdated());
  assay::MaterialCal corrected;
  ASSERT_TRUE(assay::ReadCal("Stainless", corrected));
  for (unsigned i = 0; i < 3; ++i) {
    const double f = corrected.GetBaseCalAnalyte(i).driftCorrection;
    const double rel = standard.GetIError(i) / standard.GetI(i);
    EXPECT_NEAR(f, drift, drift * 4.0 * std::sqrt(2.0) * rel + 1e-3) << family.elements[i];
    EXPECT_DOUBLE_EQ(doc.samples.at(0).cal.GetBaseCalAnalyte(i).driftCorrection, f);
  }

  assay::QntSampleStruct unknown;
  unknown.name = "SS321";
  unknown.cal = corrected;
  unknown.data = corrected.ownStandard;
  ASSERT_TRUE(unknown.SetSpectrum(family.templ, measured(unknownC, drift)));
  FitSample(unknown, family.templ, true);
  // The corrected intensities are those of the tube as calibrated.
  assay::QntSampleStruct plain = unknown;
  plain.data = corrected.ownStandard;
  ASSERT_TRUE(plain.SetSpectrum(family.templ, measured(unknownC, 1.0)));
  FitSample(plain, family.templ, false);
  for (unsigned i = 0; i < 3; ++i)
    EXPECT_NEAR(unknown.data.GetI(i), plain.data.GetI(i), 0.02 * plain.data.GetI(i)) << family.elements[i];
  ResultDoc results;
  results.samples.Add(unknown);
  assay::QntFPCommand fp(-1, results, unknown);
  ASSERT_EQ(assaytest::RunToEnd(fp), 0) << results.samples.at(0).status;
  for (unsigned i = 0; i < 3; ++i)
    EXPECT_NEAR(results.samples.at(0).data.GetC(i), unknownC[i], 0.01 * unknownC[i] + 0.1) << family.elements[i];
}

// Nickel films: the thickness polynomial fitted through three film
// standards gives a fourth film's thickness.
TEST_F(EndToEndTest, FilmThicknessByPolynomial) {
  const e2e::Family family{{"Ni"}, "Film 40kV"};
  std::string why;
  const velrix::SourceStruct source = e2e::TubeSource(family, why);
  ASSERT_TRUE(source.IsDefined()) << why;
  assay::MaterialCal cal = e2e::MakeCalibration(family, *db_, source);
  cal.thicknessAnalyte = "Ni";
  const double density = 8.9;  // g/cm³
  auto intensity = [&](double nm) {
    const std::vector<double> I = e2e::TheoreticalI(cal, source, {100.0}, why, density * nm * 1e-7);
    return I.empty() ? 0.0 : I[0];
  };
  const double factor = 4e5 / e2e::kLiveTimeS / intensity(400.0);
  unsigned seed = 70;
  auto film = [&](double nm) {
    assay::QntSampleStruct s;
    s.name = std::to_string(static_cast<int>(nm)) + " nm";
    s.cal = cal;
    s.data = cal.ownStandard;
    EXPECT_TRUE(s.SetSpectrum(family.templ, e2e::MakeSpectrum(cal, *db_, source, {factor * intensity(nm)}, seed++,
                                                             family.tubeKV)));
    FitSample(s, family.templ, false);
    return s;
  };
  kolmmath::PolyFit poly(2);
  for (double nm : {100.0, 250.0, 400.0, 600.0}) poly.AddData(film(nm).data.GetI(0), nm * 1e-7);
  ASSERT_TRUE(poly.Solve());
  cal.SetReduction(material::ThicknessPolynomial);
  auto* reduction = static_cast<material::tPolyReduction*>(cal.GetReduction());
  for (int i = 0; i < 3; ++i) reduction->GetCoeff(i) = poly.GetCoefficients()[static_cast<size_t>(i)];

  assay::QntSampleStruct unknown = film(320.0);
  unknown.cal = cal;
  ResultDoc doc;
  doc.samples.Add(unknown);
  assay::QntTPolyCommand command(-1, doc, unknown);
  ASSERT_EQ(assaytest::RunToEnd(command), 0);
  const assay::QntSampleStruct& result = doc.samples.at(0);
  EXPECT_EQ(result.status, "Success");
  EXPECT_NEAR(result.data.thickness * 1e7, 320.0, 0.01 * 320.0);
}

}  // namespace

namespace {

// A new calibration's analyte takes the strongest line the template's tube
// can excite: only edges below the tube voltage count.
TEST_F(EndToEndTest, AnAnalyteTakesTheStrongestLineItsTemplatesTubeExcites) {
  const struct {
    const char* element;
    double kV;
    double lowKeV, highKeV;  // where the chosen line lies; both 0: unchanged
  } cases[] = {
      {"Cu", 40.0, 8.0, 8.1},    // K alpha
      {"Cu", 8.5, 0.9, 1.0},     // the K edge (8.98 keV) is not reached: an L line
      {"Cu", 0.5, 0.0, 0.0},     // nothing excited: the energy stays
      {"Fe", 20.0, 6.35, 6.45},  // K alpha
      {"Pb", 40.0, 10.4, 12.7},  // an L line; the K edge lies at 88 keV
  };
  for (const auto& c : cases) {
    const atomdata::Element* element = db_->GetElement(std::string_view(c.element));
    ASSERT_NE(element, nullptr) << c.element;
    material::BaseAnalyteCal analyte;
    analyte.element = c.element;
    analyte.peakEnergy = -1.0;
    assay::MaterialCal::AssignAnalyteTemplate(analyte, "Tube", c.kV, *element);
    EXPECT_EQ(analyte.instrumentName, "Tube");
    if (c.highKeV == 0.0) {
      EXPECT_EQ(analyte.peakEnergy, -1.0) << c.element << " " << c.kV;
    } else {
      EXPECT_GE(analyte.peakEnergy, c.lowKeV) << c.element << " " << c.kV;
      EXPECT_LE(analyte.peakEnergy, c.highKeV) << c.element << " " << c.kV;
    }
  }
}

}  // namespace
