// Users in the settings store: reading the list, the current user, renames
// that move a subtree only into a free key, and names that compare as the
// store compares key names.
#include <gtest/gtest.h>

#include <filesystem>

#include "kolmmfc/reghelpers.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "velrix/users.h"

using namespace velrix;
using platform::RegKey;

namespace {
class UsersTest : public ::testing::Test {
protected:
  // The store is shared by all tests in the process, so it is reset before each one, and the users
  // key lies under a path named after the test.
  void SetUp() override {
    platform::Registry::ResetForTests();
    const std::string path = std::string("Software\\UserTests\\") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    users = RegKey::Create(platform::Hive::CurrentUser, path + "\\Users");
  }
  OperatorRecord User(const std::string& name) {
    OperatorRecord r;
    r.name = name;
    return r;
  }
  RegKey users;
};
}  // namespace

TEST(UserNames, CompareAsKeysDo) {
  EXPECT_TRUE(SameUserName("Lab1", "lab1"));
  // Case is ignored beyond ASCII too: these are the UTF-8 forms of an upper and a lower case e
  // with an acute accent.
  EXPECT_TRUE(SameUserName("\xC3\x89mile", "\xC3\xA9mile"));
  EXPECT_FALSE(SameUserName("Lab1", "Lab2"));
  // A backslash separates levels in a registry path, so such a name would address a nested key.
  // The anonymous user's name is reserved in any case, and control characters such as a tab are
  // refused.
  for (const char* bad : {"", "a\\b", "a/b", "Anonymous", "anonymous", "tab\there"})
    EXPECT_FALSE(IsValidNewUserName(bad)) << bad;
  EXPECT_TRUE(IsValidNewUserName("Lab 1"));
}

TEST_F(UsersTest, DefaultUserWithoutKeyReadsAsAnonymous) {
  // The default user is only a name; with no key behind it, reading falls back to the anonymous
  // user, which is in the list even when the store has no users.
  WriteKeyString(users, "Default User", "ghost");
  SystemStruct s;
  s.ReadINI(users);
  ASSERT_EQ(s.GetNumOperators(), 1u);
  EXPECT_EQ(s.currentUser, "anonymous");
  EXPECT_TRUE(s.GetCurrentOperator().IsAnonymous());
}

TEST_F(UsersTest, ReadWriteAndClamp) {
  OperatorRecord a = User("Alice");
  a.folder = "/data/alice";
  a.enableDatabase = true;
  a.quickDriftPasteAction = 1;
  ASSERT_TRUE(a.WriteINI(users));
  SystemStruct s;
  // The name is stored in another case than the key. The lookup still finds the user, and the
  // record keeps the key's spelling, "Alice". The anonymous user comes first, so Alice has index
  // 1.
  s.currentUser = "alice";
  s.WriteINICurrentUser(users);
  s.ReadINI(users);
  ASSERT_EQ(s.GetNumOperators(), 2u);
  EXPECT_EQ(s.GetCurrentOperator().name, "Alice");
  EXPECT_FALSE(s.GetCurrentOperator() != a);
  EXPECT_EQ(s.FindOperator("ALICE"), 1);
  EXPECT_TRUE(s.HasOperator("anonymous"));

  // Stored actions are clamped to 0 to 2 on reading: 7 becomes 2 and -3 becomes 0.
  const struct { int stored, read; } clamp[] = {{7, 2}, {-3, 0}, {1, 1}};
  for (auto c : clamp) {
    RegKey k = users.CreateSub("Alice");
    WriteKeyInt(k, "Action on Quick Drift with spectrum paste", c.stored);
    OperatorRecord r;
    ASSERT_TRUE(r.ReadINI(users, "Alice"));
    EXPECT_EQ(r.quickDriftPasteAction, c.read);
  }
  OperatorRecord missing;
  EXPECT_FALSE(missing.ReadINI(users, "nobody"));
}

// An empty list and an unknown current name both yield the anonymous user, so callers get a record
// in either case; Bob is not picked merely because he exists.
TEST_F(UsersTest, CurrentOperatorFallbacks) {
  SystemStruct empty;
  EXPECT_EQ(empty.GetCurrentOperator().name, "anonymous");
  SystemStruct s;
  s.users = {User("anonymous"), User("Bob")};
  s.currentUser = "anonymous";
  EXPECT_TRUE(s.GetCurrentOperator().IsAnonymous());
  s.currentUser = "nobody";
  EXPECT_TRUE(s.GetCurrentOperator().IsAnonymous());
}

