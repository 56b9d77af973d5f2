// The base module's application commands driven through a small host
// application derived from VelrixApp, as the main program binds them: paste
// of a source spectrum, Close All, the graph grid switch, the Tools commands
// (modal windows answered by a dialog hook), the printer orientation and the
// template by extension.
#include "velrix/scienceui/appcommands.h"

#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "atomdata/atomdata.h"
#include "kolmmfc/modutil.h"
#include "velrix/displayprops.h"
#include "velrix/scienceui/browseoverlapsdlg.h"
#include "velrix/scienceui/elementbrowser.h"
#include "velrix/scienceui/genlinesource.h"
#include "velrix/scienceui/gentubedlg.h"
#include "velrix/scienceui/sourcedoc.h"
#include "velrix/scienceui/sourceviews.h"
#include "velrix/ui/velrixapp.h"
#include "velrix/ui/wxbridge.h"

#include "../../../framework/tests/test_support.h"

using namespace velrix;

namespace {

// Only the two paste overrides reach the commands under test. The rest satisfy VelrixApp with
// inert answers: no modules, no resources, false for the database calls and no document template,
// so the documents here come from templates the tests register themselves.
class HostApp : public VelrixApp {
public:
  HostApp() { SetApplicationName("Velrix EDS"); }
  void LoadModules() override {}
  const char* GetAppProductKey() const override { return "Velrix EDS"; }
  wxString GetAppName() const override { return "Velrix EDS"; }
  void GetAppResource(ModuleStruct&) const override {}
  bool BuildDatabase(const std::string&) override { return false; }
  bool VerifyDatabase(const std::string&) override { return false; }
  wxDocTemplate* BuildDocTemplate(unsigned, wxClassInfo*, wxClassInfo*, wxClassInfo*) override { return nullptr; }
  // As the main program answers Edit Paste.
  bool CanPaste() const override { return CanPasteSource(nullptr); }
  bool Paste1() override { return PasteSource(); }
};

// Brings the toolkit up once for the whole test program, because windows, the clipboard and the
// document classes need a running wxApp. The instance has to be set before wxEntryStart, which
// would otherwise look for an application class to create.
class ToolkitEnvironment : public testing::Environment {
public:
  void SetUp() override {
    wxApp::SetInstance(new HostApp);
    // Static storage keeps the argument count and vector valid after SetUp returns, since the
    // toolkit may hold on to them. The vector ends with a null pointer, as the one given to main
    // does.
    static int argc = 1;
    static char name[] = "velrixappcmds_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "the toolkit did not start (no display?)";
  }
  // The cleanup also deletes the HostApp set above, so nothing may use Host() after this point.
  void TearDown() override { wxEntryCleanup(); }
};
// Initialising this variable is what registers the environment before the tests run. GoogleTest
// takes ownership of the object, so it is not deleted here.
[[maybe_unused]] testing::Environment* const toolkit = testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// The downcast holds because ToolkitEnvironment installs a HostApp as the application.
HostApp& Host() { return static_cast<HostApp&>(GetApp()); }

// Makes a user with this database of the elements the current one.
void UseElementDatabase(const std::string& path) {
  // One user with nothing but the database path set. The other fields keep their defaults, so
  // calling this again also drops a source folder that a test had assigned.
  SystemStruct users;
  users.users.resize(1);
  users.users[0].elementDatabase = path;
  Host().AssignSystem(true, users);
}

// Answers every modal dialog without showing it, and notes what it saw.
class DialogAnswers : public wxModalDialogHook {
public:
  // Cancel is the default, so a dialog a test did not expect closes without effect, yet still
  // shows up in titles.
  std::function<int(wxDialog*)> answer = [](wxDialog*) { return wxID_CANCEL; };
  std::vector<wxString> titles;
  // The hook works from construction until the object goes out of scope, when the base class
  // unregisters it. Declare one before the command that opens the dialog.
  DialogAnswers() { Register(); }

protected:
  // Any result other than wxID_NONE keeps the dialog from being shown and becomes what ShowModal
  // returns. The dialog is fully constructed by then, so the answer can operate its controls
  // first.
  int Enter(wxDialog* dialog) override {
    titles.push_back(dialog->GetTitle());
    return answer(dialog);
  }
};

// A document whose views note the updates they get.
struct Update {
  long hint;
  int value;  // what a GraphHintObject pointed to; 0 without one
};
// A global, because the toolkit creates the views from their class information and a test has no
// chance to hand them a list. The fixture clears it before each test.
std::vector<Update> g_updates;

// The dynamic class declaration is required: wxDocTemplate creates the document and its view from
// the CLASSINFO passed to it.
class NoteDoc : public wxDocument {
  wxDECLARE_DYNAMIC_CLASS(NoteDoc);
};
wxIMPLEMENT_DYNAMIC_CLASS(NoteDoc, wxDocument);

class NoteView : public wxView {
public:
  void OnDraw(wxDC*) override {}
  // Updates that carry no ViewHint are left out, so the list holds just the application's own
  // notifications. An object of another type, or one without a value, is noted as 0.
  void OnUpdate(wxView*, wxObject* hint) override {
    const ViewHint* update = ViewHint::From(hint);
    if (!update) return;
    auto* object = dynamic_cast<GraphHintObject*>(update->Object());
    g_updates.push_back({update->Hint(), object && object->Value() ? *object->Value() : 0});
  }
  wxDECLARE_DYNAMIC_CLASS(NoteView);
};
wxIMPLEMENT_DYNAMIC_CLASS(NoteView, wxView);

// Stands in for a menu item and keeps what a command's update sets. The text starts empty, so a
// caption that was never set differs from "&Paste Source".
class RecordingCmdUI : public CmdUI {
public:
  unsigned GetId() const override { return kCmdViewGraphGrid; }
  void Enable(bool on) override { enabled = on; }
  void SetCheck(int state) override { checked = state; }
  void SetText(const std::string& t) override { text = t; }
  bool enabled = false;
  int checked = -1;
  std::string text;
};

// Three continuum entries and one line: enough for a pasted copy to be told from an empty spectrum
// by its description and counts.
SourceDistribution Tube() {
  SourceDistribution s;
  s.description = "Rh tube, 50 kV";
  s.energy = 50;
  s.current = 1.0;
  s.continuum = {{10.0, 1.0}, {40.0, 20.0}, {5.0, 50.0}};
  s.lines = {{20.2, 2.0, "Rh Ka"}};
  return s;
}

// The Save As dialog: the name it was offered, and the answer the test
// chose (none: the toolkit's dialog).
class ProposingManager : public MyDocManager {
public:
  using MyDocManager::MyDocManager;
  wxString offered, answer;
  // The offered name is noted before the answer is looked at, so a test can check the proposal
  // even though its own answer replaces it.
  bool DoSaveAsPromptFileName(wxString& name, const wxString& title, wxDocTemplate* docTemplate,
                              const std::vector<FileTypeFilter>& types, int& format) override {
    offered = name;
    if (answer.empty()) return MyDocManager::DoSaveAsPromptFileName(name, title, docTemplate, types, format);
    name = answer;
    format = 0;
    return true;
  }
};

// Each test gets its own document manager with the source template loaded and a user whose element
// database is the ELAM text. Messages are collected instead of being shown.
class AppCommandsTest : public testing::Test {
protected:
  void SetUp() override {
    // The handler captures this fixture, so TearDown must put the previous one back before the
    // object goes away.
    previous_ = SetMessageHandler(
        [this](MessageKind, const std::string& text, const std::string&) { messages.push_back(text); });
    manager = new ProposingManager({SourceExportFilter()});
    sourceTemplate = LoadSourceDoc(manager);
    g_updates.clear();
    UseElementDatabase(VELRIX_ELAM_TEXT);
  }
  void TearDown() override {
    // With the modified flags cleared, the documents close without asking whether to save. A test
    // may therefore leave changed documents behind.
    for (wxDocument* doc : manager->GetDocumentsVector()) doc->Modify(false);
    manager->CloseDocuments(true);
    // The source templates are released while their manager still exists. Pending events run
    // before the message handler is restored, so a message they raise still lands in this fixture.
    ReleaseSourceTemplates();
    delete manager;
    wxTheApp->ProcessPendingEvents();
    SetMessageHandler(previous_);
  }
  size_t Documents() const { return manager->GetDocuments().size(); }
  // The manager appends new documents, so the last entry is the newest. The result is null when
  // there is no document or when the newest one is of another class.
  SourceDoc* LastSource() const {
    return manager->GetDocuments().empty() ? nullptr : dynamic_cast<SourceDoc*>(manager->GetDocuments().back());
  }
  // Registers a further template with the manager, which owns it and deletes it at the end. The
  // call creates both a NoteDoc and its NoteView.
  wxDocument* NewNote() {
    auto* noteTemplate = new wxDocTemplate(manager, "Notes", "*.note", "", "note", "Note Doc", "Note View",
                                           CLASSINFO(NoteDoc), CLASSINFO(NoteView));
    return noteTemplate->CreateDocument(wxString(), wxDOC_NEW);
  }

