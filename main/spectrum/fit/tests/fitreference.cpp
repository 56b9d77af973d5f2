#include "fitreference.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "familymarks.h"
#include "specsim/specsim.h"
#include "velrixeds/exchange.h"
#include "velrixeds/spectrumanalysis.h"

namespace fitref {

using namespace velrixeds;

namespace {

constexpr const char* kCurved = "-curved";

std::string DataFile(const std::string& name) { return std::string(VELRIX_TEST_DATA_DIR) + "/" + name; }

Spectrum ReadText(const std::string& file) {
  std::ifstream in(DataFile(file), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Spectrum s;
  std::string error;
  if (!ImportText(text, s, &error)) s.counts.clear();
  return s;
}

// A broad hump of scattered radiation on the generator's continuum: the
// continuum under a group several keV wide is then no straight line. Its
// counts are drawn with a fixed seed, so the spectrum is the same on every
// run.
void AddCurvedContinuum(Spectrum& s) {
  std::mt19937 random(44);
  for (size_t i = 0; i < s.counts.size(); ++i) {
    const double e = ((i + 0.5) * s.gain + s.offset) / 1000.0;
    const double hump = 60.0 * std::exp(-std::pow((e - 7.6) / 1.6, 2.0));
    if (hump < 1e-3) continue;
    std::poisson_distribution<int> draw(hump);
    s.counts[i] += static_cast<uint32_t>(draw(random));
  }
}

}  // namespace

const std::vector<Case>& Cases() {
  // The lines' ranges: the steels' K lines of Cr to Cu (the group of 4.9
  // to 9.4 keV), the brass's Fe to Pb L lines, the thin sample's lines below
  // the Compton peak of its excitation, and the 11.8 keV spectrum's lines
  // above the edge its counts rise from at 3.6-4.2 keV (no line there).
  // The valleys' limits lie between what a straight background under the
  // wide groups gave (15.9, 17.4, 4.5, 6.3, 2.3) and what the fit on the
  // spectrum's background gives (1.8, 2.1, 2.5, 4.1, 1.8).
  static const std::vector<Case> cases = {
      {"duplex-steel-curved", "Cu K-alpha", 8.04, 4.5, 9.5, 3.0},
      {"austenitic-steel", "Cu K-alpha", 8.04, 4.5, 9.5, 3.0},
      {"leaded-brass", "Cu K-alpha", 8.04, 4.5, 13.5, 3.5},
      {"thin", "Cu K-alpha", 8.04, 2.5, 15.0, 5.0},
      {"synchrotron-11.8keV", "Cu K-alpha", 8.04, 4.5, 10.6, 2.1, true},
  };
  return cases;
}

Spectrum Make(const Case& c) {
  if (c.name == "thin") {
    // Calibrated from Co K-alpha and Zn K-alpha.
    Spectrum s = ReadText("thin-standard.txt");
    s.gain = 5.0367;
    s.offset = -510.4;
    return s;
  }
  if (c.name == "synchrotron-11.8keV") return ReadText("synchrotron-11.8keV.txt");
  std::string family = c.name;
  const bool curved = family.ends_with(kCurved);
  if (curved) family.resize(family.size() - std::string(kCurved).size());
  const familyfit::FamilySpectrum f = familyfit::Load(family);
  Spectrum s;
  s.counts = f.counts;
  s.gain = f.gain;
  s.offset = f.offset;
  if (curved && !s.counts.empty()) AddCurvedContinuum(s);
  return s;
}

double TrueFwhmKeV(const Case& c) {
  if (c.name == "thin" || c.name == "synchrotron-11.8keV") return 0.0;
  std::string family = c.name;
  if (family.ends_with(kCurved)) family.resize(family.size() - std::string(kCurved).size());
  return specsim::FwhmKeV(specsim::FamilyRecipe(family).detector, c.lineKeV);
}

Reference ReadReference(const std::string& name) {
  Reference r;
  std::ifstream in(DataFile("pymca/" + name + ".ref"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    double value = 0.0;
    if (!(words >> key >> value) || key.starts_with("#")) continue;
    if (key.starts_with("area.")) {
      r.area = value;
      r.found = true;
    } else if (key == "chi2") {
      r.chi2PerPoint = value;
    } else if (key == "seconds") {
      r.seconds = value;
    } else if (key == "seconds.configured") {
      r.secondsConfigured = value;
    }
  }
  return r;
}

Figures Measure(const Spectrum& s, const Case& c, const PkFitRunResult& run) {
  Figures f;
  for (const PkFitGroupReport& g : run.groups) {
    ++f.groups;
    f.fitted += g.outcome == GroupOutcome::Fitted ? 1 : 0;
  }
  const SpectrumCounts view = CountsView(s);
  const MarkedPksStruct& pks = s.markedPks;
  const int at = pks.FindNearestPk(c.lineKeV);
  if (at >= 0) {
    const MarkedPk& p = pks.GetPk(static_cast<unsigned>(at));
    if (p.IsFitted() && std::fabs(p.energy - c.lineKeV) < 0.1) {
      f.area = p.GetArea(pks.profile) * 1000.0 / s.gain;
      const double h = p.height > 0.0 ? p.heightError / p.height : 0.0;
      const double w = p.width > 0.0 ? p.widthError / p.width : 0.0;
      f.areaError = f.area * std::hypot(h, w);
      f.fwhm = p.GetFWHM(pks.profile);
    }
  }
  f.chi2PerPoint = FitChiSquarePerPoint(view, pks, c.lowKeV, c.highKeV);
  // The valleys: channels where the fitted peaks add less than half the
  // continuum.
  double chi = 0.0;
  unsigned points = 0;
  for (unsigned i = 0; i < view.GetNPts(); ++i) {
    const double e = ((i + 0.5) * s.gain + s.offset) / 1000.0;
    const double counts = s.counts[i];
    if (e < c.lowKeV || e > c.highKeV || counts <= 0.0 || s.bck.size() != s.counts.size()) continue;
    double peaks = 0.0;
    for (const MarkedPk& p : pks.pks)
      if (p.IsFitted()) peaks += p.ComputeI(pks.profile, e);
    if (!(peaks < 0.5 * s.bck[i])) continue;
    const double model = FittedModelAt(view, pks, i);
    chi += (counts - model) * (counts - model) / counts;
    ++points;
  }
  f.valleyChi2 = points ? chi / points : 0.0;
  return f;
}

Figures RunDefaultPath(Spectrum& s, const Case& c, PkFitRunResult* run) {
  s.bck = FitBackground(s.counts, s.GetBinMin());
  s.LocatePeaks();
  PkFitRunResult own;
  PkFitRunResult& r = run ? *run : own;
  std::string error;
  s.FitMarkedPeaks(FittedPksSettings{}, &error, nullptr, &r);
  return Measure(s, c, r);
}

}  // namespace fitref
