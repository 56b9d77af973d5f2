// Identification on spectra unlike the tube-excited family: monochromatic
// synchrotron beams with their elastic and Compton peaks and the pile-up of
// a high count rate, a Rh-tube phosphate with heavy traces, a Pb-bearing
// thin film, a steel excited below the Mo K edge, and the two measured
// spectra (the thin sample under a Mo beam, and a synchrotron spectrum at
// 11.8 keV taken at about 210,000 counts a second). The default path (Fit
// Background, Locate Peaks, Fit Marked Peaks, Identify Marked Peaks) names
// the elements whose strongest line stands clearly above the background,
// at most one that is not there, nothing the beam cannot excite, and
// labels the scatter and pile-up peaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "specsim/specsim.h"
#include "familymarks.h"
#include "synthspectrum.h"
#include "velrixeds/exchange.h"
#include "velrixeds/identify.h"
#include "velrixeds/profilefit.h"
#include "velrixeds/spectrumanalysis.h"

using namespace velrixeds;

namespace {

// A spectrum under a monochromatic beam at 90 degrees scattering, with a
// silicon drift detector (0.5 us shaping) at the given output rate.
specsim::Recipe Synchrotron(double beamKeV, const char* sample, double countsPerSecond, double counts = 2e6) {
  specsim::Recipe r;
  r.layers = specsim::ParseSample(sample);
  r.excitation.monochromatic = true;
  r.excitation.energyKeV = beamKeV;
  r.excitation.scatterAngleDeg = 90.0;
  r.detector.noiseEV = 100.0;
  r.detector.shapingTimeUs = 0.5;
  r.acquisition.channels = 2048;
  // Room for the pile-up of the elastic peak.
  r.acquisition.gainEV = std::ceil(beamKeV * 21.0 / 2.048) / 10.0;
  r.acquisition.totalCounts = counts;
  r.acquisition.realTimeS = counts / countsPerSecond * 1.4;
  return r;
}

// A micro-XRF scanner's Rh tube at 40 kV on a bulk sample.
specsim::Recipe RhTube(const char* sample) {
  specsim::Recipe r;
  r.layers = specsim::ParseSample(sample);
  r.acquisition.channels = 4096;
  r.acquisition.gainEV = 5.0;
  r.acquisition.totalCounts = 2e6;
  return r;
}

struct ExcitationCase {
  const char* name;
  // A recipe, or none for a measured spectrum (by name).
  specsim::Recipe (*recipe)();
  // Elements whose strongest line stands clearly above the background.
  std::set<std::string> clear;
  // The sample's elements (a name outside them is false; at most one).
  std::set<std::string> present;
  // The highest energy the excitation holds (keV): no line of an edge
  // above it may name an element.
  double excitationKeV;
  // Artefacts that must be labelled: pseudo-element and energy (keV).
  std::vector<std::pair<const char*, double>> labelled;
  // An element named from one peak, shown as tentative with another
  // reading of that peak (none when empty).
  std::pair<std::string, std::string> tentative{};
};

Spectrum Measured(const std::string& path, double gain, double offset, double liveTime) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Spectrum s;
  std::string error;
  EXPECT_TRUE(ImportText(text, s, &error)) << error;
  if (gain > 0.0) {
    s.gain = gain;
    s.offset = offset;
  }
  if (liveTime > 0.0) {
    s.liveTime = liveTime;
    s.countTime = 2.0;
  }
  return s;
}

Spectrum MadeOf(const ExcitationCase& c) {
  const std::string name = c.name;
  if (name == "thin") return Measured(std::string(VELRIX_TEST_DATA_DIR) + "/thin-standard.txt", 5.0367, -510.4, 0.0);
  // The file holds no times: its live time of the measurement, as the user
  // gives it.
  if (name == "synchrotron-11.8keV")
    return Measured((specsim::ThinMultielementPath().parent_path() / "synchrotron-11.8keV.txt").string(), 0.0, 0.0, 1.79);
  return familyfit::FromSimulated(specsim::Simulate(c.recipe()));
}

