// Quantification end to end on spectra made from the suite's physics: a
// stainless-steel family of three standards and two unknowns measured with
// a generated Rh tube spectrum; the standards' and unknowns' peaks fitted
// into intensities, and the unknowns' compositions solved by FP.
#include <gtest/gtest.h>

#include <cstdlib>

#include "assay/commands.h"
#include "assay/qntsample.h"
#include "caltest_support.h"
#include "command_runner.h"
#include "e2e_support.h"

namespace {

struct Sample {
  const char* name;
  std::vector<double> C;  // wt%, in the family's element order
};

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
    ASSERT_EQ(assaytest::RunToEnd(fit), 0) << u.name;

    struct Doc : assay::QntResultDocument {
      assay::QntSamples samples;
      assay::QntSamples& Samples() override { return samples; }
      void UpdateAllViews(long, int) override {}
      void SetModified() override {}
    } doc;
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

}  // namespace
