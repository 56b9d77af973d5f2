// The spectrum program's application commands on the program's own
// application object: enabling, the Tool Settings sheet storing into the
// user's settings, Open Database, the backup written and restored, the
// About box's versions, the updater's message, and Edit Paste of a spectrum
// as a new EDS document (block and text).
#include "velrixeds/ui/appcommands.h"

#include <gtest/gtest.h>

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/docmdi.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>

#include <functional>
#include <map>

#include "platform/archive.h"
#include "velrix/context.h"
#include "velrix/ui/mainframe.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/exchange.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/settingspages.h"

#include "../../../../framework/tests/test_support.h"

using namespace velrixeds;

// A view that notes the hints it was given.
class CmdTestView : public wxView {
public:
  // Views are created by the toolkit from their class info, so a test holds no pointer to them. A
  // static list collects the hints of whatever views exist, and must be cleared before the step a
  // test wants to measure.
  static inline std::vector<long> hints;
  void OnDraw(wxDC*) override {}
  void OnUpdate(wxView*, wxObject* hint) override {
    // An update without a ViewHint, a null hint included, is noted as -1, so a test that expects
    // an exact list also fails on plain updates.
    auto* viewHint = dynamic_cast<ViewHint*>(hint);
    hints.push_back(viewHint ? viewHint->Hint() : -1);
  }
  // The run-time class macros give the view a wxCLASSINFO record. HostApp hands that record to the
  // application, which can then create the view without knowing its type.
  wxDECLARE_DYNAMIC_CLASS(CmdTestView);
};
wxIMPLEMENT_DYNAMIC_CLASS(CmdTestView, wxView);

// Adds nothing to the child frame but a class record of its own, for EDSFrameClass to return.
class CmdTestFrame : public wxDocMDIChildFrame {
  wxDECLARE_DYNAMIC_CLASS(CmdTestFrame);
};
wxIMPLEMENT_DYNAMIC_CLASS(CmdTestFrame, wxDocMDIChildFrame);

namespace {

// The module state a backup carries.
int32_t g_moduleValue = 0;
// One function serves both directions, and the archive's mode picks the branch. Both branches must
// move the same type in the same order, or a restore would read something other than what was
// saved.
void BackupHook(platform::Archive& archive) {
  if (archive.IsStoring()) archive << g_moduleValue;
  else archive >> g_moduleValue;
}

// The application under test, with its outside inputs replaced: one module record made in memory,
// no command line, and the small view and frame classes above.
class HostApp : public CVelrixedsApp {
public:
  // Appends the record directly instead of loading a module file. The backup hook is the one hook
  // set here, and it is what lets the backup test see its value travel to the file and back.
  void LoadModules() override {
    velrix::ModuleStruct record;
    record.SetModuleId("backup-test-module");
    record.hooks.BackupModule = &BackupHook;
    Modules().Append(std::move(record));
  }

protected:
  // An empty list keeps start-up independent of the arguments the test binary itself was given.
  std::vector<std::string> CommandLineArguments() const override { return {}; }
  wxClassInfo* EDSViewClass() const override { return wxCLASSINFO(CmdTestView); }
  wxClassInfo* EDSFrameClass() const override { return wxCLASSINFO(CmdTestFrame); }
};

// Starts the toolkit once for the whole run. The fixture below then starts and ends the
// application for each test on the same HostApp object.
class ToolkitEnvironment : public testing::Environment {
public:
  void SetUp() override {
    // The instance must be set before wxEntryStart, which otherwise makes an application object of
    // its own.
    wxApp::SetInstance(new HostApp);
    // Static because wxEntryStart takes argc by reference and the toolkit goes on using both after
    // SetUp has returned.
    static int argc = 1;
    static char name[] = "velrixedsappcmds_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "the toolkit did not start (no display?)";
  }
  void TearDown() override { wxEntryCleanup(); }
};
// Initialising this variable registers the environment before main runs the tests. The test
// framework takes ownership, so nothing here deletes it, and the pointer itself is not read again.
[[maybe_unused]] testing::Environment* const toolkit = testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// The cast is unchecked: it relies on ToolkitEnvironment having installed a HostApp.
HostApp& Host() { return static_cast<HostApp&>(GetEDSApp()); }

// Answers every modal dialog without showing it and keeps what it saw.
class DialogAnswers : public wxModalDialogHook {
public:
  int answer = wxID_CANCEL;
  std::vector<wxString> titles, messages;
  // The hook works from construction to destruction, so a test declares the object before the call
  // that opens a dialog, and its scope limits which dialogs are answered.
  DialogAnswers() { Register(); }
  ~DialogAnswers() override { Unregister(); }

protected:
  // A return value other than wxID_NONE keeps the dialog from being shown and becomes the result
  // of ShowModal. Each dialog adds a title, but just message boxes add a message, so the two lists
  // can differ in length.
  int Enter(wxDialog* dialog) override {
    titles.push_back(dialog->GetTitle());
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) messages.push_back(box->GetMessage());
    return answer;
  }
  void Exit(wxDialog*) override {}
};

