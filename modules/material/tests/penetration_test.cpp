/*
 * Checks the penetration depth, at which one percent of the radiation is left, and the storage of
 * the settings it depends on. ElementMu() turns the depth of a pure element back into its
 * attenuation coefficient, and HandDepthMicrons() mixes those coefficients to predict the depth of
 * a composition. That alone would be circular, so pure iron is also compared with the tabulated
 * values from ElamMu(). The depth tests share a fixture that loads the element database first; the
 * settings test needs only a user name.
 */
#include "material/penetration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "atomdata/atomdata.h"
#include "velrix/context.h"

using namespace material;

namespace {

std::string ElamPath() {
  return (std::filesystem::path(VELRIX_SOURCE_DIR) / "data/elements/ElamDB12.txt")
      .lexically_normal()
      .string();
}

// Appending at GetNAnalytes() puts Fe, Cr and Ni at 0, 1 and 2, the column numbers that the tests
// use for their concentrations.
Material Steel(const std::string& difference) {
  Material m;
  m.name = "Steel";
  for (const char* s : {"Fe", "Cr", "Ni"}) m.InsertAnalyte(m.GetNAnalytes(), Analyte(s, s, std::string(s) + "1"));
  m.differenceAnalyte = difference;
  return m;
}

// The mass attenuation coefficient (cm²/g) of a pure element from the ELAM
// cross-section tables of the element database (log-log interpolation).
double ElamMu(const char* symbol, double energyKeV) {
  // The cast gives null for an element of another record type as well as for a missing one.
  // Returning 0.0 after the reported failure lets the test go on without dereferencing it.
  const auto* e = dynamic_cast<const atomdata::ElementV500*>(atomdata::GetDBaseSnapshot()->GetElement(symbol));
  EXPECT_NE(e, nullptr) << symbol;
  return e ? e->ComputeMuElam(energyKeV) : 0.0;
}

// The mass attenuation coefficient of a pure element as the depth of a
// one-element material gives it back: mu = ln(100) / mass depth.
double ElementMu(const char* symbol, double energyKeV) {
  Material m;
  m.InsertAnalyte(0, Analyte(symbol, symbol, std::string(symbol) + "1"));
  Standard C(1);
  C.SetC(0, 100.0, 0.0);
  double mass = 0.0;
  EXPECT_TRUE(ComputeMassPenetration(m, C, energyKeV, mass)) << symbol;
  // Attenuation follows exp(-mu * d). Setting this to 0.01 gives mu * d = ln(100), so the mass
  // depth in g/cm² yields mu in cm²/g without needing a density.
  return std::log(100.0) / mass;
}

// ln(100) / (mu rho) in µm by hand, with the mixture rule mu = sum of
// w_i mu_i over the composition normalised to its sum.
double HandDepthMicrons(const std::vector<std::pair<const char*, double>>& composition, double energyKeV,
                        double density) {
  // The sum has to be complete before the weights are formed. For 35, 10 and 5 it is 50, giving
  // shares of 0.7, 0.2 and 0.1, the same as for 70, 20 and 10.
  double sum = 0.0, mu = 0.0;
  for (const auto& [symbol, w] : composition) sum += w;
  for (const auto& [symbol, w] : composition) mu += w / sum * ElementMu(symbol, energyKeV);
  // Dividing by the density turns g/cm² into cm, and the factor 1e4 turns cm into µm.
  return std::log(100.0) / mu / density * 1e4;
}

class Penetration : public ::testing::Test {
protected:
  void SetUp() override {
    // The path must be set before the database is requested, or it would be loaded from somewhere
    // else. The assertion stops a test early if the file cannot be used.
    velrix::SetElementDatabasePath(ElamPath());
    ASSERT_TRUE(velrix::EnsureUserElementDatabase());
  }
  // The path is shared by the whole program, so it is cleared for tests that run later.
  void TearDown() override { velrix::SetElementDatabasePath(""); }
};

TEST_F(Penetration, MatchesTheHandValueOfEachComposition) {
  // The entered columns and the composition used by hand differ where the code has to work
  // something out. With Fe by difference the entered 0 is replaced by 100 - 18 - 8 = 74.
  const struct {
    const char* what;
    std::string difference;
    double fe, cr, ni;  // entered concentrations, wt%
    std::vector<std::pair<const char*, double>> composition;
    double energyKeV, density;
  } cases[] = {
      {"stainless steel, Fe K alpha", "", 70.0, 20.0, 10.0, {{"Fe", 70}, {"Cr", 20}, {"Ni", 10}}, 6.404, 7.9},
      {"Fe by difference", "Fe", 0.0, 18.0, 8.0, {{"Fe", 74}, {"Cr", 18}, {"Ni", 8}}, 6.404, 7.9},
      {"Fe below its K edge", "", 100.0, 0.0, 0.0, {{"Fe", 100}}, 7.0, 7.874},
      {"Fe above its K edge", "", 100.0, 0.0, 0.0, {{"Fe", 100}}, 7.2, 7.874},
      {"normalised", "", 35.0, 10.0, 5.0, {{"Fe", 70}, {"Cr", 20}, {"Ni", 10}}, 17.48, 7.9},
  };
  for (const auto& c : cases) {
    const Material steel = Steel(c.difference);
    Standard C(3);
    C.SetC(0, c.fe, 0.0);
    C.SetC(1, c.cr, 0.0);
    C.SetC(2, c.ni, 0.0);
    velrix::LastUseSettings settings;
    settings.energy = c.energyKeV;
    settings.density = c.density;
    double um = 0.0;
    std::string error;
    ASSERT_TRUE(ComputePenetrationMicrons(steel, C, settings, um, &error)) << c.what << ": " << error;
    // The tolerance is relative to the depth, so that small and large depths are held to the same
    // precision.
    EXPECT_NEAR(um, HandDepthMicrons(c.composition, c.energyKeV, c.density), 1e-6 * um) << c.what;
  }
  // Pure iron against the tabulated cross sections, below and above the K
  // edge (7.11 keV).
  for (double e : {6.404, 7.0, 7.2, 17.48})
    EXPECT_NEAR(ElementMu("Fe", e), ElamMu("Fe", e), 5e-3 * ElamMu("Fe", e)) << e;
  // At Fe K alpha mu is about 70 cm²/g, so about 83 µm; the K edge cuts
  // the depth by a factor of about seven.
  Standard iron(3);
  iron.SetC(0, 100.0, 0.0);
  velrix::LastUseSettings s;
  s.density = 7.874;
  double below = 0.0, above = 0.0, kAlpha = 0.0;
  s.energy = 6.404;
  ASSERT_TRUE(ComputePenetrationMicrons(Steel(""), iron, s, kAlpha));
  EXPECT_GT(kAlpha, 70.0);
  EXPECT_LT(kAlpha, 100.0);
  s.energy = 7.0;
  ASSERT_TRUE(ComputePenetrationMicrons(Steel(""), iron, s, below));
  s.energy = 7.2;
  ASSERT_TRUE(ComputePenetrationMicrons(Steel(""), iron, s, above));
  // Just above the edge iron absorbs far more strongly, so the depth at 7.0 keV is several times
  // that at 7.2 keV. The wide limits test the step itself, not exact table values.
  EXPECT_GT(below / above, 5.0);
  EXPECT_LT(below / above, 10.0);
}

TEST_F(Penetration, MicronsAreTheMassDepthOverTheDensity) {
  const Material steel = Steel("");
  Standard C(3);
  C.SetC(0, 100.0, 0.0);
  double mass = 0.0;
  // The energy of 15.0 must equal the default in LastUseSettings, because the micron calls below
  // take theirs from there.
  ASSERT_TRUE(ComputeMassPenetration(steel, C, 15.0, mass));
  velrix::LastUseSettings s;  // 1 g/cm³, 15 keV
  double um = 0.0;
  ASSERT_TRUE(ComputePenetrationMicrons(steel, C, s, um));
  EXPECT_DOUBLE_EQ(um, mass * 1e4);
  // Doubling the density halves the depth in microns while the mass depth stays the same.
  s.density = 2.0;
  ASSERT_TRUE(ComputePenetrationMicrons(steel, C, s, um));
  EXPECT_DOUBLE_EQ(um, mass * 1e4 / 2.0);
}

TEST_F(Penetration, RefusesWhatHasNoDepth) {
  Material steel = Steel("");
  Standard C(3);
  C.SetC(0, 100.0, 0.0);
  const struct {
    const char* what;
    double energy, density;
    bool zeroComposition;
    const char* unknownFormula;
  } cases[] = {
      {"zero density", 15.0, 0.0, false, nullptr},     {"negative density", 15.0, -2.0, false, nullptr},
      {"zero energy", 0.0, 1.0, false, nullptr},       {"negative energy", -5.0, 1.0, false, nullptr},
      {"no composition", 15.0, 1.0, true, nullptr},    {"unknown formula", 15.0, 1.0, false, "Xq2"},
  };
  for (const auto& c : cases) {
    Material m = steel;
    // The unknown formula is added as a known constituent, not as an analyte, which shows that
    // knowns take part in the calculation and can make it fail.
    if (c.unknownFormula) m.InsertKnown(0, KnownConstituent(c.unknownFormula, 5.0));
    Standard comp = c.zeroComposition ? Standard(3) : C;
    velrix::LastUseSettings s;
    s.energy = c.energy;
    s.density = c.density;
    // A value that no calculation here would produce: finding it unchanged proves that a refused
    // call leaves the output alone and reports through the error text.
    double um = 42.0;
    std::string error;
    EXPECT_FALSE(ComputePenetrationMicrons(m, comp, s, um, &error)) << c.what;
    EXPECT_EQ(um, 42.0) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  EXPECT_STREQ(kPenetrationFailedText, "Unable to determine penetration debth");
}

TEST(PenetrationSettings, WrittenToAndReadFromTheCurrentUsersKey) {
  // The user name is set first because the settings are kept under the key of the current user.
  velrix::SetCurrentUserName("penetration user");
  velrix::LastUseSettings s;
  s.density = 2.5;
  s.energy = 8.04;
  ASSERT_TRUE(WritePenetrationSettings(s));
  const platform::RegKey key = velrix::GetOperatorKey();
  ASSERT_TRUE(key.IsOpen());
  EXPECT_TRUE(key.HasValue("Density"));
  EXPECT_TRUE(key.HasValue("Energy"));
  // A new record holds 1 g/cm³ and 15 keV, so 2.5 and 8.04 can come only from the stored values.
  // They must return exactly, without rounding.
  velrix::LastUseSettings back;
  ReadPenetrationSettings(back);
  EXPECT_EQ(back.density, 2.5);
  EXPECT_EQ(back.energy, 8.04);
}

}  // namespace
