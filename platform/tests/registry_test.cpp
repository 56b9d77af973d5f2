/*
 * Tests the registry store against real files in a temporary folder. Keys are opened or created
 * per hive, changed in memory and written by Flush, by closing a key while automatic flushing is
 * on, or at exit; ResetForTests makes the next use read the files again. On that base the tests
 * cover value types, name rules, deletion, copying, damaged files, and several processes or
 * threads sharing one store. Forked children reset first, so they do not work on memory inherited
 * from the parent.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/safefile.h"
#include "temp_folder.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Gives each test its own settings folder and a freshly read store. The registry state belongs to
// the whole process, so whatever a test switches, such as automatic flushing or the problem
// handler, is put back in TearDown.
class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* old = std::getenv("VELRIX_CONFIG_DIR");
    oldDir_ = old ? old : "";
    // The folder must be set before the reset, so that the next use of the store looks in the
    // temporary folder and not in the user's own settings.
    setenv("VELRIX_CONFIG_DIR", dir_.path().c_str(), 1);
    Registry::ResetForTests();
    Registry::SetProblemHandler([](const std::string&) {});
  }
  void TearDown() override {
    Registry::SetAutoFlush(true);
    Registry::ResetForTests();
    Registry::SetProblemHandler(nullptr);
    setenv("VELRIX_CONFIG_DIR", oldDir_.c_str(), 1);
  }
  // Drops the memory so that the next use reads the files again.
  static void Restart() {
    // Saving comes first, so that what a test sees after the reset can only have come from the
    // file.
    ASSERT_TRUE(Registry::Flush());
    Registry::ResetForTests();
  }
  fs::path UserFile() const { return dir_ / "user.reg"; }

  TempFolder dir_;
  std::string oldDir_;
};

const char* kApp = "Software\\Halvex\\VelrixEDS";

}  // namespace

TEST_F(RegistryTest, TypedValuesSurviveTheFile) {
  // Larger than 65,535 bytes, so a 16-bit length would not hold it. The pattern changes from byte
  // to byte, so lost or shifted data shows in the comparison.
  std::vector<uint8_t> big(70000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  {
    RegKey k = RegKey::Create(Hive::CurrentUser, kApp);
    ASSERT_TRUE(k.IsWritable());
    // Quotes, a backslash, a line break and a tab all mean something in a text file of quoted
    // lines, so each must be escaped on writing and restored on reading.
    EXPECT_TRUE(k.SetString("Name", "Fe K\xCE\xB1 \"quoted\" \\ back\nline\ttab"));
    EXPECT_TRUE(k.SetString("Empty", ""));
    // The empty name is a valid one and holds the key's default value.
    EXPECT_TRUE(k.SetString("", "default value"));
    EXPECT_TRUE(k.SetDWord("Channels", 0xFFFFFFFFu));
    EXPECT_TRUE(k.SetBinary("Gain", std::vector<uint8_t>{0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0x34, 0x40}));
    EXPECT_TRUE(k.SetBinary("Nothing", {}));
    EXPECT_TRUE(k.SetBinary("Big", big));
    EXPECT_TRUE(k.SetMultiString("List", {"a", "b c", "\xC2\xB5"}));
    EXPECT_TRUE(k.SetMultiString("NoItems", {}));
    // SetValue stores raw bytes under the stated type without checking that they fit it. The zero
    // in the middle would end a C string, so the value must travel by length.
    EXPECT_TRUE(k.SetValue("Odd string", ValueType::String, std::vector<uint8_t>{'a', 0, 'b'}));
    EXPECT_TRUE(k.SetValue("Short dword", ValueType::DWord, std::vector<uint8_t>{1, 2}));
    // The name holds the characters that end a name or a key heading in the file, and a control
    // character.
    EXPECT_TRUE(k.SetString("Name=with]odd\x01chars", "x"));
    RegKey sub = k.CreateSub("50% [test]\\Deeper");
    EXPECT_TRUE(sub.SetDWord("Level", 2));
  }
  Restart();

  RegKey k = RegKey::Open(Hive::CurrentUser, kApp);
  ASSERT_TRUE(k.IsOpen());
  EXPECT_FALSE(k.IsWritable());
  EXPECT_EQ(k.GetString("Name"), "Fe K\xCE\xB1 \"quoted\" \\ back\nline\ttab");
  EXPECT_EQ(k.GetString("Empty"), "");
  EXPECT_EQ(k.GetString(""), "default value");
  EXPECT_EQ(k.GetDWord("Channels"), 0xFFFFFFFFu);
  EXPECT_EQ(k.GetBinary("Gain")->size(), 8u);
  // An empty value is present with no bytes, which differs from the missing result that an absent
  // name gives.
  EXPECT_EQ(k.GetBinary("Nothing"), std::vector<uint8_t>{});
  EXPECT_EQ(k.GetBinary("Big"), big);
  EXPECT_EQ(k.GetMultiString("List"), (std::vector<std::string>{"a", "b c", "\xC2\xB5"}));
  EXPECT_EQ(k.GetMultiString("NoItems"), std::vector<std::string>{});
  ValueType t;
  std::vector<uint8_t> d;
  ASSERT_TRUE(k.QueryValue("Odd string", t, d));
  EXPECT_EQ(t, ValueType::String);
  EXPECT_EQ(d, (std::vector<uint8_t>{'a', 0, 'b'}));
  ASSERT_TRUE(k.QueryValue("Short dword", t, d));
  EXPECT_EQ(d.size(), 2u);
  // The type is right but two bytes do not make a 32-bit number, so the getter refuses while
  // QueryValue still hands out the bytes.
  EXPECT_FALSE(k.GetDWord("Short dword"));
  EXPECT_EQ(k.GetString("Name=with]odd\x01chars"), "x");
  EXPECT_EQ(k.OpenSub("50% [test]\\Deeper").GetDWord("Level"), 2u);
  // Each getter answers only for its own type.
  EXPECT_FALSE(k.GetString("Channels"));
  EXPECT_FALSE(k.GetDWord("Gain"));
  EXPECT_FALSE(k.GetBinary("Name"));
  EXPECT_FALSE(k.GetString("Missing"));
}

TEST_F(RegistryTest, OpenNeedsAnExistingKeyAndIsReadOnly) {
  // Open never creates: the key is still absent after this call, and only Create makes it.
  EXPECT_FALSE(RegKey::Open(Hive::CurrentUser, kApp).IsOpen());
  RegKey created = RegKey::Create(Hive::CurrentUser, kApp);
  ASSERT_TRUE(created.IsOpen());
  created.Close();
  RegKey ro = RegKey::Open(Hive::CurrentUser, kApp);
  ASSERT_TRUE(ro.IsOpen());
  EXPECT_FALSE(ro.SetDWord("x", 1));
  EXPECT_FALSE(ro.CreateSub("Sub").IsOpen());
  // The empty path means the key itself; even that is refused on a handle that came from Open.
  EXPECT_FALSE(ro.DeleteTree(""));
  EXPECT_FALSE(ro.OpenSub("Missing").IsOpen());
  // Hives are separate trees.
  EXPECT_FALSE(RegKey::Open(Hive::LocalMachine, kApp).IsOpen());
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirCase) {
  {
    RegKey k = RegKey::Create(Hive::CurrentUser, "Software\\Halvex");
    k.SetDWord("Last User", 1);
    // This replaces the value written just before, under its first spelling: the listing below
    // shows Last User once, and its number is 2.
    k.SetDWord("LAST USER", 2);
    k.CreateSub("Users").CreateSub("Renée");
    k.SetString("Caf\xC3\xA9", "x");
  }
  RegKey k = RegKey::Open(Hive::CurrentUser, "SOFTWARE\\halvex");
  ASSERT_TRUE(k.IsOpen());
  // The path is given as it was spelled at creation, not as it was asked for here.
  EXPECT_EQ(k.Path(), "Software\\Halvex");
  EXPECT_EQ(k.EnumValues(), (std::vector<std::string>{"Caf\xC3\xA9", "Last User"}));
  EXPECT_EQ(k.GetDWord("last user"), 2u);
  // Case is ignored beyond ASCII too: C3 A9 is the small accented e in UTF-8 and C3 89 the capital
  // one.
  EXPECT_TRUE(k.HasValue("CAF\xC3\x89"));
  // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
  // the escape before it.
  EXPECT_TRUE(k.OpenSub("users\\REN\xC3\x89" "E").IsOpen());
}

TEST_F(RegistryTest, EnumerationIsSortedWithoutRegardToCase) {
  RegKey k = RegKey::Create(Hive::CurrentUser, kApp);
  for (const char* name : {"delta", "Alpha", "charlie", "Bravo", "alpha2"}) {
    k.CreateSub(name);
    k.SetDWord(name, 0);
  }
  // Plain byte order would put Bravo before alpha2, since capitals come first there. Without case,
  // Alpha comes before alpha2 as its prefix, and both come before Bravo.
  const std::vector<std::string> sorted = {"Alpha", "alpha2", "Bravo", "charlie", "delta"};
  EXPECT_EQ(k.EnumSubKeys(), sorted);
  EXPECT_EQ(k.EnumValues(), sorted);
}

TEST_F(RegistryTest, DeleteValueKeyAndTree) {
  RegKey k = RegKey::Create(Hive::CurrentUser, kApp);
  // One call creates all the keys along the path, so Users and Anna exist without being made
  // separately.
  k.CreateSub("Users\\Anna\\Detector").SetDWord("Type", 1);
  k.CreateSub("Leaf").SetDWord("v", 1);
  k.SetDWord("Value", 3);

  EXPECT_TRUE(k.DeleteValue("VALUE"));
  EXPECT_FALSE(k.DeleteValue("Value"));
  EXPECT_FALSE(k.DeleteSubKey("Users"));  // has subkeys
  EXPECT_TRUE(k.DeleteSubKey("leaf"));     // values only
  EXPECT_FALSE(k.DeleteSubKey("Leaf"));
  // Opened before the tree is deleted, to show what becomes of a handle whose key disappears.
  RegKey anna = k.OpenSub("Users\\Anna");
  EXPECT_TRUE(k.DeleteTree("Users"));
  EXPECT_FALSE(k.DeleteTree("Users"));
  EXPECT_TRUE(k.EnumSubKeys().empty());
  // A handle on a deleted key fails from then on.
  EXPECT_FALSE(anna.Exists());
  EXPECT_FALSE(anna.GetDWord("Type"));
  RegKey annaW = RegKey::Create(Hive::CurrentUser, std::string(kApp) + "\\Users\\Anna");
  k.DeleteTree("Users");
  // The write must fail instead of quietly bringing the deleted key back.
  EXPECT_FALSE(annaW.SetDWord("x", 1));
  EXPECT_FALSE(annaW.CreateSub("y").IsOpen());

  // DeleteTree("") empties the key itself.
  k.CreateSub("A\\B");
  k.SetDWord("v", 1);
  EXPECT_TRUE(k.DeleteTree(""));
  EXPECT_TRUE(k.Exists());
  EXPECT_TRUE(k.EnumSubKeys().empty());
  EXPECT_TRUE(k.EnumValues().empty());
  Restart();
  // The emptied key is itself saved, so it still exists after the file is read again, while its
  // subkey A does not.
  EXPECT_TRUE(RegKey::Open(Hive::CurrentUser, kApp).IsOpen());
  EXPECT_FALSE(RegKey::Open(Hive::CurrentUser, std::string(kApp) + "\\A").IsOpen());
}

TEST_F(RegistryTest, CopyTreeReproducesValuesAndSubkeys) {
  RegKey src = RegKey::Create(Hive::CurrentUser, "Src");
  src.SetString("s", "text");
  src.SetBinary("b", std::vector<uint8_t>{1, 2, 3});
  src.CreateSub("One\\Two").SetDWord("d", 7);
  RegKey dst = RegKey::Create(Hive::LocalMachine, "Dst");
  dst.SetDWord("s", 1);      // overwritten
  dst.SetDWord("keep", 9);   // kept
  // The copy merges into the target: s changes from a number to text, type included, and keep
  // stays because the source has no value of that name.
  ASSERT_TRUE(src.CopyTree(dst));
  EXPECT_EQ(dst.GetString("s"), "text");
  EXPECT_EQ(dst.GetBinary("b"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(dst.GetDWord("keep"), 9u);
  EXPECT_EQ(dst.OpenSub("One\\Two").GetDWord("d"), 7u);

  // Into its own subkey: copied once, not without end.
  RegKey inside = src.CreateSub("Copy");
  // The target lies inside the source, so a copy that followed its own output would never end. One
  // and its subkey must arrive, and the nesting must stop before a third Copy.
  ASSERT_TRUE(src.CopyTree(inside));
  EXPECT_TRUE(src.OpenSub("Copy\\One\\Two").IsOpen());
  EXPECT_FALSE(src.OpenSub("Copy\\Copy\\Copy").IsOpen());
  EXPECT_FALSE(src.CopyTree(RegKey::Open(Hive::LocalMachine, "Dst")));  // read-only destination

  src.Close();
  dst.Close();
  inside.Close();
  Restart();
  EXPECT_EQ(RegKey::Open(Hive::LocalMachine, "Dst\\One\\Two").GetDWord("d"), 7u);
  EXPECT_TRUE(fs::exists(dir_ / "machine.reg"));
}

TEST_F(RegistryTest, FileIsReadableText) {
  {
    // The key closes at the end of this scope and automatic flushing is on, so the file can be
    // read below without a call to Flush.
    RegKey k = RegKey::Create(Hive::CurrentUser, kApp);
    k.SetString("Name", "Anna");
    k.SetDWord("Count", 10);
    k.SetBinary("Data", std::vector<uint8_t>{0x01, 0xFF});
  }
  EXPECT_EQ(Registry::HiveFile(Hive::CurrentUser), UserFile());
  std::string text;
  ASSERT_TRUE(ReadWholeFile(UserFile(), text));
  // Values appear in name order, not in the order they were set: Count, Data, Name. The number 10
  // is written as eight hexadecimal digits, 0000000a, and binary data as pairs separated by
  // commas.
  EXPECT_NE(text.find("[Software\\Halvex\\VelrixEDS]\n\"Count\"=dword:0000000a\n\"Data\"=hex:01,ff\n\"Name\"=\"Anna\"\n"),
            std::string::npos)
      << text;
}

TEST_F(RegistryTest, DamagedFileIsReportedAndKeptAside) {
  struct Case {
    const char* what;
    std::string text;
  };
  // The "; end" line marks a complete file, so the second case counts as cut short although its
  // value is well formed. An empty file is damage too and not a new store; a missing file is the
  // normal first start.
  const Case cases[] = {
      {"not a store", "garbage\n"},
      {"cut short", "Velrix Registry 1\n[A]\n\"v\"=dword:00000001\n"},
      {"bad value", "Velrix Registry 1\n[A]\n\"v\"=dword:1\n; end\n"},
      {"bad hex", "Velrix Registry 1\n[A]\n\"v\"=hex:0g\n; end\n"},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Files kept aside in an earlier round would otherwise satisfy the search below.
    for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove(e.path());
    ASSERT_TRUE(ReplaceFileSafely(UserFile(), std::string_view(c.text)));
    Registry::ResetForTests();
    std::vector<std::string> seen;
    Registry::SetProblemHandler([&](const std::string& p) { seen.push_back(p); });
    // This first use reads the file and so triggers the report; the key is absent because nothing
    // is taken from damaged text.
    EXPECT_FALSE(RegKey::Open(Hive::CurrentUser, "A").IsOpen());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("damaged"), std::string::npos) << seen[0];
    EXPECT_EQ(Registry::TakeProblems(), seen);
    // The damaged file is kept byte for byte beside the new store.
    bool kept = false;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      if (e.path().filename().string().rfind("user.reg.damaged-", 0) == 0) {
        std::string aside;
        ASSERT_TRUE(ReadWholeFile(e.path(), aside));
        EXPECT_EQ(aside, c.text);
        kept = true;
      }
    }
    EXPECT_TRUE(kept);
    // After the damage is reported the store starts empty and must be writable and savable again.
    RegKey::Create(Hive::CurrentUser, "A").SetDWord("v", 2);
    EXPECT_TRUE(Registry::Flush());
    // The handler refers to seen, which ends with this round, so it is replaced before that.
    Registry::SetProblemHandler([](const std::string&) {});
  }
}

TEST_F(RegistryTest, AFileThatCannotBeReadIsNeverReplaced) {
  // A folder in the file's place cannot be read as a store.
  fs::create_directories(UserFile() / "keep");
  std::vector<std::string> seen;
  Registry::SetProblemHandler([&](const std::string& p) { seen.push_back(p); });
  {
    RegKey k = RegKey::Create(Hive::CurrentUser, kApp);
    EXPECT_TRUE(k.SetDWord("InMemory", 1));  // the program runs on with what it has
    EXPECT_EQ(k.GetDWord("InMemory"), 1u);
  }
  std::string error;
  EXPECT_FALSE(Registry::Flush(&error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
  // A second try must fail as well: the first failure may not clear the state and let a later save
  // replace what could not be read.
  EXPECT_FALSE(Registry::Flush());
  EXPECT_TRUE(fs::is_directory(UserFile() / "keep"));
  // Reported once for the file and once for the failed save, not on every try.
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(RegistryTest, AnotherProcessesSavedWritesAreKept) {
  // The temporary key closes at the end of the statement, which saves Mine before the fork, so the
  // child finds it in the file.
  RegKey::Create(Hive::CurrentUser, kApp).SetDWord("Mine", 1);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child drops the inherited copy and works from the file, as a separately started program
    // would.
    Registry::ResetForTests();
    bool ok = RegKey::Create(Hive::CurrentUser, kApp).SetDWord("Theirs", 2) && Registry::Flush();
    // Leaves without running exit handlers or the rest of the test run inherited from the parent;
    // the exit code carries the result.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Not yet seen here, but not overwritten by the next save either.
  RegKey k = RegKey::Create(Hive::CurrentUser, kApp);
  // The parent answers from memory, so the child's value does not show until the next save.
  EXPECT_FALSE(k.HasValue("Theirs"));
  k.SetDWord("Mine", 3);
  // Saving combines the file with this process's own changes: Theirs comes in as 2 from the file,
  // and Mine is written as 3 over the older 1.
  ASSERT_TRUE(Registry::Flush());
  EXPECT_EQ(k.GetDWord("Theirs"), 2u);
  EXPECT_EQ(k.GetDWord("Mine"), 3u);
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kWrites = 60;
  RegKey::Create(Hive::CurrentUser, kApp).SetDWord("Start", 1);
  ASSERT_TRUE(Registry::Flush());
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      Registry::ResetForTests();
      bool ok = true;
      for (int i = 0; i < kWrites; ++i) {
        // Each close saves: the two processes keep replacing the same file.
        RegKey k = RegKey::Create(Hive::CurrentUser, kApp);
        // After a failure nothing more is written, and the child's exit code reports it. The names
        // carry the child's number, so the two processes never write the same value.
        ok = ok && k.SetDWord("p" + std::to_string(c) + "_" + std::to_string(i), static_cast<uint32_t>(i));
        ok = ok && k.CreateSub("Proc" + std::to_string(c)).SetDWord("Last", static_cast<uint32_t>(i));
      }
      _exit(ok && Registry::Flush() ? 0 : 1);
    }
  }
  for (pid_t p : children) {
    int status = 0;
    waitpid(p, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Registry::ResetForTests();
  RegKey k = RegKey::Open(Hive::CurrentUser, kApp);
  ASSERT_TRUE(k.IsOpen());
  // Start plus 60 values from each of the two children makes 121. A save that replaced the file
  // without taking in the other process's writes would leave fewer.
  EXPECT_EQ(k.EnumValues().size(), 1u + 2 * kWrites);
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < kWrites; ++i)
      EXPECT_EQ(k.GetDWord("p" + std::to_string(c) + "_" + std::to_string(i)), static_cast<uint32_t>(i));
    // The same value is overwritten in each pass, so the last one, 59, must remain and not an
    // older one brought back by the other process.
    EXPECT_EQ(k.OpenSub("Proc" + std::to_string(c)).GetDWord("Last"), kWrites - 1u);
  }
}

TEST_F(RegistryTest, SettingsThatCannotBeSavedAtExitAreAskedAboutAndKept) {
  // A file where the settings folder should be: nothing can be saved until
  // it goes.
  const fs::path folder = dir_ / "settings";
  std::ofstream(folder) << "in the way";
  setenv("VELRIX_CONFIG_DIR", folder.c_str(), 1);
  Registry::ResetForTests();
  // With automatic flushing off, closing the key does not try to save, so the failure first
  // appears in FlushBeforeExit.
  Registry::SetAutoFlush(false);
  RegKey::Create(Hive::CurrentUser, kApp).SetDWord("Kept", 7);
  std::vector<std::string> asked;
  // Given up: the reason was asked about, and nothing was written.
  EXPECT_FALSE(Registry::FlushBeforeExit([&](const std::string& reason) {
    asked.push_back(reason);
    return false;
  }));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_FALSE(asked[0].empty());
  // Tried again once the user has made room: the change was kept.
  asked.clear();
  // The change is still pending after the refusal above. The callback removes the obstacle and
  // answers true, and the second try succeeds, so it is asked just once.
  EXPECT_TRUE(Registry::FlushBeforeExit([&](const std::string& reason) {
    asked.push_back(reason);
    fs::remove(folder);
    return true;
  }));
  EXPECT_EQ(asked.size(), 1u);
  Registry::ResetForTests();
  // Read after a reset, so the value comes from the file that was finally written.
  EXPECT_EQ(RegKey::Open(Hive::CurrentUser, kApp).GetDWord("Kept"), 7u);
}

TEST_F(RegistryTest, KillDuringSaveLeavesAWholeFile) {
  constexpr int kValues = 3000;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Registry::ResetForTests();
      Registry::SetAutoFlush(false);
      // Every value in a round has the same fill byte, and 3,000 of them make a save long enough
      // to be interrupted.
      std::vector<uint8_t> blob(64, static_cast<uint8_t>(round));
      // The loop has no end: the child goes on saving until the parent kills it.
      for (uint32_t gen = 1;; ++gen) {
        RegKey k = RegKey::Create(Hive::CurrentUser, kApp);
        for (int i = 0; i < kValues; ++i) k.SetBinary("v" + std::to_string(i), blob);
        k.SetDWord("Generation", gen);
        Registry::Flush();
      }
    }
    // The delay grows from 40 to 159 ms over the eight rounds, so the kill lands at different
    // points of the child's work.
    std::this_thread::sleep_for(std::chrono::milliseconds(40 + 17 * round));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);

    Registry::ResetForTests();
    std::vector<std::string> problems;
    Registry::SetProblemHandler([&](const std::string& p) { problems.push_back(p); });
    RegKey k = RegKey::Open(Hive::CurrentUser, kApp);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    if (k.IsOpen()) {  // the child may have been killed before its first save
      EXPECT_TRUE(k.GetDWord("Generation").has_value());
      // Each generation writes the same 3,000 names plus Generation, so a whole file holds 3,001
      // values whichever save was the last to finish. Later rounds start from the file left by the
      // one before, which keeps the number the same.
      EXPECT_EQ(k.EnumValues().size(), kValues + 1u);
    }
    // The temporary the killed save was writing is gone with this start.
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    Registry::SetProblemHandler([](const std::string&) {});
  }
}

TEST_F(RegistryTest, PendingChangesAreSavedAtExit) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Registry::ResetForTests();
    // With no save on close and no call to Flush, the exit handler is the only thing that can
    // write the value.
    Registry::SetAutoFlush(false);
    RegKey k = RegKey::Create(Hive::CurrentUser, kApp);
    k.SetDWord("AtExit", 5);
    // std::exit runs the exit handlers, which _exit would skip, but it does not destroy local
    // objects, so k is not closed on the way.
    std::exit(0);  // k stays open: the exit handler saves
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  Registry::ResetForTests();
  EXPECT_EQ(RegKey::Open(Hive::CurrentUser, kApp).GetDWord("AtExit"), 5u);
}

TEST_F(RegistryTest, ThreadsShareOneStore) {
  // Keeps the 800 closes from saving the file each time; the test is about threads meeting in
  // memory.
  Registry::SetAutoFlush(false);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The number is captured by value because the loop variable changes while the thread runs.
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        // Each thread writes to a key of its own but creates the handle anew in every pass, so
        // lookup and creation run side by side. All of them also list T0 while the first thread is
        // adding to it.
        RegKey k = RegKey::Create(Hive::CurrentUser, "T" + std::to_string(t));
        k.SetDWord("v" + std::to_string(i), static_cast<uint32_t>(i));
        (void)RegKey::Open(Hive::CurrentUser, "T0").EnumValues();
      }
    });
  }
  for (auto& th : threads) th.join();
  // A lost write would leave a key with fewer than its 200 values.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(RegKey::Open(Hive::CurrentUser, "T" + std::to_string(t)).EnumValues().size(), 200u);
}
