// The forward intensities of the test stacks against fisx (tools/fisx_layers):
// each line relative to a bulk sample of its layer's composition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>

#include "stacks.h"

namespace strata::testing {
namespace {

std::map<std::string, std::vector<LayerSpec>> Stacks() {
  return {
      {"AuNiCu", {{{"Au"}, {100}, 0.5e-4 * 19.32}, {{"Ni"}, {100}, 3e-4 * 8.908}, {{"Cu"}, {100}, 0}}},
      {"ZnNiOnFe", {{{"Zn", "Ni"}, {88, 12}, 2e-4 * 7.14}, {{"Fe"}, {100}, 0}}},
      {"CrOnFe", {{{"Cr"}, {100}, 1e-4 * 7.19}, {{"Fe"}, {100}, 0}}},
      {"AuNiCuThick", {{{"Au"}, {100}, 2e-4 * 19.32}, {{"Ni"}, {100}, 5e-4 * 8.908}, {{"Cu"}, {100}, 0}}},
      {"SnOnCu", {{{"Sn"}, {100}, 3e-4 * 7.287}, {{"Cu"}, {100}, 0}}},
  };
}

// fisx counts secondary excitation within and between the layers, and so
// does the model (the test stacks' layers have the secondary flag set).
// fisx_layers.txt holds the characteristic lines' excitation only: the
// model's further effects are off; fisx_layers_effects.txt holds every
// effect of fisx 1.2 (not the incoherently scattered beam, which it lacks),
// the beam scattered in the other layers of the stack included, computed
// with ELAM's K- and L-shell fluorescence yields, L-shell Coster-Kronig
// probabilities and K line probabilities (the database the model uses).
// K lines agree within 0.5 %, Au L3 within 1 %.  With fisx's own yields (fisx_layers.txt) one
// line is off: Ni K in the Zn-Ni film, +1.3 %.  Its primary agrees with
// fisx's within 0.2 % and the film's secondary by Zn K relative to the
// bulk's within 0.1 %, but the secondary by Zn K is 4 % below fisx's in the
// film and in the bulk alike (ELAM's Zn K fluorescence yield 0.469 against
// fisx's 0.486), and it is 43 % of the bulk's Ni K and 17 % of the film's.
double Limit(const std::string& stack, const std::string& element, bool elamYields) {
  if (!elamYields && stack == "ZnNiOnFe" && element == "Ni") return 0.015;
  return element == "Au" ? 0.01 : 0.005;
}

std::ifstream Reference(const char* file) {
  const char* dir = std::getenv("VELRIX_TEST_DATA");
  return std::ifstream(std::string(dir ? dir : ".") + "/" + file);
}

void Compare(const char* file, const physcore::FPEffects& effects, bool elamYields) {
  std::ifstream in = Reference(file);
  ASSERT_TRUE(in) << file << " not found";
  const physcore::Handle source = TubeSource();
  const auto stacks = Stacks();
  std::string line;
  int compared = 0;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string name, element;
    unsigned layer = 0;
    double expected = 0.0;
    ASSERT_TRUE(s >> name >> layer >> element >> expected) << line;
    SCOPED_TRACE(line);
    const std::vector<LayerSpec>& spec = stacks.at(name);
    TestStack stack(source, spec);
    for (auto& l : stack.layers) l.effects = effects;
    stack.ModelIntensities(0.0);
    LayerSpec bulkSpec = spec[layer];
    bulkSpec.massThickness = 0.0;
    TestStack bulk(source, {bulkSpec});
    for (auto& l : bulk.layers) l.effects = effects;
    bulk.ModelIntensities(0.0);
    unsigned a = 0;
    while (spec[layer].elements[a] != element) ++a;
    const double ratio = stack.I[layer][a] / bulk.I[0][a];
    EXPECT_NEAR(ratio, expected, Limit(name, element, elamYields) * expected) << "deviation " << ratio / expected - 1.0;
    std::cout << line << " physcore " << ratio << " (" << 100.0 * (ratio / expected - 1.0) << " %)\n";
    ++compared;
  }
  EXPECT_GT(compared, 0);
  physcore::FreeSource(source);
}

// What the model gives of one term of a stack line's excitation, as a share
// of the line's primary: from the emitting layer's own intensity (the beam
// reaching it through the layers above), or from the excitation by another
// layer of the stack.
struct OriginTerm {
  physcore::FPEffects effects;
  std::function<double(const physcore::Intensity&)> own;
  std::function<double(const physcore::StackExcitation&)> fromLayer;
  // The tolerance of a share, given fisx's and the elements of the layer
  // the excitation comes from.
  std::function<double(double expected, const std::vector<std::string>& from)> tolerance;
};

// Each row of a file of fisx's terms by origin (stack, emitting layer,
// element, origin layer, share of the primary) against the model's.
void CompareByOrigin(const char* file, const OriginTerm& term) {
  std::ifstream in = Reference(file);
  ASSERT_TRUE(in) << file << " not found";
  const physcore::Handle source = TubeSource();
  const auto stacks = Stacks();
  const std::atomic<bool> run{true};
  std::string line;
  int compared = 0;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string name, element;
    unsigned layer = 0, origin = 0;
    double expected = 0.0;
    ASSERT_TRUE(s >> name >> layer >> element >> origin >> expected) << line;
    SCOPED_TRACE(line);
    const std::vector<LayerSpec>& spec = stacks.at(name);
    TestStack stack(source, spec);
    const unsigned count = stack.Count();
    unsigned a = 0;
    while (spec[layer].elements[a] != element) ++a;
    const auto calc = physcore::GetCalculation(stack.calcs[layer][0]);
    std::vector<double> edges;
    for (unsigned i = 0; i < layer; ++i) {
      const std::vector<double> e = physcore::GetCalculation(stack.calcs[i][0])->EdgeEnergies();
      edges.insert(edges.end(), e.begin(), e.end());
    }
    const physcore::AttenuationStruct table(
        *calc,
        [&](double e) {
          double mt = 0.0;
          for (unsigned i = 0; i < layer; ++i)
            mt += physcore::GetCalculation(stack.calcs[i][0])->ComputeMu(e, stack.C[i].data()) * spec[i].massThickness;
          return std::exp(-mt);
        },
        edges);
    physcore::Intensity own;
    ASSERT_TRUE(calc->ComputeIntensity(run, a, stack.C[layer].data(), spec[layer].massThickness, true, term.effects,
                                       layer > 0 ? &table : nullptr, own));
    double share = term.own(own) / own.primary;
    if (origin != layer) {
      std::vector<physcore::StackLayer> layers(count);
      for (unsigned k = 0; k < count; ++k)
        layers[k] = {physcore::GetCalculation(stack.calcs[k][0]).get(), stack.C[k].data(), spec[k].massThickness};
      std::vector<physcore::StackExcitation> byLayer(count);
      ASSERT_TRUE(calc->ComputeStackSecondary(run, a, layers, layer, term.effects, byLayer));
      share = term.fromLayer(byLayer[origin]) / own.primary;
    }
    EXPECT_NEAR(share, expected, term.tolerance(expected, spec[origin].elements));
    std::cout << line << " physcore " << share << " (" << 100.0 * (share / expected - 1.0) << " %)\n";
    ++compared;
  }
  EXPECT_GT(compared, 0);
  physcore::FreeSource(source);
}

