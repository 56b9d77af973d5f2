// Start-up, users and modules of the application base class, driven through
// a small host application as the main program will derive it.
#include "velrix/ui/velrixapp.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/init.h>

#include <filesystem>
#include <map>
#include <memory>
#include <unistd.h>

#include "kolmmfc/modutil.h"
#include "platform/registry.h"
#include "velrix/backup.h"
#include "velrix/coreresources.h"
#include "velrix/ui/wxbridge.h"

using namespace velrix;

// Documents and views that record the updates they get, and template
// classes of their own for the private templates.
namespace {
// Drives the application base class through one HostApp, which a global test environment installs
// before the first test and which the tests then share. Start-up takes the current user from the
// registry and derives the frame title, profile and recent files from it, and it also loads the
// modules a test has asked for. View notifications pass from the templates to recording views that
// append to g_updates, and a backup hook writes and reads g_store. Because the application, its
// module list and these globals outlive a single test, tests that change them put them back.
struct Update {
  std::string view;
  long hint;
  wxObject* object;
  bool operator==(const Update&) const = default;
};
std::vector<Update> g_updates;
}  // namespace

class NoteDoc : public wxDocument {
  wxDECLARE_DYNAMIC_CLASS(NoteDoc);
};
wxIMPLEMENT_DYNAMIC_CLASS(NoteDoc, wxDocument);

class NoteView : public wxView {
public:
  explicit NoteView(std::string name = {}) : name_(std::move(name)) {}
  void OnDraw(wxDC*) override {}
  // A hint that is not a ViewHint is recorded as -1 with the raw pointer, so a notification that
  // arrives unwrapped shows up in the comparison.
  void OnUpdate(wxView*, wxObject* hint) override {
    const ViewHint* update = ViewHint::From(hint);
    g_updates.push_back({name_, update ? update->Hint() : -1, update ? update->Object() : hint});
  }

private:
  std::string name_;
};

class NoteTemplate : public wxDocTemplate {
public:
  // The view class is null because the tests create their views by hand and do not let the
  // template make them.
  explicit NoteTemplate(wxDocManager* manager)
      : wxDocTemplate(manager, "Notes", "*.note", "", "note", "Note Doc", "Note View", CLASSINFO(NoteDoc), nullptr) {}
  wxDECLARE_CLASS(NoteTemplate);
};
wxIMPLEMENT_CLASS(NoteTemplate, wxDocTemplate);

// Has class information of its own, so a lookup by class can tell it from its base NoteTemplate.
class CalListTemplate : public NoteTemplate {
public:
  using NoteTemplate::NoteTemplate;
  wxDECLARE_CLASS(CalListTemplate);
};
wxIMPLEMENT_CLASS(CalListTemplate, NoteTemplate);

