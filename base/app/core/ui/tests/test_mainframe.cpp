// The main window built for two modules given as records: merged menus, the
// assembled toolbar, routing and enabling of module commands, the toolbar
// layout per user and the close that every module agrees to.
#include "velrix/ui/mainframe.h"

#include <gtest/gtest.h>

#include <wx/menu.h>

#include <cstring>

#include "kolmmfc/ui/printing.h"
#include "platform/registry.h"
#include "velrix/context.h"
#include "velrix/coreresources.h"
#include "velrix/ui/toolbarcustomizedlg.h"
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
    GetApp().SetTopWindow(nullptr);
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
  // the same place, so Harvest stands before Tools. The View menu, which
  // customises the toolbar, comes after the modules' popups, before Help.
  EXPECT_EQ(titles, (std::vector<wxString>{"&File", "&Edit", "&Harvest", "&Tools", "&Assay", "&View", "&Help"}));
  EXPECT_NE(bar->FindItem(ToWxId(kCmdViewCustomize)), nullptr);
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

// Makes name the current user, as the settings sheet does after a change.
void SwitchUser(const std::string& name) {
  auto users = platform::RegKey::Create(platform::Hive::CurrentUser, "Software\\Halvex\\Velrix EDS\\Users");
  ASSERT_TRUE(users.CreateSub(name).IsOpen());
  users.SetString("Default User", name);
  SystemStruct system;
  system.ReadINI();
  GetApp().AssignSystem(false, system);
  ASSERT_EQ(GetApp().GetOperator().name, name);
}

void Press(wxDialog& dialog, int id) {
  wxCommandEvent event(wxEVT_BUTTON, id);
  event.SetEventObject(dialog.FindWindow(id));
  dialog.ProcessWindowEvent(event);
}

bool ButtonEnabled(wxDialog& dialog, int id) { return dialog.FindWindow(id)->IsEnabled(); }

bool SamePicture(const wxBitmap& a, const wxBitmap& b) {
  if (!a.IsOk() || !b.IsOk()) return false;
  const wxImage ia = a.ConvertToImage(), ib = b.ConvertToImage();
  if (ia.GetSize() != ib.GetSize()) return false;
  return std::memcmp(ia.GetData(), ib.GetData(), static_cast<size_t>(ia.GetWidth() * ia.GetHeight() * 3)) == 0;
}

std::string StoredLayoutText() {
  auto text = GetOperatorKey().GetString("Toolbar");
  return text ? *text : std::string("(none)");
}

const std::vector<int> kAssembled{1001, 0, 1002, 0, 4501, 0, 0};

