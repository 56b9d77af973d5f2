// The main window built for two modules given as records: merged menus, the
// assembled toolbar, routing and enabling of module commands, the toolbar
// layout per user and the close that every module agrees to.
#include "velrix/ui/mainframe.h"

#include <gtest/gtest.h>

#include <wx/menu.h>

#include "velrix/coreresources.h"
#include "velrix/ui/velrixapp.h"
#include "velrix/ui/wxbridge.h"

using namespace velrix;

namespace {

// What the fake modules saw.
std::vector<unsigned> harvestCommands, assayCommands;
bool assayMayClose = true;
int closedModules = 0;

const int kHarvestShown[] = {4501};
const ToolbarResource kHarvestToolbar{{4501, 4502}, {"wxART_GO_FORWARD", "wxART_GO_BACK"}};
const ToolbarResource kAssayToolbar{{6402, 0, 6403}, {"wxART_REPORT_VIEW", "", "wxART_LIST_VIEW"}};

platform::ResourceTable HarvestResources() {
  platform::ResourceTable t("harvest", {{kIdsEditTitle, "&Edit"}, {4501, "Start harvest\nHarvest"}});
  t.AddMenu(4500, {0, "", {{0, "&Harvest", {{4501, "&Start", {}, false}, {4502, "S&top", {}, false}}, false}}, false});
  return t;
}

platform::ResourceTable AssayResources() {
  platform::ResourceTable t("assay", {{3000, "&Help"}});
  t.AddMenu(6400, {0, "", {{0, "&Assay", {{6402, "&Run assay", {}, false}}, false}}, false});
  return t;
}

const platform::ResourceTable harvestTable = HarvestResources();
const platform::ResourceTable assayTable = AssayResources();
ModuleMenuStruct harvestMenu(kIdsEditTitle, 1, 4500);  // right after "&Edit"
ModuleMenuStruct assayMenu(3000, 0, 6400);             // just before "&Help"

ModuleStruct HarvestRecord() {
  ModuleStruct r;
  r.resourceId = 4500;
  r.resources = &harvestTable;
  r.toolbar = &kHarvestToolbar;
  r.commandIds = kHarvestShown;
  r.commandCount = 1;
  r.menus = &harvestMenu;
  r.hooks.ModuleCommand = [](unsigned id, wxDocument*) {
    if (id / 100 == 45) harvestCommands.push_back(id);
  };
  r.hooks.ModuleCommandUI = [](CmdUI* ui, wxDocument*) {
    if (ui->GetId() == 4501) ui->Enable(true);
    return true;
  };
  r.hooks.CloseModule = [] { ++closedModules; };
  return r;
}

// A module whose toolbar shows none of its buttons at first.
ModuleStruct AssayRecord() {
  ModuleStruct r;
  r.resourceId = 6400;
  r.resources = &assayTable;
  r.toolbar = &kAssayToolbar;
  r.menus = &assayMenu;
  r.hooks.ModuleCommand = [](unsigned id, wxDocument*) {
    if (id / 100 == 64) assayCommands.push_back(id);
  };
  r.hooks.CanCloseModule = [] { return assayMayClose; };
  r.hooks.CloseModule = [] { ++closedModules; };
  return r;
}

class MainFrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(GetApp().InitInstance());
    GetApp().Modules().Append(HarvestRecord());
    GetApp().Modules().Append(AssayRecord());
    harvestCommands.clear();
    assayCommands.clear();
    assayMayClose = true;
    closedModules = 0;
    frame = new MainFrame;
    ASSERT_TRUE(frame->Create(GetApp(), &manager, "Velrix EDS"));
  }
  void TearDown() override {
    frame->Destroy();
    wxTheApp->ProcessIdle();
    GetApp().Modules().UnloadAll();
  }
  void Click(int command) {
    wxCommandEvent event(wxEVT_MENU, ToWxId(command));
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
  }
  bool Enabled(int command) {
    wxUpdateUIEvent event(ToWxId(command));
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
    return event.GetSetEnabled() && event.GetEnabled();
  }

  wxDocManager manager;
  MainFrame* frame = nullptr;
};

TEST_F(MainFrameTest, MenusMergeTheModulesPopups) {
  wxMenuBar* bar = frame->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  std::vector<wxString> titles;
  for (size_t i = 0; i < bar->GetMenuCount(); ++i) titles.push_back(bar->GetMenuLabel(i));
  // The base module's Tools went in after "&Edit" first, then Harvest at
  // the same place, so Harvest stands before Tools.
  EXPECT_EQ(titles, (std::vector<wxString>{"&File", "&Edit", "&Harvest", "&Tools", "&Assay", "&Help"}));
  EXPECT_NE(bar->FindItem(ToWxId(4502)), nullptr);
  EXPECT_NE(bar->FindItem(ToWxId(6402)), nullptr);
  EXPECT_NE(bar->FindItem(ToWxId(kCmdToolSettings)), nullptr);
}

TEST_F(MainFrameTest, ToolbarShowsTheListedButtonsWithOneSeparatorPerGroup) {
  // Program: 1001 | 1002; Harvest: group separator, 4501 (4502 only in
  // customisation); Assay: its separator only, after a group separator.
  EXPECT_EQ(frame->ShownCommands(), (std::vector<int>{1001, 0, 1002, 0, 4501, 0, 0}));
  struct Expect {
    int command;
    int image;
    bool shown;
  };
  std::vector<Expect> buttons;
  for (const auto& b : frame->Buttons())
    if (!b.separator) buttons.push_back({b.command, b.image, b.shown});
  const Expect expected[] = {{1001, 0, true}, {1002, 2, true}, {4501, 3, true},
                             {4502, 4, false}, {6402, 5, false}, {6403, 7, false}};
  ASSERT_EQ(buttons.size(), std::size(expected));
  for (size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(buttons[i].command, expected[i].command);
    EXPECT_EQ(buttons[i].image, expected[i].image) << buttons[i].command;
    EXPECT_EQ(buttons[i].shown, expected[i].shown) << buttons[i].command;
  }
}

TEST_F(MainFrameTest, ToolbarLayoutIsKeptPerUser) {
  frame->ApplyToolbarLayout({6403, 0, 4502, 9999});
  EXPECT_EQ(frame->ShownCommands(), (std::vector<int>{6403, 0, 4502}));
  frame->SaveToolbarState();
  frame->ApplyToolbarLayout({1001});
  frame->LoadToolbarStates();
  EXPECT_EQ(frame->ShownCommands(), (std::vector<int>{6403, 0, 4502}));
}

TEST_F(MainFrameTest, ModuleCommandsReachTheirModules) {
  Click(4501);
  Click(6402);
  Click(4502);
  EXPECT_EQ(harvestCommands, (std::vector<unsigned>{4501, 4502}));
  EXPECT_EQ(assayCommands, (std::vector<unsigned>{6402}));
  EXPECT_TRUE(Enabled(4501));
  EXPECT_FALSE(Enabled(4502));  // no module enables it
  EXPECT_FALSE(Enabled(7999));
}

TEST_F(MainFrameTest, CloseIsVetoedWhileAModuleRefuses) {
  assayMayClose = false;
  EXPECT_FALSE(frame->Close());
  EXPECT_EQ(closedModules, 0);  // nothing closed when the frame stays
  assayMayClose = true;
  EXPECT_TRUE(frame->Close());
  EXPECT_EQ(closedModules, 2);
}

}  // namespace
