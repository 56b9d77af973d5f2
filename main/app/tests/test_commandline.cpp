// The spectrum program's command line: the five switches with their
// letters and arguments, the check of each, the arguments handed to the
// modules, the hand-over that stops at the first module taking a request,
// and paths that start with '/'.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velrix/modules.h"
#include "velrixeds/ui/commandline.h"

using velrixeds::VelrixCommandLineInfo;

namespace {

using Info = VelrixCommandLineInfo;

// Splits at spaces only, without quoting, so a test line cannot hold an argument that contains a
// space. An empty line gives no words.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    // A run of spaces yields no empty words: in "a  b" the second search starts on the second
    // space, finds end equal to start and moves on.
    if (end > start) words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// Feeds the words to ParseParam one at a time, as a command line parser would, and returns the
// filled object for the checks.
Info Parsed(const std::string& line) {
  Info info;
  // Nothing named on these lines exists, so '/' arguments are switches.
  const auto words = Split(line);
  for (size_t i = 0; i < words.size(); ++i) {
    const bool flag = Info::IsSwitchArgument(words[i], [](const std::string&) { return false; });
    // A switch is passed without its leading character, and the final word is marked as last. For
    // "/c 1" the calls are "c" as a switch, not last, then "1" as a plain word, last.
    info.ParseParam(words[i].c_str() + (flag ? 1 : 0), flag, i + 1 == words.size());
  }
  return info;
}

// These two stand in for the file system in the validity checks, so the results do not depend on
// the files of the machine running the tests.
bool NoFile(const std::string&) { return false; }
bool AnyFile(const std::string&) { return true; }

// One command line and the state it must leave. The switch kinds are 0 for /a, 1 for /c, 2 for /r,
// 3 for /s, 4 for /u and 5 for none. The types are 0 for eds, 1 for cal or qnt, 2 for mal or mlq,
// and 3 while no type word has been recognised.
struct ParseCase {
  const char* line;
  int switchKind;
  int type;
  double first, second, third;
  const char* name;
  const char* file;
  const char* letters;  // the letters set, in the order s x l v d g
  bool valid;
};

// Reports the flags in a fixed order, whatever order they were typed in: "-asgxlv" sets five of
// them and gives "sxlvg".
std::string Letters(const Info& i) {
  std::string s;
  if (i.letterS) s += 's';
  if (i.letterX) s += 'x';
  if (i.letterL) s += 'l';
  if (i.letterV) s += 'v';
  if (i.letterD) s += 'd';
  if (i.letterG) s += 'g';
  return s;
}

class CommandLineParseTest : public testing::TestWithParam<ParseCase> {};

// The check runs with AnyFile, so a line counted as invalid here fails for its arguments and not
// for a missing file. The message of Problem is printed when the verdict differs from the expected
// one.
TEST_P(CommandLineParseTest, FieldsAndCheck) {
  const ParseCase& c = GetParam();
  const Info info = Parsed(c.line);
  EXPECT_EQ(info.switchKind, c.switchKind);
  EXPECT_EQ(info.type, c.type);
  EXPECT_DOUBLE_EQ(info.firstNumber, c.first);
  EXPECT_DOUBLE_EQ(info.secondNumber, c.second);
  EXPECT_DOUBLE_EQ(info.thirdNumber, c.third);
  EXPECT_EQ(info.name, c.name);
  EXPECT_EQ(info.fileName, c.file);
  EXPECT_EQ(Letters(info), c.letters);
  EXPECT_EQ(info.IsValid(AnyFile), c.valid) << info.Problem(AnyFile);
  // Lines without a switch can mean a new or an opened document; ShellCommandFollowsTheArguments
  // covers those.
  if (info.HasSwitch()) {
    EXPECT_EQ(info.shellCommand, Info::kSwitchCommand);
  }
}

// Expected wherever the line supplies no number. It differs from 0, which is what a word that is
// not a number gives, as "Standards" does in the /a case with exchanged words.
constexpr double N = Info::kNotGiven;
// The cases pin the limits of the checks. The first number must lie above 0 and below 1000000: 0
// and 1000000 fail, 999999.5 passes. /c also needs at least one further number, and 0 does not
// count as one. Letters foreign to a switch are dropped, so /rvx sets none. A second table switch
// changes the kind but keeps what was read before it: in "/r cal /u qnt out.qnt" the kind becomes
// 4 while type 1 and the later file name stand.
INSTANTIATE_TEST_SUITE_P(
    Switches, CommandLineParseTest,
    testing::Values(
        ParseCase{"/a eds 5 Standards result.xml", 0, 0, 5, N, N, "Standards", "result.xml", "", true},
        ParseCase{"/AV eds 5 Standards result.xml", 0, 0, 5, N, N, "Standards", "result.xml", "v", true},
        ParseCase{"-asgxlv cal 2.5 Std out.txt", 0, 1, 2.5, N, N, "Std", "out.txt", "sxlvg", true},
        // d is not a letter of /a; the switch's own letter is not searched.
        ParseCase{"/ad mal 1 Std out.txt", 0, 2, 1, N, N, "Std", "out.txt", "", true},
        ParseCase{"/a eds 0 Standards result.xml", 0, 0, 0, N, N, "Standards", "result.xml", "", false},
        ParseCase{"/a eds 1000000 Standards result.xml", 0, 0, 1000000, N, N, "Standards", "result.xml", "", false},
        ParseCase{"/a eds 999999.5 Standards result.xml", 0, 0, 999999.5, N, N, "Standards", "result.xml", "", true},
        // The name is converted as the number, the number becomes the name.
        ParseCase{"/a eds Standards 5 result.xml", 0, 0, 0, N, N, "5", "result.xml", "", false},
        ParseCase{"/a foo eds 5 Standards result.xml", 0, 0, 5, N, N, "Standards", "result.xml", "", true},
        ParseCase{"/a eds 5 Standards", 0, 0, 5, N, N, "Standards", "", "", false},
        ParseCase{"/a 5 Standards result.xml", 0, 3, N, N, N, "", "", "", false},
        // Words after the file that are not last are ignored.
        ParseCase{"/a eds 5 Standards extra result.xml", 0, 0, 5, N, N, "Standards", "result.xml", "", true},
        ParseCase{"/c 1 Gain out.txt 17.44 5.9", 1, 3, 1, 17.44, 5.9, "Gain", "out.txt", "", true},
        ParseCase{"/c 1 Gain out.txt 5.9", 1, 3, 1, 5.9, N, "Gain", "out.txt", "", true},
        ParseCase{"/cdxsglv 1 Gain out.txt 5.9", 1, 3, 1, 5.9, N, "Gain", "out.txt", "slvg", true},
        ParseCase{"/c 1 Gain out.txt", 1, 3, 1, N, N, "Gain", "out.txt", "", false},
        ParseCase{"/c 1 Gain out.txt 0", 1, 3, 1, 0, N, "Gain", "out.txt", "", false},
        ParseCase{"/c 0 Gain out.txt 5", 1, 3, 0, 5, N, "Gain", "out.txt", "", false},
        ParseCase{"/r cal stored.cal", 2, 1, N, N, N, "", "stored.cal", "", true},
        ParseCase{"/rvx mal stored.mal", 2, 2, N, N, N, "", "stored.mal", "", true},
        // While the type is not given every word is taken as the type word.
        ParseCase{"/r eds stored.cal", 2, 3, N, N, N, "", "", "", false},
        ParseCase{"/r cal", 2, 1, N, N, N, "", "", "", false},
        ParseCase{"/s eds Std out.txt", 3, 0, N, N, N, "Std", "out.txt", "", true},
        ParseCase{"/ssgvdx cal Std out.txt", 3, 1, N, N, N, "Std", "out.txt", "svdg", true},
        ParseCase{"/s Std out.txt", 3, 3, N, N, N, "", "", "", false},
        ParseCase{"/u qnt result.qnt", 4, 1, N, N, N, "", "result.qnt", "", true},
        ParseCase{"/uvxs mlq result.mlq", 4, 2, N, N, N, "", "result.mlq", "xv", true},
        ParseCase{"/u result.qnt", 4, 3, N, N, N, "", "", "", false},
        // A later framework switch is ignored; a later table switch wins.
        ParseCase{"/a eds 5 Std /Embedding out.txt", 0, 0, 5, N, N, "Std", "out.txt", "", true},
        ParseCase{"/r cal /u qnt out.qnt", 4, 1, N, N, N, "", "out.qnt", "", true},
        ParseCase{"/Embedding", 5, 3, N, N, N, "", "", "", true},
        ParseCase{"spectrum.eds other.eds", 5, 3, N, N, N, "", "spectrum.eds", "", true},
        ParseCase{"", 5, 3, N, N, N, "", "", "", true}));

// /Embedding counts as no request and leaves the default of a new document, a file name turns it
// into opening, and a table switch overrides both.
TEST(CommandLineTest, ShellCommandFollowsTheArguments) {
  EXPECT_EQ(Parsed("").shellCommand, Info::kFileNew);
  EXPECT_EQ(Parsed("/Embedding").shellCommand, Info::kFileNew);
  EXPECT_EQ(Parsed("spectrum.eds").shellCommand, Info::kFileOpen);
  EXPECT_EQ(Parsed("/u qnt a.qnt").shellCommand, Info::kSwitchCommand);
}

// fileName holds just the first file of a line, so opening several depends on FilesToOpen, which
// must keep the order in which they were typed.
TEST(CommandLineTest, EveryFileNamedBeforeASwitchIsOpened) {
  using Files = std::vector<std::string>;
  struct Case {
    const char* line;
    Files files;
  } cases[] = {
      {"", {}},
      {"one.eds", {"one.eds"}},
      {"one.eds two.txt three.spc", {"one.eds", "two.txt", "three.spc"}},
      {"/Embedding one.eds two.eds", {"one.eds", "two.eds"}},
      // A switch's request replaces opening the files.
      {"one.eds two.eds /u qnt result.qnt", {}},
      {"/r cal stored.cal", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.line).FilesToOpen(), c.files) << c.line;
}

TEST(CommandLineTest, ImportAndUpdateNeedAnExistingFile) {
  for (const char* line : {"/r cal stored.cal", "/u qnt result.qnt"}) {
    const Info info = Parsed(line);
    EXPECT_TRUE(info.IsValid(AnyFile)) << line;
    EXPECT_FALSE(info.IsValid(NoFile)) << line;
    EXPECT_NE(info.Problem(NoFile).find("does not exist"), std::string::npos) << line;
  }
  // Switches that write their file need not find it.
  EXPECT_TRUE(Parsed("/a eds 5 Std out.txt").IsValid(NoFile));
  EXPECT_TRUE(Parsed("/s eds Std out.txt").IsValid(NoFile));
}

// cal and qnt share one type, as do mal and mlq, so /u reports the same names as /a and /s do. An
// unknown type word gives an empty name.
TEST(CommandLineTest, KindNamesFollowTheType) {
  EXPECT_EQ(Parsed("/a eds 5 S f").KindName(), "Acquisition Template");
  EXPECT_EQ(Parsed("/a cal 5 S f").KindName(), "Calibration");
  EXPECT_EQ(Parsed("/s mal S f").KindName(), "Multi-Layer Calibration");
  EXPECT_EQ(Parsed("/u qnt f").KindName(), "Calibration");
  EXPECT_EQ(Parsed("/u mlq f").KindName(), "Multi-Layer Calibration");
  EXPECT_EQ(Parsed("/u x f").KindName(), "");
}

// A command line and the exact argument list that the modules must receive for it.
struct ArgumentsCase {
  const char* line;
  std::vector<std::string> arguments;
};

class TemplateArgumentsTest : public testing::TestWithParam<ArgumentsCase> {};

// OrderNumbers has to run before the list is built. For "/c 1 Gain out.txt 17.44 5.9" it exchanges
// the last two numbers, so 5.9 becomes the eighth argument and 17.44 the ninth. With 5.9 alone
// nothing is exchanged, although the -1 for the absent number is smaller.
TEST_P(TemplateArgumentsTest, SeventeenInOrder) {
  Info info = Parsed(GetParam().line);
  info.OrderNumbers();
  EXPECT_EQ(info.TemplateArguments(), GetParam().arguments);
}

// Modules read these by position, so a shifted entry would change the meaning of all that follow.
// The seventh is 1 for /c alone, and the eleventh follows the letter g. For /s the letter d
// chooses between the twelfth and the thirteenth: "/sd" sets the former, "/s" the latter. /s takes
// no number and passes 1 as the third. /u runs no template, so its list is empty.
INSTANTIATE_TEST_SUITE_P(
    Switches, TemplateArgumentsTest,
    testing::Values(
        ArgumentsCase{"/a eds 5 Standards result.xml",
                      {"Acquisition Template", "Standards", "5", "0", "result.xml", "0", "0", "-1", "-1", "1", "0",
                       "0", "0", "", "", "1", "0"}},
        ArgumentsCase{"/asgxl cal 2.5 Std out.txt",
                      {"Calibration", "Std", "2.5", "1", "out.txt", "1", "0", "-1", "-1", "0", "1", "0", "0", "", "",
                       "1", "0"}},
        // The two numbers are exchanged so that the second is the smaller.
        ArgumentsCase{"/c 1 Gain out.txt 17.44 5.9",
                      {"Acquisition Template", "Gain", "1", "0", "out.txt", "0", "1", "5.9",
                       "17.44", "1", "0", "0", "0", "", "", "1", "0"}},
        ArgumentsCase{"/cg 1 Gain out.txt 5.9",
                      {"Acquisition Template", "Gain", "1", "0", "out.txt", "0", "1", "5.9", "-1",
                       "1", "1", "0", "0", "", "", "1", "0"}},
        ArgumentsCase{"/sd mal Std out.txt",
                      {"Multi-Layer Calibration", "Std", "1", "0", "out.txt", "0", "0", "-1", "-1", "1", "0", "1",
                       "0", "", "", "1", "0"}},
        ArgumentsCase{"/s eds Std out.txt",
                      {"Acquisition Template", "Std", "1", "0", "out.txt", "0", "0", "-1", "-1", "1", "0", "0", "1",
                       "", "", "1", "0"}},
        ArgumentsCase{"/u qnt result.qnt", {}}));

// The comparison is exact on purpose: modules get numbers as text, and a fixed six decimals would
// turn 1e-7 into 0. The -1 is what stands for a number that was not given.
TEST(CommandLineTest, NumbersRoundTripThroughTheirText) {
  for (double value : {5.9, 17.44, 1e-7, 999999.99, -1.0})
    EXPECT_EQ(std::strtod(velrixeds::ArgumentNumber(value).c_str(), nullptr), value);
}

// On Linux an absolute path starts with '/': it must stay a file.
TEST(CommandLineTest, PathsAreNotSwitches) {
  auto exists = [](const std::string& p) { return p == "/data"; };
  struct Case {
    const char* argument;
    bool isSwitch;
  } cases[] = {{"/a", true},       {"/AV", true},         {"-u", true},      {"/usr/data/s.eds", false},
               {"/data", false},   {"/ssd", true},        {"relative", false}, {"/", false},
               {"-", false},       {"/tmp/result.xml", false}};
  for (const Case& c : cases)
    EXPECT_EQ(Info::IsSwitchArgument(c.argument, exists), c.isSwitch) << c.argument;

  Info info;
  // Goes through Parse, which sorts switches from files itself, unlike the helper Parsed, which
  // does that for each word before the call.
  info.Parse({"/usr/data/spectrum.eds"});
  EXPECT_EQ(info.switchKind, Info::kNoSwitch);
  EXPECT_EQ(info.shellCommand, Info::kFileOpen);
  EXPECT_EQ(info.fileName, "/usr/data/spectrum.eds");

  Info run;
  // The output path begins with a slash and comes after a real switch; it must fill the file name
  // and not start a new switch.
  run.Parse({"/a", "eds", "5", "Standards", "/tmp/velrix-out/result.xml"});
  EXPECT_EQ(run.fileName, "/tmp/velrix-out/result.xml");
  EXPECT_TRUE(run.IsValid());
}

// --- Hand-over to the modules ------------------------------------------------

std::vector<std::string> g_calls;
// The number of the module that accepts requests, as text; an empty string makes every module
// refuse.
std::string g_accepts;

// The number is a template argument so that each module gets its own plain function, which can log
// who was called without captured state. The entry holds the first argument only, or nothing for
// an empty list.
template <int N>
bool Run(const std::vector<std::string>& a) {
  g_calls.push_back("run" + std::to_string(N) + ":" + (a.empty() ? "" : a[0]));
  return g_accepts == std::to_string(N);
}
template <int N>
bool Import(const char* kind, const char* path) {
  g_calls.push_back("import" + std::to_string(N) + ":" + kind + ":" + path);
  return g_accepts == std::to_string(N);
}
// The flag shows up as a trailing ":x", so a call that lost it would not match the expected log.
template <int N>
bool Update(const char* kind, const char* path, bool flag) {
  g_calls.push_back("update" + std::to_string(N) + ":" + kind + ":" + path + (flag ? ":x" : ""));
  return g_accepts == std::to_string(N);
}

// Three modules with the hooks and one without, between them.
void FillModules(velrix::ModuleList& list) {
  // The parameters are generic because the second call passes nullptr, from which no function type
  // could be deduced.
  auto add = [&](auto run, auto import, auto update) {
    velrix::ModuleStruct record;
    record.hooks.RunModuleTemplate = run;
    record.hooks.ImportKindFile = import;
    record.hooks.UpdateResultFile = update;
    list.Append(std::move(record));
  };
  add(Run<1>, Import<1>, Update<1>);
  // Placed between modules with hooks, so that a search which stopped at a missing hook would
  // never reach module 2.
  add(nullptr, nullptr, nullptr);
  add(Run<2>, Import<2>, Update<2>);
  add(Run<3>, Import<3>, Update<3>);
}

// The result is 1 when a module took the request and 0 when all refused. With "2" accepting,
// module 1 is asked and refuses, the one without hooks is passed over, module 2 takes it, and
// module 3 must not appear in the log.
TEST(ModuleHandOverTest, StopsAtTheFirstModuleThatTakesTheRequest) {
  struct Case {
    const char* accepts;
    int result;
    std::vector<std::string> calls;
  } cases[] = {
      {"1", 1, {"run1:K", "import1:cal:f", "update1:qnt:f:x"}},
      {"2", 1, {"run1:K", "run2:K", "import1:cal:f", "import2:cal:f", "update1:qnt:f:x", "update2:qnt:f:x"}},
      {"", 0,
       {"run1:K", "run2:K", "run3:K", "import1:cal:f", "import2:cal:f", "import3:cal:f", "update1:qnt:f:x",
        "update2:qnt:f:x", "update3:qnt:f:x"}},
  };
  velrix::ModuleList list;
  FillModules(list);
  for (const Case& c : cases) {
    // The log is shared by all cases, so it is emptied before each one; otherwise the calls of the
    // previous case would be compared too.
    g_calls.clear();
    g_accepts = c.accepts;
    EXPECT_EQ(velrixeds::RunModuleTemplates(list, {"K"}), c.result) << c.accepts;
    // Each kind of request starts again from the first module, whichever one took the request
    // before it.
    EXPECT_EQ(velrixeds::ImportModuleKindFile(list, "cal", "f"), c.result) << c.accepts;
    EXPECT_EQ(velrixeds::UpdateModuleResultFile(list, "qnt", "f", true), c.result) << c.accepts;
    EXPECT_EQ(g_calls, c.calls) << c.accepts;
  }
}

// A module without hooks must be skipped and not called through a null hook, and the outcome is
// the same 0 as when all modules refuse.
TEST(ModuleHandOverTest, NoModuleWithTheHookTakesNothing) {
  velrix::ModuleList list;
  list.Append(velrix::ModuleStruct());
  EXPECT_EQ(velrixeds::RunModuleTemplates(list, {"K"}), 0);
  EXPECT_EQ(velrixeds::ImportModuleKindFile(list, "cal", "f"), 0);
  EXPECT_EQ(velrixeds::UpdateModuleResultFile(list, "qnt", "f", false), 0);
}

}  // namespace
