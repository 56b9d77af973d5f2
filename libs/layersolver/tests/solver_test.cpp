// The stack solve: known stacks modelled with physcore and solved back, the
// failure paths, stopping, and the thickness error estimates.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

#include "stacks.h"

namespace strata::testing {
namespace {

physcore::Handle Source() {
  static const physcore::Handle h = TubeSource();
  return h;
}

// Densities (g/cm^3) to turn micrometres into mass thickness.
constexpr double kAu = 19.32, kNi = 8.908, kCr = 7.19, kZnNi = 7.14;
double Mass(double um, double rho) { return um * 1e-4 * rho; }

struct SolveCase {
  const char* name;
  std::vector<LayerSpec> stack;
  std::vector<LayerSettings> settings;
};

std::vector<SolveCase> SolveCases() {
  const LayerSettings own{false, false, 0}, none{false, false, -1}, byAtt{false, true, 0}, alloy{true, false, 0};
  return {
      {"AuNiCu", {{{"Au"}, {100}, Mass(0.5, kAu)}, {{"Ni"}, {100}, Mass(3, kNi)}, {{"Cu"}, {100}, 0}}, {own, own, none}},
      {"AuNiCuByAttenuation",
       {{{"Au"}, {100}, Mass(0.5, kAu)}, {{"Ni"}, {100}, Mass(3, kNi)}, {{"Cu"}, {100}, 0}},
       {own, byAtt, none}},
      {"ZnNiOnFe", {{{"Zn", "Ni"}, {88, 12}, Mass(2, kZnNi)}, {{"Fe"}, {100}, 0}}, {alloy, none}},
      {"CrOnFe", {{{"Cr"}, {100}, Mass(1, kCr)}, {{"Fe"}, {100}, 0}}, {own, none}},
      {"CrOnFeByAttenuation", {{{"Cr"}, {100}, Mass(1, kCr)}, {{"Fe"}, {100}, 0}}, {byAtt, none}},
      {"CrFoil", {{{"Cr"}, {100}, Mass(1, kCr)}}, {own}},
      // The substrate holds the film's element: its Ni line adds to the film's.
      {"NiOnFeNi", {{{"Ni"}, {100}, Mass(0.5, kNi)}, {{"Fe", "Ni"}, {64, 36}, 0}}, {own, none}},
  };
}

void PrintTo(const SolveCase& c, std::ostream* os) { *os << c.name; }

class KnownStacks : public ::testing::TestWithParam<SolveCase> {};

TEST_P(KnownStacks, SolvedBackToTheirThicknessesAndCompositions) {
  const SolveCase& c = GetParam();
  TestStack s(Source(), c.stack);
  s.ModelIntensities(0.01);
  std::vector<unsigned> composition;
  for (unsigned k = 0; k < s.Count(); ++k)
    if (c.settings[k].compositionUnknown) composition.push_back(k);
  s.Disturb(1.6, composition);
  const std::atomic<bool> run{true};
  const Factors factors;
  ResultStruct result;
  ASSERT_TRUE(NewComputeLayers(run, factors.Layer(), factors.Analyte(), s.layers.data(), c.settings.data(), s.Count(),
                               result, nullptr));
  EXPECT_EQ(result.code, kLayersSolved);
  EXPECT_GT(result.iterations, 0u);
  for (unsigned k = 0; k < s.Count(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(s.layers[k].massThickness, c.stack[k].massThickness, 1e-3 * c.stack[k].massThickness);
    double sum = 0.0;
    for (unsigned a = 0; a < s.layers[k].n; ++a) {
      EXPECT_NEAR(s.C[k][a], c.stack[k].wt[a], 1e-3 * c.stack[k].wt[a]);
      sum += s.C[k][a];
    }
    if (c.settings[k].compositionUnknown) {
      EXPECT_NEAR(sum, 100.0, 1e-9);  // the closure analyte takes the balance of the budget
      for (unsigned a = 0; a < s.layers[k].n; ++a) EXPECT_GT(s.CErr[k][a], 0.0);
    }
    const bool measured = c.settings[k].thicknessAnalyte >= 0;
    if (measured) {
      EXPECT_TRUE(std::isfinite(s.layers[k].thicknessError));
      EXPECT_GT(s.layers[k].thicknessError, 0.0);
      EXPECT_LT(s.layers[k].thicknessError, 1.0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Stacks, KnownStacks, ::testing::ValuesIn(SolveCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Au 2 um on Ni 5 um on Cu, both thicknesses unknown: every start within a
// factor 3 of the truth ends at the same root.
TEST(Convergence, SameRootFromStartsWithinAFactorThree) {
  const std::vector<LayerSettings> settings{{false, false, 0}, {false, false, 0}, {}};
  const std::vector<LayerSpec> truth{{{"Au"}, {100}, Mass(2, kAu)}, {{"Ni"}, {100}, Mass(5, kNi)}, {{"Cu"}, {100}, 0}};
  const Factors f;
  const std::atomic<bool> run{true};
  for (const double start : {0.3, 0.5, 1.0, 2.0, 3.0}) {
    SCOPED_TRACE(start);
    TestStack s(Source(), truth);
    s.ModelIntensities(0.0);  // no counting error: the main solve alone
    s.Disturb(start, {});
    ResultStruct result;
    ASSERT_TRUE(NewComputeLayers(run, f.Layer(), f.Analyte(), s.layers.data(), settings.data(), 3, result, nullptr));
    EXPECT_EQ(result.code, kLayersSolved);
    for (unsigned k = 0; k < 2; ++k)
      EXPECT_NEAR(s.layers[k].massThickness, truth[k].massThickness, 1e-4 * truth[k].massThickness) << k;
  }
}

// A Cr film on Fe, modelled and disturbed, for the failure paths.
struct CrOnFe {
  CrOnFe() : s(Source(), {{{"Cr"}, {100}, Mass(1, kCr)}, {{"Fe"}, {100}, 0}}) {
    s.ModelIntensities(0.01);
    s.Disturb(1.5, {});
  }
  TestStack s;
  std::vector<LayerSettings> settings{{false, false, 0}, {}};
};

TEST(StackFailures, EndWithTheirCodes) {
  const Factors good;
  const AnalyteFactorCallback refuse = [](const std::atomic<bool>&, const FPCalcStruct&, unsigned, double&, double&,
                                          const FactorContext&) { return false; };
  const AnalyteFactorCallback thrower = [](const std::atomic<bool>&, const FPCalcStruct&, unsigned, double&,
                                           double&, const FactorContext&) -> bool {
    throw std::runtime_error("calibration missing");
  };
  struct Case {
    const char* name;
    std::function<void(CrOnFe&)> spoil;
    AnalyteFactorCallback analyte;
    int code;
  };
  const std::vector<Case> cases{
      {"layer without analytes", [](CrOnFe& f) { f.s.layers[0].n = 0; }, good.Analyte(), kLayersInvalid},
      {"buried layer without calculation",
       [](CrOnFe& f) {
         f.s.calcs[0][0] = 0;
       },
       good.Analyte(), kLayersInvalid},
      {"thickness analyte out of range", [](CrOnFe& f) { f.settings[0].thicknessAnalyte = 3; }, good.Analyte(),
       kLayersInvalid},
      {"attenuation below the substrate",
       [](CrOnFe& f) {
         f.settings[1] = {false, true, 0};
       },
       good.Analyte(), kLayersInvalid},
      {"factor refused", [](CrOnFe&) {}, refuse, kLayersFailed},
      {"factor threw", [](CrOnFe&) {}, thrower, kLayersFailed},
      // Twice the bulk intensity: no thickness gives it.
      {"no convergence", [](CrOnFe& f) { f.s.I[0][0] *= 20.0; }, good.Analyte(), kLayersFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrOnFe f;
    const physcore::Handle keep = f.s.calcs[0][0];
    c.spoil(f);
    const double start = f.s.layers[0].massThickness;
    const std::atomic<bool> run{true};
    ResultStruct result;
    EXPECT_FALSE(NewComputeLayers(run, good.Layer(), c.analyte, f.s.layers.data(), f.settings.data(), f.s.Count(),
                                  result, nullptr));
    EXPECT_EQ(result.code, c.code);
    if (c.code == kLayersInvalid) {
      EXPECT_EQ(result.iterations, 0u);
      EXPECT_EQ(f.s.layers[0].massThickness, start);
    }
    f.s.calcs[0][0] = keep;
  }
}

TEST(StackFailures, MiddleLayerWithoutAnalytes) {
  TestStack s(Source(), {{{"Au"}, {100}, Mass(0.5, kAu)}, {{"Ni"}, {100}, Mass(3, kNi)}, {{"Cu"}, {100}, 0}});
  s.layers[1].n = 0;
  const std::vector<LayerSettings> settings(3);
  const Factors f;
  const std::atomic<bool> run{true};
  ResultStruct result;
  EXPECT_FALSE(NewComputeLayers(run, f.Layer(), f.Analyte(), s.layers.data(), settings.data(), 3, result, nullptr));
  EXPECT_EQ(result.code, kLayersInvalid);
  EXPECT_EQ(result.iterations, 0u);
}

TEST(StackFailures, SubstrateWithoutCalculationIsSkipped) {
  // A substrate without a calculation neither absorbs nor excites: the
  // intensities are modelled without the excitation of the film by the
  // substrate's lines, so that the film alone explains them.
  TestStack s(Source(), {{{"Cr"}, {100}, Mass(1, kCr)}, {{"Fe"}, {100}, 0}});
  s.layers[0].secondary = false;
  s.ModelIntensities(0.01);
  s.Disturb(1.5, {});
  struct {
    TestStack& s;
    std::vector<LayerSettings> settings{{false, false, 0}, {}};
  } f{s};
  f.s.calcs[1][0] = 0;
  const Factors good;
  const std::atomic<bool> run{true};
  ResultStruct result;
  EXPECT_TRUE(NewComputeLayers(run, good.Layer(), good.Analyte(), f.s.layers.data(), f.settings.data(), 2, result,
                               nullptr));
  EXPECT_NEAR(f.s.layers[0].massThickness, Mass(1, kCr), 1e-3 * Mass(1, kCr));
}

// A stop never ends as success: not before the solve, not during it, not
// during the error estimation (which keeps the solved values).
TEST(StackStop, EndsInFailure) {
  struct Case {
    const char* name;
    int clearAtCall;  // clear the run flag in this factor call; 0 = before the start
  };
  const Case cases[] = {{"before the start", 0}, {"during the solve", 1}, {"during the error estimation", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrOnFe f;
    std::atomic<bool> run{c.clearAtCall != 0};
    std::atomic<int> calls{0};
    const Factors good;
    const AnalyteFactorCallback analyte = [&](const std::atomic<bool>& r, const FPCalcStruct& l, unsigned a,
                                              double& v, double& e, const FactorContext& ctx) {
      if (++calls == c.clearAtCall) run = false;
      return good.Analyte()(r, l, a, v, e, ctx);
    };
    ResultStruct result;
    EXPECT_FALSE(
        NewComputeLayers(run, good.Layer(), analyte, f.s.layers.data(), f.settings.data(), 2, result, nullptr));
    EXPECT_EQ(result.code, kLayersFailed);
    if (c.clearAtCall == 2) {
      EXPECT_NEAR(f.s.layers[0].massThickness, Mass(1, kCr), 1e-3 * Mass(1, kCr));
    }
  }
}

TEST(ThicknessErrors, PerturbedSolvesLeaveTheResultUnchanged) {
  const auto solve = [](double relErr) {
    TestStack s(Source(), {{{"Au"}, {100}, Mass(0.5, kAu)}, {{"Ni"}, {100}, Mass(3, kNi)}, {{"Cu"}, {100}, 0}});
    s.ModelIntensities(relErr);
    s.Disturb(1.5, {});
    const std::vector<LayerSettings> settings{{false, false, 0}, {false, false, 0}, {}};
    const Factors f;
    const std::atomic<bool> run{true};
    ResultStruct result;
    EXPECT_TRUE(
        NewComputeLayers(run, f.Layer(), f.Analyte(), s.layers.data(), settings.data(), 3, result, nullptr));
    return std::make_pair(std::vector<double>{s.layers[0].massThickness, s.layers[1].massThickness},
                          std::vector<double>{s.layers[0].thicknessError, s.layers[1].thicknessError});
  };
  const auto [plain, plainErr] = solve(0.0);  // no counting error: no perturbed solves
  const auto [withErr, err] = solve(0.02);
  EXPECT_EQ(plain, withErr);
  EXPECT_GT(err[0], plainErr[0]);
}

TEST(ThicknessErrors, BracketAPerturbedSolve) {
  const std::vector<LayerSettings> settings{{false, false, 0}, {false, false, 0}, {}};
  const Factors f;
  const std::atomic<bool> run{true};
  TestStack s(Source(), {{{"Au"}, {100}, Mass(0.5, kAu)}, {{"Ni"}, {100}, Mass(3, kNi)}, {{"Cu"}, {100}, 0}});
  s.ModelIntensities(0.02);
  ResultStruct result;
  ASSERT_TRUE(NewComputeLayers(run, f.Layer(), f.Analyte(), s.layers.data(), settings.data(), 3, result, nullptr));
  const double t[] = {s.layers[0].massThickness, s.layers[1].massThickness};
  const double err[] = {s.layers[0].thicknessError, s.layers[1].thicknessError};
  for (unsigned k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    // Measured intensities within one standard error give thicknesses
    // within the estimate.
    for (const double sign : {0.8, -0.8}) {
      TestStack p(Source(), {{{"Au"}, {100}, t[0]}, {{"Ni"}, {100}, t[1]}, {{"Cu"}, {100}, 0}});
      for (unsigned m = 0; m < 3; ++m) p.I[m] = s.I[m], p.IErr[m] = s.IErr[m];
      p.I[k][0] += sign * p.IErr[k][0];
      for (auto& e : p.IErr) e.assign(e.size(), 0.0);
      ResultStruct r;
      ASSERT_TRUE(NewComputeLayers(run, f.Layer(), f.Analyte(), p.layers.data(), settings.data(), 3, r, nullptr));
      const double dev = std::fabs(p.layers[k].massThickness - t[k]) / t[k];
      EXPECT_GT(dev, 0.0);
      EXPECT_LT(dev, err[k]);
    }
  }
}

// A thickness measured by the attenuation of the line below has the error
// of that line's factor over the line's slope d ln I / d ln t, the slope as
// the layers' effects say: with the effects off it is the slope of the
// intensities modelled with them off.  Without counting errors the
// perturbed solves add nothing, and the error is the factor term alone.
TEST(ThicknessErrors, ByAttenuationFollowTheLayersEffects) {
  const std::vector<LayerSpec> spec{{{"Au"}, {100}, Mass(2, kAu)}, {{"Ni"}, {100}, Mass(5, kNi)}, {{"Cu"}, {100}, 0}};
  const std::vector<LayerSettings> settings{{false, true, 0}, {}, {}};
  for (const physcore::FPEffects& fx : {physcore::FPEffects::None(), physcore::FPEffects{}}) {
    SCOPED_TRACE(fx.coherentScatter ? "every effect" : "no effect");
    const auto niLine = [&](double scale) {
      std::vector<LayerSpec> p = spec;
      p[0].massThickness *= scale;
      TestStack s(Source(), p);
      for (auto& l : s.layers) l.effects = fx;
      s.ModelIntensities(0.0);
      return s.I[1][0];
    };
    constexpr double h = 1e-3;
    const double slope = (std::log(niLine(1 + h)) - std::log(niLine(1 - h))) / (std::log1p(h) - std::log1p(-h));
    TestStack s(Source(), spec);
    for (auto& l : s.layers) l.effects = fx;
    s.ModelIntensities(0.0);
    const Factors f;
    const std::atomic<bool> run{true};
    ResultStruct result;
    ASSERT_TRUE(NewComputeLayers(run, f.Layer(), f.Analyte(), s.layers.data(), settings.data(), 3, result, nullptr));
    EXPECT_NEAR(s.layers[0].thicknessError * std::fabs(slope), f.factorErr, 1e-4 * f.factorErr);
  }
}

// The error of a buried layer carries the errors of the layer above it:
// its line passes through that layer, whose thickness is solved with the
// counting error of its own line and the error of its own factor.
TEST(ThicknessErrors, ReachTheLayerBelow) {
  struct Case {
    const char* name;
    double auCountingErr;  // relative standard error of the Au line
    double auFactorErr;    // relative error of the Au factor
  };
  const Case cases[] = {{"Au counting error", 0.02, 0.0}, {"Au factor error", 0.0, 0.02}};
  const std::vector<LayerSettings> settings{{false, false, 0}, {false, false, 0}, {}};
  const std::atomic<bool> run{true};
  const std::vector<LayerSpec> stack{{{"Au"}, {100}, Mass(1.5, kAu)}, {{"Ni"}, {100}, Mass(3, kNi)}, {{"Cu"}, {100}, 0}};
  const Factors exact{0.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The Au factor alone carries an error; the Ni line is counted without one.
    const double fe = c.auFactorErr;
    const LayerFactorsCallback layer = [fe, inner = exact.Layer()](const std::atomic<bool>& r,
                                                                  const physcore::FPCalcStruct& l, double* f,
                                                                  double* fErr, const FactorContext& fc) {
      if (!inner(r, l, f, fErr, fc)) return false;
      for (unsigned a = 0; a < l.n; ++a) fErr[a] = fc.layer == 0 ? fe : 0.0;
      return true;
    };
    const AnalyteFactorCallback analyte = [fe, inner = exact.Analyte()](const std::atomic<bool>& r,
                                                                       const physcore::FPCalcStruct& l, unsigned a,
                                                                       double& f, double& fErr,
                                                                       const FactorContext& fc) {
      if (!inner(r, l, a, f, fErr, fc)) return false;
      fErr = fc.layer == 0 ? fe : 0.0;
      return true;
    };
    TestStack s(Source(), stack);
    s.ModelIntensities(0.0);
    s.IErr[0][0] = c.auCountingErr * s.I[0][0];
    ResultStruct result;
    ASSERT_TRUE(NewComputeLayers(run, layer, analyte, s.layers.data(), settings.data(), 3, result, nullptr));
    const double t[] = {s.layers[0].massThickness, s.layers[1].massThickness};
    const double err[] = {s.layers[0].thicknessError, s.layers[1].thicknessError};
    // A factor off by a fraction reads as the line's intensity off by it.
    const double sigma = c.auCountingErr * s.I[0][0] + c.auFactorErr * s.I[0][0];
    for (const double sign : {0.8, -0.8}) {
      TestStack p(Source(), stack);
      for (unsigned m = 0; m < 3; ++m) p.I[m] = s.I[m];
      p.I[0][0] += sign * sigma;
      for (auto& e : p.IErr) e.assign(e.size(), 0.0);
      ResultStruct r;
      ASSERT_TRUE(NewComputeLayers(run, exact.Layer(), exact.Analyte(), p.layers.data(), settings.data(), 3, r,
                                   nullptr));
      for (unsigned k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const double dev = std::fabs(p.layers[k].massThickness - t[k]) / t[k];
        EXPECT_GT(dev, 0.0);
        EXPECT_LT(dev, err[k]);
      }
    }
  }
}

TEST(ThicknessErrors, NoEstimateForAZeroThickness) {
  CrOnFe f;
  f.s.I[0][0] = 0.0;
  f.s.IErr[0][0] = 1.0;
  const Factors good;
  const std::atomic<bool> run{true};
  ResultStruct result;
  EXPECT_TRUE(
      NewComputeLayers(run, good.Layer(), good.Analyte(), f.s.layers.data(), f.settings.data(), 2, result, nullptr));
  EXPECT_EQ(f.s.layers[0].massThickness, 0.0);
  EXPECT_TRUE(std::isnan(f.s.layers[0].thicknessError));
}

TEST(Concurrency, TwoSolvesAtOnce) {
  const auto run1 = [](bool& ok, double& t) {
    CrOnFe f;
    const Factors good;
    const std::atomic<bool> run{true};
    ResultStruct result;
    ok = NewComputeLayers(run, good.Layer(), good.Analyte(), f.s.layers.data(), f.settings.data(), 2, result,
                          nullptr);
    t = f.s.layers[0].massThickness;
  };
  bool ok1 = false, ok2 = false;
  double t1 = 0, t2 = 0;
  std::thread a(run1, std::ref(ok1), std::ref(t1)), b(run1, std::ref(ok2), std::ref(t2));
  a.join();
  b.join();
  EXPECT_TRUE(ok1 && ok2);
  EXPECT_NEAR(t1, Mass(1, kCr), 1e-3 * Mass(1, kCr));
  EXPECT_EQ(t1, t2);
}

}  // namespace
}  // namespace strata::testing
