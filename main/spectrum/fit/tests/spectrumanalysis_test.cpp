// The fit, calibration, identification and pattern search members of the
// spectrum record, on synthetic spectra.
#include "velrixeds/spectrumanalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "synthspectrum.h"
#include "velrixeds/patternsearch.h"
#include "velrixeds/processing.h"
#include "velrixeds/profilefit.h"

using namespace velrixeds;

namespace {

// A spectrum measured from a model: Poisson counts, stored with the given
// calibration (the model's when gain is 0).
Spectrum Measure(const synth::SpectrumModel& m, unsigned seed, std::shared_ptr<const SpectrumContext> context = {},
                 double gain = 0.0, double offset = 0.0) {
  Spectrum s(std::move(context));
  const std::vector<uint32_t> counts = synth::PoissonCounts(m.Expected(), seed);
  s.SetData(static_cast<unsigned>(counts.size()), counts.data(), 100.0, 100.0);
  s.gain = gain != 0.0 ? gain : m.gain;
  s.offset = gain != 0.0 ? offset : m.offset;
  return s;
}

void MarkAt(Spectrum& s, std::initializer_list<double> energiesKeV) {
  for (double e : energiesKeV) ASSERT_TRUE(AddPkAt(s.markedPks, false, s, e, "", ""));
}

FittedPksSettings FreeWidths() {
  FittedPksSettings settings;
  settings.holdConstantPeakWidth = false;
  settings.peakFitWidth = 1.0;
  return settings;
}

std::shared_ptr<SpectrumContext> ContextWith(const atomdata::ElementDBase* db) {
  auto context = std::make_shared<SpectrumContext>();
  context->elementDatabase = [db] { return db; };
  return context;
}

bool Has(const MatchedElementStruct& found, const std::string& symbol) { return found.FindElement(symbol) >= 0; }

}  // namespace

TEST(SpectrumFit, MarkedPeaksOfTheSpectrumAreFitted) {
  synth::SpectrumModel m;
  m.linearA = 30.0;
  m.lines = {{3.0, 5e4}, {6.40, 2e5}, {6.49, 4e4}, {9.0, 1e5}};
  Spectrum s = Measure(m, 5);
  // Marked 20 eV off the true energies.
  MarkAt(s, {3.02, 6.42, 6.51, 9.02});
  std::string error;
  PkFitRunResult run;
  ASSERT_TRUE(s.FitMarkedPeaks(FreeWidths(), &error, nullptr, &run)) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(run.groups.size(), 3u);  // the pair at 6.4 keV is fitted together
  for (unsigned i = 0; i < s.markedPks.GetNumPks(); ++i) {
    SCOPED_TRACE(i);
    const MarkedPk& pk = s.markedPks.GetPk(i);
    EXPECT_TRUE(pk.IsFitted());
    EXPECT_GT(pk.energyError, 0.0);
    EXPECT_GT(pk.heightError, 0.0);
    EXPECT_NEAR(pk.energy, m.lines[i].energyKeV, 4.0 * pk.energyError + 1e-4);
    const double area = s.markedPks.GetPkArea(i) / (s.gain / 1000.0);
    const double areaError = area * std::hypot(pk.heightError / pk.height, pk.widthError / pk.width);
    EXPECT_NEAR(area, m.lines[i].area, 4.0 * areaError);
  }
  // The overlapping pair shares one fit range and one background.
  EXPECT_EQ(s.markedPks.GetPk(1).fitLow, s.markedPks.GetPk(2).fitLow);
  EXPECT_EQ(s.markedPks.GetPk(1).fitHigh, s.markedPks.GetPk(2).fitHigh);
  EXPECT_NE(s.markedPks.GetPk(0).fitHigh, s.markedPks.GetPk(1).fitHigh);
}

