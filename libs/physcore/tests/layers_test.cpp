// The operations the multi-layer solver uses: attenuation tables, layer
// factors, residuals, closure and error terms.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "test_support.h"

namespace physcore::testing {
namespace {

class Layer : public ::testing::Test {
 protected:
  void SetUp() override {
    src_ = MonoSource(17.4);
    const Peak fe = KAlpha("Fe"), ni = KAlpha("Ni");
    const FPAnalyteStruct an[] = {{fe.energy, fe.width, "Fe", "", ""}, {ni.energy, ni.width, "Ni", "", ""}};
    calc_ = AllocateCalculation(60, 30, src_, an, {}, "Ni", 100, Database());
    ASSERT_NE(calc_, 0);
    for (unsigned i = 0; i < 2; ++i) r_.calcs[i] = calc_;
    r_.C[0] = 40;
    r_.C[1] = 60;
    r_.rec.massThickness = 2e-3;
    r_.rec.secondary = true;
    for (unsigned i = 0; i < 2; ++i) {
      Intensity it;
      ASSERT_TRUE(GetCalculation(calc_)->ComputeIntensity(Running(), i, r_.C.data(), 2e-3, true, nullptr, it));
      r_.I[i] = 50.0 * it.Total();
      r_.IErr[i] = 0.02 * r_.I[i];
    }
  }
  void TearDown() override {
    FreeCalculation(calc_);
    FreeSource(src_);
  }
  Handle src_ = 0, calc_ = 0;
  Record r_{2};
};

TEST_F(Layer, UniformTransmissionScalesTheFactorAlongTheInclinedIncidentPath) {
  double f0 = 0, e0 = 0, f1 = 0, e1 = 0;
  ResultStruct r;
  ASSERT_TRUE(CalcStndFactsLayers(Running(), r_.rec, 0, f0, e0, r, nullptr));
  EXPECT_NEAR(f0, 50.0, 1e-9 * 50.0);
  AttenuationStruct* none = BuildAttenuationStruct(calc_, [](double) { return 1.0; });
  AttenuationStruct* half = BuildAttenuationStruct(calc_, [](double) { return 0.5; });
  ASSERT_NE(half, nullptr);
  ASSERT_TRUE(CalcStndFactsLayers(Running(), r_.rec, 0, f1, e1, r, none));
  EXPECT_DOUBLE_EQ(f1, f0);
  ASSERT_TRUE(CalcStndFactsLayers(Running(), r_.rec, 0, f1, e1, r, half));
  EXPECT_NEAR(f1, f0 / std::pow(0.5, 1.0 / std::sin(60.0 * M_PI / 180.0)), 1e-9 * f1);
  FreeAttenuationStruct(none);
  FreeAttenuationStruct(half);
  FreeAttenuationStruct(nullptr);
  EXPECT_EQ(BuildAttenuationStruct(Handle{0}, [](double) { return 1.0; }), nullptr);
  EXPECT_DOUBLE_EQ(GetCalculation(calc_)->GetG(), std::sin(30.0 * M_PI / 180.0));
}

// A buried layer under the tube beam: the transmission of the layers above
// steps at their absorption edges (Au L and M under a Au film), and a table
// given those edges computes the layer's intensity as a brute-force
// quadrature of the beam does (cells of 5 eV, each a line of the source,
// whose transmission is exact at each); without them the quadrature cells
// that straddle a step are off (Ni K under 2 um of Au: +0.7 %).
TEST(BuriedLayer, BeamQuadratureBreaksAtTheEdgesOfTheLayersAbove) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, double>> above;  // element, g/cm^2
    const char* element;
    double massThickness;  // of the buried layer, 0 = bulk
  };
  const Case cases[] = {
      {"Ni under Au", {{"Au", 2e-4 * 19.32}}, "Ni", 5e-4 * 8.908},
      {"Cu under Au and Ni", {{"Au", 2e-4 * 19.32}, {"Ni", 5e-4 * 8.908}}, "Cu", 0.0},
  };
  const Handle tube = TubeSource(), points = TubeSourceAsPoints(0.005);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> edges;
    std::vector<std::pair<const atomdata::Element*, double>> above;
    for (const auto& [symbol, t] : c.above) {
      const atomdata::Element* el = Database()->GetElement(symbol);
      above.push_back({el, t});
      for (unsigned k = 0; k < el->GetNumEdges(); ++k) edges.push_back(el->GetEdge(k).energy);
    }
    const auto transmission = [&above](double e) {
      double mt = 0.0;
      for (const auto& [el, t] : above) mt += el->ComputeMu(e) * t;
      return std::exp(-mt);
    };
    const Peak p = KAlpha(c.element);
    const FPAnalyteStruct an[] = {{p.energy, p.width, c.element, "", ""}};
    const double C[] = {100};
    const auto intensity = [&](Handle source, const std::vector<double>& breaks) {
      const Handle h = AllocateCalculation(45, 45, source, an, {}, "", 100, Database());
      const auto calc = GetCalculation(h);
      const AttenuationStruct table(*calc, transmission, breaks);
      Intensity it;
      EXPECT_TRUE(calc->ComputeIntensity(Running(), 0, C, c.massThickness, true, FPEffects::None(), &table, it));
      FreeCalculation(h);
      return it.Total();
    };
    const double reference = intensity(points, {});
    EXPECT_NEAR(intensity(tube, edges) / reference, 1.0, 2e-4);
  }
  FreeSource(tube);
  FreeSource(points);
}

