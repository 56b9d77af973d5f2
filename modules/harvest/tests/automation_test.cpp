// The automation service's operations on a recording back end: kind words,
// busy refusals, status texts per client, the spectrum copy and the late
// answer of the instrument reads.
#include <gtest/gtest.h>

#include <limits>

#include "harvest/automation.h"
#include "harvest/module.h"
#include "harvest/runcontrol.h"
#include "velrix/modules.h"

namespace {

// Stands in for the instruments and windows behind the service. Operations that act leave a short
// text in `calls`, while queries return the public fields, which a test sets directly before it
// calls the service.
class FakeBackend : public AutomationBackend {
public:
  // Registers two modules that each answer ListKind with a kind and its names: two names under
  // "Acquisition Template", one under "Calibration". The counts, names and kind strings expected
  // by the tests below come from here, so a change to these lists breaks them.
  FakeBackend() {
    velrix::ModuleStruct own;
    own.hooks.ListKind = [](std::vector<std::string>* names, std::string* kind) {
      *kind = "Acquisition Template";
      *names = {"Quick", "Slow"};
      return true;
    };
    velrix::ModuleStruct cal;
    cal.hooks.ListKind = [](std::vector<std::string>* names, std::string* kind) {
      *kind = "Calibration";
      *names = {"Brass"};
      return true;
    };
    // The hooks are filled in before the move; `own` and `cal` are not used afterwards.
    modules.Append(std::move(own));
    modules.Append(std::move(cal));
  }
  bool IsBusy() override { return busy; }
  bool SourceOn(double e, double c, std::string& error) override { return Record("on " + std::to_string(e) + " " + std::to_string(c), error); }
  bool SourceOff(std::string& error) override { return Record("off", error); }
  bool SetGas(bool on, std::string& error) override { return Record(on ? "gas on" : "gas off", error); }
  // The request is kept before Record looks at `fail`, so `requests` also holds runs that the back
  // end turned down.
  bool RunTemplate(const RunTemplateRequest& r, std::string& error) override {
    requests.push_back(r);
    return Record("run", error);
  }
  bool ReadInstrumentState(int which, std::string& error) override {
    return Record("read " + std::to_string(which), error);
  }
  bool IsAcqRunning() override { return acqRunning; }
  SourceStateStruct SourceState() override { return source; }
  EnclosureStateStruct EnclosureState() override { return enclosure; }
  AutomationSpectrum Spectrum() override { return spectrum; }
  bool Open(const std::string& path, std::string& error) override { return Record("open " + path, error); }
  void AbortAll() override { calls.push_back("abort"); }
  // Ignores `fail`: the outcome is told only through the names of the documents that stayed open.
  std::vector<std::string> CloseWindows() override {
    calls.push_back("close");
    return modified;
  }
  const velrix::ModuleList& Modules() override { return modules; }

  // Logs the call first and decides afterwards, so a failed operation still shows up in `calls`.
  // On success `error` is left untouched.
  bool Record(const std::string& call, std::string& error) {
    calls.push_back(call);
    if (!fail.empty()) error = fail;
    return fail.empty();
  }

