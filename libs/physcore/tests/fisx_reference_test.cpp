// Intensities compared with the independent FP library fisx (reference
// numbers made by tools/fisx/make_reference.py).  The atomic data differ
// (ELAM here, EPDL97 there), so the comparison is of what does not depend on
// the absolute scale: intensity relative to the pure element, and the
// secondary-enhancement ratio (primary + secondary) / primary.  The tube
// cases run on the beam fisx was given, the continuum's 0.1 keV points with
// their trapezoid weights (see effects_fisx_test.cpp: on the continuum itself
// the points' straddling of the Cr and Fe K edges puts Cr K alpha in steel
// 1.2 % apart).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "test_support.h"

namespace physcore::testing {
namespace {

struct Row {
  std::string kase, beam, geometry;
  int layer = 0;
  std::string top;
  double topMassThickness = 0.0;
  std::string substrate, element, group;
  double energy = 0.0, primary = 0.0, secondary = 0.0;
  std::string Label() const {
    std::ostringstream s;
    s << kase << " " << beam << " " << geometry << " " << top << " t=" << topMassThickness << " layer " << layer << " "
      << element << " " << group;
    return s.str();
  }
};

std::vector<Row> LoadRows() {
  std::ifstream in(DataFile("fisx_reference.txt"));
  std::vector<Row> rows;
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream s(text);
    Row r;
    s >> r.kase >> r.beam >> r.geometry >> r.layer >> r.top >> r.topMassThickness >> r.substrate >> r.element >>
        r.group >> r.energy >> r.primary >> r.secondary;
    if (s) rows.push_back(r);
  }
  return rows;
}

// Our intensity for one reference row.
struct Ours {
  double primary = 0.0, withSecondary = 0.0;
};

class FisxReference : public ::testing::Test {
 protected:
  // A fixture that fails to load leaves the rows empty, which the tests
  // assert on (a throwing suite set-up would count as skipped).
  static void SetUpTestSuite() {
    rows_ = new std::vector<Row>(LoadRows());
    sources_ = new std::map<std::string, Handle>();
    (*sources_)["mono17.4"] = MonoSource(17.4);
    (*sources_)["mono25"] = MonoSource(25.0);
    try {
      (*sources_)["tube"] = TubeSourceAsPoints();
    } catch (const std::exception&) {
      rows_->clear();
    }
  }
  static void TearDownTestSuite() {
    for (auto& [name, h] : *sources_) FreeSource(h);
    delete sources_;
    delete rows_;
  }

  static Ours Compute(const Row& r) {
    const double in = r.geometry == "45/45" ? 45.0 : 60.0;
    const double out = r.geometry == "45/45" ? 45.0 : 30.0;
    const bool substrate = r.layer == 1;
    const auto comp = ParseComposition(substrate ? r.substrate : r.top);
    const Peak peak = r.group == "Ka" ? KAlpha(r.element) : KBeta(r.element);
    FPAnalyteStruct an;
    an.symbol = an.stoichiometry = r.element;
    an.peakEnergy = peak.energy;
    an.peakWidth = peak.width;
    std::vector<FPKnownStruct> knowns;
    double c = 0.0;
    for (const auto& [el, w] : comp) {
      if (el == r.element)
        c = 100.0 * w;
      else
        knowns.push_back({el, 100.0 * w});
    }
    std::string error;
    const Handle h = AllocateCalculation(in, out, sources_->at(r.beam), std::span(&an, 1), knowns, "", 100.0,
                                         Database(), &error);
    EXPECT_NE(h, 0) << error;
    auto calc = GetCalculation(h);
    const double T = substrate ? 0.0 : r.topMassThickness;
    // A buried substrate sees the beam through the film.  fisx's primary
    // intensity of a buried layer leaves out the absorption of the emergent
    // line by the layers above (it enters its detected rate), so the
    // comparison leaves it out too.
    std::unique_ptr<AttenuationStruct> att;
    if (substrate) {
      const auto film = ParseComposition(r.top);
      std::vector<FPKnownStruct> fk;
      for (const auto& [el, w] : film) fk.push_back({el, 100.0 * w});
      auto filmCalc = std::make_shared<CalcStruct>(CalcStruct::Inputs{in, out, {}, fk, "", 100.0}, nullptr, Database());
      const double ft = r.topMassThickness;
      att.reset(BuildAttenuationStruct(*calc, [filmCalc, ft](double e) {
        return std::exp(-filmCalc->ComputeMu(e, nullptr) * ft);
      }));
    }
    Intensity it;
    // These fixtures leave out the cascade, the tertiary and the scattered
    // beam: the comparison with every effect off.
    EXPECT_TRUE(calc->ComputeIntensity(Running(), 0, &c, T, true, FPEffects::None(), att.get(), it));
    FreeCalculation(h);
    return {it.primary, it.Total()};
  }

