// Standard factors and the concentration and thickness solvers: round trips
// from standards and the result code of each failure.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "test_support.h"

namespace physcore::testing {
namespace {

// Sample description from which a Bench builds its records. C runs parallel to analytes, one wt%
// per entry, while the knowns carry their own fixed share. An empty difference names no balance
// element, and a massThickness of 0 means bulk.
struct Material {
  std::vector<FPAnalyteStruct> analytes;
  std::vector<double> C;              // wt%
  std::vector<FPKnownStruct> knowns;
  std::string difference;
  double massThickness = 0.0;         // g/cm^2
};

// Describes an analyte by its K alpha line. With a formula the line is still the element's, but
// the concentration counts the compound: A("Ca", "Ca1O1") with 25 means 25 wt% CaO.
FPAnalyteStruct A(const std::string& symbol, const std::string& formula = "") {
  const Peak p = KAlpha(symbol);
  return {p.energy, p.width, symbol, formula, ""};
}

// A standard of the material with "measured" intensities k_i * I_theo,i,
// an instrument scale per analyte.
class Bench {
 public:
  // Standard and sample start as identical records on one shared calculation, so the sample's
  // solution is known in advance: it is the standard's own composition and thickness. Tests then
  // disturb just the part they want solved or rejected.
  explicit Bench(const Material& m, bool secondary = true) : m_(m), std_(m.analytes.size()), sample_(m.analytes.size()) {
    src_ = TubeSource();
    calc_ = AllocateCalculation(45, 45, src_, m.analytes, m.knowns, m.difference, 100.0, Database());
    EXPECT_NE(calc_, 0);
    for (Record* r : {&std_, &sample_}) {
      for (unsigned i = 0; i < m.analytes.size(); ++i) {
        r->calcs[i] = calc_;
        r->C[i] = m.C[i];
      }
      r->rec.secondary = secondary;
      r->rec.massThickness = m.massThickness;
      r->rec.maxSigma = 1e-8;
    }
    for (unsigned i = 0; i < m.analytes.size(); ++i) {
      Intensity it;
      EXPECT_TRUE(GetCalculation(calc_)->ComputeIntensity(Running(), i, m.C.data(), m.massThickness, secondary,
                                                          nullptr, it));
      // Scales are 1000, 2000, 3000 and so on. Being different for each analyte, they make a
      // factor applied to the wrong analyte show up as a wrong concentration.
      scale_.push_back(1000.0 * (i + 1));
      std_.I[i] = sample_.I[i] = scale_[i] * it.Total();
      std_.IErr[i] = sample_.IErr[i] = 0.01 * std_.I[i];
    }
  }
  ~Bench() {
    FreeCalculation(calc_);
    FreeSource(src_);
  }
  // Factors from the standard, as the material module's callback does.
  FactorsCallback Factors() {
    // The callback captures this, so it must not outlive the Bench. It gives up at the first
    // analyte whose factor fails, and the solver sees only the false, not the code left in r.
    return [this](const std::atomic<bool>& run, const FPCalcStruct&, double* f, double* e) {
      ++calls_;
      for (unsigned i = 0; i < std_.rec.n; ++i) {
        ResultStruct r;
        if (!CalcStndFacts(run, std_.rec, i, f[i], e[i], r)) return false;
      }
      return true;
    };
  }
  FactorCallback Factor() {
    return [this](const std::atomic<bool>& run, const FPCalcStruct&, unsigned a, double& f, double& e) {
      ResultStruct r;
      return CalcStndFacts(run, std_.rec, a, f, e, r);
    };
  }

