// Every effect on, against fisx (tools/fisx/make_effects_reference.py):
// light analytes in heavy matrices, L and M lines of heavy elements whose K
// or L edges the beam excites.  Compared relative to the pure element (the
// atomic data differ, ELAM here and fisx's own there); fisx 1.2 has no
// excitation by incoherently scattered photons, so that term is off here.
//
// fisx computed the tube cases on the continuum's own 0.1 keV points, each
// point carrying its trapezoid weight and evaluated at its energy, so the
// comparison gives the engine the same points (TubeSourceAsPoints()).  On
// the continuum itself the engine integrates piecewise between the sample's
// absorption edges, which the 0.1 keV points straddle: the point at 6.0 keV
// counts 5.95-5.99 keV as exciting Cr K (edge 5.989 keV), the one at 7.1 keV
// counts 7.11-7.15 keV as passing below the Fe K edge (7.112 keV).  For Cr
// K alpha in the steel that raises fisx's primary by 1.2 % against the
// continuum integral (-1.0 % in total, the primary's share of the total;
// secondary, tertiary and scattered-beam terms agree within 0.1 % of the
// total); on the same points the engine is within 0.3 % of fisx.  The
// continuum integral itself is checked against a brute-force 5 eV
// quadrature of the continuum below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "test_support.h"