TEST_F(MainFrameTest, CustomizeDialogEditsAndResetsTheLayout) {
  SwitchUser("Lab1");
  ToolbarCustomizeDlg dialog(frame, ToolbarCustomizer(frame->Buttons(), frame->BeginCustomize()),
                             ToolbarButtonBitmap);
  // The beginning stored the layout that Reset goes back to.
  EXPECT_EQ(StoredLayoutText(), FormatToolbarLayout(kAssembled));
  EXPECT_EQ(dialog.CurrentList()->GetItemCount(), 7);
  // A separator, then the buttons not on the toolbar in list order.
  EXPECT_EQ(ToolbarCustomizeDlg::RowTexts(*dialog.AvailableList()),
            (std::vector<wxString>{"Separator", "4502", "6402", "6403"}));
  EXPECT_EQ(ToolbarCustomizeDlg::RowTexts(*dialog.CurrentList())[0], "New");  // the tool tip part
  EXPECT_FALSE(ButtonEnabled(dialog, ToolbarCustomizeDlg::ID_REMOVE));
  EXPECT_FALSE(ButtonEnabled(dialog, ToolbarCustomizeDlg::ID_RESET));

  auto edit = [&] {
    dialog.SelectCurrent(2);  // 1002
    Press(dialog, ToolbarCustomizeDlg::ID_REMOVE);
    dialog.SelectCurrent(3);  // 4501
    EXPECT_TRUE(ButtonEnabled(dialog, ToolbarCustomizeDlg::ID_MOVE_UP));
    Press(dialog, ToolbarCustomizeDlg::ID_MOVE_UP);
    dialog.SelectCurrent(0);
    EXPECT_FALSE(ButtonEnabled(dialog, ToolbarCustomizeDlg::ID_MOVE_UP));
    dialog.SelectAvailable(3);  // 6402, put before the first button
    Press(dialog, ToolbarCustomizeDlg::ID_ADD);
  };
  edit();
  const std::vector<int> edited{6402, 1001, 0, 4501, 0, 0, 0};
  EXPECT_EQ(dialog.Layout(), edited);
  EXPECT_EQ(ToolbarCustomizeDlg::RowTexts(*dialog.AvailableList()),
            (std::vector<wxString>{"Separator", "1002", "4502", "6403"}));
  EXPECT_EQ(frame->ShownCommands(), kAssembled);  // nothing applied before OK

  EXPECT_TRUE(ButtonEnabled(dialog, ToolbarCustomizeDlg::ID_RESET));
  Press(dialog, ToolbarCustomizeDlg::ID_RESET);
  EXPECT_EQ(dialog.Layout(), kAssembled);
  edit();
  frame->EndCustomize(dialog.Layout());
  EXPECT_EQ(frame->ShownCommands(), edited);
  EXPECT_EQ(StoredLayoutText(), FormatToolbarLayout(edited));

  // A new frame for the same user restores the layout.
  GetApp().SetTopWindow(nullptr);
  frame->Destroy();
  frame = new MainFrame;
  ASSERT_TRUE(frame->Create(GetApp(), &manager, "Velrix EDS"));
  EXPECT_EQ(frame->ShownCommands(), edited);
}

TEST_F(MainFrameTest, EachUserHasTheirOwnToolbarLayout) {
  GetApp().SetTopWindow(frame);
  SwitchUser("Lab1");
  frame->EndCustomize({4502, 0, 1001});
  // A user who never customised gets the assembled toolbar, not Lab1's.
  SwitchUser("Lab2");
  EXPECT_EQ(frame->ShownCommands(), kAssembled);
  frame->BeginCustomize();
  frame->EndCustomize({6403});
  SwitchUser("Lab1");
  EXPECT_EQ(frame->ShownCommands(), (std::vector<int>{4502, 0, 1001}));
  SwitchUser("Lab2");
  EXPECT_EQ(frame->ShownCommands(), (std::vector<int>{6403}));
  // A toolbar emptied on purpose stays empty; a damaged value gives the
  // assembled one.
  frame->EndCustomize({});
  frame->LoadToolbarStates();
  EXPECT_TRUE(frame->ShownCommands().empty());
  {
    // Default in Customize Toolbar brings the assembled toolbar back.
    ToolbarCustomizeDlg dialog(frame, ToolbarCustomizer(frame->Buttons(), frame->BeginCustomize()),
                               ToolbarButtonBitmap);
    EXPECT_FALSE(ButtonEnabled(dialog, ToolbarCustomizeDlg::ID_RESET));
    ASSERT_TRUE(ButtonEnabled(dialog, ToolbarCustomizeDlg::ID_DEFAULT));
    Press(dialog, ToolbarCustomizeDlg::ID_DEFAULT);
    EXPECT_FALSE(ButtonEnabled(dialog, ToolbarCustomizeDlg::ID_DEFAULT));
    frame->EndCustomize(dialog.Layout());
    EXPECT_EQ(frame->ShownCommands(), kAssembled);
  }
  GetOperatorKey().SetString("Toolbar", "4501,x");
  frame->LoadToolbarStates();
  EXPECT_EQ(frame->ShownCommands(), kAssembled);
}

// Every menu item of a command checked against the toolbar: the button's
// picture when the command is on the toolbar, none otherwise.
void ExpectMenuPictures(MainFrame& frame, wxMenuBar& bar, const char* when) {
  const std::map<int, wxBitmap> toolbar = frame.ToolbarBitmaps();
  for (int command : {1001, 1002, 1003, 4501, 4502, 6402, kCmdToolSettings}) {
    wxMenuItem* item = bar.FindItem(ToWxId(command));
    if (item == nullptr) continue;
    auto button = toolbar.find(command);
    if (button == toolbar.end())
      EXPECT_FALSE(item->GetBitmap().IsOk()) << when << ": " << command;
    else
      EXPECT_TRUE(SamePicture(item->GetBitmap(), button->second)) << when << ": " << command;
  }
}