// A bulk sample cut in two: a film on a substrate of its own composition.
// The film's line is excited by the beam scattered in the film and in the
// substrate below it, and the two add up to what the bulk's own scattered
// beam gives; the same for the substrate's line (scattered in the film
// above and in itself under the film).
TEST(SplitBulk, ScatterOfBothLayersAddsUpToTheBulks) {
  const Handle tube = TubeSource();
  const Peak p = KAlpha("Fe");
  const FPAnalyteStruct an[] = {{p.energy, p.width, "Fe", "", ""}, {KAlpha("Ni").energy, 0.3, "Ni", "", ""}};
  const double C[] = {70, 30};
  const Handle h = AllocateCalculation(45, 45, tube, an, {}, "", 100, Database());
  const auto calc = GetCalculation(h);
  const double T = 3e-3;  // g/cm^2
  const AttenuationStruct under(*calc, [&](double e) { return std::exp(-calc->ComputeMu(e, C) * T); },
                                calc->EdgeEnergies());
  const StackLayer stack[] = {{calc.get(), C, T}, {calc.get(), C, 0.0}};
  for (const bool coherent : {true, false}) {
    SCOPED_TRACE(coherent ? "coherent" : "incoherent");
    FPEffects fx = FPEffects::None();
    (coherent ? fx.coherentScatter : fx.incoherentScatter) = true;
    for (unsigned a = 0; a < 2; ++a) {
      SCOPED_TRACE(a);
      Intensity bulk, film, substrate;
      ASSERT_TRUE(calc->ComputeIntensity(Running(), a, C, 0.0, true, fx, nullptr, bulk));
      ASSERT_TRUE(calc->ComputeIntensity(Running(), a, C, T, true, fx, nullptr, film));
      ASSERT_TRUE(calc->ComputeIntensity(Running(), a, C, 0.0, true, fx, &under, substrate));
      std::vector<StackExcitation> fromBelow(2), fromAbove(2);
      ASSERT_TRUE(calc->ComputeStackSecondary(Running(), a, stack, 0, fx, fromBelow));
      ASSERT_TRUE(calc->ComputeStackSecondary(Running(), a, stack, 1, fx, fromAbove));
      const double below = coherent ? fromBelow[1].coherent : fromBelow[1].incoherent;
      const double above = coherent ? fromAbove[0].coherent : fromAbove[0].incoherent;
      EXPECT_GT(below, 0.0);
      EXPECT_GT(above, 0.0);
      // The substrate's line leaves through the film: on the bulk's scale
      // it is attenuated by the film on its way out.
      const double out = std::exp(-calc->ComputeMu(calc->GetAnalyte(a).lineEnergy, C) * T / calc->GetG());
      EXPECT_NEAR(film.scattered + below + (substrate.scattered + above) * out, bulk.scattered,
                  1.5e-3 * bulk.scattered);
    }
  }
  FreeCalculation(h);
  FreeSource(tube);
}

TEST_F(Layer, ResidualsVanishAtTheTrueCompositionAndMeasureTheMismatch) {
  const unsigned list[] = {1, 0};
  const double factors[] = {50.0, 50.0};
  double out[2] = {1, 1};
  ASSERT_TRUE(CalcFPI(Running(), list, factors, 2, r_.rec, nullptr, out, nullptr));
  EXPECT_NEAR(out[0], 0.0, 1e-12);
  EXPECT_NEAR(out[1], 0.0, 1e-12);
  const double high[] = {55.0, 50.0};
  ASSERT_TRUE(CalcFPI(Running(), list, high, 2, r_.rec, nullptr, out, nullptr));
  EXPECT_NEAR(out[0], 0.1, 1e-12);  // placed by position in the list
  // The other-layer form gives the intensity with a copy on another source.
  const auto other = GetCalculation(calc_);
  const CalcStruct copy(*other, GetSource(src_));
  double p = 0, q = 0;
  ASSERT_TRUE(CalcFPI(Running(), 0, r_.rec, copy, nullptr, p, q));
  EXPECT_NEAR(50.0 * (p + q), r_.I[0], 1e-9 * r_.I[0]);
  EXPECT_GT(q, 0.0);  // Ni K lines excite Fe inside the layer
  std::atomic<bool> stop{false};
  EXPECT_FALSE(CalcFPI(stop, list, factors, 2, r_.rec, nullptr, out, nullptr));
}

TEST_F(Layer, CopyAndClosureOfTheLayerConcentrations) {
  const double x[] = {30.0, 5.0};
  CopyC(x, r_.rec);
  EXPECT_EQ(r_.C[0], 30.0);
  ASSERT_TRUE(NormalizeC(r_.rec));
  EXPECT_DOUBLE_EQ(r_.C[1], 70.0);  // Ni is the difference analyte
  r_.C[0] = std::nan("");
  EXPECT_FALSE(NormalizeC(r_.rec));
  r_.C[0] = r_.C[1] = 0.0;
  EXPECT_FALSE(NormalizeC(r_.rec));
}

TEST_F(Layer, ErrorTermsGrowWithTheFactorErrors) {
  const double small[] = {0.01, 0.01}, large[] = {0.05, 0.05};
  const double a = CalcAbsorptionPCError(r_.rec, small, 1), b = CalcAbsorptionPCError(r_.rec, large, 1);
  EXPECT_GT(a, 0.0);
  EXPECT_NEAR(b / a, 5.0, 1e-9);
  EXPECT_EQ(CalcAbsorptionPCError(r_.rec, small, -1), 0.0);
  CalcCErrors(r_.rec, small, -1);
  const double fe = r_.CErr[0];
  EXPECT_GT(fe, 0.0);
  EXPECT_DOUBLE_EQ(r_.CErr[1], fe);  // the balance takes the others' error
  CalcCErrors(r_.rec, large, -1);
  EXPECT_GT(r_.CErr[0], fe);
}

}  // namespace
}  // namespace physcore::testing
