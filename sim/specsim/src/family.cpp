// The named family of samples and standards.
#include <stdexcept>

#include "specsim/specsim.h"

namespace specsim {

namespace {

// The table behind the named recipes: FamilyRecipe looks a name up here and copies the row into a
// one-layer Recipe, while FamilyNames lists the rows in table order. Pure elements have no row;
// FamilyRecipe builds them from the name itself.
struct Entry {
  const char* name;
  const char* description;
  std::vector<Constituent> composition;
};

// Balance element last: it takes what the others leave of 100 wt%.
std::vector<Constituent> WithBalance(std::vector<Constituent> c, const char* balance) {
  // For austenitic-steel the listed weights add up to 30.29, so Fe is appended with 69.71 wt%. The
  // listed weights must stay below 100: nothing is checked here, and a negative balance is refused
  // only when Normalised runs in Simulate or TrueComposition.
  double sum = 0.0;
  for (const Constituent& k : c) sum += k.weight;
  c.push_back({balance, 100.0 - sum});
  return c;
}

const std::vector<Entry>& Entries() {
  // Built once, on the first call, and kept for the life of the process, so the returned reference
  // stays valid. Row order matters, as FamilyNames promises samples before standards.
  static const std::vector<Entry> entries = {
      // Samples (the unknowns).
      {"austenitic-steel", "Austenitic stainless steel (Cr Kb over Mn Ka)",
       WithBalance({{"Cr", 18.2}, {"Ni", 9.1}, {"Mn", 1.62}, {"Mo", 0.42}, {"Si", 0.45}, {"Cu", 0.35}, {"Co", 0.15}},
                   "Fe")},
      {"duplex-steel", "Duplex stainless steel",
       WithBalance({{"Cr", 22.4}, {"Ni", 5.6}, {"Mo", 3.1}, {"Mn", 1.45}, {"Si", 0.5}, {"Cu", 0.2}}, "Fe")},
      {"leaded-brass", "Leaded brass", WithBalance({{"Zn", 38.2}, {"Pb", 2.9}, {"Fe", 0.25}, {"Sn", 0.15}}, "Cu")},
      {"tin-lead-solder", "Tin-lead solder", WithBalance({{"Pb", 36.9}, {"Sb", 0.2}, {"Cu", 0.1}}, "Sn")},
      {"nickel-superalloy", "Nickel superalloy",
       WithBalance({{"Cr", 19.0}, {"Fe", 17.0}, {"Nb", 5.0}, {"Mo", 3.0}, {"Co", 1.0}, {"Ti", 1.0}, {"Al", 0.6},
                    {"Mn", 0.2}, {"Si", 0.2}},
                   "Ni")},
      {"calcium-phosphate", "Calcium phosphate with traces (Ca escape beside P Ka, Ca sum beside Ni Ka)",
       WithBalance({{"Ca", 39.0}, {"P", 18.3}, {"H", 0.2}, {"Mg", 0.5}, {"Na", 0.6}, {"Sr", 0.15}, {"Zn", 0.05},
                    {"Fe", 0.05}, {"K", 0.05}},
                   "O")},
      {"silicate-glass", "Soda-lime silicate glass",
       WithBalance({{"Si", 33.93}, {"Na", 10.31}, {"Ca", 6.00}, {"Mg", 2.35}, {"Al", 0.58}, {"K", 0.25}, {"Fe", 0.07}},
                   "O")},
      // Standards, of other compositions than the samples.
      {"steel-std-1", "Stainless steel standard (316 type)",
       WithBalance({{"Cr", 17.0}, {"Ni", 12.0}, {"Mo", 2.3}, {"Mn", 1.3}, {"Si", 0.5}, {"Cu", 0.3}, {"Co", 0.2}},
                   "Fe")},
      {"steel-std-2", "Stainless steel standard (super duplex type)",
       WithBalance({{"Cr", 25.0}, {"Ni", 7.0}, {"Mo", 3.8}, {"Mn", 0.8}, {"Cu", 0.5}, {"Si", 0.3}}, "Fe")},
      {"brass-std-1", "Brass standard", WithBalance({{"Zn", 35.5}, {"Pb", 0.3}, {"Fe", 0.1}, {"Sn", 0.1}}, "Cu")},
      {"brass-std-2", "Leaded brass standard",
       WithBalance({{"Zn", 35.6}, {"Pb", 3.4}, {"Sn", 0.3}, {"Fe", 0.2}}, "Cu")},
      {"solder-std-1", "Solder standard", WithBalance({{"Pb", 39.7}, {"Sb", 0.3}}, "Sn")},
      {"solder-std-2", "Lead-rich solder standard", WithBalance({{"Pb", 59.6}, {"Cu", 0.2}, {"Sb", 0.2}}, "Sn")},
      {"superalloy-std-1", "Nickel superalloy standard (625 type)",
       WithBalance({{"Cr", 21.5}, {"Mo", 9.0}, {"Nb", 3.6}, {"Fe", 4.0}, {"Co", 1.0}, {"Al", 0.4}, {"Ti", 0.4},
                    {"Mn", 0.3}},
                   "Ni")},
  };
  return entries;
}

}  // namespace

std::vector<std::string> FamilyNames() {
  std::vector<std::string> names;
  for (const Entry& e : Entries()) names.push_back(e.name);
  return names;
}

Recipe FamilyRecipe(std::string_view name) {
  Recipe r;
  // A positive total makes Simulate derive the input rate from the counts wanted, and fluxScale is
  // then not used.
  r.acquisition.totalCounts = 2e6;
  // Six or seven characters leave a symbol of one or two letters. The symbol is not looked up
  // here, so an unknown one still yields a recipe and fails in Simulate with std::runtime_error.
  if (name.substr(0, 5) == "pure-" && name.size() > 5 && name.size() <= 7) {
    r.name = std::string(name);
    r.description = "Pure " + std::string(name.substr(5)) + " standard";
    r.layers = {Layer{{{std::string(name.substr(5)), 100.0}}, 0.0}};
    return r;
  }
  for (const Entry& e : Entries()) {
    if (name != e.name) continue;
    r.name = e.name;
    r.description = e.description;
    r.layers = {Layer{e.composition, 0.0}};
    // Matches all three solder rows. Pure-element recipes have already returned, so pure-Sn keeps
    // 40 kV and a range of 2048 x 10 eV = 20.48 keV.
    if (name.find("solder") != std::string_view::npos) {
      // Sn and Sb K lines at 25-26 keV: a 50 kV tube and 40 keV of channels.
      r.excitation.kV = 50.0;
      r.acquisition.gainEV = 20.0;
    }
    if (name == "calcium-phosphate") {
      // A micro-XRF measurement: 4096 channels.
      r.acquisition.channels = 4096;
      // Halving the gain while doubling the channels keeps the default range: 4096 x 5 eV = 20.48
      // keV.
      r.acquisition.gainEV = 5.0;
    }
    return r;
  }
  throw std::out_of_range("no spectrum of the family is named \"" + std::string(name) + "\"");
}

}  // namespace specsim