// Stands in for the Edit Paste menu item. It keeps the text it is given and ignores enabling and
// check marks; an empty text means the item was left alone.
class RecordingCmdUI : public velrix::CmdUI {
public:
  unsigned GetId() const override { return velrix::FromWxId(wxID_PASTE); }
  void Enable(bool) override {}
  void SetCheck(int) override {}
  void SetText(const std::string& t) override { text = t; }
  std::string text;
};

class AppCommandTest : public testing::Test {
protected:
  // InitApplication comes before InitInstance. If the assertion fails, the test body is skipped
  // but TearDown still runs. The hints are cleared last, so that a test does not see those from
  // earlier ones.
  void SetUp() override {
    Host().InitApplication();
    ASSERT_TRUE(Host().InitInstance());
    CmdTestView::hints.clear();
  }
  void TearDown() override { Host().ExitInstance(); }

  // Replaces the system record with one that has a single user, so that user's two database fields
  // alone decide what the tests see.
  void UseDatabase(bool enable, const std::string& path) {
    velrix::SystemStruct users;
    users.users.resize(1);
    users.users[0].enableDatabase = enable;
    users.users[0].database = path;
    Host().AssignSystem(false, users);
  }
  // Needs a running application: the document manager is there between SetUp and TearDown.
  size_t DocumentCount() const { return wxDocManager::GetDocumentManager()->GetDocuments().size(); }
  // The manager appends new documents, so the last one is the newest. Null means either no
  // document or a newest one that is not an EDSDoc.
  EDSDoc* LastDocument() const {
    const auto docs = wxDocManager::GetDocumentManager()->GetDocumentsVector();
    return docs.empty() ? nullptr : dynamic_cast<EDSDoc*>(docs.back());
  }

  TempFolder folder_;
};

// --- Enabling ------------------------------------------------------------------

TEST_F(AppCommandTest, OpenDatabaseIsEnabledOnlyForAUserWithADatabase) {
  // All four combinations of flag and path: either one alone is not enough, as {true, ""} and
  // {false, "/tmp/x.db"} both leave the command disabled.
  struct Case {
    bool enable;
    const char* path;
    bool enabled;
  } cases[] = {{false, "", false}, {false, "/tmp/x.db", false}, {true, "", false}, {true, "/tmp/x.db", true}};
  wxWindow* frame = Host().GetTopWindow();
  for (const Case& c : cases) {
    UseDatabase(c.enable, c.path);
    EXPECT_EQ(IsAppCommandEnabled(Host(), kCmdOpenDatabase), c.enabled) << c.enable << " " << c.path;
    // The same through the main frame's update.
    wxUpdateUIEvent event(velrix::ToWxId(kCmdOpenDatabase));
    // The update event is built and sent by hand, because no event loop is running that would send
    // it.
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
    EXPECT_EQ(event.GetEnabled(), c.enabled);
    // A disabled Open Database opens nothing.
    if (!c.enabled) {
      // True here means that the command is known, not that it did anything. The count of zero
      // documents proves that it did nothing, while the unknown 3803 below returns false.
      EXPECT_TRUE(RunAppCommand(Host(), kCmdOpenDatabase, frame));
      EXPECT_EQ(DocumentCount(), 0u);
    }
  }
  // These commands need neither a document nor a database path.
  for (int command : {kCmdAppAbout, kCmdToolSettings, kCmdSaveBackup, kCmdCheckForUpdates, kCmdGoToWebsite})
    EXPECT_TRUE(IsAppCommandEnabled(Host(), command)) << command;
  EXPECT_FALSE(RunAppCommand(Host(), 3803, frame));  // handled by the document only
}

