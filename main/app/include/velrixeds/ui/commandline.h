// The command line of the spectrum program: besides a file to open, five
// switches with which a script or another program asks the loaded modules
// to run an acquisition template (/a, /c, /s), import a stored item (/r)
// or bring a stored result up to date (/u). The program only parses and
// checks the arguments and offers them to the modules' hooks in load order;
// what a run, an import or an update does is the module's business.
//
//   /a[sgxlv] <eds|cal|mal> <number> <name> <file>
//   /c[sglv]  <number> <name> <file> <second number> [<third number>]
//   /r        <cal|mal> <file>
//   /s[sgvd]  <eds|cal|mal> <name> <file>
//   /u[vx]    <qnt|mlq> <file>
//
// Switches are case-blind and may start with '-' or '/'. An argument that
// starts with '/' is a path, not a switch, when it holds another '/' or
// names something that exists: on Linux absolute paths start with '/', and
// a file such as "/usr/data/spectrum.eds" must never become the switch /u.
//
// The framework's own switches of the Windows program (embedding and
// automation for OLE, DDE, printing) do not exist here: they are ignored,
// so such a start behaves as a plain start.
//
// This header is window-free.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velrix {
class ModuleList;
}

namespace velrixeds {

class VelrixCommandLineInfo {
public:
  // The framework's shell commands: a plain start, a file to open, or one
  // of the switches below.
  static constexpr int kFileNew = 0;
  static constexpr int kFileOpen = 1;
  static constexpr int kSwitchCommand = -1;

  enum Switch : int { kSwitchA = 0, kSwitchC = 1, kSwitchR = 2, kSwitchS = 3, kSwitchU = 4, kNoSwitch = 5 };
  static constexpr int kTypeNotGiven = 3;
  static constexpr double kNotGiven = -1.0;
  // The first number of /a and /c lies strictly between 0 and this.
  static constexpr double kMaxFirstNumber = 1000000.0;

  // The framework's part: the first file to open (or the switch's file).
  std::string fileName;
  int shellCommand = kFileNew;
  // The further files named before any switch, in order: a user who types
  // several files expects each to open.
  std::vector<std::string> moreFiles;

  int switchKind = kNoSwitch;
  bool letterS = false;
  bool letterX = false;
  std::string name;
  int type = kTypeNotGiven;
  double firstNumber = kNotGiven;
  bool letterL = false;
  bool letterV = false;
  bool letterD = false;
  double thirdNumber = kNotGiven;
  double secondNumber = kNotGiven;
  bool letterG = false;

  // One argument: param without its switch character when flag is set;
  // last tells whether it is the last argument of the line.
  void ParseParam(const char* param, bool flag, bool last);
  // Every argument after the program's name, in order.
  void Parse(const std::vector<std::string>& arguments);
  // Whether an argument is a switch (see above); exists answers whether a
  // path exists (default: the file system).
  static bool IsSwitchArgument(const std::string& argument,
                               const std::function<bool(const std::string&)>& exists = {});

  bool HasSwitch() const { return switchKind != kNoSwitch; }
  // Every file to open (the shell command opens files): the first, then
  // the further ones. Empty for a plain start or a switch.
  std::vector<std::string> FilesToOpen() const;
  // Empty when the line is valid, else what is wrong with it, in words a
  // user can act on. exists answers whether a file exists (/r and /u).
  std::string Problem(const std::function<bool(const std::string&)>& exists = {}) const;
  bool IsValid(const std::function<bool(const std::string&)>& exists = {}) const { return Problem(exists).empty(); }

  // The kind name handed to the modules: 0 "Acquisition Template",
  // 1 "Calibration", 2 "Multi-Layer Calibration", else empty.
  std::string KindName() const;
  // /c: when the third number is > 0 and the second is greater than it,
  // the two are exchanged so that the second is the smaller.
  void OrderNumbers();
  // The 17 arguments of a template run for /a, /c or /s (after
  // OrderNumbers for /c), in their order, as texts: strings as they are,
  // numbers as the shortest text that reads back to the
  // same number (C locale), bools "1" or "0";
  // arguments 14 and 15, the texts the hook may fill, are empty. Empty for
  // the other switches.
  std::vector<std::string> TemplateArguments() const;

private:
  void ParseSwitch(const std::string& lower);
  void ParseValue(const std::string& value, bool last);
  bool TakeType(const std::string& word, bool withEds, bool results);
};

// Texts of the template arguments.
std::string ArgumentNumber(double value);
inline std::string ArgumentBool(bool value) { return value ? "1" : "0"; }

// The hand-over to the loaded modules, in load order. Each request stops at
// the first module whose hook accepts it and answers 1 then; 0 when none
// accepts or none has the hook.
int RunModuleTemplates(const velrix::ModuleList& modules, const std::vector<std::string>& arguments);
int ImportModuleKindFile(const velrix::ModuleList& modules, const std::string& kind, const std::string& path);
int UpdateModuleResultFile(const velrix::ModuleList& modules, const std::string& kind, const std::string& path,
                           bool flag);

}  // namespace velrixeds
