// Writes a spectrum of the family (or of a composition given on the
// command line) in the suite's spectrum text, and prints the sample's true
// composition, one "symbol wt%" per line.
//
// make_spectrum NAME OUT.txt [options]      NAME: a family name, pure-<symbol>, or "custom"
//   --composition Fe:70,Cr:18,Ni:12        the sample (custom, or to replace a recipe's)
//   --counts N  --channels N  --gain EV  --offset EV  --seed N  --real S
//   --anode SYM  --kv KV  --ma MA  --mono KEV  --noise EV
// make_spectrum --list                      the family's names
#include <cstdlib>
#include <iostream>
#include <string>

#include "specsim/specsim.h"

namespace {

int Usage() {
  std::cerr << "usage: make_spectrum NAME OUT.txt [--composition El:wt,...] [--counts N] [--channels N]\n"
               "       [--gain eV] [--offset eV] [--seed N] [--real s] [--anode El] [--kv kV] [--ma mA]\n"
               "       [--mono keV] [--noise eV]\n"
               "       make_spectrum --list\n";
  return 2;
}

double Number(const std::string& option, const char* text) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0') throw std::runtime_error(option + " needs a number, not \"" + text + "\"");
  return v;
}

std::vector<specsim::Constituent> Composition(const std::string& text) {
  std::vector<specsim::Constituent> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = text.substr(start, comma - start);
    const size_t colon = item.find(':');
    if (colon == std::string::npos || colon == 0)
      throw std::runtime_error("--composition items are El:wt, not \"" + item + "\"");
    out.push_back({item.substr(0, colon), Number("--composition", item.c_str() + colon + 1)});
    start = comma + 1;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 2 && std::string(argv[1]) == "--list") {
      for (const std::string& n : specsim::FamilyNames()) std::cout << n << "\n";
      return 0;
    }
    if (argc < 3) return Usage();
    const std::string name = argv[1];
    specsim::Recipe r = name == "custom" ? specsim::FamilyRecipe("pure-Fe") : specsim::FamilyRecipe(name);
    if (name == "custom") r.name = "custom";
    for (int i = 3; i < argc; ++i) {
      const std::string opt = argv[i];
      if (i + 1 >= argc) return Usage();
      const char* v = argv[++i];
      if (opt == "--composition") r.layers = {specsim::Layer{Composition(v), 0.0}};
      else if (opt == "--counts") r.acquisition.totalCounts = Number(opt, v);
      else if (opt == "--channels") r.acquisition.channels = static_cast<unsigned>(Number(opt, v));
      else if (opt == "--gain") r.acquisition.gainEV = Number(opt, v);
      else if (opt == "--offset") r.acquisition.offsetEV = Number(opt, v);
      else if (opt == "--seed") r.acquisition.seed = static_cast<uint64_t>(Number(opt, v));
      else if (opt == "--real") r.acquisition.realTimeS = Number(opt, v);
      else if (opt == "--anode") r.excitation.anode = v;
      else if (opt == "--kv") r.excitation.kV = Number(opt, v);
      else if (opt == "--ma") r.excitation.mA = Number(opt, v);
      else if (opt == "--noise") r.detector.noiseEV = Number(opt, v);
      else if (opt == "--mono") {
        r.excitation.monochromatic = true;
        r.excitation.energyKeV = Number(opt, v);
      } else {
        return Usage();
      }
    }
    const specsim::Spectrum s = specsim::Simulate(r);
    specsim::WriteSpectrumText(argv[2], s);
    for (const specsim::Constituent& c : r.TrueComposition()) std::cout << c.element << " " << c.weight << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "make_spectrum: " << e.what() << "\n";
    return 1;
  }
}