  ProposingManager* manager = nullptr;
  wxDocTemplate* sourceTemplate = nullptr;
  std::vector<std::string> messages;
  MessageHandler previous_;
};

// --- Paste -----------------------------------------------------------------------

TEST_F(AppCommandsTest, PasteOpensTheClipboardsSourceSpectrumAsADocument) {
  const SourceDistribution tube = Tube();
  struct Case {
    const char* what;
    // A factory rather than an object, because the clipboard takes ownership of what it is given,
    // so each case needs a fresh one.
    std::function<wxDataObject*()> put;
    bool pastes;
  };
  const Case cases[] = {
      {"both renderings", [&] { return NewSourceDataObject(tube); }, true},
      {"the text alone", [&] { return new wxTextDataObject(SourceClipboardText(tube)); }, true},
      {"text of something else", [] { return new wxTextDataObject("Hello\nworld\n"); }, false},
  };
  for (const Case& c : cases) {
    {
      // The lock lives in its own block, so the clipboard is closed again before the paste
      // commands open it.
      wxClipboardLocker lock;
      if (!lock || !wxTheClipboard->SetData(c.put())) GTEST_SKIP() << "no clipboard on this display";
    }
    // Documents pile up over the cases: the count goes from 0 to 1 to 2 and stays at 2 for the
    // plain text, so each case compares with its own start.
    const size_t before = Documents();
    RecordingCmdUI ui;
    EXPECT_EQ(CanPasteSource(&ui), c.pastes) << c.what;
    EXPECT_EQ(ui.text, c.pastes ? "&Paste Source" : "") << c.what;
    EXPECT_EQ(Host().CanPaste(), c.pastes) << c.what;
    EXPECT_EQ(Host().Paste1(), c.pastes) << c.what;
    EXPECT_TRUE(messages.empty()) << c.what;  // a failed paste says nothing itself
    ASSERT_EQ(Documents(), before + (c.pastes ? 1 : 0)) << c.what;
    if (!c.pastes) continue;
    SourceDoc* doc = LastSource();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetData().description, tube.description) << c.what;
    EXPECT_EQ(doc->GetData().continuum.size(), tube.continuum.size()) << c.what;
    EXPECT_EQ(doc->GetData().lines.size(), tube.lines.size()) << c.what;
    EXPECT_TRUE(doc->IsModified()) << c.what;
    EXPECT_NE(doc->GetSourceView(), nullptr) << c.what;
  }
}