TEST_F(AppCommandTest, OpenDatabaseShowsTheFirstRecordOfTheUsersDatabase) {
  const std::string path = folder_.File("Database.db");
  // The file has to exist before the user is pointed at it, so that the null result below comes
  // from an empty database and not from a missing one.
  ASSERT_TRUE(Host().BuildDatabase(path));
  UseDatabase(true, path);
  // An empty database has no first record: nothing stays open.
  EXPECT_EQ(OpenUserDatabase(Host()), nullptr);
  EXPECT_EQ(DocumentCount(), 0u);

  Spectrum spectrum;
  // Sixteen channels of 3 counts each, a pattern that is easy to recognise when the record is read
  // back.
  std::vector<uint32_t> counts(16, 3);
  spectrum.SetData(16, counts.data(), 10.0, 9.0);
  ASSERT_NE(Host().CreateDataView(spectrum, "stored"), nullptr);  // adds the record
  // The document just made must be gone, or the one checked below might be the open original
  // instead of one read from the database. The argument forces the closing even if a document
  // refuses.
  wxDocManager::GetDocumentManager()->CloseDocuments(true);
  ASSERT_EQ(DocumentCount(), 0u);

  auto* doc = dynamic_cast<EDSDoc*>(OpenUserDatabase(Host()));
  ASSERT_NE(doc, nullptr);
  // Equal counts show that the record went into the database and came out again unchanged.
  EXPECT_EQ(doc->GetSpectrum().counts, spectrum.counts);
  ASSERT_NE(doc->GetFirstView(), nullptr);
  EXPECT_TRUE(doc->GetFirstView()->GetFrame()->IsShown());
}

// --- Tool Settings --------------------------------------------------------------

TEST_F(AppCommandTest, ToolSettingsStoresTheChangedPagesForTheUserAndNotifiesViews) {
  // Opens a document so that there is a view to notify. Opening it can send updates of its own, so
  // the hints are cleared afterwards.
  ASSERT_NE(Host().CreateDataView(Spectrum(), "open"), nullptr);
  CmdTestView::hints.clear();
  const EDSUserSettings before = Host().Settings();

  EDSUserSettings working = before;
  // The sheet edits the working copy, not the application's settings. StorePages moves the
  // controls' values into that copy, and ApplyToolSettings later hands it to the application.
  ToolSettingsSheet sheet(Host().GetTopWindow(), working);
  std::vector<wxString> titles;
  for (size_t i = 0; i < sheet.PageCount(); ++i)
    titles.push_back(dynamic_cast<wxBookCtrlBase*>(sheet.Page(i)->GetParent())->GetPageText(i));
  // Guards the iterator arithmetic on the next line. Pages may come before these four, but the
  // four must be the last ones and in this order.
  ASSERT_GE(titles.size(), 4u);
  EXPECT_EQ(std::vector<wxString>(titles.end() - 4, titles.end()),
            (std::vector<wxString>{"Marked Peaks", "Search", "Fitted Peaks", "Overlap"}));

  // The user turns "find nearest" of the marked peaks and "plot total" of
  // the fitted peaks over.
  auto* nearest = dynamic_cast<wxCheckBox*>(sheet.FindWindow(IDC_MARKED_FINDNEAREST));
  auto* total = dynamic_cast<wxCheckBox*>(sheet.FindWindow(IDC_FITTED_PLOTTOTAL));
  ASSERT_NE(nearest, nullptr);
  ASSERT_NE(total, nullptr);
  // Setting the opposite of the present value makes a real change whatever the user's settings
  // held at the start.
  nearest->SetValue(!before.markedPeaks.findNearest);
  total->SetValue(!before.fittedPeaks.plotTotalPeaks);
  ASSERT_TRUE(sheet.StorePages());
  // Nothing reaches the application before OK is through.
  EXPECT_EQ(Host().Settings().markedPeaks, before.markedPeaks);

  ASSERT_TRUE(ApplyToolSettings(Host(), working));
  EXPECT_EQ(Host().Settings().markedPeaks.findNearest, !before.markedPeaks.findNearest);
  // Exactly one update reached the view, and it carried hint 3. A second notification or one
  // without a hint would make the list differ.
  EXPECT_EQ(CmdTestView::hints, std::vector<long>{3});
  // Stored for the user: read back from the registry.
  Host().Settings() = EDSUserSettings();
  // The settings in memory were just set back to defaults, so this read has to bring the changed
  // values back from the store.
  Host().ReadUserSettings();
  EXPECT_EQ(Host().Settings().markedPeaks.findNearest, !before.markedPeaks.findNearest);
  EXPECT_EQ(Host().Settings().fittedPeaks.plotTotalPeaks, !before.fittedPeaks.plotTotalPeaks);
  // A page that was not touched must come through the store and the read unchanged.
  EXPECT_EQ(Host().Settings().search, before.search);
}