namespace {

// The title string and the menu of the program are both stored under this number.
constexpr int kAppResource = 3100;
const int kAppCommands[] = {1001, 1002};
// The program's toolbar: two buttons around a separator.
const ToolbarResource kAppToolbar{{1001, 0, 1002}, {"wxART_NEW", "", "wxART_FILE_OPEN"}};

platform::MenuItemData AppMenu() {
  auto popup = [](const char* title, int id, const char* item) {
    return platform::MenuItemData{0, title, {{id, item, {}, false}}, false};
  };
  return {0, "", {popup("&File", 1001, "&New"), popup("&Edit", 1002, "&Open"), popup("&Help", 1003, "&About")}, false};
}

class HostApp : public VelrixApp {
public:
  HostApp() : strings_("host", {{kAppResource, "Velrix EDS for Windows"}, {1001, "New file\nNew"}}) {
    strings_.AddMenu(kAppResource, AppMenu());
    SetApplicationName("Velrix EDS");
  }
  // Read by LoadModules during InitInstance; a test that fills it must empty it again, or the next
  // start-up loads the same modules.
  std::vector<std::string> modulesToLoad;
  void LoadModules() override {
    Modules().SetModuleFolder(VELRIX_FAKE_MODULES);
    for (const auto& m : modulesToLoad) LoadModule(m);
  }
  const char* GetAppProductKey() const override { return "Velrix EDS"; }
  wxString GetAppName() const override { return "Velrix EDS"; }
  // The record receives pointers to the string table, the command array and the toolbar, so these
  // must live as long as the record is used. The count has to match the length of kAppCommands.
  void GetAppResource(ModuleStruct& record) const override {
    record.resourceId = kAppResource;
    record.resources = &strings_;
    record.commandIds = kAppCommands;
    record.commandCount = 2;
    record.toolbar = &kAppToolbar;
  }
  bool BuildDatabase(const std::string&) override { return false; }
  bool VerifyDatabase(const std::string&) override { return false; }
  wxDocTemplate* BuildDocTemplate(unsigned, wxClassInfo*, wxClassInfo*, wxClassInfo*) override { return nullptr; }

private:
  platform::ResourceTable strings_;
};

class ToolkitEnvironment : public testing::Environment {
public:
  void SetUp() override {
    // Must come before wxEntryStart, which then uses this object as the application instead of
    // creating one.
    wxApp::SetInstance(new HostApp);
    // Static because wxWidgets keeps referring to the argument count and array after SetUp has
    // returned.
    static int argc = 1;
    static char name[] = "velrixui_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "the toolkit did not start (no display?)";
  }
  // Also deletes the HostApp, so no test code may use Host() after this.
  void TearDown() override { wxEntryCleanup(); }
};
// Registered during static initialisation, before the tests run; googletest takes ownership of the
// environment.
[[maybe_unused]] testing::Environment* const toolkit = testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// The cast holds because ToolkitEnvironment installs a HostApp as the application object.
HostApp& Host() { return static_cast<HostApp&>(GetApp()); }

void AddUser(const std::string& name, bool current) {
  auto users = platform::RegKey::Create(platform::Hive::CurrentUser, "Software\\Halvex\\Velrix EDS\\Users");
  ASSERT_TRUE(users.IsOpen());
  ASSERT_TRUE(users.CreateSub(name).IsOpen());
  if (current) users.SetString("Default User", name);
}

// The name is written first because ReadINI then picks it up from the registry; the returned
// record is what AssignSystem needs for a user switch.
SystemStruct UsersWithCurrent(const std::string& name) {
  auto users = platform::RegKey::Create(platform::Hive::CurrentUser, "Software\\Halvex\\Velrix EDS\\Users");
  users.SetString("Default User", name);
  SystemStruct system;
  system.ReadINI();
  return system;
}

struct StartCase {
  const char* name;
  const char* currentUser;  // nullptr: no user recorded
  const char* title;
  const char* profile;
};

class StartUpTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartUpTest, TitleAndProfileFollowTheCurrentUser) {
  const auto& c = GetParam();
  if (c.currentUser) AddUser(c.currentUser, true);
  ASSERT_TRUE(Host().InitInstance());
  EXPECT_EQ(Host().FrameTitle(), wxString(c.title));
  EXPECT_EQ(Host().ProfileName(), c.profile);
  // Created with an empty title, so the label checked below can only come from SetFrameTitle.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "");
  Host().SetTopWindow(frame);
  Host().SetFrameTitle();
  EXPECT_EQ(frame->GetLabel(), wxString(c.title));
  // Cleared before Destroy so that the shared application does not keep a pointer to the frame.
  Host().SetTopWindow(nullptr);
  frame->Destroy();
}

