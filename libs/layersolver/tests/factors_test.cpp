// Standard factors of buried layers and line attenuations.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "stacks.h"

namespace strata::testing {
namespace {

physcore::Handle Source() {
  static const physcore::Handle h = TubeSource();
  return h;
}

// Au 0.5 um / Ni 3 um / Cu, with modelled intensities.
struct AuNiCu {
  AuNiCu() : s(Source(), {{{"Au"}, {100}, 0.5e-4 * 19.32}, {{"Ni"}, {100}, 3e-4 * 8.908}, {{"Cu"}, {100}, 0}}) {
    s.ModelIntensities(0.01);
  }
  double Mu(unsigned k, double e) const {
    return physcore::GetCalculation(s.calcs[k][0])->ComputeMu(e, s.layers[k].C);
  }
  TestStack s;
};

TEST(Attenuation, OfLinesThroughTheLayersAbove) {
  AuNiCu f;
  const double g = std::sin(45.0 * M_PI / 180.0);
  const double eCu = LineEnergy("Cu");
  const double muT = f.Mu(0, eCu) * f.s.layers[0].massThickness + f.Mu(1, eCu) * f.s.layers[1].massThickness;
  EXPECT_EQ(GetAttenuation(f.s.layers.data(), 0, 0), 1.0);
  EXPECT_NEAR(GetAttenuation(f.s.layers.data(), 2, 0), std::exp(-muT / g), 1e-12);
  EXPECT_NEAR(LayerTransmission(f.s.layers.data(), 2, eCu), std::exp(-muT), 1e-12);
}

// The factors of the modelled stack are the instrument factors the
// intensities were made with, in every layer.
TEST(LayerStndFacts, RecoverTheInstrumentFactors) {
  AuNiCu f;
  const std::atomic<bool> run{true};
  for (unsigned k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    double factor = 0.0, err = 0.0;
    ResultStruct result;
    ASSERT_TRUE(CalcLayerStndFacts(run, f.s.layers.data(), 3, k, 0, factor, err, result));
    EXPECT_EQ(result.code, kStndFactsOk);
    EXPECT_NEAR(factor, InstrumentFactor(f.s.specs[k].elements[0]), 1e-9 * factor);
    EXPECT_NEAR(err, 0.01, 1e-12);  // the counting error alone
  }
}

// A Cr film on a steel that holds Cr: the measured Cr line comes from both
// layers, and the film's factor is still the instrument factor.
TEST(LayerStndFacts, FilmOnASubstrateOfItsOwnElement) {
  TestStack s(Source(), {{{"Cr"}, {100}, 0.3e-4 * 7.19}, {{"Fe", "Ni", "Cr"}, {72, 10, 18}, 0}});
  s.ModelIntensities(0.01);
  const std::atomic<bool> run{true};
  double factor = 0.0, err = 0.0;
  ResultStruct result;
  ASSERT_TRUE(CalcLayerStndFacts(run, s.layers.data(), 2, 0, 0, factor, err, result));
  EXPECT_NEAR(factor, InstrumentFactor("Cr"), 1e-9 * factor);
}

// The thickness errors of the layers above enter the factor error through
// the attenuation error 1 - exp(sum mu t delta / g).
TEST(LayerStndFacts, AttenuationErrorOfTheLayersAbove) {
  AuNiCu f;
  f.s.layers[0].thicknessError = 0.05;
  f.s.layers[1].thicknessError = 0.02;
  const double g = std::sin(45.0 * M_PI / 180.0);
  const double e = LineEnergy("Cu");
  const double sum = (f.Mu(0, e) * f.s.layers[0].massThickness * 0.05 + f.Mu(1, e) * f.s.layers[1].massThickness * 0.02);
  const double att = 1.0 - std::exp(sum / g);
  const std::atomic<bool> run{true};
  double factor = 0.0, err = 0.0;
  ResultStruct result;
  ASSERT_TRUE(CalcLayerStndFacts(run, f.s.layers.data(), 3, 2, 0, factor, err, result));
  EXPECT_NEAR(err, std::sqrt(att * att + 0.01 * 0.01), 1e-9);
}

TEST(LayerStndFacts, FailureCodes) {
  struct Case {
    const char* name;
    std::function<void(AuNiCu&)> spoil;
    unsigned layer, analyte;
    int code;
  };
  const std::vector<Case> cases{
      {"intensity 0", [](AuNiCu& f) { f.s.I[1][0] = 0.0; }, 1, 0, kStndFactsFailed},
      {"layer out of range", [](AuNiCu&) {}, 3, 0, kStndFactsFailed},
      {"analyte out of range", [](AuNiCu&) {}, 1, 1, kStndFactsFailed},
      {"calculation not allocated", [](AuNiCu& f) { f.s.calcs[1][0] = 999999; }, 1, 0, kStndFactsFailed},
      {"no handle array", [](AuNiCu& f) { f.s.layers[1].calcs = nullptr; }, 1, 0, kStndFactsFailed},
  };
  const std::atomic<bool> run{true};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AuNiCu f;
    const physcore::Handle keep = f.s.calcs[1][0];
    c.spoil(f);
    double factor = -1.0, err = -1.0;
    ResultStruct result;
    EXPECT_FALSE(CalcLayerStndFacts(run, f.s.layers.data(), 3, c.layer, c.analyte, factor, err, result));
    EXPECT_EQ(result.code, c.code);
    f.s.calcs[1][0] = keep;
  }
  double factor = 0.0, err = 0.0;
  ResultStruct result;
  EXPECT_FALSE(CalcLayerStndFacts(run, nullptr, 3, 0, 0, factor, err, result));
  EXPECT_EQ(result.code, kStndFactsFailed);
}

}  // namespace
}  // namespace strata::testing
