/*
 * Exercises ModuleList in two ways: with real shared libraries loaded from a folder, and with
 * ModuleStruct records built in place. The loader tests watch the fake modules through a log file
 * those append to, and through the enabled state of their commands. The menu tests merge
 * contributions into a small menu bar and compare the titles in order. The closing tests steer
 * plain hook functions through the global g_close, which they set before use.
 */
#include "velrix/modules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "velrix/coreresources.h"

namespace fs = std::filesystem;
using platform::MenuItemData;
using velrix::CmdUI;
using velrix::MenuBarData;
using velrix::ModuleList;
using velrix::ModuleMenuStruct;
using velrix::ModuleStruct;

namespace {

// enabled starts as true, so a false afterwards proves that Enable(false) was called. A true may
// also mean that nobody answered.
struct RecordingCmdUI : CmdUI {
  explicit RecordingCmdUI(unsigned id) : id(id) {}
  unsigned GetId() const override { return id; }
  void Enable(bool on) override { enabled = on; }
  void SetCheck(int) override {}
  void SetText(const std::string&) override {}
  unsigned id;
  bool enabled = true;
};

std::vector<std::string> ReadLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ModuleLoaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("velrix-modlog-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    log = dir / "log.txt";
    // The fakes read this variable at each log call, so it must be set before the first load.
    setenv("FAKE_MODULE_LOG", log.c_str(), 1);
    list.SetModuleFolder(VELRIX_FAKE_MODULES);
  }
  void TearDown() override {
    unsetenv("FAKE_MODULE_LOG");
    fs::remove_all(dir);
  }
  fs::path dir, log;
  ModuleList list;
};

TEST_F(ModuleLoaderTest, LoadsGoodModulesInOrderAndFreesTheOthersAtOnce) {
  list.LoadBaseMenus(nullptr);
  std::string error;
  EXPECT_TRUE(list.LoadModule("fakeharvest.dll", &error)) << error;
  EXPECT_FALSE(list.LoadModule("fakenoentry.dll", &error));
  EXPECT_NE(error.find("no module entry"), std::string::npos) << error;
  EXPECT_FALSE(list.LoadModule("fakerefuses.dll", &error));
  EXPECT_FALSE(list.LoadModule("notinstalled.dll", &error));
  EXPECT_TRUE(list.LoadModule("fakeassay.dll", &error)) << error;

  // Base record, harvest and assay: the three failed loads in between leave no record.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_FALSE(list.Records()[0].IsMod());
  EXPECT_EQ(list.Records()[1].ModuleId(), "81421864-51C3-4dc5-81BD-11DE2D83CF35");
  EXPECT_EQ(list.Records()[2].ModuleId(), "072EA690-83E9-4f4b-9D14-77A24A4A29D6");
  EXPECT_TRUE(list.Records()[1].IsMod());
  EXPECT_TRUE(list.Records()[2].IncludesCmd(6402));
  EXPECT_FALSE(list.Records()[2].IncludesCmd(4501));

  // fakenoentry has no entry to log an "init", so its only trace is the unload. fakerefuses
  // unloads before fakeassay starts, which shows that a refused library is freed at once and not
  // at UnloadAll.
  EXPECT_EQ(ReadLines(log), (std::vector<std::string>{"init fakeharvest", "unload fakenoentry", "init fakerefuses",
                                                      "unload fakerefuses", "init fakeassay"}));
  list.UnloadAll();
  EXPECT_EQ(list.size(), 0u);
  auto lines = ReadLines(log);
  ASSERT_EQ(lines.size(), 7u);
  // Unloading goes backwards: the module loaded last is freed first.
  EXPECT_EQ(lines[5], "unload fakeassay");
  EXPECT_EQ(lines[6], "unload fakeharvest");
}