INSTANTIATE_TEST_SUITE_P(
    Users, StartUpTest,
    ::testing::Values(StartCase{"NoUsers", nullptr, "Velrix EDS for Windows", "Velrix EDS\\Users\\anonymous"},
                      StartCase{"Anonymous", "anonymous", "Velrix EDS for Windows", "Velrix EDS\\Users\\anonymous"},
                      StartCase{"Lab1", "Lab1", "Velrix EDS for Windows (Lab1)", "Velrix EDS\\Users\\Lab1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VelrixAppTest, UserSwitchKeepsEachUsersRecentFiles) {
  AddUser("Lab1", true);
  AddUser("Lab2", false);
  ASSERT_TRUE(Host().InitInstance());
  // Twelve files go into a list that holds ten, with the newest in front, so s11 leads.
  for (int i = 0; i < 12; ++i) Host().AddRecentFile("/data/s" + std::to_string(i) + ".eds");
  ASSERT_EQ(Host().RecentFiles().size(), 10u);
  EXPECT_EQ(Host().RecentFiles().front(), "/data/s11.eds");
  auto lab1 = Host().RecentFiles();

  Host().AssignSystem(false, UsersWithCurrent("Lab2"));
  EXPECT_EQ(Host().ProfileName(), "Velrix EDS\\Users\\Lab2");
  EXPECT_TRUE(Host().RecentFiles().empty());
  Host().AddRecentFile("/data/other.eds");

  // Switching back must bring Lab1's ten files from what was kept for that user, without
  // other.eds, which was added under Lab2.
  Host().AssignSystem(false, UsersWithCurrent("Lab1"));
  EXPECT_EQ(Host().RecentFiles(), lab1);
  Host().AssignSystem(false, UsersWithCurrent("Lab2"));
  EXPECT_EQ(Host().RecentFiles(), (std::vector<std::string>{"/data/other.eds"}));
}

TEST(VelrixAppTest, StartUpLoadsModulesAndMergesTheirMenusAndCommands) {
  Host().modulesToLoad = {"fakeharvest.dll", "fakenoentry.dll", "fakerefuses.dll", "fakeassay.dll"};
  ASSERT_TRUE(Host().InitInstance());
  Host().modulesToLoad.clear();
  ASSERT_EQ(Host().Modules().size(), 3u);

  // The host's three menus are given without items; the modules' menus join them, which makes six
  // in the finished bar.
  MenuBarData data{{0, "&File", {}, false}, {0, "&Edit", {}, false}, {0, "&Help", {}, false}};
  Host().Modules().AppendMenus(nullptr, data);
  // The bar is never attached to a frame, so the test has to free it.
  std::unique_ptr<wxMenuBar> bar(BuildMenuBar(data));
  ASSERT_EQ(bar->GetMenuCount(), 6u);
  EXPECT_EQ(bar->GetMenuLabel(4), "&Tools");
  EXPECT_NE(bar->FindItem(ToWxId(kCmdToolSettings)), nullptr);
  EXPECT_NE(bar->FindItem(ToWxId(4501)), nullptr);
  EXPECT_EQ(bar->FindItem(4501), nullptr);  // suite numbers never reach wx unmapped

  struct Case {
    int command;
    bool enabled;
  };
  for (Case c : {Case{4501, true}, Case{6402, true}, Case{5000, false}, Case{4601, false}}) {
    // The event carries the mapped wx id, and WxCmdUI must turn it back into the suite number, for
    // example 4501, before the modules are asked.
    wxUpdateUIEvent event(ToWxId(c.command));
    WxCmdUI ui(event);
    EXPECT_EQ(ui.GetId(), static_cast<unsigned>(c.command));
    Host().Modules().OnModuleCommandsEnable(ui, nullptr);
    EXPECT_EQ(event.GetEnabled(), c.enabled) << c.command;
  }
  EXPECT_EQ(Host().OnExit(), 0);
  EXPECT_EQ(Host().Modules().size(), 0u);
}

// A document of a template with one recording view; the fixture frees it.
class DocumentsTest : public ::testing::Test {
protected:
  // The views go first, since their documents still refer to the templates. The private templates
  // are then taken off the application's list before their owners free them. One test has already
  // removed its template, so a second removal has to do no harm.
  void TearDown() override {
    // A document goes with its last view (wxDocument::OnChangedViewList).
    for (wxView* view : views_) delete view;
    for (auto& t : private_) GetApp().RemovePrivateTemplate(t.get());
    g_updates.clear();
  }
  // SetDocument also adds the view to the document, which is how a notification later reaches it.
  // The view is kept in views_ for TearDown to delete.
  void AddDocument(wxDocTemplate* docTemplate, const std::string& viewName) {
    auto* doc = new NoteDoc;
    doc->SetDocumentTemplate(docTemplate);
    manager.AddDocument(doc);
    auto* view = new NoteView(viewName);
    view->SetDocument(doc);
    views_.push_back(view);
  }
  template <class T>
  T* AddPrivate() {
    // Constructing the template registers it with the manager, and AppendPrivateTemplate moves it
    // to the application's list. The fixture stays the owner and the caller gets a plain pointer.
    private_.push_back(std::make_unique<T>(&manager));
    T* t = static_cast<T*>(private_.back().get());
    GetApp().AppendPrivateTemplate(t);
    return t;
  }

  // Declared before the templates so that it is destroyed after them, because a wxDocTemplate's
  // destructor still calls its manager.
  wxDocManager manager;
  std::vector<std::unique_ptr<wxDocTemplate>> private_;
  std::vector<wxView*> views_;
};

TEST_F(DocumentsTest, NotifyAllViewsReachesPrivateTemplatesAfterTheFrameworksOnes) {
  auto* framework = new NoteTemplate(&manager);  // the manager owns it
  NoteTemplate* calList = AddPrivate<CalListTemplate>();
  NoteTemplate* notes = AddPrivate<NoteTemplate>();
  // The manager lists the documents in another order than the templates.
  AddDocument(notes, "notes");
  AddDocument(framework, "framework 1");
  AddDocument(calList, "calibrations");
  AddDocument(framework, "framework 2");
  // The private templates are not offered by the manager.
  EXPECT_EQ(manager.GetTemplates().GetCount(), 1u);

  int grid = -1;
  // Only the address is compared; nothing may dereference it, as it points to an int.
  wxObject* object = reinterpret_cast<wxObject*>(&grid);
  NotifyAllViews(3, object);
  // The order follows the templates, not the documents: the framework template's two views first,
  // then calibrations before notes, because calList was appended first.
  const std::vector<Update> expected{{"framework 1", 3, object},
                                     {"framework 2", 3, object},
                                     {"calibrations", 3, object},
                                     {"notes", 3, object}};
  EXPECT_EQ(g_updates, expected);

  // A template taken out of the list is not reached any more.
  g_updates.clear();
  GetApp().RemovePrivateTemplate(calList);
  GetApp().NotifyAllViews(2, nullptr);
  EXPECT_EQ(g_updates, (std::vector<Update>{{"framework 1", 2, nullptr}, {"framework 2", 2, nullptr}, {"notes", 2, nullptr}}));
}

TEST_F(DocumentsTest, PrivateTemplateIsFoundByItsExactClass) {
  NoteTemplate* notes = AddPrivate<NoteTemplate>();
  NoteTemplate* calList = AddPrivate<CalListTemplate>();
  AddPrivate<NoteTemplate>();  // a second of the same class: the first wins
  GetApp().AppendPrivateTemplate(nullptr);  // ignored
  struct Case {
    const char* name;
    const wxClassInfo* query;
    wxDocTemplate* found;
  };
  // The wxDocTemplate row shows that the match is exact: both private classes derive from it, yet
  // nothing is found.
  for (Case c : {Case{"own class", CLASSINFO(NoteTemplate), notes},
                 Case{"derived class", CLASSINFO(CalListTemplate), calList},
                 Case{"base template class", CLASSINFO(wxDocTemplate), nullptr},
                 Case{"document class", CLASSINFO(NoteDoc), nullptr}, Case{"no class", nullptr, nullptr}})
    EXPECT_EQ(GetApp().GetPrivateTemplate(c.query), c.found) << c.name;
}

// A module that keeps named values and backs them up: int32 1, int32 count,
// then name and value of each.
std::map<std::string, double> g_store;
// One hook serves both directions, so the reading half must take the fields in the order the
// storing half writes them.
void StoreBackup(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << static_cast<int32_t>(g_store.size());
    for (const auto& [name, value] : g_store) ar << name << value;
    return;
  }
  int32_t version = 0, count = 0;
  ar >> version >> count;
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    double value = 0;
    ar >> name >> value;
    // emplace leaves an existing name as it is, so a test must empty the store before restoring to
    // see the values from the file.
    g_store.emplace(name, value);
  }
}