TEST_F(AppCommandTest, ToolSettingsCancelledChangesNothingAndSendsNoHint) {
  ASSERT_NE(Host().CreateDataView(Spectrum(), "open"), nullptr);
  CmdTestView::hints.clear();
  const EDSUserSettings before = Host().Settings();
  // Must exist before OnToolSettings, because without the hook the modal dialog would wait for a
  // user.
  DialogAnswers answers;
  answers.answer = wxID_CANCEL;
  EXPECT_FALSE(OnToolSettings(Host().GetTopWindow()));
  // Shows that the sheet really was opened, so the false result comes from the cancel and not from
  // an early return.
  ASSERT_EQ(answers.titles.size(), 1u);
  EXPECT_EQ(answers.titles[0], "Tool Settings");
  EXPECT_EQ(Host().Settings().markedPeaks, before.markedPeaks);
  EXPECT_TRUE(CmdTestView::hints.empty());
}

// --- Backup ------------------------------------------------------------------------

TEST_F(AppCommandTest, BackupIsWrittenAndRestoredIntoTheModules) {
  const std::string path = folder_.File("settings.vbk");
  g_moduleValue = 1234;
  const velrix::BackupResult saved = SaveBackup(Host(), path);
  ASSERT_TRUE(saved.ok) << saved.message;
  EXPECT_TRUE(std::filesystem::exists(path));
  // Wipes the value between saving and restoring: 1234 goes into the file, memory then holds 0,
  // and only the restore hook can bring 1234 back.
  g_moduleValue = 0;
  const velrix::BackupResult restored = RestoreBackup(Host(), path);
  ASSERT_TRUE(restored.ok) << restored.message;
  EXPECT_EQ(g_moduleValue, 1234);

  // A backup that cannot be written says so.
  const velrix::BackupResult failed = SaveBackup(Host(), folder_.File("no/such/folder/x.vbk"));
  // The folders in the path do not exist and SaveBackup does not make them, so the write fails and
  // the result must carry a message.
  EXPECT_FALSE(failed.ok);
  EXPECT_FALSE(failed.message.empty());
  // The toolkit's wildcard format: pairs of description and pattern separated by bars, with the
  // backup type first.
  EXPECT_EQ(BackupFileFilter(), "Velrix Backup Files (*.vbk)|*.vbk|All Files (*.*)|*.*");
}

TEST_F(AppCommandTest, SaveBackupCancelledWritesNothing) {
  DialogAnswers answers;
  answers.answer = wxID_CANCEL;
  // A cancelled file dialog is reported as false. The single title recorded shows that no second
  // dialog, such as an error message, followed.
  EXPECT_FALSE(OnSaveBackup(Host().GetTopWindow()));
  EXPECT_EQ(answers.titles.size(), 1u);
}

// --- About box and updater -----------------------------------------------------

TEST_F(AppCommandTest, AboutBoxListsTheLibrariesVersions) {
  // The dialog is built but not shown. Its controls exist once the constructor is done, so no
  // modal loop is needed to read them.
  AboutDlg about(Host().GetTopWindow());
  EXPECT_EQ(about.GetTitle(), "About Velrix EDS");
  EXPECT_NE(about.FindWindow(IDC_ABOUT_PICTURE), nullptr);
  EXPECT_NE(about.FindWindow(wxID_OK), nullptr);
  wxListCtrl* list = about.Versions();
  std::map<std::string, std::string> shown;
  for (long i = 0; i < list->GetItemCount(); ++i)
    shown[list->GetItemText(i, 0).utf8_string()] = list->GetItemText(i, 1).utf8_string();
  for (const char* library : {"platform", "kolmmfc", "velrixui", "velrixeds_core", "velrixeds_fit", "velrixedsui"}) {
    // Checked with count before indexing, since the map's operator[] would add an empty entry for
    // a missing library. A version passes if it contains a dot, so new releases do not break the
    // test.
    ASSERT_TRUE(shown.count(library)) << library;
    EXPECT_NE(shown[library].find('.'), std::string::npos) << library << " " << shown[library];
  }
}