TEST(SpectrumFit, FailedOrStoppedFitLeavesPeaksUnfittedAndCalibrationAlone) {
  synth::SpectrumModel m;
  m.linearA = 20.0;
  m.lines = {{4.0, 5e4}, {8.0, 5e4}};
  Spectrum s = Measure(m, 2);
  MarkAt(s, {4.0, 8.0});
  ASSERT_TRUE(s.FitMarkedPeaks(FreeWidths()));
  ASSERT_TRUE(s.markedPks.GetPk(1).IsFitted());
  // The second peak's channels are emptied: every weight of its group is 0.
  std::fill(s.counts.begin() + 700, s.counts.begin() + 900, 0u);
  const double gain = s.gain, offset = s.offset;

  std::string error;
  PkFitRunResult run;
  EXPECT_FALSE(s.FitMarkedPeaks(FreeWidths(), &error, nullptr, &run));
  EXPECT_FALSE(error.empty());
  ASSERT_EQ(run.groups.size(), 2u);
  EXPECT_EQ(run.groups[1].outcome, GroupOutcome::Failed);
  EXPECT_TRUE(s.markedPks.GetPk(0).IsFitted());
  EXPECT_FALSE(s.markedPks.GetPk(1).IsFitted());  // the earlier fit is not kept either

  struct Case {
    const char* name;
    bool stopped;
    bool leastSquares;
  };
  const Case cases[] = {
      {"failed group, two energies", false, false},
      {"failed group, least squares", false, true},
      {"stopped, two energies", true, false},
  };
  const double refs[] = {4.0, 8.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A stopped run starts from peaks fitted before: those fits are gone.
    Spectrum t = c.stopped ? Measure(m, 2) : s;
    if (c.stopped) {
      MarkAt(t, {4.0, 8.0});
      ASSERT_TRUE(t.FitMarkedPeaks(FreeWidths()));
    }
    std::atomic<bool> stop{c.stopped};
    error.clear();
    const bool ok = c.leastSquares ? t.FitECal(FreeWidths(), refs, &error, &stop)
                                   : t.FitECal(FreeWidths(), 4000.0, 8000.0, &error, &stop);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(t.gain, gain);
    EXPECT_EQ(t.offset, offset);
    if (c.stopped) {
      EXPECT_FALSE(t.markedPks.IsFitted());
    }
  }
}

