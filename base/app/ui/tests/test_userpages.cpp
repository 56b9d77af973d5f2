// The Users page, the User Settings dialog and the User Notes page, driven
// on a hidden frame with the settings store of the test.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include "kolmmfc/reghelpers.h"
#include "kolmmfc/richruns.h"
#include "kolmmfc/ui/richtext.h"
#include "velrix/context.h"
#include "velrix/pages/userpages.h"
#include "velrix/pages/userpagesresources.h"

using namespace velrix;
using namespace velrix::pages;
namespace fs = std::filesystem;

namespace {

// The page gets the addresses of stored and removed, so a test reads from these members what the
// page hands back. Pages and dialogs are children of frame and go with it, so no test deletes
// them.
class UserPagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Emptied before the key path is set, so values of an earlier test cannot show up in this one.
    // The path also ends in the test's name, which gives each test its own key.
    platform::Registry::ResetForTests();
    SetAppKeyPath(std::string("Software\\Halvex\\PagesTest\\") +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    frame = new wxFrame(nullptr, wxID_ANY, "host");
    // The process id keeps two runs at the same time apart. Tests in one process reuse the path,
    // which works because TearDown removes the folder.
    dir = fs::temp_directory_path() / ("userpages_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    frame->Destroy();
    // With an error_code remove_all reports a failure instead of throwing, so a leftover file does
    // not fail a test.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Stores a user with one extra setting below its key.
  void StoreUser(const std::string& name, const std::string& folder) {
    OperatorRecord r;
    r.name = name;
    r.folder = folder;
    ASSERT_TRUE(r.WriteINI());
    platform::RegKey users = GetUsersKey();
    // The value sits one key below the user's own, so it survives a rename only if the whole
    // subtree moves, not just the fields of the record.
    platform::RegKey graph = GetKeySubKey(GetKeySubKey(users, name), "Graph Settings");
    WriteKeyInt(graph, "Graph Axis Thickness", 30);
  }
  void SetCurrent(const std::string& name) {
    platform::RegKey users = GetUsersKey();
    WriteKeyString(users, "Default User", name);
  }
  SystemStruct Stored() {
    // Read into a fresh struct, so the result shows what the registry holds and not what the
    // member stored has in memory.
    SystemStruct s;
    s.ReadINI();
    return s;
  }
  // A page whose dialogs are answered by the test.
  OperatorsPage* MakePage(OperatorsPage::UserEditor editor, int removeAnswer = wxYES) {
    UserDlgServices services;
    // The page keeps this callback after MakePage has returned, so the answer is captured by
    // value. Every message gets the same answer, and its text is kept for the test.
    services.message = [this, removeAnswer](wxWindow*, const wxString& text, long) {
      messages.push_back(text);
      return removeAnswer;
    };
    return new OperatorsPage(frame, &stored, &removed, services, std::move(editor));
  }
  std::vector<std::string> Names(const OperatorsPage& page) {
    std::vector<std::string> names;
    for (long i = 0; i < page.List()->GetItemCount(); ++i) names.push_back(page.List()->GetItemText(i).utf8_string());
    return names;
  }

  wxFrame* frame = nullptr;
  fs::path dir;
  SystemStruct stored;
  std::vector<std::string> removed;
  std::vector<wxString> messages;
};

OperatorsPage::UserEditor Rename(std::string name, std::string folder = "") {
  // Replaces the user dialog and returns true, as if closed with OK. It ignores the name test, so
  // callers must pass a free name. An empty folder leaves the record's folder alone.
  return [name, folder](wxWindow*, OperatorRecord& r, bool, std::function<bool(const std::string&)>) {
    r.name = name;
    if (!folder.empty()) r.folder = folder;
    return true;
  };
}

}  // namespace

TEST_F(UserPagesTest, AddedUserIsStoredOnOkAndCanBeMadeCurrent) {
  stored = Stored();
  OperatorsPage* page = MakePage(Rename("Lab1", "/data/lab1/"));
  // With nothing stored the list still holds "anonymous" in row 0, so the first added user lands
  // in row 1.
  ASSERT_EQ(Names(*page), (std::vector<std::string>{"anonymous"}));
  EXPECT_EQ(page->MarkedItem(), 0);
  page->OnAdd();
  ASSERT_EQ(Names(*page), (std::vector<std::string>{"anonymous", "Lab1"}));
  EXPECT_EQ(page->List()->GetItemText(1, 1), "/data/lab1/");
  // Nothing is written before the sheet closes with OK.
  EXPECT_EQ(Stored().GetNumOperators(), 1u);

  page->MarkCurrent(1);
  // The check boxes act as a single choice: marking row 1 must clear row 0.
  EXPECT_FALSE(page->List()->IsItemChecked(0));
  // Saving takes two steps: the transfer puts the page's working list into stored, then WriteINI
  // writes stored to the registry.
  ASSERT_TRUE(page->TransferDataFromWindow());
  stored.WriteINI(removed);
  const SystemStruct back = Stored();
  ASSERT_EQ(back.GetNumOperators(), 2u);
  EXPECT_EQ(back.currentUser, "Lab1");
  EXPECT_EQ(back.GetCurrentOperator().folder, "/data/lab1/");
}

TEST_F(UserPagesTest, RenamingTheCurrentUserMovesItsSettingsAtOnce) {
  StoreUser("Alice", "/a/");
  StoreUser("Bob", "/b/");
  SetCurrent("Alice");
  stored = Stored();
  OperatorsPage* page = MakePage(Rename("Alicia"));
  const long alice = page->List()->FindItem(-1, "Alice");
  // Row 0 belongs to "anonymous" and FindItem returns -1 for a missing name, so this rules out
  // both.
  ASSERT_GE(alice, 1);
  EXPECT_EQ(page->MarkedItem(), alice);
  page->Select(alice);
  page->OnProperties();

  // Without OK on the sheet: the subtree moved and "Default User" follows.
  platform::RegKey users = GetUsersKey();
  EXPECT_FALSE(OpenKeySubKey(users, "Alice").IsOpen());
  platform::RegKey moved = OpenKeySubKey(OpenKeySubKey(users, "Alicia"), "Graph Settings");
  // The default of 0 differs from the 30 written by StoreUser, so a lost value cannot pass.
  EXPECT_EQ(GetKeyInt(moved, "Graph Axis Thickness", 0), 30);
  EXPECT_EQ(GetKeyString(users, "Default User", ""), "Alicia");
  EXPECT_EQ(page->List()->GetItemText(alice), "Alicia");
  EXPECT_EQ(page->MarkedItem(), alice);
  EXPECT_EQ(page->Working().currentUser, "Alicia");
  // No transfer was made, yet stored must follow too. Otherwise cancelling the sheet would leave
  // it naming a user whose key is gone.
  EXPECT_EQ(stored.currentUser, "Alicia");
}

TEST_F(UserPagesTest, PropertiesOffersTheNameTestAndLocksAnonymous) {
  StoreUser("Alice", "/a/");
  StoreUser("Bob", "/b/");
  stored = Stored();
  struct Seen {
    bool editable;
    bool ownNameTaken, otherNameTaken, otherCaseTaken;
  } seen{};
  OperatorsPage* page = MakePage([&](wxWindow*, OperatorRecord& r, bool editable, auto taken) {
    // The name test is tried while the editor runs. The user's own name must count as free, or OK
    // without a rename would be refused.
    seen = {editable, taken(r.name), taken("Bob"), taken("BOB")};
    // Returning false acts as Cancel, so the list is the same for the second call below.
    return false;
  });
  page->Select(page->List()->FindItem(-1, "Alice"));
  page->OnProperties();
  EXPECT_TRUE(seen.editable);
  EXPECT_FALSE(seen.ownNameTaken);
  EXPECT_TRUE(seen.otherNameTaken);
  // Names are settings keys, which ignore case.
  EXPECT_TRUE(seen.otherCaseTaken);

  page->Select(0);
  page->OnProperties();
  // The first call left editable true, so false here can only come from the second call.
  EXPECT_FALSE(seen.editable);
}

TEST_F(UserPagesTest, RemovingTheCurrentUserMarksTheOneAbove) {
  StoreUser("Alice", "/a/");
  StoreUser("Bob", "/b/");
  SetCurrent("Bob");
  stored = Stored();
  OperatorsPage* page = MakePage(Rename("unused"));
  const long bob = page->List()->FindItem(-1, "Bob");
  page->Select(bob);
  EXPECT_TRUE(page->FindWindow(IDC_USERS_REMOVE)->IsEnabled());
  page->OnRemove();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], PageString(kIdsConfirmRemoveUser));
  EXPECT_EQ(Names(*page), (std::vector<std::string>{"anonymous", "Alice"}));
  // The rows were anonymous, Alice, Bob; removing Bob from row 2 moves the mark to row 1, Alice.
  EXPECT_EQ(page->MarkedItem(), bob - 1);
  // The key goes only with OK.
  EXPECT_TRUE(OpenKeySubKey(GetUsersKey(), "Bob").IsOpen());
  ASSERT_TRUE(page->TransferDataFromWindow());
  // Stored users missing from the list are not enough: removed carries the names whose keys
  // WriteINI has to delete.
  stored.WriteINI(removed);
  EXPECT_FALSE(OpenKeySubKey(GetUsersKey(), "Bob").IsOpen());
  EXPECT_EQ(Stored().currentUser, "Alice");
}

