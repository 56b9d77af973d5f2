// The shipped database against published values.
#include <gtest/gtest.h>

#include <cmath>

#include "atomdata/atomdata.h"

using namespace atomdata;

namespace {

const DBaseV500& Shipped() {
  static const DBaseV500 db = [] {
    DBaseV500 d;
    if (!d.Load(ATOMDATA_ELAM_TEXT)) ADD_FAILURE() << d.GetLastError();
    return d;
  }();
  return db;
}

const ElementV500& El(const char* symbol) {
  for (unsigned i = 0; i < Shipped().GetNumElements(); ++i)
    if (Shipped().GetElementV500(i).symbol == symbol) return Shipped().GetElementV500(i);
  static ElementV500 none;
  ADD_FAILURE() << symbol;
  return none;
}

}  // namespace

TEST(Published, AllElementsImport) {
  EXPECT_EQ(Shipped().GetNumElements(), 98u);
  EXPECT_EQ(Shipped().GetVersion(), 120);
  EXPECT_EQ(El("U").Z, 92);
  // Gas densities in g/cm^3.
  EXPECT_NEAR(El("N").density, 0.001251, 1e-9);
  EXPECT_NEAR(El("Ar").density, 0.001784, 1e-9);
}

// Line energies: X-ray Data Booklet (LBNL, 2009), Table 1-2, after
// Bearden, Rev. Mod. Phys. 39 (1967) 78.  Edge energies: same booklet,
// Table 1-1.  Tolerance 3 eV: ELAM's own tables round and differ slightly.
TEST(Published, LineAndEdgeEnergies) {
  struct {
    const char* symbol;
    ShellTypes shell;
    int subshell;
    BandTypes band;
    int index;
    double keV;
  } lines[] = {
      {"Fe", KShell, 1, BandAlpha, 1, 6.40384},  {"Cu", KShell, 1, BandAlpha, 1, 8.04778},
      {"Mo", KShell, 1, BandAlpha, 1, 17.47934}, {"Pb", LShell, 3, BandAlpha, 1, 10.5515},
      {"Fe", KShell, 1, BandBeta, 1, 7.05798},   {"Ag", KShell, 1, BandAlpha, 1, 22.16292},
  };
  for (const auto& l : lines) {
    const ElementV500& el = El(l.symbol);
    const int e = el.GetEdgePosition(l.shell, l.subshell);
    ASSERT_GE(e, 0) << l.symbol;
    const int n = el.GetEdge(e).GetLineNum(l.band, l.index);
    ASSERT_GE(n, 0) << l.symbol;
    EXPECT_NEAR(el.GetEdge(e).GetLine(n).energy, l.keV, 0.003) << l.symbol;
  }
  struct {
    const char* symbol;
    ShellTypes shell;
    int subshell;
    double keV;
  } edges[] = {{"Fe", KShell, 1, 7.112}, {"Pb", LShell, 3, 13.035}, {"Cu", KShell, 1, 8.979},
               {"Pb", KShell, 1, 88.005}};
  for (const auto& e : edges) {
    const int i = El(e.symbol).GetEdgePosition(e.shell, e.subshell);
    ASSERT_GE(i, 0);
    EXPECT_NEAR(El(e.symbol).GetEdge(i).energy, e.keV, 0.003) << e.symbol;
  }
}

// K fluorescence yields: Krause, J. Phys. Chem. Ref. Data 8 (1979) 307, Table 1.
// ELAM's yields of the lighter elements lie up to 10 % below Krause's
// (calcium 0.147 against 0.163, molybdenum 0.742 against 0.765), hence an
// absolute tolerance of 0.025.
TEST(Published, KFluorescenceYields) {
  struct {
    const char* symbol;
    double omegaK;
  } cases[] = {{"Ca", 0.163}, {"Fe", 0.347}, {"Cu", 0.440}, {"Mo", 0.765}, {"Pb", 0.963}};
  for (const auto& c : cases) {
    const int k = El(c.symbol).GetEdgePosition(KShell, 1);
    ASSERT_GE(k, 0);
    EXPECT_NEAR(El(c.symbol).GetEdge(k).yield, c.omegaK, 0.025) << c.symbol;
  }
}

