// The analysis commands against a fake FP engine that logs every handle
// made and freed, a result document and an FP analyte form of plain
// objects, run as the tree views run them: started, then polled.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "assay/assaystrings.h"
#include "assay/calstore.h"
#include "assay/commands.h"
#include "caltest_support.h"
#include "command_runner.h"
#include "material/fpreduction.h"
#include "material/tpolyreduction.h"
#include "velrixeds/profilefit.h"
#include "velrixeds/spectrumanalysis.h"

namespace {

using assay::MaterialCal;
using assay::QntSampleStruct;
using assaytest::CalTest;
using assaytest::MakeAnalyte;
using assaytest::MakeSpectrum;

using assaytest::RunToEnd;

// Hands out handles and logs what is made and freed; fails the n-th source
// or calculation when asked.
class FakeEngine : public assay::FPEngine {
public:
  // A refusal is the handle 0, and attempts are counted from 1 before the check, so failSource = 2
  // refuses the second request and the default -1 matches none. A refused request still raises
  // sources but leaves no log line and no live handle.
  physcore::Handle InitSource(const velrix::SourceStruct&, std::string*) override {
    if (++sources == failSource) return 0;
    log.push_back("source " + std::to_string(next));
    live.push_back(next);
    return next++;
  }
  // The log line names the template, while the handle returned is the next number. Sources and
  // calculations draw on one counter, so with one source made first, its calculation is handle 2,
  // and no two handles of an engine share a number.
  physcore::Handle InitCalc(physcore::Handle, const char* templ, const material::BaseMaterialCal&, double, double,
                            std::string*) override {
    if (++calcs == failCalc) return 0;
    log.push_back(std::string("calc ") + templ);
    live.push_back(next);
    return next++;
  }
  // Both kinds of handle end in the same Free, so the log shows just the number freed. Since the
  // numbers are unique, that is enough to check the order in which calculations and sources are
  // released.
  void FreeSource(physcore::Handle h) override { Free(h); }
  void FreeCalculation(physcore::Handle h) override { Free(h); }
  bool CalcThick(const std::atomic<bool>&, physcore::FPCalcStruct& record, int analyte, material::BaseMaterialCal&,
                 material::BaseQntSampleStruct& sample) override {
    // Logs the one handle the thickness calculation works with, the entry of record.calcs at the
    // thickness analyte's index.
    log.push_back("thick " + std::to_string(analyte) + " handle " + std::to_string(record.calcs[analyte]));
    sample.status = "Success";
    return true;
  }
  bool CalcCThick(const std::atomic<bool>&, physcore::FPCalcStruct& record, int thicknessAnalyte,
                  material::BaseMaterialCal&, material::BaseQntSampleStruct& sample) override {
    // The handles are logged in analyte order, not in the order they were made, which shows how
    // the command spread one template's calculation over its analytes.
    std::string h;
    for (unsigned i = 0; i < record.n; ++i) h += " " + std::to_string(record.calcs[i]);
    log.push_back("cthick " + std::to_string(thicknessAnalyte) + h);
    if (refuseZeroCounts) {
      // What the FP library answers when every intensity is 0.
      double total = 0.0;
      // The sum runs over the intensities the command put into the sample, so a single non-zero
      // value lets the solve go on: 50 + 0 + 0.2 is accepted, 0 + 0 + 0 is not. This refusal
      // returns before any concentration is written.
      const auto& data = sample.GetBaseCalStandard();
      for (unsigned i = 0; i < record.n; ++i) total += data.GetI(i);
      if (total == 0.0) {
        sample.status = physcore::ResultText(physcore::kZeroIntensity);
        return false;
      }
    }
    // Bounded by both sizes: with results left empty the sample keeps its concentrations, and a
    // short list changes just the leading analytes.
    for (unsigned i = 0; i < results.size() && i < record.n; ++i)
      sample.GetBaseCalStandard().SetC(i, results[i].first, results[i].second);
    // Unlike the zero-intensity refusal, this one comes after the concentrations were set, so a
    // failed solve can leave numbers behind in the sample.
    if (refuseStandards) {
      // What the FP library answers when no standard gives a factor.
      sample.status = physcore::ResultText(physcore::kStandardIntensityError);
      return false;
    }
    sample.status = "Success";
    return true;
  }
  bool refuseZeroCounts = false, refuseStandards = false;
  std::vector<std::pair<double, double>> results;  // per analyte: concentration, error
  bool CalcStndFacts(const std::atomic<bool>&, const physcore::FPCalcStruct& record, unsigned analyte,
                     double& factor, double& error, physcore::ResultStruct&) override {
    // Counted before the checks, so factorCalls includes calls that fail. A test can then tell a
    // point that was skipped from one that was tried and refused.
    ++factorCalls;
    factor = 1000.0;  // what a failed call may leave behind
    error = 7.0;
    // The analyte's own slot and slot 0 must both hold a handle, so a command that fills just the
    // slot of the analyte it computes fails for any analyte but the first.
    if (record.calcs[analyte] == 0 || record.calcs[0] == 0) return false;
    // A negative failFactorC turns the failure off. The exact comparison of doubles works because
    // the tests use whole numbers: standard S1 gets 10.0 + 1, which is exactly 11.0.
    if (failFactorC >= 0 && record.C[analyte] == failFactorC) return false;
    // The factor depends on the analyte index, so a mix-up of analytes shows: index 1 gives 1.5,
    // index 0 would give 0.5.
    factor = 0.5 + analyte;
    error = 0.01;
    return true;
  }
  // A handle that is not live, be it 0, freed before or never made, is counted in badFrees and
  // changes nothing else. The tests check this count together with an empty live list: the first
  // catches double frees, the second leaks.
  void Free(physcore::Handle h) {
    log.push_back("free " + std::to_string(h));
    auto it = std::find(live.begin(), live.end(), h);
    if (it == live.end())
      ++badFrees;
    else
      live.erase(it);
  }
  std::vector<std::string> log;
  std::vector<physcore::Handle> live;
  int sources = 0, calcs = 0, failSource = -1, failCalc = -1, badFrees = 0, factorCalls = 0;
  double failFactorC = -1.0;
  // Starts at 1 because 0 is the answer for a refusal.
  physcore::Handle next = 1;
};

// Holds the samples itself and records what the command does to the document: the view hints in
// order, and whether it was marked modified. A test can therefore also check that a command left
// the document alone.
class ResultDoc : public assay::QntResultDocument {
public:
  assay::QntSamples& Samples() override { return samples; }
  void UpdateAllViews(long hint, int) override { hints.push_back(hint); }
  void SetModified() override { modified = true; }
  assay::QntSamples samples;
  std::vector<long> hints;
  bool modified = false;
};

class CommandsTest : public CalTest {
protected:
  // A steel sample over two templates; FP model of the given type.
  static QntSampleStruct MakeSample(material::CalcTypes type) {
    QntSampleStruct s;
    s.name = "Coupon";
    s.cal.name = "Steel";
    // Fe and Ni share T40 with Cr on T20 between them, so the analytes of one template are not
    // neighbours. Code that assigned handles by counting along, not by template name, would give
    // Cr or Ni the wrong one.
    s.cal.InsertAnalyte(0, MakeAnalyte("Fe", "T40", 6.40));
    s.cal.InsertAnalyte(1, MakeAnalyte("Cr", "T20", 5.41));
    s.cal.InsertAnalyte(2, MakeAnalyte("Ni", "T40", 7.47));
    s.cal.SetReduction(material::FundamentalParameters);
    // The cast relies on the SetReduction call just before it: FPReduction is the type held for
    // FundamentalParameters. A test that switches to another reduction loses this calculation type
    // and must cast to the new type.
    static_cast<material::FPReduction*>(s.cal.GetReduction())->SetCalcType(type);
    s.cal.ownStandard = material::Standard(3);
    // The concentrations add up to 98 wt%. What the thickness path needs is a total above 0; one
    // case below replaces this standard to take that away.
    s.cal.ownStandard.SetC(0, 70, 0);
    s.cal.ownStandard.SetC(1, 18, 0);
    s.cal.ownStandard.SetC(2, 10, 0);
    s.data = material::BaseStandardCal(3);
    s.SetSpectrum("T40", MakeSpectrum());
    s.SetSpectrum("T20", MakeSpectrum());
    // A marker: a sample that still says "earlier" after a run was not written to by the command.
    s.status = "earlier";
    return s;
  }
};

// Each case breaks one condition, and the number of sources tells how far the command got: 0 means
// it was refused before the engine was asked for anything. Cases that fail later must still give
// back what they had made by then.
TEST_F(CommandsTest, FPResultPathsAndTheirHandles) {
  struct Case {
    const char* what;
    material::CalcTypes type;
    std::function<void(QntSampleStruct&, FakeEngine&)> setUp;
    bool ok;
    std::string status;
    int sourcesMade;
  } cases[] = {
      {"thickness without its analyte", material::CalcThickness, [](QntSampleStruct&, FakeEngine&) {}, false,
       assay::LoadAssayString(assay::kIdsNoThicknessAnalyte), 0},
      {"thickness without its spectrum", material::CalcThickness,
       [](QntSampleStruct& s, FakeEngine&) {
         // Cr is measured with T20, so the T20 spectrum is the one a thickness from Cr needs.
         // Removing it must stop the command although the T40 spectrum is still there.
         s.cal.thicknessAnalyte = "Cr";
         s.data.RemoveSpectrum(static_cast<unsigned>(s.data.GetSpectrumNum("T20")));
       },
       false, assay::LoadAssayString(assay::kIdsNoTemplateSpectrum), 0},
      {"thickness of nothing", material::CalcThickness,
       [](QntSampleStruct& s, FakeEngine&) {
         // A newly made standard has no concentrations, so the total is 0 wt% while the thickness
         // analyte and its spectrum are in order.
         s.cal.thicknessAnalyte = "Cr";
         s.cal.ownStandard = material::Standard(3);
       },
       false, "The total concentration for a thickness measurement cannot be 0 wt%", 0},
      {"thickness", material::CalcThickness, [](QntSampleStruct& s, FakeEngine&) { s.cal.thicknessAnalyte = "Cr"; },
       true, "Success", 1},
      {"thickness, calculation refused", material::CalcThickness,
       [](QntSampleStruct& s, FakeEngine& e) {
         // The source is made before its calculation is refused, which leaves one live handle that
         // the failure path has to free.
         s.cal.thicknessAnalyte = "Cr";
         e.failCalc = 1;
       },
       false, "Unable to allocate calculation", 1},
      {"concentrations", material::CalcConcentrations, [](QntSampleStruct&, FakeEngine&) {}, true, "Success", 2},
      {"second source refused", material::CalcConcentrations, [](QntSampleStruct&, FakeEngine& e) { e.failSource = 2; },
       false, "Unable to allocate source", 2},
      {"second template's spectrum missing", material::CalcConcentrations,
       [](QntSampleStruct& s, FakeEngine&) {
         // T40 is handled first and gets its source and calculation. The missing T20 spectrum is
         // met after that, hence one source made and two handles to free on the way out.
         s.data.RemoveSpectrum(static_cast<unsigned>(s.data.GetSpectrumNum("T20")));
       },
       false, "Invalid acquisition template assigned to analyte.", 1},
      {"both without thickness analyte", material::CalcConcentrationsAndThickness,
       [](QntSampleStruct&, FakeEngine&) {}, false, assay::LoadAssayString(assay::kIdsNoThicknessAnalyte), 0},
      {"nothing to compute", material::CalcNothing, [](QntSampleStruct&, FakeEngine&) {}, false,
       assay::LoadAssayString(assay::kIdsNoCalculationType), 0},
  };
  for (const Case& c : cases) {
    FakeEngine engine;
    ResultDoc doc;
    QntSampleStruct sample = MakeSample(c.type);
    // Set before setUp, so a case can still change them. Each intensity is well above its error,
    // 100 against 1, so the intensities themselves give no cause for complaint.
    for (unsigned i = 0; i < 3; ++i) sample.data.SetI(i, 100.0, 1.0);
    c.setUp(sample, engine);
    // Added after setUp, so that the document and the command start from the same sample. The
    // result is later read from the document's sample, not from the local one.
    doc.samples.Add(sample);
    assay::QntFPCommand command(-1, doc, sample, &engine);
    EXPECT_EQ(RunToEnd(command), c.ok ? 0 : 2) << c.what;
    const QntSampleStruct& back = doc.samples.at(0);
    EXPECT_EQ(back.status, c.status) << c.what;
    // The warnings text is filled in on failure as well as on success, so the view has something
    // to show in either case.
    EXPECT_FALSE(back.warnings.empty()) << c.what;
    EXPECT_TRUE(engine.live.empty()) << c.what;  // every handle made was freed
    EXPECT_EQ(engine.badFrees, 0) << c.what;
    EXPECT_EQ(engine.sources, c.sourcesMade) << c.what;
    // The views are told exactly once per run, also when the computation failed, because the
    // failure's status has to be shown too.
    EXPECT_EQ(doc.hints, std::vector<long>{assay::kHintResultsComputed}) << c.what;
  }
}

// Intensities that were never determined (the profile fit left the lines
// unfitted) or that are smaller than their errors are said so in the
// result, not left to "Total count rate is zero" and "No warnings"; a solve
// refused for want of standard intensities says which analytes have none
// in the standards, and why.
TEST_F(CommandsTest, FPResultSaysWhichIntensitiesWereNeverDetermined) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> intensities;  // per analyte: value, error
    bool withStandard;  // a standard S1 holding every analyte, with Fe and Cr intensities only
    bool refuseStandards;
    bool ok;
    std::vector<std::string> inStatus, inWarnings, notInStatus;
  };
  // Sound intensities in the sample, so that in the cases using them the complaint can come from
  // the standards alone.
  const std::vector<std::pair<double, double>> measured = {{100, 1}, {100, 1}, {100, 1}};
  const Case cases[] = {
      {"no intensity at all", {{0, 0}, {0, 0}, {0, 0}}, false, false, false,
       {"The line intensities were never determined", "Fe: no peak is marked in its spectrum"},
       {"were never determined", "Cr: "}, {}},
      {"one missing, one smaller than its error", {{50, 1}, {0, 0}, {0.2, 0.5}}, false, false, true, {"Success"},
       {"never determined:\nCr: ", "Ni: its intensity 0.2 cps is smaller than its error 0.5 cps"}, {}},
      {"no standards", measured, false, true, false,
       {"standards' line intensities were never determined for these analytes:",
        "Fe: no standard of the calibration holds it"},
       {}, {}},
      {"a standard without the Ni intensity", measured, true, true, false,
       {"Ni: in standard S1, no peak is marked in its spectrum"}, {}, {"Fe: ", "Cr: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeEngine engine;
    // On in each case, but it bites in the first one only, since the others have a total above 0.
    // The second case thus shows that one missing intensity gives a warning and not a failure.
    engine.refuseZeroCounts = true;
    engine.refuseStandards = c.refuseStandards;
    ResultDoc doc;
    QntSampleStruct sample = MakeSample(material::CalcConcentrations);
    for (unsigned i = 0; i < c.intensities.size(); ++i)
      sample.data.SetI(i, c.intensities[i].first, c.intensities[i].second);
    if (c.withStandard) {
      assay::StandardCal& standard = sample.cal.GetCalStandard(static_cast<unsigned>(sample.cal.AddStandard()));
      standard.name = "S1";
      // The standard holds 30 wt% of each analyte, so a complaint about Ni cannot be that the
      // standard lacks it. The spectrum attached next is empty and has no marked peaks, which is
      // the reason the message must give, and Ni is the one analyte whose intensity is not set.
      for (unsigned i = 0; i < 3; ++i) standard.SetC(i, 30.0, 0.0);
      sample.cal.SetStandardSpectrum1(standard, "T40", velrixeds::Spectrum(), assay::QDriftKeep);
      standard.SetI(0, 50.0, 1.0);
      standard.SetI(1, 40.0, 1.0);
    }
    doc.samples.Add(sample);
    assay::QntFPCommand command(-1, doc, sample, &engine);
    EXPECT_EQ(RunToEnd(command), c.ok ? 0 : 2);
    const QntSampleStruct& back = doc.samples.at(0);
    for (const std::string& t : c.inStatus) EXPECT_NE(back.status.find(t), std::string::npos) << back.status;
    for (const std::string& t : c.notInStatus) EXPECT_EQ(back.status.find(t), std::string::npos) << back.status;
    for (const std::string& t : c.inWarnings) EXPECT_NE(back.warnings.find(t), std::string::npos) << back.warnings;
    // The "no warnings" text must be absent in each case, even where the test expects no
    // particular warning or where the solve succeeded.
    EXPECT_EQ(back.warnings.find(assay::LoadAssayString(assay::kIdsNoWarnings)), std::string::npos);
  }
}

namespace {

// A spectrum of 10 eV channels with Fe K-alpha (6.40 keV, 150 eV FWHM,
// 1000 counts high on 50) fitted; with heightShare below 1 the fitted
// peak then holds only that share of its height, as a poor fit would.
velrixeds::Spectrum FittedFeSpectrum(double heightShare) {
  // A flat background of 50 counts over 1000 channels of 10 eV, which covers 0 to 10 keV.
  std::vector<uint32_t> counts(1000, 50);
  for (size_t i = 0; i < counts.size(); ++i) {
    // The energy is taken at the middle of the channel. Dividing the FWHM by 1.6651, which is 2 x
    // sqrt(ln 2), gives the width for exp(-b * b): 75 eV off the line b is 0.833 and the height is
    // halved. Channel 640 lies at 6.405 keV and gets 997 counts over the background.
    const double e = (i + 0.5) * 0.010, b = (e - 6.40) / (0.150 / 1.6651);
    counts[i] += static_cast<uint32_t>(std::lround(1000.0 * std::exp(-b * b)));
  }
  velrixeds::Spectrum s;
  s.SetData(static_cast<unsigned>(counts.size()), counts.data(), 100.0, 95.0);
  // Gain and offset must agree with the 0.010 keV per channel used for the counts, or the mark at
  // 6.40 keV would not sit on the peak.
  s.gain = 10.0;
  s.offset = 0.0;
  velrixeds::MarkedPk mark;
  mark.energy = 6.40;
  mark.height = 1000.0;
  s.markedPks.AddPk(mark);
  velrixeds::FitMarkedPeaks(velrixeds::CountsView(s), velrixeds::FittedPksSettings{}, s.markedPks);
  // Scaled after the fit, so the counts stay as they are and just the profile is wrong. With a
  // share of 0.8 about 200 of some 1000 counts are missed at the top, where the statistical error
  // is about 32; with 1.0 the fit is left as it was.
  s.markedPks.GetPk(0).height *= heightShare;
  return s;
}

}  // namespace

// A result that rests on lines the fit cannot take apart, on a fitted
// profile that misses the counts around its line, or whose error exceeds
// its value, is computed with warnings, not as a plain success.
TEST_F(CommandsTest, FPResultWarnsOfUnresolvedLinesAndUncertainResults) {
  // The sound cases are controls: without them a command that warned every time would pass. The
  // warned ones differ from them in one respect each: a neighbouring line, a result below its
  // error, or a badly fitted peak.
  struct Case {
    const char* what;
    std::vector<assay::TemplateLineStruct> linesT40;
    std::vector<std::pair<double, double>> results;
    std::string status;
    std::vector<std::string> inWarnings;  // "" for none about the analytes
    double feFitShare = 0.0;              // above 0: T40 is FittedFeSpectrum(it)
  };
  const std::string warned = std::string("Success").append(assay::LoadAssayString(assay::kIdsWithWarnings));
  const Case cases[] = {
      {"sound",
       {assay::TemplateLineStruct(6.40, "Fe", "Ka"), assay::TemplateLineStruct(7.47, "Ni", "Ka")},
       {{70, 0.3}, {18, 0.1}, {10, 0.1}},
       "Success",
       {""}},
      {"Fe beside another element's line",
       {assay::TemplateLineStruct(6.40, "Fe", "Ka"), assay::TemplateLineStruct(6.44, "Eu", "Lb"),
        assay::TemplateLineStruct(7.47, "Ni", "Ka")},
       {{70, 0.3}, {18, 0.1}, {10, 0.1}},
       warned,
       {"Fe: its line at 6.400 keV lies 40 eV from the Eu line at 6.440 keV"}},
      {"result smaller than its error",
       {assay::TemplateLineStruct(6.40, "Fe", "Ka"), assay::TemplateLineStruct(7.47, "Ni", "Ka")},
       {{70, 0.3}, {18, 0.1}, {0.27, 31.9}},
       warned,
       {"Ni: its result 0.27 is smaller than its error 31.9"}},
      {"Fe's line fitted well",
       {assay::TemplateLineStruct(6.40, "Fe", "Ka"), assay::TemplateLineStruct(7.47, "Ni", "Ka")},
       {{70, 0.3}, {18, 0.1}, {10, 0.1}},
       "Success",
       {""},
       1.0},
      {"the fit misses Fe's counts",
       {assay::TemplateLineStruct(6.40, "Fe", "Ka"), assay::TemplateLineStruct(7.47, "Ni", "Ka")},
       {{70, 0.3}, {18, 0.1}, {10, 0.1}},
       warned,
       {"Fe: the fitted profile misses the counts around its line at 6.400 keV by far more than their statistics"},
       0.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeEngine engine;
    // These come back from the fake solve as concentration and error per analyte, so the check of
    // a result against its error is tested without any real computation.
    engine.results = c.results;
    ResultDoc doc;
    QntSampleStruct sample = MakeSample(material::CalcConcentrations);
    // The lines of the template are what the command can find a neighbour in: Fe at 6.40 and Eu at
    // 6.44 keV are 40 eV apart, while Fe and Ni are 1070 eV apart and pass as resolved.
    sample.cal.UpdateTemplatePks("T40", c.linesT40);
    sample.cal.UpdateTemplatePks("T20", {assay::TemplateLineStruct(5.41, "Cr", "Ka")});
    if (c.feFitShare > 0.0) {
      // The sample's spectrum as its profile fit left it.
      const velrixeds::Spectrum fitted = FittedFeSpectrum(c.feFitShare);
      ASSERT_TRUE(sample.SetSpectrum("T40", fitted));
      // The marked peaks are also written straight into the stored spectrum, so the scaled height
      // reaches the command whatever SetSpectrum does with them.
      sample.data.GetSpecStruct(static_cast<unsigned>(sample.data.GetSpectrumNum("T40"))).spectrum.markedPks =
          fitted.markedPks;
    }
    for (unsigned i = 0; i < 3; ++i) sample.data.SetI(i, 100.0, 1.0);
    doc.samples.Add(sample);
    assay::QntFPCommand command(-1, doc, sample, &engine);
    // A result with warnings still ends with exit code 0; the difference from a plain success lies
    // in the status and warnings texts.
    EXPECT_EQ(RunToEnd(command), 0);
    const QntSampleStruct& back = doc.samples.at(0);
    EXPECT_EQ(back.status, c.status);
    for (const std::string& t : c.inWarnings) {
      if (t.empty())
        for (const char* analyte : {"Fe: ", "Cr: ", "Ni: "})
          EXPECT_EQ(back.warnings.find(analyte), std::string::npos) << back.warnings;
      else
        EXPECT_NE(back.warnings.find(t), std::string::npos) << back.warnings;
    }
  }
}

// The solve gets handles 2 4 2 for Fe, Cr and Ni: one calculation per template, shared by its
// analytes. Although handle 2 stands in two slots it is freed once, and each calculation is freed
// before the source it was made from.
TEST_F(CommandsTest, FPHandlesGoToTheAnalytesOfTheirTemplate) {
  FakeEngine engine;
  ResultDoc doc;
  // No intensities are set here. The fake engine accepts that because refuseZeroCounts is off, and
  // the handles do not depend on them.
  const QntSampleStruct sample = MakeSample(material::CalcConcentrations);
  doc.samples.Add(sample);
  assay::QntFPCommand command(-1, doc, sample, &engine);
  ASSERT_EQ(RunToEnd(command), 0);
  // Template T40 (Fe, Ni) first: source 1, calculation 2; then T20 (Cr).
  EXPECT_EQ(engine.log, (std::vector<std::string>{"source 1", "calc T40", "source 3", "calc T20", "cthick -1 2 4 2",
                                                  "free 2", "free 1", "free 4", "free 3"}));
}

TEST_F(CommandsTest, ResultsGoBackToTheSampleOfTheirName) {
  FakeEngine engine;
  ResultDoc doc;
  const QntSampleStruct sample = MakeSample(material::CalcConcentrations);
  doc.samples.Add(sample);
  // The command is given the sample under the name "Coupon" here, before the rename, so that is
  // the name it looks for when it hands back its result.
  assay::QntFPCommand command(-1, doc, sample, &engine);
  // The document changes while the command runs: another sample goes in
  // first and the original is renamed; nothing of the result lands on them.
  doc.samples.at(0).name = "Renamed";
  // Finding no sample to write to is not a failure of the command: it ends with 0 and drops the
  // result.
  ASSERT_EQ(RunToEnd(command), 0);
  EXPECT_EQ(doc.samples.at(0).status, "earlier");
  EXPECT_FALSE(doc.modified);
}

TEST_F(CommandsTest, ThicknessPolynomial) {
  QntSampleStruct sample = MakeSample(material::CalcThickness);
  sample.cal.SetReduction(material::ThicknessPolynomial);
  // Valid only after the reduction was switched to ThicknessPolynomial on the line before; until
  // then the calibration held an FPReduction.
  auto* poly = static_cast<material::tPolyReduction*>(sample.cal.GetReduction());
  poly->GetCoeff(0) = 10.0;
  poly->GetCoeff(1) = 2.0;
  poly->GetCoeff(2) = 0.5;
  // Index 1 is Cr, the thickness analyte set further down. With an intensity of 4 the polynomial
  // gives 10 + 8 + 8 = 26.
  sample.data.SetI(1, 4.0, 0.1);
  {
    ResultDoc doc;
    doc.samples.Add(sample);
    assay::QntTPolyCommand command(-1, doc, sample);
    EXPECT_EQ(RunToEnd(command), 2);  // no thickness analyte
    EXPECT_EQ(doc.samples.at(0).status, assay::LoadAssayString(assay::kIdsNoThicknessAnalyte));
  }
  // Set after the refused run, so both runs use the same sample except for this name. The document
  // below is a new one, since the first holds a copy without it.
  sample.cal.thicknessAnalyte = "Cr";
  ResultDoc doc;
  doc.samples.Add(sample);
  assay::QntTPolyCommand command(-1, doc, sample);
  ASSERT_EQ(RunToEnd(command), 0);
  const QntSampleStruct& back = doc.samples.at(0);
  EXPECT_DOUBLE_EQ(back.data.thickness, 10.0 + 2.0 * 4.0 + 0.5 * 16.0);
  // The intensity's error through the slope 2 + 2 x 0.5 x 4.
  EXPECT_DOUBLE_EQ(back.data.thicknessError, 6.0 * 0.1);
  EXPECT_EQ(back.iterations, 1);
  EXPECT_EQ(back.status, "Success");
  EXPECT_EQ(back.warnings, assay::LoadAssayString(assay::kIdsNoWarnings));  // no standards, no range

  // The result, 26 ± 0.6 cm, against the standards' thicknesses: outside
  // their range by more than its error it is an extrapolation, and says so.
  const struct {
    // The limit is the error of 0.6. Against a highest standard of 25.5 the result is 0.5 too high
    // and passes; against 25.0 it is 1.0 too high and is warned of; 30.0 as the lowest leaves it 4
    // too low. The set with 0.0 passes whether or not that zero counts as a thickness, as 26.5 is
    // 0.5 away.
    std::vector<double> standardsCm;
    bool warned;
  } ranges[] = {{{10.0, 20.0, 30.0}, false}, {{2.0, 10.0, 25.5}, false}, {{2.0, 10.0, 25.0}, true},
                {{30.0, 40.0}, true},        {{0.0, 26.5}, false}};
  for (const auto& r : ranges) {
    // A fresh copy for each range, so the standards of one case do not widen the range of the
    // next.
    QntSampleStruct withStandards = sample;
    for (double t : r.standardsCm) {
      const unsigned k = static_cast<unsigned>(withStandards.cal.AddStandard());
      withStandards.cal.GetBaseCalStandard(k).thickness = t;
    }
    ResultDoc rangeDoc;
    rangeDoc.samples.Add(withStandards);
    assay::QntTPolyCommand ranged(-1, rangeDoc, withStandards);
    ASSERT_EQ(RunToEnd(ranged), 0);
    const std::string& warnings = rangeDoc.samples.at(0).warnings;
    // Compared with the expected flag, so a warning that should not be there fails the test just
    // as a missing one does.
    EXPECT_EQ(warnings.find("lies outside the range of the standards") != std::string::npos, r.warned)
        << r.standardsCm.back() << ": " << warnings;
  }
}

TEST_F(CommandsTest, AlphaResultsComeBackWithTheirStatus) {
  QntSampleStruct sample = MakeSample(material::CalcConcentrations);
  sample.cal.SetReduction(material::LachanceTraill);
  ResultDoc doc;
  doc.samples.Add(sample);
  assay::QntAlphaCommand command(-1, doc, sample);  // no intensities yet
  // The intensities are still 0, which the alpha reduction refuses. The refusal reaches the
  // document as the sample's status, and the views are still told.
  EXPECT_EQ(RunToEnd(command), 2);
  EXPECT_EQ(doc.samples.at(0).status, material::kAlphaZeroCounts);
  EXPECT_EQ(doc.hints, std::vector<long>{assay::kHintResultsComputed});
}

TEST_F(CommandsTest, DriftCorrectionFromAStandardMeasuredAgain) {
  MaterialCal cal = MakeSample(material::CalcConcentrations).cal;
  const int s = cal.AddStandard();
  cal.GetStandard(static_cast<unsigned>(s)).name = "SS316";
  // The factor is the new intensity over the standard's stored one: 220 / 200 = 1.1 for Fe and 45
  // / 50 = 0.9 for Ni. Cr has a new value of 99 but nothing to divide by, so its factor stays 1.0.
  cal.GetBaseCalStandard(static_cast<unsigned>(s)).SetI(0, 200.0, 0);
  cal.GetBaseCalStandard(static_cast<unsigned>(s)).SetI(2, 50.0, 0);  // Cr stays 0: no factor
  // The calibration must be in the store beforehand, because the command updates the stored copy
  // as well as the one in the sample.
  ASSERT_TRUE(assay::WriteCal(cal));

  ResultDoc doc;
  QntSampleStruct sample;
  sample.cal = cal;
  // The sample's name has to equal that of a standard in its calibration; this is how the command
  // knows which standard was measured again.
  sample.name = "SS316";
  sample.data = material::BaseStandardCal(3);
  sample.data.SetI(0, 220.0, 0);
  sample.data.SetI(1, 99.0, 0);
  sample.data.SetI(2, 45.0, 0);
  doc.samples.Add(sample);
  assay::DriftCorrCommand command(-1, doc, "SS316");
  ASSERT_EQ(RunToEnd(command), 0);
  const MaterialCal& own = doc.samples.at(0).cal;
  EXPECT_DOUBLE_EQ(own.GetBaseCalAnalyte(0).driftCorrection, 1.1);
  EXPECT_DOUBLE_EQ(own.GetBaseCalAnalyte(1).driftCorrection, 1.0);
  EXPECT_DOUBLE_EQ(own.GetBaseCalAnalyte(2).driftCorrection, 0.9);
  EXPECT_GT(own.GetBaseCalAnalyte(0).driftDate, 0);
  EXPECT_TRUE(doc.modified);
  EXPECT_TRUE(command.StoreUpdated());
  MaterialCal stored;
  // Read back under the calibration's name, "Steel", not the sample's, to show that the factor was
  // really written and not just reported by StoreUpdated.
  ASSERT_TRUE(assay::ReadCal("Steel", stored));
  EXPECT_DOUBLE_EQ(stored.GetBaseCalAnalyte(0).driftCorrection, 1.1);

  // A stored calibration that changed its analytes is left alone; a name
  // that is no standard changes nothing.
  MaterialCal changed = cal;
  // With a fourth analyte the stored calibration no longer matches the three of the sample, so
  // factors taken by index could not be relied on to fit.
  changed.InsertAnalyte(3, MakeAnalyte("Mo", "T40", 17.4));
  ASSERT_TRUE(assay::WriteCal(changed));
  doc.samples.at(0).data.SetI(0, 300.0, 0);
  assay::DriftCorrCommand again(-1, doc, "SS316");
  ASSERT_EQ(RunToEnd(again), 0);
  EXPECT_FALSE(again.StoreUpdated());
  // 300 / 200 = 1.5: the factor is worked out anew from the standard's intensity and is not
  // multiplied onto the 1.1 of the first run. The sample is corrected even though the store was
  // left alone.
  EXPECT_DOUBLE_EQ(doc.samples.at(0).cal.GetBaseCalAnalyte(0).driftCorrection, 1.5);
  doc.samples.at(0).name = "Unknown";
  // Reset because the earlier runs set it; otherwise the last check could not show that an unknown
  // name changes nothing.
  doc.modified = false;
  assay::DriftCorrCommand none(-1, doc, "Unknown");
  ASSERT_EQ(RunToEnd(none), 0);
  EXPECT_FALSE(doc.modified);
}

// Setting gone makes both lookups return null, as if the calibration had been removed.
// FindStandard gives standard 0, so AddStandard must have been called before a command uses the
// document.
class OneStandard : public assay::IntensityDocument {
public:
  assay::MaterialCal* FindCalibration() override { return gone ? nullptr : &cal; }
  assay::StandardCal* FindStandard() override { return gone ? nullptr : &cal.GetCalStandard(0); }
  void UpdateAllViews(long hint, int) override { hints.push_back(hint); }
  void MatlChanged() override { ++changed; }
  assay::MaterialCal cal;
  bool gone = false;
  std::vector<long> hints;
  int changed = 0;
};

TEST_F(CommandsTest, DirectIntensitiesWithAndWithoutBackground) {
  for (bool background : {false, true}) {
    OneStandard doc;
    doc.cal.InsertAnalyte(0, MakeAnalyte("Zn", "T", 6.4));
    doc.cal.fitSettings.extractionMode = assay::QNTProfileFitSettings::SpectrumArea;
    doc.cal.fitSettings.useBackground = background;
    doc.cal.AddStandard();
    velrixeds::Spectrum spectrum = MakeSpectrum();
    // One count per channel, so that a background is present in both rounds. Without background
    // use the command must remove it from the stored spectrum; with background use the stored
    // spectrum must end up with one.
    spectrum.bck.assign(spectrum.counts.size(), 1);  // an earlier background
    ASSERT_TRUE(doc.cal.SetStandardSpectrum1(doc.cal.GetCalStandard(0), "T", spectrum, assay::QDriftClear));
    // Written once more into the stored spectrum, so the earlier background is there at the start
    // whatever SetStandardSpectrum1 does with it.
    doc.cal.GetCalStandard(0).GetSpecStruct(0).spectrum.bck = spectrum.bck;
    assay::DirectIntensityCommand command(-1, doc, "T", true, false);
    ASSERT_EQ(RunToEnd(command), 0);
    ASSERT_TRUE(command.Assigned());
    const velrixeds::Spectrum& stored = doc.cal.GetCalStandard(0).GetSpecStruct(0).spectrum;
    EXPECT_EQ(stored.bck.empty(), !background);
    EXPECT_GT(doc.cal.GetCalStandard(0).GetI(0), 0.0);
    EXPECT_EQ(doc.hints, std::vector<long>{assay::kHintDirectIntensities});
    // The calibration is reported as changed once per run, matching the single hint to the views.
    EXPECT_EQ(doc.changed, 1);
  }
  OneStandard doc;
  doc.cal.InsertAnalyte(0, MakeAnalyte("Zn", "T", 6.4));
  doc.cal.AddStandard();
  doc.cal.SetStandardSpectrum1(doc.cal.GetCalStandard(0), "T", MakeSpectrum(), assay::QDriftClear);
  assay::DirectIntensityCommand command(-1, doc, "T", true, false);
  // Set between construction and run, so a pointer kept from the constructor would miss it: the
  // command has to look the standard up again before storing. It then ends with 0, assigns nothing
  // and leaves the views alone.
  doc.gone = true;  // the standard was deleted while the command ran
  ASSERT_EQ(RunToEnd(command), 0);
  EXPECT_FALSE(command.Assigned());
  EXPECT_TRUE(doc.hints.empty());
}

class FakeForm : public assay::StndFactsForm {
public:
  const MaterialCal& GetCalMatl() const override { return cal; }
  physcore::Handle GetCalcHandle() const override { return handle; }
  bool GetSecondaryEnhancement() const override { return true; }
  std::vector<material::StndPt>& GetStndPts() override { return points; }
  // Counts the points with a value at each plot, where 0 means not yet known. The list in
  // shownAtPlot thus records how many points had been handed over by each call.
  void UpdatePlot() override {
    ++plots;
    int shown = 0;
    for (const auto& p : points) shown += p.value != 0.0;
    shownAtPlot.push_back(shown);
  }
  void StandardFactorsFailed(const std::vector<std::string>& s) override { failed = s; }
  MaterialCal cal;
  // Any value but 0 will do, as the fake engine just tests for 0; a form with handle 0 has nothing
  // to compute with.
  physcore::Handle handle = 9;
  std::vector<material::StndPt> points;
  std::vector<std::string> failed;
  int plots = 0;
  std::vector<int> shownAtPlot;
};

FakeForm MakeForm(int nStandards) {
  FakeForm form;
  form.cal.InsertAnalyte(0, MakeAnalyte("Fe", "T40", 6.40));
  form.cal.InsertAnalyte(1, MakeAnalyte("Ni", "T40", 7.47));
  for (int i = 0; i < nStandards; ++i) {
    const unsigned s = static_cast<unsigned>(form.cal.AddStandard());
    form.cal.GetStandard(s).name = "S" + std::to_string(i);
    // Each standard gets its own Ni concentration, 10, 11, 12 and so on, so failFactorC can pick
    // out a single one. Point and standard carry the same name, which ties them together, and each
    // point is for analyte 1, Ni.
    form.cal.GetStandard(s).SetC(1, 10.0 + i, 0);
    material::StndPt p;
    p.name = "S" + std::to_string(i);
    p.analyte = 1;
    form.points.push_back(p);
  }
  return form;
}

TEST_F(CommandsTest, StandardFactorsComputeOnlyWhatIsUnknown) {
  FakeForm form = MakeForm(3);
  // A value other than 0 marks the point as known. It differs from the 1.5 the engine would give,
  // so recomputing it would show, and three points then need just two calls.
  form.points[1].value = 3.25;
  form.points[1].valueError = 0.5;
  FakeEngine engine;
  assay::StndFactsCommand command(-1, form, &engine);
  ASSERT_EQ(RunToEnd(command), 0);
  EXPECT_EQ(engine.factorCalls, 2);
  EXPECT_DOUBLE_EQ(form.points[0].value, 1.5);
  EXPECT_DOUBLE_EQ(form.points[1].value, 3.25);
  EXPECT_DOUBLE_EQ(form.points[1].valueError, 0.5);
  EXPECT_DOUBLE_EQ(form.points[2].value, 1.5);
  EXPECT_GE(form.plots, 1);

  FakeForm noHandle = MakeForm(2);
  noHandle.handle = 0;
  // Without a calculation handle the command ends at once with success and leaves the points at 0.
  assay::StndFactsCommand idle(-1, noHandle, &engine);
  ASSERT_EQ(RunToEnd(idle), 0);
  for (const auto& p : noHandle.points) EXPECT_EQ(p.value, 0.0);
}

TEST_F(CommandsTest, FailedStandardFactorsAreReportedNotPlotted) {
  FakeForm form = MakeForm(3);
  FakeEngine engine;
  engine.failFactorC = 11.0;  // standard S1
  assay::StndFactsCommand command(-1, form, &engine);
  EXPECT_EQ(RunToEnd(command), 2);
  EXPECT_EQ(form.points[1].value, 0.0);  // not what the library left
  // The point after the failed one is still computed: one bad standard does not stop the rest,
  // though the run as a whole ends with exit code 2.
  EXPECT_DOUBLE_EQ(form.points[2].value, 1.5);
  EXPECT_EQ(form.failed, std::vector<std::string>{"S1"});
  // The failure says which standard and analyte, and why.
  EXPECT_EQ(command.FailureText().rfind("The standard factors could not be computed for these standards:\nS1 (Ni): ", 0),
            0u)
      << command.FailureText();
}

// A pure element's standard holds no other analyte: it has no response for
// them, which is no failure, and nothing is computed for it.
TEST_F(CommandsTest, AStandardWithoutTheAnalyteIsNoFailedFactor) {
  FakeForm form = MakeForm(3);
  // Standard S1 becomes pure Fe with 0 wt% Ni. Its point stays at 0 as a failed one would, but the
  // engine is not called for it and the form is told of no failure.
  form.cal.GetStandard(1).SetC(1, 0.0, 0);
  form.cal.GetStandard(1).SetC(0, 100.0, 0);
  FakeEngine engine;
  assay::StndFactsCommand command(-1, form, &engine);
  EXPECT_EQ(RunToEnd(command), 0);
  EXPECT_EQ(engine.factorCalls, 2);
  EXPECT_EQ(form.points[1].value, 0.0);
  EXPECT_TRUE(form.failed.empty());
  EXPECT_EQ(command.FailureText(), "");
}

// Starting at ...6000, point 1 comes at ...6002, 2 ms later, and is handed over. Points 2 and 3
// wait until point 4 at ...6503, 501 ms after that. At point 5 the counter has wrapped to 100,
// which hands it over alone; points 6 and 7 go with the final one. The plots therefore show 1, 4,
// 5 and 7 points.
TEST_F(CommandsTest, StandardFactorHandOversFollowTheClock) {
  // The clock at the start and after each of 7 points: the first hand-over
  // once more than 1 ms passed, then when more than 500 ms passed or the
  // counter wrapped, and a last one at the end.
  const std::vector<uint32_t> ticks = {4294966000u, 4294966002u, 4294966100u, 4294966400u,
                                       4294966503u, 100u,        200u,        300u};
  size_t at = 0;
  FakeForm form = MakeForm(7);
  FakeEngine engine;
  // The clock is passed in so that the times do not depend on the machine. Reads past the end
  // repeat the last tick. The lambda refers to ticks and at, so both must outlive the command,
  // which their place before it ensures.
  assay::StndFactsCommand command(-1, form, &engine, [&] { return ticks[std::min(at++, ticks.size() - 1)]; });
  ASSERT_EQ(RunToEnd(command), 0);
  EXPECT_EQ(form.shownAtPlot, (std::vector<int>{1, 4, 5, 7}));
  // Each point is handed over once and in order. A point repeated or lost where two hand-overs
  // meet would show here even if the counts at the plots were right.
  EXPECT_EQ(command.HandOvers(), (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6}));
}

}  // namespace
