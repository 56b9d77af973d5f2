// Profile values and parameter derivatives against central finite differences.
#include <gtest/gtest.h>

#include <cmath>

#include "velrixeds/profiles.h"

using namespace velrixeds;

namespace {

struct ShapeCase {
  int type;
  const char* name;
};

class ProfileDerivatives : public ::testing::TestWithParam<ShapeCase> {};

// Only the value is wanted for the differences, so the derivatives Evaluate also writes go into a
// local array and are dropped.
double Model(const PkProfileFunc& f, double x, const double* a) {
  double y = 0.0, d[7];
  f.Evaluate(x, a, y, d);
  return y;
}

TEST_P(ProfileDerivatives, MatchFiniteDifferences) {
  const auto func = CreateProfileFunc(GetParam().type);
  ASSERT_NE(func, nullptr);
  EXPECT_EQ(GetProfileStr(GetParam().type), GetParam().name);
  // Peak at 6.4 keV, w = 0.08 keV, a small shift and scale so that the
  // mapped energy differs from x; several reduced coordinates b.
  const double base[7] = {12.0, -0.7, 0.003, 1.002, 6.4, 850.0, 0.08};
  const bool gaussian = GetParam().type == Gaussian;
  for (double b : {-2.5, -1.0, -0.3, 0.0, 0.4, 1.2, 3.0}) {
    // Works backwards from the reduced coordinate b to the x that Evaluate takes, because Evaluate
    // first maps x to m = a[2] + a[3] * x. For b = -2.5, m is 6.4 + 2.5 * 0.08 = 6.6 keV and x is
    // 6.597 / 1.002, about 6.584.
    const double m = base[4] - b * base[6];
    const double x = (m - base[2]) / base[3];
    double y = 0.0, d[7] = {0, 0, 0, 0, 0, 0, 0};
    func->Evaluate(x, base, y, d);
    EXPECT_NEAR(y, base[0] + base[1] * m + base[5] * ProfileShape(GetParam().type, b), 1e-9);
    for (int k : {0, 1, 2, 3, 4, 5, 6}) {
      if ((k == 2 || k == 3) && !gaussian) continue;  // written by the Gaussian only
      double a[7];
      std::copy(base, base + 7, a);
      // The step grows with the parameter but has a floor: 8.5e-4 for the height of 850, and 1e-6
      // for the width of 0.08 or a shift near zero.
      const double h = 1e-6 * std::max(1.0, std::fabs(a[k]));
      a[k] = base[k] + h;
      const double up = Model(*func, x, a);
      a[k] = base[k] - h;
      const double down = Model(*func, x, a);
      const double fd = (up - down) / (2 * h);
      // The tolerance is relative for slopes steeper than 1 and absolute below that, so a
      // derivative that is zero at b = 0 can still be compared.
      EXPECT_NEAR(d[k], fd, 1e-5 * std::max(1.0, std::fabs(fd))) << "b=" << b << " dyda[" << k << "]";
    }
  }
}

// Test names may not contain spaces, so the name is cut to five letters, which ends before the
// space in "Modified Lorentzian". The type number keeps the names distinct.
INSTANTIATE_TEST_SUITE_P(Shapes, ProfileDerivatives,
                         ::testing::Values(ShapeCase{Lorentzian, "Lorentzian"}, ShapeCase{Gaussian, "Gaussian"},
                                           ShapeCase{ModifiedLorentzian, "Modified Lorentzian"},
                                           ShapeCase{IntermediateLorentzian, "Intermediate Lorentzian"}),
                         [](const auto& info) { return std::string(info.param.name).substr(0, 5) + std::to_string(info.param.type); });

TEST(Profiles, OtherTypesHaveNoProfile) {
  for (int t : {4, -1, 7}) {
    EXPECT_EQ(GetProfileStr(t), "No Profile");
    EXPECT_EQ(CreateProfileFunc(t), nullptr);
    EXPECT_EQ(ProfileShape(t, 0.0), 0.0);
  }
}

TEST(Profiles, ConstrainRestoresOutOfBoundTrials) {
  const double old[7] = {5, 1, 0, 1, 6.4, 100, 0.1};
  struct Case {
    int type;
    double trial[7];
    double expectIntercept, expectHeight, expectWidth;
  } cases[] = {
      {Lorentzian, {5, 1, 0, 1, 6.4, -3, 0}, 5, 100, 0.1},
      {Lorentzian, {-2, 1, 0, 1, 6.4, 50, 12}, -2, 50, 12},   // a 12 keV Lorentzian width is kept
      {Gaussian, {-2, 1, 0, 1, 6.4, 0, 12}, 5, 100, 0.1},     // intercept, height and wide width restored
      {Gaussian, {3, 1, 0, 1, 6.4, 80, 9.5}, 3, 80, 9.5},
      {ModifiedLorentzian, {5, 1, 0, 1, 6.4, 10, -1}, 5, 10, 0.1},
      {IntermediateLorentzian, {5, 1, 0, 1, 6.4, -1, 0.2}, 5, 100, 0.2},
  };
  for (auto& c : cases) {
    const auto f = CreateProfileFunc(c.type);
    // Constrain repairs the trial in place, taking a rejected value from old. That is why the loop
    // variable is a non-const reference.
    f->Constrain(c.trial, old);
    EXPECT_EQ(c.trial[0], c.expectIntercept) << c.type;
    EXPECT_EQ(c.trial[5], c.expectHeight) << c.type;
    EXPECT_EQ(c.trial[6], c.expectWidth) << c.type;
  }
}

}  // namespace