// The excitation of each stack line by the coherently scattered beam, by the
// layer the photons were scattered in (its own and the others), as a share
// of the line's primary, against fisx's terms by origin
// (fisx_layers_scatter.txt).  The shares are 0.1 to 1 % of the primary;
// each agrees within 5 % of itself or 5e-5 of the primary.
TEST(Fisx, CoherentScatterOfEachLayerExcitesTheOthersAsInFisx) {
  OriginTerm term;
  term.effects = physcore::FPEffects::None();
  term.effects.coherentScatter = true;
  term.own = [](const physcore::Intensity& i) { return i.scattered; };
  term.fromLayer = [](const physcore::StackExcitation& x) {
    EXPECT_EQ(x.incoherent, 0.0);
    return x.coherent;
  };
  term.tolerance = [](double expected, const std::vector<std::string>&) { return std::max(0.05 * expected, 5e-5); };
  CompareByOrigin("fisx_layers_scatter.txt", term);
}

// The secondary excitation of each stack line by the characteristic lines
// of each layer (its own and the others), as a share of the line's
// primary, against fisx's terms by origin with ELAM's shell constants
// (fisx_layers_lines.txt): the tertiary and the scattered beam are left out
// on both sides.  The shares are 0.1 to 22 % of the primary; each agrees
// within 1 % of itself or 1e-4 of the primary, the excitation by the Au
// lines within 1.5 %: the L lines' probabilities are fisx's own (ELAM's
// L1 lines above the Au L3 edge 13 % stronger, Au L beta 2,15 14 %), which
// take the Au film's own secondary 1.2 % and the Cu's 1.3 % over fisx's.
TEST(Fisx, LinesOfEachLayerExciteTheOthersAsInFisx) {
  OriginTerm term;
  term.effects.tertiary = term.effects.coherentScatter = term.effects.incoherentScatter = false;
  term.own = [](const physcore::Intensity& i) { return i.secondary; };
  term.fromLayer = [](const physcore::StackExcitation& x) { return x.lines; };
  term.tolerance = [](double expected, const std::vector<std::string>& from) {
    const double limit = std::find(from.begin(), from.end(), "Au") != from.end() ? 0.015 : 0.01;
    return std::max(limit * expected, 1e-4);
  };
  CompareByOrigin("fisx_layers_lines.txt", term);
}

