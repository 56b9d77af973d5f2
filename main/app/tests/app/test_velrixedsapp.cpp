// The spectrum program's application object, driven as the program's own
// application through a host derived from it: start-up in order with the
// modules, templates, main frame and the user's settings; the settings
// written back; the energy-calibration and drift hand-over and the command
// line reaching the modules in load order; shutdown; and the program
// itself started and ended from its binary.
#include <gtest/gtest.h>

#include <wx/docmdi.h>
#include <wx/init.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "kolmmfc/reghelpers.h"
#include "platform/registry.h"
#include "velrix/context.h"
#include "velrix/ui/mainframe.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/edstemplate.h"
#include "velrixeds/ui/velrixedsapp.h"

#include "../../../../framework/tests/test_support.h"

using namespace velrixeds;

// A view that draws nothing. It exists so that the EDS template has a class to create views from.
class AppTestView : public wxView {
public:
  void OnDraw(wxDC*) override {}
  wxDECLARE_DYNAMIC_CLASS(AppTestView);
};
wxIMPLEMENT_DYNAMIC_CLASS(AppTestView, wxView);

// A child frame of its own type, which lets a test tell by a cast that the application used the
// class it was given.
class AppTestFrame : public wxDocMDIChildFrame {
  wxDECLARE_DYNAMIC_CLASS(AppTestFrame);
};
wxIMPLEMENT_DYNAMIC_CLASS(AppTestFrame, wxDocMDIChildFrame);

namespace {

// The application under test, with its start-up inputs held in public fields. A test changes them
// before Start, because they are read while the application comes up.
class HostApp : public CVelrixedsApp {
public:
  // The missing name stands between two that load, so the tests show that a failed load does not
  // stop the ones after it.
  std::vector<std::string> modules = {"fakeedsfirst.dll", "missing.dll", "fakeedssecond.dll"};
  std::vector<std::string> arguments;
  bool withEDSClasses = true;

  void LoadModules() override {
    // The folder is set first, because the module names carry no path.
    Modules().SetModuleFolder(VELRIXEDS_FAKE_MODULES);
    LoadModuleFiles(modules);
  }

protected:
  std::vector<std::string> CommandLineArguments() const override { return arguments; }
  // Null stands for a program without the graph view. The same flag switches the frame class, so
  // the two are given or withheld together.
  wxClassInfo* EDSViewClass() const override { return withEDSClasses ? wxCLASSINFO(AppTestView) : nullptr; }
  wxClassInfo* EDSFrameClass() const override { return withEDSClasses ? wxCLASSINFO(AppTestFrame) : nullptr; }
};

class ToolkitEnvironment : public testing::Environment {
public:
  void SetUp() override {
    // The instance goes in before wxEntryStart, which would otherwise create its own application
    // object.
    wxApp::SetInstance(new HostApp);
    // Static because the toolkit takes argc by reference and keeps using the arguments after this
    // function returns.
    static int argc = 1;
    static char name[] = "velrixedsapp_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "the toolkit did not start (no display?)";
  }
  void TearDown() override { wxEntryCleanup(); }
};
// Its initialisation registers the environment before main starts the tests. The test framework
// owns and deletes the object.
[[maybe_unused]] testing::Environment* const toolkit = testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

HostApp& Host() { return static_cast<HostApp&>(GetEDSApp()); }

// A file that cannot be opened gives an empty list, so a log that was never written reads the same
// as an empty one.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One start-up per case, ended by the application's own shutdown.
class AppTest : public testing::Test {
protected:
  // The HostApp object lives through the whole run, so whatever an earlier test changed in it is
  // put back here. The log path is handed over in the environment, and must be there before
  // modules are loaded.
  void SetUp() override {
    log_ = folder_.File("modules.log");
    setenv("FAKE_EDS_LOG", log_.c_str(), 1);
    setenv("FAKE_EDS_ACCEPT", "", 1);
    Host().modules = {"fakeedsfirst.dll", "missing.dll", "fakeedssecond.dll"};
    Host().arguments.clear();
    Host().withEDSClasses = true;
    Host().SetExitCode(0);
  }
  void TearDown() override {
    // A test that never started the application, or has already ended it, leaves started_ false,
    // and there is nothing to shut down.
    if (started_) Host().ExitInstance();
  }
  bool Start(std::vector<std::string> arguments = {}) {
    Host().arguments = std::move(arguments);
    // Set before the start is tried, so that TearDown also cleans up after a start that fails
    // halfway.
    started_ = true;
    Host().InitApplication();
    return Host().InitInstance();
  }
  std::vector<std::string> Log() const { return Lines(log_); }
  // Opening the file for truncation empties it, and the temporary stream closes it at once. Used
  // to drop the lines that start-up wrote.
  void ClearLog() const { std::ofstream(log_, std::ios::trunc); }