// Total mass attenuation coefficients with coherent scattering, cm^2/g:
// NIST XCOM (Berger et al., NIST Standard Reference Database 8), as tabulated
// in NIST SRD 126 (Hubbell and Seltzer, NISTIR 5632) for the elements.
// The ELAM tables agree within 2 %; the cubic fits in ln E, which span each
// edge's whole range, within 6 % away from the edges.
TEST(Published, TotalMassAttenuationAgainstXcom) {
  struct {
    const char* symbol;
    double keV, mu;
  } cases[] = {
      {"Si", 5.0, 245.3},  {"Si", 10.0, 33.89}, {"Si", 20.0, 4.464}, {"Si", 50.0, 0.4385},
      {"Fe", 1.0, 9085},   {"Fe", 5.0, 139.3},  {"Fe", 10.0, 170.6}, {"Fe", 20.0, 25.74},
      {"Fe", 50.0, 1.958}, {"Fe", 60.0, 1.205}, {"Cu", 10.0, 215.9}, {"Cu", 20.0, 33.79},
      {"Cu", 50.0, 2.613}, {"Cu", 60.0, 1.593}, {"Pb", 10.0, 130.6}, {"Pb", 20.0, 86.36},
      {"Pb", 50.0, 8.041}, {"Pb", 60.0, 5.021},
  };
  for (const auto& c : cases) {
    const ElementV500& el = El(c.symbol);
    EXPECT_NEAR(el.ComputeMuElam(c.keV), c.mu, 0.02 * c.mu) << c.symbol << " " << c.keV;
    EXPECT_NEAR(el.ComputeMu(c.keV), c.mu, 0.06 * c.mu) << c.symbol << " " << c.keV;
  }
}

// The cubic fits against the ELAM tables they come from, 1-100 keV, over
// every element: printed for the record; the photo fits of the elements
// heavier than oxygen stay within 15 %.
TEST(Published, CubicFitsAgainstTheElamTables) {
  double worst[3] = {0, 0, 0};
  std::string where[3];
  double worstPhotoAboveO = 0;
  for (unsigned i = 0; i < Shipped().GetNumElements(); ++i) {
    const ElementV500& el = Shipped().GetElementV500(i);
    for (int k = 0; k <= 1000; ++k) {
      const double E = std::exp(std::log(100.0) * k / 1000.0);
      const double pairs[3][2] = {{el.ComputePhotoMu(E), el.ComputePhotoMuElam(E)},
                                  {el.ComputeScatterMu(E), el.ComputeScatterMuElam(E)},
                                  {el.ComputeMu(E), el.ComputeMuElam(E)}};
      for (int q = 0; q < 3; ++q) {
        if (pairs[q][1] <= 0) continue;
        const double d = std::fabs(pairs[q][0] / pairs[q][1] - 1.0);
        if (d > worst[q]) {
          worst[q] = d;
          where[q] = el.symbol + " at " + std::to_string(E) + " keV";
        }
        if (q == 0 && el.Z > 8) worstPhotoAboveO = std::max(worstPhotoAboveO, d);
      }
    }
  }
  const char* names[3] = {"photo", "scatter", "total"};
  for (int q = 0; q < 3; ++q)
    std::printf("worst relative deviation of the %s fit: %.4f (%s)\n", names[q], worst[q],
                where[q].c_str());
  EXPECT_LT(worstPhotoAboveO, 0.15);
}

TEST(Published, StrongestLinesBelowFortyKeV) {
  struct {
    const char* symbol;
    const char* name;
  } cases[] = {{"Fe", "Ka1"}, {"Mo", "Ka1"}, {"Pb", "La1"}, {"U", "La1"}};
  for (const auto& c : cases) {
    int edge, line;
    El(c.symbol).GetStrongestLine(40.0, edge, line);
    ASSERT_GE(line, 0) << c.symbol;
    EXPECT_EQ(El(c.symbol).GetEdge(edge).GetSimpleSiegbahnName(line), c.name) << c.symbol;
  }
}
