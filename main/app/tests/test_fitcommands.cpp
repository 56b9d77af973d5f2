// The fit commands run by the graph view on synthetic spectra: the worker
// fits, the user-interface thread writes back and notifies, failures and
// aborts leave the peaks unfitted and the calibration alone, and only a
// complete fit reaches the modules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "../../spectrum/fit/tests/synthspectrum.h"
#include "fitview_support.h"
#include "velrixeds/ui/fitcommands.h"

using namespace velrixeds;
using fittest::EDSDocFixture;

namespace {

FittedPksSettings Settings() {
  FittedPksSettings settings;
  settings.holdConstantPeakWidth = false;
  settings.peakFitWidth = 1.0;
  return settings;
}

// 1024 channels of 10 eV from `offset` eV, Gaussian lines on a flat
// continuum, stored with the calibration given.
Spectrum Synthetic(std::vector<synth::Line> lines, double storedGain = 10.0, double offset = 0.0) {
  synth::SpectrumModel m;
  m.channels = 1024;
  m.gain = 10.0;
  m.offset = offset;
  m.linearA = 30.0;
  m.lines = std::move(lines);
  const std::vector<uint32_t> counts = synth::Rounded(m.Expected());
  Spectrum s;
  s.SetData(static_cast<unsigned>(counts.size()), counts.data(), 100.0, 100.0);
  s.gain = storedGain;
  s.offset = offset;
  s.ResetDisplayRange();
  return s;
}

void Mark(Spectrum& s, std::initializer_list<double> energiesKeV) {
  for (double e : energiesKeV) ASSERT_TRUE(AddPkAt(s.markedPks, false, s, e, "", ""));
}

// Empties the channels around an energy: the group there has nothing to fit.
void Empty(Spectrum& s, double keV) {
  const int c = static_cast<int>((keV * 1000.0 - s.offset) / s.gain);
  std::fill(s.counts.begin() + std::max(0, c - 100), s.counts.begin() + std::min<int>(s.counts.size(), c + 100), 0u);
}

int FittedCount(const Spectrum& s) {
  int n = 0;
  for (const MarkedPk& pk : s.markedPks.pks) n += pk.IsFitted();
  return n;
}

class RecordingHandOver : public FitHandOver {
public:
  void SetECal(Spectrum& spectrum) override { ecal.push_back({spectrum.gain, spectrum.offset}); }
  void SetDrift(const char* name, Spectrum& spectrum) override {
    drift.push_back(name);
    driftFitted.push_back(FittedCount(spectrum));
  }
  std::vector<std::pair<double, double>> ecal;
  std::vector<std::string> drift;
  std::vector<int> driftFitted;
};

class FitCommandTest : public EDSDocFixture {
protected:
  void SetUp() override {
    EDSDocFixture::SetUp();
    handOver = std::make_shared<RecordingHandOver>();
    SetFitHandOver(handOver);
  }
  void TearDown() override {
    SetFitHandOver(nullptr);
    EDSDocFixture::TearDown();
  }
  std::shared_ptr<RecordingHandOver> handOver;
};

TEST_F(FitCommandTest, FitPeaksRunsOnTheWorkerWritesBackOnTheUserThreadAndEndsDone) {
  Spectrum s = Synthetic({{4.0, 2e5}, {6.40, 2e5}, {6.49, 5e4}, {8.0, 1e5}});
  Mark(s, {4.02, 6.42, 6.51, 8.02});
  s.markedPks.GetPk(0).matches.push_back(MatchedPk{});
  Show(std::move(s));

  ASSERT_TRUE(FitPeaks(*view, false, false, true, Settings()));
  EXPECT_TRUE(view->IsThreadRunning());
  EXPECT_TRUE(doc->IsViewLocked(view->GetClassInfo()));
  // Nothing reaches the spectrum until the user-interface thread takes it.
  EXPECT_EQ(FittedCount(S()), 0);

  PollToEnd();
  EXPECT_EQ(FittedCount(S()), 4);
  const double truth[] = {4.0, 6.40, 6.49, 8.0};
  for (unsigned i = 0; i < 4; ++i) {
    const MarkedPk& pk = S().markedPks.GetPk(i);
    EXPECT_NEAR(pk.energy, truth[i], 0.005) << i;
    EXPECT_GT(pk.heightError, 0.0) << i;
  }
  // The overlapping pair was fitted as one group.
  EXPECT_EQ(S().markedPks.GetPk(1).fitLow, S().markedPks.GetPk(2).fitLow);
  // What the identification attached stays.
  EXPECT_EQ(S().markedPks.GetPk(0).matches.size(), 1u);
  EXPECT_EQ(S().markedPks.profile, Settings().profile);
  EXPECT_TRUE(recorder->Heard11From(7));
  EXPECT_FALSE(doc->IsViewLocked(view->GetClassInfo()));
  EXPECT_TRUE(viewContext->messages.empty());
  ASSERT_EQ(viewContext->completions.size(), 1u);
  EXPECT_FALSE(viewContext->completions[0].hasStatus);
  // A plain fit hands nothing to the modules.
  EXPECT_TRUE(handOver->ecal.empty());
  EXPECT_TRUE(handOver->drift.empty());
}

TEST_F(FitCommandTest, StoppedOrFailedRunsLeaveUnfittedPeaksUnfitted) {
  struct Case {
    const char* name;
    bool stop;
    bool emptySecond;
    bool quiet;
    int fitted;          // peaks fitted at the end
    int messages;        // "Analysis failed" shown
    const char* status;  // passed to the end of the run; null: none
  };
  const Case cases[] = {
      {"stopped at once", true, false, false, 0, 0, nullptr},
      {"a group that cannot fit", false, true, false, 1, 1, "Analysis failed"},
      {"quietly failed", false, true, true, 1, 0, "Analysis failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    viewContext->messages.clear();
    viewContext->completions.clear();
    Spectrum s = Synthetic({{4.0, 2e5}, {8.0, 2e5}});
    Mark(s, {4.0, 8.0});
    if (c.emptySecond) Empty(s, 8.0);
    // Fits from an earlier run are cleared by the start.
    for (MarkedPk& pk : s.markedPks.pks) pk.fitLow = 1.0, pk.fitHigh = 2.0;
    Show(std::move(s));

    ASSERT_TRUE(FitPeaks(*view, c.quiet, false, false, Settings()));
    if (c.stop) view->OnStopanalysis();
    PollToEnd();
    EXPECT_EQ(FittedCount(S()), c.fitted);
    if (c.emptySecond) {
      EXPECT_TRUE(S().markedPks.GetPk(0).IsFitted());
      EXPECT_FALSE(S().markedPks.GetPk(1).IsFitted());
      EXPECT_EQ(S().markedPks.GetPk(1).heightError, 0.0);
    }
    EXPECT_EQ(static_cast<int>(viewContext->messages.size()), c.messages);
    // The box names the group that was not fitted, its range and why.
    for (const auto& shown : viewContext->messages) {
      const std::string text(wxString(shown).utf8_string());
      EXPECT_EQ(text.rfind("Analysis failed", 0), 0u) << text;
      EXPECT_NE(text.find("keV: not fitted: "), std::string::npos) << text;
    }
    ASSERT_EQ(viewContext->completions.size(), 1u);
    EXPECT_EQ(viewContext->completions[0].hasStatus, c.status != nullptr);
    if (c.status) {
      EXPECT_EQ(viewContext->completions[0].status, c.status);
    }
    EXPECT_FALSE(doc->IsViewLocked(view->GetClassInfo()));
  }
}

// The calibration commands: a complete fit calibrates (energies given in
// keV) and reaches the modules; a failed or stopped one changes nothing.
TEST_F(FitCommandTest, FitECalAndFitDriftHandOverOnlyCompleteFits) {
  enum Kind { ECal, Drift };
  struct Case {
    const char* name;
    Kind kind;
    std::vector<double> marked;  // keV
    double e1, e2;               // keV
    bool emptyLast;
    bool stop;
    bool handedOver;
    double gain, offset;  // after the run
  };
  // Made with 10 eV per channel from 30 eV, stored with 10.1 eV per channel.
  const Case cases[] = {
      {"two peaks give gain and offset", ECal, {5.895, 6.490}, 5.895, 6.490, false, false, true, 10.0, 30.0},
      {"three peaks give the gain of the first", ECal, {4.0, 5.895, 8.0}, 4.0, 0.0, false, false, true, 10.0, 30.0},
      {"a failed fit keeps the calibration", ECal, {5.895, 8.0}, 5.895, 8.0, true, false, false, 10.1, 30.0},
      {"a stopped fit keeps the calibration", ECal, {5.895, 6.490}, 5.895, 6.490, false, true, false, 10.1, 30.0},
      {"drift from a complete fit", Drift, {4.0, 8.0}, 0, 0, false, false, true, 10.1, 30.0},
      {"no drift from a failed fit", Drift, {4.0, 8.0}, 0, 0, true, false, false, 10.1, 30.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handOver->ecal.clear();
    handOver->drift.clear();
    handOver->driftFitted.clear();
    std::vector<synth::Line> lines;
    for (double e : c.marked) lines.push_back({e, 2e5});
    Spectrum s = Synthetic(lines, 10.1, 30.0);
    for (double e : c.marked) {
      // Marked where the stored calibration shows the line.
      const double shown = ((e * 1000.0 - 30.0) / 10.0 * 10.1 + 30.0) / 1000.0;
      ASSERT_TRUE(AddPkAt(s.markedPks, false, s, shown, "", ""));
    }
    if (c.emptyLast) {
      const double last = c.marked.back();
      const int ch = static_cast<int>((last * 1000.0 - 30.0) / 10.0);
      std::fill(s.counts.begin() + std::max(0, ch - 100), s.counts.begin() + std::min<int>(1024, ch + 100), 0u);
    }
    Show(std::move(s));

    const bool started = c.kind == ECal ? FitECal(*view, true, false, false, Settings(), c.e1, c.e2)
                                        : FitDrift(*view, true, false, false, Settings(), "Drift A");
    ASSERT_TRUE(started);
    if (c.stop) view->OnStopanalysis();
    PollToEnd();
    EXPECT_NEAR(S().gain, c.gain, 0.01);
    EXPECT_NEAR(S().offset, c.offset, c.kind == ECal && c.marked.size() == 2 && c.handedOver ? 3.0 : 1e-12);
    if (c.kind == ECal) {
      ASSERT_EQ(handOver->ecal.size(), c.handedOver ? 1u : 0u);
      if (c.handedOver) {
        EXPECT_EQ(handOver->ecal[0].first, S().gain);
      }
    } else {
      ASSERT_EQ(handOver->drift.size(), c.handedOver ? 1u : 0u);
      if (c.handedOver) {
        EXPECT_EQ(handOver->drift[0], "Drift A");
        EXPECT_EQ(handOver->driftFitted[0], 2);
      }
    }
  }
}

TEST_F(FitCommandTest, CommandsHoldTheirEnergiesInEvAndTheirName) {
  Spectrum& s = S();
  PkFitECalCommand ecal(Settings(), 3, *doc, s, 5895.0, 6490.0);
  EXPECT_EQ(ecal.ViewKey(), 3);
  EXPECT_EQ(ecal.Energy1(), 5895.0);
  EXPECT_EQ(ecal.Energy2(), 6490.0);
  PkFitDriftCommand drift(Settings(), 3, *doc, s, nullptr);
  EXPECT_EQ(drift.Name(), "");
  PkFitDriftCommand named(Settings(), 3, *doc, s, "Cu Ka");
  EXPECT_EQ(named.Name(), "Cu Ka");
}

TEST_F(FitCommandTest, ASecondStartWhileAFitRunsIsRefusedAndChangesNothing) {
  Spectrum s = Synthetic({{4.0, 2e5}, {8.0, 2e5}});
  Mark(s, {4.0, 8.0});
  Show(std::move(s));
  ASSERT_TRUE(FitPeaks(*view, false, false, false, Settings()));
  // A fit shown meanwhile is not cleared by a refused start.
  MarkedPk& shown = S().markedPks.GetPk(0);
  shown.fitLow = 3.5;
  shown.fitHigh = 4.5;
  EXPECT_FALSE(FitPeaks(*view, false, false, false, Settings()));
  EXPECT_FALSE(FitECal(*view, false, false, false, Settings(), 4.0, 8.0));
  EXPECT_FALSE(FitDrift(*view, false, false, false, Settings(), "x"));
  EXPECT_TRUE(S().markedPks.GetPk(0).IsFitted());
  EXPECT_TRUE(viewContext->messages.empty());
  EXPECT_TRUE(view->IsThreadRunning());
  PollToEnd();
  EXPECT_EQ(viewContext->completions.size(), 1u);
  EXPECT_EQ(FittedCount(S()), 2);
}

TEST_F(FitCommandTest, PeaksAddedDuringTheFitAreLeftAsTheUserMadeThem) {
  Spectrum s = Synthetic({{4.0, 2e5}, {8.0, 2e5}});
  Mark(s, {4.0, 8.0});
  Show(std::move(s));
  ASSERT_TRUE(FitECal(*view, true, false, false, Settings(), 4.0, 8.0));
  ASSERT_TRUE(AddPkAt(S().markedPks, false, S(), 6.0, "", ""));
  const double gain = S().gain;
  PollToEnd();
  EXPECT_EQ(S().markedPks.GetNumPks(), 3u);
  EXPECT_EQ(FittedCount(S()), 0);
  // Not the list that was fitted: no calibration from it.
  EXPECT_EQ(S().gain, gain);
  EXPECT_TRUE(handOver->ecal.empty());
}

// The default hand-over calls the hooks of the loaded modules.
int g_ecalCalls = 0;
std::string g_driftName;

TEST(FitHandOverTest, TheModulesHooksReceiveTheSpectrum) {
  velrix::ModuleList modules;
  velrix::ModuleStruct with;
  with.hooks.SetModuleECal = [](Spectrum&) { ++g_ecalCalls; };
  with.hooks.SetModuleDrift = [](const char* name, Spectrum&) { g_driftName = name; };
  velrix::ModuleStruct without;  // no hooks
  modules.Append(std::move(without));
  modules.Append(std::move(with));
  Spectrum s;
  HandOverECal(modules, s);
  HandOverDrift(modules, "Fe Ka", s);
  EXPECT_EQ(g_ecalCalls, 1);
  EXPECT_EQ(g_driftName, "Fe Ka");
}

}  // namespace