  TempFolder folder_;
  std::string log_;
  bool started_ = false;
};

TEST_F(AppTest, PlainStartBringsUpTheMainFrameWithModulesTemplatesAndTypes) {
  ASSERT_TRUE(Start());
  // The missing module is skipped and noted; the others load in order and
  // register their templates in that order, after the EDS template.
  const auto& records = Host().Modules().Records();
  // The base module and the two that loaded make three; the missing file gets no record at all.
  // The assertion protects the indexing below.
  ASSERT_EQ(records.size(), 3u);  // the base module's record first
  EXPECT_EQ(records[1].ModuleId(), "fakeedsfirst");
  EXPECT_EQ(records[2].ModuleId(), "fakeedssecond");
  // Exactly two lines in load order, so each module was asked for its templates once.
  EXPECT_EQ(Log(), (std::vector<std::string>{"templates fakeedsfirst", "templates fakeedssecond"}));
  ASSERT_FALSE(Host().StartupLog().empty());
  EXPECT_NE(Host().StartupLog()[0].find("missing.dll"), std::string::npos);

  ASSERT_NE(Host().EDSTemplate(), nullptr);
  EXPECT_EQ(FindDocTemplate(kEDSDocTypeName), Host().EDSTemplate());

  auto* manager = dynamic_cast<MyDocManager*>(wxDocManager::GetDocumentManager());
  ASSERT_NE(manager, nullptr);
  std::vector<std::string> patterns, types;
  // Pattern and template id are gathered side by side, so entry n of one list belongs to entry n
  // of the other. The order matters, as the format numbers below are looked up by position.
  for (const auto& f : manager->ExtraTypes()) {
    patterns.push_back(f.pattern);
    types.push_back(f.templateId);
  }
  EXPECT_EQ(patterns, (std::vector<std::string>{"*.txt", "*.spc", "*.txt", "*.tsp", "*.vbk", "*.dat", "*.mtl"}));
  EXPECT_EQ(types, (std::vector<std::string>{"VelrixEDS.eds.4", "VelrixEDS.eds.4", "VelrixEDS.eds.4", "Velrix.ssp.4",
                                             "", "VelrixEDS.eds.4", "VelrixEDS.cal.4"}));
  EXPECT_EQ(manager->ExtraTypes().back().description, "Version 3 Material Files (*.mtl)");
  // The format numbers the documents receive: Artax 3, the backup 1.
  EXPECT_EQ(ExtraFormatNumber(manager->ExtraTypes(), 3), 3);
  // The positions refer to the pattern list above: 3 is *.tsp, 5 is *.dat and 6 is *.mtl, with the
  // numbers 3, 1 and 4.
  EXPECT_EQ(ExtraFormatNumber(manager->ExtraTypes(), 5), 1);
  EXPECT_EQ(ExtraFormatNumber(manager->ExtraTypes(), 6), 4);

  wxWindow* top = Host().GetTopWindow();
  ASSERT_NE(dynamic_cast<velrix::MainFrame*>(top), nullptr);
  EXPECT_TRUE(top->IsShown());
  EXPECT_EQ(top->GetLabel(), "Velrix EDS");
  EXPECT_TRUE(manager->GetDocuments().empty());
  EXPECT_TRUE(Host().ShouldMessage());
  EXPECT_EQ(Host().GetAppName(), "Velrix EDS");
}

TEST_F(AppTest, WithoutTheGraphViewNoEDSTemplateIsRegistered) {
  // Has to be set before Start, since the template is registered during start-up.
  Host().withEDSClasses = false;
  ASSERT_TRUE(Start());
  EXPECT_EQ(Host().EDSTemplate(), nullptr);
  EXPECT_EQ(FindDocTemplate(kEDSDocTypeName), nullptr);
  bool noted = false;
  // Searches the whole log, because the missing module writes a line there too.
  for (const auto& line : Host().StartupLog()) noted = noted || line.find("EDSView") != std::string::npos;
  EXPECT_TRUE(noted);
  // Without the EDS template there is nothing to make a document from, so the call answers null.
  EXPECT_EQ(Host().CreateDataView(Spectrum(), "x"), nullptr);
}

TEST_F(AppTest, SettingsAreReadForTheUserAndWrittenBack) {
  // Values stored for the (anonymous) user before start-up.
  {
    // The application has not started yet, so the key path and the user name are set by hand.
    // GetOperatorKey depends on both, and start-up must find the same key.
    velrix::SetAppKeyPath("Software\\Halvex\\Velrix EDS");
    velrix::SetCurrentUserName("");
    platform::RegKey user = velrix::GetOperatorKey();
    ASSERT_TRUE(user.IsOpen());
    user.SetDWord("Display Type", 3);
    user.SetDWord("Line Thickness", 40);  // written last by the marked peaks in earlier versions
    user.SetDWord("Line Colour", 0x00FF00);
    user.SetDWord("Find Nearest", 0);
    user.SetDWord("Grid Number", 4);
    user.SetDWord("Fit Line Thickness", 22);
    user.SetDWord("Overlap Line Thickness", 0x123456);  // the colour, as stored
    // Goes through the helper for doubles, as the other values are stored as whole numbers.
    WriteKeyDouble(user, "Density", 2.7);
  }
  ASSERT_TRUE(Start());
  // A reference to the application's own settings, not a copy. Assigning to s below changes the
  // application, and what ReadUserSettings loads is seen through s.
  EDSUserSettings& s = Host().Settings();
  EXPECT_EQ(s.elementSet.displayType, 3);
  EXPECT_EQ(s.markedPeaks.lineColour, 0x00FF00);
  EXPECT_EQ(s.markedPeaks.lineThickness, 40);
  EXPECT_FALSE(s.markedPeaks.findNearest);
  EXPECT_EQ(s.search.gridNumber, 4);
  EXPECT_EQ(s.fittedPeaks.fitLineThickness, 22);
  // The value stored under a thickness name must arrive in the colour field, so the stored name
  // and the field differ here.
  EXPECT_EQ(s.overlap.markerLineColour, 0x123456);
  EXPECT_DOUBLE_EQ(Host().LastUse().density, 2.7);
  // New spectra see the settings read.
  EXPECT_EQ(Host().GetSpectrumContext()->elementSettings.displayType, 3);
  EXPECT_EQ(Host().GetSpectrumContext()->searchSettings.gridNumber, 4);

  // Changed and written back, each record keeps its own values: the
  // element-set and marked-peak line thicknesses no longer share a value.
  s.elementSet.lineThickness = 30;
  s.markedPeaks.lineThickness = 10;
  s.markedPeaks.lineColour = 0x0000FF;
  s.search.searchThreshold = 0.35;
  s.fittedPeaks.profile = 2;
  s.overlap.tolerance = 0.25;
  // A copy taken before s is reset. It must not be a reference, or the comparisons would test the
  // settings against themselves.
  const EDSUserSettings written = s;
  ASSERT_TRUE(Host().WriteUserSettings());
  // Puts defaults in memory, so the values compared below have to come from what was written.
  s = EDSUserSettings();
  Host().ReadUserSettings();
  EXPECT_EQ(s.elementSet, written.elementSet);
  EXPECT_EQ(s.markedPeaks, written.markedPeaks);
  EXPECT_EQ(s.search, written.search);
  EXPECT_EQ(s.fittedPeaks, written.fittedPeaks);
  EXPECT_EQ(s.overlap, written.overlap);
  // The two thicknesses were set to 30 and 10. If they shared one stored value, both would read
  // back the same.
  EXPECT_EQ(s.elementSet.lineThickness, 30);
  EXPECT_EQ(s.markedPeaks.lineThickness, 10);
}

TEST_F(AppTest, FreshUserStartsWithDefaults) {
  // Nothing stored for the user (earlier cases of this process may have).
  velrix::SetAppKeyPath("Software\\Halvex\\Velrix EDS");
  // Needs the key path set on the line before, and must come before Start, which reads the user's
  // values.
  velrix::GetUsersKey().DeleteTree("anonymous");
  ASSERT_TRUE(Start());
  const EDSUserSettings defaults;
  EXPECT_EQ(Host().Settings().elementSet, defaults.elementSet);
  // Written out in numbers instead of compared with a default record, so a change to the defaults
  // themselves is noticed here.
  EXPECT_EQ(Host().Settings().markedPeaks, (MarkedPkSettings{255, 15, true}));
  EXPECT_EQ(Host().Settings().search, defaults.search);
}

TEST_F(AppTest, CalibrationAndDriftReachEveryModuleInLoadOrder) {
  ASSERT_TRUE(Start());
  // Removes the template lines of start-up, so the log compared below holds the hand-over calls
  // alone.
  ClearLog();
  Spectrum spectrum;
  Host().SetECal(spectrum);
  Host().SetDrift("Cu Ka", spectrum);
  // Both modules get the calibration before either gets the drift call, because each call goes
  // through all modules before it returns. The line name arrives unchanged.
  EXPECT_EQ(Log(), (std::vector<std::string>{"ecal fakeedsfirst", "ecal fakeedssecond", "drift fakeedsfirst Cu Ka",
                                             "drift fakeedssecond Cu Ka"}));
}

TEST_F(AppTest, CalibrationWithoutModulesDoesNothing) {
  // Cleared before Start, so no module file is loaded and the calls below must get by without one.
  Host().modules.clear();
  ASSERT_TRUE(Start());
  ClearLog();
  Spectrum spectrum;
  Host().SetECal(spectrum);
  Host().SetDrift("x", spectrum);
  EXPECT_TRUE(Log().empty());
}

// One command line and what is expected of it. accept names the fake module that takes the
// request, and an empty string means that both decline.
struct ShellCase {
  std::vector<std::string> arguments;
  const char* accept;
  bool started;
  int exitCode;
  bool shown;
  std::vector<std::string> calls;  // log lines after start-up, prefix only
};

class AppShellTest : public AppTest, public testing::WithParamInterface<ShellCase> {};

TEST_P(AppShellTest, RequestReachesTheModulesUntilOneTakesIt) {
  // A copy, because the placeholder argument is replaced below.
  ShellCase c = GetParam();
  const std::string existing = folder_.File("stored.cal");
  // The import cases need a file that exists, and its path is not known until the test runs. The
  // word EXISTING in the table is swapped for this path.
  std::ofstream(existing) << "x";
  for (auto& a : c.arguments)
    if (a == "EXISTING") a = existing;
  // Replaces the empty value from SetUp, and must be set before Start, since the modules are asked
  // during start-up.
  setenv("FAKE_EDS_ACCEPT", c.accept, 1);
  EXPECT_EQ(Start(c.arguments), c.started);
  EXPECT_EQ(Host().ExitCode(), c.exitCode);
  std::vector<std::string> calls;
  // Drops the lines about templates, which start-up writes whatever the command line says.
  for (const auto& line : Log())
    if (line.rfind("templates", 0) != 0) calls.push_back(line);
  // An assertion, since the loop below indexes both lists. It also proves that no module is asked
  // after one has taken the request.
  ASSERT_EQ(calls.size(), c.calls.size());
  for (size_t i = 0; i < calls.size(); ++i)
    EXPECT_EQ(calls[i].substr(0, c.calls[i].size()), c.calls[i]) << calls[i];
  // The window is looked at just for a start that succeeded, as a failed one need not have left a
  // window.
  if (c.started) {
    EXPECT_EQ(Host().GetTopWindow()->IsShown(), c.shown);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Switches, AppShellTest,
    testing::Values(
        // Hidden without v; the first module declines, the second takes it.
        ShellCase{{"/a", "eds", "5", "Standards", "result.xml"},
                  "fakeedssecond",
                  true,
                  0,
                  false,
                  {"run fakeedsfirst|Acquisition Template|Standards|5|0|result.xml",
                   "run fakeedssecond|Acquisition Template"}},
        ShellCase{{"/AV", "eds", "5", "Standards", "result.xml"},
                  "fakeedsfirst",
                  true,
                  0,
                  true,
                  {"run fakeedsfirst|Acquisition Template"}},
        // Nobody takes it: the program ends with exit code 0.
        ShellCase{{"/s", "cal", "Std", "out.txt"},
                  "",
                  false,
                  0,
                  false,
                  {"run fakeedsfirst|Calibration|Std|1", "run fakeedssecond|Calibration|Std|1"}},
        ShellCase{{"/c", "1", "Gain", "out.txt", "17.44", "5.9"},
                  "fakeedsfirst",
                  true,
                  0,
                  false,
                  {"run fakeedsfirst|Acquisition Template|Gain|1|0|out.txt|0|1|5.9|17.44|"}},
        ShellCase{{"/a", "eds", "0", "Standards", "result.xml"}, "fakeedsfirst", false, 1, false, {}},
        ShellCase{{"/r", "cal", "missing.cal"}, "fakeedsfirst", false, 1, false, {}},
        ShellCase{{"/r", "cal", "EXISTING"},
                  "",
                  false,
                  2,
                  false,
                  {"import fakeedsfirst Calibration|", "import fakeedssecond Calibration|"}},
        ShellCase{{"/r", "mal", "EXISTING"},
                  "fakeedsfirst",
                  false,
                  0,
                  false,
                  {"import fakeedsfirst Multi-Layer Calibration|"}},
        ShellCase{{"/uvx", "mlq", "EXISTING"},
                  "fakeedsfirst",
                  true,
                  0,
                  true,
                  {"update fakeedsfirst Multi-Layer Calibration|"}},
        // The embedding switch of the Windows program is a plain start here.
        ShellCase{{"/Embedding"}, "", true, 0, true, {}}));

// A start that opens none of its files ends, with a status that says it
// failed.
TEST_F(AppTest, FileOnTheCommandLineOpensOrEndsStartUp) {
  // Start must return false for a file that does not exist. TearDown still shuts the application
  // down, because Start had set started_.
  ASSERT_FALSE(Start({folder_.File("absent.eds")}));
  EXPECT_EQ(Host().ExitCode(), 1);
}

TEST_F(AppTest, CreateDataViewShowsACopyOfTheSpectrum) {
  ASSERT_TRUE(Start());
  Spectrum spectrum;
  std::vector<uint32_t> counts(32, 7);
  spectrum.SetData(32, counts.data(), 10.0, 9.0);
  spectrum.gain = 20.0;
  struct Case {
    // With a null title the program must find a title itself; the test asks just that it is not
    // empty.
    const char* title;
  } cases[] = {{"Acquired 1"}, {nullptr}};
  for (const Case& c : cases) {
    wxView* view = Host().CreateDataView(spectrum, c.title);
    ASSERT_NE(view, nullptr);
    auto* doc = dynamic_cast<EDSDoc*>(view->GetDocument());
    ASSERT_NE(doc, nullptr);
    // Equal contents on both rounds show that the first call left the caller's spectrum as it was.
    EXPECT_EQ(doc->GetSpectrum().counts, spectrum.counts);
    EXPECT_DOUBLE_EQ(doc->GetSpectrum().gain, 20.0);
    // The new document has not been saved anywhere, so it must count as modified.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_NE(dynamic_cast<AppTestFrame*>(view->GetFrame()), nullptr);
    if (c.title) {
      EXPECT_EQ(doc->GetTitle(), c.title);
    } else {
      EXPECT_FALSE(doc->GetTitle().empty());
    }
  }
  // The same spectrum shown twice gives two separate documents; the second call does not reuse the
  // first.
  EXPECT_EQ(wxDocManager::GetDocumentManager()->GetDocuments().size(), 2u);
}

TEST_F(AppTest, ShutdownClosesDocumentsAndUnloadsModules) {
  ASSERT_TRUE(Start());
  // Leaves a document open on purpose, so that the shutdown has one to close.
  ASSERT_NE(Host().CreateDataView(Spectrum(), "open"), nullptr);
  Host().SetExitCode(2);
  // The shutdown hands back the exit code set before it, which is how a failed start can reach the
  // shell.
  EXPECT_EQ(Host().ExitInstance(), 2);
  // The application is already down, so TearDown must not end it a second time.
  started_ = false;
  EXPECT_EQ(wxDocManager::GetDocumentManager(), nullptr);
  EXPECT_EQ(Host().Modules().size(), 0u);
  EXPECT_EQ(Host().GetTopWindow(), nullptr);
}

// --- The program itself -----------------------------------------------------

struct RunResult {
  // Stays at -1 if the command could not be run or did not exit normally, so it cannot be mistaken
  // for a code the program returned.
  int exitCode = -1;
  std::string out, err;
};

RunResult RunProgram(const TempFolder& folder, const std::string& arguments, bool quitAfterStart) {
  // The environment must name the program's folder: getenv gives null for an unset variable, and a
  // string cannot be built from that.
  const std::string program = std::string(std::getenv("VELRIX_PROGRAM_DIR")) + "/velrixeds";
  const std::string config = folder.File("config");
  const std::string out = folder.File("out.txt"), err = folder.File("err.txt");
  std::ostringstream command;
  // The variables are set for the child process alone, and the configuration folder inside the
  // temporary one keeps the real user's settings out of the run. Paths are quoted to survive
  // spaces, while the arguments are left unquoted so that the shell splits them.
  command << "env VELRIX_CONFIG_DIR='" << config << "' " << (quitAfterStart ? "VELRIXEDS_QUIT_AFTER_START=1 " : "")
          << "NO_AT_BRIDGE=1 '" << program << "' " << arguments << " >'" << out << "' 2>'" << err << "'";
  RunResult result;
  // Waits until the program has ended. A plain start would keep its window open, so the caller
  // must ask for quitAfterStart unless the arguments make the program end by itself.
  const int status = std::system(command.str().c_str());
  if (status != -1 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  // Reads a whole file into a string. One that cannot be opened gives an empty string, which then
  // fails the search for the expected text.
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  result.out = read(out);
  result.err = read(err);
  return result;
}

TEST(ProgramTest, StartsOnAFreshUserShowsTheMainWindowAndQuits) {
  TempFolder folder;
  const RunResult run = RunProgram(folder, "", true);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The program reports the window on its standard output, which is how a separate process can be
  // checked without looking at the screen.
  EXPECT_NE(run.out.find("main window \"Velrix EDS\" shown"), std::string::npos) << run.out << run.err;
  // The fresh user's profile was made in the configuration folder.
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "config"));
}

TEST(ProgramTest, InvalidCommandLinesEndWithTheirExitCodeAndSayWhy) {
  TempFolder folder;
  struct Case {
    const char* arguments;
    int exitCode;
    const char* said;
  } cases[] = {
      {"/a eds 0 Standards result.xml", 1, "/a needs a number"},
      {"/r cal /nonexistent/stored.cal", 1, "does not exist"},
      {"/c 1 Gain", 1, "/c needs a second number"},
  };
  for (const Case& c : cases) {
    // No quit is requested: an invalid command line has to end the program without help, and a
    // program that kept running would hold up the test here.
    const RunResult run = RunProgram(folder, c.arguments, false);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.err;
    // The reason is expected on the error output, and a part of the text is enough to match.
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.arguments << "\n" << run.err;
  }
}

}  // namespace
