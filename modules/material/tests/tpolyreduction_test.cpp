// The thickness polynomial: thickness and its propagated error, comparison,
// analyte counting, the archive and the registry record.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

#include "kolmmfc/reghelpers.h"
#include "material/tpolyreduction.h"
#include "reduction_fixtures.h"

using namespace material;
using platform::Archive;
using platform::ArchiveError;
using reduction_fixtures::ArchiveFailure;
using reduction_fixtures::Bytes;

namespace {

tPolyReduction Poly(double c0, double c1, double c2, double e0 = 0, double e1 = 0, double e2 = 0,
                    bool inc = false) {
  tPolyReduction r(2);
  r.GetCoeff(0) = c0;
  r.GetCoeff(1) = c1;
  r.GetCoeff(2) = c2;
  r.GetCoeffError(0) = e0;
  r.GetCoeffError(1) = e1;
  r.GetCoeffError(2) = e2;
  r.SetIncludeErrors(inc);
  return r;
}

TEST(tPolyReduction, ThicknessIsTheQuadraticOfTheIntensity) {
  EXPECT_DOUBLE_EQ(Poly(1.0, 2.0, 0.5).ComputeCoeffs(4.0), 1.0 + 8.0 + 8.0);
  EXPECT_EQ(Poly(0, 0, 0).ComputeCoeffs(123.0), 0.0);
}

TEST(tPolyReduction, ThicknessErrorMatchesTheHandValues) {
  const struct {
    const char* what;
    tPolyReduction r;
    double I, sigmaI, expected;
  } table[] = {
      {"zero intensity", Poly(1, 2, 0.5, 0.1, 0.2, 0.05, true), 0.0, 0.4, 0.0},
      // t = I: the error is the intensity's.
      {"identity", Poly(0, 1, 0), 250.0, 7.5, 7.5},
      // The slope c1 + 2 c2 I = 6 carries the intensity's error: 6 x 0.4.
      {"errors off", Poly(1, 2, 0.5), 4.0, 0.4, 2.4},
      {"errors off ignores them", Poly(1, 2, 0.5, 10, 20, 30, false), 4.0, 0.4, 2.4},
      // 5.76 + σc0² 0.01 + I² σc1² 0.64 + I⁴ σc2² 0.64.
      {"errors on", Poly(1, 2, 0.5, 0.1, 0.2, 0.05, true), 4.0, 0.4, std::sqrt(7.05)},
      // Zero coefficients contribute no error of their own.
      {"errors on, c0 = c2 = 0", Poly(0, 2, 0, 0.1, 0.2, 0.05, true), 4.0, 0.4, std::sqrt(64 * 0.01 + 16 * 0.04)},
      // An unfitted (all zero) polynomial, and one at its vertex, where the
      // thickness does not move with the intensity to first order.
      {"all zero", Poly(0, 0, 0), 4.0, 0.4, 0.0},
      {"zero slope", Poly(0, -4, 0.5), 4.0, 0.4, 0.0},
  };
  for (const auto& row : table)
    EXPECT_NEAR(row.r.ComputeCoeffError(row.I, row.sigmaI), row.expected, 1e-12) << row.what;
  // Without the coefficients' errors, the intensity's error through the
  // curve's slope by central differences, over a curve bent like a film's
  // self-absorption, from its foot to its top.
  const tPolyReduction film = Poly(0.02, 1.5e-4, 4e-9);
  for (double I : {500.0, 5000.0, 20000.0, 40000.0}) {
    const double h = 1e-3 * I, sigmaI = 0.02 * I;
    const double slope = (film.ComputeCoeffs(I + h) - film.ComputeCoeffs(I - h)) / (2 * h);
    EXPECT_NEAR(film.ComputeCoeffError(I, sigmaI), std::fabs(slope) * sigmaI, 1e-9 * slope * sigmaI) << I;
  }
}

TEST(tPolyReduction, ComparisonSkipsMaxSigmaAndTheAnalyteCount) {
  const struct {
    const char* what;
    std::function<void(tPolyReduction&)> change;
    bool differs;
  } table[] = {
      {"max sigma", [](tPolyReduction& r) { r.SetMaxSigma(0.1); }, false},
      {"analyte count", [](tPolyReduction& r) { r.InsertAnalyte(0); }, false},
      {"coefficient", [](tPolyReduction& r) { r.GetCoeff(2) = 9.0; }, true},
      {"coefficient error", [](tPolyReduction& r) { r.GetCoeffError(0) = 9.0; }, true},
      {"include errors", [](tPolyReduction& r) { r.SetIncludeErrors(true); }, true},
  };
  const tPolyReduction base = Poly(1, 2, 3, 0.1, 0.2, 0.3);
  for (const auto& row : table) {
    tPolyReduction r = base;
    row.change(r);
    EXPECT_EQ(r != base, row.differs) << row.what;
  }
  EXPECT_THROW(base.GetCoeff(3), std::out_of_range);
  EXPECT_THROW(base.GetCoeffError(-1), std::out_of_range);
}

TEST(tPolyReduction, CountsAnalytesWithoutDataOfItsOwn) {
  tPolyReduction r(2);
  r.InsertAnalyte(1);
  EXPECT_EQ(r.GetNAnalytes(), 3u);
  r.InsertAnalyte(5);  // beyond the end: the material grows to 6
  EXPECT_EQ(r.GetNAnalytes(), 6u);
  r.RemoveAnalyte(0);
  r.RemoveAnalyte(9);
  r.MoveAnalyte(0, 2);
  r.SwapAnalytes(0, 1);
  EXPECT_EQ(r.GetNAnalytes(), 5u);
}

TEST(tPolyReduction, ArchiveLayoutAndRoundTrip) {
  tPolyReduction r = Poly(1, 2, 3, 0.1, 0.2, 0.3, true);
  r.SetMaxSigma(0.004);
  Archive out;
  r.Serialize(out);
  EXPECT_EQ(out.Buffer(), Bytes().i(1).d(0.004).i(1).ds({1, 2, 3}).ds({0.1, 0.2, 0.3}).i(2).b);
  tPolyReduction back(2);
  Archive in(out.Buffer());
  back.Serialize(in);
  EXPECT_FALSE(back != r);
  EXPECT_EQ(back.GetMaxSigma(), 0.004);
  EXPECT_EQ(back.GetNAnalytes(), 2u);

  for (int version : {0, 2}) {
    tPolyReduction t = r;
    Archive bad = Bytes().i(version).d(1).Loading();
    ArchiveError e = ArchiveFailure([&] { t.Serialize(bad); });
    EXPECT_EQ(e.cause(), ArchiveError::badIndex);
    EXPECT_EQ(e.name(), "LTReductionSerialize");
    EXPECT_FALSE(t != r);
  }
}

class tPolyReductionRegistry : public reduction_fixtures::RegistryTest {};

TEST_F(tPolyReductionRegistry, RoundTripsAndKeepsMissingValues) {
  Material m = reduction_fixtures::NamedMaterial({"Au"});
  tPolyReduction r = Poly(1, 2, 3, 0.1, 0.2, 0.3, true);
  r.SetMaxSigma(0.004);
  r.WriteRegistry(m, key);
  EXPECT_EQ(GetKeyDouble(key, "CoeffError2", 0), 0.3);
  tPolyReduction back(1);
  back.ReadRegistry(m, key);
  EXPECT_FALSE(back != r);
  EXPECT_EQ(back.GetMaxSigma(), 0.004);

  // Only some values stored: the others keep what the reduction had.
  key.DeleteValue("Coeff1");
  key.DeleteValue("Include Errors");
  key.DeleteValue("Max Sigma");
  tPolyReduction kept = Poly(7, 8, 9);
  kept.SetMaxSigma(0.5);
  kept.ReadRegistry(m, key);
  EXPECT_EQ(kept.GetCoeff(0), 1.0);
  EXPECT_EQ(kept.GetCoeff(1), 8.0);
  EXPECT_FALSE(kept.GetIncludeErrors());
  EXPECT_EQ(kept.GetMaxSigma(), 0.5);
}

}  // namespace
