/*
 * Tests the solves that turn intensities into concentrations and thickness by running the problem
 * backwards: intensities are computed for a known composition, and the solve must return that
 * composition. The FP tests share a fixture in which MakeCal comes first, since it makes the
 * calculation handle that AddStandard, Measure and SetUpRecord then take from the end of calcs_.
 * The sample's intensities go in next, SetUpRecord copies them into the record, and CalcCThick or
 * CalcThick writes the answer back to the sample. The alpha tests need neither source nor handle,
 * because their intensities come from the model equation written out here. Other tests cover the
 * set-up helpers and the choice of standards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "calfixtures.h"
#include "material/alphareduction.h"
#include "material/fpbridge.h"
#include "material/fpreduction.h"
#include "physcore/physcore.h"
#include "velrix/context.h"
#include "velrix/source.h"

using namespace material;
using calfixtures::CalAnalyte;
using calfixtures::TestCal;
using calfixtures::TestSample;

namespace {

// The ELAM database of the source tree, the one the program ships.
std::string ElamPath() {
  return (std::filesystem::path(VELRIX_SOURCE_DIR) / "data/elements/ElamDB12.txt")
      .lexically_normal()
      .string();
}

// A 30 kV tube continuum after Kramers: spectral density (V - E) / E.
velrix::SourceStruct KramersTube() {
  velrix::SourceStruct source;
  source.voltage = 30.0;
  source.lines.clear();
  source.continuum.clear();
  // The density falls from 29 at 1 keV through 1 at 15 keV to about 0.008 at 29.75 keV, the last
  // point; at 30 keV it would be 0. The step of 0.25 is exact in binary, so the energies do not
  // drift.
  for (double e = 1.0; e < 30.0; e += 0.25) source.continuum.push_back({e, (30.0 - e) / e});
  return source;
}

// The scale plays the part of the instrument's sensitivity: Measure multiplies it in, and a solve
// can learn it only from a standard or from polynomial coefficients.
struct Line {
  const char* symbol;
  double peakKeV;    // K alpha
  double scale;      // the instrument's counts per unit of theoretical intensity
};

// An FP calibration of elements measured on one instrument, with one
// calculation handle shared by its analytes.
class FPBridge : public ::testing::Test {
protected:
  void SetUp() override {
    velrix::SetElementDatabasePath(ElamPath());
    source_ = InitSource(KramersTube(), &error_);
    ASSERT_NE(source_, 0) << error_;
  }
  // Calculations go before the source they were made with. Each entry of calcs_ is freed once
  // here, so a test that frees a handle itself must put a live one in its place.
  void TearDown() override {
    for (physcore::Handle h : calcs_) physcore::FreeCalculation(h);
    physcore::FreeSource(source_);
  }

  // Replaces lines_ and appends a handle, so after a second call Measure works for the new
  // calibration only. The reduction's settings are made before InitCalc, which is given the
  // finished calibration. Its result is checked with EXPECT because a fatal check cannot be used
  // in a function that returns a value.
  TestCal MakeCal(const std::vector<Line>& lines, bool thinFilm, CalcTypes calc) {
    lines_ = lines;
    TestCal cal;
    cal.name = "Alloys";
    for (const Line& l : lines) cal.Add(CalAnalyte(l.symbol, l.peakKeV, 0.3, "EDS"));
    cal.SetReduction(FundamentalParameters);
    auto& fp = dynamic_cast<FPReduction&>(*cal.GetReduction());
    fp.SetThinFilm(thinFilm);
    fp.SetCalcType(calc);
    fp.SetMaxSigma(1e-7);
    const physcore::Handle h = InitCalc(source_, "EDS", cal, 45.0, 45.0, &error_);
    EXPECT_NE(h, 0) << error_;
    calcs_.push_back(h);
    return cal;
  }

  // Measured intensities of a composition (wt%) and mass thickness (g/cm²,
  // 0 for bulk) by the forward model.
  std::vector<double> Measure(const std::vector<double>& C, double massThickness, bool secondary = true) {
    // Index i means both the analyte in the calculation and the entry in lines_; they agree
    // because MakeCal adds the analytes in the order of its lines. C needs a value for each
    // analyte, as all of them shape the matrix that each intensity is computed in.
    auto calc = physcore::GetCalculation(calcs_.back());
    std::atomic<bool> run{true};
    std::vector<double> I;
    for (unsigned i = 0; i < lines_.size(); ++i) {
      physcore::Intensity out;
      EXPECT_TRUE(calc->ComputeIntensity(run, i, C.data(), massThickness, secondary, nullptr, out));
      I.push_back(lines_[i].scale * out.Total());
    }
    return I;
  }

  // A standard of the calibration with its measured intensities.
  void AddStandard(TestCal& cal, const std::vector<double>& C, double thicknessCm = 0.0, double density = 1.0) {
    const unsigned s = static_cast<unsigned>(cal.AddStandard());
    BaseStandardCal& standard = cal.GetBaseCalStandard(s);
    standard.thickness = thicknessCm;
    standard.density = density;
    // A thickness of 0 means bulk. With a density, 1e-4 cm at 8.96 g/cm³ gives 8.96e-4 g/cm²; with
    // density 0 the thickness already is a mass thickness and is taken as it stands.
    const double mass = thicknessCm == 0.0 ? 0.0 : (density != 0.0 ? density * thicknessCm : thicknessCm);
    const std::vector<double> I = Measure(C, cal.IsThinFilm() ? mass : 0.0);
    for (unsigned i = 0; i < C.size(); ++i) {
      standard.SetC(i, C[i], 0.0);
      standard.SetI(i, I[i], 0.0);
    }
  }

  // The record of a sample as the callers set it up.
  void SetUpRecord(TestSample& sample, FPCalcHolder& holder, physcore::FPCalcStruct& record) {
    // SetDims comes first, as it sizes the holder's arrays and points the record at them;
    // InitStandard then copies the sample into those arrays. Intensities, given concentrations,
    // thickness and density must therefore be in the sample before this call, and the holder must
    // outlive the record. One instrument measures all analytes, so they share one handle.
    const BaseMaterialCal& cal = sample.GetBaseCalMatl();
    const auto& fp = dynamic_cast<const FPReduction&>(*cal.GetReduction());
    holder.SetDims(cal.GetNAnalytes(), record);
    ASSERT_TRUE(holder.InitStandard(sample.GetBaseCalStandard()));
    SetThickness(record, sample.GetBaseCalStandard(), fp.IsThinFilm());
    record.secondary = fp.GetSecondary();
    record.maxSigma = fp.GetMaxSigma();
    std::fill(holder.handles.begin(), holder.handles.end(), calcs_.back());
  }

  // The error is the counting error, the square root of the counts: 10000 counts get an error of
  // 100.
  void SetSampleI(TestSample& sample, const std::vector<double>& I) {
    for (unsigned i = 0; i < I.size(); ++i) sample.GetBaseCalStandard().SetI(i, I[i], std::sqrt(I[i]));
  }

  physcore::Handle source_ = 0;
  std::vector<physcore::Handle> calcs_;
  std::vector<Line> lines_;
  std::string error_;
};

// The scales differ, so a solve that gave one element the sensitivity of another would miss the
// composition.
const Line kFe{"Fe", 6.404, 1.0e3};
const Line kNi{"Ni", 7.478, 0.8e3};
const Line kCu{"Cu", 8.048, 1.2e3};
const Line kZn{"Zn", 8.639, 0.9e3};

TEST_F(FPBridge, BulkBinaryAlloysComeBackFromOneStandard) {
  // Standard and unknown differ widely in composition, so matrix effects do not cancel between
  // them and the solve has to compute them. These solves pass -1 where the film solves pass an
  // analyte index, since no thickness is wanted.
  const struct {
    Line a, b;
    std::vector<double> standard, unknown;
  } cases[] = {
      {kFe, kNi, {70.0, 30.0}, {40.0, 60.0}},
      {kCu, kZn, {60.0, 40.0}, {85.0, 15.0}},
  };
  for (const auto& c : cases) {
    TestCal cal = MakeCal({c.a, c.b}, false, CalcConcentrations);
    AddStandard(cal, c.standard);
    TestSample sample(cal);
    SetSampleI(sample, Measure(c.unknown, 0.0));
    FPCalcHolder holder;
    physcore::FPCalcStruct record;
    SetUpRecord(sample, holder, record);
    std::atomic<bool> run{true};
    ASSERT_TRUE(CalcCThick(run, record, -1, sample.Cal(), sample)) << c.a.symbol << ": " << sample.status;
    EXPECT_EQ(sample.status, "Success");
    EXPECT_GT(sample.iterations, 0);
    for (unsigned i = 0; i < 2; ++i) EXPECT_NEAR(sample.GetBaseCalStandard().GetC(i), c.unknown[i], 0.01) << c.a.symbol << i;
  }
}

// The standard factor is the standard's measured intensity over its
// theoretical one, so the standard's counting error enters the unknown's
// concentration errors as the unknown's own does.
TEST_F(FPBridge, ConcentrationErrorsHoldTheStandardsCountingError) {
  // Both arguments are relative errors, so 0.02 means 2 percent of each intensity. The result is
  // the pair of absolute concentration errors.
  auto errors = [&](double standardRel, double sampleRel) {
    TestCal cal = MakeCal({kCu, kZn}, false, CalcConcentrations);
    AddStandard(cal, {60.0, 40.0});
    BaseStandardCal& standard = cal.GetBaseCalStandard(0);
    for (unsigned i = 0; i < 2; ++i) standard.SetI(i, standard.GetI(i), standardRel * standard.GetI(i));
    TestSample sample(cal);
    const std::vector<double> I = Measure({63.0, 37.0}, 0.0);
    for (unsigned i = 0; i < 2; ++i) sample.GetBaseCalStandard().SetI(i, I[i], sampleRel * I[i]);
    FPCalcHolder holder;
    physcore::FPCalcStruct record;
    SetUpRecord(sample, holder, record);
    std::atomic<bool> run{true};
    EXPECT_TRUE(CalcCThick(run, record, -1, sample.Cal(), sample)) << sample.status;
    return std::vector<double>{sample.GetBaseCalStandard().GetCError(0), sample.GetBaseCalStandard().GetCError(1)};
  };
  const std::vector<double> none = errors(0.0, 0.0), sample = errors(0.0, 0.02), standard = errors(0.02, 0.0),
                            both = errors(0.02, 0.02);
  for (unsigned i = 0; i < 2; ++i) {
    EXPECT_EQ(none[i], 0.0) << i;
    // Without this check the comparisons below would also pass if the errors were all 0.
    ASSERT_GT(sample[i], 0.0) << i;
    EXPECT_NEAR(standard[i], sample[i], 1e-9 * sample[i]) << i;
    // Independent relative errors add in squares: 2 percent from the standard and 2 percent from
    // the sample make 2.83 percent, the square root of 2 times either one.
    EXPECT_NEAR(both[i], std::sqrt(2.0) * sample[i], 1e-9 * sample[i]) << i;
  }
}

TEST_F(FPBridge, DifferenceAnalyteNeedsNoMeasuredStandard) {
  // Ni takes the balance: its intensity is neither measured in the standard
  // nor in the sample, and the solve must not ask a standard for it.
  TestCal cal = MakeCal({kFe, kNi}, false, CalcConcentrations);
  cal.differenceAnalyte = "Ni";
  // The handle from MakeCal was made before Ni became the difference analyte, so it is replaced.
  // The new one takes the same slot, which keeps it at the end of calcs_ for Measure and keeps
  // TearDown from freeing the old one again.
  physcore::FreeCalculation(calcs_.back());
  calcs_.back() = InitCalc(source_, "EDS", cal, 45.0, 45.0, &error_);
  ASSERT_NE(calcs_.back(), 0) << error_;
  AddStandard(cal, {70.0, 30.0});
  cal.GetBaseCalStandard(0).SetI(1, 0.0, 0.0);
  TestSample sample(cal);
  // Only the Fe intensity is passed on. Ni gets 0 here as in the standard, so its 60 wt% can come
  // only from 100 less the 40 found for Fe.
  SetSampleI(sample, {Measure({40.0, 60.0}, 0.0)[0], 0.0});
  FPCalcHolder holder;
  physcore::FPCalcStruct record;
  SetUpRecord(sample, holder, record);
  std::atomic<bool> run{true};
  ASSERT_TRUE(CalcCThick(run, record, -1, sample.Cal(), sample)) << sample.status;
  EXPECT_NEAR(sample.GetBaseCalStandard().GetC(0), 40.0, 0.01);
  EXPECT_NEAR(sample.GetBaseCalStandard().GetC(1), 60.0, 0.01);
}

TEST_F(FPBridge, CalibrationPolynomialReplacesTheStandards) {
  TestCal cal = MakeCal({kFe, kNi}, false, CalcConcentrations);
  auto& fp = dynamic_cast<FPReduction&>(*cal.GetReduction());
  // The single coefficient states the counts per unit of theoretical intensity outright, 1000 for
  // Fe and 800 for Ni. These are the factors a standard would otherwise supply, so no AddStandard
  // call is needed.
  fp.GetAnalyte(0).coeffs = {kFe.scale};
  fp.GetAnalyte(1).coeffs = {kNi.scale};
  TestSample sample(cal);
  SetSampleI(sample, Measure({25.0, 75.0}, 0.0));
  FPCalcHolder holder;
  physcore::FPCalcStruct record;
  SetUpRecord(sample, holder, record);
  std::atomic<bool> run{true};
  ASSERT_TRUE(CalcCThick(run, record, -1, sample.Cal(), sample)) << sample.status;
  EXPECT_NEAR(sample.GetBaseCalStandard().GetC(0), 25.0, 0.01);
  EXPECT_NEAR(sample.GetBaseCalStandard().GetC(1), 75.0, 0.01);
}

TEST_F(FPBridge, ThinFilmThicknessFromOneAnalyte) {
  const double density = 8.96;           // g/cm³, copper
  const double thickness = 2.5e-4;       // cm
  // The same intensity is solved twice. With density 8.96 the answer is the length 2.5e-4 cm; with
  // density 0 it stays a mass thickness, 8.96 * 2.5e-4 = 2.24e-3 g/cm².
  const struct {
    double sampleDensity, expected;
  } cases[] = {{density, thickness}, {0.0, density * thickness}};
  for (const auto& c : cases) {
    TestCal cal = MakeCal({kCu}, true, CalcThickness);
    AddStandard(cal, {100.0}, 1.0e-4, density);
    TestSample sample(cal);
    // A pure thickness solve takes the composition as given, so it has to be in the sample
    // beforehand.
    sample.GetBaseCalStandard().SetC(0, 100.0, 0.0);
    sample.GetBaseCalStandard().density = c.sampleDensity;
    SetSampleI(sample, Measure({100.0}, density * thickness));
    FPCalcHolder holder;
    physcore::FPCalcStruct record;
    SetUpRecord(sample, holder, record);
    std::atomic<bool> run{true};
    ASSERT_TRUE(CalcThick(run, record, 0, sample.Cal(), sample)) << sample.status;
    EXPECT_EQ(sample.status, "Success");
    EXPECT_NEAR(sample.GetBaseCalStandard().thickness, c.expected, 1e-3 * c.expected) << c.sampleDensity;
    EXPECT_GT(sample.GetBaseCalStandard().thicknessError, 0.0);
  }
}

TEST_F(FPBridge, FilmCompositionAndThicknessTogether) {
  const double density = 8.0;
  TestCal cal = MakeCal({kFe, kNi}, true, CalcConcentrationsAndThickness);
  AddStandard(cal, {50.0, 50.0}, 1.25e-4, density);
  TestSample sample(cal);
  sample.GetBaseCalStandard().density = density;
  // The film's mass thickness is 8 * 2e-4 = 1.6e-3 g/cm² against 1e-3 for the standard. The
  // density set above lets the solve report the result in cm.
  SetSampleI(sample, Measure({30.0, 70.0}, density * 2.0e-4));
  FPCalcHolder holder;
  physcore::FPCalcStruct record;
  SetUpRecord(sample, holder, record);
  std::atomic<bool> run{true};
  ASSERT_TRUE(CalcCThick(run, record, 1, sample.Cal(), sample)) << sample.status;
  EXPECT_NEAR(sample.GetBaseCalStandard().GetC(0), 30.0, 0.05);
  EXPECT_NEAR(sample.GetBaseCalStandard().GetC(1), 70.0, 0.05);
  EXPECT_NEAR(sample.GetBaseCalStandard().thickness, 2.0e-4, 2.0e-4 * 1e-3);
}

TEST_F(FPBridge, StoppedAndFailingSolvesReportTheirCodeAndKeepTheSample) {
  // Each case spoils one thing: the run flag, the standard or the counts. The intensities of the
  // last case are simply never set, and its standard is present so that the missing counts are
  // what stops the solve.
  const struct {
    const char* what;
    bool run, withStandard, zeroIntensities;
    const char* status;
  } cases[] = {
      {"stopped", false, true, false, "The computation was stopped"},
      {"no standard", true, false, false, "Error computing standard reference intensities"},
      {"no counts", true, true, true, "Total count rate is zero"},
  };
  for (const auto& c : cases) {
    TestCal cal = MakeCal({kFe, kNi}, false, CalcConcentrations);
    if (c.withStandard) AddStandard(cal, {70.0, 30.0});
    TestSample sample(cal);
    if (!c.zeroIntensities) SetSampleI(sample, Measure({40.0, 60.0}, 0.0));
    sample.GetBaseCalStandard().SetC(0, -1.0, 0.0);  // a value no solve would give
    FPCalcHolder holder;
    physcore::FPCalcStruct record;
    SetUpRecord(sample, holder, record);
    std::atomic<bool> run{c.run};
    EXPECT_FALSE(CalcCThick(run, record, -1, sample.Cal(), sample)) << c.what;
    EXPECT_EQ(sample.status, c.status) << c.what;
    if (!c.run) {
      EXPECT_EQ(sample.GetBaseCalStandard().GetC(0), -1.0) << c.what;
    }
  }
  // A thickness solve stopped before it began.
  TestCal cal = MakeCal({kCu}, true, CalcThickness);
  AddStandard(cal, {100.0}, 1.0e-4, 8.96);
  TestSample sample(cal);
  sample.GetBaseCalStandard().SetC(0, 100.0, 0.0);
  // A thickness of 7 serves as a marker: it must still be there when the run flag was false from
  // the start.
  sample.GetBaseCalStandard().thickness = 7.0;
  SetSampleI(sample, Measure({100.0}, 1e-3));
  FPCalcHolder holder;
  physcore::FPCalcStruct record;
  SetUpRecord(sample, holder, record);
  std::atomic<bool> run{false};
  EXPECT_FALSE(CalcThick(run, record, 0, sample.Cal(), sample));
  EXPECT_EQ(sample.status, "The computation was stopped");
  EXPECT_EQ(sample.GetBaseCalStandard().thickness, 7.0);
}

TEST_F(FPBridge, RefusesARecordThatDoesNotFitTheCalibration) {
  TestCal cal = MakeCal({kFe, kNi}, false, CalcConcentrations);
  AddStandard(cal, {70.0, 30.0});
  TestSample sample(cal);
  SetSampleI(sample, Measure({40.0, 60.0}, 0.0));
  std::atomic<bool> run{true};
  FPCalcHolder holder;
  physcore::FPCalcStruct record;
  holder.SetDims(3, record);  // one analyte too many
  EXPECT_FALSE(CalcCThick(run, record, -1, sample.Cal(), sample));
  EXPECT_EQ(sample.status, "Invalid computations passed to FP routines");
  // This sizes the holder for two analytes again, so the next refusal comes from the analyte
  // index: 2 is one past the last.
  SetUpRecord(sample, holder, record);
  EXPECT_FALSE(CalcThick(run, record, 2, sample.Cal(), sample));
  // The record still fits, but the calibration no longer has an FP reduction, so the solve must
  // refuse it.
  sample.Cal().SetReduction(LachanceTraill);
  EXPECT_FALSE(CalcCThick(run, record, -1, sample.Cal(), sample));
  EXPECT_EQ(sample.status, "Invalid computations passed to FP routines");
}

TEST_F(FPBridge, InitCalcMeasuresOnlyTheInstrumentsAnalytes) {
  TestCal cal;
  cal.Add(CalAnalyte("Fe", 6.404, 0.3, "EDS"));
  // This analyte belongs to another instrument than the one passed to InitCalc. It keeps its index
  // in the calculation but gets no peak and counts as unmeasured.
  cal.Add(CalAnalyte("Ni", 7.478, 0.3, "EDS 2"));
  cal.InsertKnown(0, KnownConstituent("Si1O2", 10.0));
  const physcore::Handle h = InitCalc(source_, "EDS", cal, 45.0, 40.0, &error_);
  ASSERT_NE(h, 0) << error_;
  calcs_.push_back(h);
  auto calc = physcore::GetCalculation(h);
  EXPECT_EQ(calc->GetAnalyte(0).peakEnergy, 6.404);
  EXPECT_TRUE(calc->GetAnalyte(0).measured);
  EXPECT_EQ(calc->GetAnalyte(1).peakEnergy, 0.0);
  EXPECT_EQ(calc->GetAnalyte(1).peakWidth, 0.0);
  EXPECT_FALSE(calc->GetAnalyte(1).measured);
  EXPECT_DOUBLE_EQ(calc->GetKnownSum(), 10.0);

  // Qq is no element symbol, so InitCalc has to return 0 with a message. There is then no handle
  // to add to calcs_.
  cal.Add(CalAnalyte("Qq"));
  EXPECT_EQ(InitCalc(source_, "EDS", cal, 45.0, 40.0, &error_), 0);
  EXPECT_FALSE(error_.empty());
}

TEST(FPBridgeSetUp, SetThicknessGivesMassThicknessOnlyForThinFilms) {
  // The thickness error becomes relative: 1e-6 over 1e-4 is 1e-2, and 1e-4 over 2e-3 is 5e-2. A
  // thickness of 0 gives 0 and not a division by zero. The record starts at 99 in both fields, so
  // the zeros show that they are written for bulk samples too.
  const struct {
    bool thin;
    double thickness, error, density, mass, relative;
  } cases[] = {
      {false, 1e-4, 1e-6, 8.9, 0.0, 0.0},
      {true, 1e-4, 1e-6, 8.9, 8.9e-4, 1e-2},
      {true, 2e-3, 1e-4, 0.0, 2e-3, 5e-2},
      {true, 0.0, 1e-6, 8.9, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    BaseStandardCal s(1);
    s.thickness = c.thickness;
    s.thicknessError = c.error;
    s.density = c.density;
    physcore::FPCalcStruct record;
    record.massThickness = record.thicknessError = 99.0;
    SetThickness(record, s, c.thin);
    EXPECT_DOUBLE_EQ(record.massThickness, c.mass) << c.thin << " " << c.density;
    EXPECT_DOUBLE_EQ(record.thicknessError, c.relative) << c.thin << " " << c.density;
  }
}

TEST(FPBridgeSetUp, HolderPointsTheRecordAtItsArraysAndTakesMatchingStandards) {
  FPCalcHolder holder;
  physcore::FPCalcStruct record;
  // The record holds plain pointers into the holder's vectors, so filling the holder changes what
  // the record shows. The checks below read through the record for that reason.
  holder.SetDims(2, record);
  EXPECT_EQ(record.n, 2u);
  EXPECT_EQ(record.I, holder.I.data());
  EXPECT_EQ(record.result, holder.result.data());
  BaseStandardCal s(2);
  s.SetC(1, 30.0, 0.3);
  s.SetI(1, 500.0, 5.0);
  // A leftover result has to be cleared when the next standard is taken in.
  holder.result[1] = 7.0;
  ASSERT_TRUE(holder.InitStandard(s));
  EXPECT_EQ(record.C[1], 30.0);
  EXPECT_EQ(record.CErr[1], 0.3);
  EXPECT_EQ(record.I[1], 500.0);
  EXPECT_EQ(record.IErr[1], 5.0);
  EXPECT_EQ(record.result[1], 0.0);
  EXPECT_FALSE(holder.InitStandard(BaseStandardCal(3)));

  // The copy owns arrays of its own, while the record goes on pointing at those of the original.
  FPCalcHolder copy = holder;
  EXPECT_EQ(copy.I, holder.I);
  EXPECT_NE(copy.I.data(), holder.I.data());

  StndPt point;
  EXPECT_EQ(point.analyte, -1);
  EXPECT_EQ(point.use, 0);
  EXPECT_TRUE(point.name.empty());
}

TEST(FPBridgeSetUp, NearestStandardByIntensity) {
  TestCal cal;
  cal.Add(CalAnalyte("Fe"));
  // A standard counts only if both its intensity and its concentration are nonzero. So 0 finds
  // standard 0 and not standard 3, whose intensity is 0, and 480 finds standard 4 and not standard
  // 2, which has the same 500 counts but no concentration. At 200, halfway between 100 and 300,
  // the earlier standard wins.
  const struct {
    double I, C;
  } standards[] = {{100.0, 10.0}, {300.0, 30.0}, {500.0, 0.0}, {0.0, 50.0}, {500.0, 50.0}};
  for (const auto& s : standards) {
    const unsigned k = static_cast<unsigned>(cal.AddStandard());
    cal.GetBaseCalStandard(k).SetC(0, s.C, 0.0);
    cal.GetBaseCalStandard(k).SetI(0, s.I, 0.0);
  }
  const struct {
    double x;
    int expected;
  } cases[] = {{0.0, 0}, {190.0, 0}, {200.0, 0}, {210.0, 1}, {480.0, 4}, {1e6, 4}};
  for (const auto& c : cases) EXPECT_EQ(FindNearestStandard(cal, 0, c.x), c.expected) << c.x;
  EXPECT_EQ(FindNearestStandard(TestCal(), 0, 100.0), -1);
}

// --- Alpha solves ---------------------------------------------------------------

struct AlphaCase {
  const char* what;
  ReductionTypes type;
  std::vector<double> C;                    // the composition to recover, wt%
  std::vector<std::vector<double>> alphas;  // alphas[i][j]
  std::vector<double> slope;                // instrument polynomial 0 + b I
  double beta01;                            // beta (0, 1) of analyte 0
};

// I_i = C_i / (b_i M_i(C)), the model term written out for these cases.
std::vector<double> AlphaIntensities(const AlphaCase& c) {
  std::vector<double> I;
  for (size_t i = 0; i < c.C.size(); ++i) {
    double m = 1.0;
    for (size_t j = 0; j < c.C.size(); ++j) m += c.alphas[i][j] * c.C[j];
    // The beta terms act on analyte 0 only. For 40 and 60 wt% the sum so far is 1 + 0.01 * 60 =
    // 1.6; this term adds 1e-4 * 40 * 60 = 0.24, and the next one, for its own model, 0.5 * 60 /
    // 41, about 0.73.
    if (i == 0 && c.type == ClaisseQuintin) m += c.beta01 * c.C[0] * c.C[1];
    if (i == 0 && c.type == RasberryHeinrich) m += c.beta01 * c.C[1] / (1.0 + c.C[0]);
    I.push_back(c.C[i] / (c.slope[i] * m));
  }
  return I;
}

// The intensities are left unset for the caller to fill in, which the zero-count test relies on.
// The analytes are added first, because the loop below indexes the reduction by them.
TestSample AlphaSample(const AlphaCase& c) {
  TestCal cal;
  const char* symbols[] = {"Fe", "Ni", "Cr"};
  for (size_t i = 0; i < c.C.size(); ++i) cal.Add(CalAnalyte(symbols[i]));
  cal.SetReduction(c.type);
  auto& alpha = dynamic_cast<AlphaReduction&>(*cal.GetReduction());
  for (unsigned i = 0; i < c.C.size(); ++i) {
    AlphaAnalyte& a = alpha.GetAnalyte(i);
    a.instr = {0.0, c.slope[i], 0.0};
    for (unsigned j = 0; j < c.C.size(); ++j) a.alphas[j] = c.alphas[i][j];
  }
  if (c.type == ClaisseQuintin) alpha.GetAnalyte(0).betas.At(0, 1) = c.beta01;
  if (c.type == RasberryHeinrich) alpha.GetAnalyte(0).betas.At(0, 1) = c.beta01;
  return TestSample(cal);
}

TEST(CalcAlpha, RecoversTheCompositionOfEachModel) {
  const AlphaCase cases[] = {
      {"LT 2", LachanceTraill, {40.0, 60.0}, {{0.0, 0.01}, {0.005, 0.0}}, {0.02, 0.03}, 0.0},
      {"LT 3",
       LachanceTraill,
       {20.0, 30.0, 50.0},
       {{0.0, 0.01, 0.02}, {0.005, 0.0, -0.003}, {0.004, 0.002, 0.0}},
       {0.01, 0.02, 0.015},
       0.0},
      {"CQ 2", ClaisseQuintin, {40.0, 60.0}, {{0.0, 0.01}, {0.005, 0.0}}, {0.02, 0.03}, 1e-4},
      {"RH 2", RasberryHeinrich, {40.0, 60.0}, {{0.0, 0.01}, {0.005, 0.0}}, {0.02, 0.03}, 0.5},
  };
  for (const auto& c : cases) {
    TestSample sample = AlphaSample(c);
    const std::vector<double> I = AlphaIntensities(c);
    for (unsigned i = 0; i < I.size(); ++i) sample.GetBaseCalStandard().SetI(i, I[i], 0.0);
    std::atomic<bool> run{true};
    ASSERT_TRUE(CalcAlpha(run, sample)) << c.what << ": " << sample.status;
    EXPECT_EQ(sample.status, "Success") << c.what;
    EXPECT_EQ(sample.warnings, "No warnings") << c.what;
    for (unsigned i = 0; i < I.size(); ++i) {
      EXPECT_NEAR(sample.GetBaseCalStandard().GetC(i), c.C[i], 1e-3) << c.what << " " << i;
      EXPECT_EQ(sample.GetBaseCalStandard().GetCError(i), 0.0) << c.what << " " << i;
    }
  }
  // The first case by hand: C0 = 0.02 I0 (1 + 0.01 C1), C1 = 0.03 I1 (1 + 0.005 C0).
  const std::vector<double> I = AlphaIntensities(cases[0]);
  // 40 / (0.02 * 1.6) = 1250 and 60 / (0.03 * 1.2) = 1666.67. This checks the helper itself, which
  // the recovery above takes for granted.
  EXPECT_NEAR(I[0], 1250.0, 1e-9);
  EXPECT_NEAR(I[1], 5000.0 / 3.0, 1e-9);
}

TEST(CalcAlpha, ZeroCountsStoppedAndNoAlphaModel) {
  const AlphaCase c{"LT 2", LachanceTraill, {40.0, 60.0}, {{0.0, 0.01}, {0.005, 0.0}}, {0.02, 0.03}, 0.0};
  std::atomic<bool> run{true};
  // No intensities are set, so the total is 0. The 12 wt% set next is a marker that a refused
  // solve must leave alone.
  TestSample zero = AlphaSample(c);
  zero.GetBaseCalStandard().SetC(0, 12.0, 0.0);
  EXPECT_FALSE(CalcAlpha(run, zero));
  EXPECT_EQ(zero.status, "Total counts cannot be 0");
  EXPECT_EQ(zero.GetBaseCalStandard().GetC(0), 12.0);
  EXPECT_EQ(zero.warnings, "No warnings");

  TestSample stopped = AlphaSample(c);
  const std::vector<double> I = AlphaIntensities(c);
  for (unsigned i = 0; i < 2; ++i) stopped.GetBaseCalStandard().SetI(i, I[i], 0.0);
  stopped.GetBaseCalStandard().SetC(0, 12.0, 0.0);
  std::atomic<bool> halt{false};
  EXPECT_FALSE(CalcAlpha(halt, stopped));
  EXPECT_EQ(stopped.status, "The computation was stopped");
  EXPECT_EQ(stopped.GetBaseCalStandard().GetC(0), 12.0);

  TestCal fp;
  fp.Add(CalAnalyte("Fe"));
  fp.SetReduction(FundamentalParameters);
  TestSample notAlpha(fp);
  // The count is nonzero so that the refusal comes from the reduction type and not from the check
  // for zero counts.
  notAlpha.GetBaseCalStandard().SetI(0, 10.0, 0.0);
  EXPECT_FALSE(CalcAlpha(run, notAlpha));
  EXPECT_EQ(notAlpha.status, "Invalid computations passed to FP routines");
}

}  // namespace

TEST(FPBridgeSetUp, StandardFactorSetsStartEmptyAndAreFoundByTheirStandard) {
  StndFactsSet fresh(3);
  EXPECT_EQ(fresh.standard, (std::vector<int>{-1, -1, -1}));
  EXPECT_EQ(fresh.factor, (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_EQ(fresh.factorError, (std::vector<double>{0.0, 0.0, 0.0}));

  // Set 0 keeps its -1 entries, which mean that no standard has been chosen. A search for -1
  // therefore finds the first set still free for that analyte, and a standard that is in no set
  // gives -1 as the result.
  std::vector<StndFactsSet> sets(3, StndFactsSet(2));
  sets[1].standard = {4, 2};
  sets[2].standard = {4, 7};
  EXPECT_EQ(StndFactsSet::FindStandard(sets, 0, 4), 1);  // the first of two matches
  EXPECT_EQ(StndFactsSet::FindStandard(sets, 1, 7), 2);
  EXPECT_EQ(StndFactsSet::FindStandard(sets, 1, -1), 0);
  EXPECT_EQ(StndFactsSet::FindStandard(sets, 1, 5), -1);
  EXPECT_EQ(StndFactsSet::FindStandard(sets, 2, -1), -1);  // beyond every set's analytes
  EXPECT_EQ(StndFactsSet::FindStandard({}, 0, -1), -1);
}