TEST_F(UsersTest, RenameMovesTheSubtreeIntoAFreeKeyOnly) {
  OperatorRecord a = User("Alice");
  a.WriteINI(users);
  // A subkey below the user shows whether a rename carries the whole subtree along, not just the
  // user's own values.
  users.CreateSub("Alice\\Detector").SetString("Detector", "SDD");
  OperatorRecord c = User("Carol");
  c.WriteINI(users);

  OperatorRecord renamed = a;
  renamed.name = "Carol";  // an existing user: never merged
  EXPECT_FALSE(renamed.UpdateName(users, "Alice"));
  // A refused rename must leave the source subtree in place.
  EXPECT_TRUE(users.OpenSub("Alice\\Detector").IsOpen());

  renamed.name = "Ann";
  ASSERT_TRUE(renamed.UpdateName(users, "Alice"));
  EXPECT_FALSE(users.OpenSub("Alice").IsOpen());
  EXPECT_EQ(users.OpenSub("Ann\\Detector").GetString("Detector").value_or(""), "SDD");

  renamed.name = "a\\b";
  // UpdateName and WriteINI each check the name themselves, so neither can create a nested key.
  EXPECT_FALSE(renamed.UpdateName(users, "Ann"));
  EXPECT_FALSE(renamed.WriteINI(users));
}

TEST_F(UsersTest, RemovedUsersAndTheAnonymousKey) {
  SystemStruct s;
  s.users = {User("anonymous"), User("Dan")};
  s.currentUser = "Dan";
  s.WriteINI(users, {});
  EXPECT_TRUE(users.OpenSub("Dan").IsOpen());
  // Dan leaves the list and is no longer the current user; his key is then named in the second
  // argument, which lists the users to delete.
  s.users.pop_back();
  s.currentUser = "anonymous";
  // Removing any case of "anonymous" never deletes the anonymous user.
  s.WriteINI(users, {"Dan", "ANONYMOUS"});
  EXPECT_FALSE(users.OpenSub("Dan").IsOpen());
  EXPECT_TRUE(users.OpenSub("anonymous").IsOpen());
}

TEST(OperatorStruct, ArchiveAndRegistry) {
  platform::Archive expected;
  // The notes come before the name in the stored form, and 1 is the version that is read and
  // written.
  expected << int32_t{1} << std::string("notes") << std::string("Eve");
  platform::Archive in(expected.Buffer());
  OperatorStruct o;
  o.Serialize(in);
  EXPECT_EQ(o.name, "Eve");
  EXPECT_EQ(o.notes, "notes");
  platform::Archive out;
  o.Serialize(out);
  EXPECT_EQ(out.Buffer(), expected.Buffer());
  // Only the version number is stored, so the error has to come from the version check.
  platform::Archive v2;
  v2 << int32_t{2};
  platform::Archive bad(v2.TakeBuffer());
  try {
    o.Serialize(bad);
    FAIL();
  } catch (const platform::ArchiveError& e) {
    EXPECT_EQ(e.cause(), platform::ArchiveError::badIndex);
    EXPECT_EQ(e.name(), "OperatorStructSerialize");
  }
  platform::Registry::ResetForTests();
  RegKey key = RegKey::Create(platform::Hive::CurrentUser, "Software\\UserTests\\Operator");
  o.WriteINI(key);
  OperatorStruct r;
  r.ReadINI(key);
  EXPECT_EQ(r, o);
}

// The multi-layer calibrations' default folder is spelt right; where only
// the folder of the earlier misspelt name exists, that one stays the
// default so that the calibrations kept in it are still found.
TEST(OperatorStruct, MultiLayerCalibrationsFolderKeepsAnEarlierOne) {
  const std::filesystem::path documents = platform::DocumentsFolder();
  const std::filesystem::path misspelt = documents / "Mulit-Layer Calibration Files";
  const std::filesystem::path right = documents / "Multi-Layer Calibration Files";
  // These stop the test before it creates anything if either folder already exists, because the
  // removal at the end would otherwise touch folders that the test did not make.
  ASSERT_FALSE(std::filesystem::exists(misspelt));
  ASSERT_FALSE(std::filesystem::exists(right));
  // The default is worked out anew for each record, so a fresh one is built after each change on
  // disk: with neither folder the right name wins, with only the misspelt one that is kept, and
  // with both the right one wins again.
  EXPECT_EQ(OperatorRecord().multiLayerCalFolder, right.string());
  std::filesystem::create_directories(misspelt);
  EXPECT_EQ(OperatorRecord().multiLayerCalFolder, misspelt.string());
  std::filesystem::create_directories(right);
  EXPECT_EQ(OperatorRecord().multiLayerCalFolder, right.string());
  std::filesystem::remove(misspelt);
  std::filesystem::remove(right);
}