TEST_F(UserPagesTest, AnonymousStaysAndAnsweringNoKeepsTheUser) {
  StoreUser("Alice", "/a/");
  stored = Stored();
  OperatorsPage* page = MakePage(Rename("unused"), wxNO);
  page->Select(0);
  EXPECT_FALSE(page->FindWindow(IDC_USERS_REMOVE)->IsEnabled());
  EXPECT_TRUE(page->FindWindow(IDC_USERS_PROPERTIES)->IsEnabled());
  // Called directly, past the disabled button: the handler itself must refuse row 0, and without
  // asking first.
  page->OnRemove();
  EXPECT_TRUE(messages.empty());
  page->Select(1);
  page->OnRemove();
  EXPECT_EQ(Names(*page), (std::vector<std::string>{"anonymous", "Alice"}));
  // A name left here would cost the user its key at the next WriteINI, even though the answer was
  // No.
  EXPECT_TRUE(removed.empty());
}

TEST_F(UserPagesTest, UserDialogStoresTheEditedValuesOnlyWhenTheChecksPass) {
  OperatorRecord record;
  record.name = "Lab";
  // SetUp creates only dir, so this folder is missing and Apply has to offer to create it.
  record.folder = (dir / "spectra").string();
  record.sourceFolder = (dir / "sources").string();
  record.elementDatabase = (dir / "atomdatav6.edb").string();
  std::vector<wxString> shown;
  UserDlgServices services;
  services.message = [&](wxWindow*, const wxString& text, long) {
    shown.push_back(text);
    return wxYES;
  };
  // Creates an empty file, so the test can check on disk that the build took place. It succeeds
  // only if both opening and closing do.
  services.buildDatabase = [](const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    return f && std::fclose(f) == 0;
  };
  UserDlg dlg(frame, &record, true, [](const std::string& n) { return n == "Bob"; }, services);
  EXPECT_EQ(dlg.Text(IDC_USER_NAME)->GetValue(), "Lab");
  EXPECT_FALSE(dlg.FindWindow(IDC_USER_DATABASE)->IsEnabled());
  EXPECT_FALSE(dlg.FindWindow(IDC_USER_ACQFOLDER)->IsEnabled());

  // ChangeValue sets the text without sending a text event.
  dlg.Text(IDC_USER_NAME)->ChangeValue("Bob");
  EXPECT_FALSE(dlg.Apply());
  EXPECT_EQ(dlg.FailedControl(), IDC_USER_NAME);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], PageString(kIdsNameExists));
  // The record keeps its old name, because a failed check must leave it untouched.
  EXPECT_EQ(record.name, "Lab");

  // Enabling the database proposes the file in the user's folder.
  dlg.Text(IDC_USER_NAME)->ChangeValue("Lab2");
  dlg.Check(IDC_ENABLE_DATABASE)->SetValue(true);
  // SetValue on a check box sends no event, so the handler is called by hand. The same holds for
  // OnUseRegistry below.
  dlg.OnEnableDatabase();
  EXPECT_TRUE(dlg.FindWindow(IDC_PRESERVE_RANGES)->IsEnabled());
  const std::string proposed = (dir / "spectra" / "Database.db").string();
  EXPECT_EQ(dlg.Text(IDC_USER_DATABASE)->GetValue().utf8_string(), proposed);
  dlg.Check(IDC_USE_REGISTRY)->SetValue(false);
  dlg.OnUseRegistry();
  EXPECT_TRUE(dlg.FindWindow(IDC_USER_CALFOLDER)->IsEnabled());
  // Switched back on so that Apply does not examine the operational folders, which are not filled
  // in here.
  dlg.Check(IDC_USE_REGISTRY)->SetValue(true);
  dlg.OnUseRegistry();

  // Every question answered Yes: the folders are created, the database
  // built, the missing database of the elements accepted.
  shown.clear();
  EXPECT_TRUE(dlg.Apply());
  EXPECT_EQ(record.name, "Lab2");
  EXPECT_TRUE(record.enableDatabase);
  EXPECT_EQ(record.database, proposed);
  EXPECT_TRUE(fs::is_directory(dir / "spectra"));
  EXPECT_TRUE(fs::exists(proposed));
  // The folder was entered without a trailing separator; Apply stores it with one.
  EXPECT_EQ(record.folder, (dir / "spectra").string() + "/");
  // The database of the elements is checked last, so its question is the last text shown.
  EXPECT_EQ(shown.back(), PageString(kIdsElementDatabaseMissing));
}

