/*
 * Drives the Broydn system solver, the ZBrent root finder and the qromo integrator with small
 * functions whose answers are known, and checks results, status codes and iteration counts. The
 * solvers take an atomic run flag, where true means carry on, and report a thrown exception as a
 * failure instead of passing it on. Other tests clear the flag during a solve, run two solves at
 * once and count function calls to pin down how much work is done.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kolmmath/solvers.h"

using namespace kolmmath;

namespace {

struct SystemCase {
  const char* name;
  std::vector<double> start;
  SystemFunction f;
  // Left empty when there is no closed form to compare with; such a case is judged by its
  // residuals alone.
  std::vector<double> root;
};

// Builds the table anew on each call. In the logarithm case the slope at 5 is 0.2 and the residual
// about 1.51, so a full Newton step goes to about -2.55, outside the logarithm's domain.
std::vector<SystemCase> Systems() {
  return {
      {"sqrt2", {1.0}, [](std::span<const double> x, std::span<double> f) { f[0] = x[0] * x[0] - 2.0; },
       {std::numbers::sqrt2}},
      {"circle_and_line",
       {1.0, 0.5},
       [](std::span<const double> x, std::span<double> f) {
         // The point with both signs reversed solves this system too, so the expected root depends
         // on the positive start.
         f[0] = x[0] * x[0] + x[1] * x[1] - 4.0;
         f[1] = x[0] - x[1];
       },
       {std::numbers::sqrt2, std::numbers::sqrt2}},
      {"linear_3",
       {0.0, 0.0, 0.0},
       [](std::span<const double> x, std::span<double> f) {
         // At the listed root this is (33 + 27 - 26) / 17 - 2 = 0.
         f[0] = 3 * x[0] + x[1] - x[2] - 2;
         f[1] = x[0] - 2 * x[1] + x[2] + 1;
         f[2] = 2 * x[0] + x[1] + 4 * x[2] - 9;
       },
       {11.0 / 17, 27.0 / 17, 26.0 / 17}},
      // The first full step lands where the residual is NaN: the line
      // search must back off instead of looping.
      {"log_with_undefined_region",
       {5.0},
       [](std::span<const double> x, std::span<double> f) { f[0] = std::log(x[0]) - 0.1; },
       {std::exp(0.1)}},
      {"exp_system",
       {0.5, 0.5},
       [](std::span<const double> x, std::span<double> f) {
         // Eliminating x[1] leaves exp(x0) = 4 - 2 * x0, which has its solution near 0.84 but no
         // elementary form, hence the empty root.
         f[0] = std::exp(x[0]) - 2.0 * x[1];
         f[1] = x[0] + x[1] - 2.0;
       },
       {}},
  };
}

// Shared by the tests that run to the end; being const, it cannot be cleared by one of them.
const std::atomic<bool> kRun{true};

}  // namespace

TEST(BroydnTest, SolvesTableOfSystems) {
  for (const auto& c : Systems()) {
    std::vector<double> x = c.start;
    unsigned iterations = 99;
    ASSERT_EQ(Broydn(kRun, x, c.f, iterations), BroydnSolved) << c.name;
    EXPECT_GT(iterations, 0u) << c.name;
    std::vector<double> f(x.size());
    // Evaluates the function afresh at the returned point, so the check does not depend on
    // residuals held by the solver.
    c.f(x, f);
    for (std::size_t i = 0; i < x.size(); ++i) {
      EXPECT_LT(std::fabs(f[i]), 1e-4) << c.name;
      if (!c.root.empty()) {
        EXPECT_NEAR(x[i], c.root[i], 1e-4) << c.name;
      }
    }
  }
}

TEST(BroydnTest, TrivialStarts) {
  int calls = 0;
  SystemFunction counting = [&](std::span<const double> x, std::span<double> f) {
    ++calls;
    f[0] = x[0] - 3.0;
  };
  std::vector<double> none;
  // Starts non-zero so that the expected 0 proves the solver writes the count even when it has
  // nothing to do.
  unsigned iterations = 7;
  EXPECT_EQ(Broydn(kRun, none, counting, iterations), BroydnSolved);
  EXPECT_EQ(iterations, 0u);
  EXPECT_EQ(calls, 0);

  std::vector<double> solved = {3.0 + 5e-7};  // every residual below 1e-6
  EXPECT_EQ(Broydn(kRun, solved, counting, iterations), BroydnSolved);
  EXPECT_EQ(iterations, 0u);
  // The single call is the evaluation at the start, which already meets the tolerance; no Jacobian
  // is built.
  EXPECT_EQ(calls, 1);
}

TEST(BroydnTest, FailureCodes) {
  struct Case {
    const char* name;
    std::vector<double> start;
    SystemFunction f;
    int expected;
  };
  const Case cases[] = {
      {"constant_function", {1.0}, [](std::span<const double>, std::span<double> f) { f[0] = 1.0; },
       BroydnSingularJacobian},
      {"unused_unknown",
       {1.0, 1.0},
       // x1 enters neither equation: its Jacobian column is exactly zero.
       [](std::span<const double> x, std::span<double> f) {
         // At the start the residuals are 0 and -1, so the start does not pass as a solution and
         // the solver has to use the Jacobian.
         f[0] = x[0] - 1.0;
         f[1] = 2.0 * x[0] - 3.0;
       },
       BroydnSingularJacobian},
      {"throws", {1.0}, [](std::span<const double>, std::span<double>) { throw std::runtime_error("x"); },
       BroydnFunctionThrew},
  };
  for (const auto& c : cases) {
    std::vector<double> x = c.start;
    unsigned iterations = 0;
    EXPECT_EQ(Broydn(kRun, x, c.f, iterations), c.expected) << c.name;
  }
  std::atomic<bool> stopped{false};
  std::vector<double> x = {1.0};
  unsigned iterations = 5;
  // The start has residual -1, so it is the cleared flag, not an early success, that ends the
  // solve before its first iteration.
  EXPECT_EQ(Broydn(stopped, x, Systems()[0].f, iterations), BroydnStopped);
  EXPECT_EQ(iterations, 0u);
}

TEST(BroydnTest, LogTextsAndCompletedIterations) {
  std::vector<std::string> texts;
  // Copies the text into a string, since a string_view does not keep the characters alive after
  // the call.
  LogFunction log = [&](std::string_view t) { texts.emplace_back(t); };
  std::vector<double> x = {1.0};
  unsigned iterations = 0;
  ASSERT_EQ(Broydn(kRun, x, Systems()[0].f, iterations, log), BroydnSolved);
  // Must be an assertion that ends the test: the indexing below needs two entries.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Starting fdjac\n");
  // The forward difference moves x by 1e-8, and (1 + 1e-8)^2 - 2 is about -1 + 2e-8 = -0.99999998;
  // fvec is the unshifted value 1 - 2 = -1.
  EXPECT_EQ(texts[1], "fdjac results\nf(1.00000001)=-0.99999998 (fvec=-1)\n");
  EXPECT_EQ(texts.back(), "Broyden success because fvec less than TOLF");
  EXPECT_EQ(texts[texts.size() - 2], ".....");
  // One line-search outcome is logged per completed iteration.
  unsigned outcomes = 0;
  for (const auto& t : texts)
    if (t == "Improved x in last iteration" || t == "Will check for local minimum" || t == "Failed in line search")
      ++outcomes;
  EXPECT_EQ(iterations, outcomes);
}

TEST(BroydnTest, RunFlagClearedFromAnotherThreadStops) {
  std::atomic<bool> run{true};
  std::atomic<int> calls{0};
  // The third call (the first line-search trial) waits until the other
  // thread has cleared the flag, so the stop lands inside the solve.
  SystemFunction f = [&](std::span<const double> x, std::span<double> r) {
    // The count has to rise before the wait begins. The stopper thread waits for 3 and this call
    // waits for the flag, so the other order would block both.
    if (++calls == 3)
      while (run.load()) std::this_thread::yield();
    r[0] = x[0] * x[0] - 2.0;
  };
  std::thread stopper([&] {
    while (calls.load() < 3) std::this_thread::yield();
    run = false;
  });
  std::vector<double> x = {1.0};
  unsigned iterations = 0;
  const int result = Broydn(run, x, f, iterations);
  // Joined before leaving the test, because destroying a joinable std::thread terminates the
  // program. The join returns only once f has been called three times.
  stopper.join();
  EXPECT_EQ(result, BroydnStopped);
  // The iteration during which the flag was cleared is included in the count.
  EXPECT_EQ(iterations, 1u);
  EXPECT_NE(x[0], 1.0);  // x keeps the point reached
}

TEST(BroydnTest, ConcurrentSolvesMatchSolvesAlone) {
  const auto systems = Systems();
  std::vector<std::vector<double>> alone;
  for (const auto& c : systems) {
    std::vector<double> x = c.start;
    unsigned it = 0;
    ASSERT_EQ(Broydn(kRun, x, c.f, it), BroydnSolved);
    alone.push_back(x);
  }
  std::atomic<int> ready{0};
  std::atomic<int> mismatches{0};
  // Each worker announces itself and spins until both have arrived, so that the solves overlap
  // rather than run one after the other.
  auto worker = [&](std::size_t first) {
    ++ready;
    while (ready.load() < 2) std::this_thread::yield();
    for (int round = 0; round < 300; ++round) {
      // The offsets 0 and 1 give the two threads different systems in the same round. With five
      // systems, 300 rounds solve each one 60 times per thread.
      const std::size_t k = (first + round) % systems.size();
      std::vector<double> x = systems[k].start;
      unsigned it = 0;
      // Compares for exact equality: the same start and function repeat the same arithmetic, so
      // any difference would mean that one solve had disturbed the other.
      if (Broydn(kRun, x, systems[k].f, it) != BroydnSolved || x != alone[k]) ++mismatches;
    }
  };
  std::thread a(worker, 0), b(worker, 1);
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(ZBrentTest, TableOfCases) {
  struct Case {
    const char* name;
    ScalarFunction f;
    double x1, x2;
    bool found;
    // For the cases that are not found this is x2, the value ZBrent leaves in root on failure.
    double root;
    bool noIterations;
  };
  const Case cases[] = {
      {"sqrt2", [](double x) { return x * x - 2.0; }, 0.0, 2.0, true, std::numbers::sqrt2, false},
      {"cosine", [](double x) { return std::cos(x); }, 0.0, 3.0, true, std::numbers::pi / 2, false},
      {"reversed_bracket", [](double x) { return x * x * x - 8.0; }, 5.0, -1.0, true, 2.0, false},
      {"root_at_lower_end", [](double x) { return x; }, 0.0, 1.0, true, 0.0, true},
      {"root_at_upper_end", [](double x) { return x - 1.0; }, 0.0, 1.0, true, 1.0, true},
      {"same_signs", [](double x) { return x * x + 1.0; }, -1.0, 1.0, false, 1.0, true},
      {"throws", [](double) -> double { throw std::runtime_error("x"); }, 0.0, 1.0, false, 1.0, true},
  };
  for (const auto& c : cases) {
    // Neither preset is an expected result, so a case in which ZBrent leaves root or iterations
    // unwritten is noticed wherever an exact 0 or a root is checked.
    double root = -99;
    unsigned iterations = 99;
    EXPECT_EQ(ZBrent(c.f, c.x1, c.x2, 1e-10, kRun, root, iterations), c.found) << c.name;
    // Brent's tolerance is 6e-8 |root| + tol / 2.
    EXPECT_NEAR(root, c.root, 6e-8 * std::fabs(c.root) + 1e-10) << c.name;
    if (c.noIterations)
      EXPECT_EQ(iterations, 0u) << c.name;
    else
      EXPECT_GT(iterations, 0u) << c.name;
  }
  std::atomic<bool> stopped{false};
  double root = 0;
  unsigned iterations = 0;
  EXPECT_FALSE(ZBrent(cases[0].f, 0.0, 2.0, 1e-10, stopped, root, iterations));
  // The bracket is valid, but the cleared flag makes the call fail and root takes x2, here 2.
  EXPECT_EQ(root, 2.0);
}

TEST(QuadratureTest, TableOfIntegrals) {
  struct Case {
    const char* name;
    ScalarFunction f;
    double a, b, expected;
  };
  const Case cases[] = {
      {"x_squared", [](double x) { return x * x; }, 0.0, 1.0, 1.0 / 3.0},
      {"exponential", [](double x) { return std::exp(x); }, 0.0, 1.0, std::numbers::e - 1.0},
      {"sine", [](double x) { return std::sin(x); }, 0.0, std::numbers::pi, 2.0},
      {"reversed_limits", [](double x) { return x; }, 2.0, 0.0, -2.0},
  };
  for (const auto& c : cases) {
    double result = 0;
    EXPECT_EQ(qromo(kRun, c.f, c.a, c.b, result), QuadStatus::Converged) << c.name;
    // The tolerance is relative, so a case whose integral is zero would be left with no tolerance
    // at all.
    EXPECT_NEAR(result, c.expected, 1e-5 * std::fabs(c.expected)) << c.name;
  }
}

TEST(QuadratureTest, FailuresAreReported) {
  double result = 0;
  std::atomic<bool> stopped{false};
  EXPECT_EQ(qromo(stopped, [](double x) { return x; }, 0.0, 1.0, result), QuadStatus::Stopped);
  EXPECT_EQ(qromo(kRun, [](double) -> double { throw std::runtime_error("x"); }, 0.0, 1.0, result),
            QuadStatus::FunctionThrew);
  // A stage rule whose estimates keep jumping never settles within 14 stages.
  int stages = 0;
  // Stands in for the midpoint rule and ignores the integrand. Odd stages give 1 and even ones 2,
  // so successive estimates stay 1 apart however many are taken.
  MidpointStage jumping = [&](const ScalarFunction&, double, double, int n, double& s) {
    ++stages;
    s = n % 2 ? 1.0 : 2.0;
    return s;
  };
  EXPECT_EQ(qromo(kRun, [](double x) { return x; }, 0.0, 1.0, result, jumping), QuadStatus::NotConverged);
  EXPECT_EQ(stages, 14);
}

TEST(QuadratureTest, MidpointStagesTriplePoints) {
  int calls = 0;
  ScalarFunction f = [&](double x) {
    ++calls;
    return x * x * x;
  };
  double s = 0.0;
  int total = 0;
  for (int n = 1; n <= 5; ++n) {
    // Stages have to run in order with the same s, since each refines the estimate left by the one
    // before.
    midpnt(f, 0.0, 1.0, n, s);
    total = total == 0 ? 1 : total * 3;
    // The count is cumulative: 1, 3, 9, 27, 81. Stage 2 adds two points to the first one and stage
    // 3 six more, so old points are not evaluated again.
    EXPECT_EQ(calls, total) << n;
    // Stage n is the midpoint rule on 3^(n-1) panels.
    double expected = 0.0;
    const double h = 1.0 / total;
    // Computes the rule directly for comparison. With three panels the points are 1/6, 1/2 and
    // 5/6, giving (1 + 27 + 125) / 216 / 3, about 0.2361.
    for (int k = 0; k < total; ++k) expected += std::pow((k + 0.5) * h, 3) * h;
    EXPECT_NEAR(s, expected, 1e-14) << n;
  }
}
