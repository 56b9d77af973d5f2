// Start-up, users and modules of the application base class, driven through
// a small host application as the main program will derive it.
#include "velrix/ui/velrixapp.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/init.h>

#include "platform/registry.h"
#include "velrix/coreresources.h"
#include "velrix/ui/wxbridge.h"

using namespace velrix;

namespace {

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
  std::vector<std::string> modulesToLoad;
  void LoadModules() override {
    Modules().SetModuleFolder(VELRIX_FAKE_MODULES);
    for (const auto& m : modulesToLoad) LoadModule(m);
  }
  const char* GetAppProductKey() const override { return "Velrix EDS"; }
  wxString GetAppName() const override { return "Velrix EDS"; }
  void GetAppResource(ModuleStruct& record) const override {
    record.resourceId = kAppResource;
    record.resources = &strings_;
    record.commandIds = kAppCommands;
    record.commandCount = 2;
    record.toolbar = &kAppToolbar;
  }
  void StatusText(const wxString&) override {}

private:
  platform::ResourceTable strings_;
};

class ToolkitEnvironment : public testing::Environment {
public:
  void SetUp() override {
    wxApp::SetInstance(new HostApp);
    static int argc = 1;
    static char name[] = "velrixui_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "the toolkit did not start (no display?)";
  }
  void TearDown() override { wxEntryCleanup(); }
};
[[maybe_unused]] testing::Environment* const toolkit = testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

HostApp& Host() { return static_cast<HostApp&>(GetApp()); }

void AddUser(const std::string& name, bool current) {
  auto users = platform::RegKey::Create(platform::Hive::CurrentUser, "Software\\Halvex\\Velrix EDS\\Users");
  ASSERT_TRUE(users.IsOpen());
  ASSERT_TRUE(users.CreateSub(name).IsOpen());
  if (current) users.SetString("Default User", name);
}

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
  auto* frame = new wxFrame(nullptr, wxID_ANY, "");
  Host().SetTopWindow(frame);
  Host().SetFrameTitle();
  EXPECT_EQ(frame->GetLabel(), wxString(c.title));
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
  for (int i = 0; i < 12; ++i) Host().AddRecentFile("/data/s" + std::to_string(i) + ".eds");
  ASSERT_EQ(Host().RecentFiles().size(), 10u);
  EXPECT_EQ(Host().RecentFiles().front(), "/data/s11.eds");
  auto lab1 = Host().RecentFiles();

  Host().AssignSystem(false, UsersWithCurrent("Lab2"));
  EXPECT_EQ(Host().ProfileName(), "Velrix EDS\\Users\\Lab2");
  EXPECT_TRUE(Host().RecentFiles().empty());
  Host().AddRecentFile("/data/other.eds");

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

  MenuBarData data{{0, "&File", {}, false}, {0, "&Edit", {}, false}, {0, "&Help", {}, false}};
  Host().Modules().AppendMenus(nullptr, data);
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
    wxUpdateUIEvent event(ToWxId(c.command));
    WxCmdUI ui(event);
    EXPECT_EQ(ui.GetId(), static_cast<unsigned>(c.command));
    Host().Modules().OnModuleCommandsEnable(ui, nullptr);
    EXPECT_EQ(event.GetEnabled(), c.enabled) << c.command;
  }
  EXPECT_EQ(Host().OnExit(), 0);
  EXPECT_EQ(Host().Modules().size(), 0u);
}

}  // namespace