  // Held by reference: the Material has to live as long as the Bench.
  const Material& m_;
  Record std_, sample_;
  std::vector<double> scale_;
  Handle src_ = 0, calc_ = 0;
  int calls_ = 0;
};

TEST(StandardFactors, FactorIsMeasuredOverTheoreticalWithRelativeErrorFromTheComposition) {
  const Material m{{A("Fe"), A("Ni")}, {70, 30}, {}, "", 0.0};
  Bench b(m);
  double f = 0, e = 0;
  ResultStruct r;
  ASSERT_TRUE(CalcStndFacts(Running(), b.std_.rec, 0, f, e, r));
  EXPECT_EQ(r.code, kSuccess);
  EXPECT_NEAR(f, b.scale_[0], 1e-9 * f);
  // The standard's intensity carries a 1 % error, yet e is exactly 0: e reflects the composition's
  // uncertainty, not the counting error.
  EXPECT_EQ(e, 0.0);
  // A 1 % error of the Fe concentration gives less than 1 % of factor
  // error: the matrix absorption grows with the iron too.
  b.std_.CErr[0] = 0.7;
  ASSERT_TRUE(CalcStndFacts(Running(), b.std_.rec, 0, f, e, r));
  EXPECT_GT(e, 0.001);
  EXPECT_LT(e, 0.01);
  // A pure element gives the factor alone.
  const Material pure{{A("Fe")}, {100}, {}, "", 0.0};
  Bench p(pure);
  ASSERT_TRUE(CalcStndFacts(Running(), p.std_.rec, 0, f, e, r));
  EXPECT_NEAR(f, p.scale_[0], 1e-9 * f);
}

struct RoundTrip {
  const char* name;
  Material material;
  // Index of the analyte whose intensity fixes the thickness, its concentration then coming from
  // closure; -1 solves the composition alone.
  int thicknessAnalyte;
};

class ConcentrationRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ConcentrationRoundTrip, StandardsOwnIntensitiesSolveBackToItsComposition) {
  const RoundTrip& c = GetParam();
  Bench b(c.material);
  // Start away from the answer.
  for (unsigned i = 0; i < b.sample_.rec.n; ++i) b.sample_.C[i] = 0.0;
  // The film case starts from 1.2e-2 g/cm^2 and has to come down to 4e-3.
  if (c.thicknessAnalyte >= 0) b.sample_.rec.massThickness = 3.0 * c.material.massThickness;
  ResultStruct r;
  ASSERT_TRUE(ComputeCThick(Running(), b.Factors(), b.sample_.rec, c.thicknessAnalyte, r)) << c.name << ": " << ResultText(r.code);
  EXPECT_EQ(r.code, kSuccess);
  EXPECT_GT(r.iterations, 1u);
  const auto calc = GetCalculation(b.calc_);
  // The balance analyte's concentration follows from the others and not from its own intensity, so
  // the slope formula below does not apply to it. Its error is only required to be positive.
  const int balance = c.thicknessAnalyte >= 0 ? c.thicknessAnalyte : calc->GetDifferenceAnalyte();
  for (unsigned i = 0; i < b.sample_.rec.n; ++i) {
    EXPECT_NEAR(b.sample_.C[i], c.material.C[i], 1e-4 * c.material.C[i]) << c.name << " analyte " << i;
    EXPECT_GT(b.sample_.CErr[i], 0.0) << i;
    if (static_cast<int>(i) == balance) continue;
    // The error is the intensity's relative error (1 %, the factors have
    // none) over d ln I / d ln C, here by central differences.
    const auto I = [&](double scale) {
      // Only concentration i is scaled and the rest stay put, so the total leaves 100 % slightly.
      // This is the partial derivative, without renormalization.
      std::vector<double> C(b.sample_.C);
      C[i] *= scale;
      Intensity it;
      EXPECT_TRUE(calc->ComputeIntensity(Running(), i, C.data(), b.sample_.rec.massThickness, true, nullptr, it));
      return it.Total();
    };
    // A slope of 1 would turn the 1 % intensity error into 1 % of C; a slope of 0.8 would give
    // 1.25 %, since a flatter curve fixes the concentration less well.
    const double slope = std::log(I(1.0001) / I(0.9999)) / std::log(1.0001 / 0.9999);
    EXPECT_NEAR(b.sample_.CErr[i], 0.01 * b.sample_.C[i] / std::fabs(slope), 1e-3 * b.sample_.CErr[i])
        << c.name << " analyte " << i;
  }
  if (c.thicknessAnalyte >= 0) {
    EXPECT_NEAR(b.sample_.rec.massThickness, c.material.massThickness, 1e-4 * c.material.massThickness);
    EXPECT_GT(b.sample_.rec.thicknessError, 0.0);
  }
}

// Analytes and knowns add up to 100 wt% in each case (steel: 18 + 70 + 10 + 2), which the balance
// cases need to recover their composition. Tests are named by index because gtest names allow no
// spaces or hyphens; c.name appears in the messages instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConcentrationRoundTrip,
    ::testing::Values(
        RoundTrip{"steel", {{A("Cr"), A("Fe"), A("Ni")}, {18, 70, 10}, {{"Mn", 2.0}}, "", 0.0}, -1},
        RoundTrip{"steel with iron as balance", {{A("Cr"), A("Fe"), A("Ni")}, {18, 70, 10}, {{"Mn", 2.0}}, "Fe", 0.0}, -1},
        RoundTrip{"oxides", {{{1.74, 0.1, "Si", "Si1O2", ""}, A("Ca", "Ca1O1"), A("Fe", "Fe2O3")}, {60, 25, 15}, {}, "", 0.0}, -1},
        RoundTrip{"Fe-Ni film, composition and thickness", {{A("Fe"), A("Ni")}, {40, 60}, {}, "", 4e-3}, 1}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(ConcentrationSolve, FactorArrayKeepsItsEntriesBetweenIterations) {
  const Material m{{A("Fe"), A("Ni")}, {70, 30}, {}, "", 0.0};
  Bench b(m);
  int calls = 0;
  const auto once = [&](const std::atomic<bool>& run, const FPCalcStruct& rec, double* f, double* e) {
    ++calls;
    // Relies on f[0] being 0 at the first call. Later calls return true without writing, so the
    // solver must go on with the values already in the array.
    if (f[0] != 0.0) return true;  // filled by the first call
    return b.Factors()(run, rec, f, e);
  };
  ResultStruct r;
  ASSERT_TRUE(ComputeCThick(Running(), once, b.sample_.rec, -1, r));
  EXPECT_GT(calls, 1);
  EXPECT_NEAR(b.sample_.C[0], 70.0, 1e-3);
}

TEST(ThicknessSolve, FilmIntensitiesSolveBackToTheirMassThickness) {
  for (double um : {0.05, 1.0, 10.0}) {
    // Micrometres to g/cm^2 with the density of nickel: 1 um is 1e-4 cm * 8.908 = 8.908e-4 g/cm^2.
    const Material m{{A("Ni")}, {100}, {}, "", um * 1e-4 * 8.908};
    Bench b(m);
    b.sample_.rec.massThickness = 0.0;
    b.std_.IErr[0] = 0.0;
    ResultStruct r;
    ASSERT_TRUE(ComputeThick(Running(), b.Factor(), b.sample_.rec, 0, r)) << um << " " << ResultText(r.code);
    EXPECT_NEAR(b.sample_.rec.massThickness, m.massThickness, 1e-4 * m.massThickness) << um;
    // 1 % counting error; the error grows as the film saturates.
    EXPECT_GE(b.sample_.rec.thicknessError, 0.0099) << um;
  }
}

TEST(ThicknessSolve, IntensityAtOrAboveTheBulkValueHasNoSolution) {
  const Material m{{A("Ni")}, {100}, {}, "", 0.0};
  Bench b(m);
  // Intensity rises with thickness towards the bulk limit, so 1 % above that limit no thickness
  // can match.
  b.sample_.I[0] *= 1.01;
  ResultStruct r;
  EXPECT_FALSE(ComputeThick(Running(), b.Factor(), b.sample_.rec, 0, r));
  EXPECT_EQ(r.code, kNoConvergenceThickness);
}

// Each failure path and its code.
TEST(SolverCodes, EachFailureHasItsCode) {
  const Material m{{A("Fe"), A("Ni")}, {70, 30}, {}, "Fe", 0.0};
  // The flag is a permission to run: false tells the solver to stop.
  std::atomic<bool> stopped{false};
  const auto refuse = [](const std::atomic<bool>&, const FPCalcStruct&, double*, double*) { return false; };
  int n = 0;
  const auto drifting = [&n](const std::atomic<bool>&, const FPCalcStruct&, double* f, double* e) {
    // A factor that never settles.
    ++n;
    // Odd calls give 1 and even calls 3, so the concentrations implied by the same intensities
    // keep jumping by a factor of three.
    f[0] = f[1] = (n % 2) ? 1.0 : 3.0;
    e[0] = e[1] = 0.0;
    return true;
  };
  struct Case {
    const char* what;
    std::function<void(Bench&)> change;
    int code;
  };
  // The unknown handle is put on the second analyte only, so checking just the first one would
  // miss it.
  const std::vector<Case> cases = {
      {"no calculation", [](Bench& b) { b.sample_.calcs[0] = b.sample_.calcs[1] = 0; }, kNoCalculation},
      {"unknown calculation", [](Bench& b) { b.sample_.calcs[1] = 123456; }, kNoCalculation},
      {"zero intensities", [](Bench& b) { b.sample_.I[0] = b.sample_.I[1] = 0.0; }, kZeroIntensity},
      {"bad intensity", [](Bench& b) { b.sample_.I[0] = std::nan(""); }, kInvalidInput},
      {"no analytes", [](Bench& b) { b.sample_.rec.n = 0; }, kInvalidInput},
      {"callback stops", [](Bench&) {}, kStandardIntensityError},
      {"never converges", [](Bench&) {}, kNoConvergenceC},
      {"stopped", [](Bench&) {}, kStopped},
  };
  for (const Case& c : cases) {
    // A fresh Bench per case keeps one change from reaching the next. Overwriting handles in the
    // sample record does not disturb the clean-up, which frees the Bench's own calc_.
    Bench b(m);
    c.change(b);
    const std::string what = c.what;
    // The case's text selects the callback here and the stop flag below. Rewording one of these
    // strings would run an ordinary solve, which succeeds and fails the test.
    const FactorsCallback cb = what == "callback stops" ? FactorsCallback(refuse)
                               : what == "never converges" ? FactorsCallback(drifting)
                                                            : b.Factors();
    ResultStruct r;
    EXPECT_FALSE(ComputeCThick(what == "stopped" ? stopped : Running(), cb, b.sample_.rec, -1, r)) << c.what;
    EXPECT_EQ(r.code, c.code) << c.what;
  }
  // The balance analyte with no budget: the knowns take the whole total.
  const Material full{{A("Fe"), A("Ni")}, {0, 0}, {{"Cr", 100.0}}, "Fe", 0.0};
  Bench b(full);
  // At zero concentration the computed intensities are no use here; 1.0 gets the solve past the
  // zero-intensity check to the zero total.
  b.sample_.I[0] = b.sample_.I[1] = 1.0;
  ResultStruct r;
  EXPECT_FALSE(ComputeCThick(Running(), b.Factors(), b.sample_.rec, -1, r));
  EXPECT_EQ(r.code, kZeroTotal);
  // The thickness solve.
  Bench t(m);
  EXPECT_FALSE(ComputeThick(stopped, t.Factor(), t.sample_.rec, 0, r));
  EXPECT_EQ(r.code, kStopped);
  // The record has two analytes, so index 5 is out of range.
  EXPECT_FALSE(ComputeThick(Running(), t.Factor(), t.sample_.rec, 5, r));
  EXPECT_EQ(r.code, kInvalidInput);
  // Comes after the other thickness checks because the zero stays in the record; the CalcStndFacts
  // call below uses it again.
  t.sample_.I[0] = 0.0;
  EXPECT_FALSE(ComputeThick(Running(), t.Factor(), t.sample_.rec, 0, r));
  EXPECT_EQ(r.code, kZeroIntensity);
  double f, e;
  EXPECT_FALSE(CalcStndFacts(Running(), t.sample_.rec, 0, f, e, r));
  EXPECT_EQ(r.code, kZeroIntensity);
  EXPECT_STREQ(ResultText(kZeroTotal), "The total concentration of a material is 0");
  EXPECT_STREQ(ResultText(42), "Unknown FP result");
}

TEST(ConcentrationSolve, SeveralSolvesRunAtOnce) {
  const Material m{{A("Cr"), A("Fe"), A("Ni")}, {18, 70, 12}, {}, "", 0.0};
  // Each thread writes only its own entry, so no lock is needed, and the entries are read after
  // the joins. A failed solve leaves its entry empty, which the size check reports.
  std::vector<std::vector<double>> out(4);
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&, k] {
      Bench b(m);
      ResultStruct r;
      if (ComputeCThick(Running(), b.Factors(), b.sample_.rec, -1, r)) out[k] = b.sample_.C;
    });
  for (auto& t : threads) t.join();
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(out[k].size(), 3u) << k;
    // Exact equality, not a tolerance: the four solves have identical input, so any influence of
    // one on another would show even in the last digit.
    EXPECT_EQ(out[k], out[0]);
    EXPECT_NEAR(out[k][1], 70.0, 1e-2);
  }
}

}  // namespace
}  // namespace physcore::testing
