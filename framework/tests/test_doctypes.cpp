/*
 * Checks the parts of the framework that stand between a file dialog and the disk. The first tests
 * build the lists for the Open and Save As dialogs from document templates and extra file types,
 * then turn a chosen entry, a title or a path back into a template, format number, extension or
 * error text. A short test covers view lock counts. The SaveBeside tests work on real files in a
 * temporary folder: a writer callback fills a temporary path, and the target must keep its old
 * content unless that writer succeeds. The last two leave the remains of killed saves behind and
 * expect the next successful save to clear them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include "kolmmfc/doctypes.h"
#include "kolmmfc/savebeside.h"
#include "platform/safefile.h"
#include "test_support.h"

namespace {

// The order matters to the tests below: positions count from 1, T1 appears at 1 and 3 with T2
// between them, and the last type names no template.
const std::vector<FileTypeFilter> kExtras = {
    {"Kepler Spectrum Files (*.spc)", "*.spc", "T1"},
    {"Source Text (*.tsp)", "*.tsp", "T2"},
    {"Spectrum Text (*.txt)", "*.txt", "T1"},
    {"Other (*.oth)", "*.oth", ""},
};

TEST(FilterListTest, FormatNumbersFollowTheListActuallyBuilt) {
  // The middle template has a name but no extension: it adds no entry and
  // must not shift the numbers of the extra types.
  std::vector<TemplateTypeInfo> templates = {
      {"Spectra (*.eds)", ".eds", "T1"}, {"Hidden", "", "T3"}, {"Sources (*.ssp)", ".ssp", "T2"}};
  // With -1 every template is considered, while an index of 0 or more limits the list to that one
  // template. Here that gives two templates, four extra types and the all-files entry, so the
  // valid indexes run from 0 to 6.
  FilterList list = BuildOpenFilters(templates, -1, kExtras);
  ASSERT_EQ(list.choices.size(), 2u + kExtras.size() + 1u);
  // The 23 characters cover the first description and pattern plus the S of "Sources", which shows
  // that nothing of the nameless-pattern template slipped in between.
  EXPECT_EQ(list.WildcardText().substr(0, 23), "Spectra (*.eds)|*.eds|S");
  EXPECT_EQ(list.defaultExt, "eds");
  EXPECT_EQ(list.initialIndex, 0);
  EXPECT_EQ(list.Choice(1).kind, FilterChoice::Kind::Template);
  // The template index refers to the vector passed in, not to the list. List entry 1 is therefore
  // template 2, because template 1 got no entry.
  EXPECT_EQ(list.Choice(1).templateIndex, 2);
  for (int k = 1; k <= static_cast<int>(kExtras.size()); ++k) {
    // The two template entries take indexes 0 and 1, so extra type k sits at 1 + k: type 1 at
    // index 2, type 4 at index 5.
    FilterChoice c = list.Choice(1 + k);
    EXPECT_EQ(c.kind, FilterChoice::Kind::Extra);
    EXPECT_EQ(c.format, k);
  }
  EXPECT_EQ(list.Choice(6).kind, FilterChoice::Kind::AllFiles);
  // An index beyond the end is answered like the all-files entry instead of being an error.
  EXPECT_EQ(list.Choice(99).kind, FilterChoice::Kind::AllFiles);
}

TEST(FilterListTest, FirstTemplateWithoutEntrySetsNoDefault) {
  // The default extension comes from the first template only. When that one has no description it
  // stays empty and is not taken over from the second, although the second becomes the first
  // entry.
  FilterList list = BuildOpenFilters({{"", ".x", "A"}, {"B (*.b)", ".b", "B"}}, -1, {});
  EXPECT_EQ(list.defaultExt, "");
  EXPECT_EQ(list.descriptions.front(), "B (*.b)");
  // Naming template 1 makes it the source of the default extension. The two descriptions are its
  // own and the all-files entry.
  FilterList only = BuildOpenFilters({{"A (*.a)", ".a", "A"}, {"B (*.b)", ".b", "B"}}, 1, {});
  EXPECT_EQ(only.defaultExt, "b");
  EXPECT_EQ(only.descriptions.size(), 2u);
}

// The Open dialog shows the type the user chose last, where its list has
// it, instead of the first template's each time.
TEST(FilterListTest, TheLastChosenTypeIsSelectedFirst) {
  const FilterList list = BuildOpenFilters({{"Spectra (*.eds)", ".eds", "T1"}}, -1, kExtras);
  const FilterList only = BuildOpenFilters({{"A (*.a)", ".a", "A"}, {"B (*.b)", ".b", "B"}}, 1, {});
  // Descriptions are the key, so a remembered type survives a change of its position. An empty or
  // unknown description falls back to index 0; the all-files entry is found at index 5 of the
  // longer list.
  const struct {
    const FilterList* list;
    std::string last;
    int index;
  } cases[] = {
      {&list, "", 0},
      {&list, list.descriptions[2], 2},
      {&list, kAllFilesDescription, static_cast<int>(list.descriptions.size()) - 1},
      {&only, "A (*.a)", 0},  // not in this list: its first entry
      {&only, "B (*.b)", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.list->IndexOf(c.last), c.index) << c.last;
}

// Maps a position among all extra types to a number among those with the same template id.
// Position 3 is the second T1 type, so it yields 2 even though a T2 type lies between. Positions
// outside 1 to 4 yield 0.
TEST(FilterListTest, ExtraFormatNumberCountsTypesOfTheSameTemplate) {
  struct Case {
    int k, format;
  } cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 1}, {0, 0}, {5, 0}};
  for (const Case& c : cases) EXPECT_EQ(ExtraFormatNumber(kExtras, c.k), c.format) << "type " << c.k;
}

TEST(FilterListTest, AFileWithoutAChosenTypeIsReadByItsNameAndContent) {
  // The recognisers stand for reading the file's first line: here they
  // look at the name.
  auto named = [](const char* word) {
    // The lambda keeps a copy of the pointer, which is fine for string literals.
    return [word](const std::string& path) {
      // Only the part after the last slash or backslash is searched. Without a separator, npos + 1
      // wraps to 0 and the whole path is used.
      return path.substr(path.find_last_of("/\\") + 1).find(word) != std::string::npos;
    };
  };
  // Types 1 and 3 share a pattern, so only their recognisers can tell them apart; the others have
  // none and are matched by pattern alone, ignoring case.
  const std::vector<FileTypeFilter> extras = {{"Spectrum Text (*.txt)", "*.txt", "T1", named("text")},
                                              {"Kepler (*.spc)", "*.SPC", "T1"},
                                              {"Artax Text (*.txt)", "*.txt", "T1", named("artax")},
                                              {"Two Kinds (*.a;*.b)", "*.a;*.b", ""}};
  // Expected types count from 1, and 0 means that no type fits. "/d/neither.txt" matches a pattern
  // but neither recogniser, so it gets 0. In "/text.d/artax.txt" the folder name must not count as
  // a match for type 1.
  struct Case {
    const char* path;
    int type;
  } cases[] = {{"/d/x.spc", 2},       {"/d/X.SPC", 2},        {"/d/text.txt", 1}, {"/d/artax.TXT", 3},
               {"/d/neither.txt", 0}, {"/d/one.b", 4},        {"/d/one.eds", 0},  {"/d/txt", 0},
               {"C:\\d\\text.txt", 1}, {"/text.d/artax.txt", 3}};
  for (const Case& c : cases) EXPECT_EQ(ExtraTypeForPath(extras, c.path), c.type) << c.path;
}

TEST(FilterListTest, AFileThatCannotBeReadIsNamedWithTheReason) {
  TempFolder dir;
  { std::ofstream(dir.File("thin.txt")) << "spectrum\n"; }
  { std::ofstream(dir.File("locked.txt")) << "spectrum\n"; }
  std::filesystem::permissions(dir.File("locked.txt"), std::filesystem::perms::none);
  std::filesystem::create_directories(dir.File("folder.txt"));
  // An empty problem means the file can be read. A path in double quotes is accepted as if it had
  // none, and a path that runs through a regular file, as thin.txt/below.eds does, is reported as
  // missing.
  struct Case {
    std::string path, problem;
  } cases[] = {
      {dir.File("thin.txt"), ""},
      {"\"" + dir.File("thin.txt") + "\"", ""},
      {dir.File("missing.txt"), "The file " + dir.File("missing.txt") + " does not exist."},
      {dir.File("no/such/folder.eds"), "The file " + dir.File("no/such/folder.eds") + " does not exist."},
      {dir.File("thin.txt/below.eds"), "The file " + dir.File("thin.txt/below.eds") + " does not exist."},
      {dir.File("folder.txt"), dir.File("folder.txt") + " is a folder, not a file."},
  };
  for (const Case& c : cases) EXPECT_EQ(UnreadableFileProblem(c.path), c.problem) << c.path;
  // Permissions do not hold back the superuser.
  if (::geteuid() != 0) {
    EXPECT_EQ(UnreadableFileProblem(dir.File("locked.txt")),
              "The file " + dir.File("locked.txt") + " cannot be read: Permission denied.");
  }
}

TEST(FilterListTest, SaveAsSwitchesTheExtension) {
  TemplateTypeInfo doc{"Spectra (*.eds)", ".eds", "T1"};
  std::vector<FileTypeFilter> save = {{"Text (*.txt)", "*.txt", ""}, {"Raw", "raw", ""}};
  // Entry 0 is the document's own type and the save types follow, so the entry at index 2 has
  // format number 2.
  FilterList list = BuildSaveFilters(doc, save);
  EXPECT_EQ(list.Choice(0).kind, FilterChoice::Kind::Template);
  EXPECT_EQ(list.Choice(2).format, 2);
  // The result is a bare file name: the folder of "/a/b/run.eds" is dropped. The pattern "raw"
  // works without a leading "*.", and index 3, past both save types, leaves the name as typed.
  struct Case {
    int index;
    const char* typed;
    const char* expected;
  } cases[] = {{1, "/a/b/run.eds", "run.txt"}, {0, "run.txt", "run.eds"}, {2, "run.txt", "run.raw"},
               {3, "run.txt", "run.txt"}};
  for (const Case& c : cases)
    EXPECT_EQ(SwitchExtension(c.typed, SaveChoiceExtension(list, c.index, doc, save)), c.expected) << c.index;
  // A title is cut at the first space or '#', then gets the extension unless it already ends in
  // it, ignoring case. Another extension is kept and added to, and a title that is nothing but the
  // extension still receives one.
  struct Named {
    const char* title;
    const char* ext;
    const char* expected;
  } named[] = {{"Spectrum 3", ".eds", "Spectrum.eds"}, {"a#b", "", "a"},      {"unnamed4", ".eds", "unnamed4.eds"},
               {"name.eds", ".eds", "name.eds"},       {"name.EDS", ".eds", "name.EDS"},
               {"name.txt", ".eds", "name.txt.eds"},   {".eds", ".eds", ".eds.eds"}};
  for (const Named& c : named) EXPECT_EQ(DefaultSaveName(c.title, c.ext), c.expected) << c.title;
}

TEST(ViewLockCountsTest, LocksAreCounted) {
  ViewLockCounts locks;
  // The integers only supply two distinct addresses to use as keys.
  int a = 0, b = 0;
  // A stray unlock must not push the count below zero. If it did, the two locks and one unlock of
  // a that follow would give -1 + 2 - 1 = 0, and a would wrongly count as unlocked.
  locks.Unlock(&a);  // not locked: nothing
  EXPECT_FALSE(locks.HasLocked());
  locks.Lock(&a);
  locks.Lock(&a);
  locks.Lock(&b);
  locks.Unlock(&a);
  EXPECT_TRUE(locks.IsLocked(&a));
  locks.Unlock(&a);
  EXPECT_FALSE(locks.IsLocked(&a));
  EXPECT_TRUE(locks.HasLocked());
  locks.Unlock(&b);
  EXPECT_FALSE(locks.HasLocked());
}

// A file that cannot be opened reads as an empty string, so comparing with expected text also
// fails when the file is missing.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SaveBesideTest, FailedWriteKeepsOldFileAndLeavesNoTemporary) {
  TempFolder folder;
  auto target = folder.Path() / "doc.eds";
  { std::ofstream(target) << "old content"; }
  std::string error;
  // The writer receives the temporary path, never the target. Returning false must discard the
  // half-written file and still fill in an error text.
  bool ok = SaveBeside(target, [](const std::filesystem::path& tmp) {
    std::ofstream(tmp) << "half";
    return false;
  }, &error);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadAll(target), "old content");
  auto fresh = folder.Path() / "new.eds";
  // An exception from the writer is caught and its text becomes the error. The explicit bool
  // return type is needed because a lambda that only throws would otherwise return void.
  EXPECT_FALSE(SaveBeside(fresh, [](const std::filesystem::path&) -> bool { throw std::runtime_error("disk full"); }, &error));
  EXPECT_EQ(error, "disk full");
  EXPECT_FALSE(std::filesystem::exists(fresh));
  // Counts everything in the folder, hidden names included: only doc.eds may remain after both
  // failures.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
  EXPECT_TRUE(SaveBeside(target, [](const std::filesystem::path& tmp) {
    std::ofstream(tmp) << "new content";
    return true;
  }, &error));
  EXPECT_EQ(ReadAll(target), "new content");
}

TEST(SaveBesideTest, TheReasonNamesTheUsersFileAndStaleTemporariesGo) {
  namespace fs = std::filesystem;
  TempFolder folder;
  const fs::path target = folder.Path() / "doc.eds";
  // What a save killed before its rename left, an hour ago and just now,
  // and another file's.
  const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  // All four files start out fresh; three are then dated back an hour. Only the first has the
  // target's name, a six-character ending and the age, so each of the others tests one condition
  // that must protect a file.
  for (const char* name : {".doc.eds.AbC123", ".doc.eds.Xyz789", ".other.eds.AbC123", ".doc.eds.keep"})
    std::ofstream(folder.Path() / name) << "left";
  fs::last_write_time(folder.Path() / ".doc.eds.AbC123", hourAgo);
  fs::last_write_time(folder.Path() / ".other.eds.AbC123", hourAgo);
  fs::last_write_time(folder.Path() / ".doc.eds.keep", hourAgo);
  std::string error;
  // The save fails on purpose, which shows that old temporaries are cleared even when nothing is
  // saved.
  EXPECT_FALSE(SaveBeside(target, [](const fs::path& tmp) -> bool {
    throw std::runtime_error("Cannot write " + tmp.string() + ": No space left on device");
  }, &error));
  // The temporary path inside the message is replaced by the target's, since the user has never
  // seen the hidden name.
  EXPECT_EQ(error, "Cannot write " + target.string() + ": No space left on device");
  EXPECT_FALSE(fs::exists(folder.Path() / ".doc.eds.AbC123"));
  for (const char* kept : {".doc.eds.Xyz789", ".other.eds.AbC123", ".doc.eds.keep"})
    EXPECT_TRUE(fs::exists(folder.Path() / kept)) << kept;
}

// A save of the document, as the documents write: the writer itself
// replaces the temporary file safely.
bool WriteDocument(const std::filesystem::path& tmp, size_t size) {
  // The temporary path is itself the target of this replacement, so a kill in here can leave a
  // second temporary belonging to the first. The size picks the case: 64 KiB exceeds the limit set
  // below, 10 bytes fit easily.
  return platform::ReplaceFileSafely(tmp, std::string(size, 'd'));
}

TEST(SaveBesideTest, ASaveKilledAtAnyStepLeavesNothingAfterTheNextSave) {
  namespace fs = std::filesystem;
  enum class Kill { BeforeWriting, InTheWritersWrite, BeforeTheRename };
  const struct {
    const char* step;
    Kill kill;
  } cases[] = {{"before writing", Kill::BeforeWriting},
               {"in the middle of the writer's write", Kill::InTheWritersWrite},
               {"after writing, before the rename", Kill::BeforeTheRename}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    TempFolder folder;
    const fs::path target = folder.Path() / "victim.eds";
    { std::ofstream(target) << "old content"; }
    // The save runs in a child process so that the kill spares the test itself. SIGKILL cannot be
    // handled, so no destructor or clean-up code gets to run there.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Exceeding the file size limit raises SIGXFSZ, whose default action also dumps core; a zero
      // limit prevents the core file.
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      std::string error;
      SaveBeside(target, [&](const fs::path& tmp) {
        if (c.kill == Kill::BeforeWriting) ::raise(SIGKILL);
        if (c.kill == Kill::InTheWritersWrite) {
          // The file size limit kills the process at its first write past it.
          const rlimit small{4096, 4096};
          ::setrlimit(RLIMIT_FSIZE, &small);
        }
        const bool written = WriteDocument(tmp, 64 * 1024);
        if (c.kill == Kill::BeforeTheRename) ::raise(SIGKILL);
        return written;
      }, &error);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that survives leaves through _exit(0), which skips the test framework's exit
    // handlers and makes this check fail instead of letting the case pass unnoticed.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not killed";
    EXPECT_EQ(ReadAll(target), "old content");
    // The target counts as one, so more than one proves that a leftover exists. Without it the
    // final check would prove nothing about clean-up.
    EXPECT_GT(std::distance(fs::directory_iterator(folder.Path()), {}), 1) << "the killed save left nothing";
    std::string error;
    ASSERT_TRUE(SaveBeside(target, [](const fs::path& tmp) { return WriteDocument(tmp, 10); }, &error)) << error;
    EXPECT_EQ(ReadAll(target), std::string(10, 'd'));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.Path())) names.push_back(entry.path().filename());
    // Comparing the full list of names also catches hidden leftovers.
    EXPECT_EQ(names, std::vector<std::string>{"victim.eds"});
  }
}

TEST(SaveBesideTest, TheNextSaveRemovesWhatKilledSavesOfOlderVersionsLeft) {
  namespace fs = std::filesystem;
  TempFolder folder;
  const fs::path target = folder.Path() / "victim.eds";
  // A child that exits at once and is waited for yields the number of a process that has ended,
  // for use in the file names below.
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone);
  // A document save's hidden file and its writer's temporary in it, and a
  // safe replacement's visible temporary.
  for (const std::string& name : {std::string(".victim.eds.lxvZhb"), ".victim.eds.lxvZhb.tmp-" + dead + "-0",
                                  "victim.eds.tmp-" + dead + "-0"})
    std::ofstream(folder.Path() / name) << "half";
  // Only this file is made old. The two whose names contain the ended process's number stay fresh,
  // so their removal cannot depend on age.
  fs::last_write_time(folder.Path() / ".victim.eds.lxvZhb", fs::file_time_type::clock::now() - std::chrono::hours(1));
  std::string error;
  ASSERT_TRUE(SaveBeside(target, [](const fs::path& tmp) { return WriteDocument(tmp, 10); }, &error)) << error;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.Path())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"victim.eds"});
}

}  // namespace