// The lowest absorption edge (keV) of the element's lines that name it on
// a peak.
double EdgeOfMatch(const atomdata::Element& el, const MatchedPk& m) {
  for (unsigned e = 0; e < el.GetNumEdges(); ++e) {
    const atomdata::Edge& edge = el.GetEdge(e);
    if (static_cast<int>(edge.shell) != m.series) continue;
    for (unsigned l = 0; l < edge.GetNumLines(); ++l)
      if (static_cast<int>(edge.GetLine(l).band) == m.band && static_cast<int>(edge.GetLine(l).bandIndex) == m.num)
        return edge.energy;
  }
  return 0.0;
}

}  // namespace

TEST(IdentifyExcitation, NamesWhatTheExcitationExcitesAndLabelsScatterAndPileUp) {
  std::string why;
  const atomdata::ElementDBase* db = synth::LoadProgramDatabase(why);
  if (!db) GTEST_SKIP() << why;
  const ExcitationCase cases[] = {
      // About 210,000 counts a second: the pile-up of the elastic and
      // Compton peaks near 23 keV is no Cd K line, which the beam cannot
      // excite.
      {"synchrotron-11.8keV",
       nullptr,
       {"Mn", "Fe", "Cu"},
       {"Mn", "Fe", "Cu", "Ar", "Ca", "Ti", "Cr", "Ni", "Zn", "K", "Co"},
       11.8,
       {{"ES", 11.86}, {"CS", 11.78}, {kSumSymbol, 23.2}}},
      {"thin",
       nullptr,
       {"Ca", "Ti", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "As", "Se", "Sr", "Pb"},
       {"S", "Ar", "Ca", "Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "As", "Se", "Sr", "Tl", "Pb"},
       17.5,
       {{"ES", 17.41}}},
      // Below the Br K and Pb L3 edges: the pile-up peaks of the beam's
      // scatter (24-25 keV) name no In or Sn, Pb shows by its M lines
      // alone and they are not S K-alpha.
      {"glass-12.5keV",
       [] { return Synchrotron(12.5, "Si:30,Ca:7,K:2,Fe:1,Ti:0.3,Zn:0.1,Pb:0.5,Br:0.2,O:58.9@0.005", 2e5); },
       {"Si", "K", "Ca", "Ti", "Fe", "Zn", "Pb"},
       {"Si", "K", "Ca", "Ti", "Fe", "Zn", "Pb", "Br", "O"},
       12.5,
       {{"ES", 12.5}, {"CS", 12.2}, {kSumSymbol, 25.0}}},
      // Pb L-alpha on As K-alpha and L-beta 1 on nothing else: Pb.
      {"film-21keV",
       [] { return Synchrotron(21.0, "Pb:10,As:3,Cu:20,Fe:20,Zn:10,O:37@0.0003/Si:100", 2e5); },
       {"Pb", "Cu", "Fe", "Zn", "Si"},
       {"Pb", "As", "Cu", "Fe", "Zn", "Si", "O"},
       21.0,
       {{"ES", 21.0}, {"CS", 20.1}, {kSumSymbol, 42.0}}},
      // Below the Mo K edge: the 2.3 keV peak is Mo L-alpha and L-beta 1
      // (2.26 % Mo), not S K-alpha (0.0175 % S), and the pile-up of the
      // elastic peak with Fe K-alpha (22.4 keV) is no tube line.
      {"steel-16keV",
       [] { return Synchrotron(16.0, "Cr:17,Ni:12,Mo:2.26,Mn:1.5,Si:0.5,Cu:0.2,S:0.0175,Fe:66.5245", 2e5, 1e7); },
       {"Cr", "Mn", "Fe", "Ni", "Cu", "Mo"},
       {"Cr", "Mn", "Fe", "Ni", "Cu", "Mo", "Si", "S"},
       16.0,
       {{"ES", 16.0}, {"CS", 15.5}, {kSumSymbol, 22.4}},
       {"Mo", "S"}},
      // Zn K-alpha is no Re L-alpha, Pb L-beta 1 no Kr K-alpha, and the
      // tube's Rh L lines its scatter (its L-beta 2, a shoulder on the flank
      // of L-beta 1 and 3, makes no mark of its own).
      {"rh-phosphate",
       [] { return RhTube("Ca:39,P:18.3,Mg:0.5,Na:0.6,Sr:0.15,Zn:0.05,As:0.01,Pb:0.02,Fe:0.05,K:0.05,H:0.2,O:41.07"); },
       {"P", "Ca", "Fe", "Zn", "Sr", "Pb"},
       {"Ca", "P", "Mg", "Na", "Sr", "Zn", "As", "Pb", "Fe", "K", "O"},
       40.0,
       {{"ES", 20.17}, {"CS", 19.3}, {"ES", 2.697}, {"ES", 2.834}}},
  };
  for (const ExcitationCase& c : cases) {
    SCOPED_TRACE(c.name);
    Spectrum s = MadeOf(c);
    auto context = std::make_shared<SpectrumContext>();
    context->elementDatabase = [db] { return db; };
    s.SetContext(context);
    s.bck = FitBackground(s.counts, s.GetBinMin());
    ASSERT_TRUE(s.LocatePeaks());
    std::string error;
    PkFitRunResult run;
    ASSERT_TRUE(s.FitMarkedPeaks(FittedPksSettings{}, &error, nullptr, &run)) << run.Describe();
    ASSERT_TRUE(s.IdentifyElements(&error)) << error;
    std::set<std::string> named;
    std::string list;
    unsigned wrong = 0;
    for (const MatchedElStruct& el : s.matchedEls.elements) {
      if (!db->GetElement(el.symbol)) continue;  // a label of the artefacts
      named.insert(el.symbol);
      list += el.symbol + " ";
      if (!c.present.count(el.symbol)) ++wrong;
    }
    for (const std::string& want : c.clear) EXPECT_TRUE(named.count(want)) << want << " not named; named: " << list;
    EXPECT_LE(wrong, 1u) << "named: " << list;
    for (auto [symbol, keV] : c.labelled) EXPECT_TRUE(familyfit::LabelledNear(s, symbol, keV, 0.1)) << symbol << " at " << keV << " keV";
    if (!c.tentative.first.empty()) {
      const int k = s.matchedEls.FindElement(c.tentative.first);
      EXPECT_GE(k, 0) << c.tentative.first;
      if (k >= 0) {
        const MatchedElStruct& el = s.matchedEls.elements[static_cast<size_t>(k)];
        EXPECT_TRUE(el.tentative) << el.symbol;
        EXPECT_NE(std::find(el.otherCandidates.begin(), el.otherCandidates.end(), c.tentative.second),
                  el.otherCandidates.end())
            << c.tentative.second << " is not offered beside " << el.symbol;
      }
    }
    // An element on several peaks is no tentative name.
    for (const MatchedElStruct& el : s.matchedEls.elements) {
      int on = 0;
      for (const MarkedPk& pk : s.markedPks.pks) on += pk.GetMatch(el.symbol) >= 0;
      if (on > 1) {
        EXPECT_FALSE(el.tentative) << el.symbol;
      }
    }
    // No element is named by a line the excitation cannot excite.
    for (const MarkedPk& pk : s.markedPks.pks)
      for (const MatchedPk& m : pk.matches) {
        const atomdata::Element* el = db->GetElement(m.symbol);
        if (el) {
          EXPECT_LT(EdgeOfMatch(*el, m), c.excitationKeV) << m.symbol << " at " << pk.energy << " keV";
        }
      }
  }
}
