/*
 * Exercises the LMDouble fitter through small models derived from ModelParams, checking
 * parameters, chi-square, errors, result codes and the course of lambda. A model supplies values
 * and derivatives in Evaluate, limits trial parameters in Constrain, and can end the fit from
 * ContinueFit. The fitter already evaluates the model while it is constructed, so start values and
 * fit flags are set before that. FitParams then runs the steps and leaves the result in the
 * model's parameters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include "kolmmath/levmar.h"

using namespace kolmmath;

namespace {

// y = b0 + b1 x + amp exp(-(x - centre)^2 / (2 sigma^2)) at x = i, with
// optional bounds on sigma and the centre applied by Constrain.
class GaussOnLine : public ModelParams {
 public:
  // Count comes last and so equals the number of parameters, which sizes the arrays below.
  enum { B0, B1, Amp, Centre, Sigma, Count };
  // Sigma is left at zero and Evaluate divides by it, so SetStart or the test must fill the
  // parameters before a fitter is built.
  GaussOnLine() : ModelParams(Count) {
    for (unsigned j = 0; j < Count; ++j) {
      m_a[j] = 0.0;
      m_ia[j] = 1;
    }
  }
  // Static, so that data can be generated from kTrue without a model object. The terms are added
  // in the same order as in Evaluate, which lets exact data give residuals of exactly zero.
  static double Value(double x, std::span<const double> a) {
    const double u = (x - a[Centre]) / a[Sigma];
    return a[B0] + a[B1] * x + a[Amp] * std::exp(-0.5 * u * u);
  }
  void Evaluate(unsigned i, std::span<const double> a, double& y, std::span<double> dyda) override {
    if (throwAtCall > 0 && ++calls == throwAtCall) throw std::runtime_error("model failure");
    const double x = i;
    const double u = (x - a[Centre]) / a[Sigma];
    const double g = std::exp(-0.5 * u * u);
    y = a[B0] + a[B1] * x + a[Amp] * g;
    dyda[B0] = 1.0;
    dyda[B1] = x;
    dyda[Amp] = g;
    // With u = (x - centre) / sigma, the chain rule gives g u / sigma for the centre and g u^2 /
    // sigma for the width, each times the amplitude.
    dyda[Centre] = a[Amp] * g * u / a[Sigma];
    dyda[Sigma] = a[Amp] * g * u * u / a[Sigma];
    // Records the widths the fitter really evaluates, so a trial step that skipped Constrain would
    // show.
    maxSigmaSeen = std::max(maxSigmaSeen, a[Sigma]);
  }
  void Constrain(std::span<double> atry) override {
    // The lower limit keeps the divisor in Evaluate away from zero; sigmaMax must not be below
    // 0.5, as std::clamp needs ordered bounds. The centre stays within the 64 sample positions.
    atry[Sigma] = std::clamp(atry[Sigma], 0.5, sigmaMax);
    atry[Centre] = std::clamp(atry[Centre], 0.0, 63.0);
  }
  bool ContinueFit() override {
    ++continues;
    return stopAfter == 0 || continues < stopAfter;
  }
  void StartFit() override { ++starts; }

  double sigmaMax = 1e9;
  double maxSigmaSeen = 0.0;
  int stopAfter = 0;  // ContinueFit answers false on this call (0: never)
  int continues = 0;
  int starts = 0;
  int throwAtCall = 0;
  int calls = 0;
};

const double kTrue[GaussOnLine::Count] = {10.0, 0.5, 200.0, 30.0, 3.0};

std::vector<double> GaussData(unsigned n = 64) {
  std::vector<double> y(n);
  for (unsigned i = 0; i < n; ++i) y[i] = GaussOnLine::Value(i, kTrue);
  return y;
}

void SetStart(GaussOnLine& m) {
  const double start[GaussOnLine::Count] = {8.0, 0.4, 150.0, 28.5, 4.0};
  for (unsigned j = 0; j < GaussOnLine::Count; ++j) m.GetParams()[j] = start[j];
}

class LMGaussFixture : public ::testing::Test {
 protected:
  std::vector<double> y = GaussData();
  // Initialised from y.size(), so y must stay declared before w.
  std::vector<double> w = std::vector<double>(y.size(), 1.0);
  GaussOnLine model;
  void SetUp() override { SetStart(model); }
};

}  // namespace

TEST_F(LMGaussFixture, FitsAllParameters) {
  LMDouble fit(y, w, model, 1e-10, LMTolerance::Relative);
  EXPECT_EQ(model.starts, 1);
  EXPECT_EQ(fit.FitParams(), LMDouble::Converged);
  for (unsigned j = 0; j < GaussOnLine::Count; ++j) EXPECT_NEAR(model.GetParams()[j], kTrue[j], 1e-6) << j;
  EXPECT_LT(fit.GetChiSq(), 1e-12);
  EXPECT_TRUE(fit.CovarianceValid());
  // A finished fit ends with a curvature pass at lambda 0, from which the errors are taken.
  EXPECT_EQ(fit.GetLambda(), 0.0);
}

TEST_F(LMGaussFixture, HeldParameterKeepsItsValue) {
  model.GetFitFlags()[GaussOnLine::Sigma] = 0;
  // Held at its true value, so that the other parameters can still reach theirs.
  model.GetParams()[GaussOnLine::Sigma] = 3.0;
  LMDouble fit(y, w, model, 1e-10, LMTolerance::Relative);
  EXPECT_EQ(fit.FitParams(), LMDouble::Converged);
  EXPECT_EQ(model.GetParams()[GaussOnLine::Sigma], 3.0);
  for (unsigned j = 0; j < GaussOnLine::Sigma; ++j) EXPECT_NEAR(model.GetParams()[j], kTrue[j], 1e-6) << j;
  // Error indexes count fitted parameters only: four of them.
  for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(fit.GetError(j, j))) << j;
  EXPECT_TRUE(std::isnan(fit.GetError(4, 4)));
}

TEST_F(LMGaussFixture, ConstraintHoldsEveryTrialStep) {
  model.sigmaMax = 2.5;  // below the true width
  // The start moves from 4 to 2, inside the limit, so a width above 2.5 could come only from a
  // trial step.
  model.GetParams()[GaussOnLine::Sigma] = 2.0;
  model.maxSigmaSeen = 0.0;
  LMDouble fit(y, w, model, 1e-10, LMTolerance::Relative);
  EXPECT_EQ(fit.FitParams(), LMDouble::Converged);
  EXPECT_LE(model.maxSigmaSeen, 2.5);
  // The true width of 3 is out of reach, so the fit ends on the bound with a chi-square that stays
  // positive.
  EXPECT_DOUBLE_EQ(model.GetParams()[GaussOnLine::Sigma], 2.5);
  EXPECT_GT(fit.GetChiSq(), 0.0);
}

TEST_F(LMGaussFixture, StopAfterFirstStepKeepsCovariance) {
  model.stopAfter = 1;
  LMDouble fit(y, w, model, 1e-10);
  // A stop is not a failure: the covariance is still computed for the parameters reached.
  EXPECT_EQ(fit.FitParams(), LMDouble::Stopped);
  EXPECT_EQ(model.continues, 1);
  EXPECT_TRUE(fit.CovarianceValid());
  for (int j = 0; j < GaussOnLine::Count; ++j) EXPECT_GT(fit.GetError(j, j), 0.0) << j;
  EXPECT_NEAR(model.GetChiSqPerPoint(), fit.GetChiSq() / y.size(), 1e-12 * fit.GetChiSq());
}

TEST_F(LMGaussFixture, FewerPointsThanParametersFails) {
  LMDouble fit(std::span<const double>(y).first(4), std::span<const double>(w).first(4), model, 1e-6);
  const std::vector<double> before(model.GetParams().begin(), model.GetParams().end());
  EXPECT_EQ(fit.FitParams(), LMDouble::Failed);
  EXPECT_EQ(std::vector<double>(model.GetParams().begin(), model.GetParams().end()), before);
  EXPECT_FALSE(fit.CovarianceValid());
  EXPECT_TRUE(std::isnan(fit.GetError(0, 0)));
}

TEST_F(LMGaussFixture, ModelExceptionsBecomeResultCodes) {
  // A pass evaluates all 64 points, so call 10 falls in the constructor's pass and call 64 * 3 + 5
  // = 197 at the fifth point of the fourth pass. An exception during construction does not escape;
  // FitParams reports it.
  struct Case {
    int throwAtCall;
    int expected;
  };
  // During construction's first pass, and during a later step.
  for (Case c : {Case{10, LMDouble::ModelThrew}, Case{64 * 3 + 5, LMDouble::ModelThrew}}) {
    GaussOnLine m;
    SetStart(m);
    m.throwAtCall = c.throwAtCall;
    LMDouble fit(y, w, m, 1e-10);
    EXPECT_EQ(fit.FitParams(), c.expected) << c.throwAtCall;
    EXPECT_FALSE(fit.CovarianceValid());
  }
}

TEST(LMDoubleTest, ExactDataConvergeWithZeroChiSquare) {
  // A straight line that the start values already describe exactly.
  std::vector<double> y = GaussData(32), w(32, 1.0);
  GaussOnLine model;
  // The start equals the truth, so the first pass leaves zero residuals and the first step finds
  // no change to make.
  for (unsigned j = 0; j < GaussOnLine::Count; ++j) model.GetParams()[j] = kTrue[j];
  LMDouble fit(y, w, model, 1e-6);
  EXPECT_EQ(fit.FitParams(), LMDouble::Converged);
  EXPECT_EQ(fit.GetChiSq(), 0.0);
  EXPECT_EQ(fit.GetSteps(), 1u);
}

TEST(LMDoubleTest, AllParametersHeldConvergesAtOnce) {
  std::vector<double> y = GaussData(16), w(16, 1.0);
  GaussOnLine model;
  SetStart(model);
  for (unsigned j = 0; j < GaussOnLine::Count; ++j) model.GetFitFlags()[j] = 0;
  LMDouble fit(y, w, model, 1e-6);
  EXPECT_EQ(fit.FitParams(), LMDouble::Converged);
  EXPECT_EQ(fit.GetSteps(), 1u);
}

TEST(LMDoubleTest, LinearModelMatchesWeightedLeastSquares) {
  // y = p0 + p1 x with unequal weights: the fit and its errors must equal
  // the closed-form weighted least-squares solution and covariance.
  struct Line : ModelParams {
    Line() : ModelParams(2) {
      m_a[0] = 0.0;
      m_a[1] = 0.0;
      m_ia[0] = m_ia[1] = 1;
    }
    void Evaluate(unsigned i, std::span<const double> a, double& y, std::span<double> dyda) override {
      y = a[0] + a[1] * i;
      dyda[0] = 1.0;
      dyda[1] = i;
    }
    void Constrain(std::span<double>) override {}
    bool ContinueFit() override { return true; }
  } model;
  const std::vector<double> y = {1.1, 2.9, 5.2, 6.8, 9.1, 11.2};
  const std::vector<double> w = {1.0, 0.5, 2.0, 1.0, 0.25, 4.0};
  LMDouble fit(y, w, model, 1e-12, LMTolerance::Relative);
  ASSERT_EQ(fit.FitParams(), LMDouble::Converged);
  // Weighted sums of the normal equations; here s = 8.75, sx = 28.5, sxx = 121.5 and det =
  // 250.875.
  double s = 0, sx = 0, sxx = 0, sy = 0, sxy = 0;
  for (unsigned i = 0; i < y.size(); ++i) {
    s += w[i];
    sx += w[i] * i;
    sxx += w[i] * i * i;
    sy += w[i] * y[i];
    sxy += w[i] * i * y[i];
  }
  const double det = s * sxx - sx * sx;
  EXPECT_NEAR(model.GetParams()[0], (sxx * sy - sx * sxy) / det, 1e-9);
  EXPECT_NEAR(model.GetParams()[1], (s * sxy - sx * sy) / det, 1e-9);
  // Errors are square roots of elements of the inverse curvature matrix, not rescaled by
  // chi-square: sqrt(121.5 / 250.875) is about 0.70.
  EXPECT_NEAR(fit.GetError(0, 0), std::sqrt(sxx / det), 1e-12);
  EXPECT_NEAR(fit.GetError(1, 1), std::sqrt(s / det), 1e-12);
  // The covariance of the two is -sx / det, so the expected value takes the root of its magnitude.
  EXPECT_NEAR(fit.GetError(0, 1), std::sqrt(sx / det), 1e-12);
}

TEST(LMDoubleTest, UninvertibleCurvatureFlagsErrorsUnavailable) {
  // y = (p0 + p1) x: the two parameters cannot be told apart, so the final
  // curvature matrix (lambda 0) is singular although every damped step solves.
  struct Degenerate : ModelParams {
    Degenerate() : ModelParams(2) {
      m_a[0] = m_a[1] = 0.0;
      m_ia[0] = m_ia[1] = 1;
    }
    void Evaluate(unsigned i, std::span<const double> a, double& y, std::span<double> dyda) override {
      y = (a[0] + a[1]) * i;
      // Equal derivatives make all four curvature elements the same, 0 + 1 + 4 + 9 = 14 here, so
      // the determinant is 14 * 14 - 14 * 14 = 0.
      dyda[0] = dyda[1] = i;
    }
    void Constrain(std::span<double>) override {}
    bool ContinueFit() override { return true; }
  } model;
  const std::vector<double> y = {0, 2, 4, 6}, w(4, 1.0);
  LMDouble fit(y, w, model, 1e-9);
  EXPECT_EQ(fit.FitParams(), LMDouble::Converged);
  EXPECT_NEAR(model.GetParams()[0] + model.GetParams()[1], 2.0, 1e-9);
  EXPECT_FALSE(fit.CovarianceValid());
  EXPECT_TRUE(std::isnan(fit.GetError(0, 0)));
}

namespace {

// A one-parameter model whose chi-square follows a script: pass k of the
// curvature computation yields script[min(k, last)] (pass 0 is the
// construction). Records lambda at every ContinueFit.
class ScriptedChiSquare : public ModelParams {
 public:
  // points must equal the number of data values in the fit, or the sum over the points misses the
  // scripted chi-square.
  ScriptedChiSquare(unsigned points, std::function<double(int)> script)
      : ModelParams(1), m_points(points), m_script(std::move(script)) {
    m_a[0] = 0.0;
    m_ia[0] = 1;
  }
  void Evaluate(unsigned i, std::span<const double>, double& y, std::span<double> dyda) override {
    // Point 0 marks the start of a pass, which relies on the fitter taking the points in order.
    // The first pass raises m_pass to 1 and so asks for script(0).
    if (i == 0) ++m_pass;
    // Each point contributes an equal share: for 2.0 over 100 points the squared residual is 0.02,
    // and with unit weights the sum is 2.0 again.
    y = std::sqrt(m_script(m_pass - 1) / m_points);  // against data of zeros
    dyda[0] = 1.0;
  }
  void Constrain(std::span<double>) override {}
  bool ContinueFit() override {
    // fit must be set before FitParams runs; it is still null during construction, when
    // ContinueFit is not called.
    lambdas.push_back(fit->GetLambda());
    return lambdas.size() < 1000;
  }
  LMDouble* fit = nullptr;
  std::vector<double> lambdas;

 private:
  unsigned m_points;
  std::function<double(int)> m_script;
  int m_pass = 0;
};

}  // namespace

TEST(LMDoubleTest, LambdaAndToleranceRules) {
  struct Case {
    const char* name;
    std::function<double(int)> script;
    LMTolerance rule;
    int expected;
    std::vector<double> lambdas;  // after each step
  };
  const double tiny = 5e-5;  // relative change of the first step
  auto shrinking = [tiny](int k) {
    double chi = 1.0, change = tiny;
    for (int j = 0; j < k; ++j, change *= 0.01) chi -= change;
    return chi;
  };
  // Lambda starts at 1e-3; an accepted step divides it by 10 and a rejected one multiplies it by
  // 10. In the last case chi-square goes 2, 3, then just under 2: lambda rises to 1e-2, returns to
  // 1e-3, and the relative change of 5e-8 from the last accepted value ends the fit.
  const Case cases[] = {
      // 100 points, tol 1e-6: scaled to 1e-4, a change of 5e-5 converges.
      {"scaled_tolerance", shrinking, LMTolerance::ScaledByPoints, LMDouble::Converged, {1e-4}},
      // Compared as it stands, the fit goes on until the change is 5e-7.
      {"relative_tolerance", shrinking, LMTolerance::Relative, LMDouble::Converged, {1e-4, 1e-5}},
      // An equal chi-square is accepted: lambda still falls.
      {"equal_accepted", [](int) { return 2.0; }, LMTolerance::Relative, LMDouble::Converged, {1e-4}},
      // A worse step is rejected (lambda x 10), then a better one accepted.
      {"reject_then_accept", [tiny](int k) { return k == 1 ? 3.0 : (k == 0 ? 2.0 : 2.0 * (1 - tiny * 1e-3)); },
       LMTolerance::ScaledByPoints, LMDouble::Converged, {1e-2, 1e-3}},
  };
  for (const auto& c : cases) {
    std::vector<double> y(100, 0.0), w(100, 1.0);
    ScriptedChiSquare model(100, c.script);
    LMDouble fit(y, w, model, 1e-6, c.rule);
    model.fit = &fit;
    EXPECT_EQ(fit.FitParams(), c.expected) << c.name;
    ASSERT_EQ(model.lambdas.size(), c.lambdas.size()) << c.name;
    for (std::size_t k = 0; k < c.lambdas.size(); ++k)
      EXPECT_NEAR(model.lambdas[k], c.lambdas[k], 1e-12 * c.lambdas[k]) << c.name << " step " << k;
  }
}

TEST(LMDoubleTest, LambdaBoundEndsTheFit) {
  std::vector<double> y(10, 0.0), w(10, 1.0);
  ScriptedChiSquare model(10, [](int k) { return 1.0 + k; });  // every step worse
  LMDouble fit(y, w, model, 1e-6);
  model.fit = &fit;
  EXPECT_EQ(fit.FitParams(), LMDouble::Failed);
  ASSERT_FALSE(model.lambdas.empty());
  // Each rejection multiplies lambda by 10, so the last recorded value has reached the bound while
  // the one before it had not. From 1e-3 that takes 310 steps, short of the model's limit of 1000.
  EXPECT_GE(model.lambdas.back(), 1.7976931348623156e306);
  EXPECT_LT(model.lambdas.back() / 10, 1.7976931348623156e306);
}

namespace {

// Narrow Gaussians on a straight line over many points: b0, b1, then per
// peak amplitude, centre and sigma. In sparse form a peak's parameters are
// listed only within 12 sigma of its centre (its terms there are below
// 1e-31 of its amplitude), together with a held parameter and a duplicate
// that the fitter must ignore.
class PeaksOnLine : public ModelParams {
 public:
  static constexpr unsigned kPeaks = 4;
  explicit PeaksOnLine(bool sparse) : ModelParams(2 + 3 * kPeaks), sparse_(sparse) {
    // Peak k occupies indexes 2 + 3k to 4 + 3k as amplitude, centre and sigma.
    const double start[2 + 3 * kPeaks] = {4, 0.01, 90, 31, 2.5, 40, 82, 3, 150, 140, 2, 60, 171, 4};
    for (unsigned j = 0; j < Getn(); ++j) {
      m_a[j] = start[j];
      m_ia[j] = 1;
    }
    // Index 10; its start value 2 equals the one the test's data are built with, so holding it
    // does not spoil the fit.
    m_ia[2 + 3 * 2 + 2] = 0;  // the third peak's sigma is held
  }
  static double Value(double x, std::span<const double> a) {
    double y = a[0] + a[1] * x;
    for (unsigned k = 0; k < kPeaks; ++k) {
      const double u = (x - a[3 + 3 * k]) / a[4 + 3 * k];
      y += a[2 + 3 * k] * std::exp(-0.5 * u * u);
    }
    return y;
  }
  bool HasSparseDerivatives() const override { return sparse_; }
  void Evaluate(unsigned i, std::span<const double> a, double& y, std::span<double> dyda) override {
    Terms(i, a, y, dyda, nullptr);
  }
  void EvaluateSparse(unsigned i, std::span<const double> a, double& y, std::span<double> dyda,
                      std::vector<unsigned>& nonzero) override {
    Terms(i, a, y, dyda, &nonzero);
  }
  void Constrain(std::span<double> atry) override {
    for (unsigned k = 0; k < kPeaks; ++k) atry[4 + 3 * k] = std::max(atry[4 + 3 * k], 0.5);
  }
  bool ContinueFit() override { return true; }

 private:
  // Serves both forms: with nonzero null every peak is evaluated, otherwise distant peaks are left
  // out and the indexes of the derivatives written are listed.
  void Terms(unsigned i, std::span<const double> a, double& y, std::span<double> dyda,
             std::vector<unsigned>* nonzero) const {
    const double x = i;
    y = a[0] + a[1] * x;
    dyda[0] = 1.0;
    dyda[1] = x;
    // The second 0 is the duplicate, and b + 2 of the third peak below is the held parameter.
    if (nonzero) nonzero->insert(nonzero->end(), {0u, 1u, 0u});
    for (unsigned k = 0; k < kPeaks; ++k) {
      const unsigned b = 2 + 3 * k;
      const double u = (x - a[b + 1]) / a[b + 2];
      // The skipped peak's dyda elements are not written, so in sparse form the fitter may rely
      // only on the listed ones.
      if (nonzero && std::fabs(u) > 12.0) continue;
      const double g = std::exp(-0.5 * u * u);
      y += a[b] * g;
      dyda[b] = g;
      dyda[b + 1] = a[b] * g * u / a[b + 2];
      dyda[b + 2] = a[b] * g * u * u / a[b + 2];
      if (nonzero) nonzero->insert(nonzero->end(), {b, b + 1, b + 2});
    }
  }
  bool sparse_;
};

}  // namespace

TEST(LMDoubleTest, SparseDerivativesAndCholeskyStepsMatchTheDenseFit) {
  const double truth[] = {5, 0.02, 100, 30, 2, 40, 80, 3, 160, 141, 2, 50, 170, 3.5};
  std::vector<double> y(200), w(200);
  for (unsigned i = 0; i < y.size(); ++i) {
    // A little deterministic scatter so that the chi-square is not zero.
    y[i] = PeaksOnLine::Value(i, truth) + 0.3 * std::sin(1.7 * i);
    // Every 17th point gets weight zero, and the floor of 1 keeps the other weights positive and
    // at most 1.
    w[i] = i % 17 == 0 ? 0.0 : 1.0 / std::max(y[i], 1.0);
  }
  PeaksOnLine reference(false);
  LMDouble denseFit(y, w, reference, 1e-10, LMTolerance::Relative);
  ASSERT_EQ(denseFit.FitParams(), LMDouble::Converged);
  ASSERT_TRUE(denseFit.CovarianceValid());

  struct Case {
    const char* name;
    bool sparse;
    LMStepSolver solver;
  };
  const Case cases[] = {
      {"dense, Cholesky", false, LMStepSolver::Cholesky},
      {"sparse, Gauss-Jordan", true, LMStepSolver::GaussJordan},
      {"sparse, Cholesky", true, LMStepSolver::Cholesky},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PeaksOnLine model(c.sparse);
    LMDouble fit(y, w, model, 1e-10, LMTolerance::Relative);
    fit.SetStepSolver(c.solver);
    ASSERT_EQ(fit.FitParams(), LMDouble::Converged);
    EXPECT_EQ(fit.GetSteps(), denseFit.GetSteps());
    EXPECT_NEAR(fit.GetChiSq(), denseFit.GetChiSq(), 1e-10 * denseFit.GetChiSq());
    for (unsigned j = 0; j < model.Getn(); ++j)
      EXPECT_NEAR(model.GetParams()[j], reference.GetParams()[j], 1e-8 * std::fabs(reference.GetParams()[j]))
          << j;
    ASSERT_TRUE(fit.CovarianceValid());
    // 13 of the 14 parameters, since errors are indexed by fitted parameter.
    const unsigned nfit = model.Getnfit();
    for (unsigned r = 0; r < nfit; ++r)
      for (unsigned k = 0; k < nfit; ++k)
        EXPECT_NEAR(fit.GetError(r, k), denseFit.GetError(r, k), 1e-6 * denseFit.GetError(r, k)) << r << "," << k;
  }
}

TEST(LMDoubleTest, CholeskyStepsFallBackToGaussJordan) {
  // A negative weight makes the curvature of a straight line indefinite:
  // the decomposition refuses it and Gauss-Jordan takes the step, to the
  // same stationary point as a Gauss-Jordan fit.
  struct Line : ModelParams {
    Line() : ModelParams(2) { m_ia[0] = m_ia[1] = 1; }
    void Evaluate(unsigned i, std::span<const double> a, double& y, std::span<double> dyda) override {
      y = a[0] + a[1] * i;
      dyda[0] = 1.0;
      dyda[1] = i;
    }
    void Constrain(std::span<double>) override {}
    bool ContinueFit() override { return true; }
  };
  const std::vector<double> y = {1.0, 3.2, 4.9, 7.1, 9.0};
  // The weights sum to -2, so the first Cholesky pivot is not positive. The undamped curvature is
  // {{-2, -4}, {-4, 2}} with determinant -20, which Gauss-Jordan can still solve.
  const std::vector<double> w = {1.0, 1.0, -6.0, 1.0, 1.0};
  Line byGaussJordan, byCholesky;
  LMDouble gj(y, w, byGaussJordan, 1e-12, LMTolerance::Relative);
  LMDouble ch(y, w, byCholesky, 1e-12, LMTolerance::Relative);
  ch.SetStepSolver(LMStepSolver::Cholesky);
  const int expected = gj.FitParams();
  EXPECT_EQ(ch.FitParams(), expected);
  EXPECT_EQ(ch.GetSteps(), gj.GetSteps());
  for (unsigned j = 0; j < 2; ++j) EXPECT_NEAR(byCholesky.GetParams()[j], byGaussJordan.GetParams()[j], 1e-12) << j;
}