TEST_F(AppCommandTest, CheckForUpdatesOnlySaysSo) {
  DialogAnswers answers;
  answers.answer = wxID_OK;
  EXPECT_TRUE(RunAppCommand(Host(), kCmdCheckForUpdates, Host().GetTopWindow()));
  // Looks at messages rather than titles, which also shows that the updater speaks through a
  // message box.
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_EQ(answers.messages[0], UpdaterMessage());
  EXPECT_NE(UpdaterMessage().find("updates"), wxString::npos);
  EXPECT_EQ(DocumentCount(), 0u);
}

// --- The toolbar without a document ------------------------------------------------

// The main window with no document open: Customize Toolbar starts from the
// buttons shown (the program's own commands have negative numbers), and
// every button the toolbar shows enabled does something when clicked: it
// opens a document, a dialog or a help page. The rest are disabled.
TEST_F(AppCommandTest, WithoutADocumentEveryEnabledToolbarButtonDoesSomething) {
  auto* frame = dynamic_cast<velrix::MainFrame*>(Host().GetTopWindow());
  ASSERT_NE(frame, nullptr);
  const std::vector<int> shown = frame->ShownCommands();
  // Without at least one of the program's own commands on the toolbar, the comparison below would
  // not cover negative numbers.
  ASSERT_GT(std::count_if(shown.begin(), shown.end(), [](int c) { return c < 0; }), 0);
  EXPECT_EQ(frame->BeginCustomize(), shown);

  std::vector<wxString> pages;
  // Notes the pages asked for instead of showing them. The function refers to the local list, so
  // the earlier viewer must be put back before this test ends.
  const HelpPageViewer before = SetHelpPageViewer([&pages](const wxString& page) {
    pages.push_back(page);
    return true;
  });
  wxToolBar* toolbar = frame->GetToolBar();
  ASSERT_NE(toolbar, nullptr);
  // Brings the buttons' states up to date now, as no event loop is running to do it.
  toolbar->UpdateWindowUI(wxUPDATE_UI_NONE);
  std::vector<int> enabled, idle;
  for (size_t i = 0; i < toolbar->GetToolsCount(); ++i) {
    const wxToolBarToolBase* tool = toolbar->GetToolByPos(static_cast<int>(i));
    if (tool->IsSeparator() || !tool->IsEnabled()) continue;
    const int command = velrix::FromWxId(tool->GetId());
    enabled.push_back(command);
    // Made anew for each button, so a title found in it belongs to this click.
    DialogAnswers answers;  // a dialog that opens is cancelled
    const size_t documents = DocumentCount(), helpPages = pages.size();
    wxCommandEvent click(wxEVT_TOOL, tool->GetId());
    click.SetEventObject(toolbar);
    const bool taken = toolbar->ProcessWindowEvent(click);
    // Compared with the counts taken before the click: one more document, one dialog or one more
    // help page is enough. A click that no handler took counts as idle too.
    const bool didSomething = DocumentCount() > documents || !answers.titles.empty() || pages.size() > helpPages;
    if (!taken || !didSomething) idle.push_back(command);
    // Closes what this click opened, so that the next button is also tried without a document.
    wxDocManager::GetDocumentManager()->CloseDocuments(true);
  }
  SetHelpPageViewer(before);
  EXPECT_FALSE(enabled.empty());
  EXPECT_TRUE(idle.empty()) << "enabled buttons that did nothing: " << testing::PrintToString(idle);
  // The spectrum window's own commands wait for one.
  for (int command : {velrix::FromWxId(wxID_CUT), velrix::FromWxId(wxID_COPY), 3820, 3839, 3812, 3835, 3819})
    EXPECT_EQ(std::count(enabled.begin(), enabled.end(), command), 0) << command;
}

// --- Paste --------------------------------------------------------------------------

Spectrum SampleSpectrum() {
  Spectrum spectrum;
  // The trailing 2 makes the list differ from its reverse, so channels read back in the wrong
  // order would be noticed as well.
  std::vector<uint32_t> counts = {0, 5, 40, 120, 40, 5, 0, 2};
  spectrum.SetData(counts.size(), counts.data(), 12.5, 12.0);
  spectrum.gain = 20.0;
  spectrum.offset = -15.0;
  return spectrum;
}

// The locker holds the clipboard open for this function alone, so it is closed again when the
// application reads it. The clipboard takes ownership of the data object; callers pass a new one
// and do not delete it.
void PutOnClipboard(wxDataObject* data) {
  wxClipboardLocker lock;
  ASSERT_FALSE(!lock);
  wxTheClipboard->SetData(data);
  wxTheClipboard->Flush();
}