TEST_F(AppCommandsTest, PasteWithoutTheSourceTemplateOpensNothing) {
  {
    wxClipboardLocker lock;
    if (!lock || !wxTheClipboard->SetData(NewSourceDataObject(Tube()))) GTEST_SKIP() << "no clipboard";
  }
  // This takes the template off the manager's list without deleting it. It goes back at the end so
  // that TearDown finds it where it expects it.
  manager->DisassociateTemplate(sourceTemplate);
  EXPECT_FALSE(PasteSource());
  EXPECT_EQ(Documents(), 0u);
  manager->AssociateTemplate(sourceTemplate);
}

// --- Close All ---------------------------------------------------------------------

TEST_F(AppCommandsTest, CloseAllAsksAboutModifiedDocumentsFirst) {
  struct Case {
    int answer;
    bool closes;
  };
  // Cancel must keep both documents, 2 in all, while No discards the change and leaves 0.
  for (const Case c : {Case{wxID_CANCEL, false}, Case{wxID_NO, true}}) {
    wxDocument* plain = OpenGeneratedSource(Tube());
    ASSERT_NE(plain, nullptr);
    // A generated source starts out modified, so the flag has to be cleared to get a document that
    // closes without a question.
    plain->Modify(false);
    wxDocument* changed = OpenGeneratedSource(Tube());
    ASSERT_NE(changed, nullptr);
    DialogAnswers answers;
    answers.answer = [&](wxDialog*) { return c.answer; };
    EXPECT_EQ(OnCloseAll(), c.closes) << c.answer;
    EXPECT_EQ(answers.titles.size(), 1u) << "only the modified document is asked about";
    EXPECT_EQ(Documents(), c.closes ? 0u : 2u) << c.answer;
    // The round with Cancel leaves its two documents open. They are closed here so that the next
    // round starts from none and its count is not off by two.
    if (!c.closes) {
      for (wxDocument* doc : manager->GetDocumentsVector()) doc->Modify(false);
      manager->CloseDocuments(true);
    }
  }
}

