// Sources, calculations and the intensity of a line group.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "test_support.h"

namespace physcore::testing {
namespace {

FPAnalyteStruct Analyte(const std::string& symbol, const std::string& formula = "") {
  const Peak p = KAlpha(symbol);
  return {p.energy, p.width, symbol, formula, ""};
}

struct SourceCase {
  const char* what;
  double kv;
  std::vector<FPSourcePt> continuum, lines;
  int type;
};

TEST(Source, BadSpectraAndNonXRaySourcesGiveNoHandleAndAReason) {
  const std::vector<SourceCase> cases = {
      {"descending energies", 40, {{10, 1}, {5, 1}}, {}, kXRaySource},
      {"negative intensity", 40, {{5, 1}, {10, -1}}, {}, kXRaySource},
      {"nothing excites", 40, {{5, 0}, {10, 0}}, {}, kXRaySource},
      {"bad line", 40, {}, {{-1, 1}}, kXRaySource},
      {"electron source", 40, {{5, 1}, {10, 1}}, {}, kElectronSource},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(AllocateSource(c.kv, c.continuum, c.lines, c.type, &error), 0) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(Source, ContinuumIsCutAtTheTubeVoltage) {
  const Source s(20.0, {{10, 1}, {30, 3}}, {});
  ASSERT_EQ(s.Continuum().size(), 2u);
  EXPECT_DOUBLE_EQ(s.Continuum().back().energy, 20.0);
  EXPECT_DOUBLE_EQ(s.DensityAt(20.0), 2.0);
  EXPECT_DOUBLE_EQ(s.DensityAt(25.0), 0.0);
}

TEST(Handles, FreeingNoneOrUnknownHandlesIsHarmlessAndSourceZeroIsAccepted) {
  FreeSource(0);
  FreeCalculation(0);
  FreeSource(987654);
  FreeCalculation(987654);
  const FPAnalyteStruct an = Analyte("Fe");
  const Handle h = AllocateCalculation(45, 45, 0, std::span(&an, 1), {}, "", 100.0, Database());
  ASSERT_NE(h, 0);
  EXPECT_TRUE(IsCalcAllocated(h));
  // Without a source the calculation answers composition questions only.
  double c = 100.0;
  Intensity it;
  EXPECT_GT(GetCalculation(h)->ComputeMu(10.0, &c), 0.0);
  EXPECT_FALSE(GetCalculation(h)->ComputeIntensity(Running(), 0, &c, 0.0, false, nullptr, it));
  // A copy bound to a source computes.
  const Handle src = MonoSource(17.4);
  const CalcStruct bound(*GetCalculation(h), GetSource(src));
  EXPECT_TRUE(bound.ComputeIntensity(Running(), 0, &c, 0.0, false, nullptr, it));
  EXPECT_GT(it.primary, 0.0);
  FreeCalculation(h);
  EXPECT_FALSE(IsCalcAllocated(h));
  FreeCalculation(h);
  FreeSource(src);
}

TEST(Handles, IsCalcUsedFindsEarlierOccurrencesOnly) {
  const Handle handles[] = {5, 7, 5, 9};
  EXPECT_FALSE(IsCalcUsed(handles, 0, 5));
  EXPECT_FALSE(IsCalcUsed(handles, 1, 7));
  EXPECT_TRUE(IsCalcUsed(handles, 2, 5));
  EXPECT_FALSE(IsCalcUsed(handles, 3, 9));
}

TEST(Calculation, BadInputGivesNoHandleAndAReason) {
  const FPAnalyteStruct good = Analyte("Fe");
  const FPAnalyteStruct unknown{6.4, 0.3, "Xx", "", ""};
  const FPAnalyteStruct notInFormula{6.4, 0.3, "Fe", "Ni", ""};
  const FPKnownStruct badFormula{"SiO2", 10.0};  // "SiO" is no element: formulas split at digits
  const Handle src = MonoSource(17.4);
  std::string error;
  EXPECT_EQ(AllocateCalculation(45, 45, src, std::span(&unknown, 1), {}, "", 100, Database(), &error), 0);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(AllocateCalculation(45, 45, src, std::span(&notInFormula, 1), {}, "", 100, Database(), &error), 0);
  EXPECT_EQ(AllocateCalculation(45, 45, src, std::span(&good, 1), std::span(&badFormula, 1), "", 100, Database(), &error), 0);
  EXPECT_EQ(AllocateCalculation(0, 45, src, std::span(&good, 1), {}, "", 100, Database(), &error), 0);
  EXPECT_EQ(AllocateCalculation(45, 45, 424242, std::span(&good, 1), {}, "", 100, Database(), &error), 0);
  FreeSource(src);
}

TEST(Calculation, CompoundAnalyteCountsItsElementAndItsOxygenJoinsTheMatrix) {
  // 50 wt% Fe2O3 + 50 wt% Si1O2 as analytes equals the same elements as knowns.
  const FPAnalyteStruct oxides[] = {Analyte("Fe", "Fe2O3"), {1.74, 0.1, "Si", "Si1O2", ""}};
  const Handle a = AllocateCalculation(45, 45, 0, oxides, {}, "", 100, Database());
  const auto* db = Database().get();
  const double aFe = db->GetElement("Fe")->A, aO = db->GetElement("O")->A, aSi = db->GetElement("Si")->A;
  const double fe = 50.0 * 2 * aFe / (2 * aFe + 3 * aO), si = 50.0 * aSi / (aSi + 2 * aO);
  const FPKnownStruct elements[] = {{"Fe", fe}, {"Si", si}, {"O", 100.0 - fe - si}};
  const Handle b = AllocateCalculation(45, 45, 0, {}, elements, "", 100, Database());
  const double C[] = {50.0, 50.0};
  for (double e : {2.0, 6.4, 17.4})
    EXPECT_NEAR(GetCalculation(a)->ComputeMu(e, C), GetCalculation(b)->ComputeMu(e, nullptr), 1e-9 * GetCalculation(b)->ComputeMu(e, nullptr));
  EXPECT_EQ(GetCalculation(a)->FindAnPos("Fe2O3"), 0);
  EXPECT_EQ(GetCalculation(a)->FindAnPos("Si"), 1);
  EXPECT_EQ(GetCalculation(a)->FindAnPos("Ni"), -1);
  FreeCalculation(a);
  FreeCalculation(b);
}

class LineGroup : public ::testing::Test {
 protected:
  void SetUp() override {
    src_ = TubeSource();
    const FPAnalyteStruct an[] = {Analyte("Fe"), Analyte("Cr"), Analyte("Ni")};
    calc_ = AllocateCalculation(45, 45, src_, an, {}, "", 100, Database());
    ASSERT_NE(calc_, 0);
  }
  void TearDown() override {
    FreeCalculation(calc_);
    FreeSource(src_);
  }
  Intensity At(unsigned i, std::vector<double> C, double T, bool sec) {
    Intensity it;
    EXPECT_TRUE(GetCalculation(calc_)->ComputeIntensity(Running(), i, C.data(), T, sec, nullptr, it));
    return it;
  }
  Handle src_ = 0, calc_ = 0;
};

TEST_F(LineGroup, ThinFilmsAreLinearInMassThicknessAndThickOnesSaturate) {
  const std::vector<double> C = {50, 20, 30};
  for (unsigned i = 0; i < 3; ++i) {
    const double t1 = At(i, C, 1e-7, true).Total(), t2 = At(i, C, 2e-7, true).Total();
    EXPECT_NEAR(t2 / t1, 2.0, 2e-4) << i;
    EXPECT_NEAR(At(i, C, 1.0, true).Total(), At(i, C, 0.0, true).Total(), 1e-9 * At(i, C, 0.0, true).Total()) << i;
  }
}

TEST_F(LineGroup, SecondaryEnhancementOnlyRaisesAndNeedsHigherEnergyLines) {
  // Fe in Fe-Cr: no Cr line lies above the Fe K edge, so nothing changes.
  EXPECT_EQ(At(0, {60, 40, 0}, 0.0, true).secondary, 0.0);
  EXPECT_DOUBLE_EQ(At(0, {60, 40, 0}, 0.0, true).Total(), At(0, {60, 40, 0}, 0.0, false).Total());
  // Cr in Fe-Cr-Ni is raised by Fe and Ni K lines, in bulk and in films.
  for (double T : {0.0, 1e-4, 1e-3}) {
    const Intensity with = At(1, {60, 20, 20}, T, true);
    EXPECT_GT(with.secondary, 0.0) << T;
    EXPECT_DOUBLE_EQ(with.primary, At(1, {60, 20, 20}, T, false).primary) << T;
  }
  // A thin film keeps less of its secondary radiation than a bulk sample.
  const Intensity film = At(1, {60, 20, 20}, 1e-4, true), bulk = At(1, {60, 20, 20}, 0.0, true);
  EXPECT_LT(film.secondary / film.primary, bulk.secondary / bulk.primary);
}

// An infinite mass thickness is a bulk sample, in every intensity call and
// in the layer-to-layer excitation; NaN and negative ones are refused.
TEST_F(LineGroup, InfiniteMassThicknessIsComputedAsBulk) {
  const std::vector<double> C = {50, 20, 30};
  const double inf = std::numeric_limits<double>::infinity();
  const auto calc = GetCalculation(calc_);
  for (unsigned i = 0; i < 3; ++i) {
    const Intensity bulk = At(i, C, 0.0, true);
    Intensity it;
    ASSERT_TRUE(calc->ComputeIntensity(Running(), i, C.data(), inf, true, nullptr, it)) << i;
    EXPECT_EQ(it.Total(), bulk.Total()) << i;
    std::vector<Intensity> all(3);
    ASSERT_TRUE(calc->ComputeIntensities(Running(), C.data(), inf, true, FPEffects{}, nullptr, all.data())) << i;
    EXPECT_EQ(all[i].Total(), bulk.Total()) << i;
    for (const double bad : {-1e-3, std::numeric_limits<double>::quiet_NaN(), -inf})
      EXPECT_FALSE(calc->ComputeIntensity(Running(), i, C.data(), bad, true, nullptr, it)) << i << " " << bad;
  }
}

TEST_F(LineGroup, ClearedRunFlagStopsTheComputation) {
  std::atomic<bool> stop{false};
  const double C[] = {50, 20, 30};
  Intensity it;
  EXPECT_FALSE(GetCalculation(calc_)->ComputeIntensity(stop, 0, C, 0.0, true, nullptr, it));
}

// A material set up again for the next sample shares the tables of the
// last set-ups only where every input and the beam's spectrum are the same:
// each calculation keeps the source it was given, and any difference in
// the inputs or the spectrum is computed anew.
TEST(Calculation, SetUpAgainSharesTablesOnlyForTheSameInputsAndSpectrum) {
  const FPAnalyteStruct an[] = {Analyte("Fe"), Analyte("Cr")};
  const double C[] = {60, 30};
  const auto intensity = [&](Handle src, double knownWeight, double incidence) {
    const FPKnownStruct k[] = {{"Ni", knownWeight}};
    const Handle h = AllocateCalculation(incidence, 45, src, an, k, "", 100, Database());
    EXPECT_NE(h, 0);
    const auto calc = GetCalculation(h);
    EXPECT_EQ(calc->GetSource(), GetSource(src));
    Intensity it;
    EXPECT_TRUE(calc->ComputeIntensity(Running(), 1, C, 0.0, true, nullptr, it));
    FreeCalculation(h);
    return it.Total();
  };
  const Handle tube = TubeSource(), sameSpectrum = TubeSource(), mono = MonoSource(17.4);
  const double first = intensity(tube, 10.0, 45);
  EXPECT_EQ(intensity(sameSpectrum, 10.0, 45), first);
  EXPECT_EQ(intensity(tube, 10.0, 45), first);
  EXPECT_NE(intensity(mono, 10.0, 45), first);
  EXPECT_NE(intensity(tube, 5.0, 45), first);
  EXPECT_NE(intensity(tube, 10.0, 50), first);
  // The first set-up again, after the others: still the same.
  EXPECT_EQ(intensity(sameSpectrum, 10.0, 45), first);
  FreeSource(tube);
  FreeSource(sameSpectrum);
  FreeSource(mono);
}

// An evaluation keeps what its analytes share for the next call on the
// same thread; a call that differs from the last in any input (composition,
// thickness, secondary, effects, the transmission above, the calculation)
// gets the intensity of its own inputs, as a thread that computed nothing
// before gets it.
TEST(Calculation, AnIntensityAskedRightAfterAnotherIsThatOfItsOwnInputs) {
  const FPAnalyteStruct an[] = {Analyte("Fe"), Analyte("Cr"), Analyte("Ni")};
  const Handle tube = TubeSource(), mono = MonoSource(17.4);
  const Handle h = AllocateCalculation(45, 45, tube, an, {}, "", 100, Database());
  const Handle onMono = AllocateCalculation(45, 45, mono, an, {}, "", 100, Database());
  ASSERT_NE(h, 0);
  ASSERT_NE(onMono, 0);
  const auto calc = GetCalculation(h), monoCalc = GetCalculation(onMono);
  const AttenuationStruct half(*calc, [](double) { return 0.5; }), most(*calc, [](double) { return 0.8; });
  FPEffects noTertiary;
  noTertiary.tertiary = false;
  struct Case {
    const char* what;
    const CalcStruct* calc;
    std::vector<double> C;
    double T;
    bool secondary;
    FPEffects fx;
    const AttenuationStruct* table;
  };
  const std::vector<Case> cases = {
      {"start", calc.get(), {60, 20, 20}, 0.0, true, {}, nullptr},
      {"composition", calc.get(), {60, 20, 20.000001}, 0.0, true, {}, nullptr},
      {"film", calc.get(), {60, 20, 20.000001}, 1e-3, true, {}, nullptr},
      {"effects", calc.get(), {60, 20, 20.000001}, 1e-3, true, noTertiary, nullptr},
      {"no secondary", calc.get(), {60, 20, 20.000001}, 1e-3, false, noTertiary, nullptr},
      {"under a layer", calc.get(), {60, 20, 20.000001}, 1e-3, false, noTertiary, &half},
      {"under another", calc.get(), {60, 20, 20.000001}, 1e-3, false, noTertiary, &most},
      {"another beam", monoCalc.get(), {60, 20, 20.000001}, 1e-3, false, noTertiary, nullptr},
      {"the first again", calc.get(), {60, 20, 20}, 0.0, true, {}, nullptr},
  };
  const auto compute = [](const Case& c, unsigned i) {
    Intensity it;
    EXPECT_TRUE(c.calc->ComputeIntensity(Running(), i, c.C.data(), c.T, c.secondary, c.fx, c.table, it)) << c.what;
    return it;
  };
  for (const Case& c : cases)
    for (unsigned i = 0; i < 3; ++i) {
      const Intensity here = compute(c, 2 - i);  // the last analyte first, the others after it
      Intensity fresh;
      std::thread([&] { fresh = compute(c, 2 - i); }).join();
      EXPECT_EQ(here.primary, fresh.primary) << c.what << " " << i;
      EXPECT_EQ(here.Total(), fresh.Total()) << c.what << " " << i;
    }
  // The next calculation set up after the last was freed computes on its
  // own tables.
  const std::vector<double> C = {60, 20, 20};
  Intensity before;
  ASSERT_TRUE(calc->ComputeIntensity(Running(), 0, C.data(), 0.0, true, nullptr, before));
  FreeCalculation(h);
  const FPAnalyteStruct other[] = {Analyte("Fe"), Analyte("Cr"), Analyte("Cu")};
  const Handle next = AllocateCalculation(45, 45, tube, other, {}, "", 100, Database());
  Intensity after, fresh;
  ASSERT_TRUE(GetCalculation(next)->ComputeIntensity(Running(), 0, C.data(), 0.0, true, nullptr, after));
  std::thread([&] { GetCalculation(next)->ComputeIntensity(Running(), 0, C.data(), 0.0, true, nullptr, fresh); })
      .join();
  EXPECT_EQ(after.Total(), fresh.Total());
  EXPECT_NE(after.Total(), before.Total());
  FreeCalculation(next);
  FreeCalculation(onMono);
  FreeSource(tube);
  FreeSource(mono);
}

TEST(Penetration, DepthIsTheNinetyNinePercentDepthOfOneOverMu) {
  const FPKnownStruct steel[] = {{"Fe", 70.0}, {"Ni", 30.0}};
  const auto calc = std::make_shared<CalcStruct>(
      CalcStruct::Inputs{45, 45, {}, {steel[0], steel[1]}, "", 100.0}, nullptr, Database());
  for (double e : {5.0, 8.0, 15.0, 30.0}) {
    double depth = 0.0;
    ASSERT_TRUE(ComputePenetration(e, steel, "", 100.0, depth, Database()));
    EXPECT_NEAR(depth * calc->ComputeMu(e, nullptr), std::log(100.0), 1e-9) << e;
    // The difference constituent takes the balance: Ni as the rest of 100.
    const FPKnownStruct withDifference[] = {{"Fe", 70.0}, {"Ni", 0.0}};
    double d2 = 0.0;
    ASSERT_TRUE(ComputePenetration(e, withDifference, "Ni", 100.0, d2, Database()));
    EXPECT_DOUBLE_EQ(d2, depth);
  }
  double depth = 0.0;
  EXPECT_FALSE(ComputePenetration(0.0, steel, "", 100.0, depth, Database()));
  const FPKnownStruct nothing[] = {{"Fe", 0.0}};
  EXPECT_FALSE(ComputePenetration(10.0, nothing, "", 100.0, depth, Database()));
}

}  // namespace
}  // namespace physcore::testing