TEST_F(AppCommandTest, PasteSpectrumBlockOpensANewModifiedDocument) {
  const Spectrum spectrum = SampleSpectrum();
  const std::vector<uint8_t> block = CopySpectrum(spectrum);
  // The format is registered by name, so it must be the same constant that the program looks for
  // when pasting.
  auto* data = new wxCustomDataObject(wxDataFormat(Spectrum::kClipboardFormat));
  data->SetData(block.size(), block.data());
  PutOnClipboard(data);

  RecordingCmdUI ui;
  EXPECT_TRUE(CanPasteEDS(&ui));
  // The item's text changes when a spectrum can be pasted, so the text shows which kind of data
  // was recognised.
  EXPECT_EQ(ui.text, "&Paste Spectrum as EDS");
  EXPECT_TRUE(Host().CanPaste());
  ASSERT_TRUE(Host().Paste1());
  ASSERT_EQ(DocumentCount(), 1u);
  EDSDoc* doc = LastDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetSpectrum().counts, spectrum.counts);
  EXPECT_DOUBLE_EQ(doc->GetSpectrum().gain, 20.0);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_FALSE(doc->GetTitle().empty());
}

TEST_F(AppCommandTest, PasteSpectrumTextReadsOnTheImportDefaults) {
  // The user's import defaults fill what the text does not carry.
  Spectrum defaults;
  // Must be written before the paste reads the defaults. The sample spectrum never sets a density,
  // so finding 2.5 in the new document shows that the default was used.
  defaults.sample.density = 2.5;
  defaults.WriteImport();
  const Spectrum spectrum = SampleSpectrum();
  PutOnClipboard(new wxTextDataObject(wxString::FromUTF8(ExportText(spectrum))));

  RecordingCmdUI ui;
  EXPECT_TRUE(CanPasteEDS(&ui));
  EXPECT_EQ(ui.text, "&Paste Spectrum as EDS");
  ASSERT_TRUE(PasteEDS(Host()));
  EDSDoc* doc = LastDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetSpectrum().counts, spectrum.counts);
  EXPECT_DOUBLE_EQ(doc->GetSpectrum().gain, 20.0);
  // Gain and offset are in the text, so they must win over whatever the import defaults hold.
  EXPECT_DOUBLE_EQ(doc->GetSpectrum().offset, -15.0);
  EXPECT_DOUBLE_EQ(doc->GetSpectrum().sample.density, 2.5);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(AppCommandTest, PasteOfOtherTextLeavesTheItemAndPastesNothing) {
  struct Case {
    const char* text;
  } cases[] = {
      {"just some words\r\n1\r\n2\r\n"},
      // The header on a later line is not a spectrum text.
      {"a title\r\nX-ray Fluorescence EDS Spectrum\r\n"},
  };
  for (const Case& c : cases) {
    PutOnClipboard(new wxTextDataObject(c.text));
    // A fresh item for each text, so that its text being empty tells about this case alone.
    RecordingCmdUI ui;
    EXPECT_FALSE(CanPasteEDS(&ui)) << c.text;
    EXPECT_TRUE(ui.text.empty());
    EXPECT_FALSE(PasteEDS(Host()));
    EXPECT_EQ(DocumentCount(), 0u);
  }
  // A damaged header line opens nothing either.
  EXPECT_EQ(PasteSpectrumText(Host(), "X-ray Fluorescence EDS Spectrum\r\nGain (eV/channel)\tnope\r\n"), nullptr);
  EXPECT_EQ(DocumentCount(), 0u);
  // Three bytes cannot hold a spectrum block. The function must answer null and leave no half-made
  // document behind.
  EXPECT_EQ(PasteSpectrumBlock(Host(), {1, 2, 3}), nullptr);
  EXPECT_EQ(DocumentCount(), 0u);
}

TEST(FirstLineTest, EndsAtAnyLineEnd) {
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {{"a\r\nb", "a"}, {"a\nb", "a"}, {"a\rb", "a"}, {"abc", "abc"}, {"", ""}};
  // A carriage return, a line feed or both end the line: "a\r\nb" gives "a" with no stray return
  // character. Text without a line end comes back whole, and empty text gives an empty line.
  for (const Case& c : cases) EXPECT_EQ(FirstLine(c.text), c.line) << c.text;
}

}  // namespace