// --- Graph grid --------------------------------------------------------------------

TEST_F(AppCommandsTest, GraphGridSwitchNotifiesEveryViewWithHint3OnAllGraphs) {
  ASSERT_NE(NewNote(), nullptr);
  ASSERT_NE(NewNote(), nullptr);
  // A source document's view is not a NoteView and adds nothing to the list, hence the two updates
  // expected below for three documents.
  ASSERT_NE(OpenGeneratedSource(Tube()), nullptr);
  // Drops whatever the views were told while they were being created, leaving just the updates of
  // the switch.
  g_updates.clear();
  DisplayProps& props = Host().GetSysProps(true);
  // The display properties belong to the application and outlive the test, so the old value is put
  // back at the end.
  const bool before = props.grid;

  // Through the command number, as the menu sends it to the main frame.
  wxFrame frame(nullptr, wxID_ANY, "main");
  // The handler sits on top of the frame's own and must be popped before the frame is destroyed.
  // Popping with true also deletes it.
  frame.PushEventHandler(new AppCommandHandler(&frame));
  wxCommandEvent command(wxEVT_MENU, ToWxId(kCmdViewGraphGrid));
  EXPECT_TRUE(frame.GetEventHandler()->ProcessEvent(command));
  EXPECT_EQ(props.grid, !before);
  ASSERT_EQ(g_updates.size(), 2u);
  for (const Update& u : g_updates) {
    EXPECT_EQ(u.hint, 3);
    EXPECT_EQ(u.value, -1);
  }

  // The update shows the state and keeps the command enabled.
  for (bool on : {true, false}) {
    props.grid = on;
    wxUpdateUIEvent update(ToWxId(kCmdViewGraphGrid));
    // Disabling the event first means that the enabled state checked below can only come from the
    // handler.
    update.Enable(false);
    frame.GetEventHandler()->ProcessEvent(update);
    EXPECT_EQ(update.GetChecked(), on);
    EXPECT_TRUE(update.GetEnabled());
  }
  props.grid = before;
  frame.PopEventHandler(true);
}

// --- Tools commands ----------------------------------------------------------------

