/*
 * Runs small dense systems, array containers, polynomial fits and power sums through the library
 * and compares the outcome with known numbers. Linear cases come from tables; a helper copies each
 * into a fresh GaussianMatrix, which the solver then overwrites in place, so checks multiply the
 * solver's output by the table's own matrix. The fit tests follow the order AddData, Solve, then
 * reading coefficients. Refusals are tested beside successes, including what has to stay unchanged
 * after one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kolmmath/linear.h"

using namespace kolmmath;

namespace {

// The length of b sets the order n; a has to supply at least n rows of n values, since the helpers
// index it without checking.
struct LinearCase {
  const char* name;
  std::vector<std::vector<double>> a;
  std::vector<double> b;
};

const LinearCase kSystems[] = {
    // After the row permutation the first unknown's value is non-zero, so the
    // forward sums of every row must be applied.
    {"two_by_two", {{2, 1}, {1, 3}}, {3, 5}},
    // The largest pivot sits in the last row: both eliminations permute.
    {"permuted", {{0, 2, 1}, {1, 1, 0}, {4, 0, 1}}, {5, 3, 6}},
    // The pivot row's right-hand side is zero: the forward pass starts late.
    {"late_start", {{1, 2, 0}, {0, 1, 1}, {3, 0, 2}}, {4, 0, 0}},
    {"one_by_one", {{4}}, {2}},
};

// Solvers replace both the matrix and the right-hand side, so a new system has to be built before
// each solve.
GaussianMatrix MakeSystem(const LinearCase& c) {
  GaussianMatrix g(static_cast<unsigned>(c.b.size()));
  for (unsigned i = 0; i < c.b.size(); ++i) {
    for (unsigned j = 0; j < c.b.size(); ++j) g.GetMatrix()[i][j] = c.a[i][j];
    g.GetResult()[i] = c.b[i];
  }
  return g;
}

// The product of the original matrix with the solver's A must be the identity.
void ExpectInverse(const LinearCase& c, const GaussianMatrix& g) {
  const std::size_t n = c.b.size();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      double sum = 0.0;
      // Uses the table's matrix because the one in g now holds the inverse. For two_by_two the
      // inverse is {{0.6, -0.2}, {-0.2, 0.4}}, so entry 0,0 is 2 * 0.6 + 1 * -0.2 = 1.
      for (std::size_t k = 0; k < n; ++k) sum += c.a[i][k] * g.GetMatrix()[k][j];
      EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-12) << c.name << " " << i << "," << j;
    }
}

}  // namespace

TEST(GaussianMatrixTest, SolvesAndInvertsTableOfSystems) {
  for (const auto& c : kSystems) {
    // Method 0 yields both solution and inverse, method 1 the solution, method 2 the inverse. That
    // is why the residual check below skips 2 and the inverse check skips 1.
    for (int method = 0; method < 3; ++method) {
      GaussianMatrix g = MakeSystem(c);
      bool ok = false;
      if (method == 0) ok = g.GaussJordan();
      if (method == 1) ok = g.LUSolve();
      if (method == 2) ok = g.LUGetInverse();
      ASSERT_TRUE(ok) << c.name << " method " << method;
      if (method != 2) {
        for (std::size_t i = 0; i < c.b.size(); ++i) {
          double lhs = 0.0;
          // Putting the solution back into the original equations means the table needs no
          // expected solutions.
          for (std::size_t j = 0; j < c.b.size(); ++j) lhs += c.a[i][j] * g.GetResult()[j];
          EXPECT_NEAR(lhs, c.b[i], 1e-12) << c.name << " method " << method << " row " << i;
        }
      }
      if (method != 1) ExpectInverse(c, g);
    }
  }
  GaussianMatrix g = MakeSystem(kSystems[0]);
  ASSERT_TRUE(g.LUSolve());
  // By Cramer's rule with determinant 5: (3 * 3 - 1 * 5) / 5 = 0.8 and (2 * 5 - 1 * 3) / 5 = 1.4.
  EXPECT_NEAR(g.GetResult()[0], 0.8, 1e-15);
  EXPECT_NEAR(g.GetResult()[1], 1.4, 1e-15);
}

TEST(GaussianMatrixTest, SingularMatrices) {
  // A zero row: both eliminations refuse.
  LinearCase zeroRow{"zero_row", {{1, 2}, {0, 0}}, {1, 1}};
  GaussianMatrix g = MakeSystem(zeroRow);
  EXPECT_FALSE(g.GaussJordan());
  // Rebuilt so that the next call starts from the full system, whatever the refused elimination
  // left in g.
  g = MakeSystem(zeroRow);
  EXPECT_FALSE(g.LUDecompose());
  g = MakeSystem(zeroRow);
  EXPECT_FALSE(g.LUGetInverse());

  // Dependent rows: Gauss-Jordan meets a zero pivot; the LU decomposition
  // replaces it by a tiny value and goes on.
  LinearCase dependent{"dependent", {{1, 2}, {2, 4}}, {1, 2}};
  g = MakeSystem(dependent);
  EXPECT_FALSE(g.GaussJordan());
  g = MakeSystem(dependent);
  EXPECT_TRUE(g.LUDecompose());
  // Either row as pivot cancels exactly: 4 - 2 * 2 = 0 or 2 - 0.5 * 4 = 0. The replacement is
  // therefore stored unrounded and can be compared for equality.
  EXPECT_EQ(g.GetMatrix()[1][1], 1e-300);
}

TEST(GaussianMatrixTest, OrderZeroSolvesTrivially) {
  // A default-constructed system has no unknowns, so the solvers have nothing to eliminate and
  // report success.
  GaussianMatrix g;
  EXPECT_EQ(g.GetDims(), 0u);
  EXPECT_TRUE(g.GaussJordan());
  EXPECT_TRUE(g.LUSolve());
  EXPECT_TRUE(g.LUGetInverse());
}

TEST(GaussianMatrixTest, SetDimsClears) {
  GaussianMatrix g(2);
  g.GetMatrix()[1][1] = 5;
  g.GetResult()[0] = 3;
  // The two values set above lie inside the new 3 by 3 bounds, so a resize that carried old
  // contents over would show up below.
  g.SetDims(3);
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(g.GetResult()[i], 0.0);
    for (unsigned j = 0; j < 3; ++j) EXPECT_EQ(g.GetMatrix()[i][j], 0.0);
  }
}

TEST(ContainersTest, SizingAndCopies) {
  DoubleArray a(3);
  a[0] = 1;
  a[1] = 2;
  a[2] = 3;
  a.SetSz(3);
  EXPECT_EQ(a[2], 3.0);  // same count keeps the contents
  DoubleArray copy = a;
  copy[0] = 9;
  EXPECT_EQ(a[0], 1.0);  // copies are deep
  a.SetSz(4);
  EXPECT_EQ(a.GetSz(), 4u);
  EXPECT_EQ(a[2], 0.0);  // another count discards them

  DoubleMatrix m(3, 3);
  m[1][2] = 7;
  m.SetSz(4, 3);
  ASSERT_EQ(m.GetRows(), 4u);
  EXPECT_EQ(m.GetCols(), 3u);
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(m[i].GetSz(), 3u);
  // Written again because nothing is asserted about the contents after the row count went from 3
  // to 4; the next SetSz repeats the current size.
  m[1][2] = 7;
  m.SetSz(4, 3);
  EXPECT_EQ(m[1][2], 7.0);  // rows already of the right length keep their contents
  DoubleMatrix mc = m;
  mc[1][2] = 1;
  EXPECT_EQ(m[1][2], 7.0);
}

namespace {

struct PolyCase {
  const char* name;
  int order;
  std::vector<std::pair<double, double>> points;
  // Lowest power first, order + 1 entries. {1, -1, 2} means 1 - x + 2x^2, which gives 1 + 2 + 8 =
  // 11 at x = -2.
  std::vector<double> coefficients;
};

const PolyCase kPolyCases[] = {
    {"line", 1, {{0, 1}, {1, 3}}, {1, 2}},
    {"mean", 0, {{0, 1}, {5, 2}, {-3, 6}}, {3}},
    {"exact_quadratic", 2, {{-2, 11}, {-1, 4}, {0, 1}, {1, 2}, {3, 16}}, {1, -1, 2}},
    {"exact_cubic", 3, {{0, 2}, {1, 2.5}, {2, 6}, {3, 15.5}, {4, 34}, {5, 64.5}}, {2, 0, 0, 0.5}},
    // Least squares through (0,0), (1,1), (2,1), (3,3): y = -0.1 + 0.9 x.
    {"least_squares_line", 1, {{0, 0}, {1, 1}, {2, 1}, {3, 3}}, {-0.1, 0.9}},
};

}  // namespace

TEST(PolyFitTest, FitsTableOfCases) {
  for (const auto& c : kPolyCases) {
    PolyFit fit(c.order);
    for (auto [x, y] : c.points) fit.AddData(x, y);
    EXPECT_EQ(fit.GetPointCount(), static_cast<double>(c.points.size())) << c.name;
    ASSERT_TRUE(fit.Solve()) << c.name;
    ASSERT_EQ(fit.GetCoefficients().size(), c.coefficients.size()) << c.name;
    for (std::size_t i = 0; i < c.coefficients.size(); ++i)
      EXPECT_NEAR(fit.GetCoefficients()[i], c.coefficients[i], 1e-9) << c.name << " c" << i;
  }
  PolyFit line(1);
  line.AddData(0, 1);
  line.AddData(1, 3);
  ASSERT_TRUE(line.Solve());
  EXPECT_NEAR(line.Compute(2), 5.0, 1e-12);
}

// Order 2 has three coefficients, so two points are one short. The refusal has to keep the
// accumulated sums, because the same object then takes a third point and solves.
TEST(PolyFitTest, TooFewPointsLeavesSumsUntouched) {
  PolyFit fit(2);
  fit.AddData(1, 2);
  fit.AddData(2, 3);
  const GaussianMatrix before = fit.GetSystem();
  EXPECT_FALSE(fit.Solve());
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(fit.GetSystem().GetResult()[i], before.GetResult()[i]);
    for (unsigned j = 0; j < 3; ++j) EXPECT_EQ(fit.GetSystem().GetMatrix()[i][j], before.GetMatrix()[i][j]);
  }
  // Adding the missing point makes it solvable.
  fit.AddData(3, 6);
  EXPECT_TRUE(fit.Solve());
}

TEST(PolyFitTest, SingularFitZeroesCoefficients) {
  PolyFit fit(1);
  fit.AddData(2, 1);
  fit.AddData(2, 3);  // two points at one abscissa: no slope
  // Two points are enough for a line by count, so this failure comes from the data: the normal
  // matrix is {{2, 4}, {4, 8}}, whose determinant 2 * 8 - 4 * 4 is zero.
  EXPECT_FALSE(fit.Solve());
  EXPECT_EQ(fit.GetCoefficients()[0], 0.0);
  EXPECT_EQ(fit.GetCoefficients()[1], 0.0);
  PolyFit empty;
  // Without an order the fit accepts points but cannot be solved.
  EXPECT_EQ(empty.GetOrder(), -1);
  empty.AddData(1, 1);
  EXPECT_FALSE(empty.Solve());
}

TEST(PolyFitTest, SetOrderRestartsAndComparisonIsExact) {
  PolyFit a(1), b(1);
  for (PolyFit* f : {&a, &b}) {
    f->AddData(0, 1);
    f->AddData(1, 3);
    ASSERT_TRUE(f->Solve());
  }
  // Both fits did the same arithmetic on the same points, so their coefficients agree to the last
  // bit; the operator yields 0 or 1.
  EXPECT_EQ(a != b, 0);
  b.SetOrder(1);
  b.AddData(0, 1);
  // Moves the slope from 2 to about 2.0000001, a difference that a comparison with a tolerance
  // could miss.
  b.AddData(1, 3.0000001);
  ASSERT_TRUE(b.Solve());
  EXPECT_EQ(a != b, 1);
  PolyFit c(2);
  EXPECT_EQ(a != c, 1);  // different lengths
}

TEST(PolyTest, RunningPowerEvaluation) {
  const double c[] = {1.5, -2.0, 0.25, 3.0};
  for (double x : {-2.0, 0.0, 0.5, 10.0}) {
    const double expected = 1.5 - 2.0 * x + 0.25 * x * x + 3.0 * x * x * x;
    // The tolerance is absolute up to magnitude 1 and relative above it: at x = 10 the value is
    // 3006.5, which allows about 3e-9. The integer argument is the degree, one less than the
    // number of coefficients.
    EXPECT_NEAR(poly(x, 3, c), expected, 1e-12 * std::max(1.0, std::fabs(expected)));
    EXPECT_NEAR(poly(x, std::span<const double>(c)), expected, 1e-12 * std::max(1.0, std::fabs(expected)));
  }
  EXPECT_EQ(poly(7.0, 0, c), 1.5);
}

TEST(GaussianMatrixTest, CholeskySolvesPositiveDefiniteSystems) {
  const LinearCase positive[] = {
      {"two_by_two", {{2, 1}, {1, 3}}, {3, 5}},
      {"three_by_three", {{4, 2, -2}, {2, 10, 4}, {-2, 4, 9}}, {1, -2, 3}},
      {"diagonal", {{9, 0, 0}, {0, 0.25, 0}, {0, 0, 1e6}}, {3, 1, 2}},
      {"one_by_one", {{4}}, {2}},
  };
  for (const auto& c : positive) {
    GaussianMatrix g = MakeSystem(c);
    ASSERT_TRUE(g.CholeskySolve()) << c.name;
    for (std::size_t i = 0; i < c.b.size(); ++i) {
      double lhs = 0.0;
      for (std::size_t j = 0; j < c.b.size(); ++j) lhs += c.a[i][j] * g.GetResult()[j];
      // Scaled by the right-hand side, with 1 as the floor so that small values do not demand more
      // than 1e-12.
      EXPECT_NEAR(lhs, c.b[i], 1e-12 * std::max(1.0, std::fabs(c.b[i]))) << c.name << " row " << i;
    }
  }
  // Not positive definite: refused with the right-hand side untouched.
  const LinearCase refused[] = {
      {"indefinite", {{1, 2}, {2, 1}}, {1, 1}},
      {"negative_diagonal", {{-1, 0}, {0, 1}}, {1, 2}},
      {"singular", {{1, 2}, {2, 4}}, {1, 2}},
      {"zero", {{0, 0}, {0, 0}}, {1, 1}},
  };
  // The pivots show why these fail: indefinite reaches 1 - 2 * 2 = -3 and singular reaches 4 - 2 *
  // 2 = 0, while the other two already have a first pivot that is not positive.
  for (const auto& c : refused) {
    GaussianMatrix g = MakeSystem(c);
    EXPECT_FALSE(g.CholeskySolve()) << c.name;
    // Exact equality: a refusal must not leave a half-substituted right-hand side behind.
    for (std::size_t i = 0; i < c.b.size(); ++i) EXPECT_EQ(g.GetResult()[i], c.b[i]) << c.name;
  }
  GaussianMatrix empty;
  EXPECT_TRUE(empty.CholeskySolve());
}