TEST(Fisx, LineIntensitiesRelativeToBulkWithinHalfAPercentForKAndOnePercentForLLines) {
  Compare("fisx_layers.txt", physcore::FPEffects::None(), false);
}

TEST(Fisx, WithEveryEffectLineIntensitiesRelativeToBulkWithinHalfAPercentForKAndOnePercentForLLines) {
  physcore::FPEffects fx;
  fx.incoherentScatter = false;
  Compare("fisx_layers_effects.txt", fx, true);
}

// The thicknesses solved from fisx's intensities of the Au/Ni/Cu stack with
// every effect (fisx_layers_effects.txt as the measured lines, relative to
// the model's bulk intensities): each layer's own line gives its thickness,
// t(Au) within 0.1 % and t(Ni) within 0.5 % (-0.06 % and 0.00 %).  A
// deviation of t(Au) moves t(Ni) about three times as far the same way, so
// the buried thickness is only as good as the Au L3 line of the film
// relative to the bulk: with fisx's own L-shell constants that line is
// 0.13 % over fisx's (t(Au) -0.25 %, t(Ni) -0.56 %), from the L1 -> L3
// Coster-Kronig probability (0.646 against ELAM's 0.53), which shapes the
// L3 excitation above the L1 edge; what is left (+0.03 %) is about what the
// attenuation coefficients give the film's primary (ELAM's against fisx's:
// +0.04 %).  Of the buried Ni K line by origin, the primary agrees within
// 0.02 %, the secondary by the Au lines within 0.03 % and by the Cu lines
// within 0.2 % (with fisx's own K beta probability 8 % apart); the line is
// 0.11 % under fisx's, in its tertiary (0.06 % of the line against
// fisx's 0.19 %).
TEST(Fisx, AuNiCuThicknessesSolvedFromFisxIntensities) {
  std::ifstream in = Reference("fisx_layers_effects.txt");
  ASSERT_TRUE(in) << "fisx_layers_effects.txt not found";
  std::map<std::pair<unsigned, std::string>, double> ratio;
  std::string text, name, element;
  unsigned layer = 0;
  double value = 0.0;
  while (std::getline(in, text)) {
    std::istringstream s(text);
    if (s >> name >> layer >> element >> value && name == "AuNiCuThick") ratio[{layer, element}] = value;
  }
  ASSERT_EQ(ratio.size(), 3u);
  physcore::FPEffects fx;
  fx.incoherentScatter = false;  // fisx has no incoherent term
  const physcore::Handle source = TubeSource();
  const std::vector<LayerSpec> spec = Stacks().at("AuNiCuThick");
  TestStack stack(source, spec);
  for (auto& l : stack.layers) l.effects = fx;
  for (unsigned k = 0; k < stack.Count(); ++k) {
    LayerSpec bulkSpec = spec[k];
    bulkSpec.massThickness = 0.0;
    TestStack bulk(source, {bulkSpec});
    bulk.layers[0].effects = fx;
    bulk.ModelIntensities(0.0);
    stack.I[k][0] = ratio.at({k, spec[k].elements[0]}) * bulk.I[0][0];
    stack.IErr[k][0] = 0.01 * stack.I[k][0];
  }
  stack.Disturb(1.5, {});
  const LayerSettings own{false, false, 0}, none{false, false, -1};
  const std::vector<LayerSettings> settings{own, own, none};
  const std::atomic<bool> run{true};
  const Factors factors;
  ResultStruct result;
  ASSERT_TRUE(NewComputeLayers(run, factors.Layer(), factors.Analyte(), stack.layers.data(), settings.data(),
                               stack.Count(), result, nullptr));
  for (unsigned k = 0; k < 2; ++k) {
    const double deviation = stack.layers[k].massThickness / spec[k].massThickness - 1.0;
    std::cout << "AuNiCuThick t(" << spec[k].elements[0] << ") " << 100.0 * deviation << " %\n";
    EXPECT_NEAR(deviation, 0.0, k == 0 ? 0.001 : 0.005) << spec[k].elements[0];
  }
  physcore::FreeSource(source);
}

}  // namespace
}  // namespace strata::testing