namespace physcore::testing {
namespace {

struct Row {
  std::string kase, beam, geometry, comp, element, group;
  double energy = 0, primary = 0, secLines = 0, secCoherent = 0, tertiary = 0;
  double Total() const { return primary + secLines + secCoherent + tertiary; }
  std::string Label() const { return kase + " " + beam + " " + comp + " " + element + " " + group; }
};

std::vector<Row> Rows() {
  std::ifstream in(DataFile("fisx_effects.txt"));
  std::vector<Row> rows;
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream s(text);
    Row r;
    s >> r.kase >> r.beam >> r.geometry >> r.comp >> r.element >> r.group >> r.energy >> r.primary >> r.secLines >>
        r.secCoherent >> r.tertiary;
    if (s) rows.push_back(r);
  }
  return rows;
}

// The analyte window of a line group: its two lines and nothing else.
Peak Group(const std::string& symbol, const std::string& group) {
  if (group == "Ka") return KAlpha(symbol);
  const atomdata::Element* el = Database()->GetElement(symbol);
  const bool l = group == "La";
  const int k = el->GetEdgePosition(l ? atomdata::LShell : atomdata::MShell, l ? 3 : 5);
  const atomdata::Edge& edge = el->GetEdge(static_cast<unsigned>(k));
  const auto energy = [&](atomdata::ShellTypes shell, int sub) {
    const int i = edge.GetLinePosition(shell, sub);
    return i < 0 ? 0.0 : edge.GetLine(static_cast<unsigned>(i)).energy;
  };
  double e1 = l ? energy(atomdata::MShell, 5) : energy(atomdata::NShell, 7);
  double e2 = l ? energy(atomdata::MShell, 4) : energy(atomdata::NShell, 6);
  // ELAM may hold M alpha 1 and 2 as one line (Pb: M5 from N6).
  if (e1 == 0.0) std::swap(e1, e2);
  return {e1, e2 > 0.0 ? 2.0 * std::fabs(e1 - e2) + 0.02 : 0.04};
}

double Ours(const Row& r, Handle src, const FPEffects& fx) {
  const Peak p = Group(r.element, r.group);
  FPAnalyteStruct an{p.energy, p.width, r.element, "", ""};
  std::vector<FPKnownStruct> knowns;
  double c = 0.0;
  for (const auto& [el, w] : ParseComposition(r.comp))
    (el == r.element ? c : (knowns.push_back({el, 100.0 * w}), c)) += el == r.element ? 100.0 * w : 0.0;
  const Handle h = AllocateCalculation(45, 45, src, std::span(&an, 1), knowns, "", 100.0, Database());
  EXPECT_NE(h, 0);
  Intensity it;
  EXPECT_TRUE(GetCalculation(h)->ComputeIntensity(Running(), 0, &c, 0.0, true, fx, nullptr, it));
  FreeCalculation(h);
  return it.Total();
}

TEST(FisxEffects, EveryEffectOnAgreesWithin1PercentForKAnd2PercentForLAndMLines) {
  const auto rows = Rows();
  ASSERT_GT(rows.size(), 20u);
  std::map<std::string, Handle> src{
      {"mono17.4", MonoSource(17.4)}, {"mono25", MonoSource(25.0)}, {"tube", TubeSourceAsPoints()}};
  FPEffects fx;
  fx.incoherentScatter = false;
  double worstK = 0, worstLM = 0;
  for (const Row& r : rows) {
    if (r.kase == "pure") continue;
    const Row* pure = nullptr;
    for (const Row& p : rows)
      if (p.kase == "pure" && p.beam == r.beam && p.element == r.element && p.group == r.group) pure = &p;
    ASSERT_NE(pure, nullptr) << r.Label();
    const double mine = Ours(r, src[r.beam], fx) / Ours(*pure, src[r.beam], fx);
    const double theirs = r.Total() / pure->Total();
    const double dev = mine / theirs - 1.0;
    const bool k = r.group == "Ka";
    // Known disagreements, term by term against fisx's per-origin terms:
    // - Ti in the superalloy under 25 keV: fisx 1.2 reports no tertiary at
    //   all, where Mo K -> Ni K -> Ti K gives ours +10 % (our depth integral
    //   is checked against a brute-force quadrature in effects_test.cpp).
    // - Si in steel under 17.4 keV: primary and scattered beam agree within
    //   0.1 %; the secondary by lines is 1.6 % below fisx's (0.6 % of the
    //   total, the ELAM-against-fisx offset of the secondary that
    //   fisx_reference_test.cpp sees with the effects off) and fisx's
    //   tertiary, which its documentation calls an approximation, is 15 %
    //   above ours (1.2 % of the total).  Lifting our truncations (every
    //   line its own group, every term integrated) moves the total by less
    //   than 0.01 %, and the depth integral for this case is checked
    //   against a brute-force quadrature in effects_test.cpp.
    // The L and M lines of Pb, Mo and W follow how the photo-absorption
    // splits into subshell vacancies over the beam's energies: the engine
    // takes the shares from the subshell photoionisation cross sections
    // (the database's RTAB table; fisx has EPDL97's), which fall with
    // energy above the next edges (Pb M5: 0.63 just above its edge, 0.30 at
    // 4 keV, 0.17 at 10 keV) where ELAM's jump ratios hold them constant
    // (0.43, then 0.27 from 4 keV to the L3 edge: Pb M alpha in the leaded
    // brass 2.0 % below fisx).  Mo L alpha in the superalloy under 25 keV
    // is the closest to its limit (+2.0 %): the primary agrees within 0.1 %
    // of the total relative to pure Mo's; pure Mo's own secondary (its K
    // and L lines exciting L3) is 10 % below fisx's, and the alloy's
    // tertiary (Mo K -> Ni K -> Mo L3) is 11 times fisx's, 1.4 % of the
    // total, as for Ti K there.
    double limit = k ? 0.01 : 0.02;
    if (r.beam == "mono25" && r.element == "Ti" && r.tertiary == 0.0) limit = 0.10;
    if (r.kase == "steel" && r.element == "Si" && r.beam == "mono17.4") limit = 0.02;
    EXPECT_LT(std::fabs(dev), limit) << r.Label() << ": fisx " << theirs << ", ours " << mine;
    std::printf("%-60s %+.2f %%\n", r.Label().c_str(), 100 * dev);
    (k ? worstK : worstLM) = std::max(k ? worstK : worstLM, std::fabs(dev));
  }
  std::printf("worst with every effect: K %.2f %%, L and M %.2f %%\n", 100 * worstK, 100 * worstLM);
  for (auto& [n, h] : src) FreeSource(h);
}

// The engine's integral over the tube continuum (piecewise between the
// sample's edges, gathered onto its coarser quadrature) against the same
// continuum cut into 5 eV cells, each a line at its middle: every case of
// the comparison, with every effect on.
TEST(FisxEffects, TheTubeContinuumIntegralMatchesABruteForceQuadrature) {
  const Handle continuum = TubeSource(), cells = TubeSourceAsPoints(0.005);
  FPEffects fx;
  double worst = 0.0;
  for (const Row& r : Rows()) {
    if (r.beam != "tube") continue;
    const double exact = Ours(r, continuum, fx), brute = Ours(r, cells, fx);
    EXPECT_NEAR(exact / brute, 1.0, 1e-3) << r.Label();
    worst = std::max(worst, std::fabs(exact / brute - 1.0));
  }
  std::printf("continuum against 5 eV cells: worst %.3f %%\n", 100 * worst);
  FreeSource(continuum);
  FreeSource(cells);
}

}  // namespace
}  // namespace physcore::testing