  // The pure bulk element of the same beam, geometry and line group.
  static const Row* Pure(const Row& r) {
    for (const Row& p : *rows_)
      if (p.kase == "pure" && p.beam == r.beam && p.geometry == r.geometry && p.element == r.element &&
          p.group == r.group)
        return &p;
    return nullptr;
  }

  static std::vector<Row>* rows_;
  static std::map<std::string, Handle>* sources_;
};

std::vector<Row>* FisxReference::rows_ = nullptr;
std::map<std::string, Handle>* FisxReference::sources_ = nullptr;

struct Worst {
  double deviation = 0.0;
  std::string label;
  void Note(double d, const std::string& l) {
    if (std::fabs(d) > std::fabs(deviation)) {
      deviation = d;
      label = l;
    }
  }
};

TEST_F(FisxReference, IntensitiesRelativeToThePureElementAgreeWithin1PercentPrimaryAnd2PercentWithSecondary) {
  ASSERT_GT(rows_->size(), 100u);
  std::map<const Row*, Ours> pure;
  Worst worstPrimary, worstTotal;
  for (const Row& r : *rows_) {
    if (r.kase == "pure") continue;
    const Row* p = Pure(r);
    ASSERT_NE(p, nullptr) << r.Label();
    if (!pure.count(p)) pure[p] = Compute(*p);
    const Ours ours = Compute(r);
    const double relPrimary = (ours.primary / pure[p].primary) / (r.primary / p->primary) - 1.0;
    const double relTotal =
        (ours.withSecondary / pure[p].withSecondary) / ((r.primary + r.secondary) / (p->primary + p->secondary)) - 1.0;
    EXPECT_LT(std::fabs(relPrimary), 0.01) << "primary: " << r.Label();
    worstPrimary.Note(relPrimary, r.Label());
    // fisx adds the excitation of a buried layer by the lines of the layers
    // above; the engine computes one layer, so only the primary compares.
    if (r.layer != 0) continue;
    EXPECT_LT(std::fabs(relTotal), 0.02) << "with secondary: " << r.Label();
    worstTotal.Note(relTotal, r.Label());
  }
  std::printf("worst relative intensity, primary: %+.2f %% (%s)\n", 100 * worstPrimary.deviation,
              worstPrimary.label.c_str());
  std::printf("worst relative intensity, with secondary: %+.2f %% (%s)\n", 100 * worstTotal.deviation,
              worstTotal.label.c_str());
}

TEST_F(FisxReference, SecondaryEnhancementRatiosAgreeWithin2Percent) {
  ASSERT_GT(rows_->size(), 100u);
  Worst worst;
  double crInSteel = 0.0;
  for (const Row& r : *rows_) {
    if (r.kase == "pure" || r.layer != 0) continue;
    const Ours ours = Compute(r);
    const double theirs = (r.primary + r.secondary) / r.primary;
    const double mine = ours.withSecondary / ours.primary;
    const double dev = mine / theirs - 1.0;
    EXPECT_LT(std::fabs(dev), 0.02) << r.Label() << ": fisx " << theirs << ", ours " << mine;
    worst.Note(dev, r.Label());
    if (r.kase == "steel" && r.element == "Cr" && r.beam == "tube" && r.geometry == "45/45") crInSteel = mine;
  }
  // Cr K in stainless steel rises by tens of percent through Fe and Ni K.
  EXPECT_GT(crInSteel, 1.15);
  std::printf("worst enhancement ratio: %+.2f %% (%s)\n", 100 * worst.deviation, worst.label.c_str());
}

}  // namespace
}  // namespace physcore::testing
