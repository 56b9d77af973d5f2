/*
 * Exercises the small platform helpers: UUID text and byte forms, folder lookup, version records,
 * the resource chain and safe file replacement. The tests stand alone, but the folder rules read
 * the environment and the resource chain is one object for the whole process, so these tests put
 * back what they change. File work happens in a TempFolder, and ScopedEnv brackets the changes to
 * the environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/folders.h"
#include "platform/resources.h"
#include "platform/safefile.h"
#include "platform/uuid.h"
#include "platform/version.h"
#include "temp_folder.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {
// Sets an environment variable for one scope.
class ScopedEnv {
public:
  // A null value unsets the variable for the scope. The old value is copied into a string because
  // the pointer from getenv may not survive the setenv that follows.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // A variable that was absent is removed again, not set to empty, since code under test may tell
  // the two apart.
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

private:
  // Only the pointer is kept, so the name must outlive the object; the callers here pass literals.
  const char* name_;
  bool had_;
  std::string old_;
};
}  // namespace

TEST(Uuid, RandomVersion4InTextForm) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    Uuid u = Uuid::Create();
    const std::string s = u.ToString();
    ASSERT_EQ(s.size(), 36u);
    // In the 8-4-4-4-12 text form, index 14 opens the third group and holds the version digit.
    // Index 19 opens the fourth group, where the variant bits allow 8, 9, a or b.
    EXPECT_EQ(s[14], '4');
    EXPECT_NE(std::string("89ab").find(s[19]), std::string::npos);
    EXPECT_EQ(Uuid::Parse(s), u);
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(Uuid, ParseAndGuidLayout) {
  // Braces and capital digits are accepted on input; ToString answers lower case without braces.
  auto u = Uuid::Parse("{00112233-4455-6677-8899-AABBCCDDEEFF}");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->ToString(), "00112233-4455-6677-8899-aabbccddeeff");
  // The first three groups are stored with their low byte first, so 00112233 becomes 33 22 11 00
  // and 4455 becomes 55 44. The last eight bytes keep the order of the text.
  const std::array<uint8_t, 16> guid = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                        0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(u->ToGuidBytes(), guid);
  EXPECT_EQ(Uuid::FromGuidBytes(guid), *u);
  // In turn: no text, one digit short, a wrong separator, a digit that is not hexadecimal, and an
  // opening brace without its partner.
  for (const char* bad : {"", "00112233-4455-6677-8899-AABBCCDDEEF", "00112233x4455-6677-8899-AABBCCDDEEFF",
                          "0011223g-4455-6677-8899-AABBCCDDEEFF", "{00112233-4455-6677-8899-AABBCCDDEEFF"})
    EXPECT_FALSE(Uuid::Parse(bad)) << bad;
  EXPECT_TRUE(Uuid{}.IsNil());
}

TEST(Folders, EnvironmentAndXdgRules) {
  TempFolder home;
  // HOME points into the temporary folder, so the account's own settings cannot affect the
  // answers. The folder is declared first and therefore outlives the variable that names it.
  ScopedEnv h("HOME", home.path().c_str());
  ScopedEnv cfg("VELRIX_CONFIG_DIR", nullptr);
  ScopedEnv docs("XDG_DOCUMENTS_DIR", nullptr);
  {
    ScopedEnv x("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(ConfigFolder(), home.path() / ".config" / "halvex");
    EXPECT_EQ(DocumentsFolder(), home.path() / "Documents");
    fs::create_directories(home.path() / ".config");
    // Until this file exists the documents folder falls back to Documents under HOME. Afterwards
    // the entry in the file wins, with $HOME expanded and the comment and the desktop line passed
    // over.
    std::ofstream(home.path() / ".config" / "user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    EXPECT_EQ(DocumentsFolder(), home.path() / "Dokumente");
  }
  {
    ScopedEnv x("XDG_CONFIG_HOME", "/somewhere/config");
    EXPECT_EQ(ConfigFolder(), fs::path("/somewhere/config/halvex"));
    // This override beats XDG_CONFIG_HOME and is taken as it stands: no halvex folder is appended,
    // unlike in the two cases above.
    ScopedEnv v("VELRIX_CONFIG_DIR", "/tmp/velrix-test-config");
    EXPECT_EQ(ConfigFolder(), fs::path("/tmp/velrix-test-config"));
  }
  {
    ScopedEnv p("VELRIX_PROGRAM_DIR", nullptr);
    // Without the override the answer is the folder that holds the test program itself.
    EXPECT_TRUE(fs::exists(ProgramFolder() / "platform_tests"));
  }
  ScopedEnv p("VELRIX_PROGRAM_DIR", "/opt/velrix");
  EXPECT_EQ(ProgramFolder(), fs::path("/opt/velrix"));

  std::string error;
  EXPECT_TRUE(EnsureFolder(home.path() / "a" / "b", &error)) << error;
  EXPECT_TRUE(fs::is_directory(home.path() / "a" / "b"));
  std::ofstream(home.path() / "file") << "x";
  // A regular file stands where a parent folder is needed, so creation must fail and fill in the
  // reason.
  EXPECT_FALSE(EnsureFolder(home.path() / "file" / "sub", &error));
  EXPECT_FALSE(error.empty());
}

TEST(Version, RecordsFromTheBuild) {
  VersionRecord own = PlatformVersion();
  EXPECT_TRUE(own.valid);
  EXPECT_EQ(own.name, "platform");
  EXPECT_EQ(own.version, std::to_string(own.major) + "." + std::to_string(own.minor) + "." + std::to_string(own.patch));

  VersionRecord r = ParseVersionRecord("kolmmfc|4.0.1|4|0|1");
  EXPECT_TRUE(r.valid);
  EXPECT_EQ(r.name, "kolmmfc");
  EXPECT_EQ(r.patch, 1);
  // In turn: an empty record, too few fields, a part that is not a number, an empty name, and one
  // field too many.
  for (const char* bad : {"", "x|1|2|3", "x|1|a|0|0", "|1|1|0|0", "x|1|1|0|0|extra"})
    EXPECT_FALSE(ParseVersionRecord(bad).valid) << bad;
  EXPECT_FALSE(ParseVersionRecord(nullptr).valid);
}

TEST(Resources, ChainSearchesInLoadOrderModStringOneModuleOnly) {
  // Both tables define 200, so the answer for it shows which table was asked first; 100 and 300
  // exist in one table each.
  ResourceTable app("velrixeds", {{100, "Spectrum"}, {200, "Open"}});
  ResourceTable module("assay", {{200, "Quantify"}, {300, "Calibrate"}});
  MenuItemData menu{0, "&File", {{57601, "&Open...", {}, false}, {0, "", {}, true}}, false};
  module.AddMenu(4000, menu);
  // The chain outlives this test and is given the addresses of local tables, so both are removed
  // before the test ends.
  auto& chain = ResourceChain::Instance();
  chain.Add(&app);
  chain.Add(&module);
  chain.Add(&app);  // once only

  EXPECT_EQ(chain.FindString(200), "Open");
  EXPECT_EQ(chain.FindString(300), "Calibrate");
  EXPECT_FALSE(chain.FindString(999));
  EXPECT_EQ(ResourceChain::LoadModString(&module, 200), "Quantify");
  EXPECT_EQ(ResourceChain::LoadModString(&module, 100), "");  // another module has it
  ASSERT_NE(chain.FindMenu(4000), nullptr);
  EXPECT_EQ(chain.FindMenu(4000)->children.at(0).id, 57601);
  EXPECT_TRUE(chain.FindMenu(4000)->children.at(1).separator);
  EXPECT_EQ(chain.FindModule("assay"), &module);

  chain.Remove(&app);
  // Had the repeated Add made a second entry for app, one Remove could have left it answering Open
  // here.
  EXPECT_EQ(chain.FindString(200), "Quantify");
  chain.Remove(&module);
  EXPECT_TRUE(chain.Modules().empty());
}

TEST(SafeFile, ReplacesKeepingModeAndFailsWithoutHarm) {
  TempFolder dir;
  const auto path = dir / "settings.ini";
  ASSERT_TRUE(ReplaceFileSafely(path, std::string_view("old")));
  ::chmod(path.c_str(), 0600);
  // The mode set by chmod must carry over to the new contents; a replacement created with default
  // permissions could open private settings to other users.
  ASSERT_TRUE(ReplaceFileSafely(path, std::string_view("new contents")));
  std::string text;
  ASSERT_TRUE(ReadWholeFile(path, text));
  EXPECT_EQ(text, "new contents");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::string error;
  // The parent folder does not exist and is not created on the way; the message names the path.
  EXPECT_FALSE(ReplaceFileSafely(dir / "missing" / "x.ini", std::string_view("x"), &error));
  EXPECT_NE(error.find("missing"), std::string::npos);
  // Nothing is left beside the file.
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) (void)e, ++entries;
  EXPECT_EQ(entries, 1);

  // What a process killed before its rename left goes on the next save;
  // a running process's file stays.
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  // The child ends at once and is then reaped, which gives a process number that no longer belongs
  // to a running process.
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone), alive = std::to_string(::getpid());
  const struct {
    std::string name;
    bool goes;
  } left[] = {{".settings.ini.tmp-" + dead + "-0", true},
              {".settings.ini.tmp-" + dead + "-0.tmp-" + dead + "-1", true},
              {"settings.ini.tmp-" + dead + "-0", true},  // as older versions named it
              {".settings.ini.tmp-" + alive + "-99", false},
              {".other.ini.tmp-" + dead + "-0", false},
              {".settings.ini.tmp-notes", false}};
  for (const auto& c : left) std::ofstream(dir / c.name) << "half";
  ASSERT_TRUE(ReplaceFileSafely(path, std::string_view("newer")));
  for (const auto& c : left) EXPECT_EQ(fs::exists(dir / c.name), !c.goes) << c.name;
  // The replacement's own temporary has that name while it is written.
  EXPECT_EQ(TemporaryBeside(dir / "settings.ini").filename().string().rfind(".settings.ini.tmp-" + alive + "-", 0),
            0u);
  // A name that already begins with a dot does not get a second one.
  EXPECT_EQ(TemporaryBeside(dir / ".hidden").filename().string().rfind(".hidden.tmp-" + alive + "-", 0), 0u);

  std::vector<uint8_t> bytes;
  EXPECT_FALSE(ReadWholeFile(dir.path(), bytes, &error));
  // Empty contents are a valid save: the file is created with no bytes, and reading it succeeds.
  EXPECT_TRUE(ReplaceFileSafely(dir / "empty.bin", std::span<const uint8_t>()));
  EXPECT_TRUE(ReadWholeFile(dir / "empty.bin", bytes));
  EXPECT_TRUE(bytes.empty());
}