  bool busy = false;
  bool acqRunning = false;
  // While this is not empty, operations that go through Record fail with this text. It stays in
  // force until the test clears it.
  std::string fail;
  std::vector<std::string> calls;
  std::vector<RunTemplateRequest> requests;
  std::vector<std::string> modified;
  SourceStateStruct source;
  EnclosureStateStruct enclosure;
  AutomationSpectrum spectrum;
  velrix::ModuleList modules;
};

class AutomationTest : public testing::Test {
protected:
  FakeBackend backend;
  // Declared after `backend` because it is constructed from it; members are built in this order
  // and destroyed in reverse.
  AutomationService service{backend};
};

// Kind words match without regard to case, and a word without templates gives a count of 0 and an
// empty name rather than an error.
TEST_F(AutomationTest, KindWordsAndTheTemplateLists) {
  struct Case {
    const char* word;
    int count;
    const char* first;
  } cases[] = {{"EDS", 2, "Quick"}, {"eds", 2, "Quick"}, {"Cal", 1, "Brass"}, {"mal", 0, ""}, {"xyz", 0, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(service.GetNumTemplates(c.word), c.count) << c.word;
    EXPECT_EQ(service.GetTemplateName(c.word, 0), c.first) << c.word;
  }
  EXPECT_EQ(service.GetTemplateName("eds", 1), "Slow");
  // Indexes outside the list, below 0 or at the count, give an empty name. "cal" has one name, so
  // 1 is already outside.
  EXPECT_EQ(service.GetTemplateName("cal", -1), "");
  EXPECT_EQ(service.GetTemplateName("cal", 1), "") << "index == count";
}

TEST_F(AutomationTest, ActionsWhileBusyAreRefusedAndKeepTheStatus) {
  // A text set beforehand tells a refusal that leaves the status alone from one that clears or
  // replaces it.
  service.SetStatus(":1.5", "earlier reason");
  backend.busy = true;
  EXPECT_EQ(service.SetSourceOn(":1.5", 30, 1), 0);
  EXPECT_EQ(service.SetSourceOff(":1.5"), 0);
  EXPECT_EQ(service.SetGas(":1.5", true), 0);
  EXPECT_EQ(service.RunTemplate(":1.5", "eds", "Quick", 1, false, "s", false, false, false), 0);
  EXPECT_EQ(service.RunStandard(":1.5", "cal", "Brass", "CuZn", false, false, false), 0);
  EXPECT_EQ(service.RunEnergyCal(":1.5", "Quick", 1, false, "s", false, false, 6.4, -1), 0);
  EXPECT_TRUE(backend.calls.empty());
  EXPECT_EQ(service.GetErrorStr(":1.5"), "earlier reason");
  // `acqRunning` is still false here; only `busy` was changed, and that is enough to report a run.
  EXPECT_EQ(service.GetRunning(), 1);
  // Unlike the six refused actions above, this returns 1 while busy, so the return value alone
  // does not tell a caller that windows were closed.
  EXPECT_EQ(service.CloseWindows(":1.5"), 1);
  EXPECT_TRUE(backend.calls.empty()) << "nothing closed during a run";
}

// The calls set different flags, so that a value landing in the wrong field of the request shows
// up in the checks.
TEST_F(AutomationTest, RequestsReachTheRunWithTheirFlags) {
  EXPECT_EQ(service.RunTemplate(":1.5", "EDS", "Quick", 2.5, true, "bolt", true, true, false), 1);
  EXPECT_EQ(service.RunStandard(":1.5", "cal", "Brass", "CuZn 1", false, true, false), 1);
  // The last flag turns a standard run into a drift update on an acquisition template; `standards`
  // then stays clear, whereas the calibration run before it sets `standards` and not
  // `updateDrift`.
  EXPECT_EQ(service.RunStandard(":1.5", "eds", "Quick", "drift std", false, false, true), 1);
  EXPECT_EQ(service.RunEnergyCal(":1.5", "Quick", 1.0, false, "cal", false, false, 6.4, 8.0), 1);
  // Must stop the test on a mismatch, since the lines below index the requests 0 to 3.
  ASSERT_EQ(backend.requests.size(), 4u);
  const RunTemplateRequest& t = backend.requests[0];
  EXPECT_EQ(t.kind, "Acquisition Template");
  EXPECT_DOUBLE_EQ(t.timeFactor, 2.5);
  EXPECT_TRUE(t.absoluteTime && t.deleteResultFirst && t.sourceOffAtEnd && !t.keepGasOn);
  EXPECT_FALSE(t.energyCalRun || t.updateDrift || t.standards);
  const RunTemplateRequest& s = backend.requests[1];
  EXPECT_EQ(s.kind, "Calibration");
  EXPECT_EQ(s.sampleName, "CuZn 1");
  EXPECT_TRUE(s.standards && !s.updateDrift && s.keepGasOn);
  EXPECT_TRUE(backend.requests[2].updateDrift && !backend.requests[2].standards);
  const RunTemplateRequest& e = backend.requests[3];
  EXPECT_TRUE(e.energyCalRun);
  EXPECT_DOUBLE_EQ(e.energy1, 6.4);
  EXPECT_DOUBLE_EQ(e.energy2, 8.0);
}

TEST_F(AutomationTest, BadArgumentsAndUnknownKindsStartNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // "eds" is a valid word for RunTemplate, but RunStandard refuses it while its last flag is
  // false. With that flag true the same kind is accepted, as the request test shows.
  EXPECT_EQ(service.RunStandard(":1.5", "eds", "Quick", "x", false, false, false), 0);
  EXPECT_EQ(service.GetErrorStr(":1.5"), "") << "an unknown kind leaves an empty status";
  EXPECT_EQ(service.RunTemplate(":1.5", "foo", "Quick", 1, false, "", false, false, false), 0);
  struct Case {
    double kV, mA;
  } source[] = {{nan, 1}, {30, nan}, {-1, 1}, {30, -0.1}, {1e9, 1}, {30, 1e6}};
  // Each row spoils one value and leaves the other at a valid 30 kV or 1 mA. NaN needs its own
  // rows because it compares false with both limits, so a plain "below or above" check would let
  // it through.
  for (const Case& c : source) {
    EXPECT_EQ(service.SetSourceOn(":1.5", c.kV, c.mA), 0) << c.kV << " " << c.mA;
    EXPECT_NE(service.GetErrorStr(":1.5").find("out of range"), std::string::npos);
  }
  // A time factor of 0 is refused just as NaN is.
  EXPECT_EQ(service.RunTemplate(":1.5", "eds", "Quick", 0, false, "", false, false, false), 0);
  EXPECT_EQ(service.RunTemplate(":1.5", "eds", "Quick", nan, false, "", false, false, false), 0);
  EXPECT_EQ(service.RunEnergyCal(":1.5", "Quick", 1, false, "", false, false, nan, -1), 0);
  // One check at the end covers all the refusals above: they were decided in the service, before
  // the back end was asked.
  EXPECT_TRUE(backend.calls.empty());
}

TEST_F(AutomationTest, StatusTextsBelongToTheClientThatActed) {
  backend.fail = "Interrface is running";
  EXPECT_EQ(service.SetGas(":1.7", true), 0);
  EXPECT_EQ(service.GetErrorStr(":1.7"), "Interrface is running");
  EXPECT_EQ(service.GetErrorStr(":1.8"), "");
  // Cleared so that the second client's action is accepted; the first client's text must survive
  // this.
  backend.fail.clear();
  EXPECT_EQ(service.SetSourceOff(":1.8"), 1);
  EXPECT_EQ(service.GetErrorStr(":1.8"), "");
  // Completed names no client. The text goes to :1.8, whose action was accepted last, and leaves
  // the refusal stored for :1.7 alone.
  service.Completed("Timeout condition.");
  EXPECT_EQ(service.GetErrorStr(":1.8"), "Timeout condition.") << "the completion reaches the actor";
  EXPECT_EQ(service.GetErrorStr(":1.7"), "Interrface is running");
  // Drops the client's text and also its claim to the pending completion, which is why the late
  // text below is not stored for it.
  service.Forget(":1.8");
  EXPECT_EQ(service.GetErrorStr(":1.8"), "");
  service.Completed("late");
  EXPECT_EQ(service.GetErrorStr(":1.8"), "") << "a client that left hears nothing";
}

// The number copied is the caller's count limited to the range from 0 to the counts held: -3
// copies 0, 2 copies 2 and 100 copies 4.
TEST_F(AutomationTest, TheSpectrumCopyIsCappedByTheCallersCount) {
  backend.spectrum.counts = {5, 6, 7, 8};
  backend.spectrum.liveTime = 1.5;
  struct Case {
    int32_t max;
    size_t copied;
  } cases[] = {{0, 0}, {-3, 0}, {2, 2}, {4, 4}, {100, 4}};
  for (const Case& c : cases) {
    const AutomationSpectrum s = service.GetSpectrum(c.max);
    EXPECT_EQ(s.counts.size(), c.copied) << c.max;
    // Reports the full size even when fewer counts are copied, so a caller passing 0 can learn how
    // much to ask for.
    EXPECT_EQ(s.channels, 4);
    EXPECT_DOUBLE_EQ(s.liveTime, 1.5);
  }
}

// The return value of BeginRead says whether there will be an answer, and `pending` whether it
// comes later through FinishRead. During an acquisition nothing is read; when idle a read is
// started.
TEST_F(AutomationTest, ReadsAnswerAtOnceDuringARunAndLateOtherwise) {
  bool pending = true;
  backend.acqRunning = true;
  EXPECT_TRUE(service.BeginRead(":1.5", 1, pending));
  EXPECT_FALSE(pending);
  EXPECT_TRUE(backend.calls.empty()) << "the run's last values are given";
  backend.acqRunning = false;
  EXPECT_TRUE(service.BeginRead(":1.5", 0, pending));
  EXPECT_TRUE(pending);
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"read 0"}));
  EXPECT_TRUE(service.FinishRead({":1.5", 0}));
  // A completion with a text marks the read as failed, so the same FinishRead that succeeded just
  // before now returns false.
  service.Completed("No enclosure instrument assigned");
  EXPECT_FALSE(service.FinishRead({":1.5", 0})) << "a failed read delivers nothing";
  backend.fail = "Interrface is running";
  EXPECT_FALSE(service.BeginRead(":1.5", 1, pending));
  // `pending` was still true from the read before, so this shows that a refused start resets it.
  EXPECT_FALSE(pending);
}