TEST_F(ModuleLoaderTest, RefusesNamesOutsideTheModuleFolder) {
  // The name with the backslash must be refused too, although a backslash is an ordinary character
  // in a Linux file name.
  for (const char* name : {"../fakeharvest.dll", "/tmp/fakeharvest.dll", "sub\\fakeharvest.dll", "", ".."}) {
    std::string error;
    EXPECT_FALSE(list.LoadModule(name, &error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
  EXPECT_EQ(list.size(), 0u);
}

TEST_F(ModuleLoaderTest, RoutesCommandsAndEnablingToLoadedModules) {
  list.LoadBaseMenus(nullptr);
  ASSERT_TRUE(list.LoadModule("fakeharvest.dll"));
  ASSERT_TRUE(list.LoadModule("fakeassay.dll"));

  RecordingCmdUI unclaimed(5000);
  list.OnModuleCommandsEnable(unclaimed, nullptr);
  // No loaded module claims 5000, so the list itself has to disable it.
  EXPECT_FALSE(unclaimed.enabled);

  RecordingCmdUI own(4501);
  list.OnModuleCommandsEnable(own, nullptr);
  EXPECT_TRUE(own.enabled);

  // The fake disables its command once it has run it.
  list.OnModuleCommands(4501, nullptr);
  list.OnModuleCommandsEnable(own, nullptr);
  EXPECT_FALSE(own.enabled);
  // The other module's command must stay enabled: running 4501 changed only the state of the
  // library that owns it.
  RecordingCmdUI other(6402);
  list.OnModuleCommandsEnable(other, nullptr);
  EXPECT_TRUE(other.enabled);
}

TEST_F(ModuleLoaderTest, MergesLoadedModulesMenusAfterTheirTitle) {
  list.LoadBaseMenus(nullptr);
  ASSERT_TRUE(list.LoadModule("fakeharvest.dll"));
  ASSERT_TRUE(list.LoadModule("fakeassay.dll"));
  MenuBarData bar{{0, "&File", {}, false}, {0, "&Edit", {}, false}, {0, "&Help", {}, false}};
  list.AppendMenus(nullptr, bar);
  std::vector<std::string> titles;
  for (const auto& m : bar) titles.push_back(m.text);
  // Both fakes ask for position 1 after the same title. The later one is inserted directly behind
  // "&Edit" and pushes the earlier one back, so fakeassay comes before fakeharvest, and both
  // before "&Tools" of the base record.
  EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "fakeassay", "fakeharvest", "&Tools", "&Help"}));
  ASSERT_EQ(bar[2].children.size(), 1u);
  EXPECT_EQ(bar[2].children[0].id, 6402);
}

// Menu merging with records made in place.

const wxClassInfo* const kSpectrumDoc = reinterpret_cast<const wxClassInfo*>(0x10);
// The tests here only pass and compare the class pointers and do not follow them, so two
// arbitrary, distinct addresses are enough.
const wxClassInfo* const kOtherDoc = reinterpret_cast<const wxClassInfo*>(0x20);

// Adds an entry to the popup of contribution 6000 alone, so the test can see that the hook's
// change reaches the merged bar.
void AmendCalMenu(ModuleMenuStruct* contribution, MenuItemData* popup) {
  if (contribution->menuId == 6000) popup->children.push_back({6428, "Create Quantitative Result...", {}, false});
}

struct MergeCase {
  const char* name;
  const wxClassInfo* target;
  std::vector<std::string> titles;
};

class MenuMergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MenuMergeTest, InsertsContributionsByTitlePositionAndClass) {
  static platform::ResourceTable strings("merge-test", {{2351, "&Edit"}, {2352, "&View"}, {2353, "&Analyse"}});
  // The untitled outer item only holds the popup, the same shape the fake module adds. The popup
  // has three children: a command, a separator and a submenu whose command is id + 1.
  auto popupMenu = [](const char* title, int id) {
    return MenuItemData{0, "", {MenuItemData{0, title, {{id, std::string(title) + " item", {}, false},
                                                        {0, "", {}, true},
                                                        {0, "Sub", {{id + 1, "Deep", {}, false}}, false}},
                                             false}},
                        false};
  };
  strings.AddMenu(6000, popupMenu("Quant", 6401));
  strings.AddMenu(7000, popupMenu("Layers", 7401));
  strings.AddMenu(7100, popupMenu("LayerView", 7410));
  strings.AddMenu(7200, popupMenu("Missing", 7420));
  strings.AddMenu(7300, popupMenu("SpecOnly", 7430));

  // The second number is an offset from the title found: 0 goes in front of it, 1 right behind.
  // With 2, specOnly counts from "&Edit" past Layers, which is in place already, and lands between
  // Layers and Quant.
  static ModuleMenuStruct quant(2351, 1, 6000);
  static ModuleMenuStruct layers(2351, 1, 7000);
  static ModuleMenuStruct layerView(2352, 0, 7100);
  static ModuleMenuStruct missing(2353, 1, 7200);
  static ModuleMenuStruct specOnly(2351, 2, 7300, kSpectrumDoc);
  // One record carries a chain of four contributions. missing names "&Analyse", which no bar here
  // has, so it must be left out without stopping specOnly behind it.
  layers.next = &layerView;
  layerView.next = &missing;
  missing.next = &specOnly;

  ModuleList list;
  list.LoadBaseMenus(nullptr);
  ModuleStruct assay;
  assay.menus = &quant;
  assay.resources = &strings;
  assay.hooks.AmendModuleMenu = AmendCalMenu;
  list.Append(std::move(assay));
  ModuleStruct layer;
  layer.menus = &layers;
  layer.resources = &strings;
  list.Append(std::move(layer));

  MenuBarData bar{{0, "&File", {}, false}, {0, "&Edit", {}, false}, {0, "&View", {}, false}, {0, "&Help", {}, false}};
  if (GetParam().target == kOtherDoc) bar.erase(bar.begin() + 2);  // a menu without "&View"
  list.AppendMenus(GetParam().target, bar);