TEST_F(MainFrameTest, MenuPicturesFollowTheToolbar) {
  wxMenuBar* bar = frame->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  ExpectMenuPictures(*frame, *bar, "loaded");
  ASSERT_TRUE(bar->FindItem(ToWxId(1002))->GetBitmap().IsOk());

  // A document window with a menu of its own is open while the user
  // customises.
  auto* docFrame = new wxFrame(frame, wxID_ANY, "Spectrum");
  auto* docBar = new wxMenuBar;
  auto* popup = new wxMenu;
  popup->Append(ToWxId(4501), "&Start");
  popup->Append(ToWxId(6402), "&Run assay");
  popup->Append(ToWxId(1002), "&Open");
  docBar->Append(popup, "&Spectrum");
  docFrame->SetMenuBar(docBar);
  auto* docTemplate = new wxDocTemplate(&manager, "Spectrum", "*.eds", "", "eds", "Spectrum Doc", "Spectrum View",
                                        nullptr, nullptr);
  auto* doc = new wxDocument;
  doc->SetDocumentTemplate(docTemplate);
  manager.AddDocument(doc);
  struct PlainView : wxView {
    void OnDraw(wxDC*) override {}
  };
  auto* view = new PlainView;
  view->SetDocument(doc);
  view->SetFrame(docFrame);

  frame->EndCustomize({6402, 0, 4501});
  ExpectMenuPictures(*frame, *bar, "customised");
  ExpectMenuPictures(*frame, *docBar, "document menu");
  EXPECT_FALSE(bar->FindItem(ToWxId(1002))->GetBitmap().IsOk());
  EXPECT_TRUE(bar->FindItem(ToWxId(6402))->GetBitmap().IsOk());
  // Menu items keep their order when their pictures change.
  EXPECT_EQ(popup->FindItemByPosition(1)->GetId(), ToWxId(6402));

  // A menu made later takes the pictures kept from the last load.
  wxMenuBar later;
  auto* laterPopup = new wxMenu;
  laterPopup->Append(ToWxId(4501), "&Start");
  later.Append(laterPopup, "&Harvest");
  GetApp().ApplyMenuImages(later);
  ExpectMenuPictures(*frame, later, "later menu");

  view->SetFrame(nullptr);
  delete view;  // and with it the document
  docFrame->Destroy();
}

TEST_F(MainFrameTest, StatusBarHasFivePanesAndShowsTheStatusText) {
  MyStatusBar* bar = frame->StatusBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(frame->GetStatusBar(), bar);
  ASSERT_EQ(bar->GetFieldsCount(), 5);
  EXPECT_EQ(bar->GetStatusWidth(0), -1);  // stretches
  EXPECT_EQ(bar->GetStatusStyle(0), wxSB_FLAT);
  EXPECT_EQ(bar->GetStatusWidth(1), 260);
  for (int pane = 2; pane < 5; ++pane) {
    EXPECT_GE(bar->GetStatusWidth(pane), bar->GetTextExtent("SCRL").x / 2) << pane;
    EXPECT_EQ(bar->GetStatusStyle(pane), wxSB_NORMAL) << pane;
  }

  GetApp().SetTopWindow(frame);
  GetApp().StatusText("Acquiring spectrum");
  EXPECT_EQ(bar->GetStatusText(1), "Acquiring spectrum");
  EXPECT_EQ(bar->GetStatusText(0), "");

  struct Case {
    bool caps, num, scroll;
    const char* texts[3];
  };
  for (Case c : {Case{true, false, true, {"CAP", "", "SCRL"}}, Case{false, true, false, {"", "NUM", ""}}}) {
    frame->UpdateIndicators(c.caps, c.num, c.scroll);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bar->GetStatusText(2 + i), c.texts[i]) << i;
  }
}

}  // namespace
