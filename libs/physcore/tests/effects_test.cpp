// The further effects, each switched on and off: its sign and size where it
// matters, nil where it must be, and the depth integrals against a
// brute-force quadrature of our own.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "depth.h"
#include "test_support.h"

namespace physcore::testing {
namespace {

// ---- Brute force: the depth integrals on a geometric grid of cells ----------
//
// Cells [z_j, z_j+1] from 1e-9 to 60/min(attenuation) g/cm^2; the kernels
// E1(mu |z - z'|) integrated exactly over a cell (antiderivative
// x E1(x) - e^-x), the exponentials averaged exactly over a cell.
double E1(double x) { return x > 0.0 ? -std::expint(-x) : 0.0; }
// integral over [0, x] of E1(t) dt.
double IntE1(double x) { return x > 0.0 ? x * E1(x) - std::exp(-x) + 1.0 : 0.0; }

struct Grid {
  std::vector<double> z;  // cell edges
  Grid(double lo, double hi, int n) {
    for (int i = 0; i <= n; ++i) z.push_back(i == 0 ? 0.0 : lo * std::pow(hi / lo, (i - 1.0) / (n - 1.0)));
  }
  size_t Cells() const { return z.size() - 1; }
  double Mid(size_t i) const { return 0.5 * (z[i] + z[i + 1]); }
  double Width(size_t i) const { return z[i + 1] - z[i]; }
  // Mean of exp(-c z) over cell i.
  double MeanExp(size_t i, double c) const {
    const double w = Width(i);
    return c * w > 1e-9 ? (std::exp(-c * z[i]) - std::exp(-c * z[i + 1])) / (c * w) : std::exp(-c * Mid(i));
  }
  // integral over cell j of E1(mu |zi - z'|) dz', zi the middle of cell i.
  double Kernel(size_t i, size_t j, double mu) const {
    const double zi = Mid(i);
    const auto part = [&](double a, double b) {  // a <= b, both on one side of zi
      const double x = std::fabs(a - zi) * mu, y = std::fabs(b - zi) * mu;
      return std::fabs(IntE1(std::max(x, y)) - IntE1(std::min(x, y))) / mu;
    };
    if (z[j + 1] <= zi || z[j] >= zi) return part(z[j], z[j + 1]);
    return part(z[j], zi) + part(zi, z[j + 1]);
  }
};

// F = integral of exp(-a z') E1(m |z - z'|) exp(-b z) over both depths,
// both on the grid's cells.
double BruteSecondaryOn(const Grid& g, double a, double b, double m) {
  double F = 0.0;
  for (size_t i = 0; i < g.Cells(); ++i) {
    double inner = 0.0;
    for (size_t j = 0; j < g.Cells(); ++j) inner += g.Kernel(i, j, m) * g.MeanExp(j, a);
    F += g.Width(i) * g.MeanExp(i, b) * inner;
  }
  return F;
}

// In a bulk sample.
double BruteSecondary(double a, double b, double m) {
  return BruteSecondaryOn(Grid(1e-5 / std::max({a, b, m}), 60.0 / std::min({a, b, m}), 700), a, b, m);
}

// In a film of mass thickness T.
double BruteSecondaryFilm(double a, double b, double m, double T) {
  return BruteSecondaryOn(Grid(1e-6 * T, T, 700), a, b, m);
}

// G = integral of exp(-a z') E1(mu1 |z'' - z'|) E1(mu2 |z - z''|) exp(-b z).
double BruteTertiary(double a, double mu1, double mu2, double b) {
  const double low = std::min({a, b, mu1, mu2});
  const Grid g(1e-5 / std::max({a, b, mu1, mu2}), 60.0 / low, 500);
  const size_t n = g.Cells();
  std::vector<double> g2(n, 0.0);  // m2's excitation density at cell k
  for (size_t k = 0; k < n; ++k)
    for (size_t j = 0; j < n; ++j) g2[k] += g.Kernel(k, j, mu1) * g.MeanExp(j, a);
  double G = 0.0;
  for (size_t i = 0; i < n; ++i) {
    double inner = 0.0;
    for (size_t k = 0; k < n; ++k) inner += g.Kernel(i, k, mu2) * g2[k];
    G += g.Width(i) * g.MeanExp(i, b) * inner;
  }
  return G;
}

TEST(BruteForce, TheSecondaryClosedFormMatchesTheDepthQuadrature) {
  for (const auto& [a, b, m] : std::vector<std::tuple<double, double, double>>{
           {70.0, 3500.0, 120.0}, {30.0, 80.0, 60.0}, {200.0, 150.0, 40.0}}) {
    const double exact = detail::SecondaryDepthIntegralBulk(a, b, m);
    EXPECT_NEAR(BruteSecondary(a, b, m), exact, 2e-3 * exact) << a << " " << b << " " << m;
  }
}

TEST(BruteForce, TheFilmSecondaryMatchesTheDepthQuadrature) {
  // A 2 um Zn-Ni film (Ni K alpha excited by Zn K alpha, a mid-range beam
  // energy), a thicker film and a near-bulk one.
  for (const auto& [a, b, m, T] : std::vector<std::tuple<double, double, double, double>>{
           {113.0, 80.0, 72.0, 1.428e-3}, {50.0, 300.0, 90.0, 2e-3}, {30.0, 30.0, 30.0, 0.05}}) {
    const double mine = detail::SecondaryDepthIntegral(a, b, m, T);
    const double brute = BruteSecondaryFilm(a, b, m, T);
    EXPECT_NEAR(mine, brute, 2e-3 * brute) << a << " " << b << " " << m << " " << T;
  }
}

TEST(BruteForce, TheTertiaryDepthIntegralMatchesTheDepthQuadrature) {
  // Si K alpha in steel under 17.4 keV (a, Ni K alpha, Cr K alpha, b), a Ti
  // case in a Ni alloy, and one with mu1 below a (the integrand's removable
  // point inside the range).
  for (const auto& [a, mu1, mu2, b] : std::vector<std::tuple<double, double, double, double>>{
           {70.0, 95.0, 110.0, 3500.0}, {60.0, 80.0, 150.0, 400.0}, {300.0, 60.0, 90.0, 200.0}}) {
    const double mine = detail::TertiaryG(a, mu1, mu2, b);
    const double brute = BruteTertiary(a, mu1, mu2, b);
    EXPECT_NEAR(mine, brute, 5e-3 * brute) << a << " " << mu1 << " " << mu2 << " " << b;
  }
}

// ---- Switches -------------------------------------------------------------

struct Case {
  Handle src = 0, calc = 0;
  std::vector<double> C;
  Case(Handle source, const std::vector<FPAnalyteStruct>& analytes, std::vector<double> c) : src(source), C(std::move(c)) {
    calc = AllocateCalculation(45, 45, src, analytes, {}, "", 100, Database());
    EXPECT_NE(calc, 0);
  }
  ~Case() {
    FreeCalculation(calc);
    FreeSource(src);
  }
  Intensity At(unsigned i, const FPEffects& fx, bool secondary = true, double T = 0.0) const {
    Intensity it;
    EXPECT_TRUE(GetCalculation(calc)->ComputeIntensity(Running(), i, C.data(), T, secondary, fx, nullptr, it));
    return it;
  }
};

FPAnalyteStruct K(const std::string& el) {
  const Peak p = KAlpha(el);
  return {p.energy, p.width, el, "", ""};
}
FPAnalyteStruct L(const std::string& el) {
  const atomdata::Element* e = Database()->GetElement(el);
  const atomdata::Edge& l3 = e->GetEdge(static_cast<unsigned>(e->GetEdgePosition(atomdata::LShell, 3)));
  return {l3.GetLine(static_cast<unsigned>(l3.GetLinePosition(atomdata::MShell, 5))).energy, 0.02, el, "", ""};
}

FPEffects Only(bool cascade, bool tertiary, bool coherent, bool incoherent) {
  return {cascade, tertiary, coherent, incoherent};
}

TEST(Effects, TertiaryRaisesSiInSteelAndNeedsTheSecondaryAndAChain) {
  Case steel(MonoSource(17.4), {K("Si"), K("Cr"), K("Fe"), K("Ni")}, {2, 18, 70, 10});
  const Intensity off = steel.At(0, FPEffects::None()), on = steel.At(0, Only(false, true, false, false));
  EXPECT_EQ(off.tertiary, 0.0);
  EXPECT_DOUBLE_EQ(on.primary, off.primary);
  EXPECT_DOUBLE_EQ(on.secondary, off.secondary);
  // Si K alpha: Ni K excites Fe and Cr K, which excite Si: several percent.
  const double share = on.tertiary / (on.primary + on.secondary);
  EXPECT_GT(share, 0.04);
  EXPECT_LT(share, 0.15);
  // Cr K alpha: through Ni K -> Fe K, about a percent or two.
  const Intensity cr = steel.At(1, Only(false, true, false, false));
  EXPECT_GT(cr.tertiary / (cr.primary + cr.secondary), 0.005);
  EXPECT_LT(cr.tertiary / (cr.primary + cr.secondary), 0.05);
  // Nil without the secondary, and for Ni (nothing above its K edge).
  EXPECT_EQ(steel.At(0, FPEffects{}, false).tertiary, 0.0);
  EXPECT_EQ(steel.At(3, FPEffects{}).tertiary, 0.0);
  // A film keeps less of it than the bulk.
  const Intensity film = steel.At(0, Only(false, true, false, false), true, 2e-4);
  EXPECT_GT(film.tertiary, 0.0);
  EXPECT_LT(film.tertiary / film.primary, on.tertiary / on.primary);
}

TEST(Effects, TheTertiaryOfATubeBeamAddsUpOverItsParts) {
  // The polychromatic tertiary interpolates G over the beam's nodes in
  // ln a: the beam cut in two adds up to the whole within the
  // interpolation's truncation.
  std::vector<FPSourcePt> continuum;
  for (double e = 8.0; e <= 30.0 + 1e-9; e += 0.05) continuum.push_back({e, std::max(0.0, 30.0 / e - 1.0)});
  const std::vector<FPAnalyteStruct> an{K("Si"), K("Cr"), K("Fe"), K("Ni")};
  const std::vector<double> C{2, 18, 70, 10};
  Case tube(AllocateSource(30.0, continuum, {}), an, C);
  ASSERT_GT(GetCalculation(tube.calc)->GetNumNodes(), 24u);
  std::vector<FPSourcePt> low, high;
  for (const auto& p : continuum) (p.energy <= 19.0 ? low : high).push_back(p);
  high.insert(high.begin(), low.back());
  Case a(AllocateSource(30.0, low, {}), an, C), b(AllocateSource(30.0, high, {}), an, C);
  const FPEffects t = Only(false, true, false, false);
  const double whole = tube.At(0, t).tertiary, sum = a.At(0, t).tertiary + b.At(0, t).tertiary;
  EXPECT_GT(whole, 0.0);
  EXPECT_NEAR(whole, sum, 5e-3 * sum);
}

TEST(Effects, CascadeRaisesMoLAboveTheKEdgeOnlyAndMatchesTheVacancyBalance) {
  // Mo L3 M5 (L alpha 1) in pure Mo: 25 keV ionises K, 19 keV does not.
  for (double e : {19.0, 25.0}) {
    Case mo(MonoSource(e), {L("Mo")}, {100});
    const Intensity off = mo.At(0, FPEffects::None(), false), on = mo.At(0, Only(true, false, false, false), false);
    if (e < 20.0) {
      EXPECT_DOUBLE_EQ(on.primary, off.primary);
      continue;
    }
    // By hand: vacancies in L3 per photo-absorption with and without the
    // K vacancies handed on (subshell shares, ELAM yields and lines, EADL97
    // Auger).
    const atomdata::Element* el = Database()->GetElement("Mo");
    const auto edge = [&](atomdata::ShellTypes s, int n) { return el->GetEdge(static_cast<unsigned>(el->GetEdgePosition(s, n))); };
    const atomdata::Edge Kd = edge(atomdata::KShell, 1), L1 = edge(atomdata::LShell, 1), L2 = edge(atomdata::LShell, 2),
                         L3 = edge(atomdata::LShell, 3);
    const auto d = [&](atomdata::ShellTypes s, int n) { return DirectShare(*el, s, n, e); };
    const double dK = d(atomdata::KShell, 1), d1 = d(atomdata::LShell, 1), d2 = d(atomdata::LShell, 2),
                 d3 = d(atomdata::LShell, 3);
    const auto ck = [](const atomdata::Edge& x, int s) { return x.CK[s] > 0 ? x.CK[s] : x.CKtotal[s]; };
    double toL[4] = {0, 0, 0, 0};
    double psum = 0;
    for (const auto& l : Kd.Lines()) psum += l.probability;
    for (const auto& l : Kd.Lines())
      if (l.originShell == atomdata::LShell) toL[l.originSubshell] += Kd.yield * l.probability / psum;
    for (const auto& a : Kd.Auger())
      if (a.shell == atomdata::LShell) toL[a.subshell] += (1 - Kd.yield) * a.vacancies;
    const double v1 = d1 + dK * toL[1], v2 = d2 + v1 * ck(L1, 2) + dK * toL[2];
    const double v3 = d3 + v1 * ck(L1, 3) + v2 * ck(L2, 3) + dK * toL[3];
    const double v1_0 = d1, v2_0 = d2 + v1_0 * ck(L1, 2), v3_0 = d3 + v1_0 * ck(L1, 3) + v2_0 * ck(L2, 3);
    EXPECT_NEAR(on.primary / off.primary, v3 / v3_0, 1e-9 * v3 / v3_0);
    EXPECT_GT(on.primary / off.primary, 1.2);
  }
}

TEST(Effects, CascadeHandsLVacanciesOnToPbM5AsTheVacancyBalanceSays) {
  // Pb M alpha (M5 N6,7) in pure Pb under 17.4 keV, above every L edge: the
  // M5 vacancies per photo-absorption, by hand from the subshell shares, the
  // ELAM yields, lines and Coster-Kronig probabilities and the EADL97 Auger
  // vacancies, with the L vacancies handed on and without.
  const atomdata::Element* el = Database()->GetElement("Pb");
  const auto edge = [&](atomdata::ShellTypes s, int n) { return el->GetEdge(static_cast<unsigned>(el->GetEdgePosition(s, n))); };
  const auto ck = [](const atomdata::Edge& x, int s) { return x.CK[s] > 0 ? x.CK[s] : x.CKtotal[s]; };
  std::vector<atomdata::Edge> L, M;
  for (int n = 1; n <= 3; ++n) L.push_back(edge(atomdata::LShell, n));
  for (int n = 1; n <= 5; ++n) M.push_back(edge(atomdata::MShell, n));
  // Direct shares: the subshell photoionisation cross sections.
  double dL[3], dM[5];
  for (int n = 0; n < 3; ++n) dL[n] = DirectShare(*el, atomdata::LShell, n + 1, 17.4);
  for (int n = 0; n < 5; ++n) dM[n] = DirectShare(*el, atomdata::MShell, n + 1, 17.4);
  double vL[3];
  for (int n = 0; n < 3; ++n) {
    vL[n] = dL[n];
    for (int r = 0; r < n; ++r) vL[n] += vL[r] * ck(L[r], n + 1);
  }
  // L_i to M_j: omega p / sum p of the lines from M_j, (1 - omega) times the Auger vacancies.
  const auto transfer = [](const atomdata::Edge& from, int j) {
    double psum = 0, t = 0;
    for (const auto& l : from.Lines()) psum += l.probability;
    for (const auto& l : from.Lines())
      if (l.originShell == atomdata::MShell && l.originSubshell == j) t += from.yield * l.probability / psum;
    for (const auto& a : from.Auger())
      if (a.shell == atomdata::MShell && a.subshell == j) t += (1 - from.yield) * a.vacancies;
    return t;
  };
  double vM[5], vM0[5];
  for (int n = 0; n < 5; ++n) {
    vM[n] = dM[n];
    vM0[n] = dM[n];
    for (int r = 0; r < n; ++r) {
      vM[n] += vM[r] * ck(M[r], n + 1);
      vM0[n] += vM0[r] * ck(M[r], n + 1);
    }
    for (int i = 0; i < 3; ++i) vM[n] += vL[i] * transfer(L[i], n + 1);
  }
  Case pb(MonoSource(17.4), {{2.3455, 0.04, "Pb", "", ""}}, {100});
  const Intensity off = pb.At(0, FPEffects::None(), false), on = pb.At(0, Only(true, false, false, false), false);
  EXPECT_NEAR(on.primary / off.primary, vM[4] / vM0[4], 1e-9 * vM[4] / vM0[4]);
  // Most absorptions are in the L shells here, and their vacancies end
  // mostly in M5 or M4: the cascade raises M alpha several times.
  EXPECT_GT(on.primary / off.primary, 5.0);
}

TEST(Effects, ScatteredBeamExcitesALittleAndCoherentAndIncoherentAdd) {
  Case steel(MonoSource(17.4), {K("Si"), K("Cr"), K("Fe"), K("Ni")}, {2, 18, 70, 10});
  const Intensity coh = steel.At(2, Only(false, false, true, false)), inc = steel.At(2, Only(false, false, false, true));
  const Intensity both = steel.At(2, Only(false, false, true, true)), none = steel.At(2, FPEffects::None());
  EXPECT_EQ(none.scattered, 0.0);
  EXPECT_GT(coh.scattered, 0.0);
  EXPECT_GT(inc.scattered, 0.0);
  EXPECT_NEAR(both.scattered, coh.scattered + inc.scattered, 1e-12 * both.scattered);
  // A fraction of a percent to a percent of the primary.
  EXPECT_LT(both.scattered / both.primary, 0.03);
  EXPECT_GT(both.scattered / both.primary, 1e-4);
  // By hand for a mono beam of one photon: the scattered photons at E go
  // where a matrix line of production sigma_coh would:
  // (w/sin a1) sigma q_L(E) F(a, b, mu(E)) / 2, q_L(E) = primary's factor.
  const auto calc = GetCalculation(steel.calc);
  const double s = std::sin(M_PI / 4);
  const double mu0 = calc->ComputeMu(17.4, steel.C.data());
  double sigma = 0.0;
  const double w[] = {0.02, 0.18, 0.70, 0.10};
  const char* els[] = {"Si", "Cr", "Fe", "Ni"};
  for (int i = 0; i < 4; ++i)
    sigma += w[i] * dynamic_cast<const atomdata::ElementV500*>(Database()->GetElement(els[i]))->ComputeCoherentMuElam(17.4);
  const Peak fe = KAlpha("Fe");
  const double muL = calc->ComputeMu(fe.energy, steel.C.data());
  const double a = mu0 / s, b = muL / s;
  // primary = (w/sin a1) q_L / (a + b): q_L from it.
  const double wq = coh.primary * s * (a + b);
  const double expected = 0.5 * sigma * wq / s * detail::SecondaryDepthIntegralBulk(a, b, mu0);
  // (The group's two lines have nearly the same b: one b for both here.)
  EXPECT_NEAR(coh.scattered, expected, 1e-3 * expected);
}

TEST(Effects, EveryEffectDefaultsOnAndTheRecordCarriesTheSwitches) {
  Record r(1);
  EXPECT_EQ(r.rec.effects, FPEffects{});
  EXPECT_TRUE(r.rec.effects.cascade && r.rec.effects.tertiary && r.rec.effects.coherentScatter &&
              r.rec.effects.incoherentScatter);
  Case steel(MonoSource(17.4), {K("Si"), K("Cr"), K("Fe"), K("Ni")}, {2, 18, 70, 10});
  Intensity old, all;
  ASSERT_TRUE(GetCalculation(steel.calc)->ComputeIntensity(Running(), 0, steel.C.data(), 0.0, true, nullptr, old));
  all = steel.At(0, FPEffects{});
  EXPECT_DOUBLE_EQ(old.Total(), all.Total());
  // The batch gives what the analytes give one by one.
  std::vector<Intensity> batch(4);
  ASSERT_TRUE(GetCalculation(steel.calc)->ComputeIntensities(Running(), steel.C.data(), 0.0, true, FPEffects{}, nullptr,
                                                             batch.data()));
  for (unsigned i = 0; i < 4; ++i) EXPECT_NEAR(batch[i].Total(), steel.At(i, FPEffects{}).Total(), 1e-12 * batch[i].Total());
}

}  // namespace
}  // namespace physcore::testing