  std::vector<std::string> titles;
  for (const auto& m : bar) titles.push_back(m.text);
  EXPECT_EQ(titles, GetParam().titles);

  const MenuItemData* q = nullptr;
  for (const auto& m : bar)
    if (m.text == "Quant") q = &m;
  ASSERT_NE(q, nullptr);
  // Three children come from popupMenu and one from AmendCalMenu.
  ASSERT_EQ(q->children.size(), 4u);
  EXPECT_TRUE(q->children[1].separator);
  EXPECT_EQ(q->children[2].children.at(0).id, 6402);
  EXPECT_EQ(q->children[3].id, 6428);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, MenuMergeTest,
    ::testing::Values(
        MergeCase{"DefaultMenu", nullptr, {"&File", "&Edit", "Layers", "Quant", "&Tools", "LayerView", "&View", "&Help"}},
        MergeCase{"SpectrumMenu", kSpectrumDoc,
                  {"&File", "&Edit", "Layers", "SpecOnly", "Quant", "&Tools", "LayerView", "&View", "&Help"}},
        MergeCase{"MenuWithoutView", kOtherDoc, {"&File", "&Edit", "Layers", "Quant", "&Tools", "&Help"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleListTest, BaseRecordAloneMergesToolsAndEnablesNothing) {
  ModuleList list;
  list.LoadBaseMenus(nullptr);
  MenuBarData bar{{0, "&File", {}, false}, {0, "&Edit", {}, false}, {0, "&Window", {}, false}};
  list.AppendMenus(nullptr, bar);
  ASSERT_EQ(bar.size(), 4u);
  EXPECT_EQ(bar[2].text, "&Tools");
  EXPECT_EQ(bar[2].children.size(), 7u);
  EXPECT_EQ(bar[2].children[0].id, velrix::kCmdToolSettings);
  for (unsigned id : {4000u, 6402u, 8000u}) {
    RecordingCmdUI ui(id);
    list.OnModuleCommandsEnable(ui, nullptr);
    EXPECT_FALSE(ui.enabled);
  }
  EXPECT_TRUE(list.PrepareClose([] { return true; }));
}

// The closing protocol, with hooks whose answers the table sets.
struct CloseState {
  bool canClose[2] = {true, true};
  bool running = false;
  int closed = 0;
  int saveAsked = 0;
} g_close;

// The hooks take no argument, so their answers come from g_close.
bool CanClose0() { return g_close.canClose[0]; }
bool CanClose1() { return g_close.canClose[1]; }
void CloseModule() { ++g_close.closed; }
bool Running() { return g_close.running; }

// closes and saveAsked are the expected results; the other four set the scene.
struct CloseCase {
  bool canClose0, canClose1, userSaves, running;
  bool closes;
  int saveAsked;
};

class CloseProtocolTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseProtocolTest, DecidesBeforeClosingModuleWindows) {
  const CloseCase& c = GetParam();
  g_close = CloseState{{c.canClose0, c.canClose1}, c.running, 0, 0};
  ModuleList list;
  ModuleStruct a;
  a.hooks.CanCloseModule = CanClose0;
  a.hooks.CloseModule = CloseModule;
  ModuleStruct b;
  b.hooks.CanCloseModule = CanClose1;
  b.hooks.CloseModule = CloseModule;
  b.hooks.IsModuleRunning = Running;
  list.Append(std::move(a));
  list.Append(std::move(b));

  // The table pins the order: CanCloseModule of the modules, then the save question, then
  // IsModuleRunning, and only then CloseModule. A refusal by either module therefore leaves
  // saveAsked at 0, while a running module gives 1.
  bool closes = list.PrepareClose([&] {
    ++g_close.saveAsked;
    return c.userSaves;
  });
  EXPECT_EQ(closes, c.closes);
  EXPECT_EQ(g_close.saveAsked, c.saveAsked);
  // Closing is all or nothing: after a veto not even the module that agreed may have been closed.
  EXPECT_EQ(g_close.closed, c.closes ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CloseProtocolTest,
                         ::testing::Values(CloseCase{true, true, true, false, true, 1},
                                           CloseCase{false, true, true, false, false, 0},
                                           CloseCase{true, false, true, false, false, 0},
                                           CloseCase{true, true, false, false, false, 1},
                                           // the user was asked, but a running module vetoes
                                           CloseCase{true, true, true, true, false, 1}));

TEST(ModuleListTest, SaveAllIsRefusedWhileAModuleRuns) {
  ModuleList list;
  ModuleStruct m;
  m.hooks.IsModuleRunning = Running;
  list.Append(std::move(m));
  for (bool running : {false, true}) {
    g_close.running = running;
    int asked = 0;
    // The question comes before the running check, so the callback is called once even when the
    // result is a refusal.
    EXPECT_EQ(list.SaveAllModified([&] { return ++asked, true; }), !running);
    EXPECT_EQ(asked, 1);
  }
}

}  // namespace