TEST(VelrixAppTest, OpenOtherRestoresABackupForKindOneOnly) {
  ASSERT_TRUE(Host().InitInstance());
  // Needs no library: an id and a backup hook are enough for the module to take part in the
  // backup.
  ModuleStruct module;
  module.SetModuleId("81421864-51C3-4dc5-81BD-11DE2D83CF35");
  module.hooks.BackupModule = StoreBackup;
  Host().Modules().Append(std::move(module));

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("velrixapp-backup-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / "work.vbk";
  const std::map<std::string, double> saved{{"Brass", 2.25}, {"Steel 304", 1.5}};
  g_store = saved;
  ASSERT_TRUE(BackupSystem(path, Host().Modules().Records()).ok);

  std::vector<std::string> messages;
  // The handler captures the local list by reference, so the previous one has to be put back
  // before the test ends.
  MessageHandler previous = SetMessageHandler(
      [&](MessageKind, const std::string& text, const std::string&) { messages.push_back(text); });
  struct Case {
    int kind;
    bool restored;
  };
  // Kinds 2 and 0 must leave the emptied store empty and kind 1 must refill both values, all
  // without a message.
  for (Case c : {Case{2, false}, Case{0, false}, Case{1, true}}) {
    g_store.clear();
    Host().OpenOther(wxString::FromUTF8(path.string()), c.kind);
    const std::map<std::string, double> expected = c.restored ? saved : std::map<std::string, double>{};
    EXPECT_EQ(g_store, expected) << c.kind;
  }
  EXPECT_TRUE(messages.empty());

  // A cut-off file is reported, not restored as a success.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 4);
  g_store.clear();
  Host().OpenOther(wxString::FromUTF8(path.string()), 1);
  EXPECT_EQ(messages.size(), 1u);

  SetMessageHandler(previous);
  std::filesystem::remove_all(dir);
  // Removes the record added above, so that later tests do not find its hook in the shared module
  // list.
  Host().Modules().UnloadAll();
}

}  // namespace