TEST_F(AutomationTest, CloseWindowsKeepsModifiedDocumentsAndSaysSo) {
  EXPECT_EQ(service.CloseWindows(":1.5"), 1);
  EXPECT_EQ(service.GetErrorStr(":1.5"), "");
  backend.modified = {"Spectrum1", "Brass.eds"};
  // Documents left open do not make the call fail: it still returns 1, and only the status text
  // names them, joined by a comma and a space.
  EXPECT_EQ(service.CloseWindows(":1.5"), 1);
  EXPECT_EQ(service.GetErrorStr(":1.5"), "Modified documents were left open: Spectrum1, Brass.eds");
  EXPECT_EQ(service.SetAbort(), 1);
  EXPECT_EQ(backend.calls.back(), "abort");
}

// A run whose result starts a fit is told once, when both are over, in
// whichever order they end; a fit's failure is the run's outcome unless
// the run failed itself.
TEST(RunOutcomeTest, ARunAndTheFitsOfItsResultsAreToldOnce) {
  enum Step { kFitStarts, kFitFailsAtStart, kFitEnds, kFitFails, kRunEnds, kRunFails };
  // `told` lists the texts passed on, in order. In "two fits" the first fit's end and the run's
  // end are held back because a fit is still open; only the last step tells, with "fit failed".
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> told;
  } cases[] = {
      {"run alone", {kRunEnds}, {""}},
      {"run alone fails", {kRunFails}, {"run failed"}},
      {"fit ends after the run", {kFitStarts, kRunEnds, kFitEnds}, {""}},
      {"fit fails after the run", {kFitStarts, kRunEnds, kFitFails}, {"fit failed"}},
      {"fit fails before the run ends", {kFitStarts, kFitFails, kRunEnds}, {"fit failed"}},
      {"fit fails at its start", {kFitFailsAtStart, kRunEnds}, {"fit failed"}},
      {"the run's failure first", {kFitStarts, kRunFails, kFitFails}, {"run failed"}},
      {"two fits", {kFitStarts, kFitStarts, kFitEnds, kRunEnds, kFitFails}, {"fit failed"}},
      {"a fit outside a run", {kFitEnds}, {""}},
  };
  for (const auto& c : cases) {
    RunOutcome outcome;
    std::vector<std::string> told;
    // Takes the text by value because Completed may replace it: when a fit fails before the run
    // ends, the run's own empty text comes out as "fit failed".
    const auto complete = [&](std::string text) {
      if (outcome.Completed(text)) told.push_back(text);
    };
    for (const Step step : c.steps) {
      switch (step) {
        // BeginFit and EndBeginFit bracket the start of a fit. True means the fit goes on and its
        // completion is still to come.
        case kFitStarts:
          outcome.BeginFit();
          outcome.EndBeginFit(true);
          break;
        // Here the failure is reported inside the bracket, so EndBeginFit gets false: no further
        // completion may be awaited, or the run would never be told.
        case kFitFailsAtStart:
          outcome.BeginFit();
          complete("fit failed");
          outcome.EndBeginFit(false);
          break;
        case kFitEnds: complete(""); break;
        case kFitFails: complete("fit failed"); break;
        case kRunEnds:
        case kRunFails:
          // Runs and fits report through the same Completed, so this flag marks the completion in
          // between as the run's own. It has to be reset, or a later fit's end would count as the
          // run's.
          outcome.SetRunEnding(true);
          complete(step == kRunFails ? "run failed" : "");
          outcome.SetRunEnding(false);
          break;
      }
    }
    EXPECT_EQ(told, c.told) << c.name;
  }
}

}  // namespace
