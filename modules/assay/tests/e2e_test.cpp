// Quantification end to end on spectra made from the suite's physics: a
// stainless-steel family of three standards and two unknowns measured with
// a generated Rh tube spectrum; the standards' and unknowns' peaks fitted
// into intensities, and the unknowns' compositions solved by FP.
#include <gtest/gtest.h>

#include <cstdlib>

#include "assay/calstore.h"
#include "assay/commands.h"
#include "assay/qntsample.h"
#include "caltest_support.h"
#include "command_runner.h"
#include "e2e_support.h"
#include "kolmmath/linear.h"
#include "material/tpolyreduction.h"

namespace {

struct Sample {
  const char* name;
  std::vector<double> C;  // wt%, in the family's element order
};

struct ResultDoc : assay::QntResultDocument {
  assay::QntSamples samples;
  assay::QntSamples& Samples() override { return samples; }
  void UpdateAllViews(long, int) override {}
  void SetModified() override {}
};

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

TEST_F(EndToEndTest, StainlessSteelByFundamentalParameters) {
  // Iron, chromium and nickel of stainless steels: lines far enough apart
  // for the profile fit to take each one's intensity apart.
  const e2e::Family family{{"Fe", "Cr", "Ni"}, "SS 40kV"};
  const std::vector<Sample> standards = {
      {"SS304", {72.1, 18.6, 9.3}}, {"SS316", {69.2, 17.2, 13.6}}, {"SS2205", {72.0, 22.5, 5.5}}};
  const std::vector<Sample> unknowns = {{"SS321", {71.6, 17.8, 10.6}}, {"SS201", {78.9, 16.5, 4.6}}};

  std::string why;
  const velrix::SourceStruct source = e2e::TubeSource(family, why);
  ASSERT_TRUE(source.IsDefined()) << why;
  assay::MaterialCal cal = e2e::MakeCalibration(family, *db_, source);
  // The instrument's factor: the first standard's Fe line gets 5e5 counts.
  const std::vector<double> ref = e2e::TheoreticalI(cal, source, standards[0].C, why);
  ASSERT_EQ(ref.size(), family.elements.size()) << why;
  const double factor = 5e5 / e2e::kLiveTimeS / ref[0];

  unsigned seed = 11;
  auto measured = [&](const std::vector<double>& C) {
    std::vector<double> I = e2e::TheoreticalI(cal, source, C, why);
    EXPECT_EQ(I.size(), C.size()) << why;
    for (double& x : I) x *= factor;
    return e2e::MakeSpectrum(cal, *db_, source, I, seed++, family.tubeKV);
  };

  // Standards: spectrum, marked lines, peak fit, intensities.
  for (const Sample& s : standards) {
    const unsigned k = static_cast<unsigned>(cal.AddStandard());
    assay::StandardCal& standard = cal.GetCalStandard(k);
    standard.name = s.name;
    for (unsigned i = 0; i < s.C.size(); ++i) standard.SetC(i, s.C[i], 0.0);
    ASSERT_TRUE(cal.SetStandardSpectrum1(standard, family.templ, measured(s.C), assay::QDriftClear));
    cal.PreConditionPkFit(standard.GetSpecStruct(0).spectrum);
    e2e::Target target(cal, standard);
    assay::CalPkFitCommand fit(-1, target, family.templ, true, false);
    ASSERT_EQ(assaytest::RunToEnd(fit), 0) << s.name << ": " << fit.RunResult().error;
    ASSERT_TRUE(fit.Assigned());
    for (unsigned i = 0; i < s.C.size(); ++i) EXPECT_GT(standard.GetI(i), 0.0) << s.name << " " << i;
  }

  for (const Sample& u : unknowns) {
    assay::QntSampleStruct sample;
    sample.name = u.name;
    sample.cal = cal;
    sample.data = cal.ownStandard;
    ASSERT_TRUE(sample.SetSpectrum(family.templ, measured(u.C)));
    sample.cal.PreConditionPkFit(sample.data.GetSpecStruct(0).spectrum);
    e2e::Target target(sample.cal, sample.data);
    assay::CalPkFitCommand fit(-1, target, family.templ, false, sample.flag);
    ASSERT_EQ(assaytest::RunToEnd(fit), 0) << u.name << ": " << fit.RunResult().error;

    ResultDoc doc;
    doc.samples.Add(sample);
    assay::QntFPCommand fp(-1, doc, sample);
    ASSERT_EQ(assaytest::RunToEnd(fp), 0) << u.name << ": " << doc.samples.at(0).status;
    const assay::QntSampleStruct& result = doc.samples.at(0);
    for (unsigned i = 0; i < u.C.size(); ++i) {
      const double c = result.data.GetC(i), err = result.data.GetCError(i);
      if (u.C[i] >= 10.0)
        EXPECT_NEAR(c, u.C[i], 0.01 * u.C[i]) << u.name << " " << family.elements[i];
      else
        EXPECT_NEAR(c, u.C[i], std::max(2.0 * err, 0.05 * u.C[i])) << u.name << " " << family.elements[i];
    }
  }
}

// A standard measured again after the tube's output grew by 8 %: the drift
// command turns it into drift factors, in the sample's calibration and in the
// stored one, and an unknown measured with the same tube then gives the
// intensities of the tube as calibrated.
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
