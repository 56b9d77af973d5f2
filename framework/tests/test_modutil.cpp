/*
 * Checks the path, folder, checksum, module resource and diagnostic helpers. The path tests run
 * inside a temporary folder that is made the current directory, because relative names are
 * resolved against it. Most of these helpers edit their string in place and report success as a
 * bool, so both are compared. The diagnostics test replaces the shared message handler for a while
 * and then puts the old one back.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "kolmmfc/modutil.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

class PathTest : public ::testing::Test {
protected:
  // The current directory belongs to the whole process, so the old one is saved before the change
  // and restored in TearDown, which runs before temp_ is destroyed.
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(temp_.Path());
  }
  void TearDown() override { fs::current_path(old_); }
  // Starts from the current path as the system reports it, which may be spelled differently from
  // temp_.Path() when a link lies on the way.
  std::string Abs(const std::string& name) const { return (fs::current_path() / name).string(); }

  TempFolder temp_;
  fs::path old_;
};

TEST_F(PathTest, NameHelpers) {
  struct Case {
    const char* what;
    bool (*fn)(std::string&, std::string_view);
    std::string in, ext, out;
    bool result;
  } cases[] = {
      {"ensure adds", EnsureExtension, "data", "eds", Abs("data.eds"), true},
      {"ensure keeps", EnsureExtension, "data.txt", "eds", Abs("data.txt"), true},
      {"force with dot", ForceExtension, "data.txt", ".eds", Abs("data.eds"), true},
      {"force without dot", ForceExtension, "data.txt", "eds", Abs("data.eds"), true},
      {"folder passes", ForceExtension, "/some/folder/", "eds", "/some/folder/", false},
      {"empty ext", EnsureExtension, "data", "", "data", false},
      {"dot dot", EnsureExtension, "/a/b/../c", "x", "/a/c.x", true},
  };
  for (const auto& c : cases) {
    // Works on a copy because the helper changes its argument. On refusal the path must come back
    // exactly as given, not made absolute.
    std::string path = c.in;
    EXPECT_EQ(c.fn(path, c.ext), c.result) << c.what;
    EXPECT_EQ(path, c.out) << c.what;
  }
  std::string name = "sub/spectrum.eds";
  // GetFName leaves a bare name, whereas RemoveExtension below also makes the path absolute.
  EXPECT_TRUE(GetFName(name));
  EXPECT_EQ(name, "spectrum.eds");
  name = "sub/spectrum.eds";
  EXPECT_TRUE(RemoveExtension(name));
  EXPECT_EQ(name, Abs("sub/spectrum"));
  name = "/x/";
  EXPECT_FALSE(GetFName(name));
  EXPECT_EQ(name, "/x/");
  const std::string longName(600, 'n');  // no 260-character limit
  name = longName;
  EXPECT_TRUE(EnsureExtension(name, "eds"));
  EXPECT_EQ(name, Abs(longName + ".eds"));

  EXPECT_EQ(ExtractPath("a/b/c.txt"), "a/b/");
  EXPECT_EQ(ExtractPath("c.txt"), "");
  EXPECT_EQ(ExtractPath("/c.txt"), "/");
}

TEST_F(PathTest, Folders) {
  std::string folder = "/abs/folder/";
  EXPECT_TRUE(EnsureFolder(folder));
  EXPECT_EQ(folder, "/abs/folder/");
  folder = "rel";
  EXPECT_TRUE(EnsureFolder(folder));
  EXPECT_EQ(folder, Abs("rel") + "/");
  folder = "";
  EXPECT_FALSE(EnsureFolder(folder));

  fs::create_directory("present");
  // The temporary stream is closed at the end of this statement, so the file is complete for the
  // checks that follow.
  std::ofstream("file.txt") << "x";
  EXPECT_TRUE(FileFolderExists("present"));
  EXPECT_TRUE(FileFolderExists("present/"));
  EXPECT_TRUE(FileFolderExists("/"));
  EXPECT_FALSE(FileFolderExists("absent/"));
  EXPECT_TRUE(FileExists("file.txt"));
  EXPECT_FALSE(FileExists("present"));
  fs::permissions("present", fs::perms::owner_read | fs::perms::owner_exec);  // read-only is still a folder
  EXPECT_FALSE(FileExists("present"));
  // Gives the folder its normal rights back before the later steps use it.
  fs::permissions("present", fs::perms::owner_all);
  EXPECT_FALSE(FileExists("absent.txt"));

  EXPECT_TRUE(EnsureFolderExists("present"));
  EXPECT_TRUE(EnsureFolderExists("made"));
  EXPECT_TRUE(fs::is_directory("made"));
  // Only the last level may be created: with "one" absent the call fails and must leave nothing
  // behind.
  EXPECT_FALSE(EnsureFolderExists("one/two"));
  EXPECT_FALSE(fs::exists("one"));
  EXPECT_FALSE(EnsureFolderExists("file.txt"));  // a file is no folder
}

TEST(CheckSum, SumsBytesModulo256) {
  const uint8_t bytes[] = {0xFF, 0x02};
  // 0xFF + 0x02 is 0x101, of which the low byte 0x01 remains.
  EXPECT_EQ(GetCheckSum(bytes, 2), 0x01);
  EXPECT_EQ(GetCheckSum(bytes, 0), 0);
}

TEST(ModuleStrings, ComeFromTheNamedModuleOnly) {
  platform::ResourceTable first("first", {{100, "From first"}});
  platform::ResourceTable second("second", {{200, "From second"}});
  platform::MenuItemData menu{0, "File", {{57600, "New", {}, false}}, false};
  second.AddMenu(300, menu);
  std::string text = "old";
  LoadModString(&first, 100, text);
  EXPECT_EQ(text, "From first");
  // Text 200 exists in the second table only. The lookup must not fall through to it, and it
  // clears the old text instead of keeping it.
  LoadModString(&first, 200, text);
  EXPECT_EQ(text, "");
  platform::MenuItemData loaded;
  EXPECT_FALSE(LoadModMenu(&first, 300, loaded));
  ASSERT_TRUE(LoadModMenu(&second, 300, loaded));
  EXPECT_EQ(loaded.children.at(0).text, "New");
}

TEST(Diagnostics, GoThroughTheInstalledHandler) {
  std::vector<std::pair<std::string, std::string>> shown;
  MessageHandler previous = SetMessageHandler([&](MessageKind, const std::string& text, const std::string& caption) {
    shown.emplace_back(text, caption);
  });
  db("hello");
  // The byte 0xFF must appear as "ff", without sign extension.
  dbStr("A\xFF");
  // Set directly before ReportError, since a library call in between could change errno.
  errno = ENOENT;
  ReportError();
  // Restored before the assertions: the handler refers to the local vector, and a failed ASSERT
  // leaves the test at once.
  SetMessageHandler(previous);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], (std::pair<std::string, std::string>{"hello", "Diagnostic Message"}));
  EXPECT_EQ(shown[1].first, "41 ff ");
  EXPECT_EQ(shown[2].first, SystemErrorText(ENOENT));
  EXPECT_FALSE(shown[2].first.empty());
}

}  // namespace