TEST_F(UserPagesTest, UserDialogKeepsAnExistingDatabaseTextAndLocksTheName) {
  OperatorRecord record;
  record.name = "anonymous";
  record.database = "/keep/this.db";
  UserDlg dlg(frame, &record, false, [](const std::string&) { return false; });
  EXPECT_FALSE(dlg.Text(IDC_USER_NAME)->IsEnabled());
  dlg.Check(IDC_ENABLE_DATABASE)->SetValue(true);
  dlg.OnEnableDatabase();
  // A proposal is made only for an empty field; a path already there stays.
  EXPECT_EQ(dlg.Text(IDC_USER_DATABASE)->GetValue(), "/keep/this.db");
}

TEST_F(UserPagesTest, NotesPageKeepsTheRichTextAndNamesAnAnonymousOperator) {
  const std::vector<RichRun> runs = {{"Fe K", false, 0, 0}, {"a", true, 0, 0}, {" 2", false, 60, 160},
                                     {"\nsecond line", false, 0, 0}};
  OperatorStruct record;
  record.notes = WriteRichRTF(runs, "Arial", 200);

  UserNotesDlg* page = GetEditPage(record, frame);
  EXPECT_EQ(page->ShownName(), "anonymous");
  EXPECT_EQ(RunsText(GetRichRuns(*page->Editor())), RunsText(runs));
  ASSERT_TRUE(page->TransferDataFromWindow());
  EXPECT_EQ(record.name, "anonymous");
  // The page may write the RTF differently from WriteRichRTF, so the first pass is compared by its
  // runs. From then on the text must stay the same to the byte.
  const std::string once = record.notes;
  // Hides the fixture's member of the same name.
  const std::vector<RichRun> stored = ReadRichRuns(once);
  EXPECT_EQ(RunsText(stored), RunsText(runs));
  bool symbol = false, raised = false;
  // Searches all runs instead of fixed positions, so the result does not depend on how the reader
  // splits the text.
  for (const RichRun& r : stored) symbol |= r.symbol, raised |= r.offsetTwips > 0;
  EXPECT_TRUE(symbol);
  EXPECT_TRUE(raised);

  // Opening and closing again changes nothing.
  UserNotesDlg* again = GetEditPage(record, frame);
  ASSERT_TRUE(again->TransferDataFromWindow());
  EXPECT_EQ(record.notes, once);
}

TEST_F(UserPagesTest, NotesPageShowsTheOperatorName) {
  OperatorStruct record;
  record.name = "Lab 1";
  UserNotesDlg* page = GetEditPage(record, frame);
  EXPECT_EQ(page->ShownName(), "Lab 1");
  EXPECT_EQ(page->FindWindow(IDC_NOTES_NAME)->GetLabel(), "Lab 1");
  EXPECT_NE(page->ToolBar()->FindById(ID_RTF_SUPERSCRIPT), nullptr);
  ASSERT_TRUE(page->TransferDataFromWindow());
  EXPECT_EQ(record.name, "Lab 1");
}