namespace physcore::testing {
namespace {

// Secondary of a 1 um Cr film's Cr K alpha by its substrate, with and
// without the tertiary along the path.
double FilmOnSubstrate(const std::vector<FPKnownStruct>& substrate, const FPEffects& fx) {
  const Handle src = MonoSource(17.4);
  const FPAnalyteStruct cr = K("Cr");
  const Handle film = AllocateCalculation(45, 45, src, std::span(&cr, 1), {}, "", 100, Database());
  std::vector<FPAnalyteStruct> subAn;
  std::vector<double> subC;
  for (const auto& k : substrate) {
    subAn.push_back(K(k.stoichiometry));
    subC.push_back(k.weight);
  }
  const Handle sub = AllocateCalculation(45, 45, src, subAn, {}, "", 100, Database());
  const double c = 100.0;
  const StackLayer stack[] = {{GetCalculation(film).get(), &c, 1e-4 * 7.19}, {GetCalculation(sub).get(), subC.data(), 0.0}};
  double out = 0.0;
  EXPECT_TRUE(GetCalculation(film)->ComputeStackSecondary(Running(), 0, stack, 0, fx, out));
  FreeCalculation(film);
  FreeCalculation(sub);
  FreeSource(src);
  return out;
}

TEST(Effects, TertiaryBetweenLayersRaisesAFilmOverASubstrateWhoseLinesAreEnhanced) {
  const FPEffects none = FPEffects::None(), tertiary = Only(false, true, false, false);
  // Fe-Ni substrate: Ni K raises Fe K there, and Fe K excites the Cr film.
  const std::vector<FPKnownStruct> feni{{"Fe", 50}, {"Ni", 50}};
  const double off = FilmOnSubstrate(feni, none), on = FilmOnSubstrate(feni, tertiary);
  EXPECT_GT(off, 0.0);
  EXPECT_GT(on / off, 1.02);
  EXPECT_LT(on / off, 1.5);
  // Pure Fe: nothing raises its lines, and pure Cr has no tertiary: nil.
  const std::vector<FPKnownStruct> fe{{"Fe", 100}};
  EXPECT_NEAR(FilmOnSubstrate(fe, tertiary), FilmOnSubstrate(fe, none), 1e-12 * FilmOnSubstrate(fe, none));
}

}  // namespace
}  // namespace physcore::testing