TEST_F(AppCommandsTest, ViewElementsOpensTheBrowserOnTheFirstElementUnlessTheDatabaseFails) {
  DialogAnswers answers;
  wxString firstShown;
  answers.answer = [&](wxDialog* dialog) {
    auto* sheet = dynamic_cast<ElementBrowserSheet*>(dialog);
    EXPECT_NE(sheet, nullptr);
    if (sheet) {
      // The dialog is never shown, so its page is activated by hand. The selection is copied out
      // here because the sheet is gone once the command returns.
      sheet->ElementsPage()->OnSetActive();
      firstShown = sheet->ElementsPage()->ElementList()->GetStringSelection();
    }
    return wxID_OK;
  };
  OnToolsViewelements(nullptr);
  ASSERT_EQ(answers.titles.size(), 1u);
  EXPECT_TRUE(answers.titles[0].StartsWith("Browse Properties for")) << answers.titles[0];
  EXPECT_EQ(firstShown, wxString::FromUTF8(atomdata::GetDBase().GetElement(0u)->symbol));

  // A database that does not load: nothing opens; Browse Overlaps still does.
  UseElementDatabase("/nonexistent/elements.edb");
  answers.titles.clear();
  OnToolsViewelements(nullptr);
  EXPECT_TRUE(answers.titles.empty());
  answers.answer = [&](wxDialog* dialog) {
    EXPECT_NE(dynamic_cast<BrowseOverlapsDlg*>(dialog), nullptr);
    return wxID_CANCEL;
  };
  OnBrowseoverlaps(nullptr);
  EXPECT_EQ(answers.titles.size(), 1u);
}

TEST_F(AppCommandsTest, GenerateLineSourceOpensADocumentOnGenerateOnly) {
  DialogAnswers answers;
  // Cancel runs first and must open nothing, so one document remains after both rounds instead of
  // two.
  for (int answer : {wxID_CANCEL, wxID_OK}) {
    answers.answer = [&](wxDialog* dialog) {
      auto* generator = dynamic_cast<GenLineSourceDlg*>(dialog);
      EXPECT_NE(generator, nullptr);
      if (generator && answer == wxID_OK) generator->AddLine();
      return answer;
    };
    OnToolsGenlinesource(nullptr);
  }
  ASSERT_EQ(Documents(), 1u);
  EXPECT_TRUE(LastSource()->IsModified());
  EXPECT_EQ(LastSource()->GetData().lines.size(), 1u);
}

// A generated source is first saved into the user's folder of source
// spectra, made when the user has none yet; the windows that list source
// files hear of the file written.
TEST_F(AppCommandsTest, AGeneratedSourceIsSavedIntoTheUsersSourceFolder) {
  TempFolder home;
  // The folder does not exist at this point; the save has to create it.
  const std::filesystem::path sources = home.Path() / "Source Spectra";
  SystemStruct users;
  users.users.resize(1);
  users.users[0].elementDatabase = VELRIX_ELAM_TEXT;
  users.users[0].sourceFolder = sources.string();
  Host().AssignSystem(true, users);
  DialogAnswers answers;
  answers.answer = [](wxDialog* dialog) {
    if (auto* generator = dynamic_cast<GenLineSourceDlg*>(dialog)) generator->AddLine();
    return wxID_OK;
  };
  OnToolsGenlinesource(nullptr);
  SourceDoc* doc = LastSource();
  ASSERT_NE(doc, nullptr);
  std::vector<std::filesystem::path> heard;
  const int listening = ListenForSourceFiles([&heard](const std::filesystem::path& file) { heard.push_back(file); });
  // A non-empty answer makes ProposingManager return this path instead of asking through the
  // toolkit's dialog.
  manager->answer = wxString::FromUTF8((sources / "Am-241.ssp").string());
  EXPECT_TRUE(doc->Save());
  // The listener refers to the local list, so it has to be removed before the test ends.
  UnlistenForSourceFiles(listening);
  const std::filesystem::path offered(manager->offered.utf8_string());
  // Only the folder and the extension of the proposal are checked; the file name proposed is left
  // open.
  EXPECT_EQ(offered.parent_path(), sources) << offered;
  EXPECT_EQ(offered.extension(), ".ssp") << offered;
  EXPECT_TRUE(std::filesystem::is_directory(sources));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], sources / "Am-241.ssp");
  EXPECT_TRUE(std::filesystem::exists(heard[0]));
  UseElementDatabase(VELRIX_ELAM_TEXT);
}

