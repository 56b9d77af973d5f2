// The qualitative path a user takes on a measured spectrum (Fit
// Background, Locate Peaks, Identify Marked Peaks, Fit Marked Peaks and
// Identify again, default settings) on
// realistic spectra with the detector's artefacts and on the measured
// thin-sample spectrum: what is marked, what is named and what is labelled
// as the detector's or the excitation's artefact.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "familymarks.h"
#include "specsim/specsim.h"
#include "synthspectrum.h"
#include "velrixeds/exchange.h"
#include "velrixeds/patternsearch.h"
#include "velrixeds/identify.h"
#include "velrixeds/profilefit.h"
#include "velrixeds/spectrumanalysis.h"

using namespace velrixeds;

namespace {

struct PathCase {
  const char* name;  // a spectrum of the family, or "thin" for the measured one
  // Elements whose strongest line stands clearly above the background.
  std::set<std::string> clear;
  // The sample's elements (a name outside them is false).
  std::set<std::string> present;
  // Names outside them that are still made on the located marks and after
  // Fit Marked Peaks (the aim is at most one).
  std::array<unsigned, 2> falseAllowed;
  // Artefacts that must be labelled: pseudo-element and energy (keV).
  std::vector<std::pair<const char*, double>> labelled;
};

// The measured thin-sample spectrum with its calibration from Co K-alpha
// and Zn K-alpha (5.0367 eV per channel, offset -510.4 eV).
Spectrum MeasuredThin() {
  std::ifstream in(std::string(VELRIX_TEST_DATA_DIR) + "/thin-standard.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Spectrum s;
  std::string error;
  EXPECT_TRUE(ImportText(text, s, &error)) << error;
  s.gain = 5.0367;
  s.offset = -510.4;
  return s;
}

// The resolution (FWHM, eV) the spectrum was made with.
double SpectrumFwhm(const PathCase& c, double keV) {
  if (std::string(c.name) == "thin") return DetectorResolution{}.FwhmEV(keV * 1000.0);
  return specsim::FwhmKeV(specsim::FamilyRecipe(c.name).detector, keV) * 1000.0;
}

Spectrum Made(const PathCase& c) {
  if (std::string(c.name) == "thin") return MeasuredThin();
  return familyfit::FromSimulated(specsim::Simulate(specsim::FamilyRecipe(c.name)));
}

}  // namespace

TEST(MeasuredPath, MarksNamesAndArtefactsOnRealisticSpectra) {
  std::string why;
  const atomdata::ElementDBase* db = synth::LoadProgramDatabase(why);
  if (!db) GTEST_SKIP() << why;
  const PathCase cases[] = {
      // A mark on the lower flank of Cr K-alpha (5.12 keV) is its tail, not
      // Pr or Nd L-alpha.
      {"austenitic-steel",
       {"Cr", "Mn", "Fe", "Ni", "Mo"},
       {"Fe", "Cr", "Ni", "Mn", "Mo", "Si", "Cu", "Co"},
       {0, 0},
       {{kEscapeSymbol, 5.415 - 1.74}, {kEscapeSymbol, 6.404 - 1.74}, {kSumSymbol, 2 * 6.404}, {"ES", 20.2}}},
      {"duplex-steel",
       {"Cr", "Mn", "Fe", "Ni", "Mo"},
       {"Fe", "Cr", "Ni", "Mn", "Mo", "Si", "Cu"},
       {0, 0},
       {{kEscapeSymbol, 6.404 - 1.74}, {kSumSymbol, 2 * 6.404}}},
      // Sn L-alpha (3.44 keV, 0.1 % Sn) is Sn's, not K K-alpha 90 eV away;
      // after the fit a mark moved off Pb L-beta 4 is read as Ra L-alpha.
      {"leaded-brass", {"Cu", "Zn", "Pb", "Fe"}, {"Cu", "Zn", "Pb", "Fe", "Sn"}, {0, 1}, {{kSumSymbol, 2 * 8.046}}},
      // Its Mo K-beta hides the Compton peak of the tube's Rh K-alpha, whose
      // elastic peak at the top of the range the alloy hardly scatters: Mo
      // is an element, and the tube's L lines, with none on its K lines,
      // tell the tube (they are its scatter, not Cl and Ar K lines); marks
      // on the flanks of the Ni K-alpha + Fe K-alpha sum peak and of the
      // pile-up of Ni K-alpha with the Nb and Mo L lines (9.7 keV) are
      // those sums, not Np and Au L-alpha.
      {"nickel-superalloy",
       {"Ni", "Cr", "Fe", "Nb", "Mo"},
       {"Ni", "Cr", "Fe", "Nb", "Mo", "Co", "Ti", "Al", "Mn", "Si"},
       {0, 0},
       {{kEscapeSymbol, 5.415 - 1.74}, {kSumSymbol, 2 * 7.478}, {"ES", 2.697}, {"ES", 2.834}}},
      // Pb L-alpha and L-beta are Pb's, not As K-alpha and Kr K-alpha (the
      // tin absorbs Pb L-l more than L-alpha), Pb M is no S, the Sn L lines
      // are Sn's (not Ar, Ca and Sc K lines), the Rh tube's K and L lines
      // its scatter (its K-alpha Compton peak below the elastic one), and
      // Sb K-alpha (26.36 keV) no sum peak. After the fit the Pb L-alpha +
      // Sn L-alpha sum peak, moved 0.1 keV off its mark, is read as Sr
      // K-alpha. Its Pb L-alpha escape peak (8.81 keV), some 37 counts a
      // channel on a continuum of 190 beside Cu K-beta, makes no mark of its
      // own; the Sn L-alpha escape peak is labelled. The tube's Rh L-alpha
      // stands between Pb M-beta and Rh L-beta 1.
      {"tin-lead-solder",
       {"Sn", "Pb"},
       {"Sn", "Pb", "Sb", "Cu"},
       {0, 1},
       {{kEscapeSymbol, 3.444 - 1.74}, {kSumSymbol, 2 * 10.551}, {"ES", 20.17}, {"ES", 2.697}}},
      // P K-alpha is P's, not a weak L line of Sr or Zr; a mark beside Zn
      // K-beta after the fit is its flank, not Pt L-alpha. After the fit the
      // K K-alpha mark, moved 80 eV up, is read as Sn L-alpha.
      {"calcium-phosphate",
       {"P", "Ca", "Mg", "Fe", "Zn", "Sr"},
       {"Ca", "P", "Mg", "Na", "Sr", "Zn", "Fe", "K", "O"},
       {0, 1},
       {{kSumSymbol, 2 * 3.691}, {"ES", 20.17}, {"ES", 2.697}}},
      {"silicate-glass",
       {"Na", "Mg", "Si", "K", "Ca", "Fe"},
       {"Si", "Na", "Ca", "Mg", "Al", "K", "Fe", "O"},
       {0, 0},
       {{kSumSymbol, 1.740 + 3.691}, {"ES", 20.17}, {"CS", 19.33}}},
      // Its marks at 2.97 and 3.16 keV are read as Ag L-alpha and L-beta
      // rather than Ar K-alpha and K-beta (whose ratio they do not follow).
      // Sb, whose L-alpha Ca K-alpha holds, is not named by its L-beta on a
      // mark off Ca K-beta.
      {"thin",
       {"Ca", "Ti", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "As", "Se", "Sr", "Pb"},
       {"S", "Ar", "Ca", "Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "As", "Se", "Sr", "Tl", "Pb"},
       {1, 1},
       {{"ES", 17.41}, {"CS", 16.85}}},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    Spectrum s = Made(c);
    auto context = std::make_shared<SpectrumContext>();
    context->elementDatabase = [db] { return db; };
    s.SetContext(context);
    s.bck = FitBackground(s.counts, s.GetBinMin());
    ASSERT_TRUE(s.LocatePeaks());
    const MarkedPksStruct& pks = s.markedPks;
    ASSERT_GT(pks.GetNumPks(), 3u);
    // No two marks closer than half the resolution; none below the range.
    for (unsigned i = 0; i < pks.GetNumPks(); ++i) {
      const double e = pks.GetPk(i).energy;
      EXPECT_GE(e * 1000.0, s.GetMinEnergy()) << e;
      if (i > 0) {
        const double gap = (e - pks.GetPk(i - 1).energy) * 1000.0;
        EXPECT_GE(gap, 0.5 * SpectrumFwhm(c, e)) << pks.GetPk(i - 1).energy << " and " << e << " keV";
      }
    }
    // Identified on the located marks, then again on the fitted peaks.
    for (const bool fitted : {false, true}) {
      SCOPED_TRACE(fitted ? "after Fit Marked Peaks" : "on the located marks");
      std::string error;
      if (fitted) {
        PkFitRunResult run;
        ASSERT_TRUE(s.FitMarkedPeaks(FittedPksSettings{}, &error, nullptr, &run)) << run.Describe();
      }
      ASSERT_TRUE(s.IdentifyElements(&error)) << error;
      std::set<std::string> named;
      unsigned wrong = 0;
      for (const MatchedElStruct& el : s.matchedEls.elements) {
        if (!db->GetElement(el.symbol)) continue;  // a label of the artefacts
        named.insert(el.symbol);
        if (!c.present.count(el.symbol)) ++wrong;
      }
      std::string list;
      for (const std::string& n : named) list += n + " ";
      for (const std::string& want : c.clear) EXPECT_TRUE(named.count(want)) << want << " not named; named: " << list;
      EXPECT_LE(wrong, c.falseAllowed[fitted ? 1 : 0]) << "named: " << list;
      if (!fitted) {
        for (auto [symbol, keV] : c.labelled)
          EXPECT_TRUE(familyfit::LabelledNear(s, symbol, keV, 0.06)) << symbol << " at " << keV << " keV";
      }
      // An artefact's peak is offered to no element.
      for (const MarkedPk& pk : pks.pks) {
        if (pk.GetMatch(kEscapeSymbol) >= 0 || pk.GetMatch(kSumSymbol) >= 0) {
          EXPECT_EQ(pk.matches.size(), 1u) << pk.energy;
        }
      }
    }
  }
}

TEST(MeasuredPath, PatternSearchWithoutASourceRecordFlagsTheScatter) {
  std::string why;
  const atomdata::ElementDBase* db = synth::LoadProgramDatabase(why);
  if (!db) GTEST_SKIP() << why;
  // The thin spectrum under a monochromatic Mo beam: its elastic peak lies
  // on Mo K-alpha and its Compton peak beside Nb K-alpha; no source record.
  Spectrum s = MeasuredThin();
  auto context = std::make_shared<SpectrumContext>();
  context->elementDatabase = [db] { return db; };
  s.SetContext(context);
  s.bck = FitBackground(s.counts, s.GetBinMin());
  std::string error;
  ASSERT_TRUE(s.DirectIdentifyElements(&error)) << error;
  const std::vector<DirectSearchStruct> ranked = RankPatternResults(s.directSearch);
  auto rank = [&](const std::string& symbol) {
    for (size_t i = 0; i < ranked.size(); ++i)
      if (ranked[i].symbol == symbol) return static_cast<int>(i);
    return -1;
  };
  EXPECT_GE(rank("ES"), 0);
  EXPECT_GE(rank("CS"), 0);
  EXPECT_EQ(rank("Nb"), -1);
  EXPECT_EQ(rank("Mo"), -1);
  // The sample's strong lines are found, first after the scatter.
  for (const char* symbol : {"As", "Se", "Pb", "Cu", "Zn", "Sr"}) {
    EXPECT_GE(rank(symbol), 0) << symbol;
    EXPECT_LT(rank(symbol), 12) << symbol;
  }
}