TEST(SpectrumFit, CalibrationFromFittedPeaksRecoversGainAndOffset) {
  // The spectrum is made with 10 eV/channel and -30 eV but stored with a
  // calibration that is off: its peaks show at the wrong energies.
  struct Case {
    const char* name;
    std::vector<double> lines;
    bool leastSquares;
  };
  const Case cases[] = {
      {"two peaks, two energies", {4.0, 8.0}, false},
      {"two peaks, least squares", {4.0, 8.0}, true},
      {"four peaks, least squares", {2.5, 5.0, 8.0, 14.0}, true},
  };
  const double storedGain = 10.08, storedOffset = 15.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    synth::SpectrumModel m;
    m.offset = -30.0;
    m.linearA = 20.0;
    for (double e : c.lines) m.lines.push_back({e, 1e5});
    Spectrum s = Measure(m, 9, {}, storedGain, storedOffset);
    for (double e : c.lines) {
      const double channel = (e * 1000.0 - m.offset) / m.gain - 0.5;
      MarkAt(s, {s.GetBinEnergy(channel) / 1000.0});
    }
    std::string error;
    const bool ok = c.leastSquares ? s.FitECal(FreeWidths(), c.lines, &error)
                                   : s.FitECal(FreeWidths(), 1000.0 * c.lines[0], 1000.0 * c.lines[1], &error);
    ASSERT_TRUE(ok) << error;
    EXPECT_NEAR(s.gain, m.gain, 0.005);
    EXPECT_NEAR(s.offset, m.offset, 3.0);
  }
  // Reference energies must match the marked peaks.
  synth::SpectrumModel m;
  m.lines = {{4.0, 1e5}};
  Spectrum s = Measure(m, 1);
  MarkAt(s, {4.0});
  const double refs[] = {4.0, 8.0};
  std::string error;
  EXPECT_FALSE(s.FitECal(FreeWidths(), refs, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(s.gain, m.gain);
}

TEST(SpectrumIdentify, SteelPeaksAndTheScatteredSourceLine) {
  std::string why;
  const atomdata::ElementDBase* db = synth::LoadProgramDatabase(why);
  if (!db) GTEST_SKIP() << why;
  synth::SpectrumModel m = synth::StainlessSteel(*db);
  const double rhKa = 20.216;  // keV, the tube line scattered elastically
  m.lines.push_back({rhKa, 2e4});
  Spectrum s = Measure(m, 3, ContextWith(db));
  s.source.type = 0;
  s.source.lines.push_back({rhKa, 1.0});
  MarkAt(s, {2.29, 2.39, 5.41, 5.92, 6.40, 6.49, 7.06, 7.48, 8.26, 17.48, 19.61, rhKa});
  std::string error;
  ASSERT_TRUE(s.IdentifyElements(&error)) << error;
  for (const char* el : {"Cr", "Mn", "Fe", "Ni", "Mo"}) EXPECT_TRUE(Has(s.matchedEls, el)) << el;
  for (const char* el : {"Ti", "V", "Co", "Cu", "Nb"}) EXPECT_FALSE(Has(s.matchedEls, el)) << el;
  EXPECT_TRUE(Has(s.matchedEls, "ES"));
  const MarkedPk& scatter = s.markedPks.GetPk(s.markedPks.GetNumPks() - 1);
  EXPECT_GE(scatter.GetMatch("ES"), 0);
  const MarkedPk& feKa = s.markedPks.GetPk(4);
  ASSERT_GE(feKa.GetMatch("Fe"), 0);
  EXPECT_TRUE(feKa.matches[feKa.GetMatch("Fe")].strongest);

  // A second run replaces the results instead of adding to them.
  const MatchedElementStruct first = s.matchedEls;
  const size_t feMatches = feKa.matches.size();
  ASSERT_TRUE(s.IdentifyElements());
  EXPECT_EQ(s.matchedEls, first);
  EXPECT_EQ(s.markedPks.GetPk(4).matches.size(), feMatches);
}

TEST(SpectrumIdentify, MissingDatabaseIsReportedAndResultsStay) {
  const atomdata::DBaseV500 empty;
  synth::SpectrumModel m;
  m.lines = {{6.4, 1e5}};
  Spectrum s = Measure(m, 1, ContextWith(&empty));
  MarkAt(s, {6.4});
  s.matchedEls.elements.push_back({"Fe", 4, 1, 0.1});
  s.directSearch.push_back({"Fe", 1, 0, 1, 0, 1, 1});
  const MatchedElementStruct matched = s.matchedEls;
  const std::vector<DirectSearchStruct> direct = s.directSearch;
  std::string error;
  EXPECT_FALSE(s.IdentifyElements(&error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(s.DirectIdentifyElements(&error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(s.matchedEls, matched);
  EXPECT_EQ(s.directSearch, direct);
}

TEST(SpectrumPatternSearch, FillsDirectSearchWithSourceEntriesForXRays) {
  std::string why;
  const atomdata::ElementDBase* db = synth::LoadProgramDatabase(why);
  if (!db) GTEST_SKIP() << why;
  const synth::SpectrumModel m = synth::StainlessSteel(*db);
  struct Case {
    const char* name;
    int type;
    bool line, continuum;
    bool scatterEntries;
  };
  const Case cases[] = {
      {"X-ray tube with a line", 0, true, false, true},
      {"X-ray continuum only", 0, false, true, true},
      {"X-rays without a description", 0, false, false, false},
      {"electrons", 1, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spectrum s = Measure(m, 7, ContextWith(db));
    s.bck = FitBackground(s.counts, s.GetBinMin());  // as the search command does first
    s.source.type = c.type;
    if (c.line) s.source.lines.push_back({20.216, 1.0});
    if (c.continuum) s.source.continuum = {{10.0, 1.0}, {20.0, 0.5}};
    std::string error;
    ASSERT_TRUE(s.DirectIdentifyElements(&error)) << error;
    const size_t n = s.directSearch.size();
    ASSERT_GT(n, 5u);
    const bool last2 = s.directSearch[n - 2].symbol == "ES" && s.directSearch[n - 1].symbol == "CS";
    EXPECT_EQ(last2, c.scatterEntries);
    if (c.scatterEntries) {
      const DirectSearchStruct& es = s.directSearch[n - 2];
      EXPECT_EQ(es.rs, 1.0);
      EXPECT_EQ(es.iFact, 1.0);
      EXPECT_EQ(es.scale, 1.0);
    }
    // The first element is the steel's iron; the scatter entries, which
    // have no correlation to be judged by, follow every element that has.
    const auto ranked = RankPatternResults(s.directSearch);
    EXPECT_EQ(ranked[0].symbol, "Fe");
    bool scatterSeen = false;
    for (const DirectSearchStruct& e : ranked) {
      if (e.symbol == "ES" || e.symbol == "CS") scatterSeen = true;
      if (scatterSeen) {
        EXPECT_FALSE(PatternJudged(e)) << e.symbol;
      }
    }
  }
  // An uncalibrated spectrum is refused with its results kept.
  Spectrum s = Measure(m, 7, ContextWith(db));
  s.gain = 0.0;
  s.directSearch.push_back({"Fe", 1, 0, 1, 0, 1, 1});
  std::string error;
  EXPECT_FALSE(s.DirectIdentifyElements(&error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(s.directSearch.size(), 1u);
}

// --- A measured spectrum -------------------------------------------------------------

namespace {
// The measured spectrum of a thin multi-element standard (4096 channels,
// calibrated on its K-alpha peaks of Cr to Zn; tests/data).
Spectrum MeasuredThinStandard() {
  std::ifstream in(std::string(VELRIX_TEST_DATA_DIR) + "/thin-standard.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Spectrum s;
  std::string error;
  EXPECT_TRUE(ImportText(text, s, &error)) << error;
  return s;
}
}  // namespace

TEST(MeasuredSpectrum, LocatedAndFittedPeaksStayInOrderAndFitOnlyWhatTheDataDetermine) {
  Spectrum s = MeasuredThinStandard();
  ASSERT_EQ(s.GetNPts(), 4096u);
  s.bck = FitBackground(s.counts, s.GetBinMin());
  ASSERT_TRUE(s.LocatePeaks());
  const unsigned located = s.markedPks.GetNumPks();
  ASSERT_GT(located, 7u);
  // The Co K-alpha peak near channel 1476 is among them, with its own count
  // as its height.
  bool cobalt = false;
  for (unsigned i = 0; i < located; ++i) {
    const MarkedPk& p = s.markedPks.GetPk(i);
    if (std::fabs(p.energy - 6.930) < 0.03) {
      cobalt = true;
      EXPECT_EQ(p.height, static_cast<double>(s.counts[static_cast<size_t>(s.GetNearestPt(p.energy * 1000.0))]));
    }
  }
  EXPECT_TRUE(cobalt);

  std::string error;
  PkFitRunResult run;
  const bool fitted = s.FitMarkedPeaks(FittedPksSettings{}, &error, nullptr, &run);
  const MarkedPksStruct& pks = s.markedPks;
  ASSERT_EQ(pks.GetNumPks(), located);
  unsigned fittedPeaks = 0;
  double top = 0;
  for (uint32_t c : s.counts) top = std::max(top, static_cast<double>(c));
  for (unsigned i = 0; i < pks.GetNumPks(); ++i) {
    const MarkedPk& p = pks.GetPk(i);
    if (i > 0) {
      EXPECT_LT(pks.GetPk(i - 1).energy, p.energy) << "peaks " << i - 1 << " and " << i << " out of order";
    }
    if (!p.IsFitted()) continue;
    ++fittedPeaks;
    // A fitted peak's errors are what its channels can hold.
    EXPECT_LE(p.heightError, 10 * top) << p.energy;
    EXPECT_LE(p.energyError, 10 * (p.fitHigh - p.fitLow)) << p.energy;
  }
  // The location also marks bumps of the continuum and several tops of
  // one wide scatter peak a few channels apart; their groups are reported
  // as not determined, the clean groups are fitted.
  EXPECT_GT(fittedPeaks, 0u);
  if (!fitted) {
    // Every group left unfitted is named by its range, with a reason.
    for (const PkFitGroupReport& g : run.groups)
      if (g.outcome != GroupOutcome::Fitted) {
        EXPECT_FALSE(g.reason.empty());
        char range[64];
        std::snprintf(range, sizeof range, "%.3f to %.3f keV", g.fitLow, g.fitHigh);
        EXPECT_NE(error.find(range), std::string::npos) << error;
      }
  }
}