TEST_F(AppCommandsTest, GenerateTubeSpectrumStoresTheInputsAndOpensTheSpectrum) {
  DialogAnswers answers;
  // Two anodes in turn show that the second run's inputs replace those stored by the first.
  for (const char* anode : {"Rh", "W"}) {
    answers.answer = [&](wxDialog* dialog) {
      auto* tube = dynamic_cast<GenTubeDlg*>(dialog);
      EXPECT_NE(tube, nullptr);
      if (!tube) return wxID_CANCEL;
      EXPECT_TRUE(tube->SelectAnode(anode));
      tube->Edit(GenTubeDlg::IDC_VOLTAGE)->ChangeValue("25");
      // The hook ends the dialog before an OK click could be handled, so the fields are read into
      // the dialog here. Input that is refused turns the answer into Cancel.
      return tube->TransferDataFromWindow() ? wxID_OK : wxID_CANCEL;
    };
    const size_t before = Documents();
    EXPECT_TRUE(OnToolsGenxraytube(nullptr)) << anode;
    ASSERT_EQ(Documents(), before + 1) << anode;
    const SourceDistribution& s = LastSource()->GetData();
    EXPECT_DOUBLE_EQ(s.energy, 25.0);
    EXPECT_FALSE(s.continuum.empty());
    EXPECT_TRUE(LastSource()->IsModified());
    // The inputs were stored: the next run starts from them.
    TubeGenSettings stored;
    stored.ReadINI();
    EXPECT_EQ(stored.anode, anode);
    EXPECT_DOUBLE_EQ(stored.voltage, 25.0);
  }
  // Cancel opens nothing.
  answers.answer = [](wxDialog*) { return wxID_CANCEL; };
  const size_t before = Documents();
  EXPECT_FALSE(OnToolsGenxraytube(nullptr));
  EXPECT_EQ(Documents(), before);
}

TEST_F(AppCommandsTest, ATubeSpectrumThatDoesNotComputeOpensNoDocument) {
  // These calls go straight to OpenTubeSpectrum without the Tools command, so the test loads the
  // database itself.
  ASSERT_TRUE(atomdata::GetDBase().Load(VELRIX_ELAM_TEXT));
  TubeGenSettings settings;
  for (const char* anode : {"", "Xx"}) {
    settings.anode = anode;
    EXPECT_FALSE(OpenTubeSpectrum(settings)) << anode;
  }
  // The anode is valid again, which leaves the negative step as the sole reason for the third
  // failure.
  settings.anode = "Rh";
  settings.step = -1.0;
  EXPECT_FALSE(OpenTubeSpectrum(settings));
  EXPECT_EQ(Documents(), 0u);
}

// --- Printer and templates ----------------------------------------------------------

TEST(AppCommands, PrintOrientationAnswersThePreviousOne) {
  // The orientation found at the start may be either 1 or 2. From here the answers are fixed:
  // setting 1 returns the 2 just set, setting 1 again returns 1, and the last call restores the
  // first value.
  const int first = SetPrintOrientation(2);
  EXPECT_TRUE(first == 1 || first == 2);
  EXPECT_EQ(SetPrintOrientation(1), 2);
  EXPECT_EQ(SetPrintOrientation(1), 1);
  SetPrintOrientation(first);
}

// The extension must match with its dot and in its exact case: ".cal" finds the template, while
// ".CAL" and "cal" find none.
TEST_F(AppCommandsTest, TemplateByExtensionComparesExactly) {
  auto* cal = new wxDocTemplate(manager, "Calibrations", "*.cal", "", "cal", "Cal Doc", "Cal View",
                                CLASSINFO(NoteDoc), CLASSINFO(NoteView));
  const struct {
    const char* extension;
    wxDocTemplate* expected;
  } cases[] = {{".cal", cal}, {".ssp", sourceTemplate}, {".CAL", nullptr}, {"cal", nullptr}, {"", nullptr},
               {".tsp", nullptr}};
  for (const auto& c : cases) EXPECT_EQ(GetTemplateExt(c.extension), c.expected) << c.extension;
}

}  // namespace
