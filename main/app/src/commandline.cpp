/*
 * Reads the program's arguments into VelrixCommandLineInfo and passes the resulting work to the
 * modules. Parse sorts arguments into switches and plain words. Plain words before a switch are
 * files to open, and those after it fill the switch's values by position. Problem then tells what
 * is missing, and TemplateArguments lays the values out as the string list taken by
 * RunModuleTemplates. The functions at the end offer the work to the modules in turn until one
 * accepts it.
 */
#include "velrixeds/ui/commandline.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "velrix/modules.h"

namespace velrixeds {

namespace {

std::string Lower(std::string text) {
  // tolower is undefined for negative values, so a byte above 127 must pass through unsigned char
  // first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The error code form turns a failing lookup, such as a folder without access, into false instead
// of an exception.
bool PathExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // Stricter than PathExists: a directory does not count as a file.
  return std::filesystem::is_regular_file(path, ec);
}

// A decimal number as the C library reads it: the longest valid prefix,
// 0 when there is none.
double ToNumber(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The marker value itself means "not given", so a typed number equal to it is treated as if it had
// not been typed.
bool Given(double number) { return number != VelrixCommandLineInfo::kNotGiven; }

const char* SwitchName(int kind) {
  // Indexed by the switch kind, so the order must stay in step with the kSwitch constants. A kind
  // outside 0 to 4 gives an empty name.
  static const char* const names[] = {"/a", "/c", "/r", "/s", "/u"};
  return kind >= 0 && kind < 5 ? names[kind] : "";
}

}  // namespace

// Writes the shortest text that reads back as the same number, whatever the locale: 1.0 gives "1"
// and 0.5 gives "0.5". to_chars adds no terminating zero, hence the end taken from result.ptr.
std::string ArgumentNumber(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Separates switches from absolute paths, which also begin with a slash. "/home/a.eds" has a
// second slash and is a file, while "/a" is a switch unless something of that name exists. A
// leading "-" makes a switch without that check, and a lone "-" or "/" is a plain word. exists
// replaces the disk lookup when given.
bool VelrixCommandLineInfo::IsSwitchArgument(const std::string& argument,
                                             const std::function<bool(const std::string&)>& exists) {
  if (argument.size() < 2) return false;
  if (argument[0] == '-') return true;
  if (argument[0] != '/') return false;
  if (argument.find('/', 1) != std::string::npos) return false;
  return !(exists ? exists(argument) : PathExists(argument));
}

// Expects the arguments without the program's own name, which would otherwise be taken as the
// first file to open.
void VelrixCommandLineInfo::Parse(const std::vector<std::string>& arguments) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool last = i + 1 == arguments.size();
    if (IsSwitchArgument(argument)) ParseParam(argument.c_str() + 1, true, last);
    else ParseParam(argument.c_str(), false, last);
  }
}

void VelrixCommandLineInfo::ParseParam(const char* param, bool flag, bool last) {
  const std::string text = param ? param : "";
  if (flag) {
    ParseSwitch(Lower(text));
    return;
  }
  if (!HasSwitch()) {
    // The framework's own parsing takes the first plain argument as the
    // file to open; the further ones are kept to be opened after it.
    if (text.empty()) return;
    // For "a.eds b.eds", fileName becomes a.eds and moreFiles holds b.eds.
    if (fileName.empty()) {
      fileName = text;
      shellCommand = kFileOpen;
    } else {
      moreFiles.push_back(text);
    }
    return;
  }
  ParseValue(text, last);
}

std::vector<std::string> VelrixCommandLineInfo::FilesToOpen() const {
  // Once a switch has been seen, its file is a value of that switch and not a document to open, so
  // the list is empty.
  if (shellCommand != kFileOpen || HasSwitch()) return {};
  std::vector<std::string> files{fileName};
  files.insert(files.end(), moreFiles.begin(), moreFiles.end());
  return files;
}

// The first letter picks the switch, and the rest are option letters in any order: "asg" selects
// switch a with letterS and letterG set. Expects lower case, which ParseParam provides.
void VelrixCommandLineInfo::ParseSwitch(const std::string& lower) {
  if (lower.empty()) return;
  const char* letters = nullptr;
  int kind = kNoSwitch;
  switch (lower[0]) {
    case 'a': kind = kSwitchA; letters = "sgxlv"; break;
    case 'c': kind = kSwitchC; letters = "sglv"; break;
    case 'r': kind = kSwitchR; letters = ""; break;
    case 's': kind = kSwitchS; letters = "sgvd"; break;
    case 'u': kind = kSwitchU; letters = "vx"; break;
    default:
      // The framework's switches (OLE embedding and automation, DDE,
      // printing) have no meaning here; after a switch of the table any
      // other switch is ignored anyway.
      return;
  }
  shellCommand = kSwitchCommand;
  switchKind = kind;
  const std::string rest = lower.substr(1);
  auto has = [&](char letter) {
    // A letter counts only if this switch allows it. "cx" leaves letterX unset, because x is not
    // among the letters of c.
    return std::string_view(letters).find(letter) != std::string_view::npos && rest.find(letter) != std::string::npos;
  };
  if (has('s')) letterS = true;
  if (has('g')) letterG = true;
  if (has('x')) letterX = true;
  if (has('l')) letterL = true;
  if (has('v')) letterV = true;
  if (has('d')) letterD = true;
}

// Returns true when the word has been used up, even if it was not recognised, and false once a
// type is set. The caller then reads the word as its next value. For "foo cal 30" after /a, foo is
// dropped, cal sets type 1, and 30 goes on to become the number.
bool VelrixCommandLineInfo::TakeType(const std::string& word, bool withEds, bool results) {
  if (type != kTypeNotGiven) return false;
  const std::string lower = Lower(word);
  if (results) {
    if (lower == "qnt") type = 1;
    else if (lower == "mlq") type = 2;
  } else if (withEds && lower == "eds") {
    type = 0;
  } else if (lower == "cal") {
    type = 1;
  } else if (lower == "mal") {
    type = 2;
  }
  // Another word is dropped: the type stays not given.
  return true;
}

// Fills the values of the current switch in a fixed order, one per call. "/a cal 30 Test x.eds"
// gives type 1, firstNumber 30, name "Test" and fileName x.eds. Extra words between the name and
// the last argument are dropped.
void VelrixCommandLineInfo::ParseValue(const std::string& value, bool last) {
  switch (switchKind) {
    case kSwitchA:
      if (TakeType(value, true, false)) return;
      if (!Given(firstNumber)) {
        firstNumber = ToNumber(value);
      } else if (name.empty()) {
        name = value;
      } else if (last) {
        fileName = value;
      }
      return;
    case kSwitchC:
      // This switch has no type word and takes its file by position: "/c 20 Cu c.eds 5 40" gives
      // firstNumber 20, name "Cu", fileName c.eds, secondNumber 5 and thirdNumber 40.
      if (!Given(firstNumber)) {
        firstNumber = ToNumber(value);
      } else if (name.empty()) {
        name = value;
      } else if (fileName.empty()) {
        fileName = value;
      } else if (!Given(secondNumber)) {
        secondNumber = ToNumber(value);
      } else if (last) {
        thirdNumber = ToNumber(value);
      }
      return;
    case kSwitchR:
      if (TakeType(value, false, false)) return;
      if (last) fileName = value;
      return;
    case kSwitchS:
      if (TakeType(value, true, false)) return;
      // The name is filled first, even from the last argument. With the name but no file, fileName
      // is not set here.
      if (name.empty()) name = value;
      else if (last) fileName = value;
      return;
    case kSwitchU:
      if (TakeType(value, false, true)) return;
      if (last) fileName = value;
      return;
    default:
      return;
  }
}

// An empty result means the arguments can be used. The file's existence is tested for /r and /u
// only; the other switches just need a file name.
std::string VelrixCommandLineInfo::Problem(const std::function<bool(const std::string&)>& exists) const {
  if (!HasSwitch()) return {};
  const std::string sw = SwitchName(switchKind);
  // Both limits are excluded. Words that are no number were read as 0 and so are refused here, and
  // a NaN fails both comparisons.
  auto inRange = [](double n) { return n > 0 && n < kMaxFirstNumber; };
  switch (switchKind) {
    case kSwitchA:
      if (type == kTypeNotGiven) return sw + " needs the type eds, cal or mal";
      if (!inRange(firstNumber)) return sw + " needs a number greater than 0 and less than 1000000";
      if (fileName.empty()) return sw + " needs a file as its last argument";
      return {};
    case kSwitchC:
      if (!inRange(firstNumber)) return sw + " needs a first number greater than 0 and less than 1000000";
      if (!(secondNumber > 0)) return sw + " needs a second number greater than 0";
      if (fileName.empty()) return sw + " needs a file after the name";
      return {};
    case kSwitchR:
    case kSwitchU:
      if (fileName.empty()) return sw + " needs a file as its last argument";
      if (!(exists ? exists(fileName) : FileExists(fileName))) return sw + ": the file \"" + fileName + "\" does not exist";
      return {};
    case kSwitchS:
      if (type == kTypeNotGiven) return sw + " needs the type eds, cal or mal";
      if (fileName.empty()) return sw + " needs a file as its last argument";
      return {};
    default:
      return {};
  }
}

std::string VelrixCommandLineInfo::KindName() const {
  switch (type) {
    case 0: return "Acquisition Template";
    case 1: return "Calibration";
    case 2: return "Multi-Layer Calibration";
    default: return {};
  }
}

void VelrixCommandLineInfo::OrderNumbers() {
  // Puts the pair in rising order, so 40 and 5 become 5 and 40. A third number of 0 or less leaves
  // both as they are.
  if (thirdNumber > 0 && secondNumber > thirdNumber) std::swap(secondNumber, thirdNumber);
}

// The three switches fill the same 17 places, so a value must keep its position in each list.
// letterS is passed inverted: giving the letter puts false in the tenth place. For /s, letterD
// sets places 12 and 13 to opposite values. The other switches give an empty list.
std::vector<std::string> VelrixCommandLineInfo::TemplateArguments() const {
  const std::string B1 = ArgumentBool(true), B0 = ArgumentBool(false);
  const std::string none = ArgumentNumber(kNotGiven), one = ArgumentNumber(1.0);
  const std::string notS = ArgumentBool(!letterS), g = ArgumentBool(letterG);
  switch (switchKind) {
    case kSwitchA:
      return {KindName(), name, ArgumentNumber(firstNumber), ArgumentBool(letterL), fileName, ArgumentBool(letterX),
              B0, none, none, notS, g, B0, B0, "", "", B1, B0};
    case kSwitchC:
      return {"Acquisition Template", name, one, B0, fileName, B0, B1, ArgumentNumber(secondNumber),
              ArgumentNumber(thirdNumber), notS, g, B0, B0, "", "", B1, B0};
    case kSwitchS:
      return {KindName(), name, one, B0, fileName, B0, B0, none, none, notS, g, ArgumentBool(letterD),
              ArgumentBool(!letterD), "", "", B1, B0};
    default:
      return {};
  }
}

// Asks the modules in list order and stops at the first whose hook accepts, so later ones do not
// see the request. Modules without the hook are passed over, and 0 means that none took it.
int RunModuleTemplates(const velrix::ModuleList& modules, const std::vector<std::string>& arguments) {
  for (const auto& record : modules.Records())
    if (record.hooks.RunModuleTemplate && record.hooks.RunModuleTemplate(arguments)) return 1;
  return 0;
}

int ImportModuleKindFile(const velrix::ModuleList& modules, const std::string& kind, const std::string& path) {
  for (const auto& record : modules.Records())
    if (record.hooks.ImportKindFile && record.hooks.ImportKindFile(kind.c_str(), path.c_str())) return 1;
  return 0;
}

int UpdateModuleResultFile(const velrix::ModuleList& modules, const std::string& kind, const std::string& path,
                           bool flag) {
  for (const auto& record : modules.Records())
    if (record.hooks.UpdateResultFile && record.hooks.UpdateResultFile(kind.c_str(), path.c_str(), flag)) return 1;
  return 0;
}

}  // namespace velrixeds
