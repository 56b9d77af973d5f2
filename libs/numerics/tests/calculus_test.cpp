/*
 * Checks the in-place sample operations, the cubic splines, the table search and the integer power
 * against hand-worked tables and directly computed sums. A Calculus object works on the vector it
 * is given, so the tests read results from that vector and keep a separate copy of the input where
 * they need it. The interpolation test computes second derivatives first, since splint takes them
 * as input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kolmmath/calculus.h"

using namespace kolmmath;

TEST(CalculusTest, AreasTable) {
  struct Case {
    std::vector<double> y;
    double area, areaUnder;
  };
  // The area is the trapezoid sum, 1.5 + 2.5 = 4 for {1, 2, 3}, and the net area subtracts the
  // line joining the end points: {2, 6, 5, 8} gives 16 - 15 = 1. A single sample counts as its own
  // value.
  const Case cases[] = {
      {{0, 1, 4, 1, 0}, 6.0, 6.0},
      {{1, 2, 3}, 4.0, 0.0},        // a straight line has no net area above itself
      {{2, 6, 5, 8}, 16.0, 1.0},    // baseline 2, 4, 6, 8
      {{7}, 7.0, 0.0},
      {{3, 5}, 4.0, 0.0},
      {{}, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    std::vector<double> y = c.y;
    Calculus calc(y);
    EXPECT_DOUBLE_EQ(calc.GetArea(), c.area) << c.y.size();
    EXPECT_DOUBLE_EQ(calc.GetAreaUnder(), c.areaUnder) << c.y.size();
  }
}

TEST(CalculusTest, InPlaceOperationsTable) {
  enum Op { MovAvg3, MovAvg4, MovAvg1, Derivative, RunningSum };
  struct Case {
    const char* name;
    Op op;
    std::vector<double> in, out;
  };
  // Averages divide by the number of samples inside the window, so the ramp starts with (1 + 2) /
  // 2 = 1.5. Derivatives are central differences inside and three-point one-sided ones at the
  // ends: for the cubes the first is (4 * 1 - 8) / 2 = -2.
  const Case cases[] = {
      {"movavg_truncated_ends", MovAvg3, {0, 0, 3, 0, 0}, {0, 1, 1, 1, 0}},
      {"movavg_ramp", MovAvg3, {1, 2, 3, 4, 5, 6}, {1.5, 2, 3, 4, 5, 5.5}},
      // Even width: the window runs from k - 2 to k + 1.
      {"movavg_even_width", MovAvg4, {4, 0, 0, 0, 8, 0}, {2, 4.0 / 3, 1, 2, 2, 8.0 / 3}},
      {"movavg_width_one", MovAvg1, {3, 1, 2}, {3, 1, 2}},
      {"derivative_of_square", Derivative, {0, 1, 4, 9}, {0, 2, 4, 6}},
      {"derivative_of_cube", Derivative, {0, 1, 8, 27, 64}, {-2, 4, 13, 28, 46}},
      {"running_sum", RunningSum, {1, 1, 1}, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    std::vector<double> y = c.in;
    Calculus calc(y);
    switch (c.op) {
      case MovAvg3: EXPECT_TRUE(calc.MovAvg(3)); break;
      case MovAvg4: EXPECT_TRUE(calc.MovAvg(4)); break;
      case MovAvg1: EXPECT_TRUE(calc.MovAvg(1)); break;
      case Derivative: EXPECT_TRUE(calc.Differentiate()); break;
      case RunningSum: calc.Integrate(); break;
    }
    ASSERT_EQ(y.size(), c.out.size());
    for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], c.out[i], 1e-12) << c.name << " " << i;
  }
  // Two samples are too few for the three-point ends; the call must refuse them and leave them as
  // they were.
  std::vector<double> two = {1, 2};
  EXPECT_FALSE(Calculus(two).Differentiate());
  EXPECT_EQ(two, (std::vector<double>{1, 2}));
}

TEST(CalculusTest, MovAvgMatchesDirectMeans) {
  std::vector<double> in(40);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.7 * i) * 10 + (i % 3);
  for (unsigned width : {2u, 5u, 8u, 39u, 60u}) {
    std::vector<double> y = in;
    ASSERT_TRUE(Calculus(y).MovAvg(width));
    const long n = static_cast<long>(in.size()), h = width / 2;
    for (long k = 0; k < n; ++k) {
      // The window is clipped to the data: width 60 at k = 0 covers samples 0 to 29 and is
      // averaged over 30.
      const long lo = std::max(0L, k - h), hi = std::min(n - 1, k - h + static_cast<long>(width) - 1);
      double sum = 0;
      for (long i = lo; i <= hi; ++i) sum += in[i];
      EXPECT_NEAR(y[k], sum / (hi - lo + 1), 1e-12) << width << " " << k;
    }
  }
}

TEST(SplineTest, UnitSpacingSplineMatchesTabulatedSpline) {
  const std::vector<double> y = {0, 1, 0, 2, 5, 3, 3, 1};
  std::vector<double> x(y.size()), y2(y.size());
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i);
  ASSERT_TRUE(CubicSpline(y2, x, y));
  std::vector<double> in = y, work(y.size());
  // The samples are replaced by their second derivatives, while work receives the elimination's
  // pivots.
  ASSERT_TRUE(Calculus(in).CubicSpline(0.0, work));
  for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(in[i], y2[i], 1e-12) << i;
  // The forward elimination's pivots.
  EXPECT_EQ(work[1], 4.0);
  EXPECT_EQ(work[2], 4.0 - 1.0 / 4.0);
  // A given end curvature enters the last equation.
  in = y;
  ASSERT_TRUE(Calculus(in).CubicSpline(2.0, work));
  EXPECT_EQ(in.back(), 2.0);
  EXPECT_EQ(in.front(), 0.0);
  // Each interior row of the tridiagonal system for unit spacing must hold.
  for (std::size_t i = 1; i + 1 < y.size(); ++i) {
    const double right = i + 2 == y.size() ? 2.0 : in[i + 1];
    EXPECT_NEAR(in[i - 1] + 4 * in[i] + right, 6 * (y[i + 1] - 2 * y[i] + y[i - 1]), 1e-12) << i;
  }
}

TEST(SplineTest, InterpolatesSmoothFunction) {
  std::vector<double> x, y;
  for (int i = 0; i <= 40; ++i) {
    const double xi = 0.1 * i + 0.002 * i * i;  // uneven spacing
    x.push_back(xi);
    y.push_back(std::sin(xi));
  }
  std::vector<double> y2(x.size());
  ASSERT_TRUE(CubicSpline(y2, x, y));
  for (std::size_t i = 0; i < x.size(); ++i) {
    double v = 0;
    ASSERT_TRUE(splint(x, y, y2, x[i], v));
    EXPECT_NEAR(v, y[i], 1e-14);  // exact at the knots
  }
  // Away from the ends, where the natural end condition does not hold for sin.
  for (double t = x[4]; t < x[36]; t += 0.37) {
    double v = 0;
    ASSERT_TRUE(splint(x, y, y2, t, v));
    EXPECT_NEAR(v, std::sin(t), 2e-4) << t;
  }
}

TEST(SplineTest, EqualAbscissasAreReported) {
  const std::vector<double> x = {0, 1, 1, 2}, y = {0, 1, 2, 3};
  // The -7 shows whether the failed call wrote to the first element.
  std::vector<double> y2(4, -7.0);
  EXPECT_FALSE(CubicSpline(y2, x, y));
  EXPECT_EQ(y2[0], -7.0);
  // splint on a table whose bracketing abscissas coincide leaves y alone.
  const std::vector<double> flat = {1, 1}, ends = {0, 1}, zero = {0, 0};
  double v = 42.0;
  EXPECT_FALSE(splint(flat, ends, zero, 1.0, v));
  EXPECT_EQ(v, 42.0);
  // One point gives no interval to interpolate in.
  EXPECT_FALSE(splint(std::vector<double>{1.0}, std::vector<double>{1.0}, std::vector<double>{0.0}, 1.0, v));
}

TEST(LocateTest, TableOfSearches) {
  struct Case {
    std::vector<double> table;
    double x;
    unsigned j;
  };
  // The result is the lower index of the bracketing interval, in ascending and descending tables.
  // A hit on an inner entry belongs to the interval before it, so 3.0 in {1, 2, 3, 4} gives 1;
  // values beyond the ends give 0 or the last index.
  const Case cases[] = {
      {{1, 2, 3, 4}, 2.5, 1}, {{1, 2, 3, 4}, 0.0, 0}, {{1, 2, 3, 4}, 1.0, 0}, {{1, 2, 3, 4}, 3.0, 1},
      {{1, 2, 3, 4}, 9.0, 3}, {{4, 3, 2, 1}, 2.5, 1}, {{4, 3, 2, 1}, 9.0, 0}, {{}, 1.0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Locate(c.table, c.x), c.j) << c.x;
}

TEST(IntpowTest, Powers) {
  EXPECT_EQ(intpow(2, 10), 1024.0);
  EXPECT_EQ(intpow(-3, 3), -27.0);
  EXPECT_EQ(intpow(5, 0), 1.0);
  EXPECT_EQ(intpow(2, -2), 0.25);
}
