// The Qualitative menu of the EDS document on synthetic spectra: each
// command does its work, tells the views and opens its result pane; the
// commands are disabled without what they work on and while a fit runs; a
// result printout carries the graph; the program opens a file it is given.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../../spectrum/fit/tests/synthspectrum.h"
#include "fitview_support.h"
#include "kolmmfc/ui/printing.h"
#include "velrixeds/markedpeaks.h"
#include "velrixeds/processing.h"
#include "velrixeds/ui/createsourcedlg.h"
#include "velrixeds/ui/ecaldlg.h"
#include "velrixeds/ui/edschildframe.h"
#include "velrixeds/ui/elementchooser.h"
#include "velrixeds/ui/qualcommands.h"

using namespace velrixeds;
using fittest::EDSDocFixture;

namespace {

// 1024 channels of 10 eV: two Gaussian lines on a flat continuum.
Spectrum Synthetic(std::shared_ptr<const SpectrumContext> context = nullptr) {
  // The counts are the model's expected values rounded, with no noise added, so a result can be
  // compared exactly. At 10 eV a channel the 6.40 keV line peaks near channel 640, where the
  // background test looks.
  synth::SpectrumModel m;
  m.channels = 1024;
  m.linearA = 30.0;
  m.lines = {{6.40, 2e5}, {7.06, 3e4}};
  const std::vector<uint32_t> counts = synth::Rounded(m.Expected());
  Spectrum s(context);
  s.SetData(static_cast<unsigned>(counts.size()), counts.data(), 100.0, 100.0);
  // The model's calibration is copied along with its counts, so an energy passed to AddPkAt lands
  // on the channels where the model put that line.
  s.gain = m.gain;
  s.offset = m.offset;
  s.ResetDisplayRange();
  return s;
}

// Adds to the document fixture what the menu tests share: marking peaks, looking through the
// recorded hints, finding an open pane by class name and supplying the element database. The
// helpers act on the document last given to Show.
class QualitativeTest : public EDSDocFixture {
 protected:
  // A failed ASSERT in this helper returns from Mark alone. The failure is recorded, but the
  // calling test runs on with fewer peaks than it asked for.
  void Mark(std::initializer_list<double> energiesKeV) {
    for (double e : energiesKeV) ASSERT_TRUE(AddPkAt(S().markedPks, false, S(), e, "", ""));
  }
  // Whether a hint came with the graph view's key (the fixture gives the
  // view key 7; opening a pane rebuilds the views, so the pointer to the
  // first graph view is not used after a command that opens one).
  bool Heard(long hint) const {
    // The recorder keeps adding to its list, so a test that could already have caused the same
    // hint must clear heard before running the command.
    for (const auto& h : recorder->heard)
      if (h.hint == hint && h.key == 7) return true;
    return false;
  }
  // Compares the wxWidgets runtime class name, so the tests need neither the pane's type nor a
  // pointer to it, and can ask again after the views have been rebuilt.
  bool PaneOpen(const char* className) const {
    for (wxView* v : doc->GetViewsVector())
      if (wxString(v->GetClassInfo()->GetClassName()).utf8_string() == className) return true;
    return false;
  }
  // The program database as the spectrum's; null (with a reason) without it.
  std::shared_ptr<SpectrumContext> DatabaseContext(std::string& why) {
    // On failure the loader's reason stays in why, and the callers pass it on to GTEST_SKIP, so a
    // machine without the database skips these tests instead of failing them.
    const atomdata::ElementDBase* db = synth::LoadProgramDatabase(why);
    if (!db) return nullptr;
    auto context = std::make_shared<SpectrumContext>();
    // The context gets a function that returns the raw pointer and does not own the database,
    // which therefore has to outlive each spectrum using this context.
    context->elementDatabase = [db] { return db; };
    return context;
  }
};

// Each clear command: disabled without its data, enabled with it, empties
// it and sends its hint with the graph view's key.
struct ClearCase {
  const char* name;
  int command;
  long hint;
  // A plain function pointer is enough because the lambdas in the table capture nothing. The same
  // holds for the predicate below.
  void (*fill)(Spectrum&);
  bool (*empty)(const Spectrum&);
};

// PeakSearch and Background expect the same hint, so the hint cannot tell these two commands
// apart; the check of the emptied data does.
const ClearCase kClearCases[] = {
    {"MarkedPeaks", ID_CLEAR_MARKED_PEAKS, kEDSHintMarkedPeaks,
     [](Spectrum& s) { AddPkAt(s.markedPks, false, s, 6.40, "", ""); },
     [](const Spectrum& s) { return s.markedPks.GetNumPks() == 0; }},
    {"Patterns", ID_CLEAR_ELEMENTS, kEDSHintPatterns,
     [](Spectrum& s) { s.patterns.emplace_back(); },
     [](const Spectrum& s) { return s.patterns.empty(); }},
    {"PatternSearch", ID_CLEAR_PATTERN_SEARCH, kEDSHintPatternSearch,
     [](Spectrum& s) { s.directSearch.emplace_back(); },
     [](const Spectrum& s) { return s.directSearch.empty(); }},
    {"PeakSearch", ID_CLEAR_PEAK_SEARCH, kEDSHintBackground,
     [](Spectrum& s) {
       // A search result lives in two places, the element list and the matches on each peak, and
       // both must go. The predicate then reads pks[0], so it relies on the marked peak itself
       // surviving the clear.
       AddPkAt(s.markedPks, false, s, 6.40, "", "");
       s.markedPks.pks[0].matches.emplace_back();
       s.matchedEls.elements.emplace_back();
     },
     [](const Spectrum& s) { return s.matchedEls.elements.empty() && s.markedPks.pks[0].matches.empty(); }},
    {"Background", ID_CLEAR_BACKGROUND, kEDSHintBackground,
     [](Spectrum& s) { s.bck.assign(s.counts.size(), 5u); },
     [](const Spectrum& s) { return s.bck.empty(); }},
};

TEST_F(QualitativeTest, ClearCommandsNeedTheirDataEmptyItAndTellTheViews) {
  for (const ClearCase& c : kClearCases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new spectrum, so data filled in for one command cannot enable the
    // next. The hints are cleared after Show, which keeps those sent while displaying it out of
    // the final check.
    Show(Synthetic());
    recorder->heard.clear();
    EXPECT_FALSE(doc->IsCommandEnabled(c.command));
    EXPECT_FALSE(doc->RunCommand(c.command));
    // The data is written straight into the spectrum and not through a command, so the enabled
    // state has to follow from the data itself.
    c.fill(S());
    EXPECT_TRUE(doc->IsCommandEnabled(c.command));
    EXPECT_TRUE(doc->RunCommand(c.command));
    EXPECT_TRUE(c.empty(S()));
    EXPECT_TRUE(Heard(c.hint));
  }
}

// Runs the fit alone; clearing a background is covered by the Background case of kClearCases.
TEST_F(QualitativeTest, FitAndClearBackground) {
  Show(Synthetic());
  EXPECT_TRUE(doc->IsCommandEnabled(ID_FIT_BACKGROUND));
  ASSERT_TRUE(doc->RunCommand(ID_FIT_BACKGROUND));
  ASSERT_EQ(S().bck.size(), S().counts.size());
  // Calling the same function on the same counts shows that the command stores its result
  // unchanged. The bound on channel 640 below is the check on the fit's quality.
  EXPECT_EQ(S().bck, FitBackground(S().counts, S().GetBinMin()));
  // Under the peak the background stays near the continuum of 30 counts.
  EXPECT_LT(S().bck[640], 100u);
  EXPECT_TRUE(Heard(kEDSHintBackground));
}

TEST_F(QualitativeTest, MarkedPeakCommandsNeedMarkedPeaks) {
  Show(Synthetic());
  for (int command : {ID_IDENTIFY_PEAKS, ID_FIT_MARKED_PEAKS, ID_CALIBRATE_ENERGY, ID_CLEAR_FITTED_PEAKS}) {
    SCOPED_TRACE(command);
    EXPECT_FALSE(doc->IsCommandEnabled(command));
    EXPECT_FALSE(doc->RunCommand(command));
  }
  // A marked but unfitted peak is enough for three of the four commands; clearing fits needs a
  // finished fit as well.
  Mark({6.40});
  for (int command : {ID_IDENTIFY_PEAKS, ID_FIT_MARKED_PEAKS, ID_CALIBRATE_ENERGY})
    EXPECT_TRUE(doc->IsCommandEnabled(command)) << command;
  // Nothing fitted yet.
  EXPECT_FALSE(doc->IsCommandEnabled(ID_CLEAR_FITTED_PEAKS));
}

TEST_F(QualitativeTest, FitMarkedPeaksRunsOnTheViewAndDisablesChangesMeanwhile) {
  Show(Synthetic());
  Mark({6.40, 7.06});
  ASSERT_TRUE(doc->RunCommand(ID_FIT_MARKED_PEAKS));
  ASSERT_TRUE(view->IsThreadRunning());
  // With two peaks marked, commands such as clearing the marked peaks would be enabled if no fit
  // were running, so their refusal here comes from the running thread.
  for (int command : {ID_CLEAR_MARKED_PEAKS, ID_FIT_MARKED_PEAKS, ID_FIT_BACKGROUND, ID_IDENTIFY_PATTERNS,
                      ID_IDENTIFY_PEAKS, ID_CALIBRATE_ENERGY, ID_CLEAR_FITTED_PEAKS})
    EXPECT_FALSE(doc->IsCommandEnabled(command)) << command;
  EXPECT_FALSE(doc->RunCommand(ID_CLEAR_MARKED_PEAKS));
  // RunCommand returns while the fit thread still works, so the peaks are read only after polling
  // to the end. The count of two then also shows that the refused clear removed nothing.
  PollToEnd();
  EXPECT_EQ(S().markedPks.GetNumPks(), 2u);
  EXPECT_TRUE(S().markedPks.pks[0].IsFitted());
  EXPECT_TRUE(S().markedPks.pks[1].IsFitted());
  // Once done, the fits can be cleared.
  recorder->heard.clear();
  ASSERT_TRUE(doc->RunCommand(ID_CLEAR_FITTED_PEAKS));
  EXPECT_FALSE(S().markedPks.IsFitted());
  EXPECT_TRUE(Heard(kEDSHintProfiles));
}

TEST_F(QualitativeTest, IdentifyMarkedPeaksFillsTheResultsAndOpensTheSearchPane) {
  std::string why;
  auto context = DatabaseContext(why);
  if (!context) GTEST_SKIP() << why;
  Show(Synthetic(context));
  Mark({6.40, 7.06});
  // Checked beforehand so that the pane found after the command must have been opened by it.
  ASSERT_FALSE(PaneOpen("SearchView"));
  ASSERT_TRUE(doc->RunCommand(ID_IDENTIFY_PEAKS));
  EXPECT_FALSE(S().matchedEls.elements.empty());
  // FindElement gives -1 for an absent symbol. The two synthetic lines lie at the K alpha and K
  // beta energies of iron, so Fe has to be among the candidates.
  EXPECT_NE(S().matchedEls.FindElement("Fe"), -1);
  EXPECT_TRUE(Heard(kEDSHintMarkedPeaks));
  EXPECT_TRUE(PaneOpen("SearchView"));
}

TEST_F(QualitativeTest, IdentifyPatternsFitsAMissingBackgroundOnlyAndOpensThePatternPane) {
  std::string why;
  auto context = DatabaseContext(why);
  if (!context) GTEST_SKIP() << why;
  // The default search settings use the background.
  ASSERT_TRUE(viewContext->GetSearchSettings().directSearchUseBackground);
  Show(Synthetic(context));
  ASSERT_TRUE(doc->RunCommand(ID_IDENTIFY_PATTERNS));
  // The new spectrum had no background, so a full-length one here was fitted by the command on its
  // way to the search.
  EXPECT_EQ(S().bck.size(), S().counts.size());
  EXPECT_FALSE(S().directSearch.empty());
  EXPECT_TRUE(Heard(kEDSHintPatternSearch));
  EXPECT_TRUE(PaneOpen("DirectSearchView"));
  // A background already there is kept.
  S().bck.assign(S().counts.size(), 7u);
  // A constant 7 differs from what a fit to this continuum of 30 counts would give, so a second
  // fit would show up in the comparison.
  ASSERT_TRUE(doc->RunCommand(ID_IDENTIFY_PATTERNS));
  EXPECT_EQ(S().bck, std::vector<uint32_t>(S().counts.size(), 7u));
}

TEST_F(QualitativeTest, CalibrateEnergyAndCreateSourceRunTheirDialogs) {
  Show(Synthetic());
  Mark({6.40});
  int ecalRuns = 0, sourceRuns = 0;
  // The runners stand in for showing the dialogs, which would otherwise wait for a user. Each
  // counts its call and answers as if Cancel had been pressed.
  SetQualitativeDialogRunners([&](ECalDlg&) { ++ecalRuns; return wxID_CANCEL; },
                              [&](CreateSourceDlg&) { ++sourceRuns; return wxID_CANCEL; });
  const Spectrum before = S();
  // RunCommand returns false for a cancelled dialog as well as for a disabled command. The
  // counters below tell the two apart, since a disabled command would not reach its runner.
  EXPECT_FALSE(doc->RunCommand(ID_CALIBRATE_ENERGY));
  EXPECT_TRUE(doc->IsCommandEnabled(ID_CREATE_SOURCE_SPECTRUM));
  EXPECT_FALSE(doc->RunCommand(ID_CREATE_SOURCE_SPECTRUM));
  // The lambdas hold references to this test's local counters, so they must be replaced before the
  // test returns. Only EXPECT checks stand between setting and resetting them, so no early return
  // can skip this.
  SetQualitativeDialogRunners({}, {});
  EXPECT_EQ(ecalRuns, 1);
  EXPECT_EQ(sourceRuns, 1);
  // Cancelled: the calibration stays.
  EXPECT_EQ(S().gain, before.gain);
  EXPECT_EQ(S().offset, before.offset);
}

TEST_F(QualitativeTest, ChooseElementsTogglesTheOneChooserWithItsCheckMark) {
  Show(Synthetic());
  ASSERT_EQ(ChoosePeriodicTableDlg::Get(), nullptr);
  EXPECT_TRUE(doc->IsCommandEnabled(ID_CHOOSE_ELEMENTS));
  EXPECT_FALSE(IsQualitativeChecked(ID_CHOOSE_ELEMENTS));
  ASSERT_TRUE(doc->RunCommand(ID_CHOOSE_ELEMENTS));
  EXPECT_NE(ChoosePeriodicTableDlg::Get(), nullptr);
  EXPECT_TRUE(IsQualitativeChecked(ID_CHOOSE_ELEMENTS));
  ASSERT_TRUE(doc->RunCommand(ID_CHOOSE_ELEMENTS));
  // wxWidgets puts off deleting a closed top-level window until pending events are handled, so the
  // null check has to wait for that.
  fittest::Settle();
  EXPECT_EQ(ChoosePeriodicTableDlg::Get(), nullptr);
}

TEST_F(QualitativeTest, ResultPrintoutCarriesTheGraphOfTheGraphView) {
  std::string why;
  auto context = DatabaseContext(why);
  if (!context) GTEST_SKIP() << why;
  Show(Synthetic(context));
  ASSERT_TRUE(doc->RunCommand(ID_IDENTIFY_PATTERNS));
  wxView* pane = nullptr;
  for (wxView* v : doc->GetViewsVector())
    if (wxString(v->GetClassInfo()->GetClassName()).utf8_string() == "DirectSearchView") pane = v;
  ASSERT_NE(pane, nullptr);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "velrix_qualcommands_test";
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / "patterns.pdf";
  // A file left by an earlier run would otherwise satisfy the checks below even if nothing were
  // printed.
  std::filesystem::remove(path);
  // The caller owns the printout that OnCreatePrintout returns, hence the unique_ptr.
  std::unique_ptr<wxPrintout> printout(pane->OnCreatePrintout());
  ASSERT_NE(printout, nullptr);
  ASSERT_TRUE(PrintToPDF(*printout, path.string(), 300, &why)) << why;
  std::ifstream in(path, std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With position 0, rfind tries the start of the text alone, so this tests the PDF signature. The
  // size bound then rules out a nearly empty document.
  EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
  EXPECT_GT(pdf.size(), 2000u);
}

// The program started on an .eds file opens it.
TEST(QualitativeProgramTest, ProgramOpensTheFileOnItsCommandLine) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "velrix_qualcommands_program";
  // Removes the earlier configuration and output too, so the program starts with a new
  // configuration directory and the text read back is from this run.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "small.eds";
  {
    // The inner scope ends the document's life before the program opens the same file.
    EDSDoc doc;
    doc.GetSpectrum() = Synthetic();
    ASSERT_TRUE(doc.OnSaveDocument(file.string()));
  }
  const std::string out = (dir / "out.txt").string();
  // The program must quit by itself after starting, because std::system waits for it.
  // VELRIX_PROGRAM_DIR has to name the directory holding velrixeds, and the single quotes keep
  // paths with spaces in one piece.
  const std::string command = "env VELRIX_CONFIG_DIR='" + (dir / "config").string() +
                              "' VELRIXEDS_QUIT_AFTER_START=1 NO_AT_BRIDGE=1 '" +
                              std::string(std::getenv("VELRIX_PROGRAM_DIR")) + "/velrixeds' '" + file.string() +
                              "' >'" + out + "' 2>'" + (dir / "err.txt").string() + "'";
  // The result is a wait status and not an exit code, so WIFEXITED must hold before WEXITSTATUS
  // means anything.
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(out);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(said.find("document \"" + file.string() + "\" open"), std::string::npos) << said;
}

}  // namespace
