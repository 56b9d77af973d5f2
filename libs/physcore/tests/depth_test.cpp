// The depth integrals of primary and secondary fluorescence.
#include <gtest/gtest.h>

#include <cmath>

#include "depth.h"

namespace physcore::detail {
namespace {

TEST(DepthIntegrals, PhiIsLinearWhenThinAndSaturatesWhenThick) {
  const double x = 120.0;  // cm^2/g
  EXPECT_NEAR(Phi(x, 1e-9) / 1e-9, 1.0, 1e-6);
  EXPECT_DOUBLE_EQ(Phi(x, 0.0), 1.0 / x);
  EXPECT_NEAR(Phi(x, 1.0), 1.0 / x, 1e-15);
  EXPECT_NEAR(Phi(x, 0.01), (1.0 - std::exp(-1.2)) / x, 1e-15);
}

struct SecondaryCase {
  double a, b, m;
};

class SecondaryDepth : public ::testing::TestWithParam<SecondaryCase> {};

TEST_P(SecondaryDepth, FiniteLayerApproachesTheBulkFormAndGrowsWithThickness) {
  const auto [a, b, m] = GetParam();
  const double bulk = SecondaryDepthIntegralBulk(a, b, m);
  const double scale = 1.0 / std::min({a, b, m});
  // Below the shortcut to the closed form the quadrature must meet it.
  const double thick = 45.0 / std::min(a + b, std::min(a, b) + m);
  EXPECT_NEAR(SecondaryDepthIntegral(a, b, m, thick), bulk, 1e-4 * bulk);
  double previous = 0.0;
  for (double t : {1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 0.1, 1.0, 10.0}) {
    const double f = SecondaryDepthIntegral(a, b, m, t * scale);
    EXPECT_GE(f, previous) << t;
    EXPECT_LE(f, bulk * (1.0 + 1e-6)) << t;
    previous = f;
  }
}

// Attenuation triples of the kind the engine meets: incident, emergent and
// exciting-line coefficients, including near-equal values.
INSTANTIATE_TEST_SUITE_P(Cases, SecondaryDepth,
                         ::testing::Values(SecondaryCase{50.0, 300.0, 90.0}, SecondaryCase{20.0, 20.0, 20.0},
                                           SecondaryCase{5.0, 800.0, 400.0}, SecondaryCase{400.0, 60.0, 60.0000001}));

// For a thin layer the double integral is T^2 (ln(1/(mT)) + 3/2 - gamma)
// to leading order, independent of a and b.
TEST(DepthIntegrals, ThinLayerSecondaryFollowsTheLogarithmicLimit) {
  const double m = 80.0, T = 1e-7;
  const double gamma = 0.5772156649015329;
  const double expected = T * T * (std::log(1.0 / (m * T)) + 1.5 - gamma);
  EXPECT_NEAR(SecondaryDepthIntegral(100.0, 200.0, m, T), expected, 1e-3 * expected);
}

}  // namespace
}  // namespace physcore::detail
